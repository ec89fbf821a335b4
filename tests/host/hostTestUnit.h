// Test fixture of the host adapter's suites: the test effect registered as an Audio Unit
// component, and units of it opened through the AudioUnit C calls (testAudioUnit.h).
#pragma once

#include "hostTestEffect.h"
#include "testAudioUnit.h"

// The test effect's component ('aufx', 'hTst', 'BrWl'), registered once per process.
AudioComponent hostTestComponent();

// One open unit of the test effect.
class HostTestUnit : public TestAudioUnit
{
public:
    HostTestUnit(UInt32 inputs = 2, UInt32 outputs = 2, double rate = 44100.0);

    hostTestEffect* effect = nullptr;
};
