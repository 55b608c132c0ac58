// Skeleton inverse kinematics: reaching targets, limits, anchors, rigid joints, chain stops, the
// joint methods and parent skeletons that follow.
#include <cmath>
#include <vector>

#include "file_fixture.h"
#include "kx/kxshapeids.h"
#include "kx/kxskel.h"

using namespace scenetest;

namespace {

KxSkeletonJoint* ikJoints(void* s) {
    KxSkeletonJoint* j = nullptr;
    KxGetAttrs(s, KxSKA_Joints, &j, KxTAG_END);
    return j;
}

double ikDist(const KxVECTOR& a, const KxVECTOR& b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

class SkelIkTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        ASSERT_EQ(KxRegisterSkeletonClass(app_), 1);
    }
    // A chain along x from x0, limits wide open unless given.
    void* chain(std::vector<double> lengths, double x0 = 0, double limit = 10) {
        std::vector<KxSkeletonJoint> js;
        double x = x0;
        for (double l : lengths) {
            KxSkeletonJoint j{};
            j.Space = {{x, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            j.Length = l;
            j.MinAngleA = j.MinAngleB = j.MinAngleC = -limit;
            j.MaxAngleA = j.MaxAngleB = j.MaxAngleC = limit;
            js.push_back(j);
            x += l;
        }
        void* s = KxObjectCreate(KxCLID_SKELETON, KxSKA_Joints, js.data(), KxSKA_JointCount,
                                 int32_t(js.size()), KxSKA_AngleSystem, 1, KxTAG_END);
        KxVECTOR x1{1, 0, 0}, y1{0, 1, 0}, z1{0, 0, 1};
        KxSetAttrs(s, KxSKA_AxisCA, &x1, KxSKA_AxisCB, &y1, KxSKA_AxisCC, &z1, KxTAG_END);
        return s;
    }
    static int64_t drag(void* s, int32_t joint, KxVECTOR target, int32_t depth = 0, int32_t method = 0,
                        int32_t sampling = 60) {
        return KxSendMsg(s, KxPRIMM_INVKINEM, KxPRIMA_Force, &target, KxPRIMA_IndexU, joint,
                         KxSKA_IKJointMethod, method, KxSKA_IKDepth, depth, KxSKA_IKSampling, sampling,
                         KxTAG_END);
    }
    static void expectFinite(void* s) {
        int32_t n = 0;
        KxGetAttrs(s, KxSKA_JointCount, &n, KxTAG_END);
        for (int32_t i = 0; i < n; i++) {
            const KxSkeletonJoint& j = ikJoints(s)[i];
            for (double v : {j.Space.origin.x, j.Space.origin.y, j.Space.origin.z, j.Space.xaxis.x, j.AngleA,
                             j.AngleB, j.AngleC, j.Length})
                EXPECT_TRUE(std::isfinite(v)) << "joint " << i;
        }
    }
};

} // namespace

TEST_F(SkelIkTest, DraggingTheLastJointReachesAReachableTarget) {
    void* s = keep(chain({2, 2, 0}));
    KxSendMsgA3(s, KxRM_SETINDEXED, KxSKA_Anchor, 0, reinterpret_cast<void*>(1));
    ASSERT_EQ(drag(s, 2, {2, 2, 0}), 1);
    KxSkeletonJoint* j = ikJoints(s);
    EXPECT_LT(ikDist(j[2].Space.origin, {2, 2, 0}), 1e-3);
    EXPECT_LT(ikDist(j[0].Space.origin, {0, 0, 0}), 1e-12) << "the anchored root holds";
    EXPECT_NEAR(ikDist(j[0].Space.origin, j[1].Space.origin), 2.0, 1e-9) << "bones keep their length";
    EXPECT_NEAR(ikDist(j[1].Space.origin, j[2].Space.origin), 2.0, 1e-9);
    expectFinite(s);
    // The stored angles rebuild the same pose.
    KxVECTOR before = j[2].Space.origin;
    KxSendMsgA3(s, KxSKM_UPDATEPOSITIONS, 0, 0, nullptr);
    EXPECT_LT(ikDist(j[2].Space.origin, before), 1e-9);
}

TEST_F(SkelIkTest, LimitsHoldDuringTheSolve) {
    void* s = keep(chain({2, 2, 0}, 0, 0.5));
    KxSendMsgA3(s, KxRM_SETINDEXED, KxSKA_Anchor, 0, reinterpret_cast<void*>(1));
    ASSERT_EQ(drag(s, 2, {-1, 1, 0}), 1);
    KxSkeletonJoint* j = ikJoints(s);
    for (int i = 0; i < 2; i++)
        for (double a : {j[i].AngleA, j[i].AngleB})
            EXPECT_LE(std::fabs(a), 0.5 + 1e-9) << "joint " << i;
    EXPECT_GT(ikDist(j[2].Space.origin, {-1, 1, 0}), 0.5) << "the target lies beyond the limits";
    expectFinite(s);
}

TEST_F(SkelIkTest, StopsAndStiffPivots) {
    struct Case {
        const char* what;
        int32_t joint;
        uint32_t flags;
    };
    const Case cases[] = {{"rigid pivot", 1, KxSKJF_RIGID},
                          {"anchored pivot ends the head solve", 1, KxSKJF_ANCHORED},
                          {"no head IK", 1, KxSKJF_NOHEADIK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* s = chain({2, 2, 0});
        KxSkeletonJoint* j = ikJoints(s);
        j[0].JointFlags |= KxSKJF_ANCHORED;
        j[c.joint].JointFlags |= c.flags;
        drag(s, 2, {3, 1, 0});
        if (c.flags == KxSKJF_RIGID) {
            // Joint 1 does not turn; joint 0 does, so joint 1 moves off the x axis.
            EXPECT_GT(std::fabs(j[1].Space.origin.y), 1e-3);
        } else {
            EXPECT_LT(ikDist(j[1].Space.origin, {2, 0, 0}), 1e-9) << "joint 0 never turned";
        }
        EXPECT_LT(ikDist(j[0].Space.origin, {0, 0, 0}), 1e-12);
        expectFinite(s);
        KxObjectDelete(s);
    }
}

TEST_F(SkelIkTest, AnchorBeforeTheMovedJointStopsTheHeadShift) {
    void* s = keep(chain({1, 1, 0}));
    ikJoints(s)[0].JointFlags |= KxSKJF_ANCHORED;
    // Out of reach: the solve stretches the chain towards it, the shift moves nothing.
    drag(s, 2, {10, 0, 0});
    EXPECT_LT(ikDist(ikJoints(s)[0].Space.origin, {0, 0, 0}), 1e-12);
    EXPECT_NEAR(ikJoints(s)[2].Space.origin.x, 2.0, 1e-9);
    // Without the anchor the root follows the remainder.
    void* free = keep(chain({1, 1, 0}));
    drag(free, 2, {10, 0, 0});
    EXPECT_LT(ikDist(ikJoints(free)[2].Space.origin, {10, 0, 0}), 1e-9);
}

TEST_F(SkelIkTest, JointMethodsOnJointZeroAndStretch) {
    void* s = keep(chain({2, 2, 0}));
    EXPECT_EQ(drag(s, 0, {5, 5, 5}, 0, 1), 1) << "aim at joint 0 is handled";
    EXPECT_EQ(drag(s, 0, {5, 5, 5}, 0, 3), 1) << "stretch at joint 0 is handled";
    EXPECT_LT(ikDist(ikJoints(s)[0].Space.origin, {0, 0, 0}), 1e-12);
    EXPECT_DOUBLE_EQ(ikJoints(s)[0].Length, 2.0);
    ASSERT_EQ(drag(s, 1, {3, 0, 0}, 0, 3), 1);
    EXPECT_DOUBLE_EQ(ikJoints(s)[0].Length, 3.0) << "stretch sets the bone before the joint";
    EXPECT_NEAR(ikJoints(s)[2].Space.origin.x, 5.0, 1e-9);
    ASSERT_EQ(drag(s, 2, {5, 5, 0}, 0, 1), 1);
    // Joint 1 sits at (3, 0, 0): bone 1 (length 2) turns towards (2, 5, 0).
    EXPECT_NEAR(ikJoints(s)[2].Space.origin.y, 10.0 / std::sqrt(29.0), 1e-9)
        << "aim turns bone 1 at the target";
    KxVECTOR kept = ikJoints(s)[2].Space.origin;
    drag(s, 7, {0, 0, 0});
    EXPECT_LT(ikDist(ikJoints(s)[2].Space.origin, kept), 1e-12) << "no joint 7: nothing moves";
}

TEST_F(SkelIkTest, SubSkeletonDepthZeroAndParentFollowing) {
    for (int32_t depth : {0, 2}) {
        SCOPED_TRACE(depth);
        void* parent = chain({2, 2, 0});
        ikJoints(parent)[0].JointFlags |= KxSKJF_ANCHORED;
        void* sub = chain({1, 1, 0}, 2);
        KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, sub);
        KxVECTOR zero{0, 0, 0};
        KxSetAttrs(sub, KxSKA_ParentIndex, 1, KxSKA_ParentOffset, &zero, KxTAG_END);
        KxVECTOR root0 = ikJoints(sub)[0].Space.origin;
        drag(sub, 2, {2, 3, 0}, depth);
        KxSkeletonJoint* js = ikJoints(sub);
        if (depth == 0) {
            EXPECT_LT(ikDist(js[0].Space.origin, root0), 1e-12) << "joint 0 never moves";
        } else {
            EXPECT_LT(ikDist(js[0].Space.origin, ikJoints(parent)[1].Space.origin), 1e-9)
                << "the sub-skeleton still hangs on joint 1";
            EXPECT_GT(ikDist(ikJoints(parent)[1].Space.origin, {2, 0, 0}), 1e-3) << "the parent followed";
        }
        expectFinite(sub);
        expectFinite(parent);
        KxObjectDelete(parent);
    }
}
