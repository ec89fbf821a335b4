// realFftTree: the shape of realFft's complex stage, written once for every form of it: the
// split-radix tree of stages and kernels, and the layout of the final bit reversal.
//
// Included by realFft.cpp (the plain form) and by realFftVector.h (the vector forms, each
// compiled for its own instruction set); everything here has internal linkage and includes
// nothing, so the compilations never meet at link time.
//
// Every block of the tree is in one of two forms:
//   first form:  the plain transform   Z(k) = sum z(p) W^(pk),        W = e^(+2 pi i / M)
//   second form: the odd transform     Y(k) = sum z(p) V^(p(2k+1)),   V = e^(+i pi / M)
// (M points in the block). A stage splits a block into four quarters of M/4 points:
//   first form  -> quarters in the forms 1, 2, 1, 1
//   second form -> quarters in the forms 1, 2, 1, 2
// and the results come out in bit-reversed order, which the bit reversal puts right.
#pragma once

namespace
{

// The tree over the stages and kernels of one form. Ops supplies them, each on its sub-table:
//   first(n, a, w)        the first stage over the whole block, sub-table of n/4 entries;
//   middle1(m, a, w)      a middle stage, first form, sub-table of m/2 entries;
//   middle2(m, a, w)      a middle stage, second form, sub-table of m entries;
//   kernel8(a, c)         8 points, first form, c = cos(pi/4);
//   kernel8b(a, w8)       8 points, second form, the sub-table of 8 entries;
//   kernel16(a, w8)       16 points, first form, the sub-table of 8 entries;
//   kernel16b(a, w32)     16 points, second form, the sub-table of 32 entries.
template <class Ops> struct FftTree
{
    // The middle stage of a block of m doubles in the given form (1 first, 0 second), each with
    // the sub-table its block size calls for.
    static void fftMiddleStage(int form, int m, double* a, int nw, const double* w)
    {
        if (form != 0)
            Ops::middle1(m, a, w + nw - (m >> 1));
        else
            Ops::middle2(m, a, w + nw - m);
    }

    // The fixed kernel of K doubles (16: 8 points, 32: 16 points) in the given form.
    template <int K> static void fftKernel(int form, double* a, int nw, const double* w)
    {
        static_assert(K == 16 || K == 32);
        if constexpr (K == 32)
        {
            if (form != 0)
                Ops::kernel16(a, w + nw - 8);
            else
                Ops::kernel16b(a, w + nw - 32);
        }
        else
        {
            const double* w8 = w + nw - 8;
            if (form != 0)
                Ops::kernel8(a, w8[1]);
            else
                Ops::kernel8b(a, w8);
        }
    }

    // The kernels of the four quarters of a block of 4 K doubles whose own stage has been
    // applied: forms 1, 2, 1 and the block's form.
    template <int K> static void fftQuarterKernels(int form, double* a, int nw, const double* w)
    {
        fftKernel<K>(1, a, nw, w);
        fftKernel<K>(0, a + K, nw, w);
        fftKernel<K>(1, a + 2 * K, nw, w);
        fftKernel<K>(form, a + 3 * K, nw, w);
    }

    // The four quarters of a block of 64 or 128 doubles after the first stage.
    static void fftKernelGroup(int n, double* a, int nw, const double* w)
    {
        if (n == 128)
            fftQuarterKernels<32>(1, a, nw, w);
        else
            fftQuarterKernels<16>(1, a, nw, w);
    }

    // One quarter of Q doubles of a leaf block: its stage and the kernels of its quarters.
    template <int Q> static void fftLeafQuarter(int form, double* a, int nw, const double* w)
    {
        fftMiddleStage(form, Q, a, nw, w);
        fftQuarterKernels<Q / 4>(form, a, nw, w);
    }

    // A block of 4 Q doubles (Q = 128 or 64) whose own stage has been applied, in the given
    // form: its quarters in the forms 1, 2, 1 and the block's.
    template <int Q> static void fftLeafOf(int form, double* a, int nw, const double* w)
    {
        fftLeafQuarter<Q>(1, a, nw, w);
        fftLeafQuarter<Q>(0, a + Q, nw, w);
        fftLeafQuarter<Q>(1, a + 2 * Q, nw, w);
        fftLeafQuarter<Q>(form, a + 3 * Q, nw, w);
    }

    // A block of 512 or 256 doubles whose own stage has been applied (form: 1 first, 0
    // second).
    static void fftLeaf(int n, int form, double* a, int nw, const double* w)
    {
        if (n == 512)
            fftLeafOf<128>(form, a, nw, w);
        else
            fftLeafOf<64>(form, a, nw, w);
    }

    // Prepares the k-th leaf block (counted from the end) of m doubles that ends at a[j]:
    // applies the stages that no earlier block has applied and returns the block's form (1
    // first, 0 second). Counted from the end, the quarters of a block are the 4k-th (the last,
    // which has its parent's form), then forms 1, 2, 1.
    static int fftTreeStep(int m, int j, int k, double* a, int nw, const double* w)
    {
        if ((k & 3) != 0)
        {
            const int form = k & 1;
            fftMiddleStage(form, m, a + j - m, nw, w);
            return form;
        }
        int size = m;
        int i = k;
        while ((i & 3) == 0)
        {
            size <<= 2;
            i >>= 2;
        }
        const int form = i & 1;
        for (; size > 128; size >>= 2)
            fftMiddleStage(form, size, a + j - size, nw, w);
        return form;
    }

    // Depth first over the blocks of n > 512 doubles after the first stage, last block first,
    // so each step works on a small span.
    static void fftRecursive(int n, double* a, int nw, const double* w)
    {
        int m = n;
        while (m > 512)
        {
            m >>= 2;
            fftMiddleStage(1, m, a + n - m, nw, w);
        }
        fftLeaf(m, 1, a + n - m, nw, w);
        int k = 0;
        for (int j = n - m; j > 0; j -= m)
        {
            ++k;
            const int form = fftTreeStep(m, j, k, a, nw, w);
            fftLeaf(m, form, a + j - m, nw, w);
        }
    }

    // The complex stage of n > 32 doubles up to the bit reversal: the first stage, then the
    // recursion, one leaf or the kernel group.
    static void stagesBeforeBitReversal(int n, double* a, int nw, const double* w)
    {
        Ops::first(n, a, w + nw - (n >> 2));
        if (n > 512)
            fftRecursive(n, a, nw, w);
        else if (n > 128)
            fftLeaf(n, 1, a, nw, w);
        else
            fftKernelGroup(n, a, nw, w);
    }
};

// The permutation of the n/2 points (n > 32) from bit-reversed to natural order. A point index
// is J C K (high bits J and low bits K of b bits each, 3 or 4 middle bits C) and its reversal
// rev(K) rev(C) rev(J); the index table holds rev(x) scaled by 8 * 2^b at ip[m + x]
// (m = 2^b).
struct BitReverseLayout
{
    BitReverseLayout(int n, const int* ipTable) : ip(ipTable)
    {
        int l = n >> 2;
        while (l > 8)
        {
            m <<= 1;
            ++bits;
            l >>= 2;
        }
        middle = 2 * l;
        rowStride = middle * m;
    }
    // rev(x) for x < m.
    int rev(int x) const { return ip[m + x] >> (bits + 3); }
    int revMiddle(int c) const
    {
        static const int kRev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        static const int kRev16[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
        return middle == 8 ? kRev8[c] : kRev16[c];
    }
    int index(int j, int c, int k) const { return j * rowStride + c * m + k; }

    const int* ip;
    int m = 1, bits = 0, middle = 8, rowStride = 8;
};

// The permutation point by point: swap(a, i, r) for every pair i < r = rev(i).
template <class Swap> void bitReverseByPoints(double* a, const BitReverseLayout& L, Swap swap)
{
    for (int j = 0; j < L.m; ++j)
    {
        const int revJ = L.rev(j);
        for (int c = 0; c < L.middle; ++c)
        {
            const int base = L.index(j, c, 0);
            const int revBase = L.index(0, L.revMiddle(c), revJ);
            for (int k = 0; k < L.m; ++k)
            {
                const int i = base + k;
                const int r = L.index(L.rev(k), 0, 0) + revBase;
                if (i < r)
                    swap(a, i, r);
            }
        }
    }
}

} // namespace
