// Core Foundation base: the reference-counted object model shared by every CF type.
//
// Every object starts with a retain count of 1 and is freed when CFRelease brings the count to
// zero; counts are atomic, so objects may be retained and released on any thread. Objects are not
// otherwise thread-safe: a mutable container must not be changed while another thread reads it.
// Constant strings (CFSTR) and the constant objects (kCFBooleanTrue, ...) are immortal.
// Misuse that the real platform turns into a crash (CFRelease(NULL), a function given an object
// of the wrong type, changing an immutable container) prints a line naming the call to stderr
// and aborts.
#pragma once

#include <MacTypes.h>
#include <stdarg.h>
#include <stdbool.h>

#ifdef __cplusplus
#define CF_EXTERN_C_BEGIN                                                                          \
    extern "C"                                                                                     \
    {
#define CF_EXTERN_C_END }
#else
#define CF_EXTERN_C_BEGIN
#define CF_EXTERN_C_END
#endif

#define CF_EXPORT extern __attribute__((visibility("default")))

CF_EXTERN_C_BEGIN

typedef signed long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;

typedef const void* CFTypeRef;

typedef const struct __CFString* CFStringRef;
typedef struct __CFString* CFMutableStringRef;
typedef const struct __CFAllocator* CFAllocatorRef;
typedef const struct __CFNull* CFNullRef;

typedef CFTypeRef CFPropertyListRef;

typedef struct
{
    CFIndex location;
    CFIndex length;
} CFRange;

static inline CFRange CFRangeMake(CFIndex location, CFIndex length)
{
    CFRange range;
    range.location = location;
    range.length = length;
    return range;
}

typedef CFIndex CFComparisonResult;
enum
{
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1
};

typedef CFComparisonResult (*CFComparatorFunction)(const void* a, const void* b, void* context);

enum
{
    kCFNotFound = -1
};

// Allocators are accepted for the shape of the calls; every allocation uses the C heap.
// kCFAllocatorNull matters only as a deallocator: it means "do not free"
// (CFDataCreateWithBytesNoCopy).
CF_EXPORT const CFAllocatorRef kCFAllocatorDefault; // NULL
CF_EXPORT const CFAllocatorRef kCFAllocatorSystemDefault;
CF_EXPORT const CFAllocatorRef kCFAllocatorMalloc;
CF_EXPORT const CFAllocatorRef kCFAllocatorNull;

// The null object, for containers that must hold "nothing" as a value.
CF_EXPORT const CFNullRef kCFNull;
CF_EXPORT CFTypeID CFNullGetTypeID(void);

// Adds one reference; returns cf. Aborts on NULL.
CF_EXPORT CFTypeRef CFRetain(CFTypeRef cf);
// Drops one reference and frees the object when none is left. Aborts on NULL.
CF_EXPORT void CFRelease(CFTypeRef cf);
// The current reference count (a large constant for immortal objects).
CF_EXPORT CFIndex CFGetRetainCount(CFTypeRef cf);
// The object's type, comparable with the XxxGetTypeID functions.
CF_EXPORT CFTypeID CFGetTypeID(CFTypeRef cf);
// Value equality: same type and equal contents (numbers compare by value across their types).
CF_EXPORT Boolean CFEqual(CFTypeRef a, CFTypeRef b);
// A hash consistent with CFEqual.
CF_EXPORT CFHashCode CFHash(CFTypeRef cf);
// A readable description of the object (for diagnostics); the caller releases it.
CF_EXPORT CFStringRef CFCopyDescription(CFTypeRef cf);
// A readable name of a type id ("CFString", ...); the caller releases it.
CF_EXPORT CFStringRef CFCopyTypeIDDescription(CFTypeID type);
// Prints the description of obj (or "(null)") to stderr.
CF_EXPORT void CFShow(CFTypeRef obj);

// Transfers ownership for code written for automatic reference counting: returns cf unchanged.
static inline CFTypeRef CFMakeCollectable(CFTypeRef cf)
{
    return cf;
}

CF_EXTERN_C_END
