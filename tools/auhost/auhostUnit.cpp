/*
 * Loads an effect's bundle into this process, registers the components its Info.plist lists, and
 * opens and configures an instance of one. A LoadedBundle is built first; its find gives a
 * registered component, whose AudioComponent a HostedUnit opens and later disposes of. Failures
 * become HostError exceptions carrying the step and, where there is one, the status in words and
 * as a number. The text helpers turn Core Foundation strings, codes and numbers into std::string
 * for messages and listings.
 */
#include "auhostUnit.h"

#include <CoreFoundation/CoreFoundation.h>

#include <dlfcn.h>

#include <cstdio>

namespace
{

// Owns one Core Foundation reference.
template <class Ref> struct CFHolder
{
    Ref ref = nullptr;
    CFHolder() = default;
    explicit CFHolder(Ref r) : ref(r) {}
    ~CFHolder()
    {
        // CFRelease must not be called with null, and a holder may well hold null after a failed
        // create or copy call.
        if (ref)
            CFRelease(ref);
    }
    // A copy would release the same reference twice.
    CFHolder(const CFHolder&) = delete;
    CFHolder& operator=(const CFHolder&) = delete;
};

// The caller owns the result and must release it, usually through a CFHolder. It is null when text
// is not valid UTF-8.
CFStringRef makeString(const char* text)
{
    return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

// The result is borrowed from the dictionary: do not release it, and do not use it after the
// dictionary is gone. It is null when the key is absent.
CFTypeRef dictionaryValue(CFDictionaryRef dict, const char* key)
{
    CFHolder<CFStringRef> k(makeString(key));
    return CFDictionaryGetValue(dict, k.ref);
}

// A four-character code from a 4-byte string ("aufx") or a number.
bool readCode(CFTypeRef value, UInt32& out)
{
    if (!value)
        return false;
    if (CFGetTypeID(value) == CFNumberGetTypeID())
    {
        SInt64 n = 0;
        if (!CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt64Type, &n))
            return false;
        // A number must fit the 32 bits of a code; without this check the cast would silently drop
        // the upper bits.
        if (n < 0 || n > 0xFFFFFFFFLL)
            return false;
        out = static_cast<UInt32>(n);
        return true;
    }
    if (CFGetTypeID(value) != CFStringGetTypeID())
        return false;
    // Room for more than four characters and the terminator, so that a five-character string can
    // be told from a valid one. A string that does not fit makes CFStringGetCString fail. Mac
    // Roman gives one byte per character.
    char text[8] = {};
    if (!CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text,
                            kCFStringEncodingMacRoman))
        return false;
    // Exactly four characters: a zero among the first four means the text is too short, a non-zero
    // fifth that it is too long.
    if (text[0] == 0 || text[1] == 0 || text[2] == 0 || text[3] == 0 || text[4] != 0)
        return false;
    // The first character goes into the highest byte, so "aufx" becomes 0x61756678. The casts
    // through unsigned char keep characters from 0x80 up from being sign-extended over the other
    // bytes.
    out = static_cast<UInt32>(static_cast<unsigned char>(text[0])) << 24 |
          static_cast<UInt32>(static_cast<unsigned char>(text[1])) << 16 |
          static_cast<UInt32>(static_cast<unsigned char>(text[2])) << 8 |
          static_cast<UInt32>(static_cast<unsigned char>(text[3]));
    return true;
}

std::string urlPath(CFURLRef url)
{
    char path[4096];
    // The argument true resolves a relative URL against its base, giving an absolute path. A null
    // URL or a path too long for the buffer yields an empty string, which the caller must check.
    if (!url ||
        !CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path))
        return {};
    return path;
}

} // namespace

// The result is a string literal and never null, so it can be joined into a message directly and
// needs no freeing.
const char* statusMeaning(OSStatus status)
{
    static const struct
    {
        OSStatus status;
        const char* meaning;
    } kMeanings[] = {
        {kAudioUnitErr_InvalidProperty, "invalid property"},
        {kAudioUnitErr_InvalidParameter, "invalid parameter"},
        {kAudioUnitErr_InvalidElement, "invalid element"},
        {kAudioUnitErr_NoConnection, "no input connection"},
        {kAudioUnitErr_FailedInitialization, "initialisation failed"},
        {kAudioUnitErr_TooManyFramesToProcess, "too many frames"},
        {kAudioUnitErr_InvalidFile, "invalid file"},
        {kAudioUnitErr_FormatNotSupported, "format not supported"},
        {kAudioUnitErr_Uninitialized, "not initialised"},
        {kAudioUnitErr_InvalidScope, "invalid scope"},
        {kAudioUnitErr_PropertyNotWritable, "property not writable"},
        {kAudioUnitErr_CannotDoInCurrentContext, "cannot be done now"},
        {kAudioUnitErr_InvalidPropertyValue, "invalid property value"},
        {kAudioUnitErr_PropertyNotInUse, "property not in use"},
        {kAudioUnitErr_Initialized, "already initialised"},
        {kAudioUnitErr_InvalidOfflineRender, "invalid offline render"},
        {kAudioUnitErr_Unauthorized, "not authorised"},
        {kAudioUnitErr_InvalidParameterValue, "invalid parameter value"},
        {badComponentInstance, "not an open component"},
        {badComponentSelector, "call not supported by the component"},
        {invalidComponentID, "not a registered component"},
        {unimpErr, "not implemented"},
        {paramErr, "invalid argument"},
        {memFullErr, "out of memory"},
        {fnfErr, "file not found"},
        {-1, "malformed buffer list or internal error"},
    };
    for (const auto& m : kMeanings)
        if (m.status == status)
            return m.meaning;
    return "unknown status";
}

// Builds texts such as "opening the effect failed: invalid property (-10879)", with the advice
// added after a semicolon when there is some.
HostError::HostError(const std::string& what, OSStatus status, const std::string& advice)
    : std::runtime_error(what + " failed: " + statusMeaning(status) + " (" +
                         std::to_string(status) + ")" + (advice.empty() ? "" : "; " + advice))
{
}

void check(OSStatus status, const std::string& what)
{
    if (status != noErr)
        throw HostError(what, status);
}

std::string numberText(double value)
{
    char text[64];
    // Nine significant digits are enough to tell any two 32-bit floats apart, so a parameter value
    // printed here reads back as the same float. 0.5 prints as "0.5", and the float nearest 0.1 as
    // "0.100000001".
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Undoes readCode for printable codes, highest byte first: 0x61756678 gives "aufx". Other bytes
// appear as hexadecimal escapes, a zero byte as \x00, so a message never carries control
// characters.
std::string fourCharText(UInt32 code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const unsigned char c = static_cast<unsigned char>(code >> shift);
        if (c >= 0x20 && c < 0x7F)
        {
            text += static_cast<char>(c);
        }
        else
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

std::string stringText(CFStringRef s)
{
    if (!s)
        return {};
    // The length counts UTF-16 units, and one unit can take several bytes in UTF-8, so the buffer
    // is sized for the worst case plus the terminator.
    const CFIndex size =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!CFStringGetCString(s, text.data(), size, kCFStringEncodingUTF8))
        return {};
    // Cuts the worst-case buffer back to the bytes written; otherwise the string would keep its
    // trailing zeros and compare unequal to the same text.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

// The order matters: the bundle gives the executable's path, the loaded executable gives the
// factory addresses, and only then can the components be registered. A missing identifier or
// version leaves its text empty, while a missing executable, list, code or factory throws.
LoadedBundle::LoadedBundle(const std::string& bundlePath)
{
    CFHolder<CFURLRef> url(CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(bundlePath.c_str()),
        static_cast<CFIndex>(bundlePath.size()), true));
    bundle_ = url.ref ? CFBundleCreate(nullptr, url.ref) : nullptr;
    if (!bundle_)
        throw HostError("no bundle at " + bundlePath);
    // From here on the destructor does not run on a throw: release the bundle on the way out.
    struct Release
    {
        // A reference to the member itself, so the release also clears bundle_ and leaves no
        // dangling pointer.
        CFBundleRef& ref;
        bool armed = true;
        ~Release()
        {
            if (armed && ref)
            {
                CFRelease(ref);
                ref = nullptr;
            }
        }
    } releaseOnThrow{bundle_};
    // The dictionary belongs to the bundle and is not released here; the values read from it below
    // are borrowed too.
    CFDictionaryRef info = CFBundleGetInfoDictionary(bundle_);
    identifier_ = stringText(CFBundleGetIdentifier(bundle_));
    if (CFTypeRef v = CFBundleGetValueForInfoDictionaryKey(bundle_, kCFBundleVersionKey);
        v && CFGetTypeID(v) == CFStringGetTypeID())
        version_ = stringText(static_cast<CFStringRef>(v));

    CFHolder<CFURLRef> executable(CFBundleCopyExecutableURL(bundle_));
    const std::string executablePath = urlPath(executable.ref);
    if (executablePath.empty())
        throw HostError(bundlePath + ": no executable in the bundle");
    // RTLD_NOW resolves the library's symbols at once, so a missing function fails here with a
    // message instead of at its first call. RTLD_LOCAL keeps its symbols out of other libraries'
    // lookups; dlsym with the handle still finds them.
    library_ = dlopen(executablePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_)
    {
        // dlerror clears its message when read, so it is called once and the result kept. It may
        // return null.
        const char* why = dlerror();
        throw HostError("cannot load " + executablePath + ": " + (why ? why : "unknown error"));
    }

    CFTypeRef list = dictionaryValue(info, "AudioComponents");
    if (!list || CFGetTypeID(list) != CFArrayGetTypeID())
        throw HostError(bundlePath + ": Info.plist has no AudioComponents list");
    const auto array = static_cast<CFArrayRef>(list);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
    {
        const std::string where = bundlePath + ": AudioComponents entry " + std::to_string(i);
        CFTypeRef item = CFArrayGetValueAtIndex(array, i);
        if (!item || CFGetTypeID(item) != CFDictionaryGetTypeID())
            throw HostError(where + " is not a dictionary");
        const auto entry = static_cast<CFDictionaryRef>(item);
        RegisteredComponent c;
        // readCode refuses an absent key as well as a malformed value, so no separate null check
        // is needed.
        if (!readCode(dictionaryValue(entry, "type"), c.description.componentType) ||
            !readCode(dictionaryValue(entry, "subtype"), c.description.componentSubType) ||
            !readCode(dictionaryValue(entry, "manufacturer"), c.description.componentManufacturer))
            throw HostError(where + ": type, subtype or manufacturer is not a four-character code");
        CFTypeRef name = dictionaryValue(entry, "name");
        if (name && CFGetTypeID(name) == CFStringGetTypeID())
            c.name = stringText(static_cast<CFStringRef>(name));
        // The version is optional: when it is absent, not a number or outside 32 bits, the field
        // keeps its initial value.
        CFTypeRef versionNumber = dictionaryValue(entry, "version");
        SInt64 v = 0;
        if (versionNumber && CFGetTypeID(versionNumber) == CFNumberGetTypeID() &&
            CFNumberGetValue(static_cast<CFNumberRef>(versionNumber), kCFNumberSInt64Type, &v) &&
            v >= 0 && v <= 0xFFFFFFFFLL)
            c.version = static_cast<UInt32>(v);
        CFTypeRef factory = dictionaryValue(entry, "factoryFunction");
        if (!factory || CFGetTypeID(factory) != CFStringGetTypeID())
            throw HostError(where + " has no factoryFunction");
        const std::string symbol = stringText(static_cast<CFStringRef>(factory));
        // The symbol is looked up by the plain name in the Info.plist, so the factory must be
        // exported under exactly that name.
        void* address = dlsym(library_, symbol.c_str());
        if (!address)
            throw HostError(where + ": the bundle exports no " + symbol);
        c.component =
            RegisterComponentEntry(&c.description, reinterpret_cast<ComponentRoutineUPP>(address),
                                   c.name.c_str(), c.version);
        if (!c.component)
            throw HostError(where + ": registering " + symbol + " failed");
        // The destructor goes through this list to unregister the components, so an entry is added
        // only after its registration has succeeded.
        registered_.push_back(std::move(c));
    }
    // Nothing may throw after this line: from here on the destructor is what releases the bundle.
    releaseOnThrow.armed = false;
}

LoadedBundle::~LoadedBundle()
{
    for (const auto& c : registered_)
        UnregisterComponent(c.component);
    if (bundle_)
        CFRelease(bundle_);
    // The library stays loaded: objects it created (strings, listeners) may outlive the units.
}

// Gives the first entry of the type in Info.plist order, or null if there is none. The pointer
// leads into registered_ and must not be used after this object is gone.
const RegisteredComponent* LoadedBundle::find(OSType type) const
{
    for (const auto& c : registered_)
        if (c.description.componentType == type)
            return &c;
    return nullptr;
}

HostedUnit::HostedUnit(AudioComponent component)
{
    // On a throw the destructor does not run, which is right because no instance was opened.
    if (const OSStatus status = AudioComponentInstanceNew(component, &unit_); status != noErr)
        throw HostError("opening the effect", status);
}

HostedUnit::~HostedUnit()
{
    if (unit_)
        AudioComponentInstanceDispose(unit_);
}

// Set the formats before initialising the unit, since audio units generally refuse a format change
// afterwards. The input is set first, so a refused output format leaves the new input format in
// place.
void HostedUnit::setFormats(double sampleRate, int inputs, int outputs)
{
    auto format = [&](int channels)
    {
        AudioStreamBasicDescription f{};
        f.mSampleRate = sampleRate;
        f.mFormatID = kAudioFormatLinearPCM;
        // On macOS these flags mean packed native floats, non-interleaved: every channel has a
        // buffer of its own. The byte counts below therefore describe one channel, and stay at 4
        // for a stereo format with mChannelsPerFrame = 2.
        f.mFormatFlags = kAudioFormatFlagsAudioUnitCanonical;
        f.mBytesPerPacket = 4;
        f.mFramesPerPacket = 1;
        f.mBytesPerFrame = 4;
        f.mChannelsPerFrame = static_cast<UInt32>(channels);
        f.mBitsPerChannel = 32;
        return f;
    };
    const AudioStreamBasicDescription in = format(inputs);
    // noErr is zero, so the branch is taken only on failure. Element 0 is the unit's main bus.
    if (const OSStatus s = AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat,
                                                kAudioUnitScope_Input, 0, &in, sizeof in))
        throw HostError("setting a " + std::to_string(inputs) + "-channel input format", s);
    const AudioStreamBasicDescription out = format(outputs);
    if (const OSStatus s = AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat,
                                                kAudioUnitScope_Output, 0, &out, sizeof out))
        throw HostError("setting a " + std::to_string(outputs) + "-channel output format", s);
}
