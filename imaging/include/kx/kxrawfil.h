// Native raw image file (kxrawfil, ".kxi"): registration.
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterRawFileClass(KxApp* app);
