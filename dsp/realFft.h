// realFft: the discrete Fourier transform of a block of real doubles, in place.
#pragma once

// Forward transform of n real samples (n a power of two, at least 2) in place, unscaled, with
// a plus sign in the exponent. On return:
//   a[0]      = R(0)   = sum x[j]
//   a[1]      = R(n/2) = sum x[j] (-1)^j
//   a[2k]     = R(k)   = sum x[j] cos(2 pi j k / n),   1 <= k < n/2
//   a[2k+1]   = I(k)   = sum x[j] sin(2 pi j k / n),   1 <= k < n/2
// (I(k) is minus the imaginary part of the usual engineering DFT; magnitudes are the same.)
//
// The routine keeps no state: its tables live in two caller-owned arrays.
//   fftBitReverseWork: realFftWorkEntries(N) ints for the largest N used; entries 0 and 1 hold
//     the counts of twiddle and cosine entries built, from 2 on the bit-reversal index table.
//     Set entries 0 and 1 to 0 before the first call (or at any time to force a rebuild).
//   fftTrigTable: N/2 doubles for the largest N used.
// Tables are built on the first call and whenever n is larger than they were built for, and
// reused otherwise; tables built for a larger size give bit-identical results at every smaller
// size. Only the forward direction (1) exists; any other direction leaves a untouched.
// Allocates nothing; reentrant for distinct sets of arrays.
void realFft(int n, int direction, double* a, int* fftBitReverseWork, double* fftTrigTable);

// The forms of the transform. Every form gives bit-identical results: the vector forms do each
// output's operations in the plain form's order, only independent butterflies share a vector.
// (Only a NaN, which infinite input makes, may come out with the other sign.)
//   plain: the literal scalar form, portable;
//   sse2:  butterflies in 128-bit vectors (the x86-64 baseline);
//   avx:   the wide stages in 256-bit vectors (no fused multiply-add), for CPUs with AVX.
enum class RealFftPath
{
    plain,
    sse2,
    avx
};

// Whether this build and this CPU run the form.
bool realFftPathAvailable(RealFftPath path);

// The form realFft takes: the fastest available one, unless the environment variable
// BW_FFT_PATH names a slower available form ("plain" or "sse2"), which lets benchmarks and
// tests compare the forms in a whole run. Decided once per process.
RealFftPath realFftChosenPath();

// realFft in the given form, for tests and benchmarks; a form this CPU does not run (and every
// block below 64 samples) takes the plain one.
void realFftOn(RealFftPath path, int n, int direction, double* a, int* fftBitReverseWork,
               double* fftTrigTable);

// Entries of fftBitReverseWork that a transform of n samples needs: (int)sqrt(n/2) + 3.
int realFftWorkEntries(int n);

// Builds the twiddle table of nw entries at table and the bit-reversal index table in work,
// and records nw in work[0] (and 1 in work[1], so the cosine table is rebuilt behind it).
void makeTwiddleTable(int nw, int* work, double* table);

// Builds the cosine table of the real post-processing, nc entries at table, and records nc in
// work[1].
void makeCosineTable(int nc, int* work, double* table);

// Complex forward transform of n/2 interleaved points (a[2p] real, a[2p+1] imaginary part),
// in place, natural order in and out: Z(k) = sum z(p) e^(+2 pi i p k / (n/2)). Needs the
// twiddle table of nw entries (nw >= n/4) and the index table built by makeTwiddleTable.
void complexFftForwardCore(int n, double* a, int* work, int nw, double* table);
