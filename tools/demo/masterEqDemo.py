#!/usr/bin/env python3
"""Demonstration of the equaliser: renders a generated test signal through the factory preset
"Master EQ" with the test host, draws the "Master EQ" editor window whose analysers have heard
that output, and reports where the results are and how loud input and output are.

    masterEqDemo.py AUHOST OUTPUT_FOLDER [--bundle PATH]

The signal is stereo at 48 kHz: two seconds of white noise, then a three-second logarithmic
sine sweep from 20 Hz to 20 kHz. Only the standard library is used.
"""
import math
import os
import random
import struct
import subprocess
import sys

RATE = 48000
MASTER_EQ = 6  # factory preset number


def write_float_wav(path, channels):
    frames = len(channels[0])
    data = bytearray()
    for i in range(frames):
        for ch in channels:
            data += struct.pack("<f", ch[i])
    block = 4 * len(channels)
    header = b"RIFF" + struct.pack("<I", 4 + 26 + 8 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 18, 3, len(channels), RATE, RATE * block, block, 32)
    header += struct.pack("<H", 0)
    with open(path, "wb") as f:
        f.write(header + b"data" + struct.pack("<I", len(data)) + data)


def read_float_wav(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    if fmt is None or data is None or fmt[5] != 32:
        raise ValueError(path + " is not a 32-bit float WAV file")
    n = fmt[1]
    samples = struct.unpack("<%df" % (len(data) // 4), data)
    return [samples[c::n] for c in range(n)]


def levels(channels):
    peak = max(abs(s) for ch in channels for s in ch)
    count = sum(len(ch) for ch in channels)
    rms = math.sqrt(sum(s * s for ch in channels for s in ch) / count)
    db = lambda v: "-inf" if v <= 0 else "%.1f" % (20 * math.log10(v))
    return "peak %s dBFS, RMS %s dBFS" % (db(peak), db(rms))


def test_signal():
    rng = random.Random(20240)
    noise = [rng.uniform(-0.25, 0.25) for _ in range(2 * RATE)]
    sweep_frames = 3 * RATE
    f0, f1 = 20.0, 20000.0
    k = math.log(f1 / f0)
    duration = sweep_frames / RATE
    sweep = [0.5 * math.sin(2 * math.pi * f0 * duration / k * (math.exp(k * i / sweep_frames) - 1))
             for i in range(sweep_frames)]
    left = noise + sweep
    right = [rng.uniform(-0.25, 0.25) for _ in range(2 * RATE)] + sweep
    return [left, right]


def shown(path):
    """A path as the user can use it from the current folder: relative inside it."""
    relative = os.path.relpath(path)
    return path if relative.startswith("..") else relative


def run(command, what):
    done = subprocess.run(command)
    if done.returncode != 0:
        print("demo: auhost %s failed with status %d" % (what, done.returncode), file=sys.stderr)
    return done.returncode


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    auhost, folder = argv[1], argv[2]
    extra = argv[3:]
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(folder, "demo-input.wav")
    result = os.path.join(folder, "demo-master-eq.wav")
    picture = os.path.join(folder, "editor.png")
    signal = test_signal()
    write_float_wav(source, signal)
    preset = ["--preset", str(MASTER_EQ)]
    status = run([auhost] + extra + ["render", source, result] + preset, "render")
    if status == 0:
        # The preset's analysers listen to the output, so the window shows what was rendered.
        status = run([auhost] + extra + ["editor", picture, "--input", source] + preset, "editor")
    if status != 0:
        return status
    output = read_float_wav(result)
    print("Rendered 5 s of noise and a 20 Hz - 20 kHz sweep (stereo, 48 kHz) through the "
          "factory preset \"Master EQ\".")
    print("  input:  %s\n          %s" % (shown(source), levels(signal)))
    print("  output: %s\n          %s" % (shown(result), levels(output)))
    print("  editor: %s\n          the \"Master EQ\" window, its analysers having heard the output"
          % shown(picture))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
