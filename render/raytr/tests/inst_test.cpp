// Render instances: the converter against the recording renderer, its tags over a stream, and the
// instance surface, target, atom and volume instance against a stand-in tracer and renderer.
#include <cmath>
#include <map>
#include <vector>

#include "kx/kxfrengids.h"
#include "kx/kxgeomask.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurf.h"
#include "recrender.h"
#include "surftest.h"

namespace {

constexpr uint32_t instTracerClass = 900770;   // answers the tracer's structure messages
constexpr uint32_t instRendererClass = 900771; // link targets, parents and the ray tracer
constexpr uint32_t instSharedClass = 900772;   // a shared object: inside where x < 0
constexpr uint32_t instInnerClass = 900773;    // an inner surface or atom recording what it is sent

int64_t instWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxMATRIX instShift(double x, double y, double z) {
    KxMATRIX m;
    KxMxIdentity(&m);
    KxMxConcatTranslate(&m, x, y, z);
    return m;
}

void instExpectNear(const KxVECTOR& got, const KxVECTOR& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-9) << what;
    EXPECT_NEAR(got.y, want.y, 1e-9) << what;
    EXPECT_NEAR(got.z, want.z, 1e-9) << what;
}

// ---- the stand-ins ----

struct InstTracerState {
    int structures = 0; // CREATEOBJECTRAYGROUP calls
    int transforms = 0; // TRANSFORMRAYGROUP calls
    KxVECTOR seenOrigin{}, seenDir{};
    void* innerSurface = nullptr; // what GROUPRAYHIT answers
    void* innerAtom = nullptr;
    KxVECTOR innerPoint{};    // hit point it writes (shared space)
    bool callFilter = false;  // GROUPRAYHIT runs the ray's filter with the inner pair
    bool occlude = false;     // GROUPLIGHTHIT answer
    double radius = 2;        // GETGROUPCOGRAD answer (0: unbounded)
    bool noStructure = false; // CREATEOBJECTRAYGROUP fails
    void* askAtom = nullptr;  // asked for an inside test while the ray is inside
    int64_t insideWhileBusy = -1;
};
InstTracerState instTracer;

int64_t instTracerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    InstTracerState& s = instTracer;
    auto* ray = static_cast<KxRay*>(args);
    switch (method) {
    case KxRTM_CREATEOBJECTRAYGROUP: ++s.structures; return s.noStructure ? 0 : instWord(&s);
    case KxRTM_TRANSFORMRAYGROUP: ++s.transforms; return p1;
    case KxRTM_GETGROUPCOGRAD:
        if (p1) *reinterpret_cast<double*>(p1) = s.radius;
        if (p2) *reinterpret_cast<KxVECTOR*>(p2) = KxVECTOR{1, 0, 0};
        return instWord(args);
    case KxRTM_GROUPRAYHIT:
        s.seenOrigin = ray->origin;
        s.seenDir = ray->dir;
        if (s.askAtom)
            s.insideWhileBusy = KxSendMsgA3(s.askAtom, KxFROM_ISINSIDE, instWord(obj), 0, &s.seenOrigin);
        if (!s.innerSurface) return 0;
        ray->scratch->point = s.innerPoint;
        ray->scratch->dist = 1;
        ray->scratch->object = s.innerAtom;
        if (s.callFilter && !ray->accept(s.innerSurface, s.innerAtom, ray)) return 0;
        return instWord(s.innerSurface);
    case KxRTM_GROUPLIGHTHIT:
        s.seenOrigin = ray->origin;
        s.seenDir = ray->dir;
        ray->scratch->point = s.innerPoint;
        ray->scratch->object = s.innerAtom;
        return s.occlude ? 1 : 0;
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxREA_Index && item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

struct InstRendererState {
    void* tracer = nullptr;
    void* world = nullptr;
    std::map<int64_t, void*> targets;
};
InstRendererState instRenderer;

int64_t instRendererDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    InstRendererState& s = instRenderer;
    switch (method) {
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxFRA_RayTracer && item->value)
                *reinterpret_cast<void**>(item->value) = s.tracer;
        return 1;
    }
    case KxFREM_FINDLINKTARGET: {
        auto it = s.targets.find(reinterpret_cast<intptr_t>(args));
        return it == s.targets.end() ? 0 : instWord(it->second);
    }
    case KxFREM_ADDLINKTARGET: s.targets[p1] = args; return 1;
    case KxFREM_FINDPARENT: return instWord(s.world);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t instSharedDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method == KxFROM_ISINSIDE) return args && static_cast<const KxVECTOR*>(args)->x < 0 ? 1 : 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// Inner surface or atom: uses every phase, records the vectors of the samples when evaluated.
struct InstInnerState {
    int evaluations = 0;
    std::vector<KxVECTOR> seen; // ASC of [0] and [1] at the evaluation
};
InstInnerState instInner;
int32_t instAsc = 0;

int64_t instInnerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxFRHM_PHASEUSAGEQUERY: return int64_t(reinterpret_cast<intptr_t>(args));
    case KxFROM_EVALUATE:
    case KxFROM_METHOD3: {
        auto** pair = static_cast<void**>(args);
        ++instInner.evaluations;
        instInner.seen.clear();
        for (int k = 0; k < 2; k++)
            instInner.seen.push_back(**reinterpret_cast<KxVECTOR**>(static_cast<char*>(pair[k]) + instAsc));
        return 1;
    }
    case KxFRAM_GETEXTFLAGS: return 0x42;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class InstTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        instTracer = InstTracerState{};
        instRenderer = InstRendererState{};
        instInner = InstInnerState{};
        ASSERT_EQ(KxRegisterCInstanceClass(app_), 1);
        ASSERT_EQ(KxRegisterFrLevelClass(app_), 1);
        ASSERT_NE(
            KxClassCreate(0, instTracerClass, instTracerDispatcher, 0, KxRCA_Name, "inst tracer", KxTAG_END),
            nullptr);
        ASSERT_NE(KxClassCreate(0, instRendererClass, instRendererDispatcher, 0, KxRCA_Name, "inst renderer",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_FRHOB), instSharedClass, instSharedDispatcher, 0, KxRCA_Name,
                                "inst shared", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_FRATOM), instInnerClass, instInnerDispatcher, 0, KxRCA_Name,
                                "inst inner", KxTAG_END),
                  nullptr);
        instAsc = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                           KxArgWord(KxCLID_ASCCHANNEL)));
        tracer_ = keep(KxObjectCreate(instTracerClass, KxTAG_END));
        renderer_ = keep(KxObjectCreate(instRendererClass, KxTAG_END));
        world_ = KxObjectCreate(KxCLID_FRLEVEL, KxTAG_END);
        before_ = KxObjectCreate(instSharedClass, KxFRHA_Identifier, 6, KxTAG_END);
        shared_ = KxObjectCreate(instSharedClass, KxFRHA_Identifier, 7, KxTAG_END);
        ASSERT_NE(world_, nullptr);
        ASSERT_NE(shared_, nullptr);
        ASSERT_EQ(KxSendMsgA3(world_, KxFRHM_ADDOBJECT, 0, 0, before_), 1);
        ASSERT_EQ(KxSendMsgA3(world_, KxFRHM_ADDOBJECT, 0, 0, shared_), 1);
        instRenderer.tracer = tracer_;
        instRenderer.world = world_;
        innerSurface_ = keep(KxObjectCreate(instInnerClass, KxTAG_END));
        innerAtom_ = keep(KxObjectCreate(instInnerClass, KxTAG_END));
    }
    void TearDown() override {
        for (void* o : made_)
            KxObjectDelete(o);
        for (auto& t : instRenderer.targets)
            KxObjectDelete(t.second);
        if (world_) KxObjectDelete(world_);
        if (shared_) KxObjectDelete(shared_);
        if (before_) KxObjectDelete(before_);
        SurfTest::TearDown();
    }
    // An instance atom with one instance surface of link id 7 placed by m; true once resolved.
    struct Inst {
        void* atom;
        void* surface;
    };
    Inst instance(const KxMATRIX& m, int32_t link = 7, int32_t slots = 2) {
        void* atom = KxObjectCreate(KxCLID_FRINSTANCE, KxFRHA_Identifier, 100, KxTAG_END);
        void* surface = KxObjectCreate(KxCLID_SINSTANCE, KxFRSURFA_CacheIndexCount, slots, KxSINSTA_Matrix,
                                       &m, KxSINSTA_LinkId, link, KxFRHA_Parent, atom, KxTAG_END);
        made_.push_back(surface);
        made_.push_back(atom);
        if (atom && surface) KxSendMsgA3(atom, KxFRAM_INSERTSURFACE, 0, 0, surface);
        return {atom, surface};
    }
    int64_t ready(const Inst& i) {
        return KxSendMsgA3(i.atom, KxFROM_ALLREADY, 0, instWord(renderer_), world_);
    }
    void* sample() {
        void* s = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
        made_.insert(made_.begin(), s);
        return s && KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr) == 1 ? s : nullptr;
    }
    static KxVECTOR* vec(void* sample, int32_t pos) {
        return *reinterpret_cast<KxVECTOR**>(static_cast<char*>(sample) + pos);
    }
    static int32_t channel(uint32_t clid) {
        return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
    }

    void* tracer_ = nullptr;
    void* renderer_ = nullptr;
    void* world_ = nullptr;
    void* before_ = nullptr;
    void* shared_ = nullptr;
    void* innerSurface_ = nullptr;
    void* innerAtom_ = nullptr;
    std::vector<void*> made_;
};

// A ray of thread 0 at origin o along d with its two hit records.
struct InstRay {
    KxRayHit best{}, scratch{};
    KxRay ray{};
    InstRay(KxVECTOR o, KxVECTOR d, KxRayAcceptFunc accept = surfTestAcceptAll) {
        ray.origin = o;
        ray.dir = d;
        best.dist = 1e30;
        ray.best = &best;
        ray.scratch = &scratch;
        ray.accept = accept;
    }
};

struct InstFilterCall {
    void* surface;
    void* owner;
    KxVECTOR origin;
};
std::vector<InstFilterCall> instFilterCalls;
intptr_t instRecordingFilter(void* surface, void* owner, KxRay* ray) {
    instFilterCalls.push_back({surface, owner, ray->origin});
    return 5;
}

} // namespace

// ---- the converter ----

class InstConvTest : public SurfTest {
  protected:
    void SetUp() override {
        SurfTest::SetUp();
        ASSERT_EQ(KxRegisterCInstanceClass(app_), 1);
        m_ = instShift(1, 2, 3);
    }
    std::vector<int64_t> tags(bool matrix = true, bool link = true, bool ident = true) const {
        std::vector<int64_t> t;
        if (matrix) t.insert(t.end(), {KxCINSTA_Matrix, instWord(&m_)});
        if (link) t.insert(t.end(), {KxCINSTA_LinkId, 7});
        if (ident) t.insert(t.end(), {KxFRHA_Identifier, 42});
        t.insert(t.end(), {KxFRHA_NoShadows, 0x20000, KxFROA_Invert, 0x8, KxTAG_END, 0});
        return t;
    }
    static int64_t send(RecRender& rec, std::vector<int64_t> t) {
        return KxSendMsgA3(rec.obj(), KxFRM_CREATECOMPOUND, KxCLID_CINSTANCE, 0, t.data());
    }
    KxMATRIX m_{};
};

TEST_F(InstConvTest, OpensTheAtomAndSurfaceUnderTheInstanceMatrix) {
    const KxMATRIX outer = instShift(10, 0, 0);
    struct Row {
        bool outer;
        const char* stream;
    } rows[] = {{false, "CC2638 GT BL2637 BS2635 ES EL"}, {true, "CC2638 GT BT BL2637 BS2635 ES EL ET"}};
    for (const Row& r : rows) {
        RecRender rec;
        rec.kind(KxSINSTA_Matrix, RecTagKind::Matrix);
        if (r.outer) rec.outerTransform(outer);
        EXPECT_EQ(send(rec, tags()), 1);
        EXPECT_EQ(rec.stream(), r.stream);
        EXPECT_TRUE(rec.balanced());
        auto level = rec.of(KxFRM_BEGINLEVEL);
        auto surf = rec.of(KxFRM_BEGINSURFACE);
        ASSERT_EQ(level.size(), 1u);
        ASSERT_EQ(surf.size(), 1u);
        EXPECT_EQ(level[0]->val(KxFRHA_Identifier), 42);
        EXPECT_EQ(level[0]->val(KxFRHA_NoShadows), 0x20000) << "the masked flag, not 1";
        EXPECT_EQ(level[0]->val(KxFROA_Invert), 0x8);
        EXPECT_EQ(level[0]->val(KxFRHA_Paint, -1), 0);
        EXPECT_EQ(surf[0]->val(KxSINSTA_LinkId), 7);
        EXPECT_NE(surf[0]->val(KxFRHA_Parent), 0) << "the surface's parent is the atom just opened";
        const RecTag* m = surf[0]->find(KxSINSTA_Matrix);
        ASSERT_TRUE(m && m->data.size() == 16);
        KxVECTOR p{0, 0, 0};
        KxMATRIX got;
        for (int i = 0; i < 16; i++)
            got.m[i] = m->data[size_t(i)];
        KxMxFTransform(&p, &got);
        instExpectNear(p, r.outer ? KxVECTOR{11, 2, 3} : KxVECTOR{1, 2, 3}, "origin placed");
        if (r.outer) {
            KxVECTOR q{0, 0, 0};
            KxMxFTransform(&q, &rec.of(KxFRM_BEGINTRANSFORM)[0]->matrix);
            instExpectNear(q, KxVECTOR{-10, 0, 0}, "the open transform is undone");
        }
    }
}

TEST_F(InstConvTest, MissingRequiredTagsFailWithNothingSent) {
    struct Row {
        bool matrix, link, ident;
    } rows[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const Row& r : rows) {
        RecRender rec;
        EXPECT_EQ(send(rec, tags(r.matrix, r.link, r.ident)), 0);
        EXPECT_EQ(rec.stream(), "CC2638");
        EXPECT_TRUE(reported("missing"));
    }
    int64_t nullMatrix[] = {KxCINSTA_Matrix, 0, KxCINSTA_LinkId, 7, KxFRHA_Identifier, 1, KxTAG_END, 0};
    RecRender rec;
    EXPECT_EQ(KxSendMsgA3(rec.obj(), KxFRM_CREATECOMPOUND, KxCLID_CINSTANCE, 0, nullMatrix), 0);
    EXPECT_EQ(rec.stream(), "CC2638");
}

// A refusal at any message leaves nothing open: every accepted begin gets its end, the transform too.
TEST_F(InstConvTest, RefusalsCloseTheTransformAndTheAtom) {
    const KxMATRIX outer = instShift(0, 5, 0);
    for (bool withOuter : {false, true}) {
        int messages = withOuter ? 8 : 6;
        for (int n = 3; n <= messages; n++) {
            RecRender rec;
            if (withOuter) rec.outerTransform(outer);
            rec.refuseAt(n);
            int64_t r = send(rec, tags());
            bool lastEnd = withOuter && n == messages; // the transform's end is not checked
            EXPECT_EQ(r, lastEnd ? 1 : 0) << n << " " << rec.stream();
            int begins = 0, ends = 0, pushes = 0, pops = 0;
            for (const RecMsg& m : rec.msgs()) {
                bool begin = m.method == KxFRM_BEGINLEVEL || m.method == KxFRM_BEGINSURFACE;
                if (begin && !m.refused) begins++;
                if (m.method == KxFRM_ENDLEVEL || m.method == KxFRM_ENDSURFACE) ends++;
                if (m.method == KxFRM_BEGINTRANSFORM && !m.refused) pushes++;
                if (m.method == KxFRM_ENDTRANSFORM) pops++;
            }
            EXPECT_EQ(begins, ends) << n << " " << rec.stream();
            EXPECT_EQ(pushes, pops) << n << " " << rec.stream();
            EXPECT_EQ(rec.errors(), 0) << n << " " << rec.stream();
        }
    }
}

TEST_F(InstConvTest, TagsSurviveTheStreamAndShortMatricesFail) {
    const uint32_t clids[] = {KxCLID_CINSTANCE, KxCLID_SINSTANCE};
    for (uint32_t clid : clids) {
        uint32_t linkTag = clid == KxCLID_CINSTANCE ? KxCINSTA_LinkId : KxSINSTA_LinkId;
        uint32_t matrixTag = clid == KxCLID_CINSTANCE ? KxCINSTA_Matrix : KxSINSTA_Matrix;
        KxTagItem tags[] = {{linkTag, 0, -5}, {matrixTag, 0, instWord(&m_)}, {KxTAG_END, 0, 0}};
        SurfTestStreamState st;
        void* stream = surfTestStream(&st);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(surfTestWriteTags(clid, stream, tags));
        EXPECT_EQ(st.bytes.size(), size_t(4 + 4 + 4 + 4 + 16 * 8)) << "long tag, then count and 16 doubles";
        std::vector<KxTagItem> back;
        ASSERT_TRUE(surfTestReadTags(clid, stream, &st, nullptr, &back));
        ASSERT_EQ(back.size(), 3u);
        EXPECT_EQ(int32_t(back[0].value), -5);
        const auto* m = reinterpret_cast<const KxMATRIX*>(back[1].value);
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(m->m[i], m_.m[i]);
        KxFreeMem(const_cast<KxMATRIX*>(m));
        // The same bytes with a count of 3 instead of 16: refused, nothing kept.
        std::string shortCount = st.bytes;
        int32_t three = 3;
        std::memcpy(&shortCount[12], &three, 4);
        st.bytes = shortCount.substr(0, 16 + 3 * 8);
        st.pos = 0;
        back.clear();
        EXPECT_FALSE(surfTestReadTags(clid, stream, &st, nullptr, &back));
        EXPECT_TRUE(reported("not 16"));
        KxObjectDelete(stream);
    }
    // The identifier streams as a long on the converter.
    KxTagItem ident[] = {{KxFRHA_Identifier, 0, 99}, {KxTAG_END, 0, 0}};
    SurfTestStreamState st;
    void* stream = surfTestStream(&st);
    ASSERT_TRUE(surfTestWriteTags(KxCLID_CINSTANCE, stream, ident));
    EXPECT_EQ(st.bytes.size(), 8u);
    std::vector<KxTagItem> back;
    ASSERT_TRUE(surfTestReadTags(KxCLID_CINSTANCE, stream, &st, nullptr, &back));
    EXPECT_EQ(back[0].value, 99);
    KxObjectDelete(stream);
}

// ---- volume instance ----

TEST_F(InstTest, VolumeInstanceAnswersItsObjectOptionallyInverted) {
    struct Row {
        int64_t invert;
        double x;
        int64_t inside;
    } rows[] = {{0, -1, 1}, {0, 1, 0}, {1, -1, 0}, {1, 1, 1}, {5, 1, 1}};
    for (const Row& r : rows) {
        void* v = keep(
            KxObjectCreate(KxCLID_VINSTANCE, KxVINSTA_Object, shared_, KxFROA_Invert, r.invert, KxTAG_END));
        ASSERT_NE(v, nullptr);
        KxVECTOR p{r.x, 0, 0};
        EXPECT_EQ(KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, &p), r.inside) << r.invert << " " << r.x;
    }
    void* v = keep(KxObjectCreate(KxCLID_VINSTANCE, KxTAG_END));
    KxVECTOR p{-1, 0, 0};
    EXPECT_EQ(KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, &p), 0) << "nothing wrapped: outside";
    KxSetAttrs(v, KxVINSTA_Object, shared_, KxFROA_Invert, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(v, KxFROM_ISINSIDE, 0, 0, &p), 0);
}

// ---- resolving and the instance atom ----

TEST_F(InstTest, InstancesOfOneLinkShareOneTargetInTheSharedObjectsPlace) {
    Inst a = instance(instShift(10, 0, 0));
    Inst b = instance(instShift(-10, 0, 0));
    Inst lost = instance(instShift(0, 0, 0), 99);
    ASSERT_EQ(ready(a), 1);
    ASSERT_EQ(ready(b), 1);
    EXPECT_EQ(ready(lost), 1) << "a link without a shared object is no failure";
    EXPECT_EQ(instTracer.structures, 1);
    void* ta = nullptr;
    void* tb = nullptr;
    void* handle = nullptr;
    KxGetAttrs(a.surface, KxSINSTA_Target, &ta, KxTAG_END);
    KxGetAttrs(b.surface, KxSINSTA_Target, &tb, KxTAG_END);
    ASSERT_NE(ta, nullptr);
    EXPECT_EQ(ta, tb);
    KxGetAttrs(ta, KxFRINSTTGA_Handle, &handle, KxTAG_END);
    EXPECT_EQ(handle, &instTracer);
    int32_t id = 0;
    KxGetAttrs(ta, KxFRHA_Identifier, &id, KxTAG_END);
    EXPECT_EQ(id, 7);
    // The target stands where the shared object stood.
    KxList* subs = nullptr;
    KxGetAttrs(world_, KxFRLA_SubObjects, &subs, KxTAG_END);
    ASSERT_NE(subs, nullptr);
    std::vector<void*> order;
    for (KxNode* n = subs->head; n && n->succ; n = n->succ)
        order.push_back(n);
    EXPECT_EQ(order, (std::vector<void*>{before_, ta}));
    // The lost instance left its atom's surface list.
    KxList* surfaces = nullptr;
    KxGetAttrs(lost.atom, KxFRAA_Surfaces, &surfaces, KxTAG_END);
    EXPECT_EQ(KxNodeCount(surfaces), 0);
    KxVECTOR p{-100, 0, 0};
    EXPECT_EQ(KxSendMsgA3(lost.atom, KxFROM_ISINSIDE, 0, 0, &p), 0);
    // The target answers the shared object's tests and finds it by its identifier.
    EXPECT_EQ(KxSendMsgA3(ta, KxFROM_ISINSIDE, 0, 0, &p), 1);
    EXPECT_EQ(KxSendMsgA3(ta, KxFRHM_FINDBYID, 0, 0, KxArgWord(7)), instWord(shared_));
    // Transforms reach the structure; a trim copy of the target ignores them.
    KxMATRIX t = instShift(0, 1, 0);
    EXPECT_EQ(KxSendMsgA3(ta, KxRM_TRANSFORM, 0, 0, &t), 1);
    EXPECT_EQ(instTracer.transforms, 1);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(ta, KxFROM_TRIMCOPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(KxSendMsgA3(copy, KxRM_TRANSFORM, 0, 0, &t), 1);
    EXPECT_EQ(instTracer.transforms, 1);
    KxObjectDelete(copy);
}

TEST_F(InstTest, AtomInsideTestMapsThePointAndHonoursInvertAndBusyRays) {
    Inst a = instance(instShift(10, 0, 0));
    ASSERT_EQ(ready(a), 1);
    struct Row {
        int32_t invert;
        double x;
        bool inside;
    } rows[] = {{0, 9, true}, {0, 11, false}, {1, 9, false}, {1, 11, true}};
    for (const Row& r : rows) {
        KxSetAttrs(a.atom, KxFROA_Invert, r.invert, KxTAG_END);
        KxVECTOR p{r.x, 0, 0};
        EXPECT_EQ(KxSendMsgA3(a.atom, KxFROM_ISINSIDE, 0, 0, &p), r.inside ? instWord(a.atom) : 0)
            << r.invert << " " << r.x;
        EXPECT_EQ(KxSendMsgA3(a.atom, KxFRHM_FINDINSIDE, 0, 0, &p), r.inside ? instWord(a.atom) : 0);
    }
    KxSetAttrs(a.atom, KxFROA_Invert, 0, KxTAG_END);
    // While a ray of thread 0 is inside the instance, any point asked by thread 0 is inside.
    instTracer.askAtom = a.atom;
    InstRay r({100, 0, 0}, {0, 0, 1});
    KxSendMsgA3(a.surface, KxSURFM_RAYHIT, 0, 0, &r.ray);
    EXPECT_EQ(instTracer.insideWhileBusy, instWord(a.atom));
    EXPECT_EQ(KxSendMsgA3(a.surface, KxSINSTM_ISBUSY, 0, 0, KxArgWord(0)), 0);
    void* trim = reinterpret_cast<void*>(KxSendMsgA3(a.atom, KxFROM_TRIMCOPY, 0, 0, nullptr));
    ASSERT_NE(trim, nullptr);
    KxVECTOR in{9, 0, 0}, out{11, 0, 0};
    EXPECT_EQ(KxSendMsgA3(trim, KxFROM_ISINSIDE, 0, 0, &in), 1);
    EXPECT_EQ(KxSendMsgA3(trim, KxFROM_ISINSIDE, 0, 0, &out), 0);
    KxObjectDelete(trim);
}

// ---- the instance surface ----

TEST_F(InstTest, TransformsDoNotAccumulate) {
    Inst a = instance(instShift(1, 0, 0));
    KxMATRIX t;
    KxMxIdentity(&t);
    KxMxConcatScale(&t, 2, 2, 2);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(KxSendMsgA3(a.surface, KxRM_TRANSFORM, 0, 0, &t), 1);
    KxMATRIX* m = nullptr;
    KxMATRIX* inv = nullptr;
    KxGetAttrs(a.surface, KxSINSTA_Matrix, &m, KxSINSTA_InvMatrix, &inv, KxTAG_END);
    ASSERT_TRUE(m && inv);
    KxVECTOR p{0, 0, 0}, q{2, 0, 0};
    KxMxFTransform(&p, m);
    KxMxFTransform(&q, inv);
    instExpectNear(p, KxVECTOR{2, 0, 0}, "T M0 T^-1 once");
    instExpectNear(q, KxVECTOR{0, 0, 0}, "inverse");
}

TEST_F(InstTest, BoundingSphereOfResolvedAndUnresolvedInstances) {
    Inst a = instance(instShift(10, 0, 0));
    double r = 0;
    KxVECTOR c{1, 1, 1};
    EXPECT_EQ(KxSendMsgA3(a.surface, KxSURFM_GETCOGRAD, instWord(&r), 0, &c), instWord(a.surface));
    EXPECT_EQ(r, 10000000000.0);
    instExpectNear(c, KxVECTOR{0, 0, 0}, "unresolved centre");
    ASSERT_EQ(ready(a), 1);
    KxSendMsgA3(a.surface, KxSURFM_GETCOGRAD, instWord(&r), 0, &c);
    EXPECT_EQ(r, 2);
    instExpectNear(c, KxVECTOR{11, 0, 0}, "centre mapped, radius kept");
    // A structure with an unbounded surface has no sphere: the instance is unbounded too.
    instTracer.radius = 0;
    KxSendMsgA3(a.surface, KxSURFM_GETCOGRAD, instWord(&r), 0, &c);
    EXPECT_EQ(r, 10000000000.0);
    instTracer.radius = 2;
    int32_t complexity = 0;
    KxGetAttrs(a.surface, KxSURFA_Complexity, &complexity, KxTAG_END);
    EXPECT_EQ(complexity, 32);
    int32_t pos = 0, shadow = 0, basePos = 0, baseShadow = 0;
    KxGetClassAttrs(KxCLID_SINSTANCE, KxSURFA_PosDataSize, &pos, KxSURFA_ShadowDataSize, &shadow, KxTAG_END);
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &basePos, KxSURFA_ShadowDataSize, &baseShadow,
                    KxTAG_END);
    EXPECT_EQ(pos, basePos + 32);
    EXPECT_EQ(shadow, baseShadow + 32);
}

TEST_F(InstTest, RayHitsAreTracedInTheSharedSpaceAndReportedOnTheInstanceAtom) {
    Inst a = instance(instShift(10, 0, 0));
    InstRay unresolved({0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(KxSendMsgA3(a.surface, KxSURFM_RAYHIT, 0, 0, &unresolved.ray), 0);
    ASSERT_EQ(ready(a), 1);
    instTracer.innerSurface = innerSurface_;
    instTracer.innerAtom = innerAtom_;
    instTracer.innerPoint = {0, 0, -1};
    for (uint32_t method : {KxSURFM_RAYHIT, KxSURFM_RAYHITOPT, KxSURFM_AXHITOPT}) {
        InstRay r({10, 0, -5}, {0, 0, 1});
        EXPECT_EQ(KxSendMsgA3(a.surface, method, 0, 0, &r.ray), instWord(innerSurface_));
        instExpectNear(instTracer.seenOrigin, KxVECTOR{0, 0, -5}, "origin in the shared space");
        instExpectNear(r.ray.origin, KxVECTOR{10, 0, -5}, "origin restored");
        instExpectNear(r.scratch.point, KxVECTOR{10, 0, -1}, "hit point in world space");
        EXPECT_EQ(r.scratch.object, a.atom);
        EXPECT_EQ(KxSendMsgA3(a.surface, KxSINSTM_HITATOM, 0, 0, &r.ray), instWord(innerAtom_));
        EXPECT_EQ(KxSendMsgA3(a.atom, KxFRAM_GETEXTFLAGS, 0, 0, &r.ray), 0x42);
    }
    // A thread beyond the records misses instead of writing past them.
    InstRay far({10, 0, -5}, {0, 0, 1});
    far.ray.threadIndex = 2;
    EXPECT_EQ(KxSendMsgA3(a.surface, KxSURFM_RAYHIT, 0, 0, &far.ray), 0);
}

TEST_F(InstTest, ConeAndSphereTestsRejectBeforeTracing) {
    Inst a = instance(instShift(10, 0, 0));
    ASSERT_EQ(ready(a), 1);
    instTracer.innerSurface = innerSurface_;
    instTracer.innerAtom = innerAtom_;
    int32_t pos = 0, shadow = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_PosDataSize, &pos, KxSURFA_ShadowDataSize, &shadow, KxTAG_END);
    std::vector<double> posBlock(size_t(pos + 32) / 8 + 1, 0), shadowBlock(size_t(shadow + 32) / 8 + 1, 0);
    auto* pv = reinterpret_cast<KxSurfViewData*>(posBlock.data());
    auto* sv = reinterpret_cast<KxSurfViewData*>(shadowBlock.data());
    pv->minDist = 1;
    sv->minDist = 1;
    KxVECTOR light{0, 0, 0};
    KxTagItem lightTags[] = {{KxSURFA_ViewPos, 0, instWord(&light)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(a.surface, KxSURFM_INITPOSDATA, 0, instWord(pv), nullptr), 32);
    EXPECT_EQ(KxSendMsgA3(a.surface, KxSURFM_INITSHADOWDATA, 0, instWord(sv), lightTags), 32);
    // The sphere of radius 2 at (11, 0, 0) seen from the origin.
    struct Row {
        KxVECTOR dir;
        bool traced;
    } rows[] = {{{1, 0, 0}, true}, {{0, 1, 0}, false}, {{-1, 0, 0}, false}};
    for (const Row& r : rows) {
        InstRay ray({0, 0, 0}, r.dir);
        int64_t got = KxSendMsgA3(a.surface, KxSURFM_RAYHITOPTM, instWord(pv), 0, &ray.ray);
        EXPECT_EQ(got != 0, r.traced) << r.dir.x << " " << r.dir.y;
        instExpectNear(ray.ray.dir, r.dir, "direction unchanged");
        InstRay lray({0, 0, 0}, r.dir, instRecordingFilter);
        instTracer.occlude = true;
        int64_t lit = KxSendMsgA3(a.surface, KxSURFM_LIGHTHITOPTM, instWord(sv), 0, &lray.ray);
        // behind the light the line still meets the sphere: only the perpendicular ray misses
        EXPECT_EQ(lit != 0, r.dir.y == 0) << r.dir.x << " " << r.dir.y;
    }
}

TEST_F(InstTest, LightRaysAndWrappedFiltersJudgeTheInstanceAtItsPlace) {
    Inst a = instance(instShift(10, 0, 0));
    ASSERT_EQ(ready(a), 1);
    instTracer.innerSurface = innerSurface_;
    instTracer.innerAtom = innerAtom_;
    instTracer.innerPoint = {0, 0, 1};
    instFilterCalls.clear();
    instTracer.occlude = false;
    InstRay clear({10, 0, -5}, {0, 0, 1}, instRecordingFilter);
    EXPECT_EQ(KxSendMsgA3(a.surface, KxSURFM_LIGHTHIT, 0, 0, &clear.ray), 0);
    EXPECT_TRUE(instFilterCalls.empty());
    instTracer.occlude = true;
    InstRay blocked({10, 0, -5}, {0, 0, 1}, instRecordingFilter);
    EXPECT_EQ(KxSendMsgA3(a.surface, KxSURFM_LIGHTHIT, 0, 0, &blocked.ray), 5);
    ASSERT_EQ(instFilterCalls.size(), 1u);
    EXPECT_EQ(instFilterCalls[0].surface, a.surface);
    EXPECT_EQ(instFilterCalls[0].owner, a.atom);
    instExpectNear(blocked.scratch.point, KxVECTOR{10, 0, 1}, "occluder in world space");
    // With the filter wrapped, the inner candidate is judged twice: inside and at the instance's place.
    KxSetAttrs(a.surface, KxSINSTA_FilterHits, 1, KxTAG_END);
    instTracer.callFilter = true;
    instFilterCalls.clear();
    InstRay r({10, 0, -5}, {0, 0, 1}, instRecordingFilter);
    EXPECT_EQ(KxSendMsgA3(a.surface, KxSURFM_RAYHIT, 0, 0, &r.ray), instWord(innerSurface_));
    ASSERT_EQ(instFilterCalls.size(), 2u);
    EXPECT_EQ(instFilterCalls[0].surface, innerSurface_);
    instExpectNear(instFilterCalls[0].origin, KxVECTOR{0, 0, -5}, "inner judgement in the shared space");
    EXPECT_EQ(instFilterCalls[1].surface, a.surface);
    EXPECT_EQ(instFilterCalls[1].owner, a.atom);
    instExpectNear(instFilterCalls[1].origin, KxVECTOR{10, 0, -5}, "outer judgement in world space");
    EXPECT_EQ(r.ray.accept, &instRecordingFilter) << "the ray's filter is restored";
}

// Phases reach the inner surface and atom with the sample vectors in the shared space, and come back.
TEST_F(InstTest, PhasesMapTheSampleVectorsIntoTheSharedSpaceAndBack) {
    Inst a = instance(instShift(10, 0, 0));
    ASSERT_EQ(ready(a), 1);
    instTracer.innerSurface = innerSurface_;
    instTracer.innerAtom = innerAtom_;
    InstRay r({10, 0, -5}, {0, 0, 1});
    ASSERT_NE(KxSendMsgA3(a.surface, KxSURFM_RAYHIT, 0, 0, &r.ray), 0);
    void* s0 = sample();
    void* s1 = sample();
    ASSERT_TRUE(s0 && s1);
    int32_t normal = channel(KxCLID_NORMALCHANNEL);
    *vec(s0, normal) = {0, 0, -1};
    r.ray.best = &r.scratch;
    EXPECT_EQ(KxSendMsgA3(a.surface, KxSURFM_EVALUATESURFACEPOINT, instWord(&r.ray), 0, s0),
              instWord(a.surface));
    KxSendMsgA3(a.surface, KxSURFM_EVALUATESURFACEPOINT, instWord(&r.ray), 0, s1);
    int32_t phSurface = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                                 KxArgWord(KxCLID_PHASESURFACE)));
    int32_t phSecondary = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                                   KxArgWord(KxCLID_PHASEFINISHRAY)));
    int32_t phVolShading = int32_t(
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0, KxArgWord(KxCLID_PHASEVOSH)));
    struct Row {
        void* obj;
        int32_t phase;
        bool same; // both samples one record
        KxVECTOR seen0, seen1;
    } rows[] = {
        {a.surface, phSurface, false, {1, 2, 3}, {14, 5, 6}},
        {a.surface, phSecondary, false, {1, 2, 3}, {4, 5, 6}},
        {a.surface, phVolShading, false, {11, 2, 3}, {14, 5, 6}},
        {a.atom, phSurface, false, {1, 2, 3}, {14, 5, 6}},
        {a.atom, phSecondary, true, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Row& row : rows) {
        *vec(s0, instAsc) = {11, 2, 3};
        *vec(s1, instAsc) = {14, 5, 6};
        void* pair[2] = {s0, row.same ? s0 : s1};
        instInner.evaluations = 0;
        KxSendMsgA3(row.obj, KxFROM_EVALUATE, row.phase, 0, pair);
        ASSERT_EQ(instInner.evaluations, 1) << row.phase;
        instExpectNear(instInner.seen[0], row.seen0, "sample 0 as the inner object saw it");
        instExpectNear(instInner.seen[1], row.seen1, "sample 1 as the inner object saw it");
        instExpectNear(*vec(s0, instAsc), KxVECTOR{11, 2, 3}, "mapped back");
        if (!row.same) instExpectNear(*vec(s1, instAsc), KxVECTOR{14, 5, 6}, "mapped back");
    }
}

// Mappings the shared object's atoms carry already are dropped from the instance atom, once each.
TEST_F(InstTest, MappingsOfTheSharedAtomsAreNotAppliedTwice) {
    void* sharedAtom = keep(KxObjectCreate(KxCLID_FRATOM, KxFRHA_Identifier, 8, KxTAG_END));
    ASSERT_NE(sharedAtom, nullptr);
    ASSERT_EQ(KxSendMsgA3(world_, KxFRHM_ADDOBJECT, 0, 0, sharedAtom), 1);
    void* maps[3];
    for (void*& m : maps)
        m = keep(KxObjectCreate(instInnerClass, KxTAG_END));
    KxAllocator* alloc = &arena_.alloc;
    auto chain = [&](std::initializer_list<void*> objects) {
        KxSLNode* head = nullptr;
        KxSLNode** tail = &head;
        for (void* o : objects) {
            *tail = KxAllocSLNode(alloc, instWord(o), int32_t(sizeof(KxSLNode)));
            tail = &(*tail)->next;
        }
        return head;
    };
    ASSERT_EQ(KxSendMsgA3(sharedAtom, KxFRHM_INSERTMAPPING, instWord(alloc), 0, chain({maps[0], maps[2]})),
              1);
    Inst a = instance(instShift(0, 0, 0), 8);
    ASSERT_EQ(
        KxSendMsgA3(a.atom, KxFRHM_INSERTMAPPING, instWord(alloc), 0, chain({maps[0], maps[1], maps[2]})), 1);
    ASSERT_EQ(ready(a), 1);
    KxSLNode* kept = nullptr;
    KxGetAttrs(a.atom, KxFRAA_Mappings, &kept, KxTAG_END);
    std::vector<void*> left;
    for (KxSLNode* n = kept; n; n = n->next)
        left.push_back(reinterpret_cast<void*>(n->value));
    EXPECT_EQ(left, std::vector<void*>{maps[1]});
    // The shared atom keeps its own.
    KxSLNode* theirs = nullptr;
    KxGetAttrs(sharedAtom, KxFRAA_Mappings, &theirs, KxTAG_END);
    int count = 0;
    for (KxSLNode* n = theirs; n; n = n->next)
        count++;
    EXPECT_EQ(count, 2);
    // An instance in a boolean operation judges its inner hits at its own place.
    void* partner = keep(KxObjectCreate(instSharedClass, KxTAG_END));
    Inst b = instance(instShift(0, 0, 0), 8);
    KxSetAttrs(b.atom, KxFRAA_BoolOp, partner, KxTAG_END);
    ASSERT_EQ(ready(b), 1);
    InstRay r({0, 0, -5}, {0, 0, 1}, instRecordingFilter);
    instTracer.innerSurface = innerSurface_;
    instTracer.innerAtom = innerAtom_;
    instTracer.callFilter = true;
    instFilterCalls.clear();
    KxSendMsgA3(b.surface, KxSURFM_RAYHIT, 0, 0, &r.ray);
    EXPECT_EQ(instFilterCalls.size(), 2u);
}

// A tracer that gives no structure: the target goes again, the shared object keeps its place and the
// instance's resolution fails.
TEST_F(InstTest, ATargetWithoutStructureIsDeletedAndMovesNothing) {
    instTracer.noStructure = true;
    Inst a = instance(instShift(1, 0, 0));
    EXPECT_EQ(ready(a), 0);
    EXPECT_TRUE(reported("no structure"));
    EXPECT_TRUE(instRenderer.targets.empty());
    KxList* subs = nullptr;
    KxGetAttrs(world_, KxFRLA_SubObjects, &subs, KxTAG_END);
    std::vector<void*> order;
    for (KxNode* n = subs->head; n && n->succ; n = n->succ)
        order.push_back(n);
    EXPECT_EQ(order, (std::vector<void*>{before_, shared_}));
    double r = 0;
    KxVECTOR c{};
    KxSendMsgA3(a.surface, KxSURFM_GETCOGRAD, instWord(&r), 0, &c);
    EXPECT_EQ(r, 10000000000.0);
}
