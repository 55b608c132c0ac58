// kxvslice: the slab volume, the points strictly between two parallel planes.
#include "kxvolint.h"

namespace {

struct VsliceData {
    KxVECTOR base;
    KxVECTOR dir;
    double nearOffset;
    double farOffset;
    double thickness;
    int32_t invert;
    int32_t code;
};

struct VsliceOps {
    using Data = VsliceData;
    static bool isVectorTag(uint32_t tag) { return tag == KxVSLA_Center || tag == KxVSLA_Direction; }
    static int32_t tagKind(uint32_t tag) { return isVectorTag(tag) ? kxVolTagVector : kxVolTagNone; }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        switch (item->tag) {
        case KxVSLA_Center:
            if (get) kxVolGiveVector(item, d->base);
            else kxVolTakeVector(item, &d->base);
            return true;
        case KxVSLA_Direction:
            if (get) {
                kxVolGiveVector(item, d->dir);
            } else if (kxVolTakeVector(item, &d->dir)) {
                d->thickness = kxVolUnit(&d->dir);
            }
            return true;
        default: return false;
        }
    }
    static void unnormalise(Data* d) { d->thickness = d->farOffset - d->nearOffset; }
    static void normalise(Data* d) {
        d->code = KxFindVecType(&d->dir);
        KxVECTOR far{d->base.x + d->thickness * d->dir.x, d->base.y + d->thickness * d->dir.y,
                     d->base.z + d->thickness * d->dir.z};
        if (kxVolPositive(&d->dir, d->code)) d->base = far;
        d->nearOffset = kxVolDot(d->base, d->dir, 64);
        d->farOffset = d->nearOffset + d->thickness;
    }
    static void transform(Data* d, const KxMATRIX* m) {
        d->thickness = d->farOffset - d->nearOffset;
        KxMxFTransform(&d->base, m);
        KxMxFTransformL(&d->dir, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        double s = kxVolDot(p, d->dir, d->code);
        return d->nearOffset < s && s < d->farOffset;
    }
};

KxClass* vsliceClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeSliceClass(KxApp* app) {
    return KxVolClass<VsliceOps>::reg(app, &vsliceClass, KxCLID_VSLICE, "kxvslice");
}
