// Core Foundation strings: immutable and mutable Unicode strings (UTF-16 code units inside),
// created from and converted to Mac Roman, ASCII, ISO Latin 1, UTF-8 and UTF-16 bytes.
//
// Conversions are exact: creating a string from bytes that are not valid in the named encoding
// gives NULL, and converting a string to an encoding that cannot hold one of its characters fails
// (returns false or 0) unless a loss byte is given where the call takes one.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFData.h>

CF_EXTERN_C_BEGIN

typedef UInt32 CFStringEncoding;

enum
{
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingWindowsLatin1 = 0x0500,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingNextStepLatin = 0x0B01,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUnicode = 0x0100,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingNonLossyASCII = 0x0BFF,
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingUTF16BE = 0x10000100,
    kCFStringEncodingUTF16LE = 0x14000100,
    kCFStringEncodingInvalidId = 0xffffffffU
};

typedef CFOptionFlags CFStringCompareFlags;
enum
{
    kCFCompareCaseInsensitive = 1, // ASCII letters only
    kCFCompareBackwards = 4,
    kCFCompareAnchored = 8,
    kCFCompareNonliteral = 16, // accepted, no effect
    kCFCompareLocalized = 32,  // accepted, no effect
    kCFCompareNumerically = 64 // runs of ASCII digits compare by value
};

// A constant string from a C string literal (ASCII or UTF-8): immortal and uniqued, so two uses
// of the same literal give the same object. Never released.
#define CFSTR(cStr) __CFStringMakeConstantString("" cStr "")
CF_EXPORT CFStringRef __CFStringMakeConstantString(const char* cStr);

CF_EXPORT CFTypeID CFStringGetTypeID(void);

// A string from a zero-terminated C string in the given encoding; NULL when cStr is NULL or not
// valid in that encoding.
CF_EXPORT CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr,
                                                CFStringEncoding encoding);
// A string from numBytes bytes; isExternalRepresentation allows a UTF-8 or UTF-16 byte order
// mark (UTF-16 without a mark is then big-endian). NULL on invalid input.
CF_EXPORT CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes,
                                              CFIndex numBytes, CFStringEncoding encoding,
                                              Boolean isExternalRepresentation);
// A string from UTF-16 code units.
CF_EXPORT CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                                   CFIndex numChars);
// A string from a Pascal string (length byte first) in the given encoding.
CF_EXPORT CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr,
                                                     CFStringEncoding encoding);
// An immutable copy.
CF_EXPORT CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);
// The characters of range.
CF_EXPORT CFStringRef CFStringCreateWithSubstring(CFAllocatorRef alloc, CFStringRef str,
                                                  CFRange range);
// printf-style formatting (format given as a CF string). "%@" (an object's description) is
// supported as a whole conversion; other conversions follow vsnprintf.
CF_EXPORT CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFTypeRef formatOptions,
                                               CFStringRef format, ...);
CF_EXPORT CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc,
                                                           CFTypeRef formatOptions,
                                                           CFStringRef format, va_list arguments);

// Mutable strings. maxLength 0 means unlimited.
CF_EXPORT CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CF_EXPORT CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength,
                                                       CFStringRef str);
CF_EXPORT void CFStringAppend(CFMutableStringRef str, CFStringRef appended);
// Appends a C string; invalid bytes append nothing.
CF_EXPORT void CFStringAppendCString(CFMutableStringRef str, const char* cStr,
                                     CFStringEncoding encoding);
CF_EXPORT void CFStringAppendCharacters(CFMutableStringRef str, const UniChar* chars,
                                        CFIndex numChars);
CF_EXPORT void CFStringAppendFormat(CFMutableStringRef str, CFTypeRef formatOptions,
                                    CFStringRef format, ...);
CF_EXPORT void CFStringInsert(CFMutableStringRef str, CFIndex index, CFStringRef inserted);
CF_EXPORT void CFStringDelete(CFMutableStringRef str, CFRange range);
CF_EXPORT void CFStringReplaceAll(CFMutableStringRef str, CFStringRef replacement);

// Length in UTF-16 code units.
CF_EXPORT CFIndex CFStringGetLength(CFStringRef str);
CF_EXPORT UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex index);
CF_EXPORT void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer);

// Copies the string as a zero-terminated C string in the encoding; false (and an empty buffer
// when bufferSize > 0) when it does not fit or a character cannot be encoded.
CF_EXPORT Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize,
                                     CFStringEncoding encoding);
// A pointer to the string's own zero-terminated bytes in the encoding when it keeps them
// (immutable strings keep UTF-8, and so serve ASCII and Mac Roman while they are ASCII); NULL
// otherwise. Valid while the string lives.
CF_EXPORT const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding);
// Copies the string as a Pascal string (at most bufferSize - 1 bytes); false when it does not fit.
CF_EXPORT Boolean CFStringGetPascalString(CFStringRef str, StringPtr buffer, CFIndex bufferSize,
                                          CFStringEncoding encoding);
// Converts the characters of range into buffer (NULL: only count). lossByte 0 stops at the first
// character the encoding cannot hold; otherwise that byte stands for it. Returns the number of
// characters converted and the bytes used in *usedBufLen.
CF_EXPORT CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding,
                                   UInt8 lossByte, Boolean isExternalRepresentation, UInt8* buffer,
                                   CFIndex maxBufLen, CFIndex* usedBufLen);
// The largest number of bytes length code units can take in the encoding (no terminator).
CF_EXPORT CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
CF_EXPORT Boolean CFStringIsEncodingAvailable(CFStringEncoding encoding);
CF_EXPORT CFStringEncoding CFStringGetSystemEncoding(void); // Mac Roman
// The encoded bytes of the whole string; NULL when a character cannot be encoded and lossByte is 0.
CF_EXPORT CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef alloc, CFStringRef str,
                                                         CFStringEncoding encoding, UInt8 lossByte);

// Code-unit order (ASCII case folded with kCFCompareCaseInsensitive).
CF_EXPORT CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b,
                                             CFStringCompareFlags options);
CF_EXPORT CFComparisonResult CFStringCompareWithOptions(CFStringRef a, CFStringRef b,
                                                        CFRange rangeToCompare,
                                                        CFStringCompareFlags options);
CF_EXPORT Boolean CFStringHasPrefix(CFStringRef str, CFStringRef prefix);
CF_EXPORT Boolean CFStringHasSuffix(CFStringRef str, CFStringRef suffix);
// The first (or, with kCFCompareBackwards, last) occurrence; {kCFNotFound, 0} when none.
CF_EXPORT CFRange CFStringFind(CFStringRef str, CFStringRef toFind, CFStringCompareFlags options);
// Decimal value of the leading integer (after white space); 0 when none.
CF_EXPORT SInt32 CFStringGetIntValue(CFStringRef str);
CF_EXPORT double CFStringGetDoubleValue(CFStringRef str);

CF_EXTERN_C_END
