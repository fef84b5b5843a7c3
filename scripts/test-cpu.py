#!/usr/bin/env python3
"""The CPU time of each CTest test of a build tree, ranked.

    scripts/test-cpu.py [--jobs N] [--regex RE] [--out FILE] [build-dir]

Runs every test (or those whose name matches RE) as its own `ctest -R`,
N at a time (default 4), and prints one line a test: user and system CPU
seconds of the test and of every process it started, wall seconds, exit
status; the most costly first, then the sums. Each run is a child
subreaper (prctl PR_SET_CHILD_SUBREAPER): a daemon a test starts that
leaves its parent (a node's programs, a database server) is reaped here,
so its CPU time is counted too. Pin it to cores as the tests would be:
`taskset -c 0-8 scripts/test-cpu.py --jobs 6 build-asan`.
"""
import argparse
import ctypes
import os
import re
import resource
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

PR_SET_CHILD_SUBREAPER = 36


def measure(build, name):
    """Runs one test in a child that reaps all it leaves; (user, sys, wall, rc)."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        start = time.monotonic()
        with open(os.devnull, "wb") as null:
            child = subprocess.Popen(["ctest", "--test-dir", build, "-R", "^" + re.escape(name) + "$"],
                                     stdout=null, stderr=null)
        rc = None
        while True:
            try:
                done, status = os.wait()
            except ChildProcessError:
                break
            if done == child.pid:
                rc = os.waitstatus_to_exitcode(status)
        wall = time.monotonic() - start
        ru = resource.getrusage(resource.RUSAGE_CHILDREN)
        os.write(write, ("%f %f %f %d" % (ru.ru_utime, ru.ru_stime, wall, rc if rc is not None else -1)).encode())
        os._exit(0)
    os.close(write)
    with os.fdopen(read) as f:
        text = f.read()
    os.waitpid(pid, 0)
    user, system, wall, rc = text.split()
    return float(user), float(system), float(wall), int(rc)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build-asan")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--regex", default="")
    parser.add_argument("--out", default="")
    args = parser.parse_args()
    listing = subprocess.run(["ctest", "--test-dir", args.build, "-N"] + (["-R", args.regex] if args.regex else []),
                             capture_output=True, text=True, check=True).stdout
    names = [m.group(1) for m in re.finditer(r"^\s*Test\s+#\d+: (\S+)$", listing, re.M)]
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda n: (n,) + measure(args.build, n), names))
    results.sort(key=lambda r: r[1] + r[2], reverse=True)
    lines = ["%-50s %8.2f %8.2f %8.2f %8.2f %d" % (n, u + s, u, s, w, rc) for n, u, s, w, rc in results]
    lines.append("%-50s %8.2f %8.2f %8.2f %8.2f %d tests" % (
        "(all)", sum(r[1] + r[2] for r in results), sum(r[1] for r in results), sum(r[2] for r in results),
        sum(r[3] for r in results), len(results)))
    header = "%-50s %8s %8s %8s %8s %s" % ("test", "cpu", "user", "system", "wall", "rc")
    text = "\n".join([header] + lines) + "\n"
    if args.out:
        with open(args.out, "w") as f:
            f.write(text)
    sys.stdout.write(text)
    return 1 if any(r[4] != 0 for r in results) else 0


if __name__ == "__main__":
    sys.exit(main())
