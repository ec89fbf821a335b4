// fft_probe N: reads N doubles from standard input, writes their realFft (N doubles) to
// standard output, both raw in the machine's byte order. With a second argument M (M >= N)
// the tables are first built for M samples, so the transform runs on reused larger tables.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "realFft.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: fft_probe N [TABLE_N]\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const int tableN = argc > 2 ? std::atoi(argv[2]) : n;
    if (n < 2 || (n & (n - 1)) != 0 || tableN < n || (tableN & (tableN - 1)) != 0)
    {
        std::fprintf(stderr, "fft_probe: sizes must be powers of two with TABLE_N >= N\n");
        return 2;
    }
    std::vector<int> work(realFftWorkEntries(tableN), 0);
    std::vector<double> trig(tableN / 2 + 1, 0.0);
    if (tableN > n)
    {
        std::vector<double> warm(tableN, 0.0);
        realFft(tableN, 1, warm.data(), work.data(), trig.data());
    }
    std::vector<double> a(n);
    if (std::fread(a.data(), sizeof(double), a.size(), stdin) != a.size())
    {
        std::fprintf(stderr, "fft_probe: short input\n");
        return 1;
    }
    realFft(n, 1, a.data(), work.data(), trig.data());
    std::fwrite(a.data(), sizeof(double), a.size(), stdout);
    return 0;
}
