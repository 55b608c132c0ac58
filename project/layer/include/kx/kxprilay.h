// The primitive layer (kxprilay, 73): the layer that holds the scene tree.
#pragma once

#include <cstdint>

#include "kx/kxlayerids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Registers the level class, the object layer and the colour, illumination and reflection channel
// classes first; 1 on success, also when registered.
KX_API int32_t KxRegisterPrimLayerClass(KxApp* app);
