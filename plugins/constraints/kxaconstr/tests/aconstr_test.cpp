// The constraint base: defaults, attributes, point counts, inputs, packing, class attributes, streams.
#include <cstring>

#include "acfixture.h"
#include "kx/kxslctblids.h"
#include "kxfakestream.h"

namespace {
using AConstr = AcTest;

// ---- a keyframer and an input object that answer the injected message ids ----

constexpr uint32_t kAcKeyframerClass = 900232;
constexpr uint32_t kAcInputClass = 900233;
constexpr uint32_t kAcFlush = 900232001, kAcGetInput = 900232002, kAcMapTo = 900233001,
                   kAcMapFrom = 900233002;

struct AcCall {
    uint32_t method;
    int64_t p1, p2;
    KxMsgArgs args;
};
std::vector<AcCall> acCalls;
void* acInputObject = nullptr;

int64_t acKeyframerDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case kAcFlush: acCalls.push_back({method, p1, p2, args}); return 77;
    case kAcGetInput:
        acCalls.push_back({method, p1, p2, args});
        return reinterpret_cast<intptr_t>(acInputObject);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t acInputDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == kAcMapTo || method == kAcMapFrom) {
        acCalls.push_back({method, p1, p2, args});
        *static_cast<double*>(args) *= method == kAcMapTo ? 2.0 : 0.5;
        return 5;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class AConstrLinked : public AcTest {
  protected:
    void SetUp() override {
        AcTest::SetUp();
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, kAcKeyframerClass, acKeyframerDispatch, 0, KxRCA_Name,
                                "ackeyframer", KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, kAcInputClass, acInputDispatch, 0, KxRCA_Name, "acinput",
                                KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        keyframer_ = Make(kAcKeyframerClass);
        acInputObject = Make(kAcInputClass);
        acCalls.clear();
    }
    void TearDown() override {
        acInputObject = nullptr;
        AcTest::TearDown();
    }
    void Inject() {
        KxSetClassAttrs(KxCLID_ACONSTR, KxACONSTRA_FlushMth, kAcFlush, KxACONSTRA_GetInputObjMth, kAcGetInput,
                        KxACONSTRA_MapToInputMth, kAcMapTo, KxACONSTRA_MapFromInputMth, kAcMapFrom,
                        KxTAG_END);
    }
    void* keyframer_ = nullptr;
};

TEST_F(AConstr, Defaults) {
    void* c = Make(KxCLID_ACONSTR);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_Active), 1);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_Relative), 1);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_List), 0);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_IsQuaternionAngle), 0);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputSpace), 0);
    EXPECT_EQ(Get<double>(c, KxACONSTRA_Weight), 1.0);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_ChorIndex), 0xFFFF);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_NumVals), 0);
    EXPECT_EQ(Get<void*>(c, KxACONSTRA_Keyframer), nullptr);
    EXPECT_EQ(KxSendMsg(c, KxSLCTBLM_ISSELECTED), 0);
}

TEST_F(AConstr, CreationTagsAndValueForms) {
    double half = 0.5;
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_Weight, &half, KxACONSTRA_AngleType, 0x1FFFE,
                   KxACONSTRA_InputSub, -3, KxACONSTRA_ArraySkip, 0x1FFF0, KxACONSTRA_ChorIndex, 4,
                   KxACONSTRA_Active, 0, KxACONSTRA_List, 7, KxACONSTRA_NumVals, 12, KxACONSTRA_Type, 10);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Get<double>(c, KxACONSTRA_Weight), 0.5);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_AngleType), -2); // low 16 bits, sign-extended
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputSub), -3);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_ArraySkip), 0xFFF0); // zero-extended
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_ChorIndex), 4);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_Active), 0);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_List), 1);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_NumVals), 12);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_Type), 10);
    EXPECT_TRUE(acNotices().empty());
}

TEST_F(AConstr, SetAnnouncesAllButTheSilentFields) {
    void* c = Make(kAcRecorderClass);
    ASSERT_NE(c, nullptr);
    double w = 0.25;
    KxSetAttrs(c, KxACONSTRA_NumVals, 3, KxACONSTRA_Keyframer, c, KxACONSTRA_ChorIndex, 1,
               KxACONSTRA_InputSpace, 1, KxACONSTRA_InputBeginMth, 9, KxACONSTRA_InputEndMth, 10,
               KxACONSTRA_Weight, &w, KxACONSTRA_Relative, 0, KxACONSTRA_NewKeyTolerance, 5,
               KxACONSTRA_Curves, 0, KxTAG_END);
    ASSERT_EQ(acNotices().size(), 3u);
    EXPECT_EQ(acNotices()[0].tag, KxACONSTRA_NumVals);
    EXPECT_EQ(acNotices()[0].value, 3);
    EXPECT_EQ(acNotices()[1].tag, KxACONSTRA_Weight);
    EXPECT_EQ(acNotices()[2].tag, KxACONSTRA_Relative);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputBeginMth), 9);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputEndMth), 10);
    EXPECT_EQ(Get<double>(c, KxACONSTRA_Weight), 0.25);
    EXPECT_EQ(Get<void*>(c, KxACONSTRA_Curves), nullptr);
}

TEST_F(AConstr, NewTimeBelongsToTheOwnChoreography) {
    struct Case {
        int32_t chor;
        int64_t p1;
        int64_t expected;
    };
    const Case cases[] = {{3, -1, 1}, {3, 3, 1}, {3, 2, 0}, {0, -1, 1}, {0, 0, 1}, {0, 1, 0}};
    for (const Case& k : cases) {
        void* c = Make(KxCLID_ACONSTR, KxACONSTRA_ChorIndex, k.chor);
        double t = 0.5;
        EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_NEWTIME, k.p1, 0, &t), k.expected) << k.chor << " " << k.p1;
    }
}

TEST_F(AConstr, PointCounts) {
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_NumVals, 4);
    const uint8_t flags[] = {0, 1, 0, 1, 1, 1};
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_DELSELECTEDPOINTS, 0, 0, const_cast<uint8_t*>(flags)), 2);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_NumVals), 2);

    struct Case {
        int64_t index;
        int64_t expected;
        int32_t count;
    };
    // Inserting at the count is accepted; beyond it or below 0 is not.
    const Case inserts[] = {{3, 0, 2}, {-1, 0, 2}, {2, 1, 3}, {0, 1, 4}};
    for (const Case& k : inserts) {
        EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(k.index)),
                  k.expected)
            << k.index;
        EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_NumVals), k.count) << k.index;
    }
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_DELPOINTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(1)), 1);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_NumVals), 3);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_CHANGENUMVALS, 0, 0, reinterpret_cast<KxMsgArgs>(9)), 1);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_NumVals), 9);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_ASSIGNPOINTBYINDEX, 1, 0, reinterpret_cast<KxMsgArgs>(5)), 5);
}

TEST_F(AConstr, DelSelectedPointsWithoutFlagsIsRefused) {
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_NumVals, 4);
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_DELSELECTEDPOINTS, 0, 0, nullptr), 0);
    EXPECT_NE(report.text().find("no selection flags"), std::string::npos);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_NumVals), 4);
}

TEST_F(AConstr, SetInputOnlyForTheOwnChoreography) {
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_ChorIndex, 2, KxACONSTRA_InputTag, 11, KxACONSTRA_InputMth, 12,
                   KxACONSTRA_InputIndex, 13, KxACONSTRA_InputSub, 14);
    KxTagItem other[] = {{KxACONSTRA_InputTag, 0, 99}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_SETINPUT, 1, 0, other), 0);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputTag), 11);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_SETINPUT, 2, 0, other), 1);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputTag), 99);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputMth), 12);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputIndex), 13);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputSub), 14);
    // Begin and end methods are not taken here.
    KxTagItem all[] = {{KxACONSTRA_InputMth, 0, 21},      {KxACONSTRA_InputIndex, 0, 22},
                       {KxACONSTRA_InputSub, 0, 0x10017}, {KxACONSTRA_InputBeginMth, 0, 24},
                       {KxACONSTRA_InputEndMth, 0, 25},   {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_SETINPUT, 2, 0, all), 1);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputMth), 21);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputIndex), 22);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputSub), 0x17);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputBeginMth), 0);
    EXPECT_EQ(Get<int32_t>(c, KxACONSTRA_InputEndMth), 0);
}

TEST_F(AConstr, BaseAnswers) {
    void* c = Make(KxCLID_ACONSTR);
    struct Case {
        uint32_t method;
        int64_t expected;
    };
    const Case cases[] = {{KxACONSTRM_ISMODIFIER, 1},
                          {KxACONSTRM_APPLYORIGVAL, 0},
                          {KxACONSTRM_SETORIGVAL, 0},
                          {KxACONSTRM_UNSELECTALL, 1},
                          {KxACONSTRM_MATCHESKIND, 0},
                          {KxACONSTRM_GETDATA, 0},
                          {2311015, 0},
                          {KxACONSTRM_SELECTKNOT, 1},
                          {KxACONSTRM_SETSELECTEDKEYS, 1},
                          {KxACONSTRM_NEXTTIMEKEY, 0},
                          {KxACONSTRM_PREVTIMEKEY, 0},
                          {2311023, 1},
                          {KxACONSTRM_BEGINANIM, 0},
                          {KxACONSTRM_ENDANIM, 0},
                          {KxACONSTRM_DELSELECTEDKNOTS, 0},
                          {KxACONSTRM_GETVALUES, 0},
                          {KxACONSTRM_GETINPUTOBJ, 0},
                          {KxACONSTRM_FLUSH, 0},
                          {KxACONSTRM_SHARPENSELECTEDKNOTS, 0},
                          {KxACONSTRM_TRANSLATESELECTEDTIMEKEYS, 1},
                          {KxACONSTRM_EVALUATE, 1}};
    double t = 0;
    for (const Case& k : cases)
        EXPECT_EQ(KxSendMsgA3(c, k.method, 0, 0, &t), k.expected) << k.method;
    KxSetAttrs(c, KxACONSTRA_Active, 0, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_EVALUATE, 0, 0, &t), 0);
    int marker = 0;
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_STOREVALUES, 0, 0, &marker), reinterpret_cast<intptr_t>(&marker));
    EXPECT_EQ(KxSendMsgA3(c, KxSLCTBLM_SELECT, 0, 0, reinterpret_cast<KxMsgArgs>(1)),
              reinterpret_cast<intptr_t>(c));
    EXPECT_EQ(KxSendMsg(c, KxSLCTBLM_ISSELECTED), 1);
    KxSendMsgA3(c, KxSLCTBLM_SELECT, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsg(c, KxSLCTBLM_ISSELECTED), 0);
}

// The kind question and the pass brackets also arrive as class messages, without an object.
TEST_F(AConstr, ClassMessagesNeedNoObject) {
    for (uint32_t clid : {KxCLID_ACONSTR, KxCLID_ACCONSTR, KxCLID_ACPOINT}) {
        EXPECT_EQ(KxSendClassMsgA3(clid, KxACONSTRM_MATCHESKIND, 0, 0, reinterpret_cast<KxMsgArgs>(1)), 0);
        EXPECT_EQ(KxSendClassMsgA3(clid, KxACONSTRCM_CHORBEGIN, 0, 0, nullptr), 0);
        EXPECT_EQ(KxSendClassMsgA3(clid, KxACONSTRCM_CHOREND, 0, 0, nullptr), 0);
    }
}

// ---- packing ----

struct AcVecNode {
    KxNode node;
    double v[3];
};

TEST_F(AConstr, PackValuesFromAnArrayWithSkip) {
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_NumVals, 3, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 16);
    const double values[] = {1, -1, 2, -1, 3, -1};
    auto* packed =
        reinterpret_cast<double*>(KxSendMsgA3(c, KxACONSTRM_PACKVALUES, 0, 0, const_cast<double*>(values)));
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed[0], 1);
    EXPECT_EQ(packed[1], 2);
    EXPECT_EQ(packed[2], 3);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_FREEPACKEDVALUES, 0, 0, packed), 0);
}

TEST_F(AConstr, PackValuesFromAList) {
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 10, KxACONSTRA_List, 1);
    KxList list;
    KxNewList(&list);
    AcVecNode nodes[3] = {};
    for (int i = 0; i < 3; i++) {
        nodes[i].v[0] = i;
        nodes[i].v[1] = i + 10;
        nodes[i].v[2] = i + 20;
        KxAddTail(&list, &nodes[i]);
    }
    auto* packed = reinterpret_cast<double*>(KxSendMsgA3(c, KxACONSTRM_PACKVALUES, 0, 0, &list));
    ASSERT_NE(packed, nullptr);
    const double expected[] = {0, 10, 20, 1, 11, 21};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(packed[i], expected[i]) << i;
    KxSendMsgA3(c, KxACONSTRM_FREEPACKEDVALUES, 0, 0, packed);
}

// A list of a type that has no list form is refused with a report and no half-made array.
TEST_F(AConstr, PackValuesOfAnUnsupportedListTypeAnswersNull) {
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 1, KxACONSTRA_List, 1);
    KxList list;
    KxNewList(&list);
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_PACKVALUES, 0, 0, &list), 0);
    EXPECT_NE(report.text().find("Type 1 not supported"), std::string::npos);
}

TEST_F(AConstr, PackValuesOfNothingAnswersNull) {
    void* empty = Make(KxCLID_ACONSTR, KxACONSTRA_Type, 2);
    void* untyped = Make(KxCLID_ACONSTR, KxACONSTRA_NumVals, 2);
    double v[2] = {};
    EXPECT_EQ(KxSendMsgA3(empty, KxACONSTRM_PACKVALUES, 0, 0, v), 0);
    EXPECT_EQ(KxSendMsgA3(untyped, KxACONSTRM_PACKVALUES, 0, 0, v), 0);
}

// ---- class attributes, flush, input object, mapping ----

TEST_F(AConstrLinked, ClassAttributesAreStoredButOnlyTheAnimIdsAnswered) {
    Inject();
    KxSetClassAttrs(KxCLID_ACONSTR, KxACONSTRA_BeginAnimMth, 70046, KxACONSTRA_EndAnimMth, 70047, KxTAG_END);
    int32_t begin = 0, end = 0;
    KxGetClassAttrs(KxCLID_ACONSTR, KxACONSTRA_BeginAnimMth, &begin, KxACONSTRA_EndAnimMth, &end, KxTAG_END);
    EXPECT_EQ(begin, 70046);
    EXPECT_EQ(end, 70047);
    int32_t flush = -5;
    {
        ReportCapture report;
        KxGetClassAttrs(KxCLID_ACONSTR, KxACONSTRA_FlushMth, &flush, KxTAG_END);
    }
    EXPECT_EQ(flush, -5);
    // The stored flush id is used.
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_Keyframer, keyframer_);
    int marker = 0;
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_FLUSH, 3, 4, &marker), 77);
    ASSERT_EQ(acCalls.size(), 1u);
    EXPECT_EQ(acCalls[0].method, kAcFlush);
    EXPECT_EQ(acCalls[0].p1, 3);
    EXPECT_EQ(acCalls[0].p2, 4);
    EXPECT_EQ(acCalls[0].args, &marker);
}

TEST_F(AConstrLinked, NothingIsSentWithoutTheIdsOrTheKeyframer) {
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_Keyframer, keyframer_, KxACONSTRA_InputSpace, 1);
    double v = 3;
    EXPECT_EQ(KxSendMsg(c, KxACONSTRM_FLUSH), 0);
    EXPECT_EQ(KxSendMsg(c, KxACONSTRM_GETINPUTOBJ), 0);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_MAPTOINPUT, 0, 0, &v), 0);
    EXPECT_TRUE(acCalls.empty());
    Inject();
    void* orphan = Make(KxCLID_ACONSTR, KxACONSTRA_InputSpace, 1);
    EXPECT_EQ(KxSendMsg(orphan, KxACONSTRM_FLUSH), 0);
    EXPECT_EQ(KxSendMsgA3(orphan, KxACONSTRM_MAPTOINPUT, 0, 0, &v), 0);
    EXPECT_TRUE(acCalls.empty());
    EXPECT_EQ(v, 3);
}

TEST_F(AConstrLinked, InputObjectComesFromTheKeyframer) {
    Inject();
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_Keyframer, keyframer_, KxACONSTRA_ChorIndex, 0xFFFE);
    EXPECT_EQ(KxSendMsg(c, KxACONSTRM_GETINPUTOBJ), reinterpret_cast<intptr_t>(acInputObject));
    ASSERT_EQ(acCalls.size(), 1u);
    EXPECT_EQ(acCalls[0].p1, 0);
    EXPECT_EQ(acCalls[0].p2, 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(acCalls[0].args), 0xFFFE); // zero-extended
}

TEST_F(AConstrLinked, MappingNeedsTheInputSpaceFlag) {
    Inject();
    void* plain = Make(KxCLID_ACONSTR, KxACONSTRA_Keyframer, keyframer_);
    double v = 3;
    EXPECT_EQ(KxSendMsgA3(plain, KxACONSTRM_MAPTOINPUT, 1, 0, &v), 0);
    EXPECT_EQ(v, 3);
    void* spaced = Make(KxCLID_ACONSTR, KxACONSTRA_Keyframer, keyframer_, KxACONSTRA_InputSpace, 1);
    acCalls.clear();
    EXPECT_EQ(KxSendMsgA3(spaced, KxACONSTRM_MAPTOINPUT, 0xFFFFFFFF, 0, &v), 5);
    EXPECT_EQ(v, 6);
    ASSERT_EQ(acCalls.size(), 2u);
    EXPECT_EQ(acCalls[1].method, kAcMapTo);
    EXPECT_EQ(acCalls[1].p1, reinterpret_cast<intptr_t>(keyframer_));
    EXPECT_EQ(acCalls[1].p2, -1); // sign-extended from 32 bits
    EXPECT_EQ(KxSendMsgA3(spaced, KxACONSTRM_MAPFROMINPUT, 2, 0, &v), 5);
    EXPECT_EQ(v, 3);
    acInputObject = nullptr;
    EXPECT_EQ(KxSendMsgA3(spaced, KxACONSTRM_MAPTOINPUT, 2, 0, &v), 0);
    EXPECT_EQ(v, 3);
}

// The injected ids belong to the class: a new application starts without them.
TEST_F(AConstrLinked, InjectedIdsGoWithTheClass) {
    Inject();
    for (void* o : objects_)
        KxObjectDelete(o);
    objects_.clear();
    acInputObject = nullptr;
    KxAppDelete(app_);
    app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    ASSERT_NE(app_, nullptr);
    ASSERT_EQ(KxRegisterAConstrClass(app_), 1);
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, kAcKeyframerClass, acKeyframerDispatch, 0, KxRCA_Name, "ackeyframer",
                            KxRCA_Generation, 1, KxTAG_END),
              nullptr);
    keyframer_ = Make(kAcKeyframerClass);
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_Keyframer, keyframer_);
    acCalls.clear();
    EXPECT_EQ(KxSendMsg(c, KxACONSTRM_FLUSH), 0);
    EXPECT_TRUE(acCalls.empty());
}

// ---- enumeration ----

constexpr uint32_t kAcEnumMethod = 900233009;
int64_t acEnumP2 = -1;
int64_t acEnumFound = -1;
int64_t acEnumDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != kAcEnumMethod) return KxInheritA3(cl, obj, method, p1, p2, args);
    acEnumP2 = p2;
    acEnumFound = KxTagVal(static_cast<KxTagItem*>(args), 42, -7);
    return 8;
}

TEST_F(AConstr, EnumCurvesHandsOnTheCallersTags) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, 900234, acEnumDispatch, 0, KxRCA_Name, "acenum", KxRCA_Generation, 1,
                            KxTAG_END),
              nullptr);
    void* target = Make(900234);
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_NumVals, 6);
    KxTagItem tags[] = {{42, 0, 1234}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_ENUMCURVES, reinterpret_cast<intptr_t>(target), kAcEnumMethod, tags),
              8);
    EXPECT_EQ(acEnumP2, 6);
    EXPECT_EQ(acEnumFound, 1234);
}

// ---- stream ----

class AConstrStream : public AcTest {
  protected:
    void SetUp() override {
        AcTest::SetUp();
        file_ = FakeStreamCreate(&state_);
        ASSERT_NE(file_, nullptr);
        objects_.push_back(file_);
    }
    void* Load() {
        state_.readPos = 0;
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, file_, KxTAG_END);
        if (o) objects_.push_back(o);
        return o;
    }
    FakeStreamState state_;
    void* file_ = nullptr;
};

TEST_F(AConstrStream, WritesElevenItemsAndReadsThemBack) {
    double w = 0.75;
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_NumVals, 5, KxACONSTRA_Type, 10, KxACONSTRA_ArraySkip, 24,
                   KxACONSTRA_Weight, &w, KxACONSTRA_AngleType, 3, KxACONSTRA_ChorIndex, 2,
                   KxACONSTRA_InputTag, 70, KxACONSTRA_InputIndex, 6, KxACONSTRA_InputSub, -2,
                   KxACONSTRA_InputMth, 900, KxACONSTRA_InputSpace, 1, KxACONSTRA_InputBeginMth, 5);
    KxSetAttrs(c, KxACONSTRA_Keyframer, c, KxTAG_END);
    KxSendMsgA3(c, KxSLCTBLM_SELECT, 0, 0, reinterpret_cast<KxMsgArgs>(1));
    ASSERT_EQ(KxSendMsg(c, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    // Head (class id, three classes, name), then the fields.
    ASSERT_EQ(state_.items.size(), 1u + 6u + 1u + 11u);
    std::string kinds;
    for (size_t i = 8; i < state_.items.size(); i++)
        kinds += state_.items[i].kind;
    EXPECT_EQ(kinds, "WWLLFWWLLWL");
    EXPECT_EQ(state_.items[8].i, 0x01 | 0x08 | 0x20 | 0x40);

    void* back = Load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_NumVals), 5);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_Type), 10);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_ArraySkip), 24);
    EXPECT_EQ(Get<double>(back, KxACONSTRA_Weight), 0.75);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_AngleType), 3);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_ChorIndex), 2);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_InputTag), 70);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_InputIndex), 6);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_InputSub), -2);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_InputMth), 900);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_InputSpace), 1);
    EXPECT_EQ(KxSendMsg(back, KxSLCTBLM_ISSELECTED), 1);
    // Not stored: the keyframer and the begin and end methods.
    EXPECT_EQ(Get<void*>(back, KxACONSTRA_Keyframer), nullptr);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_InputBeginMth), 0);
}

TEST_F(AConstrStream, VersionTwoDataHasNoInputMethod) {
    state_.Head({{int32_t(KxCLID_ACONSTR), 2}, {int32_t(KxCLID_MODEL), 1}, {0, 1}});
    state_.Word(0x28);
    state_.Word(8);
    state_.Long(4);
    state_.Long(2);
    state_.Float(0.5);
    state_.Word(0);
    state_.Word(1);
    state_.Long(11);
    state_.Long(12);
    state_.Word(13);
    void* back = Load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(state_.readPos, state_.items.size());
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_NumVals), 4);
    EXPECT_EQ(Get<double>(back, KxACONSTRA_Weight), 0.5);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_InputSub), 13);
    EXPECT_EQ(Get<int32_t>(back, KxACONSTRA_InputMth), 0);
}

TEST_F(AConstrStream, TruncatedDataFailsAndKeepsWhatWasRead) {
    void* c = Make(KxCLID_ACONSTR, KxACONSTRA_NumVals, 5, KxACONSTRA_Type, 10);
    ASSERT_EQ(KxSendMsg(c, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    state_.items.resize(state_.items.size() - 7); // up to the weight
    void* target = Make(KxCLID_ACONSTR);
    state_.readPos = 8;
    KxTagItem version[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(file_)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(target, KxRM_READ, 0, 0, version), 0);
    EXPECT_EQ(Get<int32_t>(target, KxACONSTRA_NumVals), 5);
    EXPECT_EQ(Get<int32_t>(target, KxACONSTRA_Type), 10);
    EXPECT_EQ(Get<double>(target, KxACONSTRA_Weight), 1.0);
}

TEST_F(AConstrStream, NoFileObjectIsRefused) {
    void* c = Make(KxCLID_ACONSTR);
    ReportCapture report;
    EXPECT_EQ(KxSendMsg(c, KxRM_WRITE, KxTAG_END), 0);
    EXPECT_EQ(KxSendMsg(c, KxRM_READ, KxTAG_END), 0);
    EXPECT_NE(report.text().find("without a file object"), std::string::npos);
}

TEST_F(AConstrStream, FailedWriteAnswersZero) {
    void* c = Make(KxCLID_ACONSTR);
    state_.failAfter = 10; // head of 8 items, then two fields
    EXPECT_EQ(KxSendMsg(c, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 0);
}
} // namespace
