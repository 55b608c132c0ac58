// Fixture of the shading tests: an application per test, a real tracer object whose record the tests fill,
// and one scriptable class that plays atoms, plane surfaces, volumes, lights and the render world.
#pragma once

#include <cmath>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfrengids.h"
#include "kx/kxfrioids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurf.h"
#include "kxrtint.h"
#include "kxtest.h"

inline constexpr uint32_t shtClass = 900680; // scriptable atom, plane surface, volume, light or world

// What one scripted object does. Planes are z = planeZ with the normal given.
struct ShtObj {
    uint32_t extFlags = 0;
    uint32_t identifier = 0;
    int64_t hollowAttr = 0; // render-object attribute 401501
    int64_t hollowness = 0; // KxSURFM_GETHOLLOWNESS
    int64_t noShadows = 0;  // KxSURFM_NOSHADOWS and KxFRAM_NOSHADOWS
    bool plane = false;
    double planeZ = 0;
    KxVECTOR normal{0, 0, 1};
    void* atom = nullptr;    // the atom of a surface's hits
    KxVECTOR du{0.01, 0, 0}; // derivative offsets
    KxVECTOR dv{0, 0.01, 0};
    void* inside = nullptr; // KxFRHM_FINDINSIDE answer of a world
    KxVECTOR lightPos{0, 0, 0};
    double lightColor[3] = {1, 1, 1};
    // Material: phase index and the block of KxFROM_EVALUATE; the answer.
    std::function<int64_t(int32_t phase, void** block)> eval;
    std::map<int32_t, int32_t> phaseCalls;
    int32_t rayHits = 0; // RAYHIT and LIGHTHIT calls
    int32_t derives = 0; // EVALUATEDERIVATE calls
    int32_t casts = 0;   // CASTLIGHT calls
};

inline std::map<void*, ShtObj>& shtObjects() {
    static std::map<void*, ShtObj> objects;
    return objects;
}

inline int32_t shtPos(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
}
inline double* shtVal(void* sample, uint32_t clid) {
    return *reinterpret_cast<double**>(static_cast<char*>(sample) + shtPos(clid));
}
inline KxVECTOR* shtVec(void* sample, uint32_t clid) {
    return reinterpret_cast<KxVECTOR*>(shtVal(sample, clid));
}
inline void shtSet3(void* sample, uint32_t clid, double x, double y, double z) {
    double* v = shtVal(sample, clid);
    v[0] = x;
    v[1] = y;
    v[2] = z;
}
inline int32_t shtPhase(uint32_t phaseClid) {
    return int32_t(
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0, KxArgWord(phaseClid)));
}

// Plane hit for the ray's spare record; 0 when the ray misses the plane within the usable range.
inline int32_t shtPlaneHit(void* obj, ShtObj& o, KxRay* ray) {
    if (!ray || ray->fromSurface == obj || ray->dir.z == 0) return 0;
    double t = (o.planeZ - ray->origin.z) / ray->dir.z;
    if (!(t > ray->minDist) || !(t < ray->best->dist)) return 0;
    ray->scratch->dist = t;
    ray->scratch->point = {ray->origin.x + t * ray->dir.x, ray->origin.y + t * ray->dir.y,
                           ray->origin.z + t * ray->dir.z};
    ray->scratch->object = o.atom;
    return 1;
}

inline int64_t shtDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    auto found = shtObjects().find(obj);
    if (found == shtObjects().end() || method == KxRM_DELETE)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    ShtObj& o = found->second;
    switch (method) {
    case KxFROM_EVALUATE: {
        o.phaseCalls[int32_t(p1)]++;
        return o.eval ? o.eval(int32_t(p1), static_cast<void**>(args)) : 0;
    }
    case KxFRAM_GETEXTFLAGS:
    case KxSURFM_GETEXTFLAGS: return o.extFlags;
    case KxSURFM_GETHOLLOWNESS: return o.hollowness;
    case KxSURFM_NOSHADOWS:
    case KxFRAM_NOSHADOWS: return o.noShadows;
    case KxFRHM_PHASEUSAGEQUERY: return 0;
    case 403001: return reinterpret_cast<intptr_t>(obj); // the atom of a hit on it
    case KxFRHM_FINDINSIDE: return reinterpret_cast<intptr_t>(o.inside);
    case KxSURFM_EVALUATESURFACEPOINT: *shtVec(args, KxCLID_NORMALCHANNEL) = o.normal; return 1;
    case KxSURFM_EVALUATEDERIVATE: {
        o.derives++;
        KxVECTOR* u = shtVec(reinterpret_cast<void*>(p2), KxCLID_ASCCHANNEL);
        KxVECTOR* v = shtVec(args, KxCLID_ASCCHANNEL);
        *u = {u->x + o.du.x, u->y + o.du.y, u->z + o.du.z};
        *v = {v->x + o.dv.x, v->y + o.dv.y, v->z + o.dv.z};
        return reinterpret_cast<intptr_t>(obj);
    }
    case KxSURFM_RAYHIT: o.rayHits++; return o.plane ? shtPlaneHit(obj, o, static_cast<KxRay*>(args)) : 0;
    case KxSURFM_LIGHTHIT: {
        o.rayHits++;
        auto* ray = static_cast<KxRay*>(args);
        if (!o.plane || !shtPlaneHit(obj, o, ray)) return 0;
        return ray->accept ? ray->accept(obj, o.atom, ray) : 1;
    }
    case KxFRLSM_CASTLIGHT: {
        o.casts++;
        void* l = reinterpret_cast<void*>(p1);
        void* q = reinterpret_cast<void*>(p2);
        auto* node = static_cast<KxPictShadeNode*>(args);
        const KxVECTOR at = *shtVec(q, KxCLID_ASCCHANNEL);
        KxVECTOR d{at.x - o.lightPos.x, at.y - o.lightPos.y, at.z - o.lightPos.z};
        double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        *shtVec(l, KxCLID_ASCCHANNEL) = at;
        *shtVec(l, KxCLID_RAYCHANNEL) = {d.x / len, d.y / len, d.z / len};
        *shtVal(l, KxCLID_ZCHANNEL) = len;
        shtSet3(l, KxCLID_ILMCHANNEL, o.lightColor[0], o.lightColor[1], o.lightColor[2]);
        return node->illuminate(node->tracer, l, q, node->kind);
    }
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag == KxFRHA_Identifier && item->value)
                *reinterpret_cast<uint32_t*>(item->value) = o.identifier;
            else if (item->tag == KxFRHA_Hollow && item->value)
                *reinterpret_cast<int64_t*>(item->value) = o.hollowAttr;
        }
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class ShadeTest : public testing::Test {
  protected:
    void SetUp() override {
        shtObjects().clear();
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, keepReport, &reports_);
        ASSERT_EQ(KxRegisterRayTracerClass(app_), 1);
        ASSERT_NE(KxClassCreate(0, shtClass, shtDispatcher, 0, KxRCA_Name, "shading test object", KxTAG_END),
                  nullptr);
        tracer_ = KxObjectCreate(KxCLID_RAYTRACER, KxTAG_END);
        ASSERT_NE(tracer_, nullptr);
        t_ = static_cast<KxPictTracer*>(KxInstData(KxClassFind(KxCLID_RAYTRACER), tracer_));
        void* mapper = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
        ASSERT_NE(mapper, nullptr);
        KxSetAttrs(tracer_, KxREA_ChannelMapper, mapper, KxTAG_END);
        KxObjectDelete(mapper);
        ASSERT_NE(t_->prototype, nullptr);
        for (void** s : {&t_->primarySample, &t_->lightSample, &t_->mediumSample, &t_->shadowSample,
                         &t_->accumSample, &t_->deriveSample[0], &t_->deriveSample[1]}) {
            *s = newSample();
            ASSERT_NE(*s, nullptr);
        }
        t_->recursions = 5;
        t_->recursionThreshold = 0;
        t_->brightnessCopy = 1;
        t_->pixelWidth = 0.001;
        t_->infinityDistance = 1e9;
        t_->noProjectionGrid = 1;
        // Root inside list: the eye's node and the sentinel that names no medium.
        sentinel_ = {nullptr, nullptr, t_->mediumSample, 0, nullptr};
        root_ = {&sentinel_, nullptr, t_->mediumSample, 0, nullptr};
        t_->shade.rootInside = &root_;
        base_ = {};
        base_.tracer = t_;
        base_.insideAfter = base_.insideBefore = &root_;
        base_.depth = 1;
        base_.weight[0] = base_.weight[1] = base_.weight[2] = 1;
        t_->shade.frame = &base_;
        KxPictShadeSetup(t_);
    }
    void TearDown() override {
        if (t_) {
            for (KxPictRayGroup* g : {&t_->viewGroup, &t_->secondaryGroup, &t_->shadowGroup}) {
                g->entries = nullptr;
                g->extras = nullptr;
            }
            t_->lightNodes = nullptr;
            t_->shade.rootInside = nullptr;
            t_->shade.frame = nullptr;
            t_->image.channels = nullptr;
            t_->image.channelCount = 0;
            t_->image.accumSource = nullptr;
        }
        for (void* s : samples_)
            KxObjectDelete(s);
        if (tracer_) KxObjectDelete(tracer_);
        for (auto& entry : shtObjects())
            entry.second.eval = nullptr;
        std::vector<void*> objects;
        for (auto& entry : shtObjects())
            objects.push_back(entry.first);
        shtObjects().clear();
        for (void* obj : objects)
            KxObjectDelete(obj);
        KxAppSetErrorHandler(app_, nullptr, nullptr);
        KxAppDelete(app_);
    }
    static void keepReport(const char*, int32_t, const char* text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
    }
    // A begun copy of the prototype that the tracer does not own.
    void* newSample() {
        auto* s = reinterpret_cast<void*>(KxSendMsgA3(t_->prototype, KxRM_COPY, 0, 0, nullptr));
        if (s && !KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr)) {
            KxObjectDelete(s);
            return nullptr;
        }
        if (s) KxSendMsgA3(s, KxRAYSMPM_INITIALIZE, 0, 0, nullptr);
        return s;
    }
    void* ownSample() {
        void* s = newSample();
        if (s) samples_.push_back(s);
        return s;
    }
    // A scripted object; its behaviour lives in shtObjects().
    void* object(const ShtObj& behaviour = {}) {
        void* obj = KxObjectCreate(shtClass, KxTAG_END);
        if (obj) shtObjects()[obj] = behaviour;
        return obj;
    }
    ShtObj& of(void* obj) { return shtObjects()[obj]; }
    // A plane surface z = z whose hits belong to atom.
    void* plane(double z, void* atom, uint32_t flags = 0) {
        ShtObj b;
        b.plane = true;
        b.planeZ = z;
        b.atom = atom;
        b.extFlags = flags;
        return object(b);
    }
    void addExtra(KxPictRayGroup* group, void* surface) {
        extras_.push_back({nullptr, surface});
        rebuildExtras(group);
    }
    void rebuildExtras(KxPictRayGroup* group) {
        for (size_t i = 0; i < extras_.size(); i++)
            extras_[i].next = i + 1 < extras_.size() ? &extras_[i + 1] : nullptr;
        group->extras = extras_.empty() ? nullptr : &extras_[0];
    }
    void addEntry(void* surface) {
        entries_.push_back({nullptr, 0, 0, surface});
        for (size_t i = 0; i < entries_.size(); i++)
            entries_[i].next =
                i + 1 < entries_.size() ? reinterpret_cast<KxBoBaNode*>(&entries_[i + 1]) : nullptr;
        t_->viewGroup.entries = &entries_[0];
    }

    KxApp* app_ = nullptr;
    void* tracer_ = nullptr;
    KxPictTracer* t_ = nullptr;
    KxPictStackNode root_{};
    KxPictStackNode sentinel_{};
    KxPictRayFrame base_{};
    std::vector<void*> samples_;
    std::vector<std::string> reports_;
    std::vector<KxPictExtra> extras_ = std::vector<KxPictExtra>();
    std::vector<KxBoBaEntry> entries_;

  public:
    ShadeTest() { extras_.reserve(16), entries_.reserve(16); }
};
