// The photon pass of the ray tracer: photons shot from a point light land on diffuse planes, are balanced
// into a photon map and light the floor through a photon-map light like the light itself.
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "imagerendertest.h"
#include "kx/kxconvids.h"
#include "kx/kxfreng.h"
#include "kx/kxfrls.h"
#include "kx/kxfrlsids.h"
#include "kx/kxphoton.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"

namespace {

constexpr uint32_t phshootAtomClass = 900690;     // diffuse material of the planes
constexpr uint32_t phshootProgressClass = 900691; // progress that stops at a given step

struct PhshootMaterial {
    double color[3] = {1, 1, 1};
    double reflection[3] = {0, 0, 0};
    uint32_t extFlags = 0;
    double fade = 0;
    // A medium: an atom of kind 403 whose volume it bounds, with its properties and filter.
    bool medium = false;
    double steps = 0;        // "Volume sampling"
    double turbidity = 0;    // "Volume properties"
    double transparency = 1; // "Volume filtering"
};
std::vector<std::pair<void*, PhshootMaterial>> phshootMaterials;
int64_t phshootStopStep = -1;
std::vector<int64_t> phshootSteps;

int32_t phshootChannel(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
}
double* phshootVal(void* sample, uint32_t clid) {
    int32_t pos = phshootChannel(clid);
    return pos > 0 ? *reinterpret_cast<double**>(static_cast<char*>(sample) + pos) : nullptr;
}

int32_t phshootPhase(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0, KxArgWord(clid)));
}

int64_t phshootAtomDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    PhshootMaterial* m = nullptr;
    for (auto& e : phshootMaterials)
        if (e.first == obj) m = &e.second;
    if (!m) return KxInheritA3(cl, obj, method, p1, p2, args);
    int32_t volumePhase = phshootPhase(KxCLID_PHASEVOLUME),
            filterPhase = phshootPhase(KxCLID_PHASEVOLUMEFILTER);
    switch (method) {
    case KxRM_ISOFKIND:
        if (m->medium && reinterpret_cast<intptr_t>(args) == KxCLID_FRATOM) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRHM_PHASEUSAGEQUERY:
        if (!m->medium) return 0;
        return int64_t(((1u << volumePhase) | (1u << filterPhase)) &
                       uint32_t(reinterpret_cast<intptr_t>(args)));
    case KxFRAM_FINDMATERIALATOM: return reinterpret_cast<intptr_t>(obj);
    case KxFRAM_SETEXTFLAGS:
    case KxFRHM_ENUMMAPPEDOBJECTS: return 1;
    case KxFRAM_GETEXTFLAGS: return m->extFlags;
    case KxFRAM_NOSHADOWS:
    case KxFRHM_FINDINSIDE: return 0;
    case KxFROM_EVALUATE: {
        auto** block = static_cast<void**>(args);
        int32_t surfacePhase = phshootPhase(KxCLID_PHASESURFACE);
        if (!block || !block[0]) return 0;
        if (m->medium && int32_t(p1) == volumePhase) {
            *phshootVal(block[0], KxCLID_TURBIDITYCHANNEL) = m->turbidity;
            return 1;
        }
        if (m->medium && int32_t(p1) == filterPhase) {
            double* tr = phshootVal(block[0], KxCLID_TRANSPARENCYCHANNEL);
            tr[0] = tr[1] = tr[2] = m->transparency;
            return 1;
        }
        if (int32_t(p1) != surfacePhase) return 0;
        if (m->medium) *phshootVal(block[0], KxCLID_VOLUMESAMPLINGCHANNEL) = m->steps;
        if (double* c = phshootVal(block[0], KxCLID_COLORCHANNEL))
            for (int32_t k = 0; k < 3; k++)
                c[k] = m->color[k];
        if (double* f = phshootVal(block[0], KxCLID_FADECHANNEL)) *f = m->fade;
        if (double* r = phshootVal(block[0], KxCLID_REFLECTIONCHANNEL))
            for (int32_t k = 0; k < 3; k++)
                r[k] = m->reflection[k];
        return 1;
    }
    case KxRM_GET: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t phshootProgressDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    if (method == KxPROGM_STEP) {
        phshootSteps.push_back(reinterpret_cast<intptr_t>(args));
        return reinterpret_cast<intptr_t>(args) == phshootStopStep ? 1 : 0;
    }
    if (method == KxPROGM_BEGIN || method == KxPROGM_END) return 0;
    if (method == KxRM_SET) return 1; // the progress texts
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class PhotonPass : public ImageRender {
  protected:
    static constexpr int32_t side = 100; // photons shot: side x side
    const double floorY = -1, ceilingY = 3;
    const KxVECTOR lightAt{0, 1, 0};

    void SetUp() override {
        ImageRender::SetUp();
        phshootMaterials.clear();
        phshootSteps.clear();
        phshootStopStep = -1;
        ASSERT_EQ(KxRegisterSurfacePlaneClass(app_), 1);
        ASSERT_EQ(KxRegisterFRLightPointClass(app_), 1);
        ASSERT_EQ(KxRegisterPhotonMapClass(app_), 1);
        ASSERT_EQ(KxRegisterFrPhotonMapClass(app_), 1);
        ASSERT_NE(KxClassCreate(0, phshootAtomClass, phshootAtomDispatcher, 0, KxRCA_Name,
                                "photon plane atom", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(0, phshootProgressClass, phshootProgressDispatcher, 0, KxRCA_Name,
                                "photon progress", KxTAG_END),
                  nullptr);
        floorAtom_ = atom();
        ceilingAtom_ = atom();
        KxVECTOR at{0, floorY, 0}, up{0, 1, 0}, top{0, ceilingY, 0}, down{0, -1, 0};
        floor_ = KxObjectCreate(KxCLID_SPLANE, KxSPLANEA_Center, &at, KxSPLANEA_Normal, &up, KxFRHA_Parent,
                                floorAtom_, KxTAG_END);
        ceiling_ = KxObjectCreate(KxCLID_SPLANE, KxSPLANEA_Center, &top, KxSPLANEA_Normal, &down,
                                  KxFRHA_Parent, ceilingAtom_, KxTAG_END);
        ASSERT_NE(floor_, nullptr);
        ASSERT_NE(ceiling_, nullptr);
        const double white[3] = {1, 1, 1};
        light_ =
            KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &lightAt, KxFRLSA_Color, white, KxTAG_END);
        ASSERT_NE(light_, nullptr);
        KxAddTail(&lights_, light_);
    }
    void TearDown() override {
        for (void* t : tracers_)
            KxObjectDelete(t);
        tracers_.clear();
        KxRemove(light_);
        for (void* o : {floor_, ceiling_, light_, floorAtom_, ceilingAtom_})
            if (o) KxObjectDelete(o);
        for (void* o : progress_)
            KxObjectDelete(o);
        phshootMaterials.clear();
        ImageRender::TearDown();
    }
    void* atom() {
        void* a = KxObjectCreate(phshootAtomClass, KxTAG_END);
        phshootMaterials.push_back({a, PhshootMaterial{}});
        return a;
    }
    PhshootMaterial* material(void* a) {
        for (auto& e : phshootMaterials)
            if (e.first == a) return &e.second;
        return nullptr;
    }
    void colour(void* a, double c) {
        for (auto& e : phshootMaterials)
            if (e.first == a)
                for (double& x : e.second.color)
                    x = c;
    }
    // A tracer over the floor (and the ceiling): side x side pixels, the given depth and direct photons.
    void* tracer(int32_t recursions, int32_t storeDirect, bool withCeiling) {
        void* t = newTracer();
        KxSendMsgA3(t, KxREM_INSERT, 0, 0, floor_);
        if (withCeiling) KxSendMsgA3(t, KxREM_INSERT, 0, 0, ceiling_);
        view(t, side, side);
        KxSetAttrs(t, KxREA_LightSources, 1, KxREA_Recursions, recursions, KxREA_AADepth, 0,
                   KxRTA_StoreDirectPhotons, storeDirect, KxTAG_END);
        return t;
    }
    int64_t shoot(void* t, int32_t camera = 0) {
        KxSendMsgA3(t, KxRTM_BEGINPHOTONS, 0, 0, nullptr);
        KxPhotonEmission e{};
        return KxSendMsgA3(t, KxRTM_RENDERPHOTONMAP, camera, reinterpret_cast<intptr_t>(&e), light_);
    }
    // The stored photons, newest first; the count the tracer reports must match the list.
    std::vector<KxPhoton> photons(void* t) {
        KxPhotonChain* chain = nullptr;
        int32_t count = -1;
        KxGetAttrs(t, KxRTA_PhotonTransforms, &chain, KxRTA_PhotonCount, &count, KxTAG_END);
        std::vector<KxPhoton> out;
        for (KxPhotonChain* r = chain; r; r = r->previous) {
            EXPECT_EQ(r->kind, 0) << "only photons in a pass without transforms";
            out.push_back(reinterpret_cast<KxPhotonChainPhoton*>(r)->photon);
        }
        EXPECT_EQ(int64_t(out.size()), int64_t(count));
        return out;
    }
    void* progress() {
        void* p = KxObjectCreate(phshootProgressClass, KxTAG_END);
        progress_.push_back(p);
        return p;
    }

    void* floorAtom_ = nullptr;
    void* ceilingAtom_ = nullptr;
    void* floor_ = nullptr;
    void* ceiling_ = nullptr;
    void* light_ = nullptr;
    std::vector<void*> progress_;
};

// Photons land on the planes with the light's power, facing the side they came from.
TEST_F(PhotonPass, DirectPhotonsLandOnThePlanesFacingTheLight) {
    void* t = tracer(1, 1, false);
    ASSERT_EQ(shoot(t), 1) << errorMsg(t);
    std::vector<KxPhoton> ph = photons(t);
    // About half of the isotropic photons go down; grazing ones are not stored.
    EXPECT_GT(ph.size(), size_t(side * side * 45 / 100));
    EXPECT_LT(ph.size(), size_t(side * side * 55 / 100));
    for (const KxPhoton& p : ph) {
        ASSERT_EQ(p.pos[1], float(floorY));
        KxVECTOR d;
        photonDir(&d, &p);
        EXPECT_GT(d.y, 0.99) << "the normal turned towards the light";
        EXPECT_EQ(p.power[0], 1.0f);
        EXPECT_EQ(p.power[2], 1.0f);
        EXPECT_EQ(p.area, 0);
        EXPECT_EQ(p.weight, 0);
        EXPECT_EQ(p.axis, 0);
        EXPECT_EQ(p.flags, 0);
    }
    // The same area shoots the same photons again.
    ASSERT_EQ(shoot(t), 1);
    std::vector<KxPhoton> again = photons(t);
    ASSERT_EQ(again.size(), ph.size());
    EXPECT_EQ(std::memcmp(again.data(), ph.data(), ph.size() * sizeof(KxPhoton)), 0);
    // An area that starts elsewhere shoots a sequence of its own.
    void* other = tracer(1, 1, false);
    view(other, side, side, 3, side);
    ASSERT_EQ(shoot(other), 1);
    std::vector<KxPhoton> elsewhere = photons(other);
    ASSERT_FALSE(elsewhere.empty());
    EXPECT_FALSE(elsewhere.size() == ph.size() &&
                 std::memcmp(elsewhere.data(), ph.data(), ph.size() * sizeof(KxPhoton)) == 0);
}

// Photons arriving within about 0.7 degrees of grazing are not stored: with the light just over the
// floor, only the near part of the floor keeps photons.
TEST_F(PhotonPass, GrazingPhotonsAreNotStored) {
    const double h = 0.01;
    KxVECTOR low{0, floorY + h, 0};
    KxSetAttrs(light_, KxFRLSPA_Center, &low, KxTAG_END);
    void* t = tracer(1, 1, false);
    ASSERT_EQ(shoot(t), 1) << errorMsg(t);
    std::vector<KxPhoton> ph = photons(t);
    // About 1.2 % of the downward photons arrive that flat; none of them is kept.
    EXPECT_GT(ph.size(), size_t(side * side * 45 / 100));
    EXPECT_LT(ph.size(), size_t(side * side / 2));
    double q = std::cos(1.558524480496875);
    for (const KxPhoton& p : ph) {
        double dx = p.pos[0], dz = p.pos[2];
        double cosine = h / std::sqrt(dx * dx + dz * dz + h * h);
        ASSERT_GT(cosine, q * 0.999) << dx << " " << dz;
    }
}

// What is stored, by depth limit, direct photons, colour and the no-photons flag. Every photon is stored
// at most once per depth: the count stays within the photons shot times the depth limit.
TEST_F(PhotonPass, StoredPhotonsFollowDepthDirectSwitchColourAndNoPhotons) {
    struct Case {
        const char* what;
        int32_t recursions, storeDirect;
        double colour;
        int32_t noPhotons;
        int32_t minPercent, maxPercent; // of the photons shot
        bool ceilingToo;                // photons on the ceiling expected
    };
    const Case cases[] = {
        {"direct ones only, both planes", 1, 1, 1.0, 0, 90, 100, true},
        {"no direct ones, no bounce", 1, 0, 1.0, 0, 0, 0, false},
        {"bounced ones only", 2, 0, 1.0, 0, 30, 100, true},
        {"bounced and direct ones", 3, 1, 1.0, 0, 150, 300, true},
        {"black planes neither store nor reflect", 3, 0, 0.0, 0, 0, 0, false},
        {"planes without photons", 3, 1, 1.0, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        colour(floorAtom_, c.colour);
        colour(ceilingAtom_, c.colour);
        KxSetAttrs(floor_, KxFRHA_NoPhotons, c.noPhotons, KxTAG_END);
        KxSetAttrs(ceiling_, KxFRHA_NoPhotons, c.noPhotons, KxTAG_END);
        void* t = tracer(c.recursions, c.storeDirect, true);
        ASSERT_EQ(shoot(t), 1) << errorMsg(t);
        std::vector<KxPhoton> ph = photons(t);
        EXPECT_GE(ph.size(), size_t(side * side * c.minPercent / 100));
        EXPECT_LE(ph.size(), size_t(side * side * c.maxPercent / 100));
        EXPECT_LE(ph.size(), size_t(side * side * c.recursions));
        bool ceiling = false;
        for (const KxPhoton& p : ph) {
            ASSERT_TRUE(p.pos[1] == float(floorY) || p.pos[1] == float(ceilingY));
            KxVECTOR d;
            photonDir(&d, &p);
            // Every photon arrives from the room between the planes.
            EXPECT_GT(p.pos[1] == float(floorY) ? d.y : -d.y, 0.99);
            if (p.pos[1] == float(ceilingY)) ceiling = true;
            EXPECT_LE(std::max(p.power[0], std::max(p.power[1], p.power[2])), 1.0f);
        }
        EXPECT_EQ(ceiling, c.ceilingToo);
    }
}

// A black mirror floor stores nothing and sends the downward photons up to the ceiling, where they are
// stored one level down; without the secondary-ray flag it only absorbs them.
TEST_F(PhotonPass, MirrorFloorSendsPhotonsToTheCeiling) {
    for (uint32_t flags : {0x280u, 0x80u}) {
        SCOPED_TRACE(flags);
        PhshootMaterial* f = material(floorAtom_);
        *f = PhshootMaterial{{0, 0, 0}, {0.6, 0.6, 0.6}, flags};
        void* t = tracer(2, 0, true);
        ASSERT_EQ(shoot(t), 1) << errorMsg(t);
        std::vector<KxPhoton> ph = photons(t);
        if (flags == 0x80u) {
            EXPECT_TRUE(ph.empty());
            continue;
        }
        // Half the photons go down, 0.6 of them survive the mirror.
        EXPECT_GT(ph.size(), size_t(side * side * 22 / 100));
        EXPECT_LT(ph.size(), size_t(side * side * 38 / 100));
        for (const KxPhoton& p : ph) {
            ASSERT_EQ(p.pos[1], float(ceilingY));
            EXPECT_EQ(p.power[1], 1.0f);
        }
    }
}

// A black floor that lets part of the light through: the photons that pass it land on a plane below,
// as many as the fade lets through.
TEST_F(PhotonPass, FadedFloorLetsItsShareThroughToThePlaneBelow) {
    void* belowAtom = atom();
    KxVECTOR at{0, floorY - 1, 0}, up{0, 1, 0};
    void* below = KxObjectCreate(KxCLID_SPLANE, KxSPLANEA_Center, &at, KxSPLANEA_Normal, &up, KxFRHA_Parent,
                                 belowAtom, KxTAG_END);
    ASSERT_NE(below, nullptr);
    struct Case {
        double fade;
        int32_t minPercent, maxPercent;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0.5, 20, 30}, Case{1, 45, 55}}) {
        SCOPED_TRACE(c.fade);
        *material(floorAtom_) = PhshootMaterial{{0, 0, 0}, {0, 0, 0}, 0, c.fade};
        void* t = tracer(1, 1, false);
        KxSendMsgA3(t, KxREM_INSERT, 0, 0, below);
        ASSERT_EQ(shoot(t), 1) << errorMsg(t);
        std::vector<KxPhoton> ph = photons(t);
        EXPECT_GE(ph.size(), size_t(side * side * c.minPercent / 100));
        EXPECT_LE(ph.size(), size_t(side * side * c.maxPercent / 100));
        for (const KxPhoton& p : ph)
            ASSERT_EQ(p.pos[1], float(floorY - 1));
    }
    for (void* t : tracers_)
        KxObjectDelete(t);
    tracers_.clear();
    KxObjectDelete(below);
    KxObjectDelete(belowAtom);
}

// A balanced map of the pass's photons, given neighbour areas and unit weights, lights floor points
// through a photon-map light as the point light does: cos / d^2 with the flux 4 pi / N of a photon.
TEST_F(PhotonPass, PhotonMapLightLightsTheFloorLikeTheLight) {
    void* t = tracer(1, 1, false);
    ASSERT_EQ(shoot(t), 1) << errorMsg(t);
    std::vector<KxPhoton> ph = photons(t);
    ASSERT_GT(ph.size(), 1000u);
    for (KxPhoton& p : ph)
        p.weight = 1;
    void* map = KxObjectCreate(KxCLID_PHOTON, KxPHOTONA_Photons, ph.data(), KxPHOTONA_Count,
                               uint32_t(ph.size()), KxTAG_END);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(KxSendMsgA3(map, KxPHOTONM_BALANCE, 0, 0, nullptr), 1);
    KxPhoton* first = nullptr;
    KxGetAttrs(map, KxPHOTONA_Photons, &first, KxTAG_END);
    ASSERT_NE(first, nullptr);
    // Left-balanced heap order along each node's split axis.
    const int64_t n = int64_t(ph.size());
    for (int64_t i = 1; i <= n; i++) {
        const KxPhoton& node = first[i - 1];
        for (int64_t child : {2 * i, 2 * i + 1}) {
            if (child > n) continue;
            float a = node.pos[node.axis], b = first[child - 1].pos[node.axis];
            if (child == 2 * i)
                EXPECT_LE(b, a);
            else
                EXPECT_GE(b, a);
        }
    }
    double r = 0.5;
    // Areas from the mean distance of 7 neighbours come to about one photon's share of the floor.
    ASSERT_EQ(KxSendMsg3(map, KxPHOTONM_PHOTONAREAS, 0, 7, KxPHOTONA_MaxDistance, &r, KxTAG_END), 1);
    double scale = 4 * M_PI / (side * side), dist = 1.5;
    const double white[3] = {1, 1, 1};
    void* phlight = KxObjectCreate(KxCLID_FRPHMAP, KxFRPHMAPA_Photons, first, KxFRPHMAPA_Count, uint32_t(n),
                                   KxFRPHMAPA_Scale, &scale, KxFRPHMAPA_MaxDistance, &dist,
                                   KxFRPHMAPA_MaxPhotons, 80u, KxFRLSA_Color, white, KxTAG_END);
    ASSERT_NE(phlight, nullptr);

    KxPictTracer* d = data(t);
    void* ls = KxPictGetRaySample(d);
    void* q = KxPictGetRaySample(d);
    ASSERT_NE(ls, nullptr);
    ASSERT_NE(q, nullptr);
    for (double x : {0.0, 0.7, 1.5}) {
        SCOPED_TRACE(x);
        const double at[3] = {x, floorY, 0.3}, up[3] = {0, 1, 0};
        std::memcpy(phshootVal(q, KxCLID_ASCCHANNEL), at, sizeof at);
        std::memcpy(phshootVal(q, KxCLID_NORMALCHANNEL), up, sizeof up);
        *phshootVal(q, KxCLID_RNCHANNEL) = -1;
        double* ilm = phshootVal(ls, KxCLID_ILMCHANNEL);
        for (int32_t k = 0; k < 3; k++)
            ilm[k] = 1;
        KxLightQuery query{};
        KxSendMsgA3(phlight, KxFRLSM_EVALUATE, reinterpret_cast<intptr_t>(ls), reinterpret_cast<intptr_t>(q),
                    &query);
        double dx = at[0] - lightAt.x, dy = at[1] - lightAt.y, dz = at[2] - lightAt.z;
        double d2 = dx * dx + dy * dy + dz * dz;
        double direct = (lightAt.y - floorY) / std::sqrt(d2) / d2;
        EXPECT_NEAR(ilm[1], direct, 0.25 * direct);
        EXPECT_DOUBLE_EQ(ilm[0], ilm[2]);
    }
    KxPictPutRaySample(d, ls);
    KxPictPutRaySample(d, q);
    KxObjectDelete(phlight);
    KxObjectDelete(map);
}

// Camera photons go through the pixels: they land where the camera sees the floor.
TEST_F(PhotonPass, CameraPhotonsLandWhereThePixelsSeeTheFloor) {
    void* t = tracer(1, 1, false);
    ASSERT_EQ(shoot(t, 1), 1) << errorMsg(t);
    std::vector<KxPhoton> ph = photons(t);
    // The view looks along +z over [-1, 1]: the lower half of the corners sees the floor.
    EXPECT_GT(ph.size(), size_t(side * side * 40 / 100));
    EXPECT_LE(ph.size(), size_t(side * side / 2 + side));
    for (const KxPhoton& p : ph) {
        ASSERT_EQ(p.pos[1], float(floorY));
        EXPECT_GT(p.pos[2], 0);
    }
}

// The list stops growing at the most photons a map accepts; the pass still runs to its end.
TEST_F(PhotonPass, StoredPhotonsStopAtTheMostAMapAccepts) {
    void* t = tracer(1, 1, false);
    KxSendMsgA3(t, KxRTM_BEGINPHOTONS, 0, 0, nullptr);
    data(t)->photonCount = KxPICT_MAXPHOTONS - 5;
    KxPhotonEmission e{};
    EXPECT_EQ(KxSendMsgA3(t, KxRTM_RENDERPHOTONMAP, 0, reinterpret_cast<intptr_t>(&e), light_), 1);
    EXPECT_EQ(data(t)->photonCount, KxPICT_MAXPHOTONS);
    int32_t records = 0;
    for (auto* r = static_cast<KxPhotonChain*>(data(t)->photonTransforms); r; r = r->previous)
        records++;
    EXPECT_EQ(records, 5);
}

// An abort or a stopping progress ends the pass as interrupted; photons stored before stay.
TEST_F(PhotonPass, StopsAnswerInterruptedAndKeepWhatWasStored) {
    void* t = tracer(1, 1, false);
    KxPhotonEmission e{};
    EXPECT_NE(KxSendMsgA3(t, KxRTM_RENDERPHOTONMAP, 0, reinterpret_cast<intptr_t>(&e), nullptr), 1)
        << "no light, nothing done";
    EXPECT_FALSE(reports_.empty());
    KxSendMsgA3(t, KxREM_ABORT, 0, 0, nullptr);
    EXPECT_EQ(shoot(t), 2);
    EXPECT_TRUE(photons(t).empty());
    KxSendMsgA3(t, KxREM_CLEARABORT, 0, 0, nullptr);

    phshootStopStep = 20;
    KxSetAttrs(t, KxREA_ProgressIndicator, progress(), KxTAG_END);
    EXPECT_EQ(shoot(t), 2);
    EXPECT_EQ(phshootSteps, (std::vector<int64_t>{10, 20})) << "a step after every tenth row";
    size_t kept = photons(t).size();
    EXPECT_GT(kept, size_t(side * 20 * 40 / 100));
    EXPECT_LT(kept, size_t(side * 20 * 60 / 100));

    phshootStopStep = -1;
    phshootSteps.clear();
    EXPECT_EQ(shoot(t), 1);
    EXPECT_EQ(phshootSteps.size(), size_t(side / 10));
}

// ---- media ----

constexpr uint32_t phshootWorldClass = 900692; // a world with one medium above a height
constexpr uint32_t phshootLightClass = 900693; // a point light that runs the shadowed callback

void* phshootMediumAtom = nullptr;
double phshootMediumAbove = 0; // the world's inside test answers the medium between these heights
double phshootMediumBelow = 0;
std::vector<KxVECTOR> phshootAsked;

int64_t phshootWorldDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    switch (method) {
    case KxFRHM_FINDINSIDE: {
        const auto* at = static_cast<const KxVECTOR*>(args);
        if (!at) return 0;
        phshootAsked.push_back(*at);
        bool in = at->y > phshootMediumAbove && at->y < phshootMediumBelow;
        return in ? reinterpret_cast<intptr_t>(phshootMediumAtom) : 0;
    }
    case KxFROM_ENUMERATE:
        if (reinterpret_cast<intptr_t>(args) == KxRTM_MATOPTCALLBACK && phshootMediumAtom)
            KxSendMsgA3(reinterpret_cast<void*>(p1), KxRTM_MATOPTCALLBACK, 0, 0, phshootMediumAtom);
        return 1;
    case KxFRHM_PHASEUSAGEQUERY: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t phshootLightDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
    if (method != KxFRLSM_EVALUATEPHOTON || !r) return r;
    const auto* q = static_cast<const KxLightQuery*>(args);
    if (q && q->shadowed)
        q->shadowed(q->tracer, reinterpret_cast<void*>(p1), reinterpret_cast<void*>(p2), q->mode);
    return r;
}

// Power through n steps of turbidity k over a length: what the march lets through.
double phshootThrough(double k, double length, int32_t n) {
    return std::pow(1 / (1 + k * length / n), n);
}
// Power through n steps of a filter of transparency f over a length: what the media walk lets through.
double phshootFiltered(double f, double length, int32_t n) {
    double step = length / n, a = step / (step + 0.1);
    return std::pow((f * a + (1 - a)) * f, n);
}

class PhotonMedia : public PhotonPass {
  protected:
    static constexpr int32_t steps = 4;
    const double slabTop = 0.5, slabBottom = 0;

    void SetUp() override {
        PhotonPass::SetUp();
        phshootAsked.clear();
        phshootMediumAbove = 1e30;
        phshootMediumBelow = 1e30;
        ASSERT_NE(KxClassCreate(0, phshootWorldClass, phshootWorldDispatcher, 0, KxRCA_Name,
                                "photon media world", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_FRLIGHTPOINT, phshootLightClass, phshootLightDispatcher, 0, KxRCA_Name,
                                "photon shadowed light", KxTAG_END),
                  nullptr);
        mediaWorld_ = KxObjectCreate(phshootWorldClass, KxTAG_END);
        ASSERT_NE(mediaWorld_, nullptr);
        medium_ = atom();
        phshootMediumAtom = medium_;
        PhshootMaterial* m = material(medium_);
        *m = PhshootMaterial{{0, 0, 0}, {0, 0, 0}, 0x40, 1};
        m->medium = true;
        m->steps = steps;
        KxVECTOR top{0, slabTop, 0}, bottom{0, slabBottom, 0}, up{0, 1, 0};
        top_ = KxObjectCreate(KxCLID_SPLANE, KxSPLANEA_Center, &top, KxSPLANEA_Normal, &up, KxFRHA_Parent,
                              medium_, KxTAG_END);
        bottom_ = KxObjectCreate(KxCLID_SPLANE, KxSPLANEA_Center, &bottom, KxSPLANEA_Normal, &up,
                                 KxFRHA_Parent, medium_, KxTAG_END);
        ASSERT_NE(top_, nullptr);
        ASSERT_NE(bottom_, nullptr);
    }
    void TearDown() override {
        for (void* t : tracers_)
            KxObjectDelete(t);
        tracers_.clear();
        if (swapped_) {
            KxRemove(shadowedLight_);
            KxAddTail(&lights_, light_);
        }
        for (void* o : {top_, bottom_, mediaWorld_, shadowedLight_, medium_})
            if (o) KxObjectDelete(o);
        phshootMediumAtom = nullptr;
        PhotonPass::TearDown();
    }
    // A tracer over the floor in the media world, with the slab's planes when asked; volume sampling and
    // volume shadows as given.
    void* mediaTracer(bool slab, int32_t sampling, int32_t volumeShadows) {
        void* t = newTracer();
        KxSendMsgA3(t, KxREM_BEGINWORLD, 0, 0, mediaWorld_);
        KxSendMsgA3(t, KxREM_INSERT, 0, 0, floor_);
        if (slab) {
            KxSendMsgA3(t, KxREM_INSERT, 0, 0, top_);
            KxSendMsgA3(t, KxREM_INSERT, 0, 0, bottom_);
        }
        view(t, side, side);
        KxSetAttrs(t, KxREA_LightSources, 1, KxREA_Recursions, 1, KxREA_AADepth, 0, KxRTA_StoreDirectPhotons,
                   1, KxREA_VolumeSampling, sampling, KxREA_Shadows, volumeShadows, KxREA_VolumeShadows,
                   volumeShadows, KxTAG_END);
        return t;
    }
    // The photons on the floor, all of them of full power.
    std::vector<KxPhoton> floorPhotons(void* t) {
        std::vector<KxPhoton> ph = photons(t);
        for (const KxPhoton& p : ph) {
            EXPECT_EQ(p.pos[1], float(floorY)) << "nothing is stored on the medium's bounds";
            EXPECT_EQ(p.power[0], 1.0f);
        }
        return ph;
    }
    // The floor photons a run with a medium should keep, from those of a run without: each is kept with
    // the survival chance of the power the medium lets through on its way from the light.
    double expectedKept(const std::vector<KxPhoton>& without, double threshold,
                        const std::function<double(double)>& through) {
        double kept = 0;
        for (const KxPhoton& p : without) {
            double dx = p.pos[0] - lightAt.x, dy = p.pos[1] - lightAt.y, dz = p.pos[2] - lightAt.z;
            double cosine = std::fabs(dy) / std::sqrt(dx * dx + dy * dy + dz * dz);
            kept += std::fmin(1 - threshold, through(cosine)) / (1 - threshold);
        }
        return kept;
    }

    void* mediaWorld_ = nullptr;
    void* medium_ = nullptr;
    void* top_ = nullptr;
    void* bottom_ = nullptr;
    void* shadowedLight_ = nullptr;
    bool swapped_ = false; // the shadowed light stands for the point light in the light list
};

// A slab of turbid medium between the light and the floor: a photon that enters it at the upper bound
// and leaves at the lower is kept as often as the medium lets its power through; a slab that absorbs
// fully lets nothing through, and nothing is stored on its bounds.
TEST_F(PhotonMedia, SlabBetweenLightAndFloorKeepsTheShareItLetsThrough) {
    void* clear = mediaTracer(true, 1, 0);
    ASSERT_EQ(shoot(clear), 1) << errorMsg(clear);
    const std::vector<KxPhoton> without = floorPhotons(clear);
    ASSERT_GT(without.size(), size_t(side * side / 3));
    const double threshold = data(clear)->recursionThreshold;
    ASSERT_EQ(data(clear)->volumeProperties, 1) << "the medium's phases count as used";
    struct Case {
        const char* name;
        double turbidity;
        int32_t sampling;
        bool marched;
    } cases[] = {
        {"turbidity 1", 1, 1, true},
        {"turbidity 3", 3, 1, true},
        {"volume sampling off", 3, 0, false},
        {"absorbs fully", 1e300, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        material(medium_)->turbidity = c.turbidity;
        void* t = mediaTracer(true, c.sampling, 0);
        ASSERT_EQ(shoot(t), 1) << errorMsg(t);
        const std::vector<KxPhoton> with = floorPhotons(t);
        if (!c.marched) { // only the survival test after the march is left out
            EXPECT_GE(double(with.size()), 0.95 * double(without.size()));
            continue;
        }
        const double thickness = slabTop - slabBottom;
        double expected = expectedKept(without, threshold, [&](double cosine) {
            return phshootThrough(c.turbidity, thickness / cosine, steps);
        });
        EXPECT_LT(double(with.size()), 0.8 * double(without.size()));
        EXPECT_NEAR(double(with.size()), expected, 0.08 * expected + 10);
    }
}

// A light inside the medium: the photons start in it and are marched from the light to the floor; a
// light outside it starts them outside.
TEST_F(PhotonMedia, PhotonsStartingInTheMediumAreMarchedFromTheLight) {
    material(medium_)->turbidity = 0;
    void* clear = mediaTracer(false, 1, 0);
    ASSERT_EQ(shoot(clear), 1) << errorMsg(clear);
    const std::vector<KxPhoton> without = floorPhotons(clear);
    const double threshold = data(clear)->recursionThreshold;
    struct Case {
        const char* name;
        double above; // the medium fills the space above this height
        double turbidity;
        bool inside;
    } cases[] = {
        {"light in the medium", -10, 0.5, true},
        {"light in a medium that absorbs fully", -10, 1e300, true},
        {"light below the medium", 2, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phshootMediumAbove = c.above;
        phshootAsked.clear();
        material(medium_)->turbidity = c.turbidity;
        void* t = mediaTracer(false, 1, 0);
        ASSERT_EQ(shoot(t), 1) << errorMsg(t);
        const std::vector<KxPhoton> with = floorPhotons(t);
        ASSERT_FALSE(phshootAsked.empty());
        EXPECT_EQ(phshootAsked.back().x, lightAt.x);
        EXPECT_EQ(phshootAsked.back().y, lightAt.y) << "the world is asked at the photon's start";
        EXPECT_EQ(phshootAsked.back().z, lightAt.z);
        if (!c.inside) {
            EXPECT_EQ(with.size(), without.size());
            continue;
        }
        const double height = lightAt.y - floorY;
        double expected = expectedKept(without, threshold, [&](double cosine) {
            return phshootThrough(c.turbidity, height / cosine, steps);
        });
        EXPECT_NEAR(double(with.size()), expected, 0.08 * expected + 10);
    }
}

// With volume shadows the light's shadowed callback scales the photon's power by what the medium
// around the light lets through up to the hit; a medium that lets nothing through leaves no photon.
TEST_F(PhotonMedia, ShadowedCallbackAttenuatesByTheMediumWalk) {
    const double white[3] = {1, 1, 1};
    shadowedLight_ =
        KxObjectCreate(phshootLightClass, KxFRLSPA_Center, &lightAt, KxFRLSA_Color, white, KxTAG_END);
    ASSERT_NE(shadowedLight_, nullptr);
    KxRemove(light_);
    KxAddTail(&lights_, shadowedLight_);
    swapped_ = true;
    phshootMediumAbove = -10;
    auto run = [&](void* t) {
        KxSendMsgA3(t, KxRTM_BEGINPHOTONS, 0, 0, nullptr);
        KxPhotonEmission e{};
        return KxSendMsgA3(t, KxRTM_RENDERPHOTONMAP, 0, reinterpret_cast<intptr_t>(&e), shadowedLight_);
    };
    void* clear = mediaTracer(false, 0, 1);
    ASSERT_EQ(run(clear), 1) << errorMsg(clear);
    ASSERT_EQ(data(clear)->volumeShadowFilter, 1);
    const std::vector<KxPhoton> without = floorPhotons(clear);
    ASSERT_GT(without.size(), size_t(side * side / 3));
    const double threshold = data(clear)->recursionThreshold;
    struct Case {
        const char* name;
        double below; // the medium fills the space between 10 below the floor and this height
        double f;
    } cases[] = {
        {"clear medium", 1e30, 0.9},
        {"dense medium", 1e30, 0.6},
        // The walk starts at the light: a sample placed elsewhere would start it outside the medium.
        {"medium that ends just above the light", lightAt.y + 0.5, 0.6},
        {"medium that lets nothing through", 1e30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double f = c.f;
        phshootMediumBelow = c.below;
        material(medium_)->transparency = f;
        void* t = mediaTracer(false, 0, 1);
        ASSERT_EQ(run(t), 1) << errorMsg(t);
        const std::vector<KxPhoton> with = floorPhotons(t);
        const double height = lightAt.y - floorY;
        double expected = expectedKept(
            without, threshold, [&](double cosine) { return phshootFiltered(f, height / cosine, steps); });
        EXPECT_NEAR(double(with.size()), expected, 0.08 * expected + 10);
        if (f == 0) EXPECT_EQ(with.size(), 0u);
    }
}

// A diffuse surface that bounds a medium: photons it reflects turn back into the space they came from
// and do not cross the medium behind it, however dense.
TEST_F(PhotonMedia, ReflectedPhotonsStayOutOfTheMediumBehindTheSurface) {
    PhshootMaterial* m = material(medium_);
    m->color[0] = m->color[1] = m->color[2] = 1;
    m->fade = 0;
    std::vector<size_t> onCeiling;
    for (double turbidity : {0.0, 1e300}) {
        SCOPED_TRACE(turbidity);
        m->turbidity = turbidity;
        void* t = newTracer();
        KxSendMsgA3(t, KxREM_BEGINWORLD, 0, 0, mediaWorld_);
        KxSendMsgA3(t, KxREM_INSERT, 0, 0, top_);
        KxSendMsgA3(t, KxREM_INSERT, 0, 0, ceiling_);
        view(t, side, side);
        KxSetAttrs(t, KxREA_LightSources, 1, KxREA_Recursions, 2, KxREA_AADepth, 0, KxRTA_StoreDirectPhotons,
                   0, KxREA_VolumeSampling, 1, KxTAG_END);
        ASSERT_EQ(shoot(t), 1) << errorMsg(t);
        size_t n = 0;
        for (const KxPhoton& p : photons(t))
            if (p.pos[1] == float(ceilingY)) n++;
        onCeiling.push_back(n);
    }
    EXPECT_GT(onCeiling[0], size_t(side * side / 10));
    EXPECT_EQ(onCeiling[1], onCeiling[0]);
}

} // namespace
