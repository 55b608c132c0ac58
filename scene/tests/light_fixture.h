// Fixture of the light tests: the shape fixture (files, reports) plus a recording engine that keeps the
// tags of render lights, library objects and mappings, and a pre-image list.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxlight.h"
#include "kx/kxsurfclassids.h"
#include "shape_fixture.h"

namespace lighttest {

using scenetest::vec;
using shapetest::near;

inline KxVECTOR KxLvSub(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR KxLvAdd(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KxVECTOR KxLvScale(const KxVECTOR& a, double s) {
    return KxVECTOR{a.x * s, a.y * s, a.z * s};
}
inline double KxLvLen(const KxVECTOR& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

constexpr uint32_t lightEngineClass = 900820;

struct LightCall {
    uint32_t method;
    int64_t p1, p2;
    std::vector<uint32_t> order;
    std::map<uint32_t, int64_t> value;
    std::map<uint32_t, KxVECTOR> vector;
    std::map<uint32_t, double> number;
    std::map<uint32_t, std::string> text;
    std::vector<KxVECTOR> points; // KxFRLS1A_Points or KxFRLS2A_Points
    std::vector<double> colors;   // every KxFRLSA_Color in order, three values each
};

struct LightEngineLog {
    std::vector<LightCall> calls;
    uint32_t failOn = 0;
};
inline LightEngineLog& lightLog() {
    static LightEngineLog log;
    return log;
}

inline bool lightVectorTag(uint32_t t) {
    switch (t) {
    case KxFRLSPA_Center:
    case KxFRLSAA_Center:
    case KxFRLSSA_Center:
    case KxFRLSSA_Dir:
    case KxFRLSDA_Dir:
    case KxFRLS3A_Center:
    case KxFRLS3A_Dir:
    case KxFRMPYRA_Center:
    case KxFRMPYRA_A:
    case KxFRMPYRA_B:
    case KxFRMPYRA_C: return true;
    default: return false;
    }
}
inline bool lightNumberTag(uint32_t t) {
    switch (t) {
    case KxFRLSA_Radius:
    case KxFRLSSA_Angle:
    case KxFRLSSA_SmoothingAngle:
    case KxFRLS3A_Size:
    case KxFRLS3A_Angle:
    case KxFRLS3A_SmoothingAngle:
    case KxFRMA_FadeX:
    case KxFRMA_FadeY: return true;
    default: return false;
    }
}

inline int64_t lightEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                     KxMsgArgs args) {
    if (method < 754000 || method > 754999) return KxInheritA3(cl, obj, method, p1, p2, args);
    LightCall c{method, p1, p2, {}, {}, {}, {}, {}, {}, {}};
    if (method == KxFRM_ENDLIBOBJECT) c.p1 = reinterpret_cast<intptr_t>(args);
    auto* cursor = method == KxFRM_ENDLIBOBJECT || method == KxFRM_ENDLIGHTSOURCE
                       ? nullptr
                       : static_cast<KxTagItem*>(args);
    while (KxTagItem* t = cursor ? KxTagNext(&cursor) : nullptr) {
        c.order.push_back(t->tag);
        c.value[t->tag] = t->value;
        if (!t->value) continue;
        if (lightVectorTag(t->tag)) c.vector[t->tag] = *reinterpret_cast<const KxVECTOR*>(t->value);
        if (lightNumberTag(t->tag)) c.number[t->tag] = *reinterpret_cast<const double*>(t->value);
        if (t->tag == KxRA_Name || t->tag == KxFRMA_SourceName)
            c.text[t->tag] = reinterpret_cast<const char*>(t->value);
        if (t->tag == KxFRLSA_Color) {
            auto* v = reinterpret_cast<const double*>(t->value);
            c.colors.insert(c.colors.end(), v, v + 3);
        }
    }
    auto* tags = static_cast<KxTagItem*>(args);
    if (method == KxFRM_BEGINLIGHTSOURCE && tags) {
        auto* p1d = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFRLS1A_Points, 0));
        auto* p2d = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFRLS2A_Points, 0));
        if (p1d) c.points.assign(p1d, p1d + KxTagVal(tags, KxFRLS1A_Count, 0));
        if (p2d)
            c.points.assign(p2d,
                            p2d + KxTagVal(tags, KxFRLS2A_Columns, 0) * KxTagVal(tags, KxFRLS2A_Rows, 0));
    }
    lightLog().calls.push_back(c);
    return lightLog().failOn == method ? 0 : 1;
}

class LightTest : public shapetest::ShapeTest {
  protected:
    void SetUp() override {
        shapetest::ShapeTest::SetUp();
        lightLog() = LightEngineLog{};
        if (!KxClassFind(lightEngineClass)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), lightEngineClass, lightEngineDispatcher, 0,
                                    KxRCA_Name, "lightengine", KxTAG_END),
                      nullptr);
        }
        lightEngine_ = KxObjectCreate(lightEngineClass, KxTAG_END);
        ASSERT_NE(lightEngine_, nullptr);
        KxNewList(&preImages_);
    }
    void TearDown() override {
        dropPreImages();
        if (lightEngine_) KxObjectDelete(lightEngine_);
        shapetest::ShapeTest::TearDown();
    }
    void dropPreImages() {
        while (void* n = KxRemHead(&preImages_))
            KxObjectDelete(n);
    }
    // The pre-images' output names, in order.
    std::vector<std::string> preImageNames() {
        std::vector<std::string> out;
        for (KxNode* n = preImages_.head; n && n->succ; n = n->succ) {
            char* name = nullptr;
            KxGetAttrs(n, KxPISA_OutputName, &name, KxTAG_END);
            out.push_back(name ? name : "");
        }
        return out;
    }
    // Renders the light with KxPRIMM_RENDER; the pre-image list goes along unless left out.
    int64_t renderLight(void* light, bool withList = true) {
        lightLog().calls.clear();
        KxTagItem tags[] = {
            {KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(lightEngine_)},
            {withList ? KxPRIMA_PreImageList : KxTAG_IGNORE, 0, reinterpret_cast<intptr_t>(&preImages_)},
            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(light, KxPRIMM_RENDER, reinterpret_cast<intptr_t>(tags), 0, tags);
    }
    std::vector<uint32_t> methods() const {
        std::vector<uint32_t> out;
        for (const LightCall& c : lightLog().calls)
            out.push_back(c.method);
        return out;
    }
    const LightCall* first(uint32_t method) const {
        for (const LightCall& c : lightLog().calls)
            if (c.method == method) return &c;
        return nullptr;
    }
    // A copy of the file without its last cut bytes.
    std::string truncated(const std::string& file, long cut) {
        std::string g = path(("cut" + std::to_string(cut) + "-" + std::to_string(files_.size())).c_str());
        FILE* in = fopen(file.c_str(), "rb");
        if (!in) return g;
        std::vector<char> bytes;
        for (int c; (c = fgetc(in)) != EOF;)
            bytes.push_back(char(c));
        fclose(in);
        FILE* out = fopen(g.c_str(), "wb");
        if (!out) return g;
        if (long(bytes.size()) > cut) fwrite(bytes.data(), 1, bytes.size() - size_t(cut), out);
        fclose(out);
        return g;
    }
    std::string tempFolder() {
        char folder[256];
        KxAppConfigUserFileName(app_, folder, "temp", nullptr);
        return folder;
    }

    void* lightEngine_ = nullptr;
    KxList preImages_{};
};

} // namespace lighttest
