// The Component Manager: registration, lookup, open and close, instance storage, and handles
// that stay invalid once their instance is closed.
#include "au_test_unit.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace autest;

namespace
{

// An entry whose open fails, optionally after storing an object.
struct FailingEntry
{
    // Counts close calls, and its address also serves as the stored object, so no real object is
    // needed.
    static inline std::atomic<int> closes{0};
    static inline bool storeFirst = false;
    // Open fails in both modes. The mode decides whether the instance already has storage by then,
    // which is what decides if a close call is expected.
    static ComponentResult Dispatch(ComponentParameters* params, void* storage)
    {
        if (params->what == kComponentOpenSelect)
        {
            auto* open = static_cast<ComponentOpenParams*>(params->params);
            if (storeFirst)
            {
                SetComponentInstanceStorage(open->self, &closes);
            }
            return kAudioUnitErr_FailedInitialization;
        }
        if (params->what == kComponentCloseSelect)
        {
            // The close must receive the very pointer that the open stored.
            EXPECT_EQ(storage, &closes);
            ++closes;
        }
        return noErr;
    }
};

Component RegisterFailing()
{
    ComponentDescription desc{kAudioUnitType_Effect, 0x6661696C /* 'fail' */, kTestManufacturer, 0,
                              0};
    return RegisterComponentEntry(&desc, FailingEntry::Dispatch, "Test: Failing", 1);
}

} // namespace

TEST(AUComponentManager, FindsRegisteredComponentsByDescription)
{
    const Component test = TestComponent();
    ASSERT_NE(test, nullptr);

    ComponentDescription exact{kTestType, kTestSubType, kTestManufacturer, 0, 0};
    EXPECT_EQ(FindNextComponent(nullptr, &exact), test);
    // A search continues behind the component passed in, and null starts from the beginning.
    // Getting null here shows that the exact description has no second match.
    EXPECT_EQ(FindNextComponent(test, &exact), nullptr);
    EXPECT_EQ(CountComponents(&exact), 1);

    // Zero fields are wildcards; a wrong subtype matches nothing.
    ComponentDescription anyEffect{kAudioUnitType_Effect, 0, 0, 0, 0};
    // Other effects may be registered in the same process, so the loop looks for the test
    // component anywhere among the matches instead of expecting it first.
    bool found = false;
    for (Component c = FindNextComponent(nullptr, &anyEffect); c != nullptr;
         c = FindNextComponent(c, &anyEffect))
    {
        found = found || c == test;
    }
    EXPECT_TRUE(found);
    ComponentDescription wrong{kTestType, 0x6E6F6E65 /* 'none' */, kTestManufacturer, 0, 0};
    EXPECT_EQ(FindNextComponent(nullptr, &wrong), nullptr);
    // The AudioComponent calls must see the same registry as the older Component Manager calls.
    EXPECT_EQ(AudioComponentFindNext(nullptr, &exact), test);

    AudioComponentDescription got{};
    ASSERT_EQ(AudioComponentGetDescription(test, &got), noErr);
    EXPECT_EQ(got.componentSubType, kTestSubType);
    UInt32 version = 0;
    ASSERT_EQ(AudioComponentGetVersion(test, &version), noErr);
    EXPECT_EQ(version, kTestVersion);
    CFStringRef name = nullptr;
    ASSERT_EQ(AudioComponentCopyName(test, &name), noErr);
    char text[64];
    ASSERT_TRUE(CFStringGetCString(name, text, sizeof(text), kCFStringEncodingUTF8));
    EXPECT_STREQ(text, "Test: Gain");
    // A Copy function hands ownership of the string to its caller.
    CFRelease(name);
}

TEST(AUComponentManager, OpenStoresTheObjectAndCloseDestroysIt)
{
    std::atomic<int> destroyed{0};
    // The count covers the whole process, so the test compares it with the value before opening.
    const UInt32 openBefore = CountOpenComponentInstances();
    AudioUnit unit = nullptr;
    ASSERT_EQ(OpenAComponent(TestComponent(), &unit), noErr);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(CountOpenComponentInstances(), openBefore + 1);
    TestUnit* object = ObjectOf(unit);
    ASSERT_NE(object, nullptr);
    // Handle and object must lead to each other: ObjectOf goes from handle to object, and this
    // checks the way back.
    EXPECT_EQ(object->GetComponentInstance(), unit);
    EXPECT_EQ(GetComponentFromInstance(unit), TestComponent());
    EXPECT_EQ(GetComponentVersion(unit), static_cast<OSStatus>(kTestVersion));
    // The counter is a local of this test, so the unit has to be closed before the test returns.
    object->destructionCounter = &destroyed;

    EXPECT_EQ(CloseComponent(unit), noErr);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(CountOpenComponentInstances(), openBefore);
}

TEST(AUComponentManager, EveryCallOnAClosedHandleFails)
{
    AudioUnit unit = nullptr;
    ASSERT_EQ(OpenAComponent(TestComponent(), &unit), noErr);
    ASSERT_EQ(CloseComponent(unit), noErr);

    // Open another instance, which may reuse the slot: the old handle must still be refused and
    // must not reach the new instance.
    OpenUnit other;
    ASSERT_NE(other.get(), nullptr);
    // Even if the slot is used again, the new handle has to differ from the old one, or the stale
    // handle would reach the new instance.
    EXPECT_NE(other.get(), unit);

    AudioUnitParameterValue value = 0;
    UInt32 size = 0;
    AudioTimeStamp ts = SampleTime(0);
    AudioUnitRenderActionFlags flags = 0;
    // The calls below get usable arguments, so the closed handle is the reason for their refusal.
    OwnedBufferList out(2, 16);
    EXPECT_EQ(AudioUnitInitialize(unit), badComponentInstance);
    EXPECT_EQ(AudioUnitUninitialize(unit), badComponentInstance);
    EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Global, 0), badComponentInstance);
    EXPECT_EQ(AudioUnitGetParameter(unit, kGain, kAudioUnitScope_Global, 0, &value),
              badComponentInstance);
    // Tries to write 2.0 through the old handle; the check at the end of the test shows that the
    // new instance did not receive it.
    EXPECT_EQ(AudioUnitSetParameter(unit, kGain, kAudioUnitScope_Global, 0, 2.0f, 0),
              badComponentInstance);
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_StreamFormat,
                                       kAudioUnitScope_Output, 0, &size, nullptr),
              badComponentInstance);
    EXPECT_EQ(AudioUnitRender(unit, &flags, &ts, 0, 16, out.list()), badComponentInstance);
    EXPECT_EQ(CloseComponent(unit), badComponentInstance);
    // These two return a pointer instead of a status, so null is their way of refusing.
    EXPECT_EQ(GetComponentInstanceStorage(unit), nullptr);
    EXPECT_EQ(GetComponentFromInstance(unit), nullptr);

    // The live instance kept its own value.
    ASSERT_EQ(AudioUnitGetParameter(other, kGain, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 1.0f);
}

TEST(AUComponentManager, MalformedHandlesAndComponentsAreRefused)
{
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(AudioUnitGetParameter(nullptr, 0, 0, 0, &value), badComponentInstance);
    // A handle value that did not come from an open call. It must be turned down without being
    // followed as a pointer.
    auto bogus = reinterpret_cast<AudioUnit>(static_cast<uintptr_t>(0x7FFFFFFF00000123ULL));
    EXPECT_EQ(AudioUnitGetParameter(bogus, 0, 0, 0, &value), badComponentInstance);
    // Starts as a non-null value, so the check after the failed open proves that the open wrote
    // null to it.
    AudioUnit unit = reinterpret_cast<AudioUnit>(1);
    EXPECT_EQ(OpenAComponent(nullptr, &unit), invalidComponentID);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(OpenAComponent(TestComponent(), nullptr), paramErr);
    EXPECT_EQ(RegisterComponentEntry(nullptr, ComponentEntryPoint<TestUnit>::Dispatch, "x", 1),
              nullptr);
}

TEST(AUComponentManager, FailedOpenReturnsTheEntryStatusAndClosesWhatItStored)
{
    // Static, so repeating the test in one process does not register the component again.
    static const Component failing = RegisterFailing();
    const UInt32 openBefore = CountOpenComponentInstances();

    // Both fields are static and outlive a test run, so they are set here before use.
    FailingEntry::storeFirst = false;
    FailingEntry::closes = 0;
    AudioUnit unit = nullptr;
    EXPECT_EQ(OpenAComponent(failing, &unit), kAudioUnitErr_FailedInitialization);
    EXPECT_EQ(unit, nullptr);
    // Nothing was stored, so there is nothing to clean up and no close call is made.
    EXPECT_EQ(FailingEntry::closes.load(), 0);

    FailingEntry::storeFirst = true;
    EXPECT_EQ(OpenAComponent(failing, &unit), kAudioUnitErr_FailedInitialization);
    // This time the open stored a pointer before failing, so the entry gets one close call to
    // release it.
    EXPECT_EQ(FailingEntry::closes.load(), 1);
    // Neither failed open may leave an instance behind in the count.
    EXPECT_EQ(CountOpenComponentInstances(), openBefore);
}

namespace
{
// A unit whose PreDestructor throws: the close must still destroy it.
struct ThrowingCloseUnit : TestUnit
{
    using TestUnit::TestUnit;
    void PreDestructor() override
    {
        // The base part runs first, so the exception is raised after the normal preparation for
        // destruction.
        TestUnit::PreDestructor();
        COMPONENT_THROW(kAudioUnitErr_FailedInitialization);
    }
};
} // namespace

// The status thrown by PreDestructor reaches the caller of CloseComponent, but the object is still
// destroyed once and its handle stops working.
TEST(AUComponentManager, ACloseThatThrowsStillDestroysTheObject)
{
    ComponentDescription desc{kAudioUnitType_Effect, 0x7468726F /* 'thro' */, kTestManufacturer, 0,
                              0};
    static const Component throwing = RegisterComponentEntry(
        &desc, ComponentEntryPoint<ThrowingCloseUnit>::Dispatch, "Test: Throwing close", 1);
    AudioUnit unit = nullptr;
    ASSERT_EQ(OpenAComponent(throwing, &unit), noErr);
    std::atomic<int> destroyed{0};
    ObjectOf(unit)->destructionCounter = &destroyed;
    EXPECT_EQ(CloseComponent(unit), kAudioUnitErr_FailedInitialization);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(GetComponentInstanceStorage(unit), nullptr);
}

TEST(AUComponentManager, UnregisterWaitsForInstancesToClose)
{
    ComponentDescription desc{kAudioUnitType_Effect, 0x74656D70 /* 'temp' */, kTestManufacturer, 0,
                              0};
    // Not static, unlike the registrations in the tests above: this test removes the component, so
    // a repeated run must register it again.
    const Component temp =
        RegisterComponentEntry(&desc, ComponentEntryPoint<TestUnit>::Dispatch, "Test: Temp", 1);
    AudioUnit unit = nullptr;
    ASSERT_EQ(OpenAComponent(temp, &unit), noErr);
    // Refused while an instance is open. The component stays registered, and the same call
    // succeeds once that instance is closed.
    EXPECT_EQ(UnregisterComponent(temp), validInstancesExist);
    ASSERT_EQ(CloseComponent(unit), noErr);
    EXPECT_EQ(UnregisterComponent(temp), noErr);
    EXPECT_EQ(FindNextComponent(nullptr, &desc), nullptr);
    // The old component reference is now invalid for opening as well as for a second unregister.
    EXPECT_EQ(OpenAComponent(temp, &unit), invalidComponentID);
    EXPECT_EQ(UnregisterComponent(temp), invalidComponentID);
}

namespace
{
// Carries the handle into the listener and the result of the close back out.
struct CloseFromInside
{
    AudioUnit unit;
    OSStatus status = noErr;
};
void CloseInListener(void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
{
    auto* c = static_cast<CloseFromInside*>(refCon);
    // Runs while the unit is still inside the call that changed its format, so a successful close
    // would destroy the object under that call.
    c->status = CloseComponent(c->unit);
}
} // namespace

TEST(AUComponentManager, AUnitCannotBeClosedFromInsideItsOwnCall)
{
    OpenUnit unit;
    CloseFromInside c{unit.get()};
    ASSERT_EQ(
        AudioUnitAddPropertyListener(unit, kAudioUnitProperty_StreamFormat, CloseInListener, &c),
        noErr);
    ASSERT_EQ(SetFormats(unit, 1, 1), noErr); // announces the format change to the listener
    // The status starts as noErr, so this check also fails if the listener did not run.
    EXPECT_EQ(c.status, componentBusyErr);
    // The refused close must leave the unit open and usable.
    AudioUnitParameterValue value = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit, kGain, kAudioUnitScope_Global, 0, &value), noErr);
}

// Every Audio Unit selector: CanDo answers for it, and one that takes an argument record refuses
// a record of another size.
TEST(AUComponentManager, CanDoAnswersForTheAudioUnitSelectors)
{
    OpenUnit unit;
    struct Case
    {
        SInt16 what;
        bool takesRecord;
    };
    // Initialize and Uninitialize take no arguments, so the size check is skipped for them.
    const Case cases[] = {
        {kAudioUnitInitializeSelect, false},
        {kAudioUnitUninitializeSelect, false},
        {kAudioUnitResetSelect, true},
        {kAudioUnitGetPropertyInfoSelect, true},
        {kAudioUnitGetPropertySelect, true},
        {kAudioUnitSetPropertySelect, true},
        {kAudioUnitGetParameterSelect, true},
        {kAudioUnitSetParameterSelect, true},
        {kAudioUnitScheduleParametersSelect, true},
        {kAudioUnitAddPropertyListenerSelect, true},
        {kAudioUnitRemovePropertyListenerSelect, true},
        {kAudioUnitRemovePropertyListenerWithUserDataSelect, true},
        {kAudioUnitAddRenderNotifySelect, true},
        {kAudioUnitRemoveRenderNotifySelect, true},
        {kAudioUnitRenderSelect, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "selector " << c.what);
        ComponentCanDoParams canDo{c.what};
        // The answer is a plain 1 for supported and 0 for unsupported, not an error code.
        EXPECT_EQ(CallComponent(unit, kComponentCanDoSelect, &canDo, sizeof(canDo)), 1);
        if (c.takesRecord)
        {
            // The size has to be checked before the record is read, since reading a full record
            // from these two bytes would run past the array.
            unsigned char tooShort[2] = {};
            EXPECT_EQ(CallComponent(unit, c.what, tooShort, sizeof(tooShort)), kAudio_ParamError);
        }
    }
    // A selector outside the table above: CanDo answers 0 for it, and calling it directly gives
    // badComponentSelector.
    ComponentCanDoParams unknown{0x0100};
    EXPECT_EQ(CallComponent(unit, kComponentCanDoSelect, &unknown, sizeof(unknown)), 0);
    EXPECT_EQ(CallComponent(unit, 0x0100, nullptr, 0), badComponentSelector);
}

TEST(AUComponentManager, ArgumentRecordsOfTheWrongSizeAreRefused)
{
    OpenUnit unit;
    AudioUnitParameterValue value = 0;
    AudioUnitGetParameterParams params{kGain, kAudioUnitScope_Global, 0, &value};
    // The record itself is valid and just the stated size is four bytes short, so the size alone
    // causes the refusal.
    EXPECT_EQ(CallComponent(unit, kAudioUnitGetParameterSelect, &params, sizeof(params) - 4),
              kAudio_ParamError);
    // The reverse case: the right size with no record behind it.
    EXPECT_EQ(CallComponent(unit, kAudioUnitGetParameterSelect, nullptr, sizeof(params)),
              kAudio_ParamError);
    // The same record with its full size succeeds, which shows that the refusals above did not
    // come from its contents.
    EXPECT_EQ(CallComponent(unit, kAudioUnitGetParameterSelect, &params, sizeof(params)), noErr);
    EXPECT_EQ(value, 1.0f);
}
