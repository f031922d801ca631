#!/usr/bin/env python3
"""Writes crystal/model/XRayScatteringTable.inc, the built-in five-Gaussian X-ray table.

Source of the coefficients: D. Waasmaier & A. Kirfel, "New analytical scattering-factor
functions for free atoms and ions", Acta Cryst. A51 (1995) 416-431, five Gaussians plus a
constant per neutral atom or ion. The input is the plain-text table
XRayScatteringCoefficients_WK1995.txt (one row per key: key, electron count, a1..a5,
b1..b5, the published c and c = electrons - sum(a)), compiled from the DABAX file
f0_WaasKirf.dat (Debian python3-periodictable 1.6.0) and, for Y3+, cctbx's wk1995 table;
the four rows SIVF, SIVO, MGIN and OOIN are not Waasmaier-Kirfel rows and are given in
full by the program's own description of the table (SPECIAL_ROWS below).

The program's constant is not the published one: c = electron count - (a1 + ... + a5),
so that f(0) equals the electron count of the row.

Every row is checked before anything is written; the tool stops with an error when:
  1. the keys are not exactly KEYS below, in that order (216 rows, no repeats);
  2. a row's electron count differs from the one derived from its key (Z for a neutral
     atom, Z - charge for a cation, Z + charge for an anion, and the fixed counts of the
     special forms);
  3. the c column differs from electrons - sum(a) by more than 1e-6, or
     sum(a) + c differs from the electron count by more than 1e-4;
  4. one of the six special rows, or one of the telling rows, differs from the values
     the program's description gives in full.

Usage: tools/make_xray_table.py SOURCE.txt [output.inc]
"""
import os
import re
import sys

NEUTRAL = ("H HE LI BE B C N O F NE NA MG AL SI P S CL AR K CA SC TI V CR MN FE CO NI CU "
           "ZN GA GE AS SE BR KR RB SR Y ZR NB MO TC RU RH PD AG CD IN SN SB TE I XE CS BA "
           "LA CE PR ND PM SM EU GD TB DY HO ER TM YB LU HF TA W RE OS IR PT AU HG TL PB BI "
           "PO AT RN FR RA AC TH PA U NP PU AM CM BK CF").split()
IONS = ("H1- LI1+ BE2+ CVAL O1- O2- F1- NA1+ MG2+ AL3+ SIVA SIVF SIVO SI4+ CL1- K1+ CA2+ "
        "SC3+ TI2+ TI3+ TI4+ V2+ V3+ V5+ CR2+ CR3+ MN2+ MN3+ MN4+ FE2+ FE3+ CO2+ CO3+ NI2+ "
        "NI3+ CU1+ CU2+ ZN2+ GA3+ GE4+ BR1- RB1+ SR2+ Y3+ ZR4+ NB3+ NB5+ MO3+ MO5+ MO6+ RU3+ "
        "RU4+ RH3+ RH4+ PD2+ PD4+ AG1+ AG2+ CD2+ IN3+ SN2+ SN4+ SB3+ SB5+ I1- CS1+ BA2+ LA3+ "
        "CE3+ CE4+ PR3+ PR4+ ND3+ PM3+ SM3+ EU2+ EU3+ GD3+ TB3+ DY3+ HO3+ ER3+ TM3+ YB2+ YB3+ "
        "LU3+ HF4+ TA5+ W6+ OS4+ IR3+ IR4+ PT2+ PT4+ AU1+ AU3+ HG1+ HG2+ TL1+ TL3+ PB2+ PB4+ "
        "BI3+ BI5+ RA2+ AC3+ TH4+ U3+ U4+ U6+ NP3+ NP4+ NP6+ PU3+ PU4+ PU6+ MGIN OOIN").split()
KEYS = NEUTRAL + IONS
SPECIAL_ELECTRONS = {"CVAL": 6, "SIVA": 14, "SIVF": 14, "SIVO": 14, "MGIN": 10, "OOIN": 10}

# Given in full: a1..a5, b1..b5, c.
SPECIAL_ROWS = {
    "CVAL": ([1.258489, 0.728215, 1.119856, 2.168133, 0.705239],
             [10.683769, 0.208177, 0.836097, 24.603704, 58.954273], 0.020068),
    "SIVA": ([2.879033, 3.072960, 1.515981, 1.390030, 4.995051],
             [1.239713, 38.706276, 0.081481, 93.616333, 2.770293], 0.146945),
    "SIVF": ([2.824965, 5.774513, 0.763378, 0.215494, 4.721658],
             [0.330405, 2.313040, 2.843446, 32.845009, 40.716621], -0.300008),
    "SIVO": ([2.853370, 4.619297, 1.330274, 0.074970, 5.122089],
             [1.141714, 37.616024, 0.010000, 345.608185, 2.508318], 0.0),
    "MGIN": ([0.257260, 1.438479, 1.968000, 2.400207, 3.607183],
             [13.498580, 0.152078, 7.014306, 1.845831, 3.676989], 0.328871),
    "OOIN": ([-1.981000, 1.080188, 1.535386, 4.358089, 4.746281],
             [13.415700, 4.294517, 0.336337, 10.009640, 26.618240], 0.261056),
}
TELLING_ROWS = {
    "H": ([0.413048, 0.294953, 0.187491, 0.080701, 0.023736],
          [15.569946, 32.398468, 5.711404, 61.889874, 1.334118], 0.000071),
    "C": ([2.657506, 1.078079, 1.490909, -4.241070, 0.713791],
          [14.780758, 0.776775, 42.086842, -0.000294, 0.239535], 4.300780),
    "O": ([2.960427, 2.508818, 0.637853, 0.722838, 1.142756],
          [14.182259, 5.936858, 0.112726, 34.958481, 0.390240], 0.027308),
    "SI": ([5.275329, 3.191038, 1.511514, 1.356849, 2.519114],
           [2.631338, 33.730728, 0.081119, 86.288643, 1.170087], 0.146156),
    "FE": ([12.311098, 1.876623, 3.066177, 2.070451, 6.975185],
           [5.009415, 0.014461, 18.743040, 82.767876, 0.346506], -0.299534),
    "AU": ([16.777390, 19.317156, 32.979683, 5.595453, 10.576854],
           [0.122737, 8.621570, 1.256902, 38.008820, 0.000601], -6.246540),
    "CL1-": ([1.061802, 7.139886, 6.524271, 2.355626, 35.829403],
             [0.144727, 1.171795, 19.467655, 60.320301, 0.000436], -34.910999),
    "FE3+": ([9.721638, 63.403847, 2.141347, 2.629274, 7.033846],
             [4.869297, 0.000293, 4.867602, 13.539076, 0.338520], -61.930000),
}


def fail(message):
    sys.exit("make_xray_table: " + message)


def electrons_of(key):
    if key in SPECIAL_ELECTRONS:
        return SPECIAL_ELECTRONS[key]
    m = re.fullmatch(r"([A-Z]+)(?:(\d+)([+-]))?", key)
    if not m or m.group(1) not in NEUTRAL:
        fail("cannot derive the electron count of key %r" % key)
    z = NEUTRAL.index(m.group(1)) + 1
    if not m.group(2):
        return z
    charge = int(m.group(2))
    return z - charge if m.group(3) == "+" else z + charge


def read_rows(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) != 15:
                fail("%s:%d: expected 15 fields, found %d" % (path, number, len(fields)))
            try:
                electrons = int(fields[1])
                values = [float(v) for v in fields[2:14]]
            except ValueError:
                fail("%s:%d: a field is not a number" % (path, number))
            rows.append({"key": fields[0], "electrons": electrons, "a": values[0:5], "b": values[5:10],
                         "c_published": values[10], "c": values[11], "line": number})
    return rows


def check(rows):
    keys = [r["key"] for r in rows]
    if len(KEYS) != 216 or len(set(KEYS)) != 216:
        fail("the built-in key list is not 216 distinct keys")
    if keys != KEYS:
        for i, (got, want) in enumerate(zip(keys, KEYS)):
            if got != want:
                fail("row %d has key %r where %r is expected" % (i + 1, got, want))
        fail("%d rows where 216 are expected" % len(keys))
    for r in rows:
        key = r["key"]
        if len(key) > 4:
            fail("key %r is longer than four characters" % key)
        if r["electrons"] != electrons_of(key):
            fail("%s: electron count %d, expected %d" % (key, r["electrons"], electrons_of(key)))
        derived = r["electrons"] - sum(r["a"])
        if abs(derived - r["c"]) > 1e-6:
            fail("%s: c %.6f differs from electrons - sum(a) = %.6f" % (key, r["c"], derived))
        if abs(sum(r["a"]) + r["c"] - r["electrons"]) > 1e-4:
            fail("%s: sum(a) + c is not the electron count" % key)
    by_key = {r["key"]: r for r in rows}
    for table in (SPECIAL_ROWS, TELLING_ROWS):
        for key, (a, b, c) in table.items():
            r = by_key[key]
            if any(abs(x - y) > 5e-7 for x, y in zip(r["a"] + r["b"], a + b)):
                fail("%s: a or b differs from the values given in full" % key)
            if abs(r["c"] - c) > 5e-5:
                fail("%s: c %.6f differs from the value given in full %.6f" % (key, r["c"], c))


def c_value(r):
    # Six decimals, as the table is printed; SIVO comes out as exactly 0.
    c = round(r["electrons"] - sum(r["a"]), 6)
    return 0.0 if c == 0 else c


def write(rows, source, output):
    def f(v):
        return "%.6ff" % v
    lines = ["// Generated by tools/make_xray_table.py from %s; do not edit." % os.path.basename(source),
             "// Waasmaier & Kirfel, Acta Cryst. A51 (1995) 416-431; c = electrons - sum(a).",
             "// key, electrons, {a1..a5}, {b1..b5}, c"]
    for r in rows:
        lines.append('{"%-4s", %d, {%s}, {%s}, %s},' % (r["key"], r["electrons"], ", ".join(f(v) for v in r["a"]),
                                                          ", ".join(f(v) for v in r["b"]), f(c_value(r))))
    with open(output, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) < 2:
        fail("usage: make_xray_table.py SOURCE.txt [output.inc]")
    source = sys.argv[1]
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "crystal", "model", "XRayScatteringTable.inc")
    rows = read_rows(source)
    check(rows)
    write(rows, source, output)
    print("make_xray_table: %d rows checked, written to %s" % (len(rows), os.path.normpath(output)))


if __name__ == "__main__":
    main()
