// Alerts, preference data and opening addresses through Carbon, Core Foundation and Launch
// Services.
#include "bwPlatformHelpers.h"

#include <Carbon/Carbon.h>

#include <cstring>
#include <string>

// Each call converts its C arguments into system types, makes the system call and releases what it
// created before returning, so nothing but this constant prefix is shared between calls. Both
// preference functions build their domain and key through PreferenceNames, so a value is read back
// under exactly the names it was stored with. Document opening only builds an address and hands it
// to openURL. Bad arguments and failed creations end a call early, before the system is asked to
// show, store or open anything.
const char* const kBwBundleIdPrefix = BW_BUNDLE_ID_PREFIX;

namespace
{

// A Mac Roman C string as a Pascal string, cut to 255 bytes.
void toPascal(const char* text, Str255 out)
{
    // Str255 has 256 bytes, a length byte and up to 255 characters, so the cut keeps both the
    // count and the copy in range: a 300-byte text gives out[0] = 255 and no terminating zero.
    size_t length = std::strlen(text);
    if (length > 255)
        length = 255;
    out[0] = static_cast<unsigned char>(length);
    std::memcpy(out + 1, text, length);
}

// The preference domain of an application suffix, and a key, as CF strings (Mac Roman).
struct PreferenceNames
{
    PreferenceNames(const char* appSuffix, const char* keyText)
    {
        // Null input leaves both references null, so valid() is false and the destructor releases
        // nothing.
        if (!appSuffix || !keyText)
            return;
        std::string name = std::string(kBwBundleIdPrefix) + appSuffix;
        domain = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingMacRoman);
        key = CFStringCreateWithCString(nullptr, keyText, kCFStringEncodingMacRoman);
    }
    // Each reference is tested separately because one creation can fail while the other succeeds.
    // Copying is deleted since two owners would release the same strings twice.
    ~PreferenceNames()
    {
        if (domain)
            CFRelease(domain);
        if (key)
            CFRelease(key);
    }
    PreferenceNames(const PreferenceNames&) = delete;
    PreferenceNames& operator=(const PreferenceNames&) = delete;
    bool valid() const { return domain && key; }

    CFStringRef domain = nullptr;
    CFStringRef key = nullptr;
};

} // namespace

int32_t showAlert(int32_t /*reserved*/, const char* message, const char* headline, int32_t flags)
{
    if (!message)
        return -1;
    Str255 headlineText;
    Str255 messageText;
    toPascal(headline ? headline : "Error!", headlineText);
    toPascal(message, messageText);

    bool withCancel = flags & kBwAlertCancelButton;
    // Flags of 13 (1 + 4 + 8) give a stop alert with a Cancel button.
    AlertType type = (flags & kBwAlertStopIcon)   ? kAlertStopAlert
                     : (flags & kBwAlertNoteIcon) ? kAlertNoteAlert
                                                  : kAlertPlainAlert;
    AlertStdAlertParamRec params = {};
    params.movable = true;
    params.helpButton = false;
    params.filterProc = nullptr;
    // The default-text constants are special values cast to pointers, not addresses of strings, so
    // they must not be dereferenced.
    params.defaultText = reinterpret_cast<ConstStringPtr>(kAlertDefaultOKText);
    params.cancelText =
        withCancel ? reinterpret_cast<ConstStringPtr>(kAlertDefaultCancelText) : nullptr;
    params.otherText = nullptr;
    params.defaultButton = kAlertStdAlertOKButton;
    params.cancelButton = withCancel ? kAlertStdAlertCancelButton : 0;
    params.position = kWindowDefaultPosition;

    DialogItemIndex hit = withCancel ? kAlertStdAlertCancelButton : kAlertStdAlertOKButton;
    // The answer is set again on failure, so the result doesn't depend on what the failed call
    // left in hit.
    if (StandardAlert(type, headlineText, messageText, &params, &hit) != noErr)
        hit = withCancel ? kAlertStdAlertCancelButton : kAlertStdAlertOKButton;
    return hit == kAlertStdAlertCancelButton ? 2 : 1;
}

void setPreferenceData(const char* appSuffix, const char* key, const void* bytes, int32_t length)
{
    // A null pointer with length 0 passes and stores an empty data value, which getPreferenceData
    // reports as 0, just like an absent key.
    if (length < 0 || (!bytes && length > 0))
        return;
    PreferenceNames names(appSuffix, key);
    if (!names.valid())
        return;
    CFDataRef data = CFDataCreate(nullptr, static_cast<const UInt8*>(bytes), length);
    if (!data)
        return;
    CFPreferencesSetAppValue(names.key, data, names.domain);
    CFPreferencesAppSynchronize(names.domain);
    CFRelease(data);
}

int32_t getPreferenceData(const char* appSuffix, const char* key, void* buffer, int32_t capacity)
{
    if (!buffer || capacity < 0)
        return 0;
    PreferenceNames names(appSuffix, key);
    if (!names.valid())
        return 0;
    CFPreferencesAppSynchronize(names.domain);
    CFPropertyListRef value = CFPreferencesCopyAppValue(names.key, names.domain);
    if (!value)
        return 0;
    int32_t copied = 0;
    // Only a data value counts; anything else stored under the key is treated as absent.
    if (CFGetTypeID(value) == CFDataGetTypeID())
    {
        auto data = static_cast<CFDataRef>(value);
        CFIndex length = CFDataGetLength(data);
        // Data is copied whole or not at all: 16 stored bytes with a capacity of 8 return 0. The
        // bound also keeps the cast to int32_t from overflowing.
        if (length > 0 && length <= capacity)
        {
            std::memcpy(buffer, CFDataGetBytePtr(data), static_cast<size_t>(length));
            copied = static_cast<int32_t>(length);
        }
    }
    // The Copy call hands over ownership, so the value is released whatever its type or size.
    CFRelease(value);
    return copied;
}

void openURL(const char* address)
{
    if (!address)
        return;
    CFURLRef url = CFURLCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(address),
                                        static_cast<CFIndex>(std::strlen(address)),
                                        kCFStringEncodingUTF8, nullptr);
    if (!url)
        return;
    LSOpenCFURLRef(url, nullptr);
    CFRelease(url);
}

void openInstalledDocument(const char* relativePath)
{
    if (!relativePath)
        return;
    std::string address = std::string("file:/Applications/") + relativePath;
    openURL(address.c_str());
}
