"""auhost editor: the effect's view opened offscreen, painted by its timers, written as a PNG."""

import struct
import sys
import zlib

import numpy as np
from scipy import signal

from e2eCommon import check, main

# The analyser colours over the white window: spectrum blue, green and red at alpha 120.
SPECTRUM_COLOURS = {"blue": (143, 173, 225), "green": (140, 229, 173), "red": (210, 140, 154)}


def read_png(path):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", data[:8])
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    check(depth == 8 and colour in (2, 6), header)
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def test_the_picture_is_the_720_by_445_window(host):
    path = host.path("editor.png")
    host.run("editor", path)
    width, height, rows = read_png(path)
    check((width, height) == (720, 445), (width, height))
    colours = {pixel for row in rows for pixel in row}
    # A painted window: the white background, the dark text and frame colour, the accent.
    check((255, 255, 255) in colours, "no white background")
    check(any(max(c) < 120 for c in colours), "no dark text or lines")
    check(any(r > 200 and 100 < g < 200 and b < 120 for (r, g, b) in colours), "no accent fill")


def test_the_picture_is_the_same_every_run_and_in_every_host(host):
    first = host.path("first.png")
    host.run("editor", first)
    for host_id in ("de.TCWorks.SparkXL", "com.apple.logic.pro", "com.emagic.Logic"):
        again = host.path(host_id + ".png")
        host.run("--host-id", host_id, "--host-version", "6.4", "editor", again)
        check(read_png(again)[:2] == (720, 445), host_id)
        with open(first, "rb") as a, open(again, "rb") as b:
            check(a.read() == b.read(), "the picture differs in " + host_id)


def test_a_preset_applied_before_the_view_opens_shows_its_bands(host):
    plain, preset = host.path("plain.png"), host.path("master-eq.png")
    host.run("editor", plain)
    host.run("editor", preset, "--preset", "6")
    _, _, before = read_png(plain)
    _, _, after = read_png(preset)
    # Master EQ's bands lift and cut the curve, which shows as rows of the curve area that
    # differ from the flat curve of the default state.
    changed = sum(1 for y in range(381) if before[y][9:] != after[y][9:])
    check(changed > 20, "the curve area hardly changed: %d rows" % changed)


def spectrum_pixels(rows):
    """How many pixels of each spectrum colour (within 2 per channel) the curve view holds."""
    counts = dict.fromkeys(SPECTRUM_COLOURS, 0)
    for y in range(381):
        for pixel in rows[y][9:720]:
            for name, colour in SPECTRUM_COLOURS.items():
                if all(abs(a - b) <= 2 for a, b in zip(pixel, colour)):
                    counts[name] += 1
    return counts


def test_the_analysers_show_the_spectra_of_the_input(host):
    # Left noise below 500 Hz, right noise above 2 kHz: in the "L&R" view of Master EQ the left
    # channel is louder (green) at low frequencies and the right one (red) at high ones, over a
    # blue floor where both are heard.
    noise = np.random.default_rng(14).uniform(-0.5, 0.5, (44100, 2))
    low = signal.sosfilt(signal.butter(4, 500, "lowpass", fs=44100, output="sos"), noise[:, 0])
    high = signal.sosfilt(signal.butter(4, 2000, "highpass", fs=44100, output="sos"), noise[:, 1])
    src = host.write_wav("low-and-high.wav", np.stack([low, high], 1))
    cases = [("the default window", [], ["blue"]),
             ("Master EQ, L&R", ["--preset", "6"], ["blue", "green", "red"])]
    for what, options, colours in cases:
        silent, heard = host.path("silent.png"), host.path("heard.png")
        host.run("editor", silent, *options)
        host.run("editor", heard, *options, "--input", src)
        before = spectrum_pixels(read_png(silent)[2])
        after = spectrum_pixels(read_png(heard)[2])
        check(all(n == 0 for n in before.values()), (what, before))
        for name in colours:
            check(after[name] > 500, (what, after))


def test_an_unwritable_picture_fails_with_one_line(host):
    done = host.run("editor", host.path("no/such/folder/editor.png"), ok=False)
    lines = done.stderr.strip().splitlines()
    check(len(lines) == 1 and lines[0].startswith("auhost: ") and "editor.png" in lines[0],
          done.stderr)


if __name__ == "__main__":
    main(sys.argv)
