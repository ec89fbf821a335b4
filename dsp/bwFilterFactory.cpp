/*
 * Keeps the prototypes in a vector whose index is the type number, so the order of the add calls
 * decides which filter a number selects. Lookups by number share the range check in prototype.
 */
#include "bwFilterFactory.h"

#include <cstddef>

#include "bwBiquadFilter.h"
#include "bwGainFilter.h"
#include "bwSinglePoleFilter.h"

bwFilterFactory::bwFilterFactory() = default;

bwFilterFactory::~bwFilterFactory()
{
    for (bwFilter* p : prototypes_)
        delete p;
}

void bwFilterFactory::add(bwFilter* prototype)
{
    prototypes_.push_back(prototype);
}

void bwFilterFactory::addStandardTypes()
{
    // The positions must match the bwFilterType numbers, so the registry has to be empty here: the
    // peaking filter lands at 1, the high shelf at 9.
    add(new bwGainFilter);
    add(new bwPeakingEq);
    add(new bw6dbLowpassFilter);
    add(new bw6dbHighpassFilter);
    add(new bwLowPassFilter);
    add(new bwHighPassFilter);
    add(new bwNotchFilter);
    add(new bwBandPassFilter);
    add(new bwLowShelfFilter);
    add(new bwHighShelfFilter);
}

bwFilter* bwFilterFactory::prototype(const int& type) const
{
    if (type < 0 || type >= count())
        return nullptr;
    return prototypes_[static_cast<size_t>(type)];
}

bwFilter* bwFilterFactory::create(const int& type) const
{
    bwFilter* p = prototype(type);
    // Both -1 and 10 end up as type 0 when ten types are registered.
    if (p == nullptr)
        p = prototype(0);
    return p != nullptr ? p->newInstance() : nullptr;
}

const char* bwFilterFactory::typeName(const int& type) const
{
    const bwFilter* p = prototype(type);
    return p != nullptr ? p->typeName() : nullptr;
}

void bwFilterFactory::response(const int& type, float* freqsInDbOut, const int& n)
{
    bwFilter* p = prototype(type);
    if (p == nullptr)
        return;
    p->updateCoefficients();
    p->response(freqsInDbOut, n);
}
