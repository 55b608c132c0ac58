// The distributed render engine: engine table, boxes, tasks, failing engines and cancel. Engines are real
// frame engines; a stand-in client class (a frame engine told by its host name what to do) fills remote
// slots.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frempscene.h"
#include "frengtest.h"
#include "kx/kxfrempids.h"
#include "kx/kxraytr.h"
#include "kx/kxtask.h"

namespace {

constexpr int32_t frmpW = 32, frmpH = 24;

// What a stand-in client does with a box: render it, refuse it, wait for a cancel, or only record it.
enum class StandMode { Real, Fail, Block, Record };
struct StandBox {
    int32_t width, height;
    double region[4];
};
struct StandState {
    StandMode mode = StandMode::Real;
    std::string host;
    int32_t port = 0;
    std::atomic<int32_t> cancel{0};
    std::vector<StandBox> boxes;
};
std::mutex standLock;
std::map<void*, StandState*> standStates;
std::atomic<int32_t> standBlocked{0};

StandState* standOf(void* obj) {
    std::lock_guard<std::mutex> hold(standLock);
    auto it = standStates.find(obj);
    return it == standStates.end() ? nullptr : it->second;
}

int64_t standClientDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        int64_t o = KxInheritA3(cl, obj, method, p1, p2, args);
        if (!o) return 0;
        auto* s = new StandState;
        auto* tags = static_cast<KxTagItem*>(args);
        s->host = reinterpret_cast<const char*>(KxTagVal(tags, 759500, reinterpret_cast<intptr_t>("")));
        s->port = int32_t(KxTagVal(tags, 759501, -1));
        if (s->host == "fail") s->mode = StandMode::Fail;
        if (s->host == "block") s->mode = StandMode::Block;
        if (s->host == "record") s->mode = StandMode::Record;
        std::lock_guard<std::mutex> hold(standLock);
        standStates[reinterpret_cast<void*>(o)] = s;
        return o;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    StandState* s = standOf(obj);
    if (method == KxRM_DELETE && s) {
        std::lock_guard<std::mutex> hold(standLock);
        standStates.erase(obj);
        delete s;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    if (s && method == KxFRM_CANCEL) s->cancel = 1;
    if (s && method == KxFRM_CLEARCANCEL) s->cancel = 0;
    if (s && (method == KxFRM_RENDER || (method == KxFRM_TRACEBOXES && s->mode == StandMode::Record))) {
        switch (s->mode) {
        case StandMode::Fail: return 0;
        case StandMode::Block:
            standBlocked = 1;
            while (!s->cancel)
                std::this_thread::yield();
            return 2;
        case StandMode::Record: {
            StandBox b{};
            double* r[4] = {&b.region[0], &b.region[1], &b.region[2], &b.region[3]};
            KxGetAttrs(obj, KxFRA_XResol, &b.width, KxFRA_YResol, &b.height, KxFRA_BoxX, r[0], KxFRA_BoxY,
                       r[1], KxFRA_BoxWidth, r[2], KxFRA_BoxHeight, r[3], KxTAG_END);
            s->boxes.push_back(b);
            return 1;
        }
        default: break;
        }
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

KxList* frmpServerList(const std::vector<std::string>& names, std::vector<KxNode>& nodes, KxList& list) {
    KxNewList(&list);
    nodes.assign(names.size(), KxNode{});
    for (size_t i = 0; i < names.size(); i++) {
        nodes[i].name = const_cast<char*>(names[i].c_str());
        KxAddTail(&list, &nodes[i]);
    }
    return &list;
}

int32_t frmpRunningTasks() {
    KxList l;
    KxNewList(&l);
    KxSendClassMsgA3(KxCLID_TASK, KxTASKCM_LISTTASKS, 0, 0, &l);
    int32_t n = 0;
    while (auto* node = static_cast<KxNode*>(KxRemHead(&l))) {
        if (node->name && std::string(node->name).find("task ") != std::string::npos) n++;
        KxFreeMem(node->name);
        KxFreeMem(node);
    }
    return n;
}

class FrempTest : public FrengTest {
  protected:
    bool withStandIns() const override { return false; }
    void SetUp() override {
        FrengTest::SetUp();
        // The stand-in client takes the client's class id before the renderer registers its own.
        ASSERT_NE(KxClassCreate(KxCLID_FRENGINE, KxCLID_FRCLIENT, standClientDispatcher, 0, KxRCA_Name,
                                "stand-in client", KxTAG_END),
                  nullptr);
        ASSERT_EQ(KxConfigRenderer(app_), 1);
        ASSERT_TRUE(frempRegisterAtom());
        standBlocked = 0;
    }
    void TearDown() override {
        for (void* o : frmps_)
            KxObjectDelete(o);
        for (void* o : outputs_)
            KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
        FrengTest::TearDown();
    }
    void* fremp(int32_t threads, const std::vector<std::string>& servers = {}, bool force = false) {
        std::vector<KxNode> nodes;
        KxList list;
        void* e = KxObjectCreate(KxCLID_FRENGMULTITHREAD, KxFRMPA_ForceLocalThread, force ? 1 : 0,
                                 KxFRMPA_LocalThreads, threads, KxFRMPA_ServerList,
                                 frmpServerList(servers, nodes, list), KxFRMPA_BoxName, "frmptest_%d_%d.kxi",
                                 KxTAG_END);
        if (e) frmps_.push_back(e);
        return e;
    }
    // The frame set-up and the scene, as the render manager sends them.
    void frame(void* e, int32_t w = frmpW, int32_t h = frmpH) {
        KxCOORDSYS cs{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
        EXPECT_EQ(KxSendMsgA3(e, KxFRM_BEGINALL, 1, 0, KxArgWord(7)), 1);
        KxSetAttrs(e, KxFRA_XResol, w, KxFRA_YResol, h, KxFRA_XStep, 1, KxFRA_YStep, 1, KxFRA_CamSpace, &cs,
                   KxFRA_LightSources, 1, KxFRA_Shadows, 1, KxTAG_END);
        EXPECT_EQ(frempSendScene(e, 6, 2), 0);
    }
    void* output(int32_t w = frmpW, int32_t h = frmpH) {
        void* out = frempColorOutput(w, h);
        KxSendMsgA3(out, KxRM_REF, 0, 0, nullptr); // the test's own reference
        outputs_.push_back(out);
        return out;
    }
    // Renders a frame into a fresh colour output and answers its bytes (empty when the render failed).
    std::vector<uint8_t> render(void* e, int64_t* result = nullptr) {
        void* out = output();
        EXPECT_EQ(KxSendMsgA3(e, KxFRM_REGISTEROUTPUT, 0, 0, out), reinterpret_cast<intptr_t>(e));
        int64_t r = KxSendMsgA3(e, KxFRM_RENDER, 0, 0, nullptr);
        if (result) *result = r;
        std::vector<uint8_t> bytes = r == 1 ? frempColorBytes(out, frmpW, frmpH) : std::vector<uint8_t>{};
        KxSendMsgA3(e, KxFRM_UNREGISTEROUTPUT, 0, 0, out);
        return bytes;
    }
    KxFrmpEngineStats stats(void* e, int32_t slot) {
        KxFrmpEngineStats s{};
        EXPECT_EQ(KxSendMsgA3(e, KxFRMPM_GETENGINESTATS, slot, 0, &s), 1);
        return s;
    }
    // The bytes one local engine renders for the same boxes.
    std::vector<uint8_t> reference() {
        void* one = fremp(1);
        frame(one);
        return render(one);
    }
    std::string boxFile(int32_t k, int32_t j) {
        char name[64], path[256];
        std::snprintf(name, sizeof name, "frmptest_%d_%d.kxi", k, j);
        KxAppConfigUserFileName(app_, path, "temp", name);
        return path;
    }
    std::vector<void*> frmps_;
    std::vector<void*> outputs_;
};

bool frmpNonTrivial(const std::vector<uint8_t>& bytes) {
    int32_t lit = 0;
    for (uint8_t b : bytes)
        if (b > 20) lit++;
    return lit > int32_t(bytes.size() / 10) && lit < int32_t(bytes.size());
}

} // namespace

TEST_F(FrempTest, OneLocalThreadRendersInTheCallersThread) {
    void* e = fremp(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(frmpRunningTasks(), 0) << "a single engine has no task";
    frame(e);
    std::vector<uint8_t> bytes = render(e);
    ASSERT_EQ(bytes.size(), size_t(frmpW * frmpH * 3));
    EXPECT_TRUE(frmpNonTrivial(bytes));
    // 32 x 24 with the minimum box size of 16: two columns and two rows.
    EXPECT_EQ(stats(e, 0).rendered, 4);
    EXPECT_TRUE(reports_.empty()) << reports_.front();
}

TEST_F(FrempTest, FourThreadsRenderTheSameBytesAsOneEngine) {
    std::vector<uint8_t> want = reference();
    ASSERT_TRUE(frmpNonTrivial(want));
    void* e = fremp(4);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(frmpRunningTasks(), 4);
    frame(e);
    KxSetAttrs(e, KxFRMPA_BoxCountX, 4, KxFRMPA_BoxCountY, 4, KxTAG_END);
    // Same grid as the reference: boxes of at least 16 pixels.
    EXPECT_EQ(render(e), want);
    int32_t rendered = 0;
    for (int32_t i = 0; i < 4; i++)
        rendered += stats(e, i).rendered;
    EXPECT_EQ(rendered, 4);
    KxObjectDelete(e);
    frmps_.pop_back();
    EXPECT_EQ(frmpRunningTasks(), 0) << "deleting the object ends its tasks";
    EXPECT_TRUE(reports_.empty()) << reports_.front();
}

TEST_F(FrempTest, FailedBoxGoesToAnotherEngineAndTheSlotGoesOff) {
    std::vector<uint8_t> want = reference();
    void* e = fremp(1, {"fail", "record:7000"});
    ASSERT_NE(e, nullptr);
    frame(e);
    std::vector<uint8_t> got = render(e);
    // The recording client renders nothing itself: its boxes stay as the local engine left them, so only the
    // counts are compared here; the failing slot is off after its one box.
    KxFrmpEngineStats failing = stats(e, 1);
    EXPECT_EQ(failing.failed, 1);
    EXPECT_EQ(failing.rendered, 0);
    EXPECT_STREQ(failing.server, "fail");
    KxFrmpEngineStats local = stats(e, 0), recording = stats(e, 2);
    EXPECT_EQ(local.rendered + recording.rendered, 4) << "every box rendered once, the failed one again";
    EXPECT_EQ(recording.server, std::string("record:7000"));
    StandState* rec = nullptr;
    for (auto& [obj, st] : standStates)
        if (st->host == "record") rec = st;
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->port, 7000);
    (void)got;
    (void)want;
}

TEST_F(FrempTest, FailedBoxIsRenderedAgainToTheSameBytes) {
    std::vector<uint8_t> want = reference();
    void* e = fremp(2, {"fail"});
    ASSERT_NE(e, nullptr);
    frame(e);
    EXPECT_EQ(render(e), want);
    EXPECT_EQ(stats(e, 2).failed, 1);
    EXPECT_EQ(stats(e, 0).rendered + stats(e, 1).rendered, 4);
}

TEST_F(FrempTest, EveryEngineFailingAnswersZero) {
    void* e = fremp(0, {"fail", "fail"});
    ASSERT_NE(e, nullptr);
    frame(e);
    int64_t result = -1;
    EXPECT_TRUE(render(e, &result).empty());
    EXPECT_EQ(result, 0) << "a frame with holes is no rendered frame";
    EXPECT_EQ(stats(e, 0).failed + stats(e, 1).failed, 2);
}

TEST_F(FrempTest, CancelFromAnotherThreadAnswersTwoAndLeavesNoTaskRunning) {
    void* e = fremp(2, {"block"});
    ASSERT_NE(e, nullptr);
    frame(e);
    std::thread canceller([e] {
        while (!standBlocked)
            std::this_thread::yield();
        KxSendMsgA3(e, KxFRM_CANCEL, 0, 0, nullptr);
    });
    int64_t result = -1;
    render(e, &result);
    canceller.join();
    EXPECT_EQ(result, 2);
    EXPECT_EQ(KxSendMsgA3(e, KxFRMPM_STOPTASKS, 0, 0, nullptr), reinterpret_cast<intptr_t>(e));
    EXPECT_EQ(frmpRunningTasks(), 0);
    for (int32_t k = 0; k < 2; k++)
        for (int32_t j = 0; j < 2; j++)
            EXPECT_FALSE(std::filesystem::exists(boxFile(k, j))) << "box files go unless kept";
}

TEST_F(FrempTest, EngineTableFollowsTheSettings) {
    struct Case {
        int32_t threads;
        std::vector<std::string> servers;
        bool force;
        int32_t engines;
    } cases[] = {
        {0, {}, false, 0},
        {0, {"record", "record"}, true, 3},
        {2, {"record"}, false, 3},
    };
    for (const Case& c : cases) {
        void* e = fremp(c.threads, c.servers, c.force);
        ASSERT_NE(e, nullptr);
        int32_t engines = 0;
        KxFrmpEngineStats s{};
        while (KxSendMsgA3(e, KxFRMPM_GETENGINESTATS, engines, 0, &s))
            engines++;
        EXPECT_EQ(engines, c.engines) << c.threads;
        if (c.engines == 0) EXPECT_EQ(KxSendMsgA3(e, KxFRM_RENDER, 0, 0, nullptr), 0);
    }
    // With slot 0 reserved, a render without boxes goes to slot 1.
    void* e = frmps_[1];
    KxSetAttrs(e, KxFRMPA_BoxRendering, 0, KxTAG_END);
    frame(e);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_RENDER, 0, 0, nullptr), 1);
    int32_t recorded = 0;
    for (auto& [obj, st] : standStates)
        recorded += int32_t(st->boxes.size());
    EXPECT_EQ(recorded, 1);
}

TEST_F(FrempTest, BoxSizesFollowTheCountsAndSteps) {
    struct Case {
        int32_t w, h, cx, cy, xstep;
        std::vector<int32_t> widths;
        std::vector<int32_t> heights;
    } cases[] = {
        {640, 480, 3, 3, 1, {213, 213, 214}, {160, 160, 160}},
        {1000, 64, 4, 1, 16, {256, 256, 256, 232}, {64}},
        {36, 40, 10, 1, 1, {16, 20}, {40}}, // the minimum size of 16, a narrow last column merged
    };
    for (const Case& c : cases) {
        for (auto& kept : standStates)
            delete kept.second;
        standStates.clear();
        void* e = fremp(0, {"record"});
        ASSERT_NE(e, nullptr);
        KxCOORDSYS cs{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
        KxSetAttrs(e, KxFRA_XResol, c.w, KxFRA_YResol, c.h, KxFRA_XStep, c.xstep, KxFRA_CamSpace, &cs,
                   KxFRMPA_BoxCountX, c.cx, KxFRMPA_BoxCountY, c.cy, KxTAG_END);
        EXPECT_NE(KxSendMsgA3(e, KxFRM_BEGINWORLD, 0, 0, nullptr), 0);
        EXPECT_NE(KxSendMsgA3(e, KxFRM_ENDWORLD, 0, 0, nullptr), 0);
        EXPECT_EQ(KxSendMsgA3(e, KxFRM_RENDER, 0, 0, nullptr), 1) << c.w;
        ASSERT_EQ(standStates.size(), 1u);
        const std::vector<StandBox>& boxes = standStates.begin()->second->boxes;
        ASSERT_EQ(boxes.size(), c.widths.size() * c.heights.size()) << c.w;
        double left = -0.5;
        for (size_t i = 0; i < boxes.size(); i++) {
            EXPECT_EQ(boxes[i].width, c.widths[i % c.widths.size()]) << c.w << " box " << i;
            EXPECT_EQ(boxes[i].height, c.heights[i / c.widths.size()]) << c.w << " box " << i;
            if (i % c.widths.size() == 0) left = -0.5;
            EXPECT_NEAR(boxes[i].region[0], left, 1e-12) << c.w << " box " << i;
            EXPECT_NEAR(boxes[i].region[2], double(boxes[i].width) / c.w, 1e-12);
            left += boxes[i].region[2];
        }
    }
}

TEST_F(FrempTest, AutomaticBoxCounts) {
    struct Case {
        int32_t w, h, threads, servers, across, down;
    } cases[] = {
        {800, 600, 4, 0, 8, 6}, {100, 100, 1, 0, 1, 1}, {640, 480, 8, 0, 8, 6}, {100, 400, 0, 2, 1, 4}};
    for (const Case& c : cases) {
        std::vector<std::string> names(size_t(c.servers), "host");
        std::vector<KxNode> nodes;
        KxList list;
        KxTagItem tags[] = {
            {KxFRA_XResol, 0, c.w},
            {KxFRA_YResol, 0, c.h},
            {KxFRMPA_LocalThreads, 0, c.threads},
            {KxFRMPA_ServerList, 0, reinterpret_cast<intptr_t>(frmpServerList(names, nodes, list))},
            {KxTAG_END, 0, 0}};
        int32_t across = 0, down = 0;
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRENGMULTITHREAD, KxFRMPCM_AUTOBOXCOUNT,
                                   reinterpret_cast<intptr_t>(&across), reinterpret_cast<intptr_t>(&down),
                                   tags),
                  1);
        EXPECT_EQ(across, c.across) << c.w << "x" << c.h;
        EXPECT_EQ(down, c.down) << c.w << "x" << c.h;
    }
}

TEST_F(FrempTest, ResumeTakesKeptBoxFilesAndRendersMismatchedOnesAnew) {
    std::vector<uint8_t> want = reference();
    // A combined output that cannot begin fails the render after the boxes: kept boxes stay.
    void* e = fremp(1);
    frame(e);
    KxSetAttrs(e, KxFRMPA_KeepBoxes, 1, KxTAG_END);
    void* broken = KxObjectCreate(KxCLID_OUTPUT, KxTAG_END);
    KxSendMsgA3(broken, KxRM_REF, 0, 0, nullptr);
    outputs_.push_back(broken);
    KxSendMsgA3(e, KxFRM_REGISTEROUTPUT, 0, 0, broken);
    int64_t result = -1;
    EXPECT_TRUE(render(e, &result).empty());
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(reported("Cannot initialize output target"));
    KxSendMsgA3(e, KxFRM_UNREGISTEROUTPUT, 0, 0, broken);
    for (int32_t k = 0; k < 2; k++)
        for (int32_t j = 0; j < 2; j++)
            ASSERT_TRUE(std::filesystem::exists(boxFile(k, j))) << k << "," << j;
    // A box file of the wrong size (the upper box's over the lower one) counts as missing.
    std::filesystem::copy_file(boxFile(0, 0), boxFile(0, 1),
                               std::filesystem::copy_options::overwrite_existing);
    KxSetAttrs(e, KxFRMPA_Resume, 1, KxFRMPA_KeepBoxes, 0, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_BEGINALL, 2, 0, KxArgWord(7)), 1);
    EXPECT_EQ(render(e), want);
    EXPECT_EQ(stats(e, 0).rendered, 1) << "only the mismatched box is rendered";
    for (int32_t k = 0; k < 2; k++)
        for (int32_t j = 0; j < 2; j++)
            EXPECT_FALSE(std::filesystem::exists(boxFile(k, j)));
}

TEST_F(FrempTest, OutOfSyncEndIsReportedAndStillPassedOn) {
    void* e = fremp(1);
    frame(e);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_ENDALL, 2, 0, KxArgWord(7)), 1);
    EXPECT_TRUE(reported("FATAL: rendering out of sync"));
    EXPECT_TRUE(reported("Rendering out of sync")) << "the engine got it too";
    void* o = KxObjectCreate(KxCLID_OUTPUT, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_UNREGISTEROUTPUT, 0, 0, o), 0);
    KxObjectDelete(o);
}

TEST_F(FrempTest, BoxOrdersQueueTheBoxes) {
    struct Case {
        int32_t order;
        std::vector<double> lefts;
    } cases[] = {
        {0, {-0.5, -0.25, 0, 0.25}},
        {1, {0.25, 0, -0.5, -0.25}}, // ids 1, 3 and 4 to the head, 2 to the tail
        {2, {0, -0.25, 0.25, -0.5}}, // nearest the centre first, equals in queue order
        {3, {0.25, 0, -0.25, -0.5}},
    };
    for (const Case& c : cases) {
        for (auto& kept : standStates)
            delete kept.second;
        standStates.clear();
        void* e = fremp(0, {"record"});
        ASSERT_NE(e, nullptr);
        KxSetAttrs(e, KxFRA_XResol, 64, KxFRA_YResol, 16, KxFRMPA_BoxCountX, 4, KxFRMPA_BoxCountY, 1,
                   KxFRMPA_BoxOrder, c.order, KxTAG_END);
        EXPECT_NE(KxSendMsgA3(e, KxFRM_BEGINWORLD, 0, 0, nullptr), 0);
        EXPECT_NE(KxSendMsgA3(e, KxFRM_ENDWORLD, 0, 0, nullptr), 0);
        EXPECT_EQ(KxSendMsgA3(e, KxFRM_RENDER, 0, 0, nullptr), 1);
        ASSERT_EQ(standStates.size(), 1u);
        const std::vector<StandBox>& boxes = standStates.begin()->second->boxes;
        ASSERT_EQ(boxes.size(), c.lefts.size()) << c.order;
        for (size_t i = 0; i < boxes.size(); i++)
            EXPECT_NEAR(boxes[i].region[0], c.lefts[i], 1e-12) << "order " << c.order << " box " << i;
    }
}

// The box name is a pattern from the caller: only its two integer places are filled in, every other '%'
// stays text.
TEST_F(FrempTest, BoxNamePatternFillsOnlyItsTwoNumbers) {
    void* e = fremp(1);
    frame(e);
    KxSetAttrs(e, KxFRMPA_BoxName, "frmp%s%n_%d_%d_%x%%.kxi", KxFRMPA_KeepBoxes, 1, KxTAG_END);
    const char* stored = nullptr;
    KxGetAttrs(e, KxFRMPA_BoxName, &stored, KxTAG_END);
    EXPECT_STREQ(stored, "frmp%s%n_%d_%d_%x%%.kxi");
    void* broken = KxObjectCreate(KxCLID_OUTPUT, KxTAG_END);
    KxSendMsgA3(broken, KxRM_REF, 0, 0, nullptr);
    outputs_.push_back(broken);
    KxSendMsgA3(e, KxFRM_REGISTEROUTPUT, 0, 0, broken);
    int64_t result = -1;
    render(e, &result);
    EXPECT_EQ(result, 0);
    char path[256];
    KxAppConfigUserFileName(app_, path, "temp", "frmp%s%n_1_0_%x%.kxi");
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        if (entry.path().filename().string().rfind("frmp%", 0) == 0) std::filesystem::remove(entry.path());
}

// Trace boxes: one box per engine that is not reserved, each as high as the frame; an entry no engine
// found stays invalid.
TEST_F(FrempTest, TraceBoxesGiveEveryEngineOneColumn) {
    void* e = fremp(0, {"record", "record"}, true);
    ASSERT_NE(e, nullptr);
    frame(e);
    struct Entry {
        double min[3], max[3];
        int32_t valid;
    } entries[2] = {};
    struct {
        int32_t count;
        double limit;
        Entry* entries;
    } table{2, 1.0, entries};
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_TRACEBOXES, 0, 0, &table), 1);
    std::vector<StandBox> boxes;
    for (auto& [obj, st] : standStates)
        boxes.insert(boxes.end(), st->boxes.begin(), st->boxes.end());
    ASSERT_EQ(boxes.size(), 2u);
    for (const StandBox& b : boxes) {
        EXPECT_EQ(b.width, frmpW / 2);
        EXPECT_EQ(b.height, frmpH);
    }
    EXPECT_EQ(entries[0].valid, 0);
    EXPECT_EQ(entries[1].valid, 0);
}

// An output whose image takes every box at its offset gets the bytes that box files combined give; no box
// file is written for it.
TEST_F(FrempTest, BoxTakingOutputGetsTheBytesOfCombinedOnes) {
    std::vector<uint8_t> want = reference();
    for (int32_t threads : {1, 3}) {
        void* out = frempBoxOutput(frmpW, frmpH);
        ASSERT_NE(out, nullptr);
        KxSendMsgA3(out, KxRM_REF, 0, 0, nullptr);
        outputs_.push_back(out);
        int32_t boxes = 0;
        KxGetAttrs(out, KxOUTPA_BoxSupport, &boxes, KxTAG_END);
        ASSERT_EQ(boxes, 1);
        void* e = fremp(threads);
        frame(e);
        KxSetAttrs(e, KxFRMPA_KeepBoxes, 1, KxTAG_END);
        KxSendMsgA3(e, KxFRM_REGISTEROUTPUT, 0, 0, out);
        EXPECT_EQ(KxSendMsgA3(e, KxFRM_RENDER, 0, 0, nullptr), 1);
        KxSendMsgA3(e, KxFRM_UNREGISTEROUTPUT, 0, 0, out);
        std::vector<uint8_t> got = frempColorBytes(out, frmpW, frmpH);
        EXPECT_EQ(got, want) << threads << " threads";
        for (int32_t k = 0; k < 2; k++)
            for (int32_t j = 0; j < 2; j++)
                EXPECT_FALSE(std::filesystem::exists(boxFile(k, j)));
    }
}

TEST_F(FrempTest, ClassSettingsAndStatsBounds) {
    int32_t timeOut = 0, always = 0;
    KxGetClassAttrs(KxCLID_FRENGMULTITHREAD, KxFRMPA_DefaultConnectTimeOut, &timeOut, KxFRMPCA_Always1,
                    &always, KxTAG_END);
    EXPECT_EQ(timeOut, 10);
    EXPECT_EQ(always, 1);
    KxSetClassAttrs(KxCLID_FRENGMULTITHREAD, KxFRMPCA_Always1, 5, KxTAG_END);
    KxGetClassAttrs(KxCLID_FRENGMULTITHREAD, KxFRMPCA_Always1, &always, KxTAG_END);
    EXPECT_EQ(always, 1);
    void* e = fremp(2);
    KxFrmpEngineStats s{};
    EXPECT_EQ(KxSendMsgA3(e, KxFRMPM_GETENGINESTATS, -1, 0, &s), 0);
    EXPECT_EQ(KxSendMsgA3(e, KxFRMPM_GETENGINESTATS, 2, 0, &s), 0);
    EXPECT_EQ(KxSendMsgA3(e, KxFRMPM_GETENGINESTATS, 1, 0, &s), 1);
    EXPECT_EQ(s.server, nullptr);
    // Strings kept for the engines' services, found by name until the world ends.
    const char data[] = "abc";
    EXPECT_NE(KxSendMsgA3(e, KxFRM_ADDSTRING, 4, reinterpret_cast<intptr_t>(data), const_cast<char*>("key")),
              0);
    auto* found =
        reinterpret_cast<const char*>(KxSendMsgA3(e, KxFRM_FINDSTRING, 0, 0, const_cast<char*>("key")));
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found, "abc");
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_ADDSTRING, -1, 0, const_cast<char*>("bad")), 0);
    EXPECT_NE(KxSendMsgA3(e, KxFRM_BEGINWORLD, 0, 0, nullptr), 0);
    EXPECT_NE(KxSendMsgA3(e, KxFRM_ENDWORLD, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(e, KxFRM_FINDSTRING, 0, 0, const_cast<char*>("key")), 0);
}
