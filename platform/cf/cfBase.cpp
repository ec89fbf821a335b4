// Reference counting, type ids, equality, hashing and descriptions shared by every CF type.
#include "cf/cfObject.h"

#include <cstdio>
#include <cstdlib>

namespace cf
{

// Carries out the operations that work on an object of any type: counting references, comparing,
// hashing, describing and naming types. The public calls that take a reference turn it into its
// Object and then read the shared fields or call a virtual method that the concrete type
// overrides. NULL stops the process through fatal, except in CFShow, which prints it. Immortal
// objects, such as the allocators and kCFNull, pass through retain and release untouched.
void fatal(const char* call, const char* what)
{
    std::fprintf(stderr, "CoreFoundation: %s: %s\n", call, what);
    std::fflush(stderr);
    std::abort();
}

std::string Object::describe() const
{
    char text[64];
    std::snprintf(text, sizeof text, "<CFType %lu %p>", static_cast<unsigned long>(type),
                  static_cast<const void*>(this));
    return text;
}

std::string describe(CFTypeRef ref)
{
    return ref ? object(ref)->describe() : "(null)";
}

// Location is tested against count first, so the subtraction cannot wrap below zero, and no sum of
// location and length is formed that could overflow. With count 5, location 5 and length 0 pass,
// while location 3 and length 3 fail because only 2 items remain.
void checkSubrange(CFRange range, size_t count, const char* call, const char* what)
{
    if (range.location < 0 || range.length < 0 || static_cast<size_t>(range.location) > count ||
        static_cast<size_t>(range.length) > count - static_cast<size_t>(range.location))
        fatal(call, what);
}

std::string describeValue(CFStringRef (*copyDescription)(const void*), const void* value)
{
    if (!copyDescription)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%p", value);
        return text;
    }
    // The callback hands over a reference, so it is released here once its text has been copied; a
    // null result skips the release.
    CFStringRef d = copyDescription(value);
    std::string text = utf8OrEmpty(d);
    if (d)
        CFRelease(d);
    return text;
}

} // namespace cf

struct __CFAllocator final : cf::Object
{
    explicit __CFAllocator(const char* allocatorName)
        : Object(cf::kTypeAllocator), name(allocatorName)
    {
    }
    std::string describe() const override { return std::string("<CFAllocator ") + name + ">"; }
    const char* name;
};
struct __CFNull final : cf::Object
{
    __CFNull() : Object(cf::kTypeNull) {}
    std::string describe() const override { return "<CFNull>"; }
};

using namespace cf;

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFAllocatorRef kCFAllocatorSystemDefault = immortal(new __CFAllocator("system default"));
const CFAllocatorRef kCFAllocatorMalloc = immortal(new __CFAllocator("malloc"));
// CFDataCreateWithBytesNoCopy compares against this address to learn that the caller keeps
// ownership of the bytes.
const CFAllocatorRef kCFAllocatorNull = immortal(new __CFAllocator("null"));
const CFNullRef kCFNull = immortal(new __CFNull);

CFTypeID CFNullGetTypeID(void)
{
    return kTypeNull;
}

CFTypeRef CFRetain(CFTypeRef cf)
{
    if (!cf)
        fatal("CFRetain", "NULL object");
    Object* obj = const_cast<Object*>(object(cf));
    if (obj->immortal)
        return cf;
    // fetch_add returns the count before the addition, so zero or less means the last reference
    // was already gone. Relaxed order is enough because the caller must already hold a reference.
    if (obj->refCount.fetch_add(1, std::memory_order_relaxed) <= 0)
        fatal("CFRetain", "object already freed");
    return cf;
}

void CFRelease(CFTypeRef cf)
{
    if (!cf)
        fatal("CFRelease", "NULL object");
    Object* obj = const_cast<Object*>(object(cf));
    if (obj->immortal)
        return;
    // Acquire-release order makes writes by threads that released earlier visible to the thread
    // that ends the object.
    CFIndex before = obj->refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (before == 1)
    {
        // A hook rather than a plain delete, so that a type can do work first; __CFBundle leaves
        // its list of living bundles here.
        obj->lastReleased();
    }
    else if (before <= 0)
    {
        fatal("CFRelease", "object already freed");
    }
}

CFIndex CFGetRetainCount(CFTypeRef cf)
{
    if (!cf)
        fatal("CFGetRetainCount", "NULL object");
    const Object* obj = object(cf);
    // For other objects this is a snapshot that another thread may change at once, so it suits
    // diagnostics, not decisions about ownership.
    return obj->immortal ? LONG_MAX : obj->refCount.load(std::memory_order_relaxed);
}

CFTypeID CFGetTypeID(CFTypeRef cf)
{
    if (!cf)
        fatal("CFGetTypeID", "NULL object");
    return object(cf)->type;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b)
{
    if (!a || !b)
        fatal("CFEqual", "NULL object");
    if (a == b)
        return true;
    const Object* x = object(a);
    const Object* y = object(b);
    // Overrides of equal rely on this test: __CFData casts the other object to its own type
    // without checking.
    if (x->type != y->type)
        return false;
    return x->equal(*y);
}

CFHashCode CFHash(CFTypeRef cf)
{
    if (!cf)
        fatal("CFHash", "NULL object");
    return object(cf)->hash();
}

CFStringRef CFCopyDescription(CFTypeRef cf)
{
    if (!cf)
        fatal("CFCopyDescription", "NULL object");
    CFStringRef text = makeString(object(cf)->describe());
    return text ? text : makeString("<undescribable>");
}

CFStringRef CFCopyTypeIDDescription(CFTypeID type)
{
    // An id not listed below keeps this general name, so an unknown type still gets a description.
    const char* name = "CFType";
    switch (type)
    {
    case kTypeNull:
        name = "CFNull";
        break;
    case kTypeAllocator:
        name = "CFAllocator";
        break;
    case kTypeString:
        name = "CFString";
        break;
    case kTypeData:
        name = "CFData";
        break;
    case kTypeNumber:
        name = "CFNumber";
        break;
    case kTypeBoolean:
        name = "CFBoolean";
        break;
    case kTypeArray:
        name = "CFArray";
        break;
    case kTypeDictionary:
        name = "CFDictionary";
        break;
    case kTypeError:
        name = "CFError";
        break;
    case kTypeURL:
        name = "CFURL";
        break;
    case kTypeBundle:
        name = "CFBundle";
        break;
    case kTypeRunLoop:
        name = "CFRunLoop";
        break;
    case kTypeRunLoopSource:
        name = "CFRunLoopSource";
        break;
    case kTypeRunLoopTimer:
        name = "CFRunLoopTimer";
        break;
    case kTypeDate:
        name = "CFDate";
        break;
    default:
        break;
    }
    return makeString(name);
}

void CFShow(CFTypeRef obj)
{
    std::string text = describe(obj);
    std::fprintf(stderr, "%s\n", text.c_str());
}
