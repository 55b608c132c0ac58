// Geometry items (balls, segments, ellipsoids, triangles, NURBS meshes) against the recording renderer:
// message streams and values, channel mappings and corner values, transform folding, refusals at
// every message, missing and bad input, and their tags through a byte stream.
#include <cmath>
#include <string>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxfrio.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"
#include "recrender.h"
#include "surftest.h"

namespace {

using ItTags = std::vector<KxTagItem>;

template <class T> int64_t itAddr(const T* p) {
    return reinterpret_cast<intptr_t>(p);
}

const KxVECTOR itCentres[2] = {{0, 0, 0}, {3, 0, 0}};
const double itRadii[2] = {0.5, 2};
const double itHalf = 0.5, itOne = 1, itZero = 0;
const KxVECTOR itStarts[1] = {{0, 0, 0}};
const KxVECTOR itEnds[1] = {{0, 0, 4}};
// Two ellipsoids: the second's second axis point is its centre.
const KxVECTOR itEll[8] = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 3},
                           {5, 0, 0}, {6, 0, 0}, {5, 0, 0}, {5, 0, 1}};
const KxVECTOR itTriPts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const int32_t itTriIdx[6] = {0, 1, 2, 0, 2, 3};
const int32_t itTriBad[6] = {0, 1, 2, 0, 2, 4};
const double itPhong = 0.2, itPhongTiny = 1e-6;

// Uniform clamped knots of an open curve of count points and order k.
std::vector<double> itKnots(int32_t count, int32_t k) {
    std::vector<double> kn;
    for (int32_t i = 0; i < k; i++)
        kn.push_back(0);
    for (int32_t i = 1; i < count - k + 1; i++)
        kn.push_back(i);
    for (int32_t i = 0; i < k; i++)
        kn.push_back(count - k + 1);
    return kn;
}
// A flat net in z = 0 (or bent by z = bend * x * x) over [0, count - 1]^2 with equal weights.
std::vector<KxVECTOR4> itNet(int32_t cu, int32_t cv, double bend = 0, double w = 1) {
    std::vector<KxVECTOR4> p;
    for (int32_t j = 0; j < cv; j++)
        for (int32_t i = 0; i < cu; i++)
            p.push_back({double(i), double(j), bend * i * i, w});
    return p;
}

struct ItNurbs {
    std::vector<KxVECTOR4> points;
    std::vector<double> ku, kv;
    ItTags tags;
    ItNurbs(int32_t cu, int32_t cv, int32_t k, int32_t quality = 2) {
        points = itNet(cu, cv);
        ku = itKnots(cu, k);
        kv = itKnots(cv, k);
        tags = {{KxCNUA_Points, 0, itAddr(points.data())},
                {KxCNUA_OrderU, 0, k},
                {KxCNUA_OrderV, 0, k},
                {KxCNUA_CountU, 0, cu},
                {KxCNUA_CountV, 0, cv},
                {KxCNUA_KnotsU, 0, itAddr(ku.data())},
                {KxCNUA_KnotsV, 0, itAddr(kv.data())},
                {KxCNUA_TrimOperation, 0, 1},
                {KxCNUA_Quality, 0, quality}};
    }
    ItTags list() const {
        ItTags t = tags;
        t.push_back({KxTAG_END, 0, 0});
        return t;
    }
};

struct ItCase {
    const char* name;
    uint32_t clid;
    ItTags tags;
    const char* stream;
    int64_t result;
};

class ItemsTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterColorChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterCBallsClass(app_), 1);
        ASSERT_EQ(KxRegisterC2PClass(app_), 1);
        ASSERT_EQ(KxRegisterCEllsClass(app_), 1);
        ASSERT_EQ(KxRegisterCTrianglesClass(app_), 1);
        ASSERT_EQ(KxRegisterCNumeshClass(app_), 1);
    }
    int64_t send(RecRender& rec, uint32_t clid, ItTags tags) {
        tags.push_back({KxTAG_END, 0, 0});
        return KxSendClassMsgA3(clid, KxRM_CREATE, itAddr(rec.obj()), itAddr(&arena_.alloc), tags.data());
    }
    static void kinds(RecRender& rec) {
        for (uint32_t t :
             {KxSBALLA_Center, KxSCYLA_Center, KxSCYLA_A, KxSCONEA_Center, KxSCONEA_A, KxVHSPA_Center,
              KxVHSPA_Direction, KxVSLA_Center, KxVSLA_Direction, KxSELL2A_Center, KxSELL2A_A, KxSELL2A_B,
              KxSELL2A_C, KxFRMCHNA_Value, KxSCOMTRIA_VertexA, KxSCOMTRIA_VertexB, KxSCOMTRIA_VertexC})
            rec.kind(t, RecTagKind::Vector);
        for (uint32_t t :
             {KxSBALLA_R, KxSCYLA_R, KxSCONEA_R, KxPHGMAPA_Angle, KxSBS3A_UOffset, KxSBS3A_VOffset,
              KxSBS3A_UScale, KxSBS3A_VScale, KxSRBEZA_UOffset, KxSRBEZA_VOffset, KxSRBEZA_UScale,
              KxSRBEZA_VScale, KxSBS3A_MaxDisplacement, KxSRBEZA_MaxDisplacement})
            rec.kind(t, RecTagKind::Float);
        rec.kind(KxFRMCHNA_Channel, RecTagKind::String);
        rec.kind(KxSURFA_Mask, RecTagKind::Points, KxSURFA_MaskPoints);
    }
    std::vector<ItCase> cases() {
        static ItNurbs cubic(4, 4, 4), q3(4, 4, 4, 3), bilinear(2, 2, 2), wide(7, 5, 4);
        static ItNurbs one(2, 2, 2);
        static bool once = false;
        if (!once) {
            one.tags[3].value = 1; // CountU = 1
            once = true;
        }
        ItTags noCount = cubic.tags;
        noCount.erase(noCount.begin() + 3);
        return {
            {"balls",
             KxCLID_CBALLS,
             {{KxCBALLA_Centers, 0, itAddr(itCentres)}, {KxCBALLA_Count, 0, 2}},
             "BS407 ES BS407 ES",
             1},
            {"ballsNone",
             KxCLID_CBALLS,
             {{KxCBALLA_Centers, 0, itAddr(itCentres)}, {KxCBALLA_Count, 0, 0}},
             "",
             1},
            {"ballsNoCentres", KxCLID_CBALLS, {{KxCBALLA_Count, 0, 2}}, "", 1},
            {"ballsNegative",
             KxCLID_CBALLS,
             {{KxCBALLA_Centers, 0, itAddr(itCentres)}, {KxCBALLA_Count, 0, -2}},
             "",
             0},
            {"capsule",
             KxCLID_C2P,
             {{KxC2PA_Starts, 0, itAddr(itStarts)},
              {KxC2PA_Ends, 0, itAddr(itEnds)},
              {KxC2PA_Count, 0, 1},
              {KxC2PA_StartRadius, 0, itAddr(&itHalf)},
              {KxC2PA_EndRadius, 0, itAddr(&itHalf)}},
             "GT BS407 BV417 EV ES BS407 BV417 EV ES BS465 BV444 EV ES",
             1},
            {"coneToEnd",
             KxCLID_C2P,
             {{KxC2PA_Starts, 0, itAddr(itStarts)},
              {KxC2PA_Ends, 0, itAddr(itEnds)},
              {KxC2PA_Count, 0, 1},
              {KxC2PA_StartRadius, 0, itAddr(&itOne)},
              {KxC2PA_EndRadius, 0, itAddr(&itZero)}},
             "GT BS407 BV417 EV ES BS770 BV444 EV ES",
             1},
            {"segmentWithoutLength",
             KxCLID_C2P,
             {{KxC2PA_Starts, 0, itAddr(itStarts)}, {KxC2PA_Ends, 0, itAddr(itStarts)}, {KxC2PA_Count, 0, 1}},
             "GT",
             1},
            {"segmentWithoutRadii",
             KxCLID_C2P,
             {{KxC2PA_Starts, 0, itAddr(itStarts)},
              {KxC2PA_Ends, 0, itAddr(itEnds)},
              {KxC2PA_Count, 0, 1},
              {KxC2PA_StartRadius, 0, itAddr(&itZero)},
              {KxC2PA_EndRadius, 0, itAddr(&itZero)}},
             "GT",
             1},
            {"segmentsNoEnds",
             KxCLID_C2P,
             {{KxC2PA_Starts, 0, itAddr(itStarts)}, {KxC2PA_Count, 0, 1}},
             "",
             1},
            {"ellipsoids",
             KxCLID_CELLS,
             {{KxCELLA_Points, 0, itAddr(itEll)}, {KxCELLA_Count, 0, 2}},
             "GT BS412 ES",
             1},
            {"triangles",
             KxCLID_CTRIANGLES,
             {{KxCTRIA_Points, 0, itAddr(itTriPts)},
              {KxCTRIA_Indices, 0, itAddr(itTriIdx)},
              {KxCTRIA_PointCount, 0, 4},
              {KxCTRIA_TriangleCount, 0, 2},
              {KxCTRIA_MappingValue, 0, itAddr(&itPhong)}},
             "BM1552 EM PA BS2354 ES BS2354 ES",
             1},
            {"trianglesTinyMapping",
             KxCLID_CTRIANGLES,
             {{KxCTRIA_Points, 0, itAddr(itTriPts)},
              {KxCTRIA_Indices, 0, itAddr(itTriIdx)},
              {KxCTRIA_PointCount, 0, 4},
              {KxCTRIA_TriangleCount, 0, 1},
              {KxCTRIA_MappingValue, 0, itAddr(&itPhongTiny)}},
             "PA BS2354 ES",
             1},
            {"trianglesNoIndices",
             KxCLID_CTRIANGLES,
             {{KxCTRIA_Points, 0, itAddr(itTriPts)},
              {KxCTRIA_PointCount, 0, 4},
              {KxCTRIA_TriangleCount, 0, 2}},
             "",
             1},
            {"trianglesBadIndex",
             KxCLID_CTRIANGLES,
             {{KxCTRIA_Points, 0, itAddr(itTriPts)},
              {KxCTRIA_Indices, 0, itAddr(itTriBad)},
              {KxCTRIA_PointCount, 0, 4},
              {KxCTRIA_TriangleCount, 0, 2}},
             "",
             0},
            {"nurbsCubic", KxCLID_CNUMESH, cubic.tags, "GT BM1552 EM BS440 ES", 1},
            {"nurbsQuality3", KxCLID_CNUMESH, q3.tags, "GT BM1552 EM BS494 ES", 1},
            {"nurbsBilinear", KxCLID_CNUMESH, bilinear.tags, "GT BS494 ES", 1},
            {"nurbsSpans", KxCLID_CNUMESH, wide.tags,
             "GT BM1552 EM BS440 ES BS440 ES BS440 ES BS440 ES BS440 ES BS440 ES BS440 ES BS440 ES", 1},
            {"nurbsOneColumn", KxCLID_CNUMESH, one.tags, "", 1},
            {"nurbsWithoutCountU", KxCLID_CNUMESH, noCount, "", 0},
        };
    }
};

void itNear(const KxVECTOR& got, const KxVECTOR& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

} // namespace

TEST_F(ItemsTest, EachCaseSendsItsStream) {
    for (const ItCase& c : cases()) {
        RecRender rec;
        EXPECT_EQ(send(rec, c.clid, c.tags), c.result) << c.name;
        EXPECT_EQ(rec.stream(), c.stream) << c.name;
        EXPECT_TRUE(rec.balanced()) << c.name;
    }
}

// A refusal at any message closes what was opened and answers 0 (a refused GETTRANSFORM only means
// that no transform is current); with and without a transform around the item.
TEST_F(ItemsTest, RefusalAtEveryMessageLeavesTheStacksBalanced) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 1, 2, 3);
    for (const ItCase& c : cases()) {
        if (c.result != 1) continue;
        for (bool outer : {false, true}) {
            RecRender probe;
            if (outer) probe.outerTransform(shift);
            ASSERT_EQ(send(probe, c.clid, c.tags), 1) << c.name;
            int total = int(probe.msgs().size());
            for (int n = 1; n <= total; n++) {
                RecRender rec;
                if (outer) rec.outerTransform(shift);
                rec.refuseAt(n);
                uint32_t refused = probe.msgs()[size_t(n - 1)].method;
                int64_t want = refused == KxFRM_GETTRANSFORM ? 1 : 0;
                EXPECT_EQ(send(rec, c.clid, c.tags), want)
                    << c.name << " refused at " << n << ": " << rec.stream();
                bool end = refused == KxFRM_ENDSURFACE || refused == KxFRM_ENDVOLUME ||
                           refused == KxFRM_ENDMAPPING || refused == KxFRM_ENDTRANSFORM;
                if (!end)
                    EXPECT_TRUE(rec.balanced()) << c.name << " refused at " << n << ": " << rec.stream();
                if (want == 0) {
                    // Nothing follows the refusal but the ends owed.
                    for (size_t k = size_t(n); k < rec.msgs().size(); k++) {
                        uint32_t m = rec.msgs()[k].method;
                        EXPECT_TRUE(m == KxFRM_ENDSURFACE || m == KxFRM_ENDVOLUME || m == KxFRM_ENDTRANSFORM)
                            << c.name << " refused at " << n << ": " << rec.stream();
                    }
                }
            }
        }
    }
}

TEST_F(ItemsTest, BallsTakeTheirRadiiOrTheDefault) {
    struct Row {
        bool single, array;
        double want0, want1;
    } rows[] = {{false, false, 0.01, 0.01}, {true, false, 1, 1}, {true, true, 0.5, 2}};
    for (const Row& r : rows) {
        ItTags tags{{KxCBALLA_Centers, 0, itAddr(itCentres)}, {KxCBALLA_Count, 0, 2}};
        if (r.single) tags.push_back({KxCBALLA_Radius, 0, itAddr(&itOne)});
        if (r.array) tags.push_back({KxCBALLA_Radii, 0, itAddr(itRadii)});
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, KxCLID_CBALLS, tags), 1);
        auto s = rec.of(KxFRM_BEGINSURFACE);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_DOUBLE_EQ(s[0]->dbl(KxSBALLA_R), r.want0);
        EXPECT_DOUBLE_EQ(s[1]->dbl(KxSBALLA_R), r.want1);
        itNear(s[1]->vec(KxSBALLA_Center), itCentres[1], "centre");
    }
}

TEST_F(ItemsTest, SegmentsBecomeCapsAndATrimmedBody) {
    struct Row {
        double r0, r1;
        uint32_t body;
        int caps;
        KxVECTOR apex;
        double slope; // cone radius per unit length, or the cylinder's radius
    } rows[] = {{0.5, 0.5, KxCLID_SCYLINDER, 2, {}, 0.5},
                {1, 0, KxCLID_SCONE, 1, {0, 0, 4}, 0.25},
                {0, 1, KxCLID_SCONE, 1, {0, 0, 0}, 0.25},
                {1, 3, KxCLID_SCONE, 2, {0, 0, -2}, 0.5}};
    for (const Row& r : rows) {
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, KxCLID_C2P,
                       {{KxC2PA_Starts, 0, itAddr(itStarts)},
                        {KxC2PA_Ends, 0, itAddr(itEnds)},
                        {KxC2PA_Count, 0, 1},
                        {KxC2PA_StartRadius, 0, itAddr(&r.r0)},
                        {KxC2PA_EndRadius, 0, itAddr(&r.r1)}}),
                  1);
        auto s = rec.of(KxFRM_BEGINSURFACE);
        ASSERT_EQ(int(s.size()), r.caps + 1) << r.r0 << " " << r.r1;
        const RecMsg* body = s.back();
        EXPECT_EQ(body->p1, int64_t(r.body));
        if (r.body == KxCLID_SCONE) {
            itNear(body->vec(KxSCONEA_Center), r.apex, "apex");
            itNear(body->vec(KxSCONEA_A), {0, 0, 1}, "axis");
            EXPECT_NEAR(body->dbl(KxSCONEA_R), r.slope, 1e-12);
        } else {
            EXPECT_NEAR(body->dbl(KxSCYLA_R), r.slope, 1e-12);
            itNear(body->vec(KxSCYLA_A), {0, 0, 1}, "axis");
        }
        EXPECT_EQ(body->val(KxSURFA_MaskPoints), 8);
        auto v = rec.of(KxFRM_BEGINVOLUME);
        ASSERT_EQ(int(v.size()), r.caps + 1);
        const RecMsg* slab = v.back();
        EXPECT_EQ(slab->p1, int64_t(KxCLID_VSLICE));
        itNear(slab->vec(KxVSLA_Direction), {0, 0, 4}, "slab");
        if (r.r0 > 1e-8) {
            itNear(v[0]->vec(KxVHSPA_Direction), {0, 0, -1}, "start cap faces back");
            itNear(s[0]->vec(KxSBALLA_Center), {0, 0, 0}, "start cap");
        }
        if (r.r1 > 1e-8) itNear(v[size_t(r.caps - 1)]->vec(KxVHSPA_Direction), {0, 0, 1}, "end cap faces on");
    }
}

// Segments and ellipsoids arrive in world coordinates under the inverse of the current transform.
TEST_F(ItemsTest, SegmentsAndEllipsoidsFoldTheTransform) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 5, 0, 0);
    RecRender seg;
    kinds(seg);
    seg.outerTransform(shift);
    ASSERT_EQ(
        send(seg, KxCLID_C2P,
             {{KxC2PA_Starts, 0, itAddr(itStarts)}, {KxC2PA_Ends, 0, itAddr(itEnds)}, {KxC2PA_Count, 0, 1}}),
        1);
    EXPECT_EQ(seg.stream(), "GT BT BS407 BV417 EV ES BS407 BV417 EV ES BS465 BV444 EV ES ET");
    itNear(seg.of(KxFRM_BEGINSURFACE).back()->vec(KxSCYLA_Center), {5, 0, 0}, "body");
    itNear(seg.of(KxFRM_BEGINSURFACE)[1]->vec(KxSBALLA_Center), {5, 0, 4}, "end cap");
    EXPECT_NEAR(seg.of(KxFRM_BEGINSURFACE).back()->dbl(KxSCYLA_R), 0.01, 1e-15);
    EXPECT_TRUE(seg.balanced());

    RecRender ell;
    kinds(ell);
    ell.outerTransform(shift);
    ASSERT_EQ(send(ell, KxCLID_CELLS, {{KxCELLA_Points, 0, itAddr(itEll)}, {KxCELLA_Count, 0, 2}}), 1);
    EXPECT_EQ(ell.stream(), "GT BT BS412 ES ET");
    const RecMsg* s = ell.of(KxFRM_BEGINSURFACE).at(0);
    itNear(s->vec(KxSELL2A_Center), {5, 0, 0}, "centre");
    itNear(s->vec(KxSELL2A_A), {2, 0, 0}, "a");
    itNear(s->vec(KxSELL2A_B), {0, 1, 0}, "b");
    itNear(s->vec(KxSELL2A_C), {0, 0, 3}, "c");
    EXPECT_EQ(itEll[0].x, 0.0) << "the caller's points stay untouched";
}

// One channel mapping per channel and element, with the element's first value; a one-component
// channel's last value is copied, never read past.
TEST_F(ItemsTest, ChannelValuesBecomeMappings) {
    std::vector<double> turbidity{0.25, 0.75};
    std::vector<double> colour{1, 0, 0, 0, 1, 0};
    int32_t types[2] = {int32_t(KxCLID_TURBIDITYCHANNEL), int32_t(KxCLID_COLORCHANNEL)};
    char n0[] = "Turbidity", n1[] = "Color";
    char* names[2] = {n0, n1};
    double* values[2] = {turbidity.data(), colour.data()};
    KxPointChannelDesc desc{2, types, names, values, nullptr, nullptr, nullptr, 2};
    RecRender rec;
    kinds(rec);
    ASSERT_EQ(send(rec, KxCLID_CBALLS,
                   {{KxCBALLA_Centers, 0, itAddr(itCentres)},
                    {KxCBALLA_Count, 0, 2},
                    {KxFRSURFA_PointChannels, 0, itAddr(&desc)}}),
              1);
    EXPECT_EQ(rec.stream(), "BS407 BM452 EM BM452 EM ES BS407 BM452 EM BM452 EM ES");
    auto maps = rec.of(KxFRM_BEGINMAPPING);
    ASSERT_EQ(maps.size(), 4u);
    struct Want {
        const char* name;
        KxVECTOR value;
    } want[4] = {
        {"Turbidity", {0.25, 0, 0}}, {"Color", {1, 0, 0}}, {"Turbidity", {0.75, 0, 0}}, {"Color", {0, 1, 0}}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(maps[i]->find(KxFRMCHNA_Channel)->text, want[i].name);
        itNear(maps[i]->vec(KxFRMCHNA_Value), want[i].value, want[i].name);
        EXPECT_EQ(maps[i]->val(KxFRMA_SrcBaseClass), int64_t(KxCLID_FRMATBASE));
        EXPECT_EQ(maps[i]->val(KxFRMA_Priority), 1);
    }
    // Segments: two values per segment, the mapping takes the start's.
    std::vector<double> ends{0.1, 0.9};
    double* segValues[1] = {ends.data()};
    KxPointChannelDesc segDesc{1, types, names, segValues, nullptr, nullptr, nullptr, 2};
    RecRender seg;
    kinds(seg);
    ASSERT_EQ(send(seg, KxCLID_C2P,
                   {{KxC2PA_Starts, 0, itAddr(itStarts)},
                    {KxC2PA_Ends, 0, itAddr(itEnds)},
                    {KxC2PA_Count, 0, 1},
                    {KxFRSURFA_PointChannels, 0, itAddr(&segDesc)}}),
              1);
    for (const RecMsg* m : seg.of(KxFRM_BEGINMAPPING))
        EXPECT_DOUBLE_EQ(m->vec(KxFRMCHNA_Value).x, 0.1);
    EXPECT_EQ(seg.of(KxFRM_BEGINMAPPING).size(), 3u) << "two caps and the body";
}

TEST_F(ItemsTest, TrianglesShareTheRenderersPointsAndCarryCornerData) {
    KxVECTOR normals[6];
    double uvs[12];
    for (int i = 0; i < 6; i++)
        normals[i] = {0, 0, double(i + 1)};
    for (int i = 0; i < 12; i++)
        uvs[i] = i * 0.1;
    std::vector<double> temp{10, 11, 12, 13};
    int32_t types[1] = {int32_t(KxCLID_TURBIDITYCHANNEL)};
    double* values[1] = {temp.data()};
    KxPointChannelDesc desc{1, types, nullptr, values, nullptr, nullptr, nullptr, 4};
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 0, 0, 7);
    RecRender rec;
    kinds(rec);
    rec.outerTransform(shift);
    ASSERT_EQ(send(rec, KxCLID_CTRIANGLES,
                   {{KxCTRIA_Points, 0, itAddr(itTriPts)},
                    {KxCTRIA_Indices, 0, itAddr(itTriIdx)},
                    {KxCTRIA_PointCount, 0, 4},
                    {KxCTRIA_TriangleCount, 0, 2},
                    {KxCTRIA_Normals, 0, itAddr(normals)},
                    {KxCTRIA_UVs, 0, itAddr(uvs)},
                    {KxCTRIA_Flag, 0, 1},
                    {KxFRSURFA_PointChannels, 0, itAddr(&desc)}}),
              1);
    EXPECT_EQ(rec.stream(), "PA BS2354 ES BS2354 ES") << "no transform of its own";
    auto s = rec.of(KxFRM_BEGINSURFACE);
    ASSERT_EQ(s.size(), 2u);
    for (size_t t = 0; t < 2; t++) {
        for (int k = 0; k < 3; k++) {
            KxVECTOR p = itTriPts[itTriIdx[3 * t + k]];
            itNear(s[t]->vec(KxSCOMTRIA_VertexA + uint32_t(k)), {p.x, p.y, p.z + 7},
                   "corner in the renderer's copy");
        }
        EXPECT_EQ(s[t]->val(KxSCOMTRIA_Normals), itAddr(normals + 3 * t));
        EXPECT_EQ(s[t]->val(KxSCOMTRIA_UV), itAddr(uvs + 6 * t));
        EXPECT_EQ(s[t]->val(KxSCOMTRIA_OneSided), 1);
        auto* attrs = reinterpret_cast<const KxPointRenderAttrs*>(s[t]->val(KxFRSURFA_PointRenderAttrs));
        ASSERT_NE(attrs, nullptr);
        ASSERT_NE(attrs->common, nullptr);
        EXPECT_EQ(attrs->common->count, 1);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(attrs->values[0][k], temp[size_t(itTriIdx[3 * t + k])]);
    }
    EXPECT_EQ(reinterpret_cast<const KxPointRenderAttrs*>(s[0]->val(KxFRSURFA_PointRenderAttrs))->common,
              reinterpret_cast<const KxPointRenderAttrs*>(s[1]->val(KxFRSURFA_PointRenderAttrs))->common)
        << "one point render data for the set";
}

TEST_F(ItemsTest, NurbsPatchClassAndPhongAngle) {
    struct Row {
        int32_t cu, cv, k, quality;
        double weightStep; // added to every weight after the first
        bool noPhong;
        uint32_t surface;
        double angle; // 0: no mapping
    } rows[] = {
        {4, 4, 4, 2, 0, false, KxCLID_SCUBICBSPLINE, 4.0 / 128},
        {4, 4, 4, 3, 0, false, KxCLID_SRATBEZIER, 4.0 / (16 * 27)},
        {4, 4, 4, 2, 1e-9, false, KxCLID_SCUBICBSPLINE, 4.0 / 128},
        {4, 4, 4, 2, 1e-7, false, KxCLID_SRATBEZIER, 4.0 / 128},
        {4, 4, 4, 2, 0, true, KxCLID_SCUBICBSPLINE, 0},
        {3, 3, 3, 1, 0, false, KxCLID_SRATBEZIER, 0.3},
        {100, 100, 4, 2, 0, false, KxCLID_SCUBICBSPLINE, 5e-5},
        {400, 400, 4, 2, 0, false, KxCLID_SCUBICBSPLINE, 0},
        {2, 2, 2, 2, 0, false, KxCLID_SRATBEZIER, 0},
        {4, 4, 4, 200, 0, false, KxCLID_SRATBEZIER, 0},
    };
    for (const Row& r : rows) {
        ItNurbs net(r.cu, r.cv, r.k, r.quality);
        for (size_t i = 1; i < net.points.size(); i++)
            net.points[i].w += r.weightStep;
        if (r.noPhong) net.tags.push_back({KxCNUA_NoPhongCorrection, 0, 1});
        RecRender rec;
        kinds(rec);
        std::string what =
            std::to_string(r.cu) + "x" + std::to_string(r.cv) + " q" + std::to_string(r.quality);
        ASSERT_EQ(send(rec, KxCLID_CNUMESH, net.tags), 1) << what;
        auto s = rec.of(KxFRM_BEGINSURFACE);
        ASSERT_FALSE(s.empty()) << what;
        EXPECT_EQ(s[0]->p1, int64_t(r.surface)) << what;
        auto maps = rec.of(KxFRM_BEGINMAPPING);
        if (r.angle == 0) {
            EXPECT_TRUE(maps.empty()) << what;
        } else {
            ASSERT_EQ(maps.size(), 1u) << what;
            EXPECT_EQ(maps[0]->p1, int64_t(KxCLID_PHGMAP));
            EXPECT_NEAR(maps[0]->dbl(KxPHGMAPA_Angle), r.angle, 1e-15) << what;
        }
        if (r.surface == KxCLID_SRATBEZIER) {
            EXPECT_EQ(s[0]->val(KxSRBEZA_UCount), r.k);
            EXPECT_EQ(s[0]->val(KxSRBEZA_VCount), r.k);
            EXPECT_EQ(s[0]->val(KxSRBEZA_Subdivision), r.quality);
        }
    }
}

// Patches tile the unit square by the knot spans; trim operations arrive remapped.
TEST_F(ItemsTest, NurbsPatchesTileTheUnitSquare) {
    ItNurbs net(5, 4, 4);
    net.ku = {0, 0, 0, 0, 1, 4, 4, 4, 4};
    net.tags[5].value = itAddr(net.ku.data());
    for (int64_t op : {0, 1, 2, 3}) {
        net.tags[7].value = op;
        RecRender rec;
        kinds(rec);
        ASSERT_EQ(send(rec, KxCLID_CNUMESH, net.tags), 1);
        auto s = rec.of(KxFRM_BEGINSURFACE);
        ASSERT_EQ(s.size(), 2u);
        EXPECT_DOUBLE_EQ(s[0]->dbl(KxSBS3A_UOffset), 0);
        EXPECT_DOUBLE_EQ(s[0]->dbl(KxSBS3A_UScale), 0.25);
        EXPECT_DOUBLE_EQ(s[1]->dbl(KxSBS3A_UOffset), 0.25);
        EXPECT_DOUBLE_EQ(s[1]->dbl(KxSBS3A_UScale), 0.75);
        EXPECT_DOUBLE_EQ(s[1]->dbl(KxSBS3A_VOffset), 0);
        EXPECT_DOUBLE_EQ(s[1]->dbl(KxSBS3A_VScale), 1);
        int64_t want = op == 0 ? 2 : op == 2 ? 0 : op;
        EXPECT_EQ(s[0]->val(KxSURFA_TrimOperation), want) << op;
    }
}

TEST_F(ItemsTest, NurbsClosedDirectionsAndDisplacement) {
    // Closed in U with 8 points of order 4: 8 spans, 15 knots.
    ItNurbs net(8, 4, 4);
    net.ku.clear();
    for (int i = 0; i < 15; i++)
        net.ku.push_back(i);
    net.tags[5].value = itAddr(net.ku.data());
    net.tags.push_back({KxCNUA_ClosedU, 0, 1});
    double disp = 0.5;
    net.tags.push_back({KxCNUA_MaxDisplacement, 0, itAddr(&disp)});
    RecRender rec;
    kinds(rec);
    ASSERT_EQ(send(rec, KxCLID_CNUMESH, net.tags), 1);
    auto s = rec.of(KxFRM_BEGINSURFACE);
    ASSERT_EQ(s.size(), 8u);
    EXPECT_NEAR(rec.of(KxFRM_BEGINMAPPING).at(0)->dbl(KxPHGMAPA_Angle), 8.0 / (8 * 4 * 8), 1e-15);
    for (size_t i = 0; i < 8; i++) {
        EXPECT_NEAR(s[i]->dbl(KxSBS3A_UOffset), i / 8.0, 1e-12);
        EXPECT_NEAR(s[i]->dbl(KxSBS3A_MaxDisplacement), 0.5, 0);
    }
}

// Point channels reach every patch as its four corner values; periodic components do not jump by a
// period between the corners of one patch.
TEST_F(ItemsTest, NurbsPointChannelsAtThePatchCorners) {
    ItNurbs net(5, 4, 2); // order 2: the Bezier grid is the net, 4 x 3 patches
    std::vector<double> uv, temp;
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 5; i++) {
            uv.push_back(std::fmod(0.3 * i + 0.95, 1.0)); // wraps between columns 0 and 1
            uv.push_back(0);
            uv.push_back(0);
            temp.push_back(10 * j + i);
        }
    int32_t types[2] = {int32_t(KxCLID_COLORCHANNEL), int32_t(KxCLID_TURBIDITYCHANNEL)};
    double* values[2] = {uv.data(), temp.data()};
    uint8_t masks[2] = {1, 0};
    KxVECTOR bases[2] = {{0, 0, 0}, {0, 0, 0}}, periods[2] = {{1, 1, 1}, {1, 1, 1}};
    KxPointChannelDesc desc{2, types, nullptr, values, masks, bases, periods, 20};
    net.tags.push_back({KxFRSURFA_PointChannels, 0, itAddr(&desc)});
    RecRender rec;
    ASSERT_EQ(send(rec, KxCLID_CNUMESH, net.tags), 1);
    auto s = rec.of(KxFRM_BEGINSURFACE);
    ASSERT_EQ(s.size(), 12u);
    for (size_t p = 0; p < 12; p++) {
        int su = int(p % 4), sv = int(p / 4);
        auto* attrs = reinterpret_cast<const KxPointRenderAttrs*>(s[p]->val(KxFRSURFA_PointRenderAttrs));
        ASSERT_NE(attrs, nullptr);
        const double* t = attrs->values[1];
        EXPECT_EQ(t[0], 10 * sv + su);
        EXPECT_EQ(t[1], 10 * sv + su + 1);
        EXPECT_EQ(t[2], 10 * (sv + 1) + su);
        EXPECT_EQ(t[3], 10 * (sv + 1) + su + 1);
        const double* c = attrs->values[0];
        EXPECT_NEAR(c[3] - c[0], 0.3, 1e-9) << "u corners of patch " << p;
        EXPECT_NEAR(c[9] - c[6], 0.3, 1e-9) << "u corners of patch " << p;
    }
}

// Required tags missing or arrays shorter than the counts: 0, a report naming it, nothing sent.
TEST_F(ItemsTest, MissingOrBadInputFailsWithNothingSent) {
    ItNurbs net(4, 4, 4);
    std::vector<ItTags> nurbsMissing;
    for (uint32_t tag : {KxCNUA_CountU, KxCNUA_CountV, KxCNUA_KnotsU, KxCNUA_KnotsV, KxCNUA_TrimOperation}) {
        ItTags t;
        for (const KxTagItem& i : net.tags)
            if (i.tag != tag) t.push_back(i);
        nurbsMissing.push_back(t);
    }
    std::vector<double> descending{0, 0, 0, 0, -1, -1, -1, -1};
    ItTags badKnots = net.tags;
    badKnots[5].value = itAddr(descending.data());
    ItTags bigOrder = net.tags;
    bigOrder[1].value = 12;
    bigOrder[2].value = 12;
    bigOrder[3].value = 12;
    bigOrder[4].value = 12;
    // Arrays read from a stream: element count + 1 in the spare word.
    ItTags shortPoints = net.tags;
    shortPoints[0].pad = 15 + 1;
    ItTags shortKnots = net.tags;
    shortKnots[6].pad = 7 + 1;
    std::vector<double> few{1};
    int32_t types[1] = {int32_t(KxCLID_TURBIDITYCHANNEL)};
    double* values[1] = {few.data()};
    KxPointChannelDesc shortDesc{1, types, nullptr, values, nullptr, nullptr, nullptr, 1};
    ItTags shortChannels = net.tags;
    shortChannels.push_back({KxFRSURFA_PointChannels, 0, itAddr(&shortDesc)});
    KxTagItem shortCentres{KxCBALLA_Centers, 1 + 1, itAddr(itCentres)};
    struct Row {
        const char* name;
        uint32_t clid;
        ItTags tags;
        const char* report;
    } rows[] = {
        {"noCountU", KxCLID_CNUMESH, nurbsMissing[0], "KxCNUA_CountU"},
        {"noCountV", KxCLID_CNUMESH, nurbsMissing[1], "KxCNUA_CountV"},
        {"noKnotsU", KxCLID_CNUMESH, nurbsMissing[2], "KxCNUA_KnotsU"},
        {"noKnotsV", KxCLID_CNUMESH, nurbsMissing[3], "KxCNUA_KnotsV"},
        {"noTrimOperation", KxCLID_CNUMESH, nurbsMissing[4], "KxCNUA_TrimOperation"},
        {"knotsWithoutRange", KxCLID_CNUMESH, badKnots, "parameter range"},
        {"ordersAboveAPatch", KxCLID_CNUMESH, bigOrder, "127"},
        {"shortPoints", KxCLID_CNUMESH, shortPoints, "fewer points or knots"},
        {"shortKnots", KxCLID_CNUMESH, shortKnots, "fewer points or knots"},
        {"shortChannels", KxCLID_CNUMESH, shortChannels, "point channels of 1 points"},
        {"shortCentres", KxCLID_CBALLS, {shortCentres, {KxCBALLA_Count, 0, 2}}, "fewer centres"},
        {"shortSegments",
         KxCLID_C2P,
         {{KxC2PA_Starts, 1, itAddr(itStarts)}, {KxC2PA_Ends, 0, itAddr(itEnds)}, {KxC2PA_Count, 0, 1}},
         "fewer points"},
        {"shortEllipsoids",
         KxCLID_CELLS,
         {{KxCELLA_Points, 7 + 1, itAddr(itEll)}, {KxCELLA_Count, 0, 2}},
         "fewer than 4"},
        {"badIndex",
         KxCLID_CTRIANGLES,
         {{KxCTRIA_Points, 0, itAddr(itTriPts)},
          {KxCTRIA_Indices, 0, itAddr(itTriBad)},
          {KxCTRIA_PointCount, 0, 4},
          {KxCTRIA_TriangleCount, 0, 2}},
         "vertex index 4"},
        {"shortIndices",
         KxCLID_CTRIANGLES,
         {{KxCTRIA_Points, 0, itAddr(itTriPts)},
          {KxCTRIA_Indices, 5 + 1, itAddr(itTriIdx)},
          {KxCTRIA_PointCount, 0, 4},
          {KxCTRIA_TriangleCount, 0, 2}},
         "arrays shorter"},
        {"hugeCount",
         KxCLID_C2P,
         {{KxC2PA_Starts, 0, itAddr(itStarts)},
          {KxC2PA_Ends, 0, itAddr(itEnds)},
          {KxC2PA_Count, 0, 0x7fffffff}},
         "out of range"},
    };
    for (Row& r : rows) {
        reports_.clear();
        RecRender rec;
        EXPECT_EQ(send(rec, r.clid, r.tags), 0) << r.name;
        EXPECT_EQ(rec.stream(), "") << r.name;
        EXPECT_TRUE(reported(r.report)) << r.name << ": " << (reports_.empty() ? "" : reports_.back());
    }
}

// Every item's tags written to a byte stream and read back make the same message stream and values.
TEST_F(ItemsTest, TagsSurviveTheStream) {
    ItNurbs closed(8, 4, 4);
    closed.ku.clear();
    for (int i = 0; i < 15; i++)
        closed.ku.push_back(i * 0.5);
    closed.tags[5].value = itAddr(closed.ku.data());
    closed.tags.push_back({KxCNUA_ClosedU, 0, 1});
    double disp = 0.25;
    closed.tags.push_back({KxCNUA_MaxDisplacement, 0, itAddr(&disp)});
    closed.tags.push_back({KxCNUA_NoPhongCorrection, 0, 1});
    closed.tags.push_back({KxCNUA_InvertTrims, 0, 1});
    // Orders left to their defaults still send every knot.
    ItNurbs defaults(5, 4, 4);
    defaults.tags.erase(defaults.tags.begin() + 1, defaults.tags.begin() + 3);
    KxVECTOR normals[6] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    double uvs[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    ItNurbs open(7, 5, 4, 3);
    struct Row {
        const char* name;
        uint32_t clid;
        ItTags tags;
    } rows[] = {
        {"balls",
         KxCLID_CBALLS,
         {{KxCBALLA_Centers, 0, itAddr(itCentres)},
          {KxCBALLA_Count, 0, 2},
          {KxCBALLA_Radius, 0, itAddr(&itHalf)},
          {KxCBALLA_Radii, 0, itAddr(itRadii)}}},
        {"segments",
         KxCLID_C2P,
         {{KxC2PA_Count, 0, 1},
          {KxC2PA_Starts, 0, itAddr(itStarts)},
          {KxC2PA_Ends, 0, itAddr(itEnds)},
          {KxC2PA_StartRadius, 0, itAddr(&itOne)},
          {KxC2PA_EndRadii, 0, itAddr(&itHalf)}}},
        {"ellipsoids", KxCLID_CELLS, {{KxCELLA_Points, 0, itAddr(itEll)}, {KxCELLA_Count, 0, 2}}},
        {"triangles",
         KxCLID_CTRIANGLES,
         {{KxCTRIA_Points, 0, itAddr(itTriPts)},
          {KxCTRIA_Indices, 0, itAddr(itTriIdx)},
          {KxCTRIA_PointCount, 0, 4},
          {KxCTRIA_TriangleCount, 0, 2},
          {KxCTRIA_Normals, 0, itAddr(normals)},
          {KxCTRIA_UVs, 0, itAddr(uvs)},
          {KxCTRIA_Flag, 0, 1},
          {KxCTRIA_MappingValue, 0, itAddr(&itPhong)}}},
        {"nurbs", KxCLID_CNUMESH, open.tags},
        {"nurbsClosed", KxCLID_CNUMESH, closed.tags},
        {"nurbsDefaultOrders", KxCLID_CNUMESH, defaults.tags},
    };
    for (Row& r : rows) {
        ItTags list = r.tags;
        list.push_back({KxTAG_END, 0, 0});
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(surfTestWriteTags(r.clid, stream, list.data())) << r.name;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(r.clid, stream, &st, &arena_.alloc, &back)) << r.name;
        KxObjectDelete(stream);
        ASSERT_EQ(back.size(), list.size()) << r.name;
        back.pop_back();
        RecRender direct, read;
        kinds(direct);
        kinds(read);
        ASSERT_EQ(send(direct, r.clid, r.tags), 1) << r.name;
        ASSERT_EQ(send(read, r.clid, back), 1) << r.name;
        EXPECT_EQ(read.stream(), direct.stream()) << r.name;
        ASSERT_EQ(read.msgs().size(), direct.msgs().size());
        for (size_t m = 0; m < read.msgs().size(); m++) {
            const RecMsg& a = read.msgs()[m];
            const RecMsg& b = direct.msgs()[m];
            ASSERT_EQ(a.tags.size(), b.tags.size()) << r.name << " message " << m;
            for (size_t k = 0; k < a.tags.size(); k++) {
                EXPECT_EQ(a.tags[k].tag, b.tags[k].tag) << r.name;
                EXPECT_EQ(a.tags[k].data, b.tags[k].data) << r.name << " tag " << a.tags[k].tag;
            }
        }
    }
}

// A count that claims more than the stream's array held is refused when the item is made.
TEST_F(ItemsTest, StreamCountsAreBoundedByTheArraysRead) {
    ItTags written{{KxCBALLA_Centers, 0, itAddr(itCentres)}, {KxCBALLA_Count, 0, 2}, {KxTAG_END, 0, 0}};
    SurfTestStreamState st;
    void* stream = surfTestStream(&st);
    ASSERT_TRUE(surfTestWriteTags(KxCLID_CBALLS, stream, written.data()));
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_CBALLS, stream, &st, &arena_.alloc, &back));
    KxObjectDelete(stream);
    ASSERT_EQ(back[1].tag, KxCBALLA_Count);
    back[1].value = 3;
    RecRender rec;
    EXPECT_EQ(
        KxSendClassMsgA3(KxCLID_CBALLS, KxRM_CREATE, itAddr(rec.obj()), itAddr(&arena_.alloc), back.data()),
        0);
    EXPECT_EQ(rec.stream(), "");
    // Writing it again sends only the two centres that were read.
    SurfTestStreamState again;
    void* s2 = surfTestStream(&again);
    ASSERT_TRUE(surfTestWriteTags(KxCLID_CBALLS, s2, back.data()));
    KxObjectDelete(s2);
    EXPECT_EQ(again.bytes.size(), st.bytes.size());
}

TEST_F(ItemsTest, NurbsFoldsTheTransformAndOpensItsInverse) {
    KxMATRIX shift;
    KxMxIdentity(&shift);
    KxMxConcatTranslate(&shift, 5, 0, 0);
    ItNurbs net(4, 4, 4);
    RecRender rec;
    rec.outerTransform(shift);
    ASSERT_EQ(send(rec, KxCLID_CNUMESH, net.tags), 1);
    EXPECT_EQ(rec.stream(), "GT BT BM1552 EM BS440 ES ET");
    KxMATRIX both;
    KxMxConcat(&both, &shift, &rec.of(KxFRM_BEGINTRANSFORM).at(0)->matrix);
    KxMATRIX id;
    KxMxIdentity(&id);
    EXPECT_TRUE(KxMxAlmostEqual(&both, &id));
    EXPECT_EQ(net.points[0].x, 0.0) << "the caller's points stay untouched";
}

TEST_F(ItemsTest, ClassesRegisterOnceBelowTheGeometryItem) {
    struct Row {
        uint32_t clid;
        const char* name;
        int32_t (*registration)(KxApp*);
        uint32_t builtOn;
    } rows[] = {{KxCLID_CBALLS, "kxcballs", KxRegisterCBallsClass, KxCLID_SBALL},
                {KxCLID_C2P, "kxc2p", KxRegisterC2PClass, KxCLID_SCONE},
                {KxCLID_CELLS, "kxcells", KxRegisterCEllsClass, KxCLID_SELLIPSOID2},
                {KxCLID_CTRIANGLES, "kxctriangles", KxRegisterCTrianglesClass, KxCLID_SCOMTRI},
                {KxCLID_CNUMESH, "kxcnumes", KxRegisterCNumeshClass, KxCLID_SRATBEZIER}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.registration(app_), 1) << r.name;
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.name;
        EXPECT_STREQ(cl->hdr.name, r.name);
        EXPECT_EQ(cl->super->hdr.clid, KxCLID_FRSURFACE) << r.name;
        EXPECT_EQ(cl->ownSize, 0) << r.name;
        EXPECT_STREQ(cl->vendor, "Quendrel");
        EXPECT_STREQ(cl->catalog, "kxraytr");
        EXPECT_NE(KxClassFind(r.builtOn), nullptr) << r.name;
        EXPECT_NE(KxClassFind(KxCLID_FRMAPCHN), nullptr);
    }
    EXPECT_NE(KxClassFind(KxCLID_PHGMAP), nullptr);
    EXPECT_NE(KxClassFind(KxCLID_SCUBICBSPLINE), nullptr);
}
