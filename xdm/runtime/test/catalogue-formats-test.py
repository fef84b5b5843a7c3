#!/usr/bin/env python3
"""The catalogue checker run on a small tree of its own (catalogue-fixture/):
every fault it holds is named with its file and line, and nothing else is."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "catalogue-fixture")
SAMPLE = "catalogue-fixture/models/src/XdmSample.cpp"

# What the checker must report, one entry a problem.
EXPECTED_PROBLEMS = [
    SAMPLE + ":14: catalogue 11 '%d rows of %s read' argument 1 is text (table), the text wants int",
    SAMPLE + ":14: catalogue 11 '%d rows of %s read' argument 2 is int (rows), the text wants text",
    SAMPLE + ":15: catalogue 12 'Object %s not found' takes 1 argument(s), the call passes 0 ()",
    SAMPLE + ":16: catalogue number 99 is not in the catalogue",
    SAMPLE + ":17: catalogue 13 argument 1 (m_list.size()): cannot tell its kind",
    "catalogue 17: no call site left; drop it from the known conflicts",
]
EXPECTED_NOTICES = [
    "known: " + SAMPLE + ":19: catalogue 16 'Nothing read' is used with (text): "
    "the sample counts pass a table or nothing",
]


def main():
    run = subprocess.run(
        [sys.executable, os.path.join(HERE, "catalogue-formats.py"), FIXTURE,
         "--conflicts", os.path.join(FIXTURE, "conflicts")],
        capture_output=True, text=True, check=False)
    lines = run.stdout.splitlines()
    summary = lines[-1] if lines else ""
    reported = [l for l in lines[:-1] if not l.startswith("known: ")]
    notices = [l for l in lines[:-1] if l.startswith("known: ")]
    faults = []
    if run.returncode != 1:
        faults.append("exit code %d, expected 1" % run.returncode)
    for want in EXPECTED_PROBLEMS:
        if want not in reported:
            faults.append("not reported: " + want)
    for got in reported:
        if got not in EXPECTED_PROBLEMS:
            faults.append("reported without cause: " + got)
    if notices != EXPECTED_NOTICES:
        faults.append("notices: %r" % notices)
    # The good sites (a named number, a cast, a ternary of two numbers and a
    # helper handing its number on) count as checked.
    if summary != "11 call sites of 8 catalogue numbers checked, 6 problem(s)":
        faults.append("summary: " + summary)
    for f in faults:
        print(f)
    if faults:
        print(run.stdout + run.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
