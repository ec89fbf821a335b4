// The test host's view of the bundle: loads it with dlopen, registers its components from
// Info.plist and opens the effect. Everything after loading goes through the AudioUnit C calls.
#pragma once

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>

#include <stdexcept>
#include <string>
#include <vector>

// The meaning of a status the unit, the component registry or the platform may return
// ("format not supported" for -10868); "unknown status" for any other.
const char* statusMeaning(OSStatus status);

// A failure with the step that failed and, where there is one, the status and advice:
// "initialising (2,4) failed: format not supported (-10868); the unit offers ...".
class HostError : public std::runtime_error
{
public:
    explicit HostError(const std::string& what) : std::runtime_error(what) {}
    HostError(const std::string& what, OSStatus status, const std::string& advice = {});
};

struct RegisteredComponent
{
    AudioComponentDescription description{};
    std::string name;
    UInt32 version = 0;
    Component component = nullptr;
};

// The loaded bundle and its registered components; unloading unregisters them. The bundle object
// lives as long as this, so the plug-in finds itself by its identifier (its icon, its resources).
class LoadedBundle
{
public:
    explicit LoadedBundle(const std::string& bundlePath);
    ~LoadedBundle();
    LoadedBundle(const LoadedBundle&) = delete;
    LoadedBundle& operator=(const LoadedBundle&) = delete;

    const std::vector<RegisteredComponent>& components() const { return registered_; }
    // The bundle's identifier and its version text (empty when it has none).
    const std::string& identifier() const { return identifier_; }
    const std::string& version() const { return version_; }

    // The first component of the given type, or null.
    const RegisteredComponent* find(OSType type) const;

private:
    CFBundleRef bundle_ = nullptr;
    void* library_ = nullptr;
    std::string identifier_;
    std::string version_;
    std::vector<RegisteredComponent> registered_;
};

// One open Audio Unit instance, closed on destruction.
class HostedUnit
{
public:
    explicit HostedUnit(AudioComponent component);
    ~HostedUnit();
    HostedUnit(const HostedUnit&) = delete;
    HostedUnit& operator=(const HostedUnit&) = delete;

    AudioUnit get() const { return unit_; }

    // Sets the canonical float format with these channel counts on input and output element 0.
    // Throws HostError.
    void setFormats(double sampleRate, int inputs, int outputs);

private:
    AudioUnit unit_ = nullptr;
};

// Throws HostError(what, status) unless status is noErr.
void check(OSStatus status, const std::string& what);

// A number as the host prints it: up to nine significant digits ("0.266666681", "63").
std::string numberText(double value);

// A four-character code as text ('aufx' -> "aufx"); bytes outside printable ASCII as escapes.
std::string fourCharText(UInt32 code);
// The text of a CFString as UTF-8 (empty for null).
std::string stringText(CFStringRef s);
