// UV-set mapping: its surfaces and identifiers against the meta mesh item's, the UV values it
// attaches, wrapping across the seam, channel linking, evaluation and its tag stream.
#include <cmath>
#include <algorithm>
#include <map>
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

constexpr uint32_t uvFakeSurfaceClass = 900811;

// A surface that keeps what the mapping attaches to it.
struct UvFake {
    KxPointRenderAttrs* attrs;
    void* mapping;
    int32_t inserts;
};

int64_t uvFakeDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj && obj != cl) {
        auto* d = static_cast<UvFake*>(KxInstData(cl, obj));
        if (method == KxRM_SET)
            if (auto* a = KxTagFind(KxFRSURFA_PointRenderAttrs, static_cast<KxTagItem*>(args)))
                d->attrs = reinterpret_cast<KxPointRenderAttrs*>(a->value);
        if (method == KxFRHM_INSERTMAPPING) {
            d->mapping = args ? static_cast<KxFrSurfMapNode*>(args)->mapping : nullptr;
            d->inserts++;
            return 1;
        }
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// A cube mesh given by its points; faces and edges found from the corner lists.
struct UvMesh {
    std::vector<KxVECTOR> points;
    std::vector<KxMetaMeshEdge> edges;
    std::vector<std::vector<int32_t>> index;
    std::vector<KxMetaMeshFace> faces;
    void face(std::vector<int32_t> pts, int32_t id) {
        std::vector<int32_t> idx;
        for (size_t k = 0; k < pts.size(); k++) {
            int32_t a = pts[k], b = pts[(k + 1) % pts.size()], found = -1;
            for (size_t e = 0; e < edges.size(); e++)
                if ((edges[e].a == a && edges[e].b == b) || (edges[e].a == b && edges[e].b == a))
                    found = int32_t(e);
            if (found < 0) {
                edges.push_back({a, b, 0});
                found = int32_t(edges.size() - 1);
            }
            idx.push_back(found);
        }
        idx.insert(idx.end(), pts.begin(), pts.end());
        index.push_back(idx);
        KxMetaMeshFace f{};
        f.id = id;
        faces.push_back(f);
    }
    void finish() {
        for (size_t f = 0; f < faces.size(); f++) {
            int32_t n = int32_t(index[f].size() / 2);
            faces[f].count = n;
            faces[f].edges = index[f].data();
            faces[f].points = index[f].data() + n;
        }
    }
    std::vector<KxTagItem> tags(const KxVECTOR* pts, int64_t method,
                                std::vector<std::pair<uint32_t, int64_t>> more) {
        finish();
        std::vector<KxTagItem> t = {{KxCMEMEA_Points, 0, reinterpret_cast<intptr_t>(pts)},
                                    {KxCMEMEA_PointCount, 0, int64_t(points.size())},
                                    {KxCMEMEA_Edges, 0, reinterpret_cast<intptr_t>(edges.data())},
                                    {KxCMEMEA_EdgeCount, 0, int64_t(edges.size())},
                                    {KxCMEMEA_Faces, 0, reinterpret_cast<intptr_t>(faces.data())},
                                    {KxCMEMEA_FaceCount, 0, int64_t(faces.size())},
                                    {KxCMEMEA_RenderMethod, 0, method},
                                    {KxCMEMEA_Quality, 0, 2}};
        for (auto& [tag, value] : more)
            t.push_back({tag, 0, value});
        t.push_back({KxTAG_END, 0, 0});
        return t;
    }
};

UvMesh uvCube() {
    UvMesh m;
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

// The UV set used against the item: an affine image of the points, kept by the subdivision.
KxVECTOR uvOf(const KxVECTOR& p) {
    return {p.x + 0.5 * p.z + 0.25, p.y - 0.25 * p.z, 0.125 * p.x};
}

struct UvPatch {
    int64_t id;
    std::vector<KxVECTOR> corners;
};

int32_t uvCollect(uint32_t clid, void* context, KxTagItem* tags) {
    auto* out = static_cast<std::vector<UvPatch>*>(context);
    UvPatch p{KxTagVal(tags, KxFRHA_Identifier, -1), {}};
    if (clid == KxCLID_STRIANGLE) {
        auto* v = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxSTRIA_Vertices, 0));
        p.corners.assign(v, v + 3);
    } else if (clid == KxCLID_SBILINEAR) {
        auto* v = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxSBILIA_Points, 0));
        p.corners.assign(v, v + 4);
    } else {
        auto* v = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxSBS3A_Points, 0));
        p.corners = {v[0], v[3], v[12], v[15]};
    }
    out->push_back(p);
    return 1;
}

class MapUVSetTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterFrMapUVSetClass(app_), 1);
        ASSERT_EQ(KxRegisterCMetaMeshClass(app_), 1);
        ASSERT_EQ(KxRegisterFrAtomClass(app_), 1);
        ASSERT_EQ(KxRegisterZChannelClass(app_), 1);
        if (!KxClassFind(uvFakeSurfaceClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_FRSURFACE), uvFakeSurfaceClass, uvFakeDispatch,
                                    int32_t(sizeof(UvFake)), KxRCA_Name, "uvfakesurface", KxTAG_END),
                      nullptr);
    }
    // An atom holding one fake surface per identifier; the engine points at it.
    void* atomWith(const std::vector<int64_t>& ids, std::map<int64_t, void*>* surfaces) {
        void* atom = keep(KxObjectCreate(KxCLID_FRATOM, KxTAG_END));
        for (int64_t id : ids) {
            void* s = keep(KxObjectCreate(uvFakeSurfaceClass, KxFRHA_Identifier, id, KxTAG_END));
            (*surfaces)[id] = s;
            KxSendMsgA3(atom, KxFRAM_INSERTSURFACE, 0, 0, s);
        }
        return atom;
    }
    static UvFake* fake(void* s) {
        return static_cast<UvFake*>(KxInstData(KxClassFind(uvFakeSurfaceClass), s));
    }
    void* create(RecRender& engine, std::vector<KxTagItem>& tags) {
        return (KxAltObjectCreateA2(KxCLID_FRMAPUVSET, reinterpret_cast<intptr_t>(&arena_.alloc),
                                    reinterpret_cast<intptr_t>(engine.obj()), tags.data()));
    }
};

} // namespace

TEST_F(MapUVSetTest, EverySurfaceOfTheItemGetsTheSubdividedUVAtItsCorners) {
    for (int64_t method : {0, 1, 2, 3}) {
        SCOPED_TRACE(method);
        UvMesh m = uvCube();
        std::vector<KxVECTOR> uv;
        for (const KxVECTOR& p : m.points)
            uv.push_back(uvOf(p));
        auto itemTags = m.tags(m.points.data(), method, {});
        std::vector<UvPatch> patches;
        ASSERT_EQ(KxSendClassMsgA3(KxCLID_CMETAMESH, KxCMEMECM_CONVERTTOPATCHES,
                                   reinterpret_cast<intptr_t>(&uvCollect),
                                   reinterpret_cast<intptr_t>(&patches), itemTags.data()),
                  1);
        ASSERT_FALSE(patches.empty());
        std::vector<int64_t> ids;
        for (const UvPatch& p : patches)
            ids.push_back(p.id);
        std::map<int64_t, void*> surfaces;
        void* atom = atomWith(ids, &surfaces);
        ASSERT_EQ(surfaces.size(), patches.size()); // identifiers are unique
        RecRender engine;
        engine.answer(KxFRA_CurrentObject, reinterpret_cast<intptr_t>(atom));
        engine.kind(KxRA_Name, RecTagKind::String);
        // One more point channel, subdivided alongside: a distance per point.
        std::vector<double> level;
        for (const KxVECTOR& p : m.points)
            level.push_back(2 * p.x - p.z);
        int32_t type = int32_t(KxCLID_ZCHANNEL);
        double* values = level.data();
        KxPointChannelDesc desc{};
        desc.count = 1;
        desc.types = &type;
        desc.values = &values;
        desc.pointCount = int32_t(m.points.size());
        auto tags = m.tags(uv.data(), method,
                           {{KxFRMUVA_WrapMask, 0},
                            {KxFRMUVA_SetId, 7},
                            {KxFRSURFA_PointChannels, reinterpret_cast<intptr_t>(&desc)}});
        void* map = create(engine, tags);
        ASSERT_NE(map, nullptr);
        auto libs = engine.of(KxFRM_BEGINLIBOBJECT);
        ASSERT_EQ(libs.size(), 1u);
        EXPECT_EQ(libs[0]->find(KxRA_Name)->text, "UVSet_7");
        EXPECT_TRUE(engine.balanced());
        for (const UvPatch& p : patches) {
            UvFake* f = fake(surfaces[p.id]);
            ASSERT_NE(f->attrs, nullptr) << p.id;
            EXPECT_EQ(f->mapping, map);
            EXPECT_EQ(f->inserts, 1);
            ASSERT_EQ(f->attrs->common->count, 2);
            EXPECT_EQ(f->attrs->common->elements[0], 1);
            EXPECT_EQ(f->attrs->common->elements[1], 3);
            for (size_t k = 0; k < p.corners.size(); k++) {
                KxVECTOR want = uvOf(p.corners[k]);
                EXPECT_NEAR(f->attrs->values[1][3 * k], want.x, 1e-9) << p.id << " corner " << k;
                EXPECT_NEAR(f->attrs->values[1][3 * k + 1], want.y, 1e-9);
                EXPECT_NEAR(f->attrs->values[1][3 * k + 2], want.z, 1e-9);
                EXPECT_NEAR(f->attrs->values[0][k], 2 * p.corners[k].x - p.corners[k].z, 1e-9);
            }
        }
    }
}

TEST_F(MapUVSetTest, ValuesAcrossTheSeamInterpolateAndMissingSurfacesArePassedOver) {
    UvMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.face({0, 1, 2, 3}, 5);
    const KxVECTOR uv[4] = {{0.95, 0.2, 0}, {0.05, 0.2, 0}, {0.05, 0.3, 0}, {0.95, 0.3, 0}};
    struct Row {
        int64_t method, phong;
        std::vector<int64_t> ids; // surfaces present
        size_t attached;
    } rows[] = {
        {3, 0, {20}, 1}, {3, 1, {21}, 1}, {0, {}, {}, 0}, {1, 0, {80, 81, 82, 83}, 4}, {0, 0, {160, 167}, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.method * 10 + r.phong);
        std::map<int64_t, void*> surfaces;
        void* atom = atomWith(r.ids, &surfaces);
        RecRender engine;
        engine.answer(KxFRA_CurrentObject, reinterpret_cast<intptr_t>(atom));
        auto tags = m.tags(uv, r.method, {{KxCMEMEA_PhongShade, r.phong}, {KxFRMUVA_SetId, 1}});
        ASSERT_NE(create(engine, tags), nullptr);
        size_t attached = 0;
        for (auto& [id, s] : surfaces) {
            UvFake* f = fake(s);
            if (!f->attrs) continue;
            attached++;
            int corners = r.method == 1 || (r.method == 3 && !r.phong) ? 4 : 3;
            double lo = 10, hi = -10;
            for (int k = 0; k < corners; k++) {
                lo = std::min(lo, f->attrs->values[0][3 * k]);
                hi = std::max(hi, f->attrs->values[0][3 * k]);
            }
            EXPECT_LT(hi - lo, 0.5) << id;
        }
        EXPECT_EQ(attached, r.attached);
    }
}

TEST_F(MapUVSetTest, LinkingNamesAnUnknownChannelAndEvaluationCopiesTheUV) {
    UvMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    m.face({0, 1, 2}, 3);
    std::map<int64_t, void*> surfaces;
    void* atom = atomWith({12}, &surfaces);
    RecRender engine;
    engine.answer(KxFRA_CurrentObject, reinterpret_cast<intptr_t>(atom));
    auto tags = m.tags(m.points.data(), 3, {{KxFRMUVA_SetId, 4242}});
    void* map = create(engine, tags);
    ASSERT_NE(map, nullptr);
    void* sample = keep(KxObjectCreate(KxCLID_RAYSAMPLE, KxTAG_END));
    ASSERT_NE(sample, nullptr);
    const char* message = nullptr;
    EXPECT_EQ(KxSendMsgA3(map, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&message), sample), 0);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(std::string(message), "Unknown channel used for mapping coordinates: UVSet_4242");
    int32_t autoLink = 1;
    KxGetAttrs(map, KxFRMA_AutoLink, &autoLink, KxTAG_END);
    EXPECT_EQ(autoLink, 0);

    // Nothing to map: no channel, evaluation answers 0.
    RecRender empty;
    auto none = m.tags(m.points.data(), 3, {});
    void* unmapped = create(empty, none);
    ASSERT_NE(unmapped, nullptr);
    EXPECT_TRUE(empty.msgs().size() <= 1u); // at most the current-object query
    void* samplePtr = sample;
    EXPECT_EQ(KxSendMsgA3(unmapped, KxFROM_EVALUATE, 0, 0, &samplePtr), 0);
}

TEST_F(MapUVSetTest, TagsSurviveTheStreamAndCutStreamsFail) {
    UvMesh m = uvCube();
    m.edges[2].crease = 1;
    std::vector<KxVECTOR> uv;
    for (const KxVECTOR& p : m.points)
        uv.push_back(uvOf(p));
    const uint8_t sharp[8] = {0, 2, 0, 0, 0, 0, 0, 0};
    auto tags = m.tags(uv.data(), 2,
                       {{KxCMEMEA_PointSharpness, reinterpret_cast<intptr_t>(sharp)},
                        {KxCMEMEA_InterpolateBoundary, 1},
                        {KxFRMUVA_WrapMask, 0},
                        {KxFRMUVA_MaxFaceEdges, 4},
                        {KxFRMUVA_SetId, 9}});
    SurfTestStreamState st;
    void* stream = keep(surfTestStream(&st));
    std::vector<size_t> ends = {0};
    for (KxTagItem* t = tags.data(); t->tag != KxTAG_END; t++) {
        ASSERT_EQ(KxSendClassMsgA3(KxCLID_FRMAPUVSET, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(stream),
                                   reinterpret_cast<intptr_t>(tags.data()), t),
                  1)
            << t->tag;
        ends.push_back(st.bytes.size());
    }
    const std::string bytes = st.bytes;
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_FRMAPUVSET, stream, &st, &arena_.alloc, &back));
    ASSERT_EQ(back.size(), tags.size());
    auto ids = std::vector<int64_t>{};
    for (int64_t f = 1; f <= 6; f++)
        for (int64_t k = 0; k < 16; k++)
            ids.push_back(f * 16 + k);
    std::map<int64_t, void*> s1, s2;
    void* a1 = atomWith(ids, &s1);
    void* a2 = atomWith(ids, &s2);
    RecRender e1, e2;
    e1.answer(KxFRA_CurrentObject, reinterpret_cast<intptr_t>(a1));
    e2.answer(KxFRA_CurrentObject, reinterpret_cast<intptr_t>(a2));
    ASSERT_NE(create(e1, tags), nullptr);
    ASSERT_NE(create(e2, back), nullptr);
    for (int64_t id : ids) {
        UvFake* f1 = fake(s1[id]);
        UvFake* f2 = fake(s2[id]);
        ASSERT_TRUE(f1->attrs && f2->attrs) << id;
        for (int k = 0; k < 12; k++)
            EXPECT_EQ(f2->attrs->values[0][k], f1->attrs->values[0][k]);
    }
    for (size_t cut = 1; cut < bytes.size(); cut++) {
        if (std::find(ends.begin(), ends.end(), cut) != ends.end()) continue;
        SurfTestStreamState part;
        part.bytes = bytes.substr(0, cut);
        void* s = surfTestStream(&part);
        std::vector<KxTagItem> got;
        EXPECT_FALSE(surfTestReadTags(KxCLID_FRMAPUVSET, s, &part, &arena_.alloc, &got)) << cut;
        KxObjectDelete(s);
    }
}

TEST_F(MapUVSetTest, BadMeshInputFailsTheCreationWithAClearError) {
    struct Row {
        const char* name;
        int bad; // 1: a face point outside, 2: a negative face count, 3: a huge corner count, 4: an edge
                 // outside
        const char* report;
    } rows[] = {{"point outside", 1, "index outside the mesh"},
                {"negative count", 2, "count out of range"},
                {"huge corner count", 3, "bad corner count"},
                {"edge outside", 4, "edge 0 has a point outside"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        UvMesh m = uvCube();
        auto tags = m.tags(m.points.data(), 2, {});
        if (r.bad == 1) m.faces[1].points[2] = 99;
        if (r.bad == 2)
            for (KxTagItem& t : tags)
                if (t.tag == KxCMEMEA_FaceCount) t.value = -3;
        if (r.bad == 3) m.faces[0].count = 1 << 20;
        if (r.bad == 4) m.edges[0].b = -1;
        std::map<int64_t, void*> surfaces;
        void* atom = atomWith({16}, &surfaces);
        RecRender engine;
        engine.answer(KxFRA_CurrentObject, reinterpret_cast<intptr_t>(atom));
        reports_.clear();
        EXPECT_EQ(create(engine, tags), nullptr);
        EXPECT_TRUE(reported(r.report)) << (reports_.empty() ? "" : reports_.back());
        EXPECT_EQ(fake(surfaces[16])->attrs, nullptr);
    }
}
