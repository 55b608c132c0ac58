// Particle renderers: drawn into a real z-buffer where every fragment leads back to its particle, shaded
// one by one for post processing, and streamed with their tags.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kx/kxfreng.h"
#include "kx/kxd.h"
#include "kx/kxfrpartids.h"
#include "kx/kxmath.h"
#include "kx/kxraytr.h"
#include "kx/kxzbuffe.h"
#include "surftest.h"

namespace {

constexpr int32_t ptSide = 20; // z-buffer columns and rows

class ParticleTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterScanLineClass(app_), 1);
        ASSERT_EQ(KxRegisterColorChannelClass(app_), 1);
        for (auto reg :
             {KxRegisterFrParticle1DClass, KxRegisterFrParticle2DClass, KxRegisterFrParticle3DClass,
              KxRegisterFrParticleImageClass, KxRegisterFrParticleCurveClass})
            ASSERT_EQ(reg(app_), 1);
        color_ = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                          KxArgWord(KxCLID_COLORCHANNEL)));
        ASSERT_GT(color_, 0);
        for (uint32_t c : {KxCLID_LSCCHANNEL, KxCLID_ASCCHANNEL, KxCLID_NORMALCHANNEL, KxCLID_SURFHORCHANNEL,
                           KxCLID_SURFVERCHANNEL, KxCLID_RAYCHANNEL, KxCLID_IDCHANNEL})
            slot_[c] =
                int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(c)));
        sample_ = keep(KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END));
        ASSERT_NE(sample_, nullptr);
        ASSERT_EQ(KxSendMsgA3(sample_, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
        zbuffer_ = keep(KxObjectCreate(KxCLID_ZBUFFER, KxZBA_DataType, 2, KxTAG_END));
        ASSERT_NE(zbuffer_, nullptr);
        double aspect = 1;
        ASSERT_EQ(KxSendMsgA3(zbuffer_, KxZBM_INITIALIZE, ptSide, ptSide, &aspect), 1);
        // Parallel camera: camera-space x and y are the image plane's, z the depth.
        KxMxIdentity(&camera_.modelView);
        KxMxIdentity(&camera_.cameraSpace);
        camera_.projection = 1;
        camera_.width = camera_.height = ptSide;
        KxSetAttrs(zbuffer_, KxZBA_ModelView, &camera_.modelView, KxZBA_CameraSpace, &camera_.cameraSpace,
                   KxZBA_Projection, 1, KxTAG_END);
    }
    void TearDown() override {
        KxSendMsgA3(sample_, KxRAYSMPM_END, 0, 0, nullptr);
        SurfTest::TearDown();
    }
    double* slot(uint32_t channel) {
        int32_t offset = channel == KxCLID_COLORCHANNEL ? color_ : slot_[channel];
        return offset > 0 ? *reinterpret_cast<double**>(static_cast<char*>(sample_) + offset) : nullptr;
    }
    void clearZBuffer() {
        double aspect = 1;
        ASSERT_EQ(KxSendMsgA3(zbuffer_, KxZBM_INITIALIZE, ptSide, ptSide, &aspect), 1);
    }
    int64_t draw(void* item) {
        KxSetAttrs(zbuffer_, KxZBA_Particle, item, KxTAG_END);
        return KxSendMsgA3(item, KxFRPAM_RENDERPOINTS, reinterpret_cast<intptr_t>(zbuffer_), 0, &camera_);
    }
    struct Fragment {
        int32_t x, y;
        const KxZBFragment* f;
    };
    std::vector<Fragment> fragments() {
        KxZBFragment** table = nullptr;
        KxGetAttrs(zbuffer_, KxZBA_Fragments, &table, KxTAG_END);
        std::vector<Fragment> out;
        for (int32_t y = 0; table && y < ptSide; y++)
            for (int32_t x = 0; x < ptSide; x++)
                for (const KxZBFragment* f = table[y * ptSide + x]; f; f = f->next)
                    out.push_back({x, y, f});
        return out;
    }
    // Puts a fragment's values into the sample's local coordinates and completes the hit.
    void complete(void* item, const KxZBFragment* f, const KxVECTOR& ray = {0, 0, 1}) {
        double* uv = slot(KxCLID_LSCCHANNEL);
        for (int32_t i = 0; i < 3; i++)
            uv[i] = 0;
        int32_t values = f->declaration->channelCount ? f->declaration->subCounts[0] : 0;
        for (int32_t i = 0; i < values; i++)
            uv[i] = KxZBFragmentValue(f, i + 1);
        double* r = slot(KxCLID_RAYCHANNEL);
        r[0] = ray.x, r[1] = ray.y, r[2] = ray.z;
        KxSendMsgA3(item, KxFRPAM_EVALUATEHIT, 0, 0, sample_);
    }
    int32_t color_ = 0;
    std::map<uint32_t, int32_t> slot_;
    void* sample_ = nullptr;
    void* zbuffer_ = nullptr;
    KxScanlineCamera camera_{};
};

// Colour channel values: particle i has (i, 10 i, 100).
struct PtChannels {
    int32_t types[1] = {int32_t(KxCLID_COLORCHANNEL)};
    std::vector<double> values;
    double* arrays[1] = {nullptr};
    KxPointChannelDesc desc{};
    explicit PtChannels(int32_t elements) {
        for (int32_t i = 0; i < elements; i++)
            values.insert(values.end(), {double(i), 10.0 * i, 100.0});
        arrays[0] = values.data();
        desc.count = 1;
        desc.types = types;
        desc.values = arrays;
        desc.pointCount = elements;
    }
};

int32_t ptPixel(double v) {
    return int32_t(std::floor(v * ptSide));
}

TEST_F(ParticleTest, ClassesHaveTheirIdsNamesAndContextBytes) {
    struct Row {
        uint32_t clid;
        const char* name;
        uint32_t super;
    } rows[] = {{702, "kxfrpart", 438}, {701, "kxfrpa1d", 702}, {743, "kxfrpa2d", 702},
                {749, "kxfrpa3d", 702}, {736, "kxfrpaim", 702}, {751, "kxfrpacu", 702}};
    for (const Row& r : rows) {
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.name;
        EXPECT_STREQ(cl->hdr.name, r.name);
        EXPECT_EQ(cl->super->hdr.clid, r.super) << r.name;
        EXPECT_STREQ(cl->catalog, "kxraytr");
    }
    int32_t size = 0;
    ASSERT_EQ(KxGetClassAttrs(KxCLID_FRPARTICLE1D, KxFRPAA_ContextDataSize, &size, KxTAG_END), 1);
    EXPECT_EQ(size, 96) << "the image renderer's bytes, the largest";
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRPARTICLE, KxFRPACM_SETCONTEXTDATASIZE, 0, 0, KxArgWord(4)), 0);
    KxGetClassAttrs(KxCLID_FRPARTICLE, KxFRPAA_ContextDataSize, &size, KxTAG_END);
    EXPECT_EQ(size, 96) << "never lowered";
}

TEST_F(ParticleTest, RenderClassListsChooseTheRenderingSystems) {
    KxSetClassAttrs(KxCLID_FRPARTICLE3D, KxFRSURFA_RenderClass, KxCLID_POSTPROCESSING, KxTAG_END);
    int32_t both[] = {742, 250, 0}, none[] = {0};
    struct Case {
        int32_t* list;
        bool scan, post, tracer;
    } cases[] = {{nullptr, false, true, false}, {both, true, true, false}, {none, false, false, false}};
    for (const Case& c : cases) {
        void* item = keep(KxObjectCreate(KxCLID_FRPARTICLE3D, KxFRPAA_RenderClasses, c.list, KxTAG_END));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(KxSendMsgA3(item, KxFRSURFM_ISRENDERCLASS, 0, 0, KxArgWord(742)), c.scan ? 1 : 0);
        EXPECT_EQ(KxSendMsgA3(item, KxFRSURFM_ISRENDERCLASS, 0, 0, KxArgWord(250)), c.post ? 1 : 0);
        EXPECT_EQ(KxSendMsgA3(item, KxFRSURFM_ISRENDERCLASS, 0, 0, KxArgWord(147)), c.tracer ? 1 : 0);
        int32_t* copy = nullptr;
        KxGetAttrs(item, KxFRPAA_RenderClasses, &copy, KxTAG_END);
        if (c.list) {
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, c.list) << "the item keeps its own copy";
        }
        // Children, trims and boolean operations change nothing.
        EXPECT_EQ(KxSendMsgA3(item, KxFRHM_BOOLOP, 0, 0, nullptr), reinterpret_cast<intptr_t>(item));
    }
}

// Point particles with and without sizes and channels: every fragment's parameter leads back to the
// particle drawn there, at that particle's depth, and the hit takes that particle's channel values.
TEST_F(ParticleTest, EveryPointFragmentFindsItsParticle) {
    const KxVECTOR points[] = {{0.12, 0.12, 3}, {0.52, 0.32, 4}, {0.82, 0.72, 5}, {0.32, 0.82, 6}};
    const double sizes[] = {0.05, 0.03, 0.1, 0.02};
    struct Case {
        const char* name;
        bool channels;
        double size;
        const double* array;
        bool pixels;
    } cases[] = {{"pixels with channels", true, 1e-9, nullptr, true},
                 {"discs with channels", true, 0.04, nullptr, false},
                 {"size array with channels", true, 0, sizes, false},
                 {"pixels, no channels", false, 0, nullptr, true},
                 {"discs, no channels", false, 1e-7, nullptr, false}};
    for (const Case& c : cases) {
        double aspect = 1;
        ASSERT_EQ(KxSendMsgA3(zbuffer_, KxZBM_INITIALIZE, ptSide, ptSide, &aspect), 1);
        KxSetAttrs(zbuffer_, KxZBA_ModelView, &camera_.modelView, KxZBA_Projection, 1, KxTAG_END);
        PtChannels ch(4);
        void* item = keep(KxObjectCreate(
            KxCLID_FRPARTICLE1D, KxFP1DA_Points, points, KxFP1DA_Count, 4, KxFP1DA_ConstantSize, &c.size,
            KxFP1DA_SizeArray, c.array, KxFRSURFA_PointChannels, c.channels ? &ch.desc : nullptr, KxTAG_END));
        ASSERT_NE(item, nullptr) << c.name;
        ASSERT_EQ(draw(item), 1) << c.name;
        std::set<int64_t> seen;
        auto all = fragments();
        ASSERT_FALSE(all.empty()) << c.name;
        if (c.pixels) EXPECT_EQ(all.size(), 4u) << c.name;
        for (const Fragment& fr : all) {
            EXPECT_EQ(fr.f->declaration->particle, reinterpret_cast<intptr_t>(item));
            // The particle drawn here: the one whose depth the fragment has.
            int64_t at = -1;
            for (int64_t i = 0; i < 4; i++)
                if (fr.f->depth == points[i].z) at = i;
            ASSERT_GE(at, 0) << c.name;
            seen.insert(at);
            if (c.pixels) {
                EXPECT_EQ(fr.x, ptPixel(points[at].x)) << c.name;
                EXPECT_EQ(fr.y, ptPixel(points[at].y)) << c.name;
            }
            if (!c.channels) {
                EXPECT_EQ(fr.f->declaration->channelCount, 0) << c.name;
                continue;
            }
            complete(item, fr.f);
            const double* color = slot(KxCLID_COLORCHANNEL);
            EXPECT_EQ(color[0], double(at)) << c.name << " at " << fr.x << "," << fr.y;
            EXPECT_EQ(color[1], 10.0 * at) << c.name;
        }
        EXPECT_EQ(seen.size(), 4u) << c.name << ": every particle is drawn";
    }
}

TEST_F(ParticleTest, PointParametersLiftAboveTheirParticle) {
    const KxVECTOR points[] = {{0.1, 0.1, 1}, {0.5, 0.5, 2}, {0.9, 0.9, 3}};
    void* item = keep(KxObjectCreate(KxCLID_FRPARTICLE1D, KxFP1DA_Points, points, KxFP1DA_Count, 3,
                                     KxFP1DA_RenderUV, 1, KxTAG_END));
    ASSERT_EQ(draw(item), 1);
    const double want[] = {0, (1 + 0.1 / 3) / 2, 1 + 0.1 / 3};
    auto all = fragments();
    ASSERT_EQ(all.size(), 3u);
    for (const Fragment& fr : all) {
        auto i = int32_t(fr.f->depth) - 1;
        EXPECT_NEAR(KxZBFragmentValue(fr.f, 2), want[i], 1e-12);
        complete(item, fr.f);
    }
    // One particle: the step is 1.1 and evaluation leaves the local coordinates alone.
    void* one = keep(KxObjectCreate(KxCLID_FRPARTICLE1D, KxFP1DA_Points, points, KxFP1DA_Count, 1,
                                    KxFP1DA_RenderUV, 1, KxTAG_END));
    std::vector<uint8_t> context(sizeof(KxPPRenderBlock) + 96, 0);
    double* uv = slot(KxCLID_LSCCHANNEL);
    uv[1] = 7;
    EXPECT_EQ(KxSendMsgA3(one, KxFRPAM_EVALUATE, reinterpret_cast<intptr_t>(context.data()), 0, sample_),
              reinterpret_cast<intptr_t>(one));
    EXPECT_EQ(uv[1], 7);
}

// A hit's parameter picks the particle by rounding; values out of range stay with the particles held.
TEST_F(ParticleTest, HitParametersPickTheirParticleWithinTheItem) {
    const KxVECTOR points[] = {{0.1, 0.1, 1}, {0.5, 0.5, 2}, {0.9, 0.9, 3}};
    PtChannels ch(3);
    void* item = keep(KxObjectCreate(KxCLID_FRPARTICLE1D, KxFP1DA_Points, points, KxFP1DA_Count, 3,
                                     KxFRSURFA_PointChannels, &ch.desc, KxTAG_END));
    struct Case {
        double v;
        double want;
    } cases[] = {{0, 0}, {0.24, 0}, {0.26, 1}, {1 + 0.1 / 3, 2}, {5, 2}, {-3, 0}, {NAN, 0}};
    for (const Case& c : cases) {
        slot(KxCLID_LSCCHANNEL)[1] = c.v;
        slot(KxCLID_COLORCHANNEL)[0] = -1;
        KxSendMsgA3(item, KxFRPAM_EVALUATEHIT, 0, 0, sample_);
        EXPECT_EQ(slot(KxCLID_COLORCHANNEL)[0], c.want) << c.v;
    }
}

TEST_F(ParticleTest, PointEvaluationFillsItsChannels) {
    const KxVECTOR points[] = {{1, 2, 3}, {4, 5, 6}};
    const double sizes[] = {0.25, 0.75};
    double constant = 0.5;
    void* item = keep(KxObjectCreate(KxCLID_FRPARTICLE1D, KxFP1DA_Points, points, KxFP1DA_Count, 2,
                                     KxFP1DA_ConstantSize, &constant, KxFP1DA_SizeArray, sizes, KxTAG_END));
    std::vector<uint8_t> context(sizeof(KxPPRenderBlock) + 96, 0);
    *reinterpret_cast<int32_t*>(context.data() + sizeof(KxPPRenderBlock)) = 0;
    ASSERT_NE(KxSendMsgA3(item, KxFRPAM_EVALUATE, reinterpret_cast<intptr_t>(context.data()), 0, sample_), 0);
    const double* hor = slot(KxCLID_SURFHORCHANNEL);
    EXPECT_EQ(hor[0], 1);
    EXPECT_EQ(hor[1], 2.5) << "the constant size, also with a size array";
    EXPECT_EQ(hor[2], 3);
    EXPECT_EQ(slot(KxCLID_ASCCHANNEL)[1], 2);
    EXPECT_EQ(slot(KxCLID_SURFVERCHANNEL)[0], 0.25);
    *reinterpret_cast<int32_t*>(context.data() + sizeof(KxPPRenderBlock)) = 1;
    ASSERT_NE(KxSendMsgA3(item, KxFRPAM_EVALUATE, reinterpret_cast<intptr_t>(context.data()), 0, sample_), 0);
    EXPECT_EQ(slot(KxCLID_IDCHANNEL)[0], 1);
    EXPECT_EQ(slot(KxCLID_SURFVERCHANNEL)[1], 0.75);
    *reinterpret_cast<int32_t*>(context.data() + sizeof(KxPPRenderBlock)) = 2;
    EXPECT_EQ(KxSendMsgA3(item, KxFRPAM_EVALUATE, reinterpret_cast<intptr_t>(context.data()), 0, sample_), 0)
        << "a particle past the count";
}

// Counts given later, or by a stream, never reach past the copies.
TEST_F(ParticleTest, CountsStayWithinTheCopies) {
    const KxVECTOR points[8] = {{0.1, 0.1, 1}, {0.2, 0.2, 1}, {0.3, 0.3, 1}, {0.4, 0.4, 1},
                                {0.5, 0.5, 1}, {0.6, 0.6, 1}, {0.7, 0.7, 1}, {0.8, 0.8, 1}};
    void* p1 = keep(KxObjectCreate(KxCLID_FRPARTICLE1D, KxFP1DA_Points, points, KxFP1DA_Count, 2, KxTAG_END));
    void* p2 = keep(KxObjectCreate(KxCLID_FRPARTICLE2D, KxFP2DA_Points1, points, KxFP2DA_Points2, points + 2,
                                   KxFP2DA_Count, 2, KxTAG_END));
    void* p3 = keep(KxObjectCreate(KxCLID_FRPARTICLE3D, KxFP3DA_Points, points, KxFP3DA_Count, 1, KxTAG_END));
    void* none = keep(KxObjectCreate(KxCLID_FRPARTICLE1D, KxFP1DA_Count, 5, KxTAG_END));
    struct Case {
        void* item;
        uint32_t tag;
        int64_t set;
        int32_t want;
    } cases[] = {{p1, KxFP1DA_Count, 1000, 2}, {p1, KxFP1DA_Count, -3, 0}, {p1, KxFP1DA_Count, 1, 1},
                 {p2, KxFP2DA_Count, 9, 2},    {p3, KxFP3DA_Count, 50, 4}, {none, KxFP1DA_Count, 5, 0}};
    for (const Case& c : cases) {
        KxSetAttrs(c.item, c.tag, c.set, KxTAG_END);
        int32_t got = -1;
        KxGetAttrs(c.item, c.tag, &got, KxTAG_END);
        EXPECT_EQ(got, c.want) << c.set;
        EXPECT_EQ(draw(c.item), 1);
    }
}

// A segment's fragments mix the channel values of its two ends by the position along it.
TEST_F(ParticleTest, EveryLineFragmentFindsItsParticleAndEnd) {
    const KxVECTOR a[] = {{0.1, 0.225, 2}, {0.1, 0.725, 3}};
    const KxVECTOR b[] = {{0.9, 0.225, 2}, {0.9, 0.725, 3}};
    double d1 = 0.02, d2 = 0.02;
    PtChannels ch(4); // first end, second end of each particle: values 0 and 1, 2 and 3
    void* item = keep(KxObjectCreate(KxCLID_FRPARTICLE2D, KxFP2DA_Points1, a, KxFP2DA_Points2, b,
                                     KxFP2DA_Count, 2, KxFP2DA_Diameter1, &d1, KxFP2DA_Diameter2, &d2,
                                     KxFRSURFA_PointChannels, &ch.desc, KxTAG_END));
    ASSERT_EQ(draw(item), 1);
    auto all = fragments();
    ASSERT_FALSE(all.empty());
    std::set<int32_t> seen;
    for (const Fragment& fr : all) {
        int32_t at = fr.f->depth == 2 ? 0 : 1;
        seen.insert(at);
        EXPECT_LE(std::abs(fr.y - ptPixel(a[at].y)), 1);
        complete(item, fr.f);
        double along = ((fr.x + 0.5) / ptSide - 0.1) / 0.8;
        const double* color = slot(KxCLID_COLORCHANNEL);
        EXPECT_NEAR(color[0], 2 * at + std::clamp(along, 0.0, 1.0), 0.1) << fr.x << "," << fr.y;
        const double* hor = slot(KxCLID_SURFHORCHANNEL);
        EXPECT_NEAR(hor[0], 1, 1e-12);
    }
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ParticleTest, LineHitDirections) {
    const KxVECTOR a[] = {{0, 0, 0}}, b[] = {{0, 0, 2}};
    void* item = keep(KxObjectCreate(KxCLID_FRPARTICLE2D, KxFP2DA_Points1, a, KxFP2DA_Points2, b,
                                     KxFP2DA_Count, 1, KxTAG_END));
    double* r = slot(KxCLID_RAYCHANNEL);
    r[0] = 1, r[1] = 0, r[2] = 1;
    KxSendMsgA3(item, KxFRPAM_EVALUATEHIT, 0, 0, sample_);
    const double* hor = slot(KxCLID_SURFHORCHANNEL);
    const double* n = slot(KxCLID_NORMALCHANNEL);
    EXPECT_NEAR(hor[2], 1, 1e-12);
    EXPECT_NEAR(n[0], 1, 1e-12);
    EXPECT_NEAR(n[2], 0, 1e-12);
}

TEST_F(ParticleTest, OrientedParticlesAreDiscsOfTheirFirstAxis) {
    const KxVECTOR points[] = {{0.5, 0.5, 4}, {0.5, 0.62, 4.16}, {0, 0, 0}, {0, 0, 0}};
    void* item =
        keep(KxObjectCreate(KxCLID_FRPARTICLE3D, KxFP3DA_Points, points, KxFP3DA_Count, 1, KxTAG_END));
    ASSERT_EQ(draw(item), 1);
    double radius = 0.2; // length of (0, 0.12, 0.16)
    for (const Fragment& fr : fragments()) {
        double dx = (fr.x + 0.5) / ptSide - 0.5, dy = (fr.y + 0.5) / ptSide - 0.5;
        EXPECT_LE(std::sqrt(dx * dx + dy * dy), radius + 0.05);
        EXPECT_EQ(fr.f->depth, 4);
    }
    // The pixel at the centre and one a radius's 0.7 away are covered; one past the radius is not.
    auto covered = [&](int32_t x, int32_t y) {
        for (const Fragment& fr : fragments())
            if (fr.x == x && fr.y == y) return true;
        return false;
    };
    EXPECT_TRUE(covered(10, 10));
    EXPECT_TRUE(covered(10, 12));
    EXPECT_FALSE(covered(10, 15));
}

// The object array the scan line hands on: a camera ray through a particle's pixel hits it at its depth
// and the hit is shaded with that particle's channel values.
TEST_F(ParticleTest, ZBufferedParticlesAreHitThroughTheObjectArray) {
    const KxVECTOR points[] = {{0.125, 0.125, 3}, {0.575, 0.325, 4}, {0.825, 0.775, 5}};
    double tiny = 1e-9;
    PtChannels ch(3);
    void* item =
        keep(KxObjectCreate(KxCLID_FRPARTICLE1D, KxFP1DA_Points, points, KxFP1DA_Count, 3,
                            KxFP1DA_ConstantSize, &tiny, KxFRSURFA_PointChannels, &ch.desc, KxTAG_END));
    ASSERT_EQ(draw(item), 1);
    void* atom = keep(KxObjectCreate(KxCLID_FRATOM, KxTAG_END));
    void* surface = keep(KxObjectCreate(KxCLID_SOBJARRAY, KxSURFA_Parent, atom, KxTAG_END));
    ASSERT_NE(surface, nullptr);
    KxVECTOR dir{0, 0, 1}, hor{1, 0, 0}, ver{0, 1, 0};
    double left = 0, bottom = 0, extent = 1;
    KxSetAttrs(surface, KxSOARRA_ZBuffer, zbuffer_, KxTAG_END);
    KxTagItem info[] = {{KxFRHA_Dir, 0, reinterpret_cast<intptr_t>(&dir)},
                        {KxFRHA_Hor, 0, reinterpret_cast<intptr_t>(&hor)},
                        {KxFRHA_Ver, 0, reinterpret_cast<intptr_t>(&ver)},
                        {KxFRHA_Projection, 0, 1},
                        {KxSURFA_ViewX, 0, reinterpret_cast<intptr_t>(&left)},
                        {KxSURFA_ViewY, 0, reinterpret_cast<intptr_t>(&bottom)},
                        {KxSURFA_ViewW, 0, reinterpret_cast<intptr_t>(&extent)},
                        {KxSURFA_ViewH, 0, reinterpret_cast<intptr_t>(&extent)},
                        {KxTAG_END, 0, 0}};
    ASSERT_EQ(KxSendMsgA3(surface, KxSURFM_CAMERAINFO, 0, 0, info), 1);
    int32_t hitSize = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &hitSize, KxTAG_END);
    std::vector<unsigned char> hits[2];
    for (auto& h : hits)
        h.assign(size_t(hitSize) + 8, 0);
    KxRay ray{};
    ray.best = reinterpret_cast<KxRayHit*>(hits[0].data());
    ray.scratch = reinterpret_cast<KxRayHit*>(hits[1].data());
    for (int32_t i = 0; i < 3; i++) {
        ray.gridX = points[i].x;
        ray.gridY = points[i].y;
        ray.minDist = 0;
        ray.best->dist = 1e30;
        ASSERT_EQ(KxSendMsgA3(surface, KxSURFM_RAYHITOPT, 0, 0, &ray), 1) << i;
        EXPECT_EQ(ray.scratch->dist, points[i].z);
        std::swap(ray.best, ray.scratch);
        slot(KxCLID_COLORCHANNEL)[0] = -1;
        EXPECT_NE(
            KxSendMsgA3(surface, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray), 0, sample_),
            0);
        EXPECT_EQ(slot(KxCLID_COLORCHANNEL)[0], double(i)) << "particle " << i << " shades its own hit";
        std::swap(ray.best, ray.scratch);
    }
    ray.gridX = ray.gridY = 0.4; // no particle there
    ray.best->dist = 1e30;
    EXPECT_EQ(KxSendMsgA3(surface, KxSURFM_RAYHITOPT, 0, 0, &ray), 0);
}

// Post processing: particles one by one, in order or far to near.
std::vector<int32_t> ptRendered;
int64_t ptRecord(KxPPRenderBlock* block, void*, int64_t) {
    ptRendered.push_back(*reinterpret_cast<int32_t*>(block + 1));
    return 1;
}

TEST_F(ParticleTest, PostRenderingWalksTheParticlesInOrderOrFarFirst) {
    const KxVECTOR points[] = {{0, 0, 1}, {0, 0, 3}, {0, 0, 2}};
    void* item =
        keep(KxObjectCreate(KxCLID_FRPARTICLE1D, KxFP1DA_Points, points, KxFP1DA_Count, 3, KxTAG_END));
    std::vector<uint8_t> bytes(sizeof(KxPPRenderBlock) + 96, 0);
    auto* block = reinterpret_cast<KxPPRenderBlock*>(bytes.data());
    block->sample = ptRecord;
    struct Case {
        int64_t sort, projection;
        std::vector<int32_t> want;
    } cases[] = {{0, 1, {0, 1, 2}}, {1, 1, {1, 2, 0}}, {1, 0, {1, 2, 0}}};
    for (const Case& c : cases) {
        ptRendered.clear();
        block->sort = c.sort;
        block->projection = c.projection;
        EXPECT_EQ(KxSendMsgA3(item, KxFRPAM_RENDER, reinterpret_cast<intptr_t>(sample_), 0, block), 1);
        EXPECT_EQ(ptRendered, c.want);
    }
}

// ---- the image renderer ----

TEST_F(ParticleTest, ImageGridInterpolatesAndKeepsItsMadeSize) {
    const KxVECTOR grid[] = {{0, 0, 0}, {2, 0, 0}, {0, 4, 0}, {2, 4, 8}};
    void* item = keep(KxObjectCreate(KxCLID_FRPARTICLEIMAGE, KxFPIMA_Points, grid, KxFPIMA_Width, 2,
                                     KxFPIMA_Height, 2, KxTAG_END));
    ASSERT_NE(item, nullptr);
    // Larger sizes set later neither resize the grid nor let it be read past its end.
    KxSetAttrs(item, KxFPIMA_Width, 50, KxFPIMA_Height, 70, KxTAG_END);
    std::vector<uint8_t> bytes(sizeof(KxPPRenderBlock) + 96, 0);
    auto* block = reinterpret_cast<KxPPRenderBlock*>(bytes.data());
    struct Ctx {
        int64_t row;
        int32_t iw, ih, x, y;
        void *image, *output;
        double rowStep, colStep, v, w0, w1, colOffset, rowOffset;
    };
    auto* c = reinterpret_cast<Ctx*>(block + 1);
    struct Case {
        double u, v;
        KxVECTOR want;
        int64_t row;
    } cases[] = {{0, 0, {0, 0, 0}, 0}, {1, 1, {2, 4, 8}, 0},      {0.5, 0.5, {1, 2, 2}, 0},
                 {1, 0, {2, 0, 0}, 0}, {0.5, 0.5, {1, 2, 2}, 68}, {0.25, 0.75, {0.5, 3, 1.5}, -4}};
    for (const Case& k : cases) {
        // One pixel at the parameter: column step 1 at offset u, the row weights of v.
        c->x = 0;
        c->colStep = 1;
        c->colOffset = k.u;
        c->v = k.v;
        double s = k.v * 0.999999999;
        c->row = k.row;
        c->w0 = 1 - s;
        c->w1 = s;
        EXPECT_EQ(KxSendMsgA3(item, KxFRPAM_EVALUATE, reinterpret_cast<intptr_t>(block), 0, sample_),
                  reinterpret_cast<intptr_t>(item));
        const double* p = slot(KxCLID_ASCCHANNEL);
        EXPECT_NEAR(p[0], k.want.x, 1e-7) << k.u << "," << k.v;
        EXPECT_NEAR(p[1], k.want.y, 1e-7) << k.u << "," << k.v;
        EXPECT_NEAR(p[2], k.want.z, 1e-7) << k.u << "," << k.v;
        const double* uv = slot(KxCLID_LSCCHANNEL);
        EXPECT_EQ(uv[0], k.u);
        EXPECT_EQ(uv[1], k.v);
    }
    // A column outside the image rectangle leaves the point as it was.
    slot(KxCLID_ASCCHANNEL)[0] = -9;
    c->colOffset = 1.5;
    KxSendMsgA3(item, KxFRPAM_EVALUATE, reinterpret_cast<intptr_t>(block), 0, sample_);
    EXPECT_EQ(slot(KxCLID_ASCCHANNEL)[0], -9);
    EXPECT_EQ(slot(KxCLID_LSCCHANNEL)[0], 1.5);
}

TEST_F(ParticleTest, SmallOrMissingGridsDrawNothing) {
    const KxVECTOR grid[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    struct Case {
        const KxVECTOR* points;
        int32_t w, h;
    } cases[] = {{grid, 3, 1}, {grid, 1, 3}, {nullptr, 2, 2}, {grid, 0, 0}};
    std::vector<uint8_t> bytes(sizeof(KxPPRenderBlock) + 96, 0);
    for (const Case& c : cases) {
        void* item = keep(KxObjectCreate(KxCLID_FRPARTICLEIMAGE, KxFPIMA_Points, c.points, KxFPIMA_Width, c.w,
                                         KxFPIMA_Height, c.h, KxTAG_END));
        ASSERT_NE(item, nullptr);
        // Without a draw port a drawable grid would fail: these succeed without touching it.
        EXPECT_EQ(KxSendMsgA3(item, KxFRPAM_RENDER, reinterpret_cast<intptr_t>(sample_), 0, bytes.data()), 1);
        EXPECT_EQ(KxSendMsgA3(item, KxFRPAM_EVALUATE, reinterpret_cast<intptr_t>(bytes.data()), 0, sample_),
                  0);
    }
}

TEST_F(ParticleTest, ImageItemsAskOnlyTheirParentsMappingsForChannels) {
    const KxVECTOR grid[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    void* atom = keep(KxObjectCreate(KxCLID_FRATOM, KxTAG_END));
    struct Case {
        void* parent;
    } cases[] = {{nullptr}, {atom}};
    for (const Case& c : cases) {
        void* item = keep(KxObjectCreate(KxCLID_FRPARTICLEIMAGE, KxFPIMA_Points, grid, KxFPIMA_Width, 2,
                                         KxFPIMA_Height, 2, KxFRHA_Parent, c.parent, KxTAG_END));
        ASSERT_NE(item, nullptr);
        void* parent = reinterpret_cast<void*>(1);
        KxGetAttrs(item, KxFRHA_Parent, &parent, KxTAG_END);
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(
            KxSendMsgA3(item, KxFRPAM_ENUMNEEDEDCHANNELS, reinterpret_cast<intptr_t>(item), 0, KxArgWord(1)),
            1);
    }
}

// A whole post-processing run over an 8 x 8 image: every pixel inside the image rectangle is shaded at its
// point of the grid's patch; rows outside it are skipped.
std::vector<std::array<double, 5>> ptImagePixels;
int64_t ptImageRecord(KxPPRenderBlock* block, void*, int64_t sample) {
    auto* bytes = reinterpret_cast<const int32_t*>(block + 1);
    auto* s = reinterpret_cast<void*>(sample);
    int32_t asc = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(KxCLID_ASCCHANNEL)));
    const double* p = *reinterpret_cast<double**>(static_cast<char*>(s) + asc);
    ptImagePixels.push_back({double(bytes[4]), double(bytes[5]), p[0], p[1], p[2]});
    return 1;
}

TEST_F(ParticleTest, ImageRunShadesEveryPixelAtItsPatchPoint) {
    ASSERT_EQ(KxRegisterDrawPortClass(app_), 1);
    ASSERT_EQ(KxRegisterRawImageSettingsClass(app_), 1);
    void* out = keep(KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, 8, KxOUTPA_Height, 8,
                                    KxOUTPA_KeepOutputObject, 1, KxTAG_END));
    ASSERT_NE(out, nullptr);
    KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, KxTID_FLOAT, reinterpret_cast<intptr_t>("Color"),
                KxArgWord(KxCLID_COLORCHANNEL));
    void* wide = keep(KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 8, KxTAG_END));
    ASSERT_EQ(KxSendMsgA3(wide, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
    ASSERT_NE(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, wide), 0);
    void* port = keep(KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, out, KxTAG_END));
    ASSERT_NE(port, nullptr);
    KxSendMsgA3(port, KxDRAWPM_INITIALIZE, 0, 0, nullptr);
    const KxVECTOR grid[] = {{0, 0, 0}, {7, 0, 0}, {0, 7, 0}, {7, 7, 14}};
    void* item = keep(KxObjectCreate(KxCLID_FRPARTICLEIMAGE, KxFPIMA_Points, grid, KxFPIMA_Width, 2,
                                     KxFPIMA_Height, 2, KxTAG_END));
    ASSERT_EQ(KxSendMsgA3(item, KxFRBOM_CHANNELLINK, 1, 0, sample_), 1);
    std::vector<uint8_t> bytes(sizeof(KxPPRenderBlock) + 96, 0);
    auto* block = reinterpret_cast<KxPPRenderBlock*>(bytes.data());
    // Box and image rectangle: the box is the image's upper half shifted down by a quarter.
    const double rect[8] = {0, 0.5, 8, 8, 0, 0, 8, 8};
    for (int32_t i = 0; i < 8; i++)
        block->rect[i] = rect[i];
    block->p1 = reinterpret_cast<intptr_t>(port);
    block->sample = ptImageRecord;
    ptImagePixels.clear();
    EXPECT_EQ(KxSendMsgA3(item, KxFRPAM_RENDER, reinterpret_cast<intptr_t>(sample_), 0, block), 1);
    // Column step 8 / (8 x 8) = 1/8, row step 1/8 with offset 1/16: rows 0 to 7 at v = y/8 + 1/16.
    ASSERT_EQ(ptImagePixels.size(), 64u);
    for (const auto& px : ptImagePixels) {
        double u = px[0] / 8, v = px[1] / 8 + 0.5 / 8;
        EXPECT_NEAR(px[2], 7 * u, 1e-6) << px[0] << "," << px[1];
        EXPECT_NEAR(px[3], 7 * v, 1e-6) << px[0] << "," << px[1];
        EXPECT_NEAR(px[4], 14 * u * v, 1e-6) << px[0] << "," << px[1];
    }
    // A box reaching past the image rectangle skips the rows outside it.
    block->rect[1] = 4;
    ptImagePixels.clear();
    EXPECT_EQ(KxSendMsgA3(item, KxFRPAM_RENDER, reinterpret_cast<intptr_t>(sample_), 0, block), 1);
    EXPECT_EQ(ptImagePixels.size(), 5u * 8u)
        << "rows 0 to 4 (v up to 1); those above 1 are neither read nor written";
    KxObjectDelete(port);
    objects_.erase(std::find(objects_.begin(), objects_.end(), port));
    KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr);
    KxSendMsgA3(wide, KxRAYSMPM_END, 0, 0, nullptr);
}

// ---- curves ----

// Control points of four doubles (x, y, z, weight) and uniform clamped knots.
struct PtCurves {
    std::vector<double> points, knots;
    int32_t width, height, order;
    PtCurves(std::vector<KxVECTOR> pts, int32_t w, int32_t h, int32_t o) : width(w), height(h), order(o) {
        for (const KxVECTOR& p : pts)
            points.insert(points.end(), {p.x, p.y, p.z, 1.0});
        int32_t spans = w - o + 1;
        for (int32_t j = 0; j < h; j++) {
            for (int32_t i = 0; i < o; i++)
                knots.push_back(0);
            for (int32_t i = 1; i < spans; i++)
                knots.push_back(double(i) / spans);
            for (int32_t i = 0; i < o; i++)
                knots.push_back(1);
        }
    }
    const KxVECTOR4* curve(int32_t j) const {
        return reinterpret_cast<const KxVECTOR4*>(points.data()) + int64_t(j) * width;
    }
    const double* knotsOf(int32_t j) const { return knots.data() + int64_t(j) * (width + order); }
    KxVECTOR at(int32_t j, double t) const {
        KxVECTOR4 p{};
        KxNuEvalG(&p, curve(j), knotsOf(j), t, order, width, 0);
        return {p.x, p.y, p.z};
    }
    KxVECTOR direction(int32_t j, double t) const {
        KxVECTOR d{};
        KxNuDeriveG(&d, curve(j), knotsOf(j), t, order, width, 0, 1);
        double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return {d.x / len, d.y / len, d.z / len};
    }
};

// Every fragment of a curve lies on the curve at the parameter it carries, at the curve's depth there;
// its hit finds the curve, the curve's direction and the channels mixed from the curve's two ends.
TEST_F(ParticleTest, EveryCurveFragmentFindsItsCurveAndParameter) {
    struct Case {
        const char* name;
        PtCurves curves;
        double min, max;
        bool channels;
    } cases[] = {
        {"quadratic", PtCurves({{0.1, 0.5, 1}, {0.5, 0.95, 2}, {0.9, 0.5, 3}}, 3, 1, 3), 0, 1, false},
        {"two cubics",
         PtCurves({{0.1, 0.2, 1},
                   {0.4, 0.1, 1.5},
                   {0.6, 0.3, 2},
                   {0.9, 0.2, 2.5},
                   {0.1, 0.7, 4},
                   {0.4, 0.9, 4.5},
                   {0.6, 0.6, 5},
                   {0.9, 0.8, 5.5}},
                  4, 2, 4),
         0, 1, true},
        {"part of a two-span cubic",
         PtCurves({{0.05, 0.5, 1}, {0.3, 0.9, 2}, {0.5, 0.1, 3}, {0.7, 0.9, 4}, {0.95, 0.5, 5}}, 5, 1, 4),
         0.25, 0.75, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearZBuffer();
        double d1 = 0.02, d2 = 0.03;
        PtChannels ch(2 * c.curves.height); // start and end of each curve: values 2j and 2j + 1
        void* item = keep(
            KxObjectCreate(KxCLID_FRPARTICLECURVE, KxFPCUA_Points, c.curves.points.data(), KxFPCUA_Knots,
                           c.curves.knots.data(), KxFPCUA_Width, c.curves.width, KxFPCUA_Height,
                           c.curves.height, KxFPCUA_Order, c.curves.order, KxFPCUA_Diameter1, &d1,
                           KxFPCUA_Diameter2, &d2, KxFPCUA_Min, &c.min, KxFPCUA_Max, &c.max, KxFPCUA_RenderUV,
                           1, c.channels ? KxFRSURFA_PointChannels : KxTAG_IGNORE, &ch.desc, KxTAG_END));
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(draw(item), 1);
        auto all = fragments();
        ASSERT_GT(all.size(), size_t(10));
        std::set<int32_t> seen;
        double lowest = 1, highest = 0;
        for (const Fragment& fr : all) {
            complete(item, fr.f);
            const double* uv = slot(KxCLID_LSCCHANNEL);
            double t = uv[0];
            int32_t j = int32_t(std::floor((c.curves.height - 1) * uv[2] + 0.5));
            ASSERT_GE(j, 0);
            ASSERT_LT(j, c.curves.height);
            seen.insert(j);
            EXPECT_GE(t, c.min - 1e-9);
            EXPECT_LE(t, c.max + 1e-9);
            lowest = std::min(lowest, t), highest = std::max(highest, t);
            KxVECTOR p = c.curves.at(j, t);
            EXPECT_LE(std::abs(fr.x - ptPixel(p.x)), 2) << fr.x << "," << fr.y << " t " << t;
            EXPECT_LE(std::abs(fr.y - ptPixel(p.y)), 2) << fr.x << "," << fr.y << " t " << t;
            EXPECT_NEAR(fr.f->depth, p.z, 0.05) << fr.x << "," << fr.y << " t " << t;
            KxVECTOR dir = c.curves.direction(j, t);
            const double* hor = slot(KxCLID_SURFHORCHANNEL);
            EXPECT_NEAR(hor[0], dir.x, 1e-9);
            EXPECT_NEAR(hor[1], dir.y, 1e-9);
            EXPECT_NEAR(hor[2], dir.z, 1e-9);
            // The normal faces the ray, square to the curve.
            const double* n = slot(KxCLID_NORMALCHANNEL);
            EXPECT_NEAR(n[0] * dir.x + n[1] * dir.y + n[2] * dir.z, 0, 1e-9);
            if (c.channels) EXPECT_NEAR(slot(KxCLID_COLORCHANNEL)[0], 2 * j + t, 1e-9);
        }
        EXPECT_EQ(int32_t(seen.size()), c.curves.height);
        EXPECT_LT(lowest, c.min + 0.1);
        EXPECT_GT(highest, c.max - 0.1);
        clearZBuffer();
    }
}

// A draw port that keeps its chains: marks, chain points and the values set into pen 1.
struct PtPortLog {
    std::vector<std::string> marks;
    std::vector<std::array<double, 3>> points;
    std::vector<double> penColor, penFade;
    int32_t pen = 0;
};
PtPortLog ptPort;
int32_t ptFadeSlot = 0;

int64_t ptPortDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxDRAWPM_BEGINCHAIN:
        ptPort.marks.push_back("begin " + std::to_string(reinterpret_cast<intptr_t>(args)));
        return reinterpret_cast<intptr_t>(obj);
    case KxDRAWPM_ENDCHAIN:
        ptPort.marks.push_back("end " + std::to_string(reinterpret_cast<intptr_t>(args)));
        return 1;
    case KxDRAWPM_CHAINPOINT: {
        auto* p = static_cast<const double*>(args);
        ptPort.points.push_back({p[0], p[1], p[2]});
        return 1;
    }
    case KxDRAWPM_SELECTPEN: ptPort.pen = int32_t(reinterpret_cast<intptr_t>(args)); return 1;
    case KxDRAWPM_SETPEN: {
        auto* name = reinterpret_cast<const char*>(p1);
        double v = *static_cast<const double*>(args);
        if (ptPort.pen == 1 && !name) ptPort.penFade.push_back(v);
        if (ptPort.pen == 1 && name && std::string(name) == "Color" && p2 == 0) ptPort.penColor.push_back(v);
        return 1;
    }
    case KxDRAWPM_INITIALIZE:
    case KxDRAWPM_SETDRAWMODE:
    case KxRM_SET: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// The material of the post road: red is the curve point's x, fade a quarter.
int64_t ptCurveMaterial(KxPPRenderBlock*, void*, int64_t sample) {
    auto* s = reinterpret_cast<void*>(sample);
    const double* asc = nullptr;
    int32_t ascSlot = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(KxCLID_ASCCHANNEL)));
    asc = *reinterpret_cast<double**>(static_cast<char*>(s) + ascSlot);
    int32_t colorSlot = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(KxCLID_COLORCHANNEL)));
    (*reinterpret_cast<double**>(static_cast<char*>(s) + colorSlot))[0] = asc[0];
    *(*reinterpret_cast<double**>(static_cast<char*>(s) + ptFadeSlot)) = 0.25;
    return 1;
}

// Post processing draws each curve as a chain of its evaluated points, its strokes as wide as the curve
// there over the box width; chains break where the curve goes behind the eye.
TEST_F(ParticleTest, CurveChainsFollowTheCurveInFront) {
    ASSERT_NE(KxClassCreate(0, 900751, ptPortDispatcher, 0, KxRCA_Name, "ptport", KxTAG_END), nullptr);
    void* port = keep(KxObjectCreate(900751, KxTAG_END));
    ASSERT_NE(port, nullptr);
    ptFadeSlot = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(KxCLID_FADECHANNEL)));
    ASSERT_GT(ptFadeSlot, 0);
    KxMATRIX identity;
    KxMxIdentity(&identity);
    std::vector<uint8_t> bytes(sizeof(KxPPRenderBlock) + 96, 0);
    auto* block = reinterpret_cast<KxPPRenderBlock*>(bytes.data());
    block->p1 = reinterpret_cast<intptr_t>(port);
    block->p2 = reinterpret_cast<intptr_t>(&identity);
    block->projection = 1;
    block->rect[2] = 2; // box width: strokes are half the curve's width
    block->sample = ptCurveMaterial;
    struct Case {
        const char* name;
        double z0, z1; // depth at the start and the end, linear along the curve
        std::vector<std::string> marks;
        double from, to; // the parameters drawn
    } cases[] = {
        {"in front", 1, 3, {"begin 0", "end 0"}, 0, 1},
        {"from behind", -1, 1, {"begin 0", "end 0"}, 0.5, 1},
        {"going behind", 1, -1, {"begin 0", "end 0", "end 0"}, 0, 0.5},
        {"behind", -2, -1, {"end 0"}, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtCurves curves({{0.1, 0.5, c.z0}, {0.5, 0.9, (c.z0 + c.z1) / 2}, {0.9, 0.5, c.z1}}, 3, 1, 3);
        double d1 = 0.2, d2 = 0.6;
        void* item =
            keep(KxObjectCreate(KxCLID_FRPARTICLECURVE, KxFPCUA_Points, curves.points.data(), KxFPCUA_Knots,
                                curves.knots.data(), KxFPCUA_Width, 3, KxFPCUA_Order, 3, KxFPCUA_Quality, 10,
                                KxFPCUA_Diameter1, &d1, KxFPCUA_Diameter2, &d2, KxTAG_END));
        ptPort = PtPortLog{};
        ASSERT_EQ(KxSendMsgA3(item, KxFRPAM_RENDER, reinterpret_cast<intptr_t>(sample_), 0, block), 1);
        EXPECT_EQ(ptPort.marks, c.marks);
        int32_t drawn = 0;
        for (int32_t k = 0; k <= 10; k++) {
            double u = k / 10.0;
            KxVECTOR p = curves.at(0, u);
            if (p.z <= 0) continue;
            ASSERT_LT(size_t(drawn), ptPort.points.size()) << u;
            const auto& got = ptPort.points[size_t(drawn)];
            EXPECT_NEAR(got[0], p.x, 1e-9) << u;
            EXPECT_NEAR(got[1], p.y, 1e-9) << u;
            EXPECT_NEAR(got[2], std::min(0.5, ((1 - u) * d1 + u * d2) / 2), 1e-9) << u;
            EXPECT_GE(u, c.from - 1e-9);
            EXPECT_LE(u, c.to + 1e-9);
            drawn++;
        }
        EXPECT_EQ(size_t(drawn), ptPort.points.size());
        // Pen 1 carries each vertex in front after its first, as the material left it.
        size_t pens = drawn > 0 ? size_t(drawn - (c.from == 0 ? 1 : 0)) : 0;
        ASSERT_EQ(ptPort.penColor.size(), pens);
        for (size_t i = 0; i < pens; i++) {
            EXPECT_NEAR(ptPort.penColor[i], ptPort.points[ptPort.points.size() - pens + i][0], 1e-9);
            EXPECT_NEAR(ptPort.penFade[i], 0.75, 1e-12);
        }
    }
}

// A parent atom whose scanline material lifts every point by a quarter and widens it to 0.1 through the
// channel named "Alpha".
int64_t ptLiftDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto slotOf = [](void* sample, uint32_t clid) {
        auto at =
            int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
        return *reinterpret_cast<double**>(static_cast<char*>(sample) + at);
    };
    switch (method) {
    case KxFRHM_PHASEUSAGEQUERY: return -1;
    case KxFROM_EVALUATE: {
        auto* sample = reinterpret_cast<void*>(static_cast<const int64_t*>(args)[0]);
        if (p1 != KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                   KxArgWord(KxCLID_PHASESCANLINE)) ||
            !sample)
            return 1;
        slotOf(sample, KxCLID_ASCCHANNEL)[1] += 0.25;
        slotOf(sample, KxCLID_ALPHACHANNEL)[0] = 0.1;
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// With a material of the scanline phase the z-buffer gets the points and widths the material gives; an
// unknown diameter channel fails the link with its name.
TEST_F(ParticleTest, ScanlineMaterialMovesAndWidensTheCurve) {
    ASSERT_NE(KxClassCreate(0, 900752, ptLiftDispatcher, 0, KxRCA_Name, "ptlift", KxTAG_END), nullptr);
    void* parent = keep(KxObjectCreate(900752, KxTAG_END));
    camera_.raySample = sample_;
    const double points[] = {0.1, 0.25, 1, 1, 0.9, 0.25, 1, 1};
    const double knots[] = {0, 0, 1, 1};
    struct Case {
        const char* channel;
        bool ready;
        int64_t linked;
        double row; // where the curve is drawn
        bool wide;
    } cases[] = {
        {"Alpha", true, 1, 0.5, true},
        {"Alpha", false, 1, 0.25, false},
        {nullptr, true, 1, 0.5, false},
        {"Nope", true, 0, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channel ? c.channel : "no channel") + (c.ready ? " ready" : ""));
        clearZBuffer();
        double d = 0.01;
        void* item = keep(KxObjectCreate(
            KxCLID_FRPARTICLECURVE, KxFRHA_Parent, parent, KxFPCUA_Points, points, KxFPCUA_Knots, knots,
            KxFPCUA_Width, 2, KxFPCUA_Order, 2, KxFPCUA_Diameter1, &d, KxFPCUA_Diameter2, &d,
            c.channel ? KxFPCUA_DiameterChannel : KxTAG_IGNORE, c.channel, KxTAG_END));
        ASSERT_NE(item, nullptr);
        char message[100] = {};
        EXPECT_EQ(KxSendMsgA3(item, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(message), sample_) !=
                      0,
                  c.linked != 0);
        if (!c.linked) {
            EXPECT_STREQ(message, "Unknown channel used for particle diameter: Nope");
            continue;
        }
        if (c.ready) ASSERT_EQ(KxSendMsgA3(item, KxFROM_ALLREADY, 0, 0, nullptr), 1);
        ASSERT_EQ(draw(item), 1);
        auto all = fragments();
        ASSERT_FALSE(all.empty());
        std::set<int32_t> rows;
        for (const Fragment& fr : all)
            rows.insert(fr.y);
        EXPECT_LE(*rows.begin(), ptPixel(c.row));
        EXPECT_GE(*rows.rbegin(), ptPixel(c.row));
        if (c.wide)
            EXPECT_GE(rows.size(), 3u);
        else
            EXPECT_LE(rows.size(), 2u);
    }
}

// Evaluation gives the current curve's point and direction at Min and its start channels; the centre is
// the mean of the control points and moves with them.
TEST_F(ParticleTest, CurveEvaluationAndCentre) {
    PtCurves curves({{0, 0, 1}, {1, 1, 1}, {2, 0, 1}, {0, 4, 3}, {1, 5, 3}, {2, 4, 3}}, 3, 2, 3);
    PtChannels ch(4);
    double min = 0.25;
    void* item =
        keep(KxObjectCreate(KxCLID_FRPARTICLECURVE, KxFPCUA_Points, curves.points.data(), KxFPCUA_Knots,
                            curves.knots.data(), KxFPCUA_Width, 3, KxFPCUA_Height, 2, KxFPCUA_Order, 3,
                            KxFPCUA_Min, &min, KxFRSURFA_PointChannels, &ch.desc, KxTAG_END));
    ASSERT_NE(item, nullptr);
    std::vector<uint8_t> context(sizeof(KxPPRenderBlock) + 96, 0);
    auto* current = reinterpret_cast<int32_t*>(context.data() + sizeof(KxPPRenderBlock));
    for (int32_t j : {0, 1}) {
        *current = j;
        ASSERT_NE(KxSendMsgA3(item, KxFRPAM_EVALUATE, reinterpret_cast<intptr_t>(context.data()), 0, sample_),
                  0);
        KxVECTOR p = curves.at(j, min), dir = curves.direction(j, min);
        const double* asc = slot(KxCLID_ASCCHANNEL);
        const double* hor = slot(KxCLID_SURFHORCHANNEL);
        EXPECT_NEAR(asc[0], p.x, 1e-12);
        EXPECT_NEAR(asc[1], p.y, 1e-12);
        EXPECT_NEAR(asc[2], p.z, 1e-12);
        EXPECT_NEAR(hor[0], dir.x, 1e-12);
        EXPECT_NEAR(hor[1], dir.y, 1e-12);
        EXPECT_EQ(slot(KxCLID_COLORCHANNEL)[0], 2 * j) << "the start element";
        EXPECT_EQ(slot(KxCLID_LSCCHANNEL)[2], j);
    }
    *current = 2;
    EXPECT_EQ(KxSendMsgA3(item, KxFRPAM_EVALUATE, reinterpret_cast<intptr_t>(context.data()), 0, sample_), 0)
        << "a curve past the count";
    KxVECTOR cog{};
    KxGetAttrs(item, KxFRPAA_Cog, &cog, KxTAG_END);
    EXPECT_NEAR(cog.x, 1, 1e-12);
    EXPECT_NEAR(cog.y, 14.0 / 6, 1e-12);
    EXPECT_NEAR(cog.z, 2, 1e-12);
    KxMATRIX twice{};
    for (int32_t i = 0; i < 4; i++)
        twice.m[5 * i] = i < 3 ? 2 : 1;
    EXPECT_EQ(KxSendMsgA3(item, KxRM_TRANSFORM, 0, 0, &twice), 1);
    KxGetAttrs(item, KxFRPAA_Cog, &cog, KxTAG_END);
    EXPECT_NEAR(cog.x, 2, 1e-12);
    EXPECT_NEAR(cog.z, 4, 1e-12);
}

std::vector<std::pair<int64_t, std::string>> ptNeeded;
int64_t ptNeededAnswer = 1;
int64_t ptNeedDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != 900) return KxInheritA3(cl, obj, method, p1, p2, args);
    ptNeeded.emplace_back(p1, static_cast<const char*>(args));
    return ptNeededAnswer;
}

// Post processing is told the depth and colour channels, for the post-particle phase.
TEST_F(ParticleTest, CurvesNeedDepthAndColour) {
    ASSERT_NE(KxClassCreate(0, 900753, ptNeedDispatcher, 0, KxRCA_Name, "ptneed", KxTAG_END), nullptr);
    void* caller = keep(KxObjectCreate(900753, KxTAG_END));
    void* item = keep(KxObjectCreate(KxCLID_FRPARTICLECURVE, KxTAG_END));
    ASSERT_NE(item, nullptr);
    auto post = KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                 KxArgWord(KxCLID_PHASEPOSTPROCESSING));
    ASSERT_GE(post, 0);
    for (int64_t answer : {1, 0}) {
        ptNeeded.clear();
        ptNeededAnswer = answer;
        EXPECT_EQ(KxSendMsgA3(item, KxFRPAM_ENUMNEEDEDCHANNELS, reinterpret_cast<intptr_t>(caller), 0,
                              KxArgWord(900)),
                  answer);
        const std::vector<std::pair<int64_t, std::string>> want = {{int64_t(1) << post, "Distance"},
                                                                   {int64_t(1) << post, "Color"}};
        EXPECT_EQ(ptNeeded, want);
    }
}

// A curve reaching behind the eye is drawn only in front; under perspective its depth is the distance
// from the eye.
TEST_F(ParticleTest, CurvesBehindTheEyeAndInPerspective) {
    PtCurves curves({{0.1, 0.3, -1}, {0.5, 0.7, 1}, {0.9, 0.4, 3}}, 3, 1,
                    3); // z = 4 t - 1: in front from 1/4
    struct Case {
        int32_t projection;
    } cases[] = {{1}, {0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projection == 1 ? "parallel" : "perspective");
        clearZBuffer();
        camera_.projection = c.projection;
        KxSetAttrs(zbuffer_, KxZBA_Projection, c.projection, KxTAG_END);
        double d = 0.02;
        void* item = keep(KxObjectCreate(KxCLID_FRPARTICLECURVE, KxFPCUA_Points, curves.points.data(),
                                         KxFPCUA_Knots, curves.knots.data(), KxFPCUA_Width, 3, KxFPCUA_Order,
                                         3, KxFPCUA_Diameter1, &d, KxFPCUA_Diameter2, &d, KxTAG_END));
        ASSERT_EQ(draw(item), 1);
        auto all = fragments();
        ASSERT_FALSE(all.empty());
        double highest = 0;
        for (const Fragment& fr : all) {
            complete(item, fr.f);
            double t = slot(KxCLID_LSCCHANNEL)[0];
            highest = std::max(highest, t);
            EXPECT_GT(t, 0.25 - 1.0 / 24) << "behind the eye";
            KxVECTOR p = curves.at(0, t);
            double depth = c.projection == 1 ? p.z : std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            if (t > 0.3) EXPECT_NEAR(fr.f->depth, depth, 0.05) << fr.x << "," << fr.y << " t " << t;
            EXPECT_GE(fr.f->depth, 0);
        }
        EXPECT_GT(highest, 0.9);
    }
}

// Width, order and closing set after creation keep to the copied curves; the curve count only goes down.
TEST_F(ParticleTest, CurvesKeepToTheirCopies) {
    PtCurves curves({{0.1, 0.5, 1}, {0.5, 0.9, 2}, {0.9, 0.5, 3}}, 3, 1, 3);
    double d = 0.02;
    struct Case {
        std::vector<KxTagItem> set;
        int32_t height;
        bool drawn;
    } cases[] = {
        {{{KxFPCUA_Height, 0, 40}, {KxFPCUA_Width, 0, 500}, {KxTAG_END, 0, 0}}, 1, true},
        {{{KxFPCUA_Order, 0, 9}, {KxFPCUA_Closed, 0, 1}, {KxFPCUA_Quality, 0, 1 << 30}, {KxTAG_END, 0, 0}},
         1,
         true},
        {{{KxFPCUA_Height, 0, 0}, {KxTAG_END, 0, 0}}, 0, false},
    };
    size_t made = 0;
    for (Case& c : cases) {
        void* item = keep(KxObjectCreate(KxCLID_FRPARTICLECURVE, KxFPCUA_Points, curves.points.data(),
                                         KxFPCUA_Knots, curves.knots.data(), KxFPCUA_Width, 3, KxFPCUA_Order,
                                         3, KxFPCUA_Diameter1, &d, KxFPCUA_Diameter2, &d, KxTAG_END));
        ASSERT_NE(item, nullptr);
        if (!made) {
            ASSERT_EQ(draw(item), 1);
            made = fragments().size();
            ASSERT_GT(made, 0u);
            clearZBuffer();
        }
        KxSetAttrsA(item, c.set.data());
        int32_t height = -1;
        KxGetAttrs(item, KxFPCUA_Height, &height, KxTAG_END);
        EXPECT_EQ(height, c.height);
        ASSERT_EQ(draw(item), 1);
        if (c.drawn)
            EXPECT_GE(fragments().size(), made / 2);
        else
            EXPECT_TRUE(fragments().empty());
        clearZBuffer();
    }
}

// ---- tag streams ----

struct PtStreamCase {
    uint32_t clid;
    std::vector<KxTagItem> tags;
};

TEST_F(ParticleTest, TagsSurviveTheStreamAndCutStreamsFail) {
    static const KxVECTOR pts[8] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1},
                                    {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}};
    static const double sizes[2] = {0.5, 0.25};
    static double one = 1.5, two = 2.5, low = 0.25, high = 0.75;
    static const double knots[10] = {0, 0, 0.5, 1, 1, 0, 0, 0.5, 1, 1};
    static int32_t classes[] = {742, 250, 0};
    auto t = [](uint32_t tag, const void* p) { return KxTagItem{tag, 0, reinterpret_cast<intptr_t>(p)}; };
    auto v = [](uint32_t tag, int64_t value) { return KxTagItem{tag, 0, value}; };
    PtStreamCase cases[] = {
        {701,
         {t(KxFP1DA_Points, pts), v(KxFP1DA_Count, 2), v(KxFP1DA_RenderUV, 1), t(KxFP1DA_ConstantSize, &one),
          t(KxFP1DA_SizeArray, sizes), t(KxFRPAA_RenderClasses, classes), v(KxTAG_END, 0)}},
        {743,
         {t(KxFP2DA_Points1, pts), t(KxFP2DA_Points2, pts + 2), v(KxFP2DA_Count, 2),
          t(KxFP2DA_Diameter1, &one), t(KxFP2DA_Diameter2, &two), t(KxFP2DA_D1Array, sizes),
          t(KxFP2DA_D2Array, sizes), v(KxTAG_END, 0)}},
        {749, {v(KxFP3DA_Count, 2), t(KxFP3DA_Points, pts), v(KxTAG_END, 0)}},
        {736, {t(KxFPIMA_Points, pts), v(KxFPIMA_Width, 2), v(KxFPIMA_Height, 4), v(KxTAG_END, 0)}},
        {751,
         {t(KxFPCUA_Points, pts), t(KxFPCUA_Knots, knots), v(KxFPCUA_Width, 3), v(KxFPCUA_Height, 2),
          v(KxFPCUA_Order, 2), v(KxFPCUA_Closed, 0), v(KxFPCUA_RenderUV, 1), v(KxFPCUA_Quality, 8),
          t(KxFPCUA_Diameter1, &one), t(KxFPCUA_Diameter2, &two), t(KxFPCUA_D1Array, sizes),
          t(KxFPCUA_D2Array, sizes), t(KxFPCUA_Min, &low), t(KxFPCUA_Max, &high),
          t(KxFPCUA_DiameterChannel, "Width"), v(KxTAG_END, 0)}},
    };
    for (PtStreamCase& c : cases) {
        SurfTestStreamState st;
        void* stream = keep(surfTestStream(&st));
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream, c.tags.data())) << c.clid;
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(c.clid, stream, &st, &arena_.alloc, &back)) << c.clid;
        ASSERT_EQ(back.size(), c.tags.size()) << c.clid;
        // Written again, the tags read back give the same bytes.
        SurfTestStreamState again;
        void* stream2 = keep(surfTestStream(&again));
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream2, back.data()));
        EXPECT_EQ(again.bytes, st.bytes) << c.clid;
        // The item's memory belongs to the arena.
        ASSERT_NE(KxAltObjectCreateA(c.clid, &arena_.alloc, back.data()), nullptr) << c.clid;
        // Cuts of the stream are read without reading past them; one inside the last value fails.
        for (size_t cut = 1; cut < st.bytes.size(); cut++) {
            SurfTestStreamState part;
            part.bytes = st.bytes.substr(0, cut);
            void* s = surfTestStream(&part);
            std::vector<KxTagItem> got;
            bool ok = surfTestReadTags(c.clid, s, &part, &arena_.alloc, &got);
            KxObjectDelete(s);
            if (cut == st.bytes.size() - 1) EXPECT_FALSE(ok) << c.clid;
        }
    }
}

// A count from a stream is limited to the array read with it; a grid of the wrong size is refused.
TEST_F(ParticleTest, StreamCountsAreBoundedByTheirArrays) {
    static const KxVECTOR pts[8] = {{0.1, 0.1, 1}, {0.2, 0.2, 2}, {0.3, 0.3, 3}, {0.4, 0.4, 4},
                                    {0.5, 0.5, 5}, {0.6, 0.6, 6}, {0.7, 0.7, 7}, {0.8, 0.8, 8}};
    static const double curveKnots[10] = {0, 0, 0.5, 1, 1, 0, 0, 0.5, 1, 1};
    auto at = [](uint32_t tag) { return KxTagItem{tag, 0, reinterpret_cast<intptr_t>(pts)}; };
    struct Case {
        uint32_t clid;
        std::vector<KxTagItem> written;
        uint32_t countTag;
        int64_t claimed;
        int32_t want; // -1: creation fails
    } cases[] = {
        {701, {at(KxFP1DA_Points), {KxFP1DA_Count, 0, 2}, {KxTAG_END, 0, 0}}, KxFP1DA_Count, 1000000, 2},
        {743,
         {at(KxFP2DA_Points1), at(KxFP2DA_Points2), {KxFP2DA_Count, 0, 2}, {KxTAG_END, 0, 0}},
         KxFP2DA_Count,
         77,
         2},
        {749, {at(KxFP3DA_Points), {KxFP3DA_Count, 0, 1}, {KxTAG_END, 0, 0}}, KxFP3DA_Count, 3, 4},
        {736,
         {at(KxFPIMA_Points), {KxFPIMA_Width, 0, 2}, {KxFPIMA_Height, 0, 1}, {KxTAG_END, 0, 0}},
         KxFPIMA_Height,
         5,
         -1},
        {751,
         {at(KxFPCUA_Points),
          {KxFPCUA_Knots, 0, reinterpret_cast<intptr_t>(curveKnots)},
          {KxFPCUA_Width, 0, 3},
          {KxFPCUA_Height, 0, 2},
          {KxFPCUA_Order, 0, 2},
          {KxTAG_END, 0, 0}},
         KxFPCUA_Height,
         1000,
         2},
    };
    for (Case& c : cases) {
        SurfTestStreamState st;
        void* stream = keep(surfTestStream(&st));
        ASSERT_TRUE(surfTestWriteTags(c.clid, stream, c.written.data()));
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(c.clid, stream, &st, &arena_.alloc, &back));
        for (KxTagItem& item : back)
            if (item.tag == c.countTag) item.value = c.claimed;
        // Written again with the raised count, only the elements read are written.
        SurfTestStreamState again;
        void* stream2 = keep(surfTestStream(&again));
        EXPECT_TRUE(surfTestWriteTags(c.clid, stream2, back.data())) << c.clid;
        if (c.clid != 736) EXPECT_EQ(again.bytes.size(), st.bytes.size()) << c.clid;
        void* item = KxAltObjectCreateA(c.clid, &arena_.alloc, back.data());
        if (c.want < 0) {
            EXPECT_EQ(item, nullptr) << c.clid;
            EXPECT_TRUE(reported("grid")) << c.clid;
            continue;
        }
        ASSERT_NE(item, nullptr) << c.clid; // its memory belongs to the arena
        int32_t got = -1;
        KxGetAttrs(item, c.countTag, &got, KxTAG_END);
        EXPECT_EQ(got, c.want) << c.clid;
        EXPECT_EQ(draw(item), 1);
    }
}

} // namespace
