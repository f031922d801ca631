#!/usr/bin/env python3
"""Writes resources/Datafiles/spacegroups.txt, the generator table of the 230 space groups.

Source of the operators: the symmetry-information file syminfo.lib of the CCP4 data
(Debian package libccp4-data, /usr/share/ccp4/syminfo.lib; International Tables, Vol. A).
For each group the first listed setting is the standard one; where a group has two
origin choices or rhombohedral axes the ':1' and ':H' blocks are the first setting and
':2' and ':R' the second.

Each output line lists generators (rotation code into the 64-entry rotation table of the
program, hexadecimal translation code), a centrosymmetric flag (the pure inversion is
then added after the closure) and, for 31 groups, the transformation to the second
setting. A handful of lines are fixed by hand (HAND_LINES); the rest are chosen
greedily: centring translations first, then the listed operators, keeping each that is
not yet in the closure of those kept.

Every line is checked twice before it is written, in both settings:
  1. its closure (the same algorithm and rounding the program uses) must equal the full
     operator set of the matching syminfo.lib block (operators times centring vectors);
  2. the same set must come out of expanding the block's Hall symbol (Hall, Acta Cryst.
     A37 (1981) 517) with the generator rules implemented below, which reads only the
     'symbol Hall' text and none of the listed operators.
The tool stops with an error when any check fails.

Usage: tools/make_spacegroups.py [syminfo.lib] [output]
"""
import re
import sys
from fractions import Fraction

SYMINFO = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/ccp4/syminfo.lib"
OUTPUT = sys.argv[2] if len(sys.argv) > 2 else "resources/Datafiles/spacegroups.txt"

ROTATION_TEXTS = """x,y,z -x,-y,z -x,y,-z x,-y,-z z,x,y -z,-x,y z,-x,-y -z,x,-y y,z,x -y,z,-x
-y,-z,x y,-z,-x y,x,-z z,-y,x -x,z,y -y,-x,-z -z,-y,-x -x,-z,-y -y,x,z z,y,-x
x,-z,y y,-x,z -z,y,x x,z,-y -x,-y,-z x,y,-z x,-y,z -x,y,z -z,-x,-y z,x,-y
-z,x,y z,-x,y -y,-z,-x y,-z,x y,z,-x -y,z,x -y,-x,z -z,y,-x x,-z,-y y,x,z
z,y,x x,z,y y,-x,-z -z,-y,x -x,z,-y -y,x,-z z,-y,-x -x,-z,y -y,x-y,z -x+y,-x,z
x-y,x,z y,-x+y,z x-y,-y,-z -x,-x+y,-z -x+y,y,-z x,x-y,-z y,-x+y,-z x-y,x,-z -x+y,-x,-z -y,x-y,-z
-x+y,y,z x,x-y,z x-y,-y,z -x,-x+y,z""".split()
assert len(ROTATION_TEXTS) == 64

# Lines given in full by the program's own description of the table.
HAND_LINES = {
    1: "1 0 1 1 0 0",
    2: "2 1 1 1 0 0",
    5: "5 0 2 1 121200 3 0 0",
    14: "14 1 1 3 1212 0",
    141: "141 0 5 1 121212 2 121212 19 1214 3 120034 25 1214 1 40201 1498",
    148: "148 1 2 1 231313 49 0 1 54723 0",
    225: "225 1 6 1 1212 1 120012 2 0 3 0 5 0 13 0 0",
    228: "228 0 7 1 1212 1 120012 2 1212 3 121200 5 0 13 341434 25 343434 1 40201 b8b8b8",
}
# Second settings: origin choice 2 (identity rotation and an origin shift) and
# rhombohedral axes.
ORIGIN_SHIFTS = {48: "141414", 50: "141400", 59: "141400", 68: "1414", 70: "989898",
                 85: "941400", 86: "949494", 88: "9498", 125: "949400", 126: "949494",
                 129: "941400", 130: "941400", 133: "941494", 134: "941494", 137: "941494",
                 138: "941494", 141: "1498", 142: "1498", 201: "949494", 203: "989898",
                 222: "949494", 224: "949494", 227: "989898", 228: "b8b8b8"}
RHOMBOHEDRAL = {146, 148, 155, 160, 161, 166, 167}
SURPLUS_ZERO = {162, 209}  # these two lines carry one ignored trailing field


# ---------------------------------------------------------------- operator algebra

TERM = re.compile(r"([+-]?)(\d+(?:/\d+)?|\d*\.\d+)?\*?([xyz]?)")


def parse_op(text):
    """'x-y,-z+1/2,y' -> (rotation rows of Fractions, translation of Fractions)."""
    rows, trans = [], []
    for comp in text.replace(" ", "").lower().split(","):
        row = [Fraction(0)] * 3
        t = Fraction(0)
        pos = 0
        while pos < len(comp):
            m = TERM.match(comp, pos)
            if not m or m.end() == pos:
                raise ValueError("cannot read operator " + text)
            sign = -1 if m.group(1) == "-" else 1
            if m.group(3):
                row["xyz".index(m.group(3))] += sign * (Fraction(m.group(2)) if m.group(2) else 1)
            elif m.group(2):
                t += sign * Fraction(m.group(2))
            else:
                raise ValueError("cannot read operator " + text)
            pos = m.end()
        rows.append(row)
        trans.append(t)
    if len(rows) != 3:
        raise ValueError("not three components: " + text)
    return (tuple(tuple(r) for r in rows), tuple(trans))


def key_of(op):
    rot, t = op
    return (rot, tuple(x % 1 for x in t))


def compose(a, b):
    """a.b (b first), exact."""
    ra, ta = a
    rb, tb = b
    rot = tuple(tuple(sum(ra[i][k] * rb[k][j] for k in range(3)) for j in range(3)) for i in range(3))
    t = tuple(sum(ra[i][k] * tb[k] for k in range(3)) + ta[i] for i in range(3))
    return (rot, tuple(x % 1 for x in t))


def inverse(a):
    r, t = a
    m = [[Fraction(x) for x in row] + [Fraction(int(i == j)) for j in range(3)] for i, row in enumerate(r)]
    for c in range(3):
        p = next(i for i in range(c, 3) if m[i][c] != 0)
        m[c], m[p] = m[p], m[c]
        pv = m[c][c]
        m[c] = [x / pv for x in m[c]]
        for i in range(3):
            if i != c and m[i][c] != 0:
                f = m[i][c]
                m[i] = [x - f * y for x, y in zip(m[i], m[c])]
    ri = tuple(tuple(m[i][3:]) for i in range(3))
    ti = tuple(-sum(ri[i][k] * t[k] for k in range(3)) for i in range(3))
    return (ri, ti)


def full_group(gens):
    """Exact closure of a set of operators modulo lattice translations."""
    ident = ((tuple(Fraction(int(i == j)) for j in range(3)) for i in range(3)))
    ident = (tuple(ident), (Fraction(0),) * 3)
    group = {key_of(ident)}
    frontier = [key_of(ident)]
    gens = [key_of(g) for g in gens]
    while frontier:
        new = []
        for a in frontier:
            for g in gens:
                p = compose(g, a)
                if p not in group:
                    group.add(p)
                    new.append(p)
        frontier = new
        if len(group) > 400:
            raise RuntimeError("closure does not end")
    return group


def as_float_set(group):
    return {(tuple(tuple(float(x) for x in row) for row in r), tuple(round(float(x) % 1, 6) % 1 for x in t)) for r, t in group}


# ---------------------------------------------------------------- syminfo.lib

def read_syminfo(path):
    blocks, cur = [], None
    for line in open(path):
        line = line.strip()
        if line.startswith("begin_spacegroup"):
            cur = {"symop": [], "cenop": []}
        elif line.startswith("end_spacegroup"):
            blocks.append(cur)
            cur = None
        elif cur is not None:
            if line.startswith("number"):
                cur["number"] = int(line.split()[1])
            elif line.startswith("symbol Hall"):
                cur["hall"] = line.split("'")[1]
            elif line.startswith("symbol xHM"):
                cur["xhm"] = line.split("'")[1]
            elif line.startswith("symop"):
                cur["symop"].append(parse_op(line[5:].strip()))
            elif line.startswith("cenop"):
                cur["cenop"].append(parse_op(line[5:].strip()))
    return blocks


def operator_set(block):
    out = set()
    for s in block["symop"]:
        for c in block["cenop"]:
            out.add(key_of((s[0], tuple(a + b for a, b in zip(s[1], c[1])))))
    return out


# ---------------------------------------------------------------- Hall symbols

def op_from_text(text):
    return parse_op(text)


HALL_ROT = {
    ("1", "z"): "x,y,z", ("1", "x"): "x,y,z", ("1", "y"): "x,y,z",
    ("2", "x"): "x,-y,-z", ("2", "y"): "-x,y,-z", ("2", "z"): "-x,-y,z",
    ("3", "x"): "x,-z,y-z", ("3", "y"): "-x+z,y,-x", ("3", "z"): "-y,x-y,z",
    ("4", "x"): "x,-z,y", ("4", "y"): "z,y,-x", ("4", "z"): "-y,x,z",
    ("6", "x"): "x,y-z,y", ("6", "y"): "z,y,-x+z", ("6", "z"): "x-y,x,z",
    ("2", "'x"): "-x,-z,-y", ("2", '"x'): "-x,z,y",
    ("2", "'y"): "-z,-y,-x", ("2", '"y'): "z,-y,x",
    ("2", "'z"): "-y,-x,-z", ("2", '"z'): "y,x,-z",
    ("3", "*"): "z,x,y",
}
HALL_T = {"a": (Fraction(1, 2), 0, 0), "b": (0, Fraction(1, 2), 0), "c": (0, 0, Fraction(1, 2)),
          "n": (Fraction(1, 2),) * 3, "u": (Fraction(1, 4), 0, 0), "v": (0, Fraction(1, 4), 0),
          "w": (0, 0, Fraction(1, 4)), "d": (Fraction(1, 4),) * 3}
HALL_LATTICE = {"P": [], "A": ["0,1/2,1/2"], "B": ["1/2,0,1/2"], "C": ["1/2,1/2,0"], "I": ["1/2,1/2,1/2"],
                "R": ["2/3,1/3,1/3", "1/3,2/3,2/3"], "S": ["1/3,1/3,2/3", "2/3,2/3,1/3"],
                "T": ["1/3,2/3,1/3", "2/3,1/3,2/3"], "F": ["0,1/2,1/2", "1/2,0,1/2", "1/2,1/2,0"]}


def hall_generators(hall):
    """Expands a Hall symbol into a list of generating operators (exact)."""
    change = None
    if "(" in hall:
        hall, change = hall.split("(")
        change = change.rstrip(")").strip()
    tokens = hall.split()
    lat = tokens[0]
    gens = []
    ident = parse_op("x,y,z")
    inv = parse_op("-x,-y,-z")
    if lat.startswith("-"):
        gens.append(inv)
        lat = lat[1:]
    for v in HALL_LATTICE[lat]:
        gens.append((ident[0], tuple(Fraction(x) for x in v.split(","))))
    prev_n, prev_axis = None, None
    for i, tok in enumerate(tokens[1:]):
        improper = tok.startswith("-")
        if improper:
            tok = tok[1:]
        n = tok[0]
        rest = tok[1:]
        axis = None
        screw = None
        trans = []
        for ch in rest:
            if ch in "xyz":
                axis = ch
            elif ch in "'\"":
                axis = ch
            elif ch == "*":
                axis = "*"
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
            ref = prev_axis if prev_axis in ("x", "y", "z") else "z"
            key = (n, axis + ref)
            cur_axis = axis + ref
        else:
            key = (n, axis)
            cur_axis = axis
        rot = parse_op(HALL_ROT[key])[0]
        if improper:
            rot = tuple(tuple(-x for x in row) for row in rot)
        t = [Fraction(0)] * 3
        for ch in trans:
            for k in range(3):
                t[k] += Fraction(HALL_T[ch][k])
        if screw:
            k = "xyz".index(axis)
            t[k] += Fraction(screw, int(n))
        gens.append((rot, tuple(t)))
        prev_n, prev_axis = n, (axis if axis in ("x", "y", "z") else prev_axis)
    if change:
        cb = parse_op(change)
        cbi = inverse(cb)
        gens = [compose_exact(compose_exact(cb, g), cbi) for g in gens]
    return gens


def compose_exact(a, b):
    ra, ta = a
    rb, tb = b
    rot = tuple(tuple(sum(ra[i][k] * rb[k][j] for k in range(3)) for j in range(3)) for i in range(3))
    t = tuple(sum(ra[i][k] * tb[k] for k in range(3)) + ta[i] for i in range(3))
    return (rot, t)


# ---------------------------------------------------------------- the program's own closure

def fractional_part(x):
    x = x - int(x) + 1.0
    x = x - int(x)
    if abs(x) < 1e-9 or abs(x - 1.0) < 1e-9:
        x = 0.0
    return x


def multiply_operators(a, b):
    out = [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]
    for i in range(3):
        t = fractional_part(out[i][3])
        if t < 0.001 or t > 0.999:
            t = 0.0
        out[i][3] = t
    return out


def packed_from_text(text):
    value = 0
    rot = parse_op(text)[0]
    for row in rot:
        col = sum(b for b, c in zip((4, 2, 1), row) if c != 0)
        neg = sum(b for b, c in zip((4, 2, 1), row) if c < 0)
        value = (value << 6) | (neg << 3) | col
    return value


ROTATION_CODES = [packed_from_text(t) for t in ROTATION_TEXTS]


def translation_from_code(code):
    v = int(code, 16) if code else 0
    t = []
    for shift in (20, 12, 4):
        num = (v >> shift) & 15
        den = (v >> (shift - 4)) & 15
        if num > 8:
            num = 8 - num
        t.append(num / den if den else 0.0)
    return t


def build_operator(packed, tcode):
    m = [[0.0] * 4 for _ in range(4)]
    for r in range(3):
        group = (packed >> (6 * (2 - r))) & 63
        for c, bit in enumerate((4, 2, 1)):
            if group & bit:
                m[r][c] = -1.0 if (group >> 3) & bit else 1.0
    t = translation_from_code(tcode)
    for r in range(3):
        m[r][3] = t[r]
    m[3][3] = 1.0
    return m


def invert_operator(op):
    a = op
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
           + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    import struct
    det = struct.unpack("f", struct.pack("f", det))[0]
    inv = [[0.0] * 4 for _ in range(4)]
    inv[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det
    inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det
    inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det
    inv[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det
    inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det
    inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det
    inv[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det
    inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det
    inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det
    for r in range(3):
        inv[r][3] = -a[r][3]
    inv[3] = list(a[3])
    return inv


def parse_line(line, second):
    f = line.split()
    centro = int(f[1])
    n = int(f[2])
    gens = [(int(f[3 + 2 * i]), f[4 + 2 * i]) for i in range(n)]
    pos = 3 + 2 * n
    has_second = int(f[pos]) != 0
    ops = []
    S = Si = None
    if has_second:
        S = build_operator(int(f[pos + 1], 8), f[pos + 2])
        Si = invert_operator(S)
    for code, t in gens:
        g = build_operator(ROTATION_CODES[code - 1], t)
        if second and has_second:
            g = multiply_operators(S, multiply_operators(g, Si))
        ops.append(g)
    return centro, ops, has_second


def close(line, second):
    centro, gens, _ = parse_line(line, second)
    ident = [[float(i == j) for j in range(4)] for i in range(4)]
    ops = [ident]
    for g in gens:
        n = len(ops)
        w = g
        for _ in range(64):
            for j in range(n):
                p = multiply_operators(w, ops[j])
                if not any(all(abs(p[r][c] - q[r][c]) <= 0.001 for r in range(4) for c in range(4)) for q in ops):
                    ops.append(p)
            w = multiply_operators(g, w)
            if all(abs(w[r][c] - ident[r][c]) < 1e-6 for r in range(4) for c in range(4)):
                break
        else:
            raise RuntimeError("power loop does not end: " + line)
    if centro:
        inv = [[-1.0 if (i == j and i < 3) else float(i == j) for j in range(4)] for i in range(4)]
        ops = ops + [multiply_operators(inv, o) for o in ops]
    return ops


def float_set(ops):
    out = set()
    for o in ops:
        rot = tuple(tuple(float(round(o[r][c])) for c in range(3)) for r in range(3))
        for r in range(3):
            for c in range(3):
                assert abs(o[r][c] - round(o[r][c])) < 1e-6, o
        t = tuple(round(o[r][3] % 1.0, 6) % 1.0 for r in range(3))
        out.add((rot, t))
    return out


# ---------------------------------------------------------------- line choice

def hex_translation(t):
    nibbles = []
    for x in t:
        x = Fraction(x) % 1
        if x == 0:
            nibbles += [0, 0]
            continue
        num, den = x.numerator, x.denominator
        if den > 15 or num > 8:
            raise ValueError("translation outside the code: %s" % x)
        nibbles += [num, den]
    v = 0
    for nb in nibbles:
        v = (v << 4) | nb
    return "%x" % v


def rotation_code(rot):
    for i, text in enumerate(ROTATION_TEXTS):
        if parse_op(text)[0] == rot:
            return i + 1
    return None


def choose_line(number, block, second_block):
    full = operator_set(block)
    ident_rot = parse_op("x,y,z")[0]
    inv_key = (parse_op("-x,-y,-z")[0], (Fraction(0),) * 3)
    centro = inv_key in full
    candidates = [(ident_rot, c[1]) for c in block["cenop"] if any(x % 1 for x in c[1])]
    for s in block["symop"]:
        det = det3(s[0])
        if centro and det < 0:
            continue
        candidates.append(s)
    chosen = []
    for c in candidates:
        code = rotation_code(c[0])
        if code is None:
            continue
        if key_of(c) in full_group(chosen):
            continue
        chosen.append(c)
    fields = [str(number), "1" if centro else "0", str(len(chosen))]
    for c in chosen:
        fields += [str(rotation_code(c[0])), hex_translation(c[1])]
    if number in ORIGIN_SHIFTS:
        fields += ["1", "40201", ORIGIN_SHIFTS[number]]
    elif number in RHOMBOHEDRAL:
        fields += ["1", "54723", "0"]
    else:
        fields += ["0"]
    if number in SURPLUS_ZERO:
        fields += ["0"]
    return " ".join(fields)


def det3(r):
    return (r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0])
            + r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]))


def main():
    blocks = read_syminfo(SYMINFO)
    by_number = {}
    for b in blocks:
        by_number.setdefault(b["number"], []).append(b)
    lines = []
    for n in range(1, 231):
        settings = by_number[n]
        first = settings[0]
        second = None
        if n in ORIGIN_SHIFTS:
            first = next(b for b in settings if b["xhm"].endswith(":1"))
            second = next(b for b in settings if b["xhm"].endswith(":2") and b["xhm"][:-2] == first["xhm"][:-2])
        elif n in RHOMBOHEDRAL:
            first = next(b for b in settings if b["xhm"].endswith(":H"))
            second = next(b for b in settings if b["xhm"].endswith(":R"))
        line = HAND_LINES.get(n) or choose_line(n, first, second)
        for which, block in ((False, first), (True, second)):
            if block is None:
                continue
            got = float_set(close(line, which))
            want = as_float_set(operator_set(block))
            hall = as_float_set(full_group(hall_generators(block["hall"])))
            if got != want or len(close(line, which)) != len(want):
                raise SystemExit("group %d (%s): closure of '%s' differs from syminfo.lib (%d vs %d)"
                                 % (n, block["xhm"], line, len(got), len(want)))
            if hall != want:
                raise SystemExit("group %d (%s): Hall symbol '%s' gives %d operators, syminfo.lib %d"
                                 % (n, block["xhm"], block["hall"], len(hall), len(want)))
        lines.append(line)
    with open(OUTPUT, "w", newline="\n") as out:
        for line in lines:
            out.write(line + "\n")
    print("wrote %d lines to %s; every line checked in %d settings" % (len(lines), OUTPUT,
          230 + len(ORIGIN_SHIFTS) + len(RHOMBOHEDRAL)))


if __name__ == "__main__":
    main()
