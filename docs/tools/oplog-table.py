#!/usr/bin/env python3
"""Writes the table of operator-log events the programs report.

    python3 docs/tools/oplog-table.py > table.md

It reads every OpLogReport(file, line, facility, severity, event, format, ...)
and OpLogReportKeyed(file, line, facility, severity, event, identity, format, ...)
call of the sources (tests and benchmarks left out): the event number (a named constant
resolved where the sources define it), facility, severity, the program
area and the format text ("%s", "%d" stand for what the line fills in).
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import importlib.util

module_spec = importlib.util.spec_from_file_location("settings", os.path.join(os.path.dirname(__file__), "settings-table.py"))
settings = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(settings)

ROOT = settings.ROOT
CALL = re.compile(r"\bOpLogReport(Keyed)?\s*\(")
ENUM_VALUE = re.compile(r"\b(\w+)\s*=\s*(0[xX][0-9A-Fa-f]+|\d+)\s*[,}]")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def number(text):
    text = text.strip()
    try:
        return int(text, 0)
    except ValueError:
        return None


def main():
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], cwd=ROOT, capture_output=True, text=True,
                           check=True).stdout.split()
    sources = {}
    for path in files:
        if "/test" in path or "fuzz" in path or "/bench/" in path or path.startswith("docs/"):
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            sources[path] = f.read()
    consts = {}
    for text in sources.values():
        for line in text.splitlines():
            for m in list(settings.CONST.finditer(line)) + list(ENUM_VALUE.finditer(line)):
                consts.setdefault(m.group(1), m.group(2))
            m = settings.DEFINE.match(line)
            if m:
                consts.setdefault(m.group(1), m.group(2))
    rows = {}
    for path, text in sources.items():
        if path == "platform/op/src/OpLog.cpp":
            continue
        for m in CALL.finditer(text):
            line_start = text.rfind("\n", 0, m.start()) + 1
            if text[line_start:m.start()].strip().startswith("//"):
                continue
            args = [a.strip() for a in settings.split_args(text[m.end():m.end() + 1500])]
            if m.group(1) and len(args) > 5:
                del args[5]   # the identity: not part of the table
            if len(args) < 6:
                continue
            event_text = args[4]
            event = number(event_text)
            if event is None:
                event = number(consts.get(event_text.split("::")[-1], ""))
            fmt = args[5]
            strings = STRING.findall(fmt)
            if not strings and re.fullmatch(r"\w+", fmt):
                # A format held in a variable or constant a few lines above.
                before = text[max(0, m.start() - 1500):m.start()]
                found = re.findall(r"\b" + re.escape(fmt) + r"\b[^=;]*=\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\s*)+);", before)
                if found:
                    strings = STRING.findall(found[-1])
                elif fmt in consts and consts[fmt].startswith('"'):
                    strings = [consts[fmt].strip('"')]
            shown = "".join(strings) if strings else "(text made at run time)"
            if shown == "%s" and len(args) > 6:
                shown = "(text made at run time)"
            if args[2].startswith("int "):
                continue
            facility = args[2]
            severity = args[3]
            key = (event if event is not None else event_text, shown)
            row = rows.setdefault(key, {"facility": facility, "severity": severity, "areas": set(),
                                        "event": event, "event_text": event_text})
            row["areas"].add(settings.area(path))
    print("| Event | Facility | Severity | Reported by | Text |")
    print("|---|---|---|---|---|")
    for key in sorted(rows, key=lambda k: (k[0] if isinstance(k[0], int) else 1 << 40, str(k[0]), k[1])):
        r = rows[key]
        ev = f"0x{r['event']:X}" if r["event"] is not None else f"`{r['event_text']}`"
        text = key[1].replace("|", "\\|").replace("\\n", " ")
        print(f"| {ev} | {r['facility']} | {r['severity']} | {', '.join(sorted(r['areas']))} | {text} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
