// The value texts of the effect interface: short fixed-width number texts for parameter
// displays. Every one writes at most 8 characters and the terminator (9 bytes).
#include "AudioEffectX.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

constexpr int kTextWidth = 8;

// Copies at most kTextWidth characters of s and the terminator.
void putText(char* text, const char* s)
{
    std::size_t n = 0;
    while (n < kTextWidth && s[n])
    {
        text[n] = s[n];
        ++n;
    }
    text[n] = 0;
}

} // namespace

// Eight characters of fixed-point text, digits truncated toward zero, never rounded: first the
// integer part (at least one digit and the point), then as many fraction digits as fit.
void AudioEffectX::float2string(float value, char* text)
{
    double v = value;
    if (std::isnan(v))
    {
        putText(text, "NaN");
        return;
    }
    bool negative = false;
    int c = 0;
    if (v < 0)
    {
        negative = true;
        v = -v;
        c = 1;
        if (v > 9999999.0)
        {
            putText(text, "Huge!");
            return;
        }
    }
    else if (v > 99999999.0)
    {
        putText(text, "Huge!");
        return;
    }
    // An integer part with as many digits as the whole width (8 positive, 7 negative) leaves no
    // room for the point: show the integer alone rather than drop its leading digit.
    if (v >= (negative ? 1000000.0 : 10000000.0))
    {
        std::snprintf(text, kTextWidth + 1, "%s%.0f", negative ? "-" : "", std::floor(v));
        return;
    }

    char buffer[32];
    char* s = buffer + sizeof buffer - 1;
    *s-- = 0;
    *s-- = '.';
    ++c;
    double integer = std::floor(v);
    do
    {
        *s-- = static_cast<char>('0' + static_cast<int>(std::fmod(integer, 10.0)));
        integer /= 10.0;
        ++c;
    } while (integer >= 1.0 && c < kTextWidth);
    if (negative)
        *s-- = '-';
    char* out = text;
    for (const char* p = s + 1; *p; ++p)
        *out++ = *p;

    if (c < kTextWidth)
    {
        const int digits = kTextWidth - c;
        double mantissa = std::fmod(v, 1.0) * std::pow(10.0, digits);
        char fraction[kTextWidth];
        for (int i = digits - 1; i >= 0; --i)
        {
            if (mantissa <= 0)
            {
                fraction[i] = '0';
            }
            else
            {
                fraction[i] = static_cast<char>('0' + static_cast<int>(std::fmod(mantissa, 10.0)));
                mantissa /= 10.0;
            }
        }
        std::memcpy(out, fraction, static_cast<std::size_t>(digits));
        out += digits;
    }
    *out = 0;
}

// The value right-aligned in 7 characters, cut to its first 8.
void AudioEffectX::long2string(VstInt32 value, char* text)
{
    if (value > 99999999)
    {
        putText(text, "Huge!");
        return;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%7d", static_cast<int>(value));
    putText(text, buffer);
}

// A linear amplitude as decibels; "-oo" for silence.
void AudioEffectX::dB2string(float value, char* text)
{
    if (value <= 0)
    {
        putText(text, "-oo");
        return;
    }
    float2string(static_cast<float>(20.0 * std::log10(static_cast<double>(value))), text);
}

// A period in samples as its frequency in Hz at the output rate.
void AudioEffectX::Hz2string(float samples, char* text)
{
    const float rate = static_cast<float>(readOutputSampleRate());
    if (samples == 0)
        float2string(0.0f, text);
    else
        float2string(rate / samples, text);
}

// A length in samples as milliseconds at the output rate.
void AudioEffectX::ms2string(float samples, char* text)
{
    const double rate = readOutputSampleRate();
    float2string(static_cast<float>(samples * 1000.0 / rate), text);
}
