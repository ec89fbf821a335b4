"""auhost's files: no output onto an input, outputs whole or not at all, inputs that are regular
files (a FIFO never hangs the host), and the progress of a render on a terminal."""

import os
import pty
import resource
import signal
import subprocess
import sys
import time

import numpy as np

from e2eCommon import check, main


def content(path):
    with open(path, "rb") as f:
        return f.read()


def one_line_failure(done):
    lines = done.stderr.strip().splitlines()
    check(len(lines) == 1 and lines[0].startswith("auhost: "), done.stderr)
    return lines[0]


def test_an_output_onto_its_input_is_refused_and_the_input_kept(host):
    src = host.write_wav("in.wav", 0.1 * np.ones((2000, 2)))
    state = host.path("state.aupreset")
    host.run("save", state)
    os.symlink(src, host.path("link.wav"))
    os.link(src, host.path("hard.wav"))
    os.symlink(state, host.path("state-link.aupreset"))
    before = {src: content(src), state: content(state)}
    for args in (["render", src, src],
                 ["render", src, host.path("link.wav")],
                 ["render", host.path("link.wav"), host.path("hard.wav")],
                 ["render", src, state, "--state", state],
                 ["save", state, "--state", host.path("state-link.aupreset")],
                 ["editor", src, "--input", host.path("link.wav")],
                 ["editor", state, "--state", state]):
        done = host.run(*args, ok=False)
        check("is the input" in one_line_failure(done), (args, done.stderr))
        for path, data in before.items():
            check(content(path) == data, (args, path + " changed"))


def test_outputs_appear_whole_or_not_at_all(host):
    src = host.write_wav("in.wav", 0.1 * np.ones((44100, 2)))
    out = host.path("out.wav")
    with open(out, "wb") as f:
        f.write(b"the previous output")

    def small_files():
        # Writes beyond 64 kB fail (EFBIG) instead of stopping the process.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))

    cmd = [host.auhost, "--bundle", host.bundle, "render", src, out]
    done = subprocess.run(cmd, capture_output=True, text=True, env=host.env, timeout=120,
                          preexec_fn=small_files)
    check(done.returncode == 1 and "cannot write" in done.stderr, done.stderr)
    check(content(out) == b"the previous output", "a failed write changed the output")
    check(not any(n.startswith(".out.wav") for n in os.listdir(host.tmp.name)),
          os.listdir(host.tmp.name))
    # A run that succeeds replaces the file whole, with the permissions of a new file.
    host.run("render", src, out)
    rate, data = host.read_wav(out)
    check(data.shape[0] >= 44100, data.shape)
    check(not any(n.startswith(".out.wav") for n in os.listdir(host.tmp.name)),
          os.listdir(host.tmp.name))
    umask = os.umask(0)
    os.umask(umask)
    check(os.stat(out).st_mode & 0o777 == 0o666 & ~umask, oct(os.stat(out).st_mode))


def test_inputs_must_be_regular_files_and_a_fifo_never_hangs(host):
    fifo = host.path("in.fifo")
    os.mkfifo(fifo)
    src = host.write_wav("in.wav", np.zeros((100, 1)))
    folder = host.path("folder")
    os.mkdir(folder)
    cases = [(["render", fifo, host.path("o.wav")], "a FIFO"),
             (["save", host.path("o.aupreset"), "--state", fifo], "a FIFO"),
             (["editor", host.path("o.png"), "--input", fifo], "a FIFO"),
             (["render", folder, host.path("o.wav")], "a folder"),
             (["render", "/dev/zero", host.path("o.wav")], "a device"),
             (["render", src, host.path("no/such/folder/o.wav")], "cannot write")]
    def timed(args):
        start = time.monotonic()
        done = host.run(*args, ok=False)
        return done, time.monotonic() - start

    for args, wanted in cases:
        # Against the same command on a missing file, so a slow start of the host (a loaded
        # machine, a sanitizer build) does not count.
        _, baseline = timed([host.path("missing") if a == fifo else a for a in args])
        done, elapsed = timed(args)
        line = one_line_failure(done)
        check(wanted in line, (args, line))
        check(elapsed < baseline + 1.0,
              (args, "took %.2f s, %.2f s without it" % (elapsed, baseline)))
    for name in ("o.wav", "o.aupreset", "o.png"):
        check(not os.path.exists(host.path(name)), name)


def test_an_output_that_is_not_a_regular_file_is_left_alone(host):
    src = host.write_wav("in.wav", np.zeros((100, 1)))
    fifo = host.path("out.fifo")
    os.mkfifo(fifo)
    done = host.run("render", src, fifo, ok=False)
    check("a FIFO" in one_line_failure(done), done.stderr)
    check(os.path.exists(fifo) and not os.path.isfile(fifo), "the FIFO was replaced")


def test_a_render_shows_its_progress_only_on_a_terminal(host):
    src = host.write_wav("in.wav", np.zeros((44100, 2)))
    cmd = [host.auhost, "--bundle", host.bundle, "render", src, host.path("out.wav")]
    # On a pipe: nothing but errors.
    done = subprocess.run(cmd, capture_output=True, text=True, env=host.env, timeout=120)
    check(done.returncode == 0 and done.stderr == "", done.stderr)
    # On a terminal: a bar that reaches 100 %.
    leader, follower = pty.openpty()
    try:
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=follower, env=host.env)
        os.close(follower)
        seen = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            seen += chunk
        check(proc.wait(timeout=120) == 0, seen)
    finally:
        os.close(leader)
    check(b"rendering [" in seen and b"100%" in seen, seen)


if __name__ == "__main__":
    main(sys.argv)
