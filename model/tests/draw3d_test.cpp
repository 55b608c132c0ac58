// Clipped 3D lines and polylines, points, crosses, text and fixed elements drawn into a recording context.
#include <vector>

#include "kx/kxmath.h"
#include "recdc_fixture.h"

namespace recdc {
namespace {

using Ints = std::vector<int32_t>;

std::vector<Ints> polys() {
    std::vector<Ints> out;
    for (const Call& c : rec().calls)
        if (c.method == KxDCM_POLY) out.push_back(c.ints);
    return out;
}

Ints concat(const Ints& a, const Ints& b) {
    Ints out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

using ClipDraw = DrawTest;

TEST_F(ClipDraw, VisibleSegmentIsOnePiece) {
    const KxVECTOR a = at(20, 30), b = at(150, 170);
    KxClipDraw3DLine(camera_, dc_, &a, &b, nullptr);
    EXPECT_EQ(polys(), (std::vector<Ints>{concat(pixels(project(a)), pixels(project(b)))}));
}

TEST_F(ClipDraw, LineThroughTheEyePlaneStopsAtTheNearPlane) {
    // From 5 units in front of the eye to 5 behind it; the near plane is 0.1 in front.
    const KxVECTOR a{0.5313, 0.2127, -4}, b{0.5313, 0.2127, 6};
    KxClipDraw3DLine(camera_, dc_, &a, &b, nullptr);
    const KxVECTOR crossing{0.5313, 0.2127, 0.9};
    EXPECT_EQ(polys(), (std::vector<Ints>{concat(pixels(project(a)), pixels(project(crossing)))}));
    // The same with a matrix moving the points: the crossing is found on the moved line.
    rec().calls.clear();
    KxMATRIX m;
    KxMxTranslate(&m, 0.1, 0, 0);
    const KxVECTOR a0{0.4313, 0.2127, -4}, b0{0.4313, 0.2127, 6};
    KxClipDraw3DLine(camera_, dc_, &a0, &b0, &m);
    EXPECT_EQ(polys(), (std::vector<Ints>{concat(pixels(project(a)), pixels(project(crossing)))}));
}

TEST_F(ClipDraw, ProjectedCases) {
    const KxVECTOR p3{0, 0, 0};
    struct Case {
        const char* what;
        KxVECTOR a, b;
        std::vector<Ints> pieces;
    } cases[] = {
        // Cut where it meets the circle of radius 400 around the top left corner.
        {"far to the right", {100, 100, 1}, {1e6, 100, 1}, {{100, 100, 387, 100}}},
        {"both left of the view", {-40000, 10, 1}, {-50000, 20, 1}, {}},
        {"both outside, crossing the view", {-40000, 100, 1}, {40000, 100, 1}, {{387, 100, -387, 100}}},
        {"from outside in", {-1e6, 50, 1}, {60, 50, 1}, {{-396, 50, 60, 50}}},
    };
    for (const Case& c : cases) {
        rec().calls.clear();
        KxClipDraw3DLineProjected(camera_, dc_, &p3, &p3, &c.a, &c.b, nullptr);
        EXPECT_EQ(polys(), c.pieces) << c.what;
    }
}

TEST_F(ClipDraw, ClosedTriangleInView) {
    const KxVECTOR pts[3] = {at(20, 20), at(180, 30), at(90, 160)};
    KxClipDraw3DPoly(camera_, dc_, pts, 3, 1, nullptr);
    const Ints a = pixels(project(pts[0])), b = pixels(project(pts[1])), c = pixels(project(pts[2]));
    EXPECT_EQ(polys(), (std::vector<Ints>{concat(concat(a, b), c), concat(c, a)}));
}

TEST_F(ClipDraw, PolylineDippingBehindTheNearPlane) {
    const KxVECTOR pts[3] = {{-0.5313, 0.0137, 0}, {0, 0.0137, 2}, {0.5313, 0.0137, 0}};
    KxClipDraw3DPoly(camera_, dc_, pts, 3, 0, nullptr);
    const KxVECTOR n1{-0.5313 + 0.5313 * 0.9 / 2, 0.0137, 0.9}, n2{0.5313 - 0.5313 * 0.9 / 2, 0.0137, 0.9};
    EXPECT_EQ(polys(), (std::vector<Ints>{concat(pixels(project(pts[0])), pixels(project(n1))),
                                          concat(pixels(project(n2)), pixels(project(pts[2])))}));
}

TEST_F(ClipDraw, LongPolylinesAndIndexedForms) {
    std::vector<KxVECTOR> pts;
    for (int i = 0; i < 700; i++)
        pts.push_back(at(10 + (i % 180), 10 + (i * 7) % 180));
    KxClipDraw3DPoly(camera_, dc_, pts.data(), int32_t(pts.size()), 0, nullptr);
    ASSERT_EQ(polys().size(), 1u);
    EXPECT_EQ(polys()[0].size(), 1400u);
    // The index and pointer forms draw what the plain form draws.
    std::vector<KxVECTOR> projected;
    for (const KxVECTOR& p : pts)
        projected.push_back(project(p));
    std::vector<int32_t> index;
    std::vector<const KxVECTOR*> pp, pq;
    for (int i = 0; i < 700; i++) {
        index.push_back(i);
        pp.push_back(&pts[size_t(i)]);
        pq.push_back(&projected[size_t(i)]);
    }
    const std::vector<Ints> plain = polys();
    rec().calls.clear();
    KxClipDraw3DIndexPolyProjected(camera_, dc_, pts.data(), projected.data(), 700, index.data(), 0, nullptr);
    EXPECT_EQ(polys(), plain);
    rec().calls.clear();
    KxClipDraw3DPolyPointers(camera_, dc_, pp.data(), pq.data(), 700, 0, nullptr);
    EXPECT_EQ(polys(), plain);
}

TEST_F(ClipDraw, ThreeDimensionalContexts) {
    const KxVECTOR pts[4] = {at(10, 10), at(50, 50), at(90, 10), at(120, 60)};
    rec().options = 4;
    EXPECT_EQ(KxDrw3dPoly(camera_, dc_, pts, 2), 1);
    EXPECT_EQ(KxDrw3dSymmetricGrid(camera_, dc_, pts, 4), 1);
    EXPECT_EQ(drawn(KxDCM_POLY3D).size(), 3u);
    EXPECT_TRUE(polys().empty());
    // Draw modes 1 and 4 take the 2D road even with the option.
    for (int64_t mode : {1, 4}) {
        rec().calls.clear();
        rec().drawMode = mode;
        KxDrw3dPoly(camera_, dc_, pts, 2);
        EXPECT_TRUE(drawn(KxDCM_POLY3D).empty()) << mode;
        EXPECT_EQ(polys().size(), 1u) << mode;
    }
}

using Markers = DrawTest;

TEST_F(Markers, PointsInBatchesAndAtTheNearPlane) {
    std::vector<KxVECTOR> pts(1200, at(100, 100));
    KxClipDraw3DPoints(camera_, dc_, pts.data(), 1200, nullptr);
    const auto points = drawn(KxDCM_POINT);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].ints.size(), 1000u);
    EXPECT_EQ(points[2].ints.size(), 400u);
    rec().calls.clear();
    const KxVECTOR atNear = at(100.5, 100.5, 0.1);
    double nearDist = project(atNear).z; // exactly at the near distance
    KxSetAttrs(camera_, KxVCA_MinClipDist, &nearDist, KxTAG_END);
    KxClipDraw3DPoints(camera_, dc_, &atNear, 1, nullptr);
    KxDrw3dCrosses(camera_, dc_, &atNear, 1);
    KxDrw3dText(camera_, dc_, &atNear, "near");
    EXPECT_TRUE(rec().calls.empty());
    const int32_t element[] = {2, 0, 0, 5, 5, 0};
    KxDrawFixedElement(camera_, dc_, &atNear, element);
    EXPECT_EQ(polys().size(), 1u);
}

TEST_F(Markers, CrossesAndText) {
    const KxVECTOR p = at(100.7, 50.2);
    KxDrw3dCrosses(camera_, dc_, &p, 1);
    const auto lines = drawn(KxDCM_LINE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].ints, (Ints{96, 46, 104, 54}));
    EXPECT_EQ(lines[1].ints, (Ints{96, 54, 104, 46}));
    rec().calls.clear();
    KxDrw3dText(camera_, dc_, &p, "Label");
    const auto texts = drawn(KxDCM_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].ints, (Ints{100, 50}));
    EXPECT_EQ(texts[0].text, "Label");
    // A 3D context unprojects the diagonals and draws them as 3D lines.
    rec().calls.clear();
    rec().options = 4;
    KxDrw3dCrosses(camera_, dc_, &p, 1);
    EXPECT_EQ(drawn(KxDCM_POLY3D).size(), 2u);
    rec().calls.clear();
    rec().projectAnswer = 0;
    KxDrw3dCrosses(camera_, dc_, &p, 1);
    EXPECT_TRUE(drawn(KxDCM_POLY3D).empty());
}

TEST_F(Markers, FixedElements) {
    const int32_t square[] = {2, 0, 0, 3, 4, 0};
    struct Case {
        double x;
        bool drawn;
    } cases[] = {{10000.5, true}, {10001.5, false}, {-10000.5, true}, {-10001.5, false}};
    for (const Case& c : cases) {
        rec().calls.clear();
        const KxVECTOR anchor = at(c.x, 20);
        KxDrawFixedElement(camera_, dc_, &anchor, square);
        EXPECT_EQ(polys().size(), c.drawn ? 1u : 0u) << c.x;
    }
    rec().calls.clear();
    const KxVECTOR anchor = at(40.5, 60.5);
    KxDrawFixedElement(camera_, dc_, &anchor, square);
    EXPECT_EQ(polys(), (std::vector<Ints>{{40, 60, 43, 56}})); // dy is upwards
    // A polyline of 199 points goes out as points 1-100, 100-199 and 199 alone; one of 100 as 1-100, 100.
    for (int32_t n : {199, 100}) {
        std::vector<int32_t> element{n};
        for (int32_t i = 0; i < n; i++)
            element.insert(element.end(), {i, 0});
        element.push_back(0);
        rec().calls.clear();
        KxDrawFixedElement(camera_, dc_, &anchor, element.data());
        std::vector<size_t> sizes;
        std::vector<int32_t> firsts;
        for (const Ints& p : polys()) {
            sizes.push_back(p.size() / 2);
            firsts.push_back(p[0] - 40);
        }
        if (n == 199) {
            EXPECT_EQ(sizes, (std::vector<size_t>{100, 100, 1}));
            EXPECT_EQ(firsts, (std::vector<int32_t>{0, 99, 198}));
        } else {
            EXPECT_EQ(sizes, (std::vector<size_t>{100, 1}));
        }
    }
    // A 3D context gets open 3D polylines of unprojected points.
    rec().calls.clear();
    rec().options = 4;
    KxDrawFixedElement(camera_, dc_, &anchor, square);
    EXPECT_EQ(drawn(KxDCM_BEGIN3D).size(), 1u);
    EXPECT_EQ(drawn(KxDCM_VERTEX3D).size(), 2u);
    EXPECT_EQ(drawn(KxDCM_END3D).size(), 1u);
}

} // namespace
} // namespace recdc
