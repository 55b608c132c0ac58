// kxmatlib: the material library (847), a VSL material holding procedures that it hands to the renderer.
#include <cstdio>

#include "kx/kxapp.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kxvslint.h"


namespace {
struct MatLibData {
    KxList candidates; // kxvslint::VslCandidate, filled for one check
};

enum { MATLIB_DefaultName, MATLIB_ClassName, MATLIB_TextCount };
const char* const matlibDefaultTexts[MATLIB_TextCount] = {"Proc Lib", "Material Procedure Library"};
KxStringEntry matlibTexts[MATLIB_TextCount] = {{"DefaultName", const_cast<char*>("Proc Lib"), 0},
                                               {"ClassName", const_cast<char*>("Material Procedure Library"), 0}};
KxApp* matlibApp = nullptr;
int32_t matlibCounter = 0;

inline MatLibData* matlibDataOf(KxClass* cl, void* obj) {
    return static_cast<MatLibData*>(KxInstData(cl, obj));
}

int64_t matlibCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[300];
    const char* base = matlibTexts[MATLIB_DefaultName].text ? matlibTexts[MATLIB_DefaultName].text : "Proc Lib";
    snprintf(name, sizeof name, "%.255s%d", base, matlibCounter);
    matlibCounter++;
    auto* given = static_cast<KxTagItem*>(args);
    bool named = given && KxTagFind(KxRA_Name, given);
    KxTagItem tags[] = {{named ? KxTAG_IGNORE : KxRA_Name, 0, kxvslint::vslPtr(name)},
                        {KxVSLA_ShowAdvanced, 0, 1},
                        {args ? KxTAG_MORE : KxTAG_END, 0, kxvslint::vslPtr(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    KxNewList(&matlibDataOf(cl, created)->candidates);
    return kxvslint::vslPtr(created);
}

int64_t matlibEachTag(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_GET && item->value &&
            (item->tag == KxMATBASEA_ShowPreview || item->tag == KxMATBASEA_Mappable)) {
            *reinterpret_cast<int32_t*>(item->value) = 0;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxvslint::vslPtr(item);
    }
    return result;
}

int64_t matlibReadWrite(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!kxvslint::vslFileOf(args)) KX_FAIL("kxmatlib", __LINE__, 0, "kxmatlib: read or write without a file object");
    return KxInheritA3(cl, obj, method, p1, p2, args) ? 1 : 0;
}

int64_t matlibRenderWith(void* obj, KxMsgArgs args) {
    auto* renderer = reinterpret_cast<void*>(
        args ? KxTagVal(static_cast<KxTagItem*>(args), KxMATBASEA_Renderer, 0) : 0);
    void* root = nullptr;
    KxGetAttrs(obj, KxVSLA_RootShader, &root, KxTAG_END);
    KxList* children = nullptr;
    if (root) KxGetAttrs(root, KxMPLEVA_Children, &children, KxTAG_END);
    if (!root || !children || !children->head->succ) return 1;
    return KxSendMsgA3(root, KxMATPRPM_EXPORT, 0, 0, renderer) ? 1 : 0;
}

int64_t matlibAddStackItem(void* obj, MatLibData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto type = int32_t(KxTagVal(tags, KxMATPRPA_OutputType, 0));
    auto clid = int32_t(KxTagVal(tags, KxMATPRPA_OutputChannel, 0));
    auto id = int32_t(KxTagVal(tags, KxMATPRPA_OutputIdentifier, p2));
    auto depth = int32_t(KxTagVal(tags, KxMPLEVA_StackCallDepth, 0));
    int32_t key = type == 0 ? int32_t((uint32_t(depth) << 16) + uint32_t(id)) : id;
    kxvslint::vslAddCandidate(&d->candidates, clid, type, key, id, reinterpret_cast<const char*>(p1));
    return kxvslint::vslPtr(obj);
}

int64_t matlibDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return matlibCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj)) {
        if (method == KxRM_GETCLATTR) return matlibEachTag(cl, obj, method, args);
        if (obj == cl && method == KxRCM_CLASSFREE) {
            KxAppCloseLocale(matlibApp, matlibTexts, MATLIB_TextCount);
            for (int32_t i = 0; i < MATLIB_TextCount; i++)
                if (!matlibTexts[i].text) matlibTexts[i].text = const_cast<char*>(matlibDefaultTexts[i]);
            KxInheritA3(cl, obj, method, p1, p2, args);
            return 0;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    MatLibData* d = matlibDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE:
        kxvslint::vslFreeCandidates(&d->candidates);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return matlibEachTag(cl, obj, method, args);
    case KxRM_READ:
    case KxRM_WRITE: return matlibReadWrite(cl, obj, method, p1, p2, args);
    case KxRM_COPY: {
        void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (copy) KxNewList(&matlibDataOf(cl, copy)->candidates);
        return kxvslint::vslPtr(copy);
    }
    case KxVSLM_INITIALIZEROOTSHADER: return 1;
    case KxVSLM_CHECKPROP: {
        static const kxvslint::VslCheckRules rules{KxCLID_MPLEVEL, KxMATLIBM_ADDSTACKITEMCB, false, false,
                                                   true, true, true};
        return kxvslint::vslCheckChannels(obj, args, &d->candidates, rules);
    }
    case KxMATBASEM_RENDER: return matlibRenderWith(obj, args);
    case KxMATLIBM_ADDSTACKITEMCB: return matlibAddStackItem(obj, d, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMaterialLibraryClass(KxApp* app) {
    if (KxClassFind(KxCLID_MATERIALLIBRARY)) return 1;
    if (!KxRegisterMaterialClass(app) || !KxRegisterMatpropClass(app)) return 0;
    matlibApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmatlib", matlibTexts, MATLIB_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_VSL), KxCLID_MATERIALLIBRARY, matlibDispatcher,
                                int32_t(sizeof(MatLibData)), KxRCA_Name, "kxmatlib", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                                matlibTexts[MATLIB_ClassName].text, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, matlibTexts, MATLIB_TextCount);
        KX_FAIL("kxmatlib", __LINE__, 0, "kxmatlib: cannot create class %d with superclass %d",
                int32_t(KxCLID_MATERIALLIBRARY), int32_t(KxCLID_VSL));
    }
    return 1;
}
