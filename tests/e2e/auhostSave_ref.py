"""auhost save: the class-info state as an XML property list, and its use with --state."""

import plistlib
import re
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


if __name__ == "__main__":
    main(sys.argv)
