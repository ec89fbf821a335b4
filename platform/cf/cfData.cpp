// Data: immutable and mutable byte buffers, also over bytes the caller keeps.
#include "cf/cfObject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Holds bytes in one of two ways: a copy in owned, or a pointer to bytes kept elsewhere in
// external. A non-null external decides which, and bytes() and size() hide the difference from
// readers. The functions that change data work on owned directly, after checks of range and
// capacity that stop the process on misuse. CFDataCreate and CFDataCreateWithBytesNoCopy instead
// answer bad arguments with null.
struct __CFData final : cf::Object
{
    __CFData() : Object(cf::kTypeData) {}
    ~__CFData() override
    {
        if (external && freeExternal)
            std::free(const_cast<UInt8*>(external));
    }

    const UInt8* bytes() const { return external ? external : owned.data(); }
    size_t size() const { return external ? externalLength : owned.size(); }

    bool equal(const Object& other) const override
    {
        const auto& d = static_cast<const __CFData&>(other);
        // Empty buffers are settled before memcmp, which must not be given the null pointer an
        // empty vector may return.
        return size() == d.size() && (size() == 0 || std::memcmp(bytes(), d.bytes(), size()) == 0);
    }
    CFHashCode hash() const override
    {
        CFHashCode h = 1469598103934665603UL;
        // Only the first 80 bytes and the length count, which bounds the cost for large data.
        // Longer buffers that differ later share a hash, and equal tells them apart. Changing
        // mutable data changes its hash, so it must not be altered while it serves as a key.
        size_t n = size() < 80 ? size() : 80;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ bytes()[i]) * 1099511628211UL;
        return h ^ size();
    }
    std::string describe() const override
    {
        char head[48];
        std::snprintf(head, sizeof head, "<CFData %zu bytes: ", size());
        std::string text = head;
        // Shows at most 32 bytes: data of 40 bytes prints 64 hex digits followed by "...>".
        size_t n = size() < 32 ? size() : 32;
        for (size_t i = 0; i < n; ++i)
        {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", bytes()[i]);
            text += hex;
        }
        return text + (size() > n ? "...>" : ">");
    }

    std::vector<UInt8> owned;
    const UInt8* external = nullptr; // bytes not copied (immutable data only)
    size_t externalLength = 0;
    bool freeExternal = false;
    bool isMutable = false;
    // Greatest length allowed for mutable data; 0 means no limit.
    CFIndex capacity = 0;
};

using namespace cf;

namespace
{

const __CFData* data(CFDataRef ref, const char* call)
{
    return as<__CFData>(ref, kTypeData, call);
}

__CFData* mutableData(CFMutableDataRef ref, const char* call)
{
    return asMutable<__CFData>(ref, kTypeData, call);
}

void checkCapacity(const __CFData* d, size_t length, const char* call)
{
    if (d->capacity > 0 && length > static_cast<size_t>(d->capacity))
        fatal(call, "length beyond the capacity");
}

void checkRange(const __CFData* d, CFRange range, const char* call)
{
    checkSubrange(range, d->size(), call, "range outside the data");
}

} // namespace

CFTypeID CFDataGetTypeID(void)
{
    return kTypeData;
}

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length)
{
    if (length < 0 || (!bytes && length > 0))
        return nullptr;
    auto* d = new __CFData;
    if (length > 0)
        d->owned.assign(bytes, bytes + length);
    return d;
}

CFDataRef CFDataCreateWithBytesNoCopy(CFAllocatorRef, const UInt8* bytes, CFIndex length,
                                      CFAllocatorRef bytesDeallocator)
{
    if (length < 0 || (!bytes && length > 0))
        return nullptr;
    auto* d = new __CFData;
    // The bytes are not copied, so they must stay valid and unchanged for as long as this object
    // lives.
    d->external = bytes;
    d->externalLength = static_cast<size_t>(length);
    // Any deallocator but kCFAllocatorNull, the null default included, means that the destructor
    // calls free, so the bytes must then come from malloc.
    d->freeExternal = bytesDeallocator != kCFAllocatorNull;
    if (!bytes)
    {
        static const UInt8 kNothing = 0;
        // Gives empty data a non-null pointer. It points to a static byte, so freeing must be
        // switched off.
        d->external = &kNothing;
        d->freeExternal = false;
    }
    return d;
}

CFDataRef CFDataCreateCopy(CFAllocatorRef, CFDataRef ref)
{
    const __CFData* d = data(ref, "CFDataCreateCopy");
    // Immutable data cannot change, so another reference serves as the copy. Mutable data is
    // really copied, which keeps later edits out of the result.
    if (!d->isMutable)
        return static_cast<CFDataRef>(CFRetain(ref));
    return CFDataCreate(nullptr, d->bytes(), static_cast<CFIndex>(d->size()));
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex capacity)
{
    auto* d = new __CFData;
    d->isMutable = true;
    d->capacity = capacity > 0 ? capacity : 0;
    return d;
}

CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFDataRef ref)
{
    const __CFData* source = data(ref, "CFDataCreateMutableCopy");
    auto* d = new __CFData;
    d->isMutable = true;
    d->capacity = capacity > 0 ? capacity : 0;
    // A source longer than the requested capacity stops the process; it is not cut short.
    checkCapacity(d, source->size(), "CFDataCreateMutableCopy");
    d->owned.assign(source->bytes(), source->bytes() + source->size());
    return d;
}

CFIndex CFDataGetLength(CFDataRef ref)
{
    return static_cast<CFIndex>(data(ref, "CFDataGetLength")->size());
}

const UInt8* CFDataGetBytePtr(CFDataRef ref)
{
    return data(ref, "CFDataGetBytePtr")->bytes();
}

UInt8* CFDataGetMutableBytePtr(CFMutableDataRef ref)
{
    // The pointer holds only until the length next changes, since the vector may then move its
    // storage.
    return mutableData(ref, "CFDataGetMutableBytePtr")->owned.data();
}

void CFDataGetBytes(CFDataRef ref, CFRange range, UInt8* buffer)
{
    const __CFData* d = data(ref, "CFDataGetBytes");
    checkRange(d, range, "CFDataGetBytes");
    if (range.length > 0)
        std::memcpy(buffer, d->bytes() + range.location, static_cast<size_t>(range.length));
}

void CFDataSetLength(CFMutableDataRef ref, CFIndex length)
{
    __CFData* d = mutableData(ref, "CFDataSetLength");
    if (length < 0)
        fatal("CFDataSetLength", "negative length");
    checkCapacity(d, static_cast<size_t>(length), "CFDataSetLength");
    // Growing fills the new bytes with zero; shrinking drops the tail.
    d->owned.resize(static_cast<size_t>(length), 0);
}

void CFDataIncreaseLength(CFMutableDataRef ref, CFIndex extraLength)
{
    __CFData* d = mutableData(ref, "CFDataIncreaseLength");
    if (extraLength < 0)
        fatal("CFDataIncreaseLength", "negative length");
    // Goes through CFDataSetLength for its capacity check and zero filling.
    CFDataSetLength(ref, static_cast<CFIndex>(d->owned.size()) + extraLength);
}

void CFDataAppendBytes(CFMutableDataRef ref, const UInt8* bytes, CFIndex length)
{
    __CFData* d = mutableData(ref, "CFDataAppendBytes");
    if (length <= 0 || !bytes)
        return;
    checkCapacity(d, d->owned.size() + static_cast<size_t>(length), "CFDataAppendBytes");
    d->owned.insert(d->owned.end(), bytes, bytes + length);
}

void CFDataReplaceBytes(CFMutableDataRef ref, CFRange range, const UInt8* newBytes,
                        CFIndex newLength)
{
    __CFData* d = mutableData(ref, "CFDataReplaceBytes");
    checkRange(d, range, "CFDataReplaceBytes");
    if (newLength < 0 || (!newBytes && newLength > 0))
        fatal("CFDataReplaceBytes", "bad bytes");
    // Tests the final length before anything changes: 10 bytes with 3 replaced by 5 make 12.
    checkCapacity(
        d, d->owned.size() - static_cast<size_t>(range.length) + static_cast<size_t>(newLength),
        "CFDataReplaceBytes");
    // Copied first because newBytes may point into this same buffer, whose contents the erase
    // below shifts.
    std::vector<UInt8> replacement(newBytes, newBytes + newLength);
    auto at = d->owned.begin() + range.location;
    d->owned.erase(at, at + range.length);
    d->owned.insert(d->owned.begin() + range.location, replacement.begin(), replacement.end());
}

void CFDataDeleteBytes(CFMutableDataRef ref, CFRange range)
{
    // Null bytes are accepted here because the new length is 0.
    CFDataReplaceBytes(ref, range, nullptr, 0);
}
