// The program record: the unit of the equaliser's stored state (host documents, the user's
// "Init" preset, the bank of eight programs). 2672 bytes, every multi-byte field big-endian:
//
//   offset  size  field
//        0     4  version (3)
//        4    12  reserved, zero
//       16    28  name, zero padded; a 28-character name has no terminator in the field
//       44     4  reserved, zero
//       48  2624  656 real parameter values as IEEE floats, parameter i at 48 + 4i
//                 (offset 7 of every band slot has no parameter and is written as 0)
#pragma once

#include "bwKQParamIds.h"

#include <cstddef>
#include <cstdint>

constexpr int kProgramRecordSize = 2672;
constexpr int kNumPrograms = 8;
constexpr int kBankChunkSize = kNumPrograms * kProgramRecordSize; // 21376
constexpr int kProgramNameLength = 28;
constexpr std::uint32_t kProgramVersion = 3;

struct bwKQProgram
{
    std::uint8_t version[4];
    std::uint8_t reserved[12];
    char name[kProgramNameLength];
    std::uint8_t reserved2[4];
    std::uint8_t values[kNumParams][4];

    // Clears every byte, then writes the version (3), the first 28 characters of `text` as the
    // name and the real parameter values (656 of them, absent ones as 0).
    void write(const char* text, const float* realValues);

    // The version field, read as a signed number (older records carry 1 or 2).
    std::int32_t versionNumber() const;

    // The name field up to its first zero byte, at most 28 characters, terminated, into `text`
    // (at least 29 bytes).
    void copyName(char* text) const;
    // Replaces the name field by the first 28 characters of `text`, zero padded.
    void setName(const char* text);

    // Real value of parameter i (0..655), from the big-endian float at 48 + 4i.
    float value(int index) const;
    void setValue(int index, float real);
};

static_assert(sizeof(bwKQProgram) == kProgramRecordSize, "the record layout is fixed");
static_assert(offsetof(bwKQProgram, name) == 16 && offsetof(bwKQProgram, values) == 48,
              "the record layout is fixed");
