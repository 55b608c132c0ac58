// kxfrmpar: the parallel projection mapping; frame coordinates of the hit along reciprocal axes.
#include <cmath>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kxshadeint.h"

namespace {
struct FrmparData {
    KxVECTOR center, a, b, c; // a, b, c: the reciprocal axes once prepared
    double scaleU, scaleV;
    double normalThreshold;
    int32_t followNormal;
};
static_assert(std::is_trivially_copyable_v<FrmparData>, "instance data is copied byte-wise");

KxClass* frmparClass = nullptr;
int32_t frmparCoords, frmparMsc, frmparMapX, frmparMapY, frmparMapZ, frmparNormal, frmparSpot;

// The record follows the mapping base's data at the next 8-byte boundary.
inline FrmparData* frmparDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(frmparClass, obj));
    return reinterpret_cast<FrmparData*>((at + 7) & ~uintptr_t(7));
}

inline double* frmparValue(void* record, int32_t index) {
    return record ? *reinterpret_cast<double**>(static_cast<char*>(record) + index) : nullptr;
}

// Applies the frame tags; prepares the derived values when an axis was given.
void frmparApply(FrmparData* d, KxTagItem* tags) {
    bool changed = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* v = reinterpret_cast<const double*>(item->value);
        switch (item->tag) {
        case KxFRMPARA_Center:
            if (v) d->center = {v[0], v[1], v[2]};
            break;
        case KxFRMPARA_A:
        case KxFRMPARA_B:
        case KxFRMPARA_C:
            if (v)
                (item->tag == KxFRMPARA_A   ? d->a
                 : item->tag == KxFRMPARA_B ? d->b
                                            : d->c) = {v[0], v[1], v[2]};
            changed = true;
            break;
        case KxFRMPARA_FollowNormal: d->followNormal = int32_t(item->value); break;
        default: break;
        }
    }
    if (!changed) return;
    d->scaleU = VLen(&d->a) + 1e-5;
    d->scaleV = VLen(&d->b) + 1e-5;
    KxReciprocalAxes(&d->a, &d->b, &d->c);
    d->normalThreshold = PMul(&d->c, &d->c) - 1e-8;
}

bool frmparOwn(uint32_t tag) {
    return tag >= KxFRMPARA_Center && tag <= KxFRMPARA_FollowNormal;
}

int64_t frmparCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (created) frmparApply(frmparDataOf(created), static_cast<KxTagItem*>(args));
    return kxWord(created);
}

int64_t frmparSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    FrmparData* d = frmparDataOf(obj);
    if (method == KxRM_SET) frmparApply(d, static_cast<KxTagItem*>(args));
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (frmparOwn(item->tag)) {
            if (method == KxRM_GET && item->value) {
                auto* out = reinterpret_cast<KxVECTOR*>(item->value);
                switch (item->tag) {
                case KxFRMPARA_Center: *out = d->center; break;
                case KxFRMPARA_A: *out = d->a; break;
                case KxFRMPARA_B: *out = d->b; break;
                case KxFRMPARA_C: *out = d->c; break;
                default: *reinterpret_cast<int32_t*>(item->value) = d->followNormal;
                }
            }
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

// The frame axes at the hit: the stored ones, or turned so that C* follows the surface normal.
void frmparAxes(const FrmparData* d, void* record, KxVECTOR* a, KxVECTOR* b, KxVECTOR* c) {
    *a = d->a, *b = d->b, *c = d->c;
    const double* nv = d->followNormal ? frmparValue(record, frmparNormal) : nullptr;
    if (!nv) return;
    KxVECTOR n{nv[0], nv[1], nv[2]};
    double k = PMul(&n, &d->c);
    if (k * k >= d->normalThreshold) return;
    KxMATRIX q;
    KxVECTOR fallback{0, 1, 0};
    KxMxRotate2V(&q, &d->c, &n, &fallback);
    KxMxFTransformL(a, &q);
    KxMxFTransformL(b, &q);
    KxMxFTransformL(c, &q);
}

int64_t frmparEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmparData* d = frmparDataOf(obj);
    auto** frame = static_cast<void**>(args);
    void* record = frame ? frame[0] : nullptr;
    const double* p = frmparValue(record, frmparCoords);
    double* m = frmparValue(record, frmparMsc);
    if (p && m) {
        KxVECTOR a, b, c;
        frmparAxes(d, record, &a, &b, &c);
        KxVECTOR off{p[0] - d->center.x, p[1] - d->center.y, p[2] - d->center.z};
        m[0] = PMul(&off, &a);
        m[1] = PMul(&off, &b);
        m[2] = PMul(&off, &c);
        const KxVECTOR* axes[3] = {&a, &b, &c};
        const int32_t channels[3] = {frmparMapX, frmparMapY, frmparMapZ};
        for (int32_t k = 0; k < 3; k++)
            if (double* v = frmparValue(record, channels[k]))
                v[0] = axes[k]->x, v[1] = axes[k]->y, v[2] = axes[k]->z;
        if (double* f = frmparValue(record, frmparSpot)) {
            f[0] = f[2] / d->scaleU;
            f[1] = f[2] / d->scaleV;
        }
    }
    return KxInheritA3(cl, obj, KxFROM_EVALUATE, p1, p2, args);
}

int64_t frmparEvalCoords(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmparData* d = frmparDataOf(obj);
    auto* p = reinterpret_cast<const double*>(p1);
    auto* m = reinterpret_cast<double*>(p2);
    if (p && m) {
        KxVECTOR a, b, c;
        frmparAxes(d, args, &a, &b, &c);
        KxVECTOR off{p[0] - d->center.x, p[1] - d->center.y, p[2] - d->center.z};
        m[0] = PMul(&off, &a);
        m[1] = PMul(&off, &b);
        m[2] = PMul(&off, &c);
    }
    return KxInheritA3(cl, obj, KxFRMM_EVALMAPCOORDS, p1, p2, args);
}

int64_t frmparTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    FrmparData* d = frmparDataOf(obj);
    if (auto* m = static_cast<const KxMATRIX*>(args)) {
        KxMxFTransform(&d->center, m);
        KxMxFTransformL(&d->a, m);
        KxMxFTransformL(&d->b, m);
        KxMxFTransformL(&d->c, m);
    }
    return KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args);
}

int64_t frmparTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !frmparOwn(item->tag)) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    if (item->tag == KxFRMPARA_FollowNormal)
        return kxFrbobTyped(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, p2, item);
    return kxFrbobTyped(write ? KxFRBOCM_WRITEVECTORTAG : KxFRBOCM_READVECTORTAG, p1, p2, item);
}

int64_t frmparDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frmparCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return frmparSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: return frmparTransform(cl, obj, args);
    case KxFROM_EVALUATE: return frmparEvaluate(cl, obj, p1, p2, args);
    case KxFRMM_EVALMAPCOORDS: return frmparEvalCoords(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frmparTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t frmparInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}
} // namespace

KX_API void KxReciprocalAxes(KxVECTOR* a, KxVECTOR* b, KxVECTOR* c) {
    KxVECTOR nab, nbc, nca;
    NormCross(&nab, a, b);
    NormCross(&nbc, b, c);
    NormCross(&nca, c, a);
    double p = PMul(&nbc, a);
    if (p != 0) *a = {nbc.x / p, nbc.y / p, nbc.z / p};
    p = PMul(&nca, b);
    if (p != 0) *b = {nca.x / p, nca.y / p, nca.z / p};
    p = PMul(&nab, c);
    if (p != 0) *c = {nab.x / p, nab.y / p, nab.z / p};
}

KX_API int32_t KxRegisterFrMapParallelClass(KxApp* app) {
    if (frmparClass && KxClassFind(KxCLID_FRMAPPAR) == frmparClass) return 1;
    if (!KxRegisterFrMappingClass(app) || !KxRegisterNormalChannelClass(app)) return 0;
    frmparCoords = frmparInstall(KxCLID_ASCCHANNEL);
    frmparMsc = frmparInstall(KxCLID_MATSPCOORDCHANNEL);
    frmparMapX = frmparInstall(KxCLID_HORIZONTALCHANNEL);
    frmparMapY = frmparInstall(KxCLID_VERTICALCHANNEL);
    frmparMapZ = frmparInstall(KxCLID_MAPNORMALCHANNEL);
    frmparNormal = frmparInstall(KxCLID_NORMALCHANNEL);
    frmparSpot = frmparInstall(KxCLID_SPOTSIZECHANNEL);
    if (!frmparCoords || !frmparMsc || !frmparMapX || !frmparMapY || !frmparMapZ || !frmparNormal ||
        !frmparSpot)
        return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRMAPPING), KxCLID_FRMAPPAR, frmparDispatcher,
                                int32_t(sizeof(FrmparData) + 4), KxRCA_Name, "kxfrmpar", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    frmparClass = cl;
    return 1;
}
