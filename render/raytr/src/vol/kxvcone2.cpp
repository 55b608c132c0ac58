// kxvcone2: the elliptic double cone from its apex, optionally cut along its axis.
#include <utility>

#include "kx/kxgeomask.h"
#include "kxvolint.h"

namespace {

struct Vcone2Data {
    KxVECTOR apex;
    KxVECTOR a, b, c;  // unit cross-section axes in the arranged order, unit cone axis
    double start, end; // along the unit axis
    double k;          // (sB / sA)^2
    double sB2;        // sB^2
    double la, lb, lc; // axis lengths while tags are applied
    int32_t invert;
    int32_t code;   // arrangement code of A and B
    int32_t ta, tb; // vector-type codes of A and B
    int32_t bounds; // bit 0 start given, bit 1 end given
    int32_t made;
};

struct Vcone2Ops {
    using Data = Vcone2Data;
    static int32_t tagKind(uint32_t tag) {
        switch (tag) {
        case KxVCONE2A_Center:
        case KxVCONE2A_A:
        case KxVCONE2A_B:
        case KxVCONE2A_C: return kxVolTagVector;
        case KxVCONE2A_D1:
        case KxVCONE2A_D2: return kxVolTagFloat;
        default: return kxVolTagNone;
        }
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        switch (item->tag) {
        case KxVCONE2A_Center:
            if (get)
                kxVolGiveVector(item, d->apex);
            else
                kxVolTakeVector(item, &d->apex);
            return true;
        case KxVCONE2A_A:
            if (!get && kxVolTakeVector(item, &d->a)) d->la = kxVolUnit(&d->a);
            return true;
        case KxVCONE2A_B:
            if (!get && kxVolTakeVector(item, &d->b)) d->lb = kxVolUnit(&d->b);
            return true;
        case KxVCONE2A_C:
            if (!get && kxVolTakeVector(item, &d->c)) d->lc = kxVolUnit(&d->c);
            return true;
        case KxVCONE2A_D1:
            if (!get && kxVolTakeDouble(item, &d->start)) d->bounds |= 1;
            return true;
        case KxVCONE2A_D2:
            if (!get && kxVolTakeDouble(item, &d->end)) d->bounds |= 2;
            return true;
        default: return false;
        }
    }
    // The slopes sA and sB computed back, with c = 1.
    static void unnormalise(Data* d) {
        if (!d->made) {
            d->la = d->lb = d->lc = 1;
            d->made = 1;
            return;
        }
        d->lb = std::sqrt(d->sB2);
        d->la = d->k > 0 ? d->lb / std::sqrt(d->k) : 1;
        d->lc = 1;
    }
    static void normalise(Data* d) {
        if (d->bounds == 3 && d->start > d->end) std::swap(d->start, d->end);
        double sA = d->la, sB = d->lb;
        if (d->lc != 0) {
            sA /= d->lc;
            sB /= d->lc;
        }
        d->code = KxOptimize2V(&d->a, &d->b, &sA, &sB);
        if (sA != 0) d->k = (sB / sA) * (sB / sA);
        d->sB2 = sB * sB;
        d->ta = KxFindVecType(&d->a);
        d->tb = KxFindVecType(&d->b);
    }
    static void transform(Data* d, const KxMATRIX* m) {
        unnormalise(d);
        KxMxFTransform(&d->apex, m);
        KxMxFTransformL(&d->a, m);
        KxMxFTransformL(&d->b, m);
        KxMxFTransformL(&d->c, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        KxVECTOR q{p.x - d->apex.x, p.y - d->apex.y, p.z - d->apex.z};
        double h = kxVolDot(q, d->c, 64);
        // An end given alone bounds the cone as well.
        if ((d->bounds & 1) && h < d->start) return false;
        if ((d->bounds & 2) && h > d->end) return false;
        double u = kxVolDot(q, d->a, d->ta);
        double v = kxVolDot(q, d->b, d->tb);
        return h * h * d->sB2 > d->k * u * u + v * v;
    }
};

KxClass* vcone2Class = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeCone2Class(KxApp* app) {
    return KxVolClass<Vcone2Ops>::reg(app, &vcone2Class, KxCLID_VCONE2, "kxvcone2");
}
