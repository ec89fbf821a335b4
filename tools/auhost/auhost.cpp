// auhost: a command-line Audio Unit host for the bwKQ bundle. It loads the bundle with dlopen,
// registers its components from Info.plist and talks to the effect only through the AudioUnit
// C calls, as a host application would.
#include "auhostEditor.h"
#include "auhostFiles.h"
#include "auhostOptions.h"
#include "auhostParameters.h"
#include "auhostRender.h"
#include "auhostSoundFile.h"
#include "auhostUnit.h"

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>
#include <CoreFoundation/CoreFoundation.h>
#include <Platform/PlatformTest.h>

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// ---- Small helpers ----

struct CFReleaser
{
    // One deleter serves all the CF reference types because each converts to const void*.
    // CFRelease must not be given null, hence the test.
    void operator()(const void* ref) const
    {
        if (ref)
            CFRelease(ref);
    }
};
// CF references are themselves pointers, so the pointee type is taken out before unique_ptr adds
// the pointer again. Wrap only references this code owns, as from a Create or Copy call; a
// borrowed one would be released once too often.
template <class T> using CFOwned = std::unique_ptr<std::remove_pointer_t<T>, CFReleaser>;

// The bundle beside the build's auhost: <build>/bwKQ.component.
std::string defaultBundlePath()
{
    char self[PATH_MAX];
    // readlink does not add a closing zero. The size passed leaves one byte free, so self[n] stays
    // inside the array even when the path is cut. On failure the bundle is looked for in the
    // current folder.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "bwKQ.component";
    self[n] = 0;
    std::string dir(self);
    // The slash itself is kept: /build/tools/auhost becomes /build/tools/, ready for the relative
    // path. Without a slash, npos + 1 wraps to 0 and the whole string is erased.
    dir.erase(dir.find_last_of('/') + 1);
    return dir + AUHOST_BUNDLE_FROM_TOOL;
}

const char* unitName(AudioUnitParameterUnit unit)
{
    switch (unit)
    {
    case kAudioUnitParameterUnit_Generic:
        return "generic";
    case kAudioUnitParameterUnit_Indexed:
        return "indexed";
    case kAudioUnitParameterUnit_Rate:
        return "rate";
    default:
        // Null tells commandParams to print the unit's number in place of a name.
        return nullptr;
    }
}

// Holds its own copy of the name, so an entry stays valid after the array it was read from has
// been released.
struct FactoryPreset
{
    SInt32 number;
    std::string name;
};

std::vector<FactoryPreset> factoryPresets(AudioUnit unit)
{
    std::vector<FactoryPreset> presets;
    CFArrayRef array = nullptr;
    UInt32 size = sizeof array;
    // A unit that does not answer, or answers with null, simply has an empty preset list; this is
    // not reported as an error.
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                             &array, &size) != noErr ||
        !array)
        return presets;
    // The property hands over a reference to the array, released when the function returns. The
    // names are copied in the loop while the array is still alive.
    CFOwned<CFArrayRef> owner(array);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
    {
        // The elements are plain AUPreset structures rather than CF objects, so they are cast and
        // not type-checked.
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(array, i));
        if (preset)
            presets.push_back({preset->presetNumber, stringText(preset->presetName)});
    }
    return presets;
}

// The text in what completes the error message: "latency" gives "reading the latency".
double globalDouble(AudioUnit unit, AudioUnitPropertyID id, const char* what)
{
    Float64 value = 0;
    UInt32 size = sizeof value;
    check(AudioUnitGetProperty(unit, id, kAudioUnitScope_Global, 0, &value, &size),
          std::string("reading the ") + what);
    return value;
}

// The channel configurations the unit offers, as "(1,1) (1,2) (2,2)"; "none" without a table.
std::string offeredConfigurations(AudioUnit unit)
{
    UInt32 size = 0;
    std::vector<AUChannelInfo> table;
    // The size is asked for first, then the table is read. A failure at either step ends with an
    // empty table and so with "none".
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_SupportedNumChannels,
                                 kAudioUnitScope_Global, 0, &size, nullptr) == noErr &&
        size >= sizeof(AUChannelInfo))
    {
        table.resize(size / sizeof(AUChannelInfo));
        if (AudioUnitGetProperty(unit, kAudioUnitProperty_SupportedNumChannels,
                                 kAudioUnitScope_Global, 0, table.data(), &size) != noErr)
            table.clear();
        // The second call may have written less than announced, so size is read again and the
        // table cut to it. An entry is two 16-bit numbers, so 12 bytes make three pairs. After a
        // failed read the table is already empty and stays so.
        table.resize(std::min<std::size_t>(table.size(), size / sizeof(AUChannelInfo)));
    }
    std::string text;
    for (const auto& t : table)
        text += (text.empty() ? "(" : " (") + std::to_string(t.inChannels) + "," +
                std::to_string(t.outChannels) + ")";
    return text.empty() ? "none" : text;
}

// Initialises the unit; a refused configuration is reported with the ones the unit offers.
void initialise(AudioUnit unit, int inputs, int outputs)
{
    const OSStatus status = AudioUnitInitialize(unit);
    if (status == noErr)
        return;
    const std::string what =
        "initialising (" + std::to_string(inputs) + "," + std::to_string(outputs) + ")";
    // Only a refused format gets the list of offered configurations; other failures carry just the
    // status. Both paths throw, so callers may rely on an initialised unit after the call.
    if (status == kAudioUnitErr_FormatNotSupported)
        throw HostError(what, status,
                        "the unit offers the channel configurations " +
                            offeredConfigurations(unit));
    throw HostError(what, status);
}

// Returns a reference the caller must release, and never null, because a file that cannot be
// parsed throws.
CFPropertyListRef readPropertyListFile(const std::string& path)
{
    const std::vector<char> bytes = readInputFile(path);
    // CFDataCreate copies the bytes, so the data object does not depend on the vector.
    CFOwned<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                         static_cast<CFIndex>(bytes.size())));
    CFErrorRef error = nullptr;
    CFPropertyListRef list = CFPropertyListCreateWithData(
        nullptr, data.get(), kCFPropertyListImmutable, nullptr, &error);
    // Success is judged by the list, not by the error. The general wording stays in place when the
    // parser gives no error object or no description.
    if (!list)
    {
        std::string why = "not a property list";
        if (error)
        {
            CFOwned<CFStringRef> description(CFErrorCopyDescription(error));
            if (description)
                why = stringText(description.get());
            // The error object belongs to this function and is not held by an owner, so it has to
            // be released before the throw.
            CFRelease(error);
        }
        throw HostError(path + ": " + why);
    }
    return list;
}

// Turns the reader's false and error text into an exception, so the commands can use the result
// without checking it.
SoundData readSound(const std::string& path)
{
    const FileDescriptor file = openInputFile(path);
    SoundData sound;
    std::string error;
    if (!readSoundFile(file.get(), path, sound, error))
        throw HostError(error);
    return sound;
}

// ---- The options every unit-using command shares: state, preset, sets ----

void restoreState(AudioUnit unit, const std::string& path)
{
    CFOwned<CFPropertyListRef> state(readPropertyListFile(path));
    // The property's value is the reference itself, so the address and the size of ref are passed,
    // not those of the list. Ownership stays with state, which keeps the list alive during the
    // call.
    CFPropertyListRef ref = state.get();
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &ref,
                               sizeof ref),
          "restoring the state from " + path);
}

void choosePreset(AudioUnit unit, int number)
{
    std::string name;
    // An unknown number is not refused here: it goes to the unit with an empty name, and the
    // unit's status decides. If a number occurred twice, the later name would be used.
    for (const auto& p : factoryPresets(unit))
        if (p.number == number)
            name = p.name;
    CFOwned<CFStringRef> cfName(
        CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8));
    // The structure only points at the name, so cfName has to live until the property has been
    // set.
    AUPreset preset{number, cfName.get()};
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                               &preset, sizeof preset),
          "choosing factory preset " + std::to_string(number) + " (info lists them)");
}

void applySetting(AudioUnit unit, const ParameterSetting& setting)
{
    // The parameter is looked up first because turning the setting into a host value depends on
    // its description.
    const ParameterDescription parameter = findParameter(unit, setting);
    const AudioUnitParameterValue value = hostValueOf(unit, parameter, setting);
    check(AudioUnitSetParameter(unit, parameter.id, kAudioUnitScope_Global, 0, value, 0),
          "setting parameter " + std::to_string(parameter.id) + " " + parameter.name + " to " +
              numberText(value));
}

// The order matters, as later steps write over earlier ones: the state comes first, then the
// preset, then the single settings in the order of the list. A setting given together with a
// preset therefore lands on top of the preset.
void applyUnitOptions(AudioUnit unit, const AuhostOptions& options)
{
    if (options.statePath)
        restoreState(unit, *options.statePath);
    if (options.preset)
        choosePreset(unit, *options.preset);
    for (const auto& setting : options.settings)
        applySetting(unit, setting);
}

// The files a command reads, which none of its outputs may be.
std::vector<std::string> inputsOf(const AuhostOptions& options)
{
    std::vector<std::string> inputs;
    // Only render reads its first file. In save and editor files[0] is the output, and listing it
    // here would make it clash with itself.
    if (options.command == AuhostCommand::render)
        inputs.push_back(options.files[0]);
    if (options.inputPath)
        inputs.push_back(*options.inputPath);
    if (options.statePath)
        inputs.push_back(*options.statePath);
    return inputs;
}

AudioComponent effectComponent(const LoadedBundle& bundle)
{
    const RegisteredComponent* effect = bundle.find(kAudioUnitType_Effect);
    if (!effect)
        throw HostError("the bundle registers no effect component");
    return effect->component;
}

// ---- info ----

void printComponents(const LoadedBundle& bundle)
{
    std::printf("bundle: %s version %s\n", bundle.identifier().c_str(), bundle.version().c_str());
    std::printf("components:\n");
    for (const auto& c : bundle.components())
        std::printf("  %s %s %s \"%s\" version 0x%08" PRIX32 "\n",
                    fourCharText(c.description.componentType).c_str(),
                    fourCharText(c.description.componentSubType).c_str(),
                    fourCharText(c.description.componentManufacturer).c_str(), c.name.c_str(),
                    static_cast<uint32_t>(c.version));
}

void printInitialisations(AudioComponent component)
{
    // Statuses are printed and not thrown, so a pair the unit refuses gives a line like the others
    // and the loop goes on.
    static const int kConfigs[][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}, {2, 4}};
    std::printf("initialise:\n");
    for (const auto& config : kConfigs)
    {
        // A new unit is made for each pair, so no initialisation can carry over to the next one.
        HostedUnit unit(component);
        unit.setFormats(44100.0, config[0], config[1]);
        const OSStatus status = AudioUnitInitialize(unit.get());
        std::printf("  (%d,%d) %d\n", config[0], config[1], static_cast<int>(status));
    }
}

void printViewComponents(AudioUnit unit)
{
    std::printf("view components:\n");
    UInt32 size = 0;
    // A unit without this property leaves just the heading, and the command carries on.
    if (AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_GetUIComponentList,
                                 kAudioUnitScope_Global, 0, &size, nullptr) != noErr ||
        size < sizeof(AudioComponentDescription))
        return;
    std::vector<AudioComponentDescription> views(size / sizeof(AudioComponentDescription));
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global,
                               0, views.data(), &size),
          "reading the view components");
    // size now holds the bytes really delivered, which may be fewer than announced; the cut keeps
    // empty entries from being printed.
    views.resize(size / sizeof(AudioComponentDescription));
    for (const auto& v : views)
        std::printf("  %s %s %s\n", fourCharText(v.componentType).c_str(),
                    fourCharText(v.componentSubType).c_str(),
                    fourCharText(v.componentManufacturer).c_str());
}

int commandInfo(const LoadedBundle& bundle)
{
    printComponents(bundle);
    const AudioComponent component = effectComponent(bundle);
    {
        // The version and the channel table are read without initialising. The block ends this
        // unit's life before the trial initialisations make their own.
        HostedUnit unit(component);
        std::printf("effect version: 0x%08" PRIX32 "\n",
                    static_cast<uint32_t>(GetComponentVersion(unit.get())));
        std::printf("channel configurations: %s\n", offeredConfigurations(unit.get()).c_str());
    }
    printInitialisations(component);

    HostedUnit unit(component);
    // The formats come before initialise because an initialised unit does not accept a change of
    // stream format. The latency and tail below are therefore those of a 44100 Hz stereo setup.
    unit.setFormats(44100.0, 2, 2);
    initialise(unit.get(), 2, 2);
    std::printf(
        "latency: %s s\n",
        numberText(globalDouble(unit.get(), kAudioUnitProperty_Latency, "latency")).c_str());
    std::printf(
        "tail: %s s\n",
        numberText(globalDouble(unit.get(), kAudioUnitProperty_TailTime, "tail time")).c_str());
    std::printf("factory presets:\n");
    for (const auto& p : factoryPresets(unit.get()))
        std::printf("  %d %s\n", static_cast<int>(p.number), p.name.c_str());
    printViewComponents(unit.get());
    return 0;
}

// ---- params ----

int commandParams(const LoadedBundle& bundle, const AuhostOptions& options)
{
    HostedUnit unit(effectComponent(bundle));
    // Applied before the listing, so the value and text columns show the result of state, preset
    // and settings, while the default column still shows what the unit declares. The unit is never
    // initialised here.
    applyUnitOptions(unit.get(), options);
    std::printf("id\tname\tunit\tmin\tmax\tdefault\tvalue\ttext\n");
    for (AudioUnitParameterID id : parameterIds(unit.get()))
    {
        const ParameterDescription d = describeParameter(unit.get(), id);
        AudioUnitParameterValue value = 0;
        check(AudioUnitGetParameter(unit.get(), id, kAudioUnitScope_Global, 0, &value),
              "reading parameter " + std::to_string(id));
        const char* unitText = unitName(d.info.unit);
        // A unit without a name in unitName appears as its number, so the column is never empty;
        // 13 would be printed as 13.
        const std::string unitField = unitText ? unitText : std::to_string(d.info.unit);
        // The fields must stay in the order of the heading above, as the tabs are all that ties a
        // value to its column.
        std::printf("%u\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", static_cast<unsigned>(id), d.name.c_str(),
                    unitField.c_str(), numberText(d.info.minValue).c_str(),
                    numberText(d.info.maxValue).c_str(), numberText(d.info.defaultValue).c_str(),
                    numberText(value).c_str(), parameterValueText(unit.get(), id).c_str());
    }
    return 0;
}

// ---- render ----

int commandRender(const LoadedBundle& bundle, const AuhostOptions& options)
{
    const std::string& inPath = options.files[0];
    const std::string& outPath = options.files[1];
    // The output path is checked before anything is read, so a command line that would write over
    // its own input stops early.
    checkOutputPath(outPath, inputsOf(options));
    const SoundData input = readSound(inPath);
    const int fileChannels = static_cast<int>(input.channels.size());
    // Without a configuration both sides follow the file, so a mono file is rendered as (1,1).
    const int inputs = options.inputChannels.value_or(fileChannels);
    const int outputs = options.outputChannels.value_or(fileChannels);
    // Fewer channels than inputs are accepted, more are not: a mono file may go into two inputs,
    // but a stereo file with one input would lose a channel and is refused.
    if (fileChannels > inputs)
        throw HostError(inPath + " has " + std::to_string(fileChannels) +
                        " channels, more than the " + std::to_string(inputs) +
                        " inputs of --config");

    HostedUnit unit(effectComponent(bundle));
    unit.setFormats(input.sampleRate, inputs, outputs);
    UnitRenderer renderer(unit.get(), input, inputs, outputs, options.blockSizes);
    if (options.bypass)
    {
        const UInt32 on = 1;
        check(AudioUnitSetProperty(unit.get(), kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &on, sizeof on),
              "switching bypass on");
    }
    // State, preset and settings are in place before initialisation, so the first rendered block
    // already uses them.
    applyUnitOptions(unit.get(), options);
    initialise(unit.get(), inputs, outputs);

    // Latency and tail time are both in seconds and are added up. They are read after the options
    // and the initialisation, so they describe the unit as it will render.
    RenderTail tail(input.frames(), input.sampleRate, options.tailSeconds,
                    globalDouble(unit.get(), kAudioUnitProperty_Latency, "latency") +
                        globalDouble(unit.get(), kAudioUnitProperty_TailTime, "tail"));

    SoundData output;
    output.sampleRate = input.sampleRate;
    // One empty channel is prepared per output of the unit, which may differ from the number of
    // channels in the input.
    output.channels.assign(static_cast<std::size_t>(outputs), {});
    renderer.render(tail, &output);

    // The file is opened only once the whole sound has been rendered, so a failing render never
    // gets as far as the output.
    OutputFile file(outPath);
    std::string error;
    if (!writeSoundFile(file.descriptor(), outPath, output, error))
        throw HostError(error);
    // Commit comes last, after the write has succeeded; a failed write throws before reaching it.
    file.commit();
    return 0;
}

// ---- save ----

int commandSave(const LoadedBundle& bundle, const AuhostOptions& options)
{
    const std::string& path = options.files[0];
    checkOutputPath(path, inputsOf(options));
    HostedUnit unit(effectComponent(bundle));
    // The state is read without initialising the unit, so save needs neither a sound file nor a
    // channel configuration.
    applyUnitOptions(unit.get(), options);
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    check(AudioUnitGetProperty(unit.get(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                               &state, &size),
          "reading the state");
    // The property passes a reference to the caller. Taking ownership at once means it is released
    // on the throwing paths below as well.
    CFOwned<CFPropertyListRef> owner(state);
    CFErrorRef error = nullptr;
    CFOwned<CFDataRef> xml(
        CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, &error));
    // The error object is released whether or not data came back; the missing data alone decides
    // that the command fails.
    if (error)
        CFRelease(error);
    if (!xml)
        throw HostError("writing the state as XML failed");
    // The XML is complete in memory before the output is opened, so a failed conversion leaves the
    // path alone.
    OutputFile file(path);
    file.write(CFDataGetBytePtr(xml.get()), static_cast<std::size_t>(CFDataGetLength(xml.get())));
    file.commit();
    return 0;
}

// ---- editor ----

int commandEditor(const LoadedBundle& bundle, const AuhostOptions& options)
{
    const std::string& path = options.files[0];
    checkOutputPath(path, inputsOf(options));
    // Timers follow the manual clock, so the picture does not depend on the machine's speed.
    PlatformClockSetManual(true);
    std::optional<SoundData> heard;
    if (options.inputPath)
        heard = readSound(*options.inputPath);
    // Without an input the view is drawn for a stereo unit at 44100 Hz; otherwise the file sets
    // both the channels and the rate.
    const int channels = heard ? static_cast<int>(heard->channels.size()) : 2;

    HostedUnit unit(effectComponent(bundle));
    unit.setFormats(heard ? heard->sampleRate : 44100.0, channels, channels);
    // Declared after heard and unit, so it is destroyed before both of the objects it was built
    // from. It stays empty when there is no input.
    std::optional<UnitRenderer> renderer;
    if (heard)
        renderer.emplace(unit.get(), *heard, channels, channels, options.blockSizes);
    applyUnitOptions(unit.get(), options);
    initialise(unit.get(), channels, channels);

    OutputFile file(path);
    // The analysers are fed while the view is open, as during playback; then the view paints
    // past its first idle (its timer skips 250 ms) and several of the editor's own ticks.
    drawEditorPicture(unit.get(), file, 1.0,
                      [&]
                      {
                          // The null output discards the sound: rendering is done only for its
                          // effect on the open view. The length is the file's own frame count,
                          // with no latency or tail figures passed.
                          if (renderer)
                              renderer->render(RenderTail(heard->frames()), nullptr);
                      });
    file.commit();
    return 0;
}

int run(const AuhostOptions& options)
{
    // Help is answered before a bundle is loaded, so it works even where none can be found.
    if (options.command == AuhostCommand::help)
    {
        std::fputs(auhostUsage(), stdout);
        return 0;
    }
    // The identity the effect sees as its host application's (its host-specific behaviour).
    if (options.hostId || options.hostVersion)
        PlatformSetMainBundleInfo(options.hostId ? options.hostId->c_str() : nullptr,
                                  options.hostVersion ? options.hostVersion->c_str() : nullptr);
    // The host identity is set by now, so code that runs while the bundle loads already sees it.
    // The bundle lives in this function and so outlasts the units the commands create.
    LoadedBundle bundle(options.bundlePath.empty() ? defaultBundlePath() : options.bundlePath);
    switch (options.command)
    {
    case AuhostCommand::info:
        return commandInfo(bundle);
    case AuhostCommand::params:
        return commandParams(bundle, options);
    case AuhostCommand::render:
        return commandRender(bundle, options);
    case AuhostCommand::save:
        return commandSave(bundle, options);
    case AuhostCommand::editor:
        return commandEditor(bundle, options);
    // Help has already returned above; the case is listed because the switch has no default.
    case AuhostCommand::help:
        break;
    }
    return 0;
}

} // namespace

// The exit status is 0 on success, 1 when a command throws and 2 when the command line cannot be
// parsed, so a script can tell wrong usage from a failed run.
int main(int argc, char** argv)
{
    AuhostOptions options;
    std::string error;
    if (!parseAuhostOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "auhost: %s (auhost help shows the usage)\n", error.c_str());
        return 2;
    }
    // Errors in the commands arrive here as exceptions, after their units, files and references
    // have been cleaned up by unwinding. The message goes to standard error, which keeps it apart
    // from the printed listings.
    try
    {
        return run(options);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "auhost: %s\n", e.what());
    }
    return 1;
}
