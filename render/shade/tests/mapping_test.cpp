// Render mappings: source link, finite dimensions, fades, the matrix, and scope blending of a material.
#include <cmath>
#include <cstring>
#include <string>

#include "kx/kxmath.h"
#include "kxtest.h"
#include "shade_fixture.h"

namespace {
struct Mapping : ShadeTest {
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterFrMappingClass(app_), 1);
        ASSERT_EQ(KxRegisterFrMappingClass(app_), 1);
    }
    // Evaluates the mapping for a hit whose map coords are (x, y, z); answers the scope left.
    double hit(void* mapping, void* s, double x, double y = 0.5, double z = 0.5, int32_t phase = 0) {
        double* p = at(s, KxCLID_MATSPCOORDCHANNEL);
        p[0] = x, p[1] = y, p[2] = z;
        void* frame[4] = {s, nullptr, nullptr, nullptr};
        KxSendMsgA3(mapping, KxFROM_EVALUATE, phase, 0, frame);
        return at(s, KxCLID_SCOPECHANNEL)[0];
    }
};

TEST_F(Mapping, DefaultsAndAttributes) {
    void* m = keep(KxObjectCreate(KxCLID_FRMAPPING, KxTAG_END));
    ASSERT_NE(m, nullptr);
    const char* name = nullptr;
    int32_t autoLink = 0;
    const char* weak = "x";
    KxGetAttrs(m, KxFRMA_SourceName, &name, KxFRMA_AutoLink, &autoLink, KxFRMA_WeakProperty, &weak,
               KxTAG_END);
    EXPECT_STREQ(name, "Material0");
    EXPECT_EQ(autoLink, 1);
    EXPECT_EQ(weak, nullptr);
    KxSetAttrs(m, KxFRMA_Priority, 0x1FF, KxTAG_END);
    int32_t priority = 0;
    KxGetAttrs(m, KxFRMA_Priority, &priority, KxTAG_END);
    EXPECT_EQ(priority, -1);
    KxMATRIX identity;
    KxMxIdentity(&identity);
    KxSetAttrs(m, KxFRMA_Matrix, &identity, KxTAG_END);
    KxVECTOR c{0.25, 2, 3};
    KxSendMsgA3(m, KxFRMM_EVALMAPCOORDS, 0, reinterpret_cast<intptr_t>(&c), nullptr);
    EXPECT_EQ(c.x, 0.25);
    EXPECT_EQ(KxSendMsgA3(m, KxFRMM_OPTIMIZEMAPPING, 0, 0, nullptr), reinterpret_cast<intptr_t>(m));
}

TEST_F(Mapping, FiniteDimensionsAndFades) {
    void* s = sample();
    void* finite = keep(KxObjectCreate(KxCLID_FRMAPPING, KxFRMA_FiniteDimensions, 1, KxTAG_END));
    EXPECT_EQ(hit(finite, s, 1.0), 1.0);
    EXPECT_EQ(hit(finite, s, 1.0000001), 0.0);
    EXPECT_EQ(hit(finite, s, -0.1), 0.0);
    double fade = 0.2, wide = 3, scope = 0.5;
    void* faded = keep(KxObjectCreate(KxCLID_FRMAPPING, KxFRMA_FadeX, &fade, KxTAG_END));
    struct Case {
        double x, scope;
    } cases[] = {{0.45, 1}, {0.95, 0.5}, {1.0, 0}, {2.05, 0.5}, {-0.05, 0.5}};
    for (const Case& c : cases)
        EXPECT_NEAR(hit(faded, s, c.x), c.scope, 1e-12) << c.x;
    void* full = keep(KxObjectCreate(KxCLID_FRMAPPING, KxFRMA_FadeX, &wide, KxFRMA_Scope, &scope, KxTAG_END));
    EXPECT_NEAR(hit(full, s, 0.5), 0.5, 1e-12);
    EXPECT_NEAR(hit(full, s, 0.75), 0.25, 1e-12);
    double m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    void* scaled =
        keep(KxObjectCreate(KxCLID_FRMAPPING, KxFRMA_Matrix, m, KxFRMA_FiniteDimensions, 1, KxTAG_END));
    EXPECT_EQ(hit(scaled, s, 0.5), 1.0);
    EXPECT_EQ(hit(scaled, s, 0.6), 0.0); // 1.2 after the matrix
}

// A material that writes Temp = (7, 7, 7) and the scope given by a constant.
void* scopeMaterial(ShadeTest* t, double scopeValue, bool writeScope) {
    void* material = KxObjectCreate(KxCLID_FRMAT, KxRA_Name, "shiny", KxTAG_END);
    void* lev = ShadeTest::level({});
    ShadeTest::insert(material, lev);
    double seven[3] = {7, 7, 7};
    ShadeTest::insert(lev, ShadeTest::node(KxCLID_RMPVEC, {1, KxCLID_TEMPCHANNEL, "Temp", 0}, {},
                                           {{KxRMPVECA_Value, 0, reinterpret_cast<intptr_t>(seven)}}));
    static double value;
    value = scopeValue;
    if (writeScope)
        ShadeTest::insert(lev, ShadeTest::node(KxCLID_RMPCON, {1, KxCLID_SCOPECHANNEL, "Scope", 0}, {},
                                               {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&value)}}));
    return material;
}

TEST_F(Mapping, ScopeBlendsWhatTheSourceWrote) {
    struct Case {
        double scope;
        double expected;
    } cases[] = {{0, 1}, {0.25, 1 + 0.25 * 6}, {1, 7}};
    for (const Case& c : cases) {
        void* s = sample();
        void* material = keep(scopeMaterial(this, c.scope, true));
        char* text = nullptr;
        ASSERT_EQ(link(material, s, &text), 1);
        KxList sources;
        KxNewList(&sources);
        KxAddTail(&sources, material);
        void* m = keep(KxObjectCreate(KxCLID_FRMAPPING, KxFRMA_SourceName, "shiny", KxTAG_END));
        KxSendMsgA3(m, KxFRBOM_CHANNELLINK, 0, 0, s);
        EXPECT_EQ(KxSendMsgA3(m, KxFRMM_LINKTOSOURCE, 0, 0, &sources), reinterpret_cast<intptr_t>(material));
        KxRemove(material);
        EXPECT_NE(KxSendMsgA3(m, KxFRMM_OPTIMIZEMAPPING, 0, 0, nullptr), 0);
        double* temp = at(s, KxCLID_TEMPCHANNEL);
        temp[0] = temp[1] = temp[2] = 1;
        hit(m, s, 0.5, 0.5, 0.5, surfacePhase_);
        EXPECT_DOUBLE_EQ(temp[0], c.expected) << c.scope;
        EXPECT_DOUBLE_EQ(temp[2], c.expected) << c.scope;
    }
}

// An allocator that fails after a number of blocks; the blocks it gave are freed at the end.
struct FailingAllocator {
    KxAllocator alloc{};
    int32_t left;
    std::vector<void*> blocks;
    explicit FailingAllocator(int32_t n) : left(n) {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* self = static_cast<FailingAllocator*>(user);
            if (self->left-- <= 0) return nullptr;
            void* p = calloc(1, size);
            self->blocks.push_back(p);
            return p;
        };
        alloc.userData = this;
    }
    ~FailingAllocator() {
        for (void* p : blocks)
            free(p);
    }
};

TEST_F(Mapping, FailedOptimizeKeepsNoHalfTable) {
    void* s = sample();
    void* material = keep(scopeMaterial(this, 0, true));
    char* text = nullptr;
    ASSERT_EQ(link(material, s, &text), 1);
    KxList sources;
    KxNewList(&sources);
    KxAddTail(&sources, material);
    void* m = keep(KxObjectCreate(KxCLID_FRMAPPING, KxFRMA_SourceName, "shiny", KxTAG_END));
    ReportCapture report;
    EXPECT_EQ(KxSendMsgA3(m, KxFRMM_LINKTOSOURCE, 0, 0, &sources), reinterpret_cast<intptr_t>(material));
    KxRemove(material);
    EXPECT_EQ(KxSendMsgA3(m, KxFRMM_OPTIMIZEMAPPING, 0, 0, nullptr), 0); // no channel object yet
    EXPECT_NE(report.text().find("Channel configuration undefined"), std::string::npos);
    KxSendMsgA3(m, KxFRBOM_CHANNELLINK, 0, 0, s);
    FailingAllocator failing(2); // the table and one array
    EXPECT_EQ(KxSendMsgA3(m, KxFRMM_OPTIMIZEMAPPING, 0, 0, &failing.alloc), 0);
    double* temp = at(s, KxCLID_TEMPCHANNEL);
    temp[0] = 1;
    hit(m, s, 0.5, 0.5, 0.5, surfacePhase_);
    EXPECT_EQ(temp[0], 7); // evaluated without blending, nothing half-built read
}
} // namespace

namespace {
using Parallel = Mapping;

TEST_F(Parallel, MapsKnownHits) {
    ASSERT_EQ(KxRegisterFrMapParallelClass(app_), 1);
    struct Case {
        KxVECTOR a, b, c, p, expected;
    } cases[] = {{{2, 0, 0}, {0, 3, 0}, {0, 0, 1}, {1, 1.5, 0}, {0.5, 0.5, 0}},
                 {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 0}},
                 {{1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {0.25, 0.75, 3}, {0.25, 0.75, 1.5}}};
    for (const Case& c : cases) {
        KxVECTOR centre{0, 0, 0};
        void* m = KxObjectCreate(KxCLID_FRMAPPAR, KxFRMPARA_Center, &centre, KxFRMPARA_A, &c.a, KxFRMPARA_B,
                                 &c.b, KxFRMPARA_C, &c.c, KxTAG_END);
        ASSERT_NE(m, nullptr);
        void* s = sample();
        memcpy(at(s, KxCLID_ASCCHANNEL), &c.p, 24);
        at(s, KxCLID_SPOTSIZECHANNEL)[2] = 1;
        void* frame[4] = {s, nullptr, nullptr, nullptr};
        EXPECT_EQ(KxSendMsgA3(m, KxFROM_EVALUATE, 0, 0, frame), 1);
        const double* msc = at(s, KxCLID_MATSPCOORDCHANNEL);
        EXPECT_NEAR(msc[0], c.expected.x, 1e-12);
        EXPECT_NEAR(msc[1], c.expected.y, 1e-12);
        EXPECT_NEAR(msc[2], c.expected.z, 1e-12);
        EXPECT_NEAR(at(s, KxCLID_SPOTSIZECHANNEL)[0], 1 / (VLen(&c.a) + 1e-5), 1e-12);
        KxVECTOR out{};
        KxSendMsgA3(m, KxFRMM_EVALMAPCOORDS, reinterpret_cast<intptr_t>(&c.p),
                    reinterpret_cast<intptr_t>(&out), s);
        EXPECT_NEAR(out.y, c.expected.y, 1e-12);
        KxObjectDelete(m);
    }
}
} // namespace

namespace {
using MapLevel = Mapping;

// A mapping of a material that writes Temp = (t, t, t) and leaves scope s.
void* weightedMapping(ShadeTest* t, void* s, double temp, double scope) {
    void* material = t->keep(KxObjectCreate(KxCLID_FRMAT, KxRA_Name, "m", KxTAG_END));
    void* lev = ShadeTest::level({});
    ShadeTest::insert(material, lev);
    double v[3] = {temp, temp, temp};
    ShadeTest::insert(lev, ShadeTest::node(KxCLID_RMPVEC, {1, KxCLID_TEMPCHANNEL, "Temp", 0}, {},
                                           {{KxRMPVECA_Value, 0, reinterpret_cast<intptr_t>(v)}}));
    ShadeTest::insert(lev, ShadeTest::node(KxCLID_RMPCON, {1, KxCLID_SCOPECHANNEL, "Scope", 0}, {},
                                           {{KxRMPCONA_Value, 0, reinterpret_cast<intptr_t>(&scope)}}));
    char* text = nullptr;
    EXPECT_EQ(ShadeTest::link(material, s, &text), 1);
    void* m = KxObjectCreate(KxCLID_FRMAPPING, KxFRMA_SourceName, "m", KxTAG_END);
    KxList sources;
    KxNewList(&sources);
    KxAddTail(&sources, material);
    KxSendMsgA3(m, KxFRMM_LINKTOSOURCE, 0, 0, &sources);
    KxRemove(material);
    return m;
}

TEST_F(MapLevel, BlendsMembersByScope) {
    ASSERT_EQ(KxRegisterFrMapLevelClass(app_), 1);
    struct Case {
        double scopeA, scopeB;
        bool second;
        double expected;
    } cases[] = {{0.5, 0.5, true, 0.5 * 2 + 0.5 * 6},
                 {1, 1, true, 4},
                 {0.3, 0, false, 0.7 * 1 + 0.3 * 2},
                 {0, 1, true, 6}};
    for (const Case& c : cases) {
        void* s = sample();
        void* level = keep(KxObjectCreate(KxCLID_FRMAPLEVEL, KxTAG_END));
        void* a = keep(weightedMapping(this, s, 2, c.scopeA));
        ASSERT_EQ(KxSendMsgA3(level, KxFRHM_ADDOBJECT, 0, 0, a), 1);
        if (c.second) {
            void* b = keep(weightedMapping(this, s, 6, c.scopeB));
            ASSERT_EQ(KxSendMsgA3(level, KxFRHM_ADDOBJECT, 0, 0, b), 1);
        }
        EXPECT_EQ(KxSendMsgA3(level, KxFRBOM_CHANNELLINK, 0, 0, s), 1);
        ASSERT_NE(KxSendMsgA3(level, KxFRMM_OPTIMIZEMAPPING, 0, 0, nullptr), 0);
        double* temp = at(s, KxCLID_TEMPCHANNEL);
        temp[0] = temp[1] = temp[2] = 1;
        void* frame[4] = {s, nullptr, nullptr, nullptr};
        EXPECT_EQ(KxSendMsgA3(level, KxFROM_EVALUATE, surfacePhase_, 0, frame), 1);
        EXPECT_NEAR(temp[0], c.expected, 1e-12) << c.scopeA << " " << c.scopeB;
        EXPECT_NEAR(temp[2], c.expected, 1e-12);
    }
    void* empty = keep(KxObjectCreate(KxCLID_FRMAPLEVEL, KxTAG_END));
    void* s = sample();
    KxSendMsgA3(empty, KxFRBOM_CHANNELLINK, 0, 0, s);
    ASSERT_NE(KxSendMsgA3(empty, KxFRMM_OPTIMIZEMAPPING, 0, 0, nullptr), 0);
    at(s, KxCLID_TEMPCHANNEL)[0] = 3;
    void* frame[4] = {s, nullptr, nullptr, nullptr};
    EXPECT_EQ(KxSendMsgA3(empty, KxFROM_EVALUATE, surfacePhase_, 0, frame), 1);
    EXPECT_EQ(at(s, KxCLID_TEMPCHANNEL)[0], 3);
}
} // namespace

namespace {
using Phong = Mapping;

TEST_F(Phong, AttenuatesGrazingLight) {
    ASSERT_EQ(KxRegisterPHGMapClass(app_), 1);
    double angle = 0.5235987755982988, steep = 1.2;
    struct Case {
        const double* angle;
        double c, kept;
    } cases[] = {{&angle, 1, 1},   {&angle, 0.75, 2.0 / 3}, {&angle, -0.75, 2.0 / 3},
                 {&angle, 0.5, 0}, {&steep, 0.75, 2.0 / 3}, {nullptr, 1, 0.81}};
    for (const Case& c : cases) {
        void* m = c.angle ? KxObjectCreate(KxCLID_PHGMAP, KxPHGMAPA_Angle, c.angle, KxTAG_END)
                          : KxObjectCreate(KxCLID_PHGMAP, KxTAG_END);
        ASSERT_NE(m, nullptr);
        void* s = sample();
        void* l = sample();
        at(s, KxCLID_NORMALCHANNEL)[2] = 1;
        at(l, KxCLID_RAYCHANNEL)[2] = c.c;
        double* ilm = at(l, KxCLID_ILMCHANNEL);
        ilm[0] = ilm[1] = ilm[2] = 3;
        void* frame[4] = {s, l, nullptr, nullptr};
        EXPECT_EQ(KxSendMsgA3(m, KxFROM_EVALUATE, surfacePhase_, 0, frame), 1);
        EXPECT_EQ(ilm[0], 3); // another phase changes nothing
        EXPECT_EQ(KxSendMsgA3(m, KxFROM_EVALUATE, illuminatePhase_, 0, frame), 1);
        EXPECT_NEAR(ilm[1], 3 * c.kept, 1e-9) << c.c;
        KxObjectDelete(m);
    }
}
} // namespace

namespace {
using Projection = Mapping;

// Evaluates a mapping for the hit point p; answers Map coords and the Antialiasing x value.
std::vector<double> project(Mapping* t, void* m, KxVECTOR p) {
    void* s = t->sample();
    memcpy(ShadeTest::at(s, KxCLID_ASCCHANNEL), &p, 24);
    ShadeTest::at(s, KxCLID_SPOTSIZECHANNEL)[2] = 1;
    void* frame[4] = {s, nullptr, nullptr, nullptr};
    KxSendMsgA3(m, KxFROM_EVALUATE, 0, 0, frame);
    const double* msc = ShadeTest::at(s, KxCLID_MATSPCOORDCHANNEL);
    return {msc[0], msc[1], msc[2], ShadeTest::at(s, KxCLID_SPOTSIZECHANNEL)[0]};
}

TEST_F(Projection, SphericalCylinderDiskPyramidCamera) {
    for (auto reg : {KxRegisterFrMapSphericalClass, KxRegisterFrMapCylinderClass, KxRegisterFrMapDiskClass,
                     KxRegisterFrMapPyramidClass, KxRegisterFrMapCameraClass})
        ASSERT_EQ(reg(app_), 1);
    KxVECTOR o{0, 0, 0}, a{1, 0, 0}, b{0, 1, 0}, c{0, 0, 1};
    void* sph = keep(KxObjectCreate(KxCLID_FRMAPSPHERE, KxFRMSPHA_Center, &o, KxFRMSPHA_A, &a, KxFRMSPHA_B,
                                    &b, KxFRMSPHA_C, &c, KxTAG_END));
    EXPECT_NEAR(project(this, sph, {2, 0, 0})[0], 0, 1e-4);
    EXPECT_NEAR(project(this, sph, {0, 2, 0})[0], 0.25, 1e-9);
    EXPECT_NEAR(project(this, sph, {0, -2, 0})[0], 0.75, 1e-9);
    EXPECT_NEAR(project(this, sph, {0, 0, 3})[1], 0, 1e-4);
    EXPECT_NEAR(project(this, sph, {0, 0, -3})[1], 1, 1e-4);
    EXPECT_NEAR(project(this, sph, {0, 0, -3})[2], 3, 1e-12);
    double quarter = 1.5707963268;
    void* turned = keep(KxObjectCreate(KxCLID_FRMAPSPHERE, KxFRMSPHA_A, &a, KxFRMSPHA_B, &b, KxFRMSPHA_As,
                                       &quarter, KxTAG_END));
    double seam = project(this, turned, {0, 2, 0})[0]; // the frame starts at B: 0 or, on the seam, 1
    EXPECT_NEAR(std::fmin(seam, 1 - seam), 0, 1e-4);
    EXPECT_NEAR(project(this, turned, {-2, 0, 0})[0], 0.25 * 6.2831853072 / (6.2831853072 - quarter), 1e-9);

    void* cyl = keep(
        KxObjectCreate(KxCLID_FRMAPCYLINDER, KxFRMCYLA_A, &a, KxFRMCYLA_B, &b, KxFRMCYLA_C, &c, KxTAG_END));
    std::vector<double> axis = project(this, cyl, {0, 0, 0.5});
    EXPECT_EQ(axis[0], 0);
    EXPECT_EQ(axis[1], 0.5);
    EXPECT_EQ(axis[3], 100000);
    EXPECT_NEAR(project(this, cyl, {0, -1, 0})[0], 0.75, 1e-9);

    KxVECTOR a2{2, 0, 0}, b2{0, 2, 0};
    void* disk = keep(
        KxObjectCreate(KxCLID_FRMAPDISK, KxFRMDISKA_A, &a2, KxFRMDISKA_B, &b2, KxFRMDISKA_C, &c, KxTAG_END));
    std::vector<double> ring = project(this, disk, {1, 0, 0.25});
    EXPECT_NEAR(ring[1], 0.5, 1e-12);
    EXPECT_NEAR(ring[2], 0.25, 1e-12);

    void* pyr = keep(
        KxObjectCreate(KxCLID_FRMAPPYRAMID, KxFRMPYRA_A, &a, KxFRMPYRA_B, &b, KxFRMPYRA_C, &c, KxTAG_END));
    std::vector<double> front = project(this, pyr, {1, 0.5, 2});
    EXPECT_NEAR(front[0], 1, 1e-12);
    EXPECT_NEAR(front[1], 0.75, 1e-12);
    EXPECT_EQ(project(this, pyr, {1, 1, -1e-7})[0], 0); // behind the apex: only M.z is written

    double imgX = 0.5, imgY = 0.5, imgW = -1, imgH = -1;
    KxVECTOR h{1, 0, 0}, v{0, 1, 0}, dir{0, 0, 1};
    void* cam = keep(KxObjectCreate(KxCLID_FRMAPCAMERA, KxFRMA_ImgX, &imgX, KxFRMA_ImgY, &imgY, KxFRMA_ImgW,
                                    &imgW, KxFRMA_ImgH, &imgH, KxFRMA_Hor, &h, KxFRMA_Ver, &v, KxFRMA_Dir,
                                    &dir, KxFRMA_Projection, 0, KxTAG_END));
    std::vector<double> seen = project(this, cam, {1, 2, 4});
    EXPECT_NEAR(seen[0], 0.75, 1e-12);
    EXPECT_NEAR(seen[1], 1.0, 1e-12);
    KxSetAttrs(cam, KxFRMA_Projection, 1, KxTAG_END);
    EXPECT_NEAR(project(this, cam, {1, 2, 4})[0], 1.5, 1e-12);
}
} // namespace

namespace {
using ChannelMapping = Mapping;

TEST_F(ChannelMapping, AscMoverAndConstant) {
    for (auto reg : {KxRegisterFrMapASCClass, KxRegisterFrMapLSCClass, KxRegisterFrMapChannelMoverClass,
                     KxRegisterFrMapChannelClass})
        ASSERT_EQ(reg(app_), 1);
    void* asc = keep(KxObjectCreate(KxCLID_FRMAPASC, KxTAG_END));
    std::vector<double> coords = project(this, asc, {1, 2, 3});
    EXPECT_EQ(coords[2], 3);
    KxVECTOR p{4, 5, 6}, out{};
    KxSendMsgA3(asc, KxFRMM_EVALMAPCOORDS, reinterpret_cast<intptr_t>(&p), reinterpret_cast<intptr_t>(&out),
                nullptr);
    EXPECT_EQ(out.y, 5);

    void* s = sample();
    void* mover = keep(KxObjectCreate(KxCLID_FRMAPCHANNELMOVER, KxFRMCHMOVEA_Channel, "Scope", KxTAG_END));
    char* text = nullptr;
    EXPECT_EQ(KxSendMsgA3(mover, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), s), 1);
    double* msc = at(s, KxCLID_MATSPCOORDCHANNEL);
    msc[0] = msc[1] = msc[2] = 9;
    at(s, KxCLID_SCOPECHANNEL)[0] = 0.5;
    void* frame[4] = {s, nullptr, nullptr, nullptr};
    KxSendMsgA3(mover, KxFROM_EVALUATE, 0, 0, frame);
    EXPECT_EQ(msc[0], 0.5);
    EXPECT_EQ(msc[1], 9); // a one-component channel moves 8 bytes

    double value[3] = {0.1, 0.2, 0.3};
    void* constant =
        keep(KxObjectCreate(KxCLID_FRMAPCHN, KxFRMCHNA_Channel, "Temp", KxFRMCHNA_Value, value, KxTAG_END));
    ASSERT_EQ(KxSendMsgA3(constant, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), s), 1);
    EXPECT_EQ(KxSendMsgA3(constant, KxFROM_EVALUATE, illuminatePhase_, 0, frame), 0);
    EXPECT_EQ(KxSendMsgA3(constant, KxFROM_EVALUATE, surfacePhase_, 0, frame), 1);
    EXPECT_EQ(at(s, KxCLID_TEMPCHANNEL)[2], 0.3);
    const char* weak = nullptr;
    KxGetAttrs(constant, KxFRMA_WeakProperty, &weak, KxTAG_END);
    EXPECT_STREQ(weak, "Temp");
    void* missing = keep(KxObjectCreate(KxCLID_FRMAPCHN, KxFRMCHNA_Channel, "Gloss", KxTAG_END));
    EXPECT_EQ(KxSendMsgA3(missing, KxFRBOM_CHANNELLINK, 0, reinterpret_cast<intptr_t>(&text), s), 0);
    EXPECT_STREQ(text, "Constant object property for unknown channel: Gloss");
    KxSetAttrs(missing, KxFRMCHNA_Phase, KxCLID_PHASEILLUMINATE, KxTAG_END);
    uint32_t phases = 0;
    KxSendMsgA3(missing, KxFRMM_PHASEQUERY, 0, 0, &phases);
    EXPECT_EQ(phases, 1u << illuminatePhase_);
}
} // namespace
