// kxphgmap: the Phong correction mapping; attenuates grazing light on smooth-shaded triangle meshes.
#include <cmath>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kxshadeint.h"

namespace {
struct PhgmapData {
    double threshold;
    double factor;
};
static_assert(std::is_trivially_copyable_v<PhgmapData>, "instance data is copied byte-wise");

KxClass* phgmapClass = nullptr;
int32_t phgmapPhase = -1;
int32_t phgmapNormal, phgmapRay, phgmapIlm;

inline PhgmapData* phgmapDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(phgmapClass, obj));
    return reinterpret_cast<PhgmapData*>((at + 7) & ~uintptr_t(7));
}

inline double* phgmapValue(void* record, int32_t index) {
    return record ? *reinterpret_cast<double**>(static_cast<char*>(record) + index) : nullptr;
}

void phgmapSetAngle(PhgmapData* d, int64_t v) {
    if (!v) return;
    double t = std::sin(*reinterpret_cast<const double*>(v));
    if (t > 0.5) t = 0.5;
    d->threshold = t;
    d->factor = 1 / (1 - t);
}

int64_t phgmapCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    PhgmapData* d = phgmapDataOf(created);
    d->threshold = 0.1;
    d->factor = 0.9;
    if (args) phgmapSetAngle(d, KxTagVal(static_cast<KxTagItem*>(args), KxPHGMAPA_Angle, 0));
    return kxWord(created);
}

int64_t phgmapSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPHGMAPA_Angle)
            phgmapSetAngle(phgmapDataOf(obj), item->value);
        else if (KxInheritTag(cl, obj, KxRM_SET, item))
            result = kxWord(item);
    }
    return result;
}

int64_t phgmapEvaluate(void* obj, int64_t p1, KxMsgArgs args) {
    PhgmapData* d = phgmapDataOf(obj);
    auto** frame = static_cast<void**>(args);
    if (p1 != phgmapPhase || !frame) return 1;
    const double* n = phgmapValue(frame[0], phgmapNormal);
    const double* r = phgmapValue(frame[1], phgmapRay);
    double* ilm = phgmapValue(frame[1], phgmapIlm);
    if (!n || !r || !ilm) return 1;
    double c = std::fabs(n[0] * r[0] + n[1] * r[1] + n[2] * r[2]);
    double k = d->threshold < c ? (c - d->threshold) * d->factor / c : 0;
    ilm[0] *= k;
    ilm[1] *= k;
    ilm[2] *= k;
    if (k == 0) ilm[0] = ilm[1] = ilm[2] = 0;
    return 1;
}

int64_t phgmapTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag != KxPHGMAPA_Angle) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxFRBOCM_READTAG) return kxFrbobTyped(KxFRBOCM_READVECTORTAG, p1, p2, item);
    double v[3] = {item->value ? *reinterpret_cast<const double*>(item->value) : 0, 0, 0};
    KxTagItem vector{item->tag, 0, kxWord(v)};
    return kxFrbobTyped(KxFRBOCM_WRITEVECTORTAG, p1, 0, &vector);
}

int64_t phgmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return phgmapCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return phgmapSet(cl, obj, args);
    case KxFRMM_LINKTOSOURCE: return kxWord(obj);
    case KxFRMM_PHASEQUERY:
        if (args && phgmapPhase >= 0) *static_cast<uint32_t*>(args) |= 1u << (phgmapPhase % 32);
        return 1;
    case KxFROM_EVALUATE: return phgmapEvaluate(obj, p1, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return phgmapTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t phgmapInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}
} // namespace

KX_API int32_t KxRegisterPHGMapClass(KxApp* app) {
    if (phgmapClass && KxClassFind(KxCLID_PHGMAP) == phgmapClass) return 1;
    if (!KxRegisterIlmChannelClass(app) || !KxRegisterNormalChannelClass(app) ||
        !KxRegisterRayChannelClass(app) || !KxRegisterFrMappingClass(app) ||
        !KxRegisterPhaseIlluminateClass(app))
        return 0;
    phgmapNormal = phgmapInstall(KxCLID_NORMALCHANNEL);
    phgmapRay = phgmapInstall(KxCLID_RAYCHANNEL);
    phgmapIlm = phgmapInstall(KxCLID_ILMCHANNEL);
    if (!phgmapNormal || !phgmapRay || !phgmapIlm) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRMAPPING), KxCLID_PHGMAP, phgmapDispatcher,
                                int32_t(sizeof(PhgmapData) + 4), KxRCA_Name, "kxphgmap", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASEILLUMINATE)));
    if (phase < 0) return 0;
    phgmapPhase = phase;
    phgmapClass = cl;
    return 1;
}
