// kxrtquery: hit queries and hit evaluation, quick evaluation and the material-analysis callbacks.
#include "kxrtquery.h"

#include "kx/kxoops.h"

int64_t KxPictQueryMsg(KxClass* cl, void* obj, KxPictTracer*, uint32_t method, int64_t p1, int64_t p2,
                       KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
