// Channels and phases of the render instances, and the phase evaluation that carries a pair of ray
// samples into the shared object's space and back.
#include <cstring>

#include "../kxrtint.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxinstint.h"

namespace {

constexpr int32_t instphMaxDirs = 50;
constexpr int32_t instphMaxPositions = 4;

int32_t instphChannel(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}
int32_t instphPhase(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(clid)));
}

KxVECTOR* instphVec(void* sample, int32_t offset) {
    if (!sample || offset <= 0) return nullptr;
    return *reinterpret_cast<KxVECTOR**>(static_cast<char*>(sample) + offset);
}

// The vectors one phase maps: positions as points, the others as directions. A vector that both
// samples share is taken once.
struct InstphVectors {
    KxVECTOR* pos[instphMaxPositions] = {};
    KxVECTOR* dir[instphMaxDirs] = {};
    int32_t np = 0, nd = 0;

    bool known(KxVECTOR* v) const {
        for (int32_t i = 0; i < np; i++)
            if (pos[i] == v) return true;
        for (int32_t i = 0; i < nd; i++)
            if (dir[i] == v) return true;
        return false;
    }
    void point(KxVECTOR* v) {
        if (v && np < instphMaxPositions && !known(v)) pos[np++] = v;
    }
    void direction(KxVECTOR* v) {
        if (v && nd < instphMaxDirs && !known(v)) dir[nd++] = v;
    }
    void map(const KxMATRIX* m) {
        for (int32_t i = 0; i < np; i++)
            KxMxFTransform(pos[i], m);
        for (int32_t i = 0; i < nd; i++)
            KxMxFTransformL(dir[i], m);
    }
};

void instphGeometry(const KxInstSetup& s, InstphVectors& v, void* sample) {
    v.direction(instphVec(sample, s.ray));
    v.direction(instphVec(sample, s.normal));
    v.direction(instphVec(sample, s.bumped));
}

// Traced channels of one sample while room remains (reserve places kept free).
void instphTraced(InstphVectors& v, KxList* traced, void* sample, int32_t reserve) {
    for (KxNode* n = traced ? traced->head : nullptr; n && n->succ; n = n->succ) {
        if (v.nd >= instphMaxDirs - reserve) break;
        v.direction(instphVec(sample, reinterpret_cast<KxPictChannelPair*>(n)->rayPos));
    }
}
// Traced channels in pairs, [1] then [0], while the pair's first place is below the limit.
void instphTracedPairs(InstphVectors& v, KxList* traced, void* s1, void* s0) {
    for (KxNode* n = traced ? traced->head : nullptr; n && n->succ; n = n->succ) {
        if (v.nd + 2 > instphMaxDirs) break;
        int32_t at = reinterpret_cast<KxPictChannelPair*>(n)->rayPos;
        v.direction(instphVec(s1, at));
        v.direction(instphVec(s0, at));
    }
}

// Collects the phase's vectors; false for a phase passed on unchanged.
bool instphCollect(const KxInstSetup& s, int32_t ph, void* s0, void* s1, KxList* traced, InstphVectors& v) {
    if (ph < 0) return false;
    if (ph == s.phSurface || ph == s.phSurfaceGeometry) {
        v.point(instphVec(s0, s.asc));
        instphGeometry(s, v, s0);
    } else if (ph == s.phBeginIllum || ph == s.phEndIllum || ph == s.phFinishSurface ||
               ph == s.phIlluminate) {
        bool illum = ph == s.phIlluminate;
        v.point(instphVec(s0, s.asc));
        instphGeometry(s, v, s0);
        instphTraced(v, traced, s0, illum ? 1 : 0);
        if (illum) v.direction(instphVec(s1, s.ray));
    } else if (ph == s.phVolumeIllum) {
        v.point(instphVec(s0, s.asc));
        v.direction(instphVec(s0, s.ray));
        v.direction(instphVec(s1, s.ray));
    } else if (ph == s.phVolume) {
        v.point(instphVec(s1, s.asc));
        v.point(instphVec(s0, s.asc));
        v.direction(instphVec(s0, s.ray));
    } else if (ph == s.phTerminateRay) {
        v.point(instphVec(s0, s.asc));
        v.direction(instphVec(s0, s.ray));
    } else if (ph == s.phInitRay) {
        v.point(instphVec(s1, s.asc));
        v.point(instphVec(s0, s.asc));
        v.direction(instphVec(s1, s.ray));
        instphGeometry(s, v, s0);
        instphTracedPairs(v, traced, s1, s0);
    } else if (ph == s.phFinishRay) {
        v.point(instphVec(s1, s.asc));
        v.point(instphVec(s0, s.asc));
        instphGeometry(s, v, s1);
        instphGeometry(s, v, s0);
        instphTracedPairs(v, traced, s1, s0);
    } else {
        return false;
    }
    return true;
}

} // namespace

bool kxInstInstall(KxApp* app, KxInstSetup* out) {
    using Reg = int32_t (*)(KxApp*);
    const Reg regs[] = {KxRegisterPhaseSystemClass,           KxRegisterRaySampleClass,
                        KxRegisterInstIdChannelClass,         KxRegisterPhaseSurfaceClass,
                        KxRegisterPhaseIlluminateClass,       KxRegisterPhaseBeginIlluminationClass,
                        KxRegisterPhaseEndIlluminationClass,  KxRegisterPhaseFinishSurfaceClass,
                        KxRegisterPhaseVolumeIlluminateClass, KxRegisterPhaseVolumeClass,
                        KxRegisterPhaseVolumeShadingClass,    KxRegisterPhaseFinishRayClass,
                        KxRegisterPhaseInitRayClass,          KxRegisterPhaseVolumeFilterClass,
                        KxRegisterPhaseTerminateRayClass,     KxRegisterPhaseSurfaceGeometryClass};
    for (Reg r : regs)
        if (!r(app)) return false;
    KxInstSetup s;
    s.asc = instphChannel(KxCLID_ASCCHANNEL);
    s.normal = instphChannel(KxCLID_NORMALCHANNEL);
    s.bumped = instphChannel(KxCLID_BUMPEDNORMALCHANNEL);
    s.ray = instphChannel(KxCLID_RAYCHANNEL);
    s.inst = instphChannel(KxCLID_INSTIDCHANNEL);
    if (!s.asc || !s.normal || !s.bumped || !s.ray || !s.inst)
        KX_FAIL("kxinst", __LINE__, false, "%s", "kxraytr: the instance channels cannot be installed");
    s.phSurface = instphPhase(KxCLID_PHASESURFACE);
    s.phIlluminate = instphPhase(KxCLID_PHASEILLUMINATE);
    s.phBeginIllum = instphPhase(KxCLID_PHASEBEGINILLUMINATION);
    s.phEndIllum = instphPhase(KxCLID_PHASEENDILLUMINATION);
    s.phFinishSurface = instphPhase(KxCLID_PHASEFINISHSURFACE);
    s.phVolumeIllum = instphPhase(KxCLID_PHASEVOLUMEILLUMINATE);
    s.phVolume = instphPhase(KxCLID_PHASEVOLUME);
    s.phVolumeShading = instphPhase(KxCLID_PHASEVOSH);
    s.phFinishRay = instphPhase(KxCLID_PHASEFINISHRAY);
    s.phInitRay = instphPhase(KxCLID_PHASEINITRAY);
    s.phVolumeFilter = instphPhase(KxCLID_PHASEVOLUMEFILTER);
    s.phTerminateRay = instphPhase(KxCLID_PHASETERMINATERAY);
    s.phSurfaceGeometry = instphPhase(KxCLID_PHASESURFACEGEOMETRY);
    const int32_t all[] = {s.phSurface,        s.phIlluminate,  s.phBeginIllum,   s.phEndIllum,
                           s.phFinishSurface,  s.phVolumeIllum, s.phVolume,       s.phVolumeShading,
                           s.phFinishRay,      s.phInitRay,     s.phVolumeFilter, s.phTerminateRay,
                           s.phSurfaceGeometry};
    for (int32_t ph : all)
        if (ph < 0)
            KX_FAIL("kxinst", __LINE__, false, "%s", "kxraytr: the instance phases cannot be installed");
    *out = s;
    return true;
}

int32_t kxInstSampleOf(const KxInstSetup& s, int32_t phase) {
    return phase >= 0 && (phase == s.phVolume || phase == s.phVolumeShading || phase == s.phInitRay ||
                          phase == s.phFinishRay)
               ? 1
               : 0;
}

void* kxInstWord(const KxInstSetup& s, void* sample, int32_t k) {
    KxVECTOR* v = instphVec(sample, s.inst);
    if (!v || k < 0 || k > 2) return nullptr;
    void* word = nullptr;
    std::memcpy(&word, reinterpret_cast<char*>(v) + 8 * k, sizeof word);
    return word;
}

void kxInstSetWords(const KxInstSetup& s, void* sample, void* surface, void* atom) {
    KxVECTOR* v = instphVec(sample, s.inst);
    if (!v) return;
    std::memcpy(reinterpret_cast<char*>(v), &surface, sizeof surface);
    std::memcpy(reinterpret_cast<char*>(v) + 8, &atom, sizeof atom);
}

int64_t kxInstMappedPhase(const KxInstSetup& s, void* inner, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, const KxMATRIX* m, const KxMATRIX* inv, KxList* traced) {
    auto** pair = static_cast<void**>(args);
    void* s0 = pair ? pair[0] : nullptr;
    void* s1 = pair ? pair[1] : nullptr;
    InstphVectors v;
    if (!m || !inv || !instphCollect(s, int32_t(p1), s0, s1, traced, v))
        return KxSendMsgA3(inner, method, p1, p2, args);
    v.map(inv);
    int64_t r = KxSendMsgA3(inner, method, p1, p2, args);
    v.map(m);
    return r;
}

int64_t kxInstMatrixTag(uint32_t method, int64_t stream, int64_t allocator, KxTagItem* item) {
    if (!item) return 0;
    if (method == KxFRBOCM_WRITETAG) {
        if (!item->value)
            KX_FAIL("kxinst", __LINE__, 0, "kxraytr: matrix tag %u without a matrix", item->tag);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATARRAYTAG, stream, 16, item);
    }
    auto* file = reinterpret_cast<void*>(stream);
    int64_t count = 0;
    if (!KxReadLong(file, &count)) return 0;
    if (count != 16)
        KX_FAIL("kxinst", __LINE__, 0, "kxraytr: matrix tag %u holds %lld values, not 16", item->tag,
                static_cast<long long>(count));
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    bool own = !(a && a->alloc);
    auto* m = static_cast<double*>(own ? KxAllocMem(sizeof(KxMATRIX), 0)
                                       : a->alloc(a->userData, sizeof(KxMATRIX), 0, a));
    if (!m) KX_FAIL("kxinst", __LINE__, 0, "kxraytr: no memory for tag %u", item->tag);
    for (int32_t i = 0; i < 16; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &m[i])) {
            if (own) KxFreeMem(m);
            item->value = 0;
            return 0;
        }
    item->value = reinterpret_cast<intptr_t>(m);
    return 1;
}
