/*
 * Packs and unpacks the fields of a program record in place. Numbers go through the two byte-order
 * helpers, so the stored bytes do not depend on the machine. Indices are not range-checked here.
 */
#include "bwKQProgram.h"

#include <cstring>

namespace
{

void putBigEndian(std::uint8_t* out, std::uint32_t word)
{
    out[0] = static_cast<std::uint8_t>(word >> 24);
    out[1] = static_cast<std::uint8_t>(word >> 16);
    out[2] = static_cast<std::uint8_t>(word >> 8);
    out[3] = static_cast<std::uint8_t>(word);
}

std::uint32_t getBigEndian(const std::uint8_t* in)
{
    // Each byte is widened to unsigned first; as a promoted int, a top byte of 0x80 or more would
    // overflow in the shift by 24.
    return (std::uint32_t(in[0]) << 24) | (std::uint32_t(in[1]) << 16) |
           (std::uint32_t(in[2]) << 8) | std::uint32_t(in[3]);
}

} // namespace

void bwKQProgram::write(const char* text, const float* realValues)
{
    std::memset(this, 0, sizeof(*this));
    putBigEndian(version, kProgramVersion);
    setName(text);
    for (int i = 0; i < kNumParams; ++i)
        setValue(i, isAbsentParam(i) ? 0.0f : realValues[i]);
}

std::int32_t bwKQProgram::versionNumber() const
{
    return static_cast<std::int32_t>(getBigEndian(version));
}

void bwKQProgram::copyName(char* text) const
{
    std::size_t n = 0;
    while (n < sizeof(name) && name[n] != '\0')
        ++n;
    // With all 28 bytes used, n is 28 and the terminator lands in text[28].
    std::memcpy(text, name, n);
    text[n] = '\0';
}

void bwKQProgram::setName(const char* text)
{
    std::memset(name, 0, sizeof(name));
    if (text == nullptr)
        return;
    std::size_t n = 0;
    while (n < sizeof(name) && text[n] != '\0')
        ++n;
    std::memcpy(name, text, n);
}

float bwKQProgram::value(int index) const
{
    const std::uint32_t bits = getBigEndian(values[index]);
    float real;
    std::memcpy(&real, &bits, sizeof(real));
    return real;
}

void bwKQProgram::setValue(int index, float real)
{
    std::uint32_t bits;
    // Copies the bit pattern, not the number: 1.0f is stored as 3F 80 00 00.
    std::memcpy(&bits, &real, sizeof(bits));
    putBigEndian(values[index], bits);
}
