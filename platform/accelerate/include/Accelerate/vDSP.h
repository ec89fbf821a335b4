// vDSP vector routines of the stand-in Accelerate framework.
//
// Plain loops in the platform's argument order: every vector comes with its stride (in elements,
// negative strides walk backwards from the pointer given), scalars come by pointer, the element
// count comes last. The results are exact IEEE operations, one rounding per operation and no
// fused multiply-add (the project builds with -ffp-contract=off), so they match a scalar loop
// bit for bit. Each element of the output is written after the elements it is computed from
// were read, so every routine may run in place (output equal to an input, same stride).
#pragma once

#include <cstddef>

typedef long vDSP_Stride;
typedef unsigned long vDSP_Length;

// C[i*IC] = A[i*IA], widened from single to double precision (exact).
inline void vDSP_vspdp(const float* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N)
{
    for (vDSP_Length i = 0; i < N; ++i)
    {
        const vDSP_Stride n = static_cast<vDSP_Stride>(i);
        C[n * IC] = static_cast<double>(A[n * IA]);
    }
}

// C[i*IC] = A[i*IA], narrowed from double to single precision (round to nearest).
inline void vDSP_vdpsp(const double* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N)
{
    for (vDSP_Length i = 0; i < N; ++i)
    {
        const vDSP_Stride n = static_cast<vDSP_Stride>(i);
        C[n * IC] = static_cast<float>(A[n * IA]);
    }
}

// C = A * B, element by element, double precision.
inline void vDSP_vmulD(const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C,
                       vDSP_Stride IC, vDSP_Length N)
{
    for (vDSP_Length i = 0; i < N; ++i)
    {
        const vDSP_Stride n = static_cast<vDSP_Stride>(i);
        C[n * IC] = A[n * IA] * B[n * IB];
    }
}

// C = A * A, element by element, double precision.
inline void vDSP_vsqD(const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N)
{
    for (vDSP_Length i = 0; i < N; ++i)
    {
        const vDSP_Stride n = static_cast<vDSP_Stride>(i);
        const double a = A[n * IA];
        C[n * IC] = a * a;
    }
}

// C = A + B, element by element, double precision.
inline void vDSP_vaddD(const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C,
                       vDSP_Stride IC, vDSP_Length N)
{
    for (vDSP_Length i = 0; i < N; ++i)
    {
        const vDSP_Stride n = static_cast<vDSP_Stride>(i);
        C[n * IC] = A[n * IA] + B[n * IB];
    }
}

// C = A * (*B): a vector scaled by one scalar, double precision.
inline void vDSP_vsmulD(const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC,
                        vDSP_Length N)
{
    const double b = *B;
    for (vDSP_Length i = 0; i < N; ++i)
    {
        const vDSP_Stride n = static_cast<vDSP_Stride>(i);
        C[n * IC] = A[n * IA] * b;
    }
}

// D = A * (*B) + (*C) in single precision, rounded twice: the product is rounded to single
// precision before the sum is formed and rounded again.
inline void vDSP_vsmsa(const float* A, vDSP_Stride IA, const float* B, const float* C, float* D,
                       vDSP_Stride ID, vDSP_Length N)
{
    const float b = *B;
    const float c = *C;
    for (vDSP_Length i = 0; i < N; ++i)
    {
        const vDSP_Stride n = static_cast<vDSP_Stride>(i);
        const float product = A[n * IA] * b;
        D[n * ID] = product + c;
    }
}

// D = A limited to [*B, *C], double precision: values below the low end become it, values above
// the high end become it, every other value (a NaN included) is copied unchanged.
inline void vDSP_vclipD(const double* A, vDSP_Stride IA, const double* B, const double* C,
                        double* D, vDSP_Stride ID, vDSP_Length N)
{
    const double low = *B;
    const double high = *C;
    for (vDSP_Length i = 0; i < N; ++i)
    {
        const vDSP_Stride n = static_cast<vDSP_Stride>(i);
        const double a = A[n * IA];
        D[n * ID] = a < low ? low : (a > high ? high : a);
    }
}

// The framework's older names of the same routines, without the vDSP_ prefix.
inline void vmulD(const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C,
                  vDSP_Stride IC, vDSP_Length N)
{
    vDSP_vmulD(A, IA, B, IB, C, IC, N);
}

inline void vsqD(const double* A, vDSP_Stride IA, double* C, vDSP_Stride IC, vDSP_Length N)
{
    vDSP_vsqD(A, IA, C, IC, N);
}

inline void vaddD(const double* A, vDSP_Stride IA, const double* B, vDSP_Stride IB, double* C,
                  vDSP_Stride IC, vDSP_Length N)
{
    vDSP_vaddD(A, IA, B, IB, C, IC, N);
}

inline void vsmulD(const double* A, vDSP_Stride IA, const double* B, double* C, vDSP_Stride IC,
                   vDSP_Length N)
{
    vDSP_vsmulD(A, IA, B, C, IC, N);
}

inline void vclipD(const double* A, vDSP_Stride IA, const double* B, const double* C, double* D,
                   vDSP_Stride ID, vDSP_Length N)
{
    vDSP_vclipD(A, IA, B, C, D, ID, N);
}

inline void vsmsa(const float* A, vDSP_Stride IA, const float* B, const float* C, float* D,
                  vDSP_Stride ID, vDSP_Length N)
{
    vDSP_vsmsa(A, IA, B, C, D, ID, N);
}
