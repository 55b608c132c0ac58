// The triangle set: creation, attributes, copying and the stored record.
#include <cstring>
#include <string>

#include "kx/kxtriset.h"
#include "kxtrisetint.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

KxTrisetData* trisData(void* o) {
    return static_cast<KxTrisetData*>(KxInstData(KxClassFind(KxCLID_TRISET), o));
}

class TrisetTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterTrisetClass(app_), 1);
    }
    void* pair() {
        const KxVECTOR pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        KxTrisetFace faces[2] = {{{0, 1, 2}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
                                 {{0, 2, 3}, {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}}}};
        void* o = keep(KxObjectCreate(KxCLID_TRISET, KxTRISA_PointCount, 4, KxTRISA_Points, pts,
                                      KxTRISA_FaceCount, 2, KxTRISA_Faces, faces, KxTAG_END));
        EXPECT_NE(o, nullptr);
        return o;
    }
    void expectSame(void* a, void* b) {
        KxTrisetData* x = trisData(a);
        KxTrisetData* y = trisData(b);
        ASSERT_EQ(x->pointCount, y->pointCount);
        ASSERT_EQ(x->faceCount, y->faceCount);
        EXPECT_EQ(memcmp(x->points, y->points, size_t(x->pointCount) * sizeof(KxVECTOR)), 0);
        for (int32_t i = 0; i < x->faceCount; i++)
            for (int32_t k = 0; k < 3; k++) {
                EXPECT_EQ(x->faces[i].points[k], y->faces[i].points[k]);
                EXPECT_TRUE(near(x->faces[i].normals[k], y->faces[i].normals[k]));
            }
        EXPECT_EQ(x->phongCorrection, y->phongCorrection);
        ASSERT_EQ(x->faceUVs == nullptr, y->faceUVs == nullptr);
        if (x->faceUVs) EXPECT_EQ(memcmp(x->faceUVs, y->faceUVs, size_t(x->faceCount) * 48), 0);
    }
    static void writeLong(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(v)); }
    static void writeWord(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITEWORD, 0, 0, KxArgWord(v)); }
    static void writeByte(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITEBYTE, 0, 0, KxArgWord(v)); }
    static void writeFloat(void* w, double v) { KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &v); }
};

TEST_F(TrisetTest, CreatedCopiedAndSet) {
    EXPECT_EQ(KxRegisterTrisetClass(app_), 1);
    EXPECT_STREQ(KxClassFind(KxCLID_TRISET)->hdr.name, "triset");
    EXPECT_EQ(KxClassFind(KxCLID_TRISET)->version, 5);
    void* o = pair();
    EXPECT_EQ(strncmp(static_cast<KxObjectHeader*>(o)->name, "triset", 6), 0);
    KxTrisetData* d = trisData(o);
    EXPECT_EQ(d->phongCorrection, 0.1);
    EXPECT_EQ(d->activeNormal, -1);
    const double values[] = {-0.5, 2.0, 0.25};
    const double want[] = {0, 1, 0.25};
    for (int i = 0; i < 3; i++) {
        KxSetAttrs(o, KxTRISA_PhongCorrection, &values[i], KxTAG_END);
        double got = -1;
        KxGetAttrs(o, KxTRISA_PhongCorrection, &got, KxTAG_END);
        EXPECT_EQ(got, want[i]);
    }
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(c, nullptr);
    expectSame(o, c);
    EXPECT_NE(trisData(c)->points, d->points);
    EXPECT_NE(trisData(c)->faces, d->faces);
    void* other = keep(KxObjectCreate(KxCLID_TRISET, KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, o), 1);
    expectSame(o, other);
    // A face naming a missing point is refused.
    KxTrisetFace bad[2] = {{{0, 1, 4}, {}}, {{0, 2, 3}, {}}};
    KxSetAttrs(o, KxTRISA_Faces, bad, KxTAG_END);
    EXPECT_EQ(d->faces[0].points[2], 2);
}

// Points removed under triangles took the triangles' corners to -1 (for 0 points) or to the last point.
TEST_F(TrisetTest, RemovingPointsRemovesTheirTriangles) {
    void* o = pair();
    KxSetAttrs(o, KxTRISA_PointCount, 3, KxTAG_END);
    EXPECT_EQ(trisData(o)->faceCount, 1);
    EXPECT_EQ(trisData(o)->faces[0].points[2], 2);
    KxSetAttrs(o, KxTRISA_PointCount, 0, KxTAG_END);
    EXPECT_EQ(trisData(o)->faceCount, 0);
    EXPECT_EQ(trisData(o)->faces, nullptr);
}

TEST_F(TrisetTest, WrittenAndReadBackInEveryVersion) {
    void* o = pair();
    double uvs[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    double phong = 0.5;
    KxSetAttrs(o, KxTRISA_FaceUVs, uvs, KxTRISA_PhongCorrection, &phong, KxTAG_END);
    std::string file = path("tris.iff");
    ASSERT_TRUE(writeShape(o, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    expectSame(o, back);

    // Version 0: a stored normal is the handle's end point; no UVs, no Phong correction, a long of flags.
    std::string v0 = path("v0.iff");
    ASSERT_TRUE(writeShape(o, v0, KxCLID_TRISET, 0, [](void* w) {
        writeLong(w, 3);
        writeLong(w, 1);
        writeLong(w, 77);
        const double pts[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        for (double x : pts)
            writeFloat(w, x);
        for (int k = 0; k < 3; k++) {
            writeLong(w, k);
            writeFloat(w, pts[3 * k]), writeFloat(w, pts[3 * k + 1]),
                writeFloat(w, pts[3 * k + 2] + (k == 2 ? 0 : 1));
        }
    }));
    back = loadShape(v0);
    ASSERT_NE(back, nullptr);
    KxTrisetData* b = trisData(back);
    ASSERT_EQ(b->faceCount, 1);
    EXPECT_TRUE(near(b->faces[0].normals[0], KxVECTOR{0, 0, 0.1}));
    EXPECT_TRUE(near(b->faces[0].normals[2], KxVECTOR{0, 0, 0}));
    EXPECT_EQ(b->phongCorrection, 0.1);
    EXPECT_EQ(b->faceUVs, nullptr);

    // Version 5 with a nameless channel flagged for rendering.
    std::string v5 = path("v5.iff");
    ASSERT_TRUE(writeShape(o, v5, KxCLID_TRISET, 5, [](void* w) {
        writeLong(w, 3);
        writeLong(w, 0);
        writeWord(w, 1);
        for (int i = 0; i < 9; i++)
            writeFloat(w, i);
        writeByte(w, 0);
        writeFloat(w, 0.75);
        writeByte(w, 1);
        writeLong(w, int32_t(KxPRIMA_PointwiseColor));
        writeLong(w, 0);
        writeWord(w, 8);
        writeByte(w, 3);
        writeByte(w, 1);
        writeLong(w, 0);
        writeByte(w, 0);
    }));
    back = loadShape(v5);
    ASSERT_NE(back, nullptr);
    b = trisData(back);
    EXPECT_EQ(b->flags, 1);
    EXPECT_EQ(b->phongCorrection, 0.75);
    ASSERT_NE(b->channels, nullptr);
    auto* ch = reinterpret_cast<KxTrisetChannel*>(b->channels->head);
    EXPECT_EQ(strncmp(ch->name, "meshchannel", 11), 0);
    EXPECT_EQ(ch->flags, 0);
}

TEST_F(TrisetTest, BadRecordsAreRefused) {
    void* o = pair();
    struct Case {
        const char* name;
        void (*body)(void*);
        const char* text;
    };
    const Case cases[] = {
        {"index",
         [](void* w) {
             writeLong(w, 1), writeLong(w, 1), writeWord(w, 0);
             writeFloat(w, 0), writeFloat(w, 0), writeFloat(w, 0);
             for (int k = 0; k < 3; k++)
                 writeLong(w, k), writeFloat(w, 0), writeFloat(w, 0), writeFloat(w, 1);
             writeByte(w, 0), writeFloat(w, 0.1), writeByte(w, 0);
         },
         "point index out of range"},
        {"count", [](void* w) { writeLong(w, 50000000), writeLong(w, 0), writeWord(w, 0); },
         "point count beyond the data"},
        {"short",
         [](void* w) {
             writeLong(w, 1), writeLong(w, 0), writeWord(w, 0);
             writeFloat(w, 1), writeFloat(w, 2), writeFloat(w, 3); // the UV marker is missing
         },
         "the data end early"},
    };
    for (const Case& k : cases) {
        std::string file = path(k.name);
        ASSERT_TRUE(writeShape(o, file, KxCLID_TRISET, 5, k.body));
        reports_.clear();
        EXPECT_EQ(loadShape(file), nullptr) << k.name;
        EXPECT_TRUE(reported(k.text)) << k.name;
    }
}

} // namespace
} // namespace shapetest
