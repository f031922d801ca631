#pragma once
// Drawing pieces shared by the OpenGL pictures of a crystal and its polyhedra;
// the caller's context is current.

// A lit cylinder of the radius from a to b (view frame), in the current colour.
void GLCylinder(const double a[3], const double b[3], double radius, int slices);
