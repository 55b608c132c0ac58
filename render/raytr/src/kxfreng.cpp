// kxfreng: the local frame render engine; builds the render world from frame-render messages and
// drives its rendering systems.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "kx/kxapp.h"
#include "kx/kxdtype.h"
#include "kx/kxfreng.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxrawfil.h"
#include "kx/kxsupp.h"
#include "kxfrengint.h"
#include "kxrtrelease.h"
#include "kxrtshells.h"

namespace kxfrengint {
namespace {

constexpr int32_t frengMaxRegistry = 10;
constexpr double frengEpsilon = 1e-8;
constexpr uint32_t frengChangeAll = 0x40000;

// Change flags (what the next update does).
constexpr uint32_t FRENG_CH_RESOL = 0x2;
constexpr uint32_t FRENG_CH_BOX = 0x8;
constexpr uint32_t FRENG_CH_TRACED = 0x10;
constexpr uint32_t FRENG_CH_PROJECTION = 0x100;
constexpr uint32_t FRENG_CH_ORIGIN = 0x200;
constexpr uint32_t FRENG_CH_XAXIS = 0x400;
constexpr uint32_t FRENG_CH_YAXIS = 0x800;
constexpr uint32_t FRENG_CH_ZAXIS = 0x1000;
constexpr uint32_t FRENG_CH_IMAGE = 0x20000;
constexpr uint32_t FRENG_CH_SETTINGS = 0x40000;
constexpr uint32_t FRENG_CH_CHANNELS = 0x80000;

// Render flags.
constexpr uint32_t FRENG_RF_SAFETY = 0x20;
constexpr uint32_t FRENG_RF_LINKCANCEL = 0x80;

const char* const frengBuiltIn[FrengTextCount] = {
    "Link error",
    "Copying backup buffer",
    "Preprocessing scene",
    "Hierarchy error",
    "Library object hierarchy error",
    "Light source hierarchy error",
    "Mapping hierarchy error",
    "Trim object hierarchy error",
    "Transformation hierarchy error",
    "Too many rendering systems",
    "Too many libraries",
    "Hierarchy error: library base clid %d, object '%s' of class %d",
    "Too many class tags. Max. %d allowed.",
};
KxStringEntry frengStrings[FrengTextCount] = {
    {"LinkError", const_cast<char*>(frengBuiltIn[0]), 0},
    {"CopyBckBuffer", const_cast<char*>(frengBuiltIn[1]), 0},
    {"Preprocessing", const_cast<char*>(frengBuiltIn[2]), 0},
    {"HierarchyError", const_cast<char*>(frengBuiltIn[3]), 0},
    {"LibHierarchyError", const_cast<char*>(frengBuiltIn[4]), 0},
    {"LightHierarchyError", const_cast<char*>(frengBuiltIn[5]), 0},
    {"MapHierarchyError", const_cast<char*>(frengBuiltIn[6]), 0},
    {"TrimHierarchyError", const_cast<char*>(frengBuiltIn[7]), 0},
    {"TransfHierarchyError", const_cast<char*>(frengBuiltIn[8]), 0},
    {"TooManyRenSys", const_cast<char*>(frengBuiltIn[9]), 0},
    {"TooManyLibs", const_cast<char*>(frengBuiltIn[10]), 0},
    {"ExactLibHierError", const_cast<char*>(frengBuiltIn[11]), 0},
    {"TooManyClassTags", const_cast<char*>(frengBuiltIn[12]), 0},
};


// Class-wide registries, written during start-up only.
struct FrengRenSysEntry {
    uint32_t clid;
    double priority;
};
struct FrengLibraryEntry {
    uint32_t clid;
    int32_t shared;
};
FrengRenSysEntry frengRenSys[frengMaxRegistry];
int32_t frengRenSysCount = 0;
FrengLibraryEntry frengLibs[frengMaxRegistry];
int32_t frengLibCount = 0;

KxClass* frengClass = nullptr;

inline FrengData* frengDataOf(KxClass* cl, void* obj) {
    return static_cast<FrengData*>(KxInstData(cl, obj));
}


template <class T> inline void frengStore(int64_t address, T v) {
    if (address) *reinterpret_cast<T*>(address) = v;
}

// Messages that carry a plain value in the argument word.
inline int64_t frengArgValue(KxMsgArgs args) {
    return int64_t(reinterpret_cast<intptr_t>(args));
}

void frengSendAll(FrengData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        KxSendMsgA3(n, method, p1, p2, args);
}

void frengSetAll(FrengData* d, uint32_t tag, int64_t value) {
    KxTagItem list[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        KxSetAttrsA(n, list);
}

void frengSetOne(void* obj, uint32_t tag, int64_t value) {
    if (!obj) return;
    KxTagItem list[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSetAttrsA(obj, list);
}

// Deletes every object of a list.
void frengEmptyObjects(KxList* l) {
    while (void* o = KxRemHead(l))
        KxObjectDelete(o);
}

void frengFreeNodes(KxList* l) {
    while (void* n = KxRemHead(l))
        KxFreeMem(n);
}

// ---- registries ----

int64_t frengRegisterRenderSystem(int64_t p1, KxMsgArgs args) {
    uint32_t clid = uint32_t(frengArgValue(args));
    double priority = p1 ? *reinterpret_cast<const double*>(p1) : 0.0;
    for (int32_t i = 0; i < frengRenSysCount; i++)
        if (frengRenSys[i].clid == clid) return 1;
    if (frengRenSysCount >= frengMaxRegistry) KX_FAIL("kxfreng", 200, 0, "%s", frengText(FrengTooManyRenSys));
    int32_t at = 0;
    while (at < frengRenSysCount && frengRenSys[at].priority < priority)
        at++;
    for (int32_t i = frengRenSysCount; i > at; i--)
        frengRenSys[i] = frengRenSys[i - 1];
    frengRenSys[at] = {clid, priority};
    frengRenSysCount++;
    return 1;
}

int64_t frengRegisterLibrary(int64_t p1, KxMsgArgs args) {
    uint32_t clid = uint32_t(frengArgValue(args));
    for (int32_t i = 0; i < frengLibCount; i++)
        if (frengLibs[i].clid == clid) return 1;
    if (frengLibCount >= frengMaxRegistry) KX_FAIL("kxfreng", 220, 0, "%s", frengText(FrengTooManyLibs));
    frengLibs[frengLibCount++] = {clid, p1 ? 1 : 0};
    return 1;
}

void frengResetRegistries() {
    frengRenSysCount = 3;
    frengRenSys[0] = {KxCLID_SCANLINE, -1.0};
    frengRenSys[1] = {KxCLID_RAYTRACER, 0.0};
    frengRenSys[2] = {KxCLID_POSTPROCESSING, 10.0};
    frengLibCount = 5;
    frengLibs[0] = {KxCLID_FRMATBASE, 1};
    frengLibs[1] = {KxCLID_RMPLEVEL, 1};
    frengLibs[2] = {KxCLID_POSTPARTICLEEFFECT, 1};
    frengLibs[3] = {KxCLID_POSTPROCESSOR, 0};
    frengLibs[4] = {KxCLID_FRDYNAMICCHANNEL, 1};
}

// ---- owned copies ----

void frengFreeTraced(FrengData* d) {
    if (d->tracedChannels) {
        for (char** p = d->tracedChannels; *p; p++)
            KxStrFree(*p);
        KxFreeMem(d->tracedChannels);
    }
    d->tracedChannels = nullptr;
    d->tracedPairs = 0;
}

void frengSetTraced(FrengData* d, char** names) {
    frengFreeTraced(d);
    d->changeFlags |= FRENG_CH_TRACED;
    if (!names) return;
    int32_t n = 0;
    while (names[n])
        n++;
    auto** copy = static_cast<char**>(KxAllocMem(sizeof(char*) * (size_t(n) + 1), KxMEMF_CLEAR));
    if (!copy) return;
    for (int32_t i = 0; i < n; i++) {
        copy[i] = KxStrDup(names[i]);
        if (!copy[i]) {
            n = i;
            break;
        }
    }
    d->tracedChannels = copy;
    d->tracedPairs = n / 2;
}

void frengFreeChannelSettings(FrengData* d) {
    KxFRChannelSettings& s = d->channelSettings;
    if (s.names) {
        for (int32_t i = 0; i < s.count; i++)
            KxStrFree(s.names[i]);
        KxFreeMem(s.names);
    }
    KxFreeMem(s.flags1);
    KxFreeMem(s.flags2);
    s = {};
}

void frengSetChannelSettings(FrengData* d, const KxFRChannelSettings* src) {
    frengFreeChannelSettings(d);
    d->changeFlags |= FRENG_CH_CHANNELS;
    if (!src || src->count <= 0) return;
    KxFRChannelSettings& s = d->channelSettings;
    size_t n = size_t(src->count);
    s.names = static_cast<char**>(KxAllocMem(sizeof(char*) * n, KxMEMF_CLEAR));
    s.flags1 = static_cast<uint8_t*>(KxAllocMem(n, KxMEMF_CLEAR));
    s.flags2 = static_cast<uint8_t*>(KxAllocMem(n, KxMEMF_CLEAR));
    if (!s.names || !s.flags1 || !s.flags2) {
        frengFreeChannelSettings(d);
        return;
    }
    s.count = src->count;
    for (size_t i = 0; i < n; i++) {
        s.names[i] = src->names && src->names[i] ? KxStrDup(src->names[i]) : nullptr;
        s.flags1[i] = src->flags1 ? src->flags1[i] : 0;
        s.flags2[i] = src->flags2 ? src->flags2[i] : 0;
    }
}

// ---- camera ----

void frengCameraMatrix(FrengData* d) {
    KxMxIdentity(&d->cameraMatrix);
    if (d->projection) return;
    const KxVECTOR* axes[3] = {&d->camSpace.xaxis, &d->camSpace.yaxis, &d->camSpace.zaxis};
    for (int32_t r = 0; r < 3; r++) {
        d->cameraMatrix.m[r * 4 + 0] = axes[r]->x;
        d->cameraMatrix.m[r * 4 + 1] = axes[r]->y;
        d->cameraMatrix.m[r * 4 + 2] = axes[r]->z;
    }
}

void frengSetDoubleWithin(FrengData* d, double* field, int64_t address, uint32_t change) {
    if (!address) return;
    double v = *reinterpret_cast<const double*>(address);
    if (std::fabs(v - *field) > frengEpsilon) {
        *field = v;
        d->changeFlags |= change;
    }
}

void frengSetCamSpace(FrengData* d, const KxCOORDSYS* cs) {
    if (!cs) return;
    auto differs = [](const KxVECTOR& a, const KxVECTOR& b) { return a.x != b.x || a.y != b.y || a.z != b.z; };
    if (differs(cs->origin, d->camSpace.origin)) d->changeFlags |= FRENG_CH_ORIGIN;
    if (differs(cs->xaxis, d->camSpace.xaxis)) d->changeFlags |= FRENG_CH_XAXIS;
    if (differs(cs->yaxis, d->camSpace.yaxis)) d->changeFlags |= FRENG_CH_YAXIS;
    if (differs(cs->zaxis, d->camSpace.zaxis)) d->changeFlags |= FRENG_CH_ZAXIS;
    d->camSpace = *cs;
}

// ---- attributes ----

// Applies one tag; false when this class does not handle it.
bool frengSetOwn(void* obj, FrengData* d, const KxTagItem* item) {
    int64_t v = item->value;
    auto pd = [v]() { return *reinterpret_cast<const double*>(v); };
    auto flag = [d](uint32_t bit, int64_t on) {
        if (on)
            d->renderFlags |= bit;
        else
            d->renderFlags &= ~bit;
        d->changeFlags |= FRENG_CH_SETTINGS;
    };
    switch (item->tag) {
    case KxFREA_IndexCount:
        d->indexCount = int32_t(v);
        frengSetAll(d, KxREA_IndexCount, v);
        return true;
    case KxFREA_Index:
        d->index = int32_t(v);
        frengSetAll(d, KxREA_Index, v);
        return true;
    case KxFREA_RenderSystems:
    case KxFREA_RenderSystemCount:
    case KxFREA_LibraryClasses:
    case KxFREA_LibraryCount:
    case 754531: return true;
    case KxFRA_BoxX: frengSetDoubleWithin(d, &d->box[0], v, FRENG_CH_BOX); return true;
    case KxFRA_BoxY: frengSetDoubleWithin(d, &d->box[1], v, FRENG_CH_BOX); return true;
    case KxFRA_BoxWidth: frengSetDoubleWithin(d, &d->box[2], v, FRENG_CH_BOX); return true;
    case KxFRA_BoxHeight: frengSetDoubleWithin(d, &d->box[3], v, FRENG_CH_BOX); return true;
    case KxFRA_ImgX: frengSetDoubleWithin(d, &d->imgBox[0], v, FRENG_CH_IMAGE); return true;
    case KxFRA_ImgY: frengSetDoubleWithin(d, &d->imgBox[1], v, FRENG_CH_IMAGE); return true;
    case KxFRA_ImgWidth: frengSetDoubleWithin(d, &d->imgBox[2], v, FRENG_CH_IMAGE); return true;
    case KxFRA_ImgHeight: frengSetDoubleWithin(d, &d->imgBox[3], v, FRENG_CH_IMAGE); return true;
    case KxFRA_XResol:
        if (int32_t(v) != d->xResol) d->xResol = int32_t(v), d->changeFlags |= FRENG_CH_RESOL;
        return true;
    case KxFRA_YResol:
        if (int32_t(v) != d->yResol) d->yResol = int32_t(v), d->changeFlags |= FRENG_CH_RESOL;
        return true;
    case KxFRA_CamSpace: frengSetCamSpace(d, reinterpret_cast<const KxCOORDSYS*>(v)); return true;
    case KxFRA_Projection:
        if (int32_t(v) != d->projection) d->projection = int32_t(v), d->changeFlags |= FRENG_CH_PROJECTION;
        return true;
    case KxFRA_ProgressIndicator:
        d->progress = reinterpret_cast<void*>(v);
        frengSetAll(d, KxREA_ProgressIndicator, v);
        return true;
    case KxFRA_Time:
    case KxFRA_PeriodicTime:
    case KxFRA_Brightness:
    case KxFRA_AATrigger:
    case KxFRA_RecursionTreshold:
    case KxFRA_UnderSamplingTreshold:
    case KxFRA_FocusingDistance:
    case KxFRA_FStop:
    case KxFRA_PhotonCaustics: {
        if (!v) return true;
        double x = pd();
        switch (item->tag) {
        case KxFRA_Time: d->time = x; break;
        case KxFRA_PeriodicTime: d->periodicTime = x; break;
        case KxFRA_Brightness: d->brightness = x; break;
        case KxFRA_AATrigger: d->aaTrigger = x; break;
        case KxFRA_RecursionTreshold: d->recursionThreshold = x; break;
        case KxFRA_UnderSamplingTreshold: d->underSamplingThreshold = x; break;
        case KxFRA_FocusingDistance: d->focusingDistance = x; break;
        case KxFRA_FStop: d->fStop = x; break;
        default: d->photonCaustics = x; break;
        }
        d->changeFlags |= FRENG_CH_SETTINGS;
        return true;
    }
    case KxFRA_Recursions: d->recursions = int32_t(v), d->changeFlags |= FRENG_CH_SETTINGS; return true;
    case KxFRA_AADepth: d->aaDepth = int32_t(v), d->changeFlags |= FRENG_CH_SETTINGS; return true;
    case KxFRA_XStep: d->xStep = int32_t(v), d->changeFlags |= FRENG_CH_SETTINGS; return true;
    case KxFRA_YStep: d->yStep = int32_t(v), d->changeFlags |= FRENG_CH_SETTINGS; return true;
    case KxFRA_SampleIndex: d->sampleIndex = int32_t(v), d->changeFlags |= FRENG_CH_SETTINGS; return true;
    case KxFRA_SampleCount: d->sampleCount = int32_t(v), d->changeFlags |= FRENG_CH_SETTINGS; return true;
    case KxFRA_StochasticAA: d->stochasticAA = int32_t(v), d->changeFlags |= FRENG_CH_SETTINGS; return true;
    case KxFRA_AmbientLight:
        if (v) std::memcpy(d->ambient, reinterpret_cast<const double*>(v), sizeof(d->ambient));
        d->changeFlags |= FRENG_CH_SETTINGS;
        return true;
    case KxFRA_LightSources: flag(0x1, v); return true;
    case KxFRA_Shadows: flag(0x2, v); return true;
    case KxFRA_VolumeLighting: flag(0x4, v); return true;
    case KxFRA_VolumeSampling: flag(0x8, v); return true;
    case KxFRA_VolumeShadows: flag(0x10, v); return true;
    case KxFRA_SafetyArea: flag(FRENG_RF_SAFETY, v); return true;
    case KxFRA_DepthOfField: flag(0x40, v); return true;
    case KxFRA_CancelOnLinkError:
        if (v)
            d->renderFlags |= FRENG_RF_LINKCANCEL;
        else
            d->renderFlags &= ~FRENG_RF_LINKCANCEL;
        return true;
    case KxFRA_InterpolateUnderSamples:
        d->interpolateUnderSamples = v ? 1 : 0;
        d->changeFlags |= FRENG_CH_SETTINGS;
        return true;
    case KxFRA_PostProcess:
        frengSetOne(d->postProcessing, KxREA_IsActive, v);
        d->postProcess = v ? 1 : 0;
        d->changeFlags |= FRENG_CH_SETTINGS;
        return true;
    case KxFRA_SpotWidth: frengSetDoubleWithin(d, &d->spotWidth, v, FRENG_CH_BOX); return true;
    case KxFRA_SpotHeight: frengSetDoubleWithin(d, &d->spotHeight, v, FRENG_CH_BOX); return true;
    case KxFRA_TracedChannels: frengSetTraced(d, reinterpret_cast<char**>(v)); return true;
    case KxFRA_ChannelSettings:
        frengSetChannelSettings(d, reinterpret_cast<const KxFRChannelSettings*>(v));
        return true;
    case KxFRA_CurrentCameraDefined: d->currentCameraDefined = int32_t(v); return true;
    case KxFRA_PostImage: {
        const char* name = reinterpret_cast<const char*>(v);
        if (!name) {
            d->postImage[0] = 0;
            return true;
        }
        if (std::strlen(name) >= size_t(frengPostImageSize)) {
            KxErrPos("kxfreng", 560);
            Kx_Error("kxfreng: post image name longer than %d characters", frengPostImageSize - 1);
            return true;
        }
        KxStrCpy(d->postImage, name, frengPostImageSize);
        return true;
    }
    case KxFRA_CurrentPostEffect:
        frengSetOne(d->postProcessing, KxPOSPROA_CurrentPostEffect, v);
        d->changeFlags |= FRENG_CH_SETTINGS;
        return true;
    case KxFRA_RamUsePolicy: frengSetAll(d, KxREA_RamUsePolicy, v); return true;
    case KxFRA_ThreadCount: frengSetAll(d, KxREA_ThreadCount, v); return true;
    case KxFRA_ScanlineDepth: frengSetOne(d->scanLine, KxSCLA_Depth, v); return true;
    case KxFRA_ScanlineDataType: frengSetOne(d->scanLine, KxSCLA_DataType, v); return true;
    case KxFRA_ScanlineReflections: frengSetOne(d->scanLine, KxSCLA_Reflections, v); return true;
    case KxFRA_ScanlineShadows: frengSetOne(d->scanLine, KxSCLA_Shadows, v); return true;
    case KxFRA_OutLine: frengSetOne(d->rayTracer, KxRTA_OutLine, v); return true;
    case KxFRA_OutLineFill: frengSetOne(d->rayTracer, KxRTA_OutLineFill, v); return true;
    case KxFRA_OutLineColor: frengSetOne(d->rayTracer, KxRTA_OutLineColor, v); return true;
    case KxFRA_OutLineFillColor: frengSetOne(d->rayTracer, KxRTA_OutLineFillColor, v); return true;
    case KxFRA_OutLineChannelName: frengSetOne(d->rayTracer, KxRTA_OutLineChannelName, v); return true;
    case KxFRA_InfinityDistance: frengSetOne(d->rayTracer, KxRTA_InfinityDistance, v); return true;
    case KxFRA_DitherScale: frengSetOne(d->rayTracer, KxRTA_DitherScale, v); return true;
    case KxFRA_IndirectSamples: frengSetOne(d->rayTracer, KxRTA_IndirectSamples, v); return true;
    case KxFRA_RenderMode: frengSetOne(d->rayTracer, KxRTA_RenderMode, v); return true;
    case KxFRA_StoreDirectPhotons: frengSetOne(d->rayTracer, KxRTA_StoreDirectPhotons, v); return true;
    case KxFRA_TraceBoxesTable: d->traceBoxesTable = reinterpret_cast<void*>(v); return true;
    default: return false;
    }
}

bool frengGetOwn(FrengData* d, const KxTagItem* item) {
    int64_t a = item->value;
    auto fromTracer = [d, a](uint32_t tag) {
        if (!a) return;
        if (!d->rayTracer) {
            *reinterpret_cast<int32_t*>(a) = 0;
            return;
        }
        KxTagItem list[] = {{tag, 0, a}, {KxTAG_END, 0, 0}};
        KxGetAttrsA(d->rayTracer, list);
    };
    switch (item->tag) {
    case KxFREA_World: frengStore<void*>(a, d->world); return true;
    case KxFREA_Lights: frengStore<KxList*>(a, d->lights); return true;
    case KxFREA_RaySample: frengStore<void*>(a, d->raySample); return true;
    case KxFREA_SharedLibraries: frengStore<KxList*>(a, d->sharedLibraries); return true;
    case KxFREA_Libraries: frengStore<KxList*>(a, &d->ownLibraries); return true;
    case KxFRA_BoxX: frengStore<double>(a, d->box[0]); return true;
    case KxFRA_BoxY: frengStore<double>(a, d->box[1]); return true;
    case KxFRA_BoxWidth: frengStore<double>(a, d->box[2]); return true;
    case KxFRA_BoxHeight: frengStore<double>(a, d->box[3]); return true;
    case KxFRA_ImgX: frengStore<double>(a, d->imgBox[0]); return true;
    case KxFRA_ImgY: frengStore<double>(a, d->imgBox[1]); return true;
    case KxFRA_ImgWidth: frengStore<double>(a, d->imgBox[2]); return true;
    case KxFRA_ImgHeight: frengStore<double>(a, d->imgBox[3]); return true;
    case KxFRA_XResol: frengStore<int32_t>(a, d->xResol); return true;
    case KxFRA_YResol: frengStore<int32_t>(a, d->yResol); return true;
    case KxFRA_CamSpace: frengStore<KxCOORDSYS>(a, d->camSpace); return true;
    case KxFRA_Projection: frengStore<int32_t>(a, d->projection); return true;
    case KxFRA_CancelOnLinkError: frengStore<int32_t>(a, (d->renderFlags & FRENG_RF_LINKCANCEL) ? 1 : 0); return true;
    case KxFRA_CurrentCameraDefined: frengStore<int32_t>(a, d->currentCameraDefined); return true;
    case KxFRA_StoreDirectPhotons: fromTracer(KxRTA_StoreDirectPhotons); return true;
    case KxFRA_PhotonCount: fromTracer(KxRTA_PhotonCount); return true;
    case KxFRA_FGCount: fromTracer(KxRTA_FGCount); return true;
    case KxFRA_FGIndex: fromTracer(KxRTA_FGIndex); return true;
    case KxFRA_TotalPhotonBrightness: frengStore<double>(a, d->totalPhotonBrightness); return true;
    case KxFRA_CurrentPhotonDensity: frengStore<double>(a, d->currentPhotonDensity); return true;
    case KxFRA_RayTracer: frengStore<void*>(a, d->rayTracer); return true;
    case KxFRA_CurrentObject: frengStore<void*>(a, frengCurrentObject(d)); return true;
    case KxFRA_OutputList: frengStore<KxList*>(a, &d->outputs); return true;
    case 754531: return true;
    default: return false;
    }
}

int64_t frengSet(KxClass* cl, void* obj, FrengData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (frengSetOwn(obj, d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t frengGet(KxClass* cl, void* obj, FrengData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (frengGetOwn(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// ---- construction stacks ----

// ---- create and delete ----

int64_t frengDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);

bool frengCreateSystems(FrengData* d, KxTagItem* tags) {
    auto* ids = reinterpret_cast<const uint32_t*>(KxTagVal(tags, KxFREA_RenderSystems, 0));
    int32_t count = int32_t(KxTagVal(tags, KxFREA_RenderSystemCount, 0));
    uint32_t fromRegistry[frengMaxRegistry];
    if (!ids || count <= 0) {
        count = frengRenSysCount;
        for (int32_t i = 0; i < count; i++)
            fromRegistry[i] = frengRenSys[i].clid;
        ids = fromRegistry;
    }
    for (int32_t i = 0; i < count; i++) {
        void* sys = KxObjectCreate(ids[i], KxREA_ChannelMapper, d->raySample, KxTAG_END);
        if (!sys) KX_FAIL("kxfreng", 410, false, "kxfreng: rendering system of class %u not created", ids[i]);
        KxAddTail(&d->systems, sys);
        if (!d->rayTracer && KxObjectIsOfKind(sys, KxCLID_RAYTRACER)) d->rayTracer = sys;
        if (!d->postProcessing && KxObjectIsOfKind(sys, KxCLID_POSTPROCESSING)) d->postProcessing = sys;
        if (!d->scanLine && KxObjectIsOfKind(sys, KxCLID_SCANLINE)) d->scanLine = sys;
    }
    if (d->postProcessing)
        KxSetAttrs(d->postProcessing, KxPOSPROA_Tracer, d->rayTracer, KxPOSPROA_TraceMethod, KxRTM_TRACELIGHT, KxTAG_END);
    frengSetOne(d->scanLine, KxSCLA_Tracer, reinterpret_cast<intptr_t>(d->rayTracer));
    return true;
}

bool frengCreateLibraries(FrengData* d, KxTagItem* tags) {
    d->sharedLibraries = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (!d->sharedLibraries) return false;
    KxNewList(d->sharedLibraries);
    auto* ids = reinterpret_cast<const uint32_t*>(KxTagVal(tags, KxFREA_LibraryClasses, 0));
    int32_t count = int32_t(KxTagVal(tags, KxFREA_LibraryCount, 0));
    if (ids && count > 0) {
        for (int32_t i = 0; i < count; i++) {
            FrengLibrary* lib = frengNewLibrary(ids[i]);
            if (!lib) return false;
            KxAddTail(&d->ownLibraries, lib);
        }
        return true;
    }
    return frengFillLibraries(d);
}

void frengDefaults(FrengData* d) {
    d->camSpace = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    d->projection = 0;
    d->xResol = d->yResol = 200;
    const double unit[4] = {-0.5, -0.5, 1, 1};
    std::memcpy(d->box, unit, sizeof(unit));
    std::memcpy(d->imgBox, unit, sizeof(unit));
    KxMxIdentity(&d->sharedTransform);
    KxMxIdentity(&d->appliedInverse);
    KxMxIdentity(&d->inverseShared);
    KxMxIdentity(&d->viewMatrix);
    KxMxIdentity(&d->cameraMatrix);
    d->changeFlags = frengChangeAll;
    d->renderFlags = FRENG_RF_SAFETY;
    d->recursions = 3;
    d->recursionThreshold = 0.1;
    d->ambient[0] = d->ambient[1] = d->ambient[2] = 0.5;
    d->brightness = 1.0;
    d->aaDepth = 1;
    d->xStep = d->yStep = 4;
    d->aaTrigger = 0.1;
    d->underSamplingThreshold = 0.05;
    d->spotWidth = d->spotHeight = 1.0;
    d->indexCount = 1;
}

int64_t frengCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* tags = static_cast<KxTagItem*>(args);
    FrengData* d = frengDataOf(cl, created);
    for (KxList* l : {&d->systems, &d->ownLibraries, &d->outputs, &d->levelStack, &d->mappingStack, &d->trimStack,
                      &d->transformStack, &d->libObjectStack, &d->lightStack, &d->classTags, &d->namedBlocks,
                      &d->linkTargets, &d->prePass, &d->pointArrays, &d->outputChannelNames,
                      &d->trimLevelSurfaces, &d->trimLevelTrims})
        KxNewList(l);
    d->indexCount = 1;
    auto fail = [&]() {
        KxAllocator keep{}; // through the allocator it was made in
        frengDelete(cl, created, kxRtReleaseWith(p1, &keep), 0, nullptr);
        return int64_t(0);
    };
    d->raySample = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
    if (!d->raySample) return fail();
    if (!frengCreateSystems(d, tags)) return fail();
    if (!frengCreateLibraries(d, tags)) return fail();
    frengDefaults(d);
    // Creation tags this class does not know are not passed on.
    for (KxTagItem* cursor = tags; KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr;)
        frengSetOwn(created, d, item);
    frengCameraMatrix(d);
    d->pool = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, 100000, KxREMA_Limit, 300, KxTAG_END);
    if (!d->pool) return fail();
    KxGetAttrs(d->pool, KxREMA_Allocator, &d->alloc, KxTAG_END);
    KxTagItem camTags[] = {{KxREA_Hor, 0, reinterpret_cast<intptr_t>(&d->camSpace.xaxis)},
                           {KxREA_Ver, 0, reinterpret_cast<intptr_t>(&d->camSpace.yaxis)},
                           {KxREA_Dir, 0, reinterpret_cast<intptr_t>(&d->camSpace.zaxis)},
                           {KxREA_ModelView, 0, reinterpret_cast<intptr_t>(&d->viewMatrix)},
                           {KxREA_CameraSpace, 0, reinterpret_cast<intptr_t>(&d->cameraMatrix)},
                           {KxREA_Time, 0, reinterpret_cast<intptr_t>(&d->time)},
                           {KxREA_PeriodicTime, 0, reinterpret_cast<intptr_t>(&d->periodicTime)},
                           {KxTAG_END, 0, 0}};
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        KxSetAttrsA(n, camTags);
    return reinterpret_cast<intptr_t>(created);
}

int64_t frengDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrengData* d = frengDataOf(cl, obj);
    if (d->pool) KxObjectDelete(d->pool);
    d->pool = nullptr;
    d->world = nullptr;
    d->lights = nullptr;
    frengEmptyObjects(&d->systems);
    d->rayTracer = d->postProcessing = d->scanLine = nullptr;
    frengFreeClassTags(d);
    frengResetStacks(d);
    frengFreeNodes(&d->outputChannelNames);
    frengFreeNamedBlocks(d);
    // Link targets and point arrays lived in the pool.
    KxNewList(&d->linkTargets);
    KxNewList(&d->pointArrays);
    frengFreeTraced(d);
    frengFreeChannelSettings(d);
    KxFreeMem(d->lightRecords);
    d->lightRecords = nullptr;
    // The own list holds this engine's nodes, clones included while sharing.
    frengDeleteLibraries(&d->ownLibraries);
    if (!d->sharing) {
        if (d->sharedLibraries) {
            frengDeleteLibraries(d->sharedLibraries);
            KxFreeMem(d->sharedLibraries);
        }
        if (d->raySample) KxObjectDelete(d->raySample);
    }
    d->sharedLibraries = nullptr;
    d->raySample = nullptr;
    while (void* out = KxRemHead(&d->outputs))
        KxSendMsgA3(out, KxRM_UNREF, 0, 0, nullptr);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// ---- frame bookkeeping and cancel ----

int64_t frengBeginAll(FrengData* d, int64_t p1, KxMsgArgs args) {
    d->frame = int32_t(p1);
    d->job = int32_t(frengArgValue(args));
    return 1;
}

int64_t frengEndAll(FrengData* d, int64_t p1, KxMsgArgs args) {
    int32_t frame = int32_t(p1), job = int32_t(frengArgValue(args));
    if (frame != d->frame || job != d->job) {
        KxErrPos("kxfreng", 700);
        Kx_Error("Rendering out of sync. Frame is %d, should be %d. Job is %d, should be %d", frame, d->frame, job,
                 d->job);
    }
    return 1;
}

int64_t frengFreeResources(void* obj, FrengData* d, int64_t p1, KxMsgArgs args) {
    frengResetStacks(d);
    if (int32_t(p1) != d->frame || int32_t(frengArgValue(args)) != d->job) {
        KxErrPos("kxfreng", 720);
        Kx_Error("FATAL: Rendering out of sync");
    }
    KxSendMsgA3(obj, KxFRM_BEGINWORLD, 0, 0, nullptr);
    KxSendMsgA3(obj, KxFRM_ENDWORLD, 0, 0, nullptr);
    for (KxList* l : {d->sharedLibraries, &d->ownLibraries}) {
        if (!l) continue;
        for (KxNode* n = l->head; n && n->succ; n = n->succ)
            KxSendMsgA3(obj, KxFRM_BEGINLIBRARY, 0, 0, KxArgWord(reinterpret_cast<FrengLibrary*>(n)->clid));
    }
    frengUpdate(obj, d, true, false);
    return 1;
}

int64_t frengCancel(void* obj, FrengData* d) {
    d->cancel = 1;
    frengSendAll(d, KxREM_ABORT, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frengClearCancel(void* obj, FrengData* d) {
    frengSendAll(d, KxREM_CLEARABORT, 0, 0, nullptr);
    d->cancel = 0;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frengClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == frengClass) {
        KxAppCloseLocale(nullptr, frengStrings, FrengTextCount);
        for (int32_t i = 0; i < FrengTextCount; i++)
            if (!frengStrings[i].text) frengStrings[i].text = const_cast<char*>(frengBuiltIn[i]);
        frengClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

// ---- dispatcher ----

int64_t frengDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frengCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return frengClassFree(cl, obj, p1, p2, args);
    case KxFRCM_REGISTERRENDERSYSTEM: return frengRegisterRenderSystem(p1, args);
    case KxFRCM_REGISTERLIBRARY: return frengRegisterLibrary(p1, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    FrengData* d = frengDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return frengDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return frengSet(cl, obj, d, args);
    case KxRM_GET: return frengGet(cl, obj, d, args);
    case KxFRM_CANCEL: return frengCancel(obj, d);
    case KxFRM_CLEARCANCEL: return frengClearCancel(obj, d);
    case KxFRM_BEGINALL: return frengBeginAll(d, p1, args);
    case KxFRM_ENDALL: return frengEndAll(d, p1, args);
    case KxFRM_FREERESOURCES: return frengFreeResources(obj, d, p1, args);
    case KxFRM_ENDOUTPUT: return 1;
    case KxFRM_SETTEXTUREPATHS: return 1;
    default: break;
    }
    bool handled = false;
    int64_t r = frengSceneMessage(cl, obj, d, method, p1, p2, args, &handled);
    if (handled) return r;
    r = frengRenderMessage(obj, d, method, p1, args, &handled);
    if (handled) return r;
    r = frengShareMessage(obj, d, method, p1, p2, args, &handled);
    if (handled) return r;
    r = frengQueryMessage(obj, d, method, p1, p2, args, &handled);
    if (handled) return r;
    r = frengPassMessage(obj, d, method, p1, p2, args, &handled);
    if (handled) return r;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// Registers the classes the engine needs, in the order the engine's set-up relies on.
bool frengRegisterNeeded(KxApp* app) {
    for (uint32_t id : {KxCLID_RAYTRACER, KxCLID_FRATOM, KxCLID_FRLEVEL, KxCLID_RIMAGE})
        if (!kxRtShellRegister(app, id)) return false;
    if (!KxRegisterRememberClass(app) || !KxRegisterRenSysClass(app)) return false;
    for (uint32_t id : {KxCLID_POSTPROCESSOR, KxCLID_POSTPARTICLEEFFECT, KxCLID_FRPARTICLE})
        if (!kxRtShellRegister(app, id)) return false;
    if (!KxSetClassAttrs(KxCLID_FRPARTICLE, KxFRSURFA_RenderClass, KxCLID_POSTPROCESSING, KxTAG_END)) return false;
    if (!kxRtShellRegister(app, KxCLID_POSTPROCESSING)) return false;
    for (uint32_t id : {KxCLID_ZBUFFER, KxCLID_SURFACE, KxCLID_FADECHANNEL, KxCLID_RAYSAMPLE})
        if (!kxRtShellRegister(app, id)) return false;
    KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_FADECHANNEL));
    for (uint32_t id : {KxCLID_SOBJARRAY, KxCLID_SCANLINE})
        if (!kxRtShellRegister(app, id)) return false;
    if (!KxRegisterRawFileClass(app)) return false;
    for (uint32_t id : {KxCLID_RMPLEVEL, KxCLID_FRDYNAMICCHANNEL, KxCLID_OUTPUTSCALER})
        if (!kxRtShellRegister(app, id)) return false;
    return KxRegisterFRBaseClass(app) != 0;
}
} // namespace

// ---- libraries ----

FrengLibrary* frengNewLibrary(uint32_t clid) {
    auto* lib = static_cast<FrengLibrary*>(KxAllocMem(sizeof(FrengLibrary), KxMEMF_CLEAR));
    if (!lib) return nullptr;
    lib->clid = clid;
    KxNewList(&lib->objects);
    KxNewList(&lib->mappings);
    lib->pool = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, 100000, KxREMA_Limit, 300, KxTAG_END);
    if (!lib->pool) {
        KxFreeMem(lib);
        return nullptr;
    }
    KxGetAttrs(lib->pool, KxREMA_Allocator, &lib->alloc, KxTAG_END);
    return lib;
}

void frengDeleteLibraries(KxList* l) {
    while (auto* lib = static_cast<FrengLibrary*>(KxRemHead(l))) {
        frengEmptyObjects(&lib->objects);
        KxNewList(&lib->mappings); // mappings live in the engine's pool
        if (lib->pool) KxObjectDelete(lib->pool);
        KxFreeMem(lib);
    }
}

// One node per entry of the library registry, shared ones into the shared list.
bool frengFillLibraries(FrengData* d) {
    for (int32_t i = 0; i < frengLibCount; i++) {
        FrengLibrary* lib = frengNewLibrary(frengLibs[i].clid);
        if (!lib) return false;
        KxAddTail(frengLibs[i].shared ? d->sharedLibraries : &d->ownLibraries, lib);
    }
    return true;
}

const char* frengText(int32_t i) {
    if (i < 0 || i >= FrengTextCount) return "";
    return frengStrings[i].text ? frengStrings[i].text : frengBuiltIn[i];
}

void frengReport(int32_t line, int32_t text) {
    KxErrPos("kxfreng", line);
    Kx_Error("%s", frengText(text));
}
} // namespace kxfrengint

KX_API int32_t KxRegisterFREngineClass(KxApp* app) {
    if (kxfrengint::frengClass && KxClassFind(KxCLID_FRENGINE) == kxfrengint::frengClass) return 1;
    if (!kxfrengint::frengRegisterNeeded(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_FRBASE, KxCLID_FRENGINE, kxfrengint::frengDispatcher, int32_t(sizeof(kxfrengint::FrengData)),
                                KxRCA_Name, "kxfreng", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != kxfrengint::frengDispatcher) return 0;
    kxfrengint::frengResetRegistries();
    KxAppOpenLocale(app, "kxraytr", "kxfreng", kxfrengint::frengStrings, kxfrengint::FrengTextCount);
    kxfrengint::frengClass = cl;
    return 1;
}
