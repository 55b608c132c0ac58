// Displacement of the cubic patch surface: the mask of the displaced patch, leaf nets moved by the
// material's bump height, and the tests that let camera and axis rays stop at their first crossing.
#include <cmath>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kxsbs3int.h"

namespace {

inline KxVECTOR sbs3dSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR sbs3dCross(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double sbs3dDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The 36 numbers of the corner pairs of the net's cells; 1 when all are above 0 or all are at most 0.
template <class F> int32_t sbs3dOneSided(const KxVECTOR* p, F value) {
    int32_t above = 0, below = 0;
    for (int32_t i = 0; i < 3; i++) {
        for (int32_t j = 0; j < 3; j++) {
            KxVECTOR r0 = sbs3dSub(p[4 * i + j + 1], p[4 * i + j]);
            KxVECTOR r1 = sbs3dSub(p[4 * i + 4 + j + 1], p[4 * i + 4 + j]);
            KxVECTOR c0 = sbs3dSub(p[4 * i + 4 + j], p[4 * i + j]);
            KxVECTOR c1 = sbs3dSub(p[4 * i + 4 + j + 1], p[4 * i + j + 1]);
            const double v[4] = {value(r0, c0, p[4 * i + j]), value(r0, c1, p[4 * i + j + 1]),
                                 value(r1, c0, p[4 * i + 4 + j]), value(r1, c1, p[4 * i + 5 + j])};
            for (double x : v)
                (x > 0 ? above : below)++;
        }
    }
    return above == 36 || below == 36 ? 1 : 0;
}

} // namespace

void kxSbs3MaskPoints(const KxVECTOR* p, double maxDisplacement, KxVECTOR* mask, KxVECTOR* mean) {
    KxVECTOR n[16];
    double len[16];
    for (int32_t i = 0; i < 4; i++) {
        for (int32_t j = 0; j < 4; j++) {
            int32_t k = j < 2 ? j : 2, r = i < 2 ? i : 2;
            KxVECTOR row = sbs3dSub(p[4 * i + k + 1], p[4 * i + k]);
            KxVECTOR col = sbs3dSub(p[4 * (r + 1) + j], p[4 * r + j]);
            n[4 * i + j] = sbs3dCross(row, col);
            len[4 * i + j] = std::sqrt(sbs3dDot(n[4 * i + j], n[4 * i + j]));
        }
    }
    KxVECTOR sum{0, 0, 0};
    for (int32_t i = 0; i < 4; i++) {
        for (int32_t j = 0; j < 4; j++) {
            KxVECTOR& v = n[4 * i + j];
            double& l = len[4 * i + j];
            if (l >= 1e-12) {
                sum = {sum.x + v.x, sum.y + v.y, sum.z + v.z};
                double f = maxDisplacement / l;
                v = {v.x * f, v.y * f, v.z * f};
                l = maxDisplacement;
                continue;
            }
            // A collapsed corner borrows the normal of the nearest usable point, ring by ring.
            bool found = false;
            for (int32_t ring = 1; ring <= 3 && !found; ring++) {
                auto usable = [&](int32_t h, int32_t g) {
                    if (found || h < 0 || h > 3 || g < 0 || g > 3 || !(len[4 * h + g] > 1e-12)) return;
                    double f = maxDisplacement / len[4 * h + g];
                    const KxVECTOR& w = n[4 * h + g];
                    v = {w.x * f, w.y * f, w.z * f};
                    found = true;
                };
                for (int32_t g = j - ring; g <= j + ring; g++)
                    usable(i - ring, g);
                for (int32_t g = j - ring; g <= j + ring; g++)
                    usable(i + ring, g);
                for (int32_t h = i - ring + 1; h <= i + ring - 1; h++)
                    usable(h, j - ring);
                for (int32_t h = i - ring + 1; h <= i + ring - 1; h++)
                    usable(h, j + ring);
            }
        }
    }
    for (int32_t k = 0; k < 16; k++) {
        mask[2 * k] = {p[k].x + n[k].x, p[k].y + n[k].y, p[k].z + n[k].z};
        mask[2 * k + 1] = {p[k].x - n[k].x, p[k].y - n[k].y, p[k].z - n[k].z};
    }
    if (mean) {
        double l = std::sqrt(sbs3dDot(sum, sum));
        *mean = l > 0 ? KxVECTOR{sum.x / l, sum.y / l, sum.z / l} : KxVECTOR{1, 0, 0};
    }
}

int32_t kxSbs3FacesOrigin(const KxVECTOR* p) {
    return sbs3dOneSided(p, [](const KxVECTOR& r, const KxVECTOR& c, const KxVECTOR& at) {
        return sbs3dDot(sbs3dCross(r, c), at);
    });
}

int32_t kxSbs3AxMonotone(const KxVECTOR* p) {
    return sbs3dOneSided(
        p, [](const KxVECTOR& r, const KxVECTOR& c, const KxVECTOR&) { return r.x * c.y - r.y * c.x; });
}

void kxSbs3DisplaceLeaf(KxSbs3Data* d, void* obj, KxRay* ray, KxPatchLeaf* leaf, KxVECTOR* net, double ub,
                        double vb) {
    KxRayHit* keptBest = ray->best;
    ray->best = ray->scratch;
    KxSbs3Hit* h = kxSbs3HitOf(ray->scratch);
    KxPatchLeaf* keptLeaf = h->leaf;
    if (!d->cornerNormals) {
        h->leaf = leaf;
        if (leaf->state == 0) leaf->net = net;
    }
    leaf->state = 1;
    void* parent = nullptr;
    KxGetAttrs(obj, KxFRHA_Parent, &parent, KxTAG_END);
    ray->scratch->object = parent;
    void* sample = ray->sample;
    double* normal = KxSurfSampleChannel(sample, kxSbs3.normalIndex);
    double* coords = KxSurfSampleChannel(sample, kxSbs3.ascIndex);
    double* rn = KxSurfSampleChannel(sample, kxSbs3.rnIndex);
    double* bump = KxSurfSampleChannel(sample, kxSbs3.bumpIndex);
    void* record[4] = {sample, nullptr, nullptr, ray->context};
    bool askObject = true;
    for (int32_t r = 0; normal && bump && r < 4; r++) {
        for (int32_t k = 0; k < 4; k++) {
            KxVECTOR& point = net[4 * r + k];
            h->lv = r;
            h->v = vb + r / 12.0;
            h->lu = k;
            h->u = ub + k / 12.0;
            ray->scratch->uv.x = d->uOffset + h->u * d->uScale;
            ray->scratch->uv.y = d->vOffset + h->v * d->vScale;
            KxSendMsgA3(obj, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(ray), 0, sample);
            if (coords) coords[0] = point.x, coords[1] = point.y, coords[2] = point.z;
            if (rn) *rn = normal[0] * ray->dir.x + normal[1] * ray->dir.y + normal[2] * ray->dir.z;
            *bump = 0;
            if (parent) KxSendMsgA3(parent, KxFROM_EVALUATE, kxSbs3.geomPhase, 0, record);
            if (askObject && !KxSendMsgA3(obj, KxFROM_EVALUATE, kxSbs3.geomPhase, 0, record))
                askObject = false;
            // The bounds hold the patch moved by at most MaxDisplacement either way.
            double dist =
                std::isnan(*bump) ? 0 : std::fmax(-d->maxDisplacement, std::fmin(*bump, d->maxDisplacement));
            point = {point.x + dist * normal[0], point.y + dist * normal[1], point.z + dist * normal[2]};
            *bump = 0;
        }
    }
    ray->best = keptBest;
    if (!d->cornerNormals) h->leaf = keptLeaf;
}
