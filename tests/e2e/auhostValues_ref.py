"""auhost --set: host values and values as the unit shows them, refused values, names and ids
with a message a user can act on, params after a preset, and status messages in words."""

import os
import sys

import numpy as np

from e2eCommon import check, main

RATE = 44100


def rows(host, *options):
    """params after the options: {id: (name, unit, min, max, default, value, text)}."""
    lines = host.run("params", *options).stdout.splitlines()[1:]
    out = {}
    for line in lines:
        fields = line.split("\t")
        out[int(fields[0])] = tuple(fields[1:])
    return out


def shown_number(text):
    """The number at the start of a value text ("80.0000 Hz" -> 80.0)."""
    return float(text.split()[0])


def test_values_with_units_reach_the_value_they_name(host):
    cases = [
        # setting, parameter id, the number shown afterwards (or the text), its unit
        ("F0 Freq=80 Hz", 18, 80.0, "Hz"),
        ("F0 Freq=1234.5Hz", 18, 1234.5, "Hz"),
        ("F0 Gain=-3 dB", 19, -3.0, "dB"),
        ("F0 Gain = 12.25 dB", 19, 12.25, "dB"),
        ("F0 Bandwidth=2.5 8va", 20, 2.5, "8va"),
        ("Oversample=4x", 0, "4x", None),
        ("F0 Stack=2x", 22, "2x", None),
        ("Clip Type=hard", 8, "Hard", None),
        ("FFT Res=16k smp", 6, "16k smp", None),
        ("Filter View=20 dB", 4, "20dB", None),
        ("16=Peaking EQ", 16, "Peaking EQ", None),
    ]
    for setting, pid, shown, unit in cases:
        text = rows(host, "--set", setting)[pid][6]
        if unit is None:
            check(text == shown, (setting, text))
        else:
            check(text.split()[1] == unit, (setting, text))
            # To the text's own precision: six significant digits.
            check(abs(shown_number(text) - shown) <= 1e-5 * max(1.0, abs(shown)), (setting, text))


def test_a_plain_number_stays_the_host_value(host):
    params = rows(host, "--set", "F0 Gain=0.25", "--set", "Oversample=0", "--set", "2=3")
    check(float(params[19][5]) == 0.25, params[19])
    check(abs(shown_number(params[19][6]) + 20.0) < 1e-4, params[19])  # -40 dB + 80 dB x 0.25
    check(params[0][6] == "1x", params[0])
    check(params[2][6] == "3", params[2])


def test_a_gain_in_decibels_scales_the_rendered_audio(host):
    # Band 0 is a master gain: -6 dB as the unit shows it scales the output by 0.501 against a
    # render at 0 dB, within 0.001 dB.
    t = np.arange(RATE // 2) / RATE
    src = host.write_wav("in.wav", 0.25 * np.sin(2 * np.pi * 440 * t))
    level = {}
    for gain in ("0 dB", "-6 dB"):
        dst = host.path("out.wav")
        host.run("render", src, dst, "--set", "F0 Gain=" + gain, "--tail", "0")
        settled = host.read_wav(dst)[1][RATE // 4:, 0].astype(np.float64)  # after the glide
        level[gain] = np.sqrt(np.mean(settled ** 2))
    check(abs(20 * np.log10(level["-6 dB"] / level["0 dB"]) + 6.0) < 1e-3, level)


def test_refused_values_names_and_ids_say_why(host):
    cases = [
        # setting, texts the message must hold
        ("F0 Gain=6", ["F0 Gain", "0 to 1", "continuous", '"-40.0000 dB"', '"40.0000 dB"']),
        ("F0 Gain=-0.5", ["outside", "0 to 1"]),
        ("F0 Gain=nan", ["not a finite number", "0 to 1"]),
        ("F0 Gain=inf dB", ["F0 Gain", "0 to 1"]),
        ("Oversample=5", ["Oversample", "0 to 2", "discrete", '0 "1x"', '1 "2x"', '2 "4x"']),
        ("Oversample=8x", ['no value "8x"', '"1x"', '"2x"', '"4x"']),
        ("F0 Freq=80000 Hz", ["80000 Hz is outside", "F0 Freq", "Hz"]),
        ("F0 Freq=80 dB", ["F0 Freq shows its values in Hz"]),
        ("F0 Q=2 x", ["without a unit", "0 to 1"]),
        ("700=1", ["no parameter 700"]),
        ("-=1", ["parameters are named '-'", " 2 10 11 12 13 14 15 16 23 "]),
        ("No Such Parameter=1", ["No Such Parameter"]),
    ]
    for setting, wanted in cases:
        out = host.path("state.aupreset")
        done = host.run("save", out, "--set", setting, ok=False)
        lines = done.stderr.strip().splitlines()
        check(done.returncode == 1 and len(lines) == 1, (setting, done.returncode, done.stderr))
        check(lines[0].startswith('auhost: --set "'), (setting, lines[0]))
        for text in wanted:
            check(text in lines[0], (setting, text, lines[0]))
        check(not os.path.exists(out), (setting, "the refused run wrote its output"))


def texts(params):
    return {pid: row[6] for pid, row in params.items()}


def test_params_shows_what_a_preset_sets(host):
    plain = texts(rows(host))
    preset = texts(rows(host, "--preset", "6"))
    check(preset[0] == "4x" and preset[2] == "4" and preset[8] == "Asym", preset)
    changed = [pid for pid in plain if plain[pid] != preset[pid]]
    check(len(changed) > 10, changed)
    # The same texts as the preset's saved state (whose record rounds values by a float step).
    state = host.path("master-eq.aupreset")
    host.run("save", state, "--preset", "6")
    check(texts(rows(host, "--state", state)) == preset, "the saved preset shows other values")
    # Sets come after the preset.
    check(rows(host, "--preset", "6", "--set", "Oversample=1x")[0][6] == "1x", "set after preset")


def test_statuses_and_refused_configurations_are_named(host):
    done = host.run("save", host.path("x.aupreset"), "--preset", "99", ok=False)
    check("invalid property value (-10851)" in done.stderr, done.stderr)
    src = host.write_wav("stereo.wav", np.zeros((100, 2)))
    done = host.run("render", src, host.path("o.wav"), "--config", "2:4", ok=False)
    check("format not supported (-10868)" in done.stderr, done.stderr)
    check("(1,1) (1,2) (2,2)" in done.stderr, done.stderr)
    check(not os.path.exists(host.path("o.wav")), "a refused configuration wrote its output")
    # A unit without an input is never meant: refused before the bundle is loaded.
    done = host.run("render", src, host.path("o.wav"), "--config", "0:2", ok=False)
    check(done.returncode == 2 and "input" in done.stderr, done.stderr)


def test_options_belong_to_their_commands(host):
    cases = [(["info", "--set", "0=1"], "--set belongs to params, render, save and editor"),
             (["save", host.path("s.aupreset"), "--block", "64"], "--block belongs to render"),
             (["render", "a.wav", "b.wav", "--input", "c.wav"], "--input belongs to editor")]
    for args, wanted in cases:
        done = host.run(*args, ok=False)
        check(done.returncode == 2 and wanted in done.stderr, (args, done.stderr))
    usage = host.run("help").stdout
    check("VALUE is the parameter's host value" in usage and "0 to N-1" in usage, usage)


if __name__ == "__main__":
    main(sys.argv)
