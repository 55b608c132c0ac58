// The Jordan 3D volume through a real ray tracer: the inside of an atom's balls, invert, transforms,
// trim copies, the asking tracer and failed creations.
#include <cmath>
#include <limits>

#include "kx/kxmath.h"
#include "kx/kxconvids.h"
#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsurfclassids.h"
#include "surftest.h"

namespace {

class VolJordanTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterRayTracerClass(app_), 1);
        ASSERT_EQ(KxRegisterFrAtomClass(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceBallClass(app_), 1);
        ASSERT_EQ(KxRegisterVolumeSphereClass(app_), 1);
        ASSERT_EQ(KxRegisterCJordan3DClass(app_), 1);
        tracer_ = keep(KxObjectCreate(KxCLID_RAYTRACER, KxTAG_END));
        ASSERT_NE(tracer_, nullptr);
        arena_.alloc.free = [](void*, void*, uint64_t) {}; // a render's memory goes all at once
        // The atom, its surfaces and the volumes live in the render's memory, as the engine makes them.
        atom_ = KxAltObjectCreate(KxCLID_FRATOM, &arena_.alloc, KxTAG_END);
        ASSERT_NE(atom_, nullptr);
        for (KxVECTOR c : {KxVECTOR{0, 0, 0}, KxVECTOR{3, 0, 0}}) {
            double r = 1;
            void* ball = KxAltObjectCreate(KxCLID_SBALL, &arena_.alloc, KxSBALLA_Center, &c, KxSBALLA_R, &r,
                                           KxFRHA_Parent, atom_, KxTAG_END);
            ASSERT_NE(ball, nullptr);
            ASSERT_NE(KxSendMsgA3(atom_, KxFRAM_INSERTSURFACE, 0, 0, ball), 0);
        }
        // Not a surface: the volume drops it from the atom's list.
        KxVECTOR at{9, 9, 9};
        double r = 1;
        void* stray = KxAltObjectCreate(KxCLID_VSPHERE, &arena_.alloc, KxVSPHA_Center, &at, KxVSPHA_Radius,
                                        &r, KxTAG_END);
        ASSERT_NE(stray, nullptr);
        ASSERT_NE(KxSendMsgA3(atom_, KxFRAM_INSERTSURFACE, 0, 0, stray), 0);
    }
    void* volume(int64_t invert = 0) {
        return KxAltObjectCreate(KxCLID_VJORDAN3D, &arena_.alloc, KxVJOR3DA_RayTracer, tracer_,
                                 KxVJOR3DA_Atom, atom_, KxFROA_Invert, invert, KxTAG_END);
    }
    static int64_t inside(void* v, KxVECTOR p, void* asking = nullptr) {
        return KxSendMsgA3(v, KxFROM_ISINSIDE, reinterpret_cast<intptr_t>(asking), 0, &p);
    }
    void* tracer_ = nullptr;
    void* atom_ = nullptr;
};

struct VjPoint {
    KxVECTOR p;
    int64_t in;
};
const double vjNaN = std::numeric_limits<double>::quiet_NaN();
const VjPoint vjPoints[] = {{{0, 0, 0}, 1},     {{3, 0, 0.5}, 1},  {{0.2, 0.3, -0.9}, 1},
                            {{1.5, 0, 0}, 0},   {{0, 0, 5}, 0},    {{0, 0, -1.01}, 0},
                            {{2.5, 0.1, 0}, 1}, {{-1.2, 0, 0}, 0}, {{vjNaN, 0, 0}, 0}};

} // namespace

TEST_F(VolJordanTest, InsideTheAtomsBallsAndInverted) {
    void* v = volume();
    void* inv = volume(1);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(inv, nullptr);
    KxList* surfaces = nullptr;
    KxGetAttrs(atom_, KxFRAA_Surfaces, &surfaces, KxTAG_END);
    ASSERT_NE(surfaces, nullptr);
    EXPECT_EQ(KxNodeCount(surfaces), 2) << "the atom keeps only its surfaces";
    for (const VjPoint& c : vjPoints) {
        EXPECT_EQ(inside(v, c.p), c.in) << c.p.x << " " << c.p.y << " " << c.p.z;
        if (!std::isnan(c.p.x)) {
            EXPECT_EQ(inside(inv, c.p), 1 - c.in) << c.p.x << " " << c.p.y << " " << c.p.z;
        }
    }
    int32_t flag = -1;
    KxGetAttrs(inv, KxFROA_Invert, &flag, KxTAG_END);
    EXPECT_EQ(flag, 1);
    KxSetAttrs(inv, KxFROA_Invert, 0, KxTAG_END);
    EXPECT_EQ(inside(inv, {0, 0, 0}), 1);
    KxGetAttrs(inv, KxFROA_Invert, &flag, KxTAG_END);
    EXPECT_EQ(flag, 0);
}

// An asking ray tracer answers with its own scratch state; anything else asking leaves the stored one.
TEST_F(VolJordanTest, AskingTracerIsUsedOnlyWhenItIsATracer) {
    void* v = volume();
    ASSERT_NE(v, nullptr);
    void* other = keep(KxObjectCreate(KxCLID_RAYTRACER, KxTAG_END));
    ASSERT_NE(other, nullptr);
    for (void* asking : {other, atom_})
        for (const VjPoint& c : vjPoints)
            EXPECT_EQ(inside(v, c.p, asking), c.in) << c.p.x << " " << c.p.z;
}

// A transform moves the structure with the surfaces (as the engine moves a whole atom); a trim copy shares
// it and neither transforms nor frees it.
TEST_F(VolJordanTest, TransformAndTrimCopy) {
    void* v = volume();
    ASSERT_NE(v, nullptr);
    auto* copy = reinterpret_cast<void*>(
        KxSendMsgA3(v, KxFROM_TRIMCOPY, reinterpret_cast<intptr_t>(&arena_.alloc), 0, nullptr));
    ASSERT_NE(copy, nullptr);
    KxMATRIX up;
    KxMxIdentity(&up);
    KxMxConcatTranslate(&up, 0, 0, 10);
    EXPECT_EQ(KxSendMsgA3(copy, KxRM_TRANSFORM, 0, 0, &up), 1);
    EXPECT_EQ(inside(v, {0, 0, 0}), 1) << "transforming the trim copy changes nothing";
    EXPECT_EQ(inside(copy, {3, 0, 0}), 1);
    KxList* surfaces = nullptr;
    KxGetAttrs(atom_, KxFRAA_Surfaces, &surfaces, KxTAG_END);
    ASSERT_NE(surfaces, nullptr);
    for (KxNode* n = surfaces->head; n && n->succ; n = n->succ)
        KxSendMsgA3(n, KxRM_TRANSFORM, 0, 0, &up);
    EXPECT_EQ(KxSendMsgA3(v, KxRM_TRANSFORM, 0, 0, &up), 1);
    for (const VjPoint& c : vjPoints) {
        KxVECTOR moved{c.p.x, c.p.y, c.p.z + 10};
        EXPECT_EQ(inside(v, moved), c.in) << c.p.x << " " << c.p.z;
        EXPECT_EQ(inside(copy, moved), c.in) << "the trim copy shares the moved structure";
    }
    EXPECT_EQ(inside(v, {0, 0, 0}), 0);
}

TEST_F(VolJordanTest, CreationWithoutAtomOrTracerFails) {
    struct Row {
        bool atom, tracer;
    } rows[] = {{false, true}, {true, false}, {false, false}};
    for (const Row& r : rows) {
        reports_.clear();
        void* v = KxAltObjectCreate(KxCLID_VJORDAN3D, &arena_.alloc, KxVJOR3DA_RayTracer,
                                    r.tracer ? tracer_ : nullptr, KxVJOR3DA_Atom, r.atom ? atom_ : nullptr,
                                    KxTAG_END);
        EXPECT_EQ(v, nullptr);
        EXPECT_TRUE(reported("kxvjor3d")) << r.atom << r.tracer;
    }
}
