#pragma once
// The marching-cubes case tables (generated: tools/make_marching_cubes_tables.py).
// Corners 0 (0,0,0) 1 (1,0,0) 2 (1,1,0) 3 (0,1,0) 4 (0,0,1) 5 (1,0,1) 6 (1,1,1)
// 7 (0,1,1); edges 0 0-1, 1 1-2, 2 2-3, 3 3-0, 4 4-5, 5 5-6, 6 6-7, 7 7-4,
// 8 0-4, 9 1-5, 10 2-6, 11 3-7. A case has bit c set when corner c is inside.
#include <cstdint>

// Bit e set when edge e joins an inside and an outside corner.
extern const std::uint16_t kMarchingCubesEdgeTable[256];
// Up to five triangles as edge triples, ended by -1.
extern const std::int8_t kMarchingCubesTriangleTable[256][16];
