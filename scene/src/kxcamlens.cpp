// Camera lens model: the frame derived from the eye, target and handles, the lens values it gives,
// and the setters that move the handles so the frame takes a wanted shape.
#include <cmath>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kxcameraint.h"

namespace {

constexpr double camlMaxAngle = 3.1415926536;
constexpr double camlAngleLimit = 3.1415895120073465;

// Unit view direction from d, falling back to s x u, then +z.
KxVECTOR camlViewDir(KxVECTOR d, const KxVECTOR& s, const KxVECTOR& u) {
    if (KxCamLen(d) >= 1e-8) {
        KxCamNorm(&d);
        return d;
    }
    KxVECTOR c = KxCamCross(s, u);
    if (KxCamLen(c) >= 1e-8) {
        KxCamNorm(&c);
        return c;
    }
    return {0, 0, 1};
}

struct CamlDirs {
    KxVECTOR eye, d, s, u; // absolute eye; directions to target, side and up handle
};

CamlDirs camlDirs(void* obj, const KxCamData* c) {
    const KxVECTOR& e = c->points[KxCAMP_EYE];
    return {KxCamToAbs(obj, e), KxCamToAbsL(obj, KxCamSub(c->points[KxCAMP_TARGET], e)),
            KxCamToAbsL(obj, KxCamSub(c->points[KxCAMP_SIDE], e)),
            KxCamToAbsL(obj, KxCamSub(c->points[KxCAMP_UP], e))};
}

double camlHalfWidth(void* obj, const KxCamData* c) {
    KxCOORDSYS f;
    KxCamFrame(obj, c, &f);
    return KxCamLen(f.xaxis);
}

double camlAspect(void* obj, const KxCamData* c) {
    KxCOORDSYS f;
    KxCamFrame(obj, c, &f);
    double x = KxCamLen(f.xaxis);
    return x == 0 ? 1 : KxCamLen(f.yaxis) / x;
}

// Moves the side and up handles so that the frame has half width a and half height b.
void camlFrameSetter(void* obj, const KxCamData* c, double a, double b) {
    CamlDirs w = camlDirs(obj, c);
    KxVECTOR d = camlViewDir(w.d, w.s, w.u);
    double ds = std::fmax(std::fabs(KxCamDot(w.s, d)), 1e-8);
    double du = std::fmax(std::fabs(KxCamDot(w.u, d)), 1e-8);
    KxVECTOR s = KxCamOrt(w.s, d), u = KxCamOrt(w.u, d);
    KxCamNorm(&s);
    KxCamNorm(&u);
    KxVECTOR n = KxCamCross(d, s);
    KxCamNorm(&n);
    double f = KxCamDot(u, n);
    b = b / std::fmax(std::fabs(f), 1e-8);
    KxVECTOR side, up;
    if (c->projection == 1) {
        side = KxCamAdd(w.eye, KxCamAdd(KxCamMul(s, a), KxCamMul(d, ds)));
        up = KxCamAdd(w.eye, KxCamAdd(KxCamMul(u, b), KxCamMul(d, du)));
    } else {
        side = KxCamAdd(w.eye, KxCamMul(KxCamAdd(KxCamMul(s, a), d), ds));
        up = KxCamAdd(w.eye, KxCamMul(KxCamAdd(KxCamMul(u, b), d), du));
    }
    KxSetAttrs(obj, KxCAMA_Side, &side, KxCAMA_Up, &up, KxTAG_END);
}

void camlSetAspect(void* obj, KxCamData* c, double value) {
    double w = 0.5 / std::fmax(0.5 / std::fmax(camlHalfWidth(obj, c), 1e-7), 1e-8);
    double r = value >= 1e-8 ? value : 1e-8;
    camlFrameSetter(obj, c, w, r * w);
}

void camlSetCoordSys(void* obj, KxCamData* c, const KxCOORDSYS& cs) {
    CamlDirs w = camlDirs(obj, c);
    KxCOORDSYS f;
    KxCamFrame(obj, c, &f);
    const KxVECTOR& z = f.zaxis;
    double ds = std::fmax(std::fabs(KxCamDot(w.s, z)), 1e-10);
    double du = std::fmax(std::fabs(KxCamDot(w.u, z)), 1e-10);
    double xl = std::fmax(KxCamLen(f.xaxis), 1e-10), yl = std::fmax(KxCamLen(f.yaxis), 1e-10);
    KxVECTOR o = cs.origin;
    KxVECTOR side = KxCamAdd(o, KxCamAdd(KxCamMul(cs.xaxis, xl), KxCamMul(cs.zaxis, ds)));
    KxVECTOR up = KxCamAdd(o, KxCamAdd(KxCamMul(cs.yaxis, yl), KxCamMul(cs.zaxis, du)));
    KxVECTOR target = KxCamAdd(o, cs.zaxis);
    KxSetAttrs(obj, KxCAMA_Position, &o, KxCAMA_Side, &side, KxCAMA_Up, &up, KxCAMA_Direction, &target,
               KxTAG_END);
}

bool camlFinite(double v) {
    return std::isfinite(v);
}

} // namespace

KxVECTOR KxCamToAbs(void* obj, KxVECTOR p) {
    KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &p);
    return p;
}

KxVECTOR KxCamToObj(void* obj, KxVECTOR p) {
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &p);
    return p;
}

KxVECTOR KxCamToAbsL(void* obj, KxVECTOR v) {
    KxMATRIX m;
    KxMxIdentity(&m);
    if (KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m)) KxMxFTransformL(&v, &m);
    return v;
}

void KxCamFrame(void* obj, const KxCamData* c, KxCOORDSYS* frame) {
    CamlDirs w = camlDirs(obj, c);
    KxVECTOR z = camlViewDir(w.d, w.s, w.u);
    KxVECTOR x = w.s, y = w.u;
    if (c->projection == 0) {
        x = KxCamMul(x, 1.0 / std::fmax(std::fabs(KxCamDot(x, z)), 1e-8));
        y = KxCamMul(y, 1.0 / std::fmax(std::fabs(KxCamDot(y, z)), 1e-8));
    }
    y = KxCamOrt(y, z);
    x = KxCamOrt(x, z);
    KxVECTOR yz = KxCamCross(y, z);
    KxCamNorm(&yz);
    if (KxCamDot(yz, x) < 0) x = KxCamMul(x, -1);
    KxVECTOR xu = x;
    if (KxCamNorm(&xu) > 1e-300) y = KxCamOrt(y, xu);
    *frame = KxCOORDSYS{w.eye, x, y, z};
}

bool KxCamLensGet(void* obj, const KxCamData* c, uint32_t tag, void* out) {
    double v = 0;
    switch (tag) {
    case KxCAMA_AspectRatio: v = camlAspect(obj, c); break;
    case KxCAMA_Angle: v = c->projection == 1 ? 0 : 2 * std::atan(camlHalfWidth(obj, c)); break;
    case KxCAMA_Scale: v = 0.5 / std::fmax(camlHalfWidth(obj, c), 1e-7); break;
    case KxCAMA_FocalLength: {
        double x = camlHalfWidth(obj, c);
        v = c->filmWidth * 0.5 / (x == 0 ? 1e-8 : x);
        break;
    }
    case KxCAMA_FilmHeight: v = camlAspect(obj, c) * c->filmWidth; break;
    case KxCAMA_FocusingDistance: {
        const KxVECTOR& e = c->points[KxCAMP_EYE];
        v = KxCamLen(KxCamToAbsL(obj, KxCamSub(c->points[KxCAMP_TARGET], e)));
        break;
    }
    case KxCAMA_CoordSys: {
        KxCOORDSYS f;
        KxCamFrame(obj, c, &f);
        KxCamNorm(&f.xaxis);
        KxCamNorm(&f.yaxis);
        KxCamNorm(&f.zaxis);
        if (out) *static_cast<KxCOORDSYS*>(out) = f;
        return true;
    }
    default: return false;
    }
    if (out) *static_cast<double*>(out) = v;
    return true;
}

void KxCamSetFocusingDistance(void* obj, KxCamData* c, double value) {
    CamlDirs w = camlDirs(obj, c);
    KxVECTOR d = camlViewDir(w.d, w.s, w.u);
    KxVECTOR step = KxCamMul(d, value >= 1e-8 ? value : 1e-8);
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &step);
    KxVECTOR target = KxCamToAbs(obj, KxCamAdd(c->points[KxCAMP_EYE], step));
    KxSetAttrs(obj, KxCAMA_Direction, &target, KxTAG_END);
}

bool KxCamLensSet(void* obj, KxCamData* c, uint32_t tag, const void* value) {
    if (tag == KxCAMA_CoordSys) {
        if (!value) return true;
        const KxCOORDSYS& cs = *static_cast<const KxCOORDSYS*>(value);
        const double* v = &cs.origin.x;
        for (int32_t i = 0; i < 12; i++)
            if (!std::isfinite(v[i])) return true; // not a place to put the camera
        camlSetCoordSys(obj, c, cs);
        return true;
    }
    switch (tag) {
    case KxCAMA_Angle:
    case KxCAMA_Scale:
    case KxCAMA_FocalLength:
    case KxCAMA_AspectRatio:
    case KxCAMA_FilmWidth:
    case KxCAMA_FilmHeight:
    case KxCAMA_FocusingDistance: break;
    default: return false;
    }
    if (!value) return true;
    double v = *static_cast<const double*>(value);
    if (!camlFinite(v) && !(tag == KxCAMA_FocalLength && v > 0)) return true; // NaN or infinite: nothing
    switch (tag) {
    case KxCAMA_Angle: {
        double g = v >= 1e-9 ? v : 1e-9;
        if (g >= camlMaxAngle) g = camlAngleLimit;
        if (c->projection == 1) return true;
        double t = std::tan(g / 2);
        camlFrameSetter(obj, c, t, t * std::fmax(camlAspect(obj, c), 1e-8));
        return true;
    }
    case KxCAMA_Scale: {
        double f = 0.5 / (v >= 1e-9 ? v : 1e-9);
        camlFrameSetter(obj, c, f, f * std::fmax(camlAspect(obj, c), 1e-8));
        return true;
    }
    case KxCAMA_FocalLength: {
        double g = std::fmin(v, 1e8);
        double x = c->filmWidth * 0.5 / (g >= 1e-8 ? g : 1e-8);
        camlFrameSetter(obj, c, x, x * camlAspect(obj, c));
        return true;
    }
    case KxCAMA_AspectRatio: camlSetAspect(obj, c, v); return true;
    case KxCAMA_FilmWidth: {
        double aspect = camlAspect(obj, c), old = c->filmWidth;
        c->filmWidth = v >= 1e-8 ? v : 1e-8;
        camlSetAspect(obj, c, aspect * old / c->filmWidth);
        return true;
    }
    case KxCAMA_FilmHeight: camlSetAspect(obj, c, v / c->filmWidth); return true;
    case KxCAMA_FocusingDistance: KxCamSetFocusingDistance(obj, c, v); return true;
    default: return false;
    }
}
