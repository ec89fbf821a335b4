// Parameter and event listeners: AUParameterSet, gestures, delivery on the listener's run loop,
// coalescing, property-change events, disposal; and CAAUParameter.
#include "au_test_unit.h"

#include "CAAUParameter.h"

#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace autest;

namespace
{

// One delivered notification, reduced to the fields that parameter and event callbacks share, so
// that tests can compare whole sequences with ==.
struct Heard
{
    void* object;
    AudioUnitEventType type;
    AudioUnitParameterID id;
    float value;
    bool operator==(const Heard& o) const
    {
        // The values are compared exactly, which works because the tests expect the very floats
        // they set.
        return object == o.object && type == o.type && id == o.id && value == o.value;
    }
};

// Lets a failed expectation print readable fields instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Heard& h)
{
    return os << "{" << h.object << " type " << h.type << " id " << h.id << " value " << h.value
              << "}";
}

// The refCon is the vector given when the listener was created, so that vector must live as long
// as the listener can still deliver. Parameter listeners report no event type, so a value change
// is filled in to share the comparison with event listeners.
void OnParameter(void* refCon, void* object, const AudioUnitParameter* p, AudioUnitParameterValue v)
{
    static_cast<std::vector<Heard>*>(refCon)->push_back(
        Heard{object, kAudioUnitEvent_ParameterValueChange, p->mParameterID, v});
}

void OnEvent(void* refCon, void* object, const AudioUnitEvent* e, UInt64, AudioUnitParameterValue v)
{
    // mArgument is a union, and the event type tells which member is set. Gestures and value
    // changes both use the parameter member.
    const AudioUnitParameterID id = e->mEventType == kAudioUnitEvent_PropertyChange
                                        ? e->mArgument.mProperty.mPropertyID
                                        : e->mArgument.mParameter.mParameterID;
    static_cast<std::vector<Heard>*>(refCon)->push_back(Heard{object, e->mEventType, id, v});
}

class AUListeners : public ::testing::Test
{
protected:
    OpenUnit unit_;
    // Tests run on this thread, so queued notifications wait until a test calls RunLoop. That lets
    // a test check the state before and after delivery.
    CFRunLoopRef runLoop_ = CFRunLoopGetCurrent();

    AudioUnitParameter Param(AudioUnitParameterID id) const
    {
        return AudioUnitParameter{unit_.get(), id, kAudioUnitScope_Global, 0};
    }
    void RunLoop() { PlatformRunLoopRunUntilIdle(runLoop_); }
    // Drains the loop while unit_ is still open, because members are destroyed only after
    // TearDown. Nothing left over can then run in the next test.
    void TearDown() override { RunLoop(); }
};

// Only the addresses matter: they serve as distinct object identities for registrations, and the
// values are never read.
int kObjectA;
int kObjectB;

} // namespace

// Both listeners register for the same parameter under different objects, so the only thing that
// separates them is who sent the change.
TEST_F(AUListeners, ParameterSetNotifiesEveryListenerButTheSender)
{
    std::vector<Heard> heardBySender, heardByOther;
    AUParameterListenerRef sender = nullptr, other = nullptr;
    ASSERT_EQ(AUListenerCreate(OnParameter, &heardBySender, runLoop_, nullptr, 0.1f, &sender),
              noErr);
    ASSERT_EQ(AUListenerCreate(OnParameter, &heardByOther, runLoop_, nullptr, 0.1f, &other), noErr);
    const AudioUnitParameter gain = Param(kGain);
    ASSERT_EQ(AUListenerAddParameter(sender, &kObjectA, &gain), noErr);
    ASSERT_EQ(AUListenerAddParameter(other, &kObjectB, &gain), noErr);

    // Listener and object together name the sender, and that registration is the one skipped.
    ASSERT_EQ(AUParameterSet(sender, &kObjectA, &gain, 0.75f, 0), noErr);
    AudioUnitParameterValue value = 0;
    ASSERT_EQ(AudioUnitGetParameter(unit_, kGain, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 0.75f) << "the value was set through the unit";
    EXPECT_TRUE(heardByOther.empty()) << "delivery waits for the run loop";
    RunLoop();
    EXPECT_TRUE(heardBySender.empty());
    ASSERT_EQ(heardByOther.size(), 1u);
    EXPECT_EQ(heardByOther[0],
              (Heard{&kObjectB, kAudioUnitEvent_ParameterValueChange, kGain, 0.75f}));

    // Another parameter is not heard; a failing set notifies nobody.
    const AudioUnitParameter spare = Param(kSpare);
    // Spare has no registration, so this set succeeds without queueing anything for either
    // listener.
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &spare, 1.0f, 0), noErr);
    EXPECT_EQ(AUParameterSet(nullptr, nullptr, &gain, std::nanf(""), 0),
              kAudioUnitErr_InvalidParameterValue);
    RunLoop();
    // Still the single entry from the first set, since neither of the two later calls added one.
    EXPECT_EQ(heardByOther.size(), 1u);

    EXPECT_EQ(AUListenerDispose(sender), noErr);
    EXPECT_EQ(AUListenerDispose(other), noErr);
    EXPECT_EQ(AUListenerDispose(other), kAudio_ParamError) << "a disposed listener is refused";
}

// Value changes of one parameter merge into the latest value, but only up to the next gesture
// event, which must keep its place in the sequence.
TEST_F(AUListeners, ValueChangesCoalesceButGesturesKeepTheirOrder)
{
    std::vector<Heard> heard;
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(AUEventListenerCreate(OnEvent, &heard, runLoop_, nullptr, 0.1f, 0.0f, &listener),
              noErr);
    // A listener hears only the event types added to it, so each of the three needs its own
    // registration.
    for (AudioUnitEventType type :
         {kAudioUnitEvent_ParameterValueChange, kAudioUnitEvent_BeginParameterChangeGesture,
          kAudioUnitEvent_EndParameterChangeGesture})
    {
        AudioUnitEvent event{};
        event.mEventType = type;
        event.mArgument.mParameter = Param(kGain);
        ASSERT_EQ(AUEventListenerAddEventType(listener, nullptr, &event), noErr);
    }
    const AudioUnitParameter gain = Param(kGain);
    AudioUnitEvent begin{};
    begin.mEventType = kAudioUnitEvent_BeginParameterChangeGesture;
    begin.mArgument.mParameter = gain;
    // Copying begin keeps the same parameter address, so the two gestures differ in type alone.
    AudioUnitEvent end = begin;
    end.mEventType = kAudioUnitEvent_EndParameterChangeGesture;

    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &begin), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, 0.1f, 0), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, 0.2f, 0), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, 0.3f, 0), noErr);
    ASSERT_EQ(AUEventListenerNotify(nullptr, nullptr, &end), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, 0.4f, 0), noErr);
    RunLoop();
    // Six announcements become four deliveries: begin, then 0.1, 0.2 and 0.3 merged into 0.3, then
    // end, then 0.4. The last value stays separate because the end gesture lies between. Gestures
    // carry no value and report 0.
    const std::vector<Heard> expected = {
        {nullptr, kAudioUnitEvent_BeginParameterChangeGesture, kGain, 0.0f},
        {nullptr, kAudioUnitEvent_ParameterValueChange, kGain, 0.3f},
        {nullptr, kAudioUnitEvent_EndParameterChangeGesture, kGain, 0.0f},
        {nullptr, kAudioUnitEvent_ParameterValueChange, kGain, 0.4f},
    };
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(AUListenerDispose(listener), noErr);
}

TEST_F(AUListeners, AListenerWithoutARunLoopHearsAtOnce)
{
    std::vector<Heard> heard;
    AUParameterListenerRef listener = nullptr;
    // With no run loop to wait for, the callback runs inside AUParameterSet, so this test checks
    // heard without calling RunLoop.
    ASSERT_EQ(AUListenerCreate(OnParameter, &heard, nullptr, nullptr, 0.0f, &listener), noErr);
    // The wildcard takes the place of a parameter id in the registration; the callback still
    // reports the parameter that really changed, here kMode.
    AudioUnitParameter any{unit_.get(), kAUParameterListener_AnyParameter, kAudioUnitScope_Global,
                           0};
    ASSERT_EQ(AUListenerAddParameter(listener, &kObjectA, &any), noErr);
    const AudioUnitParameter mode = Param(kMode);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &mode, 2.0f, 0), noErr);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (Heard{&kObjectA, kAudioUnitEvent_ParameterValueChange, kMode, 2.0f}));

    // A sender identified by its object alone is not told about its own change.
    ASSERT_EQ(AUParameterSet(nullptr, &kObjectA, &mode, 1.0f, 0), noErr);
    EXPECT_EQ(heard.size(), 1u);

    // Removal names the same object and the same wildcard address that the registration used.
    ASSERT_EQ(AUListenerRemoveParameter(listener, &kObjectA, &any), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &mode, 0.0f, 0), noErr);
    // The count stays at one after the removal, so the last set reached nobody.
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(AUListenerDispose(listener), noErr);
}

TEST_F(AUListeners, DisposingDropsWhatIsStillQueued)
{
    std::vector<Heard> heard;
    AUParameterListenerRef listener = nullptr;
    ASSERT_EQ(AUListenerCreate(OnParameter, &heard, runLoop_, nullptr, 0.1f, &listener), noErr);
    const AudioUnitParameter gain = Param(kGain);
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &gain), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, 0.5f, 0), noErr);
    // The change is queued but the loop has not run yet, so disposal has to discard it. Otherwise
    // the callback would run for a listener that no longer exists.
    ASSERT_EQ(AUListenerDispose(listener), noErr);
    RunLoop();
    EXPECT_TRUE(heard.empty());
    // The old handle is refused with an error instead of being used.
    EXPECT_EQ(AUListenerAddParameter(listener, nullptr, &gain), kAudio_ParamError);
}

TEST_F(AUListeners, AListenerOutlivesTheThreadOfItsRunLoop)
{
    // The run loop of a thread that has ended stays valid for the listener that names it; what is
    // announced afterwards is never delivered.
    std::vector<Heard> heard;
    AUParameterListenerRef listener = nullptr;
    // Joining at once means the thread has ended, and its write to listener is visible, before the
    // next statement runs.
    std::thread(
        [&]
        {
            // A failed ASSERT would return only from the lambda, so this is an EXPECT and the null
            // check after the join stops the test instead.
            EXPECT_EQ(AUListenerCreate(OnParameter, &heard, CFRunLoopGetCurrent(), nullptr, 0.1f,
                                       &listener),
                      noErr);
        })
        .join();
    ASSERT_NE(listener, nullptr);
    const AudioUnitParameter gain = Param(kGain);
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &gain), noErr);
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, 0.5f, 0), noErr);
    // The second change arrives while the first is still undelivered, so announcing onto a queue
    // that already holds something is covered too.
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &gain, 0.25f, 0), noErr);
    EXPECT_TRUE(heard.empty());
    // Disposal must also work with undelivered changes and a run loop whose thread is gone.
    EXPECT_EQ(AUListenerDispose(listener), noErr);
}

TEST_F(AUListeners, RestoredStateIsAnnouncedForEveryRegisteredParameter)
{
    std::vector<Heard> heard;
    AUParameterListenerRef listener = nullptr;
    ASSERT_EQ(AUListenerCreate(OnParameter, &heard, runLoop_, nullptr, 0.1f, &listener), noErr);
    const AudioUnitParameter gain = Param(kGain);
    const AudioUnitParameter mode = Param(kMode);
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &gain), noErr);
    ASSERT_EQ(AUListenerAddParameter(listener, nullptr, &mode), noErr);

    // A second unit supplies the state to restore. Its gain of 2.5 differs from the default 1.0 of
    // unit_, while its mode is the same 0.
    OpenUnit other;
    ASSERT_EQ(AudioUnitSetParameter(other, kGain, kAudioUnitScope_Global, 0, 2.5f, 0), noErr);
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof(state);
    ASSERT_EQ(AudioUnitGetProperty(other, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, &size),
              noErr);
    ASSERT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                   &state, sizeof(state)),
              noErr);
    // The property getter handed over a reference, so the test releases it once the state has been
    // restored.
    CFRelease(state);
    RunLoop();
    // Mode is announced although its value did not change: a restore reports the registered
    // parameters without comparing old and new values.
    const std::vector<Heard> expected = {
        {nullptr, kAudioUnitEvent_ParameterValueChange, kGain, 2.5f},
        {nullptr, kAudioUnitEvent_ParameterValueChange, kMode, 0.0f},
    };
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(AUListenerDispose(listener), noErr);
}

TEST_F(AUListeners, PropertyChangeEventsAreDeliveredOnTheRunLoop)
{
    std::vector<Heard> heard;
    AUEventListenerRef listener = nullptr;
    ASSERT_EQ(AUEventListenerCreate(OnEvent, &heard, runLoop_, nullptr, 0.1f, 0.0f, &listener),
              noErr);
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_PropertyChange;
    // The scope is part of the registered address, which is why a change of the input format does
    // not match.
    event.mArgument.mProperty = {unit_.get(), kAudioUnitProperty_StreamFormat,
                                 kAudioUnitScope_Output, 0};
    ASSERT_EQ(AUEventListenerAddEventType(listener, &kObjectB, &event), noErr);
    ASSERT_EQ(SetFormats(unit_, 1, 1), noErr); // input then output change; only output is heard
    RunLoop();
    ASSERT_EQ(heard.size(), 1u);
    // Property events have no parameter value, so 0 is expected, and the id field holds the
    // property id.
    EXPECT_EQ(heard[0], (Heard{&kObjectB, kAudioUnitEvent_PropertyChange,
                               kAudioUnitProperty_StreamFormat, 0}));

    ASSERT_EQ(AUEventListenerRemoveEventType(listener, &kObjectB, &event), noErr);
    // Two channels differ from the one set before, so the format really changes and the silence
    // comes from the removal.
    ASSERT_EQ(SetFormats(unit_, 2, 2), noErr);
    RunLoop();
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(AUListenerDispose(listener), noErr);
}

TEST_F(AUListeners, CAAUParameterReadsTheInformationOfAnyUnit)
{
    // The wrapper gathers its data by querying the unit, so the checks below reflect what
    // GetParameterInfo and GetParameterValueStrings of the test unit return.
    CAAUParameter mode(unit_, kMode, kAudioUnitScope_Global, 0);
    ASSERT_TRUE(mode.IsValid());
    EXPECT_TRUE(mode.IsIndexedParam());
    EXPECT_EQ(mode.GetMaxValue(), 2.0f);
    ASSERT_TRUE(mode.HasNamedParams());
    EXPECT_EQ(CFArrayGetCount(mode.GetNamedParams()), 3);
    char name[32];
    ASSERT_TRUE(CFStringGetCString(mode.GetName(), name, sizeof(name), kCFStringEncodingUTF8));
    EXPECT_STREQ(name, "Mode");

    CAAUParameter copy = mode;
    EXPECT_TRUE(copy == mode);
    // This compares the string pointers, not the text: the copy has to refer to the same string
    // object.
    EXPECT_EQ(copy.GetName(), mode.GetName());

    // With neither listener nor object given, no registration counts as the sender.
    ASSERT_EQ(mode.SetValue(nullptr, nullptr, 1.0f), noErr);
    EXPECT_EQ(mode.GetValue(), 1.0f);

    // The unit has no parameter 55, so its information query fails and the wrapper has no name to
    // offer.
    CAAUParameter missing(unit_, 55, kAudioUnitScope_Global, 0);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetName(), nullptr);
}

TEST_F(AUListeners, LinearPositionsFollowTheParameterRange)
{
    const AudioUnitParameter gain = Param(kGain); // 0 to 4
    // Positions scale over the range 0 to 4: 0.25 gives 1, and the value 3 gives 0.75 on the way
    // back. The value 9 would be 2.25 and is limited to 1, and a NaN position falls back to the
    // minimum 0.
    EXPECT_EQ(AUParameterValueFromLinear(0.25f, &gain), 1.0f);
    EXPECT_EQ(AUParameterValueToLinear(3.0f, &gain), 0.75f);
    EXPECT_EQ(AUParameterValueToLinear(9.0f, &gain), 1.0f);
    EXPECT_EQ(AUParameterValueFromLinear(std::nanf(""), &gain), 0.0f);
}
