// The SSE2 form of realFft: one complex point per 128-bit vector, SSE2 being the x86-64
// baseline. On other processors nothing is built and realFft keeps to the plain form.
#include "realFftSimd.h"

#if defined(__x86_64__)

#include "realFftVector.h"

namespace realFftSimd
{
bool built()
{
    return true;
}

void transformSse2(int n, double* a, const int* ip, int nw, const double* w, int nc)
{
    transformWith<Stages1, Post1>(n, a, ip, nw, w, nc);
}
} // namespace realFftSimd

#else

namespace realFftSimd
{
bool built()
{
    return false;
}

void transformSse2(int, double*, const int*, int, const double*, int) {}
void transformAvx(int, double*, const int*, int, const double*, int) {}
} // namespace realFftSimd

#endif
