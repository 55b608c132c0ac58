// The fractal tree class.
#pragma once

#include <cstdint>

#include "kx/kxfratreids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Registers the level class and the fractal tree; 1 when done (also on later calls).
KX_API int32_t KxRegisterFractalTreeClass(KxApp* app);
