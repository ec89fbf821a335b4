/*
 * Keeps parameter values in atomic cells and finds them through a sorted index that look-ups enter
 * without a lock. FindCell holds an IndexReader just for the search; the cell pointer it returns
 * stays usable because the cells live in a deque that only grows. Additions run under indexMutex_
 * and either append in place or publish a rebuilt index and retire the old one. On top of this,
 * I/O elements pair a stream format with a buffer list, and a scope creates its elements through
 * the owning unit and writes out their parameters.
 */
#include "AUScopeElement.h"

#include "AUBase.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{

// Shifting makes the byte order independent of the host: 0x01020304 is appended as 01 02 03 04.
void AppendBigEndian32(std::vector<unsigned char>& data, UInt32 value)
{
    data.push_back(static_cast<unsigned char>(value >> 24));
    data.push_back(static_cast<unsigned char>(value >> 16));
    data.push_back(static_cast<unsigned char>(value >> 8));
    data.push_back(static_cast<unsigned char>(value));
}

// Copies the bit pattern instead of converting the number, so 1.0f gives 0x3F800000.
UInt32 FloatBits(float value)
{
    UInt32 bits;
    static_assert(sizeof(bits) == sizeof(value));
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

// ---- AUElement

AUElement::AUElement(AUBase* audioUnit) : audioUnit_(audioUnit)
{
    // An index exists from the start, so readers find no null pointer; its 16 slots are filled
    // before growth forces a rebuild.
    current_ = std::make_unique<Index>(16);
    index_.store(current_.get(), std::memory_order_seq_cst);
}

AUElement::IndexReader::IndexReader(const AUElement& element) : element_(element)
{
    // The count must rise before the pointer is loaded. In the other order an addition could see
    // zero readers in between and free the index this reader is about to use.
    element_.readers_.fetch_add(1, std::memory_order_seq_cst);
    index_ = element_.index_.load(std::memory_order_seq_cst);
}

AUElement::IndexReader::~IndexReader()
{
    // Release order makes this reader's accesses complete before an addition that sees the count
    // at zero frees the index.
    element_.readers_.fetch_sub(1, std::memory_order_release);
}

void AUElement::FreeRetiredIndexes()
{
    // Readers stay inside an index for a look-up only, so a moment without one comes soon.
    constexpr int kTries = 64;
    for (int i = 0; i < kTries && !retired_.empty(); ++i)
    {
        if (readers_.load(std::memory_order_seq_cst) == 0)
        {
            retired_.clear();
            return;
        }
        std::this_thread::yield();
    }
}

AUElement::~AUElement()
{
    // CFRelease must not be given null, and an element that was never named has no reference to
    // drop.
    if (name_ != nullptr)
    {
        CFRelease(name_);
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
    // Clamps to the caller's array: with 5 parameters and maxCount 3, the three lowest ids are
    // written.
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
    // In a dense index the id is the position: with 8 parameters, id 3 is entries[3] and id 8 is
    // unknown.
    if (index->dense.load(std::memory_order_relaxed))
    {
        return paramID < count ? entries[paramID].cell : nullptr;
    }
    const IndexEntry* end = entries + count;
    const IndexEntry* it =
        std::lower_bound(entries, end, paramID,
                         [](const IndexEntry& e, AudioUnitParameterID id) { return e.id < id; });
    // The search stops at the first id not below paramID, which may be a larger one: among 2, 5, 9
    // a search for 6 stops at 9 and yields null.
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
    // Existing ids finish here without the mutex, whether or not the unit is initialised.
    if (SetParameterIfExists(paramID, value))
    {
        return;
    }
    if (audioUnit_ != nullptr && audioUnit_->IsInitialized() && !okWhenInitialized)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidParameter);
    }
    std::lock_guard<std::mutex> lock(indexMutex_);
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
    // Growing a deque at its end leaves references to earlier cells valid, so pointers held by
    // indexes and look-ups survive.
    std::atomic<AudioUnitParameterValue>& cell = cells_.emplace_back(value);
    Index* current = index_.load(std::memory_order_relaxed);
    const size_t count = current->count.load(std::memory_order_relaxed);
    // Only an id above the last one can go in place; any other would shift entries that readers
    // may be searching.
    const bool appends = count == 0 || paramID > current->entries[count - 1].id;
    if (appends && count < current->capacity)
    {
        current->entries[count] = IndexEntry{paramID, &cell};
        if (paramID != count)
        {
            // Cleared before the new count is published, so a reader that sees the longer count
            // also sees false. One that still has the old count merely takes the binary search.
            current->dense.store(false, std::memory_order_relaxed);
        }
        // The release store makes the finished entry visible; until then it lies beyond the count
        // and no reader looks at it.
        current->count.store(count + 1, std::memory_order_release);
        return &cell;
    }
    // Doubling keeps rebuilds rare for ascending ids: a full index of 16 is followed by one of 34,
    // while a small one gets at least 16 slots.
    auto next = std::make_unique<Index>(2 * (count + 1) > 16 ? 2 * (count + 1) : 16);
    size_t out = 0;
    bool inserted = false;
    for (size_t i = 0; i < count; ++i)
    {
        // The new id goes before the first larger one, so 5 added to 2, 9 gives 2, 5, 9.
        if (!inserted && paramID < current->entries[i].id)
        {
            next->entries[out++] = IndexEntry{paramID, &cell};
            inserted = true;
        }
        next->entries[out++] = current->entries[i];
    }
    // Reached with nothing inserted when the id is the highest but the old index was full.
    if (!inserted)
    {
        next->entries[out++] = IndexEntry{paramID, &cell};
    }
    bool dense = true;
    for (size_t i = 0; i < out; ++i)
    {
        // Checked afresh because filling a gap can make the ids dense again, as when 1 joins 0 and
        // 2.
        dense = dense && next->entries[i].id == i;
    }
    next->dense.store(dense, std::memory_order_relaxed);
    next->count.store(out, std::memory_order_relaxed);
    index_.store(next.get(), std::memory_order_seq_cst);
    // The old index moves to retired_ instead of being destroyed, since a reader may have loaded
    // it just before the store above.
    retired_.push_back(std::move(current_));
    current_ = std::move(next);
    FreeRetiredIndexes();
    return &cell;
}

void AUElement::UseIndexedParameters(UInt32 count)
{
    // FindCell and AddParameter do not take this mutex themselves, so it can be held over the
    // whole loop. Parameters that exist keep their values.
    std::lock_guard<std::mutex> lock(indexMutex_);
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
    std::lock_guard<std::mutex> lock(indexMutex_);
    return name_;
}

CFStringRef AUElement::CopyName() const
{
    // Reading and retaining under one lock keeps SetName from releasing the name in between.
    std::lock_guard<std::mutex> lock(indexMutex_);
    if (name_ != nullptr)
    {
        CFRetain(name_);
    }
    return name_;
}

void AUElement::SetName(CFStringRef name)
{
    std::lock_guard<std::mutex> lock(indexMutex_);
    // The new name is retained before the old one is released, so setting the same string again
    // cannot drop its last reference.
    if (name != nullptr)
    {
        CFRetain(name);
    }
    if (name_ != nullptr)
    {
        CFRelease(name_);
    }
    name_ = name;
}

void AUElement::SaveState(std::vector<unsigned char>& data) const
{
    const IndexReader index(*this);
    // The count is read once for both the header and the loop, so they agree even if a parameter
    // is appended meanwhile. One parameter takes 12 bytes: count, id and value.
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

AUIOElement::AUIOElement(AUBase* audioUnit) : AUElement(audioUnit), streamFormat_(44100.0, 2)
{
    ioBuffer_.AllocateList(streamFormat_.NumberChannelStreams());
}

AUIOElement::~AUIOElement() = default;

OSStatus AUIOElement::SetStreamFormat(const CAStreamBasicDescription& format)
{
    // The list is sized before the format is stored, so if sizing throws, the old format stays in
    // place.
    ioBuffer_.AllocateList(format.NumberChannelStreams());
    streamFormat_ = format;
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
    ioBuffer_.Allocate(streamFormat_, maxFrames);
}

AudioUnitSampleType* AUIOElement::GetChannelData(UInt32 channel) const
{
    AudioBufferList& abl = ioBuffer_.GetBufferList();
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
    audioUnit_ = audioUnit;
    scope_ = scope;
    SetNumberOfElements(numElements);
}

void AUScope::SetNumberOfElements(UInt32 numElements)
{
    if (numElements < elements_.size())
    {
        // Shrinking destroys the highest-numbered elements; the remaining ones keep their numbers
        // and values.
        elements_.resize(numElements);
        return;
    }
    // Reserving first means emplace_back does not have to reallocate while it holds a raw pointer
    // to a new element, which would be lost if that failed.
    elements_.reserve(numElements);
    while (elements_.size() < numElements)
    {
        // The current size is the next element's number, so growing from 2 to 4 creates elements 2
        // and 3.
        const auto element = static_cast<AudioUnitElement>(elements_.size());
        elements_.emplace_back(audioUnit_ != nullptr ? audioUnit_->CreateElement(scope_, element)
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
    // Other scopes fail with kAudioUnitErr_InvalidScope before the element is looked up.
    if (scope_ != kAudioUnitScope_Input && scope_ != kAudioUnitScope_Output)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidScope);
    }
    // A dynamic_cast of null gives null, so a missing element and one of another type end in the
    // same error.
    auto* io = dynamic_cast<AUIOElement*>(GetElement(element));
    if (io == nullptr)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidElement);
    }
    return io;
}

void AUScope::SaveState(std::vector<unsigned char>& data) const
{
    for (size_t i = 0; i < elements_.size(); ++i)
    {
        const AUElement& element = *elements_[i];
        // Elements without parameters leave no record, which is why each record carries its
        // element number.
        if (element.GetNumberOfParameters() == 0)
        {
            continue;
        }
        AppendBigEndian32(data, scope_);
        AppendBigEndian32(data, static_cast<UInt32>(i));
        element.SaveState(data);
    }
}
