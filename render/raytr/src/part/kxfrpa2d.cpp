// kxfrpa2d: line particles, each a segment with a diameter at either end; thick lines in the z-buffer.
#include <algorithm>
#include <cmath>

#include "kx/kxapp.h"
#include "kx/kxrtshellids.h"
#include "kxpartint.h"

namespace {

struct Pa2dData {
    KxVECTOR* points1;
    KxVECTOR* points2;
    double diameter1, diameter2;
    double* d1;
    double* d2;
    KxPointRenderAttrs* channels; // two elements per particle: first end, second end
    int32_t count;
    int32_t renderUV;
    int32_t stored;
};

KxClass* pa2dClass = nullptr;

Pa2dData* pa2dDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(pa2dClass, obj));
    return reinterpret_cast<Pa2dData*>((at + 7) & ~uintptr_t(7));
}

bool pa2dSetTag(Pa2dData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFP2DA_Count:
        d->count = item->value < 0 ? 0 : int32_t(std::min<int64_t>(item->value, d->stored));
        return true;
    case KxFP2DA_RenderUV: d->renderUV = item->value ? 1 : 0; return true;
    case KxFP2DA_Diameter1:
        if (item->value) d->diameter1 = *reinterpret_cast<const double*>(item->value);
        return true;
    case KxFP2DA_Diameter2:
        if (item->value) d->diameter2 = *reinterpret_cast<const double*>(item->value);
        return true;
    case KxFRSURFA_PointRenderAttrs: {
        auto* node = reinterpret_cast<KxPointRenderAttrs*>(item->value);
        if (node && node->common && node->common->count > 0) {
            node->extra = d->channels;
            d->channels = node;
        }
        return true;
    }
    case KxFRSURFA_PointChannels:
    case KxFP2DA_Points1:
    case KxFP2DA_Points2:
    case KxFP2DA_D1Array:
    case KxFP2DA_D2Array: return true;
    default: return false;
    }
}

int64_t pa2dCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    Pa2dData* d = pa2dDataOf(created);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* a = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFP2DA_Points1, 0));
    auto* b = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFP2DA_Points2, 0));
    auto* d1 = reinterpret_cast<const double*>(KxTagVal(tags, KxFP2DA_D1Array, 0));
    auto* d2 = reinterpret_cast<const double*>(KxTagVal(tags, KxFP2DA_D2Array, 0));
    int64_t count = KxTagVal(tags, KxFP2DA_Count, 0);
    count = count < 0 || !a || !b ? 0 : std::min(count, kxPartMaxCount);
    for (const void* array : {static_cast<const void*>(a), static_cast<const void*>(b),
                              static_cast<const void*>(d1), static_cast<const void*>(d2)})
        if (array) count = kxPartArrayLimit(array, count);
    bool failed = false;
    d->points1 = static_cast<KxVECTOR*>(kxPartCopy(created, a, count, sizeof(KxVECTOR), &failed));
    d->points2 = static_cast<KxVECTOR*>(kxPartCopy(created, b, count, sizeof(KxVECTOR), &failed));
    d->d1 = static_cast<double*>(kxPartCopy(created, d1, count, sizeof(double), &failed));
    d->d2 = static_cast<double*>(kxPartCopy(created, d2, count, sizeof(double), &failed));
    d->stored = int32_t(count);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        pa2dSetTag(d, item);
    d->count = int32_t(count);
    auto* desc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (!failed && desc && desc->count > 0) {
        d->channels = kxPartChannels(created, desc, 2 * count, &failed);
        d->renderUV = 1;
    }
    if (failed) {
        d->channels = nullptr;
        kxPartDiscard(created);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t pa2dSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    Pa2dData* d = pa2dDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && pa2dSetTag(d, item)) continue;
        if (method == KxRM_GET && item->value) {
            if (item->tag == KxFRSURFA_PointRenderAttrs) {
                *reinterpret_cast<KxPointRenderAttrs**>(item->value) = d->channels;
                continue;
            }
            if (item->tag == KxFP2DA_Count) {
                *reinterpret_cast<int32_t*>(item->value) = d->count;
                continue;
            }
            if (item->tag == KxFRPAA_Cog) {
                KxVECTOR c{0, 0, 0};
                for (int32_t i = 0; i < d->count; i++)
                    c = kxv::Add(c, kxv::Add(d->points1[i], d->points2[i]));
                if (d->count > 0) c = kxv::Scale(0.5 / d->count, c);
                *reinterpret_cast<KxVECTOR*>(item->value) = c;
                continue;
            }
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

void pa2dDiameters(const Pa2dData* d, int64_t i, double* out) {
    out[0] = d->d1 ? d->d1[i] : d->diameter1;
    out[1] = d->d2 ? d->d2[i] : d->diameter2;
}

int64_t pa2dEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    Pa2dData* d = pa2dDataOf(obj);
    int64_t i = p1 ? *kxPartCurrent(reinterpret_cast<void*>(p1)) : -1;
    if (i < 0 || i >= d->count) return 0;
    kxPartPut(args, kxPartSlots.asc, d->points1[i]);
    kxPartPut(args, kxPartSlots.hor, d->points2[i]);
    if (double* v = kxPartSlot(args, kxPartSlots.ver)) pa2dDiameters(d, i, v);
    kxPartCopyChannels(d->channels, args, 2 * i, -1, 0);
    if (d->renderUV && d->count > 1)
        if (double* uv = kxPartSlot(args, kxPartSlots.lsc)) uv[2] = double(i) / (d->count - 1);
    return KxInheritA3(cl, obj, KxFRPAM_EVALUATE, p1, p2, args);
}

int64_t pa2dEvaluateHit(KxClass* cl, void* obj, KxMsgArgs args) {
    Pa2dData* d = pa2dDataOf(obj);
    const double* uv = kxPartSlot(args, kxPartSlots.lsc);
    if (d->count > 0 && uv) {
        double at = std::floor((d->count - 1) * uv[2] + 0.5);
        int64_t i = !(at > 0) ? 0 : at >= d->count - 1 ? d->count - 1 : int64_t(at);
        KxVECTOR dir = kxv::Sub(d->points2[i], d->points1[i]);
        double len = kxv::Len(dir);
        if (len > 1e-8) dir = kxv::Scale(1 / len, dir);
        kxPartPut(args, kxPartSlots.hor, dir);
        if (const double* r = kxPartSlot(args, kxPartSlots.ray)) {
            KxVECTOR ray{r[0], r[1], r[2]};
            KxVECTOR n = kxv::Sub(ray, kxv::Scale(kxv::Dot(dir, ray), dir));
            double nl = kxv::Len(n);
            if (nl > 1e-8) n = kxv::Scale(1 / nl, n);
            kxPartPut(args, kxPartSlots.normal, n);
        }
        // The first component runs from the first end (0) to the second (1).
        double w = std::clamp(uv[0], 0.0, 1.0);
        kxPartCopyChannels(d->channels, args, 2 * i, 2 * i + 1, w);
    }
    return KxInheritA3(cl, obj, KxFRPAM_EVALUATEHIT, 0, 0, args);
}

int64_t pa2dRenderPoints(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p2) return KxInheritA3(cl, obj, KxFRPAM_RENDERPOINTS, p1, p2, args);
    Pa2dData* d = pa2dDataOf(obj);
    auto* z = reinterpret_cast<void*>(p1);
    if (!z || !args) KX_FAIL("kxfrpa2d", __LINE__, 0, "%s", "kxfrpa2d: drawn without z-buffer or camera");
    int32_t slot = kxPartSlots.lsc, components = 3;
    if (!KxSendMsgA3(z, KxZBM_DECLARECHANNELS, 1, reinterpret_cast<intptr_t>(&slot), &components)) return 0;
    double step = d->count > 0 ? (0.1 / d->count + 1) / std::max(d->count - 1, 1) : 0;
    for (int32_t i = 0; i < d->count; i++) {
        const double sets[4][3] = {{0, 0, i * step}, {1, 0, i * step}, {0, 1, i * step}, {1, 1, i * step}};
        for (int32_t s = 0; s < 4; s++)
            if (!KxSendMsgA3(z, KxZBM_SETCHANNELS, s, 0, const_cast<double*>(sets[s]))) return 0;
        double diameters[2];
        pa2dDiameters(d, i, diameters);
        if (!KxSendMsgA3(z, KxZBM_MLINE, reinterpret_cast<intptr_t>(&d->points1[i]),
                         reinterpret_cast<intptr_t>(&d->points2[i]), diameters))
            return 0;
    }
    return 1;
}

struct Pa2dRun {
    KxClass* cl;
    void* obj;
    Pa2dData* d;
    int64_t sample;
    KxPPRenderBlock* context;
};

KxVECTOR pa2dKey(void* user, int64_t i) {
    const Pa2dData* d = static_cast<Pa2dRun*>(user)->d;
    return kxv::Scale(0.5, kxv::Add(d->points1[i], d->points2[i]));
}

int64_t pa2dStep(void* user, int64_t i) {
    auto* r = static_cast<Pa2dRun*>(user);
    *kxPartCurrent(r->context) = int32_t(i);
    return KxInheritA3(r->cl, r->obj, KxFRPAM_RENDER, r->sample, 0, r->context);
}

int64_t pa2dStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    int64_t count = write && p2 ? KxTagVal(reinterpret_cast<KxTagItem*>(p2), KxFP2DA_Count, 0) : 0;
    switch (item->tag) {
    case KxFP2DA_Points1:
    case KxFP2DA_Points2:
        return write ? kxPartWriteArray(p1, item, count, 3) : kxPartReadArray(p1, p2, item, 3);
    case KxFP2DA_D1Array:
    case KxFP2DA_D2Array:
        return write ? kxPartWriteArray(p1, item, count, 1) : kxPartReadArray(p1, p2, item, 1);
    case KxFP2DA_Count:
    case KxFP2DA_RenderUV: return kxPartLongTag(method, p1, item);
    case KxFP2DA_Diameter1:
    case KxFP2DA_Diameter2: return kxPartFloatTag(method, p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t pa2dDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return pa2dCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return pa2dSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: {
        Pa2dData* d = pa2dDataOf(obj);
        if (auto* m = static_cast<const KxMATRIX*>(args))
            for (int32_t i = 0; i < d->stored; i++) {
                KxMxFTransform(&d->points1[i], m);
                KxMxFTransform(&d->points2[i], m);
            }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxFRPAM_RENDER: {
        auto* context = static_cast<KxPPRenderBlock*>(args);
        if (!context) return 0;
        Pa2dRun run{cl, obj, pa2dDataOf(obj), p1, context};
        return kxPartRender(context, run.d->count, 1, pa2dKey, pa2dStep, &run);
    }
    case KxFRPAM_EVALUATE: return pa2dEvaluate(cl, obj, p1, p2, args);
    case KxFRPAM_EVALUATEHIT: return pa2dEvaluateHit(cl, obj, args);
    case KxFRPAM_RENDERPOINTS: return pa2dRenderPoints(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: {
        int64_t result = KxInheritA3(cl, obj, method, p1, p2, args);
        if (result) result = kxPartLinkChannels(pa2dDataOf(obj)->channels, p1, p2, args);
        return result;
    }
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return pa2dStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFrParticle2DClass(KxApp* app) {
    if (pa2dClass && KxClassFind(KxCLID_FRPARTICLE2D) == pa2dClass) return 1;
    if (!KxRegisterFrParticleClass(app) || !kxPartInstallPointChannels(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRPARTICLE), KxCLID_FRPARTICLE2D, pa2dDispatcher,
                                int32_t(sizeof(Pa2dData) + 8), KxRCA_Name, "kxfrpa2d", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    pa2dClass = cl;
    KxSendClassMsgA3(KxCLID_FRPARTICLE, KxFRPACM_SETCONTEXTDATASIZE, 0, 0, KxArgWord(4));
    return 1;
}
