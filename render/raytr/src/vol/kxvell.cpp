// kxvell: the ellipsoid of revolution about an axis.
#include "kxvolint.h"

namespace {

struct VellData {
    KxVECTOR center;
    KxVECTOR axis; // unit
    double k;      // (a / r)^2
    double a2;
    double a, r; // lengths while tags are applied
    int32_t invert;
    int32_t code;
    int32_t made;
};

struct VellOps {
    using Data = VellData;
    static int32_t tagKind(uint32_t tag) {
        switch (tag) {
        case KxVELLA_A:
        case KxVELLA_Center: return kxVolTagVector;
        case KxVELLA_R: return kxVolTagFloat;
        default: return kxVolTagNone;
        }
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        switch (item->tag) {
        case KxVELLA_Center:
            if (get) kxVolGiveVector(item, d->center);
            else kxVolTakeVector(item, &d->center);
            return true;
        case KxVELLA_A:
            if (!get && kxVolTakeVector(item, &d->axis)) d->a = kxVolUnit(&d->axis);
            return true;
        case KxVELLA_R:
            if (!get) kxVolTakeDouble(item, &d->r);
            return true;
        default: return false;
        }
    }
    static void unnormalise(Data* d) {
        if (!d->made) {
            d->a = d->r = 0.5;
            d->made = 1;
            return;
        }
        d->a = std::sqrt(d->a2);
        d->r = d->k > 0 ? d->a / std::sqrt(d->k) : 1;
    }
    static void normalise(Data* d) {
        d->code = KxFindVecType(&d->axis);
        if (d->r != 0) d->k = (d->a / d->r) * (d->a / d->r);
        d->a2 = d->a * d->a;
    }
    static void transform(Data* d, const KxMATRIX* m) {
        unnormalise(d);
        KxMxFTransform(&d->center, m);
        KxMxFTransformL(&d->axis, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        KxVECTOR q{p.x - d->center.x, p.y - d->center.y, p.z - d->center.z};
        double h = kxVolDot(q, d->axis, d->code);
        return (kxVolLen2(q) - h * h) * d->k + h * h < d->a2;
    }
};

KxClass* vellClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeEllipsoidClass(KxApp* app) {
    return KxVolClass<VellOps>::reg(app, &vellClass, KxCLID_VELLIPSOID, "kxvell");
}
