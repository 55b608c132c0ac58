// The assign constraint: stored values, point editing, bool values, lists and the stored form.
#include <cstring>

#include "acfixture.h"
#include "kxfakestream.h"

namespace {
class AcAssign : public AcTest {
  protected:
    void SetUp() override {
        AcTest::SetUp();
        ASSERT_EQ(KxRegisterAcAssignClass(app_), 1);
    }
    void* MakeDoubles(const std::vector<double>& v) {
        void* c = Make(KxCLID_ACASSIGN, KxACONSTRA_NumVals, int32_t(v.size()), KxACONSTRA_Type, 2,
                       KxACONSTRA_ArraySkip, 8, KxACONSTRA_Values, v.data());
        return c;
    }
    static std::vector<double> Doubles(void* c) {
        int32_t n = Get<int32_t>(c, KxACONSTRA_NumVals);
        auto* a = reinterpret_cast<const double*>(KxSendMsg(c, KxACASSIGNM_GETVALUES));
        return a ? std::vector<double>(a, a + n) : std::vector<double>{};
    }
};

TEST_F(AcAssign, InsertFillsFromTheNeighbours) {
    struct Case {
        std::vector<double> before;
        int64_t at;
        std::vector<double> after;
    } cases[] = {
        {{10, 20}, 0, {10, 10, 20}},
        {{10, 20}, 1, {10, 10, 20}},
        {{10, 20}, 2, {10, 20, 20}},
        {{10, 20, 30}, 1, {10, 15, 20, 30}},
        {{10, 20, 30}, 2, {10, 20, 20, 30}},
    };
    for (const Case& c : cases) {
        void* a = MakeDoubles(c.before);
        ASSERT_EQ(KxSendMsgA3(a, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(c.at)), 1);
        EXPECT_EQ(Doubles(a), c.after) << "insert at " << c.at;
        EXPECT_EQ(Get<int32_t>(a, KxACONSTRA_NumVals), int32_t(c.after.size()));
    }
    void* a = MakeDoubles({1, 2});
    EXPECT_EQ(KxSendMsgA3(a, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(3)), 0);
    EXPECT_EQ(Get<int32_t>(a, KxACONSTRA_NumVals), 2);
}

TEST_F(AcAssign, IntegerMeanIsTruncated) {
    int32_t v[] = {1, 2, 4};
    void* a = Make(KxCLID_ACASSIGN, KxACONSTRA_NumVals, 3, KxACONSTRA_Type, 1, KxACONSTRA_ArraySkip, 4,
                   KxACONSTRA_Values, v);
    ASSERT_EQ(KxSendMsgA3(a, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(1)), 1);
    auto* got = reinterpret_cast<const int32_t*>(KxSendMsg(a, KxACASSIGNM_GETVALUES));
    EXPECT_EQ(std::vector<int32_t>(got, got + 4), (std::vector<int32_t>{1, 1, 2, 4}));
}

// Bools are one byte each in the array and 32-bit values in the tag's buffer.
TEST_F(AcAssign, BoolValuesConvertPerValue) {
    void* a = Make(KxCLID_ACASSIGN, KxACONSTRA_NumVals, 3, KxACONSTRA_Type, 17, KxACONSTRA_ArraySkip, 8);
    int32_t buffer[6] = {1, -1, 0, -1, 5, -1}; // values at a skip of 8 bytes, fillers between
    ASSERT_EQ(KxSendMsgA3(a, KxACONSTRM_STOREVALUES, 0, 0, buffer), 1);
    auto* bytes = reinterpret_cast<const uint8_t*>(KxSendMsg(a, KxACASSIGNM_GETVALUES));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 1);
    int32_t out[6] = {7, -1, 7, -1, 7, -1};
    ASSERT_EQ(KxSendMsgA3(a, KxACONSTRM_EVALUATE, 0, 0, out), reinterpret_cast<intptr_t>(out));
    EXPECT_EQ(std::vector<int32_t>(out, out + 6), (std::vector<int32_t>{1, -1, 0, -1, 1, -1}));
    ASSERT_EQ(KxSendMsgA3(a, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(3)), 1);
    bytes = reinterpret_cast<const uint8_t*>(KxSendMsg(a, KxACASSIGNM_GETVALUES));
    EXPECT_EQ(bytes[3], 1);
}

TEST_F(AcAssign, StoreWithoutValuesAllocatesNothing) {
    void* a = Make(KxCLID_ACASSIGN, KxACONSTRA_NumVals, 0, KxACONSTRA_Type, 2);
    double v = 1;
    EXPECT_EQ(KxSendMsgA3(a, KxACONSTRM_STOREVALUES, 0, 0, &v), 1);
    EXPECT_EQ(Get<void*>(a, KxACONSTRA_Values), nullptr);
}

TEST_F(AcAssign, StoreAndEvaluateWithSkip) {
    void* a = Make(KxCLID_ACASSIGN, KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 10, KxACONSTRA_ArraySkip, 32);
    double in[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    ASSERT_EQ(KxSendMsgA3(a, KxACONSTRM_STOREVALUES, 0, 0, in), 1);
    double out[8] = {};
    KxSendMsgA3(a, KxACONSTRM_EVALUATE, 0, 0, out);
    EXPECT_EQ(std::vector<double>(out, out + 8), (std::vector<double>{1, 2, 3, 0, 4, 5, 6, 0}));
    KxSetAttrs(a, KxACONSTRA_Active, 0, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(a, KxACONSTRM_EVALUATE, 0, 0, out), 0);
}

TEST_F(AcAssign, DeleteSelectedKeepsTheRest) {
    void* a = MakeDoubles({1, 2, 3});
    uint8_t flags[] = {1, 0, 1};
    EXPECT_EQ(KxSendMsgA3(a, KxACONSTRM_DELSELECTEDPOINTS, 0, 0, flags), 2);
    EXPECT_EQ(Doubles(a), std::vector<double>{2});
    uint8_t none[] = {0};
    acNotices().clear();
    EXPECT_EQ(KxSendMsgA3(a, KxACONSTRM_DELSELECTEDPOINTS, 0, 0, none), 0);
    EXPECT_EQ(Get<int32_t>(a, KxACONSTRA_NumVals), 1);
}

TEST_F(AcAssign, PointMessagesByIndex) {
    void* a = MakeDoubles({1, 2, 3});
    EXPECT_EQ(KxSendMsgA3(a, KxACONSTRM_ASSIGNPOINTBYINDEX, 2, 0, reinterpret_cast<KxMsgArgs>(0)), 1);
    EXPECT_EQ(Doubles(a), (std::vector<double>{3, 2, 3}));
    EXPECT_EQ(KxSendMsgA3(a, KxACONSTRM_DELPOINTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(1)), 1);
    EXPECT_EQ(Doubles(a), (std::vector<double>{3, 3}));
    EXPECT_EQ(KxSendMsgA3(a, KxACONSTRM_DELPOINTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(2)), 0);
    EXPECT_EQ(KxSendMsgA3(a, KxACONSTRM_CHANGENUMVALS, 0, 0, reinterpret_cast<KxMsgArgs>(4)), 1);
    EXPECT_EQ(Doubles(a), (std::vector<double>{3, 3, 0, 0}));
}

TEST_F(AcAssign, ListForms) {
    struct DNode {
        KxNode node;
        double v[3];
    } nodes[2] = {};
    KxList list = {};
    KxNewList(&list);
    nodes[0].v[0] = 7;
    nodes[1].v[0] = 8;
    KxAddTail(&list, &nodes[0].node);
    KxAddTail(&list, &nodes[1].node);
    void* a = Make(KxCLID_ACASSIGN, KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 2, KxACONSTRA_List, 1);
    double stored[] = {1, 2};
    KxSetAttrs(a, KxACONSTRA_Values, stored, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(a, KxACONSTRM_STOREVALUES, 0, 0, &list), 1);
    EXPECT_EQ(Doubles(a), (std::vector<double>{1, 2})); // a type-2 list is not taken
    KxSendMsgA3(a, KxACONSTRM_EVALUATE, 0, 0, &list);
    EXPECT_EQ(nodes[0].v[0], 1);
    EXPECT_EQ(nodes[1].v[0], 2);
}

TEST_F(AcAssign, AssignIsRefused) {
    void* a = MakeDoubles({1});
    void* b = MakeDoubles({2});
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(a, KxRM_ASSIGN, 0, 0, b), 0);
    EXPECT_NE(report.text().find("Assign not implemented"), std::string::npos);
}

TEST_F(AcAssign, CopyHasItsOwnValues) {
    void* a = MakeDoubles({4, 5});
    void* c = reinterpret_cast<void*>(KxSendMsg(a, KxRM_COPY));
    ASSERT_NE(c, nullptr);
    objects_.push_back(c);
    EXPECT_NE(Get<void*>(c, KxACONSTRA_Values), Get<void*>(a, KxACONSTRA_Values));
    EXPECT_EQ(Doubles(c), (std::vector<double>{4, 5}));
}

class AcAssignStream : public AcAssign {
  protected:
    void SetUp() override {
        AcAssign::SetUp();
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

TEST_F(AcAssignStream, ValuesRoundTrip) {
    void* a = MakeDoubles({1.5, -2.5});
    ASSERT_EQ(KxSendMsg(a, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    EXPECT_EQ(state_.items.back().kind, 'F');
    void* back = Load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Doubles(back), (std::vector<double>{1.5, -2.5}));
}

TEST_F(AcAssignStream, NeverSetValuesWriteZeros) {
    void* a = Make(KxCLID_ACASSIGN, KxACONSTRA_NumVals, 3, KxACONSTRA_Type, 1);
    size_t before = state_.items.size();
    ASSERT_EQ(KxSendMsg(a, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    ASSERT_GE(state_.items.size(), before + 3);
    for (size_t i = state_.items.size() - 3; i < state_.items.size(); i++) {
        EXPECT_EQ(state_.items[i].kind, 'L');
        EXPECT_EQ(state_.items[i].i, 0);
    }
}

// A count from the stream larger than its data fails on the missing items without allocating for it.
TEST_F(AcAssignStream, CountBeyondTheDataFails) {
    void* a = MakeDoubles({1, 2});
    ASSERT_EQ(KxSendMsg(a, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    for (auto& it : state_.items)
        if (it.kind == 'L' && it.i == 2) {
            it.i = 0x7fffffff; // the value count
            break;
        }
    EXPECT_EQ(Load(), nullptr);
}
} // namespace
