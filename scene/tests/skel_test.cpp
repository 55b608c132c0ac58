// Skeletons: the class, joint records, copies, the reconstruction queue, bone spaces and pose
// propagation through a parent skeleton.
#include <cmath>
#include <cstring>
#include <vector>

#include "file_fixture.h"
#include "kx/kxconstr.h"
#include "kx/kxmath.h"
#include "kx/kxskel.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"

using namespace scenetest;

namespace {

constexpr uint32_t skelTestOwnerClass = 900940;
constexpr uint32_t skelTestIdleMth = 900940000;
constexpr uint32_t skelTestCountingClass = 900941; // a skeleton that counts its rebuilds

struct SkelSeen {
    std::vector<std::pair<void*, uint32_t>> queued;
    std::vector<void*> executed;
};
SkelSeen& skelSeen() {
    static SkelSeen s;
    return s;
}

int64_t skelTestOwnerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (method == skelTestIdleMth) {
        skelSeen().queued.push_back({reinterpret_cast<void*>(p1), uint32_t(p2)});
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t skelTestCountingDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    if (method == KxTTM_EXECUTE) skelSeen().executed.push_back(obj);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

KxSkeletonJoint joint(double length, double thickness = 0) {
    KxSkeletonJoint j{};
    j.Space.xaxis = {1, 0, 0};
    j.Space.yaxis = {0, 1, 0};
    j.Space.zaxis = {0, 0, 1};
    j.Length = length;
    j.BendZone = 0.5;
    j.Thickness = thickness;
    j.MinAngleA = j.MinAngleB = j.MinAngleC = -100;
    j.MaxAngleA = j.MaxAngleB = j.MaxAngleC = 100;
    return j;
}

KxSkeletonJoint* joints(void* s) {
    KxSkeletonJoint* j = nullptr;
    KxGetAttrs(s, KxSKA_Joints, &j, KxTAG_END);
    return j;
}
int32_t jointCount(void* s) {
    int32_t n = -1;
    KxGetAttrs(s, KxSKA_JointCount, &n, KxTAG_END);
    return n;
}

void expectNear(const KxVECTOR& a, const KxVECTOR& b, const char* what, double eps = 1e-9) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

class SkelTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        skelSeen() = SkelSeen{};
        ASSERT_EQ(KxRegisterSkeletonClass(app_), 1);
        if (!KxClassFind(skelTestOwnerClass)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), skelTestOwnerClass, skelTestOwnerDispatcher, 0,
                                    KxRCA_Name, "skeltestowner", KxTAG_END),
                      nullptr);
        }
        if (!KxClassFind(skelTestCountingClass)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_SKELETON), skelTestCountingClass,
                                    skelTestCountingDispatcher, 0, KxRCA_Name, "countingskel", KxTAG_END),
                      nullptr);
        }
    }
    // A chain along x with identity attach axes; every angle 0.
    void* chain(std::vector<double> lengths, int16_t system = 1, uint32_t clid = KxCLID_SKELETON) {
        std::vector<KxSkeletonJoint> js;
        double x = 0;
        for (double l : lengths) {
            js.push_back(joint(l));
            js.back().Space.origin = {x, 0, 0};
            x += l;
        }
        void* s = KxObjectCreate(clid, KxSKA_Joints, js.data(), KxSKA_JointCount, int32_t(js.size()),
                                 KxSKA_AngleSystem, int32_t(system), KxTAG_END);
        EXPECT_NE(s, nullptr);
        KxVECTOR x1{1, 0, 0}, y1{0, 1, 0}, z1{0, 0, 1};
        KxSetAttrs(s, KxSKA_AxisCA, &x1, KxSKA_AxisCB, &y1, KxSKA_AxisCC, &z1, KxTAG_END);
        return s;
    }
    static void setAngle(void* s, int32_t j, KxVECTOR a) {
        KxSendMsgA3(s, KxRM_SETINDEXED, KxSKA_Angle, j, &a);
    }
};

} // namespace

TEST_F(SkelTest, ClassEntryKeepsTheLaterNameAndRegistersOnce) {
    KxClass* cl = KxClassFind(KxCLID_SKELETON);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "Skeleton");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_CONSTRUCTOR);
    EXPECT_EQ(cl->version, KxSKELETON_VERSION);
    EXPECT_EQ(KxRegisterSkeletonClass(app_), 1);
    EXPECT_EQ(KxClassFind(KxCLID_SKELETON), cl);
}

TEST_F(SkelTest, NamesCountAndDefaultThickness) {
    void* a = keep(KxObjectCreate(KxCLID_SKELETON, KxTAG_END));
    void* b = keep(KxObjectCreate(KxCLID_SKELETON, KxTAG_END));
    std::string na = nameOf(a), nb = nameOf(b);
    ASSERT_EQ(na.rfind("skeleton", 0), 0u) << na;
    EXPECT_EQ(std::stoi(nb.substr(8)), std::stoi(na.substr(8)) + 1);
    KxSkeletonJoint js[3] = {joint(10), joint(5), joint(1)};
    void* s = keep(KxObjectCreate(KxCLID_SKELETON, KxSKA_Joints, js, KxSKA_JointCount, 3, KxTAG_END));
    ASSERT_EQ(jointCount(s), 3);
    EXPECT_DOUBLE_EQ(joints(s)[0].Thickness, 1.0);
    EXPECT_DOUBLE_EQ(joints(s)[1].Thickness, 0.8);
    EXPECT_DOUBLE_EQ(joints(s)[2].Thickness, 0.64);
    KxSkeletonJoint given[2] = {joint(10, 3), joint(5, 7)};
    void* t = keep(KxObjectCreate(KxCLID_SKELETON, KxSKA_Joints, given, KxSKA_JointCount, 2, KxTAG_END));
    EXPECT_DOUBLE_EQ(joints(t)[1].Thickness, 7.0) << "given thicknesses are kept";
    int32_t flags = 0;
    KxGetAttrs(t, KxSKA_DrawAngles, &flags, KxTAG_END);
    EXPECT_EQ(flags, 1);
}

TEST_F(SkelTest, CountWithoutJointsGivesZeroJoints) {
    void* s = keep(KxObjectCreate(KxCLID_SKELETON, KxSKA_JointCount, 4, KxTAG_END));
    ASSERT_EQ(jointCount(s), 4);
    ASSERT_NE(joints(s), nullptr);
    EXPECT_EQ(joints(s)[3].Length, 0.0);
    // Propagation over zero joints computes no NaN.
    KxSendMsgA3(s, KxSKM_UPDATEANGLES, 1, 0, reinterpret_cast<void*>(1));
    KxSendMsgA3(s, KxSKM_UPDATEPOSITIONS, 0, 0, reinterpret_cast<void*>(1));
    for (int i = 0; i < 4; i++) {
        const KxSkeletonJoint& j = joints(s)[i];
        EXPECT_TRUE(std::isfinite(j.Space.origin.x) && std::isfinite(j.Space.xaxis.x) &&
                    std::isfinite(j.AngleA));
    }
    KxSetAttrs(s, KxSKA_JointCount, 2, KxTAG_END);
    EXPECT_EQ(jointCount(s), 2);
}

TEST_F(SkelTest, CopyOwnsItsJointsAndAssignTakesTheSourceCount) {
    void* src = chain({1, 2, 3, 4, 0});
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(src, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(joints(copy), joints(src));
    KxObjectDelete(src);
    ASSERT_EQ(jointCount(copy), 5);
    EXPECT_DOUBLE_EQ(joints(copy)[3].Length, 4.0);

    void* three = keep(chain({1, 1, 0}));
    void* five = keep(chain({2, 2, 2, 2, 0}));
    KxSendMsgA3(five, KxPRIMM_SELECTHANDLE, 0, 4, nullptr);
    KxSendMsgA3(five, KxRM_ASSIGN, 0, 0, three);
    EXPECT_EQ(jointCount(five), 3);
    EXPECT_NE(joints(five), joints(three));
    uint8_t* sel = reinterpret_cast<uint8_t*>(1);
    KxGetAttrs(five, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    EXPECT_EQ(sel, nullptr) << "no selection of the old size";
}

TEST_F(SkelTest, ReconstructionOfATreeRunsOnceFromTheRoot) {
    void* owner = keep(KxObjectCreate(skelTestOwnerClass, KxTAG_END));
    void* root = keep(chain({1, 1, 0}, 1, skelTestCountingClass));
    void* mid = chain({1, 0}, 1, skelTestCountingClass);
    void* leaf = chain({1, 0}, 1, skelTestCountingClass);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, mid);
    KxSendMsgA3(mid, KxLEVM_ADDTAIL, 0, 0, leaf);
    for (void* s : {root, mid, leaf})
        KxSetAttrs(s, KxTTA_Owner, owner, KxTTA_DoMsgAWhenIdleMth, int32_t(skelTestIdleMth), KxTAG_END);
    skelSeen().executed.clear();
    for (void* s : {leaf, mid, root, leaf})
        EXPECT_EQ(KxSendMsgA3(s, KxTTM_RECONSTRUCT, 0, 0, nullptr), 1);
    ASSERT_EQ(skelSeen().queued.size(), 1u) << "one idle job for the tree";
    EXPECT_EQ(skelSeen().queued[0].first, root);
    EXPECT_EQ(skelSeen().queued[0].second, KxSKM_RECONSTRUCTBYROOT);
    EXPECT_TRUE(skelSeen().executed.empty()) << "nothing before idle time";
    auto q = skelSeen().queued;
    skelSeen().queued.clear();
    for (auto& job : q)
        KxSendMsgA3(job.first, job.second, 0, 0, nullptr);
    ASSERT_EQ(skelSeen().executed.size(), 3u);
    for (void* s : {root, mid, leaf})
        EXPECT_EQ(std::count(skelSeen().executed.begin(), skelSeen().executed.end(), s), 1);
    // The marks are gone: the next request queues again.
    KxSendMsgA3(mid, KxTTM_RECONSTRUCT, 0, 0, nullptr);
    EXPECT_EQ(skelSeen().queued.size(), 1u);
}

TEST_F(SkelTest, AnglesAndPositionsReproduceEachOther) {
    for (int16_t system : {int16_t(1), int16_t(0)}) {
        void* s = keep(chain({2, 3, 0}, system));
        KxSkeletonJoint* j = joints(s);
        j[1].Space.origin = {0, 2, 0};
        j[2].Space.origin = {0, 2, 3};
        ASSERT_EQ(KxSendMsgA3(s, KxSKM_UPDATEANGLES, 0, 0, reinterpret_cast<void*>(1)), 1);
        EXPECT_DOUBLE_EQ(j[0].Length, 2.0);
        EXPECT_DOUBLE_EQ(j[1].Length, 3.0);
        expectNear(j[0].Space.xaxis, {0, 1, 0}, "bone 0 along y");
        j[1].Space.origin = {9, 9, 9};
        j[2].Space.origin = {9, 9, 9};
        ASSERT_EQ(KxSendMsgA3(s, KxSKM_UPDATEPOSITIONS, 0, 0, nullptr), 1);
        expectNear(j[1].Space.origin, {0, 2, 0}, "joint 1", 1e-9);
        expectNear(j[2].Space.origin, {0, 2, 3}, "joint 2", 1e-9);
        // A whole turn added to the heading stays: the fit keeps the nearest equivalent set.
        double a0 = j[0].AngleA;
        j[0].AngleA += 2 * M_PI;
        KxSendMsgA3(s, KxSKM_UPDATEPOSITIONS, 0, 0, nullptr);
        KxSendMsgA3(s, KxSKM_UPDATEANGLES, 0, 0, nullptr);
        EXPECT_NEAR(j[0].AngleA, a0 + 2 * M_PI, 1e-9) << "system " << system;
    }
}

TEST_F(SkelTest, SubSkeletonFollowsTheJointItHangsOn) {
    void* parent = keep(chain({2, 2, 0}));
    void* sub = chain({1, 0});
    KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, sub);
    KxVECTOR zero{0, 0, 0};
    KxSetAttrs(sub, KxSKA_ParentIndex, 1, KxSKA_ParentOffset, &zero, KxTAG_END);
    int32_t pi = -2;
    KxGetAttrs(sub, KxSKA_ParentIndex, &pi, KxTAG_END);
    EXPECT_EQ(pi, 1);
    expectNear(joints(sub)[0].Space.origin, {2, 0, 0}, "hangs on joint 1");
    KxVECTOR root{};
    KxSendMsgA3(sub, KxSKM_GETROOTPOS, 2, 0, &root);
    expectNear(root, {2, 0, 0}, "root position in the parent's space");
    // Turning the parent's first bone to +y or -y moves both chains.
    setAngle(parent, 0, {M_PI / 2, 0, 0});
    const KxVECTOR& p1 = joints(parent)[1].Space.origin;
    EXPECT_NEAR(std::fabs(p1.y), 2.0, 1e-9);
    EXPECT_NEAR(p1.x, 0.0, 1e-9);
    expectNear(joints(sub)[0].Space.origin, p1, "the sub-skeleton moved with joint 1");
    const KxVECTOR& s1 = joints(sub)[1].Space.origin;
    EXPECT_NEAR(std::hypot(s1.x - p1.x, s1.y - p1.y, s1.z - p1.z), 1.0, 1e-9);
    // A ParentIndex past the parent's joints never reads them.
    KxSetAttrs(sub, KxSKA_ParentIndex, 7, KxTAG_END);
    KxSendMsgA3(sub, KxSKM_GETROOTPOS, 0, 0, &root);
    expectNear(root, {0, 0, 0}, "no joint 7 to hang on");
}

TEST_F(SkelTest, BoneSpaceIndicesAreChecked) {
    void* s = keep(chain({2, 0}));
    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(s, KxSKM_GETBONESPACE, 1, 2, &cs), 0);
    EXPECT_EQ(KxSendMsgA3(s, KxSKM_GETBONESPACE, 1, -2, &cs), 0);
    EXPECT_EQ(KxSendMsgA3(s, KxSKM_GETPREVBONESPACE, 1, 5, &cs), 0);
    double inc[3] = {0.1, 0, 0};
    EXPECT_EQ(KxSendMsgA3(s, KxSKM_TRANSLATEANGLES, 0, 9, inc), 0);
    EXPECT_EQ(KxSendMsgA3(s, KxSKM_GETBONESPACE, 7, 0, &cs), 0) << "space 7 is not supported";
    // -1: the attach axes at joint 0.
    joints(s)[0].Space.origin = {3, 4, 5};
    ASSERT_EQ(KxSendMsgA3(s, KxSKM_GETBONESPACE, 1, -1, &cs), 1);
    expectNear(cs.origin, {3, 4, 5}, "origin");
    expectNear(cs.xaxis, {1, 0, 0}, "x");
    ASSERT_EQ(KxSendMsgA3(s, KxSKM_GETBONESPACE, 1, 1, &cs), 1);
    expectNear(cs.origin, joints(s)[1].Space.origin, "bone space 1 sits on joint 1");
    double idx = 0;
    EXPECT_EQ(KxSendMsgA3(s, KxRM_GETINDEXED, KxSKA_Length, 2, &idx), 0);
}

TEST_F(SkelTest, AngleSetClampsUnlessInterpolated) {
    void* s = keep(chain({2, 0}));
    KxVECTOR mx{0.5, 0.5, 0.5};
    KxSendMsgA3(s, KxRM_SETINDEXED, KxSKA_MaxAngle, 0, &mx);
    setAngle(s, 0, {1, 0, 0});
    EXPECT_DOUBLE_EQ(joints(s)[0].AngleA, 0.5);
    KxSetAttrs(s, KxSKA_Interpolation, 1, KxTAG_END);
    setAngle(s, 0, {1, 0, 0});
    EXPECT_DOUBLE_EQ(joints(s)[0].AngleA, 1.0);
    double zero = 0;
    KxSendMsgA3(s, KxRM_SETINDEXED, KxSKA_Length, 0, &zero);
    EXPECT_DOUBLE_EQ(joints(s)[0].Length, 2.0) << "a zero length is ignored";
}

TEST_F(SkelTest, TagNamesDescriptionsAndRegistries) {
    void* s = keep(chain({2, 0}));
    char buf[64] = {};
    EXPECT_EQ(KxSendMsgA3(s, KxRM_NAMEFORINDEXEDTAG, KxSKA_Angle, 1, buf), reinterpret_cast<intptr_t>(buf));
    EXPECT_STREQ(buf, "Angle 1");
    KxSendMsgA3(s, KxRM_NAMEFORTAG, KxSKA_Position0, 0, buf);
    EXPECT_STREQ(buf, "RootPosition");
    KxTagDescr descr{};
    EXPECT_EQ(KxSendMsgA3(s, KxRM_FINDINDEXEDTAGDESCR, KxSKA_Angle, 2, &descr), 0)
        << "joint 2 does not exist";
    EXPECT_EQ(KxSendMsgA3(s, KxRM_FINDINDEXEDTAGDESCR, KxSKA_Angle, -1, &descr), 0);
    ASSERT_EQ(KxSendMsgA3(s, KxRM_FINDINDEXEDTAGDESCR, KxSKA_Angle, 1, &descr), 1);
    EXPECT_EQ(descr.name, joints(s)[1].Name);
    EXPECT_EQ(descr.index, 1);
    struct Case {
        const char* name;
        uint32_t tag;
        int32_t index;
    };
    const Case cases[] = {{"Angle_3.x", KxSKA_Angle, 3},
                          {"Angle.3", KxSKA_Angle, -1},
                          {"IKPosition.0", KxSKA_IKPosition, -1},
                          {"Position_1", KxSKA_JointPosition, 1},
                          {"Length_0.", KxSKA_Length, 0}};
    for (const Case& c : cases) {
        descr = {};
        ASSERT_EQ(KxSendMsgA3(s, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>(c.name), 0, &descr), 1)
            << c.name;
        EXPECT_EQ(descr.tag, c.tag) << c.name;
        EXPECT_EQ(descr.index, c.index) << c.name;
    }
    // The registries hold twenty tables each.
    static const KxTagDescr table[2] = {{"Footprint", 62500, 2, 34, 0, 0, 0, 0, 0}, {}};
    int64_t answer = 1;
    int32_t accepted = 0;
    for (int i = 0; i < 25 && answer; i++) {
        answer =
            KxSendClassMsgA3(KxCLID_SKELETON, KxSKCM_REGISTERTAGNAMES, 0, 0, const_cast<KxTagDescr*>(table));
        accepted += answer ? 1 : 0;
    }
    EXPECT_LE(accepted, 20);
    EXPECT_EQ(answer, 0) << "a twenty-first table is refused";
    ASSERT_EQ(KxSendMsgA3(s, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Footprint"), 0, &descr), 1);
    EXPECT_EQ(descr.tag, 62500u);
}

TEST_F(SkelTest, QueuedSkeletonsSurviveAndMayBeDeletedBeforeIdle) {
    void* owner = keep(KxObjectCreate(skelTestOwnerClass, KxTAG_END));
    void* root = keep(chain({1, 1, 0}, 1, skelTestCountingClass));
    void* sub = chain({1, 0}, 1, skelTestCountingClass);
    void* gone = chain({1, 0}, 1, skelTestCountingClass);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, sub);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, gone);
    for (void* s : {root, sub, gone})
        KxSetAttrs(s, KxTTA_Owner, owner, KxTTA_DoMsgAWhenIdleMth, int32_t(skelTestIdleMth), KxTAG_END);
    KxSendMsgA3(sub, KxTTM_RECONSTRUCT, 0, 0, nullptr);
    KxSendMsgA3(gone, KxTTM_RECONSTRUCT, 0, 0, nullptr);
    KxSendMsgA3(root, KxLEVM_REMOVE, 0, 0, gone); // the level's reference was the last one
    skelSeen().executed.clear();
    auto q = skelSeen().queued;
    skelSeen().queued.clear();
    ASSERT_EQ(q.size(), 1u);
    KxSendMsgA3(q[0].first, q[0].second, 0, 0, nullptr);
    EXPECT_EQ(skelSeen().executed.size(), 2u) << "root and sub; the deleted one left the queue";
    // A queued skeleton nobody else holds is not deleted by the queue.
    void* alone = keep(chain({1, 0}));
    KxSendMsgA3(alone, KxTTM_RECONSTRUCT, 0, 0, nullptr);
    EXPECT_EQ(jointCount(alone), 2);
}
