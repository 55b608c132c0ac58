// kxvhyp: the hyperboloid of one sheet of revolution, optionally cut along its axis.
#include <utility>

#include "kxvolint.h"

namespace {

struct VhypData {
    KxVECTOR center;
    KxVECTOR axis; // unit
    double k;      // (a / r)^2
    double a2;
    double start, end;
    double a, r; // lengths while tags are applied
    int32_t invert;
    int32_t code;
    int32_t bounds;
    int32_t made;
};

struct VhypOps {
    using Data = VhypData;
    static int32_t tagKind(uint32_t tag) {
        switch (tag) {
        case KxVHYPA_A:
        case KxVHYPA_Center: return kxVolTagVector;
        case KxVHYPA_R:
        case KxVHYPA_D1:
        case KxVHYPA_D2: return kxVolTagFloat;
        default: return kxVolTagNone;
        }
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        switch (item->tag) {
        case KxVHYPA_Center:
            if (get) kxVolGiveVector(item, d->center);
            else kxVolTakeVector(item, &d->center);
            return true;
        case KxVHYPA_A:
            if (!get && kxVolTakeVector(item, &d->axis)) d->a = kxVolUnit(&d->axis);
            return true;
        case KxVHYPA_R:
            if (!get) kxVolTakeDouble(item, &d->r);
            return true;
        case KxVHYPA_D1:
            if (!get && kxVolTakeDouble(item, &d->start)) d->bounds |= 1;
            return true;
        case KxVHYPA_D2:
            if (!get && kxVolTakeDouble(item, &d->end)) d->bounds |= 2;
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
        if (d->bounds == 3 && d->start > d->end) std::swap(d->start, d->end);
        d->code = KxFindVecType(&d->axis);
        if (kxVolPositive(&d->axis, d->code)) {
            double s = d->start;
            d->start = -d->end;
            d->end = -s;
        }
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
        if ((d->bounds & 1) && h < d->start) return false;
        if (d->bounds == 3 && h > d->end) return false;
        return h * h + d->a2 > (kxVolLen2(q) - h * h) * d->k;
    }
};

KxClass* vhypClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeHyperbolClass(KxApp* app) {
    return KxVolClass<VhypOps>::reg(app, &vhypClass, KxCLID_VHYPERBOL, "kxvhyp");
}
