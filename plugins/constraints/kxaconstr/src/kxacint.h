// Helpers shared by the constraint classes of this library.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxIconData;
// A class-wide icon: made on the first request from the icon that data names (16 x 16, depth 8) and
// referenced once; null when it cannot be made (the next request tries again). The icon keeps data,
// so it must be static; its module is set to this library.
void* kxAcIconFetch(void** cache, KxIconData* data);
// Drops the class's reference on the icon and forgets it.
void kxAcIconRelease(void** cache);
// True when obj is a class record (a class message) rather than an object.
inline bool kxAcIsClassRecord(void* obj) {
    return obj && static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj);
}
