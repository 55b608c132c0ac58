// RGBA image (kximrgba) and float data type (kxdtflt): registration.
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterImageRGBAClass(KxApp* app);
KX_API int32_t KxRegisterDtFloatClass(KxApp* app);
