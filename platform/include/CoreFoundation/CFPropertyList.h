// Core Foundation property lists: trees of dictionaries (string keys), arrays, strings, data,
// numbers and booleans, read from and written to XML and binary form.
//
// Reading checks its input: more than kCFPropertyListMaxInputBytes bytes, nesting deeper than
// kCFPropertyListMaxDepth, truncation, text that is not a property list, a dictionary key that is
// not a string, a value of a kind this platform does not keep (dates, UIDs) and the like all give
// NULL with an error, never a partial result.
#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFError.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>

CF_EXTERN_C_BEGIN

typedef CFIndex CFPropertyListFormat;
enum
{
    kCFPropertyListOpenStepFormat = 1, // neither read nor written here
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200
};

typedef CFOptionFlags CFPropertyListMutabilityOptions;
enum
{
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2
};

// Limits of what is read (non-Apple constants of this platform).
enum
{
    kCFPropertyListMaxInputBytes = 8 * 1024 * 1024,
    kCFPropertyListMaxDepth = 256
};

// Reads XML or binary property-list bytes. *format (may be NULL) receives the form read. On
// failure returns NULL and, when error is not NULL, *error gets an error the caller releases.
CF_EXPORT CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef alloc, CFDataRef data,
                                                         CFOptionFlags options,
                                                         CFPropertyListFormat* format,
                                                         CFErrorRef* error);
// Writes plist in XML or binary form (options: 0). NULL with *error for an invalid tree.
CF_EXPORT CFDataRef CFPropertyListCreateData(CFAllocatorRef alloc, CFPropertyListRef plist,
                                             CFPropertyListFormat format, CFOptionFlags options,
                                             CFErrorRef* error);
// Older forms of the two calls: errorString (may be NULL) receives a text the caller releases.
CF_EXPORT CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef alloc, CFDataRef xmlData,
                                                            CFOptionFlags mutabilityOption,
                                                            CFStringRef* errorString);
CF_EXPORT CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef alloc, CFPropertyListRef plist);
// A copy of the whole tree with the given mutability; NULL for an invalid tree.
CF_EXPORT CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef alloc,
                                                         CFPropertyListRef plist,
                                                         CFOptionFlags mutabilityOption);
// True when plist is a valid tree that can be written in the format.
CF_EXPORT Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format);

CF_EXTERN_C_END
