// The scene camera, its backdrop and the post-image primitive: registration.
#pragma once

#include <cstdint>

#include "kx/kxcameraids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterCameraClass(KxApp* app);
KX_API int32_t KxRegisterCameraBackDropClass(KxApp* app);
KX_API int32_t KxRegisterPostImagePrimitiveClass(KxApp* app);
