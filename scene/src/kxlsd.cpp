// Distant light: light from far away along the direction from a from point to a to point; falloff
// settings sent to it are ignored.
#include <cmath>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxttagids.h"
#include "kxlightint.h"

namespace {

struct LsdData {
    KxVECTOR pts[2]; // from and to, object space
    uint8_t weights[2];
    KxCOORDSYS cs;
};

int64_t lsdDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

KxStringEntry lsdTexts[] = {{"DefaultName", nullptr, 0}, {"ClassName", nullptr, 0}};
const char* const lsdDefaultTexts[] = {"Distant light", "Distant Light"};

const KxTagDescr lsdTable[] = {
    {"From", KxLSDA_Center, 10, 0, 0, 0, 0, 0, 0},
    {"To", KxLSDA_Ray, 10, 0, 0, 0, 0, 0, 0},
    {"Points", KxPRIMA_Points, 10, 0x242, 0, 0, KxPRIMA_PointCount, KxPRIMA_PointSize,
     KxPRIMA_PointsSelection},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

const KxShapeRegFn lsdPrerequisites[] = {KxRegisterFRDistantLightClass, nullptr};

const KxLightClassInfo lsdInfo = {{KxCLID_DISTANTLIGHT, "kxlsd", "distantlight", 0, int32_t(sizeof(LsdData)),
                                   lsdDispatcher, lsdTexts, lsdDefaultTexts, lsdTable, "kxobj/cllsd",
                                   lsdPrerequisites},
                                  2,
                                  false};
KxShapeClassState lsdState;

inline int64_t lsdPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

inline LsdData* lsdData(KxClass* cl, void* obj) {
    return static_cast<LsdData*>(KxInstData(cl, obj));
}

KxVECTOR lsdAbs(void* obj, KxVECTOR p) {
    KxShapeToAbs(obj, &p);
    return p;
}

int64_t lsdApply(KxClass* cl, void* obj, LsdData* d, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    bool refresh = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* v = reinterpret_cast<const KxVECTOR*>(item->value);
        switch (item->tag) {
        case KxLSDA_Center:
        case KxLSDA_Ray: {
            if (!v) break;
            KxShapePrep(obj, KxPRIMA_Points);
            KxVECTOR p = *v;
            KxShapeToObj(obj, &p);
            d->pts[item->tag == KxLSDA_Center ? 0 : 1] = p;
            KxShapeChanged(obj, KxPRIMA_Points);
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            if (item->tag == KxLSDA_Ray) refresh = true;
            break;
        }
        case KxLSDA_CoordSys:
            if (!item->value) break;
            d->cs = *reinterpret_cast<const KxCOORDSYS*>(item->value);
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            refresh = true;
            break;
        case KxPRIMA_Points:
            if (!v) break;
            KxShapePrep(obj, KxPRIMA_Points);
            d->pts[0] = v[0];
            d->pts[1] = v[1];
            KxShapeChanged(obj, KxPRIMA_Points);
            refresh = true;
            break;
        case KxLSA_Falloff:
        case KxLSA_FalloffRadius: break; // a distant light has no falloff
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = lsdPtr(item);
        }
    }
    if (refresh) KxLightRefresh(obj);
    return result;
}

int64_t lsdGet(KxClass* cl, void* obj, LsdData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxLSDA_Center:
            if (a) *static_cast<KxVECTOR*>(a) = lsdAbs(obj, d->pts[0]);
            break;
        case KxLSDA_Ray:
            if (a) *static_cast<KxVECTOR*>(a) = lsdAbs(obj, d->pts[1]);
            break;
        case KxLSDA_CoordSys:
            if (a) *static_cast<KxCOORDSYS*>(a) = d->cs;
            break;
        case KxPRIMA_Points:
            if (a) *static_cast<KxVECTOR**>(a) = d->pts;
            break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->weights;
            break;
        case KxPRIMA_Dimensions:
        case KxPRIMA_PointCount:
        case KxPRIMA_ComplexityV: KxShapePutInt(item, 2); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
        case KxPRIMA_ComplexityU: KxShapePutInt(item, 4); break;
        case KxPRIMA_ComplexityW:
        case KxPRIMA_HasGeometry: KxShapePutInt(item, 1); break;
        case KxPRIMA_DefaultObjectSpace:
            if (a) {
                auto* cs = static_cast<KxCOORDSYS*>(a);
                cs->origin = d->pts[0];
                cs->zaxis = KxLightUnit(KxLvSub(d->pts[1], d->pts[0]));
                VGetPerpVect(&cs->zaxis, &cs->xaxis, &cs->yaxis);
            }
            break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(lsdInfo.shape, lsdState);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = lsdPtr(item);
        }
    }
    return result;
}

// Stored after the base: from point, to point, coordinate system; changed only when all were read.
int64_t lsdFile(KxClass* cl, void* obj, LsdData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxlsd", __LINE__, 0, "kxlsd: no file for the distant light %s", KxLightName(obj));
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    if (method == KxRM_WRITE) {
        if (!KxShapeWritePoints(f, d->pts, 2) || !KxCsWrite(&d->cs, f))
            KX_FAIL("kxlsd", __LINE__, 0, "kxlsd: cannot write the distant light %s", KxLightName(obj));
        return 1;
    }
    LsdData n = *d;
    if (!KxShapeReadPoints(f, n.pts, 2) || !KxCsRead(&n.cs, f))
        KX_FAIL("kxlsd", __LINE__, 0, "kxlsd: the stored distant light %s is cut short", KxLightName(obj));
    *d = n;
    return 1;
}

// A tube around the direction for drawing and picking.
int64_t lsdEvaluate(void* obj, LsdData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out)
        KX_FAIL("kxlsd", __LINE__, 0, "kxlsd: evaluation of %s without a point", KxLightName(obj));
    KxVECTOR a = KxLvSub(d->pts[1], d->pts[0]);
    double l = KxLvLen(a);
    KxVECTOR p = KxLvCross(a, d->cs.xaxis);
    if (KxLvLen(p) < 1e-8) p = KxLvCross(a, d->cs.yaxis);
    p = KxLightUnit(p);
    KxVECTOR q = KxLightUnit(KxLvCross(a, p));
    p = KxLvScale(p, 0.2 * l);
    q = KxLvScale(q, 0.2 * l);
    double t = uv[0] * 2 * 3.1415926536;
    *out = KxLvAdd(d->pts[0], KxLvAdd(KxLvAdd(KxLvScale(p, std::cos(t)), KxLvScale(q, std::sin(t))),
                                      KxLvScale(a, 0.8 * uv[1])));
    if (p1 == 0 || p1 == 2) KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t lsdBeginRender(KxClass* cl, void* obj, LsdData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxVECTOR dir = KxLightUnit(KxLvSub(lsdAbs(obj, d->pts[1]), lsdAbs(obj, d->pts[0])));
    KxTagItem tags[] = {
        {KxFRLSDA_Dir, 0, lsdPtr(&dir)}, {args ? KxTAG_MORE : KxTAG_END, 0, lsdPtr(args)}, {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, p2 ? p2 : int64_t(KxCLID_FRDISTANTLIGHT), tags);
}

int64_t lsdSetPoint(void* obj, LsdData* d, int64_t p1, KxMsgArgs args) {
    if (p1 < 0 || p1 > 1 || !args) return 0;
    KxShapePrep(obj, KxPRIMA_Points);
    KxVECTOR p = *static_cast<KxVECTOR*>(args);
    KxShapeToObj(obj, &p);
    d->pts[p1] = p;
    KxLightRefresh(obj);
    KxShapeChanged(obj, KxPRIMA_Points);
    return 1;
}

const uint32_t lsdReportTags[] = {KxLSDA_Center, KxLSDA_Ray};

int64_t lsdCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = KxLightCreate(cl, obj, p1, p2, args, KxLightText(lsdInfo, 0), lsdState);
    if (!o) return 0;
    LsdData* d = lsdData(cl, o);
    KxCSIdentity(&d->cs);
    lsdApply(cl, o, d, args, true);
    return lsdPtr(o);
}

int64_t lsdDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxLightClassMessage(cl, obj, method, p1, p2, args, lsdInfo, lsdState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return lsdCreate(cl, obj, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, lsdTable, &handled);
    if (handled) return r;
    if (KxLightIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    LsdData* d = lsdData(cl, obj);
    r = KxLightHandleMessage(obj, method, p1, p2, d->weights, 2, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_SET: return lsdApply(cl, obj, d, args, false);
    case KxRM_GET: return lsdGet(cl, obj, d, args);
    case KxRM_READ:
    case KxRM_WRITE: return lsdFile(cl, obj, d, method, p1, p2, args);
    case KxRM_TRANSFORM:
        return KxShapeTransform(cl, obj, p1, p2, args, d->pts, d->weights, 2, lsdReportTags, 2);
    case KxRM_COPY: {
        void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (copy) KxShapeUpdateWire(copy);
        return lsdPtr(copy);
    }
    case KxRM_ASSIGN: return KxShapeAssign(cl, obj, p1, p2, args, int32_t(sizeof(LsdData)), "kxlsd");
    case KxTTM_CALLUPDATE: KxShapeCallUpdate(cl, obj, p1, p2, args, lsdReportTags, 2); return 1;
    case KxPRIMM_EVALUATE: return lsdEvaluate(obj, d, p1, p2, args);
    case KxPRIMM_NORMAL: return KxInheritA3(cl, obj, method, int32_t(p1), p2, args);
    case KxPRIMM_ENUMHANDLES: return KxLightEnumHandles(obj, args, d->pts, 2);
    case KxPRIMM_BEGINRENDER: return lsdBeginRender(cl, obj, d, p1, p2, args);
    case KxPRIMM_SETPOINT: return lsdSetPoint(obj, d, p1, args);
    case KxPRIMM_POINTSCHANGED: return KxShapePointsChanged(obj, lsdReportTags, 2);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return KxLightBoundingBox(obj, d->pts[1], static_cast<double*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterDistantLightClass(KxApp* app) {
    if (lsdState.cl && KxClassFind(KxCLID_DISTANTLIGHT) == lsdState.cl) return 1;
    return KxLightRegister(app, lsdInfo, lsdState);
}
