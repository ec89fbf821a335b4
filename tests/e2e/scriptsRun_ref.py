"""scripts/run as a user meets it: auhost runs in the caller's folder, so relative paths work
from anywhere, and with no arguments the demonstration writes its sound files and the editor
picture. Runs only for the dev build that scripts/run itself builds (exit 77: skipped)."""

import os
import subprocess
import sys

import numpy as np

from e2eCommon import check, main
from auhostEditor_ref import read_png


def script():
    return os.path.join(SOURCE, "scripts", "run")


def run_script(host, *args):
    done = subprocess.run([script(), *args], cwd=host.tmp.name, capture_output=True,
                          text=True, env=host.env, timeout=600)
    check(done.returncode == 0, (args, done.returncode, done.stderr[-2000:]))
    return done


def test_relative_paths_are_the_callers(host):
    host.write_wav("in.wav", 0.1 * np.ones((1000, 2)))
    stray = os.path.join(SOURCE, "out.wav")
    check(not os.path.exists(stray), stray + " exists before the run")
    run_script(host, "render", "in.wav", "out.wav", "--tail", "0", "--set", "F0 Gain=-6 dB")
    _, out = host.read_wav(host.path("out.wav"))
    check(out.shape == (1000, 2), out.shape)
    check(not os.path.exists(stray), "auhost ran in the repository's folder")


def test_the_demonstration_writes_its_sounds_and_the_editor_picture(host):
    done = run_script(host)
    demo = os.path.join(SOURCE, "build", "demo")
    for name in ("demo-input.wav", "demo-master-eq.wav", "editor.png"):
        path = os.path.join(demo, name)
        check(path in done.stdout, (name, done.stdout))
        check(os.path.getsize(path) > 1000, path)
    width, height, _ = read_png(os.path.join(demo, "editor.png"))
    check((width, height) == (720, 445), (width, height))


if __name__ == "__main__":
    SOURCE = os.path.realpath(sys.argv[2])
    dev_auhost = os.path.join(SOURCE, "build", "dev", "tools", "auhost", "auhost")
    if os.path.realpath(sys.argv[3]) != dev_auhost:
        print("skipped: scripts/run builds and runs the dev build, not " + sys.argv[3])
        sys.exit(77)
    main(sys.argv)
