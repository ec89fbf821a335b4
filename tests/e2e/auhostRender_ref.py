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
