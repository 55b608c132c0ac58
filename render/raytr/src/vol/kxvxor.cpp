// kxvxor: the points on the positive side of exactly one of two planes.
#include <utility>

#include "kxvolint.h"

namespace {

struct VxorData {
    KxVECTOR point[2];
    KxVECTOR normal[2];
    double offset[2];
    int32_t invert;
    int32_t code;
};

struct VxorOps {
    using Data = VxorData;
    static bool isVectorTag(uint32_t tag) { return tag >= KxVXORA_Center1 && tag <= KxVXORA_Direction2; }
    static int32_t tagKind(uint32_t tag) { return isVectorTag(tag) ? kxVolTagVector : kxVolTagNone; }
    static bool own(Data* d, uint32_t method, const KxTagItem* item) {
        if (!isVectorTag(item->tag)) return false;
        if (method == KxRM_GET) return true; // not answered
        switch (item->tag) {
        case KxVXORA_Center1: kxVolTakeVector(item, &d->point[0]); break;
        case KxVXORA_Center2: kxVolTakeVector(item, &d->point[1]); break;
        case KxVXORA_Direction1:
            if (kxVolTakeVector(item, &d->normal[0])) kxVolUnit(&d->normal[0]);
            break;
        default:
            if (kxVolTakeVector(item, &d->normal[1])) kxVolUnit(&d->normal[1]);
            break;
        }
        return true;
    }
    static void unnormalise(Data*) {}
    static void normalise(Data* d) {
        int32_t t1 = KxFindVecType(&d->normal[0]);
        int32_t t2 = KxFindVecType(&d->normal[1]);
        if (t1 == 2 || t2 == 1 || (t2 == 4 && t1 != 1)) {
            std::swap(d->point[0], d->point[1]);
            std::swap(d->normal[0], d->normal[1]);
            std::swap(t1, t2);
        }
        int32_t code = 0;
        if (t1 == 1) {
            if (kxVolPositive(&d->normal[0], 1)) d->invert = !d->invert;
            code = 1;
        } else if (t1 == 4) {
            if (kxVolPositive(&d->normal[0], 4)) d->invert = !d->invert;
            code = 4;
        }
        if (t2 == 2) {
            if (kxVolPositive(&d->normal[1], 2)) d->invert = !d->invert;
            code += 2;
        } else if (t2 == 4) {
            if (kxVolPositive(&d->normal[1], 4)) d->invert = !d->invert;
            code += 4;
        }
        if (code == 0) {
            KxVECTOR c{d->normal[0].y * d->normal[1].z - d->normal[0].z * d->normal[1].y,
                       d->normal[0].z * d->normal[1].x - d->normal[0].x * d->normal[1].z,
                       d->normal[0].x * d->normal[1].y - d->normal[0].y * d->normal[1].x};
            int32_t tc = KxFindVecType(&c);
            code = tc == 1 ? 32 : tc == 2 ? 16 : tc == 4 ? 8 : 64;
        }
        d->code = code;
        d->offset[0] = kxVolDot(d->point[0], d->normal[0], 64);
        d->offset[1] = kxVolDot(d->point[1], d->normal[1], 64);
    }
    static void transform(Data* d, const KxMATRIX* m) {
        for (int i = 0; i < 2; ++i) {
            KxMxFTransform(&d->point[i], m);
            KxMxFTransformL(&d->normal[i], m);
        }
    }
    static bool inside(const Data* d, const KxVECTOR& p) {
        double s1, s2;
        switch (d->code) {
        case 1: s1 = p.x * d->normal[0].x; s2 = kxVolDot(p, d->normal[1], 64); break;
        case 3: s1 = p.x * d->normal[0].x; s2 = p.y * d->normal[1].y; break;
        case 5: s1 = p.x * d->normal[0].x; s2 = p.z * d->normal[1].z; break;
        case 4: s1 = p.z * d->normal[0].z; s2 = kxVolDot(p, d->normal[1], 64); break;
        case 6: s1 = p.z * d->normal[0].z; s2 = p.y * d->normal[1].y; break;
        case 2: s1 = kxVolDot(p, d->normal[0], 64); s2 = p.y * d->normal[1].y; break;
        case 8:
        case 16:
        case 32:
            s1 = kxVolDot(p, d->normal[0], d->code);
            s2 = kxVolDot(p, d->normal[1], d->code);
            break;
        default:
            s1 = kxVolDot(p, d->normal[0], 64);
            s2 = kxVolDot(p, d->normal[1], 64);
            break;
        }
        return (s1 > d->offset[0]) != (s2 > d->offset[1]);
    }
};

KxClass* vxorClass = nullptr;

} // namespace

KX_API int32_t KxRegisterVxorClass(KxApp* app) {
    return KxVolClass<VxorOps>::reg(app, &vxorClass, KxCLID_VXOR, "kxvxor");
}
