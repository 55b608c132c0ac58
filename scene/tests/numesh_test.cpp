// The NURBS mesh: attributes, storage, pointwise attributes, rebuilds from child curves and the surface.
#include <cstring>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxlevelids.h"
#include "kx/kxnumesh.h"
#include "kx/kxnurbs.h"
#include "kx/kxrtshellids.h"
#include "kxnumeshint.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

struct BuildLog {
    int32_t sizes = 0, builds = 0, curves = 0;
    int32_t sizeAnswer = 1;
};
BuildLog& buildLog() {
    static BuildLog log;
    return log;
}

// A test construction method: a 3 x 2 net whose points come from the curves' first points.
int32_t testSize(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t* cu, int32_t* ou, int32_t* clu,
                 int32_t* cv, int32_t* ov, int32_t* clv) {
    buildLog().sizes++;
    auto* rec = c;
    buildLog().curves = int32_t(KxSendMsgA3(mesh, KxNUMM_GETCONSTRUCTION, 0, 0, rec));
    if (!buildLog().sizeAnswer) {
        KxSendMsgA3(mesh, KxNUMM_RELEASECONSTRUCTION, 0, 0, rec);
        return 0;
    }
    *cu = 3, *ou = 2, *clu = 0, *cv = 2, *ov = 2, *clv = 0;
    return 1;
}
int32_t testBuild(KxClass*, void* mesh, KxNuMeshConstruction* c, int32_t cu, int32_t, int32_t, int32_t cv,
                  int32_t, int32_t) {
    buildLog().builds++;
    KxVECTOR4* p = nullptr;
    KxGetAttrs(mesh, KxNUMA_Points, &p, KxTAG_END);
    for (int32_t i = 0; p && i < cu * cv; i++)
        p[i] = KxVECTOR4{double(i), double(buildLog().builds), 0, 1};
    KxSendMsgA3(mesh, KxNUMM_RELEASECONSTRUCTION, 0, 0, c);
    return 1;
}

// An owner that keeps idle requests until the test runs them.
constexpr uint32_t meshTestOwnerClass = 900890;
constexpr uint32_t meshTestIdleMth = 900890000;
std::vector<std::pair<void*, uint32_t>>& meshTestQueued() {
    static std::vector<std::pair<void*, uint32_t>> queued;
    return queued;
}
int64_t meshTestOwnerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (method == meshTestIdleMth) {
        meshTestQueued().push_back({reinterpret_cast<void*>(p1), uint32_t(p2)});
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
void runQueued() {
    auto queued = meshTestQueued();
    meshTestQueued().clear();
    for (auto& q : queued)
        KxSendMsgA3(q.first, q.second, 0, 0, nullptr);
}

// The mesh's own record.
KxNuMeshData* meshData(void* m) {
    return static_cast<KxNuMeshData*>(KxInstData(KxClassFind(KxCLID_NUMESH), m));
}

class NuMeshTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterNurbsMeshClass(app_), 1);
        ASSERT_EQ(KxRegisterNurbsClass(app_), 1);
        buildLog() = BuildLog{};
        meshTestQueued().clear();
        if (!KxClassFind(meshTestOwnerClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), meshTestOwnerClass, meshTestOwnerDispatcher, 0,
                                    KxRCA_Name, "meshtestowner", KxTAG_END),
                      nullptr);
    }
    // An open bicubic 4 x 4 plane z = 0.
    void* plane(int32_t order = 4) {
        std::vector<KxVECTOR4> pts(16);
        for (int v = 0; v < 4; v++)
            for (int u = 0; u < 4; u++)
                pts[size_t(v * 4 + u)] = KxVECTOR4{double(u), double(v), 0, 1};
        return keep(KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, 4, KxNUMA_CountV, 4, KxNUMA_OrderU, order,
                                   KxNUMA_OrderV, order, KxNUMA_Points, pts.data(), KxTAG_END));
    }
};

TEST_F(NuMeshTest, CreationDefaultsAndCounts) {
    void* empty = keep(KxObjectCreate(KxCLID_NUMESH, KxTAG_END));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(empty)->name).rfind("mesh", 0), 0u);
    EXPECT_EQ(getInt(empty, KxNUMA_CountU), 0);
    EXPECT_EQ(getInt(empty, KxNUMA_OrderU), 0);
    EXPECT_EQ(getInt(empty, KxNUMA_TrimInvert), 1);
    EXPECT_EQ(getInt(empty, KxNUMA_TrimBoolean), 2);
    EXPECT_EQ(getInt(empty, KxNUMA_Quality), 2);

    struct Case {
        int32_t cu, cv, ou, ov, closedU;
        int32_t knotsU, knotsV;
    };
    const Case cases[] = {
        {4, 3, 3, 2, 0, 7, 5}, {4, 3, 3, 2, 1, 9, 5}, {4, 3, 0, 1, 0, 6, 5}, {4, -5, 2, 2, 0, 6, 0}};
    for (const Case& k : cases) {
        void* m = keep(KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, k.cu, KxNUMA_CountV, k.cv, KxNUMA_OrderU,
                                      k.ou, KxNUMA_OrderV, k.ov, KxNUMA_ClosedU, k.closedU, KxTAG_END));
        EXPECT_EQ(getInt(m, KxNUMA_KnotCountU), k.knotsU) << k.cu << "x" << k.cv;
        EXPECT_EQ(getInt(m, KxNUMA_KnotCountV), k.knotsV) << k.cu << "x" << k.cv;
        EXPECT_EQ(getInt(m, KxPRIMA_PointCount), k.cu * std::max(k.cv, 0));
    }
    void* m = plane(3);
    EXPECT_EQ(getInt(m, KxPRIMA_DegreeU), 2);
    KxSetAttrs(m, KxNUMA_Invisible, 1, KxTAG_END);
    EXPECT_EQ(getInt(m, KxNUMA_Invisible), 256);
}

TEST_F(NuMeshTest, KnotsStayOnlyUnderTheCustomRule) {
    for (int32_t rule : {0, 4}) {
        void* m = plane();
        double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        KxSetAttrs(m, KxNUMA_ParametrizationU, rule, KxTAG_END);
        double custom[8] = {-0.2, -0.1, 0, 0, 1, 1, 1.1, 1.2};
        memcpy(knots, custom, sizeof knots);
        KxSetAttrs(m, KxNUMA_KnotsU, knots, KxTAG_END);
        double* k = nullptr;
        KxGetAttrs(m, KxNUMA_KnotsU, &k, KxTAG_END);
        ASSERT_NE(k, nullptr);
        if (rule == 4)
            EXPECT_NEAR(k[1], -0.1, 1e-12);
        else
            EXPECT_EQ(k[1], 0.0) << "the uniform rule clamps the start again";
    }
    void* flat = plane();
    KxSetAttrs(flat, KxNUMA_OrderV, 1, KxTAG_END);
    EXPECT_EQ(getInt(flat, KxNUMA_OrderV), 2) << "orders below 2 are stored as 2";
}

TEST_F(NuMeshTest, ResizeKeepsBytesAndDropsSelections) {
    void* m = plane();
    KxNuMeshData* d = meshData(m);
    ASSERT_NE(d, nullptr);
    d->selection = static_cast<uint8_t*>(KxAllocMem(16, KxMEMF_CLEAR));
    ASSERT_NE(d->selection, nullptr);
    std::vector<KxVECTOR4> before(d->points, d->points + 16);
    KxSetAttrs(m, KxNUMA_CountU, 5, KxTAG_END);
    EXPECT_EQ(d->selection, nullptr);
    EXPECT_EQ(d->knotCountU, 9);
    EXPECT_EQ(memcmp(d->points, before.data(), 16 * sizeof(KxVECTOR4)), 0);
    for (int i = 16; i < 20; i++)
        EXPECT_EQ(d->points[i].w, 0.0);
    KxSetAttrs(m, KxNUMA_CountU, 0, KxTAG_END);
    EXPECT_EQ(d->points, nullptr);
}

TEST_F(NuMeshTest, CopyAndAssignOwnTheirArraysAndEntries) {
    void* m = plane();
    KxNuMeshData* d = meshData(m);
    std::vector<double> colours(16 * 3, 0.5), uvs(16 * 3, 0.25);
    KxSetAttrs(m, KxNUMA_PointwiseColor, colours.data(), KxTAG_END);
    KxSetAttrs(m, KxPRIMA_PointwiseColor, colours.data(), KxNUMA_RemapUV, uvs.data(), KxTAG_END);
    ASSERT_NE(d->pointwise, nullptr);
    EXPECT_EQ(KxNodeCount(d->pointwise), 2) << "one entry per attribute";
    double* back = nullptr;
    KxGetAttrs(m, KxNUMA_PointwiseColor, &back, KxTAG_END);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[47], 0.5);
    KxSetAttrs(m, KxNUMA_Constructor, "sweep", KxTAG_END);
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(m, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    KxNuMeshData* c = meshData(copy);
    EXPECT_NE(c->points, d->points);
    EXPECT_EQ(memcmp(c->points, d->points, 16 * sizeof(KxVECTOR4)), 0);
    EXPECT_NE(c->constructor, d->constructor);
    EXPECT_STREQ(c->constructor, "sweep");
    ASSERT_NE(c->pointwise, nullptr);
    EXPECT_EQ(KxNodeCount(c->pointwise), 2);
    auto* e = reinterpret_cast<KxNuMeshPointwise*>(c->pointwise->head);
    auto* se = reinterpret_cast<KxNuMeshPointwise*>(d->pointwise->head);
    EXPECT_EQ(e->id, se->id);
    ASSERT_NE(e->name, nullptr);
    EXPECT_STREQ(e->name, se->name);
    EXPECT_NE(e->name, se->name);
    EXPECT_EQ(c->flags & (KxNUMESHF_COPYING | KxNUMESHF_PENDING), 0);

    void* other = keep(KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, 2, KxNUMA_CountV, 2, KxTAG_END));
    d->flags |= KxNUMESHF_PENDING;
    EXPECT_NE(KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, m), 0);
    KxNuMeshData* o = meshData(other);
    EXPECT_EQ(o->countU, 4);
    EXPECT_EQ(o->flags & KxNUMESHF_PENDING, 0) << "transient bits are not taken over";
    d->flags &= uint16_t(~KxNUMESHF_PENDING);
    KxVECTOR4* keepPts = d->points;
    KxSendMsgA3(m, KxRM_ASSIGN, 0, 0, m);
    EXPECT_EQ(d->points, keepPts) << "assigning to itself only passes on";
    back = nullptr;
    KxGetAttrs(m, KxNUMA_PointwiseColor, &back, KxTAG_END);
    ASSERT_NE(back, nullptr) << "the point colours survive";
    EXPECT_EQ(back[0], 0.5);
}

TEST_F(NuMeshTest, ConstructorTableAndOneRebuildPerIdle) {
    int64_t index = KxSendClassMsg(KxCLID_NUMESH, KxNUMCM_REGISTERCONSTRUCTOR, KxNUMA_ConstructorName,
                                   "testbuild", KxNUMA_ConstructorSizeFunc, &testSize,
                                   KxNUMA_ConstructorBuildFunc, &testBuild, KxTAG_END);
    EXPECT_EQ(index, 6);
    void* owner = keep(KxObjectCreate(meshTestOwnerClass, KxTAG_END));
    void* m = keep(KxObjectCreate(KxCLID_NUMESH, KxTAG_END));
    KxSetAttrs(m, KxTTA_Owner, owner, KxTTA_DoMsgAWhenIdleMth, int32_t(meshTestIdleMth), KxTAG_END);
    void* curve = KxObjectCreate(KxCLID_NURBS, KxNUA_Count, 2, KxTAG_END);
    void* trim = KxObjectCreate(KxCLID_NURBS, KxNUA_Count, 2, KxNUA_InParentsParamSpace, 1, KxTAG_END);
    ASSERT_NE(curve, nullptr);
    KxSendMsgA3(m, KxLEVM_ADDTAIL, 0, 0, curve);
    KxSendMsgA3(m, KxLEVM_ADDTAIL, 0, 0, trim);
    KxSetAttrs(m, KxNUMA_Constructor, "testbuild", KxTAG_END);
    for (int i = 0; i < 3; i++)
        KxSendMsgA3(m, KxPRIMM_CHILDCHANGED, reinterpret_cast<intptr_t>(curve), 0, nullptr);
    EXPECT_EQ(meshTestQueued().size(), 1u) << "one rebuild is queued for several changes";
    runQueued();
    EXPECT_EQ(buildLog().builds, 1);
    EXPECT_EQ(buildLog().curves, 1) << "curves in the parameter space are no construction curves";
    EXPECT_EQ(getInt(m, KxNUMA_CountU), 3);
    // A size step that declines leaves the mesh as it was.
    buildLog().sizeAnswer = 0;
    KxSendMsgA3(m, KxRM_UPDATE, 0, 0, nullptr);
    runQueued();
    EXPECT_EQ(buildLog().builds, 1);
    EXPECT_EQ(getInt(m, KxNUMA_CountU), 3);
    // Deleting the history keeps the points and removes every child.
    EXPECT_EQ(KxSendMsgA3(m, KxNUMM_DELETECONSTRUCTIONHISTORY, 0, 0, nullptr), 2);
    EXPECT_EQ(KxSendMsgA3(m, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)), 0);
    EXPECT_EQ(getInt(m, KxNUMA_CountU), 3);
    for (int i = 7; i < 50; i++)
        KxSendClassMsg(KxCLID_NUMESH, KxNUMCM_REGISTERCONSTRUCTOR, KxNUMA_ConstructorName, "more", KxTAG_END);
    reports_.clear();
    EXPECT_EQ(KxSendClassMsg(KxCLID_NUMESH, KxNUMCM_REGISTERCONSTRUCTOR, KxNUMA_ConstructorName,
                             "one too many", KxTAG_END),
              -1);
    EXPECT_TRUE(reported("Cannot register construction history"));
}

TEST_F(NuMeshTest, RenderSurfaceHandsTheNetAndClampsQuality) {
    void* m = plane();
    struct Case {
        int32_t global, quality, space, noPhong;
    };
    const Case cases[] = {{3, 4, 0, 0}, {-5, 1, 0, 0}, {0, 2, 4, 1}};
    for (const Case& k : cases) {
        shapeCalls().clear();
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(shapeEngine_)},
                            {KxPRIMA_GlobalRenderQuality, 0, k.global},
                            {KxPRIMA_EvalSpace, 0, k.space},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(m, KxPRIMM_BEGINRENDERSURFACE, reinterpret_cast<intptr_t>(tags), 0, nullptr),
                  1);
        ASSERT_EQ(shapeCalls().size(), 1u);
        const ShapeCall& call = shapeCalls()[0];
        EXPECT_EQ(call.p1, int64_t(KxCLID_CNUMESH));
        EXPECT_EQ(call.value.at(KxCNUA_Quality), k.quality);
        EXPECT_EQ(call.value.at(KxCNUA_NoPhongCorrection), k.noPhong);
        EXPECT_EQ(call.value.at(KxCNUA_CountU), 4);
        EXPECT_EQ(call.value.at(KxCNUA_OrderV), 4);
    }
}

} // namespace
} // namespace shapetest

namespace shapetest {
namespace {

TEST_F(NuMeshTest, PointsKnotsRowsAndMeasures) {
    void* m = plane();
    KxNuMeshData* d = meshData(m);
    d->points[0].w = 0;
    d->points[1].w = 0.5;
    KxVECTOR p = vec(7, 8, 9);
    EXPECT_EQ(KxSendMsgA3(m, KxPRIMM_SETPOINT, 0, 0, &p), 1);
    EXPECT_EQ(d->points[0].w, 1.0);
    EXPECT_EQ(KxSendMsgA3(m, KxPRIMM_SETPOINT, 1, 0, &p), 1);
    EXPECT_EQ(d->points[1].w, 0.5);
    KxVECTOR4 heavy{1, 2, 3, 2.0};
    EXPECT_EQ(KxSendMsgA3(m, KxNUMM_SETPOINT4, 2, 0, &heavy), 1);
    EXPECT_EQ(d->points[2].w, 2.0);
    EXPECT_EQ(KxSendMsgA3(m, KxNUMM_SETPOINT4, 16, 0, &heavy), 0);
    KxVECTOR4 out{};
    EXPECT_EQ(KxSendMsgA3(m, KxNUMM_GETPOINTLOCAL, 3, 3, &out), 1);
    EXPECT_EQ(KxSendMsgA3(m, KxNUMM_GETPOINTLOCAL, 4, 0, &out), 0);
    double knot = 0.5, got = 0;
    EXPECT_EQ(KxSendMsgA3(m, KxNUMM_SETKNOT, d->knotCountU, 0, &knot), 0);
    EXPECT_EQ(KxSendMsgA3(m, KxNUMM_SETKNOT, -1, 0, &knot), 0);
    EXPECT_EQ(KxSendMsgA3(m, KxNUMM_SETKNOT, 3, 1, &knot), 1);
    EXPECT_EQ(KxSendMsgA3(m, KxNUMM_GETKNOT, reinterpret_cast<intptr_t>(&got), 1, KxArgWord(3)), 1);
    EXPECT_EQ(got, 0.5);
    KxVECTOR4 column[4];
    EXPECT_EQ(KxSendMsgA3(m, KxNUMM_GETCTRLCURVE, 1, 1, column), 1);
    EXPECT_EQ(column[3].y, 3.0);
    EXPECT_EQ(column[3].x, 1.0);
    // Weights only move on selected points and never fall below 1e-8.
    d->selection = static_cast<uint8_t*>(KxAllocMem(16, KxMEMF_CLEAR));
    d->selection[5] = 255;
    double change = -10;
    KxSendMsgA3(m, KxNUMM_CHANGEWEIGHTS, 0, 0, &change);
    EXPECT_EQ(d->points[5].w, 1e-8);
    EXPECT_EQ(d->points[6].w, 1.0);
    // Mask 2 sets only the absolute y of the selected points.
    KxVECTOR target = vec(100, 42, 100);
    KxVECTOR before{d->points[5].x, d->points[5].y, d->points[5].z};
    KxSendMsgA3(m, KxPRIMM_SETSELECTEDPOINTS, 2, 0, &target);
    EXPECT_EQ(d->points[5].y, 42.0);
    EXPECT_EQ(d->points[5].x, before.x);
}

TEST_F(NuMeshTest, EvaluationAndBox) {
    std::vector<KxVECTOR4> pts(16);
    for (int v = 0; v < 4; v++)
        for (int u = 0; u < 4; u++)
            pts[size_t(v * 4 + u)] = KxVECTOR4{double(u), double(v), 3, 1};
    void* m = keep(KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, 4, KxNUMA_CountV, 4, KxNUMA_OrderU, 4,
                                  KxNUMA_OrderV, 4, KxNUMA_Points, pts.data(), KxTAG_END));
    KxVECTOR c = eval(m, 0.5, 0.5, 1);
    EXPECT_NEAR(c.x, 1.5, 1e-9);
    EXPECT_NEAR(c.y, 1.5, 1e-9);
    EXPECT_NEAR(c.z, 3, 1e-9);
    EXPECT_TRUE(near(eval(m, 0, 0, 1), vec(0, 0, 3)));
    double box[6];
    KxSendMsgA3(m, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box);
    EXPECT_EQ(box[4], 3.0);
    EXPECT_NEAR(box[5], 3.0001, 1e-12);
    void* empty = keep(KxObjectCreate(KxCLID_NUMESH, KxTAG_END));
    EXPECT_TRUE(near(eval(empty, 0.5, 0.5, 1), vec(0, 0, 0)));
    auto* uvw = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(m, KxPRIMM_GETPOINTUVWS, 0, 0, nullptr));
    ASSERT_NE(uvw, nullptr);
    EXPECT_TRUE(near(uvw[5], vec(1.0 / 3, 1.0 / 3, 0)));
    KxSendMsgA3(m, KxPRIMM_FREEPOINTUVWS, 0, 0, uvw);
}

} // namespace
} // namespace shapetest

namespace shapetest {
namespace {

KxTRANSFORM meshMove(uint32_t flags, KxVECTOR by, int32_t selector = 0) {
    KxTRANSFORM t{};
    KxMxIdentity(&t.matrix);
    t.matrix.m[3] = by.x, t.matrix.m[7] = by.y, t.matrix.m[11] = by.z;
    t.flags = flags;
    t.selector = selector;
    t.pointRoutine = [](KxVECTOR* r, const KxMATRIX* m, const KxVECTOR* s) { KxMxTransform(r, m, s); };
    return t;
}

TEST_F(NuMeshTest, TransformMovesAllSelectedOrUVPoints) {
    void* m = plane();
    KxNuMeshData* d = meshData(m);
    d->points[3].w = 0.5;
    KxTRANSFORM all = meshMove(0x22, vec(0, 0, 2));
    EXPECT_EQ(KxSendMsgA3(m, KxRM_TRANSFORM, 0, 0, &all), 1);
    EXPECT_EQ(d->points[5].z, 2.0);
    EXPECT_EQ(d->points[3].w, 0.5) << "weights stay";
    d->selection = static_cast<uint8_t*>(KxAllocMem(16, KxMEMF_CLEAR));
    d->selection[6] = 128;
    KxTRANSFORM some = meshMove(0x24, vec(0, 0, 2.55));
    KxSendMsgA3(m, KxRM_TRANSFORM, 0, 0, &some);
    EXPECT_NEAR(d->points[6].z, 2 + 1.28, 1e-9);
    EXPECT_EQ(d->points[7].z, 2.0);
    // Texture space without UVs: nothing moves.
    KxTRANSFORM texture = meshMove(0x22, vec(1, 1, 1), 8);
    KxSendMsgA3(m, KxRM_TRANSFORM, 0, 0, &texture);
    EXPECT_EQ(d->points[5].z, 2.0);
    EXPECT_EQ(d->points[5].x, 1.0);
    // Orders 3 and 3: the interpolation answers 1 and changes nothing.
    void* quad = plane(3);
    KxNuMeshData* q = meshData(quad);
    std::vector<KxVECTOR4> before(q->points, q->points + 16);
    EXPECT_EQ(KxSendMsg2(quad, KxPRIMM_INTERPOLATEMESH, 0, KxTAG_END), 1);
    EXPECT_EQ(memcmp(before.data(), q->points, 16 * sizeof(KxVECTOR4)), 0);
}

TEST_F(NuMeshTest, CurveSpaceMovesAnIsoCurveAndReinterpolates) {
    std::vector<KxVECTOR4> pts(36);
    for (int v = 0; v < 6; v++)
        for (int u = 0; u < 6; u++)
            pts[size_t(v * 6 + u)] = KxVECTOR4{double(u), double(v), 0, 1};
    void* m = keep(KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, 6, KxNUMA_CountV, 6, KxNUMA_OrderU, 4,
                                  KxNUMA_OrderV, 4, KxNUMA_Points, pts.data(), KxNUMA_SelectResolution, 2,
                                  KxTAG_END));
    KxNuMeshData* d = meshData(m);
    ASSERT_EQ(d->space, 2);
    d->selection = static_cast<uint8_t*>(KxAllocMem(36, KxMEMF_CLEAR));
    d->selectedU = static_cast<uint8_t*>(KxAllocMem(6, KxMEMF_CLEAR));
    d->selectedV = static_cast<uint8_t*>(KxAllocMem(6, KxMEMF_CLEAR));
    d->selectedU[1] = 1;
    double u1 = d->knotsU[4];
    KxTRANSFORM lift = meshMove(0x24, vec(0, 0, 1));
    KxSendMsgA3(m, KxRM_TRANSFORM, 0, 0, &lift);
    // The surface passes through the lifted iso-curve again; the untouched one stays flat.
    for (double v : {0.0, 0.3, 1.0}) {
        EXPECT_NEAR(eval(m, u1, v, 1).z, 1.0, 1e-6) << v;
        EXPECT_NEAR(eval(m, 0, v, 1).z, 0.0, 1e-6) << v;
    }
}

} // namespace
} // namespace shapetest

namespace shapetest {
namespace {

// UVs move in texture space, the control points stay.
TEST_F(NuMeshTest, TextureSpaceTransformMovesTheUVs) {
    void* m = plane();
    std::vector<double> uv(16 * 3, 0.0);
    KxSetAttrs(m, KxNUMA_PointwiseUVCoords, uv.data(), KxTAG_END);
    KxTRANSFORM texture = meshMove(0x22, vec(0.5, 0, 0), 8);
    EXPECT_EQ(KxSendMsgA3(m, KxRM_TRANSFORM, 0, 0, &texture), 1);
    auto* moved = reinterpret_cast<double*>(
        KxSendMsgA3(m, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_PointwiseUVCoords)));
    ASSERT_NE(moved, nullptr);
    EXPECT_NEAR(moved[3 * 7], 0.5, 1e-12);
    EXPECT_EQ(meshData(m)->points[7].x, 3.0) << "the control points stay";
}

} // namespace
} // namespace shapetest
