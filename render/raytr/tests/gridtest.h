// Fixture of the ray group, projection grid and scene hit tests: an application per test, a ball surface
// class that answers the sphere, mask, flag, view-data and hit messages, and a zero-filled tracer record
// with its pools and ray records.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxsupp.h"
#include "kx/kxsuppids.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfids.h"
#include "kxrtgrid.h"
#include "kxrtint.h"

inline constexpr uint32_t gridBallClass = 900406;

// Instance data of a test ball.
struct GridBall {
    double c[3];
    double r;
    int32_t flags;
    int32_t extOffset;
    int32_t noView;   // the view-data query answers 0
    int32_t noMask;   // no mask points
    int32_t complexity;
    int32_t hitCalls; // hit messages received
    KxVECTOR mask[8]; // corners of the box around the ball
    KxVECTOR* ownMask; // replaces the box corners when set
    int32_t ownCount;
};

inline GridBall* gridBallOf(KxClass* cl, void* obj) {
    return static_cast<GridBall*>(KxInstData(cl, obj));
}

// Nearest root of the ray's line with the ball beyond lo; false when none before hi.
inline bool gridBallRoot(const GridBall* b, const KxRay* ray, double lo, double hi, double* t) {
    double ox = ray->origin.x - b->c[0], oy = ray->origin.y - b->c[1], oz = ray->origin.z - b->c[2];
    double bb = ox * ray->dir.x + oy * ray->dir.y + oz * ray->dir.z;
    double cc = ox * ox + oy * oy + oz * oz - b->r * b->r;
    double d = bb * bb - cc;
    if (d < 0) return false;
    double s = std::sqrt(d);
    for (double root : {-bb - s, -bb + s})
        if (root > lo && root < hi) {
            *t = root;
            return true;
        }
    return false;
}

inline int64_t gridBallDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: {
        void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (o) gridBallOf(cl, o)->extOffset = 0xffff;
        return reinterpret_cast<intptr_t>(o);
    }
    case KxRM_GET: {
        GridBall* b = gridBallOf(cl, obj);
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (!item->value) continue;
            if (item->tag == KxSURFA_Mask)
                *reinterpret_cast<KxVECTOR**>(item->value) = b->noMask ? nullptr : (b->ownMask ? b->ownMask : b->mask);
            else if (item->tag == KxSURFA_MaskPoints)
                *reinterpret_cast<int32_t*>(item->value) = b->noMask ? 0 : (b->ownMask ? b->ownCount : 8);
            else if (item->tag == KxSURFA_Cog)
                *reinterpret_cast<KxVECTOR*>(item->value) = {b->c[0], b->c[1], b->c[2]};
            else if (item->tag == KxSURFA_Complexity)
                *reinterpret_cast<int32_t*>(item->value) = b->complexity;
        }
        return 1;
    }
    case KxSURFM_GETCOGRAD: {
        GridBall* b = gridBallOf(cl, obj);
        *reinterpret_cast<double*>(p1) = b->r;
        std::memcpy(args, b->c, sizeof(b->c));
        return 1;
    }
    case KxSURFM_GETFLAGS: return gridBallOf(cl, obj)->flags;
    case KxSURFM_GETEXTOFFSET: return gridBallOf(cl, obj)->extOffset;
    case KxSURFM_SETEXTOFFSET: gridBallOf(cl, obj)->extOffset = int32_t(reinterpret_cast<intptr_t>(args)); return 1;
    case KxSURFM_QUERYPOSDATA:
    case KxSURFM_QUERYAXDATA:
    case KxSURFM_QUERYSHADOWDATA: return gridBallOf(cl, obj)->noView ? 0 : int64_t(sizeof(KxSurfViewData));
    case KxSURFM_INITPOSDATA:
    case KxSURFM_INITAXDATA:
    case KxSURFM_INITSHADOWDATA: {
        GridBall* b = gridBallOf(cl, obj);
        KxVECTOR pos{0, 0, 0};
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxSURFA_ViewPos && item->value) pos = *reinterpret_cast<KxVECTOR*>(item->value);
        double dx = b->c[0] - pos.x, dy = b->c[1] - pos.y, dz = b->c[2] - pos.z;
        double key = std::sqrt(dx * dx + dy * dy + dz * dz) - b->r;
        reinterpret_cast<KxSurfViewData*>(p2)->minDist = key > 0 ? key : 0;
        return 1;
    }
    case KxSURFM_RAYHIT:
    case KxSURFM_RAYHITOPT:
    case KxSURFM_RAYHITOPTM:
    case KxSURFM_AXHITOPT: {
        GridBall* b = gridBallOf(cl, obj);
        auto* ray = static_cast<KxRay*>(args);
        b->hitCalls++;
        double t;
        if (!gridBallRoot(b, ray, ray->minDist > 1e-9 ? ray->minDist : 1e-9, ray->best->dist, &t)) return 0;
        ray->scratch->dist = t;
        ray->scratch->point = {ray->origin.x + t * ray->dir.x, ray->origin.y + t * ray->dir.y,
                               ray->origin.z + t * ray->dir.z};
        return 1;
    }
    case KxSURFM_LIGHTHIT:
    case KxSURFM_LIGHTHITOPT:
    case KxSURFM_LIGHTHITOPTM: {
        GridBall* b = gridBallOf(cl, obj);
        auto* ray = static_cast<KxRay*>(args);
        b->hitCalls++;
        double t;
        return gridBallRoot(b, ray, 1e-9, ray->best->dist, &t) ? 1 : 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// A nearest hit found by testing every ball.
struct GridRef {
    int32_t index = -1;
    double dist = 1e30;
};

class GridTest : public testing::Test {
  public:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxRegisterRememberClass(app_);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, gridBallClass, gridBallDispatcher, int32_t(sizeof(GridBall)),
                                KxRCA_Name, "gridball", KxTAG_END),
                  nullptr);
        t_ = static_cast<KxPictTracer*>(KxAllocMem(sizeof(KxPictTracer), KxMEMF_CLEAR));
        ASSERT_NE(t_, nullptr);
        for (int32_t i = 0; i < KxPictPOOL_COUNT; i++) {
            void* pool = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, 100000, KxREMA_Limit, 300, KxTAG_END);
            ASSERT_NE(pool, nullptr);
            t_->pools[i].pool = pool;
            KxGetAttrs(pool, KxREMA_Allocator, &t_->pools[i].alloc, KxTAG_END);
        }
        KxRay** rays[5] = {&t_->eyeRay, &t_->lightRay, &t_->queryRay, &t_->insideRay, &t_->projRay};
        for (int32_t i = 0; i < 5; i++) {
            rays_[i] = KxRay{};
            rays_[i].best = &hits_[i][0];
            rays_[i].scratch = &hits_[i][1];
            rays_[i].tracer = t_;
            *rays[i] = &rays_[i];
        }
        t_->world = this; // any non-null world
        t_->infinityDistance = 1e30;
        t_->recursions = 4;
        t_->options = 0x6;
    }
    void TearDown() override {
        if (t_) {
            KxPictGridFree(&t_->viewGroup.grid);
            if (t_->hulls) {
                KxPictHullCacheFree(t_->hulls);
                KxFreeMem(t_->hulls);
            }
            for (int32_t i = 0; i < KxPictPOOL_COUNT; i++)
                if (t_->pools[i].pool) KxObjectDelete(t_->pools[i].pool);
            KxFreeMem(t_);
        }
        for (void* o : balls_)
            KxObjectDelete(o);
        balls_.clear();
        KxFreeMem(surfaces_);
        KxAppDelete(app_);
    }
    void* ball(double x, double y, double z, double r, int32_t flags = 0) {
        void* o = KxObjectCreate(gridBallClass, KxTAG_END);
        EXPECT_NE(o, nullptr);
        GridBall* b = data(o);
        b->c[0] = x;
        b->c[1] = y;
        b->c[2] = z;
        b->r = r;
        b->flags = flags;
        b->complexity = 0;
        for (int32_t i = 0; i < 8; i++)
            b->mask[i] = {x + ((i & 1) ? r : -r), y + ((i & 2) ? r : -r), z + ((i & 4) ? r : -r)};
        balls_.push_back(o);
        return o;
    }
    static GridBall* data(void* o) { return gridBallOf(KxClassFind(gridBallClass), o); }
    // The tracer's surface array and the view group's entry list from the balls made so far.
    void useBalls() {
        KxFreeMem(surfaces_);
        surfaces_ = static_cast<void**>(KxAllocMem(sizeof(void*) * (balls_.size() + 1), KxMEMF_CLEAR));
        for (size_t i = 0; i < balls_.size(); i++)
            surfaces_[i] = balls_[i];
        t_->surfArray = surfaces_;
        t_->surfCount = int32_t(balls_.size());
        t_->viewGroup.entries = entries(&t_->pools[KxPictPOOL_ENTRY].alloc);
    }
    KxBoBaEntry* entries(KxAllocator* a) {
        KxBoBaEntry* head = nullptr;
        for (size_t i = balls_.size(); i-- > 0;) {
            auto* e = static_cast<KxBoBaEntry*>(a->alloc(a->userData, sizeof(KxBoBaEntry), int32_t(KxMEMF_CLEAR), a));
            e->child = balls_[i];
            e->next = reinterpret_cast<KxBoBaNode*>(head);
            head = e;
        }
        return head;
    }
    static void aim(KxRay* ray, KxVECTOR o, KxVECTOR d, double best = 1e30) {
        double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        ray->origin = o;
        ray->dir = {d.x / l, d.y / l, d.z / l};
        ray->best->dist = best;
        ray->minDist = 0;
        ray->minDistance = 0;
    }
    GridRef brute(const KxRay* ray, int32_t skipFlags = 0) const {
        GridRef ref;
        ref.dist = ray->best->dist;
        for (size_t i = 0; i < balls_.size(); i++) {
            const GridBall* b = gridBallOf(KxClassFind(gridBallClass), balls_[i]);
            if (b->r <= 1e-12 || (b->flags & skipFlags)) continue;
            double t;
            if (gridBallRoot(b, ray, 1e-9, ref.dist, &t)) {
                ref.dist = t;
                ref.index = int32_t(i);
            }
        }
        return ref;
    }
    int32_t indexOf(void* surface) const {
        for (size_t i = 0; i < balls_.size(); i++)
            if (balls_[i] == surface) return int32_t(i);
        return -1;
    }

    KxApp* app_ = nullptr;
    KxPictTracer* t_ = nullptr;
    KxRay rays_[5]{};
    KxRayHit hits_[5][2]{};
    std::vector<void*> balls_;
    void** surfaces_ = nullptr;
};
