// Geometry items rendered by the ray tracer: what an item sends becomes real surfaces (made by a renderer
// that builds what it is sent); flat and bent NURBS nets, a triangle set and a ball cover the pixels that
// their analytic surfaces cover.
#include <cmath>
#include <deque>
#include <vector>

#include "imagerendertest.h"
#include "kx/kxconvids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxraytr.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"

namespace {

constexpr uint32_t itrAtomClass = 900668;  // white material
constexpr uint32_t itrBuildClass = 900669; // a renderer that makes the surfaces it is sent

std::vector<void*> itrSurfaces;
void* itrAtom = nullptr;
std::vector<uint32_t> itrClasses;
std::deque<std::vector<KxVECTOR>> itrPoints; // the renderer's point copies

int32_t itrPos(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
}

int64_t itrAtomDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxFRAM_FINDMATERIALATOM: return reinterpret_cast<intptr_t>(obj);
    case KxFRAM_GETEXTFLAGS:
    case KxFRAM_NOSHADOWS:
    case KxFRHM_PHASEUSAGEQUERY:
    case KxFRHM_FINDINSIDE: return 0;
    case KxFROM_EVALUATE: {
        auto** block = static_cast<void**>(args);
        int32_t surfacePhase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                                        KxArgWord(KxCLID_PHASESURFACE)));
        if (int32_t(p1) != surfacePhase || !block || !block[0]) return 0;
        int32_t pos = itrPos(KxCLID_COLORCHANNEL);
        if (pos > 0) {
            double* c = *reinterpret_cast<double**>(static_cast<char*>(block[0]) + pos);
            c[0] = c[1] = c[2] = 1;
        }
        return 1;
    }
    case KxRM_GET: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t itrBuildDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method < 1000) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxFRM_GETTRANSFORM: return 0;
    case KxFRM_BEGINSURFACE: {
        KxTagItem tags[] = {{KxFRHA_Parent, 0, reinterpret_cast<intptr_t>(itrAtom)},
                            {KxFRSURFA_CacheIndexCount, 0, 4},
                            {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(args)}};
        void* s = KxObjectCreateA(uint32_t(p1), tags);
        if (!s) return 0;
        itrSurfaces.push_back(s);
        itrClasses.push_back(uint32_t(p1));
        return reinterpret_cast<intptr_t>(s);
    }
    case KxFRM_POINTARRAY: {
        if (p1 <= 0 || !args) return 0;
        auto* src = static_cast<const KxVECTOR*>(args);
        itrPoints.emplace_back(src, src + p1);
        return reinterpret_cast<intptr_t>(itrPoints.back().data());
    }
    default: return 1;
    }
}

class ItemsRender : public ImageRender {
  protected:
    static constexpr int32_t width = 40, height = 30;
    void SetUp() override {
        ImageRender::SetUp();
        itrSurfaces.clear();
        itrClasses.clear();
        itrPoints.clear();
        ASSERT_EQ(KxRegisterCNumeshClass(app_), 1);
        ASSERT_EQ(KxRegisterCTrianglesClass(app_), 1);
        ASSERT_EQ(KxRegisterCBallsClass(app_), 1);
        ASSERT_EQ(KxRegisterFRLightPointClass(app_), 1);
        ASSERT_NE(KxClassCreate(0, itrAtomClass, itrAtomDispatcher, 0, KxRCA_Name, "items atom", KxTAG_END),
                  nullptr);
        ASSERT_NE(
            KxClassCreate(0, itrBuildClass, itrBuildDispatcher, 0, KxRCA_Name, "items builder", KxTAG_END),
            nullptr);
        itrAtom = KxObjectCreate(itrAtomClass, KxTAG_END);
        builder_ = KxObjectCreate(itrBuildClass, KxTAG_END);
        const KxVECTOR at{0, 0, 0};
        const double white[3] = {1, 1, 1};
        light_ = KxObjectCreate(KxCLID_FRLIGHTPOINT, KxFRLSPA_Center, &at, KxFRLSA_Color, white,
                                KxFRLSA_Shadows, 0, KxTAG_END);
        ASSERT_NE(light_, nullptr);
        KxAddTail(&lights_, light_);
    }
    void TearDown() override {
        for (void* t : tracers_)
            KxObjectDelete(t);
        tracers_.clear();
        for (void* s : itrSurfaces)
            KxObjectDelete(s);
        itrSurfaces.clear();
        KxRemove(light_);
        for (void* o : {light_, builder_, itrAtom})
            if (o) KxObjectDelete(o);
        itrAtom = nullptr;
        ImageRender::TearDown();
    }
    // A net of 4 x 3 spans of order 4 over x in [-1.5, 1.5], y in [-1, 1] with z = 5 + bend x y.
    int64_t convert(double bend, int32_t quality) {
        const int32_t cu = 7, cv = 6;
        std::vector<KxVECTOR4> p;
        for (int32_t j = 0; j < cv; j++)
            for (int32_t i = 0; i < cu; i++) {
                double x = -1.5 + 3.0 * i / (cu - 1), y = -1 + 2.0 * j / (cv - 1);
                p.push_back({x, y, 5 + bend * x * y, 1});
            }
        std::vector<double> ku{0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}, kv{0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
        KxTagItem tags[] = {{KxCNUA_Points, 0, reinterpret_cast<intptr_t>(p.data())},
                            {KxCNUA_CountU, 0, cu},
                            {KxCNUA_CountV, 0, cv},
                            {KxCNUA_KnotsU, 0, reinterpret_cast<intptr_t>(ku.data())},
                            {KxCNUA_KnotsV, 0, reinterpret_cast<intptr_t>(kv.data())},
                            {KxCNUA_TrimOperation, 0, 0},
                            {KxCNUA_Quality, 0, quality},
                            {KxTAG_END, 0, 0}};
        return KxSendClassMsgA3(KxCLID_CNUMESH, KxRM_CREATE, reinterpret_cast<intptr_t>(builder_), 0, tags);
    }
    std::vector<std::vector<double>> renderRows() {
        for (void* s : itrSurfaces)
            KxSendMsgA3(tracer_, KxREM_INSERT, 0, 0, s);
        view(tracer_, width, height);
        double one = 1;
        KxSetAttrs(tracer_, KxREA_LightSources, 1, KxREA_Shadows, 0, KxREA_Recursions, 1, KxREA_AADepth, 0,
                   KxREA_Brightness, &one, KxTAG_END);
        void* o = output();
        add(tracer_, o);
        EXPECT_EQ(render(tracer_), 1) << errorMsg(tracer_);
        KxSendMsgA3(tracer_, KxREM_REMOVEOUTPUT, 0, 0, o);
        return imgStateOf(o)->rows;
    }
    // Whether the ray through corner (x, y) meets z = 5 + bend X Y within the net (widened by margin).
    bool covers(int32_t x, int32_t y, double bend, double margin) {
        KxPictTracer* t = data(tracer_);
        KxVECTOR d{t->viewOrigin.x + x * t->pixelAxisU.x + y * t->pixelAxisV.x,
                   t->viewOrigin.y + x * t->pixelAxisU.y + y * t->pixelAxisV.y,
                   t->viewOrigin.z + x * t->pixelAxisU.z + y * t->pixelAxisV.z};
        double a = bend * d.x * d.y / (d.z * d.z), s;
        // Points (s dx/dz, s dy/dz, s): s = 5 + a s^2, the root near 5.
        if (std::fabs(a) < 1e-12)
            s = 5;
        else
            s = (1 - std::sqrt(1 - 20 * a)) / (2 * a);
        double px = s * d.x / d.z, py = s * d.y / d.z;
        return std::fabs(px) <= 1.5 + margin && std::fabs(py) <= 1 + margin;
    }
    void* builder_ = nullptr;
    void* light_ = nullptr;
};

} // namespace

TEST_F(ItemsRender, FlatAndBentNetsCoverTheirPixels) {
    struct Row {
        double bend;
        int32_t quality;
        uint32_t surface;
    } rows[] = {{0, 2, KxCLID_SCUBICBSPLINE}, {0.5, 2, KxCLID_SCUBICBSPLINE}, {0.5, 3, KxCLID_SRATBEZIER}};
    for (const Row& r : rows) {
        for (void* s : itrSurfaces)
            KxObjectDelete(s);
        itrSurfaces.clear();
        itrClasses.clear();
        for (void* t : tracers_)
            KxObjectDelete(t);
        tracers_.clear();
        tracer_ = newTracer();
        ASSERT_EQ(convert(r.bend, r.quality), 1);
        ASSERT_EQ(itrSurfaces.size(), 12u);
        for (uint32_t c : itrClasses)
            EXPECT_EQ(c, r.surface);
        auto img = renderRows();
        ASSERT_EQ(img.size(), size_t(height));
        int32_t inside = 0, outside = 0;
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++) {
                bool in = covers(x, y, r.bend, -0.05), out = !covers(x, y, r.bend, 0.05);
                double red = img[size_t(y)][size_t(3 * x)];
                if (in) {
                    inside++;
                    EXPECT_GT(red, 0.01) << "bend " << r.bend << " pixel " << x << "," << y;
                } else if (out) {
                    outside++;
                    EXPECT_EQ(red, 0.0) << "bend " << r.bend << " pixel " << x << "," << y;
                }
            }
        EXPECT_GT(inside, 40);
        EXPECT_GT(outside, 400);
    }
}

// Triangles and balls through the same renderer: a quad of two triangles over the flat net's rectangle and
// a ball of radius 1 at (0, 0, 5).
TEST_F(ItemsRender, TrianglesAndBallsCoverTheirPixels) {
    const KxVECTOR quad[4] = {{-1.5, -1, 5}, {1.5, -1, 5}, {1.5, 1, 5}, {-1.5, 1, 5}};
    const int32_t idx[6] = {0, 1, 2, 0, 2, 3};
    const KxVECTOR centre[1] = {{0, 0, 5}};
    const double radius = 1;
    KxTagItem tris[] = {{KxCTRIA_Points, 0, reinterpret_cast<intptr_t>(quad)},
                        {KxCTRIA_Indices, 0, reinterpret_cast<intptr_t>(idx)},
                        {KxCTRIA_PointCount, 0, 4},
                        {KxCTRIA_TriangleCount, 0, 2},
                        {KxTAG_END, 0, 0}};
    KxTagItem balls[] = {{KxCBALLA_Centers, 0, reinterpret_cast<intptr_t>(centre)},
                         {KxCBALLA_Count, 0, 1},
                         {KxCBALLA_Radius, 0, reinterpret_cast<intptr_t>(&radius)},
                         {KxTAG_END, 0, 0}};
    struct Row {
        uint32_t clid;
        KxTagItem* tags;
        size_t surfaces;
        bool ball;
    } rows[] = {{KxCLID_CTRIANGLES, tris, 2, false}, {KxCLID_CBALLS, balls, 1, true}};
    for (const Row& r : rows) {
        for (void* s : itrSurfaces)
            KxObjectDelete(s);
        itrSurfaces.clear();
        for (void* t : tracers_)
            KxObjectDelete(t);
        tracers_.clear();
        tracer_ = newTracer();
        ASSERT_EQ(KxSendClassMsgA3(r.clid, KxRM_CREATE, reinterpret_cast<intptr_t>(builder_), 0, r.tags), 1);
        ASSERT_EQ(itrSurfaces.size(), r.surfaces);
        auto img = renderRows();
        ASSERT_EQ(img.size(), size_t(height));
        KxPictTracer* t = data(tracer_);
        int32_t inside = 0, outside = 0;
        for (int32_t y = 0; y < height; y++)
            for (int32_t x = 0; x < width; x++) {
                bool in, out;
                if (r.ball) {
                    KxVECTOR d{t->viewOrigin.x + x * t->pixelAxisU.x + y * t->pixelAxisV.x,
                               t->viewOrigin.y + x * t->pixelAxisU.y + y * t->pixelAxisV.y,
                               t->viewOrigin.z + x * t->pixelAxisU.z + y * t->pixelAxisV.z};
                    double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                    double along = 5 * d.z / len, miss2 = 25 - along * along; // squared distance of the line
                    in = miss2 < 0.9 * 0.9;
                    out = miss2 > 1.1 * 1.1;
                } else {
                    in = covers(x, y, 0, -0.05);
                    out = !covers(x, y, 0, 0.05);
                }
                double red = img[size_t(y)][size_t(3 * x)];
                if (in) {
                    inside++;
                    EXPECT_GT(red, 0.01) << r.clid << " pixel " << x << "," << y;
                } else if (out) {
                    outside++;
                    EXPECT_EQ(red, 0.0) << r.clid << " pixel " << x << "," << y;
                }
            }
        EXPECT_GT(inside, 20) << r.clid;
        EXPECT_GT(outside, 400) << r.clid;
    }
}
