// Channel indices that the shading node base installs, for the nodes built on it.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

// 0 map coords, 1 spot size, 2 horizontal, 3 vertical, 4 normal, 5 temporary; 0 when not registered.
KX_API int32_t KxRMatPropStaticIndex(int32_t which);
