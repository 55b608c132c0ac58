// Trim curve and polymid converters against the recording renderer: message streams, tiles of wrapped
// curves, side faces and bases, degenerate input, missing tags, refusals at every message and tag streams.
#include <cmath>
#include <string>
#include <vector>

#include "kx/kxmath.h"
#include "kx/kxconvids.h"
#include "kx/kxraytr.h"
#include "kx/kxshapeshellids.h"
#include "recrender.h"
#include "surftest.h"

namespace {

using TpTags = std::vector<int64_t>;

// Points of a trim curve: (u, v) with weight 1 unless given.
struct TpCurve {
    std::vector<KxVECTOR4> pts;
    std::vector<double> knots;
};

// Steps below half a period, so that unwrapping keeps every point where it is.
const TpCurve tpRectWrapped{{{0.8, 0.2, 0, 1}, {1.25, 0.2, 0, 1}, {1.25, 0.6, 0, 1}, {0.8, 0.6, 0, 1}}, {}};
const TpCurve tpRectNextTile{{{1.2, 0.2, 0, 1}, {1.6, 0.2, 0, 1}, {1.6, 0.6, 0, 1}, {1.2, 0.6, 0, 1}}, {}};
const TpCurve tpRectWide{{{0.2, 0.2, 0, 1}, {2.6, 0.2, 0, 1}, {2.6, 0.6, 0, 1}, {0.2, 0.6, 0, 1}}, {}};
const TpCurve tpRectCorner{{{0.8, 0.75, 0, 1}, {1.25, 0.75, 0, 1}, {1.25, 1.2, 0, 1}, {0.8, 1.2, 0, 1}}, {}};
const TpCurve tpCubic{{{0.2, 0.2, 0, 1}, {0.2, 0.8, 0, 1}, {0.8, 0.8, 0, 1}, {0.8, 0.2, 0, 1}},
                      {0, 0, 0, 0, 1, 1, 1, 1}};
const TpCurve tpCubicWeighted{{{0.2, 0.2, 0, 1}, {0.2, 0.8, 0, 1.001}, {0.8, 0.8, 0, 1}, {0.8, 0.2, 0, 1}},
                              {0, 0, 0, 0, 1, 1, 1, 1}};
const TpCurve tpCubicTwoSpans{
    {{0.2, 0.2, 0, 1}, {0.2, 0.8, 0, 1}, {0.5, 0.9, 0, 1}, {0.8, 0.8, 0, 1}, {0.8, 0.2, 0, 1}},
    {0, 0, 0, 0, 0.5, 1, 1, 1, 1}};
const TpCurve tpQuadratic{{{0.2, 0.2, 0, 1}, {0.5, 0.9, 0, 0.7}, {0.8, 0.2, 0, 1}}, {0, 0, 0, 1, 1, 1}};

int64_t tpAddr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

TpTags tpCurveTags(const TpCurve& c, int64_t order, TpTags more) {
    TpTags t{KxCTRCUA_Points,       tpAddr(c.pts.data()), KxCTRCUA_Count,
             int64_t(c.pts.size()), KxCTRCUA_Order,       order};
    if (!c.knots.empty()) {
        t.push_back(KxCTRCUA_Knots);
        t.push_back(tpAddr(c.knots.data()));
    }
    t.insert(t.end(), more.begin(), more.end());
    return t;
}

const KxVECTOR tpSquare[4] = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
const KxVECTOR tpKite[4] = {{-0.5, -0.5, 0}, {0.7, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}};
const KxVECTOR tpEll[6] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
const KxVECTOR tpApex{0, 0, 1}, tpFlatApex{0.2, 0.1, 0}, tpEllApex{0.5, 0.5, 2};

TpTags tpPmid(const KxVECTOR* pts, int64_t n, const KxVECTOR& top, TpTags more) {
    TpTags t{KxCPMA_Points, tpAddr(pts), KxCPMA_Count, n, KxCPMA_Top, tpAddr(&top)};
    t.insert(t.end(), more.begin(), more.end());
    return t;
}

struct TpCase {
    const char* name;
    uint32_t clid;
    TpTags tags;
    const char* stream;
    int64_t result;
    const char* error; // reported text when the converter refuses its tags
};

const std::string tpSides = "BS719 ES BS719 ES BS719 ES BS719 ES";
const std::string tpWedge = "BS416 BV417 EV BV417 EV ES";

std::vector<TpCase> tpCases() {
    static const std::string square = "CC1529 GT " + tpSides + " CC451 GT BS416 BV447 EV ES";
    static const std::string kite = "CC1529 GT " + tpSides + " CC767 GT BS416 BV717 EV ES";
    static const std::string volume = square + " BV1528 EV BV417 EV";
    static const std::string infinite =
        "CC1529 GT " + tpWedge + " " + tpWedge + " " + tpWedge + " " + tpWedge;
    static const std::string infiniteVolume = infinite + " BV1528 EV";
    static const std::string noBase = "CC1529 GT " + tpSides;
    static const std::string ell = "CC1529 GT " + tpSides + " BS719 ES BS719 ES CC767 GT BS416 BV717 EV ES";
    return {
        {"count0", KxCLID_CTRIMCURVE, {KxCTRCUA_Count, 0}, "CC797", 1, nullptr},
        {"one point",
         KxCLID_CTRIMCURVE,
         {KxCTRCUA_Points, tpAddr(tpCubic.pts.data()), KxCTRCUA_Count, 1, KxCTRCUA_Order, 2},
         "CC797",
         1,
         nullptr},
        {"linear wrapped", KxCLID_CTRIMCURVE,
         tpCurveTags(tpRectWrapped, 2, {KxCTRCUA_Closed, 1, KxCTRCUA_WrapU, 1, KxCTRCUA_Invert, 1}),
         "CC797 BR402 BR717 ER BR717 ER ER", 1, nullptr},
        {"linear in the next tile", KxCLID_CTRIMCURVE,
         tpCurveTags(tpRectNextTile, 2, {KxCTRCUA_Closed, 1, KxCTRCUA_WrapU, 1}), "CC797 BR717 ER", 1,
         nullptr},
        {"linear without wrapping", KxCLID_CTRIMCURVE, tpCurveTags(tpRectWide, 2, {KxCTRCUA_Closed, 1}),
         "CC797 BR717 ER", 1, nullptr},
        {"linear wrapped both ways", KxCLID_CTRIMCURVE,
         tpCurveTags(tpRectCorner, 2, {KxCTRCUA_Closed, 1, KxCTRCUA_WrapU, 1, KxCTRCUA_WrapV, 1}),
         "CC797 BR402 BR717 ER BR717 ER BR717 ER BR717 ER ER", 1, nullptr},
        {"cubic", KxCLID_CTRIMCURVE, tpCurveTags(tpCubic, 4, {}), "CC797 BR718 ER", 1, nullptr},
        {"cubic weighted", KxCLID_CTRIMCURVE, tpCurveTags(tpCubicWeighted, 4, {}), "CC797 BR119 ER", 1,
         nullptr},
        {"cubic two spans", KxCLID_CTRIMCURVE, tpCurveTags(tpCubicTwoSpans, 4, {KxCTRCUA_Subdiv, 5}),
         "CC797 BR718 ER", 1, nullptr},
        {"quadratic", KxCLID_CTRIMCURVE, tpCurveTags(tpQuadratic, 3, {}), "CC797 BR119 ER", 1, nullptr},
        {"order above count", KxCLID_CTRIMCURVE, tpCurveTags(tpQuadratic, 7, {}), "CC797 BR119 ER", 1,
         nullptr},
        {"no count",
         KxCLID_CTRIMCURVE,
         {KxCTRCUA_Points, tpAddr(tpCubic.pts.data()), KxCTRCUA_Order, 2},
         "CC797",
         0,
         "kxctrimc: tag KxCTRCUA_Count missing"},
        {"no points",
         KxCLID_CTRIMCURVE,
         {KxCTRCUA_Count, 4, KxCTRCUA_Order, 2},
         "CC797",
         0,
         "kxctrimc: tag KxCTRCUA_Points missing"},
        {"no order",
         KxCLID_CTRIMCURVE,
         {KxCTRCUA_Points, tpAddr(tpCubic.pts.data()), KxCTRCUA_Count, 4},
         "CC797",
         0,
         "kxctrimc: tag KxCTRCUA_Order missing"},
        {"no knots",
         KxCLID_CTRIMCURVE,
         {KxCTRCUA_Points, tpAddr(tpCubic.pts.data()), KxCTRCUA_Count, 4, KxCTRCUA_Order, 4},
         "CC797",
         0,
         "kxctrimc: tag KxCTRCUA_Knots missing"},
        {"negative count",
         KxCLID_CTRIMCURVE,
         {KxCTRCUA_Points, tpAddr(tpCubic.pts.data()), KxCTRCUA_Count, -4, KxCTRCUA_Order, 2},
         "CC797",
         0,
         "out of range"},
        {"square", KxCLID_CPOLYMID, tpPmid(tpSquare, 4, tpApex, {}), square.c_str(), 1, nullptr},
        {"kite", KxCLID_CPOLYMID, tpPmid(tpKite, 4, tpApex, {}), kite.c_str(), 1, nullptr},
        {"volume", KxCLID_CPOLYMID, tpPmid(tpSquare, 4, tpApex, {KxCPMA_Volume, 1}), volume.c_str(), 1,
         nullptr},
        {"no base", KxCLID_CPOLYMID, tpPmid(tpSquare, 4, tpApex, {KxCPMA_NoBase, 1}), noBase.c_str(), 1,
         nullptr},
        {"infinite", KxCLID_CPOLYMID, tpPmid(tpSquare, 4, tpApex, {KxCPMA_Infinite, 1}), infinite.c_str(), 1,
         nullptr},
        {"infinite volume", KxCLID_CPOLYMID,
         tpPmid(tpSquare, 4, tpApex, {KxCPMA_Infinite, 1, KxCPMA_Volume, 1}), infiniteVolume.c_str(), 1,
         nullptr},
        {"concave", KxCLID_CPOLYMID, tpPmid(tpEll, 6, tpEllApex, {}), ell.c_str(), 1, nullptr},
        {"two corners", KxCLID_CPOLYMID, tpPmid(tpSquare, 2, tpApex, {}), "CC1529", 1, nullptr},
        {"flat", KxCLID_CPOLYMID, tpPmid(tpSquare, 4, tpFlatApex, {}), "CC1529 GT", 1, nullptr},
        {"no top",
         KxCLID_CPOLYMID,
         {KxCPMA_Points, tpAddr(tpSquare), KxCPMA_Count, 4},
         "CC1529",
         0,
         "kxcpmid: tag KxCPMA_Top missing"},
        {"no points",
         KxCLID_CPOLYMID,
         {KxCPMA_Count, 4, KxCPMA_Top, tpAddr(&tpApex)},
         "CC1529",
         0,
         "kxcpmid: tag KxCPMA_Points missing"},
        {"no count",
         KxCLID_CPOLYMID,
         {KxCPMA_Points, tpAddr(tpSquare), KxCPMA_Top, tpAddr(&tpApex)},
         "CC1529",
         0,
         "kxcpmid: tag KxCPMA_Count missing"},
    };
}

class ConvTrimPmidTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterCTrimCurveClass(app_), 1);
        ASSERT_EQ(KxRegisterCPolymidClass(app_), 1);
        EXPECT_EQ(KxRegisterCTrimCurveClass(app_), 1);
        EXPECT_EQ(KxRegisterCPolymidClass(app_), 1);
    }
    static int64_t send(RecRender& rec, uint32_t clid, TpTags tags) {
        tags.push_back(KxTAG_END);
        tags.push_back(0);
        return KxSendMsgA3(rec.obj(), KxFRM_CREATECOMPOUND, clid, 0, tags.data());
    }
    static void kinds(RecRender& rec) {
        rec.kind(KxV2LA_Points, RecTagKind::Points, KxV2LA_Count);
        rec.kind(KxV2CBZA_Points, RecTagKind::Points, KxV2CBZA_Count);
        for (uint32_t t : {KxSTRIA_GeometricNormal, KxSPLANEA_Normal, KxSPLANEA_Center, KxVHSPA_Direction,
                           KxVHSPA_Center, KxCRECA_Normal, KxCPOLYA_Normal, KxVPMA_Top, KxCRECA_P})
            rec.kind(t, RecTagKind::Vector);
        rec.kind(KxSURFA_Radius, RecTagKind::Float);
    }
};

void tpNear(const KxVECTOR& got, const KxVECTOR& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

} // namespace

TEST_F(ConvTrimPmidTest, EachCaseSendsItsStream) {
    for (const TpCase& c : tpCases()) {
        reports_.clear();
        RecRender rec;
        EXPECT_EQ(send(rec, c.clid, c.tags), c.result) << c.name;
        EXPECT_EQ(rec.stream(), c.stream) << c.name;
        EXPECT_TRUE(rec.balanced()) << c.name;
        if (c.error) {
            EXPECT_TRUE(reported(c.error)) << c.name << ": " << c.error;
        }
    }
}

// A refusal at any message after the compound closes what was opened and still answers 0 (a refused
// GETTRANSFORM only means that no transform is current).
TEST_F(ConvTrimPmidTest, RefusalAtEveryMessageLeavesTheStacksBalanced) {
    KxMATRIX turn;
    KxMxIdentity(&turn);
    const KxVECTOR origin{0, 0, 0}, zAxis{0, 0, 1};
    KxMxConcatRotate(&turn, 0.3, &origin, &zAxis);
    KxMxConcatTranslate(&turn, 1, 2, 3);
    for (const TpCase& c : tpCases()) {
        if (c.result != 1) continue;
        for (bool outer : {false, true}) {
            RecRender probe;
            if (outer) probe.outerTransform(turn);
            ASSERT_EQ(send(probe, c.clid, c.tags), 1) << c.name;
            int total = int(probe.msgs().size());
            for (int n = 2; n <= total; n++) {
                RecRender rec;
                if (outer) rec.outerTransform(turn);
                rec.refuseAt(n);
                uint32_t refused = probe.msgs()[size_t(n - 1)].method;
                int64_t want = refused == KxFRM_GETTRANSFORM ? 1 : 0;
                EXPECT_EQ(send(rec, c.clid, c.tags), want)
                    << c.name << " refused at " << n << ": " << rec.stream();
                bool end = refused == KxFRM_ENDLEVEL || refused == KxFRM_ENDSURFACE ||
                           refused == KxFRM_ENDVOLUME || refused == KxFRM_ENDTRIM ||
                           refused == KxFRM_ENDTRANSFORM;
                if (!end)
                    EXPECT_TRUE(rec.balanced()) << c.name << " refused at " << n << ": " << rec.stream();
            }
        }
    }
}

// Tiles: the level carries the curve's invert flag, the pieces none, each piece moved by its tile.
TEST_F(ConvTrimPmidTest, WrappedCurvesBecomeOnePiecePerTile) {
    struct Row {
        const TpCurve* curve;
        TpTags more;
        int64_t levelInvert; // -1: no level
        int64_t pieceInvert;
        std::vector<KxVECTOR> firsts; // each piece's first point
    } rows[] = {
        {&tpRectWrapped, {KxCTRCUA_WrapU, 1, KxCTRCUA_Invert, 1}, 1, 0, {{0.8, 0.2, 0}, {-0.2, 0.2, 0}}},
        {&tpRectWrapped, {KxCTRCUA_WrapU, 1}, 0, 0, {{0.8, 0.2, 0}, {-0.2, 0.2, 0}}},
        {&tpRectNextTile, {KxCTRCUA_WrapU, 1, KxCTRCUA_Invert, 1}, -1, 1, {{0.2, 0.2, 0}}},
        {&tpRectWide, {KxCTRCUA_Invert, 1}, -1, 1, {{0.2, 0.2, 0}}},
        {&tpRectCorner,
         {KxCTRCUA_WrapU, 1, KxCTRCUA_WrapV, 1},
         0,
         0,
         {{0.8, 0.75, 0}, {-0.2, 0.75, 0}, {0.8, -0.25, 0}, {-0.2, -0.25, 0}}},
    };
    for (const Row& r : rows) {
        RecRender rec;
        kinds(rec);
        TpTags more = r.more;
        more.insert(more.end(), {KxCTRCUA_Closed, 1});
        ASSERT_EQ(send(rec, KxCLID_CTRIMCURVE, tpCurveTags(*r.curve, 2, more)), 1);
        auto trims = rec.of(KxFRM_BEGINTRIM);
        size_t at = 0;
        if (r.levelInvert >= 0) {
            ASSERT_EQ(trims.at(0)->p1, int64_t(KxCLID_FRLEVEL));
            EXPECT_EQ(trims[0]->val(KxFRLA_Type, -1), 2);
            EXPECT_EQ(trims[0]->val(KxFROA_Invert, -1), r.levelInvert);
            at = 1;
        }
        ASSERT_EQ(trims.size() - at, r.firsts.size());
        for (size_t i = 0; i < r.firsts.size(); i++) {
            const RecMsg* m = trims[at + i];
            EXPECT_EQ(m->p1, int64_t(KxCLID_VOL2DLINE));
            EXPECT_EQ(m->val(KxFROA_Invert, -1), r.pieceInvert);
            EXPECT_EQ(m->val(KxV2LA_Orientation), 1);
            EXPECT_EQ(m->val(KxV2LA_Closed, -1), 1);
            EXPECT_EQ(m->val(KxV2LA_Count), 4);
            const RecTag* pts = m->find(KxV2LA_Points);
            ASSERT_TRUE(pts && pts->data.size() == 12);
            tpNear({pts->data[0], pts->data[1], pts->data[2]}, r.firsts[i],
                   "first point of piece " + std::to_string(i));
        }
    }
}

// Curves of higher order arrive as Bezier segments: (order - 1) spans + 1 points.
TEST_F(ConvTrimPmidTest, CurvesBecomeBezierPieces) {
    struct Row {
        const TpCurve* curve;
        int64_t order;
        uint32_t clid;
        int64_t count;
        int64_t subdiv;
    } rows[] = {{&tpCubic, 4, KxCLID_VOL2DCUBICBEZIER, 4, 2},
                {&tpCubicTwoSpans, 4, KxCLID_VOL2DCUBICBEZIER, 7, 2},
                {&tpCubicWeighted, 4, KxCLID_VOL2DNURBS, 4, 2},
                {&tpQuadratic, 3, KxCLID_VOL2DNURBS, 3, 2}};
    for (const Row& r : rows) {
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, KxCLID_CTRIMCURVE, tpCurveTags(*r.curve, r.order, {KxCTRCUA_Invert, 1})), 1);
        const RecMsg* m = rec.of(KxFRM_BEGINTRIM).at(0);
        EXPECT_EQ(m->p1, int64_t(r.clid));
        bool nurbs = r.clid == KxCLID_VOL2DNURBS;
        EXPECT_EQ(m->val(nurbs ? KxV2NA_Count : KxV2CBZA_Count), r.count);
        EXPECT_EQ(m->val(nurbs ? KxV2NA_Subdiv : KxV2CBZA_Subdiv), r.subdiv);
        EXPECT_EQ(m->val(nurbs ? KxV2NA_OptimizeForUnitSquare : KxV2CBZA_OptimizeForUnitSquare, -1), 0);
        EXPECT_EQ(m->val(KxFROA_Invert), 1);
        if (nurbs) EXPECT_EQ(m->val(KxV2NA_Order), r.order);
        if (!nurbs) {
            const RecTag* pts = m->find(KxV2CBZA_Points);
            ASSERT_TRUE(pts && pts->data.size() == size_t(3 * r.count));
            EXPECT_NEAR(pts->data[0], 0.2, 1e-12);
            EXPECT_NEAR(pts->data[size_t(3 * r.count - 3)], 0.8, 1e-12);
        }
    }
}

TEST_F(ConvTrimPmidTest, RefusedCurvesNameTheirFault) {
    std::vector<KxVECTOR4> many(25, KxVECTOR4{0.5, 0.5, 0, 1});
    std::vector<double> knots(50, 0.0);
    for (size_t i = 25; i < 50; i++)
        knots[i] = 1;
    // A path climbing 72 periods in u and v: unwrapping keeps it, and it covers 72 x 72 tiles.
    TpCurve far;
    for (int k = 0; k <= 180; k++)
        far.pts.push_back({0.4 * k, 0.4 * k, 0, 1});
    TpCurve nan{{{0.2, 0.2, 0, 1}, {std::nan(""), 0.2, 0, 1}, {0.5, 0.6, 0, 1}}, {}};
    struct Row {
        const char* name;
        TpTags tags;
        const char* error;
    } rows[] = {
        {"order 25",
         {KxCTRCUA_Points, tpAddr(many.data()), KxCTRCUA_Count, 25, KxCTRCUA_Order, 25, KxCTRCUA_Knots,
          tpAddr(knots.data())},
         "Too high trim curve order"},
        {"order 1", tpCurveTags(tpRectWrapped, 1, {}), "below 2"},
        {"too many tiles", tpCurveTags(far, 2, {KxCTRCUA_WrapU, 1, KxCTRCUA_WrapV, 1}), "tiles"},
        {"not finite", tpCurveTags(nan, 2, {KxCTRCUA_WrapU, 1}), "not finite"},
    };
    for (const Row& r : rows) {
        reports_.clear();
        RecRender rec;
        EXPECT_EQ(send(rec, KxCLID_CTRIMCURVE, r.tags), 0) << r.name;
        EXPECT_EQ(rec.stream(), "CC797") << r.name;
        EXPECT_TRUE(reported(r.error)) << r.name;
    }
}

// Sides: outward normals, one-sided unless the side's plane cuts the base; the base faces away from
// the top; the closing half-space points towards it.
TEST_F(ConvTrimPmidTest, PolymidSidesBaseAndVolume) {
    RecRender rec;
    kinds(rec);
    ASSERT_EQ(send(rec, KxCLID_CPOLYMID, tpPmid(tpSquare, 4, tpApex, {KxCPMA_Volume, 1})), 1);
    auto sides = rec.of(KxFRM_BEGINSURFACE);
    ASSERT_EQ(sides.size(), 5u);
    for (size_t i = 0; i < 4; i++) {
        const RecMsg* s = sides[i];
        EXPECT_EQ(s->val(KxSTRIA_Convex, -1), 1);
        KxVECTOR n = s->vec(KxSTRIA_GeometricNormal);
        KxVECTOR mid{(tpSquare[i].x + tpSquare[(i + 1) % 4].x) / 2,
                     (tpSquare[i].y + tpSquare[(i + 1) % 4].y) / 2, 0};
        EXPECT_GT(n.x * mid.x + n.y * mid.y, 0) << "side " << i << " faces out";
        EXPECT_GT(n.z, 0) << "side " << i;
        EXPECT_NEAR(VLen(&n), 1, 1e-12);
    }
    const RecMsg* rect = rec.of(KxFRM_CREATECOMPOUND).at(1);
    tpNear(rect->vec(KxCRECA_Normal), {0, 0, -1}, "base normal");
    tpNear(rect->vec(KxCRECA_P), tpSquare[0], "base corner");
    EXPECT_EQ(rect->val(KxCRECA_OneSided), 1);
    std::vector<const RecMsg*> vols;
    for (const RecMsg* m : rec.of(KxFRM_BEGINVOLUME))
        if (m->depth == 1) vols.push_back(m); // not the base rectangle's own
    ASSERT_EQ(vols.size(), 2u);
    tpNear(vols[0]->vec(KxVPMA_Top), tpApex, "top");
    EXPECT_EQ(vols[0]->val(KxVPMA_Count), 4);
    tpNear(vols[1]->vec(KxVHSPA_Direction), {0, 0, 1}, "half-space towards the top");

    RecRender ell;
    kinds(ell);
    ASSERT_EQ(send(ell, KxCLID_CPOLYMID, tpPmid(tpEll, 6, tpEllApex, {})), 1);
    std::vector<int64_t> flags;
    for (const RecMsg* s : ell.of(KxFRM_BEGINSURFACE))
        if (s->p1 == int64_t(KxCLID_STRIANGLE)) flags.push_back(s->val(KxSTRIA_Convex, -1));
    EXPECT_EQ(flags, (std::vector<int64_t>{1, 1, 0, 0, 1, 1}))
        << "the sides at the inner corner cut the base";

    RecRender inf;
    kinds(inf);
    ASSERT_EQ(send(inf, KxCLID_CPOLYMID, tpPmid(tpSquare, 4, tpApex, {KxCPMA_Infinite, 1})), 1);
    for (const RecMsg* s : inf.of(KxFRM_BEGINSURFACE))
        EXPECT_EQ(s->dbl(KxSURFA_Radius), 10000000000.0);
    auto halves = inf.of(KxFRM_BEGINVOLUME);
    ASSERT_EQ(halves.size(), 8u);
    // The wedge of the first side: its half-spaces meet at the top and bound the rays through P0 and P1.
    KxVECTOR d0 = halves[0]->vec(KxVHSPA_Direction), d1 = halves[1]->vec(KxVHSPA_Direction);
    KxVECTOR a{tpSquare[0].x, tpSquare[0].y, -1}, b{tpSquare[1].x, tpSquare[1].y, -1};
    EXPECT_NEAR(d0.x * b.x + d0.y * b.y + d0.z * b.z, 0, 1e-12);
    EXPECT_NEAR(d1.x * a.x + d1.y * a.y + d1.z * a.z, 0, 1e-12);
    EXPECT_GT(d0.x * a.x + d0.y * a.y + d0.z * a.z, 0);
    EXPECT_GT(d1.x * b.x + d1.y * b.y + d1.z * b.z, 0);
}

// Under a current transform the pyramid arrives in world coordinates inside its inverse.
TEST_F(ConvTrimPmidTest, PolymidIsBuiltInWorldCoordinates) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 0, 0, 4);
    RecRender rec;
    kinds(rec);
    rec.outerTransform(shift);
    ASSERT_EQ(send(rec, KxCLID_CPOLYMID, tpPmid(tpSquare, 4, tpApex, {KxCPMA_Volume, 1})), 1);
    EXPECT_EQ(rec.stream(),
              "CC1529 GT BT " + tpSides + " CC451 GT BT BS416 BV447 EV ES ET BV1528 EV BV417 EV ET");
    tpNear(rec.of(KxFRM_BEGINVOLUME).at(1)->vec(KxVPMA_Top), {0, 0, 5}, "top");
    tpNear(rec.of(KxFRM_CREATECOMPOUND).at(1)->vec(KxCRECA_P), {-0.5, -0.5, 4}, "base corner");
    EXPECT_TRUE(rec.balanced());
    EXPECT_EQ(tpSquare[0].z, 0.0) << "the caller's corners stay untouched";
}

// Tags written to a stream and read back convert alike; a count above the points read is limited.
TEST_F(ConvTrimPmidTest, TagsSurviveTheStream) {
    struct Row {
        uint32_t clid;
        TpTags tags;
        uint32_t countTag;
    } rows[] = {
        {KxCLID_CTRIMCURVE,
         tpCurveTags(tpCubicTwoSpans, 4,
                     {KxCTRCUA_Subdiv, 3, KxCTRCUA_Invert, 1, KxCTRCUA_WrapU, 1, KxCTRCUA_WrapV, 0}),
         KxCTRCUA_Count},
        {KxCLID_CTRIMCURVE, tpCurveTags(tpRectWrapped, 2, {KxCTRCUA_Closed, 1, KxCTRCUA_WrapU, 1}),
         KxCTRCUA_Count},
        {KxCLID_CPOLYMID,
         tpPmid(tpEll, 6, tpEllApex, {KxCPMA_Volume, 1, KxCPMA_NoBase, 0, KxCPMA_Infinite, 0}), KxCPMA_Count},
    };
    for (const Row& r : rows) {
        std::vector<KxTagItem> tags;
        for (size_t i = 0; i + 1 < r.tags.size(); i += 2)
            tags.push_back({uint32_t(r.tags[i]), 0, r.tags[i + 1]});
        tags.push_back({KxTAG_END, 0, 0});
        for (bool inflate : {false, true}) {
            SurfTestStreamState st;
            void* stream = surfTestStream(&st);
            ASSERT_TRUE(surfTestWriteTags(r.clid, stream, tags.data()));
            KxTagItem big[] = {{r.countTag, 0, 100000}, {KxTAG_END, 0, 0}};
            if (inflate) ASSERT_TRUE(surfTestWriteTags(r.clid, stream, big));
            std::vector<KxTagItem> back;
            ASSERT_TRUE(surfTestReadTags(r.clid, stream, &st, &arena_.alloc, &back));
            KxObjectDelete(stream);
            RecRender direct, read;
            kinds(direct);
            kinds(read);
            EXPECT_EQ(KxSendClassMsgA3(r.clid, KxRM_CREATE, tpAddr(direct.obj()), 0, tags.data()), 1);
            EXPECT_EQ(KxSendClassMsgA3(r.clid, KxRM_CREATE, tpAddr(read.obj()), 0, back.data()), 1);
            EXPECT_EQ(read.stream(), direct.stream()) << r.clid;
            ASSERT_EQ(read.msgs().size(), direct.msgs().size());
            for (size_t i = 0; i < read.msgs().size(); i++)
                for (const RecTag& t : direct.msgs()[i].tags) {
                    const RecTag* u = read.msgs()[i].find(t.tag);
                    ASSERT_NE(u, nullptr) << t.tag;
                    EXPECT_EQ(u->data, t.data) << t.tag;
                    if (t.data.empty() && t.tag != KxV2LA_Points && t.tag != KxV2CBZA_Points &&
                        t.tag != KxV2NA_Points && t.tag != KxSTRIA_Vertices && t.tag != KxCPOLYA_Points &&
                        t.tag != KxVPMA_Points && t.tag != KxSURFA_Mask)
                        EXPECT_EQ(u->value, t.value) << t.tag;
                }
        }
    }
}

TEST_F(ConvTrimPmidTest, CutStreamsFailCleanly) {
    struct Row {
        uint32_t clid;
        TpTags tags;
    } rows[] = {
        {KxCLID_CTRIMCURVE, tpCurveTags(tpCubicTwoSpans, 4, {KxCTRCUA_Subdiv, 3, KxCTRCUA_Closed, 0})},
        {KxCLID_CPOLYMID, tpPmid(tpEll, 6, tpEllApex, {KxCPMA_Volume, 1})},
    };
    for (const Row& r : rows) {
        std::vector<KxTagItem> tags;
        for (size_t i = 0; i + 1 < r.tags.size(); i += 2)
            tags.push_back({uint32_t(r.tags[i]), 0, r.tags[i + 1]});
        tags.push_back({KxTAG_END, 0, 0});
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_TRUE(surfTestWriteTags(r.clid, stream, tags.data()));
        KxObjectDelete(stream);
        for (size_t cut = 1; cut < st.bytes.size(); cut++) {
            SurfTestArena arena;
            SurfTestStreamState part;
            part.bytes = st.bytes.substr(0, cut);
            void* s = surfTestStream(&part);
            std::vector<KxTagItem> back;
            bool ok = surfTestReadTags(r.clid, s, &part, &arena.alloc, &back);
            KxObjectDelete(s);
            if (!ok) continue;
            ASSERT_LT(back.size(), tags.size()) << "cut at " << cut;
            RecRender rec;
            int64_t result = KxSendClassMsgA3(r.clid, KxRM_CREATE, tpAddr(rec.obj()), 0, back.data());
            EXPECT_TRUE(rec.balanced()) << "cut at " << cut << ": " << result;
        }
    }
}

namespace {

// A renderer that makes the volumes it is sent (levels and surfaces are only counted), so that the
// converters' output can be asked inside tests.
constexpr uint32_t tpMakerClass = 900710;

struct TpMade {
    uint32_t method;
    uint32_t clid;
    void* obj;
    int64_t type, invert; // of a level
    bool nested;          // made inside a surface: one of its trims
};

struct TpMaker {
    std::vector<TpMade> made;
    void* self = nullptr;
    int surfaces = 0; // open surfaces

    static int64_t dispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
        if (method < 1000) return KxInheritA3(cl, obj, method, p1, p2, args);
        TpMaker* m = *static_cast<TpMaker**>(KxInstData(cl, obj));
        auto* tags = static_cast<KxTagItem*>(args);
        switch (method) {
        case KxFRM_BEGINTRIM:
        case KxFRM_BEGINVOLUME:
        case KxFRM_BEGINSURFACE: {
            auto clid = uint32_t(p1);
            void* o = nullptr;
            if (clid != KxCLID_FRLEVEL && method != KxFRM_BEGINSURFACE) {
                o = KxObjectCreateA(clid, tags);
                if (!o) return 0;
            }
            m->made.push_back({method, clid, o, KxTagVal(tags, KxFRLA_Type, -1),
                               KxTagVal(tags, KxFROA_Invert, 0), m->surfaces > 0});
            if (method == KxFRM_BEGINSURFACE) m->surfaces++;
            return 1;
        }
        case KxFRM_ENDSURFACE: m->surfaces--; return 1;
        case KxFRM_GETTRANSFORM: return 0;
        case KxFRM_CREATECOMPOUND: {
            KxClass* target = KxClassFind(uint32_t(p1));
            return target ? target->hdr.dispatcher(target, target, KxRM_CREATE,
                                                   reinterpret_cast<intptr_t>(obj), 0, args)
                          : 0;
        }
        default: return 1;
        }
    }
    TpMaker() {
        KxClass* cl = KxClassCreate(KxCLID_ROOT, tpMakerClass, dispatch, 8, KxRCA_Name, "tpmaker", KxTAG_END);
        self = KxObjectCreate(tpMakerClass, KxTAG_END);
        *static_cast<TpMaker**>(KxInstData(cl, self)) = this;
    }
    ~TpMaker() {
        for (TpMade& t : made)
            if (t.obj) KxObjectDelete(t.obj);
        KxObjectDelete(self);
    }
    // Trim pieces under an optional exclusive-or level: inside when an odd number of pieces say so,
    // then the level's invert.
    bool trimmed(double u, double v) const {
        KxVECTOR p{u, v, 0};
        bool in = false;
        int64_t levelInvert = 0;
        for (const TpMade& t : made) {
            if (t.clid == KxCLID_FRLEVEL) levelInvert = t.invert;
            if (t.obj && KxSendMsgA3(t.obj, KxFROM_ISINSIDE, 0, 0, &p)) in = !in;
        }
        return in != (levelInvert != 0);
    }
    // Every volume made contains the point (the solid of a pyramid and its closing half-space).
    bool solid(const KxVECTOR& p) const {
        int n = 0;
        for (const TpMade& t : made)
            if (t.obj && !t.nested) {
                n++;
                if (!KxSendMsgA3(t.obj, KxFROM_ISINSIDE, 0, 0, const_cast<KxVECTOR*>(&p))) return false;
            }
        return n > 0;
    }
};

// A circle of radius 0.2 about (cx, 0.5): four rational quarter arcs, closed.
TpCurve tpCircle(double cx) {
    double w = std::sqrt(0.5);
    TpCurve c;
    const double xs[] = {0.2, 0.2, 0, -0.2, -0.2, -0.2, 0, 0.2, 0.2},
                 ys[] = {0, 0.2, 0.2, 0.2, 0, -0.2, -0.2, -0.2, 0};
    for (int i = 0; i < 9; i++)
        c.pts.push_back({cx + xs[i], 0.5 + ys[i], 0, i % 2 ? w : 1});
    c.knots = {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1};
    return c;
}

} // namespace

// The converted pieces, made as real volumes, trim what the curve bounds, also across the seam of a
// wrapped parameter and with the invert flag on the level.
TEST_F(ConvTrimPmidTest, ConvertedTrimsContainWhatTheCurveBounds) {
    const TpCurve inner = tpCircle(0.5), seam = tpCircle(0.95);
    struct Row {
        const char* name;
        const TpCurve* curve;
        int64_t order;
        TpTags more;
        size_t pieces;
        std::vector<std::pair<KxVECTOR, bool>> points;
    } rows[] = {
        {"circle",
         &inner,
         3,
         {KxCTRCUA_Subdiv, 10},
         1,
         {{{0.5, 0.5, 0}, true}, {{0.65, 0.65, 0}, false}, {{0.1, 0.5, 0}, false}}},
        {"circle inverted",
         &inner,
         3,
         {KxCTRCUA_Subdiv, 10, KxCTRCUA_Invert, 1},
         1,
         {{{0.5, 0.5, 0}, false}, {{0.65, 0.65, 0}, true}}},
        {"across the seam",
         &seam,
         3,
         {KxCTRCUA_Subdiv, 10, KxCTRCUA_WrapU, 1, KxCTRCUA_Closed, 0},
         3,
         {{{0.95, 0.5, 0}, true},
          {{0.05, 0.5, 0}, true},
          {{0.13, 0.5, 0}, true},
          {{0.2, 0.5, 0}, false},
          {{0.5, 0.5, 0}, false},
          {{0.74, 0.5, 0}, false}}},
        {"across the seam inverted",
         &seam,
         3,
         {KxCTRCUA_Subdiv, 10, KxCTRCUA_WrapU, 1, KxCTRCUA_Closed, 0, KxCTRCUA_Invert, 1},
         3,
         {{{0.05, 0.5, 0}, false}, {{0.5, 0.5, 0}, true}}},
        {"polygon across the seam",
         &tpRectWrapped,
         2,
         {KxCTRCUA_WrapU, 1, KxCTRCUA_Closed, 1},
         3,
         {{{0.9, 0.4, 0}, true}, {{0.1, 0.4, 0}, true}, {{0.3, 0.4, 0}, false}, {{0.1, 0.7, 0}, false}}},
    };
    for (const Row& r : rows) {
        TpMaker maker;
        TpTags tags = tpCurveTags(*r.curve, r.order, r.more);
        tags.push_back(KxTAG_END);
        tags.push_back(0);
        ASSERT_EQ(KxSendClassMsgA3(KxCLID_CTRIMCURVE, KxRM_CREATE, tpAddr(maker.self), 0, tags.data()), 1)
            << r.name;
        EXPECT_EQ(maker.made.size(), r.pieces) << r.name;
        for (const auto& [p, want] : r.points)
            EXPECT_EQ(maker.trimmed(p.x, p.y), want) << r.name << " at " << p.x;
    }
}

// The pyramid volume and its closing half-space bound the solid pyramid.
TEST_F(ConvTrimPmidTest, PolymidVolumesBoundTheSolid) {
    struct Row {
        KxVECTOR p;
        bool inside, infiniteInside;
    } rows[] = {{{0, 0, 0.5}, true, true},       {{0, 0, -0.5}, false, true},
                {{0, 0, 1.5}, false, false},     {{0.3, 0.3, 0.3}, true, true},
                {{0.4, 0.4, 0.3}, false, false}, {{0.45, 0, 0.05}, true, true}};
    for (bool infinite : {false, true}) {
        TpMaker maker;
        TpTags tags = tpPmid(tpSquare, 4, tpApex,
                             {KxCPMA_Volume, 1, KxCPMA_NoBase, 1, KxCPMA_Infinite, infinite ? 1 : 0});
        tags.push_back(KxTAG_END);
        tags.push_back(0);
        ASSERT_EQ(KxSendClassMsgA3(KxCLID_CPOLYMID, KxRM_CREATE, tpAddr(maker.self), 0, tags.data()), 1);
        for (const Row& r : rows)
            EXPECT_EQ(maker.solid(r.p), infinite ? r.infiniteInside : r.inside)
                << (infinite ? "infinite " : "") << r.p.x << " " << r.p.y << " " << r.p.z;
    }
}
