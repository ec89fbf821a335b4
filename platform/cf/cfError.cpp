// Errors: domain, code, user-info dictionary and description.
#include "cf/cfObject.h"

#include <string>

// Bundles a domain, a code and a user-info dictionary, fixed by CFErrorCreate and released with
// the error. The getters check the reference first and read the fields directly. Both description
// paths share descriptionText, which takes the text from the user info when it can and otherwise
// builds a generic sentence from domain and code.
struct __CFError final : cf::Object
{
    __CFError() : Object(cf::kTypeError) {}
    ~__CFError() override
    {
        if (domain)
            CFRelease(domain);
        if (userInfo)
            CFRelease(userInfo);
    }
    std::string describe() const override
    {
        return "<CFError " + cf::utf8OrEmpty(domain) + " " + std::to_string(code) + ": " +
               descriptionText() + ">";
    }
    std::string descriptionText() const
    {
        // The localized description is tried first and wins when both keys hold strings.
        for (CFStringRef key : {kCFErrorLocalizedDescriptionKey, kCFErrorDescriptionKey})
        {
            CFTypeRef text = userInfo ? CFDictionaryGetValue(userInfo, key) : nullptr;
            // isType also rejects NULL, so an absent key and a value that is not a string both
            // move on to the next key.
            if (cf::isType(text, cf::kTypeString))
                return cf::utf8OrEmpty(static_cast<CFStringRef>(text));
        }
        // Domain NSPOSIXErrorDomain with code 2 ends in "(NSPOSIXErrorDomain error 2.)".
        return "The operation couldn't be completed. (" + cf::utf8OrEmpty(domain) + " error " +
               std::to_string(code) + ".)";
    }

    CFStringRef domain = nullptr;
    CFIndex code = 0;
    CFDictionaryRef userInfo = nullptr;
};

using namespace cf;

const CFErrorDomain kCFErrorDomainPOSIX = CFSTR("NSPOSIXErrorDomain");
const CFErrorDomain kCFErrorDomainOSStatus = CFSTR("NSOSStatusErrorDomain");
const CFErrorDomain kCFErrorDomainCocoa = CFSTR("NSCocoaErrorDomain");
const CFStringRef kCFErrorLocalizedDescriptionKey = CFSTR("NSLocalizedDescription");
const CFStringRef kCFErrorDescriptionKey = CFSTR("NSDescription");

CFTypeID CFErrorGetTypeID(void)
{
    return kTypeError;
}

CFErrorRef CFErrorCreate(CFAllocatorRef, CFErrorDomain domain, CFIndex code,
                         CFDictionaryRef userInfo)
{
    if (!domain)
        return nullptr;
    auto* e = new __CFError;
    e->domain = CFStringCreateCopy(nullptr, domain);
    e->code = code;
    // Without user info an empty dictionary is stored, so CFErrorCopyUserInfo has an object to
    // retain.
    e->userInfo =
        userInfo ? CFDictionaryCreateCopy(nullptr, userInfo)
                 : CFDictionaryCreate(nullptr, nullptr, nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks);
    return e;
}

CFErrorDomain CFErrorGetDomain(CFErrorRef err)
{
    return as<__CFError>(err, kTypeError, "CFErrorGetDomain")->domain;
}

CFIndex CFErrorGetCode(CFErrorRef err)
{
    return as<__CFError>(err, kTypeError, "CFErrorGetCode")->code;
}

CFDictionaryRef CFErrorCopyUserInfo(CFErrorRef err)
{
    return static_cast<CFDictionaryRef>(
        CFRetain(as<__CFError>(err, kTypeError, "CFErrorCopyUserInfo")->userInfo));
}

CFStringRef CFErrorCopyDescription(CFErrorRef err)
{
    std::string text = as<__CFError>(err, kTypeError, "CFErrorCopyDescription")->descriptionText();
    CFStringRef s = makeString(text);
    // makeString gives NULL for invalid UTF-8, so a fixed text takes its place.
    return s ? s : makeString("The operation couldn't be completed.");
}
