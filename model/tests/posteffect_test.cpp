// Post-effect models: the base's render protocol, selection and stored render base class; the image and
// particle families' defaults, naming, name lookup and automatic-effect registry.
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "kx/kxfrioids.h"
#include "kx/kxmatids.h"
#include "kx/kxshade.h"
#include "kx/kxslctblids.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "mat_fixture.h"

namespace mattest {
namespace {
constexpr uint32_t fxEngineClass = 900830;
constexpr uint32_t fxFinderClass = 900831;
constexpr uint32_t fxFinderFind = 900831000; // args name -> the finder itself when it is "Glow"
constexpr uint32_t fxExtraTag = 900830500;

// A library object opened (begin) or closed (end) in the effect engine.
struct FxEvent {
    bool begin = false;
    int64_t clid = 0, base = 0, endArg = 0, extra = 0;
    std::string name;
    bool operator==(const FxEvent&) const = default;
};

struct FxSeen {
    std::vector<FxEvent> events;
    bool failBegin = false;
    std::vector<std::string> asked;
    std::vector<KxTagItem> lastTags; // the last begin's tag list, flattened
    std::vector<uint32_t> changed;   // KxMM_CHANGED seen by the watched lens flare class
};
FxSeen& fx() {
    static FxSeen s;
    return s;
}

int64_t fxEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxFRM_BEGINLIBOBJECT) {
        auto* tags = static_cast<KxTagItem*>(args);
        auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxRA_Name, 0));
        fx().lastTags.clear();
        for (KxTagItem *cursor = tags, *item; (item = cursor ? KxTagNext(&cursor) : nullptr);)
            fx().lastTags.push_back(*item);
        fx().events.push_back({true, p1, p2, 0, KxTagVal(tags, fxExtraTag, 0), name ? name : "(none)"});
        return fx().failBegin ? 0 : 1;
    }
    if (method == KxFRM_ENDLIBOBJECT) {
        fx().events.push_back({false, 0, 0, reinterpret_cast<intptr_t>(args), 0, ""});
        return 7;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t fxFinderDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == fxFinderFind && static_cast<KxObjectHeader*>(obj)->cl != obj) {
        // Names come in the argument slot, channel names in p1.
        auto* name = args ? static_cast<const char*>(args) : reinterpret_cast<const char*>(p1);
        fx().asked.push_back(name ? name : "");
        return name && strcmp(name, "Glow") == 0 ? reinterpret_cast<intptr_t>(obj) : 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

FxEvent fxBegin(int64_t base, const std::string& name, int64_t clid = 0, int64_t extra = 0) {
    return {true, clid, base, 0, extra, name};
}
FxEvent fxEnd(int64_t arg) {
    return {false, 0, 0, arg, 0, ""};
}

class PostEffectTest : public MatTest {
  protected:
    void SetUp() override {
        MatTest::SetUp();
        fx() = FxSeen();
        ASSERT_EQ(KxRegisterTTagClass(app_), 1);
        ASSERT_EQ(KxRegisterPostImageEffectModelClass(app_), 1);
        ASSERT_EQ(KxRegisterPostParticleEffectModelClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, fxEngineClass, fxEngineDispatcher, 0, KxRCA_Name, "fxengine",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, fxFinderClass, fxFinderDispatcher, 0, KxRCA_Name, "fxfinder",
                                KxTAG_END),
                  nullptr);
    }
    void* effect(uint32_t clid, const char* name = nullptr, int32_t base = 0) {
        if (name)
            return keep(KxObjectCreate(clid, KxRA_Name, name, KxPEFMA_RenderBaseClass, base, KxTAG_END));
        return keep(KxObjectCreate(clid, KxPEFMA_RenderBaseClass, base, KxTAG_END));
    }
    void* fxEngine() { return keep(KxObjectCreate(fxEngineClass, KxTAG_END)); }
    static int64_t render(void* e, void* engine) {
        return KxSendMsg(e, KxPEFMM_RENDER, KxPEFMA_RenderingEngine, engine, KxTAG_END);
    }
    static int32_t autoCount() {
        int32_t n = -1;
        KxGetClassAttrs(KxCLID_POSTIMAGEEFFECTMODEL, KxPIEMA_AutoEffectCount, &n, KxTAG_END);
        return n;
    }
    static std::vector<int32_t> autoEffects() {
        const int32_t* a = nullptr;
        KxGetClassAttrs(KxCLID_POSTIMAGEEFFECTMODEL, KxPIEMA_AutoEffects, &a, KxTAG_END);
        int32_t n = autoCount();
        return a ? std::vector<int32_t>(a, a + n) : std::vector<int32_t>{};
    }
};

TEST_F(PostEffectTest, RegistrationIsOnceAndGivesTheClassesTheirSuperclassesAndVersions) {
    EXPECT_EQ(KxRegisterPostEffectModelClass(app_), 1);
    EXPECT_EQ(KxRegisterPostImageEffectModelClass(app_), 1);
    EXPECT_EQ(KxRegisterPostParticleEffectModelClass(app_), 1);
    struct Row {
        uint32_t clid, super;
        const char* name;
        int32_t version;
    } rows[] = {{KxCLID_POSTEFFECTMODEL, KxCLID_TTAG, "kxpostef", 1},
                {KxCLID_POSTIMAGEEFFECTMODEL, KxCLID_POSTEFFECTMODEL, "kxpostim", 2},
                {KxCLID_POSTPARTICLEEFFECTMODEL, KxCLID_POSTEFFECTMODEL, "kxpostpm", 0}};
    for (const Row& r : rows) {
        int32_t super = -1, version = -1;
        const char* name = nullptr;
        KxGetClassAttrs(r.clid, KxRCA_SuperClassID, &super, KxRCA_Version, &version, KxRCA_Name, &name,
                        KxTAG_END);
        EXPECT_EQ(uint32_t(super), r.super) << r.clid;
        EXPECT_EQ(version, r.version) << r.clid;
        EXPECT_STREQ(name, r.name) << r.clid;
    }
    // The image family installs its phase.
    EXPECT_GE(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                               KxArgWord(KxCLID_PHASEIMAGEPROCESSING)),
              0);
}

TEST_F(PostEffectTest, NewEffectsAreNamedFromTheirFamilyAndCounterUnlessTheCallerNamesThem) {
    struct Row {
        uint32_t clid;
        const char* text;
    } rows[] = {{KxCLID_POSTEFFECTMODEL, "Post Effect"},
                {KxCLID_POSTIMAGEEFFECTMODEL, "Image Effect"},
                {KxCLID_POSTPARTICLEEFFECTMODEL, "Particle Effect"}};
    for (const Row& r : rows) {
        std::string first = name(effect(r.clid));
        ASSERT_EQ(first.rfind(r.text, 0), 0u) << first;
        int n = std::stoi(first.substr(strlen(r.text)));
        EXPECT_EQ(name(effect(r.clid, "Mine")), "Mine");
        // A named creation still advances the counter.
        EXPECT_EQ(name(effect(r.clid)), std::string(r.text) + std::to_string(n + 2));
    }
}

TEST_F(PostEffectTest, RenderOpensAndClosesOneLibraryObjectUnderTheFamilyBase) {
    struct Row {
        uint32_t clid;
        int32_t base;
        int64_t sentBase, endArg;
    } rows[] = {{KxCLID_POSTEFFECTMODEL, 0, 251, 251},       {KxCLID_POSTEFFECTMODEL, 703, 703, 251},
                {KxCLID_POSTIMAGEEFFECTMODEL, 0, 251, 251},  {KxCLID_POSTIMAGEEFFECTMODEL, 405, 405, 251},
                {KxCLID_POSTPARTICLEEFFECTMODEL, 0, 703, 0}, {KxCLID_POSTPARTICLEEFFECTMODEL, 251, 251, 0}};
    void* engine = fxEngine();
    for (const Row& r : rows) {
        fx().events.clear();
        void* e = effect(r.clid, "Flare", r.base);
        EXPECT_EQ(render(e, engine), 7) << r.clid;
        EXPECT_EQ(fx().events, (std::vector<FxEvent>{fxBegin(r.sentBase, "Flare"), fxEnd(r.endArg)}))
            << r.clid;
        // The stored value stays as set.
        EXPECT_EQ(i32(e, KxPEFMA_RenderBaseClass), r.base) << r.clid;
    }
}

TEST_F(PostEffectTest, RenderWithoutEngineOrWithAFailedBeginEndsNothing) {
    void* engine = fxEngine();
    for (uint32_t clid :
         {KxCLID_POSTEFFECTMODEL, KxCLID_POSTIMAGEEFFECTMODEL, KxCLID_POSTPARTICLEEFFECTMODEL}) {
        fx() = FxSeen();
        void* e = effect(clid, "Fx");
        EXPECT_EQ(KxSendMsg(e, KxPEFMM_RENDER, KxTAG_END), 0);
        EXPECT_EQ(KxSendMsg(e, KxPEFMM_RENDER, KxPEFMA_RenderingEngine, nullptr, KxTAG_END), 0);
        EXPECT_TRUE(fx().events.empty()) << clid;
        fx().failBegin = true;
        EXPECT_EQ(render(e, engine), 0);
        EXPECT_EQ(fx().events,
                  (std::vector<FxEvent>{fxBegin(clid == KxCLID_POSTPARTICLEEFFECTMODEL ? 703 : 251, "Fx")}))
            << clid;
        EXPECT_EQ(KxSendMsgA3(e, KxPEFMM_RENDEREND, 0, 0, nullptr), 0);
    }
}

TEST_F(PostEffectTest, RenderBeginPassesTheRequestedClassAndTheCallersTagsAfterTheName) {
    void* engine = fxEngine();
    for (uint32_t clid :
         {KxCLID_POSTEFFECTMODEL, KxCLID_POSTIMAGEEFFECTMODEL, KxCLID_POSTPARTICLEEFFECTMODEL}) {
        fx().events.clear();
        void* e = effect(clid, "Star");
        KxTagItem tags[] = {{fxExtraTag, 0, 42}, {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(e, KxPEFMM_RENDERBEGIN, reinterpret_cast<intptr_t>(engine), 405, tags), 1);
        int64_t base = clid == KxCLID_POSTPARTICLEEFFECTMODEL ? 703 : 251;
        EXPECT_EQ(fx().events, (std::vector<FxEvent>{fxBegin(base, "Star", 405, 42)})) << clid;
    }
}

TEST_F(PostEffectTest, OnlySelectedEffectsAreAnimationTargets) {
    for (uint32_t clid :
         {KxCLID_POSTEFFECTMODEL, KxCLID_POSTIMAGEEFFECTMODEL, KxCLID_POSTPARTICLEEFFECTMODEL}) {
        void* e = effect(clid);
        EXPECT_EQ(KxSendMsg(e, KxTTM_ISANIMTARGET), 0);
        EXPECT_EQ(KxSendMsgA3(e, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1)), reinterpret_cast<intptr_t>(e));
        EXPECT_EQ(KxSendMsg(e, KxTTM_ISANIMTARGET), 1);
        EXPECT_EQ(KxSendMsg(e, KxSLCTBLM_ISSELECTED), 1);
        KxSendMsgA3(e, KxSLCTBLM_SELECT, 0, 0, KxArgWord(0));
        EXPECT_EQ(KxSendMsg(e, KxSLCTBLM_ISSELECTED), 0);
        EXPECT_EQ(KxSendMsgA3(e, KxPEFMM_ENUMCHANNELS, 0, 0, nullptr), 1);
        EXPECT_EQ(KxSendMsgA3(e, KxPEFMM_RENAMECHANNELREF, 0, 0, nullptr), 1);
    }
}

TEST_F(PostEffectTest, RecordKeepsTheRenderBaseClassAndOlderRecordsLoadWithoutIt) {
    const int32_t base = 0x0A0B0C0D;
    for (uint32_t clid :
         {KxCLID_POSTEFFECTMODEL, KxCLID_POSTIMAGEEFFECTMODEL, KxCLID_POSTPARTICLEEFFECTMODEL}) {
        void* e = effect(clid, "Kept", base);
        ASSERT_TRUE(save(e));
        void* back = load();
        ASSERT_NE(back, nullptr) << clid;
        EXPECT_TRUE(KxObjectIsOfKind(back, clid));
        EXPECT_EQ(name(back), "Kept");
        EXPECT_EQ(i32(back, KxPEFMA_RenderBaseClass), base);

        std::string b = bytes();
        ASSERT_TRUE(patchVersion(b, KxCLID_POSTEFFECTMODEL, 0)) << clid;
        size_t at = b.find(longBytes(base));
        ASSERT_NE(at, std::string::npos);
        b.erase(at, 4);
        setBytes(b);
        void* old = load();
        ASSERT_NE(old, nullptr) << clid;
        EXPECT_EQ(name(old), "Kept");
        EXPECT_EQ(i32(old, KxPEFMA_RenderBaseClass), 0);

        // A record cut inside the base class fails.
        b = bytes();
        ASSERT_TRUE(save(e));
        b = bytes();
        at = b.find(longBytes(base));
        setBytes(b.substr(0, at + 2));
        seen().errors.clear();
        EXPECT_EQ(load(), nullptr) << clid;
    }
}

TEST_F(PostEffectTest, ImageEffectsFindOthersThroughTheirFinderOnly) {
    void* finder = keep(KxObjectCreate(fxFinderClass, KxTAG_END));
    struct Row {
        void* obj;
        int32_t method;
        bool asks;
    } rows[] = {
        {nullptr, int32_t(fxFinderFind), false}, {finder, 0, false}, {finder, int32_t(fxFinderFind), true}};
    for (const Row& r : rows) {
        fx().asked.clear();
        void* e = keep(KxObjectCreate(KxCLID_POSTIMAGEEFFECTMODEL, KxPIEMA_FindEffectByNameObj, r.obj,
                                      KxPIEMA_FindEffectByNameMethod, r.method, KxTAG_END));
        ASSERT_NE(e, nullptr);
        int64_t found = KxSendMsgA3(e, KxPIEMM_FINDOBJBYNAME, 0, 0, const_cast<char*>("Glow"));
        EXPECT_EQ(found, r.asks ? reinterpret_cast<intptr_t>(finder) : 0);
        EXPECT_EQ(KxSendMsgA3(e, KxPIEMM_FINDOBJBYNAME, 0, 0, const_cast<char*>("Rain")), 0);
        EXPECT_EQ(fx().asked,
                  r.asks ? (std::vector<std::string>{"Glow", "Rain"}) : std::vector<std::string>{});
        EXPECT_EQ(KxSendMsgA3(e, KxPIEMM_FINDCHILDBYNAME, 0, 0, const_cast<char*>("Glow")), 0);
        // Set later, the pair is used the same way.
        KxSetAttrs(e, KxPIEMA_FindEffectByNameObj, finder, KxPIEMA_FindEffectByNameMethod, fxFinderFind,
                   KxTAG_END);
        EXPECT_EQ(KxSendMsgA3(e, KxPIEMM_FINDOBJBYNAME, 0, 0, const_cast<char*>("Glow")),
                  reinterpret_cast<intptr_t>(finder));
    }
}

TEST_F(PostEffectTest, AutomaticEffectRegistryKeepsEachClassOnceAndGrowsByFive) {
    std::vector<int32_t> before = autoEffects();
    std::vector<int32_t> expect = before;
    for (int32_t id : {836, 837, 836, 838, 839, 840, 841, 837, 842}) {
        EXPECT_EQ(
            KxSendClassMsgA3(KxCLID_POSTIMAGEEFFECTMODEL, KxPIEMCM_REGISTERAUTOEFFECT, 0, 0, KxArgWord(id)),
            1);
        bool known = false;
        for (int32_t x : expect)
            known = known || x == id;
        if (!known) expect.push_back(id);
        EXPECT_EQ(autoEffects(), expect);
    }
}
} // namespace
} // namespace mattest

namespace mattest {
namespace {
constexpr uint32_t watchedFlareClass = 900832;

int64_t watchedFlareDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    if (method == KxMM_CHANGED && obj && static_cast<KxObjectHeader*>(obj)->cl != obj) {
        auto* t = static_cast<KxTagItem*>(args);
        fx().changed.push_back(t ? t->tag : 0u);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// A lens flare field, its kind (1 count, 2 double, 8 colour), default and the flare's tag.
struct FlareRow {
    uint32_t tag;
    int kind;
    double def[3];
    uint32_t flareTag;
};
const FlareRow flareRows[] = {
    {KxLFMA_CentralColor, 8, {1, 1, 1}, KxPFLAREA_Color},
    {KxLFMA_CentralEdgeColor, 8, {0, 0, 0}, KxPFLAREA_EdgeColor},
    {KxLFMA_CentralSize, 2, {0.2}, KxPFLAREA_Size},
    {KxLFMA_SubFlares, 1, {10}, KxPFLAREA_SubCnt},
    {KxLFMA_SubBrg, 2, {0.05}, KxPFLAREA_SubBrightness},
    {KxLFMA_SubRndSeed, 1, {0}, KxPFLAREA_SubStart},
    {KxLFMA_SubSize, 2, {0.2}, KxPFLAREA_SubSize},
    {KxLFMA_StarColor, 8, {1, 1, 1}, KxPFLAREA_StarColor},
    {KxLFMA_StarEndColor, 8, {0, 0, 0}, KxPFLAREA_StarEndColor},
    {KxLFMA_StarSize, 2, {0.6}, KxPFLAREA_StarSize},
    {KxLFMA_StarThick, 2, {0.001}, KxPFLAREA_StarThick},
    {KxLFMA_StarAngle, 2, {0}, KxPFLAREA_StarAngle},
    {KxLFMA_StarCnt, 1, {6}, KxPFLAREA_StarCnt},
    {KxLFMA_RndColor, 8, {1, 1, 1}, KxPFLAREA_RndColor},
    {KxLFMA_RndEndColor, 8, {0, 0, 0}, KxPFLAREA_RndEndColor},
    {KxLFMA_RndSize, 2, {0.4}, KxPFLAREA_RndSize},
    {KxLFMA_RndThick, 2, {0.0005}, KxPFLAREA_RndThick},
    {KxLFMA_RndCnt, 1, {50}, KxPFLAREA_RndCnt},
    {KxLFMA_RndSpeed, 2, {1.0}, KxPFLAREA_RndSpeed},
    {KxLFMA_RndAngle, 2, {0}, KxPFLAREA_RndAngle},
    {KxLFMA_RingSize, 2, {0.2}, KxPFLAREA_RingSize},
    {KxLFMA_RingThick, 2, {0.02}, KxPFLAREA_RingThick},
    {KxLFMA_RingColor, 8, {0.4, 0.15, 0.15}, KxPFLAREA_RingColor},
};

class LensFlareTest : public PostEffectTest {
  protected:
    void SetUp() override {
        PostEffectTest::SetUp();
        ASSERT_EQ(KxRegisterLensFlareModelClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_LENSFLAREMODEL), watchedFlareClass, watchedFlareDispatcher, 0,
                                KxRCA_Name, "watchedflare", KxTAG_END),
                  nullptr);
    }
    // The field's value as three numbers (a count or a double in the first).
    static std::vector<double> value(void* o, const FlareRow& r) {
        double c[3] = {-1, -1, -1};
        int32_t n = -1;
        if (r.kind == 1) {
            KxGetAttrs(o, r.tag, &n, KxTAG_END);
            return {double(n)};
        }
        KxGetAttrs(o, r.tag, c, KxTAG_END);
        return r.kind == 8 ? std::vector<double>{c[0], c[1], c[2]} : std::vector<double>{c[0]};
    }
    static std::vector<double> expected(const FlareRow& r, const double* v) {
        return r.kind == 8 ? std::vector<double>{v[0], v[1], v[2]} : std::vector<double>{v[0]};
    }
    // Sets every field to a value of its own (negative and huge ones included).
    static void setAll(void* o) {
        int i = 0;
        for (const FlareRow& r : flareRows) {
            double c[3] = {-3.5 - i, 1e9 + i, 0.25 * i};
            if (r.kind == 1)
                KxSetAttrs(o, r.tag, i % 2 ? -7 - i : 2000000000 + i, KxTAG_END);
            else
                KxSetAttrs(o, r.tag, c, KxTAG_END);
            i++;
        }
    }
    static void expectAllSet(void* o, bool withAngle = true) {
        int i = 0;
        for (const FlareRow& r : flareRows) {
            double c[3] = {-3.5 - i, 1e9 + i, 0.25 * i};
            double n = i % 2 ? -7 - i : 2000000000 + i;
            if (r.tag == KxLFMA_RndAngle && !withAngle)
                EXPECT_EQ(value(o, r), (std::vector<double>{0})) << r.tag;
            else
                EXPECT_EQ(value(o, r), r.kind == 1 ? std::vector<double>{n} : expected(r, c)) << r.tag;
            i++;
        }
    }
};

TEST_F(LensFlareTest, CreationGivesTheDefaultsAndTheCallersValuesWithoutNotices) {
    void* f = keep(KxObjectCreate(watchedFlareClass, KxLFMA_SubFlares, 3, KxTAG_END));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(name(f).rfind("Lens flare", 0), 0u) << name(f);
    for (const FlareRow& r : flareRows)
        EXPECT_EQ(value(f, r), r.tag == KxLFMA_SubFlares ? std::vector<double>{3} : expected(r, r.def))
            << r.tag;
    EXPECT_TRUE(fx().changed.empty());
    KxSetAttrs(f, KxLFMA_SubFlares, 4, KxTAG_END);
    EXPECT_EQ(fx().changed, (std::vector<uint32_t>{KxLFMA_SubFlares}));
    EXPECT_EQ(i32(f, KxPEFMA_RenderBaseClass), 0);
}

TEST_F(LensFlareTest, ValuesAreStoredUnclampedAndRenderedAsTheFlaresCreationTags) {
    void* f = keep(KxObjectCreate(KxCLID_LENSFLAREMODEL, KxRA_Name, "Sun", KxTAG_END));
    setAll(f);
    expectAllSet(f);
    void* engine = fxEngine();
    EXPECT_EQ(render(f, engine), 7);
    EXPECT_EQ(fx().events, (std::vector<FxEvent>{fxBegin(703, "Sun", 405), fxEnd(0)}));
    // Every flare tag once, with the count itself or the address of the model's value.
    for (const FlareRow& r : flareRows) {
        int found = 0;
        for (const KxTagItem& t : fx().lastTags) {
            if (t.tag != r.flareTag) continue;
            found++;
            if (r.kind == 1) {
                EXPECT_EQ(std::vector<double>{double(int32_t(t.value))}, value(f, r)) << r.tag;
            } else {
                auto* p = reinterpret_cast<const double*>(t.value);
                std::vector<double> seen =
                    r.kind == 8 ? std::vector<double>{p[0], p[1], p[2]} : std::vector<double>{p[0]};
                EXPECT_EQ(seen, value(f, r)) << r.tag;
            }
        }
        EXPECT_EQ(found, 1) << r.tag;
    }
    // Inside an image flare the flare is made under the post processor base.
    fx().events.clear();
    KxSetAttrs(f, KxPEFMA_RenderBaseClass, 251, KxTAG_END);
    EXPECT_EQ(render(f, engine), 7);
    EXPECT_EQ(fx().events, (std::vector<FxEvent>{fxBegin(251, "Sun", 405), fxEnd(0)}));
}

TEST_F(LensFlareTest, RecordKeepsEveryFieldAndOlderRecordsLoadWithoutTheRandomAngle) {
    void* f = keep(KxObjectCreate(KxCLID_LENSFLAREMODEL, KxRA_Name, "Kept", KxTAG_END));
    setAll(f);
    ASSERT_TRUE(save(f));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(back, KxCLID_LENSFLAREMODEL));
    EXPECT_EQ(name(back), "Kept");
    expectAllSet(back);

    // Version 0: the random angle, the last double, is not stored.
    std::string b = bytes();
    double angle = 0;
    KxGetAttrs(f, KxLFMA_RndAngle, &angle, KxTAG_END);
    std::string angleBytes(reinterpret_cast<const char*>(&angle), 8);
    size_t at = b.rfind(angleBytes);
    ASSERT_NE(at, std::string::npos);
    std::string old = b;
    ASSERT_TRUE(patchVersion(old, KxCLID_LENSFLAREMODEL, 0));
    old.erase(at, 8);
    setBytes(old);
    void* older = load();
    ASSERT_NE(older, nullptr);
    expectAllSet(older, false);

    // Cut inside the fields: the read fails.
    setBytes(b.substr(0, at - 20));
    EXPECT_EQ(load(), nullptr);
}

TEST_F(LensFlareTest, IconIsSharedUntilTheCacheIsFreedAndTheDescriptionsNameTheFields) {
    void* a = keep(KxObjectCreate(KxCLID_LENSFLAREMODEL, KxTAG_END));
    void* b = keep(KxObjectCreate(KxCLID_LENSFLAREMODEL, KxTAG_END));
    void *ia = nullptr, *ib = nullptr;
    KxGetAttrs(a, KxRA_Icon, &ia, KxTAG_END);
    KxGetAttrs(b, KxRA_Icon, &ib, KxTAG_END);
    ASSERT_NE(ia, nullptr);
    EXPECT_EQ(ia, ib);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_LENSFLAREMODEL, KxRCM_FREECACHE, 0, 0, nullptr), 1);
    void* again = nullptr;
    KxGetAttrs(a, KxRA_Icon, &again, KxTAG_END);
    EXPECT_NE(again, nullptr);
    KxSendClassMsgA3(KxCLID_LENSFLAREMODEL, KxRCM_FREECACHE, 0, 0, nullptr);

    struct Row {
        uint32_t tag;
        const char* name;
        uint32_t type;
        int32_t angle;
    } rows[] = {{KxLFMA_CentralSize, "Central Glow Size", 2, 0},
                {KxLFMA_RingColor, "Ring Color", 8, 0},
                {KxLFMA_RndCnt, "Random Streak Count", 1, 0},
                {KxLFMA_StarAngle, "Star Angle", 2, 1},
                {KxLFMA_RndAngle, "Random Angle", 2, 1}};
    for (const Row& r : rows) {
        char text[256] = {};
        EXPECT_EQ(KxSendMsgA3(a, KxRM_NAMEFORTAG, r.tag, 0, text), reinterpret_cast<intptr_t>(text));
        EXPECT_STREQ(text, r.name);
        KxTagDescr d{};
        EXPECT_EQ(KxSendMsgA3(a, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>(r.name), 0, &d), 1);
        EXPECT_EQ(d.tag, r.tag);
        EXPECT_EQ(d.type, r.type);
        EXPECT_EQ(d.rotRep, r.angle);
    }
}
} // namespace
} // namespace mattest

namespace mattest {
namespace {
constexpr uint32_t watchedImageFlareClass = 900833;

class ImageFlareTest : public LensFlareTest {
  protected:
    void SetUp() override {
        LensFlareTest::SetUp();
        ASSERT_EQ(KxRegisterImageFlareModelClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_IMAGEFLAREMODEL), watchedImageFlareClass,
                                watchedFlareDispatcher, 0, KxRCA_Name, "watchedimageflare", KxTAG_END),
                  nullptr);
    }
    template <class... A> void* imageFlare(A... tags) {
        return keep(KxObjectCreate(KxCLID_IMAGEFLAREMODEL, tags..., KxTAG_END));
    }
    static void* flareOf(void* o) {
        void* f = nullptr;
        KxGetAttrs(o, KxIMFLMA_LensFlare, &f, KxTAG_END);
        return f;
    }
    static std::string channel(void* o) {
        const char* c = reinterpret_cast<const char*>(1);
        KxGetAttrs(o, KxIMFLMA_Channel, &c, KxTAG_END);
        return c ? c : "(none)";
    }
    static double dbl(void* o, uint32_t tag) {
        double v = -1;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
};

TEST_F(ImageFlareTest, CreationMakesItsOwnLensFlareWithTheImageFlareLook) {
    const double star = 0.75;
    void* e = imageFlare(KxLFMA_StarSize, &star, KxIMFLMA_LensFlare, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(name(e).rfind("Image flare", 0), 0u) << name(e);
    EXPECT_EQ(i32(e, KxIMFLMA_FlareCnt), 10);
    EXPECT_EQ(dbl(e, KxIMFLMA_BrightnessTrigger), 2.9);
    const char* colour = nullptr;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxRCA_Name, &colour, KxTAG_END);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(channel(e), colour);
    void* f = flareOf(e);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(f, KxCLID_LENSFLAREMODEL));
    struct Row {
        uint32_t tag;
        double value;
    } rows[] = {{KxLFMA_CentralSize, 0.1}, {KxLFMA_SubFlares, 0}, {KxLFMA_StarCnt, 4},
                {KxLFMA_RndSize, 0.2},     {KxLFMA_RndCnt, 30},   {KxLFMA_RingSize, 0},
                {KxLFMA_StarSize, star},   {KxLFMA_SubSize, 0.2}, {KxPEFMA_RenderBaseClass, 251}};
    for (const Row& r : rows) {
        bool count = r.tag == KxLFMA_SubFlares || r.tag == KxLFMA_StarCnt || r.tag == KxLFMA_RndCnt ||
                     r.tag == KxPEFMA_RenderBaseClass;
        EXPECT_EQ(count ? double(i32(f, r.tag)) : dbl(f, r.tag), r.value) << r.tag;
        // The image flare answers the lens flare's attributes.
        if (r.tag != KxPEFMA_RenderBaseClass)
            EXPECT_EQ(count ? double(i32(e, r.tag)) : dbl(e, r.tag), r.value);
    }
}

TEST_F(ImageFlareTest, SettingGoesToTheLensFlareAndClampsTheFlareCount) {
    void* e = keep(KxObjectCreate(watchedImageFlareClass, KxIMFLMA_FlareCnt, 0, KxTAG_END));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(i32(e, KxIMFLMA_FlareCnt), 1);
    EXPECT_TRUE(fx().changed.empty());
    struct Row {
        int32_t set, stored;
    } rows[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}};
    for (const Row& r : rows) {
        KxSetAttrs(e, KxIMFLMA_FlareCnt, r.set, KxTAG_END);
        EXPECT_EQ(i32(e, KxIMFLMA_FlareCnt), r.stored) << r.set;
    }
    fx().changed.clear();
    KxSetAttrs(e, KxLFMA_StarCnt, 9, KxTAG_END);
    EXPECT_EQ(i32(flareOf(e), KxLFMA_StarCnt), 9);
    EXPECT_EQ(fx().changed, (std::vector<uint32_t>{KxLFMA_StarCnt}));
    // The random angle is the lens flare's own.
    const double angle = 1.5;
    KxSetAttrs(e, KxLFMA_RndAngle, &angle, KxTAG_END);
    EXPECT_EQ(dbl(flareOf(e), KxLFMA_RndAngle), 0);
}

TEST_F(ImageFlareTest, RenderNestsTheFlareInsideTheImageFlareObjectAndSkipsAMissingFlare) {
    void* engine = fxEngine();
    void* e = imageFlare(KxRA_Name, "Shine");
    KxSetAttrs(flareOf(e), KxRA_Name, "Look", KxTAG_END);
    EXPECT_EQ(render(e, engine), 7);
    EXPECT_EQ(fx().events, (std::vector<FxEvent>{fxBegin(251, "Shine", 710), fxBegin(251, "Look", 405),
                                                 fxEnd(0), fxEnd(251)}));
    // Without a lens flare the image flare renders alone.
    fx().events.clear();
    KxSetAttrs(e, KxIMFLMA_LensFlare, nullptr, KxTAG_END);
    EXPECT_EQ(flareOf(e), nullptr);
    EXPECT_EQ(render(e, engine), 7);
    EXPECT_EQ(fx().events, (std::vector<FxEvent>{fxBegin(251, "Shine", 710), fxEnd(251)}));
}

TEST_F(ImageFlareTest, ChannelIsReportedAndRenamedOnlyWhenItMatchesExactly) {
    void* finder = keep(KxObjectCreate(fxFinderClass, KxTAG_END));
    struct Row {
        const char* channel;
        const char* renameFrom;
        std::string after;
        std::vector<std::string> reported;
    } rows[] = {{"kxchcol", "kxchcol", "glowing", {"kxchcol"}},
                {"kxchcolx", "kxchcol", "kxchcolx", {"kxchcolx"}},
                {nullptr, "kxchcol", "(none)", {}}};
    for (const Row& r : rows) {
        void* e = imageFlare(KxIMFLMA_Channel, r.channel);
        fx().asked.clear();
        EXPECT_EQ(
            KxSendMsgA3(e, KxPEFMM_ENUMCHANNELS, reinterpret_cast<intptr_t>(finder), fxFinderFind, nullptr),
            r.channel ? 0 : 1); // the finder answers 0 for names other than "Glow"
        EXPECT_EQ(fx().asked, r.reported);
        EXPECT_EQ(KxSendMsgA3(e, KxPEFMM_RENAMECHANNELREF, reinterpret_cast<intptr_t>(r.renameFrom), 0,
                              const_cast<char*>("glowing")),
                  1);
        EXPECT_EQ(channel(e), r.after);
    }
}

TEST_F(ImageFlareTest, RecordKeepsTheFlareAndChannelAndOlderVersionsKeepTheDefaults) {
    const double trigger = 1.25;
    void* e = imageFlare(KxRA_Name, "Kept", KxIMFLMA_FlareCnt, 3, KxIMFLMA_BrightnessTrigger, &trigger,
                         KxIMFLMA_Channel, "kxchglow", KxLFMA_StarCnt, 11);
    ASSERT_TRUE(save(e));
    std::string b = bytes();
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(name(back), "Kept");
    EXPECT_EQ(i32(back, KxIMFLMA_FlareCnt), 3);
    EXPECT_EQ(dbl(back, KxIMFLMA_BrightnessTrigger), trigger);
    EXPECT_EQ(channel(back), "kxchglow");
    ASSERT_NE(flareOf(back), nullptr);
    EXPECT_NE(flareOf(back), flareOf(e));
    EXPECT_EQ(i32(back, KxLFMA_StarCnt), 11);

    // Version 1: no channel stored, the default one stays.
    std::string v1 = b;
    ASSERT_TRUE(patchVersion(v1, KxCLID_IMAGEFLAREMODEL, 1));
    size_t at = v1.rfind("kxchglow");
    ASSERT_NE(at, std::string::npos);
    v1.erase(at - 4, 4 + 8);
    setBytes(v1);
    void* older = load();
    ASSERT_NE(older, nullptr);
    EXPECT_NE(channel(older), "kxchglow");
    EXPECT_NE(channel(older), "(none)");
    EXPECT_EQ(i32(older, KxIMFLMA_FlareCnt), 3);

    // No channel: length 0, loads without one.
    KxSetAttrs(e, KxIMFLMA_Channel, nullptr, KxTAG_END);
    ASSERT_TRUE(save(e));
    void* none = load();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(channel(none), "(none)");
}

TEST_F(ImageFlareTest, CraftedRecordsFailOrStayInStep) {
    // A channel name longer than the field is read to its end: the object after it reads intact.
    std::string longName(300, 'c');
    void* e = imageFlare(KxRA_Name, "Long", KxIMFLMA_Channel, longName.c_str());
    void* after = imageFlare(KxRA_Name, "After", KxIMFLMA_FlareCnt, 5);
    void* f = openFile("wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(KxSendMsg(e, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 1);
    EXPECT_EQ(KxSendMsg(after, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 1);
    KxObjectDelete(f);
    f = openFile("rb");
    void* first = keep(KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END));
    void* second = keep(KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END));
    KxObjectDelete(f);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(channel(first), longName.substr(0, 255));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(name(second), "After");
    EXPECT_EQ(i32(second, KxIMFLMA_FlareCnt), 5);

    // Cut inside the nested lens flare, inside the channel, and a negative channel length: each fails.
    void* g = imageFlare(KxRA_Name, "Cut", KxIMFLMA_Channel, "kxchglow");
    ASSERT_TRUE(save(g));
    std::string b = bytes();
    size_t name = b.rfind("kxchglow");
    ASSERT_NE(name, std::string::npos);
    double star = 0.6;
    size_t inFlare = b.find(std::string(reinterpret_cast<const char*>(&star), 8));
    ASSERT_NE(inFlare, std::string::npos);
    std::string negative = b;
    int32_t minus = -8;
    memcpy(&negative[name - 4], &minus, 4);
    for (const std::string& bad : {b.substr(0, inFlare + 3), b.substr(0, name + 3), negative}) {
        setBytes(bad);
        seen().errors.clear();
        EXPECT_EQ(load(), nullptr);
    }
}

TEST_F(ImageFlareTest, CopyOwnsItsFlareAndChannel) {
    void* e = imageFlare(KxIMFLMA_Channel, "kxchglow");
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(e, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(flareOf(c), nullptr);
    EXPECT_NE(flareOf(c), flareOf(e));
    KxSetAttrs(c, KxLFMA_StarCnt, 12, KxIMFLMA_Channel, "other", KxTAG_END);
    EXPECT_EQ(i32(e, KxLFMA_StarCnt), 4);
    EXPECT_EQ(channel(e), "kxchglow");
    EXPECT_EQ(channel(c), "other");
    EXPECT_EQ(refs(flareOf(c)), 1);
}
} // namespace
} // namespace mattest

namespace mattest {
namespace {
class DepthOfFieldTest : public PostEffectTest {
  protected:
    void SetUp() override {
        PostEffectTest::SetUp();
        ASSERT_EQ(KxRegisterDOFModelClass(app_), 1);
    }
    static double dbl(void* o, uint32_t tag) {
        double v = -1;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
};

TEST_F(DepthOfFieldTest, ValuesAreKeptWithinTheirLimits) {
    void* e = keep(KxObjectCreate(KxCLID_DOFMODEL, KxTAG_END));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(name(e).rfind("Depth of Field", 0), 0u);
    for (uint32_t tag : {KxDOFMA_Size, KxDOFMA_Scale, KxDOFMA_Distance})
        EXPECT_EQ(dbl(e, tag), 1.0) << tag;
    EXPECT_EQ(i32(e, KxDOFMA_SettingsFromCamera), 1);
    struct Row {
        uint32_t tag;
        double set, stored;
    } rows[] = {{KxDOFMA_Size, 0, 1e-8},     {KxDOFMA_Size, 3, 2},      {KxDOFMA_Size, 1.5, 1.5},
                {KxDOFMA_Scale, -4, 1e-8},   {KxDOFMA_Scale, 1e6, 1e6}, {KxDOFMA_Distance, 0, 1e-8},
                {KxDOFMA_Distance, 250, 250}};
    for (const Row& r : rows) {
        KxSetAttrs(e, r.tag, &r.set, KxTAG_END);
        EXPECT_EQ(dbl(e, r.tag), r.stored) << r.tag << " " << r.set;
    }
    struct Flag {
        int64_t set;
        int32_t stored;
    } flags[] = {{0, 0}, {5, 1}, {0, 0}, {1, 1}};
    for (const Flag& f : flags) {
        KxSetAttrs(e, KxDOFMA_SettingsFromCamera, f.set, KxTAG_END);
        EXPECT_EQ(i32(e, KxDOFMA_SettingsFromCamera), f.stored) << f.set;
    }
    const double big = 9;
    void* made =
        keep(KxObjectCreate(KxCLID_DOFMODEL, KxDOFMA_Size, &big, KxDOFMA_SettingsFromCamera, 0, KxTAG_END));
    EXPECT_EQ(dbl(made, KxDOFMA_Size), 2);
    EXPECT_EQ(i32(made, KxDOFMA_SettingsFromCamera), 0);
}

TEST_F(DepthOfFieldTest, RenderHandsTheValuesToTheDepthOfFieldObject) {
    const double size = 0.5, scale = 3, distance = 7;
    void* e =
        keep(KxObjectCreate(KxCLID_DOFMODEL, KxRA_Name, "Focus", KxDOFMA_Size, &size, KxDOFMA_Scale, &scale,
                            KxDOFMA_Distance, &distance, KxDOFMA_SettingsFromCamera, 0, KxTAG_END));
    EXPECT_EQ(render(e, fxEngine()), 7);
    EXPECT_EQ(fx().events, (std::vector<FxEvent>{fxBegin(251, "Focus", 733), fxEnd(251)}));
    auto tagOf = [](uint32_t tag) {
        for (const KxTagItem& t : fx().lastTags)
            if (t.tag == tag) return t.value;
        return int64_t(-1);
    };
    EXPECT_EQ(*reinterpret_cast<const double*>(tagOf(KxDOFA_Size)), size);
    EXPECT_EQ(*reinterpret_cast<const double*>(tagOf(KxDOFA_Scale)), scale);
    EXPECT_EQ(*reinterpret_cast<const double*>(tagOf(KxDOFA_Distance)), distance);
    EXPECT_EQ(tagOf(KxDOFA_SettingsFromCamera), 0);
}

TEST_F(DepthOfFieldTest, RecordKeepsTheValuesAndOlderRecordsTakeSettingsFromTheCamera) {
    const double size = 0.25, scale = 0.125, distance = 64;
    void* e =
        keep(KxObjectCreate(KxCLID_DOFMODEL, KxRA_Name, "Kept", KxDOFMA_Size, &size, KxDOFMA_Scale, &scale,
                            KxDOFMA_Distance, &distance, KxDOFMA_SettingsFromCamera, 0, KxTAG_END));
    ASSERT_TRUE(save(e));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dbl(back, KxDOFMA_Size), size);
    EXPECT_EQ(dbl(back, KxDOFMA_Scale), scale);
    EXPECT_EQ(dbl(back, KxDOFMA_Distance), distance);
    EXPECT_EQ(i32(back, KxDOFMA_SettingsFromCamera), 0);

    std::string b = bytes();
    size_t at = b.find(std::string(reinterpret_cast<const char*>(&distance), 8));
    ASSERT_NE(at, std::string::npos);
    std::string v1 = b;
    ASSERT_TRUE(patchVersion(v1, KxCLID_DOFMODEL, 1));
    v1.erase(at + 8, 2);
    setBytes(v1);
    void* older = load();
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(dbl(older, KxDOFMA_Distance), distance);
    EXPECT_EQ(i32(older, KxDOFMA_SettingsFromCamera), 1);

    setBytes(b.substr(0, at + 4));
    EXPECT_EQ(load(), nullptr);
}
} // namespace
} // namespace mattest

namespace mattest {
namespace {
class ParticleImageEffectTest : public PostEffectTest {
  protected:
    void SetUp() override {
        PostEffectTest::SetUp();
        ASSERT_EQ(KxRegisterParticleImageEffectModelClass(app_), 1);
    }
};

TEST_F(ParticleImageEffectTest, SortFlagIsABooleanHandedToTheParticleRenderer) {
    void* e = keep(KxObjectCreate(KxCLID_PARTICLEIMAGEEFFECTMODEL, KxRA_Name, "Render Particles", KxTAG_END));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(i32(e, KxPARTEMODA_Sort), 0);
    EXPECT_EQ(
        name(keep(KxObjectCreate(KxCLID_PARTICLEIMAGEEFFECTMODEL, KxTAG_END))).rfind("ParticleEffect", 0),
        0u);
    void* engine = fxEngine();
    struct Row {
        int64_t set;
        int32_t stored;
    } rows[] = {{7, 1}, {0, 0}, {1, 1}};
    for (const Row& r : rows) {
        KxSetAttrs(e, KxPARTEMODA_Sort, r.set, KxTAG_END);
        EXPECT_EQ(i32(e, KxPARTEMODA_Sort), r.stored) << r.set;
        fx().events.clear();
        EXPECT_EQ(render(e, engine), 7);
        EXPECT_EQ(fx().events, (std::vector<FxEvent>{fxBegin(251, "Render Particles", 747), fxEnd(251)}));
        int64_t sort = -1;
        for (const KxTagItem& t : fx().lastTags)
            if (t.tag == 747000) sort = t.value;
        EXPECT_EQ(sort, r.stored);
    }
}

TEST_F(ParticleImageEffectTest, RecordKeepsTheSortByteAndVersionZeroLoadsUnsorted) {
    void* e = keep(KxObjectCreate(KxCLID_PARTICLEIMAGEEFFECTMODEL, KxRA_Name, "Kept", KxPARTEMODA_Sort, 7,
                                  KxPEFMA_RenderBaseClass, 0x0A0B0C0D, KxTAG_END));
    ASSERT_TRUE(save(e));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(i32(back, KxPARTEMODA_Sort), 1);
    std::string b = bytes();
    size_t at = b.find(longBytes(0x0A0B0C0D));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(b[at + 4], 1); // the byte after the render base class
    std::string v0 = b;
    ASSERT_TRUE(patchVersion(v0, KxCLID_PARTICLEIMAGEEFFECTMODEL, 0));
    v0.erase(at + 4, 1);
    setBytes(v0);
    void* older = load();
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(i32(older, KxPARTEMODA_Sort), 0);
    EXPECT_EQ(i32(older, KxPEFMA_RenderBaseClass), 0x0A0B0C0D);
}

constexpr uint32_t watchedCombClass = 900833;
constexpr uint32_t combFinderClass = 900834;
constexpr uint32_t combFinderFind = 900834000; // args name -> the combination test's effect of that name

std::vector<void*>& combEffects() {
    static std::vector<void*> v;
    return v;
}

int64_t combFinderDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method == combFinderFind && static_cast<KxObjectHeader*>(obj)->cl != obj) {
        auto* name = static_cast<const char*>(args);
        for (void* e : combEffects())
            if (name && strcmp(static_cast<KxObjectHeader*>(e)->name, name) == 0)
                return reinterpret_cast<intptr_t>(e);
        return 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class CombinationTest : public PostEffectTest {
  protected:
    void SetUp() override {
        PostEffectTest::SetUp();
        combEffects().clear();
        ASSERT_EQ(KxRegisterCombinationEffectClass(app_), 1);
        ASSERT_EQ(KxRegisterCombinationEffectClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_COMBINATIONEFFECT), watchedCombClass, watchedFlareDispatcher,
                                0, KxRCA_Name, "watchedcomb", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, combFinderClass, combFinderDispatcher, 0, KxRCA_Name,
                                "combfinder", KxTAG_END),
                  nullptr);
        finder_ = keep(KxObjectCreate(combFinderClass, KxTAG_END));
    }
    void TearDown() override {
        combEffects().clear();
        PostEffectTest::TearDown();
    }
    // A findable effect of the class, named, listing the given names.
    void* comb(const char* name, std::vector<const char*> list = {}, uint32_t clid = watchedCombClass) {
        void* e = keep(KxObjectCreate(clid, KxRA_Name, name, KxPIEMA_FindEffectByNameObj, finder_,
                                      KxPIEMA_FindEffectByNameMethod, combFinderFind, KxTAG_END));
        if (!e) return nullptr;
        combEffects().push_back(e);
        for (const char* n : list)
            KxSendMsgA3(e, KxCOMBEFM_ADDNAME, 0, 0, const_cast<char*>(n));
        return e;
    }
    static std::vector<std::string> names(void* e, uint32_t tag = KxCOMBEFA_List) {
        KxList* l = nullptr;
        KxGetAttrs(e, tag, &l, KxTAG_END);
        std::vector<std::string> v;
        for (KxNode* n = l ? l->head : nullptr; n && n->succ; n = n->succ)
            v.push_back(tag == KxCOMBEFA_List && reinterpret_cast<KxCombEffectEntry*>(n)->disabled
                            ? std::string("-") + n->name
                            : n->name);
        return v;
    }
    static double dbl(void* o, uint32_t tag) {
        double v = -1;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    void* finder_ = nullptr;
};

TEST_F(CombinationTest, CreationGivesTheDefaultsAndScalingsStayWithinTheirRange) {
    void* e = keep(KxObjectCreate(KxCLID_COMBINATIONEFFECT, KxTAG_END));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(name(e).rfind("Post Image", 0), 0u);
    EXPECT_EQ(i32(e, KxCOMBEFA_InitAllChannels), 1);
    EXPECT_EQ(i32(e, KxCOMBEFA_OutputAllChannels), 2);
    EXPECT_EQ(i32(e, KxCOMBEFA_RecommendedUse), 0);
    struct Row {
        double set, stored;
    } rows[] = {
        {20, 10}, {0.01, 0.1}, {2.5, 2.5}, {-1, 0.1}, {std::numeric_limits<double>::quiet_NaN(), 0.1}};
    for (uint32_t tag : {KxCOMBEFA_InputHorizontalScaling, KxCOMBEFA_InputVerticalScaling,
                         KxCOMBEFA_OutputHorizontalScaling, KxCOMBEFA_OutputVerticalScaling}) {
        EXPECT_EQ(dbl(e, tag), 1.0);
        for (const Row& r : rows) {
            KxSetAttrs(e, tag, &r.set, KxTAG_END);
            EXPECT_EQ(dbl(e, tag), r.stored) << tag << " " << r.set;
        }
    }
    KxSetAttrs(e, KxCOMBEFA_InitAllChannels, 0, KxCOMBEFA_OutputAllChannels, 5, KxTAG_END);
    EXPECT_EQ(i32(e, KxCOMBEFA_InitAllChannels), 0);
    EXPECT_EQ(i32(e, KxCOMBEFA_OutputAllChannels), 2);
    const double big = 30;
    void* c = keep(KxObjectCreate(KxCLID_COMBINATIONEFFECT, KxCOMBEFA_OutputVerticalScaling, &big,
                                  KxCOMBEFA_RecommendedUse, 2, KxCOMBEFA_InitAllChannels, 0, KxTAG_END));
    EXPECT_EQ(dbl(c, KxCOMBEFA_OutputVerticalScaling), 10);
    EXPECT_EQ(i32(c, KxCOMBEFA_RecommendedUse), 2);
    EXPECT_EQ(i32(c, KxCOMBEFA_InitAllChannels), 0);
}

TEST_F(CombinationTest, ListEditingFollowsIndexesAndNoticesOnlyRealChanges) {
    struct Row {
        uint32_t method;
        int64_t p1;
        int64_t arg; // index or flag; names are "new"
        std::vector<std::string> after;
        bool notice;
    } rows[] = {
        {KxCOMBEFM_ADDNAMEINDEXED, 0, 0, {"X", "new", "Y"}, true},
        {KxCOMBEFM_ADDNAMEINDEXED, -1, 0, {"new", "X", "Y"}, true},
        {KxCOMBEFM_ADDNAMEINDEXED, 5, 0, {"X", "Y"}, false},
        {KxCOMBEFM_ADDNAMEINDEXED, 1, 0, {"X", "Y", "new"}, true},
        {KxCOMBEFM_ADDNAME, 0, 0, {"X", "Y", "new"}, true},
        {KxCOMBEFM_MOVEUPINDEXED, 0, 0, {"X", "Y"}, false},
        {KxCOMBEFM_MOVEUPINDEXED, 0, 1, {"Y", "X"}, true},
        {KxCOMBEFM_MOVEDOWNINDEXED, 0, 1, {"X", "Y"}, false},
        {KxCOMBEFM_MOVEDOWNINDEXED, 0, 0, {"Y", "X"}, true},
        {KxCOMBEFM_MOVEDOWNINDEXED, 0, 7, {"X", "Y"}, false},
        {KxCOMBEFM_REMOVEINDEXED, 0, 1, {"X"}, true},
        {KxCOMBEFM_REMOVEINDEXED, 0, 2, {"X", "Y"}, false},
        {KxCOMBEFM_REMOVENAMED, 0, 0, {"X", "Y"}, false},
        {KxCOMBEFM_DISABLEINDEXED, 1, int64_t(1) << 32, {"X", "Y"}, true},
        {KxCOMBEFM_DISABLEINDEXED, 1, 3, {"X", "-Y"}, true},
    };
    for (const Row& r : rows) {
        void* e = comb("Edited", {"X", "Y"});
        fx().changed.clear();
        void* arg = r.method == KxCOMBEFM_ADDNAME || r.method == KxCOMBEFM_ADDNAMEINDEXED ||
                            r.method == KxCOMBEFM_REMOVENAMED
                        ? static_cast<void*>(const_cast<char*>("new"))
                        : reinterpret_cast<void*>(intptr_t(r.arg));
        EXPECT_EQ(KxSendMsgA3(e, r.method, r.p1, 0, arg), reinterpret_cast<intptr_t>(e)) << r.method;
        EXPECT_EQ(names(e), r.after) << r.method << " " << r.p1 << " " << r.arg;
        EXPECT_EQ(fx().changed, r.notice ? std::vector<uint32_t>{KxCOMBEFA_List} : std::vector<uint32_t>{})
            << r.method << " " << r.arg;
    }
}

TEST_F(CombinationTest, RenamesCutAndRestoreCyclesAndSearchesStopAtThemselves) {
    void* a = comb("A", {"A"});
    KxSetAttrs(a, KxRA_Name, "A", KxTAG_END);
    EXPECT_EQ(names(a), (std::vector<std::string>{"(A)"}));
    KxSetAttrs(a, KxRA_Name, "B", KxTAG_END);
    EXPECT_EQ(names(a), (std::vector<std::string>{"A"}));
    EXPECT_EQ(name(a), "B");

    // P lists Q, Q lists R, R lists P: renaming R cuts its reference; a name that closes nothing restores it.
    void* p = comb("P", {"Q"});
    void* q = comb("Q", {"R", "Nowhere"});
    void* r = comb("R", {"P"});
    EXPECT_EQ(KxSendMsgA3(p, KxPIEMM_FINDCHILDBYNAME, 0, 0, const_cast<char*>("R")), 1);
    EXPECT_EQ(KxSendMsgA3(q, KxPIEMM_FINDCHILDBYNAME, 0, 0, const_cast<char*>("Elsewhere")), -1);
    EXPECT_EQ(KxSendMsgA3(p, KxPIEMM_FINDCHILDBYNAME, 0, 0, const_cast<char*>("Nowhere")), 1);
    fx().changed.clear();
    EXPECT_EQ(KxSendMsgA3(r, KxCOMBEFM_CHECKCHILDREFERENCES, 0, 0, const_cast<char*>("R")), 1);
    EXPECT_EQ(names(r), (std::vector<std::string>{"(P)"}));
    EXPECT_EQ(fx().changed, (std::vector<uint32_t>{KxCOMBEFA_List}));
    fx().changed.clear();
    KxSendMsgA3(r, KxCOMBEFM_CHECKCHILDREFERENCES, 0, 0, const_cast<char*>("S"));
    EXPECT_EQ(names(r), (std::vector<std::string>{"P"}));
    EXPECT_EQ(fx().changed, (std::vector<uint32_t>{KxCOMBEFA_List}));
    // P -> Q -> R -> P is now a cycle: any name searched through it meets a raised guard.
    fx().changed.clear();
    KxSendMsgA3(q, KxCOMBEFM_CHECKCHILDREFERENCES, 0, 0, const_cast<char*>("Q2"));
    EXPECT_EQ(names(q), (std::vector<std::string>{"(R)", "Nowhere"}));
    EXPECT_EQ(fx().changed, (std::vector<uint32_t>{KxCOMBEFA_List}));
}

TEST_F(CombinationTest, RenderNestsEnabledEffectsAndMutualCombinationsRenderOnce) {
    void* a = comb("A", {"B", "Off", "Missing"});
    void* b = comb("B", {"A"});
    comb("Off");
    KxSendMsgA3(a, KxCOMBEFM_DISABLEINDEXED, 1, 0, KxArgWord(1));
    void* engine = fxEngine();
    EXPECT_EQ(render(a, engine), reinterpret_cast<intptr_t>(a));
    ASSERT_EQ(fx().events.size(), 4u);
    EXPECT_EQ(fx().events[0], fxBegin(251, "A", 833));
    EXPECT_EQ(fx().events[1], fxBegin(251, "B", 833));
    EXPECT_FALSE(fx().events[2].begin);
    EXPECT_FALSE(fx().events[3].begin);
    // Without an engine nothing is rendered; the guard is down again after each render.
    fx().events.clear();
    EXPECT_EQ(KxSendMsg(a, KxPEFMM_RENDER, KxTAG_END), reinterpret_cast<intptr_t>(a));
    EXPECT_TRUE(fx().events.empty());
    EXPECT_EQ(render(b, engine), reinterpret_cast<intptr_t>(b));
    ASSERT_EQ(fx().events.size(), 4u);
    EXPECT_EQ(fx().events[0], fxBegin(251, "B", 833));
    EXPECT_EQ(fx().events[1], fxBegin(251, "A", 833));

    // The begin's tags: the init and output lists only when not all channels are meant, the scalings.
    const double s = 4;
    KxSetAttrs(a, KxCOMBEFA_InitAllChannels, 0, KxCOMBEFA_InputVerticalScaling, &s, KxTAG_END);
    KxSendMsgA3(a, KxCOMBEFM_REMOVENAMED, 0, 0, const_cast<char*>("B"));
    fx().events.clear();
    render(a, engine);
    KxList* inits = nullptr;
    KxGetAttrs(a, KxCOMBEFA_InitChannels, &inits, KxTAG_END);
    std::map<uint32_t, int64_t> got;
    for (const KxTagItem& t : fx().lastTags)
        got[t.tag] = t.value;
    EXPECT_EQ(got[KxPIMGA_InitChannels], reinterpret_cast<intptr_t>(inits));
    EXPECT_EQ(got.count(KxPIMGA_OutChannels), 1u);
    EXPECT_EQ(got[KxPIMGA_OutChannels], 0);
    ASSERT_NE(got[KxPIMGA_InputVerticalScaling], 0);
    EXPECT_EQ(*reinterpret_cast<const double*>(got[KxPIMGA_InputVerticalScaling]), 4);
}

TEST_F(CombinationTest, ChannelEntriesTakeTheClassDefaultsAndAreKeyedByName) {
    void* e = comb("Ch");
    const int32_t colour = KxCLID_COLORCHANNEL;
    int32_t type = int32_t(KxSendMsgA3(e, KxCOMBEFM_GETCHANNELSTORAGETYPE, colour, 0, nullptr));
    EXPECT_NE(type, 0);
    EXPECT_EQ(KxSendMsgA3(e, KxCOMBEFM_GETCHANNELSTORAGETYPE, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(e, KxCOMBEFM_GETCHANNELNORMVALUE, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(e, KxCOMBEFM_GETCHANNELSIGN, 0, 0, nullptr), -1);
    fx().changed.clear();
    const int32_t other = type == 4 ? 3 : 4;
    EXPECT_EQ(KxSendMsgA3(e, KxCOMBEFM_SETCHANNELSTORAGETYPE, colour, 0, KxArgWord(other)), 1);
    EXPECT_EQ(fx().changed, (std::vector<uint32_t>{KxCOMBEFM_SETCHANNELSTORAGETYPE}));
    const char* clname = nullptr;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxRCA_Name, &clname, KxTAG_END);
    ASSERT_NE(clname, nullptr);
    EXPECT_EQ(names(e, KxCOMBEFA_ChannelList), (std::vector<std::string>{clname}));
    EXPECT_EQ(KxSendMsgA3(e, KxCOMBEFM_GETCHANNELNORMVALUE, colour, 0, nullptr),
              KxSendClassMsgA3(KxCLID_COLORCHANNEL, KxCHCM_MAPNORMALVALUE, 0, 0, KxArgWord(other)));
    struct Row {
        uint32_t set, get;
        int64_t value, stored;
        bool notice;
    } rows[] = {{KxCOMBEFM_SETCHANNELNORMVALUE, KxCOMBEFM_GETCHANNELNORMVALUE, 0, 1, true},
                {KxCOMBEFM_SETCHANNELNORMVALUE, KxCOMBEFM_GETCHANNELNORMVALUE, -5, 1, false},
                {KxCOMBEFM_SETCHANNELNORMVALUE, KxCOMBEFM_GETCHANNELNORMVALUE, 300, 300, true},
                {KxCOMBEFM_SETCHANNELSIGN, KxCOMBEFM_GETCHANNELSIGN, 1, 1, true},
                {KxCOMBEFM_SETCHANNELSIGN, KxCOMBEFM_GETCHANNELSIGN, -1, -1, true},
                {KxCOMBEFM_SETCHANNELSTORAGETYPE, KxCOMBEFM_GETCHANNELSTORAGETYPE, other, other, false}};
    for (const Row& r : rows) {
        fx().changed.clear();
        EXPECT_EQ(KxSendMsgA3(e, r.set, colour, 0, KxArgWord(int32_t(r.value))), 1);
        EXPECT_EQ(KxSendMsgA3(e, r.get, colour, 0, const_cast<char*>(clname)), r.stored) << r.set << r.value;
        EXPECT_EQ(fx().changed.size(), r.notice ? 1u : 0u) << r.set << " " << r.value;
    }
    // A named entry is its own; an unregistered class makes none.
    EXPECT_EQ(KxSendMsgA3(e, KxCOMBEFM_SETCHANNELNORMVALUE, colour, reinterpret_cast<intptr_t>("glow"),
                          KxArgWord(9)),
              1);
    EXPECT_EQ(KxSendMsgA3(e, KxCOMBEFM_SETCHANNELNORMVALUE, 999999, reinterpret_cast<intptr_t>("odd"),
                          KxArgWord(9)),
              0);
    EXPECT_EQ(names(e, KxCOMBEFA_ChannelList), (std::vector<std::string>{clname, "glow"}));
    // Init and output channel names are kept once.
    EXPECT_EQ(KxSendMsgA3(e, KxCOMBEFM_ADDINITCHANNEL, 0, 0, const_cast<char*>("glow")),
              reinterpret_cast<intptr_t>(e));
    EXPECT_EQ(KxSendMsgA3(e, KxCOMBEFM_ADDINITCHANNEL, 0, 0, const_cast<char*>("glow")), 1);
    KxSendMsgA3(e, KxCOMBEFM_ADDOUTPUTCHANNEL, 0, 0, const_cast<char*>("depth"));
    EXPECT_EQ(names(e, KxCOMBEFA_InitChannels), (std::vector<std::string>{"glow"}));
    EXPECT_EQ(names(e, KxCOMBEFA_OutputChannels), (std::vector<std::string>{"depth"}));
    KxSendMsgA3(e, KxCOMBEFM_REMOVEINITCHANNEL, 0, 0, const_cast<char*>("glow"));
    EXPECT_EQ(names(e, KxCOMBEFA_InitChannels), std::vector<std::string>{});
}

TEST_F(CombinationTest, RecordKeepsEveryListAndOlderVersionsTakeTheDefaults) {
    void* e = comb("Kept", {"One", "Two"}, KxCLID_COMBINATIONEFFECT);
    KxSendMsgA3(e, KxCOMBEFM_DISABLEINDEXED, 1, 0, KxArgWord(1));
    const int32_t colour = KxCLID_COLORCHANNEL;
    KxSendMsgA3(e, KxCOMBEFM_SETCHANNELSTORAGETYPE, colour, 0, KxArgWord(3));
    KxSendMsgA3(e, KxCOMBEFM_SETCHANNELNORMVALUE, colour, 0, KxArgWord(77));
    KxSendMsgA3(e, KxCOMBEFM_SETCHANNELSIGN, colour, 0, KxArgWord(1));
    KxSendMsgA3(e, KxCOMBEFM_ADDINITCHANNEL, 0, 0, const_cast<char*>("ini"));
    KxSendMsgA3(e, KxCOMBEFM_ADDOUTPUTCHANNEL, 0, 0, const_cast<char*>("outc"));
    const double s = 3.5;
    KxSetAttrs(e, KxCOMBEFA_OutputAllChannels, 0, KxCOMBEFA_OutputHorizontalScaling, &s,
               KxCOMBEFA_RecommendedUse, 3, KxTAG_END);
    ASSERT_TRUE(save(e));
    std::string b = bytes();
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(names(back), (std::vector<std::string>{"One", "-Two"}));
    const char* clname = nullptr;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxRCA_Name, &clname, KxTAG_END);
    EXPECT_EQ(names(back, KxCOMBEFA_ChannelList), (std::vector<std::string>{clname}));
    EXPECT_EQ(KxSendMsgA3(back, KxCOMBEFM_GETCHANNELSTORAGETYPE, colour, 0, nullptr), 3);
    EXPECT_EQ(KxSendMsgA3(back, KxCOMBEFM_GETCHANNELNORMVALUE, colour, 0, nullptr), 77);
    EXPECT_EQ(KxSendMsgA3(back, KxCOMBEFM_GETCHANNELSIGN, colour, 0, nullptr), 1);
    EXPECT_EQ(names(back, KxCOMBEFA_InitChannels), (std::vector<std::string>{"ini"}));
    EXPECT_EQ(names(back, KxCOMBEFA_OutputChannels), (std::vector<std::string>{"outc"}));
    EXPECT_EQ(i32(back, KxCOMBEFA_OutputAllChannels), 0);
    EXPECT_EQ(i32(back, KxCOMBEFA_InitAllChannels), 1);
    EXPECT_EQ(dbl(back, KxCOMBEFA_OutputHorizontalScaling), 3.5);
    EXPECT_EQ(i32(back, KxCOMBEFA_RecommendedUse), 3);
    ASSERT_TRUE(save(back));
    EXPECT_EQ(bytes(), b);

    // Version 3 by hand: no disabled bytes, channel entries without name, value and sign, no scalings and no
    // recommended use.
    auto word = [](int16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    auto str = [](const std::string& t) { return t + std::string(1, '\0'); };
    size_t own = b.find(word(1) + str("One"));
    ASSERT_NE(own, std::string::npos);
    std::string v3 = b.substr(0, own) + word(1) + str("One") + word(1) + str("Two") + word(0) + word(1) +
                     longBytes(colour) + longBytes(3) + word(0) + word(1) + str("ini") + word(0) + word(0) +
                     word(2);
    ASSERT_TRUE(patchVersion(v3, KxCLID_COMBINATIONEFFECT, 3));
    setBytes(v3);
    void* older = load();
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(names(older), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(names(older, KxCOMBEFA_ChannelList), (std::vector<std::string>{clname}));
    EXPECT_EQ(KxSendMsgA3(older, KxCOMBEFM_GETCHANNELSTORAGETYPE, colour, 0, nullptr), 3);
    EXPECT_EQ(KxSendMsgA3(older, KxCOMBEFM_GETCHANNELNORMVALUE, colour, 0, nullptr),
              KxSendClassMsgA3(KxCLID_COLORCHANNEL, KxCHCM_MAPNORMALVALUE, 0, 0, KxArgWord(3)));
    EXPECT_EQ(KxSendMsgA3(older, KxCOMBEFM_GETCHANNELSIGN, colour, 0, nullptr),
              KxSendClassMsgA3(KxCLID_COLORCHANNEL, KxCHCM_MAPSIGNED, 0, 0, KxArgWord(3)));
    EXPECT_EQ(i32(older, KxCOMBEFA_InitAllChannels), 0);
    EXPECT_EQ(i32(older, KxCOMBEFA_OutputAllChannels), 2);
    EXPECT_EQ(dbl(older, KxCOMBEFA_InputHorizontalScaling), 1.0);

    // A channel class that is not registered, and records cut short, fail the read.
    std::string missing = b;
    size_t cls = missing.find(longBytes(colour) + longBytes(3));
    ASSERT_NE(cls, std::string::npos);
    memcpy(&missing[cls], longBytes(999999).data(), 4);
    for (const std::string& bad : {missing, b.substr(0, own + 5), b.substr(0, b.size() - 1)}) {
        setBytes(bad);
        seen().errors.clear();
        EXPECT_EQ(load(), nullptr);
    }
}

class VslEffectTest : public PostEffectTest {
  protected:
    void SetUp() override {
        PostEffectTest::SetUp();
        ASSERT_EQ(KxRegisterVSLImageEffectModelClass(app_), 1);
        ASSERT_EQ(KxRegisterVSLImageEffectModelClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_VSLIMAGEEFFECTMODEL), watchedVslClass, watchedFlareDispatcher,
                                0, KxRCA_Name, "watchedvsl", KxTAG_END),
                  nullptr);
    }
    static void* materialOf(void* e) {
        void* m = nullptr;
        KxGetAttrs(e, KxVSLEFFA_VSL, &m, KxTAG_END);
        return m;
    }
    static std::string channel(void* e) {
        const char* c = nullptr;
        KxGetAttrs(e, KxVSLEFFA_ChannelName, &c, KxTAG_END);
        return c ? c : "(none)";
    }
    static constexpr uint32_t watchedVslClass = 900835;
};

TEST_F(VslEffectTest, CreationMakesAnImageProcessingMaterialThatFollowsTheName) {
    void* e = keep(KxObjectCreate(watchedVslClass, KxRA_Name, "Tone", KxTAG_END));
    ASSERT_NE(e, nullptr);
    void* m = materialOf(e);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(name(m), "Tone");
    EXPECT_EQ(refs(m), 1);
    void* root = nullptr;
    KxGetAttrs(m, KxVSLA_VirtualRoot, &root, KxTAG_END);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(i32(root, KxMATPRPA_Phase), int32_t(KxCLID_PHASEIMAGEPROCESSING));
    const char* lsc = nullptr;
    KxGetClassAttrs(KxCLID_MATSPCOORDCHANNEL, KxRCA_Name, &lsc, KxTAG_END);
    EXPECT_EQ(channel(e), lsc ? lsc : "");
    KxSetAttrs(e, KxRA_Name, "Grade", KxTAG_END);
    EXPECT_EQ(name(m), "Grade");
    EXPECT_EQ(name(e), "Grade");
    // The same material again: no notice, the count stays.
    fx().changed.clear();
    KxSetAttrs(e, KxVSLEFFA_VSL, m, KxTAG_END);
    EXPECT_TRUE(fx().changed.empty());
    EXPECT_EQ(refs(m), 1);
    KxSetAttrs(e, KxVSLEFFA_ChannelName, "kxglow", KxTAG_END);
    EXPECT_EQ(channel(e), "kxglow");
    EXPECT_EQ(fx().changed, (std::vector<uint32_t>{KxVSLEFFA_ChannelName}));
}

TEST_F(VslEffectTest, RecordKeepsMaterialAndChannelAndBrokenRecordsFailCleanly) {
    void* e = keep(KxObjectCreate(KxCLID_VSLIMAGEEFFECTMODEL, KxRA_Name, "Kept", KxVSLEFFA_ChannelName,
                                  "kxglow", KxTAG_END));
    ASSERT_TRUE(save(e));
    std::string b = bytes();
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(channel(back), "kxglow");
    ASSERT_NE(materialOf(back), nullptr);
    EXPECT_NE(materialOf(back), materialOf(e));
    EXPECT_EQ(name(materialOf(back)), "Kept");
    EXPECT_EQ(refs(materialOf(back)), 1);

    // Version 2: two name lists ahead of the material are skipped.
    auto word = [](int16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    size_t own = b.rfind("kxglow");
    ASSERT_NE(own, std::string::npos);
    size_t start = b.find(word(1) + longBytes(int32_t(KxCLID_VSL)));
    ASSERT_NE(start, std::string::npos);
    std::string v2 =
        b.substr(0, start) + word(1) + std::string("skip\0", 5) + word(0) + word(0) + b.substr(start);
    ASSERT_TRUE(patchVersion(v2, KxCLID_VSLIMAGEEFFECTMODEL, 2));
    setBytes(v2);
    void* older = load();
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(channel(older), "kxglow");
    EXPECT_NE(materialOf(older), nullptr);

    // Cut inside the material: the read fails and nothing is released twice.
    for (const std::string& bad : {b.substr(0, start + 12), b.substr(0, (start + own) / 2)}) {
        setBytes(bad);
        EXPECT_EQ(load(), nullptr);
    }
    // Stored without a material.
    KxSetAttrs(e, KxVSLEFFA_VSL, nullptr, KxTAG_END);
    ASSERT_TRUE(save(e));
    void* none = load();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(materialOf(none), nullptr);
    EXPECT_EQ(channel(none), "kxglow");
}

TEST_F(VslEffectTest, RenderOpensTheImageEffectMaterialWithTheMaterialAndChannelNames) {
    void* e = keep(KxObjectCreate(KxCLID_VSLIMAGEEFFECTMODEL, KxRA_Name, "Tone", KxVSLEFFA_ChannelName,
                                  "kxglow", KxTAG_END));
    void* engine = fxEngine();
    EXPECT_EQ(render(e, engine), 1);
    const FxEvent* opened = nullptr;
    for (const FxEvent& ev : fx().events)
        if (ev.begin && ev.clid == int64_t(KxCLID_IMAGEEFFECTMATERIAL)) opened = &ev;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->name, "Tone");
    std::map<uint32_t, std::string> got;
    for (const KxTagItem& t : fx().lastTags)
        if (t.tag == KxIEMATA_MaterialName || t.tag == KxIEMATA_CoordinateChannel)
            got[t.tag] = t.value ? reinterpret_cast<const char*>(t.value) : "(null)";
    EXPECT_EQ(got[KxIEMATA_MaterialName], "Tone");
    EXPECT_EQ(got[KxIEMATA_CoordinateChannel], "kxglow");

    // Renaming a channel reference: only the exact name is replaced.
    struct Row {
        const char* old;
        std::string after;
    } rows[] = {{"kxglo", "kxglow"}, {"kxglow", "kxshine"}, {"kxglow", "kxshine"}};
    for (const Row& r : rows) {
        KxSendMsgA3(e, KxPEFMM_RENAMECHANNELREF, reinterpret_cast<intptr_t>(r.old), 0,
                    const_cast<char*>("kxshine"));
        EXPECT_EQ(channel(e), r.after) << r.old;
    }
}
} // namespace
} // namespace mattest
