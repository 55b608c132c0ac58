// kxrtpass: the whole-image passes of the ray tracer (trace boxes, caustics, photons) and the photon
// transform records.
#include <cstring>

#include "kx/kxdtypeids.h"
#include "kx/kxoops.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsuppids.h"
#include "kx/kxvecops.h"
#include "kxrtgrid.h"
#include "kxrtimage.h"
#include "kxrtint.h"
#include "kxrtshade.h"

namespace {

KxPictPhotonShooter passShooter = KxPictShootPhotons;

// A photon transform record: link, kind (1 = matrix), the matrix.
struct PassPhotonTransform {
    PassPhotonTransform* prev;
    uint8_t kind;
    KxMATRIX matrix;
};

typedef void (*PassPixelFn)(KxPictTracer* t, const KxVECTOR* point, void* a, void* b, void* context);

void passTraceBox(KxPictTracer* t, const KxVECTOR* point, void*, void*, void* context) {
    KxPictTraceBoxRay(t, point, static_cast<KxPictBoxTable*>(context));
}

void passCaustic(KxPictTracer* t, const KxVECTOR* point, void* node, void* sample, void* context) {
    KxPictCausticHit(t, point, node, sample, context);
}

int32_t passLoop(KxPictTracer* t, PassPixelFn pixel, void* a, void* b, void* context) {
    if (!KxPictBeginTrace(t)) {
        KxPictEndTrace(t);
        return 0;
    }
    int32_t width = t->xResol, height = t->yResol;
    double f = 0, step = 0;
    bool progress = t->progress && KxObjectIsOfKind(t->progress, KxCLID_PROGRESSMODEL);
    if (progress) {
        KxGetAttrs(t->progress, KxPROGINDA_LevelProgress, &f, KxTAG_END);
        step = height > 0 ? (1 - f) / height : 0;
    }
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            if (t->abort) {
                KxPictEndTrace(t);
                return 0;
            }
            KxVECTOR p;
            if (t->image.subColumns == 0)
                KxPictCornerPoint(t, x, y, &p);
            else
                KxPictPixelRayPoint(t, x, y, &p, 0, 0);
            pixel(t, &p, a, b, context);
        }
        if (progress) {
            f += step;
            if (KxSendMsgA3(t->progress, KxPROGM_SETFRACTION, 0, 0, &f)) {
                KxPictEndTrace(t);
                return 0;
            }
        }
    }
    KxPictEndTrace(t);
    return 1;
}

void passText(KxPictTracer* t, int32_t text) {
    if (t->progress) KxSetAttrs(t->progress, KxPROGMA_Text, KxPictStr(text), KxTAG_END);
}

// What every pass does at its end.
int64_t passFinish(KxPictTracer* t, int32_t ok) {
    if (t->pools[KxPictPOOL_RENDER].pool)
        KxSendMsgA3(t->pools[KxPictPOOL_RENDER].pool, KxREMM_FREE, 0, 0, nullptr);
    while (void* s = KxRemHead(&t->spareSamples))
        KxObjectDelete(s);
    if (ok) return 1;
    return t->errorCode == KxPictERR_NONE ? 2 : 0;
}

void passClearExtras(KxPictTracer* t) {
    KxPictClearExtras(t);
}

} // namespace

KX_API void KxPictSetPhotonShooter(KxPictPhotonShooter shooter) {
    passShooter = shooter;
}

KX_API int32_t KxPictTraceBoxesPass(KxPictTracer* t, void* context) {
    if (!context) return 0;
    return passLoop(t, passTraceBox, nullptr, nullptr, context);
}

KX_API int32_t KxPictCausticsPass(KxPictTracer* t, void* context) {
    void* sample = KxPictGetRaySample(t);
    if (!sample) {
        t->errorCode = KxPictERR_MEMORY;
        return 0;
    }
    KxPictShadeNode* node = KxPictAllocShadeNode(t);
    if (!node) {
        KxPictPutRaySample(t, sample);
        return 0;
    }
    node->illuminate = KxPictAcceptLight;
    node->illuminateNoShadow = KxPictAcceptLight;
    int32_t r = passLoop(t, passCaustic, node, sample, context);
    KxPictFreeShadeNode(t, node);
    KxPictPutRaySample(t, sample);
    return r;
}

KX_API int64_t KxPictRenderCausticsMsg(KxPictTracer* t, void*, int64_t, int64_t, void* args) {
    t->errorCode = KxPictERR_NONE;
    t->normalPass = 0;
    if (t->progress) KxSendMsgA3(t->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(100));
    passText(t, KxPictTXT_Optimizing);
    int32_t ok = 0;
    if (!KxPictPrepare(t, nullptr, 1)) {
        t->errorCode = KxPictERR_MEMORY;
    } else if (!(t->progress && KxSendMsgA3(t->progress, KxPROGM_STEP, 0, 0, KxArgWord(5)))) {
        passText(t, KxPictTXT_Caustics);
        ok = KxPictCausticsPass(t, args);
    }
    t->normalPass = 1;
    passClearExtras(t);
    int64_t r = passFinish(t, ok);
    if (t->progress) KxSendMsgA3(t->progress, KxPROGM_END, 0, 0, nullptr);
    return r;
}

KX_API int64_t KxPictRenderPhotonMapMsg(KxPictTracer* t, void*, int64_t p1, int64_t p2, void* args) {
    t->errorCode = KxPictERR_NONE;
    t->normalPass = 0;
    passText(t, KxPictTXT_Optimizing);
    int32_t ok = 0;
    if (!KxPictPrepare(t, nullptr, p1 != 0)) {
        t->errorCode = KxPictERR_MEMORY;
    } else {
        passText(t, KxPictTXT_PhotonMap);
        int32_t camera = p1 != 0 && t->memoryMode != 2;
        // With the shooter taken away nothing is shot; the pass itself has done its part.
        ok = passShooter ? passShooter(t, camera, p2, args) : 1;
    }
    t->normalPass = 1;
    passClearExtras(t);
    return passFinish(t, ok);
}

KX_API int64_t KxPictTraceBoxesMsg(KxPictTracer* t, void*, int64_t, int64_t, void* args) {
    t->errorCode = KxPictERR_NONE;
    passText(t, KxPictTXT_Optimizing);
    int32_t ok = 0;
    if (!KxPictPrepare(t, nullptr, 1)) {
        t->errorCode = KxPictERR_MEMORY;
    } else {
        passText(t, KxPictTXT_PhotonMap);
        ok = KxPictTraceBoxesPass(t, args);
    }
    return passFinish(t, ok);
}

KX_API int64_t KxPictBeginPhotonsMsg(KxPictTracer* t, void* obj, int64_t, int64_t, void*) {
    if (t->pools[KxPictPOOL_PHOTON].pool)
        KxSendMsgA3(t->pools[KxPictPOOL_PHOTON].pool, KxREMM_FREE, 0, 0, nullptr);
    t->photonTransforms = nullptr;
    t->photonCount = 0;
    return reinterpret_cast<intptr_t>(obj);
}

KX_API int64_t KxPictEndPhotonsMsg(KxPictTracer* t, void* obj, int64_t p1, int64_t p2, void* args) {
    return KxPictBeginPhotonsMsg(t, obj, p1, p2, args);
}

KX_API int64_t KxPictTransformPhotonsMsg(KxPictTracer* t, void*, int64_t, int64_t, void* args) {
    if (t->photonCount == 0) return 1;
    if (!args) return 0;
    KxAllocator& a = t->pools[KxPictPOOL_PHOTON].alloc;
    auto* rec =
        a.alloc
            ? static_cast<PassPhotonTransform*>(a.alloc(a.userData, sizeof(PassPhotonTransform), 0x10000, &a))
            : nullptr;
    if (!rec) return 0;
    rec->prev = static_cast<PassPhotonTransform*>(t->photonTransforms);
    rec->kind = 1;
    memcpy(&rec->matrix, args, sizeof(KxMATRIX));
    t->photonTransforms = rec;
    return 1;
}
