// The tube: spheres in a level joined by connector surfaces.
#pragma once

#include <cstdint>

#include "kx/kxtubeids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Registers the level class and the tube once; 1 on success (also when already registered), 0 on failure.
KX_API int32_t KxRegisterTubeClass(KxApp* app);
