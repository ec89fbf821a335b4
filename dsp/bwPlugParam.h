// bwPlugParam: one parameter of the effect and its mappings between normalised and real values.
#pragma once

#include <atomic>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>

#include "bwString.h"

// A parameter holds its name and unit texts, its value and default normalised to 0..1 as the
// host exchanges them, the real range (min at 0, max at 1) and an automatable flag. The
// subclasses differ only in the mapping and the value texts. Values are never clamped here:
// values outside 0..1 are stored and mapped as they are; callers clamp where they need to.
//
// No locks inside: the owner serialises the calls on one object, except that the normalised
// value is an atomic (relaxed), so value(), normalized(), setValue and setNormalized may meet
// on different threads without a data race. displayText and indexText
// return static buffers shared by every parameter and thread (copy the text at once, one
// thread at a time); formatText writes into the caller's buffer and touches nothing shared,
// so it may run on any thread as long as no call that changes the parameter's range or texts
// (setMax, setIndexText, setIndexTexts) overlaps it.
class bwPlugParam
{
public:
    // Sizes of the shared text buffers, and the size a caller's buffer for formatText needs to
    // hold every text in full.
    static constexpr size_t kValueTextSize = 256;
    static constexpr size_t kIndexTextSize = 128;

    // Copies the texts (null counts as empty); the value and the default start at the linear
    // normalisation of defaultValue (exactNormalized, as every class's constructor does).
    bwPlugParam(const char* name, const char* unit, const float& defaultValue, const float& min,
                const float& max, const bool& automatable);
    bwPlugParam(const bwPlugParam&) = delete;
    bwPlugParam& operator=(const bwPlugParam&) = delete;

    // A new top of the range; the real value and the real default are kept, re-normalised
    // through exactNormalized: a real value the new range reaches is kept to the bit, one it
    // cannot reach moves to the nearest it does, and is remembered, so that a later change back
    // to a range that reaches it restores it exactly (as long as the value was not set since).
    virtual void setMax(const float& max);
    // Sets the default from a real value (through exactNormalized).
    virtual void setDefault(const float& real);
    // The current value's text (no unit), in the static buffer of kValueTextSize bytes.
    virtual const char* displayText();
    // Normalised to real value, and back.
    virtual float toReal(const float& x) const;
    virtual float toNormalized(const float& v) const;
    virtual ~bwPlugParam();

    // The normalised value, inside lo..hi, whose mapping gives back exactly `real`: the floats
    // nearest toNormalized(real) are searched and the exact one nearest it is taken. When no
    // float maps exactly, the one whose real value is nearest is taken, settled on the exact
    // answer for that real value, so that loading the real value it gives yields it again:
    // exactNormalized(toReal(n), lo, hi) == n for every n it returns. A real value that is not a
    // number gives what toNormalized gives. Pass -infinity and infinity for no bounds.
    float exactNormalized(const float& real, const float& lo, const float& hi) const;

    // Writes the text that displayText would give if the parameter held the normalised value
    // x into out (outSize bytes, cut to fit, always terminated when outSize > 0). Changes
    // nothing and uses no shared buffer.
    virtual void formatText(const float& x, char* out, size_t outSize) const;

    // The real value, toReal(normalized()).
    float value() const { return toReal(normalized()); }
    float normalized() const { return normalizedValue_.load(std::memory_order_relaxed); }
    float defaultNormalized() const { return normalizedDefault_; }
    // Sets the value from a real value.
    void setValue(const float& real) { setNormalized(toNormalized(real)); }
    void setNormalized(const float& x) { normalizedValue_.store(x, std::memory_order_relaxed); }
    // (int)(max - min) + 1: the number of indices of an indexed or boolean parameter.
    int numValues() const;
    const char* name() const { return name_.text(); }
    const char* unit() const { return unit_.text(); }
    float min() const { return min_; }
    float max() const { return max_; }
    bool automatable() const { return automatable_; }

protected:
    // Sets the value and the default to the normalised x (the constructors' last step).
    void startAt(const float& x);
    // startAt the normalised form of a real default, through exactNormalized, so that the
    // default gives back exactly its real value where the mapping reaches it and a saved
    // default loads as itself.
    void startAtReal(const float& real);
    // The real value a normalised value stands for across range changes: the one remembered
    // by the last range change when x is still what that change stored, else toReal(x).
    struct KeptReal
    {
        float real = 0.0f;
        float normalized = std::numeric_limits<float>::quiet_NaN();
    };
    float realToKeep(const KeptReal& kept, float x) const;
    // Re-expresses the real value and the real default, read before the range changed, in the
    // new range.
    void keepRealValues(const float& realValue, const float& realDefault);

    bwString name_;
    bwString unit_;
    std::atomic<float> normalizedValue_;
    float normalizedDefault_;
    float min_;
    float max_;
    bool automatable_;
    // Written by setMax only (the owner serialises range changes).
    KeptReal keptValue_;
    KeptReal keptDefault_;
};

// An integer index 0 .. count-1 with optional texts per index: toReal(x) = floor(x max + 0.5),
// toNormalized(v) = floor(v) / max. count must be at least 2.
class bwPlugParamIndexed : public bwPlugParam
{
public:
    bwPlugParamIndexed(const char* name, const char* unit, const int& defaultIndex,
                       const int& count, const bool& automatable);

    float toReal(const float& x) const override;
    float toNormalized(const float& v) const override;
    // The index text of the value truncated to int.
    const char* displayText() override;
    void formatText(const float& x, char* out, size_t outSize) const override;

    // The stored text of index i, or else the number (int)min + i followed by a blank and the
    // unit when there is one, in the static buffer of kIndexTextSize bytes.
    const char* indexText(const int& i);
    // Stores a copy of text (null counts as empty) under index i, replacing and freeing any
    // text stored there.
    void setIndexText(const int& i, const char* text);
    // Stores list[0], list[1], ... under 0, 1, ..., up to the first null entry and at most up
    // to index max.
    void setIndexTexts(const char* const* list);

private:
    // The index text of i into out, as indexText gives it.
    void formatIndexText(int i, char* out, size_t outSize) const;

    std::map<int, std::unique_ptr<bwString>> texts_;
};

// Off or on: every value but 0 (negative values and NaN included) maps to 1.
class bwPlugParamBoolean : public bwPlugParam
{
public:
    bwPlugParamBoolean(const char* name, const char* unit, const float& defaultValue,
                       const float& min, const float& max, const bool& automatable);
    float toReal(const float& x) const override;
    float toNormalized(const float& v) const override;
};

// Finer steps at the bottom of the range: toReal(x) = min + x^2 (max - min).
class bwPlugParamQuadratic : public bwPlugParam
{
public:
    bwPlugParamQuadratic(const char* name, const char* unit, const float& defaultValue,
                         const float& min, const float& max, const bool& automatable);
    float toReal(const float& x) const override;
    float toNormalized(const float& v) const override;
};

// Logarithmic: toReal(x) = 2^(x log2(max/min) + log2(min)); min must be above 0.
class bwPlugParamExponential : public bwPlugParam
{
public:
    bwPlugParamExponential(const char* name, const char* unit, const float& defaultValue,
                           const float& min, const float& max, const bool& automatable);
    void setMax(const float& max) override;
    float toReal(const float& x) const override;
    float toNormalized(const float& v) const override;

    float log2Min() const { return log2Min_; }
    float log2Range() const { return log2Range_; }

private:
    float log2Min_;
    float log2Range_;
};
