// The knot vector class.
#include "curve_fixture.h"

namespace {

using KnotTest = CurveTest;

std::vector<double> knotsOf(void* k) {
    double* a = nullptr;
    int32_t n = -1;
    KxGetAttrs(k, KxKA_Knots, &a, KxKA_KnotCnt, &n, KxTAG_END);
    return a ? std::vector<double>(a, a + n) : std::vector<double>();
}

TEST_F(KnotTest, InsertKeepsTheVectorSorted) {
    const double v[] = {0, 0, 1, 1};
    void* k = KxObjectCreate(KxCLID_KNOT, KxKA_Knots, v, KxKA_KnotCnt, 4, KxTAG_END);
    ASSERT_NE(k, nullptr);
    objects_.push_back(k);
    double x = 0.5;
    EXPECT_EQ(KxSendMsgA3(k, KxKM_INSERT, 0, 0, &x), 2);
    EXPECT_EQ(knotsOf(k), (std::vector<double>{0, 0, 0.5, 1, 1}));
    x = -1;
    EXPECT_EQ(KxSendMsgA3(k, KxKM_INSERT, 0, 0, &x), 0);
    x = 7;
    EXPECT_EQ(KxSendMsgA3(k, KxKM_INSERT, 0, 0, &x), 6);
}

TEST_F(KnotTest, InsertIntoAnEmptyVector) {
    void* k = KxObjectCreate(KxCLID_KNOT, KxTAG_END);
    objects_.push_back(k);
    double x = 3;
    EXPECT_EQ(KxSendMsgA3(k, KxKM_INSERT, 0, 0, &x), 0);
    EXPECT_EQ(knotsOf(k), std::vector<double>{3});
}

TEST_F(KnotTest, SetWithoutKnotsEmptiesAndSameCountReusesTheArray) {
    const double v[] = {0, 1, 2}, w[] = {4, 5, 6};
    void* k = KxObjectCreate(KxCLID_KNOT, KxKA_Knots, v, KxKA_KnotCnt, 3, KxTAG_END);
    objects_.push_back(k);
    double* before = nullptr;
    KxGetAttrs(k, KxKA_Knots, &before, KxTAG_END);
    KxSetAttrs(k, KxKA_Knots, w, KxKA_KnotCnt, 3, KxTAG_END);
    double* after = nullptr;
    KxGetAttrs(k, KxKA_Knots, &after, KxTAG_END);
    EXPECT_EQ(before, after);
    EXPECT_EQ(knotsOf(k), (std::vector<double>{4, 5, 6}));
    KxSetAttrs(k, KxRA_Name, "knots", KxTAG_END);
    EXPECT_TRUE(knotsOf(k).empty());
}

TEST_F(KnotTest, CopyOwnsItsVector) {
    const double v[] = {0, 1};
    void* k = KxObjectCreate(KxCLID_KNOT, KxKA_Knots, v, KxKA_KnotCnt, 2, KxTAG_END);
    objects_.push_back(k);
    auto* copy = reinterpret_cast<void*>(KxSendMsgA3(k, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    double *a = nullptr, *b = nullptr;
    KxGetAttrs(k, KxKA_Knots, &a, KxTAG_END);
    KxGetAttrs(copy, KxKA_Knots, &b, KxTAG_END);
    EXPECT_NE(a, b);
    KxObjectDelete(copy);
    EXPECT_EQ(knotsOf(k), (std::vector<double>{0, 1}));
}

} // namespace
