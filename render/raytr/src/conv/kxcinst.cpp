// kxcinst: the instance converter. A scene instance becomes an instance atom holding one instance
// surface that traces rays in the shared object's space.
#include "kx/kxrtshellids.h"
#include "kxconvint.h"
#include "kxinstint.h"

namespace {

KxClass* cinstClass = nullptr;
bool cinstReady = false;

constexpr uint32_t cinstFlagTags[] = {KxFROA_Invert,          KxFRHA_Hollow,    KxFRHA_ReflectionInvisible,
                                      KxFRHA_ShadowInvisible, KxFRHA_NoShadows, KxFRHA_NoPhotons,
                                      KxFRHA_CameraInvisible, KxFRHA_Paint};

int64_t cinstCreate(int64_t renderer, KxTagItem* tags) {
    KxTagItem* matrix = KxTagFind(KxCINSTA_Matrix, tags);
    KxTagItem* link = KxTagFind(KxCINSTA_LinkId, tags);
    KxTagItem* ident = KxTagFind(KxFRHA_Identifier, tags);
    if (!matrix || !matrix->value)
        KX_FAIL("kxcinst", __LINE__, 0, "%s", "kxcinst: tag KxCINSTA_Matrix missing");
    if (!link) KX_FAIL("kxcinst", __LINE__, 0, "%s", "kxcinst: tag KxCINSTA_LinkId missing");
    if (!ident) KX_FAIL("kxcinst", __LINE__, 0, "%s", "kxcinst: tag KxFRHA_Identifier missing");
    KxMATRIX m = *reinterpret_cast<const KxMATRIX*>(matrix->value);
    int64_t flags[8];
    for (int32_t i = 0; i < 8; i++)
        flags[i] = int64_t(int32_t(kxConvLong(tags, cinstFlagTags[i], 0)));

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    KxMATRIX placed = m;
    if (kxConvGetTransform(r)) {
        KxMxConcat(&placed, &r.m, &m);
        if (!kxConvOpenInverse(r)) {
            if (!r.failed) KX_FAIL("kxcinst", __LINE__, 0, "%s", "kxcinst: the open transform is singular");
            return 0;
        }
    }
    int64_t level[] = {KxFRHA_Identifier,
                       int64_t(int32_t(ident->value)),
                       KxFROA_Invert,
                       flags[0],
                       KxFRHA_Hollow,
                       flags[1],
                       KxFRHA_ReflectionInvisible,
                       flags[2],
                       KxFRHA_ShadowInvisible,
                       flags[3],
                       KxFRHA_NoShadows,
                       flags[4],
                       KxFRHA_NoPhotons,
                       flags[5],
                       KxFRHA_CameraInvisible,
                       flags[6],
                       KxFRHA_Paint,
                       flags[7],
                       KxTAG_END,
                       0};
    int64_t atom = KxSendMsgA3(r.ren, KxFRM_BEGINLEVEL, KxCLID_FRINSTANCE, 0, level);
    if (!atom) {
        r.failed = true;
        return kxConvFinish(r);
    }
    r.ends[r.open++] = KxFRM_ENDLEVEL;
    if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SINSTANCE, KxSINSTA_Matrix, &placed, KxSINSTA_LinkId,
                    int64_t(int32_t(link->value)), KxFRHA_Parent, atom, KxTAG_END) &&
        kxConvEnd(r) && kxConvEnd(r) && r.transform) {
        // closed in order; the transform's end is not checked
        r.transform = false;
        KxSendMsgA3(r.ren, KxFRM_ENDTRANSFORM, 0, 0, nullptr);
    }
    return kxConvFinish(r);
}

int64_t cinstTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    uint32_t tag = item ? item->tag : 0;
    if (tag == KxCINSTA_LinkId || tag == KxFRHA_Identifier) {
        if (method == KxFRBOCM_WRITETAG)
            return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READLONGTAG, p1, p2, item);
    }
    if (tag == KxCINSTA_Matrix) return kxInstMatrixTag(method, p1, p2, item);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t cinstDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cinstCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return cinstTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cinstClass) {
            cinstClass = nullptr;
            cinstReady = false;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCInstanceClass(KxApp* app) {
    if (cinstReady && cinstClass && KxClassFind(KxCLID_CINSTANCE) == cinstClass) return 1;
    cinstReady = false;
    if (!KxRegisterFrBaseObjectClass(app) || !kxInstRegisterSurface(app) || !kxInstRegisterAtom(app))
        return 0;
    KxClass* cl = KxClassFind(KxCLID_CINSTANCE);
    if (!cl)
        cl = KxClassCreate(int32_t(KxCLID_FRBASEOBJECT), KxCLID_CINSTANCE, cinstDispatcher, 0, KxRCA_Name,
                           "kxcinst", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1,
                           KxTAG_END);
    if (!cl || cl->hdr.dispatcher != cinstDispatcher)
        KX_FAIL("kxcinst", __LINE__, 0, "kxraytr: cannot create class %u", KxCLID_CINSTANCE);
    cinstClass = cl;
    cinstReady = true;
    return 1;
}
