"""auhost render: WAV in, 32-bit float WAV out through the effect."""

import re
import sys

import numpy as np

from e2eCommon import check, main

RATE = 44100


def sine(frames, channels, freq=1000.0, amp=0.25):
    t = np.arange(frames) / RATE
    return np.stack([amp * np.sin(2 * np.pi * freq * (c + 1) * t) for c in range(channels)], 1)


def reported_ring_out(host):
    out = host.run("info").stdout
    latency = float(re.search(r"^latency: (\S+) s$", out, re.M).group(1))
    tail = float(re.search(r"^tail: (\S+) s$", out, re.M).group(1))
    return latency + tail


def test_bypass_renders_the_input_and_the_default_tail(host):
    data = sine(3000, 2)
    src = host.write_wav("in.wav", data)
    dst = host.path("out.wav")
    host.run("render", src, dst, "--bypass", "--block", "512,100,37")
    rate, out = host.read_wav(dst)
    check(rate == RATE and out.dtype == np.float32 and out.shape[1] == 2, (rate, out.shape))
    expected_frames = 3000 + round(reported_ring_out(host) * RATE)
    check(out.shape[0] == expected_frames, (out.shape, expected_frames))
    check(np.array_equal(out[:3000], data.astype(np.float32)), "bypass changed the audio")
    check(not np.any(out[3000:]), "the tail after the input is not silent")


def test_the_effect_processes_a_mono_file_into_stereo(host):
    data = sine(4410, 1)
    src = host.write_wav("mono.wav", data[:, 0])
    dst = host.path("stereo.wav")
    host.run("render", src, dst, "--config", "1:2", "--tail", "0")
    _, out = host.read_wav(dst)
    check(out.shape == (4410, 2), out.shape)
    check(np.all(np.isfinite(out)), "non-finite samples")
    check(np.array_equal(out[:, 0], out[:, 1]), "the two outputs of a mono input differ")
    # The default settings leave the level as it is (within 1 dB).
    rms_in = np.sqrt(np.mean(data[1000:, 0] ** 2))
    rms_out = np.sqrt(np.mean(out[1000:, 0].astype(np.float64) ** 2))
    check(abs(20 * np.log10(rms_out / rms_in)) < 1.0, (rms_in, rms_out))


def test_block_sizes_do_not_change_the_result(host):
    data = sine(5000, 2)
    src = host.write_wav("in.wav", data)
    outs = []
    for blocks in ("512", "64,1000,7", "4096"):
        dst = host.path(f"out-{blocks.replace(',', '_')}.wav")
        host.run("render", src, dst, "--block", blocks, "--tail", "0.01")
        outs.append(host.read_wav(dst)[1])
    for other in outs[1:]:
        check(other.shape == outs[0].shape, (other.shape, outs[0].shape))
        check(np.allclose(other, outs[0], atol=1e-6), "block sizes change the output")


def noise(frames, channels, amp=0.5, seed=3):
    return np.random.default_rng(seed).uniform(-amp, amp, (frames, channels))


def test_the_default_tail_lets_a_ring_out_decay(host):
    # A resonant preset without clipping rings for seconds after its input; by default the render
    # goes on until the output has stayed below -120 dBFS for 0.1 s, not for the reported tail.
    sound = RATE // 4
    src = host.write_wav("in.wav", noise(sound, 2))
    dst = host.path("out.wav")
    host.run("render", src, dst, "--preset", "4", "--set", "Clip Type=0", "--block", "512,77")
    _, out = host.read_wav(dst)
    level = np.max(np.abs(out.astype(np.float64)), axis=1)
    reported = round(reported_ring_out(host) * RATE)
    check(out.shape[0] > sound + reported, (out.shape, sound + reported))
    check(out.shape[0] < sound + 30 * RATE, out.shape)
    # Still ringing where the reported tail ends; the last 0.1 s below -120 dBFS, and the frame
    # before them not.
    check(np.max(level[sound + reported - RATE // 20 : sound + reported]) > 1e-3, "no ring-out")
    quiet = RATE // 10
    check(np.all(level[-quiet:] < 1e-6), np.max(level[-quiet:]))
    check(level[-quiet - 1] >= 1e-6, level[-quiet - 1])


def test_an_output_that_never_decays_stops_after_30_seconds(host):
    # With clipping on, the clipper's slow bias leaves a residue above -120 dBFS for good.
    src = host.write_wav("in.wav", noise(RATE // 10, 1))
    dst = host.path("out.wav")
    host.run("render", src, dst, "--set", "Clip Type=1", "--block", "4096")
    _, out = host.read_wav(dst)
    check(out.shape[0] == RATE // 10 + 30 * RATE, out.shape)


def test_an_explicit_tail_is_exactly_that_long(host):
    src = host.write_wav("in.wav", noise(3000, 2))
    dst = host.path("out.wav")
    host.run("render", src, dst, "--preset", "4", "--tail", "1.5", "--block", "1000")
    _, out = host.read_wav(dst)
    check(out.shape[0] == 3000 + round(1.5 * RATE), out.shape)


def test_non_finite_input_samples_are_taken_as_silence(host):
    # auhost passes the file's samples on as they are; the effect takes NaN and infinities as
    # silence, so the render equals the one of the file with zeros there, and is finite.
    data = noise(6000, 2).astype(np.float32)
    spots = [10, 2000, 2001, 4500]
    zeros = data.copy()
    zeros[spots, 0] = 0.0
    zeros[spots, 1] = 0.0
    bad = data.copy()
    bad[spots, 0] = [np.nan, np.inf, -np.inf, np.nan]
    bad[spots, 1] = [np.inf, np.nan, np.nan, -np.inf]
    outs = []
    for name, samples in (("zeros", zeros), ("bad", bad)):
        dst = host.path(name + "-out.wav")
        host.run("render", host.write_wav(name + ".wav", samples), dst, "--preset", "6",
                 "--tail", "0.2")
        outs.append(host.read_wav(dst)[1])
    check(np.all(np.isfinite(outs[1])), "non-finite output")
    check(np.array_equal(outs[0], outs[1]), "non-finite input samples differ from silence")


def test_unknown_parameter_names_and_bad_files_fail(host):
    src = host.write_wav("in.wav", sine(100, 1))
    done = host.run("render", src, host.path("o.wav"), "--set", "No Such Parameter=1", ok=False)
    check("No Such Parameter" in done.stderr, done.stderr)
    bad = host.path("bad.wav")
    with open(bad, "wb") as f:
        f.write(b"RIFF\x10\x00\x00\x00WAVEjunk")
    done = host.run("render", bad, host.path("o.wav"), ok=False)
    check(done.stderr.startswith("auhost: "), done.stderr)


if __name__ == "__main__":
    main(sys.argv)
