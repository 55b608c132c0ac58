// kxmpbump: image node that bumps the surface with heights read from a picture channel; writes a bumped
// normal, or a bump height in the surface-geometry phase.
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxoutrec.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxsys.h"
#include "kxmpstmt.h"

namespace {
struct MPBumpData {
    int16_t option[4]; // FlipX, FlipY, TileX, TileY (tag order)
    int16_t interpolation;
    int8_t computeHeight;
    int8_t bleed[2];
    int8_t pad[7];
    double height;
    double smoothRadius;
};

struct MPBumpDescrNode {
    KxNode node;
    const KxTagDescr* table;
};

const KxTagDescr mpbumpDescr[] = {{"Bump Height", KxMPBA_Height, 2, 2, 0, 0, 0, 0, 0},
                                  {"Flip X", KxMPBA_FlipX, 17, 2, 0, 0, 0, 0, 0},
                                  {"Flip Y", KxMPBA_FlipY, 17, 2, 0, 0, 0, 0, 0},
                                  {"Tile X", KxMPBA_TileX, 17, 2, 0, 0, 0, 0, 0},
                                  {"Tile Y", KxMPBA_TileY, 17, 2, 0, 0, 0, 0, 0},
                                  {"Interpolation", KxMPBA_Interpolation, 21, 2, 0, 0, 0, 0, 0},
                                  {"Compute height", KxMPBA_ComputeHeight, 17, 2, 0, 0, 0, 0, 0},
                                  {"Bleed X", KxMPBA_BleedX, 17, 2, 0, 0, 0, 0, 0},
                                  {"Bleed Y", KxMPBA_BleedY, 17, 2, 0, 0, 0, 0, 0},
                                  {"Blur", KxMPBA_SmoothRadius, 2, 2, 0, 0, 0, 0, 0},
                                  {}};

enum { MPBUMP_Name, MPBUMP_Linear, MPBUMP_BiLinear, MPBUMP_Quadric, MPBUMP_Cubic, MPBUMP_TextCount };
const char* const mpbumpDefaultTexts[MPBUMP_TextCount] = {"Bump", "Linear", "Bi-linear", "Quadric", "Cubic"};
KxStringEntry mpbumpTexts[MPBUMP_TextCount] = {{"BumpName", const_cast<char*>("Bump"), 0},
                                               {"Linear", const_cast<char*>("Linear"), 0},
                                               {"BiLinear", const_cast<char*>("Bi-linear"), 0},
                                               {"Quadric", const_cast<char*>("Quadric"), 0},
                                               {"Cubic", const_cast<char*>("Cubic"), 0}};
int64_t mpbumpLabels[5] = {}; // labels of the interpolation choice, null-terminated
KxApp* mpbumpApp = nullptr;
KxMpClassIcon mpbumpIcon = {"kxcode/clmpbump", nullptr, {}};

inline MPBumpData* mpbumpDataOf(KxClass* cl, void* obj) {
    return static_cast<MPBumpData*>(KxInstData(cl, obj));
}

inline bool mpbumpStored(uint32_t tag) {
    return tag >= KxMPBA_FlipX && tag <= KxMPBA_SmoothRadius && tag != KxMPBA_Channel &&
           tag != KxMPBA_SubChannel;
}

int32_t mpbumpTypeOf(uint32_t tag) {
    if (tag == KxMPBA_Height || tag == KxMPBA_SmoothRadius) return 2;
    return tag == KxMPBA_Interpolation ? 21 : 17;
}

void mpbumpStore(MPBumpData* d, uint32_t tag, int64_t value) {
    auto* p = reinterpret_cast<const double*>(value);
    switch (tag) {
    case KxMPBA_Height:
        if (p) d->height = *p;
        break;
    case KxMPBA_SmoothRadius:
        if (p) d->smoothRadius = *p < 0.0 || *p != *p ? 0.0 : *p;
        break;
    case KxMPBA_Interpolation: {
        int16_t v = int16_t(value);
        d->interpolation = v < 0 ? 0 : (v > 3 ? 3 : v);
        break;
    }
    case KxMPBA_ComputeHeight: d->computeHeight = value ? 1 : 0; break;
    case KxMPBA_BleedX: d->bleed[0] = int8_t(value); break;
    case KxMPBA_BleedY: d->bleed[1] = int8_t(value); break;
    default: d->option[tag - KxMPBA_FlipX] = int16_t(value); break;
    }
}

KxOutputBinding* mpbumpFirstBinding(void* obj) {
    void* binding = nullptr;
    KxGetAttrs(obj, KxMPBMA_BindingObject, &binding, KxTAG_END);
    KxList* list = nullptr;
    if (binding) KxGetAttrs(binding, KxOUTPA_BindingList, &list, KxTAG_END);
    if (!list || !list->head || !list->head->succ) return nullptr;
    return reinterpret_cast<KxOutputBinding*>(list->head);
}

// One binding from the chosen image channel to the node's output channel.
void mpbumpBind(void* obj, const char* channel, const char* subChannel, bool creating) {
    void* binding = nullptr;
    KxGetAttrs(obj, KxMPBMA_BindingObject, &binding, KxTAG_END);
    if (binding) {
        KxSendMsgA3(binding, KxOUTPM_CLEARBINDINGS, 0, 0, nullptr);
        int32_t clid = 0, type = 0, count = 0;
        const char* name = nullptr;
        const char* const* subNames = nullptr;
        KxGetAttrs(obj, KxMATPRPA_OutputChannel, &clid, KxMATPRPA_OutputName, &name, KxMATPRPA_OutputType,
                   &type, KxTAG_END);
        if (KxClassFind(uint32_t(clid))) {
            KxGetClassAttrs(uint32_t(clid), KxCHCA_SubCount, &count, KxCHCA_SubNames, &subNames, KxTAG_END);
            if (type == 0 || type == 21) KxGetClassAttrs(uint32_t(clid), KxRCA_Name, &name, KxTAG_END);
        }
        const char* raySub = count >= 2 && subNames && subNames[0] ? subNames[0] : "";
        KxSendMsg3(binding, KxOUTPM_ADDBINDING, name ? name : "", channel, KxOUTPA_ImgSubChannelName,
                   subChannel, KxOUTPA_RaySubChannelName, raySub, KxOUTPA_RayChannelClass, clid, KxTAG_END);
    }
    if (!creating) kxMpChanged(obj, KxMPBA_Channel, reinterpret_cast<intptr_t>(channel));
}

int64_t mpbumpSetTags(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    MPBumpData* d = mpbumpDataOf(cl, obj);
    KxTagItem rest[256];
    int32_t count = 0;
    const char* channel = nullptr;
    const char* subChannel = nullptr;
    bool channelGiven = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMPBA_Channel) {
            channel = reinterpret_cast<const char*>(item->value);
            channelGiven = true;
        } else if (item->tag == KxMPBA_SubChannel) {
            subChannel = reinterpret_cast<const char*>(item->value);
        } else if (mpbumpStored(item->tag)) {
            KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, item->tag, KxTTA_AniTagType,
                      mpbumpTypeOf(item->tag), KxTAG_END);
            mpbumpStore(d, item->tag, item->value);
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(item->tag));
            if (!creating) kxMpChanged(obj, item->tag, item->value);
        } else if (count < 255) {
            rest[count++] = *item;
        }
    }
    if (channelGiven) mpbumpBind(obj, channel, subChannel, creating);
    if (creating || count == 0) return 0;
    rest[count] = {KxTAG_END, 0, 0};
    return KxInheritA3(cl, obj, KxRM_SET, 0, 0, rest);
}

int64_t mpbumpGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPBumpData* d = mpbumpDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        auto* i = static_cast<int32_t*>(a);
        switch (a ? item->tag : KxTAG_END) {
        case KxMPBA_FlipX:
        case KxMPBA_FlipY:
        case KxMPBA_TileX:
        case KxMPBA_TileY: *i = d->option[item->tag - KxMPBA_FlipX]; break;
        case KxMPBA_Interpolation: *i = d->interpolation; break;
        case KxMPBA_ComputeHeight: *i = d->computeHeight ? 1 : 0; break;
        case KxMPBA_BleedX: *i = d->bleed[0]; break;
        case KxMPBA_BleedY: *i = d->bleed[1]; break;
        case KxMPBA_Height: *static_cast<double*>(a) = d->height; break;
        case KxMPBA_SmoothRadius: *static_cast<double*>(a) = d->smoothRadius; break;
        case KxMPBA_Channel:
        case KxMPBA_SubChannel: {
            KxOutputBinding* b = mpbumpFirstBinding(obj);
            *static_cast<const char**>(a) = !b                            ? nullptr
                                            : item->tag == KxMPBA_Channel ? b->imgName
                                                                          : b->imgSubName;
            break;
        }
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpbumpIcon); break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpbumpTexts[MPBUMP_Name].text; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpbumpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    bool geometry = tags && uint32_t(KxTagVal(tags, KxMATPRPA_Phase, 0)) == KxCLID_PHASESURFACEGEOMETRY;
    uint32_t channel = geometry ? KxCLID_BUMPHEIGHTCHANNEL : KxCLID_BUMPEDNORMALCHANNEL;
    const char* name = nullptr;
    if (KxClassFind(channel)) KxGetClassAttrs(channel, KxRCA_Name, &name, KxTAG_END);
    KxTagItem ahead[] = {{KxMATPRPA_NormalizeChannel, 0, geometry ? 0 : 1},
                         {KxMATPRPA_TransformToMatSpace, 0, geometry ? 0 : 1},
                         {KxMATPRPA_OutputChannel, 0, int64_t(channel)},
                         {KxMATPRPA_OutputType, 0, 1},
                         {KxMATPRPA_OutputIdentifier, 0, 0},
                         {KxMATPRPA_OutputName, 0, reinterpret_cast<intptr_t>(name ? name : "")},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, ahead));
    if (!created) return 0;
    MPBumpData* d = mpbumpDataOf(cl, created);
    d->height = 0.1;
    d->interpolation = 2;
    d->computeHeight = geometry ? 1 : 0;
    mpbumpSetTags(cl, created, tags, true);
    return reinterpret_cast<intptr_t>(created);
}

// ---- file record ----

int64_t mpbumpWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f || !KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPBumpData* d = mpbumpDataOf(cl, obj);
    for (int16_t option : d->option)
        if (!kxMpWriteWord(f, option)) return 0;
    int8_t bytes[3] = {d->computeHeight, d->bleed[0], d->bleed[1]};
    return kxMpWriteWord(f, d->interpolation) && kxMpWriteFloat(f, d->height) &&
                   kxMpWriteBytes(f, bytes, 3) && kxMpWriteFloat(f, d->smoothRadius)
               ? 1
               : 0;
}

int64_t mpbumpRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_MPBUMP), static_cast<KxTagItem*>(args));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPBumpData* d = mpbumpDataOf(cl, obj);
    for (int16_t& option : d->option)
        if (!kxMpReadWord(f, &option)) return 0;
    if (!kxMpReadWord(f, &d->interpolation) || !kxMpReadFloat(f, &d->height)) return 0;
    if (version == 0) {
        int32_t skipped[2];
        return kxMpReadLong(f, &skipped[0]) && kxMpReadLong(f, &skipped[1]) ? 1 : 0;
    }
    if (version > 1 && !kxMpReadBytes(f, &d->computeHeight, 1)) return 0;
    if (version > 2 && !kxMpReadBytes(f, d->bleed, 2)) return 0;
    if (version >= 4 && !kxMpReadFloat(f, &d->smoothRadius)) return 0;
    return 1;
}

// ---- description ----

int64_t mpbumpMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    auto* node =
        list ? static_cast<MPBumpDescrNode*>(KxAllocMem(sizeof(MPBumpDescrNode), KxMEMF_CLEAR)) : nullptr;
    if (node) {
        node->table = mpbumpDescr;
        KxAddTail(list, node);
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t mpbumpFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (list && list->head && list->head->succ) KxFreeMem(KxRemHead(list));
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

int64_t mpbumpNameForTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (const KxTagDescr* r = mpbumpDescr; args && r->name; r++)
        if (r->tag == uint32_t(p1)) {
            strcpy(static_cast<char*>(args), r->name);
            return reinterpret_cast<intptr_t>(args);
        }
    return KxInheritA3(cl, obj, KxRM_NAMEFORTAG, p1, p2, args);
}

int64_t mpbumpFindDescr(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const char* name = reinterpret_cast<const char*>(p1);
    for (const KxTagDescr* r = mpbumpDescr; name && args && r->name; r++)
        if (strcmp(r->name, name) == 0) {
            auto* out = static_cast<KxTagDescr*>(args);
            *out = *r;
            out->name = nullptr;
            return 1;
        }
    return KxInheritA3(cl, obj, KxRM_FINDTAGDESCRBYNAME, p1, p2, args);
}

// ---- render twin ----

int64_t mpbumpBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPBumpData* d = mpbumpDataOf(cl, obj);
    KxTagItem tags[] = {{KxRMPBMA_FlipX, 0, d->option[0]},
                        {KxRMPBMA_FlipY, 0, d->option[1]},
                        {KxRMPBMA_TileX, 0, d->option[2]},
                        {KxRMPBMA_TileY, 0, d->option[3]},
                        {KxRMPBUA_Height, 0, reinterpret_cast<intptr_t>(&d->height)},
                        {KxRMPBUA_Interpolation, 0, d->interpolation},
                        {KxRMPBUA_ComputeHeight, 0, d->computeHeight},
                        {KxRMPBMA_BleedX, 0, d->bleed[0]},
                        {KxRMPBMA_BleedY, 0, d->bleed[1]},
                        {KxRMPBMA_SmoothRadius, 0, reinterpret_cast<intptr_t>(&d->smoothRadius)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPBUMPMAP), tags);
}

int64_t mpbumpClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpbumpApp, mpbumpTexts, mpbumpDefaultTexts, MPBUMP_TextCount);
        mpbumpIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpbumpFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpbumpIcon);
    return 1;
}

int64_t mpbumpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpbumpCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return mpbumpClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpbumpFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return mpbumpSetTags(cl, obj, args, false);
    case KxRM_GET: return mpbumpGet(cl, obj, args);
    case KxRM_READ: return mpbumpRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpbumpWrite(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST: return mpbumpMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return mpbumpFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG: return mpbumpNameForTag(cl, obj, p1, p2, args);
    case KxRM_FINDTAGDESCRBYNAME: return mpbumpFindDescr(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpbumpBeginExport(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPBumpmapClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPBUMP)) return 1;
    mpbumpApp = app;
    if (!KxRegisterMPBitmapClass(app) || !KxRegisterRMatPropBumpmapClass(app) ||
        !KxRegisterOutputClass(app) || !KxRegisterBumpedNormalChannelClass(app) ||
        !KxRegisterBumpHeightChannelClass(app))
        return 0;
    KxAppOpenLocale(app, "kxcode", "kxmpbump", mpbumpTexts, MPBUMP_TextCount);
    for (int32_t i = 0; i < 4; i++)
        mpbumpLabels[i] = MPBUMP_Linear + i;
    KxLocaleStringArray(mpbumpLabels, mpbumpTexts, 4);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPBITMAP), KxCLID_MPBUMP, mpbumpDispatcher,
                                int32_t(sizeof(MPBumpData)), KxRCA_Version, 4, KxRCA_Name, "kxmpbump",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_DisplayName,
                                mpbumpTexts[MPBUMP_Name].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpbumpTexts, mpbumpDefaultTexts, MPBUMP_TextCount);
        KX_FAIL("kxmpbump", __LINE__, 0, "kxmpbump: cannot create class %u with superclass %u", KxCLID_MPBUMP,
                KxCLID_MPBITMAP);
    }
    return 1;
}
