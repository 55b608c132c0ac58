// Control points of flat grids and of the key rings of boxes and pyramids (weights 1).
#include "kxdint.h"

using namespace kxd;

namespace {

KxVECTOR4 W1(const KxVECTOR& p) {
    return {p.x, p.y, p.z, 1.0};
}

// The ring c, c + a, c + a + b, c + b at out[0..3].
void Ring(KxVECTOR4* out, const KxVECTOR& c, const KxVECTOR& a, const KxVECTOR& b) {
    out[0] = W1(c);
    out[1] = W1(Add(c, a));
    out[2] = W1(Add(Add(c, a), b));
    out[3] = W1(Add(c, b));
}

// The ring collapsed to the middle of the rectangle c, a, b.
void Middle(KxVECTOR4* out, const KxVECTOR& c, const KxVECTOR& a, const KxVECTOR& b) {
    const KxVECTOR m = Add(c, Scale(0.5, Add(a, b)));
    for (int k = 0; k < 4; k++)
        out[k] = W1(m);
}

// Rings of a solid with the bottom rectangle (c0, a0, b0) and the top (c1, a1, b1); without a top
// middle for a pyramid.
int32_t Rings(KxVECTOR4* out, bool filled, const KxVECTOR& c0, const KxVECTOR& a0, const KxVECTOR& b0,
              const KxVECTOR& c1, const KxVECTOR& a1, const KxVECTOR& b1, bool topMiddle) {
    int32_t r = 0;
    if (filled) Middle(out + 4 * r++, c0, a0, b0);
    Ring(out + 4 * r++, c0, a0, b0);
    Ring(out + 4 * r++, c1, a1, b1);
    if (filled && topMiddle) Middle(out + 4 * r++, c1, a1, b1);
    return r;
}

} // namespace

KX_API int32_t KxNuCalcMeshPoints(KxVECTOR4* points, int32_t countU, int32_t countV, const KxVECTOR* p0,
                                  const KxVECTOR* p1, const KxVECTOR* p2) {
    if (!points || !p0 || !p1 || !p2) KXD_FAIL(0, "KxNuCalcMeshPoints: missing points");
    if (countU < 1 || countV < 1) KXD_FAIL(0, "KxNuCalcMeshPoints: %d x %d points", countU, countV);
    const KxVECTOR a = Sub(*p1, *p0), b = Sub(*p2, *p0);
    for (int32_t j = 0; j < countV; j++)
        for (int32_t i = 0; i < countU; i++) {
            const double s = countU > 1 ? double(i) / (countU - 1) : 0.0;
            const double t = countV > 1 ? double(j) / (countV - 1) : 0.0;
            points[int64_t(j) * countU + i] = W1(Add(*p0, Add(Scale(s, a), Scale(t, b))));
        }
    return 1;
}

KX_API int32_t KxNuCalcCubePoints(KxVECTOR4* points, int32_t filled, const KxVECTOR* p0, const KxVECTOR* p1,
                                  const KxVECTOR* p2, const KxVECTOR* p3) {
    if (!points || !p0 || !p1 || !p2 || !p3) KXD_FAIL(0, "KxNuCalcCubePoints: missing points");
    const KxVECTOR a = Sub(*p1, *p0), b = Sub(*p2, *p0);
    return Rings(points, filled != 0, *p0, a, b, *p3, a, b, true);
}

KX_API int32_t KxNuCalcPyramidPoints(KxVECTOR4* points, int32_t filled, const KxVECTOR* p0,
                                     const KxVECTOR* p1, const KxVECTOR* p2, const KxVECTOR* apex) {
    if (!points || !p0 || !p1 || !p2 || !apex) KXD_FAIL(0, "KxNuCalcPyramidPoints: missing points");
    const KxVECTOR zero{0, 0, 0};
    return Rings(points, filled != 0, *p0, Sub(*p1, *p0), Sub(*p2, *p0), *apex, zero, zero, false);
}

KX_API int32_t KxNuCalcCutPyramidPoints(KxVECTOR4* points, int32_t filled, const KxVECTOR* p0,
                                        const KxVECTOR* p1, const KxVECTOR* p2, const KxVECTOR* p3,
                                        const KxVECTOR* p4, const KxVECTOR* p5) {
    if (!points || !p0 || !p1 || !p2 || !p3 || !p4 || !p5)
        KXD_FAIL(0, "KxNuCalcCutPyramidPoints: missing points");
    return Rings(points, filled != 0, *p0, Sub(*p1, *p0), Sub(*p2, *p0), *p3, Sub(*p4, *p3), Sub(*p5, *p3),
                 true);
}
