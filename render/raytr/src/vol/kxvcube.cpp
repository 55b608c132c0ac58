// kxvcube: the box volume, a corner and three edges; a point is inside when each edge fraction
// lies strictly between 0 and 1.
#include <utility>

#include "kxvolint.h"

namespace {

struct VcubeData {
    KxVECTOR corner;
    KxVECTOR edge[3]; // e / |e|^2
    int32_t invert;
    int32_t code;
};

struct VcubeOps {
    using Data = VcubeData;
    static bool isVectorTag(uint32_t tag) { return tag >= KxVCUBEA_P && tag <= KxVCUBEA_Z; }
    static int32_t tagKind(uint32_t tag) { return isVectorTag(tag) ? kxVolTagVector : kxVolTagNone; }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        if (!isVectorTag(item->tag)) return false;
        if (method == KxRM_GET) {
            if (item->tag == KxVCUBEA_P) kxVolGiveVector(item, d->corner);
            return true;
        }
        if (item->tag == KxVCUBEA_P) {
            kxVolTakeVector(item, &d->corner);
            return true;
        }
        KxVECTOR* e = &d->edge[item->tag - KxVCUBEA_X];
        if (kxVolTakeVector(item, e)) {
            double len = kxVolUnit(e);
            if (len > 0) {
                e->x /= len;
                e->y /= len;
                e->z /= len;
            }
        }
        return true;
    }
    static void unnormalise(Data*) {}
    static void normalise(Data* d) {
        int32_t t1 = KxFindVecType(&d->edge[0]);
        int32_t t2 = KxFindVecType(&d->edge[1]);
        int32_t t3 = KxFindVecType(&d->edge[2]);
        if (t2 == 1) {
            std::swap(d->edge[0], d->edge[1]);
            std::swap(t1, t2);
        } else if (t3 == 1) {
            std::swap(d->edge[0], d->edge[2]);
            std::swap(t1, t3);
        }
        if (t3 == 2) {
            std::swap(d->edge[1], d->edge[2]);
            std::swap(t2, t3);
        }
        if (t1 == 1 && t2 == 2) d->code = 8;
        else if (t1 == 1) d->code = 1;
        else if (t2 == 2) d->code = 2;
        else if (t3 == 4) d->code = 4;
        else d->code = 64;
    }
    static void transform(Data* d, const KxMATRIX* m) {
        KxMxFTransform(&d->corner, m);
        for (KxVECTOR& e : d->edge) KxMxFTransformL(&e, m);
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        KxVECTOR q{p.x - d->corner.x, p.y - d->corner.y, p.z - d->corner.z};
        int32_t c = d->code;
        double u = (c == 1 || c == 8) ? q.x * d->edge[0].x : kxVolDot(q, d->edge[0], 64);
        if (!(u > 0 && u < 1)) return false;
        double v = (c == 2 || c == 8) ? q.y * d->edge[1].y : kxVolDot(q, d->edge[1], 64);
        if (!(v > 0 && v < 1)) return false;
        double w = c == 4 ? q.z * d->edge[2].z : kxVolDot(q, d->edge[2], 64);
        return w > 0 && w < 1;
    }
};

KxClass* vcubeClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVolumeCubeClass(KxApp* app) {
    return KxVolClass<VcubeOps>::reg(app, &vcubeClass, KxCLID_VCUBE, "kxvcube");
}
