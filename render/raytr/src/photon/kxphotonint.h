// Internals of the photon classes (kxraytr).
#pragma once

#include "kx/kxphoton.h"

// Fills the decoding tables once.
void kxPhotonFillTables();
// Registers kxphoton with its tables; one guard for both photon registrations.
int32_t kxPhotonMapRegister(KxApp* app);
