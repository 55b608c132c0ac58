// kxlensf: the lens flare model (381): the animatable look of a lens flare, rendered as a flare (405).
#include <cstddef>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"
#include "kx/kxttagids.h"
#include "kxcodeicons.h"
#include "kxpostint.h"

namespace {
struct LensfData {
    double centralColor[3], centralEdgeColor[3], centralSize;
    int32_t subFlares, subSeed;
    double subBrg, subSize;
    double starColor[3], starEndColor[3], starSize, starThick, starAngle;
    int32_t starCnt, rndCnt;
    double rndColor[3], rndEndColor[3], rndSize, rndThick, rndSpeed, rndAngle;
    double ringSize, ringThick, ringColor[3];
};

constexpr int32_t lensfVersion = 1;
enum LensfKind : uint32_t { LENSF_COUNT = 1, LENSF_DOUBLE = 2, LENSF_COLOR = 8 };

// One field: its attribute, kind, place, default and the flare's creation tag. In the stored order.
struct LensfField {
    uint32_t tag;
    LensfKind kind;
    size_t offset;
    double def[3];
    uint32_t flareTag;
};

#define LENSF_AT(f) offsetof(LensfData, f)
const LensfField lensfFields[] = {
    {KxLFMA_CentralColor, LENSF_COLOR, LENSF_AT(centralColor), {1, 1, 1}, KxPFLAREA_Color},
    {KxLFMA_CentralEdgeColor, LENSF_COLOR, LENSF_AT(centralEdgeColor), {0, 0, 0}, KxPFLAREA_EdgeColor},
    {KxLFMA_CentralSize, LENSF_DOUBLE, LENSF_AT(centralSize), {0.2}, KxPFLAREA_Size},
    {KxLFMA_SubFlares, LENSF_COUNT, LENSF_AT(subFlares), {10}, KxPFLAREA_SubCnt},
    {KxLFMA_SubBrg, LENSF_DOUBLE, LENSF_AT(subBrg), {0.05}, KxPFLAREA_SubBrightness},
    {KxLFMA_SubRndSeed, LENSF_COUNT, LENSF_AT(subSeed), {0}, KxPFLAREA_SubStart},
    {KxLFMA_SubSize, LENSF_DOUBLE, LENSF_AT(subSize), {0.2}, KxPFLAREA_SubSize},
    {KxLFMA_StarColor, LENSF_COLOR, LENSF_AT(starColor), {1, 1, 1}, KxPFLAREA_StarColor},
    {KxLFMA_StarEndColor, LENSF_COLOR, LENSF_AT(starEndColor), {0, 0, 0}, KxPFLAREA_StarEndColor},
    {KxLFMA_StarSize, LENSF_DOUBLE, LENSF_AT(starSize), {0.6}, KxPFLAREA_StarSize},
    {KxLFMA_StarThick, LENSF_DOUBLE, LENSF_AT(starThick), {0.001}, KxPFLAREA_StarThick},
    {KxLFMA_StarAngle, LENSF_DOUBLE, LENSF_AT(starAngle), {0}, KxPFLAREA_StarAngle},
    {KxLFMA_StarCnt, LENSF_COUNT, LENSF_AT(starCnt), {6}, KxPFLAREA_StarCnt},
    {KxLFMA_RndColor, LENSF_COLOR, LENSF_AT(rndColor), {1, 1, 1}, KxPFLAREA_RndColor},
    {KxLFMA_RndEndColor, LENSF_COLOR, LENSF_AT(rndEndColor), {0, 0, 0}, KxPFLAREA_RndEndColor},
    {KxLFMA_RndSize, LENSF_DOUBLE, LENSF_AT(rndSize), {0.4}, KxPFLAREA_RndSize},
    {KxLFMA_RndThick, LENSF_DOUBLE, LENSF_AT(rndThick), {0.0005}, KxPFLAREA_RndThick},
    {KxLFMA_RndCnt, LENSF_COUNT, LENSF_AT(rndCnt), {50}, KxPFLAREA_RndCnt},
    {KxLFMA_RndSpeed, LENSF_DOUBLE, LENSF_AT(rndSpeed), {1.0}, KxPFLAREA_RndSpeed},
    {KxLFMA_RingSize, LENSF_DOUBLE, LENSF_AT(ringSize), {0.2}, KxPFLAREA_RingSize},
    {KxLFMA_RingThick, LENSF_DOUBLE, LENSF_AT(ringThick), {0.02}, KxPFLAREA_RingThick},
    {KxLFMA_RingColor, LENSF_COLOR, LENSF_AT(ringColor), {0.4, 0.15, 0.15}, KxPFLAREA_RingColor},
    {KxLFMA_RndAngle, LENSF_DOUBLE, LENSF_AT(rndAngle), {0}, KxPFLAREA_RndAngle}, // stored from version 1
};
#undef LENSF_AT
constexpr size_t lensfFieldCount = sizeof lensfFields / sizeof lensfFields[0];

// The kernel's description record has no range; the angle rows carry 1 in their rotation word.
const KxTagDescr lensfDescr[] = {{"Central Glow Size", KxLFMA_CentralSize, 2, 2, 0, 0, 0, 0, 0},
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
                                 {"Star Angle", KxLFMA_StarAngle, 2, 2, 1, 0, 0, 0, 0},
                                 {"Random Streak Color", KxLFMA_RndColor, 8, 2, 0, 0, 0, 0, 0},
                                 {"Rnd Streak End Color", KxLFMA_RndEndColor, 8, 2, 0, 0, 0, 0, 0},
                                 {"Random Streak Size", KxLFMA_RndSize, 2, 2, 0, 0, 0, 0, 0},
                                 {"Random Streak Thickness", KxLFMA_RndThick, 2, 2, 0, 0, 0, 0, 0},
                                 {"Random Streak Count", KxLFMA_RndCnt, 1, 2, 0, 0, 0, 0, 0},
                                 {"Rnd Streaking Speed", KxLFMA_RndSpeed, 2, 2, 0, 0, 0, 0, 0},
                                 {"Random Angle", KxLFMA_RndAngle, 2, 2, 1, 0, 0, 0, 0},
                                 {"Ring Color", KxLFMA_RingColor, 8, 2, 0, 0, 0, 0, 0},
                                 {"Ring Size", KxLFMA_RingSize, 2, 2, 0, 0, 0, 0, 0},
                                 {"Ring Thickness", KxLFMA_RingThick, 2, 2, 0, 0, 0, 0, 0},
                                 {nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

enum { LENSF_DefaultName, LENSF_ClassName, LENSF_TextCount };
KxStringEntry lensfTexts[LENSF_TextCount] = {{"DefaultName", const_cast<char*>("Lens flare"), 0},
                                             {"ClassName", const_cast<char*>("Lens Flare"), 0}};
KxApp* lensfApp = nullptr;
int32_t lensfCounter = 0;
void* lensfIcon = nullptr;
KxIconData lensfIconData = {"kxcode/cllensf", nullptr};

inline LensfData* lensfDataOf(KxClass* cl, void* obj) {
    return static_cast<LensfData*>(KxInstData(cl, obj));
}

inline char* lensfAt(LensfData* d, const LensfField& f) {
    return reinterpret_cast<char*>(d) + f.offset;
}

const LensfField* lensfField(uint32_t tag) {
    for (const LensfField& f : lensfFields)
        if (f.tag == tag) return &f;
    return nullptr;
}

void lensfDefaults(LensfData* d) {
    for (const LensfField& f : lensfFields) {
        if (f.kind == LENSF_COUNT)
            *reinterpret_cast<int32_t*>(lensfAt(d, f)) = int32_t(f.def[0]);
        else
            memcpy(lensfAt(d, f), f.def, f.kind == LENSF_COLOR ? 3 * sizeof(double) : sizeof(double));
    }
}

void lensfStore(void* obj, LensfData* d, const LensfField& f, const KxTagItem* item, bool creating) {
    KxTagItem prep[] = {{KxTTA_AniTag, 0, f.tag}, {KxTTA_AniTagType, 0, f.kind}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, prep);
    if (f.kind == LENSF_COUNT) {
        *reinterpret_cast<int32_t*>(lensfAt(d, f)) = int32_t(item->value);
    } else if (item->value) {
        memcpy(lensfAt(d, f), reinterpret_cast<const void*>(item->value),
               f.kind == LENSF_COLOR ? 3 * sizeof(double) : sizeof(double));
    }
    KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(f.tag));
    if (creating) return;
    KxTagItem notice[] = {{f.tag, 0, item->value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
}

int64_t lensfSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    LensfData* d = lensfDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (const LensfField* f = lensfField(item->tag))
            lensfStore(obj, d, *f, item, creating);
        else if (!creating && KxInheritTag(cl, obj, KxRM_SET, item))
            result = kxPostPtr(item);
    }
    return result;
}

int64_t lensfCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = kxPostCreateNamed(cl, obj, p1, p2, static_cast<KxTagItem*>(args),
                                      lensfTexts[LENSF_DefaultName].text, "Lens flare", &lensfCounter);
    if (!created) return 0;
    lensfDefaults(lensfDataOf(cl, created));
    lensfSet(cl, created, args, true);
    return kxPostPtr(created);
}

void* lensfClassIcon() {
    if (lensfIcon) return lensfIcon;
    lensfIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &lensfIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    lensfIcon = icon;
    return icon;
}

int64_t lensfGet(KxClass* cl, void* obj, KxMsgArgs args) {
    LensfData* d = lensfDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        if (const LensfField* f = lensfField(item->tag)) {
            if (a)
                memcpy(a, lensfAt(d, *f),
                       f->kind == LENSF_COLOR ? 3 * sizeof(double)
                                              : (f->kind == LENSF_COUNT ? sizeof(int32_t) : sizeof(double)));
        } else if (item->tag == KxRA_Icon) {
            if (a) *static_cast<void**>(a) = lensfClassIcon();
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = kxPostPtr(item);
        }
    }
    return result;
}

int64_t lensfWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = kxPostFileOf(args);
    if (!file) KX_FAIL("kxlensf", __LINE__, 0, "kxlensf: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    LensfData* d = lensfDataOf(cl, obj);
    for (const LensfField& f : lensfFields) {
        char* at = lensfAt(d, f);
        if (f.kind == LENSF_COUNT) {
            if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(*reinterpret_cast<int32_t*>(at))))
                return 0;
            continue;
        }
        for (int i = 0; i < (f.kind == LENSF_COLOR ? 3 : 1); i++)
            if (!KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, reinterpret_cast<double*>(at) + i)) return 0;
    }
    return 1;
}

int64_t lensfRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = kxPostFileOf(args);
    if (!file) KX_FAIL("kxlensf", __LINE__, 0, "kxlensf: read without a file object");
    int32_t v = KxVersionForClid(int32_t(KxCLID_LENSFLAREMODEL), static_cast<KxTagItem*>(args));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    LensfData* d = lensfDataOf(cl, obj);
    for (size_t n = 0; n < lensfFieldCount; n++) {
        const LensfField& f = lensfFields[n];
        if (f.tag == KxLFMA_RndAngle && v <= 0) continue;
        char* at = lensfAt(d, f);
        if (f.kind == LENSF_COUNT) {
            if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, at)) return 0;
            continue;
        }
        for (int i = 0; i < (f.kind == LENSF_COLOR ? 3 : 1); i++)
            if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, reinterpret_cast<double*>(at) + i)) return 0;
    }
    return 1;
}

int64_t lensfRenderBegin(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    LensfData* d = lensfDataOf(cl, obj);
    KxTagItem tags[lensfFieldCount + 2];
    size_t n = 0;
    for (const LensfField& f : lensfFields) {
        char* at = lensfAt(d, f);
        int64_t value = f.kind == LENSF_COUNT ? *reinterpret_cast<int32_t*>(at) : kxPostPtr(at);
        tags[n++] = {f.flareTag, 0, value};
    }
    tags[n++] = {args ? KxTAG_MORE : KxTAG_END, 0, kxPostPtr(args)};
    tags[n] = {KxTAG_END, 0, 0};
    return KxInheritA3(cl, obj, KxPEFMM_RENDERBEGIN, p1, p2 ? p2 : int64_t(KxCLID_PFLARE), tags);
}

int64_t lensfClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRCM_FREECACHE) {
        if (lensfIcon) KxSendMsgA3(lensfIcon, KxRM_UNREF, 0, 0, nullptr);
        lensfIcon = nullptr;
        return 1;
    }
    if (method == KxRCM_CLASSFREE) {
        KxAppCloseLocale(lensfApp, lensfTexts, LENSF_TextCount);
        lensfIcon = nullptr;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t lensfDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return lensfCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return lensfClassMessage(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return lensfSet(cl, obj, args, false);
    case KxRM_GET: return lensfGet(cl, obj, args);
    case KxRM_READ: return lensfRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return lensfWrite(cl, obj, p1, p2, args);
    case KxPEFMM_RENDERBEGIN: return lensfRenderBegin(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: {
        bool handled = false;
        int64_t r = KxTagDescrAnswer(cl, obj, method, p1, p2, args, lensfDescr, &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterLensFlareModelClass(KxApp* app) {
    if (KxClassFind(KxCLID_LENSFLAREMODEL)) return 1;
    if (!KxRegisterPostParticleEffectModelClass(app)) return 0;
    lensfApp = app;
    KxAppOpenLocale(app, "kxcode", "kxlensf", lensfTexts, LENSF_TextCount);
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_POSTPARTICLEEFFECTMODEL), KxCLID_LENSFLAREMODEL, lensfDispatcher,
                      int32_t(sizeof(LensfData)), KxRCA_Name, "kxlensf", KxRCA_Vendor, "Quendrel",
                      KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_DisplayName,
                      lensfTexts[LENSF_ClassName].text, KxRCA_Version, lensfVersion, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, lensfTexts, LENSF_TextCount);
        KX_FAIL("kxlensf", __LINE__, 0, "kxlensf: cannot create class %d with superclass %d",
                int32_t(KxCLID_LENSFLAREMODEL), int32_t(KxCLID_POSTPARTICLEEFFECTMODEL));
    }
    return 1;
}
