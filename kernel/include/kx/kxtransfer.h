// Transfer class (kxtransf): downloads a URL into a local file with progress and error reports.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

KX_API int32_t KxRegisterTransferClass(KxApp* app);
