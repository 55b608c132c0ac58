// The key-frame constraint with real curves: keying, evaluation, point editing, stepping and the stored form.
#include <cstring>

#include "curve_fixture.h"
#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxcurve.h"

#include <cstddef>
#include <vector>

namespace {
constexpr uint32_t kRefusingAssignClass = 900451;

int64_t refusingAssignDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxACONSTRM_CHANGENUMVALS) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class AcKeyfr : public CurveTest {
  protected:
    void SetUp() override {
        CurveTest::SetUp();
        ASSERT_EQ(KxRegisterAcKeyfrClass(app_), 1);
    }
    template <class... A> void* make(A... tags) {
        void* o = KxObjectCreate(KxCLID_ACKEYFR, tags..., KxTAG_END);
        EXPECT_NE(o, nullptr);
        if (o) objects_.push_back(o);
        return o;
    }
    static void newTime(void* c, double t) { KxSendMsgA3(c, KxACONSTRM_NEWTIME, -1, 0, &t); }
    static int64_t store(void* c, double t, const void* base, void* values) {
        return KxSendMsgA3(c, KxACONSTRM_STOREVALUES, reinterpret_cast<intptr_t>(&t),
                           reinterpret_cast<intptr_t>(base), values);
    }
    static void* curveOf(void* c, int64_t i) {
        return reinterpret_cast<void*>(KxSendMsgA3(c, KxACKEYFRM_GETCURVE, 0, 0, reinterpret_cast<KxMsgArgs>(i)));
    }
};

TEST_F(AcKeyfr, CreationNamesAndFirstCurve) {
    void* c = make(KxACONSTRA_NumVals, 3, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 8);
    const char* name = nullptr;
    KxGetAttrs(c, KxRA_Name, &name, KxTAG_END);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name).rfind("keyframer", 0), 0u);
    EXPECT_NE(curveOf(c, 0), nullptr);
    EXPECT_EQ(curveOf(c, 1), nullptr);
    EXPECT_EQ(curveOf(c, 3), nullptr);
    EXPECT_EQ(curveOf(c, -1), curveOf(c, 0));
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_MATCHESKIND, 0, 0, reinterpret_cast<KxMsgArgs>(1)), 1);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_ISMODIFIER, 0, 0, nullptr), 1);
}

// Relative and absolute keys, integer and double values, weights.
TEST_F(AcKeyfr, KeyAndEvaluate) {
    struct Case {
        int32_t type;
        int32_t relative;
        double weight;
        double base, next, expect;
    } cases[] = {
        {2, 1, 1.0, 3, 5, 5},   // key 2 over 3
        {2, 0, 1.0, 3, 5, 5},   // key 5, original 3
        {1, 0, 1.0, 3, 5, 5},   // integers
        {1, 1, 1.0, 3, 5, 5},
        {2, 0, 0.5, 3, 5, 6.5}, // key 10: 3 + 0.5 x (10 - 3)
    };
    for (const Case& k : cases) {
        double w = k.weight;
        void* c = make(KxACONSTRA_NumVals, 1, KxACONSTRA_Type, k.type, KxACONSTRA_ArraySkip, 8,
                       KxACONSTRA_Relative, k.relative, KxACONSTRA_Weight, &w);
        alignas(double) uint8_t base[8] = {}, value[8] = {}, buf[8] = {};
        auto put = [&](uint8_t* at, double v) {
            if (k.type == 2) {
                memcpy(at, &v, 8);
            } else {
                auto i = int32_t(v);
                memcpy(at, &i, 4);
            }
        };
        auto take = [&](const uint8_t* at) {
            if (k.type == 2) {
                double v;
                memcpy(&v, at, 8);
                return v;
            }
            int32_t i;
            memcpy(&i, at, 4);
            return double(i);
        };
        put(base, k.base);
        put(value, k.next);
        if (!k.relative) KxSendMsgA3(c, KxACONSTRM_SETORIGVAL, 0, 0, base);
        store(c, 1.0, base, value);
        newTime(c, 1.0);
        put(buf, k.base);
        ASSERT_EQ(KxSendMsgA3(c, KxACONSTRM_EVALUATE, 0, 0, buf), reinterpret_cast<intptr_t>(buf));
        EXPECT_NEAR(take(buf), k.expect, 1e-9) << "type " << k.type << " relative " << k.relative;
    }
}

TEST_F(AcKeyfr, SmallWeightAndMissingValuesAreRefused) {
    double w = 0.00005;
    void* c = make(KxACONSTRA_NumVals, 1, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 8, KxACONSTRA_Weight, &w);
    double v = 1;
    EXPECT_EQ(store(c, 0.0, nullptr, &v), 0);
    EXPECT_EQ(store(c, 0.0, nullptr, nullptr), 0);
    // Absolute without original values: evaluation leaves the values.
    void* a = make(KxACONSTRA_NumVals, 1, KxACONSTRA_Type, 2, KxACONSTRA_Relative, 0);
    double buf = 4;
    EXPECT_EQ(KxSendMsgA3(a, KxACONSTRM_EVALUATE, 0, 0, &buf), 0);
    EXPECT_EQ(buf, 4);
}

// Without a base every value equals itself: only values that have curves are keyed.
TEST_F(AcKeyfr, StoreWithoutBaseKeysOnlyExistingCurves) {
    void* c = make(KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 8);
    double v[2] = {5, 6};
    store(c, 1.0, nullptr, v);
    EXPECT_NE(curveOf(c, 0), nullptr);
    EXPECT_EQ(curveOf(c, 1), nullptr);
}

TEST_F(AcKeyfr, VectorsKeyPerComponent) {
    void* c = make(KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 10, KxACONSTRA_ArraySkip, 24);
    double base[6] = {1, 1, 1, 2, 2, 2};
    double next[6] = {1, 1, 1, 3, 4, 5};
    store(c, 1.0, base, next);
    EXPECT_NE(curveOf(c, 1), nullptr);
    newTime(c, 1.0);
    double buf[6] = {1, 1, 1, 2, 2, 2};
    KxSendMsgA3(c, KxACONSTRM_EVALUATE, 0, 0, buf);
    EXPECT_NEAR(buf[3], 3, 1e-9);
    EXPECT_NEAR(buf[4], 4, 1e-9);
    EXPECT_NEAR(buf[5], 5, 1e-9);
}

// Bools are keyed from 32-bit values against one-byte packed values.
TEST_F(AcKeyfr, BoolValuesStayWithinTheirBytes) {
    void* c = make(KxACONSTRA_NumVals, 3, KxACONSTRA_Type, 17, KxACONSTRA_ArraySkip, 4, KxACONSTRA_Relative, 0);
    int32_t before[3] = {0, 0, 1};
    int32_t after[3] = {1, 0, 1};
    KxSendMsgA3(c, KxACONSTRM_SETORIGVAL, 0, 0, before);
    void* orig = nullptr;
    KxGetAttrs(c, KxACONSTRA_Origval, &orig, KxTAG_END);
    ASSERT_NE(orig, nullptr);
    auto* bytes = reinterpret_cast<const uint8_t*>(KxSendMsg(orig, KxACASSIGNM_GETVALUES));
    EXPECT_EQ(bytes[2], 1);
    store(c, 1.0, nullptr, after);
    newTime(c, 1.0);
    int32_t buf[3] = {0, 0, 1};
    KxSendMsgA3(c, KxACONSTRM_EVALUATE, 0, 0, buf);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[2], 1);
}

TEST_F(AcKeyfr, ChangeNumValsKeepsCurves) {
    void* c = make(KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 8);
    void* first = curveOf(c, 0);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_CHANGENUMVALS, 0, 0, reinterpret_cast<KxMsgArgs>(5)), 1);
    EXPECT_EQ(curveOf(c, 0), first);
    EXPECT_EQ(curveOf(c, 4), nullptr);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_CHANGENUMVALS, 0, 0, reinterpret_cast<KxMsgArgs>(1)), 1);
    EXPECT_EQ(curveOf(c, 0), first);
    EXPECT_EQ(curveOf(c, 1), nullptr);
}

// When the original values refuse the new count, the constraint keeps its curves and count.
TEST_F(AcKeyfr, RefusedCountChangeKeepsEverything) {
    ASSERT_NE(KxClassCreate(KxCLID_ACASSIGN, kRefusingAssignClass, refusingAssignDispatch, 0, KxRCA_Name,
                            "refusingassign", KxRCA_Generation, 1, KxTAG_END),
              nullptr);
    void* orig = KxObjectCreate(kRefusingAssignClass, KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 2, KxTAG_END);
    ASSERT_NE(orig, nullptr);
    void* c = make(KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 8, KxACONSTRA_Relative, 0,
                   KxACONSTRA_Origval, orig);
    void* first = curveOf(c, 0);
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_CHANGENUMVALS, 0, 0, reinterpret_cast<KxMsgArgs>(6)), 0);
    EXPECT_EQ(curveOf(c, 0), first);
    int32_t n = 0;
    KxGetAttrs(c, KxACONSTRA_NumVals, &n, KxTAG_END);
    EXPECT_EQ(n, 2);
}

TEST_F(AcKeyfr, InsertAndDeleteFollowTheOriginalValues) {
    void* c = make(KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 8, KxACONSTRA_Relative, 0);
    double v[2] = {10, 20};
    KxSendMsgA3(c, KxACONSTRM_SETORIGVAL, 0, 0, v);
    void* first = curveOf(c, 0);
    ASSERT_EQ(KxSendMsgA3(c, KxACONSTRM_INSERTPOINTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(0)), 1);
    EXPECT_EQ(curveOf(c, 0), nullptr);
    EXPECT_EQ(curveOf(c, 1), first);
    void* orig = nullptr;
    KxGetAttrs(c, KxACONSTRA_Origval, &orig, KxTAG_END);
    auto* ov = reinterpret_cast<const double*>(KxSendMsg(orig, KxACASSIGNM_GETVALUES));
    EXPECT_EQ(std::vector<double>(ov, ov + 3), (std::vector<double>{10, 10, 20}));
    ASSERT_EQ(KxSendMsgA3(c, KxACONSTRM_DELPOINTBYINDEX, 0, 0, reinterpret_cast<KxMsgArgs>(1)), 1);
    EXPECT_EQ(curveOf(c, 1), nullptr);
    int32_t n = 0;
    KxGetAttrs(orig, KxACONSTRA_NumVals, &n, KxTAG_END);
    EXPECT_EQ(n, 2);
}

TEST_F(AcKeyfr, NextAndPreviousKeys) {
    void* c = make(KxACONSTRA_NumVals, 1, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 8);
    double base = 0;
    for (double t : {0.25, 0.75}) {
        double v = t * 10;
        store(c, t, &base, &v);
    }
    double t = 0.3;
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_NEXTTIMEKEY, 0, 0, &t), 1);
    EXPECT_NEAR(t, 0.75, 1e-12);
    t = 0.7;
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_PREVTIMEKEY, 0, 0, &t), 1);
    EXPECT_NEAR(t, 0.25, 1e-12);
    t = 5;
    EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_NEXTTIMEKEY, 0, 0, &t), 0);
    EXPECT_EQ(t, 5);
}

class AcKeyfrStream : public AcKeyfr {
  protected:
    void SetUp() override {
        AcKeyfr::SetUp();
        file_ = memFile(&state_);
        ASSERT_NE(file_, nullptr);
    }
    void* load() {
        state_.pos = 0;
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, file_, KxTAG_END);
        if (o) objects_.push_back(o);
        return o;
    }
    CurveMemFile state_;
    void* file_ = nullptr;
};

TEST_F(AcKeyfrStream, CurvesAndOriginalValuesRoundTrip) {
    void* c = make(KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 8, KxACONSTRA_Relative, 0);
    double orig[2] = {3, 3};
    double next[2] = {5, 3};
    KxSendMsgA3(c, KxACONSTRM_SETORIGVAL, 0, 0, orig);
    store(c, 1.0, orig, next);
    ASSERT_EQ(KxSendMsg(c, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(state_.pos, state_.bytes.size());
    EXPECT_NE(curveOf(back, 0), nullptr);
    EXPECT_EQ(curveOf(back, 1), nullptr);
    newTime(back, 1.0);
    double buf[2] = {3, 3};
    ASSERT_NE(KxSendMsgA3(back, KxACONSTRM_EVALUATE, 0, 0, buf), 0);
    EXPECT_NEAR(buf[0], 5, 1e-6);
    EXPECT_NEAR(buf[1], 3, 1e-12);
}

TEST_F(AcKeyfrStream, TruncatedStreamFails) {
    void* c = make(KxACONSTRA_NumVals, 2, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 8);
    ASSERT_EQ(KxSendMsg(c, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    state_.bytes.resize(state_.bytes.size() - 1);
    EXPECT_EQ(load(), nullptr);
}
} // namespace

namespace {
// The constraint reads curve points through its own copy of the curve's point record.
static_assert(sizeof(KxAcCurvePoint) == sizeof(KxCurvePoint));
static_assert(offsetof(KxAcCurvePoint, kind) == offsetof(KxCurvePoint, kind));
static_assert(offsetof(KxAcCurvePoint, selected) == offsetof(KxCurvePoint, selected));
static_assert(offsetof(KxAcCurvePoint, x) == offsetof(KxCurvePoint, x));

std::vector<int> selectedFlags(void* curve) {
    KxList* list = nullptr;
    KxGetAttrs(curve, KxCURVA_Points, &list, KxTAG_END);
    std::vector<int> flags;
    for (auto* p = reinterpret_cast<KxCurvePoint*>(list ? list->head : nullptr); p && p->succ; p = p->succ)
        flags.push_back(p->selected ? 1 : 0);
    return flags;
}
} // namespace

TEST_F(AcKeyfr, SelectKnotSelectsTheKeysOfOneTimeKey) {
    struct Case {
        double toleranceProduct;
        int64_t key;
        int64_t lastGroup;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {0.01, 0, 1, {1, 1, 0}}, // 0 and 0.001 form one time key, 1.0 another
        {0.01, 1, 1, {0, 0, 1}},
        {0.0, 1, 3, {1, 0, 0}}, // every key its own group, numbered from 1
    };
    for (const Case& k : cases) {
        void* c = make(KxACONSTRA_NumVals, 1, KxACONSTRA_Type, 2, KxACONSTRA_ArraySkip, 8);
        double base = 0;
        for (double t : {0.001, 1.0}) {
            double v = t * 10 + 1;
            store(c, t, &base, &v);
        }
        void* curve = curveOf(c, 0);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(selectedFlags(curve).size(), 3u) << "keys at 0, 0.001 and 1";
        double minX = 0, maxX = 0;
        KxGetAttrs(curve, KxCURVA_MinX, &minX, KxCURVA_MaxX, &maxX, KxTAG_END);
        double tolerance = k.toleranceProduct / (maxX - minX);
        KxSetAttrs(curve, KxCURVA_NewKeyTolerance, &tolerance, KxTAG_END);
        EXPECT_EQ(KxSendMsgA3(c, KxACONSTRM_SELECTKNOT, 0, 0, KxArgWord(k.key)), k.lastGroup);
        EXPECT_EQ(selectedFlags(curve), k.selected) << k.toleranceProduct << " " << k.key;
    }
}
