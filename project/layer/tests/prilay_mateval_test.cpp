// Material evaluation on a primitive layer: the pooled engines, the libraries loaded once, and the filter
// that builds the scene into an engine.
#include <map>
#include <set>

#include "kx/kxfrbaseids.h"
#include "kx/kxfrengids.h"
#include "kx/kxlevel.h"
#include "kx/kxlevelids.h"
#include "kx/kxprilay.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxshadeids.h"
#include "layer_fixture.h"

namespace layertest {
namespace {

struct EngineCall {
    uint32_t method;
    int64_t p1;
    int64_t identifier; // KxFRHA_Identifier of a level, -1 without
    void* object;       // SETEVALOBJ's object
};
struct EngineLog {
    std::vector<EngineCall> calls;
    void* accept = nullptr; // the object SETEVALOBJ takes
    int32_t prepared = 0;
    int32_t made = 0;
};
EngineLog& engineLog() {
    static EngineLog log;
    return log;
}

int64_t testEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (method == KxRM_CREATE) engineLog().made++;
    if (!object || method < 754000 || method >= 755000) return KxInheritA3(cl, obj, method, p1, p2, args);
    EngineCall c{method, p1, -1, nullptr};
    if (method == KxFRM_BEGINLEVEL && args)
        c.identifier = KxTagVal(static_cast<KxTagItem*>(args), KxFRHA_Identifier, -1);
    if (method == KxFRM_SETEVALOBJ) c.object = args;
    engineLog().calls.push_back(c);
    if (method == KxFRM_SETEVALOBJ) return args == engineLog().accept ? 1 : 0;
    if (method == KxFRM_PREPAREQUICKEVAL) return reinterpret_cast<intptr_t>(&engineLog().prepared);
    return 1;
}

class MatEvalTest : public LayerTest {
  protected:
    void SetUp() override {
        LayerTest::SetUp();
        engineLog() = EngineLog{};
        ASSERT_EQ(KxRegisterPrimLayerClass(app_), 1);
        l_ = KxObjectCreate(KxCLID_PRIMLAYER, KxTAG_END);
        ASSERT_NE(l_, nullptr);
        KxSendMsgA3(l_, KxRM_REF, 0, 0, nullptr);
        layers_.push_back(l_);
        KxGetAttrs(l_, KxPLAYA_Root, &root_, KxTAG_END);
    }
    void registerEngine() {
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), KxCLID_FRENGINE, testEngineDispatcher, 0, KxRCA_Name,
                                "test engine", KxTAG_END),
                  nullptr);
    }
    static void* add(void* lev, uint32_t clid, const char* name) {
        void* o = KxObjectCreate(clid, KxRA_Name, name, KxTAG_END);
        KxSendMsgA3(lev, KxLEVM_ADDTAIL, 1, 0, o);
        return o;
    }
    int64_t begin(void* lev) {
        return KxSendMsgA3(l_, KxPLAYM_BEGINMATEVALEXT, reinterpret_cast<intptr_t>(lev), 0, nullptr);
    }
    size_t calls(uint32_t method) const {
        size_t n = 0;
        for (const EngineCall& c : engineLog().calls)
            n += c.method == method;
        return n;
    }
    void* l_ = nullptr;
    void* root_ = nullptr;
};

TEST_F(MatEvalTest, WithoutARenderEngineClassNothingIsEvaluated) {
    ASSERT_EQ(KxClassFind(KxCLID_FRENGINE), nullptr);
    add(root_, KxCLID_PRIMITIVE, "p");
    EXPECT_EQ(begin(nullptr), 0);
}

// Objects reach the engine under their render ids: distinct, unchanged by the evaluation, none handed out.
TEST_F(MatEvalTest, ObjectsAreIdentifiedByTheirRenderIds) {
    registerEngine();
    std::vector<void*> prims;
    for (const char* n : {"a", "b", "c"})
        prims.push_back(add(root_, KxCLID_PRIMITIVE, n));
    std::map<int64_t, void*> idOf;
    for (void* p : prims)
        idOf[KxPrimRenderId(p)] = p;
    ASSERT_EQ(idOf.size(), prims.size());
    engineLog().accept = prims[1];
    int64_t h = begin(nullptr);
    ASSERT_NE(h, 0);
    std::set<int64_t> seen;
    for (const EngineCall& c : engineLog().calls)
        if (c.method == KxFRM_BEGINLEVEL && c.p1 == KxCLID_FRATOM) seen.insert(c.identifier);
    std::set<int64_t> expected;
    for (auto& [id, p] : idOf) {
        expected.insert(id);
        EXPECT_EQ(KxPrimRenderId(p), id);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_ENDMATEVALEXT, 0, 0, reinterpret_cast<void*>(h)),
              reinterpret_cast<intptr_t>(l_));
}

TEST_F(MatEvalTest, HandlesArePooledAndLibrariesLoadOnlyAfterChanges) {
    registerEngine();
    void* materials = layer();
    KxSetAttrs(l_, KxPLAYA_Materials, materials, KxTAG_END);
    engineLog().accept = add(root_, KxCLID_PRIMITIVE, "p");
    struct Step {
        bool changeMaterials;
        size_t librariesAfter;
    } steps[] = {{false, 1}, {false, 1}, {true, 2}, {false, 2}};
    int64_t first = 0;
    for (const Step& s : steps) {
        if (s.changeMaterials) LayerTest::add(materials, item("m"));
        int64_t h = begin(nullptr);
        ASSERT_NE(h, 0);
        if (!first) first = h;
        EXPECT_EQ(h, first); // the pooled handle comes back
        EXPECT_EQ(calls(KxFRM_BEGINLIBRARY), s.librariesAfter);
        KxSendMsgA3(l_, KxPLAYM_ENDMATEVALEXT, 0, 0, reinterpret_cast<void*>(h));
    }
    EXPECT_EQ(engineLog().made, 1);
    EXPECT_EQ(calls(KxFRM_ENDQUICKEVAL), std::size(steps));
}

TEST_F(MatEvalTest, NoAcceptedObjectResetsTheEngineAndAnswersNull) {
    registerEngine();
    add(root_, KxCLID_PRIMITIVE, "p");
    EXPECT_EQ(begin(nullptr), 0);
    EXPECT_EQ(calls(KxFRM_RESET), 1u);
    EXPECT_EQ(calls(KxFRM_PREPAREQUICKEVAL), 0u);
    EXPECT_EQ(engineLog().made, 1);
    EXPECT_EQ(begin(nullptr), 0); // the same engine is tried again
    EXPECT_EQ(engineLog().made, 1);
}

TEST_F(MatEvalTest, FilterAnswersByPlaceInTheTree) {
    registerEngine();
    void* path = add(root_, KxCLID_LEVEL, "path");
    void* target = add(path, KxCLID_LEVEL, "target");
    add(target, KxCLID_PRIMITIVE, "inside");
    void* beside = add(root_, KxCLID_LEVEL, "beside");
    add(beside, KxCLID_PRIMITIVE, "x");
    void* engine = KxObjectCreate(KxCLID_FRENGINE, KxTAG_END);
    ASSERT_NE(engine, nullptr);
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine)},
                        {KxPLAYA_CurrentLevel, 0, reinterpret_cast<intptr_t>(target)},
                        {KxTAG_END, 0, 0}};
    struct Case {
        void* object;
        int64_t answer;
    } cases[] = {{path, 2}, {target, 2}, {root_, 2}, {beside, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KxSendMsgA3(l_, KxPLAYM_MATEVALOBJECT, reinterpret_cast<intptr_t>(c.object),
                              reinterpret_cast<intptr_t>(tags), nullptr),
                  c.answer)
            << static_cast<KxObjectHeader*>(c.object)->name;
    KxObjectDelete(engine);
}

// A primitive anywhere in the tree begins and ends its evaluation on its layer through the world.
TEST_F(MatEvalTest, APrimitiveReachesItsLayerThroughTheWorld) {
    registerEngine();
    void* lev = add(root_, KxCLID_LEVEL, "lev");
    void* p = add(lev, KxCLID_PRIMITIVE, "p");
    engineLog().accept = p;
    int64_t h = KxSendMsgA3(p, KxPRIMM_BEGINMATEVALEXT, 0, 0, nullptr);
    ASSERT_NE(h, 0);
    EXPECT_EQ(calls(KxFRM_PREPAREQUICKEVAL), 1u);
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_ENDMATEVALEXT, 0, 0, reinterpret_cast<void*>(h)), 1);
    EXPECT_EQ(calls(KxFRM_ENDQUICKEVAL), 1u);
}

TEST_F(MatEvalTest, TheWorldHoldsTheLayerItsEvaluatorAndProgress) {
    void* evaluator = item("evaluator");
    void* progress = item("progress");
    KxSetAttrs(l_, KxPLAYA_MaterialEvaluator, evaluator, KxOLAYA_ProgressIndicator, progress, KxTAG_END);
    void* world = nullptr;
    KxGetAttrs(l_, KxPLAYA_World, &world, KxTAG_END);
    ASSERT_NE(world, nullptr);
    struct Case {
        uint32_t tag;
        void* value;
    } cases[] = {{KxPRIMA_InsertRemoveOwner, l_},
                 {KxPRIMA_LayerHost, l_},
                 {KxPRIMA_WireMatEvaluator, evaluator},
                 {KxPRIMA_ProgressObject, progress}};
    for (const Case& c : cases) {
        void* v = nullptr;
        KxGetAttrs(world, c.tag, &v, KxTAG_END);
        EXPECT_EQ(v, c.value) << c.tag;
    }
    // Both are held by the layer, which lets them go here.
    KxSetAttrs(l_, KxPLAYA_MaterialEvaluator, nullptr, KxOLAYA_ProgressIndicator, nullptr, KxTAG_END);
}

} // namespace
} // namespace layertest
