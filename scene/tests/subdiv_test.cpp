// The subdivision surface: registration, creation, point and face storage, copying and the stored record.
#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrioids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"
#include "kx/kxsubdiv.h"
#include "kxsubdivint.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

KxSDSData* sdsData(void* o) {
    return static_cast<KxSDSData*>(KxInstData(KxClassFind(KxCLID_SUBDIVISION), o));
}

KxSDSChannel* sdsChannel(KxSDSData* d, int32_t id) {
    for (KxNode* n = d->channels.head; n && n->succ; n = n->succ)
        if (reinterpret_cast<KxSDSChannel*>(n)->id == id) return reinterpret_cast<KxSDSChannel*>(n);
    return nullptr;
}

const KxVECTOR cubePoints[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const int32_t cubeFaces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

class SubdivTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterSubDivisionClass(app_), 1);
    }
    void* cube() {
        void* o = keep(KxObjectCreate(KxCLID_SUBDIVISION, KxTAG_END));
        EXPECT_NE(o, nullptr);
        EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(8)), 1);
        for (int32_t i = 0; i < 8; i++)
            EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_SETPOINTLOCAL, i, 0, const_cast<KxVECTOR*>(&cubePoints[i])),
                      1);
        for (const auto& f : cubeFaces)
            EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_MAKEFACE, 4, 0, const_cast<int32_t*>(f)), 1);
        return o;
    }
    std::vector<int32_t> face(void* o, int32_t f) {
        int32_t idx[64] = {};
        auto n = int32_t(KxSendMsgA3(o, KxSUBDIVM_GETFACE, f, 0, idx));
        return std::vector<int32_t>(idx, idx + n);
    }
    void expectSameGeometry(void* a, void* b) {
        KxSDSData* x = sdsData(a);
        KxSDSData* y = sdsData(b);
        ASSERT_EQ(x->pointCount, y->pointCount);
        ASSERT_EQ(x->faceCount, y->faceCount);
        for (int32_t i = 0; i < x->pointCount; i++)
            EXPECT_TRUE(near(x->points[i], y->points[i])) << i;
        for (int32_t i = 0; i < x->faceCount; i++) {
            ASSERT_EQ(x->faces[i].vertexCount, y->faces[i].vertexCount) << i;
            EXPECT_EQ(x->faces[i].faceId, y->faces[i].faceId) << i;
            for (int32_t k = 0; k < x->faces[i].vertexCount; k++) {
                EXPECT_EQ(x->faces[i].vertices[k], y->faces[i].vertices[k]);
                EXPECT_EQ(x->faces[i].edgeSharpness[k], y->faces[i].edgeSharpness[k]);
                EXPECT_EQ(x->faces[i].edgeRounding[k], y->faces[i].edgeRounding[k]);
            }
        }
    }
};

TEST_F(SubdivTest, RegistersOnceWithItsSettingsAndDefaults) {
    EXPECT_EQ(KxRegisterSubDivisionClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_SUBDIVISION);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "sds");
    EXPECT_EQ(cl->version, KxSUBDIV_CLASSVERSION);
    EXPECT_NE(KxClassFind(KxCLID_LSCCHANNEL), nullptr);
    int32_t textureEvaluation = -1;
    EXPECT_EQ(
        KxGetClassAttrs(KxCLID_SUBDIVISION, KxSUBDIVCA_TextureEvaluation, &textureEvaluation, KxTAG_END), 1);
    EXPECT_EQ(textureEvaluation, 1);

    void* o = keep(KxObjectCreate(KxCLID_SUBDIVISION, KxTAG_END));
    ASSERT_NE(o, nullptr);
    KxSDSData* d = sdsData(o);
    EXPECT_EQ(d->quality, 2);
    EXPECT_EQ(d->flags, KxSDSF_VERTEXUVSINFACEMODE);
    EXPECT_EQ(d->currentFace, -1);
    EXPECT_EQ(d->nextFaceId, 1);
    EXPECT_NE(d->lock, nullptr);
    EXPECT_STRNE(static_cast<KxObjectHeader*>(o)->name, nullptr);
    EXPECT_EQ(strncmp(static_cast<KxObjectHeader*>(o)->name, "subdiv", 6), 0);
    ASSERT_EQ(KxNodeCount(&d->channels), 1);
    auto* uv = reinterpret_cast<KxSDSChannel*>(d->channels.head);
    EXPECT_STREQ(uv->name, "UV coords");
    EXPECT_EQ(uv->id, int32_t(KxPRIMA_PointwiseUVCoords));
    EXPECT_EQ(uv->subCount, 3);
    EXPECT_EQ(uv->isUV, 1);
    EXPECT_STREQ(d->currentUVName, "UV coords");

    void* bare =
        keep(KxObjectCreate(KxCLID_SUBDIVISION, KxSUBDIVA_NoAutoUVInit, 1, KxSUBDIVA_Type, 3, KxTAG_END));
    EXPECT_EQ(KxNodeCount(&sdsData(bare)->channels), 0);
    EXPECT_EQ(sdsData(bare)->currentUVName, nullptr);
    EXPECT_EQ(sdsData(bare)->lock, nullptr);
}

TEST_F(SubdivTest, CubeFromMakeFaceKeepsFacesAndCorners) {
    void* o = cube();
    EXPECT_EQ(getInt(o, KxSUBDIVA_PointCount), 8);
    EXPECT_EQ(getInt(o, KxSUBDIVA_FaceCount), 6);
    EXPECT_EQ(getInt(o, KxSUBDIVA_EdgeCount), 24); // every shared edge once in each face
    EXPECT_EQ(face(o, 3), (std::vector<int32_t>{1, 2, 6, 5}));
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_GETFACEINDEX, 2, 0, KxArgWord(3)), 4);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_GETFACEINDEX, 2, 0, KxArgWord(4)), -1);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_GETVERTEXCOUNTOFFACE, 0, 0, KxArgWord(5)), 4);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_GETVERTEXCOUNTOFFACE, 0, 0, KxArgWord(6)), 0);
    int32_t f = -1, c = -1;
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_GETEDGEFACECORNER, 13, reinterpret_cast<intptr_t>(&f), &c), 1);
    EXPECT_EQ(f, 3);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_GETMAXEDGESPERVERTEX, 0, 0, nullptr), 3);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_GETMAXEDGESPERFACE, 0, 0, nullptr), 4);

    // Point access in object space, and absolute space without a matrix.
    KxVECTOR p{};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_GETPOINT, reinterpret_cast<intptr_t>(&p), 0, KxArgWord(6)),
              reinterpret_cast<intptr_t>(&p));
    EXPECT_TRUE(near(p, KxVECTOR{1, 1, 1}));
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_GETPOINTLOCAL, 8, 0, &p), 0);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_ALLOCFACEID, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_ALLOCFACEID, 0, 0, nullptr), 2);
}

// Point indices outside the points were stored unchecked; later tessellations indexed past the points.
TEST_F(SubdivTest, FacesWithBadIndicesAreRefused) {
    void* o = cube();
    struct Case {
        uint32_t method;
        int64_t p1, p2;
        std::vector<int32_t> idx;
        const char* text;
    };
    const Case cases[] = {
        {KxSUBDIVM_MAKEFACE, 3, 0, {0, 1, 8}, "Point index out of range"},
        {KxSUBDIVM_MAKEFACE, 3, 0, {-1, 1, 2}, "Point index out of range"},
        {KxSUBDIVM_SETFACE, 0, 3, {0, 9, 2}, "Point index out of range"},
        {KxSUBDIVM_SETFACE, 6, 3, {0, 1, 2}, "Face index 6 out of range"},
        {KxSUBDIVM_SETFACE, -1, 3, {0, 1, 2}, "Face index -1 out of range"},
        {KxSUBDIVM_NEWFACE, 0, 0, {}, "Currently faces can be added only to the end"},
        {KxSUBDIVM_DELFACE, 0, 0, {}, "Currently only the last face can be deleted"},
    };
    for (const Case& k : cases) {
        reports_.clear();
        KxMsgArgs args = k.method == KxSUBDIVM_NEWFACE || k.method == KxSUBDIVM_DELFACE
                             ? KxArgWord(k.method == KxSUBDIVM_NEWFACE ? 7 : 0)
                             : const_cast<int32_t*>(k.idx.data());
        EXPECT_EQ(KxSendMsgA3(o, k.method, k.p1, k.p2, args), 0) << k.text;
        EXPECT_TRUE(reported(k.text)) << k.text;
        EXPECT_EQ(getInt(o, KxSUBDIVA_FaceCount), 6) << k.text;
        EXPECT_EQ(face(o, 0), (std::vector<int32_t>{0, 3, 2, 1})) << k.text;
    }
    const int32_t tri[] = {0, 1, 2};
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_SETFACE, 0, 3, const_cast<int32_t*>(tri)), 1);
    EXPECT_EQ(face(o, 0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(getInt(o, KxSUBDIVA_EdgeCount), 23);
}

// The corner tables were released while edgeCount kept the old count, so readers used released tables.
TEST_F(SubdivTest, ReleasedCornerTablesAreNotRead) {
    void* o = cube();
    EXPECT_EQ(getInt(o, KxSUBDIVA_EdgeCount), 24);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_NEWFACE, 0, 0, KxArgWord(6)), 1);
    EXPECT_EQ(sdsData(o)->edgeCount, 0);
    int32_t f = -1, c = -1;
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_GETEDGEFACECORNER, 3, reinterpret_cast<intptr_t>(&f), &c), 0);
    EXPECT_EQ(f, -1);
    KxSetAttrs(o, KxSUBDIVA_FaceCount, 2, KxTAG_END);
    EXPECT_EQ(sdsData(o)->edgeCount, 0);
    EXPECT_EQ(sdsData(o)->edgeFace, nullptr);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_GETEDGEFACECORNER, 0, reinterpret_cast<intptr_t>(&f), &c), 0);
}

TEST_F(SubdivTest, DeletingTheLastFaceAndRemovingCorners) {
    void* o = cube();
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_DELFACE, 0, 0, KxArgWord(5)), 1);
    EXPECT_EQ(getInt(o, KxSUBDIVA_FaceCount), 5);
    EXPECT_EQ(getInt(o, KxSUBDIVA_EdgeCount), 20);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_REMOVEVERTEXFROMFACE, 1, 0, KxArgWord(0)), 1);
    EXPECT_EQ(face(o, 1), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_REMOVEVERTEXFROMFACE, 1, 0, KxArgWord(3)), 0);
}

TEST_F(SubdivTest, HiddenPointsFollowHiddenFaces) {
    void* o = cube();
    KxSendMsgA3(o, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(9)); // point 8 lies on no face
    for (const auto& f : cubeFaces)
        KxSendMsgA3(o, KxSUBDIVM_MAKEFACE, 4, 0, const_cast<int32_t*>(f));
    // Keep the first six faces only.
    KxSetAttrs(o, KxSUBDIVA_FaceCount, 6, KxTAG_END);
    const int32_t f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (int32_t i = 0; i < 6; i++)
        KxSendMsgA3(o, KxSUBDIVM_SETFACE, i, 4, const_cast<int32_t*>(f[i]));
    uint8_t hidden[6] = {1, 0, 0, 0, 0, 0}; // the bottom: its points are also on visible sides
    KxSetAttrs(o, KxSUBDIVA_HiddenFaces, hidden, KxTAG_END);
    KxSDSData* d = sdsData(o);
    ASSERT_NE(d->hiddenVertices, nullptr);
    for (int32_t i = 0; i < 9; i++)
        EXPECT_EQ(d->hiddenVertices[i], 0) << i;
    uint8_t most[6] = {1, 0, 1, 1, 1, 1}; // only the top visible: the bottom points are hidden
    KxSetAttrs(o, KxSUBDIVA_HiddenFaces, most, KxTAG_END);
    for (int32_t i = 0; i < 9; i++)
        EXPECT_EQ(d->hiddenVertices[i], i < 4 ? 1 : 0) << i;
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_SHOWALLFACES, 0, 0, nullptr), reinterpret_cast<intptr_t>(o));
    EXPECT_EQ(d->hiddenFaces, nullptr);
    EXPECT_EQ(d->hiddenVertices, nullptr);
}

TEST_F(SubdivTest, GrowingPointsKeepsValuesAndGivesNewWeightsOne) {
    void* o = keep(KxObjectCreate(KxCLID_SUBDIVISION, KxSUBDIVA_PointCount, 3, KxTAG_END));
    double w[3] = {0.25, 0.5, 0.75};
    KxSetAttrs(o, KxSUBDIVA_Weights, w, KxTAG_END);
    uint8_t smooth[3] = {1, 1, 1};
    KxSetAttrs(o, KxSUBDIVA_SmoothVertices, smooth, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(5)), 1);
    double* got = nullptr;
    KxGetAttrs(o, KxSUBDIVA_Weights, &got, KxTAG_END);
    ASSERT_NE(got, nullptr);
    const double want[5] = {0.25, 0.5, 0.75, 1.0, 1.0};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(sdsData(o)->smoothVertices, nullptr); // a smooth surface drops them
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(-4)), 0);
    EXPECT_EQ(getInt(o, KxSUBDIVA_PointCount), 5);
}

TEST_F(SubdivTest, CopyAndAssignShareNothing) {
    void* o = cube();
    double w[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    KxSetAttrs(o, KxSUBDIVA_Weights, w, KxTAG_END);
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(c, nullptr);
    expectSameGeometry(o, c);
    KxSDSData* s = sdsData(o);
    KxSDSData* t = sdsData(c);
    EXPECT_NE(s->points, t->points);
    EXPECT_NE(s->faces, t->faces);
    EXPECT_NE(s->faces[0].vertices, t->faces[0].vertices);
    EXPECT_NE(s->lock, t->lock);
    EXPECT_EQ(s->flags & KxSDSF_NOTIFYBORROWED, 0);
    EXPECT_EQ(KxNodeCount(&t->channels), 2);
    auto* tw = sdsChannel(t, 0);
    ASSERT_NE(tw, nullptr);
    EXPECT_NE(tw->data, sdsChannel(s, 0)->data);
    EXPECT_EQ(tw->data[7], 8.0);

    void* small = keep(KxObjectCreate(KxCLID_SUBDIVISION, KxTAG_END));
    KxSendMsgA3(small, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(3));
    const int32_t tri[] = {0, 1, 2};
    KxSendMsgA3(small, KxSUBDIVM_MAKEFACE, 3, 0, const_cast<int32_t*>(tri));
    EXPECT_EQ(KxSendMsgA3(c, KxRM_ASSIGN, 0, 0, small), 1);
    expectSameGeometry(c, small);
}

// ---- stored record ----

class SubdivFileTest : public SubdivTest {
  protected:
    static void writeLong(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITELONG, 0, 0, KxArgWord(v)); }
    static void writeWord(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITEWORD, 0, 0, KxArgWord(v)); }
    static void writeByte(void* w, int32_t v) { KxSendMsgA3(w, KxFM_WRITEBYTE, 0, 0, KxArgWord(v)); }
    static void writeFloat(void* w, double v) { KxSendMsgA3(w, KxFM_WRITEFLOAT, 0, 0, &v); }
    static void writeRaw(void* w, const char* s, int32_t n) {
        KxSendMsg(w, KxFM_WRITE, KxFIA_Buffer, s, KxFIA_Size, int64_t(n), KxTAG_END);
    }
};

TEST_F(SubdivFileTest, CurrentRecordRoundTrips) {
    void* o = cube();
    KxSDSData* d = sdsData(o);
    for (int32_t i = 0; i < 6; i++)
        d->faces[i].faceId = 10 + i;
    d->faces[2].edgeSharpness[1] = 3;
    d->faces[2].edgeRounding[1] = 0.125;
    double w[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    double disp = 0.5;
    uint8_t hidden[6] = {0, 1, 0, 0, 0, 0};
    KxSetAttrs(o, KxSUBDIVA_Weights, w, KxSUBDIVA_HiddenFaces, hidden, KxSUBDIVA_MaxDisplacement, &disp,
               KxSUBDIVA_Quality, 3, KxSUBDIVA_MaterialRendering, 0, KxSUBDIVA_PhongShade, 1,
               KxSUBDIVA_CurrentFaceMaterialName, "steel", KxTAG_END);
    // A face material with corner coordinates on face 4.
    std::vector<KxSDSFace> faces(d->faces, d->faces + 6);
    KxList list;
    KxNewList(&list);
    KxVECTOR uvw[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5}};
    std::string longName(255, 'm');
    KxSDSFaceMat mat{};
    mat.name = const_cast<char*>(longName.c_str());
    mat.uvw = uvw;
    mat.flags = 7;
    KxAddTail(&list, &mat);
    faces[4].materials = &list;
    KxSetAttrs(o, KxSUBDIVA_Faces, faces.data(), KxTAG_END);
    ASSERT_NE(d->faces[4].materials, nullptr);

    std::string file = path("cube.iff");
    ASSERT_TRUE(writeShape(o, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(KxObjectIsOfKind(back, KxCLID_SUBDIVISION));
    expectSameGeometry(o, back);
    KxSDSData* b = sdsData(back);
    EXPECT_EQ(b->quality, 3);
    EXPECT_EQ(b->materialRendering, 0);
    EXPECT_EQ(b->maxDisplacement, 0.5);
    EXPECT_EQ(b->nextFaceId, 16); // the largest face id plus one
    EXPECT_STREQ(b->currentFaceMaterialName, "steel");
    EXPECT_STREQ(b->currentUVName, "UV coords");
    EXPECT_TRUE(b->flags & KxSDSF_PHONGSHADE);
    ASSERT_NE(b->hiddenFaces, nullptr);
    EXPECT_EQ(memcmp(b->hiddenFaces, hidden, 6), 0);
    ASSERT_EQ(KxNodeCount(&b->channels), 2);
    auto* uv = reinterpret_cast<KxSDSChannel*>(b->channels.head);
    EXPECT_EQ(uv->id, int32_t(KxPRIMA_PointwiseUVCoords));
    EXPECT_EQ(uv->channelClass, int32_t(KxCLID_LSCCHANNEL));
    EXPECT_EQ(uv->isUV, 1);
    EXPECT_EQ(uv->uvFlags, 3);
    EXPECT_EQ(uv->uvMax[0], 1.0);
    KxSDSChannel* bw = sdsChannel(b, 0);
    ASSERT_NE(bw, nullptr);
    EXPECT_STREQ(bw->name, "Weight");
    EXPECT_EQ(bw->data[5], 6.0);
    ASSERT_NE(b->faces[4].materials, nullptr);
    ASSERT_EQ(KxNodeCount(b->faces[4].materials), 1);
    auto* bm = reinterpret_cast<KxSDSFaceMat*>(b->faces[4].materials->head);
    EXPECT_EQ(std::string(bm->name), longName);
    EXPECT_EQ(bm->flags, 7);
    EXPECT_TRUE(near(bm->uvw[3], KxVECTOR{0, 1, 0.5}));
    EXPECT_EQ(getInt(back, KxSUBDIVA_EdgeCount), 24);
}

// The flags word was stored whole: queued-work bits read back from a file blocked all later queueing.
TEST_F(SubdivFileTest, QueuedAndBorrowedBitsAreNotTakenFromTheFile) {
    void* o = cube();
    KxSDSData* d = sdsData(o);
    EXPECT_EQ(getInt(o, KxSUBDIVA_EdgeCount), 24);
    std::string file = path("flags.iff");
    d->flags |= KxSDSF_RESELECTQUEUED | KxSDSF_TWINSQUEUED | KxSDSF_NOTIFYBORROWED;
    ASSERT_TRUE(writeShape(o, file));
    d->flags = uint16_t(d->flags & ~(KxSDSF_RESELECTQUEUED | KxSDSF_TWINSQUEUED | KxSDSF_NOTIFYBORROWED));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    KxSDSData* b = sdsData(back);
    EXPECT_EQ(b->flags & (KxSDSF_RESELECTQUEUED | KxSDSF_TWINSQUEUED | KxSDSF_NOTIFYBORROWED), 0);
    EXPECT_TRUE(b->flags & KxSDSF_TOPOLOGYCHANGED);
    EXPECT_EQ(getInt(back, KxSUBDIVA_EdgeCount), 24); // the reader's own rebuild ran
    EXPECT_EQ(b->flags & KxSDSF_EDGESQUEUED, 0);
}

// A record whose face names a point that does not exist is refused; its neighbours still load.
TEST_F(SubdivFileTest, BadPointIndexRefusesTheObjectOnly) {
    void* top = keep(level("top"));
    void* bad = cube();
    void* good = cube();
    owned_.erase(std::remove(owned_.begin(), owned_.end(), bad), owned_.end());
    owned_.erase(std::remove(owned_.begin(), owned_.end(), good), owned_.end());
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, bad);
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, good);
    sdsData(bad)->faces[3].vertices[2] = 8;
    std::string file = path("bad.iff");
    ASSERT_TRUE(writeShape(top, file));
    sdsData(bad)->faces[3].vertices[2] = 6;
    reports_.clear();
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(reported("point index out of range"));
    KxList* sub = nullptr;
    KxGetAttrs(back, KxLEVA_Sub, &sub, KxTAG_END);
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(KxNodeCount(sub), 1);
    void* kept = sub->head;
    EXPECT_EQ(getInt(kept, KxSUBDIVA_FaceCount), 6);
    expectSameGeometry(good, kept);
}

const int32_t shortPoints = 1000000;
TEST_F(SubdivFileTest, CountsBeyondTheDataAreRefusedBeforeAllocating) {
    void* o = cube();
    std::string file = path("short.iff");
    ASSERT_TRUE(writeShape(o, file, KxCLID_SUBDIVISION, 22, [](void* w) {
        writeLong(w, shortPoints);
        writeLong(w, 0);
        writeByte(w, 0);
    }));
    reports_.clear();
    EXPECT_EQ(loadShape(file), nullptr);
    EXPECT_TRUE(reported("point count beyond the data"));

    std::string trunc = path("trunc.iff");
    ASSERT_TRUE(writeShape(o, trunc, KxCLID_SUBDIVISION, 22, [](void* w) {
        writeLong(w, 1);
        writeLong(w, 1);
        writeByte(w, 0);
        writeFloat(w, 0);
        writeFloat(w, 0);
        writeFloat(w, 0);
        writeLong(w, 1);
        writeLong(w, 0); // the file ends before quality
    }));
    reports_.clear();
    EXPECT_EQ(loadShape(trunc), nullptr);
    EXPECT_TRUE(reported("the data end early"));
}

// Version 12: old UV sets become channels; version 20 ids are renumbered.
TEST_F(SubdivFileTest, OlderVersionsRead) {
    void* o = cube();
    std::string v12 = path("v12.iff");
    ASSERT_TRUE(writeShape(o, v12, KxCLID_SUBDIVISION, 12, [](void* w) {
        writeLong(w, 2); // points
        writeLong(w, 0); // faces
        writeLong(w, 3); // type as a long
        for (int i = 0; i < 6; i++)
            writeFloat(w, i);
        writeLong(w, 1); // quality
        writeLong(w, 2); // select resolution
        writeWord(w, 0); // no hidden faces
        const char* names[2] = {"UV coords", "Other"};
        for (const char* n : names) {
            writeWord(w, 1);
            writeWord(w, int32_t(strlen(n)));
            writeRaw(w, n, int32_t(strlen(n)));
            writeWord(w, 1);
            for (int i = 0; i < 4; i++)
                writeFloat(w, 0.5 + i); // (u, v) pairs
            writeWord(w, 1);            // wrap in u only
            writeFloat(w, -1), writeFloat(w, -2), writeFloat(w, 3), writeFloat(w, 4);
        }
        writeWord(w, 0);
        writeWord(w, 5);
        writeRaw(w, "Other", 5);
        writeWord(w, 0); // smooth vertices
        writeWord(w, 0); // channels end
        writeWord(w, 0x0001 | 0x0008 | 0x0010 | 0x0020 | 0x0400);
        writeWord(w, 0); // vertex sharpness
        writeWord(w, 0); // no roundings
    }));
    void* back = loadShape(v12);
    ASSERT_NE(back, nullptr);
    KxSDSData* b = sdsData(back);
    EXPECT_EQ(b->type, 3);
    EXPECT_EQ(b->lock, nullptr);
    EXPECT_EQ(b->quality, 1);
    EXPECT_EQ(b->selectResolution, 2);
    EXPECT_EQ(b->flags & ~KxSDSF_TOPOLOGYCHANGED, KxSDSF_INTERPOLATEBOUNDARY);
    EXPECT_STREQ(b->currentUVName, "Other");
    ASSERT_EQ(KxNodeCount(&b->channels), 2);
    auto* a = reinterpret_cast<KxSDSChannel*>(b->channels.head);
    auto* c = reinterpret_cast<KxSDSChannel*>(a->node.succ);
    EXPECT_EQ(a->id, int32_t(KxPRIMA_PointwiseUVCoords));
    EXPECT_EQ(a->channelClass, int32_t(KxCLID_LSCCHANNEL));
    EXPECT_EQ(c->channelClass, int32_t(KxCLID_VECTORCHANNEL));
    EXPECT_NE(c->id, 0);
    EXPECT_EQ(a->subCount, 3);
    const double want[6] = {0.5, 1.5, 0, 2.5, 3.5, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(a->data[i], want[i]) << i;
    EXPECT_EQ(a->uvFlags, 1);
    EXPECT_EQ(a->uvMin[1], -2.0);
    EXPECT_EQ(a->uvMax[0], 3.0);

    std::string v20 = path("v20.iff");
    ASSERT_TRUE(writeShape(o, v20, KxCLID_SUBDIVISION, 20, [](void* w) {
        writeLong(w, 1);
        writeLong(w, 0);
        writeLong(w, 0);
        writeFloat(w, 1), writeFloat(w, 2), writeFloat(w, 3);
        writeLong(w, 2);
        writeLong(w, 0);
        writeWord(w, 0); // hidden faces
        writeWord(w, 0); // old UV sets
        writeWord(w, 0); // current UV name
        writeWord(w, 0); // smooth vertices
        writeWord(w, 1);
        writeLong(w, int32_t(KxPRIMA_Color));
        writeLong(w, 0);
        writeLong(w, 8);
        writeLong(w, 3);
        writeWord(w, 6);
        writeRaw(w, "Colour", 6);
        writeFloat(w, 0.1), writeFloat(w, 0.2), writeFloat(w, 0.3);
        writeWord(w, 0), writeWord(w, 0);
        writeFloat(w, 0), writeFloat(w, 0), writeFloat(w, 1), writeFloat(w, 1);
        writeWord(w, 0); // channels end
        writeWord(w, 0x0080);
        writeWord(w, 0); // vertex sharpness
        writeWord(w, 1); // roundings of no faces
        const char* none = "";
        KxSendMsgA3(w, KxFM_WRITESTR, 0, 0, const_cast<char*>(none));
        writeWord(w, 0); // face material lists
        writeLong(w, 0);
        writeWord(w, 0);
        writeFloat(w, 2.5);
    }));
    back = loadShape(v20);
    ASSERT_NE(back, nullptr);
    b = sdsData(back);
    ASSERT_EQ(KxNodeCount(&b->channels), 1);
    auto* col = reinterpret_cast<KxSDSChannel*>(b->channels.head);
    EXPECT_EQ(col->id, int32_t(KxPRIMA_PointwiseColor));
    EXPECT_STREQ(col->name, "Colour");
    EXPECT_EQ(col->data[2], 0.3);
    EXPECT_EQ(b->maxDisplacement, 2.5);
    double* got = nullptr;
    KxGetAttrs(back, KxSUBDIVA_PointwiseColor, &got, KxTAG_END);
    EXPECT_EQ(got, col->data);
}

} // namespace
} // namespace shapetest

namespace shapetest {
namespace {

class SubdivRenderTest : public SubdivTest {};

TEST_F(SubdivRenderTest, BeginSurfaceHandsTheEngineAMetaMeshInAbsoluteSpace) {
    void* o = cube();
    double w[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    KxSetAttrs(o, KxSUBDIVA_Weights, w, KxSUBDIVA_Quality, 2, KxSUBDIVA_InterpolateBoundary, 1, KxTAG_END);
    KxMATRIX m;
    KxMxTranslate(&m, 10, 0, 0);
    KxSendMsgA3(o, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
    struct Seen {
        std::vector<KxVECTOR> points;
        int32_t edges = 0;
    };
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(shapeEngine_)},
                        {KxPRIMA_GlobalRenderQuality, 0, 3},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_BEGINRENDERSURFACE, reinterpret_cast<intptr_t>(tags), 0, nullptr), 1);
    ASSERT_EQ(shapeCalls().size(), 1u);
    const ShapeCall& c = shapeCalls()[0];
    EXPECT_EQ(c.method, KxFRM_CREATECOMPOUND);
    EXPECT_EQ(c.p1, int64_t(KxCLID_CMETAMESH));
    const std::vector<uint32_t> order = {KxCMEMEA_Points,
                                         KxCMEMEA_PointCount,
                                         KxCMEMEA_Edges,
                                         KxCMEMEA_EdgeCount,
                                         KxCMEMEA_Faces,
                                         KxCMEMEA_FaceCount,
                                         KxFRSURFA_PointChannels,
                                         KxCMEMEA_Quality,
                                         KxCMEMEA_RenderMethod,
                                         KxCMEMEA_InterpolateBoundary,
                                         KxCMEMEA_PointSharpness,
                                         KxCMEMEA_PhongShade,
                                         KxCMEMEA_MinimizedOutlines,
                                         KxCMEMEA_MaxDisplacement,
                                         KxCMEMEA_Weights};
    EXPECT_EQ(c.order, order);
    EXPECT_EQ(c.value.at(KxCMEMEA_PointCount), 8);
    EXPECT_EQ(c.value.at(KxCMEMEA_EdgeCount), 12);
    EXPECT_EQ(c.value.at(KxCMEMEA_FaceCount), 6);
    EXPECT_EQ(c.value.at(KxCMEMEA_Quality), 3); // 2 + 3, kept at 3
    EXPECT_EQ(c.value.at(KxCMEMEA_RenderMethod), 2);
    EXPECT_EQ(c.value.at(KxCMEMEA_InterpolateBoundary), 1);
    shapeCalls().clear();

    tags[1].value = -5; // quality 2 - 5 is kept at 1
    KxSetAttrs(o, KxSUBDIVA_Type, 3, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_BEGINRENDERSURFACE, reinterpret_cast<intptr_t>(tags), 0, nullptr), 1);
    ASSERT_EQ(shapeCalls().size(), 1u);
    EXPECT_EQ(shapeCalls()[0].value.at(KxCMEMEA_Quality), 1);
    EXPECT_EQ(shapeCalls()[0].value.at(KxCMEMEA_RenderMethod), 3);
}

// The engine only borrows the arrays; capture the points while the call runs.
std::vector<KxVECTOR> subdivSeenPoints;
std::vector<KxMetaMeshEdge> subdivSeenEdges;
std::vector<std::vector<int32_t>> subdivSeenFaceEdges;
std::vector<int32_t> subdivSeenLayers;
int64_t subdivPointEngine(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxFRM_CREATECOMPOUND) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* pts = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxCMEMEA_Points, 0));
    auto n = KxTagVal(tags, KxCMEMEA_PointCount, 0);
    subdivSeenPoints.assign(pts, pts + n);
    auto* edges = reinterpret_cast<const KxMetaMeshEdge*>(KxTagVal(tags, KxCMEMEA_Edges, 0));
    subdivSeenEdges.assign(edges, edges + KxTagVal(tags, KxCMEMEA_EdgeCount, 0));
    auto* faces = reinterpret_cast<const KxMetaMeshFace*>(KxTagVal(tags, KxCMEMEA_Faces, 0));
    subdivSeenFaceEdges.clear();
    subdivSeenLayers.clear();
    for (int64_t i = 0; i < KxTagVal(tags, KxCMEMEA_FaceCount, 0); i++) {
        subdivSeenFaceEdges.emplace_back(faces[i].edges, faces[i].edges + faces[i].count);
        subdivSeenLayers.push_back(faces[i].layerCount);
        if (faces[i].layerCount > 0 && faces[i].layerValues)
            subdivSeenPoints.push_back(faces[i].layerValues[2]);
    }
    return 1;
}

class SubdivEngineTest : public SubdivRenderTest {
  protected:
    void SetUp() override {
        SubdivRenderTest::SetUp();
        constexpr uint32_t engineClass = 900811;
        if (!KxClassFind(engineClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), engineClass, subdivPointEngine, 0, KxRCA_Name,
                                    "sdsengine", KxTAG_END),
                      nullptr);
        engine_ = KxObjectCreate(engineClass, KxTAG_END);
    }
    void TearDown() override {
        KxObjectDelete(engine_);
        SubdivRenderTest::TearDown();
    }
    int64_t renderTo(void* o) {
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine_)},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(o, KxPRIMM_BEGINRENDERSURFACE, reinterpret_cast<intptr_t>(tags), 0, nullptr);
    }
    void* engine_ = nullptr;
};

TEST_F(SubdivEngineTest, PointsGoOutInAbsoluteSpace) {
    void* o = cube();
    KxMATRIX m;
    KxMxTranslate(&m, 10, 0, 0);
    KxSendMsgA3(o, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
    EXPECT_EQ(renderTo(o), 1);
    ASSERT_EQ(subdivSeenPoints.size(), 8u);
    EXPECT_TRUE(near(subdivSeenPoints[6], KxVECTOR{11, 1, 1})) << show(subdivSeenPoints[6]);
    KxVECTOR local{};
    KxSendMsgA3(o, KxSUBDIVM_GETPOINTLOCAL, 6, 0, &local);
    EXPECT_TRUE(near(local, KxVECTOR{1, 1, 1}));
}

TEST_F(SubdivEngineTest, MetaMeshHasOneEdgePerUniqueEdgeWithItsCrease) {
    void* o = cube();
    KxSDSData* d = sdsData(o);
    for (int32_t k = 0; k < 4; k++)
        d->faces[1].edgeSharpness[k] = 2; // the top face creased
    d->faces[2].edgeSharpness[0] = 3;     // a rounded edge of the bottom ring (points 0-1)
    d->faces[2].edgeSharpness[2] = 5;     // a crease level taken as it is (points 5-4: the top ring)
    KxSetAttrs(o, KxSUBDIVA_Quality, 3, KxTAG_END);
    ASSERT_EQ(renderTo(o), 1);
    ASSERT_EQ(subdivSeenEdges.size(), 12u);
    ASSERT_EQ(subdivSeenFaceEdges.size(), 6u);
    int32_t top = 0, zero = 0;
    for (const KxMetaMeshEdge& e : subdivSeenEdges) {
        bool upper = e.a >= 4 && e.b >= 4;
        if (upper) top += e.crease == 4 ? 1 : 0;
        if (!upper) zero += e.crease == 0 ? 1 : 0;
    }
    EXPECT_EQ(top, 4);  // the first corner of each top edge is the top face's: level + 1
    EXPECT_EQ(zero, 8); // the rounded edge gives 0 like every smooth one
    // Twin corners map to the same edge record, which joins the corner's two points.
    for (int32_t i = 0; i < 6; i++)
        for (int32_t c = 0; c < 4; c++) {
            const KxMetaMeshEdge& e = subdivSeenEdges[size_t(subdivSeenFaceEdges[size_t(i)][size_t(c)])];
            int32_t a = cubeFaces[i][c], b = cubeFaces[i][(c + 1) % 4];
            EXPECT_TRUE((e.a == a && e.b == b) || (e.a == b && e.b == a)) << i << " " << c;
        }
    EXPECT_EQ(subdivSeenLayers, std::vector<int32_t>(6, 0));
    EXPECT_EQ(subdivSeenPoints.size(), 8u);
}

} // namespace
} // namespace shapetest

namespace shapetest {
namespace {

TEST_F(SubdivEngineTest, FaceMaterialsGoOutAsLayers) {
    void* o = cube();
    KxSDSData* d = sdsData(o);
    std::vector<KxSDSFace> faces(d->faces, d->faces + 6);
    KxList list;
    KxNewList(&list);
    KxVECTOR uvw[4] = {{0, 0, 0}, {1, 0, 0}, {0.5, 0.75, 0}, {0, 1, 0}};
    KxSDSFaceMat mat{};
    mat.name = const_cast<char*>("Wood");
    mat.uvw = uvw;
    KxAddTail(&list, &mat);
    faces[4].materials = &list;
    KxSetAttrs(o, KxSUBDIVA_Faces, faces.data(), KxTAG_END);
    ASSERT_EQ(renderTo(o), 1);
    EXPECT_EQ(subdivSeenLayers, (std::vector<int32_t>{0, 0, 0, 0, 1, 0}));
    ASSERT_EQ(subdivSeenPoints.size(), 9u); // the points, then the third corner value of the layer
    EXPECT_TRUE(near(subdivSeenPoints[8], KxVECTOR{0.5, 0.75, 0}));
}

} // namespace
} // namespace shapetest

namespace shapetest {
namespace {

class SubdivEvalTest : public SubdivTest {};

void freeTriangles(KxSDSTriangles& r) {
    KxFreeMem(r.points);
    KxFreeMem(r.uvs);
    KxFreeMem(r.triangles);
    KxFreeMem(r.normals);
}

TEST_F(SubdivEvalTest, SmoothToTrianglesGivesTwoTrianglesPerFaceWithUVs) {
    void* o = cube();
    std::vector<double> uvw(24);
    for (int32_t i = 0; i < 8; i++) {
        uvw[size_t(3 * i)] = cubePoints[i].x;
        uvw[size_t(3 * i + 1)] = cubePoints[i].y;
    }
    KxSetAttrs(o, KxSUBDIVA_PointwiseUVCoords, uvw.data(), KxTAG_END);
    KxSDSTriangles r{};
    int32_t count = -1;
    ASSERT_EQ(KxSendMsgA3(o, KxSUBDIVM_SMOOTHTOTRISETS, reinterpret_cast<intptr_t>(&r), 0, &count), 1);
    EXPECT_EQ(count, 2 * 96); // quality 2: each quad becomes 16
    EXPECT_EQ(r.triangleCount, count);
    EXPECT_EQ(r.pointCount, 98);
    ASSERT_NE(r.uvs, nullptr);
    ASSERT_NE(r.normals, nullptr);
    KxVECTOR centre{0.5, 0.5, 0.5};
    for (int32_t i = 0; i < r.pointCount; i++) {
        KxVECTOR d{r.points[i].x - centre.x, r.points[i].y - centre.y, r.points[i].z - centre.z};
        const KxVECTOR& n = r.normals[i];
        EXPECT_GT(n.x * d.x + n.y * d.y + n.z * d.z, 0) << i; // outwards, as the corner normals
    }
    for (int32_t t = 0; t < r.triangleCount; t++)
        for (int32_t k = 0; k < 3; k++) {
            ASSERT_GE(r.triangles[t].points[k], 0);
            ASSERT_LT(r.triangles[t].points[k], r.pointCount);
            const KxVECTOR& n = r.triangles[t].normals[k];
            const KxVECTOR& pn = r.normals[r.triangles[t].points[k]];
            EXPECT_GT(n.x * pn.x + n.y * pn.y + n.z * pn.z, 0);
        }
    // The UVs follow the points: the image of point 6 has u and v near 1.
    for (int32_t t = 0; t < r.triangleCount; t++)
        for (int32_t k = 0; k < 3; k++)
            if (r.triangles[t].points[k] == 6) {
                EXPECT_GT(r.uvs[6 * t + 2 * k], 0.5);
                EXPECT_GT(r.uvs[6 * t + 2 * k + 1], 0.5);
            }
    freeTriangles(r);

    void* bare = keep(KxObjectCreate(KxCLID_SUBDIVISION, KxSUBDIVA_NoAutoUVInit, 1, KxTAG_END));
    KxSendMsgA3(bare, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(8));
    KxSetAttrs(bare, KxSUBDIVA_Points, cubePoints, KxSUBDIVA_Quality, 1, KxTAG_END);
    for (const auto& f : cubeFaces)
        KxSendMsgA3(bare, KxSUBDIVM_MAKEFACE, 4, 0, const_cast<int32_t*>(f));
    ASSERT_EQ(KxSendMsgA3(bare, KxSUBDIVM_SMOOTHTOTRISETS, reinterpret_cast<intptr_t>(&r), 0, nullptr), 1);
    EXPECT_EQ(r.triangleCount, 48);
    EXPECT_EQ(r.uvs, nullptr); // no UV source and no material layers
    freeTriangles(r);
}

TEST_F(SubdivEvalTest, PolygonalParametersMapOntoFaces) {
    void* o = cube();
    KxSetAttrs(o, KxSUBDIVA_Type, 3, KxTAG_END);
    struct Case {
        double u, v;
        KxVECTOR want;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0}},          // first corner of face 0
        {-1, -3, {0, 0, 0}},        // clamped
        {0, 1, {0.5, 0.5, 0}},      // the centroid of face 0
        {1.0 / 16, 0, {0.5, 1, 0}}, // half way along the second side of face 0 (3 to 2)
        {2, 0, {0, 1, 0}},          // clamped to u = 1: face 5, which wraps round to its first corner
    };
    for (const Case& k : cases) {
        KxVECTOR p = eval(o, k.u, k.v);
        EXPECT_TRUE(near(p, k.want, 1e-9)) << k.u << " " << k.v << " " << show(p);
    }
    void* empty = keep(KxObjectCreate(KxCLID_SUBDIVISION, KxTAG_END));
    EXPECT_TRUE(near(eval(empty, 0.5, 0.5, 0), KxVECTOR{0, 0, 0}));
}

TEST_F(SubdivEvalTest, SubdivideGivesQuadsAndKeepsFaceIds) {
    void* o = cube();
    KxSDSData* d = sdsData(o);
    for (int32_t i = 0; i < 6; i++)
        d->faces[i].faceId = 40 + i;
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_SUBDIVIDE, 0, 0, KxArgWord(1)), 1);
    EXPECT_EQ(getInt(o, KxSUBDIVA_FaceCount), 24);
    EXPECT_EQ(getInt(o, KxSUBDIVA_PointCount), 26);
    for (int32_t i = 0; i < 24; i++) {
        EXPECT_EQ(d->faces[i].vertexCount, 4);
        EXPECT_EQ(d->faces[i].faceId, 40 + i / 4);
    }
    EXPECT_EQ(getInt(o, KxSUBDIVA_EdgeCount), 96);
}

TEST_F(SubdivEvalTest, SubdivideCarriesUVsTheShortWayAndFaceMaterials) {
    void* o = keep(KxObjectCreate(KxCLID_SUBDIVISION, KxTAG_END));
    const KxVECTOR quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    KxSendMsgA3(o, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(4));
    KxSetAttrs(o, KxSUBDIVA_Points, quad, KxTAG_END);
    const int32_t f[4] = {0, 1, 2, 3};
    KxSendMsgA3(o, KxSUBDIVM_MAKEFACE, 4, 0, const_cast<int32_t*>(f));
    // u runs 0.9 to 0.1 across the seam of a channel that wraps in u.
    double uv[12] = {0.9, 0, 0, 0.1, 0, 0, 0.1, 1, 0, 0.9, 1, 0};
    KxSetAttrs(o, KxSUBDIVA_PointwiseUVCoords, uv, KxTAG_END);
    KxSDSData* d = sdsData(o);
    std::vector<KxSDSFace> faces(d->faces, d->faces + 1);
    KxList list;
    KxNewList(&list);
    KxVECTOR uvw[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    KxSDSFaceMat mat{};
    mat.name = const_cast<char*>("Wood");
    mat.uvw = uvw;
    KxAddTail(&list, &mat);
    faces[0].materials = &list;
    KxSetAttrs(o, KxSUBDIVA_Faces, faces.data(), KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(o, KxSUBDIVM_SUBDIVIDE, 0, 0, KxArgWord(1)), 1);
    ASSERT_EQ(d->pointCount, 9);
    auto* c = sdsChannel(d, int32_t(KxPRIMA_PointwiseUVCoords));
    ASSERT_NE(c, nullptr);
    // Point 4 is the point of edge 0 (0.9 to 0.1): the short way gives 0 (or 1), not 0.5.
    double u = c->data[3 * 4];
    EXPECT_TRUE(std::fabs(u) < 1e-9 || std::fabs(u - 1) < 1e-9) << u;
    for (int32_t j = 0; j < 4; j++) {
        ASSERT_NE(d->faces[j].materials, nullptr);
        auto* m = reinterpret_cast<KxSDSFaceMat*>(d->faces[j].materials->head);
        EXPECT_STREQ(m->name, "Wood");
        // Corner 2 of every sub-face is the face point: the middle of the coordinates.
        EXPECT_TRUE(near(m->uvw[2], KxVECTOR{1, 1, 0})) << show(m->uvw[2]);
    }
    EXPECT_TRUE(
        near(reinterpret_cast<KxSDSFaceMat*>(d->faces[0].materials->head)->uvw[0], KxVECTOR{0, 0, 0}));
}

// The smooth copy is built, read and dropped under the lock: readers see one copy or build their own.
TEST_F(SubdivEvalTest, EvaluationFromThreadsWhileTheCopyIsDropped) {
    void* o = cube();
    const double params[4][2] = {{0.1, 0.2}, {0.35, 0.5}, {0.6, 0.9}, {0.95, 0.4}};
    KxVECTOR want[4];
    for (int i = 0; i < 4; i++)
        want[i] = eval(o, params[i][0], params[i][1]);
    EXPECT_NE(sdsData(o)->smoothObject, nullptr);
    std::atomic<int32_t> wrong{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++)
        threads.emplace_back([&, i] {
            for (int n = 0; n < 40; n++) {
                double uv[3] = {params[i][0], params[i][1], 0};
                KxVECTOR p{};
                KxSendMsgA3(o, KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(uv), &p);
                if (!near(p, want[i], 1e-12)) wrong++;
            }
        });
    threads.emplace_back([&] {
        while (!stop)
            KxSendMsgA3(o, KxSUBDIVM_INVALIDATESMOOTHOBJECT, 0, 0, nullptr);
    });
    for (int i = 0; i < 4; i++)
        threads[size_t(i)].join();
    stop = true;
    threads[4].join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace shapetest

namespace shapetest {
namespace {

class SubdivTrianglesTest : public SubdivTest {
  protected:
    void* flat(const std::vector<KxVECTOR>& pts, int32_t type = 3) {
        void* o = keep(KxObjectCreate(KxCLID_SUBDIVISION, KxSUBDIVA_Type, type, KxTAG_END));
        KxSendMsgA3(o, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(int64_t(pts.size())));
        KxSetAttrs(o, KxSUBDIVA_Points, pts.data(), KxTAG_END);
        std::vector<int32_t> idx(pts.size());
        for (size_t i = 0; i < idx.size(); i++)
            idx[i] = int32_t(i);
        KxSendMsgA3(o, KxSUBDIVM_MAKEFACE, int64_t(idx.size()), 0, idx.data());
        return o;
    }
};

TEST_F(SubdivTrianglesTest, QuadsSplitAlongTheShorterDiagonal) {
    struct Case {
        std::vector<KxVECTOR> pts;
        int32_t first[3];
    };
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {1, 2, 3}},   // equal diagonals: 1-3
        {{{0, 0, 0}, {2, -1, 0}, {1, 1, 0}, {-1, 2, 0}}, {0, 1, 2}}, // 0-2 is shorter
    };
    for (const Case& k : cases) {
        void* o = flat(k.pts);
        KxSDSTriangles r{};
        uint8_t* marks = nullptr;
        int32_t count = -1;
        ASSERT_EQ(KxSendMsgA3(o, KxSUBDIVM_POLYGONALTOTRISETS, reinterpret_cast<intptr_t>(&r),
                              reinterpret_cast<intptr_t>(&marks), &count),
                  1);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(std::vector<int32_t>(r.triangles[0].points, r.triangles[0].points + 3),
                  std::vector<int32_t>(k.first, k.first + 3));
        ASSERT_NE(marks, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(marks, marks + 6), (std::vector<uint8_t>{0, 0, 1, 1, 0, 0}));
        for (int32_t t = 0; t < 2; t++)
            for (int32_t c = 0; c < 3; c++)
                EXPECT_NEAR(r.triangles[t].normals[c].z, 1.0, 1e-12);
        ASSERT_NE(r.uvs, nullptr); // the default UV channel is a UV source
        freeTriangles(r);
        KxFreeMem(marks);
    }
}

TEST_F(SubdivTrianglesTest, AnLShapedHexagonClipsIntoFourTriangles) {
    const std::vector<KxVECTOR> pts = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    void* o = flat(pts);
    KxSDSFace* faces = nullptr;
    KxGetAttrs(o, KxSUBDIVA_Faces, &faces, KxTAG_END);
    ASSERT_NE(faces, nullptr);
    KxTrisetFace tris[4];
    int32_t corners[12];
    int64_t n =
        KxSendClassMsg3(KxCLID_SUBDIVISION, KxSUBDIVCM_FACETOTRISETS, reinterpret_cast<intptr_t>(faces),
                        reinterpret_cast<intptr_t>(pts.data()), KxSUBDIVA_TriangleBuffer, tris,
                        KxSUBDIVA_TriangleCorners, corners, KxTAG_END);
    ASSERT_EQ(n, 4);
    double area = 0;
    for (const KxTrisetFace& t : tris) {
        KxVECTOR a = pts[size_t(t.points[0])], b = pts[size_t(t.points[1])], c = pts[size_t(t.points[2])];
        KxVECTOR m{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, 0};
        EXPECT_FALSE(m.x > 1 && m.y > 1) << show(m); // nothing in the notch
        area += 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        for (const KxVECTOR& nv : t.normals)
            EXPECT_NEAR(nv.z, 1.0, 1e-12);
    }
    EXPECT_NEAR(area, 3.0, 1e-12);
}

std::vector<std::vector<KxVECTOR>> subdivPatches;
int32_t subdivPatchHook(uint32_t clid, void* data, KxTagItem* tags) {
    if (clid != KxCLID_STRIANGLE) return 0;
    auto* v = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxSTRIA_Vertices, 0));
    subdivPatches.emplace_back(v, v + 3);
    return data ? 1 : 0;
}

TEST_F(SubdivTrianglesTest, PolygonalPatchesAreSurfaceTrianglesInAbsoluteSpace) {
    void* o = flat({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    KxMATRIX m;
    KxMxTranslate(&m, 0, 0, 5);
    KxSendMsgA3(o, KxPRIMM_PRECONCATMATRIX, 0, 0, &m);
    subdivPatches.clear();
    int32_t go = 1;
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_RENDERPATCHES, reinterpret_cast<intptr_t>(&subdivPatchHook), 0, &go),
              1);
    ASSERT_EQ(subdivPatches.size(), 2u);
    for (const auto& tri : subdivPatches)
        for (const KxVECTOR& p : tri)
            EXPECT_EQ(p.z, 5.0);
    subdivPatches.clear();
    EXPECT_EQ(
        KxSendMsgA3(o, KxSUBDIVM_RENDERPATCHES, reinterpret_cast<intptr_t>(&subdivPatchHook), 0, nullptr), 0);
    EXPECT_EQ(subdivPatches.size(), 1u); // a zero answer stops the conversion
}

} // namespace
} // namespace shapetest

namespace shapetest {
namespace {

// Deleting the last point while a face still used it left the face naming a missing point.
TEST_F(SubdivTest, OnlyAnUnusedLastPointIsDeleted) {
    void* o = cube();
    reports_.clear();
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(7)), 0);
    EXPECT_TRUE(reported("Point 7 is used by face"));
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(3)), 0);
    EXPECT_TRUE(reported("Currently only the last created point can be deleted"));
    EXPECT_EQ(getInt(o, KxSUBDIVA_PointCount), 8);
    KxSendMsgA3(o, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(9));
    KxSDSData* d = sdsData(o);
    d->selVertices[2] = 255;
    d->selVertices[8] = 255;
    d->selVertexCount = 2;
    EXPECT_EQ(KxSendMsgA3(o, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(8)), 1);
    EXPECT_EQ(getInt(o, KxSUBDIVA_PointCount), 8);
    EXPECT_EQ(d->selVertices[2], 255);
    EXPECT_EQ(d->selVertexCount, 1);
}

} // namespace
} // namespace shapetest

namespace shapetest {
namespace {

struct NotifySeen {
    std::vector<std::pair<int64_t, int64_t>> calls; // kind, value
};
NotifySeen subdivNotices;
int64_t subdivListener(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != 900900) return KxInheritA3(cl, obj, method, p1, p2, args);
    subdivNotices.calls.push_back({p2, reinterpret_cast<intptr_t>(args)});
    return 1;
}

TEST_F(SubdivTest, ListenersHearTheKindsTheyAskFor) {
    constexpr uint32_t listenerClass = 900812;
    if (!KxClassFind(listenerClass))
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), listenerClass, subdivListener, 0, KxRCA_Name,
                                "sdslistener", KxTAG_END),
                  nullptr);
    void* l = KxObjectCreate(listenerClass, KxTAG_END);
    void* o = cube();
    subdivNotices.calls.clear();
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_REGISTERNOTIFY, reinterpret_cast<intptr_t>(l), 1, KxArgWord(900900)),
              1);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_REGISTERNOTIFY, reinterpret_cast<intptr_t>(l), 2, KxArgWord(900900)),
              1);
    EXPECT_EQ(KxNodeCount(&sdsData(o)->notifyList), 1); // the masks are joined
    KxSendMsgA3(o, KxSUBDIVM_NOTIFY, 1, 0, KxArgWord(2));
    KxSendMsgA3(o, KxSUBDIVM_NOTIFY, 1, 0, KxArgWord(6)); // no face 6: nothing
    KxSendMsgA3(o, KxSUBDIVM_NOTIFY, 2, 0, KxArgWord(-1));
    KxSendMsgA3(o, KxSUBDIVM_NOTIFY, 4, 0, KxArgWord(5)); // not asked for
    ASSERT_EQ(subdivNotices.calls.size(), 2u);
    EXPECT_EQ(subdivNotices.calls[0].second, reinterpret_cast<intptr_t>(&sdsData(o)->faces[2]));
    EXPECT_EQ(subdivNotices.calls[1], (std::pair<int64_t, int64_t>{2, -1}));
    // A copy does not inherit the listeners.
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr)));
    EXPECT_EQ(KxNodeCount(&sdsData(c)->notifyList), 0);
    EXPECT_EQ(KxSendMsgA3(o, KxSUBDIVM_UNREGISTERNOTIFY, 0, 0, l), 1);
    EXPECT_EQ(KxNodeCount(&sdsData(o)->notifyList), 0);
    KxObjectDelete(l);
}

} // namespace
} // namespace shapetest
