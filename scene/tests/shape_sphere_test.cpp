// The sphere: its evaluation, axes in absolute space, the spheroid from two foci, handles, box and the
// analytic ellipsoid it hands over.
#include "shape_fixture.h"

namespace shapetest {
namespace {

class SphereTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterSphereClass(app_), 1);
    }
    void* sphere() { return keep(KxObjectCreate(KxCLID_SPHERE, KxTAG_END)); }
    KxVECTOR point(void* o, int i) {
        KxVECTOR* p = nullptr;
        KxGetAttrs(o, KxPRIMA_Points, &p, KxTAG_END);
        return p[i];
    }
    void setMatrix(void* o, const KxMATRIX& m) { KxSetAttrs(o, KxPRIMA_Matrix, &m, KxTAG_END); }
};

TEST_F(SphereTest, EvaluatesFromPoleToPole) {
    void* s = sphere();
    EXPECT_NEAR(getNum(s, KxSPHA_Radius), 0.2, 1e-12);
    EXPECT_NEAR(getNum(s, KxSPHA_LengthA), 0.2, 1e-12);
    const struct {
        double u, v;
        KxVECTOR want;
    } cases[] = {{0, 0.5, vec(0.2, 0, 0)},
                 {0.25, 0.5, vec(0, 0, -0.2)},
                 {0.3, 0, vec(0, 0.2, 0)},
                 {0.7, 1, vec(0, -0.2, 0)},
                 {1, 0.5, vec(0.2, 0, 0)}};
    for (const auto& k : cases) {
        KxVECTOR p = eval(s, k.u, k.v);
        EXPECT_TRUE(near(p, k.want, 1e-9)) << k.u << " " << k.v << " " << show(p);
    }
    EXPECT_TRUE(near(eval(s, 0, 0.3), eval(s, 1, 0.3), 1e-9)) << "closed in u";
}

TEST_F(SphereTest, AxesAreAbsoluteAndTheCentreCarriesThem) {
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[0] = 0, m.m[1] = -2, m.m[4] = 2, m.m[5] = 0, m.m[10] = 2; // a turn about z and a scale of 2
    m.m[3] = 1;
    struct Case {
        uint32_t tag;
        double r;
        KxVECTOR c;
    };
    void* s = sphere();
    setMatrix(s, m);
    double r = 3;
    KxSetAttrs(s, KxSPHA_Radius, &r, KxTAG_END);
    EXPECT_TRUE(near(getVec(s, KxSPHA_A), vec(3, 0, 0), 1e-9)) << show(getVec(s, KxSPHA_A));
    EXPECT_TRUE(near(getVec(s, KxSPHA_B), vec(0, 3, 0), 1e-9));
    EXPECT_TRUE(near(getVec(s, KxSPHA_C), vec(0, 0, 3), 1e-9));
    KxVECTOR c = vec(5, 5, 5);
    KxSetAttrs(s, KxSPHA_Center, &c, KxTAG_END);
    EXPECT_TRUE(near(getVec(s, KxSPHA_Center), c, 1e-9));
    EXPECT_TRUE(near(getVec(s, KxSPHA_B), vec(0, 3, 0), 1e-9)) << "the axes move with the centre";
    KxVECTOR b = vec(0, 0, -1);
    KxSetAttrs(s, KxSPHA_B, &b, KxTAG_END);
    EXPECT_TRUE(near(getVec(s, KxSPHA_B), b, 1e-9));
    EXPECT_NEAR(getNum(s, KxSPHA_LengthB), 1, 1e-12);
    KxVECTOR before = point(s, 1), abs = vec(1, 1, 1);
    EXPECT_EQ(KxSendMsgA3(s, KxPRIMM_SETPOINT, 0, 0, &abs), 1);
    EXPECT_TRUE(near(point(s, 1), before)) << "moving the centre point alone leaves the axis ends";
    EXPECT_EQ(KxSendMsgA3(s, KxPRIMM_SETPOINT, 4, 0, &abs), 0);
}

TEST_F(SphereTest, FocalPointsMakeASpheroidThroughThePoint) {
    struct Case {
        KxVECTOR f1, f2, p;
        int64_t answer;
    };
    const Case cases[] = {{vec(-1, 0, 0), vec(1, 0, 0), vec(0, 2, 0), 1},
                          {vec(0, 0, 1), vec(1, 2, 3), vec(4, -1, 0.5), 1},
                          {vec(1, 1, 1), vec(1, 1, 1), vec(0, 2, 0), 0},
                          {vec(-1, 0, 0), vec(1, 0, 0), vec(3, 0, 0), 0}};
    for (const Case& k : cases) {
        void* s = sphere();
        KxVECTOR f1 = k.f1, f2 = k.f2, p = k.p;
        EXPECT_EQ(KxSendMsgA3(s, KxSPHM_BYFOCALPOINTS, reinterpret_cast<intptr_t>(&f1),
                              reinterpret_cast<intptr_t>(&f2), &p),
                  k.answer);
        KxVECTOR o = point(s, 0);
        EXPECT_TRUE(near(o, vec((k.f1.x + k.f2.x) / 2, (k.f1.y + k.f2.y) / 2, (k.f1.z + k.f2.z) / 2)));
        if (!k.answer) {
            EXPECT_TRUE(near(point(s, 1), vec(0.2, 0, 0))) << "only the centre point moves";
            EXPECT_TRUE(near(point(s, 3), vec(0, -0.2, 0))) << "only the centre point moves";
            continue;
        }
        // P lies on the ellipsoid: its coordinates in the axis frame have unit length.
        KxVECTOR a = getVec(s, KxSPHA_A), b = getVec(s, KxSPHA_B), d = getVec(s, KxSPHA_C);
        KxVECTOR x = vec(p.x - o.x, p.y - o.y, p.z - o.z);
        double ca = PMul(&x, &a) / PFMul(&a), cb = PMul(&x, &b) / PFMul(&b), cd = PMul(&x, &d) / PFMul(&d);
        EXPECT_NEAR(ca * ca + cb * cb + cd * cd, 1, 1e-9);
        EXPECT_NEAR(PMul(&a, &b), 0, 1e-9);
        EXPECT_NEAR(PMul(&a, &d), 0, 1e-9);
    }
}

TEST_F(SphereTest, SelectionIgnoresTheKindAndStaysInItsFourBytes) {
    void* s = sphere();
    uint8_t* sel = nullptr;
    KxGetAttrs(s, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    struct Case {
        uint32_t method;
        int64_t index, weight, kind;
        std::vector<int> want;
    };
    const Case cases[] = {
        {KxPRIMM_SELECTHANDLE, 1, 0, 0, {0, 255, 0, 0}},
        {KxPRIMM_SELECTHANDLE, 2, 17, KxHANDLE_FACE, {0, 0, 17, 0}},
        {KxPRIMM_TOGGLEHANDLE, 3, 0, 7, {0, 0, 0, 255}},
        {KxPRIMM_SELECTHANDLE, 4, 9, 0, {0, 0, 0, 0}},
        {KxPRIMM_SELECTHANDLE, -1, 9, 0, {0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        KxSendMsgA3(s, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
        KxSendMsgA3(s, k.method, k.index, k.weight, KxArgWord(k.kind));
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(sel[i], k.want[i]) << k.method << " " << k.index << " byte " << i;
    }
    sel[0] = 17;
    KxSendMsgA3(s, KxPRIMM_TOGGLEHANDLE, 0, 0, KxArgWord(0));
    EXPECT_EQ(sel[0], 0);
}

TEST_F(SphereTest, HandlesAndDragHandles) {
    void* s = sphere();
    KxSendMsgA3(s, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    for (bool invisible : {false, true}) {
        KxSendMsgA3(s, invisible ? KxPRIMM_SETFLAG : KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(KxPRIMF_WFINVISIBLE));
        HookLog plain, drag;
        KxTagItem p[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapeHandleHook)},
                         {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&plain)},
                         {KxTAG_END, 0, 0}};
        KxTagItem d[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapeHandleHook)},
                         {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&drag)},
                         {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(s, KxPRIMM_ENUMHANDLES, 0, 0, p), 1);
        EXPECT_EQ(KxSendMsgA3(s, KxPRIMM_ENUMDRAGHANDLES, 0, 0, d), 1);
        EXPECT_EQ(plain.handles.size(), 4u);
        ASSERT_EQ(drag.handles.size(), invisible ? 0u : 8u);
        if (!invisible) {
            EXPECT_TRUE(near(drag.handles[4].p, vec(-0.2, 0, 0))) << "the opposite end of A";
            EXPECT_EQ(drag.handles[7].kind, KxHANDLE_ORIGIN);
        }
    }
}

TEST_F(SphereTest, FlatEllipsoidBoxIsStillThick) {
    KxVECTOR a = vec(1, 0, 0), b = vec(0, 2, 0), c = vec(1, 1, 0);
    void* s = keep(KxObjectCreate(KxCLID_SPHERE, KxSPHA_A, &a, KxSPHA_B, &b, KxSPHA_C, &c, KxTAG_END));
    double box[6];
    EXPECT_EQ(KxSendMsgA3(s, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    const double want[6] = {-2, 2, -3, 3, 0, 1e-4};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(box[i], want[i], 1e-12) << i;
}

TEST_F(SphereTest, RendersAsAnEllipsoid) {
    struct Case {
        uint32_t primFlags, method;
        size_t calls;
        int64_t volume, surface;
    };
    const Case cases[] = {{0, KxPRIMM_BEGINRENDERGEOMETRY, 1, 1, 1},
                          {KxPRIMF_NOVOLUMEWRAP, KxPRIMM_BEGINRENDERGEOMETRY, 1, 0, 1},
                          {0, KxPRIMM_BEGINRENDERSURFACE, 1, 0, 1},
                          {0x80000000u, KxPRIMM_BEGINRENDERGEOMETRY, 1, 1, 0},
                          {0x80000000u | KxPRIMF_NOVOLUMEWRAP, KxPRIMM_BEGINRENDERSURFACE, 0, 0, 0}};
    for (const Case& k : cases) {
        void* s = sphere();
        KxMATRIX m;
        KxMxIdentity(&m);
        m.m[3] = 2;
        setMatrix(s, m);
        if (k.primFlags) KxSendMsgA3(s, KxPRIMM_SETFLAG, 1, 0, KxArgWord(k.primFlags));
        shapeCalls().clear();
        EXPECT_EQ(render(s, k.method), 1);
        ASSERT_EQ(shapeCalls().size(), k.calls) << k.primFlags;
        if (!k.calls) continue;
        const ShapeCall& c = shapeCalls()[0];
        EXPECT_EQ(c.p1, int64_t(KxCLID_CSPHERE));
        EXPECT_TRUE(near(c.vector.at(KxCSPHA_Center), vec(2, 0, 0)));
        EXPECT_TRUE(near(c.vector.at(KxCSPHA_B), vec(0, 0, -0.2)));
        EXPECT_EQ(c.value.at(KxCSPHA_Volume), k.volume) << k.primFlags;
        EXPECT_EQ(c.value.at(KxCSPHA_Surface), k.surface) << k.primFlags;
    }
}

} // namespace
} // namespace shapetest
