// Envelopes: a value read from one object, mapped through the curve and written to another.
#include <cstring>
#include <string>
#include <vector>

#include "curve_fixture.h"
#include "kx/kxenvids.h"

namespace {
constexpr uint32_t envTestClass = 900470;
constexpr uint32_t envLayerClass = 900471;
constexpr uint32_t envI = 900470500;   // int32 by value
constexpr uint32_t envD = 900470501;   // double
constexpr uint32_t envC = 900470502;   // colour, four doubles
constexpr uint32_t envV = 900470503;   // vector, three doubles
constexpr uint32_t envCs = 900470504;  // coordinate system, twelve doubles
constexpr uint32_t envLock = 900471001, envRelease = 900471002;

struct EnvTestData {
    int32_t i;
    double d;
    double c[4];
    double v[3];
    double cs[12];
    int32_t sets;
};

std::vector<std::pair<void*, uint32_t>>& envLockLog() {
    static std::vector<std::pair<void*, uint32_t>> log;
    return log;
}

int64_t envTestDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj || (method != KxRM_SET && method != KxRM_GET))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* u = static_cast<EnvTestData*>(KxInstData(cl, obj));
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    const bool set = method == KxRM_SET;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        auto move = [&](void* field, size_t n) {
            if (set)
                memcpy(field, a, n);
            else
                memcpy(a, field, n);
        };
        switch (item->tag) {
        case envI:
            if (set)
                u->i = int32_t(item->value);
            else
                memcpy(a, &u->i, 4);
            break;
        case envD: move(&u->d, sizeof u->d); break;
        case envC: move(u->c, sizeof u->c); break;
        case envV: move(u->v, sizeof u->v); break;
        case envCs: move(u->cs, sizeof u->cs); break;
        default:
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (set) u->sets++;
    }
    return result;
}

int64_t envLayerDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == envLock || method == envRelease) {
        envLockLog().push_back({obj, method});
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class Envelope : public CurveTest {
  protected:
    void SetUp() override {
        CurveTest::SetUp();
        envLockLog().clear();
        ASSERT_EQ(KxRegisterEnvelopeClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_MODEL, envTestClass, envTestDispatch, int32_t(sizeof(EnvTestData)),
                                KxRCA_Name, "envtest", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, envLayerClass, envLayerDispatch, 0, KxRCA_Name, "envlayer", KxTAG_END),
                  nullptr);
    }
    void TearDown() override {
        for (void* e : envelopes_)
            KxObjectDelete(e);
        CurveTest::TearDown();
    }
    void* object(const char* name = "obj") {
        void* o = KxObjectCreate(envTestClass, KxRA_Name, name, KxTAG_END);
        if (o) objects_.push_back(o);
        return o;
    }
    static EnvTestData* data(void* o) {
        return static_cast<EnvTestData*>(KxInstData(KxClassFind(envTestClass), o));
    }
    // An envelope from (in, inTag, inType) to (out, outTag, outType) with an identity curve.
    void* envelope(void* in, uint32_t inTag, int32_t inType, void* out, uint32_t outTag, int32_t outType) {
        void* e = KxObjectCreate(KxCLID_ENVELOPE, KxENVA_Input, in, KxENVA_Output, out, KxENVA_InputType, inType,
                                 KxENVA_OutputType, outType, KxENVA_InputTag, inTag, KxENVA_OutputTag, outTag,
                                 KxTAG_END);
        EXPECT_NE(e, nullptr);
        envelopes_.push_back(e);
        void* c = nullptr;
        KxGetAttrs(e, KxENVA_Curve, &c, KxTAG_END);
        int32_t n = 0;
        KxGetAttrs(c, KxCURVA_NCurves, &n, KxTAG_END);
        double lo = -1000, hi = 1000;
        KxSetAttrs(c, KxCURVA_Type, KxCURVTYPE_POLYLINE, KxCURVA_MinX, &lo, KxCURVA_MaxX, &hi, KxCURVA_MinY, &lo,
                   KxCURVA_MaxY, &hi, KxTAG_END);
        for (int s = 0; s < n; s++)
            setPoints(c, s, {{-100, -100}, {100, 100}});
        KxSetAttrs(e, KxENVA_Member, 1, KxTAG_END);
        return e;
    }
    static int64_t update(void* e, uint32_t tag) {
        return KxSendMsgA3(e, KxRM_UPDATE, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(tag)));
    }
    std::vector<void*> envelopes_;
};

TEST_F(Envelope, ConvertsBetweenTypes) {
    void* in = object();
    void* out = object();
    data(in)->i = 3;
    const double colour[4] = {0.2, 0.7, 0.5, 1};
    const double vector[3] = {1, 5, 2};
    memcpy(data(in)->c, colour, sizeof colour);
    memcpy(data(in)->v, vector, sizeof vector);
    data(in)->d = 2.75;

    void* e = envelope(in, envC, 8, out, envI, 1);
    update(e, envC);
    EXPECT_EQ(data(out)->i, 70);

    e = envelope(in, envI, 1, out, envC, 8);
    update(e, envI);
    EXPECT_EQ(std::vector<double>(data(out)->c, data(out)->c + 4), (std::vector<double>{3, 3, 3, 3}));

    e = envelope(in, envV, 10, out, envC, 8);
    update(e, envV);
    EXPECT_EQ(std::vector<double>(data(out)->c, data(out)->c + 4), (std::vector<double>{1, 5, 2, 1}));

    e = envelope(in, envD, 2, out, envI, 1);
    update(e, envD);
    EXPECT_EQ(data(out)->i, 2);

    e = envelope(in, envD, 2, out, envD, 2);
    update(e, 0);
    EXPECT_NEAR(data(out)->d, 2.75, 1e-9);
}

TEST_F(Envelope, EvaluatesOnlyWhenReady) {
    void* o = object();
    void* out = object();
    data(o)->d = 4;
    void* same = envelope(o, envD, 2, o, envD, 2);
    data(o)->sets = 0;
    EXPECT_EQ(update(same, envD), 0);
    EXPECT_EQ(data(o)->sets, 0);

    void* e = envelope(o, envD, 2, out, envD, 2);
    data(out)->sets = 0;
    EXPECT_EQ(update(e, envI), reinterpret_cast<intptr_t>(e)); // another attribute changed
    EXPECT_EQ(data(out)->sets, 0);
    KxSetAttrs(e, KxENVA_Member, 0, KxTAG_END);
    EXPECT_EQ(update(e, envD), 0);
    EXPECT_EQ(data(out)->sets, 0);
}

// The declared type may be smaller than the attribute: the value read may be as large as a coordinate
// system without running past the buffer.
TEST_F(Envelope, InputLargerThanItsDeclaredType) {
    void* in = object();
    void* out = object();
    for (int k = 0; k < 12; k++)
        data(in)->cs[k] = k + 1;
    void* e = envelope(in, envCs, 2, out, envD, 2);
    update(e, envCs);
    EXPECT_NEAR(data(out)->d, 1, 1e-9);
}

// Two envelopes that run in opposite directions between two layers lock them in the same order.
TEST_F(Envelope, LayersAreLockedInOneOrder) {
    void* a = object();
    void* b = object();
    void* la = KxObjectCreate(envLayerClass, KxTAG_END);
    void* lb = KxObjectCreate(envLayerClass, KxTAG_END);
    objects_.push_back(la);
    objects_.push_back(lb);
    void* ab = envelope(a, envD, 2, b, envD, 2);
    void* ba = envelope(b, envD, 2, a, envD, 2);
    KxSetAttrs(ab, KxENVA_InputLayer, la, KxENVA_InputLockMth, envLock, KxENVA_OutputLayer, lb, KxENVA_OutputLockMth,
               envLock, KxENVA_ReleaseMth, envRelease, KxTAG_END);
    KxSetAttrs(ba, KxENVA_InputLayer, lb, KxENVA_InputLockMth, envLock, KxENVA_OutputLayer, la, KxENVA_OutputLockMth,
               envLock, KxENVA_ReleaseMth, envRelease, KxTAG_END);
    envLockLog().clear();
    update(ab, envD);
    std::vector<std::pair<void*, uint32_t>> first = envLockLog();
    envLockLog().clear();
    update(ba, envD);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(envLockLog().size(), 4u);
    EXPECT_EQ(first[0].first, envLockLog()[0].first);
    EXPECT_EQ(first[1].first, envLockLog()[1].first);
    EXPECT_EQ(first[2].second, envRelease);
    EXPECT_EQ(first[2].first, first[1].first); // released in reverse order
}

TEST_F(Envelope, NameAndStoredForm) {
    for (int i = 0; i < 3; i++)
        envelopes_.push_back(KxObjectCreate(KxCLID_ENVELOPE, KxTAG_END));
    void* in = object("src");
    void* e = KxObjectCreate(KxCLID_ENVELOPE, KxENVA_Input, in, KxTAG_END);
    ASSERT_NE(e, nullptr);
    envelopes_.push_back(e);
    const char* name = nullptr;
    KxGetAttrs(e, KxRA_Name, &name, KxTAG_END);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), "Envelope3:src()->null()");

    KxSetAttrs(e, KxENVA_InputTag, 77, KxENVA_OutputTag, 88, KxENVA_InputTagIndex, 2, KxENVA_InputType, 8,
               KxENVA_InputObjectId, 5, KxTAG_END);
    CurveMemFile state;
    void* f = memFile(&state);
    ASSERT_EQ(KxSendMsg(e, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 1);
    void* back = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    ASSERT_NE(back, nullptr);
    envelopes_.push_back(back);
    int32_t tag = 0, index = 0, id = 0, curves = 0;
    void* curve = nullptr;
    KxGetAttrs(back, KxENVA_InputTag, &tag, KxENVA_InputTagIndex, &index, KxENVA_InputObjectId, &id, KxENVA_Curve,
               &curve, KxTAG_END);
    EXPECT_EQ(tag, 77);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(id, 5);
    ASSERT_NE(curve, nullptr);
    KxGetAttrs(curve, KxCURVA_NCurves, &curves, KxTAG_END);
    EXPECT_EQ(curves, 3);
    state.bytes.resize(state.bytes.size() / 2);
    state.pos = 0;
    EXPECT_EQ(KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END), nullptr);
}

TEST_F(Envelope, LosingTheInputUnbindsIt) {
    void* in = KxObjectCreate(envTestClass, KxTAG_END);
    void* out = object();
    void* e = envelope(in, envD, 2, out, envD, 2);
    KxObjectDelete(in);
    void* now = reinterpret_cast<void*>(1);
    KxGetAttrs(e, KxENVA_Input, &now, KxTAG_END);
    EXPECT_EQ(now, nullptr);
    EXPECT_EQ(update(e, envD), 0);
}
} // namespace
