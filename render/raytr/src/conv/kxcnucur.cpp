// kxcnucur: the NURBS curve item; curves that share one knot vector become tubes of cubic Bezier
// segments with end spheres, a Phong correction mapping and their point channels at the segment ends.
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxd.h"
#include "kx/kxsurf.h"
#include "kxconvint.h"

namespace {

KxClass* cnucurClass = nullptr;

// Control points of all curves together, and channels of a point channel record.
constexpr int64_t cnucurMaxPoints = 1 << 20;
constexpr int32_t cnucurMaxChannels = 1024;

// Blocks handed to the renderer: from its object allocator, or, without one, kept here and freed
// when the creation returns. Temporary buffers always come from here.
struct CnucurMem {
    KxAllocator* given = nullptr;
    KxAllocator tracker{};
    std::vector<void*> own;

    explicit CnucurMem(KxAllocator* alloc) : given(alloc && alloc->alloc ? alloc : nullptr) {
        tracker.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            return static_cast<CnucurMem*>(user)->temp(size);
        };
        tracker.userData = this;
    }
    ~CnucurMem() {
        for (void* b : own)
            KxFreeMem(b);
    }
    CnucurMem(const CnucurMem&) = delete;
    CnucurMem& operator=(const CnucurMem&) = delete;

    KxAllocator* objects() { return given ? given : &tracker; }
    void* temp(uint64_t size) {
        void* b = KxAllocMem(size ? size : 1, 0);
        if (b) own.push_back(b);
        return b;
    }
    void* object(uint64_t size) {
        KxAllocator* a = objects();
        return a->alloc(a->userData, size ? size : 1, 0, a);
    }
};

// Array tags read from a stream keep their element count + 1 in the item's pad word (callers' lists
// hold 0 there), so that counts from the same stream can be checked against what was read.
int64_t cnucurStreamed(const KxTagItem* item) {
    return item && item->pad ? int64_t(item->pad) - 1 : -1;
}

const double* cnucurDoublePtr(KxTagItem* tags, uint32_t tag) {
    KxTagItem* item = KxTagFind(tag, tags);
    return item ? reinterpret_cast<const double*>(item->value) : nullptr;
}

double cnucurDouble(KxTagItem* tags, uint32_t tag, double def) {
    const double* d = cnucurDoublePtr(tags, tag);
    return d ? *d : def;
}

KxVECTOR cnucurXyz(const KxVECTOR4& p) {
    return KxVECTOR{p.x, p.y, p.z};
}

KxVECTOR cnucurUnitDiff(const KxVECTOR& a, const KxVECTOR& b) {
    KxVECTOR d{a.x - b.x, a.y - b.y, a.z - b.z};
    VNorm(&d);
    return d;
}

KxVECTOR cnucurBlend(const KxVECTOR& a, const KxVECTOR& b, double t) {
    KxVECTOR v{(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z};
    VNorm(&v);
    return v;
}

// The checked input of one creation.
struct CnucurInput {
    const KxVECTOR4* points = nullptr;
    const double* knots = nullptr;
    int32_t count = 0, curves = 1, order = 4, quality = 2, spans = 0, bezCount = 0;
    bool closed = false;
    const double* startRadii = nullptr;
    const double* endRadii = nullptr;
    const KxPointChannelDesc* desc = nullptr;
};

// Point channels: the common data the segments share and per channel the Bezier values of all curves.
struct CnucurChannels {
    KxPointCommonData* common = nullptr;
    std::vector<KxVECTOR4*> bez;
};

// Reads and checks the tags. -> 1 ready, 2 nothing to send, 0 refused (error reported).
int32_t cnucurInput(KxTagItem* tags, CnucurInput* in) {
    int64_t count = int32_t(kxConvLong(tags, KxCNUCA_Count, 0));
    int64_t curves = int32_t(kxConvLong(tags, KxCNUCA_Curves, 1));
    int64_t order = int32_t(kxConvLong(tags, KxCNUCA_Order, 4));
    in->closed = kxConvLong(tags, KxCNUCA_Closed, 0) != 0;
    in->quality = int32_t(kxConvLong(tags, KxCNUCA_Quality, 2));
    if (order < 4 || count < 4 || curves < 1) return 2;
    if (order > 4) order = 4;
    if (count > cnucurMaxPoints || count * curves > cnucurMaxPoints)
        KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: %lld curves of %lld points are too many",
                static_cast<long long>(curves), static_cast<long long>(count));
    KxTagItem* pointsItem = KxTagFind(KxCNUCA_Points, tags);
    KxTagItem* knotsItem = KxTagFind(KxCNUCA_Knots, tags);
    if (!pointsItem || !pointsItem->value)
        KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: tag KxCNUCA_Points missing");
    if (!knotsItem || !knotsItem->value)
        KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: tag KxCNUCA_Knots missing");
    int64_t knotCount = in->closed ? count + 2 * order - 1 : count + order;
    int64_t have = cnucurStreamed(pointsItem);
    if (have >= 0 && have < count * curves)
        KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: KxCNUCA_Points holds %lld points, %lld needed",
                static_cast<long long>(have), static_cast<long long>(count * curves));
    have = cnucurStreamed(knotsItem);
    if (have >= 0 && have < knotCount)
        KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: KxCNUCA_Knots holds %lld knots, %lld needed",
                static_cast<long long>(have), static_cast<long long>(knotCount));
    const auto* knots = reinterpret_cast<const double*>(knotsItem->value);
    for (int64_t i = 0; i < knotCount; i++)
        if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1]))
            KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: KxCNUCA_Knots are not ascending at knot %lld",
                    static_cast<long long>(i));
    const int64_t spans = in->closed ? count : count - order + 1;
    if (!(knots[order - 1 + spans] > knots[order - 1]))
        KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: KxCNUCA_Knots span no range");
    const uint32_t radiiTags[2] = {KxCNUCA_StartRadii, KxCNUCA_EndRadii};
    const double* radii[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; i++) {
        KxTagItem* item = KxTagFind(radiiTags[i], tags);
        if (!item || !item->value) continue;
        have = cnucurStreamed(item);
        if (have >= 0 && have < curves)
            KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: %s holds %lld radii for %lld curves",
                    i ? "KxCNUCA_EndRadii" : "KxCNUCA_StartRadii", static_cast<long long>(have),
                    static_cast<long long>(curves));
        radii[i] = reinterpret_cast<const double*>(item->value);
    }
    auto* desc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (desc && desc->count > 0) {
        if (desc->count > cnucurMaxChannels || !desc->types || !desc->values)
            KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: bad point channel record (%d channels)", desc->count);
        if (desc->pointCount < count * curves)
            KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: point channels of %d points for %lld control points",
                    desc->pointCount, static_cast<long long>(count * curves));
        for (int32_t i = 0; i < desc->count; i++)
            if (!desc->values[i])
                KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: point channel %d without values", i);
        in->desc = desc;
    }
    in->points = reinterpret_cast<const KxVECTOR4*>(pointsItem->value);
    in->knots = knots;
    in->count = int32_t(count);
    in->curves = int32_t(curves);
    in->order = int32_t(order);
    in->spans = int32_t(spans);
    in->bezCount = in->spans * (in->order - 1) + 1;
    in->startRadii = radii[0];
    in->endRadii = radii[1];
    return 1;
}

// The channels' common data and Bezier values (before anything is sent). -> false on failure.
bool cnucurChannels(const CnucurInput& in, CnucurMem& mem, CnucurChannels* ch) {
    const KxPointChannelDesc* desc = in.desc;
    ch->common = static_cast<KxPointCommonData*>(mem.object(sizeof(KxPointCommonData)));
    if (!ch->common) KX_FAIL("kxcnucur", __LINE__, false, "kxcnucur: no memory for the point channels");
    std::memset(ch->common, 0, sizeof(KxPointCommonData));
    if (!KxInitPointCommonData(mem.objects(), desc, ch->common))
        KX_FAIL("kxcnucur", __LINE__, false, "kxcnucur: the point channels cannot be set up");
    const int32_t rowCount = in.closed ? in.count + in.order - 1 : in.count;
    auto* row = static_cast<KxVECTOR4*>(mem.temp(uint64_t(rowCount) * sizeof(KxVECTOR4)));
    if (!row) KX_FAIL("kxcnucur", __LINE__, false, "kxcnucur: no memory for the point channels");
    ch->bez.assign(size_t(desc->count), nullptr);
    for (int32_t i = 0; i < desc->count; i++) {
        const int32_t dim = ch->common->elements[i];
        if (dim < 0 || dim > 4)
            KX_FAIL("kxcnucur", __LINE__, false, "kxcnucur: point channel %d has %d values per point", i,
                    dim);
        auto* bez = static_cast<KxVECTOR4*>(
            mem.temp(uint64_t(in.curves) * uint64_t(in.bezCount) * sizeof(KxVECTOR4)));
        if (!bez) KX_FAIL("kxcnucur", __LINE__, false, "kxcnucur: no memory for the point channels");
        std::memset(bez, 0, uint64_t(in.curves) * uint64_t(in.bezCount) * sizeof(KxVECTOR4));
        ch->bez[size_t(i)] = bez;
        if (dim == 0) continue;
        const double* values = desc->values[i];
        for (int32_t c = 0; c < in.curves; c++) {
            for (int32_t k = 0; k < rowCount; k++) {
                int64_t from = int64_t(c) * in.count + (k < in.count ? k : k - in.count);
                double* slot = &row[k].x;
                for (int32_t e = 0; e < 4; e++)
                    slot[e] = e < dim ? values[from * dim + e] : 0;
                row[k].w = dim < 4 ? 1 : row[k].w;
            }
            for (int32_t e = 0; e < dim && e < 3; e++) {
                if (!desc->wrapMasks || !desc->wrapOffsets || !desc->wrapPeriods ||
                    !((desc->wrapMasks[i] >> e) & 1))
                    continue;
                const double* base = &desc->wrapOffsets[i].x;
                const double* period = &desc->wrapPeriods[i].x;
                KxRemapModulo(&row[0].x + e, rowCount, 4, base[e], period[e]);
            }
            if (!KxNuToBezier(bez + int64_t(c) * in.bezCount, row, in.knots, rowCount, in.order, 0, 1, 1))
                KX_FAIL("kxcnucur", __LINE__, false, "kxcnucur: point channel %d has no Bezier form", i);
        }
    }
    return true;
}

// The point render attributes of one segment: the channel values at its two ends.
KxPointRenderAttrs* cnucurSegmentAttrs(const CnucurInput& in, CnucurMem& mem, const CnucurChannels& ch,
                                       int64_t first, bool startCut, double k, bool endCut, double h) {
    auto* rec = static_cast<KxPointRenderAttrs*>(mem.object(sizeof(KxPointRenderAttrs)));
    if (!rec) return nullptr;
    const int32_t n = in.desc->count;
    rec->values = static_cast<double**>(mem.object(uint64_t(n) * sizeof(double*)));
    rec->common = ch.common;
    rec->extra = nullptr;
    if (!rec->values) return nullptr;
    for (int32_t i = 0; i < n; i++) {
        const int32_t dim = ch.common->elements[i];
        auto* v = static_cast<double*>(mem.object(uint64_t(2 * (dim > 0 ? dim : 1)) * sizeof(double)));
        if (!v) return nullptr;
        rec->values[i] = v;
        const double* a = &ch.bez[size_t(i)][first].x;
        const double* b = &ch.bez[size_t(i)][first + 3].x;
        for (int32_t e = 0; e < dim; e++) {
            double s = a[e], t = b[e];
            if (startCut) s = (1 - k) * s + k * t;
            if (endCut) t = (1 - h) * s + h * t;
            v[e] = s;
            v[dim + e] = t;
        }
    }
    return rec;
}

int64_t cnucurCreate(int64_t renderer, int64_t allocWord, KxTagItem* tags) {
    CnucurInput in;
    int32_t ready = cnucurInput(tags, &in);
    if (ready != 1) return ready == 2 ? 1 : 0;
    CnucurMem mem(reinterpret_cast<KxAllocator*>(allocWord));
    CnucurChannels ch;
    if (in.desc && !cnucurChannels(in, mem, &ch)) return 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    kxConvGetTransform(r);
    if (!kxConvOpenInverse(r)) return kxConvFinish(r); // refused, or singular: nothing to fold into

    double s = cnucurDouble(tags, KxCNUCA_Start, 0);
    if (s >= 1) s = 0.99999;
    double e = cnucurDouble(tags, KxCNUCA_End, 1);
    if (!(s < e)) e = s + 1e-4;
    const double r0 = cnucurDouble(tags, KxCNUCA_StartRadius, 0.001);
    const double r1 = cnucurDouble(tags, KxCNUCA_EndRadius, 0.001);

    // The up vector, from the first leg of the points as given.
    KxVECTOR lead = cnucurUnitDiff(cnucurXyz(in.points[1]), cnucurXyz(in.points[0]));
    KxVECTOR up{0, 0, 0};
    bool haveUp = kxConvVec(tags, KxCNUCA_Up, &up);
    if (!haveUp || std::fabs(PMul(&up, &lead)) > 0.99999999) {
        KxVECTOR other;
        VGetPerpVect(&lead, &up, &other);
    } else {
        VOrtUnit(&up, &up, &lead);
        VNorm(&up);
    }

    // Phong correction; the product is taken in doubles, where a 32-bit one would overflow.
    const double denominator = double(in.quality) * in.quality * in.quality * in.count;
    double angle = denominator != 0 ? (in.closed ? 4.5 : 3.0) / denominator : 0.3;
    if (angle > 0.3) angle = 0.3;
    if (angle > 1e-5 && !r.failed) {
        int64_t slots[] = {KxPHGMAPA_Angle,     reinterpret_cast<intptr_t>(&angle),
                           KxFRMA_SrcBaseClass, int64_t(KxCLID_FRMATBASE),
                           KxFRMA_Priority,     1,
                           KxTAG_END,           0};
        if (!KxSendMsgA3(r.ren, KxFRM_BEGINMAPPING, KxCLID_PHGMAP, 0, slots) ||
            !KxSendMsgA3(r.ren, KxFRM_ENDMAPPING, 0, 0, nullptr))
            r.failed = true;
    }
    if (r.failed) return kxConvFinish(r), 0;

    // Bezier control points of every curve, folded into world coordinates.
    const int32_t S = in.bezCount;
    auto* bez = static_cast<KxVECTOR4*>(mem.temp(uint64_t(in.curves) * uint64_t(S) * sizeof(KxVECTOR4)));
    auto* copy =
        r.haveMatrix ? static_cast<KxVECTOR4*>(mem.temp(uint64_t(in.count) * sizeof(KxVECTOR4))) : nullptr;
    if (!bez || (r.haveMatrix && !copy)) {
        kxConvFinish(r);
        KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: no memory for %d curves of %d points", in.curves,
                in.count);
    }
    for (int32_t c = 0; c < in.curves; c++) {
        const KxVECTOR4* src = in.points + int64_t(c) * in.count;
        if (copy) {
            for (int32_t k = 0; k < in.count; k++) {
                KxVECTOR p = cnucurXyz(src[k]);
                KxMxFTransform(&p, &r.m);
                copy[k] = KxVECTOR4{p.x, p.y, p.z, src[k].w};
            }
            src = copy;
        }
        if (!KxNuToBezier(bez + int64_t(c) * S, src, in.knots, in.count, in.order, in.closed ? 1 : 0, 1, 1)) {
            kxConvFinish(r);
            KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: curve %d has no Bezier form", c);
        }
    }

    // The continued list: displacement, name and the segment's channel values.
    KxTagItem more[4] = {};
    int32_t entries = 0;
    const double* maxDisp = cnucurDoublePtr(tags, KxCNUCA_MaxDisplacement);
    const bool D = maxDisp && *maxDisp > 1e-8;
    if (D) {
        more[entries++] = {KxSCBTUBEA_MaxDisplacement, 0, reinterpret_cast<intptr_t>(maxDisp)};
        const auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxCNUCA_Name, 0));
        if (name && *name) {
            size_t len = std::strlen(name);
            auto* own = static_cast<char*>(mem.object(len + 1));
            if (!own) {
                kxConvFinish(r);
                KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: no memory for the name");
            }
            std::memcpy(own, name, len + 1);
            more[entries++] = {KxSCBTUBEA_RadiusChannelRef, 0, reinterpret_cast<intptr_t>(own)};
        }
    }
    KxTagItem* attrsEntry = in.desc ? &more[entries++] : nullptr;
    if (attrsEntry) *attrsEntry = {KxFRSURFA_PointRenderAttrs, 0, 0};

    const double K0 = in.knots[in.order - 1], K1 = in.knots[in.order - 1 + in.spans];
    for (int32_t c = 0; c < in.curves && !r.failed; c++) {
        const KxVECTOR4* G = bez + int64_t(c) * S;
        const double L = in.startRadii ? in.startRadii[c] : r0;
        const double R = in.endRadii ? in.endRadii[c] : r1;
        const double dr = (R - L) / in.spans;
        const bool varies = std::fabs(R - L) > 1e-8;
        uint8_t F = 0;
        if (in.closed)
            F = D || varies ? 3 : 0;
        else
            F = uint8_t((L > 1e-8 || D ? 1 : 0) | (R > 1e-8 || D ? 4 : 0) | (D || varies ? 2 : 0));
        KxVECTOR t0 = cnucurUnitDiff(cnucurXyz(G[1]), cnucurXyz(G[0]));
        KxVECTOR N0;
        VOrtUnit(&N0, &up, &t0);
        VNorm(&N0);
        double Ls = L;
        KxVECTOR p = in.closed ? cnucurUnitDiff(cnucurXyz(G[S - 1]), cnucurXyz(G[S - 2])) : t0;
        uint8_t lastA = 0;
        for (int32_t j = 0; j < in.spans && !r.failed; j++) {
            double uj = (in.knots[in.order - 1 + j] - K0) / (K1 - K0);
            double duj = (in.knots[in.order + j] - in.knots[in.order - 1 + j]) / (K1 - K0);
            double Re = (j + 1) * dr + L;
            const int64_t first = int64_t(c) * S + int64_t(j) * (in.order - 1);
            KxVECTOR O[4];
            for (int32_t k = 0; k < 4; k++)
                O[k] = cnucurXyz(bez[first + k]);
            KxVECTOR leg{O[3].x - O[2].x, O[3].y - O[2].y, O[3].z - O[2].z};
            if (VLen(&leg) < 1e-8 && VDist(&O[0], &O[3]) < 1e-8) continue; // a point: the frame stays
            KxVECTOR t1 = leg;
            VNorm(&t1);
            KxMATRIX turn;
            KxMxRotate2VUnit(&turn, &t0, &t1, VIdentityY());
            KxVECTOR N1;
            KxMxTransformL(&N1, &turn, &N0);
            if (!(uj + 1e-8 > e || s > uj + duj - 1e-8)) {
                uint8_t A = j == 0 ? uint8_t(F & 3) : (F & 2) ? uint8_t(lastA | 3) : uint8_t(0);
                if (j == in.spans - 1) A |= F & 4;
                if (!(A & 1) && std::fabs(PMul(&t0, &p)) > 0.001) A |= 1;
                p = t1;
                bool startCut = false, endCut = false;
                double k = 0, h = 1;
                KxVECTOR half[7];
                if (s > uj + 1e-8 && uj + duj > s + 1e-8) {
                    startCut = true;
                    k = (s - uj) / duj;
                    KxSubdivideCubicBezier3D(half, O, k);
                    for (int32_t i = 0; i < 4; i++)
                        O[i] = half[3 + i];
                    N0 = cnucurBlend(N0, N1, k);
                    A |= F & 3;
                    Ls = k * Re + (1 - k) * Ls;
                    duj = duj + uj - s;
                    uj = s;
                }
                if (e > uj + 1e-8 && uj + duj > e + 1e-8) {
                    endCut = true;
                    h = (e - uj) / duj;
                    KxSubdivideCubicBezier3D(half, O, h);
                    for (int32_t i = 0; i < 4; i++)
                        O[i] = half[i];
                    N1 = cnucurBlend(N0, N1, h);
                    A |= F & 4;
                    Re = h * Re + (1 - h) * Ls;
                    duj = e - uj;
                }
                lastA = A;
                if (attrsEntry) {
                    KxPointRenderAttrs* rec = cnucurSegmentAttrs(in, mem, ch, first, startCut, k, endCut, h);
                    if (!rec) {
                        kxConvFinish(r);
                        KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: no memory for the segment's channels");
                    }
                    attrsEntry->value = reinterpret_cast<intptr_t>(rec);
                }
                if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SCBTUBE, KxSCBTUBEA_Points, O,
                                KxSCBTUBEA_Subdivision, in.quality, KxSCBTUBEA_StartUp, &N0, KxSCBTUBEA_EndUp,
                                &N1, KxSCBTUBEA_UOffset, &uj, KxSCBTUBEA_UScale, &duj, KxSCBTUBEA_StartRadius,
                                &Ls, KxSCBTUBEA_EndRadius, &Re, KxSCBTUBEA_Caps, A, KxTAG_MORE, more,
                                KxTAG_END))
                    kxConvEnd(r);
            }
            t0 = t1;
            N0 = N1;
            Ls = Re;
        }
    }
    return kxConvFinish(r);
}

// ---- tag streaming ----

// Records the size of the block a typed reader takes, to learn the element count it read.
struct CnucurSpy {
    KxAllocator self{};
    KxAllocator* real = nullptr;
    uint64_t size = 0;
};

void* cnucurSpyAlloc(void* user, uint64_t size, int32_t flags, KxAllocator*) {
    auto* spy = static_cast<CnucurSpy*>(user);
    spy->size = size;
    KxAllocator* a = spy->real;
    return a && a->alloc ? a->alloc(a->userData, size, flags, a) : KxAllocMem(size, flags);
}

int64_t cnucurReadArray(uint32_t method, int64_t stream, int64_t p2, KxTagItem* item, uint64_t elementSize) {
    CnucurSpy spy;
    spy.real = reinterpret_cast<KxAllocator*>(p2);
    spy.self.alloc = cnucurSpyAlloc;
    spy.self.userData = &spy;
    item->pad = 0;
    if (!KxSendClassMsgA3(KxCLID_FRBASEOBJECT, method, stream, reinterpret_cast<intptr_t>(&spy.self), item))
        return 0;
    item->pad = uint32_t(spy.size / elementSize + 1);
    return 1;
}

// The count an array is written with: the list's count, never more than a stream gave the array.
int64_t cnucurWriteArray(uint32_t method, int64_t stream, KxTagItem* item, int64_t count) {
    if (count < 0) count = 0;
    int64_t have = cnucurStreamed(item);
    if (have >= 0 && count > have) count = have;
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, method, stream, count, item);
}

int64_t cnucurTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < KxCNUCA_Points || item->tag > KxCNUCA_MaxDisplacement)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    const bool write = method == KxFRBOCM_WRITETAG;
    auto* list = write ? reinterpret_cast<KxTagItem*>(p2) : nullptr;
    auto listLong = [list](uint32_t tag, int64_t def) {
        return list ? int64_t(int32_t(KxTagVal(list, tag, def))) : def;
    };
    switch (item->tag) {
    case KxCNUCA_Points:
        if (write)
            return cnucurWriteArray(KxFRBOCM_WRITEVECTOR4ARRAYTAG, p1, item,
                                    listLong(KxCNUCA_Count, 0) * listLong(KxCNUCA_Curves, 1));
        return cnucurReadArray(KxFRBOCM_READVECTOR4ARRAYTAG, p1, p2, item, sizeof(KxVECTOR4));
    case KxCNUCA_Knots:
        if (write) {
            int64_t count = listLong(KxCNUCA_Count, 0), order = listLong(KxCNUCA_Order, 1);
            bool closed = listLong(KxCNUCA_Closed, 0) != 0;
            return cnucurWriteArray(KxFRBOCM_WRITEFLOATARRAYTAG, p1, item,
                                    closed ? count + 2 * order - 1 : count + order);
        }
        return cnucurReadArray(KxFRBOCM_READFLOATARRAYTAG, p1, p2, item, sizeof(double));
    case KxCNUCA_StartRadii:
    case KxCNUCA_EndRadii:
        if (write)
            return cnucurWriteArray(KxFRBOCM_WRITEFLOATARRAYTAG, p1, item, listLong(KxCNUCA_Curves, 0));
        return cnucurReadArray(KxFRBOCM_READFLOATARRAYTAG, p1, p2, item, sizeof(double));
    case KxCNUCA_Count:
    case KxCNUCA_Curves:
    case KxCNUCA_Order:
    case KxCNUCA_Closed:
    case KxCNUCA_Quality: return kxConvLongTag(method, p1, item);
    case KxCNUCA_Name: {
        const auto* name = reinterpret_cast<const char*>(item->value);
        if (write && (!name || !*name)) return 1;
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, write ? KxFRBOCM_WRITESTRINGTAG : KxFRBOCM_READSTRINGTAG,
                                p1, write ? 0 : p2, item);
    }
    case KxCNUCA_Up:
        if (write && !item->value) return 1;
        return kxConvVectorTag(method, p1, p2, item);
    default: // the single doubles
        if (write && !item->value) return 1;
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG,
                                p1, write ? 0 : p2, item);
    }
}

int64_t cnucurDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cnucurCreate(p1, p2, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return cnucurTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cnucurClass) cnucurClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCNuCurveClass(KxApp* app) {
    if (cnucurClass && KxClassFind(KxCLID_CNUCURVE) == cnucurClass) return 1;
    if (!KxRegisterFrSurfClass(app) || !KxRegisterSurfaceCubicBezierTubeClass(app) ||
        !KxRegisterPHGMapClass(app))
        return 0;
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_FRSURFACE), KxCLID_CNUCURVE, cnucurDispatcher, 0, KxRCA_Name, "kxcnucur",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) KX_FAIL("kxcnucur", __LINE__, 0, "kxcnucur: cannot create class %u", KxCLID_CNUCURVE);
    cnucurClass = cl;
    return 1;
}
