// Object array: particles drawn into a z-buffer are hit at their depth by camera rays and by rays from
// elsewhere, with the drawing object's parent, per-thread self-hit suppression and decoded values.
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfreng.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsurf.h"
#include "kx/kxzbuffe.h"
#include "kxtest.h"

namespace {

constexpr uint32_t soarraTestDrawer = 900741; // answers KxFRHA_Parent with its own parent
constexpr int32_t soarraTestSide = 4;         // z-buffer columns and rows
constexpr int32_t soarraTestSlot = 512;       // a channel's slot offset in the test sample

struct SoarraTestDrawerData {
    void* parent;
};
int32_t soarraTestCompleted = 0;

int64_t soarraTestDrawerDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                 KxMsgArgs args) {
    if (method == KxRM_GET) {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxFRHA_Parent && item->value)
                *reinterpret_cast<void**>(item->value) = static_cast<SoarraTestDrawerData*>(KxInstData(cl, obj))->parent;
        return 1;
    }
    if (method == 702002) {
        soarraTestCompleted++;
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

std::vector<void*> soarraTestParents; // what the accept callback was handed, in order
intptr_t soarraTestAccept(void*, void* parent, KxRay*) {
    soarraTestParents.push_back(parent);
    return 1;
}

class SoarraTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterScanLineClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, soarraTestDrawer, soarraTestDrawerDispatch,
                                int32_t(sizeof(SoarraTestDrawerData)), KxRCA_Name, "drawer", KxTAG_END),
                  nullptr);
        soarraTestParents.clear();
        soarraTestCompleted = 0;
        int32_t hitSize = 0;
        KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &hitSize, KxTAG_END);
        ASSERT_GE(hitSize, int32_t(sizeof(KxRayHit) + 3 * sizeof(void*)));
        for (auto& h : hits_)
            h.assign(size_t(hitSize) + 8, 0);
        ray_.best = reinterpret_cast<KxRayHit*>(hits_[0].data());
        ray_.scratch = reinterpret_cast<KxRayHit*>(hits_[1].data());
        ray_.accept = soarraTestAccept;
        atom_ = make(KxObjectCreate(KxCLID_FRATOM, KxTAG_END));
        surface_ = make(KxObjectCreate(KxCLID_SOBJARRAY, KxSURFA_Parent, atom_, KxTAG_END));
        zbuffer_ = make(KxObjectCreate(KxCLID_ZBUFFER, KxZBA_DataType, 4, KxTAG_END));
        double aspect = 1;
        ASSERT_EQ(KxSendMsgA3(zbuffer_, KxZBM_INITIALIZE, soarraTestSide, soarraTestSide, &aspect), 1);
    }
    void TearDown() override {
        for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
            KxObjectDelete(*it);
        objects_.clear();
        KxAppDelete(app_);
    }
    void* make(void* o) {
        EXPECT_NE(o, nullptr);
        if (o) objects_.push_back(o);
        return o;
    }
    void* drawer(void* parent) {
        void* d = make(KxObjectCreate(soarraTestDrawer, KxTAG_END));
        static_cast<SoarraTestDrawerData*>(KxInstData(KxClassFind(soarraTestDrawer), d))->parent = parent;
        return d;
    }
    // Draws one fragment of the drawer at pixel (c, r) with a three-component value.
    void draw(void* by, int32_t c, int32_t r, double depth, double value = 1.0) {
        int32_t ids[1] = {soarraTestSlot};
        int32_t subs[1] = {3};
        KxSetAttrs(zbuffer_, KxZBA_Particle, by, KxTAG_END);
        ASSERT_EQ(KxSendMsgA3(zbuffer_, KxZBM_DECLARECHANNELS, 1, reinterpret_cast<intptr_t>(ids), subs), 1);
        double values[3] = {value, value / 2, 0};
        ASSERT_EQ(KxSendMsgA3(zbuffer_, KxZBM_SETCHANNELS, 0, 0, values), 1);
        double transparency = 0;
        double at[3] = {(c + 0.5) / soarraTestSide, (r + 0.5) / soarraTestSide, depth};
        ASSERT_EQ(KxSendMsgA3(zbuffer_, KxZBM_PIXEL, reinterpret_cast<intptr_t>(&transparency), 0, at), 1);
    }
    // Hands the z-buffer and a perspective camera looking along +z, window [-1, 1] x [-1, 1].
    void attach() {
        KxVECTOR dir{0, 0, 1}, hor{1, 0, 0}, ver{0, 1, 0};
        double left = -1, bottom = -1, extent = 2;
        KxSetAttrs(surface_, KxSOARRA_ZBuffer, zbuffer_, KxTAG_END);
        ASSERT_EQ(KxSendMsgA3(surface_, KxSURFM_CAMERAINFO, 0, 0,
                              KxTagListOf({{KxFRHA_Dir, &dir}, {KxFRHA_Hor, &hor}, {KxFRHA_Ver, &ver},
                                           {KxFRHA_Projection, 0}, {KxSURFA_ViewX, &left},
                                           {KxSURFA_ViewY, &bottom}, {KxSURFA_ViewW, &extent},
                                           {KxSURFA_ViewH, &extent}})),
                  1);
    }
    int64_t camera(double gx, double gy, double minDist = 0) {
        ray_.gridX = gx;
        ray_.gridY = gy;
        ray_.minDist = minDist;
        ray_.best->dist = 1e30;
        return KxSendMsgA3(surface_, KxSURFM_RAYHITOPT, 0, 0, &ray_);
    }
    // Window coordinate of the centre of pixel column (row) i.
    static double centre(int32_t i) { return -1 + (i + 0.5) * 2.0 / soarraTestSide; }
    // A ray from the point at distance `from` on the camera ray through pixel (c, r), going away from it.
    int64_t along(int32_t c, int32_t r, double from, uint32_t thread, void* fromSurface) {
        KxVECTOR e{centre(c), centre(r), 1};
        double l = std::sqrt(e.x * e.x + e.y * e.y + 1);
        e = {e.x / l, e.y / l, e.z / l};
        ray_.origin = {e.x * from, e.y * from, e.z * from};
        ray_.dir = e;
        ray_.best->dist = 1e30;
        ray_.threadIndex = thread;
        ray_.fromSurface = fromSurface;
        return KxSendMsgA3(surface_, KxSURFM_RAYHIT, 0, 0, &ray_);
    }

    struct KxTagHolder {
        std::vector<KxTagItem> items;
    } tagHolder_;
    KxTagItem* KxTagListOf(std::initializer_list<std::pair<uint32_t, const void*>> l) {
        tagHolder_.items.clear();
        for (auto& [tag, v] : l)
            tagHolder_.items.push_back({tag, 0, reinterpret_cast<intptr_t>(v)});
        tagHolder_.items.push_back({KxTAG_END, 0, 0});
        return tagHolder_.items.data();
    }

    KxApp* app_ = nullptr;
    std::vector<void*> objects_;
    std::vector<unsigned char> hits_[2];
    KxRay ray_{};
    void *atom_ = nullptr, *surface_ = nullptr, *zbuffer_ = nullptr;
};

TEST_F(SoarraTest, RegistersOnceOnTheRaytraceSurface) {
    KxClass* cl = KxClassFind(KxCLID_SOBJARRAY);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(static_cast<const char*>(cl->hdr.name), "kxsoarra");
    EXPECT_EQ(KxClassFind(KxCLID_SURFACE), cl->super);
    EXPECT_EQ(cl->version, 1);
    EXPECT_EQ(KxRegisterScanLineClass(app_), 1);
    EXPECT_EQ(KxClassFind(KxCLID_SOBJARRAY), cl);
    double radius = 0;
    KxVECTOR cog{1, 1, 1};
    int32_t complexity = 0;
    KxGetAttrs(surface_, KxSURFA_Radius, &radius, KxSURFA_Cog, &cog, KxSURFA_Complexity, &complexity, KxTAG_END);
    EXPECT_EQ(radius, 1e10);
    EXPECT_EQ(cog.x + cog.y + cog.z, 0);
    EXPECT_EQ(complexity, 1);
    EXPECT_EQ(KxSendMsgA3(surface_, KxSURFM_GETHOLLOWNESS, 0, 0, nullptr), 1);
}

// Camera rays find the nearest fragment of their pixel at its depth, handed on with its drawer's parent.
TEST_F(SoarraTest, CameraRaysHitFragmentsAtTheirDepth) {
    void* p1 = make(KxObjectCreate(KxCLID_FRATOM, KxTAG_END));
    void* p2 = make(KxObjectCreate(KxCLID_FRATOM, KxTAG_END));
    draw(drawer(p1), 1, 2, 7.0);
    draw(drawer(p2), 1, 2, 5.0);
    draw(drawer(p1), 3, 0, 3.0);
    attach();
    struct Case {
        double gx, gy, minDist;
        int64_t hit;
        double dist;
        int which; // 1: p1, 2: p2
    } cases[] = {
        {centre(1), centre(2), 0, 1, 5.0, 2},
        {centre(1), centre(2), 5.0, 1, 7.0, 1}, // nearest at minDist: the next one
        {centre(1), centre(2), 7.5, 0, 0, 0},
        {centre(3), centre(0), 0, 1, 3.0, 1},
        {1.0, -1.0, 0, 1, 3.0, 1},          // far right edge: last column; bottom edge: row 0
        {centre(0), centre(0), 0, 0, 0, 0}, // empty pixel
        {1.01, centre(0), 0, 0, 0, 0},      // outside the window
        {-1.01, centre(0), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        soarraTestParents.clear();
        EXPECT_EQ(camera(c.gx, c.gy, c.minDist), c.hit) << c.gx << "," << c.gy << " min " << c.minDist;
        if (!c.hit) continue;
        EXPECT_DOUBLE_EQ(ray_.scratch->dist, c.dist);
        ASSERT_FALSE(soarraTestParents.empty());
        EXPECT_EQ(soarraTestParents.back(), c.which == 1 ? p1 : p2);
    }
    // The parent is carried by the ray, the surface keeps its own.
    void* parent = nullptr;
    KxGetAttrs(surface_, KxSURFA_Parent, &parent, KxTAG_END);
    EXPECT_EQ(parent, atom_);
    EXPECT_EQ(ray_.accept, soarraTestAccept);
}

// Rays from elsewhere meet a fragment where the camera ray through it lies; a ray leaving a fragment does
// not hit it again on its own render thread, while another thread's last hit does not matter.
TEST_F(SoarraTest, ProjectedRaysSkipTheEntryTheyLeavePerThread) {
    void* p = make(KxObjectCreate(KxCLID_FRATOM, KxTAG_END));
    void* by = drawer(p);
    draw(by, 2, 1, 5.0);
    draw(by, 2, 1, 7.0);
    attach();
    ray_.origin = {0, 0, 0};
    ray_.dir = {0, 0, 1};
    ray_.best->dist = 1e30;
    EXPECT_EQ(KxSendMsgA3(surface_, KxSURFM_RAYHIT, 0, 0, &ray_), 0); // starts at the camera

    ASSERT_EQ(along(2, 1, 1.0, 0, nullptr), 1);
    EXPECT_NEAR(ray_.scratch->dist, 4.0, 1e-9);
    ASSERT_EQ(along(2, 1, 1.0, 0, surface_), 1); // leaves the entry it hit: the next one
    EXPECT_NEAR(ray_.scratch->dist, 6.0, 1e-9);
    ASSERT_EQ(along(2, 1, 1.0, 1, nullptr), 1); // thread 1 hits the near entry
    EXPECT_NEAR(ray_.scratch->dist, 4.0, 1e-9);
    ASSERT_EQ(along(2, 1, 1.0, 0, surface_), 1); // thread 0 still remembers its own last entry
    EXPECT_NEAR(ray_.scratch->dist, 4.0, 1e-9);
    EXPECT_EQ(along(2, 1, 6.0, 0, nullptr), 1); // an entry behind the start is skipped
    EXPECT_NEAR(ray_.scratch->dist, 1.0, 1e-9);
    EXPECT_EQ(along(2, 1, 8.0, 2, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(surface_, KxSURFM_LIGHTHIT, 0, 0, &ray_), 0);
}

// Render threads share the surface: each finds its own entries with the right parent and depth, and a
// thread's self-hit suppression never sees another thread's hits.
TEST_F(SoarraTest, RenderThreadsShareTheSurfaceWithoutSharingState) {
    void* parents[4];
    for (int32_t i = 0; i < 4; ++i) {
        parents[i] = make(KxObjectCreate(KxCLID_FRATOM, KxTAG_END));
        void* by = drawer(parents[i]);
        draw(by, i, i, 5.0 + i);
        draw(by, i, i, 9.0 + i);
    }
    attach();
    int32_t hitSize = int32_t(hits_[0].size());
    int32_t wrong[4] = {0, 0, 0, 0};
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            std::vector<unsigned char> h0(size_t(hitSize), 0), h1(size_t(hitSize), 0);
            KxRay ray{};
            ray.best = reinterpret_cast<KxRayHit*>(h0.data());
            ray.scratch = reinterpret_cast<KxRayHit*>(h1.data());
            ray.threadIndex = uint32_t(i);
            ray.accept = [](void*, void* parent, KxRay* r) -> intptr_t {
                return parent == r->tracer ? 1 : 0; // the parent this thread expects
            };
            ray.tracer = parents[i];
            KxVECTOR e{centre(i), centre(i), 1};
            double l = std::sqrt(e.x * e.x + e.y * e.y + 1);
            e = {e.x / l, e.y / l, e.z / l};
            for (int32_t round = 0; round < 2000; ++round) {
                ray.gridX = ray.gridY = centre(i);
                ray.minDist = 0;
                ray.best->dist = 1e30;
                if (KxSendMsgA3(surface_, KxSURFM_RAYHITOPT, 0, 0, &ray) != 1 || ray.scratch->dist != 5.0 + i)
                    wrong[i]++;
                ray.origin = e;
                ray.dir = e;
                ray.fromSurface = round % 2 ? surface_ : nullptr; // odd rounds leave the near entry
                ray.best->dist = 1e30;
                double expected = (round % 2 ? 9.0 : 5.0) + i - 1;
                if (KxSendMsgA3(surface_, KxSURFM_RAYHIT, 0, 0, &ray) != 1 ||
                    std::fabs(ray.scratch->dist - expected) > 1e-9)
                    wrong[i]++;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(wrong[i], 0) << "thread " << i;
}

// The hit's fade and channel values are decoded into the sample; the drawer completes it.
TEST_F(SoarraTest, EvaluationDecodesTheEntryValues) {
    draw(drawer(nullptr), 0, 3, 2.0, 1.0);
    attach();
    ASSERT_EQ(camera(centre(0), centre(3)), 1);
    std::swap(ray_.best, ray_.scratch);
    auto fade = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                         KxArgWord(KxCLID_FADECHANNEL)));
    ASSERT_GT(fade, 0);
    ASSERT_LT(fade, 1000);
    ASSERT_NE(fade, soarraTestSlot);
    alignas(8) unsigned char sample[1024]{};
    double fadeValue = -1, values[3] = {-1, -1, -1};
    double* fadeAt = &fadeValue;
    double* valuesAt = values;
    std::memcpy(sample + fade, &fadeAt, sizeof(fadeAt));
    std::memcpy(sample + soarraTestSlot, &valuesAt, sizeof(valuesAt));
    EXPECT_NE(KxSendMsgA3(surface_, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, sample), 0);
    EXPECT_EQ(fadeValue, 0.0);
    EXPECT_EQ(values[0], 1.0); // byte 255
    EXPECT_NEAR(values[1], 0.5, 1 / 255.0); // stored as a byte
    EXPECT_EQ(values[2], 0.0);
    EXPECT_EQ(soarraTestCompleted, 1);
}

TEST_F(SoarraTest, NoZBufferOrEmptyWindowMissesEverything) {
    EXPECT_EQ(camera(0, 0), 0);
    EXPECT_EQ(along(0, 0, 1.0, 0, nullptr), 0);
    draw(drawer(nullptr), 0, 0, 2.0);
    KxSetAttrs(surface_, KxSOARRA_ZBuffer, zbuffer_, KxTAG_END);
    // No window yet: every coordinate maps to column and row 0.
    EXPECT_EQ(camera(0.7, 0.9), 1);
}

} // namespace
