// kxmpelse: level whose body runs when the if node before it did not run its own.
#include "kxmpstmt.h"

namespace {
enum { MPELSE_Else, MPELSE_TextCount };
const char* const mpelseDefaultTexts[MPELSE_TextCount] = {"Else"};
KxStringEntry mpelseTexts[MPELSE_TextCount] = {{"Else", const_cast<char*>("Else"), 0}};
KxApp* mpelseApp = nullptr;
KxMpClassIcon mpelseIcon = {"kxcode/clmpelse", nullptr, {}};

int64_t mpelseGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpelseTexts[MPELSE_Else].text; break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpelseIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpelseBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPELSE), args);
}

int64_t mpelseGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPCA_ShowInputChannels:
        case KxMATPRPCA_ShowTextureAntiAliasing:
        case KxMATPRPCA_ShowTransformToMatSpace: *a = 0; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpelseClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpelseApp, mpelseTexts, mpelseDefaultTexts, MPELSE_TextCount);
        mpelseIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpelseFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpelseIcon);
    return 1;
}

int64_t mpelseDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_GETCLATTR: return mpelseGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpelseClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpelseFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_GET: return mpelseGet(cl, obj, args);
    case KxMATPRPM_BEGINEXPORT: return mpelseBeginExport(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPElseClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPELSE)) return 1;
    if (!KxRegisterMPLevelClass(app) || !KxRegisterRMatPropElseClass(app)) return 0;
    mpelseApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmpelse", mpelseTexts, MPELSE_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPLEVEL), KxCLID_MPELSE, mpelseDispatcher, 0, KxRCA_Version, 0,
                                KxRCA_Name, "kxmpelse", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_DisplayName, mpelseTexts[MPELSE_Else].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpelseTexts, mpelseDefaultTexts, MPELSE_TextCount);
        KX_FAIL("kxmpelse", __LINE__, 0, "kxmpelse: cannot create class %u with superclass %u", KxCLID_MPELSE,
                KxCLID_MPLEVEL);
    }
    return 1;
}
