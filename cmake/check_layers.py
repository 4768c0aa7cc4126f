#!/usr/bin/env python3
"""Fails when a source file includes a header of a unit it may not use (see cmake/layers.txt).

Usage: check_layers.py SOURCE_ROOT TABLE [--stamp FILE]
Prints one line per forbidden include ("file:line: ...") and exits 1; writes the stamp when clean.
"""
import os
import re
import sys

SOURCE_DIRS = ("engine", "game", "app", "tools", "tests", "bench", "fuzz")
SOURCE_ENDINGS = (".cpp", ".cc", ".c", ".h", ".hpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


class Table:
    def __init__(self, path):
        self.uses = {}  # unit -> units it uses directly
        self.patterns = []  # (prefix, uses with "{}") for tests/<prefix>{}
        self.library_prefixes = []
        with open(path, encoding="utf-8") as f:
            for n, line in enumerate(f, 1):
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                if ":" not in line:
                    raise SystemExit(f"{path}:{n}: expected 'unit: units it uses'")
                unit, rest = (s.strip() for s in line.split(":", 1))
                if unit == "engine-only headers":
                    self.library_prefixes = rest.split()
                elif unit.endswith("{}"):
                    self.patterns.append((unit[:-2], rest.split()))
                else:
                    self.uses[unit] = rest.split()
        for unit, uses in self.uses.items():
            for u in uses:
                if u != "tests" and u not in self.uses:
                    raise SystemExit(f"{path}: {unit} uses {u}, which has no line of its own")

    def direct(self, unit):
        """Units used directly by `unit`, or None when no line covers it."""
        if unit in self.uses:
            return self.uses[unit]
        for prefix, uses in self.patterns:
            if unit.startswith(prefix) and len(unit) > len(prefix):
                rest = unit[len(prefix):]
                return [u.replace("{}", rest) for u in uses]
        return None

    def allowed(self, unit):
        """Every unit `unit` may include from, or None when no line covers it."""
        first = self.direct(unit)
        if first is None:
            return None
        seen, todo = {unit}, list(first)
        while todo:
            u = todo.pop()
            if u in seen:
                continue
            seen.add(u)
            todo.extend(self.uses.get(u, []))
        return seen


def unit_of(rel):
    """The unit a path (relative to the source root, with "/") belongs to, or None."""
    parts = rel.split("/")
    if parts[0] in ("engine", "tools", "tests") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    if parts[0] in ("game", "app", "bench", "fuzz") and len(parts) > 1:
        return parts[0]
    return None


def sources(root):
    for top in SOURCE_DIRS:
        for d, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(x for x in dirs if x != "data")
            for f in sorted(files):
                if f.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")


def resolve(root, rel, name):
    """The included file relative to the root (as the compiler would find it), or None."""
    for base in (os.path.dirname(os.path.join(root, rel)), root):
        p = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(p):
            r = os.path.relpath(p, root).replace(os.sep, "/")
            return None if r.startswith("..") else r
    return None


def check(root, table):
    faults = []
    for rel in sources(root):
        unit = unit_of(rel)
        if unit is None:
            continue
        allowed = table.allowed(unit)
        if allowed is None:
            faults.append(f"{rel}: no line of cmake/layers.txt covers {unit}")
            continue
        bans_libraries = unit in ("game", "app")
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for n, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, name = m.groups()
                if kind == "<":
                    if bans_libraries and any(name.startswith(p) for p in table.library_prefixes):
                        faults.append(f"{rel}:{n}: {unit} includes the library header <{name}>; "
                                      "use the engine's wrapper")
                    continue
                target = resolve(root, rel, name)
                if target is None:
                    continue
                to = unit_of(target)
                if to is None or to in allowed:
                    continue
                if to.startswith("tests/") and "tests" in (table.direct(unit) or []):
                    continue
                faults.append(f"{rel}:{n}: {unit} may not include \"{name}\" ({to}); "
                              f"cmake/layers.txt lets it use {' '.join(sorted(allowed - {unit})) or 'nothing'}")
    return faults


def main(argv):
    if len(argv) not in (3, 5) or (len(argv) == 5 and argv[3] != "--stamp"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root, table = argv[1], Table(argv[2])
    faults = check(root, table)
    for f in faults:
        print(f, file=sys.stderr)
    if faults:
        print(f"layers: {len(faults)} fault(s) against cmake/layers.txt", file=sys.stderr)
        return 1
    if len(argv) == 5:
        with open(argv[4], "w", encoding="utf-8") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
