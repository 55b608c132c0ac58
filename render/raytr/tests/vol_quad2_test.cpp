// Two- and three-axis quadric volumes: ellipsoid, elliptic cylinder, elliptic cone and elliptic
// hyperboloid inside tests, axes not at right angles, bounds, transforms, copies, SET and their tag streams.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "kx/kxconvids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxmath.h"
#include "kx/kxapp.h"
#include "kx/kxraytr.h"
#include "kxtest.h"
#include "surftest.h"

namespace {

struct Vq2Tag {
    uint32_t tag;
    int kind; // 0 value, 1 vector, 2 double
    KxVECTOR v;
    double d;
    int64_t value;
};
Vq2Tag vq2V(uint32_t tag, KxVECTOR v) {
    return {tag, 1, v, 0, 0};
}
Vq2Tag vq2D(uint32_t tag, double d) {
    return {tag, 2, {}, d, 0};
}
Vq2Tag vq2Invert() {
    return {KxFROA_Invert, 0, {}, 0, 1};
}

struct Vq2Point {
    KxVECTOR p;
    int64_t inside;
    bool boundary = false; // left out where rounding may move it
};

struct Vq2Case {
    const char* name;
    uint32_t clid;
    std::vector<Vq2Tag> tags;
    std::vector<Vq2Point> points;
};

std::vector<KxTagItem> vq2List(std::vector<Vq2Tag>& tags) {
    std::vector<KxTagItem> out;
    for (Vq2Tag& t : tags) {
        int64_t v = t.kind == 1   ? reinterpret_cast<intptr_t>(&t.v)
                    : t.kind == 2 ? reinterpret_cast<intptr_t>(&t.d)
                                  : t.value;
        out.push_back({t.tag, 0, v});
    }
    out.push_back({KxTAG_END, 0, 0});
    return out;
}

bool vq2Inverted(const Vq2Case& c) {
    for (const Vq2Tag& t : c.tags)
        if (t.tag == KxFROA_Invert) return t.value != 0;
    return false;
}

const double vq2R2 = std::sqrt(2.0);

const std::vector<Vq2Case> vq2Cases = {
    {"ellipsoid",
     KxCLID_VELLIPSOID2,
     {vq2V(KxVELL2A_Center, {0, 0, 0}), vq2V(KxVELL2A_A, {2, 0, 0}), vq2V(KxVELL2A_B, {0, 1, 0}),
      vq2V(KxVELL2A_C, {0, 0, 0.5})},
     {{{1.9, 0, 0}, 1},
      {{0, 0, 0.6}, 0},
      {{0, 0.9, 0}, 1},
      {{0, 0, 0.49}, 1},
      {{2, 0, 0}, 0, true},
      {{0, 1, 0}, 0, true},
      {{-1.9, 0, 0}, 1},
      {{1.5, 0.5, 0.25}, 0}}},
    {"ellipsoid given z, y, x",
     KxCLID_VELLIPSOID2,
     {vq2V(KxVELL2A_Center, {0, 0, 0}), vq2V(KxVELL2A_A, {0, 0, 0.5}), vq2V(KxVELL2A_B, {0, 1, 0}),
      vq2V(KxVELL2A_C, {2, 0, 0})},
     {{{1.9, 0, 0}, 1},
      {{0, 0, 0.6}, 0},
      {{0, 0.9, 0}, 1},
      {{0, 0, 0.49}, 1},
      {{2, 0, 0}, 0, true},
      {{0, 1, 0}, 0, true},
      {{-1.9, 0, 0}, 1},
      {{1.5, 0.5, 0.25}, 0}}},
    {"ellipsoid inverted",
     KxCLID_VELLIPSOID2,
     {vq2V(KxVELL2A_Center, {0, 0, 0}), vq2V(KxVELL2A_A, {2, 0, 0}), vq2V(KxVELL2A_B, {0, 1, 0}),
      vq2V(KxVELL2A_C, {0, 0, 0.5}), vq2Invert()},
     {{{1.9, 0, 0}, 0}, {{0, 0, 0.6}, 1}, {{2, 0, 0}, 1, true}}},
    // B not at right angles to A: its product needs the x component too.
    {"ellipsoid with a slanted axis",
     KxCLID_VELLIPSOID2,
     {vq2V(KxVELL2A_Center, {1, 1, 1}), vq2V(KxVELL2A_A, {2, 0, 0}), vq2V(KxVELL2A_B, {1, 1, 0}),
      vq2V(KxVELL2A_C, {0, 0, 1})},
     {{{2.9, 1, 1}, 0}, {{1, 1, 1}, 1}, {{1.5, 1.5, 1}, 1}, {{1, 1, 1.9}, 1}}},
    {"ellipsoid off the axes",
     KxCLID_VELLIPSOID2,
     {vq2V(KxVELL2A_Center, {0, 0, 0}), vq2V(KxVELL2A_A, {1, 1, 0}), vq2V(KxVELL2A_B, {-0.5, 0.5, 0}),
      vq2V(KxVELL2A_C, {0, 0, 0.25})},
     {{{0.9, 0.9, 0}, 1}, {{1.1, 1.1, 0}, 0}, {{-0.4, 0.4, 0}, 1}, {{-0.6, 0.6, 0}, 0}, {{0, 0, 0.3}, 0}}},
    {"elliptic cylinder",
     KxCLID_VCYLINDER2,
     {vq2V(KxVCYL2A_Center, {0, 0, 0}), vq2V(KxVCYL2A_A, {2, 0, 0}), vq2V(KxVCYL2A_B, {0, 1, 0})},
     {{{1.9, 0, 5}, 1}, {{0, 1.1, 0}, 0}, {{0, 0.99, -100}, 1}, {{2, 0, 0}, 0, true}, {{-1.9, 0, 1e6}, 1}}},
    {"elliptic cylinder along x off the origin",
     KxCLID_VCYLINDER2,
     {vq2V(KxVCYL2A_Center, {5, 5, 0}), vq2V(KxVCYL2A_A, {0, 1, 0}), vq2V(KxVCYL2A_B, {0, 0, 2})},
     {{{100, 5.5, 0}, 1}, {{0, 5, 1.9}, 1}, {{0, 5, 2.1}, 0}, {{0, 6.1, 0}, 0}, {{-7, 4.1, 0}, 1}}},
    {"elliptic cylinder with a slanted axis",
     KxCLID_VCYLINDER2,
     {vq2V(KxVCYL2A_Center, {0, 0, 0}), vq2V(KxVCYL2A_A, {1, 0, 0}), vq2V(KxVCYL2A_B, {1, 1, 0})},
     {{{0.9, 0, 0}, 0}, {{0.5, 0, 3}, 1}, {{0, 0, 0}, 1}}},
    {"elliptic cylinder with a second length 0",
     KxCLID_VCYLINDER2,
     {vq2V(KxVCYL2A_Center, {0, 0, 0}), vq2V(KxVCYL2A_A, {2, 0, 0}), vq2V(KxVCYL2A_B, {0, 0, 0})},
     {{{0, 0, 0}, 0}, {{0.5, 0, 0}, 0}, {{0, 0.001, 0}, 0}}},
    {"elliptic cylinder inverted",
     KxCLID_VCYLINDER2,
     {vq2V(KxVCYL2A_Center, {0, 0, 0}), vq2V(KxVCYL2A_A, {2, 0, 0}), vq2V(KxVCYL2A_B, {0, 1, 0}),
      vq2Invert()},
     {{{1.9, 0, 5}, 0}, {{0, 1.1, 0}, 1}, {{2, 0, 0}, 1, true}}},
    {"elliptic cone",
     KxCLID_VCONE2,
     {vq2V(KxVCONE2A_Center, {0, 0, 0}), vq2V(KxVCONE2A_A, {1, 0, 0}), vq2V(KxVCONE2A_B, {0, 2, 0}),
      vq2V(KxVCONE2A_C, {0, 0, 1})},
     {{{0.5, 0, 1}, 1},
      {{0.5, 0, -1}, 1},
      {{0, 1.9, 1}, 1},
      {{0, 2.1, 1}, 0},
      {{0, 0, 0}, 0, true},
      {{1.1, 0, 1}, 0},
      {{0, 0, 7}, 1}}},
    {"elliptic cone cut",
     KxCLID_VCONE2,
     {vq2V(KxVCONE2A_Center, {0, 0, 0}), vq2V(KxVCONE2A_A, {1, 0, 0}), vq2V(KxVCONE2A_B, {0, 2, 0}),
      vq2V(KxVCONE2A_C, {0, 0, 1}), vq2D(KxVCONE2A_D1, 0), vq2D(KxVCONE2A_D2, 2)},
     {{{0.5, 0, -1}, 0}, {{0.5, 0, 2.5}, 0}, {{0.5, 0, 2}, 1, true}, {{0.5, 0, 0.6}, 1}}},
    {"elliptic cone with its bounds in reverse",
     KxCLID_VCONE2,
     {vq2V(KxVCONE2A_Center, {0, 0, 0}), vq2V(KxVCONE2A_A, {1, 0, 0}), vq2V(KxVCONE2A_B, {0, 2, 0}),
      vq2V(KxVCONE2A_C, {0, 0, 1}), vq2D(KxVCONE2A_D1, 2), vq2D(KxVCONE2A_D2, 0)},
     {{{0.5, 0, -1}, 0}, {{0.5, 0, 2.5}, 0}, {{0.5, 0, 1}, 1}}},
    {"elliptic cone with only a start",
     KxCLID_VCONE2,
     {vq2V(KxVCONE2A_Center, {0, 0, 0}), vq2V(KxVCONE2A_A, {1, 0, 0}), vq2V(KxVCONE2A_B, {0, 2, 0}),
      vq2V(KxVCONE2A_C, {0, 0, 1}), vq2D(KxVCONE2A_D1, 0)},
     {{{0.5, 0, -1}, 0}, {{0.5, 0, 50}, 1}}},
    {"elliptic cone with only an end",
     KxCLID_VCONE2,
     {vq2V(KxVCONE2A_Center, {0, 0, 0}), vq2V(KxVCONE2A_A, {1, 0, 0}), vq2V(KxVCONE2A_B, {0, 2, 0}),
      vq2V(KxVCONE2A_C, {0, 0, 1}), vq2D(KxVCONE2A_D2, 2)},
     {{{0.5, 0, 2.5}, 0}, {{0.5, 0, -1}, 1}, {{0.5, 0, 2}, 1, true}}},
    {"elliptic cone with a long axis",
     KxCLID_VCONE2,
     {vq2V(KxVCONE2A_Center, {1, 2, 3}), vq2V(KxVCONE2A_A, {1, 0, 0}), vq2V(KxVCONE2A_B, {0, 1, 0}),
      vq2V(KxVCONE2A_C, {0, 0, 2})},
     {{{1.4, 2, 4}, 1}, {{1.6, 2, 4}, 0}, {{1, 2.4, 2}, 1}, {{1, 2.6, 2}, 0}}},
    {"elliptic cone inverted",
     KxCLID_VCONE2,
     {vq2V(KxVCONE2A_Center, {0, 0, 0}), vq2V(KxVCONE2A_A, {1, 0, 0}), vq2V(KxVCONE2A_B, {0, 2, 0}),
      vq2V(KxVCONE2A_C, {0, 0, 1}), vq2Invert()},
     {{{0.5, 0, 1}, 0}, {{0, 0, 0}, 1, true}, {{1.1, 0, 1}, 1}}},
    {"elliptic hyperboloid",
     KxCLID_VHYPERBOL2,
     {vq2V(KxVHYP2A_Center, {0, 0, 0}), vq2V(KxVHYP2A_A, {1, 0, 0}), vq2V(KxVHYP2A_B, {0, 2, 0}),
      vq2V(KxVHYP2A_C, {0, 0, 1})},
     {{{0.99, 0, 0}, 1},
      {{1.01, 0, 0}, 0},
      {{0, 1.99, 0}, 1},
      {{0, 2.01, 0}, 0},
      {{1.4, 0, 1}, 1},
      {{1.5, 0, 1}, 0},
      {{1.4, 0, -1}, 1},
      {{1, 0, 0}, 0, true}}},
    {"elliptic hyperboloid with a long axis",
     KxCLID_VHYPERBOL2,
     {vq2V(KxVHYP2A_Center, {0, 0, 0}), vq2V(KxVHYP2A_A, {1, 0, 0}), vq2V(KxVHYP2A_B, {0, 2, 0}),
      vq2V(KxVHYP2A_C, {0, 0, 2})},
     {{{1.4, 0, 2}, 1}, {{1.5, 0, 2}, 0}, {{0.99, 0, 0}, 1}}},
    {"elliptic hyperboloid cut",
     KxCLID_VHYPERBOL2,
     {vq2V(KxVHYP2A_Center, {0, 0, 0}), vq2V(KxVHYP2A_A, {1, 0, 0}), vq2V(KxVHYP2A_B, {0, 2, 0}),
      vq2V(KxVHYP2A_C, {0, 0, 1}), vq2D(KxVHYP2A_D1, 0), vq2D(KxVHYP2A_D2, 1)},
     {{{0, 0, -0.5}, 0}, {{0, 0, 0.5}, 1}, {{0, 0, 1}, 1, true}, {{0, 0, 1.01}, 0}, {{1.3, 0, 0.9}, 1}}},
    {"elliptic hyperboloid with its bounds in reverse",
     KxCLID_VHYPERBOL2,
     {vq2V(KxVHYP2A_Center, {0, 0, 0}), vq2V(KxVHYP2A_A, {1, 0, 0}), vq2V(KxVHYP2A_B, {0, 2, 0}),
      vq2V(KxVHYP2A_C, {0, 0, -1}), vq2D(KxVHYP2A_D1, 0), vq2D(KxVHYP2A_D2, -1)},
     {{{0, 0, 0.5}, 1}, {{0, 0, -0.5}, 0}, {{0, 0, 1.01}, 0}, {{1.3, 0, 0.9}, 1}}},
    {"elliptic hyperboloid with only an end",
     KxCLID_VHYPERBOL2,
     {vq2V(KxVHYP2A_Center, {0, 0, 0}), vq2V(KxVHYP2A_A, {1, 0, 0}), vq2V(KxVHYP2A_B, {0, 2, 0}),
      vq2V(KxVHYP2A_C, {0, 0, 1}), vq2D(KxVHYP2A_D2, 0.5)},
     {{{0, 0, 1}, 1}, {{0, 0, -1}, 1}}},
    {"elliptic hyperboloid inverted",
     KxCLID_VHYPERBOL2,
     {vq2V(KxVHYP2A_Center, {0, 0, 0}), vq2V(KxVHYP2A_A, {1, 0, 0}), vq2V(KxVHYP2A_B, {0, 2, 0}),
      vq2V(KxVHYP2A_C, {0, 0, 1}), vq2Invert()},
     {{{0.99, 0, 0}, 0}, {{1.01, 0, 0}, 1}, {{1, 0, 0}, 1, true}}},
};

// A rotation by angle about a unit axis through the origin, then a translation.
KxMATRIX vq2Rigid(double angle, KxVECTOR axis, KxVECTOR move) {
    KxMATRIX m;
    const KxVECTOR origin{0, 0, 0};
    KxMxRotateUnit(&m, angle, &origin, &axis);
    KxMxConcatTranslate(&m, move.x, move.y, move.z);
    return m;
}

// Memory of read-back tag values, released by the test like a render's allocator.
struct Vq2Arena {
    KxAllocator alloc{};
    std::vector<void*> blocks;
    Vq2Arena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            void* b = std::calloc(1, size ? size : 1);
            if (b) static_cast<Vq2Arena*>(user)->blocks.push_back(b);
            return b;
        };
        alloc.free = [](void*, void*, uint64_t) {};
        alloc.userData = this;
    }
    ~Vq2Arena() {
        for (void* b : blocks)
            std::free(b);
    }
};

class VolQuad2Test : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        for (auto reg : {KxRegisterVolumeEllipsoid2Class, KxRegisterVolumeCylinder2Class,
                         KxRegisterVolumeCone2Class, KxRegisterVolumeHyperbol2Class})
            ASSERT_EQ(reg(app_), 1);
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        KxAppDelete(app_);
    }
    void* make(const Vq2Case& c) {
        std::vector<Vq2Tag> tags = c.tags;
        std::vector<KxTagItem> list = vq2List(tags);
        return keep(KxAltObjectCreateA2(c.clid, 0, 0, list.data()));
    }
    void* keep(void* v) {
        if (v) objects_.push_back(v);
        return v;
    }
    static int64_t in(void* v, KxVECTOR p) { return KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, &p); }
    static void expectTable(void* v, const Vq2Case& c, const KxMATRIX* m = nullptr) {
        for (const Vq2Point& p : c.points) {
            if (m && p.boundary) continue;
            KxVECTOR q = p.p;
            if (m) KxMxFTransform(&q, m);
            EXPECT_EQ(in(v, q), p.inside) << p.p.x << " " << p.p.y << " " << p.p.z;
        }
    }
    KxApp* app_ = nullptr;
    std::vector<void*> objects_;
};

} // namespace

TEST_F(VolQuad2Test, InsideTestsFollowTheTable) {
    for (const Vq2Case& c : vq2Cases) {
        SCOPED_TRACE(c.name);
        void* v = make(c);
        ASSERT_NE(v, nullptr);
        expectTable(v, c);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (KxVECTOR p : {KxVECTOR{nan, 0, 0}, KxVECTOR{0, nan, 0}, KxVECTOR{0, 0, nan}})
            EXPECT_EQ(in(v, p), vq2Inverted(c) ? 1 : 0);
        int32_t invert = -1;
        KxGetAttrs(v, KxFROA_Invert, &invert, KxTAG_END);
        EXPECT_EQ(invert, vq2Inverted(c) ? 1 : 0);
    }
}

TEST_F(VolQuad2Test, RigidTransformsMoveTheSolid) {
    KxMATRIX turn = vq2Rigid(KxPI / 2, {0, 0, 1}, {3, -2, 7});
    KxMATRIX slant = vq2Rigid(0.7, {0.48, 0.6, 0.64}, {-1, 4, 2});
    for (const KxMATRIX* m : {&turn, &slant}) {
        for (const Vq2Case& c : vq2Cases) {
            SCOPED_TRACE(c.name);
            void* v = make(c);
            ASSERT_NE(v, nullptr);
            ASSERT_EQ(KxSendMsgA3(v, KxRM_TRANSFORM, 0, 0, const_cast<KxMATRIX*>(m)), 1);
            expectTable(v, c, m);
            KxTagItem none[] = {{KxTAG_END, 0, 0}};
            KxSetAttrsA(v, none); // lengths computed back give the same solid
            expectTable(v, c, m);
        }
    }
}

TEST_F(VolQuad2Test, CopiesAndTrimCopiesAnswerAlike) {
    for (const Vq2Case& c : vq2Cases) {
        SCOPED_TRACE(c.name);
        void* v = make(c);
        ASSERT_NE(v, nullptr);
        void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(v, KxRM_COPY, 0, 0, nullptr)));
        void* trim = keep(reinterpret_cast<void*>(KxSendMsgA3(v, KxFROM_TRIMCOPY, 0, 0, nullptr)));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(trim, nullptr);
        expectTable(copy, c);
        expectTable(trim, c);
    }
}

TEST_F(VolQuad2Test, SetReplacesOnlyWhatItNames) {
    // The centre moves the solid; an axis given again keeps the other lengths computed back.
    void* e = make(vq2Cases[0]);
    KxVECTOR centre{10, 0, 0};
    KxSetAttrs(e, KxVELL2A_Center, &centre, KxTAG_END);
    EXPECT_EQ(in(e, {11.9, 0, 0}), 1);
    EXPECT_EQ(in(e, {10, 0, 0.6}), 0);
    KxVECTOR got{};
    KxGetAttrs(e, KxVELL2A_Center, &got, KxTAG_END);
    EXPECT_EQ(got.x, 10);
    KxVECTOR c{0, 0, 2};
    KxSetAttrs(e, KxVELL2A_C, &c, KxTAG_END);
    EXPECT_EQ(in(e, {10, 0, 1.9}), 1);
    EXPECT_EQ(in(e, {11.9, 0, 0}), 1);
    EXPECT_EQ(in(e, {10, 1.1, 0}), 0);

    void* cone = make(vq2Cases[10]);
    double d1 = 0, d2 = 1;
    KxSetAttrs(cone, KxVCONE2A_D1, &d1, KxVCONE2A_D2, &d2, KxTAG_END);
    EXPECT_EQ(in(cone, {0.5, 0, 0.9}), 1);
    EXPECT_EQ(in(cone, {0.5, 0, 1.5}), 0);
    EXPECT_EQ(in(cone, {0, 1.9, 1}), 1); // slopes computed back unchanged

    void* cyl = make(vq2Cases[5]);
    KxVECTOR b{0, 0.5, 0};
    KxSetAttrs(cyl, KxVCYL2A_B, &b, KxTAG_END);
    EXPECT_EQ(in(cyl, {1.9, 0, 0}), 1);
    EXPECT_EQ(in(cyl, {0, 0.6, 0}), 0);
    KxVECTOR zero{0, 0, 0};
    KxSetAttrs(cyl, KxVCYL2A_B, &zero, KxTAG_END);
    EXPECT_EQ(in(cyl, {0, 0, 0}), 0);
    KxTagItem none[] = {{KxTAG_END, 0, 0}};
    KxSetAttrsA(cyl, none); // an empty cylinder stays empty
    EXPECT_EQ(in(cyl, {0, 0, 0}), 0);
}

TEST_F(VolQuad2Test, TagsTravelAndReadBackAlike) {
    for (const Vq2Case& c : vq2Cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vq2Tag> tags = c.tags;
        std::vector<KxTagItem> list = vq2List(tags);
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream, list.data()));
        const std::string whole = st.bytes;
        Vq2Arena arena;
        st.pos = 0;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(c.clid, stream, &st, &arena.alloc, &back));
        ASSERT_EQ(back.size(), list.size());
        void* v = keep(KxAltObjectCreateA2(c.clid, 0, 0, back.data()));
        ASSERT_NE(v, nullptr);
        expectTable(v, c);
        // Every cut inside a tag fails; cuts between tags read the tags before them.
        for (size_t cut = 0; cut < whole.size(); cut++) {
            st.bytes = whole.substr(0, cut);
            st.pos = 0;
            std::vector<KxTagItem> part;
            bool ok = surfTestReadTags(c.clid, stream, &st, &arena.alloc, &part);
            if (!ok) continue;
            EXPECT_LE(part.size(), list.size());
            keep(KxAltObjectCreateA2(c.clid, 0, 0, part.data()));
        }
        KxObjectDelete(stream);
    }
}
