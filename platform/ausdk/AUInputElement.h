// AUInputElement: an input bus, fed by another unit's output (a connection) or by a render
// callback. The source can be changed from a host thread while the render thread pulls: it is
// published as an immutable record, so a pull sees either the old source or the new one.
#pragma once

#include "AUScopeElement.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class AUInputElement : public AUIOElement
{
public:
    explicit AUInputElement(AUBase* audioUnit);
    ~AUInputElement() override;

    // Connects the input to another unit's output; a null source unit disconnects it. A
    // connection replaces a render callback.
    void SetConnection(const AudioUnitConnection& connection);
    // Sets a render callback; a null procedure removes it. A callback replaces a connection.
    void SetInputCallback(AURenderCallback proc, void* refCon);

    // The current connection (a zero record when there is none).
    AudioUnitConnection GetConnection() const;

    bool IsActive() const;
    bool IsCallback() const;
    bool HasConnection() const;

    // Pulls nFrames frames from the source into the element's buffer list: a connected unit is
    // rendered with this time stamp (its buffers are used directly); a callback fills the
    // element's own memory (or replaces the pointers with its own). kAudioUnitErr_NoConnection
    // without a source; the source's status when it fails; -1 when the source hands back a
    // malformed list (wrong buffer count, null data, too few bytes). On failure the buffer list
    // is left invalid.
    OSStatus PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                       AudioUnitElement inElement, UInt32 nFrames);

private:
    enum InputType
    {
        kNoInput,
        kFromConnection,
        kFromCallback
    };
    struct Source
    {
        InputType type = kNoInput;
        AudioUnitConnection connection{};
        AURenderCallback proc = nullptr;
        void* refCon = nullptr;
    };

    void Publish(const Source& source);

    std::atomic<const Source*> source_{nullptr};
    std::mutex sourceMutex_;
    std::vector<std::unique_ptr<Source>> sources_; // every published source, kept to the end
};
