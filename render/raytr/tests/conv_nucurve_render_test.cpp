// End to end: a NURBS curve item's tube segments, created as surfaces and rendered by the ray tracer.
#include <cmath>
#include <vector>

#include "imagerendertest.h"
#include "kx/kxconvids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"

namespace {

constexpr uint32_t ncrAtomClass = 900671;    // white material
constexpr uint32_t ncrLightClass = 900672;   // point light at the eye
constexpr uint32_t ncrBuilderClass = 900673; // renderer that makes the surfaces it is sent

void* ncrAtomObj = nullptr;
void* ncrLightObj = nullptr;
std::vector<void*> ncrSurfaces;

int32_t ncrPos(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
}
double* ncrVal(void* sample, uint32_t clid) {
    int32_t pos = ncrPos(clid);
    return pos > 0 ? *reinterpret_cast<double**>(static_cast<char*>(sample) + pos) : nullptr;
}
void ncrSet3(void* sample, uint32_t clid, const double* v) {
    if (double* d = ncrVal(sample, clid))
        for (int32_t k = 0; k < 3; k++)
            d[k] = v[k];
}

int64_t ncrAtomDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != ncrAtomObj) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxFRAM_FINDMATERIALATOM: return reinterpret_cast<intptr_t>(obj);
    case KxFRAM_GETEXTFLAGS:
    case KxFRAM_NOSHADOWS:
    case KxFRHM_PHASEUSAGEQUERY:
    case KxFRHM_FINDINSIDE: return 0;
    case KxFROM_EVALUATE: {
        auto** block = static_cast<void**>(args);
        int32_t phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                                 KxArgWord(KxCLID_PHASESURFACE)));
        if (int32_t(p1) != phase || !block || !block[0]) return 0;
        const double white[3] = {1, 1, 1}, none[3] = {0, 0, 0};
        ncrSet3(block[0], KxCLID_COLORCHANNEL, white);
        ncrSet3(block[0], KxCLID_REFLECTIONCHANNEL, none);
        return 1;
    }
    case KxRM_GET: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t ncrLightDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != ncrLightObj) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxFRLSM_CASTLIGHT: {
        void* ls = reinterpret_cast<void*>(p1);
        void* q = reinterpret_cast<void*>(p2);
        auto* node = static_cast<KxPictShadeNode*>(args);
        const double* at = ncrVal(q, KxCLID_ASCCHANNEL);
        double len = std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
        double dir[3] = {at[0] / len, at[1] / len, at[2] / len}, white[3] = {1, 1, 1};
        ncrSet3(ls, KxCLID_ASCCHANNEL, at);
        ncrSet3(ls, KxCLID_RAYCHANNEL, dir);
        *ncrVal(ls, KxCLID_ZCHANNEL) = len;
        ncrSet3(ls, KxCLID_ILMCHANNEL, white);
        return node->illuminate(node->tracer, ls, q, node->kind);
    }
    case KxRM_SET: return 1;
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (!item->value) continue;
            switch (item->tag) {
            case KxFRLSA_Position: *reinterpret_cast<KxVECTOR*>(item->value) = KxVECTOR{0, 0, 0}; break;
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

// Begin-surface makes the surface under the white atom; everything else is answered 1 (no transform).
int64_t ncrBuilderDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method < 1000) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxFRM_GETTRANSFORM: return 0;
    case KxFRM_BEGINSURFACE: {
        void* s = KxObjectCreate(uint32_t(p1), KxFRHA_Parent, ncrAtomObj, KxTAG_MORE, args);
        if (s) ncrSurfaces.push_back(s);
        return reinterpret_cast<intptr_t>(s);
    }
    default: return 1;
    }
}

class NuCurveRender : public ImageRender {
  protected:
    static constexpr int32_t width = 40, height = 30;

    void SetUp() override {
        ImageRender::SetUp();
        ASSERT_EQ(KxRegisterCNuCurveClass(app_), 1);
        ASSERT_NE(KxClassCreate(0, ncrAtomClass, ncrAtomDispatcher, 0, KxRCA_Name, "curve atom", KxTAG_END),
                  nullptr);
        ASSERT_NE(
            KxClassCreate(0, ncrLightClass, ncrLightDispatcher, 0, KxRCA_Name, "curve light", KxTAG_END),
            nullptr);
        ASSERT_NE(KxClassCreate(0, ncrBuilderClass, ncrBuilderDispatcher, 0, KxRCA_Name, "curve builder",
                                KxTAG_END),
                  nullptr);
        ncrAtomObj = KxObjectCreate(ncrAtomClass, KxTAG_END);
        ncrLightObj = KxObjectCreate(ncrLightClass, KxTAG_END);
        builder_ = KxObjectCreate(ncrBuilderClass, KxTAG_END);
        ASSERT_TRUE(ncrAtomObj && ncrLightObj && builder_);
        KxAddTail(&lights_, ncrLightObj);
    }
    void TearDown() override {
        for (void* t : tracers_)
            KxObjectDelete(t);
        tracers_.clear();
        for (void* s : ncrSurfaces)
            KxObjectDelete(s);
        ncrSurfaces.clear();
        KxRemove(ncrLightObj);
        for (void* o : {builder_, ncrLightObj, ncrAtomObj})
            if (o) KxObjectDelete(o);
        ncrAtomObj = ncrLightObj = nullptr;
        ImageRender::TearDown();
    }
    std::vector<std::vector<double>> renderCurve(KxTagItem* tags) {
        ncrSurfaces.clear();
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_CNUCURVE, KxRM_CREATE, reinterpret_cast<intptr_t>(builder_),
                                   reinterpret_cast<intptr_t>(&arena_), tags),
                  1);
        void* t = newTracer();
        for (void* s : ncrSurfaces)
            KxSendMsgA3(t, KxREM_INSERT, 0, 0, s);
        view(t, width, height);
        double one = 1;
        KxSetAttrs(t, KxREA_LightSources, 1, KxREA_Shadows, 0, KxREA_Recursions, 1, KxREA_AADepth, 0,
                   KxREA_Brightness, &one, KxTAG_END);
        void* o = output();
        add(t, o);
        EXPECT_EQ(render(t), 1) << errorMsg(t);
        KxSendMsgA3(t, KxREM_REMOVEOUTPUT, 0, 0, o);
        return imgStateOf(o)->rows;
    }
    static double red(const std::vector<std::vector<double>>& rows, int32_t x, int32_t y) {
        return rows[size_t(y)][size_t(3 * x)];
    }

    void* builder_ = nullptr;
    KxAllocator arena_ = {[](void*, uint64_t size, int32_t, KxAllocator*) -> void* {
                              void* b = std::calloc(1, size ? size : 1);
                              ncrBlocks().push_back(b);
                              return b;
                          },
                          nullptr, nullptr};
    static std::vector<void*>& ncrBlocks() {
        static std::vector<void*> blocks;
        return blocks;
    }

  public:
    ~NuCurveRender() override {
        for (void* b : ncrBlocks())
            std::free(b);
        ncrBlocks().clear();
    }
};

} // namespace

// A tube of radius 1 along x from -3 to 3 at depth 5: lit where it lies across the middle of the view, with
// end spheres reaching x = +-4, and nothing beyond them or above and below.
TEST_F(NuCurveRender, StraightTubeAcrossTheView) {
    KxVECTOR4 pts[4] = {{-3, 0, 5, 1}, {-1, 0, 5, 1}, {1, 0, 5, 1}, {3, 0, 5, 1}};
    double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1}, radius = 1;
    KxVECTOR up{0, 1, 0};
    KxTagItem tags[] = {{KxCNUCA_Points, 0, reinterpret_cast<intptr_t>(pts)},
                        {KxCNUCA_Knots, 0, reinterpret_cast<intptr_t>(knots)},
                        {KxCNUCA_Count, 0, 4},
                        {KxCNUCA_StartRadius, 0, reinterpret_cast<intptr_t>(&radius)},
                        {KxCNUCA_EndRadius, 0, reinterpret_cast<intptr_t>(&radius)},
                        {KxCNUCA_Up, 0, reinterpret_cast<intptr_t>(&up)},
                        {KxTAG_END, 0, 0}};
    auto rows = renderCurve(tags);
    ASSERT_EQ(ncrSurfaces.size(), 1u);
    ASSERT_EQ(rows.size(), size_t(height));
    // Pixel x looks along view x -1 + x / 20, row y along view y -1 + y / 15: the tube spans view x
    // -0.8..0.8, y -0.2..0.2.
    for (int32_t x : {8, 12, 20, 28, 32})
        EXPECT_GT(red(rows, x, 15), 0.1) << x;
    for (int32_t x : {0, 1, 39})
        EXPECT_EQ(red(rows, x, 15), 0.0) << x;
    for (int32_t y : {0, 5, 25, 29})
        EXPECT_EQ(red(rows, 20, y), 0.0) << y;
}

// The same tube as two curves bent into an arc above and a straight one below: both render, each where it
// lies.
TEST_F(NuCurveRender, TwoCurvesRenderWhereTheyLie) {
    KxVECTOR4 pts[8] = {{-3, 2, 5, 1},  {-1, 3, 5, 1},  {1, 3, 5, 1},  {3, 2, 5, 1},
                        {-3, -2, 5, 1}, {-1, -2, 5, 1}, {1, -2, 5, 1}, {3, -2, 5, 1}};
    double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1}, radii[2] = {0.5, 0.5};
    KxVECTOR up{0, 0, -1};
    KxTagItem tags[] = {{KxCNUCA_Points, 0, reinterpret_cast<intptr_t>(pts)},
                        {KxCNUCA_Knots, 0, reinterpret_cast<intptr_t>(knots)},
                        {KxCNUCA_Count, 0, 4},
                        {KxCNUCA_Curves, 0, 2},
                        {KxCNUCA_StartRadii, 0, reinterpret_cast<intptr_t>(radii)},
                        {KxCNUCA_EndRadii, 0, reinterpret_cast<intptr_t>(radii)},
                        {KxCNUCA_Up, 0, reinterpret_cast<intptr_t>(&up)},
                        {KxTAG_END, 0, 0}};
    auto rows = renderCurve(tags);
    ASSERT_EQ(ncrSurfaces.size(), 2u);
    ASSERT_EQ(rows.size(), size_t(height));
    // Row y looks along view y -1 + y / 15: the arc's middle at y 2.75 (view 0.55) is row 23, its ends at
    // y 2 (view 0.4) row 21; the straight curve at y -2 (view -0.4) is row 9.
    EXPECT_GT(red(rows, 20, 23), 0.1);
    EXPECT_EQ(red(rows, 20, 21), 0.0); // below the arc's middle
    EXPECT_GT(red(rows, 8, 21), 0.1);  // at its ends
    EXPECT_GT(red(rows, 20, 9), 0.1);
    EXPECT_GT(red(rows, 8, 9), 0.1);
    for (int32_t y : {0, 5, 15, 28})
        EXPECT_EQ(red(rows, 20, y), 0.0) << y;
}
