// kxcsect: the sector converter; the region between two half-planes through a common axis, as one
// half-space or an intersection level of two.
#include "kxconvint.h"

namespace {

KxClass* csectClass = nullptr;

int64_t csectCreate(int64_t renderer, KxTagItem* tags) {
    KxVECTOR c, n, s, e;
    if (!kxConvVec(tags, KxCSECA_Center, &c)) KX_FAIL("kxcsect", __LINE__, 0, "kxcsect: tag KxCSECA_Center missing");
    if (!kxConvVec(tags, KxCSECA_Normal, &n)) KX_FAIL("kxcsect", __LINE__, 0, "kxcsect: tag KxCSECA_Normal missing");
    if (!kxConvVec(tags, KxCSECA_Start, &s)) KX_FAIL("kxcsect", __LINE__, 0, "kxcsect: tag KxCSECA_Start missing");
    if (!kxConvVec(tags, KxCSECA_End, &e)) KX_FAIL("kxcsect", __LINE__, 0, "kxcsect: tag KxCSECA_End missing");
    VNorm(&n);
    VNorm(&s);
    VNorm(&e);
    KxVECTOR m1, m2;
    int32_t kind = KxProcessSector(&n, &s, &e, &m1, &m2);
    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    if (kind == 0) {
        if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &c, KxVHSPA_Direction, &m1,
                        KxTAG_END))
            kxConvEnd(r);
        return kxConvFinish(r);
    }
    if (kxConvBegin(r, KxFRM_BEGINLEVEL, KxCLID_FRLEVEL, KxFROA_Invert, kind == 2 ? 1 : 0, KxFRLA_Type, 1,
                    KxTAG_END)) {
        if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &c, KxVHSPA_Direction, &m1,
                        KxTAG_END))
            kxConvEnd(r);
        if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VHALFSPACE, KxVHSPA_Center, &c, KxVHSPA_Direction, &m2,
                        KxTAG_END))
            kxConvEnd(r);
    }
    return kxConvFinish(r);
}

int64_t csectTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (item && item->tag >= KxCSECA_Center && item->tag <= KxCSECA_End) return kxConvVectorTag(method, p1, p2, item);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t csectDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return csectCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return csectTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == csectClass) csectClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCSectorClass(KxApp* app) {
    if (csectClass && KxClassFind(KxCLID_CSECTOR) == csectClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterVolumeHalfspaceClass(app) || !KxRegisterFrLevelClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CSECTOR, "kxcsect", csectDispatcher);
    if (!cl) KX_FAIL("kxcsect", __LINE__, 0, "kxcsect: cannot create class %u", KxCLID_CSECTOR);
    csectClass = cl;
    return 1;
}
