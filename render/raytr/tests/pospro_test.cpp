// "Post Processing": current effect, link and update, render answers, extents, outputs and channels.
#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfreng.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxoutrec.h"
#include "kx/kxshadeids.h"
#include "kxtest.h"

namespace {

constexpr uint32_t ppTestEffectClass = 900600;   // a post effect
constexpr uint32_t ppTestParticleClass = 900601; // a post particle effect
constexpr uint32_t ppTestOutputClass = 900602;   // the effect's output settings

struct PpTestMsg {
    void* obj;
    uint32_t method;
    int64_t p1, p2;
    std::map<uint32_t, int64_t> tags;
};

std::vector<PpTestMsg> ppTestMsgs;
// Answers to KxRM_GET by object and tag (raw bits), and to messages by object and method (default 1).
std::map<std::pair<void*, uint32_t>, int64_t> ppTestGets;
std::map<std::pair<void*, uint32_t>, int64_t> ppTestAnswers;

bool ppTestIsDouble(uint32_t tag) {
    static const std::set<uint32_t> doubles = {KxPOSTPRA_XExtendRel,
                                               KxPOSTPRA_YExtendRel,
                                               KxPPEA_XExtendRel,
                                               KxPPEA_YExtendRel,
                                               KxPIMGA_InputHorizontalScaling,
                                               KxPIMGA_InputVerticalScaling,
                                               KxPIMGA_OutputHorizontalScaling,
                                               KxPIMGA_OutputVerticalScaling};
    return doubles.count(tag) > 0;
}

std::map<uint32_t, int64_t> ppTestTagsOf(KxMsgArgs args) {
    std::map<uint32_t, int64_t> out;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        out[item->tag] = item->value;
    return out;
}

int64_t ppTestDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_GET) {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            auto it = ppTestGets.find({obj, item->tag});
            if (it == ppTestGets.end()) {
                KxInheritTag(cl, obj, method, item);
                continue;
            }
            if (!item->value) continue;
            if (ppTestIsDouble(item->tag))
                *reinterpret_cast<int64_t*>(item->value) = it->second;
            else if (item->tag == KxPIMGA_Output)
                *reinterpret_cast<int64_t*>(item->value) = it->second;
            else
                *reinterpret_cast<int32_t*>(item->value) = int32_t(it->second);
        }
        return 0;
    }
    if (method == KxRM_SET) {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            ppTestMsgs.push_back({obj, item->tag, 0, item->value, {}});
            if (item->tag / 1000 != cl->hdr.clid && item->tag / 1000 != KxCLID_POSTIMAGE &&
                item->tag / 1000 != KxCLID_OUTPUT)
                KxInheritTag(cl, obj, method, item);
        }
        return 0;
    }
    uint32_t range = method / 1000;
    if (range == KxCLID_POSTPROCESSOR || range == KxCLID_POSTPARTICLEEFFECT || range == KxCLID_OUTPUT ||
        range == 757) {
        // Messages whose argument is a plain value keep it under 0.
        bool word = method == KxRAWOSETM_ENABLECHANNEL || method == KxOUTPM_MAKEDEFAULTBINDINGS;
        ppTestMsgs.push_back(
            {obj, method, p1, p2, word ? std::map<uint32_t, int64_t>{} : ppTestTagsOf(args)});
        if (word) ppTestMsgs.back().tags[0] = reinterpret_cast<intptr_t>(args);
        auto it = ppTestAnswers.find({obj, method});
        return it == ppTestAnswers.end() ? 1 : it->second;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class PostProcessingTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, keep, &reports_);
        ppTestMsgs.clear();
        ppTestGets.clear();
        ppTestAnswers.clear();
        ASSERT_EQ(KxRegisterPostProcessingClass(app_), 1);
        ASSERT_EQ(KxRegisterPostProcessingClass(app_), 1) << "safe to call twice";
        ASSERT_NE(KxClassCreate(KxCLID_POSTPROCESSOR, ppTestEffectClass, ppTestDispatcher, 0, KxRCA_Name,
                                "testeff", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_POSTPARTICLEEFFECT, ppTestParticleClass, ppTestDispatcher, 0,
                                KxRCA_Name, "testppe", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(0, ppTestOutputClass, ppTestDispatcher, 0, KxRCA_Name, "testout", KxTAG_END),
                  nullptr);
        KxNewList(&effects_);
        KxNewList(&particles_);
        sys_ = KxObjectCreate(KxCLID_POSTPROCESSING, KxTAG_END);
        ASSERT_NE(sys_, nullptr);
    }
    void TearDown() override {
        if (sys_) KxObjectDelete(sys_);
        sys_ = nullptr;
        for (KxList* l : {&effects_, &particles_})
            while (void* o = KxRemHead(l))
                KxObjectDelete(o);
        for (void* o : loose_)
            KxObjectDelete(o);
        loose_.clear();
        KxAppSetErrorHandler(app_, nullptr, nullptr);
        KxAppDelete(app_);
        app_ = nullptr;
    }
    static void keep(const char*, int32_t, const char* text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
    }
    bool reported(const std::string& part) const {
        for (const auto& r : reports_)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
    // An effect in the library, active or not, with an output of its own.
    void* effect(const std::string& name, bool active) {
        void* e = KxObjectCreate(ppTestEffectClass, KxRA_Name, name.c_str(), KxTAG_END);
        EXPECT_NE(e, nullptr);
        KxAddTail(&effects_, e);
        ppTestGets[{e, KxPOSTPRA_IsActive}] = active ? 1 : 0;
        void* out = KxObjectCreate(ppTestOutputClass, KxTAG_END);
        loose_.push_back(out);
        ppTestGets[{e, KxPIMGA_Output}] = reinterpret_cast<intptr_t>(out);
        return e;
    }
    void* outputOf(void* e) { return reinterpret_cast<void*>(ppTestGets[{e, KxPIMGA_Output}]); }
    void giveLibraries() {
        KxSendMsgA3(sys_, KxREM_LIBRARYCHANGED, KxCLID_POSTPROCESSOR, 0, &effects_);
        KxSendMsgA3(sys_, KxREM_LIBRARYCHANGED, KxCLID_POSTPARTICLEEFFECT, 0, &particles_);
    }
    void choose(const char* name) { KxSetAttrs(sys_, KxPOSPROA_CurrentPostEffect, name, KxTAG_END); }
    std::vector<PpTestMsg> sent(uint32_t method, void* obj = nullptr) {
        std::vector<PpTestMsg> out;
        for (const auto& m : ppTestMsgs)
            if (m.method == method && (!obj || m.obj == obj)) out.push_back(m);
        return out;
    }
    int32_t getInt(uint32_t tag) {
        int32_t v = -1;
        KxGetAttrs(sys_, tag, &v, KxTAG_END);
        return v;
    }
    double getDouble(uint32_t tag) {
        double v = -1;
        KxGetAttrs(sys_, tag, &v, KxTAG_END);
        return v;
    }
    KxApp* app_ = nullptr;
    void* sys_ = nullptr;
    KxList effects_{}, particles_{};
    std::vector<void*> loose_;
    std::vector<std::string> reports_;
};

TEST_F(PostProcessingTest, RenderAnswersByLibraryNameActivityAndCancel) {
    struct Case {
        const char* what;
        bool library;
        const char* name;
        bool active;
        int64_t processAnswer;
        bool cancel;
        int64_t answer;
        size_t processes;
    };
    const Case cases[] = {
        {"no library", false, "glow", true, 1, false, 1, 0},
        {"no effect of that name", true, "other", true, 1, false, 1, 0},
        {"inactive effect", true, "glow", false, 1, false, 1, 0},
        {"effect succeeds", true, "glow", true, 1, false, 1, 1},
        {"effect fails", true, "glow", true, 0, false, 0, 1},
        {"cancelled", true, "glow", true, 1, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        reports_.clear();
        SetUp();
        void* e = effect("glow", c.active);
        ppTestAnswers[{e, KxPOSTPRM_PROCESS}] = c.processAnswer;
        if (c.library) giveLibraries();
        choose(c.name);
        if (c.cancel) KxSendMsgA3(sys_, KxREM_ABORT, 0, 0, nullptr);
        EXPECT_EQ(KxSendMsgA3(sys_, KxREM_RENDER, 0, 0, nullptr), c.answer);
        EXPECT_EQ(sent(KxPOSTPRM_PROCESS).size(), c.processes);
        EXPECT_EQ(getInt(KxREA_IsActive), c.library && c.active && !strcmp(c.name, "glow") ? 1 : 0);
    }
}

TEST_F(PostProcessingTest, ProcessGetsTheFrameAndTheOutputIsKeptOnlyMeanwhile) {
    void* e = effect("glow", true);
    giveLibraries();
    choose("glow");
    double t = 2.5;
    KxSetAttrs(sys_, KxREA_XResol, 320, KxREA_YResol, 240, KxREA_Time, &t, KxREA_ThreadCount, 3, KxTAG_END);
    void* out = KxObjectCreate(ppTestOutputClass, KxTAG_END);
    loose_.push_back(out);
    KxSendMsgA3(out, KxRM_REF, 0, 0, nullptr); // the caller's own reference
    KxSendMsgA3(sys_, KxREM_ADDOUTPUT, 0, 0, out);
    ASSERT_EQ(KxSendMsgA3(sys_, KxREM_RENDER, 0, 0, nullptr), 1);
    auto process = sent(KxPOSTPRM_PROCESS, e);
    ASSERT_EQ(process.size(), 1u);
    auto& tags = process[0].tags;
    EXPECT_EQ(tags[KxPOSTPRA_ResolX], 320);
    EXPECT_EQ(tags[KxPOSTPRA_ResolY], 240);
    EXPECT_EQ(tags[KxPOSTPRA_ThreadCount], 3);
    ASSERT_NE(tags[KxPOSTPRA_Time], 0);
    EXPECT_EQ(*reinterpret_cast<double*>(tags[KxPOSTPRA_Time]), 2.5);
    KxList* outputs = nullptr;
    KxGetAttrs(sys_, KxREA_OutputList, &outputs, KxTAG_END);
    auto terminal = sent(KxPIMGA_TerminalOutput, e);
    ASSERT_EQ(terminal.size(), 1u);
    EXPECT_EQ(terminal[0].p2, reinterpret_cast<intptr_t>(outputs));
    ASSERT_EQ(KxNodeCount(outputs), 1);
    // The effect's output is kept while the effect runs and let go afterwards.
    auto keep = sent(KxOUTPA_KeepOutputObject, outputOf(e));
    ASSERT_GE(keep.size(), 2u);
    EXPECT_EQ(keep.front().p2, 1);
    EXPECT_EQ(keep.back().p2, 0);
    // The effect's resolution follows later changes.
    KxSetAttrs(sys_, KxREA_XResol, 640, KxTAG_END);
    EXPECT_EQ(sent(KxPOSTPRA_ResolX, e).back().p2, 640);
    EXPECT_EQ(KxSendMsgA3(sys_, KxREM_UNREGISTERFIRST, 0, 0, nullptr), reinterpret_cast<intptr_t>(out));
    EXPECT_EQ(KxSendMsgA3(sys_, KxREM_UNREGISTERFIRST, 0, 0, nullptr), 0);
}

TEST_F(PostProcessingTest, MainBufferIsKnownOnlyAfterTheUpdate) {
    void* e = effect("glow", true);
    giveLibraries();
    choose("glow");
    void* buffer = reinterpret_cast<void*>(1);
    KxGetAttrs(sys_, KxPOSPROA_MainBuffer, &buffer, KxTAG_END);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_TRUE(reported("Post processing result image not known yet"));
    EXPECT_EQ(getInt(KxREA_IsChanged), 1);
    ASSERT_EQ(KxSendMsgA3(sys_, KxREM_CAMERAREADY, 0, 0, nullptr), 1);
    KxGetAttrs(sys_, KxPOSPROA_MainBuffer, &buffer, KxTAG_END);
    EXPECT_EQ(buffer, e);
    EXPECT_EQ(getInt(KxREA_IsChanged), 0);
    void* input = nullptr;
    KxGetAttrs(sys_, KxREA_RenderInput, &input, KxTAG_END);
    EXPECT_EQ(input, outputOf(e));
}

TEST_F(PostProcessingTest, LongNameIsCutTo255Characters) {
    std::string stored(255, 'g');
    void* e = effect(stored, true);
    giveLibraries();
    choose(std::string(300, 'g').c_str());
    ASSERT_EQ(KxSendMsgA3(sys_, KxREM_CAMERAREADY, 0, 0, nullptr), 1);
    void* buffer = nullptr;
    KxGetAttrs(sys_, KxPOSPROA_MainBuffer, &buffer, KxTAG_END);
    EXPECT_EQ(buffer, e);
    // Null clears the name: no effect any more.
    choose(nullptr);
    ASSERT_EQ(KxSendMsgA3(sys_, KxREM_CAMERAREADY, 0, 0, nullptr), 1);
    KxGetAttrs(sys_, KxPOSPROA_MainBuffer, &buffer, KxTAG_END);
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(PostProcessingTest, LinkOnceUntilALinkedSettingChanges) {
    void* e = effect("glow", true);
    giveLibraries();
    choose("glow");
    int marker = 0;
    KxSendMsgA3(sys_, KxREM_INSERT, 0, 0, &marker);
    ASSERT_EQ(KxSendMsgA3(sys_, KxREM_RENDER, 0, 0, nullptr), 1);
    ASSERT_EQ(KxSendMsgA3(sys_, KxREM_RENDER, 0, 0, nullptr), 1);
    auto links = sent(KxPOSTPRM_LINK, e);
    ASSERT_EQ(links.size(), 1u);
    // The object list handed over holds the inserted object.
    auto* list = reinterpret_cast<KxList*>(links[0].p1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(KxNodeCount(list), 1);
    EXPECT_EQ(reinterpret_cast<KxRenSysEntry*>(list->head)->object, &marker);
    EXPECT_EQ(sent(KxPOSTPRM_UPDATE, e).size(), 1u);
    double f = 4.0;
    KxSetAttrs(sys_, KxREA_FStop, &f, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(sys_, KxREM_RENDER, 0, 0, nullptr), 1);
    EXPECT_EQ(sent(KxPOSTPRM_LINK, e).size(), 2u);
    EXPECT_EQ(sent(KxPOSTPRM_UPDATE, e).size(), 2u);
    // A link that fails fails the render and is tried again.
    KxSendMsgA3(sys_, KxREM_INSERT, 0, 0, &marker);
    ppTestAnswers[{e, KxPOSTPRM_LINK}] = 0;
    EXPECT_EQ(KxSendMsgA3(sys_, KxREM_RENDER, 0, 0, nullptr), 0);
    ppTestAnswers[{e, KxPOSTPRM_LINK}] = 1;
    EXPECT_EQ(KxSendMsgA3(sys_, KxREM_RENDER, 0, 0, nullptr), 1);
    EXPECT_EQ(sent(KxPOSTPRM_PROCESS, e).size(), 4u);
    // A new world forgets the libraries.
    KxSendMsgA3(sys_, KxREM_ENDWORLD, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(sys_, KxREM_RENDER, 0, 0, nullptr), 1);
    EXPECT_EQ(sent(KxPOSTPRM_PROCESS, e).size(), 4u);
}

TEST_F(PostProcessingTest, ExtentsTakeTheLargestOfEffectAndActiveParticleEffects) {
    void* e = effect("glow", true);
    ppTestGets[{e, KxPOSTPRA_XExtend}] = 3;
    ppTestGets[{e, KxPOSTPRA_YExtend}] = 4;
    ppTestGets[{e, KxPOSTPRA_XExtendRel}] = std::bit_cast<int64_t>(0.1);
    ppTestGets[{e, KxPOSTPRA_YExtendRel}] = std::bit_cast<int64_t>(0.2);
    struct Particle {
        bool active;
        int32_t x, y;
        double xr, yr;
    };
    for (const Particle& p : {Particle{true, 10, 1, 0.05, 0.3}, Particle{false, 99, 99, 0.9, 0.9}}) {
        void* o = KxObjectCreate(ppTestParticleClass, KxTAG_END);
        ASSERT_NE(o, nullptr);
        KxAddTail(&particles_, o);
        ppTestGets[{o, KxPPEA_Active}] = p.active;
        ppTestGets[{o, KxPPEA_XExtend}] = p.x;
        ppTestGets[{o, KxPPEA_YExtend}] = p.y;
        ppTestGets[{o, KxPPEA_XExtendRel}] = std::bit_cast<int64_t>(p.xr);
        ppTestGets[{o, KxPPEA_YExtendRel}] = std::bit_cast<int64_t>(p.yr);
    }
    giveLibraries();
    choose("glow");
    EXPECT_EQ(getInt(KxREA_XExtend), 10);
    EXPECT_EQ(getInt(KxREA_YExtend), 4);
    EXPECT_DOUBLE_EQ(getDouble(KxREA_XExtendRel), 0.1);
    EXPECT_DOUBLE_EQ(getDouble(KxREA_YExtendRel), 0.3);
    KxSetAttrs(sys_, KxREA_IsActive, 0, KxTAG_END);
    EXPECT_EQ(getInt(KxREA_XExtend), 0);
    EXPECT_EQ(getDouble(KxREA_YExtendRel), 0.0);
    EXPECT_EQ(getDouble(KxREA_HorizontalScaling), 1.0);
}

TEST_F(PostProcessingTest, ScalingIsTheProductOfTheEffectsInputAndOutput) {
    void* e = effect("glow", true);
    ppTestGets[{e, KxPIMGA_InputHorizontalScaling}] = std::bit_cast<int64_t>(0.5);
    ppTestGets[{e, KxPIMGA_OutputHorizontalScaling}] = std::bit_cast<int64_t>(3.0);
    ppTestGets[{e, KxPIMGA_InputVerticalScaling}] = std::bit_cast<int64_t>(2.0);
    ppTestGets[{e, KxPIMGA_OutputVerticalScaling}] = std::bit_cast<int64_t>(2.0);
    EXPECT_EQ(getDouble(KxREA_HorizontalScaling), 1.0) << "no current effect yet";
    giveLibraries();
    choose("glow");
    ASSERT_EQ(KxSendMsgA3(sys_, KxREM_CAMERAREADY, 0, 0, nullptr), 1);
    EXPECT_DOUBLE_EQ(getDouble(KxREA_HorizontalScaling), 1.5);
    EXPECT_DOUBLE_EQ(getDouble(KxREA_VerticalScaling), 4.0);
}

TEST_F(PostProcessingTest, TotalOutputEnablesEveryNamedChannel) {
    void* e = effect("glow", true);
    giveLibraries();
    choose("glow");
    ASSERT_EQ(KxSendMsgA3(sys_, KxREM_CAMERAREADY, 0, 0, nullptr), 1);
    KxRayNode nodes[3] = {};
    char color[] = "Color", depth[] = "Depth";
    nodes[0].node.name = color;
    nodes[0].clid = 431;
    nodes[0].storageType = 7;
    nodes[2].node.name = depth;
    nodes[2].clid = 1535;
    nodes[2].storageType = 9;
    KxList channels;
    KxNewList(&channels);
    for (auto& n : nodes)
        KxAddTail(&channels, &n);
    void* out = outputOf(e);
    EXPECT_EQ(KxSendMsgA3(sys_, KxREM_TOTALOUTPUT, 42, 0, &channels), 1);
    EXPECT_EQ(sent(KxOUTPM_CLEARBINDINGS, out).size(), 1u);
    auto enabled = sent(KxRAWOSETM_ENABLECHANNEL, out);
    ASSERT_EQ(enabled.size(), 2u) << "the unnamed entry is skipped";
    EXPECT_EQ(enabled[0].p1, 7);
    EXPECT_EQ(reinterpret_cast<char*>(enabled[0].p2), color);
    EXPECT_EQ(enabled[0].tags[0], 431);
    EXPECT_EQ(enabled[1].tags[0], 1535);
    auto bindings = sent(KxOUTPM_MAKEDEFAULTBINDINGS, out);
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].tags[0], 42);
    ppTestAnswers[{out, KxRAWOSETM_ENABLECHANNEL}] = 0;
    EXPECT_EQ(KxSendMsgA3(sys_, KxREM_TOTALOUTPUT, 42, 0, &channels), 0);
    ppTestAnswers[{out, KxRAWOSETM_ENABLECHANNEL}] = 1;
    ppTestAnswers[{out, KxOUTPM_MAKEDEFAULTBINDINGS}] = 0;
    EXPECT_EQ(KxSendMsgA3(sys_, KxREM_TOTALOUTPUT, 42, 0, &channels), 0);
    for (auto& n : nodes)
        KxRemove(&n);
}

TEST_F(PostProcessingTest, BorrowedObjectListIsUsedButNeverFreed) {
    void* e = effect("glow", true);
    giveLibraries();
    choose("glow");
    int marker = 0;
    KxSendMsgA3(sys_, KxREM_INSERT, 0, 0, &marker);
    // The owner tells its list; a borrower takes it as it is.
    KxList* owned = nullptr;
    struct Receiver {
        static int64_t take(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
            if (method != 900603) return KxInheritA3(cl, obj, method, p1, p2, args);
            EXPECT_EQ(p2, int64_t(KxCLID_POSTPROCESSING));
            *reinterpret_cast<KxList**>(p1) = static_cast<KxList*>(args);
            return 1;
        }
    };
    ASSERT_NE(KxClassCreate(0, 900603, Receiver::take, 0, KxRCA_Name, "sharereceiver", KxTAG_END), nullptr);
    void* receiver = KxObjectCreate(900603, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(sys_, KxREM_ENUMSHAREDATA, reinterpret_cast<intptr_t>(receiver), 900603, &owned),
              1);
    ASSERT_NE(owned, nullptr);
    void* borrower = KxObjectCreate(KxCLID_POSTPROCESSING, KxTAG_END);
    ASSERT_NE(borrower, nullptr);
    ASSERT_EQ(KxSendMsgA3(borrower, KxREM_SHAREDATA, 0, 0, owned), 1);
    KxSendMsgA3(borrower, KxREM_LIBRARYCHANGED, KxCLID_POSTPROCESSOR, 0, &effects_);
    KxSetAttrs(borrower, KxPOSPROA_CurrentPostEffect, "glow", KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(borrower, KxREM_RENDER, 0, 0, nullptr), 1);
    auto links = sent(KxPOSTPRM_LINK, e);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].p1, reinterpret_cast<intptr_t>(owned)) << "the owner's list, not a copy";
    // A new world and the deletion of the borrower leave the owner's list alone.
    KxSendMsgA3(borrower, KxREM_ENDWORLD, 0, 0, nullptr);
    KxObjectDelete(borrower);
    ASSERT_EQ(KxNodeCount(owned), 1);
    EXPECT_EQ(reinterpret_cast<KxRenSysEntry*>(owned->head)->object, &marker);
    KxObjectDelete(receiver);
}
} // namespace
