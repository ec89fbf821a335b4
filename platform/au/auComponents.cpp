// The Component Manager: the registry of components and the table of open instances.
//
// Instances live in slots of a table that only grows (pages of slots, never freed), so a stale
// handle always points at valid memory. A handle is {generation, slot}; a slot's state holds its
// current generation and phase, and a call is admitted only while the handle's generation is the
// slot's and the slot is open. Each admitted call counts itself in the slot (inFlight), and
// CloseComponent waits for that count to drain before it sends the close selector, so the object
// is never deleted under a running call. Admission is two atomic operations: no lock, no
// allocation, fit for the render thread. Opening, closing and the registry take a mutex.
#include <CoreServices/Components.h>
#include <AudioUnit/AudioComponent.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr uint32_t kPageSize = 256;
constexpr uint32_t kMaxPages = 1024;

enum SlotPhase : uint64_t
{
    kSlotFree = 0,
    kSlotOpen = 1,
    kSlotClosing = 2
};

struct InstanceSlot
{
    // generation << 2 | phase
    std::atomic<uint64_t> state{0};
    std::atomic<uint32_t> inFlight{0};
    std::atomic<ComponentRoutineUPP> entry{nullptr};
    std::atomic<void*> storage{nullptr};
    std::atomic<uintptr_t> component{0};
    // The thread running the close selector (its calls on the instance are still admitted).
    std::atomic<uintptr_t> closer{0};
};

struct ComponentEntryRecord
{
    ComponentDescription desc{};
    ComponentRoutineUPP entry = nullptr;
    std::string name;
    UInt32 version = 0;
    bool registered = false;
    uint32_t openInstances = 0;
};

std::atomic<InstanceSlot*> gPages[kMaxPages];

std::mutex gMutex; // the registry, the free slots and the page table's growth
std::deque<ComponentEntryRecord> gComponents;
std::vector<uint32_t> gFreeSlots;
uint32_t gSlotsUsed = 0;
std::atomic<uint32_t> gOpenInstances{0};

// A token that tells threads apart (the address of a thread-local).
uintptr_t ThreadToken()
{
    static thread_local char token;
    return reinterpret_cast<uintptr_t>(&token);
}

// The instances the current thread is inside a call of, innermost last.
constexpr int kMaxTrackedDepth = 64;
thread_local InstanceSlot* tActiveSlots[kMaxTrackedDepth];
thread_local int tActiveDepth = 0;

bool ThreadIsInside(const InstanceSlot* slot)
{
    const int depth = tActiveDepth < kMaxTrackedDepth ? tActiveDepth : kMaxTrackedDepth;
    for (int i = 0; i < depth; ++i)
    {
        if (tActiveSlots[i] == slot)
        {
            return true;
        }
    }
    return false;
}

uint64_t HandleBits(ComponentInstance instance)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(instance));
}

ComponentInstance MakeHandle(uint32_t index, uint32_t generation)
{
    const uint64_t bits = (static_cast<uint64_t>(generation) << 32) | (index + 1ULL);
    return reinterpret_cast<ComponentInstance>(static_cast<uintptr_t>(bits));
}

InstanceSlot* SlotAt(uint32_t index)
{
    const uint32_t page = index / kPageSize;
    if (page >= kMaxPages)
    {
        return nullptr;
    }
    InstanceSlot* slots = gPages[page].load(std::memory_order_acquire);
    return slots == nullptr ? nullptr : &slots[index % kPageSize];
}

// The slot a handle names and the generation it carries; null for a malformed handle.
InstanceSlot* SlotOf(ComponentInstance instance, uint32_t& generation)
{
    const uint64_t bits = HandleBits(instance);
    const uint32_t low = static_cast<uint32_t>(bits & 0xFFFFFFFFULL);
    if (low == 0)
    {
        return nullptr;
    }
    generation = static_cast<uint32_t>(bits >> 32);
    return SlotAt(low - 1);
}

bool Admits(const InstanceSlot& slot, uint32_t generation)
{
    const uint64_t state = slot.state.load(std::memory_order_seq_cst);
    if ((state >> 2) != generation)
    {
        return false;
    }
    const uint64_t phase = state & 3;
    return phase == kSlotOpen ||
           (phase == kSlotClosing && slot.closer.load(std::memory_order_acquire) == ThreadToken());
}

// Admits a call on the instance; the slot to Release afterwards, or null when the handle is not
// open.
InstanceSlot* Acquire(ComponentInstance instance)
{
    uint32_t generation = 0;
    InstanceSlot* slot = SlotOf(instance, generation);
    if (slot == nullptr)
    {
        return nullptr;
    }
    slot->inFlight.fetch_add(1, std::memory_order_seq_cst);
    if (!Admits(*slot, generation))
    {
        slot->inFlight.fetch_sub(1, std::memory_order_release);
        return nullptr;
    }
    return slot;
}

void Release(InstanceSlot* slot)
{
    slot->inFlight.fetch_sub(1, std::memory_order_release);
}

// Runs the entry function of an admitted slot.
ComponentResult Invoke(InstanceSlot* slot, ComponentInstance instance, SInt16 selector,
                       void* params, UInt32 paramSize)
{
    ComponentParameters cp;
    cp.flags = 0;
    cp.reserved = 0;
    cp.what = selector;
    cp.paramSize = paramSize;
    cp.instance = instance;
    cp.params = params;
    ComponentRoutineUPP entry = slot->entry.load(std::memory_order_acquire);
    if (entry == nullptr)
    {
        return badComponentInstance;
    }
    if (tActiveDepth < kMaxTrackedDepth)
    {
        tActiveSlots[tActiveDepth] = slot;
    }
    ++tActiveDepth;
    ComponentResult result;
    try
    {
        result = entry(&cp, slot->storage.load(std::memory_order_acquire));
    }
    catch (...)
    {
        // An entry must not let exceptions out; one that does fails the call.
        result = -1;
    }
    --tActiveDepth;
    return result;
}

ComponentEntryRecord* RecordOf(Component component)
{
    const uintptr_t bits = reinterpret_cast<uintptr_t>(component);
    if (bits == 0 || bits > gComponents.size())
    {
        return nullptr;
    }
    ComponentEntryRecord& record = gComponents[bits - 1];
    return record.registered ? &record : nullptr;
}

Component HandleOf(size_t index)
{
    return reinterpret_cast<Component>(static_cast<uintptr_t>(index + 1));
}

bool Matches(const ComponentDescription& have, const ComponentDescription* want)
{
    if (want == nullptr)
    {
        return true;
    }
    return (want->componentType == 0 || want->componentType == have.componentType) &&
           (want->componentSubType == 0 || want->componentSubType == have.componentSubType) &&
           (want->componentManufacturer == 0 ||
            want->componentManufacturer == have.componentManufacturer) &&
           (have.componentFlags & want->componentFlagsMask) ==
               (want->componentFlags & want->componentFlagsMask);
}

// A free slot (growing the table when needed), or null when the table is full. Under gMutex.
InstanceSlot* TakeSlot(uint32_t& index)
{
    if (!gFreeSlots.empty())
    {
        index = gFreeSlots.back();
        gFreeSlots.pop_back();
        return SlotAt(index);
    }
    if (gSlotsUsed >= kPageSize * kMaxPages)
    {
        return nullptr;
    }
    index = gSlotsUsed;
    const uint32_t page = index / kPageSize;
    if (gPages[page].load(std::memory_order_relaxed) == nullptr)
    {
        InstanceSlot* slots = new InstanceSlot[kPageSize];
        for (uint32_t i = 0; i < kPageSize; ++i)
        {
            slots[i].state.store(1ULL << 2, std::memory_order_relaxed); // generation 1, free
        }
        gPages[page].store(slots, std::memory_order_release);
    }
    ++gSlotsUsed;
    return SlotAt(index);
}

// Frees an admitted-for-closing slot: the handle's generation dies with it.
void FreeSlot(InstanceSlot* slot, uint32_t index, uint32_t generation, Component component)
{
    slot->storage.store(nullptr, std::memory_order_release);
    slot->entry.store(nullptr, std::memory_order_release);
    slot->closer.store(0, std::memory_order_release);
    uint32_t next = generation + 1;
    if (next == 0)
    {
        next = 1;
    }
    slot->state.store(static_cast<uint64_t>(next) << 2 | kSlotFree, std::memory_order_seq_cst);
    std::lock_guard<std::mutex> lock(gMutex);
    gFreeSlots.push_back(index);
    const uintptr_t bits = reinterpret_cast<uintptr_t>(component);
    if (bits > 0 && bits <= gComponents.size() && gComponents[bits - 1].openInstances > 0)
    {
        --gComponents[bits - 1].openInstances;
    }
    gOpenInstances.fetch_sub(1, std::memory_order_relaxed);
}

} // namespace

CF_EXTERN_C_BEGIN

Component RegisterComponentEntry(const ComponentDescription* desc, ComponentRoutineUPP entry,
                                 const char* name, UInt32 version)
{
    if (desc == nullptr || entry == nullptr)
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    ComponentEntryRecord record;
    record.desc = *desc;
    record.desc.componentFlagsMask = 0;
    record.entry = entry;
    record.name = name != nullptr ? name : "";
    record.version = version;
    record.registered = true;
    gComponents.push_back(std::move(record));
    return HandleOf(gComponents.size() - 1);
}

OSStatus UnregisterComponent(Component component)
{
    std::lock_guard<std::mutex> lock(gMutex);
    ComponentEntryRecord* record = RecordOf(component);
    if (record == nullptr)
    {
        return invalidComponentID;
    }
    if (record->openInstances > 0)
    {
        return validInstancesExist;
    }
    record->registered = false;
    return noErr;
}

Component FindNextComponent(Component previous, const ComponentDescription* desc)
{
    std::lock_guard<std::mutex> lock(gMutex);
    size_t start = reinterpret_cast<uintptr_t>(previous);
    for (size_t i = start; i < gComponents.size(); ++i)
    {
        if (gComponents[i].registered && Matches(gComponents[i].desc, desc))
        {
            return HandleOf(i);
        }
    }
    return nullptr;
}

SInt32 CountComponents(const ComponentDescription* desc)
{
    std::lock_guard<std::mutex> lock(gMutex);
    SInt32 count = 0;
    for (const ComponentEntryRecord& record : gComponents)
    {
        if (record.registered && Matches(record.desc, desc))
        {
            ++count;
        }
    }
    return count;
}

OSStatus GetComponentInfo(Component component, ComponentDescription* desc, Handle name, Handle info,
                          Handle icon)
{
    (void)name;
    (void)info;
    (void)icon;
    std::lock_guard<std::mutex> lock(gMutex);
    ComponentEntryRecord* record = RecordOf(component);
    if (record == nullptr)
    {
        return invalidComponentID;
    }
    if (desc != nullptr)
    {
        *desc = record->desc;
    }
    return noErr;
}

CFStringRef CopyComponentName(Component component)
{
    std::string name;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        ComponentEntryRecord* record = RecordOf(component);
        if (record == nullptr)
        {
            return nullptr;
        }
        name = record->name;
    }
    return CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8);
}

SInt32 GetComponentVersionOfComponent(Component component)
{
    std::lock_guard<std::mutex> lock(gMutex);
    ComponentEntryRecord* record = RecordOf(component);
    return record == nullptr ? 0 : static_cast<SInt32>(record->version);
}

OSStatus OpenAComponent(Component component, ComponentInstance* instance)
{
    if (instance == nullptr)
    {
        return paramErr;
    }
    *instance = nullptr;
    InstanceSlot* slot = nullptr;
    uint32_t index = 0;
    uint32_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        ComponentEntryRecord* record = RecordOf(component);
        if (record == nullptr)
        {
            return invalidComponentID;
        }
        slot = TakeSlot(index);
        if (slot == nullptr)
        {
            return memFullErr;
        }
        ++record->openInstances;
        gOpenInstances.fetch_add(1, std::memory_order_relaxed);
        generation = static_cast<uint32_t>(slot->state.load(std::memory_order_relaxed) >> 2);
        slot->entry.store(record->entry, std::memory_order_relaxed);
        slot->storage.store(nullptr, std::memory_order_relaxed);
        slot->component.store(reinterpret_cast<uintptr_t>(component), std::memory_order_relaxed);
        slot->closer.store(0, std::memory_order_relaxed);
        slot->state.store(static_cast<uint64_t>(generation) << 2 | kSlotOpen,
                          std::memory_order_seq_cst);
    }
    const ComponentInstance handle = MakeHandle(index, generation);
    ComponentOpenParams args{handle};
    const ComponentResult result = CallComponent(handle, kComponentOpenSelect, &args, sizeof(args));
    if (result != noErr)
    {
        // Refuse further calls, let calls made meanwhile leave, and free the slot. An entry
        // that stored an object before failing still gets the close selector.
        uint64_t expected = static_cast<uint64_t>(generation) << 2 | kSlotOpen;
        if (!slot->state.compare_exchange_strong(
                expected, static_cast<uint64_t>(generation) << 2 | kSlotClosing,
                std::memory_order_seq_cst))
        {
            // Someone who learnt the handle during the open closed it meanwhile: that close
            // sends the close selector and frees the slot.
            return result;
        }
        slot->closer.store(ThreadToken(), std::memory_order_seq_cst);
        while (slot->inFlight.load(std::memory_order_acquire) != 0)
        {
            std::this_thread::yield();
        }
        if (slot->storage.load(std::memory_order_acquire) != nullptr)
        {
            ComponentCloseParams closeArgs{handle};
            slot->inFlight.fetch_add(1, std::memory_order_seq_cst);
            Invoke(slot, handle, kComponentCloseSelect, &closeArgs, sizeof(closeArgs));
            Release(slot);
        }
        FreeSlot(slot, index, generation, component);
        return result;
    }
    *instance = handle;
    return noErr;
}

ComponentInstance OpenComponent(Component component)
{
    ComponentInstance instance = nullptr;
    return OpenAComponent(component, &instance) == noErr ? instance : nullptr;
}

OSStatus CloseComponent(ComponentInstance instance)
{
    uint32_t generation = 0;
    InstanceSlot* slot = SlotOf(instance, generation);
    if (slot == nullptr)
    {
        return badComponentInstance;
    }
    uint64_t expected = static_cast<uint64_t>(generation) << 2 | kSlotOpen;
    if (slot->state.load(std::memory_order_seq_cst) != expected)
    {
        return badComponentInstance;
    }
    if (ThreadIsInside(slot))
    {
        return componentBusyErr;
    }
    if (!slot->state.compare_exchange_strong(expected,
                                             static_cast<uint64_t>(generation) << 2 | kSlotClosing,
                                             std::memory_order_seq_cst))
    {
        return badComponentInstance;
    }
    // Only now is the slot ours: the close selector's own calls on the instance are admitted.
    slot->closer.store(ThreadToken(), std::memory_order_seq_cst);
    // Calls admitted before the state changed finish first; later ones are refused.
    while (slot->inFlight.load(std::memory_order_acquire) != 0)
    {
        std::this_thread::yield();
    }
    const Component component =
        reinterpret_cast<Component>(slot->component.load(std::memory_order_acquire));
    ComponentCloseParams args{instance};
    slot->inFlight.fetch_add(1, std::memory_order_seq_cst);
    const ComponentResult result =
        Invoke(slot, instance, kComponentCloseSelect, &args, sizeof(args));
    Release(slot);
    while (slot->inFlight.load(std::memory_order_acquire) != 0)
    {
        std::this_thread::yield();
    }
    const uint64_t bits = HandleBits(instance);
    FreeSlot(slot, static_cast<uint32_t>(bits & 0xFFFFFFFFULL) - 1, generation, component);
    return result;
}

void SetComponentInstanceStorage(ComponentInstance instance, void* storage)
{
    InstanceSlot* slot = Acquire(instance);
    if (slot == nullptr)
    {
        return;
    }
    slot->storage.store(storage, std::memory_order_release);
    Release(slot);
}

void* GetComponentInstanceStorage(ComponentInstance instance)
{
    InstanceSlot* slot = Acquire(instance);
    if (slot == nullptr)
    {
        return nullptr;
    }
    void* storage = slot->storage.load(std::memory_order_acquire);
    Release(slot);
    return storage;
}

Component GetComponentFromInstance(ComponentInstance instance)
{
    InstanceSlot* slot = Acquire(instance);
    if (slot == nullptr)
    {
        return nullptr;
    }
    const uintptr_t component = slot->component.load(std::memory_order_acquire);
    Release(slot);
    return reinterpret_cast<Component>(component);
}

ComponentResult GetComponentVersion(ComponentInstance instance)
{
    return CallComponent(instance, kComponentVersionSelect, nullptr, 0);
}

ComponentResult CallComponent(ComponentInstance instance, SInt16 selector, void* params,
                              UInt32 paramSize)
{
    InstanceSlot* slot = Acquire(instance);
    if (slot == nullptr)
    {
        return badComponentInstance;
    }
    const ComponentResult result = Invoke(slot, instance, selector, params, paramSize);
    Release(slot);
    return result;
}

UInt32 CountOpenComponentInstances(void)
{
    return gOpenInstances.load(std::memory_order_relaxed);
}

// ---- the audio services' names for the same calls

AudioComponent AudioComponentFindNext(AudioComponent previous,
                                      const AudioComponentDescription* desc)
{
    return FindNextComponent(previous, desc);
}

UInt32 AudioComponentCount(const AudioComponentDescription* desc)
{
    return static_cast<UInt32>(CountComponents(desc));
}

OSStatus AudioComponentCopyName(AudioComponent component, CFStringRef* name)
{
    if (name == nullptr)
    {
        return paramErr;
    }
    *name = CopyComponentName(component);
    return *name != nullptr ? OSStatus(noErr) : OSStatus(invalidComponentID);
}

OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* desc)
{
    if (desc == nullptr)
    {
        return paramErr;
    }
    return GetComponentInfo(component, desc, nullptr, nullptr, nullptr);
}

OSStatus AudioComponentGetVersion(AudioComponent component, UInt32* version)
{
    if (version == nullptr)
    {
        return paramErr;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    ComponentEntryRecord* record = RecordOf(component);
    if (record == nullptr)
    {
        return invalidComponentID;
    }
    *version = record->version;
    return noErr;
}

OSStatus AudioComponentInstanceNew(AudioComponent component, AudioComponentInstance* instance)
{
    return OpenAComponent(component, instance);
}

OSStatus AudioComponentInstanceDispose(AudioComponentInstance instance)
{
    return CloseComponent(instance);
}

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance)
{
    return GetComponentFromInstance(instance);
}

CF_EXTERN_C_END
