// The animator: registration.
#pragma once

#include <cstdint>

#include "kx/kxanimids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Registers the model class and the animator class; 1 on success, safe to call again.
KX_API int32_t KxRegisterAnimatorClass(KxApp* app);
