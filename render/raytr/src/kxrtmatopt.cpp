// kxrtmatopt: material optimisation flags: which phases and channels each atom and surface uses.
#include <cstring>

#include "kx/kxoops.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfids.h"
#include "kxrtimage.h"
#include "kxrtint.h"

namespace {

// A mapping list element: next, then the mapping object.
struct MatoptMapNode {
    MatoptMapNode* next;
    void* mapping;
};

constexpr int64_t matoptAllPhases = 0xffffffff;

inline uint64_t matoptBit(int32_t index) {
    return index >= 0 && index < 64 ? uint64_t(1) << index : 0;
}

const char* matoptName(const char* display, const char* fallback) {
    return display && display[0] ? display : fallback;
}

// Bits 0x400 to 0x4000 and 0x1 from the phases an object uses.
uint32_t matoptPhaseFlags(uint64_t phases) {
    uint32_t f = 0;
    if (phases & matoptBit(kxPictClass.phSurfaceGeometry)) f |= 0x400;
    if (phases & matoptBit(kxPictClass.phFilter)) f |= 0x800 | 0x1;
    if (phases & matoptBit(kxPictClass.phFinishSurface)) f |= 0x1000;
    if (phases & matoptBit(kxPictClass.phTerminateRay)) f |= 0x2000;
    if (phases & matoptBit(kxPictClass.phIlluminate)) f |= 0x4000;
    return f;
}

void matoptEnumMapped(void* obj, void* object, uint32_t callback) {
    KxSendMsgA3(object, KxFRHM_ENUMMAPPEDOBJECTS, reinterpret_cast<intptr_t>(obj), 0, KxArgWord(callback));
}

void matoptRaySearch(KxPictTracer* t, void* obj, void* object, uint64_t phases, const char* name,
                     uint32_t bit) {
    if (t->materialFlags & bit) return;
    uint64_t mask = matoptBit(kxPictClass.phFinishSurface) | matoptBit(kxPictClass.phTerminateRay) |
                    matoptBit(kxPictClass.phFinishRay) | matoptBit(kxPictClass.phInitRay);
    t->image.analysisMask = mask;
    if (!(phases & mask)) return;
    t->image.analysisFound = 0;
    t->image.analysisName = name;
    t->image.analysisMethod = KxFRMSRCM_ENUMINPUTCHANNELS;
    matoptEnumMapped(obj, object, KxRTM_MATCALLBACK);
    if (t->image.analysisFound) t->materialFlags |= bit;
}

void matoptIllumSearch(KxPictTracer* t, void* obj, void* object, uint64_t phases) {
    if (!(t->options & KxPictOPT_LIGHTSOURCES)) return;
    if (!(phases & matoptBit(kxPictClass.phIlluminate))) return;
    t->image.analysisMask = matoptBit(kxPictClass.phIlluminate);
    t->image.analysisName = matoptName(kxPictClass.nameColor, "Color");
    matoptEnumMapped(obj, object, KxRTM_ILLUMOPTCALLBACK);
    if (t->materialFlags & (0x4 | 0x8 | 0x10)) t->image.illumination = 1;
}

void matoptTracingSearch(KxPictTracer* t, void* obj, void* object) {
    if (t->materialFlags & 0x200) {
        t->materialFlags |= 0x2;
        return;
    }
    if (t->recursions <= 1) return;
    t->image.analysisMask = matoptBit(kxPictClass.phSurface) | matoptBit(kxPictClass.phFinishSurface) |
                            matoptBit(kxPictClass.phTerminateRay) | matoptBit(kxPictClass.phFinishRay) |
                            matoptBit(kxPictClass.phInitRay);
    matoptEnumMapped(obj, object, KxRTM_TRACINGOPTCALLBACK);
}

void matoptMappingSearch(void* obj, MatoptMapNode* list) {
    for (MatoptMapNode* m = list; m; m = m->next)
        if (m->mapping)
            KxSendMsgA3(m->mapping, KxFRMM_ENUMOUTPUTCHANNELS, reinterpret_cast<intptr_t>(obj),
                        int64_t(matoptBit(kxPictClass.phSurface)), KxArgWord(KxRTM_TRANSPCHANNELSEARCH));
}

bool matoptProvides(void* surface, const char* name) {
    return KxSendMsgA3(surface, KxFRSURFM_CHANNELQUERY, 0, 0, const_cast<char*>(name)) != 0;
}

void matoptSurface(KxPictTracer* t, void* obj, void* s) {
    auto phases = uint64_t(KxSendMsgA3(s, KxFRHM_PHASEUSAGEQUERY, 0, 0, KxArgWord(matoptAllPhases)));
    t->phaseMask |= phases;
    MatoptMapNode* mappings = nullptr;
    void* atom = nullptr;
    KxGetAttrs(s, KxFRSURFA_Mappings, &mappings, KxFRHA_Parent, &atom, KxTAG_END);
    uint32_t atomFlags = atom ? uint32_t(KxSendMsgA3(atom, KxFRAM_GETEXTFLAGS, 0, 0, nullptr)) : 0;
    t->materialFlags = atomFlags & 0xff;
    t->materialFlags |= matoptPhaseFlags(phases);
    matoptMappingSearch(obj, mappings);
    const char* transparency = matoptName(kxPictClass.nameTransparency, "Transparency");
    if (!(t->materialFlags & 0x1) &&
        (matoptProvides(s, transparency) || matoptProvides(s, matoptName(kxPictClass.nameFade, "Fade"))))
        t->materialFlags |= 0x1;
    if (!(t->materialFlags & 0x100) && matoptProvides(s, transparency)) t->materialFlags |= 0x100;
    if (!(t->materialFlags & 0x80) && matoptProvides(s, matoptName(kxPictClass.nameReflection, "Reflection")))
        t->materialFlags |= 0x80;
    if (!(t->materialFlags & 0x200))
        for (KxNode* n = t->channelPairs.head; n && n->succ; n = n->succ) {
            auto* p = reinterpret_cast<KxPictChannelPair*>(n);
            if (p->rayName && matoptProvides(s, p->rayName)) {
                t->materialFlags |= 0x200;
                break;
            }
        }
    matoptIllumSearch(t, obj, s, phases);
    matoptRaySearch(t, obj, s, phases, matoptName(kxPictClass.nameReflRay, "Reflected ray"), 0x20);
    matoptRaySearch(t, obj, s, phases, matoptName(kxPictClass.nameRefrRay, "Refracted ray"), 0x40);
    matoptTracingSearch(t, obj, s);
    KxSendMsgA3(s, KxSURFM_SETEXTFLAGS, 0, 0, KxArgWord(t->materialFlags));
}

} // namespace

KX_API int64_t KxPictAnalyseAtom(KxClass*, void* obj, void* atom) {
    if (!atom || !KxObjectIsOfKind(atom, KxCLID_FRATOM)) return reinterpret_cast<intptr_t>(obj);
    KxPictTracer* t = KxPictDataOf(obj);
    auto phases = uint64_t(KxSendMsgA3(atom, KxFRHM_PHASEUSAGEQUERY, 0, 0, KxArgWord(matoptAllPhases)));
    uint64_t volumeIllum = matoptBit(kxPictClass.phVolumeIlluminate);
    if ((phases & matoptBit(kxPictClass.phVolume)) && !(t->phaseMask & volumeIllum)) {
        t->image.analysisFound = 0;
        t->image.analysisName = matoptName(kxPictClass.nameColor, "Color");
        t->image.analysisMask = matoptBit(kxPictClass.phVolume);
        t->image.analysisMethod = KxFRMSRCM_ENUMOUTPUTCHANNELS;
        matoptEnumMapped(obj, atom, KxRTM_MATCALLBACK);
        if (t->image.analysisFound) phases |= volumeIllum;
    }
    t->phaseMask |= phases;
    t->materialFlags = matoptPhaseFlags(phases);
    MatoptMapNode* mappings = nullptr;
    KxGetAttrs(atom, KxFRAA_Mappings, &mappings, KxTAG_END);
    matoptMappingSearch(obj, mappings);
    matoptIllumSearch(t, obj, atom, phases);
    matoptRaySearch(t, obj, atom, phases, matoptName(kxPictClass.nameReflRay, "Reflected ray"), 0x20);
    matoptRaySearch(t, obj, atom, phases, matoptName(kxPictClass.nameRefrRay, "Refracted ray"), 0x40);
    matoptTracingSearch(t, obj, atom);
    KxSendMsgA3(atom, KxFRAM_SETEXTFLAGS, 0, 0, KxArgWord(t->materialFlags));
    return 1;
}

KX_API uint32_t KxPictAnalyseMaterials(KxClass*, void* obj) {
    KxPictTracer* t = KxPictDataOf(obj);
    t->shade.volumeIllumination = t->shade.volumeShading = t->shade.initRayPhase = t->shade.finishRayPhase =
        0;
    t->phaseMask = 0;
    if (!t->world) return 0;
    KxSendMsgA3(t->world, KxFROM_ENUMERATE, reinterpret_cast<intptr_t>(obj), 0,
                KxArgWord(KxRTM_MATOPTCALLBACK));
    for (int32_t i = 0; i < t->surfCount && t->surfArray; i++)
        if (t->surfArray[i]) matoptSurface(t, obj, t->surfArray[i]);
    uint64_t m = t->phaseMask;
    t->shade.volumeIllumination = (m & matoptBit(kxPictClass.phVolumeIlluminate)) ? 1 : 0;
    t->shade.volumeShading = (m & matoptBit(kxPictClass.phVolumeShading)) ? 1 : 0;
    t->shade.finishRayPhase = (m & matoptBit(kxPictClass.phFinishRay)) ? 1 : 0;
    t->shade.initRayPhase = (m & matoptBit(kxPictClass.phInitRay)) ? 1 : 0;
    t->stateFlags &= ~KxPictSF_MATANALYSIS;
    return uint32_t(m);
}
