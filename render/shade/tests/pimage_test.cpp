// Post image: a chain of effects over a rendered image, the same result on 1 and 4 workers, bands,
// cancelling, extents, lookups, refused scale factors and its tag stream.
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../fuzz/kxmemstream.h"
#include "../fuzz/kxtaglistio.h"
#include "kx/kxtask.h"
#include "kxtest.h"
#include "post_fixture.h"

namespace {
constexpr uint32_t pimgTestEffect = 990833; // scales "Color" in place; bands recorded

struct PimgTestEffect {
    int32_t mode;
    int32_t maxThreads;
    int32_t extent;
};

struct PimgTestPass {
    KxChannelHandle* handle;
    KxChannelReader read;
    KxChannelWriter write;
};

std::mutex pimgTestLock;
std::set<std::pair<int32_t, int32_t>> pimgTestBands;
std::atomic<int32_t> pimgTestRunning{0};
std::atomic<int32_t> pimgTestWidth{0}; // the width a band was told
const char* pimgTestNeeds[] = {"Color", nullptr};
const char* pimgTestOutputs[] = {"Color", nullptr};

int64_t pimgTestDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* d = obj != cl ? static_cast<PimgTestEffect*>(KxInstData(cl, obj)) : nullptr;
    auto* tags = static_cast<KxTagItem*>(args);
    switch (method) {
    case KxRM_GET: {
        auto* cursor = tags;
        int64_t r = 0;
        while (KxTagItem* t = cursor ? KxTagNext(&cursor) : nullptr) {
            if (t->tag == KxPOSTPRA_NeededChannels) *reinterpret_cast<const char* const**>(t->value) = pimgTestNeeds;
            else if (t->tag == KxPOSTPRA_OutputChannels) *reinterpret_cast<const char* const**>(t->value) = pimgTestOutputs;
            else if (t->tag == KxPOSTPRA_OutputChannelCount) *reinterpret_cast<int32_t*>(t->value) = 1;
            else if (t->tag == KxPOSTPRA_MultiThreading) *reinterpret_cast<int32_t*>(t->value) = d->mode;
            else if (t->tag == KxPOSTPRA_MaxThreads) *reinterpret_cast<int32_t*>(t->value) = d->maxThreads;
            else if (t->tag == KxPOSTPRA_XExtend) *reinterpret_cast<int32_t*>(t->value) = d->extent;
            else if (t->tag == KxPOSTPRA_YExtendRel) *reinterpret_cast<double*>(t->value) = d->extent / 100.0;
            else {
                KxTagItem one[] = {*t, {KxTAG_END, 0, 0}};
                r = KxInheritA3(cl, obj, method, p1, p2, one);
            }
        }
        return r;
    }
    case KxPOSTPRM_BEGINPROCESS: {
        // Handles are made here, on the container's thread: the bands only use them.
        void* out = reinterpret_cast<void*>(KxTagVal(tags, KxPOSTPRA_OutputBuffer, 0));
        auto* pass = new PimgTestPass{};
        KxSendMsgA3(out, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>("Color"));
        pass->handle = reinterpret_cast<KxChannelHandle*>(KxSendMsg3(out, KxDTYPEM_GETCHANNELHANDLE, 0, 0,
                                                                      KxDTYPEA_ChannelReader, &pass->read,
                                                                      KxDTYPEA_ChannelWriter, &pass->write, KxTAG_END));
        return reinterpret_cast<intptr_t>(pass);
    }
    case KxPOSTPRM_PROCESS: {
        pimgTestRunning++;
        auto* pass = reinterpret_cast<PimgTestPass*>(KxTagVal(tags, KxPOSTPRA_Context, 0));
        auto y0 = int32_t(KxTagVal(tags, KxPOSTPRA_Y0, 0)), y1 = int32_t(KxTagVal(tags, KxPOSTPRA_Y1, 0));
        int32_t w = int32_t(KxTagVal(tags, KxPOSTPRA_ResolX, 0));
        pimgTestWidth = w;
        {
            std::lock_guard<std::mutex> hold(pimgTestLock);
            pimgTestBands.insert({y0, y1});
        }
        for (int32_t y = y0; y < y1; y++)
            for (int32_t x = 0; x < w; x++) {
                double c[4] = {0, 0, 0, 0};
                pass->read(pass->handle, c, uint32_t(x), uint32_t(y));
                for (int k = 0; k < 3; k++)
                    c[k] = c[k] * 0.5 + 0.125;
                pass->write(pass->handle, c, uint32_t(x), uint32_t(y));
            }
        pimgTestRunning--;
        return 1;
    }
    case KxPOSTPRM_ENDPROCESS: {
        auto* pass = static_cast<PimgTestPass*>(args);
        KxSendClassMsgA3(KxCLID_RAWIMAGE, KxDTYPECM_FREECHANNELHANDLE, 0, 0, pass->handle);
        delete pass;
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class PostImage : public PostTest {
  public:
    void SetUp() override {
        PostTest::SetUp();
        ASSERT_EQ(KxRegisterPostImageClass(app_), 1);
        ASSERT_EQ(KxRegisterDOFRenderClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_POSTPROCESSOR), pimgTestEffect, pimgTestDispatch,
                                int32_t(sizeof(PimgTestEffect)), KxRCA_Name, "pimgtest", KxTAG_END),
                  nullptr);
        pimgTestBands.clear();
    }
    void* effect(int32_t mode, int32_t maxThreads = 0xffff, int32_t extent = 0) {
        void* e = KxObjectCreate(pimgTestEffect, KxTAG_END);
        auto* d = static_cast<PimgTestEffect*>(KxInstData(KxClassFind(pimgTestEffect), e));
        d->mode = mode;
        d->maxThreads = maxThreads;
        d->extent = extent;
        return e;
    }
    // A ray sample of width w with the channels the chain reads.
    void* renderSample(int32_t w) {
        void* s = keep(KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, w, KxTAG_END));
        EXPECT_EQ(KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
        return s;
    }
    static double* values(void* smp, const char* name) {
        auto idx = int32_t(KxSendMsgA3(smp, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>(name)));
        return idx ? *reinterpret_cast<double**>(static_cast<char*>(smp) + idx) : nullptr;
    }
    // Links and updates the post image, then renders a W x H picture into its main output settings.
    void render(void* pimg, void* smp, int32_t W, int32_t H) {
        char* text = nullptr;
        ASSERT_EQ(KxSendMsgA3(pimg, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), smp), 1);
        ASSERT_EQ(KxSendMsg(pimg, KxPOSTPRM_LINK, KxPOSTPRA_Projection, 0, KxPOSTPRA_DepthOfField, 1, KxTAG_END), 1);
        ASSERT_NE(KxSendMsg(pimg, KxPOSTPRM_UPDATE, KxTAG_END), 0);
        KxSetAttrs(pimg, KxPOSTPRA_ResolX, W, KxPOSTPRA_ResolY, H, KxTAG_END);
        void* main = nullptr;
        KxGetAttrs(pimg, KxPIMGA_Output, &main, KxTAG_END);
        KxSetAttrs(main, KxOUTPA_KeepOutputObject, 1, KxTAG_END);
        ASSERT_EQ(KxSendMsgA3(main, KxOUTPM_BEGIN, 0, 0, smp), 1);
        double* c = values(smp, "Color");
        double* z = values(smp, "Distance");
        ASSERT_NE(c, nullptr);
        ASSERT_NE(z, nullptr);
        for (int32_t y = 0; y < H; y++) {
            for (int32_t x = 0; x < W; x++) {
                c[x * 3 + 0] = ((x * 7 + y * 3) % 11) / 10.0;
                c[x * 3 + 1] = ((x + y) % 5) / 4.0;
                c[x * 3 + 2] = (x % 3) / 2.0;
                z[x] = 0.2 + ((x * 13 + y * 5) % 17) * 0.3;
            }
            ASSERT_EQ(KxSendMsgA3(main, KxOUTPM_BUFFERFULL, y, 0, smp), 1);
        }
        KxSendMsgA3(main, KxOUTPM_END, 0, 0, nullptr);
    }
    // A terminal output that keeps a double colour image of W x H.
    void* terminal(int32_t W, int32_t H) {
        void* out = keep(KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, W, KxOUTPA_Height, H,
                                        KxOUTPA_KeepOutputObject, 1, KxTAG_END));
        KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Color"),
                    KxArgWord(KxCLID_COLORCHANNEL));
        KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0, const_cast<char*>("Color"));
        KxSendMsgA3(out, KxRM_REF, 0, 0, nullptr); // held by its owner, as the render's outputs are
        return out;
    }
    static int64_t process(void* pimg, int32_t W, int32_t H, int32_t threads) {
        KxTagItem tags[] = {{KxPOSTPRA_ResolX, 0, W}, {KxPOSTPRA_ResolY, 0, H}, {KxPOSTPRA_ThreadCount, 0, threads},
                            {KxTAG_END, 0, 0}};
        int64_t r = KxSendMsgA3(pimg, KxPOSTPRM_PROCESS, 0, 0, tags);
        EXPECT_EQ(tags[0].value, W); // the resolution items are given back
        EXPECT_EQ(tags[1].value, H);
        return r;
    }
    // The chain: the in-place effect, then depth of field.
    void* chain(int32_t* cancel = nullptr) {
        void* pimg = keep(KxObjectCreate(KxCLID_POSTIMAGE, KxRA_Name, "post", KxFRLOA_CancelIndicator, cancel,
                                         KxTAG_END));
        EXPECT_NE(pimg, nullptr);
        KxSendMsgA3(pimg, KxFRLOM_INSERT, 0, 0, effect(1));
        double size = 2, dist = 2, scale = 1;
        void* dof = KxObjectCreate(KxCLID_DOF, KxDOFA_Size, &size, KxDOFA_Distance, &dist, KxDOFA_Scale, &scale,
                                   KxFRLOA_CancelIndicator, cancel, KxTAG_END);
        KxSendMsgA3(pimg, KxFRLOM_INSERT, 0, 0, dof);
        return pimg;
    }
    std::vector<double> pixels(void* out, int32_t W, int32_t H) {
        void* img = nullptr;
        KxGetAttrs(out, KxOUTPA_OutputObject, &img, KxTAG_END);
        std::vector<double> all;
        if (!img) return all;
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++)
                for (double v : get(img, "Color", x, y, 3))
                    all.push_back(v);
        return all;
    }
};

TEST_F(PostImage, TwoEffectsGiveTheSameImageOnOneAndFourWorkers) {
    const int32_t W = 24, H = 16;
    std::vector<std::vector<double>> results;
    for (int32_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        pimgTestBands.clear();
        void* pimg = chain();
        void* smp = renderSample(W);
        render(pimg, smp, W, H);
        void* out = terminal(W, H);
        KxList outputs;
        KxNewList(&outputs);
        KxAddTail(&outputs, out);
        KxSetAttrs(pimg, KxPIMGA_TerminalOutput, &outputs, KxTAG_END);
        ASSERT_EQ(process(pimg, W, H, threads), 1);
        KxRemove(out);
        results.push_back(pixels(out, W, H));
        std::set<std::pair<int32_t, int32_t>> expect =
            threads == 1 ? std::set<std::pair<int32_t, int32_t>>{{0, 16}}
                         : std::set<std::pair<int32_t, int32_t>>{{0, 4}, {4, 8}, {8, 12}, {12, 16}};
        EXPECT_EQ(pimgTestBands, expect);
    }
    ASSERT_EQ(results[0].size(), size_t(W * H * 3));
    EXPECT_EQ(results[0], results[1]);
    // The chain changed the picture: the first effect alone maps 0 to 0.125.
    EXPECT_GT(results[0][0], 0.1);
}

TEST_F(PostImage, CancelStopsCleanlyWithEveryStartedBandEnded) {
    const int32_t W = 16, H = 12;
    int32_t cancel = 0;
    void* pimg = chain(&cancel);
    void* smp = renderSample(W);
    render(pimg, smp, W, H);
    for (int32_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        void* out = terminal(W, H);
        KxList outputs;
        KxNewList(&outputs);
        KxAddTail(&outputs, out);
        KxSetAttrs(pimg, KxPIMGA_TerminalOutput, &outputs, KxTAG_END);
        cancel = 1;
        EXPECT_EQ(process(pimg, W, H, threads), 0); // a cancelled child counts as failed
        EXPECT_EQ(pimgTestRunning.load(), 0);
        KxRemove(out);
        void* img = nullptr;
        KxGetAttrs(out, KxOUTPA_OutputObject, &img, KxTAG_END);
        EXPECT_EQ(img, nullptr); // nothing reached the final output
    }
    // The main settings let their image go again, and the next run without the flag works.
    void* main = nullptr;
    KxGetAttrs(pimg, KxPIMGA_Output, &main, KxTAG_END);
    int32_t keepIt = -1;
    KxGetAttrs(main, KxOUTPA_KeepOutputObject, &keepIt, KxTAG_END);
    EXPECT_EQ(keepIt, 0);
    cancel = 0;
    KxSetAttrs(pimg, KxPIMGA_TerminalOutput, nullptr, KxTAG_END);
    render(pimg, smp, W, H);
    EXPECT_EQ(process(pimg, W, H, 4), 1);
}

TEST_F(PostImage, ThreadCountsAreLimited) {
    struct Case {
        int32_t threads, mode, maxThreads, height;
        size_t bands;
    } cases[] = {
        {8, 1, 0xffff, 5, 5},  // cut to the height
        {0, 1, 0xffff, 6, 1},  // at least one
        {-3, 1, 0xffff, 6, 1},
        {8, 2, 3, 12, 3},      // mode 2 keeps to MaxThreads
        {4, 0, 0xffff, 8, 1},  // mode 0: one call
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, mode " << c.mode);
        pimgTestBands.clear();
        void* pimg = keep(KxObjectCreate(KxCLID_POSTIMAGE, KxTAG_END));
        KxSendMsgA3(pimg, KxFRLOM_INSERT, 0, 0, effect(c.mode, c.maxThreads));
        void* smp = renderSample(4);
        render(pimg, smp, 4, c.height);
        EXPECT_EQ(process(pimg, 4, c.height, c.threads), 1);
        EXPECT_EQ(pimgTestBands.size(), c.bands);
        int32_t covered = 0;
        for (auto [y0, y1] : pimgTestBands)
            covered += y1 - y0;
        EXPECT_EQ(covered, c.height);
    }
}

TEST_F(PostImage, NothingToDoAnswersAtOnce) {
    void* pimg = keep(KxObjectCreate(KxCLID_POSTIMAGE, KxTAG_END));
    void* smp = renderSample(4);
    char* text = nullptr;
    KxSendMsgA3(pimg, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), smp);
    ASSERT_NE(KxSendMsg(pimg, KxPOSTPRM_UPDATE, KxTAG_END), 0);
    int32_t active = -1;
    KxGetAttrs(pimg, KxPOSTPRA_IsActive, &active, KxTAG_END);
    EXPECT_EQ(active, 0);
    KxTagItem tags[] = {{KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(pimg, KxPOSTPRM_PROCESS, 0, 0, tags), 1); // not even the resolution is asked for
    double half = 0.5, two = 2;
    KxSetAttrs(pimg, KxPIMGA_InputHorizontalScaling, &half, KxPIMGA_OutputHorizontalScaling, &two, KxTAG_END);
    KxGetAttrs(pimg, KxPOSTPRA_IsActive, &active, KxTAG_END);
    EXPECT_EQ(active, 0); // the factors multiply to 1
}

TEST_F(PostImage, ScaleFactorsMustBeFiniteAndAboveZero) {
    void* pimg = keep(KxObjectCreate(KxCLID_POSTIMAGE, KxTAG_END));
    double good = 0.5;
    KxSetAttrs(pimg, KxPIMGA_InputVerticalScaling, &good, KxTAG_END);
    for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        ReportCapture capture;
        KxSetAttrs(pimg, KxPIMGA_InputVerticalScaling, &bad, KxPIMGA_OutputHorizontalScaling, &bad, KxTAG_END);
        double v = -5, o = -5;
        KxGetAttrs(pimg, KxPIMGA_InputVerticalScaling, &v, KxPIMGA_OutputHorizontalScaling, &o, KxTAG_END);
        EXPECT_EQ(v, 0.5) << bad;
        EXPECT_EQ(o, 1.0) << bad;
        EXPECT_NE(capture.text().find("refused"), std::string::npos);
    }
    // A factor so small that the image would have no rows is refused by the pass instead.
    double tiny = 1e-300;
    KxSetAttrs(pimg, KxPIMGA_InputVerticalScaling, &tiny, KxTAG_END);
    KxSendMsgA3(pimg, KxFRLOM_INSERT, 0, 0, effect(0));
    void* smp = renderSample(4);
    render(pimg, smp, 4, 4);
    EXPECT_EQ(process(pimg, 4, 4, 1), 0);
    EXPECT_TRUE(pimgTestBands.empty());
}

TEST_F(PostImage, ExtentsAndLookupsGoThroughTheChildren) {
    void* pimg = keep(KxObjectCreate(KxCLID_POSTIMAGE, KxRA_Name, "outer", KxTAG_END));
    int32_t xe = -1;
    KxGetAttrs(pimg, KxPOSTPRA_XExtend, &xe, KxTAG_END);
    EXPECT_EQ(xe, 0);
    KxSendMsgA3(pimg, KxFRLOM_INSERT, 0, 0, effect(0, 1, 5));
    KxSendMsgA3(pimg, KxFRLOM_INSERT, 0, 0, effect(0, 1, 12));
    void* inner = KxObjectCreate(KxCLID_POSTIMAGE, KxRA_Name, "inner", KxTAG_END);
    KxSendMsgA3(pimg, KxFRLOM_INSERT, 0, 0, inner);
    void* plain = KxObjectCreate(KxCLID_POSTPROCESSOR, KxRA_Name, "plain", KxTAG_END);
    KxSendMsgA3(inner, KxFRLOM_INSERT, 0, 0, plain);
    double yr = -1;
    KxGetAttrs(pimg, KxPOSTPRA_XExtend, &xe, KxPOSTPRA_YExtendRel, &yr, KxTAG_END);
    EXPECT_EQ(xe, 12);
    EXPECT_DOUBLE_EQ(yr, 0.12);
    auto find = [](void* from, const char* name) {
        return reinterpret_cast<void*>(KxSendMsgA3(from, KxPOSTPRM_FINDCHILDEFFECT, 0, 0, const_cast<char*>(name)));
    };
    EXPECT_EQ(find(pimg, "inner"), inner);
    EXPECT_EQ(find(pimg, "outer"), pimg);
    EXPECT_EQ(find(pimg, "plain"), nullptr);
    // After an update the children know their parent, so a search from the plain effect climbs up.
    void* smp = renderSample(2);
    char* text = nullptr;
    KxSendMsgA3(pimg, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), smp);
    KxSendMsg(pimg, KxPOSTPRM_UPDATE, KxTAG_END);
    EXPECT_EQ(reinterpret_cast<void*>(KxSendMsgA3(plain, KxPOSTPRM_FINDEFFECT, 0, 0, const_cast<char*>("inner"))),
              inner);
    // A copy has its own children.
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(pimg, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    void* innerCopy = find(copy, "inner");
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_NE(innerCopy, inner);
}

TEST_F(PostImage, ListsAndFactorsRoundTripThroughTheTagStream) {
    KxMemStream state;
    void* file = kxMemStreamCreate(&state);
    ASSERT_NE(file, nullptr);
    KxList formats, inits, outs;
    KxNewList(&formats);
    KxNewList(&inits);
    KxNewList(&outs);
    KxPimgChannelFormat f1{{nullptr, nullptr, const_cast<char*>("Color"), 0}, 3, 65535, 0};
    KxPimgChannelFormat f2{{nullptr, nullptr, const_cast<char*>("Distance"), 0}, 2, 0, -1};
    KxAddTail(&formats, &f1);
    KxAddTail(&formats, &f2);
    KxNode n1{nullptr, nullptr, const_cast<char*>("Alpha"), 0};
    KxAddTail(&outs, &n1);
    double h = 0.5, v = 2;
    KxTagItem tags[] = {{KxPIMGA_ChannelFormats, 0, reinterpret_cast<intptr_t>(&formats)},
                        {KxPIMGA_InitChannels, 0, reinterpret_cast<intptr_t>(&inits)},
                        {KxPIMGA_OutChannels, 0, reinterpret_cast<intptr_t>(&outs)},
                        {KxPIMGA_InputHorizontalScaling, 0, reinterpret_cast<intptr_t>(&h)},
                        {KxPIMGA_OutputVerticalScaling, 0, reinterpret_cast<intptr_t>(&v)},
                        {KxTAG_END, 0, 0}};
    ASSERT_EQ(kxWriteTagList(file, KxCLID_POSTIMAGE, tags), 1);
    KxArena arena;
    std::vector<KxTagItem> in;
    ASSERT_EQ(kxReadTagList(file, KxCLID_POSTIMAGE, &arena, &in), 1);
    ASSERT_EQ(in.size(), 6u);
    auto* rf = reinterpret_cast<KxList*>(in[0].value);
    ASSERT_EQ(KxNodeCount(rf), 2);
    auto* g = reinterpret_cast<KxPimgChannelFormat*>(rf->head);
    EXPECT_STREQ(g->node.name, "Color");
    EXPECT_EQ(g->storageType, 3);
    EXPECT_EQ(g->normValue, 65535);
    EXPECT_EQ(g->isSigned, 0);
    g = reinterpret_cast<KxPimgChannelFormat*>(g->node.succ);
    EXPECT_EQ(g->isSigned, -1);
    EXPECT_EQ(KxNodeCount(reinterpret_cast<KxList*>(in[1].value)), 0);
    EXPECT_STREQ(reinterpret_cast<KxList*>(in[2].value)->head->name, "Alpha");
    EXPECT_EQ(*reinterpret_cast<double*>(in[3].value), 0.5);
    void* pimg = keep(KxObjectCreateA(KxCLID_POSTIMAGE, in.data()));
    ASSERT_NE(pimg, nullptr);
    double got = 0;
    KxGetAttrs(pimg, KxPIMGA_OutputVerticalScaling, &got, KxTAG_END);
    EXPECT_EQ(got, 2.0);
    // A damaged count is refused before anything is made.
    for (int32_t count : {-1, 70000}) {
        state.bytes.clear();
        state.pos = 0;
        KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(KxPIMGA_OutChannels)));
        KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(count));
        ReportCapture capture;
        EXPECT_EQ(kxReadTagList(file, KxCLID_POSTIMAGE, &arena, &in), 0) << count;
    }
    KxObjectDelete(file);
}
} // namespace

namespace {
TEST_F(PostImage, ChildrenWorkOnTheScaledImageAndOutputsGetItBack) {
    // Input 0.5 and output 2 in both directions: an 8 x 8 picture of 2 x 2 blocks is processed at 4 x 4
    // and comes back at 8 x 8 with every pixel 0.5 c + 0.125.
    const int32_t W = 8, H = 8;
    KxList formats;
    KxNewList(&formats);
    KxPimgChannelFormat colour{{nullptr, nullptr, const_cast<char*>("Color"), 0}, KxTID_FLOAT, 0, -1};
    KxAddTail(&formats, &colour);
    double half = 0.5, two = 2;
    void* pimg = keep(KxObjectCreate(KxCLID_POSTIMAGE, KxPIMGA_ChannelFormats, &formats, KxPIMGA_InputHorizontalScaling,
                                     &half, KxPIMGA_InputVerticalScaling, &half, KxPIMGA_OutputHorizontalScaling, &two,
                                     KxPIMGA_OutputVerticalScaling, &two, KxTAG_END));
    KxSendMsgA3(pimg, KxFRLOM_INSERT, 0, 0, effect(1));
    void* smp = renderSample(W);
    char* text = nullptr;
    ASSERT_EQ(KxSendMsgA3(pimg, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), smp), 1);
    ASSERT_NE(KxSendMsg(pimg, KxPOSTPRM_UPDATE, KxTAG_END), 0);
    KxSetAttrs(pimg, KxPOSTPRA_ResolX, W, KxPOSTPRA_ResolY, H, KxTAG_END);
    void* main = nullptr;
    KxGetAttrs(pimg, KxPIMGA_Output, &main, KxTAG_END);
    auto block = [](int32_t x, int32_t y, int32_t k) { return ((x / 2) * 3 + (y / 2) * 5 + k) % 8 / 8.0; };
    auto renderBlocks = [&] {
        KxSetAttrs(main, KxOUTPA_KeepOutputObject, 1, KxTAG_END);
        ASSERT_EQ(KxSendMsgA3(main, KxOUTPM_BEGIN, 0, 0, smp), 1);
        double* c = values(smp, "Color");
        for (int32_t y = 0; y < H; y++) {
            for (int32_t x = 0; x < W; x++)
                for (int32_t k = 0; k < 3; k++)
                    c[x * 3 + k] = block(x, y, k);
            ASSERT_EQ(KxSendMsgA3(main, KxOUTPM_BUFFERFULL, y, 0, smp), 1);
        }
        KxSendMsgA3(main, KxOUTPM_END, 0, 0, nullptr);
    };
    void* out = terminal(W, H);
    KxList outputs;
    KxNewList(&outputs);
    KxAddTail(&outputs, out);
    KxSetAttrs(pimg, KxPIMGA_TerminalOutput, &outputs, KxTAG_END);
    for (int32_t threads : {1, 2}) {
        SCOPED_TRACE(threads);
        renderBlocks();
        pimgTestWidth = 0;
        ASSERT_EQ(process(pimg, W, H, threads), 1);
        EXPECT_EQ(pimgTestWidth.load(), 4);
        auto got = pixels(out, W, H);
        ASSERT_EQ(got.size(), size_t(W * H * 3));
        for (int32_t y = 0; y < H; y++)
            for (int32_t x = 0; x < W; x++)
                for (int32_t k = 0; k < 3; k++)
                    EXPECT_NEAR(got[size_t((y * W + x) * 3 + k)], block(x, y, k) * 0.5 + 0.125, 1e-12)
                        << x << "," << y << "," << k;
    }
    KxRemove(out);
}
} // namespace
