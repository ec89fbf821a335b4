"""The built bundle: its layout, Info.plist, exported symbols and library search path."""

import os
import plistlib
import subprocess
import sys

from e2eCommon import check, main


def library(host):
    return os.path.join(host.bundle, "Contents", "x86_64-linux", "bwKQ.so")


def test_info_plist_describes_both_components(host):
    with open(os.path.join(host.bundle, "Contents", "Info.plist"), "rb") as f:
        info = plistlib.load(f)
    check(info["CFBundleIdentifier"] == "com.brimwell.bwKQ", info)
    check(info["CFBundleVersion"] == "1.3.2", info)
    check(info["CFBundleExecutable"] == "bwKQ", info)
    components = {(c["type"], c["subtype"], c["manufacturer"]): c for c in info["AudioComponents"]}
    effect = components[("aufx", "bwKQ", "BrWl")]
    check(effect["name"] == "Brimwell: bwKQ" and effect["version"] == 0x00010302, effect)
    check(effect["factoryFunction"] == "bwKQEntry", effect)
    view = components[("auvw", "bwKQ", "BrWl")]
    check(view["factoryFunction"] == "bwKQeditorEntry", view)
    icon = os.path.join(host.bundle, "Contents", "Resources", "Icon.icns")
    with open(icon, "rb") as f:
        head = f.read(8)
    check(head[:4] == b"icns" and int.from_bytes(head[4:], "big") == os.path.getsize(icon), head)


def test_the_library_exports_exactly_the_two_entries(host):
    out = subprocess.run(["nm", "-D", "--defined-only", library(host)], capture_output=True,
                         text=True, check=True).stdout
    names = sorted(line.split()[-1] for line in out.splitlines() if line.strip())
    check(names == ["bwKQEntry", "bwKQeditorEntry"], names)


def test_the_platform_library_is_found_through_runpath(host):
    out = subprocess.run(["readelf", "-d", library(host)], capture_output=True, text=True,
                         check=True).stdout
    check("(RUNPATH)" in out and "(RPATH)" not in out, out)
    check("libplatform.so" in out, out)


if __name__ == "__main__":
    main(sys.argv)
