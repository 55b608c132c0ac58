// kxvhyp2: the hyperboloid of one sheet with an elliptic waist, optionally cut along its axis.
#include <utility>

#include "kx/kxgeomask.h"
#include "kxvolint.h"

namespace {

struct Vhyp2Data {
    KxVECTOR center;
    KxVECTOR a, b, c;  // unit waist axes in the arranged order, unit axis
    double start, end; // along the unit axis
    double kA, kB;     // (c / sA)^2, (c / sB)^2
    double c2;
    double la, lb, lc; // lengths sA, sB, c while tags are applied
    int32_t invert;
    int32_t code;   // arrangement code of A and B
    int32_t ta, tb; // vector-type codes of A and B
    int32_t bounds; // bit 0 start given, bit 1 end given
    int32_t made;
};

struct Vhyp2Ops {
    using Data = Vhyp2Data;
    static int32_t tagKind(uint32_t tag) {
        switch (tag) {
        case KxVHYP2A_Center:
        case KxVHYP2A_A:
        case KxVHYP2A_B:
        case KxVHYP2A_C: return kxVolTagVector;
        case KxVHYP2A_D1:
        case KxVHYP2A_D2: return kxVolTagFloat;
        default: return kxVolTagNone;
        }
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        switch (item->tag) {
        case KxVHYP2A_Center:
            if (get)
                kxVolGiveVector(item, d->center);
            else
                kxVolTakeVector(item, &d->center);
            return true;
        case KxVHYP2A_A:
            if (!get && kxVolTakeVector(item, &d->a)) d->la = kxVolUnit(&d->a);
            return true;
        case KxVHYP2A_B:
            if (!get && kxVolTakeVector(item, &d->b)) d->lb = kxVolUnit(&d->b);
            return true;
        case KxVHYP2A_C:
            if (!get && kxVolTakeVector(item, &d->c)) d->lc = kxVolUnit(&d->c);
            return true;
        case KxVHYP2A_D1:
            if (!get && kxVolTakeDouble(item, &d->start)) d->bounds |= 1;
            return true;
        case KxVHYP2A_D2:
            if (!get && kxVolTakeDouble(item, &d->end)) d->bounds |= 2;
            return true;
        default: return false;
        }
    }
    static void unnormalise(Data* d) {
        if (!d->made) {
            d->la = d->lb = d->lc = 1;
            d->made = 1;
            return;
        }
        d->lc = std::sqrt(d->c2);
        d->la = d->kA > 0 ? d->lc / std::sqrt(d->kA) : 1;
        d->lb = d->kB > 0 ? d->lc / std::sqrt(d->kB) : 1;
    }
    static void normalise(Data* d) {
        if (d->bounds == 3 && d->start > d->end) std::swap(d->start, d->end);
        d->code = KxOptimize2V(&d->a, &d->b, &d->la, &d->lb);
        if (d->la != 0) d->kA = (d->lc / d->la) * (d->lc / d->la);
        if (d->lb != 0) d->kB = (d->lc / d->lb) * (d->lc / d->lb);
        d->c2 = d->lc * d->lc;
        d->ta = KxFindVecType(&d->a);
        d->tb = KxFindVecType(&d->b);
    }
    static void transform(Data* d, const KxMATRIX* m) {
        unnormalise(d);
        KxMxFTransform(&d->center, m);
        KxMxFTransformL(&d->a, m);
        KxMxFTransformL(&d->b, m);
        KxMxFTransformL(&d->c, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        KxVECTOR q{p.x - d->center.x, p.y - d->center.y, p.z - d->center.z};
        double h = kxVolDot(q, d->c, 64);
        if ((d->bounds & 1) && h < d->start) return false;
        if (d->bounds == 3 && h > d->end) return false;
        double u = kxVolDot(q, d->a, d->ta);
        double v = kxVolDot(q, d->b, d->tb);
        return h * h + d->c2 > d->kB * v * v + d->kA * u * u;
    }
};

KxClass* vhyp2Class = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeHyperbol2Class(KxApp* app) {
    return KxVolClass<Vhyp2Ops>::reg(app, &vhyp2Class, KxCLID_VHYPERBOL2, "kxvhyp2");
}
