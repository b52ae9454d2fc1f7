#!/usr/bin/env python3
"""Checks what libtesra defines for the programs that link it.

    tools/check-symbols.py LIBRARY HEADER

HEADER is engine/tesra.h. Its public declarations are the ones between its
`#pragma GCC visibility push(default)` and `pop`: the C preprocessor runs
over it (no comments, no C++ part, the standard headers outside the
pragmas), then every file-scope statement that is not a typedef or a bare
struct declares one name, the identifier before its parameter list or the
last identifier of a variable.

A shared library (.so) must export exactly those names (`nm -D
--defined-only`): nothing declared missing, nothing else.

A static library (.a) must define every declared name with default
visibility (a shared build of the same objects exports exactly those),
and every other symbol it defines for the linker must belong to the
engine's namespace (tesra::), so that no internal name can collide with
one of the program that links it. Weak definitions may also be instantiations of
standard-library templates (std::, __gnu_cxx::) and the C++ personality
reference, which every C++ object carries and the linker merges.

Exits 1 listing every offending name.
"""
import re
import subprocess
import sys

# Mangled names of the engine's namespace: functions, variables, static
# locals, vtables, typeinfo and guard variables of tesra:: entities.
ENGINE = re.compile(r"^_Z(?:T[VTIS]|GV)?Z?N[rVKO]*5tesra")
# Instantiations of the standard library's templates.
STANDARD = re.compile(r"^_Z(?:T[VTIS]|GV)?Z?(?:N[rVKO]*(?:St|9__gnu_cxx)|St)")
MERGED = {"DW.ref.__gxx_personality_v0"}


def declared_names(header):
    text = subprocess.run(["cc", "-E", "-P", "-x", "c", header], check=True,
                          capture_output=True, text=True).stdout
    match = re.search(r"#pragma GCC visibility push\(default\)(.*)#pragma GCC visibility pop",
                      text, re.S)
    if not match:
        sys.exit("check-symbols: no visibility pragmas in " + header)
    statements, depth, current = [], 0, []
    for c in match.group(1):
        if c in "{(":
            depth += 1
        elif c in "})":
            depth -= 1
        if c == ";" and depth == 0:
            statements.append("".join(current))
            current = []
        else:
            current.append(c)
    names = set()
    for statement in statements:
        statement = statement.replace('extern "C" {', "").replace("}", " ").strip()
        if not statement or statement.startswith("typedef") or re.fullmatch(r"struct\s+\w+", statement):
            continue
        head = statement.split("(", 1)[0]
        identifiers = re.findall(r"[A-Za-z_]\w*", head)
        if identifiers:
            names.add(identifiers[-1])
    return names


def nm(arguments):
    output = subprocess.run(["nm"] + arguments, check=True, capture_output=True, text=True).stdout
    symbols = []
    for line in output.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            symbols.append((parts[1], parts[2]))
    return symbols


def hidden_definitions(library):
    """Names that an object of the library defines with hidden visibility."""
    output = subprocess.run(["readelf", "-sW", library], check=True, capture_output=True,
                            text=True).stdout
    hidden = set()
    for line in output.splitlines():
        # Num: Value Size Type Bind Vis Ndx Name
        parts = line.split()
        if len(parts) == 8 and parts[0].endswith(":") and parts[5] == "HIDDEN" and parts[6] != "UND":
            hidden.add(parts[7])
    return hidden


def demangled(name):
    return subprocess.run(["c++filt", name], capture_output=True, text=True).stdout.strip()


def check_shared(library, declared):
    exported = {name for _, name in nm(["-D", "--defined-only", library])}
    problems = ["declared in the header, not exported: " + n for n in sorted(declared - exported)]
    problems += ["exported, not declared in the header: " + n for n in sorted(exported - declared)]
    return problems, "the %d calls and variables of the header are exported, nothing else" % len(declared)


def check_static(library, declared):
    problems = []
    defined = set()
    for kind, name in nm(["--defined-only", library]):
        if not kind.isupper() and kind != "u":
            continue  # local to its object
        defined.add(name)
        if name in declared or ENGINE.match(name):
            continue
        # DW.ref.<name>: the compiler's merged pointer to a standard type's
        # information, made where code catches that type.
        standard_ref = name.startswith("DW.ref.") and STANDARD.match(name[len("DW.ref."):])
        if kind in "WVu" and (STANDARD.match(name) or name in MERGED or standard_ref):
            continue
        problems.append("defined outside the engine's namespace (%s): %s" % (kind, demangled(name)))
    problems += ["declared in the header, not defined: " + n for n in sorted(declared - defined)]
    # A shared build of the same objects would not export these.
    problems += ["declared in the header, defined hidden (a C call defined inside a namespace?): " + n
                 for n in sorted(hidden_definitions(library) & declared)]
    return sorted(set(problems)), ("the %d calls and variables of the header are defined with default "
                                   "visibility, every other symbol is in tesra::" % len(declared))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    library, header = sys.argv[1], sys.argv[2]
    declared = declared_names(header)
    if not declared:
        sys.exit("check-symbols: no declarations found in " + header)
    check = check_shared if ".so" in library.rsplit("/", 1)[-1] else check_static
    problems, summary = check(library, declared)
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print("check-symbols: %s: %s" % (library, summary))
    return 0


if __name__ == "__main__":
    sys.exit(main())
