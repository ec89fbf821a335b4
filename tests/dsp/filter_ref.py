"""Checks the band filters against independent references.

Runs filter_probe (PROBE_DIR/filter_probe) and compares, for every filter type and setting:
- the coefficient targets with textbook designs (the Audio EQ Cookbook forms, scipy's butter and
  bilinear for the two-pole low pass, the matched one-pole), designed at the frequency limited to
  0.49 of the rate: relative 1e-12;
- the display response with scipy.signal.freqz of the filter's own targets, to the power of the
  section count: 0.001 dB where one section is above -80 dB (below that the closed form the
  display uses loses digits to cancellation; it must then only stay low), plus the display
  corrections (the peaking point set to the gain, the notch's deepest point at -1e6);
- the processed output with scipy.signal.sosfilt (lfilter for one-pole sections) of the same
  coefficients: maximum error below 1e-12 of the signal's peak.
Usage: filter_ref.py PROBE_DIR SOURCE_DIR
"""
import json
import math
import os
import subprocess
import sys

import numpy as np
from scipy import signal

probe = os.path.join(sys.argv[1], "filter_probe")
cases = json.loads(subprocess.run([probe], check=True, capture_output=True, text=True).stdout)

failures = []


def fail(case, what):
    failures.append("%s fs=%g f=%g g=%g q=%g bw=%g stack=%d: %s" % (
        case["name"], case["fs"], case["f"], case["g"], case["q"], case["bw"], case["stack"], what))


def design(case):
    """Textbook (b, a) of one section, or None for the master gain."""
    t, fs, g, Q, BW, N = case["type"], case["fs"], case["g"], case["q"], case["bw"], case["sections"]
    f = min(case["f"], 0.49 * fs) if t >= 4 or t == 1 else case["f"]
    w0 = 2 * math.pi * f / fs
    cw, sw = math.cos(w0), math.sin(w0)
    if t == 0:
        return None
    if t in (2, 3):
        p = math.exp(-2 * math.pi * f / fs)
        if t == 2:
            return [1 - p, 0.0], [1.0, -p]
        return [(1 + p) / 2, -(1 + p) / 2], [1.0, -p]
    if t == 1:  # peaking, bandwidth form, gain shared by the sections
        A = 10 ** (g / N / 40)
        alpha = sw * math.sinh(math.log(2) / 2 * BW * w0 / sw)
        b, a = [1 + alpha * A, -2 * cw, 1 - alpha * A], [1 + alpha / A, -2 * cw, 1 - alpha / A]
    elif t == 4:  # analogue resonant low pass through the prewarped bilinear transform
        Qa = 10 ** ((math.pi * math.sqrt(abs(g) / 40) + g / N) / 20) / math.sqrt(2)
        wa = 2 * fs * math.tan(math.pi * f / fs)
        b, a = signal.bilinear([wa * wa], [1, wa / Qa, wa * wa], fs)
        return list(b), list(a)
    elif t == 5:  # high pass whose Q follows the gain
        Qh = math.sqrt(2) * 10 ** ((math.pi * math.sqrt(abs(g) / 40) + g / N - 2 * math.pi) / 20)
        alpha = sw / (2 * Qh)
        b, a = [(1 + cw) / 2, -(1 + cw), (1 + cw) / 2], [1 + alpha, -2 * cw, 1 - alpha]
    elif t == 6:  # band reject whose cookbook Q is four times the set Q
        alpha = sw / (2 * 4 * Q)
        b, a = [1, -2 * cw, 1], [1 + alpha, -2 * cw, 1 - alpha]
    elif t == 7:  # band pass, 0 dB peak, bandwidth form
        alpha = sw * math.sinh(math.log(2) / 2 * BW * w0 / sw)
        b, a = [alpha, 0, -alpha], [1 + alpha, -2 * cw, 1 - alpha]
    elif t in (8, 9):  # shelves, gain shared by the sections
        A = 10 ** (g / N / 40)
        alpha = sw / (2 * Q)
        r = 2 * math.sqrt(A) * alpha
        if t == 8:
            b = [A * ((A + 1) - (A - 1) * cw + r), 2 * A * ((A - 1) - (A + 1) * cw),
                 A * ((A + 1) - (A - 1) * cw - r)]
            a = [(A + 1) + (A - 1) * cw + r, -2 * ((A - 1) + (A + 1) * cw), (A + 1) + (A - 1) * cw - r]
        else:
            b = [A * ((A + 1) + (A - 1) * cw + r), -2 * A * ((A - 1) + (A + 1) * cw),
                 A * ((A + 1) + (A - 1) * cw - r)]
            a = [(A + 1) - (A - 1) * cw + r, 2 * ((A - 1) - (A + 1) * cw), (A + 1) - (A - 1) * cw - r]
    b = [x / a[0] for x in b]
    a = [x / a[0] for x in a]
    return b, a


def close(x, y, rel=1e-12, abs_=1e-14):
    return all(abs(p - q) <= abs_ + rel * abs(q) for p, q in zip(x, y))


seen_types = set()
for case in cases:
    t = case["type"]
    seen_types.add(t)
    N = case["sections"]
    x = np.array([case["x0"], case["x1"]])
    y = np.array([case["y0"], case["y1"]])
    freqs = np.array(case["freqs"], dtype=np.float64)
    resp = np.array(case["resp"], dtype=np.float64)

    if case["stored_f"] != case["f"]:
        fail(case, "stored frequency changed to %r" % case["stored_f"])

    if t == 0:
        factor = case["factor"][0]
        want = 10 ** (case["g"] * float(np.float32(0.05)))
        if abs(factor - want) > 1e-12 * want:
            fail(case, "gain factor %r, want %r" % (factor, want))
        # The glide: tick k (1-based) of 100 uses 1 + k * step, tick 100 and later the target.
        k = np.arange(1, x.shape[1] + 1)
        gains = np.where(k < 100, 1 + k * ((factor - 1) / 100), factor)
        if not np.allclose(y, x * gains, rtol=1e-12, atol=0):
            fail(case, "gain output differs from the glide")
        if not np.all(resp == np.float32(case["g"])):
            fail(case, "gain response is not flat at the gain")
        continue

    b, a = np.array(case["b"]), np.array(case["a"])
    want_b, want_a = design(case)
    if not (close(b, want_b) and close(a, want_a)):
        fail(case, "coefficients %r %r, textbook %r %r" % (list(b), list(a), want_b, want_a))
    if t == 4 and case["g"] == 0:
        bb, ba = signal.butter(2, min(case["f"], 0.49 * case["fs"]) / (case["fs"] / 2))
        if not (close(b, bb, 1e-10) and close(a, ba, 1e-10)):
            fail(case, "2P lowpass at 0 dB is not Butterworth: %r %r vs %r %r" % (b, a, bb, ba))

    # Stability of the designed sections.
    if np.any(np.abs(np.roots(a)) >= 1):
        fail(case, "unstable poles %r" % np.roots(a))

    # Display response. One-pole displays work from targets rounded to single precision.
    rb, ra = (b, a) if len(b) == 3 else (b.astype(np.float32).astype(np.float64),
                                         a.astype(np.float32).astype(np.float64))
    _, h = signal.freqz(rb, ra, worN=2 * np.pi * freqs / case["fs"])
    power = np.abs(h) ** 2
    with np.errstate(divide="ignore"):
        ref = N * 10 * np.log10(power)
    corrected = set()
    if t == 1:
        dist = np.abs(freqs.astype(np.float32) - np.float32(case["f"]))
        i = int(np.argmin(dist))
        if 0 < i < len(freqs) - 1:
            corrected.add(i)
            if resp[i] != np.float32(case["g"]):
                fail(case, "peaking point %d is %r, not the gain" % (i, resp[i]))
    if t == 6:
        i = int(np.argmin(resp))
        if 0 < i < len(freqs) - 1:
            corrected.add(i)
            if resp[i] != -1e6:
                fail(case, "deepest notch point is %r, not -1e6" % resp[i])
            if int(np.argmin(np.where(np.arange(len(ref)) == i, -np.inf, ref))) != i:
                fail(case, "notch correction not at the deepest point")
    for i in range(len(freqs)):
        if i in corrected:
            continue
        if power[i] >= 1e-8:
            if not abs(resp[i] - ref[i]) <= 0.001:
                fail(case, "response at %g Hz is %r dB, freqz %r dB" % (freqs[i], resp[i], ref[i]))
                break
        elif not (resp[i] <= N * -79 or resp[i] == -1000):
            fail(case, "response at %g Hz is %r dB, freqz %r dB" % (freqs[i], resp[i], ref[i]))
            break

    # Processing against scipy with the same coefficients.
    if len(b) == 3:
        sos = np.tile(np.concatenate([b, a]), (N, 1))
        want = signal.sosfilt(sos, x, axis=1)
    else:
        want = x
        for _ in range(N):
            want = signal.lfilter(b, a, want, axis=1)
    err = np.max(np.abs(y - want))
    if not err <= 1e-12 * max(1.0, np.max(np.abs(want))):
        fail(case, "output differs from sosfilt by %g" % err)

if seen_types != set(range(10)):
    failures.append("probe covered types %r" % sorted(seen_types))

for line in failures:
    print("FAIL", line)
print("%d cases, %d failures" % (len(cases), len(failures)))
sys.exit(1 if failures else 0)
