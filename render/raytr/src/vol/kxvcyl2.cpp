// kxvcyl2: the elliptic cylinder without end, two semi-axes across its axis.
#include <limits>

#include "kx/kxgeomask.h"
#include "kxvolint.h"

namespace {

struct Vcyl2Data {
    KxVECTOR center;
    KxVECTOR u, v; // unit semi-axes in the arranged order
    double cu, cv; // centre . U, centre . V
    double k;      // (s1 / s2)^2; infinite for s2 = 0, which leaves nothing inside
    double s1sq;   // s1^2
    double s1, s2; // lengths while tags are applied
    int32_t invert;
    int32_t code;   // arrangement code
    int32_t tu, tv; // vector-type codes of U and V
    int32_t made;
};

struct Vcyl2Ops {
    using Data = Vcyl2Data;
    static int32_t tagKind(uint32_t tag) {
        return tag >= KxVCYL2A_Center && tag <= KxVCYL2A_B ? kxVolTagVector : kxVolTagNone;
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        switch (item->tag) {
        case KxVCYL2A_Center:
            if (get)
                kxVolGiveVector(item, d->center);
            else
                kxVolTakeVector(item, &d->center);
            return true;
        case KxVCYL2A_A:
            if (!get && kxVolTakeVector(item, &d->u)) d->s1 = kxVolUnit(&d->u);
            return true;
        case KxVCYL2A_B:
            if (!get && kxVolTakeVector(item, &d->v)) d->s2 = kxVolUnit(&d->v);
            return true;
        default: return false;
        }
    }
    static void unnormalise(Data* d) {
        if (!d->made) {
            d->s1 = d->s2 = 0.5;
            d->made = 1;
            return;
        }
        d->s1 = std::sqrt(d->s1sq);
        d->s2 = d->k == 0 ? 1 : std::isinf(d->k) ? 0 : d->s1 / std::sqrt(d->k);
    }
    static void normalise(Data* d) {
        d->code = KxOptimize2V(&d->u, &d->v, &d->s1, &d->s2);
        d->s1sq = d->s1 * d->s1;
        d->k = d->s2 != 0 ? (d->s1 / d->s2) * (d->s1 / d->s2) : std::numeric_limits<double>::infinity();
        d->cu = kxVolDot(d->center, d->u, 64);
        d->cv = kxVolDot(d->center, d->v, 64);
        d->tu = KxFindVecType(&d->u);
        d->tv = KxFindVecType(&d->v);
    }
    static void transform(Data* d, const KxMATRIX* m) {
        unnormalise(d);
        KxMxFTransform(&d->center, m);
        KxMxFTransformL(&d->u, m);
        KxMxFTransformL(&d->v, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        if (std::isinf(d->k)) return false;
        double u = kxVolDot(p, d->u, d->tu) - d->cu;
        double v = kxVolDot(p, d->v, d->tv) - d->cv;
        return u * u + d->k * v * v < d->s1sq;
    }
};

KxClass* vcyl2Class = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeCylinder2Class(KxApp* app) {
    return KxVolClass<Vcyl2Ops>::reg(app, &vcyl2Class, KxCLID_VCYLINDER2, "kxvcyl2");
}
