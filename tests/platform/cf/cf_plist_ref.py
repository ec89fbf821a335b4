"""Property lists against Python's plistlib, both ways, and Mac Roman against Python's codec.

plistlib writes a sample in XML and in binary form; our reader must give equal values (reals
bit-exact). Our writer's XML and binary output of the same sample must load in plistlib with
equal values. Usage: cf_plist_ref.py PROBE_DIR SOURCE_DIR
"""
import datetime
import json
import math
import os
import plistlib
import subprocess
import sys
import tempfile

probe = os.path.join(sys.argv[1], "cf_plist_probe")

sample = {
    "string": "h\u00e9llo & <tags> \"quoted\" 'single'",
    "empty": "",
    "spaces": "  leading and trailing  ",
    # No carriage return: XML readers (plistlib's too) turn a raw CR LF into LF.
    "lines": "one\ntwo\nthree\ttab",
    "unicode": "\u65e5\u672c\u8a9e \U0001F3B5 \u00c4\u00e9\u2020\uf8ff",
    "int": 42,
    "zero": 0,
    "negative": -7,
    "large": 2**62 + 12345,
    "most": 2**63 - 1,
    "least": -(2**63),
    "real": 0.1,
    "third": 1.0 / 3.0,
    "tiny": 5e-324,
    "huge": 1.7976931348623157e308,
    "negreal": -2.5,
    "integral real": 2.0,
    "true": True,
    "false": False,
    "data": bytes(range(256)),
    "emptydata": b"",
    "chunk": bytes([0x5A] * 2672),
    "array": [1, "two", 3.5, [], {}, [[["deep"]]]],
    "nested": {"a": {"b": [True, {"c": b"\x00\x01"}]}},
    "Init": b"\x00\x00\x00\x03" + bytes(2668),
    # Whole seconds, which both forms carry exactly.
    "date": datetime.datetime(2024, 2, 3, 4, 5, 6),
    "dates": [datetime.datetime(1999, 12, 31, 23, 59, 59), datetime.datetime(2001, 1, 1)],
}

EPOCH_2001 = datetime.datetime(2001, 1, 1)


def from_tagged(node):
    (kind, value), = node.items()
    if kind == "int":
        return int(value)
    if kind == "real":
        return float.fromhex(value)
    if kind == "string":
        return value
    if kind == "bool":
        return value
    if kind == "data":
        return bytes.fromhex(value)
    if kind == "date":
        return EPOCH_2001 + datetime.timedelta(seconds=float.fromhex(value))
    if kind == "array":
        return [from_tagged(v) for v in value]
    if kind == "dict":
        return {k: from_tagged(v) for k, v in value.items()}
    raise ValueError("unknown node " + kind)


def same(a, b, where="root"):
    """Equal values and equal types (bool is not int, int is not float); reals bit-exact."""
    if type(a) is not type(b):
        raise AssertionError(f"{where}: {type(a).__name__} != {type(b).__name__}")
    if isinstance(a, float):
        if not (a == b or (math.isnan(a) and math.isnan(b))) or math.copysign(1, a) != math.copysign(1, b):
            raise AssertionError(f"{where}: {a!r} != {b!r}")
    elif isinstance(a, dict):
        if sorted(a) != sorted(b):
            raise AssertionError(f"{where}: keys {sorted(a)} != {sorted(b)}")
        for k in a:
            same(a[k], b[k], f"{where}.{k}")
    elif isinstance(a, list):
        if len(a) != len(b):
            raise AssertionError(f"{where}: length {len(a)} != {len(b)}")
        for i, (x, y) in enumerate(zip(a, b)):
            same(x, y, f"{where}[{i}]")
    elif a != b:
        raise AssertionError(f"{where}: {a!r} != {b!r}")


def run(*args):
    result = subprocess.run([probe, *args], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise AssertionError(f"probe {args} failed: {result.stderr}")
    return result.stdout


failures = 0
with tempfile.TemporaryDirectory() as tmp:
    for name, fmt in (("xml", plistlib.FMT_XML), ("binary", plistlib.FMT_BINARY)):
        path = os.path.join(tmp, f"python.{name}.plist")
        with open(path, "wb") as f:
            plistlib.dump(sample, f, fmt=fmt)
        try:
            same(from_tagged(json.loads(run("dump", path))), sample)
            print(f"ok: plistlib {name} -> ours")
        except AssertionError as e:
            failures += 1
            print(f"FAIL: plistlib {name} -> ours: {e}")
        for out_form in ("xml", "binary"):
            ours = os.path.join(tmp, f"ours.{name}.{out_form}.plist")
            try:
                run("convert", path, ours, out_form)
                with open(ours, "rb") as f:
                    loaded = plistlib.load(f)
                same(loaded, sample)
                print(f"ok: ours {out_form} (from plistlib {name}) -> plistlib")
            except Exception as e:  # noqa: BLE001 - report every failing direction
                failures += 1
                print(f"FAIL: ours {out_form} (from plistlib {name}) -> plistlib: {e}")

# Mac Roman: our table for the upper 128 bytes against Python's mac_roman codec.
for line in run("macroman").split("\n"):
    if not line:
        continue
    byte, code = (int(x, 16) for x in line.split())
    expected = ord(bytes([byte]).decode("mac_roman"))
    if code != expected:
        failures += 1
        print(f"FAIL: Mac Roman {byte:02x} gives U+{code:04X}, Python gives U+{expected:04X}")
print("Mac Roman table checked" if failures == 0 else f"{failures} failure(s)")
sys.exit(1 if failures else 0)
