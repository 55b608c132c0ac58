// Shared fixture of the triangle and patch surface tests: an application per test, a ray record with two
// hit buffers, an accepting callback, view data blocks, a ray sample and a parent object for culling.
#pragma once

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kxtest.h"

inline constexpr uint32_t triParentClass = 900719; // a parent answering its invert flag and inside test

inline int64_t triParentInside = 0;
inline int64_t triParentInvert = 0;
inline int32_t triAccepted = 0;

inline int64_t triParentDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    if (method == KxFROM_ISINSIDE) return triParentInside;
    if (method == KxRM_GET) {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxFROA_Invert && item->value) *reinterpret_cast<int64_t*>(item->value) = triParentInvert;
        return 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

inline intptr_t triAcceptAll(void*, void*, KxRay*) {
    triAccepted++;
    return 1;
}

inline KxVECTOR triUnit(KxVECTOR v) {
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

class TriTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, triParentClass, triParentDispatcher, 0, KxRCA_Name, "triparent",
                                KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        triParentInside = triParentInvert = 0;
        triAccepted = 0;
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        objects_.clear();
        KxAppDelete(app_);
    }
    // Sizes of class 406's records after the classes registered; the ray's two hit buffers.
    void prepareRay() {
        int32_t hitSize = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &hitSize, KxTAG_END);
        ASSERT_GE(hitSize, int32_t(sizeof(KxRayHit)));
        hits_[0].assign(size_t(hitSize), 0);
        hits_[1].assign(size_t(hitSize), 0);
        ray_ = KxRay{};
        ray_.best = reinterpret_cast<KxRayHit*>(hits_[0].data());
        ray_.scratch = reinterpret_cast<KxRayHit*>(hits_[1].data());
        ray_.accept = triAcceptAll;
        ray_.deriveStep = 1e-3;
    }
    // A new ray: best at infinity, axes to be computed.
    void aim(KxVECTOR origin, KxVECTOR dir, double best = 1e30, double minDist = 0) {
        ray_.origin = origin;
        ray_.dir = triUnit(dir);
        ray_.best->dist = best;
        ray_.scratch->dist = -12345;
        ray_.minDist = minDist;
        ray_.axesValid = 0;
        ray_.fromSurface = nullptr;
    }
    int64_t hit(void* obj, uint32_t method, void* data = nullptr) {
        return KxSendMsgA3(obj, method, reinterpret_cast<intptr_t>(data), 0, &ray_);
    }
    // A zero-filled view data block of the class's size, initialised with the view or light position.
    double* block(uint32_t clid, void* obj, uint32_t sizeAttr, uint32_t init, KxVECTOR pos = {0, 0, 0}) {
        int32_t size = 0;
        KxGetClassAttrs(clid, sizeAttr, &size, KxTAG_END);
        EXPECT_GE(size, int32_t(sizeof(KxSurfViewData)));
        blocks_.emplace_back(size_t(size > 0 ? size : 8) / 8 + 1, 0.0);
        double* b = blocks_.back().data();
        int64_t tags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&pos), 0, 0};
        EXPECT_EQ(KxSendMsgA3(obj, init, 0, reinterpret_cast<intptr_t>(b), tags), 1);
        return b;
    }
    static double minDistOf(double* block) { return reinterpret_cast<KxSurfViewData*>(block)->minDist; }
    void* keep(void* obj) {
        if (obj) objects_.push_back(obj);
        return obj;
    }
    void* parent() { return keep(KxObjectCreate(triParentClass, KxTAG_END)); }
    // A begun ray sample of width 1; the value of a static channel by class id.
    void* sample() {
        void* s = keep(KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END));
        EXPECT_NE(s, nullptr);
        if (s) EXPECT_EQ(KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
        return s;
    }
    static double* channel(void* sample, uint32_t clid) {
        auto index = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
        return index && sample ? *reinterpret_cast<double**>(static_cast<char*>(sample) + index) : nullptr;
    }
    // Own hit data after the base record of class 406.
    static double* own(KxRayHit* hit) {
        int32_t base = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_HitSize, &base, KxTAG_END);
        return reinterpret_cast<double*>(reinterpret_cast<char*>(hit) + base);
    }
    // Moves the accepted scratch record into best, as the tracer does.
    void swapHits() { std::swap(ray_.best, ray_.scratch); }

    // Reference: the ray's line against triangle a, b, c (Moller-Trumbore); t and the weights of b and c.
    static bool refTriangle(const KxVECTOR& o, const KxVECTOR& d, const KxVECTOR& a, const KxVECTOR& b,
                            const KxVECTOR& c, double* t, double* wb, double* wc) {
        KxVECTOR e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        KxVECTOR p{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
        double det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
        if (std::fabs(det) < 1e-14) return false;
        KxVECTOR s{o.x - a.x, o.y - a.y, o.z - a.z};
        double u = (s.x * p.x + s.y * p.y + s.z * p.z) / det;
        KxVECTOR q{s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x};
        double v = (d.x * q.x + d.y * q.y + d.z * q.z) / det;
        *t = (e2.x * q.x + e2.y * q.y + e2.z * q.z) / det;
        *wb = u;
        *wc = v;
        return u >= 0 && v >= 0 && u + v <= 1;
    }

    KxApp* app_ = nullptr;
    KxRay ray_{};
    std::vector<char> hits_[2];
    std::vector<std::vector<double>> blocks_;
    std::vector<void*> objects_;
};
