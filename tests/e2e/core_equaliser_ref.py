"""The equaliser through auhost: factory presets saved as program records, saved states that
render what they were saved from, a peaking band's gain and the matching delay."""

import math
import plistlib
import sys

import numpy as np

from e2eCommon import check, main

RATE = 44100
PRESETS = ["Init", "MS Spread", "50Hz Hum Removal", "60Hz Hum Removal", "C Major Reso",
           "Black Penta Reso", "Master EQ", "96dB Bandpass"]


def band(k, offset):
    return 16 + 10 * k + offset


def frequency_value(hz):
    """The normalised value of a frequency parameter (20 Hz to 0.48 of the rate, logarithmic)."""
    return math.log(hz / 20.0) / math.log(0.48 * RATE / 20.0)


def noise(frames, channels, seed=3):
    return np.random.default_rng(seed).uniform(-0.3, 0.3, (frames, channels))


def test_each_factory_preset_saves_as_a_program_record(host):
    for number, name in enumerate(PRESETS):
        path = host.path(f"preset{number}.aupreset")
        host.run("save", path, "--preset", str(number))
        with open(path, "rb") as f:
            chunk = plistlib.load(f)["mChunkData"]
        check(len(chunk) == 2672, (name, len(chunk)))
        check(chunk[:4] == b"\x00\x00\x00\x03", (name, chunk[:4]))
        check(chunk[16:16 + len(name)] == name.encode() and chunk[16 + len(name)] == 0,
              (name, chunk[16:44]))
        check(not any(chunk[4:16]) and not any(chunk[44:48]), (name, "reserved bytes"))


def test_a_saved_state_renders_what_it_was_saved_from(host):
    settings = ["--preset", "6", "--set", f"{band(2, 3)}=0.3", "--set", "Stereo Mode=1",
                "--set", f"{band(1, 2)}={frequency_value(90.0)}"]
    state = host.path("state.aupreset")
    host.run("save", state, *settings)
    src = host.write_wav("in.wav", noise(20000, 2))
    direct, restored = host.path("direct.wav"), host.path("restored.wav")
    host.run("render", src, direct, *settings, "--tail", "0.1")
    host.run("render", src, restored, "--state", state, "--tail", "0.1")
    a, b = host.read_wav(direct)[1], host.read_wav(restored)[1]
    check(a.shape == b.shape, (a.shape, b.shape))
    check(np.array_equal(a, b), f"largest difference {np.max(np.abs(a - b))}")
    default = host.path("default.wav")
    host.run("render", src, default, "--tail", "0.1")
    check(not np.array_equal(host.read_wav(default)[1], a), "the settings changed nothing")


def test_a_peaking_band_lifts_its_centre_frequency(host):
    t = np.arange(RATE) / RATE
    tone = 0.1 * np.sin(2 * np.pi * 1000.0 * t)
    src = host.write_wav("tone.wav", np.stack([tone, tone], 1))
    dst = host.path("lifted.wav")
    host.run("render", src, dst, "--tail", "0",
             "--set", "Oversample=0", "--set", f"{band(1, 0)}=1",
             "--set", f"{band(1, 2)}={frequency_value(1000.0)}",
             "--set", f"{band(1, 3)}={(12.0 + 40.0) / 80.0}", "--set", "2=2")
    out = host.read_wav(dst)[1].astype(np.float64)
    gain = 20 * np.log10(np.sqrt(np.mean(out[RATE // 2:, 0] ** 2)) /
                         np.sqrt(np.mean(tone[RATE // 2:] ** 2)))
    check(abs(gain - 12.0) < 0.05, f"gain at the centre {gain:.3f} dB")


def test_the_matching_delay_shifts_an_impulse_by_half_the_analysis_size(host):
    data = np.zeros((6000, 2))
    data[10, 0] = 0.5
    data[20, 1] = -0.25
    src = host.write_wav("impulse.wav", data)
    dst = host.path("delayed.wav")
    host.run("render", src, dst, "--tail", "0", "--set", "Oversample=0",
             "--set", "Match FFT Delay=1", "--set", f"{band(0, 1)}=1")
    out = host.read_wav(dst)[1]
    expected = np.zeros_like(out)
    expected[10 + 4096, 0] = 0.5
    expected[20 + 4096, 1] = -0.25
    check(np.array_equal(out, expected.astype(np.float32)),
          f"output peaks at {np.argmax(np.abs(out[:, 0]))} and {np.argmax(np.abs(out[:, 1]))}")


if __name__ == "__main__":
    main(sys.argv)
