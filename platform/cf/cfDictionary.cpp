// Dictionaries: insertion-ordered entries with a hash index over the keys.
#include "cf/cfObject.h"

#include <unordered_map>
#include <vector>

namespace
{

// Keeps entries in a vector in insertion order and finds them through a multimap from key hash to
// vector position. The two must agree after every change, so additions and removals update both.
// The public functions check the reference first, aborting on a wrong type or on a change to an
// immutable dictionary, then look the key up and act on its position. Callback tables copied in at
// creation decide how keys and values are retained, released, compared and described; where a
// callback is null, the raw pointer is used as it is.
const void* retainObject(CFAllocatorRef, const void* value)
{
    return CFRetain(value);
}
void releaseObject(CFAllocatorRef, const void* value)
{
    CFRelease(value);
}
// The dictionary keeps its own copy of the string, so a later change to a mutable string passed as
// a key cannot leave the stored key under an outdated hash.
const void* copyStringKey(CFAllocatorRef, const void* value)
{
    return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
}

} // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, retainObject, releaseObject, CFCopyDescription, CFEqual, CFHash};
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, copyStringKey, releaseObject, CFCopyDescription, CFEqual, CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainObject, releaseObject,
                                                                    CFCopyDescription, CFEqual};

struct __CFDictionary final : cf::Object
{
    struct Entry
    {
        const void* key;
        const void* value;
        // Hash of the stored key, kept so that removeAt can rebuild the index without calling the
        // hash callback again.
        CFHashCode hash;
    };

    __CFDictionary() : Object(cf::kTypeDictionary) {}
    ~__CFDictionary() override
    {
        for (const Entry& e : entries)
            dropEntry(e);
    }

    // Without a hash callback the address is the hash, which fits sameKey comparing by address
    // when there is no equal callback.
    CFHashCode hashOf(const void* key) const
    {
        return keyCallBacks.hash ? keyCallBacks.hash(key) : reinterpret_cast<CFHashCode>(key);
    }
    // Identical pointers match without asking the callback; with no callback they are the only
    // match.
    bool sameKey(const void* a, const void* b) const
    {
        return a == b || (keyCallBacks.equal && keyCallBacks.equal(a, b));
    }
    bool sameValue(const void* a, const void* b) const
    {
        return a == b || (valueCallBacks.equal && valueCallBacks.equal(a, b));
    }
    void dropEntry(const Entry& e) const
    {
        if (keyCallBacks.release)
            keyCallBacks.release(nullptr, e.key);
        if (valueCallBacks.release)
            valueCallBacks.release(nullptr, e.value);
    }

    // Index of key's entry, or -1.
    long find(const void* key) const
    {
        CFHashCode h = hashOf(key);
        // Different keys can share a hash, so each candidate found under it is still compared with
        // sameKey.
        auto range = index.equal_range(h);
        for (auto it = range.first; it != range.second; ++it)
            if (sameKey(entries[it->second].key, key))
                return static_cast<long>(it->second);
        return -1;
    }

    // Appends without looking for the key, so the caller must know that it is absent: setValue and
    // CFDictionaryAddValue call find first, and copyOf reads from a source whose keys are already
    // distinct.
    void add(const void* key, const void* value)
    {
        // Checked before anything is retained. Capacity 0 means no limit; with capacity 2, the
        // third new key aborts.
        if (capacity > 0 && entries.size() >= static_cast<size_t>(capacity))
            cf::fatal("CFDictionary", "count beyond the capacity");
        Entry e;
        e.key = keyCallBacks.retain ? keyCallBacks.retain(nullptr, key) : key;
        e.value = valueCallBacks.retain ? valueCallBacks.retain(nullptr, value) : value;
        // Hashes the stored key, since the retain callback may return another object than the one
        // passed in.
        e.hash = hashOf(e.key);
        // The size before push_back is the new entry's position, so this must come first: the
        // third entry is indexed as 2.
        index.emplace(e.hash, entries.size());
        entries.push_back(e);
    }

    // Changes only the value. The entry keeps its key, hash and position, so the index needs no
    // update.
    void replace(size_t at, const void* value)
    {
        // The new value is retained before the old one is released: both may be the same object,
        // and releasing first could free it.
        const void* retained =
            valueCallBacks.retain ? valueCallBacks.retain(nullptr, value) : value;
        const void* old = entries[at].value;
        entries[at].value = retained;
        if (valueCallBacks.release)
            valueCallBacks.release(nullptr, old);
    }

    void removeAt(size_t at)
    {
        // Copied out because erase overwrites or destroys this slot, while its key and value still
        // have to be released.
        Entry e = entries[at];
        entries.erase(entries.begin() + static_cast<long>(at));
        // Erasing moves each later entry down by one, so the indexed positions are stale: removing
        // 0 of three entries turns 1 and 2 into 0 and 1. The rebuild makes a removal linear in the
        // count.
        index.clear();
        for (size_t k = 0; k < entries.size(); ++k)
            index.emplace(entries[k].hash, k);
        // Comes last because a release callback can run other code, which by then finds entries
        // and index in agreement.
        dropEntry(e);
    }

    // Insertion order does not matter. Keys are distinct, so equal counts plus a match for each
    // key of this dictionary are enough. Keys are looked up with the other dictionary's callbacks,
    // values compared with this one's.
    bool equal(const Object& other) const override
    {
        const auto& o = static_cast<const __CFDictionary&>(other);
        if (entries.size() != o.entries.size())
            return false;
        for (const Entry& e : entries)
        {
            long at = o.find(e.key);
            if (at < 0 || !sameValue(e.value, o.entries[static_cast<size_t>(at)].value))
                return false;
        }
        return true;
    }
    // Equal dictionaries have equal counts, so equal objects hash alike; all dictionaries of one
    // size collide.
    CFHashCode hash() const override { return entries.size(); }
    std::string describe() const override
    {
        std::string out = "{";
        for (size_t k = 0; k < entries.size(); ++k)
        {
            if (k)
                out += ", ";
            out += cf::describeValue(keyCallBacks.copyDescription, entries[k].key) + " = " +
                   cf::describeValue(valueCallBacks.copyDescription, entries[k].value);
        }
        return out + "}";
    }

    std::vector<Entry> entries;
    std::unordered_multimap<CFHashCode, size_t> index;
    CFDictionaryKeyCallBacks keyCallBacks = {0, nullptr, nullptr, nullptr, nullptr, nullptr};
    CFDictionaryValueCallBacks valueCallBacks = {0, nullptr, nullptr, nullptr, nullptr};
    // Tested by asMutable, which aborts a change while this is false.
    bool isMutable = false;
    // Largest number of entries, or 0 for no limit.
    CFIndex capacity = 0;
};

using namespace cf;

namespace
{

const __CFDictionary* dict(CFDictionaryRef ref, const char* call)
{
    return as<__CFDictionary>(ref, kTypeDictionary, call);
}

__CFDictionary* mutableDict(CFMutableDictionaryRef ref, const char* call)
{
    return asMutable<__CFDictionary>(ref, kTypeDictionary, call);
}

// A null table leaves the default of null callbacks, which stores bare pointers and compares them
// by address. A negative capacity becomes 0. The result starts with one reference, owned by the
// caller.
__CFDictionary* newDictionary(const CFDictionaryKeyCallBacks* keyCallBacks,
                              const CFDictionaryValueCallBacks* valueCallBacks, bool isMutable,
                              CFIndex capacity)
{
    auto* d = new __CFDictionary;
    if (keyCallBacks)
        d->keyCallBacks = *keyCallBacks;
    if (valueCallBacks)
        d->valueCallBacks = *valueCallBacks;
    d->isMutable = isMutable;
    d->capacity = capacity > 0 ? capacity : 0;
    return d;
}

void setValue(__CFDictionary* d, const void* key, const void* value)
{
    long at = d->find(key);
    if (at >= 0)
        d->replace(static_cast<size_t>(at), value);
    else
        d->add(key, value);
}

// Sends each entry through add, so the copy takes its own references and keeps the source's order.
__CFDictionary* copyOf(const __CFDictionary* source, bool isMutable, CFIndex capacity)
{
    __CFDictionary* d = newDictionary(&source->keyCallBacks, &source->valueCallBacks, isMutable, 0);
    for (const auto& e : source->entries)
        d->add(e.key, e.value);
    // Set only after the entries are in, so that a capacity that is too small aborts under the
    // name of the copying call instead of inside add. Three entries with capacity 2 abort here.
    d->capacity = capacity > 0 ? capacity : 0;
    if (d->capacity > 0 && d->entries.size() > static_cast<size_t>(d->capacity))
        fatal("CFDictionaryCreateMutableCopy", "count beyond the capacity");
    return d;
}

} // namespace

CFTypeID CFDictionaryGetTypeID(void)
{
    return kTypeDictionary;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values,
                                   CFIndex numValues, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks)
{
    // Null arrays are accepted only when there is nothing to read from them.
    if (numValues < 0 || ((!keys || !values) && numValues > 0))
        return nullptr;
    __CFDictionary* d = newDictionary(keyCallBacks, valueCallBacks, false, 0);
    // A repeated key keeps its first position and takes the last value: a=1, b=2, a=3 gives a=3,
    // b=2.
    for (CFIndex k = 0; k < numValues; ++k)
        setValue(d, keys[k], values[k]);
    return d;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef ref)
{
    const __CFDictionary* source = dict(ref, "CFDictionaryCreateCopy");
    // An immutable source cannot change, so a further reference to it serves as the copy. The
    // caller owes one release in both cases.
    if (!source->isMutable)
        return static_cast<CFDictionaryRef>(CFRetain(ref));
    return copyOf(source, false, 0);
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks)
{
    return newDictionary(keyCallBacks, valueCallBacks, true, capacity);
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex capacity,
                                                     CFDictionaryRef ref)
{
    return copyOf(dict(ref, "CFDictionaryCreateMutableCopy"), true, capacity);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef ref)
{
    return static_cast<CFIndex>(dict(ref, "CFDictionaryGetCount")->entries.size());
}

// NULL means either an absent key or a stored NULL; CFDictionaryGetValueIfPresent tells them
// apart. The value is returned without a retain.
const void* CFDictionaryGetValue(CFDictionaryRef ref, const void* key)
{
    const __CFDictionary* d = dict(ref, "CFDictionaryGetValue");
    long at = d->find(key);
    return at >= 0 ? d->entries[static_cast<size_t>(at)].value : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef ref, const void* key, const void** value)
{
    const __CFDictionary* d = dict(ref, "CFDictionaryGetValueIfPresent");
    long at = d->find(key);
    if (at < 0)
        return false;
    if (value)
        *value = d->entries[static_cast<size_t>(at)].value;
    return true;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef ref, const void* key)
{
    return dict(ref, "CFDictionaryContainsKey")->find(key) >= 0;
}

// The index covers keys only, so this scans the entries one by one.
Boolean CFDictionaryContainsValue(CFDictionaryRef ref, const void* value)
{
    const __CFDictionary* d = dict(ref, "CFDictionaryContainsValue");
    for (const auto& e : d->entries)
        if (d->sameValue(e.value, value))
            return true;
    return false;
}

CFIndex CFDictionaryGetCountOfKey(CFDictionaryRef ref, const void* key)
{
    return CFDictionaryContainsKey(ref, key) ? 1 : 0;
}

// Both arrays are filled in insertion order, so keys[k] belongs to values[k]. Either may be null
// to skip it; one that is given needs room for the full count.
void CFDictionaryGetKeysAndValues(CFDictionaryRef ref, const void** keys, const void** values)
{
    const __CFDictionary* d = dict(ref, "CFDictionaryGetKeysAndValues");
    for (size_t k = 0; k < d->entries.size(); ++k)
    {
        if (keys)
            keys[k] = d->entries[k].key;
        if (values)
            values[k] = d->entries[k].value;
    }
}

void CFDictionaryApplyFunction(CFDictionaryRef ref, CFDictionaryApplierFunction applier,
                               void* context)
{
    const __CFDictionary* d = dict(ref, "CFDictionaryApplyFunction");
    std::vector<__CFDictionary::Entry> snapshot = d->entries;
    for (const auto& e : snapshot)
        applier(e.key, e.value, context);
}

void CFDictionarySetValue(CFMutableDictionaryRef ref, const void* key, const void* value)
{
    setValue(mutableDict(ref, "CFDictionarySetValue"), key, value);
}

// Leaves an existing entry untouched, where CFDictionarySetValue would replace its value.
void CFDictionaryAddValue(CFMutableDictionaryRef ref, const void* key, const void* value)
{
    __CFDictionary* d = mutableDict(ref, "CFDictionaryAddValue");
    if (d->find(key) < 0)
        d->add(key, value);
}

void CFDictionaryReplaceValue(CFMutableDictionaryRef ref, const void* key, const void* value)
{
    __CFDictionary* d = mutableDict(ref, "CFDictionaryReplaceValue");
    long at = d->find(key);
    if (at >= 0)
        d->replace(static_cast<size_t>(at), value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef ref, const void* key)
{
    __CFDictionary* d = mutableDict(ref, "CFDictionaryRemoveValue");
    long at = d->find(key);
    if (at >= 0)
        d->removeAt(static_cast<size_t>(at));
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef ref)
{
    __CFDictionary* d = mutableDict(ref, "CFDictionaryRemoveAllValues");
    // The entries are moved out and the index cleared before any release, so a callback that looks
    // at the dictionary finds it empty.
    std::vector<__CFDictionary::Entry> old;
    old.swap(d->entries);
    d->index.clear();
    for (const auto& e : old)
        d->dropEntry(e);
}
