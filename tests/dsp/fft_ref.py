"""realFft against numpy.fft.rfft for every power of two from 2 to 32768.

Layout: a[0] = Re X(0), a[1] = Re X(n/2), a[2k] = Re X(k), a[2k+1] = -Im X(k) (the product's
transform has a plus sign in its exponent). The largest error must stay within 1e-12 of the
largest output, on fresh tables and on tables built for 32768.
Usage: fft_ref.py PROBE_DIR SOURCE_DIR
"""
import os
import subprocess
import sys

import numpy as np


def run_probe(probe, x, table_n=None):
    args = [probe, str(len(x))] + ([str(table_n)] if table_n else [])
    out = subprocess.run(args, input=x.astype("<f8").tobytes(), capture_output=True, check=True)
    return np.frombuffer(out.stdout, dtype="<f8")


def expected_layout(x):
    spectrum = np.fft.rfft(x)
    n = len(x)
    a = np.empty(n)
    a[0] = spectrum[0].real
    a[1] = spectrum[n // 2].real
    a[2::2] = spectrum[1 : n // 2].real
    a[3::2] = -spectrum[1 : n // 2].imag
    return a


def main():
    probe = os.path.join(sys.argv[1], "fft_probe")
    rng = np.random.default_rng(20240613)
    failures = []
    n = 2
    while n <= 32768:
        x = rng.uniform(-1.0, 1.0, n)
        want = expected_layout(x)
        scale = np.max(np.abs(want))
        for table_n in (None, 32768):
            got = run_probe(probe, x, table_n)
            err = np.max(np.abs(got - want)) / scale
            label = f"n={n} tables={'own' if table_n is None else table_n}"
            print(f"{label}: largest error {err:.3g} of the largest output")
            if not err <= 1e-12:
                failures.append(label)
        n *= 2
    if failures:
        print("FAILED:", ", ".join(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
