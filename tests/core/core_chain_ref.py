"""The equaliser with every band bypassed is the oversampler's hold followed by its decimator
(scipy.signal.lfilter with the decimator tables, one output kept per group); at 1x it is the
identity. Compares the probe's output with that reference: to 1e-6 (float output) at 1x and
2x; to 1e-4 at 4x, where the order-16 decimator, run as one section, amplifies the rounding of
double arithmetic to about 1e-5 in any implementation (scipy's own result is that far from a
long-double evaluation)."""
import subprocess
import sys

import numpy as np
from scipy.signal import lfilter

probe_dir, source_dir = sys.argv[1], sys.argv[2]


# The decimators' elliptic lowpass tables (a0 = 1), numerators symmetric.
B2 = [0.00053221444647824, 0.0024754351132539, 0.0078153378239562, 0.017792134795579,
      0.032543427518109, 0.048999740833875, 0.062282697214734, 0.067366083638149]
B2 = np.array(B2 + B2[-2::-1])
A2 = np.array([1.0, -4.5555043118053, 13.685221639382, -29.159832733175, 49.20577830688,
               -67.299390861976, 76.584834007182, -72.958669747268, 58.372601151317,
               -38.966598605163, 21.411908524424, -9.4317976560957, 3.1772931162663,
               -0.74413674582528, 0.095315582532825])
B4 = [1.5582379399342e-05, -9.6712280514833e-05, 0.00032933732297232, -0.00075572875782856,
      0.0013036821407604, -0.0017837759373788, 0.0020541010188078, -0.0021196574358767,
      0.0021192176571232]
B4 = np.array(B4 + B4[-2::-1])
A4 = np.array([1.0, -12.460179809719, 74.873364867815, -287.41409871627, 787.63918329923,
               -1632.0281388793, 2642.5458679411, -3408.3770875302, 3537.3324128565,
               -2962.793353683, 1995.674151937, -1069.589834454, 447.17389968897,
               -141.00844505101, 31.638423884533, -4.5151129824693, 0.30895965448768])


failures = 0
for mode, factor, tolerance in ((0, 1, 1e-6), (1, 2, 1e-6), (2, 4, 1e-4)):
    out = subprocess.run([probe_dir + "/core_chain_probe", str(mode), "4000"], check=True,
                         capture_output=True, text=True).stdout
    data = np.array([[float(v) for v in line.split()] for line in out.splitlines()])
    x, y = data[:, 0], data[:, 1]
    if factor == 1:
        expected = x
    else:
        b, a = (B2, A2) if factor == 2 else (B4, A4)
        held = np.repeat(x, factor)
        expected = lfilter(b, a, held)[::factor]
    error = np.max(np.abs(y - expected))
    print("factor %d: largest difference %.3g" % (factor, error))
    if not error <= tolerance:
        failures += 1
sys.exit(1 if failures else 0)
