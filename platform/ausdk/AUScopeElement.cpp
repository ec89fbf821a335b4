#include "AUScopeElement.h"

#include "AUBase.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{

void AppendBigEndian32(std::vector<unsigned char>& data, UInt32 value)
{
    data.push_back(static_cast<unsigned char>(value >> 24));
    data.push_back(static_cast<unsigned char>(value >> 16));
    data.push_back(static_cast<unsigned char>(value >> 8));
    data.push_back(static_cast<unsigned char>(value));
}

UInt32 FloatBits(float value)
{
    UInt32 bits;
    static_assert(sizeof(bits) == sizeof(value));
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

// ---- AUElement

AUElement::AUElement(AUBase* audioUnit) : mAudioUnit(audioUnit)
{
    mCurrent = std::make_unique<Index>(16);
    mIndex.store(mCurrent.get(), std::memory_order_seq_cst);
}

AUElement::IndexReader::IndexReader(const AUElement& element) : mElement(element)
{
    mElement.mReaders.fetch_add(1, std::memory_order_seq_cst);
    mIndex = mElement.mIndex.load(std::memory_order_seq_cst);
}

AUElement::IndexReader::~IndexReader()
{
    mElement.mReaders.fetch_sub(1, std::memory_order_release);
}

void AUElement::FreeRetiredIndexes()
{
    // Readers stay inside an index for a look-up only, so a moment without one comes soon.
    constexpr int kTries = 64;
    for (int i = 0; i < kTries && !mRetired.empty(); ++i)
    {
        if (mReaders.load(std::memory_order_seq_cst) == 0)
        {
            mRetired.clear();
            return;
        }
        std::this_thread::yield();
    }
}

AUElement::~AUElement()
{
    if (mName != nullptr)
    {
        CFRelease(mName);
    }
}

UInt32 AUElement::GetNumberOfParameters() const
{
    const IndexReader index(*this);
    return static_cast<UInt32>(index->count.load(std::memory_order_acquire));
}

bool AUElement::HasParameterID(AudioUnitParameterID paramID) const
{
    return FindCell(paramID) != nullptr;
}

UInt32 AUElement::GetParameterList(AudioUnitParameterID* out, UInt32 maxCount) const
{
    const IndexReader index(*this);
    size_t count = index->count.load(std::memory_order_acquire);
    if (count > maxCount)
    {
        count = maxCount;
    }
    for (size_t i = 0; i < count; ++i)
    {
        out[i] = index->entries[i].id;
    }
    return static_cast<UInt32>(count);
}

std::atomic<AudioUnitParameterValue>* AUElement::FindCell(AudioUnitParameterID paramID) const
{
    const IndexReader index(*this);
    const size_t count = index->count.load(std::memory_order_acquire);
    const IndexEntry* entries = index->entries.get();
    if (index->dense.load(std::memory_order_relaxed))
    {
        return paramID < count ? entries[paramID].cell : nullptr;
    }
    const IndexEntry* end = entries + count;
    const IndexEntry* it =
        std::lower_bound(entries, end, paramID,
                         [](const IndexEntry& e, AudioUnitParameterID id) { return e.id < id; });
    return (it != end && it->id == paramID) ? it->cell : nullptr;
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID paramID) const
{
    std::atomic<AudioUnitParameterValue>* cell = FindCell(paramID);
    if (cell == nullptr)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidParameter);
    }
    return cell->load(std::memory_order_relaxed);
}

bool AUElement::GetParameterIfExists(AudioUnitParameterID paramID,
                                     AudioUnitParameterValue& value) const
{
    std::atomic<AudioUnitParameterValue>* cell = FindCell(paramID);
    if (cell == nullptr)
    {
        return false;
    }
    value = cell->load(std::memory_order_relaxed);
    return true;
}

bool AUElement::SetParameterIfExists(AudioUnitParameterID paramID, AudioUnitParameterValue value)
{
    std::atomic<AudioUnitParameterValue>* cell = FindCell(paramID);
    if (cell == nullptr)
    {
        return false;
    }
    cell->store(value, std::memory_order_relaxed);
    return true;
}

void AUElement::SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value,
                             bool okWhenInitialized)
{
    if (SetParameterIfExists(paramID, value))
    {
        return;
    }
    if (mAudioUnit != nullptr && mAudioUnit->IsInitialized() && !okWhenInitialized)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidParameter);
    }
    std::lock_guard<std::mutex> lock(mIndexMutex);
    if (std::atomic<AudioUnitParameterValue>* cell = FindCell(paramID))
    {
        cell->store(value, std::memory_order_relaxed); // added meanwhile by another thread
        return;
    }
    AddParameter(paramID, value);
}

std::atomic<AudioUnitParameterValue>* AUElement::AddParameter(AudioUnitParameterID paramID,
                                                              AudioUnitParameterValue value)
{
    std::atomic<AudioUnitParameterValue>& cell = mCells.emplace_back(value);
    Index* current = mIndex.load(std::memory_order_relaxed);
    const size_t count = current->count.load(std::memory_order_relaxed);
    const bool appends = count == 0 || paramID > current->entries[count - 1].id;
    if (appends && count < current->capacity)
    {
        current->entries[count] = IndexEntry{paramID, &cell};
        if (paramID != count)
        {
            current->dense.store(false, std::memory_order_relaxed);
        }
        current->count.store(count + 1, std::memory_order_release);
        return &cell;
    }
    auto next = std::make_unique<Index>(2 * (count + 1) > 16 ? 2 * (count + 1) : 16);
    size_t out = 0;
    bool inserted = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (!inserted && paramID < current->entries[i].id)
        {
            next->entries[out++] = IndexEntry{paramID, &cell};
            inserted = true;
        }
        next->entries[out++] = current->entries[i];
    }
    if (!inserted)
    {
        next->entries[out++] = IndexEntry{paramID, &cell};
    }
    bool dense = true;
    for (size_t i = 0; i < out; ++i)
    {
        dense = dense && next->entries[i].id == i;
    }
    next->dense.store(dense, std::memory_order_relaxed);
    next->count.store(out, std::memory_order_relaxed);
    mIndex.store(next.get(), std::memory_order_seq_cst);
    mRetired.push_back(std::move(mCurrent));
    mCurrent = std::move(next);
    FreeRetiredIndexes();
    return &cell;
}

void AUElement::UseIndexedParameters(UInt32 count)
{
    std::lock_guard<std::mutex> lock(mIndexMutex);
    for (UInt32 id = 0; id < count; ++id)
    {
        if (FindCell(id) == nullptr)
        {
            AddParameter(id, 0.0f);
        }
    }
}

CFStringRef AUElement::GetName() const
{
    std::lock_guard<std::mutex> lock(mIndexMutex);
    return mName;
}

CFStringRef AUElement::CopyName() const
{
    std::lock_guard<std::mutex> lock(mIndexMutex);
    if (mName != nullptr)
    {
        CFRetain(mName);
    }
    return mName;
}

void AUElement::SetName(CFStringRef name)
{
    std::lock_guard<std::mutex> lock(mIndexMutex);
    if (name != nullptr)
    {
        CFRetain(name);
    }
    if (mName != nullptr)
    {
        CFRelease(mName);
    }
    mName = name;
}

void AUElement::SaveState(std::vector<unsigned char>& data) const
{
    const IndexReader index(*this);
    const size_t count = index->count.load(std::memory_order_acquire);
    AppendBigEndian32(data, static_cast<UInt32>(count));
    for (size_t i = 0; i < count; ++i)
    {
        const IndexEntry& entry = index->entries[i];
        AppendBigEndian32(data, entry.id);
        AppendBigEndian32(data, FloatBits(entry.cell->load(std::memory_order_relaxed)));
    }
}

// ---- AUIOElement

AUIOElement::AUIOElement(AUBase* audioUnit) : AUElement(audioUnit), mStreamFormat(44100.0, 2)
{
    mIOBuffer.AllocateList(mStreamFormat.NumberChannelStreams());
}

AUIOElement::~AUIOElement() = default;

OSStatus AUIOElement::SetStreamFormat(const CAStreamBasicDescription& format)
{
    mIOBuffer.AllocateList(format.NumberChannelStreams());
    mStreamFormat = format;
    if (GetAudioUnit() != nullptr && GetAudioUnit()->IsInitialized())
    {
        AllocateBuffer();
    }
    return noErr;
}

void AUIOElement::AllocateBuffer(UInt32 maxFrames)
{
    if (maxFrames == 0)
    {
        maxFrames = GetAudioUnit() != nullptr ? GetAudioUnit()->GetMaxFramesPerSlice()
                                              : AUBase::kDefaultMaxFramesPerSlice;
    }
    mIOBuffer.Allocate(mStreamFormat, maxFrames);
}

AudioUnitSampleType* AUIOElement::GetChannelData(UInt32 channel) const
{
    AudioBufferList& abl = mIOBuffer.GetBufferList();
    if (channel >= abl.mNumberBuffers)
    {
        COMPONENT_THROW(-1);
    }
    return static_cast<AudioUnitSampleType*>(abl.mBuffers[channel].mData);
}

// ---- AUScope

AUScope::~AUScope() = default;

void AUScope::Initialize(AUBase* audioUnit, AudioUnitScope scope, UInt32 numElements)
{
    mAudioUnit = audioUnit;
    mScope = scope;
    SetNumberOfElements(numElements);
}

void AUScope::SetNumberOfElements(UInt32 numElements)
{
    if (numElements < mElements.size())
    {
        mElements.resize(numElements);
        return;
    }
    mElements.reserve(numElements);
    while (mElements.size() < numElements)
    {
        const auto element = static_cast<AudioUnitElement>(mElements.size());
        mElements.emplace_back(mAudioUnit != nullptr ? mAudioUnit->CreateElement(mScope, element)
                                                     : new AUElement(nullptr));
    }
}

AUElement* AUScope::SafeGetElement(UInt32 element) const
{
    AUElement* e = GetElement(element);
    if (e == nullptr)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidElement);
    }
    return e;
}

AUIOElement* AUScope::GetIOElement(UInt32 element) const
{
    if (mScope != kAudioUnitScope_Input && mScope != kAudioUnitScope_Output)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidScope);
    }
    auto* io = dynamic_cast<AUIOElement*>(GetElement(element));
    if (io == nullptr)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidElement);
    }
    return io;
}

void AUScope::SaveState(std::vector<unsigned char>& data) const
{
    for (size_t i = 0; i < mElements.size(); ++i)
    {
        const AUElement& element = *mElements[i];
        if (element.GetNumberOfParameters() == 0)
        {
            continue;
        }
        AppendBigEndian32(data, mScope);
        AppendBigEndian32(data, static_cast<UInt32>(i));
        element.SaveState(data);
    }
}
