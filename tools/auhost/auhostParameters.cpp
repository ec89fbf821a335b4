/*
 * Turns a --set request into a parameter and a host value by asking the unit; it only reads and
 * sets nothing. findParameter settles which parameter is meant, and its description goes to
 * hostValueOf, which takes a plain number as the host value. Other texts lead to a walk over the
 * indices of a discrete parameter or a bisection over the range of a continuous one. Both searches
 * ask the unit for the text of a candidate value and compare it with what was wanted. A request
 * that cannot be met ends in a HostError quoting the setting.
 */
#include "auhostParameters.h"

#include "auhostUnit.h"

#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// A text the way a user may type it: without blanks, in lower case ("40 dB" matches "40dB").
std::string folded(const std::string& text)
{
    std::string out;
    // The unsigned type matters: isspace and tolower are undefined for negative values, which a
    // signed char gives from 0x80 up.
    for (unsigned char c : text)
        if (!std::isspace(c))
            out += static_cast<char>(std::tolower(c));
    return out;
}

// A value as a text shows it: a number, the decimals it is shown with, and the unit after it.
struct ShownValue
{
    double number = 0;
    int decimals = 0;
    std::string unit;
    std::string text; // the whole text
    bool valid = false;
};

// For "-40.0 dB" number is -40, decimals 1 and unit "dB"; for "4x" they are 4, 0 and "x". A text
// that does not begin with a number comes back with valid false.
ShownValue readShownValue(const std::string& text)
{
    ShownValue v;
    const std::string t(trimmedText(text));
    v.text = t;
    const char* start = t.c_str();
    char* end = nullptr;
    v.number = std::strtod(start, &end);
    if (end == start)
        return v;
    const std::string digits(start, static_cast<std::size_t>(end - start));
    const auto point = digits.find('.');
    if (point != std::string::npos)
    {
        std::size_t i = point + 1;
        while (i < digits.size() && std::isdigit(static_cast<unsigned char>(digits[i])))
            ++i;
        v.decimals = static_cast<int>(i - point - 1);
    }
    v.unit = std::string(trimmedText(end));
    v.valid = true;
    return v;
}

// Half a step of the last digit shown: how far the shown number may lie from the value meant.
double halfStep(const ShownValue& v)
{
    // One decimal gives 0.05, none gives 0.5. The factor just above 1 keeps a difference of
    // exactly half a step from failing through rounding.
    return 0.5 * std::pow(10.0, -v.decimals) * (1 + 1e-9);
}

// The tolerance follows the unit's text, not the user's: a shown "80 Hz" matches a wanted 80.4, a
// shown "80.0 Hz" does not.
bool shows(const ShownValue& shown, double wanted)
{
    return shown.valid && std::fabs(shown.number - wanted) <= halfStep(shown);
}

// The most value texts a message lists of a discrete parameter; longer lists show their ends.
constexpr int kListedValues = 16;

// "host values 0 to 1 of the continuous parameter 19 F0 Gain (0 shows "-40.0 dB", 1 shows
// "40.0 dB")" or "host values 0 to 2 of the discrete parameter 0 Oversample (0 "1x", 1 "2x",
// 2 "4x")".
std::string rangeText(AudioUnit unit, const ParameterDescription& p)
{
    const float lo = p.info.minValue, hi = p.info.maxValue;
    std::string text = "host values " + numberText(lo) + " to " + numberText(hi) + " of the " +
                       (p.discrete() ? "discrete" : "continuous") + " parameter " +
                       std::to_string(p.id) + " " + p.name + " (";
    if (p.discrete())
    {
        // Host values 0 to 19 make 20 texts, more than 16, so 0 to 7 are listed, then "...", then
        // 18 and 19.
        const bool cut = hi - lo + 1 > kListedValues;
        for (float v = lo; v <= hi; v += 1)
        {
            if (cut && v >= lo + kListedValues / 2 && v <= hi - 2)
            {
                if (v == lo + kListedValues / 2)
                    text += ", ...";
                continue;
            }
            if (v > lo)
                text += ", ";
            text += numberText(v) + " \"" + parameterValueText(unit, p.id, v) + "\"";
        }
    }
    else
    {
        text += numberText(lo) + " shows \"" + parameterValueText(unit, p.id, lo) + "\", " +
                numberText(hi) + " shows \"" + parameterValueText(unit, p.id, hi) + "\"";
    }
    return text + ")";
}

// Builds the error without throwing it; the callers throw the result.
HostError refused(const ParameterSetting& setting, const std::string& why)
{
    const std::string key = setting.id ? std::to_string(*setting.id) : setting.name;
    return HostError("--set \"" + key + "=" + setting.value + "\": " + why);
}

// The whole text as a number, or nothing when it holds anything else.
std::optional<double> plainNumber(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // "80 Hz" stops at the blank and gives nothing. "inf" and "nan" do count as numbers here, so
    // hostValueOf tests for them.
    if (end == start || *end != '\0')
        return std::nullopt;
    return v;
}

// Tries the indices from the minimum up and returns the first whose folded text matches, so of two
// equal texts the lower index wins.
AudioUnitParameterValue discreteValue(AudioUnit unit, const ParameterDescription& p,
                                      const ParameterSetting& setting)
{
    const std::string wanted = folded(setting.value);
    // The current value's text may carry a unit after the value text ("8k smp" for "8k"); a
    // wanted text may name it too.
    AudioUnitParameterValue current = 0;
    std::string unitText;
    // Only an aid: if this read fails, unitText stays empty and the search uses the bare value
    // texts.
    if (AudioUnitGetParameter(unit, p.id, kAudioUnitScope_Global, 0, &current) == noErr)
    {
        const std::string shown = folded(parameterValueText(unit, p.id));
        const std::string value = folded(parameterValueText(unit, p.id, current));
        // "8ksmp" begins with "8k", which leaves "smp", so both "8k" and "8k smp" are found below.
        if (shown.compare(0, value.size(), value) == 0)
            unitText = shown.substr(value.size());
    }
    for (float v = p.info.minValue; v <= p.info.maxValue; v += 1)
    {
        const std::string text = folded(parameterValueText(unit, p.id, v));
        if (wanted == text || (!unitText.empty() && wanted == text + unitText))
            return v;
    }
    throw refused(setting, "no value \"" + setting.value + "\" among the " + rangeText(unit, p));
}

// The host value of a continuous parameter whose text shows the wanted number in its unit. The
// texts are monotonic in the host value, so a bisection finds it.
AudioUnitParameterValue continuousValue(AudioUnit unit, const ParameterDescription& p,
                                        const ParameterSetting& setting, const ShownValue& wanted)
{
    float lo = p.info.minValue, hi = p.info.maxValue;
    const ShownValue atLo = readShownValue(parameterValueText(unit, p.id, lo));
    const ShownValue atHi = readShownValue(parameterValueText(unit, p.id, hi));
    if (!atLo.valid || !atHi.valid || atLo.unit.empty())
        throw refused(setting, p.name +
                                   " shows its values without a unit: give a number within the " +
                                   rangeText(unit, p));
    // Units are compared, not converted: "2 kHz" is refused where the minimum shows Hz.
    if (folded(wanted.unit) != folded(atLo.unit))
        throw refused(setting,
                      p.name + " shows its values in " + atLo.unit + ", not in " + wanted.unit);
    // The shown number may fall while the host value rises, so bottom and top are ordered by shown
    // number, lo and hi by host value.
    const bool rising = atLo.number <= atHi.number;
    const ShownValue& bottom = rising ? atLo : atHi;
    const ShownValue& top = rising ? atHi : atLo;
    // With a lowest text of "-40.0 dB", a wanted -40.04 lies within the half step of 0.05; it
    // passes here and matches that end below.
    if (wanted.number < bottom.number - halfStep(bottom) ||
        wanted.number > top.number + halfStep(top))
        throw refused(setting, setting.value + " is outside the range of " + p.name + ", \"" +
                                   bottom.text + "\" to \"" + top.text + "\"");
    // Both ends are tried first because the bisection looks only strictly between them.
    if (shows(atLo, wanted.number))
        return lo;
    if (shows(atHi, wanted.number))
        return hi;
    for (int i = 0; i < 64; ++i)
    {
        const float mid = lo + (hi - lo) / 2;
        // Once lo and hi are neighbouring floats, mid falls on one of them and nothing is left to
        // try.
        if (!(mid > lo && mid < hi))
            break;
        const ShownValue shown = readShownValue(parameterValueText(unit, p.id, mid));
        if (!shown.valid)
            break;
        // The first match is returned; it need not be the middle of the host values that show this
        // text.
        if (shows(shown, wanted.number))
            return mid;
        // If texts run evenly from -40 to 40 over 0 to 1 and -3 is wanted, 0.5 shows 0 and becomes
        // hi, then 0.25 shows -20 and becomes lo. Comparing with rising swaps the sides for
        // falling texts.
        if ((shown.number < wanted.number) == rising)
            lo = mid;
        else
            hi = mid;
    }
    // Reached when the texts step over the wanted number or one of them does not start with a
    // number; lo and hi hold the narrowest bracket found.
    throw refused(setting, "no host value of " + p.name + " shows " + setting.value +
                               " (the nearest show \"" + parameterValueText(unit, p.id, lo) +
                               "\" and \"" + parameterValueText(unit, p.id, hi) + "\")");
}

} // namespace

std::vector<AudioUnitParameterID> parameterIds(AudioUnit unit)
{
    UInt32 size = 0;
    check(AudioUnitGetPropertyInfo(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                   0, &size, nullptr),
          "reading the parameter list size");
    // The size is in bytes; a unit without parameters gives 0 and skips the second call.
    std::vector<AudioUnitParameterID> ids(size / sizeof(AudioUnitParameterID));
    if (!ids.empty())
        check(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                   0, ids.data(), &size),
              "reading the parameter list");
    // The second call writes back the bytes it delivered, so a shorter answer leaves no zero ids
    // at the end.
    ids.resize(size / sizeof(AudioUnitParameterID));
    return ids;
}

ParameterDescription describeParameter(AudioUnit unit, AudioUnitParameterID id)
{
    ParameterDescription d;
    d.id = id;
    UInt32 size = sizeof d.info;
    check(AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                               &d.info, &size),
          "reading the information of parameter " + std::to_string(id));
    if ((d.info.flags & kAudioUnitParameterFlag_HasCFNameString) && d.info.cfNameString)
    {
        d.name = stringText(d.info.cfNameString);
        // With this flag the caller owns the string, so it is released, and only after name has
        // taken its text.
        if (d.info.flags & kAudioUnitParameterFlag_CFNameRelease)
            CFRelease(d.info.cfNameString);
    }
    else
    {
        // The array may be full without a terminator, so the length is bounded by its size.
        d.name.assign(d.info.name, strnlen(d.info.name, sizeof d.info.name));
    }
    // The string may be gone by now; clearing the pointer keeps copies of the description from
    // carrying it, and name is what remains.
    d.info.cfNameString = nullptr;
    return d;
}

std::string parameterValueText(AudioUnit unit, AudioUnitParameterID id,
                               std::optional<AudioUnitParameterValue> value)
{
    // A null pointer asks for the text of the current value; otherwise it points into the
    // argument, which lives until the return.
    AudioUnitParameterStringFromValue request{id, value ? &*value : nullptr, nullptr};
    UInt32 size = sizeof request;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue,
                             kAudioUnitScope_Global, 0, &request, &size) != noErr ||
        !request.outString)
        return {};
    const std::string text = stringText(request.outString);
    // The caller owns the returned string, and text already has its own copy.
    CFRelease(request.outString);
    return std::string(trimmedText(text));
}

ParameterDescription findParameter(AudioUnit unit, const ParameterSetting& setting)
{
    const std::vector<AudioUnitParameterID> ids = parameterIds(unit);
    if (setting.id)
    {
        if (std::find(ids.begin(), ids.end(), *setting.id) == ids.end())
            throw refused(setting, "the unit lists no parameter " + std::to_string(*setting.id) +
                                       " (params lists them)");
        return describeParameter(unit, *setting.id);
    }
    // Collects all matches instead of stopping at the first, so a shared name is noticed. The
    // comparison is exact in case and blanks.
    std::vector<ParameterDescription> named;
    for (AudioUnitParameterID id : ids)
    {
        ParameterDescription d = describeParameter(unit, id);
        if (d.name == setting.name)
            named.push_back(std::move(d));
    }
    if (named.empty())
        throw refused(setting, "no parameter named '" + setting.name + "' (params lists them)");
    if (named.size() > 1)
    {
        std::string list;
        for (const auto& d : named)
            list += (list.empty() ? "" : " ") + std::to_string(d.id);
        throw refused(setting, std::to_string(named.size()) + " parameters are named '" +
                                   setting.name + "': give one of their ids " + list);
    }
    return named.front();
}

AudioUnitParameterValue hostValueOf(AudioUnit unit, const ParameterDescription& parameter,
                                    const ParameterSetting& setting)
{
    // Comes before the value texts, so for a discrete parameter "4" means host value 4 even if one
    // of its texts reads "4".
    if (const std::optional<double> number = plainNumber(setting.value))
    {
        // Must precede the range test: nan is neither below the minimum nor above the maximum and
        // would pass it.
        if (!std::isfinite(*number))
            throw refused(setting, setting.value +
                                       " is not a finite number; give a number within the " +
                                       rangeText(unit, parameter));
        if (*number < parameter.info.minValue || *number > parameter.info.maxValue)
            throw refused(setting, setting.value + " is outside the " + rangeText(unit, parameter));
        // The limits are floats themselves, so rounding a double between them to float cannot
        // leave the range.
        return static_cast<AudioUnitParameterValue>(*number);
    }
    if (parameter.discrete())
        return discreteValue(unit, parameter, setting);
    const ShownValue wanted = readShownValue(setting.value);
    // Stops texts that do not begin with a number, and also "inf dB", which strtod reads as a
    // number.
    if (!wanted.valid || !std::isfinite(wanted.number))
        throw refused(setting, "neither a number with a unit nor a number within the " +
                                   rangeText(unit, parameter));
    return continuousValue(unit, parameter, setting, wanted);
}
