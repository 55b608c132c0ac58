// kxccube: the cube converter; a parallelepiped as an extruded square, with a box volume (or two slabs
// for a box endless along its third edge) as its solid.
#include "kxconvint.h"

namespace {

KxClass* ccubeClass = nullptr;

int64_t ccubeCreate(int64_t renderer, KxTagItem* tags) {
    KxVECTOR p, a, b, c;
    if (!kxConvVec(tags, KxCCUBEA_P, &p)) KX_FAIL("kxccube", __LINE__, 0, "kxccube: tag KxCCUBEA_P missing");
    if (!kxConvVec(tags, KxCCUBEA_A, &a)) KX_FAIL("kxccube", __LINE__, 0, "kxccube: tag KxCCUBEA_A missing");
    if (!kxConvVec(tags, KxCCUBEA_B, &b)) KX_FAIL("kxccube", __LINE__, 0, "kxccube: tag KxCCUBEA_B missing");
    if (!kxConvVec(tags, KxCCUBEA_C, &c)) KX_FAIL("kxccube", __LINE__, 0, "kxccube: tag KxCCUBEA_C missing");
    bool infinite = kxConvLong(tags, KxCCUBEA_Infinite, 0) != 0;
    bool openBottom = infinite || kxConvLong(tags, KxCCUBEA_OpenBottom, 0) != 0;
    bool openTop = infinite || kxConvLong(tags, KxCCUBEA_OpenTop, 0) != 0;
    bool volume = kxConvLong(tags, KxCCUBEA_Volume, 0) != 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    kxConvGetTransform(r);
    kxConvPoint(r, &p);
    kxConvDir(r, &a);
    kxConvDir(r, &b);
    kxConvDir(r, &c);
    if (!kxConvOpenInverse(r)) return r.failed ? 0 : 1;

    KxVECTOR base[4] = {p, {p.x + a.x, p.y + a.y, p.z + a.z}, {p.x + a.x + b.x, p.y + a.y + b.y, p.z + a.z + b.z},
                        {p.x + b.x, p.y + b.y, p.z + b.z}};
    KxVECTOR e, f, g, t;
    VOrt(&t, &a, &b);
    VOrt(&e, &t, &c);
    VOrt(&t, &b, &a);
    VOrt(&f, &t, &c);
    VOrt(&t, &c, &a);
    VOrt(&g, &t, &b);

    if (volume && !infinite) {
        if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VCUBE, KxVCUBEA_P, &p, KxVCUBEA_X, &e, KxVCUBEA_Y, &f,
                        KxVCUBEA_Z, &g, KxTAG_END))
            kxConvEnd(r);
    } else if (volume) {
        if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_FRLEVEL, KxFRLA_Type, 1, KxTAG_END)) {
            if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSLICE, KxVSLA_Center, &p, KxVSLA_Direction, &e, KxTAG_END))
                kxConvEnd(r);
            if (kxConvBegin(r, KxFRM_BEGINVOLUME, KxCLID_VSLICE, KxVSLA_Center, &p, KxVSLA_Direction, &f, KxTAG_END))
                kxConvEnd(r);
            if (!r.failed) kxConvEnd(r);
        }
    }
    kxConvCompound(r, KxCLID_CEXTPS, KxCEXTPSA_Points, base, KxCEXTPSA_Count, 4, KxCEXTPSA_Direction, &c,
                   KxCEXTPSA_Infinite, infinite ? 1 : 0, KxCEXTPSA_BottomCap, openBottom ? 0 : 1, KxCEXTPSA_TopCap,
                   openTop ? 0 : 1, KxTAG_END);
    return kxConvFinish(r);
}

int64_t ccubeTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    uint32_t tag = item ? item->tag : 0;
    if (tag >= KxCCUBEA_P && tag <= KxCCUBEA_C) return kxConvVectorTag(method, p1, p2, item);
    if (tag >= KxCCUBEA_OpenBottom && tag <= KxCCUBEA_Infinite) {
        if (method == KxFRBOCM_WRITETAG)
            return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEBYTETAG, p1, 0, item);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READBYTETAG, p1, p2, item);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t ccubeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return ccubeCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return ccubeTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == ccubeClass) ccubeClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCCubeClass(KxApp* app) {
    if (ccubeClass && KxClassFind(KxCLID_CCUBE) == ccubeClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterFrLevelClass(app) || !KxRegisterVolumeCubeClass(app) ||
        !KxRegisterVolumeSliceClass(app) || !KxRegisterCExtrudedPolygonSurfaceClass(app))
        return 0;
    KxClass* cl = kxConvClass(KxCLID_CCUBE, "kxccube", ccubeDispatcher);
    if (!cl) KX_FAIL("kxccube", __LINE__, 0, "kxccube: cannot create class %u", KxCLID_CCUBE);
    ccubeClass = cl;
    return 1;
}
