// The UV map material of a primitive: texture and bump nodes emitted into their levels, the mappings
// that attach the material, the forced always-evaluated mapping and the material callback.
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxfilerids.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxmat.h"
#include "kx/kxshadeids.h"
#include "kx/kxshapeids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t uvmEngineClass = 900838;
constexpr uint32_t uvmObjectClass = 900839;
constexpr uint32_t uvmTranslatorClass = 900840;
constexpr uint32_t uvmTranslateMth = 900840000;

// One message the engine received: begins of library objects and mappings with what the tests check.
struct UvmCall {
    uint32_t method;
    int64_t p1;
    std::string source;  // KxFRMA_SourceName or KxRA_Name
    int64_t always = -1; // KxFRMA_EvaluateAlways
    bool matrix = false; // KxFRMA_Matrix present
    double matrixX = 0;  // its translation x
    int64_t phase = -1;  // first phase of a level
};

struct UvmState {
    std::vector<UvmCall> engine;
    const char *texture = nullptr, *displacement = nullptr;
    int32_t method = 0, isImage = 0;
    double lo = 0, hi = 1;
    KxMATRIX* matrix = nullptr;
    int32_t callbackAnswer = -1; // -1: no callback
    std::vector<std::string> callbackNames;
    uint32_t failOn = 0;
    int32_t failBeginAt = 0; // refuse only this library-object begin (1: the first)
    int32_t begins = 0;
};
UvmState& uvm() {
    static UvmState s;
    return s;
}

int64_t uvmEngine(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method < 754000 || method > 754999) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* tags = static_cast<KxTagItem*>(args);
    UvmCall c{method, p1};
    if (tags && (method == KxFRM_BEGINMAPPING || method == KxFRM_BEGINLIBOBJECT)) {
        const char* s = reinterpret_cast<const char*>(
            KxTagVal(tags, method == KxFRM_BEGINMAPPING ? KxFRMA_SourceName : KxRA_Name, 0));
        c.source = s ? s : "";
        if (KxTagFind(KxFRMA_EvaluateAlways, tags)) c.always = KxTagVal(tags, KxFRMA_EvaluateAlways, 0);
        if (auto* m = reinterpret_cast<const KxMATRIX*>(KxTagVal(tags, KxFRMA_Matrix, 0))) {
            c.matrix = true;
            c.matrixX = m->m[3];
        }
        if (auto* ph = reinterpret_cast<const uint32_t*>(KxTagVal(tags, KxRMPLEVA_Phases, 0)))
            c.phase = ph[0];
    }
    uvm().engine.push_back(c);
    if (method == KxFRM_BEGINLIBOBJECT && uvm().failBeginAt && ++uvm().begins == uvm().failBeginAt) return 0;
    return method == uvm().failOn ? 0 : 1;
}

int64_t uvmObject(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj || method != KxRM_GET)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
    for (auto* t = static_cast<KxTagItem*>(args); t && t->tag != KxTAG_END; t++) {
        if (!t->value) continue;
        if (t->tag == KxPRIMA_UVTextureMap) *reinterpret_cast<const char**>(t->value) = uvm().texture;
        if (t->tag == KxPRIMA_UVDisplacementMap)
            *reinterpret_cast<const char**>(t->value) = uvm().displacement;
        if (t->tag == KxPRIMA_TextureMapMethod) *reinterpret_cast<int32_t*>(t->value) = uvm().method;
        if (t->tag == KxPRIMA_TextureIsImage) *reinterpret_cast<int32_t*>(t->value) = uvm().isImage;
        if (t->tag == KxPRIMA_UVDisplacementMin) *reinterpret_cast<double*>(t->value) = uvm().lo;
        if (t->tag == KxPRIMA_UVDisplacementMax) *reinterpret_cast<double*>(t->value) = uvm().hi;
        if (t->tag == KxPRIMA_TextureMatrix) *reinterpret_cast<KxMATRIX**>(t->value) = uvm().matrix;
    }
    return r;
}

int64_t uvmTranslator(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != uvmTranslateMth) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (strcmp(reinterpret_cast<const char*>(p1), "known") != 0) return 0;
    char* file = reinterpret_cast<char*>(KxTagVal(static_cast<KxTagItem*>(args), KxUIMGA_ImageFile, 0));
    strcpy(file, "/nowhere/known.kxi");
    return 1;
}

int32_t uvmCallback(int64_t, void*, const char* name) {
    uvm().callbackNames.push_back(name);
    return uvm().callbackAnswer;
}

class UvMapTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        uvm() = UvmState{};
        ASSERT_EQ(KxRegisterColorChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterIlmChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterMPConstantClass(app_), 1);
        ASSERT_EQ(KxRegisterMPTextureClass(app_), 1);
        ASSERT_EQ(KxRegisterMPBumpmapClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), uvmEngineClass, uvmEngine, 0, KxRCA_Name, "uvmengine",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), uvmObjectClass, uvmObject, 0, KxRCA_Name,
                                "uvmobject", KxTAG_END),
                  nullptr);
        eng_ = keep(KxObjectCreate(uvmEngineClass, KxTAG_END));
        obj_ = keep(KxObjectCreate(uvmObjectClass, KxTAG_END));
        ASSERT_NE(eng_, nullptr);
        ASSERT_NE(obj_, nullptr);
    }
    int64_t uvMap(int32_t force = 0) {
        uvm().engine.clear();
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(eng_)},
                            {KxPRIMA_ForceUVMap, 0, force},
                            {uvm().callbackAnswer >= 0 ? KxPRIMA_UVMaterialCallback : KxTAG_IGNORE, 0,
                             reinterpret_cast<intptr_t>(&uvmCallback)},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(obj_, KxPRIMM_RENDERUVMAP, reinterpret_cast<intptr_t>(tags), 0, nullptr);
    }
    std::vector<uint32_t> begins(uint32_t method) const {
        std::vector<uint32_t> out;
        for (const UvmCall& c : uvm().engine)
            if (c.method == method) out.push_back(uint32_t(c.p1));
        return out;
    }
    const UvmCall* mapping(size_t i) const {
        for (const UvmCall& c : uvm().engine)
            if (c.method == KxFRM_BEGINMAPPING && i-- == 0) return &c;
        return nullptr;
    }
    void* eng_ = nullptr;
    void* obj_ = nullptr;
};

TEST_F(UvMapTest, NothingToMapSendsNothingUnlessForced) {
    EXPECT_EQ(uvMap(0), 1);
    EXPECT_TRUE(uvm().engine.empty());
    EXPECT_EQ(uvMap(1), 1);
    ASSERT_EQ(uvm().engine.size(), 2u);
    const UvmCall* m = mapping(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->p1, int64_t(KxCLID_FRMAPSPHERE));
    EXPECT_EQ(m->source, "");
    EXPECT_EQ(m->always, 1);
    EXPECT_EQ(begins(KxFRM_BEGINLIBOBJECT).size(), 0u);
}

TEST_F(UvMapTest, MaterialLevelsFollowTheTextureMethodAndDisplacement) {
    struct Case {
        const char* what;
        const char *texture, *displacement;
        int32_t method;
        double lo;
        std::vector<uint32_t> libs; // library objects opened, in order
        std::vector<int64_t> phases;
        size_t mappings;
    } cases[] = {
        {"colour texture", "wood.png", nullptr, 0, 0, {KxCLID_FRMAT, KxCLID_RMPLEVEL}, {489}, 1},
        {"bled illumination texture", "wood.png", nullptr, 2, 0, {KxCLID_FRMAT, KxCLID_RMPLEVEL}, {489}, 1},
        {"displacement from 0", nullptr, "bumps.png", 0, 0, {KxCLID_FRMAT, KxCLID_RMPLEVEL}, {1516}, 1},
        {"texture and displacement",
         "wood.png",
         "bumps.png",
         0,
         0,
         {KxCLID_FRMAT, KxCLID_RMPLEVEL, KxCLID_RMPLEVEL},
         {489, 1516},
         1},
        {"illumination texture on a fixed sphere",
         "wood.png",
         nullptr,
         1,
         0,
         {KxCLID_FRMAT, KxCLID_RMPLEVEL},
         {489},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uvm().texture = c.texture;
        uvm().displacement = c.displacement;
        uvm().method = c.method;
        uvm().lo = c.lo;
        ASSERT_EQ(uvMap(), 1);
        std::vector<uint32_t> libs;
        std::vector<int64_t> phases;
        int32_t open = 0;
        for (const UvmCall& u : uvm().engine) {
            if (u.method == KxFRM_BEGINLIBOBJECT) open++;
            if (u.method == KxFRM_ENDLIBOBJECT) open--;
            if (u.method != KxFRM_BEGINLIBOBJECT) continue;
            if (u.p1 == KxCLID_FRMAT || u.p1 == KxCLID_RMPLEVEL) libs.push_back(uint32_t(u.p1));
            if (u.p1 == KxCLID_RMPLEVEL) phases.push_back(u.phase);
        }
        EXPECT_EQ(open, 0);
        EXPECT_EQ(libs, c.libs);
        EXPECT_EQ(phases, c.phases);
        ASSERT_EQ(begins(KxFRM_BEGINMAPPING).size(), c.mappings);
        const UvmCall* m = mapping(0);
        EXPECT_EQ(m->source.rfind("primmuvmapnum", 0), 0u);
        EXPECT_EQ(uvm().engine.front().source, m->source);
        EXPECT_EQ(m->always, c.method == 1 ? 0 : -1);
    }
}

TEST_F(UvMapTest, ConstantsFollowTheirNodeInTheSameLevel) {
    struct Case {
        const char* what;
        const char *texture, *displacement;
        int32_t method;
        double lo;
        size_t extra; // library objects inside the level beyond the plain case
    } cases[] = {
        {"displacement minimum 0.5", nullptr, "bumps.png", 0, 0.5, 1},
        {"texture method 2", "wood.png", nullptr, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uvm().texture = c.texture;
        uvm().displacement = c.displacement;
        uvm().method = 0;
        uvm().lo = 0;
        ASSERT_EQ(uvMap(), 1);
        size_t plain = begins(KxFRM_BEGINLIBOBJECT).size();
        uvm().method = c.method;
        uvm().lo = c.lo;
        ASSERT_EQ(uvMap(), 1);
        EXPECT_EQ(begins(KxFRM_BEGINLIBOBJECT).size(), plain + c.extra);
        EXPECT_EQ(begins(KxFRM_BEGINLIBOBJECT).size(), begins(KxFRM_ENDLIBOBJECT).size());
    }
}

TEST_F(UvMapTest, MappingsByMethodForceAndCallback) {
    struct Case {
        const char* what;
        int32_t method, force, callback;
        std::vector<int64_t> always; // KxFRMA_EvaluateAlways of each mapping, -1 when not given
    } cases[] = {
        {"method 0", 0, 0, -1, {-1}},
        {"method 0 forced", 0, 1, -1, {-1, 1}},
        {"method 1", 1, 0, -1, {0}},
        {"method 1 forced", 1, 1, -1, {0, 1}},
        {"method 1 with a callback", 1, 0, 1, {}},
        {"method 1 with a callback, forced", 1, 1, 1, {1}},
        {"method 2 with a callback", 2, 0, 1, {}},
    };
    uvm().texture = "wood.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uvm().method = c.method;
        uvm().callbackAnswer = c.callback;
        ASSERT_EQ(uvMap(c.force), 1);
        std::vector<int64_t> always;
        for (size_t i = 0; mapping(i); i++)
            always.push_back(mapping(i)->always);
        EXPECT_EQ(always, c.always);
    }
}

TEST_F(UvMapTest, TextureMatrixInverseGoesOnlyToTheMaterialMapping) {
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[3] = 2;
    uvm().matrix = &m;
    uvm().texture = "wood.png";
    ASSERT_EQ(uvMap(1), 1);
    ASSERT_EQ(begins(KxFRM_BEGINMAPPING).size(), 2u);
    EXPECT_TRUE(mapping(0)->matrix);
    EXPECT_DOUBLE_EQ(mapping(0)->matrixX, -2);
    EXPECT_FALSE(mapping(1)->matrix);
    EXPECT_EQ(mapping(1)->always, 1);
}

TEST_F(UvMapTest, UntranslatedImageDropsTheTextureKeepsTheDisplacement) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), uvmTranslatorClass, uvmTranslator, 0, KxRCA_Name,
                            "uvmtrans", KxTAG_END),
              nullptr);
    void* t = keep(KxObjectCreate(uvmTranslatorClass, KxTAG_END));
    ASSERT_NE(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_ADDIMAGETRANSLATOR, reinterpret_cast<intptr_t>(t),
                               0, KxArgWord(uvmTranslateMth)),
              0);
    uvm().isImage = 1;
    uvm().texture = "unknown";
    uvm().displacement = "bumps.png";
    ASSERT_EQ(uvMap(), 1);
    std::vector<int64_t> phases;
    for (const UvmCall& u : uvm().engine)
        if (u.method == KxFRM_BEGINLIBOBJECT && u.p1 == KxCLID_RMPLEVEL) phases.push_back(u.phase);
    EXPECT_EQ(phases, std::vector<int64_t>{1516});
    uvm().texture = "known";
    uvm().displacement = nullptr;
    ASSERT_EQ(uvMap(), 1);
    EXPECT_EQ(begins(KxFRM_BEGINMAPPING).size(), 1u);
    KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_REMIMAGETRANSLATOR, reinterpret_cast<intptr_t>(t), 0,
                     KxArgWord(uvmTranslateMth));
}

TEST_F(UvMapTest, CallbackProvidesTheMaterialOrFails) {
    uvm().texture = "wood.png";
    uvm().callbackAnswer = 1;
    ASSERT_EQ(uvMap(), 1);
    EXPECT_TRUE(begins(KxFRM_BEGINLIBOBJECT).empty());
    EXPECT_TRUE(begins(KxFRM_BEGINMAPPING).empty());
    uvm().callbackAnswer = 0;
    EXPECT_EQ(uvMap(), 0);
    ASSERT_EQ(uvm().callbackNames.size(), 2u);
    EXPECT_NE(uvm().callbackNames[0], uvm().callbackNames[1]);
}

TEST_F(UvMapTest, EngineRefusalsFailTheMessage) {
    uvm().texture = "wood.png";
    uvm().displacement = "bumps.png";
    for (uint32_t m : {KxFRM_BEGINLIBOBJECT, KxFRM_ENDLIBOBJECT, KxFRM_BEGINMAPPING, KxFRM_ENDMAPPING}) {
        SCOPED_TRACE(m);
        uvm().failOn = m;
        EXPECT_EQ(uvMap(), 0);
    }
    uvm().failOn = 0;
    EXPECT_EQ(uvMap(), 1);
}

// A refused material or level leaves nothing open: every library object begun and accepted is ended.
TEST_F(UvMapTest, RefusedLevelsCloseWhatWasOpened) {
    uvm().texture = "wood.png";
    uvm().displacement = "bumps.png";
    for (int32_t at : {1, 2, 3}) {
        SCOPED_TRACE(at);
        uvm().engine.clear();
        uvm().begins = 0;
        uvm().failBeginAt = at;
        EXPECT_EQ(uvMap(), 0);
        int32_t begun = 0, ended = 0;
        for (const UvmCall& c : uvm().engine) {
            begun += c.method == KxFRM_BEGINLIBOBJECT;
            ended += c.method == KxFRM_ENDLIBOBJECT;
        }
        EXPECT_EQ(begun, at);
        EXPECT_EQ(ended, at - 1);
    }
    uvm().failBeginAt = 0;
}

TEST_F(UvMapTest, StoredTextureMatrixIsAnsweredAndInvertedForTheMapping) {
    void* p = keep(probe());
    KxMATRIX* m = reinterpret_cast<KxMATRIX*>(1);
    KxGetAttrs(p, KxPRIMA_TextureMatrix, &m, KxTAG_END);
    EXPECT_EQ(m, nullptr);
    KxVECTOR t = {0.5, 0, 0};
    KxSetAttrs(p, KxPRIMA_TextureMatrixTranslate, &t, KxPRIMA_UVTextureMap, "wood.png", KxTAG_END);
    KxGetAttrs(p, KxPRIMA_TextureMatrix, &m, KxTAG_END);
    ASSERT_NE(m, nullptr);
    EXPECT_DOUBLE_EQ(m->m[3], 0.5);
    uvm().engine.clear();
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(eng_)}, {KxTAG_END, 0, 0}};
    ASSERT_EQ(KxSendMsgA3(p, KxPRIMM_RENDERUVMAP, reinterpret_cast<intptr_t>(tags), 0, nullptr), 1);
    ASSERT_NE(mapping(0), nullptr);
    EXPECT_TRUE(mapping(0)->matrix);
    EXPECT_DOUBLE_EQ(mapping(0)->matrixX, -0.5);
}

TEST_F(UvMapTest, BeginningTheRenderOfATexturedObjectAttachesItsMaterial) {
    uvm().texture = "wood.png";
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(eng_)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_BEGINRENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr), 1);
    std::vector<uint32_t> libs = begins(KxFRM_BEGINLIBOBJECT);
    ASSERT_FALSE(libs.empty());
    EXPECT_EQ(libs.front(), KxCLID_FRMAT);
    ASSERT_NE(mapping(0), nullptr);
    EXPECT_EQ(mapping(0)->source.rfind("primmuvmapnum", 0), 0u);
    uvm().engine.clear();
    uvm().failOn = KxFRM_BEGINMAPPING;
    EXPECT_EQ(KxSendMsgA3(obj_, KxPRIMM_BEGINRENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr), 0);
}

} // namespace
} // namespace scenetest
