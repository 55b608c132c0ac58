// kxcrects: the rectangle set; one rectangle surface per element, with its channel mappings.
#include "kxcsetint.h"

namespace {

KxClass* crectsClass = nullptr;

int64_t crectsCreate(int64_t renderer, KxTagItem* tags) {
    int64_t known = 0;
    auto* points = static_cast<const KxVECTOR*>(kxCSetFind(tags, KxCRECTSA_Points, &known));
    int64_t count = KxTagVal(tags, KxCRECTSA_Count, 0);
    auto* pc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (count <= 0 || !points) return 1;
    // Points read from a stream bound the count (four per rectangle).
    if (known >= 0 && count > known / 4)
        KX_FAIL("kxcrects", 20, 0, "kxcrects: %lld rectangles, but the points hold fewer",
                static_cast<long long>(count));
    if (!kxCSetChannelsCover(pc, count, 4))
        KX_FAIL("kxcrects", 21, 0, "kxcrects: the point channels do not hold four values per rectangle");
    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    for (int64_t i = 0; i < count; i++) {
        const KxVECTOR* p = &points[4 * i];
        KxVECTOR a{p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
        KxVECTOR b{p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
        KxVECTOR corners[3];
        corners[0] = {p[0].x - a.x + b.x, p[0].y - a.y + b.y, p[0].z - a.z + b.z};
        corners[1] = {corners[0].x + 2 * a.x, corners[0].y + 2 * a.y, corners[0].z + 2 * a.z};
        corners[2] = {corners[0].x - 2 * b.x, corners[0].y - 2 * b.y, corners[0].z - 2 * b.z};
        if (!kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SRECT, KxSRECTA_Corners, corners, KxTAG_END) ||
            !kxCSetMappings(r, pc, i, 4) || !kxConvEnd(r))
            break;
    }
    return kxConvFinish(r);
}

int64_t crectsTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    uint32_t tag = item ? item->tag : 0;
    if (write && tag == KxCRECTSA_Points + kxCSetReadOffset) return kxCSetWriteArray(p1, item, 0, true);
    switch (tag) {
    case KxCRECTSA_Points: {
        if (!write) return kxCSetReadArray(p1, p2, item, 3);
        int64_t count = p2 ? KxTagVal(reinterpret_cast<KxTagItem*>(p2), KxCRECTSA_Count, 0) : 0;
        return kxCSetWriteArray(p1, item, count > 0 && count < (int64_t(1) << 28) ? 4 * count : 0, true);
    }
    case KxCRECTSA_Count: return kxConvLongTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t crectsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return crectsCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return crectsTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == crectsClass) crectsClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCRectanglesClass(KxApp* app) {
    if (crectsClass && KxClassFind(KxCLID_CRECTANGLES) == crectsClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterSurfaceRectangleClass(app) ||
        !KxRegisterFrMapChannelClass(app))
        return 0;
    KxClass* cl = kxCSetClass(KxCLID_CRECTANGLES, "kxcrects", crectsDispatcher);
    if (!cl) KX_FAIL("kxcrects", __LINE__, 0, "kxcrects: cannot create class %u", KxCLID_CRECTANGLES);
    crectsClass = cl;
    return 1;
}
