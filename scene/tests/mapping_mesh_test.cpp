// The mesh mapping on a real NURBS surface: its grid, its box and frame on the surface, and the grid
// handed to the render engine in the surface's parameter space.
#include <cmath>

#include "kx/kxconvids.h"
#include "kx/kxnumesh.h"
#include "kx/kxnumeshids.h"
#include "mapping_fixture.h"

namespace maptest {
namespace {

class MeshMappingTest : public MappingTest {
  protected:
    void SetUp() override {
        MappingTest::SetUp();
        ASSERT_EQ(KxRegisterNurbsMeshClass(app_), 1);
    }
    // A bilinear sheet: (u, v) lies at (10 u, 10 v, 5 v).
    void* sheet() {
        KxVECTOR4 pts[4] = {{0, 0, 0, 1}, {10, 0, 0, 1}, {0, 10, 5, 1}, {10, 10, 5, 1}};
        return keep(KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, 2, KxNUMA_CountV, 2, KxNUMA_OrderU, 2,
                                   KxNUMA_OrderV, 2, KxNUMA_Points, pts, KxTAG_END));
    }
    // A 2 x 2 grid over the parameter square [0.2, 0.6]^2.
    void* grid() {
        KxVECTOR4 uv[4] = {{0.2, 0.2, 0, 1}, {0.6, 0.2, 0, 1}, {0.2, 0.6, 0, 1}, {0.6, 0.6, 0, 1}};
        return KxObjectCreate(KxCLID_MESHMAPPING, KxNUMA_CountU, 2, KxNUMA_CountV, 2, KxNUMA_OrderU, 2,
                              KxNUMA_OrderV, 2, KxNUMA_Points, uv, KxTAG_END);
    }
};

TEST_F(MeshMappingTest, GridOnASurfaceGivesItsBoxFrameAndRenderGrid) {
    void* surface = sheet();
    ASSERT_NE(surface, nullptr);
    void* m = grid();
    ASSERT_NE(m, nullptr);
    KxSendMsgA3(surface, KxLEVM_ADDTAIL, 0, 0, m);

    // The geometry is a real NURBS mesh in its parent's parameter space.
    void* g = KxMappingGeometryOf(m);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(g, KxCLID_NUMESH));
    EXPECT_EQ(getInt(g, KxNUMA_InParentsParamSpace), 1);
    EXPECT_EQ(getInt(m, KxNUMA_CountU), 2);
    EXPECT_EQ(getInt(m, KxNUMA_OrderV), 2);
    EXPECT_EQ(KxSendMsgA3(m, KxPRIMM_ISPARENTDEPENDENT, 0, 0, surface), 1);

    // The box holds the surface points of the grid.
    double box[6] = {};
    ASSERT_EQ(KxSendMsgA3(m, KxPRIMM_BOUNDINGBOX, 0, 0, box), 1);
    const double want[6] = {2, 6, 2, 6, 1, 3};
    for (int k = 0; k < 6; k++)
        EXPECT_NEAR(box[k], want[k], 1e-9) << k;

    // The default space sits on the surface at the grid's centre (0.4, 0.4): x along u, z the normal.
    KxCOORDSYS cs{};
    KxGetAttrs(m, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    EXPECT_TRUE(near(cs.origin, vec(4, 4, 2))) << show(cs.origin);
    EXPECT_TRUE(near(cs.xaxis, vec(1, 0, 0))) << show(cs.xaxis);
    const double n = std::sqrt(125.0);
    EXPECT_NEAR(std::fabs(cs.zaxis.y * -5 / n + cs.zaxis.z * 10 / n), 1.0, 1e-6) << show(cs.zaxis);
    EXPECT_NEAR(cs.yaxis.x * cs.zaxis.x + cs.yaxis.y * cs.zaxis.y + cs.yaxis.z * cs.zaxis.z, 0, 1e-9);

    // The engine gets the render mapping and the grid as a NURBS compound of parameter points.
    calls().clear();
    EXPECT_EQ(renderMap(m), 1);
    ASSERT_NE(mappingCall(), nullptr);
    EXPECT_EQ(mappingCall()->p1, int64_t(KxCLID_FRMAPMESH));
    const MapCall* net = nullptr;
    for (const MapCall& c : calls())
        if (c.method == KxFRM_CREATECOMPOUND && c.p1 == int64_t(KxCLID_CNUMESH)) net = &c;
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->value.at(KxCNUA_CountU), 2);
    EXPECT_EQ(net->value.at(KxCNUA_CountV), 2);
    EXPECT_EQ(net->value.at(KxCNUA_OrderU), 2);
    EXPECT_EQ(net->value.at(KxCNUA_NoPhongCorrection), 1);
    EXPECT_NE(net->value.at(KxCNUA_Points), 0);
}

// A surface moved away from the origin: box and default space are both in the surface's own space.
TEST_F(MeshMappingTest, BoxAndFrameShareTheSurfaceSpace) {
    void* surface = sheet();
    ASSERT_NE(surface, nullptr);
    KxSendMsgA3(surface, KxPRIMM_NORMALIZESPACE, 1, 0, nullptr);
    void* m = grid();
    ASSERT_NE(m, nullptr);
    KxSendMsgA3(surface, KxLEVM_ADDTAIL, 0, 0, m);
    double uv[3] = {0.4, 0.4, 0};
    KxVECTOR centre{};
    KxSendMsgA3(surface, KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(uv), &centre);
    ASSERT_FALSE(near(centre, vec(4, 4, 2))) << "the surface's own space has moved";
    double box[6] = {};
    ASSERT_EQ(KxSendMsgA3(m, KxPRIMM_BOUNDINGBOX, 0, 0, box), 1);
    KxCOORDSYS cs{};
    KxGetAttrs(m, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    EXPECT_TRUE(near(cs.origin, centre)) << show(cs.origin) << " " << show(centre);
    EXPECT_NEAR(cs.origin.x, (box[0] + box[1]) / 2, 1e-9);
    EXPECT_NEAR(cs.origin.y, (box[2] + box[3]) / 2, 1e-9);
}

} // namespace
} // namespace maptest
