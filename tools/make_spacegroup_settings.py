#!/usr/bin/env python3
"""Writes resources/Datafiles/spacegroup_settings.txt: every tabulated setting of the
230 space groups, by its full Hermann-Mauguin name, with its Hall symbol.

Sources:
  1. syminfo.lib of the CCP4 data (Debian package libccp4-data,
     /usr/share/ccp4/syminfo.lib): the settings of International Tables Vol. B,
     Table A1.4.2.7 (Hall symbols and extended Hermann-Mauguin symbols), each with
     its operators ('symop' times 'cenop') and older names ('symbol old').
  2. symop.lib of the same package: the CCP4 origin-shifted settings numbered
     1018-1197 (names such as 'P 21 21 2 (a)'), each with its operators.
  3. A few further centred cells given by International Tables Vol. A (2016),
     section 1.5.4 and Table 4.3.2.1 (A-, B-, C-, F- and I-centred triclinic cells,
     the C- and F-centred double cells of the tetragonal groups, 'C 1 1 2' for
     'A 1 1 2' on another cell), and the 2005 symbols with the 'e' glide of groups
     39, 41, 64, 67 and 68 (Vol. A, section 1.2.3).

Each output line: number, qualifier, full name, Hall symbol and other names, tab-
separated ('-' for no qualifier; other names joined by ';'). The qualifier is the
setting's label that a name may carry after a colon: '1'/'2' origin choice, 'H'/'R'
axes, and for monoclinic groups the unique axis and cell choice ('b1' ... '-c3',
Vol. A Table 4.3.2.1).

Every line is checked before it is written:
  1. the operators of its Hall symbol, expanded here by Hall's rules (Hall, Acta
     Cryst. A37 (1981) 517; Vol. B section A1.4.2) without reading any listed
     operator, equal the operators the source lists for it (sources 1 and 2) or, for
     source 3, form a group of the order of the group's standard setting times the
     centring;
  2. no two settings share a name once blanks and case are dropped.
The tool stops with an error when any check fails.

Usage: tools/make_spacegroup_settings.py [syminfo.lib] [symop.lib] [output]
"""
import os
import re
import sys
from fractions import Fraction

SYMINFO = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/ccp4/syminfo.lib"
SYMOP = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/ccp4/symop.lib"
OUTPUT = sys.argv[3] if len(sys.argv) > 3 else "resources/Datafiles/spacegroup_settings.txt"

# ---------------------------------------------------------------- exact operators

# The operator algebra and Hall's tables are those of the generator-table tool.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_spacegroups import HALL_LATTICE, HALL_ROT, HALL_T, inverse, key_of, parse_op  # noqa: E402

IDENTITY = parse_op("x,y,z")


def compose(a, b):
    """a.b (b first), exact, translations not wrapped."""
    ra, ta = a
    rb, tb = b
    rot = tuple(tuple(sum(ra[i][k] * rb[k][j] for k in range(3)) for j in range(3)) for i in range(3))
    t = tuple(sum(ra[i][k] * tb[k] for k in range(3)) + ta[i] for i in range(3))
    return (rot, t)


def closure(gens):
    group = {key_of(IDENTITY)}
    frontier = list(group)
    gens = [key_of(g) for g in gens]
    while frontier:
        new = []
        for a in frontier:
            for g in gens:
                p = key_of(compose(g, a))
                if p not in group:
                    group.add(p)
                    new.append(p)
        frontier = new
        if len(group) > 400:
            raise RuntimeError("closure does not end")
    return group


# ---------------------------------------------------------------- Hall symbols

def hall_generators(hall):
    """Hall symbol -> generators (exact), by Hall's rules alone."""
    change = None
    if "(" in hall:
        hall, change = hall.split("(", 1)
        change = change.rstrip().rstrip(")").strip()
    tokens = hall.split()
    lat = tokens[0]
    gens = []
    if lat.startswith("-"):
        gens.append(parse_op("-x,-y,-z"))
        lat = lat[1:]
    for v in HALL_LATTICE[lat.upper()]:
        gens.append((IDENTITY[0], tuple(Fraction(x) for x in v.split(","))))
    prev_n, prev_axis = None, None
    for i, tok in enumerate(tokens[1:]):
        improper = tok.startswith("-")
        if improper:
            tok = tok[1:]
        n = tok[0]
        axis, screw, trans = None, None, []
        for ch in tok[1:]:
            if ch in "xyz'\"*":
                axis = ch
            elif ch.isdigit():
                screw = int(ch)
            else:
                trans.append(ch)
        if axis is None:
            if i == 0:
                axis = "z"
            elif i == 1 and n == "2":
                axis = "x" if prev_n in ("2", "4") else "'"
            elif i == 2 and n == "3":
                axis = "*"
            else:
                axis = prev_axis
        if axis in ("'", '"'):
            key = (n, axis + (prev_axis if prev_axis in ("x", "y", "z") else "z"))
        else:
            key = (n, axis)
        rot = parse_op(HALL_ROT[key])[0]
        if improper:
            rot = tuple(tuple(-x for x in row) for row in rot)
        t = [Fraction(0)] * 3
        for ch in trans:
            for k in range(3):
                t[k] += Fraction(HALL_T[ch][k])
        if screw:
            t["xyz".index(axis)] += Fraction(screw, int(n))
        gens.append((rot, tuple(t)))
        prev_n, prev_axis = n, (axis if axis in ("x", "y", "z") else prev_axis)
    if change:
        if re.search("[xyz]", change):
            cb = parse_op(change)
        else:
            v = [Fraction(int(x), 12) for x in change.replace(",", " ").split()]
            cb = (IDENTITY[0], tuple(v))
        cbi = inverse(cb)
        gens = [compose(compose(cb, g), cbi) for g in gens]
    return gens


def hall_group(hall):
    return closure(hall_generators(hall))


# ---------------------------------------------------------------- sources

def read_syminfo(path):
    blocks, cur = [], None
    for line in open(path):
        line = line.strip()
        if line.startswith("begin_spacegroup"):
            cur = {"symop": [], "cenop": [], "old": []}
        elif line.startswith("end_spacegroup"):
            blocks.append(cur)
            cur = None
        elif cur is not None:
            if line.startswith("number"):
                cur["number"] = int(line.split()[1])
            elif line.startswith("symbol Hall"):
                cur["hall"] = " ".join(line.split("'")[1].split())
            elif line.startswith("symbol xHM"):
                cur["xhm"] = re.sub(r"\s+:", ":", line.split("'")[1].strip())
            elif line.startswith("symbol old"):
                cur["old"] = [s.strip() for s in re.findall(r"'([^']*)'", line) if s.strip()]
            elif line.startswith("symop"):
                cur["symop"].append(parse_op(line[5:].strip()))
            elif line.startswith("cenop"):
                cur["cenop"].append(parse_op(line[5:].strip()))
    return blocks


def listed_group(symops, cenops):
    return {key_of((s[0], tuple(a + b for a, b in zip(s[1], c[1])))) for s in symops for c in cenops}


def read_symop_lib(path):
    """CCP4 number -> (name, operators)."""
    entries = {}
    lines = open(path).read().splitlines()
    i = 0
    while i < len(lines):
        head = lines[i].split()
        if head and head[0].isdigit():
            number, count = int(head[0]), int(head[1])
            name = re.findall(r"'([^']*)'", lines[i])[0]
            ops = []
            for k in range(count):
                ops.append(parse_op(lines[i + 1 + k].strip()))
            entries[number] = (name, ops)
            i += 1 + count
        else:
            i += 1
    return entries


# CCP4's origin-shifted settings (symop.lib numbers), with the names gemmi and older
# programs use for them and their Hall symbols.
SYMOP_SETTINGS = [
    (1018, 18, "P 21212(a)", "P 2ab 2a", ["P 21 21 2 (a)"]),
    (1020, 20, "C 2 2 21a)", "C 2ac 2", []),
    (1021, 21, "C 2 2 2a", "C 2ab 2b", []),
    (1022, 22, "F 2 2 2a", "F 2 2c", []),
    (1023, 23, "I 2 2 2a", "I 2ab 2bc", []),
    (1094, 94, "P 42 21 2a", "P 4bc 2a", []),
    (1197, 197, "I 2 3a", "I 2ab 2bc 3", []),
]

# Further centred cells (source 3): number, name, Hall symbol.
CENTRED_CELLS = [
    (1, "A 1", "A 1"), (1, "B 1", "B 1"), (1, "C 1", "C 1"), (1, "F 1", "F 1"), (1, "I 1", "I 1"),
    (2, "A -1", "-A 1"), (2, "B -1", "-B 1"), (2, "C -1", "-C 1"), (2, "F -1", "-F 1"), (2, "I -1", "-I 1"),
    (3, "C 1 1 2", "C 2"), (4, "C 1 1 21", "C 2c"), (12, "F 1 2/m 1", "-F 2y"), (64, "A b a m", "-A 2 2ab"),
    (89, "C 4 2 2", "C 4 2"), (90, "C 4 2 21", "C 4a 2"), (97, "F 4 2 2", "F 4 2"),
    (115, "C -4 2 m", "C -4 2"), (117, "C -4 2 b", "C -4 2ya"), (139, "F 4/m m m", "-F 4 2"),
]
# The 2005 symbols with the e glide, for the standard settings.
E_GLIDE = {39: "A e m 2", 41: "A e a 2", 64: "C m c e", 67: "C m m e", 68: "C c c e"}
CENTRING_FACTOR = {"P": 1, "A": 2, "B": 2, "C": 2, "I": 2, "F": 4, "R": 3}


# ---------------------------------------------------------------- qualifiers

# Unique axis -> (lattice letters, glide letters) of cell choices 1, 2, 3, and of the
# reversed axes ('-b1' ...).
CELL_CYCLES = {"b": ("CAI", "cna"), "-b": ("ACI", "anc"), "c": ("ABI", "anb"), "-c": ("BAI", "bna"),
               "a": ("BCI", "bnc"), "-a": ("CBI", "cnb")}


def qualifier(number, xhm):
    if ":" in xhm:
        return xhm.split(":")[1]
    if not 3 <= number <= 15:
        return "-"
    words = xhm.split()
    if len(words) != 4 or sorted(words[1:]).count("1") != 2:
        return "-"
    axis = "abc"[[w != "1" for w in words[1:]].index(True)]
    symbol = [w for w in words[1:] if w != "1"][0]
    lattice = words[0]
    if lattice != "P" and "21" in symbol:
        return "-"   # a centred cell with its origin on the screw axis: no cell choice
    glide = symbol.split("/")[-1] if symbol[-1] in "abcn" else ""
    if lattice == "P" and not glide:
        return axis
    for sign in ("", "-"):
        letters, glides = CELL_CYCLES[sign + axis]
        for k in range(3):
            if lattice == "P" and sign == "" and glide and glides[k] == glide:
                return axis + str(k + 1)
            if lattice != "P" and letters[k] == lattice and (not glide or glides[k] == glide):
                return sign + axis + str(k + 1)
    return "-"   # a cell outside the three choices (C 1 1 2)


def compact(name):
    return re.sub(r"\s+", "", name).lower()


# ---------------------------------------------------------------- main

def main():
    blocks = read_syminfo(SYMINFO)
    symop = read_symop_lib(SYMOP)
    settings = []   # [number, qualifier, name, hall, aliases]
    order = {}
    groups = {}
    for b in blocks:
        if not b.get("xhm"):
            continue   # an unnamed duplicate block
        group = hall_group(b["hall"])
        if group != listed_group(b["symop"], b["cenop"]):
            sys.exit("syminfo.lib: the Hall symbol '%s' of '%s' does not give its listed operators" %
                     (b["hall"], b["xhm"]))
        if b["xhm"] in groups:
            # A setting listed twice (once more under a CCP4 number): the same operators.
            if groups[b["xhm"]] != group:
                sys.exit("syminfo.lib: '%s' is listed twice with different operators" % b["xhm"])
            continue
        groups[b["xhm"]] = group
        if b["number"] not in order:
            order[b["number"]] = len(group) // CENTRING_FACTOR[b["xhm"][0]]
        aliases = [o for o in b["old"] if compact(o) != compact(b["xhm"])]
        settings.append([b["number"], qualifier(b["number"], b["xhm"]), b["xhm"], b["hall"], aliases])
    for ccp4, number, name, hall, aliases in SYMOP_SETTINGS:
        listed = {key_of(op) for op in symop[ccp4][1]}
        if hall_group(hall) != listed:
            sys.exit("symop.lib: '%s' (%d) does not give the operators of %d" % (hall, ccp4, ccp4))
        settings.append([number, "-", name, hall, aliases + [symop[ccp4][0]]])
    for number, name, hall in CENTRED_CELLS:
        size = len(hall_group(hall))
        if size != order[number] * CENTRING_FACTOR[name[0]]:
            sys.exit("'%s' (%s) gives %d operators, not %d" % (name, hall, size,
                                                                 order[number] * CENTRING_FACTOR[name[0]]))
        settings.append([number, qualifier(number, name), name, hall, []])
    for number, name in E_GLIDE.items():
        first = next(s for s in settings if s[0] == number)
        first[4].append(name)
    # Names are unique without blanks and case; an older name that is another
    # setting's name, or that two settings share, is left out.
    owner = {}
    for s in settings:
        key = compact(s[2])
        if key in owner:
            sys.exit("two settings are named '%s'" % s[2])
        owner[key] = s
    # A name without its ':1' or ':H' belongs to the first choice, never to an alias.
    for s in settings:
        owner.setdefault(compact(s[2].split(":")[0]), s)
    shared = {}
    for s in settings:
        for a in s[4]:
            shared.setdefault(compact(a), set()).add(id(s))
    for s in settings:
        s[4] = [a for a in dict.fromkeys(s[4]) if compact(a) not in owner and len(shared[compact(a)]) == 1]
    with open(OUTPUT, "w") as out:
        out.write("# number\tqualifier\tname\tHall symbol\tother names (generated by "
                  "tools/make_spacegroup_settings.py)\n")
        for s in settings:
            out.write("%d\t%s\t%s\t%s\t%s\n" % (s[0], s[1], s[2], s[3], ";".join(s[4])))
    print("%d settings written to %s" % (len(settings), OUTPUT))


if __name__ == "__main__":
    main()
