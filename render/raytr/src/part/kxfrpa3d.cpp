// kxfrpa3d: oriented particles, each a position and the tips of three axes; discs in the z-buffer whose
// radius is the length of the first axis.
#include <algorithm>

#include "kx/kxapp.h"
#include "kx/kxrtshellids.h"
#include "kxpartint.h"

namespace {

struct Pa3dData {
    KxVECTOR* points; // four per particle
    int32_t count;    // points, four times the particles
    int32_t stored;
};

KxClass* pa3dClass = nullptr;

Pa3dData* pa3dDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(pa3dClass, obj));
    return reinterpret_cast<Pa3dData*>((at + 7) & ~uintptr_t(7));
}

void pa3dSetCount(Pa3dData* d, int64_t particles) {
    d->count =
        particles < 0 ? 0 : int32_t(std::min<int64_t>(std::min(particles, kxPartMaxCount) * 4, d->stored));
}

int64_t pa3dCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    Pa3dData* d = pa3dDataOf(created);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* points = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFP3DA_Points, 0));
    int64_t particles = KxTagVal(tags, KxFP3DA_Count, 0);
    int64_t count = particles < 0 || !points ? 0 : std::min(particles, kxPartMaxCount) * 4;
    count = kxPartArrayLimit(points, count) / 4 * 4;
    bool failed = false;
    d->points = static_cast<KxVECTOR*>(kxPartCopy(created, points, count, sizeof(KxVECTOR), &failed));
    if (failed) {
        kxPartDiscard(created);
        return 0;
    }
    d->stored = d->count = int32_t(count);
    return reinterpret_cast<intptr_t>(created);
}

int64_t pa3dSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    Pa3dData* d = pa3dDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && (item->tag == KxFP3DA_Count || item->tag == KxFP3DA_Points)) {
            if (item->tag == KxFP3DA_Count) pa3dSetCount(d, item->value);
            continue;
        }
        if (method == KxRM_GET && item->tag == KxFP3DA_Count) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = d->count;
            continue;
        }
        if (method == KxRM_GET && item->tag == KxFRPAA_Cog) {
            KxVECTOR c{0, 0, 0};
            for (int32_t i = 0; i < d->count; i++)
                c = kxv::Add(c, d->points[i]);
            if (d->count > 0) c = kxv::Scale(1.0 / d->count, c);
            if (item->value) *reinterpret_cast<KxVECTOR*>(item->value) = c;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t pa3dEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    Pa3dData* d = pa3dDataOf(obj);
    int64_t i = p1 ? *kxPartCurrent(reinterpret_cast<void*>(p1)) : -1;
    if (i < 0 || i + 3 >= d->count) return 0;
    kxPartPut(args, kxPartSlots.asc, d->points[i]);
    kxPartPut(args, kxPartSlots.hor, d->points[i + 1]);
    kxPartPut(args, kxPartSlots.ver, d->points[i + 2]);
    kxPartPut(args, kxPartSlots.normal, d->points[i + 3]);
    return KxInheritA3(cl, obj, KxFRPAM_EVALUATE, p1, p2, args);
}

int64_t pa3dRenderPoints(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p2) return KxInheritA3(cl, obj, KxFRPAM_RENDERPOINTS, p1, p2, args);
    Pa3dData* d = pa3dDataOf(obj);
    auto* z = reinterpret_cast<void*>(p1);
    if (!z || !args) KX_FAIL("kxfrpa3d", __LINE__, 0, "%s", "kxfrpa3d: drawn without z-buffer or camera");
    if (!KxSendMsgA3(z, KxZBM_DECLARECHANNELS, 0, 0, nullptr)) return 0;
    for (int32_t i = 0; i + 3 < d->count; i += 4) {
        double radius = kxv::Len(kxv::Sub(d->points[i + 1], d->points[i]));
        if (!KxSendMsgA3(z, KxZBM_MDISC, reinterpret_cast<intptr_t>(&d->points[i]), 0, &radius)) return 0;
    }
    return 1;
}

struct Pa3dRun {
    KxClass* cl;
    void* obj;
    Pa3dData* d;
    int64_t sample;
    KxPPRenderBlock* context;
};

KxVECTOR pa3dKey(void* user, int64_t i) {
    return static_cast<Pa3dRun*>(user)->d->points[i];
}

int64_t pa3dStep(void* user, int64_t i) {
    auto* r = static_cast<Pa3dRun*>(user);
    *kxPartCurrent(r->context) = int32_t(i);
    return KxInheritA3(r->cl, r->obj, KxFRPAM_RENDER, r->sample, 0, r->context);
}

int64_t pa3dStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item->tag) {
    case KxFP3DA_Points: {
        if (!write) return kxPartReadArray(p1, p2, item, 3);
        int64_t count = p2 ? KxTagVal(reinterpret_cast<KxTagItem*>(p2), KxFP3DA_Count, 0) : 0;
        return kxPartWriteArray(p1, item, count * 4, 3);
    }
    case KxFP3DA_Count: return kxPartLongTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t pa3dDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return pa3dCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return pa3dSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: {
        Pa3dData* d = pa3dDataOf(obj);
        if (auto* m = static_cast<const KxMATRIX*>(args))
            for (int32_t i = 0; i < d->stored; i++)
                KxMxFTransform(&d->points[i], m);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxFRPAM_RENDER: {
        auto* context = static_cast<KxPPRenderBlock*>(args);
        if (!context) return 0;
        Pa3dRun run{cl, obj, pa3dDataOf(obj), p1, context};
        return kxPartRender(context, run.d->count, 4, pa3dKey, pa3dStep, &run);
    }
    case KxFRPAM_EVALUATE: return pa3dEvaluate(cl, obj, p1, p2, args);
    case KxFRPAM_RENDERPOINTS: return pa3dRenderPoints(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return pa3dStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFrParticle3DClass(KxApp* app) {
    if (pa3dClass && KxClassFind(KxCLID_FRPARTICLE3D) == pa3dClass) return 1;
    if (!KxRegisterFrParticleClass(app) || !kxPartInstallPointChannels(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRPARTICLE), KxCLID_FRPARTICLE3D, pa3dDispatcher,
                                int32_t(sizeof(Pa3dData) + 8), KxRCA_Name, "kxfrpa3d", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    pa3dClass = cl;
    KxSendClassMsgA3(KxCLID_FRPARTICLE, KxFRPACM_SETCONTEXTDATASIZE, 0, 0, KxArgWord(4));
    return 1;
}
