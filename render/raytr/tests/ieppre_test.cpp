// Post particles: effects mapped onto particles, begin and end, particle order, cancel, sample callback.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfreng.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxtest.h"
#include "../../shade/fuzz/kxmemstream.h"

namespace {

constexpr uint32_t iepTestEffectClass = 900610;   // a post particle effect
constexpr uint32_t iepTestParticleClass = 900611; // a particle
constexpr uint32_t iepTestParentClass = 900612;   // the render object that carries a particle's mappings

struct IepTestMsg {
    void* obj;
    uint32_t method;
    int64_t p1;
    int64_t arg;
};

struct IepTestParticle {
    double cog[3] = {0, 0, 0};
    int64_t answer = 1;
    bool cancelOnRender = false;
    int64_t sampleValue = 0; // non-zero: calls the sample callback with it
    void* parent = nullptr;
};

std::vector<IepTestMsg> iepTestMsgs;
std::map<void*, IepTestParticle> iepTestParticles;
std::map<void*, int64_t> iepTestBeginAnswers;        // effect -> handle it answers
std::map<void*, std::vector<void*>> iepTestMappings; // parent -> mapped objects
std::vector<std::vector<double>> iepTestColors;      // colour a particle saw, per render
std::vector<std::vector<int64_t>> iepTestEvalRecords;
int32_t iepTestCancel = 0;

int64_t iepTestDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxPPEM_BEGIN: {
        iepTestMsgs.push_back({obj, method, p1, 0});
        auto it = iepTestBeginAnswers.find(obj);
        return it == iepTestBeginAnswers.end() ? 1 : it->second;
    }
    case KxPPEM_END:
    case KxPPEM_ENUMNEEDEDCHANNELS:
    case KxFRPAM_ENUMNEEDEDCHANNELS:
        iepTestMsgs.push_back({obj, method, p1, reinterpret_cast<intptr_t>(args)});
        return 1;
    case KxFRAM_ENUMMAPPEDOBJECTS:
        iepTestMsgs.push_back({obj, method, p1, reinterpret_cast<intptr_t>(args)});
        for (void* mapped : iepTestMappings[obj])
            KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(reinterpret_cast<intptr_t>(args)), 0, 0,
                        mapped);
        return 1;
    case KxFROM_EVALUATE: {
        iepTestMsgs.push_back({obj, method, p1, 0});
        auto* rec = static_cast<int64_t*>(args);
        // The first handle as the callback sees it.
        iepTestEvalRecords.push_back(
            {rec[0], rec[1], rec[2], rec[3], rec[2] ? reinterpret_cast<int64_t*>(rec[2])[0] : -1});
        return 1;
    }
    case KxFRPAM_RENDER: {
        iepTestMsgs.push_back({obj, method, p1, 0});
        auto* sample = reinterpret_cast<void*>(p1);
        std::vector<double> color(3, -1.0);
        KxSendMsgA3(sample, KxRAYSMPM_GETCHANNELVALUE, KxCLID_COLORCHANNEL, 0, color.data());
        iepTestColors.push_back(color);
        double red[3] = {1, 0, 0};
        KxSendMsgA3(sample, KxRAYSMPM_SETCHANNELVALUE, KxCLID_COLORCHANNEL, 0, red);
        IepTestParticle& p = iepTestParticles[obj];
        if (p.sampleValue) {
            auto* block = static_cast<KxPPRenderBlock*>(args);
            block->sample(block, obj, p.sampleValue);
        }
        if (p.cancelOnRender) iepTestCancel = 1;
        return p.answer;
    }
    case KxRM_GET: {
        auto it = iepTestParticles.find(obj);
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (it != iepTestParticles.end() && item->tag == KxFRPAA_Cog) {
                auto* out = reinterpret_cast<double*>(item->value);
                for (int32_t i = 0; i < 3; i++)
                    out[i] = it->second.cog[i];
                continue;
            }
            if (it != iepTestParticles.end() && item->tag == KxFRHA_Parent) {
                *reinterpret_cast<void**>(item->value) = it->second.parent;
                continue;
            }
            KxInheritTag(cl, obj, method, item);
        }
        return 0;
    }
    case KxRM_SET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            iepTestMsgs.push_back({obj, item->tag, 0, item->value});
            KxInheritTag(cl, obj, method, item);
        }
        return 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class PostParticlesTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        iepTestMsgs.clear();
        iepTestParticles.clear();
        iepTestBeginAnswers.clear();
        iepTestMappings.clear();
        iepTestColors.clear();
        iepTestEvalRecords.clear();
        iepTestCancel = 0;
        ASSERT_EQ(KxRegisterImageEffectPPRenderClass(app_), 1);
        ASSERT_EQ(KxRegisterImageEffectPPRenderClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_POSTPARTICLEEFFECT, iepTestEffectClass, iepTestDispatcher, 0,
                                KxRCA_Name, "testppe", KxTAG_END),
                  nullptr);
        ASSERT_NE(
            KxClassCreate(0, iepTestParticleClass, iepTestDispatcher, 0, KxRCA_Name, "testpart", KxTAG_END),
            nullptr);
        ASSERT_NE(
            KxClassCreate(0, iepTestParentClass, iepTestDispatcher, 0, KxRCA_Name, "testpar", KxTAG_END),
            nullptr);
        KxNewList(&libraries_);
        KxNewList(&particles_);
        group_.clid = KxCLID_POSTPARTICLEEFFECT;
        KxNewList(&group_.objects);
        KxAddTail(&libraries_, &group_);
        sample_ = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
        ASSERT_NE(sample_, nullptr);
        pp_ = KxObjectCreate(KxCLID_PPRENDER, KxFRLOA_CancelIndicator, &iepTestCancel, KxTAG_END);
        ASSERT_NE(pp_, nullptr);
        ASSERT_EQ(KxSendMsgA3(pp_, KxFRLOM_LINK, 0, 0, &libraries_), 1);
        ASSERT_EQ(KxSendMsgA3(pp_, KxFRBOM_CHANNELLINK, 0, 0, sample_), 1);
    }
    void TearDown() override {
        KxObjectDelete(pp_);
        KxObjectDelete(sample_);
        while (void* o = KxRemHead(&group_.objects))
            KxObjectDelete(o);
        for (auto& e : entries_)
            KxObjectDelete(e.object);
        for (void* o : parents_)
            KxObjectDelete(o);
        KxAppDelete(app_);
    }
    void* effect() {
        void* e = KxObjectCreate(iepTestEffectClass, KxTAG_END);
        EXPECT_NE(e, nullptr);
        KxAddTail(&group_.objects, e);
        return e;
    }
    // A particle whose parent maps the given effects onto it.
    void* particle(std::vector<void*> mapped = {}) {
        void* p = KxObjectCreate(iepTestParticleClass, KxTAG_END);
        void* parent = KxObjectCreate(iepTestParentClass, KxTAG_END);
        parents_.push_back(parent);
        iepTestMappings[parent] = mapped;
        iepTestParticles[p].parent = parent;
        entries_.push_back(KxRenSysEntry{});
        entries_.back().object = p;
        return p;
    }
    // The particle list handed over at link.
    void link() {
        KxNewList(&particles_);
        for (auto& e : entries_)
            KxAddTail(&particles_, &e);
        ASSERT_EQ(KxSendMsgA3(pp_, KxPOSTPRM_LINK, reinterpret_cast<intptr_t>(&particles_), 0, nullptr), 1);
    }
    int64_t process(int32_t projection = 0) {
        KxTagItem tags[] = {{KxPOSTPRA_Projection, 0, projection}, {KxTAG_END, 0, 0}};
        return KxSendMsgA3(pp_, KxPOSTPRM_PROCESS, 0, 0, tags);
    }
    std::vector<void*> rendered() {
        std::vector<void*> out;
        for (const auto& m : iepTestMsgs)
            if (m.method == KxFRPAM_RENDER) out.push_back(m.obj);
        return out;
    }
    std::vector<IepTestMsg> sent(uint32_t method) {
        std::vector<IepTestMsg> out;
        for (const auto& m : iepTestMsgs)
            if (m.method == method) out.push_back(m);
        return out;
    }
    KxApp* app_ = nullptr;
    void* pp_ = nullptr;
    void* sample_ = nullptr;
    KxList libraries_{}, particles_{};
    KxFrLibGroup group_{};
    std::deque<KxRenSysEntry> entries_;
    std::vector<void*> parents_;
};

TEST_F(PostParticlesTest, WithoutEffectsEveryParticleIsRenderedFromWhite) {
    void* a = particle();
    void* b = particle();
    void* c = particle();
    link();
    EXPECT_EQ(process(), 1);
    EXPECT_EQ(rendered(), (std::vector<void*>{a, b, c}));
    ASSERT_EQ(iepTestColors.size(), 3u);
    for (const auto& color : iepTestColors)
        EXPECT_EQ(color, (std::vector<double>{1, 1, 1})) << "reset after the previous particle painted red";
}

TEST_F(PostParticlesTest, LinkActivatesOnlyMappedEffectsAndNumbersThem) {
    void* mapped = effect();
    void* unmapped = effect();
    particle({mapped});
    link();
    int32_t active = -1;
    KxGetAttrs(mapped, KxPPEA_Active, &active, KxTAG_END);
    EXPECT_EQ(active, 1);
    KxGetAttrs(unmapped, KxPPEA_Active, &active, KxTAG_END);
    EXPECT_EQ(active, 0);
    std::vector<int64_t> indices;
    for (const auto& m : sent(KxPPEA_HandleIndex))
        indices.push_back(m.arg);
    EXPECT_EQ(indices, (std::vector<int64_t>{0, 1}));
    auto asked = sent(KxFRAM_ENUMMAPPEDOBJECTS);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].p1, reinterpret_cast<intptr_t>(pp_));
    EXPECT_EQ(asked[0].arg, KxIEPPREM_ACTIVATEEFFECT);
}

TEST_F(PostParticlesTest, OnlyBegunEffectsAreEnded) {
    struct Case {
        const char* what;
        int64_t secondBegin;  // handle the second active effect answers
        int64_t secondRender; // answer of the second particle
        size_t renders;
        std::vector<int64_t> ended;
    };
    const Case cases[] = {
        {"all begun, all rendered", 22, 1, 3, {11, 22}},
        {"a particle stops the rest", 22, 0, 2, {11, 22}},
        {"an effect refuses: nothing rendered", 0, 1, 0, {11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        entries_.clear();
        parents_.clear();
        SetUp();
        void* first = effect();
        void* idle = effect();
        void* second = effect();
        void* third = effect();
        iepTestBeginAnswers[first] = 11;
        iepTestBeginAnswers[second] = c.secondBegin;
        iepTestBeginAnswers[third] = 33;
        particle({first});
        void* p2 = particle({second, third});
        particle();
        iepTestParticles[p2].answer = c.secondRender;
        link();
        EXPECT_EQ(process(), 1) << "the base still processes";
        EXPECT_EQ(rendered().size(), c.renders);
        std::vector<int64_t> ended;
        for (const auto& m : sent(KxPPEM_END)) {
            EXPECT_NE(m.obj, idle);
            ended.push_back(m.arg);
        }
        std::vector<int64_t> want = c.ended;
        if (c.secondBegin) want.push_back(33);
        EXPECT_EQ(ended, want);
    }
}

TEST_F(PostParticlesTest, SortRendersFarParticlesFirst) {
    struct Case {
        int32_t projection;
        double cogs[3][3];
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {1, {{0, 0, 1}, {0, 0, 5}, {0, 0, 3}}, {1, 2, 0}},
        {0, {{3, 0, 0}, {0, 0, 1}, {0, 2, 0}}, {0, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projection);
        TearDown();
        entries_.clear();
        parents_.clear();
        SetUp();
        KxSetAttrs(pp_, KxIEPPREA_Sort, 1, KxTAG_END);
        std::vector<void*> ps;
        for (const auto& cog : c.cogs) {
            ps.push_back(particle());
            for (int32_t i = 0; i < 3; i++)
                iepTestParticles[ps.back()].cog[i] = cog[i];
        }
        link();
        EXPECT_EQ(process(c.projection), 1);
        std::vector<void*> want;
        for (int32_t i : c.order)
            want.push_back(ps[size_t(i)]);
        EXPECT_EQ(rendered(), want);
    }
}

TEST_F(PostParticlesTest, CancelStopsEffectsAndParticles) {
    void* e = effect();
    void* a = particle({e});
    particle();
    iepTestParticles[a].cancelOnRender = true;
    link();
    EXPECT_EQ(process(), 1);
    EXPECT_EQ(rendered(), (std::vector<void*>{a}));
    EXPECT_EQ(sent(KxPPEM_END).size(), 1u) << "the begun effect is still ended";
    iepTestMsgs.clear();
    EXPECT_EQ(process(), 1);
    EXPECT_TRUE(sent(KxPPEM_BEGIN).empty());
    EXPECT_TRUE(rendered().empty());
    EXPECT_TRUE(sent(KxPPEM_END).empty());
}

TEST_F(PostParticlesTest, SampleCallbackEvaluatesParentThenParticle) {
    void* e = effect();
    iepTestBeginAnswers[e] = 5;
    void* a = particle({e});
    iepTestParticles[a].sampleValue = 77;
    link();
    int32_t tracer = 0;
    KxTagItem tags[] = {{KxPOSTPRA_Tracer, 0, reinterpret_cast<intptr_t>(&tracer)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(pp_, KxPOSTPRM_PROCESS, 0, 0, tags), 1);
    auto evals = sent(KxFROM_EVALUATE);
    ASSERT_EQ(evals.size(), 2u);
    EXPECT_EQ(evals[0].obj, iepTestParticles[a].parent);
    EXPECT_EQ(evals[1].obj, a);
    EXPECT_EQ(evals[0].p1, evals[1].p1);
    EXPECT_GE(evals[0].p1, 0) << "the post-processing phase";
    ASSERT_EQ(iepTestEvalRecords.size(), 2u);
    EXPECT_EQ(iepTestEvalRecords[0][0], 77);
    EXPECT_EQ(iepTestEvalRecords[0][1], 0) << "the reserved word is zero";
    EXPECT_NE(iepTestEvalRecords[0][2], 0);
    EXPECT_EQ(iepTestEvalRecords[0][4], 5) << "the effects' handles";
    EXPECT_EQ(iepTestEvalRecords[0][3], reinterpret_cast<intptr_t>(&tracer));
}

TEST_F(PostParticlesTest, WithoutChannelLinkNothingIsProcessed) {
    void* other = KxObjectCreate(KxCLID_PPRENDER, KxTAG_END);
    ASSERT_NE(other, nullptr);
    KxTagItem tags[] = {{KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(other, KxPOSTPRM_PROCESS, 0, 0, tags), 0);
    KxObjectDelete(other);
}

TEST_F(PostParticlesTest, NeededChannelsAskParticlesAndActiveEffects) {
    void* active = effect();
    void* idle = effect();
    void* a = particle({active});
    link();
    EXPECT_EQ(KxSendMsgA3(pp_, KxPOSTPRM_ENUMNEEDEDCHANNELS, 9, 0, KxArgWord(1234)), 1);
    auto particles = sent(KxFRPAM_ENUMNEEDEDCHANNELS);
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_EQ(particles[0].obj, a);
    EXPECT_EQ(particles[0].p1, 9);
    EXPECT_EQ(particles[0].arg, 1234);
    auto effects = sent(KxPPEM_ENUMNEEDEDCHANNELS);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].obj, active);
    (void)idle;
}

TEST_F(PostParticlesTest, SortFlagTravelsAsALong) {
    for (int64_t sort : {int64_t(0), int64_t(1)}) {
        KxMemStream state;
        void* file = kxMemStreamCreate(&state);
        ASSERT_NE(file, nullptr);
        KxTagItem item{KxIEPPREA_Sort, 0, sort};
        ASSERT_EQ(
            KxSendClassMsgA3(KxCLID_PPRENDER, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(file), 0, &item),
            1);
        int64_t id = 0;
        ASSERT_EQ(KxReadLong(file, &id), 1);
        EXPECT_EQ(id, KxIEPPREA_Sort);
        KxTagItem in{KxIEPPREA_Sort, 0, -5};
        ASSERT_EQ(
            KxSendClassMsgA3(KxCLID_PPRENDER, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(file), 0, &in), 1);
        EXPECT_EQ(in.value, sort);
        KxObjectDelete(file);
    }
}
} // namespace
