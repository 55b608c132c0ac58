// kxvhalfs: the half-space volume, the points on the side of a plane that its normal points to.
#include "kxvolint.h"

namespace {

struct VhalfsData {
    KxVECTOR point;
    KxVECTOR normal;
    double offset;
    int32_t invert;
    int32_t code;
};

struct VhalfsOps {
    using Data = VhalfsData;
    static bool isVectorTag(uint32_t tag) { return tag == KxVHSPA_Center || tag == KxVHSPA_Direction; }
    static int32_t tagKind(uint32_t tag) { return isVectorTag(tag) ? kxVolTagVector : kxVolTagNone; }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        switch (item->tag) {
        case KxVHSPA_Center:
            if (get) kxVolGiveVector(item, d->point);
            else kxVolTakeVector(item, &d->point);
            return true;
        case KxVHSPA_Direction:
            if (get) {
                kxVolGiveVector(item, d->normal);
            } else if (kxVolTakeVector(item, &d->normal)) {
                kxVolUnit(&d->normal);
            }
            return true;
        default: return false;
        }
    }
    static void unnormalise(Data*) {}
    static void normalise(Data* d) {
        d->code = KxFindVecType(&d->normal);
        if (kxVolPositive(&d->normal, d->code)) d->invert = !d->invert;
        d->offset = kxVolDot(d->point, d->normal, 64);
    }
    static void transform(Data* d, const KxMATRIX* m) {
        KxMxFTransform(&d->point, m);
        KxMxFTransformL(&d->normal, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) { return kxVolDot(p, d->normal, d->code) > d->offset; }
};

KxClass* vhalfsClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeHalfspaceClass(KxApp* app) {
    return KxVolClass<VhalfsOps>::reg(app, &vhalfsClass, KxCLID_VHALFSPACE, "kxvhalfs");
}
