// The ellipse: filled, outline and sector evaluation, the sector markers, the one face standing for the
// centre and axis ends, the disk and half-space hand-over, older flags.
#include "shape_fixture.h"

namespace shapetest {
namespace {

constexpr double halfPi = 3.1415926536 / 2;

class EllipseTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterEllipseClass(app_), 1);
    }
    // Radii 0.2 along x and -y; optionally a sector from 0 to span.
    void* ellipse(bool sector = false, bool unfilled = false, double as = 0, double ae = halfPi) {
        void* e = keep(KxObjectCreate(KxCLID_ELLIPSE, KxTAG_END));
        KxSetAttrs(e, KxELLIPSEA_AS, &as, KxELLIPSEA_AE, &ae, KxELLIPSEA_Sector, sector ? 1 : 0,
                   KxELLIPSEA_Unfilled, unfilled ? 1 : 0, KxTAG_END);
        return e;
    }
};

TEST_F(EllipseTest, NewEllipseIsHollowWithAFullTurn) {
    void* e = keep(KxObjectCreate(KxCLID_ELLIPSE, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(e, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_NOVOLUMEWRAP)), 1);
    EXPECT_NEAR(getNum(e, KxELLIPSEA_AE) - getNum(e, KxELLIPSEA_AS), 6.2831853072, 1e-12);
    EXPECT_EQ(getInt(e, KxPRIMA_PointSelection), 0x08);
    void* solid = keep(KxObjectCreate(KxCLID_ELLIPSE, KxPRIMA_Flags, 0, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(solid, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_NOVOLUMEWRAP)), 0);
}

TEST_F(EllipseTest, EvaluatesFilledOutlineAndSector) {
    struct Case {
        bool sector, unfilled;
        double u, v;
        KxVECTOR want;
    };
    const Case cases[] = {
        {false, false, 0.25, 1, vec(0, -0.2, 0)}, {false, false, 0.7, 0, vec(0, 0, 0)},
        {false, false, 0, 0.5, vec(0.1, 0, 0)},   {false, true, 0.25, 0, vec(0, -0.2, 0)},
        {true, true, 0, 0.3, vec(0, 0, 0)},       {true, true, 1, 0.3, vec(0, 0, 0)},
        {true, true, 1.0 / 3, 0, vec(0.2, 0, 0)}, {true, true, 2.0 / 3, 0, vec(0, -0.2, 0)},
        {true, true, 1.0 / 6, 0, vec(0.1, 0, 0)}, {true, false, 1, 1, vec(0, -0.2, 0)},
    };
    for (const Case& k : cases) {
        void* e = ellipse(k.sector, k.unfilled);
        KxVECTOR p = eval(e, k.u, k.v);
        EXPECT_TRUE(near(p, k.want, 1e-9))
            << k.sector << k.unfilled << " (" << k.u << ", " << k.v << ") " << show(p);
    }
    EXPECT_EQ(getInt(ellipse(true, true), KxPRIMA_ClosedU), 0);
    EXPECT_EQ(getInt(ellipse(true, false), KxPRIMA_ClosedU), 1);
}

TEST_F(EllipseTest, SectorMarkersAndSpan) {
    void* e = ellipse(true, false, 0, halfPi);
    KxVECTOR* p = nullptr;
    KxGetAttrs(e, KxPRIMA_Points, &p, KxTAG_END);
    EXPECT_TRUE(near(p[3], vec(0.22, 0, 0))) << "1.1 times as far out as the rim " << show(p[3]);
    EXPECT_NEAR(getNum(e, KxELLIPSEA_AE), halfPi, 1e-9);
    double as = 3, ae = 1;
    KxSetAttrs(e, KxELLIPSEA_AS, &as, KxELLIPSEA_AE, &ae, KxTAG_END);
    KxVECTOR start = eval(e, 0, 1), end = eval(e, 1, 1);
    KxVECTOR rimStart = vec(0.2 * std::cos(3), -0.2 * std::sin(3), 0),
             rimEnd = vec(0.2 * std::cos(1), -0.2 * std::sin(1), 0);
    EXPECT_TRUE(near(start, rimStart, 1e-9)) << show(start);
    EXPECT_TRUE(near(end, rimEnd, 1e-9)) << "the span wraps: " << show(end);
    double box[6];
    void* half = ellipse(true, false, 0, 2 * halfPi);
    KxSendMsgA3(half, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box);
    EXPECT_LE(box[0], 0.2 * -1 + 1e-9);
    EXPECT_GE(box[1], 0.2 - 1e-9);
}

TEST_F(EllipseTest, FaceStandsForCentreAndAxisEnds) {
    void* e = ellipse();
    uint8_t* sel = nullptr;
    KxGetAttrs(e, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    struct Case {
        uint32_t method;
        int64_t index, kind, weight;
        std::vector<int> want;
        int64_t selected; // HANDLESELECTED of the same handle afterwards
    };
    const Case cases[] = {
        {KxPRIMM_SELECTHANDLE, 0, KxHANDLE_FACE, 0, {255, 255, 255, 0, 0}, 255},
        {KxPRIMM_SELECTHANDLE, 1, KxHANDLE_FACE, 9, {0, 0, 0, 0, 0}, 0},
        {KxPRIMM_SELECTHANDLE, 4, 3, 9, {0, 0, 0, 0, 9}, 9},
        {KxPRIMM_SELECTHANDLE, 5, 0, 9, {0, 0, 0, 0, 0}, 0},
        {KxPRIMM_TOGGLEHANDLE, 0, KxHANDLE_FACE, 0, {255, 255, 255, 0, 0}, 255},
    };
    for (const Case& k : cases) {
        KxSendMsgA3(e, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
        KxSendMsgA3(e, k.method, k.index, k.weight, KxArgWord(k.kind));
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(sel[i], k.want[i]) << k.method << " " << k.index << " byte " << i;
        EXPECT_EQ(KxSendMsgA3(e, KxPRIMM_HANDLESELECTED, k.index, 0, KxArgWord(k.kind)), k.selected);
    }
    sel[0] = 255, sel[1] = 255, sel[2] = 0;
    EXPECT_EQ(KxSendMsgA3(e, KxPRIMM_HANDLESELECTED, 0, 0, KxArgWord(KxHANDLE_FACE)), 170);
    HookLog log;
    KxTagItem tags[] = {{KxRA_Hook, 0, reinterpret_cast<intptr_t>(&shapeFaceHook)},
                        {KxRA_HookData, 0, reinterpret_cast<intptr_t>(&log)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(e, KxPRIMM_ENUMFACES, 0, 0, tags), 1);
    ASSERT_EQ(log.faces.size(), 1u);
    EXPECT_EQ(log.faces[0].corners.size(), 24u);
    int32_t count = 0;
    auto* loop = reinterpret_cast<KxVECTOR*>(KxSendMsgA3(e, KxPRIMM_GETFACEPOINTLOOP, 0, 0, &count));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(count, 25);
    KxFreeMem(loop);
    KxCOORDSYS cs{};
    EXPECT_EQ(KxSendMsgA3(e, KxPRIMM_GETFACESPACE, 3, 1, &cs), 1);
    EXPECT_TRUE(near(cs.origin, vec(0, 0, 0), 1e-9));
    EXPECT_TRUE(near(cs.xaxis, vec(0, 0, -1), 1e-9)) << show(cs.xaxis);
}

TEST_F(EllipseTest, RendersADiskAndAHalfSpace) {
    struct Case {
        int32_t primFlags; // creation flags, -1 none
        bool unfilled, sector;
        uint32_t method;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {-1, false, false, KxPRIMM_BEGINRENDERGEOMETRY, {KxFRM_CREATECOMPOUND}},
        {0,
         false,
         false,
         KxPRIMM_BEGINRENDERGEOMETRY,
         {KxFRM_CREATECOMPOUND, KxFRM_BEGINVOLUME, KxFRM_ENDVOLUME}},
        {0, false, true, KxPRIMM_BEGINRENDERSURFACE, {KxFRM_CREATECOMPOUND}},
    };
    for (const Case& k : cases) {
        void* e = k.primFlags < 0
                      ? keep(KxObjectCreate(KxCLID_ELLIPSE, KxTAG_END))
                      : keep(KxObjectCreate(KxCLID_ELLIPSE, KxPRIMA_Flags, k.primFlags, KxTAG_END));
        double ae = halfPi;
        if (k.sector) KxSetAttrs(e, KxELLIPSEA_Sector, 1, KxELLIPSEA_AE, &ae, KxTAG_END);
        shapeCalls().clear();
        EXPECT_EQ(render(e, k.method), 1);
        std::vector<uint32_t> got;
        for (const ShapeCall& c : shapeCalls())
            got.push_back(c.method);
        EXPECT_EQ(got, k.want) << k.primFlags << " " << k.sector;
        const ShapeCall& disk = shapeCalls()[0];
        EXPECT_EQ(disk.p1, int64_t(KxCLID_CDISK));
        EXPECT_EQ(disk.order.size(), 8u);
        if (got.size() == 3) {
            EXPECT_EQ(shapeCalls()[1].p1, int64_t(KxCLID_VHALFSPACE));
        }
    }
    void* outline = ellipse(false, true);
    shapeCalls().clear();
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(shapeEngine_)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(outline, KxPRIMM_RENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr), 1);
    EXPECT_TRUE(shapeCalls().empty());
}

TEST_F(EllipseTest, NormalIgnoresThePosition) {
    void* e = ellipse();
    KxVECTOR here = eval(e, 0.3, 0.3, 0, KxPRIMM_NORMAL);
    KxVECTOR c = vec(5, -2, 7);
    KxSetAttrs(e, KxELLIPSEA_Center, &c, KxTAG_END);
    EXPECT_TRUE(near(eval(e, 0.3, 0.3, 0, KxPRIMM_NORMAL), here));
    EXPECT_TRUE(near(here, vec(0, 0, -1)));
}

TEST_F(EllipseTest, OlderFilesTakeFlagsFromTheWordAndThePrimitive) {
    struct Case {
        int32_t version;
        int32_t wantPoints;
    };
    for (const Case& k : {Case{3, 0}, Case{2, 0x08}}) {
        void* e = ellipse(true, false);
        KxSetAttrs(e, KxPRIMA_PointSelection, 0, KxTAG_END);
        std::string file = path(("ell" + std::to_string(k.version) + ".iff").c_str());
        ASSERT_TRUE(writeShape(e, file, KxCLID_ELLIPSE, k.version));
        void* back = loadShape(file);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(getInt(back, KxPRIMA_PointSelection), k.wantPoints);
        EXPECT_EQ(getInt(back, KxELLIPSEA_Sector), 1);
    }
    void* e = ellipse();
    std::string file = path("ell1.iff");
    ASSERT_TRUE(writeShape(e, file, KxCLID_ELLIPSE, 1, [](void* w) {
        for (int i = 0; i < 15; i++) {
            double x = 0.1 * i;
            KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &x);
        }
        KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(0x11));
    }));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getInt(back, KxELLIPSEA_Infinite), 1);
    EXPECT_EQ(getInt(back, KxPRIMA_PointSelection), 0x08);
    EXPECT_EQ(getInt(back, KxPRIMA_FaceSelection), 0) << "only bit 0 of the word counts";
}

} // namespace
} // namespace shapetest
