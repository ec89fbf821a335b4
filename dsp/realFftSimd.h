// realFftSimd: the entry points of realFft's vector forms, for realFft.cpp's dispatch.
//
// Each entry runs the complex stage, the real post-processing and the final step of realFft
// on tables that realFft has built, giving bit-identical results to the plain form: a vector
// lane does one output's operations in the plain form's order, and only independent
// butterflies share a vector. They take n >= 64 (smaller blocks stay with the plain form).
#pragma once

namespace realFftSimd
{
// Whether the vector forms were built in (x86-64).
bool built();

// The 128-bit form: one complex point per vector (SSE2, the x86-64 baseline).
void transformSse2(int n, double* a, const int* ip, int nw, const double* w, int nc);

// The 256-bit form: the first and the middle stages work on two points per vector; the fixed
// kernels and the post-processing stay 128-bit. Needs a CPU with AVX (no fused multiply-add is
// used).
void transformAvx(int n, double* a, const int* ip, int nw, const double* w, int nc);
} // namespace realFftSimd
