// Property lists: round trips in both forms, mutability options, and a table of malformed inputs
// that must each give NULL with an error (run under AddressSanitizer for crashes and leaks).
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Feeds property lists in XML and binary form through the reader and the writer and checks values,
// mutability, dates and refusals. Helpers turn byte strings into data objects, read them with the
// error text passed back, and write trees out as bytes, so a test can chain a write and a read.
// XML cases wrap a fragment between the shared head and tail, while binary cases damage a written
// file or assemble one byte by byte. Trees returned by the reader belong to the test, which must
// release them.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n";
const std::string kTail = "\n</plist>\n";

CFDataRef dataOf(const std::string& bytes)
{
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                        static_cast<CFIndex>(bytes.size()));
}

// Reads bytes; on failure returns NULL and the error's description in *why.
CFPropertyListRef read(const std::string& bytes, std::string* why = nullptr,
                       CFOptionFlags options = kCFPropertyListImmutable,
                       CFPropertyListFormat* format = nullptr)
{
    CFDataRef data = dataOf(bytes);
    CFErrorRef error = nullptr;
    CFPropertyListRef plist = CFPropertyListCreateWithData(nullptr, data, options, format, &error);
    CFRelease(data);
    if (error)
    {
        CFStringRef text = CFErrorCopyDescription(error);
        // Starts out empty, so a description that does not fit leaves *why empty and the tests
        // that demand a message fail.
        char buffer[256] = "";
        CFStringGetCString(text, buffer, sizeof buffer, kCFStringEncodingUTF8);
        if (why)
            *why = buffer;
        CFRelease(text);
        CFRelease(error);
    }
    return plist;
}

std::string write(CFPropertyListRef plist, CFPropertyListFormat format)
{
    CFDataRef data = CFPropertyListCreateData(nullptr, plist, format, 0, nullptr);
    // A refused tree gives an empty string, which callers can tell from a real file because
    // neither form is ever empty.
    if (!data)
        return {};
    std::string bytes(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                      static_cast<size_t>(CFDataGetLength(data)));
    CFRelease(data);
    return bytes;
}

// A class-info state dictionary like the Audio Unit adapter writes.
CFDictionaryRef sampleState()
{
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    std::vector<UInt8> chunk(2672);
    // The cast keeps the low eight bits, so the pattern runs through all byte values: i = 37 gives
    // 259, stored as 3.
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<UInt8>(i * 7);
    CFDataRef data = CFDataCreate(nullptr, chunk.data(), static_cast<CFIndex>(chunk.size()));
    SInt32 version = 0x00010302, preset = -1;
    double gain = -6.0206;
    CFNumberRef v = CFNumberCreate(nullptr, kCFNumberSInt32Type, &version);
    CFNumberRef p = CFNumberCreate(nullptr, kCFNumberSInt32Type, &preset);
    CFNumberRef g = CFNumberCreate(nullptr, kCFNumberFloat64Type, &gain);
    const void* items[] = {CFSTR("one"), g, kCFBooleanFalse};
    CFArrayRef list = CFArrayCreate(nullptr, items, 3, &kCFTypeArrayCallBacks);
    CFDictionarySetValue(d, CFSTR("version"), v);
    CFDictionarySetValue(d, CFSTR("mCurPreset"), p);
    CFDictionarySetValue(d, CFSTR("mChunkData"), data);
    // The text includes a character outside ASCII and the signs <, & and >, which the XML writer
    // has to escape for the round trip to succeed.
    CFDictionarySetValue(d, CFSTR("name"), CFSTR("Brimwell: bwKQ \xE2\x80\x94 <&>"));
    CFDictionarySetValue(d, CFSTR("list"), list);
    // The dictionary and the list hold their own references by now, so the ones from the create
    // calls are dropped. The constant strings and the boolean were not created here and are left
    // out.
    for (CFTypeRef r :
         {static_cast<CFTypeRef>(data), static_cast<CFTypeRef>(v), static_cast<CFTypeRef>(p),
          static_cast<CFTypeRef>(g), static_cast<CFTypeRef>(list)})
        CFRelease(r);
    return d;
}

TEST(CFPropertyLists, RoundTripInBothForms)
{
    CFDictionaryRef state = sampleState();
    for (CFPropertyListFormat format :
         {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0})
    {
        std::string bytes = write(state, format);
        ASSERT_FALSE(bytes.empty());
        // Set to a value that is neither format, so the comparison below proves that the reader
        // filled it in.
        CFPropertyListFormat seen = 0;
        std::string why;
        CFPropertyListRef back = read(bytes, &why, kCFPropertyListImmutable, &seen);
        ASSERT_NE(back, nullptr) << why;
        EXPECT_EQ(seen, format);
        EXPECT_TRUE(CFEqual(back, state));
        CFRelease(back);
    }
    // The XML form lists keys in order, so equal trees give equal files.
    std::string xml = write(state, kCFPropertyListXMLFormat_v1_0);
    // sampleState inserts mChunkData before list, so this order can come only from sorting, not
    // from insertion.
    EXPECT_LT(xml.find("<key>list</key>"), xml.find("<key>mChunkData</key>"));
    CFRelease(state);
}

TEST(CFPropertyLists, MutabilityOptions)
{
    std::string xml = kHead + "<dict><key>a</key><array><string>x</string></array></dict>" + kTail;
    CFPropertyListRef mutableTree = read(xml, nullptr, kCFPropertyListMutableContainers);
    ASSERT_NE(mutableTree, nullptr);
    // The tree arrives as a const pointer. Casting that away is valid just because the option
    // asked for mutable containers; changing an immutable container ends the process.
    auto dict = static_cast<CFMutableDictionaryRef>(const_cast<void*>(mutableTree));
    CFDictionarySetValue(dict, CFSTR("b"), kCFBooleanTrue);
    auto array =
        static_cast<CFMutableArrayRef>(const_cast<void*>(CFDictionaryGetValue(dict, CFSTR("a"))));
    // The nested array must be mutable as well, not only the dictionary at the top.
    CFArrayAppendValue(array, CFSTR("y"));
    EXPECT_EQ(CFArrayGetCount(array), 2);
    CFRelease(mutableTree);
}

TEST(CFPropertyLists, MalformedInputGivesNullAndAnError)
{
    // A well-formed list with a single string object; the cases below cut it short or change one
    // byte of it.
    const std::string good = write(CFSTR("fine"), kCFPropertyListBinaryFormat_v1_0);
    const void* one[] = {kCFBooleanTrue};
    CFArrayRef array = CFArrayCreate(nullptr, one, 1, &kCFTypeArrayCallBacks);
    std::string binaryArray = write(array, kCFPropertyListBinaryFormat_v1_0);
    CFRelease(array);
    // The 300 arrays are closed correctly, so depth is the one reason to refuse this input.
    std::string deepXml = kHead;
    for (int i = 0; i < 300; ++i)
        deepXml += "<array>";
    for (int i = 0; i < 300; ++i)
        deepXml += "</array>";
    deepXml += kTail;
    // Reserves 700000 blanks and overwrites them seven at a time with "<array>", which is exactly
    // seven characters. None of the 100000 elements is closed. A reader that recursed without a
    // limit could run out of stack here.
    std::string veryDeepXml = kHead + std::string(100000 * 7, ' ');
    for (int i = 0; i < 100000; ++i)
        veryDeepXml.replace(kHead.size() + 7 * i, 7, "<array>");
    // The string content alone has the permitted size, so the head, the tags and the tail push the
    // whole input over it.
    std::string oversize =
        kHead + "<string>" + std::string(kCFPropertyListMaxInputBytes, 'a') + "</string>" + kTail;
    std::string badOffset = good;
    // The last eight bytes of the 32-byte trailer give the position of the offset table, high byte
    // first. Changing the last one to 0x7F points to byte 127, past the end of this short file.
    badOffset[badOffset.size() - 1] = 0x7F; // offset table beyond the file
    std::string badRef = good;
    // The index of the top object ends nine bytes before the end of the file, just ahead of the
    // table position. The list has one object, number 0, so 5 does not exist.
    badRef[badRef.size() - 9] = 5; // top object out of range

    // Most inputs have a single defect, and the name identifies the failing one. For "empty plist"
    // the head loses its final ">" and newline and gains "/>", which closes the element at once.
    // The truncated container keeps the eight-byte header and the array marker but lacks the
    // reference that should follow.
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a plist", "hello world"},
        {"truncated xml",
         (kHead + "<dict><key>a</key><string>b</string></dict>" + kTail).substr(0, 150)},
        {"no plist element", "<?xml version=\"1.0\"?><dict></dict>"},
        {"empty plist", kHead.substr(0, kHead.size() - 2) + "/>"},
        {"two values", kHead + "<true/><false/>" + kTail},
        {"text after plist", kHead + "<true/>" + kTail + "junk"},
        {"key without value", kHead + "<dict><key>a</key></dict>" + kTail},
        {"non-string key", kHead + "<dict><integer>1</integer><string>a</string></dict>" + kTail},
        {"key outside dict", kHead + "<array><key>a</key></array>" + kTail},
        {"mismatched close", kHead + "<array></dict>" + kTail},
        {"unknown element", kHead + "<float>1</float>" + kTail},
        {"bad integer", kHead + "<integer>12a</integer>" + kTail},
        {"octal-looking integer", kHead + "<integer>010</integer>" + kTail},
        {"integer too large", kHead + "<integer>9223372036854775808</integer>" + kTail},
        {"bad real", kHead + "<real>abc</real>" + kTail},
        {"hex real", kHead + "<real>0x1p3</real>" + kTail},
        {"bad base64", kHead + "<data>!!!!</data>" + kTail},
        {"base64 without padding", kHead + "<data>AAE</data>" + kTail},
        {"unknown entity", kHead + "<string>&nbsp;</string>" + kTail},
        {"NUL character reference", kHead + "<string>&#0;</string>" + kTail},
        {"invalid UTF-8 string", kHead + "<string>\xC3\x28</string>" + kTail},
        {"date without time", kHead + "<date>2020-01-01</date>" + kTail},
        {"date that is no date", kHead + "<date>garbage</date>" + kTail},
        {"empty date", kHead + "<date></date>" + kTail},
        {"thirteenth month", kHead + "<date>2024-13-01T00:00:00Z</date>" + kTail},
        {"30 February", kHead + "<date>2024-02-30T00:00:00Z</date>" + kTail},
        {"leap day of a common year", kHead + "<date>2023-02-29T00:00:00Z</date>" + kTail},
        {"hour 24", kHead + "<date>2024-02-03T24:00:00Z</date>" + kTail},
        {"date with a fraction", kHead + "<date>2024-02-03T04:05:06.5Z</date>" + kTail},
        {"date beyond 2^31 seconds", kHead + "<date>2069-01-19T03:14:08Z</date>" + kTail},
        {"date before -2^31 seconds", kHead + "<date>1932-12-13T20:45:51Z</date>" + kTail},
        {"DOCTYPE internal subset", "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><true/></plist>"},
        {"nesting beyond the limit", deepXml},
        {"very deep nesting", veryDeepXml},
        {"beyond the size limit", oversize},
        {"truncated binary", good.substr(0, good.size() - 5)},
        {"binary header only", "bplist00"},
        {"binary offset out of range", badOffset},
        {"binary top object out of range", badRef},
        {"binary truncated container", binaryArray.substr(0, 9)},
    };
    for (const Case& c : cases)
    {
        std::string why;
        CFPropertyListRef plist = read(c.bytes, &why);
        EXPECT_EQ(plist, nullptr) << c.name;
        // A refusal without a message counts as a failure too, since callers would have nothing to
        // show.
        EXPECT_FALSE(why.empty()) << c.name;
        if (plist)
            CFRelease(plist);
    }
    CFStringRef old = nullptr;
    CFDataRef junk = dataOf("junk");
    // The older call reports its error as a string instead of an error object, and the caller has
    // to release it.
    EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, junk, 0, &old), nullptr);
    ASSERT_NE(old, nullptr);
    CFRelease(old);
    CFRelease(junk);
}

// Binary lists written by hand: shapes our writer never produces.
TEST(CFPropertyLists, HostileBinaryStructuresAreRefused)
{
    // Puts together a whole binary file: header, object bytes, a table of one-byte offsets and the
    // 32-byte trailer. Offsets count from the start of the file, so the first object lies at 8,
    // right after the header. count is the number of objects and top the index of the root.
    auto trailer = [](std::string body, uint64_t count, uint64_t top, std::vector<uint8_t> offsets)
    {
        std::string out = "bplist00" + body;
        // Taken before the offsets are appended, because the trailer must name the place where the
        // table begins.
        uint64_t table = out.size();
        for (uint8_t o : offsets)
            out.push_back(static_cast<char>(o));
        std::string t(32, '\0');
        t[6] = 1; // offset size
        t[7] = 1; // reference size
        // Writes the three 64-bit fields with the high byte first: i = 0 shifts by 56, i = 7 by 0.
        // A count of 41 becomes seven zero bytes and 0x29.
        for (int i = 0; i < 8; ++i)
        {
            t[8 + i] = static_cast<char>(count >> (56 - 8 * i));
            t[16 + i] = static_cast<char>(top >> (56 - 8 * i));
            t[24 + i] = static_cast<char>(table >> (56 - 8 * i));
        }
        return out + t;
    };
    // Strings containing zero bytes are built with an explicit length, or they would end at the
    // first zero. In "integer key" the dictionary takes bytes 8 to 10, the integer 11 and 12 and
    // the value 13, which gives the offsets 8, 11 and 13. The date cases start with the marker
    // 0x33 and eight bytes of a double: 7F F8 and zeros is NaN, 41 E0 and zeros is 2^31.
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        // An array that holds itself.
        {"cycle", trailer(std::string("\xA1\x00", 2), 1, 0, {8})},
        // A dictionary whose key is an integer.
        {"integer key", trailer(std::string("\xD1\x01\x02\x10\x05\x09", 6), 3, 0, {8, 11, 13})},
        // Each array holds the next one twice: 2^40 nodes once expanded.
        {"exponential sharing",
         [&]
         {
             std::string body;
             std::vector<uint8_t> offsets;
             // Object i is three bytes long, a marker for an array of two and twice the reference
             // i + 1, so it starts at 8 + 3 * i. The file stays tiny while its expansion doubles
             // at every level, so a limit on file size or depth alone would not stop it.
             for (int i = 0; i < 40; ++i)
             {
                 offsets.push_back(static_cast<uint8_t>(8 + 3 * i));
                 body +=
                     std::string("\xA2", 1) + static_cast<char>(i + 1) + static_cast<char>(i + 1);
             }
             // Object 40 is the plain value at the bottom. Its offset, 8 + 120 = 128, still fits
             // the one-byte table entry.
             offsets.push_back(static_cast<uint8_t>(8 + 3 * 40));
             body += "\x09";
             return trailer(body, 41, 0, offsets);
         }()},
        {"uid", trailer(std::string("\x80\x01", 2), 1, 0, {8})},
        // A dictionary whose key holds a NUL character.
        {"key with a NUL",
         trailer(std::string("\xD1\x01\x02\x52\x61\x00\x09", 7), 3, 0, {8, 11, 14})},
        {"date that is not a number",
         trailer(std::string("\x33\x7F\xF8\x00\x00\x00\x00\x00\x00", 9), 1, 0, {8})},
        {"date beyond 2^31 seconds",
         trailer(std::string("\x33\x41\xE0\x00\x00\x00\x00\x00\x00", 9), 1, 0, {8})},
        {"truncated date", trailer(std::string("\x33\x41\xD0", 3), 1, 0, {8})},
        {"four-byte date", trailer(std::string("\x32\x41\xD0\x00\x00", 5), 1, 0, {8})},
        {"128-bit integer", trailer(std::string("\x14") + std::string(16, '\x01'), 1, 0, {8})},
    };
    for (const Case& c : cases)
    {
        std::string why;
        CFPropertyListRef plist = read(c.bytes, &why);
        EXPECT_EQ(plist, nullptr) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        if (plist)
            CFRelease(plist);
    }
}

TEST(CFPropertyLists, DatesAreReadAndWrittenInBothForms)
{
    // 2024-02-03T04:05:06Z is 728625906 s after 2001; the ends of the range are 2^31 s away.
    struct Case
    {
        const char* text;
        double seconds;
    } cases[] = {{"2024-02-03T04:05:06Z", 728625906.0},  {"2001-01-01T00:00:00Z", 0.0},
                 {"1999-12-31T23:59:59Z", -31622401.0},  {"2000-02-29T12:00:00Z", -26481600.0},
                 {"2069-01-19T03:14:07Z", 2147483647.0}, {"1932-12-13T20:45:52Z", -2147483648.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string why;
        CFPropertyListRef date =
            read(kHead + "<date> " + c.text + "</date>" + kTail, &why); // blanks allowed
        ASSERT_NE(date, nullptr) << why;
        ASSERT_EQ(CFGetTypeID(date), CFDateGetTypeID());
        // Exact comparison is sound because whole numbers of this size are represented exactly in
        // a double.
        EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(date)), c.seconds);
        // Writing must reproduce the original text without the blank that was put in front of it.
        EXPECT_NE(write(date, kCFPropertyListXMLFormat_v1_0)
                      .find(std::string("<date>") + c.text + "</date>"),
                  std::string::npos);
        CFRelease(date);
    }

    // Both forms carry the nearest whole second, so a save gives back what it was given from
    // then on; a binary list written elsewhere may hold a fraction, which is read.
    CFDateRef precise = CFDateCreate(nullptr, 728625906.75);
    for (CFPropertyListFormat format :
         {kCFPropertyListXMLFormat_v1_0, kCFPropertyListBinaryFormat_v1_0})
    {
        CFPropertyListRef back = read(write(precise, format));
        ASSERT_NE(back, nullptr);
        // The fraction .75 rounds up, so ...906.75 comes back as ...907.
        EXPECT_EQ(CFDateGetAbsoluteTime(static_cast<CFDateRef>(back)), 728625907.0) << format;
        // Once rounded, the value no longer changes: saving what was read gives the same bytes as
        // the first save.
        EXPECT_EQ(write(back, format), write(precise, format));
        CFRelease(back);
    }
    // A complete file built by hand: the header, a date marker with its double at 8, a one-entry
    // offset table at 17, then the trailer. The trailer gives sizes of 1, one object, top object 0
    // and the table position 0x11, which is 17.
    const std::string fraction = std::string("bplist00\x33\x41\xC5\xB6\xF9\x79\x20\x00\x00", 17) +
                                 "\x08" + std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') +
                                 "\x01" + std::string(8, '\0') + std::string(7, '\0') + "\x11";
    CFPropertyListRef fromElsewhere = read(fraction);
    ASSERT_NE(fromElsewhere, nullptr);
    EXPECT_NEAR(CFDateGetAbsoluteTime(static_cast<CFDateRef>(fromElsewhere)), 728625906.25, 1e-6);
    CFRelease(fromElsewhere);
    // A deep copy keeps the fraction, unlike a write followed by a read.
    CFPropertyListRef copy = CFPropertyListCreateDeepCopy(nullptr, precise, 0);
    EXPECT_TRUE(CFEqual(copy, precise));
    CFRelease(copy);
    CFRelease(precise);

    // A date the forms cannot carry is not written.
    for (double bad : {2147483647.5, -2147483648.75, std::nan("")})
    {
        CFDateRef date = CFDateCreate(nullptr, bad);
        EXPECT_FALSE(CFPropertyListIsValid(date, kCFPropertyListXMLFormat_v1_0)) << bad;
        EXPECT_FALSE(CFPropertyListIsValid(date, kCFPropertyListBinaryFormat_v1_0)) << bad;
        CFRelease(date);
    }
}

TEST(CFPropertyLists, InvalidTreesAreNotWritten)
{
    CFMutableDictionaryRef numberKey = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // The key is a boolean. The dictionary accepts any object as a key, so the demand for string
    // keys has to be enforced by the writer.
    CFDictionarySetValue(numberKey, kCFBooleanTrue, CFSTR("x"));
    CFMutableArrayRef cycle = CFArrayCreateMutable(nullptr, 0, nullptr);
    // The writer must notice that the array contains itself; following the entry would go on
    // without end.
    CFArrayAppendValue(cycle, cycle); // plain pointers, so no reference cycle to leak
    // A URL is a valid object, but property lists have no element for it.
    CFURLRef url = CFURLCreateWithString(nullptr, CFSTR("http://x/"), nullptr);
    for (CFTypeRef bad : {static_cast<CFTypeRef>(numberKey), static_cast<CFTypeRef>(cycle),
                          static_cast<CFTypeRef>(url)})
    {
        CFErrorRef error = nullptr;
        EXPECT_EQ(CFPropertyListCreateData(nullptr, bad, kCFPropertyListXMLFormat_v1_0, 0, &error),
                  nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(CFErrorGetCode(error), kCFPropertyListWriteInvalidError);
        // The error is handed to the caller, so each pass releases its own.
        CFRelease(error);
        EXPECT_FALSE(CFPropertyListIsValid(bad, kCFPropertyListBinaryFormat_v1_0));
    }
    CFRelease(url);
    CFRelease(cycle);
    CFRelease(numberKey);
}

TEST(CFPropertyLists, AcceptsWhatOtherWritersProduce)
{
    // The expected column is the description of the value, which lets one table cover several
    // types. In the string row &#x42; is B and &#67; is C, and the CDATA part is taken literally,
    // giving "a<BC<d>". In the data row the line break and tab inside the base64 text are skipped,
    // leaving the four bytes 0 to 3.
    struct Case
    {
        const char* xml;
        const char* expect; // description of the value read
    } cases[] = {
        {"<integer> -12 </integer>", "-12"},
        {"<integer>0x1F</integer>", "31"},
        {"<integer>0</integer>", "0"},
        {"<real>nan</real>", "nan"},
        {"<real>-infinity</real>", "-inf"},
        {"<real>1e-3</real>", "0.001"},
        {"<string>a&lt;&#x42;&#67;<![CDATA[<d>]]></string>", "a<BC<d>"},
        {"<string/>", ""},
        {"<data>AAEC\n\tAw==</data>", "<CFData 4 bytes: 00010203>"},
        {"<!-- note --><true/>", "true"},
    };
    for (const Case& c : cases)
    {
        std::string why;
        CFPropertyListRef plist = read(kHead + c.xml + kTail, &why);
        // ASSERT leaves the test at once, because the description call below needs an object.
        ASSERT_NE(plist, nullptr) << c.xml << ": " << why;
        CFStringRef d = CFCopyDescription(plist);
        char buffer[128];
        CFStringGetCString(d, buffer, sizeof buffer, kCFStringEncodingUTF8);
        EXPECT_STREQ(buffer, c.expect) << c.xml;
        CFRelease(d);
        CFRelease(plist);
    }
}

} // namespace
