#!/usr/bin/env python3
"""Writes tomography/MarchingCubesTables.cpp, the case tables of the iso-surface extraction.

Source: the triangle table of the marching-cubes algorithm (W. E. Lorensen and
H. E. Cline, "Marching cubes: a high resolution 3D surface construction
algorithm", SIGGRAPH 1987) in the widely published form of P. Bourke,
"Polygonising a scalar field" (1994), whose tables (by C. G. Bloyd) were placed
in the public domain. It uses this corner and edge numbering:

  corners 0 (0,0,0) 1 (1,0,0) 2 (1,1,0) 3 (0,1,0) 4 (0,0,1) 5 (1,0,1) 6 (1,1,1) 7 (0,1,1)
  edges   0 0-1  1 1-2  2 2-3  3 3-0  4 4-5  5 5-6  6 6-7  7 7-4  8 0-4  9 1-5  10 2-6  11 3-7

A case index has bit c set when corner c is inside (value <= iso value).

The edge table is derived, not typed: bit e is set when edge e joins an inside and
an outside corner. Before writing, every case is checked:
  1. each triangle uses three different crossed edges, and every crossed edge is used;
  2. at most five triangles;
  3. the surface of a case is closed inside the cube: every side of its triangles
     that is not shared by two triangles joins two edges of one cube face;
  4. watertightness between cells: the sides a case leaves on a face depend only on
     that face's four corners, and equal, corner for corner, the sides any case
     leaves on the opposite face with the same corners (the face a neighbour shares);
  5. orientation: triangles sharing a side run through it in opposite directions,
     and every triangle's normal (right-hand rule) points to the same side, towards
     the inside corners at the ends of its edges, as case 1's does;
  6. the two cases the table is known by: case 1 is (0, 8, 3), case 3 is
     (1, 8, 3), (9, 8, 1).
The tool stops with an error when any check fails.

Usage: tools/make_marching_cubes_tables.py [output]
"""
import sys

OUTPUT = sys.argv[1] if len(sys.argv) > 1 else "tomography/MarchingCubesTables.cpp"

CORNERS = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
EDGES = [(0, 1), (1, 2), (2, 3), (3, 0), (4, 5), (5, 6), (6, 7), (7, 4), (0, 4), (1, 5), (2, 6), (3, 7)]

TRIANGLES = """\
|0 8 3|0 1 9|1 8 3 9 8 1|1 2 10|0 8 3 1 2 10|9 2 10 0 2 9|2 8 3 2 10 8 10 9 8|3 11 2
0 11 2 8 11 0|1 9 0 2 3 11|1 11 2 1 9 11 9 8 11|3 10 1 11 10 3|0 10 1 0 8 10 8 11 10|3 9 0 3 11 9 11 10 9
9 8 10 10 8 11|4 7 8|4 3 0 7 3 4|0 1 9 8 4 7|4 1 9 4 7 1 7 3 1|1 2 10 8 4 7|3 4 7 3 0 4 1 2 10
9 2 10 9 0 2 8 4 7|2 10 9 2 9 7 2 7 3 7 9 4|8 4 7 3 11 2|11 4 7 11 2 4 2 0 4|9 0 1 8 4 7 2 3 11
4 7 11 9 4 11 9 11 2 9 2 1|3 10 1 3 11 10 7 8 4|1 11 10 1 4 11 1 0 4 7 11 4|4 7 8 9 0 11 9 11 10 11 0 3
4 7 11 4 11 9 9 11 10|9 5 4|9 5 4 0 8 3|0 5 4 1 5 0|8 5 4 8 3 5 3 1 5|1 2 10 9 5 4|3 0 8 1 2 10 4 9 5
5 2 10 5 4 2 4 0 2|2 10 5 3 2 5 3 5 4 3 4 8|9 5 4 2 3 11|0 11 2 0 8 11 4 9 5|0 5 4 0 1 5 2 3 11
2 1 5 2 5 8 2 8 11 4 8 5|10 3 11 10 1 3 9 5 4|4 9 5 0 8 1 8 10 1 8 11 10|5 4 0 5 0 11 5 11 10 11 0 3
5 4 8 5 8 10 10 8 11|9 7 8 5 7 9|9 3 0 9 5 3 5 7 3|0 7 8 0 1 7 1 5 7|1 5 3 3 5 7|9 7 8 9 5 7 10 1 2
10 1 2 9 5 0 5 3 0 5 7 3|8 0 2 8 2 5 8 5 7 10 5 2|2 10 5 2 5 3 3 5 7|7 9 5 7 8 9 3 11 2
9 5 7 9 7 2 9 2 0 2 7 11|2 3 11 0 1 8 1 7 8 1 5 7|11 2 1 11 1 7 7 1 5|9 5 8 8 5 7 10 1 3 10 3 11
5 7 0 5 0 9 7 11 0 1 0 10 11 10 0|11 10 0 11 0 3 10 5 0 8 0 7 5 7 0|11 10 5 7 11 5|10 6 5|0 8 3 5 10 6
9 0 1 5 10 6|1 8 3 1 9 8 5 10 6|1 6 5 2 6 1|1 6 5 1 2 6 3 0 8|9 6 5 9 0 6 0 2 6|5 9 8 5 8 2 5 2 6 3 2 8
2 3 11 10 6 5|11 0 8 11 2 0 10 6 5|0 1 9 2 3 11 5 10 6|5 10 6 1 9 2 9 11 2 9 8 11|6 3 11 6 5 3 5 1 3
0 8 11 0 11 5 0 5 1 5 11 6|3 11 6 0 3 6 0 6 5 0 5 9|6 5 9 6 9 11 11 9 8|5 10 6 4 7 8|4 3 0 4 7 3 6 5 10
1 9 0 5 10 6 8 4 7|10 6 5 1 9 7 1 7 3 7 9 4|6 1 2 6 5 1 4 7 8|1 2 5 5 2 6 3 0 4 3 4 7
8 4 7 9 0 5 0 6 5 0 2 6|7 3 9 7 9 4 3 2 9 5 9 6 2 6 9|3 11 2 7 8 4 10 6 5|5 10 6 4 7 2 4 2 0 2 7 11
0 1 9 4 7 8 2 3 11 5 10 6|9 2 1 9 11 2 9 4 11 7 11 4 5 10 6|8 4 7 3 11 5 3 5 1 5 11 6
5 1 11 5 11 6 1 0 11 7 11 4 0 4 11|0 5 9 0 6 5 0 3 6 11 6 3 8 4 7|6 5 9 6 9 11 4 7 9 7 11 9|10 4 9 6 4 10
4 10 6 4 9 10 0 8 3|10 0 1 10 6 0 6 4 0|8 3 1 8 1 6 8 6 4 6 1 10|1 4 9 1 2 4 2 6 4|3 0 8 1 2 9 2 4 9 2 6 4
0 2 4 4 2 6|8 3 2 8 2 4 4 2 6|10 4 9 10 6 4 11 2 3|0 8 2 2 8 11 4 9 10 4 10 6|3 11 2 0 1 6 0 6 4 6 1 10
6 4 1 6 1 10 4 8 1 2 1 11 8 11 1|9 6 4 9 3 6 9 1 3 11 6 3|8 11 1 8 1 0 11 6 1 9 1 4 6 4 1|3 11 6 3 6 0 0 6 4
6 4 8 11 6 8|7 10 6 7 8 10 8 9 10|0 7 3 0 10 7 0 9 10 6 7 10|10 6 7 1 10 7 1 7 8 1 8 0|10 6 7 10 7 1 1 7 3
1 2 6 1 6 8 1 8 9 8 6 7|2 6 9 2 9 1 6 7 9 0 9 3 7 3 9|7 8 0 7 0 6 6 0 2|7 3 2 6 7 2|2 3 11 10 6 8 10 8 9 8 6 7
2 0 7 2 7 11 0 9 7 6 7 10 9 10 7|1 8 0 1 7 8 1 10 7 6 7 10 2 3 11|11 2 1 11 1 7 10 6 1 6 7 1
8 9 6 8 6 7 9 1 6 11 6 3 1 3 6|0 9 1 11 6 7|7 8 0 7 0 6 3 11 0 11 6 0|7 11 6|7 6 11|3 0 8 11 7 6|0 1 9 11 7 6
8 1 9 8 3 1 11 7 6|10 1 2 6 11 7|1 2 10 3 0 8 6 11 7|2 9 0 2 10 9 6 11 7|6 11 7 2 10 3 10 8 3 10 9 8|7 2 3 6 2 7
7 0 8 7 6 0 6 2 0|2 7 6 2 3 7 0 1 9|1 6 2 1 8 6 1 9 8 8 7 6|10 7 6 10 1 7 1 3 7|10 7 6 1 7 10 1 8 7 1 0 8
0 3 7 0 7 10 0 10 9 6 10 7|7 6 10 7 10 8 8 10 9|6 8 4 11 8 6|3 6 11 3 0 6 0 4 6|8 6 11 8 4 6 9 0 1
9 4 6 9 6 3 9 3 1 11 3 6|6 8 4 6 11 8 2 10 1|1 2 10 3 0 11 0 6 11 0 4 6|4 11 8 4 6 11 0 2 9 2 10 9
10 9 3 10 3 2 9 4 3 11 3 6 4 6 3|8 2 3 8 4 2 4 6 2|0 4 2 4 6 2|1 9 0 2 3 4 2 4 6 4 3 8|1 9 4 1 4 2 2 4 6
8 1 3 8 6 1 8 4 6 6 10 1|10 1 0 10 0 6 6 0 4|4 6 3 4 3 8 6 10 3 0 3 9 10 9 3|10 9 4 6 10 4|4 9 5 7 6 11
0 8 3 4 9 5 11 7 6|5 0 1 5 4 0 7 6 11|11 7 6 8 3 4 3 5 4 3 1 5|9 5 4 10 1 2 7 6 11
6 11 7 1 2 10 0 8 3 4 9 5|7 6 11 5 4 10 4 2 10 4 0 2|3 4 8 3 5 4 3 2 5 10 5 2 11 7 6|7 2 3 7 6 2 5 4 9
9 5 4 0 8 6 0 6 2 6 8 7|3 6 2 3 7 6 1 5 0 5 4 0|6 2 8 6 8 7 2 1 8 4 8 5 1 5 8|9 5 4 10 1 6 1 7 6 1 3 7
1 6 10 1 7 6 1 0 7 8 7 0 9 5 4|4 0 10 4 10 5 0 3 10 6 10 7 3 7 10|7 6 10 7 10 8 5 4 10 4 8 10
6 9 5 6 11 9 11 8 9|3 6 11 0 6 3 0 5 6 0 9 5|0 11 8 0 5 11 0 1 5 5 6 11|6 11 3 6 3 5 5 3 1
1 2 10 9 5 11 9 11 8 11 5 6|0 11 3 0 6 11 0 9 6 5 6 9 1 2 10|11 8 5 11 5 6 8 0 5 10 5 2 0 2 5
6 11 3 6 3 5 2 10 3 10 5 3|5 8 9 5 2 8 5 6 2 3 8 2|9 5 6 9 6 0 0 6 2|1 5 8 1 8 0 5 6 8 3 8 2 6 2 8
1 5 6 2 1 6|1 3 6 1 6 10 3 8 6 5 6 9 8 9 6|10 1 0 10 0 6 9 5 0 5 6 0|0 3 8 5 6 10|10 5 6|11 5 10 7 5 11
11 5 10 11 7 5 8 3 0|5 11 7 5 10 11 1 9 0|10 7 5 10 11 7 9 8 1 8 3 1|11 1 2 11 7 1 7 5 1
0 8 3 1 2 7 1 7 5 7 2 11|9 7 5 9 2 7 9 0 2 2 11 7|7 5 2 7 2 11 5 9 2 3 2 8 9 8 2|2 5 10 2 3 5 3 7 5
8 2 0 8 5 2 8 7 5 10 2 5|9 0 1 5 10 3 5 3 7 3 10 2|9 8 2 9 2 1 8 7 2 10 2 5 7 5 2|1 3 5 3 7 5
0 8 7 0 7 1 1 7 5|9 0 3 9 3 5 5 3 7|9 8 7 5 9 7|5 8 4 5 10 8 10 11 8|5 0 4 5 11 0 5 10 11 11 3 0
0 1 9 8 4 10 8 10 11 10 4 5|10 11 4 10 4 5 11 3 4 9 4 1 3 1 4|2 5 1 2 8 5 2 11 8 4 5 8
0 4 11 0 11 3 4 5 11 2 11 1 5 1 11|0 2 5 0 5 9 2 11 5 4 5 8 11 8 5|9 4 5 2 11 3|2 5 10 3 5 2 3 4 5 3 8 4
5 10 2 5 2 4 4 2 0|3 10 2 3 5 10 3 8 5 4 5 8 0 1 9|5 10 2 5 2 4 1 9 2 9 4 2|8 4 5 8 5 3 3 5 1|0 4 5 1 0 5
8 4 5 8 5 3 9 0 5 0 3 5|9 4 5|4 11 7 4 9 11 9 10 11|0 8 3 4 9 7 9 11 7 9 10 11|1 10 11 1 11 4 1 4 0 7 4 11
3 1 4 3 4 8 1 10 4 7 4 11 10 11 4|4 11 7 9 11 4 9 2 11 9 1 2|9 7 4 9 11 7 9 1 11 2 11 1 0 8 3|11 7 4 11 4 2 2 4 0
11 7 4 11 4 2 8 3 4 3 2 4|2 9 10 2 7 9 2 3 7 7 4 9|9 10 7 9 7 4 10 2 7 8 7 0 2 0 7|3 7 10 3 10 2 7 4 10 1 10 0 4 0 10
1 10 2 8 7 4|4 9 1 4 1 7 7 1 3|4 9 1 4 1 7 0 8 1 8 7 1|4 0 3 7 4 3|4 8 7|9 10 8 10 11 8|3 0 9 3 9 11 11 9 10
0 1 10 0 10 8 8 10 11|3 1 10 11 3 10|1 2 11 1 11 9 9 11 8|3 0 9 3 9 11 1 2 9 2 11 9|0 2 11 8 0 11|3 2 11
2 3 8 2 8 10 10 8 9|9 10 2 0 9 2|2 3 8 2 8 10 0 1 8 1 10 8|1 10 2|1 3 8 9 1 8|0 9 1|0 3 8|"""


def fail(message):
    sys.exit("make_marching_cubes_tables: " + message)


rows = [r.split() for r in TRIANGLES.replace("\n", "|").split("|")]
if len(rows) != 256:
    fail("the triangle table has %d rows, not 256" % len(rows))
table = []
for case, r in enumerate(rows):
    edges = [int(x) for x in r]
    if len(edges) % 3:
        fail("case %d: %d edge numbers are no whole triangles" % (case, len(edges)))
    table.append([tuple(edges[i:i + 3]) for i in range(0, len(edges), 3)])

edge_table = []
for case in range(256):
    inside = [(case >> c) & 1 for c in range(8)]
    bits = 0
    for e, (a, b) in enumerate(EDGES):
        if inside[a] != inside[b]:
            bits |= 1 << e
    edge_table.append(bits)

FACES = {  # name: (axis, value, corners in cyclic order)
    "x0": (0, 0, [0, 3, 7, 4]), "x1": (0, 1, [1, 2, 6, 5]),
    "y0": (1, 0, [0, 1, 5, 4]), "y1": (1, 1, [3, 2, 6, 7]),
    "z0": (2, 0, [0, 1, 2, 3]), "z1": (2, 1, [4, 5, 6, 7]),
}


def edge_faces(e):
    a, b = EDGES[e]
    return {name for name, (axis, value, corners) in FACES.items() if a in corners and b in corners}


def face_key(case, face):
    """The face's corners as in-plane positions with their inside bits."""
    axis, value, corners = FACES[face]
    key = []
    for c in corners:
        p = list(CORNERS[c])
        del p[axis]
        key.append((tuple(p), (case >> c) & 1))
    return tuple(sorted(key))


def face_segments(case, face):
    """The triangle sides of a case on a face, as pairs of in-plane edge midpoints."""
    axis = FACES[face][0]
    count = {}
    for tri in table[case]:
        for i in range(3):
            side = tuple(sorted((tri[i], tri[(i + 1) % 3])))
            count[side] = count.get(side, 0) + 1
    segs = set()
    for (a, b), n in count.items():
        if n == 1 and face in (edge_faces(a) & edge_faces(b)):
            ends = []
            for e in (a, b):
                p, q = EDGES[e]
                mid = [(CORNERS[p][k] + CORNERS[q][k]) / 2 for k in range(3)]
                del mid[axis]
                ends.append(tuple(mid))
            segs.add(tuple(sorted(ends)))
    return frozenset(segs)


for case in range(256):
    crossed = {e for e in range(12) if edge_table[case] >> e & 1}
    used = set()
    if len(table[case]) > 5:
        fail("case %d has more than five triangles" % case)
    count = {}
    for tri in table[case]:
        if len(set(tri)) != 3:
            fail("case %d: triangle %s repeats an edge" % (case, tri))
        for e in tri:
            if e not in crossed:
                fail("case %d: triangle %s uses edge %d, which the surface does not cross" % (case, tri, e))
            used.add(e)
        for i in range(3):
            side = tuple(sorted((tri[i], tri[(i + 1) % 3])))
            count[side] = count.get(side, 0) + 1
    if used != crossed:
        fail("case %d: crossed edges %s are not all used" % (case, sorted(crossed - used)))
    for (a, b), n in count.items():
        if n == 1 and not (edge_faces(a) & edge_faces(b)):
            fail("case %d: the side %d-%d lies inside the cube but bounds one triangle only" % (case, a, b))
        if n > 2:
            fail("case %d: the side %d-%d bounds %d triangles" % (case, a, b, n))

def midpoint(e):
    a, b = EDGES[e]
    return [(CORNERS[a][k] + CORNERS[b][k]) / 2 for k in range(3)]


for case in range(1, 255):
    directed = set()
    for tri in table[case]:
        inside = [CORNERS[c] for e in tri for c in EDGES[e] if case >> c & 1]
        for i in range(3):
            side = (tri[i], tri[(i + 1) % 3])
            if side in directed:
                fail("case %d: two triangles run through the side %d-%d the same way" % (case, side[0], side[1]))
            directed.add(side)
        p = [midpoint(e) for e in tri]
        u = [p[1][k] - p[0][k] for k in range(3)]
        v = [p[2][k] - p[0][k] for k in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        centre = [sum(q[k] for q in p) / 3 for k in range(3)]
        facing = sum(sum((centre[k] - c[k]) * n[k] for k in range(3)) for c in inside)
        if facing >= 0:
            fail("case %d: triangle %s faces away from its inside corners, unlike case 1" % (case, tri))

# Watertightness: sides on a face are a function of the face's corners, the
# same for a face and the opposite face of the neighbouring cell.
for axis in range(3):
    low, high = [f for f in FACES if FACES[f][0] == axis]
    seen = {}
    for case in range(256):
        for face in (low, high):
            key = face_key(case, face)
            segs = face_segments(case, face)
            if key in seen and seen[key][0] != segs:
                fail("case %d leaves other sides on face %s than case %d on face %s with the same corners"
                     % (case, face, seen[key][1], seen[key][2]))
            seen.setdefault(key, (segs, case, face))

if table[1] != [(0, 8, 3)] or table[3] != [(1, 8, 3), (9, 8, 1)]:
    fail("cases 1 and 3 are not those of the published table")

out = []
out.append("// Generated by tools/make_marching_cubes_tables.py: the marching-cubes case tables")
out.append("// (Lorensen and Cline 1987, in the public-domain form of P. Bourke, 1994). Do not edit.")
out.append('#include "tomography/MarchingCubesTables.h"')
out.append("")
out.append("const std::uint16_t kMarchingCubesEdgeTable[256] = {")
for i in range(0, 256, 8):
    out.append("    " + ", ".join("0x%03x" % v for v in edge_table[i:i + 8]) + ",")
out.append("};")
out.append("")
out.append("const std::int8_t kMarchingCubesTriangleTable[256][16] = {")
for case in range(256):
    edges = [e for tri in table[case] for e in tri]
    edges += [-1] * (16 - len(edges))
    out.append("    {" + ", ".join(str(e) for e in edges) + "},")
out.append("};")
with open(OUTPUT, "w") as f:
    f.write("\n".join(out) + "\n")
print("wrote %s: 256 cases, %d triangles in all" % (OUTPUT, sum(len(t) for t in table)))
