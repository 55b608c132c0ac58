// Two instances of one sphere rendered by the ray tracer: each shows at its own place with the shared
// sphere's material, the shared sphere itself is not drawn, and worker tracers give the same image.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

#include "imagerendertest.h"
#include "kx/kxmath.h"
#include "kx/kxconvids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxraytr.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"

namespace {

constexpr uint32_t irMaterialClass = 900775; // the shared sphere's atom: red in the surface phase
constexpr uint32_t irLightClass = 900776;    // point light
constexpr uint32_t irRendererClass = 900777; // link targets, parents and the ray tracer

KxVECTOR irLightAt{0, 0, -1}; // beside the camera: every visible point is lit
void* irTracer = nullptr;
void* irWorld = nullptr;
std::map<int64_t, void*> irTargets;

// The renderer's object allocator stand-in: everything goes at the end of the test.
struct IrArena {
    KxAllocator alloc{};
    std::vector<void*> blocks;
    IrArena() {
        alloc.alloc = [](void* self, uint64_t size, int32_t, KxAllocator*) -> void* {
            void* p = calloc(1, size ? size : 1);
            if (p) static_cast<IrArena*>(self)->blocks.push_back(p);
            return p;
        };
        alloc.free = [](void*, void*, uint64_t) {};
        alloc.userData = this;
    }
    ~IrArena() {
        for (void* p : blocks)
            free(p);
    }
};

int32_t irPos(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
}
double* irVal(void* sample, uint32_t clid) {
    int32_t pos = irPos(clid);
    return pos > 0 && sample ? *reinterpret_cast<double**>(static_cast<char*>(sample) + pos) : nullptr;
}
void irSet3(void* sample, uint32_t clid, const double* v) {
    if (double* d = irVal(sample, clid))
        for (int32_t k = 0; k < 3; k++)
            d[k] = v[k];
}
int32_t irSurfacePhase() {
    return int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                    KxArgWord(KxCLID_PHASESURFACE)));
}

int64_t irMaterialDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    switch (method) {
    case KxFRHM_PHASEUSAGEQUERY:
        return int64_t(uint64_t(1) << (uint32_t(irSurfacePhase()) & 31)) &
               int64_t(reinterpret_cast<intptr_t>(args));
    case KxFRAM_GETEXTFLAGS: return 0;
    case KxFROM_EVALUATE: {
        auto** block = static_cast<void**>(args);
        if (int32_t(p1) != irSurfacePhase() || !block || !block[0]) return 0;
        const double red[3] = {1, 0.2, 0.2}, none[3] = {0, 0, 0};
        irSet3(block[0], KxCLID_COLORCHANNEL, red);
        irSet3(block[0], KxCLID_REFLECTIONCHANNEL, none);
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t irLightDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxFRLSM_CASTLIGHT: {
        void* ls = reinterpret_cast<void*>(p1);
        void* q = reinterpret_cast<void*>(p2);
        auto* node = static_cast<KxPictShadeNode*>(args);
        const double* at = irVal(q, KxCLID_ASCCHANNEL);
        double d[3] = {at[0] - irLightAt.x, at[1] - irLightAt.y, at[2] - irLightAt.z};
        double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        double dir[3] = {d[0] / len, d[1] / len, d[2] / len}, white[3] = {1, 1, 1};
        irSet3(ls, KxCLID_ASCCHANNEL, at);
        irSet3(ls, KxCLID_RAYCHANNEL, dir);
        *irVal(ls, KxCLID_ZCHANNEL) = len;
        irSet3(ls, KxCLID_ILMCHANNEL, white);
        return node->illuminate(node->tracer, ls, q, node->kind);
    }
    case KxRM_SET: return 1;
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (!item->value) continue;
            switch (item->tag) {
            case KxFRLSA_Position: *reinterpret_cast<KxVECTOR*>(item->value) = irLightAt; break;
            case KxFRLSA_HasFixedPosition:
            case KxFRLSA_Shadows: *reinterpret_cast<int32_t*>(item->value) = 1; break;
            case KxFRLSA_HasFiniteAngle:
            case KxFRLSA_VolumeLighting:
            case KxFRLSA_DiffuseOnly: *reinterpret_cast<int32_t*>(item->value) = 0; break;
            default: break;
            }
        }
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t irRendererDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    switch (method) {
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxFRA_RayTracer && item->value)
                *reinterpret_cast<void**>(item->value) = irTracer;
        return 1;
    }
    case KxFREM_FINDLINKTARGET: {
        auto it = irTargets.find(reinterpret_cast<intptr_t>(args));
        return it == irTargets.end() ? 0 : reinterpret_cast<intptr_t>(it->second);
    }
    case KxFREM_ADDLINKTARGET: irTargets[p1] = args; return 1;
    case KxFREM_FINDPARENT: return reinterpret_cast<intptr_t>(irWorld);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class InstRender : public ImageRender {
  protected:
    static constexpr int32_t width = 40, height = 30;
    const KxVECTOR shared{0, 0, 5};
    const KxVECTOR places[2] = {{-2, 0, 6}, {2, 0, 6}};

    void SetUp() override {
        ImageRender::SetUp();
        irTargets.clear();
        ASSERT_EQ(KxRegisterCInstanceClass(app_), 1);
        ASSERT_EQ(KxRegisterSurfaceBallClass(app_), 1);
        ASSERT_EQ(KxRegisterFrLevelClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_FRATOM), irMaterialClass, irMaterialDispatcher, 0, KxRCA_Name,
                                "inst material", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(0, irLightClass, irLightDispatcher, 0, KxRCA_Name, "inst light", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(0, irRendererClass, irRendererDispatcher, 0, KxRCA_Name, "inst renderer",
                                KxTAG_END),
                  nullptr);
        // The tracer of the fixture was made before the instance channels: a new one sees them.
        master_ = newTracer();
        ASSERT_NE(master_, nullptr);
        irTracer = master_;
        renderer_ = KxObjectCreate(irRendererClass, KxTAG_END);
        level_ = KxObjectCreate(KxCLID_FRLEVEL, KxTAG_END);
        irWorld = level_;
        material_ = KxObjectCreate(irMaterialClass, KxFRHA_Identifier, 7, KxTAG_END);
        double radius = 1;
        ball_ = KxObjectCreate(KxCLID_SBALL, KxSBALLA_Center, &shared, KxSBALLA_R, &radius, KxFRHA_Parent,
                               material_, KxTAG_END);
        ASSERT_TRUE(renderer_ && level_ && material_ && ball_);
        ASSERT_EQ(KxSendMsgA3(material_, KxFRAM_INSERTSURFACE, 0, 0, ball_), 1);
        ASSERT_EQ(KxSendMsgA3(level_, KxFRHM_ADDOBJECT, 0, 0, material_), 1);
        light_ = KxObjectCreate(irLightClass, KxTAG_END);
        KxAddTail(&lights_, light_);
        for (const KxVECTOR& at : places) {
            KxMATRIX m;
            KxMxIdentity(&m);
            KxMxConcatTranslate(&m, at.x - shared.x, at.y - shared.y, at.z - shared.z);
            void* atom = KxObjectCreate(KxCLID_FRINSTANCE, KxFRHA_Identifier, 100, KxTAG_END);
            void* surface = KxObjectCreate(KxCLID_SINSTANCE, KxFRSURFA_CacheIndexCount, 5, KxSINSTA_Matrix,
                                           &m, KxSINSTA_LinkId, 7, KxFRHA_Parent, atom, KxTAG_END);
            ASSERT_TRUE(atom && surface);
            KxSendMsgA3(atom, KxFRAM_INSERTSURFACE, 0, 0, surface);
            ASSERT_EQ(KxSendMsgA3(atom, KxFROM_ALLREADY, reinterpret_cast<intptr_t>(&arena_.alloc),
                                  reinterpret_cast<intptr_t>(renderer_), level_),
                      1);
            atoms_.push_back(atom);
            surfaces_.push_back(surface);
        }
    }
    void TearDown() override {
        for (void* t : tracers_)
            KxObjectDelete(t);
        tracers_.clear();
        KxRemove(light_);
        irTargets.clear(); // the targets live in the arena
        for (void* o : surfaces_)
            KxObjectDelete(o);
        for (void* o : atoms_)
            KxObjectDelete(o);
        for (void* o : {ball_, material_, level_, renderer_, light_})
            if (o) KxObjectDelete(o);
        ImageRender::TearDown();
    }
    void setUp(void* t, int32_t boxRow = 0, int32_t boxRows = -1) {
        for (void* s : surfaces_)
            KxSendMsgA3(t, KxREM_INSERT, 0, 0, s);
        view(t, width, height, boxRow, boxRows);
        double one = 1;
        KxSetAttrs(t, KxREA_LightSources, 1, KxREA_Shadows, 1, KxREA_Recursions, 3, KxREA_AADepth, 0,
                   KxREA_Brightness, &one, KxREA_XStep, 1, KxREA_YStep, 1, KxTAG_END);
    }
    std::vector<std::vector<double>> renderRows(void* t) {
        void* o = output();
        add(t, o);
        EXPECT_EQ(render(t), 1) << errorMsg(t);
        KxSendMsgA3(t, KxREM_REMOVEOUTPUT, 0, 0, o);
        return imgStateOf(o)->rows;
    }
    static double irSphereHit(const KxVECTOR& d, const KxVECTOR& c, double r) {
        double b = c.x * d.x + c.y * d.y + c.z * d.z;
        double disc = b * b - (c.x * c.x + c.y * c.y + c.z * c.z) + r * r;
        return disc < 0 ? -1 : b - std::sqrt(disc);
    }
    // 1 where the corner ray surely meets an instance, 0 where it surely misses both, -1 near an edge.
    int32_t kindOf(KxPictTracer* t, int32_t x, int32_t y, const KxVECTOR* centres, int32_t n) const {
        KxVECTOR p{t->viewOrigin.x + x * t->pixelAxisU.x + y * t->pixelAxisV.x,
                   t->viewOrigin.y + x * t->pixelAxisU.y + y * t->pixelAxisV.y,
                   t->viewOrigin.z + x * t->pixelAxisU.z + y * t->pixelAxisV.z};
        double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        KxVECTOR d{p.x / len, p.y / len, p.z / len};
        bool surely = false, maybe = false;
        for (int32_t i = 0; i < n; i++) {
            if (irSphereHit(d, centres[i], 0.9) > 0) surely = true;
            if (irSphereHit(d, centres[i], 1.1) > 0) maybe = true;
        }
        return surely ? 1 : maybe ? -1 : 0;
    }

    void* master_ = nullptr;
    void* renderer_ = nullptr;
    void* level_ = nullptr;
    void* material_ = nullptr;
    void* ball_ = nullptr;
    void* light_ = nullptr;
    std::vector<void*> atoms_, surfaces_;
    IrArena arena_;
};

double irMaxDifference(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    double worst = a.size() == b.size() ? 0 : 1e9;
    for (size_t y = 0; y < a.size() && y < b.size(); y++)
        for (size_t i = 0; i < a[y].size() && i < b[y].size(); i++)
            worst = std::max(worst, std::fabs(a[y][i] - b[y][i]));
    return worst;
}

} // namespace

TEST_F(InstRender, TwoInstancesShowAtTheirPlacesWithTheSharedMaterial) {
    ASSERT_EQ(irTargets.size(), 1u) << "one target serves both instances";
    setUp(master_);
    auto rows = renderRows(master_);
    ASSERT_EQ(rows.size(), size_t(height));
    KxPictTracer* t = data(master_);
    int32_t shown = 0, sky = 0;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            int32_t kind = kindOf(t, x, y, places, 2);
            double r = rows[size_t(y)][size_t(3 * x)], g = rows[size_t(y)][size_t(3 * x + 1)];
            if (kind == 1) {
                EXPECT_GT(r, g) << "red at " << x << "," << y;
                EXPECT_GT(r, 0.05) << x << "," << y;
                shown++;
            } else if (kind == 0) {
                EXPECT_EQ(r, 0) << "sky at " << x << "," << y;
                sky++;
            }
        }
    EXPECT_GT(shown, 40);
    EXPECT_GT(sky, 40);
    // The shared sphere's own place (the middle of the image) shows nothing.
    EXPECT_EQ(kindOf(t, width / 2, height / 2, places, 2), 0);
    EXPECT_EQ(kindOf(t, width / 2, height / 2, &shared, 1), 1);
}

TEST_F(InstRender, WorkerTracersGiveTheSameImage) {
    setUp(master_);
    auto whole = renderRows(master_);
    ASSERT_EQ(whole.size(), size_t(height));
    double brightest = 0;
    for (const auto& row : whole)
        for (double v : row)
            brightest = std::max(brightest, v);
    EXPECT_GT(brightest, 0.5) << "the instances show";
    const int32_t bands[4][2] = {{0, 8}, {8, 8}, {16, 7}, {23, 7}};
    std::vector<void*> workers, outs;
    for (int32_t i = 0; i < 4; i++) {
        void* w = newTracer();
        ASSERT_NE(w, nullptr);
        view(w, width, height, bands[i][0], bands[i][1]);
        double one = 1;
        KxSetAttrs(w, KxREA_LightSources, 1, KxREA_Shadows, 1, KxREA_Recursions, 3, KxREA_AADepth, 0,
                   KxREA_Brightness, &one, KxREA_XStep, 1, KxREA_YStep, 1, KxREA_Index, i + 1,
                   KxREA_IndexCount, 5, KxTAG_END);
        ASSERT_NE(KxSendMsgA3(w, KxREM_SHAREDATA, 0, 0, data(master_)), 0);
        void* o = output();
        add(w, o);
        workers.push_back(w);
        outs.push_back(o);
    }
    std::atomic<int32_t> done{0};
    std::vector<std::thread> threads;
    for (void* w : workers)
        threads.emplace_back([this, w, &done] {
            if (render(w) == 1) done++;
        });

    for (auto& th : threads)
        th.join();
    EXPECT_EQ(done.load(), 4);
    std::vector<std::vector<double>> joined;
    for (int32_t i = 0; i < 4; i++) {
        auto rows = imgStateOf(outs[size_t(i)])->rows;
        EXPECT_EQ(rows.size(), size_t(bands[i][1]));
        joined.insert(joined.end(), rows.begin(), rows.end());
    }
    EXPECT_LE(irMaxDifference(whole, joined), 1.0 / 255);
}
