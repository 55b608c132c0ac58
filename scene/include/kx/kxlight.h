// The scene's light sources: registration of the light source base and the point, distant, spot and
// special lights.
#pragma once

#include <cstdint>

#include "kx/kxlightids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterLightSourceClass(KxApp* app);
KX_API int32_t KxRegisterLightPointClass(KxApp* app);
KX_API int32_t KxRegisterDistantLightClass(KxApp* app);
KX_API int32_t KxRegisterSpotLightClass(KxApp* app);
KX_API int32_t KxRegisterSpecialLightClass(KxApp* app);
KX_API int32_t KxRegisterPhotonMapModelClass(KxApp* app);
