// Raytrace surface class: mask and bounding sphere, trims and acceptance, flags, view data, derivatives,
// caches, class attributes and the tag stream.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "kx/kxmath.h"
#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"
#include "surftest.h"

namespace {

// A volume holding the points whose x (or, with axis 1, y) lies in [lo, hi].
constexpr uint32_t surfSlabClass = 900612;
struct SurfSlab {
    double lo, hi;
    int32_t axis;
    int32_t transforms;
};
KxClass* surfSlabCl = nullptr;
int64_t surfSlabDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* s = static_cast<SurfSlab*>(KxInstData(cl, obj));
    if (method == KxFROM_ISINSIDE) {
        auto* p = static_cast<const KxVECTOR*>(args);
        double c = s->axis ? p->y : p->x;
        return c >= s->lo && c <= s->hi ? 1 : 0;
    }
    if (method == KxRM_TRANSFORM) {
        s->transforms++;
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class SurfClassTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterFrLevelClass(app_), 1);
        surfSlabCl = KxClassCreate(int32_t(KxCLID_FROBJECT), surfSlabClass, surfSlabDispatcher,
                                   int32_t(sizeof(SurfSlab)), KxRCA_Name, "surfslab", KxTAG_END);
        ASSERT_NE(surfSlabCl, nullptr);
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_DataOffset, &offset_, KxTAG_END);
    }
    void* slab(double lo, double hi, int32_t axis = 0) {
        void* o = KxAltObjectCreate(surfSlabClass, &arena_.alloc, KxTAG_END);
        auto* s = static_cast<SurfSlab*>(KxInstData(surfSlabCl, o));
        *s = {lo, hi, axis, 0};
        return o;
    }
    void* plain(KxTagItem* extra = nullptr) {
        KxTagItem tags[] = {{KxTAG_MORE, 0, reinterpret_cast<intptr_t>(extra)}, {KxTAG_END, 0, 0}};
        return KxAltObjectCreateA(KxCLID_SURFACE, &arena_.alloc, extra ? tags : nullptr);
    }
    // Runs the trim function on a candidate at point (x, y, 0) with parameters uv.
    intptr_t candidate(void* surf, double x, double y, double u = 0, double v = 0) {
        SurfTestRay r({x, y, -1}, {0, 0, 1});
        r.ray.accept = surfTestAcceptAll;
        r.ray.scratch->dist = 1;
        r.ray.scratch->uv = {u, v, 0};
        return KxSurfTrimHit(surf, offset_, &r.ray);
    }
    int32_t offset_ = 0;
};

TEST_F(SurfClassTest, BoxMaskAroundTheBoundingSphere) {
    void* ball = surfTestBall(&arena_, {1, 2, 3}, 0.5);
    ASSERT_NE(ball, nullptr);
    int32_t count = 0;
    KxVECTOR buffer[8]{};
    KxVECTOR* mask = buffer;
    KxGetAttrs(ball, KxSURFA_MaskPoints, &count, KxSURFA_Mask, &mask, KxTAG_END);
    EXPECT_EQ(count, 8);
    ASSERT_EQ(mask, buffer);
    EXPECT_DOUBLE_EQ(buffer[0].x, 0.5);
    EXPECT_DOUBLE_EQ(buffer[0].y, 1.5);
    EXPECT_DOUBLE_EQ(buffer[0].z, 2.5);
    EXPECT_DOUBLE_EQ(buffer[6].x, 1.5);
    EXPECT_DOUBLE_EQ(buffer[6].z, 3.5);
    // Unbounded: no mask.
    double big = 2e9;
    KxSetAttrs(ball, KxSTBALLA_Radius, &big, KxTAG_END);
    mask = buffer;
    KxGetAttrs(ball, KxSURFA_Mask, &mask, KxTAG_END);
    EXPECT_EQ(mask, nullptr);
    // A class that answers neither radius nor centre.
    void* s = plain();
    double radius = 0;
    KxVECTOR cog{9, 9, 9};
    mask = buffer;
    KxGetAttrs(s, KxSURFA_Radius, &radius, KxSURFA_Cog, &cog, KxSURFA_Mask, &mask, KxTAG_END);
    EXPECT_EQ(radius, 1e10);
    EXPECT_EQ(cog.x, 0);
    EXPECT_EQ(mask, nullptr);
}

TEST_F(SurfClassTest, OwnMaskRaisesTheMaximumAndIsKept) {
    KxVECTOR pts[20];
    for (int i = 0; i < 20; i++) pts[i] = {double(i % 2 ? 2 : -2), double(i), 0};
    KxTagItem tags[] = {{KxSURFA_Mask, 0, reinterpret_cast<intptr_t>(pts)}, {KxSURFA_MaskPoints, 0, 20},
                        {KxTAG_END, 0, 0}};
    void* s = plain(tags);
    ASSERT_NE(s, nullptr);
    int32_t maxPoints = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxMaskPoints, &maxPoints, KxTAG_END);
    EXPECT_GE(maxPoints, 20);
    KxVECTOR* mask = nullptr;
    int32_t count = 0;
    KxGetAttrs(s, KxSURFA_Mask, &mask, KxSURFA_MaskPoints, &count, KxTAG_END);
    ASSERT_NE(mask, nullptr);
    EXPECT_NE(mask, pts); // an own copy
    EXPECT_EQ(count, 20);
    KxVECTOR other[3]{};
    KxSetAttrs(s, KxSURFA_Mask, other, KxSURFA_MaskPoints, 3, KxTAG_END);
    KxGetAttrs(s, KxSURFA_MaskPoints, &count, KxTAG_END);
    EXPECT_EQ(count, 20);
    // Bounding sphere from the mask.
    double r = 0;
    KxVECTOR c{};
    EXPECT_NE(KxSendMsgA3(s, KxSURFM_GETCOGRAD, reinterpret_cast<intptr_t>(&r), 0, &c), 0);
    EXPECT_NEAR(c.y, 9.5, 1e-12);
    EXPECT_NEAR(r, std::sqrt(4 + 9.5 * 9.5), 1e-12);
    // Transform moves the mask points.
    KxMATRIX m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
    m.m[3] = 10;
    EXPECT_EQ(KxSendMsgA3(s, KxRM_TRANSFORM, 0, 0, &m), 1);
    KxGetAttrs(s, KxSURFA_Mask, &mask, KxTAG_END);
    EXPECT_DOUBLE_EQ(mask[0].x, 8);
}

TEST_F(SurfClassTest, RefusedMaskCopyFailsTheCreation) {
    KxVECTOR pts[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    KxTagItem tags[] = {{KxSURFA_Mask, 0, reinterpret_cast<intptr_t>(pts)}, {KxSURFA_MaskPoints, 0, 4},
                        {KxTAG_END, 0, 0}};
    arena_.refuseAfter = int32_t(arena_.blocks.size()) + 1; // the object, not its mask
    EXPECT_EQ(plain(tags), nullptr);
    arena_.refuseAfter = -1;
    EXPECT_NE(plain(tags), nullptr);
}

TEST_F(SurfClassTest, MaskWithoutAllocatorIsFreedWithTheObject) {
    KxVECTOR pts[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    void* s = keep(KxObjectCreate(KxCLID_SURFACE, KxSURFA_Mask, pts, KxSURFA_MaskPoints, 4, KxTAG_END));
    ASSERT_NE(s, nullptr); // freed at teardown: the sanitizer run sees a leak otherwise
}

TEST_F(SurfClassTest, TwoAddedObjectsMakeAnIntersection) {
    void* s = plain();
    ASSERT_EQ(KxSendMsgA3(s, KxFRHM_ADDOBJECT, reinterpret_cast<intptr_t>(&arena_.alloc), 0, slab(0, 2)), 1);
    ASSERT_EQ(KxSendMsgA3(s, KxFRHM_ADDOBJECT, reinterpret_cast<intptr_t>(&arena_.alloc), 0, slab(1, 3)), 1);
    void* trim = nullptr;
    KxGetAttrs(s, KxSURFA_Trim, &trim, KxTAG_END);
    ASSERT_TRUE(KxObjectIsOfKind(trim, KxCLID_FRLEVEL));
    struct {
        double x;
        intptr_t kept;
    } cases[] = {{-0.5, 0}, {0.5, 0}, {1.5, 1}, {2.5, 0}, {3.5, 0}};
    for (auto c : cases) EXPECT_EQ(candidate(s, c.x, 0), c.kept) << c.x;
}

TEST_F(SurfClassTest, UVTrimsCombineByTheTrimOperation) {
    // Two slabs in u: [0, 2] and [1, 3].
    struct {
        int32_t op;
        intptr_t kept[4]; // at u = 0.5, 1.5, 2.5, 3.5
    } cases[] = {
        {0, {1, 0, 1, 0}}, // exclusive or
        {1, {0, 1, 0, 0}}, // intersection
        {2, {1, 1, 1, 0}}, // union
    };
    for (auto c : cases) {
        KxTagItem tags[] = {{KxSURFA_TrimOperation, 0, c.op}, {KxTAG_END, 0, 0}};
        void* s = plain(tags);
        KxTagItem uv[] = {{KxFRHA_UVTrim, 0, 1}, {KxTAG_END, 0, 0}};
        auto a = reinterpret_cast<intptr_t>(&arena_.alloc);
        ASSERT_EQ(KxSendMsgA3(s, KxFRHM_ADDTRIM, a, reinterpret_cast<intptr_t>(slab(0, 2)), uv), 1);
        ASSERT_EQ(KxSendMsgA3(s, KxFRHM_ADDTRIM, a, reinterpret_cast<intptr_t>(slab(1, 3)), uv), 1);
        double us[] = {0.5, 1.5, 2.5, 3.5};
        for (int i = 0; i < 4; i++) EXPECT_EQ(candidate(s, 100, 100, us[i], 0), c.kept[i]) << c.op << " " << us[i];
    }
}

TEST_F(SurfClassTest, InvertedUVTrimKeepsWhatLiesOutside) {
    KxTagItem tags[] = {{KxSURFA_InvertUVTrim, 0, 1}, {KxTAG_END, 0, 0}};
    void* s = plain(tags);
    KxTagItem uv[] = {{KxFRHA_UVTrim, 0, 1}, {KxTAG_END, 0, 0}};
    ASSERT_EQ(KxSendMsgA3(s, KxFRHM_ADDTRIM, 0, reinterpret_cast<intptr_t>(slab(0, 1)), uv), 1);
    EXPECT_EQ(candidate(s, 0, 0, 0.5, 0), 0);
    EXPECT_EQ(candidate(s, 0, 0, 1.5, 0), 1);
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETFLAGS, 0, 0, nullptr) & KxSURFF_INVERTUVTRIM, KxSURFF_INVERTUVTRIM);
}

TEST_F(SurfClassTest, UVTrimStickingOutBecomesAnEmptyVolume) {
    if (!KxRegisterVolumeEmptyClass(app_)) GTEST_SKIP() << "no empty volume class";
    void* s = plain();
    KxVECTOR lo{-1, 0, 0}, hi{0.5, 1, 0};
    KxTagItem uv[] = {{KxFRHA_UVTrim, 0, 1},
                      {KxFRHA_OptimizeDimensions, 0, 1},
                      {KxFRHA_BBoxMin, 0, reinterpret_cast<intptr_t>(&lo)},
                      {KxFRHA_BBoxMax, 0, reinterpret_cast<intptr_t>(&hi)},
                      {KxTAG_END, 0, 0}};
    void* given = slab(0, 1);
    ASSERT_EQ(KxSendMsgA3(s, KxFRHM_ADDTRIM, reinterpret_cast<intptr_t>(&arena_.alloc),
                          reinterpret_cast<intptr_t>(given), uv),
              1);
    // Not a 3D trim; the UV slot holds a new empty volume, not the slab.
    void* trim = reinterpret_cast<void*>(1);
    KxGetAttrs(s, KxSURFA_Trim, &trim, KxTAG_END);
    EXPECT_EQ(trim, nullptr);
    auto* d = KxSurfDataOf(s, offset_);
    ASSERT_NE(d->uvTrim, nullptr);
    EXPECT_NE(d->uvTrim, given);
    EXPECT_TRUE(KxObjectIsOfKind(d->uvTrim, KxCLID_VEMPTY));
    // Within the range the trim is kept as given.
    void* s2 = plain();
    hi.x = 0.5;
    lo.x = 0.1;
    ASSERT_EQ(KxSendMsgA3(s2, KxFRHM_ADDTRIM, reinterpret_cast<intptr_t>(&arena_.alloc),
                          reinterpret_cast<intptr_t>(given), uv),
              1);
    EXPECT_EQ(KxSurfDataOf(s2, offset_)->uvTrim, given);
}

TEST_F(SurfClassTest, BoolOpSetsFlagsAndNeverClears) {
    void* s = plain();
    EXPECT_EQ(KxSendMsgA3(s, KxFRHM_BOOLOP, 0, 0x081, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETHOLLOWNESS, 0, 0, nullptr), 0x40);
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_NOSHADOWS, 0, 0, nullptr), 0x10);
    KxSendMsgA3(s, KxFRHM_BOOLOP, 0, 0x010, nullptr);
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETHOLLOWNESS, 0, 0, nullptr), 0x40);
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETFLAGS, 0, 0, nullptr), 0x40 | 0x10 | 0x02);
    struct {
        uint32_t boolFlag;
        int64_t bit;
    } table[] = {{0x020, 0x04}, {0x040, 0x08}, {0x100, 0x80}, {0x002, 0}, {0x004, 0}, {0x008, 0}};
    for (auto t : table) {
        void* o = plain();
        KxSendMsgA3(o, KxFRHM_BOOLOP, 0, t.boolFlag, nullptr);
        EXPECT_EQ(KxSendMsgA3(o, KxSURFM_GETFLAGS, 0, 0, nullptr), t.bit) << t.boolFlag;
    }
}

TEST_F(SurfClassTest, FlagAttributesSetAndClear) {
    struct {
        uint32_t tag;
        int64_t bit;
    } table[] = {{KxFRHA_CameraInvisible, 0x02}, {KxFRHA_ReflectionInvisible, 0x04},
                 {KxFRHA_ShadowInvisible, 0x08}, {KxFRHA_NoShadows, 0x10},
                 {KxFRHA_NoPhotons, 0x80},       {KxSURFA_InvertNormal, 0x20}};
    for (auto t : table) {
        void* s = plain();
        EXPECT_EQ(KxSetAttrs(s, t.tag, 1, KxTAG_END), 0);
        EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETFLAGS, 0, 0, nullptr), t.bit);
        int32_t got = -1;
        KxGetAttrs(s, t.tag, &got, KxTAG_END);
        EXPECT_EQ(got, t.tag == KxSURFA_InvertNormal ? 0x20 : 1);
        KxSetAttrs(s, t.tag, 0, KxTAG_END);
        EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETFLAGS, 0, 0, nullptr), 0);
    }
    void* s = plain();
    KxSendMsgA3(s, KxSURFM_SETEXTFLAGS, 0, 0, KxArgWord(0x12345));
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETEXTFLAGS, 0, 0, nullptr), 0x2345);
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_SETEXTOFFSET, 0, 0, KxArgWord(77)), reinterpret_cast<intptr_t>(s));
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_GETEXTOFFSET, 0, 0, nullptr), 77);
    int32_t complexity = 0;
    void* parent = reinterpret_cast<void*>(0x1234);
    KxSetAttrs(s, KxSURFA_Parent, parent, KxTAG_END);
    void* got = nullptr;
    KxGetAttrs(s, KxSURFA_Complexity, &complexity, KxFRHA_Parent, &got, KxTAG_END);
    EXPECT_EQ(complexity, 2);
    EXPECT_EQ(got, parent);
}

TEST_F(SurfClassTest, ViewDataLowerBounds) {
    void* ball = surfTestBall(&arena_, {0, 0, 10}, 1);
    KxSurfViewData data{};
    EXPECT_EQ(KxSendMsgA3(ball, KxSURFM_INITPOSDATA, 0, reinterpret_cast<intptr_t>(&data), nullptr), 1);
    EXPECT_DOUBLE_EQ(data.minDist, 9);
    data = {};
    KxSendMsgA3(ball, KxSURFM_INITAXDATA, 0, reinterpret_cast<intptr_t>(&data), nullptr);
    EXPECT_DOUBLE_EQ(data.minDist, 9);
    KxVECTOR light{0, 0, 14};
    KxTagItem tags[] = {{KxSURFA_ViewPos, 0, reinterpret_cast<intptr_t>(&light)}, {KxTAG_END, 0, 0}};
    data = {};
    KxSendMsgA3(ball, KxSURFM_INITSHADOWDATA, 0, reinterpret_cast<intptr_t>(&data), tags);
    EXPECT_DOUBLE_EQ(data.minDist, 3);
    // The view origin inside the bounding sphere leaves minDist at 0.
    void* around = surfTestBall(&arena_, {0, 0, 0.5}, 1);
    data = {};
    KxSendMsgA3(around, KxSURFM_INITPOSDATA, 0, reinterpret_cast<intptr_t>(&data), nullptr);
    EXPECT_EQ(data.minDist, 0);
    // Sizes.
    EXPECT_EQ(KxSendMsgA3(ball, KxSURFM_QUERYPOSDATA, 0, 0, nullptr), int64_t(sizeof(KxSurfViewData)));
    EXPECT_EQ(KxSendMsgA3(ball, KxSURFM_QUERYSHADOWDATA, 0, 0, nullptr), int64_t(sizeof(KxSurfViewData)));
}

TEST_F(SurfClassTest, EvaluationDefaults) {
    void* s = plain();
    KxVECTOR uv{5, 5, 5};
    SurfTestRay r;
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_EVALUATEUV, reinterpret_cast<intptr_t>(&r.ray), 0, &uv), 1);
    EXPECT_EQ(uv.x, 0);
    EXPECT_EQ(uv.z, 0);
    EXPECT_EQ(KxSendMsgA3(s, KxSURFM_CAMERAINFO, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(s, KxFRBOM_CHANNELLINK, 0, 0, nullptr), reinterpret_cast<intptr_t>(s));
}

// A stand-in ray sample: value pointers at the channel indices (byte offsets).
struct SurfFakeSample {
    alignas(8) unsigned char bytes[4096]{};
    KxVECTOR values[2]{};
    void bind(int32_t index, KxVECTOR* v) { *reinterpret_cast<KxVECTOR**>(bytes + index) = v; }
};

TEST_F(SurfClassTest, EvaluatedNormalTurnsWithInvertNormal) {
    auto index = [](uint32_t clid) {
        return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
    };
    int32_t ni = index(KxCLID_NORMALCHANNEL), ci = index(KxCLID_ASCCHANNEL);
    ASSERT_GT(ni, 0);
    ASSERT_GT(ci, 0);
    ASSERT_LT(ni + 8, 4096);
    ASSERT_LT(ci + 8, 4096);
    for (int32_t invert : {0, 1}) {
        void* ball = surfTestBall(&arena_, {0, 0, 5}, 1);
        KxSetAttrs(ball, KxSURFA_InvertNormal, invert, KxTAG_END);
        SurfTestRay r;
        r.ray.accept = surfTestAcceptAll;
        ASSERT_NE(KxSendMsgA3(ball, KxSURFM_RAYHIT, 0, 0, &r.ray), 0);
        r.swap();
        EXPECT_DOUBLE_EQ(r.ray.best->dist, 4);
        SurfFakeSample sample;
        sample.bind(ni, &sample.values[0]);
        sample.bind(ci, &sample.values[1]);
        EXPECT_EQ(KxSendMsgA3(ball, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&r.ray), 0,
                              sample.bytes),
                  1);
        EXPECT_DOUBLE_EQ(sample.values[0].z, invert ? 1 : -1);
        EXPECT_DOUBLE_EQ(sample.values[1].z, 4);
    }
}

TEST_F(SurfClassTest, DerivativeOffsetsArePerpendicularToTheNormal) {
    auto index = [](uint32_t clid) {
        return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
    };
    int32_t ni = index(KxCLID_NORMALCHANNEL), ci = index(KxCLID_ASCCHANNEL);
    struct {
        KxVECTOR n;
    } cases[] = {{{0, 1, 0}}, {{1, 0, 0}}, {{0, 0, -1}}, {{0.6, 0, 0.8}}, {{0.48, 0.6, 0.64}}};
    void* s = plain();
    for (auto c : cases) {
        SurfTestRay r;
        r.ray.deriveStep = 1e-3;
        SurfFakeSample a, b;
        KxVECTOR n = c.n, n2{};
        a.bind(ni, &n);
        a.bind(ci, &a.values[1]);
        b.bind(ni, &n2);
        b.bind(ci, &b.values[1]);
        a.values[1] = b.values[1] = {1, 2, 3};
        EXPECT_EQ(KxSendMsgA3(s, KxSURFM_EVALUATEDERIVATE, reinterpret_cast<intptr_t>(&r.ray),
                              reinterpret_cast<intptr_t>(a.bytes), b.bytes),
                  reinterpret_cast<intptr_t>(s));
        KxVECTOR t{a.values[1].x - 1, a.values[1].y - 2, a.values[1].z - 3};
        KxVECTOR u{b.values[1].x - 1, b.values[1].y - 2, b.values[1].z - 3};
        EXPECT_NEAR(t.x * n.x + t.y * n.y + t.z * n.z, 0, 1e-15);
        EXPECT_NEAR(u.x * n.x + u.y * n.y + u.z * n.z, 0, 1e-15);
        EXPECT_NEAR(std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z), 1e-3, 1e-12);
        EXPECT_NEAR(std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z), 1e-3, 1e-12);
        EXPECT_NEAR(t.x * u.x + t.y * u.y + t.z * u.z, 0, 1e-15);
    }
}

// A cache class counting what it is asked.
constexpr uint32_t surfCacheClassId = 900613;
int32_t surfCacheAllocs = 0, surfCacheFrees = 0, surfCacheInits = 0;
int64_t surfCacheDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    static int32_t entry = 0;
    switch (method) {
    case KxSURFCM_ALLOCCACHE: surfCacheAllocs++; return reinterpret_cast<intptr_t>(&entry);
    case KxSURFCM_FREECACHE: surfCacheFrees++; return 1;
    case KxSURFCM_INITCACHE: surfCacheInits += int32_t(p1); return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

TEST_F(SurfClassTest, CachesWithoutAndWithCacheClasses) {
    KxTagItem tags[] = {{KxSURFA_Allocator, 0, reinterpret_cast<intptr_t>(&arena_.alloc)}, {KxTAG_END, 0, 0}};
    auto** caches = reinterpret_cast<void**>(KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_CREATECACHE, 0, 0, tags));
    ASSERT_NE(caches, nullptr);
    EXPECT_EQ(caches[0], nullptr);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_RESETCACHE, 1, 0, nullptr), 0);
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_SURFACE), surfCacheClassId, surfCacheDispatcher, 0, KxRCA_Name,
                            "surfcache", KxTAG_END),
              nullptr);
    surfCacheAllocs = surfCacheFrees = surfCacheInits = 0;
    // Eleven registrations grow the table past its first ten entries.
    for (int i = 1; i <= 11; i++)
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_REGISTERCACHECLASS, 0, 0, KxArgWord(surfCacheClassId)), i);
    caches = reinterpret_cast<void**>(KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_CREATECACHE, 0, 0, tags));
    ASSERT_NE(caches, nullptr);
    EXPECT_EQ(surfCacheAllocs, 11);
    EXPECT_EQ(caches[0], nullptr);
    EXPECT_NE(caches[11], nullptr);
    KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_RESETCACHE, 1, 0, caches);
    EXPECT_EQ(surfCacheInits, 11);
    KxSendClassMsgA3(KxCLID_SURFACE, KxSURFCM_DELETECACHE, 0, 0, caches);
    EXPECT_EQ(surfCacheFrees, 11);
    int32_t gen0 = -1, gen1 = -1;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_CacheGeneration, &gen0, KxTAG_END);
    EXPECT_NE(KxSendClassMsgA3(surfCacheClassId, KxSURFCM_INCREASECACHE, 0, 0, nullptr), 0);
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_CacheGeneration, &gen1, KxTAG_END);
    EXPECT_EQ(gen1, gen0 + 1);
}

TEST_F(SurfClassTest, ClassAttributes) {
    int32_t pos = 0, ax = 0, sh = 0, hit = 0, off = 0;
    KxSurfTrimFunc trim = nullptr, orig = nullptr, axis = nullptr;
    KxGetClassAttrs(KxCLID_SURFTESTBALL, KxSURFA_PosDataSize, &pos, KxSURFA_AxDataSize, &ax, KxSURFA_ShadowDataSize,
                    &sh, KxSURFA_HitSize, &hit, KxSURFA_DataOffset, &off, KxSURFA_TrimFunc, &trim,
                    KxSURFA_OrigTrimFunc, &orig, KxSURFA_AxTrimFunc, &axis, KxTAG_END);
    EXPECT_EQ(pos, int32_t(sizeof(KxSurfViewData)));
    EXPECT_EQ(ax, pos);
    EXPECT_EQ(sh, pos);
    EXPECT_EQ(hit, int32_t(sizeof(KxRayHit)));
    EXPECT_GE(off, KxClassFind(KxCLID_SURFACE)->dataOffset);
    EXPECT_EQ(off % 8, 0); // pointers and doubles of the data are aligned
    EXPECT_EQ(KxClassFind(KxCLID_SURFACE)->totalSize % 8, 0); // and so are the subclasses' data
    EXPECT_EQ(trim, &KxSurfTrimHit);
    EXPECT_EQ(orig, &KxSurfOrigTrimHit);
    EXPECT_EQ(axis, &KxSurfAxTrimHit);
    // Maxima only rise.
    struct {
        uint32_t tag;
    } maxima[] = {{KxSURFA_MaxMaskPoints}, {KxSURFA_MaxViewDataSize}, {KxSURFA_MaxHitSize}, {KxSURFA_CacheGeneration}};
    for (auto m : maxima) {
        int32_t before = 0, after = 0;
        KxGetClassAttrs(KxCLID_SURFACE, m.tag, &before, KxTAG_END);
        KxSetClassAttrs(KxCLID_SURFACE, m.tag, before + 100, KxTAG_END);
        KxSetClassAttrs(KxCLID_SURFACE, m.tag, before + 50, KxTAG_END);
        KxGetClassAttrs(KxCLID_SURFACE, m.tag, &after, KxTAG_END);
        EXPECT_EQ(after, before + 100) << m.tag;
    }
    double acc = 0, set = 1e-6;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_DerivationAccuracy, &acc, KxTAG_END);
    EXPECT_EQ(acc, 1e-8);
    KxSetClassAttrs(KxCLID_SURFACE, KxSURFA_DerivationAccuracy, &set, KxTAG_END);
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_DerivationAccuracy, &acc, KxTAG_END);
    EXPECT_EQ(acc, 1e-6);
    KxSetClassAttrs(KxCLID_SURFACE, KxFRSURFA_RenderClass, 147, KxTAG_END);
    void* s = plain();
    EXPECT_EQ(KxSendMsgA3(s, KxFRSURFM_ISRENDERCLASS, 0, 0, KxArgWord(147)), 1);
    EXPECT_EQ(KxSendMsgA3(s, KxFRSURFM_ISRENDERCLASS, 0, 0, KxArgWord(742)), 0);
    int32_t rc = 0;
    KxGetClassAttrs(KxCLID_SURFTESTBALL, KxFRSURFA_RenderClass, &rc, KxTAG_END);
    EXPECT_EQ(rc, 147);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(SurfClassTest, BallAnswersEveryHitVariant) {
    void* ball = surfTestBall(&arena_, {0, 0, 5}, 1);
    struct {
        uint32_t method;
        KxVECTOR origin;
        double dist;
    } cases[] = {{KxSURFM_RAYHIT, {0, 0, 1}, 3},      {KxSURFM_RAYHITOPT, {0, 0, 0}, 4},
                 {KxSURFM_RAYHITOPTM, {0, 0, 0}, 4},  {KxSURFM_AXHITOPT, {0.6, 0, 0}, 4.2},
                 {KxSURFM_LIGHTHIT, {0, 0, -1}, 5},   {KxSURFM_LIGHTHITOPT, {0, 0, 0}, 4}};
    for (auto c : cases) {
        SurfTestRay r(c.origin, {0, 0, 1});
        r.ray.accept = surfTestAcceptAll;
        ASSERT_NE(KxSendMsgA3(ball, c.method, 0, 0, &r.ray), 0) << c.method;
        EXPECT_NEAR(r.ray.scratch->dist, c.dist, 1e-12) << c.method;
        EXPECT_NEAR(r.ray.scratch->point.z, c.origin.z + c.dist, 1e-12) << c.method;
    }
}

TEST_F(SurfClassTest, RenderThreadsShareOneSurface) {
    // Hits and trims only read the surface: four threads with their own rays get the answers of one.
    void* ball = surfTestBall(&arena_, {0, 0, 5}, 2);
    ASSERT_EQ(KxSendMsgA3(ball, KxFRHM_ADDOBJECT, reinterpret_cast<intptr_t>(&arena_.alloc), 0, slab(-1, 1)), 1);
    auto trace = [ball](int32_t seed, std::vector<double>* out) {
        SurfTestRay r;
        r.ray.accept = surfTestAcceptAll;
        for (int32_t i = 0; i < 4000; i++) {
            double x = ((i * 37 + seed) % 400) / 100.0 - 2, y = ((i * 91) % 400) / 100.0 - 2;
            r.set({0, 0, 0}, {x / 5, y / 5, 1});
            r.ray.threadIndex = uint32_t(seed);
            out->push_back(KxSendMsgA3(ball, KxSURFM_RAYHIT, 0, 0, &r.ray) ? r.ray.scratch->dist : -1);
        }
    };
    std::vector<double> reference[4], got[4];
    for (int32_t t = 0; t < 4; t++) trace(t, &reference[t]);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 4; t++) threads.emplace_back(trace, t, &got[t]);
    for (auto& th : threads) th.join();
    int32_t hits = 0;
    for (int32_t t = 0; t < 4; t++) {
        EXPECT_EQ(got[t], reference[t]);
        for (double d : got[t]) hits += d > 0;
    }
    EXPECT_GT(hits, 1000);
}

TEST_F(SurfClassTest, TagStreamRoundTrip) {
    KxVECTOR pts[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    KxVECTOR cog{0.5, 0.25, 2};
    double radius = 3.5;
    KxTagItem tags[] = {{KxSURFA_Radius, 0, reinterpret_cast<intptr_t>(&radius)},
                        {KxSURFA_Mask, 0, reinterpret_cast<intptr_t>(pts)},
                        {KxSURFA_MaskPoints, 0, 3},
                        {KxSURFA_Cog, 0, reinterpret_cast<intptr_t>(&cog)},
                        {KxSURFA_TrimOperation, 0, 2},
                        {KxSURFA_InvertNormal, 0, 1},
                        {KxTAG_END, 0, 0}};
    SurfTestStreamState st;
    void* f = keep(surfTestStream(&st));
    ASSERT_TRUE(surfTestWriteTags(KxCLID_SURFACE, f, tags));
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_SURFACE, f, &st, &arena_.alloc, &back));
    ASSERT_EQ(back.size(), 7u);
    EXPECT_EQ(*reinterpret_cast<double*>(back[0].value), 3.5);
    EXPECT_EQ(reinterpret_cast<KxVECTOR*>(back[1].value)[2].z, 9);
    EXPECT_EQ(back[2].value, 3);
    EXPECT_EQ(reinterpret_cast<KxVECTOR*>(back[3].value)->y, 0.25);
    EXPECT_EQ(back[4].value, 2);
    EXPECT_EQ(back[5].value, 1);
    // Every cut of the stream fails cleanly (the arena frees what was read).
    for (size_t cut = 0; cut < st.bytes.size(); cut++) {
        SurfTestStreamState part;
        part.bytes = st.bytes.substr(0, cut);
        void* pf = surfTestStream(&part);
        std::vector<KxTagItem> items;
        bool ok = surfTestReadTags(KxCLID_SURFACE, pf, &part, &arena_.alloc, &items);
        KxObjectDelete(pf);
        // A cut between two whole tags reads a shorter list; any other cut fails.
        if (ok) {
            EXPECT_LT(items.size(), 7u);
        }
    }
}

TEST_F(SurfClassTest, StreamMaskCopiesNoMoreThanItHolds) {
    // The stream says 3 mask points but 20 for the count.
    KxVECTOR pts[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    KxTagItem tags[] = {{KxSURFA_Mask, 0, reinterpret_cast<intptr_t>(pts)}, {KxSURFA_MaskPoints, 0, 3}, {KxTAG_END, 0, 0}};
    SurfTestStreamState st;
    void* f = keep(surfTestStream(&st));
    ASSERT_TRUE(surfTestWriteTags(KxCLID_SURFACE, f, tags));
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_SURFACE, f, &st, &arena_.alloc, &back));
    ASSERT_EQ(back.size(), 3u);
    back[1].value = 20;
    // Written again, the mask keeps its own three points.
    SurfTestStreamState again;
    void* fa = keep(surfTestStream(&again));
    ASSERT_TRUE(surfTestWriteTags(KxCLID_SURFACE, fa, back.data()));
    EXPECT_EQ(again.bytes.size(), st.bytes.size());
    void* s = KxAltObjectCreateA(KxCLID_SURFACE, &arena_.alloc, back.data());
    ASSERT_NE(s, nullptr);
    int32_t count = 0;
    KxGetAttrs(s, KxSURFA_MaskPoints, &count, KxTAG_END);
    EXPECT_EQ(count, 3);
    // A bad count in the stream is refused before anything is allocated.
    SurfTestStreamState bad;
    bad.bytes.assign("\xff\xff\xff\xff", 4);
    void* bf = keep(surfTestStream(&bad));
    KxTagItem item{KxSURFA_Mask, 0, 0};
    size_t blocks = arena_.blocks.size();
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_SURFACE, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(bf),
                               reinterpret_cast<intptr_t>(&arena_.alloc), &item),
              0);
    EXPECT_EQ(arena_.blocks.size(), blocks);
    EXPECT_TRUE(reported("Bad mask point count"));
}

TEST_F(SurfClassTest, ReRegistrationIsANoOp) {
    EXPECT_EQ(KxRegisterSurfClass(app_), 1);
    EXPECT_EQ(KxRegisterFrSurfClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_SURFACE);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "Raytrace Surface");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_FRSURFACE);
    EXPECT_STREQ(cl->super->hdr.name, "Rendering Geometry Item");
    EXPECT_EQ(cl->super->super->hdr.clid, KxCLID_FRHOB);
}

} // namespace
