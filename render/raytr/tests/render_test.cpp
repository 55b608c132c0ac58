// The render pass: outputs along the chain of systems, the scaler, the stored image, cancel, trace boxes.
#include <atomic>
#include <bit>
#include <string>
#include <thread>
#include <vector>

#include "frengtest.h"
#include "kx/kxoutrec.h"

namespace {

class RenderTest : public FrengTest {
  protected:
    void SetUp() override {
        FrengTest::SetUp();
        e_ = engine();
        ASSERT_NE(e_, nullptr);
        KxGetAttrs(e_, KxFRA_RayTracer, &tracer_, KxTAG_END);
        ASSERT_NE(KxSendMsgA3(e_, KxFRM_BEGINWORLD, 0, 0, nullptr), 0);
        ASSERT_NE(KxSendMsgA3(e_, KxFRM_ENDWORLD, 0, 0, nullptr), 0);
    }
    void* output(bool final) {
        void* o = KxObjectCreate(KxCLID_OUTPUT, KxTAG_END);
        recAnswers[{o, KxOUTPA_IsFinal}] = final ? 1 : 0;
        EXPECT_EQ(KxSendMsgA3(e_, KxFRM_REGISTEROUTPUT, 0, 0, o), reinterpret_cast<intptr_t>(e_));
        return o;
    }
    std::vector<void*> outputsOf(void* sys) {
        std::vector<void*> out;
        for (const auto& r : recorded(KxREM_ADDOUTPUT))
            if (r.obj == sys) out.push_back(reinterpret_cast<void*>(r.value));
        return out;
    }
    int32_t registeredCount() {
        KxList* l = nullptr;
        KxGetAttrs(e_, KxFRA_OutputList, &l, KxTAG_END);
        return l ? KxNodeCount(l) : -1;
    }
    void answerResolution(void* sys, int32_t x, int32_t y) {
        recAnswers[{sys, KxREA_XResol}] = x;
        recAnswers[{sys, KxREA_YResol}] = y;
    }
    void* post() {
        KxList* l = nullptr;
        (void)l;
        for (const auto& r : recorded(KxREA_ChannelMapper))
            if (static_cast<KxObjectHeader*>(r.obj)->clid == recPostClass) return r.obj;
        return nullptr;
    }
    void* e_ = nullptr;
    void* tracer_ = nullptr;
};

TEST_F(RenderTest, FinalOutputsGoOnlyToTheLastSystem) {
    void* fin = output(true);
    void* mid = output(false);
    void* pp = post();
    ASSERT_NE(pp, nullptr);
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_RENDER, 0, 0, nullptr), 1);
    EXPECT_EQ(outputsOf(tracer_), (std::vector<void*>{mid}));
    auto ppOut = outputsOf(pp);
    ASSERT_EQ(ppOut.size(), 2u);
    EXPECT_EQ(registeredCount(), 2) << "every output is back in the list";
    EXPECT_EQ(recorded(KxREM_CLEANUP).size(), 3u);
    EXPECT_EQ(recorded(KxREM_RENDER).size(), 3u) << "scan line pre-pass, ray tracer, post processing";
    (void)fin;
}

TEST_F(RenderTest, ScalerFromTwoPixelsOfDifference) {
    void* out = output(false);
    void* pp = post();
    // The ray tracer renders at half width: 100 against 200 pixels.
    answerResolution(tracer_, 200, 200);
    answerResolution(pp, 200, 200);
    recAnswers[{tracer_, KxREA_HorizontalScaling}] = std::bit_cast<int64_t>(0.5);
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_RENDER, 0, 0, nullptr), 1);
    auto tracerOut = outputsOf(tracer_);
    ASSERT_EQ(tracerOut.size(), 1u);
    EXPECT_NE(tracerOut[0], out) << "through a scaler";
    auto inserted = recorded(KxOUTSCLM_INSERT);
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0].obj, tracerOut[0]);
    EXPECT_EQ(inserted[0].value, reinterpret_cast<intptr_t>(out));
    EXPECT_EQ(outputsOf(pp), (std::vector<void*>{out}));
    EXPECT_EQ(registeredCount(), 1);
}

TEST_F(RenderTest, OnePixelOfDifferenceGoesDirect) {
    void* out = output(false);
    answerResolution(tracer_, 200, 200);
    recAnswers[{tracer_, KxREA_HorizontalScaling}] = std::bit_cast<int64_t>(201.0 / 200.0);
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_RENDER, 0, 0, nullptr), 1);
    EXPECT_EQ(outputsOf(tracer_), (std::vector<void*>{out}));
}

std::atomic<void*> renderTestEngine{nullptr};

TEST_F(RenderTest, CancelFromAnotherThreadAnswersTwoWithEveryOutputBack) {
    output(true);
    output(false);
    renderTestEngine = e_;
    recOnRender = [](void* sys) -> int64_t {
        if (static_cast<KxObjectHeader*>(sys)->clid != recTracerClass) return 1;
        std::thread t([] { KxSendMsgA3(renderTestEngine.load(), KxFRM_CANCEL, 0, 0, nullptr); });
        t.join();
        return 1;
    };
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_RENDER, 0, 0, nullptr), 2);
    EXPECT_EQ(registeredCount(), 2);
    void* pp = post();
    EXPECT_TRUE(outputsOf(pp).empty()) << "the chain stops after the ray tracer";
    KxSendMsgA3(e_, KxFRM_CLEARCANCEL, 0, 0, nullptr);
}

TEST_F(RenderTest, FailedSystemReportsItsText) {
    output(false);
    recOnRender = [](void* sys) -> int64_t { return static_cast<KxObjectHeader*>(sys)->clid == recTracerClass ? 0 : 1; };
    // The ray tracer names its failure only when it recorded one: this one says what the base would.
    for (const auto& r : recorded(KxREA_ChannelMapper))
        if (static_cast<KxObjectHeader*>(r.obj)->clid == recTracerClass)
            recAnswers[{r.obj, KxREA_ErrorMsg}] = reinterpret_cast<intptr_t>("Unspecified Error");
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_RENDER, 0, 0, nullptr), 0);
    EXPECT_TRUE(reported("Unspecified Error"));
    EXPECT_EQ(registeredCount(), 1);
}

TEST_F(RenderTest, PostProcessWithStoredImageNeverTraces) {
    output(false);
    KxSetAttrs(e_, KxFRA_PostImage, "no-such-stored-image.kxi", KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_POSTPROCESS, 0, 0, nullptr), 1);
    for (const auto& r : recorded(KxREM_RENDER))
        EXPECT_NE(r.obj, tracer_);
    EXPECT_EQ(registeredCount(), 1);
}

TEST_F(RenderTest, OutputRegistry) {
    void* o = KxObjectCreate(KxCLID_OUTPUT, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_UNREGISTEROUTPUT, 0, 0, o), 0) << "not registered";
    KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_REGISTEROUTPUT, 0, 0, o), reinterpret_cast<intptr_t>(e_));
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_UNREGISTEROUTPUT, 0, 0, o), reinterpret_cast<intptr_t>(e_));
    EXPECT_EQ(registeredCount(), 0);
    KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_BEGINOUTPUT, KxCLID_OUTPUT, 0, nullptr), reinterpret_cast<intptr_t>(e_));
    EXPECT_EQ(registeredCount(), 1);
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_CLEAROUTPUT, 0, 0, nullptr), reinterpret_cast<intptr_t>(e_));
    EXPECT_EQ(registeredCount(), 0);
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_REGISTEROUTPUTCHANNEL, 0, 0, const_cast<char*>("Colour")), reinterpret_cast<intptr_t>(e_));
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_REGISTEROUTPUTCHANNEL, 0, 0, const_cast<char*>("Colour")), reinterpret_cast<intptr_t>(e_));
}

TEST_F(RenderTest, TraceBoxesCancelledByProgress) {
    void* progress = KxObjectCreate(248, KxTAG_END);
    ASSERT_NE(progress, nullptr);
    standRefuse = 0;
    recAnswers.clear();
    KxSetAttrs(e_, KxFRA_ProgressIndicator, progress, KxTAG_END);
    // The stand-in answers every progress message with 1: SETFRACTION reports a cancel.
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_TRACEBOXES, 0, 0, nullptr), 2);
    EXPECT_TRUE(recorded(KxRTM_TRACEBOXES).empty());
    bool cleaned = false;
    for (const auto& r : recorded(KxREM_CLEANUP))
        if (r.obj == tracer_) cleaned = true;
    EXPECT_TRUE(cleaned);
    KxSetAttrs(e_, KxFRA_ProgressIndicator, nullptr, KxTAG_END);
    KxObjectDelete(progress);
}

TEST_F(RenderTest, ZeroResolutionRendersNothing) {
    KxSetAttrs(e_, KxFRA_YResol, 0, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(e_, KxFRM_RENDER, 0, 0, nullptr), 1);
    EXPECT_TRUE(recorded(KxREM_RENDER).empty());
}

struct RenderTestChannel {
    std::string name;
    uint32_t clid;
    int64_t storage, norm, isSigned;
};
std::vector<RenderTestChannel> renderTestChannels;
int64_t renderTestReceiverAnswer = 1;

int64_t renderTestReceiver(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != 900700) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* tags = static_cast<KxTagItem*>(args);
    renderTestChannels.push_back({reinterpret_cast<const char*>(p1), uint32_t(p2),
                                  KxTagVal(tags, KxOUTPA_StorageType, -1), KxTagVal(tags, KxOUTPA_NormValue, -1),
                                  KxTagVal(tags, KxOUTPA_Signed, -1)});
    return renderTestReceiverAnswer;
}

TEST_F(RenderTest, PostChannelsComeFromTheMainBuffersOutputSettings) {
    renderTestChannels.clear();
    renderTestReceiverAnswer = 1;
    ASSERT_NE(KxClassCreate(0, 900700, renderTestReceiver, 0, KxRCA_Name, "receiver", KxTAG_END), nullptr);
    void* receiver = KxObjectCreate(900700, KxTAG_END);
    ASSERT_NE(receiver, nullptr);
    void* pp = post();
    ASSERT_NE(pp, nullptr);
    auto enumerate = [&] {
        return KxSendMsgA3(e_, KxFRM_ENUMPOSTCHANNELS, reinterpret_cast<intptr_t>(receiver), 0, KxArgWord(900700));
    };
    // No main buffer yet: nothing to tell.
    EXPECT_EQ(enumerate(), 1);
    EXPECT_TRUE(renderTestChannels.empty());
    void* buffer = KxObjectCreate(recSysClass, KxTAG_END);
    void* settings = KxObjectCreate(recSysClass, KxTAG_END);
    KxRawChannelEntry entries[2] = {};
    char color[] = "Color", depth[] = "Depth";
    entries[0].node.name = color;
    entries[0].clid = 431;
    entries[0].storageType = 8;
    entries[0].normValue = 255;
    entries[0].isSigned = 0;
    entries[1].node.name = depth;
    entries[1].clid = 434;
    entries[1].storageType = 2;
    entries[1].normValue = 1;
    entries[1].isSigned = 1;
    KxList list;
    KxNewList(&list);
    for (auto& c : entries)
        KxAddTail(&list, &c);
    recAnswers[{pp, KxPOSPROA_MainBuffer}] = reinterpret_cast<intptr_t>(buffer);
    recAnswers[{buffer, KxPIMGA_Output}] = reinterpret_cast<intptr_t>(settings);
    recAnswers[{settings, KxRAWOSETA_ChannelList}] = reinterpret_cast<intptr_t>(&list);
    EXPECT_EQ(enumerate(), 1);
    ASSERT_EQ(renderTestChannels.size(), 2u);
    EXPECT_EQ(renderTestChannels[0].name, "Color");
    EXPECT_EQ(renderTestChannels[0].clid, 431u);
    EXPECT_EQ(renderTestChannels[0].storage, 8);
    EXPECT_EQ(renderTestChannels[0].norm, 255);
    EXPECT_EQ(renderTestChannels[1].isSigned, 1);
    // A receiver that answers 0 stops the enumeration.
    renderTestChannels.clear();
    renderTestReceiverAnswer = 0;
    EXPECT_EQ(enumerate(), 0);
    EXPECT_EQ(renderTestChannels.size(), 1u);
    KxObjectDelete(buffer);
    KxObjectDelete(settings);
    KxObjectDelete(receiver);
}
} // namespace
