// Fixture of the camera, backdrop and post-image tests: the shape fixture with the three classes, a
// camera subclass that records its notices, and an engine that records what the cameras send.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "kx/kxcamera.h"
#include "kx/kxcolor.h"
#include "kx/kxfrpartids.h"
#include "kx/kxinstids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxtubeids.h"
#include "shape_fixture.h"

namespace cameratest {

using scenetest::vec;
using shapetest::near;
using shapetest::show;

constexpr uint32_t camSpyClass = 900860;    // a camera that records its notices
constexpr uint32_t camEngineClass = 900861; // records messages and attribute settings
constexpr uint32_t camLightClass = 301;     // a stand-in light source with a hot point
constexpr uint32_t camMappingClass = 514;   // a stand-in mapping that records its renders
constexpr uint32_t camSampleClass = 900862; // a primitive of chosen dimensions and complexity
constexpr uint32_t camLightHotPoint = 301504;

struct CamNotice {
    uint32_t method;
    uint32_t tag;
};

struct CamEngineCall {
    uint32_t method;
    int64_t p1;
    std::map<uint32_t, int64_t> value;
    std::map<uint32_t, double> number; // doubles the tags point to
    KxCOORDSYS space{};                // KxFRA_CamSpace
    KxFLOATCOLOR3 flash{};             // KxFRA_Flash
    std::vector<KxVECTOR> points;      // KxFP1DA_Points or KxFPIMA_Points
    std::string name;                  // KxFRMA_SourceName
};

struct CamRecord {
    std::vector<CamNotice> notices;
    std::vector<CamEngineCall> engine;
    int32_t cameraDefined = 0;
    uint32_t failOn = 0;
    std::vector<void*> mappingRenders;
};
inline CamRecord& camRec() {
    static CamRecord r;
    return r;
}

inline bool camNumberTag(uint32_t t) {
    switch (t) {
    case KxFRA_BoxX:
    case KxFRA_BoxY:
    case KxFRA_BoxWidth:
    case KxFRA_BoxHeight:
    case KxFRA_ImgX:
    case KxFRA_ImgY:
    case KxFRA_ImgWidth:
    case KxFRA_ImgHeight:
    case KxFRA_Brightness:
    case KxFRA_FocusingDistance:
    case KxFRA_FStop:
    case KxSBACKDROPA_Distance: return true;
    default: return false;
    }
}

inline int64_t camEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (!object) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxRM_GET) {
        for (auto* t = static_cast<KxTagItem*>(args); t && t->tag; t++)
            if (t->tag == KxFRA_CurrentCameraDefined && t->value)
                *reinterpret_cast<int32_t*>(t->value) = camRec().cameraDefined;
        return 0;
    }
    if (method == KxFRM_GETTRANSFORM) return 0;
    if (method != KxRM_SET && (method < 754000 || method > 754999))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    CamEngineCall c{method, p1, {}, {}, {}, {}, {}, {}};
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* t = cursor ? KxTagNext(&cursor) : nullptr) {
        c.value[t->tag] = t->value;
        if (camNumberTag(t->tag) && t->value) c.number[t->tag] = *reinterpret_cast<const double*>(t->value);
        if (t->tag == KxFRA_CamSpace && t->value) c.space = *reinterpret_cast<const KxCOORDSYS*>(t->value);
        if (t->tag == KxFRA_Flash && t->value) c.flash = *reinterpret_cast<const KxFLOATCOLOR3*>(t->value);
        if (t->tag == KxFRMA_SourceName && t->value) c.name = reinterpret_cast<const char*>(t->value);
        if (t->tag == KxFRA_CurrentCameraDefined) camRec().cameraDefined = int32_t(t->value);
    }
    if (c.value.count(KxFP1DA_Points) && c.value[KxFP1DA_Points]) {
        auto* p = reinterpret_cast<const KxVECTOR*>(c.value[KxFP1DA_Points]);
        c.points.assign(p, p + c.value[KxFP1DA_Count]);
    }
    if (c.value.count(KxFPIMA_Points) && c.value[KxFPIMA_Points]) {
        auto* p = reinterpret_cast<const KxVECTOR*>(c.value[KxFPIMA_Points]);
        c.points.assign(p, p + c.value[KxFPIMA_Width] * c.value[KxFPIMA_Height]);
    }
    camRec().engine.push_back(c);
    if (method == KxRM_SET) return 0;
    return camRec().failOn == method ? 0 : 1;
}

inline int64_t camSpyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxTTM_PREPANIMTAG)
        camRec().notices.push_back(
            {method, uint32_t(KxTagVal(static_cast<KxTagItem*>(args), KxTTA_AniTag, 0))});
    if (object && method == KxTTM_CHANGEANIMATEDTAGVALUE)
        camRec().notices.push_back({method, uint32_t(reinterpret_cast<intptr_t>(args))});
    if (object && method == KxMM_CHANGED)
        for (auto* t = static_cast<KxTagItem*>(args); t && t->tag; t++)
            camRec().notices.push_back({method, t->tag});
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

struct CamLightData {
    KxVECTOR hot;
};
inline int64_t camLightDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && (method == KxRM_GET || method == KxRM_SET)) {
        auto* d = static_cast<CamLightData*>(KxInstData(cl, obj));
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* t = cursor ? KxTagNext(&cursor) : nullptr) {
            if (t->tag == camLightHotPoint && t->value) {
                if (method == KxRM_GET)
                    *reinterpret_cast<KxVECTOR*>(t->value) = d->hot;
                else
                    d->hot = *reinterpret_cast<const KxVECTOR*>(t->value);
            } else if (KxInheritTag(cl, obj, method, t)) {
                result = reinterpret_cast<intptr_t>(t);
            }
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

inline int64_t camMappingDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                    KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxPRIMM_RENDER) {
        camRec().mappingRenders.push_back(obj);
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// Sample primitive: its settings, curve points (u, 0, 0) and grid rows (i, j, 0).
struct CamSampleData {
    int32_t dims, cu, cv, closedU, closedV, flags;
};
inline int64_t camSampleDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (!object) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<CamSampleData*>(KxInstData(cl, obj));
    if (method == KxPRIMM_EVALUATE) {
        auto* uv = reinterpret_cast<const double*>(p2);
        *static_cast<KxVECTOR*>(args) = KxVECTOR{uv[0], 0, 0};
        return 1;
    }
    if (method == KxPRIMM_EVALUATEROW) {
        auto* tags = static_cast<KxTagItem*>(args);
        auto* row = reinterpret_cast<KxVECTOR*>(p2);
        int64_t n = KxTagVal(tags, KxPRIMA_EvalTotalU, 0), j = KxTagVal(tags, KxPRIMA_IndexV, 0);
        for (int64_t i = 0; i < n; i++)
            row[i] = KxVECTOR{double(i), double(j), 0};
        return 1;
    }
    if (method == KxRM_GET) {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* t = cursor ? KxTagNext(&cursor) : nullptr) {
            auto* out = reinterpret_cast<int32_t*>(t->value);
            switch (t->tag) {
            case KxPRIMA_Dimensions: *out = d->dims; break;
            case KxPRIMA_HasGeometry: *out = 1; break;
            case KxPRIMA_ComplexityU: *out = d->cu; break;
            case KxPRIMA_ComplexityV: *out = d->cv; break;
            case KxPRIMA_ClosedU: *out = d->closedU; break;
            case KxPRIMA_ClosedV: *out = d->closedV; break;
            case KxPRIMA_Flags: *out = d->flags; break;
            default:
                if (KxInheritTag(cl, obj, method, t)) result = reinterpret_cast<intptr_t>(t);
            }
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class CameraTest : public shapetest::ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        camRec() = CamRecord{};
        ASSERT_EQ(KxRegisterCameraClass(app_), 1);
        ASSERT_EQ(KxRegisterCameraBackDropClass(app_), 1);
        ASSERT_EQ(KxRegisterPostImagePrimitiveClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_CAMERA), camSpyClass, camSpyDispatcher, 0, KxRCA_Name,
                                "camspy", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), camEngineClass, camEngineDispatcher, 0, KxRCA_Name,
                                "camengine", KxTAG_END),
                  nullptr);
        camEngine_ = KxObjectCreate(camEngineClass, KxTAG_END);
        ASSERT_NE(camEngine_, nullptr);
    }
    void TearDown() override {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it)
            KxObjectDelete(*it);
        owned_.clear();
        if (camEngine_) KxObjectDelete(camEngine_);
        ShapeTest::TearDown();
    }
    void* camera() { return keep(KxObjectCreate(KxCLID_CAMERA, KxTAG_END)); }
    void* spy() { return keep(KxObjectCreate(camSpyClass, KxTAG_END)); }
    void* light(KxVECTOR hot) {
        if (!KxClassFind(camLightClass))
            KxClassCreate(int32_t(KxCLID_LEVEL), camLightClass, camLightDispatcher,
                          int32_t(sizeof(CamLightData)), KxRCA_Name, "testlight", KxTAG_END);
        void* l = KxObjectCreate(camLightClass, KxTAG_END);
        KxSetAttrs(l, camLightHotPoint, &hot, KxTAG_END);
        return l;
    }
    void* mapping() {
        if (!KxClassFind(camMappingClass))
            KxClassCreate(int32_t(KxCLID_PRIMITIVE), camMappingClass, camMappingDispatcher, 0, KxRCA_Name,
                          "testmapping", KxTAG_END);
        return KxObjectCreate(camMappingClass, KxTAG_END);
    }
    void* sample(CamSampleData s) {
        if (!KxClassFind(camSampleClass))
            KxClassCreate(int32_t(KxCLID_PRIMITIVE), camSampleClass, camSampleDispatcher,
                          int32_t(sizeof(CamSampleData)), KxRCA_Name, "testsample", KxTAG_END);
        void* o = KxObjectCreate(camSampleClass, KxTAG_END);
        if (o) *static_cast<CamSampleData*>(KxInstData(KxClassFind(camSampleClass), o)) = s;
        return o;
    }
    // Renders obj with the camera engine; extra render tags may follow.
    int64_t renderWith(void* obj, std::vector<KxTagItem> extra = {}) {
        std::vector<KxTagItem> tags = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(camEngine_)}};
        tags.insert(tags.end(), extra.begin(), extra.end());
        tags.push_back({KxTAG_END, 0, 0});
        return KxSendMsgA3(obj, KxPRIMM_RENDER, reinterpret_cast<intptr_t>(tags.data()), 0, tags.data());
    }
    std::vector<uint32_t> engineMethods() const {
        std::vector<uint32_t> out;
        for (const CamEngineCall& c : camRec().engine)
            out.push_back(c.method);
        return out;
    }
    // The view settings the engine received (KxRM_SET calls with KxFRA_CamSpace).
    std::vector<CamEngineCall> views() const {
        std::vector<CamEngineCall> out;
        for (const CamEngineCall& c : camRec().engine)
            if (c.method == KxRM_SET && c.value.count(KxFRA_CamSpace)) out.push_back(c);
        return out;
    }
    KxVECTOR local(void* cam, int32_t i) {
        KxVECTOR v{0, 0, 0};
        KxSendMsgA3(cam, KxCAMM_GETPOINTLOCAL, i, 0, &v);
        return v;
    }
    size_t noticed(uint32_t method, uint32_t tag) const {
        size_t n = 0;
        for (const CamNotice& c : camRec().notices)
            n += c.method == method && c.tag == tag;
        return n;
    }
    bool finiteFrame(void* cam) {
        KxCOORDSYS cs{};
        KxGetAttrs(cam, KxCAMA_CoordSys, &cs, KxTAG_END);
        const double* v = &cs.origin.x;
        for (int i = 0; i < 12; i++)
            if (!std::isfinite(v[i])) return false;
        for (uint32_t t : {KxCAMA_AspectRatio, KxCAMA_Angle, KxCAMA_Scale, KxCAMA_FocalLength,
                           KxCAMA_FilmHeight, KxCAMA_FocusingDistance})
            if (!std::isfinite(getNum(cam, t))) return false;
        return true;
    }

    void* camEngine_ = nullptr;
};

} // namespace cameratest
