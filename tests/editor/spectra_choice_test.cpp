// Which spectra the curve view draws for every Stereo Mode and View Mode, in which colours and
// whether filled or as an outline; one processed channel always shows analyser 0 in blue.
#include "curve_support.h"

#include <cmath>
#include <string>

using namespace curvetest;

namespace
{

struct Drawn
{
    CColor colour;
    int32_t style;
    bool operator==(const Drawn& o) const { return colour == o.colour && style == o.style; }
};

std::string describe(const std::vector<Drawn>& list)
{
    std::string out;
    for (const Drawn& d : list)
        out += "(" + std::to_string(d.colour.red) + "," + std::to_string(d.colour.green) + "," +
               std::to_string(d.style) + ") ";
    return out;
}

class SpectraChoice : public CurveFixture
{
protected:
    SpectraChoice()
    {
        setReal(kFftPosition, 1);
        // The analyser range shows the noise floors, so channel 1 is louder at every point.
        display_->setRange(30, 21000, -400, 0, -40, 40);
    }
    // The spectrum polygons of one paint, in drawing order. The analysers are fed afresh (a
    // change of mode restarts them): channel 1 louder at every bin.
    std::vector<Drawn> spectra()
    {
        feed(*fx_->getAnalyzer(0), [](int i) { return 0.5 * std::sin(0.07 * i); });
        feed(*fx_->getAnalyzer(1), [](int i) { return 0.1 * std::sin(0.07 * i); });
        auto canvas = paint();
        std::vector<Drawn> out;
        for (const auto& e : canvas->log().ofOp("polygon"))
        {
            const CColor c = e.style == kDrawFilled ? e.fillColor : e.frameColor;
            if (c == kSpectrumBlue || c == kSpectrumGreen || c == kSpectrumRed)
                out.push_back({c, e.style});
        }
        return out;
    }
};

const Drawn blueArea{kSpectrumBlue, kDrawFilled};
const Drawn greenArea{kSpectrumGreen, kDrawFilled};
const Drawn redArea{kSpectrumRed, kDrawFilled};
const Drawn redOutline{kSpectrumRed, kDrawStroked};

} // namespace

TEST_F(SpectraChoice, EachModeDrawsItsSpectra)
{
    const struct
    {
        int stereo, view;
        std::vector<Drawn> want;
    } cases[] = {
        {kStereoLR, 0, {blueArea}},
        {kStereoLR, 1, {greenArea, blueArea}}, // channel 1 louder everywhere
        {kStereoLR, 2, {greenArea}},
        {kStereoLR, 3, {redArea}},
        {kStereoMS, 0, {blueArea}},
        {kStereoMS, 1, {greenArea, redOutline}},
        {kStereoMS, 2, {greenArea}},
        {kStereoMS, 3, {redOutline}},
        // One processed channel: the View Mode counts as "L+R".
        {kStereoMono, 0, {blueArea}},
        {kStereoMono, 1, {blueArea}},
        {kStereoMono, 2, {blueArea}},
        {kStereoMono, 3, {blueArea}},
    };
    for (const auto& c : cases)
    {
        setReal(kStereoMode, static_cast<float>(c.stereo));
        setReal(kViewMode, static_cast<float>(c.view));
        const auto got = spectra();
        EXPECT_EQ(got, c.want) << "stereo " << c.stereo << " view " << c.view << ": "
                               << describe(got);
    }
}
