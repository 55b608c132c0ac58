// The inverse-kinematics level: driving a joint towards an animated target at every time step, the
// displacement as a direction in the level's space, duplicates and the stored records.
#include <cmath>

#include "file_fixture.h"
#include "kx/kxaik.h"
#include "kx/kxskel.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"

using namespace scenetest;

namespace {

constexpr uint32_t aikTestClass = 900943; // finds its skeleton and evaluates a moving target

struct AikWorld {
    void* skel = nullptr;
    double time = 0;
};
AikWorld& aikWorld() {
    static AikWorld w;
    return w;
}

KxVECTOR aikTargetAt(double t) {
    return {2 + std::cos(t), 1 + std::sin(t), 0};
}

int64_t aikTestDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxTTM_FINDTAGCLOSE)
        return p1 == 7 ? reinterpret_cast<intptr_t>(aikWorld().skel) : 0;
    if (object && method == KxTTM_TIME && args) aikWorld().time = *static_cast<double*>(args);
    if (object && method == KxAIKM_EVALIKTARGET) {
        *static_cast<KxVECTOR*>(args) = aikTargetAt(aikWorld().time);
        return 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class AikTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        aikWorld() = AikWorld{};
        ASSERT_EQ(KxRegisterSkeletonClass(app_), 1);
        ASSERT_EQ(KxRegisterAInverseKinematicsClass(app_), 1);
        if (!KxClassFind(aikTestClass)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_AINVERSEKINEMATICS), aikTestClass, aikTestDispatcher, 0,
                                    KxRCA_Name, "aiktest", KxTAG_END),
                      nullptr);
        }
    }
    void* skeleton() {
        KxSkeletonJoint js[3] = {};
        for (int i = 0; i < 3; i++) {
            js[i].Space = {{2.0 * i, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
            js[i].Length = 2;
            js[i].MinAngleA = js[i].MinAngleB = js[i].MinAngleC = -10;
            js[i].MaxAngleA = js[i].MaxAngleB = js[i].MaxAngleC = 10;
        }
        js[0].JointFlags = KxSKJF_ANCHORED;
        void* s = KxObjectCreate(KxCLID_SKELETON, KxSKA_Joints, js, KxSKA_JointCount, 3, KxSKA_AngleSystem, 1,
                                 KxSKA_IKSampling, 60, KxTAG_END);
        KxVECTOR x1{1, 0, 0}, y1{0, 1, 0}, z1{0, 0, 1};
        KxSetAttrs(s, KxSKA_AxisCA, &x1, KxSKA_AxisCB, &y1, KxSKA_AxisCC, &z1, KxTAG_END);
        return s;
    }
};

} // namespace

TEST_F(AikTest, ClassEntries) {
    char* name = nullptr;
    int32_t super = 0;
    KxGetClassAttrs(KxCLID_AINVERSEKINEMATICS, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxTAG_END);
    EXPECT_STREQ(name, "ik");
    EXPECT_EQ(super, int32_t(KxCLID_LEVEL));
    KxGetClassAttrs(KxCLID_SKELETON, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxTAG_END);
    EXPECT_STREQ(name, "Skeleton");
    EXPECT_EQ(super, 1810);
    EXPECT_EQ(KxRegisterAInverseKinematicsClass(app_), 1);
}

TEST_F(AikTest, DrivesTheJointAtEveryTimeStep) {
    void* top = keep(level("top"));
    aikWorld().skel = skeleton();
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, aikWorld().skel);
    KxAikTarget rec{};
    rec.JointIndex = 2;
    rec.TagKey[0] = 7;
    void* ik = KxObjectCreate(aikTestClass, KxAIKA_Targets, &rec, KxAIKA_IkPointCount, 1, KxTAG_END);
    ASSERT_NE(ik, nullptr);
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, ik);
    KxSkeletonJoint* j = nullptr;
    KxGetAttrs(aikWorld().skel, KxSKA_Joints, &j, KxTAG_END);
    for (double t : {0.0, 0.5, 1.0, 2.0}) {
        KxSendMsgA3(ik, KxTTM_TIME, 0, 0, &t);
        KxVECTOR want = aikTargetAt(t);
        EXPECT_NEAR(std::hypot(j[2].Space.origin.x - want.x, j[2].Space.origin.y - want.y), 0.0, 1e-3) << t;
        EXPECT_EQ(j[0].Space.origin.x, 0.0);
    }
    // A displacement is a direction: it shifts the target by itself wherever the level stands.
    KxVECTOR shift{0, 0.5, 0}, back{};
    KxSendMsgA3(ik, KxRM_SETINDEXED, KxAIKA_Displacement, 0, &shift);
    KxSendMsgA3(ik, KxRM_GETINDEXED, KxAIKA_Displacement, 0, &back);
    EXPECT_EQ(back.y, 0.5);
    double t = 0;
    KxSendMsgA3(ik, KxTTM_TIME, 0, 0, &t);
    EXPECT_NEAR(j[2].Space.origin.y, aikTargetAt(0).y + 0.5, 1e-3);
    // Indices outside the records read and write nothing.
    EXPECT_EQ(KxSendMsgA3(ik, KxRM_GETINDEXED, KxAIKA_Displacement, 1, &back), 0);
}

TEST_F(AikTest, DuplicatesGoAndRecordsAreStored) {
    KxAikTarget recs[3] = {};
    for (int i = 0; i < 3; i++) {
        recs[i].JointIndex = i == 2 ? 0 : 5;
        recs[i].TagKey[0] = 7;
        recs[i].Displacement = {double(i), 1, 2};
        recs[i].Word1 = 10 + i;
        recs[i].Word2 = 20 + i;
        recs[i].Extra = 0.5 * i;
    }
    void* ik = keep(
        KxObjectCreate(KxCLID_AINVERSEKINEMATICS, KxAIKA_Targets, recs, KxAIKA_IkPointCount, 3, KxTAG_END));
    ASSERT_EQ(KxSendMsgA3(ik, KxAIKM_REMOVEMULTIPLEREFERENCES, 0, 0, nullptr), 1);
    int32_t n = 0;
    KxGetAttrs(ik, KxAIKA_IkPointCount, &n, KxTAG_END);
    ASSERT_EQ(n, 2) << "record 1 repeats record 0";
    ASSERT_TRUE(save(ik));
    void* back = keep(load());
    ASSERT_NE(back, nullptr);
    KxAikTarget* t = nullptr;
    KxGetAttrs(back, KxAIKA_IkPointCount, &n, KxAIKA_Targets, &t, KxTAG_END);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(t[1].JointIndex, 0);
    EXPECT_EQ(t[1].Displacement.x, 2.0);
    EXPECT_EQ(t[1].Word1, 12);
    EXPECT_EQ(t[1].Word2, 22);
    EXPECT_EQ(t[1].Extra, 1.0);
    EXPECT_EQ(KxSendMsg(ik, KxAIKM_ADDTARGETS, KxAIKA_Targets, recs, KxAIKA_IkPointCount, 0, KxTAG_END), 0);
}
