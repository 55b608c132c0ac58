// kxv2rect: a parallelogram in the plane that drops the main axis of its normal; a prism without
// limit along that axis, boundary inside.
#include "kxvolint.h"

namespace {

struct V2rectData {
    KxVECTOR corner;
    KxVECTOR a, b; // edges
    KxVECTOR u, v; // test axes in the kept plane
    double lowU, lowV, highU, highV;
    int32_t invert;
    int32_t dropped; // 0 x, 1 y, 2 z
};

struct V2rectOps {
    using Data = V2rectData;
    static int32_t tagKind(uint32_t tag) {
        return tag >= KxV2RA_P && tag <= KxV2RA_B ? kxVolTagVector : kxVolTagNone;
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        if (tagKind(item->tag) == kxVolTagNone || method == KxRM_GET) return false;
        KxVECTOR* field = item->tag == KxV2RA_P ? &d->corner : item->tag == KxV2RA_A ? &d->a : &d->b;
        kxVolTakeVector(item, field);
        return true;
    }
    static void unnormalise(Data*) {}
    static void normalise(Data* d) {
        KxVECTOR a = d->a, b = d->b;
        kxVolUnit(&a);
        kxVolUnit(&b);
        KxVECTOR n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        int axis = ax > ay ? 0 : 1;
        if (az >= (axis == 0 ? ax : ay)) axis = 2;
        d->dropped = axis;
        KxVECTOR ak = d->a, bk = d->b;
        double* za = axis == 0 ? &ak.x : axis == 1 ? &ak.y : &ak.z;
        double* zb = axis == 0 ? &bk.x : axis == 1 ? &bk.y : &bk.z;
        *za = 0;
        *zb = 0;
        KxVECTOR au = ak, bu = bk;
        double lenA = kxVolUnit(&au), lenB = kxVolUnit(&bu);
        double g = au.x * bu.x + au.y * bu.y + au.z * bu.z;
        double r = std::sqrt(std::fmax(0.0, 1 - g * g));
        d->u = {au.x - g * bu.x, au.y - g * bu.y, au.z - g * bu.z};
        d->v = {bu.x - g * au.x, bu.y - g * au.y, bu.z - g * au.z};
        kxVolUnit(&d->u);
        kxVolUnit(&d->v);
        d->lowU = kxVolDot(d->corner, d->u, 64);
        d->highU = d->lowU + lenA * r;
        d->lowV = kxVolDot(d->corner, d->v, 64);
        d->highV = d->lowV + lenB * r;
    }
    static void transform(Data* d, const KxMATRIX* m) {
        KxMxFTransform(&d->corner, m);
        KxMxFTransformL(&d->a, m);
        KxMxFTransformL(&d->b, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        // u and v have no component along the dropped axis.
        double su = kxVolDot(p, d->u, 64), sv = kxVolDot(p, d->v, 64);
        return d->lowU <= su && su <= d->highU && d->lowV <= sv && sv <= d->highV;
    }
};

KxClass* v2rectClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVolume2DRectangleClass(KxApp* app) {
    return KxVolClass<V2rectOps>::reg(app, &v2rectClass, KxCLID_V2DRECTANGLE, "kxv2rect");
}
