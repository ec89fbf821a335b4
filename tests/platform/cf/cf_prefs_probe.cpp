// Second process for the preference tests; the folder comes from XDG_CONFIG_HOME.
//   cf_prefs_probe set DOMAIN KEY TEXT [die]   stores TEXT as data under KEY and synchronises;
//                                              with "die" the process kills itself after writing
//                                              the temporary file, before it replaces the old one
//   cf_prefs_probe get DOMAIN KEY              prints the data under KEY, or "(absent)"
#include <CoreFoundation/CoreFoundation.h>
#include <Platform/PlatformTest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

int run(int argc, char** argv, CFStringRef domain, CFStringRef key)
{
    std::string mode = argv[1];
    if (mode == "set" && argc >= 5)
    {
        if (argc == 6 && std::strcmp(argv[5], "die") == 0)
            PlatformSetPreferencesWriteHook([](const std::string&) { std::raise(SIGKILL); });
        CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(argv[4]),
                                      static_cast<CFIndex>(std::strlen(argv[4])));
        CFPreferencesSetAppValue(key, data, domain);
        bool ok = CFPreferencesAppSynchronize(domain);
        CFRelease(data);
        return ok ? 0 : 1;
    }
    if (mode == "get")
    {
        CFPropertyListRef value = CFPreferencesCopyAppValue(key, domain);
        if (value && CFGetTypeID(value) == CFDataGetTypeID())
        {
            auto data = static_cast<CFDataRef>(value);
            std::printf("%.*s\n", static_cast<int>(CFDataGetLength(data)),
                        reinterpret_cast<const char*>(CFDataGetBytePtr(data)));
        }
        else
        {
            std::printf("(absent)\n");
        }
        if (value)
            CFRelease(value);
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    CFStringRef domain = CFStringCreateWithCString(nullptr, argv[2], kCFStringEncodingUTF8);
    CFStringRef key = CFStringCreateWithCString(nullptr, argv[3], kCFStringEncodingUTF8);
    if (!domain || !key)
        return 2;
    int status = run(argc, argv, domain, key);
    CFRelease(key);
    CFRelease(domain);
    return status;
}
