#include "AUBuffer.h"

#include "ComponentBase.h"

#include <cstring>

void AUBufferList::AllocateList(UInt32 slots)
{
    if (slots < 1)
    {
        slots = 1;
    }
    if (mListStorage != nullptr && slots <= mSlots)
    {
        return;
    }
    std::unique_ptr<unsigned char[]> storage(
        new unsigned char[AudioBufferListSizeForBuffers(slots)]());
    mListStorage = std::move(storage);
    mList = reinterpret_cast<AudioBufferList*>(mListStorage.get());
    mSlots = slots;
    mPtrState = kPtrsInvalid;
}

void AUBufferList::Allocate(const CAStreamBasicDescription& format, UInt32 maxFrames)
{
    const UInt32 streams = format.NumberChannelStreams();
    const UInt32 bytesPerStream = format.FramesToBytes(maxFrames);
    const size_t floatsPerStream = (bytesPerStream + sizeof(float) - 1) / sizeof(float);

    std::unique_ptr<float[]> memory(new float[floatsPerStream * streams + 1]());
    AllocateList(streams);
    mMemory = std::move(memory);
    mAllocatedFrames = maxFrames;
    mAllocatedStreams = streams;
    mAllocatedBytesPerStream = static_cast<UInt32>(floatsPerStream * sizeof(float));
    mList->mNumberBuffers = 0;
    mPtrState = kPtrsInvalid;
}

void AUBufferList::Deallocate()
{
    mMemory.reset();
    mAllocatedFrames = 0;
    mAllocatedStreams = 0;
    mAllocatedBytesPerStream = 0;
    mPtrState = kPtrsInvalid;
}

AudioBufferList& AUBufferList::PrepareBuffer(const CAStreamBasicDescription& format, UInt32 nFrames)
{
    const UInt32 streams = format.NumberChannelStreams();
    const UInt32 bytes = format.FramesToBytes(nFrames);
    if (mMemory == nullptr || nFrames > mAllocatedFrames || streams > mAllocatedStreams ||
        bytes > mAllocatedBytesPerStream)
    {
        COMPONENT_THROW(kAudioUnitErr_TooManyFramesToProcess);
    }
    mList->mNumberBuffers = streams;
    unsigned char* p = reinterpret_cast<unsigned char*>(mMemory.get());
    for (UInt32 i = 0; i < streams; ++i)
    {
        AudioBuffer& buffer = mList->mBuffers[i];
        buffer.mNumberChannels = format.NumberInterleavedChannels();
        buffer.mDataByteSize = bytes;
        buffer.mData = p;
        p += mAllocatedBytesPerStream;
    }
    mPtrState = kPtrsToMyMemory;
    return *mList;
}

AudioBufferList& AUBufferList::PrepareNullBuffer(const CAStreamBasicDescription& format,
                                                 UInt32 nFrames)
{
    const UInt32 streams = format.NumberChannelStreams();
    if (mList == nullptr || streams > mSlots)
    {
        COMPONENT_THROW(-1);
    }
    mList->mNumberBuffers = streams;
    for (UInt32 i = 0; i < streams; ++i)
    {
        AudioBuffer& buffer = mList->mBuffers[i];
        buffer.mNumberChannels = format.NumberInterleavedChannels();
        buffer.mDataByteSize = format.FramesToBytes(nFrames);
        buffer.mData = nullptr;
    }
    mPtrState = kPtrsToExternalMemory;
    return *mList;
}

AudioBufferList& AUBufferList::SetBufferList(const AudioBufferList& abl)
{
    if (mList == nullptr || abl.mNumberBuffers > mSlots)
    {
        COMPONENT_THROW(-1);
    }
    mList->mNumberBuffers = abl.mNumberBuffers;
    for (UInt32 i = 0; i < abl.mNumberBuffers; ++i)
    {
        mList->mBuffers[i] = abl.mBuffers[i];
    }
    mPtrState = kPtrsToExternalMemory;
    return *mList;
}

AudioBufferList& AUBufferList::GetBufferList() const
{
    if (mPtrState == kPtrsInvalid || mList == nullptr)
    {
        COMPONENT_THROW(-1);
    }
    return *mList;
}

void AUBufferList::CopyBufferListTo(AudioBufferList& abl) const
{
    const AudioBufferList& from = GetBufferList();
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
        const UInt32 bytes =
            src.mDataByteSize < dst.mDataByteSize ? src.mDataByteSize : dst.mDataByteSize;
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
        size_t bytes = static_cast<size_t>(nFrames) * buffer.mNumberChannels * sizeof(float);
        if (bytes > buffer.mDataByteSize)
        {
            bytes = buffer.mDataByteSize;
        }
        std::memset(buffer.mData, 0, bytes);
    }
}
