// Shared by the bitmap node and its subclasses.
#pragma once

#include <cstdint>

// Pixel index along one axis of n pixels for coordinate c with the axis flags; -1 below, -2 above the image.
int32_t kxRmpbmIndex(double c, int32_t n, int32_t flags);
