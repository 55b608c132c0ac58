// Material optimisation flags of atoms and surfaces.
#include <set>

#include "imagerendertest.h"
#include "kx/kxsurfids.h"

namespace {

constexpr uint32_t matoptObjClass = 900667; // plays atoms and surfaces

struct MatoptObj {
    bool atom = false;
    uint64_t phases = 0;
    uint32_t extFlags = 0; // GETEXTFLAGS answer
    std::set<std::string> provides;
    void* parent = nullptr;
    int64_t stored = -1; // last SETEXTFLAGS value
};
std::vector<std::pair<void*, MatoptObj>> matoptObjs;

MatoptObj* matoptOf(void* obj) {
    for (auto& e : matoptObjs)
        if (e.first == obj) return &e.second;
    return nullptr;
}

int64_t matoptDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    MatoptObj* o = matoptOf(obj);
    if (!o) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_ISOFKIND:
        if (o->atom && reinterpret_cast<intptr_t>(args) == KxCLID_FRATOM) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRHM_PHASEUSAGEQUERY: return int64_t(o->phases);
    case KxFRAM_GETEXTFLAGS:
    case KxSURFM_GETEXTFLAGS: return o->extFlags;
    case KxFRAM_SETEXTFLAGS:
    case KxSURFM_SETEXTFLAGS: o->stored = reinterpret_cast<intptr_t>(args); return 1;
    case KxFRSURFM_CHANNELQUERY: return args && o->provides.count(static_cast<const char*>(args)) ? 1 : 0;
    case KxFRHM_ENUMMAPPEDOBJECTS: return 1;
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (!item->value) continue;
            if (item->tag == KxFRHA_Parent) *reinterpret_cast<void**>(item->value) = o->parent;
            if (item->tag == KxFRSURFA_Mappings || item->tag == KxFRAA_Mappings)
                *reinterpret_cast<void**>(item->value) = nullptr;
        }
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

uint64_t matoptPhase(uint32_t phaseClid) {
    auto i =
        int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0, KxArgWord(phaseClid)));
    return i >= 0 && i < 64 ? uint64_t(1) << i : 0;
}

class ImageMatopt : public ImageRender {
  protected:
    void SetUp() override {
        ImageRender::SetUp();
        matoptObjs.clear();
        ASSERT_NE(
            KxClassCreate(0, matoptObjClass, matoptDispatcher, 0, KxRCA_Name, "matopt object", KxTAG_END),
            nullptr);
        ASSERT_EQ(KxSendMsgA3(tracer_, KxRTM_PREPARERENDER, 0, 0, nullptr), 1); // the channel pairs
    }
    void TearDown() override {
        KxPictTracer* t = data(tracer_);
        t->surfArray = nullptr;
        t->surfCount = 0;
        for (auto& e : matoptObjs)
            KxObjectDelete(e.first);
        matoptObjs.clear();
        ImageRender::TearDown();
    }
    void* make(MatoptObj o) {
        void* obj = KxObjectCreate(matoptObjClass, KxTAG_END);
        matoptObjs.push_back({obj, o});
        return obj;
    }
    // Analyses one surface (with an atom of the given flags) and answers the surface's flags.
    int64_t surfaceFlags(MatoptObj surface, uint32_t atomFlags, uint64_t* phaseMask = nullptr) {
        MatoptObj a;
        a.atom = true;
        a.extFlags = atomFlags;
        surface.parent = make(a);
        void* s = make(surface);
        KxPictTracer* t = data(tracer_);
        void* array[1] = {s};
        t->surfArray = array;
        t->surfCount = 1;
        uint32_t mask = KxPictAnalyseMaterials(KxClassFind(KxCLID_RAYTRACER), tracer_);
        if (phaseMask) *phaseMask = mask;
        t->surfArray = nullptr;
        t->surfCount = 0;
        return matoptOf(s)->stored;
    }
};

TEST_F(ImageMatopt, SurfaceFlagsFromPhasesChannelsAndAtom) {
    struct Case {
        const char* what;
        uint64_t phases;
        std::set<std::string> provides;
        uint32_t atomFlags;
        int32_t recursions;
        int64_t expected;
    } const cases[] = {
        {"atom's low byte only", 0, {}, 0x1ff, 0, 0xff},
        {"filtering", matoptPhase(KxCLID_PHASEFILTER), {}, 0, 0, 0x801},
        {"geometry", matoptPhase(KxCLID_PHASESURFACEGEOMETRY), {}, 0, 0, 0x400},
        {"finishing", matoptPhase(KxCLID_PHASEFINISHSURFACE), {}, 0, 0, 0x1000},
        {"termination", matoptPhase(KxCLID_PHASETERMINATERAY), {}, 0, 0, 0x2000},
        {"illumination without lights", matoptPhase(KxCLID_PHASEILLUMINATE), {}, 0, 0, 0x4000},
        {"transparency", 0, {"Transparency"}, 0, 0, 0x101},
        {"fade", 0, {"Fade"}, 0, 0, 0x1},
        {"reflection", 0, {"Reflection"}, 0, 0, 0x80},
        {"traced pair channel", 0, {"Reflected ray"}, 0, 0, 0x202},
        {"traced pair channel, one recursion", 0, {"Reflected ray"}, 0, 1, 0x202},
    };
    for (const Case& c : cases) {
        KxSetAttrs(tracer_, KxREA_Recursions, c.recursions, KxTAG_END);
        MatoptObj s;
        s.phases = c.phases;
        s.provides = c.provides;
        uint64_t mask = 0;
        EXPECT_EQ(surfaceFlags(s, c.atomFlags, &mask), c.expected) << c.what;
        EXPECT_EQ(mask, uint32_t(c.phases)) << c.what;
    }
}

TEST_F(ImageMatopt, AtomFlagsAndWhatIsNotAnAtom) {
    KxClass* cl = KxClassFind(KxCLID_RAYTRACER);
    MatoptObj notAtom;
    void* other = make(notAtom);
    EXPECT_EQ(KxPictAnalyseAtom(cl, tracer_, other), reinterpret_cast<intptr_t>(tracer_));
    EXPECT_EQ(matoptOf(other)->stored, -1);
    MatoptObj a;
    a.atom = true;
    a.phases = matoptPhase(KxCLID_PHASEFILTER) | matoptPhase(KxCLID_PHASETERMINATERAY);
    void* atom = make(a);
    data(tracer_)->phaseMask = 0;
    EXPECT_EQ(KxPictAnalyseAtom(cl, tracer_, atom), 1);
    EXPECT_EQ(matoptOf(atom)->stored, 0x2801);
    EXPECT_EQ(data(tracer_)->phaseMask, a.phases);
}

TEST_F(ImageMatopt, NothingWithoutAWorld) {
    KxSendMsgA3(tracer_, KxREM_BEGINWORLD, 0, 0, nullptr);
    EXPECT_EQ(KxPictAnalyseMaterials(KxClassFind(KxCLID_RAYTRACER), tracer_), 0u);
}

} // namespace
