// The test host's view of the unit's parameters: the list, each parameter's information and
// value texts, and the --set values turned into host values. Everything goes through the
// AudioUnit calls and the unit's own value texts (property 33); the host knows nothing of the
// effect's mappings.
#pragma once

#include "auhostOptions.h"

#include <AudioUnit/AudioUnit.h>

#include <optional>
#include <string>
#include <vector>

struct ParameterDescription
{
    AudioUnitParameterID id = 0;
    AudioUnitParameterInfo info{};
    std::string name;

    // A discrete parameter takes value indices minimum..maximum; a continuous one any value in
    // between.
    bool discrete() const { return info.unit == kAudioUnitParameterUnit_Indexed; }
};

// The ids the unit lists, in its order. Throws HostError.
std::vector<AudioUnitParameterID> parameterIds(AudioUnit unit);

// The information of one parameter (the name string released when the unit hands it over).
// Throws HostError.
ParameterDescription describeParameter(AudioUnit unit, AudioUnitParameterID id);

// The unit's text for a host value of the parameter (its current value without one), blanks
// around it removed; empty when the unit has none.
std::string parameterValueText(AudioUnit unit, AudioUnitParameterID id,
                               std::optional<AudioUnitParameterValue> value = std::nullopt);

// The parameter a --set names, by id or by its exact name. Refuses an id the unit does not list,
// a name no parameter has, and a name several share (listing their ids). Throws HostError.
ParameterDescription findParameter(AudioUnit unit, const ParameterSetting& setting);

// The host value a --set asks of the parameter: a plain number is the host value itself; a
// discrete parameter also takes one of its value texts; a continuous one a value in the unit its
// texts show ("80 Hz"), found by searching the host value whose text shows it to the text's
// precision. Refuses a value outside the parameter's range and one that is not finite, with the
// parameter, its range and, for a discrete one, its value texts. Throws HostError.
AudioUnitParameterValue hostValueOf(AudioUnit unit, const ParameterDescription& parameter,
                                    const ParameterSetting& setting);
