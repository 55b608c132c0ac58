// Evaluation of the NURBS mesh surface at a hit's patch parameters (normal, tangents, mapping coordinates,
// point channels, derivatives), the unit normals of its control points and the displacement of finest nets.
#include <cmath>
#include <cstring>
#include <utility>

#include "kx/kxrtshellids.h"
#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kxsrbezint.h"

namespace {

inline void srbezWeights(double s, double t, double w[4]) {
    w[0] = (1 - s) * (1 - t);
    w[1] = s * (1 - t);
    w[2] = (1 - s) * t;
    w[3] = s * t;
}

inline KxVECTOR4 srbezLerp(const KxVECTOR4& a, const KxVECTOR4& b, double u) {
    return {a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z), a.w + u * (b.w - a.w)};
}

inline KxVECTOR srbezCart(const KxVECTOR4& p) {
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}

// De Casteljau on n homogeneous points `stride` apart: the point at u, and the first point of the last
// level but one (the curve's first point when n = 2).
void KxRatBezHalfPair(const KxVECTOR4* curve, int32_t stride, int32_t n, double u, KxVECTOR4* first,
                      KxVECTOR4* point) {
    KxVECTOR4 buf[KxRATPATCH_MAXPOINTS];
    for (int32_t i = 0; i < n; i++)
        buf[i] = curve[i * stride];
    for (int32_t level = n - 1; level > 1; level--)
        for (int32_t i = 0; i < level; i++)
            buf[i] = srbezLerp(buf[i], buf[i + 1], u);
    *first = buf[0];
    *point = n > 1 ? srbezLerp(buf[0], buf[1], u) : buf[0];
}

// Mapping coordinates at (s, t): the corners' blend, or the offsets and scales.
KxVECTOR srbezUv(const KxSrbezData* d, double s, double t) {
    if (!d->cornerUv) return {d->uOffset + s * d->uScale, d->vOffset + t * d->vScale, 0};
    double w[4];
    srbezWeights(s, t, w);
    const double* c = d->cornerUv;
    return {w[0] * c[0] + w[1] * c[1] + w[2] * c[2] + w[3] * c[3],
            w[0] * c[4] + w[1] * c[5] + w[2] * c[6] + w[3] * c[7], 0};
}

// The patch point at (s, t) in cartesian form.
KxVECTOR srbezPoint(const KxSrbezData* d, const KxVECTOR4* weighted, double s, double t) {
    KxVECTOR4 p{0, 0, 0, 1};
    KxEvaluateBezierPatch4(&p, weighted, d->nu, d->nv, s, t);
    return srbezCart(p);
}

} // namespace

int64_t kxSrbezSurfacePoint(KxClass* cl, void* obj, KxSrbezData* d, int64_t p1, void* sample) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    if (!ray || !ray->best || !sample)
        KX_FAIL("kxsrbez", 130, 0, "kxsrbez: surface point without ray or sample");
    const KxSrbezHit* h = kxSrbezHitOf(ray->best);
    const double s = h->s, t = h->t;
    KxVECTOR n{0, 0, 0};
    if (d->cornerNormals) {
        double w[4];
        srbezWeights(s, t, w);
        for (int32_t i = 0; i < 4; i++) {
            const KxVECTOR& c = d->cornerNormals[i];
            n = {n.x + w[i] * c.x, n.y + w[i] * c.y, n.z + w[i] * c.z};
        }
    } else {
        const int32_t nu = d->nu, nv = d->nv;
        KxVECTOR4 net[KxRATPATCH_MAXPOINTS], q[KxRATPATCH_MAXPOINTS / 2 + 1], r[KxRATPATCH_MAXPOINTS / 2 + 1];
        KxLiftTo4DCopy(net, d->points, d->count);
        for (int32_t i = 0; i < nv; i++) {
            const KxVECTOR4* row = net + i * nu;
            if (s < 1e-8) {
                q[i] = {2 * row[0].x - row[1].x, 2 * row[0].y - row[1].y, 2 * row[0].z - row[1].z,
                        2 * row[0].w - row[1].w};
                r[i] = row[0];
            } else {
                KxRatBezHalfPair(row, 1, nu, s, &q[i], &r[i]);
            }
        }
        KxVECTOR4 qs, p, qt;
        if (t < 1e-8) {
            qs = q[0], p = r[0];
            qt = {2 * r[0].x - r[1].x, 2 * r[0].y - r[1].y, 2 * r[0].z - r[1].z, 2 * r[0].w - r[1].w};
        } else {
            KxVECTOR4 unused;
            KxRatBezHalfPair(q, 1, nv, t, &unused, &qs);
            KxRatBezHalfPair(r, 1, nv, t, &qt, &p);
        }
        KxVECTOR pc = srbezCart(p), a = srbezCart(qs), b = srbezCart(qt);
        KxVECTOR ts{pc.x - a.x, pc.y - a.y, pc.z - a.z}, tt{pc.x - b.x, pc.y - b.y, pc.z - b.z};
        if (double* o = KxSurfSampleChannel(sample, kxSrbez.horIndex)) o[0] = ts.x, o[1] = ts.y, o[2] = ts.z;
        if (double* o = KxSurfSampleChannel(sample, kxSrbez.verIndex)) o[0] = tt.x, o[1] = tt.y, o[2] = tt.z;
        n = {ts.y * tt.z - ts.z * tt.y, ts.z * tt.x - ts.x * tt.z, ts.x * tt.y - ts.y * tt.x};
    }
    double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len != 0) n = {n.x / len, n.y / len, n.z / len};
    if (double* o = KxSurfSampleChannel(sample, kxSrbez.normalIndex)) o[0] = n.x, o[1] = n.y, o[2] = n.z;
    KxVECTOR uv = d->cornerUv ? srbezUv(d, s, t) : KxVECTOR{ray->best->uv.x, ray->best->uv.y, 0};
    if (double* o = KxSurfSampleChannel(sample, kxSrbez.lscIndex)) o[0] = uv.x, o[1] = uv.y, o[2] = 0;
    KxSurfBlendPointAttrs(d->attrs, sample, s, t);
    return KxInheritA3(cl, obj, KxSURFM_EVALUATESURFACEPOINT, p1, 0, sample);
}

int64_t kxSrbezDerivate(void* obj, KxSrbezData* d, int64_t p1, int64_t p2, void* sampleB) {
    auto* ray = reinterpret_cast<KxRay*>(p1);
    void* samples[2] = {reinterpret_cast<void*>(p2), sampleB};
    if (!ray || !ray->best || !samples[0] || !samples[1])
        KX_FAIL("kxsrbez", 132, 0, "kxsrbez: derivatives without ray or samples");
    const KxSrbezHit* h = kxSrbezHitOf(ray->best);
    KxVECTOR4 net[KxRATPATCH_MAXPOINTS];
    KxLiftTo4DCopy(net, d->points, d->count);
    const double step = ray->deriveStep;
    const KxVECTOR p0 = srbezPoint(d, net, h->s, h->t);
    const double at[2][2] = {{h->s + step, h->t}, {h->s, h->t + step}};
    for (int32_t i = 0; i < 2; i++) {
        const double s = at[i][0], t = at[i][1];
        KxVECTOR uv = srbezUv(d, s, t);
        if (double* o = KxSurfSampleChannel(samples[i], kxSrbez.lscIndex)) o[0] = uv.x, o[1] = uv.y, o[2] = 0;
        KxSurfBlendPointAttrs(d->attrs, samples[i], s, t);
        if (double* o = KxSurfSampleChannel(samples[i], kxSrbez.ascIndex)) {
            KxVECTOR p = srbezPoint(d, net, s, t);
            o[0] += p.x - p0.x, o[1] += p.y - p0.y, o[2] += p.z - p0.z;
        }
    }
    return reinterpret_cast<intptr_t>(obj);
}

int32_t KxRatPatchNetNormals(const KxSrbezData* d, KxVECTOR* normals) {
    const int32_t nu = d->nu, nv = d->nv;
    if (nu < 2 || nv < 2) return 0;
    auto at = [d, nu](int32_t j, int32_t i) {
        const KxVECTOR4& p = d->points[i * nu + j];
        return KxVECTOR{p.x, p.y, p.z};
    };
    double len[KxRATPATCH_MAXPOINTS];
    for (int32_t i = 0; i < nv; i++) {
        for (int32_t j = 0; j < nu; j++) {
            int32_t je = j < nu - 1 ? j : nu - 2, jf = i < nv - 1 ? i : nv - 2;
            KxVECTOR a = at(je, i), b = at(je + 1, i), c = at(j, jf), e = at(j, jf + 1);
            KxVECTOR ev{b.x - a.x, b.y - a.y, b.z - a.z}, fv{e.x - c.x, e.y - c.y, e.z - c.z};
            KxVECTOR n{ev.y * fv.z - ev.z * fv.y, ev.z * fv.x - ev.x * fv.z, ev.x * fv.y - ev.y * fv.x};
            normals[i * nu + j] = n;
            len[i * nu + j] = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        }
    }
    const int32_t rings = (nu > nv ? nu : nv) - 1;
    for (int32_t i = 0; i < nv; i++) {
        for (int32_t j = 0; j < nu; j++) {
            const int32_t k = i * nu + j;
            if (len[k] >= 1e-12) {
                normals[k] = {normals[k].x / len[k], normals[k].y / len[k], normals[k].z / len[k]};
                len[k] = 1;
                continue;
            }
            // A collapsed edge: the nearest usable point, ring by ring.
            int32_t found = -1;
            for (int32_t r = 1; r <= rings && found < 0; r++) {
                auto usable = [&](int32_t jj, int32_t ii) {
                    if (found < 0 && len[ii * nu + jj] > 1e-12) found = ii * nu + jj;
                };
                int32_t j0 = j - r > 0 ? j - r : 0, j1 = j + r < nu - 1 ? j + r : nu - 1;
                int32_t i0 = i - r + 1 > 0 ? i - r + 1 : 0, i1 = i + r - 1 < nv - 1 ? i + r - 1 : nv - 1;
                if (i - r >= 0)
                    for (int32_t jj = j0; jj <= j1; jj++)
                        usable(jj, i - r);
                if (i + r < nv)
                    for (int32_t jj = j0; jj <= j1; jj++)
                        usable(jj, i + r);
                if (j - r >= 0)
                    for (int32_t ii = i0; ii <= i1; ii++)
                        usable(j - r, ii);
                if (j + r < nu)
                    for (int32_t ii = i0; ii <= i1; ii++)
                        usable(j + r, ii);
            }
            if (found >= 0) {
                const KxVECTOR& f = normals[found];
                double l = len[found];
                normals[k] = {f.x / l, f.y / l, f.z / l};
            }
        }
    }
    return 1;
}

void KxRatPatchDisplaceNet(void* obj, const KxSrbezData* d, KxRay* ray, KxVECTOR4* net, double s0,
                           double t0) {
    void* sample = ray->sample;
    if (!sample) return;
    KxRayHit* keep = ray->best;
    ray->best = ray->scratch;
    void* parent = nullptr;
    KxGetAttrs(obj, KxFRHA_Parent, &parent, KxTAG_END);
    ray->scratch->object = parent;
    double* normal = KxSurfSampleChannel(sample, kxSrbez.normalIndex);
    double* height = KxSurfSampleChannel(sample, kxSrbez.bumpIndex);
    double* point = KxSurfSampleChannel(sample, kxSrbez.ascIndex);
    double* rn = KxSurfSampleChannel(sample, kxSrbez.rnIndex);
    KxSrbezHit* h = kxSrbezHitOf(ray->best);
    void* record[4] = {sample, nullptr, nullptr, ray->context};
    for (int32_t i = 0; i < d->nv; i++) {
        h->t = t0 + i * d->dt;
        ray->best->uv.y = d->vOffset + h->t * d->vScale;
        for (int32_t j = 0; j < d->nu; j++) {
            h->s = s0 + j * d->ds;
            ray->best->uv.x = d->uOffset + h->s * d->uScale;
            KxVECTOR4& p = net[i * d->nu + j];
            KxSendMsgA3(obj, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(ray), 0, sample);
            if (point) point[0] = p.x, point[1] = p.y, point[2] = p.z;
            if (rn && normal)
                rn[0] = ray->dir.x * normal[0] + ray->dir.y * normal[1] + ray->dir.z * normal[2];
            if (parent) KxSendMsgA3(parent, KxFROM_EVALUATE, kxSrbez.phaseIndex, 0, record);
            KxSendMsgA3(obj, KxFROM_EVALUATE, kxSrbez.phaseIndex, 0, record);
            if (height && normal) {
                double e = *height < d->maxDisplacement ? *height : d->maxDisplacement;
                p.x += e * normal[0], p.y += e * normal[1], p.z += e * normal[2];
                *height = 0;
            }
        }
    }
    ray->best = keep;
}
