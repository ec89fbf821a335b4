// The editor adapter: the view component's creation of the view, its timer and idle pacing, the
// host-dependent minimum width, the effect link (gestures, the mailbox, the effect going away)
// and the bundle lookup.
#include "editorAdapterTestEditor.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <thread>

namespace
{

using EditorAdapter = EditorAdapterFixture;

// Coordinates are those of the window, not of the parent control: the frame lies inside a pane at
// x = 10 and its own left edge is expected to be 10 as well.
Rect boundsOf(ControlRef control)
{
    // Zeroed first, so the caller gets defined values even if the call below writes nothing.
    Rect r{};
    GetControlBounds(control, &r);
    return r;
}

TEST_F(EditorAdapter, CreatesTheViewInItsPaneAndLinksTheEffect)
{
    openAll();
    // A fatal assertion inside openAll returns from openAll alone, so the pointers are checked
    // again here before anything uses them.
    ASSERT_NE(editor_, nullptr);
    ASSERT_NE(pane_, nullptr);
    EXPECT_EQ(editor_->GetCarbonPane(), pane_);
    EXPECT_EQ(AEffGUIEditorTestPeer::systemWindow(*editor_), window_.window());
    EXPECT_EQ(editor_->effect_, unit_->effect);
    EXPECT_EQ(editor_->getEffect(), unit_->effect);
    EXPECT_EQ(unit_->effect->editor(), editor_);
    // The states seen in these tests: 0 with no view, 1 once the view is created and during the
    // skipped timer events, 2 from the first idle on.
    EXPECT_EQ(AEffGUIEditorTestPeer::viewState(*editor_), 1);
    EXPECT_EQ(AEffGUIEditorTestPeer::timerTicks(*editor_), 0);
    EXPECT_EQ(editor_->opens, 1);
    EXPECT_EQ(editor_->closes, 0);
    EXPECT_TRUE(AEffGUIEditorTestPeer::updatePending(*editor_)); // open asked for an update
    EXPECT_NE(editor_->GetEventLoopTimer(), nullptr);
    EXPECT_NE(editor_->GetParameterListener(), nullptr);
    EXPECT_FLOAT_EQ(editor_->GetNotificationInterval(), 0.1f);

    // The pane sits at the requested place with the editor's size; the frame lives inside it.
    const Rect b = boundsOf(pane_);
    // createView asks for location (10, 20) and size (0, 0), so the 720 by 445 below comes from
    // the editor's own rect and not from the request.
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 20);
    EXPECT_EQ(b.right - b.left, 720);
    EXPECT_EQ(b.bottom - b.top, 445);
    ControlRef parent = nullptr;
    ASSERT_NE(editor_->getFrame(), nullptr);
    ASSERT_EQ(GetSuperControl(editor_->getFrame()->getPlatformControl(), &parent), noErr);
    EXPECT_EQ(parent, pane_);
    EXPECT_EQ(boundsOf(editor_->getFrame()->getPlatformControl()).left, 10);

    ERect* r = nullptr;
    EXPECT_TRUE(editor_->getRect(&r));
    // The same address, not just equal numbers: the caller is handed the editor's member and must
    // not free it.
    EXPECT_EQ(r, &editor_->rect_);
}

// The view instance stands in for the audio unit. The effect is opened too, though it is never
// passed in, so that the end of the test can show that the refusal left it without an editor.
TEST_F(EditorAdapter, RefusesAUnitThatIsNotAnEffectOfThisSystem)
{
    openEffect();
    openView();
    UInt16 before = 0;
    // Counted after the view component is open, so that createView is the one step between the two
    // counts.
    CountSubControls(window_.root(), &before);
    // The view instance itself answers no Audio Unit property.
    EXPECT_NE(createView(view_), noErr);
    EXPECT_EQ(pane_, nullptr);
    UInt16 after = 0;
    CountSubControls(window_.root(), &after);
    EXPECT_EQ(after, before); // the pane made for it is gone
    EXPECT_EQ(AEffGUIEditorTestPeer::viewState(*editor_), 0);
    // The refusal comes before the editor's open, so there is no close to balance either.
    EXPECT_EQ(editor_->opens, 0);
    EXPECT_EQ(AEffGUIEditorTestPeer::systemWindow(*editor_), nullptr);
    EXPECT_EQ(editor_->GetEventLoopTimer(), nullptr);
    EXPECT_EQ(editor_->getEffect(), nullptr);
    EXPECT_EQ(unit_->effect->editor(), nullptr);
}

TEST_F(EditorAdapter, RefusesMalformedViewCalls)
{
    openEffect();
    openView();
    const Float32Point at{0, 0};
    ControlRef out = nullptr;
    AudioUnitCarbonViewCreateParams p{unit_->unit, window_.window(), nullptr, &at, &at, &out};
    // One byte short of the parameter struct: the size has to be checked before any field is read.
    EXPECT_EQ(CallComponent(view_, kAudioUnitCarbonViewCreateSelect, &p, sizeof p - 1),
              kAudio_ParamError);
    EXPECT_EQ(CallComponent(view_, kAudioUnitCarbonViewCreateSelect, nullptr, sizeof p),
              kAudio_ParamError);
    p.outControl = nullptr;
    EXPECT_EQ(CallComponent(view_, kAudioUnitCarbonViewCreateSelect, &p, sizeof p),
              kAudio_ParamError);
    // Put back before the window is cleared, so that this call does not fail for the missing
    // output pointer again.
    p.outControl = &out;
    p.inWindow = nullptr;
    EXPECT_EQ(CallComponent(view_, kAudioUnitCarbonViewCreateSelect, &p, sizeof p), paramErr);
    AudioUnitCarbonViewSetEventListenerParams l{nullptr, nullptr};
    EXPECT_EQ(CallComponent(view_, kAudioUnitCarbonViewSetEventListenerSelect, &l, 1),
              kAudio_ParamError);
    EXPECT_EQ(AEffGUIEditorTestPeer::viewState(*editor_), 0);
    EXPECT_EQ(out, nullptr);
    // The selector refused above is still reported as supported, so the errors came from the
    // arguments and not from an unknown call.
    ComponentCanDoParams can{kAudioUnitCarbonViewCreateSelect};
    EXPECT_EQ(CallComponent(view_, kComponentCanDoSelect, &can, sizeof can), 1);
}

// Frame repaints caused by the first active timer event, with everything painted before it.
int firstIdlePaints(adapterTestEditor* editor, testkit::Harness& harness)
{
    // Call this straight after openAll, with the clock not yet moved: the counts below hold only
    // if exactly five events have fired since the view was created.
    harness.advanceMs(275); // timer events at 50 ... 250 ms
    // EXPECT and not ASSERT throughout: a fatal assertion returns without a value, which a
    // function returning int does not allow.
    EXPECT_EQ(AEffGUIEditorTestPeer::timerTicks(*editor), 5);
    EXPECT_EQ(editor->idles, 0);
    EXPECT_EQ(AEffGUIEditorTestPeer::viewState(*editor), 1);
    editor->getFrame()->idle(); // paints the new frame, so only a fresh dirty mark paints again
    // Taken after the paint above, so the difference returned covers the sixth event alone: 0 when
    // nothing was marked dirty, 1 when the whole frame was.
    const int before = editor->getFrame()->getPaintCount();
    harness.advanceMs(50); // the sixth event
    EXPECT_EQ(editor->idles, 1);
    EXPECT_EQ(AEffGUIEditorTestPeer::viewState(*editor), 2);
    EXPECT_EQ(editor->updates, 1); // the update open asked for
    return editor->getFrame()->getPaintCount() - before;
}

TEST_F(EditorAdapter, SkipsFiveTimerEventsThenIdlesEveryEvent)
{
    openAll();
    EXPECT_EQ(firstIdlePaints(editor_, harness_), 0);
    // The helper stopped at 325 ms, so this reaches 425 ms and takes in the events at 350 and 400
    // ms: 1 + 2 = 3 idles. The update that open asked for was used up by the first of them, so the
    // update count stays at 1.
    harness_.advanceMs(100);
    EXPECT_EQ(editor_->idles, 3);
    EXPECT_EQ(editor_->updates, 1);
}

TEST_F(EditorAdapter, Logic6RepaintsTheWholeFrameAtTheFirstIdle)
{
    // openEffect sets the host identity only while the effect is being constructed and resets it
    // right after, so the effect must have kept the answer that the next line reads.
    openAll("com.emagic.Logic", "6.4.2");
    ASSERT_TRUE(unit_->effect->hostIsLogic6());
    EXPECT_EQ(firstIdlePaints(editor_, harness_), 1);
    harness_.advanceMs(50); // only the first idle does
    EXPECT_TRUE(editor_->getFrame()->getPendingPaintRect().isEmpty());
}

TEST_F(EditorAdapter, LaterLogicVersionsDoNotRepaintAtTheFirstIdle)
{
    // The same host id as in the test before with another major version, so the version alone
    // decides.
    openAll("com.emagic.Logic", "7.0");
    EXPECT_FALSE(unit_->effect->hostIsLogic6());
    EXPECT_EQ(firstIdlePaints(editor_, harness_), 0);
}

TEST_F(EditorAdapter, DoIdleStuffRunsAtMostEveryHundredMilliseconds)
{
    openAll();
    // A window update waiting in the queue is taken by the full run, once.
    int updatesSeen = 0;
    EventHandlerRef handler = nullptr;
    const EventTypeSpec spec{kEventClassWindow, kEventWindowUpdate};
    // The handler writes through a pointer to the local updatesSeen, so it must be removed before
    // this test returns.
    InstallEventHandler(
        GetWindowEventTarget(window_.window()),
        [](EventHandlerCallRef, EventRef, void* seen) -> OSStatus
        {
            ++*static_cast<int*>(seen);
            return noErr;
        },
        1, &spec, &updatesSeen, &handler);
    EventRef event = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, kEventClassWindow, kEventWindowUpdate, 0, 0, &event), noErr);
    WindowRef w = window_.window();
    SetEventParameter(event, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
    // The queue keeps its own reference to the event, so the one from CreateEvent can be released
    // at once.
    PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard);
    ReleaseEvent(event);

    editor_->doIdleStuff(); // due at once after construction
    EXPECT_EQ(editor_->idles, 1);
    EXPECT_EQ(updatesSeen, 1);
    EXPECT_EQ(GetNumEventsInQueue(GetMainEventQueue()), 0u);

    PlatformClockAdvance(0.030);
    // 30 ms after the full run: too early, so the idle count does not move.
    editor_->doIdleStuff();
    EXPECT_EQ(editor_->idles, 1);

    PlatformClockAdvance(0.030); // 60 ms after the full run
    editor_->doIdleStuff();
    EXPECT_EQ(editor_->idles, 2);
    EXPECT_EQ(updatesSeen, 1);

    PlatformClockAdvance(0.030);
    // 90 ms after the first run but only 30 ms after the second, so this call is too early again.
    editor_->doIdleStuff();
    EXPECT_EQ(editor_->idles, 2);
    RemoveEventHandler(handler);
}

TEST_F(EditorAdapter, DoIdleStuffRunsWhenTheClockJumpedBack)
{
    openAll();
    editor_->doIdleStuff();
    ASSERT_EQ(editor_->idles, 1);
    // As after the millisecond count wrapped: the next run seems far away.
    AEffGUIEditorTestPeer::nextIdleTime(*editor_) += 100000;
    // The clock does not move between the two calls. Simply waiting for the stored time would stop
    // idling for about 100 seconds; the second idle shows that a time so far ahead counts as due.
    editor_->doIdleStuff();
    EXPECT_EQ(editor_->idles, 2);
}

TEST_F(EditorAdapter, WithoutAFrameKeysAreNotUsedAndIdleOnlyUpdates)
{
    // createView is left out on purpose: the editor object exists, but its open was never called
    // and it has no frame.
    openEffect();
    openView();
    VstKeyCode key{'a', 0, 0};
    EXPECT_EQ(editor_->onKeyDown(key), -1);
    EXPECT_EQ(editor_->onKeyUp(key), -1);
    // One request and two idles: the first idle clears the pending mark and calls update, the
    // second finds nothing to do, so update runs once.
    editor_->postUpdate();
    editor_->idle();
    editor_->idle();
    EXPECT_EQ(editor_->updates, 1);
    EXPECT_FALSE(AEffGUIEditorTestPeer::updatePending(*editor_));
}

TEST_F(EditorAdapter, KnobModeIsSharedAndTheFrameKeepsItsOwnAnswer)
{
    openAll();
    EXPECT_EQ(editor_->getKnobMode(), 2);
    EXPECT_TRUE(editor_->setKnobMode(1));
    EXPECT_EQ(AEffGUIEditorTestPeer::knobMode(), 1);
    EXPECT_EQ(editor_->getKnobMode(), 1);
    // The frame does not follow the shared mode: it still answers 0 while the editor answers 1.
    EXPECT_EQ(editor_->getFrame()->getKnobMode(), 0);
    // The mode is static and outlives this editor, so it goes back to the 2 that this test expects
    // at its start; otherwise a repeated run in the same process would fail.
    editor_->setKnobMode(2);
}

// One row of the width table: the host to pose as, the width the editor asks for, and the width it
// must have once the view is open.
struct MinimumWidthCase
{
    const char* hostId;
    const char* version;
    VstInt16 width;
    VstInt16 expected;
};

class EditorAdapterWidth : public EditorAdapterFixture,
                           public ::testing::WithParamInterface<MinimumWidthCase>
{
};

TEST_P(EditorAdapterWidth, GrowsToTheHostsMinimumWidth)
{
    const MinimumWidthCase c = GetParam();
    // The editor's constructor reads this value, so it has to be set before openAll. TearDown puts
    // 720 back for the tests that follow.
    adapterTestEditor::nextWidth = c.width;
    openAll(c.hostId, c.version);
    EXPECT_EQ(editor_->rect_.right - editor_->rect_.left, c.expected);
    // The rect grows at its right edge: for the first row it goes from 0...200 to 0...355.
    EXPECT_EQ(editor_->rect_.left, 0);
    const Rect b = boundsOf(pane_);
    EXPECT_EQ(b.right - b.left, c.expected);
    EXPECT_EQ(b.bottom - b.top, 445);
}

// The minimum only ever raises a width: 269 becomes 270, one below the limit, while 720 stays as
// it is. An unlisted host imposes nothing, so 200 stays 200.
INSTANTIATE_TEST_SUITE_P(
    Hosts, EditorAdapterWidth,
    ::testing::Values(MinimumWidthCase{"de.TCWorks.SparkXL", "2.5", 200, 355},
                      MinimumWidthCase{"com.motu.DigitalPerformer", "4.12", 200, 304},
                      MinimumWidthCase{"com.apple.aulab", "2.1", 200, 340},
                      MinimumWidthCase{"com.apple.logic.pro", "8.0", 200, 270},
                      MinimumWidthCase{"com.apple.garageband", "4.1", 200, 270},
                      MinimumWidthCase{"com.emagic.Logic", "6.4", 269, 270},
                      MinimumWidthCase{"org.example.host", "1.0", 200, 200},
                      MinimumWidthCase{"de.TCWorks.SparkXL", "2.5", 720, 720},
                      MinimumWidthCase{"com.motu.DigitalPerformer", "4.12", 720, 720}));

TEST_F(EditorAdapter, GesturesReachTheHostsViewListener)
{
    openAll();
    struct Seen
    {
        AudioUnitParameterID id;
        AudioUnitCarbonViewEventID event;
    };
    std::vector<Seen> seen;
    // The listener is a plain function pointer, so the lambda can capture nothing and gets the
    // vector through the user pointer.
    ASSERT_EQ(AudioUnitCarbonViewSetEventListener(
                  view_,
                  [](void* user, AudioUnitCarbonView, const AudioUnitParameter* p,
                     AudioUnitCarbonViewEventID event, const void*) {
                      static_cast<std::vector<Seen>*>(user)->push_back({p->mParameterID, event});
                  },
                  &seen),
              noErr);
    editor_->beginEdit(hostTestEffect::kMode);
    editor_->endEdit(hostTestEffect::kMode);
    editor_->beginEdit(9999); // no such parameter
    // Three gestures but two events: the unknown parameter is dropped without a call to the
    // listener. The size is asserted because the lines below index into the vector.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].id, static_cast<AudioUnitParameterID>(hostTestEffect::kMode));
    EXPECT_EQ(seen[0].event, static_cast<AudioUnitCarbonViewEventID>(
                                 kAudioUnitCarbonViewEvent_MouseDownInControl));
    EXPECT_EQ(seen[1].event,
              static_cast<AudioUnitCarbonViewEventID>(kAudioUnitCarbonViewEvent_MouseUpInControl));

    // Automation from the editor goes through the view's parameter listener into the effect.
    unit_->effect->setParameterAutomated(hostTestEffect::kGain, 0.25f);
    EXPECT_FLOAT_EQ(unit_->effect->getParameter(hostTestEffect::kGain), 0.25f);
}

TEST_F(EditorAdapter, EffectChangesReachTheEditorOnlyThroughTheMailbox)
{
    openAll();
    // Stops between the fifth event and the sixth at 300 ms, so the next advance brings the first
    // event that drains the mailbox.
    harness_.advanceMs(275);
    editor_->refreshed.clear();
    std::thread host(
        [&]
        {
            unit_->effect->setParameter(hostTestEffect::kSteps, 1.0f);
            unit_->effect->setParameter(hostTestEffect::kGain, 0.5f);
        });
    // Joined before refreshed is read, so the two threads never touch the vector together. The
    // manual clock has not moved either, so no timer event can have drained the changes yet.
    host.join();
    EXPECT_TRUE(editor_->refreshed.empty());
    harness_.advanceMs(50); // the first active timer event drains
    ASSERT_EQ(editor_->refreshed.size(), 2u);
    // kSteps was set first, yet kGain is delivered first: the order of delivery is not the order
    // of the writes.
    EXPECT_EQ(editor_->refreshed[0], std::make_pair(VstInt32{hostTestEffect::kGain}, 0.5f));
    EXPECT_EQ(editor_->refreshed[1], std::make_pair(VstInt32{hostTestEffect::kSteps}, 1.0f));

    // A full refresh replaces the single ones; the editor class may drain on its own as well.
    unit_->effect->notifyEditorParameter(hostTestEffect::kMode);
    unit_->effect->notifyEditorUpdateAll();
    editor_->refreshed.clear();
    editor_->drainEffectMailbox();
    EXPECT_EQ(editor_->updateAlls, 1);
    // The single change to kMode, posted before the full refresh, is not delivered on its own.
    EXPECT_TRUE(editor_->refreshed.empty());
    harness_.advanceMs(50);
    // The drain by hand emptied the mailbox, so the timer event does not repeat the full refresh.
    EXPECT_EQ(editor_->updateAlls, 1);
}

TEST_F(EditorAdapter, OutlivesItsEffect)
{
    openAll();
    std::vector<int> seen;
    AudioUnitCarbonViewSetEventListener(
        view_,
        [](void* user, AudioUnitCarbonView, const AudioUnitParameter*, AudioUnitCarbonViewEventID,
           const void*) { static_cast<std::vector<int>*>(user)->push_back(1); },
        &seen);
    // The reverse of TearDown, which closes the view before the effect. The effect has to clear
    // the editor's pointer as it goes, or each call below would use a dead object.
    unit_.reset(); // the host closes the effect first
    EXPECT_EQ(editor_->effect_, nullptr);
    EXPECT_EQ(editor_->getEffect(), nullptr);
    editor_->beginEdit(0);
    editor_->endEdit(0);
    EXPECT_TRUE(seen.empty());
    harness_.advanceMs(425); // the timer keeps idling without an effect (300, 350, 400 ms)
    EXPECT_EQ(editor_->idles, 3);
    editor_->doIdleStuff();
    // Closing must also work with no effect left to detach from. It nulls view_, so the second
    // closeView in TearDown does nothing.
    closeView();
}

TEST_F(EditorAdapter, ClosingTheViewComponentClosesTheOpenEditorAndDetaches)
{
    openAll();
    const int windowsBefore = static_cast<int>(PlatformWindowCount());
    UInt16 before = 0;
    CountSubControls(window_.root(), &before);
    // The editor class's close runs inside the component's close, before the object goes.
    const int closedBefore = adapterTestEditor::closesOfAll;
    // The editor is destroyed in here, so its own closes count cannot be read afterwards; the
    // static closesOfAll can.
    closeView();
    EXPECT_EQ(adapterTestEditor::closesOfAll, closedBefore + 1);
    EXPECT_EQ(unit_->effect->editor(), nullptr);
    UInt16 after = 0;
    CountSubControls(window_.root(), &after);
    EXPECT_EQ(after, before - 1); // the pane is gone with its frame control
    EXPECT_EQ(static_cast<int>(PlatformWindowCount()), windowsBefore);
    harness_.advanceMs(200); // no timer left behind
}

TEST_F(EditorAdapter, CreatingTheViewAgainReplacesTheFirst)
{
    openAll();
    // Kept because the second createView overwrites pane_.
    ControlRef first = pane_;
    ASSERT_EQ(createView(unit_->unit), noErr);
    EXPECT_NE(pane_, first);
    EXPECT_FALSE(IsValidControlHandle(first));
    EXPECT_EQ(editor_->opens, 2);
    EXPECT_EQ(editor_->closes, 1);
    EXPECT_EQ(unit_->effect->editor(), editor_);
    harness_.advanceMs(275 + 100); // one timer only: two idles
    // 375 ms hold seven events, at 50 to 350 ms, of which five are skipped. A timer left over from
    // the first view would add idles of its own.
    EXPECT_EQ(editor_->idles, 2);
}

TEST_F(EditorAdapter, ASecondViewOfTheEffectTakesItOver)
{
    openAll();
    adapterTestEditor* first = editor_;
    AudioComponentInstance firstView = view_;
    // From here the test itself owns the first view and disposes of it below; the fixture takes
    // care of the second alone.
    view_ = nullptr;
    openView();
    ASSERT_EQ(createView(unit_->unit), noErr);
    EXPECT_EQ(unit_->effect->editor(), editor_);
    // Taking over also clears the old editor's pointer, so the effect and the first editor no
    // longer refer to each other in either direction.
    EXPECT_EQ(first->effect_, nullptr);
    AudioComponentInstanceDispose(firstView); // must leave the second link alone
    EXPECT_EQ(unit_->effect->editor(), editor_);
}

TEST(EditorAdapterBundle, FindsTheBundleOfALoadedSharedObject)
{
    // libplatform.so is a loaded shared object: its "bundle" is three folders up.
    void* symbol = dlsym(RTLD_DEFAULT, "CFRetain");
    ASSERT_NE(symbol, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(symbol, &info), 0);
    // For a library at a/b/c/lib.so this gives a. It is made canonical so that symbolic links in
    // the loader's path do not spoil the comparison.
    const std::filesystem::path expected = std::filesystem::canonical(
        std::filesystem::path(info.dli_fname).parent_path().parent_path().parent_path());
    bool found = false;
    CFBundleRef bundle = AEffGUIEditor::copyBundleOfImage(symbol, &found);
    EXPECT_TRUE(found);
    ASSERT_NE(bundle, nullptr);
    CFURLRef url = CFBundleCopyBundleURL(bundle);
    char path[4096] = {};
    ASSERT_TRUE(
        CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path));
    EXPECT_EQ(std::filesystem::path(path), expected);
    // Both come from functions that return an owned reference, so the test releases each.
    CFRelease(url);
    CFRelease(bundle);
}

TEST(EditorAdapterBundle, NeverTakesTheApplicationsOwnImage)
{
    // Static, so that its address lies in the program's own image; a local would be on the stack,
    // which belongs to no image.
    static int inThisProgram = 0;
    // Starts as true, so the false expected below must have been written by the call.
    bool found = true;
    EXPECT_EQ(AEffGUIEditor::copyBundleOfImage(&inThisProgram, &found), nullptr);
    EXPECT_FALSE(found);
    // An editor compiled into the application therefore finds no bundle.
    {
        adapterTestEditor editor(nullptr);
        EXPECT_EQ(gBundleRef, nullptr);
    }
    // Checked again once the editor is destroyed: neither its constructor nor its destructor may
    // leave a bundle behind.
    EXPECT_EQ(gBundleRef, nullptr);
}

} // namespace
