/*
 * Registers the test effect as a component on first use and opens units of it.
 */
#include "hostTestUnit.h"

#include "ComponentBase.h"

#include <gtest/gtest.h>

AudioComponent hostTestComponent()
{
    // A function-local static is initialised once, even when several threads make the first call.
    static const AudioComponent component = []
    {
        const AudioComponentDescription desc{kAudioUnitType_Effect, 0x68547374 /* 'hTst' */,
                                             0x4272576C /* 'BrWl' */, 0, 0};
        return RegisterComponentEntry(&desc, &ComponentEntryPoint<hostTestEffect>::Dispatch,
                                      "Brimwell: host test effect", 0x00010302);
    }();
    return component;
}

HostTestUnit::HostTestUnit(UInt32 inputs, UInt32 outputs, double rate)
    : TestAudioUnit(hostTestComponent(), inputs, outputs, rate)
{
    // The downcast holds because this component's entry point is instantiated for hostTestEffect.
    effect = static_cast<hostTestEffect*>(effectObject());
    EXPECT_NE(effect, nullptr);
}
