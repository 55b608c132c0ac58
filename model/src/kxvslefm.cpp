// kxvslefm: the VSL image effect model (1335): an image post effect written as a material of the visual
// shading language, whose result goes to a named render channel.
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxttagids.h"
#include "kxcodeicons.h"
#include "kxpostint.h"

namespace {
struct VslEfData {
    void* material; // counted
    char* channel;  // owned
};

constexpr int32_t vslefmVersion = 3;

enum { VSLEFM_DefaultName, VSLEFM_ClassName, VSLEFM_TextCount };
KxStringEntry vslefmTexts[VSLEFM_TextCount] = {{"DefaultName", const_cast<char*>("VSL"), 0},
                                               {"ClassName", const_cast<char*>("VSL"), 0}};
KxApp* vslefmApp = nullptr;
int32_t vslefmCounter = 0;
char vslefmDefaultChannel[kxPostTextSize] = "";
void* vslefmIcon = nullptr;
KxIconData vslefmIconData = {"kxcode/clmatefm", nullptr};

inline VslEfData* vslefmDataOf(KxClass* cl, void* obj) {
    return static_cast<VslEfData*>(KxInstData(cl, obj));
}

void vslefmNotice(void* obj, uint32_t tag, int64_t value) {
    KxTagItem notice[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
}

void vslefmHook(void* material, void* obj) {
    KxSetAttrs(material, KxVSLA_AlsoChangesObj, obj, KxVSLA_AlsoChangesMth, KxVSLEFM_ANIMATETAGCHANGED,
               KxVSLA_PrepareChangesMth, KxVSLEFM_PREPANIMATETAG, KxTAG_END);
}

void vslefmRelease(VslEfData* d) {
    if (d->material) KxSendMsgA3(d->material, KxRM_UNREF, 0, 0, nullptr);
    d->material = nullptr;
}

void vslefmStoreMaterial(VslEfData* d, void* material) {
    if (material) KxSendMsgA3(material, KxRM_REF, 0, 0, nullptr);
    vslefmRelease(d);
    d->material = material;
}

bool vslefmStoreChannel(VslEfData* d, const char* text) {
    char* copy = text ? KxStrDup(text) : nullptr;
    if (text && !copy) return false;
    KxStrFree(d->channel);
    d->channel = copy;
    return true;
}

void* vslefmClassIcon() {
    if (vslefmIcon) return vslefmIcon;
    vslefmIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &vslefmIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    vslefmIcon = icon;
    return icon;
}

// Applies one own tag; false for tags of the superclass.
bool vslefmSetOwn(void* obj, VslEfData* d, const KxTagItem* item, bool creating) {
    switch (item->tag) {
    case KxVSLEFFA_VSL: {
        auto* m = reinterpret_cast<void*>(item->value);
        if (m == d->material) return true;
        vslefmStoreMaterial(d, m);
        break;
    }
    case KxVSLEFFA_ChannelName: vslefmStoreChannel(d, reinterpret_cast<const char*>(item->value)); break;
    default: return false;
    }
    if (!creating) vslefmNotice(obj, item->tag, item->value);
    return true;
}

int64_t vslefmCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* created =
        kxPostCreateNamed(cl, obj, p1, p2, tags, vslefmTexts[VSLEFM_DefaultName].text, "VSL", &vslefmCounter);
    if (!created) return 0;
    VslEfData* d = vslefmDataOf(cl, created);
    const char* name = static_cast<KxObjectHeader*>(created)->name;
    void* m = KxObjectCreate(KxCLID_VSL, KxRA_Name, name, KxVSLA_AlsoChangesObj, created,
                             KxVSLA_AlsoChangesMth, KxVSLEFM_ANIMATETAGCHANGED, KxVSLA_PrepareChangesMth,
                             KxVSLEFM_PREPANIMATETAG, KxTAG_END);
    if (m) {
        vslefmStoreMaterial(d, m);
        void* root = nullptr;
        KxGetAttrs(m, KxVSLA_RootShader, &root, KxTAG_END);
        KxTagItem alloc[] = {{KxVSLA_MatpropClass, 0, KxCLID_MPPHASELEVEL},
                             {KxVSLA_MatpropType, 0, 1},
                             {KxVSLA_MatpropParent, 0, kxPostPtr(root)},
                             {KxTAG_END, 0, 0}};
        if (auto* level = reinterpret_cast<void*>(KxSendMsgA3(m, KxVSLM_ALLOCPROP, 0, 0, alloc))) {
            KxSetAttrs(level, KxMATPRPA_Phase, KxCLID_PHASEIMAGEPROCESSING, KxTAG_END);
            KxSetAttrs(m, KxVSLA_VirtualRoot, level, KxTAG_END);
        }
    }
    vslefmStoreChannel(d, vslefmDefaultChannel);
    for (KxTagItem *cursor = tags, *item; (item = cursor ? KxTagNext(&cursor) : nullptr);) {
        if (item->tag == KxRA_Name && d->material) KxSetAttrs(d->material, KxRA_Name, item->value, KxTAG_END);
        vslefmSetOwn(created, d, item, true);
    }
    return kxPostPtr(created);
}

int64_t vslefmSet(KxClass* cl, void* obj, KxMsgArgs args) {
    VslEfData* d = vslefmDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRA_Name) {
            if (d->material) KxSetAttrs(d->material, KxRA_Name, item->value, KxTAG_END);
            vslefmNotice(obj, KxRA_Name, item->value);
        } else if (vslefmSetOwn(obj, d, item, false)) {
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kxPostPtr(item);
    }
    return result;
}

int64_t vslefmGet(KxClass* cl, void* obj, KxMsgArgs args) {
    VslEfData* d = vslefmDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxVSLEFFA_VSL:
            if (a) *static_cast<void**>(a) = d->material;
            break;
        case KxVSLEFFA_ChannelName:
            if (a) *static_cast<const char**>(a) = d->channel;
            break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = vslefmClassIcon();
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxPostPtr(item);
        }
    }
    return result;
}

int64_t vslefmDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    VslEfData* d = vslefmDataOf(cl, obj);
    KxStrFree(d->channel);
    d->channel = nullptr;
    vslefmRelease(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t vslefmCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    VslEfData* s = vslefmDataOf(cl, obj);
    VslEfData* c = vslefmDataOf(cl, copy);
    c->channel = s->channel ? KxStrDup(s->channel) : nullptr;
    c->material = nullptr;
    if (s->material) {
        auto* m = reinterpret_cast<void*>(KxSendMsgA3(s->material, KxRM_COPY, 0, 0, nullptr));
        if (m) {
            vslefmStoreMaterial(c, m);
            KxSetAttrs(m, KxRA_Name, static_cast<KxObjectHeader*>(copy)->name, KxVSLA_AlsoChangesObj, copy,
                       KxTAG_END);
        }
    }
    return kxPostPtr(copy);
}

int64_t vslefmWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxPostFileOf(args);
    if (!f) KX_FAIL("kxvslefm", __LINE__, 0, "kxvslefm: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    VslEfData* d = vslefmDataOf(cl, obj);
    if (!KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(d->material ? 1 : 0))) return 0;
    if (d->material && KxSendMsgA3(d->material, KxRM_WRITE, p1, p2, args) != 1) return 0;
    return KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, d->channel ? d->channel : const_cast<char*>("")) ? 1 : 0;
}

bool vslefmReadText(void* f, char* text) {
    memset(text, 0, kxPostTextSize);
    if (KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, text, KxFIA_Size, kxPostTextSize, KxTAG_END) <= 0)
        return false;
    text[kxPostTextSize - 1] = 0;
    return true;
}

bool vslefmSkipNames(void* f) {
    for (;;) {
        int16_t w = 0;
        char text[kxPostTextSize];
        if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &w)) return false;
        if (w == 0) return true;
        if (!vslefmReadText(f, text)) return false;
    }
}

// The material and channel are replaced only once everything was read: a failed read keeps the old ones.
int64_t vslefmRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxPostFileOf(args);
    if (!f) KX_FAIL("kxvslefm", __LINE__, 0, "kxvslefm: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    VslEfData* d = vslefmDataOf(cl, obj);
    int32_t v = KxVersionForClid(int32_t(KxCLID_VSLIMAGEEFFECTMODEL), static_cast<KxTagItem*>(args));
    if (v < 3 && (!vslefmSkipNames(f) || !vslefmSkipNames(f))) return 0;
    int16_t w = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &w)) return 0;
    void* loaded = nullptr;
    if (w) {
        loaded = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        if (!loaded) KX_FAIL("kxvslefm", __LINE__, 0, "kxvslefm: the effect's material cannot be read");
        KxSendMsgA3(loaded, KxRM_REF, 0, 0, nullptr);
    }
    char text[kxPostTextSize];
    bool ok = true;
    if (v < 1) {
        int16_t has = 0;
        ok = KxSendMsgA3(f, KxFM_READWORD, 0, 0, &has) && (!has || vslefmReadText(f, text));
    }
    ok = ok && vslefmReadText(f, text);
    if (!ok || !vslefmStoreChannel(d, text)) {
        if (loaded) KxSendMsgA3(loaded, KxRM_UNREF, 0, 0, nullptr);
        return 0;
    }
    vslefmRelease(d);
    d->material = loaded;
    if (loaded) {
        vslefmHook(loaded, obj);
        KxSetAttrs(loaded, KxRA_Name, static_cast<KxObjectHeader*>(obj)->name, KxTAG_END);
    }
    return 1;
}

int64_t vslefmRenderBegin(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    VslEfData* d = vslefmDataOf(cl, obj);
    int64_t renderClass = p2 ? p2 : int64_t(KxCLID_IMAGEEFFECTMATERIAL);
    if (p1 && d->material) KxSendMsg(d->material, KxMATBASEM_RENDER, KxMATBASEA_Renderer, p1, KxTAG_END);
    const char* mname = d->material ? static_cast<KxObjectHeader*>(d->material)->name : "";
    KxTagItem tags[] = {{KxIEMATA_MaterialName, 0, kxPostPtr(mname ? mname : "")},
                        {KxIEMATA_CoordinateChannel, 0, kxPostPtr(d->channel)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, kxPostPtr(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxPEFMM_RENDERBEGIN, p1, renderClass, tags);
}

int64_t vslefmEnumChannels(VslEfData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* receiver = reinterpret_cast<void*>(p1);
    if (d->channel && receiver && !KxSendMsgA3(receiver, uint32_t(p2), kxPostPtr(d->channel), 8, args))
        return 0;
    if (d->material) return KxSendMsgA3(d->material, KxMATBASEM_ENUMCHANNELS, p1, p2, args);
    return 1;
}

int64_t vslefmRenameChannel(void* obj, VslEfData* d, int64_t p1, KxMsgArgs args) {
    auto* old = reinterpret_cast<const char*>(p1);
    if (old && d->channel && strcmp(d->channel, old) == 0)
        KxSetAttrs(obj, KxVSLEFFA_ChannelName, args, KxTAG_END);
    if (d->material) return KxSendMsgA3(d->material, KxMATBASEM_RENAMECHANNELREF, p1, 0, args);
    return 1;
}

int64_t vslefmClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_CLASSFREE) {
        KxAppCloseLocale(vslefmApp, vslefmTexts, VSLEFM_TextCount);
        vslefmIcon = nullptr;
    } else if (method == KxRCM_FREECACHE) {
        if (vslefmIcon) KxSendMsgA3(vslefmIcon, KxRM_UNREF, 0, 0, nullptr);
        vslefmIcon = nullptr;
        return 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t vslefmDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return vslefmCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return vslefmClassMessage(cl, obj, method, p1, p2, args);
    VslEfData* d = vslefmDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return vslefmDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return vslefmSet(cl, obj, args);
    case KxRM_GET: return vslefmGet(cl, obj, args);
    case KxRM_READ: return vslefmRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return vslefmWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return vslefmCopy(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxTTM_ANIMRECORD:
    case KxTTM_TIME:
        if (d->material) KxSendMsgA3(d->material, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME:
    case KxRM_SETINDEXED:
    case KxRM_GETINDEXED:
    case KxRM_NAMEFORINDEXEDTAG:
        return d->material ? KxSendMsgA3(d->material, method, int32_t(p1), p2, args) : 0;
    case KxTTM_ENUMEXTERNALFILES: return d->material ? KxSendMsgA3(d->material, method, p1, p2, args) : 1;
    case KxVSLEFM_ANIMATETAGCHANGED:
        return KxInheritA3(cl, obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, p1, p2, args);
    case KxVSLEFM_PREPANIMATETAG: {
        KxTagItem prep[] = {
            {KxTTA_AniTag, 0, p1}, {KxTTA_AniTagIndex, 0, kxPostPtr(args)}, {KxTAG_END, 0, 0}};
        return KxInheritA3(cl, obj, KxTTM_PREPANIMTAG, 0, 0, prep);
    }
    case KxPEFMM_RENDER: return KxInheritA3(cl, obj, method, p1, p2, args) ? 1 : 0;
    case KxPEFMM_RENDERBEGIN: return vslefmRenderBegin(cl, obj, p1, p2, args);
    case KxPEFMM_ENUMCHANNELS: return vslefmEnumChannels(d, p1, p2, args);
    case KxPEFMM_RENAMECHANNELREF: return vslefmRenameChannel(obj, d, p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterVSLImageEffectModelClass(KxApp* app) {
    if (KxClassFind(KxCLID_VSLIMAGEEFFECTMODEL)) return 1;
    if (!KxRegisterPostImageEffectModelClass(app) || !KxRegisterImageEffectMaterialClass(app) ||
        !KxRegisterLSCChannelClass(app) || !KxRegisterMaterialClass(app))
        return 0;
    vslefmApp = app;
    KxAppOpenLocale(app, "kxcode", "kxvslefm", vslefmTexts, VSLEFM_TextCount);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_POSTIMAGEEFFECTMODEL), KxCLID_VSLIMAGEEFFECTMODEL, vslefmDispatcher,
                      int32_t(sizeof(VslEfData)), KxRCA_Name, "kxvslefm", KxRCA_Vendor, "Quendrel",
                      KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                      vslefmTexts[VSLEFM_ClassName].text, KxRCA_Version, vslefmVersion, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, vslefmTexts, VSLEFM_TextCount);
        KX_FAIL("kxvslefm", __LINE__, 0, "kxvslefm: cannot create class %d with superclass %d",
                int32_t(KxCLID_VSLIMAGEEFFECTMODEL), int32_t(KxCLID_POSTIMAGEEFFECTMODEL));
    }
    const char* channel = nullptr;
    KxGetClassAttrs(KxCLID_MATSPCOORDCHANNEL, KxRCA_Name, &channel, KxTAG_END);
    snprintf(vslefmDefaultChannel, sizeof vslefmDefaultChannel, "%s", channel ? channel : "");
    return 1;
}
