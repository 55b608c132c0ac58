// Image filters, scaled image and animation data type: registration.
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterFilterClass(KxApp* app);
KX_API int32_t KxRegisterMeanFilterClass(KxApp* app);
KX_API int32_t KxRegisterScaledImageClass(KxApp* app);
KX_API int32_t KxRegisterDtAnimationClass(KxApp* app);
