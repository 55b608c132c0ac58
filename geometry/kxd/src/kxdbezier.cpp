// Bezier curves, patches and volumes, and the interpolating bicubic of height samples.
#include <algorithm>

#include "kxdint.h"

using namespace kxd;

namespace {

// Bernstein values of degree n at t (n <= kMaxBezier).
constexpr int kMaxBezier = 64;
void Bernstein(int n, double t, double* b) {
    b[0] = 1.0;
    const double s = 1.0 - t;
    for (int j = 1; j <= n; j++) {
        double saved = 0.0;
        for (int k = 0; k < j; k++) {
            double tmp = b[k];
            b[k] = saved + s * tmp;
            saved = t * tmp;
        }
        b[j] = saved;
    }
}

double CatmullRom(double p0, double p1, double p2, double p3, double t) {
    return 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
}

} // namespace

KX_API double KxEvaluateBezier1D(double b0, double b1, double b2, double b3, double t) {
    return KxBezierCubic1D(b0, b1, b2, b3, t);
}

KX_API double KxEvalDeriveBezier1D(double* derivative, double b0, double b1, double b2, double b3, double t) {
    return KxBezierCubicDerive1D(derivative, b0, b1, b2, b3, t);
}

KX_API KxVECTOR* KxEvaluateBezierVector(KxVECTOR* result, const KxVECTOR* p0, const KxVECTOR* p1,
                                        const KxVECTOR* p2, const KxVECTOR* p3, double t) {
    if (!result || !p0 || !p1 || !p2 || !p3) KXD_FAIL(result, "KxEvaluateBezierVector: missing point");
    *result = {KxEvaluateBezier1D(p0->x, p1->x, p2->x, p3->x, t),
               KxEvaluateBezier1D(p0->y, p1->y, p2->y, p3->y, t),
               KxEvaluateBezier1D(p0->z, p1->z, p2->z, p3->z, t)};
    return result;
}

KX_API KxVECTOR4* KxEvaluateBezierVector4(KxVECTOR4* result, const KxVECTOR4* p0, const KxVECTOR4* p1,
                                          const KxVECTOR4* p2, const KxVECTOR4* p3, double t) {
    if (!result || !p0 || !p1 || !p2 || !p3) KXD_FAIL(result, "KxEvaluateBezierVector4: missing point");
    *result = {
        KxEvaluateBezier1D(p0->x, p1->x, p2->x, p3->x, t), KxEvaluateBezier1D(p0->y, p1->y, p2->y, p3->y, t),
        KxEvaluateBezier1D(p0->z, p1->z, p2->z, p3->z, t), KxEvaluateBezier1D(p0->w, p1->w, p2->w, p3->w, t)};
    return result;
}

KX_API int32_t KxSubdivideCubicBezier1D(double* out, const double* in, double t) {
    if (!out || !in) KXD_FAIL(0, "KxSubdivideCubicBezier1D: missing values");
    const double a = in[0] + (in[1] - in[0]) * t, b = in[1] + (in[2] - in[1]) * t,
                 c = in[2] + (in[3] - in[2]) * t;
    const double ab = a + (b - a) * t, bc = b + (c - b) * t;
    const double m = ab + (bc - ab) * t;
    const double b0 = in[0], b3 = in[3];
    out[0] = b0;
    out[1] = a;
    out[2] = ab;
    out[3] = m;
    out[4] = bc;
    out[5] = c;
    out[6] = b3;
    return 1;
}

KX_API int32_t KxSubdivideCubicBezier3D(KxVECTOR* out, const KxVECTOR* in, double t) {
    if (!out || !in) KXD_FAIL(0, "KxSubdivideCubicBezier3D: missing points");
    double src[3][4], dst[3][7];
    for (int i = 0; i < 4; i++) {
        src[0][i] = in[i].x;
        src[1][i] = in[i].y;
        src[2][i] = in[i].z;
    }
    for (int c = 0; c < 3; c++)
        KxSubdivideCubicBezier1D(dst[c], src[c], t);
    for (int i = 0; i < 7; i++)
        out[i] = {dst[0][i], dst[1][i], dst[2][i]};
    return 1;
}

KX_API KxVECTOR* KxEvaluateBezierPatch(KxVECTOR* result, const KxVECTOR* points, double u, double v) {
    if (!result || !points) KXD_FAIL(result, "KxEvaluateBezierPatch: missing points");
    double bu[4], bv[4];
    Bernstein(3, u, bu);
    Bernstein(3, v, bv);
    KxVECTOR sum{0, 0, 0};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            sum = Add(sum, Scale(bv[r] * bu[c], points[r * 4 + c]));
    *result = sum;
    return result;
}

KX_API int32_t KxEvaluateBezierPatch4(KxVECTOR4* result, const KxVECTOR4* net, int32_t nu, int32_t nv,
                                      double s, double t) {
    if (!result || !net) KXD_FAIL(0, "KxEvaluateBezierPatch4: missing net");
    if (nu < 1 || nv < 1 || nu > kMaxBezier + 1 || nv > kMaxBezier + 1)
        KXD_FAIL(0, "KxEvaluateBezierPatch4: net of %d x %d points", nu, nv);
    double bu[kMaxBezier + 1], bv[kMaxBezier + 1];
    Bernstein(nu - 1, s, bu);
    Bernstein(nv - 1, t, bv);
    KxVECTOR4 sum{0, 0, 0, 0};
    for (int r = 0; r < nv; r++)
        for (int c = 0; c < nu; c++)
            sum = Add4(sum, Scale4(net[r * nu + c], bv[r] * bu[c]));
    *result = sum;
    return 1;
}

KX_API KxVECTOR* KxEvaluateBezierLattice(KxVECTOR* result, const KxVECTOR* points, int32_t cu, int32_t cv,
                                         int32_t cw, const KxVECTOR* params) {
    if (!result || !points || !params) KXD_FAIL(result, "KxEvaluateBezierLattice: missing points");
    if (cu < 1 || cv < 1 || cw < 1 || cu > kMaxBezier + 1 || cv > kMaxBezier + 1 || cw > kMaxBezier + 1)
        KXD_FAIL(result, "KxEvaluateBezierLattice: lattice of %d x %d x %d points", cu, cv, cw);
    double bu[kMaxBezier + 1], bv[kMaxBezier + 1], bw[kMaxBezier + 1];
    Bernstein(cu - 1, params->x, bu);
    Bernstein(cv - 1, params->y, bv);
    Bernstein(cw - 1, params->z, bw);
    KxVECTOR sum{0, 0, 0};
    for (int k = 0; k < cw; k++)
        for (int j = 0; j < cv; j++) {
            const double f = bw[k] * bv[j];
            const KxVECTOR* row = points + (int64_t(k) * cv + j) * cu;
            for (int i = 0; i < cu; i++)
                sum = Add(sum, Scale(f * bu[i], row[i]));
        }
    *result = sum;
    return result;
}

KX_API double KxEvalCubic1DPatch(const double* values, double s, double t) {
    if (!values) KXD_FAIL(0.0, "KxEvalCubic1DPatch: missing values");
    double col[4];
    for (int r = 0; r < 4; r++)
        col[r] = CatmullRom(values[r * 4], values[r * 4 + 1], values[r * 4 + 2], values[r * 4 + 3], s);
    return CatmullRom(col[0], col[1], col[2], col[3], t);
}
