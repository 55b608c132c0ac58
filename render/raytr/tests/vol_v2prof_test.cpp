// The curve profile volumes (rational and cubic Bezier trim curves in the unit square): inside tests
// against the sampled curve, segment dropping, copies, SET limits, bounded subdivision and tag streams.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxmath.h"
#include "kx/kxconvids.h"
#include "kx/kxraytr.h"
#include "surftest.h"

namespace {

// ---- reference: the curve sampled densely, tested by crossing parity ----

struct ProfCurve {
    const char* name;
    bool rational;
    int32_t order;
    std::vector<KxVECTOR4> pts;
};

KxVECTOR4 pvEval(const KxVECTOR4* p, int32_t n, double t) {
    KxVECTOR4 h[20];
    for (int32_t i = 0; i < n; i++)
        h[i] = {p[i].x * p[i].w, p[i].y * p[i].w, 0, p[i].w};
    for (int32_t r = 1; r < n; r++)
        for (int32_t i = 0; i < n - r; i++)
            h[i] = {h[i].x + t * (h[i + 1].x - h[i].x), h[i].y + t * (h[i + 1].y - h[i].y), 0,
                    h[i].w + t * (h[i + 1].w - h[i].w)};
    return {h[0].x / h[0].w, h[0].y / h[0].w, 0, 1};
}

std::vector<KxVECTOR4> pvSample(const ProfCurve& c) {
    std::vector<KxVECTOR4> out;
    for (size_t s = 0; s + c.order <= c.pts.size(); s += size_t(c.order - 1))
        for (int32_t k = 0; k <= 400; k++)
            out.push_back(pvEval(&c.pts[s], c.order, k / 400.0));
    return out;
}

bool pvInside(const std::vector<KxVECTOR4>& poly, double x, double y) {
    int n = 0;
    for (size_t i = 0; i + 1 < poly.size(); i++) {
        const KxVECTOR4 &a = poly[i], &b = poly[i + 1];
        if ((a.x <= x && x < b.x) || (b.x <= x && x < a.x)) {
            double at = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
            if (at > y) n++;
        }
    }
    return n & 1;
}

double pvDistance(const std::vector<KxVECTOR4>& poly, double x, double y) {
    double best = 1e9;
    for (const KxVECTOR4& p : poly)
        best = std::fmin(best, std::hypot(p.x - x, p.y - y));
    return best;
}

std::vector<KxVECTOR4> pvPlain(std::initializer_list<std::pair<double, double>> xy) {
    std::vector<KxVECTOR4> out;
    for (auto [x, y] : xy)
        out.push_back({x, y, 0, 1});
    return out;
}

const double pvW = std::sqrt(0.5);

std::vector<ProfCurve> pvCurves() {
    return {
        // An arch over a straight base; the arch's control polygon reaches 0.9, the curve 0.7.
        {"arch", false, 4,
         pvPlain({{0.1, 0.1}, {0.1, 0.9}, {0.9, 0.9}, {0.9, 0.1}, {0.6, 0.1}, {0.4, 0.1}, {0.1, 0.1}})},
        // One segment that loops back on itself: x turns twice.
        {"loop", false, 4, pvPlain({{0.5, 0.2}, {0.02, 0.98}, {0.98, 0.98}, {0.5, 0.2}})},
        // An S-shaped left side (x turns twice), straight top, right and bottom.
        {"s-shape", false, 4,
         pvPlain({{0.3, 0.1},
                  {0.7, 0.4},
                  {-0.1, 0.6},
                  {0.3, 0.9},
                  {0.5, 0.9},
                  {0.7, 0.9},
                  {0.9, 0.9},
                  {0.9, 0.63},
                  {0.9, 0.37},
                  {0.9, 0.1},
                  {0.7, 0.1},
                  {0.5, 0.1},
                  {0.3, 0.1}})},
        // A circle of radius 0.3 about (0.5, 0.5) from four rational quarter arcs.
        {"circle",
         true,
         3,
         {{0.8, 0.5, 0, 1},
          {0.8, 0.8, 0, pvW},
          {0.5, 0.8, 0, 1},
          {0.2, 0.8, 0, pvW},
          {0.2, 0.5, 0, 1},
          {0.2, 0.2, 0, pvW},
          {0.5, 0.2, 0, 1},
          {0.8, 0.2, 0, pvW},
          {0.8, 0.5, 0, 1}}},
        // The arch again as a cubic rational curve with unequal weights.
        {"weighted arch",
         true,
         4,
         {{0.1, 0.1, 0, 1},
          {0.1, 0.9, 0, 2},
          {0.9, 0.9, 0, 0.5},
          {0.9, 0.1, 0, 1},
          {0.6, 0.1, 0, 1},
          {0.4, 0.1, 0, 1},
          {0.1, 0.1, 0, 1}}},
    };
}

class VolProfileTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterVolume2DNurbsClass(app_), 1);
        ASSERT_EQ(KxRegisterVolume2DCubicBezierClass(app_), 1);
    }

    // The creation tags of a curve; plain keeps the 3D points alive for the cubic class.
    std::vector<KxTagItem> tagsOf(const ProfCurve& c, int64_t subdiv, bool closed,
                                  std::vector<KxVECTOR>* plain) {
        std::vector<KxTagItem> t;
        auto n = int64_t(c.pts.size());
        if (c.rational) {
            t = {{KxV2NA_Points, 0, reinterpret_cast<intptr_t>(c.pts.data())},
                 {KxV2NA_Count, 0, n},
                 {KxV2NA_Order, 0, c.order},
                 {KxV2NA_Subdiv, 0, subdiv},
                 {KxV2NA_Closed, 0, closed ? 1 : 0}};
        } else {
            plain->clear();
            for (const KxVECTOR4& p : c.pts)
                plain->push_back({p.x, p.y, 0});
            t = {{KxV2CBZA_Points, 0, reinterpret_cast<intptr_t>(plain->data())},
                 {KxV2CBZA_Count, 0, n},
                 {KxV2CBZA_Subdiv, 0, subdiv},
                 {KxV2CBZA_Closed, 0, closed ? 1 : 0}};
        }
        t.push_back({KxTAG_END, 0, 0});
        return t;
    }
    void* make(const ProfCurve& c, int64_t subdiv, bool closed = true) {
        std::vector<KxVECTOR> plain;
        std::vector<KxTagItem> t = tagsOf(c, subdiv, closed, &plain);
        return keep(KxObjectCreateA(c.rational ? KxCLID_VOL2DNURBS : KxCLID_VOL2DCUBICBEZIER, t.data()));
    }
    static bool in(void* v, double x, double y) {
        KxVECTOR p{x, y, 0.25};
        return KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, &p) != 0;
    }
    // Grid points away from the curve: (x, y) pairs.
    static std::vector<std::pair<double, double>> grid(const std::vector<KxVECTOR4>& poly) {
        std::vector<std::pair<double, double>> out;
        for (int i = 0; i < 41; i++)
            for (int j = 0; j < 41; j++) {
                double x = 0.0131 + i * 0.02417, y = 0.0117 + j * 0.02413;
                if (pvDistance(poly, x, y) > 0.004) out.push_back({x, y});
            }
        return out;
    }
};

} // namespace

TEST_F(VolProfileTest, DeepSubdivisionFollowsTheCurve) {
    for (const ProfCurve& c : pvCurves()) {
        void* v = make(c, 12);
        ASSERT_NE(v, nullptr) << c.name;
        std::vector<KxVECTOR4> poly = pvSample(c);
        int wrong = 0, inside = 0;
        for (auto [x, y] : grid(poly)) {
            bool want = pvInside(poly, x, y);
            inside += want;
            if (in(v, x, y) != want) {
                wrong++;
                ADD_FAILURE() << c.name << " at (" << x << ", " << y << ") want " << want;
                if (wrong > 5) break;
            }
        }
        EXPECT_GT(inside, 50) << c.name;
    }
}

TEST_F(VolProfileTest, DepthZeroTestsTheControlPolygon) {
    struct Row {
        size_t curve;
        double x, y;
        bool atZero, deep;
    } rows[] = {
        {0, 0.5, 0.8, true, false},   // under the arch's control polygon, above the arch
        {0, 0.5, 0.6, true, true},    // under both
        {0, 0.5, 0.95, false, false}, // above both
        {3, 0.75, 0.75, true, false}, // in the circle's square, outside the circle
        {3, 0.5, 0.5, true, true},    // the centre
        {4, 0.5, 0.8, true, false},   // the weighted arch stays low
        {1, 0.5, 0.9, true, false},   // above the loop, below its control polygon
        {1, 0.45, 0.6, true, true},   // inside the loop
    };
    std::vector<ProfCurve> curves = pvCurves();
    for (const Row& r : rows) {
        const ProfCurve& c = curves[r.curve];
        EXPECT_EQ(in(make(c, 0), r.x, r.y), r.atZero) << c.name << " depth 0 at " << r.x << ", " << r.y;
        EXPECT_EQ(in(make(c, 12), r.x, r.y), r.deep) << c.name << " depth 12 at " << r.x << ", " << r.y;
    }
}

TEST_F(VolProfileTest, InvertAndNaN) {
    const ProfCurve c = pvCurves()[3];
    std::vector<KxVECTOR> plain;
    std::vector<KxTagItem> t = tagsOf(c, 8, true, &plain);
    t.insert(t.begin(), {KxFROA_Invert, 0, 1});
    void* v = keep(KxObjectCreateA(KxCLID_VOL2DNURBS, t.data()));
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(in(v, 0.5, 0.5));
    EXPECT_TRUE(in(v, 0.05, 0.5));
    KxVECTOR nan{std::nan(""), 0.5, 0};
    EXPECT_EQ(KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, &nan), 1) << "a NaN point is outside, then inverted";
    ASSERT_EQ(KxSetAttrs(v, KxFROA_Invert, 0, KxTAG_END), 0);
    EXPECT_TRUE(in(v, 0.5, 0.5));
}

// Segments wholly beyond u = 0, u = 1 or below v = 0 are dropped; the kept count and bounds follow.
TEST_F(VolProfileTest, SegmentsOutsideTheUnitSquareAreDropped) {
    struct Row {
        const char* name;
        std::vector<KxVECTOR4> pts;
        int32_t kept;
        bool closed;
        KxVECTOR lo, hi;
    } rows[] = {
        {"both kept",
         pvPlain({{0.1, 0.1}, {0.1, 0.9}, {0.9, 0.9}, {0.9, 0.1}, {0.6, 0.1}, {0.4, 0.1}, {0.1, 0.1}}),
         2,
         true,
         {0.1, 0.1, 0},
         {0.9, 0.9, 0}},
        {"open starts at 0",
         pvPlain({{0.1, 0.1}, {0.1, 0.9}, {0.9, 0.9}, {0.9, 0.1}, {0.6, 0.1}, {0.4, 0.1}, {0.1, 0.1}}),
         2,
         false,
         {0.1, 0, 0},
         {0.9, 0.9, 0}},
        {"second beyond u 1",
         pvPlain({{0.2, 0.2}, {0.4, 0.5}, {0.6, 0.5}, {1.05, 0.2}, {1.2, 0.5}, {1.4, 0.5}, {1.5, 0.2}}),
         1,
         true,
         {0.2, 0.2, 0},
         {1.05, 0.5, 0}},
        {"first left of u 0",
         pvPlain({{-0.5, 0.2}, {-0.4, 0.5}, {-0.2, 0.5}, {-0.1, 0.2}, {0.2, 0.5}, {0.4, 0.5}, {0.5, 0.2}}),
         1,
         true,
         {-0.1, 0.2, 0},
         {0.5, 0.5, 0}},
        {"below v 0", pvPlain({{0.2, -0.2}, {0.4, -0.5}, {0.6, -0.5}, {0.8, 0}}), 0, true, {}, {}},
        {"all left", pvPlain({{-0.9, 0.2}, {-0.7, 0.5}, {-0.5, 0.5}, {-0.1, 0.2}}), 0, true, {}, {}},
        {"too few points", pvPlain({{0.2, 0.2}, {0.4, 0.5}, {0.6, 0.5}}), 0, true, {}, {}},
    };
    for (const Row& r : rows) {
        ProfCurve c{r.name, false, 4, r.pts};
        void* v = make(c, 4, r.closed);
        ASSERT_NE(v, nullptr) << r.name;
        int32_t kept = -1;
        ASSERT_EQ(KxGetAttrs(v, KxV2CBZA_Count, &kept, KxTAG_END), 0);
        EXPECT_EQ(kept, r.kept) << r.name;
        KxVECTOR lo{9, 9, 9}, hi{9, 9, 9};
        int64_t axes = KxSendMsgA3(v, KxFROM_BBOX, reinterpret_cast<intptr_t>(&lo), 0, &hi);
        EXPECT_EQ(axes, r.kept ? 3 : 0) << r.name;
        if (r.kept) {
            EXPECT_NEAR(lo.x, r.lo.x, 1e-6) << r.name;
            EXPECT_NEAR(lo.y, r.lo.y, 1e-6) << r.name;
            EXPECT_NEAR(hi.x, r.hi.x, 1e-6) << r.name;
            EXPECT_NEAR(hi.y, r.hi.y, 1e-6) << r.name;
            EXPECT_EQ(lo.z, 0.0);
            EXPECT_EQ(hi.z, 0.0);
        } else {
            for (double x : {0.1, 0.5, 0.9})
                EXPECT_FALSE(in(v, x, 0.3)) << r.name;
        }
    }
}

TEST_F(VolProfileTest, OrderOutOfRangeIsRefused) {
    const ProfCurve circle = pvCurves()[3];
    for (int64_t order : {21, 1, 0, -3}) {
        reports_.clear();
        void* v = KxObjectCreate(KxCLID_VOL2DNURBS, KxV2NA_Points, circle.pts.data(), KxV2NA_Count, 9,
                                 KxV2NA_Order, order, KxTAG_END);
        EXPECT_EQ(v, nullptr) << order;
        if (v) KxObjectDelete(v);
        EXPECT_TRUE(reported(order == 21 ? "Too high trim curve order" : "below 2")) << order;
    }
    void* v = keep(KxObjectCreate(KxCLID_VOL2DNURBS, KxV2NA_Points, circle.pts.data(), KxV2NA_Count, 9,
                                  KxV2NA_Order, 20, KxTAG_END));
    EXPECT_NE(v, nullptr) << "order 20 is taken (too few points for a segment)";
}

// SET changes depth, order, closed and invert; an order above the points per segment that creation
// stored is limited to it, and points and count stay as created.
TEST_F(VolProfileTest, SetKeepsTheStoredSizes) {
    const ProfCurve circle = pvCurves()[3];
    void* v = make(circle, 10);
    ASSERT_NE(v, nullptr);
    struct Row {
        uint32_t tag;
        int64_t set;
        int32_t get;
        bool centreInside; // order 2 reads each segment's first two points only: another curve
    } rows[] = {{KxV2NA_Order, 20, 3, true},        {KxV2NA_Order, 2, 2, false}, {KxV2NA_Order, 3, 3, true},
                {KxV2NA_Subdiv, 0x1ff, 0xff, true}, {KxV2NA_Subdiv, 6, 6, true}, {KxV2NA_Closed, 0, 0, true},
                {KxV2NA_Closed, 5, 1, true}};
    for (const Row& r : rows) {
        ASSERT_EQ(KxSetAttrs(v, r.tag, r.set, KxTAG_END), 0);
        int32_t got = -1;
        ASSERT_EQ(KxGetAttrs(v, r.tag, &got, KxTAG_END), 0);
        EXPECT_EQ(got, r.get) << r.tag << " set " << r.set;
        EXPECT_EQ(in(v, 0.5, 0.5), r.centreInside) << "after " << r.tag << " set " << r.set;
    }
    KxVECTOR4 other[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    ASSERT_EQ(KxSetAttrs(v, KxV2NA_Points, other, KxV2NA_Count, 1000, KxTAG_END), 0);
    EXPECT_TRUE(in(v, 0.5, 0.5));
    EXPECT_FALSE(in(v, 0.75, 0.75));

    void* cubic = make(pvCurves()[0], 3);
    ASSERT_EQ(KxSetAttrs(cubic, KxV2CBZA_Subdiv, 0x12345, KxV2CBZA_Count, 99, KxTAG_END), 0);
    int32_t depth = 0, kept = 0;
    ASSERT_EQ(KxGetAttrs(cubic, KxV2CBZA_Subdiv, &depth, KxV2CBZA_Count, &kept, KxTAG_END), 0);
    EXPECT_EQ(depth, 0x2345);
    EXPECT_EQ(kept, 2);
}

// The largest depths end: points on the curve, where every half straddles the point, and a segment
// collapsed to one point.
TEST_F(VolProfileTest, VeryDeepSubdivisionStaysBounded) {
    std::vector<ProfCurve> curves = pvCurves();
    curves.push_back({"collapsed", false, 4, pvPlain({{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}})});
    for (const ProfCurve& c : curves) {
        void* deep = make(c, c.rational ? 255 : 65535);
        void* capped = make(c, 40);
        ASSERT_NE(deep, nullptr) << c.name;
        std::vector<KxVECTOR4> samples = pvSample(c);
        for (size_t i = 0; i < samples.size(); i += 37) {
            KxVECTOR p{samples[i].x, samples[i].y, 0};
            int64_t a = KxSendMsgA3(deep, KxFROM_ISINSIDE, 0, 0, &p);
            EXPECT_EQ(a, KxSendMsgA3(capped, KxFROM_ISINSIDE, 0, 0, &p)) << c.name;
        }
        for (const KxVECTOR4& q : c.pts) {
            KxVECTOR p{q.x, q.y, 0};
            KxSendMsgA3(deep, KxFROM_ISINSIDE, 0, 0, &p);
        }
    }
}

// A trim copy shares the arrays and frees nothing; a copy has its own and outlives the original.
TEST_F(VolProfileTest, CopiesAndTrimCopies) {
    for (const ProfCurve& c : pvCurves()) {
        std::vector<KxVECTOR> plain;
        std::vector<KxTagItem> t = tagsOf(c, 8, true, &plain);
        void* v = KxObjectCreateA(c.rational ? KxCLID_VOL2DNURBS : KxCLID_VOL2DCUBICBEZIER, t.data());
        ASSERT_NE(v, nullptr) << c.name;
        std::vector<KxVECTOR4> poly = pvSample(c);
        std::vector<std::pair<double, double>> pts = grid(poly);
        std::vector<bool> want;
        for (auto [x, y] : pts)
            want.push_back(in(v, x, y));

        void* trim = reinterpret_cast<void*>(KxSendMsgA3(v, KxFROM_TRIMCOPY, 0, 0, nullptr));
        ASSERT_NE(trim, nullptr);
        for (size_t i = 0; i < pts.size(); i += 7)
            EXPECT_EQ(in(trim, pts[i].first, pts[i].second), want[i]) << c.name;
        KxObjectDelete(trim);
        void* copy = reinterpret_cast<void*>(KxSendMsgA3(v, KxRM_COPY, 0, 0, nullptr));
        ASSERT_NE(copy, nullptr);
        KxObjectDelete(v);
        for (size_t i = 0; i < pts.size(); i++)
            EXPECT_EQ(in(copy, pts[i].first, pts[i].second), want[i]) << c.name;
        KxObjectDelete(copy);
    }
}

TEST_F(VolProfileTest, TransformLeavesTheCurveInParameterSpace) {
    void* v = make(pvCurves()[3], 8);
    KxMATRIX m;
    KxMxIdentity(&m);
    KxMxConcatTranslate(&m, 5, 5, 5);
    EXPECT_EQ(KxSendMsgA3(v, KxRM_TRANSFORM, 0, 0, &m), 1);
    EXPECT_TRUE(in(v, 0.5, 0.5));
}

// Tags written to a stream and read back make a volume that answers alike; a Count above the points
// that the stream held is limited to them, also when the tags are written again.
TEST_F(VolProfileTest, TagsSurviveTheStreamAndCountsAreBounded) {
    for (const ProfCurve& c : pvCurves()) {
        uint32_t clid = c.rational ? KxCLID_VOL2DNURBS : KxCLID_VOL2DCUBICBEZIER;
        std::vector<KxVECTOR> plain;
        std::vector<KxTagItem> t = tagsOf(c, 9, true, &plain);
        t.insert(t.end() - 1, {KxFROA_Invert, 0, 1});
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_TRUE(surfTestWriteTags(clid, stream, t.data())) << c.name;
        // A count far above the points: the stream still holds only the points written.
        KxTagItem big[] = {{c.rational ? KxV2NA_Count : KxV2CBZA_Count, 0, 4000}, {KxTAG_END, 0, 0}};
        ASSERT_TRUE(surfTestWriteTags(clid, stream, big));
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(clid, stream, &st, &arena_.alloc, &back)) << c.name;
        KxObjectDelete(stream);
        ASSERT_EQ(back.size(), t.size() + 1);
        void* direct = keep(KxObjectCreateA(clid, t.data()));
        void* read = keep(KxObjectCreateA(clid, back.data()));
        ASSERT_NE(read, nullptr) << c.name;
        for (auto [x, y] : grid(pvSample(c)))
            EXPECT_EQ(in(read, x, y), in(direct, x, y)) << c.name;

        SurfTestStreamState again;
        void* s2 = surfTestStream(&again);
        ASSERT_TRUE(surfTestWriteTags(clid, s2, back.data())) << c.name;
        KxObjectDelete(s2);
        int32_t written = 0;
        std::memcpy(&written, again.bytes.data() + 4, 4);
        EXPECT_EQ(written, int32_t(c.pts.size())) << "points written again: " << c.name;
    }
}

// Every cut of a written stream fails cleanly or reads the whole tags before the cut.
TEST_F(VolProfileTest, CutStreamsFailCleanly) {
    for (const ProfCurve& c : pvCurves()) {
        uint32_t clid = c.rational ? KxCLID_VOL2DNURBS : KxCLID_VOL2DCUBICBEZIER;
        std::vector<KxVECTOR> plain;
        std::vector<KxTagItem> t = tagsOf(c, 9, true, &plain);
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_TRUE(surfTestWriteTags(clid, stream, t.data()));
        KxObjectDelete(stream);
        std::string whole = st.bytes;
        for (size_t cut = 1; cut < whole.size(); cut++) {
            SurfTestArena arena;
            SurfTestStreamState part;
            part.bytes = whole.substr(0, cut);
            void* s = surfTestStream(&part);
            std::vector<KxTagItem> back;
            bool ok = surfTestReadTags(clid, s, &part, &arena.alloc, &back);
            KxObjectDelete(s);
            if (ok) {
                ASSERT_LT(back.size(), t.size()) << c.name << " cut at " << cut;
                KxAltObjectCreateA(clid, &arena.alloc, back.data()); // the arena owns what it makes
            }
        }
    }
}

// Creation and copies whose memory runs out at any step answer null and leave nothing half made.
TEST_F(VolProfileTest, RefusedMemoryFailsCreateAndCopyCleanly) {
    for (const ProfCurve& c : pvCurves()) {
        uint32_t clid = c.rational ? KxCLID_VOL2DNURBS : KxCLID_VOL2DCUBICBEZIER;
        std::vector<KxVECTOR> plain;
        std::vector<KxTagItem> t = tagsOf(c, 8, true, &plain);
        void* v = nullptr;
        SurfTestArena arena;
        for (int32_t allow = 0; allow < 8 && !v; allow++) {
            arena.refuseAfter = int32_t(arena.blocks.size()) + allow;
            v = KxAltObjectCreateA(clid, &arena.alloc, t.data());
        }
        ASSERT_NE(v, nullptr) << c.name;
        void* copy = nullptr;
        for (int32_t allow = 0; allow < 8 && !copy; allow++) {
            arena.refuseAfter = int32_t(arena.blocks.size()) + allow;
            copy = reinterpret_cast<void*>(
                KxSendMsgA3(v, KxRM_COPY, reinterpret_cast<intptr_t>(&arena.alloc), 0, nullptr));
        }
        ASSERT_NE(copy, nullptr) << c.name;
        for (auto [x, y] : grid(pvSample(c)))
            EXPECT_EQ(in(copy, x, y), in(v, x, y)) << c.name;
    }
}
