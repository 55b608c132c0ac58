// kxvcyl: the infinite circular cylinder about an axis of unit length.
#include "kxvolint.h"

namespace {

struct VcylData {
    KxVECTOR point;
    KxVECTOR axis;
    double r2;
    int32_t invert;
    int32_t code;
};

struct VcylOps {
    using Data = VcylData;
    static int32_t tagKind(uint32_t tag) {
        switch (tag) {
        case KxVCYLA_A:
        case KxVCYLA_Center: return kxVolTagVector;
        case KxVCYLA_R: return kxVolTagFloat;
        default: return kxVolTagNone;
        }
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        double r = 0;
        switch (item->tag) {
        case KxVCYLA_Center:
            if (get) kxVolGiveVector(item, d->point);
            else kxVolTakeVector(item, &d->point);
            return true;
        case KxVCYLA_A:
            if (!get) kxVolTakeVector(item, &d->axis);
            return true;
        case KxVCYLA_R:
            if (!get && kxVolTakeDouble(item, &r)) d->r2 = r * r;
            return true;
        default: return false;
        }
    }
    static void unnormalise(Data*) {}
    static void normalise(Data* d) { d->code = KxFindVecType(&d->axis); }
    static void transform(Data* d, const KxMATRIX* m) {
        KxMxFTransform(&d->point, m);
        KxMxFTransformL(&d->axis, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        KxVECTOR q{p.x - d->point.x, p.y - d->point.y, p.z - d->point.z};
        double h = kxVolDot(q, d->axis, d->code);
        return kxVolLen2(q) - h * h < d->r2;
    }
};

KxClass* vcylClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeCylinderClass(KxApp* app) {
    return KxVolClass<VcylOps>::reg(app, &vcylClass, KxCLID_VCYLINDER, "kxvcyl");
}
