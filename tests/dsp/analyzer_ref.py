"""The analyser's held spectrum against numpy.

A model of the analyser written with numpy: a ring of the last N samples, a transform every
hop samples (numpy.blackman window, numpy.fft.rfft), power (|X|^2 with the Nyquist term added
into bin 0) scaled by (2/N)^2, and at each peak update the held peaks decayed in single
precision and raised to the new power. Feeding schedules of several block sizes, rates,
sizes and decays must give the same peaks, counters and new-frame flag as the probe.
Usage: analyzer_ref.py PROBE_DIR SOURCE_DIR
"""
import os
import subprocess
import sys

import numpy as np

failures = []


def check(ok, label):
    print(("ok   " if ok else "FAIL ") + label)
    if not ok:
        failures.append(label)


def probe(probe_dir, rate, size, decay, block, x):
    out = subprocess.run(
        [os.path.join(probe_dir, "analyzer_probe"), str(rate), str(size), str(decay), str(block)],
        input=np.asarray(x, "<f8").tobytes(), capture_output=True, check=True).stdout
    peaks = np.frombuffer(out[: 4 * (size // 2)], dtype="<f4")
    tail = np.frombuffer(out[4 * (size // 2):], dtype="<i4")
    return peaks, tail


def model(rate, size, decay, block, x):
    hop = int(rate / 20.0)
    h = size // 2
    window = np.blackman(size)
    peaks = np.full(h, np.float32(1e-16), dtype=np.float32)
    since_transform, since_update, write = 0, -(hop // 2), 0
    ring = np.zeros(size)
    spectrum = None
    new_frame = False
    t = np.float32(np.float32(np.float32(hop) * np.float32(decay)) / rate)
    g = np.float32(10.0 ** float(np.float32(-0.1) * t))
    g2 = np.float32(g * g)
    pos = 0
    for start in range(0, len(x), block):
        n = min(block, len(x) - start)
        while n > 0:
            chunk = min(n, size - write, hop - since_transform)
            ring[write : write + chunk] = x[pos : pos + chunk]
            write = (write + chunk) % size
            since_transform += chunk
            if since_transform >= hop:
                frame = np.concatenate([ring[write:], ring[:write]]) * window
                spectrum = np.fft.rfft(frame)
                since_transform = 0
            since_update += chunk
            if since_update >= hop:
                power = np.abs(spectrum[:h]) ** 2
                power[0] += spectrum[h].real ** 2
                power *= (1.0 / h) ** 2
                peaks = (peaks * g2).astype(np.float32) + np.float32(1e-18)
                peaks = np.maximum(peaks, power.astype(np.float32))
                if float(peaks.max()) >= 1e-15:
                    new_frame = True
                since_update = 0
            pos += chunk
            n -= chunk
    return peaks, np.array([since_transform, since_update, write, int(new_frame)])


def main():
    probe_dir = sys.argv[1]
    rng = np.random.default_rng(11)
    cases = [
        (48000.0, 4096, 30.0, 512, 2.0),
        (44100.0, 8192, 10.0, 1, 0.3),
        (44100.0, 32768, 120.0, 1000, 1.5),
        (96000.0, 16384, 0.0, 4096, 1.0),
        (192000.0, 4096, 100.0, 333, 0.6),
    ]
    for rate, size, decay, block, seconds in cases:
        n = int(rate * seconds)
        i = np.arange(n)
        x = (0.4 * np.sin(2 * np.pi * 1234.5 * i / rate) + 0.05 * rng.standard_normal(n)
             + 0.2 * np.sin(2 * np.pi * (50 + 2000 * i / n) * i / rate))
        x[n // 2 :] *= 0.1  # a drop, so the decay shows
        got, tail = probe(probe_dir, rate, size, decay, block, x)
        want, want_tail = model(rate, size, decay, block, x)
        rel = np.max(np.abs(got - want) / np.maximum(want, 1e-30))
        label = f"rate {rate:.0f} N {size} decay {decay} block {block}"
        check(rel <= 1e-5 and want.max() > 1e-5,
              f"{label}: peaks within {rel:.2g} relative (largest {want.max():.4g})")
        check(np.array_equal(tail, want_tail), f"{label}: counters {tail.tolist()} (model {want_tail.tolist()})")
    if failures:
        sys.exit(1)


if __name__ == "__main__":
    main()
