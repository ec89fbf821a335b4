// Strings: UTF-16 code units inside, with exact conversions from and to Mac Roman, ASCII,
// ISO Latin 1, UTF-8 and UTF-16; constant strings; printf-style formatting with "%@".
#include "cf/cfObject.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

// Holds text as UTF-16 code units and converts it at the edges: bytes come in through one decoder
// and go out through one encoder, both steered by the encoding. An immutable string that has a
// usable UTF-8 form keeps it from creation on, so that C pointers to it can be handed out; a
// mutable one is changed in place and encodes when asked. Lengths, indexes and ranges count code
// units, so a character above U+FFFF counts as two. Formatting builds UTF-8 text, one conversion
// at a time from the argument list, then decodes the result.
struct __CFString final : cf::Object
{
    __CFString() : Object(cf::kTypeString) {}

    bool equal(const Object& other) const override
    {
        // Compares code units without normalising, so a precomposed accented letter differs from
        // the same letter with a combining accent. The cast is unchecked: other must be a string.
        return chars == static_cast<const __CFString&>(other).chars;
    }
    CFHashCode hash() const override
    {
        CFHashCode h = 1469598103934665603UL;
        // Depends on the code units alone, so a mutable and an immutable string with the same text
        // hash alike, as equal requires. Changing a mutable string changes its hash.
        for (char16_t c : chars)
            h = (h ^ c) * 1099511628211UL;
        return h;
    }
    std::string describe() const override;

    std::u16string chars;
    std::string utf8; // immutable strings that have a UTF-8 form keep it here
    // False for mutable strings, for text with a NUL inside and for text with an unpaired
    // surrogate; utf8 must not be read then.
    bool hasUtf8 = false;
    bool isMutable = false;
};

namespace cf
{
namespace
{

// Unicode of the Mac Roman bytes 0x80 to 0xFF.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7}; // F8

bool isSurrogateHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isSurrogateLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp < 0x10000)
    {
        out.push_back(static_cast<char16_t>(cp));
    }
    else
    {
        // Splits the 20 bits above 0x10000 into two halves: U+1F600 leaves 0xF600, whose top part
        // 0x3D gives D83D and whose low part 0x200 gives DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Each range of cp takes one byte more, with the high bits in the lead byte and six bits in each
// later one: U+20AC becomes E2 82 AC. Surrogates are not refused here; encodeChars sorts them out
// before calling.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool decodeUtf8(const unsigned char* p, size_t n, std::u16string& out)
{
    // On failure out keeps what was decoded so far, so a caller that tries another encoding has to
    // clear it first.
    size_t i = 0;
    while (i < n)
    {
        unsigned char b = p[i];
        if (b < 0x80)
        {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        // The smallest code point that needs this length. It catches overlong forms: C0 80 decodes
        // to 0, which is below 0x80.
        char32_t min;
        if ((b & 0xE0) == 0xC0)
        {
            extra = 1, cp = b & 0x1F, min = 0x80;
        }
        else if ((b & 0xF0) == 0xE0)
        {
            extra = 2, cp = b & 0x0F, min = 0x800;
        }
        else if ((b & 0xF8) == 0xF0)
        {
            extra = 3, cp = b & 0x07, min = 0x10000;
        }
        else
        {
            return false;
        }
        // The sequence needs extra + 1 bytes, so E2 82 at the very end (2 left, extra 2) is
        // refused before anything past the buffer is read.
        if (n - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            unsigned char c = p[i + k];
            if ((c & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        appendUtf16(out, cp);
        i += extra + 1;
    }
    return true;
}

bool isUtf16Encoding(CFStringEncoding e)
{
    return e == kCFStringEncodingUTF16 || e == kCFStringEncodingUTF16BE ||
           e == kCFStringEncodingUTF16LE;
}

bool decodeBytes(const unsigned char* p, size_t n, CFStringEncoding encoding, bool external,
                 std::u16string& out)
{
    // False means that the bytes do not fit the encoding or that the encoding is not supported.
    // Mac Roman and ISO Latin 1 give every byte a character, so they cannot fail.
    switch (encoding)
    {
    case kCFStringEncodingUTF8:
        // A leading UTF-8 byte order mark is dropped and does not become a character of the
        // string.
        if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
            p += 3, n -= 3;
        return decodeUtf8(p, n, out);
    case kCFStringEncodingASCII:
        for (size_t i = 0; i < n; ++i)
        {
            if (p[i] >= 0x80)
                return false;
            out.push_back(p[i]);
        }
        return true;
    case kCFStringEncodingMacRoman:
        for (size_t i = 0; i < n; ++i)
            out.push_back(macRomanToUnicode(p[i]));
        return true;
    case kCFStringEncodingISOLatin1:
        // The first 256 Unicode characters are those of ISO Latin 1, so the byte is the code unit.
        for (size_t i = 0; i < n; ++i)
            out.push_back(p[i]);
        return true;
    case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE:
    {
        if (n % 2)
            return false;
        // Plain UTF-16 is in host order (little-endian) unless it is an external representation,
        // which is big-endian; a byte order mark decides either way.
        bool big = encoding == kCFStringEncodingUTF16BE ||
                   (encoding == kCFStringEncodingUTF16 && external);
        // Only plain UTF-16 looks for a mark; with BE or LE named, FE FF stays in the text as a
        // character.
        if (encoding == kCFStringEncodingUTF16 && n >= 2)
        {
            if (p[0] == 0xFE && p[1] == 0xFF)
                big = true, p += 2, n -= 2;
            else if (p[0] == 0xFF && p[1] == 0xFE)
                big = false, p += 2, n -= 2;
        }
        for (size_t i = 0; i < n; i += 2)
        {
            // The bytes 00 41 are U+0041 read as big-endian and U+4100 read as little-endian.
            // Units are taken as they come, so unpaired surrogates get into the string.
            char16_t c = big ? static_cast<char16_t>((p[i] << 8) | p[i + 1])
                             : static_cast<char16_t>((p[i + 1] << 8) | p[i]);
            out.push_back(c);
        }
        return true;
    }
    default:
        return false;
    }
}

// Encodes chars[from, to) into out; lossByte 0 stops at the first character that cannot be
// encoded. Returns the number of code units converted; stops early when maxBytes would be passed
// (maxBytes < 0: no limit).
CFIndex encodeChars(const std::u16string& chars, size_t from, size_t to, CFStringEncoding encoding,
                    UInt8 lossByte, bool external, CFIndex maxBytes, std::string& out)
{
    size_t i = from;
    // Measures out as a whole, a byte order mark included, so a caller that sets maxBytes should
    // pass an empty out.
    auto fits = [&](size_t more)
    { return maxBytes < 0 || out.size() + more <= static_cast<size_t>(maxBytes); };
    if (isUtf16Encoding(encoding))
    {
        bool big = encoding == kCFStringEncodingUTF16BE;
        if (encoding == kCFStringEncodingUTF16 && external)
        {
            // No room for the mark means no units are converted. The mark counts in the size of
            // out but not in the returned number.
            if (!fits(2))
                return 0;
            big = true;
            out += "\xFE\xFF";
        }
        for (; i < to; ++i)
        {
            if (!fits(2))
                break;
            // Units are copied without pairing surrogates, so UTF-16 output cannot fail on them
            // and lossByte is not used.
            char16_t c = chars[i];
            char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
            out.push_back(big ? hi : lo);
            out.push_back(big ? lo : hi);
        }
        return static_cast<CFIndex>(i - from);
    }
    while (i < to)
    {
        char16_t c = chars[i];
        if (encoding == kCFStringEncodingUTF8)
        {
            char32_t cp = c;
            size_t units = 1;
            bool bad = false;
            // A pair is joined only when both halves lie before to; a range that ends between them
            // leaves the first half unpaired.
            if (isSurrogateHigh(c) && i + 1 < to && isSurrogateLow(chars[i + 1]))
            {
                // Undoes the split in appendUtf16: D83D and DE00 give 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600.
                cp =
                    0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
                units = 2;
            }
            else if (isSurrogateHigh(c) || isSurrogateLow(c))
            {
                bad = true;
            }
            std::string piece;
            if (bad)
            {
                // Without a loss byte the returned count ends just before the bad unit, which is
                // how callers learn that the text did not convert.
                if (!lossByte)
                    break;
                piece.push_back(static_cast<char>(lossByte));
            }
            else
            {
                appendUtf8(piece, cp);
            }
            // Tested for the whole character, so a full buffer never ends in part of a UTF-8
            // sequence.
            if (!fits(piece.size()))
                break;
            out += piece;
            i += units;
            continue;
        }
        unsigned char byte = 0;
        bool ok = false;
        switch (encoding)
        {
        case kCFStringEncodingASCII:
            ok = c < 0x80, byte = static_cast<unsigned char>(c);
            break;
        case kCFStringEncodingISOLatin1:
            ok = c < 0x100, byte = static_cast<unsigned char>(c);
            break;
        case kCFStringEncodingMacRoman:
            ok = unicodeToMacRoman(c, byte);
            break;
        default:
            return 0;
        }
        if (!ok)
        {
            // With a loss byte each unit is replaced on its own, so a character above U+FFFF turns
            // into two loss bytes in these one-byte encodings.
            if (!lossByte)
                break;
            byte = lossByte;
        }
        if (!fits(1))
            break;
        out.push_back(static_cast<char>(byte));
        ++i;
    }
    return static_cast<CFIndex>(i - from);
}

bool encodeAll(const std::u16string& chars, CFStringEncoding encoding, std::string& out)
{
    // With loss byte 0 the encoder stops at the first unit it cannot write, so a full count means
    // an exact conversion. On false, out may hold the part before that unit.
    return encodeChars(chars, 0, chars.size(), encoding, 0, false, -1, out) ==
           static_cast<CFIndex>(chars.size());
}

__CFString* newString(std::u16string chars, bool isMutable)
{
    auto* s = new __CFString;
    s->chars = std::move(chars);
    s->isMutable = isMutable;
    // A NUL inside would cut the text short for readers of a C string, so such a string gets no
    // UTF-8 copy and CFStringGetCStringPtr returns null for it.
    if (!isMutable && s->chars.find(u'\0') == std::u16string::npos)
        s->hasUtf8 = encodeAll(s->chars, kCFStringEncodingUTF8, s->utf8);
    return s;
}

const __CFString* str(CFStringRef ref, const char* call)
{
    return as<__CFString>(ref, kTypeString, call);
}

__CFString* mutableStr(CFMutableStringRef ref, const char* call)
{
    return asMutable<__CFString>(ref, kTypeString, call);
}

void checkRange(const __CFString* s, CFRange range, const char* call)
{
    checkSubrange(range, s->chars.size(), call, "range outside the string");
}

char16_t foldAscii(char16_t c)
{
    // Only A to Z are folded, so a case-insensitive comparison still tells accented capitals from
    // their small letters.
    return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
}
bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// Returns -1, 0 or 1. Compares unit by unit, except that with kCFCompareNumerically a run of
// digits on both sides counts as one number.
int compareChars(const char16_t* a, size_t na, const char16_t* b, size_t nb,
                 CFStringCompareFlags options)
{
    bool fold = options & kCFCompareCaseInsensitive;
    bool numeric = options & kCFCompareNumerically;
    size_t i = 0, j = 0;
    while (i < na && j < nb)
    {
        if (numeric && isDigit(a[i]) && isDigit(b[j]))
        {
            size_t ei = i, ej = j;
            while (ei < na && isDigit(a[ei]))
                ++ei;
            while (ej < nb && isDigit(b[ej]))
                ++ej;
            size_t si = i, sj = j;
            // Leading zeros are skipped but the last digit stays, so "000" is compared as "0".
            while (si + 1 < ei && a[si] == '0')
                ++si;
            while (sj + 1 < ej && b[sj] == '0')
                ++sj;
            // Without leading zeros the longer run is the larger number, so no value is computed
            // and long runs cannot overflow: "a010" against "a9" compares 2 digits with 1 and
            // gives 1.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            for (size_t k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k] ? -1 : 1;
            // Equal numbers move both sides on by their own run length, so "007x" and "7x" come
            // out equal.
            i = ei, j = ej;
            continue;
        }
        char16_t x = fold ? foldAscii(a[i]) : a[i];
        char16_t y = fold ? foldAscii(b[j]) : b[j];
        if (x != y)
            return x < y ? -1 : 1;
        ++i, ++j;
    }
    // One text is a prefix of the other here, and the longer one sorts last.
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

// One printf conversion with its argument taken from args.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class T> void appendFormatted(std::string& out, const std::string& spec, T value)
{
    // T must be the type that the conversion in spec expects. The compiler cannot check this for a
    // spec built at run time, so appendConversion has to pair them correctly.
    char small[128];
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0)
        return;
    // snprintf returns the length without the terminator: 127 characters fit in the 128 bytes,
    // while 128 need the second, exactly sized try.
    if (static_cast<size_t>(n) < sizeof small)
    {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<size_t>(n));
}
#pragma GCC diagnostic pop

std::string objectText(CFTypeRef obj)
{
    if (!obj)
        return "(null)";
    // A string gives its own text, so "%@" prints it as it is; other objects describe themselves.
    if (isType(obj, kTypeString))
        return utf8OrEmpty(static_cast<CFStringRef>(obj));
    return object(obj)->describe();
}

// A width or precision at format[i]: "*" takes an int argument from ap, else the digits; appended
// to spec, i moved past it.
void readCount(const std::string& format, size_t& i, va_list* ap, std::string& spec)
{
    if (i < format.size() && format[i] == '*')
    {
        // The value is written into spec because appendFormatted passes snprintf a single
        // argument. A width of -5 for "%*d" gives "%-5d", which printf reads as left-aligned,
        // width 5.
        spec += std::to_string(va_arg(*ap, int));
        ++i;
        return;
    }
    while (i < format.size() && isdigit(static_cast<unsigned char>(format[i])))
        spec.push_back(format[i++]);
}

// One conversion of a format text: the printf text of its flags, width and precision ("*"
// replaced by its argument), its length modifiers apart, and the conversion character.
struct Conversion
{
    std::string spec = "%";
    std::string length;
    char conv = 0;

    // The printf text with the length modifier l (empty: none) in front of the conversion.
    std::string printfSpec(const char* l) const { return spec + l + conv; }
    // Treats size_t and ptrdiff_t arguments as long, which relies on the three having the same
    // width on the platform.
    bool isLong() const { return length == "l" || length == "z" || length == "t"; }
    bool isLongLong() const { return length == "ll" || length == "q" || length == "j"; }
};

// Reads the conversion whose '%' is at format[i - 1]; i ends past it. False when the format ends
// before the conversion character.
bool readConversion(const std::string& format, size_t& i, va_list* ap, Conversion& c)
{
    // Reads "%-8.3lf" as spec "%-8.3", length "l" and conv 'f'. Arguments for "*" are taken from
    // ap here, ahead of the value, in the order a caller passes them.
    const size_t n = format.size();
    while (i < n && std::strchr("-+ #0'", format[i]))
        c.spec.push_back(format[i++]);
    readCount(format, i, ap, c.spec);
    if (i < n && format[i] == '.')
    {
        c.spec.push_back(format[i++]);
        readCount(format, i, ap, c.spec);
    }
    // Kept out of spec so that appendConversion can put in the modifier that matches the type it
    // really takes from ap.
    while (i < n && std::strchr("hlLqzjt", format[i]))
        c.length.push_back(format[i++]);
    if (i >= n)
        return false;
    c.conv = format[i++];
    return true;
}

// A zero-terminated UTF-16 text (%S) as UTF-8; "(null)" for none.
void appendUniChars(std::string& out, const UniChar* units)
{
    if (!units)
    {
        out += "(null)";
        return;
    }
    std::u16string u;
    while (*units)
        u.push_back(*units++);
    std::string text;
    // Unpaired surrogates become '?', so the text added here is valid UTF-8.
    encodeChars(u, 0, u.size(), kCFStringEncodingUTF8, '?', false, -1, text);
    out += text;
}

// Appends conversion c with its argument from ap. False for a conversion character this
// formatter does not know (its argument is then not taken).
bool appendConversion(std::string& out, const Conversion& c, va_list* ap)
{
    switch (c.conv)
    {
    case '@':
        // Flags, width and precision have no effect on an object's text.
        out += objectText(va_arg(*ap, CFTypeRef));
        return true;
    case 'd':
    case 'i':
        // The type given to va_arg has to match what the caller passed, or this and later
        // arguments would be misread; hence one branch per width.
        if (c.isLong())
            appendFormatted(out, c.printfSpec("l"), va_arg(*ap, long));
        else if (c.isLongLong())
            appendFormatted(out, c.printfSpec("ll"), va_arg(*ap, long long));
        else
            appendFormatted(out, c.printfSpec(""), va_arg(*ap, int)); // hh and h promote to int
        return true;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        if (c.isLong())
            appendFormatted(out, c.printfSpec("l"), va_arg(*ap, unsigned long));
        else if (c.isLongLong())
            appendFormatted(out, c.printfSpec("ll"), va_arg(*ap, unsigned long long));
        else
            appendFormatted(out, c.printfSpec(""), va_arg(*ap, unsigned int));
        return true;
    case 'c':
        appendFormatted(out, c.printfSpec(""), va_arg(*ap, int));
        return true;
    case 'C':
        appendUtf8(out, static_cast<char16_t>(va_arg(*ap, int)));
        return true;
    case 's':
    {
        const char* text = va_arg(*ap, const char*);
        // Null is replaced before the call, as passing it to snprintf for %s is undefined.
        appendFormatted(out, c.printfSpec(""), text ? text : "(null)");
        return true;
    }
    case 'S':
        appendUniChars(out, va_arg(*ap, const UniChar*));
        return true;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (c.length == "L")
            appendFormatted(out, c.printfSpec("L"), va_arg(*ap, long double));
        else
            appendFormatted(out, c.printfSpec(""), va_arg(*ap, double));
        return true;
    case 'p':
        appendFormatted(out, c.printfSpec(""), va_arg(*ap, void*));
        return true;
    // The argument is still taken, so that the conversions after it get their own.
    case 'n':
        (void)va_arg(*ap, void*); // writes nothing
        return true;
    default:
        return false;
    }
}

// The format text with its conversions replaced by their arguments. "%%" is one '%'; an unknown
// conversion, and one cut off by the end of the format, stand as written.
std::string formatText(const std::string& format, va_list arguments)
{
    va_list ap;
    // The copy leaves the caller's list as it was. It also gives a true va_list object whose
    // address can be passed on, which a parameter may not be where va_list is an array type.
    va_copy(ap, arguments);
    std::string out;
    size_t i = 0;
    while (i < format.size())
    {
        if (format[i] != '%')
        {
            out.push_back(format[i++]);
            continue;
        }
        const size_t start = i++;
        if (i < format.size() && format[i] == '%')
        {
            out.push_back('%');
            ++i;
            continue;
        }
        Conversion c;
        if (!readConversion(format, i, &ap, c))
        {
            // Covers a lone '%' at the end as well: the rest of the format is copied as written.
            out.append(format, start, std::string::npos);
            break;
        }
        // The text comes from the format, not from spec, so a "*" is shown as "*" even though its
        // argument was used up.
        if (!appendConversion(out, c, &ap))
            out.append(format, start, i - start);
    }
    va_end(ap);
    return out;
}

} // namespace

char16_t macRomanToUnicode(unsigned char byte)
{
    // The lower half of Mac Roman is ASCII, so the table starts at byte 0x80.
    return byte < 0x80 ? static_cast<char16_t>(byte) : kMacRomanHigh[byte - 0x80];
}

bool unicodeToMacRoman(char16_t ch, unsigned char& byte)
{
    if (ch < 0x80)
    {
        byte = static_cast<unsigned char>(ch);
        return true;
    }
    // The inverse of kMacRomanHigh, built once on first use and never freed, so it still works
    // while other statics are being destroyed at exit.
    static const auto* reverse = []
    {
        auto* map = new std::unordered_map<char16_t, unsigned char>;
        for (int i = 0; i < 128; ++i)
            (*map)[kMacRomanHigh[i]] = static_cast<unsigned char>(0x80 + i);
        return map;
    }();
    auto it = reverse->find(ch);
    // byte is left untouched when Mac Roman has no such character.
    if (it == reverse->end())
        return false;
    byte = it->second;
    return true;
}

std::string macRomanToUtf8(const unsigned char* bytes, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i)
        appendUtf8(out, macRomanToUnicode(bytes[i]));
    return out;
}

CFStringRef makeString(const std::string& utf8)
{
    std::u16string chars;
    // Null for invalid UTF-8; there is no Mac Roman fallback here, unlike for constant strings.
    if (!decodeUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), chars))
        return nullptr;
    return newString(std::move(chars), false);
}

bool toUtf8(CFStringRef ref, std::string& out)
{
    const __CFString* s = str(ref, "toUtf8");
    // Without a kept copy the text is encoded now, so mutable strings and text with NULs still
    // succeed; an unpaired surrogate gives false.
    if (s->hasUtf8)
    {
        out = s->utf8;
        return true;
    }
    out.clear();
    return encodeAll(s->chars, kCFStringEncodingUTF8, out);
}

std::string utf8OrEmpty(CFStringRef ref)
{
    if (!ref)
        return {};
    const __CFString* s = str(ref, "utf8OrEmpty");
    if (s->hasUtf8)
        return s->utf8;
    std::string out;
    // Differs from toUtf8 in that it cannot report failure: an unpaired surrogate becomes '?', and
    // a null reference gives empty text.
    encodeChars(s->chars, 0, s->chars.size(), kCFStringEncodingUTF8, '?', false, -1, out);
    return out;
}

} // namespace cf

using namespace cf;

std::string __CFString::describe() const
{
    if (hasUtf8)
        return utf8;
    std::string out;
    encodeChars(chars, 0, chars.size(), kCFStringEncodingUTF8, '?', false, -1, out);
    return out;
}

CFTypeID CFStringGetTypeID(void)
{
    return kTypeString;
}

CFStringRef __CFStringMakeConstantString(const char* cStr)
{
    static std::mutex mutex;
    // Entries stay for the life of the process, so equal texts give the same pointer and the
    // caller owns no reference. As function statics, mutex and table are ready even for constants
    // made while globals are initialised.
    static auto* table = new std::unordered_map<std::string, __CFString*>;
    std::string key = cStr ? cStr : "";
    // Held through the creation as well, so two threads asking for the same new text get one
    // object.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = table->find(key);
    if (it != table->end())
        return it->second;
    std::u16string chars;
    if (!decodeUtf8(reinterpret_cast<const unsigned char*>(key.data()), key.size(), chars))
    {
        // Removes what the failed UTF-8 attempt had decoded. A lone byte C9, for example, is no
        // UTF-8 but is an ellipsis in Mac Roman.
        chars.clear();
        decodeBytes(reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                    kCFStringEncodingMacRoman, false, chars);
    }
    __CFString* s = immortal(newString(std::move(chars), false));
    (*table)[key] = s;
    return s;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding)
{
    if (!cStr)
        return nullptr;
    return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(cStr),
                                   static_cast<CFIndex>(std::strlen(cStr)), encoding, false);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation)
{
    // Null bytes are accepted for an empty string only.
    if (numBytes < 0 || (!bytes && numBytes > 0))
        return nullptr;
    std::u16string chars;
    if (!decodeBytes(bytes, static_cast<size_t>(numBytes), encoding, isExternalRepresentation,
                     chars))
        return nullptr;
    return newString(std::move(chars), false);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
    if (numChars < 0 || (!chars && numChars > 0))
        return nullptr;
    std::u16string units(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(numChars));
    return newString(std::move(units), false);
}

CFStringRef CFStringCreateWithPascalString(CFAllocatorRef, ConstStr255Param pStr,
                                           CFStringEncoding encoding)
{
    if (!pStr)
        return nullptr;
    // The first byte of a Pascal string is its length and the text follows, so no terminator is
    // looked for.
    return CFStringCreateWithBytes(nullptr, pStr + 1, pStr[0], encoding, false);
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef ref)
{
    const __CFString* s = str(ref, "CFStringCreateCopy");
    // An immutable string cannot change, so its copy is the same object with one more reference;
    // the caller releases the result in both cases.
    if (!s->isMutable)
        return static_cast<CFStringRef>(CFRetain(ref));
    return newString(s->chars, false);
}

CFStringRef CFStringCreateWithSubstring(CFAllocatorRef, CFStringRef ref, CFRange range)
{
    const __CFString* s = str(ref, "CFStringCreateWithSubstring");
    checkRange(s, range, "CFStringCreateWithSubstring");
    // The range counts code units and may split a surrogate pair; the new string then has no UTF-8
    // form.
    return newString(
        s->chars.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length)),
        false);
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFTypeRef formatOptions,
                                     CFStringRef format, ...)
{
    va_list ap;
    va_start(ap, format);
    CFStringRef result = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, ap);
    va_end(ap);
    return result;
}

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFTypeRef, CFStringRef format,
                                                 va_list arguments)
{
    std::string fmt = utf8OrEmpty(str(format, "CFStringCreateWithFormat"));
    std::string text = formatText(fmt, arguments);
    std::u16string chars;
    // Arguments of %s may bring in bytes that are not UTF-8. The result is then read as Mac Roman
    // as a whole, which accepts any bytes, so a string is returned in either case.
    if (!decodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), chars))
    {
        chars.clear();
        decodeBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    kCFStringEncodingMacRoman, false, chars);
    }
    return newString(std::move(chars), false);
}

CFMutableStringRef CFStringCreateMutable(CFAllocatorRef, CFIndex)
{
    // The maximum length argument is ignored: the string grows as needed.
    return newString(std::u16string(), true);
}

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex, CFStringRef ref)
{
    return newString(str(ref, "CFStringCreateMutableCopy")->chars, true);
}

void CFStringAppend(CFMutableStringRef ref, CFStringRef appended)
{
    __CFString* s = mutableStr(ref, "CFStringAppend");
    s->chars += str(appended, "CFStringAppend")->chars;
}

void CFStringAppendCString(CFMutableStringRef ref, const char* cStr, CFStringEncoding encoding)
{
    __CFString* s = mutableStr(ref, "CFStringAppendCString");
    if (!cStr)
        return;
    std::u16string chars;
    // Decoded into a separate buffer first, so bytes that do not fit the encoding leave the string
    // unchanged instead of half appended.
    if (decodeBytes(reinterpret_cast<const unsigned char*>(cStr), std::strlen(cStr), encoding,
                    false, chars))
        s->chars += chars;
}

void CFStringAppendCharacters(CFMutableStringRef ref, const UniChar* chars, CFIndex numChars)
{
    __CFString* s = mutableStr(ref, "CFStringAppendCharacters");
    if (numChars <= 0 || !chars)
        return;
    s->chars.append(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(numChars));
}

void CFStringAppendFormat(CFMutableStringRef ref, CFTypeRef formatOptions, CFStringRef format, ...)
{
    __CFString* s = mutableStr(ref, "CFStringAppendFormat");
    va_list ap;
    va_start(ap, format);
    // The piece is finished before the string changes, so the string may itself be an argument of
    // the format.
    CFStringRef piece = CFStringCreateWithFormatAndArguments(nullptr, formatOptions, format, ap);
    va_end(ap);
    s->chars += str(piece, "CFStringAppendFormat")->chars;
    CFRelease(piece);
}

void CFStringInsert(CFMutableStringRef ref, CFIndex index, CFStringRef inserted)
{
    __CFString* s = mutableStr(ref, "CFStringInsert");
    // An index equal to the length is allowed and appends; a negative or larger one is fatal.
    if (index < 0 || index > static_cast<CFIndex>(s->chars.size()))
        fatal("CFStringInsert", "index outside the string");
    s->chars.insert(static_cast<size_t>(index), str(inserted, "CFStringInsert")->chars);
}

void CFStringDelete(CFMutableStringRef ref, CFRange range)
{
    __CFString* s = mutableStr(ref, "CFStringDelete");
    checkRange(s, range, "CFStringDelete");
    s->chars.erase(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

void CFStringReplaceAll(CFMutableStringRef ref, CFStringRef replacement)
{
    __CFString* s = mutableStr(ref, "CFStringReplaceAll");
    s->chars = str(replacement, "CFStringReplaceAll")->chars;
}

CFIndex CFStringGetLength(CFStringRef ref)
{
    return static_cast<CFIndex>(str(ref, "CFStringGetLength")->chars.size());
}

UniChar CFStringGetCharacterAtIndex(CFStringRef ref, CFIndex index)
{
    const __CFString* s = str(ref, "CFStringGetCharacterAtIndex");
    if (index < 0 || index >= static_cast<CFIndex>(s->chars.size()))
        fatal("CFStringGetCharacterAtIndex", "index outside the string");
    // Gives one code unit, which is half a character when it belongs to a surrogate pair.
    return s->chars[static_cast<size_t>(index)];
}

void CFStringGetCharacters(CFStringRef ref, CFRange range, UniChar* buffer)
{
    const __CFString* s = str(ref, "CFStringGetCharacters");
    checkRange(s, range, "CFStringGetCharacters");
    // Copies exactly range.length units and adds no terminator. With an empty range the buffer is
    // not touched.
    if (range.length > 0)
        std::memcpy(buffer, s->chars.data() + range.location,
                    static_cast<size_t>(range.length) * sizeof(UniChar));
}

Boolean CFStringGetCString(CFStringRef ref, char* buffer, CFIndex bufferSize,
                           CFStringEncoding encoding)
{
    const __CFString* s = str(ref, "CFStringGetCString");
    if (!buffer || bufferSize <= 0)
        return false;
    std::string bytes;
    // The size must be strictly smaller to leave room for the terminator: 5 bytes need a buffer of
    // 6. UTF-16 is refused because its zero bytes would end a C string early.
    bool ok = encodeAll(s->chars, encoding, bytes) && !isUtf16Encoding(encoding) &&
              static_cast<CFIndex>(bytes.size()) < bufferSize;
    if (!ok)
    {
        // On failure the buffer holds an empty C string, never a cut-off text.
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, bytes.data(), bytes.size());
    buffer[bytes.size()] = '\0';
    return true;
}

const char* CFStringGetCStringPtr(CFStringRef ref, CFStringEncoding encoding)
{
    const __CFString* s = str(ref, "CFStringGetCStringPtr");
    if (!s->hasUtf8)
        return nullptr;
    // Points into the string object itself, so it is good only as long as the caller keeps the
    // string alive. Null means that the caller should copy with CFStringGetCString.
    if (encoding == kCFStringEncodingUTF8)
        return s->utf8.c_str();
    if (encoding == kCFStringEncodingASCII || encoding == kCFStringEncodingMacRoman ||
        encoding == kCFStringEncodingISOLatin1)
    {
        // ASCII characters have the same bytes in UTF-8 and in these three encodings, so the kept
        // copy serves them all; one other character rules it out.
        for (char16_t c : s->chars)
            if (c >= 0x80)
                return nullptr;
        return s->utf8.c_str();
    }
    return nullptr;
}

Boolean CFStringGetPascalString(CFStringRef ref, StringPtr buffer, CFIndex bufferSize,
                                CFStringEncoding encoding)
{
    const __CFString* s = str(ref, "CFStringGetPascalString");
    if (!buffer || bufferSize <= 0)
        return false;
    std::string bytes;
    // The length has to fit in one byte, and that byte takes room too: 5 bytes of text need a
    // buffer of 6.
    if (!encodeAll(s->chars, encoding, bytes) || isUtf16Encoding(encoding) || bytes.size() > 255 ||
        static_cast<CFIndex>(bytes.size()) + 1 > bufferSize)
    {
        buffer[0] = 0;
        return false;
    }
    buffer[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(buffer + 1, bytes.data(), bytes.size());
    return true;
}

CFIndex CFStringGetBytes(CFStringRef ref, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen)
{
    const __CFString* s = str(ref, "CFStringGetBytes");
    checkRange(s, range, "CFStringGetBytes");
    std::string bytes;
    // Without a buffer there is no limit, so a first call can measure the bytes needed through
    // usedBufLen. A result below range.length tells where conversion stopped, for lack of room or
    // at a character that cannot be encoded.
    CFIndex converted =
        encodeChars(s->chars, static_cast<size_t>(range.location),
                    static_cast<size_t>(range.location + range.length), encoding, lossByte,
                    isExternalRepresentation, buffer ? maxBufLen : -1, bytes);
    if (buffer && !bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    if (usedBufLen)
        *usedBufLen = static_cast<CFIndex>(bytes.size());
    return converted;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
    if (encoding == kCFStringEncodingUTF8)
        return length * 3;
    if (isUtf16Encoding(encoding))
        return length * 2;
    return length;
}

Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding)
{
    switch (encoding)
    {
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1:
    case kCFStringEncodingUTF8:
    case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE:
        return true;
    default:
        return false;
    }
}

CFStringEncoding CFStringGetSystemEncoding(void)
{
    return kCFStringEncodingMacRoman;
}

CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef, CFStringRef ref,
                                               CFStringEncoding encoding, UInt8 lossByte)
{
    const __CFString* s = str(ref, "CFStringCreateExternalRepresentation");
    std::string bytes;
    CFIndex converted =
        encodeChars(s->chars, 0, s->chars.size(), encoding, lossByte, true, -1, bytes);
    // With loss byte 0, one character that cannot be encoded makes the whole result null, not
    // shortened data.
    if (converted != static_cast<CFIndex>(s->chars.size()))
        return nullptr;
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                        static_cast<CFIndex>(bytes.size()));
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options)
{
    const __CFString* x = str(a, "CFStringCompare");
    const __CFString* y = str(b, "CFStringCompare");
    return compareChars(x->chars.data(), x->chars.size(), y->chars.data(), y->chars.size(),
                        options);
}

CFComparisonResult CFStringCompareWithOptions(CFStringRef a, CFStringRef b, CFRange range,
                                              CFStringCompareFlags options)
{
    const __CFString* x = str(a, "CFStringCompareWithOptions");
    const __CFString* y = str(b, "CFStringCompareWithOptions");
    checkRange(x, range, "CFStringCompareWithOptions");
    // The range applies to the first string only; the second is compared in full.
    return compareChars(x->chars.data() + range.location, static_cast<size_t>(range.length),
                        y->chars.data(), y->chars.size(), options);
}

Boolean CFStringHasPrefix(CFStringRef ref, CFStringRef prefix)
{
    const auto& s = str(ref, "CFStringHasPrefix")->chars;
    const auto& p = str(prefix, "CFStringHasPrefix")->chars;
    // The size test comes first; an empty prefix matches any string.
    return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

Boolean CFStringHasSuffix(CFStringRef ref, CFStringRef suffix)
{
    const auto& s = str(ref, "CFStringHasSuffix")->chars;
    const auto& p = str(suffix, "CFStringHasSuffix")->chars;
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

CFRange CFStringFind(CFStringRef ref, CFStringRef toFind, CFStringCompareFlags options)
{
    const auto& s = str(ref, "CFStringFind")->chars;
    const auto& f = str(toFind, "CFStringFind")->chars;
    CFRange none = {kCFNotFound, 0};
    // Looking for an empty text finds nothing, although it counts as a prefix and a suffix. The
    // size test also keeps the subtraction below from wrapping.
    if (f.empty() || f.size() > s.size())
        return none;
    size_t last = s.size() - f.size();
    bool backwards = options & kCFCompareBackwards;
    bool anchored = options & kCFCompareAnchored;
    for (size_t k = 0; k <= last; ++k)
    {
        // Backwards tries the last place first: "ab" in "abab" has last = 2 and is found at 2, not
        // 0. With anchoring only this first place is tried, so backwards and anchored together
        // test the end of the string.
        size_t at = backwards ? last - k : k;
        // Only the case option is passed on: a numeric comparison could call a window equal that
        // differs in its leading zeros.
        if (compareChars(s.data() + at, f.size(), f.data(), f.size(),
                         options & kCFCompareCaseInsensitive) == 0)
            return CFRangeMake(static_cast<CFIndex>(at), static_cast<CFIndex>(f.size()));
        if (anchored)
            break;
    }
    return none;
}

SInt32 CFStringGetIntValue(CFStringRef ref)
{
    const auto& s = str(ref, "CFStringGetIntValue")->chars;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    long long value = 0;
    while (i < s.size() && isDigit(s[i]))
    {
        // Stops at the first character that is not a digit, so "12abc" gives 12 and text without a
        // leading number gives 0.
        value = value * 10 + (s[i++] - '0');
        // Held at 2^31, one above INT32_MAX, so long runs of digits cannot overflow and
        // -2147483648 still comes out exact; without a minus sign the same value becomes INT32_MAX
        // below.
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<SInt32>(value);
}

double CFStringGetDoubleValue(CFStringRef ref)
{
    std::string text = utf8OrEmpty(str(ref, "CFStringGetDoubleValue"));
    // strtod reads the longest number at the start and ignores what follows; text that does not
    // begin with a number gives 0.
    return std::strtod(text.c_str(), nullptr);
}
