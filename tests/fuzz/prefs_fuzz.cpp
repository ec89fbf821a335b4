// The preferences file reader: whatever the domain's file holds, reading never fails hard, and a
// save loses nothing: a readable file's keys are all kept beside the new one, an unreadable file
// is kept aside byte for byte, and a save that cannot be made leaves the file as it was.
#include "fuzzTarget.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Platform/PlatformTest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{

namespace fs = std::filesystem;

const CFStringRef kDomain = CFSTR("com.brimwell.fuzz");

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The dictionary the bytes hold, or null when they hold none.
CFDictionaryRef parse(const std::string& bytes)
{
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                  static_cast<CFIndex>(bytes.size()));
    CFPropertyListRef list =
        CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data);
    if (list && CFGetTypeID(list) != CFDictionaryGetTypeID())
    {
        CFRelease(list);
        list = nullptr;
    }
    return static_cast<CFDictionaryRef>(list);
}

// Every key of `old` is a key of `now`.
bool keepsKeys(CFDictionaryRef old, CFDictionaryRef now)
{
    const CFIndex n = CFDictionaryGetCount(old);
    std::vector<const void*> keys(static_cast<size_t>(n));
    CFDictionaryGetKeysAndValues(old, keys.data(), nullptr);
    for (const void* k : keys)
        if (!CFDictionaryContainsKey(now, k))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static PlatformScopedPreferencesFolder* folder = new PlatformScopedPreferencesFolder;
    // A folder holding nothing but the domain's file with the input as its bytes.
    for (const auto& entry : fs::directory_iterator(folder->path()))
        fs::remove_all(entry.path());
    PlatformResetPreferencesCache();
    const fs::path file = PlatformPreferencesPath(kDomain);
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary) << input;

    if (CFArrayRef keys =
            CFPreferencesCopyKeyList(kDomain, kCFPreferencesCurrentUser, kCFPreferencesAnyHost))
    {
        for (CFIndex i = 0; i < CFArrayGetCount(keys); ++i)
        {
            CFPropertyListRef value = CFPreferencesCopyAppValue(
                static_cast<CFStringRef>(CFArrayGetValueAtIndex(keys, i)), kDomain);
            fuzzCheck(value != nullptr, "every listed key has a value");
            CFRelease(value);
        }
        CFRelease(keys);
    }

    const UInt8 record[] = {0, 0, 0, 3};
    CFDataRef value = CFDataCreate(nullptr, record, sizeof record);
    CFPreferencesSetAppValue(CFSTR("Init"), value, kDomain);
    CFRelease(value);
    const bool saved = CFPreferencesAppSynchronize(kDomain);

    CFDictionaryRef old = parse(input);
    if (!saved)
    {
        fuzzCheck(readFile(file) == input, "a save that cannot be made leaves the file as it was");
    }
    else if (old)
    {
        CFDictionaryRef now = parse(readFile(file));
        fuzzCheck(now != nullptr && keepsKeys(old, now) &&
                      CFDictionaryContainsKey(now, CFSTR("Init")),
                  "a save keeps every key of a readable file beside the new one");
        CFRelease(now);
    }
    else
    {
        fuzzCheck(readFile(file.string() + ".bad") == input,
                  "an unreadable file is kept aside byte for byte");
    }
    if (old)
        CFRelease(old);
    return 0;
}
