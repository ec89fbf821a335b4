"""Writes the fuzz targets' seed corpora: our own saved states, program records of every version,
banks, preference files, argument lists, and the malformed cases the tests know.

Usage: makeSeeds.py AUHOST CORPUS_DIR
AUHOST is a built auhost (its bundle gives the saved states); CORPUS_DIR gets one folder per
target. Files are named after what they hold; running it again gives the same files.
"""
import datetime
import os
import plistlib
import struct
import subprocess
import sys
import tempfile

auhost, corpus = sys.argv[1], sys.argv[2]
RECORD = 2672
BANK = 8 * RECORD


def put(target, name, data):
    folder = os.path.join(corpus, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def saved_state(*options):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "state.aupreset")
        env = dict(os.environ, XDG_CONFIG_HOME=tmp)  # never the user's own "Init" preset
        subprocess.run([auhost, "save", path, *options], check=True, env=env)
        with open(path, "rb") as f:
            return f.read()


def with_version(record, version):
    return struct.pack(">I", version) + record[4:]


def with_value(record, index, value):
    offset = 48 + 4 * index
    return record[:offset] + struct.pack(">f", value) + record[offset + 4:]


states = {
    "new": saved_state(),
    "preset6": saved_state("--preset", "6"),
    "preset2": saved_state("--preset", "2"),
    "set": saved_state("--preset", "1", "--set", "2=5", "--set", "38=0.3172"),
}
records = {name: plistlib.loads(xml)["mChunkData"] for name, xml in states.items()}
record = records["preset6"]
old_window = with_value(with_value(record, 4, 1.0), 10, -30.0)  # "Filter View", level centre
versions = {
    "v0": with_version(old_window, 0),
    "v1-mono": with_version(with_value(old_window, 9, 1.0), 1),
    "v2": with_version(old_window, 2),
    "v2-far-centre": with_version(with_value(old_window, 10, 1e6), 2),
    "v3": record,
    "v4": with_version(record, 4),
    "huge-values": with_value(with_value(record, 18, 1e9), 19, float("nan")),
}

# ---- the property-list reader: XML and binary, our own and malformed ----
for name, xml in states.items():
    put("plist", f"state-{name}.xml", xml)
    put("plist", f"state-{name}.bplist", plistlib.dumps(plistlib.loads(xml), fmt=plistlib.FMT_BINARY))
sample = {
    "string": "h\u00e9llo & <tags>",
    "int": -7,
    "real": 0.1,
    "bool": True,
    "data": bytes(range(16)),
    "date": datetime.datetime(2024, 2, 3, 4, 5, 6),
    "array": [1, "two", 3.5, [], {}],
    "nested": {"a": {"b": [False]}},
}
put("plist", "sample.xml", plistlib.dumps(sample, fmt=plistlib.FMT_XML))
put("plist", "sample.bplist", plistlib.dumps(sample, fmt=plistlib.FMT_BINARY))
head = b'<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n'
tail = b"\n</plist>\n"
malformed = {
    "truncated.xml": (head + b"<dict><key>a</key><string>b</string></dict>" + tail)[:60],
    "bad-date.xml": head + b"<date>2024-13-40T25:61:61Z</date>" + tail,
    "entities.xml": head + b"<string>&lt;&#x41;&#65;&amp;</string>" + tail,
    "deep.xml": head + b"<array>" * 300 + b"</array>" * 300 + tail,
    "cycle.bplist": b"bplist00\xa1\x00\x08" + bytes(6) + b"\x01\x01" + bytes(7) + b"\x01" + bytes(7)
    + b"\x00" + bytes(7) + b"\x0a",
}
for name, data in malformed.items():
    put("plist", name, data)

# ---- the class-info restore: property lists (first byte 0) and structured changes ----
KEEP, REMOVE, STRING, SINT32, SINT64, FLOAT64, DATA, BOOL, ARRAY, DICT, RECORD_OVER, BANK_OVER = range(12)
KEYS = ["version", "type", "subtype", "manufacturer", "data", "name", "mChunkData", "mCurPreset"]


def structured(changes, payload=b""):
    actions = bytes(changes.get(k, KEEP) for k in KEYS)
    return b"\x80" + actions + payload


def over(data, offset=0):
    return struct.pack(">HH", offset, len(data)) + data


for name, xml in states.items():
    put("classinfo", f"state-{name}.xml", b"\x00" + xml)
put("classinfo", "state-preset6.bplist",
    b"\x00" + plistlib.dumps(plistlib.loads(states["preset6"]), fmt=plistlib.FMT_BINARY))
put("classinfo", "keep-everything", structured({}))
for name, rec in versions.items():
    put("classinfo", f"record-{name}", structured({"mChunkData": RECORD_OVER}, over(rec)))
put("classinfo", "bank", structured({"mChunkData": BANK_OVER}, over(b"")))
put("classinfo", "truncated-chunk", structured({"mChunkData": DATA}, struct.pack(">H", 2000) + record[:2000]))
put("classinfo", "empty-chunk", structured({"mChunkData": DATA}, struct.pack(">H", 0)))
put("classinfo", "long-chunk", structured({"mChunkData": DATA}, struct.pack(">H", 2673) + record + b"\x00"))
put("classinfo", "string-chunk", structured({"mChunkData": STRING}, b"\x03abc"))
put("classinfo", "no-chunk", structured({"mChunkData": REMOVE}))
put("classinfo", "string-preset", structured({"mCurPreset": STRING}, b"\x01x"))
put("classinfo", "number-preset", structured({"mCurPreset": SINT32}, struct.pack(">i", 3)))
put("classinfo", "number-name", structured({"name": SINT32}, struct.pack(">i", 7)))
put("classinfo", "junk-data", structured({"data": DATA}, struct.pack(">H", 16) + bytes(range(16))))
put("classinfo", "other-subtype", structured({"subtype": SINT32}, struct.pack(">i", 0x6F746872)))

# ---- setChunk: flags (bit 0 bank, bit 1 laid over a whole one), then the bytes ----
for name, rec in versions.items():
    put("chunk", f"record-{name}", b"\x00" + rec)
for name, rec in records.items():
    put("chunk", f"record-state-{name}", b"\x00" + rec)
put("chunk", "bank-over", b"\x03" + versions["v2"])
put("chunk", "record-over-short", b"\x02" + record[:100])
for size in (0, 100, 2671, 2673):
    put("chunk", f"record-of-{size}-bytes", b"\x00" + (record + b"\x00")[:size])
put("chunk", "bank-short", b"\x01" + record)

# ---- the preferences file reader ----
init = plistlib.dumps({"Init": records["preset6"]}, fmt=plistlib.FMT_XML)
put("prefs", "init.xml", init)
put("prefs", "init.bplist", plistlib.dumps({"Init": records["preset6"]}, fmt=plistlib.FMT_BINARY))
put("prefs", "with-date.xml", plistlib.dumps(
    {"Init": b"\x00\x00\x00\x03", "LastCheck": datetime.datetime(2024, 2, 3, 4, 5, 6)}))
put("prefs", "array.xml", plistlib.dumps(["not", "a", "dictionary"]))
put("prefs", "truncated.xml", init[:100])
put("prefs", "empty", b"")
put("prefs", "text", b"not a property list at all")

# ---- auhost's option parser: NUL-separated arguments ----
argument_lists = {
    "save": ["save", "out.aupreset", "--state", "in.aupreset", "--preset", "6"],
    "render": ["render", "in.wav", "out.wav", "--config", "2:2", "--block", "512,64,4096",
               "--tail", "0.5", "--bypass"],
    "set": ["--set", "F0 Gain=0.5", "--set", "38=0.25", "save", "x.aupreset"],
    "host": ["--bundle", "b.component", "--host-id", "com.apple.logic", "--host-version", "6.1",
             "info"],
    "help": ["help"],
    "bad-block": ["render", "a", "b", "--block", "0"],
    "huge-set": ["save", "x", "--set", "1=1e300"],
    "missing-value": ["save", "x", "--preset"],
}
for name, words in argument_lists.items():
    put("auhost_options", name, b"\x00".join(w.encode() for w in words))
