// Elements and scopes of an Audio Unit.
//
// AUElement holds one element's parameter values. The storage is made for use from several
// threads at once: values are atomics, read and written without a lock (so the render thread may
// use them), and the set of parameter ids is an immutable index that is replaced, never changed
// in place, when a parameter is added; adding takes a mutex and allocates, and is meant for
// construction (before initialisation). A superseded index is freed as soon as no look-up is
// inside one, so the storage's memory follows the number of ids whatever order they come in.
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
    // Ids in ascending order. Entries below `count` never change; a parameter with a higher id
    // than all others is appended in place (written, then `count` published), anything else
    // makes a new index, and the old one is retired: freed by an addition that finds no reader.
    struct Index
    {
        explicit Index(size_t cap) : entries(new IndexEntry[cap]), capacity(cap) {}
        std::unique_ptr<IndexEntry[]> entries;
        size_t capacity;
        std::atomic<size_t> count{0};
        std::atomic<bool> dense{true}; // entries[i].id == i for every i below count
    };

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

    private:
        const AUElement& element_;
        const Index* index_;
    };

    std::atomic<AudioUnitParameterValue>* FindCell(AudioUnitParameterID paramID) const;
    // Under indexMutex_: frees the retired indexes once no reader is inside one (after a few
    // tries it leaves them to the next addition).
    void FreeRetiredIndexes();
    // Adds a parameter (under indexMutex_); returns its cell.
    std::atomic<AudioUnitParameterValue>* AddParameter(AudioUnitParameterID paramID,
                                                       AudioUnitParameterValue value);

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
