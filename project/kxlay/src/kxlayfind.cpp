// kxlayer look-ups across sub-layers: a search through the other sub-layers and the reference index
// over every object of the project.
#include <initializer_list>

#include "kx/kxftcoids.h"
#include "kx/kxprimids.h"
#include "kxlayint.h"

namespace {

int64_t findTagClose(void* obj, KxLayData* d, int64_t p1, int64_t p2, void* asking) {
    for (void* l : {d->prims, d->materials, d->imageEffects, d->particleEffects, d->images}) {
        if (!l || l == asking) continue;
        KxLayLockShared(l);
        int64_t found = KxSendMsgA3(l, KxOLAYM_FINDTAGCLOSE, int64_t(int32_t(p1)), int64_t(int32_t(p2)), obj);
        KxLayRelease(l);
        if (found) return found;
    }
    return 0;
}

int64_t findOptResolv(KxLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->referenceIndex) return 0;
    void* outer = d->resolvingLayer;
    d->resolvingLayer = args;
    int64_t found = KxSendMsgA3(d->referenceIndex, KxFTCOM_FIND, int64_t(int32_t(p1)), p2, args);
    d->resolvingLayer = outer;
    return found;
}

struct FindFill {
    void* index;
};

int64_t findAddHook(void* object, int64_t data) {
    return KxSendMsgA3(reinterpret_cast<FindFill*>(data)->index, KxFTCOM_ADDOBJECT, 0, 0, object) != 0 ? 1
                                                                                                       : 0;
}

// The resolving layer is locked by the asker already and is not locked again.
int64_t findFill(KxLayData* d, void* index) {
    FindFill fill{index};
    for (void* l : {d->materials, d->imageEffects, d->particleEffects, d->images}) {
        if (!l) continue;
        bool lock = l != d->resolvingLayer;
        if (lock) KxLayLockShared(l);
        int64_t done =
            KxSendMsg(l, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &findAddHook, KxRA_HookData, &fill, KxTAG_END);
        if (lock) KxLayRelease(l);
        if (done != 1) return 0;
    }
    if (!d->prims) return 1;
    bool lock = d->prims != d->resolvingLayer;
    if (lock) KxLayLockShared(d->prims);
    void* root = nullptr;
    KxGetAttrs(d->prims, KxPLAYA_Root, &root, KxTAG_END);
    int64_t done =
        root ? KxSendMsg(root, KxPRIMM_ENUM, KxRA_Hook, &findAddHook, KxRA_HookData, &fill, KxTAG_END) : 1;
    if (lock) KxLayRelease(d->prims);
    return done ? 1 : 0;
}

} // namespace

int64_t KxLayFindMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         bool* handled) {
    *handled = true;
    switch (method) {
    case KxLAYM_FINDTAGCLOSE: return findTagClose(obj, d, p1, p2, args);
    case KxLAYM_OPTRESOLV: return findOptResolv(d, p1, p2, args);
    case KxLAYM_OPTRESOLVINVALIDATE:
        if (d->referenceIndex)
            KxSendMsgA3(d->referenceIndex, KxFTCOM_VALUECHANGED, int64_t(int32_t(p1)), p2, args);
        return 0;
    case KxLAYM_FILLREFERENCEINDEX: return findFill(d, args ? args : d->referenceIndex);
    default: *handled = false; return 0;
    }
}
