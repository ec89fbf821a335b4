/*
 * Keeps one block of sample memory and one variable-length list of buffer pointers, and tracks in
 * ptrState_ whether that list may be read. Allocate comes first, since it sizes both.
 * PrepareBuffer then aims the list at the owned memory, while PrepareNullBuffer and SetBufferList
 * leave it describing storage held elsewhere. Readers and the copy functions go through
 * GetBufferList, which throws while the state is invalid. The two static helpers work on a
 * caller's list and touch no members.
 */
#include "AUBuffer.h"

#include "ComponentBase.h"

#include <cstring>

void AUBufferList::AllocateList(UInt32 slots)
{
    // At least one slot is made, so list_ is non-null after this call even for a format with no
    // streams.
    if (slots < 1)
    {
        slots = 1;
    }
    // A list that is already big enough stays as it is, with its entries and ptrState_ untouched.
    if (listStorage_ != nullptr && slots <= slots_)
    {
        return;
    }
    // The new storage is complete before a member changes, so a failed allocation leaves the old
    // list usable. Entries are not carried over, hence the invalid state below.
    std::unique_ptr<unsigned char[]> storage(
        new unsigned char[AudioBufferListSizeForBuffers(slots)]());
    listStorage_ = std::move(storage);
    list_ = reinterpret_cast<AudioBufferList*>(listStorage_.get());
    slots_ = slots;
    ptrState_ = kPtrsInvalid;
}

void AUBufferList::Allocate(const CAStreamBasicDescription& format, UInt32 maxFrames)
{
    const UInt32 streams = format.NumberChannelStreams();
    const UInt32 bytesPerStream = format.FramesToBytes(maxFrames);
    // Rounds up to whole floats: 10 bytes give (10 + 3) / 4 = 3 floats, a stride of 12 bytes.
    const size_t floatsPerStream = (bytesPerStream + sizeof(float) - 1) / sizeof(float);

    // Both allocations come before the members are updated. If either throws, the old samples and
    // their recorded sizes still belong together.
    std::unique_ptr<float[]> memory(new float[floatsPerStream * streams + 1]());
    AllocateList(streams);
    memory_ = std::move(memory);
    allocatedFrames_ = maxFrames;
    allocatedStreams_ = streams;
    allocatedBytesPerStream_ = static_cast<UInt32>(floatsPerStream * sizeof(float));
    list_->mNumberBuffers = 0;
    // Needed here too, because AllocateList returns early when the slots suffice, and the old
    // entries would then point into freed memory.
    ptrState_ = kPtrsInvalid;
}

// Frees the samples but keeps the pointer list and its slots, so SetBufferList still works while
// PrepareBuffer throws until the next Allocate.
void AUBufferList::Deallocate()
{
    memory_.reset();
    allocatedFrames_ = 0;
    allocatedStreams_ = 0;
    allocatedBytesPerStream_ = 0;
    ptrState_ = kPtrsInvalid;
}

AudioBufferList& AUBufferList::PrepareBuffer(const CAStreamBasicDescription& format, UInt32 nFrames)
{
    const UInt32 streams = format.NumberChannelStreams();
    const UInt32 bytes = format.FramesToBytes(nFrames);
    // The format may differ from the one given to Allocate, so streams and bytes are checked as
    // well as frames.
    if (memory_ == nullptr || nFrames > allocatedFrames_ || streams > allocatedStreams_ ||
        bytes > allocatedBytesPerStream_)
    {
        COMPONENT_THROW(kAudioUnitErr_TooManyFramesToProcess);
    }
    list_->mNumberBuffers = streams;
    unsigned char* p = reinterpret_cast<unsigned char*>(memory_.get());
    for (UInt32 i = 0; i < streams; ++i)
    {
        AudioBuffer& buffer = list_->mBuffers[i];
        buffer.mNumberChannels = format.NumberInterleavedChannels();
        buffer.mDataByteSize = bytes;
        buffer.mData = p;
        // Steps by the allocated size, not the size in use: with 2048 bytes allocated per stream
        // and 400 in use, the second buffer starts at byte 2048.
        p += allocatedBytesPerStream_;
    }
    ptrState_ = kPtrsToMyMemory;
    return *list_;
}

AudioBufferList& AUBufferList::PrepareNullBuffer(const CAStreamBasicDescription& format,
                                                 UInt32 nFrames)
{
    const UInt32 streams = format.NumberChannelStreams();
    if (list_ == nullptr || streams > slots_)
    {
        COMPONENT_THROW(-1);
    }
    list_->mNumberBuffers = streams;
    for (UInt32 i = 0; i < streams; ++i)
    {
        AudioBuffer& buffer = list_->mBuffers[i];
        buffer.mNumberChannels = format.NumberInterleavedChannels();
        buffer.mDataByteSize = format.FramesToBytes(nFrames);
        buffer.mData = nullptr;
    }
    // The list counts as valid from here on, although its data pointers are null until a source
    // fills them in.
    ptrState_ = kPtrsToExternalMemory;
    return *list_;
}

AudioBufferList& AUBufferList::SetBufferList(const AudioBufferList& abl)
{
    if (list_ == nullptr || abl.mNumberBuffers > slots_)
    {
        COMPONENT_THROW(-1);
    }
    list_->mNumberBuffers = abl.mNumberBuffers;
    for (UInt32 i = 0; i < abl.mNumberBuffers; ++i)
    {
        // Only the descriptors are copied, so the caller's sample memory must outlive the use of
        // this list.
        list_->mBuffers[i] = abl.mBuffers[i];
    }
    ptrState_ = kPtrsToExternalMemory;
    return *list_;
}

AudioBufferList& AUBufferList::GetBufferList() const
{
    if (ptrState_ == kPtrsInvalid || list_ == nullptr)
    {
        COMPONENT_THROW(-1);
    }
    return *list_;
}

void AUBufferList::CopyBufferListTo(AudioBufferList& abl) const
{
    const AudioBufferList& from = GetBufferList();
    // Copies the smaller of the two counts and leaves abl.mNumberBuffers and surplus entries as
    // they were.
    const UInt32 n =
        from.mNumberBuffers < abl.mNumberBuffers ? from.mNumberBuffers : abl.mNumberBuffers;
    for (UInt32 i = 0; i < n; ++i)
    {
        abl.mBuffers[i] = from.mBuffers[i];
    }
}

void AUBufferList::CopyBufferContentsTo(AudioBufferList& abl) const
{
    const AudioBufferList& from = GetBufferList();
    const UInt32 n =
        from.mNumberBuffers < abl.mNumberBuffers ? from.mNumberBuffers : abl.mNumberBuffers;
    for (UInt32 i = 0; i < n; ++i)
    {
        const AudioBuffer& src = from.mBuffers[i];
        AudioBuffer& dst = abl.mBuffers[i];
        if (src.mData == nullptr || dst.mData == nullptr || src.mData == dst.mData)
        {
            continue;
        }
        // The smaller size wins and is written back: 400 bytes copied into a 2048-byte buffer
        // leave it reporting 400. Skipped buffers keep their size.
        const UInt32 bytes =
            src.mDataByteSize < dst.mDataByteSize ? src.mDataByteSize : dst.mDataByteSize;
        // memmove, because the two buffers may overlap without starting at the same address.
        std::memmove(dst.mData, src.mData, bytes);
        dst.mDataByteSize = bytes;
    }
}

bool AUBufferList::IsWellFormed(const AudioBufferList& abl, const CAStreamBasicDescription& format,
                                UInt32 nFrames)
{
    if (abl.mNumberBuffers != format.NumberChannelStreams())
    {
        return false;
    }
    const UInt32 bytes = format.FramesToBytes(nFrames);
    for (UInt32 i = 0; i < abl.mNumberBuffers; ++i)
    {
        const AudioBuffer& buffer = abl.mBuffers[i];
        // A buffer larger than nFrames needs is accepted; a smaller one is not.
        if (buffer.mNumberChannels != format.NumberInterleavedChannels() ||
            buffer.mData == nullptr || buffer.mDataByteSize < bytes)
        {
            return false;
        }
    }
    return true;
}

void AUBufferList::ZeroBuffer(AudioBufferList& abl, UInt32 nFrames)
{
    for (UInt32 i = 0; i < abl.mNumberBuffers; ++i)
    {
        AudioBuffer& buffer = abl.mBuffers[i];
        if (buffer.mData == nullptr)
        {
            continue;
        }
        // Samples are taken to be floats: 100 frames of 2 interleaved channels clear 800 bytes, or
        // less if the buffer is shorter.
        size_t bytes = static_cast<size_t>(nFrames) * buffer.mNumberChannels * sizeof(float);
        if (bytes > buffer.mDataByteSize)
        {
            bytes = buffer.mDataByteSize;
        }
        std::memset(buffer.mData, 0, bytes);
    }
}
