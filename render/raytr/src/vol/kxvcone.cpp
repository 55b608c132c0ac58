// kxvcone: the circular double cone about an axis from its apex, optionally cut along the axis.
#include <utility>

#include "kxvolint.h"

namespace {

struct VconeData {
    KxVECTOR apex;
    KxVECTOR axis; // unit axis times m = sqrt(1 + t^2)
    double start, end; // times m
    double m;          // while tags are applied
    int32_t invert;
    int32_t code;
    int32_t bounds; // bit 0 start given, bit 1 end given
};

struct VconeOps {
    using Data = VconeData;
    static int32_t tagKind(uint32_t tag) {
        switch (tag) {
        case KxVCONEA_A:
        case KxVCONEA_Center: return kxVolTagVector;
        case KxVCONEA_R:
        case KxVCONEA_D1:
        case KxVCONEA_D2: return kxVolTagFloat;
        default: return kxVolTagNone;
        }
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        double t = 0;
        switch (item->tag) {
        case KxVCONEA_Center:
            if (get) kxVolGiveVector(item, d->apex);
            else kxVolTakeVector(item, &d->apex);
            return true;
        case KxVCONEA_A:
            if (!get && kxVolTakeVector(item, &d->axis)) kxVolUnit(&d->axis);
            return true;
        case KxVCONEA_R:
            if (!get && kxVolTakeDouble(item, &t)) d->m = std::sqrt(1 + t * t);
            return true;
        case KxVCONEA_D1:
            if (!get && kxVolTakeDouble(item, &d->start)) d->bounds |= 1;
            return true;
        case KxVCONEA_D2:
            if (!get && kxVolTakeDouble(item, &d->end)) d->bounds |= 2;
            return true;
        default: return false;
        }
    }
    static void unnormalise(Data* d) {
        d->m = kxVolUnit(&d->axis);
        if (d->m == 0) d->axis = {1, 0, 0};
        if (d->bounds && d->m > 0) {
            d->start /= d->m;
            d->end /= d->m;
        }
    }
    static void normalise(Data* d) {
        d->axis = {d->axis.x * d->m, d->axis.y * d->m, d->axis.z * d->m};
        d->code = KxFindVecType(&d->axis);
        if (d->bounds) {
            d->start *= d->m;
            d->end *= d->m;
            if (d->bounds == 3 && d->end < d->start) std::swap(d->start, d->end);
        }
    }
    static void transform(Data* d, const KxMATRIX* m) {
        KxMxFTransform(&d->apex, m);
        KxMxFTransformL(&d->axis, m);
        d->m = 1; // the transformed axis is kept as it is
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        KxVECTOR q{p.x - d->apex.x, p.y - d->apex.y, p.z - d->apex.z};
        double h = kxVolDot(q, d->axis, d->code);
        if ((d->bounds & 1) && h < d->start) return false;
        if (d->bounds == 3 && h > d->end) return false;
        return h * h > kxVolLen2(q);
    }
};

KxClass* vconeClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeConeClass(KxApp* app) {
    return KxVolClass<VconeOps>::reg(app, &vconeClass, KxCLID_VCONE, "kxvcone");
}
