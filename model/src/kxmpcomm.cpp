// kxmpcomm: statement that only carries a remark (its tip) for the reader; never rendered.
#include "kxmpstmt.h"

namespace {
enum { MPCOMM_Comment, MPCOMM_TextCount };
const char* const mpcommDefaultTexts[MPCOMM_TextCount] = {"Comment"};
KxStringEntry mpcommTexts[MPCOMM_TextCount] = {{"Comment", const_cast<char*>("Comment"), 0}};
KxApp* mpcommApp = nullptr;
KxMpClassIcon mpcommIcon = {"kxcode/clmpcomm", nullptr, {}};

// No inputs, no output, disabled; the caller's tags may say otherwise.
int64_t mpcommCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem ahead[] = {{KxMATPRPA_InputChannelCount, 0, 0},
                         {KxMATPRPA_HasOutput, 0, 0},
                         {KxMATPRPA_Disabled, 0, 1},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                         {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, ahead);
}

int64_t mpcommGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpcommTexts[MPCOMM_Comment].text; break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpcommIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpcommGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPCA_ShowGeneral:
        case KxMATPRPCA_ShowInputChannels: *a = 0; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpcommClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpcommApp, mpcommTexts, mpcommDefaultTexts, MPCOMM_TextCount);
        mpcommIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpcommFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpcommIcon);
    return 1;
}

int64_t mpcommDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpcommCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpcommGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpcommClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpcommFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_GET: return mpcommGet(cl, obj, args);
    case KxMATPRPM_EXPORT: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPCommentClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPCOMMENT)) return 1;
    if (!KxRegisterMatpropClass(app)) return 0;
    mpcommApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmpcomm", mpcommTexts, MPCOMM_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPCOMMENT, mpcommDispatcher, 0, KxRCA_Version, 0,
                                KxRCA_Name, "kxmpcomm", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_DisplayName, mpcommTexts[MPCOMM_Comment].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpcommTexts, mpcommDefaultTexts, MPCOMM_TextCount);
        KX_FAIL("kxmpcomm", __LINE__, 0, "kxmpcomm: cannot create class %u with superclass %u", KxCLID_MPCOMMENT,
                KxCLID_MATPROP);
    }
    return 1;
}
