// The vectoriser: isolated points, open and closed curves, hooks that stop, a progress that cancels.
#include <string>
#include <vector>

#include "dtypetest.h"
#include "kx/kximrgba.h"

namespace {

struct Traced {
    std::vector<std::vector<double>> curves;
    std::vector<int32_t> closed;
    std::vector<double> points;
    int32_t curveAnswer = 1, pointAnswer = 1;
};

int32_t vecTestCurve(void* target, const double* pts, int32_t n, int32_t closed) {
    auto* t = static_cast<Traced*>(target);
    t->curves.emplace_back(pts, pts + 3 * n);
    t->closed.push_back(closed);
    return t->curveAnswer;
}

int32_t vecTestPoints(void* target, const double* pts, int32_t n) {
    auto* t = static_cast<Traced*>(target);
    t->points.assign(pts, pts + 3 * n);
    return t->pointAnswer;
}

constexpr uint32_t progressClass = 900248;
std::vector<std::pair<uint32_t, int64_t>> progressCalls;
int64_t cancelAt = -1;

int64_t progressDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxPROGM_STEP || method == KxPROGM_BEGIN || method == KxPROGM_END) {
        int64_t v = reinterpret_cast<intptr_t>(args);
        progressCalls.emplace_back(method, v);
        return method == KxPROGM_STEP && cancelAt >= 0 && int64_t(progressCalls.size()) > cancelAt;
    }
    if (method == KxRM_SET) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class VectorTest : public DtypeTest {
  protected:
    void SetUp() override {
        DtypeTest::SetUp();
        ASSERT_EQ(KxRegisterImageRGBAClass(app_), 1);
        KxClassCreate(KxCLID_ROOT, progressClass, progressDispatcher, 0, KxRCA_Name, "progress", KxTAG_END);
        progressCalls.clear();
        cancelAt = -1;
    }
    // A grey image from text rows: '#' black, anything else white.
    void* picture(const std::vector<std::string>& rows) {
        int32_t w = int32_t(rows[0].size()), h = int32_t(rows.size());
        void* img = KxObjectCreate(KxCLID_IMGRGBA, KxDTYPEA_Width, w, KxDTYPEA_Height, h, KxDTYPEA_SubCount, 1, KxTAG_END);
        KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END);
        for (int32_t y = 0; y < h; y++) {
            std::vector<uint8_t> row(static_cast<size_t>(w));
            for (int32_t x = 0; x < w; x++)
                row[size_t(x)] = rows[size_t(y)][size_t(x)] == '#' ? 0 : 255;
            KxSendMsgA3(img, KxDTYPEM_SETROWRAW, y, 0, row.data());
        }
        KxSendMsg(img, KxDTYPEM_END, KxTAG_END);
        images_.push_back(img);
        return img;
    }
    Traced trace(void* img, void* progress = nullptr, bool edges = false) {
        Traced t;
        double threshold = 0.5;
        EXPECT_EQ(KxSendMsg2(img, KxDTYPEM_VECTORIZE, progress, KxDTYPEA_CallTarget, &t, KxDTYPEA_CurveHook,
                             vecTestCurve, KxDTYPEA_PointHook, vecTestPoints, KxDTYPEA_FilterEdges, edges ? 1 : 0,
                             KxDTYPEA_Treshold, &threshold, KxTAG_END),
                  1);
        return t;
    }
    void TearDown() override {
        for (void* i : images_)
            KxObjectDelete(i);
        DtypeTest::TearDown();
    }
    std::vector<void*> images_;
};

TEST_F(VectorTest, PointsAndCurves) {
    Traced dot = trace(picture({"...", ".#.", "..."}));
    EXPECT_TRUE(dot.curves.empty());
    EXPECT_EQ(dot.points, (std::vector<double>{0.0, 0.0, 0.0}));
    Traced line = trace(picture({"......", ".####.", "......"}));
    ASSERT_EQ(line.curves.size(), 1u);
    EXPECT_EQ(line.closed[0], 0);
    ASSERT_EQ(line.curves[0].size(), 12u);
    EXPECT_LT(line.curves[0][0], line.curves[0][9]) << "from left to right";
    Traced ring = trace(picture({".....", ".###.", ".#.#.", ".###.", "....."}));
    ASSERT_EQ(ring.curves.size(), 1u);
    EXPECT_EQ(ring.closed[0], 1);
    EXPECT_EQ(ring.curves[0].size(), 8u * 3);
    Traced block = trace(picture({"....", ".##.", ".##.", "...."}));
    ASSERT_EQ(block.curves.size(), 1u);
    EXPECT_EQ(block.closed[0], 1);
    EXPECT_EQ(block.curves[0].size(), 4u * 3);
}

TEST_F(VectorTest, HooksAndProgressStopTheWork) {
    void* thin = picture({"#####"});
    void* progress = KxObjectCreate(progressClass, KxTAG_END);
    Traced none = trace(thin, progress);
    EXPECT_TRUE(none.curves.empty());
    EXPECT_TRUE(progressCalls.empty()) << "a 5 x 1 image answers at once";
    void* both = picture({"#.....", "......", "..###.", "......"});
    Traced t;
    t.pointAnswer = 0;
    KxSendMsg2(both, KxDTYPEM_VECTORIZE, nullptr, KxDTYPEA_CallTarget, &t, KxDTYPEA_CurveHook, vecTestCurve,
               KxDTYPEA_PointHook, vecTestPoints, KxTAG_END);
    EXPECT_EQ(t.points.size(), 3u);
    EXPECT_TRUE(t.curves.empty()) << "a point hook answering 0 suppresses the curves";
    cancelAt = 3;
    Traced cancelled = trace(both, progress);
    EXPECT_TRUE(cancelled.curves.empty());
    ASSERT_GE(progressCalls.size(), 3u);
    EXPECT_EQ(progressCalls.back(), (std::pair<uint32_t, int64_t>{KxPROGM_STEP, 0}));
    EXPECT_EQ(progressCalls[progressCalls.size() - 2].first, KxPROGM_END);
    KxObjectDelete(progress);
}

TEST_F(VectorTest, EdgesOfAHalfBlackImage) {
    Traced t = trace(picture({"...###", "...###", "...###", "...###"}), nullptr, true);
    ASSERT_EQ(t.curves.size(), 1u);
    EXPECT_EQ(t.curves[0].size(), 3u * 3) << "the first black column in every row but the last";
    EXPECT_DOUBLE_EQ(t.curves[0][0], 3 * 0.2 - 0.5);
}
} // namespace
