// kxmptext: image node that writes the picture's colour at its input coordinate; adds the mapping options
// of its render twin to the image node.
#include <cstdio>
#include <cstring>

#include "kx/kxiff.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxmpstmt.h"

namespace {
struct MPTextureData {
    int16_t option[8]; // GradX, GradY, FlipX, FlipY, TileX, TileY, EdgeX, EdgeY (tag order)
    int8_t bleed[2];
    int8_t pad[6];
    double smoothRadius;
    double mipMapAA;
};

struct MPTextureDescrNode {
    KxNode node;
    const KxTagDescr* table;
};

const KxTagDescr mptextDescr[] = {{"Tile X", KxMPTA_TileX, 17, 2, 0, 0, 0, 0, 0},
                                  {"Tile Y", KxMPTA_TileY, 17, 2, 0, 0, 0, 0, 0},
                                  {"Grade X", KxMPTA_GradX, 17, 2, 0, 0, 0, 0, 0},
                                  {"Grade Y", KxMPTA_GradY, 17, 2, 0, 0, 0, 0, 0},
                                  {"Flip X", KxMPTA_FlipX, 17, 2, 0, 0, 0, 0, 0},
                                  {"Flip Y", KxMPTA_FlipY, 17, 2, 0, 0, 0, 0, 0},
                                  {"Edge X", KxMPTA_EdgeX, 17, 2, 0, 0, 0, 0, 0},
                                  {"Edge Y", KxMPTA_EdgeY, 17, 2, 0, 0, 0, 0, 0},
                                  {"Bleed X", KxMPTA_BleedX, 17, 2, 0, 0, 0, 0, 0},
                                  {"Bleed Y", KxMPTA_BleedY, 17, 2, 0, 0, 0, 0, 0},
                                  {"Smoothing", KxMPTA_SmoothRadius, 2, 2, 0, 0, 0, 0, 0},
                                  {"MipMapping", KxMPTA_MipMapAA, 2, 2, 0, 0, 0, 0, 0},
                                  {}};

enum { MPTEXT_ClassName, MPTEXT_TextCount };
const char* const mptextDefaultTexts[MPTEXT_TextCount] = {"Texture"};
KxStringEntry mptextTexts[MPTEXT_TextCount] = {{"ClassName", const_cast<char*>("Texture"), 0}};
KxApp* mptextApp = nullptr;
KxMpClassIcon mptextIcon = {"kxcode/clmptext", nullptr, {}};

inline MPTextureData* mptextDataOf(KxClass* cl, void* obj) {
    return static_cast<MPTextureData*>(KxInstData(cl, obj));
}

inline bool mptextOwn(uint32_t tag) {
    return tag >= KxMPTA_GradX && tag <= KxMPTA_MipMapAA;
}

double mptextNonNegative(int64_t value, double kept) {
    auto* p = reinterpret_cast<const double*>(value);
    if (!p) return kept;
    return *p < 0.0 || *p != *p ? 0.0 : *p;
}

void mptextStore(MPTextureData* d, uint32_t tag, int64_t value) {
    if (tag <= KxMPTA_EdgeY)
        d->option[tag - KxMPTA_GradX] = int16_t(value);
    else if (tag <= KxMPTA_BleedY)
        d->bleed[tag - KxMPTA_BleedX] = int8_t(value);
    else if (tag == KxMPTA_SmoothRadius)
        d->smoothRadius = mptextNonNegative(value, d->smoothRadius);
    else
        d->mipMapAA = mptextNonNegative(value, d->mipMapAA);
}

// Own tags are applied here; the others go on to the image node as one list.
int64_t mptextSetTags(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    MPTextureData* d = mptextDataOf(cl, obj);
    KxTagItem rest[256];
    int32_t count = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!mptextOwn(item->tag)) {
            if (count < 255) rest[count++] = *item;
            continue;
        }
        int32_t type = item->tag >= KxMPTA_SmoothRadius ? 2 : 17;
        KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, item->tag, KxTTA_AniTagType, type, KxTAG_END);
        mptextStore(d, item->tag, item->value);
        if (!creating) kxMpChanged(obj, item->tag, item->value);
        KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(item->tag));
    }
    if (creating || count == 0) return 0;
    rest[count] = {KxTAG_END, 0, 0};
    return KxInheritA3(cl, obj, KxRM_SET, 0, 0, rest);
}

int64_t mptextGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPTextureData* d = mptextDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        uint32_t tag = a ? item->tag : KxTAG_END;
        if (mptextOwn(tag)) {
            if (tag <= KxMPTA_EdgeY)
                *static_cast<int32_t*>(a) = d->option[tag - KxMPTA_GradX];
            else if (tag <= KxMPTA_BleedY)
                *static_cast<int32_t*>(a) = d->bleed[tag - KxMPTA_BleedX];
            else
                *static_cast<double*>(a) = tag == KxMPTA_SmoothRadius ? d->smoothRadius : d->mipMapAA;
            continue;
        }
        switch (tag) {
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mptextIcon); break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mptextTexts[MPTEXT_ClassName].text; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mptextCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    mptextSetTags(cl, created, args, true);
    return reinterpret_cast<intptr_t>(created);
}

// ---- file record ----

int64_t mptextWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f || !KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPTextureData* d = mptextDataOf(cl, obj);
    for (int16_t option : d->option)
        if (!kxMpWriteWord(f, option)) return 0;
    return kxMpWriteBytes(f, d->bleed, 2) && kxMpWriteFloat(f, d->smoothRadius) &&
                   kxMpWriteFloat(f, d->mipMapAA)
               ? 1
               : 0;
}

int64_t mptextRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_MPTEXTURE), static_cast<KxTagItem*>(args));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPTextureData* d = mptextDataOf(cl, obj);
    for (int16_t& option : d->option)
        if (!kxMpReadWord(f, &option)) return 0;
    if (version > 0 && !kxMpReadBytes(f, d->bleed, 2)) return 0;
    if (version > 1 && !kxMpReadFloat(f, &d->smoothRadius)) return 0;
    if (version > 2 && !kxMpReadFloat(f, &d->mipMapAA)) return 0;
    return 1;
}

// ---- description ----

int64_t mptextMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    auto* node = list ? static_cast<MPTextureDescrNode*>(KxAllocMem(sizeof(MPTextureDescrNode), KxMEMF_CLEAR))
                      : nullptr;
    if (node) {
        node->table = mptextDescr;
        KxAddTail(list, node);
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t mptextFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (list && list->head && list->head->succ) KxFreeMem(KxRemHead(list));
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

int64_t mptextNameForTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (const KxTagDescr* r = mptextDescr; args && r->name; r++)
        if (r->tag == uint32_t(p1)) {
            strcpy(static_cast<char*>(args), r->name);
            return reinterpret_cast<intptr_t>(args);
        }
    return KxInheritA3(cl, obj, KxRM_NAMEFORTAG, p1, p2, args);
}

int64_t mptextFindDescr(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const char* name = reinterpret_cast<const char*>(p1);
    for (const KxTagDescr* r = mptextDescr; name && args && r->name; r++)
        if (strcmp(r->name, name) == 0) {
            auto* out = static_cast<KxTagDescr*>(args);
            *out = *r;
            out->name = nullptr;
            return 1;
        }
    return KxInheritA3(cl, obj, KxRM_FINDTAGDESCRBYNAME, p1, p2, args);
}

// ---- render twin ----

int64_t mptextBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPTextureData* d = mptextDataOf(cl, obj);
    KxTagItem tags[] = {{KxRMPBMA_GradX, 0, d->option[0]},
                        {KxRMPBMA_GradY, 0, d->option[1]},
                        {KxRMPBMA_FlipX, 0, d->option[2]},
                        {KxRMPBMA_FlipY, 0, d->option[3]},
                        {KxRMPBMA_TileX, 0, d->option[4]},
                        {KxRMPBMA_TileY, 0, d->option[5]},
                        {KxRMPBMA_EdgeX, 0, d->option[6]},
                        {KxRMPBMA_EdgeY, 0, d->option[7]},
                        {KxRMPBMA_BleedX, 0, d->bleed[0]},
                        {KxRMPBMA_BleedY, 0, d->bleed[1]},
                        {KxRMPBMA_SmoothRadius, 0, reinterpret_cast<intptr_t>(&d->smoothRadius)},
                        {KxRMPBMA_MipMapAA, 0, reinterpret_cast<intptr_t>(&d->mipMapAA)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPBITMAP), tags);
}

int64_t mptextClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mptextApp, mptextTexts, mptextDefaultTexts, MPTEXT_TextCount);
        mptextIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mptextFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mptextIcon);
    return 0;
}

int64_t mptextDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mptextCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return mptextClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mptextFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return mptextSetTags(cl, obj, args, false);
    case KxRM_GET: return mptextGet(cl, obj, args);
    case KxRM_READ: return mptextRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mptextWrite(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST: return mptextMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return mptextFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG: return mptextNameForTag(cl, obj, p1, p2, args);
    case KxRM_FINDTAGDESCRBYNAME: return mptextFindDescr(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mptextBeginExport(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterMPTextureClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPTEXTURE)) return 1;
    mptextApp = app;
    if (!KxRegisterMPBitmapClass(app) || !KxRegisterRMatPropBitmapClass(app)) return 0;
    KxAppOpenLocale(app, "kxcode", "kxmptext", mptextTexts, MPTEXT_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPBITMAP), KxCLID_MPTEXTURE, mptextDispatcher,
                                int32_t(sizeof(MPTextureData)), KxRCA_Version, 3, KxRCA_Name, "kxmptext",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_DisplayName,
                                mptextTexts[MPTEXT_ClassName].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mptextTexts, mptextDefaultTexts, MPTEXT_TextCount);
        KX_FAIL("kxmptext", __LINE__, 0, "kxmptext: cannot create class %u with superclass %u",
                KxCLID_MPTEXTURE, KxCLID_MPBITMAP);
    }
    return 1;
}
