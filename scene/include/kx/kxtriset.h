// The triangle set class (kxtriset, "triset", 532).
#pragma once

#include <cstdint>

#include "kx/kxsubdiv.h"
#include "kx/kxtrisetids.h"
#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterTrisetClass(KxApp* app);
