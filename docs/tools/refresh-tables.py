#!/usr/bin/env python3
"""Writes the generated tables of docs/operating.md again from the sources.

    python3 docs/tools/refresh-tables.py

The tables sit between "<!-- settings-table begin/end -->" and
"<!-- oplog-table begin/end -->"; the rest of the page is left as it is.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "..", "operating.md")


def table(script):
    return subprocess.run([sys.executable, os.path.join(HERE, script)], capture_output=True, text=True,
                          check=True).stdout


def main():
    with open(PAGE, encoding="utf-8") as f:
        text = f.read()
    for name, script in (("settings-table", "settings-table.py"), ("oplog-table", "oplog-table.py")):
        pattern = re.compile(r"(<!-- %s begin -->\n).*?(<!-- %s end -->)" % (name, name), re.S)
        if not pattern.search(text):
            print(f"refresh-tables: no {name} markers in {PAGE}", file=sys.stderr)
            return 1
        text = pattern.sub(lambda m: m.group(1) + table(script) + m.group(2), text)
    with open(PAGE, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
