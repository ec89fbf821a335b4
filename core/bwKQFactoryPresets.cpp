/*
 * Holds the eight factory programs as constant tables, each made of a band list and a list of
 * further parameter values that kFactoryPresets joins by pointer and count. Order matters in both
 * lists: the bands go in after band 0, and the values are set after the bands. The arrays have
 * static storage, so the pointers in kFactoryPresets stay valid for the whole run.
 */
#include "bwKQFactoryPresets.h"

#include "bwKQParamIds.h"

namespace
{

// Type numbers of the filter factory used below.
constexpr int kPeaking = 1;
constexpr int kHighpass1P = 3;
constexpr int kLowpass2P = 4;
constexpr int kHighpass2P = 5;
constexpr int kBandreject = 6;
constexpr int kHighShelf = 9;

// Stereo mode 1 below is M-S, so the channel switches select M or S: M gets +5 dB at 1300 Hz, S
// gets -5 dB there and the high pass at 100 Hz. Stack index 3 means four sections, because the
// bank adds one.
const bwKQPresetBand kMsSpreadBands[] = {
    {kPeaking, 1300.0f, 5.0f, 4.0f, 0.72f, 3, true, false},
    {kPeaking, 1300.0f, -5.0f, 4.0f, 0.72f, 3, false, true},
    {kHighpass1P, 100.0f, 0.0f, 1.0f, 0.72f, 1, false, true},
};
const bwKQPresetValue kMsSpreadValues[] = {
    {kViewMode, 1.0f}, {kFftRes, 0.0f}, {kOversample, 1.0f}, {kStereoMode, 1.0f}, {kClipType, 1.0f},
};

// Eight notches on the hum's odd harmonics.
constexpr bwKQPresetBand humBand(float f)
{
    // Q 40 is the top of the band's Q range, which gives the narrowest notch the parameter allows.
    return {kBandreject, f, 0.0f, 0.0f, 40.0f, 0, true, true};
}
const bwKQPresetBand kHum50Bands[] = {
    humBand(50.0f),  humBand(150.0f), humBand(250.0f), humBand(350.0f),
    humBand(450.0f), humBand(550.0f), humBand(650.0f), humBand(750.0f),
};
const bwKQPresetBand kHum60Bands[] = {
    humBand(60.0f),  humBand(180.0f), humBand(300.0f), humBand(420.0f),
    humBand(540.0f), humBand(660.0f), humBand(780.0f), humBand(900.0f),
};
const bwKQPresetValue kHumValues[] = {{kOversample, 0.0f}};

// Narrow resonances on musical pitches, framed by a low pass and a high pass.
constexpr bwKQPresetBand resoBand(float f)
{
    // 40 dB is the highest gain and 0.01 octaves the smallest bandwidth a band accepts; stack
    // index 2 gives three sections.
    return {kPeaking, f, 40.0f, 0.01f, 0.0f, 2, true, true};
}
const bwKQPresetBand kCMajorBands[] = {
    resoBand(261.5538f),
    resoBand(329.62756f),
    resoBand(391.99542f),
    resoBand(523.25116f),
    {kLowpass2P, 630.0f, 4.0f, 0.01f, 0.0f, 3, true, true},
    {kHighpass2P, 220.0f, 4.0f, 0.01f, 0.0f, 3, true, true},
};
// Band 0 is not in the list above, so its gain is set by index: 16 + 10 x 0 + 3 = 19.
const bwKQPresetValue kCMajorValues[] = {
    {bandParam(0, kBandGain), -12.0f},
    {kFftPosition, 0.0f},
    {kClipType, 2.0f},
};

const bwKQPresetBand kBlackPentaBands[] = {
    resoBand(277.18262f),
    resoBand(622.25397f),
    resoBand(369.99442f),
    resoBand(830.6094f),
    resoBand(466.8833f),
    {kLowpass2P, 900.0f, 4.0f, 0.01f, 0.0f, 3, true, true},
    {kHighpass2P, 230.0f, 4.0f, 0.01f, 0.0f, 3, true, true},
};
const bwKQPresetValue kBlackPentaValues[] = {
    {bandParam(0, kBandGain), -15.0f},
    {kFftPosition, 0.0f},
    {kClipType, 2.0f},
};

const bwKQPresetBand kMasterEqBands[] = {
    {kHighpass2P, 51.0f, 4.5f, 0.0f, 0.0f, 0, true, true},
    {kPeaking, 180.0f, -2.0f, 1.3f, 0.0f, 0, true, true},
    {kHighShelf, 6200.0f, 2.5f, 0.0f, 0.71f, 3, true, true},
};
const bwKQPresetValue kMasterEqValues[] = {
    {kOversample, 2.0f}, {kClipType, 3.0f}, {kFftRes, 2.0f}, {kViewMode, 1.0f}, {kFftDecay, 3.0f},
};

// Each edge is two bands of four sections, eight in all, so 96 dB per octave means 12 dB per
// section. The outer corners lie a factor of 1.5 away: 400 / 1.5 = 266.67 and 3400 x 1.5 = 5100.
const bwKQPresetBand kBandpass96Bands[] = {
    {kHighpass2P, 400.0f, -5.0f, 0.01f, 0.0f, 3, true, true},
    {kHighpass2P, 266.66666f, 30.0f, 0.01f, 0.0f, 3, true, true},
    {kLowpass2P, 3400.0f, -5.0f, 0.01f, 0.0f, 3, true, true},
    {kLowpass2P, 5100.0f, 30.0f, 0.01f, 0.0f, 3, true, true},
};
const bwKQPresetValue kBandpass96Values[] = {
    {kOversample, 0.0f},
    {bandParam(0, kBandGain), -2.5f},
};

// Takes the array by reference so that N is deduced; a plain pointer does not compile, and the
// counts follow any edit of the tables.
template <class T, int N> constexpr int countOf(const T (&)[N])
{
    return N;
}

} // namespace

// The position is the program number, so reordering rows renumbers the programs.
const bwKQFactoryPreset kFactoryPresets[8] = {
    {"Init", nullptr, 0, nullptr, 0},
    {"MS Spread", kMsSpreadBands, countOf(kMsSpreadBands), kMsSpreadValues,
     countOf(kMsSpreadValues)},
    {"50Hz Hum Removal", kHum50Bands, countOf(kHum50Bands), kHumValues, countOf(kHumValues)},
    {"60Hz Hum Removal", kHum60Bands, countOf(kHum60Bands), kHumValues, countOf(kHumValues)},
    {"C Major Reso", kCMajorBands, countOf(kCMajorBands), kCMajorValues, countOf(kCMajorValues)},
    {"Black Penta Reso", kBlackPentaBands, countOf(kBlackPentaBands), kBlackPentaValues,
     countOf(kBlackPentaValues)},
    {"Master EQ", kMasterEqBands, countOf(kMasterEqBands), kMasterEqValues,
     countOf(kMasterEqValues)},
    {"96dB Bandpass", kBandpass96Bands, countOf(kBandpass96Bands), kBandpass96Values,
     countOf(kBandpass96Values)},
};
