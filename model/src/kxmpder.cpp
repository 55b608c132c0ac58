// kxmpder: level whose body computes a height; its render twin turns the height's differences along the
// surface into a perturbed normal.
#include <cstdio>
#include <cstring>

#include "kxmpstmt.h"

namespace {
struct MPDeriveData {
    int32_t option; // editor option; neither stored nor rendered
    int32_t pad;
};

enum { MPDER_DefaultName, MPDER_TextCount };
const char* const mpderDefaultTexts[MPDER_TextCount] = {"Derive"};
KxStringEntry mpderTexts[MPDER_TextCount] = {{"DefaultName", const_cast<char*>("Derive"), 0}};
KxApp* mpderApp = nullptr;
KxMpClassIcon mpderIcon = {"kxcode/clmpder", nullptr, {}};
constexpr int32_t mpderNameSize = 256;

inline MPDeriveData* mpderDataOf(KxClass* cl, void* obj) {
    return static_cast<MPDeriveData*>(KxInstData(cl, obj));
}

// ---- generated name ----

// Name of one channel reference, as the node itself answers it.
void mpderChannelName(void* obj, char* buf, int32_t type, int32_t clid, int32_t id, int32_t sub, const char* name) {
    buf[0] = 0;
    KxTagItem ref[] = {{KxMATPRPA_ChannelType, 0, type},
                       {KxMATPRPA_ChannelClid, 0, clid},
                       {KxMATPRPA_ChannelIdentifier, 0, id},
                       {KxMATPRPA_ChannelSubIndex, 0, sub},
                       {KxMATPRPA_ChannelName, 0, reinterpret_cast<intptr_t>(name)},
                       {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMATPRPM_GETCHANNELNAME, reinterpret_cast<intptr_t>(buf), 0, ref);
}

int64_t mpderUpdateName(KxClass* cl, void* obj) {
    int32_t custom = 0;
    KxGetAttrs(obj, KxMATPRPA_HasCustomName, &custom, KxTAG_END);
    if (custom) return 1;
    int32_t count = 0, outChannel = 0, outType = 0, outId = 0, outSub = 0;
    const int32_t *channels = nullptr, *types = nullptr, *ids = nullptr, *subs = nullptr;
    const char* const* names = nullptr;
    const char *outName = nullptr, *tip = nullptr;
    KxInherit(cl, obj, KxRM_GET, KxMATPRPA_InputChannelCount, &count, KxMATPRPA_InputChannels, &channels,
              KxMATPRPA_InputTypes, &types, KxMATPRPA_InputIdentifiers, &ids, KxMATPRPA_InputSubIndices, &subs,
              KxMATPRPA_InputNames, &names, KxMATPRPA_OutputChannel, &outChannel, KxMATPRPA_OutputType, &outType,
              KxMATPRPA_OutputIdentifier, &outId, KxMATPRPA_OutputSubIndex, &outSub, KxMATPRPA_OutputName,
              &outName, KxMATPRPA_Tip, &tip, KxTAG_END);
    char input[mpderNameSize] = "", output[mpderNameSize] = "";
    if (count > 0 && channels && types && ids && subs && names)
        mpderChannelName(obj, input, types[0], channels[0], ids[0], subs[0], names[0]);
    mpderChannelName(obj, output, outType, outChannel, outId, outSub, outName);
    char text[mpderNameSize];
    snprintf(text, sizeof text, "%s=%s(%s)", output, mpderTexts[MPDER_DefaultName].text, input);
    if (tip && tip[0]) {
        size_t used = strlen(text);
        snprintf(text + used, sizeof text - used, " %s", tip);
    }
    KxInherit(cl, obj, KxRM_SET, KxRA_Name, text, KxMATPRPA_HasCustomName, 0, KxTAG_END);
    return 1;
}

// ---- attributes ----

int64_t mpderSet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPDeriveData* d = mpderDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMPDERA_Option) {
            d->option = int32_t(item->value);
            kxMpChanged(obj, item->tag, item->value);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mpderGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPDeriveData* d = mpderDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMPDERA_Option: *static_cast<int32_t*>(a) = d->option; break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpderTexts[MPDER_DefaultName].text; break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpderIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- life ----

int64_t mpderCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem ahead[] = {{KxMATPRPA_InputChannelCount, 0, 1},
                         {KxMATPRPA_HasOutput, 0, 1},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, ahead));
    if (!created) return 0;
    if (KxTagItem* option = tags ? KxTagFind(KxMPDERA_Option, tags) : nullptr)
        mpderDataOf(cl, created)->option = int32_t(option->value);
    return reinterpret_cast<intptr_t>(created);
}

int64_t mpderStore(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!kxMpFileOf(args))
        KX_FAIL("kxmpder", __LINE__, 0, "kxmpder (%u): %s without a file object", KxCLID_MPDERIVE,
                method == KxRM_READ ? "read" : "write");
    return KxInheritA3(cl, obj, method, p1, p2, args) ? 1 : 0;
}

int64_t mpderBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPDERIVE), args);
}

// ---- class messages ----

int64_t mpderGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPCA_ShowGeneral:
        case KxMATPRPCA_ShowInputChannels:
        case KxMATPRPCA_ShowSubChannels: *a = 1; break;
        case KxMATPRPCA_ShowTextureAntiAliasing:
        case KxMATPRPCA_ShowTransformToMatSpace: *a = 0; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpderClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpderApp, mpderTexts, mpderDefaultTexts, MPDER_TextCount);
        mpderIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpderFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpderIcon);
    return 1;
}

int64_t mpderDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpderCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpderGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpderClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpderFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return mpderSet(cl, obj, args);
    case KxRM_GET: return mpderGet(cl, obj, args);
    case KxRM_READ: return mpderStore(cl, obj, method, p1, p2, args);
    case KxRM_WRITE: return mpderStore(cl, obj, method, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpderBeginExport(cl, obj, p1, p2, args);
    case KxMATPRPM_UPDATENAME: return mpderUpdateName(cl, obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPDeriveClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPDERIVE)) return 1;
    if (!KxRegisterMPLevelClass(app) || !KxRegisterRMatPropDeriveClass(app)) return 0;
    mpderApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmpder", mpderTexts, MPDER_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPLEVEL), KxCLID_MPDERIVE, mpderDispatcher, int32_t(sizeof(MPDeriveData)),
                                KxRCA_Version, 0, KxRCA_Name, "kxmpder", KxRCA_Vendor, "Quendrel", KxRCA_Catalog,
                                "kxcode", KxRCA_DisplayName, mpderTexts[MPDER_DefaultName].text, KxRCA_Generation, 1,
                                KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpderTexts, mpderDefaultTexts, MPDER_TextCount);
        KX_FAIL("kxmpder", __LINE__, 0, "kxmpder: cannot create class %u with superclass %u", KxCLID_MPDERIVE,
                KxCLID_MPLEVEL);
    }
    return 1;
}
