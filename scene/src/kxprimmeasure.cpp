// kxprim measures: size and centre of gravity from samples, volume and area of the object by ray casts.
#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxgeomask.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxprimint.h"

namespace {
constexpr uint32_t measEngineClass = 213; // KxCLID_FRENGINE
constexpr uint32_t measCurrentCameraDefined = 754528, measRenderMode = 754566;
constexpr uint32_t measBeginWorld = 754004, measEndWorld = 754005, measOptimizeHit = 754030,
                   measFindHit = 754028;
constexpr uint32_t measIsInside = 754027, measHitNormal = 754053;
constexpr uint32_t measComplexityU = 140530, measComplexityV = 140531;
constexpr uint32_t measCog = 1342317848; // KxPRIMA_CenterOfGravity

int32_t measAttr(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

int64_t measSize(void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no size to fill");
    int32_t nu = measAttr(obj, measComplexityU), nv = measAttr(obj, measComplexityV);
    nu = nu ? nu : 1, nv = nv ? nv : 1;
    bool cu = measAttr(obj, KxPRIMA_ClosedU) != 0, cv = measAttr(obj, KxPRIMA_ClosedV) != 0;
    KxVECTOR c = {0, 0, 0};
    KxGetAttrs(obj, measCog, &c, KxTAG_END);
    double best = 0;
    for (int32_t i = 0; i <= (cu ? nu - 2 : nu - 1); i++)
        for (int32_t j = 0; j <= (cv ? nv - 1 : nv); j++) {
            KxVECTOR uvw = {double(i) / nu, double(j) / nv, 0}, p{};
            if (!KxSendMsgA3(obj, KxPRIMM_EVALUATE, 0, reinterpret_cast<intptr_t>(&uvw), &p)) continue;
            KxVECTOR d = {p.x - c.x, p.y - c.y, p.z - c.z};
            best = std::fmax(best, PMul(&d, &d));
        }
    *static_cast<double*>(args) = std::sqrt(best);
    return 1;
}

int64_t measCentre(void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no point to fill");
    int32_t nu = measAttr(obj, measComplexityU), nv = measAttr(obj, measComplexityV);
    nu = nu ? nu : 1, nv = nv ? nv : 1;
    bool cu = measAttr(obj, KxPRIMA_ClosedU) != 0, cv = measAttr(obj, KxPRIMA_ClosedV) != 0;
    KxVECTOR sum = {0, 0, 0};
    int64_t n = 0;
    for (int32_t i = 0; i <= (cu ? nu - 1 : nu); i++)
        for (int32_t j = 0; j <= (cv ? nv - 1 : nv); j++) {
            KxVECTOR uvw = {double(i) / nu, double(j) / nv, 0}, p{};
            if (!KxSendMsgA3(obj, KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(&uvw), &p)) continue;
            VFAdd(&sum, &p);
            n++;
        }
    if (n) VFDiv(&sum, double(n));
    *static_cast<KxVECTOR*>(args) = sum;
    return reinterpret_cast<intptr_t>(obj);
}

struct MeasFrame {
    double box[6];
    KxVECTOR o, axis[3]; // object space in absolute coordinates, axes unnormalised
};

void measFrame(void* obj, MeasFrame& f) {
    KxSendMsgA3(obj, KxPRIMM_BOUNDINGBOX, 0, 0, f.box);
    KxCOORDSYS cs;
    KxCSIdentity(&cs);
    KxGetAttrs(obj, KxPRIMA_ObjectSpace, &cs, KxTAG_END);
    f.o = cs.origin, f.axis[0] = cs.xaxis, f.axis[1] = cs.yaxis, f.axis[2] = cs.zaxis;
}

KxVECTOR measScaled(const KxVECTOR& v, double k) {
    return KxVECTOR{v.x * k, v.y * k, v.z * k};
}

void* measEngine(void* obj) {
    int32_t v147 = 147, zero = 0;
    void* engine = KxObjectCreate(measEngineClass, 213500, &v147, 213501, 1, 213502, &zero, 213503, 0,
                                  measCurrentCameraDefined, 2, measRenderMode, 3, KxTAG_END);
    if (!engine) return nullptr;
    if (KxSendMsgA3(engine, measBeginWorld, 0, 0, nullptr)) {
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine)},
                            {KxPRIMA_RenderMode, 0, 2},
                            {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxPRIMM_RENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr);
        KxSendMsgA3(engine, measEndWorld, 0, 0, nullptr);
        KxSendMsgA3(engine, measOptimizeHit, 0, 0, nullptr);
    }
    return engine;
}

// The hits of one ray, at most limit of them.
int32_t measHits(void* engine, KxVECTOR start, const KxVECTOR& dir, KxVECTOR* hits, KxVECTOR* normals,
                 int32_t limit) {
    int32_t n = 0;
    while (n < limit) {
        KxVECTOR hit{};
        if (!KxSendMsgA3(engine, measFindHit, reinterpret_cast<intptr_t>(&start),
                         reinterpret_cast<intptr_t>(&dir), &hit))
            break;
        hits[n] = hit;
        normals[n] = KxVECTOR{0, 0, 0};
        KxSendMsgA3(engine, measHitNormal, 0, 0, &normals[n]);
        n++;
        start = KxVECTOR{hit.x + dir.x * 1e-8, hit.y + dir.y * 1e-8, hit.z + dir.z * 1e-8};
    }
    return n;
}

bool measInside(void* engine, const KxVECTOR& a, const KxVECTOR& b) {
    KxVECTOR mid = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    return KxSendMsgA3(engine, measIsInside, 0, 0, &mid) != 0;
}

// Rays along axis a over the grid of axes b and c; volume sums inside lengths, area counts faces.
double measPass(void* engine, const MeasFrame& f, int32_t a, int32_t b, int32_t c, int32_t n, bool area,
                bool skipInner) {
    KxVECTOR dir = f.axis[a];
    TNorm(&dir);
    KxVECTOR bu = f.axis[b], cu = f.axis[c], bn = bu, cn = cu;
    TNorm(&bn);
    TNorm(&cn);
    double sb = (f.box[2 * b + 1] - f.box[2 * b]) / n, sc = (f.box[2 * c + 1] - f.box[2 * c]) / n;
    std::vector<KxVECTOR> hits(size_t(n) + 10), normals(size_t(n) + 10);
    double total = 0;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++) {
            KxVECTOR start = f.o;
            KxVECTOR alongB = measScaled(bu, f.box[2 * b] + sb / 2 + j * sb);
            KxVECTOR alongC = measScaled(cu, f.box[2 * c] + sc / 2 + i * sc);
            KxVECTOR back = measScaled(dir, f.box[2 * a] - 0.1);
            VFAdd(&start, &alongB);
            VFAdd(&start, &alongC);
            VFAdd(&start, &back);
            int32_t k = measHits(engine, start, dir, hits.data(), normals.data(), n + 10);
            if (!area) {
                for (int32_t h = 1; h < k; h++)
                    if (measInside(engine, hits[h - 1], hits[h]))
                        total += VDist(&hits[h - 1], &hits[h]) + 1e-8;
                continue;
            }
            for (int32_t h = 0; h < k; h++) {
                KxVECTOR nrm = normals[h];
                double comp[3] = {std::fabs(PMul(&nrm, &bn)), std::fabs(PMul(&nrm, &cn)),
                                  std::fabs(PMul(&nrm, &dir))};
                if (!(comp[2] >= comp[0] && comp[2] >= comp[1])) continue;
                if (skipInner && h > 0 && h + 1 < k && measInside(engine, hits[h - 1], hits[h]) &&
                    measInside(engine, hits[h], hits[h + 1]))
                    continue;
                // The cell's two grid vectors projected along the ray onto the face's plane.
                KxVECTOR zero = {0, 0, 0}, pb = bu, pc = cu;
                KxLinePlaneHitAll(&pb, &bu, &dir, &zero, &nrm);
                KxLinePlaneHitAll(&pc, &cu, &dir, &zero, &nrm);
                KxVECTOR cross;
                total += VLen(VCross(&cross, &pb, &pc));
            }
        }
    return total * sb * sc;
}

int64_t measVolumeOrArea(void* obj, int64_t p1, int64_t p2, KxMsgArgs args, bool area) {
    if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no measure to fill");
    MeasFrame f;
    measFrame(obj, f);
    KxVECTOR e[3];
    for (int32_t k = 0; k < 3; k++)
        e[k] = measScaled(f.axis[k], f.box[2 * k + 1] - f.box[2 * k]);
    int32_t n = int32_t(p1);
    if (n <= 0) {
        KxVECTOR c;
        if (area) {
            double s = VLen(VCross(&c, &e[0], &e[1])) + VLen(VCross(&c, &e[1], &e[2])) +
                       VLen(VCross(&c, &e[2], &e[0]));
            *static_cast<double*>(args) = 2 * s;
        } else {
            *static_cast<double*>(args) = std::fabs(PMul(VCross(&c, &e[0], &e[1]), &e[2]));
        }
        return 1;
    }
    if (n > 4096) KX_FAIL("kxprim", __LINE__, 0, "kxprim: grid of %d cells per side is too fine", n);
    void* engine = measEngine(obj);
    if (!engine) return 0;
    double result = 0;
    if (area) {
        result = measPass(engine, f, 2, 0, 1, n, true, p2 == 1) +
                 measPass(engine, f, 1, 0, 2, n, true, p2 == 1) +
                 measPass(engine, f, 0, 1, 2, n, true, p2 == 1);
    } else {
        KxVECTOR z = f.axis[2], c;
        TNorm(&z);
        // The pass sums inside lengths times the cell sizes.
        double sum = measPass(engine, f, 2, 0, 1, n, false, false);
        result = std::fabs(PMul(VCross(&c, &f.axis[0], &f.axis[1]), &z)) * sum;
    }
    KxObjectDelete(engine);
    *static_cast<double*>(args) = result;
    return 1;
}
} // namespace

int64_t KxPrimMeasureMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                             bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_COMPUTESIZE: return measSize(obj, args);
    case KxPRIMM_COMPUTECOG: return measCentre(obj, args);
    case KxPRIMM_COMPUTEVOLUME: return measVolumeOrArea(obj, p1, p2, args, false);
    case KxPRIMM_COMPUTEAREA: return measVolumeOrArea(obj, p1, p2, args, true);
    case KxPRIMM_POINTAREAINDIRECTION:
        if (args) *static_cast<double*>(args) = 0.0001;
        return 1;
    case KxPRIMM_POINTWIDTHINDIRECTION:
        if (args) *static_cast<double*>(args) = 0.01;
        return 1;
    default: *handled = false; return 0;
    }
}
