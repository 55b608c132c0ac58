// kxvsph: the sphere volume.
#include "kxvolint.h"

namespace {

struct VsphData {
    KxVECTOR center;
    double r2;
    int32_t invert;
};

struct VsphOps {
    using Data = VsphData;
    static int32_t tagKind(uint32_t tag) {
        switch (tag) {
        case KxVSPHA_Center: return kxVolTagVector;
        case KxVSPHA_Radius: return kxVolTagFloat;
        case KxVSPHA_RadiusSquared: return kxVolTagUnsent;
        default: return kxVolTagNone;
        }
    }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        bool get = method == KxRM_GET;
        double r = 0;
        switch (item->tag) {
        case KxVSPHA_Center:
            if (get) kxVolGiveVector(item, d->center);
            else kxVolTakeVector(item, &d->center);
            return true;
        case KxVSPHA_Radius:
            if (get) kxVolGiveDouble(item, std::sqrt(d->r2));
            else if (kxVolTakeDouble(item, &r)) d->r2 = r * r;
            return true;
        case KxVSPHA_RadiusSquared:
            if (get) kxVolGiveDouble(item, d->r2);
            else kxVolTakeDouble(item, &d->r2);
            return true;
        default: return false;
        }
    }
    static void unnormalise(Data*) {}
    static void normalise(Data*) {}
    static void transform(Data* d, const KxMATRIX* m) { KxMxFTransform(&d->center, m); }
    static bool inside(const Data* d, const KxVECTOR& p) {
        KxVECTOR q{p.x - d->center.x, p.y - d->center.y, p.z - d->center.z};
        return kxVolLen2(q) < d->r2;
    }
};

KxClass* vsphClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeSphereClass(KxApp* app) {
    return KxVolClass<VsphOps>::reg(app, &vsphClass, KxCLID_VSPHERE, "kxvsph");
}
