// Structural checks of XML and binary property lists ahead of parsing.
#include "cf/cfPropertyListCheck.h"

#include <cstring>
#include <vector>

namespace cf
{
namespace
{

// Compares bytes directly instead of using the C library classifiers, so the result does not
// depend on the locale. These four characters are exactly XML's white space.
bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isAlpha(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
bool isHexDigit(unsigned char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// More values than this in one XML property list is refused (each costs a parser node).
constexpr uint64_t kMaxXmlNodes = 1u << 20;

// Recursive descent over the bytes from p_ to end_. Nothing is built: each method either moves p_
// past the construct it accepts and returns true, or records a reason through fail and returns
// false. document drives the parse, value recurses for containers, and readTag and text do the
// scanning. p_ must not pass end_, since the remaining length is computed as an unsigned
// difference.
class XmlChecker
{
public:
    XmlChecker(const unsigned char* bytes, size_t length, int maxDepth)
        : p_(bytes), end_(bytes + length), maxDepth_(maxDepth)
    {
    }

    // Good for one call per object, because p_ and nodes_ are not reset. The caller's error is
    // written on failure and left alone on success.
    bool run(std::string& error)
    {
        bool ok = document();
        if (!ok)
            error = error_.empty() ? "malformed XML property list" : error_;
        return ok;
    }

private:
    struct Tag
    {
        std::string name;
        bool closing = false;
        bool empty = false; // <name/>
    };

    // Keeps the first reason, which is the one nearest the actual problem, even if an outer method
    // reports again. It returns false so that callers can write return fail(...).
    bool fail(const std::string& why)
    {
        if (error_.empty())
            error_ = why;
        return false;
    }
    // The length test comes first, so memcmp does not read beyond end_ when fewer bytes than the
    // literal remain.
    bool startsWith(const char* text) const
    {
        size_t n = std::strlen(text);
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, text, n) == 0;
    }
    // Callers step over the opening marker first, so its characters cannot double as the
    // terminator. For "<!-->", moving 4 bytes leaves just ">", and the search for "-->" goes on
    // from there.
    bool skipPast(const char* terminator)
    {
        size_t n = std::strlen(terminator);
        while (static_cast<size_t>(end_ - p_) >= n)
        {
            if (std::memcmp(p_, terminator, n) == 0)
            {
                p_ += n;
                return true;
            }
            ++p_;
        }
        return fail("unterminated markup");
    }
    void skipSpace()
    {
        while (p_ < end_ && isSpace(*p_))
            ++p_;
    }
    // White space, comments and processing instructions.
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (startsWith("<!--"))
            {
                p_ += 4;
                if (!skipPast("-->"))
                    return false;
            }
            else if (startsWith("<?"))
            {
                p_ += 2;
                if (!skipPast("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    // Reads one opening, closing or self-closing element, with p_ required to be exactly on '<'.
    // Element names are letters only, so "<!" or "<?" reaching this point ends up with an empty
    // name and is refused. Callers that allow comments or white space run skipMisc beforehand.
    bool readTag(Tag& tag)
    {
        if (p_ >= end_)
            return fail("truncated property list");
        if (*p_ != '<')
            return fail("text where an element was expected");
        ++p_;
        // Clears whatever the caller's Tag held, since the name is appended to and the flags below
        // are set but not cleared.
        tag = Tag();
        if (p_ < end_ && *p_ == '/')
        {
            tag.closing = true;
            ++p_;
        }
        while (p_ < end_ && isAlpha(*p_))
            tag.name.push_back(static_cast<char>(*p_++));
        if (tag.name.empty())
            return fail("malformed element");
        if (tag.closing)
        {
            skipSpace();
            if (p_ >= end_ || *p_ != '>')
                return fail("malformed closing element");
            ++p_;
            return true;
        }
        // Attributes only on <plist>.
        for (;;)
        {
            // Must be sampled before skipSpace consumes the evidence. Attributes need white space
            // in front of them, so a="1" b="2" is accepted while a="1"b="2" fails on the second
            // name.
            bool spaced = p_ < end_ && isSpace(*p_);
            skipSpace();
            if (p_ >= end_)
                return fail("truncated element");
            if (*p_ == '>')
            {
                ++p_;
                return true;
            }
            if (*p_ == '/')
            {
                // The slash and '>' must be adjacent: "<true />" is accepted, "<true/ >" is not.
                ++p_;
                if (p_ >= end_ || *p_ != '>')
                    return fail("malformed element");
                ++p_;
                tag.empty = true;
                return true;
            }
            if (!spaced || tag.name != "plist" || !isAlpha(*p_))
                return fail("unexpected attribute");
            while (p_ < end_ && (isAlpha(*p_) || *p_ == ':' || *p_ == '-'))
                ++p_;
            skipSpace();
            if (p_ >= end_ || *p_ != '=')
                return fail("malformed attribute");
            ++p_;
            skipSpace();
            if (p_ >= end_ || (*p_ != '"' && *p_ != '\''))
                return fail("malformed attribute");
            // Remembers which quote opened the value, so the other kind may appear inside it. A
            // '<' is refused there, as XML requires.
            unsigned char quote = *p_++;
            while (p_ < end_ && *p_ != quote)
            {
                if (*p_ == '<')
                    return fail("malformed attribute");
                ++p_;
            }
            if (p_ >= end_)
                return fail("truncated attribute");
            ++p_;
        }
    }

    // Does not skip white space or comments first. After text, p_ already stands on '<'; elsewhere
    // the caller decides whether skipMisc is allowed.
    bool expectClosing(const std::string& name)
    {
        Tag tag;
        if (!readTag(tag))
            return false;
        if (!tag.closing || tag.name != name)
            return fail("<" + name + "> closed by another element");
        return true;
    }

    // Character data up to the next element: entities and CDATA sections are checked; raw holds
    // the text when wanted (entities left as they are).
    bool text(bool allowMarkup, std::string* raw)
    {
        for (;;)
        {
            if (p_ >= end_)
                return fail("truncated text");
            unsigned char c = *p_;
            if (c == '<')
            {
                if (allowMarkup && startsWith("<![CDATA["))
                {
                    p_ += 9;
                    if (!skipPast("]]>"))
                        return false;
                    continue;
                }
                if (allowMarkup && startsWith("<!--"))
                {
                    p_ += 4;
                    if (!skipPast("-->"))
                        return false;
                    continue;
                }
                return true;
            }
            if (c == '&')
            {
                if (!allowMarkup)
                    return fail("entity in a number or data element");
                const unsigned char* semi = p_ + 1;
                // Limits the search for ';' to names of at most 11 characters, so a stray '&' does
                // not scan the rest of the document. The longest plain reference needed,
                // "&#x10FFFF;", has a name of 8.
                while (semi < end_ && semi - p_ < 12 && *semi != ';')
                    ++semi;
                if (semi >= end_ || *semi != ';')
                    return fail("malformed entity");
                std::string name(reinterpret_cast<const char*>(p_ + 1),
                                 static_cast<size_t>(semi - p_ - 1));
                if (name == "lt" || name == "gt" || name == "amp" || name == "quot" ||
                    name == "apos")
                {
                }
                else if (name.size() >= 2 && name[0] == '#')
                {
                    // Lower case 'x' alone marks hexadecimal, as in XML. "&#X41;" is taken as
                    // decimal and fails on the 'X'.
                    bool hex = name[1] == 'x';
                    size_t start = hex ? 2 : 1;
                    if (start >= name.size())
                        return fail("malformed character reference");
                    unsigned long cp = 0;
                    for (size_t k = start; k < name.size(); ++k)
                    {
                        unsigned char d = static_cast<unsigned char>(name[k]);
                        if (hex ? !isHexDigit(d) : !isDigit(d))
                            return fail("malformed character reference");
                        // Setting bit 0x20 folds upper case letters to lower case, so 'F' and 'f'
                        // both give 5 + 10 = 15. The range test after each digit keeps cp at or
                        // below 0x10FFFF before the next multiplication, so a long run of digits
                        // cannot overflow it.
                        cp = cp * (hex ? 16 : 10) + (isDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
                        if (cp > 0x10FFFF)
                            return fail("character reference out of range");
                    }
                    // Zero and the surrogate range D800 to DFFF are not characters, so they are
                    // refused although they pass the upper bound.
                    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
                        return fail("character reference out of range");
                }
                else
                {
                    return fail("unknown entity");
                }
                if (raw)
                    raw->append(reinterpret_cast<const char*>(p_),
                                static_cast<size_t>(semi + 1 - p_));
                p_ = semi + 1;
                continue;
            }
            if (raw)
                raw->push_back(static_cast<char>(c));
            ++p_;
        }
    }

    static std::string trimmed(const std::string& s)
    {
        size_t a = 0, b = s.size();
        while (a < b && isSpace(static_cast<unsigned char>(s[a])))
            ++a;
        while (b > a && isSpace(static_cast<unsigned char>(s[b - 1])))
            --b;
        return s.substr(a, b - a);
    }

    // Accepts an optional sign, then decimal or 0x digits, whose value fits a signed 64-bit
    // integer. Empty content, as from "<integer/>", is malformed.
    bool integer(const std::string& content)
    {
        std::string s = trimmed(content);
        size_t i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            negative = s[i++] == '-';
        // The prefix is looked for after the sign, so "-0x10" is hexadecimal. A bare "0x" matches
        // too, and then fails below because no digit is left.
        bool hex = s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
        if (hex)
            i += 2;
        if (i >= s.size())
            return fail("malformed integer");
        // A lone "0" passes, while "007" is refused. Hexadecimal is exempt, so "0x0F" is fine.
        if (!hex && s[i] == '0' && i + 1 < s.size())
            return fail("integer with leading zeros");
        unsigned long long value = 0;
        // The negative side reaches one further, to 2^63, because the magnitude is accumulated
        // without its sign.
        const unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
        for (; i < s.size(); ++i)
        {
            unsigned char d = static_cast<unsigned char>(s[i]);
            if (hex ? !isHexDigit(d) : !isDigit(d))
                return fail("malformed integer");
            unsigned digit = isDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10;
            unsigned base = hex ? 16 : 10;
            // Tests before multiplying, so value itself cannot wrap. With 922337203685477580
            // accumulated and the positive limit, a final digit 7 gives (limit - 7) / 10 =
            // 922337203685477580 and passes; a final 8 gives 922337203685477579 and is refused.
            if (value > (limit - digit) / base)
                return fail("integer out of range");
            value = value * base + digit;
        }
        return true;
    }

    // Checks the spelling by hand rather than by converting, so neither locale nor partial
    // conversion matters. Case is folded first, which covers "NaN", "INF" and an upper case
    // exponent mark.
    bool real(const std::string& content)
    {
        std::string s = trimmed(content);
        std::string lower;
        for (char c : s)
            lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
        std::string body = lower;
        // Removes one sign at most, so "-inf" is accepted but "+-1" fails at the digit count.
        if (!body.empty() && (body[0] == '+' || body[0] == '-'))
            body.erase(0, 1);
        if (body == "nan" || body == "inf" || body == "infinity")
            return true;
        size_t i = 0;
        size_t digits = 0;
        while (i < body.size() && isDigit(static_cast<unsigned char>(body[i])))
            ++i, ++digits;
        if (i < body.size() && body[i] == '.')
        {
            ++i;
            while (i < body.size() && isDigit(static_cast<unsigned char>(body[i])))
                ++i, ++digits;
        }
        // Digits on either side of the point are counted together: "1." and ".5" pass, while "."
        // and "e5" do not.
        if (!digits)
            return fail("malformed real");
        if (i < body.size() && body[i] == 'e')
        {
            ++i;
            if (i < body.size() && (body[i] == '+' || body[i] == '-'))
                ++i;
            size_t exponentDigits = 0;
            while (i < body.size() && isDigit(static_cast<unsigned char>(body[i])))
                ++i, ++exponentDigits;
            if (!exponentDigits)
                return fail("malformed real");
        }
        // Anything not consumed by the grammar above is trailing text, such as the second point in
        // "1.2.3".
        if (i != body.size())
            return fail("malformed real");
        return true;
    }

    // YYYY-MM-DDTHH:MM:SSZ, a real day and time within 2^31 seconds of 2001-01-01T00:00:00Z
    // (the readers keep whole seconds in 32 bits).
    bool date(const std::string& content)
    {
        const std::string s = trimmed(content);
        static const char kPattern[] = "dddd-dd-ddTdd:dd:ddZ";
        if (s.size() != sizeof kPattern - 1)
            return fail("malformed date");
        // The shape must be proved before number runs, since that helper subtracts '0' without
        // looking at the character.
        for (size_t i = 0; i < s.size(); ++i)
        {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (kPattern[i] == 'd' ? !isDigit(c) : c != static_cast<unsigned char>(kPattern[i]))
                return fail("malformed date");
        }
        auto number = [&](size_t at, size_t digits)
        {
            int v = 0;
            for (size_t i = 0; i < digits; ++i)
                v = v * 10 + (s[at + i] - '0');
            return v;
        };
        const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
        const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
        static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // The month tests come first and short-circuit, which keeps kDays[month - 1] within the
        // table. Second 60 is refused, so leap seconds are not representable.
        if (month < 1 || month > 12 || day < 1 ||
            day > kDays[month - 1] + (month == 2 && leap ? 1 : 0) || hour > 23 || minute > 59 ||
            second > 59)
            return fail("malformed date");
        // Days since 2001-01-01 by the civil-from-days count of the proleptic calendar.
        const int y = month <= 2 ? year - 1 : year;
        // Rounds down for negative years, where plain division would round toward zero. January of
        // year 0 gives y = -1, hence era -1 and yearOfEra 399 rather than -1.
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yearOfEra = y - era * 400;
        // Counts from 1 March, which puts the leap day last in the year so the month formula need
        // not know about it. 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 = 306.
        const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        // For 2001-01-01, y is 2000, era is 5 and dayOfEra is 306, so 5 * 146097 + 306 - 730791 =
        // 0.
        const long long days = era * 146097LL + dayOfEra - 730791LL; // 730791: 2001-01-01
        const long long seconds = days * 86400 + hour * 3600LL + minute * 60LL + second;
        // The last accepted moment is 2069-01-19T03:14:07Z, which is 2147483647 seconds after the
        // start of 2001; one second later is refused.
        if (seconds < -2147483648LL || seconds > 2147483647LL)
            return fail("date out of range");
        return true;
    }

    // Checks the alphabet and the grouping without decoding. White space may stand anywhere and is
    // not counted, and empty content is valid empty data.
    bool base64(const std::string& content)
    {
        size_t count = 0, padding = 0;
        for (char ch : content)
        {
            unsigned char c = static_cast<unsigned char>(ch);
            if (isSpace(c))
                continue;
            if (c == '=')
            {
                ++padding;
                ++count;
                continue;
            }
            // Once '=' has been seen, nothing but white space or more '=' may follow.
            if (padding)
                return fail("malformed base64 data");
            if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '/'))
                return fail("malformed base64 data");
            ++count;
        }
        // Padding counts toward the groups of four: "QQ==" has count 4 and padding 2 and passes,
        // while "Q===" also has count 4 but is refused for its padding of 3.
        if (count % 4 != 0 || padding > 2)
            return fail("malformed base64 data");
        return true;
    }

    // Checks the value whose opening tag the caller has already read, through its closing tag. The
    // top value has depth 0. Each value adds to nodes_, but dictionary keys do not, as they are
    // handled in the loop below.
    bool value(const Tag& tag, int depth)
    {
        const std::string& n = tag.name;
        if (++nodes_ > kMaxXmlNodes)
            return fail("property list too large");
        if (tag.closing)
            return fail("unexpected </" + n + ">");
        if (n == "dict" || n == "array")
        {
            // Also bounds the recursion of this method, and so the native stack. With maxDepth_ 1,
            // an array of strings passes, while an array inside that array is refused even if
            // empty.
            if (depth >= maxDepth_)
                return fail("property list nested too deeply");
            if (tag.empty)
                return true;
            for (;;)
            {
                if (!skipMisc())
                    return false;
                Tag item;
                if (!readTag(item))
                    return false;
                // The container's end is recognised where a key or an item could begin, so a
                // dictionary closes after complete pairs. A closing tag in the value position is
                // caught separately below.
                if (item.closing)
                {
                    if (item.name != n)
                        return fail("<" + n + "> closed by another element");
                    return true;
                }
                if (n == "dict")
                {
                    if (item.name != "key")
                        return fail("dictionary key that is not a string");
                    // A self-closed key is an empty string and has no text or closing tag to read.
                    if (!item.empty)
                    {
                        if (!text(true, nullptr) || !expectClosing("key"))
                            return false;
                    }
                    if (!skipMisc())
                        return false;
                    Tag v;
                    if (!readTag(v))
                        return false;
                    if (v.closing)
                        return fail("dictionary key without a value");
                    // value would refuse a key here as well; testing first gives the message that
                    // fits a missing value.
                    if (v.name == "key")
                        return fail("dictionary key without a value");
                    if (!value(v, depth + 1))
                        return false;
                }
                else
                {
                    if (item.name == "key")
                        return fail("key outside a dictionary");
                    if (!value(item, depth + 1))
                        return false;
                }
            }
        }
        if (n == "string")
        {
            if (tag.empty)
                return true;
            return text(true, nullptr) && expectClosing(n);
        }
        if (n == "true" || n == "false")
        {
            if (tag.empty)
                return true;
            // No text is skipped, so "<true></true>" is accepted but "<true> </true>" is not.
            return expectClosing(n);
        }
        if (n == "integer" || n == "real" || n == "data")
        {
            std::string content;
            // A self-closed element leaves content empty and goes to the same checks: base64
            // accepts that, integer and real do not.
            if (!tag.empty && (!text(false, &content) || !expectClosing(n)))
                return false;
            if (n == "integer")
                return integer(content);
            if (n == "real")
                return real(content);
            return base64(content);
        }
        if (n == "date")
        {
            std::string content;
            if (!tag.empty && (!text(false, &content) || !expectClosing(n)))
                return false;
            return date(content);
        }
        if (n == "key")
            return fail("key outside a dictionary");
        return fail("unknown element <" + n + ">");
    }

    // Order of the whole document: optional UTF-8 byte order mark, optional DOCTYPE, then one
    // plist element holding exactly one value. White space, comments and processing instructions
    // may stand between these parts.
    bool document()
    {
        if (startsWith("\xEF\xBB\xBF"))
            p_ += 3;
        if (!skipMisc())
            return false;
        if (startsWith("<!DOCTYPE"))
        {
            while (p_ < end_ && *p_ != '>')
            {
                // An internal subset could declare entities, while text knows just the five
                // predefined names and character references, so such a document is refused as a
                // whole.
                if (*p_ == '[')
                    return fail("DOCTYPE with an internal subset");
                ++p_;
            }
            if (p_ >= end_)
                return fail("truncated DOCTYPE");
            ++p_;
            if (!skipMisc())
                return false;
        }
        Tag root;
        if (!readTag(root))
            return false;
        if (root.closing || root.name != "plist")
            return fail("no <plist> element");
        if (root.empty)
            return fail("empty <plist> element");
        if (!skipMisc())
            return false;
        Tag top;
        // An empty "<plist></plist>" fails here, because value receives the closing tag.
        if (!readTag(top) || !value(top, 0))
            return false;
        if (!skipMisc() || !expectClosing("plist") || !skipMisc())
            return false;
        if (p_ != end_)
            return fail("content after </plist>");
        return true;
    }

    const unsigned char* p_;
    const unsigned char* end_;
    int maxDepth_;
    uint64_t nodes_ = 0;
    std::string error_;
};

// Does no bounds check: callers prove the range first. n must be at most 8, since further bytes
// would push the leading ones out of the result.
uint64_t readBigEndian(const unsigned char* p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// The binary form: the trailer, the offset table, every object's header, then a walk over the
// references that finds cycles and measures depth and size (shared objects counted per use).
class BinaryChecker
{
public:
    // Keeps the pointer without copying, so the bytes must outlive the checker.
    BinaryChecker(const unsigned char* bytes, size_t length, int maxDepth, uint64_t maxNodes)
        : bytes_(bytes), length_(length), maxDepth_(maxDepth), maxNodes_(maxNodes)
    {
    }

    // The order matters: readTrailer establishes the sizes and tableOffset_, readOffsets uses them
    // to fill offsets_, and walk indexes that table without checking the offsets again. The
    // short-circuit stops a later step from running on values an earlier one refused.
    bool run(std::string& error)
    {
        const bool ok = readTrailer() && readOffsets() && walk();
        if (!ok)
            error = error_;
        return ok;
    }

private:
    // An object's header: its kind, and for containers the position and count of references.
    struct Info
    {
        unsigned char kind = 0;
        uint64_t refs = 0;  // position of the references
        uint64_t count = 0; // entries (pairs for dictionaries)
    };

    bool fail(const char* why)
    {
        error_ = why;
        return false;
    }

    bool readTrailer()
    {
        // 8 bytes of header plus the 32-byte trailer are the least that can be read; the
        // subtraction below depends on this.
        if (length_ < 8 + 32 || std::memcmp(bytes_, "bplist00", 8) != 0)
            return fail("truncated binary property list");
        const unsigned char* trailer = bytes_ + length_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        numObjects_ = readBigEndian(trailer + 8, 8);
        topObject_ = readBigEndian(trailer + 16, 8);
        tableOffset_ = readBigEndian(trailer + 24, 8);
        auto validSize = [](unsigned s) { return s == 1 || s == 2 || s == 4 || s == 8; };
        if (!validSize(offsetSize_) || !validSize(refSize_))
            return fail("malformed binary trailer");
        const uint64_t objectEnd = length_ - 32;
        if (numObjects_ == 0 || topObject_ >= numObjects_ || tableOffset_ < 8 ||
            tableOffset_ > objectEnd)
            return fail("malformed binary trailer");
        // Divides instead of multiplying, because numObjects_ * offsetSize_ can wrap: 2^61 objects
        // of 8 bytes would come out as 0. It also ties numObjects_ to the input length, which
        // bounds the vectors sized by it in readOffsets and walk.
        if (numObjects_ > (objectEnd - tableOffset_) / offsetSize_)
            return fail("truncated offset table");
        // References must be able to name each object: one byte reaches 256 objects, numbers 0 to
        // 255. Size 8 is left out because shifting a 64-bit value by 64 is undefined.
        if (refSize_ < 8 && numObjects_ > (1ULL << (8 * refSize_)))
            return fail("malformed binary trailer");
        return true;
    }

    // Objects live in [8, tableOffset_).
    bool readOffsets()
    {
        offsets_.resize(numObjects_);
        for (uint64_t k = 0; k < numObjects_; ++k)
        {
            offsets_[k] = readBigEndian(bytes_ + tableOffset_ + k * offsetSize_, offsetSize_);
            // Guarantees that the marker byte at each offset lies in the object area, so later
            // code reads bytes_[offsets_[k]] without a test.
            if (offsets_[k] < 8 || offsets_[k] >= tableOffset_)
                return fail("object offset out of range");
        }
        return true;
    }

    // n bytes from `from` lie inside the object area.
    bool inside(uint64_t from, uint64_t n) const
    {
        // Compares by subtraction, as from + n could wrap for a huge n taken from the input. The
        // first test keeps the subtraction from going below zero.
        return from <= tableOffset_ && n <= tableOffset_ - from;
    }

    // The count of a string, data or container object at `at` (its low nibble, or an integer
    // object after the marker), and the position of its contents.
    bool objectCount(uint64_t at, uint64_t& pos, uint64_t& n) const
    {
        const unsigned lo = bytes_[at] & 0x0F;
        pos = at + 1;
        if (lo != 0x0F)
        {
            n = lo;
            return true;
        }
        if (!inside(pos, 1))
            return false;
        const unsigned char intMarker = bytes_[pos];
        // Integer sizes stop at 2^3 = 8 bytes, the most readBigEndian can hold.
        if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3)
            return false;
        const uint64_t size = 1ULL << (intMarker & 0x0F);
        if (!inside(pos + 1, size))
            return false;
        n = readBigEndian(bytes_ + pos + 1, size);
        pos += 1 + size;
        return true;
    }

    // A date: a big-endian double of seconds since 2001 that a reader can hold (finite and within
    // 2^31 seconds, the range of the readers' whole seconds).
    bool date(uint64_t at)
    {
        if ((bytes_[at] & 0x0F) != 3)
            return fail("malformed date");
        if (!inside(at + 1, 8))
            return fail("truncated date");
        const uint64_t bits = readBigEndian(bytes_ + at + 1, 8);
        double seconds;
        std::memcpy(&seconds, &bits, sizeof seconds);
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // along with the infinities. The upper bound is exclusive, yet 2147483647.5 passes since
        // its whole seconds still fit.
        if (!(seconds >= -2147483648.0 && seconds < 2147483648.0))
            return fail("date out of range");
        return true;
    }

    // Checks one object by itself: its marker, and that its contents lie inside the object area.
    // References are located but not followed, which is left to walk. For anything but an array or
    // dictionary info.count stays 0, so walk treats it as a leaf.
    bool inspect(uint64_t k, Info& info)
    {
        const uint64_t at = offsets_[k];
        const unsigned char marker = bytes_[at];
        const unsigned hi = marker >> 4, lo = marker & 0x0F;
        info.kind = static_cast<unsigned char>(hi);
        switch (hi)
        {
        case 0x0:
            if (marker == 0x08 || marker == 0x09)
                return true;
            return fail(marker == 0x00 ? "null objects are not supported" : "unknown object");
        case 0x1:
            if (lo > 3)
                return fail("integer out of range");
            // fail returns false, so the expression is the result and the report in one. The low
            // nibble is a power of two: lo 3 means 8 bytes.
            return inside(at + 1, 1ULL << lo) || fail("truncated integer");
        case 0x2:
            if (lo != 2 && lo != 3)
                return fail("malformed real");
            return inside(at + 1, 1ULL << lo) || fail("truncated real");
        case 0x3:
            return date(at);
        case 0x4:
        case 0x5:
        case 0x6:
        {
            uint64_t pos, n;
            if (!objectCount(at, pos, n))
                return fail("malformed object length");
            // Kind 6 counts 16-bit units, so its byte length is twice n.
            const uint64_t unit = hi == 0x6 ? 2 : 1;
            // The division guards the product in the second test: n = 2^63 with a unit of 2 would
            // wrap to 0 and seem to fit.
            if (n > tableOffset_ / unit || !inside(pos, n * unit))
                return fail("truncated object");
            return true;
        }
        case 0x8:
            return fail("UIDs are not supported");
        case 0xA:
        case 0xD:
        {
            uint64_t pos, n;
            if (!objectCount(at, pos, n))
                return fail("malformed object length");
            // A dictionary entry takes two references, one for the key and one for the value. With
            // refSize_ 2, three pairs occupy 12 bytes.
            const uint64_t perEntry = hi == 0xD ? 2ULL * refSize_ : refSize_;
            if (n > tableOffset_ / perEntry || !inside(pos, n * perEntry))
                return fail("truncated container");
            info.refs = pos;
            info.count = n;
            return true;
        }
        case 0xC:
            return fail("sets are not supported");
        default:
            return fail("unknown object");
        }
    }

    // A string object holding a NUL character (the tree library cannot take one in a key, and no
    // XML can hold one). A malformed string is left to inspect, which refuses it.
    bool hasNul(uint64_t k) const
    {
        const uint64_t at = offsets_[k];
        const uint64_t unit = (bytes_[at] >> 4) == 0x6 ? 2 : 1;
        uint64_t pos, n;
        if (!objectCount(at, pos, n) || n > tableOffset_ / unit || !inside(pos, n * unit))
            return false;
        for (uint64_t i = 0; i < n; ++i)
        {
            const unsigned char* c = bytes_ + pos + i * unit;
            // In 16-bit text a single zero byte is ordinary, as in 00 41 for 'A'; both bytes of
            // the unit must be zero.
            if (c[0] == 0 && (unit == 1 || c[1] == 0))
                return true;
        }
        return false;
    }

    // Relies on inspect having accepted this info, which proved that the whole reference list is
    // inside the object area. i runs to count for arrays and to twice count for dictionaries.
    uint64_t refAt(const Info& info, uint64_t i) const
    {
        return readBigEndian(bytes_ + info.refs + i * refSize_, refSize_);
    }

    // Post-order walk with memoised depth and expanded node counts; a reference back into the
    // current path is a cycle.
    bool walk()
    {
        enum : unsigned char
        {
            kUnseen,
            kOpen,
            kDone
        };
        std::vector<unsigned char> state(numObjects_, kUnseen);
        std::vector<uint32_t> height(numObjects_, 0);
        std::vector<uint64_t> nodes(numObjects_, 0);
        struct Frame
        {
            uint64_t object;
            Info info;
            uint64_t next; // next reference to visit
        };
        std::vector<Frame> stack;
        auto push = [&](uint64_t k) -> bool
        {
            Frame f{k, {}, 0};
            if (!inspect(k, f.info))
                return false;
            state[k] = kOpen;
            stack.push_back(f);
            // The stack holds the whole path including a leaf at its end, hence the extra one over
            // maxDepth_.
            if (stack.size() > static_cast<size_t>(maxDepth_) + 1)
                return fail("property list nested too deeply");
            return true;
        };
        if (!push(topObject_))
            return false;
        while (!stack.empty())
        {
            // This reference goes stale when push grows the vector. That is why next is advanced
            // before the push and the loop continues straight after it without touching f.
            Frame& f = stack.back();
            const bool isDict = f.info.kind == 0xD;
            const uint64_t total = isDict ? 2 * f.info.count : f.info.count;
            if (f.next < total)
            {
                const uint64_t i = f.next++;
                const uint64_t child = refAt(f.info, i);
                if (child >= numObjects_)
                    return fail("object reference out of range");
                // The reference list holds all keys first and then all values, so i below count
                // means a key.
                if (isDict && i < f.info.count)
                {
                    // Checked at each use as a key and not just on the first visit, since the same
                    // object may already have been accepted elsewhere as a value.
                    const unsigned char keyKind = bytes_[offsets_[child]] >> 4;
                    if (keyKind != 0x5 && keyKind != 0x6)
                        return fail("dictionary key that is not a string");
                    if (hasNul(child))
                        return fail("dictionary key with a NUL character");
                }
                // An open child is an ancestor of this object or the object itself. A finished
                // child is merely shared and is not walked again.
                if (state[child] == kOpen)
                    return fail("object references itself");
                if (state[child] == kUnseen && !push(child))
                    return false;
                continue;
            }
            // All children are finished by now, so their heights and counts are final and can be
            // combined.
            uint32_t h = 1;
            uint64_t count = 1;
            for (uint64_t i = 0; i < total; ++i)
            {
                const uint64_t child = refAt(f.info, i);
                if (height[child] + 1 > h)
                    h = height[child] + 1;
                // Shared objects count once per reference, as a reader that expands them would see
                // them. A leaf counts 1, an array of ten references to it 11, and an array of ten
                // references to that array 111, so a small input can stand for a huge tree.
                // Dictionary keys are included.
                count += nodes[child];
                if (count > maxNodes_)
                    return fail("property list too large");
            }
            // The stack limit alone misses depth reached through shared objects, because a
            // finished child is not pushed again. With maxDepth_ 2, take S = [leaf], A = [S] and
            // top = [S, A]: the stack peaks at 3, but A has height 3 and top has height 4, which
            // is refused here.
            if (h > static_cast<uint32_t>(maxDepth_) + 1)
                return fail("property list nested too deeply");
            height[f.object] = h;
            nodes[f.object] = count;
            state[f.object] = kDone;
            // f refers to the element being removed, so its results are stored before this.
            stack.pop_back();
        }
        return true;
    }

    const unsigned char* bytes_;
    size_t length_;
    int maxDepth_;
    uint64_t maxNodes_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t numObjects_ = 0;
    uint64_t topObject_ = 0;
    uint64_t tableOffset_ = 0;
    std::vector<uint64_t> offsets_;
    std::string error_;
};

} // namespace

// Checks structure without keeping or returning any parsed data. error is set only when the result
// is false.
bool checkXmlPropertyList(const unsigned char* bytes, size_t length, int maxDepth,
                          std::string& error)
{
    return XmlChecker(bytes, length, maxDepth).run(error);
}

// maxDepth must not be negative, because walk converts it to unsigned types. maxNodes limits the
// expanded tree, not the number of objects stored in the input.
bool checkBinaryPropertyList(const unsigned char* bytes, size_t length, int maxDepth,
                             uint64_t maxNodes, std::string& error)
{
    return BinaryChecker(bytes, length, maxDepth, maxNodes).run(error);
}

} // namespace cf
