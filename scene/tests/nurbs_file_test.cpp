// The NURBS curve's stored record: round trip, older versions and damaged records.
#include <cstring>

#include "kx/kxnurbs.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

class NurbsFileTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterNurbsClass(app_), 1);
    }
    void* cubic() {
        KxVECTOR4 pts[5] = {{0, 0, 0, 1}, {1, 2, 0, 0.5}, {2, -1, 0, 1}, {3, 0, 1, 2}, {4, 1, 0, 1}};
        return keep(KxObjectCreate(KxCLID_NURBS, KxNUA_Count, 5, KxNUA_Order, 4, KxNUA_Points, pts,
                                   KxNUA_Parametrization, 1, KxTAG_END));
    }
    static void writeLong(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(v)); }
    static void writeWord(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITEWORD, 0, 0, KxArgWord(v)); }
    static void writeByte(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITEBYTE, 0, 0, KxArgWord(v)); }
    static void writeFloat(void* w, double v) { KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &v); }
    // Two points of order 2, open: four knots.
    static void oldHead(void* w, bool words) {
        writeLong(w, 2);
        if (words) {
            writeWord(w, 2);
            writeLong(w, 0x08 | 0x40);
        } else {
            writeByte(w, 2);
            writeByte(w, 0x08);
        }
        writeLong(w, 4);
        for (int i = 0; i < 2; i++) {
            KxVECTOR4 p{double(i), 1, 2, 1};
            KxVector4Write(&p, w);
        }
        const double knots[4] = {0, 0, 1, 1};
        for (double k : knots)
            writeFloat(w, k);
    }
};

TEST_F(NurbsFileTest, CurrentRecordRoundTrips) {
    void* c = cubic();
    double d1 = 0.25, mn = 0.1, disp = 0.5;
    char channel[] = "thick";
    KxSetAttrs(c, KxNUA_Diameter1, &d1, KxNUA_Min, &mn, KxNUA_DiameterChannel, channel, KxNUA_MaxDisplacement,
               &disp, KxNUA_DrawKnots, 1, KxNUA_DefaultTool, 3, KxTAG_END);
    std::string file = path("curve.iff");
    ASSERT_TRUE(writeShape(c, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getInt(back, KxNUA_Count), 5);
    EXPECT_EQ(getInt(back, KxNUA_Order), 4);
    EXPECT_EQ(getInt(back, KxNUA_KnotCount), 9);
    KxVECTOR4 *a = nullptr, *b = nullptr;
    double *ka = nullptr, *kb = nullptr;
    KxGetAttrs(c, KxNUA_Points, &a, KxNUA_Knots, &ka, KxTAG_END);
    KxGetAttrs(back, KxNUA_Points, &b, KxNUA_Knots, &kb, KxTAG_END);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(kb, nullptr);
    EXPECT_EQ(memcmp(a, b, 5 * sizeof(KxVECTOR4)), 0);
    EXPECT_EQ(memcmp(ka, kb, 9 * sizeof(double)), 0);
    EXPECT_EQ(getNum(back, KxNUA_Diameter1), 0.25);
    EXPECT_EQ(getNum(back, KxNUA_Min), 0.1);
    EXPECT_EQ(getNum(back, KxNUA_MaxDisplacement), 0.5);
    EXPECT_EQ(getInt(back, KxNUA_DrawKnots), 1);
    EXPECT_EQ(getInt(back, KxNUA_DefaultTool), 3);
    EXPECT_EQ(getInt(back, KxNUA_Parametrization), 1);
    char* name = nullptr;
    KxGetAttrs(back, KxNUA_DiameterChannel, &name, KxTAG_END);
    EXPECT_STREQ(name, "thick");
    // Without a channel one zero byte is written, and the name reads back as none.
    KxSetAttrs(c, KxNUA_DiameterChannel, 0, KxTAG_END);
    ASSERT_TRUE(writeShape(c, file));
    back = loadShape(file);
    ASSERT_NE(back, nullptr);
    name = channel;
    KxGetAttrs(back, KxNUA_DiameterChannel, &name, KxTAG_END);
    EXPECT_EQ(name, nullptr);
}

// Older records: what each version stores, and what the reader makes of the missing fields.
TEST_F(NurbsFileTest, OlderVersionsRead) {
    struct Case {
        int32_t version;
        void (*body)(void* w);
        int32_t quality, raytrace, scanline;
        double max;
    };
    const Case cases[] = {
        {0, [](void* w) { oldHead(w, true); }, 24, 0, 1, 1.0},
        {1, [](void* w) { oldHead(w, true), writeLong(w, 7); }, 7, 0, 1, 1.0},
        {3,
         [](void* w) {
             oldHead(w, true), writeLong(w, 9), writeWord(w, 1), writeWord(w, 2);
             writeFloat(w, 0.1), writeFloat(w, 0.2), writeFloat(w, 0), writeFloat(w, 0.75);
         },
         9, 0, 1, 0.75},
        {7,
         [](void* w) {
             oldHead(w, false), writeByte(w, 5), writeByte(w, 1), writeByte(w, 2);
             writeFloat(w, 0.1), writeFloat(w, 0.2), writeFloat(w, 0), writeFloat(w, 0.5);
             writeByte(w, 2), KxSendMsg(w, KxFM_WRITE, KxFIA_Buffer, "ab", KxFIA_Size, int64_t(2), KxTAG_END);
             writeFloat(w, 0.125);
         },
         5, 1, 0, 0.5},
    };
    void* c = cubic();
    for (const Case& k : cases) {
        std::string file = path(("v" + std::to_string(k.version) + ".iff").c_str());
        ASSERT_TRUE(writeShape(c, file, KxCLID_NURBS, k.version, k.body));
        void* back = loadShape(file);
        ASSERT_NE(back, nullptr) << k.version;
        EXPECT_EQ(getInt(back, KxNUA_Count), 2) << k.version;
        EXPECT_EQ(getInt(back, KxNUA_ScanLineQuality), k.quality) << k.version;
        EXPECT_EQ(getInt(back, KxNUA_RenderRaytrace), k.raytrace) << k.version;
        EXPECT_EQ(getInt(back, KxNUA_RenderScanline), k.scanline) << k.version;
        EXPECT_EQ(getNum(back, KxNUA_Max), k.max) << k.version;
    }
}

// Damaged records are refused with a report instead of being evaluated past their knots.
TEST_F(NurbsFileTest, InconsistentOrCutRecordsAreRefused) {
    struct Case {
        const char* name;
        int32_t count, order, knots;
        int32_t pointsWritten;
    };
    const Case cases[] = {
        {"wrong knot count", 3, 2, 4, 3},       {"order below two", 3, 1, 4, 3},
        {"order above the points", 3, 5, 8, 3}, {"order above the limit", 40, 17, 57, 0},
        {"negative count", -5, 2, 0, 0},        {"cut short", 1000, 4, 1004, 2},
    };
    void* c = cubic();
    for (const Case& k : cases) {
        static Case current;
        current = k;
        std::string file = path((std::string("bad") + std::to_string(&k - cases) + ".iff").c_str());
        ASSERT_TRUE(writeShape(c, file, KxCLID_NURBS, 8, [](void* w) {
            writeLong(w, current.count);
            writeByte(w, current.order);
            writeByte(w, 0x08);
            writeLong(w, current.knots);
            for (int i = 0; i < current.pointsWritten; i++) {
                KxVECTOR4 p{double(i), 0, 0, 1};
                KxVector4Write(&p, w);
            }
        }));
        reports_.clear();
        EXPECT_EQ(loadShape(file), nullptr) << k.name;
        EXPECT_TRUE(reported("kxnurbs")) << k.name;
    }
}

} // namespace
} // namespace shapetest
