// kximflmd: the image flare model (712): lens flares on the bright spots of the image, rendered as an
// image flare post processor (710) holding its lens flare's flare.
#include <initializer_list>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxslctblids.h"
#include "kx/kxttagids.h"
#include "kxcodeicons.h"
#include "kxpostint.h"

namespace {
struct ImFlData {
    void* lensFlare; // counted
    char* channel;   // owned, null for none
    int32_t flareCnt;
    int32_t pad;
    double reserved[2];
    double trigger;
};

constexpr int32_t imflVersion = 2;
constexpr int32_t imflMaxChannel = kxPostTextSize - 1;

const KxTagDescr imflDescr[] = {{"Brightness Trigger", KxIMFLMA_BrightnessTrigger, 2, 2, 0, 0, 0, 0, 0},
                                {"Flare Count", KxIMFLMA_FlareCnt, 1, 2, 0, 0, 0, 0, 0},
                                {"Central Glow Size", KxLFMA_CentralSize, 2, 2, 0, 0, 0, 0, 0},
                                {"Central Glow Color", KxLFMA_CentralColor, 8, 2, 0, 0, 0, 0, 0},
                                {"Central Edge Color", KxLFMA_CentralEdgeColor, 8, 2, 0, 0, 0, 0, 0},
                                {"Sub Flares", KxLFMA_SubFlares, 1, 2, 0, 0, 0, 0, 0},
                                {"Sub Flare Brightness", KxLFMA_SubBrg, 2, 2, 0, 0, 0, 0, 0},
                                {"Sub RndSeed", KxLFMA_SubRndSeed, 1, 2, 0, 0, 0, 0, 0},
                                {"Sub Flare Size", KxLFMA_SubSize, 2, 2, 0, 0, 0, 0, 0},
                                {"Star Color", KxLFMA_StarColor, 8, 2, 0, 0, 0, 0, 0},
                                {"Star End Color", KxLFMA_StarEndColor, 8, 2, 0, 0, 0, 0, 0},
                                {"Star Size", KxLFMA_StarSize, 2, 2, 0, 0, 0, 0, 0},
                                {"Star Thickness", KxLFMA_StarThick, 2, 2, 0, 0, 0, 0, 0},
                                {"Star Count", KxLFMA_StarCnt, 1, 2, 0, 0, 0, 0, 0},
                                {"Star Angle", KxLFMA_StarAngle, 2, 2, 0, 0, 0, 0, 0},
                                {"Random Streak Color", KxLFMA_RndColor, 8, 2, 0, 0, 0, 0, 0},
                                {"Rnd Streak End Color", KxLFMA_RndEndColor, 8, 2, 0, 0, 0, 0, 0},
                                {"Random Streak Size", KxLFMA_RndSize, 2, 2, 0, 0, 0, 0, 0},
                                {"Random Streak Thickness", KxLFMA_RndThick, 2, 2, 0, 0, 0, 0, 0},
                                {"Random Streak Count", KxLFMA_RndCnt, 1, 2, 0, 0, 0, 0, 0},
                                {"Rnd Streaking Speed", KxLFMA_RndSpeed, 2, 2, 0, 0, 0, 0, 0},
                                {"Ring Color", KxLFMA_RingColor, 8, 2, 0, 0, 0, 0, 0},
                                {"Ring Size", KxLFMA_RingSize, 2, 2, 0, 0, 0, 0, 0},
                                {"Ring Thickness", KxLFMA_RingThick, 2, 2, 0, 0, 0, 0, 0},
                                {nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

enum { IMFL_DefaultName, IMFL_ClassName, IMFL_TextCount };
KxStringEntry imflTexts[IMFL_TextCount] = {{"DefaultName", const_cast<char*>("Image flare"), 0},
                                           {"ClassName", const_cast<char*>("Image Flare"), 0}};
KxApp* imflApp = nullptr;
int32_t imflCounter = 0;
void* imflIcon = nullptr;
KxIconData imflIconData = {"kxcode/climflmd", nullptr};

inline ImFlData* imflDataOf(KxClass* cl, void* obj) {
    return static_cast<ImFlData*>(KxInstData(cl, obj));
}

inline bool imflIsFlareTag(uint32_t tag) {
    return tag >= KxLFMA_CentralColor && tag <= KxLFMA_RingColor;
}

void imflNotice(void* obj, uint32_t tag, int64_t value) {
    KxTagItem notice[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
}

void imflAnimated(void* obj, uint32_t tag, uint32_t type) {
    KxTagItem prep[] = {{KxTTA_AniTag, 0, tag}, {KxTTA_AniTagType, 0, type}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, prep);
}

// Replaces the lens flare: the new one referenced before the old one is released.
void imflSwapFlare(ImFlData* d, void* flare) {
    if (flare) KxSendMsgA3(flare, KxRM_REF, 0, 0, nullptr);
    void* old = d->lensFlare;
    d->lensFlare = flare;
    if (old) KxSendMsgA3(old, KxRM_UNREF, 0, 0, nullptr);
}

bool imflSetChannel(ImFlData* d, const char* text) {
    char* copy = nullptr;
    if (text && !(copy = KxStrDup(text))) return false;
    KxStrFree(d->channel);
    d->channel = copy;
    return true;
}

// An own attribute; false for others.
bool imflSetOwn(void* obj, ImFlData* d, const KxTagItem* item, bool creating) {
    switch (item->tag) {
    case KxIMFLMA_BrightnessTrigger:
        imflAnimated(obj, item->tag, 2);
        if (item->value) d->trigger = *reinterpret_cast<const double*>(item->value);
        KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(item->tag));
        break;
    case KxIMFLMA_FlareCnt:
        imflAnimated(obj, item->tag, 1);
        d->flareCnt = item->value < 1 ? 1 : int32_t(item->value);
        KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(item->tag));
        break;
    case KxIMFLMA_Channel: imflSetChannel(d, reinterpret_cast<const char*>(item->value)); break;
    case KxIMFLMA_LensFlare:
        if (creating) return true;
        imflSwapFlare(d, reinterpret_cast<void*>(item->value));
        break;
    default:
        if (!imflIsFlareTag(item->tag)) return false;
        if (creating) return true;
        if (d->lensFlare) {
            KxTagItem one[] = {*item, {KxTAG_END, 0, 0}};
            KxSetAttrsA(d->lensFlare, one);
        }
    }
    if (!creating) imflNotice(obj, item->tag, item->value);
    return true;
}

int64_t imflSet(KxClass* cl, void* obj, KxMsgArgs args) {
    ImFlData* d = imflDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (!imflSetOwn(obj, d, item, false) && KxInheritTag(cl, obj, KxRM_SET, item))
            result = kxPostPtr(item);
    return result;
}

int64_t imflCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* created = kxPostCreateNamed(cl, obj, p1, p2, tags, imflTexts[IMFL_DefaultName].text, "Image flare",
                                      &imflCounter);
    if (!created) return 0;
    ImFlData* d = imflDataOf(cl, created);
    d->flareCnt = 10;
    d->trigger = 2.9;
    bool channelGiven = false;
    for (KxTagItem *cursor = tags, *item; (item = cursor ? KxTagNext(&cursor) : nullptr);) {
        channelGiven = channelGiven || item->tag == KxIMFLMA_Channel;
        imflSetOwn(created, d, item, true);
    }
    const char* colour = nullptr;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxRCA_Name, &colour, KxTAG_END);
    if (!channelGiven && !imflSetChannel(d, colour ? colour : "")) {
        KxObjectDelete(created);
        return 0;
    }
    const double centralSize = 0.1, rndSize = 0.2, ringSize = 0;
    void* flare =
        KxObjectCreate(KxCLID_LENSFLAREMODEL, KxLFMA_CentralSize, &centralSize, KxLFMA_SubFlares, 0,
                       KxLFMA_StarCnt, 4, KxLFMA_RndSize, &rndSize, KxLFMA_RndCnt, 30, KxLFMA_RingSize,
                       &ringSize, KxPEFMA_RenderBaseClass, int32_t(KxCLID_POSTPROCESSOR), KxTAG_END);
    if (!flare) {
        KxObjectDelete(created);
        KX_FAIL("kximflmd", __LINE__, 0, "kximflmd: cannot create the lens flare of an image flare");
    }
    imflSwapFlare(d, flare);
    for (KxTagItem *cursor = tags, *item; (item = cursor ? KxTagNext(&cursor) : nullptr);)
        if (imflIsFlareTag(item->tag)) {
            KxTagItem one[] = {*item, {KxTAG_END, 0, 0}};
            KxSetAttrsA(flare, one);
        }
    return kxPostPtr(created);
}

int64_t imflDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ImFlData* d = imflDataOf(cl, obj);
    imflSwapFlare(d, nullptr);
    imflSetChannel(d, nullptr);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

void* imflClassIcon() {
    if (imflIcon) return imflIcon;
    imflIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &imflIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    imflIcon = icon;
    return icon;
}

int64_t imflGet(KxClass* cl, void* obj, KxMsgArgs args) {
    ImFlData* d = imflDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        if (imflIsFlareTag(item->tag)) {
            if (d->lensFlare) {
                KxTagItem one[] = {*item, {KxTAG_END, 0, 0}};
                KxGetAttrsA(d->lensFlare, one);
            }
            continue;
        }
        switch (a ? item->tag : KxTAG_END) {
        case KxIMFLMA_LensFlare: *static_cast<void**>(a) = d->lensFlare; break;
        case KxIMFLMA_BrightnessTrigger: *static_cast<double*>(a) = d->trigger; break;
        case KxIMFLMA_FlareCnt: *static_cast<int32_t*>(a) = d->flareCnt; break;
        case KxIMFLMA_Channel: *static_cast<const char**>(a) = d->channel; break;
        case KxRA_Icon: *static_cast<void**>(a) = imflClassIcon(); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxPostPtr(item);
        }
    }
    return result;
}

int64_t imflWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = kxPostFileOf(args);
    if (!file) KX_FAIL("kximflmd", __LINE__, 0, "kximflmd: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    ImFlData* d = imflDataOf(cl, obj);
    if (!KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, KxArgWord(d->lensFlare ? 1 : 0))) return 0;
    if (d->lensFlare && !KxSendMsgA3(d->lensFlare, KxRM_WRITE, p1, p2, args)) return 0;
    if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(d->flareCnt))) return 0;
    for (double* v : {&d->reserved[0], &d->reserved[1], &d->trigger})
        if (!KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, v)) return 0;
    auto len = int32_t(d->channel ? strlen(d->channel) : 0);
    if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(len))) return 0;
    if (len && KxSendMsg(file, KxFM_WRITE, KxFIA_Buffer, d->channel, KxFIA_Size, len, KxTAG_END) != 1)
        return 0;
    return 1;
}

// Reads the stored channel; a name longer than the field is read to its end and kept cut, so that the
// stream stays in step. False when the bytes are not there.
bool imflReadChannel(void* file, int32_t len, char* out) {
    out[0] = 0;
    int32_t keep = len < imflMaxChannel ? len : imflMaxChannel;
    if (keep > 0 && KxSendMsg(file, KxFM_READ, KxFIA_Buffer, out, KxFIA_Size, keep, KxTAG_END) != 1)
        return false;
    out[keep > 0 ? keep : 0] = 0;
    char skip[kxPostTextSize];
    for (int32_t left = len - keep; left > 0;) {
        int32_t n = left < kxPostTextSize ? left : kxPostTextSize;
        if (KxSendMsg(file, KxFM_READ, KxFIA_Buffer, skip, KxFIA_Size, n, KxTAG_END) != 1) return false;
        left -= n;
    }
    return true;
}

int64_t imflRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = kxPostFileOf(args);
    if (!file) KX_FAIL("kximflmd", __LINE__, 0, "kximflmd: read without a file object");
    int32_t v = KxVersionForClid(int32_t(KxCLID_IMAGEFLAREMODEL), static_cast<KxTagItem*>(args));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    ImFlData* d = imflDataOf(cl, obj);
    const char* who = static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "";
    if (v > 0) {
        int16_t w = 0;
        if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
        if (w) {
            // Loaded first and swapped in, so that a failed load leaves the current one in place.
            KxTagItem only[] = {{KxRA_FileObject, 0, kxPostPtr(file)}, {KxTAG_END, 0, 0}};
            void* flare = KxObjectLoadA(nullptr, only);
            if (!flare) KX_FAIL("kximflmd", __LINE__, 0, "kximflmd: cannot read the lens flare of %s", who);
            imflSwapFlare(d, flare);
        }
    }
    if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &d->flareCnt)) return 0;
    for (double* x : {&d->reserved[0], &d->reserved[1], &d->trigger})
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, x)) return 0;
    if (v <= 1) return 1;
    int32_t len = 0;
    if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &len)) return 0;
    if (len < 0) KX_FAIL("kximflmd", __LINE__, 0, "kximflmd: channel length %d of %s", len, who);
    char text[kxPostTextSize];
    if (!imflReadChannel(file, len, text))
        KX_FAIL("kximflmd", __LINE__, 0, "kximflmd: channel name of %s cut short", who);
    if (!imflSetChannel(d, len ? text : nullptr)) return 0;
    return 1;
}

int64_t imflCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    ImFlData* src = imflDataOf(cl, obj);
    ImFlData* c = imflDataOf(cl, copy);
    // Nothing of the source is owned by the copy until it is duplicated.
    c->lensFlare = nullptr;
    c->channel = nullptr;
    if (src->channel && !imflSetChannel(c, src->channel)) {
        KxObjectDelete(copy);
        return 0;
    }
    if (src->lensFlare) {
        void* flare = reinterpret_cast<void*>(KxSendMsgA3(src->lensFlare, KxRM_COPY, p1, p2, args));
        if (flare) imflSwapFlare(c, flare);
    }
    return kxPostPtr(copy);
}

int64_t imflRenderBegin(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ImFlData* d = imflDataOf(cl, obj);
    KxTagItem tags[] = {{KxIMFLA_BrightnessLimit, 0, kxPostPtr(&d->trigger)},
                        {KxIMFLA_MaxFlareCnt, 0, d->flareCnt},
                        {KxIMFLA_Channel, 0, kxPostPtr(d->channel)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, kxPostPtr(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxPEFMM_RENDERBEGIN, p1, p2 ? p2 : int64_t(KxCLID_IMAGEFLARERENDER), tags);
}

int64_t imflRenderEnd(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ImFlData* d = imflDataOf(cl, obj);
    // An image flare without a lens flare renders no flare.
    if (d->lensFlare && args &&
        !KxSendMsg(d->lensFlare, KxPEFMM_RENDER, KxPEFMA_RenderingEngine, static_cast<void*>(args),
                   KxTAG_END))
        return 0;
    return KxInheritA3(cl, obj, KxPEFMM_RENDEREND, p1, p2, args);
}

int64_t imflEnumChannels(ImFlData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->channel || !p1) return 1;
    return KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), kxPostPtr(d->channel), 0, args) ? 1 : 0;
}

int64_t imflRename(void* obj, ImFlData* d, int64_t p1, KxMsgArgs args) {
    auto* old = reinterpret_cast<const char*>(p1);
    if (d->channel && old && strcmp(d->channel, old) == 0) KxSetAttrs(obj, KxIMFLMA_Channel, args, KxTAG_END);
    return 1;
}

int64_t imflClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_FREECACHE) {
        if (imflIcon) KxSendMsgA3(imflIcon, KxRM_UNREF, 0, 0, nullptr);
        imflIcon = nullptr;
        return 1;
    }
    if (method == KxRCM_CLASSFREE) {
        KxAppCloseLocale(imflApp, imflTexts, IMFL_TextCount);
        imflIcon = nullptr;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t imflDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return imflCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return imflClassMessage(cl, obj, method, p1, p2, args);
    ImFlData* d = imflDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return imflDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return imflSet(cl, obj, args);
    case KxRM_GET: return imflGet(cl, obj, args);
    case KxRM_READ: return imflRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return imflWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return imflCopy(cl, obj, p1, p2, args);
    case KxTTM_ANIMRECORD:
    case KxTTM_TIME:
    case KxSLCTBLM_SELECT:
        if (d->lensFlare) KxSendMsgA3(d->lensFlare, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPEFMM_RENDERBEGIN: return imflRenderBegin(cl, obj, p1, p2, args);
    case KxPEFMM_RENDEREND: return imflRenderEnd(cl, obj, p1, p2, args);
    case KxPEFMM_ENUMCHANNELS: return imflEnumChannels(d, p1, p2, args);
    case KxPEFMM_RENAMECHANNELREF: return imflRename(obj, d, p1, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: {
        bool handled = false;
        int64_t r = KxTagDescrAnswer(cl, obj, method, p1, p2, args, imflDescr, &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterImageFlareModelClass(KxApp* app) {
    if (KxClassFind(KxCLID_IMAGEFLAREMODEL)) return 1;
    if (!KxRegisterPostImageEffectModelClass(app) || !KxRegisterImageFlareRenderClass(app) ||
        !KxRegisterColorChannelClass(app))
        return 0;
    imflApp = app;
    KxAppOpenLocale(app, "kxcode", "kximflmd", imflTexts, IMFL_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_POSTIMAGEEFFECTMODEL), KxCLID_IMAGEFLAREMODEL, imflDispatcher,
                                int32_t(sizeof(ImFlData)), KxRCA_Name, "kximflmd", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                                imflTexts[IMFL_ClassName].text, KxRCA_Version, imflVersion, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, imflTexts, IMFL_TextCount);
        KX_FAIL("kximflmd", __LINE__, 0, "kximflmd: cannot create class %d with superclass %d",
                int32_t(KxCLID_IMAGEFLAREMODEL), int32_t(KxCLID_POSTIMAGEEFFECTMODEL));
    }
    return 1;
}
