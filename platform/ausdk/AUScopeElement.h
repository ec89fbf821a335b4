// Elements and scopes of an Audio Unit.
//
// AUElement holds one element's parameter values. The storage is made for use from several
// threads at once: values are atomics, read and written without a lock (so the render thread may
// use them), and the set of parameter ids is an immutable index of sorted runs that is replaced,
// never changed in place (but for appending above all ids), when a parameter is added; adding
// takes a mutex and allocates, and is meant for construction (before initialisation). Adding
// costs O(log N) amortised whatever order the ids come in, and a look-up at most one binary
// search per run (one array access while the ids are 0 .. N - 1). A superseded index is freed as
// soon as no look-up is inside one, so the storage's memory follows the number of ids.
// AUIOElement adds a stream format and a buffer list; AUScope owns the elements of one scope.
#pragma once

#include "AUBuffer.h"
#include "CAStreamBasicDescription.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class AUBase;

class AUElement
{
public:
    explicit AUElement(AUBase* audioUnit);
    virtual ~AUElement();

    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    AUBase* GetAudioUnit() const { return audioUnit_; }

    // The number of parameters and whether one exists.
    UInt32 GetNumberOfParameters() const;
    bool HasParameterID(AudioUnitParameterID paramID) const;

    // Writes at most maxCount parameter ids, ascending, into `out`; returns how many it wrote.
    // (Parameters may be added meanwhile, so a count read before may be smaller than now.)
    UInt32 GetParameterList(AudioUnitParameterID* out, UInt32 maxCount) const;

    // The value of a parameter; throws kAudioUnitErr_InvalidParameter for an unknown id.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID) const;
    // The value of a parameter into `value`; false (value untouched) for an unknown id.
    // Lock free; for any thread.
    bool GetParameterIfExists(AudioUnitParameterID paramID, AudioUnitParameterValue& value) const;

    // Sets a parameter. An unknown id is added while the unit is not initialised (or when
    // okWhenInitialized is true); otherwise kAudioUnitErr_InvalidParameter is thrown. Setting an
    // existing id is lock free.
    void SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value,
                      bool okWhenInitialized = false);
    // Sets an existing parameter; false for an unknown id (nothing is added). Lock free and
    // allocation free; for the render path.
    bool SetParameterIfExists(AudioUnitParameterID paramID, AudioUnitParameterValue value);

    // Creates parameters 0 .. count - 1 (value 0) that do not exist yet.
    void UseIndexedParameters(UInt32 count);

    // The element's name (null when none); the getter does not retain it.
    CFStringRef GetName() const;
    // The name retained for the caller (null when none): safe while another thread renames.
    CFStringRef CopyName() const;
    // Sets (retains) or clears the name.
    void SetName(CFStringRef name);

    // Appends the parameter values as {count, (id, value) ...}, big-endian, to `data`.
    void SaveState(std::vector<unsigned char>& data) const;

private:
    struct IndexEntry
    {
        AudioUnitParameterID id;
        std::atomic<AudioUnitParameterValue>* cell;
    };
    // Entries in ascending id order, fixed once an index holding them is published; shared by
    // the indexes that hold them.
    struct Run
    {
        std::shared_ptr<IndexEntry[]> entries;
        size_t size = 0;
    };
    // The ids as sorted runs with no id in two runs. The first run grows in place while it is
    // the only one and the new id is above all others (entries written, then `firstCount`
    // published). Any other addition makes a new index: the runs of the old one and a run of
    // the new id, the last two merged for as long as the last is at least as long as the one
    // before it. The runs after the first are then powers of two in falling size, so an index
    // holds at most 34 runs and each id is copied O(log N) times over N additions. The old
    // index is retired: freed by an addition that finds no reader.
    struct Index
    {
        Run first;
        size_t firstCapacity = 0;
        std::atomic<size_t> firstCount{0};
        std::atomic<bool> dense{true}; // only one run, and first.entries[i].id == i
        std::vector<Run> more;
        size_t moreCount = 0;
    };
    static constexpr size_t kMaxRuns = 64;

    // The index in use, held for the guard's life: readers are counted while they look, and an
    // addition frees superseded indexes only when it sees the count at zero after publishing
    // the new one (sequentially consistent on both sides, so a reader that started later holds
    // the new index).
    class IndexReader
    {
    public:
        explicit IndexReader(const AUElement& element);
        ~IndexReader();
        IndexReader(const IndexReader&) = delete;
        IndexReader& operator=(const IndexReader&) = delete;
        const Index* operator->() const { return index_; }
        const Index& operator*() const { return *index_; }

    private:
        const AUElement& element_;
        const Index* index_;
    };

    // The number of ids in an index.
    static size_t CountOf(const Index& index);
    // Calls visit(entry) for the first `limit` entries of the index in ascending id order.
    template <typename Visit>
    static void VisitAscending(const Index& index, size_t limit, Visit visit);
    std::atomic<AudioUnitParameterValue>* FindCell(AudioUnitParameterID paramID) const;
    // Under indexMutex_: frees the retired indexes once no reader is inside one (after a few
    // tries it leaves them to the next addition).
    void FreeRetiredIndexes();
    // Adds a parameter (under indexMutex_); returns its cell.
    std::atomic<AudioUnitParameterValue>* AddParameter(AudioUnitParameterID paramID,
                                                       AudioUnitParameterValue value);
    // Under indexMutex_: the current index with one more entry above all its ids, in a copy
    // with twice the room.
    std::unique_ptr<Index> GrownIndex(const IndexEntry& entry) const;
    // Under indexMutex_: the current index with one more entry among the others, as runs.
    std::unique_ptr<Index> MergedIndex(const IndexEntry& entry) const;
    // Under indexMutex_: publishes next, retires the current index and frees what it can.
    void Publish(std::unique_ptr<Index> next);

    AUBase* audioUnit_;
    std::atomic<Index*> index_{nullptr};
    mutable std::atomic<int> readers_{0};
    mutable std::mutex indexMutex_; // adding parameters; the element name
    std::unique_ptr<Index> current_;
    std::vector<std::unique_ptr<Index>> retired_;            // superseded, maybe still read
    std::deque<std::atomic<AudioUnitParameterValue>> cells_; // never move once created
    CFStringRef name_ = nullptr;
};

// An input or output element: a stream format and a buffer list.
class AUIOElement : public AUElement
{
public:
    explicit AUIOElement(AUBase* audioUnit);
    ~AUIOElement() override;

    const CAStreamBasicDescription& GetStreamFormat() const { return streamFormat_; }
    // Stores a new format; while the unit is initialised the buffers are made anew for it.
    virtual OSStatus SetStreamFormat(const CAStreamBasicDescription& format);

    UInt32 NumberChannels() const { return streamFormat_.NumberChannels(); }

    // Allocates the sample memory for the format and `maxFrames` (0: the unit's largest slice).
    virtual void AllocateBuffer(UInt32 maxFrames = 0);
    void DeallocateBuffer() { ioBuffer_.Deallocate(); }

    // Whether the element renders into memory of its own (kAudioUnitProperty_ShouldAllocateBuffer).
    bool WillAllocateBuffer() const { return willAllocate_; }
    void SetWillAllocateBuffer(bool willAllocate) { willAllocate_ = willAllocate; }

    // Points the buffer list at the element's memory for nFrames frames.
    AudioBufferList& PrepareBuffer(UInt32 nFrames)
    {
        return ioBuffer_.PrepareBuffer(streamFormat_, nFrames);
    }
    // Sizes the list for nFrames with null pointers.
    AudioBufferList& PrepareNullBuffer(UInt32 nFrames)
    {
        return ioBuffer_.PrepareNullBuffer(streamFormat_, nFrames);
    }
    // Adopts another list's buffers; throws -1 when it has more buffers than the element has
    // slots (its channel count).
    AudioBufferList& SetBufferList(const AudioBufferList& abl)
    {
        return ioBuffer_.SetBufferList(abl);
    }
    // The current buffer list; throws -1 when it is not valid.
    AudioBufferList& GetBufferList() const { return ioBuffer_.GetBufferList(); }
    bool IsBufferListValid() const { return ioBuffer_.IsValid(); }
    void InvalidateBufferList() { ioBuffer_.InvalidateBufferList(); }

    // The samples of one channel stream of the current list; throws -1 when the list is not
    // valid or the channel does not exist.
    AudioUnitSampleType* GetChannelData(UInt32 channel) const;

    void CopyBufferListTo(AudioBufferList& abl) const { ioBuffer_.CopyBufferListTo(abl); }
    void CopyBufferContentsTo(AudioBufferList& abl) const { ioBuffer_.CopyBufferContentsTo(abl); }

protected:
    AUBufferList& IOBuffer() { return ioBuffer_; }

private:
    CAStreamBasicDescription streamFormat_;
    AUBufferList ioBuffer_;
    bool willAllocate_ = true;
};

// The elements of one scope, numbered from 0.
class AUScope
{
public:
    AUScope() = default;
    ~AUScope();

    AUScope(const AUScope&) = delete;
    AUScope& operator=(const AUScope&) = delete;

    // Creates numElements elements through the unit's CreateElement.
    void Initialize(AUBase* audioUnit, AudioUnitScope scope, UInt32 numElements);

    AudioUnitScope GetScope() const { return scope_; }
    UInt32 GetNumberOfElements() const { return static_cast<UInt32>(elements_.size()); }

    // Grows or shrinks the scope; new elements come from the unit's CreateElement.
    void SetNumberOfElements(UInt32 numElements);

    // The element, or null when it does not exist.
    AUElement* GetElement(UInt32 element) const
    {
        return element < elements_.size() ? elements_[element].get() : nullptr;
    }
    // The element; throws kAudioUnitErr_InvalidElement when it does not exist.
    AUElement* SafeGetElement(UInt32 element) const;
    // The element as an input or output element; throws kAudioUnitErr_InvalidElement when it
    // does not exist or the scope has no I/O elements.
    AUIOElement* GetIOElement(UInt32 element) const;

    // Appends the parameter values of every element that has parameters, each as
    // {scope, element, count, (id, value) ...}, big-endian, to `data`.
    void SaveState(std::vector<unsigned char>& data) const;

private:
    AUBase* audioUnit_ = nullptr;
    AudioUnitScope scope_ = kAudioUnitScope_Global;
    std::vector<std::unique_ptr<AUElement>> elements_;
};
