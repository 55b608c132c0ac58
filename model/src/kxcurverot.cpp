// kxcurve rotation curves: three angle sub-curves interpolated as one axis and angle.
#include <algorithm>
#include <cmath>

#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kxcurveint.h"

namespace kxcurv {
namespace {

constexpr double kRotTwoPi = 6.2831853072;
constexpr double kRotPi = 3.1415926536;

// Angle of one sub-curve at x by straight lines, holding its end values outside.
double rotSample(const KxList* list, double x) {
    KxCurvePoint* left = nullptr;
    KxCurvePoint* first = First(list);
    if (!first) return 0;
    for (KxCurvePoint* p = first; p && p->x <= x; p = Next(p))
        left = p;
    if (!left) return first->y;
    KxCurvePoint* right = Next(left);
    if (!right || right->x - left->x <= 1e-6) return left->y;
    double u = (x - left->x) / (right->x - left->x);
    return (1 - u) * left->y + u * right->y;
}

// The merged key positions of the three sub-curves.
int rotMergeKeys(const CurveData* d, double* xs, int capacity) {
    KxCurvePoint* cur[3];
    for (int i = 0; i < 3; i++)
        cur[i] = First(&d->lists[i]);
    int count = 0;
    for (;;) {
        bool any = false;
        double x = 0;
        for (int i = 0; i < 3; i++)
            if (cur[i] && (!any || cur[i]->x < x)) {
                x = cur[i]->x;
                any = true;
            }
        if (!any) break;
        if (xs && count < capacity) xs[count] = x;
        count++;
        // "Not above" rather than "at or below": a NaN x moves on too, so the walk always ends.
        for (int i = 0; i < 3; i++)
            if (cur[i] && !(cur[i]->x > x)) cur[i] = Next(cur[i]);
    }
    return count;
}

// Keys (axis x, y, z, angle) at the merged positions, made continuous.
void rotKeyValues(const CurveData* d, const double* xs, KxVECTOR4* keys, int count) {
    for (int k = 0; k < count; k++) {
        double angles[3];
        for (int i = 0; i < 3; i++)
            angles[i] = rotSample(&d->lists[i], xs[k]);
        KxVECTOR axis{0, 0, 0};
        double angle =
            d->angleType == KxCURVANG_HPT ? KxHPTToAxAngle(&axis, angles) : KxHPBToAxAngle(&axis, angles);
        if (k > 0) {
            const KxVECTOR4& prev = keys[k - 1];
            double len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
            if (len < 1e-8) {
                axis = {prev.x, prev.y, prev.z};
            } else if (prev.x * axis.x + prev.y * axis.y + prev.z * axis.z < 0) {
                axis = {-axis.x, -axis.y, -axis.z};
                angle = kRotTwoPi - angle;
            }
            for (int guard = 0; guard < 1000 && std::fabs(angle - prev.w) > kRotPi; guard++)
                angle += prev.w > angle ? kRotTwoPi : -kRotTwoPi;
        }
        keys[k] = {axis.x, axis.y, axis.z, angle};
    }
    if (count > 1 && std::fabs(keys[0].w) < 1e-8) {
        keys[0].x = keys[1].x;
        keys[0].y = keys[1].y;
        keys[0].z = keys[1].z;
    }
}

// Which form the prepared slots hold.
enum class RotLayout { Keys, Nurbs, Chain };

RotLayout rotLayout(const CurveData* d) {
    if (d->knotCount[0] == d->evalCount[0]) return RotLayout::Keys;
    if (d->type == KxCURVTYPE_NURBS) return RotLayout::Nurbs;
    return RotLayout::Chain;
}

// Axis and angle at x inside the keys.
KxVECTOR4 rotInside(const CurveData* d, double x) {
    const KxVECTOR4* e = d->eval[0];
    const int n = d->evalCount[0];
    if (!e || n <= 0) return {0, 0, 0, 0};
    switch (rotLayout(d)) {
    case RotLayout::Keys: {
        const double* xs = d->knots[0];
        int lo = 0, hi = n - 1, k = -1;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (x < xs[mid])
                hi = mid - 1;
            else if (x >= xs[mid + 1])
                lo = mid + 1;
            else {
                k = mid;
                break;
            }
        }
        if (k < 0) k = std::clamp(lo, 0, n - 1);
        if (d->type == KxCURVTYPE_BOOLEAN || k == n - 1) return e[k];
        double dx = xs[k + 1] - xs[k];
        double u = dx != 0 ? (x - xs[k]) / dx : 0.0;
        const KxVECTOR4 &a = e[k], &b = e[k + 1];
        return {(1 - u) * a.x + u * b.x, (1 - u) * a.y + u * b.y, (1 - u) * a.z + u * b.z,
                (1 - u) * a.w + u * b.w};
    }
    case RotLayout::Nurbs: {
        int span = KxNuFindInterval(d->knots[0], x, 4, n, 0);
        KxVECTOR4 out{};
        KxNuEval4D(&out, e, d->knots[0], x, span, 4);
        return out;
    }
    case RotLayout::Chain: {
        const KxVECTOR4* e1 = d->eval[1];
        int segs = std::min((n - 1) / 3, e1 ? (d->evalCount[1] - 1) / 3 : 0);
        if (segs <= 0) return {e[0].y, e[0].z, e1 ? e1[0].y : 0, e1 ? e1[0].z : 0};
        int lo = 0, hi = segs - 1, j = -1;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (x < e[3 * mid].x)
                hi = mid - 1;
            else if (x > e[3 * mid + 3].x)
                lo = mid + 1;
            else {
                j = mid;
                break;
            }
        }
        if (j < 0) j = std::clamp(lo, 0, segs - 1);
        return {BezierValue(e + 3 * j, x, 1), BezierValue(e + 3 * j, x, 2), BezierValue(e1 + 3 * j, x, 1),
                BezierValue(e1 + 3 * j, x, 2)};
    }
    }
    return {0, 0, 0, 0};
}

void rotToAngles(const CurveData* d, const KxVECTOR4& v, double* angles) {
    KxVECTOR axis{v.x, v.y, v.z};
    if (d->angleType == KxCURVANG_HPT)
        KxAxAngleToHPT(angles, &axis, v.w);
    else
        KxAxAngleToHPB(angles, &axis, v.w);
}

// Smooth Bezier chain of G into slot, repaired by the kinds of sub-curve s.
bool rotChain(CurveData* d, int slot, int s, const KxVECTOR4* g, int count) {
    int n = 0;
    for (KxCurvePoint* p = First(&d->lists[s]); p; p = Next(p))
        n++;
    auto* kinds = static_cast<uint8_t*>(KxAllocMem(uint64_t(n) + 1, KxMEMF_CLEAR));
    if (!kinds) return false;
    int i = 0;
    for (KxCurvePoint* p = First(&d->lists[s]); p && i < n; p = Next(p))
        kinds[i++] = p->kind;
    bool ok = BuildChain(d, slot, g, count, kinds, n);
    KxFreeMem(kinds);
    return ok;
}

bool rotBuild(CurveData* d, const double* xs, const KxVECTOR4* keys, int count) {
    if (count < 3 || d->type == KxCURVTYPE_POLYLINE || d->type == KxCURVTYPE_BOOLEAN) {
        if (!SizeSlot(d, 0, count) || !SizeKnots(d, 0, count)) return false;
        for (int k = 0; k < count; k++) {
            d->eval[0][k] = keys[k];
            d->knots[0][k] = xs[k];
        }
        return true;
    }
    if (d->type == KxCURVTYPE_BEZIER) {
        if (!SizeSlot(d, 0, count) || !SizeSlot(d, 1, count) || !SizeKnots(d, 0, 0)) return false;
        for (int k = 0; k < count; k++) {
            d->eval[0][k] = {xs[k], keys[k].x, keys[k].y, 1};
            d->eval[1][k] = {xs[k], keys[k].z, keys[k].w, 1};
        }
        return true;
    }
    const int total = count + 2;
    auto* f = static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(total) * 2 * sizeof(KxVECTOR4), KxMEMF_CLEAR));
    if (!f) return false;
    KxVECTOR4* g = f + total;
    for (int k = 0; k < count; k++)
        f[k + 1] = keys[k];
    f[0] = f[1];
    f[count + 1] = f[count];
    auto mid = [](const KxVECTOR4& a, const KxVECTOR4& b) {
        return KxVECTOR4{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, (a.w + b.w) / 2};
    };
    f[1] = mid(f[0], f[2]);
    f[count] = mid(f[count - 1], f[count + 1]);
    bool ok;
    if (d->type == KxCURVTYPE_NURBS) {
        ok = SizeKnots(d, 0, count + 6) && SizeSlot(d, 0, count + 2);
        if (ok) {
            double* kn = d->knots[0];
            for (int i = 0; i < 4; i++) {
                kn[i] = xs[0];
                kn[count + 2 + i] = xs[count - 1];
            }
            for (int i = 1; i < count - 1; i++)
                kn[3 + i] = xs[i];
            ok = KxInverse4D(d->eval[0], f, kn, count - 1, 0, 0, 0) != 0;
        }
    } else {
        for (int k = 0; k < total; k++) {
            double x = xs[std::clamp(k - 1, 0, count - 1)];
            g[k] = {x, f[k].x, f[k].y, 1};
        }
        g[1].x = (g[1].x + g[2].x) / 2;
        g[count].x = (g[count].x + g[count - 1].x) / 2;
        ok = SizeKnots(d, 0, 0) && rotChain(d, 0, 0, g, count);
        if (ok) {
            for (int k = 0; k < total; k++) {
                g[k].y = f[k].z;
                g[k].z = f[k].w;
            }
            ok = rotChain(d, 1, 1, g, count);
        }
    }
    KxFreeMem(f);
    return ok;
}

} // namespace

bool PrepareRotation(CurveData* d) {
    const int count = rotMergeKeys(d, nullptr, 0);
    auto* xs = static_cast<double*>(KxAllocMem(uint64_t(std::max(count, 1)) * sizeof(double), KxMEMF_CLEAR));
    auto* keys =
        static_cast<KxVECTOR4*>(KxAllocMem(uint64_t(std::max(count, 1)) * sizeof(KxVECTOR4), KxMEMF_CLEAR));
    bool ok = xs && keys;
    if (ok) {
        rotMergeKeys(d, xs, count);
        rotKeyValues(d, xs, keys, count);
        ok = rotBuild(d, xs, keys, count);
    }
    if (ok) {
        RotLayout layout = rotLayout(d);
        if (count == 0) {
            d->rotStartX = d->rotEndX = 0;
        } else if (layout == RotLayout::Chain) {
            d->rotStartX = d->eval[0][0].x;
            d->rotEndX = d->eval[0][d->evalCount[0] - 1].x;
        } else {
            d->rotStartX = xs[0];
            d->rotEndX = xs[count - 1];
        }
        d->period[0] = std::max(d->rotEndX - d->rotStartX, 1e-6);
        d->prepared = 1;
        for (int i = 0; i < 3; i++)
            d->rotStartSlope[i] = d->rotEndSlope[i] = 0;
        double a[3], b[3];
        Rot(d, d->rotStartX, d->rotStartVal);
        for (int i = 0; i < 3; i++)
            d->rotEndVal[i] = d->rotStartVal[i];
        Rot(d, d->rotStartX + 1e-6, a);
        for (int i = 0; i < 3; i++)
            d->rotStartSlope[i] = (a[i] - d->rotStartVal[i]) / 1e-6;
        Rot(d, d->rotEndX, d->rotEndVal);
        Rot(d, d->rotEndX - 1e-6, b);
        for (int i = 0; i < 3; i++)
            d->rotEndSlope[i] = (d->rotEndVal[i] - b[i]) / 1e-6;
    }
    KxFreeMem(xs);
    KxFreeMem(keys);
    return ok;
}

bool Rot(CurveData* d, double x, double* angles) {
    if (!d->prepared && !Prepare(d)) return false;
    if (!(d->flags & kFlagRotation)) return false;
    const double x0 = d->rotStartX, x1 = d->rotEndX, period = d->period[0];
    for (int pass = 0; pass < 2; pass++) {
        const bool before = x<x0, after = x> x1;
        if (!before && !after) break;
        if (d->extrapolation == KxCURVEXT_LINEAR) {
            for (int i = 0; i < 3; i++)
                angles[i] = before ? d->rotStartVal[i] + (x - x0) * d->rotStartSlope[i]
                                   : d->rotEndVal[i] + (x - x1) * d->rotEndSlope[i];
            return true;
        }
        if (d->extrapolation != KxCURVEXT_REPEAT) {
            for (int i = 0; i < 3; i++)
                angles[i] = before ? d->rotStartVal[i] : d->rotEndVal[i];
            return true;
        }
        x = before ? x0 + period - std::fmod(x0 - x, period) : x0 + std::fmod(x - x0, period);
    }
    x = std::clamp(x, x0, std::max(x0, x1));
    rotToAngles(d, rotInside(d, x), angles);
    return true;
}

int32_t RotationPolyline(CurveData* d, int s, double* out, int32_t m) {
    if (s < 0 || s >= 3) return 0;
    const int n = d->evalCount[0];
    if (n <= 0 || !d->eval[0]) return 0;
    int32_t written = 0;
    double prev[3] = {0, 0, 0};
    auto put = [&](double x, const KxVECTOR4& v) {
        double a[3];
        rotToAngles(d, v, a);
        if (written > 0) {
            if (d->angleType == KxCURVANG_HPT)
                KxChooseNearestHPT(a, prev);
            else
                KxChooseNearestHPB(a, prev);
        }
        for (int i = 0; i < 3; i++)
            prev[i] = a[i];
        out[3 * written] = x;
        out[3 * written + 1] = a[s];
        written++;
    };
    const RotLayout layout = rotLayout(d);
    if (layout == RotLayout::Keys) {
        const double* xs = d->knots[0];
        if (d->type == KxCURVTYPE_BOOLEAN && n >= 3) {
            const int keys = std::max(1, std::min(n, (m - 1) / 2));
            put(xs[0], d->eval[0][0]);
            for (int k = 1; k < keys; k++) {
                put(xs[k], d->eval[0][k - 1]);
                put(xs[k], d->eval[0][k]);
            }
            return written;
        }
        for (int k = 0; k < n && written < m; k++)
            put(xs[k], d->eval[0][k]);
        return written;
    }
    if (layout == RotLayout::Nurbs) {
        const double* kn = d->knots[0];
        const int count = n - 2;
        const int a = m < 8 * (count + 2) ? m / (count + 3) : 8;
        for (int span = 3; span <= count + 1; span++)
            for (int b = 0; b < a && written < m; b++) {
                double x = kn[span] + (kn[span + 1] - kn[span]) * b / a;
                put(x, rotInside(d, x));
            }
        if (written < m) put(kn[n], rotInside(d, kn[n]));
        return written;
    }
    const KxVECTOR4* e = d->eval[0];
    const KxVECTOR4* e1 = d->eval[1];
    const int segs = std::min((n - 1) / 3, e1 ? (d->evalCount[1] - 1) / 3 : 0);
    if (segs <= 0) return 0;
    const int q = std::clamp((m - 1) / segs, 1, 16);
    const int64_t total = std::min<int64_t>(m, int64_t(segs) * q + 1);
    for (int j = 0; j < segs; j++)
        for (int i = 0; i < q; i++) {
            if (written >= total) return written;
            double x = e[3 * j].x + (e[3 * j + 3].x - e[3 * j].x) * i / q;
            put(x, rotInside(d, x));
        }
    if (written < total) {
        const KxVECTOR4& l0 = e[3 * segs];
        const KxVECTOR4& l1 = e1[3 * segs];
        put(l0.x, KxVECTOR4{l0.y, l0.z, l1.y, l1.z});
    }
    return written;
}

} // namespace kxcurv
