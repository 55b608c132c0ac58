// The choreography list of a time-tagged object: inputs renumbered as choreographies come, go and move.
#include <algorithm>
#include <string>
#include <vector>

#include "kx/kxchoryids.h"
#include "ttag_fixture.h"

namespace ttagtest {
namespace {
KxMsgArgs chorWord(int64_t v) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v));
}

constexpr uint32_t chorInputMth = 900701099;

class TTagChor : public TTagTest {
  protected:
    // An object with choreographies "init", "c1" .. "c<n>".
    void* animated(int32_t n) {
        void* o = make();
        KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
        EXPECT_NE(KxSendMsgA3(o, KxTTM_ALLOCANDGETKEYFRAMER, 0, 0, nullptr), 0);
        if (chorCount(o) == 0) {
            EXPECT_EQ(KxSendMsgA3(o, KxTTM_NEWCHOR, 0, 0, const_cast<char*>("init")), 1);
        }
        for (int32_t i = 1; i <= n; i++) {
            std::string name = "c" + std::to_string(i);
            EXPECT_EQ(KxSendMsgA3(o, KxTTM_NEWCHOR, 0, i, const_cast<char*>(name.c_str())), 1);
        }
        return o;
    }
    // An input object driving choreography chor of o.
    void* drive(void* o, int32_t chor) {
        void* input = make();
        KxSendMsgA3(input, KxRM_REF, 0, 0, nullptr);
        inputs_.push_back(input);
        KxSendMsg(o, KxTTM_SETKEYFRAMEINPUTOBJECT, KxTTA_KiObj, input, KxTTA_KiMth, chorInputMth, KxTTA_ChorIndex,
                  chor, KxTAG_END);
        return input;
    }
    static std::vector<KxTTagInput*> nodes(void* o) {
        KxList* list = nullptr;
        KxGetAttrs(o, KxTTA_KeyframeInputs, &list, KxTAG_END);
        std::vector<KxTTagInput*> out;
        for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ)
            out.push_back(reinterpret_cast<KxTTagInput*>(n));
        return out;
    }
    // The choreography each input object drives, in the order of inputs_ (-1: none).
    std::vector<int32_t> driven(void* o) {
        std::vector<int32_t> out;
        for (void* input : inputs_) {
            int32_t id = int32_t(KxSendMsgA3(input, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr));
            int32_t chor = -1;
            for (KxTTagInput* n : nodes(o))
                if (n->inputId == id) chor = n->chor;
            out.push_back(chor);
        }
        return out;
    }
    // The name the choreography was given (the list may add a number to keep names apart).
    static std::string name(void* o, int32_t i) {
        auto* kf = reinterpret_cast<void*>(KxSendMsgA3(o, KxTTM_ISANIMATED, 0, 0, nullptr));
        auto* s = kf ? reinterpret_cast<const char*>(KxSendMsgA3(kf, KxCHRYM_GETCHORNAME, 0, 0, chorWord(i))) : nullptr;
        std::string n = s ? s : "";
        return n.substr(0, 2);
    }
    static int32_t chorCount(void* o) { return int32_t(KxSendMsgA3(o, KxTTM_GETCHORCOUNT, 0, 0, nullptr)); }
    void TearDown() override {
        // Driven objects go before their inputs.
        for (void* o : objects_)
            if (std::find(inputs_.begin(), inputs_.end(), o) == inputs_.end() && o) KxObjectDelete(o);
        for (void* i : inputs_)
            KxObjectDelete(i);
        objects_.clear();
        TTagTest::TearDown();
    }
    std::vector<void*> inputs_;
};

TEST_F(TTagChor, NewChoreographyMovesLaterInputsUp) {
    void* o = animated(2);
    drive(o, 1);
    drive(o, 2);
    ASSERT_EQ(KxSendMsgA3(o, KxTTM_NEWCHOR, 0, 1, const_cast<char*>("nn")), 1);
    EXPECT_EQ(driven(o), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(name(o, 1), "nn");
    EXPECT_EQ(name(o, 2), "c1");
}

TEST_F(TTagChor, MovingRenumbersTheInputsBetween) {
    struct Case {
        int32_t from, to;
        std::vector<int32_t> after;
    } cases[] = {{3, 1, {2, 3, 1}}, {1, 3, {3, 1, 2}}, {2, 2, {1, 2, 3}}};
    for (const Case& c : cases) {
        inputs_.clear();
        void* o = animated(3);
        drive(o, 1);
        drive(o, 2);
        drive(o, 3);
        ASSERT_EQ(KxSendMsgA3(o, KxTTM_MOVECHOR, c.from, 0, chorWord(c.to)), 1);
        EXPECT_EQ(driven(o), c.after) << c.from << " to " << c.to;
        EXPECT_EQ(name(o, c.to), "c" + std::to_string(c.from));
        // Driven objects first, inputs after.
        forget(o);
        KxObjectDelete(o);
        for (void* i : inputs_) {
            forget(i);
            KxObjectDelete(i);
        }
    }
    inputs_.clear();
}

TEST_F(TTagChor, DeletingDropsItsInputAndTheInputsDependent) {
    void* o = animated(3);
    void* a = drive(o, 1);
    void* b = drive(o, 2);
    drive(o, 3);
    ASSERT_EQ(KxSendMsgA3(o, KxTTM_DELCHOR, 0, 0, chorWord(2)), 1);
    EXPECT_EQ(driven(o), (std::vector<int32_t>{1, -1, 2}));
    EXPECT_EQ(chorCount(o), 3);
    EXPECT_EQ(name(o, 2), "c3");
    KxList* deps = nullptr;
    KxGetAttrs(b, KxTTA_Dependents, &deps, KxTAG_END);
    EXPECT_TRUE(!deps || KxNodeCount(deps) == 0);
    KxGetAttrs(a, KxTTA_Dependents, &deps, KxTAG_END);
    ASSERT_NE(deps, nullptr);
    EXPECT_EQ(KxNodeCount(deps), 1);
}

TEST_F(TTagChor, DeletingTheFirstDeletesTheKeyframer) {
    void* o = animated(2);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_DELCHOR, 0, 0, chorWord(0)), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_ISANIMATED, 0, 0, nullptr), 0);
    // Without a keyframer these answer 1 and do nothing.
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_DELCHOR, 0, 0, chorWord(1)), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_MOVECHOR, 1, 0, chorWord(0)), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_UP, 0, 0, nullptr), 0);
}

TEST_F(TTagChor, CopyNeedsAnInputBelowTheDestination) {
    void* o = animated(3);
    drive(o, 2);
    ASSERT_EQ(KxSendMsgA3(o, KxTTM_COPYCHOR, 2, 0, chorWord(1)), 1);
    EXPECT_TRUE(sawError("FATAL: error in duplicating chor input reference"));
    EXPECT_EQ(nodes(o).size(), 1u);
    EXPECT_EQ(driven(o), std::vector<int32_t>{3});
    EXPECT_EQ(chorCount(o), 5);

    seen().errors.clear();
    ASSERT_EQ(KxSendMsgA3(o, KxTTM_COPYCHOR, 3, 0, chorWord(4)), 1);
    EXPECT_FALSE(sawError("FATAL"));
    std::vector<KxTTagInput*> after = nodes(o);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]->chor, 3);
    EXPECT_EQ(after[1]->chor, 4);
    EXPECT_EQ(after[1]->object, after[0]->object);
}

TEST_F(TTagChor, StepsAtTheEndsSendNoNotice) {
    void* o = animated(2);
    KxSetAttrs(o, KxTTA_CurrentChor, 0, KxTAG_END);
    seen().probeMethods.clear();
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_UP, 0, 0, nullptr), 0);
    EXPECT_EQ(count(KxMM_CHANGED), 0);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_BOTTOM, 0, 0, nullptr), 1);
    int32_t current = -1;
    KxGetAttrs(o, KxTTA_CurrentChor, &current, KxTAG_END);
    EXPECT_EQ(current, 2);
    seen().probeMethods.clear();
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_DOWN, 0, 0, nullptr), 0);
    EXPECT_EQ(count(KxMM_CHANGED), 0);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_UP, 0, 0, nullptr), 1);
    EXPECT_EQ(count(KxMM_CHANGED), 1);
}

TEST_F(TTagChor, HideAndShow) {
    void* o = animated(2);
    auto* kf = reinterpret_cast<void*>(KxSendMsgA3(o, KxTTM_ISANIMATED, 0, 0, nullptr));
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_HIDECHOR, 0, 0, chorWord(1)), 1);
    EXPECT_EQ(KxSendMsgA3(kf, KxCHRYM_GETHIDDEN, 0, 0, chorWord(1)), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_SHOWALLCHORS, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(kf, KxCHRYM_GETHIDDEN, 0, 0, chorWord(1)), 0);
}

// Choreographies of inputs that cannot be found are deleted, each by its own index, whatever the order
// of the input list.
TEST_F(TTagChor, UnresolvedInputsDeleteTheirOwnChoreographies) {
    void* o = animated(4);
    drive(o, 3);
    drive(o, 1);
    for (KxTTagInput* n : nodes(o)) {
        KxSendMsgA3(n->object, KxRM_UNREF, 0, 0, nullptr);
        n->object = nullptr;
        n->inputId = 987654;
    }
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_REMOVEUNRESOLVEDDEPENDENTS, 0, 0, nullptr), 2);
    EXPECT_EQ(chorCount(o), 3);
    EXPECT_EQ(name(o, 1), "c2");
    EXPECT_EQ(name(o, 2), "c4");
    EXPECT_TRUE(nodes(o).empty());
}

TEST_F(TTagChor, PurgeKeepsTwoOrMore) {
    void* o = animated(1);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_PURGECHORS, 0, 0, nullptr), 0);
    ASSERT_EQ(KxSendMsgA3(o, KxTTM_DELCHOR, 0, 0, chorWord(1)), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_PURGECHORS, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_ISANIMATED, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_PURGECHORS, 0, 0, nullptr), 0);
}

// A choreography driven by an input takes no key tolerance.
TEST_F(TTagChor, KeyToleranceNotForDrivenChoreographies) {
    void* o = animated(1);
    drive(o, 1);
    double tolerance = 0.25;
    KxSetAttrs(o, KxTTA_CurrentChor, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_SETADDKEYTOLERANCE, 0, 0, &tolerance), 0);
    KxSetAttrs(o, KxTTA_CurrentChor, 0, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_SETADDKEYTOLERANCE, 0, 0, &tolerance), 1);
}
} // namespace
} // namespace ttagtest
