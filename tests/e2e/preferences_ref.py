"""The user's "Init" preset as the preferences keep it: a property list
$XDG_CONFIG_HOME/com.brimwell.bwKQ.plist holding the program record under the key "Init". A file
that an earlier version left there, written here by Python's plistlib, is what a new unit starts
from; the domain is exactly "com.brimwell.bwKQ", byte for byte."""

import os
import plistlib
import sys

from e2eCommon import check, main


def chunk_of(host, name, *options):
    path = host.path(name + ".aupreset")
    host.run("save", path, *options)
    with open(path, "rb") as f:
        return plistlib.load(f)["mChunkData"]


def test_a_stored_init_record_is_what_a_new_unit_starts_from(host):
    default = chunk_of(host, "default")
    record = chunk_of(host, "mine", "--preset", "6", "--set", "F0 Gain=-3 dB")
    check(len(record) == 2672 and record != default, len(record))
    config = host.path("config")
    cases = [
        ("com.brimwell.bwKQ.plist", True),
        # The domain is matched exactly: other spellings are other applications' files.
        ("com.brimwell.bwkq.plist", False),
        ("com.brimwell.plist", False),
        ("bwKQ.plist", False),
    ]
    for name, loads in cases:
        os.makedirs(config, exist_ok=True)
        for old in os.listdir(config):
            os.remove(os.path.join(config, old))
        with open(os.path.join(config, name), "wb") as f:
            plistlib.dump({"Init": record}, f, fmt=plistlib.FMT_XML)
        started = chunk_of(host, "started")
        check((started == record) == loads and (started == default) == (not loads),
              (name, "loaded" if started == record else "not loaded"))


if __name__ == "__main__":
    main(sys.argv)
