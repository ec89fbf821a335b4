"""Checks the include paths each product folder compiles with, from compile_commands.json.

    includePaths_ref.py PROBE_DIR SOURCE_DIR COMPILE_COMMANDS

Every -I / -isystem / -iquote folder of every product source is named by its path inside the
source tree (folders outside the tree keep their absolute path). The rules are the dependency
table of the layers: dsp/ sees support/ and the Accelerate stand-in and nothing else; core/ and
the effect side of host/ never see the GUI kit; nothing below the editor sees the editor or the
equaliser; the platform and auhost never see the product.
"""

import json
import os
import shlex
import sys

GUI_KIT = "platform/vstgui"
TEST_KIT = "platform/testkit"
PRODUCT = ["support", "dsp", "host", "core", "editor"]

# Folder of a source (path prefix inside the tree) -> (allowed: the only include folders it may
# have, or None for any; forbidden: folders it must not have). The first matching prefix holds.
RULES = [
    ("dsp/", ({"dsp", "support", "platform/accelerate/include"}, set())),
    ("support/", (None, {GUI_KIT, TEST_KIT, "platform/ausdk", "dsp", "host", "core", "editor"})),
    ("host/AEffGUIEditor", (None, {TEST_KIT, "dsp", "core", "editor"})),
    ("host/", (None, {GUI_KIT, TEST_KIT, "dsp", "core", "editor"})),
    ("core/", (None, {GUI_KIT, TEST_KIT, "editor"})),
    ("editor/", (None, {TEST_KIT})),
    ("platform/", (None, set(PRODUCT))),
    ("tools/auhost/", (None, set(PRODUCT) | {GUI_KIT, TEST_KIT, "platform/ausdk"})),
]


def include_folders(entry, source_dir):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    folders = []
    i = 0
    while i < len(words):
        word = words[i]
        for flag in ("-isystem", "-iquote", "-I"):
            if word == flag and i + 1 < len(words):
                folders.append(words[i + 1])
                i += 1
                break
            if word.startswith(flag) and len(word) > len(flag):
                folders.append(word[len(flag):])
                break
        i += 1
    named = set()
    for folder in folders:
        path = os.path.realpath(os.path.join(entry["directory"], folder))
        inside = os.path.relpath(path, source_dir)
        named.add(path if inside.startswith("..") else inside)
    return named


def main():
    _, source_dir, commands = sys.argv[1:4]
    source_dir = os.path.realpath(source_dir)
    with open(commands) as f:
        entries = json.load(f)

    failures = []
    seen = {prefix: 0 for prefix, _ in RULES}
    for entry in entries:
        source = os.path.relpath(
            os.path.realpath(os.path.join(entry["directory"], entry["file"])), source_dir)
        rule = next(((p, r) for p, r in RULES if source.startswith(p)), None)
        if rule is None:
            continue
        prefix, (allowed, forbidden) = rule
        seen[prefix] += 1
        folders = include_folders(entry, source_dir)
        if allowed is not None:
            for folder in sorted(folders - allowed):
                failures.append(f"{source}: include folder {folder} (only {sorted(allowed)})")
        for folder in sorted(folders & forbidden):
            failures.append(f"{source}: may not see include folder {folder}")

    for prefix, count in seen.items():
        if count == 0:
            failures.append(f"no source under {prefix} in {commands}")

    for failure in failures:
        print(failure)
    print(f"{sum(seen.values())} sources checked, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
