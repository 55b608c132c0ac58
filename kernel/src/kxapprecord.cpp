// Process-wide application pointer.
#include "kxapprecord.h"

KxApp* kxCurrentApp = nullptr;
