// kxmpdiff: statement standing for diffuse lighting, computed by its render twin; it has no parameters.
#include "kx/kxshade.h"
#include "kxmpstmt.h"

namespace {
const char* const mpdiffDefaultTexts[1] = {"Diffuse lighting"};
KxStringEntry mpdiffTexts[1] = {{"ClassName", const_cast<char*>("Diffuse lighting"), 0}};
KxApp* mpdiffApp = nullptr;
KxMpClassIcon mpdiffIcon = {"kxcode/clmpdiff", nullptr, {}};

int64_t mpdiffGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<void*>(item->value);
        switch (out ? item->tag : KxTAG_END) {
        case KxRA_Icon: *static_cast<void**>(out) = kxMpIconGet(&mpdiffIcon); break;
        case KxMATPRPA_Name: *static_cast<const char**>(out) = mpdiffTexts[0].text; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpdiffDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: {
        auto* tags = static_cast<KxTagItem*>(args);
        KxTagItem ahead[] = {{KxMATPRPA_HasOutput, 0, 0},
                             {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                             {KxTAG_END, 0, 0}};
        return KxInheritA3(cl, obj, method, p1, p2, ahead);
    }
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            kxMpCloseTexts(mpdiffApp, mpdiffTexts, mpdiffDefaultTexts, 1);
            mpdiffIcon.icon = nullptr;
        }
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        kxMpIconDrop(&mpdiffIcon);
        return 0;
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_GET: return mpdiffGet(cl, obj, args);
    case KxMATPRPM_BEGINEXPORT:
        return KxInheritA3(cl, obj, method, p1, p2 ? p2 : int64_t(KxCLID_RMPDIFFUSE), args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPDiffuseClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPDIFFUSE)) return 1;
    mpdiffApp = app;
    if (!KxRegisterMatpropClass(app) || !KxRegisterRMatPropDiffuseClass(app)) return 0;
    KxAppOpenLocale(app, "kxcode", "kxmpdiff", mpdiffTexts, 1);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPDIFFUSE, mpdiffDispatcher, 0, KxRCA_Version,
                                1, KxRCA_Name, "kxmpdiff", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpdiffTexts, mpdiffDefaultTexts, 1);
        KX_FAIL("kxmpdiff", __LINE__, 0, "kxmpdiff: cannot create class %u with superclass %u",
                KxCLID_MPDIFFUSE, KxCLID_MATPROP);
    }
    return 1;
}
