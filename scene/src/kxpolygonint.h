// The polygon's triangulation, shared by the class method and the polygon's subclasses.
#pragma once

#include <cstdint>

#include "kx/kxshape.h"
#include "kx/kxtypes.h"

// Cuts the loop points[0 .. n - 1] into n - 2 triangles (ears first, a fan for what no ear takes),
// indices plus base, into out (room for n - 2). -> max(n - 2, 0); 0 without working memory.
int32_t KxPolygonTriangulate(int32_t base, const KxVECTOR* points, int32_t n, KxPolygonTriangle* out);
