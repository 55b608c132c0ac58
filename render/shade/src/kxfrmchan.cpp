// The channel-based mappings: by render-space position (kxfrmasc), by surface parameters (kxfrmlsc), by any
// named channel (kxfrmcmo), and the constant channel mapping without source (kxfrmchn).
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kxshadeint.h"

namespace {
struct ChanmapData {
    char* name;
    uint8_t ownsName; // copied with KxAllocMem
    int32_t index;
    int32_t valueSize;
    uint32_t phases;
    double value[3];
};
static_assert(std::is_trivially_copyable_v<ChanmapData>, "instance data is copied byte-wise");

KxClass* chanmapAsc = nullptr;
KxClass* chanmapLsc = nullptr;
KxClass* chanmapMover = nullptr;
KxClass* chanmapConst = nullptr;
int32_t chanmapCoords, chanmapMsc, chanmapMapX, chanmapMapY, chanmapMapZ, chanmapSpot, chanmapUV, chanmapU,
    chanmapV, chanmapNormal, chanmapTemp;
uint32_t chanmapDefaultPhases = 0;
KxStringEntry chanmapMoverTexts[] = {
    {"UnknownChannel", const_cast<char*>("Unknown channel used for mapping coordinates: "), 0}};
KxStringEntry chanmapConstTexts[] = {
    {"UnknownChannel", const_cast<char*>("Constant object property for unknown channel: "), 0}};
KxStringEntry* chanmapMoverLocale = chanmapMoverTexts;
KxStringEntry* chanmapConstLocale = chanmapConstTexts;
char chanmapMoverMessage[100];
char chanmapConstMessage[100];

inline ChanmapData* chanmapDataOf(KxClass* cl, void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(cl, obj));
    return reinterpret_cast<ChanmapData*>((at + 7) & ~uintptr_t(7));
}

inline double* chanmapValue(void* record, int32_t index) {
    return record && index ? *reinterpret_cast<double**>(static_cast<char*>(record) + index) : nullptr;
}

void chanmapCopy(void* record, int32_t to, const double* from, int32_t bytes) {
    double* dst = chanmapValue(record, to);
    if (dst && from && bytes > 0) memcpy(dst, from, size_t(bytes < 24 ? bytes : 24));
}

void chanmapSpotXY(void* record) {
    if (double* f = chanmapValue(record, chanmapSpot)) f[0] = f[1] = f[2];
}

void chanmapSetName(ChanmapData* d, const char* name, KxAllocator* alloc) {
    if (!name) return;
    size_t len = strlen(name) + 1;
    auto* copy =
        static_cast<char*>(alloc ? alloc->alloc(alloc->userData, len, 0, alloc) : KxAllocMem(len, 0));
    if (!copy) return;
    memcpy(copy, name, len);
    if (d->ownsName) KxFreeMem(d->name);
    d->name = copy;
    d->ownsName = alloc ? 0 : 1;
}

// Binds the named channel; a missing one is written to "Temp" and reported through the text pointer.
int64_t chanmapLink(ChanmapData* d, void* sample, int64_t textOut, KxStringEntry* locale,
                    KxStringEntry* texts, char* message) {
    uint32_t clid =
        d->name && sample ? uint32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOCLID, 0, 0, d->name)) : 0;
    int64_t result = 1;
    if (!clid) {
        d->index = chanmapTemp;
        clid = KxCLID_TEMPCHANNEL;
        if (d->name) {
            const char* text = locale && locale[0].text ? locale[0].text : texts[0].text;
            snprintf(message, 100, "%s%s", text, d->name);
            if (textOut) *reinterpret_cast<char**>(textOut) = message;
        }
        result = 0;
    } else {
        d->index = int32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOINDEX, 0, 0, d->name));
    }
    int32_t sub = 1;
    KxGetClassAttrs(clid, KxCHCA_SubCount, &sub, KxTAG_END);
    d->valueSize = (sub < 1 ? 1 : sub > 3 ? 3 : sub) * 8;
    return result;
}

int64_t chanmapSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args, uint32_t nameTag) {
    ChanmapData* d = chanmapDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && item->tag == nameTag) {
            chanmapSetName(d, reinterpret_cast<const char*>(item->value), nullptr);
            continue;
        }
        if (cl == chanmapConst && method == KxRM_SET && item->tag == KxFRMCHNA_Value) {
            if (item->value) memcpy(d->value, reinterpret_cast<const void*>(item->value), sizeof d->value);
            continue;
        }
        if (cl == chanmapConst && method == KxRM_SET && item->tag == KxFRMCHNA_Phase) {
            int64_t index = KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                             KxArgWord(item->value));
            if (index >= 0) d->phases = 1u << (index % 32);
            continue;
        }
        if (cl == chanmapConst && method == KxRM_GET && item->tag == KxFRMA_WeakProperty) {
            if (item->value) *reinterpret_cast<char**>(item->value) = d->name;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t chanmapCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, uint32_t nameTag) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    ChanmapData* d = chanmapDataOf(cl, created);
    d->phases = chanmapDefaultPhases;
    auto* tags = static_cast<KxTagItem*>(args);
    if (tags)
        chanmapSetName(d, reinterpret_cast<const char*>(KxTagVal(tags, nameTag, 0)),
                       reinterpret_cast<KxAllocator*>(p1));
    if (cl == chanmapConst && tags) {
        KxTagItem rest[] = {{KxFRMCHNA_Value, 0, KxTagVal(tags, KxFRMCHNA_Value, 0)}, {KxTAG_END, 0, 0}};
        if (rest[0].value) memcpy(d->value, reinterpret_cast<const void*>(rest[0].value), sizeof d->value);
        if (KxTagItem* phase = KxTagFind(KxFRMCHNA_Phase, tags)) {
            int64_t index = KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                             KxArgWord(phase->value));
            if (index >= 0) d->phases = 1u << (index % 32);
        }
    }
    return kxWord(created);
}

int64_t chanmapDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ChanmapData* d = chanmapDataOf(cl, obj);
    if (d->ownsName) KxFreeMem(d->name);
    d->name = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t chanmapStringTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    if (item && (item->tag == KxFRMCHMOVEA_Channel || item->tag == KxFRMCHNA_Channel))
        return kxFrbobTyped(write ? KxFRBOCM_WRITESTRINGTAG : KxFRBOCM_READSTRINGTAG, p1, p2, item);
    if (item && item->tag == KxFRMCHNA_Value)
        return kxFrbobTyped(write ? KxFRBOCM_WRITEVECTORTAG : KxFRBOCM_READVECTORTAG, p1, p2, item);
    if (item && item->tag == KxFRMCHNA_Phase)
        return write ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item) : kxFrbobReadLongInto(p1, item);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t chanmapAscDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method == KxFRMM_EVALMAPCOORDS) {
        auto* in = reinterpret_cast<const double*>(p1);
        auto* out = reinterpret_cast<double*>(p2);
        if (in && out) out[0] = in[0], out[1] = in[1], out[2] = in[2];
    } else if (method == KxFROM_EVALUATE) {
        void* record = args ? static_cast<void**>(args)[0] : nullptr;
        const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        chanmapCopy(record, chanmapMapX, axes[0], 24);
        chanmapCopy(record, chanmapMapY, axes[1], 24);
        chanmapCopy(record, chanmapMapZ, axes[2], 24);
        chanmapSpotXY(record);
        chanmapCopy(record, chanmapMsc, chanmapValue(record, chanmapCoords), 24);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t chanmapLscDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method == KxFROM_EVALUATE) {
        void* record = args ? static_cast<void**>(args)[0] : nullptr;
        const int32_t from[2] = {chanmapU, chanmapV}, to[2] = {chanmapMapX, chanmapMapY};
        for (int32_t k = 0; k < 2; k++)
            if (const double* src = chanmapValue(record, from[k])) {
                KxVECTOR v{src[0], src[1], src[2]};
                VNorm(&v);
                chanmapCopy(record, to[k], &v.x, 24);
            }
        chanmapCopy(record, chanmapMapZ, chanmapValue(record, chanmapNormal), 24);
        chanmapSpotXY(record);
        chanmapCopy(record, chanmapMsc, chanmapValue(record, chanmapUV), 24);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t chanmapMoverDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return chanmapCreate(cl, obj, p1, p2, args, KxFRMCHMOVEA_Channel);
    case KxRM_DELETE: return chanmapDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return 0; // the channel name belongs to one mapping
    case KxRM_SET:
    case KxRM_GET: return chanmapSetGet(cl, obj, method, args, KxFRMCHMOVEA_Channel);
    case KxFRBOM_CHANNELLINK: {
        int64_t r = chanmapLink(chanmapDataOf(cl, obj), args, p2, chanmapMoverLocale, chanmapMoverTexts,
                                chanmapMoverMessage);
        return KxInheritA3(cl, obj, method, p1, p2, args) ? r : 0;
    }
    case KxFROM_EVALUATE: {
        ChanmapData* d = chanmapDataOf(cl, obj);
        void* record = args ? static_cast<void**>(args)[0] : nullptr;
        chanmapCopy(record, chanmapMsc, chanmapValue(record, d->index), d->valueSize);
        chanmapSpotXY(record);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return chanmapStringTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == chanmapMover) {
            KxAppCloseLocale(nullptr, chanmapMoverTexts, 1);
            chanmapMover = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t chanmapConstDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return chanmapCreate(cl, obj, p1, p2, args, KxFRMCHNA_Channel);
    case KxRM_DELETE: return chanmapDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return 0; // the channel name belongs to one mapping
    case KxRM_SET:
    case KxRM_GET: return chanmapSetGet(cl, obj, method, args, KxFRMCHNA_Channel);
    case KxFRMM_LINKTOSOURCE: return kxWord(obj);
    case KxFRMM_ENUMOUTPUTCHANNELS: {
        ChanmapData* d = chanmapDataOf(cl, obj);
        uint32_t q = d->phases & uint32_t(p2);
        if (!q || !d->name) return 1;
        return KxSendMsgA3(kxPtr(p1), uint32_t(reinterpret_cast<uintptr_t>(args)), q, 0, d->name) ? 1 : 0;
    }
    case KxFRMM_PHASEQUERY:
        if (args) *static_cast<uint32_t*>(args) |= chanmapDataOf(cl, obj)->phases;
        return 1;
    case KxFRBOM_CHANNELLINK:
        return chanmapLink(chanmapDataOf(cl, obj), args, p2, chanmapConstLocale, chanmapConstTexts,
                           chanmapConstMessage);
    case KxFROM_EVALUATE: {
        ChanmapData* d = chanmapDataOf(cl, obj);
        if (!(d->phases & (1u << (uint32_t(p1) % 32)))) return 0;
        void* record = args ? static_cast<void**>(args)[0] : nullptr;
        chanmapCopy(record, d->index, d->value, d->valueSize);
        return 1;
    }
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return chanmapStringTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == chanmapConst) {
            KxAppCloseLocale(nullptr, chanmapConstTexts, 1);
            chanmapConst = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t chanmapInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}

KxClass* chanmapCreateClass(uint32_t clid, KxDispatcher dispatcher, int32_t size, const char* name) {
    return KxClassCreate(int32_t(KxCLID_FRMAPPING), clid, dispatcher, size, KxRCA_Name, name, KxRCA_Vendor,
                         "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
}

constexpr int32_t chanmapSize = int32_t(sizeof(ChanmapData) + 4);
} // namespace

KX_API int32_t KxRegisterFrMapASCClass(KxApp* app) {
    if (chanmapAsc && KxClassFind(KxCLID_FRMAPASC) == chanmapAsc) return 1;
    if (!KxRegisterFrMappingClass(app)) return 0;
    chanmapCoords = chanmapInstall(KxCLID_ASCCHANNEL);
    chanmapMsc = chanmapInstall(KxCLID_MATSPCOORDCHANNEL);
    chanmapMapX = chanmapInstall(KxCLID_HORIZONTALCHANNEL);
    chanmapMapY = chanmapInstall(KxCLID_VERTICALCHANNEL);
    chanmapMapZ = chanmapInstall(KxCLID_MAPNORMALCHANNEL);
    chanmapSpot = chanmapInstall(KxCLID_SPOTSIZECHANNEL);
    if (!chanmapCoords || !chanmapMsc || !chanmapMapX || !chanmapMapY || !chanmapMapZ || !chanmapSpot)
        return 0;
    chanmapAsc = chanmapCreateClass(KxCLID_FRMAPASC, chanmapAscDispatcher, 0, "kxfrmasc");
    return chanmapAsc ? 1 : 0;
}

KX_API int32_t KxRegisterFrMapLSCClass(KxApp* app) {
    if (chanmapLsc && KxClassFind(KxCLID_FRMAPLSC) == chanmapLsc) return 1;
    if (!KxRegisterFrMappingClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterNormalChannelClass(app) || !KxRegisterSurfaceHorizontalChannelClass(app) ||
        !KxRegisterSurfaceVerticalChannelClass(app))
        return 0;
    chanmapUV = chanmapInstall(KxCLID_LSCCHANNEL);
    chanmapMsc = chanmapInstall(KxCLID_MATSPCOORDCHANNEL);
    chanmapMapX = chanmapInstall(KxCLID_HORIZONTALCHANNEL);
    chanmapMapY = chanmapInstall(KxCLID_VERTICALCHANNEL);
    chanmapMapZ = chanmapInstall(KxCLID_MAPNORMALCHANNEL);
    chanmapU = chanmapInstall(KxCLID_SURFHORCHANNEL);
    chanmapV = chanmapInstall(KxCLID_SURFVERCHANNEL);
    chanmapNormal = chanmapInstall(KxCLID_NORMALCHANNEL);
    chanmapSpot = chanmapInstall(KxCLID_SPOTSIZECHANNEL);
    if (!chanmapUV || !chanmapMsc || !chanmapMapX || !chanmapMapY || !chanmapMapZ || !chanmapU || !chanmapV ||
        !chanmapNormal || !chanmapSpot)
        return 0;
    chanmapLsc = chanmapCreateClass(KxCLID_FRMAPLSC, chanmapLscDispatcher, 0, "kxfrmlsc");
    return chanmapLsc ? 1 : 0;
}

KX_API int32_t KxRegisterFrMapChannelMoverClass(KxApp* app) {
    if (chanmapMover && KxClassFind(KxCLID_FRMAPCHANNELMOVER) == chanmapMover) return 1;
    if (!KxRegisterFrMappingClass(app)) return 0;
    chanmapMsc = chanmapInstall(KxCLID_MATSPCOORDCHANNEL);
    chanmapSpot = chanmapInstall(KxCLID_SPOTSIZECHANNEL);
    chanmapTemp = chanmapInstall(KxCLID_TEMPCHANNEL);
    if (!chanmapMsc || !chanmapSpot || !chanmapTemp) return 0;
    chanmapMover =
        chanmapCreateClass(KxCLID_FRMAPCHANNELMOVER, chanmapMoverDispatcher, chanmapSize, "kxfrmcmo");
    if (!chanmapMover) return 0;
    chanmapMoverLocale = KxAppOpenLocale(app, "kxshade", "kxfrmcmo", chanmapMoverTexts, 1);
    return 1;
}

KX_API int32_t KxRegisterFrMapChannelClass(KxApp* app) {
    if (chanmapConst && KxClassFind(KxCLID_FRMAPCHN) == chanmapConst) return 1;
    if (!KxRegisterTempChannelClass(app) || !KxRegisterFrMappingClass(app) ||
        !KxRegisterPhaseSurfaceClass(app) || !KxRegisterPhasePostProcessingClass(app))
        return 0;
    chanmapTemp = chanmapInstall(KxCLID_TEMPCHANNEL);
    if (!chanmapTemp) return 0;
    KxClass* cl = chanmapCreateClass(KxCLID_FRMAPCHN, chanmapConstDispatcher, chanmapSize, "kxfrmchn");
    if (!cl) return 0;
    auto surface =
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASESURFACE));
    auto post = KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                 KxArgWord(KxCLID_PHASEPOSTPROCESSING));
    if (surface < 0 || post < 0) return 0;
    chanmapDefaultPhases = (1u << (surface % 32)) | (1u << (post % 32));
    chanmapConst = cl;
    chanmapConstLocale = KxAppOpenLocale(app, "kxshade", "kxfrmchn", chanmapConstTexts, 1);
    return 1;
}
