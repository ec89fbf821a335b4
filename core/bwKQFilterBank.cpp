// The filter bank: the chain of live band filters, built from the band parameters, and the
// editor's queries about live filters and filter types.
#include "bwKQ.h"

#include "bwFilter.h"

#include <cstring>

bwFilter* bwKQ::makeFilter(const int& slot)
{
    const int type = indexOf(bandParam(slot, kBandType));
    return makeFilterOfType(slot, type);
}

bwFilter* bwKQ::makeFilterOfType(const int& slot, const int& type)
{
    std::unique_ptr<bwFilter> f(filterFactory_.create(type));
    if (!f)
        return nullptr;
    // A new filter takes its band's values at once, since the audio already runs through it: a
    // glide from the type's defaults would sweep resonant and stacked sections through settings
    // that explode. Ramps of one sample land on their targets at the first tick, which is taken
    // here; the band's later changes glide over the usual length.
    f->setRampLength(1);
    // The rate is multiplied in single precision, as everywhere the processing rate is formed.
    const float rate = static_cast<float>(factor_.load(std::memory_order_relaxed)) * sampleRate();
    f->setup(static_cast<double>(rate), 2);
    f->setStack(indexOf(bandParam(slot, kBandStack)) + 1);
    f->setParams(filterValue(bandParam(slot, kBandFreq)), filterValue(bandParam(slot, kBandGain)),
                 filterValue(bandParam(slot, kBandQ)),
                 filterValue(bandParam(slot, kBandBandwidth)));
    f->tick();
    f->setRampLength(bwRamp().length);
    return f.release();
}

void bwKQ::setFilterType(const int& slot, const int& type)
{
    bwNamedLock lock(filtersMutex_, "set filter type");
    if (slot < 0 || slot >= filterCount_)
        return;
    const int t = type < 0 ? 0 : (type >= kNumFilterTypes ? kNumFilterTypes - 1 : type);
    // The old filter goes only after the new one is in place.
    std::unique_ptr<bwFilter> replacement(makeFilterOfType(slot, t));
    filterChain_[slot].swap(replacement);
}

void bwKQ::recreateFilters()
{
    bwNamedLock lock(filtersMutex_, "recreate filters");
    clearFilterChain();
    const int m = indexOf(kNumFilters);
    for (int k = 0; k < m; ++k)
    {
        filterChain_[k].reset(makeFilter(k));
        filterCount_ = k + 1;
    }
}

void bwKQ::clearFilterChain()
{
    for (int k = 0; k < filterCount_; ++k)
        filterChain_[k].reset();
    filterCount_ = 0;
}

void bwKQ::setBandCount(int count)
{
    // One more band than the chain holds appends that band's filter, leaving the others running;
    // the comparison and the append share one lock, so two threads cannot both append.
    bool append = false;
    {
        bwNamedLock lock(filtersMutex_, "append new filter");
        append = count == filterCount_ + 1;
        if (append && filterCount_ < kMaxBandsInUse)
        {
            filterChain_[filterCount_].reset(makeFilter(filterCount_));
            ++filterCount_;
        }
    }
    if (!append)
        recreateFilters();
}

void bwKQ::applyBandValue(int slot, int offset)
{
    bwNamedLock lock(filtersMutex_, "set band value");
    if (slot >= filterCount_ || !filterChain_[slot])
        return;
    bwFilter& f = *filterChain_[slot];
    const int index = bandParam(slot, offset);
    switch (offset)
    {
    case kBandFreq:
        f.setFrequency(filterValue(index));
        break;
    case kBandGain:
        f.setGain(filterValue(index));
        break;
    case kBandBandwidth:
        f.setBandwidth(filterValue(index));
        break;
    case kBandQ:
        f.setQ(filterValue(index));
        break;
    case kBandStack:
        f.setStack(indexOf(index) + 1);
        break;
    default:
        break;
    }
}

int bwKQ::numLiveFilters()
{
    bwNamedLock lock(filtersMutex_, "count filters");
    return filterCount_;
}

bwFilter* bwKQ::liveFilter(const int& slot)
{
    return slot >= 0 && slot < filterCount_ ? filterChain_[slot].get() : nullptr;
}

void bwKQ::getFilterName(const int& slot, char* text)
{
    bwNamedLock lock(filtersMutex_, "filter name");
    if (slot < 0 || slot >= filterCount_ || !filterChain_[slot])
        return;
    if (const char* name = filterChain_[slot]->typeName())
        std::strcpy(text, name);
}

int bwKQ::getFilterFlags(const int& slot)
{
    bwNamedLock lock(filtersMutex_, "filter flags");
    if (slot < 0 || slot >= filterCount_ || !filterChain_[slot])
        return 0;
    return filterChain_[slot]->flags();
}

void bwKQ::fetchFilterGains(const int& slot, float* freqsInDbOut, const int& count)
{
    if (slot < 0 || count <= 0)
        return;
    bwNamedLock lock(filtersMutex_, "filter fetch gains");
    if (slot >= filterCount_ || !filterChain_[slot])
        return;
    filterChain_[slot]->response(freqsInDbOut, count);
}

void bwKQ::getFilterTypeName(const int& type, char* text)
{
    const char* name = filterFactory_.typeName(type);
    std::strcpy(text, name ? name : "");
}

void bwKQ::getFilterTypeResponse(const int& type, float* freqsInDbOut, const int& count)
{
    filterFactory_.response(type, freqsInDbOut, count);
}

void bwKQ::getFilterTypeDefaults(const int& type, float* bandwidth, float* q)
{
    if (const bwFilter* prototype = filterFactory_.prototype(type))
    {
        *bandwidth = static_cast<float>(prototype->bandwidth());
        *q = static_cast<float>(prototype->q());
    }
    else
    {
        *bandwidth = 1.0f;
        *q = 0.71f;
    }
}
