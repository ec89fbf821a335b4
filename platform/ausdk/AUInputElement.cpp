/*
 * Feeds an input bus from a connected unit or a render callback, and lets that source change while
 * a pull is running. Both setters build a complete record and hand it to Publish, which swaps one
 * atomic pointer. The queries and PullInput load that pointer once and work from the record it
 * gives, without a lock. PullInput accepts the resulting buffer list only after checking it
 * against the element's format.
 */
#include "AUInputElement.h"

#include "AUBase.h"

AUInputElement::AUInputElement(AUBase* audioUnit) : AUIOElement(audioUnit)
{
    // An empty record is published at once, so source_ is not null after construction and readers
    // dereference it unchecked.
    Publish(Source{});
}

AUInputElement::~AUInputElement() = default;

void AUInputElement::Publish(const Source& source)
{
    std::lock_guard<std::mutex> lock(sourceMutex_);
    auto record = std::make_unique<Source>(source);
    source_.store(record.get(), std::memory_order_release);
    // Records are kept until the element is destroyed, because a pull may still be using one that
    // was replaced.
    sources_.push_back(std::move(record));
}

void AUInputElement::SetConnection(const AudioUnitConnection& connection)
{
    Source source;
    // With a null unit the default kNoInput record is published, which also drops a callback set
    // earlier.
    if (connection.sourceAudioUnit != nullptr)
    {
        source.type = kFromConnection;
        source.connection = connection;
    }
    Publish(source);
}

void AUInputElement::SetInputCallback(AURenderCallback proc, void* refCon)
{
    Source source;
    if (proc != nullptr)
    {
        source.type = kFromCallback;
        source.proc = proc;
        source.refCon = refCon;
    }
    Publish(source);
}

AudioUnitConnection AUInputElement::GetConnection() const
{
    const Source* source = source_.load(std::memory_order_acquire);
    return source->type == kFromConnection ? source->connection : AudioUnitConnection{};
}

bool AUInputElement::IsActive() const
{
    return source_.load(std::memory_order_acquire)->type != kNoInput;
}

bool AUInputElement::IsCallback() const
{
    return source_.load(std::memory_order_acquire)->type == kFromCallback;
}

bool AUInputElement::HasConnection() const
{
    return source_.load(std::memory_order_acquire)->type == kFromConnection;
}

OSStatus AUInputElement::PullInput(AudioUnitRenderActionFlags& ioActionFlags,
                                   const AudioTimeStamp& inTimeStamp, AudioUnitElement inElement,
                                   UInt32 nFrames)
{
    // One load serves the whole pull; a source set meanwhile takes effect on the next one.
    const Source* source = source_.load(std::memory_order_acquire);
    if (source->type == kNoInput)
    {
        InvalidateBufferList();
        return kAudioUnitErr_NoConnection;
    }
    OSStatus result;
    if (source->type == kFromConnection)
    {
        AudioBufferList& abl = PrepareNullBuffer(nFrames);
        result = AudioUnitRender(source->connection.sourceAudioUnit, &ioActionFlags, &inTimeStamp,
                                 source->connection.sourceOutputNumber, nFrames, &abl);
    }
    else
    {
        AudioBufferList& abl = PrepareBuffer(nFrames);
        result =
            source->proc(source->refCon, &ioActionFlags, &inTimeStamp, inElement, nFrames, &abl);
    }
    if (result != noErr)
    {
        InvalidateBufferList();
        return result;
    }
    // The source may have replaced the pointers; accept only a list of the element's format.
    if (!AUBufferList::IsWellFormed(GetBufferList(), GetStreamFormat(), nFrames))
    {
        InvalidateBufferList();
        return -1;
    }
    IOBuffer().SetExternalValid();
    return noErr;
}
