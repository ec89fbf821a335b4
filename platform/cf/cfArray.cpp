// Arrays of pointer-sized values, with CF-object callbacks or plain pointers.
#include "cf/cfObject.h"

#include <algorithm>
#include <vector>

namespace
{

// Implements CFArray as a vector of pointers plus a copy of the creator's callbacks, which decide
// whether values are retained, released and compared as objects or handled as bare pointers. The
// public calls turn a reference into a __CFArray through array or mutableArray, check the index,
// range or capacity, and then work on the vector; a failed index or capacity check ends in fatal.
// Values are retained as they enter and released as they leave, whether by removal, replacement or
// the array's destruction. The array takes no lock of its own, so callers must serialise changes.
const void* retainValue(CFAllocatorRef, const void* value)
{
    return CFRetain(value);
}
void releaseValue(CFAllocatorRef, const void* value)
{
    CFRelease(value);
}

} // namespace

// The order is version, retain, release, description, equality. The two wrappers are needed
// because the callbacks receive an allocator, which CFRetain and CFRelease do not take.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainValue, releaseValue, CFCopyDescription,
                                                CFEqual};

struct __CFArray final : cf::Object
{
    __CFArray() : Object(cf::kTypeArray) {}
    ~__CFArray() override
    {
        if (callBacks.release)
            for (const void* v : values)
                callBacks.release(nullptr, v);
    }

    // Identical pointers match without asking the callback. With no equal callback, identity is
    // the only way to match.
    bool same(const void* a, const void* b) const
    {
        return a == b || (callBacks.equal && callBacks.equal(a, b));
    }
    const void* retained(const void* v) const
    {
        return callBacks.retain ? callBacks.retain(nullptr, v) : v;
    }
    void dropValue(const void* v) const
    {
        if (callBacks.release)
            callBacks.release(nullptr, v);
    }

    bool equal(const Object& other) const override
    {
        // The cast is unchecked, so the caller must pass only another array.
        const auto& o = static_cast<const __CFArray&>(other);
        if (values.size() != o.values.size())
            return false;
        // Order counts, and this array's callbacks decide; those of the other array are not
        // consulted.
        for (size_t k = 0; k < values.size(); ++k)
            if (!same(values[k], o.values[k]))
                return false;
        return true;
    }
    // Equal arrays have equal counts, so equal arrays hash alike as they must. Different arrays of
    // the same length collide.
    CFHashCode hash() const override { return values.size(); }
    std::string describe() const override
    {
        std::string text = "(";
        for (size_t k = 0; k < values.size(); ++k)
        {
            if (k)
                text += ", ";
            text += cf::describeValue(callBacks.copyDescription, values[k]);
        }
        return text + ")";
    }

    std::vector<const void*> values;
    // All null until newArray copies a caller's set, which makes the values plain pointers that
    // are neither retained nor released.
    CFArrayCallBacks callBacks = {0, nullptr, nullptr, nullptr, nullptr};
    bool isMutable = false;
    // 0 means no limit; a positive value is a hard maximum enforced by checkGrow.
    CFIndex capacity = 0;
};

using namespace cf;

namespace
{

const __CFArray* array(CFArrayRef ref, const char* call)
{
    return as<__CFArray>(ref, kTypeArray, call);
}

__CFArray* mutableArray(CFMutableArrayRef ref, const char* call)
{
    return asMutable<__CFArray>(ref, kTypeArray, call);
}

void checkRange(const __CFArray* a, CFRange range, const char* call)
{
    checkSubrange(range, a->values.size(), call, "range outside the array");
}

// The limit is exclusive. Callers pass the count for existing values and the count plus one for an
// insertion, so with three values a read accepts 0 to 2 and an insertion 0 to 3.
void checkIndex(const __CFArray* a, CFIndex idx, size_t limit, const char* call)
{
    (void)a;
    if (idx < 0 || static_cast<size_t>(idx) >= limit)
        fatal(call, "index outside the array");
}

// Has to run before a value is added: with capacity 5 it passes at four values and fails at five.
void checkGrow(const __CFArray* a, const char* call)
{
    if (a->capacity > 0 && a->values.size() >= static_cast<size_t>(a->capacity))
        fatal(call, "count beyond the capacity");
}

__CFArray* newArray(const CFArrayCallBacks* callBacks, bool isMutable, CFIndex capacity)
{
    auto* a = new __CFArray;
    if (callBacks)
        a->callBacks = *callBacks;
    a->isMutable = isMutable;
    // A negative capacity is stored as 0, so it too means no limit.
    a->capacity = capacity > 0 ? capacity : 0;
    return a;
}

} // namespace

CFTypeID CFArrayGetTypeID(void)
{
    return kTypeArray;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks)
{
    // Null values are accepted only with a count of zero, which gives an empty array. Bad
    // arguments return null here instead of ending in fatal.
    if (numValues < 0 || (!values && numValues > 0))
        return nullptr;
    __CFArray* a = newArray(callBacks, false, 0);
    a->values.reserve(static_cast<size_t>(numValues));
    for (CFIndex k = 0; k < numValues; ++k)
        a->values.push_back(a->retained(values[k]));
    return a;
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef ref)
{
    const __CFArray* source = array(ref, "CFArrayCreateCopy");
    // An immutable array cannot change, so another reference serves as the copy, and the caller
    // releases it just the same. A mutable source is duplicated so that later edits do not show
    // through.
    if (!source->isMutable)
        return static_cast<CFArrayRef>(CFRetain(ref));
    // The copy takes the source's callbacks so that its retains are matched by the right releases.
    __CFArray* a = newArray(&source->callBacks, false, 0);
    for (const void* v : source->values)
        a->values.push_back(a->retained(v));
    return a;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks)
{
    return newArray(callBacks, true, capacity);
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex capacity, CFArrayRef ref)
{
    const __CFArray* source = array(ref, "CFArrayCreateMutableCopy");
    __CFArray* a = newArray(&source->callBacks, true, capacity);
    if (a->capacity > 0 && source->values.size() > static_cast<size_t>(a->capacity))
        fatal("CFArrayCreateMutableCopy", "count beyond the capacity");
    for (const void* v : source->values)
        a->values.push_back(a->retained(v));
    return a;
}

CFIndex CFArrayGetCount(CFArrayRef ref)
{
    return static_cast<CFIndex>(array(ref, "CFArrayGetCount")->values.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef ref, CFIndex idx)
{
    const __CFArray* a = array(ref, "CFArrayGetValueAtIndex");
    checkIndex(a, idx, a->values.size(), "CFArrayGetValueAtIndex");
    // Returned without a retain, so a caller that needs the value after it leaves the array must
    // retain it.
    return a->values[static_cast<size_t>(idx)];
}

void CFArrayGetValues(CFArrayRef ref, CFRange range, const void** values)
{
    const __CFArray* a = array(ref, "CFArrayGetValues");
    checkRange(a, range, "CFArrayGetValues");
    // The output is indexed from 0 whatever range.location is, and must have room for range.length
    // pointers. None of them is retained.
    for (CFIndex k = 0; k < range.length; ++k)
        values[k] = a->values[static_cast<size_t>(range.location + k)];
}

CFIndex CFArrayGetCountOfValue(CFArrayRef ref, CFRange range, const void* value)
{
    const __CFArray* a = array(ref, "CFArrayGetCountOfValue");
    checkRange(a, range, "CFArrayGetCountOfValue");
    CFIndex count = 0;
    for (CFIndex k = range.location; k < range.location + range.length; ++k)
        if (a->same(a->values[static_cast<size_t>(k)], value))
            ++count;
    return count;
}

Boolean CFArrayContainsValue(CFArrayRef ref, CFRange range, const void* value)
{
    return CFArrayGetFirstIndexOfValue(ref, range, value) != kCFNotFound;
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef ref, CFRange range, const void* value)
{
    const __CFArray* a = array(ref, "CFArrayGetFirstIndexOfValue");
    checkRange(a, range, "CFArrayGetFirstIndexOfValue");
    for (CFIndex k = range.location; k < range.location + range.length; ++k)
        if (a->same(a->values[static_cast<size_t>(k)], value))
            return k;
    return kCFNotFound;
}

CFIndex CFArrayGetLastIndexOfValue(CFArrayRef ref, CFRange range, const void* value)
{
    const __CFArray* a = array(ref, "CFArrayGetLastIndexOfValue");
    checkRange(a, range, "CFArrayGetLastIndexOfValue");
    // CFIndex is signed, so the empty range {0, 0} starts k at -1 and the loop ends at once.
    for (CFIndex k = range.location + range.length - 1; k >= range.location; --k)
        if (a->same(a->values[static_cast<size_t>(k)], value))
            return k;
    return kCFNotFound;
}

void CFArrayApplyFunction(CFArrayRef ref, CFRange range, CFArrayApplierFunction applier,
                          void* context)
{
    const __CFArray* a = array(ref, "CFArrayApplyFunction");
    checkRange(a, range, "CFArrayApplyFunction");
    // The range was checked only once, before the loop, so the applier must not shorten the array.
    for (CFIndex k = range.location; k < range.location + range.length; ++k)
        applier(a->values[static_cast<size_t>(k)], context);
}

void CFArrayAppendValue(CFMutableArrayRef ref, const void* value)
{
    __CFArray* a = mutableArray(ref, "CFArrayAppendValue");
    checkGrow(a, "CFArrayAppendValue");
    a->values.push_back(a->retained(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef ref, CFIndex idx, const void* value)
{
    __CFArray* a = mutableArray(ref, "CFArrayInsertValueAtIndex");
    checkIndex(a, idx, a->values.size() + 1, "CFArrayInsertValueAtIndex");
    checkGrow(a, "CFArrayInsertValueAtIndex");
    a->values.insert(a->values.begin() + idx, a->retained(value));
}

void CFArraySetValueAtIndex(CFMutableArrayRef ref, CFIndex idx, const void* value)
{
    __CFArray* a = mutableArray(ref, "CFArraySetValueAtIndex");
    // An index equal to the count appends: index 3 on an array of three adds a fourth value. Going
    // through CFArrayAppendValue applies the capacity check, which a plain replacement does not
    // need.
    if (static_cast<size_t>(idx) == a->values.size() && idx >= 0)
    {
        CFArrayAppendValue(ref, value);
        return;
    }
    checkIndex(a, idx, a->values.size(), "CFArraySetValueAtIndex");
    const void* old = a->values[static_cast<size_t>(idx)];
    // The new value is retained before the old one is released. If both are the same object and
    // the array holds its last reference, the other order would destroy it while it is being
    // stored.
    a->values[static_cast<size_t>(idx)] = a->retained(value);
    a->dropValue(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef ref, CFIndex idx)
{
    __CFArray* a = mutableArray(ref, "CFArrayRemoveValueAtIndex");
    checkIndex(a, idx, a->values.size(), "CFArrayRemoveValueAtIndex");
    const void* old = a->values[static_cast<size_t>(idx)];
    // Taken out before it is released, so a release callback that looks at the array does not meet
    // the dying value.
    a->values.erase(a->values.begin() + idx);
    a->dropValue(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef ref)
{
    __CFArray* a = mutableArray(ref, "CFArrayRemoveAllValues");
    std::vector<const void*> old;
    // Empties the array before any release, so a callback that reaches the array sees it empty and
    // cannot disturb the loop below.
    old.swap(a->values);
    for (const void* v : old)
        a->dropValue(v);
}

void CFArrayAppendArray(CFMutableArrayRef ref, CFArrayRef other, CFRange otherRange)
{
    __CFArray* a = mutableArray(ref, "CFArrayAppendArray");
    const __CFArray* b = array(other, "CFArrayAppendArray");
    checkRange(b, otherRange, "CFArrayAppendArray");
    // A copy, because other may be this same array, and push_back could then invalidate iterators
    // into the range being read.
    std::vector<const void*> items(b->values.begin() + otherRange.location,
                                   b->values.begin() + otherRange.location + otherRange.length);
    for (const void* v : items)
    {
        // Tested for each value, not for the range as a whole: with capacity 5 and four values
        // held, appending two stores the first and reaches fatal at the second.
        checkGrow(a, "CFArrayAppendArray");
        a->values.push_back(a->retained(v));
    }
}

void CFArrayExchangeValuesAtIndices(CFMutableArrayRef ref, CFIndex idx1, CFIndex idx2)
{
    __CFArray* a = mutableArray(ref, "CFArrayExchangeValuesAtIndices");
    checkIndex(a, idx1, a->values.size(), "CFArrayExchangeValuesAtIndices");
    checkIndex(a, idx2, a->values.size(), "CFArrayExchangeValuesAtIndices");
    // Both values stay in the array, so neither is retained or released.
    std::swap(a->values[static_cast<size_t>(idx1)], a->values[static_cast<size_t>(idx2)]);
}

void CFArraySortValues(CFMutableArrayRef ref, CFRange range, CFComparatorFunction comparator,
                       void* context)
{
    __CFArray* a = mutableArray(ref, "CFArraySortValues");
    checkRange(a, range, "CFArraySortValues");
    // A negative comparator result puts x before y. The sort is stable, so values that compare
    // equal keep their order; the comparator must be consistent and must not change the array.
    std::stable_sort(a->values.begin() + range.location,
                     a->values.begin() + range.location + range.length,
                     [&](const void* x, const void* y) { return comparator(x, y, context) < 0; });
}
