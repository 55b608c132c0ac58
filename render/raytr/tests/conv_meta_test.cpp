// Meta mesh item against the recording renderer and its patch callback: the surfaces of each render
// method, identifiers, UV channels, patch geometry, refusals, bad input and the tag stream.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kx/kxraytr.h"
#include "kx/kxconvids.h"
#include "kx/kxd.h"
#include "kx/kxfrio.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "recrender.h"
#include "surftest.h"

namespace {

// A mesh built face by face; edges are found or made as the faces need them.
struct MmMesh {
    std::vector<KxVECTOR> points;
    std::vector<KxMetaMeshEdge> edges;
    std::vector<std::vector<int32_t>> index; // per face: edges, then points
    std::vector<int32_t> ids;
    std::vector<std::vector<KxMetaMeshLayer>> layers;
    std::vector<std::vector<KxVECTOR>> uv;
    std::vector<KxMetaMeshFace> faces;

    int32_t edge(int32_t a, int32_t b) {
        for (size_t e = 0; e < edges.size(); e++)
            if ((edges[e].a == a && edges[e].b == b) || (edges[e].a == b && edges[e].b == a))
                return int32_t(e);
        edges.push_back({a, b, 0});
        return int32_t(edges.size() - 1);
    }
    void face(std::vector<int32_t> pts, int32_t id) {
        std::vector<int32_t> idx;
        for (size_t k = 0; k < pts.size(); k++)
            idx.push_back(edge(pts[k], pts[(k + 1) % pts.size()]));
        idx.insert(idx.end(), pts.begin(), pts.end());
        index.push_back(idx);
        ids.push_back(id);
        layers.emplace_back();
        uv.emplace_back();
    }
    // Faces from the stored lists (call after the last face or UV change).
    KxMetaMeshFace* finish() {
        faces.assign(index.size(), KxMetaMeshFace{});
        for (size_t f = 0; f < index.size(); f++) {
            int32_t n = int32_t(index[f].size() / 2);
            faces[f].edges = index[f].data();
            faces[f].points = index[f].data() + n;
            faces[f].count = n;
            faces[f].id = ids[f];
            faces[f].layerCount = int32_t(layers[f].size());
            faces[f].layers = layers[f].empty() ? nullptr : layers[f].data();
            faces[f].layerValues = uv[f].empty() ? nullptr : uv[f].data();
        }
        return faces.data();
    }
    std::vector<KxTagItem> tags(int64_t method, int64_t quality,
                                std::vector<std::pair<uint32_t, int64_t>> more = {}) {
        finish();
        std::vector<KxTagItem> t = {{KxCMEMEA_Points, 0, reinterpret_cast<intptr_t>(points.data())},
                                    {KxCMEMEA_PointCount, 0, int64_t(points.size())},
                                    {KxCMEMEA_Edges, 0, reinterpret_cast<intptr_t>(edges.data())},
                                    {KxCMEMEA_EdgeCount, 0, int64_t(edges.size())},
                                    {KxCMEMEA_Faces, 0, reinterpret_cast<intptr_t>(faces.data())},
                                    {KxCMEMEA_FaceCount, 0, int64_t(faces.size())},
                                    {KxCMEMEA_RenderMethod, 0, method},
                                    {KxCMEMEA_Quality, 0, quality}};
        for (auto& [tag, value] : more)
            t.push_back({tag, 0, value});
        t.push_back({KxTAG_END, 0, 0});
        return t;
    }
};

MmMesh mmCube() {
    MmMesh m;
    for (int i = 0; i < 8; i++)
        m.points.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    m.face({0, 2, 3, 1}, 1);
    m.face({4, 5, 7, 6}, 2);
    m.face({0, 1, 5, 4}, 3);
    m.face({2, 6, 7, 3}, 4);
    m.face({0, 4, 6, 2}, 5);
    m.face({1, 3, 7, 5}, 6);
    return m;
}

// A flat n x n grid of unit quads in z = 0.
MmMesh mmGrid(int n) {
    MmMesh m;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
            m.points.push_back({double(i), double(j), 0});
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            int32_t a = j * (n + 1) + i;
            m.face({a, a + 1, a + n + 2, a + n + 1}, j * n + i + 1);
        }
    return m;
}

// The unit square with UV channels whose values are given per corner.
MmMesh mmSquareUV(const std::vector<KxMetaMeshLayer>& layers, const std::vector<KxVECTOR>& values) {
    MmMesh m = mmGrid(1);
    m.layers[0] = layers;
    m.uv[0] = values;
    return m;
}

int64_t mmCreate(RecRender& rec, KxAllocator* alloc, std::vector<KxTagItem>& tags) {
    return KxSendClassMsgA3(KxCLID_CMETAMESH, KxRM_CREATE, reinterpret_cast<intptr_t>(rec.obj()),
                            reinterpret_cast<intptr_t>(alloc), tags.data());
}

struct MmPatch {
    uint32_t clid;
    std::vector<KxVECTOR> points;
    std::vector<KxVECTOR> normals;
    std::vector<std::vector<double>> channels; // values of each channel at the corners
};
struct MmPatches {
    std::vector<MmPatch> got;
    int stopAt = 0; // answer 0 at this delivery (1-based; 0: never)
};

int32_t mmCollect(uint32_t clid, void* context, KxTagItem* tags) {
    auto* c = static_cast<MmPatches*>(context);
    MmPatch p{clid, {}, {}, {}};
    int corners = clid == KxCLID_STRIANGLE ? 3 : 4;
    int count = clid == KxCLID_SCUBICBSPLINE ? 16 : corners;
    uint32_t pointsTag = clid == KxCLID_STRIANGLE   ? KxSTRIA_Vertices
                         : clid == KxCLID_SBILINEAR ? KxSBILIA_Points
                                                    : KxSBS3A_Points;
    uint32_t normalsTag = clid == KxCLID_STRIANGLE   ? KxSTRIA_Normals
                          : clid == KxCLID_SBILINEAR ? KxSBILIA_Normals
                                                     : KxSBS3A_CornerNormals;
    if (auto* v = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, pointsTag, 0)))
        p.points.assign(v, v + count);
    if (auto* v = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, normalsTag, 0)))
        p.normals.assign(v, v + corners);
    if (auto* a = reinterpret_cast<const KxPointRenderAttrs*>(KxTagVal(tags, KxFRSURFA_PointRenderAttrs, 0)))
        for (int32_t j = 0; j < a->common->count; j++)
            p.channels.emplace_back(a->values[j], a->values[j] + a->common->elements[j] * corners);
    c->got.push_back(p);
    return c->stopAt && int(c->got.size()) >= c->stopAt ? 0 : 1;
}

int64_t mmPatches(std::vector<KxTagItem>& tags, MmPatches* out) {
    return KxSendClassMsgA3(KxCLID_CMETAMESH, KxCMEMECM_CONVERTTOPATCHES,
                            reinterpret_cast<intptr_t>(&mmCollect), reinterpret_cast<intptr_t>(out),
                            tags.data());
}

double mmDist(const KxVECTOR& a, const KxVECTOR& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class ConvMetaTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterCMetaMeshClass(app_), 1);
    }
};

} // namespace

TEST_F(ConvMetaTest, EachRenderMethodSendsItsSurfacesIdentifiersAndPhongAngle) {
    struct Row {
        const char* name;
        int64_t method, quality, phong;
        uint32_t clid;
        size_t surfaces;
        double angle; // 0: no Phong correction
        std::vector<int64_t> firstIds;
    } rows[] = {
        {"control quads", 3, 2, 0, KxCLID_SRATBEZIER, 6, 0, {4, 8, 12}},
        {"control triangles", 3, 2, 1, KxCLID_STRIANGLE, 12, 0.3, {4, 5, 8, 9}},
        {"triangles", 0, 2, 0, KxCLID_STRIANGLE, 192, 10.0 / 48, {32, 33, 34, 35}},
        {"bilinear quads", 1, 2, 0, KxCLID_SRATBEZIER, 96, 10.0 / 48, {16, 17, 18, 19}},
        {"bicubic patches", 2, 2, 0, KxCLID_SCUBICBSPLINE, 96, 2.0 / 48, {16, 17, 18, 19}},
        {"bicubic patches, one level", 2, 1, 0, KxCLID_SCUBICBSPLINE, 24, 0.2, {4, 5, 6, 7}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MmMesh cube = mmCube();
        auto tags = cube.tags(r.method, r.quality, {{KxCMEMEA_PhongShade, r.phong}});
        RecRender rec;
        rec.kind(KxPHGMAPA_Angle, RecTagKind::Float);
        EXPECT_EQ(mmCreate(rec, &arena_.alloc, tags), 1);
        EXPECT_TRUE(rec.balanced());
        auto begins = rec.of(KxFRM_BEGINSURFACE);
        ASSERT_EQ(begins.size(), r.surfaces);
        for (const RecMsg* b : begins)
            EXPECT_EQ(uint32_t(b->p1), r.clid);
        for (size_t i = 0; i < r.firstIds.size(); i++)
            EXPECT_EQ(begins[i]->val(KxFRHA_Identifier), r.firstIds[i]);
        auto maps = rec.of(KxFRM_BEGINMAPPING);
        if (r.angle == 0) {
            EXPECT_TRUE(maps.empty());
        } else {
            ASSERT_EQ(maps.size(), 1u);
            EXPECT_EQ(uint32_t(maps[0]->p1), KxCLID_PHGMAP);
            EXPECT_NEAR(maps[0]->dbl(KxPHGMAPA_Angle), r.angle, 1e-12);
            EXPECT_EQ(maps[0]->val(KxFRMA_Priority), 1);
        }
        // Every surface made from one control face carries that face in its identifier.
        std::set<int64_t> control;
        int shift = r.method == 3 ? 2 : 2 + 2 * int(r.quality - 1) + (r.method == 0 ? 1 : 0);
        for (const RecMsg* b : begins)
            control.insert(b->val(KxFRHA_Identifier) >> shift);
        EXPECT_EQ(control, (std::set<int64_t>{1, 2, 3, 4, 5, 6}));
    }
}

TEST_F(ConvMetaTest, ControlFacesOfManyCornersAndNewFaceIdentifiers) {
    // A pentagon beside a quad: three sub-face bits.
    MmMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1.5, 1, 0}, {0.5, 1.8, 0}, {-0.5, 1, 0}, {2, 0, 0}, {2.5, 1, 0}};
    m.face({0, 1, 2, 3, 4}, 2);
    m.face({1, 5, 6, 2}, 3);
    auto tags = m.tags(3, 2);
    RecRender rec;
    ASSERT_EQ(mmCreate(rec, &arena_.alloc, tags), 1);
    std::vector<std::pair<int64_t, int64_t>> got;
    for (const RecMsg* b : rec.of(KxFRM_BEGINSURFACE))
        got.emplace_back(b->p1, b->val(KxFRHA_Identifier));
    EXPECT_EQ(got, (std::vector<std::pair<int64_t, int64_t>>{{KxCLID_STRIANGLE, 16},
                                                             {KxCLID_STRIANGLE, 17},
                                                             {KxCLID_STRIANGLE, 18},
                                                             {KxCLID_SRATBEZIER, 24}}));

    // Faces without identifiers count on from the largest plus 1000, written back into the records.
    MmMesh g = mmGrid(1);
    g.face({0, 1, 3}, 7);
    g.face({1, 2, 3}, 0);
    g.ids[0] = 0;
    auto t2 = g.tags(3, 1);
    RecRender rec2;
    ASSERT_EQ(mmCreate(rec2, &arena_.alloc, t2), 1);
    EXPECT_EQ(g.faces[0].id, 1007);
    EXPECT_EQ(g.faces[1].id, 7);
    EXPECT_EQ(g.faces[2].id, 1008);
}

TEST_F(ConvMetaTest, UVChannelsAreDeclaredMovedAndCarriedToTheCorners) {
    KxMetaMeshLayer layers[3] = {{"wood", 1, 0, {0, 0, 0}, {1, 1, 1}},
                                 {"stone.png", 8, 0, {0, 0, 0}, {1, 1, 1}},
                                 {"plain", 0, 0, {0, 0, 0}, {1, 1, 1}}};
    // Channel 0 crosses the seam in u; channels 1 and 2 are the corner positions and twice them.
    std::vector<KxVECTOR> values = {{0.95, 0, 0}, {0.05, 0, 0}, {0.05, 1, 0}, {0.95, 1, 0},
                                    {0, 0, 0},    {1, 0, 0},    {1, 1, 0},    {0, 1, 0},
                                    {0, 0, 0},    {2, 0, 0},    {2, 2, 0},    {0, 2, 0}};
    MmMesh m = mmSquareUV({layers[0], layers[1], layers[2]}, values);
    auto tags = m.tags(3, 2);
    RecRender rec;
    rec.kind(KxRA_Name, RecTagKind::String);
    rec.kind(KxFRMCHMOVEA_Channel, RecTagKind::String);
    rec.kind(KxFRMA_SourceName, RecTagKind::String);
    ASSERT_EQ(mmCreate(rec, &arena_.alloc, tags), 1);
    EXPECT_TRUE(rec.balanced());
    std::vector<std::string> libs;
    for (const RecMsg* b : rec.of(KxFRM_BEGINLIBOBJECT))
        libs.push_back(std::to_string(b->p1) + ":" + (b->has(KxRA_Name) ? b->find(KxRA_Name)->text : ""));
    EXPECT_EQ(libs, (std::vector<std::string>{"479:SDSFaceUVchn0", "479:SDSFaceUVchn1", "479:SDSFaceUVchn2",
                                              "421:stone.png", "731:", "428:"}));
    std::vector<std::string> movers;
    for (const RecMsg* b : rec.of(KxFRM_BEGINMAPPING))
        if (uint32_t(b->p1) == KxCLID_FRMAPCHANNELMOVER)
            movers.push_back(b->find(KxFRMA_SourceName)->text + ">" + b->find(KxFRMCHMOVEA_Channel)->text);
    EXPECT_EQ(movers, (std::vector<std::string>{"wood>SDSFaceUVchn0", "stone.png>SDSFaceUVchn1",
                                                "plain>SDSFaceUVchn2"}));

    // The quad's corners in the order 0, 1, 3, 2; channel 0 kept on one side of the seam.
    auto surfaces = rec.of(KxFRM_BEGINSURFACE);
    ASSERT_EQ(surfaces.size(), 1u);
    auto* a = reinterpret_cast<const KxPointRenderAttrs*>(surfaces[0]->val(KxFRSURFA_PointRenderAttrs));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->common->count, 3);
    const int order[4] = {0, 1, 3, 2};
    for (int k = 0; k < 4; k++) {
        EXPECT_DOUBLE_EQ(a->values[1][3 * k], values[4 + order[k]].x);
        EXPECT_DOUBLE_EQ(a->values[1][3 * k + 1], values[4 + order[k]].y);
        EXPECT_DOUBLE_EQ(a->values[2][3 * k], values[8 + order[k]].x);
    }
    double lo = 10, hi = -10;
    for (int k = 0; k < 4; k++) {
        lo = std::min(lo, a->values[0][3 * k]);
        hi = std::max(hi, a->values[0][3 * k]);
        EXPECT_DOUBLE_EQ(a->values[0][3 * k + 1], values[order[k]].y);
    }
    EXPECT_NEAR(hi - lo, 0.1, 1e-12);
}

TEST_F(ConvMetaTest, SubdividedQuadsCarryInterpolatedUVValues) {
    KxMetaMeshLayer layer{"uv", 0, 0, {0, 0, 0}, {1, 1, 1}};
    MmMesh m = mmSquareUV({layer}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    for (int64_t method : {0, 1, 2}) {
        SCOPED_TRACE(method);
        auto tags = m.tags(method, 1);
        MmPatches p;
        ASSERT_EQ(mmPatches(tags, &p), 1);
        ASSERT_EQ(p.got.size(), method == 0 ? 8u : 4u);
        std::set<std::pair<double, double>> lows;
        for (const MmPatch& s : p.got) {
            ASSERT_EQ(s.channels.size(), 1u);
            double u0 = 2, u1 = -1, v0 = 2, v1 = -1;
            for (size_t k = 0; k * 3 < s.channels[0].size(); k++) {
                u0 = std::min(u0, s.channels[0][3 * k]);
                u1 = std::max(u1, s.channels[0][3 * k]);
                v0 = std::min(v0, s.channels[0][3 * k + 1]);
                v1 = std::max(v1, s.channels[0][3 * k + 1]);
            }
            EXPECT_DOUBLE_EQ(u1 - u0, 0.5);
            EXPECT_DOUBLE_EQ(v1 - v0, 0.5);
            lows.insert({u0, v0});
        }
        EXPECT_EQ(lows.size(), 4u);
    }
}

TEST_F(ConvMetaTest, PatchesOfAFlatGridShareTheirBoundariesAndKeepRegularHandles) {
    MmMesh m = mmGrid(4);
    auto tags = m.tags(2, 1, {{KxCMEMEA_InterpolateBoundary, 1}});
    MmPatches p;
    ASSERT_EQ(mmPatches(tags, &p), 1);
    ASSERT_EQ(p.got.size(), 64u);
    // Boundary curves of the patches, keyed by their end points: a shared edge gives one curve.
    std::map<std::vector<double>, std::vector<KxVECTOR>> curves;
    int shared = 0;
    const int rows[4][4] = {{0, 1, 2, 3}, {12, 13, 14, 15}, {0, 4, 8, 12}, {3, 7, 11, 15}};
    bool sawCentre = false;
    for (const MmPatch& s : p.got) {
        ASSERT_EQ(s.points.size(), 16u);
        for (const KxVECTOR& b : s.points)
            EXPECT_NEAR(b.z, 0, 1e-12);
        for (const KxVECTOR& n : s.normals)
            EXPECT_NEAR(std::fabs(n.z), 1, 1e-12);
        for (auto& r : rows) {
            std::vector<KxVECTOR> c = {s.points[r[0]], s.points[r[1]], s.points[r[2]], s.points[r[3]]};
            if (std::make_pair(c[0].x, c[0].y) > std::make_pair(c[3].x, c[3].y))
                std::reverse(c.begin(), c.end());
            std::vector<double> key = {std::round(c[0].x * 1e6), std::round(c[0].y * 1e6),
                                       std::round(c[3].x * 1e6), std::round(c[3].y * 1e6)};
            auto it = curves.find(key);
            if (it == curves.end()) {
                curves[key] = c;
                continue;
            }
            shared++;
            for (int k = 0; k < 4; k++)
                EXPECT_LT(mmDist(it->second[k], c[k]), 1e-12);
        }
        // The centre of the grid is a regular point: handles of 0.34 times its neighbouring edges (0.5)
        // and a parallelogram inside.
        if (mmDist(s.points[0], {2, 2, 0}) < 1e-12) {
            sawCentre = true;
            EXPECT_NEAR(mmDist(s.points[1], s.points[0]), 0.17, 1e-12);
            EXPECT_NEAR(mmDist(s.points[4], s.points[0]), 0.17, 1e-12);
            KxVECTOR want{s.points[1].x + s.points[4].x - s.points[0].x,
                          s.points[1].y + s.points[4].y - s.points[0].y, 0};
            EXPECT_LT(mmDist(s.points[5], want), 1e-12);
        }
    }
    EXPECT_TRUE(sawCentre);
    EXPECT_EQ(shared, 2 * 8 * 7); // interior edges of the 8 x 8 quads
}

TEST_F(ConvMetaTest, ARefusalAtAnyMessageFailsAndLeavesTheStacksBalanced) {
    KxMetaMeshLayer layer{"stone.png", 9, 0, {0, 0, 0}, {1, 1, 1}};
    for (int64_t method : {3, 2, 0}) {
        MmMesh m = mmSquareUV({layer}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        auto tags = m.tags(method, 1, {{KxCMEMEA_MinimizedOutlines, 1}, {KxCMEMEA_PhongShade, 1}});
        KxMATRIX move;
        KxMxIdentity(&move);
        KxMxConcatTranslate(&move, 2, 0, 0);
        RecRender full;
        full.outerTransform(move);
        ASSERT_EQ(mmCreate(full, &arena_.alloc, tags), 1);
        ASSERT_TRUE(full.balanced());
        // The outer transform is folded into the points and its inverse opened around the surfaces.
        auto bt = full.of(KxFRM_BEGINTRANSFORM);
        ASSERT_EQ(bt.size(), 1u);
        KxVECTOR back{2, 0, 0};
        KxMxFTransform(&back, &bt[0]->matrix);
        EXPECT_NEAR(back.x, 0, 1e-12);
        EXPECT_EQ(full.methods().back(), KxFRM_ENDTRANSFORM);
        int count = int(full.msgs().size());
        ASSERT_GT(count, 8);
        for (int at = 1; at <= count; at++) {
            SCOPED_TRACE(std::to_string(method) + " refused at " + std::to_string(at));
            RecRender rec;
            rec.outerTransform(move);
            rec.refuseAt(at);
            int64_t r = mmCreate(rec, &arena_.alloc, tags);
            const RecMsg& refused = rec.msgs()[size_t(at - 1)];
            // Queries answered 0 only mean "no transform" and "no material library".
            bool query = refused.method == KxFRM_GETTRANSFORM || refused.method == KxFRM_FINDLIBRARY;
            EXPECT_EQ(r, query ? 1 : 0);
            // A refused end stays open in the recorder; the engine pops before it can fail.
            bool end = refused.method == KxFRM_ENDSURFACE || refused.method == KxFRM_ENDMAPPING ||
                       refused.method == KxFRM_ENDLIBOBJECT || refused.method == KxFRM_ENDTRANSFORM;
            if (!end) EXPECT_TRUE(rec.balanced()) << rec.stream();
        }
    }
}

TEST_F(ConvMetaTest, MissingOrBadInputAnswersZeroWithAClearError) {
    struct Row {
        const char* name;
        uint32_t drop; // a tag removed, or 0
        int badIndex;  // 1: a face point outside the mesh, 2: a huge corner count, 3: negative count
        const char* report;
    } rows[] = {
        {"no points", KxCMEMEA_Points, 0, "KxCMEMEA_Points missing"},
        {"no point count", KxCMEMEA_PointCount, 0, "KxCMEMEA_PointCount missing"},
        {"no edges", KxCMEMEA_Edges, 0, "KxCMEMEA_Edges missing"},
        {"no edge count", KxCMEMEA_EdgeCount, 0, "KxCMEMEA_EdgeCount missing"},
        {"no faces", KxCMEMEA_Faces, 0, "KxCMEMEA_Faces missing"},
        {"no face count", KxCMEMEA_FaceCount, 0, "KxCMEMEA_FaceCount missing"},
        {"point outside", 0, 1, "index outside the mesh"},
        {"huge corner count", 0, 2, "bad corner count"},
        {"negative count", 0, 3, "counts out of range"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MmMesh m = mmCube();
        auto tags = m.tags(2, 2);
        if (r.drop)
            tags.erase(
                std::remove_if(tags.begin(), tags.end(), [&](const KxTagItem& t) { return t.tag == r.drop; }),
                tags.end());
        if (r.badIndex == 1) m.faces[2].points[1] = 8;
        if (r.badIndex == 2) m.faces[2].count = 1 << 20;
        if (r.badIndex == 3)
            for (KxTagItem& t : tags)
                if (t.tag == KxCMEMEA_EdgeCount) t.value = -1;
        reports_.clear();
        RecRender rec;
        EXPECT_EQ(mmCreate(rec, &arena_.alloc, tags), 0);
        EXPECT_TRUE(rec.msgs().empty());
        EXPECT_TRUE(reported(r.report)) << (reports_.empty() ? "" : reports_.back());
    }
    // Nothing to render is a success with nothing sent.
    MmMesh m = mmCube();
    auto tags = m.tags(2, 2, {});
    for (KxTagItem& t : tags)
        if (t.tag == KxCMEMEA_FaceCount) t.value = 0;
    RecRender rec;
    EXPECT_EQ(mmCreate(rec, &arena_.alloc, tags), 1);
    EXPECT_TRUE(rec.msgs().empty());
}

TEST_F(ConvMetaTest, ConvertingToPatchesStopsWhenTheCallbackSaysSo) {
    MmMesh m = mmCube();
    auto tags = m.tags(1, 1);
    MmPatches all;
    EXPECT_EQ(mmPatches(tags, &all), 1);
    EXPECT_EQ(all.got.size(), 24u);
    for (const MmPatch& p : all.got)
        EXPECT_EQ(p.clid, KxCLID_SBILINEAR);
    MmPatches two;
    two.stopAt = 2;
    EXPECT_EQ(mmPatches(tags, &two), 0);
    EXPECT_EQ(two.got.size(), 2u);
}

TEST_F(ConvMetaTest, TagsSurviveTheStreamAndCutStreamsFail) {
    KxMetaMeshLayer layers[2] = {{"wood", 1, 0, {0.5, 0, 0}, {1.5, 1, 1}},
                                 {"stone.png", 8, 0, {0, 0, 0}, {1, 1, 1}}};
    MmMesh m = mmSquareUV(
        {layers[0], layers[1]},
        {{0.95, 0, 0}, {0.55, 0, 0}, {0.55, 1, 0}, {0.95, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    m.edges[1].crease = 1;
    const double disp = 0.25, fade = 0.6;
    const uint8_t sharp[4] = {0, 3, 0, 0};
    const double weights[4] = {1, 2, 1, 1};
    auto tags = m.tags(2, 1,
                       {{KxCMEMEA_PointSharpness, reinterpret_cast<intptr_t>(sharp)},
                        {KxCMEMEA_Weights, reinterpret_cast<intptr_t>(weights)},
                        {KxCMEMEA_InterpolateBoundary, 1},
                        {KxCMEMEA_MaxDisplacement, reinterpret_cast<intptr_t>(&disp)},
                        {KxCMEMEA_LightFading, reinterpret_cast<intptr_t>(&fade)},
                        {KxCMEMEA_MinimizedOutlines, 1}});
    SurfTestStreamState st;
    void* stream = keep(surfTestStream(&st));
    ASSERT_NE(stream, nullptr);
    std::set<size_t> ends = {0}; // where a tag's bytes end
    for (KxTagItem* t = tags.data(); t->tag != KxTAG_END; t++) {
        ASSERT_EQ(KxSendClassMsgA3(KxCLID_CMETAMESH, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(stream),
                                   reinterpret_cast<intptr_t>(tags.data()), t),
                  1);
        ends.insert(st.bytes.size());
    }
    const std::string bytes = st.bytes;
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_CMETAMESH, stream, &st, &arena_.alloc, &back));
    ASSERT_EQ(back.size(), tags.size());
    RecRender direct, read;
    direct.kind(KxPHGMAPA_Angle, RecTagKind::Float);
    read.kind(KxPHGMAPA_Angle, RecTagKind::Float);
    ASSERT_EQ(mmCreate(direct, &arena_.alloc, tags), 1);
    ASSERT_EQ(mmCreate(read, &arena_.alloc, back), 1);
    EXPECT_EQ(read.stream(), direct.stream());
    auto d = direct.of(KxFRM_BEGINSURFACE), r = read.of(KxFRM_BEGINSURFACE);
    ASSERT_EQ(d.size(), r.size());
    for (size_t i = 0; i < d.size(); i++) {
        EXPECT_EQ(r[i]->val(KxFRHA_Identifier), d[i]->val(KxFRHA_Identifier));
        auto* a = reinterpret_cast<const KxPointRenderAttrs*>(d[i]->val(KxFRSURFA_PointRenderAttrs));
        auto* b = reinterpret_cast<const KxPointRenderAttrs*>(r[i]->val(KxFRSURFA_PointRenderAttrs));
        ASSERT_TRUE(a && b);
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 12; k++)
                EXPECT_DOUBLE_EQ(b->values[j][k], a->values[j][k]);
    }
    EXPECT_EQ(read.of(KxFRM_BEGINMAPPING)[0]->dbl(KxPHGMAPA_Angle), 0.6);
    // A stream cut inside a tag fails to read.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        if (ends.count(cut)) continue;
        SurfTestStreamState part;
        part.bytes = bytes.substr(0, cut);
        void* s = surfTestStream(&part);
        std::vector<KxTagItem> got;
        EXPECT_FALSE(surfTestReadTags(KxCLID_CMETAMESH, s, &part, &arena_.alloc, &got)) << cut;
        KxObjectDelete(s);
    }
}

TEST_F(ConvMetaTest, PointChannelsAreSubdividedLikeThePoints) {
    // Channel values that are affine in the points stay so through the subdivision: at every surface
    // corner they are the function of the corner.
    ASSERT_EQ(KxRegisterZChannelClass(app_), 1);
    auto vec = [](const KxVECTOR& p) { return KxVECTOR{p.x - 0.5 * p.z, 2 * p.y + 0.25, p.x + p.y + p.z}; };
    auto flt = [](const KxVECTOR& p) { return 3 * p.x - p.y + 0.5 * p.z; };
    for (int64_t method : {0, 1, 2, 3}) {
        SCOPED_TRACE(method);
        MmMesh m = mmCube();
        std::vector<double> v3, v1;
        for (const KxVECTOR& p : m.points) {
            KxVECTOR q = vec(p);
            v3.insert(v3.end(), {q.x, q.y, q.z});
            v1.push_back(flt(p));
        }
        int32_t types[2] = {int32_t(KxCLID_VECTORCHANNEL), int32_t(KxCLID_ZCHANNEL)};
        char n0[] = "shift", n1[] = "level";
        char* names[2] = {n0, n1};
        double* values[2] = {v3.data(), v1.data()};
        KxPointChannelDesc desc{};
        desc.count = 2;
        desc.types = types;
        desc.names = names;
        desc.values = values;
        desc.pointCount = int32_t(m.points.size());
        auto tags = m.tags(method, 2, {{KxFRSURFA_PointChannels, reinterpret_cast<intptr_t>(&desc)}});
        MmPatches p;
        ASSERT_EQ(mmPatches(tags, &p), 1);
        ASSERT_FALSE(p.got.empty());
        for (const MmPatch& s : p.got) {
            ASSERT_EQ(s.channels.size(), 2u);
            std::vector<KxVECTOR> corners = s.points;
            if (s.clid == KxCLID_SCUBICBSPLINE)
                corners = {s.points[0], s.points[3], s.points[12], s.points[15]};
            ASSERT_EQ(s.channels[0].size(), 3 * corners.size());
            ASSERT_EQ(s.channels[1].size(), corners.size());
            for (size_t k = 0; k < corners.size(); k++) {
                KxVECTOR want = vec(corners[k]);
                EXPECT_NEAR(s.channels[0][3 * k], want.x, 1e-9);
                EXPECT_NEAR(s.channels[0][3 * k + 1], want.y, 1e-9);
                EXPECT_NEAR(s.channels[0][3 * k + 2], want.z, 1e-9);
                EXPECT_NEAR(s.channels[1][k], flt(corners[k]), 1e-9);
            }
        }
    }
}

TEST_F(ConvMetaTest, ACornerPointKeepsShortHandlesAndParallelogramInteriors) {
    // The centre of a flat 2 x 2 grid made a corner by its sharpness: its handles are a thousandth of
    // each edge, and the patch interior next to it is the parallelogram of the two handles.
    MmMesh m = mmGrid(2);
    const uint8_t sharp[9] = {0, 0, 0, 0, 5, 0, 0, 0, 0};
    auto tags = m.tags(
        2, 1,
        {{KxCMEMEA_InterpolateBoundary, 1}, {KxCMEMEA_PointSharpness, reinterpret_cast<intptr_t>(sharp)}});
    MmPatches p;
    ASSERT_EQ(mmPatches(tags, &p), 1);
    ASSERT_EQ(p.got.size(), 16u);
    int atCentre = 0;
    for (const MmPatch& s : p.got) {
        const int corners[4][3] = {
            {0, 1, 4}, {3, 2, 7}, {12, 13, 8}, {15, 14, 11}};        // corner, along u, along v
        const int ends[4][2] = {{3, 12}, {0, 15}, {15, 0}, {12, 3}}; // the far ends of those edges
        const int inner[4] = {5, 6, 9, 10};
        for (int c = 0; c < 4; c++) {
            const KxVECTOR& q = s.points[corners[c][0]];
            if (mmDist(q, {1, 1, 0}) > 1e-12) continue;
            atCentre++;
            const KxVECTOR &a = s.points[corners[c][1]], &b = s.points[corners[c][2]];
            EXPECT_NEAR(mmDist(a, q), 0.001 * mmDist(s.points[ends[c][0]], q), 1e-12);
            EXPECT_NEAR(mmDist(b, q), 0.001 * mmDist(s.points[ends[c][1]], q), 1e-12);
            KxVECTOR want{a.x + b.x - q.x, a.y + b.y - q.y, a.z + b.z - q.z};
            EXPECT_LT(mmDist(s.points[inner[c]], want), 1e-12);
        }
    }
    EXPECT_EQ(atCentre, 4);
}

TEST_F(ConvMetaTest, IrregularAndCreasedMeshesGiveFinitePatchesWithUnitNormals) {
    struct Row {
        const char* name;
        MmMesh mesh;
        std::vector<int> creases; // edges made creases
        int64_t boundary;
    };
    MmMesh pyramid;
    pyramid.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}};
    pyramid.face({0, 3, 2, 1}, 1);
    for (int k = 0; k < 4; k++)
        pyramid.face({k, (k + 1) % 4, 4}, 2 + k);
    MmMesh fan; // five triangles and a pentagon around one point
    fan.points = {{0, 0, 0}};
    for (int k = 0; k < 5; k++)
        fan.points.push_back({std::cos(k * 1.2566), std::sin(k * 1.2566), 0.2 * (k % 2)});
    for (int k = 0; k < 5; k++)
        fan.face({0, 1 + k, 1 + (k + 1) % 5}, 1 + k);
    MmMesh grid = mmGrid(3);
    std::vector<int> line; // the edges along x = 1 and along y = 2
    for (size_t e = 0; e < grid.edges.size(); e++) {
        const KxVECTOR &a = grid.points[size_t(grid.edges[e].a)], &b = grid.points[size_t(grid.edges[e].b)];
        if ((a.x == 1 && b.x == 1) || (a.y == 2 && b.y == 2)) line.push_back(int(e));
    }
    std::vector<int> all;
    for (int e = 0; e < 12; e++)
        all.push_back(e);
    Row rows[] = {{"pyramid", pyramid, {}, 0},
                  {"creased pyramid", pyramid, {0, 1, 2, 3}, 0},
                  {"fan", fan, {}, 1},
                  {"grid with crossing creases", grid, line, 1},
                  {"cube all creases", mmCube(), all, 0}};
    for (Row& r : rows) {
        for (int e : r.creases)
            r.mesh.edges[size_t(e)].crease = 1;
        for (int64_t method : {0, 1, 2}) {
            for (int64_t quality : {1, 2}) {
                SCOPED_TRACE(std::string(r.name) + " method " + std::to_string(method) + " quality " +
                             std::to_string(quality));
                auto tags = r.mesh.tags(method, quality, {{KxCMEMEA_InterpolateBoundary, r.boundary}});
                MmPatches p;
                ASSERT_EQ(mmPatches(tags, &p), 1);
                ASSERT_FALSE(p.got.empty());
                for (const MmPatch& s : p.got) {
                    for (const KxVECTOR& b : s.points)
                        ASSERT_TRUE(std::isfinite(b.x + b.y + b.z));
                    for (const KxVECTOR& n : s.normals)
                        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1, 1e-9);
                }
                RecRender rec;
                EXPECT_EQ(mmCreate(rec, &arena_.alloc, tags), 1);
                EXPECT_TRUE(rec.balanced());
            }
        }
    }
}
