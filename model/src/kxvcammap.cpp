// kxvcam projection: the camera's four matrices, the model/screen point mapping messages, the clip
// plane crossings and KxModelViewMatrix for the renderer.
#include <cmath>
#include <cstdint>

#include "kx/kxfiler.h"
#include "kx/kxgeomask.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kxvcamint.h"

namespace {
using kxvcam::Data;

bool vcmapParallel(const Data* d) {
    return d->Projection != 0;
}

// Half the view height in view widths.
double vcmapHalfHeight(const Data* d) {
    return d->AspectRatio * 0.5 * double(d->Height) / double(d->Width);
}

// Levelling of the no-vertical-perspective view: the frame with pitch 0 and the frustum's bottom and
// top; false when the tilt is too steep for it.
bool vcmapLevel(const KxCOORDSYS* frame, double heading, double bank, double half, double scale, KxCOORDSYS* out,
                double* bottom, double* top) {
    double c = frame->zaxis.y;
    double h = std::sqrt(std::fmax(0.0, 1.0 - c * c));
    double m = h + half * c / scale;
    double o = h - half * c / scale;
    if (!(m > 1e-8 && o > 1e-8)) return false;
    out->origin = frame->origin;
    KxHPBToXYZ(&out->xaxis, &out->yaxis, &out->zaxis, heading, 0.0, bank);
    *bottom = (c - h * half / scale) * scale / m;
    *top = (c + h * half / scale) * scale / o;
    return true;
}

bool vcmapLevelFromAxes(const KxCOORDSYS* frame, double half, double scale, KxCOORDSYS* out, double* bottom,
                        double* top) {
    double heading = 0, pitch = 0, bank = 0;
    KxHPBFromXYZ(&frame->xaxis, &frame->yaxis, &frame->zaxis, &heading, &pitch, &bank);
    return vcmapLevel(frame, heading, bank, half, scale, out, bottom, top);
}

// Screen point -> point on the plane through o with normal n along the view ray.
void vcmapPlaneMatrix(const Data* d, KxMATRIX* m, const KxVECTOR* o, const KxVECTOR* n) {
    const KxCOORDSYS* cs = &d->CoordSys;
    double w = double(d->Width);
    if (!vcmapParallel(d)) {
        KxVECTOR rel;
        VSub(&rel, &cs->origin, o);
        KxMATRIX hit, rot;
        KxMxPlaneHitByDirection(&hit, &rel, n);
        KxCOORDSYS level;
        double bottom = 0, top = 0;
        bool levelled = (d->Flags & kxvcam::FlagNoVertPersp) &&
                        vcmapLevelFromAxes(cs, vcmapHalfHeight(d), d->Scale, &level, &bottom, &top);
        const KxCOORDSYS* axes = levelled ? &level : cs;
        KxMxSpace(&rot, VIdentityO(), &axes->xaxis, &axes->yaxis, &axes->zaxis);
        KxMxTranslate(m, cs->origin.x, cs->origin.y, cs->origin.z);
        KxMxFConcat(m, &hit);
        KxMxFConcat(m, &rot);
        if (levelled) {
            KxMxConcatTranslate(m, 0, top, 0);
            KxMxConcatScale(m, -1.0 / w, (bottom - top) / double(d->Height), 1);
            KxMxConcatTranslate(m, -w / 2, 0, d->Scale);
        } else {
            KxMxConcatScale(m, -1.0 / w, -d->AspectRatio / w, 1);
            KxMxConcatTranslate(m, -w / 2, -double(d->Height) / 2, d->Scale);
        }
        return;
    }
    KxMATRIX toCamera, hit;
    KxMxSpace(m, &cs->origin, &cs->xaxis, &cs->yaxis, &cs->zaxis);
    KxMxInvSpace(&toCamera, &cs->origin, &cs->xaxis, &cs->yaxis, &cs->zaxis);
    KxVECTOR oc, nc;
    KxMxTransform(&oc, &toCamera, o);
    KxMxTransformL(&nc, &toCamera, n);
    KxMxPlaneHitBySource(&hit, &oc, &nc);
    KxMxFConcat(m, &hit);
    KxMxConcatScale(m, -1.0 / (w * d->Scale), -d->AspectRatio / (w * d->Scale), 1);
    KxMxConcatTranslate(m, -w / 2, -double(d->Height) / 2, 0);
}

// Pixel coordinates of a projected value, truncated toward zero and kept inside the 32-bit range.
int32_t vcmapPixel(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// The third component as depth: ModelView gives 1/z in perspective.
void vcmapDepth(const Data* d, KxVECTOR* s) {
    if (!vcmapParallel(d) && s->z != 0) s->z = 1.0 / s->z;
}

// Where the line q + t dir meets the plane through o with normal n; false within 1e-8 of parallel.
bool vcmapLineHit(KxVECTOR* out, const KxVECTOR* q, const KxVECTOR* dir, const KxVECTOR* o, const KxVECTOR* n) {
    KxVECTOR u = *dir;
    if (VLen(&u) <= KxDBL_MINNORM) return false;
    VNorm(&u);
    return KxLinePlaneHitAll(out, q, &u, o, n) != 0;
}

// Hit of the view ray through p with a plane; the plane's point when there is none.
KxVECTOR vcmapRayHit(const Data* d, const KxVECTOR* p, const KxVECTOR* o, const KxVECTOR* n) {
    KxVECTOR dir, out;
    if (vcmapParallel(d))
        dir = d->CoordSys.zaxis;
    else
        VSub(&dir, &d->CoordSys.origin, p);
    if (!vcmapLineHit(&out, p, &dir, o, n)) return *o;
    return out;
}

KxVECTOR vcmapOntoLine(const KxVECTOR* r, const KxVECTOR* ref, const KxVECTOR* dir) {
    KxVECTOR rel, out;
    VSub(&rel, ref, r);
    VMul(&out, PMul(&rel, dir), dir);
    VFAdd(&out, ref);
    return out;
}

// The point of the line through ref along dir under the mouse.
KxVECTOR vcmapAlongLine(const Data* d, const KxVECTOR* q, const KxVECTOR* ref, const KxVECTOR* dir) {
    const KxCOORDSYS* cs = &d->CoordSys;
    KxVECTOR u, g, m, p;
    VSub(&u, &cs->origin, ref);
    VNorm(&u);
    VCross(&g, &u, dir);
    if (VLen(&g) < 1e-10)
        g = cs->yaxis;
    else
        VNorm(&g);
    VCross(&m, dir, &g);
    VNorm(&m);
    KxMxTransform(&p, &d->ScreenToHotPlane, q);
    if (std::fabs(PMul(&m, &u)) >= 0.1) {
        KxVECTOR h = vcmapRayHit(d, &p, ref, &m);
        return vcmapOntoLine(&h, ref, dir);
    }
    KxVECTOR h1 = vcmapRayHit(d, &p, ref, &cs->zaxis);
    KxVECTOR d1;
    VSub(&d1, ref, &h1);
    double l = VLen(&d1);
    KxVECTOR p2;
    if (PMul(&cs->zaxis, dir) < 0) {
        VAdd(&p2, ref, dir);
    } else {
        VSub(&p2, dir, ref);
        l = -l;
    }
    KxVECTOR h2 = vcmapRayHit(d, &p2, ref, &cs->zaxis);
    KxVECTOR d2;
    VSub(&d2, ref, &h2);
    double dd = PMul(&d1, &d2);
    if (dd < -1e-50 || (dd < 1e-50 && PMul(&d1, &cs->yaxis) < 0)) l = -l;
    KxVECTOR r;
    VMul(&r, l, dir);
    VFAdd(&r, ref);
    return r;
}

// Mode 7: the screen point with depth back through ScreenToWorld.
KxVECTOR vcmapFromDepth(const Data* d, KxVECTOR q, const KxMATRIX* matrix) {
    if (!vcmapParallel(d) && q.z != 0) q.z = 1.0 / q.z;
    KxVECTOR r;
    KxMxTransform(&r, &d->ScreenToWorld, &q);
    if (matrix) KxMxFTransform(&r, matrix);
    return r;
}

KxVECTOR vcmapScreenTo3D(const Data* d, const KxVECTOR* q, const KxVCArgs* a, bool floatPoint) {
    const KxCOORDSYS* ip = &d->IPCoordSys;
    KxVECTOR r;
    switch (a->mode) {
    case 1:
    case 2:
        KxMxTransform(&r, &d->ScreenToIPlane, q);
        return vcmapOntoLine(&r, &a->refPoint, a->mode == 1 ? &ip->xaxis : &ip->yaxis);
    case 3: return vcmapAlongLine(d, q, &a->refPoint, &ip->zaxis);
    case 4: KxMxTransform(&r, &d->ScreenToHotPlane, q); return r;
    case 5: {
        KxVECTOR p;
        KxMxTransform(&p, &d->ScreenToHotPlane, q);
        return vcmapRayHit(d, &p, &a->refPoint, &a->refDir);
    }
    case 6: return vcmapAlongLine(d, q, &a->refPoint, &a->refDir);
    case 7: {
        KxVECTOR s = floatPoint ? *q : KxVECTOR{q->x, q->y, 1.0};
        if (!floatPoint) {
            KxMxTransform(&r, &d->ScreenToWorld, &s);
            if (a->matrix) KxMxFTransform(&r, a->matrix);
            return r;
        }
        return vcmapFromDepth(d, s, a->matrix);
    }
    default: KxMxTransform(&r, &d->ScreenToIPlane, q); return r;
    }
}

int64_t vcmapInFront(const Data* d, const KxVECTOR* r) {
    KxVECTOR s;
    KxMxTransform(&s, &d->ModelView, r);
    return s.z > 0 ? 1 : 0;
}

void vcmapProject(const Data* d, const KxMATRIX* matrix, const KxVECTOR* p, KxVECTOR* s) {
    KxVECTOR t = *p;
    if (matrix) KxMxFTransform(&t, matrix);
    KxMxTransform(s, &d->ModelView, &t);
}

int64_t vcmapTo2D(const Data* d, const KxVCArgs* a, bool array) {
    if (!a || !a->points || !a->screen) KX_FAIL("kxvcam", 1, 0, "Missing point arguments");
    int32_t count = array ? a->count : 1;
    KxMATRIX m = d->ModelView;
    if (array && a->matrix) KxMxConcat(&m, &d->ModelView, a->matrix);
    for (int32_t i = 0; i < count; i++) {
        KxVECTOR s;
        if (array)
            KxMxTransform(&s, &m, &a->points[i]);
        else
            vcmapProject(d, a->matrix, &a->points[i], &s);
        a->screen[2 * i] = vcmapPixel(s.x);
        a->screen[2 * i + 1] = vcmapPixel(s.y);
    }
    return 1;
}

int64_t vcmapTo2DSign(const Data* d, const KxVCArgs* a, bool array) {
    if (!a || !a->points || !a->results) KX_FAIL("kxvcam", 2, 0, "Missing point arguments");
    int32_t count = array ? a->count : 1;
    bool once = array && a->matrix && count > 3;
    KxMATRIX m = d->ModelView;
    if (once) KxMxConcat(&m, &d->ModelView, a->matrix);
    for (int32_t i = 0; i < count; i++) {
        if (once)
            KxMxTransform(&a->results[i], &m, &a->points[i]);
        else
            vcmapProject(d, a->matrix, &a->points[i], &a->results[i]);
        vcmapDepth(d, &a->results[i]);
    }
    return 1;
}

int64_t vcmapTo3D(const Data* d, const KxVCArgs* a, bool floatPoint) {
    if (!a || !a->points || (floatPoint ? !a->results : !a->screen))
        KX_FAIL("kxvcam", 3, 0, "Missing point arguments");
    KxVECTOR q = floatPoint ? *a->results : KxVECTOR{double(a->screen[0]), double(a->screen[1]), 0.0};
    KxVECTOR r = vcmapScreenTo3D(d, &q, a, floatPoint);
    *a->points = r;
    return vcmapInFront(d, &r);
}

int64_t vcmapTo3DArray(const Data* d, const KxVCArgs* a) {
    if (!a || !a->points || (a->mode == 7 ? !a->results : !a->screen))
        KX_FAIL("kxvcam", 4, 0, "Missing point arguments");
    for (int32_t i = 0; i < a->count; i++) {
        KxVECTOR q = a->mode == 7 ? a->results[i]
                                  : KxVECTOR{double(a->screen[2 * i]), double(a->screen[2 * i + 1]), 0.0};
        a->points[i] = vcmapScreenTo3D(d, &q, a, a->mode == 7);
    }
    return 1;
}

int64_t vcmapDirPoint(const Data* d, const KxVCArgs* a) {
    if (!a || !a->points || !a->screen) KX_FAIL("kxvcam", 5, 0, "Missing point arguments");
    const KxCOORDSYS* cs = &d->CoordSys;
    double k = -1.0 / (double(d->Width) * d->Scale);
    double fx = double(a->screen[0] - d->Width / 2) * k;
    double fy = double(a->screen[1] - d->Height / 2) * k * d->AspectRatio;
    KxVECTOR r;
    VAdd(&r, &cs->origin, &cs->zaxis);
    KxVECTOR t;
    VFAdd(&r, VMul(&t, fx, &cs->xaxis));
    VFAdd(&r, VMul(&t, fy, &cs->yaxis));
    *a->points = r;
    return 1;
}

// The crossing of line a b with the plane facing the camera at distance delta before the eye.
bool vcmapCrossing(const Data* d, const KxVECTOR* a, const KxVECTOR* b, double delta, KxVECTOR* out) {
    const KxCOORDSYS* cs = &d->CoordSys;
    KxVECTOR dir, ea;
    VSub(&dir, a, b);
    double k = PMul(&cs->zaxis, &dir);
    if (std::fabs(k) < 1e-8) return false;
    VSub(&ea, a, &cs->origin);
    double t = (PMul(&ea, &cs->zaxis) + delta) / k;
    VMul(out, t, &dir);
    VFAdd(out, a);
    return true;
}

int64_t vcmapClip(const Data* d, int64_t p1, int64_t p2, void* args, double delta) {
    auto* a = reinterpret_cast<const KxVECTOR*>(p1);
    auto* b = reinterpret_cast<const KxVECTOR*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!a || !b || !out) KX_FAIL("kxvcam", 6, 0, "Missing line arguments");
    KxVECTOR c;
    if (!vcmapCrossing(d, a, b, delta, &c)) return 0;
    KxMxFTransform(&c, &d->ModelView);
    *out = c;
    return 1;
}

int64_t vcmapClipGeneral(const Data* d, int64_t p1, int64_t p2, void* args) {
    auto* a = reinterpret_cast<const KxVECTOR*>(p1);
    auto* b = reinterpret_cast<const KxVECTOR*>(p2);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* dist = reinterpret_cast<const double*>(KxTagVal(tags, KxVCA_MinClipDist, 0));
    if (!a || !b || !dist) KX_FAIL("kxvcam", 7, 0, "Missing line arguments");
    KxVECTOR c;
    if (!vcmapCrossing(d, a, b, *dist, &c)) c = *a;
    if (auto* r3 = reinterpret_cast<KxVECTOR*>(KxTagVal(tags, KxVCA_ClipResult3D, 0))) *r3 = c;
    if (auto* r2 = reinterpret_cast<KxVECTOR*>(KxTagVal(tags, KxVCA_ClipResult2D, 0))) {
        KxVECTOR s;
        KxMxTransform(&s, &d->ModelView, &c);
        vcmapDepth(d, &s);
        *r2 = s;
    }
    return 1;
}
} // namespace

namespace kxvcam {

void buildView(Data* d) {
    const KxCOORDSYS* cs = &d->CoordSys;
    double w = double(d->Width), h = double(d->Height), s = d->Scale;
    double half = vcmapHalfHeight(d);
    KxMATRIX view;
    KxMxTranslate(&d->ModelView, w / 2, h / 2, 0);
    KxMxConcatScale(&d->ModelView, -w, -h, 1);
    if (vcmapParallel(d)) {
        KxMxConcatOrthogonal(&d->ModelView, -0.5 / s, 0.5 / s, -half / s, half / s);
        KxMxInvSpace(&view, &cs->origin, &cs->xaxis, &cs->yaxis, &cs->zaxis);
    } else {
        KxCOORDSYS level;
        double bottom = -half, top = half;
        const KxCOORDSYS* used = cs;
        if ((d->Flags & FlagNoVertPersp) && vcmapLevel(cs, d->Heading, d->Banking, half, s, &level, &bottom, &top))
            used = &level;
        KxMxConcatPerspective(&d->ModelView, -0.5, 0.5, bottom, top, s);
        KxMxInvSpace(&view, &used->origin, &used->xaxis, &used->yaxis, &used->zaxis);
    }
    KxMxFConcat(&d->ModelView, &view);
    KxMxInvert(&d->ScreenToWorld, &d->ModelView);
}

void buildPlanes(Data* d) {
    vcmapPlaneMatrix(d, &d->ScreenToIPlane, &d->IPCoordSys.origin, &d->IPCoordSys.zaxis);
    vcmapPlaneMatrix(d, &d->ScreenToHotPlane, &d->IPCoordSys.origin, &d->CoordSys.zaxis);
}

int64_t mapMessage(Data* d, uint32_t method, int64_t p1, int64_t p2, void* args) {
    auto* a = static_cast<KxVCArgs*>(args);
    switch (method) {
    case KxVCM_DO3DTO2D: return vcmapTo2D(d, a, false);
    case KxVCM_DO3DTO2DARRAY: return vcmapTo2D(d, a, true);
    case KxVCM_DO2DTO3D: return vcmapTo3D(d, a, false);
    case KxVCM_DO2DFLOATTO3D: return vcmapTo3D(d, a, true);
    case KxVCM_DO2DTO3DARRAY: return vcmapTo3DArray(d, a);
    case KxVCM_DO2DTODIRPOINT: return vcmapDirPoint(d, a);
    case KxVCM_DO3DTO2DANDSIGN: return vcmapTo2DSign(d, a, false);
    case KxVCM_DO3DTO2DANDSIGNARRAY: return vcmapTo2DSign(d, a, true);
    case KxVCM_CLIPLINE: return vcmapClip(d, p1, p2, args, d->MinClipDist);
    case KxVCM_CLIPFARLINE: return vcmapClip(d, p1, p2, args, d->MaxClipDist);
    case KxVCM_CLIPLINEGENERAL: return vcmapClipGeneral(d, p1, p2, args);
    case KxVCM_VIEWTOMODEL: {
        auto* q = reinterpret_cast<const KxVECTOR*>(p1);
        auto* out = static_cast<KxVECTOR*>(args);
        if (!q || !out) KX_FAIL("kxvcam", 8, 0, "Missing point arguments");
        KxMxTransform(out, &d->ScreenToIPlane, q);
        return 1;
    }
    default: return 0;
    }
}

} // namespace kxvcam

KX_API void KxModelViewMatrix(KxMATRIX* result, const KxCOORDSYS* frame, double scale, double aspect,
                              int32_t parallel, int32_t noVertPersp, int32_t useAspect) {
    if (!result || !frame) {
        KxErrPos("kxvcam", 9);
        Kx_Error("Missing matrix or frame");
        return;
    }
    double h = useAspect ? aspect * 0.5 : 0.5;
    KxCOORDSYS used = *frame;
    if (parallel) {
        KxMxOrthogonal(result, -0.5 / scale, 0.5 / scale, -h / scale, h / scale);
    } else {
        double bottom = -h, top = h;
        KxCOORDSYS level;
        if (noVertPersp && vcmapLevelFromAxes(frame, h, scale, &level, &bottom, &top)) used = level;
        KxMxPerspective(result, -0.5, 0.5, bottom, top, scale);
    }
    KxMATRIX view;
    KxMxInvSpace(&view, &used.origin, &used.xaxis, &used.yaxis, &used.zaxis);
    KxMxFConcat(result, &view);
}
