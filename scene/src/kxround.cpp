// Geometry shared by the round shapes: bands, the angle rule, plane hits, grids, rim faces, selection.
#include <cmath>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxgeomask.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprimids.h"
#include "kxroundint.h"
#include "kxshapeint.h"

KxRoundBand KxRoundBands(bool cap1, bool cap2) {
    if (cap1 && cap2) return {KxRoundThird, KxRoundTwoThirds, true, true};
    if (cap1) return {0.5, 1, true, false};
    if (cap2) return {0, 0.5, false, true};
    return {0, 1, false, false};
}

KxRoundBand KxRoundBandsOf(uint8_t flags) {
    return KxRoundBands((flags & 3) == 0, (flags & 5) == 0);
}

KxRoundRadial KxRoundRadialOf(double u, const KxVECTOR& a, const KxVECTOR& b, bool sector, double as,
                              double ae) {
    auto rim = [&](double phi) { return KxRAdd(KxRMul(a, std::cos(phi)), KxRMul(b, std::sin(phi))); };
    if (!sector) {
        double phi = 2 * KxRoundPi * u;
        return {rim(phi), phi, 0};
    }
    double span = ae - as;
    if (span < 0) span += KxRoundTwoPi;
    if (u < KxRoundThird) return {KxRMul(rim(as), u / KxRoundThird), as, 1};
    if (u > KxRoundTwoThirds)
        return {KxRMul(rim(ae), 1 - (u - KxRoundTwoThirds) / (1 - KxRoundTwoThirds)), ae, 2};
    double phi = as + (u - KxRoundThird) * span / KxRoundThird;
    return {rim(phi), phi, 0};
}

KxVECTOR KxRoundHit(const KxVECTOR& p, const KxVECTOR& d, const KxVECTOR& q, const KxVECTOR& n,
                    const KxVECTOR& fallback, bool* met) {
    KxVECTOR hit;
    bool ok = KxLinePlaneHitAll(&hit, &p, &d, &q, &n) != 0;
    if (met) *met = ok;
    return ok ? hit : fallback;
}

KxVECTOR KxRoundPlaneNormal(const KxVECTOR& p, const KxVECTOR& m, const KxVECTOR& n) {
    return KxRCross(KxRSub(m, p), KxRSub(n, p));
}

KxVECTOR KxRoundTwoPlanePoint(const KxVECTOR& g0, const KxVECTOR& gd, const KxVECTOR& o, const KxVECTOR& c,
                              const KxRoundPlanes& pl, const KxRoundBand& band, double v) {
    KxVECTOR h1 = KxRoundHit(g0, gd, pl.p1, pl.n1, pl.p1);
    KxVECTOR h2 = KxRoundHit(g0, gd, pl.p2, pl.n2, pl.p2);
    if ((v >= band.vs || !band.cap1) && (v <= band.ve || !band.cap2)) {
        double span = band.ve - band.vs;
        double s = span > 0 ? (v - band.vs) / span : 0;
        return KxRLerp(h1, h2, s);
    }
    if (v > band.ve) {
        KxVECTOR q2 = KxRoundHit(o, c, pl.p2, pl.n2, pl.p2);
        return KxRLerp(h2, q2, (v - band.ve) / (1 - band.ve));
    }
    KxVECTOR q1 = KxRoundHit(o, c, pl.p1, pl.n1, pl.p1);
    return KxRLerp(q1, h1, v / band.vs);
}

double KxRoundGridU(int32_t i, int32_t n, bool sector) {
    if (sector) return ThreePart(i, n, 1, KxRoundThird, KxRoundTwoThirds);
    return n > 0 ? double(i) / n : 0;
}

namespace {
double roundEven(int32_t j, int32_t n) {
    return n > 1 ? double(j) / (n - 1) : 0;
}
} // namespace

double KxRoundGridV(int32_t j, int32_t n, bool cap1, bool cap2) {
    if (cap1 && cap2) return ThreePart(j, n, 0, KxRoundThird, KxRoundTwoThirds);
    if (cap1) return TwoPart(j, n, n / 5 > 0 ? n / 5 : 1, 0, 0.5);
    if (cap2) return TwoPart(j, n, n / 5 > 0 ? n - n / 5 - 1 : n - 2, 0, 0.5);
    return roundEven(j, n);
}

double KxRoundGridVCone(int32_t j, int32_t n, bool cap) {
    if (!cap) return roundEven(j, n);
    return TwoPart(j, n, n / 5 > 0 ? n / 5 : 1, 0, 0.5);
}

double KxRoundAngleOf(void* obj, const KxVECTOR* p, int32_t which, int32_t o, int32_t a, int32_t b) {
    KxVECTOR v = KxRSub(p[which], p[o]), x = KxRSub(p[a], p[o]), y = KxRSub(p[b], p[o]);
    KxShapeToAbsL(obj, &v);
    KxShapeToAbsL(obj, &x);
    KxShapeToAbsL(obj, &y);
    return FindEllipticAngle(&v, &x, &y);
}

void KxRoundAngles(void* obj, const KxVECTOR* p, int32_t o, int32_t a, int32_t b, int32_t s, int32_t e,
                   double* as, double* ae) {
    *as = KxRoundAngleOf(obj, p, s, o, a, b);
    *ae = KxRoundAngleOf(obj, p, e, o, a, b);
    if (std::fabs(*ae - *as) < 1e-12) *ae += KxRoundTwoPi;
}

int64_t KxRoundEnumFaces(KxClass* cl, void* obj, KxMsgArgs args, KxRoundRimFn rim) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxShapeFaceHook>(KxTagVal(tags, KxRA_Hook, 0));
    if (!hook) return 1;
    int64_t data = KxTagVal(tags, KxRA_HookData, 0);
    KxMATRIX m;
    KxShapeHandleMatrix(obj, KxTagVal(tags, KxPRIMA_PointSpace, 0), &m);
    for (int32_t face = 0; face < 2; face++) {
        KxVECTOR pts[KxRoundRimCount];
        rim(cl, obj, face, pts);
        for (KxVECTOR& q : pts)
            KxMxFTransform(&q, &m);
        KxShapePolygon poly{KxRoundRimCount, pts};
        if (!hook(data, obj, &poly, face, KxHANDLE_FACE)) break;
    }
    return 1;
}

int64_t KxRoundGetFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, const char* word,
                            KxRoundRimFn rim, const KxVECTOR& axis) {
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, word, &m);
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (p1 < 0 || p1 > 1 || !cs) return 0;
    KxVECTOR pts[KxRoundRimCount];
    rim(cl, obj, int32_t(p1), pts);
    for (KxVECTOR& q : pts)
        KxMxFTransform(&q, &m);
    KxRoundFaceSpace(pts, KxRoundRimCount, axis, m, cs);
    return 1;
}

int64_t KxRoundGetFacePointLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args,
                                const char* word, KxRoundRimFn rim) {
    auto* count = static_cast<int32_t*>(args);
    if (p1 < 0 || p1 > 1 || p2 != 0) {
        if (count) *count = 0;
        return 0;
    }
    if (!count) KX_FAIL(word, __LINE__, 0, "%s: face loop without a count", word);
    KxVECTOR pts[KxRoundRimCount];
    rim(cl, obj, int32_t(p1), pts);
    return reinterpret_cast<int64_t>(KxShapeFaceLoop(obj, pts, KxRoundRimCount, count));
}

void KxRoundFaceSpace(const KxVECTOR* points, int32_t count, const KxVECTOR& axis, const KxMATRIX& m,
                      KxCOORDSYS* out) {
    KxVECTOR sum{0, 0, 0};
    for (int32_t i = 0; i < count; i++)
        sum = KxRAdd(sum, points[i]);
    out->origin = count > 0 ? KxRMul(sum, 1.0 / count) : sum;
    KxVECTOR x = axis, y, z;
    VNorm(&x);
    VGetPerpVect(&x, &y, &z);
    KxMxFTransformL(&x, &m);
    KxMxFTransformL(&y, &m);
    KxMxFTransformL(&z, &m);
    VNorm(&x);
    y = KxRSub(y, KxRMul(x, KxRDot(y, x)));
    VNorm(&y);
    z = KxRSub(z, KxRMul(x, KxRDot(z, x)));
    z = KxRSub(z, KxRMul(y, KxRDot(z, y)));
    VNorm(&z);
    out->xaxis = x;
    out->yaxis = y;
    out->zaxis = z;
}

void KxRoundWidenBox(double* box) {
    for (int32_t k = 0; k < 3; k++)
        if (box[2 * k + 1] - box[2 * k] < 1e-4) box[2 * k + 1] = box[2 * k] + 1e-4;
}

void KxRoundBoxStart(double* box, const KxVECTOR& p) {
    box[0] = box[1] = p.x;
    box[2] = box[3] = p.y;
    box[4] = box[5] = p.z;
}

void KxRoundBoxAdd(double* box, const KxVECTOR& p) {
    const double c[3] = {p.x, p.y, p.z};
    for (int32_t k = 0; k < 3; k++) {
        if (c[k] < box[2 * k]) box[2 * k] = c[k];
        if (c[k] > box[2 * k + 1]) box[2 * k + 1] = c[k];
    }
}

int64_t KxRoundSelection(uint8_t* bytes, const KxRoundSelSpec& spec, uint32_t method, int64_t index,
                         int64_t weight, int64_t kind) {
    if (method == KxPRIMM_UNSELECTALLHANDLES) {
        memset(bytes, 0, size_t(spec.pointCount));
        return 1;
    }
    if (method != KxPRIMM_SELECTHANDLE && method != KxPRIMM_UNSELECTHANDLE &&
        method != KxPRIMM_TOGGLEHANDLE && method != KxPRIMM_HANDLESELECTED)
        return -1;
    bool query = method == KxPRIMM_HANDLESELECTED;
    uint8_t w = uint8_t(weight & 0xff);
    if (w == 0) w = 255;
    if (kind == -90) {
        if (index < 0 || index >= spec.faceCount) return query ? 0 : 1;
        uint8_t* f = bytes + spec.faceFirst[index];
        int32_t sum = f[0] + f[1] + f[2];
        int32_t measure = spec.sumRule ? sum : sum / 3;
        if (query) return measure;
        uint8_t value = method == KxPRIMM_SELECTHANDLE ? w : 0;
        if (method == KxPRIMM_TOGGLEHANDLE) value = measure == 0 ? 255 : 0;
        f[0] = f[1] = f[2] = value;
        return 1;
    }
    if (kind != 0 && !spec.anyKindIsPoint) return query ? 0 : 1;
    if (index < 0 || index >= spec.pointCount) return query ? 0 : 1;
    uint8_t& b = bytes[index];
    if (query) return b;
    if (method == KxPRIMM_SELECTHANDLE)
        b = w;
    else if (method == KxPRIMM_UNSELECTHANDLE)
        b = 0;
    else
        b = b == 0 ? 255 : 0;
    return 1;
}

int64_t KxRoundReadWrite(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         const KxRoundStore& s, KxVECTOR* pts, uint8_t* flags) {
    void* file = KxShapeFile(args);
    if (!file)
        KX_FAIL(s.file, __LINE__, 0, "%s: no file object to %s", s.file,
                method == KxRM_READ ? "read" : "write");
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    if (method == KxRM_WRITE) {
        if (KxShapeWritePoints(file, pts, s.pointCount) && KxShapeWriteByte(file, *flags)) return 1;
        KX_FAIL(s.file, __LINE__, 0, "%s: cannot write the %s's points and flags", s.file, s.noun);
    }
    int32_t version = KxVersionForClid(int32_t(s.clid), static_cast<KxTagItem*>(args));
    if (!KxShapeReadPoints(file, pts, s.pointCount))
        KX_FAIL(s.file, __LINE__, 0, "%s: the file ends inside the %s's points", s.file, s.noun);
    if (version >= s.flagsVersion) {
        if (!KxShapeReadByte(file, flags))
            KX_FAIL(s.file, __LINE__, 0, "%s: the file ends before the %s's flags", s.file, s.noun);
        if (version == s.flagsVersion) *flags |= s.facesFlag;
        return 1;
    }
    const struct {
        uint32_t prim;
        uint8_t own;
    } old[] = {{KxPRIMF_UNCOVERED1, KxROUNDF_UNCOVERED1},
               {KxPRIMF_UNCOVERED2, KxROUNDF_UNCOVERED2},
               {KxPRIMF_SECTOR, KxROUNDF_SECTOR}};
    for (const auto& o : old)
        if ((s.oldPrimFlags & o.prim) && KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(o.prim)))
            *flags |= o.own;
    *flags |= s.facesFlag;
    return 1;
}
