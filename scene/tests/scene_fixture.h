// Fixture of the scene tests: an application with the level class, and a recording render engine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxraytr.h"
#include "kx/kxgeomask.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxslctblids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxtest.h"

namespace scenetest {

constexpr uint32_t engineClass = 900800;
constexpr uint32_t probeClass = 900801; // a primitive recording what it is sent
constexpr uint32_t filterClass = 900802;
constexpr uint32_t filterMth = 900802000;

// One message the fake engine received.
struct EngineCall {
    uint32_t method;
    int64_t p1;
    int32_t levelType;        // KxFRLA_Type in the tags, -1 when absent
    int64_t identifier;       // KxFRHA_Identifier in the tags, 0 when absent
    KxVECTOR first{}, last{}; // first and last control point of a patch
    double startU = -1, startV = -1;
};

struct Recorded {
    std::vector<EngineCall> engine;
    std::vector<uint32_t> probe;                // methods the probe primitives saw (filtered)
    std::vector<std::vector<uint32_t>> changes; // tag lists of KxMM_CHANGED seen by probes
    int32_t filterAnswer = 1;
    int32_t probePoints = 0; // KxPRIMA_PointCount of every probe
    int32_t probePointType = 10;
    std::vector<KxVECTOR> pointData;           // KxPRIMA_Points of every probe
    int32_t gridU = 0, gridV = 0, closedU = 0; // a probe with gridU > 0 is a surface of that grid
    int64_t failOn = 0;                        // engine method that answers 0
    std::vector<std::pair<uint32_t, int64_t>> wire; // wire updates the probes sent themselves, with argument
    std::vector<std::pair<uint32_t, int64_t>> anim; // animation preparations (tag) and change reports (arg)
};
inline Recorded& rec() {
    static Recorded r;
    return r;
}

inline int64_t engineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (method < 754000 || method > 754999) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* tags = static_cast<KxTagItem*>(args);
    EngineCall c{method, p1, -1, 0};
    if (tags && KxTagFind(KxFRLA_Type, tags)) c.levelType = int32_t(KxTagVal(tags, KxFRLA_Type, 0));
    if (tags) c.identifier = KxTagVal(tags, KxFRHA_Identifier, 0);
    if (auto* cp = tags ? reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxSBS3A_Points, 0)) : nullptr) {
        c.first = cp[0];
        c.last = cp[15];
        c.startU = *reinterpret_cast<const double*>(KxTagVal(tags, KxSBS3A_UOffset, 0));
        c.startV = *reinterpret_cast<const double*>(KxTagVal(tags, KxSBS3A_VOffset, 0));
    }
    rec().engine.push_back(c);
    return rec().failOn == method ? 0 : 1;
}

inline bool probeRecords(uint32_t m) {
    return m == KxPRIMM_MATRIXCHANGED || m == KxPRIMM_INVALIDATEMATRIXCACHE || m == KxMM_CHANGED ||
           m == KxPRIMM_CHILDCHANGED || m == KxPRIMM_BEGINRENDER || m == KxPRIMM_ENDRENDER ||
           m == KxPRIMM_BEGINRENDERGEOMETRY || m == KxPRIMM_ENDRENDERGEOMETRY;
}

inline int64_t probeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && probeRecords(method)) {
        rec().probe.push_back(method);
        if (method == KxMM_CHANGED) {
            std::vector<uint32_t> tags;
            for (auto* t = static_cast<KxTagItem*>(args); t && t->tag; t++)
                tags.push_back(t->tag);
            rec().changes.push_back(tags);
        }
    }
    if (object && method == KxPRIMM_EVALUATEROW) {
        // Grid point (i, j) sits at (i, j, 0).
        auto* row = reinterpret_cast<KxVECTOR*>(p2);
        int32_t j = int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxPRIMA_IndexV, 0));
        for (int32_t i = 0; i < rec().gridU; i++)
            row[i] = KxVECTOR{double(i), double(j), 0};
        return 1;
    }
    if (object && (method == KxPRIMM_UPDATEWIRE || method == KxPRIMM_UPDATEWIRERECURSIVE))
        rec().wire.emplace_back(method, reinterpret_cast<intptr_t>(args));
    if (object && method == KxTTM_PREPANIMTAG)
        rec().anim.emplace_back(method, KxTagVal(static_cast<KxTagItem*>(args), KxTTA_AniTag, 0));
    if (object && method == KxTTM_CHANGEANIMATEDTAGVALUE)
        rec().anim.emplace_back(method, reinterpret_cast<intptr_t>(args));
    if (object && method == KxPRIMM_TANGENTSROW) return 1; // zero handles
    if (object && method == KxPRIMM_EVALUATE) return 0;    // only the points count
    if (object && method == KxRM_GET) {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void* a = reinterpret_cast<void*>(item->value);
            if (a && item->tag == KxPRIMA_PointCount)
                *static_cast<int32_t*>(a) = rec().probePoints;
            else if (a && item->tag == KxPRIMA_PointType)
                *static_cast<int32_t*>(a) = rec().probePointType;
            else if (a && rec().gridU && item->tag == KxPRIMA_Dimensions)
                *static_cast<int32_t*>(a) = 2;
            else if (a && rec().gridU && item->tag == KxPRIMA_HasGeometry)
                *static_cast<int32_t*>(a) = 1;
            else if (a && rec().gridU && item->tag == KxPRIMA_CountU)
                *static_cast<int32_t*>(a) = rec().gridU;
            else if (a && rec().gridU && item->tag == KxPRIMA_CountV)
                *static_cast<int32_t*>(a) = rec().gridV;
            else if (a && rec().gridU && item->tag == KxPRIMA_ClosedU)
                *static_cast<int32_t*>(a) = rec().closedU;
            else if (a && rec().gridU && item->tag == KxPRIMA_ClosedV)
                *static_cast<int32_t*>(a) = 0;
            else if (a && item->tag == KxPRIMA_Points)
                *static_cast<KxVECTOR**>(a) = rec().pointData.empty() ? nullptr : rec().pointData.data();
            else if (KxInheritTag(cl, obj, KxRM_GET, item))
                result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

inline int64_t filterDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (method == filterMth) return rec().filterAnswer;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class SceneTest : public testing::Test {
  protected:
    void SetUp() override {
        rec() = Recorded{};
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterLevelClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), engineClass, engineDispatcher, 0, KxRCA_Name,
                                "fakeengine", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), probeClass, probeDispatcher, 0, KxRCA_Name,
                                "probe", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), filterClass, filterDispatcher, 0, KxRCA_Name, "filter",
                                KxTAG_END),
                  nullptr);
        engine_ = KxObjectCreate(engineClass, KxTAG_END);
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override {
        for (void* o : owned_)
            KxObjectDelete(o);
        if (engine_) KxObjectDelete(engine_);
        KxAppDelete(app_);
    }
    void* keep(void* o) {
        if (o) owned_.push_back(o);
        return o;
    }
    void* level(const char* name = nullptr, int32_t type = 0) {
        return name ? KxObjectCreate(KxCLID_LEVEL, KxRA_Name, name, KxLEVA_Boolean, type, KxTAG_END)
                    : KxObjectCreate(KxCLID_LEVEL, KxLEVA_Boolean, type, KxTAG_END);
    }
    void* probe(const char* name = "probe") { return KxObjectCreate(probeClass, KxRA_Name, name, KxTAG_END); }

    KxApp* app_ = nullptr;
    void* engine_ = nullptr;
    std::vector<void*> owned_;
};

inline KxVECTOR vec(double x, double y, double z) {
    return KxVECTOR{x, y, z};
}

} // namespace scenetest
