// kxmpcopy: statement copying chosen components of its source channel into its destination channel.
#include <cstring>

#include "kx/kxfrioids.h"
#include "kxmpstmt.h"

namespace {
struct MPCopyData {
    int32_t remap[3]; // per destination component: 1-based source component, 0 = not written
};

enum { MPCOPY_CopyName, MPCOPY_UsageText, MPCOPY_TextCount };
const char* const mpcopyDefaultTexts[MPCOPY_TextCount] = {"Copy",
                                                          "Copies selected subchannels of a channel to another channel"};
KxStringEntry mpcopyTexts[MPCOPY_TextCount] = {
    {"CopyName", const_cast<char*>("Copy"), 0},
    {"UsageText", const_cast<char*>("Copies selected subchannels of a channel to another channel"), 0}};
KxApp* mpcopyApp = nullptr;
KxMpClassIcon mpcopyIcon = {"kxcode/clmpcopy", nullptr, {}};
const char* mpcopyInputNames[] = {"Source", nullptr};

constexpr uint32_t mpcopyRemapTags[3] = {KxMPCOPYA_Remap1, KxMPCOPYA_Remap2, KxMPCOPYA_Remap3};

inline MPCopyData* mpcopyDataOf(KxClass* cl, void* obj) {
    return static_cast<MPCopyData*>(KxInstData(cl, obj));
}

int32_t mpcopyRemapIndex(uint32_t tag) {
    for (int32_t i = 0; i < 3; i++)
        if (mpcopyRemapTags[i] == tag) return i;
    return -1;
}

// Components of a channel class (0 when it gives none or is not registered).
int32_t mpcopySubCount(int32_t clid) {
    if (clid == 0 || !KxClassFind(uint32_t(clid))) return 0;
    int32_t n = 0;
    KxGetClassAttrs(uint32_t(clid), KxCHCA_SubCount, &n, KxTAG_END);
    return n;
}

// Lowers entries to the source's components and clears those beyond the destination's.
void mpcopyKeepInvariant(void* obj, MPCopyData* d) {
    int32_t output = 0, count = 0;
    const int32_t* inputs = nullptr;
    KxGetAttrs(obj, KxMATPRPA_OutputChannel, &output, KxMATPRPA_InputChannelCount, &count, KxMATPRPA_InputChannels,
               &inputs, KxTAG_END);
    int32_t dst = mpcopySubCount(output);
    int32_t src = count > 0 && inputs ? mpcopySubCount(inputs[0]) : 0;
    for (int32_t i = 0; i < 3; i++) {
        if (i >= dst)
            d->remap[i] = 0;
        else if (d->remap[i] > src)
            d->remap[i] = src;
    }
}

void mpcopyNotifyRemap(void* obj, const MPCopyData* d) {
    for (int32_t i = 0; i < 3; i++)
        kxMpChanged(obj, mpcopyRemapTags[i], d->remap[i]);
}

inline bool mpcopyTouchesChannels(uint32_t tag) {
    return tag == KxMATPRPA_OutputChannel || tag == KxMATPRPA_InputChannels;
}

// ---- attributes ----

int64_t mpcopySet(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    if (!cursor || cursor->tag == KxTAG_END) return 0;
    MPCopyData* d = mpcopyDataOf(cl, obj);
    int64_t result = 0;
    bool channels = false;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        int32_t i = mpcopyRemapIndex(item->tag);
        if (i >= 0) {
            d->remap[i] = int32_t(item->value);
            kxMpChanged(obj, item->tag, item->value);
            continue;
        }
        channels = channels || mpcopyTouchesChannels(item->tag);
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    if (channels) {
        mpcopyKeepInvariant(obj, d);
        mpcopyNotifyRemap(obj, d);
    }
    return result;
}

int64_t mpcopyGet(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    if (!cursor || cursor->tag == KxTAG_END) return 0;
    MPCopyData* d = mpcopyDataOf(cl, obj);
    int64_t result = 0;
    while (KxTagItem* item = KxTagNext(&cursor)) {
        auto* a = reinterpret_cast<void*>(item->value);
        int32_t i = a ? mpcopyRemapIndex(item->tag) : -1;
        if (i >= 0) {
            *static_cast<int32_t*>(a) = d->remap[i];
            continue;
        }
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpcopyTexts[MPCOPY_CopyName].text; break;
        case KxMATPRPA_SymbolicInputNames: *static_cast<const char* const**>(a) = mpcopyInputNames; break;
        case KxMATPRPA_SymbolicOutputName: *static_cast<const char**>(a) = "Destination"; break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpcopyIcon); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// SETINPUTS and SETOUTPUT: the base first, then the remap follows the new channels.
int64_t mpcopyChannelsChanged(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t result = KxInheritA3(cl, obj, method, p1, p2, args);
    MPCopyData* d = mpcopyDataOf(cl, obj);
    mpcopyKeepInvariant(obj, d);
    mpcopyNotifyRemap(obj, d);
    return result;
}

// ---- life ----

int64_t mpcopyCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    MPCopyData* d = mpcopyDataOf(cl, created);
    d->remap[0] = 1;
    d->remap[1] = 2;
    d->remap[2] = 3;
    bool channels = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t i = mpcopyRemapIndex(item->tag);
        if (i >= 0) d->remap[i] = int32_t(item->value);
        channels = channels || mpcopyTouchesChannels(item->tag);
    }
    if (channels) mpcopyKeepInvariant(created, d);
    return reinterpret_cast<intptr_t>(created);
}

// ---- file record ----

int64_t mpcopyWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpcopy", __LINE__, 0, "kxmpcopy (%u): write without a file object", KxCLID_MPCOPY);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPCopyData* d = mpcopyDataOf(cl, obj);
    for (int32_t v : d->remap)
        if (!kxMpWriteLong(f, v)) return 0;
    return 1;
}

int64_t mpcopyRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpcopy", __LINE__, 0, "kxmpcopy (%u): read without a file object", KxCLID_MPCOPY);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPCopyData* d = mpcopyDataOf(cl, obj);
    for (int32_t& v : d->remap)
        if (!kxMpReadLong(f, &v)) return 0;
    return 1;
}

// ---- render twin ----

// The twin indexes its input with the source component: an entry beyond the input's components (kept
// as stored or set) disables that destination component instead.
int64_t mpcopyBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPCopyData* d = mpcopyDataOf(cl, obj);
    int32_t count = 0;
    const int32_t* inputs = nullptr;
    KxGetAttrs(obj, KxMATPRPA_InputChannelCount, &count, KxMATPRPA_InputChannels, &inputs, KxTAG_END);
    int32_t src = count > 0 && inputs ? mpcopySubCount(inputs[0]) : 0;
    int32_t enable[3], source[3];
    for (int32_t i = 0; i < 3; i++) {
        int32_t r = d->remap[i];
        bool usable = r > 0 && r <= src && r <= 3;
        enable[i] = usable ? 1 : 0;
        source[i] = usable ? r - 1 : 0;
    }
    KxTagItem tags[] = {{KxRMPCOPYA_Enable1, 0, enable[0]},
                        {KxRMPCOPYA_Enable2, 0, enable[1]},
                        {KxRMPCOPYA_Enable3, 0, enable[2]},
                        {KxRMPCOPYA_Source1, 0, source[0]},
                        {KxRMPCOPYA_Source2, 0, source[1]},
                        {KxRMPCOPYA_Source3, 0, source[2]},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPCOPY), tags);
}

// ---- class messages ----

int64_t mpcopyGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMATPRPCA_ShowTextureAntiAliasing:
        case KxMATPRPCA_ShowSubChannels: *static_cast<int32_t*>(a) = 0; break;
        case KxMATPRPCA_ToolTip: *static_cast<const char**>(a) = mpcopyTexts[MPCOPY_UsageText].text; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpcopyClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpcopyApp, mpcopyTexts, mpcopyDefaultTexts, MPCOPY_TextCount);
        mpcopyIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpcopyFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpcopyIcon);
    return 1;
}

int64_t mpcopyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpcopyCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpcopyGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE: return mpcopyClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpcopyFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return mpcopySet(cl, obj, args);
    case KxRM_GET: return mpcopyGet(cl, obj, args);
    case KxRM_READ: return mpcopyRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpcopyWrite(cl, obj, p1, p2, args);
    case KxMATPRPM_SETINPUTS: return mpcopyChannelsChanged(cl, obj, method, p1, p2, args);
    case KxMATPRPM_SETOUTPUT: return mpcopyChannelsChanged(cl, obj, method, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpcopyBeginExport(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPCopyClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPCOPY)) return 1;
    if (!KxRegisterMatpropClass(app) || !KxRegisterRMatPropCopyClass(app)) return 0;
    mpcopyApp = app;
    KxAppOpenLocale(app, "kxcode", "kxmpcopy", mpcopyTexts, MPCOPY_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPCOPY, mpcopyDispatcher, int32_t(sizeof(MPCopyData)),
                                KxRCA_Name, "kxmpcopy", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_DisplayName, mpcopyTexts[MPCOPY_CopyName].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpcopyTexts, mpcopyDefaultTexts, MPCOPY_TextCount);
        KX_FAIL("kxmpcopy", __LINE__, 0, "kxmpcopy: cannot create class %u with superclass %u", KxCLID_MPCOPY,
                KxCLID_MATPROP);
    }
    return 1;
}
