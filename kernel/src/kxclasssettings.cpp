// Class settings kept in the registry. No registry store exists yet, so there is nothing to load or save.
#include "kx/kxoops.h"

KX_API int32_t KxClassRead(KxClass* cl) {
    return cl ? 1 : 0;
}

KX_API int32_t KxClassWrite(KxClass* cl) {
    return cl ? 1 : 0;
}
