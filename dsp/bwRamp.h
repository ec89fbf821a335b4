// bwRamp: the linear ramp of one filter coefficient.
#pragma once

#include <cstdint>

// Every parameter change of a filter glides its coefficients over length samples instead of
// jumping. A filter keeps one ramp per coefficient and advances all of them once per frame.
struct bwRamp
{
    double current = 0.0;  // value in use now
    double target = 0.0;   // value the ramp moves to
    double step = 0.0;     // added to current per sample while running
    int32_t length = 100;  // samples a ramp takes
    int32_t remaining = 0; // samples still to go; 0 or less: ended

    bwRamp() = default;
    // A ramp standing at value.
    explicit bwRamp(double value) : current(value), target(value) {}

    // Heads for v over length samples from the value reached. A v equal to the target leaves a
    // ramp under way running; a NaN on either side counts as a new value.
    void start(const double& v)
    {
        if (v == target)
            return;
        target = v;
        step = (v - current) / length;
        remaining = length;
    }

    // Advances one sample; true while the ramp is still running afterwards. The last step lands
    // on the target exactly.
    bool advance()
    {
        if (remaining <= 0)
            return false;
        --remaining;
        if (remaining > 0)
        {
            current += step;
            return true;
        }
        current = target;
        return false;
    }

    // Ends the ramp at its target at once.
    void snap()
    {
        remaining = 0;
        current = target;
    }

    // Sets the length of the ramps started from now on; at least 1. A ramp under way keeps its
    // step and remaining count.
    void setLength(const int& n) { length = n < 1 ? 1 : n; }

    // The number of frames from now, at most frames, during which none of count ramps reaches
    // its end, so that their ticks are plain additions; steps[k] receives what ramp k adds per
    // frame then: its step while it runs, -0.0 once it has ended (which leaves any value a ramp
    // can hold, a sum or a quotient and never a signalling NaN, bit for bit as it is).
    static int stretch(const bwRamp* ramps, int count, int frames, double* steps)
    {
        int run = frames;
        for (int k = 0; k < count; ++k)
        {
            const int32_t r = ramps[k].remaining;
            steps[k] = r > 0 ? ramps[k].step : -0.0;
            if (r > 0 && r - 1 < run)
                run = r - 1;
        }
        return run;
    }

    // Ends a stretch of frames frames: each ramp k stands at currents[k], its current with the
    // stretch's additions, and has frames samples less to go.
    static void passed(bwRamp* ramps, int count, int frames, const double* currents)
    {
        for (int k = 0; k < count; ++k)
        {
            ramps[k].current = currents[k];
            if (ramps[k].remaining > 0)
                ramps[k].remaining -= frames;
        }
    }
};
