// Construction grid: names and clamps, snapping, fixed and dynamic spacing, line colours, the visible part
// of the plane, and the stored form of every version.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "kx/kxcolor.h"
#include "kx/kxfile.h"
#include "kx/kxmath.h"
#include "recdc_fixture.h"

namespace recdc {
namespace {

class GridTest : public DrawTest {
  protected:
    void SetUp() override {
        DrawTest::SetUp();
        ASSERT_EQ(KxRegisterGridClass(app_), 1);
        ASSERT_EQ(KxRegisterGridClass(app_), 1);
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        path_ = "/tmp/kxgridtest-" + std::to_string(getpid()) + ".bin";
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        std::remove(path_.c_str());
        DrawTest::TearDown();
    }
    void* grid() {
        void* g = KxObjectCreate(KxCLID_GRID, KxTAG_END);
        if (g) objects_.push_back(g);
        return g;
    }
    // Lines drawn by a 3D context, in plane coordinates of the default plane (z = 0), with their colours.
    struct Line {
        KxVECTOR a, b;
        std::vector<double> color;
    };
    std::vector<Line> lines() const {
        std::vector<Line> out;
        std::vector<double> color;
        for (const Call& c : rec().calls) {
            if (c.method == KxDCM_SETCOLORRGBA) color = c.color;
            if (c.method == KxDCM_POLY3D) out.push_back({c.points[0], c.points[1], color});
        }
        return out;
    }
    void* file(const char* mode) {
        return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, mode, KxTAG_END);
    }
    std::vector<void*> objects_;
    std::string path_;
};

TEST_F(GridTest, NamesDefaultsAndClamps) {
    void* a = grid();
    void* b = grid();
    EXPECT_STREQ(static_cast<KxObjectHeader*>(a)->name, "Grid0");
    EXPECT_STREQ(static_cast<KxObjectHeader*>(b)->name, "Grid1");
    double t = 0;
    int32_t cycle = 0;
    KxFLOATCOLOR3 color{}, color2{};
    KxGetAttrs(a, KxGRIDA_HorizontalSpacing, &t, KxGRIDA_ColorCycle, &cycle, KxGRIDA_Color, &color, KxGRIDA_Color2,
               &color2, KxTAG_END);
    EXPECT_EQ(t, 0.01);
    EXPECT_EQ(cycle, 5);
    EXPECT_EQ(color.g, 0.55);
    EXPECT_EQ(color2.b, 0.5);
    KxSetAttrs(a, KxGRIDA_ColorCycle, 1, KxTAG_END);
    KxGetAttrs(a, KxGRIDA_ColorCycle, &cycle, KxTAG_END);
    EXPECT_EQ(cycle, 2);
    double zero = 0;
    KxSetAttrs(a, KxGRIDA_VerticalSpacing, &zero, KxGRIDA_Dynamic, 1, KxGRIDA_DynamicColor, 1, KxTAG_END);
    double u = 1;
    int32_t dynamic = 0, dynColor = 0, fixed = 9;
    KxGetAttrs(a, KxGRIDA_VerticalSpacing, &u, KxGRIDA_Dynamic, &dynamic, KxGRIDA_DynamicColor, &dynColor,
               KxGRIDA_FixedSize, &fixed, KxTAG_END);
    EXPECT_GT(u, 0);
    EXPECT_EQ(dynamic, 2);
    EXPECT_EQ(dynColor, 4);
    EXPECT_EQ(fixed, 0);
}

TEST_F(GridTest, Snapping) {
    void* g = grid();
    struct Case {
        KxVECTOR in, out;
        bool framed;
    } cases[] = {
        {{0.004, 0.006, -0.005}, {0, 0.01, -0.01}, false},
        {{-0.015, 0.0249, 0.1}, {-0.02, 0.02, 0.1}, false},
        {{5.004, 0.006, -0.005}, {5.0, 0.01, -0.01}, true}, // the frame's origin is at x = 5
    };
    KxCOORDSYS frame{};
    KxCSIdentity(&frame);
    frame.origin.x = 5;
    for (const Case& c : cases) {
        KxVECTOR p = c.in;
        EXPECT_EQ(KxSendMsgA3(g, KxGRIDM_SNAPPOINT, c.framed ? reinterpret_cast<intptr_t>(&frame) : 0, 0, &p),
                  reinterpret_cast<intptr_t>(&p));
        EXPECT_NEAR(p.x, c.out.x, 1e-12);
        EXPECT_NEAR(p.y, c.out.y, 1e-12);
        EXPECT_NEAR(p.z, c.out.z, 1e-12);
    }
}

TEST_F(GridTest, FixedSizeGridDrawsItsLinesWithMajorsAtTheOrigin) {
    void* g = grid();
    double one = 1;
    KxSetAttrs(g, KxGRIDA_HorizontalSpacing, &one, KxGRIDA_VerticalSpacing, &one, KxGRIDA_Count, 2,
               KxGRIDA_FixedSize, 1, KxTAG_END);
    rec().options = 4;
    EXPECT_EQ(KxSendMsgA3(g, KxGRIDM_DRAW, reinterpret_cast<intptr_t>(dc_), 0, camera_), 1);
    const auto drawnLines = lines();
    ASSERT_EQ(drawnLines.size(), 10u);
    KxCOORDSYS plane{};
    KxGetAttrs(camera_, KxVCA_IPCoordSys, &plane, KxTAG_END);
    int majors = 0;
    for (size_t i = 0; i < drawnLines.size(); i++) {
        KxVECTOR a{}, b{};
        KxCsMapV(&a, &drawnLines[i].a, &plane);
        KxCsMapV(&b, &drawnLines[i].b, &plane);
        const bool firstFamily = i < 5;
        const double at = firstFamily ? a.x : a.y;
        EXPECT_NEAR(at, -2.0 + double(i % 5), 1e-9);
        EXPECT_NEAR(firstFamily ? a.y : a.x, -2.0, 1e-9);
        EXPECT_NEAR(firstFamily ? b.y : b.x, 2.0, 1e-9);
        const bool major = drawnLines[i].color == std::vector<double>{0.4, 0.45, 0.5, 1.0};
        EXPECT_EQ(major, std::fabs(at) < 1e-9) << i;
        majors += major;
    }
    EXPECT_EQ(majors, 2);
    // A 2D context gets the same lines, clipped, as pixel polylines.
    rec().calls.clear();
    rec().options = 0;
    KxSendMsgA3(g, KxGRIDM_DRAW, reinterpret_cast<intptr_t>(dc_), 0, camera_);
    EXPECT_EQ(drawn(KxDCM_POLY).size(), 10u);
}

// Lines of a fixed one-cell grid with dynamic spacing, for a camera of the given scale: the spacing drawn.
double dynamicSpacing(void* g, void* dc, void* camera, double scale) {
    KxSetAttrs(camera, KxVCA_Scale, &scale, KxTAG_END);
    rec().calls.clear();
    KxSendMsgA3(g, KxGRIDM_DRAW, reinterpret_cast<intptr_t>(dc), 0, camera);
    std::vector<double> xs;
    for (const Call& c : rec().calls)
        if (c.method == KxDCM_POLY3D) xs.push_back(c.points[0].x);
    return xs.size() >= 2 ? std::fabs(xs[1] - xs[0]) : -1;
}

TEST_F(GridTest, DynamicSpacingFollowsTheZoom) {
    void* g = grid();
    KxSetAttrs(g, KxGRIDA_Count, 1, KxGRIDA_FixedSize, 1, KxGRIDA_Dynamic, 1, KxTAG_END);
    rec().options = 4;
    const double s1 = dynamicSpacing(g, dc_, camera_, 1.37);
    const double s5 = dynamicSpacing(g, dc_, camera_, 1.37 * 5);
    ASSERT_GT(s1, 0);
    EXPECT_NEAR(s1 / s5, 5.0, 1e-9);
    // Snapping with the camera uses the spacing in force.
    KxVECTOR p{s5 * 0.6, 0, 0};
    KxSendMsgA3(g, KxGRIDM_SNAPPOINT, 0, reinterpret_cast<intptr_t>(camera_), &p);
    EXPECT_NEAR(p.x, s5, 1e-12);
}

TEST_F(GridTest, DynamicColourFadesFromTheBackground) {
    void* g = grid();
    KxSetAttrs(g, KxGRIDA_Count, 1, KxGRIDA_FixedSize, 1, KxGRIDA_Dynamic, 1, KxGRIDA_DynamicColor, 1, KxTAG_END);
    rec().options = 4;
    // Find the scale where a new level begins (f = 0), then look just above it.
    double scale = 1.0;
    const double base = dynamicSpacing(g, dc_, camera_, scale);
    double lo = scale, hi = scale * 5;
    for (int i = 0; i < 60; i++) {
        const double mid = std::sqrt(lo * hi);
        if (dynamicSpacing(g, dc_, camera_, mid) == base)
            lo = mid;
        else
            hi = mid;
    }
    const double background[3] = {0.1, 0.2, 0.3};
    KxSetAttrs(camera_, KxVCA_Scale, &hi, KxTAG_END);
    hi *= 1.0001;
    KxSetAttrs(camera_, KxVCA_Scale, &hi, KxTAG_END);
    rec().calls.clear();
    KxSendMsgA3(g, KxGRIDM_DRAW, reinterpret_cast<intptr_t>(dc_), reinterpret_cast<intptr_t>(background), camera_);
    bool sawMinor = false;
    for (const Line& l : lines()) {
        if (std::fabs(l.color[0] - 0.1) < 0.01 && std::fabs(l.color[1] - 0.2) < 0.01 && std::fabs(l.color[2] - 0.3) < 0.01)
            sawMinor = true;
    }
    EXPECT_TRUE(sawMinor);
}

TEST_F(GridTest, LookingStraightAtThePlane) {
    void* g = grid();
    double t = 0.1;
    KxSetAttrs(g, KxGRIDA_HorizontalSpacing, &t, KxGRIDA_VerticalSpacing, &t, KxTAG_END);
    rec().options = 4;
    KxSendMsgA3(g, KxGRIDM_DRAW, reinterpret_cast<intptr_t>(dc_), 0, camera_);
    const auto drawnLines = lines();
    ASSERT_GT(drawnLines.size(), 4u);
    EXPECT_LE(drawnLines.size(), 2u * 5001u);
    KxCOORDSYS plane{};
    KxGetAttrs(camera_, KxVCA_IPCoordSys, &plane, KxTAG_END);
    for (const Line& l : drawnLines) {
        KxVECTOR a{}, b{};
        KxCsMapV(&a, &l.a, &plane);
        KxCsMapV(&b, &l.b, &plane);
        const double at = std::fabs(a.x - b.x) < 1e-9 ? a.x : a.y;
        EXPECT_NEAR(std::remainder(at, t), 0.0, 1e-9);
    }
}

TEST_F(GridTest, ObliqueViewDrawsTheVisiblePart) {
    void* g = grid();
    double t = 0.1;
    KxSetAttrs(g, KxGRIDA_HorizontalSpacing, &t, KxGRIDA_VerticalSpacing, &t, KxTAG_END);
    for (double pitch : {0.5, 1.2, 1.5}) {
        KxSetAttrs(camera_, KxVCA_Pitching, &pitch, KxTAG_END);
        double kappa = 0;
        KxGetAttrs(camera_, KxVCA_ViewIPAngle, &kappa, KxTAG_END);
        rec().calls.clear();
        rec().options = 4;
        KxSendMsgA3(g, KxGRIDM_DRAW, reinterpret_cast<intptr_t>(dc_), 0, camera_);
        const auto drawnLines = lines();
        EXPECT_GT(drawnLines.size(), 2u) << pitch << " view angle " << kappa;
        EXPECT_LE(drawnLines.size(), 2u * 5001u) << pitch;
        KxCOORDSYS plane{};
        KxGetAttrs(camera_, KxVCA_IPCoordSys, &plane, KxTAG_END);
        for (const Line& l : drawnLines) {
            KxVECTOR a{}, b{};
            KxCsMapV(&a, &l.a, &plane);
            KxCsMapV(&b, &l.b, &plane);
            EXPECT_NEAR(a.z, 0, 1e-9);
        }
        // The same view through a 2D context is clipped to pixels within the limit.
        rec().calls.clear();
        rec().options = 0;
        KxSendMsgA3(g, KxGRIDM_DRAW, reinterpret_cast<intptr_t>(dc_), 0, camera_);
        for (const Call& c : drawn(KxDCM_POLY))
            for (int32_t v : c.ints)
                EXPECT_LE(std::abs(v), 32000);
    }
}

TEST_F(GridTest, EdgeOnParallelViewDrawsTheAxesOnly) {
    void* g = grid();
    KxCOORDSYS cs{};
    KxGetAttrs(camera_, KxVCA_CoordSys, &cs, KxTAG_END);
    // The input plane contains the viewing direction.
    KxCOORDSYS plane{};
    plane.origin = KxVECTOR{0, 0, 0};
    plane.xaxis = cs.zaxis;
    plane.yaxis = cs.yaxis;
    plane.zaxis = cs.xaxis;
    KxSetAttrs(camera_, KxVCA_Projection, 1, KxVCA_IPCoordSys, &plane, KxTAG_END);
    rec().options = 4;
    KxSendMsgA3(g, KxGRIDM_DRAW, reinterpret_cast<intptr_t>(dc_), 0, camera_);
    const auto drawnLines = lines();
    ASSERT_EQ(drawnLines.size(), 2u);
    KxCOORDSYS used{};
    KxGetAttrs(camera_, KxVCA_IPCoordSys, &used, KxTAG_END);
    KxVECTOR a{}, b{};
    KxCsMapV(&a, &drawnLines[0].a, &used);
    KxCsMapV(&b, &drawnLines[0].b, &used);
    EXPECT_NEAR(a.y, -10, 1e-9);
    EXPECT_NEAR(b.y, 10, 1e-9);
}

TEST_F(GridTest, StoredForms) {
    void* g = grid();
    double h = 0.25, v = 0.5, n = 2;
    KxFLOATCOLOR3 c{0.1, 0.2, 0.3}, c2{0.7, 0.8, 0.9};
    KxSetAttrs(g, KxGRIDA_HorizontalSpacing, &h, KxGRIDA_VerticalSpacing, &v, KxGRIDA_NormalSpacing, &n,
               KxGRIDA_Color, &c, KxGRIDA_Color2, &c2, KxGRIDA_ColorCycle, 7, KxGRIDA_Count, 3, KxGRIDA_FixedSize, 1,
               KxGRIDA_DynamicColor, 1, KxTAG_END);
    void* w = file("wb");
    ASSERT_EQ(KxSendMsg(g, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END), 1);
    KxObjectDelete(w);
    void* r = file("rb");
    void* back = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
    KxObjectDelete(r);
    ASSERT_NE(back, nullptr);
    objects_.push_back(back);
    double bh = 0, bn = 0;
    int32_t cycle = 0, count = 0, fixed = 0, dynColor = 0;
    KxFLOATCOLOR3 bc2{};
    KxGetAttrs(back, KxGRIDA_HorizontalSpacing, &bh, KxGRIDA_NormalSpacing, &bn, KxGRIDA_Color2, &bc2,
               KxGRIDA_ColorCycle, &cycle, KxGRIDA_Count, &count, KxGRIDA_FixedSize, &fixed, KxGRIDA_DynamicColor,
               &dynColor, KxTAG_END);
    EXPECT_EQ(bh, 0.25);
    EXPECT_EQ(bn, 2);
    EXPECT_EQ(bc2.g, 0.8);
    EXPECT_EQ(cycle, 7);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(fixed, 1);
    EXPECT_EQ(dynColor, 4);
    // Version 1 keeps Color2 and the cycle of creation.
    void* old = file("wb");
    KxSendMsgA3(old, KxFM_WRITELONG, 0, 0, KxArgWord(KxCLID_GRID));
    for (auto [id, ver] : {std::pair{int32_t(KxCLID_GRID), 1}, {int32_t(KxCLID_MODEL), 1}, {0, 1}}) {
        KxSendMsgA3(old, KxFM_WRITELONG, 0, 0, KxArgWord(id));
        KxSendMsgA3(old, KxFM_WRITEWORD, 0, 0, KxArgWord(ver));
    }
    KxSendMsg(old, KxFM_WRITE, KxFIA_Buffer, "old", KxFIA_Size, 4, KxTAG_END);
    for (double x : {0.5, 0.5, 0.5})
        KxSendMsgA3(old, KxFM_WRITEFLOAT, 0, 0, &x);
    KxColor3Write(&c, old);
    KxObjectDelete(old);
    r = file("rb");
    void* v1 = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
    KxObjectDelete(r);
    ASSERT_NE(v1, nullptr);
    objects_.push_back(v1);
    KxGetAttrs(v1, KxGRIDA_Color2, &bc2, KxGRIDA_ColorCycle, &cycle, KxTAG_END);
    EXPECT_EQ(bc2.b, 0.5);
    EXPECT_EQ(cycle, 5);
    // Truncated data fails.
    std::filesystem::resize_file(path_, std::filesystem::file_size(path_) - 4);
    r = file("rb");
    void* cut = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
    KxObjectDelete(r);
    EXPECT_EQ(cut, nullptr);
    if (cut) objects_.push_back(cut);
}

} // namespace
} // namespace recdc
