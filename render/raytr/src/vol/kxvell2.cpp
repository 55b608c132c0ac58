// kxvell2: the ellipsoid with three semi-axes.
#include "kx/kxgeomask.h"
#include "kxvolint.h"

namespace {

struct Vell2Data {
    KxVECTOR center;
    KxVECTOR axis[3]; // unit A, B, C in the arranged order
    double kB, kC;    // (a / b)^2, (a / c)^2
    double a2;
    double len[3]; // a, b, c while tags are applied
    int32_t invert;
    int32_t code;    // arrangement code
    int32_t type[3]; // vector-type code of each axis: each product skips by its own axis
    int32_t made;
};

struct Vell2Ops {
    using Data = Vell2Data;
    static int32_t tagKind(uint32_t tag) {
        return tag >= KxVELL2A_A && tag <= KxVELL2A_Center ? kxVolTagVector : kxVolTagNone;
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        switch (item->tag) {
        case KxVELL2A_Center:
            if (get)
                kxVolGiveVector(item, d->center);
            else
                kxVolTakeVector(item, &d->center);
            return true;
        case KxVELL2A_A:
        case KxVELL2A_B:
        case KxVELL2A_C: {
            int32_t i = int32_t(item->tag - KxVELL2A_A);
            if (!get && kxVolTakeVector(item, &d->axis[i])) d->len[i] = kxVolUnit(&d->axis[i]);
            return true;
        }
        default: return false;
        }
    }
    static void unnormalise(Data* d) {
        if (!d->made) {
            d->len[0] = d->len[1] = d->len[2] = 0.5;
            d->made = 1;
            return;
        }
        double a = std::sqrt(d->a2);
        d->len[0] = a;
        d->len[1] = d->kB > 0 ? a / std::sqrt(d->kB) : 1;
        d->len[2] = d->kC > 0 ? a / std::sqrt(d->kC) : 1;
    }
    static void normalise(Data* d) {
        d->code = KxOptimizeCSys(&d->axis[0], &d->axis[1], &d->axis[2], &d->len[0], &d->len[1], &d->len[2]);
        double a = d->len[0];
        if (d->len[1] != 0) d->kB = (a / d->len[1]) * (a / d->len[1]);
        if (d->len[2] != 0) d->kC = (a / d->len[2]) * (a / d->len[2]);
        d->a2 = a * a;
        for (int32_t i = 0; i < 3; i++)
            d->type[i] = KxFindVecType(&d->axis[i]);
    }
    static void transform(Data* d, const KxMATRIX* m) {
        unnormalise(d);
        KxMxFTransform(&d->center, m);
        for (KxVECTOR& a : d->axis)
            KxMxFTransformL(&a, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        KxVECTOR q{p.x - d->center.x, p.y - d->center.y, p.z - d->center.z};
        double u = kxVolDot(q, d->axis[0], d->type[0]);
        double v = kxVolDot(q, d->axis[1], d->type[1]);
        double w = kxVolDot(q, d->axis[2], d->type[2]);
        return u * u + d->kB * v * v + d->kC * w * w < d->a2;
    }
};

KxClass* vell2Class = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeEllipsoid2Class(KxApp* app) {
    return KxVolClass<Vell2Ops>::reg(app, &vell2Class, KxCLID_VELLIPSOID2, "kxvell2");
}
