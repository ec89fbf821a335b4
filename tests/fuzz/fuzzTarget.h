// What every fuzz target shares: the libFuzzer entry points, a reader of the fuzz input, and the
// check that stops a run when a property of the code under test does not hold.
//
// A target is built twice: with clang's libFuzzer (the `fuzz` preset, scripts/fuzz), and with
// the ordinary compilers linked to fuzzReplay.cpp, which feeds it every file of its committed
// corpus as a regression test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Optional: runs once before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Stops the run with a report when a property that must hold for every input does not.
inline void fuzzCheck(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "fuzz: property broken: %s\n", what);
    std::abort();
}

// Takes the fuzz input from the front; past its end every read gives zeros (or nothing).
class FuzzReader
{
public:
    FuzzReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Big-endian unsigned integer of n bytes (n at most 8).
    std::uint64_t integer(int n)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | byte();
        return v;
    }
    // Up to n bytes (fewer at the end of the input).
    std::vector<std::uint8_t> bytes(std::size_t n)
    {
        const std::size_t take = n < size_ - pos_ ? n : size_ - pos_;
        std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + take);
        pos_ += take;
        return out;
    }
    std::vector<std::uint8_t> rest() { return bytes(size_ - pos_); }
    std::size_t left() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
