// Shared helpers of the surface tests: an arena allocator, ray records with their two hit records, a
// small test ball surface on the raytrace surface class, and a fixture with an application per test.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxsurf.h"
#include "kxtest.h"

// Every block lives until the arena goes, as with a render's allocator.
struct SurfTestArena {
    KxAllocator alloc{};
    std::vector<void*> blocks;
    int32_t refuseAfter = -1; // refuse allocations once this many were made (-1: never)
    SurfTestArena() {
        alloc.alloc = &SurfTestArena::allocFn;
        alloc.free = nullptr;
        alloc.userData = this;
    }
    ~SurfTestArena() {
        for (void* b : blocks) std::free(b);
    }
    SurfTestArena(const SurfTestArena&) = delete;
    SurfTestArena& operator=(const SurfTestArena&) = delete;
    static void* allocFn(void* user, uint64_t size, int32_t flags, KxAllocator*) {
        auto* a = static_cast<SurfTestArena*>(user);
        if (a->refuseAfter >= 0 && int32_t(a->blocks.size()) >= a->refuseAfter) return nullptr;
        void* b = std::malloc(size ? size : 1);
        if (!b) return nullptr;
        if (flags & KxMEMF_CLEAR) std::memset(b, 0, size);
        a->blocks.push_back(b);
        return b;
    }
};

// A ray record with its best and scratch hit records (room for enlarged hits).
struct SurfTestRay {
    KxRay ray{};
    alignas(16) unsigned char hits[2][512]{};
    SurfTestRay(KxVECTOR origin = {0, 0, 0}, KxVECTOR dir = {0, 0, 1}, double limit = 1e30) {
        ray.best = reinterpret_cast<KxRayHit*>(hits[0]);
        ray.scratch = reinterpret_cast<KxRayHit*>(hits[1]);
        set(origin, dir, limit);
    }
    // A fresh ray: unit direction, best distance at the limit, first search.
    void set(KxVECTOR origin, KxVECTOR dir, double limit = 1e30) {
        double l = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        ray.dir = {dir.x / l, dir.y / l, dir.z / l};
        ray.origin = origin;
        ray.best->dist = limit;
        ray.minDist = 0;
        ray.continued = 0;
        ray.axesValid = 0;
        ray.fromSurface = nullptr;
    }
    // The tracer's swap after an accepted hit.
    void swap() { std::swap(ray.best, ray.scratch); }
};

// Acceptance callbacks: accept at once, reject everything, count and reject.
inline intptr_t surfTestAcceptAll(void*, void*, KxRay*) {
    return 1;
}
inline intptr_t surfTestRejectAll(void*, void*, KxRay*) {
    return 0;
}

// ---- a test ball: the sphere |p - centre| = radius on class 406 ----

inline constexpr uint32_t KxCLID_SURFTESTBALL = 900610;
inline constexpr uint32_t KxSTBALLA_Centre = 900610500; // C/S KxVECTOR*
inline constexpr uint32_t KxSTBALLA_Radius = 900610501; // C/S double*

struct SurfTestBallData {
    KxVECTOR centre;
    double radius;
};
inline KxClass* surfTestBallClass = nullptr;
inline int32_t surfTestBallOffset = 0; // class 406's data offset

inline SurfTestBallData* surfTestBallOf(void* obj) {
    return static_cast<SurfTestBallData*>(KxInstData(surfTestBallClass, obj));
}

// b and d of t^2 - 2 b t + c = 0 for the ray from o along dir.
inline void surfTestBallEq(void* obj, const KxVECTOR& o, const KxVECTOR& dir, double* b, double* d) {
    SurfTestBallData* s = surfTestBallOf(obj);
    KxVECTOR oc{s->centre.x - o.x, s->centre.y - o.y, s->centre.z - o.z};
    *b = oc.x * dir.x + oc.y * dir.y + oc.z * dir.z;
    double c = oc.x * oc.x + oc.y * oc.y + oc.z * oc.z - s->radius * s->radius;
    *d = *b * *b - c;
}

inline int64_t surfTestBallHit(void* obj, uint32_t method, KxRay* ray) {
    double b, d;
    int32_t concave = KxSendMsgA3(obj, KxSURFM_GETHOLLOWNESS, 0, 0, nullptr) ? 1 : 0;
    int32_t off = surfTestBallOffset;
    switch (method) {
    case KxSURFM_RAYHIT: surfTestBallEq(obj, ray->origin, ray->dir, &b, &d); return KxSurfRootsRayHit(obj, off, ray, 1, b, d, concave);
    case KxSURFM_RAYHITOPT: surfTestBallEq(obj, {0, 0, 0}, ray->dir, &b, &d); return KxSurfRootsOptHit(obj, off, ray, 1, b, d, concave);
    case KxSURFM_RAYHITOPTM: surfTestBallEq(obj, {0, 0, 0}, ray->dir, &b, &d); return KxSurfRootsOptMHit(obj, off, ray, 1, b, d, concave);
    case KxSURFM_AXHITOPT:
        surfTestBallEq(obj, {ray->origin.x, ray->origin.y, 0}, {0, 0, 1}, &b, &d);
        return KxSurfRootsAxHit(obj, off, ray, b, d, concave);
    default: surfTestBallEq(obj, ray->origin, ray->dir, &b, &d); return KxSurfRootsLightHit(obj, off, ray, 1, b, d, concave);
    }
}

inline int64_t surfTestBallSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    SurfTestBallData* s = surfTestBallOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        bool set = method == KxRM_SET || method == KxRM_CREATE;
        if (item->tag == KxSTBALLA_Centre || (!set && item->tag == KxSURFA_Cog)) {
            if (v && set) s->centre = *reinterpret_cast<const KxVECTOR*>(v);
            if (v && !set) *reinterpret_cast<KxVECTOR*>(v) = s->centre;
            continue;
        }
        if (item->tag == KxSTBALLA_Radius || (!set && item->tag == KxSURFA_Radius)) {
            if (v && set) s->radius = *reinterpret_cast<const double*>(v);
            if (v && !set) *reinterpret_cast<double*>(v) = s->radius;
            continue;
        }
        if (method == KxRM_CREATE) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

inline int64_t surfTestBallDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                      KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: {
        void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (o) surfTestBallSetGet(cl, o, KxRM_CREATE, args);
        return reinterpret_cast<intptr_t>(o);
    }
    case KxRM_SET:
    case KxRM_GET: return surfTestBallSetGet(cl, obj, method, args);
    case KxSURFM_RAYHIT:
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM:
    case KxSURFM_AXHITOPT:
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM: return surfTestBallHit(obj, method, static_cast<KxRay*>(args));
    case KxSURFM_EVALUATESURFACEPOINT: {
        // The outward normal into the normal channel, the point into the coordinates channel.
        auto* ray = reinterpret_cast<KxRay*>(p1);
        SurfTestBallData* s = surfTestBallOf(obj);
        auto idx = [](uint32_t clid) {
            return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
        };
        auto slot = [args](int32_t i) {
            return i > 0 && args ? *reinterpret_cast<KxVECTOR**>(static_cast<char*>(args) + i) : nullptr;
        };
        if (ray && ray->best) {
            const KxVECTOR& p = ray->best->point;
            if (KxVECTOR* n = slot(idx(KxCLID_NORMALCHANNEL)))
                *n = {(p.x - s->centre.x) / s->radius, (p.y - s->centre.y) / s->radius, (p.z - s->centre.z) / s->radius};
            if (KxVECTOR* c = slot(idx(KxCLID_ASCCHANNEL))) *c = p;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// Registers the surface classes and the test ball. 1, or 0.
inline int32_t surfTestRegisterBall(KxApp* app) {
    if (!KxRegisterSurfClass(app)) return 0;
    // KxClassCreate answers the class when it exists already.
    KxClass* cl = KxClassCreate(int32_t(KxCLID_SURFACE), KxCLID_SURFTESTBALL, surfTestBallDispatcher,
                                int32_t(sizeof(SurfTestBallData)), KxRCA_Name, "surftestball", KxTAG_END);
    if (!cl) return 0;
    surfTestBallClass = cl;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_DataOffset, &surfTestBallOffset, KxTAG_END);
    return 1;
}

// A test ball from the arena (or KxAllocMem when arena is null).
inline void* surfTestBall(SurfTestArena* arena, KxVECTOR centre, double radius) {
    return KxAltObjectCreate(KxCLID_SURFTESTBALL, arena ? &arena->alloc : nullptr, KxSTBALLA_Centre, &centre,
                             KxSTBALLA_Radius, &radius, KxTAG_END);
}

// ---- a byte stream: typed writes as bytes, so any cut of a written stream can be read back ----

inline constexpr uint32_t KxCLID_SURFTESTSTREAM = 900611;
struct SurfTestStreamState {
    std::string bytes;
    size_t pos = 0;
};
inline int64_t surfTestStreamDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                        KxMsgArgs args) {
    auto* st = *static_cast<SurfTestStreamState**>(KxInstData(cl, obj));
    auto put = [st](const void* p, size_t n) {
        st->bytes.append(static_cast<const char*>(p), n);
        return int64_t(1);
    };
    auto get = [st](void* p, size_t n) {
        if (!p || st->pos + n > st->bytes.size()) return int64_t(0);
        std::memcpy(p, st->bytes.data() + st->pos, n);
        st->pos += n;
        return int64_t(1);
    };
    auto word = reinterpret_cast<intptr_t>(args);
    switch (method) {
    case KxFM_WRITELONG: {
        auto v = int32_t(word);
        return put(&v, 4);
    }
    case KxFM_WRITEWORD: {
        auto v = int16_t(word);
        return put(&v, 2);
    }
    case KxFM_WRITEBYTE: {
        auto v = int8_t(word);
        return put(&v, 1);
    }
    case KxFM_WRITEFLOAT: return args ? put(args, 8) : 0;
    case KxFM_READLONG: return get(args, 4);
    case KxFM_READWORD: return get(args, 2);
    case KxFM_READBYTE: return get(args, 1);
    case KxFM_READFLOAT: return get(args, 8);
    case KxFM_WRITE:
    case KxFM_READ: {
        auto* tags = static_cast<KxTagItem*>(args);
        auto* buf = reinterpret_cast<char*>(KxTagVal(tags, KxFIA_Buffer, 0));
        auto size = KxTagVal(tags, KxFIA_Size, 0);
        if (!buf || size < 0) return 0;
        return method == KxFM_WRITE ? put(buf, size_t(size)) : get(buf, size_t(size));
    }
    case KxFM_FWRITE:
    case KxFM_FREAD: {
        if (p1 < 0 || p2 < 0 || !args) return 0;
        size_t n = size_t(p1) * size_t(p2);
        int64_t ok = method == KxFM_FWRITE ? put(args, n) : get(args, n);
        return ok ? p2 : 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
// A stream object over state (the class is made when missing).
inline void* surfTestStream(SurfTestStreamState* state) {
    // KxClassCreate answers the class when it exists already.
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_SURFTESTSTREAM, surfTestStreamDispatcher, 8, KxRCA_Name,
                                "surfteststream", KxTAG_END);
    if (!cl) return nullptr;
    void* obj = KxObjectCreate(KxCLID_SURFTESTSTREAM, KxTAG_END);
    if (obj) *static_cast<SurfTestStreamState**>(KxInstData(cl, obj)) = state;
    return obj;
}

// Writes each tag with the object's class tag writer; true when every write succeeded.
inline bool surfTestWriteTags(uint32_t clid, void* stream, KxTagItem* tags) {
    for (KxTagItem* t = tags; t->tag != KxTAG_END; t++)
        if (!KxSendClassMsgA3(clid, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(stream),
                              reinterpret_cast<intptr_t>(tags), t))
            return false;
    return true;
}
// Reads tags until the stream ends; false at a failing read. out gets the items read.
inline bool surfTestReadTags(uint32_t clid, void* stream, SurfTestStreamState* st, KxAllocator* alloc,
                             std::vector<KxTagItem>* out) {
    while (st->pos < st->bytes.size()) {
        int32_t id = 0;
        if (!KxSendMsgA3(stream, KxFM_READLONG, 0, 0, &id)) return false;
        KxTagItem item{uint32_t(id), 0, 0};
        if (!KxSendClassMsgA3(clid, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(stream),
                              reinterpret_cast<intptr_t>(alloc), &item))
            return false;
        out->push_back(item);
    }
    out->push_back({KxTAG_END, 0, 0});
    return true;
}

// An application per test, the surface classes and the test ball registered, reports kept.
class SurfTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, keepReport, &reports_);
        ASSERT_EQ(surfTestRegisterBall(app_), 1);
    }
    void TearDown() override {
        for (void* o : objects_) KxObjectDelete(o);
        KxAppSetErrorHandler(app_, nullptr, nullptr);
        KxAppDelete(app_);
    }
    static void keepReport(const char*, int32_t, const char* text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
    }
    bool reported(const std::string& part) const {
        for (const auto& r : reports_)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
    // An object deleted at the end of the test.
    void* keep(void* o) {
        if (o) objects_.push_back(o);
        return o;
    }
    KxApp* app_ = nullptr;
    SurfTestArena arena_;
    std::vector<void*> objects_;
    std::vector<std::string> reports_;
};
