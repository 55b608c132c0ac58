// Render lights: the base class's cast, falloff, mappings and attributes, the point, ambient, spot and
// distant lights' geometry, photons and tag streams, and a point light through the tracer's diffuse node.
#include <cmath>

#include "../../shade/fuzz/kxmemstream.h"
#include "kx/kxconvids.h"
#include "kx/kxfrls.h"
#include "kx/kxgeomask.h"
#include "kxrtshade.h"
#include "shadetest.h"

namespace {

constexpr uint32_t lightMapClass = 900455; // a light mapping: scales the Illumination, answers a phase mask

struct LightMap {
    double scale = 1;
    uint32_t mask = 0;
    int32_t calls = 0;
};
inline std::map<void*, LightMap>& lightMaps() {
    static std::map<void*, LightMap> maps;
    return maps;
}

int64_t lightMapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto it = lightMaps().find(obj);
    if (it == lightMaps().end()) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxFROM_EVALUATE: {
        it->second.calls++;
        auto** block = static_cast<void**>(args);
        double* ilm = shtVal(block[0], KxCLID_ILMCHANNEL);
        for (int32_t k = 0; k < 3; k++)
            ilm[k] *= it->second.scale;
        return 1;
    }
    case KxFRMM_PHASEQUERY: *static_cast<uint32_t*>(args) = it->second.mask; return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// What the light handed to a shading callback.
struct LightCall {
    int32_t shadowed = 0, unshadowed = 0;
    double ilm[3] = {0, 0, 0};
    double dist = -1;
    KxVECTOR ray{0, 0, 0};
};
LightCall lightSeen;

int32_t lightRecord(void* lightSample, bool shadowed) {
    (shadowed ? lightSeen.shadowed : lightSeen.unshadowed)++;
    const double* ilm = shtVal(lightSample, KxCLID_ILMCHANNEL);
    for (int32_t k = 0; k < 3; k++)
        lightSeen.ilm[k] = ilm[k];
    lightSeen.dist = *shtVal(lightSample, KxCLID_ZCHANNEL);
    lightSeen.ray = *shtVec(lightSample, KxCLID_RAYCHANNEL);
    return 1;
}
int32_t lightShadowed(void*, void* l, void*, int64_t) {
    return lightRecord(l, true);
}
int32_t lightUnshadowed(void*, void* l, void*, int64_t) {
    return lightRecord(l, false);
}

// Allocator that refuses after a number of blocks.
struct LightFailAlloc {
    int32_t left = 0;
    std::vector<void*> blocks;
};
void* lightFailAllocate(void* user, uint64_t size, int32_t, KxAllocator*) {
    auto* f = static_cast<LightFailAlloc*>(user);
    if (f->left-- <= 0) return nullptr;
    void* p = KxAllocMem(size, 0);
    f->blocks.push_back(p);
    return p;
}
void lightFailFree(void* user, void* mem, uint64_t) {
    auto* f = static_cast<LightFailAlloc*>(user);
    for (auto& b : f->blocks)
        if (b == mem) b = nullptr;
    KxFreeMem(mem);
}

class LightTest : public ShadeTest {
  protected:
    void SetUp() override {
        ShadeTest::SetUp();
        lightMaps().clear();
        lightSeen = {};
        ASSERT_EQ(KxRegisterFRLightPointClass(app_), 1);
        ASSERT_EQ(KxRegisterFRAmbientLightClass(app_), 1);
        ASSERT_EQ(KxRegisterFRSpotLightClass(app_), 1);
        ASSERT_EQ(KxRegisterFRDistantLightClass(app_), 1);
        ASSERT_NE(KxClassCreate(0, lightMapClass, lightMapDispatcher, 0, KxRCA_Name, "light map", KxTAG_END),
                  nullptr);
        query_.tracer = nullptr;
        query_.shadowed = lightShadowed;
        query_.unshadowed = lightUnshadowed;
        light_ = ownSample();
        surface_ = ownSample();
        ASSERT_NE(light_, nullptr);
        ASSERT_NE(surface_, nullptr);
    }
    void TearDown() override {
        for (void* o : lights_)
            KxObjectDelete(o);
        std::vector<void*> maps;
        for (auto& e : lightMaps())
            maps.push_back(e.first);
        lightMaps().clear();
        for (void* m : maps)
            KxObjectDelete(m);
        ShadeTest::TearDown();
    }
    void* keep(void* light) {
        if (light) lights_.push_back(light);
        return light;
    }
    void* mapping(double scale, uint32_t mask = 0) {
        void* m = KxObjectCreate(lightMapClass, KxTAG_END);
        lightMaps()[m] = {scale, mask, 0};
        return m;
    }
    // Casts light onto the point at; the cast's answer.
    int64_t castAt(void* light, KxVECTOR at) {
        *shtVec(surface_, KxCLID_ASCCHANNEL) = at;
        return KxSendMsgA3(light, KxFRLSM_CASTLIGHT, reinterpret_cast<intptr_t>(light_),
                           reinterpret_cast<intptr_t>(surface_), &query_);
    }
    int32_t getInt(void* obj, uint32_t tag) {
        int32_t v = -1;
        KxGetAttrs(obj, tag, &v, KxTAG_END);
        return v;
    }
    KxLightQuery query_{};
    void* light_ = nullptr;
    void* surface_ = nullptr;
    std::vector<void*> lights_;
    const double white_[3] = {1, 1, 1};
};

TEST_F(LightTest, ClassesHaveTheirNamesAndSuperclasses) {
    struct Row {
        uint32_t clid;
        const char* name;
        uint32_t super;
    };
    const Row rows[] = {{455, "kxfrls", 761}, {456, "kxfrlsp", 455}, {459, "kxfrlsa", 455},
                        {480, "kxfrlss", 455}, {481, "kxfrlsd", 455}};
    for (const Row& r : rows) {
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.clid;
        char* name = nullptr;
        KxGetClassAttrs(r.clid, KxRCA_Name, &name, KxTAG_END);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, r.name);
        EXPECT_EQ(KxClassIdIsOfKind(r.clid, r.super), 1) << r.clid;
    }
    EXPECT_EQ(KxRegisterFRLightSourceClass(app_), 1); // again: at once
    EXPECT_EQ(KxRegisterFRSpotLightClass(app_), 1);
}

TEST_F(LightTest, QueryScratchSizeOnlyGrows) {
    int32_t size = 0;
    KxGetClassAttrs(KxCLID_FRLIGHTSOURCE, KxFRLSA_ShadeNodeSize, &size, KxTAG_END);
    EXPECT_EQ(size, 8);
    for (int32_t n : {16, 136, 24})
        EXPECT_NE(KxSendClassMsgA3(KxCLID_FRLIGHTSOURCE, KxFRLSCM_RESERVEQUERY, 0, 0, KxArgWord(n)), 0);
    KxGetClassAttrs(KxCLID_FRLIGHTSOURCE, KxFRLSA_ShadeNodeSize, &size, KxTAG_END);
    EXPECT_EQ(size, 136);
}

TEST_F(LightTest, FalloffScalesTheColourByDistance) {
    struct Case {
        int32_t kind;
        double radius, distance;
        double factor; // < 0: no light
    };
    const Case cases[] = {
        {0, 1, 5, 1},    {1, 2, 1, 0.5},  {1, 2, 0, 1},   {1, 2, 2, -1},  {1, 2, 3, -1},
        {2, 1, 1, 0.5},  {2, 2, 6, 0.25}, {3, 2, 2, 0.5}, {3, 1, 3, 0.1}, {7, 1, 9, 1},
    };
    for (const Case& c : cases) {
        KxVECTOR at{0, 0, 0};
        void* l = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &at, KxFRLSA_Color, white_,
                                      KxFRLSA_Falloff, c.kind, KxFRLSA_Radius, &c.radius, KxTAG_END));
        ASSERT_NE(l, nullptr);
        lightSeen = {};
        int64_t r = castAt(l, {0, c.distance, 0});
        if (c.factor < 0) {
            EXPECT_EQ(r, 0) << c.kind << " " << c.distance;
            EXPECT_EQ(lightSeen.unshadowed, 0);
            continue;
        }
        EXPECT_EQ(r, 1) << c.kind << " " << c.distance;
        for (double v : lightSeen.ilm)
            EXPECT_NEAR(v, c.factor, 1e-12) << c.kind << " " << c.distance;
        EXPECT_DOUBLE_EQ(lightSeen.dist, c.distance);
    }
}

TEST_F(LightTest, AttributesReadBackAsStored) {
    double zero = 0, negative = -3;
    void* a = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSA_Radius, &zero, KxFRLSA_DiffuseOnly, 1,
                                  KxFRLSA_VolumeLighting, 1, KxFRLSA_Shadows, 5, KxFRLSA_Falloff, 0x102, KxTAG_END));
    ASSERT_NE(a, nullptr);
    double r = 0;
    KxGetAttrs(a, KxFRLSA_Radius, &r, KxTAG_END);
    EXPECT_EQ(r, 1e-7);
    EXPECT_EQ(getInt(a, KxFRLSA_DiffuseOnly), 2);
    EXPECT_EQ(getInt(a, KxFRLSA_VolumeLighting), 1);
    EXPECT_EQ(getInt(a, KxFRLSA_Shadows), 1);
    EXPECT_EQ(getInt(a, KxFRLSA_Falloff), 2);
    KxSetAttrs(a, KxFRLSA_Radius, &negative, KxFRLSA_DiffuseOnly, 0, KxTAG_END);
    KxGetAttrs(a, KxFRLSA_Radius, &r, KxTAG_END);
    EXPECT_EQ(r, 1e-7);
    EXPECT_EQ(getInt(a, KxFRLSA_DiffuseOnly), 0);
    void* fresh = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxTAG_END));
    KxGetAttrs(fresh, KxFRLSA_Radius, &r, KxTAG_END);
    EXPECT_EQ(r, 1.0);
    int64_t size = -1;
    KxGetAttrs(fresh, KxFRLSA_Size, &size, KxTAG_END);
    EXPECT_EQ(size, 0);
}

TEST_F(LightTest, ReadOnlyAttributesPerClass) {
    KxVECTOR c{1, 2, 3}, dir{0, 0, -1};
    double outer = 0.5, inner = 0.9;
    void* p = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &c, KxTAG_END));
    void* a = keep(KxObjectCreate(KxCLID_FRAMBIENTLIGHT, KxFRLSAA_Center, &c, KxTAG_END));
    void* s = keep(KxObjectCreate(KxCLID_FRSPOTLIGHT, KxFRLSSA_Center, &c, KxFRLSSA_Dir, &dir, KxFRLSSA_Angle,
                                  &outer, KxFRLSSA_SmoothingAngle, &inner, KxTAG_END));
    void* d = keep(KxObjectCreate(KxCLID_FRDISTANTLIGHT, KxFRLSDA_Dir, &dir, KxTAG_END));
    struct Row {
        uint32_t tag;
        int32_t p, a, s, d;
    };
    const Row rows[] = {{KxFRLSA_HasFixedPosition, 1, 0, 1, 0},  {KxFRLSA_HasFiniteAngle, 0, 0, 1, 0},
                        {KxFRLSA_HasFixedDirection, 0, 0, 0, 1}, {KxFRLSA_CreatesCaustics, 1, 0, 1, 1},
                        {KxFRLSA_EmitsPhotons, 1, 0, 1, 1},      {KxFRLSA_OptimizePhotonEmission, 1, 1, 1, 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(getInt(p, r.tag), r.p) << r.tag;
        EXPECT_EQ(getInt(a, r.tag), r.a) << r.tag;
        EXPECT_EQ(getInt(s, r.tag), r.s) << r.tag;
        EXPECT_EQ(getInt(d, r.tag), r.d) << r.tag;
    }
    const KxVECTOR untouched{-7, -7, -7};
    KxVECTOR pos[4] = {untouched, untouched, untouched, untouched};
    KxVECTOR dirs[4] = {untouched, untouched, untouched, untouched};
    void* all[4] = {p, a, s, d};
    for (int32_t i = 0; i < 4; i++)
        KxGetAttrs(all[i], KxFRLSA_Position, &pos[i], KxFRLSA_Direction, &dirs[i], KxTAG_END);
    EXPECT_EQ(pos[0].z, 3);
    EXPECT_EQ(pos[1].z, -7);
    EXPECT_EQ(pos[2].y, 2);
    EXPECT_EQ(pos[3].x, -7);
    EXPECT_EQ(dirs[0].x, -7);
    EXPECT_EQ(dirs[2].z, -1);
    EXPECT_EQ(dirs[3].z, -1);
    double angle = 0;
    KxGetAttrs(s, KxFRLSA_Angle, &angle, KxTAG_END);
    EXPECT_NEAR(angle, 1.0471975512, 1e-9);
}

TEST_F(LightTest, ShadowsChooseTheCallbackAndBlackNeverCalls) {
    KxVECTOR at{0, 0, 0};
    void* shadowed = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &at, KxFRLSA_Color, white_,
                                         KxFRLSA_Shadows, 1, KxTAG_END));
    void* plain = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &at, KxFRLSA_Color, white_, KxTAG_END));
    void* black = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &at, KxFRLSA_Shadows, 1, KxTAG_END));
    EXPECT_EQ(castAt(shadowed, {1, 0, 0}), 1);
    EXPECT_EQ(castAt(plain, {1, 0, 0}), 1);
    EXPECT_EQ(castAt(black, {1, 0, 0}), 0);
    EXPECT_EQ(lightSeen.shadowed, 1);
    EXPECT_EQ(lightSeen.unshadowed, 1);
}

TEST_F(LightTest, PointLightAtItsCentreKeepsTheFullColour) {
    KxVECTOR at{1, 1, 1};
    void* l = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &at, KxFRLSA_Color, white_, KxTAG_END));
    EXPECT_EQ(castAt(l, at), 1);
    EXPECT_EQ(lightSeen.dist, 0);
    EXPECT_EQ(lightSeen.ray.x, 0);
    EXPECT_EQ(lightSeen.ray.y, 0);
    EXPECT_EQ(lightSeen.ray.z, 0);
    EXPECT_EQ(lightSeen.ilm[1], 1);
}

TEST_F(LightTest, SpotLightRampsBetweenItsCosines) {
    struct Case {
        double outer, inner, t;
        double factor; // < 0: no light
    };
    const Case cases[] = {{0.5, 0.9, 0.7, 0.5}, {0.5, 0.9, 0.95, 1}, {0.5, 0.9, 0.4, -1},
                          {0.5, 0.9, 0.8, 0.75}, {0.6, 0.6, 0.7, 1},  {0.6, 0.6, 0.5, -1}};
    for (const Case& c : cases) {
        KxVECTOR at{0, 0, 0}, dir{0, 0, 1};
        void* l = keep(KxObjectCreate(KxCLID_FRSPOTLIGHT, KxFRLSSA_Center, &at, KxFRLSSA_Dir, &dir, KxFRLSSA_Angle,
                                      &c.outer, KxFRLSSA_SmoothingAngle, &c.inner, KxFRLSA_Color, white_,
                                      KxTAG_END));
        ASSERT_NE(l, nullptr);
        lightSeen = {};
        double s = std::sqrt(1 - c.t * c.t);
        int64_t r = castAt(l, {2 * s, 0, 2 * c.t});
        if (c.factor <= 0) {
            EXPECT_EQ(r, 0) << c.t;
            EXPECT_EQ(lightSeen.unshadowed, 0) << c.t;
            continue;
        }
        EXPECT_EQ(r, 1) << c.t;
        for (double v : lightSeen.ilm)
            EXPECT_NEAR(v, c.factor, 1e-12) << c.outer << " " << c.inner << " " << c.t;
        EXPECT_NEAR(lightSeen.dist, 2, 1e-12);
    }
}

TEST_F(LightTest, DistantLightDistanceFollowsTheWorldSize) {
    struct Case {
        double size, distance;
    };
    const Case cases[] = {{0, 100}, {99.9, 100}, {100, 200}, {250, 300}, {300, 400}};
    KxVECTOR dir{0, -1, 0};
    for (const Case& c : cases) {
        void* l = keep(KxObjectCreate(KxCLID_FRDISTANTLIGHT, KxFRLSDA_Dir, &dir, KxFRLSA_WorldSize, &c.size,
                                      KxFRLSA_Color, white_, KxTAG_END));
        lightSeen = {};
        EXPECT_EQ(castAt(l, {3, 4, 5}), 1);
        EXPECT_EQ(lightSeen.dist, c.distance) << c.size;
        EXPECT_EQ(lightSeen.ray.y, -1);
    }
    void* plain = keep(KxObjectCreate(KxCLID_FRDISTANTLIGHT, KxFRLSDA_Dir, &dir, KxFRLSA_Color, white_, KxTAG_END));
    castAt(plain, {0, 0, 0});
    EXPECT_EQ(lightSeen.dist, 100);
    double size = 250;
    KxSetAttrs(plain, KxFRLSA_WorldSize, &size, KxTAG_END);
    castAt(plain, {0, 0, 0});
    EXPECT_EQ(lightSeen.dist, 300);
}

TEST_F(LightTest, AmbientLightFollowsTheSideOfTheSurface) {
    KxVECTOR at{0, 0, 0};
    void* l = keep(KxObjectCreate(KxCLID_FRAMBIENTLIGHT, KxFRLSAA_Center, &at, KxFRLSA_Color, white_, KxTAG_END));
    *shtVec(surface_, KxCLID_NORMALCHANNEL) = {0, 0, 1};
    for (double rn : {-0.5, 0.5}) {
        *shtVal(surface_, KxCLID_RNCHANNEL) = rn;
        lightSeen = {};
        EXPECT_EQ(castAt(l, {0, 3, 4}), 1);
        EXPECT_EQ(lightSeen.ray.z, rn < 0 ? -1 : 1);
        EXPECT_EQ(lightSeen.dist, 5);
        EXPECT_EQ(lightSeen.ilm[0], 1);
    }
    uint32_t state[2] = {1, 2};
    KxPhotonRay ray{};
    EXPECT_EQ(KxSendMsgA3(l, KxFRLSM_EMITPHOTON, reinterpret_cast<intptr_t>(state), 0, &ray), 0);
}

TEST_F(LightTest, TransformMovesPositionsAndTurnsDirections) {
    KxMATRIX m{};
    // a quarter turn about z, then a shift by (10, 0, 0)
    m.m[1] = -1, m.m[4] = 1, m.m[10] = 1, m.m[15] = 1, m.m[3] = 10;
    KxVECTOR c{1, 0, 0}, dir{1, 0, 0};
    double outer = 0.5, inner = 0.9;
    void* p = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &c, KxTAG_END));
    void* s = keep(KxObjectCreate(KxCLID_FRSPOTLIGHT, KxFRLSSA_Center, &c, KxFRLSSA_Dir, &dir, KxFRLSSA_Angle,
                                  &outer, KxFRLSSA_SmoothingAngle, &inner, KxTAG_END));
    void* d = keep(KxObjectCreate(KxCLID_FRDISTANTLIGHT, KxFRLSDA_Dir, &dir, KxTAG_END));
    for (void* o : {p, s, d})
        KxSendMsgA3(o, KxRM_TRANSFORM, 0, 0, &m);
    KxVECTOR pp{}, sp{}, sd{}, dd{};
    KxGetAttrs(p, KxFRLSA_Position, &pp, KxTAG_END);
    KxGetAttrs(s, KxFRLSA_Position, &sp, KxFRLSA_Direction, &sd, KxTAG_END);
    KxGetAttrs(d, KxFRLSA_Direction, &dd, KxTAG_END);
    EXPECT_NEAR(pp.x, 10, 1e-12);
    EXPECT_NEAR(pp.y, 1, 1e-12);
    EXPECT_NEAR(sp.x, 10, 1e-12);
    EXPECT_NEAR(sd.x, 0, 1e-12);
    EXPECT_NEAR(sd.y, 1, 1e-12);
    EXPECT_NEAR(dd.y, 1, 1e-12);
}

TEST_F(LightTest, MappingsScaleAndDarkMappingsEndTheCast) {
    KxVECTOR at{0, 0, 0};
    void* l = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &at, KxFRLSA_Color, white_, KxTAG_END));
    KxSLNode second{nullptr, reinterpret_cast<intptr_t>(mapping(0.5))};
    KxSLNode first{&second, reinterpret_cast<intptr_t>(mapping(0.5))};
    EXPECT_EQ(KxSendMsgA3(l, KxFRLSM_ADDMAPPINGS, 0, 0, &first), 1);
    EXPECT_EQ(castAt(l, {1, 0, 0}), 1);
    EXPECT_NEAR(lightSeen.ilm[2], 0.25, 1e-12);
    void* dark = mapping(0);
    KxSLNode node{nullptr, reinterpret_cast<intptr_t>(dark)};
    LightFailAlloc room{4, {}}; // the copies live in the render's memory
    KxAllocator alloc{lightFailAllocate, lightFailFree, &room};
    EXPECT_EQ(KxSendMsgA3(l, KxFRLSM_ADDMAPPINGS, reinterpret_cast<intptr_t>(&alloc), 0, &node), 1);
    lightSeen = {};
    EXPECT_EQ(castAt(l, {1, 0, 0}), 0);
    EXPECT_EQ(lightSeen.unshadowed, 0);
    EXPECT_EQ(lightMaps()[dark].calls, 1);
    for (void* blk : room.blocks)
        KxFreeMem(blk);
}

TEST_F(LightTest, AddedMappingsComeFirstAndAFailedCopyLeavesTheList) {
    KxVECTOR at{0, 0, 0};
    void* l = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &at, KxFRLSA_Color, white_, KxTAG_END));
    void* m1 = mapping(1, ~0u);
    void* m2 = mapping(1, ~0u);
    void* m3 = mapping(1, ~0u);
    KxSLNode old{nullptr, reinterpret_cast<intptr_t>(m1)};
    ASSERT_EQ(KxSendMsgA3(l, KxFRLSM_ADDMAPPINGS, 0, 0, &old), 1);
    KxSLNode b{nullptr, reinterpret_cast<intptr_t>(m3)};
    KxSLNode a{&b, reinterpret_cast<intptr_t>(m2)};
    // The second copy cannot be made: nothing changes, the first copy goes back.
    LightFailAlloc fail{1, {}};
    KxAllocator alloc{lightFailAllocate, lightFailFree, &fail};
    EXPECT_EQ(KxSendMsgA3(l, KxFRLSM_ADDMAPPINGS, reinterpret_cast<intptr_t>(&alloc), 0, &a), 0);
    EXPECT_FALSE(reports_.empty());
    for (void* blk : fail.blocks)
        EXPECT_EQ(blk, nullptr);
    castAt(l, {1, 0, 0});
    EXPECT_EQ(lightMaps()[m1].calls, 1);
    EXPECT_EQ(lightMaps()[m2].calls, 0);
    // Now with room: m2, m3 go in front of m1; order shows in FILTERMAPPINGS keeping only light-phase ones.
    LightFailAlloc room{8, {}};
    KxAllocator alloc2{lightFailAllocate, lightFailFree, &room};
    EXPECT_EQ(KxSendMsgA3(l, KxFRLSM_ADDMAPPINGS, reinterpret_cast<intptr_t>(&alloc2), 0, &a), 1);
    castAt(l, {1, 0, 0});
    EXPECT_EQ(lightMaps()[m1].calls, 2);
    EXPECT_EQ(lightMaps()[m2].calls, 1);
    EXPECT_EQ(lightMaps()[m3].calls, 1);
    lightMaps()[m2].mask = 0; // not of the light phase
    EXPECT_EQ(KxSendMsgA3(l, KxFRLSM_ALLREADY, 0, 0, nullptr), reinterpret_cast<intptr_t>(l));
    castAt(l, {1, 0, 0});
    EXPECT_EQ(lightMaps()[m1].calls, 3);
    EXPECT_EQ(lightMaps()[m2].calls, 1);
    EXPECT_EQ(lightMaps()[m3].calls, 2);
    for (void* blk : room.blocks)
        KxFreeMem(blk);
}

TEST_F(LightTest, PhotonsLeaveFromTheLight) {
    KxVECTOR c{1, 2, 3}, dir{0, 0, 1};
    void* p = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &c, KxTAG_END));
    void* d = keep(KxObjectCreate(KxCLID_FRDISTANTLIGHT, KxFRLSDA_Dir, &dir, KxTAG_END));
    KxPhotonEmission e{};
    e.reference = {0, 1, 0};
    e.mode = 1;
    e.center = {0, 0, 0};
    e.halfExtent = 5;
    uint32_t state[2] = {12345, 678};
    for (int32_t i = 0; i < 50; i++) {
        KxPhotonRay r{};
        ASSERT_EQ(KxSendMsgA3(p, KxFRLSM_EMITPHOTON, reinterpret_cast<intptr_t>(state), reinterpret_cast<intptr_t>(&e),
                              &r),
                  reinterpret_cast<intptr_t>(p));
        EXPECT_EQ(r.origin.y, 2);
        EXPECT_GE(r.dir.y, 0);
        ASSERT_EQ(KxSendMsgA3(d, KxFRLSM_EMITPHOTON, reinterpret_cast<intptr_t>(state), reinterpret_cast<intptr_t>(&e),
                              &r),
                  reinterpret_cast<intptr_t>(d));
        EXPECT_EQ(r.origin.z, -105);
        EXPECT_LE(std::fabs(r.origin.x), 5);
        EXPECT_EQ(r.dir.z, 1);
    }
}

TEST_F(LightTest, TagsRoundTripThroughAStream) {
    KxVECTOR c{1, 2, 3}, dir{0, 0, -1};
    double outer = 0.5, inner = 0.9, radius = 2, size = 250, color[3] = {0.25, 0.5, 1};
    struct Case {
        uint32_t clid;
        std::vector<KxTagItem> tags;
    };
    auto v = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
    const Case cases[] = {
        {KxCLID_FRLIGHTPOINT,
         {{KxFRLSPA_Center, 0, v(&c)}, {KxFRLSA_Color, 0, v(color)}, {KxFRLSA_Falloff, 0, 2},
          {KxFRLSA_Radius, 0, v(&radius)}, {KxFRLSA_Shadows, 0, 1}, {KxFRLSA_DiffuseOnly, 0, 1}}},
        {KxCLID_FRSPOTLIGHT,
         {{KxFRLSSA_Center, 0, v(&c)}, {KxFRLSSA_Dir, 0, v(&dir)}, {KxFRLSSA_Angle, 0, v(&outer)},
          {KxFRLSSA_SmoothingAngle, 0, v(&inner)}, {KxFRLSA_Color, 0, v(color)}, {KxFRLSA_VolumeLighting, 0, 1}}},
        {KxCLID_FRAMBIENTLIGHT, {{KxFRLSAA_Center, 0, v(&c)}, {KxFRLSA_Color, 0, v(color)}}},
        {KxCLID_FRDISTANTLIGHT,
         {{KxFRLSDA_Dir, 0, v(&dir)}, {KxFRLSA_WorldSize, 0, v(&size)}, {KxFRLSA_Color, 0, v(color)}}},
    };
    for (const Case& cs : cases) {
        std::vector<KxTagItem> tags = cs.tags;
        tags.push_back({KxTAG_END, 0, 0});
        KxMemStream st;
        void* stream = kxMemStreamCreate(&st);
        ASSERT_NE(stream, nullptr);
        for (KxTagItem& t : tags)
            if (t.tag != KxTAG_END)
                ASSERT_NE(KxSendClassMsgA3(cs.clid, KxFRBOCM_WRITETAG, v(stream), v(tags.data()), &t), 0)
                    << cs.clid << " " << t.tag;
        std::vector<uint8_t> whole = st.bytes;
        // Read back whole, then every shorter prefix must fail cleanly.
        for (size_t cut = whole.size() + 1; cut-- > 0;) {
            st.bytes.assign(whole.begin(), whole.begin() + cut);
            st.pos = 0;
            std::vector<KxTagItem> read;
            std::vector<void*> owned;
            bool ok = true;
            while (st.pos < st.bytes.size()) {
                int32_t id = 0;
                if (!KxSendMsgA3(stream, KxFM_READLONG, 0, 0, &id)) {
                    ok = false;
                    break;
                }
                KxTagItem item{uint32_t(id), 0, 0};
                int64_t r = KxSendClassMsgA3(cs.clid, KxFRBOCM_READTAG, v(stream), 0, &item);
                if (item.tag != KxFRLSA_Shadows && item.tag != KxFRLSA_Falloff && item.tag != KxFRLSA_DiffuseOnly &&
                    item.tag != KxFRLSA_VolumeLighting && item.value)
                    owned.push_back(reinterpret_cast<void*>(item.value));
                if (!r) {
                    ok = false;
                    break;
                }
                read.push_back(item);
            }
            if (cut == whole.size()) {
                ASSERT_TRUE(ok) << cs.clid;
                read.push_back({KxTAG_END, 0, 0});
                void* a = keep(KxObjectCreateA(cs.clid, cs.tags.empty() ? nullptr : tags.data()));
                void* b = keep(KxObjectCreateA(cs.clid, read.data()));
                ASSERT_NE(b, nullptr);
                lightSeen = {};
                int64_t ra = castAt(a, {0.5, 0.5, -4});
                LightCall seenA = lightSeen;
                lightSeen = {};
                int64_t rb = castAt(b, {0.5, 0.5, -4});
                EXPECT_EQ(ra, rb) << cs.clid;
                for (int32_t k = 0; k < 3; k++)
                    EXPECT_DOUBLE_EQ(seenA.ilm[k], lightSeen.ilm[k]) << cs.clid;
                if (cs.clid == KxCLID_FRDISTANTLIGHT) {
                    EXPECT_EQ(seenA.dist, 300);
                    EXPECT_EQ(lightSeen.dist, 100); // the world size is not sent
                } else {
                    EXPECT_DOUBLE_EQ(seenA.dist, lightSeen.dist) << cs.clid;
                }
                EXPECT_EQ(seenA.shadowed, lightSeen.shadowed);
                for (uint32_t tag : {KxFRLSA_DiffuseOnly, KxFRLSA_VolumeLighting, KxFRLSA_Falloff})
                    EXPECT_EQ(getInt(a, tag), getInt(b, tag)) << cs.clid << " " << tag;
            } else if (cut > 0 && ok) {
                // a prefix may end between two tags; then it holds fewer tags
                EXPECT_LT(read.size(), cs.tags.size() + (cs.clid == KxCLID_FRDISTANTLIGHT ? 0 : 1));
            }
            for (void* o : owned)
                KxFreeMem(o);
        }
        KxObjectDelete(stream);
    }
}

TEST_F(LightTest, UnknownTagInAStreamIsAnError) {
    KxMemStream st;
    void* stream = kxMemStreamCreate(&st);
    KxTagItem item{123456, 0, 0};
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRLIGHTPOINT, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(stream), 0, &item),
              0);
    EXPECT_FALSE(reports_.empty());
    KxObjectDelete(stream);
}

// A point light 60 degrees off the normal of a 0.5 grey surface adds 0.25 through the tracer's diffuse node.
TEST_F(LightTest, PointLightThroughTheDiffuseNode) {
    KxVECTOR at{std::sin(M_PI / 3) * 10, 0, std::cos(M_PI / 3) * 10};
    void* light = keep(KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &at, KxFRLSA_Color, white_, KxTAG_END));
    void* q = surface_;
    void* l = light_;
    shtSet3(q, KxCLID_COLORCHANNEL, 0.5, 0.5, 0.5);
    *shtVec(q, KxCLID_NORMALCHANNEL) = {0, 0, 1};
    *shtVec(q, KxCLID_BUMPEDNORMALCHANNEL) = {0, 0, 1};
    *shtVal(q, KxCLID_RNCHANNEL) = -1;
    *shtVec(q, KxCLID_ASCCHANNEL) = {0, 0, 0};
    shtSet3(q, KxCLID_ILMCHANNEL, 0, 0, 0);
    KxPictLightNode node{};
    node.light = light;
    base_.atom = object();
    base_.sample = q;
    base_.light = &node;
    base_.lightSample = l;
    base_.shadowRecord = KxPictAllocShadowRecord(t_);
    ASSERT_NE(base_.shadowRecord, nullptr);
    base_.shadowRecord->fromSurface = nullptr;
    KxPictShadeNode* shade = KxPictAllocShadeNode(t_);
    ASSERT_NE(shade, nullptr);
    shade->illuminate = KxPictIlluminateNoShadow;
    shade->kind = KxPictKIND_SURFACE;
    EXPECT_EQ(KxSendMsgA3(light, KxFRLSM_CASTLIGHT, reinterpret_cast<intptr_t>(l), reinterpret_cast<intptr_t>(q),
                          shade),
              1);
    for (int32_t k = 0; k < 3; k++)
        EXPECT_NEAR(shtVal(q, KxCLID_ILMCHANNEL)[k], 0.25, 1e-12);
    KxPictFreeShadeNode(t_, shade);
    KxPictFreeShadowRecord(t_, base_.shadowRecord);
    base_.shadowRecord = nullptr;
}

} // namespace
