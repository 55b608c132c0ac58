// Instances: names, forwarding through the placement, loops, chains and rendering.
#include <cmath>
#include <cstdio>

#include "inst_fixture.h"

namespace scenetest {
namespace {

TEST_F(InstTest, ClassRegistrationAndNames) {
    KxClass* cl = KxClassFind(KxCLID_INSTANCE);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "instance");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_LEVEL);
    EXPECT_EQ(cl->version, 2);
    EXPECT_NE(KxClassFind(2638), nullptr) << "the render instance class comes with it";
    EXPECT_EQ(KxRegisterInstanceClass(app_), 1);

    void* a = instance(nullptr);
    void* b = instance(nullptr);
    unsigned na = 0, nb = 0;
    ASSERT_EQ(sscanf(nameOf(a).c_str(), "instance%u", &na), 1);
    ASSERT_EQ(sscanf(nameOf(b).c_str(), "instance%u", &nb), 1);
    EXPECT_EQ(nb, na + 1);
    EXPECT_EQ(nameOf(add(KxObjectCreate(KxCLID_INSTANCE, KxRA_Name, "mine", KxTAG_END))), "mine");

    void* cube = source("cube1");
    void* sphere = source("sphere1");
    void* unnamed = add(KxObjectCreate(instsClass, KxTAG_END));
    KxSetAttrs(unnamed, KxRA_Name, nullptr, KxTAG_END);
    const std::string base = "instance" + std::to_string(na);
    struct Step {
        void* attach; // null detaches
        bool detach;
        std::string name;
    } steps[] = {
        {cube, false, base + "(cube1)"},
        {sphere, false, base + "(sphere1)"},
        {nullptr, true, base + "((unresolved))"},
    };
    for (const Step& s : steps) {
        if (s.detach)
            EXPECT_EQ(KxSendMsgA3(a, KxINSTANCEM_DETACH, 0, 0, nullptr), 0);
        else
            EXPECT_EQ(KxSendMsgA3(a, KxINSTANCEM_ATTACH, 0, 0, s.attach), 1);
        EXPECT_EQ(nameOf(a), s.name);
    }
    int32_t id = -1;
    KxGetAttrs(a, KxINSTANCEA_SourceId, &id, KxTAG_END);
    EXPECT_EQ(id, 0);
    if (nameOf(unnamed).empty()) {
        KxSendMsgA3(a, KxINSTANCEM_ATTACH, 0, 0, unnamed);
        EXPECT_EQ(nameOf(a), base + "((unresolved))") << "a source without a name leaves the name alone";
    }
}

// The source is found again by its id after the cache is dropped; setting the id alone resolves nothing.
TEST_F(InstTest, SourceIsFoundByItsId) {
    void* s1 = source("s1");
    void* s2 = source("s2");
    void* i = instance(s1);
    int32_t id1 = 0, id2 = 0, sid = 0;
    KxGetAttrs(s1, KxINSTANCE_TargetTag, &id1, KxTAG_END);
    KxGetAttrs(i, KxINSTANCEA_SourceId, &sid, KxTAG_END);
    EXPECT_NE(id1, 0);
    EXPECT_EQ(sid, id1);
    KxSendMsgA3(i, KxINSTANCEM_ATTACH, 0, 0, s2);
    KxGetAttrs(s2, KxINSTANCE_TargetTag, &id2, KxTAG_END);
    KxSetAttrs(i, KxINSTANCEA_SourceId, id1, KxTAG_END);
    EXPECT_EQ(shown(i), s2) << "the cached source stays until it is dropped";
    KxSendMsgA3(i, KxTTM_RESOLVEREFS, 0, 0, nullptr);
    EXPECT_EQ(shown(i), s1);
    KxSendMsgA3(i, KxTTM_REMOVEREFERENCES, 1, 0, s1);
    EXPECT_EQ(shown(i), nullptr) << "the reference to s1 was removed";
}

TEST_F(InstTest, EvaluationAndBoxesGoThroughThePlacement) {
    void* s = source("s");
    translate(s, 0, 0, 5);
    void* i = instance(s);
    translate(i, 10, 0, 0);
    KxVECTOR uv{1, 2, 0};
    struct Case {
        int64_t space;
        KxVECTOR expected;
    } cases[] = {{0, {20, 2, 5}}, {1, {10, 2, 5}}, {2, {20, 2, 5}}};
    for (const Case& c : cases) {
        KxVECTOR out{};
        ASSERT_EQ(KxSendMsgA3(i, KxPRIMM_EVALUATE, c.space, reinterpret_cast<intptr_t>(&uv), &out), 1);
        EXPECT_DOUBLE_EQ(out.x, c.expected.x) << c.space;
        EXPECT_DOUBLE_EQ(out.z, c.expected.z) << c.space;
    }
    double box[6] = {};
    EXPECT_EQ(KxSendMsgA3(i, KxPRIMM_BOUNDINGBOX, 0, 0, box), 1);
    EXPECT_DOUBLE_EQ(box[1], 3);
    EXPECT_DOUBLE_EQ(box[4], 5) << "the source's own placement is applied";
    KxSetAttrs(i, KxINSTANCEA_NoTargetMatrix, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(i, KxPRIMM_BOUNDINGBOX, 0, 0, box), 1);
    EXPECT_DOUBLE_EQ(box[4], 0) << "without the target matrix the box is the source's own";
    // Without a source: nothing to evaluate, a tiny box and a null answer.
    void* lonely = instance(nullptr);
    KxVECTOR out{};
    EXPECT_EQ(KxSendMsgA3(lonely, KxPRIMM_EVALUATE, 0, reinterpret_cast<intptr_t>(&uv), &out), 0);
    EXPECT_EQ(KxSendMsgA3(lonely, KxPRIMM_BOUNDINGBOX, 0, 0, box), 0);
    for (int a = 0; a < 3; a++) {
        EXPECT_DOUBLE_EQ(box[2 * a], -1e-8);
        EXPECT_DOUBLE_EQ(box[2 * a + 1], 1e-8);
    }
}

TEST_F(InstTest, LoopsAreReportedAndSwitchTheInstanceOff) {
    struct Case {
        const char* what;
        const char* report;
    } cases[] = {{"itself", "Instance loop obj == sender"}, {"its level", "Instance loop (rd="}};
    for (const Case& c : cases) {
        void* holder = add(level("holder"));
        void* i = instance(nullptr, holder);
        ReportCapture capture;
        KxSendMsgA3(i, KxINSTANCEM_ATTACH, 0, 0, std::string(c.what) == "itself" ? i : holder);
        void* s = shown(i);
        std::string text = capture.text();
        EXPECT_EQ(s, nullptr) << c.what;
        EXPECT_NE(text.find(c.report), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find("detected for object"), std::string::npos) << c.what;
        KxVECTOR uv{0, 0, 0}, out{};
        EXPECT_EQ(KxSendMsgA3(i, KxPRIMM_EVALUATE, 0, reinterpret_cast<intptr_t>(&uv), &out), 0);
        EXPECT_EQ(KxSendMsgA3(i, KxPRIMM_RENDER, reinterpret_cast<intptr_t>(&uv), 0, nullptr), 1);
        KxSendMsgA3(i, KxINSTANCEM_DETACH, 0, 0, nullptr);
    }
}

// Each instance shows the next; the last shows a source: the whole chain still evaluates.
TEST_F(InstTest, ChainOfThirtyOneInstancesEvaluates) {
    void* s = source("s");
    void* next = s;
    void* first = nullptr;
    for (int k = 0; k < 31; k++) {
        first = instance(next);
        translate(first, 1, 0, 0);
        next = first;
    }
    KxVECTOR uv{0, 0, 0}, out{};
    ASSERT_EQ(KxSendMsgA3(first, KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(&uv), &out), 1);
    EXPECT_DOUBLE_EQ(out.x, 30) << "in the outer instance's own space: the 30 placements inside it";
    ASSERT_EQ(KxSendMsgA3(first, KxPRIMM_EVALUATE, 0, reinterpret_cast<intptr_t>(&uv), &out), 1);
    EXPECT_DOUBLE_EQ(out.x, 31);
}

// A rigid placement with the render-instance flag asks for a shared copy; anything else renders the
// source under a transform block.
TEST_F(InstTest, RenderingSharesRigidCopiesOnly) {
    void* s = source("s");
    void* i = instance(s);
    KxSetAttrs(i, KxINSTANCEA_RenderInstance, 1, KxTAG_END);
    struct Case {
        double scale;
        bool moved;
        bool shared;
    } cases[] = {{1.0, false, true}, {1 + 2e-8, false, false}, {1.0, true, false}};
    for (const Case& c : cases) {
        KxMATRIX m;
        KxMxIdentity(&m);
        m.m[0] = c.scale;
        m.m[3] = 4;
        KxSetAttrs(i, KxPRIMA_Matrix, &m, KxTAG_END);
        if (c.moved) KxSetAttrs(i, KxINSTANCEA_NumMovedPoints, 1, KxTAG_END);
        rec().engine.clear();
        instsRendered().clear();
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine_)},
                            {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(i, KxPRIMM_RENDER, reinterpret_cast<intptr_t>(tags), 0, nullptr), 1);
        std::vector<uint32_t> calls;
        for (const EngineCall& e : rec().engine)
            calls.push_back(e.method);
        if (c.shared) {
            ASSERT_EQ(calls, std::vector<uint32_t>{KxFRM_CREATECOMPOUND});
            EXPECT_EQ(rec().engine[0].p1, 2638);
            EXPECT_EQ(rec().engine[0].identifier, KxPrimRenderId(i));
            EXPECT_TRUE(instsRendered().empty());
        } else {
            EXPECT_EQ(calls, (std::vector<uint32_t>{754022, 754023})) << c.scale;
            EXPECT_EQ(instsRendered().size(), 1u) << "the shown source renders inside the block";
        }
    }
}

TEST_F(InstTest, CopiesKeepTheirOwnRecord) {
    void* s = source("s");
    void* i = instance(s);
    KxSendMsgA3(i, KxPRIMM_SELECTHANDLE, 1, 0, nullptr);
    ASSERT_NE(editSelected(i, 1), 0);
    void* copy = add(reinterpret_cast<void*>(KxSendMsgA3(i, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(KxSendMsgA3(copy, KxINSTANCEM_HASMOVEDPOINTS, 0, 0, nullptr), 1);
    KxSendMsgA3(scene_, KxLEVM_REMOVE, 0, 0, i);
    std::vector<KxMovedPoint> m = moved(copy);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].pointIndex, 1);
    void* other = instance(s);
    KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, copy);
    EXPECT_EQ(moved(other).size(), 1u);
    void* plain = instance(s);
    KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, plain);
    EXPECT_EQ(KxSendMsgA3(other, KxINSTANCEM_HASMOVEDPOINTS, 0, 0, nullptr), 0);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

struct InstHandleSeen {
    std::vector<int32_t> numbers;
    std::vector<void*> owners;
    std::vector<double> xs;
};

int64_t instTestHandleHook(int64_t data, void* object, KxVECTOR* p, int32_t number, int32_t) {
    auto* s = reinterpret_cast<InstHandleSeen*>(data);
    s->numbers.push_back(number);
    s->owners.push_back(object);
    s->xs.push_back(p->x);
    return 1;
}

// Handles of an instance of a level are numbered on across the sub-objects and owned by the instance;
// selecting handle n selects the n-th handle of the source in that order.
TEST_F(InstTest, HandlesAreNumberedAcrossSubObjects) {
    void* lev = add(level("lev"));
    void* a = source("a", 3, lev);
    void* b = source("b", 3, lev);
    void* i = instance(lev);
    translate(i, 100, 0, 0);
    InstHandleSeen seen;
    KxPrimHandleHook hook = instTestHandleHook;
    EXPECT_EQ(KxSendMsg(i, KxPRIMM_ENUMHANDLES, KxRA_Hook, hook, KxRA_HookData, &seen, KxTAG_END), 1);
    ASSERT_EQ(seen.numbers, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    for (void* o : seen.owners)
        EXPECT_EQ(o, i);
    EXPECT_DOUBLE_EQ(seen.xs[4], 101) << "absolute space: through the instance's placement";
    int32_t count = -1;
    KxGetAttrs(i, KxPRIMA_PointCount, &count, KxTAG_END);
    EXPECT_EQ(count, 6) << "the instance's point count is its number of handles";
    struct Case {
        uint32_t method;
        int32_t number;
        void* object;
        int32_t point;
        int64_t selected;
    } cases[] = {
        {KxPRIMM_SELECTHANDLE, 4, b, 1, 255},
        {KxPRIMM_SELECTHANDLE, 0, a, 0, 255},
        {KxPRIMM_TOGGLEHANDLE, 4, b, 1, 0},
    };
    for (const Case& c : cases) {
        KxSendMsgA3(i, c.method, c.number, 0, nullptr);
        EXPECT_EQ(instsOf(c.object)->selection[c.point], c.selected) << c.number;
        EXPECT_EQ(KxSendMsgA3(i, KxPRIMM_HANDLESELECTED, c.number, 0, nullptr), c.selected) << c.number;
    }
    KxSendMsgA3(i, KxPRIMM_UNSELECTALLHANDLES, 0, 0, nullptr);
    EXPECT_EQ(instsOf(a)->selection[0], 0);
}

// Replacing an instance puts a copy of its final source, placed as the instance showed it, in its place.
TEST_F(InstTest, ReplaceWithTargetPlacesACopy) {
    void* s = source("s");
    void* inner = instance(s);
    translate(inner, 0, 3, 0);
    void* outer = instance(inner);
    translate(outer, 10, 0, 0);
    KxVECTOR uv{0.5, 0, 0}, before{}, after{};
    ASSERT_EQ(KxSendMsgA3(outer, KxPRIMM_EVALUATE, 0, reinterpret_cast<intptr_t>(&uv), &before), 1);
    KxSendMsgA3(outer, KxRM_REF, 0, 0, nullptr); // held while it leaves the scene
    void* r = reinterpret_cast<void*>(KxSendMsgA3(outer, KxINSTANCEM_REPLACEWITHTARGET, 0, 0, nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(r, instsClass));
    void* parent = nullptr;
    KxGetAttrs(r, KxPRIMA_Parent, &parent, KxTAG_END);
    EXPECT_EQ(parent, scene_);
    ASSERT_EQ(KxSendMsgA3(r, KxPRIMM_EVALUATE, 0, reinterpret_cast<intptr_t>(&uv), &after), 1);
    EXPECT_DOUBLE_EQ(after.x, before.x);
    EXPECT_DOUBLE_EQ(after.y, before.y);
    void* stillThere = nullptr;
    KxGetAttrs(outer, KxPRIMA_Parent, &stillThere, KxTAG_END);
    EXPECT_EQ(stillThere, nullptr) << "the instance left the scene";
    KxSendMsgA3(outer, KxRM_UNREF, 0, 0, nullptr);
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

// A point in absolute space maps to the source's parameters through the inverse of the placement.
TEST_F(InstTest, MappingToParametersUndoesThePlacement) {
    void* s = source("s");
    void* i = instance(s);
    translate(i, 10, 0, 0);
    KxVECTOR p{30, 2, 0}, uv{};
    ASSERT_EQ(KxSendMsgA3(i, KxPRIMM_MAPTOPARAMSPACE, reinterpret_cast<intptr_t>(&p), 0, &uv), 1);
    EXPECT_DOUBLE_EQ(uv.x, 2);
    EXPECT_DOUBLE_EQ(uv.y, 2);
    void* lonely = instance(nullptr);
    EXPECT_EQ(KxSendMsgA3(lonely, KxPRIMM_MAPTOPARAMSPACE, reinterpret_cast<intptr_t>(&p), 0, &uv), 0);
}

} // namespace
} // namespace scenetest
