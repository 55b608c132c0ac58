// Ray-stack nodes: growth in blocks of 50, the runaway-recursion report, lists copied and freed.
#include <memory>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxrtint.h"
#include "kxtest.h"

namespace {

class RtNodeTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, keep, &reports_);
        t_ = std::make_unique<KxPictTracer>();
        KxNewList(&t_->nodeBlocks);
        KxNewList(&t_->spareSamples);
    }
    void TearDown() override {
        KxPictReleaseNodePool(t_.get());
        KxAppSetErrorHandler(app_, nullptr, nullptr);
        KxAppDelete(app_);
    }
    static void keep(const char*, int32_t, const char* text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
    }
    int overflowReports() const {
        int n = 0;
        for (const auto& r : reports_)
            if (r.find("Internal: Recursion overflow") != std::string::npos) n++;
        return n;
    }
    KxApp* app_ = nullptr;
    std::unique_ptr<KxPictTracer> t_;
    std::vector<std::string> reports_;
};

TEST_F(RtNodeTest, BlocksGrowByFiftyAndReportFromTheEleventh) {
    struct Case {
        int taken;
        int blocks;
        int reports;
        int abort;
    };
    const Case cases[] = {{1, 1, 0, 0}, {50, 1, 0, 0}, {51, 2, 0, 0}, {500, 10, 0, 0}, {501, 11, 1, 1}, {551, 12, 2, 1}};
    for (const Case& c : cases) {
        KxPictReleaseNodePool(t_.get());
        reports_.clear();
        t_->abort = 0;
        std::vector<KxPictStackNode*> held;
        for (int i = 0; i < c.taken; i++) {
            KxPictStackNode* n = KxPictTakeNode(t_.get());
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->next, nullptr);
            held.push_back(n);
        }
        EXPECT_EQ(KxNodeCount(&t_->nodeBlocks), c.blocks) << c.taken << " nodes";
        EXPECT_EQ(overflowReports(), c.reports) << c.taken << " nodes";
        EXPECT_EQ(t_->abort, c.abort) << c.taken << " nodes";
        for (KxPictStackNode* n : held)
            KxPictFreeNode(t_.get(), n);
    }
}

TEST_F(RtNodeTest, FreedNodesAreTakenAgainBeforeThePoolGrows) {
    KxPictStackNode* a = KxPictTakeNode(t_.get());
    KxPictFreeNode(t_.get(), a);
    for (int i = 0; i < 50; i++)
        KxPictTakeNode(t_.get());
    EXPECT_EQ(KxNodeCount(&t_->nodeBlocks), 1);
}

TEST_F(RtNodeTest, CopyKeepsObjectsSamplesAndOrder) {
    int objects[3], samples[3];
    KxPictStackNode* first = nullptr;
    KxPictStackNode** tail = &first;
    for (int i = 0; i < 3; i++) {
        KxPictStackNode* n = KxPictTakeNode(t_.get());
        n->object = &objects[i];
        n->sample = &samples[i];
        *tail = n;
        tail = &n->next;
    }
    KxPictStackNode* copy = reinterpret_cast<KxPictStackNode*>(1);
    KxPictCopyInsideList(t_.get(), first, &copy);
    int i = 0;
    for (KxPictStackNode *c = copy, *s = first; c || s; c = c->next, s = s->next, i++) {
        ASSERT_TRUE(c && s) << "lists of different lengths";
        EXPECT_NE(c, s);
        EXPECT_EQ(c->object, &objects[i]);
        EXPECT_EQ(c->sample, &samples[i]);
        EXPECT_EQ(s->object, &objects[i]) << "the source is unchanged";
    }
    EXPECT_EQ(i, 3);
    KxPictCopyInsideList(t_.get(), nullptr, &copy);
    EXPECT_EQ(copy, nullptr) << "an empty source gives an empty copy";
    KxPictFreeNodeChain(t_.get(), first);
}

TEST_F(RtNodeTest, NodeFreedWhileWalkedKeepsItsNext) {
    KxPictStackNode* a = KxPictTakeNode(t_.get());
    KxPictStackNode* b = KxPictTakeNode(t_.get());
    a->next = b;
    KxPictFreeNode(t_.get(), a);
    EXPECT_EQ(a->next, b) << "the pool links through poolNext";
    EXPECT_EQ(KxPictTakeNode(t_.get()), a);
}

TEST_F(RtNodeTest, NodeWithSampleNeedsASampleAndStaysInThePoolWithout) {
    // No prototype: the sample cannot be had, the node goes back to the pool.
    EXPECT_EQ(KxPictTakeNodeWithSample(t_.get()), nullptr);
    EXPECT_EQ(t_->errorCode, KxPictERR_MEMORY);
    KxPictStackNode* n = KxPictTakeNode(t_.get());
    EXPECT_NE(n, nullptr);
    // A spare sample is taken first and given back when the node is freed.
    KxNode sampleNode{};
    KxAddHead(&t_->spareSamples, &sampleNode);
    KxPictStackNode* s = KxPictTakeNodeWithSample(t_.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sample, &sampleNode);
    KxPictFreeNodeWithSample(t_.get(), s);
    EXPECT_EQ(s->sample, nullptr);
    EXPECT_EQ(reinterpret_cast<KxNode*>(t_->spareSamples.head), &sampleNode);
    KxRemove(&sampleNode);
}

} // namespace
