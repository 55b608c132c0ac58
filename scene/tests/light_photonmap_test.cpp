// Photon map model: settings, selection, editing of photons, stored versions with the count checked
// against the data, balancing through the render side's photon map and the render light.
#include <cmath>

#include "kx/kxphoton.h"
#include "kx/kxphotonids.h"
#include "light_fixture.h"

namespace lighttest {
namespace {

KxPhoton photonAt(double x, double y, double z, float area = 1.0f) {
    KxPhoton p{};
    KxVECTOR v = vec(x, y, z), dir = vec(0, 0, 1);
    setphotonPos(&v, &p);
    setphotonDir(&dir, &p);
    p.area = area;
    p.weight = 0.5f;
    p.power[0] = 1;
    p.power[1] = 2;
    p.power[2] = 3;
    return p;
}

KxVECTOR posOf(const KxPhoton& p) {
    KxVECTOR v;
    photonPos(&v, &p);
    return v;
}

class LightPhotonMapTest : public LightTest {
  protected:
    void SetUp() override {
        LightTest::SetUp();
        ASSERT_EQ(KxRegisterPhotonMapModelClass(app_), 1);
    }
    void* map(std::vector<KxPhoton> photons) {
        photons_ = photons;
        return keep(KxObjectCreate(KxCLID_PHOTONMAPMODEL, KxPRIMA_PointCount, int32_t(photons.size()),
                                   KxPHMAPA_Photons, photons_.data(), KxTAG_END));
    }
    std::vector<KxPhoton> photonsOf(void* m) {
        int32_t n = getInt(m, KxPRIMA_PointCount);
        KxPhoton* p = nullptr;
        KxGetAttrs(m, KxPHMAPA_Photons, &p, KxTAG_END);
        return p ? std::vector<KxPhoton>(p, p + n) : std::vector<KxPhoton>();
    }
    std::vector<KxPhoton> four() {
        return {photonAt(0, 0, 0), photonAt(1, 0, 0), photonAt(2, 0, 0, 0), photonAt(3, 0, 0)};
    }
    std::vector<KxPhoton> photons_;
};

int nameNumber(void* obj) {
    const char* n = static_cast<KxObjectHeader*>(obj)->name;
    return n && strncmp(n, "photon map", 10) == 0 ? atoi(n + 10) : -1;
}

TEST_F(LightPhotonMapTest, ClassAndDefaults) {
    char* name = nullptr;
    int32_t super = -1, version = -1;
    KxGetClassAttrs(KxCLID_PHOTONMAPMODEL, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Version,
                    &version, KxTAG_END);
    EXPECT_STREQ(name, "photonmap");
    EXPECT_EQ(super, int32_t(KxCLID_LIGHTSOURCE));
    EXPECT_EQ(version, 3);
    void* a = keep(KxObjectCreate(KxCLID_PHOTONMAPMODEL, KxTAG_END));
    void* b = keep(KxObjectCreate(KxCLID_PHOTONMAPMODEL, KxTAG_END));
    ASSERT_GE(nameNumber(a), 0);
    EXPECT_EQ(nameNumber(b), nameNumber(a) + 1);
    EXPECT_EQ(getInt(a, KxPHMAPA_Sampling), 300);
    EXPECT_DOUBLE_EQ(getNum(a, KxPHMAPA_Radius), 0.1);
    EXPECT_DOUBLE_EQ(getNum(a, KxPHMAPA_Scale), 0.00001);
    EXPECT_EQ(getInt(a, KxPHMAPA_SharpenSamples), 6);
    EXPECT_EQ(getInt(a, KxPHMAPA_Balanced), 1);
    EXPECT_EQ(getInt(a, KxPHMAPA_Prefiltered), 0);
    EXPECT_EQ(getInt(a, KxPRIMA_PointCount), 0);
    EXPECT_EQ(getInt(a, KxPRIMA_PointSize), 36);
}

TEST_F(LightPhotonMapTest, SettingsKeepTheirRanges) {
    void* m = map(four());
    const int32_t samples[][2] = {{0, 1}, {150, 100}, {300, 44}, {50, 50}};
    for (const auto& c : samples) {
        KxSetAttrs(m, KxPHMAPA_SharpenSamples, c[0], KxTAG_END);
        EXPECT_EQ(getInt(m, KxPHMAPA_SharpenSamples), c[1]) << c[0];
    }
    KxSetAttrs(m, KxPHMAPA_Sampling, 0, KxPHMAPA_Prefiltered, 1, KxPHMAPA_SharpenShadows, 1, KxTAG_END);
    EXPECT_EQ(getInt(m, KxPHMAPA_Sampling), 1);
    EXPECT_EQ(getInt(m, KxPHMAPA_Prefiltered), 2);
    EXPECT_EQ(getInt(m, KxPHMAPA_SharpenShadows), 4);
}

TEST_F(LightPhotonMapTest, RadiusSelectsPhotonsWithoutALocalRadius) {
    void* m = map(four());
    double r = 0.5;
    KxSetAttrs(m, KxPHMAPA_Radius, &r, KxTAG_END);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(KxSendMsgA3(m, KxPRIMM_HANDLESELECTED, i, 0, nullptr), i == 2 ? 255 : 0) << i;
}

TEST_F(LightPhotonMapTest, EvaluatePicksTheNearestIndex) {
    void* m = map(four());
    const double cases[][2] = {{0, 0}, {0.5, 2}, {1, 3}, {-0.5, 3}};
    for (const auto& c : cases) {
        double u = c[0];
        KxVECTOR out{-1, -1, -1};
        ASSERT_EQ(KxSendMsgA3(m, KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(&u), &out), 1);
        EXPECT_DOUBLE_EQ(out.x, c[1]) << u;
    }
    void* empty = map({});
    double u = 0;
    KxVECTOR out{};
    EXPECT_EQ(KxSendMsgA3(empty, KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(&u), &out), 0);
}

TEST_F(LightPhotonMapTest, OnePhotonMapKeepsItsPhoton) {
    void* m = map({photonAt(1, 2, 3)});
    EXPECT_EQ(KxSendMsgA3(m, KxPRIMM_HASPRIVATEGEOMDATA, 0, 0, nullptr), 1);
    KxVECTOR at{};
    EXPECT_NE(KxSendMsgA3(m, KxPRIMM_GETPOINT, reinterpret_cast<intptr_t>(&at), 0, KxArgWord(0)), 0);
    EXPECT_TRUE(near(at, vec(1, 2, 3), 1e-6));
    EXPECT_EQ(KxSendMsgA3(m, KxPRIMM_GETPOINT, reinterpret_cast<intptr_t>(&at), 0, KxArgWord(1)), 0);
    double box[6];
    ASSERT_EQ(KxSendMsgA3(m, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box), 1);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(box[2 * k + 1] - box[2 * k], 0.0001, 1e-12);
    KxSendMsgA3(m, KxPRIMM_SELECTHANDLE, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(m, KxPRIMM_DELSELECTEDPOINTS, 0, 0, nullptr), 0);
    KxSendMsgA3(m, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(0));
    EXPECT_EQ(getInt(m, KxPRIMA_PointCount), 1);
}

TEST_F(LightPhotonMapTest, DeletesSelectedAndIndexedPhotons) {
    void* m = map(four());
    KxSendMsgA3(m, KxPRIMM_SELECTHANDLE, 1, 0, nullptr);
    KxSendMsgA3(m, KxPRIMM_SELECTHANDLE, 3, 9, nullptr);
    EXPECT_EQ(KxSendMsgA3(m, KxPRIMM_DELSELECTEDPOINTS, 0, 0, nullptr), reinterpret_cast<intptr_t>(m));
    std::vector<KxPhoton> left = photonsOf(m);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_DOUBLE_EQ(posOf(left[0]).x, 0);
    EXPECT_DOUBLE_EQ(posOf(left[1]).x, 2);
    EXPECT_EQ(getInt(m, KxPHMAPA_Balanced), 0);
    KxSendMsgA3(m, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(0));
    left = photonsOf(m);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_DOUBLE_EQ(posOf(left[0]).x, 2);
}

void shiftByTen(KxVECTOR* out, const KxMATRIX*, const KxVECTOR* in) {
    *out = KxVECTOR{in->x + 10, in->y, in->z};
}

TEST_F(LightPhotonMapTest, TransformMovesSelectedPhotonsByTheirWeight) {
    void* m = map(four());
    KxSendMsgA3(m, KxPRIMM_SELECTHANDLE, 1, 255, nullptr);
    KxSendMsgA3(m, KxPRIMM_SELECTHANDLE, 2, 128, nullptr);
    KxTRANSFORM t{};
    KxMxIdentity(&t.matrix);
    t.flags = 0x24; // points edited in place: the primitive leaves the matrix
    t.pointRoutine = shiftByTen;
    ASSERT_EQ(KxSendMsgA3(m, KxRM_TRANSFORM, 0, 0, &t), 1);
    std::vector<KxPhoton> p = photonsOf(m);
    EXPECT_NEAR(posOf(p[0]).x, 0, 1e-6);
    EXPECT_NEAR(posOf(p[1]).x, 11, 1e-5);
    EXPECT_NEAR(posOf(p[2]).x, 2 + 10 * 128 / 255.0, 1e-5);
    EXPECT_NEAR(posOf(p[3]).x, 3, 1e-6);
    EXPECT_EQ(getInt(m, KxPHMAPA_Balanced), 0);
}

TEST_F(LightPhotonMapTest, AddingPhotonsKeepsPrefilteredAndDropsTheSelection) {
    void* m = map(four());
    KxSetAttrs(m, KxPHMAPA_Prefiltered, 1, KxTAG_END);
    KxSendMsgA3(m, KxPRIMM_SELECTHANDLE, 0, 0, nullptr);
    std::vector<KxPhoton> more{photonAt(7, 7, 7), photonAt(8, 8, 8)};
    EXPECT_EQ(KxSendMsgA3(m, KxPHMAPM_ADDPHOTONS, 2, 0, more.data()), 1);
    EXPECT_EQ(getInt(m, KxPRIMA_PointCount), 6);
    EXPECT_EQ(getInt(m, KxPHMAPA_Prefiltered), 2);
    EXPECT_EQ(getInt(m, KxPHMAPA_Balanced), 0);
    uint8_t* sel = reinterpret_cast<uint8_t*>(1);
    KxGetAttrs(m, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    EXPECT_EQ(sel, nullptr);
    EXPECT_DOUBLE_EQ(posOf(photonsOf(m)[5]).x, 8);
}

TEST_F(LightPhotonMapTest, CopyOwnsItsArrays) {
    void* m = map(four());
    KxSendMsgA3(m, KxPRIMM_SELECTHANDLE, 1, 0, nullptr);
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(m, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(c, nullptr);
    KxPhoton *a = nullptr, *b = nullptr;
    uint8_t *sa = nullptr, *sb = nullptr;
    KxGetAttrs(m, KxPHMAPA_Photons, &a, KxPRIMA_PointsSelection, &sa, KxTAG_END);
    KxGetAttrs(c, KxPHMAPA_Photons, &b, KxPRIMA_PointsSelection, &sb, KxTAG_END);
    EXPECT_NE(a, b);
    EXPECT_NE(sa, sb);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb[1], 255);
    EXPECT_EQ(memcmp(a, b, 4 * sizeof(KxPhoton)), 0);
}

TEST_F(LightPhotonMapTest, RenderBalancesAndHandsOverThePhotons) {
    void* m = map(four());
    KxSetAttrs(m, KxPHMAPA_Balanced, 0, KxTAG_END);
    ASSERT_EQ(renderLight(m), 1);
    EXPECT_EQ(getInt(m, KxPHMAPA_Balanced), 1);
    const LightCall* c = first(KxFRM_BEGINLIGHTSOURCE);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->p1, int64_t(KxCLID_FRPHMAP));
    EXPECT_EQ(c->value.at(KxFRPHMAPA_Count), 4);
    EXPECT_EQ(c->value.at(KxFRPHMAPA_MaxPhotons), 300);
    EXPECT_EQ(c->value.at(KxFRLSA_DiffuseOnly), 1) << "the map's own tags follow the shared ones";
    std::vector<double> xs;
    for (const KxPhoton& p : photonsOf(m))
        xs.push_back(posOf(p).x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<double>{0, 1, 2, 3})) << "balancing reorders, keeps every photon";
}

TEST_F(LightPhotonMapTest, PrefilterWritesEstimatesAndSetsItsFlags) {
    void* m = map(four());
    KxSetAttrs(m, KxPHMAPA_Balanced, 0, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(m, KxPHMAPM_PREFILTER, 0, 0, nullptr), 1);
    EXPECT_EQ(getInt(m, KxPHMAPA_Balanced), 1);
    EXPECT_EQ(getInt(m, KxPHMAPA_Prefiltered), 2);
    for (const KxPhoton& p : photonsOf(m))
        for (float c : p.power)
            EXPECT_TRUE(std::isfinite(c));
}

TEST_F(LightPhotonMapTest, WritesAndReadsBackFieldForField) {
    std::vector<KxPhoton> ph = four();
    ph[1].theta = 17;
    ph[1].phi = 200;
    ph[1].axis = 2;
    ph[1].flags = 5;
    void* m = map(ph);
    double r = 0.25, s = 3e-5;
    KxSetAttrs(m, KxPHMAPA_Radius, &r, KxPHMAPA_Scale, &s, KxPHMAPA_Sampling, 77, KxPHMAPA_SharpenShadows, 1,
               KxTAG_END);
    std::string f = path("phmap");
    ASSERT_TRUE(writeShape(m, f));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    std::vector<KxPhoton> got = photonsOf(back);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(memcmp(got.data(), photonsOf(m).data(), 4 * sizeof(KxPhoton)), 0);
    EXPECT_EQ(getInt(back, KxPHMAPA_Sampling), 77);
    EXPECT_EQ(getNum(back, KxPHMAPA_Radius), 0.25);
    EXPECT_EQ(getNum(back, KxPHMAPA_Scale), 3e-5);
    EXPECT_EQ(getInt(back, KxPHMAPA_SharpenShadows), 4);
    for (long cut = 2; cut <= 200; cut += 7)
        EXPECT_EQ(loadShape(truncated(f, cut)), nullptr) << cut;
}

// A count larger than the data holds is refused before anything is allocated or read.
TEST_F(LightPhotonMapTest, CountBeyondTheDataIsAnError) {
    void* m = map({});
    auto body = [](void* f) {
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(1000000));
        KxVECTOR v = vec(1, 2, 3);
        KxVectorWrite(&v, f);
    };
    std::string f = path("phbig");
    ASSERT_TRUE(writeShape(m, f, KxCLID_PHOTONMAPMODEL, 3, body));
    reports_.clear();
    EXPECT_EQ(loadShape(f), nullptr);
    EXPECT_TRUE(reported("more photons than its data holds"));
}

// Into an existing map a failed read leaves it empty, never with half-read photons.
TEST_F(LightPhotonMapTest, FailedReadLeavesTheMapEmpty) {
    void* m = map(four());
    std::string f = path("phcut");
    ASSERT_TRUE(writeShape(m, f));
    std::string g = truncated(f, 30);
    void* target = map(four());
    uint32_t top = 0, id = 0;
    char form[5] = {};
    void* r = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, g.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxTAG_END);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(KxSendMsgA3(r, KxIFFM_BEGINREAD, 0, 0, &id), 1);
    EXPECT_EQ(KxObjectLoad(target, KxRA_FileObject, r, KxTAG_END), nullptr);
    KxObjectDelete(r);
    EXPECT_EQ(getInt(target, KxPRIMA_PointCount), 0);
    EXPECT_TRUE(photonsOf(target).empty());
}

TEST_F(LightPhotonMapTest, VersionTwoPacksPowerInBytes) {
    void* m = map({});
    auto body = [](void* f) {
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(1));
        KxVECTOR v = vec(1, 2, 3);
        KxVectorWrite(&v, f);
        for (int b : {64, 32, 0, 1, 10, 20, 2, 0})
            KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(b));
        double area = 0.5, weight = 0.25, radius = 0.2, scale = 1e-5;
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &area);
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &weight);
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(200));
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &radius);
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &scale);
        KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(0));
        KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(6));
    };
    std::string f = path("phv2");
    ASSERT_TRUE(writeShape(m, f, KxCLID_PHOTONMAPMODEL, 2, body));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    std::vector<KxPhoton> got = photonsOf(back);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FLOAT_EQ(got[0].power[0], float(128 / 127.0));
    EXPECT_FLOAT_EQ(got[0].power[1], float(64 / 127.0));
    EXPECT_EQ(got[0].power[2], 0.0f);
    EXPECT_EQ(got[0].weight, 0.25f);
    EXPECT_EQ(got[0].theta, 10);
    EXPECT_EQ(got[0].phi, 20);
    EXPECT_EQ(getInt(back, KxPHMAPA_Sampling), 200);
}

TEST_F(LightPhotonMapTest, VersionOneHasNoWeight) {
    void* m = map({});
    auto body = [](void* f) {
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(1));
        KxVECTOR v = vec(1, 2, 3);
        KxVectorWrite(&v, f);
        for (int b : {1, 2, 3, 0, 10, 20, 2, 0})
            KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(b));
        double area = 0.5, radius = 0.2, scale = 1e-5;
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &area);
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &radius);
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &scale);
        KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(1));
        KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(6));
    };
    std::string f = path("phv1");
    ASSERT_TRUE(writeShape(m, f, KxCLID_PHOTONMAPMODEL, 1, body));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    std::vector<KxPhoton> got = photonsOf(back);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(got[0].power[2], float(3 / 127.0));
    EXPECT_EQ(getInt(back, KxPHMAPA_Sampling), 1) << "a stored sampling of 0 reads as 1";
    EXPECT_EQ(getInt(back, KxPHMAPA_Balanced), 0);
}

TEST_F(LightPhotonMapTest, SteppingFallsBackToTheClassSetting) {
    EXPECT_EQ(KxSetClassAttrs(KxCLID_PHOTONMAPMODEL, KxPHMAPCA_Stepping, 25, KxTAG_END), 0);
    int32_t stepping = 0;
    KxGetClassAttrs(KxCLID_PHOTONMAPMODEL, KxPHMAPCA_Stepping, &stepping, KxTAG_END);
    EXPECT_EQ(stepping, 25);
    void* m = map(four());
    EXPECT_EQ(getInt(m, KxPHMAPA_Stepping), 25);
    KxSetClassAttrs(KxCLID_PHOTONMAPMODEL, KxPHMAPCA_Stepping, 100, KxTAG_END);
}

} // namespace
} // namespace lighttest
