"""Helpers of the auhost end-to-end tests: argument handling, running auhost, WAV files."""

import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile


class Host:
    """auhost and the bundle, from the command line the test was started with:
    script PROBE_DIR SOURCE_DIR AUHOST BUNDLE."""

    def __init__(self, argv):
        if len(argv) < 5:
            sys.exit("usage: script PROBE_DIR SOURCE_DIR AUHOST BUNDLE")
        self.auhost = argv[3]
        self.bundle = argv[4]
        self.tmp = tempfile.TemporaryDirectory(prefix="auhost-e2e-")
        # Preferences of the effect go to a folder of the test's own.
        self.env = dict(os.environ, XDG_CONFIG_HOME=self.path("config"))

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def run(self, *args, ok=True):
        """Runs auhost with the bundle; checks the exit status (0 when ok, else non-zero)."""
        cmd = [self.auhost, "--bundle", self.bundle, *args]
        done = subprocess.run(cmd, capture_output=True, text=True, env=self.env, timeout=120)
        if ok and done.returncode != 0:
            raise AssertionError(f"{cmd} failed ({done.returncode}): {done.stderr}")
        if not ok and done.returncode == 0:
            raise AssertionError(f"{cmd} succeeded but should fail: {done.stdout}")
        return done

    def write_wav(self, name, data, rate=44100):
        """Writes float32 samples (frames x channels, or frames) as a WAV file."""
        path = self.path(name)
        wavfile.write(path, rate, np.asarray(data, dtype=np.float32))
        return path

    @staticmethod
    def read_wav(path):
        rate, data = wavfile.read(path)
        if data.ndim == 1:
            data = data[:, None]
        return rate, data


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main(argv):
    """Runs every test_* function of the calling script, in the order they stand there, each
    with a fresh Host, or only the one BW_REF_CASE names (the build registers each case as a
    test of its own); exits non-zero when any fails."""
    script = sys.modules["__main__"]
    tests = [f for name, f in vars(script).items() if name.startswith("test_") and callable(f)]
    only = os.environ.get("BW_REF_CASE")
    if only:
        tests = [f for f in tests if f.__name__ == only]
    if not tests:
        sys.exit(f"no test_* function {only or ''} in {script.__file__}")
    failures = 0
    for test in tests:
        host = Host(argv)
        try:
            test(host)
            print(f"ok   {test.__name__}")
        except AssertionError as e:
            failures += 1
            print(f"FAIL {test.__name__}: {e}")
        finally:
            host.tmp.cleanup()
    sys.exit(1 if failures else 0)
