// Raw socket data type (kxrawsoc): image rows of several channels over a stream.
#pragma once

#include <cstdint>

#include "kx/kxdtypeids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterRawSocketDatatypeClass(KxApp* app);
