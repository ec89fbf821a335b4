// Bundles: folders with Contents/Info.plist, uniqued by folder while they live; the main bundle
// of the process, whose identity tests may set.
#include "cf/cfFile.h"
#include "cf/cfObject.h"
#include "cf/cfPropertyListIO.h"

#include <Platform/PlatformTest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <link.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cf
{
// The folder of this platform's executables inside Contents/.
constexpr const char* kExecutableFolder = "x86_64-linux";
} // namespace cf

// Holds one reference to its URL and one to its info dictionary, both given up in the destructor.
// Bundles made by CFBundleCreate are also listed in livingBundles as bare pointers that hold no
// reference, so an object must leave the list before its memory goes. The info pointer is atomic
// because the main bundle's dictionary can be swapped while other threads read it.
struct __CFBundle final : cf::Object
{
    __CFBundle() : Object(cf::kTypeBundle) {}
    ~__CFBundle() override
    {
        if (url)
            CFRelease(url);
        if (CFDictionaryRef d = info.load())
            CFRelease(d);
    }
    void lastReleased() override;
    std::string describe() const override { return "<CFBundle " + path + ">"; }

    std::string path; // the bundle folder, without a trailing "/"
    CFURLRef url = nullptr;
    std::atomic<CFDictionaryRef> info{nullptr};
};

using namespace cf;

namespace
{

// Guards the list of living bundles; each search, insertion and removal holds it.
std::mutex gBundlesMutex;
std::vector<__CFBundle*>& livingBundles()
{
    // Allocated once and never deleted, so the list still exists for bundles released while the
    // process is exiting.
    static auto* bundles = new std::vector<__CFBundle*>;
    return *bundles;
}

bool fileExists(const std::string& path, bool directory)
{
    struct stat st
    {
    };
    // stat follows symbolic links, so a link to a file counts as a file. Any failure, not just a
    // missing path, reads as absent.
    if (stat(path.c_str(), &st) != 0)
        return false;
    return directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

CFDictionaryRef emptyDictionary()
{
    return CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                              &kCFTypeDictionaryValueCallBacks);
}

// The information dictionary of a bundle folder; empty when missing or unreadable.
CFDictionaryRef readInfo(const std::string& folder)
{
    std::string bytes;
    if (readWholeFile(folder + "/Contents/Info.plist",
                      static_cast<size_t>(kCFPropertyListMaxInputBytes), bytes) != FileRead::kOk)
        return emptyDictionary();
    std::string error;
    CFPropertyListRef plist =
        readPropertyList(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(),
                         kCFPropertyListImmutable, nullptr, error);
    // The caller gets the reference that readPropertyList returned. A property list with another
    // type at its root is released and replaced by an empty dictionary, so lookups need no special
    // case for a bad file.
    if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID())
        return static_cast<CFDictionaryRef>(plist);
    if (plist)
        CFRelease(plist);
    return emptyDictionary();
}

CFURLRef folderURL(const std::string& path)
{
    return CFURLCreateFromFileSystemRepresentation(nullptr,
                                                   reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), true);
}

CFURLRef fileURL(const std::string& path)
{
    return CFURLCreateFromFileSystemRepresentation(nullptr,
                                                   reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), false);
}

// Purely textual, with no file access: "/a/b" gives "/a", "/a" gives "/", and a name without a
// slash gives ".".
std::string parentOf(const std::string& path)
{
    size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string nameOf(const std::string& path)
{
    size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

struct MainBundle
{
    __CFBundle* bundle = nullptr;
    CFDictionaryRef baseInfo = nullptr;   // what the executable's bundle says
    std::vector<CFDictionaryRef> retired; // earlier dictionaries, kept valid for readers
    std::mutex mutex;
};

MainBundle& mainBundleState()
{
    // The state is built once, on the first call, and kept until the process ends; the language
    // makes other threads wait for that first call to finish.
    static MainBundle* state = []
    {
        auto* s = new MainBundle;
        char exe[PATH_MAX];
        // readlink writes no terminating zero, so the string is built from the returned length. On
        // failure "/" stands for the program's path.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string exePath = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("/");
        std::string exeFolder = parentOf(exePath);
        std::string contents = parentOf(exeFolder);
        // Immortal, so releases by callers never reach lastReleased. It is not put in
        // livingBundles either, which is why CFBundleGetBundleWithIdentifier tests it separately
        // and CFBundleCreate on the same folder makes a distinct object.
        auto* b = immortal(new __CFBundle);
        // For "/x/My.app/Contents/x86_64-linux/prog", exeFolder is
        // "/x/My.app/Contents/x86_64-linux", contents is "/x/My.app/Contents" and the bundle path
        // becomes "/x/My.app". The name of the folder that holds the program is not tested here.
        if (nameOf(contents) == "Contents" && fileExists(contents + "/Info.plist", false))
        {
            b->path = parentOf(contents);
            s->baseInfo = readInfo(b->path);
        }
        else
        {
            b->path = exeFolder;
            CFStringRef exeName = makeString(nameOf(exePath));
            if (!exeName)
                exeName = makeString("executable");
            // A program outside a bundle gets only its own file name as information.
            // CFBundleCopyExecutableURL can then find it through its last candidate, directly in
            // the bundle folder.
            const void* keys[] = {kCFBundleExecutableKey};
            const void* values[] = {exeName};
            s->baseInfo =
                CFDictionaryCreate(nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks,
                                   &kCFTypeDictionaryValueCallBacks);
            CFRelease(exeName);
        }
        b->url = folderURL(b->path);
        // Takes a second reference, so that info can be swapped later while baseInfo stays
        // available for a reset.
        b->info.store(static_cast<CFDictionaryRef>(CFRetain(s->baseInfo)));
        s->bundle = b;
        return s;
    }();
    return *state;
}

const __CFBundle* bundle(CFBundleRef ref, const char* call)
{
    return as<__CFBundle>(ref, kTypeBundle, call);
}

// The result is borrowed from the info dictionary and must not be released by the caller. An
// identifier that is not a string counts as none.
CFStringRef identifierOf(const __CFBundle* b)
{
    CFTypeRef id = CFDictionaryGetValue(b->info.load(), kCFBundleIdentifierKey);
    return isType(id, kTypeString) ? static_cast<CFStringRef>(id) : nullptr;
}

std::string utf8Of(CFStringRef s)
{
    std::string out;
    if (!s || !toUtf8(s, out))
        return {};
    return out;
}

} // namespace

// Removes the entry under the mutex that searches also hold, so a search finds either an object
// whose memory still exists or no entry at all. The delete comes after the lock's scope, which
// keeps the releases in the destructor from running with the mutex held.
void __CFBundle::lastReleased()
{
    {
        std::lock_guard<std::mutex> lock(gBundlesMutex);
        if (refCount.load() > 0)
            return; // found and retained again while we waited
        auto& all = livingBundles();
        for (auto it = all.begin(); it != all.end(); ++it)
        {
            if (*it == this)
            {
                all.erase(it);
                break;
            }
        }
    }
    delete this;
}

const CFStringRef kCFBundleInfoDictionaryVersionKey = CFSTR("CFBundleInfoDictionaryVersion");
const CFStringRef kCFBundleExecutableKey = CFSTR("CFBundleExecutable");
const CFStringRef kCFBundleIdentifierKey = CFSTR("CFBundleIdentifier");
const CFStringRef kCFBundleVersionKey = CFSTR("CFBundleVersion");
const CFStringRef kCFBundleDevelopmentRegionKey = CFSTR("CFBundleDevelopmentRegion");
const CFStringRef kCFBundleNameKey = CFSTR("CFBundleName");
const CFStringRef kCFBundleLocalizationsKey = CFSTR("CFBundleLocalizations");

CFTypeID CFBundleGetTypeID(void)
{
    return kTypeBundle;
}

CFBundleRef CFBundleGetMainBundle(void)
{
    return mainBundleState().bundle;
}

// Gives one shared object per folder while that object lives, and the caller owns a reference
// either way. The result is null when the URL has no usable path or the folder does not exist. A
// missing or unreadable Info.plist is no failure: the bundle then has an empty dictionary.
CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL)
{
    if (!bundleURL)
        return nullptr;
    char raw[PATH_MAX];
    if (!CFURLGetFileSystemRepresentation(bundleURL, true, reinterpret_cast<UInt8*>(raw),
                                          sizeof raw))
        return nullptr;
    char resolved[PATH_MAX];
    // Resolving links and ".." gives different spellings of a folder the same path, which the
    // comparisons below depend on.
    if (!realpath(raw, resolved) || !fileExists(resolved, true))
        return nullptr;
    std::string path = resolved;
    {
        std::lock_guard<std::mutex> lock(gBundlesMutex);
        // An entry that refuses the retain is passed over, and a new object is made for the
        // folder.
        for (__CFBundle* b : livingBundles())
            if (b->path == path && b->retainIfAlive())
                return b;
    }
    auto* b = new __CFBundle;
    b->path = path;
    b->url = folderURL(path);
    // The file is read without the mutex, so slow disk access does not hold up other bundle calls.
    b->info.store(readInfo(path));
    std::lock_guard<std::mutex> lock(gBundlesMutex);
    // The list is searched again because the lock was dropped while the file was read. Without
    // this, two threads opening the same folder could both register an object for it.
    for (__CFBundle* other : livingBundles())
    {
        if (other->path == path && other->retainIfAlive())
        {
            delete b; // another thread registered the folder first
            return other;
        }
    }
    livingBundles().push_back(b);
    return b;
}

namespace
{

CFBundleRef findLiving(CFStringRef bundleID)
{
    std::lock_guard<std::mutex> lock(gBundlesMutex);
    // When several bundles carry the same identifier, the one registered first wins. Entries whose
    // count has already reached zero are skipped.
    for (__CFBundle* b : livingBundles())
    {
        CFStringRef id = identifierOf(b);
        if (id && b->refCount.load() > 0 && CFEqual(id, bundleID))
            return b;
    }
    return nullptr;
}

// Opens (for good) the bundle of every loaded shared object that lives in a bundle's
// Contents/<platform>/ folder, as the system knows the bundles whose code it has loaded.
void openLoadedBundles()
{
    static std::mutex mutex;
    static auto* seen = new std::vector<std::string>;
    std::vector<std::string> folders;
    // The callback only collects paths; bundles are opened after the walk, since the loader holds
    // its own lock while it calls back.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            std::string path = info->dlpi_name ? info->dlpi_name : "";
            std::string marker = std::string("/Contents/") + kExecutableFolder + "/";
            // "/p/A.bundle/Contents/x86_64-linux/A.so" yields "/p/A.bundle". A library in a deeper
            // folder, such as "x86_64-linux/sub/A.so", is ignored because another slash follows
            // the marker.
            size_t at = path.rfind(marker);
            if (at != std::string::npos && path.find('/', at + marker.size()) == std::string::npos)
                static_cast<std::vector<std::string>*>(data)->push_back(path.substr(0, at));
            return 0;
        },
        &folders);
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& folder : folders)
    {
        // Each opened bundle keeps a reference for good, so without this test every failed
        // identifier lookup would add one more.
        if (std::find(seen->begin(), seen->end(), folder) != seen->end())
            continue;
        // Noted before the attempt to open it, so a folder that cannot be opened is not tried
        // again.
        seen->push_back(folder);
        CFURLRef url = folderURL(folder);
        if (url)
        {
            CFBundleCreate(nullptr, url); // kept: loaded code never goes away here
            CFRelease(url);
        }
    }
}

} // namespace

// Searches from cheap to costly: the main bundle, the bundles already open, and only then the
// loaded libraries, after which the list is searched once more. The result carries no reference
// for the caller to release.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID)
{
    if (!bundleID)
        return nullptr;
    __CFBundle* main = mainBundleState().bundle;
    CFStringRef mainId = identifierOf(main);
    if (mainId && CFEqual(mainId, bundleID))
        return main;
    if (CFBundleRef found = findLiving(bundleID))
        return found;
    openLoadedBundles();
    return findLiving(bundleID);
}

CFStringRef CFBundleGetIdentifier(CFBundleRef ref)
{
    return identifierOf(bundle(ref, "CFBundleGetIdentifier"));
}

// The dictionary is borrowed. For the main bundle it stays valid even after a test hook replaces
// it, because installMainInfo keeps the old ones.
CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef ref)
{
    return bundle(ref, "CFBundleGetInfoDictionary")->info.load();
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef ref, CFStringRef key)
{
    const __CFBundle* b = bundle(ref, "CFBundleGetValueForInfoDictionaryKey");
    if (!key)
        return nullptr;
    return CFDictionaryGetValue(b->info.load(), key);
}

// Packs a version of one to three dotted numbers into decimal digits of four bits each. "10.4.2"
// gives parts 10, 4 and 2; the major part becomes 0x10 and the result 0x10428000. Missing parts
// count as zero, so "1.2" gives 0x01208000. A value that is not a string, or text such as "1.2b3",
// gives 0.
UInt32 CFBundleGetVersionNumber(CFBundleRef ref)
{
    CFTypeRef v = CFBundleGetValueForInfoDictionaryKey(ref, kCFBundleVersionKey);
    if (!isType(v, kTypeString))
        return 0;
    std::string text = utf8Of(static_cast<CFStringRef>(v));
    unsigned part[3] = {0, 0, 0};
    int parts = 0;
    size_t i = 0;
    while (parts < 3)
    {
        size_t start = i;
        unsigned value = 0;
        // Reading at most three digits keeps the value below 1000, so it cannot overflow. A fourth
        // digit then fails the test for a dot, and "1234" gives 0.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            value = value * 10 + static_cast<unsigned>(text[i++] - '0');
        if (i == start)
            return 0;
        part[parts++] = value;
        if (i == text.size())
            break;
        if (text[i] != '.')
            return 0;
        ++i;
    }
    // The second and third parts have room for one digit each and the major part for two, so
    // "10.12" gives 0 rather than spilling into neighbouring bits.
    if (i != text.size() || part[0] > 99 || part[1] > 9 || part[2] > 9)
        return 0;
    UInt32 major = ((part[0] / 10) << 4) | (part[0] % 10);
    return (major << 24) | (part[1] << 20) | (part[2] << 16) | 0x8000;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef ref)
{
    return static_cast<CFURLRef>(CFRetain(bundle(ref, "CFBundleCopyBundleURL")->url));
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef ref)
{
    // Only builds the path; the folder need not exist.
    return folderURL(bundle(ref, "CFBundleCopyResourcesDirectoryURL")->path +
                     "/Contents/Resources");
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef ref)
{
    const __CFBundle* b = bundle(ref, "CFBundleCopyExecutableURL");
    CFTypeRef name = CFDictionaryGetValue(b->info.load(), kCFBundleExecutableKey);
    if (!isType(name, kTypeString))
        return nullptr;
    std::string exe = utf8Of(static_cast<CFStringRef>(name));
    // A slash is refused so that the name stands for an entry directly in the folders searched
    // below, not a path of its own.
    if (exe.empty() || exe.find('/') != std::string::npos)
        return nullptr;
    // The first regular file wins. For "Foo" that is Foo in the platform folder, then Foo.so
    // there, then Foo directly in the bundle folder, which serves a program that is not inside a
    // bundle.
    for (const std::string& candidate :
         {b->path + "/Contents/" + kExecutableFolder + "/" + exe,
          b->path + "/Contents/" + kExecutableFolder + "/" + exe + ".so", b->path + "/" + exe})
    {
        if (fileExists(candidate, false))
            return fileURL(candidate);
    }
    return nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef ref, CFStringRef resourceName,
                                 CFStringRef resourceType, CFStringRef subDirName)
{
    const __CFBundle* b = bundle(ref, "CFBundleCopyResourceURL");
    std::string name = utf8Of(resourceName);
    if (name.empty())
        return nullptr;
    std::string type = utf8Of(resourceType);
    std::string sub = utf8Of(subDirName);
    // Name "Icon", type "png" and folder "Images" give "Contents/Resources/Images/Icon.png". A
    // null type or folder becomes empty text, and its dot or slash is left out too.
    std::string path = b->path + "/Contents/Resources/" + (sub.empty() ? "" : sub + "/") + name +
                       (type.empty() ? "" : "." + type);
    return fileExists(path, false) ? fileURL(path) : nullptr;
}

// ---- Test hooks ----------------------------------------------------------------------------

namespace
{

// Takes over the caller's reference to info. The replaced dictionary is kept rather than released,
// since CFBundleGetInfoDictionary hands out borrowed pointers that readers may still hold. The
// caller must hold the state's mutex, which protects the retired list.
void installMainInfo(CFDictionaryRef info)
{
    MainBundle& state = mainBundleState();
    CFDictionaryRef old = state.bundle->info.exchange(info);
    if (old)
        state.retired.push_back(old);
}

} // namespace

void PlatformSetMainBundleInfo(const char* identifier, const char* version)
{
    MainBundle& state = mainBundleState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Starts from baseInfo each time, so changes from an earlier call do not carry over. A null
    // identifier or version removes that key, even if the executable's own bundle has it.
    CFMutableDictionaryRef info = CFDictionaryCreateMutableCopy(nullptr, 0, state.baseInfo);
    for (auto [key, text] :
         {std::pair{kCFBundleIdentifierKey, identifier}, std::pair{kCFBundleVersionKey, version}})
    {
        CFStringRef value =
            text ? CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8) : nullptr;
        // Text that is not valid UTF-8 is read again as Mac Roman, which has a character for every
        // byte.
        if (!value && text)
            value = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
        if (value)
        {
            CFDictionarySetValue(info, key, value);
            CFRelease(value);
        }
        else
        {
            CFDictionaryRemoveValue(info, key);
        }
    }
    // Readers get an immutable copy, so a published dictionary is never changed in place, only
    // exchanged for another.
    CFDictionaryRef frozen = CFDictionaryCreateCopy(nullptr, info);
    CFRelease(info);
    installMainInfo(frozen);
}

void PlatformResetMainBundleInfo()
{
    MainBundle& state = mainBundleState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The extra retain is the reference that installMainInfo takes over; baseInfo keeps its own
    // for the next call.
    installMainInfo(static_cast<CFDictionaryRef>(CFRetain(state.baseInfo)));
}
