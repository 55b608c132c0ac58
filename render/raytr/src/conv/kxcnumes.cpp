// kxcnumes: a NURBS mesh as one Bezier patch per knot span (cubic mesh surfaces for polynomial bicubic
// nets at quality 2, NURBS mesh surfaces otherwise), with Phong correction and point channels at the
// patch corners.
#include <cmath>
#include <vector>

#include "kx/kxd.h"
#include "kxitemint.h"

namespace {

KxClass* cnumesClass = nullptr;

constexpr int64_t cnumesMaxGrid = int64_t(1) << 22; // Bezier grid points of one mesh

struct CnumesNet {
    const KxVECTOR4* points = nullptr;
    const double* knotsU = nullptr;
    const double* knotsV = nullptr;
    int64_t orderU = 4, orderV = 4, countU = 0, countV = 0;
    bool closedU = false, closedV = false;
    int64_t quality = 2;
    int64_t spansU = 0, spansV = 0, rowLen = 0, rows = 0, rowsAlloc = 0;
};

int64_t cnumesKnotCount(int64_t count, int64_t order, bool closed) {
    return closed ? count + 2 * order - 1 : count + order;
}

// Parameter start and length of span j of one direction.
void cnumesSpan(const double* knots, int64_t order, int64_t spans, int64_t j, double* start, double* length) {
    double first = knots[order - 1], range = knots[order - 1 + spans] - first;
    *start = (knots[order - 1 + j] - first) / range;
    *length = (knots[order + j] - knots[order - 1 + j]) / range;
}

// Reads and checks the net; 1 go on, 0 failed (reported), -1 nothing to convert.
int32_t cnumesRead(KxTagItem* tags, CnumesNet* n) {
    KxTagItem* cu = KxTagFind(KxCNUA_CountU, tags);
    KxTagItem* cv = KxTagFind(KxCNUA_CountV, tags);
    KxTagItem* ku = KxTagFind(KxCNUA_KnotsU, tags);
    KxTagItem* kv = KxTagFind(KxCNUA_KnotsV, tags);
    if (!cu || !cv) KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: tag KxCNUA_CountU or KxCNUA_CountV missing");
    if (!ku || !ku->value || !kv || !kv->value)
        KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: tag KxCNUA_KnotsU or KxCNUA_KnotsV missing");
    if (!KxTagFind(KxCNUA_TrimOperation, tags))
        KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: tag KxCNUA_TrimOperation missing");
    n->points = reinterpret_cast<const KxVECTOR4*>(KxTagVal(tags, KxCNUA_Points, 0));
    n->knotsU = reinterpret_cast<const double*>(ku->value);
    n->knotsV = reinterpret_cast<const double*>(kv->value);
    n->orderU = int32_t(KxTagVal(tags, KxCNUA_OrderU, 4));
    n->orderV = int32_t(KxTagVal(tags, KxCNUA_OrderV, 4));
    n->countU = int32_t(cu->value);
    n->countV = int32_t(cv->value);
    n->closedU = KxTagVal(tags, KxCNUA_ClosedU, 0) != 0;
    n->closedV = KxTagVal(tags, KxCNUA_ClosedV, 0) != 0;
    n->quality = int32_t(KxTagVal(tags, KxCNUA_Quality, 2));
    if (n->orderU < 2 || n->orderV < 2 || n->countU < 2 || n->countV < 2 || !n->points) return -1;
    if (n->orderU * n->orderV > 127)
        KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: orders %lld x %lld above the 127 points of a patch",
                static_cast<long long>(n->orderU), static_cast<long long>(n->orderV));
    if (n->countU > kxItemMaxCount || n->countV > kxItemMaxCount || n->countU * n->countV > kxItemMaxCount)
        KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: a net of %lld x %lld points",
                static_cast<long long>(n->countU), static_cast<long long>(n->countV));
    n->spansU = n->closedU ? n->countU : n->countU - n->orderU + 1;
    n->spansV = n->closedV ? n->countV : n->countV - n->orderV + 1;
    if (n->spansU < 1 || n->spansV < 1)
        KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: fewer control points than the order");
    n->rowLen = n->spansU * (n->orderU - 1) + 1;
    n->rows = n->spansV * (n->orderV - 1) + 1;
    int64_t countVx = n->closedV ? n->countV + n->orderV - 1 : n->countV;
    n->rowsAlloc = n->rows > countVx ? n->rows : countVx;
    if (n->rowLen * n->rowsAlloc > cnumesMaxGrid)
        KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: a Bezier grid of %lld x %lld points",
                static_cast<long long>(n->rowLen), static_cast<long long>(n->rowsAlloc));
    if (!kxItemHolds(tags, KxCNUA_Points, n->countU * n->countV) ||
        !kxItemHolds(tags, KxCNUA_KnotsU, cnumesKnotCount(n->countU, n->orderU, n->closedU)) ||
        !kxItemHolds(tags, KxCNUA_KnotsV, cnumesKnotCount(n->countV, n->orderV, n->closedV)))
        KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: fewer points or knots than the net needs");
    double ru = n->knotsU[n->orderU - 1 + n->spansU] - n->knotsU[n->orderU - 1];
    double rv = n->knotsV[n->orderV - 1 + n->spansV] - n->knotsV[n->orderV - 1];
    if (!(ru > 0) || !(rv > 0) || !std::isfinite(ru) || !std::isfinite(rv))
        KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: knots without a parameter range");
    return 1;
}

// Angle of the Phong correction; 0 for none.
double cnumesPhongAngle(const CnumesNet& n, KxTagItem* tags) {
    if (n.orderU <= 2 || n.orderV <= 2 || KxTagVal(tags, KxCNUA_NoPhongCorrection, 0)) return 0;
    double b = n.closedU ? 8 : 4;
    if (n.closedV) b *= 2;
    double q = double(n.quality);
    double a = b / (double(n.countU) * double(n.countV) * q * q * q);
    if (a > 0.3) return 0.3;
    return a > 1e-5 ? a : 0;
}

// The corner values of every channel on a Bezier grid (4 doubles a point, the first c used).
bool cnumesChannelGrids(const CnumesNet& n, const KxPointChannelDesc* desc,
                        std::vector<std::vector<KxVECTOR4>>* grids) {
    int64_t countUx = n.closedU ? n.countU + n.orderU - 1 : n.countU;
    int64_t countVx = n.closedV ? n.countV + n.orderV - 1 : n.countV;
    std::vector<KxVECTOR4> row(static_cast<size_t>(countUx));
    grids->resize(size_t(desc->count));
    for (int32_t ch = 0; ch < desc->count; ch++) {
        int32_t c = kxItemChannelElements(uint32_t(desc->types[ch]));
        std::vector<KxVECTOR4>& grid = (*grids)[size_t(ch)];
        grid.assign(size_t(n.rowLen * n.rowsAlloc), KxVECTOR4{0, 0, 0, 0});
        uint8_t mask = desc->wrapMasks ? desc->wrapMasks[ch] : 0;
        // Along a column the first value keeps the period the row gave it, so that neighbouring
        // columns do not jump apart again.
        auto remap = [&](double* first, int64_t count, int64_t stride, bool keepFirst) {
            for (int32_t k = 0; k < c && k < 3; k++) {
                if (!(mask & (1u << k))) continue;
                double base = desc->wrapOffsets ? (&desc->wrapOffsets[ch].x)[k] : 0.0;
                double period = desc->wrapPeriods ? (&desc->wrapPeriods[ch].x)[k] : 1.0;
                if (keepFirst && period > 0 && std::isfinite(first[k]))
                    base += std::floor((first[k] - base) / period) * period;
                KxRemapModulo(first + k, int32_t(count), int32_t(stride), base, period);
            }
        };
        for (int64_t j = 0; j < n.countV; j++) {
            for (KxVECTOR4& p : row)
                p = {0, 0, 0, 0};
            for (int64_t i = 0; i < n.countU; i++)
                std::memcpy(&row[size_t(i)], desc->values[ch] + (j * n.countU + i) * c,
                            size_t(c) * sizeof(double));
            for (int64_t i = n.countU; i < countUx; i++)
                row[size_t(i)] = row[size_t(i - n.countU)];
            remap(&row[0].x, countUx, 4, false);
            if (!KxNuToBezier(&grid[size_t(j * n.rowLen)], row.data(), n.knotsU, int32_t(countUx),
                              int32_t(n.orderU), 0, 1, 1))
                return false;
        }
        for (int64_t j = n.countV; j < countVx; j++)
            std::memcpy(&grid[size_t(j * n.rowLen)], &grid[size_t((j - n.countV) * n.rowLen)],
                        size_t(n.rowLen) * sizeof(KxVECTOR4));
        for (int64_t i = 0; i < n.rowLen; i++)
            remap(&grid[size_t(i)].x, countVx, 4 * n.rowLen, true);
        for (int64_t i = 0; i < n.rowLen; i++)
            if (!KxNuToBezier(&grid[size_t(i)], &grid[size_t(i)], n.knotsV, int32_t(countVx),
                              int32_t(n.orderV), 0, int32_t(n.rowLen), int32_t(n.rowLen)))
                return false;
    }
    return true;
}

// Point render attributes of the patch whose first grid point is first.
KxPointRenderAttrs* cnumesCorners(KxAllocator* alloc, const CnumesNet& n, const KxPointChannelDesc* desc,
                                  KxPointCommonData* common, const std::vector<std::vector<KxVECTOR4>>& grids,
                                  int64_t first) {
    auto* rec = static_cast<KxPointRenderAttrs*>(kxItemAlloc(alloc, sizeof(KxPointRenderAttrs)));
    if (!rec) return nullptr;
    rec->values = static_cast<double**>(kxItemAlloc(alloc, uint64_t(desc->count) * sizeof(double*)));
    rec->common = common;
    if (!rec->values) return nullptr;
    const int64_t corners[4] = {first, first + n.orderU - 1, first + (n.orderV - 1) * n.rowLen,
                                first + (n.orderV - 1) * n.rowLen + n.orderU - 1};
    for (int32_t ch = 0; ch < desc->count; ch++) {
        int32_t c = kxItemChannelElements(uint32_t(desc->types[ch]));
        auto* v = static_cast<double*>(kxItemAlloc(alloc, uint64_t(4 * c) * sizeof(double)));
        if (!v) return nullptr;
        for (int32_t k = 0; k < 4; k++)
            std::memcpy(v + k * c, &grids[size_t(ch)][size_t(corners[k])].x, size_t(c) * sizeof(double));
        rec->values[ch] = v;
    }
    return rec;
}

int64_t cnumesCreate(int64_t renderer, int64_t allocWord, KxTagItem* tags) {
    auto* alloc = reinterpret_cast<KxAllocator*>(allocWord);
    CnumesNet n;
    int32_t read = cnumesRead(tags, &n);
    if (read <= 0) return read < 0 ? 1 : 0;
    const KxPointChannelDesc* channels = nullptr;
    if (!kxItemChannels(tags, n.countU * n.countV, "kxcnumes", &channels)) return 0;
    for (int32_t ch = 0; channels && ch < channels->count; ch++)
        if (kxItemChannelElements(uint32_t(channels->types[ch])) > 4)
            KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: point channel %d has more than 4 components", ch);
    int64_t op = KxTagVal(tags, KxCNUA_TrimOperation, 0);
    op = op == 0 ? 2 : op == 2 ? 0 : op;
    int64_t invert = KxTagVal(tags, KxCNUA_InvertTrims, 0) ? 1 : 0;
    auto* disp = reinterpret_cast<const double*>(KxTagVal(tags, KxCNUA_MaxDisplacement, 0));
    if (disp && !(*disp > 1e-8)) disp = nullptr;

    // Surface class: polynomial bicubic nets at quality 2 go to the cubic mesh surface.
    bool cubic = n.orderU == 4 && n.orderV == 4 && n.quality == 2;
    for (int64_t i = 0; cubic && i < n.countU * n.countV; i++)
        if (std::fabs(n.points[i].w - n.points[0].w) >= 1e-8) cubic = false;

    std::vector<KxVECTOR4> grid(size_t(n.rowLen * n.rowsAlloc)), row(size_t(n.countU));
    std::vector<std::vector<KxVECTOR4>> channelGrids;
    if (channels && !cnumesChannelGrids(n, channels, &channelGrids))
        KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: point channels cannot be converted to Bezier form");

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    bool transformed = kxConvGetTransform(r);
    for (int64_t j = 0; j < n.countV; j++) {
        const KxVECTOR4* src = n.points + j * n.countU;
        if (transformed) {
            for (int64_t i = 0; i < n.countU; i++) {
                KxVECTOR p{src[i].x, src[i].y, src[i].z};
                KxMxFTransform(&p, &r.m);
                row[size_t(i)] = {p.x, p.y, p.z, src[i].w};
            }
            src = row.data();
        }
        if (!KxNuToBezier(&grid[size_t(j * n.rowLen)], src, n.knotsU, int32_t(n.countU), int32_t(n.orderU),
                          n.closedU ? 1 : 0, 1, 1))
            KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: a row cannot be converted to Bezier form");
    }
    for (int64_t i = 0; i < n.rowLen; i++)
        if (!KxNuToBezier(&grid[size_t(i)], &grid[size_t(i)], n.knotsV, int32_t(n.countV), int32_t(n.orderV),
                          n.closedV ? 1 : 0, int32_t(n.rowLen), int32_t(n.rowLen)))
            KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: a column cannot be converted to Bezier form");

    KxPointCommonData* common = nullptr;
    if (channels) {
        common = static_cast<KxPointCommonData*>(kxItemAlloc(alloc, sizeof(KxPointCommonData)));
        if (!common || !KxInitPointCommonData(alloc, channels, common))
            KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: no memory for the point channels");
    }

    if (transformed && !kxConvOpenInverse(r)) return r.failed ? 0 : 1;
    double angle = cnumesPhongAngle(n, tags);
    if (angle > 0)
        kxItemMapping(r, KxCLID_PHGMAP, KxPHGMAPA_Angle, &angle, KxFRMA_SrcBaseClass, KxCLID_FRMATBASE,
                      KxFRMA_Priority, 1, KxTAG_END);

    KxTagItem tail[3] = {};
    int32_t t = 0;
    if (disp)
        tail[t++] = {cubic ? KxSBS3A_MaxDisplacement : KxSRBEZA_MaxDisplacement, 0,
                     reinterpret_cast<intptr_t>(disp)};
    KxTagItem* attrItem = channels ? &(tail[t++] = {KxFRSURFA_PointRenderAttrs, 0, 0}) : nullptr;
    tail[t] = {KxTAG_END, 0, 0};
    std::vector<const KxVECTOR4*> rowAddr(size_t(n.orderV));
    for (int64_t sv = 0; sv < n.spansV && !r.failed; sv++) {
        double v0, dv;
        cnumesSpan(n.knotsV, n.orderV, n.spansV, sv, &v0, &dv);
        for (int64_t su = 0; su < n.spansU && !r.failed; su++) {
            double u0, du;
            cnumesSpan(n.knotsU, n.orderU, n.spansU, su, &u0, &du);
            int64_t first = sv * (n.orderV - 1) * n.rowLen + su * (n.orderU - 1);
            if (attrItem) {
                KxPointRenderAttrs* rec = cnumesCorners(alloc, n, channels, common, channelGrids, first);
                if (!rec) {
                    kxConvFinish(r);
                    KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: no memory for the corner values");
                }
                attrItem->value = reinterpret_cast<intptr_t>(rec);
            }
            bool opened;
            if (cubic) {
                KxVECTOR patch[16];
                for (int32_t a = 0; a < 4; a++)
                    for (int32_t b = 0; b < 4; b++) {
                        const KxVECTOR4& p = grid[size_t(first + a * n.rowLen + b)];
                        patch[4 * a + b] = {p.x, p.y, p.z};
                    }
                opened = kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SCUBICBSPLINE, KxSBS3A_Points, patch,
                                     KxSBS3A_UOffset, &u0, KxSBS3A_VOffset, &v0, KxSBS3A_UScale, &du,
                                     KxSBS3A_VScale, &dv, KxSURFA_InvertUVTrim, invert, KxSURFA_TrimOperation,
                                     op, KxTAG_MORE, tail);
            } else {
                for (int64_t a = 0; a < n.orderV; a++)
                    rowAddr[size_t(a)] = &grid[size_t(first + a * n.rowLen)];
                opened = kxConvBegin(
                    r, KxFRM_BEGINSURFACE, KxCLID_SRATBEZIER, KxSRBEZA_UCount, n.orderU, KxSRBEZA_VCount,
                    n.orderV, KxSRBEZA_PointRows, rowAddr.data(), KxSRBEZA_UOffset, &u0, KxSRBEZA_VOffset,
                    &v0, KxSRBEZA_UScale, &du, KxSRBEZA_VScale, &dv, KxSRBEZA_Subdivision, n.quality,
                    KxSURFA_InvertUVTrim, invert, KxSURFA_TrimOperation, op, KxTAG_MORE, tail);
            }
            if (opened) kxConvEnd(r);
        }
    }
    return kxConvFinish(r);
}

int64_t cnumesTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    auto* list = method == KxFRBOCM_WRITETAG ? reinterpret_cast<KxTagItem*>(p2) : nullptr;
    // Lengths follow the creation's defaults, so that a list relying on them sends every knot.
    auto knots = [list](uint32_t countTag, uint32_t orderTag, uint32_t closedTag) {
        int64_t order = list ? int32_t(KxTagVal(list, orderTag, 4)) : 4;
        bool closed = list && KxTagVal(list, closedTag, 0) != 0;
        return cnumesKnotCount(kxItemCountOf(list, countTag), order, closed);
    };
    switch (item ? item->tag : 0) {
    case KxCNUA_Points:
        return kxItemArrayTag(
            method, p1, p2, item, KxFRBOCM_WRITEVECTOR4ARRAYTAG, KxFRBOCM_READVECTOR4ARRAYTAG,
            kxItemCountOf(list, KxCNUA_CountU) * kxItemCountOf(list, KxCNUA_CountV), sizeof(KxVECTOR4));
    case KxCNUA_KnotsU:
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITEFLOATARRAYTAG, KxFRBOCM_READFLOATARRAYTAG,
                              knots(KxCNUA_CountU, KxCNUA_OrderU, KxCNUA_ClosedU), sizeof(double));
    case KxCNUA_KnotsV:
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITEFLOATARRAYTAG, KxFRBOCM_READFLOATARRAYTAG,
                              knots(KxCNUA_CountV, KxCNUA_OrderV, KxCNUA_ClosedV), sizeof(double));
    case KxCNUA_CountU:
    case KxCNUA_CountV: return kxConvLongTag(method, p1, item);
    case KxCNUA_MaxDisplacement: return kxItemFloatTag(method, p1, p2, item);
    case KxCNUA_OrderU:
    case KxCNUA_OrderV:
    case KxCNUA_ClosedU:
    case KxCNUA_ClosedV:
    case KxCNUA_InvertTrims:
    case KxCNUA_TrimOperation:
    case KxCNUA_Quality:
    case KxCNUA_NoPhongCorrection: return kxItemByteTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t cnumesDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cnumesCreate(p1, p2, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return cnumesTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cnumesClass) cnumesClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCNumeshClass(KxApp* app) {
    if (cnumesClass && KxClassFind(KxCLID_CNUMESH) == cnumesClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterFrSurfClass(app) ||
        !KxRegisterSurfaceRationalBezierClass(app) || !KxRegisterSurfaceCubicSplineClass(app) ||
        !KxRegisterPHGMapClass(app))
        return 0;
    KxClass* cl = kxItemClass(KxCLID_CNUMESH, "kxcnumes", cnumesDispatcher);
    if (!cl) KX_FAIL("kxcnumes", __LINE__, 0, "kxcnumes: cannot create class %u", KxCLID_CNUMESH);
    cnumesClass = cl;
    return 1;
}
