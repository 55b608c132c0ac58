// kxmpray: statement tracing its own rays from a position along a direction into the illumination channel.
#include <algorithm>

#include "kx/kxoops.h"
#include "kx/kxiff.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxshade.h"
#include "kxmpstmt.h"

namespace {
struct MPRayData {
    double randomness;
    int16_t rayCount;
    int16_t flags;
    uint8_t traceMode;
};

constexpr int16_t MPRAY_NORMALSIDE = 1;
constexpr int16_t MPRAY_WEIGHTBYANGLE = 2;
constexpr int16_t MPRAY_OLDTRACEBIT = 4; // trace mode in records before version 2

enum {
    MPRAY_ClassName,
    MPRAY_Position,
    MPRAY_Direction,
    MPRAY_Normal,
    MPRAY_Signal,
    MPRAY_RayCount,
    MPRAY_Randomness,
    MPRAY_TextCount
};
const char* const mprayDefaultTexts[MPRAY_TextCount] = {"RayTracer", "Position",  "Direction", "Normal",
                                                        "Signal",    "Ray Count", "Randomness"};
KxStringEntry mprayTexts[MPRAY_TextCount] = {
    {"ClassName", const_cast<char*>("RayTracer"), 0},  {"Position", const_cast<char*>("Position"), 0},
    {"Direction", const_cast<char*>("Direction"), 0},  {"Normal", const_cast<char*>("Normal"), 0},
    {"Signal", const_cast<char*>("Signal"), 0},        {"RayCount", const_cast<char*>("Ray Count"), 0},
    {"Randomness", const_cast<char*>("Randomness"), 0}};
KxApp* mprayApp = nullptr;
KxMpClassIcon mprayIcon = {"kxcode/clmpray", nullptr, {}};

const KxTagDescr mprayDescr[] = {{"Randomness", KxMPRAYA_Randomness, 2, 2, 0, 0, 0, 0, 0},
                                 {"RayCount", KxMPRAYA_RayCount, 1, 2, 1, 0, 0, 0, 0},
                                 {}};

const int32_t mprayPublicChannels[2] = {KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL};
const char* mprayPublicNames[2] = {};
const char* mpraySymbolic[5] = {}; // rebuilt at each query

// Channel classes of the inputs and the output, and their names fetched at registration.
const uint32_t mprayInputClasses[4] = {KxCLID_ASCCHANNEL, KxCLID_REFLRAYCHANNEL, KxCLID_COLORCHANNEL,
                                       KxCLID_NORMALCHANNEL};
const char* mprayInputNames[4] = {};
const char* mprayOutputName = nullptr;

inline MPRayData* mprayDataOf(KxClass* cl, void* obj) {
    return static_cast<MPRayData*>(KxInstData(cl, obj));
}

int32_t mprayInputCount(const MPRayData* d) {
    return 2 + ((d->flags & (MPRAY_NORMALSIDE | MPRAY_WEIGHTBYANGLE)) ? 1 : 0) + (d->traceMode == 0 ? 1 : 0);
}

int64_t mpraySet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    MPRayData* d = mprayDataOf(cl, obj);
    int64_t result = 0;
    int32_t before = -1; // the input count before the first tag that changes it
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t aniType = 0;
        switch (item->tag) {
        case KxMPRAYA_Randomness: {
            KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, item->tag, KxTTA_AniTagType, 2, KxTAG_END);
            if (const auto* p = reinterpret_cast<const double*>(item->value)) d->randomness = p[0];
            aniType = 2;
            break;
        }
        case KxMPRAYA_RayCount:
            KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, item->tag, KxTTA_AniTagType, 1, KxTAG_END);
            d->rayCount = std::clamp<int16_t>(int16_t(item->value), 1, 100);
            aniType = 1;
            break;
        case KxMPRAYA_NormalSide:
        case KxMPRAYA_WeightByAngle: {
            if (before < 0) before = mprayInputCount(d);
            KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, item->tag, KxTTA_AniTagType, 17, KxTAG_END);
            int16_t bit = item->tag == KxMPRAYA_NormalSide ? MPRAY_NORMALSIDE : MPRAY_WEIGHTBYANGLE;
            d->flags = int16_t(item->value ? (d->flags | bit) : (d->flags & ~bit));
            aniType = 17;
            break;
        }
        case KxMPRAYA_TraceMode:
            if (before < 0) before = mprayInputCount(d);
            d->traceMode = uint8_t(item->value);
            break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (!creating) kxMpChanged(obj, item->tag, item->value);
        if (aniType) KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(item->tag));
    }
    if (before >= 0 && mprayInputCount(d) != before)
        KxSetAttrs(obj, KxMATPRPA_InputChannelCount, mprayInputCount(d), KxTAG_END);
    return result;
}

const char** mpraySymbolicNames(const MPRayData* d) {
    int32_t n = 0;
    mpraySymbolic[n++] = mprayTexts[MPRAY_Position].text;
    mpraySymbolic[n++] = mprayTexts[MPRAY_Direction].text;
    if (d->traceMode == 0) mpraySymbolic[n++] = mprayTexts[MPRAY_Signal].text;
    if (d->flags & (MPRAY_NORMALSIDE | MPRAY_WEIGHTBYANGLE))
        mpraySymbolic[n++] = mprayTexts[MPRAY_Normal].text;
    mpraySymbolic[n] = nullptr;
    return mpraySymbolic;
}

int64_t mprayGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPRayData* d = mprayDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<void*>(item->value);
        auto* i32 = static_cast<int32_t*>(out);
        switch (out ? item->tag : KxTAG_END) {
        case KxMPRAYA_Randomness: *static_cast<double*>(out) = d->randomness; break;
        case KxMPRAYA_RayCount: *i32 = d->rayCount; break;
        case KxMPRAYA_NormalSide: *i32 = (d->flags & MPRAY_NORMALSIDE) ? 1 : 0; break;
        case KxMPRAYA_WeightByAngle: *i32 = (d->flags & MPRAY_WEIGHTBYANGLE) ? 1 : 0; break;
        case KxMPRAYA_TraceMode: *i32 = d->traceMode; break;
        case KxRA_Icon: *static_cast<void**>(out) = kxMpIconGet(&mprayIcon); break;
        case KxMATPRPA_Name: *static_cast<const char**>(out) = mprayTexts[MPRAY_ClassName].text; break;
        case KxMATPRPA_SymbolicInputNames: *static_cast<const char***>(out) = mpraySymbolicNames(d); break;
        case KxMPLEVA_EvaluateSuper: *i32 = 1; break;
        case KxMPLEVA_PublicAttrCount: *i32 = 2; break;
        case KxMPLEVA_PublicAttrNames:
            mprayPublicNames[0] = mprayTexts[MPRAY_RayCount].text;
            mprayPublicNames[1] = mprayTexts[MPRAY_Randomness].text;
            *static_cast<const char***>(out) = mprayPublicNames;
            break;
        case KxMPLEVA_PublicAttrChannels: *static_cast<const int32_t**>(out) = mprayPublicChannels; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mprayCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t types[4] = {1, 1, 1, 1}, channels[4], ids[4] = {};
    for (int32_t i = 0; i < 4; i++)
        channels[i] = int32_t(mprayInputClasses[i]);
    KxTagItem ahead[] = {{KxMATPRPA_Operation, 0, 1},
                         {KxMATPRPA_OutputChannel, 0, KxCLID_ILMCHANNEL},
                         {KxMATPRPA_OutputType, 0, 1},
                         {KxMATPRPA_OutputIdentifier, 0, 0},
                         {KxMATPRPA_OutputName, 0, reinterpret_cast<intptr_t>(mprayOutputName)},
                         {KxMATPRPA_InputChannelCount, 0, 4},
                         {KxMATPRPA_InputTypes, 0, reinterpret_cast<intptr_t>(types)},
                         {KxMATPRPA_InputChannels, 0, reinterpret_cast<intptr_t>(channels)},
                         {KxMATPRPA_InputIdentifiers, 0, reinterpret_cast<intptr_t>(ids)},
                         {KxMATPRPA_InputNames, 0, reinterpret_cast<intptr_t>(mprayInputNames)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                         {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, ahead));
    if (!created) return 0;
    MPRayData* d = mprayDataOf(cl, created);
    d->randomness = 0.5;
    d->rayCount = 4;
    d->flags = MPRAY_NORMALSIDE;
    d->traceMode = 0;
    // The node base holds four inputs now; the parameters may lower that.
    int32_t have = 4;
    mpraySet(cl, created, tags, true);
    KxGetAttrs(created, KxMATPRPA_InputChannelCount, &have, KxTAG_END);
    if (have != mprayInputCount(d))
        KxSetAttrs(created, KxMATPRPA_InputChannelCount, mprayInputCount(d), KxTAG_END);
    KxSetAttrs(created, KxMATPRPA_HasOutput, 1, KxTAG_END);
    return reinterpret_cast<intptr_t>(created);
}

int64_t mprayWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpray", __LINE__, 0, "kxmpray (%u): write without a file object", KxCLID_MPRAYTRACER);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPRayData* d = mprayDataOf(cl, obj);
    return kxMpWriteFloat(f, d->randomness) && kxMpWriteWord(f, d->rayCount) && kxMpWriteWord(f, d->flags) &&
                   KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, kxMpWord(d->traceMode)) != 0
               ? 1
               : 0;
}

// Version 0 holds no level data; before version 2 the trace mode was bit 2 of the flags.
int64_t mprayRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL("kxmpray", __LINE__, 0, "kxmpray (%u): read without a file object", KxCLID_MPRAYTRACER);
    int32_t v = KxVersionForClid(KxCLID_MPRAYTRACER, static_cast<KxTagItem*>(args));
    KxClass* from = v >= 1 ? cl : KxClassFind(KxCLID_MPLEVEL);
    if (!from || !KxInheritA3(from, obj, KxRM_READ, p1, p2, args)) return 0;
    MPRayData* d = mprayDataOf(cl, obj);
    if (!kxMpReadFloat(f, &d->randomness) || !kxMpReadWord(f, &d->rayCount) || !kxMpReadWord(f, &d->flags))
        return 0;
    if (v >= 2) return KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &d->traceMode) != 0 ? 1 : 0;
    if (d->flags & MPRAY_OLDTRACEBIT) d->traceMode = 1;
    d->flags = int16_t(d->flags & ~MPRAY_OLDTRACEBIT);
    return 1;
}

int64_t mprayBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPRayData* d = mprayDataOf(cl, obj);
    KxTagItem tags[] = {{KxRMPRAYA_Randomness, 0, reinterpret_cast<intptr_t>(&d->randomness)},
                        {KxRMPRAYA_Count, 0, d->rayCount},
                        {KxRMPRAYA_NormalSide, 0, d->flags & MPRAY_NORMALSIDE},
                        {KxRMPRAYA_WeightByAngle, 0, d->flags & MPRAY_WEIGHTBYANGLE},
                        {KxRMPRAYA_TraceMode, 0, d->traceMode},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(KxCLID_RMPRAYTRACER), tags);
}

int64_t mprayGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<int32_t*>(item->value);
        if (out && (item->tag == KxMATPRPCA_ShowGeneral || item->tag == KxMATPRPCA_ShowInputChannels))
            *out = 1;
        else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mprayDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mprayCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mprayGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            kxMpCloseTexts(mprayApp, mprayTexts, mprayDefaultTexts, MPRAY_TextCount);
            mprayIcon.icon = nullptr;
        }
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        kxMpIconDrop(&mprayIcon);
        return 0;
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return mpraySet(cl, obj, args, false);
    case KxRM_GET: return mprayGet(cl, obj, args);
    case KxRM_READ: return mprayRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mprayWrite(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mprayBeginExport(cl, obj, p1, p2, args);
    default: break;
    }
    bool handled = false;
    int64_t r = KxTagDescrAnswer(cl, obj, method, p1, p2, args, mprayDescr, &handled);
    return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
}

const char* mprayClassName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name;
}
} // namespace

KX_API int32_t KxRegisterMatPropRayTracerClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPRAYTRACER)) return 1;
    mprayApp = app;
    if (!KxRegisterMPLevelClass(app) || !KxRegisterRMatPropRayTracerClass(app) ||
        !KxRegisterColorChannelClass(app) || !KxRegisterIlmChannelClass(app) ||
        !KxRegisterReflRayChannelClass(app) || !KxRegisterNormalChannelClass(app) ||
        !KxRegisterASCChannelClass(app))
        return 0;
    mprayOutputName = mprayClassName(KxCLID_ILMCHANNEL);
    for (int32_t i = 0; i < 4; i++)
        mprayInputNames[i] = mprayClassName(mprayInputClasses[i]);
    KxAppOpenLocale(app, "kxcode", "kxmpray", mprayTexts, MPRAY_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPLEVEL), KxCLID_MPRAYTRACER, mprayDispatcher,
                                int32_t(sizeof(MPRayData)), KxRCA_Name, "kxmpray", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_Version, 2, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mprayTexts, mprayDefaultTexts, MPRAY_TextCount);
        KX_FAIL("kxmpray", __LINE__, 0, "kxmpray: cannot create class %u with superclass %u",
                KxCLID_MPRAYTRACER, KxCLID_MPLEVEL);
    }
    return 1;
}
