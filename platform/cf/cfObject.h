// The object model behind every Core Foundation type of this platform: an atomic reference
// count, a type id and virtual equality, hashing, description and destruction.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <atomic>
#include <climits>
#include <string>

namespace cf
{

enum TypeId : CFTypeID
{
    kTypeNull = 1,
    kTypeAllocator = 2,
    kTypeString = 7,
    kTypeData = 8,
    kTypeNumber = 9,
    kTypeBoolean = 10,
    kTypeArray = 11,
    kTypeDictionary = 12,
    kTypeError = 13,
    kTypeURL = 14,
    kTypeBundle = 15,
    kTypeRunLoop = 16,
    kTypeRunLoopSource = 17,
    kTypeRunLoopTimer = 18,
    kTypeDate = 19
};

// Prints "CoreFoundation: <call>: <what>" to stderr and aborts: the platform's answer to misuse
// that would crash on the real one.
[[noreturn]] void fatal(const char* call, const char* what);

// Aborts through fatal(call, what) unless range lies inside a sequence of count items.
void checkSubrange(CFRange range, size_t count, const char* call, const char* what);

// The description of a value held by a collection: the text of its copyDescription callback, or
// its address when there is none.
std::string describeValue(CFStringRef (*copyDescription)(const void*), const void* value);

struct Object
{
    explicit Object(CFTypeID typeId) : type(typeId) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual bool equal(const Object& other) const { return this == &other; }
    virtual CFHashCode hash() const { return reinterpret_cast<CFHashCode>(this); }
    // A readable description, UTF-8.
    virtual std::string describe() const;
    // Runs when the count reaches zero; the default deletes the object. Objects that others can
    // find without a reference (living bundles) override it to leave their registry first.
    virtual void lastReleased() { delete this; }

    // Retains only while the count is above zero (for registries that hold no reference).
    bool retainIfAlive()
    {
        CFIndex count = refCount.load(std::memory_order_relaxed);
        while (count > 0)
        {
            if (refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
                return true;
        }
        return false;
    }

    const CFTypeID type;
    std::atomic<CFIndex> refCount{1};
    bool immortal = false;
};

inline const Object* object(CFTypeRef ref)
{
    return static_cast<const Object*>(ref);
}

// The object ref as a T of type id, aborting (naming call) on NULL or another type.
template <class T> const T* as(CFTypeRef ref, CFTypeID typeId, const char* call)
{
    if (!ref)
        fatal(call, "NULL object");
    const Object* obj = object(ref);
    if (obj->type != typeId)
        fatal(call, "object of the wrong type");
    return static_cast<const T*>(obj);
}

template <class T> T* asMutable(CFTypeRef ref, CFTypeID typeId, const char* call)
{
    const T* obj = as<T>(ref, typeId, call);
    if (!obj->isMutable)
        fatal(call, "changing an immutable object");
    return const_cast<T*>(obj);
}

inline bool isType(CFTypeRef ref, CFTypeID typeId)
{
    return ref && object(ref)->type == typeId;
}

// Marks an object that is never freed (constants).
template <class T> T* immortal(T* obj)
{
    obj->immortal = true;
    return obj;
}

// Strings (cfString.cpp), for the other pieces of the platform.
CFStringRef makeString(const std::string& utf8); // NULL for invalid UTF-8
bool toUtf8(CFStringRef str, std::string& out);  // false for unpaired surrogates
std::string utf8OrEmpty(CFStringRef str);
std::string describe(CFTypeRef ref); // "(null)" for NULL

// Mac Roman <-> Unicode for 8-bit texts (cfString.cpp).
char16_t macRomanToUnicode(unsigned char byte);
bool unicodeToMacRoman(char16_t ch, unsigned char& byte);
std::string macRomanToUtf8(const unsigned char* bytes, size_t length);

// RAII owner of one CF reference.
template <class Ref> class Owned
{
public:
    Owned() = default;
    explicit Owned(Ref ref) : ref_(ref) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : ref_(other.ref_) { other.ref_ = nullptr; }
    Owned& operator=(Owned&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            ref_ = other.ref_;
            other.ref_ = nullptr;
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    void reset(Ref ref = nullptr)
    {
        if (ref_)
            CFRelease(ref_);
        ref_ = ref;
    }
    Ref release()
    {
        Ref ref = ref_;
        ref_ = nullptr;
        return ref;
    }
    Ref get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    Ref ref_ = nullptr;
};

} // namespace cf
