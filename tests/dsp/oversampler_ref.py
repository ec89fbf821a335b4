"""Oversamplers against scipy.signal.lfilter with the decimator tables.

The path is a zero-order hold of FACTOR, the decimator at the oversampled rate and the first
sample of every group kept. Impulse, step and a noise burst must match lfilter on the held
signal. The order-16 decimator in one section is badly conditioned: in double precision both
our recursion and lfilter stray by up to about 5e-5 from the exact response, so at 4x the match
with lfilter is loose and the exact response (the same recursion in extended precision) must be
followed no worse than lfilter follows it. The DC gain must be 0.98855; the level of sines at 0.45 and 0.48 of the base rate must
match what scipy's freqz gives for hold and decimator together.
Usage: oversampler_ref.py PROBE_DIR SOURCE_DIR
"""
import os
import subprocess
import sys

import numpy as np
from scipy import signal

# The tables as the product documents them, in decimal.
B2 = [0.00053221444647824, 0.0024754351132539, 0.0078153378239562, 0.017792134795579,
      0.032543427518109, 0.048999740833875, 0.062282697214734, 0.067366083638149,
      0.062282697214734, 0.048999740833875, 0.032543427518109, 0.017792134795579,
      0.0078153378239562, 0.0024754351132539, 0.00053221444647824]
A2 = [1.0, -4.5555043118053, 13.685221639382, -29.159832733175, 49.20577830688,
      -67.299390861976, 76.584834007182, -72.958669747268, 58.372601151317, -38.966598605163,
      21.411908524424, -9.4317976560957, 3.1772931162663, -0.74413674582528, 0.095315582532825]
B4 = [1.5582379399342e-05, -9.6712280514833e-05, 0.00032933732297232, -0.00075572875782856,
      0.0013036821407604, -0.0017837759373788, 0.0020541010188078, -0.0021196574358767,
      0.0021192176571232, -0.0021196574358767, 0.0020541010188078, -0.0017837759373788,
      0.0013036821407604, -0.00075572875782856, 0.00032933732297232, -9.6712280514833e-05,
      1.5582379399342e-05]
A4 = [1.0, -12.460179809719, 74.873364867815, -287.41409871627, 787.63918329923,
      -1632.0281388793, 2642.5458679411, -3408.3770875302, 3537.3324128565, -2962.793353683,
      1995.674151937, -1069.589834454, 447.17389968897, -141.00844505101, 31.638423884533,
      -4.5151129824693, 0.30895965448768]
TABLES = {2: (B2, A2), 4: (B4, A4)}

failures = []


def check(ok, label):
    print(("ok   " if ok else "FAIL ") + label)
    if not ok:
        failures.append(label)


def probe(probe_dir, *args, data=b""):
    out = subprocess.run([os.path.join(probe_dir, "oversampler_probe"), *map(str, args)],
                         input=data, capture_output=True, check=True)
    return np.frombuffer(out.stdout, dtype="<f8")


def through(probe_dir, factor, x, block=512):
    return probe(probe_dir, factor, block, data=np.asarray(x, "<f8").tobytes())


def extended(factor, x):
    """The decimator recursion on the held signal in numpy's extended precision."""
    b, a = (np.array(v, dtype=np.longdouble) for v in TABLES[factor])
    order = len(a) - 1
    state = np.zeros(order, dtype=np.longdouble)
    held = np.repeat(np.asarray(x, np.longdouble), factor)
    out = np.empty(len(held), dtype=np.longdouble)
    for n, v in enumerate(held):
        y = b[0] * v + state[0]
        state[:-1] = b[1:-1] * v - a[1:-1] * y + state[1:]
        state[-1] = b[-1] * v - a[-1] * y
        out[n] = y
    return out[::factor].astype(float)


def reference(factor, x):
    b, a = TABLES[factor]
    held = np.repeat(np.asarray(x, float), factor)
    return signal.lfilter(b, a, held)[::factor]


def level_db(y, freq_ratio):
    """Amplitude in dB of the sine at freq_ratio of the base rate in y, by least squares."""
    n = np.arange(len(y))
    basis = np.column_stack([np.sin(2 * np.pi * freq_ratio * n), np.cos(2 * np.pi * freq_ratio * n)])
    coef, *_ = np.linalg.lstsq(basis, y, rcond=None)
    return 20 * np.log10(np.hypot(*coef))


def main():
    probe_dir = sys.argv[1]
    tables = probe(probe_dir, "tables")
    want = np.concatenate([B2, A2, B4, A4])
    check(np.array_equal(tables, want), "tables equal the documented decimals exactly")

    rng = np.random.default_rng(7)
    for factor in (2, 4):
        impulse = np.zeros(3000)
        impulse[0] = 1.0
        step = np.ones(3000)
        noise = rng.uniform(-1, 1, 5000)
        bound = 2e-10 if factor == 2 else 1e-4
        for name, x in (("impulse", impulse), ("step", step), ("noise", noise)):
            got = through(probe_dir, factor, x, block=333)
            ref = reference(factor, x)
            exact = extended(factor, x)
            err = np.max(np.abs(got - ref))
            ours = np.max(np.abs(got - exact))
            theirs = np.max(np.abs(ref - exact))
            check(err <= bound and ours <= 3 * theirs + 1e-12,
                  f"{factor}x {name}: largest difference from lfilter {err:.3g}; from the exact "
                  f"response ours {ours:.3g}, lfilter's {theirs:.3g}")
        b, a = TABLES[factor]
        dc = np.sum(b) / np.sum(a)
        got_dc = through(probe_dir, factor, np.ones(20000))[-1]
        check(abs(got_dc - dc) < (1e-9 if factor == 2 else 5e-5) and abs(got_dc - 0.98855) < 5e-5,
              f"{factor}x DC gain {got_dc:.7f} (scipy {dc:.7f})")

        for ratio in (0.45, 0.48):
            n = np.arange(60000)
            x = np.sin(2 * np.pi * ratio * n + 0.3)
            y = through(probe_dir, factor, x)[20000:]
            measured = level_db(y, ratio)
            simulated = level_db(reference(factor, x)[20000:], ratio)
            # Hold and decimator response; the images the decimator leaves (120 dB down)
            # fold onto the tone, hence the looser bound against the formula.
            _, h = signal.freqz(b, a, [2 * np.pi * ratio / factor])
            hold = abs(np.sin(np.pi * ratio) / (factor * np.sin(np.pi * ratio / factor)))
            predicted = 20 * np.log10(abs(h[0]) * hold)
            check(abs(measured - simulated) < 1e-3 and abs(measured - predicted) < 0.1,
                  f"{factor}x sine at {ratio} of the rate: {measured:.3f} dB, "
                  f"lfilter {simulated:.3f} dB, freqz {predicted:.3f} dB")
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
