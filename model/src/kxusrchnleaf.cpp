// The messages the user channel leaf classes share: the identifier with its type letter, the
// render channel class and the declaration of the channel to a render engine.
#include <cstdio>

#include "kx/kxfrbaseids.h"
#include "kx/kxfrioids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxslctblids.h"
#include "kx/kxusrchnids.h"
#include "kxcodeicons.h"
#include "kxusrchnint.h"

namespace {
struct UsrLeafData {
    int32_t selected;
};

inline int64_t usrleafPtr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

const char* usrleafText(const KxUsrChnLeaf& leaf, int32_t i) {
    return leaf.texts[i].text ? leaf.texts[i].text : leaf.fallback[i];
}

void* usrleafIcon(const KxUsrChnLeaf& leaf) {
    if (*leaf.icon) return *leaf.icon;
    leaf.iconData->instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, leaf.iconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    *leaf.icon = icon;
    return icon;
}

int64_t usrleafCreate(const KxUsrChnLeaf& leaf, KxClass* cl, void* obj, int64_t p1, int64_t p2,
                      KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    snprintf(name, sizeof name, "%.255s%d", usrleafText(leaf, 0), *leaf.counter);
    (*leaf.counter)++;
    KxTagItem named[] = {{KxRA_Name, 0, usrleafPtr(name)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, usrleafPtr(tags)}};
    KxTagItem* given = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    return KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, given);
}

int64_t usrleafClassGet(const KxUsrChnLeaf& leaf, KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        if (a && item->tag == KxUSERCHNA_ChannelClass) {
            *a = leaf.renderClass;
            result = usrleafPtr(item);
        } else if (a && item->tag == KxCHCA_SubCount && leaf.subCount) {
            *a = leaf.subCount;
            result = usrleafPtr(item);
        } else if (KxInheritTag(cl, obj, method, item)) {
            result = usrleafPtr(item);
        }
    }
    return result;
}

int64_t usrleafGet(const KxUsrChnLeaf& leaf, KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxRA_Icon: *static_cast<void**>(a) = usrleafIcon(leaf); break;
        case KxUSERCHNA_ChannelClass: *static_cast<int32_t*>(a) = leaf.renderClass; break;
        case KxUSERCHNA_UniqueId: {
            uint32_t number = 0;
            KxTagItem one[] = {{KxUSERCHNA_UniqueId, 0, usrleafPtr(&number)}, {KxTAG_END, 0, 0}};
            KxInheritA3(cl, obj, KxRM_GET, 0, 0, one); // the base answers 0 for its own tags
            *static_cast<uint32_t*>(a) = number | leaf.letter << 24;
            break;
        }
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = usrleafPtr(item);
        }
    }
    return result;
}

int64_t usrleafSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = usrleafPtr(item);
    return result;
}

// Asks the engine for a dynamic channel of the leaf's kind under the channel's name.
int64_t usrleafRender(const KxUsrChnLeaf& leaf, void* obj, KxMsgArgs args) {
    auto* engine =
        args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxUSERCHNA_Renderer, 0))
             : nullptr;
    if (!engine)
        KX_FAIL("kxusrchn", __LINE__, 0, "%s: no render engine to declare the channel to", leaf.word);
    const char* name = nullptr;
    KxGetAttrs(obj, KxRA_Name, &name, KxTAG_END);
    if (!name) name = static_cast<KxObjectHeader*>(obj)->name;
    if (!name) name = "";
    KxTagItem tags[] = {
        {KxFRDYNCHA_ChannelClass, 0, leaf.renderClass}, {KxRA_Name, 0, usrleafPtr(name)}, {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINLIBOBJECT, KxCLID_FRDYNAMICCHANNEL, KxCLID_FRDYNAMICCHANNEL, tags))
        return 0;
    return KxSendMsgA3(engine, KxFRM_ENDLIBOBJECT, 0, 0, nullptr);
}
} // namespace

int64_t kxUsrChnLeafDispatch(const KxUsrChnLeaf& leaf, KxClass* cl, void* obj, uint32_t method, int64_t p1,
                             int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return usrleafCreate(leaf, cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return usrleafClassGet(leaf, cl, obj, method, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            KxAppCloseLocale(nullptr, leaf.texts, 2);
            *leaf.icon = nullptr;
            *leaf.counter = 0;
            KxInheritA3(cl, obj, method, p1, p2, args);
            return 0;
        }
        break;
    case KxRCM_FREECACHE:
        if (obj == cl) {
            if (*leaf.icon) KxSendMsgA3(*leaf.icon, KxRM_UNREF, 0, 0, nullptr);
            *leaf.icon = nullptr;
            return 1;
        }
        break;
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<UsrLeafData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_SET: return usrleafSet(cl, obj, args);
    case KxRM_GET: return usrleafGet(leaf, cl, obj, args);
    case KxRM_READ:
    case KxRM_WRITE: return KxInheritA3(cl, obj, method, p1, p2, args) ? 1 : 0;
    case KxSLCTBLM_SELECT: d->selected = int32_t(usrleafPtr(args)); return usrleafPtr(obj);
    case KxSLCTBLM_ISSELECTED: return d->selected;
    case KxUSERCHNM_RENDER: return usrleafRender(leaf, obj, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t kxUsrChnLeafRegister(const KxUsrChnLeaf& leaf, KxApp* app) {
    if (KxClassFind(leaf.clid)) return 1;
    if (!KxRegisterUserChannelClass(app) || !KxRegisterFrDynamicChannelClass(app)) return 0;
    KxAppOpenLocale(app, "kxcode", leaf.word, leaf.texts, 2);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_USERCHANNEL), leaf.clid, leaf.dispatcher,
                                int32_t(sizeof(UsrLeafData)), KxRCA_Name, leaf.word, KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                                usrleafText(leaf, 1), KxRCA_Version, 0, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, leaf.texts, 2);
        KX_FAIL("kxusrchn", __LINE__, 0, "%s: cannot create class %d with superclass %d", leaf.word,
                int32_t(leaf.clid), int32_t(KxCLID_USERCHANNEL));
    }
    return 1;
}
