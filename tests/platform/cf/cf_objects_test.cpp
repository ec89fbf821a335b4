// Core Foundation objects: reference counting, misuse that must fail loudly, strings and their
// encodings, numbers, data, arrays and dictionaries.
#include <CoreFoundation/CoreFoundation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{

// Exercises Core Foundation objects through the public C interface: ownership counts, deliberate
// misuse, string encodings and formatting, number conversion, data buffers and containers. Two
// helpers carry most string checks, one turning C text into a string object the caller must
// release, the other turning a string object back into UTF-8 for comparison. Tests release what
// they create, since a leak checker may watch the run, and several read retain counts to show
// which container holds a reference.
std::string utf8(CFStringRef s)
{
    char buffer[1024];
    // A string whose UTF-8 form needs more than 1023 bytes plus the terminator also ends up here,
    // and the marker then fails the comparison in the calling test.
    if (!CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingUTF8))
        return "<none>";
    return buffer;
}

CFStringRef make(const char* text)
{
    // The caller owns the result and must release it. Bytes that are not valid UTF-8 give NULL.
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

// ---- Reference counting and misuse -------------------------------------------------------------

TEST(CFObjects, RetainAndReleaseCountAndFreeAtZero)
{
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>("abc"), 3);
    EXPECT_EQ(CFGetRetainCount(data), 1);
    CFRetain(data);
    EXPECT_EQ(CFGetRetainCount(data), 2);
    CFRelease(data);
    EXPECT_EQ(CFGetRetainCount(data), 1);
    CFRelease(data); // AddressSanitizer reports a leak if this did not free it
}

TEST(CFObjects, ConstantStringsAreUniquedAndImmortal)
{
    CFStringRef a = CFSTR("constant text");
    CFStringRef b = CFSTR("constant text");
    EXPECT_EQ(a, b);
    // Two releases without a retain would destroy an ordinary object. A constant string ignores
    // them, so its text must still be readable below.
    CFRelease(a);
    CFRelease(a);
    EXPECT_EQ(utf8(a), "constant text");
    // The exact count of an immortal object has no meaning, so the test asks just for a very large
    // one.
    EXPECT_GT(CFGetRetainCount(kCFBooleanTrue), 1000000);
}

using CFObjectsDeathTest = ::testing::Test;

TEST(CFObjectsDeathTest, MisuseFailsLoudly)
{
    // A death test runs its statement in a child process and matches the text against that child's
    // stderr. The parent carries on, which is why frozen can be used by two of them and still be
    // released at the end.
    EXPECT_DEATH(CFRelease(nullptr), "CFRelease: NULL object");
    EXPECT_DEATH(CFRetain(nullptr), "CFRetain: NULL object");
    // The cast gets a boolean past the compiler, so the type check has to happen at run time.
    EXPECT_DEATH(CFStringGetLength(reinterpret_cast<CFStringRef>(kCFBooleanTrue)),
                 "CFStringGetLength: object of the wrong type");
    CFArrayRef frozen = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
    EXPECT_DEATH(CFArrayAppendValue(const_cast<CFMutableArrayRef>(frozen), CFSTR("x")),
                 "changing an immutable object");
    EXPECT_DEATH(CFArrayGetValueAtIndex(frozen, 0), "index outside the array");
    CFRelease(frozen);
}

// ---- Strings ----------------------------------------------------------------------------------

TEST(CFStrings, MacRomanUpperHalfRoundTripsThroughUtf8)
{
    // The counter is an int because an unsigned char would wrap from 0xFF to 0 and the loop would
    // not end.
    for (int b = 0x80; b <= 0xFF; ++b)
    {
        char mac[2] = {static_cast<char>(b), 0};
        CFStringRef s = CFStringCreateWithCString(nullptr, mac, kCFStringEncodingMacRoman);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(CFStringGetLength(s), 1);
        // One UTF-16 unit takes at most three bytes in UTF-8, so eight leave room for the
        // terminator.
        char u[8];
        ASSERT_TRUE(CFStringGetCString(s, u, sizeof u, kCFStringEncodingUTF8)) << b;
        CFRelease(s);
        CFStringRef back = CFStringCreateWithCString(nullptr, u, kCFStringEncodingUTF8);
        ASSERT_NE(back, nullptr);
        char again[2] = {0, 0};
        ASSERT_TRUE(CFStringGetCString(back, again, sizeof again, kCFStringEncodingMacRoman)) << b;
        // The cast back to unsigned char matters where char is signed: 0x80 would otherwise
        // compare as -128.
        EXPECT_EQ(static_cast<unsigned char>(again[0]), b);
        CFRelease(back);
    }
}

TEST(CFStrings, InvalidBytesGiveNull)
{
    // The length is stored beside the bytes because the inputs are passed as counted bytes rather
    // than as terminated strings.
    struct Case
    {
        const char* bytes;
        size_t length;
        CFStringEncoding encoding;
    } cases[] = {
        {"\xC3", 1, kCFStringEncodingUTF8},             // truncated sequence
        {"\xC0\xAF", 2, kCFStringEncodingUTF8},         // overlong
        {"\xED\xA0\x80", 3, kCFStringEncodingUTF8},     // surrogate
        {"\xF4\x90\x80\x80", 4, kCFStringEncodingUTF8}, // above U+10FFFF
        {"\xFF", 1, kCFStringEncodingUTF8},
        {"\x80", 1, kCFStringEncodingASCII},
        {"abc", 3, kCFStringEncodingUTF16},       // odd length
        {"x", 1, kCFStringEncodingWindowsLatin1}, // not available here
    };
    for (const Case& c : cases)
    {
        CFStringRef s = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(c.bytes),
                                                static_cast<CFIndex>(c.length), c.encoding, false);
        EXPECT_EQ(s, nullptr) << c.bytes;
        // Reached with an object only when the expectation above has failed; releasing it keeps a
        // leak report from hiding that failure.
        if (s)
            CFRelease(s);
    }
    EXPECT_EQ(CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(CFStrings, ConversionsFailInsteadOfLosing)
{
    CFStringRef s = make("\xE2\x82\xAC and \xE6\x97\xA5"); // euro sign (in Mac Roman) and a kanji
    char buffer[64];
    EXPECT_FALSE(CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingMacRoman));
    // A failed conversion leaves an empty string in the buffer, not the part converted so far.
    EXPECT_STREQ(buffer, "");
    UInt8 bytes[64];
    CFIndex used = 0;
    // With a loss byte the same text does convert. The euro sign becomes 0xDB, " and " is copied,
    // and the kanji becomes '?'. The return value counts UTF-16 units consumed, while used counts
    // bytes written; both are 7 here.
    CFIndex converted =
        CFStringGetBytes(s, CFRangeMake(0, CFStringGetLength(s)), kCFStringEncodingMacRoman, '?',
                         false, bytes, sizeof bytes, &used);
    EXPECT_EQ(converted, CFStringGetLength(s));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(used)), "\xDB and ?");
    // A buffer one byte short of the terminator fails.
    CFStringRef ascii = make("abcd");
    // "abcd" needs five bytes with its terminator, so four fail and five are just enough.
    char small[4];
    EXPECT_FALSE(CFStringGetCString(ascii, small, sizeof small, kCFStringEncodingASCII));
    char exact[5];
    EXPECT_TRUE(CFStringGetCString(ascii, exact, sizeof exact, kCFStringEncodingASCII));
    CFRelease(ascii);
    CFRelease(s);
}

TEST(CFStrings, Utf16SurrogatePairsCountAsTwoUnits)
{
    CFStringRef s = make("a\xF0\x9F\x8E\xB5"); // U+1F3B5
    EXPECT_EQ(CFStringGetLength(s), 3);
    // U+1F3B5 less 0x10000 is 0xF3B5. Its upper ten bits are 0x3C, and 0xD800 + 0x3C gives the
    // high surrogate 0xD83C at index 1; the low one follows at index 2.
    EXPECT_EQ(CFStringGetCharacterAtIndex(s, 1), 0xD83C);
    EXPECT_EQ(utf8(s), "a\xF0\x9F\x8E\xB5");
    CFRelease(s);
}

TEST(CFStrings, PascalStringsAndCStringPointer)
{
    const unsigned char pascal[] = {3, 'a', 0x8A, 'c'}; // 0x8A is a-umlaut in Mac Roman
    CFStringRef s = CFStringCreateWithPascalString(nullptr, pascal, kCFStringEncodingMacRoman);
    // The literal is split because a hex escape takes every hex digit that follows, so "\xA4c"
    // would be read as one escape.
    EXPECT_EQ(utf8(s), "a\xC3\xA4"
                       "c");
    Str255 out;
    ASSERT_TRUE(CFStringGetPascalString(s, out, sizeof out, kCFStringEncodingMacRoman));
    // Comparing four bytes covers the length byte as well as the three characters.
    EXPECT_EQ(std::memcmp(out, pascal, sizeof pascal), 0);
    // This call hands out a pointer to existing storage and does not convert, so callers must be
    // ready for NULL and fall back to a copying call.
    EXPECT_EQ(CFStringGetCStringPtr(s, kCFStringEncodingMacRoman), nullptr); // not ASCII
    EXPECT_STREQ(CFStringGetCStringPtr(CFSTR("plain"), kCFStringEncodingMacRoman), "plain");
    CFRelease(s);
}

TEST(CFStrings, CompareFindAndFormat)
{
    EXPECT_EQ(CFStringCompare(CFSTR("abc"), CFSTR("abd"), 0), kCFCompareLessThan);
    EXPECT_EQ(CFStringCompare(CFSTR("ABC"), CFSTR("abc"), kCFCompareCaseInsensitive),
              kCFCompareEqualTo);
    // Compared by number, 10 is above 9. Compared character by character, '1' would sort before
    // '9' and give the opposite answer.
    EXPECT_EQ(CFStringCompare(CFSTR("file10"), CFSTR("file9"), kCFCompareNumerically),
              kCFCompareGreaterThan);
    EXPECT_TRUE(CFStringHasPrefix(CFSTR("apple.logic"), CFSTR("apple")));
    EXPECT_TRUE(CFStringHasSuffix(CFSTR("x.aulab"), CFSTR(".aulab")));
    CFRange r = CFStringFind(CFSTR("com.apple.logic.pro"), CFSTR("apple.logic"), 0);
    EXPECT_EQ(r.location, 4);
    EXPECT_EQ(CFStringFind(CFSTR("abc"), CFSTR("x"), 0).location, kCFNotFound);
    // The value 2.25 lies exactly between 2.2 and 2.3 and rounds to the even digit, giving 2.2.
    // The width of 5 adds two blanks to the one already in the format.
    CFStringRef f = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%s %d %.2f %@ %5.1lf|%%"),
                                             "text", -3, 0.5, CFSTR("object"), 2.25);
    EXPECT_EQ(utf8(f), "text -3 0.50 object   2.2|%");
    CFRelease(f);
}

// The text of CFStringCreateWithFormat(format, args...).
template <class... Args> std::string formatted(CFStringRef format, Args... args)
{
    // The arguments go through C varargs, so their types must match the conversions in the format;
    // the compiler may not notice a mismatch.
    CFStringRef s = CFStringCreateWithFormat(nullptr, nullptr, format, args...);
    std::string text = utf8(s);
    CFRelease(s);
    return text;
}

TEST(CFStrings, FormatConversionsTakeTheirArgumentsAndUnknownOnesStandAsWritten)
{
    // The closing 0 is needed because %S reads units until it meets one.
    const UniChar units[] = {0x48, 0xE9, 0x2192, 0}; // "Hé→"
    // A star takes its value from the arguments, in order: width 5 for 42, then width 7 and
    // precision 2 for 3.14159. The minus sign puts the padding on the right, hence "3.14" and
    // three blanks.
    EXPECT_EQ(formatted(CFSTR("[%*d|%-*.*f]"), 5, 42, 7, 2, 3.14159), "[   42|3.14   ]");
    EXPECT_EQ(formatted(CFSTR("%lld %zu %lu %x %#o %c"), -9000000000LL, std::size_t{7}, 8ul, 255u,
                        8u, 'k'),
              "-9000000000 7 8 ff 010 k");
    EXPECT_EQ(formatted(CFSTR("%S|%C|%s"), units, 0x263A, static_cast<const char*>(nullptr)),
              "H\u00e9\u2192|\u263a|(null)");
    EXPECT_EQ(formatted(CFSTR("%Le %G %+.1e"), 1.5L, 0.0001, 25.0), "1.500000e+00 0.0001 +2.5e+01");
    // %k is no known conversion, so it is copied as written and takes no argument.
    EXPECT_EQ(formatted(CFSTR("100%% %k done")), "100% %k done");
    // The format ends in the middle of a conversion, which must be copied out without reading past
    // the end.
    EXPECT_EQ(formatted(CFSTR("cut %5.")), "cut %5.");
}

TEST(CFStrings, MutableStrings)
{
    // A maximum length of 0 means no limit.
    CFMutableStringRef m = CFStringCreateMutable(nullptr, 0);
    CFStringAppendCString(m, "Def", kCFStringEncodingMacRoman);
    CFStringAppend(m, CFSTR("ault"));
    EXPECT_TRUE(CFEqual(m, CFSTR("Default")));
    // Equal strings must hash alike whether mutable or constant, or a dictionary lookup with the
    // other kind of key would miss.
    EXPECT_EQ(CFHash(m), CFHash(CFSTR("Default")));
    // The copy has to be independent of its source, which the deletion on the next line puts to
    // the test.
    CFStringRef copy = CFStringCreateCopy(nullptr, m);
    CFStringDelete(m, CFRangeMake(0, 3));
    EXPECT_EQ(utf8(m), "ault");
    EXPECT_EQ(utf8(copy), "Default");
    CFRelease(copy);
    CFRelease(m);
}

// ---- Numbers, booleans, data ------------------------------------------------------------------

TEST(CFNumbers, ConversionsReportLoss)
{
    double half = 2.5;
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberDoubleType, &half);
    SInt32 i = 0;
    // The result is false because the fraction is lost, but the truncated 2 is still stored.
    // Callers must look at the return value to tell this from an exact conversion.
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt32Type, &i));
    EXPECT_EQ(i, 2);
    Float32 f = 0;
    // 2.5 is exactly representable in a 32-bit float, so nothing is lost and the call succeeds.
    EXPECT_TRUE(CFNumberGetValue(n, kCFNumberFloat32Type, &f));
    EXPECT_EQ(f, 2.5f);
    CFRelease(n);

    SInt64 big = 5000000000LL;
    n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &big);
    EXPECT_FALSE(CFNumberGetValue(n, kCFNumberSInt32Type, &i));
    // 5000000000 is above 2147483647, so the stored value is clamped to the maximum instead of
    // wrapping.
    EXPECT_EQ(i, std::numeric_limits<SInt32>::max());
    SInt64 back = 0;
    EXPECT_TRUE(CFNumberGetValue(n, kCFNumberLongType, &back));
    EXPECT_EQ(back, big);
    CFRelease(n);

    SInt32 three = 3;
    double three_d = 3.0;
    CFNumberRef a = CFNumberCreate(nullptr, kCFNumberSInt32Type, &three);
    CFNumberRef b = CFNumberCreate(nullptr, kCFNumberFloat64Type, &three_d);
    EXPECT_EQ(CFNumberGetType(a), kCFNumberSInt32Type);
    // An integer 3 and a floating 3.0 count as equal, so their hashes must agree too, although the
    // stored types differ.
    EXPECT_TRUE(CFEqual(a, b));
    EXPECT_EQ(CFHash(a), CFHash(b));
    // NaN has no integer form: the call reports failure and stores 0, overwriting the clamped
    // value left from before.
    EXPECT_FALSE(CFNumberGetValue(kCFNumberNaN, kCFNumberSInt32Type, &i));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(CFNumberCreate(nullptr, 99, &three), nullptr);
    CFRelease(a);
    CFRelease(b);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_FALSE(CFEqual(kCFBooleanTrue, kCFBooleanFalse));
}

TEST(CFData, CopiesMutatesAndKeepsExternalBytes)
{
    UInt8 bytes[4] = {1, 2, 3, 4};
    CFDataRef copy = CFDataCreate(nullptr, bytes, 4);
    // kCFAllocatorNull as deallocator means the object will not free the bytes. The array must
    // therefore outlive it, and a later change to the array shows through, as the 9 below proves.
    CFDataRef borrowed = CFDataCreateWithBytesNoCopy(nullptr, bytes, 4, kCFAllocatorNull);
    bytes[0] = 9;
    EXPECT_EQ(CFDataGetBytePtr(copy)[0], 1);
    EXPECT_EQ(CFDataGetBytePtr(borrowed)[0], 9);
    auto* owned = static_cast<UInt8*>(malloc(2));
    owned[0] = owned[1] = 7;
    // Here the object takes over the buffer and frees it with the default allocator, so the test
    // must not call free itself.
    CFDataRef adopted = CFDataCreateWithBytesNoCopy(nullptr, owned, 2, kCFAllocatorDefault);
    CFRelease(adopted); // frees owned (a leak report otherwise)
    CFMutableDataRef m = CFDataCreateMutableCopy(nullptr, 0, copy);
    // m becomes 1, 2, 3, 4, 9, 2, since bytes[0] was changed above. Growing it to 8 fills the rest
    // with zeros, so index 5 holds 2 and index 7 holds 0.
    CFDataAppendBytes(m, bytes, 2);
    CFDataSetLength(m, 8);
    EXPECT_EQ(CFDataGetLength(m), 8);
    EXPECT_EQ(CFDataGetBytePtr(m)[5], 2);
    EXPECT_EQ(CFDataGetBytePtr(m)[7], 0);
    // A null pointer is refused when the length is not zero, and so is a negative length.
    EXPECT_EQ(CFDataCreate(nullptr, nullptr, 3), nullptr);
    EXPECT_EQ(CFDataCreate(nullptr, bytes, -1), nullptr);
    CFRelease(m);
    CFRelease(borrowed);
    CFRelease(copy);
}

// ---- Arrays and dictionaries ------------------------------------------------------------------

TEST(CFArrays, TypeCallbacksRetainAndNullCallbacksKeepPointers)
{
    CFStringRef item = make("item");
    CFMutableArrayRef retaining = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    CFArrayAppendValue(retaining, item);
    CFArrayAppendValue(retaining, item);
    // One reference belongs to the test and one to each of the two array entries, though both
    // entries are the same object.
    EXPECT_EQ(CFGetRetainCount(item), 3);
    CFArrayRemoveValueAtIndex(retaining, 0);
    EXPECT_EQ(CFGetRetainCount(item), 2);

    struct Record
    {
        int number;
    } records[2] = {{1}, {2}};
    // Null callbacks make the array a plain list of pointers: nothing is retained or released, so
    // the records must outlive it. Search compares addresses, which is how the second record is
    // found at index 1.
    CFMutableArrayRef plain = CFArrayCreateMutable(nullptr, 0, nullptr);
    CFArrayAppendValue(plain, &records[0]);
    CFArrayAppendValue(plain, &records[1]);
    EXPECT_EQ(static_cast<const Record*>(CFArrayGetValueAtIndex(plain, 1))->number, 2);
    EXPECT_EQ(CFArrayGetFirstIndexOfValue(plain, CFRangeMake(0, 2), &records[1]), 1);
    CFRelease(plain);

    CFStringRef same = make("item");
    // same is created separately from item, so this match comes from comparing contents through
    // the type callbacks.
    EXPECT_TRUE(CFArrayContainsValue(retaining, CFRangeMake(0, 1), same));
    CFRelease(same);
    CFRelease(retaining);
    EXPECT_EQ(CFGetRetainCount(item), 1);
    CFRelease(item);
}

TEST(CFDictionaries, SetReplaceRemoveAndCompare)
{
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    CFStringRef key = make("mChunkData");
    CFDictionarySetValue(d, key, CFSTR("first"));
    CFDictionarySetValue(d, CFSTR("mChunkData"), CFSTR("second")); // equal key replaces
    // Add leaves an existing key alone and replace ignores an absent one, so the count stays 1 and
    // the value stays "second".
    CFDictionaryAddValue(d, key, CFSTR("ignored"));
    CFDictionaryReplaceValue(d, CFSTR("absent"), CFSTR("ignored"));
    EXPECT_EQ(CFDictionaryGetCount(d), 1);
    EXPECT_TRUE(CFEqual(CFDictionaryGetValue(d, key), CFSTR("second")));
    // 700 more entries make the table grow well past a handful. The dictionary retains key and
    // number, so both are released straight after the insertion.
    for (int i = 0; i < 700; ++i)
    {
        CFStringRef k = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("param %d"), i);
        SInt32 v = i;
        CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
        CFDictionarySetValue(d, k, n);
        CFRelease(k);
        CFRelease(n);
    }
    CFDictionaryRef copy = CFDictionaryCreateCopy(nullptr, d);
    EXPECT_TRUE(CFEqual(copy, d));
    CFDictionaryRemoveValue(d, CFSTR("param 350"));
    EXPECT_FALSE(CFDictionaryContainsKey(d, CFSTR("param 350")));
    EXPECT_TRUE(CFDictionaryContainsKey(d, CFSTR("param 351")));
    EXPECT_FALSE(CFEqual(copy, d));
    // Room for the first key and the 700 added in the loop. The copy still holds all 701, as the
    // removal touched just the original.
    const void* keys[701];
    CFDictionaryGetKeysAndValues(copy, keys, nullptr);
    EXPECT_TRUE(CFEqual(keys[0], CFSTR("mChunkData"))); // insertion order
    CFRelease(copy);
    CFRelease(d);
    // Both dictionaries are gone, so the test's own reference must be the last one; a higher count
    // would mean a key was not released.
    EXPECT_EQ(CFGetRetainCount(key), 1);
    CFRelease(key);
}

TEST(CFDictionaries, CopyStringKeysAreCopiedAndNullCallbacksCompareAddresses)
{
    CFMutableStringRef key = CFStringCreateMutable(nullptr, 0);
    CFStringAppend(key, CFSTR("name"));
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(
        nullptr, 0, &kCFCopyStringDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // These callbacks store a copy of the key. Were the mutable string itself stored, the append
    // below would change a key inside the table and the lookup of "name" would fail.
    CFDictionarySetValue(d, key, kCFBooleanTrue);
    CFStringAppend(key, CFSTR(" changed"));
    EXPECT_TRUE(CFDictionaryContainsKey(d, CFSTR("name")));
    CFRelease(d);
    CFRelease(key);

    int a = 1, b = 1;
    CFMutableDictionaryRef plain = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
    CFDictionarySetValue(plain, &a, &b);
    EXPECT_EQ(CFDictionaryGetValue(plain, &a), &b);
    // a and b hold the same number but lie at different addresses, and without callbacks only the
    // address counts.
    EXPECT_EQ(CFDictionaryGetValue(plain, &b), nullptr);
    CFRelease(plain);
}

} // namespace
