// The lattice, simulation and point-normal-UVW constraints, applied by the key-frame evaluation and
// directly.
#include <cmath>
#include <vector>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxttag.h"
#include "lattice_fixture.h"

namespace scenetest {
namespace {

class AcTest : public LatticeTest {
  protected:
    void* lattice(const char* name = "lattice") {
        void* l = box(3, name);
        BoxData* b = boxData(l);
        b->axis[0] = {4, 0, 0};
        b->axis[1] = {0, 4, 0};
        b->axis[2] = {0, 0, 4};
        return l;
    }
    int64_t mapEx(void* o, void* l, int32_t target, double weight, int32_t flags = 5) {
        KxTagItem tags[] = {{KxPRIMA_MapTarget, 0, target},
                            {KxPRIMA_MapWeight, 0, reinterpret_cast<intptr_t>(&weight)},
                            {KxPRIMA_MapFlags, 0, flags},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(o, KxPRIMM_MAPTOOBJECTSPACEEX, reinterpret_cast<intptr_t>(l), 0, tags);
    }
    int64_t recalc(void* o) {
        void* kf = reinterpret_cast<void*>(KxSendMsgA3(o, KxTTM_ALLOCANDGETKEYFRAMER, 0, 0, nullptr));
        if (!kf) return 0;
        return KxSendMsgA3(kf, KxKFRMM_RECALCTAG, 0, -1, nullptr);
    }
    void* constraint(uint32_t clid, int32_t count, int32_t type, double weight) {
        int32_t stride = type == 19 ? 48 : (type == 20 ? 96 : 24);
        return KxObjectCreate(clid, KxACONSTRA_NumVals, count, KxACONSTRA_Type, type, KxACONSTRA_ArraySkip,
                              stride, KxACONSTRA_Weight, &weight, KxTAG_END);
    }
    int64_t apply(void* c, void* target, uint32_t tag, void* value, void* cache = nullptr,
                  int32_t index = -1) {
        KxAcEvalRecord rec = {target, tag, index, cache, nullptr};
        return KxSendMsgA3(c, KxACONSTRM_EVALUATE, 0, reinterpret_cast<intptr_t>(&rec), value);
    }
};

TEST_F(AcTest, MappedPointsFollowTheLatticeDuringEvaluation) {
    struct Case {
        int32_t target;
        double weight;
        KxVECTOR expect;
    } cases[] = {{2, 1.0, {2, 1, 1}}, {2, 0.5, {1.5, 1, 1}}, {3, 1.0, {2, 1, 1}}};
    for (const Case& c : cases) {
        void* l = lattice();
        void* o = box(0, "obj");
        setPoints(o, {{1, 1, 1}});
        boxData(o)->selection[0] = 1;
        ASSERT_EQ(mapEx(o, l, c.target, c.weight), 1);
        boxData(l)->axis[0] = {8, 0, 0};
        ASSERT_EQ(recalc(o), 1);
        SCOPED_TRACE(testing::Message() << "target " << c.target << " weight " << c.weight);
        expectNear(boxData(o)->points[0], c.expect, 1e-3);
    }
}

std::vector<uint32_t> acProbeSeen;
// Runs between the point handler (100) and the matrix handler (50): records what is still to apply.
void* acProbeHandler(void* keyframer, void*, void* pairs, int32_t count, int32_t chor, void*, void*) {
    if (chor < 0 || !pairs) return keyframer;
    auto* e = static_cast<KxKeyframeEntry*>(pairs);
    for (int32_t i = 0; i < count; i++) {
        uint32_t tag = 0;
        if (e[i].constraint && KxKeyframeRecordInfo(e[i].record, &tag, nullptr, nullptr))
            acProbeSeen.push_back(tag);
    }
    return nullptr;
}

TEST_F(AcTest, PointConstraintsRunBeforeMatrixComponents) {
    ASSERT_EQ(KxSendClassMsgA3(KxCLID_KEYFRAME2, KxKFRMCM_REGISTERATTRHANDLER,
                               reinterpret_cast<intptr_t>(reinterpret_cast<void*>(acProbeHandler)), 75,
                               nullptr),
              1);
    void* l = lattice();
    void* o = box(0, "obj");
    setPoints(o, {{1, 1, 1}});
    KxSendMsgA3(o, KxPRIMM_SETNATIVESPACE, 0, 0, nullptr);
    ASSERT_EQ(mapEx(o, l, 1, 1.0, 1), 1); // translation follows the lattice
    void* p = lattice("points lattice");
    ASSERT_EQ(mapEx(o, p, 2, 1.0), 1); // the points follow another one
    boxData(p)->axis[0] = {8, 0, 0};
    boxData(l)->origin = {0, 2, 0};
    acProbeSeen.clear();
    ASSERT_EQ(recalc(o), 1);
    bool sawTranslate = false, sawPoints = false;
    for (uint32_t t : acProbeSeen) {
        sawTranslate = sawTranslate || t == KxPRIMA_MatrixTranslate;
        sawPoints = sawPoints || t == KxPRIMA_Points;
    }
    EXPECT_TRUE(sawTranslate);
    EXPECT_FALSE(sawPoints);
    KxVECTOR t = {0, 0, 0};
    KxGetAttrs(o, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    expectNear(t, {0, 2, 0}, 1e-3);
}

TEST_F(AcTest, WeightZeroLeavesTheValueAndAnswersIt) {
    void* c = keep(constraint(KxCLID_ACLATTIC, 1, 10, 0.0));
    ASSERT_NE(c, nullptr);
    KxVECTOR v = {5, 6, 7};
    EXPECT_EQ(apply(c, nullptr, KxPRIMA_MatrixTranslate, &v), reinterpret_cast<intptr_t>(&v));
    expectNear(v, {5, 6, 7}, 0);
}

TEST_F(AcTest, WithoutObjectLinksTheMatrixComponentsStayTheIdentity) {
    void* c = keep(constraint(KxCLID_ACLATTIC, 1, 10, 1.0));
    void* o = box(0, "obj");
    // a cache of an evaluation whose object has no lattice links
    void* cache = reinterpret_cast<void*>(KxSendClassMsgA3(KxCLID_ACLATTIC, KxACONSTRCM_CHORBEGIN, 0, 0, o));
    ASSERT_NE(cache, nullptr);
    struct Case {
        uint32_t tag;
        KxVECTOR expect;
    } cases[] = {{KxPRIMA_MatrixScale, {1, 1, 1}},
                 {KxPRIMA_MatrixTranslate, {0, 0, 0}},
                 {KxPRIMA_MatrixRotate, {0, 0, 0}},
                 {KxPRIMA_MatrixSkew, {0, 0, 0}}};
    for (const Case& k : cases) {
        KxVECTOR v = {9, 9, 9};
        EXPECT_EQ(apply(c, o, k.tag, &v, cache), 1);
        expectNear(v, k.expect, 1e-12);
    }
    // points without a slot are left as they were
    KxVECTOR p = {3, 3, 3};
    EXPECT_EQ(apply(c, o, KxPRIMA_Points, &p, cache), 0);
    expectNear(p, {3, 3, 3}, 0);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_ACLATTIC, KxACONSTRCM_CHOREND, 0, 0, cache), 0);
}

TEST_F(AcTest, ObjectLinkGivesTheLatticePlacementDuringEvaluation) {
    void* l = lattice();
    void* o = box(0, "obj");
    KxVECTOR at = {1, 1, 1};
    KxSetAttrs(o, KxPRIMA_MatrixTranslate, &at, KxTAG_END);
    KxSendMsgA3(o, KxPRIMM_SETNATIVESPACE, 0, 0, nullptr);
    ASSERT_EQ(mapEx(o, l, 1, 1.0, 1), 1);
    boxData(l)->origin = {2, 0, 0};
    ASSERT_EQ(recalc(o), 1);
    KxVECTOR t = {0, 0, 0};
    KxGetAttrs(o, KxPRIMA_MatrixTranslate, &t, KxTAG_END);
    expectNear(t, {3, 1, 1}, 1e-3);
}

// ---- simulation ----

TEST_F(AcTest, SimulatedPointsMoveByTheirVelocitiesAndRigidityEvensThemOut) {
    void* o = box(0, "obj");
    setPoints(o, {{0, 0, 0}, {1, 0, 0}});
    ASSERT_NE(KxSendMsgA3(o, KxPRIMM_NEWVARATTR, KxPRIMA_PointwiseVelocity, 0, KxArgWord(3)), 0);
    auto* vel = reinterpret_cast<KxVECTOR*>(
        KxSendMsgA3(o, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_PointwiseVelocity)));
    vel[0] = {1, 0, 0};
    vel[1] = {3, 0, 0};
    double t0 = 0, t1 = 0.5;
    KxSendMsgA3(o, KxPRIMM_SETINTERVAL, 0, reinterpret_cast<intptr_t>(&t0), &t1);
    void* c = keep(constraint(KxCLID_ACSIMUL, 2, 10, 1.0));
    ASSERT_NE(c, nullptr);
    KxVECTOR v[2] = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(apply(c, o, KxPRIMA_Points, v), 1);
    expectNear(v[0], {0.5, 0, 0}, 1e-12);
    expectNear(v[1], {2.5, 0, 0}, 1e-12);
    // rigidity 1 (not set): every velocity becomes the mean
    expectNear(vel[0], {2, 0, 0}, 1e-12);
    expectNear(vel[1], {2, 0, 0}, 1e-12);
    // with an interval of 0 the offsets stay, and each point still gets its accumulated offset
    t1 = 0;
    KxSendMsgA3(o, KxPRIMM_SETINTERVAL, 0, reinterpret_cast<intptr_t>(&t0), &t1);
    KxVECTOR w[2] = {{0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(apply(c, o, KxPRIMA_Points, w), 1);
    expectNear(w[0], {0.5, 0, 0}, 1e-12);
    expectNear(w[1], {1.5, 0, 0}, 1e-12);
}

TEST_F(AcTest, SimulationWalksNoMoreVelocitiesThanTheObjectHolds) {
    void* o = box(0, "obj");
    setPoints(o, {{0, 0, 0}});
    ASSERT_NE(KxSendMsgA3(o, KxPRIMM_NEWVARATTR, KxPRIMA_PointwiseVelocity, 0, KxArgWord(3)), 0);
    double t0 = 0, t1 = 1;
    KxSendMsgA3(o, KxPRIMM_SETINTERVAL, 0, reinterpret_cast<intptr_t>(&t0), &t1);
    void* c = keep(constraint(KxCLID_ACSIMUL, 4, 10, 1.0)); // four elements, one velocity
    std::vector<KxVECTOR> v(4, KxVECTOR{7, 7, 7});
    EXPECT_EQ(apply(c, o, KxPRIMA_Points, v.data()), 1);
    for (size_t j = 1; j < v.size(); j++)
        expectNear(v[j], {7, 7, 7}, 0);
}

TEST_F(AcTest, SimulationWeightZeroAndResetAtTheStart) {
    void* o = box(0, "obj");
    setPoints(o, {{0, 0, 0}});
    ASSERT_NE(KxSendMsgA3(o, KxPRIMM_NEWVARATTR, KxPRIMA_PointwiseVelocity, 0, KxArgWord(3)), 0);
    auto* vel = reinterpret_cast<KxVECTOR*>(
        KxSendMsgA3(o, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_PointwiseVelocity)));
    void* still = keep(constraint(KxCLID_ACSIMUL, 1, 10, 0.0));
    vel[0] = {1, 1, 1};
    double t0 = 0, t1 = 1;
    KxSendMsgA3(o, KxPRIMM_SETINTERVAL, 0, reinterpret_cast<intptr_t>(&t0), &t1);
    KxVECTOR v = {0, 0, 0};
    EXPECT_EQ(apply(still, o, KxPRIMA_Points, &v), 1);
    expectNear(v, {0, 0, 0}, 0);
    // a key at time 0 resets at the start of a run; one at 0.5 does not
    struct Case {
        double time;
        bool reset;
    } cases[] = {{0.0, true}, {0.5, false}};
    for (const Case& k : cases) {
        void* c = keep(constraint(KxCLID_ACSIMUL, 1, 10, 1.0));
        KxSendMsgA3(c, KxACONSTRM_NEWTIME, 0, 0, const_cast<double*>(&k.time));
        vel[0] = {1, 1, 1};
        EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_BEGINANIM, 0, 0, o), 1);
        expectNear(vel[0], k.reset ? KxVECTOR{0, 0, 0} : KxVECTOR{1, 1, 1}, 0);
    }
}

TEST_F(AcTest, SimulatedTranslationAccumulatesTheVelocity) {
    void* o = box(0, "obj");
    KxVECTOR v = {2, 0, 0};
    KxSetAttrs(o, KxPRIMA_Velocity, &v, KxTAG_END);
    double t0 = 0, t1 = 0.25;
    KxSendMsgA3(o, KxPRIMM_SETINTERVAL, 0, reinterpret_cast<intptr_t>(&t0), &t1);
    void* c = keep(constraint(KxCLID_ACSIMUL, 1, 10, 1.0));
    for (double expect : {0.5, 1.0, 1.5}) {
        KxVECTOR value = {1, 1, 1};
        EXPECT_EQ(apply(c, o, KxPRIMA_MatrixTranslate, &value), 1);
        expectNear(value, {1 + expect, 1, 1}, 1e-9);
    }
    // without spin the rotation keeps the animated angles
    KxVECTOR angles = {0.1, 0.2, 0.3};
    EXPECT_EQ(apply(c, o, KxPRIMA_MatrixRotate, &angles), 1);
    expectNear(angles, {0.1, 0.2, 0.3}, 1e-9);
}

TEST_F(AcTest, InsertedOffsetsTakeTheirNeighbours) {
    void* c = keep(constraint(KxCLID_ACSIMUL, 0, 10, 1.0));
    auto offsets = [&] {
        KxVECTOR* o = nullptr;
        KxGetAttrs(c, KxACONSTRA_Values, &o, KxTAG_END);
        return o;
    };
    auto count = [&] {
        int32_t n = -1;
        KxGetAttrs(c, KxACONSTRA_NumVals, &n, KxTAG_END);
        return n;
    };
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, KxArgWord(2)), 0); // outside 0..0
    ASSERT_EQ(KxSendMsgA3(c, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, KxArgWord(0)), 1);
    EXPECT_EQ(count(), 1);
    ASSERT_NE(offsets(), nullptr);
    expectNear(offsets()[0], {0, 0, 0}, 0);
    KxVECTOR two[2] = {{0, 0, 0}, {4, 8, 0}};
    ASSERT_EQ(KxSendMsgA3(c, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, KxArgWord(1)), 1);
    KxSetAttrs(c, KxACSIMULA_Offsets, two, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(c, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, KxArgWord(1)), 1);
    EXPECT_EQ(count(), 3);
    expectNear(offsets()[1], {2, 4, 0}, 0);
    expectNear(offsets()[2], {4, 8, 0}, 0);
    ASSERT_EQ(KxSendMsgA3(c, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, KxArgWord(3)), 1);
    expectNear(offsets()[3], {4, 8, 0}, 0);
    uint8_t flags[4] = {1, 0, 1, 0};
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_DELSELECTEDPOINTS, 0, 0, flags), 2);
    EXPECT_EQ(count(), 2);
    expectNear(offsets()[0], {2, 4, 0}, 0);
}

TEST_F(AcTest, SimulationOffsetsFollowCopiesAssignmentsAndElementChanges) {
    void* c = keep(constraint(KxCLID_ACSIMUL, 3, 10, 1.0));
    ASSERT_EQ(KxSendMsgA3(c, KxACONSTRM_CHANGENUMVALS, 0, 0, KxArgWord(3)), 1);
    KxVECTOR three[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    KxSetAttrs(c, KxACSIMULA_Offsets, three, KxTAG_END);
    auto offsets = [](void* o) {
        KxVECTOR* v = nullptr;
        KxGetAttrs(o, KxACONSTRA_Values, &v, KxTAG_END);
        return v;
    };
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(c, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(offsets(copy), nullptr);
    EXPECT_NE(offsets(copy), offsets(c));
    expectNear(offsets(copy)[2], {3, 0, 0}, 0);
    void* other = keep(constraint(KxCLID_ACSIMUL, 1, 10, 1.0));
    ASSERT_NE(KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, c), 0);
    ASSERT_NE(offsets(other), nullptr);
    EXPECT_NE(offsets(other), offsets(c));
    expectNear(offsets(other)[1], {2, 0, 0}, 0);
    struct Case {
        int32_t index;
        int64_t answer;
        int32_t count;
        double first;
    } cases[] = {{5, 0, 3, 1}, {-1, 0, 3, 1}, {0, 1, 2, 2}, {1, 1, 1, 2}};
    for (const Case& k : cases) {
        EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_DELPOINTBYINDEX, 0, 0, KxArgWord(k.index)), k.answer) << k.index;
        int32_t n = 0;
        KxGetAttrs(c, KxACONSTRA_NumVals, &n, KxTAG_END);
        EXPECT_EQ(n, k.count);
        ASSERT_NE(offsets(c), nullptr);
        EXPECT_DOUBLE_EQ(offsets(c)[0].x, k.first);
    }
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_DELPOINTBYINDEX, 0, 0, KxArgWord(0)), 1);
    EXPECT_EQ(offsets(c), nullptr); // the last one frees the array
}

// ---- point normals and UVWs ----

constexpr uint32_t keyClass = 900851, fakeKfrClass = 900852, keyMth = 900851001;
struct KeySeen {
    int calls = 0;
    void* target = nullptr;
    void* normals = reinterpret_cast<void*>(1);
    void* uvws = reinterpret_cast<void*>(1);
    int64_t answer = 1;
};
KeySeen keySeen;
void* keyObject = nullptr;

int64_t keyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == keyMth) {
        keySeen.calls++;
        keySeen.target = reinterpret_cast<void*>(p1);
        auto* pair = reinterpret_cast<void**>(p2);
        keySeen.normals = pair[0];
        keySeen.uvws = pair[1];
        return keySeen.answer;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
int64_t fakeKfrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxACONSTR_KFRMM_GETINPUTOBJ) return reinterpret_cast<intptr_t>(keyObject);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(AcTest, PointNormalConstraintCallsTheKeyMethodWithBothArrays) {
    ASSERT_EQ(KxRegisterAcPointNormalUVWClass(app_), 1);
    ASSERT_EQ(KxRegisterAcPointNormalUVWClass(app_), 1);
    ASSERT_NE(
        KxClassCreate(int32_t(KxCLID_ROOT), keyClass, keyDispatcher, 0, KxRCA_Name, "keyobj", KxTAG_END),
        nullptr);
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), fakeKfrClass, fakeKfrDispatcher, 0, KxRCA_Name, "fakekfr",
                            KxTAG_END),
              nullptr);
    keyObject = keep(KxObjectCreate(keyClass, KxTAG_END));
    void* kfr = keep(KxObjectCreate(fakeKfrClass, KxTAG_END));
    void* o = box(0, "obj");
    struct Case {
        double weight;
        int32_t method;
        bool withKey;
        int64_t keyAnswer;
        int64_t expect;
        int calls;
    } cases[] = {
        {1.0, int32_t(keyMth), true, 1, 1, 1},
        {1.0, int32_t(keyMth), true, 0, 0, 1},  // the key's answer
        {0.0, int32_t(keyMth), true, 1, 1, 0},  // no weight: nothing
        {1.0, 0, true, 1, 1, 0},                // no method: nothing
        {1.0, int32_t(keyMth), false, 1, 0, 0}, // no key object
    };
    for (const Case& k : cases) {
        void* c = keep(KxObjectCreate(KxCLID_ACPNUVW, KxACONSTRA_NumVals, 1, KxACONSTRA_Type, 10,
                                      KxACONSTRA_Weight, &k.weight, KxACONSTRA_InputMth, k.method,
                                      KxACONSTRA_Keyframer, k.withKey ? kfr : nullptr, KxTAG_END));
        ASSERT_NE(c, nullptr);
        keySeen = KeySeen{};
        keySeen.answer = k.keyAnswer;
        KxVECTOR v = {0, 0, 0};
        EXPECT_EQ(apply(c, o, KxPRIMA_Points, &v), k.expect);
        EXPECT_EQ(keySeen.calls, k.calls);
        if (k.calls) {
            EXPECT_EQ(keySeen.target, o);
            EXPECT_EQ(keySeen.normals, nullptr); // the primitive class has no point normals
            EXPECT_EQ(keySeen.uvws, nullptr);
        }
    }
}

} // namespace
} // namespace scenetest
