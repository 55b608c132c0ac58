// The spherical, cylinder, disk, pyramid and camera projection mappings, built from one table: each
// projects the hit into mapping coordinates by its rule and passes the evaluation on to the mapping base.
#include <cmath>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kxshadeint.h"

namespace {
constexpr double projTwoPi = 6.2831853072;
constexpr double projPi = 3.1415926536;

enum ProjKind : int32_t { projSphere, projCylinder, projDisk, projPyramid, projCamera };

struct ProjDef {
    uint32_t clid;
    const char* name;
    int32_t kind;
    uint32_t firstTag; // centre; A, B, C, As, Ae follow
};

const ProjDef projDefs[] = {
    {KxCLID_FRMAPSPHERE, "kxfrmsph", projSphere, KxFRMSPHA_Center},
    {KxCLID_FRMAPCYLINDER, "kxfrmcyl", projCylinder, KxFRMCYLA_Center},
    {KxCLID_FRMAPDISK, "kxfrmdis", projDisk, KxFRMDISKA_Center},
    {KxCLID_FRMAPPYRAMID, "kxfrmpyr", projPyramid, KxFRMPYRA_Center},
    {KxCLID_FRMAPCAMERA, "kxfrmcam", projCamera, 0},
};
constexpr int32_t projCount = int32_t(sizeof(projDefs) / sizeof(projDefs[0]));
KxClass* projClasses[projCount] = {};

struct ProjData {
    KxVECTOR center, a, b, c; // a, b, c: reciprocal axes once prepared
    double footU, footV, hScale, vScale, scaleU, scaleV;
    int32_t envMap;
    int32_t perspective;
    KxVECTOR h, v, d; // camera
    double imgX, imgY, negW, negH;
};
static_assert(std::is_trivially_copyable_v<ProjData>, "instance data is copied byte-wise");

int32_t projCoords, projMsc, projMapX, projMapY, projMapZ, projSpot, projBump, projRay;

int32_t projFind(uint32_t clid) {
    for (int32_t i = 0; i < projCount; i++)
        if (projDefs[i].clid == clid) return i;
    return -1;
}

// The class's own record follows the mapping base's data at the next 8-byte boundary.
inline ProjData* projDataOf(KxClass* own, void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(own, obj));
    return reinterpret_cast<ProjData*>((at + 7) & ~uintptr_t(7));
}

inline double* projValue(void* record, int32_t index) {
    return record && index ? *reinterpret_cast<double**>(static_cast<char*>(record) + index) : nullptr;
}

inline void projPut(void* record, int32_t index, const KxVECTOR& v) {
    if (double* p = projValue(record, index)) p[0] = v.x, p[1] = v.y, p[2] = v.z;
}

KxVECTOR projNormCross(const KxVECTOR& a, const KxVECTOR& b) {
    KxVECTOR r;
    NormCross(&r, &a, &b);
    return r;
}

// Applies the frame tags of create or set (one call) and prepares the derived values.
void projApply(const ProjDef& def, ProjData* d, KxTagItem* tags, bool creating) {
    auto* cursor = tags;
    if (def.kind == projCamera) {
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            auto* p = reinterpret_cast<const double*>(item->value);
            switch (item->tag) {
            case KxFRMA_ImgX:
                if (p) d->imgX = *p;
                break;
            case KxFRMA_ImgY:
                if (p) d->imgY = *p;
                break;
            case KxFRMA_ImgW:
                if (p) d->negW = -*p;
                break;
            case KxFRMA_ImgH:
                if (p) d->negH = -*p;
                break;
            case KxFRMA_Hor:
                if (p) d->h = {p[0], p[1], p[2]};
                break;
            case KxFRMA_Ver:
                if (p) d->v = {p[0], p[1], p[2]};
                break;
            case KxFRMA_Dir:
                if (p) d->d = {p[0], p[1], p[2]};
                break;
            case KxFRMA_Projection: d->perspective = int32_t(item->value) == 0 ? 1 : 0; break;
            default: break;
            }
        }
        return;
    }
    bool angular = def.kind != projPyramid;
    double range = creating || d->hScale == 0 ? projTwoPi : 1 / d->hScale;
    double as = 0, ae = range;
    bool changed = false;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag < def.firstTag || item->tag > def.firstTag + 7) continue;
        auto* p = reinterpret_cast<const double*>(item->value);
        uint32_t which = item->tag - def.firstTag;
        switch (which) {
        case 0:
            if (p) d->center = {p[0], p[1], p[2]};
            break;
        case 1:
        case 2:
        case 3:
            if (p) (which == 1 ? d->a : which == 2 ? d->b : d->c) = {p[0], p[1], p[2]};
            if (which < 3 || def.kind == projCylinder || def.kind == projDisk || def.kind == projPyramid)
                changed = true;
            break;
        case 4:
        case 5:
            if (!angular) break;
            if (p) (which == 4 ? as : ae) = *p;
            if (def.kind != projSphere) changed = true;
            break;
        case 6:
            if (def.kind == projSphere && p && *p != 0) d->vScale = 1 / *p;
            break;
        case 7:
            if (def.kind == projSphere) d->envMap = item->value ? 1 : 0;
            break;
        default: break;
        }
    }
    if (!changed) return;
    if (!angular) {
        d->scaleU = VLen(&d->a) + 1e-5;
        d->scaleV = VLen(&d->b) + 1e-5;
        KxReciprocalAxes(&d->a, &d->b, &d->c);
        return;
    }
    KxVECTOR a = d->a, b = d->b;
    AngleToVec(&d->a, &a, &b, as);
    AngleToVec(&d->b, &a, &b, as + 1.5707963268);
    range = ae - as;
    if (range <= 0) range += projTwoPi;
    d->hScale = 1 / range;
    double ab = std::fmax(VLen(&d->a), VLen(&d->b));
    d->footU = ab * range + 0.0001;
    if (def.kind == projSphere) {
        if (d->vScale == 0) d->vScale = 1 / projPi;
        d->footV = std::fmax(VLen(&d->c), d->footU) * projPi + 0.0001;
    } else if (def.kind == projCylinder) {
        d->footV = VLen(&d->c) + 0.0001;
    } else {
        d->footV = ab + 0.0001;
    }
    KxReciprocalAxes(&d->a, &d->b, &d->c);
}

// Coordinates of point p into m; with record, also the frame vectors and the footprint. False: the
// pyramid's point lies behind the apex.
bool projRule(const ProjDef& def, ProjData* d, const double* p, double* m, void* record, bool full) {
    KxVECTOR off{p[0] - d->center.x, p[1] - d->center.y, p[2] - d->center.z};
    double* f = full ? projValue(record, projSpot) : nullptr;
    switch (def.kind) {
    case projSphere: {
        if (d->envMap && record) {
            const double* n = projValue(record, projBump);
            const double* r = projValue(record, projRay);
            if (n && r) {
                double k = 2 * (n[0] * r[0] + n[1] * r[1] + n[2] * r[2]);
                off = {r[0] - k * n[0], r[1] - k * n[1], r[2] - k * n[2]};
                double l = VLen(&off);
                if (l != 0) off = {off.x / l, off.y / l, off.z / l};
            }
        }
        double x = PMul(&off, &d->a), y = PMul(&off, &d->b), z = PMul(&off, &d->c);
        double rho = std::sqrt(x * x + y * y), rad = std::sqrt(x * x + y * y + z * z);
        m[2] = rad;
        double zz = rad != 0 ? z * 0.999999999 / rad : z;
        m[1] = std::fabs(std::acos(std::fmax(-1.0, std::fmin(1.0, zz)))) * d->vScale;
        double xx = rho != 0 ? x * 0.999999999 / rho : x;
        double u0 = std::fabs(std::acos(std::fmax(-1.0, std::fmin(1.0, xx))));
        m[0] = y >= 0 ? u0 * d->hScale : 1 - u0 * d->hScale;
        if (full) {
            KxVECTOR mx = projNormCross(off, d->c);
            projPut(record, projMapX, mx);
            projPut(record, projMapY, projNormCross(mx, off));
            projPut(record, projMapZ, off);
            if (f) f[0] = f[2] / (rho * d->footU + 0.0001), f[1] = f[2] / (d->footV * rad + 0.0001);
        }
        return true;
    }
    case projCylinder:
    case projDisk: {
        double x = PMul(&off, &d->a), y = PMul(&off, &d->b), z = PMul(&off, &d->c);
        double rho = std::sqrt(x * x + y * y);
        bool cyl = def.kind == projCylinder;
        m[cyl ? 1 : 2] = z;
        m[cyl ? 2 : 1] = rho;
        double c = rho == 0 ? 1 : x / rho;
        if (f) {
            f[0] = rho == 0 ? 100000 : f[2] / (rho * d->footU);
            f[1] = f[2] / d->footV;
        }
        double a = std::fabs(std::acos(std::fmax(-1.0, std::fmin(1.0, c))));
        if (y < 0) a = projTwoPi - a;
        m[0] = a * d->hScale;
        if (full) {
            KxVECTOR mx = projNormCross(off, d->c);
            projPut(record, projMapX, mx);
            if (cyl) {
                KxVECTOR mz;
                VCross(&mz, &mx, &d->c);
                projPut(record, projMapY, d->c);
                projPut(record, projMapZ, mz);
            } else {
                projPut(record, projMapY, projNormCross(mx, d->c));
                projPut(record, projMapZ, d->c);
            }
        }
        return true;
    }
    case projPyramid: {
        double z = PMul(&off, &d->c);
        m[2] = z;
        if (z < -1e-8) return false;
        m[0] = PMul(&off, &d->a) / z + 0.5;
        m[1] = PMul(&off, &d->b) / z + 0.5;
        if (full) {
            projPut(record, projMapX, d->a);
            projPut(record, projMapY, d->b);
            projPut(record, projMapZ, d->c);
            if (f) f[0] = (f[2] / z) / d->scaleU, f[1] = (f[2] / z) / d->scaleV;
        }
        return true;
    }
    default: {
        KxVECTOR pt{p[0], p[1], p[2]};
        double x, y;
        if (d->perspective) {
            double w = PMul(&d->d, &pt);
            if (w != 0) {
                x = PMul(&pt, &d->h) / w;
                y = PMul(&pt, &d->v) / w;
            } else {
                x = full ? m[0] : 0;
                y = full ? m[1] : 0;
            }
            m[2] = w;
        } else {
            m[2] = pt.z;
            x = pt.x;
            y = pt.y;
        }
        m[0] = (x + d->imgX) / d->negW;
        m[1] = (y + d->imgY) / d->negH;
        if (full) {
            projPut(record, projMapX, d->h);
            projPut(record, projMapY, d->v);
            projPut(record, projMapZ, d->d);
            if (f) f[0] = f[1] = f[2];
        }
        return true;
    }
    }
}

int64_t projSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args, const ProjDef& def) {
    ProjData* d = projDataOf(cl, obj);
    if (method == KxRM_SET) projApply(def, d, static_cast<KxTagItem*>(args), false);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = def.firstTag && item->tag >= def.firstTag && item->tag <= def.firstTag + 7;
        if (own && method == KxRM_GET && item->value && item->tag <= def.firstTag + 3) {
            const KxVECTOR* src[4] = {&d->center, &d->a, &d->b, &d->c};
            *reinterpret_cast<KxVECTOR*>(item->value) = *src[item->tag - def.firstTag];
            continue;
        }
        if (own && method == KxRM_SET) continue;
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t projTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                      const ProjDef& def) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !def.firstTag || item->tag < def.firstTag || item->tag > def.firstTag + 7)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    uint32_t which = item->tag - def.firstTag;
    if (which <= 3)
        return kxFrbobTyped(write ? KxFRBOCM_WRITEVECTORTAG : KxFRBOCM_READVECTORTAG, p1, p2, item);
    if (which <= 6) return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    return write ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item) : kxFrbobReadLongInto(p1, item);
}

int64_t projDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t index = projFind(cl->hdr.clid);
    if (index < 0) return KxInheritA3(cl, obj, method, p1, p2, args);
    const ProjDef& def = projDefs[index];
    switch (method) {
    case KxRM_CREATE: {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (!created) return 0;
        ProjData* d = projDataOf(cl, created);
        d->perspective = 1;
        projApply(def, d, static_cast<KxTagItem*>(args), true);
        return kxWord(created);
    }
    case KxRM_SET:
    case KxRM_GET: return projSetGet(cl, obj, method, args, def);
    case KxRM_TRANSFORM:
        if (def.kind != projCamera && args) {
            ProjData* d = projDataOf(cl, obj);
            auto* m = static_cast<const KxMATRIX*>(args);
            KxMxFTransform(&d->center, m);
            KxMxFTransformL(&d->a, m);
            KxMxFTransformL(&d->b, m);
            KxMxFTransformL(&d->c, m);
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFROM_EVALUATE: {
        auto** frame = static_cast<void**>(args);
        void* record = frame ? frame[0] : nullptr;
        const double* p = projValue(record, projCoords);
        double* m = projValue(record, projMsc);
        if (p && m && !projRule(def, projDataOf(cl, obj), p, m, record, true)) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxFRMM_EVALMAPCOORDS: {
        auto* p = reinterpret_cast<const double*>(p1);
        auto* m = reinterpret_cast<double*>(p2);
        if (p && m && !projRule(def, projDataOf(cl, obj), p, m, args, false)) {
            m[0] = m[1] = 0;
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return projTagStream(cl, obj, method, p1, p2, args, def);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t projInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}

int32_t projRegister(KxApp* app, uint32_t clid) {
    int32_t i = projFind(clid);
    if (i < 0) return 0;
    if (projClasses[i] && KxClassFind(clid) == projClasses[i]) return 1;
    if (!KxRegisterFrMappingClass(app)) return 0;
    bool sphere = projDefs[i].kind == projSphere;
    if (sphere && (!KxRegisterBumpedNormalChannelClass(app) || !KxRegisterRayChannelClass(app))) return 0;
    projCoords = projInstall(KxCLID_ASCCHANNEL);
    if (sphere) {
        projBump = projInstall(KxCLID_BUMPEDNORMALCHANNEL);
        projRay = projInstall(KxCLID_RAYCHANNEL);
        if (!projBump || !projRay) return 0;
    }
    projMsc = projInstall(KxCLID_MATSPCOORDCHANNEL);
    projMapX = projInstall(KxCLID_HORIZONTALCHANNEL);
    projMapY = projInstall(KxCLID_VERTICALCHANNEL);
    projMapZ = projInstall(KxCLID_MAPNORMALCHANNEL);
    projSpot = projInstall(KxCLID_SPOTSIZECHANNEL);
    if (!projCoords || !projMsc || !projMapX || !projMapY || !projMapZ || !projSpot) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRMAPPING), clid, projDispatcher,
                                int32_t(sizeof(ProjData) + 4), KxRCA_Name, projDefs[i].name, KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    projClasses[i] = cl;
    return 1;
}
} // namespace

KX_API int32_t KxRegisterFrMapSphericalClass(KxApp* app) {
    return projRegister(app, KxCLID_FRMAPSPHERE);
}
KX_API int32_t KxRegisterFrMapCylinderClass(KxApp* app) {
    return projRegister(app, KxCLID_FRMAPCYLINDER);
}
KX_API int32_t KxRegisterFrMapDiskClass(KxApp* app) {
    return projRegister(app, KxCLID_FRMAPDISK);
}
KX_API int32_t KxRegisterFrMapPyramidClass(KxApp* app) {
    return projRegister(app, KxCLID_FRMAPPYRAMID);
}
KX_API int32_t KxRegisterFrMapCameraClass(KxApp* app) {
    return projRegister(app, KxCLID_FRMAPCAMERA);
}
