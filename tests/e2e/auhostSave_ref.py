"""auhost save: the class-info state as an XML property list, and its use with --state."""

import os
import plistlib
import random
import re
import struct
import sys

from e2eCommon import check, main


def fourcc(text):
    return int.from_bytes(text.encode("ascii"), "big")


def load(path):
    with open(path, "rb") as f:
        head = f.read(64)
        f.seek(0)
        check(head.startswith(b"<?xml"), head)
        return plistlib.load(f)


def test_the_saved_state_is_a_class_info_dictionary_with_the_chunk(host):
    path = host.path("state.aupreset")
    host.run("save", path)
    state = load(path)
    check(state["type"] == fourcc("aufx"), state.get("type"))
    check(state["subtype"] == fourcc("bwKQ"), state.get("subtype"))
    check(state["manufacturer"] == fourcc("BrWl"), state.get("manufacturer"))
    check(isinstance(state["version"], int), state.get("version"))
    check(isinstance(state["data"], bytes), type(state.get("data")))
    check(isinstance(state["mChunkData"], bytes) and len(state["mChunkData"]) > 0,
          type(state.get("mChunkData")))


def test_state_preset_and_sets_round_trip(host):
    first = host.path("first.aupreset")
    host.run("save", first, "--preset", "1", "--set", "0=0.25")
    again = host.path("again.aupreset")
    host.run("save", again, "--state", first)
    a, b = load(first), load(again)
    check(a["mChunkData"] == b["mChunkData"], "the chunk did not survive --state")
    default = load_default(host)
    check(a["mChunkData"] != default["mChunkData"], "--preset and --set changed nothing")
    presets = re.findall(r"^  (\d+) (.+)$",
                         host.run("info").stdout.split("factory presets:")[1], re.M)
    check(a.get("name") == dict(presets)["1"], (a.get("name"), presets))


def load_default(host):
    path = host.path("default.aupreset")
    host.run("save", path)
    return load(path)


def test_bad_state_files_and_presets_fail(host):
    junk = host.path("junk.aupreset")
    with open(junk, "w") as f:
        f.write("<plist><dict><key>type</key>")
    done = host.run("save", host.path("x.aupreset"), "--state", junk, ok=False)
    check(done.stderr.startswith("auhost: ") and "junk.aupreset" in done.stderr, done.stderr)
    other = host.path("other.aupreset")
    with open(other, "wb") as f:
        plistlib.dump({"type": 1, "subtype": 2, "manufacturer": 3, "version": 0, "data": b""}, f)
    host.run("save", host.path("x.aupreset"), "--state", other, ok=False)
    done = host.run("save", host.path("x.aupreset"), "--preset", "99", ok=False)
    check("-10851" in done.stderr, done.stderr)


def parameter_table(host):
    """(id, unit, min, max) of every parameter, from auhost params."""
    rows = host.run("params").stdout.strip().split("\n")[1:]
    table = []
    for row in rows:
        fields = row.split("\t")
        table.append((int(fields[0]), fields[2], float(fields[3]), float(fields[4])))
    return table


def float32_text(value):
    """The shortest text that reads back as this 32-bit float."""
    return repr(struct.unpack(">f", struct.pack(">f", value))[0])


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def test_save_after_state_of_a_saved_file_gives_the_identical_file(host):
    """Random host values for every parameter, all bands in use: saving after restoring what
    auhost saved gives the very same bytes, and again after that."""
    table = parameter_table(host)
    for seed in (1, 2, 3):
        rng = random.Random(seed)
        sets = []
        for pid, unit, low, high in table:
            if unit == "indexed":
                value = str(rng.randint(int(low), int(high)))
            else:
                value = float32_text(rng.random())
            sets += ["--set", f"{pid}={value}"]
        sets += ["--set", "2=63"]
        first = host.path(f"random{seed}.aupreset")
        host.run("save", first, "--preset", str(seed), *sets)
        again = host.path(f"random{seed}-again.aupreset")
        host.run("save", again, "--state", first)
        check(read_bytes(again) == read_bytes(first), f"seed {seed}: save after --state differs")
        third = host.path(f"random{seed}-third.aupreset")
        host.run("save", third, "--state", again)
        check(read_bytes(third) == read_bytes(again), f"seed {seed}: a second round differs")


def test_a_random_record_settles_after_one_restore(host):
    """A record of random real values (inside and beyond the ranges): the file saved after
    restoring it restores to itself."""
    state = load_default(host)
    table = parameter_table(host)
    for seed in (4, 5):
        rng = random.Random(seed)
        record = bytearray(state["mChunkData"])
        for pid, unit, low, high in table:
            if rng.random() < 0.1:
                value = rng.choice([1e9, -1e9, float("nan"), float("inf")])
            elif unit == "indexed":
                value = float(rng.randint(int(low), int(high)))
            else:
                value = rng.uniform(-50.0, 25000.0)
            record[48 + 4 * pid:52 + 4 * pid] = struct.pack(">f", value)
        given = host.path(f"record{seed}.aupreset")
        with open(given, "wb") as f:
            plistlib.dump(dict(state, mChunkData=bytes(record)), f)
        first = host.path(f"record{seed}-first.aupreset")
        host.run("save", first, "--state", given)
        again = host.path(f"record{seed}-again.aupreset")
        host.run("save", again, "--state", first)
        check(read_bytes(again) == read_bytes(first), f"seed {seed}: the saved file moved")


def test_a_truncated_chunk_is_refused_and_nothing_is_written(host):
    state = load_default(host)
    given = host.path("truncated.aupreset")
    with open(given, "wb") as f:
        plistlib.dump(dict(state, mChunkData=state["mChunkData"][:2000]), f)
    target = host.path("never.aupreset")
    done = host.run("save", target, "--state", given, ok=False)
    check(done.returncode == 1, done.returncode)
    lines = done.stderr.strip().split("\n")
    check(len(lines) == 1 and lines[0].startswith("auhost: ") and "truncated.aupreset" in lines[0]
          and "-10851" in lines[0], done.stderr)
    check(not os.path.exists(target), "the target file was written")


if __name__ == "__main__":
    main(sys.argv)
