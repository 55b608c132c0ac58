// NURBS curve item against the recording renderer: tube segments per knot span, sphere flags, cut
// intervals, folded transforms, point channels, refusals, bad input and the tag stream.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxraytr.h"
#include "kx/kxconvids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsurf.h"
#include "recrender.h"
#include "surftest.h"

namespace {

// A curve description and the tag list made from it.
struct NcCurve {
    std::vector<KxVECTOR4> points;
    std::vector<double> knots;
    int32_t count = 0, curves = 1, order = 4, quality = 2;
    bool closed = false;
    double r0 = 0.1, r1 = 0.1;
    std::vector<double> startRadii, endRadii;
    double start = -1, end = -1; // below 0: absent
    KxVECTOR up{0, 0, 1};
    bool haveUp = true;
    double maxDisp = 0;
    std::string name;
    KxPointChannelDesc* channels = nullptr;
    bool noPoints = false, noKnots = false;

    std::vector<KxTagItem> tags() const {
        auto addr = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
        std::vector<KxTagItem> t;
        if (!noPoints) t.push_back({KxCNUCA_Points, 0, addr(points.data())});
        if (!noKnots) t.push_back({KxCNUCA_Knots, 0, addr(knots.data())});
        t.push_back({KxCNUCA_Count, 0, count});
        t.push_back({KxCNUCA_Curves, 0, curves});
        t.push_back({KxCNUCA_Order, 0, order});
        t.push_back({KxCNUCA_Closed, 0, closed ? 1 : 0});
        t.push_back({KxCNUCA_Quality, 0, quality});
        t.push_back({KxCNUCA_StartRadius, 0, addr(&r0)});
        t.push_back({KxCNUCA_EndRadius, 0, addr(&r1)});
        if (!startRadii.empty()) t.push_back({KxCNUCA_StartRadii, 0, addr(startRadii.data())});
        if (!endRadii.empty()) t.push_back({KxCNUCA_EndRadii, 0, addr(endRadii.data())});
        if (start >= 0) t.push_back({KxCNUCA_Start, 0, addr(&start)});
        if (end >= 0) t.push_back({KxCNUCA_End, 0, addr(&end)});
        if (haveUp) t.push_back({KxCNUCA_Up, 0, addr(&up)});
        if (maxDisp > 0) t.push_back({KxCNUCA_MaxDisplacement, 0, addr(&maxDisp)});
        if (!name.empty()) t.push_back({KxCNUCA_Name, 0, addr(name.c_str())});
        if (channels) t.push_back({KxFRSURFA_PointChannels, 0, addr(channels)});
        t.push_back({KxTAG_END, 0, 0});
        return t;
    }
};

// Points along x (x = 0, 1, ...), clamped uniform knots.
NcCurve ncStraight(int32_t count, int32_t order = 4) {
    NcCurve c;
    c.count = count;
    c.order = order;
    for (int32_t i = 0; i < count; i++)
        c.points.push_back({double(i), 0, 0, 1});
    for (int32_t i = 0; i < order; i++)
        c.knots.push_back(0);
    for (int32_t i = 1; i <= count - order; i++)
        c.knots.push_back(i);
    for (int32_t i = 0; i < order; i++)
        c.knots.push_back(count - order + 1);
    return c;
}

// A closed curve around the z axis over the four points of a square; periodic knots 0..10.
NcCurve ncLoop() {
    NcCurve c;
    c.count = 4;
    c.closed = true;
    c.points = {{1, 0, 0, 1}, {0, 1, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1}};
    for (int32_t i = 0; i < 11; i++)
        c.knots.push_back(i);
    return c;
}

struct NcSeg {
    KxVECTOR p[4];
    KxVECTOR n0, n1;
    double u, du, r0, r1;
    int64_t caps, depth;
    const RecMsg* msg;
};

class NuCurveTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterCNuCurveClass(app_), 1);
        ASSERT_EQ(KxRegisterTurbidityChannelClass(app_), 1);
    }
    static void kinds(RecRender& rec) {
        rec.fixedPoints(KxSCBTUBEA_Points, 4);
        for (uint32_t t : {KxSCBTUBEA_StartUp, KxSCBTUBEA_EndUp})
            rec.kind(t, RecTagKind::Vector);
        for (uint32_t t : {KxSCBTUBEA_UOffset, KxSCBTUBEA_UScale, KxSCBTUBEA_StartRadius,
                           KxSCBTUBEA_EndRadius, KxSCBTUBEA_MaxDisplacement, KxPHGMAPA_Angle})
            rec.kind(t, RecTagKind::Float);
        rec.kind(KxSCBTUBEA_RadiusChannelRef, RecTagKind::String);
    }
    // Sends the curve as the engine does (no allocator); -> the item's answer.
    static int64_t send(RecRender& rec, const NcCurve& c) {
        std::vector<KxTagItem> t = c.tags();
        return KxSendMsgA3(rec.obj(), KxFRM_CREATECOMPOUND, KxCLID_CNUCURVE, 0, t.data());
    }
    // Creates with an allocator, so that what the segments point to outlives the creation.
    int64_t create(RecRender& rec, KxTagItem* tags) {
        return KxSendClassMsgA3(KxCLID_CNUCURVE, KxRM_CREATE, reinterpret_cast<intptr_t>(rec.obj()),
                                reinterpret_cast<intptr_t>(&arena_.alloc), tags);
    }
    static std::vector<NcSeg> segs(const RecRender& rec) {
        std::vector<NcSeg> out;
        for (const RecMsg* m : rec.of(KxFRM_BEGINSURFACE)) {
            NcSeg s{};
            const RecTag* pts = m->find(KxSCBTUBEA_Points);
            if (pts && pts->data.size() == 12)
                for (int k = 0; k < 4; k++)
                    s.p[k] = {pts->data[size_t(3 * k)], pts->data[size_t(3 * k + 1)],
                              pts->data[size_t(3 * k + 2)]};
            s.n0 = m->vec(KxSCBTUBEA_StartUp);
            s.n1 = m->vec(KxSCBTUBEA_EndUp);
            s.u = m->dbl(KxSCBTUBEA_UOffset);
            s.du = m->dbl(KxSCBTUBEA_UScale);
            s.r0 = m->dbl(KxSCBTUBEA_StartRadius);
            s.r1 = m->dbl(KxSCBTUBEA_EndRadius);
            s.caps = m->val(KxSCBTUBEA_Caps);
            s.depth = m->val(KxSCBTUBEA_Subdivision);
            s.msg = m;
            out.push_back(s);
        }
        return out;
    }
    static double dist(const KxVECTOR& a, const KxVECTOR& b) {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    }
};

} // namespace

// Registration brings the tube surface and the Phong mapping; the item is a geometry item of its own name.
TEST_F(NuCurveTest, RegistersUnderTheGeometryItemWithWhatItSends) {
    KxClass* cl = KxClassFind(KxCLID_CNUCURVE);
    ASSERT_NE(cl, nullptr);
    ASSERT_NE(cl->super, nullptr);
    EXPECT_EQ(cl->super->hdr.clid, uint32_t(KxCLID_FRSURFACE));
    EXPECT_STREQ(cl->hdr.name, "kxcnucur");
    EXPECT_NE(KxClassFind(KxCLID_SCBTUBE), nullptr);
    EXPECT_NE(KxClassFind(KxCLID_PHGMAP), nullptr);
    EXPECT_EQ(KxRegisterCNuCurveClass(app_), 1);
    EXPECT_EQ(KxClassFind(KxCLID_CNUCURVE), cl);
}

// One segment per knot span, with its place on the curve, radii, sphere flags and the Phong mapping.
TEST_F(NuCurveTest, SegmentsFollowTheKnotSpans) {
    struct Row {
        const char* name;
        NcCurve curve;
        std::vector<int64_t> caps;
        std::vector<double> u, du, r0, r1;
        double angle; // 0: no mapping
    };
    NcCurve tapered = ncStraight(4);
    tapered.r1 = 0.3;
    NcCurve inner = ncStraight(7);
    inner.start = 0.25;
    inner.end = 0.75;
    NcCurve late = ncStraight(7);
    late.start = 1.2;
    late.end = 0.5;
    NcCurve grows = ncStraight(7);
    grows.r1 = 0.5;
    NcCurve fine = ncStraight(7);
    fine.quality = 3;
    NcCurve loop = ncLoop();
    NcCurve cut = ncStraight(7);
    cut.start = 0.1;
    cut.end = 0.6;
    Row rows[] = {
        {"oneSpanTapered", tapered, {7}, {0}, {1}, {0.1}, {0.3}, 3.0 / 32},
        {"fourSpans",
         ncStraight(7),
         {1, 1, 1, 5},
         {0, 0.25, 0.5, 0.75},
         {0.25, 0.25, 0.25, 0.25},
         {0.1, 0.1, 0.1, 0.1},
         {0.1, 0.1, 0.1, 0.1},
         3.0 / 56},
        {"innerSpansWhole", inner, {1, 1}, {0.25, 0.5}, {0.25, 0.25}, {0.1, 0.1}, {0.1, 0.1}, 3.0 / 56},
        {"startPastTheEnd", late, {5}, {0.99999}, {1e-5}, {0.1}, {0.1}, 3.0 / 56},
        {"growingRadius",
         grows,
         {3, 3, 3, 7},
         {0, 0.25, 0.5, 0.75},
         {0.25, 0.25, 0.25, 0.25},
         {0.1, 0.2, 0.3, 0.4},
         {0.2, 0.3, 0.4, 0.5},
         3.0 / 56},
        {"cutBothEnds",
         cut,
         {1, 1, 5},
         {0.1, 0.25, 0.5},
         {0.15, 0.25, 0.1},
         {0.1, 0.1, 0.1},
         {0.1, 0.1, 0.1},
         3.0 / 56},
        {"quality3",
         fine,
         {1, 1, 1, 5},
         {0, 0.25, 0.5, 0.75},
         {0.25, 0.25, 0.25, 0.25},
         {0.1, 0.1, 0.1, 0.1},
         {0.1, 0.1, 0.1, 0.1},
         0},
        {"closedLoop",
         loop,
         {1, 1, 1, 1},
         {0, 0.25, 0.5, 0.75},
         {0.25, 0.25, 0.25, 0.25},
         {0.1, 0.1, 0.1, 0.1},
         {0.1, 0.1, 0.1, 0.1},
         4.5 / 32},
    };
    for (const Row& r : rows) {
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, r.curve), 1) << r.name;
        EXPECT_TRUE(rec.balanced()) << r.name << ": " << rec.stream();
        std::vector<NcSeg> s = segs(rec);
        ASSERT_EQ(s.size(), r.caps.size()) << r.name << ": " << rec.stream();
        auto maps = rec.of(KxFRM_BEGINMAPPING);
        // quality 3 over 7 points: 3 / 189 is above 1e-5 as well
        double angle = r.angle ? r.angle : 3.0 / 189;
        ASSERT_EQ(maps.size(), 1u) << r.name;
        EXPECT_EQ(maps[0]->p1, int64_t(KxCLID_PHGMAP));
        EXPECT_NEAR(maps[0]->dbl(KxPHGMAPA_Angle), angle, 1e-12) << r.name;
        EXPECT_EQ(maps[0]->val(KxFRMA_SrcBaseClass), 791);
        EXPECT_EQ(maps[0]->val(KxFRMA_Priority), 1);
        for (size_t j = 0; j < s.size(); j++) {
            EXPECT_EQ(s[j].caps, r.caps[j]) << r.name << " segment " << j;
            EXPECT_NEAR(s[j].u, r.u[j], 1e-9) << r.name << " segment " << j;
            EXPECT_NEAR(s[j].du, r.du[j], 1e-9) << r.name << " segment " << j;
            EXPECT_NEAR(s[j].r0, r.r0[j], 1e-9) << r.name << " segment " << j;
            EXPECT_NEAR(s[j].r1, r.r1[j], 1e-9) << r.name << " segment " << j;
            EXPECT_EQ(s[j].depth, r.curve.quality) << r.name;
            // The normals are unit vectors across the curve.
            KxVECTOR lead{s[j].p[1].x - s[j].p[0].x, s[j].p[1].y - s[j].p[0].y, s[j].p[1].z - s[j].p[0].z};
            KxVECTOR tail{s[j].p[3].x - s[j].p[2].x, s[j].p[3].y - s[j].p[2].y, s[j].p[3].z - s[j].p[2].z};
            EXPECT_NEAR(VLen(&s[j].n0), 1, 1e-9) << r.name;
            EXPECT_NEAR(VLen(&s[j].n1), 1, 1e-9) << r.name;
            EXPECT_NEAR(PMul(&s[j].n0, &lead) / VLen(&lead), 0, 1e-9) << r.name << " segment " << j;
            EXPECT_NEAR(PMul(&s[j].n1, &tail) / VLen(&tail), 0, 1e-9) << r.name << " segment " << j;
            // Segments meet end to end, and a following segment starts with the frame the last ended with.
            if (j > 0) {
                EXPECT_LT(dist(s[j - 1].p[3], s[j].p[0]), 1e-12) << r.name << " segment " << j;
                EXPECT_LT(dist(s[j - 1].n1, s[j].n0), 1e-9) << r.name << " segment " << j;
            }
        }
    }
}

// The control points: a single span is the curve's own points; spans of a longer curve run end to end
// from the first point to the last; a closed curve returns to its start; a second curve starts at its own
// first point with its own radii.
TEST_F(NuCurveTest, ControlPointsOfTheSegments) {
    NcCurve one = ncStraight(4);
    RecRender rec;
    kinds(rec);
    ASSERT_EQ(send(rec, one), 1);
    auto s = segs(rec);
    ASSERT_EQ(s.size(), 1u);
    for (int k = 0; k < 4; k++)
        EXPECT_LT(dist(s[0].p[k], KxVECTOR{double(k), 0, 0}), 1e-12) << k;
    EXPECT_LT(dist(s[0].n0, KxVECTOR{0, 0, 1}), 1e-12);

    RecRender rec7;
    kinds(rec7);
    ASSERT_EQ(send(rec7, ncStraight(7)), 1);
    s = segs(rec7);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_LT(dist(s[0].p[0], KxVECTOR{0, 0, 0}), 1e-12);
    EXPECT_LT(dist(s[3].p[3], KxVECTOR{6, 0, 0}), 1e-12);
    for (const NcSeg& g : s)
        for (const KxVECTOR& p : g.p)
            EXPECT_EQ(p.y * p.y + p.z * p.z, 0.0);

    RecRender recLoop;
    kinds(recLoop);
    ASSERT_EQ(send(recLoop, ncLoop()), 1);
    s = segs(recLoop);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_LT(dist(s[3].p[3], s[0].p[0]), 1e-12);

    NcCurve two;
    two.count = 4;
    two.curves = 2;
    for (int32_t c = 0; c < 2; c++)
        for (int32_t i = 0; i < 4; i++)
            two.points.push_back({double(i), double(5 * c), 0, 1});
    two.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    two.startRadii = {0.1, 0.2};
    two.endRadii = {0.3, 0.4};
    RecRender recTwo;
    kinds(recTwo);
    ASSERT_EQ(send(recTwo, two), 1);
    s = segs(recTwo);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_LT(dist(s[1].p[0], KxVECTOR{0, 5, 0}), 1e-12);
    EXPECT_LT(dist(s[1].p[3], KxVECTOR{3, 5, 0}), 1e-12);
    EXPECT_DOUBLE_EQ(s[1].r0, 0.2);
    EXPECT_DOUBLE_EQ(s[1].r1, 0.4);
    EXPECT_EQ(s[1].caps, 7);
    EXPECT_LT(dist(s[1].n0, KxVECTOR{0, 0, 1}), 1e-12); // every curve starts from the same up vector
}

// Orders and sizes: below order 4 or 4 points nothing is sent (and the answer is 1); order 5 is used as 4
// over the given knots, within the knots given.
TEST_F(NuCurveTest, OrdersAndSizes) {
    struct Row {
        const char* name;
        NcCurve curve;
        size_t segments;
    } rows[] = {
        {"order2", ncStraight(5, 2), 0},
        {"order3", ncStraight(5, 3), 0},
        {"threePoints", ncStraight(3, 3), 0},
        {"noCurves",
         [] {
             NcCurve c = ncStraight(4);
             c.curves = 0;
             return c;
         }(),
         0},
        // Knots 0 x5, 1, 2, 3 x5 read as order 4: an empty first span, then three spans.
        {"order5", ncStraight(7, 5), 3},
    };
    for (const Row& r : rows) {
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, r.curve), 1) << r.name;
        EXPECT_TRUE(rec.balanced()) << r.name;
        auto s = segs(rec);
        EXPECT_EQ(s.size(), r.segments) << r.name << ": " << rec.stream();
        if (r.segments == 0) {
            EXPECT_EQ(rec.stream(), "CC1578") << r.name;
            continue;
        }
        double total = 0;
        for (const NcSeg& g : s)
            total += g.du;
        EXPECT_NEAR(total, 1, 1e-12) << r.name;
        EXPECT_NEAR(s[0].u, 0, 1e-12) << r.name;
    }
}

// Up vectors parallel or opposite to the first leg are replaced by a perpendicular; others are made
// perpendicular to the leg.
TEST_F(NuCurveTest, UpVectorIsMadePerpendicular) {
    struct Row {
        KxVECTOR up;
        bool given;
    } rows[] = {{{1, 0, 0}, true},     {{-1, 0, 0}, true},      {{0, 0, 0}, false},
                {{0.6, 0.8, 0}, true}, {{0.28, 0, 0.96}, true}, {{0, -1, 0}, true}};
    for (const Row& r : rows) {
        NcCurve c = ncStraight(4);
        c.up = r.up;
        c.haveUp = r.given;
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, c), 1);
        auto s = segs(rec);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NEAR(VLen(&s[0].n0), 1, 1e-12);
        EXPECT_NEAR(s[0].n0.x, 0, 1e-12) << r.up.x << " " << r.up.y << " " << r.up.z;
        if (r.up.y != 0 || r.up.z != 0) { // the given direction's part across the leg
            KxVECTOR want{0, r.up.y, r.up.z};
            VNorm(&want);
            EXPECT_LT(dist(s[0].n0, want), 1e-12);
        }
    }
}

// A current transform is folded into the points, and its inverse is open around the segments.
TEST_F(NuCurveTest, TransformIsFoldedIntoWorldCoordinates) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 0, 0, 5);
    RecRender rec;
    kinds(rec);
    rec.outerTransform(shift);
    ASSERT_EQ(send(rec, ncStraight(4)), 1);
    EXPECT_EQ(rec.stream(), "CC1578 GT BT BM1552 EM BS1577 ES ET");
    EXPECT_TRUE(rec.balanced());
    auto s = segs(rec);
    ASSERT_EQ(s.size(), 1u);
    for (int k = 0; k < 4; k++)
        EXPECT_LT(dist(s[0].p[k], KxVECTOR{double(k), 0, 5}), 1e-12);
    KxVECTOR p{1, 2, 3};
    KxMATRIX back = rec.of(KxFRM_BEGINTRANSFORM)[0]->matrix;
    KxMxFTransform(&p, &shift);
    KxMxFTransform(&p, &back);
    EXPECT_LT(dist(p, KxVECTOR{1, 2, 3}), 1e-12);
}

// A refusal at any message closes what the item opened and answers 0; a refused transform query only
// means there is no transform.
TEST_F(NuCurveTest, RefusalAtEveryMessageLeavesTheStacksBalanced) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 1, 2, 3);
    for (bool outer : {false, true}) {
        RecRender probe;
        if (outer) probe.outerTransform(shift);
        ASSERT_EQ(send(probe, ncStraight(7)), 1);
        int total = int(probe.msgs().size());
        ASSERT_GE(total, outer ? 13 : 11);
        for (int n = 1; n <= total; n++) {
            RecRender rec;
            if (outer) rec.outerTransform(shift);
            rec.refuseAt(n);
            uint32_t refused = probe.msgs()[size_t(n - 1)].method;
            int64_t want = refused == KxFRM_GETTRANSFORM ? 1 : 0;
            EXPECT_EQ(send(rec, ncStraight(7)), want) << "refused at " << n << ": " << rec.stream();
            // A refused end stays open in the recorder; the engine pops before it can fail.
            bool end =
                refused == KxFRM_ENDSURFACE || refused == KxFRM_ENDMAPPING || refused == KxFRM_ENDTRANSFORM;
            if (!end) {
                EXPECT_TRUE(rec.balanced()) << "refused at " << n << ": " << rec.stream();
            }
            EXPECT_EQ(rec.openTransforms(), refused == KxFRM_ENDTRANSFORM ? 1 : 0) << "refused at " << n;
            // Nothing new is begun after the refusal.
            for (size_t i = size_t(n); i < rec.msgs().size() && want == 0; i++) {
                uint32_t m = rec.msgs()[i].method;
                EXPECT_TRUE(m == KxFRM_ENDSURFACE || m == KxFRM_ENDTRANSFORM)
                    << "refused at " << n << ": " << rec.stream();
            }
        }
    }
}

// Missing required tags and counts beyond the arrays fail with an error naming the class and the tag,
// before anything is sent.
TEST_F(NuCurveTest, MissingOrBadInputFailsWithNothingSent) {
    int32_t types[1] = {int32_t(KxCLID_TURBIDITYCHANNEL)};
    double values[6] = {0, 1, 2, 3, 4, 5};
    double* valuePtrs[1] = {values};
    KxPointChannelDesc few{};
    few.count = 1;
    few.types = types;
    few.values = valuePtrs;
    few.pointCount = 6;
    double* nullValues[1] = {nullptr};
    KxPointChannelDesc empty = few;
    empty.values = nullValues;
    empty.pointCount = 7;
    struct Row {
        const char* name;
        NcCurve curve;
        const char* report;
    } rows[] = {
        {"noPoints",
         [] {
             NcCurve c = ncStraight(7);
             c.noPoints = true;
             return c;
         }(),
         "KxCNUCA_Points"},
        {"noKnots",
         [] {
             NcCurve c = ncStraight(7);
             c.noKnots = true;
             return c;
         }(),
         "KxCNUCA_Knots"},
        {"tooManyPoints",
         [] {
             NcCurve c = ncStraight(7);
             c.count = 1 << 21;
             return c;
         }(),
         "too many"},
        {"tooManyCurves",
         [] {
             NcCurve c = ncStraight(7);
             c.curves = 1 << 19;
             return c;
         }(),
         "too many"},
        {"channelsOfTooFewPoints",
         [&few] {
             NcCurve c = ncStraight(7);
             c.channels = &few;
             return c;
         }(),
         "point channels"},
        {"channelWithoutValues",
         [&empty] {
             NcCurve c = ncStraight(7);
             c.channels = &empty;
             return c;
         }(),
         "without values"},
        {"decreasingKnots",
         [] {
             NcCurve c = ncStraight(7);
             c.knots = {0, 0, 0, 0, 3, 2, 1, 4, 4, 4, 4};
             return c;
         }(),
         "not ascending"},
        {"emptyKnotRange",
         [] {
             NcCurve c = ncStraight(7);
             c.knots.assign(11, 1.0);
             return c;
         }(),
         "span no range"},
        {"knotNotANumber",
         [] {
             NcCurve c = ncStraight(7);
             c.knots[10] = std::nan("");
             return c;
         }(),
         "not ascending"},
    };
    for (const Row& r : rows) {
        reports_.clear();
        RecRender rec;
        EXPECT_EQ(send(rec, r.curve), 0) << r.name;
        EXPECT_TRUE(rec.balanced()) << r.name;
        EXPECT_EQ(rec.stream(), "CC1578") << r.name;
        EXPECT_TRUE(reported("kxcnucur")) << r.name;
        EXPECT_TRUE(reported(r.report)) << r.name;
    }
}

// The segments carry the channel values at their two ends (cut ends blended), in the continued list after
// the displacement and the name.
TEST_F(NuCurveTest, PointChannelsAndDisplacementReachTheSegments) {
    int32_t types[1] = {int32_t(KxCLID_TURBIDITYCHANNEL)};
    double values[7] = {0, 10, 20, 30, 40, 50, 60};
    double* valuePtrs[1] = {values};
    KxPointChannelDesc desc{};
    desc.count = 1;
    desc.types = types;
    desc.values = valuePtrs;
    desc.pointCount = 7;
    std::vector<std::pair<double, double>> whole; // channel values at the ends of the uncut segments
    for (bool cut : {false, true}) {
        NcCurve c = ncStraight(7);
        c.channels = &desc;
        c.maxDisp = 0.05;
        c.name = "bump";
        if (cut) c.start = 0.1;
        RecRender rec;
        kinds(rec);
        std::vector<KxTagItem> t = c.tags();
        ASSERT_EQ(create(rec, t.data()), 1);
        auto s = segs(rec);
        ASSERT_EQ(s.size(), 4u);
        // Displacement: every flag from the curve's own.
        EXPECT_EQ(s[0].caps, 3);
        EXPECT_EQ(s[3].caps, 7);
        for (size_t j = 0; j < s.size(); j++) {
            const RecMsg& m = *s[j].msg;
            EXPECT_DOUBLE_EQ(m.dbl(KxSCBTUBEA_MaxDisplacement), 0.05);
            ASSERT_TRUE(m.has(KxSCBTUBEA_RadiusChannelRef));
            EXPECT_EQ(m.find(KxSCBTUBEA_RadiusChannelRef)->text, "bump");
            auto* rec0 = reinterpret_cast<KxPointRenderAttrs*>(m.val(KxFRSURFA_PointRenderAttrs));
            ASSERT_NE(rec0, nullptr);
            ASSERT_NE(rec0->common, nullptr);
            EXPECT_EQ(rec0->common->count, 1);
            EXPECT_EQ(rec0->common->elements[0], 1);
            // The channel is 10 x the x coordinate, as the points are: the values follow the segment ends;
            // the cut start of the first segment is blended between its ends (0.1 is 0.4 of the first span).
            double a = rec0->values[0][0], b = rec0->values[0][1];
            if (!cut) {
                EXPECT_NEAR(a, 10 * s[j].p[0].x, 1e-9) << " segment " << j;
                EXPECT_NEAR(b, 10 * s[j].p[3].x, 1e-9) << " segment " << j;
                whole.push_back({a, b});
            } else {
                double want = j == 0 ? 0.6 * whole[0].first + 0.4 * whole[0].second : whole[j].first;
                EXPECT_NEAR(a, want, 1e-9) << " segment " << j;
                EXPECT_NEAR(b, whole[j].second, 1e-9) << " segment " << j;
            }
        }
        // The continued list holds the displacement, the name and the channel record, in this order.
        std::vector<uint32_t> order;
        for (const RecTag& tag : s[0].msg->tags)
            if (tag.tag == KxSCBTUBEA_MaxDisplacement || tag.tag == KxSCBTUBEA_RadiusChannelRef ||
                tag.tag == KxFRSURFA_PointRenderAttrs)
                order.push_back(tag.tag);
        EXPECT_EQ(order, (std::vector<uint32_t>{KxSCBTUBEA_MaxDisplacement, KxSCBTUBEA_RadiusChannelRef,
                                                KxFRSURFA_PointRenderAttrs}));
        // Without an allocator the records live for the creation only (and are not leaked).
        RecRender plain;
        EXPECT_EQ(send(plain, c), 1);
        EXPECT_EQ(plain.of(KxFRM_BEGINSURFACE).size(), 4u);
    }
}

// Every tag written and read back makes the same segments; a stream cut anywhere but between tags fails,
// and counts in a stream beyond the arrays it holds are refused.
TEST_F(NuCurveTest, TagsSurviveTheStreamAndCutStreamsFail) {
    int32_t types[1] = {int32_t(KxCLID_TURBIDITYCHANNEL)};
    double values[7] = {0, 10, 20, 30, 40, 50, 60};
    double* valuePtrs[1] = {values};
    KxPointChannelDesc desc{};
    desc.count = 1;
    desc.types = types;
    desc.values = valuePtrs;
    desc.pointCount = 7;
    NcCurve c = ncStraight(7);
    c.channels = &desc;
    c.maxDisp = 0.05;
    c.name = "bump";
    c.start = 0.1;
    c.end = 0.9;
    c.startRadii = {0.2};
    c.endRadii = {0.4};
    std::vector<KxTagItem> tags = c.tags();
    SurfTestStreamState st;
    void* stream = surfTestStream(&st);
    ASSERT_NE(stream, nullptr);
    std::vector<size_t> bounds{0};
    for (KxTagItem* t = tags.data(); t->tag != KxTAG_END; t++) {
        ASSERT_EQ(KxSendClassMsgA3(KxCLID_CNUCURVE, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(stream),
                                   reinterpret_cast<intptr_t>(tags.data()), t),
                  1)
            << t->tag;
        bounds.push_back(st.bytes.size());
    }
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_CNUCURVE, stream, &st, &arena_.alloc, &back));
    ASSERT_EQ(back.size(), tags.size());
    RecRender direct, read;
    kinds(direct);
    kinds(read);
    ASSERT_EQ(create(direct, tags.data()), 1);
    ASSERT_EQ(create(read, back.data()), 1);
    EXPECT_EQ(read.stream(), direct.stream());
    auto a = segs(direct), b = segs(read);
    ASSERT_EQ(a.size(), b.size());
    for (size_t j = 0; j < a.size(); j++) {
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(dist(a[j].p[k], b[j].p[k]), 0.0);
        EXPECT_EQ(a[j].u, b[j].u);
        EXPECT_EQ(a[j].du, b[j].du);
        EXPECT_EQ(a[j].r0, b[j].r0);
        EXPECT_EQ(a[j].r1, b[j].r1);
        EXPECT_EQ(a[j].caps, b[j].caps);
        EXPECT_EQ(dist(a[j].n0, b[j].n0), 0.0);
        auto* ra = reinterpret_cast<KxPointRenderAttrs*>(a[j].msg->val(KxFRSURFA_PointRenderAttrs));
        auto* rb = reinterpret_cast<KxPointRenderAttrs*>(b[j].msg->val(KxFRSURFA_PointRenderAttrs));
        ASSERT_TRUE(ra && rb);
        EXPECT_EQ(ra->values[0][0], rb->values[0][0]);
        EXPECT_EQ(ra->values[0][1], rb->values[0][1]);
    }
    // Cuts: whole tags read, anything else fails.
    const std::string whole = st.bytes;
    for (size_t cut = 1; cut < whole.size(); cut++) {
        st.bytes = whole.substr(0, cut);
        st.pos = 0;
        std::vector<KxTagItem> part;
        bool atBound = std::find(bounds.begin(), bounds.end(), cut) != bounds.end();
        EXPECT_EQ(surfTestReadTags(KxCLID_CNUCURVE, stream, &st, &arena_.alloc, &part), atBound) << cut;
    }
    KxObjectDelete(stream);

    // A stream that says 8 points per curve over arrays of 7.
    SurfTestStreamState st2;
    void* s2 = surfTestStream(&st2);
    ASSERT_NE(s2, nullptr);
    NcCurve big = ncStraight(7);
    std::vector<KxTagItem> seven = big.tags();
    for (KxTagItem* t = seven.data(); t->tag != KxTAG_END; t++)
        if (t->tag == KxCNUCA_Points || t->tag == KxCNUCA_Knots) {
            ASSERT_EQ(KxSendClassMsgA3(KxCLID_CNUCURVE, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(s2),
                                       reinterpret_cast<intptr_t>(seven.data()), t),
                      1);
        }
    KxTagItem eight[] = {{KxCNUCA_Count, 0, 8}, {KxTAG_END, 0, 0}};
    ASSERT_EQ(KxSendClassMsgA3(KxCLID_CNUCURVE, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(s2),
                               reinterpret_cast<intptr_t>(eight), eight),
              1);
    std::vector<KxTagItem> bad;
    ASSERT_TRUE(surfTestReadTags(KxCLID_CNUCURVE, s2, &st2, &arena_.alloc, &bad));
    KxObjectDelete(s2);
    reports_.clear();
    RecRender rec;
    EXPECT_EQ(create(rec, bad.data()), 0);
    EXPECT_EQ(rec.msgs().size(), 0u) << rec.stream();
    EXPECT_TRUE(reported("KxCNUCA_Points holds 7 points, 8 needed"));
    // Written again, the points keep to the seven that were read (the writer does not read past them).
    SurfTestStreamState st3;
    void* s3 = surfTestStream(&st3);
    ASSERT_TRUE(surfTestWriteTags(KxCLID_CNUCURVE, s3, bad.data()));
    KxObjectDelete(s3);
    ASSERT_GE(st3.bytes.size(), 8u + 7 * 32);
    int32_t written = 0;
    std::memcpy(&written, st3.bytes.data() + 4, 4);
    EXPECT_EQ(written, 7);
}
