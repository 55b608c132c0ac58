// The NURBS mesh's stored record: round trip, older versions and damaged records.
#include <cstring>
#include <vector>

#include "kx/kxnumesh.h"
#include "kxnumeshint.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

KxNuMeshData* fileMeshData(void* m) {
    return static_cast<KxNuMeshData*>(KxInstData(KxClassFind(KxCLID_NUMESH), m));
}

class NuMeshFileTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterNurbsMeshClass(app_), 1);
    }
    void* mesh() {
        std::vector<KxVECTOR4> pts(12);
        for (int i = 0; i < 12; i++)
            pts[size_t(i)] = KxVECTOR4{double(i % 4), double(i / 4), 0.1 * i, 1 + 0.5 * (i % 2)};
        double disp = 0.75;
        return keep(KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, 4, KxNUMA_CountV, 3, KxNUMA_OrderU, 3,
                                   KxNUMA_OrderV, 2, KxNUMA_ClosedU, 1, KxNUMA_Points, pts.data(),
                                   KxNUMA_ParametrizationV, 1, KxNUMA_TrimBoolean, 1, KxNUMA_Quality, 3,
                                   KxNUMA_MaxDisplacement, &disp, KxTAG_END));
    }
    static void writeLong(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(v)); }
    static void writeWord(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITEWORD, 0, 0, KxArgWord(v)); }
    static void writeByte(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITEBYTE, 0, 0, KxArgWord(v)); }
    static void writeFloat(void* w, double v) { KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &v); }
};

TEST_F(NuMeshFileTest, CurrentRecordRoundTrips) {
    void* m = mesh();
    std::vector<double> colours(12 * 3, 0.25);
    KxSetAttrs(m, KxNUMA_PointwiseColor, colours.data(), KxNUMA_Constructor, "sweep", KxTAG_END);
    KxNuMeshData* d = fileMeshData(m);
    ASSERT_NE(d->pointwise, nullptr);
    reinterpret_cast<KxNuMeshPointwise*>(d->pointwise->head)->wrap = 2;
    std::string file = path("mesh.iff");
    ASSERT_TRUE(writeShape(m, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    KxNuMeshData* b = fileMeshData(back);
    EXPECT_EQ(b->countU, 4);
    EXPECT_EQ(b->countV, 3);
    EXPECT_EQ(b->orderU, 3);
    EXPECT_EQ(b->knotCountU, 9);
    EXPECT_EQ(b->flags & 0x1ff, d->flags & 0x1ff);
    EXPECT_EQ(memcmp(b->points, d->points, 12 * sizeof(KxVECTOR4)), 0);
    EXPECT_EQ(memcmp(b->knotsU, d->knotsU, 9 * sizeof(double)), 0);
    EXPECT_EQ(memcmp(b->knotsV, d->knotsV, 5 * sizeof(double)), 0);
    EXPECT_EQ(b->parametrizationV, 1);
    EXPECT_EQ(b->trimBoolean, 1);
    EXPECT_EQ(b->quality, 3);
    EXPECT_EQ(b->maxDisplacement, 0.75);
    EXPECT_STREQ(b->constructor, "sweep");
    ASSERT_NE(b->pointwise, nullptr);
    ASSERT_EQ(KxNodeCount(b->pointwise), 1);
    auto* e = reinterpret_cast<KxNuMeshPointwise*>(b->pointwise->head);
    EXPECT_EQ(e->wrap, 2);
    EXPECT_EQ(uint32_t(e->id), KxPRIMA_PointwiseColor);
}

// Older records: words and longs in place of bytes, no pointwise records, constructor by index.
TEST_F(NuMeshFileTest, OlderVersionsRead) {
    struct Case {
        int32_t version;
        const char* constructor;
        int32_t quality;
    };
    const Case cases[] = {{2, "multirail", 2}, {5, nullptr, 2}, {12, "rotate", 4}};
    void* m = mesh();
    for (const Case& k : cases) {
        static Case current;
        current = k;
        std::string file = path(("v" + std::to_string(k.version) + ".iff").c_str());
        ASSERT_TRUE(writeShape(m, file, KxCLID_NUMESH, k.version, [](void* w) {
            int32_t v = current.version;
            if (v <= 2) {
                writeWord(w, 2); // the table's third method
            } else {
                writeWord(w, current.constructor ? 1 : 0);
                if (current.constructor)
                    KxSendMsgA3(w, KxFM_WRITESTR, 0, 0, const_cast<char*>(current.constructor));
            }
            writeLong(w, 2), writeLong(w, 2), writeLong(w, 0x40);
            writeWord(w, 2), writeWord(w, 2);
            for (int i = 0; i < 4; i++) {
                KxVECTOR4 p{double(i % 2), double(i / 2), 0, 1};
                KxVector4Write(&p, w);
            }
            for (int i = 0; i < 8; i++)
                writeFloat(w, i < 4 ? (i < 2 ? 0 : 1) : (i < 6 ? 0 : 1));
            if (v >= 4) writeWord(w, 0), writeWord(w, 0);
            if (v >= 5) writeWord(w, 1);
            if (v >= 6) writeWord(w, 4);
            if (v >= 8) {
                writeWord(w, 1);
                writeLong(w, 0x45001234), writeLong(w, 431), writeLong(w, 2);
                if (v >= 11)
                    writeByte(w, 3), writeByte(w, 1); // wrapped in U: kept without values
                else
                    writeLong(w, 3);
                writeLong(w, 0); // unnamed
                writeWord(w, 0);
            }
            if (v >= 9) writeFloat(w, 0.5);
        }));
        void* back = loadShape(file);
        ASSERT_NE(back, nullptr) << k.version;
        KxNuMeshData* b = fileMeshData(back);
        EXPECT_EQ(b->countU, 2) << k.version;
        EXPECT_EQ(b->orderV, 2) << k.version;
        if (k.constructor)
            EXPECT_STREQ(b->constructor, k.constructor) << k.version;
        else
            EXPECT_EQ(b->constructor, nullptr) << k.version;
        EXPECT_EQ(b->quality, k.quality) << k.version;
        if (k.version < 11) {
            EXPECT_EQ(b->pointwise, nullptr) << "records without values or wrap are dropped";
        } else {
            ASSERT_NE(b->pointwise, nullptr);
            auto* e = reinterpret_cast<KxNuMeshPointwise*>(b->pointwise->head);
            EXPECT_EQ(std::string(e->name).rfind("meshchannel", 0), 0u) << "unnamed channels get a made name";
            EXPECT_EQ(e->wrap, 1);
            EXPECT_EQ(e->subchannels, 3);
        }
    }
}

// Version 6 kept (u, v) per point under the mesh's old id; it reads as three values per point.
TEST_F(NuMeshFileTest, VersionSixUVPairsBecomePointwiseUVs) {
    void* m = keep(KxObjectCreate(KxCLID_NUMESH, KxNUMA_CountU, 2, KxNUMA_CountV, 2, KxNUMA_OrderU, 2,
                                  KxNUMA_OrderV, 2, KxTAG_END));
    ASSERT_NE(KxSendMsgA3(m, KxPRIMM_NEWVARATTR, KxNUMA_RemapUV, 0, KxArgWord(2)), 0);
    auto* uv =
        reinterpret_cast<double*>(KxSendMsgA3(m, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxNUMA_RemapUV)));
    ASSERT_NE(uv, nullptr);
    for (int i = 0; i < 8; i++)
        uv[i] = 0.1 * (i + 1);
    std::string file = path("v6.iff");
    ASSERT_TRUE(writeShape(m, file, KxCLID_NUMESH, 6, [](void* w) {
        writeWord(w, 0);
        writeLong(w, 2), writeLong(w, 2), writeLong(w, 0x40);
        writeWord(w, 2), writeWord(w, 2);
        for (int i = 0; i < 4; i++) {
            KxVECTOR4 p{double(i % 2), double(i / 2), 0, 1};
            KxVector4Write(&p, w);
        }
        for (int i = 0; i < 8; i++)
            writeFloat(w, (i % 4) < 2 ? 0 : 1);
        writeWord(w, 0), writeWord(w, 0), writeWord(w, 2), writeWord(w, 2);
    }));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(KxSendMsgA3(back, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxNUMA_RemapUV)), 0);
    auto* wide = reinterpret_cast<double*>(
        KxSendMsgA3(back, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_PointwiseUVCoords)));
    ASSERT_NE(wide, nullptr);
    EXPECT_NEAR(wide[3], 0.3, 1e-12);
    EXPECT_NEAR(wide[4], 0.4, 1e-12);
    EXPECT_EQ(wide[5], 0.0);
    KxNuMeshData* b = fileMeshData(back);
    ASSERT_NE(b->pointwise, nullptr);
    EXPECT_EQ(uint32_t(reinterpret_cast<KxNuMeshPointwise*>(b->pointwise->head)->id),
              KxPRIMA_PointwiseUVCoords);
}

TEST_F(NuMeshFileTest, DamagedRecordsAreRefusedAndLongNamesStayAligned) {
    struct Case {
        const char* name;
        int32_t countU, countV, order, pointsWritten;
    };
    const Case cases[] = {{"negative count", -3, 2, 2, 0},
                          {"order above the limit", 2, 2, 40, 4},
                          {"cut short", 100, 100, 4, 3}};
    void* m = mesh();
    for (const Case& k : cases) {
        static Case current;
        current = k;
        std::string file = path((std::string("bad") + std::to_string(&k - cases) + ".iff").c_str());
        ASSERT_TRUE(writeShape(m, file, KxCLID_NUMESH, 14, [](void* w) {
            writeByte(w, 0);
            writeLong(w, current.countU), writeLong(w, current.countV), writeWord(w, 0);
            writeByte(w, current.order), writeByte(w, current.order);
            for (int i = 0; i < current.pointsWritten; i++) {
                KxVECTOR4 p{0, 0, 0, 1};
                KxVector4Write(&p, w);
            }
        }));
        reports_.clear();
        EXPECT_EQ(loadShape(file), nullptr) << k.name;
        EXPECT_TRUE(reported("kxnumesh")) << k.name;
    }
    // A 300-character channel name keeps 255 characters and the next field reads from its place.
    KxNuMeshData* d = fileMeshData(m);
    std::vector<double> colours(12 * 3, 0.25);
    KxSetAttrs(m, KxNUMA_PointwiseColor, colours.data(), KxTAG_END);
    auto* e = reinterpret_cast<KxNuMeshPointwise*>(d->pointwise->head);
    KxStrFree(e->name);
    e->name = KxStrDup(std::string(300, 'n').c_str());
    std::string file = path("longname.iff");
    ASSERT_TRUE(writeShape(m, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    KxNuMeshData* b = fileMeshData(back);
    ASSERT_NE(b->pointwise, nullptr);
    EXPECT_EQ(strlen(reinterpret_cast<KxNuMeshPointwise*>(b->pointwise->head)->name), 255u);
    EXPECT_EQ(b->maxDisplacement, 0.75);
}

} // namespace
} // namespace shapetest
