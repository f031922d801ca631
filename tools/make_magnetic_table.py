#!/usr/bin/env python3
"""Writes resources/Datafiles/ParametrizedMagneticVectorPotential.txt.

Source: K. Lyon & J. Rusz, "Parameterization of magnetic vector potentials and fields
for efficient multislice calculations of elastic electron scattering", Acta Cryst. A77
(2021); a_j, b_j of the 25 transition metals (the radial function
A(r) = sum_j a_j / (r^(3 + j/2) + b_j)). The A and B columns are known for Fe and Ni
only; the other rows carry 0 there (the program keeps but never reads them).
Input: the project's fact table (shared/data, see its README). Every line is checked
to hold a symbol and twelve numbers, in the element order the program expects.
Usage: tools/make_magnetic_table.py [shared/data folder]
"""
import os
import sys

SRC = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "shared", "data")
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
ORDER = "Sc Ti V Cr Mn Fe Co Ni Cu Y Zr Nb Mo Ru Rh Pd Ag Hf Ta W Re Os Ir Pt Au".split()

with open(os.path.join(SRC, "ParametrizedMagneticVectorPotential.txt"), encoding="ascii") as f:
    lines = [l.rstrip("\r\n") for l in f if l.strip()]
header, rows = lines[0], lines[1:]
assert len(rows) == len(ORDER), len(rows)
for symbol, row in zip(ORDER, rows):
    fields = row.split()
    assert len(fields) == 13 and fields[0] == symbol, row
    values = [float(v) for v in fields[1:]]
    assert all(b > 0 for b in values[1:10:2]), row  # b_j > 0: no division by zero at r = 0
out = os.path.join(ROOT, "resources", "Datafiles", "ParametrizedMagneticVectorPotential.txt")
with open(out, "w", encoding="ascii", newline="\n") as f:
    f.write("\n".join([header] + rows) + "\n")
print("wrote", out)
