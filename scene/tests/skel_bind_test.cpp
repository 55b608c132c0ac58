// Skeleton bindings and skinning: map sets, single points, rest frames and the deformation of bound
// points as the bones move.
#include <cmath>
#include <vector>

#include "file_fixture.h"
#include "kx/kxconstr.h"
#include "kx/kxkinattr.h"
#include "kx/kxmath.h"
#include "kx/kxshape.h"
#include "kx/kxskel.h"

using namespace scenetest;

namespace {

KxSkeletonJoint* bindJoints(void* s) {
    KxSkeletonJoint* j = nullptr;
    KxGetAttrs(s, KxSKA_Joints, &j, KxTAG_END);
    return j;
}

// The local point (a, b, c) of frame f.
KxVECTOR inFrame(const KxCOORDSYS& f, double a, double b, double c) {
    return {f.origin.x + a * f.xaxis.x + b * f.yaxis.x + c * f.zaxis.x,
            f.origin.y + a * f.xaxis.y + b * f.yaxis.y + c * f.zaxis.y,
            f.origin.z + a * f.xaxis.z + b * f.yaxis.z + c * f.zaxis.z};
}

void expectAt(const KxVECTOR& a, const KxVECTOR& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-9) << what;
    EXPECT_NEAR(a.y, b.y, 1e-9) << what;
    EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

class SkelBindTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        ASSERT_EQ(KxRegisterSkeletonClass(app_), 1);
        ASSERT_EQ(KxRegisterPolygonClass(app_), 1);
        top_ = keep(level("top"));
        std::vector<KxSkeletonJoint> js(3);
        for (int i = 0; i < 3; i++) {
            js[i].Space = {{2.0 * i, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            js[i].Length = 2;
            js[i].MinAngleA = js[i].MinAngleB = js[i].MinAngleC = -10;
            js[i].MaxAngleA = js[i].MaxAngleB = js[i].MaxAngleC = 10;
        }
        skel_ = KxObjectCreate(KxCLID_SKELETON, KxSKA_Joints, js.data(), KxSKA_JointCount, 3,
                               KxSKA_AngleSystem, 1, KxTAG_END);
        ASSERT_NE(skel_, nullptr);
        KxVECTOR x1{1, 0, 0}, y1{0, 1, 0}, z1{0, 0, 1};
        KxSetAttrs(skel_, KxSKA_AxisCA, &x1, KxSKA_AxisCB, &y1, KxSKA_AxisCC, &z1, KxTAG_END);
        KxVECTOR pts[4] = {{1, 0.5, 0}, {3, 0.5, 0}, {3.5, -0.5, 0}, {9, 9, 9}};
        poly_ = KxObjectCreate(KxCLID_POLYGON, KxPOLYGONA_Count, 4, KxPOLYGONA_Points, pts, KxTAG_END);
        ASSERT_NE(poly_, nullptr);
        KxSendMsgA3(top_, KxLEVM_ADDTAIL, 0, 0, skel_);
        KxSendMsgA3(top_, KxLEVM_ADDTAIL, 0, 0, poly_);
    }
    int64_t bind(int32_t point, double param, double weight = 1, int32_t map = -1, double fidelity = 0) {
        return KxSendMsg(skel_, KxSKM_BINDPOINTTOJOINT, KxSKA_JointParam, &param, KxSKA_TargetIndex, point,
                         KxSKA_TargetObject, poly_, KxSKA_Weight, &weight, KxSKA_Fidelity, &fidelity,
                         KxSKA_MapId, map, KxTAG_END);
    }
    // One deformation pass over the rest points.
    std::vector<KxVECTOR> deform(double weight = 1) {
        std::vector<KxVECTOR> p = {{1, 0.5, 0}, {3, 0.5, 0}, {3.5, -0.5, 0}, {9, 9, 9}};
        KxKinematicAttr rec{4, int32_t(sizeof(KxVECTOR)), 10, weight, KxPRIMA_Points, -1, 0, 0, nullptr};
        last_ = KxSendMsgA3(skel_, KxCONSTRUCTORM_TRANSFORMATTR, reinterpret_cast<intptr_t>(poly_),
                            reinterpret_cast<intptr_t>(&rec), p.data());
        return p;
    }
    void turnRoot(double a) {
        KxVECTOR angle{a, 0, 0};
        KxSendMsgA3(skel_, KxRM_SETINDEXED, KxSKA_Angle, 0, &angle);
    }
    void* top_ = nullptr;
    void* skel_ = nullptr;
    void* poly_ = nullptr;
    int64_t last_ = 0;
};

} // namespace

TEST_F(SkelBindTest, MapSetsAndBoneParameters) {
    EXPECT_EQ(KxSendMsgA3(skel_, KxSKM_REMOVEMAPSET, 0, 0, nullptr), 0);
    ASSERT_EQ(bind(0, 0.25), 1);
    EXPECT_NE(KxSendMsgA3(skel_, KxSKM_GETBINDINGID, 0, 0, nullptr), 0) << "the first binding made map set 0";
    for (int i = 1; i < 10; i++)
        EXPECT_EQ(KxSendMsgA3(skel_, KxSKM_ADDMAPSET, 0, 0, nullptr), i + 1);
    EXPECT_EQ(KxSendMsgA3(skel_, KxSKM_ADDMAPSET, 0, 0, nullptr), 0) << "an eleventh map set is refused";
    int32_t maps = 0;
    KxGetAttrs(skel_, KxSKA_MapCount, &maps, KxTAG_END);
    EXPECT_EQ(maps, 10);
    EXPECT_EQ(bind(0, 0.25, 1, 10), 0) << "map set 10 does not exist";
    EXPECT_EQ(bind(4, 0.25, 1, 0), 0) << "the polygon has four points";
    double u = 0.75, t = 0.5, out = -1;
    int32_t k = -1;
    KxSendMsgA3(skel_, KxSKM_BONEPARAMTOINDEX, reinterpret_cast<intptr_t>(&u), 0, &k);
    EXPECT_EQ(k, 1);
    ASSERT_EQ(KxSendMsgA3(skel_, KxSKM_BONEINDEXTOPARAM, 1, reinterpret_cast<intptr_t>(&t), &out), 1);
    EXPECT_DOUBLE_EQ(out, 0.75);
    void* one = keep(KxObjectCreate(KxCLID_SKELETON, KxSKA_JointCount, 1, KxTAG_END));
    out = -1;
    EXPECT_EQ(KxSendMsgA3(one, KxSKM_BONEINDEXTOPARAM, 0, 0, &out), 0) << "no bone below two joints";
    EXPECT_EQ(out, -1);
    // Single points of map set 0.
    double w = 0.3, r = 0;
    EXPECT_EQ(KxSendMsgA3(skel_, KxSKM_SETWEIGHTTOPOINT, reinterpret_cast<intptr_t>(&w), 0, poly_), 1);
    ASSERT_EQ(KxSendMsgA3(skel_, KxSKM_GETWEIGHTFROMPOINT, reinterpret_cast<intptr_t>(&r), 0, poly_), 1);
    EXPECT_DOUBLE_EQ(r, 0.3);
    EXPECT_EQ(KxSendMsgA3(skel_, KxSKM_GETWEIGHTFROMPOINT, reinterpret_cast<intptr_t>(&r), 99, poly_), 0);
    // Unbinding with another bone changes nothing; without one it unbinds.
    double other = 0.75;
    EXPECT_EQ(KxSendMsg(skel_, KxSKM_UNBINDPOINTFROMJOINT, KxSKA_JointParam, &other, KxSKA_TargetIndex, 0,
                        KxSKA_TargetObject, poly_, KxTAG_END),
              0);
    EXPECT_EQ(
        KxSendMsgA3(skel_, KxSKM_UNBINDPOINTFROMSKELETON, reinterpret_cast<intptr_t>(poly_), 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(skel_, KxSKM_GETWEIGHTFROMPOINT, reinterpret_cast<intptr_t>(&r), 0, poly_), 1);
    EXPECT_EQ(r, 0.0);
}

TEST_F(SkelBindTest, BoundPointsFollowTheirBones) {
    ASSERT_EQ(bind(0, 0.25), 1);      // bone 0, halfway
    ASSERT_EQ(bind(1, 0.75), 1);      // bone 1, halfway
    ASSERT_EQ(bind(2, 0.75, 0.5), 1); // half weight
    ASSERT_EQ(KxSendMsgA3(skel_, KxSKM_UPDATEORIGBONES, 0, 0, nullptr), 1);
    std::vector<KxVECTOR> rest = deform();
    ASSERT_NE(last_, 0);
    expectAt(rest[0], {1, 0.5, 0}, "a rest pose moves nothing");
    turnRoot(M_PI / 2);
    KxSkeletonJoint* j = bindJoints(skel_);
    ASSERT_NEAR(std::fabs(j[1].Space.origin.y), 2.0, 1e-9) << "the chain turned";
    std::vector<KxVECTOR> p = deform();
    expectAt(p[0], inFrame(j[0].Space, 1, 0.5, 0), "rigid with bone 0");
    expectAt(p[1], inFrame(j[1].Space, 1, 0.5, 0), "rigid with bone 1");
    KxVECTOR full = inFrame(j[1].Space, 1.5, -0.5, 0);
    expectAt(p[2], {(3.5 + full.x) / 2, (-0.5 + full.y) / 2, full.z / 2}, "half weight moves halfway");
    expectAt(p[3], {9, 9, 9}, "an unbound point stays");
    std::vector<KxVECTOR> half = deform(0.5);
    expectAt(half[0], {(1 + p[0].x) / 2, (0.5 + p[0].y) / 2, 0}, "the pass weight scales too");
    for (const KxVECTOR& v : p)
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

TEST_F(SkelBindTest, MapSetsAverageAndRestFramesAreDropped) {
    ASSERT_EQ(bind(0, 0.25), 1);
    KxSendMsgA3(skel_, KxSKM_ADDMAPSET, 0, 0, nullptr);
    ASSERT_EQ(bind(0, 0.75, 1, 1), 1); // the same point on bone 1 in map set 1
    ASSERT_EQ(KxSendMsgA3(skel_, KxSKM_UPDATEORIGBONES, 0, 0, nullptr), 1);
    turnRoot(M_PI / 2);
    KxSkeletonJoint* j = bindJoints(skel_);
    KxVECTOR a = inFrame(j[0].Space, 1, 0.5, 0);
    // Bone 1 took the point at (1, 0.5, 0) as (-1, 0.5, 0) in its rest frame at (2, 0, 0).
    KxVECTOR b = inFrame(j[1].Space, -1, 0.5, 0);
    std::vector<KxVECTOR> p = deform();
    expectAt(p[0], {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}, "two map sets average");
    KxCOORDSYS rest{};
    EXPECT_EQ(KxSendMsgA3(skel_, KxSKM_GETORIGBONE, 1, 0, &rest), 1);
    EXPECT_EQ(rest.origin.x, 2.0);
    EXPECT_EQ(KxSendMsgA3(skel_, KxSKM_GETORIGBONE, 3, 0, &rest), 0);
    KxSendMsgA3(skel_, KxSKM_DISPOSENATIVESTATE, 0, 0, nullptr);
    deform();
    EXPECT_EQ(last_, 0) << "no rest frames, no deformation";
}

TEST_F(SkelBindTest, CopiesOwnRestFramesAndAssignDropsThem) {
    ASSERT_EQ(bind(0, 0.25), 1);
    ASSERT_EQ(KxSendMsgA3(skel_, KxSKM_UPDATEORIGBONES, 0, 0, nullptr), 1);
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(skel_, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    KxCOORDSYS a{}, b{};
    ASSERT_EQ(KxSendMsgA3(copy, KxSKM_GETORIGBONE, 2, 0, &a), 1);
    KxCOORDSYS moved = a;
    moved.origin.x = 42;
    KxSendMsgA3(skel_, KxSKM_SETORIGBONE, 2, 0, &moved);
    KxSendMsgA3(copy, KxSKM_GETORIGBONE, 2, 0, &b);
    EXPECT_EQ(b.origin.x, a.origin.x) << "the copy has its own rest frames";
    // A source without rest frames leaves none behind: the next binding captures them anew.
    void* plain = keep(KxObjectCreate(KxCLID_SKELETON, KxSKA_JointCount, 5, KxTAG_END));
    ASSERT_EQ(KxSendMsgA3(copy, KxRM_ASSIGN, 0, 0, plain), 1);
    int32_t n = 0;
    KxGetAttrs(copy, KxSKA_JointCount, &n, KxTAG_END);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(KxSendMsgA3(copy, KxSKM_GETORIGBONE, 4, 0, &b), 0);
}

TEST_F(SkelBindTest, PreconcatMovesTheRestFrames) {
    ASSERT_EQ(bind(0, 0.25), 1);
    ASSERT_EQ(KxSendMsgA3(skel_, KxSKM_UPDATEORIGBONES, 0, 0, nullptr), 1);
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[3] = 5; // translate x by 5
    KxSendMsgA3(skel_, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
    KxCOORDSYS rest{};
    ASSERT_EQ(KxSendMsgA3(skel_, KxSKM_GETORIGBONE, 1, 0, &rest), 1);
    EXPECT_DOUBLE_EQ(rest.origin.x, 7.0);
    EXPECT_DOUBLE_EQ(rest.xaxis.x, 1.0) << "axes take only the linear part";
}
