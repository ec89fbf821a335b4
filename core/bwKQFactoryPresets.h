// The eight factory programs as data. Values are real units (the units of
// bwPlugParam::setValue): types and stacks as value indices, switches as 0 or 1, Hz, dB,
// octaves and plain Q values.
#pragma once

struct bwKQPresetBand
{
    int type;
    float frequency;
    float gain;
    float bandwidth;
    float q;
    int stackIndex;
    bool onCh1;
    bool onCh2;
};

// One parameter set after the bands, in the preset's order (globals, or band 0's gain).
struct bwKQPresetValue
{
    int index;
    float real;
};

struct bwKQFactoryPreset
{
    const char* name;
    const bwKQPresetBand* bands; // added after band 0, in order
    int numBands;
    const bwKQPresetValue* values;
    int numValues;
};

// Programs 0 ("Init") to 7; program 0 adds nothing (the user's stored record is applied on top).
extern const bwKQFactoryPreset kFactoryPresets[8];
