// Preferences: one XML property list per domain in the user's configuration folder, shared with
// other processes through atomic replacement under an flock.
#include "cf/cfFile.h"
#include "cf/cfObject.h"
#include "cf/cfPropertyListIO.h"

#include <Platform/PlatformTest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace cf;

namespace
{

// Longest domain name kept (the file name adds ".plist.lock").
constexpr size_t kMaxDomainLength = 200;

struct Domain
{
    std::string path;      // <folder>/<domain>.plist
    std::string fileBytes; // the file as last read ("" for none)
    bool loaded = false;
    Owned<CFMutableDictionaryRef> values; // the file's values with pending changes applied
    // Pending changes since the last synchronisation: key -> value, NULL for a removal.
    Owned<CFMutableDictionaryRef> pending;
};

std::mutex gMutex;
std::string gFolderOverride;
std::function<void(const std::string&)> gWriteHook;
std::map<std::string, Domain>& domains()
{
    static auto* all = new std::map<std::string, Domain>;
    return *all;
}

CFMutableDictionaryRef newDictionary()
{
    return CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

std::string folder()
{
    if (!gFolderOverride.empty())
        return gFolderOverride;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    std::string base;
    if (home && home[0] == '/')
    {
        base = home;
    }
    else
    {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
            found->pw_dir)
            base = found->pw_dir;
    }
    if (base.empty())
        return {};
    return base + "/.config";
}

// The domain's name reduced to [A-Za-z0-9._-]; "" when it names no file.
std::string sanitisedDomain(CFStringRef applicationID)
{
    if (!applicationID)
        return {};
    CFStringRef id = applicationID;
    if (CFEqual(applicationID, kCFPreferencesCurrentApplication))
    {
        id = CFBundleGetIdentifier(CFBundleGetMainBundle());
        if (!id)
        {
            CFTypeRef exe = CFBundleGetValueForInfoDictionaryKey(CFBundleGetMainBundle(),
                                                                 kCFBundleExecutableKey);
            id = isType(exe, kTypeString) ? static_cast<CFStringRef>(exe) : nullptr;
        }
        if (!id)
            return {};
    }
    std::string raw = utf8OrEmpty(id);
    std::string name;
    for (char c : raw)
    {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
        name.push_back(keep ? c : '_');
    }
    if (name.empty() || name.size() > kMaxDomainLength)
        return {};
    return name;
}

std::string domainPath(CFStringRef applicationID)
{
    std::string name = sanitisedDomain(applicationID);
    std::string dir = folder();
    if (name.empty() || dir.empty())
        return {};
    return dir + "/" + name + ".plist";
}

enum class ReadResult
{
    kOk,
    kMissing,
    kError
};

// The file's bytes; a file too large to be a preference file reads as unreadable content (and
// is set aside like any other).
ReadResult readFile(const std::string& path, std::string& bytes)
{
    switch (readWholeFile(path, static_cast<size_t>(kCFPropertyListMaxInputBytes), bytes))
    {
    case FileRead::kOk:
    case FileRead::kTooLarge:
        return ReadResult::kOk;
    case FileRead::kMissing:
        return ReadResult::kMissing;
    default:
        return ReadResult::kError;
    }
}

// The values in a file's bytes; NULL when they are not a readable dictionary.
CFMutableDictionaryRef parseValues(const std::string& bytes)
{
    if (bytes.empty())
        return nullptr;
    std::string error;
    CFPropertyListRef plist =
        readPropertyList(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(),
                         kCFPropertyListMutableContainers, nullptr, error);
    if (plist && CFGetTypeID(plist) == CFDictionaryGetTypeID())
        return static_cast<CFMutableDictionaryRef>(const_cast<void*>(plist));
    if (plist)
        CFRelease(plist);
    return nullptr;
}

void applyPending(Domain& d)
{
    if (!d.pending)
        return;
    CFIndex n = CFDictionaryGetCount(d.pending.get());
    std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    CFDictionaryGetKeysAndValues(d.pending.get(), keys.data(), values.data());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        if (values[i] == kCFNull)
            CFDictionaryRemoveValue(d.values.get(), keys[i]);
        else
            CFDictionarySetValue(d.values.get(), keys[i], values[i]);
    }
}

// Most names tried for a file set aside: <file>.bad, then <file>.bad.1 ... <file>.bad.999.
constexpr int kMaxAsideNames = 1000;

// Moves the unreadable file at path to the first of its aside names that is free, never over
// another one; false when none could be taken.
bool setAside(const std::string& path)
{
    for (int n = 0; n < kMaxAsideNames; ++n)
    {
        const std::string aside = path + ".bad" + (n == 0 ? "" : "." + std::to_string(n));
        bool moved =
            renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0;
        if (!moved && (errno == EINVAL || errno == ENOSYS))
        {
            // A file system without the no-replace rename: a new hard link cannot replace either.
            moved = link(path.c_str(), aside.c_str()) == 0 && unlink(path.c_str()) == 0;
        }
        if (moved)
        {
            std::fprintf(stderr, "CFPreferences: unreadable %s kept aside as %s\n", path.c_str(),
                         aside.c_str());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Takes the bytes read from the file as the domain's state (parsed: their values, when already
// parsed); an unreadable file is moved aside when the caller holds the exclusive lock. Returns
// false for a file that could not be read at all, or an unreadable one that could not be set
// aside (so that nobody writes over it).
bool adopt(Domain& d, ReadResult result, const std::string& bytes, bool exclusive,
           CFMutableDictionaryRef parsed = nullptr)
{
    Owned<CFMutableDictionaryRef> values(parsed);
    if (result == ReadResult::kError)
        return false;
    if (d.loaded && bytes == d.fileBytes && d.values)
        return true;
    if (!values && result == ReadResult::kOk)
        values.reset(parseValues(bytes));
    bool keptSafe = true;
    if (!values)
    {
        if (result == ReadResult::kOk && exclusive)
            keptSafe = setAside(d.path);
        values.reset(newDictionary());
    }
    d.values = std::move(values);
    d.fileBytes = result == ReadResult::kOk ? bytes : std::string();
    d.loaded = true;
    applyPending(d);
    return keptSafe;
}

class FileLock
{
public:
    FileLock(const std::string& path, int operation)
    {
        fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            return;
        while (flock(fd_, operation) != 0)
        {
            if (errno != EINTR)
            {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            close(fd_); // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool makeFolder(const std::string& dir)
{
    std::string partial;
    for (size_t i = 1; i <= dir.size(); ++i)
    {
        if (i == dir.size() || dir[i] == '/')
        {
            partial = dir.substr(0, i);
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st
    {
    };
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The reason of the last failing system call.
std::string lastError()
{
    return std::strerror(errno);
}

// Writes d.values to the domain's file: temporary file, fsync, rename, fsync of the folder.
// False with the reason in why.
bool replaceFile(const Domain& d, std::string& why)
{
    std::string bytes, error;
    if (!writePropertyList(d.values.get(), kCFPropertyListXMLFormat_v1_0, bytes, error))
    {
        why = error;
        return false;
    }
    if (bytes.size() > static_cast<size_t>(kCFPropertyListMaxInputBytes))
    {
        // A file this large could not be read back; keep the old one.
        why = "the file would be too large to read back";
        return false;
    }
    std::string temporary = d.path + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        why = "cannot create " + temporary + ": " + lastError();
        return false;
    }
    bool ok = writeAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    if (!ok)
        why = "cannot write " + temporary + ": " + lastError();
    if (close(fd) != 0 && ok)
    {
        why = "cannot write " + temporary + ": " + lastError();
        ok = false;
    }
    if (ok && gWriteHook)
        gWriteHook(temporary);
    if (ok && rename(temporary.c_str(), d.path.c_str()) != 0)
    {
        why = "cannot replace the file: " + lastError();
        ok = false;
    }
    if (!ok)
    {
        unlink(temporary.c_str());
        return false;
    }
    std::string dir = d.path.substr(0, d.path.rfind('/'));
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

// The domain's entry, brought up to date with its file. NULL for a domain that names no file.
Domain* current(CFStringRef applicationID)
{
    std::string path = domainPath(applicationID);
    if (path.empty())
        return nullptr;
    Domain& d = domains()[path];
    d.path = path;
    std::string bytes;
    ReadResult result = readFile(path, bytes);
    if (result == ReadResult::kOk && !(d.loaded && bytes == d.fileBytes))
    {
        Owned<CFMutableDictionaryRef> parsed(parseValues(bytes));
        if (parsed)
        {
            adopt(d, result, bytes, false, parsed.release());
        }
        else
        {
            // Set an unreadable file aside only under the exclusive lock, after a second look.
            FileLock lock(path, LOCK_EX);
            result = readFile(path, bytes);
            adopt(d, result, bytes, lock.held());
        }
    }
    else
    {
        adopt(d, result, bytes, false);
    }
    if (!d.values)
    {
        d.values.reset(newDictionary());
        applyPending(d);
    }
    return &d;
}

} // namespace

const CFStringRef kCFPreferencesCurrentApplication = CFSTR("kCFPreferencesCurrentApplication");
const CFStringRef kCFPreferencesAnyApplication = CFSTR("kCFPreferencesAnyApplication");
const CFStringRef kCFPreferencesCurrentHost = CFSTR("kCFPreferencesCurrentHost");
const CFStringRef kCFPreferencesAnyHost = CFSTR("kCFPreferencesAnyHost");
const CFStringRef kCFPreferencesCurrentUser = CFSTR("kCFPreferencesCurrentUser");
const CFStringRef kCFPreferencesAnyUser = CFSTR("kCFPreferencesAnyUser");

CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID)
{
    if (!key || !isType(key, kTypeString))
        return nullptr;
    std::lock_guard<std::mutex> lock(gMutex);
    Domain* d = current(applicationID);
    if (!d)
        return nullptr;
    CFTypeRef value = CFDictionaryGetValue(d->values.get(), key);
    return value ? CFPropertyListCreateDeepCopy(nullptr, value, kCFPropertyListImmutable) : nullptr;
}

void CFPreferencesSetAppValue(CFStringRef key, CFPropertyListRef value, CFStringRef applicationID)
{
    if (!key || !isType(key, kTypeString))
        return;
    Owned<CFTypeRef> copy;
    if (value)
    {
        copy.reset(CFPropertyListCreateDeepCopy(nullptr, value, kCFPropertyListImmutable));
        if (!copy || !CFPropertyListIsValid(copy.get(), kCFPropertyListXMLFormat_v1_0))
            return;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    Domain* d = current(applicationID);
    if (!d)
        return;
    if (!d->pending)
        d->pending.reset(newDictionary());
    Owned<CFStringRef> k(CFStringCreateCopy(nullptr, key));
    CFDictionarySetValue(d->pending.get(), k.get(), copy ? copy.get() : kCFNull);
    if (copy)
        CFDictionarySetValue(d->values.get(), k.get(), copy.get());
    else
        CFDictionaryRemoveValue(d->values.get(), k.get());
}

namespace
{

// Writes the domain's pending changes to its file under the exclusive lock; false with the
// reason in why.
bool saveChanges(Domain& d, std::string& why)
{
    const std::string folderPath = d.path.substr(0, d.path.rfind('/'));
    if (!makeFolder(folderPath))
    {
        why = "cannot make the folder " + folderPath + ": " + lastError();
        return false;
    }
    FileLock fileLock(d.path, LOCK_EX);
    if (!fileLock.held())
    {
        why = "cannot lock " + d.path + ".lock: " + lastError();
        return false;
    }
    std::string bytes;
    ReadResult result = readFile(d.path, bytes);
    if (!adopt(d, result, bytes, true))
    {
        // An unreadable file is not overwritten.
        why = result == ReadResult::kError ? "the file there cannot be read, so it is left as it is"
                                           : "the unreadable file there could not be kept aside";
        return false;
    }
    if (!replaceFile(d, why))
        return false;
    d.pending.reset();
    readFile(d.path, bytes);
    d.fileBytes = bytes;
    return true;
}

} // namespace

Boolean CFPreferencesAppSynchronize(CFStringRef applicationID)
{
    std::lock_guard<std::mutex> lock(gMutex);
    std::string path = domainPath(applicationID);
    if (path.empty())
        return false;
    Domain& d = domains()[path];
    d.path = path;
    bool hasChanges = d.pending && CFDictionaryGetCount(d.pending.get()) > 0;
    if (!hasChanges)
        return current(applicationID) != nullptr;
    std::string why;
    if (saveChanges(d, why))
        return true;
    // The one report of a failing save (the changes stay pending): callers stay silent.
    std::fprintf(stderr, "CFPreferences: cannot save %s: %s\n", path.c_str(), why.c_str());
    return false;
}

Boolean CFPreferencesGetAppBooleanValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat)
{
    Owned<CFPropertyListRef> value(CFPreferencesCopyAppValue(key, applicationID));
    bool valid = false, result = false;
    if (value)
    {
        CFTypeID type = CFGetTypeID(value.get());
        if (type == CFBooleanGetTypeID())
        {
            valid = true, result = CFBooleanGetValue(static_cast<CFBooleanRef>(value.get()));
        }
        else if (type == CFNumberGetTypeID())
        {
            double v = 0;
            CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberFloat64Type, &v);
            valid = true, result = v != 0;
        }
        else if (type == CFStringGetTypeID())
        {
            auto s = static_cast<CFStringRef>(value.get());
            for (const char* yes : {"YES", "true", "1"})
            {
                Owned<CFStringRef> t(
                    CFStringCreateWithCString(nullptr, yes, kCFStringEncodingASCII));
                if (CFStringCompare(s, t.get(), kCFCompareCaseInsensitive) == 0)
                    valid = result = true;
            }
            for (const char* no : {"NO", "false", "0"})
            {
                Owned<CFStringRef> t(
                    CFStringCreateWithCString(nullptr, no, kCFStringEncodingASCII));
                if (CFStringCompare(s, t.get(), kCFCompareCaseInsensitive) == 0)
                    valid = true;
            }
        }
    }
    if (keyExistsAndHasValidFormat)
        *keyExistsAndHasValidFormat = valid;
    return result;
}

CFIndex CFPreferencesGetAppIntegerValue(CFStringRef key, CFStringRef applicationID,
                                        Boolean* keyExistsAndHasValidFormat)
{
    Owned<CFPropertyListRef> value(CFPreferencesCopyAppValue(key, applicationID));
    bool valid = false;
    CFIndex result = 0;
    if (value && CFGetTypeID(value.get()) == CFNumberGetTypeID())
    {
        CFNumberGetValue(static_cast<CFNumberRef>(value.get()), kCFNumberCFIndexType, &result);
        valid = true;
    }
    else if (value && CFGetTypeID(value.get()) == CFStringGetTypeID())
    {
        result = CFStringGetIntValue(static_cast<CFStringRef>(value.get()));
        valid = true;
    }
    if (keyExistsAndHasValidFormat)
        *keyExistsAndHasValidFormat = valid;
    return result;
}

CFArrayRef CFPreferencesCopyKeyList(CFStringRef applicationID, CFStringRef, CFStringRef)
{
    std::lock_guard<std::mutex> lock(gMutex);
    Domain* d = current(applicationID);
    if (!d || CFDictionaryGetCount(d->values.get()) == 0)
        return nullptr;
    CFIndex n = CFDictionaryGetCount(d->values.get());
    std::vector<const void*> keys(static_cast<size_t>(n));
    CFDictionaryGetKeysAndValues(d->values.get(), keys.data(), nullptr);
    return CFArrayCreate(nullptr, keys.data(), n, &kCFTypeArrayCallBacks);
}

// ---- Test hooks ----------------------------------------------------------------------------

void PlatformSetPreferencesFolder(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gFolderOverride = path;
    domains().clear();
}

std::string PlatformPreferencesFolder()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return folder();
}

std::string PlatformPreferencesPath(CFStringRef applicationID)
{
    std::lock_guard<std::mutex> lock(gMutex);
    return domainPath(applicationID);
}

void PlatformResetPreferencesCache()
{
    std::lock_guard<std::mutex> lock(gMutex);
    domains().clear();
}

void PlatformSetPreferencesWriteHook(std::function<void(const std::string& temporaryPath)> hook)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gWriteHook = std::move(hook);
}
