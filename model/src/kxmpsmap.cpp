// kxmpsmap: image node that reads a shadow map (distance, transparency and object id channels) into the
// illumination channel.
#include <cstdio>
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxmpstmt.h"

namespace {
struct MPShadowMapData {
    char distance[256];
    char transparency[256];
    char id[256];
    double mapAngle;
    double size;
};

struct MPShadowMapDescrNode {
    KxNode node;
    const KxTagDescr* table;
};

const KxTagDescr mpsmapDescr[] = {{}};

enum { MPSMAP_ClassName, MPSMAP_TextCount };
const char* const mpsmapDefaultTexts[MPSMAP_TextCount] = {"Shadow Map"};
KxStringEntry mpsmapTexts[MPSMAP_TextCount] = {{"ClassName", const_cast<char*>("Shadow Map"), 0}};
KxApp* mpsmapApp = nullptr;
KxMpClassIcon mpsmapIcon = {"kxcode/clmpsmap", nullptr, {}};

inline MPShadowMapData* mpsmapDataOf(KxClass* cl, void* obj) {
    return static_cast<MPShadowMapData*>(KxInstData(cl, obj));
}

void mpsmapCopyText(char* dst, const char* src) {
    if (src) snprintf(dst, 256, "%s", src);
}

double mpsmapNonNegative(int64_t value, double kept) {
    auto* p = reinterpret_cast<const double*>(value);
    if (!p) return kept;
    return *p < 0.0 || *p != *p ? 0.0 : *p;
}

bool mpsmapStore(MPShadowMapData* d, uint32_t tag, int64_t value) {
    const char* text = reinterpret_cast<const char*>(value);
    switch (tag) {
    case KxMPSMA_DistanceChannel: mpsmapCopyText(d->distance, text); return true;
    case KxMPSMA_TransparencyChannel: mpsmapCopyText(d->transparency, text); return true;
    case KxMPSMA_IdChannel: mpsmapCopyText(d->id, text); return true;
    case KxMPSMA_Size: d->size = mpsmapNonNegative(value, d->size); return true;
    case KxMPSMA_MapAngle: d->mapAngle = mpsmapNonNegative(value, d->mapAngle); return true;
    default: return false;
    }
}

int64_t mpsmapSetTags(KxClass* cl, void* obj, KxMsgArgs args) {
    MPShadowMapData* d = mpsmapDataOf(cl, obj);
    int64_t result = 0;
    bool newImage = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (mpsmapStore(d, item->tag, item->value)) {
            kxMpChanged(obj, item->tag, item->value);
            continue;
        }
        if (item->tag == KxMPBMA_ImageName) newImage = true;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    if (newImage && (!d->distance[0] || !d->transparency[0])) {
        void* binding = nullptr;
        KxGetAttrs(obj, KxMPBMA_BindingObject, &binding, KxTAG_END);
        if (binding)
            KxSendMsgA3(binding, KxOUTPM_ENUMCHANNELS, reinterpret_cast<intptr_t>(obj), 0,
                        kxMpWord(KxMPSMM_ENUMCHANNEL));
        if (d->distance[0] || d->transparency[0]) {
            kxMpChanged(obj, KxMPSMA_TransparencyChannel, 0);
            kxMpChanged(obj, KxMPSMA_DistanceChannel, 0);
        }
    }
    return result;
}

// Called back once per channel of the image: the first one-component channel holds the distances, the
// first three-component channel the transparency.
int64_t mpsmapEnumChannel(KxClass* cl, void* obj, int64_t p2, KxMsgArgs args) {
    MPShadowMapData* d = mpsmapDataOf(cl, obj);
    const char* name = reinterpret_cast<const char*>(p2);
    int32_t count = args ? int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxOUTPA_SubCount, 0)) : 0;
    if (name && !d->distance[0] && count == 1)
        mpsmapCopyText(d->distance, name);
    else if (name && !d->transparency[0] && count == 3)
        mpsmapCopyText(d->transparency, name);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t mpsmapGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPShadowMapData* d = mpsmapDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_END) {
        case KxMPSMA_DistanceChannel: *static_cast<const char**>(a) = d->distance; break;
        case KxMPSMA_TransparencyChannel: *static_cast<const char**>(a) = d->transparency; break;
        case KxMPSMA_IdChannel: *static_cast<const char**>(a) = d->id; break;
        case KxMPSMA_Size: *static_cast<double*>(a) = d->size; break;
        case KxMPSMA_MapAngle: *static_cast<double*>(a) = d->mapAngle; break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpsmapIcon); break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpsmapTexts[MPSMAP_ClassName].text; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpsmapCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    const char* name = nullptr;
    if (KxClassFind(KxCLID_ILMCHANNEL)) KxGetClassAttrs(KxCLID_ILMCHANNEL, KxRCA_Name, &name, KxTAG_END);
    KxTagItem ahead[] = {{KxMATPRPA_OutputChannel, 0, int64_t(KxCLID_ILMCHANNEL)},
                         {KxMATPRPA_OutputType, 0, 1},
                         {KxMATPRPA_OutputIdentifier, 0, 0},
                         {KxMATPRPA_OutputName, 0, reinterpret_cast<intptr_t>(name ? name : "")},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, ahead));
    if (!created) return 0;
    MPShadowMapData* d = mpsmapDataOf(cl, created);
    d->size = 0.1;
    d->mapAngle = 0.5;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        mpsmapStore(d, item->tag, item->value);
    return reinterpret_cast<intptr_t>(created);
}

// ---- file record ----

int64_t mpsmapWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f || !KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPShadowMapData* d = mpsmapDataOf(cl, obj);
    return kxMpWriteStr(f, d->distance) && kxMpWriteStr(f, d->transparency) && kxMpWriteStr(f, d->id) &&
                   kxMpWriteFloat(f, d->size) && kxMpWriteFloat(f, d->mapAngle)
               ? 1
               : 0;
}

int64_t mpsmapRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f || !KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPShadowMapData* d = mpsmapDataOf(cl, obj);
    return kxMpReadStr(f, d->distance, 256) && kxMpReadStr(f, d->transparency, 256) &&
                   kxMpReadStr(f, d->id, 256) && kxMpReadFloat(f, &d->size) && kxMpReadFloat(f, &d->mapAngle)
               ? 1
               : 0;
}

// ---- description (no rows of its own) ----

int64_t mpsmapMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    auto* node =
        list ? static_cast<MPShadowMapDescrNode*>(KxAllocMem(sizeof(MPShadowMapDescrNode), KxMEMF_CLEAR))
             : nullptr;
    if (node) {
        node->table = mpsmapDescr;
        KxAddTail(list, node);
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t mpsmapFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (list && list->head && list->head->succ) KxFreeMem(KxRemHead(list));
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

// ---- render twin ----

int64_t mpsmapBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPShadowMapData* d = mpsmapDataOf(cl, obj);
    KxTagItem tags[] = {{KxRMPSMA_TransparencyName, 0, reinterpret_cast<intptr_t>(d->transparency)},
                        {KxRMPSMA_DistanceName, 0, reinterpret_cast<intptr_t>(d->distance)},
                        {KxRMPSMA_IdName, 0, reinterpret_cast<intptr_t>(d->id)},
                        {KxRMPSMA_Size, 0, reinterpret_cast<intptr_t>(&d->size)},
                        {KxRMPSMA_MapAngle, 0, reinterpret_cast<intptr_t>(&d->mapAngle)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPSHADOWMAP), tags);
}

int64_t mpsmapClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpsmapApp, mpsmapTexts, mpsmapDefaultTexts, MPSMAP_TextCount);
        mpsmapIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpsmapFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpsmapIcon);
    return 1;
}

int64_t mpsmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpsmapCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return mpsmapClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpsmapFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return mpsmapSetTags(cl, obj, args);
    case KxRM_GET: return mpsmapGet(cl, obj, args);
    case KxRM_READ: return mpsmapRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpsmapWrite(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST: return mpsmapMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return mpsmapFreeTagList(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpsmapBeginExport(cl, obj, p1, p2, args);
    case KxMPSMM_ENUMCHANNEL: return mpsmapEnumChannel(cl, obj, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPShadowMapClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPSHADOWMAP)) return 1;
    mpsmapApp = app;
    if (!KxRegisterMPBitmapClass(app) || !KxRegisterRMatPropShadowmapClass(app) ||
        !KxRegisterIlmChannelClass(app))
        return 0;
    KxAppOpenLocale(app, "kxcode", "kxmpsmap", mpsmapTexts, MPSMAP_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPBITMAP), KxCLID_MPSHADOWMAP, mpsmapDispatcher,
                                int32_t(sizeof(MPShadowMapData)), KxRCA_Version, 0, KxRCA_Name, "kxmpsmap",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_DisplayName,
                                mpsmapTexts[MPSMAP_ClassName].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpsmapTexts, mpsmapDefaultTexts, MPSMAP_TextCount);
        KX_FAIL("kxmpsmap", __LINE__, 0, "kxmpsmap: cannot create class %u with superclass %u",
                KxCLID_MPSHADOWMAP, KxCLID_MPBITMAP);
    }
    return 1;
}
