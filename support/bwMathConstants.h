// The mathematical constants the product computes with, written once. Each is the correctly
// rounded double of the standard library; the multiples of pi are exact (scaling by a power
// of two).
#pragma once

#include <numbers>

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
inline constexpr double kQuarterPi = std::numbers::pi / 4.0;
inline constexpr double kSqrt2 = std::numbers::sqrt2;
// ln 2, the divisor that turns natural logarithms into base-2 ones.
inline constexpr double kLn2 = std::numbers::ln2;
// ln 2 / 2, which turns a bandwidth in octaves into the half-width of the band in natural-log
// frequency units (the bandwidth form of the two-pole designs).
inline constexpr double kHalfLn2 = std::numbers::ln2 / 2.0;
