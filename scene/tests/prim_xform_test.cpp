// Primitive transforms: rotate, scale, skew, about the origin, re-basing, dropping, texture matrix,
// oriented box and vector-valued tags.
#include <cmath>
#include <cstring>

#include "kx/kxttagids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

void expectNear(const KxVECTOR& got, const KxVECTOR& want, double tol = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

KxVECTOR toAbs(void* obj, KxVECTOR p) {
    KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &p);
    return p;
}

KxCOORDSYS objectSpace(void* obj) {
    KxCOORDSYS cs;
    KxCSIdentity(&cs);
    KxGetAttrs(obj, KxPRIMA_ObjectSpace, &cs, KxTAG_END);
    return cs;
}

intptr_t ptr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

TEST_F(SceneTest, XformBuildersMoveTheObjectAndNameTheirComponents) {
    const double quarter = std::acos(-1.0) / 2;
    KxVECTOR centre = vec(1, 0, 0), axis = vec(0, 0, 1), factors = vec(2, 3, 4), scaleCentre = vec(1, 1, 1);
    struct Case {
        const char* name;
        uint32_t method;
        int64_t p1, p2;
        const void* args;
        KxVECTOR in, out;
        std::vector<uint32_t> changed;
    } cases[] = {
        {"rotate",
         KxPRIMM_ROTATE,
         ptr(&centre),
         ptr(&axis),
         &quarter,
         vec(2, 0, 0),
         vec(1, -1, 0),
         {KxPRIMA_MatrixTranslate, KxPRIMA_MatrixRotate}},
        {"scale",
         KxPRIMM_SCALE,
         ptr(&scaleCentre),
         0,
         &factors,
         vec(2, 2, 2),
         vec(3, 4, 5),
         {KxPRIMA_MatrixTranslate, KxPRIMA_MatrixScale, KxPRIMA_MatrixRotate, KxPRIMA_MatrixSkew}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* p = probe();
        ASSERT_NE(p, nullptr);
        rec().changes.clear();
        KxSendMsgA3(p, c.method, c.p1, c.p2, const_cast<void*>(c.args));
        expectNear(toAbs(p, c.in), c.out);
        ASSERT_EQ(rec().changes.size(), 1u);
        EXPECT_EQ(rec().changes[0], c.changed);
        KxObjectDelete(p);
    }
}

TEST_F(SceneTest, XformSkewUsesTheThreePointSkew) {
    void* p = keep(probe());
    KxVECTOR o = vec(0, 0, 0), a = vec(1, 0, 0), b = vec(1, 1, 0);
    KxSendMsgA3(p, KxPRIMM_SKEW, ptr(&o), ptr(&a), &b);
    KxMATRIX want, *got = nullptr;
    KxMxSkew3p(&want, &o, &a, &b);
    KxGetAttrs(p, KxPRIMA_Matrix, &got, KxTAG_END);
    ASSERT_NE(got, nullptr);
    for (int32_t i = 0; i < 16; i++)
        EXPECT_NEAR(got->m[i], want.m[i], 1e-12) << i;
}

TEST_F(SceneTest, XformMissingArgumentsReportAndChangeNothing) {
    void* p = keep(probe());
    KxVECTOR v = vec(1, 1, 1);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ROTATE, ptr(&v), 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_SCALE, 0, 0, &v), 0);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_SKEW, ptr(&v), ptr(&v), nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_TRANSFORMABOUTCOG, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_SETSPACE, 0, 0, nullptr), 0);
    expectNear(toAbs(p, vec(1, 2, 3)), vec(1, 2, 3));
}

TEST_F(SceneTest, XformAboutOriginDropsTranslationAndActsAboutTheOrigin) {
    void* p = keep(probe());
    KxVECTOR t = vec(5, 0, 0);
    KxSendMsgA3(p, KxPRIMM_TRANSLATE, 0, 0, &t);
    KxTRANSFORM r{};
    KxMxTranslate(&r.matrix, 7, 8, 9);
    r.pointRoutine = KxMxTransform;
    KxTRANSFORM before = r;
    KxSendMsgA3(p, KxPRIMM_TRANSFORMABOUTCOG, 0, 0, &r);
    expectNear(toAbs(p, vec(1, 0, 0)), vec(6, 0, 0)); // pure translation: nothing changes
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    KxMxScale(&r.matrix, 2, 2, 2);
    KxSendMsgA3(p, KxPRIMM_TRANSFORMABOUTCOG, 0, 0, &r);
    expectNear(toAbs(p, vec(0, 0, 0)), vec(5, 0, 0));
    expectNear(toAbs(p, vec(1, 0, 0)), vec(7, 0, 0));
}

TEST_F(SceneTest, XformSetSpaceMakesTheFrameTheGivenSystem) {
    void* parent = keep(level("parent"));
    void* p = probe();
    ASSERT_EQ(KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, p), 1);
    KxVECTOR t = vec(10, 0, 0);
    KxSendMsgA3(parent, KxPRIMM_TRANSLATE, 0, 0, &t);
    KxCOORDSYS s{vec(4, 5, 6), vec(0, 2, 0), vec(-2, 0, 0), vec(0, 0, 2)};
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_SETSPACE, 0, 0, &s), ptr(p));
    KxCOORDSYS got = objectSpace(p);
    expectNear(got.origin, s.origin);
    expectNear(got.xaxis, s.xaxis);
    expectNear(got.yaxis, s.yaxis);
    expectNear(got.zaxis, s.zaxis);
}

TEST_F(SceneTest, XformResetComponentsKeepsScaleOnly) {
    // Rotated 90 degrees about z, scaled by 2, moved: bits 0x40 | 0x100 leave axes (2,0,0),(0,2,0),(0,0,2).
    void* p = keep(probe());
    KxVECTOR s = vec(2, 2, 2), t = vec(3, 4, 5), o = vec(0, 0, 0), z = vec(0, 0, 1);
    KxSetAttrs(p, KxPRIMA_MatrixScale, &s, KxTAG_END);
    double quarter = std::acos(-1.0) / 2;
    KxSendMsgA3(p, KxPRIMM_ROTATE, ptr(&o), ptr(&z), &quarter);
    KxSendMsgA3(p, KxPRIMM_TRANSLATE, 0, 0, &t);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_RESETTRANSFORMATIONCOMPONENTS, 0, 0, KxArgWord(0x140)), 1);
    KxCOORDSYS got = objectSpace(p);
    expectNear(got.origin, vec(0, 0, 0));
    expectNear(got.xaxis, vec(2, 0, 0));
    expectNear(got.yaxis, vec(0, 2, 0));
    expectNear(got.zaxis, vec(0, 0, 2));
}

TEST_F(SceneTest, XformResetSkewKeepsLengthsAndRotation) {
    void* p = keep(probe());
    KxCOORDSYS skewed{vec(1, 0, 0), vec(2, 0, 0), vec(1, 3, 0), vec(0, 0, 1)};
    KxSendMsgA3(p, KxPRIMM_SETSPACE, 0, 0, &skewed);
    KxSendMsgA3(p, KxPRIMM_RESETTRANSFORMATIONCOMPONENTS, 0, 1, KxArgWord(0x200));
    KxCOORDSYS got = objectSpace(p);
    expectNear(got.origin, vec(1, 0, 0));
    EXPECT_NEAR(VLen(&got.xaxis), 2, 1e-9);
    EXPECT_NEAR(VLen(&got.yaxis), std::sqrt(10.0), 1e-9);
    EXPECT_NEAR(VLen(&got.zaxis), 1, 1e-9);
    EXPECT_NEAR(PMul(&got.xaxis, &got.yaxis), 0, 1e-9);
    EXPECT_NEAR(PMul(&got.xaxis, &got.zaxis), 0, 1e-9);
}

TEST_F(SceneTest, XformBoxCentreAndOrientedBoxFollowTheBox) {
    void* p = keep(probe());
    KxVECTOR s = vec(2, 2, 2), t = vec(1, 0, 0);
    KxSetAttrs(p, KxPRIMA_MatrixScale, &s, KxTAG_END);
    KxSendMsgA3(p, KxPRIMM_TRANSLATE, 0, 0, &t);
    double b[6] = {};
    KxSendMsgA3(p, KxPRIMM_BOUNDINGBOX, 0, 0, b);
    KxCOORDSYS obb{};
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_GETORIENTEDBB, 0, 0, &obb), 1);
    expectNear(obb.origin, vec(1 + 2 * b[0], 2 * b[2], 2 * b[4]));
    expectNear(obb.xaxis, vec(2 * (b[1] - b[0]), 0, 0));
    expectNear(obb.yaxis, vec(0, 2 * (b[3] - b[2]), 0));
    expectNear(obb.zaxis, vec(0, 0, 2 * (b[5] - b[4])));
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_SETSPACETOCOG, 0, 0, nullptr), ptr(p));
    KxCOORDSYS got = objectSpace(p);
    expectNear(got.origin, vec(1 + (b[0] + b[1]), b[2] + b[3], b[4] + b[5]));
    expectNear(got.xaxis, vec(2, 0, 0));
}

TEST_F(SceneTest, XformDropMovesInTheViewPlaneOrAlmostAllTheWay) {
    KxCOORDSYS view{vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1)};
    KxVECTOR at = vec(5, 6, 7);
    struct Case {
        int32_t depth;
        KxVECTOR want;
    } cases[] = {{0, vec(5, 6, 0)}, {1, vec(5 * 0.9999, 6 * 0.9999, 7 * 0.9999)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        void* p = probe();
        KxTagItem tags[] = {{KxPRIMA_DropMoveDepth, 0, c.depth}, {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_DROPACTIONS, ptr(&at), ptr(&view), tags), 1);
        expectNear(toAbs(p, vec(0, 0, 0)), c.want);
        KxObjectDelete(p);
    }
}

TEST_F(SceneTest, XformTextureMatrixConcatenatesAndNamesItsComponents) {
    void* p = keep(probe());
    KxMATRIX m;
    KxMxTranslate(&m, 1, 2, 3);
    rec().changes.clear();
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_TRANSFORMTEXTURE, 0, 0, &m), 1);
    KxMxScale(&m, 2, 2, 2);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_TRANSFORMTEXTURE, 0, 0, &m), 1);
    KxMATRIX* tex = nullptr;
    KxGetAttrs(p, KxPRIMVA_TextureMatrix, &tex, KxTAG_END);
    ASSERT_NE(tex, nullptr);
    KxVECTOR q = vec(1, 1, 1);
    KxMxFTransform(&q, tex);
    expectNear(q, vec(3, 4, 5)); // texture times M: the scale acts first
    ASSERT_EQ(rec().changes.size(), 2u);
    EXPECT_EQ(rec().changes[0],
              (std::vector<uint32_t>{KxPRIMA_TextureMatrixTranslate, KxPRIMA_TextureMatrixScale,
                                     KxPRIMA_TextureMatrixRotate, KxPRIMA_TextureMatrixSkew}));
    // The object's own placement is untouched.
    expectNear(toAbs(p, vec(1, 1, 1)), vec(1, 1, 1));
}

TEST_F(SceneTest, XformVectorTagsAreStoredInObjectSpace) {
    void* p = keep(probe());
    KxVECTOR s = vec(2, 2, 2), t = vec(1, 0, 0);
    KxSetAttrs(p, KxPRIMA_MatrixScale, &s, KxTAG_END);
    KxSendMsgA3(p, KxPRIMM_TRANSLATE, 0, 0, &t);
    struct Case {
        const char* type;
        KxVECTOR abs, stored;
    } cases[] = {{"Ptst", vec(5, 2, 0), vec(2, 1, 0)}, {"Dtst", vec(4, 2, 0), vec(2, 1, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        KxVECTOR given = c.abs;
        KxSendMsgA3(p, KxTTM_SETVTAG, ptr(c.type), 0, &given);
        expectNear(given, c.abs); // the caller's value is not changed
        uint32_t id =
            (uint32_t(uint8_t(c.type[0])) << 24) | (uint32_t('t') << 16) | (uint32_t('s') << 8) | 't';
        KxVECTOR got{};
        KxGetAttrs(p, id, &got, KxTAG_END); // getting carries it back to absolute space
        expectNear(got, c.abs);
        KxVECTOR back{};
        EXPECT_EQ(KxSendMsgA3(p, KxTTM_GETVTAG, ptr(c.type), 0, &back), 1);
        expectNear(back, c.abs);
    }
    KxCOORDSYS cs{vec(3, 0, 0), vec(2, 0, 0), vec(0, 2, 0), vec(0, 0, 2)}, back{};
    KxSendMsgA3(p, KxTTM_SETCSTAG, ptr("Ytst"), 0, &cs);
    KxSendMsgA3(p, KxTTM_GETCSTAG, ptr("Ytst"), 0, &back);
    expectNear(back.origin, cs.origin);
    expectNear(back.xaxis, cs.xaxis);
    expectNear(back.zaxis, cs.zaxis);
    // Without a matrix the stored object-space values come back as they are.
    KxSetAttrs(p, KxPRIMA_Space, nullptr, KxTAG_END);
    for (const Case& c : cases) {
        uint32_t id =
            (uint32_t(uint8_t(c.type[0])) << 24) | (uint32_t('t') << 16) | (uint32_t('s') << 8) | 't';
        KxVECTOR raw{};
        KxGetAttrs(p, id, &raw, KxTAG_END);
        expectNear(raw, c.stored);
    }
}

TEST_F(SceneTest, XformDirectionToParentIgnoresTranslation) {
    void* p = keep(probe());
    KxVECTOR s = vec(2, 3, 4), t = vec(9, 9, 9);
    KxSetAttrs(p, KxPRIMA_MatrixScale, &s, KxTAG_END);
    KxSendMsgA3(p, KxPRIMM_TRANSLATE, 0, 0, &t);
    KxVECTOR d = vec(1, 1, 1);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, &d), ptr(&d));
    expectNear(d, vec(2, 3, 4));
}

} // namespace
} // namespace scenetest
