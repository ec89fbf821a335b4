// AUBufferList: the buffer list of one input or output element.
//
// The element owns sample memory for its format and largest slice (allocated when the unit
// initialises, never on the render path) and a list of buffer pointers. For each render call the
// list points either at that memory (PrepareBuffer) or at someone else's buffers (SetBufferList,
// a pull from a connected unit); GetBufferList refuses a list in any other state with the status
// -1, so stale or malformed pointers are never handed to the processing code.
#pragma once

#include "CAStreamBasicDescription.h"

#include <memory>

class AUBufferList
{
public:
    AUBufferList() = default;
    ~AUBufferList() = default;

    AUBufferList(const AUBufferList&) = delete;
    AUBufferList& operator=(const AUBufferList&) = delete;

    // Makes room for at least `slots` buffer pointers (never shrinks). Not for the render path.
    void AllocateList(UInt32 slots);

    // Allocates sample memory for `format` and `maxFrames` frames and a pointer list with one
    // slot per channel stream. Throws std::bad_alloc. Not for the render path.
    void Allocate(const CAStreamBasicDescription& format, UInt32 maxFrames);
    void Deallocate();

    // Points the list at the owned memory, nFrames long. Throws
    // kAudioUnitErr_TooManyFramesToProcess when nFrames exceeds the allocation (or nothing is
    // allocated).
    AudioBufferList& PrepareBuffer(const CAStreamBasicDescription& format, UInt32 nFrames);

    // Sizes the list for nFrames with null data pointers, for a source that supplies its own
    // buffers. Throws -1 when the list has too few slots for the format.
    AudioBufferList& PrepareNullBuffer(const CAStreamBasicDescription& format, UInt32 nFrames);

    // Makes the list point at abl's buffers (the samples are not copied). Throws -1 when abl has
    // more buffers than this list has slots.
    AudioBufferList& SetBufferList(const AudioBufferList& abl);

    // Marks the list as holding external pointers that have been checked (after a pull).
    void SetExternalValid() { ptrState_ = kPtrsToExternalMemory; }

    void InvalidateBufferList() { ptrState_ = kPtrsInvalid; }

    // The current list; throws -1 when it is not valid.
    AudioBufferList& GetBufferList() const;
    bool IsValid() const { return ptrState_ != kPtrsInvalid; }

    // Copies the list's pointers into abl (which needs as many buffers).
    void CopyBufferListTo(AudioBufferList& abl) const;
    // Copies the list's samples into abl's buffers, skipping buffers that are the same memory.
    void CopyBufferContentsTo(AudioBufferList& abl) const;

    UInt32 GetAllocatedFrames() const { return allocatedFrames_; }
    UInt32 GetSlotCount() const { return slots_; }

    // Whether abl is a well-formed list of `format` holding nFrames frames: one buffer per
    // channel stream, each with the stream's channel count, non-null data and enough bytes.
    static bool IsWellFormed(const AudioBufferList& abl, const CAStreamBasicDescription& format,
                             UInt32 nFrames);

    // Writes zeros into nFrames frames of every buffer of abl.
    static void ZeroBuffer(AudioBufferList& abl, UInt32 nFrames);

private:
    enum PtrState
    {
        kPtrsInvalid,
        kPtrsToMyMemory,
        kPtrsToExternalMemory
    };

    PtrState ptrState_ = kPtrsInvalid;
    UInt32 slots_ = 0;
    UInt32 allocatedFrames_ = 0;
    UInt32 allocatedStreams_ = 0;
    UInt32 allocatedBytesPerStream_ = 0;
    std::unique_ptr<unsigned char[]> listStorage_; // an AudioBufferList with slots_ buffers
    std::unique_ptr<float[]> memory_;              // the samples, stream after stream
    AudioBufferList* list_ = nullptr;
};
