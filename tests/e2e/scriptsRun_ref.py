"""scripts/run as a user meets it: auhost runs in the caller's folder, so relative paths work
from anywhere, and with no arguments the demonstration writes its sound files and the editor
picture. Runs only for the dev build that scripts/run itself builds (exit 77: skipped).

Whatever the working tree holds (a user's out.wav, an earlier demonstration) plays no part: each
run writes into the test's own folder, under names no one else uses."""

import os
import subprocess
import sys

import numpy as np

from e2eCommon import check, main
from auhostEditor_ref import read_png


def script():
    return os.path.join(SOURCE, "scripts", "run")


def run_script(host, *args, env=None):
    done = subprocess.run([script(), *args], cwd=host.tmp.name, capture_output=True,
                          text=True, env=env or host.env, timeout=600)
    check(done.returncode == 0, (args, done.returncode, done.stderr[-2000:]))
    return done


def test_relative_paths_are_the_callers(host):
    host.write_wav("in.wav", 0.1 * np.ones((1000, 2)))
    # Named after the test's own folder, so no file of the working tree can share the name.
    name = os.path.basename(host.tmp.name) + ".wav"
    stray = os.path.join(SOURCE, name)
    try:
        run_script(host, "render", "in.wav", name, "--tail", "0", "--set", "F0 Gain=-6 dB")
        _, out = host.read_wav(host.path(name))
        check(out.shape == (1000, 2), out.shape)
        check(not os.path.exists(stray), "auhost ran in the repository's folder")
    finally:
        if os.path.exists(stray):
            os.remove(stray)


def test_the_demonstration_writes_its_sounds_and_the_editor_picture(host):
    demo = host.path("demo")
    done = run_script(host, env=dict(host.env, BW_DEMO_DIR=demo))
    for name in ("demo-input.wav", "demo-master-eq.wav", "editor.png"):
        path = os.path.join(demo, name)
        # Shown as the caller can use it from its folder.
        check(os.path.relpath(path, host.tmp.name) in done.stdout.split(), (name, done.stdout))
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
