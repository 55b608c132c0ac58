// Shared steps of the quadric converters (ellipsoid, cylinder, cone, hyperboloid).
#include <cmath>

#include "kxcquadint.h"

KxVECTOR kxQUnit(const KxVECTOR& a) {
    double l = std::sqrt(kxQDot(a, a));
    if (!(l > 0)) return {0, 0, 0};
    return kxQMul(a, 1 / l);
}

bool kxQFinite(const KxVECTOR& a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

KxVECTOR kxQOrt(const KxVECTOR& v, const KxVECTOR& d) {
    KxVECTOR out;
    VOrt(&out, &v, &d);
    return out;
}

bool kxQuadNeedVectors(KxTagItem* tags, const char* cls, const KxQuadNeed* rows, int32_t count) {
    for (int32_t i = 0; i < count; i++)
        if (!kxConvVec(tags, rows[i].tag, rows[i].out))
            KX_FAIL(cls, __LINE__, false, "%s: tag %s missing", cls, rows[i].name);
    return true;
}

bool kxQuadNeedDouble(KxTagItem* tags, const char* cls, uint32_t tag, const char* name, double* out) {
    KxTagItem* item = KxTagFind(tag, tags);
    if (!item || !item->value) KX_FAIL(cls, __LINE__, false, "%s: tag %s missing", cls, name);
    *out = *reinterpret_cast<const double*>(item->value);
    return true;
}

void kxQuadSectorData(const KxVECTOR& a, const KxVECTOR& b, const KxVECTOR& c, double as, double ae,
                      const KxVECTOR& axis, KxQuadSector* out) {
    KxComputeSectorData(&a, &b, &c, as, ae, &out->s, &out->ns, &out->e, &out->ne);
    // The kind compares unit directions, so that semi-axes of any length give the same answer.
    KxVECTOR ab = kxQCross(a, b);
    KxVECTOR cc = kxQDot(ab, c) < 0 ? kxQMul(c, -1) : c;
    if (kxQDot(kxQUnit(out->s), kxQUnit(out->e)) < -0.99999999)
        out->kind = 0;
    else
        out->kind = kxQDot(kxQCross(cc, out->s), out->e) > 0 ? 1 : 2;
    out->cd = kxQDot(ab, axis) < 0 ? kxQMul(axis, -1) : axis;
}

void kxQuadCutPlanes(KxQuadCut* c, const KxVECTOR& n1, const KxVECTOR& u1, const KxVECTOR& n2,
                     const KxVECTOR& u2) {
    c->w1 = kxQUnit(kxQCross(n1, u1));
    c->w2 = kxQUnit(kxQCross(n2, u2));
}

void kxQuadOrient(KxQuadCut* c) {
    KxVECTOR d = kxQSub(c->p2, c->p1);
    c->d1 = kxQDot(d, c->w1);
    if (c->d1 > 0) c->w1 = kxQMul(c->w1, -1);
    if (kxQDot(d, c->w2) < 0) c->w2 = kxQMul(c->w2, -1);
    c->parallel = KxCoTest(&c->w1, &c->w2) != 0;
    c->slab = kxQMul(c->w2, std::fabs(c->d1));
}

void kxQuadEnd(KxConvRun& r) {
    if (!r.failed) kxConvEnd(r);
}

void kxQuadCutVolume(KxConvRun& r, const KxQuadCut& c) {
    bool open;
    if (c.parallel)
        open = kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSLICE, KxVSLA_Center, &c.p1, KxVSLA_Direction,
                           &c.slab, KxTAG_END);
    else
        open =
            kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VXOR, KxVXORA_Center1, &c.p1, KxVXORA_Direction1, &c.w1,
                        KxVXORA_Center2, &c.p2, KxVXORA_Direction2, &c.w2, KxFROA_Invert, 1, KxTAG_END);
    if (open) kxQuadEnd(r);
}

void kxQuadHalfSpace(KxConvRun& r, const KxVECTOR& centre, const KxVECTOR& direction) {
    if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &centre, KxVHSPA_Direction,
                    &direction, KxTAG_END))
        kxQuadEnd(r);
}

void kxQuadSectorCompound(KxConvRun& r, const KxVECTOR& centre, const KxQuadSector& s) {
    kxConvCompound(r, KxCLID_CSECTOR, KxCSECA_Center, &centre, KxCSECA_Normal, &s.cd, KxCSECA_Start, &s.s,
                   KxCSECA_End, &s.e, KxTAG_END);
}

void kxQuadSectorClip(KxConvRun& r, const KxVECTOR& centre, const KxQuadSector& s) {
    if (s.kind == 0)
        kxQuadHalfSpace(r, centre, kxQMul(s.ns, -1));
    else
        kxQuadSectorCompound(r, centre, s);
}

int64_t kxQuadEmpty(KxConvRun& r, bool volume) {
    if (volume && kxConvOpenInverse(r) && kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VEMPTY, KxTAG_END))
        kxQuadEnd(r);
    return kxConvFinish(r);
}

int64_t kxQuadTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                  uint32_t first, const char* kinds) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag < first || item->tag >= first + 18)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (kinds[item->tag - first]) {
    case 'L': return kxConvLongTag(method, p1, item);
    case 'F':
        if (method == KxFRBOCM_WRITETAG)
            return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATTAG, p1, 0, item);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READFLOATTAG, p1, p2, item);
    default: return kxConvVectorTag(method, p1, p2, item);
    }
}
