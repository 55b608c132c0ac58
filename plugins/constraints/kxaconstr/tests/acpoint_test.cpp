// The input-driven base and the point constraint: active test, no keying, the attribute record handed
// to the input object.
#include <cstring>

#include "acfixture.h"
#include "kx/kxacevalrec.h"

namespace {
constexpr uint32_t kPtKeyframerClass = 900235;
constexpr uint32_t kPtInputClass = 900236;
constexpr uint32_t kPtGetInput = 900235001;
constexpr uint32_t kPtEvalAttr = 900236001;

void* ptInput = nullptr;
struct PtCall {
    int64_t p1;
    KxAcAttrRecord attr;
    KxMsgArgs values;
};
std::vector<PtCall> ptCalls;

int64_t ptKeyframerDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == kPtGetInput) return reinterpret_cast<intptr_t>(ptInput);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// Records the call and doubles every value.
int64_t ptInputDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != kPtEvalAttr) return KxInheritA3(cl, obj, method, p1, p2, args);
    const auto* attr = reinterpret_cast<const KxAcAttrRecord*>(p2);
    ptCalls.push_back({p1, *attr, args});
    for (int32_t i = 0; i < attr->numVals; i++)
        *reinterpret_cast<double*>(static_cast<char*>(args) + i * attr->arraySkip) *= 2;
    return 0;
}

class AcPoint : public AcTest {
  protected:
    void SetUp() override {
        AcTest::SetUp();
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, kPtKeyframerClass, ptKeyframerDispatch, 0, KxRCA_Name,
                                "ptkeyframer", KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, kPtInputClass, ptInputDispatch, 0, KxRCA_Name, "ptinput",
                                KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        KxSetClassAttrs(KxCLID_ACONSTR, KxACONSTRA_GetInputObjMth, kPtGetInput, KxTAG_END);
        keyframer_ = Make(kPtKeyframerClass);
        ptInput = Make(kPtInputClass);
        ptCalls.clear();
    }
    void TearDown() override {
        ptInput = nullptr;
        AcTest::TearDown();
    }
    void* Point(double weight, int32_t list = 0) {
        return Make(KxCLID_ACPOINT, KxACONSTRA_Keyframer, keyframer_, KxACONSTRA_ChorIndex, 1,
                    KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 16, KxACONSTRA_Weight,
                    &weight, KxACONSTRA_InputMth, kPtEvalAttr, KxACONSTRA_List, list);
    }
    void* keyframer_ = nullptr;
    int animated_ = 0;
    int tagRecord_ = 0;
    KxAcEvalRecord rec_ = {&animated_, 70600, 3, reinterpret_cast<void*>(0x1234), &tagRecord_};
    double values_[4] = {1, -1, 2, -1};
};

TEST_F(AcPoint, HandsTheAttributeRecordAndTheValuesToTheInput) {
    void* c = Point(0.5);
    double t = 0.25;
    ASSERT_EQ(KxSendMsgA3(c, KxACONSTRM_NEWTIME, 1, 0, &t), 1);
    double ignored = 0.75;
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_NEWTIME, 4, 0, &ignored), 0);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_EVALUATE, 0, reinterpret_cast<intptr_t>(&rec_), values_), 1);
    ASSERT_EQ(ptCalls.size(), 1u);
    const PtCall& call = ptCalls[0];
    EXPECT_EQ(call.p1, reinterpret_cast<intptr_t>(&animated_));
    EXPECT_EQ(call.values, values_);
    EXPECT_EQ(call.attr.numVals, 2);
    EXPECT_EQ(call.attr.arraySkip, 16);
    EXPECT_EQ(call.attr.type, 2);
    EXPECT_EQ(call.attr.weight, 0.5);
    EXPECT_EQ(call.attr.tag, 70600u);
    EXPECT_EQ(call.attr.index, 3);
    EXPECT_EQ(call.attr.time, 0.25);
    EXPECT_EQ(call.attr.handlerContext, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(call.attr.tagRecord, &tagRecord_);
    EXPECT_EQ(values_[0], 2);
    EXPECT_EQ(values_[2], 4);
    EXPECT_EQ(values_[1], -1);
}

// Each case answers 1 and leaves the values alone.
TEST_F(AcPoint, StaysSilent) {
    struct Case {
        const char* what;
        double weight;
        int32_t list;
        bool withRecord;
        bool withInput;
        int32_t inputMth;
    };
    const Case cases[] = {
        {"weight 0", 0.0, 0, true, true, int32_t(kPtEvalAttr)},
        {"negative weight", -1.0, 0, true, true, int32_t(kPtEvalAttr)},
        {"tiny weight", 1e-310, 0, true, true, int32_t(kPtEvalAttr)},
        {"list", 1.0, 1, true, true, int32_t(kPtEvalAttr)},
        {"no record", 1.0, 0, false, true, int32_t(kPtEvalAttr)},
        {"no input", 1.0, 0, true, false, int32_t(kPtEvalAttr)},
        {"no input method", 1.0, 0, true, true, 0},
    };
    for (const Case& k : cases) {
        void* c = Point(k.weight, k.list);
        KxSetAttrs(c, KxACONSTRA_InputMth, k.inputMth, KxTAG_END);
        void* saved = ptInput;
        if (!k.withInput) ptInput = nullptr;
        EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_EVALUATE, 0, k.withRecord ? reinterpret_cast<intptr_t>(&rec_) : 0,
                              values_),
                  1)
            << k.what;
        ptInput = saved;
        EXPECT_TRUE(ptCalls.empty()) << k.what;
        EXPECT_EQ(values_[0], 1) << k.what;
    }
}

TEST_F(AcPoint, CannotBeKeyed) {
    void* c = Point(1.0);
    for (uint32_t clid : {KxCLID_ACPOINT, KxCLID_ACCONSTR}) {
        void* o = clid == KxCLID_ACPOINT ? c : Make(KxCLID_ACCONSTR);
        EXPECT_EQ(KxSendMsgA3(o, KxACONSTRM_STOREVALUES, 0, 0, values_), 1) << clid;
        EXPECT_EQ(KxSendMsg(o, KxACONSTRM_ISMODIFIER), 1) << clid;
    }
    EXPECT_EQ(values_[0], 1);
}

TEST_F(AcPoint, InputDrivenBaseEvaluatesOnlyWhenActive) {
    void* active = Make(KxCLID_ACCONSTR);
    void* inactive = Make(KxCLID_ACCONSTR, KxACONSTRA_Active, 0);
    EXPECT_EQ(KxSendMsgA3(active, KxACONSTRM_EVALUATE, 0, 0, values_), 1);
    EXPECT_EQ(KxSendMsgA3(inactive, KxACONSTRM_EVALUATE, 0, 0, values_), 0);
}

class AcIcons : public AcTest {
  protected:
    void SetUp() override {
        AcTest::SetUp();
        ASSERT_EQ(KxRegisterIconClass(app_), 1);
    }
};

// One icon per class, made on the first request; released by the class's cache message.
TEST_F(AcIcons, ClassIconIsSharedUntilTheCacheIsFreed) {
    for (uint32_t clid : {KxCLID_ACONSTR, KxCLID_ACCONSTR, KxCLID_ACPOINT}) {
        void* a = Make(clid);
        void* b = Make(clid);
        void* first = Get<void*>(a, KxRA_Icon);
        ASSERT_NE(first, nullptr) << clid;
        EXPECT_EQ(Get<void*>(b, KxRA_Icon), first) << clid;
        EXPECT_EQ(KxSendClassMsgA3(clid, KxRCM_FREECACHE, 0, 0, nullptr), 1) << clid;
        void* second = Get<void*>(a, KxRA_Icon);
        EXPECT_NE(second, nullptr) << clid;
        KxSendClassMsgA3(clid, KxRCM_FREECACHE, 0, 0, nullptr);
    }
}
} // namespace
