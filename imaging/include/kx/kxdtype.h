// Image data types: registration of the classes of kxdtype.
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Hooks of KxDTYPEM_VECTORIZE: points are three doubles each (x, y, 0); a 0 answer stops the delivery.
typedef int32_t (*KxVectorCurveHook)(void* target, const double* points, int32_t count, int32_t closed);
typedef int32_t (*KxVectorPointHook)(void* target, const double* points, int32_t count);

KX_API int32_t KxRegisterDatatypeClass(KxApp* app);
KX_API int32_t KxRegisterImageClass(KxApp* app);
