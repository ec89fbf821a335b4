// The editor adapter: the Carbon view side of the editor, its timer and idle pacing, the
// default editor operations and the lookup of the plug-in's own bundle.
#include "AEffGUIEditor.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

CFBundleRef gBundleRef = nullptr;
VstInt32 AEffGUIEditor::knobMode = 2;

namespace
{

// Editors holding one of gBundleRef's references (main thread).
int gBundleRefHolders = 0;

// TickCount in milliseconds, wrapping at 2^32 ms.
std::uint32_t nowMilliseconds()
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(TickCount()) * 1000u / 60u);
}

struct ImageSearch
{
    const void* address = nullptr;
    int index = 0;
    bool found = false;
    std::string path;
};

// One loaded image: skips the first (the host application), takes the one whose loaded
// segments hold the address.
int visitImage(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ImageSearch*>(data);
    const int index = search->index++;
    if (index == 0)
    {
        return 0;
    }
    const auto address = reinterpret_cast<ElfW(Addr)>(search->address);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
        {
            continue;
        }
        const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        if (address >= start && address - start < segment.p_memsz)
        {
            search->found = true;
            search->path = info->dlpi_name != nullptr ? info->dlpi_name : "";
            return 1;
        }
    }
    return 0;
}

// Anchor of this image's own code.
void ownImageAnchor() {}

} // namespace

CFBundleRef AEffGUIEditor::copyBundleOfImage(const void* address, bool* imageFound)
{
    *imageFound = false;
    ImageSearch search;
    search.address = address;
    dl_iterate_phdr(&visitImage, &search);
    if (!search.found || search.path.empty())
    {
        return nullptr;
    }
    *imageFound = true;
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8*>(search.path.data()),
        static_cast<CFIndex>(search.path.size()), false);
    // The executable's name, then its platform folder, then Contents.
    for (int i = 0; i < 3 && url != nullptr; ++i)
    {
        CFURLRef up = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
        CFRelease(url);
        url = up;
    }
    if (url == nullptr)
    {
        return nullptr;
    }
    CFBundleRef bundle = CFBundleCreate(nullptr, url);
    CFRelease(url);
    return bundle;
}

AEffGUIEditor::AEffGUIEditor(AudioComponentInstance instance)
    : AUCarbonViewBase(instance, 0.1f), nextIdleTime_(nowMilliseconds())
{
    // Every editor holds one reference to the bundle while it lives; the bundle of this image
    // does not change, so an editor that finds gBundleRef set shares it.
    if (gBundleRef != nullptr)
    {
        CFRetain(gBundleRef);
        holdsBundleRef_ = true;
    }
    else
    {
        bool imageFound = false;
        CFBundleRef bundle =
            copyBundleOfImage(reinterpret_cast<const void*>(&ownImageAnchor), &imageFound);
        if (bundle != nullptr)
        {
            gBundleRef = bundle;
            holdsBundleRef_ = true;
        }
    }
    if (holdsBundleRef_)
    {
        ++gBundleRefHolders;
    }
}

AEffGUIEditor::~AEffGUIEditor()
{
    detachFromEffect();
    if (holdsBundleRef_)
    {
        holdsBundleRef_ = false;
        CFBundleRef bundle = gBundleRef;
        if (--gBundleRefHolders == 0)
        {
            gBundleRef = nullptr;
        }
        CFRelease(bundle);
    }
}

AudioEffectX* AEffGUIEditor::getEffect()
{
    const AudioUnit unit = GetEditAudioUnit();
    if (unit == nullptr)
    {
        return nullptr;
    }
    AudioEffectX* found = nullptr;
    UInt32 size = sizeof found;
    if (AudioUnitGetProperty(unit, kEffectInstanceProperty, kAudioUnitScope_Global, 0, &found,
                             &size) != noErr ||
        size != sizeof found)
    {
        return nullptr;
    }
    return found;
}

VstInt32 AEffGUIEditor::minimumWidthFor(const AudioEffectX& host)
{
    if (host.hostIsDigitalPerformer())
        return 304;
    if (host.hostIsSparkXL())
        return 355;
    if (host.hostIsAULab())
        return 340;
    if (host.hostIsLogicOrGarageBand())
        return 270;
    return 0;
}

OSStatus AEffGUIEditor::CreateUI(Float32, Float32)
{
    AudioEffectX* found = getEffect();
    if (found == nullptr)
    {
        // Not an effect of this system: there is nothing to edit, and the view keeps what it
        // had (the base class restores its unit, window and pane).
        return kAudioUnitErr_InvalidProperty;
    }
    systemWindow_ = GetCarbonWindow();
    if (effect_ != nullptr && effect_ != found)
    {
        detachFromEffect();
    }
    effect_ = found;
    effect_->attachEditor(this, &link_);

    if (editorFrame_ != nullptr)
    {
        close();
    }
    open(systemWindow_);

    const VstInt32 minimum = minimumWidthFor(*effect_);
    const VstInt32 width = rect_.right - rect_.left;
    if (minimum > width)
    {
        rect_.right = static_cast<VstInt16>(rect_.right + (minimum - width));
    }

    if (ControlRef pane = GetCarbonPane())
    {
        SizeControl(pane, static_cast<SInt16>(rect_.right - rect_.left),
                    static_cast<SInt16>(rect_.bottom - rect_.top));
        if (editorFrame_ != nullptr && editorFrame_->getPlatformControl() != nullptr)
        {
            EmbedControl(editorFrame_->getPlatformControl());
        }
    }

    CreateEventLoopTimer(0.05f, 0.05f);
    timerTicks_ = 0;
    viewState_ = 1;
    return noErr;
}

OSStatus AEffGUIEditor::HandleEvent(EventHandlerCallRef inHandlerRef, EventRef event)
{
    return AUCarbonViewBase::HandleEvent(inHandlerRef, event);
}

void AEffGUIEditor::RespondToEventTimer(EventLoopTimerRef inTimer)
{
    // The first five events (250 ms) pass before the first idle.
    if (timerTicks_ < 5)
    {
        ++timerTicks_;
        return;
    }
    drainEffectMailbox();
    if (viewState_ == 1)
    {
        // Logic 6 shows the view before it has painted: repaint everything once.
        if (effect_ != nullptr && effect_->hostIsLogic6() && editorFrame_ != nullptr)
        {
            editorFrame_->setDirty(true);
        }
        viewState_ = 2;
    }
    idle();
    AUCarbonViewBase::RespondToEventTimer(inTimer);
}

void AEffGUIEditor::PreDestructor()
{
    RemoveEventLoopTimer();
    if (editorFrame_ != nullptr)
    {
        close();
    }
    AUCarbonViewBase::PreDestructor();
}

VstInt32 AEffGUIEditor::onKeyDown(VstKeyCode& key)
{
    return editorFrame_ != nullptr ? editorFrame_->onKeyDown(key) : -1;
}

VstInt32 AEffGUIEditor::onKeyUp(VstKeyCode& key)
{
    return editorFrame_ != nullptr ? editorFrame_->onKeyUp(key) : -1;
}

VstInt32 AEffGUIEditor::open(void* window)
{
    postUpdate();
    systemWindow_ = static_cast<WindowRef>(window);
    return 0;
}

bool AEffGUIEditor::getRect(ERect** out)
{
    if (out == nullptr)
    {
        return false;
    }
    *out = &rect_;
    return true;
}

void AEffGUIEditor::close() {}

void AEffGUIEditor::idle()
{
    if (updatePending_)
    {
        updatePending_ = false;
        update();
    }
    if (editorFrame_ != nullptr)
    {
        editorFrame_->idle();
    }
}

void AEffGUIEditor::doIdleStuff()
{
    // The event loop run below may reach a view that tracks the mouse again.
    if (inIdleStuff_)
    {
        return;
    }
    struct Running
    {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(inIdleStuff_);
    std::uint32_t now = nowMilliseconds();
    // Milliseconds until the next full run is due, wrap-safe. More than the 100 ms a run sets
    // means the clock jumped (the millisecond count wrapped with TickCount): run now.
    const auto due = static_cast<std::int32_t>(nextIdleTime_ - now);
    if (due > 0 && due <= 100)
    {
        RunCurrentEventLoop(0.004);
        now += 4;
        if (static_cast<std::int32_t>(nextIdleTime_ - 50u - now) > 0)
        {
            return;
        }
    }
    idle();
    static const EventTypeSpec windowEvents[] = {{kEventClassWindow, kEventWindowUpdate},
                                                 {kEventClassWindow, kEventWindowDrawContent}};
    const EventQueueRef queue = GetCurrentEventQueue();
    if (EventRef event = AcquireFirstMatchingEventInQueue(queue, 2, windowEvents, 0))
    {
        RemoveEventFromQueue(queue, event);
        SendEventToEventTarget(event, GetEventDispatcherTarget());
        ReleaseEvent(event);
    }
    nextIdleTime_ = now + 100;
    if (effect_ != nullptr)
    {
        effect_->masterIdle();
    }
}

void AEffGUIEditor::updateAll() {}

void AEffGUIEditor::update() {}

void AEffGUIEditor::beginEdit(VstInt32 index)
{
    if (effect_ != nullptr)
    {
        effect_->beginEdit(index);
    }
}

void AEffGUIEditor::endEdit(VstInt32 index)
{
    if (effect_ != nullptr)
    {
        effect_->endEdit(index);
    }
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    knobMode = mode;
    return true;
}

VstInt32 AEffGUIEditor::getKnobMode()
{
    return knobMode;
}

void AEffGUIEditor::setParameter(VstInt32, float) {}

void AEffGUIEditor::postUpdate()
{
    updatePending_ = true;
}

void AEffGUIEditor::drainEffectMailbox()
{
    AudioEffectX* const target = effect_;
    if (target == nullptr)
    {
        return;
    }
    try
    {
        const bool all = target->editorMailbox().drain(
            [this, target](VstInt32 index)
            {
                // A refresh may end the link (the effect is replaced); stop touching it then.
                if (effect_ == target)
                {
                    setParameter(index, target->getParameter(index));
                }
            });
        if (all && effect_ == target)
        {
            updateAll();
        }
    }
    catch (...)
    {
        // A refresh that cannot complete (the output element's format cannot be read) must not
        // escape into the timer callbacks; what it refreshed before the failure stays shown.
    }
}

void AEffGUIEditor::detachFromEffect()
{
    if (effect_ != nullptr)
    {
        if (effect_->editor() == this)
        {
            effect_->detachEditor();
        }
        effect_ = nullptr;
    }
}

void AEffGUIEditor::EffectLink::effectDestroyed()
{
    owner_.effect_ = nullptr;
}

AUParameterListenerRef AEffGUIEditor::EffectLink::parameterListener()
{
    return owner_.GetParameterListener();
}

void AEffGUIEditor::EffectLink::tellGesture(const CAAUParameter& parameter, bool begin)
{
    owner_.TellListener(parameter,
                        begin ? kAudioUnitCarbonViewEvent_MouseDownInControl
                              : kAudioUnitCarbonViewEvent_MouseUpInControl,
                        nullptr);
}
