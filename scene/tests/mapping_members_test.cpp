// The mapping members: pyramid, sphere, cylinder and disk frames, the disk's ellipse conversion, the cube
// mapping's faces, the default mapping's render classes, the atmosphere's volume and the mesh mapping.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kx/kxnumeshids.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "mapping_fixture.h"

namespace maptest {
namespace {

bool finite(const KxVECTOR& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST_F(MappingTest, PyramidFrameRunsFromTheApex) {
    const KxVECTOR p0 = vec(0, 0, 0), p1 = vec(2, 0, 0), p2 = vec(0, 2, 0), p3 = vec(0, 0, 5);
    void* m = keep(KxObjectCreate(KxCLID_PYRAMIDMAPPING, KxPYRMAPA_P0, &p0, KxPYRMAPA_P1, &p1, KxPYRMAPA_P2,
                                  &p2, KxPYRMAPA_P3, &p3, KxTAG_END));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(named(name(m), "Pyramid Mapping")) << name(m);
    void* g = nullptr;
    KxGetAttrs(m, KxMAPA_GeometryObject, &g, KxTAG_END);
    EXPECT_EQ(getInt(g, KxPYRAA_NoFloor), 2);
    EXPECT_EQ(renderMap(m), 1);
    const MapCall* c = mappingCall();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->p1, int64_t(KxCLID_FRMAPPYRAMID));
    EXPECT_TRUE(near(c->vector.at(KxFRMPYRA_Center), vec(0, 0, 5)));
    EXPECT_TRUE(near(c->vector.at(KxFRMPYRA_A), vec(2, 0, 0)));
    EXPECT_TRUE(near(c->vector.at(KxFRMPYRA_B), vec(0, 2, 0)));
    EXPECT_TRUE(near(c->vector.at(KxFRMPYRA_C), vec(1, 1, -5)));
    void* icon = nullptr;
    KxGetAttrs(m, KxRA_Icon, &icon, KxTAG_END);
    EXPECT_NE(icon, nullptr);
}

TEST_F(MappingTest, SphereFrameAndTheReversedPoleOfVersionOneData) {
    const KxVECTOR c0 = vec(1, 2, 3), a = vec(2, 0, 0), b = vec(0, 2, 0), z = vec(0, 0, 2);
    void* m = keep(KxObjectCreate(KxCLID_SPHEREMAPPING, KxSPHMAPA_Center, &c0, KxSPHMAPA_A, &a, KxSPHMAPA_B,
                                  &b, KxSPHMAPA_C, &z, KxSPHMAPA_EnvironmentMap, 1, KxTAG_END));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(named(name(m), "Sphere mapping")) << name(m);
    EXPECT_EQ(getInt(m, KxSPHMAPA_EnvironmentMap), 1);
    EXPECT_EQ(renderMap(m), 1);
    const MapCall* c = mappingCall();
    EXPECT_EQ(c->p1, int64_t(KxCLID_FRMAPSPHERE));
    EXPECT_TRUE(near(c->vector.at(KxFRMSPHA_Center), c0));
    EXPECT_TRUE(near(c->vector.at(KxFRMSPHA_C), z));
    EXPECT_EQ(c->value.at(KxFRMSPHA_EnvironmentMap), 1);

    // Version 1 stored a word: the flag set and the pole axis reversed from then on.
    std::string f = path("sph1.kxd");
    ASSERT_TRUE(writeShape(m, f, KxCLID_SPHEREMAPPING, 1, [](void* file) {
        KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(5)));
    }));
    void* b1 = loadShape(f);
    ASSERT_NE(b1, nullptr);
    calls().clear();
    EXPECT_EQ(renderMap(b1), 1);
    EXPECT_TRUE(near(mappingCall()->vector.at(KxFRMSPHA_C), vec(0, 0, -2)));
    EXPECT_EQ(mappingCall()->value.at(KxFRMSPHA_EnvironmentMap), 1);
    KxSetAttrs(b1, KxSPHMAPA_EnvironmentMap, 0, KxTAG_END);
    std::string f2 = path("sph2.kxd");
    ASSERT_TRUE(writeShape(b1, f2));
    void* b2 = loadShape(f2);
    ASSERT_NE(b2, nullptr);
    calls().clear();
    renderMap(b2);
    EXPECT_TRUE(near(mappingCall()->vector.at(KxFRMSPHA_C), vec(0, 0, -2))) << "bit 1 stays set";
    EXPECT_EQ(mappingCall()->value.at(KxFRMSPHA_EnvironmentMap), 0);
}

struct CylCase {
    const char* what;
    KxVECTOR center, c, p1, n1, m1, p2, n2, m2;
    bool sector;
    double as, ae;
    KxVECTOR cylStart, cylAxis, diskCenter, diskC;
    double wantAs, wantAe;
};

TEST_F(MappingTest, CylinderAndDiskEndPlanes) {
    const KxVECTOR x = vec(1, 0, 0), y = vec(0, 1, 0);
    const CylCase cases[] = {
        {"upright", vec(0, 0, 0), vec(0, 0, 2), vec(0, 0, 0), x, y, vec(0, 0, 2), x, y, false, 0, 0,
         vec(0, 0, 2), vec(0, 0, -2), vec(0, 0, 0), vec(0, 0, 2), 0, 6.2831853072},
        {"sector kept", vec(0, 0, 0), vec(0, 0, 2), vec(0, 0, 0), x, y, vec(0, 0, 2), x, y, true, 0.5, 1.5,
         vec(0, 0, 2), vec(0, 0, -2), vec(0, 0, 0), vec(0, 0, 2), 0.5, 1.5},
        {"plane 1 parallel to C", vec(0, 0, 0), vec(0, 0, 2), vec(3, 0, 1), x, vec(0, 0, 1), vec(0, 0, 2), x,
         y, false, 0, 0, vec(0, 0, 2), vec(3, 0, -1), vec(3, 0, 1), vec(0, 0, 2), 0, 6.2831853072},
        {"planes swapped", vec(0, 0, 0), vec(0, 0, 2), vec(0, 0, 2), x, y, vec(0, 0, 0), x, y, false, 0, 0,
         vec(0, 0, 2), vec(0, 0, -2), vec(0, 0, 2), vec(0, 0, -2), 0, 6.2831853072},
    };
    for (const CylCase& k : cases) {
        for (uint32_t clid : {KxCLID_CYLINDERMAPPING, KxCLID_DISKMAPPING}) {
            void* m = make(clid);
            ASSERT_NE(m, nullptr);
            void* g = nullptr;
            KxGetAttrs(m, KxMAPA_GeometryObject, &g, KxTAG_END);
            ASSERT_NE(g, nullptr);
            double as = k.as, ae = k.ae;
            KxSetAttrs(g, KxCYLA_Center, &k.center, KxCYLA_A, &x, KxCYLA_B, &y, KxCYLA_C, &k.c, KxTAG_END);
            KxSetAttrs(g, KxCYLA_P1, &k.p1, KxCYLA_N1, &k.n1, KxCYLA_M1, &k.m1, KxCYLA_P2, &k.p2, KxCYLA_N2,
                       &k.n2, KxCYLA_M2, &k.m2, KxCYLA_Sector, k.sector ? 1 : 0, KxCYLA_AS, &as, KxCYLA_AE,
                       &ae, KxTAG_END);
            calls().clear();
            ASSERT_EQ(renderMap(m), 1) << k.what;
            const MapCall* c = mappingCall();
            ASSERT_NE(c, nullptr);
            for (const auto& [tag, v] : c->vector)
                EXPECT_TRUE(finite(v)) << k.what << " " << tag;
            if (clid == KxCLID_CYLINDERMAPPING) {
                EXPECT_EQ(c->p1, int64_t(KxCLID_FRMAPCYLINDER));
                EXPECT_TRUE(near(c->vector.at(KxFRMCYLA_Center), k.cylStart))
                    << k.what << " " << show(c->vector.at(KxFRMCYLA_Center));
                EXPECT_TRUE(near(c->vector.at(KxFRMCYLA_C), k.cylAxis))
                    << k.what << " " << show(c->vector.at(KxFRMCYLA_C));
                EXPECT_NEAR(c->number.at(KxFRMCYLA_As), k.wantAs, 1e-12) << k.what;
                EXPECT_NEAR(c->number.at(KxFRMCYLA_Ae), k.wantAe, 1e-12) << k.what;
            } else {
                EXPECT_EQ(c->p1, int64_t(KxCLID_FRMAPDISK));
                EXPECT_TRUE(near(c->vector.at(KxFRMDISKA_Center), k.diskCenter))
                    << k.what << " " << show(c->vector.at(KxFRMDISKA_Center));
                EXPECT_TRUE(near(c->vector.at(KxFRMDISKA_C), k.diskC))
                    << k.what << " " << show(c->vector.at(KxFRMDISKA_C));
                EXPECT_NEAR(c->number.at(KxFRMDISKA_Ae), k.wantAe, 1e-12) << k.what;
            }
        }
    }
}

TEST_F(MappingTest, NewDiskHasItsEndPlanesAtTheCentreAndTheTipOfC) {
    void* d = make(KxCLID_DISKMAPPING);
    void* g = nullptr;
    KxGetAttrs(d, KxMAPA_GeometryObject, &g, KxTAG_END);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(getInt(g, KxCYLA_Uncovered1), 0);
    EXPECT_NE(getInt(g, KxCYLA_Uncovered2), 0);
    KxVECTOR a = getVec(g, KxCYLA_A), b = getVec(g, KxCYLA_B), c = getVec(g, KxCYLA_C),
             o = getVec(g, KxCYLA_Center);
    KxVECTOR ua = a;
    VNorm(&ua);
    KxVECTOR want;
    VCross(&want, &ua, &b);
    EXPECT_TRUE(near(c, want)) << show(c);
    EXPECT_TRUE(near(getVec(g, KxCYLA_P1), o));
    EXPECT_TRUE(near(getVec(g, KxCYLA_P2), vec(o.x + c.x, o.y + c.y, o.z + c.z)));
    EXPECT_TRUE(near(getVec(g, KxCYLA_M1), vec(0.9 * a.x, 0.9 * a.y, 0.9 * a.z), 1e-9));
    EXPECT_TRUE(near(getVec(g, KxCYLA_N2), vec(0.9 * b.x, 0.9 * b.y, 0.9 * b.z), 1e-9));

    // With an end plane among the tags the cylinder keeps its own.
    void* plain = keep(KxObjectCreate(KxCLID_CYLINDER, KxTAG_END));
    KxVECTOR p1 = getVec(plain, KxCYLA_P1);
    void* d2 = keep(KxObjectCreate(KxCLID_DISKMAPPING, KxDSKMAPA_P1, &p1, KxTAG_END));
    void* g2 = nullptr;
    KxGetAttrs(d2, KxMAPA_GeometryObject, &g2, KxTAG_END);
    EXPECT_TRUE(near(getVec(g2, KxCYLA_M1), getVec(plain, KxCYLA_M1)));
    // Attributes the disk does not handle go to the mapping base and not to the cylinder.
    KxSetAttrs(d2, KxDSKMAPA_Infinite, 1, KxTAG_END);
    EXPECT_EQ(getInt(g2, KxCYLA_Infinite), 0);
}

TEST_F(MappingTest, CylinderSectorChangeRefreshesWithoutTellingTheParent) {
    void* m = placed(KxCLID_CYLINDERMAPPING);
    ASSERT_NE(m, nullptr);
    KxSetAttrs(m, KxCYLMAPA_Sector, 1, KxTAG_END);
    EXPECT_FALSE(parentTold());
    EXPECT_NE(getInt(m, KxCYLMAPA_Sector), 0);
    double len = 4;
    KxSetAttrs(m, KxCYLMAPA_Len, &len, KxTAG_END);
    EXPECT_TRUE(parentTold());
    EXPECT_NEAR(getNum(m, KxCYLMAPA_Len), 4, 1e-9);
}

TEST_F(MappingTest, DiskFromAnEllipseBecomesACylinder) {
    void* d = make(KxCLID_DISKMAPPING);
    const KxVECTOR c0 = vec(1, 1, 0), a = vec(3, 0, 0), b = vec(0, 1, 0);
    void* ellipse =
        KxObjectCreate(KxCLID_ELLIPSE, KxELLIPSEA_Center, &c0, KxELLIPSEA_A, &a, KxELLIPSEA_B, &b, KxTAG_END);
    ASSERT_NE(ellipse, nullptr);
    KxSetAttrs(d, KxMAPA_GeometryObject, ellipse, KxTAG_END);
    std::string f = path("disk.kxd");
    ASSERT_TRUE(writeShape(d, f));
    void* back = loadShape(f);
    ASSERT_NE(back, nullptr);
    void* g = nullptr;
    KxGetAttrs(back, KxMAPA_GeometryObject, &g, KxTAG_END);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(KxObjectIsOfKind(g, KxCLID_CYLINDER));
    EXPECT_NE(getInt(g, KxCYLA_Uncovered2), 0);
    KxVECTOR ca = getVec(g, KxCYLA_A), cb = getVec(g, KxCYLA_B), cc = getVec(g, KxCYLA_C);
    EXPECT_TRUE(near(ca, a, 1e-9)) << show(ca);
    EXPECT_NEAR(PMul(&cc, &ca), 0, 1e-9);
    EXPECT_NEAR(PMul(&cc, &cb), 0, 1e-9);
    EXPECT_NEAR(sqrt(PMul(&cc, &cc)), 3, 1e-9);
    EXPECT_TRUE(near(getVec(g, KxCYLA_Center), c0, 1e-9));
}

// ---- cube mapping ----

TEST_F(MappingTest, CubeMappingFacesFollowTheBoundName) {
    void* m = make(KxCLID_CUBEMAPPING);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(named(name(m), "Cube Mapping")) << name(m);
    KxSetAttrs(m, KxMAPA_Name, "a", KxTAG_END);
    for (uint32_t t = KxCUBMAPA_MatFront; t <= KxCUBMAPA_MatRight; t++)
        EXPECT_EQ(str(m, t), "a") << t;
    KxSetAttrs(m, KxMAPA_Name, "b", KxTAG_END);
    EXPECT_EQ(str(m, KxCUBMAPA_MatFront), "b");
    EXPECT_EQ(str(m, KxCUBMAPA_MatRight), "a");
    EXPECT_EQ(KxSendMsgA3(m, KxTTM_USESMATERIAL, 0, 0, const_cast<char*>("a")), 1);
    KxSetAttrs(m, KxCUBMAPA_Projection, 2, KxTAG_END);
    EXPECT_EQ(getInt(m, KxCUBMAPA_EnvironmentMap), 0);
    KxSetAttrs(m, KxCUBMAPA_EnvironmentMap, 1, KxTAG_END);
    EXPECT_EQ(getInt(m, KxCUBMAPA_Projection), 1);
    KxSetAttrs(m, KxCUBMAPA_Projection, 2, KxTAG_END);
    KxSetAttrs(m, KxCUBMAPA_EnvironmentMap, 0, KxTAG_END);
    EXPECT_EQ(getInt(m, KxCUBMAPA_Projection), 0);
    KxSetAttrs(m, KxCUBMAPA_MatTop, "top", KxTAG_END);
    EXPECT_EQ(str(m, KxCUBMAPA_MatTop), "top");
    EXPECT_EQ(getInt(m, KxPRIMA_ClosedU), 1);
}

TEST_F(MappingTest, CubeMappingFrameAndItsPoppedTransformation) {
    const KxVECTOR p0 = vec(0, 0, 0), p1 = vec(2, 0, 0), p2 = vec(0, 4, 0), p3 = vec(0, 0, 6);
    void* m = keep(KxObjectCreate(KxCLID_CUBEMAPPING, KxCUBMAPA_P0, &p0, KxCUBMAPA_P1, &p1, KxCUBMAPA_P2, &p2,
                                  KxCUBMAPA_P3, &p3, KxCUBMAPA_MatFront, "f", KxCUBMAPA_MatBack, "k",
                                  KxCUBMAPA_Projection, 2, KxTAG_END));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(renderMap(m), 1);
    const MapCall* c = mappingCall();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->p1, int64_t(KxCLID_FRMAPCUBE));
    EXPECT_TRUE(near(c->vector.at(KxFRMCUBEA_Center), vec(1, 2, 3)));
    EXPECT_TRUE(near(c->vector.at(KxFRMCUBEA_A), vec(2, 0, 0)));
    EXPECT_TRUE(near(c->vector.at(KxFRMCUBEA_C), vec(0, 0, 6)));
    EXPECT_EQ(c->text.at(KxFRMCUBEA_MatFront), "f");
    EXPECT_EQ(c->text.at(KxFRMCUBEA_MatBack), "k");
    EXPECT_TRUE(c->textNull(KxFRMCUBEA_MatTop));
    EXPECT_EQ(c->value.at(KxFRMCUBEA_Projection), 2);

    mapEngine().transform = true;
    KxMxIdentity(&mapEngine().matrix);
    mapEngine().matrix.m[7] = 1; // y + 1
    mapEngine().refuse = KxFRM_BEGINMAPPING;
    calls().clear();
    EXPECT_EQ(renderMap(m), 0);
    EXPECT_EQ(sequence(),
              (std::vector<uint32_t>{KxFRM_BEGINTRANSFORM, KxFRM_BEGINMAPPING, KxFRM_ENDTRANSFORM}))
        << "popped also when refused";
    EXPECT_TRUE(near(mappingCall()->vector.at(KxFRMCUBEA_Center), vec(1, 3, 3)));
}

TEST_F(MappingTest, CubeMappingStoresLongAndEmptyFaceNames) {
    void* m = make(KxCLID_CUBEMAPPING);
    std::string longName(300, 'x');
    longName += "end";
    KxSetAttrs(m, KxCUBMAPA_MatLeft, longName.c_str(), KxCUBMAPA_MatTop, "", KxCUBMAPA_MatFront, "front",
               KxCUBMAPA_Projection, 1, KxTAG_END);
    std::string f = path("cube.kxd");
    ASSERT_TRUE(writeShape(m, f));
    void* b = loadShape(f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(str(b, KxCUBMAPA_MatLeft), longName) << "kept whole";
    EXPECT_EQ(str(b, KxCUBMAPA_MatTop), "<null>") << "an empty name loads as none";
    EXPECT_EQ(str(b, KxCUBMAPA_MatFront), "front");
    EXPECT_EQ(str(b, KxCUBMAPA_MatRight), "<null>");
    EXPECT_EQ(getInt(b, KxCUBMAPA_Projection), 1);
    EXPECT_TRUE(near(getVec(b, KxCUBMAPA_P3), getVec(m, KxCUBMAPA_P3)));
    // Version 0 kept an environment flag in the word.
    std::string f0 = path("cube0.kxd");
    ASSERT_TRUE(writeShape(m, f0, KxCLID_CUBEMAPPING, 0, [](void* file) {
        KxSendMsgA3(file, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(7)));
        for (int32_t i = 0; i < 6; i++)
            KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(0));
    }));
    void* b0 = loadShape(f0);
    ASSERT_NE(b0, nullptr);
    EXPECT_EQ(getInt(b0, KxCUBMAPA_Projection), 1);
}

// ---- default mapping ----

TEST_F(MappingTest, DefaultMappingTypesChooseTheRenderClass) {
    void* m = make(KxCLID_DEFAULTMAPPING);
    EXPECT_TRUE(named(name(m), "Default Mapping")) << name(m);
    EXPECT_EQ(getInt(m, KxDEFMAPA_Type), 0);
    EXPECT_EQ(str(m, KxDEFMAPA_Channel), "");
    EXPECT_EQ(getInt(m, KxPRIMA_HasGeometry), 0);
    struct Row {
        int32_t type;
        int64_t p2, want;
    };
    const Row rows[] = {{0, 0, KxCLID_FRMAPLSC},         {1, 0, KxCLID_FRMAPASC},  {2, 0, KxCLID_FRMAPPING},
                        {3, 0, KxCLID_FRMAPCAMERA},      {7, 0, KxCLID_FRMAPPING}, {3, 434, 434},
                        {4, 0, KxCLID_FRMAPCHANNELMOVER}};
    KxSetAttrs(m, KxDEFMAPA_Channel, "uvw", KxTAG_END);
    for (const Row& r : rows) {
        KxSetAttrs(m, KxDEFMAPA_Type, r.type, KxTAG_END);
        calls().clear();
        EXPECT_EQ(renderMap(m, KxPRIMM_BEGINRENDER, r.p2), 1);
        const MapCall* c = mappingCall();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->p1, r.want) << r.type;
        EXPECT_EQ(c->text.count(KxFRMCHMOVEA_Channel), r.type == 4 ? 1u : 0u) << r.type;
        if (r.type == 4) EXPECT_EQ(c->text.at(KxFRMCHMOVEA_Channel), "uvw");
    }
}

TEST_F(MappingTest, DefaultMappingStoresTypeAndAChannelOfAtMost255Characters) {
    void* m = make(KxCLID_DEFAULTMAPPING);
    std::string channel(300, 'c');
    KxSetAttrs(m, KxDEFMAPA_Type, 4, KxDEFMAPA_Channel, channel.c_str(), KxMAPA_MaterialName, "Wood",
               KxTAG_END);
    std::string f = path("def.kxd");
    ASSERT_TRUE(writeShape(m, f));
    void* b = loadShape(f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(getInt(b, KxDEFMAPA_Type), 4);
    EXPECT_EQ(str(b, KxDEFMAPA_Channel), channel.substr(0, 255));
    EXPECT_EQ(str(b, KxMAPA_MaterialName), "Wood");
    KxSetAttrs(m, KxDEFMAPA_Channel, nullptr, KxTAG_END);
    EXPECT_EQ(str(m, KxDEFMAPA_Channel), "<null>");
    ASSERT_TRUE(writeShape(m, f));
    void* b2 = loadShape(f);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(str(b2, KxDEFMAPA_Channel), "") << "length 0 reads back as the empty channel";
}

// ---- atmosphere ----

TEST_F(MappingTest, AtmosphereRendersALevelWithItsMappingAndAnEmptyVolume) {
    void* a = keep(KxObjectCreate(KxCLID_ATMOSPHERE, KxMAPA_MaterialName, "Fog", KxTAG_END));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(named(name(a), "Atmosphere", "(Fog)")) << name(a);
    EXPECT_EQ(getInt(a, KxPRIMA_HasGeometry), 0);
    EXPECT_EQ(renderMap(a, KxPRIMM_RENDER), 1);
    std::vector<uint32_t> seq = sequence();
    ASSERT_FALSE(seq.empty());
    EXPECT_EQ(seq.front(), KxFRM_BEGINLEVEL);
    EXPECT_EQ(calls().front().p1, int64_t(KxCLID_FRATOM));
    const MapCall* c = mappingCall();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->p1, int64_t(KxCLID_FRMAPPING));
    EXPECT_EQ(c->text.at(KxFRMA_SourceName), "Fog");
    std::vector<uint32_t> tail(seq.end() - 3, seq.end());
    EXPECT_EQ(tail, (std::vector<uint32_t>{KxFRM_BEGINVOLUME, KxFRM_ENDVOLUME, KxFRM_ENDLEVEL}));
    for (const MapCall& k : calls())
        if (k.method == KxFRM_BEGINVOLUME) {
            EXPECT_EQ(k.p1, int64_t(KxCLID_VEMPTY));
            EXPECT_EQ(k.value.at(400500), 1);
        }

    // A render filter answering 0 skips it, -1 fails the render.
    void* filter = keep(KxObjectCreate(scenetest::filterClass, KxTAG_END));
    for (int32_t answer : {0, -1}) {
        scenetest::rec().filterAnswer = answer;
        calls().clear();
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(mapEngine_)},
                            {KxPRIMA_RenderFilter, 0, reinterpret_cast<intptr_t>(filter)},
                            {KxPRIMA_RenderFilterMth, 0, int64_t(scenetest::filterMth)},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(a, KxPRIMM_RENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr),
                  answer == 0 ? 1 : 0);
        EXPECT_TRUE(calls().empty());
    }
}

TEST_F(MappingTest, EveryMemberWritesAndReadsBackItsBinding) {
    for (uint32_t clid : {KxCLID_PYRAMIDMAPPING, KxCLID_CYLINDERMAPPING, KxCLID_DISKMAPPING,
                          KxCLID_ATMOSPHERE, KxCLID_MESHMAPPING}) {
        void* m = make(clid);
        ASSERT_NE(m, nullptr) << clid;
        KxVECTOR tr = vec(0.5, 0, 1);
        KxSetAttrs(m, KxMAPA_MaterialName, "Stone", KxMAPA_Translate, &tr, KxMAPA_Priority, 2, KxTAG_END);
        std::string f = path("member.kxd");
        ASSERT_TRUE(writeShape(m, f)) << clid;
        void* b = loadShape(f);
        ASSERT_NE(b, nullptr) << clid;
        EXPECT_TRUE(KxObjectIsOfKind(b, clid));
        EXPECT_EQ(str(b, KxMAPA_MaterialName), "Stone") << clid;
        EXPECT_TRUE(near(getVec(b, KxMAPA_Translate), tr)) << clid;
        EXPECT_EQ(getInt(b, KxMAPA_Priority), 2) << clid;
        void *g = nullptr, *g0 = nullptr;
        KxGetAttrs(m, KxMAPA_GeometryObject, &g0, KxTAG_END);
        KxGetAttrs(b, KxMAPA_GeometryObject, &g, KxTAG_END);
        EXPECT_EQ(g != nullptr, g0 != nullptr) << clid;
    }
}

// ---- mesh mapping ----

// A stand-in for the NURBS mesh (class 128) that keeps its creation tags and what it is asked to render.
constexpr uint32_t meshStandIn = KxCLID_NUMESH;
std::vector<std::vector<uint32_t>>& meshCreations() {
    static std::vector<std::vector<uint32_t>> v;
    return v;
}
std::vector<int64_t>& meshRenders() {
    static std::vector<int64_t> v;
    return v;
}
int64_t meshStandInDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        std::vector<uint32_t> tags;
        for (auto* c = static_cast<KxTagItem*>(args); c && c->tag; c++)
            tags.push_back(c->tag);
        meshCreations().push_back(tags);
    }
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxPRIMM_RENDERSURFACES) {
        meshRenders().push_back(KxTagVal(static_cast<KxTagItem*>(args), KxPRIMA_EvalSpace, -1));
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(MappingTest, MeshMappingGridTagsAndItsRenderPass) {
    // Without the NURBS mesh class the mapping exists without geometry and still begins its render mapping.
    if (!KxClassFind(KxCLID_NUMESH)) {
        void* bare = make(KxCLID_MESHMAPPING);
        ASSERT_NE(bare, nullptr);
        EXPECT_TRUE(named(name(bare), "Mesh Mapping")) << name(bare);
        EXPECT_EQ(renderMap(bare), 1);
        EXPECT_EQ(mappingCall()->p1, int64_t(KxCLID_FRMAPMESH));
        double box[6];
        EXPECT_EQ(KxSendMsgA3(bare, KxPRIMM_BOUNDINGBOX, 0, 0, box), 0) << "not below a NURBS mesh";
        KxCOORDSYS cs{};
        KxGetAttrs(bare, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
        EXPECT_TRUE(near(cs.xaxis, vec(1, 0, 0)) && near(cs.yaxis, vec(0, 1, 0)) &&
                    near(cs.zaxis, vec(0, 0, 1)));
        KxTRANSFORM t{};
        t.flags = 0x10;
        EXPECT_EQ(KxSendMsgA3(bare, KxRM_TRANSFORM, 0, 0, &t), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), meshStandIn, meshStandInDispatcher, 0, KxRCA_Name,
                                "numeshstandin", KxTAG_END),
                  nullptr);
    } else {
        char* cname = nullptr;
        KxGetClassAttrs(KxCLID_NUMESH, KxRCA_Name, &cname, KxTAG_END);
        if (!cname || strcmp(cname, "numeshstandin") != 0)
            GTEST_SKIP() << "the real NURBS mesh is registered";
    }
    meshCreations().clear();
    meshRenders().clear();
    // More grid tags than a fixed 20-item list holds, and tags that are not passed on.
    std::vector<KxTagItem> tags;
    for (int32_t i = 0; i < 30; i++)
        tags.push_back({KxNUMA_CountU + uint32_t(i % 4), 0, 4});
    tags.push_back({KxNUMA_Points3, 0, 0});
    tags.push_back({KxNUMA_KnotCountU, 0, 8});
    tags.push_back({KxNUMA_Constructor, 0, 0});
    tags.push_back({KxNUMA_ClosedU, 0, 1});
    tags.push_back({KxTAG_END, 0, 0});
    void* m = keep(KxObjectCreateA(KxCLID_MESHMAPPING, tags.data()));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(meshCreations().size(), 1u);
    const std::vector<uint32_t>& made = meshCreations()[0];
    ASSERT_EQ(made.size(), 32u) << "30 grid tags, ClosedU and the parameter-space flag";
    EXPECT_EQ(made[30], KxNUMA_ClosedU);
    EXPECT_EQ(made[31], KxNUMA_InParentsParamSpace);
    void* g = nullptr;
    KxGetAttrs(m, KxMAPA_GeometryObject, &g, KxTAG_END);
    EXPECT_NE(g, nullptr);
    calls().clear();
    EXPECT_EQ(renderMap(m), 1);
    EXPECT_EQ(mappingCall()->p1, int64_t(KxCLID_FRMAPMESH));
    EXPECT_EQ(meshRenders(), std::vector<int64_t>{4}) << "the grid renders in evaluation space 4";
}

} // namespace
} // namespace maptest

namespace maptest {
namespace {

// Copies and assignments own their names and geometry: deleting the source leaves the copy whole.
TEST_F(MappingTest, CopiesAndAssignmentsOwnTheirNamesAndGeometry) {
    for (uint32_t clid : {KxCLID_PARALLELMAPPING, KxCLID_PYRAMIDMAPPING, KxCLID_SPHEREMAPPING,
                          KxCLID_CYLINDERMAPPING, KxCLID_DISKMAPPING, KxCLID_CUBEMAPPING,
                          KxCLID_DEFAULTMAPPING, KxCLID_ATMOSPHERE, KxCLID_MESHMAPPING}) {
        void* m = KxObjectCreate(clid, KxMAPA_MaterialName, "Wood", KxTAG_END);
        ASSERT_NE(m, nullptr) << clid;
        KxSetAttrs(m, KxCUBMAPA_MatLeft, "Left", KxDEFMAPA_Channel, "uvw", KxTAG_END);
        void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(m, KxRM_COPY, 0, 0, nullptr)));
        ASSERT_NE(copy, nullptr) << clid;
        void* g = KxMappingGeometryOf(m);
        void* gc = KxMappingGeometryOf(copy);
        EXPECT_EQ(gc != nullptr, g != nullptr) << clid;
        if (g) EXPECT_NE(gc, g) << clid;
        void* other = keep(KxObjectCreate(clid, KxTAG_END));
        ASSERT_NE(other, nullptr);
        EXPECT_NE(KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, m), 0) << clid;
        KxObjectDelete(m);
        EXPECT_EQ(str(copy, KxMAPA_MaterialName), "Wood") << clid;
        EXPECT_EQ(str(other, KxMAPA_MaterialName), "Wood") << clid;
        if (clid == KxCLID_CUBEMAPPING) {
            EXPECT_EQ(str(copy, KxCUBMAPA_MatLeft), "Left");
            EXPECT_EQ(str(other, KxCUBMAPA_MatLeft), "Left");
        }
        if (clid == KxCLID_DEFAULTMAPPING) {
            EXPECT_EQ(str(copy, KxDEFMAPA_Channel), "uvw");
            EXPECT_EQ(str(other, KxDEFMAPA_Channel), "uvw");
        }
        if (gc) EXPECT_EQ(KxMappingGeometryOf(copy), gc);
    }
}

// Flat and empty shapes still give finite frames.
TEST_F(MappingTest, DegenerateShapesGiveFiniteFrames) {
    const KxVECTOR z = vec(0, 0, 0);
    for (uint32_t clid : {KxCLID_PARALLELMAPPING, KxCLID_PYRAMIDMAPPING, KxCLID_CUBEMAPPING,
                          KxCLID_SPHEREMAPPING, KxCLID_CYLINDERMAPPING, KxCLID_DISKMAPPING}) {
        void* m = make(clid);
        void* g = KxMappingGeometryOf(m);
        ASSERT_NE(g, nullptr) << clid;
        if (KxObjectIsOfKind(g, KxCLID_CYLINDER))
            KxSetAttrs(g, KxCYLA_C, &z, KxCYLA_N1, &z, KxCYLA_M1, &z, KxCYLA_N2, &z, KxCYLA_M2, &z,
                       KxTAG_END);
        else if (KxObjectIsOfKind(g, KxCLID_CUBE))
            KxSetAttrs(g, KxCUBEA_P1, &z, KxCUBEA_P2, &z, KxCUBEA_P3, &z, KxCUBEA_P0, &z, KxTAG_END);
        KxSetAttrs(m, KxMAPA_Scale, &z, KxTAG_END); // a texture transformation that cannot be inverted
        calls().clear();
        EXPECT_EQ(renderMap(m), 1) << clid;
        const MapCall* c = mappingCall();
        ASSERT_NE(c, nullptr) << clid;
        for (const auto& [tag, v] : c->vector)
            EXPECT_TRUE(finite(v)) << clid << " " << tag << " " << show(v);
        for (const auto& [tag, v] : c->number)
            EXPECT_TRUE(std::isfinite(v)) << clid << " " << tag;
        auto* inv = reinterpret_cast<const KxMATRIX*>(c->value.at(KxFRMA_Matrix));
        for (double e : inv->m)
            EXPECT_TRUE(std::isfinite(e)) << clid;
    }
}

} // namespace
} // namespace maptest

namespace maptest {
namespace {

// The scene walk: a level holding a mapping hands the engine the level and, inside it, the mapping.
TEST_F(MappingTest, SceneWalkHandsTheMappingToTheEngineInsideItsLevel) {
    void* root = keep(level("scene"));
    void* m = KxObjectCreate(KxCLID_PARALLELMAPPING, KxMAPA_MaterialName, "Wood", KxTAG_END);
    ASSERT_NE(m, nullptr);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, m);
    EXPECT_EQ(renderMap(root, KxPRIMM_RENDER), 1);
    std::vector<uint32_t> seq = sequence();
    auto at = [&](uint32_t method) { return std::find(seq.begin(), seq.end(), method) - seq.begin(); };
    ASSERT_LT(size_t(at(KxFRM_BEGINMAPPING)), seq.size());
    EXPECT_LT(at(KxFRM_BEGINLEVEL), at(KxFRM_BEGINMAPPING));
    EXPECT_LT(at(KxFRM_BEGINMAPPING), at(KxFRM_ENDMAPPING));
    EXPECT_LT(at(KxFRM_ENDMAPPING), at(KxFRM_ENDLEVEL));
    EXPECT_EQ(mappingCall()->p1, int64_t(KxCLID_FRMAPPAR));
    EXPECT_EQ(mappingCall()->text.at(KxFRMA_SourceName), "Wood");
    EXPECT_EQ(at(KxFRM_CREATECOMPOUND), std::ptrdiff_t(seq.size()))
        << "the mapping's cube is no geometry of the scene";
}

} // namespace
} // namespace maptest

namespace maptest {
namespace {

constexpr uint32_t channelSinkClass = 900834;
constexpr uint32_t channelSinkMth = 900834000;
std::vector<std::pair<std::string, int64_t>>& channelsSeen() {
    static std::vector<std::pair<std::string, int64_t>> v;
    return v;
}
int64_t channelSinkDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == channelSinkMth) {
        channelsSeen().emplace_back(reinterpret_cast<const char*>(p1), p2);
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(MappingTest, DefaultMappingReportsAndRenamesItsChannel) {
    if (!KxClassFind(channelSinkClass))
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), channelSinkClass, channelSinkDispatcher, 0, KxRCA_Name,
                                "channelsink", KxTAG_END),
                  nullptr);
    void* sink = keep(KxObjectCreate(channelSinkClass, KxTAG_END));
    void* m = make(KxCLID_DEFAULTMAPPING);
    KxSetAttrs(m, KxDEFMAPA_Channel, nullptr, KxTAG_END);
    channelsSeen().clear();
    KxSendMsgA3(m, KxPRIMM_ENUMCHANNELS, reinterpret_cast<intptr_t>(sink), channelSinkMth, nullptr);
    EXPECT_TRUE(channelsSeen().empty()) << "no channel, nothing reported";
    KxSetAttrs(m, KxDEFMAPA_Channel, "uv1", KxTAG_END);
    KxSendMsgA3(m, KxPRIMM_ENUMCHANNELS, reinterpret_cast<intptr_t>(sink), channelSinkMth, nullptr);
    ASSERT_EQ(channelsSeen().size(), 1u);
    EXPECT_EQ(channelsSeen()[0].first, "uv1");
    EXPECT_EQ(channelsSeen()[0].second, 10);
    KxSendMsgA3(m, KxPRIMM_RENAMECHANNELREF, reinterpret_cast<intptr_t>("other"), 0, const_cast<char*>("x"));
    EXPECT_EQ(str(m, KxDEFMAPA_Channel), "uv1");
    KxSendMsgA3(m, KxPRIMM_RENAMECHANNELREF, reinterpret_cast<intptr_t>("uv1"), 0, const_cast<char*>("uv2"));
    EXPECT_EQ(str(m, KxDEFMAPA_Channel), "uv2");
}

TEST_F(MappingTest, WithoutGeometryTheCylinderReportsAndTheDiskDoesNot) {
    for (uint32_t clid : {KxCLID_CYLINDERMAPPING, KxCLID_DISKMAPPING}) {
        void* m = make(clid);
        KxSetAttrs(m, KxMAPA_GeometryObject, nullptr, KxTAG_END);
        reports_.clear();
        double len = 2;
        KxSetAttrs(m, clid == KxCLID_CYLINDERMAPPING ? KxCYLMAPA_Len : KxDSKMAPA_Len, &len, KxTAG_END);
        EXPECT_EQ(reported("No geometry in mapping object"), clid == KxCLID_CYLINDERMAPPING) << clid;
        calls().clear();
        EXPECT_EQ(renderMap(m), 0) << clid;
        EXPECT_TRUE(calls().empty()) << "the engine is told nothing";
    }
}

} // namespace
} // namespace maptest
