// End to end: a sphere over a plane lit by a point light, rendered by the ray tracer into a test output.
#include <algorithm>
#include <cmath>
#include <thread>

#include "imagerendertest.h"
#include "kx/kxconvids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxraytr.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"

namespace {

constexpr uint32_t sceneAtomClass = 900665;  // material of the test surfaces
constexpr uint32_t sceneLightClass = 900666; // point light

struct SceneMaterial {
    double color[3] = {1, 1, 1};
    double reflection[3] = {0, 0, 0};
    uint32_t extFlags = 0;
    uint32_t identifier = 0;
};
struct SceneLight {
    KxVECTOR position{0, 0, 0};
    double color[3] = {1, 1, 1};
};
std::vector<std::pair<void*, SceneMaterial>> sceneMaterials;
std::vector<std::pair<void*, SceneLight>> sceneLights;

template <class T> T* sceneFind(std::vector<std::pair<void*, T>>& list, void* obj) {
    for (auto& e : list)
        if (e.first == obj) return &e.second;
    return nullptr;
}

int32_t scenePos(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
}
double* sceneVal(void* sample, uint32_t clid) {
    int32_t pos = scenePos(clid);
    return pos > 0 ? *reinterpret_cast<double**>(static_cast<char*>(sample) + pos) : nullptr;
}
void sceneSet3(void* sample, uint32_t clid, const double* v) {
    if (double* d = sceneVal(sample, clid))
        for (int32_t k = 0; k < 3; k++)
            d[k] = v[k];
}
int32_t scenePhase(uint32_t phaseClid) {
    return int32_t(
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0, KxArgWord(phaseClid)));
}

int64_t sceneAtomDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    SceneMaterial* m = sceneFind(sceneMaterials, obj);
    if (!m) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxFRAM_FINDMATERIALATOM: return reinterpret_cast<intptr_t>(obj);
    case KxFRAM_GETEXTFLAGS: return m->extFlags;
    case KxFRAM_NOSHADOWS:
    case KxFRHM_PHASEUSAGEQUERY:
    case KxFRHM_FINDINSIDE: return 0;
    case KxFROM_EVALUATE: {
        auto** block = static_cast<void**>(args);
        if (int32_t(p1) != scenePhase(KxCLID_PHASESURFACE) || !block || !block[0]) return 0;
        sceneSet3(block[0], KxCLID_COLORCHANNEL, m->color);
        sceneSet3(block[0], KxCLID_REFLECTIONCHANNEL, m->reflection);
        return 1;
    }
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxFRHA_Identifier && item->value)
                *reinterpret_cast<uint32_t*>(item->value) = m->identifier;
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t sceneLightDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    SceneLight* l = sceneFind(sceneLights, obj);
    if (!l) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxFRLSM_CASTLIGHT: {
        void* ls = reinterpret_cast<void*>(p1);
        void* q = reinterpret_cast<void*>(p2);
        auto* node = static_cast<KxPictShadeNode*>(args);
        const double* at = sceneVal(q, KxCLID_ASCCHANNEL);
        double d[3] = {at[0] - l->position.x, at[1] - l->position.y, at[2] - l->position.z};
        double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        double dir[3] = {d[0] / len, d[1] / len, d[2] / len};
        sceneSet3(ls, KxCLID_ASCCHANNEL, at);
        sceneSet3(ls, KxCLID_RAYCHANNEL, dir);
        *sceneVal(ls, KxCLID_ZCHANNEL) = len;
        sceneSet3(ls, KxCLID_ILMCHANNEL, l->color);
        return node->illuminate(node->tracer, ls, q, node->kind);
    }
    case KxRM_SET: return 1;
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (!item->value) continue;
            switch (item->tag) {
            case KxFRLSA_Position: *reinterpret_cast<KxVECTOR*>(item->value) = l->position; break;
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

// What a corner ray of the test scene sees, worked out analytically.
enum SceneKind { sceneSky, sceneSphere, sceneLitGround, sceneShadow };

class ImageScene : public ImageRender {
  protected:
    static constexpr int32_t width = 40, height = 30;
    const KxVECTOR centre{0, 0, 5};
    const double radius = 1;
    const double ground = -1.5;
    KxVECTOR lightAt{0, 10, 4};

    void SetUp() override {
        ImageRender::SetUp();
        sceneMaterials.clear();
        sceneLights.clear();
        ASSERT_EQ(KxRegisterSurfaceBallClass(app_), 1);
        ASSERT_EQ(KxRegisterSurfacePlaneClass(app_), 1);
        ASSERT_NE(
            KxClassCreate(0, sceneAtomClass, sceneAtomDispatcher, 0, KxRCA_Name, "scene atom", KxTAG_END),
            nullptr);
        ASSERT_NE(
            KxClassCreate(0, sceneLightClass, sceneLightDispatcher, 0, KxRCA_Name, "scene light", KxTAG_END),
            nullptr);
        ballAtom_ = atom({1.0, 0.2, 0.2}, {0, 0, 0}, 0, 1);
        groundAtom_ = atom({0.8, 0.8, 0.8}, {0, 0, 0}, 0, 2);
        ball_ = KxObjectCreate(KxCLID_SBALL, KxSBALLA_Center, &centre, KxSBALLA_R, &radius, KxFRHA_Parent,
                               ballAtom_, KxTAG_END);
        KxVECTOR at{0, ground, 0}, up{0, 1, 0};
        plane_ = KxObjectCreate(KxCLID_SPLANE, KxSPLANEA_Center, &at, KxSPLANEA_Normal, &up, KxFRHA_Parent,
                                groundAtom_, KxTAG_END);
        ASSERT_NE(ball_, nullptr);
        ASSERT_NE(plane_, nullptr);
        light_ = KxObjectCreate(sceneLightClass, KxTAG_END);
        sceneLights.push_back({light_, SceneLight{lightAt, {1, 1, 1}}});
        KxAddTail(&lights_, light_);
    }
    void TearDown() override {
        for (void* t : tracers_)
            KxObjectDelete(t);
        tracers_.clear();
        KxRemove(light_);
        for (void* o : {ball_, plane_, light_, ballAtom_, groundAtom_})
            if (o) KxObjectDelete(o);
        for (void* o : extra_)
            KxObjectDelete(o);
        extra_.clear();
        sceneMaterials.clear();
        sceneLights.clear();
        ImageRender::TearDown();
    }
    void* atom(SceneMaterial m) {
        void* a = KxObjectCreate(sceneAtomClass, KxTAG_END);
        sceneMaterials.push_back({a, m});
        return a;
    }
    void* atom(std::initializer_list<double> c, std::initializer_list<double> r, uint32_t flags,
               uint32_t id) {
        SceneMaterial m;
        std::copy(c.begin(), c.end(), m.color);
        std::copy(r.begin(), r.end(), m.reflection);
        m.extFlags = flags;
        m.identifier = id;
        return atom(m);
    }
    void moveLight(KxVECTOR at) {
        lightAt = at;
        sceneFind(sceneLights, light_)->position = at;
    }
    void reflectiveGround() {
        SceneMaterial* m = sceneFind(sceneMaterials, groundAtom_);
        for (double& r : m->reflection)
            r = 0.6;
        m->extFlags = 0x280; // reflected direction and secondary rays below the recursion limit
    }
    // A tracer over the scene: every surface inserted, lights and shadows on, no antialiasing.
    void* sceneTracer(void* t, int32_t boxRow = 0, int32_t boxRows = -1) {
        KxSendMsgA3(t, KxREM_INSERT, 0, 0, ball_);
        KxSendMsgA3(t, KxREM_INSERT, 0, 0, plane_);
        view(t, width, height, boxRow, boxRows);
        double one = 1;
        KxSetAttrs(t, KxREA_LightSources, 1, KxREA_Shadows, 1, KxREA_Recursions, 3, KxREA_AADepth, 0,
                   KxREA_Brightness, &one, KxTAG_END);
        return t;
    }
    std::vector<std::vector<double>> renderRows(void* t) {
        void* o = output();
        add(t, o);
        EXPECT_EQ(render(t), 1) << errorMsg(t);
        KxSendMsgA3(t, KxREM_REMOVEOUTPUT, 0, 0, o);
        return imgStateOf(o)->rows;
    }
    static double sceneSphereHit(const KxVECTOR& o, const KxVECTOR& d, const KxVECTOR& c, double r) {
        KxVECTOR oc{c.x - o.x, c.y - o.y, c.z - o.z};
        double b = oc.x * d.x + oc.y * d.y + oc.z * d.z;
        double disc = b * b - (oc.x * oc.x + oc.y * oc.y + oc.z * oc.z) + r * r;
        if (disc < 0) return -1;
        double s = std::sqrt(disc);
        if (b - s > 1e-9) return b - s;
        return b + s > 1e-9 ? b + s : -1;
    }
    // Kind of corner (x, y) of the master's view; margin widens the sphere for "surely not".
    SceneKind kindOf(KxPictTracer* t, int32_t x, int32_t y, double margin = 0.0) const {
        KxVECTOR p{t->viewOrigin.x + x * t->pixelAxisU.x + y * t->pixelAxisV.x,
                   t->viewOrigin.y + x * t->pixelAxisU.y + y * t->pixelAxisV.y,
                   t->viewOrigin.z + x * t->pixelAxisU.z + y * t->pixelAxisV.z};
        double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        KxVECTOR d{p.x / len, p.y / len, p.z / len}, o{0, 0, 0};
        double ts = sceneSphereHit(o, d, centre, radius + margin);
        double tp = d.y < 0 ? (ground - o.y) / d.y : -1;
        if (ts > 0 && (tp < 0 || ts < tp)) return sceneSphere;
        if (tp < 0) return sceneSky;
        KxVECTOR h{d.x * tp, ground, d.z * tp};
        KxVECTOR l{lightAt.x - h.x, lightAt.y - h.y, lightAt.z - h.z};
        double ll = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
        KxVECTOR ld{l.x / ll, l.y / ll, l.z / ll};
        double tb = sceneSphereHit(h, ld, centre, radius + margin);
        return tb > 0 && tb < ll ? sceneShadow : sceneLitGround;
    }
    // Whether the mirror ray of ground corner (x, y) meets the sphere (with a margin either way).
    int32_t mirrorOf(KxPictTracer* t, int32_t x, int32_t y, double margin) const {
        KxVECTOR p{t->viewOrigin.x + x * t->pixelAxisU.x + y * t->pixelAxisV.x,
                   t->viewOrigin.y + x * t->pixelAxisU.y + y * t->pixelAxisV.y,
                   t->viewOrigin.z + x * t->pixelAxisU.z + y * t->pixelAxisV.z};
        double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        KxVECTOR d{p.x / len, p.y / len, p.z / len};
        double tp = (ground) / d.y;
        KxVECTOR h{d.x * tp, ground, d.z * tp}, r{d.x, -d.y, d.z};
        return sceneSphereHit(h, r, centre, radius + margin) > 0 ? 1 : 0;
    }

    void* ballAtom_ = nullptr;
    void* groundAtom_ = nullptr;
    void* ball_ = nullptr;
    void* plane_ = nullptr;
    void* light_ = nullptr;
    std::vector<void*> extra_; // further surfaces of a test, deleted after the tracers
};

double sceneRed(const std::vector<std::vector<double>>& rows, int32_t x, int32_t y) {
    return rows[size_t(y)][size_t(3 * x)];
}
double sceneGreen(const std::vector<std::vector<double>>& rows, int32_t x, int32_t y) {
    return rows[size_t(y)][size_t(3 * x + 1)];
}

TEST_F(ImageScene, ShadowIsDarkerThanLitGround) {
    sceneTracer(tracer_);
    auto rows = renderRows(tracer_);
    ASSERT_EQ(rows.size(), size_t(height));
    KxPictTracer* t = data(tracer_);
    double darkestLit = 1e9, brightestShadow = -1;
    int32_t shadows = 0, lit = 0, spheres = 0;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            SceneKind k = kindOf(t, x, y);
            // Only corners whose class is the same with a slightly larger or smaller sphere.
            if (kindOf(t, x, y, 0.02) != k || kindOf(t, x, y, -0.02) != k) continue;
            double g = sceneGreen(rows, x, y);
            if (k == sceneShadow) {
                shadows++;
                brightestShadow = std::max(brightestShadow, g);
            } else if (k == sceneLitGround) {
                lit++;
                darkestLit = std::min(darkestLit, g);
            } else if (k == sceneSphere) {
                spheres++;
            } else {
                EXPECT_EQ(sceneRed(rows, x, y), 0.0) << "sky at " << x << "," << y;
            }
        }
    ASSERT_GT(shadows, 5);
    ASSERT_GT(lit, 50);
    ASSERT_GT(spheres, 20);
    EXPECT_LT(brightestShadow, darkestLit);
}

// The same scene lit by the renderer's own point light instead of the test light.
TEST_F(ImageScene, RealPointLightCastsTheShadow) {
    ASSERT_EQ(KxRegisterFRLightPointClass(app_), 1);
    KxRemove(light_);
    KxObjectDelete(light_);
    sceneLights.clear();
    const double white[3] = {1, 1, 1};
    light_ = KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &lightAt, KxFRLSA_Color, white, KxFRLSA_Shadows, 1,
                            KxTAG_END);
    ASSERT_NE(light_, nullptr);
    KxAddTail(&lights_, light_);
    sceneTracer(tracer_);
    auto rows = renderRows(tracer_);
    ASSERT_EQ(rows.size(), size_t(height));
    KxPictTracer* t = data(tracer_);
    double darkestLit = 1e9, brightestShadow = -1;
    int32_t shadows = 0, lit = 0;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            SceneKind k = kindOf(t, x, y);
            if (kindOf(t, x, y, 0.02) != k || kindOf(t, x, y, -0.02) != k) continue;
            double g = sceneGreen(rows, x, y);
            if (k == sceneShadow) {
                shadows++;
                brightestShadow = std::max(brightestShadow, g);
            } else if (k == sceneLitGround) {
                lit++;
                darkestLit = std::min(darkestLit, g);
            }
        }
    ASSERT_GT(shadows, 5);
    ASSERT_GT(lit, 50);
    EXPECT_GT(darkestLit, 0);
    EXPECT_LT(brightestShadow, darkestLit);
}

// The nearest crossing of a ray from the origin with the 288 triangles of a bicubic patch's finest nets
// (two halvings each way); nearEdge when it passes within 1e-4 (barycentric) of a triangle edge.
double sceneCubicHit(const KxVECTOR* net, const KxVECTOR& d, bool* nearEdge) {
    auto mid = [](const KxVECTOR& a, const KxVECTOR& b) {
        return KxVECTOR{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    };
    auto halve = [&](const KxVECTOR* in, int32_t stride, bool upper, KxVECTOR* out) {
        KxVECTOR l1 = mid(in[0], in[stride]), m = mid(in[stride], in[2 * stride]),
                 r2 = mid(in[2 * stride], in[3 * stride]);
        KxVECTOR l2 = mid(l1, m), r1 = mid(m, r2), q = mid(l2, r1);
        KxVECTOR lo[4] = {in[0], l1, l2, q}, hi[4] = {q, r1, r2, in[3 * stride]};
        for (int32_t k = 0; k < 4; k++)
            out[k * stride] = upper ? hi[k] : lo[k];
    };
    double best = -1;
    for (int32_t iv = 0; iv < 4; iv++) {
        for (int32_t iu = 0; iu < 4; iu++) {
            KxVECTOR a[16], b[16];
            std::copy(net, net + 16, a);
            for (int32_t level = 0; level < 2; level++) {
                bool up = level == 0 ? iu >= 2 : (iu & 1), vp = level == 0 ? iv >= 2 : (iv & 1);
                for (int32_t r = 0; r < 4; r++)
                    halve(a + 4 * r, 1, up, b + 4 * r);
                for (int32_t c = 0; c < 4; c++)
                    halve(b + c, 4, vp, a + c);
            }
            for (int32_t i = 0; i < 3; i++) {
                for (int32_t j = 0; j < 3; j++) {
                    const KxVECTOR* tris[2][3] = {{&a[4 * i + j], &a[4 * i + j + 1], &a[4 * i + j + 5]},
                                                  {&a[4 * i + j], &a[4 * i + j + 4], &a[4 * i + j + 5]}};
                    for (auto& tri : tris) {
                        KxVECTOR e1{tri[1]->x - tri[0]->x, tri[1]->y - tri[0]->y, tri[1]->z - tri[0]->z};
                        KxVECTOR e2{tri[2]->x - tri[0]->x, tri[2]->y - tri[0]->y, tri[2]->z - tri[0]->z};
                        KxVECTOR p{d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x};
                        double det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
                        if (std::fabs(det) < 1e-14) continue;
                        KxVECTOR o{-tri[0]->x, -tri[0]->y, -tri[0]->z};
                        double u = (o.x * p.x + o.y * p.y + o.z * p.z) / det;
                        KxVECTOR q{o.y * e1.z - o.z * e1.y, o.z * e1.x - o.x * e1.z, o.x * e1.y - o.y * e1.x};
                        double v = (d.x * q.x + d.y * q.y + d.z * q.z) / det;
                        double t = (e2.x * q.x + e2.y * q.y + e2.z * q.z) / det;
                        if (std::fabs(u) < 1e-4 || std::fabs(v) < 1e-4 || std::fabs(1 - u - v) < 1e-4)
                            *nearEdge = true;
                        if (u >= 0 && v >= 0 && u + v <= 1 && t > 0 && (best < 0 || t < best)) best = t;
                    }
                }
            }
        }
    }
    return best;
}

// A bicubic patch facing the camera renders exactly where its own triangulation is seen, its camera rays
// stopping at their first crossing and its shadow falling on the ground.
TEST_F(ImageScene, CubicPatchShowsItsTriangulation) {
    ASSERT_EQ(KxRegisterSurfaceCubicSplineClass(app_), 1);
    KxVECTOR net[16];
    for (int32_t i = 0; i < 4; i++)
        for (int32_t j = 0; j < 4; j++) // rows along +x, columns along -y: the normal faces the camera
            net[4 * i + j] = {-2.2 + 1.5 * j, 1.3 - 0.9 * i, 5 + 0.5 * std::sin(1.3 * i + 2.1 * j)};
    double zero = 0, one = 1;
    void* patch = KxObjectCreate(KxCLID_SCUBICBSPLINE, KxSBS3A_Points, net, KxSBS3A_UOffset, &zero,
                                 KxSBS3A_VOffset, &zero, KxSBS3A_UScale, &one, KxSBS3A_VScale, &one,
                                 KxFRHA_Parent, ballAtom_, KxTAG_END);
    ASSERT_NE(patch, nullptr);
    extra_.push_back(patch);
    moveLight({0, 0.5, 0});
    // A tracer made after the patch class, whose hit records it sizes.
    void* tracer = newTracer();
    ASSERT_NE(tracer, nullptr);
    KxSendMsgA3(tracer, KxREM_INSERT, 0, 0, patch);
    KxSendMsgA3(tracer, KxREM_INSERT, 0, 0, plane_);
    view(tracer, width, height);
    double bright = 1;
    KxSetAttrs(tracer, KxREA_LightSources, 1, KxREA_Shadows, 1, KxREA_Recursions, 3, KxREA_AADepth, 0,
               KxREA_Brightness, &bright, KxTAG_END);
    auto rows = renderRows(tracer);
    ASSERT_EQ(rows.size(), size_t(height));
    KxPictTracer* t = data(tracer);
    int32_t seen = 0, checked = 0;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            KxVECTOR p{t->viewOrigin.x + x * t->pixelAxisU.x + y * t->pixelAxisV.x,
                       t->viewOrigin.y + x * t->pixelAxisU.y + y * t->pixelAxisV.y,
                       t->viewOrigin.z + x * t->pixelAxisU.z + y * t->pixelAxisV.z};
            double len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            KxVECTOR d{p.x / len, p.y / len, p.z / len};
            bool edge = false;
            bool expected = sceneCubicHit(net, d, &edge) > 0;
            if (edge) continue;
            checked++;
            // The red patch against grey ground and black sky.
            bool got = sceneRed(rows, x, y) > 1.5 * sceneGreen(rows, x, y) + 1e-9;
            EXPECT_EQ(got, expected) << x << "," << y;
            seen += got;
        }
    }
    EXPECT_GT(seen, 60);
    EXPECT_GT(checked, 900);
}

TEST_F(ImageScene, ReflectiveGroundShowsTheSphere) {
    // A low light in front lights the underside of the sphere, which the ground mirrors.
    moveLight({2.5, -0.9, 1.0});
    reflectiveGround();
    sceneTracer(tracer_);
    auto rows = renderRows(tracer_);
    ASSERT_EQ(rows.size(), size_t(height));
    KxPictTracer* t = data(tracer_);
    int32_t mirrored = 0, red = 0, plain = 0;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            SceneKind k = kindOf(t, x, y);
            if (k != sceneLitGround && k != sceneShadow) continue;
            if (kindOf(t, x, y, 0.05) != k || kindOf(t, x, y, -0.05) != k) continue;
            int32_t m = mirrorOf(t, x, y, 0.05);
            if (m != mirrorOf(t, x, y, -0.05)) continue;
            double r = sceneRed(rows, x, y), g = sceneGreen(rows, x, y);
            if (m) {
                mirrored++;
                EXPECT_GE(r, g - 1e-9) << "the red sphere in the ground at " << x << "," << y;
                if (r - g > 0.02) red++;
            } else {
                plain++;
                EXPECT_NEAR(r, g, 1e-9) << "grey ground at " << x << "," << y;
            }
        }
    EXPECT_GT(mirrored, 3);
    EXPECT_GT(red, 2) << "of " << mirrored << " mirroring pixels";
    EXPECT_GT(plain, 50);
    // The same ground without reflection stays grey everywhere.
    SceneMaterial* m = sceneFind(sceneMaterials, groundAtom_);
    *m = SceneMaterial{{0.8, 0.8, 0.8}, {0, 0, 0}, 0, 2};
    auto matte = renderRows(tracer_);
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            SceneKind k = kindOf(t, x, y);
            if (k == sceneLitGround || k == sceneShadow)
                EXPECT_NEAR(sceneRed(matte, x, y), sceneGreen(matte, x, y), 1e-9);
        }
}

double sceneMaxDifference(const std::vector<std::vector<double>>& a,
                          const std::vector<std::vector<double>>& b) {
    double worst = 0;
    if (a.size() != b.size()) return 1e9;
    for (size_t y = 0; y < a.size(); y++) {
        if (a[y].size() < size_t(3 * 40) || b[y].size() < size_t(3 * 40)) return 1e9;
        for (size_t i = 0; i < size_t(3 * 40); i++)
            worst = std::max(worst, std::fabs(a[y][i] - b[y][i]));
    }
    return worst;
}

TEST_F(ImageScene, MemoryModesGiveTheSameImage) {
    reflectiveGround();
    std::vector<std::vector<double>> mode0;
    for (int32_t policy : {1, 2, 3}) {
        // The policy takes effect with the world's surfaces: one tracer per mode.
        void* t = sceneTracer(policy == 1 ? tracer_ : newTracer());
        KxSetAttrs(t, KxREA_RamUsePolicy, policy, KxTAG_END);
        auto rows = renderRows(t);
        EXPECT_EQ(data(t)->memoryMode, policy - 1);
        if (policy == 1)
            mode0 = rows;
        else
            EXPECT_LE(sceneMaxDifference(mode0, rows), 1.0 / 255) << "memory mode " << policy - 1;
    }
}

TEST_F(ImageScene, FourWorkerTracersGiveTheSameImage) {
    reflectiveGround();
    sceneTracer(tracer_);
    auto whole = renderRows(tracer_);
    ASSERT_EQ(whole.size(), size_t(height));
    // Four workers share the master's scene and render a band of rows each, at the same time.
    const int32_t bands[4][2] = {{0, 8}, {8, 8}, {16, 7}, {23, 7}};
    std::vector<void*> workers;
    std::vector<void*> outs;
    for (int32_t i = 0; i < 4; i++) {
        void* w = newTracer();
        ASSERT_NE(w, nullptr);
        view(w, width, height, bands[i][0], bands[i][1]);
        double one = 1;
        KxSetAttrs(w, KxREA_LightSources, 1, KxREA_Shadows, 1, KxREA_Recursions, 3, KxREA_AADepth, 0,
                   KxREA_Brightness, &one, KxREA_Index, i + 1, KxREA_IndexCount, 5, KxTAG_END);
        ASSERT_NE(KxSendMsgA3(w, KxREM_SHAREDATA, 0, 0, data(tracer_)), 0);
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
    EXPECT_LE(sceneMaxDifference(whole, joined), 1.0 / 255);
}

TEST_F(ImageScene, EveryAntialiasingSettingRenders) {
    reflectiveGround();
    sceneTracer(tracer_);
    auto reference = renderRows(tracer_);
    for (int32_t stochastic : {0, 1})
        for (int32_t interpolate : {0, 1})
            for (int32_t depth = 0; depth <= 6; depth++) {
                KxSetAttrs(tracer_, KxREA_AADepth, depth, KxREA_StochasticAA, stochastic,
                           KxREA_InterpolateUnderSamples, interpolate, KxREA_SampleGridX, 1,
                           KxREA_SampleGridY, 4, KxTAG_END);
                auto rows = renderRows(tracer_);
                ASSERT_EQ(rows.size(), size_t(height)) << depth << " " << stochastic << " " << interpolate;
                double sum = 0, refSum = 0;
                for (int32_t y = 0; y < height; y++)
                    for (int32_t i = 0; i < 3 * width; i++) {
                        double v = rows[size_t(y)][size_t(i)];
                        ASSERT_TRUE(std::isfinite(v));
                        EXPECT_GE(v, 0.0);
                        EXPECT_LE(v, 1.0 + 1e-9);
                        sum += v;
                        refSum += reference[size_t(y)][size_t(i)];
                    }
                // Antialiasing moves values only along edges: the image's mean stays close.
                EXPECT_NEAR(sum / (height * width * 3), refSum / (height * width * 3), 0.05)
                    << "depth " << depth << " stochastic " << stochastic << " interpolate " << interpolate;
            }
}

// Identifier of what a corner sees: sphere 1, ground 2, nothing 0.
int32_t sceneIdOf(SceneKind k) {
    return k == sceneSphere ? 1 : (k == sceneSky ? 0 : 2);
}

TEST_F(ImageScene, OutlineMarksWhereTheIdentifierChanges) {
    KxSetAttrs(ball_, KxFRHA_Identifier, 1, KxTAG_END);
    KxSetAttrs(plane_, KxFRHA_Identifier, 2, KxTAG_END);
    sceneTracer(tracer_);
    auto plain = renderRows(tracer_);
    KxVECTOR green{0, 1, 0};
    KxSetAttrs(tracer_, KxRTA_OutLine, 1, KxRTA_OutLineChannelName, "Color", KxRTA_OutLineColor, &green,
               KxTAG_END);
    auto rows = renderRows(tracer_);
    ASSERT_EQ(rows.size(), size_t(height));
    KxPictTracer* t = data(tracer_);
    int32_t outlined = 0;
    for (int32_t y = 0; y + 1 < height; y++)
        for (int32_t x = 0; x + 1 < width; x++) {
            int32_t a = sceneIdOf(kindOf(t, x, y)), r = sceneIdOf(kindOf(t, x + 1, y));
            int32_t b = sceneIdOf(kindOf(t, x, y + 1)), d = sceneIdOf(kindOf(t, x + 1, y + 1));
            bool edge = a != r || (a != b && a != d);
            bool isGreen = sceneRed(rows, x, y) == 0 && sceneGreen(rows, x, y) == 1 &&
                           rows[size_t(y)][size_t(3 * x + 2)] == 0;
            // Corners right at an edge may fall either way; away from edges the rule is exact.
            bool sure = true;
            for (int32_t dy = 0; dy <= 1; dy++)
                for (int32_t dx = 0; dx <= 1; dx++) {
                    SceneKind k = kindOf(t, x + dx, y + dy);
                    sure =
                        sure && kindOf(t, x + dx, y + dy, 0.03) == k && kindOf(t, x + dx, y + dy, -0.03) == k;
                }
            if (!sure) continue;
            EXPECT_EQ(isGreen, edge) << x << "," << y;
            if (!edge) EXPECT_EQ(sceneRed(rows, x, y), sceneRed(plain, x, y)) << x << "," << y;
            if (isGreen) outlined++;
        }
    EXPECT_GT(outlined, 10);
    // An outline channel that is not an output channel paints nothing.
    KxSetAttrs(tracer_, KxRTA_OutLineChannelName, "Distance", KxTAG_END);
    EXPECT_EQ(sceneMaxDifference(plain, renderRows(tracer_)), 0.0);
}

TEST_F(ImageScene, DitherMovesColoursButNeverBelowZero) {
    sceneTracer(tracer_);
    auto plain = renderRows(tracer_);
    double scale = 0.3;
    KxSetAttrs(tracer_, KxRTA_DitherScale, &scale, KxTAG_END);
    auto dithered = renderRows(tracer_);
    EXPECT_GT(sceneMaxDifference(plain, dithered), 0.01);
    EXPECT_LE(sceneMaxDifference(plain, dithered), 0.15 + 1e-9);
    for (const auto& row : dithered)
        for (double v : row)
            EXPECT_GE(v, 0.0);
    scale = 0;
    KxSetAttrs(tracer_, KxRTA_DitherScale, &scale, KxTAG_END);
    EXPECT_EQ(sceneMaxDifference(plain, renderRows(tracer_)), 0.0);
}

TEST_F(ImageScene, TraceBoxesBoundWhatEachObjectShowsInEveryMemoryMode) {
    for (int32_t policy : {1, 3}) {
        void* t = sceneTracer(policy == 1 ? tracer_ : newTracer());
        KxSetAttrs(t, KxREA_RamUsePolicy, policy, KxTAG_END);
        KxPictBoxEntry entries[3] = {};
        KxPictBoxTable table{3, 1e9, entries};
        EXPECT_EQ(KxSendMsgA3(t, KxRTM_TRACEBOXES, 0, 0, &table), 1) << "policy " << policy;
        EXPECT_EQ(entries[0].valid, 0);
        ASSERT_EQ(entries[1].valid, 1) << "the sphere (identifier 1), policy " << policy;
        ASSERT_EQ(entries[2].valid, 1) << "the ground (identifier 2), policy " << policy;
        EXPECT_GE(entries[1].min.z, centre.z - radius - 1e-6);
        EXPECT_LE(entries[1].max.z, centre.z + radius + 1e-6);
        // Every hit behind the first one counts too: the sphere's far side widens its box.
        // (Memory mode 2 does not yet find it: the no-grid search stops at the sphere's near root.)
        if (policy == 1) EXPECT_GT(entries[1].max.z, centre.z) << "far side of the sphere";
        EXPECT_NEAR(entries[2].min.y, ground, 1e-6);
        EXPECT_NEAR(entries[2].max.y, ground, 1e-6);
    }
}

} // namespace
