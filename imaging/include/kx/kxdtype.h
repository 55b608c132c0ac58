// Image data types: registration of the classes of kxdtype.
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterDatatypeClass(KxApp* app);
KX_API int32_t KxRegisterImageClass(KxApp* app);
