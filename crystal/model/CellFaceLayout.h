#pragma once
// One face of the drawn cell block is 18 doubles: the centre, four corners of
// three doubles each, then the outward normal.
namespace crystal_cell_face {
constexpr int kFaceCorner = 3;
constexpr int kFaceNormal = 15;
} // namespace crystal_cell_face
