// The pose and native-values constraints.
#include <cstring>
#include <string>

#include "acfixture.h"

namespace {
class AcPose : public AcTest {
  protected:
    void SetUp() override {
        AcTest::SetUp();
        ASSERT_EQ(KxRegisterAcTranslClass(app_), 1);
        ASSERT_EQ(KxRegisterAcNativeClass(app_), 1);
    }
    void* Pose(int32_t type, double weight, int32_t n = 1, int32_t skip = 8) {
        return Make(KxCLID_ACTRANSL, KxACONSTRA_NumVals, n, KxACONSTRA_Type, type, KxACONSTRA_ArraySkip, skip,
                    KxACONSTRA_Weight, &weight);
    }
};

TEST_F(AcPose, OffsetsAreWeighted) {
    struct Case {
        int32_t type;
        double weight;
        double next, base, evalOn, expect;
    } cases[] = {
        {2, 0.5, 12, 10, 100, 102},  // offset 4, adds 2
        {1, 0.4, 10, 7, 100, 103},   // offset (int)(3 / 0.4) = 7, adds floor(2.8 + 0.5) = 3
        {2, 1.0, 5, 5, 1, 1},        // nothing to add
        {21, 1.0, -3, 4, 0, -7},
    };
    for (const Case& c : cases) {
        void* p = Pose(c.type, c.weight);
        alignas(double) uint8_t next[8] = {}, base[8] = {}, buf[8] = {};
        auto put = [&](uint8_t* at, double v) {
            if (c.type == 2) {
                memcpy(at, &v, 8);
            } else {
                auto i = int32_t(v);
                memcpy(at, &i, 4);
            }
        };
        put(next, c.next);
        put(base, c.base);
        put(buf, c.evalOn);
        ASSERT_EQ(KxSendMsgA3(p, KxACONSTRM_STOREVALUES, 0, reinterpret_cast<intptr_t>(base), next), 1);
        ASSERT_EQ(KxSendMsgA3(p, KxACONSTRM_EVALUATE, 0, 0, buf), reinterpret_cast<intptr_t>(buf));
        double got = 0;
        if (c.type == 2) {
            memcpy(&got, buf, 8);
        } else {
            int32_t i = 0;
            memcpy(&i, buf, 4);
            got = i;
        }
        EXPECT_DOUBLE_EQ(got, c.expect) << "type " << c.type << " weight " << c.weight;
    }
}

TEST_F(AcPose, WithoutBaseTheOffsetsAreZero) {
    void* p = Pose(10, 1.0, 2, 24);
    double next[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(KxSendMsgA3(p, KxACONSTRM_STOREVALUES, 0, 0, next), 1);
    double buf[6] = {1, 1, 1, 1, 1, 1};
    KxSendMsgA3(p, KxACONSTRM_EVALUATE, 0, 0, buf);
    for (double v : buf)
        EXPECT_EQ(v, 1);
}

TEST_F(AcPose, TinyWeightAndInactivePose) {
    void* p = Pose(2, 0.00005);
    double next = 3, base = 1;
    EXPECT_EQ(KxSendMsgA3(p, KxACONSTRM_STOREVALUES, 0, reinterpret_cast<intptr_t>(&base), &next), 0);
    void* q = Pose(2, 1.0);
    ASSERT_EQ(KxSendMsgA3(q, KxACONSTRM_STOREVALUES, 0, reinterpret_cast<intptr_t>(&base), &next), 1);
    KxSetAttrs(q, KxACONSTRA_Active, 0, KxTAG_END);
    double buf = 7;
    EXPECT_EQ(KxSendMsgA3(q, KxACONSTRM_EVALUATE, 0, 0, &buf), reinterpret_cast<intptr_t>(&buf));
    EXPECT_EQ(buf, 7);
    EXPECT_EQ(KxSendMsgA3(q, KxACONSTRM_ISMODIFIER, 0, 0, nullptr), 1);
}

// Bools: 32-bit values in the buffer, one byte per offset in the array.
TEST_F(AcPose, BoolOffsetsStayInTheirBytes) {
    void* p = Pose(17, 1.0, 3, 4);
    int32_t next[3] = {1, 0, 1};
    uint8_t base[3] = {0, 1, 1};
    ASSERT_EQ(KxSendMsgA3(p, KxACONSTRM_STOREVALUES, 0, reinterpret_cast<intptr_t>(base), next), 1);
    int32_t buf[3] = {0, 1, 1};
    KxSendMsgA3(p, KxACONSTRM_EVALUATE, 0, 0, buf);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(buf[2], 1);
}

TEST_F(AcPose, NamesCountUp) {
    void* a = Pose(2, 1.0);
    void* b = Pose(2, 1.0);
    const char* na = nullptr;
    const char* nb = nullptr;
    KxGetAttrs(a, KxRA_Name, &na, KxTAG_END);
    KxGetAttrs(b, KxRA_Name, &nb, KxTAG_END);
    ASSERT_NE(na, nullptr);
    ASSERT_NE(nb, nullptr);
    EXPECT_EQ(std::string(na).rfind("traslator", 0), 0u);
    EXPECT_NE(std::string(na), std::string(nb));
}

TEST_F(AcPose, NativeBufferFollowsTheCount) {
    double packed[2] = {1.5, 2.5};
    void* n = Make(KxCLID_ACNATIVE, KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 16,
                   KxACONSTRA_Values, packed);
    auto* buf = reinterpret_cast<double*>(KxSendMsg(n, KxACNATIVEM_GETBUFFER));
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf[0], 1.5);
    EXPECT_EQ(buf[2], 2.5);
    buf[0] = 9;
    EXPECT_EQ(reinterpret_cast<double*>(KxSendMsg(n, KxACNATIVEM_GETBUFFER)), buf);
    EXPECT_EQ(buf[0], 1.5);
    ASSERT_EQ(KxSendMsgA3(n, KxACONSTRM_CHANGENUMVALS, 0, 0, reinterpret_cast<KxMsgArgs>(3)), 1);
    auto* grown = reinterpret_cast<double*>(KxSendMsg(n, KxACNATIVEM_GETBUFFER));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[4], 0.0);
    void* copy = reinterpret_cast<void*>(KxSendMsg(n, KxRM_COPY));
    ASSERT_NE(copy, nullptr);
    objects_.push_back(copy);
    EXPECT_NE(reinterpret_cast<double*>(KxSendMsg(copy, KxACNATIVEM_GETBUFFER)), grown);
    EXPECT_EQ(KxSendMsg(n, KxACONSTRM_ISMODIFIER), 0);
}

// A skip smaller than a value still gives each value its whole room.
TEST_F(AcPose, NativeBufferHoldsValuesWiderThanTheSkip) {
    double packed[6] = {1, 2, 3, 4, 5, 6};
    void* n = Make(KxCLID_ACNATIVE, KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 10, KxACONSTRA_ArraySkip, 8,
                   KxACONSTRA_Values, packed);
    auto* buf = reinterpret_cast<double*>(KxSendMsg(n, KxACNATIVEM_GETBUFFER));
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf[1], 4); // the second value overlaps the first at the skip
    EXPECT_EQ(buf[3], 6);
}

TEST_F(AcPose, NativeListKeepsItsNodes) {
    double packed[6] = {1, 2, 3, 4, 5, 6};
    void* n = Make(KxCLID_ACNATIVE, KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 10, KxACONSTRA_List, 1,
                   KxACONSTRA_Values, packed);
    auto* list = reinterpret_cast<KxList*>(KxSendMsg(n, KxACNATIVEM_GETBUFFER));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(KxNodeCount(list), 2);
    EXPECT_EQ(reinterpret_cast<KxList*>(KxSendMsg(n, KxACNATIVEM_GETBUFFER)), list);
    EXPECT_EQ(KxNodeCount(list), 2);
    auto* first = reinterpret_cast<double*>(reinterpret_cast<uint8_t*>(list->head) + sizeof(KxNode));
    EXPECT_EQ(first[2], 3);
}
} // namespace
