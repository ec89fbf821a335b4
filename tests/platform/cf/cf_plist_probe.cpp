// Property-list probe for the plistlib reference test.
//   cf_plist_probe dump FILE                 reads FILE, prints its tree as tagged JSON
//   cf_plist_probe convert IN OUT xml|binary reads IN and writes it again in the given form
//   cf_plist_probe macroman                  prints the Unicode of Mac Roman bytes 0x80..0xFF
// Exit status 0 on success; 1 with a message on stderr when a file cannot be read or written.
#include <CoreFoundation/CoreFoundation.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Command-line program that reads a property list into a Core Foundation tree and either prints it
// as tagged JSON or writes it again in a chosen form; a third mode prints a character table. The
// first two modes share the loader, which reports its own errors, so main just turns NULL into
// exit status 1. The dump walks the tree recursively and sends strings and dictionary keys through
// UTF-8 conversion and JSON escaping. References returned by the create and copy calls are
// released by the code that received them.
std::string utf8(CFStringRef s)
{
    // The size is a worst case for the encoding, plus one byte for the terminator; the string is
    // cut to its real length once the conversion is done.
    CFIndex max =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string out(static_cast<size_t>(max), '\0');
    if (!CFStringGetCString(s, out.data(), max, kCFStringEncodingUTF8))
        return "<unencodable>";
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string json(const std::string& text)
{
    std::string out = "\"";
    // Unsigned matters here: with a signed char, UTF-8 bytes from 0x80 up would be negative and
    // fall into the control-character branch. As it is, they pass through unchanged.
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20)
        {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// {"int": "42"}, {"real": "<hex float>"}, {"string": ...}, {"data": "<hex>"}, {"bool": true},
// {"date": "<hex float seconds since 2001>"}, {"array": [...]}, {"dict": {...}}.
std::string dump(CFTypeRef v)
{
    CFTypeID t = CFGetTypeID(v);
    char buffer[64];
    if (t == CFStringGetTypeID())
        return "{\"string\": " + json(utf8(static_cast<CFStringRef>(v))) + "}";
    if (t == CFBooleanGetTypeID())
        return CFBooleanGetValue(static_cast<CFBooleanRef>(v)) ? "{\"bool\": true}"
                                                               : "{\"bool\": false}";
    if (t == CFNumberGetTypeID())
    {
        auto n = static_cast<CFNumberRef>(v);
        // Integers and reals get different tags, so 1 and 1.0 stay distinguishable in the output.
        if (CFNumberIsFloatType(n))
        {
            double d = 0;
            CFNumberGetValue(n, kCFNumberFloat64Type, &d);
            // Hexadecimal notation shows the double exactly, with no decimal rounding; 1.5 is
            // commonly printed as 0x1.8p+0.
            std::snprintf(buffer, sizeof buffer, "%a", d);
            return std::string("{\"real\": \"") + buffer + "\"}";
        }
        int64_t i = 0;
        CFNumberGetValue(n, kCFNumberSInt64Type, &i);
        std::snprintf(buffer, sizeof buffer, "%" PRId64, i);
        // The number is written as a JSON string, so a reader that stores numbers as doubles does
        // not lose digits above 2^53.
        return std::string("{\"int\": \"") + buffer + "\"}";
    }
    if (t == CFDateGetTypeID())
    {
        std::snprintf(buffer, sizeof buffer, "%a",
                      CFDateGetAbsoluteTime(static_cast<CFDateRef>(v)));
        return std::string("{\"date\": \"") + buffer + "\"}";
    }
    if (t == CFDataGetTypeID())
    {
        auto d = static_cast<CFDataRef>(v);
        std::string hex;
        for (CFIndex i = 0; i < CFDataGetLength(d); ++i)
        {
            std::snprintf(buffer, sizeof buffer, "%02x", CFDataGetBytePtr(d)[i]);
            hex += buffer;
        }
        return "{\"data\": \"" + hex + "\"}";
    }
    if (t == CFArrayGetTypeID())
    {
        auto a = static_cast<CFArrayRef>(v);
        std::string out = "{\"array\": [";
        for (CFIndex i = 0; i < CFArrayGetCount(a); ++i)
            out += (i ? ", " : "") + dump(CFArrayGetValueAtIndex(a, i));
        return out + "]}";
    }
    if (t == CFDictionaryGetTypeID())
    {
        auto d = static_cast<CFDictionaryRef>(v);
        CFIndex n = CFDictionaryGetCount(d);
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        // Fills both vectors in matching order. The pointers still belong to the dictionary and
        // must not be released here.
        CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
        std::string out = "{\"dict\": {";
        for (CFIndex i = 0; i < n; ++i)
            out += (i ? ", " : "") + json(utf8(static_cast<CFStringRef>(keys[i]))) + ": " +
                   dump(values[i]);
        return out + "}}";
    }
    return "{\"unknown\": null}";
}

CFPropertyListRef load(const char* path)
{
    // A file that cannot be opened yields no bytes, and the parser then refuses the empty input,
    // so this case needs no check of its own.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                  static_cast<CFIndex>(bytes.size()));
    CFErrorRef error = nullptr;
    CFPropertyListRef plist =
        CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, &error);
    CFRelease(data);
    if (!plist)
    {
        // The description is a copy and the error was handed over by the reader, so both are
        // released below. The caller owns the returned plist.
        CFStringRef text = error ? CFErrorCopyDescription(error) : nullptr;
        std::fprintf(stderr, "cannot read %s: %s\n", path, text ? utf8(text).c_str() : "?");
        if (text)
            CFRelease(text);
        if (error)
            CFRelease(error);
    }
    return plist;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "dump" && argc == 3)
    {
        CFPropertyListRef plist = load(argv[2]);
        if (!plist)
            return 1;
        std::printf("%s\n", dump(plist).c_str());
        CFRelease(plist);
        return 0;
    }
    if (mode == "convert" && argc == 5)
    {
        CFPropertyListRef plist = load(argv[2]);
        if (!plist)
            return 1;
        // Any word other than "binary" selects the XML form.
        CFPropertyListFormat format = std::strcmp(argv[4], "binary") == 0
                                          ? kCFPropertyListBinaryFormat_v1_0
                                          : kCFPropertyListXMLFormat_v1_0;
        CFDataRef data = CFPropertyListCreateData(nullptr, plist, format, 0, nullptr);
        CFRelease(plist);
        if (!data)
            return 1;
        std::ofstream out(argv[3], std::ios::binary);
        out.write(reinterpret_cast<const char*>(CFDataGetBytePtr(data)), CFDataGetLength(data));
        CFRelease(data);
        return out ? 0 : 1;
    }
    if (mode == "macroman")
    {
        for (int b = 0x80; b <= 0xFF; ++b)
        {
            char byte[2] = {static_cast<char>(b), 0};
            CFStringRef s = CFStringCreateWithCString(nullptr, byte, kCFStringEncodingMacRoman);
            // Prints the byte and its UTF-16 unit in hex, or 0000 if the byte did not turn into
            // exactly one unit.
            std::printf("%02x %04x\n", b,
                        s && CFStringGetLength(s) == 1 ? CFStringGetCharacterAtIndex(s, 0) : 0);
            if (s)
                CFRelease(s);
        }
        return 0;
    }
    // Reached for an unknown mode or a wrong number of arguments. Status 2 keeps this apart from
    // the 1 used for file errors.
    std::fprintf(stderr,
                 "usage: cf_plist_probe dump FILE | convert IN OUT xml|binary | macroman\n");
    return 2;
}
