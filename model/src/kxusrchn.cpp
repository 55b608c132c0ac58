// kxusrchn: the user channel base (1307), a model object with a stable number, a manager link and
// the point-wise tag conversion; the leaf classes add the value kind.
#include <cstdio>

#include "kx/kxapp.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kx/kxusrchnids.h"
#include "kxcodeicons.h"

namespace {
struct UsrChnData {
    int32_t selected;
    uint32_t number;
    void* manager; // not owned
};

KxStringEntry usrchnTexts[] = {
    {"DefaultName", const_cast<char*>("Channel"), 0},
    {"ClassName", const_cast<char*>("Channel"), 0},
};
constexpr int32_t usrchnTextCount = int32_t(sizeof(usrchnTexts) / sizeof(usrchnTexts[0]));
const char* const usrchnDefaults[usrchnTextCount] = {"Channel", "Channel"};

KxApp* usrchnApp = nullptr;
int32_t usrchnCounter = 0;
void* usrchnIcon = nullptr;
KxIconData usrchnIconData = {"kxcode/clusrchn", nullptr};

inline UsrChnData* usrchnDataOf(KxClass* cl, void* obj) {
    return static_cast<UsrChnData*>(KxInstData(cl, obj));
}

inline int64_t usrchnPtr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

const char* usrchnText(int32_t i) {
    return usrchnTexts[i].text ? usrchnTexts[i].text : usrchnDefaults[i];
}

uint32_t usrchnFreshNumber() {
    return KxUniqueId() & 0xFFFFFFu;
}

void* usrchnClassIcon() {
    if (usrchnIcon) return usrchnIcon;
    usrchnIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &usrchnIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    usrchnIcon = icon;
    return icon;
}

// Stores the tags of this class; 1 when the item was one of them.
bool usrchnApply(UsrChnData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxSLCTBLA_Manager: d->manager = reinterpret_cast<void*>(item->value); return true;
    case KxUSERCHNA_UniqueId: d->number = uint32_t(item->value); return true;
    default: return false;
    }
}

int64_t usrchnCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    snprintf(name, sizeof name, "%.255s%d", usrchnText(0), usrchnCounter);
    usrchnCounter++;
    KxTagItem named[] = {{KxRA_Name, 0, usrchnPtr(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, usrchnPtr(tags)}};
    KxTagItem* given = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, given));
    if (!created) return 0;
    UsrChnData* d = usrchnDataOf(cl, created);
    d->number = usrchnFreshNumber();
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        usrchnApply(d, item);
    return usrchnPtr(created);
}

int64_t usrchnSet(KxClass* cl, void* obj, KxMsgArgs args) {
    UsrChnData* d = usrchnDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (!usrchnApply(d, item) && KxInheritTag(cl, obj, KxRM_SET, item)) result = usrchnPtr(item);
    return result;
}

int64_t usrchnGet(KxClass* cl, void* obj, KxMsgArgs args) {
    UsrChnData* d = usrchnDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxRA_Icon: *static_cast<void**>(a) = usrchnClassIcon(); break;
        case KxSLCTBLA_Manager: *static_cast<void**>(a) = d->manager; break;
        case KxUSERCHNA_UniqueId: *static_cast<uint32_t*>(a) = d->number; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = usrchnPtr(item);
        }
    }
    return result;
}

void* usrchnFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0))
                : nullptr;
}

int64_t usrchnWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = usrchnFileOf(args);
    if (!file) KX_FAIL("kxusrchn", __LINE__, 0, "kxusrchn: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    const uint32_t number = usrchnDataOf(cl, obj)->number;
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(number))) ? 1 : 0;
}

int64_t usrchnRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = usrchnFileOf(args);
    if (!file) KX_FAIL("kxusrchn", __LINE__, 0, "kxusrchn: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t number = 0;
    if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &number))
        KX_FAIL("kxusrchn", __LINE__, 0, "kxusrchn: the channel number cannot be read");
    usrchnDataOf(cl, obj)->number = uint32_t(number);
    return 1;
}

int64_t usrchnCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    usrchnDataOf(cl, copy)->number = usrchnFreshNumber();
    return usrchnPtr(copy);
}

int64_t usrchnDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return usrchnCreate(cl, obj, p1, p2, args);
    case KxUSERCHNCM_TOPOINTWISE:
        return int64_t(uint32_t(uint32_t(usrchnPtr(args)) + KxUSERCHN_PointWiseOffset));
    case KxUSERCHNCM_FROMPOINTWISE:
        return int64_t(uint32_t(uint32_t(usrchnPtr(args)) - KxUSERCHN_PointWiseOffset));
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            KxAppCloseLocale(usrchnApp, usrchnTexts, usrchnTextCount);
            usrchnIcon = nullptr;
            usrchnCounter = 0;
            KxInheritA3(cl, obj, method, p1, p2, args);
            return 0;
        }
        break;
    case KxRCM_FREECACHE:
        if (obj == cl) {
            if (usrchnIcon) KxSendMsgA3(usrchnIcon, KxRM_UNREF, 0, 0, nullptr);
            usrchnIcon = nullptr;
            return 1;
        }
        break;
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    UsrChnData* d = usrchnDataOf(cl, obj);
    switch (method) {
    case KxRM_SET: return usrchnSet(cl, obj, args);
    case KxRM_GET: return usrchnGet(cl, obj, args);
    case KxRM_READ: return usrchnRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return usrchnWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return usrchnCopy(cl, obj, p1, p2, args);
    case KxSLCTBLM_SELECT: d->selected = int32_t(usrchnPtr(args)); return usrchnPtr(obj);
    case KxSLCTBLM_ISSELECTED: return d->selected;
    case KxUSERCHNM_RENDER: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterUserChannelClass(KxApp* app) {
    if (KxClassFind(KxCLID_USERCHANNEL)) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    usrchnApp = app;
    KxAppOpenLocale(app, "kxcode", "kxusrchn", usrchnTexts, usrchnTextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MODEL), KxCLID_USERCHANNEL, usrchnDispatcher,
                                int32_t(sizeof(UsrChnData)), KxRCA_Name, "kxusrchn", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                                usrchnText(1), KxRCA_Version, 0, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, usrchnTexts, usrchnTextCount);
        KX_FAIL("kxusrchn", __LINE__, 0, "kxusrchn: cannot create class %d with superclass %d",
                int32_t(KxCLID_USERCHANNEL), int32_t(KxCLID_MODEL));
    }
    return 1;
}

KX_API int32_t KxUserChannelsDeclare(void* engine, void* const* channels, int32_t count) {
    if (!engine) KX_FAIL("kxusrchn", __LINE__, 0, "kxusrchn: no render engine to declare channels to");
    if (count < 0 || (count > 0 && !channels))
        KX_FAIL("kxusrchn", __LINE__, 0, "kxusrchn: channel list not valid");
    if (!KxSendMsgA3(engine, KxFRM_BEGINLIBRARY, 0, 0, KxArgWord(KxCLID_FRDYNAMICCHANNEL))) return 0;
    int32_t ok = 1;
    for (int32_t i = 0; i < count; i++) {
        if (!channels[i]) continue;
        if (!KxSendMsg(channels[i], KxUSERCHNM_RENDER, KxUSERCHNA_Renderer, engine, KxTAG_END)) ok = 0;
    }
    if (!KxSendMsgA3(engine, KxFRM_ENDLIBRARY, 0, 0, KxArgWord(KxCLID_FRDYNAMICCHANNEL))) ok = 0;
    return ok;
}
