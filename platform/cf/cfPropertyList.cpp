// Property lists: our CF trees to and from XML and binary form through libplist, with the
// input checked first (cfPropertyListCheck.cpp) so that bad input gives an error, never a
// crash or a partial tree.
#include "cf/cfObject.h"
#include "cf/cfPropertyListCheck.h"
#include "cf/cfPropertyListIO.h"

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace cf
{
namespace
{

// Most nodes a binary property list may expand to (shared objects counted per use).
constexpr uint64_t kMaxBinaryNodes = 1u << 20;

// Owns one libplist tree and frees it with plist_free on scope exit, so the early returns in
// arrayToPlist, dictionaryToPlist and the read and write functions need no cleanup. Copying is
// deleted because two owners would free the same tree twice.
struct PlistNode
{
    explicit PlistNode(plist_t n = nullptr) : node(n) {}
    ~PlistNode()
    {
        if (node)
            plist_free(node);
    }
    PlistNode(const PlistNode&) = delete;
    PlistNode& operator=(const PlistNode&) = delete;
    // Hands the tree to the caller and leaves null behind, so the destructor then frees nothing.
    // Call it only once the tree is complete.
    plist_t release() { return std::exchange(node, nullptr); }
    plist_t node;
};

// Collects count items made by item(i) (each returned retained, or null on failure) into a new
// array, left mutable when mutableContainer; null when any item fails.
template <typename MakeItem>
CFTypeRef makeArray(CFIndex count, bool mutableContainer, MakeItem&& item)
{
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (CFIndex i = 0; i < count; ++i)
    {
        // Each item arrives with one reference owned here. The append takes the array's own
        // reference, so this one is released straight after. On a null item, releasing the array
        // also drops the items gathered so far.
        CFTypeRef value = item(i);
        if (!value)
        {
            CFRelease(array);
            return nullptr;
        }
        CFArrayAppendValue(array, value);
        CFRelease(value);
    }
    if (mutableContainer)
        return array;
    CFArrayRef frozen = CFArrayCreateCopy(nullptr, array);
    CFRelease(array);
    return frozen;
}

// A filled dictionary as handed out: itself when it may stay mutable, else an immutable copy.
CFTypeRef finishDictionary(CFMutableDictionaryRef dict, bool mutableContainer)
{
    if (mutableContainer)
        return dict;
    // The caller's reference to dict is used up on both paths: it is either passed through as the
    // result or released here once the copy exists. Callers must not touch dict afterwards.
    CFDictionaryRef frozen = CFDictionaryCreateCopy(nullptr, dict);
    CFRelease(dict);
    return frozen;
}

// Declared ahead because the recursion is mutual: fromPlist calls dictionaryFromPlist, whose
// filling loop calls fromPlist for each value with depth + 1.
CFTypeRef fromPlist(plist_t node, CFOptionFlags options, int depth, std::string& error);

CFTypeRef stringFromPlist(plist_t node, bool mutableLeaves, std::string& error)
{
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    // The pointer belongs to the node, so the text is copied before use. The length given by the
    // library sets the end of the string, and a null pointer is paired with length 0 to give an
    // empty string.
    CFStringRef s = makeString(std::string(text ? text : "", text ? length : 0));
    if (!s)
    {
        error = "string that is not valid UTF-8";
        return nullptr;
    }
    if (!mutableLeaves)
        return s;
    // The mutable copy is a separate object, so the immutable string it came from has to be
    // released here. The caller gets one reference either way.
    CFMutableStringRef m = CFStringCreateMutableCopy(nullptr, 0, s);
    CFRelease(s);
    return m;
}

// Has no error text because no content is refused: bytes are taken as they are. A node without a
// byte pointer gives empty data, as the length is then forced to 0 or the append is skipped.
CFTypeRef dataFromPlist(plist_t node, bool mutableLeaves)
{
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(node, &length);
    const auto* p = reinterpret_cast<const UInt8*>(bytes);
    if (!mutableLeaves)
        return CFDataCreate(nullptr, p, static_cast<CFIndex>(p ? length : 0));
    CFMutableDataRef m = CFDataCreateMutable(nullptr, 0);
    if (p)
        CFDataAppendBytes(m, p, static_cast<CFIndex>(length));
    return m;
}

// Adds every entry of the tree's dictionary node to dict; false with the reason at the first
// key or value that cannot be read.
bool fillDictionaryFromPlist(CFMutableDictionaryRef dict, plist_t node, CFOptionFlags options,
                             int depth, std::string& error)
{
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    bool ok = true;
    for (;;)
    {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        // A null value marks the end of the iteration. The key is a heap copy that the caller must
        // free, while the value still belongs to the tree and must not be freed here.
        if (!value)
        {
            std::free(key);
            break;
        }
        CFStringRef k = makeString(key ? key : "");
        std::free(key);
        if (!k)
        {
            error = "dictionary key that is not valid UTF-8";
            ok = false;
            break;
        }
        // The key was already converted and is held at this point, so a failing value has to
        // release it before leaving the loop. Both failure paths use break rather than return so
        // that the iterator is freed below.
        CFTypeRef v = fromPlist(value, options, depth + 1, error);
        if (!v)
        {
            CFRelease(k);
            ok = false;
            break;
        }
        // The dictionary's callbacks retain both key and value, so the two local references are
        // dropped right after.
        CFDictionarySetValue(dict, k, v);
        CFRelease(k);
        CFRelease(v);
    }
    std::free(it);
    return ok;
}

CFTypeRef dictionaryFromPlist(plist_t node, CFOptionFlags options, int depth, std::string& error)
{
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    // On failure the dictionary may already hold some entries. It is released whole, so a caller
    // gets either every entry or null.
    if (!fillDictionaryFromPlist(dict, node, options, depth, error))
    {
        CFRelease(dict);
        return nullptr;
    }
    return finishDictionary(dict, options != kCFPropertyListImmutable);
}

// The Core Foundation object of a tree node (mutable as options ask); null with the reason for
// a node nested too deeply, text that is not UTF-8, or a type property lists do not carry.
CFTypeRef fromPlist(plist_t node, CFOptionFlags options, int depth, std::string& error)
{
    // The root has depth 0 and each container adds 1, so a value at exactly
    // kCFPropertyListMaxDepth is accepted and one level further is refused. This bounds the
    // recursion on the stack.
    if (depth > kCFPropertyListMaxDepth)
    {
        error = "property list nested too deeply";
        return nullptr;
    }
    // The options are compared as whole values, not tested as bits. Leaves are mutable for this
    // one option only, while containers are mutable for every value other than
    // kCFPropertyListImmutable.
    const bool mutableLeaves = options == kCFPropertyListMutableContainersAndLeaves;
    switch (plist_get_node_type(node))
    {
    case PLIST_BOOLEAN:
    {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return v ? kCFBooleanTrue : kCFBooleanFalse;
    }
    case PLIST_UINT:
    {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        // The 64 bits are kept and read as signed, which mirrors the cast in numberToPlist: -1 is
        // stored in the node as 18446744073709551615 and becomes -1 again here.
        int64_t v = static_cast<int64_t>(raw);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
    }
    case PLIST_REAL:
    {
        double v = 0;
        plist_get_real_val(node, &v);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
    }
    case PLIST_STRING:
        return stringFromPlist(node, mutableLeaves, error);
    case PLIST_DATA:
        return dataFromPlist(node, mutableLeaves);
    case PLIST_ARRAY:
        return makeArray(plist_array_get_size(node), options != kCFPropertyListImmutable,
                         [&](CFIndex i)
                         {
                             // The item still belongs to the array node; fromPlist builds a
                             // separate object from it. A failure at any index sets error and
                             // makes makeArray drop the whole array.
                             return fromPlist(plist_array_get_item(node, static_cast<uint32_t>(i)),
                                              options, depth + 1, error);
                         });
    case PLIST_DICT:
        return dictionaryFromPlist(node, options, depth, error);
    case PLIST_DATE:
    {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Both parts are added into one count of seconds: 10 seconds and 500000 microseconds give
        // 10.5. Dates made by newDate have 0 microseconds and so come back whole.
        return CFDateCreate(nullptr, static_cast<double>(seconds) + microseconds * 1e-6);
    }
    case PLIST_UID:
        error = "UIDs are not supported";
        return nullptr;
    default:
        error = "unknown value";
        return nullptr;
    }
}

// A date as property lists carry it: the nearest whole second since 2001, in 32 bits (the tree
// library's binary form does not give back the microseconds it is handed, so a fraction would
// drift on every save); null with the reason for one beyond that range.
plist_t newDate(CFAbsoluteTime time, std::string& error)
{
    const double seconds = std::nearbyint(time);
    // The range is tested after rounding, so 2147483647.4 still fits and becomes 2147483647. The
    // condition is written as a negation so that NaN, which fails both comparisons, is refused
    // too. Casting an unchecked value to int32_t would be undefined behaviour.
    if (!(seconds >= -2147483648.0 && seconds <= 2147483647.0))
    {
        error = "date out of range";
        return nullptr;
    }
    return plist_new_date(static_cast<int32_t>(seconds), 0);
}

plist_t toPlist(CFTypeRef obj, int depth, std::string& error);

plist_t stringToPlist(CFStringRef string, std::string& error)
{
    std::string text;
    if (!toUtf8(string, text))
    {
        error = "string that has no UTF-8 form";
        return nullptr;
    }
    // plist_new_string takes a C string and stops at the first NUL, so a three-character string
    // with NUL in the middle would be saved as its first character alone. Refusing it avoids
    // losing text silently.
    if (text.find('\0') != std::string::npos)
    {
        error = "string with a NUL character";
        return nullptr;
    }
    return plist_new_string(text.c_str());
}

plist_t numberToPlist(CFNumberRef n)
{
    // The number's own type picks the node, not its value: a floating-point 1.0 stays a real and
    // is not turned into an integer, so the kind survives a save and a load.
    if (CFNumberIsFloatType(n))
    {
        double d = 0;
        CFNumberGetValue(n, kCFNumberFloat64Type, &d);
        return plist_new_real(d);
    }
    int64_t i = 0;
    CFNumberGetValue(n, kCFNumberSInt64Type, &i);
    return plist_new_uint(static_cast<uint64_t>(i));
}

plist_t arrayToPlist(CFArrayRef a, int depth, std::string& error)
{
    // The guard owns the array and, through it, every child already appended. When a later item
    // fails, returning null frees them all; only a complete array leaves through release.
    PlistNode array(plist_new_array());
    for (CFIndex i = 0, n = CFArrayGetCount(a); i < n; ++i)
    {
        const void* item = CFArrayGetValueAtIndex(a, i);
        plist_t child = toPlist(item, depth + 1, error);
        if (!child)
            return nullptr;
        plist_array_append_item(array.node, child);
    }
    return array.release();
}

// A dictionary's entries with their keys as UTF-8, sorted by key (so a saved list does not
// depend on the hash order); false with the reason for a key that is not a string or cannot be
// written.
bool sortedEntries(CFDictionaryRef d, std::vector<std::pair<std::string, const void*>>& entries,
                   std::string& error)
{
    CFIndex n = CFDictionaryGetCount(d);
    std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    // Fills the two vectors in parallel: keys[i] belongs to values[i]. The pointers are borrowed
    // from the dictionary, so the entries are usable only while it is alive and unchanged.
    CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
    for (CFIndex i = 0; i < n; ++i)
    {
        std::string key;
        if (!isType(keys[static_cast<size_t>(i)], kTypeString))
        {
            error = "dictionary key that is not a string";
            return false;
        }
        if (!toUtf8(static_cast<CFStringRef>(keys[static_cast<size_t>(i)]), key) ||
            key.find('\0') != std::string::npos)
        {
            error = "dictionary key that cannot be written";
            return false;
        }
        entries.emplace_back(std::move(key), values[static_cast<size_t>(i)]);
    }
    // Orders by the UTF-8 bytes, not by language rules: "Z" comes before "a", and "a10" before
    // "a2". Only the keys are compared.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

plist_t dictionaryToPlist(CFDictionaryRef d, int depth, std::string& error)
{
    std::vector<std::pair<std::string, const void*>> entries;
    if (!sortedEntries(d, entries, error))
        return nullptr;
    PlistNode dict(plist_new_dict());
    for (const auto& [key, value] : entries)
    {
        plist_t child = toPlist(value, depth + 1, error);
        if (!child)
            return nullptr;
        // The dictionary node takes over the child, so it must not be freed separately. The key is
        // passed as a C string, which is why sortedEntries refuses keys containing NUL.
        plist_dict_set_item(dict.node, key.c_str(), child);
    }
    return dict.release();
}

// The tree node of a Core Foundation object; null with the reason for a missing value, one
// nested too deeply, or one that has no property-list form.
plist_t toPlist(CFTypeRef obj, int depth, std::string& error)
{
    if (!obj)
    {
        error = "NULL value";
        return nullptr;
    }
    // Also ends the walk for a container that holds itself: each pass adds a level until the limit
    // is exceeded, and the result is an error instead of endless recursion.
    if (depth > kCFPropertyListMaxDepth)
    {
        error = "property list nested too deeply";
        return nullptr;
    }
    CFTypeID type = CFGetTypeID(obj);
    if (type == CFStringGetTypeID())
        return stringToPlist(static_cast<CFStringRef>(obj), error);
    if (type == CFNumberGetTypeID())
        return numberToPlist(static_cast<CFNumberRef>(obj));
    if (type == CFBooleanGetTypeID())
        return plist_new_bool(CFBooleanGetValue(static_cast<CFBooleanRef>(obj)));
    if (type == CFDateGetTypeID())
        return newDate(CFDateGetAbsoluteTime(static_cast<CFDateRef>(obj)), error);
    if (type == CFDataGetTypeID())
    {
        auto d = static_cast<CFDataRef>(obj);
        return plist_new_data(reinterpret_cast<const char*>(CFDataGetBytePtr(d)),
                              static_cast<uint64_t>(CFDataGetLength(d)));
    }
    if (type == CFArrayGetTypeID())
        return arrayToPlist(static_cast<CFArrayRef>(obj), depth, error);
    if (type == CFDictionaryGetTypeID())
        return dictionaryToPlist(static_cast<CFDictionaryRef>(obj), depth, error);
    error = "value that is not a property-list type";
    return nullptr;
}

// Copies a tree without going through libplist and returns one reference owned by the caller. It
// gives null, with no reason, when any part is missing, too deep or of another type. It does not
// check everything a save needs, such as the date range; CFPropertyListIsValid covers that.
CFTypeRef deepCopy(CFTypeRef obj, CFOptionFlags options, int depth)
{
    if (!obj || depth > kCFPropertyListMaxDepth)
        return nullptr;
    bool mutableLeaves = options == kCFPropertyListMutableContainersAndLeaves;
    bool mutableContainers = options != kCFPropertyListImmutable;
    CFTypeID type = CFGetTypeID(obj);
    if (type == CFStringGetTypeID())
    {
        auto s = static_cast<CFStringRef>(obj);
        // The source string may itself be mutable, so even an immutable result is built from its
        // characters rather than by retaining it. Later edits to the source then do not reach the
        // copy. Data below is treated the same way.
        return mutableLeaves
                   ? static_cast<CFTypeRef>(CFStringCreateMutableCopy(nullptr, 0, s))
                   : CFStringCreateWithSubstring(nullptr, s, CFRangeMake(0, CFStringGetLength(s)));
    }
    if (type == CFDataGetTypeID())
    {
        auto d = static_cast<CFDataRef>(obj);
        return mutableLeaves ? static_cast<CFTypeRef>(CFDataCreateMutableCopy(nullptr, 0, d))
                             : CFDataCreate(nullptr, CFDataGetBytePtr(d), CFDataGetLength(d));
    }
    // These types cannot change after creation, so sharing the object through a retain is as good
    // as a copy, whatever the options.
    if (type == CFNumberGetTypeID() || type == CFBooleanGetTypeID() || type == CFDateGetTypeID())
        return CFRetain(obj);
    if (type == CFArrayGetTypeID())
    {
        auto a = static_cast<CFArrayRef>(obj);
        return makeArray(CFArrayGetCount(a), mutableContainers,
                         [&](CFIndex i)
                         { return deepCopy(CFArrayGetValueAtIndex(a, i), options, depth + 1); });
    }
    if (type == CFDictionaryGetTypeID())
    {
        auto d = static_cast<CFDictionaryRef>(obj);
        CFIndex n = CFDictionaryGetCount(d);
        std::vector<const void*> keys(static_cast<size_t>(n)), values(static_cast<size_t>(n));
        CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
        CFMutableDictionaryRef copy = CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        for (size_t i = 0; i < keys.size(); ++i)
        {
            // The two conditionals chain the failures: a key that is not a string gives no value,
            // and no value gives no key. The single test of key below therefore covers a wrong key
            // type, a failed value and a failed key copy.
            CFTypeRef value =
                isType(keys[i], kTypeString) ? deepCopy(values[i], options, depth + 1) : nullptr;
            // Keys are copied as immutable even when mutable leaves are asked for, because
            // changing a key inside a dictionary would break its lookup by hash.
            CFTypeRef key =
                value ? deepCopy(keys[i], kCFPropertyListImmutable, depth + 1) : nullptr;
            if (!key)
            {
                if (value)
                    CFRelease(value);
                CFRelease(copy);
                return nullptr;
            }
            CFDictionarySetValue(copy, key, value);
            CFRelease(key);
            CFRelease(value);
        }
        return finishDictionary(copy, mutableContainers);
    }
    return nullptr;
}

CFErrorRef makeError(CFIndex code, const std::string& text)
{
    CFStringRef description = makeString(text);
    // Conversion fails for text that is not valid UTF-8. The fixed ASCII text takes its place, so
    // the info dictionary below has a description to hold.
    if (!description)
        description = makeString("property list error");
    const void* keys[] = {kCFErrorDescriptionKey};
    const void* values[] = {description};
    CFDictionaryRef info = CFDictionaryCreate(
        nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFErrorRef error = CFErrorCreate(nullptr, kCFErrorDomainCocoa, code, info);
    // The dictionary retained the description and the error retained the dictionary, so both local
    // references can go. The caller owns the returned error.
    CFRelease(info);
    CFRelease(description);
    return error;
}

} // namespace

CFPropertyListRef readPropertyList(const UInt8* bytes, size_t length, CFOptionFlags options,
                                   CFPropertyListFormat* format, std::string& error)
{
    if (!bytes || length == 0)
    {
        error = "empty property list";
        return nullptr;
    }
    // Applied before any parsing, and needed by the casts to uint32_t below, which rely on this
    // limit fitting in 32 bits.
    if (length > kCFPropertyListMaxInputBytes)
    {
        error = "property list too large";
        return nullptr;
    }
    // Binary form starts with "bplist" and two version characters, hence the minimum of 8 bytes.
    // Only the first 6 are compared here. Anything else, including a 7-byte "bplist0", is handled
    // as XML.
    bool binary = length >= 8 && std::memcmp(bytes, "bplist", 6) == 0;
    PlistNode root;
    if (binary)
    {
        // The check must come before plist_from_bin. Since one object can be referenced many
        // times, a small file may expand to a huge tree, so the node limit counts each use and not
        // just each stored object.
        if (!checkBinaryPropertyList(bytes, length, kCFPropertyListMaxDepth, kMaxBinaryNodes,
                                     error))
            return nullptr;
        plist_from_bin(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length),
                       &root.node);
    }
    else
    {
        if (!checkXmlPropertyList(bytes, length, kCFPropertyListMaxDepth, error))
            return nullptr;
        plist_from_xml(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(length),
                       &root.node);
    }
    // Input can pass the check and still be refused by the library, which then leaves the node
    // null. This is the only place where that case gets its reason.
    if (!root.node)
    {
        error = binary ? "malformed binary property list" : "malformed XML property list";
        return nullptr;
    }
    // The result is built as separate objects, so the libplist tree can be freed by root on
    // return. The format is reported only on success; after a failure the caller's variable keeps
    // its earlier value.
    CFTypeRef result = fromPlist(root.node, options, 0, error);
    if (result && format)
        *format = binary ? kCFPropertyListBinaryFormat_v1_0 : kCFPropertyListXMLFormat_v1_0;
    return result;
}

bool writePropertyList(CFPropertyListRef plist, CFPropertyListFormat format, std::string& out,
                       std::string& error)
{
    if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0)
    {
        error = "unsupported property-list format";
        return false;
    }
    // The tree is complete before any output is made. A single value without a property-list form
    // stops the write here, with the reason from toPlist and out left unchanged.
    PlistNode root(toPlist(plist, 0, error));
    if (!root.node)
        return false;
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == kCFPropertyListXMLFormat_v1_0)
    {
        plist_to_xml(root.node, &bytes, &length);
    }
    else
    {
        plist_to_bin(root.node, &bytes, &length);
    }
    if (!bytes)
    {
        error = "property list could not be written";
        return false;
    }
    // The buffer belongs to libplist, so its bytes are copied out before it is freed. Each format
    // has its own free function, and the one used must match the call that made the buffer.
    out.assign(bytes, length);
    if (format == kCFPropertyListXMLFormat_v1_0)
        plist_to_xml_free(bytes);
    else
        plist_to_bin_free(bytes);
    return true;
}

} // namespace cf

using namespace cf;

namespace
{

// The property list in data (null data is an error); why tells the reason of a failure.
CFPropertyListRef readData(CFDataRef data, CFOptionFlags options, CFPropertyListFormat* format,
                           std::string& why)
{
    // Only a null reference is handled here. Data of length 0 goes on to readPropertyList, which
    // reports it as an empty property list.
    if (!data)
    {
        why = "no data";
        return nullptr;
    }
    return readPropertyList(CFDataGetBytePtr(data), static_cast<size_t>(CFDataGetLength(data)),
                            options, format, why);
}

} // namespace

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data,
                                               CFOptionFlags options, CFPropertyListFormat* format,
                                               CFErrorRef* error)
{
    // Cleared first so that a caller reusing the variable does not mistake an earlier error for a
    // new one. It is set again only on failure, and the caller then owns the error and must
    // release it.
    if (error)
        *error = nullptr;
    std::string why;
    CFPropertyListRef result = readData(data, options, format, why);
    if (!result && error)
        *error = makeError(kCFPropertyListReadCorruptError, why);
    return result;
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef plist,
                                   CFPropertyListFormat format, CFOptionFlags, CFErrorRef* error)
{
    if (error)
        *error = nullptr;
    std::string bytes, why;
    // The bytes go to a local string first, so a failure creates no data object. The reason is
    // turned into an error object only when the caller passed somewhere to put it.
    if (!writePropertyList(plist, format, bytes, why))
    {
        if (error)
            *error = makeError(kCFPropertyListWriteInvalidError, why);
        return nullptr;
    }
    return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                        static_cast<CFIndex>(bytes.size()));
}

// Works like CFPropertyListCreateWithData but reports failure as a plain string, which the caller
// releases. Despite the name, binary input is accepted too, because the form is detected from the
// bytes and the format is simply not reported.
CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData,
                                                  CFOptionFlags mutabilityOption,
                                                  CFStringRef* errorString)
{
    if (errorString)
        *errorString = nullptr;
    std::string why;
    CFPropertyListRef result = readData(xmlData, mutabilityOption, nullptr, why);
    if (!result && errorString)
        *errorString = makeString(why);
    return result;
}

// Passes no place for an error, so a null result is the only sign that the tree could not be
// written.
CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef, CFPropertyListRef plist)
{
    return CFPropertyListCreateData(nullptr, plist, kCFPropertyListXMLFormat_v1_0, 0, nullptr);
}

CFPropertyListRef CFPropertyListCreateDeepCopy(CFAllocatorRef, CFPropertyListRef plist,
                                               CFOptionFlags mutabilityOption)
{
    return deepCopy(plist, mutabilityOption, 0);
}

// Decides by actually writing the tree and discarding the bytes, so the answer matches what a save
// in that format would do. A date beyond the 32-bit range, a key that is not a string or an
// unsupported format gives false. It costs as much as a full write.
Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format)
{
    std::string bytes, why;
    return plist && writePropertyList(plist, format, bytes, why);
}
