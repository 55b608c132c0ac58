// kxmpeval: statement evaluating the current sample's mapping coordinates, done by its render twin.
#include "kx/kxshade.h"
#include "kxmpstmt.h"

namespace {
const char* const mpevalDefaultTexts[1] = {"Map"};
KxStringEntry mpevalTexts[1] = {{"MapName", const_cast<char*>("Map"), 0}};
KxApp* mpevalApp = nullptr;
KxMpClassIcon mpevalIcon = {"kxcode/clmpeval", nullptr, {}};

int64_t mpevalGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<void*>(item->value);
        switch (out ? item->tag : KxTAG_END) {
        case KxRA_Icon: *static_cast<void**>(out) = kxMpIconGet(&mpevalIcon); break;
        case KxMATPRPA_Name: *static_cast<const char**>(out) = mpevalTexts[0].text; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpevalGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<int32_t*>(item->value);
        if (out && item->tag == KxMATPRPCA_ShowGeneral)
            *out = 0;
        else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mpevalDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_GETCLATTR: return mpevalGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            kxMpCloseTexts(mpevalApp, mpevalTexts, mpevalDefaultTexts, 1);
            mpevalIcon.icon = nullptr;
        }
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        kxMpIconDrop(&mpevalIcon);
        return 0;
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_GET: return mpevalGet(cl, obj, args);
    case KxMATPRPM_BEGINEXPORT:
        return KxInheritA3(cl, obj, method, p1, p2 ? p2 : int64_t(KxCLID_RMPEVALMAPCOORDS), args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPEvaluateMapCoordinatesClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPEVALUATEMAPCOORDS)) return 1;
    mpevalApp = app;
    if (!KxRegisterMatpropClass(app) || !KxRegisterRMatPropEvaluateMapCoordinatesClass(app)) return 0;
    KxAppOpenLocale(app, "kxcode", "kxmpeval", mpevalTexts, 1);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPEVALUATEMAPCOORDS, mpevalDispatcher, 0,
                                KxRCA_Name, "kxmpeval", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpevalTexts, mpevalDefaultTexts, 1);
        KX_FAIL("kxmpeval", __LINE__, 0, "kxmpeval: cannot create class %u with superclass %u",
                KxCLID_MPEVALUATEMAPCOORDS, KxCLID_MATPROP);
    }
    return 1;
}
