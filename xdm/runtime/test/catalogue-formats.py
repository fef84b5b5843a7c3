#!/usr/bin/env python3
"""Checks the provisioning message catalogue against the code that formats it.

Every entry of xdm/data/QuvXdm.cat is a printf format.  The provisioning
code formats an entry by its number through the trace macro, the models'
reply helpers or a direct read of the catalogue, and passes the arguments
after the number.  This script finds those call sites in the production
sources, works out the number and the kind of each argument (a text or an
integer of some width) from the source text, and fails, naming file:line,
when the entry's conversions differ from the arguments in number or kind,
or when a call site names a number the catalogue lacks.

    catalogue-formats.py XDM_DIR                  check; exit 1 on a mismatch
    catalogue-formats.py XDM_DIR --list           print every number's call sites
    catalogue-formats.py XDM_DIR --conflicts F    take the known conflicts from F
                                                  (number<TAB>reason a line)
"""

import os
import re
import sys
from collections import defaultdict

# Functions and macros that format a catalogue entry:
#   name -> (index of the number argument, index of the first format argument)
FORMATTERS = {
    "XDM_TRACE_CATALOG": (2, 3),
    "failWith": (1, 2),
    "refuse": (1, 2),
    "failAt": (2, 3),
    "xdmCatalogReply": (1, 2),
    "xdmEndpointRefuse": (3, 4),
}
# Readers that take an entry as a plain text (no arguments).
PLAIN_READERS = {"catalogText": 0}

# Numbers whose call sites pass different arguments.  The text of each takes
# only what every site passes (a leading part of each site's arguments), and
# every site is listed on each run.
TABLE = "also traced by the translation server's change tables with the model and a key that is a number, a text or a row"
KNOWN_CONFLICTS = {
    85: TABLE,
    96: TABLE,
    100: TABLE + "; the treatment loads pass the intercept id and the order",
    116: TABLE,
    125: TABLE,
    126: TABLE,
    136: TABLE,
    3: "a failure code traced bare by the decoders, with the exception text by the database",
    18: "the route count decoder traces it bare, the contact count decoder with the object",
    19: "traced bare by the propagation decoders, with the category and the object by the contacts",
    45: "a database failure traced with the statement, a table, an id or nothing",
    48: "traced with the look-up's result code, or with the object",
    62: "the lifecycle's count refusal is bare, the treatment query's names the model",
    86: "the contact writer passes the device kind and host, the feature map only its name",
    194: "traced with an endpoint id, or with the route's object",
    239: "traced with the condition, or replied with the associated endpoint id",
    388: "a contact count kind refusal names the object, a sequence check passes two numbers",
    407: "the DN code query names the model, the other queries end bare",
    472: "three checks pass different numbers or the object",
    535: "the duplicate check is bare, the rename check names the object",
    580: "one caller adds the object after the destination",
    641: "traced bare by the data check, replied with both codes and the object by the mix check",
    653: "the office code passes the model before the object",
    829: "the create check is bare, the rename check names the new name",
    977: "replied with the object on the first check, bare on the others",
    1026: "most callers reply bare; three add the model or the name",
    1126: "the endpoint create adds the object after the model",
    1192: "traced with a code and the reply, or with a process and a number",
    1245: "the endpoint create replies bare, the location model names the location",
    1254: "the endpoint create replies bare, the provider model names the provider",
}

# Kinds of argument: "s" a text, "i" an int (or narrower, promoted), "l" a
# long, "ll" a long long, "f" a double, "p" a pointer that is not a text.
INT_TYPES = {
    "int": "i", "int32_t": "i", "uint32_t": "i", "int16_t": "i", "uint16_t": "i", "int8_t": "i",
    "uint8_t": "i", "short": "i", "unsigned": "i", "char": "i", "bool": "i", "signed": "i",
    "long": "l", "int64_t": "l", "uint64_t": "l", "size_t": "l", "ssize_t": "l", "time_t": "l",
    "intptr_t": "l", "uintptr_t": "l", "long long": "ll", "double": "f", "float": "f",
}
TEXT_TYPES = ("const char*", "char*", "const char *", "char *")

SOURCE_DIRS_SKIPPED = {"test", "test-support", "data"}


def strip_comments(text):
    """Blanks comments, keeping line numbers and string literals."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_arguments(text, start):
    """The top-level arguments of the call whose "(" is at start, and the end."""
    depth = 0
    args, current = [], []
    i = start
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            current.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "([{":
            depth += 1
            if depth == 1:
                i += 1
                continue
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(current).strip())
                return args, i
        elif c == "," and depth == 1:
            args.append("".join(current).strip())
            current = []
            i += 1
            continue
        elif c == "<" and depth >= 1 and re.search(r"(static_cast|reinterpret_cast|const_cast)\s*$", "".join(current)):
            j = text.find(">", i)
            current.append(text[i:j + 1])
            i = j + 1
            continue
        current.append(c)
        i += 1
    return args, i


class Source:
    def __init__(self, root, path):
        self.path = path
        self.rel = os.path.relpath(path, os.path.dirname(root))
        with open(path, encoding="utf-8", errors="replace") as f:
            self.text = strip_comments(f.read())
        self.lines = self.text.split("\n")

    def line_of(self, offset):
        return self.text.count("\n", 0, offset) + 1


def read_catalogue(path):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            number, _, text = line.partition("\t")
            entries[int(number)] = text
    return entries


CONVERSION = re.compile(r"%(?:%|[-+ #0]*(\*|\d+)?(?:\.(\*|\d+))?(hh|h|ll|l|z|j|t|L)?([diouxXcsfFeEgGp]))")


def conversions(fmt):
    """The kinds a format takes, in order, or a reason it is not valid."""
    kinds = []
    for m in CONVERSION.finditer(fmt):
        if m.group(0) == "%%":
            continue
        if m.group(1) == "*" or m.group(2) == "*":
            kinds.append("i")
        length, conv = m.group(3) or "", m.group(4)
        if conv == "s":
            kinds.append("s")
        elif conv == "p":
            kinds.append("p")
        elif conv in "fFeEgG":
            kinds.append("f")
        elif length in ("l", "z", "j", "t"):
            kinds.append("l")
        elif length == "ll":
            kinds.append("ll")
        else:
            kinds.append("i")
    stray = re.sub(CONVERSION, "", fmt)
    if "%" in stray:
        return None
    return kinds


def same_stem(header, source):
    """Whether header belongs to source: Xx.h or XxModel.h for Xx.cpp."""
    h = os.path.splitext(os.path.basename(header))[0]
    c = os.path.splitext(os.path.basename(source))[0]
    return h in (c, c + "Model")


class Resolver:
    """Constants and declarations of the provisioning sources."""

    def __init__(self, sources, extra_headers):
        self.constants = defaultdict(dict)  # name -> {file: value}
        self.declarations = defaultdict(set)  # name -> {kind}
        self.by_file = defaultdict(lambda: defaultdict(set))  # path -> name -> {kind}
        self.typed = defaultdict(lambda: defaultdict(set))  # path -> name -> {class name}
        self.types = {}  # class name -> path of its definition
        self.aliases = {}  # type alias -> the type it names
        self.methods = defaultdict(lambda: defaultdict(set))  # path -> function name -> {kind}
        for src in list(sources) + list(extra_headers):
            self._scan(src)

    CONST_DEF = re.compile(
        r"\b(?:constexpr|const)\s+(?:static\s+)?[\w:]+\s+([A-Za-z_]\w*)\s*(?:\{|=)\s*"
        r"(?:static_cast<\s*[\w:]+\s*>\s*\(\s*|[\w:]+\s*[({]\s*)?(\d+)\s*[)}]?\s*[;,}]")
    ENUM = re.compile(r"\benum\s+(?:class\s+)?\w*\s*(?::\s*[\w:]+)?\s*\{([^}]*)\}")

    DECL = re.compile(
        r"(?<![\w.>])((?:const\s+)?(?:unsigned\s+|signed\s+)?(?:long\s+long|[A-Za-z_][\w:]*))\s*(\*|&)?\s*(?:const\s*)?"
        r"\b([A-Za-z_]\w*)\s*(\[|=|;|,|\)|\{|\()")

    def _scan(self, src):
        for m in self.CONST_DEF.finditer(src.text):
            self.constants[m.group(1)].setdefault(src.path, int(m.group(2)))
        for m in self.ENUM.finditer(src.text):
            value = -1
            for item in m.group(1).split(","):
                im = re.match(r"\s*([A-Za-z_]\w*)\s*(?:=\s*(?:static_cast<\s*[\w:]+\s*>\s*\()?\s*(-?\d+|0x[0-9a-fA-F]+))?", item)
                if not im:
                    continue
                if im.group(2) is not None:
                    value = int(im.group(2), 0)
                elif "=" in item:
                    value = None
                    continue
                elif value is None:
                    continue
                else:
                    value += 1
                self.constants[im.group(1)].setdefault(src.path, value)
        src.declarations = []
        for m in re.finditer(r"\bchar\s*\*\s*(?:const\s*)?\*\s*(?:const\s+)?(\w+)\s*[;=\[]", src.text):
            self.declarations[m.group(1)].add("as")
            self.by_file[src.path][m.group(1)].add("as")
        for m in self.DECL.finditer(src.text):
            type_name, star, name, after = m.groups()
            if type_name in ("return", "else", "case", "new", "delete", "throw", "goto", "using", "namespace"):
                continue
            kind = self._kind_of_type(type_name, star, after)
            if kind is not None:
                self.declarations[name].add(kind)
                src.declarations.append((m.start(), name, kind))
                self.by_file[src.path][name].add(kind)
            else:
                self.typed[src.path][name].add(re.sub(r"\bconst\s+", "", type_name).split("::")[-1])
        for m in re.finditer(r"\b(?:struct|class)\s+(\w+)\b[^;{(]*\{", src.text):
            self.types.setdefault(m.group(1), src.path)
        for m in re.finditer(r"(?<![\w.>])(?:const\s+)?((?:\w+::)*\w+)\s*<[^;(){}]*?>\s*[&*]?\s*(\w+)\s*[;,)=({]",
                             src.text):
            self.typed[src.path][m.group(2)].add(m.group(1).split("::")[-1])
        for m in FUNCTION_DECL.finditer(src.text):
            k = self._kind_of_type(m.group(1), m.group(2), None)
            if k is not None and m.group(1) not in ("return", "else", "new", "delete"):
                self.methods[src.path][m.group(3)].add(k)
        for m in re.finditer(r"\busing\s+(\w+)\s*=\s*(?:[\w]+::)*(\w+)\s*;", src.text):
            self.aliases.setdefault(m.group(1), m.group(2))

    STD_CONTAINERS = {"vector", "list", "deque", "string", "map", "set", "unordered_map", "unordered_set"}

    def owner_types(self, owner, src):
        types = self.typed[src.path].get(owner, set())
        if not types:
            for path, names in self.typed.items():
                if same_stem(path, src.path) and owner in names:
                    types = names[owner]
        return types

    def method_kinds(self, owner, method, src):
        """The kind owner.method() returns, owner's class found by its declaration."""
        kinds = set()
        for t in self.owner_types(owner, src):
            if t in self.STD_CONTAINERS and method in ("size", "length"):
                kinds.add("l")
                continue
            path = self.types.get(self.aliases.get(t, t))
            if path is not None:
                kinds |= self.methods[path].get(method, set())
        return kinds

    def member_kinds(self, owner, member, src, offset):
        """The kind of owner.member, owner's type found by its declaration."""
        types = self.typed[src.path].get(owner, set())
        if not types:
            for path, names in self.typed.items():
                if same_stem(path, src.path) and owner in names:
                    types = names[owner]
        kinds = set()
        for t in types:
            path = self.types.get(self.aliases.get(t, t))
            if path is not None:
                kinds |= self.by_file[path].get(member, set())
        return kinds

    def kind_of_name(self, name, src, offset):
        """The kind of a variable: its nearest declaration before offset in the
        file, else the file's declarations, a header of its stem, all sources."""
        best = None
        for at, n, kind in src.declarations:
            if n == name and at < offset:
                best = kind
        if best is not None:
            return {best}
        if name in self.by_file[src.path]:
            return self.by_file[src.path][name]
        for path, names in self.by_file.items():
            if same_stem(path, src.path) and name in names:
                return names[name]
        # A header whose stem begins the file's stem (XdmEndpoint.h for
        # XdmEndpointModify.cpp), the longest first.
        stem = os.path.splitext(os.path.basename(src.path))[0]
        owners = sorted((os.path.splitext(os.path.basename(p))[0], p) for p in self.by_file
                        if p.endswith(".h") and stem.startswith(os.path.splitext(os.path.basename(p))[0])
                        and name in self.by_file[p])
        if owners:
            return self.by_file[max(owners, key=lambda o: len(o[0]))[1]][name]
        return self.declarations.get(name, set())

    @staticmethod
    def _kind_of_type(type_name, star, after):
        base = re.sub(r"\bconst\s+", "", type_name).strip()
        base = re.sub(r"^std::", "", base)
        if star == "*" and after == "[":
            return "as" if base == "char" else "ap"
        if base == "char" and (star == "*" or after == "["):
            return "s" if star == "*" else "ac"
        if base == "unsigned char" and after == "[":
            return "p"
        if base in ("AucString", "AucString&"):
            return "A"
        if base in ("string",):
            return "S"
        if star == "*":
            return "p"
        if after == "[":
            return "a" + INT_TYPES[base] if base in INT_TYPES else None
        if base in INT_TYPES:
            return INT_TYPES[base]
        if base.startswith("unsigned") or base.startswith("signed"):
            rest = base.split(None, 1)[1] if " " in base else "int"
            return INT_TYPES.get(rest, "i")
        if re.match(r"^(e[A-Z]\w*|\w+Enum|\w+Type|XdmCatalogEnum|XdmCategory\w*|DBCategory\w*)$", base):
            return "i"
        return None

    def constant(self, name, path):
        values = self.constants.get(name)
        if not values:
            return None
        if path in values:
            return values[path]
        distinct = set(values.values())
        if len(distinct) == 1:
            return distinct.pop()
        # A header of the same stem, or one next to the file, decides.
        stem = os.path.splitext(os.path.basename(path))[0]
        for p, v in values.items():
            if os.path.splitext(os.path.basename(p))[0] in (stem, stem.replace("Model", "")):
                return v
        near = [v for p, v in values.items() if os.path.dirname(p) == os.path.dirname(path)]
        return near[0] if len(set(near)) == 1 else None


def numbers_of(expr, path, resolver):
    """The catalogue numbers an expression can take, or None if unknown."""
    expr = expr.strip()
    while expr.startswith("(") and expr.endswith(")") and split_arguments(expr, 0)[1] == len(expr) - 1:
        expr = expr[1:-1].strip()
    m = re.fullmatch(r"(?:static_cast<\s*[\w:]+\s*>|[\w:]+)\s*\((.*)\)", expr, re.S)
    if m and re.match(r"(static_cast|XdmCatalogEnum|xdmResult|int16_t|int)\b", expr):
        return numbers_of(m.group(1), path, resolver)
    ternary = split_ternary(expr)
    if ternary:
        a = numbers_of(ternary[1], path, resolver)
        b = numbers_of(ternary[2], path, resolver)
        return None if a is None or b is None else a + b
    if re.fullmatch(r"\d+", expr):
        return [int(expr)]
    name = expr.split("::")[-1]
    if re.fullmatch(r"[A-Za-z_]\w*", name):
        value = resolver.constant(name, path)
        return None if value is None else [value]
    return None


def local_numbers(name, src, offset, resolver):
    """The numbers a local variable is given in its function before offset:
    ("numbers", [..]) when every value is a known number, ("dynamic", None)
    when one comes from a call or a parameter, None when no value is seen."""
    head = src.text.rfind("\n{", 0, offset)
    if head < 0:
        return None
    body = src.text[head:offset]
    values = []
    for m in re.finditer(r"(?<![\w.>])%s\s*(?:=(?!=)|\{)\s*([^;]*?)\s*\}?\s*;" % re.escape(name), body):
        values.append(m.group(1))
    if not values:
        return ("dynamic", None) if name in enclosing_parameters(src, offset) else None
    numbers = []
    for v in values:
        n = numbers_of(v, src.path, resolver)
        if n is None:
            inner = local_numbers(v.strip(), src, head + body.find(v), resolver) if re.fullmatch(r"\w+", v.strip()) else None
            if inner and inner[0] == "numbers":
                numbers += inner[1]
                continue
            return ("dynamic", None)
        numbers += n
    return ("numbers", sorted(set(numbers)))


def split_ternary(expr):
    depth = 0
    question = None
    i = 0
    while i < len(expr):
        c = expr[i]
        if c in "\"'":
            j = i + 1
            while j < len(expr) and expr[j] != c:
                j += 2 if expr[j] == "\\" else 1
            i = j + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif depth == 0 and c == "?" and question is None:
            question = i
        elif depth == 0 and c == ":" and question is not None:
            if expr[i - 1:i + 1] == "::" or expr[i:i + 2] == "::":
                i += 2
                continue
            return expr[:question].strip(), expr[question + 1:i].strip(), expr[i + 1:].strip()
        i += 1
    return None


TEXT_CALLS = re.compile(
    r"(\.c_str\(\)|\.data\(\)|->c_str\(\)|\bStr\w+\(|\bget(Table|Name|Identifier|Process|Keyword|Label)\w*\(|"
    r"[Nn]ame\w*\(\)|Keyword\w*\(\)|[kK]eyword\(\)|Text\w*\(|\bxdm\w*Name\(|\btext\w*\()\s*$")


def kind_of(expr, ctx):
    """The kind of an argument expression: s, i, l, ll, f, p, or None."""
    resolver, functions, src, offset = ctx
    expr = expr.strip()
    while expr.startswith("(") and expr.endswith(")") and split_arguments(expr, 0)[1] == len(expr) - 1:
        expr = expr[1:-1].strip()
    if re.fullmatch(r'(?:"(?:[^"\\]|\\.)*"\s*)+', expr):
        return "s"
    if re.fullmatch(r"'(?:[^'\\]|\\.)+'", expr):
        return "i"
    ternary = split_ternary(expr)
    if ternary:
        a = kind_of(ternary[1], ctx)
        b = kind_of(ternary[2], ctx)
        if a == b or b is None and a is not None and ternary[2] == "nullptr":
            return a
        if "s" in (a, b) and ("nullptr" in (ternary[1], ternary[2])):
            return "s"
        return a if a == b else None
    m = re.fullmatch(r"static_cast<\s*([\w: ]+?)\s*(\*)?\s*>\s*\((.*)\)", expr, re.S)
    if m:
        t = m.group(1).replace("const ", "").strip()
        if m.group(2):
            return "s" if t == "char" else "p"
        return Resolver._kind_of_type(t, None, None)
    m = re.fullmatch(r"\((unsigned\s+)?(int|long|long long|unsigned|double|int32_t|uint32_t|int64_t)\)\s*(.*)", expr, re.S)
    if m:
        return Resolver._kind_of_type(((m.group(1) or "") + m.group(2)).strip(), None, None)
    if re.fullmatch(r"-?\d+", expr) or re.fullmatch(r"0[xX][0-9a-fA-F]+[uU]?", expr):
        return "i"
    if re.fullmatch(r"-?\d+[lL]|\d+[uU][lL]", expr):
        return "l"
    if re.fullmatch(r"-?\d+\.\d*", expr):
        return "f"
    if expr in ("nullptr", "NULL"):
        return "p"
    if expr.startswith("sizeof"):
        return "l"
    # An AucString passed as -x gives its text; a minus before an integer
    # stays an integer.
    m = re.fullmatch(r"-\s*([A-Za-z_][\w.\->\[\]()]*)", expr)
    if m:
        inner = kind_of(m.group(1), ctx)
        if inner == "A":
            return "s"
        if inner in ("i", "l", "ll", "f"):
            return inner
        # Unary minus does not apply to a pointer: what is not an integer is
        # an AucString.
        return "s"
    if TEXT_CALLS.search(expr):
        return "s"
    parts = re.split(r"\s[-+*/%]\s", expr)
    if len(parts) > 1:
        kinds = {kind_of(p, ctx) for p in parts}
        if kinds <= {"i"}:
            return "i"
        if kinds <= {"i", "l"}:
            return "l"
        return None
    if TEXT_CALLS.search(expr):
        return "s"
    m = re.fullmatch(r"(?:\w+(?:\.|->))*?(\w+)(?:\.|->)(\w+)\(\)", expr)
    if m:
        kinds = resolver.method_kinds(m.group(1), m.group(2), src)
        if not kinds and m.group(2) not in ("size", "length", "count"):
            kinds = functions.get(m.group(2), set())
        return next(iter(kinds)) if len(kinds) == 1 else None
    m = re.fullmatch(r"(?:[\w:]+(?:\.|->|::))*([A-Za-z_]\w*)\s*\((.*)\)", expr, re.S)
    if m:
        kinds = functions.get(m.group(1))
        if kinds and len(kinds) == 1:
            return next(iter(kinds))
        return None
    m = re.fullmatch(r"(?:\w+::)*(?:(?:\w+\([^()]*\)|[\w\[\]]+)(?:\.|->))*([A-Za-z_]\w*)(\[[^\]]*\])?", expr)
    if m:
        owner = re.match(r"(?:[\w\[\]]+(?:\.|->))*?(\w+)(?:\.|->)" + m.group(1) + r"\b", expr)
        kinds = set()
        if owner:
            kinds = resolver.member_kinds(owner.group(1), m.group(1), src, offset)
        if not kinds:
            kinds = resolver.kind_of_name(m.group(1), src, offset)
        if not kinds and not owner and resolver.constants.get(m.group(1)):
            kinds = {"i"}  # a named integer constant
        if m.group(2):
            kinds = {k[1:] for k in kinds if k.startswith("a")}
            kinds = {"i" if k == "c" else k for k in kinds}
        kinds = {"s" if k == "ac" else "p" if k.startswith("a") else k for k in kinds}
        if len(kinds) == 1:
            return next(iter(kinds))
        if kinds - {"A", "S", "p", None} and len(kinds - {"A", "S", "p"}) == 1:
            return None
        return None
    return None


FUNCTION_DECL = re.compile(
    r"(?<![\w.>])((?:const\s+)?(?:unsigned\s+)?[A-Za-z_][\w:]*)\s*(\*|&)?\s+(?:[\w]+::)*([A-Za-z_]\w*)\s*\([^;{)]*\)\s*(?:const\s*)?(?:noexcept\s*)?[;{]")


def function_kinds(sources):
    kinds = defaultdict(set)
    for src in sources:
        for m in FUNCTION_DECL.finditer(src.text):
            type_name, star, name = m.groups()
            if type_name in ("return", "else", "new", "delete"):
                continue
            k = Resolver._kind_of_type(type_name, star, None)
            if k is not None:
                kinds[name].add(k)
    return kinds


def enclosing_function(src, offset):
    """The name and the ordered parameter names of the function around offset."""
    head = src.text.rfind("\n{", 0, offset)
    if head < 0:
        return None, []
    close = src.text.rfind(")", 0, head)
    depth, i = 0, close
    while i >= 0:
        if src.text[i] == ")":
            depth += 1
        elif src.text[i] == "(":
            depth -= 1
            if depth == 0:
                break
        i -= 1
    nm = re.search(r"(\w+)\s*$", src.text[:i])
    params, _ = split_arguments(src.text, i)
    names = []
    for prm in params:
        pm = re.search(r"(\w+)\s*(?:=.*)?$", prm.strip(), re.S)
        names.append(pm.group(1) if pm else "")
    return (nm.group(1) if nm else None), names


def enclosing_parameters(src, offset):
    """The parameter names of the function around offset (a rough look)."""
    head = src.text.rfind("\n{", 0, offset)
    if head < 0:
        return set()
    close = src.text.rfind(")", 0, head)
    depth, i = 0, close
    while i >= 0:
        if src.text[i] == ")":
            depth += 1
        elif src.text[i] == "(":
            depth -= 1
            if depth == 0:
                break
        i -= 1
    params = src.text[i + 1:close]
    return set(re.findall(r"([A-Za-z_]\w*)\s*(?:=[^,]*)?(?:,|$)", params))


class Site:
    def __init__(self, src, line, number, kinds, args, how, shared=False):
        self.src, self.line, self.number, self.kinds, self.args, self.how = src, line, number, kinds, args, how
        # The number is one of several the call site may format.
        self.shared = shared

    def where(self):
        return "%s:%d" % (self.src.rel, self.line)


def variable_numbers(expr, src, offset, resolver, dynamic):
    """The numbers a variable passed as the number can hold; [] for a value
    found only at run time (a status handed on, checked where it is made)."""
    word = re.sub(r"static_cast<[\w:]+>\(|\)", "", expr).strip()
    if re.fullmatch(r"\w+(\.|->)\w+", word):
        dynamic.append("%s:%d: %s (a table's column)" % (src.rel, src.line_of(offset), expr))
        return []
    if not re.fullmatch(r"\w+", word):
        return None
    # A lambda's parameter: the lambda is a helper, checked at its calls.
    head = src.text.rfind("\n{", 0, offset)
    for lm in reversed(list(re.finditer(r"(\w+)\s*=\s*\[[^\]]*\]\s*\(([^)]*)\)", src.text[head:offset]))):
        params = [re.search(r"(\w+)\s*$", p.strip()).group(1) for p in lm.group(2).split(",") if p.strip()]
        if word in params:
            dynamic.append(("lambda", lm.group(1), params.index(word), src, offset))
            return []
    found = local_numbers(word, src, offset, resolver)
    if found is None:
        return None
    if found[0] == "dynamic":
        fn, params = enclosing_function(src, offset)
        if word in params and fn is not None:
            dynamic.append(("helper", fn, params.index(word), src, offset))
        else:
            dynamic.append("%s:%d: %s" % (src.rel, src.line_of(offset), expr))
        return []
    return found[1]


def collect_sites(sources, resolver, functions, dynamic):
    sites, problems = [], []
    names = "|".join(list(FORMATTERS) + list(PLAIN_READERS))
    call = re.compile(r"(?<![\w.])(?:[\w:]+::)?(%s)\s*\(" % names)
    direct = re.compile(r"XdmCatalogList\s*\[")
    for src in sources:
        for m in call.finditer(src.text):
            name = m.group(1)
            start = m.end() - 1
            before = src.text[max(0, m.start() - 80):m.start()]
            if re.search(r"(XdmCatalogEnum|void|char\*|const char\s*\*)\s*(\w+::)?$", before):
                continue  # the definition or declaration of a helper
            if re.search(r"#\s*define\s+$", before):
                continue
            args, _ = split_arguments(src.text, start)
            line = src.line_of(m.start())
            if name in PLAIN_READERS:
                number_index, first = PLAIN_READERS[name], None
            else:
                number_index, first = FORMATTERS[name]
            if len(args) <= number_index:
                continue
            if first is not None and len(args) > first and args[-1] in ("arguments", "args", "arguments...", "args..."):
                continue  # a helper handing its own arguments on
            numbers = numbers_of(args[number_index], src.path, resolver)
            if numbers is None and kind_of(args[number_index], (resolver, functions, src, m.start())) == "s":
                continue  # another helper of the same name
            if numbers is None:
                numbers = variable_numbers(args[number_index], src, m.start(), resolver, dynamic)
                if numbers is None:
                    if kind_of(args[number_index], (resolver, functions, src, m.start())) == "s":
                        continue  # another helper of the same name
                    problems.append("%s:%d: cannot tell the catalogue number of %s(%s)"
                                    % (src.rel, line, name, args[number_index]))
                    continue
            passed = args[first:] if first is not None else []
            kinds = [kind_of(a, (resolver, functions, src, m.start())) for a in passed]
            for n in numbers:
                sites.append(Site(src, line, n, kinds, passed, name, len(numbers) > 1))
        for m in direct.finditer(src.text):
            args, end = split_arguments(src.text, m.end() - 1)
            line = src.line_of(m.start())
            numbers = numbers_of(args[0], src.path, resolver)
            # A format handed to snprintf with its arguments, or a plain text.
            head = src.text[max(0, m.start() - 120):m.start()]
            fm = re.search(r"\b(v?snprintf)\s*\(([^;]*)$", head, re.S)
            if fm and fm.group(1) == "vsnprintf":
                continue  # a helper formatting its caller's va_list
            if numbers is None:
                numbers = variable_numbers(args[0], src, m.start(), resolver, dynamic)
            if numbers is None:
                problems.append("%s:%d: cannot tell the catalogue number of XdmCatalogList[%s]" % (src.rel, line, args[0]))
                continue
            if fm:
                whole_start = head.rfind(fm.group(1)) + max(0, m.start() - 120)
                call_args, _ = split_arguments(src.text, src.text.index("(", whole_start))
                idx = next(i for i, a in enumerate(call_args) if "XdmCatalogList" in a)
                passed = call_args[idx + 1:]
            else:
                passed = []
            kinds = [kind_of(a, (resolver, functions, src, m.start())) for a in passed]
            for n in numbers:
                sites.append(Site(src, line, n, kinds, passed, "XdmCatalogList", len(numbers) > 1))
    return sites, problems


def helper_sites(sources, resolver, functions, dynamic, sites, problems):
    """Calls of helpers that hand their number parameter to a formatter with
    arguments of their own: checked at the helper's callers."""
    helpers = defaultdict(list)
    for d in dynamic:
        if isinstance(d, tuple):
            helpers[d[1]].append(d)
    formatted = {(s.src.path, s.line): s for s in sites}
    # The kinds each helper passes, taken from its formatting site.
    signatures = {}
    local = {}
    own = defaultdict(set)
    for name, found in helpers.items():
        _, _, index, src, offset = found[0]
        head = src.text.rfind("\n{", 0, offset)
        body = src.text[head:src.text.find("\n}", offset)]
        fn, params = enclosing_function(src, offset)
        if found[0][0] == "helper" and index < len(params):
            # A helper that tests its number against N formats N itself.
            own[name] |= {int(v) for v in re.findall(r"\b%s\s*==\s*(\d+)" % params[index], body)}
        if found[0][0] == "lambda":
            local[name] = found[0][3].path
        kinds = set()
        for _, _, index, src, offset in found:
            args_at = [s for s in sites_at(src, offset, resolver, functions)]
            kinds.add((index, tuple(args_at)))
        if len(kinds) != 1:
            dynamic.append("helper %s: overloads or several formatting sites, its callers are not checked" % name)
            continue
        signatures[name] = next(iter(kinds))
    if not signatures:
        return
    call = re.compile(r"(?<![\w.])(?:[\w:]+::|\w+(?:\.|->))?(%s)\s*\(" % "|".join(signatures))
    for src in sources:
        for m in call.finditer(src.text):
            before = src.text[max(0, m.start() - 80):m.start()]
            if re.search(r"(XdmCatalogEnum|void|bool|int|string|char\*|const char\s*\*)\s*(\w+::)?$", before):
                continue  # the helper's own declaration or definition
            if m.group(1) in local and local[m.group(1)] != src.path:
                continue  # a lambda of another file
            index, kinds = signatures[m.group(1)]
            args, _ = split_arguments(src.text, m.end() - 1)
            if len(args) <= index:
                continue
            numbers = numbers_of(args[index], src.path, resolver)
            if numbers is None:
                numbers = variable_numbers(args[index], src, m.start(), resolver, [])
            line = src.line_of(m.start())
            if numbers is None:
                problems.append("%s:%d: cannot tell the catalogue number of %s(%s)" % (src.rel, line, m.group(1), args[index]))
                continue
            for n in numbers:
                if n == 0 and args[index].strip() == "0":
                    continue  # no trace asked
                if n in own[m.group(1)]:
                    continue
                sites.append(Site(src, line, n, list(kinds), ["(%s's own arguments)" % m.group(1)] * len(kinds),
                                  m.group(1)))


def sites_at(src, offset, resolver, functions):
    """The argument kinds of the formatting call at offset."""
    names = "|".join(list(FORMATTERS))
    m = re.compile(r"(?<![\w.])(?:[\w:]+::)?(%s)\s*\(" % names).match(src.text, offset)
    if m is None:
        return []
    number_index, first = FORMATTERS[m.group(1)]
    args, _ = split_arguments(src.text, m.end() - 1)
    return [kind_of(a, (resolver, functions, src, offset)) for a in args[first:]]


def production_sources(xdm_dir):
    paths = []
    for root, dirs, files in os.walk(xdm_dir):
        dirs[:] = sorted(d for d in dirs if d not in SOURCE_DIRS_SKIPPED and not d.startswith("build"))
        for f in sorted(files):
            if f.endswith((".cpp", ".h", ".hpp", ".cc")):
                paths.append(os.path.join(root, f))
    return paths


def kind_name(k):
    return {"s": "text", "i": "int", "l": "long", "ll": "long long", "f": "double", "p": "pointer",
            "A": "AucString (no -)", "S": "std::string"}.get(k, "unknown" if k is None else k)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    xdm_dir = os.path.abspath(argv[1])
    listing = "--list" in argv
    known = KNOWN_CONFLICTS
    if "--conflicts" in argv:
        with open(argv[argv.index("--conflicts") + 1], encoding="utf-8") as f:
            known = {int(n): r for n, _, r in (l.rstrip("\n").partition("\t") for l in f if l.strip())}
    repo = os.path.dirname(xdm_dir)
    sources = [Source(xdm_dir, p) for p in production_sources(xdm_dir)]
    headers = []
    for extra in ("common", "platform"):
        for root, dirs, files in os.walk(os.path.join(repo, extra)):
            dirs[:] = [d for d in dirs if d not in SOURCE_DIRS_SKIPPED]
            headers += [Source(xdm_dir, os.path.join(root, f)) for f in files if f.endswith((".h", ".hpp"))]
    resolver = Resolver(sources, headers)
    functions = function_kinds(headers)
    functions.update(function_kinds(sources))
    catalogue = read_catalogue(os.path.join(xdm_dir, "data", "QuvXdm.cat"))
    dynamic = []
    sites, problems = collect_sites(sources, resolver, functions, dynamic)
    helper_sites(sources, resolver, functions, dynamic, sites, problems)
    dynamic = [d for d in dynamic if not isinstance(d, tuple)]

    by_number = defaultdict(list)
    for s in sites:
        by_number[s.number].append(s)

    if listing:
        for d in dynamic:
            print("run-time number: " + d)
        for n in sorted(by_number):
            print("%d\t%s" % (n, catalogue.get(n, "<missing>")))
            for s in by_number[n]:
                print("    %s %s(%s)  [%s]" % (s.where(), s.how, ", ".join(s.args),
                                             ", ".join(kind_name(k) for k in s.kinds)))
        return 0

    notices = []
    for n in sorted(by_number):
        text = catalogue.get(n)
        wanted = None if text is None else conversions(text)
        exact = 0
        for s in by_number[n]:
            if text is None:
                problems.append("%s: catalogue number %d is not in the catalogue" % (s.where(), n))
                continue
            if wanted is None:
                problems.append("%s: catalogue %d has a stray %%: %r" % (s.where(), n, text))
                continue
            got = [k for k in s.kinds]
            unknown = [i for i, k in enumerate(got) if k is None]
            if unknown:
                for i in unknown:
                    problems.append("%s: catalogue %d argument %d (%s): cannot tell its kind"
                                    % (s.where(), n, i + 1, s.args[i]))
                continue
            if got == wanted:
                exact += 1
                continue
            # Safe: the text takes a leading part of what the call passes.
            safe = got[:len(wanted)] == wanted
            if safe and s.shared:
                continue  # the rest is for another number of the same call
            if safe and n in known:
                notices.append("%s: catalogue %d %r is used with (%s): %s"
                               % (s.where(), n, text, ", ".join(kind_name(k) for k in got), known[n]))
                continue
            if len(wanted) != len(got):
                problems.append("%s: catalogue %d %r takes %d argument(s), the call passes %d (%s)"
                                % (s.where(), n, text, len(wanted), len(got), ", ".join(s.args)))
                continue
            for i, (want, k) in enumerate(zip(wanted, got)):
                if want != k:
                    problems.append("%s: catalogue %d %r argument %d is %s (%s), the text wants %s"
                                    % (s.where(), n, text, i + 1, kind_name(k), s.args[i], kind_name(want)))
        if n in known and exact == len(by_number[n]):
            problems.append("catalogue %d: every call site now fits its text; drop it from the known conflicts" % n)
    for n in sorted(set(known) - set(by_number)):
        problems.append("catalogue %d: no call site left; drop it from the known conflicts" % n)
    for d in notices:
        print("known: " + d)
    for p in problems:
        print(p)
    print("%d call sites of %d catalogue numbers checked, %d problem(s)" % (len(sites), len(by_number), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
