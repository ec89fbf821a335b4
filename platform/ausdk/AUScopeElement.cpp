/*
 * Keeps parameter values per element, the stream format and buffers of input and output elements,
 * and the elements of a scope. A look-up enters the published index through an IndexReader, finds
 * the id's cell and then reads or writes the atomic value without a lock. An addition holds
 * indexMutex_, creates a cell and either appends to the first run or builds a new index, which
 * Publish swaps in. A scope's SaveState walks its elements, and each appends its values in id
 * order.
 */
#include "AUScopeElement.h"

#include "AUBase.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace
{

void AppendBigEndian32(std::vector<unsigned char>& data, UInt32 value)
{
    // Shifting makes the byte order independent of the machine: 0x01020304 is appended as 01 02 03
    // 04.
    data.push_back(static_cast<unsigned char>(value >> 24));
    data.push_back(static_cast<unsigned char>(value >> 16));
    data.push_back(static_cast<unsigned char>(value >> 8));
    data.push_back(static_cast<unsigned char>(value));
}

// Room of a new element's first run.
constexpr size_t kFirstCapacity = 16;

UInt32 FloatBits(float value)
{
    UInt32 bits;
    static_assert(sizeof(bits) == sizeof(value));
    // Copies the bit pattern instead of converting the number: 1.0f gives 0x3F800000, not 1.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

// ---- AUElement

AUElement::AUElement(AUBase* audioUnit) : audioUnit_(audioUnit)
{
    current_ = std::make_unique<Index>();
    current_->first.entries = std::make_shared<IndexEntry[]>(kFirstCapacity);
    current_->firstCapacity = kFirstCapacity;
    // Stored once the index is complete, so a look-up in a new element finds an empty run and
    // never a null index.
    index_.store(current_.get(), std::memory_order_seq_cst);
}

AUElement::IndexReader::IndexReader(const AUElement& element) : element_(element)
{
    // The count must rise before the pointer is read. In the other order an addition could see
    // zero readers and free the index between the load and the increment.
    element_.readers_.fetch_add(1, std::memory_order_seq_cst);
    index_ = element_.index_.load(std::memory_order_seq_cst);
}

AUElement::IndexReader::~IndexReader()
{
    // Release order makes this look-up's reads finish before the clear() of a thread that then
    // loads zero.
    element_.readers_.fetch_sub(1, std::memory_order_release);
}

void AUElement::FreeRetiredIndexes()
{
    // Readers stay inside an index for a look-up only, so a moment without one comes soon.
    constexpr int kTries = 64;
    // The caller holds indexMutex_, so the wait is bounded. If every check meets a reader, the
    // indexes stay in retired_ until the next Publish.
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
    if (name_ != nullptr)
    {
        CFRelease(name_);
    }
}

size_t AUElement::CountOf(const Index& index)
{
    // Only firstCount can grow after an index is published; moreCount is fixed by then.
    return index.firstCount.load(std::memory_order_acquire) + index.moreCount;
}

template <typename Visit>
void AUElement::VisitAscending(const Index& index, size_t limit, Visit visit)
{
    // A merge of the runs' heads: there are few runs, so the smallest head is found by a scan.
    const IndexEntry* heads[kMaxRuns + 1];
    const IndexEntry* ends[kMaxRuns + 1];
    size_t runs = 0;
    heads[runs] = index.first.entries.get();
    // The end is fixed here, so ids appended during the walk are not visited. The acquire load
    // makes the entries below it visible.
    ends[runs++] = heads[0] + index.firstCount.load(std::memory_order_acquire);
    for (const Run& run : index.more)
    {
        heads[runs] = run.entries.get();
        ends[runs++] = run.entries.get() + run.size;
    }
    for (size_t visited = 0; visited < limit; ++visited)
    {
        // The value `runs` means that no run has entries left. Runs {1, 4, 9} and {2, 6} are
        // visited as 1, 2, 4, 6, 9; an id is in one run only, so there are no ties.
        size_t lowest = runs;
        for (size_t r = 0; r < runs; ++r)
            if (heads[r] != ends[r] && (lowest == runs || heads[r]->id < heads[lowest]->id))
                lowest = r;
        if (lowest == runs)
            return;
        visit(*heads[lowest]++);
    }
}

UInt32 AUElement::GetNumberOfParameters() const
{
    const IndexReader index(*this);
    return static_cast<UInt32>(CountOf(*index));
}

bool AUElement::HasParameterID(AudioUnitParameterID paramID) const
{
    return FindCell(paramID) != nullptr;
}

UInt32 AUElement::GetParameterList(AudioUnitParameterID* out, UInt32 maxCount) const
{
    const IndexReader index(*this);
    UInt32 written = 0;
    VisitAscending(*index, maxCount, [&](const IndexEntry& entry) { out[written++] = entry.id; });
    return written;
}

namespace
{
// The entry of paramID among the count entries from `entries` (ascending), or null.
template <typename Entry> const Entry* FindInRun(const Entry* entries, size_t count, UInt32 paramID)
{
    const Entry* end = entries + count;
    // Finds the first id not below paramID. In {2, 5, 9}, 4 lands on 5 and fails the id test,
    // while 10 lands on end, which must not be read.
    const Entry* it = std::lower_bound(entries, end, paramID,
                                       [](const Entry& e, UInt32 id) { return e.id < id; });
    return (it != end && it->id == paramID) ? it : nullptr;
}
} // namespace

// The returned cell stays valid after the reader guard ends, because cells_ neither moves nor
// removes its cells while the element lives. Only index arrays are freed earlier.
std::atomic<AudioUnitParameterValue>* AUElement::FindCell(AudioUnitParameterID paramID) const
{
    const IndexReader index(*this);
    // Read before `dense`: AddParameter clears `dense` before it releases the larger count, so a
    // reader that sees an entry breaking the 0 .. N - 1 order also sees the flag cleared.
    const size_t count = index->firstCount.load(std::memory_order_acquire);
    const IndexEntry* entries = index->first.entries.get();
    if (index->dense.load(std::memory_order_relaxed))
    {
        return paramID < count ? entries[paramID].cell : nullptr;
    }
    if (const IndexEntry* found = FindInRun(entries, count, paramID))
    {
        return found->cell;
    }
    // The id ranges of the runs may overlap, so a miss in one says nothing about the next.
    for (const Run& run : index->more)
    {
        if (const IndexEntry* found = FindInRun(run.entries.get(), run.size, paramID))
        {
            return found->cell;
        }
    }
    return nullptr;
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID paramID) const
{
    std::atomic<AudioUnitParameterValue>* cell = FindCell(paramID);
    if (cell == nullptr)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidParameter);
    }
    // Relaxed order gives a whole value but no order between parameters: of two set together by
    // another thread, one may be seen new and the other old.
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
    // Reached only for an unknown id, so existing parameters can be set in either state. An
    // element without a unit may always add.
    if (audioUnit_ != nullptr && audioUnit_->IsInitialized() && !okWhenInitialized)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidParameter);
    }
    std::lock_guard<std::mutex> lock(indexMutex_);
    // Two threads can both miss the id above; without this second look-up the later one would
    // enter it twice. FindCell's reader guard has ended before AddParameter runs, so this thread
    // does not hold up the freeing of old indexes.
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
    // Growing a deque at its end leaves references to earlier cells valid, which the entries of
    // current and retired indexes rely on.
    std::atomic<AudioUnitParameterValue>& cell = cells_.emplace_back(value);
    const IndexEntry entry{paramID, &cell};
    Index* current = current_.get();
    const size_t count = current->firstCount.load(std::memory_order_relaxed);
    // With the single run {0, 1, 5}, id 7 can be appended, while id 3 needs MergedIndex.
    const bool appends =
        current->more.empty() && (count == 0 || paramID > current->first.entries[count - 1].id);
    if (!appends)
    {
        Publish(MergedIndex(entry));
    }
    else if (count == current->firstCapacity)
    {
        Publish(GrownIndex(entry));
    }
    else
    {
        // This slot lies beyond firstCount, so no reader looks at it until the release store
        // below.
        current->first.entries[count] = entry;
        if (paramID != count)
        {
            current->dense.store(false, std::memory_order_relaxed);
        }
        current->firstCount.store(count + 1, std::memory_order_release);
    }
    return &cell;
}

std::unique_ptr<AUElement::Index> AUElement::GrownIndex(const IndexEntry& entry) const
{
    const Index& current = *current_;
    const size_t count = current.firstCount.load(std::memory_order_relaxed);
    auto next = std::make_unique<Index>();
    // A full run of 16 gets room for 34. The entries are copied to a new array because look-ups
    // may still be reading the old one.
    next->firstCapacity = 2 * (count + 1);
    next->first.entries = std::make_shared<IndexEntry[]>(next->firstCapacity);
    std::copy(current.first.entries.get(), current.first.entries.get() + count,
              next->first.entries.get());
    next->first.entries[count] = entry;
    next->dense.store(current.dense.load(std::memory_order_relaxed) && entry.id == count,
                      std::memory_order_relaxed);
    next->firstCount.store(count + 1, std::memory_order_relaxed);
    return next;
}

std::unique_ptr<AUElement::Index> AUElement::MergedIndex(const IndexEntry& entry) const
{
    const Index& current = *current_;
    std::vector<Run> runs;
    // Copying a Run shares its array, so freeing the old index later leaves the arrays that the
    // new one still uses.
    runs.push_back(Run{current.first.entries, current.firstCount.load(std::memory_order_relaxed)});
    runs.insert(runs.end(), current.more.begin(), current.more.end());
    runs.push_back(Run{std::make_shared<IndexEntry[]>(1), 1});
    runs.back().entries[0] = entry;
    // For run sizes 3, 2, 1 and a new 1, the merges give 3, 2, 2, then 3, 4, then a single run of
    // 7 with room for 14. For sizes 3 and 1 nothing is merged.
    while (runs.size() >= 2 && runs.back().size >= runs[runs.size() - 2].size)
    {
        const Run& low = runs[runs.size() - 2];
        const Run& high = runs.back();
        // A run that becomes the only one is the first: room to grow in place.
        const size_t size = low.size + high.size;
        const size_t room = runs.size() == 2 ? 2 * size : size;
        Run merged{std::make_shared<IndexEntry[]>(room), size};
        std::merge(low.entries.get(), low.entries.get() + low.size, high.entries.get(),
                   high.entries.get() + high.size, merged.entries.get(),
                   [](const IndexEntry& a, const IndexEntry& b) { return a.id < b.id; });
        // Dropped only after the merge, since low and high refer to elements of `runs`.
        runs.pop_back();
        runs.back() = std::move(merged);
    }
    auto next = std::make_unique<Index>();
    next->first = runs.front();
    // The doubled figure matches the room allocated by the last merge. With several runs there is
    // no spare room, and none is needed, as AddParameter appends only to a sole run.
    next->firstCapacity = runs.size() == 1 ? 2 * runs.front().size : runs.front().size;
    next->firstCount.store(runs.front().size, std::memory_order_relaxed);
    // A merge can restore direct access: adding 0 to the run {1} gives {0, 1}.
    bool dense = runs.size() == 1;
    for (size_t i = 0; dense && i < runs.front().size; ++i)
    {
        dense = runs.front().entries[i].id == i;
    }
    next->dense.store(dense, std::memory_order_relaxed);
    for (size_t r = 1; r < runs.size(); ++r)
    {
        next->moreCount += runs[r].size;
        next->more.push_back(std::move(runs[r]));
    }
    return next;
}

void AUElement::Publish(std::unique_ptr<Index> next)
{
    // The new pointer must be out before the readers are counted: a reader arriving after a count
    // of zero then gets this index and not a retired one.
    index_.store(next.get(), std::memory_order_seq_cst);
    retired_.push_back(std::move(current_));
    current_ = std::move(next);
    FreeRetiredIndexes();
}

void AUElement::UseIndexedParameters(UInt32 count)
{
    std::lock_guard<std::mutex> lock(indexMutex_);
    // Ascending order lets a new element append each id and stay dense. Existing parameters keep
    // their values.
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
    std::lock_guard<std::mutex> lock(indexMutex_);
    if (name_ != nullptr)
    {
        // Retained under the lock that SetName takes to release, so the name cannot go away
        // between the read and the retain.
        CFRetain(name_);
    }
    return name_;
}

void AUElement::SetName(CFStringRef name)
{
    std::lock_guard<std::mutex> lock(indexMutex_);
    if (name != nullptr)
    {
        // Retaining before releasing keeps the name alive when the same object is set again.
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
    // One count serves as both header and limit, so the record stays consistent if ids are
    // appended meanwhile. Two parameters take 4 + 2 * 8 = 20 bytes.
    const size_t count = CountOf(*index);
    AppendBigEndian32(data, static_cast<UInt32>(count));
    VisitAscending(*index, count,
                   [&](const IndexEntry& entry)
                   {
                       AppendBigEndian32(data, entry.id);
                       AppendBigEndian32(data,
                                         FloatBits(entry.cell->load(std::memory_order_relaxed)));
                   });
}

// ---- AUIOElement

AUIOElement::AUIOElement(AUBase* audioUnit) : AUElement(audioUnit), streamFormat_(44100.0, 2)
{
    ioBuffer_.AllocateList(streamFormat_.NumberChannelStreams());
}

AUIOElement::~AUIOElement() = default;

OSStatus AUIOElement::SetStreamFormat(const CAStreamBasicDescription& format)
{
    // Done before the format is stored, so an exception here leaves the old format in place.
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
        // An element without a unit falls back to the default slice size.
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
    // The pointer can be null, for example after PrepareNullBuffer.
    return static_cast<AudioUnitSampleType*>(abl.mBuffers[channel].mData);
}

// ---- AUScope

AUScope::~AUScope() = default;

void AUScope::Initialize(AUBase* audioUnit, AudioUnitScope scope, UInt32 numElements)
{
    // Unit and scope must be set first, because SetNumberOfElements uses both to create the
    // elements.
    audioUnit_ = audioUnit;
    scope_ = scope;
    SetNumberOfElements(numElements);
}

void AUScope::SetNumberOfElements(UInt32 numElements)
{
    if (numElements < elements_.size())
    {
        // Destroys the elements with the highest numbers; the others keep their address and
        // values.
        elements_.resize(numElements);
        return;
    }
    // With the room reserved, emplace_back cannot fail on reallocation and lose the raw pointer it
    // is handed.
    elements_.reserve(numElements);
    while (elements_.size() < numElements)
    {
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
    // Other scopes are refused before the element number is looked at, with a status of their own.
    if (scope_ != kAudioUnitScope_Input && scope_ != kAudioUnitScope_Output)
    {
        COMPONENT_THROW(kAudioUnitErr_InvalidScope);
    }
    // The cast gives null both for a missing element and for one that is not an AUIOElement.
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
        // Elements without parameters leave no record, so the stored number i can skip values.
        if (element.GetNumberOfParameters() == 0)
        {
            continue;
        }
        AppendBigEndian32(data, scope_);
        AppendBigEndian32(data, static_cast<UInt32>(i));
        element.SaveState(data);
    }
}
