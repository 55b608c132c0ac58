// kxrmpder: the derive node; a bumped normal from its children's result at three nearby positions.
#include <cfloat>
#include <cmath>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kxshadeint.h"

namespace {
struct RmpderData {
    int32_t count;
};
static_assert(std::is_trivially_copyable_v<RmpderData>, "instance data is copied byte-wise");

KxClass* rmpderClass = nullptr;
int32_t rmpderHor, rmpderVer, rmpderMapNormal, rmpderNormal;

inline RmpderData* rmpderDataOf(void* obj) {
    return static_cast<RmpderData*>(KxInstData(rmpderClass, obj));
}

inline const double* rmpderValue(void* table, int32_t index) {
    return table ? *reinterpret_cast<double**>(static_cast<char*>(table) + index) : nullptr;
}

KxVECTOR rmpderUnit(const double* v) {
    KxVECTOR r{v[0], v[1], v[2]};
    VNorm(&r);
    return r;
}

// The part of a orthogonal to the unit normal n, scaled to length 1e-6; else 1e-6 * unit(fallback).
KxVECTOR rmpderStep(const KxVECTOR& a, const KxVECTOR& n, const KxVECTOR& fallback) {
    double k = PMul(&a, &n);
    KxVECTOR f{a.x - k * n.x, a.y - k * n.y, a.z - k * n.z};
    if (PMul(&f, &f) <= 1e-30) f = fallback;
    VNorm(&f);
    return {f.x * 1e-6, f.y * 1e-6, f.z * 1e-6};
}

int64_t rmpderEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto** frame = static_cast<void**>(args);
    if (!frame || !frame[0]) return 1;
    auto** regs = static_cast<double**>(frame[0]);
    double* o = regs[0];
    double* p = regs[1];
    const double* hv = rmpderValue(frame[1], rmpderHor);
    const double* vv = rmpderValue(frame[1], rmpderVer);
    const double* mv = rmpderValue(frame[1], rmpderMapNormal);
    const double* nv = rmpderValue(frame[1], rmpderNormal);
    if (!o || !p || !hv || !vv || !mv || !nv) return 1;
    KxVECTOR h = rmpderUnit(hv), v = rmpderUnit(vv), m = rmpderUnit(mv), n = rmpderUnit(nv);
    KxVECTOR vn, nh;
    VCross(&vn, &v, &n);
    VCross(&nh, &n, &h);
    KxVECTOR f = rmpderStep(h, n, vn), g = rmpderStep(v, n, nh);
    KxVECTOR p0{p[0], p[1], p[2]};
    double o0[3] = {o[0], o[1], o[2]};
    KxVECTOR normal{nv[0], nv[1], nv[2]};
    if (nv == o) normal = {o0[0], o0[1], o0[2]};
    double results[3][3];
    const KxVECTOR* steps[3] = {&f, &g, nullptr};
    for (int32_t r = 0; r < 3; r++) {
        const KxVECTOR* s = steps[r];
        p[0] = p0.x + (s ? PMul(&h, s) : 0);
        p[1] = p0.y + (s ? PMul(&v, s) : 0);
        p[2] = p0.z + (s ? PMul(&m, s) : 0);
        if (!KxInheritA3(cl, obj, KxRMPM_EVALUATE, p1, p2, args)) return 0;
        results[r][0] = o[0], results[r][1] = o[1], results[r][2] = o[2];
    }
    const double* a = results[0];
    const double* b = results[1];
    const double* d = results[2];
    double da, db;
    if (rmpderDataOf(obj)->count > 1) {
        da = (d[0] - a[0]) + (d[1] - a[1]) + (d[2] - a[2]);
        db = (d[0] - b[0]) + (d[1] - b[1]) + (d[2] - b[2]);
    } else {
        da = d[0] - a[0];
        db = d[0] - b[0];
    }
    da *= 1e12;
    db *= 1e12;
    KxVECTOR out{da * f.x + db * g.x + normal.x, da * f.y + db * g.y + normal.y,
                 da * f.z + db * g.z + normal.z};
    TNorm(&out);
    o[0] = out.x, o[1] = out.y, o[2] = out.z;
    return 1;
}

int64_t rmpderCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (created) KxGetAttrs(created, KxRMPA_OutputSubCount, &rmpderDataOf(created)->count, KxTAG_END);
    return kxWord(created);
}

int64_t rmpderGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRMPA_ChangesInputs) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = kxWord(item);
        }
    }
    return result;
}

int64_t rmpderDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmpderCreate(cl, obj, p1, p2, args);
    case KxRM_GET: return rmpderGet(cl, obj, args);
    case KxRMPM_EVALUATE: return rmpderEvaluate(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t rmpderInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}
} // namespace

KX_API int32_t KxRegisterRMatPropDeriveClass(KxApp* app) {
    if (rmpderClass && KxClassFind(KxCLID_RMPDERIVE) == rmpderClass) return 1;
    if (!KxRegisterRMatPropLevelClass(app) || !KxRegisterMapNormalChannelClass(app)) return 0;
    rmpderHor = rmpderInstall(KxCLID_HORIZONTALCHANNEL);
    rmpderVer = rmpderInstall(KxCLID_VERTICALCHANNEL);
    rmpderMapNormal = rmpderInstall(KxCLID_MAPNORMALCHANNEL);
    rmpderNormal = rmpderInstall(KxCLID_NORMALCHANNEL);
    if (!rmpderHor || !rmpderVer || !rmpderMapNormal || !rmpderNormal) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPLEVEL), KxCLID_RMPDERIVE, rmpderDispatcher,
                                int32_t(sizeof(RmpderData)), KxRCA_Name, "kxrmpder", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpderClass = cl;
    return 1;
}
