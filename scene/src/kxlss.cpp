// Spot light: a cone of light from a centre towards a ray point, with an inner and an outer cone given by
// two edge points; with a size and a quality an area spot, with mapped shadows one shadow map, and with a
// material a visible cone of light.
#include <cmath>
#include <cstring>

#include "kx/kxiff.h"
#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxfrio.h"
#include "kx/kxlevel.h"
#include "kx/kxmat.h"
#include "kx/kxmatids.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxshape.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxttagids.h"
#include "kxlightint.h"

namespace {

constexpr int32_t lssMaxName = 1 << 16; // a stored material name longer than this is damaged data

enum { lssCenter = 0, lssRay = 1, lssEdge1 = 2, lssEdge2 = 3 };

struct LssData {
    KxVECTOR pts[4]; // centre, ray point, edge points 1 and 2, object space
    uint8_t weights[4];
    KxCOORDSYS cs;
    double dist[2];
    double angle[2];
    double size;
    uint16_t quality;
    char* material;
};

int64_t lssDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

KxStringEntry lssTexts[] = {{"DefaultName", nullptr, 0}, {"ClassName", nullptr, 0}};
const char* const lssDefaultTexts[] = {"Spot light", "Spot Light"};

// The angles' range 0 to pi (flag 0x10000) has no field in the kernel's descriptor; rotRep 1 = radians.
const KxTagDescr lssTable[] = {
    {"Center", KxLSSA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"Ray", KxLSSA_Ray, 10, 0, 0, 0, 0, 0, 0},
    {"A1", KxLSSA_A1, 10, 0, 0, 0, 0, 0, 0},
    {"A2", KxLSSA_A2, 10, 0, 0, 0, 0, 0, 0},
    {"Angle1", KxLSSA_Angle1, 2, 0, 1, 0, 0, 0, 0},
    {"Angle2", KxLSSA_Angle2, 2, 0, 1, 0, 0, 0, 0},
    {"Size", KxLSSA_Size, 2, 2, 0, 0, 0, 0, 0},
    {"Quality", KxLSSA_Quality, 1, 2, 0, 0, 0, 0, 0},
    {"Points", KxPRIMA_Points, 10, 0x242, 0, 0, KxPRIMA_PointCount, KxPRIMA_PointSize,
     KxPRIMA_PointsSelection},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxShapeRegFn lssPrerequisites[] = {KxRegisterFRSpotLightClass,
                                         KxRegisterFR3DLightClass,
                                         KxRegisterFrMapPyramidClass,
                                         KxRegisterPreImageSpecClass,
                                         KxRegisterMPEvaluateMapCoordinatesClass,
                                         KxRegisterMPShadowMapClass,
                                         KxRegisterZChannelClass,
                                         KxRegisterTransparencyChannelClass,
                                         KxRegisterIlmChannelClass,
                                         KxRegisterConeClass,
                                         nullptr};

const KxLightClassInfo lssInfo = {{KxCLID_SPOTLIGHT, "kxlss", "spotlight", KxSPOTLIGHT_VERSION,
                                   int32_t(sizeof(LssData)), lssDispatcher, lssTexts, lssDefaultTexts,
                                   lssTable, "kxobj/cllss", lssPrerequisites},
                                  2,
                                  true};
KxShapeClassState lssState;
KxLightChannelNames lssChannels;

inline int64_t lssPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline LssData* lssData(KxClass* cl, void* obj) {
    return static_cast<LssData*>(KxInstData(cl, obj));
}

KxVECTOR lssAbs(void* obj, KxVECTOR p) {
    KxShapeToAbs(obj, &p);
    return p;
}

double lssClampedDot(const KxVECTOR& a, const KxVECTOR& b) {
    double c = KxLvDot(a, b);
    return c > 1 ? 1 : c < -1 ? -1 : c; // rounding can push the product of unit vectors past 1
}

KxVECTOR lssAxis(const LssData* d) {
    return KxLightUnit(KxLvSub(d->pts[lssRay], d->pts[lssCenter]));
}

// Places edge point i (0 or 1) from its angle and distance.
void lssPlace(LssData* d, int32_t i) {
    KxVECTOR z = lssAxis(d), p, r;
    VGetPerpVect(&z, &p, &r);
    double half = d->angle[i] / 2;
    KxVECTOR dir = KxLvAdd(KxLvScale(z, std::cos(half)), KxLvScale(r, std::sin(half)));
    d->pts[lssEdge1 + i] = KxLvAdd(d->pts[lssCenter], KxLvScale(dir, d->dist[i]));
}

// Measures the distance and the full opening angle of edge point i.
void lssMeasure(LssData* d, int32_t i) {
    KxVECTOR e = KxLvSub(d->pts[lssEdge1 + i], d->pts[lssCenter]);
    d->dist[i] = KxLvLen(e);
    d->angle[i] = 2 * std::acos(lssClampedDot(KxLightUnit(e), lssAxis(d)));
}

// The falloff radius follows the distance of the ray point from the centre, in absolute scale.
void lssFollow(KxClass* cl, void* obj, LssData* d) {
    double r = KxShapeAbsLength(obj, KxLvSub(d->pts[lssRay], d->pts[lssCenter]));
    KxTagItem set = {KxLSA_FalloffRadius, 0, lssPtr(&r)};
    KxInheritTag(cl, obj, KxRM_SET, &set);
}

void lssSetMaterial(LssData* d, const char* name) {
    if (name == d->material) return;
    char* copy = name ? KxStrDup(name) : nullptr;
    KxStrFree(d->material);
    d->material = copy;
}

int64_t lssApply(KxClass* cl, void* obj, LssData* d, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    bool refresh = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* v = reinterpret_cast<const KxVECTOR*>(item->value);
        auto* f = reinterpret_cast<const double*>(item->value);
        bool own = true, report = true;
        switch (item->tag) {
        case KxLSSA_Center:
        case KxLSSA_Ray: {
            if (!v) break;
            KxShapePrep(obj, KxPRIMA_Points);
            KxVECTOR p = *v;
            KxShapeToObj(obj, &p);
            d->pts[item->tag == KxLSSA_Center ? lssCenter : lssRay] = p;
            if (item->tag == KxLSSA_Ray) {
                lssPlace(d, 0);
                lssPlace(d, 1);
            }
            lssFollow(cl, obj, d);
            KxShapeChanged(obj, KxPRIMA_Points);
            break;
        }
        case KxLSSA_A1:
        case KxLSSA_A2: {
            if (!v) break;
            int32_t i = item->tag == KxLSSA_A1 ? 0 : 1;
            KxVECTOR p = *v;
            KxShapeToObj(obj, &p);
            d->pts[lssEdge1 + i] = p;
            lssMeasure(d, i);
            break;
        }
        case KxLSSA_Angle1:
        case KxLSSA_Angle2: {
            if (!f) break;
            int32_t i = item->tag == KxLSSA_Angle1 ? 0 : 1;
            KxShapePrep(obj, KxPRIMA_Points);
            d->angle[i] = std::isfinite(*f) ? *f : 0;
            lssPlace(d, i);
            KxShapeChanged(obj, KxPRIMA_Points);
            break;
        }
        case KxLSSA_Size:
            if (!f) break;
            KxShapePrepTyped(obj, item->tag, 2);
            d->size = *f >= 0 ? *f : 0;
            KxShapeChanged(obj, item->tag);
            break;
        case KxLSSA_Quality:
            KxShapePrepTyped(obj, item->tag, 1);
            d->quality = uint16_t(item->value & 0xffff);
            KxShapeChanged(obj, item->tag);
            break;
        case KxLSA_Material: lssSetMaterial(d, reinterpret_cast<const char*>(item->value)); break;
        case KxLSA_FalloffRadius: {
            if (!f) break;
            report = false;
            double r = *f >= 1e-8 ? *f : 1e-8;
            KxVECTOR axis = KxLvSub(d->pts[lssRay], d->pts[lssCenter]);
            d->pts[lssRay] = KxLvAdd(d->pts[lssCenter], KxShapeScaledEdge(obj, axis, r));
            KxTagItem set = {KxLSA_FalloffRadius, 0, lssPtr(&r)};
            if (KxInheritTag(cl, obj, KxRM_SET, &set)) result = lssPtr(item);
            break;
        }
        case KxPRIMA_Points: {
            if (!v) break;
            report = false;
            KxShapePrep(obj, KxPRIMA_Points);
            memcpy(d->pts, v, sizeof d->pts);
            lssMeasure(d, 0);
            lssMeasure(d, 1);
            KxShapeChanged(obj, KxPRIMA_Points);
            break;
        }
        default:
            own = false;
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = lssPtr(item);
        }
        if (!own) continue;
        if (!creating && report) KxShapeReportOne(obj, item->tag, item->value);
        if (item->tag != KxLSSA_Quality && item->tag != KxLSA_Material) refresh = true;
    }
    if (refresh) KxLightRefresh(obj);
    return result;
}

int64_t lssGet(KxClass* cl, void* obj, LssData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxLSSA_Center:
        case KxLSA_HotPoint:
            if (a) *static_cast<KxVECTOR*>(a) = lssAbs(obj, d->pts[lssCenter]);
            break;
        case KxLSSA_Ray:
            if (a) *static_cast<KxVECTOR*>(a) = lssAbs(obj, d->pts[lssRay]);
            break;
        case KxLSSA_A1:
            if (a) *static_cast<KxVECTOR*>(a) = lssAbs(obj, d->pts[lssEdge1]);
            break;
        case KxLSSA_A2:
            if (a) *static_cast<KxVECTOR*>(a) = lssAbs(obj, d->pts[lssEdge2]);
            break;
        case KxLSSA_Angle1: KxShapePutDouble(item, d->angle[0]); break;
        case KxLSSA_Angle2: KxShapePutDouble(item, d->angle[1]); break;
        case KxLSSA_Size: KxShapePutDouble(item, d->size); break;
        case KxLSSA_Quality: KxShapePutInt(item, d->quality); break;
        case KxLSA_Material:
            if (a) *static_cast<char**>(a) = d->material;
            break;
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR**>(a) = d->pts;
            break;
        case KxLSA_ShadowMapSupported:
        case KxPRIMA_HasGeometry:
        case KxPRIMA_ComplexityW: KxShapePutInt(item, 1); break;
        case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
        case KxPRIMA_PointCount:
        case KxPRIMA_ComplexityU: KxShapePutInt(item, 4); break;
        case KxPRIMA_ComplexityV: KxShapePutInt(item, 3); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->weights;
            break;
        case KxPRIMA_DefaultObjectSpace:
            if (a) {
                auto* cs = static_cast<KxCOORDSYS*>(a);
                cs->origin = d->pts[lssCenter];
                cs->zaxis = lssAxis(d);
                VGetPerpVect(&cs->zaxis, &cs->xaxis, &cs->yaxis);
            }
            break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(lssInfo.shape, lssState);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = lssPtr(item);
        }
    }
    return result;
}

// The whole name up to its zero, however long, within a bound that only damaged data reaches.
bool lssReadName(void* f, std::string* out) {
    out->clear();
    for (int32_t n = 0; n < lssMaxName; n++) {
        uint8_t c = 0;
        if (!KxShapeReadByte(f, &c)) return false;
        if (c == 0) return true;
        out->push_back(char(c));
    }
    return false;
}

// Stored after the base: the four points, the coordinate system, a word saying whether a material name
// follows, the name, the quality word and the size (version 2); version 0 ends after the system,
// version 1 after the name. The light changes only when the whole record was read.
int64_t lssRead(KxClass* cl, void* obj, LssData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxlss", __LINE__, 0, "kxlss: no file to read %s from", KxLightName(obj));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_SPOTLIGHT), static_cast<KxTagItem*>(args));
    LssData n = *d;
    std::string name;
    bool hasName = false;
    bool ok = KxShapeReadPoints(f, n.pts, 4) && KxCsRead(&n.cs, f);
    if (ok && version >= 1) {
        int16_t flag = 0;
        ok = KxSendMsgA3(f, KxFM_READWORD, 0, 0, &flag) != 0;
        hasName = flag != 0;
        if (ok && hasName) ok = lssReadName(f, &name);
    }
    if (ok && version >= 2) {
        int16_t q = 0;
        ok = KxSendMsgA3(f, KxFM_READWORD, 0, 0, &q) && KxShapeReadFloat(f, &n.size);
        n.quality = uint16_t(q);
    }
    if (!ok)
        KX_FAIL("kxlss", __LINE__, 0, "kxlss: the stored spot light %s (version %d) is cut short",
                KxLightName(obj), version);
    if (!(n.size >= 0)) n.size = 0;
    n.material = d->material;
    *d = n;
    lssMeasure(d, 0);
    lssMeasure(d, 1);
    if (hasName) lssSetMaterial(d, name.c_str());
    return 1;
}

int64_t lssWrite(KxClass* cl, void* obj, LssData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxlss", __LINE__, 0, "kxlss: no file to write %s to", KxLightName(obj));
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    bool ok = KxShapeWritePoints(f, d->pts, 4) && KxCsWrite(&d->cs, f) &&
              KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(d->material ? 1 : 0));
    if (ok && d->material) ok = KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, d->material) != 0;
    ok = ok && KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(d->quality)) && KxShapeWriteFloat(f, d->size);
    if (!ok) KX_FAIL("kxlss", __LINE__, 0, "kxlss: cannot write the spot light %s", KxLightName(obj));
    return 1;
}

// A double cone through the two edge points.
int64_t lssEvaluate(void* obj, LssData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out)
        KX_FAIL("kxlss", __LINE__, 0, "kxlss: evaluation of %s without a point", KxLightName(obj));
    double u = uv[0], v = uv[1], a = u * 2 * 3.1415926536;
    const KxVECTOR& c = d->pts[lssCenter];
    KxVECTOR axis = KxLvSub(d->pts[lssRay], c), n = KxLightUnit(axis);
    const KxVECTOR& e = d->pts[v < 0.5 ? lssEdge1 : lssEdge2];
    KxVECTOR foot = KxLvAdd(c, KxLvScale(n, KxLvDot(KxLvSub(e, c), n)));
    KxVECTOR r = KxLvSub(e, foot);
    double s = KxLvLen(r);
    KxVECTOR p = KxLvScale(KxLightUnit(KxLvCross(axis, r)), s);
    KxVECTOR q = KxLvAdd(foot, KxLvAdd(KxLvScale(r, std::cos(a)), KxLvScale(p, std::sin(a))));
    if (v < 0.5)
        *out = KxLvAdd(KxLvScale(q, 1 - 2 * v), KxLvScale(c, 2 * v));
    else
        *out = KxLvAdd(KxLvScale(c, 1 - 2 * (v - 0.5)), KxLvScale(q, 2 * (v - 0.5)));
    if (p1 == 0 || p1 == 2) KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t lssBeginRender(KxClass* cl, void* obj, LssData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxVECTOR c = lssAbs(obj, d->pts[lssCenter]);
    KxVECTOR dir = KxLightUnit(KxLvSub(lssAbs(obj, d->pts[lssRay]), c));
    KxVECTOR e1 = KxLightUnit(KxLvSub(lssAbs(obj, d->pts[lssEdge1]), c));
    KxVECTOR e2 = KxLightUnit(KxLvSub(lssAbs(obj, d->pts[lssEdge2]), c));
    double c1 = lssClampedDot(e1, dir), c2 = lssClampedDot(e2, dir);
    double outer = std::fmin(c1, c2), inner = std::fmax(c1, c2), size = d->size;
    int32_t shadow = 0, resolution = 0;
    KxGetAttrs(obj, KxLSA_CastShadow, &shadow, KxLSA_MapResolution, &resolution, KxTAG_END);
    int64_t clid = p2;
    if (!clid) {
        bool plain = d->quality == 0 || !(d->size >= 1e-8) || (shadow == 2 && resolution > 1);
        clid = plain ? KxCLID_FRSPOTLIGHT : KxCLID_FR3DLIGHT;
    }
    uint32_t more = args ? KxTAG_MORE : KxTAG_END;
    KxTagItem spot[] = {{KxFRLSSA_Center, 0, lssPtr(&c)},
                        {KxFRLSSA_Dir, 0, lssPtr(&dir)},
                        {KxFRLSSA_Angle, 0, lssPtr(&outer)},
                        {KxFRLSSA_SmoothingAngle, 0, lssPtr(&inner)},
                        {more, 0, lssPtr(args)},
                        {KxTAG_END, 0, 0}};
    KxTagItem area[] = {{KxFRLS3A_Center, 0, lssPtr(&c)},
                        {KxFRLS3A_Size, 0, lssPtr(&size)},
                        {KxFRLS3A_Sampling, 0, d->quality},
                        {KxFRLS3A_Dir, 0, lssPtr(&dir)},
                        {KxFRLS3A_Angle, 0, lssPtr(&outer)},
                        {KxFRLS3A_SmoothingAngle, 0, lssPtr(&inner)},
                        {more, 0, lssPtr(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, clid, clid == KxCLID_FRSPOTLIGHT ? spot : area);
}

// The visible cone: a cone along the axis, filled by a parallel mapping of the light's material, rendered
// as a level of its own. Without the mapping class the cone is left out, with a report.
int64_t lssVisibleCone(void* obj, LssData* d, int64_t tags) {
    const char* who = KxLightName(obj);
    KxVECTOR c = lssAbs(obj, d->pts[lssCenter]);
    KxVECTOR ray = KxLvSub(lssAbs(obj, d->pts[lssRay]), c);
    KxVECTOR v1 = KxLvSub(lssAbs(obj, d->pts[lssEdge1]), c), v2 = KxLvSub(lssAbs(obj, d->pts[lssEdge2]), c);
    KxVECTOR dir = KxLightUnit(ray);
    bool second = KxLvDot(KxLightUnit(v2), dir) <= KxLvDot(KxLightUnit(v1), dir);
    KxVECTOR v = second ? v2 : v1;
    double len = KxLvLen(v), w = KxLvDot(v, dir);
    // At a half-angle of 90 degrees (or beyond) w would be 0 or negative: keep it above a small limit.
    double limit = 1e-9 * (len > 1 ? len : 1);
    if (!(w >= limit)) w = limit;
    double t = std::sqrt(std::fmax(len * len - w * w, 0.0)) / w;
    KxVECTOR u1, u2;
    VGetPerpVect(&dir, &u1, &u2);
    if (!KxClassFind(KxLSSCONE_MappingClass)) {
        KxErrPos("kxlss", __LINE__);
        Kx_Error("kxlss: no parallel mapping class (%u) for the visible cone of %s", KxLSSCONE_MappingClass,
                 who);
        return 1;
    }
    void* level = KxObjectCreate(KxCLID_LEVEL, KxTAG_END);
    if (!level) KX_FAIL("kxlss", __LINE__, 0, "kxlss: no level for the visible cone of %s", who);
    KxVECTOR a = KxLvScale(u1, t), b = KxLvScale(u2, t), p = KxLvAdd(c, KxLvScale(dir, 1000));
    void* cone = KxObjectCreate(KxCLID_CONE, KxCONEA_Center, &c, KxCONEA_A, &a, KxCONEA_B, &b, KxCONEA_C,
                                &dir, KxCONEA_P, &p, KxCONEA_N, &a, KxCONEA_M, &b, KxTAG_END);
    double l = std::fmax(KxLvLen(ray), std::fmax(KxLvLen(v1), KxLvLen(v2)));
    KxVECTOR p0 = KxLvSub(c, KxLvAdd(KxLvScale(u1, l / 2), KxLvScale(u2, l / 2)));
    KxVECTOR q1 = KxLvAdd(p0, KxLvScale(u1, l)), q2 = KxLvAdd(p0, KxLvScale(u2, l)),
             q3 = KxLvAdd(p0, KxLvScale(dir, l));
    void* map = KxObjectCreate(KxLSSCONE_MappingClass, KxLSSCONE_MapSourceBase, KxCLID_MATERIALBASE,
                               KxLSSCONE_MapName, d->material, KxLSSCONE_MapP0, &p0, KxLSSCONE_MapP1, &q1,
                               KxLSSCONE_MapP2, &q2, KxLSSCONE_MapP3, &q3, KxTAG_END);
    bool added = cone && map && KxSendMsgA3(level, KxLEVM_ADDTAIL, 0, 0, cone);
    if (added) {
        cone = nullptr;
        added = KxSendMsgA3(level, KxLEVM_ADDTAIL, 0, 0, map) != 0;
        if (added) map = nullptr;
    }
    int64_t r = 1;
    if (added)
        r = KxSendMsgA3(level, KxPRIMM_RENDER, tags, 0, reinterpret_cast<KxMsgArgs>(tags));
    else {
        KxErrPos("kxlss", __LINE__);
        Kx_Error("kxlss: the visible cone of %s could not be made", who);
    }
    if (cone) KxObjectDelete(cone);
    if (map) KxObjectDelete(map);
    KxObjectDelete(level);
    return r;
}

int64_t lssRender(KxClass* cl, void* obj, LssData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t tags = p1 ? p1 : lssPtr(args);
    auto* list = reinterpret_cast<KxTagItem*>(tags);
    if (void* filter = reinterpret_cast<void*>(KxTagVal(list, KxPRIMA_RenderFilter, 0))) {
        auto mth = uint32_t(KxTagVal(list, KxPRIMA_RenderFilterMth, 0));
        int64_t answer = int32_t(KxSendMsgA3(filter, mth, lssPtr(obj), tags, nullptr));
        if (answer == -1) return 0;
        if (answer == 0) return 1;
    }
    if (!KxInheritA3(cl, obj, KxPRIMM_ISRENDERVISIBLE, tags, 0, list)) return 1;
    if (d->material && d->material[0] && !lssVisibleCone(obj, d, tags)) return 0;
    return KxInheritA3(cl, obj, KxPRIMM_RENDER, p1, p2, args);
}

int64_t lssSetPoint(KxClass* cl, void* obj, LssData* d, int64_t p1, KxMsgArgs args) {
    KxShapePrep(obj, KxPRIMA_Points);
    if (!args || p1 < 0 || p1 > 3) {
        KxShapeUpdateWire(obj);
        return 0;
    }
    KxVECTOR p = *static_cast<KxVECTOR*>(args);
    KxShapeToObj(obj, &p);
    d->pts[p1] = p;
    if (p1 >= 2) {
        KxLightRefresh(obj);
        return 1;
    }
    lssPlace(d, 0);
    lssPlace(d, 1);
    lssFollow(cl, obj, d);
    KxShapeUpdateWire(obj);
    KxShapeChanged(obj, KxPRIMA_Points);
    return 0;
}

const uint32_t lssReportTags[] = {KxLSSA_Center, KxLSSA_Ray, KxLSSA_A1, KxLSSA_A2};

int64_t lssPointsChanged(void* obj, LssData* d) {
    if (KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, nullptr) == 4) KxShapeChanged(obj, KxPRIMA_Points);
    lssMeasure(d, 0);
    lssMeasure(d, 1);
    KxLightRefresh(obj);
    KxShapeReport(obj, lssReportTags, 4);
    return lssPtr(obj);
}

int64_t lssTransform(KxClass* cl, void* obj, LssData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args)) return 0;
    auto* req = static_cast<KxTRANSFORM*>(args);
    auto move = [&](int32_t i, double weight) {
        KxVECTOR p = lssAbs(obj, d->pts[i]), q = p;
        if (req->pointRoutine) req->pointRoutine(&q, &req->matrix, &p);
        if (weight < 1) VInterpolate(&q, weight, &p, &q);
        KxShapeToObj(obj, &q);
        d->pts[i] = q;
    };
    if (req && req->flags & 0x2) {
        KxShapePrep(obj, KxPRIMA_Points);
        for (int32_t i = 0; i < 4; i++)
            move(i, 1);
        lssMeasure(d, 0);
        lssMeasure(d, 1);
        lssFollow(cl, obj, d);
        KxShapeChanged(obj, KxPRIMA_Points);
    }
    if (req && req->flags & 0x4) {
        KxShapePrep(obj, KxPRIMA_Points);
        const int32_t order[] = {lssEdge1, lssEdge2, lssRay, lssCenter};
        bool axisMoved = false;
        for (int32_t i : order) {
            if (!d->weights[i]) continue;
            move(i, d->weights[i] / 255.0);
            if (i >= lssEdge1) {
                lssMeasure(d, i - lssEdge1);
            } else {
                lssPlace(d, 0);
                lssPlace(d, 1);
                axisMoved = true;
            }
        }
        if (axisMoved) lssFollow(cl, obj, d);
        KxShapeChanged(obj, KxPRIMA_Points);
        KxShapeUpdateWire(obj);
    }
    KxShapeReport(obj, lssReportTags, 4);
    return 1;
}

// One map covering the wider cone.
int64_t lssShadowMaps(void* obj, LssData* d, KxMsgArgs args) {
    KxShadowMapRequest req{};
    req.light = obj;
    req.app = lssState.app;
    req.channels = &lssChannels;
    req.spot = true;
    req.center = lssAbs(obj, d->pts[lssCenter]);
    KxVECTOR z = KxLightUnit(KxLvSub(lssAbs(obj, d->pts[lssRay]), req.center));
    KxVECTOR e1 = KxLightUnit(KxLvSub(lssAbs(obj, d->pts[lssEdge1]), req.center));
    KxVECTOR e2 = KxLightUnit(KxLvSub(lssAbs(obj, d->pts[lssEdge2]), req.center));
    int32_t resolution = 0;
    KxGetAttrs(obj, KxLSA_MapResolution, &resolution, KxTAG_END);
    req.size = d->size;
    req.h = KxShadowMapSpotWindow(z, e1, e2, d->size, resolution);
    KxVECTOR x = KxLvSub(e1, KxLvScale(z, KxLvDot(e1, z)));
    if (KxLvLen(x) < 1e-12) { // an edge on the axis: any direction across it
        KxVECTOR q;
        VGetPerpVect(&z, &x, &q);
    }
    x = KxLightUnit(x);
    req.frame.origin = req.center;
    req.frame.xaxis = x;
    req.frame.yaxis = KxLightUnit(KxLvCross(z, x));
    req.frame.zaxis = z;
    req.direction = z;
    return KxShadowMapsRender(req, static_cast<KxTagItem*>(args));
}

// The record of the source; each light keeps its own copy of the material name.
void lssCopyRecord(LssData* to, const LssData* from) {
    char* mine = to->material;
    memcpy(to, from, sizeof *to);
    to->material = mine;
    lssSetMaterial(to, from->material);
}

int64_t lssAssign(KxClass* cl, void* obj, LssData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!args || !KxObjectIsOfKind(args, KxCLID_SPOTLIGHT))
        KX_FAIL("kxlss", __LINE__, 0, "kxlss: cannot assign a spot light from an object of class %d",
                args ? int32_t(static_cast<KxObjectHeader*>(args)->clid) : -1);
    if (args != obj) lssCopyRecord(d, lssData(cl, args));
    return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
}

int64_t lssCopy(KxClass* cl, void* obj, LssData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    LssData* c = lssData(cl, copy);
    c->material = nullptr; // the memory copy shares the name: the copy gets its own
    lssSetMaterial(c, d->material);
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return lssPtr(copy);
}

int64_t lssCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxLightCreate(cl, obj, p1, p2, args, KxLightText(lssInfo, 0), lssState);
    if (!o) return 0;
    LssData* d = lssData(cl, o);
    d->size = 0.1;
    lssApply(cl, o, d, args, true);
    return lssPtr(o);
}

int64_t lssDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxLightClassMessage(cl, obj, method, p1, p2, args, lssInfo, lssState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return lssCreate(cl, obj, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, lssTable, &handled);
    if (handled) return r;
    if (KxLightIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    LssData* d = lssData(cl, obj);
    r = KxLightHandleMessage(obj, method, p1, p2, d->weights, 4, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_DELETE:
        KxStrFree(d->material);
        d->material = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return lssApply(cl, obj, d, args, false);
    case KxRM_GET: return lssGet(cl, obj, d, args);
    case KxRM_READ: return lssRead(cl, obj, d, p1, p2, args);
    case KxRM_WRITE: return lssWrite(cl, obj, d, p1, p2, args);
    case KxRM_TRANSFORM: return lssTransform(cl, obj, d, p1, p2, args);
    case KxRM_COPY: return lssCopy(cl, obj, d, p1, p2, args);
    case KxRM_ASSIGN: return lssAssign(cl, obj, d, p1, p2, args);
    case KxTTM_USESMATERIAL: {
        auto* name = static_cast<const char*>(args);
        if (name && d->material && strcmp(name, d->material) == 0) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxTTM_CALLUPDATE: {
        const uint32_t tags[] = {KxLSSA_Center, KxLSSA_Ray};
        KxShapeCallUpdate(cl, obj, p1, p2, args, tags, 2);
        return 1;
    }
    case KxPRIMM_EVALUATE: return lssEvaluate(obj, d, p1, p2, args);
    case KxPRIMM_NORMAL: return KxInheritA3(cl, obj, method, int32_t(p1), p2, args);
    case KxPRIMM_ENUMHANDLES: return KxLightEnumHandles(obj, args, d->pts, 4);
    case KxPRIMM_RENDER: return lssRender(cl, obj, d, p1, p2, args);
    case KxPRIMM_BEGINRENDER: return lssBeginRender(cl, obj, d, p1, p2, args);
    case KxPRIMM_SETPOINT: return lssSetPoint(cl, obj, d, p1, args);
    case KxPRIMM_POINTSCHANGED: return lssPointsChanged(obj, d);
    case KxPRIMM_COMPUTEBOUNDINGBOX:
        return KxLightBoundingBox(obj, d->pts[lssRay], static_cast<double*>(args));
    case KxLSM_RENDERSHADOWMAPS: return lssShadowMaps(obj, d, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterSpotLightClass(KxApp* app) {
    if (lssState.cl && KxClassFind(KxCLID_SPOTLIGHT) == lssState.cl) return 1;
    return KxLightRegister(app, lssInfo, lssState, &lssChannels);
}
