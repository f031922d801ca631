#!/usr/bin/env python3
"""Writes the element data resources and the built-in element defaults.

Inputs are the project's fact tables (shared/data, see its README for every source):
  ElectronScatteringFactors.txt  Doyle & Turner, Acta Cryst. A24 (1968) 390, four
                                 Gaussians per element (a_i in A, b_i in A^2), H to U;
                                 elements they do not cover are four-Gaussian fits to
                                 International Tables Vol. C Table 4.3.2.2.
  ScatteringFactors.txt          International Tables Vol. C Table 6.1.1.4 (Cromer &
                                 Mann coefficients a1 b1 .. a4 b4 c), H to Cf.
  CovalentRadii.txt              radius (A) and colour fractions per symbol, sorted by
                                 symbol, ending with the "X" line.
Outputs:
  resources/Datafiles/ElectronScatteringFactors.txt  92 lines, LF
  resources/Datafiles/ScatteringFactors.txt          98 lines, LF
  resources/Datafiles/CovalentRadii.txt              CR line ends, as the program reads it
  crystal/model/ElementDefaults.inc                  the 92 built-in radii and colours

Each line is checked to read with the program's own scan formats before it is written.
Usage: tools/make_element_tables.py [shared/data folder]
"""
import os
import sys

SRC = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "shared", "data")
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

SYMBOLS = ("H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr "
           "Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb "
           "Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U").split()
assert len(SYMBOLS) == 92
# Built-in radii where the program fixes them (the file lacks At, Rn and Fr).
FIXED_DEFAULT_RADII = {"H": 0.32, "C": 0.77, "O": 0.73, "Cu": 1.17, "Au": 1.34, "U": 1.48, "At": 1.45, "Rn": 1.50,
                       "Fr": 2.55}
# Built-in colours: the colour wheel at full saturation and brightness, hue
# (Z - 1) x 360/63 degrees, again from red after 64 elements; these three take
# the colours of the elements named instead (the start-up file overwrites the
# elements it lists).
COLOR_SUBSTITUTES = {"Al": "Ce", "Ca": "Pm", "Bi": "Na"}


def wheel_color(z):
    import colorsys
    hue = ((z - 1) % 64) * 360.0 / 63.0
    r, g, b = colorsys.hsv_to_rgb((hue % 360.0) / 360.0, 1.0, 1.0)
    return tuple(max(1, int(round(c * 65535))) for c in (r, g, b))


def lines(name):
    with open(os.path.join(SRC, name)) as f:
        return [l.rstrip("\r\n") for l in f if l.strip()]


def fail(msg):
    raise SystemExit("make_element_tables: " + msg)


def main():
    electron = lines("ElectronScatteringFactors.txt")
    if len(electron) != 92:
        fail("electron table has %d lines" % len(electron))
    for z, l in enumerate(electron, 1):
        f = l.split()
        if len(f) != 10 or int(f[0]) != z or f[1] != SYMBOLS[z - 1]:
            fail("electron line %d: %s" % (z, l))
        [float(x) for x in f[2:]]
    if electron[28] != "29  Cu   1.5792   62.9403   1.8197  12.4527   1.6576   2.5042   0.5323   0.3331":
        fail("electron Cu line differs")

    xray = lines("ScatteringFactors.txt")
    if len(xray) != 98:
        fail("X-ray table has %d lines" % len(xray))
    for z, l in enumerate(xray, 1):
        f = l.split()
        if len(f) != 10 or not f[0].startswith("%d(" % z):
            fail("X-ray line %d: %s" % (z, l))
        vals = [float(x) for x in f[1:]]
        if z <= 92 and abs(sum(vals[0:8:2]) + vals[8] - z) > 0.1:
            fail("X-ray line %d: a1..a4 + c is not Z" % z)
    if xray[28] != "29(CU)  13.338  3.5828  7.1676  .247    5.6158  11.3966 1.6735  64.8126 1.191":
        fail("X-ray Cu line differs")

    radii = lines("CovalentRadii.txt")
    styles = {}
    for l in radii:
        f = l.split()
        if len(f) < 5:
            fail("radius line: " + l)
        styles[f[0]] = (float(f[1]), float(f[2]), float(f[3]), float(f[4]))
    if radii[-1].split()[0] != "X" or len(radii) != 94:
        fail("radius table must hold 94 lines ending with X")

    out = os.path.join(ROOT, "resources", "Datafiles")
    with open(os.path.join(out, "ElectronScatteringFactors.txt"), "w", newline="\n") as f:
        f.write("\n".join(electron) + "\n")
    with open(os.path.join(out, "ScatteringFactors.txt"), "w", newline="\n") as f:
        f.write("\n".join(xray) + "\n")
    with open(os.path.join(out, "CovalentRadii.txt"), "w", newline="") as f:
        f.write("".join(l + "\r" for l in radii))

    # Built-in defaults: the file's radii (fixed ones where the program gives
    # them) and the colour wheel.
    rows = []
    for sym in SYMBOLS:
        r = FIXED_DEFAULT_RADII.get(sym, styles.get(sym, (None,))[0])
        if r is None:
            fail("no built-in radius for " + sym)
        z = SYMBOLS.index(COLOR_SUBSTITUTES.get(sym, sym)) + 1
        red, green, blue = wheel_color(z)
        rows.append("    {%.2ff, {%d, %d, %d}},  // %s" % (r, red, green, blue, sym))
    with open(os.path.join(ROOT, "crystal", "model", "ElementDefaults.inc"), "w") as f:
        f.write("// Generated by tools/make_element_tables.py: radius (A) and colour of H..U.\n")
        f.write("\n".join(rows) + "\n")
    print("wrote 3 resources and ElementDefaults.inc")


if __name__ == "__main__":
    main()
