// auhost: a command-line Audio Unit host for the bwKQ bundle. It loads the bundle with dlopen,
// registers its components from Info.plist and talks to the effect only through the AudioUnit
// C calls, as a host application would.
#include "auhostEditor.h"
#include "auhostOptions.h"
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
#include <cstring>
#include <fstream>
#include <iterator>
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
    void operator()(const void* ref) const
    {
        if (ref)
            CFRelease(ref);
    }
};
template <class T> using CFOwned = std::unique_ptr<std::remove_pointer_t<T>, CFReleaser>;

void check(OSStatus status, const std::string& what)
{
    if (status != noErr)
        throw HostError(what, status);
}

// The bundle beside the build's auhost: <build>/bwKQ.component.
std::string defaultBundlePath()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "bwKQ.component";
    self[n] = 0;
    std::string dir(self);
    dir.erase(dir.find_last_of('/') + 1);
    return dir + AUHOST_BUNDLE_FROM_TOOL;
}

std::string formatNumber(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

std::vector<AudioUnitParameterID> parameterIds(AudioUnit unit)
{
    UInt32 size = 0;
    check(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                   0, &size, nullptr),
          "reading the parameter list size");
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    if (!ids.empty())
        check(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                   0, ids.data(), &size),
              "reading the parameter list");
    ids.resize(size / sizeof(AudioUnitParameterID));
    return ids;
}

struct ParameterDescription
{
    AudioUnitParameterInfo info{};
    std::string name;
};

ParameterDescription describeParameter(AudioUnit unit, AudioUnitParameterID id)
{
    ParameterDescription d;
    UInt32 size = sizeof d.info;
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                               &d.info, &size),
          "reading the information of parameter " + std::to_string(id));
    if ((d.info.flags & kAudioUnitParameterFlag_HasCFNameString) && d.info.cfNameString)
    {
        d.name = stringText(d.info.cfNameString);
        if (d.info.flags & kAudioUnitParameterFlag_CFNameRelease)
            CFRelease(d.info.cfNameString);
    }
    else
    {
        d.name.assign(d.info.name, strnlen(d.info.name, sizeof d.info.name));
    }
    d.info.cfNameString = nullptr;
    return d;
}

// The unit's text for a parameter's current value.
std::string valueText(AudioUnit unit, AudioUnitParameterID id)
{
    AudioUnitParameterStringFromValue request{id, nullptr, nullptr};
    UInt32 size = sizeof request;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue,
                             kAudioUnitScope_Global, 0, &request, &size) != noErr)
        return {};
    CFOwned<CFStringRef> text(request.outString);
    return stringText(text.get());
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
        return nullptr;
    }
}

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
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                             &array, &size) != noErr ||
        !array)
        return presets;
    CFOwned<CFArrayRef> owner(array);
    for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
    {
        const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(array, i));
        if (preset)
            presets.push_back({preset->presetNumber, stringText(preset->presetName)});
    }
    return presets;
}

double globalDouble(AudioUnit unit, AudioUnitPropertyID id, const char* what)
{
    Float64 value = 0;
    UInt32 size = sizeof value;
    check(AudioUnitGetProperty(unit, id, kAudioUnitScope_Global, 0, &value, &size),
          std::string("reading the ") + what);
    return value;
}

CFPropertyListRef readPropertyListFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw HostError("cannot read " + path);
    std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad())
        throw HostError("cannot read " + path);
    CFOwned<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                         static_cast<CFIndex>(bytes.size())));
    CFErrorRef error = nullptr;
    CFPropertyListRef list = CFPropertyListCreateWithData(
        nullptr, data.get(), kCFPropertyListImmutable, nullptr, &error);
    if (!list)
    {
        std::string why = "not a property list";
        if (error)
        {
            CFOwned<CFStringRef> description(CFErrorCopyDescription(error));
            if (description)
                why = stringText(description.get());
            CFRelease(error);
        }
        throw HostError(path + ": " + why);
    }
    return list;
}

// ---- The options every unit-using command shares: state, preset, sets ----

void applyUnitOptions(AudioUnit unit, const AuhostOptions& options)
{
    if (options.statePath)
    {
        CFOwned<CFPropertyListRef> state(readPropertyListFile(*options.statePath));
        CFPropertyListRef ref = state.get();
        check(AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &ref, sizeof ref),
              "restoring the state from " + *options.statePath);
    }
    if (options.preset)
    {
        std::string name;
        for (const auto& p : factoryPresets(unit))
            if (p.number == *options.preset)
                name = p.name;
        CFOwned<CFStringRef> cfName(
            CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8));
        AUPreset preset{*options.preset, cfName.get()};
        check(AudioUnitSetProperty(unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                   0, &preset, sizeof preset),
              "choosing factory preset " + std::to_string(*options.preset));
    }
    if (options.settings.empty())
        return;
    const std::vector<AudioUnitParameterID> ids = parameterIds(unit);
    for (const auto& setting : options.settings)
    {
        AudioUnitParameterID id = 0;
        if (setting.id)
        {
            id = *setting.id;
        }
        else
        {
            auto found =
                std::find_if(ids.begin(), ids.end(),
                             [&](AudioUnitParameterID candidate)
                             { return describeParameter(unit, candidate).name == setting.name; });
            if (found == ids.end())
                throw HostError("no parameter named '" + setting.name + "'");
            id = *found;
        }
        check(AudioUnitSetParameter(unit, id, kAudioUnitScope_Global, 0, setting.value, 0),
              "setting parameter " + std::to_string(id) + " to " + formatNumber(setting.value));
    }
}

AudioComponent effectComponent(const LoadedBundle& bundle)
{
    const RegisteredComponent* effect = bundle.find(kAudioUnitType_Effect);
    if (!effect)
        throw HostError("the bundle registers no effect component");
    return effect->component;
}

// ---- info ----

int commandInfo(const LoadedBundle& bundle)
{
    std::printf("bundle: %s version %s\n", bundle.identifier.c_str(), bundle.version.c_str());
    std::printf("components:\n");
    for (const auto& c : bundle.components())
        std::printf("  %s %s %s \"%s\" version 0x%08" PRIX32 "\n",
                    fourCharText(c.description.componentType).c_str(),
                    fourCharText(c.description.componentSubType).c_str(),
                    fourCharText(c.description.componentManufacturer).c_str(), c.name.c_str(),
                    static_cast<uint32_t>(c.version));
    const AudioComponent component = effectComponent(bundle);

    {
        HostedUnit unit(component);
        std::printf("effect version: 0x%08" PRIX32 "\n",
                    static_cast<uint32_t>(GetComponentVersion(unit.get())));
        UInt32 size = 0;
        std::vector<AUChannelInfo> table;
        if (AudioUnitGetPropertyInfo(unit.get(), kAudioUnitProperty_SupportedNumChannels,
                                     kAudioUnitScope_Global, 0, &size, nullptr) == noErr &&
            size >= sizeof(AUChannelInfo))
        {
            table.resize(size / sizeof(AUChannelInfo));
            if (AudioUnitGetProperty(unit.get(), kAudioUnitProperty_SupportedNumChannels,
                                     kAudioUnitScope_Global, 0, table.data(), &size) != noErr)
                table.clear();
            table.resize(size / sizeof(AUChannelInfo));
        }
        std::printf("channel configurations:");
        for (const auto& t : table)
            std::printf(" (%d,%d)", t.inChannels, t.outChannels);
        std::printf(table.empty() ? " none\n" : "\n");
    }

    static const int kConfigs[][2] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}, {2, 4}};
    std::printf("initialise:\n");
    for (const auto& config : kConfigs)
    {
        HostedUnit unit(component);
        unit.setFormats(44100.0, config[0], config[1]);
        const OSStatus status = AudioUnitInitialize(unit.get());
        std::printf("  (%d,%d) %d\n", config[0], config[1], static_cast<int>(status));
    }

    HostedUnit unit(component);
    unit.setFormats(44100.0, 2, 2);
    check(AudioUnitInitialize(unit.get()), "initialising (2,2)");
    std::printf(
        "latency: %s s\n",
        formatNumber(globalDouble(unit.get(), kAudioUnitProperty_Latency, "latency")).c_str());
    std::printf(
        "tail: %s s\n",
        formatNumber(globalDouble(unit.get(), kAudioUnitProperty_TailTime, "tail time")).c_str());
    std::printf("factory presets:\n");
    for (const auto& p : factoryPresets(unit.get()))
        std::printf("  %d %s\n", static_cast<int>(p.number), p.name.c_str());

    std::printf("view components:\n");
    UInt32 size = 0;
    if (AudioUnitGetPropertyInfo(unit.get(), kAudioUnitProperty_GetUIComponentList,
                                 kAudioUnitScope_Global, 0, &size, nullptr) == noErr &&
        size >= sizeof(AudioComponentDescription))
    {
        std::vector<AudioComponentDescription> views(size / sizeof(AudioComponentDescription));
        check(AudioUnitGetProperty(unit.get(), kAudioUnitProperty_GetUIComponentList,
                                   kAudioUnitScope_Global, 0, views.data(), &size),
              "reading the view components");
        views.resize(size / sizeof(AudioComponentDescription));
        for (const auto& v : views)
            std::printf("  %s %s %s\n", fourCharText(v.componentType).c_str(),
                        fourCharText(v.componentSubType).c_str(),
                        fourCharText(v.componentManufacturer).c_str());
    }
    return 0;
}

// ---- params ----

int commandParams(const LoadedBundle& bundle)
{
    HostedUnit unit(effectComponent(bundle));
    std::printf("id\tname\tunit\tmin\tmax\tdefault\tvalue\ttext\n");
    for (AudioUnitParameterID id : parameterIds(unit.get()))
    {
        const ParameterDescription d = describeParameter(unit.get(), id);
        AudioUnitParameterValue value = 0;
        check(AudioUnitGetParameter(unit.get(), id, kAudioUnitScope_Global, 0, &value),
              "reading parameter " + std::to_string(id));
        const char* unitText = unitName(d.info.unit);
        const std::string unitField = unitText ? unitText : std::to_string(d.info.unit);
        std::printf("%u\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", static_cast<unsigned>(id), d.name.c_str(),
                    unitField.c_str(), formatNumber(d.info.minValue).c_str(),
                    formatNumber(d.info.maxValue).c_str(),
                    formatNumber(d.info.defaultValue).c_str(), formatNumber(value).c_str(),
                    valueText(unit.get(), id).c_str());
    }
    return 0;
}

// ---- render ----

// Feeds the unit's input from the sound file, silence after its end.
struct InputFeed
{
    const SoundData* sound = nullptr;
    int channels = 0;
    std::size_t position = 0; // frame of the file the next pull starts at
    std::vector<std::vector<float>> scratch;

    static OSStatus callback(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                             UInt32, UInt32 frames, AudioBufferList* ioData)
    {
        auto* self = static_cast<InputFeed*>(refCon);
        if (!ioData || ioData->mNumberBuffers < static_cast<UInt32>(self->channels))
            return -1;
        const std::size_t total = self->sound->frames();
        const bool silent = self->position >= total;
        for (int c = 0; c < self->channels; ++c)
        {
            AudioBuffer& buffer = ioData->mBuffers[c];
            if (!buffer.mData)
            {
                self->scratch[c].resize(frames);
                buffer.mData = self->scratch[c].data();
            }
            buffer.mDataByteSize = frames * sizeof(float);
            auto* out = static_cast<float*>(buffer.mData);
            // A file with fewer channels than the unit's input repeats its last channel.
            const auto& source =
                self->sound->channels[std::min<std::size_t>(c, self->sound->channels.size() - 1)];
            for (UInt32 i = 0; i < frames; ++i)
            {
                const std::size_t f = self->position + i;
                out[i] = f < total ? source[f] : 0.0f;
            }
        }
        if (silent && flags)
            *flags |= kAudioUnitRenderAction_OutputIsSilence;
        self->position += frames;
        return noErr;
    }
};

void showProgress(std::size_t done, std::size_t total)
{
    static int last = -1;
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (percent == last)
        return;
    last = percent;
    const int filled = percent / 5;
    std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled, "####################", 20 - filled,
                 "", percent);
    if (done >= total)
        std::fprintf(stderr, "\n");
}

// Where a render ends after the input: exactly --tail seconds on, or by default once the output
// has stayed below -120 dBFS for 0.1 s, at least the reported latency plus tail and at most 30 s
// after the input. The end is found frame by frame, so it does not depend on the block sizes.
class RenderTail
{
public:
    RenderTail(std::size_t inputFrames, double rate, std::optional<double> exactSeconds,
               double reportedSeconds)
        : inputFrames_(inputFrames)
    {
        auto frames = [rate](double seconds)
        { return static_cast<std::size_t>(std::llround(std::max(seconds, 0.0) * rate)); };
        if (exactSeconds)
        {
            least_ = most_ = frames(*exactSeconds);
            return;
        }
        most_ = frames(30.0);
        least_ = std::min(frames(reportedSeconds), most_);
        quietNeeded_ = frames(0.1);
    }

    // The last frame of the render so far (exclusive); shrinks when the end is found.
    std::size_t end() const { return ended_ ? end_ : inputFrames_ + most_; }

    // Follows the frames of a rendered block that starts at frame `start`; sets the end when
    // the render ends inside it.
    void follow(const std::vector<const float*>& block, std::size_t start, std::size_t frames)
    {
        if (ended_)
            return;
        for (std::size_t i = 0; i < frames; ++i)
        {
            const std::size_t frame = start + i;
            if (frame < inputFrames_)
                continue;
            bool quiet = true;
            for (const float* channel : block)
                quiet = quiet && std::fabs(channel[i]) < kQuietLevel;
            quietRun_ = quiet ? quietRun_ + 1 : 0;
            if (frame + 1 - inputFrames_ >= least_ && quietRun_ >= quietNeeded_)
            {
                ended_ = true;
                end_ = frame + 1;
                return;
            }
        }
    }

private:
    static constexpr float kQuietLevel = 1e-6f; // -120 dBFS
    std::size_t inputFrames_;
    std::size_t least_ = 0;
    std::size_t most_ = 0;
    std::size_t quietNeeded_ = 0;
    std::size_t quietRun_ = 0;
    bool ended_ = false;
    std::size_t end_ = 0;
};

int commandRender(const LoadedBundle& bundle, const AuhostOptions& options)
{
    const std::string& inPath = options.files[0];
    const std::string& outPath = options.files[1];
    SoundData input;
    std::string error;
    if (!readSoundFile(inPath, input, error))
        throw HostError(error);
    const int fileChannels = static_cast<int>(input.channels.size());
    const int inputs = options.inputChannels.value_or(fileChannels);
    const int outputs = options.outputChannels.value_or(fileChannels);
    if (fileChannels > inputs && inputs > 0)
        throw HostError(inPath + " has " + std::to_string(fileChannels) +
                        " channels, more than the " + std::to_string(inputs) +
                        " inputs of --config");

    HostedUnit unit(effectComponent(bundle));
    unit.setFormats(input.sampleRate, inputs, outputs);
    const UInt32 maxBlock = *std::max_element(options.blockSizes.begin(), options.blockSizes.end());
    check(AudioUnitSetProperty(unit.get(), kAudioUnitProperty_MaximumFramesPerSlice,
                               kAudioUnitScope_Global, 0, &maxBlock, sizeof maxBlock),
          "setting the largest block to " + std::to_string(maxBlock));
    InputFeed feed;
    feed.sound = &input;
    feed.channels = inputs;
    feed.scratch.resize(static_cast<std::size_t>(inputs));
    if (inputs > 0)
    {
        AURenderCallbackStruct callback{&InputFeed::callback, &feed};
        check(AudioUnitSetProperty(unit.get(), kAudioUnitProperty_SetRenderCallback,
                                   kAudioUnitScope_Input, 0, &callback, sizeof callback),
              "connecting the input");
    }
    if (options.bypass)
    {
        const UInt32 on = 1;
        check(AudioUnitSetProperty(unit.get(), kAudioUnitProperty_BypassEffect,
                                   kAudioUnitScope_Global, 0, &on, sizeof on),
              "switching bypass on");
    }
    applyUnitOptions(unit.get(), options);
    check(AudioUnitInitialize(unit.get()),
          "initialising (" + std::to_string(inputs) + "," + std::to_string(outputs) + ")");

    RenderTail tail(input.frames(), input.sampleRate, options.tailSeconds,
                    globalDouble(unit.get(), kAudioUnitProperty_Latency, "latency") +
                        globalDouble(unit.get(), kAudioUnitProperty_TailTime, "tail"));

    SoundData output;
    output.sampleRate = input.sampleRate;
    output.channels.assign(static_cast<std::size_t>(outputs), {});
    std::vector<std::vector<float>> blockBuffers(static_cast<std::size_t>(outputs),
                                                 std::vector<float>(maxBlock));
    std::vector<unsigned char> listStorage(AudioBufferListSizeForBuffers(outputs));
    auto* list = reinterpret_cast<AudioBufferList*>(listStorage.data());

    const bool progress = isatty(STDERR_FILENO);
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    std::size_t done = 0;
    for (std::size_t block = 0; done < tail.end(); ++block)
    {
        const UInt32 frames = static_cast<UInt32>(std::min<std::size_t>(
            options.blockSizes[block % options.blockSizes.size()], tail.end() - done));
        list->mNumberBuffers = static_cast<UInt32>(outputs);
        for (int c = 0; c < outputs; ++c)
        {
            list->mBuffers[c].mNumberChannels = 1;
            list->mBuffers[c].mDataByteSize = frames * sizeof(float);
            list->mBuffers[c].mData = blockBuffers[c].data();
        }
        AudioUnitRenderActionFlags flags = 0;
        time.mSampleTime = static_cast<Float64>(done);
        check(AudioUnitRender(unit.get(), &flags, &time, 0, frames, list),
              "rendering frames " + std::to_string(done) + " to " + std::to_string(done + frames));
        std::vector<const float*> rendered(static_cast<std::size_t>(outputs));
        for (int c = 0; c < outputs; ++c)
        {
            rendered[c] = static_cast<const float*>(list->mBuffers[c].mData);
            output.channels[c].insert(output.channels[c].end(), rendered[c], rendered[c] + frames);
        }
        tail.follow(rendered, done, frames);
        done += frames;
        if (progress)
            showProgress(std::min(done, tail.end()), tail.end());
    }
    for (auto& channel : output.channels)
        channel.resize(tail.end());
    if (!writeSoundFile(outPath, output, error))
        throw HostError(error);
    return 0;
}

// ---- save ----

int commandSave(const LoadedBundle& bundle, const AuhostOptions& options)
{
    HostedUnit unit(effectComponent(bundle));
    applyUnitOptions(unit.get(), options);
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    check(AudioUnitGetProperty(unit.get(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                               &state, &size),
          "reading the state");
    CFOwned<CFPropertyListRef> owner(state);
    CFErrorRef error = nullptr;
    CFOwned<CFDataRef> xml(
        CFPropertyListCreateData(nullptr, state, kCFPropertyListXMLFormat_v1_0, 0, &error));
    if (error)
        CFRelease(error);
    if (!xml)
        throw HostError("writing the state as XML failed");
    const std::string& path = options.files[0];
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(CFDataGetBytePtr(xml.get())),
               CFDataGetLength(xml.get()));
    file.close();
    if (!file)
        throw HostError("cannot write " + path);
    return 0;
}

// ---- editor ----

int commandEditor(const LoadedBundle& bundle, const AuhostOptions& options)
{
    // Timers follow the manual clock, so the picture does not depend on the machine's speed.
    PlatformClockSetManual(true);
    HostedUnit unit(effectComponent(bundle));
    unit.setFormats(44100.0, 2, 2);
    applyUnitOptions(unit.get(), options);
    check(AudioUnitInitialize(unit.get()), "initialising (2,2)");
    // Past the view's first idle (its timer skips 250 ms) and several of the editor's own ticks.
    drawEditorPicture(unit.get(), options.files[0], 1.0);
    return 0;
}

int run(const AuhostOptions& options)
{
    if (options.command == AuhostCommand::help)
    {
        std::fputs(auhostUsage(), stdout);
        return 0;
    }
    // The identity the effect sees as its host application's (its host-specific behaviour).
    if (options.hostId || options.hostVersion)
        PlatformSetMainBundleInfo(options.hostId ? options.hostId->c_str() : nullptr,
                                  options.hostVersion ? options.hostVersion->c_str() : nullptr);
    LoadedBundle bundle(options.bundlePath.empty() ? defaultBundlePath() : options.bundlePath);
    switch (options.command)
    {
    case AuhostCommand::info:
        return commandInfo(bundle);
    case AuhostCommand::params:
        return commandParams(bundle);
    case AuhostCommand::render:
        return commandRender(bundle, options);
    case AuhostCommand::save:
        return commandSave(bundle, options);
    case AuhostCommand::editor:
        return commandEditor(bundle, options);
    case AuhostCommand::help:
        break;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    AuhostOptions options;
    std::string error;
    if (!parseAuhostOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "auhost: %s (auhost help shows the usage)\n", error.c_str());
        return 2;
    }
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
