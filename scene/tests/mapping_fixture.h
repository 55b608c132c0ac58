// Fixture of the mapping tests: the shape fixture with every mapping class registered and a render engine
// that records the messages, class ids and tags it is sent (vectors, numbers and names copied).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kx/kxfrbaseids.h"
#include "kx/kxmapping.h"
#include "kx/kxmat.h"
#include "kx/kxmatids.h"
#include "shape_fixture.h"

namespace maptest {

using scenetest::vec;
using shapetest::near;
using shapetest::show;

constexpr uint32_t mapEngineClass = 900830;

struct MapCall {
    uint32_t method;
    int64_t p1;
    std::vector<uint32_t> order;
    std::map<uint32_t, int64_t> value;
    std::map<uint32_t, KxVECTOR> vector;
    std::map<uint32_t, double> number;
    std::map<uint32_t, std::string> text;
    bool textNull(uint32_t t) const { return value.count(t) && value.at(t) == 0; }
};

struct MapEngineState {
    std::vector<MapCall> calls;
    bool transform = false; // answers KxFRM_GETTRANSFORM with matrix
    KxMATRIX matrix{};
    uint32_t refuse = 0; // method answered 0
    KxMATRIX lastPushed{};
};
inline MapEngineState& mapEngine() {
    static MapEngineState s;
    return s;
}

inline bool mapVectorTag(uint32_t t) {
    switch (t) {
    case KxFRMPARA_Center:
    case KxFRMPARA_A:
    case KxFRMPARA_B:
    case KxFRMPARA_C:
    case KxFRMPYRA_Center:
    case KxFRMPYRA_A:
    case KxFRMPYRA_B:
    case KxFRMPYRA_C:
    case KxFRMSPHA_Center:
    case KxFRMSPHA_A:
    case KxFRMSPHA_B:
    case KxFRMSPHA_C:
    case KxFRMCYLA_Center:
    case KxFRMCYLA_A:
    case KxFRMCYLA_B:
    case KxFRMCYLA_C:
    case KxFRMDISKA_Center:
    case KxFRMDISKA_A:
    case KxFRMDISKA_B:
    case KxFRMDISKA_C:
    case KxFRMCUBEA_Center:
    case KxFRMCUBEA_A:
    case KxFRMCUBEA_B:
    case KxFRMCUBEA_C: return true;
    default: return false;
    }
}
inline bool mapNumberTag(uint32_t t) {
    return t == KxFRMCYLA_As || t == KxFRMCYLA_Ae || t == KxFRMDISKA_As || t == KxFRMDISKA_Ae ||
           t == KxFRMA_Scope || t == KxFRMA_FadeX || t == KxFRMA_FadeY || t == KxFRMA_FadeZ;
}
inline bool mapTextTag(uint32_t t) {
    return t == KxFRMA_SourceName || t == KxFRMCHMOVEA_Channel ||
           (t >= KxFRMCUBEA_MatFront && t <= KxFRMCUBEA_MatRight);
}

inline int64_t mapEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    if (method < 754000 || method > 754999) return KxInheritA3(cl, obj, method, p1, p2, args);
    MapEngineState& s = mapEngine();
    MapCall c{method, p1, {}, {}, {}, {}, {}};
    if (method == KxFRM_GETTRANSFORM) {
        if (s.transform && args) *static_cast<KxMATRIX*>(args) = s.matrix;
    } else if (method == KxFRM_BEGINTRANSFORM) {
        if (args) s.lastPushed = *static_cast<KxMATRIX*>(args);
    } else {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* t = cursor ? KxTagNext(&cursor) : nullptr) {
            c.order.push_back(t->tag);
            c.value[t->tag] = t->value;
            if (!t->value) continue;
            if (mapVectorTag(t->tag)) c.vector[t->tag] = *reinterpret_cast<const KxVECTOR*>(t->value);
            if (mapNumberTag(t->tag)) c.number[t->tag] = *reinterpret_cast<const double*>(t->value);
            if (mapTextTag(t->tag)) c.text[t->tag] = reinterpret_cast<const char*>(t->value);
        }
    }
    s.calls.push_back(c);
    if (method == s.refuse) return 0;
    if (method == KxFRM_GETTRANSFORM) return s.transform ? 1 : 0;
    return 1;
}

// A level that keeps the wire updates its children ask of it.
constexpr uint32_t wireLevelClass = 900832;
inline std::vector<std::pair<uint32_t, int64_t>>& levelWire() {
    static std::vector<std::pair<uint32_t, int64_t>> w;
    return w;
}
inline int64_t wireLevelDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && (method == KxPRIMM_UPDATEWIRERECURSIVE || method == KxPRIMM_MATERIALMAPCHANGED))
        levelWire().emplace_back(method, reinterpret_cast<intptr_t>(args));
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class MappingTest : public shapetest::ShapeTest {
  protected:
    void SetUp() override {
        shapetest::ShapeTest::SetUp();
        mapEngine() = MapEngineState{};
        ASSERT_EQ(KxRegisterCubeClass(app_), 1);
        ASSERT_EQ(KxRegisterPyramidClass(app_), 1);
        ASSERT_EQ(KxRegisterSphereClass(app_), 1);
        ASSERT_EQ(KxRegisterCylinderClass(app_), 1);
        ASSERT_EQ(KxRegisterEllipseClass(app_), 1);
        if (withBindings()) ASSERT_EQ(KxRegisterMappingEffectBindings(app_), 1);
        ASSERT_EQ(KxRegisterParallelMappingClass(app_), 1);
        ASSERT_EQ(KxRegisterPyramidMappingClass(app_), 1);
        ASSERT_EQ(KxRegisterSphereMappingClass(app_), 1);
        ASSERT_EQ(KxRegisterCylinderMappingClass(app_), 1);
        ASSERT_EQ(KxRegisterDiskMappingClass(app_), 1);
        ASSERT_EQ(KxRegisterCubeMappingClass(app_), 1);
        ASSERT_EQ(KxRegisterDefaultMappingClass(app_), 1);
        ASSERT_EQ(KxRegisterAtmosphereClass(app_), 1);
        ASSERT_EQ(KxRegisterMeshMappingClass(app_), 1);
        if (!KxClassFind(mapEngineClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), mapEngineClass, mapEngineDispatcher, 0, KxRCA_Name,
                                    "mapengine", KxTAG_END),
                      nullptr);
        if (!KxClassFind(wireLevelClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_LEVEL), wireLevelClass, wireLevelDispatcher, 0, KxRCA_Name,
                                    "wirelevel", KxTAG_END),
                      nullptr);
        levelWire().clear();
        mapEngine_ = KxObjectCreate(mapEngineClass, KxTAG_END);
        ASSERT_NE(mapEngine_, nullptr);
    }
    void TearDown() override {
        if (mapEngine_) KxObjectDelete(mapEngine_);
        shapetest::ShapeTest::TearDown();
    }
    virtual bool withBindings() const { return true; }
    void* make(uint32_t clid, const char* name = nullptr) {
        return keep(name ? KxObjectCreate(clid, KxRA_Name, name, KxTAG_END)
                         : KxObjectCreate(clid, KxTAG_END));
    }
    // Sends msg (KxPRIMM_BEGINRENDER, KxPRIMM_RENDERSURFACES or KxPRIMM_RENDER) with the engine in the render
    // tags.
    int64_t renderMap(void* obj, uint32_t msg = KxPRIMM_BEGINRENDER, int64_t p2 = 0) {
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(mapEngine_)},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(obj, msg, reinterpret_cast<intptr_t>(tags), p2, nullptr);
    }
    // A mapping of the class placed in a level that records wire updates; the level is kept.
    void* placed(uint32_t clid) {
        void* lev = keep(KxObjectCreate(wireLevelClass, KxTAG_END));
        void* m = KxObjectCreate(clid, KxTAG_END);
        if (lev && m) KxSendMsgA3(lev, KxLEVM_ADDTAIL, 0, 0, m);
        levelWire().clear();
        return m;
    }
    bool parentTold() const {
        for (auto& [method, arg] : levelWire())
            if (method == KxPRIMM_UPDATEWIRERECURSIVE && arg == int64_t(KxPRIMA_UVTextureMap)) return true;
        return false;
    }
    static void* KxMappingGeometryOf(void* m) {
        void* g = nullptr;
        KxGetAttrs(m, KxMAPA_GeometryObject, &g, KxTAG_END);
        return g;
    }
    std::vector<MapCall>& calls() { return mapEngine().calls; }
    // The calls other than KxFRM_GETTRANSFORM, as method ids.
    std::vector<uint32_t> sequence() {
        std::vector<uint32_t> out;
        for (const MapCall& c : calls())
            if (c.method != KxFRM_GETTRANSFORM) out.push_back(c.method);
        return out;
    }
    const MapCall* mappingCall() {
        for (const MapCall& c : calls())
            if (c.method == KxFRM_BEGINMAPPING) return &c;
        return nullptr;
    }
    std::string name(void* obj) {
        const char* n = obj ? static_cast<KxObjectHeader*>(obj)->name : nullptr;
        return n ? n : "";
    }
    // The default name: the class's text and a counter that runs over the whole test program.
    static bool named(const std::string& got, const std::string& stem, const std::string& suffix = "") {
        if (got.size() <= stem.size() + suffix.size() || got.compare(0, stem.size(), stem) != 0) return false;
        if (got.compare(got.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
        for (size_t i = stem.size(); i < got.size() - suffix.size(); i++)
            if (got[i] < '0' || got[i] > '9') return false;
        return true;
    }
    std::string str(void* obj, uint32_t tag) {
        char* s = nullptr;
        KxGetAttrs(obj, tag, &s, KxTAG_END);
        return s ? s : "<null>";
    }

    void* mapEngine_ = nullptr;
};

// Without the start-up effect bindings.
class UnboundMappingTest : public MappingTest {
  protected:
    bool withBindings() const override { return false; }
};

} // namespace maptest
