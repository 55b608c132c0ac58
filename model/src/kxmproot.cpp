// kxmproot: the root level of a VSL material, parent of its phase levels.
#include "kx/kxapp.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"

namespace {

// The class reserves one word it never uses.
struct MprootData {
    int32_t unused;
    int32_t pad;
};

KxClass* mprootClass = nullptr;
KxStringEntry mprootTexts[] = {{"DefaultName", const_cast<char*>("Material"), 0}};
constexpr int32_t mprootTextCount = 1;
KxStringEntry* mprootCatalog = nullptr;
const KxTagDescr mprootDescr[] = {{nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

const char* mprootText(int32_t i) {
    return mprootCatalog && mprootCatalog[i].text ? mprootCatalog[i].text : mprootTexts[i].text;
}

bool mprootHasFile(KxMsgArgs args) {
    return args && KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0) != 0;
}

int64_t mprootGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMATPRPA_Name && item->value)
            *reinterpret_cast<const char**>(item->value) = mprootText(0);
        else if (KxInheritTag(cl, obj, KxRM_GET, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mprootFile(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!mprootHasFile(args)) KX_FAIL("kxmproot", __LINE__, 0, "kxmproot: no file object");
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t mprootClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        KxAppCloseLocale(nullptr, mprootTexts, mprootTextCount);
        mprootCatalog = nullptr;
        mprootClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t mprootDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_CLASSFREE) return mprootClassFree(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool handled = false;
    int64_t r = KxTagDescrAnswer(cl, obj, method, p1, p2, args, mprootDescr, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_GET: return mprootGet(cl, obj, args);
    case KxRM_READ:
    case KxRM_WRITE: return mprootFile(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

// Shared with the VSL material's registration: one once-only state.
KX_API int32_t KxRegisterMPRootLevelClass(KxApp* app) {
    if (mprootClass && KxClassFind(KxCLID_MPROOTLEVEL) == mprootClass) return 1;
    if (!KxRegisterMPLevelClass(app)) return 0;
    mprootCatalog = KxAppOpenLocale(app, "kxcode", "kxmproot", mprootTexts, mprootTextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPLEVEL), KxCLID_MPROOTLEVEL, mprootDispatcher,
                                int32_t(sizeof(MprootData)), KxRCA_Name, "kxmproot", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != mprootDispatcher) {
        KxAppCloseLocale(app, mprootTexts, mprootTextCount);
        mprootCatalog = nullptr;
        return 0;
    }
    mprootClass = cl;
    return 1;
}
