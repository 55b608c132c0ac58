// kxfrpa1d: point particles, each a position with an optional size; discs in the z-buffer (pixels when
// they have no size), evaluated one by one by post processing.
#include <algorithm>
#include <cmath>

#include "kx/kxapp.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kxpartint.h"

namespace {

struct Pa1dData {
    KxVECTOR* points;
    double* sizes;
    KxPointRenderAttrs* channels;
    double size;
    int32_t count;
    int32_t stored; // particles the copies hold
    int32_t renderUV;
};

KxClass* pa1dClass = nullptr;

Pa1dData* pa1dDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(pa1dClass, obj));
    return reinterpret_cast<Pa1dData*>((at + 7) & ~uintptr_t(7));
}

int32_t pa1dCount(int64_t v, int32_t stored) {
    return v < 0 ? 0 : int32_t(std::min<int64_t>(v, stored));
}

// Tags of KxRM_SET; true when taken here.
bool pa1dSetTag(Pa1dData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFP1DA_Count: d->count = pa1dCount(item->value, d->stored); return true;
    case KxFP1DA_RenderUV: d->renderUV = item->value ? 1 : 0; return true;
    case KxFP1DA_ConstantSize:
        if (item->value) d->size = *reinterpret_cast<const double*>(item->value);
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
    case KxFP1DA_Points:
    case KxFP1DA_SizeArray: return true;
    default: return false;
    }
}

int64_t pa1dCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    Pa1dData* d = pa1dDataOf(created);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* points = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFP1DA_Points, 0));
    auto* sizes = reinterpret_cast<const double*>(KxTagVal(tags, KxFP1DA_SizeArray, 0));
    int64_t count = KxTagVal(tags, KxFP1DA_Count, 0);
    count = count < 0 || !points ? 0 : std::min(count, kxPartMaxCount);
    count = kxPartArrayLimit(points, count);
    if (sizes) count = kxPartArrayLimit(sizes, count);
    bool failed = false;
    d->points = static_cast<KxVECTOR*>(kxPartCopy(created, points, count, sizeof(KxVECTOR), &failed));
    d->sizes = static_cast<double*>(kxPartCopy(created, sizes, count, sizeof(double), &failed));
    d->stored = int32_t(count);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        pa1dSetTag(d, item);
    d->count = int32_t(count);
    auto* desc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (!failed && desc && desc->count > 0) {
        d->channels = kxPartChannels(created, desc, count, &failed);
        d->renderUV = 1;
    }
    if (failed) {
        d->channels = nullptr;
        kxPartDiscard(created);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t pa1dSet(KxClass* cl, void* obj, KxMsgArgs args) {
    Pa1dData* d = pa1dDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (pa1dSetTag(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t pa1dGet(KxClass* cl, void* obj, KxMsgArgs args) {
    Pa1dData* d = pa1dDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRSURFA_PointRenderAttrs:
            if (item->value) *reinterpret_cast<KxPointRenderAttrs**>(item->value) = d->channels;
            continue;
        case KxFP1DA_Count:
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = d->count;
            continue;
        case KxFRPAA_Cog:
            if (item->value) {
                KxVECTOR c{0, 0, 0};
                for (int32_t i = 0; i < d->count; i++)
                    c = kxv::Add(c, d->points[i]);
                if (d->count > 0) c = kxv::Scale(1.0 / d->count, c);
                *reinterpret_cast<KxVECTOR*>(item->value) = c;
            }
            continue;
        default: break;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

double pa1dSizeOf(const Pa1dData* d, int64_t i) {
    return d->sizes ? d->sizes[i] : d->size;
}

int64_t pa1dEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    Pa1dData* d = pa1dDataOf(obj);
    int64_t i = p1 ? *kxPartCurrent(reinterpret_cast<void*>(p1)) : -1;
    if (i < 0 || i >= d->count) return 0;
    kxPartCopyChannels(d->channels, args, i, -1, 0);
    if (d->renderUV && d->count > 1)
        if (double* uv = kxPartSlot(args, kxPartSlots.lsc)) uv[1] = double(i) / (d->count - 1);
    KxVECTOR p = d->points[i];
    kxPartPut(args, kxPartSlots.hor, {p.x, p.y + d->size, p.z});
    kxPartPut(args, kxPartSlots.asc, p);
    if (double* v = kxPartSlot(args, kxPartSlots.ver)) v[0] = v[1] = pa1dSizeOf(d, i);
    if (double* id = kxPartSlot(args, kxPartSlots.id)) *id = double(i);
    return KxInheritA3(cl, obj, KxFRPAM_EVALUATE, p1, p2, args);
}

// The particle of a z-buffer parameter, within the particles held.
int64_t pa1dIndexOf(double v, int32_t count) {
    double i = std::floor((count - 1) * v + 0.5);
    if (!(i > 0)) return 0;
    return i >= count - 1 ? count - 1 : int64_t(i);
}

int64_t pa1dEvaluateHit(KxClass* cl, void* obj, KxMsgArgs args) {
    Pa1dData* d = pa1dDataOf(obj);
    if (const double* ray = kxPartSlot(args, kxPartSlots.ray))
        kxPartPut(args, kxPartSlots.normal, {ray[0], ray[1], ray[2]});
    const double* uv = kxPartSlot(args, kxPartSlots.lsc);
    if (d->count > 0 && uv) kxPartCopyChannels(d->channels, args, pa1dIndexOf(uv[1], d->count), -1, 0);
    return KxInheritA3(cl, obj, KxFRPAM_EVALUATEHIT, 0, 0, args);
}

int64_t pa1dRenderPoints(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p2) return KxInheritA3(cl, obj, KxFRPAM_RENDERPOINTS, p1, p2, args);
    Pa1dData* d = pa1dDataOf(obj);
    auto* z = reinterpret_cast<void*>(p1);
    auto* camera = static_cast<const KxScanlineCamera*>(args);
    if (!z || !camera) KX_FAIL("kxfrpa1d", __LINE__, 0, "%s", "kxfrpa1d: drawn without z-buffer or camera");
    double step = 0;
    if (d->renderUV) {
        int32_t slot = kxPartSlots.lsc, components = 2;
        if (!KxSendMsgA3(z, KxZBM_DECLARECHANNELS, 1, reinterpret_cast<intptr_t>(&slot), &components))
            return 0;
        if (d->count > 0) step = (0.1 / d->count + 1) / std::max(d->count - 1, 1);
    } else if (!KxSendMsgA3(z, KxZBM_DECLARECHANNELS, 0, 0, nullptr)) {
        return 0; // discs and pixels need a declaration, also one without channels
    }
    const double* constant = d->size > 1e-8 ? &d->size : nullptr;
    for (int32_t i = 0; i < d->count; i++) {
        if (d->renderUV) {
            double centre[2] = {0, i * step}, rim[2] = {1, i * step};
            if (!KxSendMsgA3(z, KxZBM_SETCHANNELS, 0, 0, centre) ||
                !KxSendMsgA3(z, KxZBM_SETCHANNELS, 1, 0, rim))
                return 0;
        }
        const double* size = d->sizes ? &d->sizes[i] : constant;
        int64_t drawn = size ? KxSendMsgA3(z, KxZBM_MDISC, reinterpret_cast<intptr_t>(&d->points[i]), 0,
                                           const_cast<double*>(size))
                             : kxPartPixel(z, camera, d->points[i]); // keeps the declared parameter
        if (!drawn) return 0;
    }
    return 1;
}

struct Pa1dRun {
    KxClass* cl;
    void* obj;
    Pa1dData* d;
    int64_t sample;
    KxPPRenderBlock* context;
};

KxVECTOR pa1dKey(void* user, int64_t i) {
    return static_cast<Pa1dRun*>(user)->d->points[i];
}

int64_t pa1dStep(void* user, int64_t i) {
    auto* r = static_cast<Pa1dRun*>(user);
    *kxPartCurrent(r->context) = int32_t(i);
    return KxInheritA3(r->cl, r->obj, KxFRPAM_RENDER, r->sample, 0, r->context);
}

int64_t pa1dRender(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* context = static_cast<KxPPRenderBlock*>(args);
    if (!context) return 0;
    Pa1dRun run{cl, obj, pa1dDataOf(obj), p1, context};
    return kxPartRender(context, run.d->count, 1, pa1dKey, pa1dStep, &run);
}

int64_t pa1dStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    int64_t count = write && p2 ? KxTagVal(reinterpret_cast<KxTagItem*>(p2), KxFP1DA_Count, 0) : 0;
    switch (item->tag) {
    case KxFP1DA_Points:
        return write ? kxPartWriteArray(p1, item, count, 3) : kxPartReadArray(p1, p2, item, 3);
    case KxFP1DA_SizeArray:
        return write ? kxPartWriteArray(p1, item, count, 1) : kxPartReadArray(p1, p2, item, 1);
    case KxFP1DA_Count:
    case KxFP1DA_RenderUV: return kxPartLongTag(method, p1, item);
    case KxFP1DA_ConstantSize: return kxPartFloatTag(method, p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t pa1dTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    Pa1dData* d = pa1dDataOf(obj);
    if (auto* m = static_cast<const KxMATRIX*>(args))
        for (int32_t i = 0; i < d->stored; i++)
            KxMxFTransform(&d->points[i], m);
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

int64_t pa1dDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return pa1dCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return pa1dSet(cl, obj, args);
    case KxRM_GET: return pa1dGet(cl, obj, args);
    case KxRM_TRANSFORM: return pa1dTransform(cl, obj, args);
    case KxFRPAM_RENDER: return pa1dRender(cl, obj, p1, args);
    case KxFRPAM_EVALUATE: return pa1dEvaluate(cl, obj, p1, p2, args);
    case KxFRPAM_EVALUATEHIT: return pa1dEvaluateHit(cl, obj, args);
    case KxFRPAM_RENDERPOINTS: return pa1dRenderPoints(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: {
        int64_t result = KxInheritA3(cl, obj, method, p1, p2, args);
        if (result) result = kxPartLinkChannels(pa1dDataOf(obj)->channels, p1, p2, args);
        return result;
    }
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return pa1dStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

// Channels of every particle renderer that evaluates one point at a time.
bool kxPartInstallPointChannels(KxApp* app) {
    if (!KxRegisterASCChannelClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterNormalChannelClass(app) || !KxRegisterSurfaceHorizontalChannelClass(app) ||
        !KxRegisterSurfaceVerticalChannelClass(app) || !KxRegisterRayChannelClass(app) ||
        !KxRegisterIdChannelClass(app))
        return false;
    const uint32_t channels[] = {KxCLID_ASCCHANNEL,     KxCLID_LSCCHANNEL,     KxCLID_NORMALCHANNEL,
                                 KxCLID_SURFHORCHANNEL, KxCLID_SURFVERCHANNEL, KxCLID_RAYCHANNEL,
                                 KxCLID_IDCHANNEL};
    return kxPartInstall(channels, 7);
}

KX_API int32_t KxRegisterFrParticle1DClass(KxApp* app) {
    if (pa1dClass && KxClassFind(KxCLID_FRPARTICLE1D) == pa1dClass) return 1;
    if (!KxRegisterFrParticleClass(app) || !kxPartInstallPointChannels(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRPARTICLE), KxCLID_FRPARTICLE1D, pa1dDispatcher,
                                int32_t(sizeof(Pa1dData) + 8), KxRCA_Name, "kxfrpa1d", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    pa1dClass = cl;
    KxSendClassMsgA3(KxCLID_FRPARTICLE, KxFRPACM_SETCONTEXTDATASIZE, 0, 0, KxArgWord(4));
    return 1;
}
