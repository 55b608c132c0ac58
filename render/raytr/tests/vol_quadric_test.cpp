// Quadric volumes: sphere, ellipsoid of revolution, cylinders, cone and hyperboloid inside tests,
// normalisation, transforms, GET answers and their tag streams.
#include <cmath>

#include "../src/vol/kxvolint.h"
#include "kx/kxmath.h"
#include "kx/kxapp.h"
#include "kx/kxraytr.h"
#include "kxtest.h"
#include "surftest.h"

namespace {

// A tag with either a vector, a double or a plain value; addresses are fixed up when the list is made.
struct VqTag {
    uint32_t tag;
    int kind; // 0 value, 1 vector, 2 double
    KxVECTOR v;
    double d;
    int64_t value;
};
VqTag vqV(uint32_t tag, KxVECTOR v) {
    return {tag, 1, v, 0, 0};
}
VqTag vqD(uint32_t tag, double d) {
    return {tag, 2, {}, d, 0};
}
VqTag vqI(int64_t invert) {
    return {KxFROA_Invert, 0, {}, 0, invert};
}

struct VqPoint {
    KxVECTOR p;
    int64_t inside;
};

struct VqCase {
    const char* name;
    uint32_t clid;
    std::vector<VqTag> tags;
    std::vector<VqPoint> points;
};

std::vector<KxTagItem> vqList(std::vector<VqTag>& tags) {
    std::vector<KxTagItem> out;
    for (VqTag& t : tags) {
        int64_t v = t.kind == 1   ? reinterpret_cast<intptr_t>(&t.v)
                    : t.kind == 2 ? reinterpret_cast<intptr_t>(&t.d)
                                  : t.value;
        out.push_back({t.tag, 0, v});
    }
    out.push_back({KxTAG_END, 0, 0});
    return out;
}

const VqCase vqCases[] = {
    {"sphere",
     KxCLID_VSPHERE,
     {vqV(KxVSPHA_Center, {0, 0, 0}), vqD(KxVSPHA_Radius, 2)},
     {{{1, 1, 1}, 1}, {{2, 0, 0}, 0}, {{0, 0, 3}, 0}}},
    {"sphere inverted",
     KxCLID_VSPHERE,
     {vqV(KxVSPHA_Center, {0, 0, 0}), vqD(KxVSPHA_Radius, 2), vqI(1)},
     {{{1, 1, 1}, 0}, {{2, 0, 0}, 1}, {{0, 0, 3}, 1}}},
    {"ellipsoid of revolution",
     KxCLID_VELLIPSOID,
     {vqV(KxVELLA_Center, {0, 0, 0}), vqV(KxVELLA_A, {0, 0, 3}), vqD(KxVELLA_R, 1)},
     {{{0, 0, 2.9}, 1}, {{0.9, 0, 0}, 1}, {{0.8, 0, 2}, 0}, {{0, 0, -2.9}, 1}, {{0, 0, 3.1}, 0}}},
    {"ellipsoid with a downward axis",
     KxCLID_VELLIPSOID,
     {vqV(KxVELLA_Center, {0, 0, 0}), vqV(KxVELLA_A, {0, 0, -3}), vqD(KxVELLA_R, 1)},
     {{{0, 0, 2.9}, 1}, {{0.9, 0, 0}, 1}, {{0.8, 0, 2}, 0}}},
    {"infinite cylinder",
     KxCLID_VCYLINDER,
     {vqV(KxVCYLA_Center, {0, 0, 0}), vqV(KxVCYLA_A, {0, 1, 0}), vqD(KxVCYLA_R, 1)},
     {{{0.5, 100, 0}, 1}, {{1, 0, 0}, 0}, {{0, -1e6, 0.99}, 1}}},
    {"finite cylinder",
     KxCLID_VCYLINDERSLICE,
     {vqV(KxVCYLSLA_Center, {0, 0, 0}), vqV(KxVCYLSLA_A, {0, 0, 1}), vqD(KxVCYLSLA_Length, 2),
      vqD(KxVCYLSLA_R, 1)},
     {{{0, 0, 0}, 1}, {{0, 0, 2}, 1}, {{0, 0, 2.01}, 0}, {{1, 0, 1}, 0}, {{0.5, 0.5, 1}, 1}}},
    {"finite cylinder downwards",
     KxCLID_VCYLINDERSLICE,
     {vqV(KxVCYLSLA_Center, {0, 0, 0}), vqV(KxVCYLSLA_A, {0, 0, -1}), vqD(KxVCYLSLA_Length, 2),
      vqD(KxVCYLSLA_R, 1)},
     {{{0, 0, -2}, 1}, {{0, 0, 0}, 1}, {{0, 0, -1}, 1}, {{0, 0, 0.5}, 0}, {{0, 0, -2.01}, 0}}},
    {"double cone",
     KxCLID_VCONE,
     {vqV(KxVCONEA_Center, {0, 0, 0}), vqV(KxVCONEA_A, {0, 0, 1}), vqD(KxVCONEA_R, 1)},
     {{{0.5, 0, 1}, 1}, {{0.5, 0, -1}, 1}, {{0, 0, 0}, 0}, {{1.5, 0, 1}, 0}}},
    {"cut cone",
     KxCLID_VCONE,
     {vqV(KxVCONEA_Center, {0, 0, 0}), vqV(KxVCONEA_A, {0, 0, 1}), vqD(KxVCONEA_R, 1), vqD(KxVCONEA_D1, 0),
      vqD(KxVCONEA_D2, 2)},
     {{{0.5, 0, -1}, 0}, {{0.5, 0, 2.5}, 0}, {{0.5, 0, 2}, 1}, {{0.5, 0, 1}, 1}}},
    {"cone with its bounds in reverse",
     KxCLID_VCONE,
     {vqV(KxVCONEA_Center, {0, 0, 0}), vqV(KxVCONEA_A, {0, 0, 1}), vqD(KxVCONEA_R, 1), vqD(KxVCONEA_D1, 2),
      vqD(KxVCONEA_D2, 0)},
     {{{0.5, 0, -1}, 0}, {{0.5, 0, 2.5}, 0}, {{0.5, 0, 1}, 1}}},
    {"cone with only an end",
     KxCLID_VCONE,
     {vqV(KxVCONEA_Center, {0, 0, 0}), vqV(KxVCONEA_A, {0, 0, 1}), vqD(KxVCONEA_R, 1), vqD(KxVCONEA_D2, 2)},
     {{{0.5, 0, 2.5}, 1}, {{0.5, 0, -1}, 1}}},
    {"cone without a radius",
     KxCLID_VCONE,
     {vqV(KxVCONEA_Center, {0, 0, 0}), vqV(KxVCONEA_A, {0, 0, 1})},
     {{{0, 0, 1}, 0}, {{0.1, 0, 5}, 0}}},
    {"hyperboloid",
     KxCLID_VHYPERBOL,
     {vqV(KxVHYPA_Center, {0, 0, 0}), vqV(KxVHYPA_A, {0, 0, 1}), vqD(KxVHYPA_R, 1)},
     {{{0.99, 0, 0}, 1}, {{1.01, 0, 0}, 0}, {{1.4, 0, 1}, 1}, {{1.5, 0, 1}, 0}}},
    {"hyperboloid downwards and cut",
     KxCLID_VHYPERBOL,
     {vqV(KxVHYPA_Center, {0, 0, 0}), vqV(KxVHYPA_A, {0, 0, -1}), vqD(KxVHYPA_R, 1), vqD(KxVHYPA_D1, 0),
      vqD(KxVHYPA_D2, 1)},
     {{{0, 0, -0.5}, 1}, {{0, 0, 0.5}, 0}, {{0, 0, -1.01}, 0}, {{1.4, 0, -1}, 1}}},
};

class VolQuadricTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        for (auto reg :
             {KxRegisterVolumeSphereClass, KxRegisterVolumeEllipsoidClass, KxRegisterVolumeCylinderClass,
              KxRegisterVolumeCylinderSliceClass, KxRegisterVolumeConeClass, KxRegisterVolumeHyperbolClass})
            ASSERT_EQ(reg(app_), 1);
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        KxAppDelete(app_);
    }
    void* make(uint32_t clid, KxTagItem* tags) {
        void* v = KxAltObjectCreateA2(clid, 0, 0, tags);
        if (v) objects_.push_back(v);
        return v;
    }
    static int64_t in(void* v, KxVECTOR p) { return KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, &p); }
    KxApp* app_ = nullptr;
    std::vector<void*> objects_;
};

} // namespace

TEST_F(VolQuadricTest, InsideTestsFollowTheTable) {
    for (const VqCase& c : vqCases) {
        SCOPED_TRACE(c.name);
        std::vector<VqTag> tags = c.tags;
        std::vector<KxTagItem> list = vqList(tags);
        void* v = make(c.clid, list.data());
        ASSERT_NE(v, nullptr);
        for (const VqPoint& p : c.points)
            EXPECT_EQ(in(v, p.p), p.inside) << p.p.x << " " << p.p.y << " " << p.p.z;
    }
}

TEST_F(VolQuadricTest, TranslationMovesAndEmptySetKeepsTheRegion) {
    KxMATRIX m;
    KxMxIdentity(&m);
    KxMxConcatTranslate(&m, 0, 0, 7);
    for (const VqCase& c : vqCases) {
        SCOPED_TRACE(c.name);
        std::vector<VqTag> tags = c.tags;
        std::vector<KxTagItem> list = vqList(tags);
        void* v = make(c.clid, list.data());
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(KxSendMsgA3(v, KxRM_TRANSFORM, 0, 0, &m), 1);
        KxTagItem none[] = {{KxTAG_END, 0, 0}};
        KxSetAttrsA(v, none); // lengths computed back give the same solid
        for (const VqPoint& p : c.points)
            EXPECT_EQ(in(v, {p.p.x, p.p.y, p.p.z + 7}), p.inside) << p.p.z;
    }
}

TEST_F(VolQuadricTest, SphereAnswersItsRadiusAndKeepsItUnderScaling) {
    KxVECTOR center{0, 0, 0};
    double r = 2;
    void* s =
        make(KxCLID_VSPHERE, std::vector<KxTagItem>{{KxVSPHA_Center, 0, reinterpret_cast<intptr_t>(&center)},
                                                    {KxVSPHA_Radius, 0, reinterpret_cast<intptr_t>(&r)},
                                                    {KxTAG_END, 0, 0}}
                                 .data());
    double radius = 0, r2 = 0;
    KxGetAttrs(s, KxVSPHA_Radius, &radius, KxVSPHA_RadiusSquared, &r2, KxTAG_END);
    EXPECT_EQ(radius, 2);
    EXPECT_EQ(r2, 4);
    KxMATRIX m;
    KxMxIdentity(&m);
    KxMxConcatScale(&m, 2, 2, 2);
    KxSendMsgA3(s, KxRM_TRANSFORM, 0, 0, &m);
    KxGetAttrs(s, KxVSPHA_Radius, &radius, KxTAG_END);
    EXPECT_EQ(radius, 2);
}

TEST_F(VolQuadricTest, FiniteCylinderDownwardsMovesItsBase) {
    const VqCase& c = vqCases[6];
    std::vector<VqTag> tags = c.tags;
    std::vector<KxTagItem> list = vqList(tags);
    void* v = make(c.clid, list.data());
    KxVECTOR base{1, 1, 1};
    KxGetAttrs(v, KxVCYLSLA_Center, &base, KxTAG_END);
    EXPECT_EQ(base.x, 0);
    EXPECT_EQ(base.z, -2);
}

TEST_F(VolQuadricTest, TagsTravelAndReadBackAlike) {
    for (const VqCase& c : vqCases) {
        SCOPED_TRACE(c.name);
        std::vector<VqTag> tags = c.tags;
        tags.push_back(
            vqD(KxVSPHA_RadiusSquared, 99)); // left out by the sphere; refused by the others' chain
        std::vector<KxTagItem> list = vqList(tags);
        if (c.clid != KxCLID_VSPHERE) list.erase(list.end() - 2);
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream, list.data()));
        st.pos = 0;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(c.clid, stream, &st, nullptr, &back));
        for (const KxTagItem& t : back)
            EXPECT_NE(t.tag, KxVSPHA_RadiusSquared);
        void* v = make(c.clid, back.data());
        ASSERT_NE(v, nullptr);
        for (const VqPoint& p : c.points)
            EXPECT_EQ(in(v, p.p), p.inside);
        for (KxTagItem& t : back)
            if (t.tag != KxTAG_END && t.tag != KxFROA_Invert) KxFreeMem(reinterpret_cast<void*>(t.value));
        KxObjectDelete(stream);
    }
}
