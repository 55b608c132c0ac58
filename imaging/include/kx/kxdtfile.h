// File data types (kxdtfile) and the image loader (kximgldr): registration.
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterDtFileClass(KxApp* app);
KX_API int32_t KxRegisterImageLoaderClass(KxApp* app);
