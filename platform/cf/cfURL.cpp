// URLs: validated address texts split into scheme, authority, path, query and fragment, resolved
// against a base; file URLs for POSIX paths; whole-file reads and writes through file URLs.
#include "cf/cfFile.h"
#include "cf/cfObject.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The pieces of one URL reference, kept in their raw percent-encoded form. The has flags tell an
// absent piece from an empty one: "p?" has a query of no characters while "p" has none. An empty
// scheme simply means there is none, since a scheme needs at least one letter.
struct Parts
{
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;

    // Puts the pieces back together with their separators, the inverse of parse. Only the flags
    // decide whether a separator is written, so a stale query string behind a false flag does no
    // harm.
    std::string text() const
    {
        std::string t;
        if (!scheme.empty())
            t += scheme + ":";
        if (hasAuthority)
            t += "//" + authority;
        t += path;
        if (hasQuery)
            t += "?" + query;
        if (hasFragment)
            t += "#" + fragment;
        return t;
    }
};

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigitChar(char c)
{
    return c >= '0' && c <= '9';
}
bool isHex(char c)
{
    return isDigitChar(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a character that isHex has accepted; anything else falls into the last branch and gives
// a meaningless number.
int hexValue(char c)
{
    return isDigitChar(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - 'A' + 10;
}
bool isUnreserved(char c)
{
    return isAlpha(c) || isDigitChar(c) || std::strchr("-._~", c);
}

// Printable ASCII without the characters a URL may not hold, and every "%" followed by two hex
// digits.
bool isValidText(const std::string& s)
{
    if (s.empty())
        return false;
    for (size_t i = 0; i < s.size(); ++i)
    {
        char c = s[i];
        if (c == '%')
        {
            // The bounds test comes first, so a text ending in "%4" is refused without reading
            // past its end.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && !std::strchr(":/?#[]@!$&'()*+,;=", c))
            return false;
    }
    return true;
}

Parts parse(const std::string& s)
{
    Parts p;
    size_t i = 0;
    if (!s.empty() && isAlpha(s[0]))
    {
        size_t k = 1;
        while (k < s.size() && (isAlpha(s[k]) || isDigitChar(s[k]) || std::strchr("+.-", s[k])))
            ++k;
        // The letters scanned so far are a scheme only if a colon ends them. In "a/b:c" the scan
        // stops at the slash, i stays 0 and the whole text becomes a path.
        if (k < s.size() && s[k] == ':')
        {
            p.scheme = s.substr(0, k);
            i = k + 1;
        }
    }
    // i may equal the size here, as after "a:", which compare allows; it then compares an empty
    // piece and finds no authority.
    if (s.compare(i, 2, "//") == 0)
    {
        p.hasAuthority = true;
        size_t end = s.find_first_of("/?#", i + 2);
        if (end == std::string::npos)
            end = s.size();
        p.authority = s.substr(i + 2, end - i - 2);
        i = end;
    }
    // Stopping at whichever of "?" and "#" comes first keeps a "?" inside a fragment from starting
    // a query: "p#a?b" has the fragment "a?b" and no query.
    size_t end = s.find_first_of("?#", i);
    if (end == std::string::npos)
        end = s.size();
    p.path = s.substr(i, end - i);
    i = end;
    if (i < s.size() && s[i] == '?')
    {
        p.hasQuery = true;
        end = s.find('#', i);
        if (end == std::string::npos)
            end = s.size();
        p.query = s.substr(i + 1, end - i - 1);
        i = end;
    }
    if (i < s.size() && s[i] == '#')
    {
        p.hasFragment = true;
        p.fragment = s.substr(i + 1);
    }
    return p;
}

// Consumes input from the front and builds output one segment at a time, each segment carrying its
// leading slash. For "/a/b/../c", output grows to "/a/b", the "/../" cuts it back to "/a", and
// "/c" follows to give "/a/c".
std::string removeDotSegments(std::string input)
{
    std::string output;
    while (!input.empty())
    {
        if (input.compare(0, 3, "../") == 0)
            input.erase(0, 3);
        else if (input.compare(0, 2, "./") == 0)
            input.erase(0, 2);
        else if (input.compare(0, 3, "/./") == 0)
            input.erase(0, 2);
        else if (input == "/.")
            input = "/";
        else if (input.compare(0, 4, "/../") == 0 || input == "/..")
        {
            // The slash after the dots stays in input, as it begins the next segment. If output is
            // already empty nothing more is cut, so "/../a" becomes "/a" and cannot climb above
            // the root.
            input = input.size() == 3 ? "/" : input.substr(3);
            size_t cut = output.rfind('/');
            output.erase(cut == std::string::npos ? 0 : cut);
        }
        else if (input == "." || input == "..")
        {
            input.clear();
        }
        else
        {
            // The search starts at 1 to pass over the segment's own leading slash; from 0 it would
            // find that slash, move nothing and loop forever.
            size_t next = input.find('/', 1);
            if (next == std::string::npos)
                next = input.size();
            output += input.substr(0, next);
            input.erase(0, next);
        }
    }
    return output;
}

Parts resolve(const Parts& base, const Parts& rel)
{
    if (!rel.scheme.empty())
    {
        Parts t = rel;
        t.path = removeDotSegments(rel.path);
        return t;
    }
    Parts t;
    t.scheme = base.scheme;
    if (rel.hasAuthority)
    {
        t.hasAuthority = true;
        t.authority = rel.authority;
        t.path = removeDotSegments(rel.path);
        t.hasQuery = rel.hasQuery, t.query = rel.query;
    }
    else
    {
        t.hasAuthority = base.hasAuthority;
        t.authority = base.authority;
        if (rel.path.empty())
        {
            t.path = base.path;
            // An empty path refers to the base document itself, so the base query survives unless
            // rel brings its own, even an empty one.
            if (rel.hasQuery)
                t.hasQuery = true, t.query = rel.query;
            else
                t.hasQuery = base.hasQuery, t.query = base.query;
        }
        else
        {
            if (rel.path[0] == '/')
            {
                t.path = removeDotSegments(rel.path);
            }
            else
            {
                std::string merged;
                if (base.hasAuthority && base.path.empty())
                    merged = "/" + rel.path;
                else
                {
                    // Everything after the last slash of the base path is replaced: "/a/b" with
                    // "../c" merges to "/a/../c", which is then reduced to "/c". The slash itself
                    // is kept.
                    size_t cut = base.path.rfind('/');
                    merged =
                        (cut == std::string::npos ? "" : base.path.substr(0, cut + 1)) + rel.path;
                }
                t.path = removeDotSegments(merged);
            }
            t.hasQuery = rel.hasQuery, t.query = rel.query;
        }
    }
    t.hasFragment = rel.hasFragment, t.fragment = rel.fragment;
    return t;
}

// Decodes in a single pass, so "%2541" becomes "%41" and is not decoded again. Returns false on
// "%00", because a zero byte would cut the result short wherever it is used as a C string; out
// then holds only the part decoded so far.
bool decodePercent(const std::string& s, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]))
        {
            // For "%2F" this is 2 * 16 + 15 = 47, the code of "/".
            char c = static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            if (c == '\0')
                return false;
            out.push_back(c);
            i += 2;
        }
        else
        {
            out.push_back(s[i]);
        }
    }
    return true;
}

// Escapes raw bytes for use in a URL path. "?", "#" and "%" are always escaped, so parse cannot
// mistake part of a file name for a query, a fragment or an existing escape. With keepSlash false
// a "/" becomes "%2F" and stays inside its segment.
std::string encodePath(const std::string& bytes, bool keepSlash)
{
    std::string out;
    // The bytes are read as unsigned so that those above 127 print as two hex digits; UTF-8 C3 A9
    // becomes "%C3%A9". A negative char would be widened to more digits than esc can hold.
    for (unsigned char c : bytes)
    {
        if (isUnreserved(static_cast<char>(c)) || std::strchr("!$&'()*+,;=:@", c) ||
            (keepSlash && c == '/'))
        {
            // strchr also matches the terminator of its string, so a zero byte reaches this
            // branch; it is dropped here.
            if (c)
                out.push_back(static_cast<char>(c));
        }
        else
        {
            char esc[4];
            std::snprintf(esc, sizeof esc, "%%%02X", c);
            out += esc;
        }
    }
    return out;
}

// Only a is lowered, so b must be given in lower case.
bool equalsIgnoringCase(const std::string& a, const char* b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

} // namespace

// An immutable-looking pair of views on one URL: text is the string as it was given, while
// absolute and parts hold it after resolution against base. The object owns one reference to text
// and one to base, both set by newURL and released in the destructor.
struct __CFURL final : cf::Object
{
    __CFURL() : Object(cf::kTypeURL) {}
    ~__CFURL() override
    {
        if (text)
            CFRelease(text);
        if (base)
            CFRelease(base);
    }
    bool equal(const Object& other) const override
    {
        const auto& o = static_cast<const __CFURL&>(other);
        if (!CFEqual(text, o.text))
            return false;
        // With at least one base null, the two are equal only if both are.
        if (!base || !o.base)
            return base == o.base;
        return CFEqual(base, o.base);
    }
    // Leaving base out keeps the rule that equal URLs hash alike; URLs that differ only in their
    // base merely collide.
    CFHashCode hash() const override { return CFHash(text); }
    std::string describe() const override { return absolute; }

    CFStringRef text = nullptr;
    CFURLRef base = nullptr;
    std::string absolute;
    Parts parts; // of absolute
};

using namespace cf;

namespace
{

const __CFURL* url(CFURLRef ref, const char* call)
{
    return as<__CFURL>(ref, kTypeURL, call);
}

// The common end of the creation functions: validates, splits, resolves if needed and returns a
// new object that the caller owns, or null for text that is not a valid URL. The object takes over
// the reference to s.
CFURLRef newURL(const std::string& text, CFURLRef base)
{
    if (!isValidText(text))
        return nullptr;
    CFStringRef s = makeString(text);
    if (!s)
        return nullptr;
    auto* u = new __CFURL;
    u->text = s;
    Parts rel = parse(text);
    // A text with its own scheme ignores base, which then stays null in the object, and its path
    // is kept as written, dot segments included. Otherwise base is retained, and its already
    // resolved parts are used, so a chain of relative URLs works.
    if (base && rel.scheme.empty())
    {
        u->base = static_cast<CFURLRef>(CFRetain(base));
        u->parts = resolve(url(base, "CFURLCreateWithString")->parts, rel);
    }
    else
    {
        u->parts = rel;
    }
    u->absolute = u->parts.text();
    return u;
}

bool isFileURL(const __CFURL* u)
{
    return equalsIgnoringCase(u->parts.scheme, "file");
}

// The decoded POSIX path of a file URL, without a trailing "/" except for the root.
bool filePath(const __CFURL* u, std::string& out)
{
    if (!isFileURL(u))
        return false;
    if (u->parts.hasAuthority && !u->parts.authority.empty() &&
        !equalsIgnoringCase(u->parts.authority, "localhost"))
        return false;
    // Decoding comes before the slashes are trimmed, and fails on "%00", which no POSIX path can
    // contain.
    if (!decodePercent(u->parts.path, out))
        return false;
    if (out.empty())
        return false;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return true;
}

// Builds a sibling of u with another path, which must already be percent-encoded. Query and
// fragment are dropped since they belonged to the old path. Working from the resolved parts, the
// result needs no base.
CFURLRef withPath(const __CFURL* u, const std::string& path)
{
    Parts p = u->parts;
    p.path = path;
    p.hasQuery = p.hasFragment = false;
    return newURL(p.text(), nullptr);
}

// Returns the last segment still encoded, so that callers decode it only after the split; an
// escaped "%2F" then stays part of the name. "/a/b/" gives "b", and "/" gives itself.
std::string lastComponentRaw(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p == "/")
        return p;
    size_t cut = p.rfind('/');
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

} // namespace

CFTypeID CFURLGetTypeID(void)
{
    return kTypeURL;
}

CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef urlString, CFURLRef baseURL)
{
    if (!urlString)
        return nullptr;
    std::string text;
    if (!toUtf8(urlString, text))
        return nullptr;
    return newURL(text, baseURL);
}

CFURLRef CFURLCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex length,
                              CFStringEncoding encoding, CFURLRef baseURL)
{
    CFStringRef s = CFStringCreateWithBytes(nullptr, bytes, length, encoding, false);
    if (!s)
        return nullptr;
    CFURLRef u = CFURLCreateWithString(nullptr, s, baseURL);
    CFRelease(s);
    return u;
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory)
{
    if (!buffer || bufLen <= 0)
        return nullptr;
    std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
    // A buffer with a terminator inside bufLen counts only up to it, as a C string would.
    if (path.find('\0') != std::string::npos)
        path.resize(path.find('\0'));
    if (path.empty())
        return nullptr;
    // A relative path is fixed to the working directory at this moment; a later chdir does not
    // change the URL.
    if (path[0] != '/')
    {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return nullptr;
        path = std::string(cwd) + "/" + path;
    }
    std::string text = "file://" + encodePath(path, true);
    // The trailing slash is what marks a directory in CFURLHasDirectoryPath, and it makes relative
    // URLs resolve inside the directory instead of beside it. No check is made on disk.
    if (isDirectory && text.back() != '/')
        text += "/";
    return newURL(text, nullptr);
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle,
                                       Boolean isDirectory)
{
    if (!filePath)
        return nullptr;
    std::string path;
    if (!toUtf8(filePath, path))
        return nullptr;
    return CFURLCreateFromFileSystemRepresentation(nullptr,
                                                   reinterpret_cast<const UInt8*>(path.data()),
                                                   static_cast<CFIndex>(path.size()), isDirectory);
}

// Returns the text as given, not the resolved address. The string is borrowed: it belongs to the
// URL, and a caller who needs it longer must retain it.
CFStringRef CFURLGetString(CFURLRef ref)
{
    return url(ref, "CFURLGetString")->text;
}

CFURLRef CFURLGetBaseURL(CFURLRef ref)
{
    return url(ref, "CFURLGetBaseURL")->base;
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef ref)
{
    const __CFURL* u = url(ref, "CFURLCopyAbsoluteURL");
    // Without a base the URL is already absolute, so the same object is returned with one more
    // reference; the caller releases the result in both cases.
    if (!u->base)
        return static_cast<CFURLRef>(CFRetain(ref));
    return newURL(u->absolute, nullptr);
}

CFStringRef CFURLCopyScheme(CFURLRef ref)
{
    const __CFURL* u = url(ref, "CFURLCopyScheme");
    return u->parts.scheme.empty() ? nullptr : makeString(u->parts.scheme);
}

CFStringRef CFURLCopyHostName(CFURLRef ref)
{
    const __CFURL* u = url(ref, "CFURLCopyHostName");
    if (!u->parts.hasAuthority)
        return nullptr;
    std::string host = u->parts.authority;
    // User information goes first, because it may hold a colon of its own that would be taken for
    // the port separator.
    size_t at = host.rfind('@');
    if (at != std::string::npos)
        host.erase(0, at + 1);
    // A colon with a "]" after it lies inside a bracketed IPv6 address. "[::1]:80" loses ":80",
    // while "[::1]" is left whole.
    size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos)
        host.erase(colon);
    std::string decoded;
    if (host.empty() || !decodePercent(host, decoded))
        return nullptr;
    return makeString(decoded);
}

CFStringRef CFURLCopyPath(CFURLRef ref)
{
    return makeString(url(ref, "CFURLCopyPath")->parts.path);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef ref, CFURLPathStyle)
{
    std::string path;
    if (!filePath(url(ref, "CFURLCopyFileSystemPath"), path))
        return nullptr;
    return makeString(path);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef ref, Boolean, UInt8* buffer, CFIndex maxBufLen)
{
    std::string path;
    if (!filePath(url(ref, "CFURLGetFileSystemRepresentation"), path))
        return false;
    // The terminator needs room too: "/tmp" takes 5 bytes. Nothing is written when the buffer is
    // too small.
    if (!buffer || static_cast<CFIndex>(path.size()) + 1 > maxBufLen)
        return false;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

Boolean CFURLHasDirectoryPath(CFURLRef ref)
{
    const std::string& path = url(ref, "CFURLHasDirectoryPath")->parts.path;
    return !path.empty() && path.back() == '/';
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef ref)
{
    std::string decoded;
    if (!decodePercent(lastComponentRaw(url(ref, "CFURLCopyLastPathComponent")->parts.path),
                       decoded))
        return nullptr;
    return makeString(decoded);
}

CFStringRef CFURLCopyPathExtension(CFURLRef ref)
{
    std::string last = lastComponentRaw(url(ref, "CFURLCopyPathExtension")->parts.path);
    size_t dot = last.rfind('.');
    // A leading dot marks a hidden name and a final dot has nothing after it, so ".profile" and
    // "name." have no extension; "a.tar.gz" has "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size())
        return nullptr;
    std::string decoded;
    if (!decodePercent(last.substr(dot + 1), decoded))
        return nullptr;
    return makeString(decoded);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef ref)
{
    const __CFURL* u = url(ref, "CFURLCreateCopyDeletingLastPathComponent");
    std::string p = u->parts.path;
    // Trailing slashes go first so that a directory loses its own name: "/a/b/" becomes "/a/",
    // just as "/a/b" does.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p == "/" || p.empty())
        return withPath(u, p.empty() ? "./" : "/");
    size_t cut = p.rfind('/');
    return withPath(u, cut == std::string::npos ? "./" : p.substr(0, cut + 1));
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef ref,
                                               CFStringRef pathComponent, Boolean isDirectory)
{
    const __CFURL* u = url(ref, "CFURLCreateCopyAppendingPathComponent");
    std::string component;
    if (!pathComponent || !toUtf8(pathComponent, component))
        return nullptr;
    std::string p = u->parts.path;
    if (p.empty() || p.back() != '/')
        p += "/";
    // Slashes in the component are kept, so "a/b" adds two segments; other special characters are
    // escaped.
    p += encodePath(component, true);
    if (isDirectory && p.back() != '/')
        p += "/";
    return withPath(u, p);
}

CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef, CFURLRef ref, CFStringRef extension)
{
    const __CFURL* u = url(ref, "CFURLCreateCopyAppendingPathExtension");
    std::string ext;
    if (!extension || !toUtf8(extension, ext))
        return nullptr;
    std::string p = u->parts.path;
    bool directory = !p.empty() && p.back() == '/';
    // The extension belongs to the name, not after the directory slash, which is taken off here
    // and put back below: "/docs/notes/" with "bak" gives "/docs/notes.bak/".
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    p += "." + encodePath(ext, false);
    if (directory)
        p += "/";
    return withPath(u, p);
}

Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef, CFURLRef ref,
                                                 CFDataRef* resourceData,
                                                 CFDictionaryRef* properties, CFArrayRef,
                                                 SInt32* errorCode)
{
    // Both results are cleared before anything can fail, so a caller never sees an old pointer
    // after a false return.
    if (properties)
        *properties = nullptr;
    if (resourceData)
        *resourceData = nullptr;
    auto fail = [&](SInt32 code)
    {
        if (errorCode)
            *errorCode = code;
        return false;
    };
    std::string path;
    if (!ref || !filePath(url(ref, "CFURLCreateDataAndPropertiesFromResource"), path))
        return fail(-15);
    std::string bytes;
    switch (readWholeFile(path, size_t{1} << 30, bytes))
    {
    case FileRead::kOk:
        break;
    case FileRead::kMissing:
        return fail(-12);
    default:
        return fail(-10);
    }
    // The file has been read in full even when no data is wanted, so a call without resourceData
    // still tells whether it is readable. The caller owns the new data object.
    if (resourceData)
        *resourceData = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                     static_cast<CFIndex>(bytes.size()));
    if (errorCode)
        *errorCode = 0;
    return true;
}

Boolean CFURLWriteDataAndPropertiesToResource(CFURLRef ref, CFDataRef dataToWrite, CFDictionaryRef,
                                              SInt32* errorCode)
{
    auto fail = [&](SInt32 code)
    {
        if (errorCode)
            *errorCode = code;
        return false;
    };
    std::string path;
    if (!ref || !filePath(url(ref, "CFURLWriteDataAndPropertiesToResource"), path))
        return fail(-15);
    if (!dataToWrite)
        return fail(-10);
    // The data goes to a temporary file beside the target, and so on the same file system as
    // rename requires. Until the rename, the old file stays complete.
    std::string temporary = path + ".tmp-" + std::to_string(getpid());
    // O_TRUNC clears what an earlier process with the same id may have left, and O_NOFOLLOW makes
    // the open fail if the temporary name is a symbolic link.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return fail(-10);
    if (!writeAll(fd, CFDataGetBytePtr(dataToWrite),
                  static_cast<size_t>(CFDataGetLength(dataToWrite))))
    {
        close(fd);
        unlink(temporary.c_str());
        return fail(-10);
    }
    // The order matters: the data must reach the disk before the rename makes it visible, or a
    // crash could leave the final name on an incomplete file.
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0)
    {
        unlink(temporary.c_str());
        return fail(-10);
    }
    if (errorCode)
        *errorCode = 0;
    return true;
}
