// kxctrimc: the trim curve converter; a curve in a surface's (u, v) square becomes a profile trim
// volume, and a curve wrapping a periodic parameter one copy per unit tile under an exclusive-or level.
#include <cmath>

#include "../vol/kxstreamarr.h"
#include "kx/kxd.h"
#include "kxconvint.h"

namespace {

KxClass* ctrimcClass = nullptr;

// Orders the profile volumes take, and the most unit tiles a wrapped curve may cover.
constexpr int64_t ctrimcMaxOrder = 20;
constexpr int64_t ctrimcMaxTiles = 4096;

// Number of knots a curve of count points and the given order needs.
int64_t ctrimcKnotCount(int64_t count, int64_t order, bool closed) {
    return closed ? count + 2 * order - 1 : count + order;
}

struct CtrimcArrays {
    KxVECTOR4* remapped = nullptr;
    KxVECTOR4* bezier = nullptr;
    KxVECTOR* moved = nullptr;
    KxVECTOR4* moved4 = nullptr;
    ~CtrimcArrays() {
        KxFreeMem(remapped);
        KxFreeMem(bezier);
        KxFreeMem(moved);
        KxFreeMem(moved4);
    }
};

// The tile extent along one parameter: the points moved into the first tile when it wraps.
bool ctrimcExtent(KxVECTOR4* pts, int64_t n, bool wrap, bool u, double* extent) {
    if (!wrap) {
        *extent = 0.5;
        return true;
    }
    double lo = u ? pts[0].x : pts[0].y, hi = lo;
    for (int64_t i = 0; i < n; i++) {
        double c = u ? pts[i].x : pts[i].y;
        if (!std::isfinite(c)) return false;
        lo = c < lo ? c : lo;
        hi = c > hi ? c : hi;
    }
    if (lo < 0 || lo > 1) {
        double shift = std::floor(lo);
        for (int64_t i = 0; i < n; i++)
            (u ? pts[i].x : pts[i].y) -= shift;
        hi -= shift;
    }
    *extent = hi;
    return true;
}

int64_t ctrimcCreate(int64_t renderer, KxTagItem* tags) {
    KxTagItem* countItem = KxTagFind(KxCTRCUA_Count, tags);
    if (!countItem) KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: tag KxCTRCUA_Count missing");
    int64_t count = int32_t(countItem->value);
    if (count < 0)
        KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: KxCTRCUA_Count %lld out of range", (long long)count);
    if (count == 0) return 1;
    KxTagItem* pointsItem = KxTagFind(KxCTRCUA_Points, tags);
    KxTagItem* orderItem = KxTagFind(KxCTRCUA_Order, tags);
    if (!pointsItem || !pointsItem->value)
        KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: tag KxCTRCUA_Points missing");
    if (!orderItem) KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: tag KxCTRCUA_Order missing");
    const auto* points = reinterpret_cast<const KxVECTOR4*>(pointsItem->value);
    if (count > kxStreamArrayMax)
        KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: KxCTRCUA_Count %lld out of range", (long long)count);
    count = kxStreamArrayLimit(points, count);
    int64_t order = int32_t(orderItem->value);
    if (order > count) order = count;
    if (count < 2) return 1; // a single point bounds nothing
    if (order < 2)
        KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: trim curve order %lld below 2", (long long)order);
    if (order > ctrimcMaxOrder) KX_FAIL("kxctrimc", __LINE__, 0, "Too high trim curve order");
    bool closed = kxConvLong(tags, KxCTRCUA_Closed, 0) != 0;
    const double* knots = nullptr;
    if (order > 2) {
        KxTagItem* knotsItem = KxTagFind(KxCTRCUA_Knots, tags);
        if (!knotsItem || !knotsItem->value)
            KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: tag KxCTRCUA_Knots missing");
        knots = reinterpret_cast<const double*>(knotsItem->value);
        int64_t need = ctrimcKnotCount(count, order, closed);
        if (kxStreamArrayLimit(knots, need) < need)
            KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: KxCTRCUA_Knots holds fewer than %lld knots",
                    (long long)need);
    }
    int64_t subdiv = kxConvLong(tags, KxCTRCUA_Subdiv, 2);
    bool invert = kxConvLong(tags, KxCTRCUA_Invert, 0) != 0;
    bool wrapU = kxConvLong(tags, KxCTRCUA_WrapU, 0) != 0, wrapV = kxConvLong(tags, KxCTRCUA_WrapV, 0) != 0;

    CtrimcArrays a;
    int64_t n = KxNuRemapModulo(points, int32_t(count), int32_t(order), closed ? 1 : 0, wrapU ? 1 : 0,
                                wrapV ? 1 : 0, &a.remapped);
    if (n <= 0 || !a.remapped)
        KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: cannot unwrap a curve of %lld points", (long long)count);
    if (n > count) closed = false;
    double extentU, extentV;
    if (!ctrimcExtent(a.remapped, n, wrapU, true, &extentU) ||
        !ctrimcExtent(a.remapped, n, wrapV, false, &extentV))
        KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: trim curve points are not finite");
    double tilesU = std::ceil(extentU), tilesV = std::ceil(extentV);
    if (!(tilesU * tilesV <= double(ctrimcMaxTiles)))
        KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: trim curve covers more than %lld tiles",
                (long long)ctrimcMaxTiles);

    // The pieces' points: the polygon itself for order 2, else the curve's Bezier segments.
    const KxVECTOR4* src = a.remapped;
    int64_t m = n;
    bool cubic = false;
    if (order > 2) {
        int64_t spans = closed ? n : n - order + 1;
        m = (order - 1) * spans + 1;
        a.bezier = static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(m) * sizeof(KxVECTOR4), 0));
        if (!a.bezier)
            KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: no memory for %lld Bezier points", (long long)m);
        if (!KxNuToBezier(a.bezier, a.remapped, knots, int32_t(n), int32_t(order), closed ? 1 : 0, 1, 1))
            KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: cannot cut the curve into Bezier segments");
        src = a.bezier;
        cubic = order == 4;
        for (int64_t i = 0; cubic && i < n; i++)
            cubic = std::fabs(a.remapped[i].w - 1) <= 1e-7;
    }
    bool plain = order == 2 || cubic;
    if (plain)
        a.moved = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(m) * sizeof(KxVECTOR), 0));
    else
        a.moved4 = static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(m) * sizeof(KxVECTOR4), 0));
    if (!a.moved && !a.moved4)
        KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: no memory for %lld points", (long long)m);

    bool tiled = extentU > 1 || extentV > 1;
    int64_t pieceInvert = tiled ? 0 : (invert ? 1 : 0);
    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    if (tiled)
        kxConvBegin(r, KxFRM_BEGINTRIM, KxCLID_FRLEVEL, KxFRLA_Type, 2, KxFROA_Invert, invert ? 1 : 0,
                    KxTAG_END);
    for (int64_t dv = 0; dv < extentV && !r.failed; dv++) {
        for (int64_t du = 0; du < extentU && !r.failed; du++) {
            for (int64_t i = 0; i < m; i++) {
                if (plain)
                    a.moved[i] = {src[i].x - double(du), src[i].y - double(dv), src[i].z};
                else
                    a.moved4[i] = {src[i].x - double(du), src[i].y - double(dv), src[i].z, src[i].w};
            }
            bool open = false;
            if (order == 2)
                open = kxConvBegin(r, KxFRM_BEGINTRIM, KxCLID_VOL2DLINE, KxV2LA_Points, a.moved, KxV2LA_Count,
                                   m, KxV2LA_Closed, closed ? 1 : 0, KxV2LA_Orientation, 1, KxFROA_Invert,
                                   pieceInvert, KxTAG_END);
            else if (cubic)
                open = kxConvBegin(r, KxFRM_BEGINTRIM, KxCLID_VOL2DCUBICBEZIER, KxV2CBZA_Points, a.moved,
                                   KxV2CBZA_Count, m, KxV2CBZA_Subdiv, subdiv, KxV2CBZA_Closed,
                                   closed ? 1 : 0, KxFROA_Invert, pieceInvert, KxV2CBZA_OptimizeForUnitSquare,
                                   tiled ? 1 : 0, KxTAG_END);
            else
                open = kxConvBegin(r, KxFRM_BEGINTRIM, KxCLID_VOL2DNURBS, KxV2NA_Points, a.moved4,
                                   KxV2NA_Count, m, KxV2NA_Order, order, KxV2NA_Subdiv, subdiv, KxV2NA_Closed,
                                   closed ? 1 : 0, KxFROA_Invert, pieceInvert, KxV2NA_OptimizeForUnitSquare,
                                   tiled ? 1 : 0, KxTAG_END);
            if (open) kxConvEnd(r);
        }
    }
    return kxConvFinish(r);
}

int64_t ctrimcTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    auto* list = reinterpret_cast<KxTagItem*>(p2);
    switch (item ? item->tag : 0) {
    case KxCTRCUA_Points: {
        if (!write) return kxStreamReadArray(p1, p2, item, 4);
        int64_t count = list ? int32_t(KxTagVal(list, KxCTRCUA_Count, 0)) : 0;
        count = kxStreamArrayLimit(reinterpret_cast<const void*>(item->value), count < 0 ? 0 : count);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTOR4ARRAYTAG, p1, count, item);
    }
    case KxCTRCUA_Knots: {
        if (!write) return kxStreamReadArray(p1, p2, item, 1);
        int64_t count = 0;
        if (list) {
            count = ctrimcKnotCount(int32_t(KxTagVal(list, KxCTRCUA_Count, 0)),
                                    int32_t(KxTagVal(list, KxCTRCUA_Order, 0)),
                                    KxTagVal(list, KxCTRCUA_Closed, 0) != 0);
        }
        count = kxStreamArrayLimit(reinterpret_cast<const void*>(item->value), count < 0 ? 0 : count);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATARRAYTAG, p1, count, item);
    }
    case KxCTRCUA_Order:
    case KxCTRCUA_Count:
    case KxCTRCUA_Closed:
    case KxCTRCUA_Subdiv:
    case KxCTRCUA_Invert:
    case KxCTRCUA_WrapU:
    case KxCTRCUA_WrapV: return kxConvLongTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t ctrimcDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return ctrimcCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return ctrimcTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == ctrimcClass) ctrimcClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCTrimCurveClass(KxApp* app) {
    if (ctrimcClass && KxClassFind(KxCLID_CTRIMCURVE) == ctrimcClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterVolume2DNurbsClass(app) ||
        !KxRegisterVolume2DLineClass(app) || !KxRegisterFrLevelClass(app) ||
        !KxRegisterVolume2DCubicBezierClass(app))
        return 0;
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_ROOT), KxCLID_CTRIMCURVE, ctrimcDispatcher, 0, KxRCA_Name, "kxctrimc",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
    if (!cl) KX_FAIL("kxctrimc", __LINE__, 0, "kxctrimc: cannot create class %u", KxCLID_CTRIMCURVE);
    ctrimcClass = cl;
    return 1;
}
