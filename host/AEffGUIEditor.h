// AEffGUIEditor: the base class of the plug-in's editor.
//
// Toward the host it is an Audio Unit Carbon view: the host opens the view component, asks it
// to create its view in a window (CreateUI), and the view runs a 50 ms timer on the main event
// loop that lets the frame repaint. Toward the editor class it offers the VST 2.x editor
// interface (open, close, idle, getRect, setParameter, updateAll, beginEdit, endEdit), and it is
// the VSTGUIEditorInterface through which the frame calls back for idling, edit gestures and the
// knob mode.
//
// Threads: everything here runs on the host's main thread. The effect never calls into the
// editor from another thread: it posts "parameter i changed" / "refresh everything" into its
// wait-free mailbox (AudioEffectX::notifyEditorParameter / notifyEditorUpdateAll), and the
// editor applies them on the main thread with drainEffectMailbox, which runs the editor's own
// setParameter / updateAll. The adapter drains once per 50 ms timer event (after the skipped
// first events); the editor class drains in its own faster timer as well.
//
// Life cycle: constructor -> CreateUI (close when a frame exists, then open) -> timer events
// (idle) and frame callbacks (doIdleStuff, beginEdit, endEdit) -> close -> destructor. When the
// host closes the view component while the frame is still open, the adapter calls close before
// the object is destroyed (PreDestructor), so an editor class's destructor finds the frame gone.
#pragma once

#include "AUCarbonViewBase.h"
#include "AudioEffectX.h"

#include "vstgui.h"

#include <cstdint>

typedef std::int16_t VstInt16;

// The editor's area in frame pixels.
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// The plug-in's own bundle (VSTGUI reads resources from it); null while no editor exists or when
// the bundle cannot be found. Main thread.
extern CFBundleRef gBundleRef;

class AEffGUIEditor : public AUCarbonViewBase, public VSTGUIEditorInterface
{
public:
    // Called by the editor class's constructor when the host opens the view component.
    // Looks up the plug-in's own bundle into gBundleRef.
    explicit AEffGUIEditor(AudioComponentInstance instance);
    // Detaches from the effect (when one is attached) and gives up this editor's reference to
    // gBundleRef.
    ~AEffGUIEditor() override;

    // The effect object behind the edited unit, read through kEffectInstanceProperty; null when
    // no unit is edited or the unit is not an AudioEffectX of this process. Views reach the
    // effect through getEffect() (or the `effect_` field) and do nothing when it is null.
    AudioEffectX* getEffect();

    // ---- AUCarbonViewBase ----
    // Links the effect, (re)opens the editor in the host window, applies the host's minimum
    // width, embeds the frame in the view's pane and starts the 50 ms timer. Returns the status
    // of the failed read when the unit is not an effect of this system (nothing is opened
    // then), else noErr.
    OSStatus CreateUI(Float32 x, Float32 y) override;
    // Passes every event to AUCarbonViewBase::HandleEvent.
    OSStatus HandleEvent(EventHandlerCallRef inHandlerRef, EventRef event) override;
    // Every 50 ms: skips the first five events, then drains the effect's mailbox and idles (the
    // first time in Logic 6 with the whole frame marked dirty).
    void RespondToEventTimer(EventLoopTimerRef inTimer) override;
    // Closes an open frame and stops the timer before the object goes (close selector).
    void PreDestructor() override;

    // ---- The VST 2.x editor interface, in slot order ----
    // Keys for the frame; -1 (not used) without a frame.
    virtual VstInt32 onKeyDown(VstKeyCode& key);
    virtual VstInt32 onKeyUp(VstKeyCode& key);
    // Builds the editor in `window` (the host's Carbon window). The base marks an update as
    // pending and remembers the window; an editor class calls it first, then creates
    // `editorFrame_` of `rect_`'s size. The result is not examined; the base returns 0.
    virtual VstInt32 open(void* window);
    // *out = &rect; true.
    virtual bool getRect(ERect** out);
    // Tears the editor down (delete the frame and clear `editorFrame_`). Base: nothing.
    virtual void close();
    // Runs a pending update(), then the frame's idle (which paints what is dirty).
    virtual void idle();
    // Called by the frame while a control tracks the mouse: at most one full idle every 100 ms
    // on TickCount time, with a short run of the event loop in between.
    void doIdleStuff() override;
    // Pushes every parameter into the views. Base: nothing.
    virtual void updateAll();
    // Base: nothing; idle() calls it after postUpdate().
    virtual void update();
    // The edit gesture of parameter `index`, forwarded to the effect when one is attached.
    void beginEdit(VstInt32 index) override;
    void endEdit(VstInt32 index) override;
    // The knob mode shared by every editor (initially 2). The frame's own knob-mode query
    // (VSTGUIEditorInterface::getKnobMode() const) keeps answering 0.
    virtual bool setKnobMode(VstInt32 mode);
    using VSTGUIEditorInterface::getKnobMode;
    virtual VstInt32 getKnobMode();
    // Parameter `index` changed in the effect (normalised value); refresh what shows it. Base:
    // nothing. Runs on the main thread only (from drainEffectMailbox).
    virtual void setParameter(VstInt32 index, float value);
    // Asks for update() at the next idle.
    virtual void postUpdate();

    // The frame the editor class created (VSTGUI's view of it is the same pointer).
    CFrame* getFrame() const override { return editorFrame_; }

    // The smallest editor width the host application needs (0: none): 304 Digital Performer,
    // 355 Spark XL, 340 AU Lab, 270 Logic or GarageBand, tested in that order.
    static VstInt32 minimumWidthFor(const AudioEffectX& effect);

    // The bundle of the loaded shared object that holds `address` (+1 reference): the folder
    // three levels above the object's file (<bundle>/Contents/<platform>/<name>.so). The host
    // application's own image is never taken. *imageFound tells whether such an object was
    // found; null when it was not or when the bundle cannot be made.
    static CFBundleRef copyBundleOfImage(const void* address, bool* imageFound);

protected:
    // Applies, on the main thread, everything the effect posted since the last drain: updateAll()
    // when a full refresh was asked for, else setParameter(i, effect->getParameter(i)) for every
    // posted parameter in ascending order. Nothing without an effect. Never throws: a refresh
    // that fails part way leaves what it refreshed before (both timers call this).
    void drainEffectMailbox();

    // ---- Fields the editor class builds on ----
    // The edited effect; null until CreateUI, cleared when the effect goes away. Not owned.
    AudioEffectX* effect_ = nullptr;
    // Created by the editor class's open and stored here, deleted and cleared by its close; null
    // while closed. (VSTGUIEditorInterface's own frame field is not used.)
    CFrame* editorFrame_ = nullptr;
    // Set by the editor class's constructor; CreateUI may move its right edge out.
    ERect rect_{0, 0, 0, 0};

private:
    // Reads and sets the fields below for the tests.
    friend struct AEffGUIEditorTestPeer;

    // The editor as the effect sees it (AEffEditorLink), forwarding to this object.
    class EffectLink final : public AEffEditorLink
    {
    public:
        explicit EffectLink(AEffGUIEditor& owner) : owner_(owner) {}
        void effectDestroyed() override;
        AUParameterListenerRef parameterListener() override;
        void tellGesture(const CAAUParameter& parameter, bool begin) override;

    private:
        AEffGUIEditor& owner_;
    };

    void detachFromEffect();

    // 0 constructed, 1 after CreateUI, 2 after the first timer idle.
    VstInt32 viewState_ = 0;
    // Timer events seen since CreateUI, counted up to 5.
    VstInt32 timerTicks_ = 0;
    // postUpdate asked for update() at the next idle.
    bool updatePending_ = false;
    // Earliest TickCount time (milliseconds, ticks x 1000 / 60) of the next full doIdleStuff.
    std::uint32_t nextIdleTime_ = 0;
    // The host window the frame lives in.
    WindowRef systemWindow_ = nullptr;
    // Shared by every editor (setKnobMode, getKnobMode); initially 2.
    static VstInt32 knobMode;

    EffectLink link_{*this};
    // Whether this editor holds one of gBundleRef's references.
    bool holdsBundleRef_ = false;
    // doIdleStuff is running (it runs the event loop, which may call it again).
    bool inIdleStuff_ = false;
};
