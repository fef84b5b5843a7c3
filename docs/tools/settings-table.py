#!/usr/bin/env python3
"""Writes the table of configuration-store keys the programs read.

    python3 docs/tools/settings-table.py > table.md

It scans the sources (tests left out) for key literals ("Quv/...", "wiB/...",
"Vyt/...", "SipAddress/...", "CstaAddress/...", "SipServerAddress/...",
"SSL/...") and, for each key, the default its reading code names: the
literal argument that follows the key in the same call or table row. A key
whose default is not written next to it (a member's initial value, a named
constant) shows "(in code)"; the file named in the last column says which.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
KEY = re.compile(r'"((?:Quv|wiB|WiB|Vyt|SipAddress|CstaAddress|SipServerAddress|SSL)/[A-Za-z0-9_/.*]+)"')
LITERAL = re.compile(r'\s*(-?0[xX][0-9A-Fa-f]+|-?\d+(?:\.\d+)?|"(?:[^"\\]|\\.)*"|true|false|VytTrue|VytFalse)\s*$')

AREAS = [
    ("sip/", "uagate"),
    ("csta/appl/", "ctigate"),
    ("csta/", "CTI clients"),
    ("services/", "callcored (service plug-ins)"),
    ("uce/", "callcored"),
    ("xdm/", "provisioning processes, uagate's provisioning client"),
    ("platform/vyt/", "every program (platform)"),
    ("platform/transport/", "vyttransport"),
    ("platform/soapgw/", "soapgw"),
    ("platform/", "platform stand-ins"),
    ("parsers/", "uagate (SDP negotiator)"),
    ("common/", "call-engine messages"),
]


def area(path):
    for prefix, name in AREAS:
        if path.startswith(prefix):
            return name
    return path.split("/")[0]


def split_args(text):
    """The comma-separated arguments of text up to the closing bracket."""
    args, depth, cur, quote = [], 0, "", False
    for i, c in enumerate(text):
        if quote:
            cur += c
            if c == '"' and text[i - 1] != "\\":
                quote = False
            continue
        if c == '"':
            quote = True
            cur += c
        elif c in "([{":
            depth += 1
            cur += c
        elif c in ")]}":
            if depth == 0:
                args.append(cur)
                return args
            depth -= 1
            cur += c
        elif c == "," and depth == 0:
            args.append(cur)
            cur = ""
        elif c == ";" and depth == 0:
            break
        else:
            cur += c
    args.append(cur)
    return args


CONST = re.compile(r'(?:constexpr|const)\s[^=;()]*?\b(\w+)\s*(?:\[\])?\s*=\s*(-?0[xX][0-9A-Fa-f]+|-?\d+|"(?:[^"\\]|\\.)*"|true|false)\s*;')
DEFINE = re.compile(r'#\s*define\s+(\w+)\s+\(?(-?0[xX][0-9A-Fa-f]+|-?\d+|"(?:[^"\\]|\\.)*")\)?\s*$')
g_consts = {}


def resolve(arg):
    """A named constant's literal ("kDefault", "ns::kDefault"), or the argument."""
    name = arg.split("::")[-1]
    # Only names written as constants ("kDefaultT1", "DEFAULT_T1"): a
    # variable's name says nothing of its value.
    if not re.fullmatch(r"[A-Za-z_][\w:]*", arg) or not re.fullmatch(r"k[A-Z]\w*|[A-Z][A-Z0-9_]*", name):
        return arg
    return g_consts.get(name, arg)


def default_of(rest):
    args = [resolve(a.strip()) for a in split_args(rest)][1:]  # after the key itself
    text_kind = any(a in ("readText", "readString", "readFlag", "UCE_PARM_STR", "UCE_PARM_STRING") for a in args)
    literals = []
    for a in args[:4]:
        m = LITERAL.match(a)
        if m and not KEY.fullmatch(a):
            literals.append(m.group(1))
    if not literals:
        return None
    if text_kind:
        strings = [l for l in literals if l.startswith('"')]
        if strings:
            return strings[0]
    return literals[0]


def live_keys(sources, key_names):
    """Which programs take a key's change while they run, as their code says:
    the keys of ctigate's settings table (it re-reads them all on a change),
    uagate's change rules and its common library's rows not marked for the
    start only, the call engine's parameter table and the areas it registers
    for, the provisioning processes' notify list, and trace flags."""
    live = {}

    def keys_in(text):
        found = [m.group(1) for m in KEY.finditer(text)]
        for name, key in key_names.items():
            if re.search(r"(?<![\w\"])(?:\w+::)?" + re.escape(name) + r"\b(?!\s*=)", text):
                found.append(key)
        return found

    def mark(key, who):
        live.setdefault(key, set()).add(who)

    def region(path, start, end="\n};"):
        text = "".join(sources.get(path, []))
        a = text.find(start)
        if a < 0:
            return ""
        b = text.find(end, a)
        return text[a:b if b > 0 else len(text)]

    for line in region("csta/appl/runtime/src/CstaVytData.cpp", "m_fields").splitlines():
        if re.search(r"\{\s*(cstakey::\w+|\"[^\"]+\")\s*,\s*read", line):
            for k in keys_in(line):
                mark(k, "ctigate")
    for k in keys_in(region("sip/appl/process/src/sipControl.cpp", "kChangeRules[] = {")):
        mark(k, "uagate")
    for line in region("sip/common/control/src/sipCmnControlConfig.cpp", "configRows()", "\n}\n").splitlines():
        if "R::START" not in line:
            for k in keys_in(line):
                mark(k, "uagate")
    for k in keys_in(region("uce/common/src/UceParameterManagement.cpp", "kEngineParms[] = {")):
        mark(k, "callcored")
    patterns = {"callcored": [], "provisioning": []}
    for k in keys_in(region("uce/common/src/QuvMainParms.cpp", "kRegs[] = {")):
        patterns["callcored"].append(k)
    for k in keys_in(region("xdm/runtime/src/XdmConfiguration.cpp", "m_notifyList[")):
        patterns["provisioning"].append(k)
    reads = {"callcored": "uce/", "provisioning": "xdm/"}
    for who, pats in patterns.items():
        for path, lines in sources.items():
            if not path.startswith(reads[who]):
                continue
            for k in keys_in("".join(lines)):
                if any(k == p or (p.endswith("/*") and k.startswith(p[:-1])) for p in pats):
                    mark(k, who)
    return live


def main():
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], cwd=ROOT, capture_output=True, text=True,
                           check=True).stdout.split()
    keys = {}
    sources = {}
    for path in files:
        if "/test" in path or path.startswith("docs/") or "fuzz" in path:
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            sources[path] = f.readlines()
    # Named defaults and named keys: a key read through a constant counts too.
    key_names = {}
    for lines in sources.values():
        for line in lines:
            for m in list(CONST.finditer(line)) + ([DEFINE.match(line)] if DEFINE.match(line) else []):
                value = m.group(2)
                if KEY.fullmatch(value):
                    key_names.setdefault(m.group(1), value.strip('"'))
                else:
                    g_consts.setdefault(m.group(1), value)
    NAMED = re.compile(r"(?<![\w\"])(?:\w+::)?(" + "|".join(map(re.escape, sorted(key_names, key=len, reverse=True))) +
                       r")\b(?!\s*=)") if key_names else None
    for path, lines in sources.items():
        for n, line in enumerate(lines):
            stripped = line.strip()
            if stripped.startswith("//") or stripped.startswith("*"):
                continue
            found = [(m, m.group(1)) for m in KEY.finditer(line)]
            if NAMED is not None and "#define" not in line:
                found += [(m, key_names[m.group(1)]) for m in NAMED.finditer(line)]
            for m, key in found:
                rest = line[m.start():] + "".join(lines[n + 1:n + 3])
                d = default_of(rest)
                who = area(path)
                entry = keys.setdefault(key, {"areas": set(), "defaults": {}, "where": None})
                entry["areas"].add(who)
                if d is not None and who not in entry["defaults"]:
                    entry["defaults"][who] = d
                    if entry["where"] is None or len(entry["defaults"]) == 1:
                        entry["where"] = f"{path}:{n + 1}"
                if entry["where"] is None:
                    entry["where"] = f"{path}:{n + 1}"
    live = live_keys(sources, key_names)
    print("| Key | Read by | Default | Live in | Where |")
    print("|---|---|---|---|---|")
    for key in sorted(keys, key=str.lower):
        e = keys[key]
        def show(d):
            return "(empty)" if d == '""' else d.strip('"').replace("|", "\\|")
        values = sorted(set(e["defaults"].values()))
        if not values:
            shown = "(in code)"
        elif len(values) == 1:
            shown = show(values[0])
        else:
            shown = "; ".join(f"{show(d)} ({who})" for who, d in sorted(e["defaults"].items()))
        taken = "all programs" if key.startswith("Vyt/Trace/") else ", ".join(sorted(live.get(key, ())))
        print(f"| `{key}` | {', '.join(sorted(e['areas']))} | {shown} | {taken} | `{e['where']}` |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
