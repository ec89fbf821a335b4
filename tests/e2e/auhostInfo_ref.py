"""auhost info and params on the built bundle."""

import re
import sys

from e2eCommon import check, main


def test_info_lists_components_configurations_latency_and_presets(host):
    out = host.run("info").stdout
    check(re.search(r"^bundle: com\.brimwell\.bwKQ version 1\.3\.2$", out, re.M), out)
    check(re.search(r'^  aufx bwKQ BrWl "Brimwell: bwKQ" version 0x00010302$', out, re.M), out)
    check(re.search(r"^  auvw bwKQ BrWl ", out, re.M), out)
    check(re.search(r"^effect version: 0x00010302$", out, re.M), out)
    check(re.search(r"^channel configurations: \(1,1\) \(1,2\) \(2,2\)$", out, re.M), out)
    for config, status in [("(1,1)", 0), ("(1,2)", 0), ("(2,2)", 0), ("(2,1)", -10868),
                           ("(2,4)", -10868)]:
        check(re.search(rf"^  {re.escape(config)} {status}$", out, re.M), f"{config}: {out}")
    latency = re.search(r"^latency: (\S+) s$", out, re.M)
    tail = re.search(r"^tail: (\S+) s$", out, re.M)
    check(latency and float(latency.group(1)) >= 0, out)
    check(tail and abs(float(tail.group(1)) - 0.5) < 1e-9, out)
    presets = re.findall(r"^  (\d+) (.+)$", out.split("factory presets:")[1].split("view")[0], re.M)
    check(presets and [int(n) for n, _ in presets] == list(range(len(presets))), out)
    views = out.split("view components:\n")[1]
    check(views.strip() == "auvw bwKQ BrWl", views)


def params(host, *extra):
    lines = host.run(*extra, "params").stdout.splitlines()
    check(lines[0] == "id\tname\tunit\tmin\tmax\tdefault\tvalue\ttext", lines[0])
    rows = [line.split("\t") for line in lines[1:]]
    for row in rows:
        check(len(row) == 8, row)
    return rows


def test_params_lists_every_parameter_with_its_range(host):
    rows = params(host)
    check(rows, "no parameters")
    check([int(r[0]) for r in rows] == list(range(len(rows))), "ids are not 0..n-1")
    for r in rows:
        lo, hi, default, value = map(float, r[3:7])
        check(r[2] in ("generic", "indexed"), r)
        check(lo <= default <= hi and lo <= value <= hi, r)
        if r[2] == "indexed":
            check(lo == 0 and hi >= 1 and hi == int(hi), r)
        else:
            check((lo, hi) == (0.0, 1.0), r)


def test_a_digital_performer_41_host_sees_rates(host):
    rows = params(host, "--host-id", "com.motu.DigitalPerformer", "--host-version", "4.1")
    units = {r[2] for r in rows}
    check("rate" in units and "generic" not in units, units)


def test_bad_arguments_fail_with_one_line(host):
    for args in (["nonsense"], ["render", "missing.wav"], ["info", "--block", "0"],
                 ["info", "--set", "0=1"], ["render", host.path("none.wav"), host.path("o.wav")],
                 ["--bundle", host.path("no.component"), "info"]):
        done = host.run(*args, ok=False)
        lines = done.stderr.strip().splitlines()
        check(len(lines) == 1 and lines[0].startswith("auhost: "), (args, done.stderr))


if __name__ == "__main__":
    main(sys.argv)
