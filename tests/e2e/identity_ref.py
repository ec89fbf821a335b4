"""The maker's identity is written once, in cmake/bwKQIdentity.cmake: no string literal of the
product's sources spells the maker's name or internet domain (and so neither the preference
domain's prefix nor the web address). The code takes them from the generated identity, so one
edit there changes the bundle, the preferences, the addresses and the title menu together."""

import os
import re
import sys

from e2eCommon import check, main

PRODUCT_FOLDERS = ["support", "dsp", "host", "core", "editor", "bundle"]
SOURCE_ENDINGS = (".h", ".cpp", ".c")


def identity_setting(source, name):
    with open(os.path.join(source, "cmake", "bwKQIdentity.cmake")) as f:
        found = re.search(r"^set\(%s\s+\"?([^\")\s]+)" % name, f.read(), re.M)
    check(found, name + " is not set in cmake/bwKQIdentity.cmake")
    return found.group(1)


# A comment, a character literal or a string literal (with its line), in the order they stand.
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|\'(?:\\.|[^\'\\\n])*\'|"((?:\\.|[^"\\\n])*)"', re.S)


def string_literals(text):
    for token in TOKEN.finditer(text):
        if token.group(1) is not None:
            yield text.count("\n", 0, token.start()) + 1, token.group(1)


def test_string_literals_of_the_product_do_not_spell_the_maker(host):
    maker = identity_setting(SOURCE, "BWKQ_MAKER")
    domain = identity_setting(SOURCE, "BWKQ_MAKER_DOMAIN")
    reversed_domain = ".".join(reversed(domain.split(".")))
    spellings = [maker.lower(), domain.lower(), reversed_domain.lower()]
    found = []
    for folder in PRODUCT_FOLDERS:
        for root, _, files in os.walk(os.path.join(SOURCE, folder)):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for line, literal in string_literals(text):
                    if any(s in literal.lower() for s in spellings):
                        found.append(f"{os.path.relpath(path, SOURCE)}:{line}: \"{literal}\"")
    check(not found, "the maker written apart from the identity:\n" + "\n".join(found))


if __name__ == "__main__":
    SOURCE = os.path.realpath(sys.argv[2])
    main(sys.argv)
