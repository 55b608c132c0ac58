// kxvcylsl: the finite circular cylinder from a base disc along its axis, ends included.
#include "kxvolint.h"

namespace {

struct VcylslData {
    KxVECTOR base;
    KxVECTOR axis;
    double r2;
    double length;
    int32_t invert;
    int32_t code;
};

struct VcylslOps {
    using Data = VcylslData;
    static int32_t tagKind(uint32_t tag) {
        switch (tag) {
        case KxVCYLSLA_A:
        case KxVCYLSLA_Center: return kxVolTagVector;
        case KxVCYLSLA_R:
        case KxVCYLSLA_Length: return kxVolTagFloat;
        default: return kxVolTagNone;
        }
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        double r = 0;
        switch (item->tag) {
        case KxVCYLSLA_Center:
            if (get) kxVolGiveVector(item, d->base);
            else kxVolTakeVector(item, &d->base);
            return true;
        case KxVCYLSLA_A:
            if (!get) kxVolTakeVector(item, &d->axis);
            return true;
        case KxVCYLSLA_R:
            if (!get && kxVolTakeDouble(item, &r)) d->r2 = r * r;
            return true;
        case KxVCYLSLA_Length:
            if (!get) kxVolTakeDouble(item, &d->length);
            return true;
        default: return false;
        }
    }
    static void unnormalise(Data*) {}
    static void normalise(Data* d) {
        d->code = KxFindVecType(&d->axis);
        KxVECTOR top{d->base.x + d->length * d->axis.x, d->base.y + d->length * d->axis.y,
                     d->base.z + d->length * d->axis.z};
        if (kxVolPositive(&d->axis, d->code)) d->base = top;
    }
    static void transform(Data* d, const KxMATRIX* m) {
        KxMxFTransform(&d->base, m);
        KxMxFTransformL(&d->axis, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        KxVECTOR q{p.x - d->base.x, p.y - d->base.y, p.z - d->base.z};
        double h = kxVolDot(q, d->axis, d->code);
        if (!(h >= 0 && h <= d->length)) return false;
        return kxVolLen2(q) - h * h < d->r2;
    }
};

KxClass* vcylslClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeCylinderSliceClass(KxApp* app) {
    return KxVolClass<VcylslOps>::reg(app, &vcylslClass, KxCLID_VCYLINDERSLICE, "kxvcylsl");
}
