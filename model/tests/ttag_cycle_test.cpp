// The evaluation cycle through the owner's idle queue, scripts, time conversion, owner delegation,
// references between objects and the keyframer's attachment.
#include <cstdlib>
#include <cstring>

#include "kx/kxchoryids.h"
#include "ttag_fixture.h"

namespace ttagtest {
namespace {

KxMsgArgs word(int64_t v) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v));
}

TEST_F(TTagTest, TwoTimesBeforeIdleGiveOneEvaluation) {
    void* o = make(KxTTA_Script, "s");
    own(o);
    double t1 = 0.25, t2 = 0.5;
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_TIME, 0, 0, &t1), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_TIME, 0, 0, &t2), 1);
    EXPECT_EQ(seen().queue.size(), 1u);
    EXPECT_TRUE(data(o)->flags & TTF_RECONSTRUCTQUEUED);
    EXPECT_EQ(count(KxTTM_EXECUTE), 0);
    runQueue();
    EXPECT_EQ(count(KxTTM_EXECUTE), 1);
    EXPECT_FALSE(data(o)->flags & (TTF_RECONSTRUCTQUEUED | TTF_EXECUTING));
    EXPECT_EQ(data(o)->time, 0.5);
}

TEST_F(TTagTest, WithoutOwnerTimeDoesNotEvaluateButForcedRunDoes) {
    void* o = make(KxTTA_Script, "s");
    double t = 0.5;
    KxSendMsgA3(o, KxTTM_TIME, 0, 0, &t);
    EXPECT_EQ(count(KxTTM_EXECUTE), 0);
    EXPECT_FALSE(data(o)->flags & TTF_RECONSTRUCTQUEUED);
    KxSendMsgA3(o, KxTTM_RECONSTRUCTOPTIMIZED, 0, 0, word(1));
    EXPECT_EQ(count(KxTTM_EXECUTE), 1);
}

TEST_F(TTagTest, ReconstructNeedsKeyframerScriptOrForce) {
    void* o = make();
    own(o);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_RECONSTRUCT, 0, 0, nullptr), 0);
    EXPECT_TRUE(seen().queue.empty());
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_RECONSTRUCT, 0, 0, word(1)), 1);
    EXPECT_EQ(seen().queue.size(), 1u);
}

TEST_F(TTagTest, DisabledObjectIsNotEvaluatedByAQueuedRun) {
    void* o = make(KxTTA_Script, "s");
    own(o);
    double t = 0.1;
    KxSendMsgA3(o, KxTTM_TIME, 0, 0, &t);
    KxSetAttrs(o, KxTTA_Enabled, 0, KxTAG_END);
    runQueue();
    EXPECT_EQ(count(KxTTM_EXECUTE), 0);
    EXPECT_FALSE(data(o)->flags & TTF_RECONSTRUCTQUEUED);
}

TEST_F(TTagTest, WithoutOwnerIdleMessageRunsAtOnceAndAnswersZero) {
    void* o = make();
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_DOMSGAWHENIDLE, reinterpret_cast<intptr_t>(o), KxTTM_EXECUTE, nullptr), 0);
    EXPECT_EQ(count(KxTTM_EXECUTE), 1);
    double t = 3;
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_GETCURRENTTIME, 0, 0, &t), 0);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_DOASYNC, reinterpret_cast<intptr_t>(o), KxTTM_EXECUTE, nullptr), 0);
    EXPECT_EQ(count(KxTTM_EXECUTE), 2);
}

TEST_F(TTagTest, ScriptRunsThroughItsLanguageWithSelfAndTimeAndNotFromItself) {
    void* o = make(KxTTA_ScriptClid, langClass, KxTTA_Script, "print(Time)");
    own(o);
    seen().reenter = true;
    double t = 0.75;
    KxSendMsgA3(o, KxTTM_TIME, 0, 0, &t);
    runQueue();
    ASSERT_EQ(seen().scripts.size(), 1u);
    EXPECT_EQ(seen().scripts[0], "print(Time)");
    std::vector<std::string> vars = {"22 Self", "set Self", "2 Time", "set Time"};
    EXPECT_EQ(seen().vars, vars);
    EXPECT_EQ(seen().self, o);
    EXPECT_EQ(seen().time, 0.75);
    EXPECT_FALSE(data(o)->flags & TTF_SCRIPTRUNNING);
    // The interpreter is cached: a second run makes no new one and runs again.
    KxSendMsgA3(o, KxTTM_PROCESSSCRIPT, 0, 0, nullptr);
    EXPECT_EQ(seen().scripts.size(), 2u);
    int32_t interpreters = 0;
    KxGetClassAttrs(langClass, KxRCA_InstanceCount, &interpreters, KxTAG_END);
    EXPECT_EQ(interpreters, 1);
}

TEST_F(TTagTest, ScriptOfAnUnknownLanguageIsSkipped) {
    void* o = make(KxTTA_ScriptClid, 900799, KxTTA_Script, "x");
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_PROCESSSCRIPT, 0, 0, nullptr), 1);
    EXPECT_TRUE(seen().scripts.empty());
    EXPECT_FALSE(data(o)->flags & TTF_SCRIPTRUNNING);
}

TEST_F(TTagTest, TimesConvertWithTheOwnersEndTime) {
    void* o = make();
    double t = 0.25;
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_TOABSTIME, 0, 0, &t), 0) << "no owner";
    EXPECT_EQ(t, 0.25);
    own(o);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_TOABSTIME, 0, 0, &t), 1);
    EXPECT_EQ(t, 2.5);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_TOOBJTIME, 0, 0, &t), 1);
    EXPECT_EQ(t, 0.25);
}

TEST_F(TTagTest, ArmedTimelineTransformWorksOnce) {
    void* o = make();
    double offset = 0, scale = 1;
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_TRANSFORMTIMELINES, reinterpret_cast<intptr_t>(&offset), 2, &scale), 0);
    data(o)->flags |= TTF_TIMELINEARMED;
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_TRANSFORMTIMELINES, reinterpret_cast<intptr_t>(&offset), 2, &scale), 1);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_TRANSFORMTIMELINES, reinterpret_cast<intptr_t>(&offset), 2, &scale), 0);
}

TEST_F(TTagTest, FindTagCloseNeverAnswersTheObjectToSkip) {
    void* o = make(KxTTA_UniqueId, 5150);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_FINDTAGCLOSE, KxTTA_UniqueId, 5150, nullptr),
              reinterpret_cast<intptr_t>(o));
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_FINDTAGCLOSE, KxTTA_UniqueId, 5150, o), 0);
}

// Two objects that depend on each other: the answer back carries "quiet", so one exchange ends it.
TEST_F(TTagTest, RemovingReferencesBetweenTwoObjectsEndsAfterOneExchange) {
    void* a = make();
    void* b = make();
    KxSendMsgA3(a, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(b, KxRM_REF, 0, 0, nullptr);
    own(a);
    own(b);
    seen().findable = {a, b};
    int64_t idA = KxSendMsgA3(a, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr);
    int64_t idB = KxSendMsgA3(b, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr);
    ASSERT_NE(idA, idB);
    KxSendMsgA3(a, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0, word(idB));
    KxSendMsgA3(b, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0, word(idA));
    EXPECT_EQ(KxSendMsgA3(a, KxTTM_REMOVEUNRESOLVEDDEPENDENTS, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(b, KxTTM_REMOVEUNRESOLVEDDEPENDENTS, 0, 0, nullptr), 0);
    seen().probeMethods.clear();
    EXPECT_EQ(KxSendMsgA3(a, KxTTM_REMOVEREFERENCES, 1, 0, nullptr), 1);
    EXPECT_EQ(count(KxTTM_REMOVEREFERENCES), 2);
    KxList* la = nullptr;
    KxList* lb = nullptr;
    KxGetAttrs(a, KxTTA_Dependents, &la, KxTAG_END);
    KxGetAttrs(b, KxTTA_Dependents, &lb, KxTAG_END);
    ASSERT_NE(la, nullptr);
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(KxNodeCount(la), 0);
    EXPECT_EQ(KxNodeCount(lb), 0);
}

TEST_F(TTagTest, EqualDependentsKeepTheLast) {
    void* o = make();
    KxSendMsgA3(o, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0, word(7));
    KxList* list = nullptr;
    KxGetAttrs(o, KxTTA_Dependents, &list, KxTAG_END);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 2; i++) { // appended directly: ADDDEPENDENTTAGGED refuses equal pairs
        auto* n = static_cast<KxTTagDependent*>(KxAllocMem(sizeof(KxTTagDependent), KxMEMF_CLEAR));
        n->keyTag = int32_t(KxTTA_UniqueId);
        n->keyValue = 7;
        KxAddTail(list, n);
    }
    KxNode* last = list->tailpred;
    KxSendMsgA3(o, KxTTM_REMOVEUNRESOLVEDDEPENDENTS, 0, 0,
                word(1)); // key tag 1: nothing unresolved is removed
    EXPECT_EQ(KxNodeCount(list), 1);
    EXPECT_EQ(list->head, last);
}

TEST_F(TTagTest, KeyframerIsAttachedWithTheManagerTold) {
    KxSetClassAttrs(KxCLID_TTAG, KxTTA_ChorAttachMth, ownerAttachMth, KxTAG_END);
    void* o = make();
    own(o);
    auto* kf = reinterpret_cast<void*>(KxSendMsgA3(o, KxTTM_ALLOCANDGETKEYFRAMER, 0, 0, nullptr));
    ASSERT_NE(kf, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(kf, KxCLID_KEYFRAME2));
    EXPECT_EQ(seen().attachCalls, 1);
    void* user = nullptr;
    KxGetAttrs(kf, KxKFRMA_UserObject, &user, KxTAG_END);
    EXPECT_EQ(user, o);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_ALLOCANDGETKEYFRAMER, 0, 0, nullptr), reinterpret_cast<intptr_t>(kf));
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_ISANIMATED, 0, 0, nullptr), reinterpret_cast<intptr_t>(kf));
    // A copy gets its own keyframer, attached quietly.
    void* c = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(c, nullptr);
    objects_.push_back(c);
    EXPECT_EQ(seen().attachCalls, 1);
    EXPECT_NE(data(c)->keyframer, nullptr);
    EXPECT_NE(data(c)->keyframer, kf);
    KxSetClassAttrs(KxCLID_TTAG, KxTTA_ChorAttachMth, 0, KxTAG_END);
}

// Resetting one object's input removes only that object's dependent entry from the input object.
TEST_F(TTagTest, ResettingAnInputKeepsOtherObjectsReferences) {
    void* input = make();
    void* o = make();
    void* other = make();
    for (void* x : {input, o, other})
        KxSendMsgA3(x, KxRM_REF, 0, 0, nullptr);
    for (void* x : {o, other}) {
        ASSERT_NE(KxSendMsgA3(x, KxTTM_ALLOCANDGETKEYFRAMER, 0, 0, nullptr), 0);
        KxSendMsg(x, KxTTM_SETKEYFRAMEINPUTOBJECT, KxTTA_KiObj, input, KxTTA_KiMth, 900701099,
                  KxTTA_ChorIndex, 0, KxTAG_END);
    }
    KxList* deps = nullptr;
    KxGetAttrs(input, KxTTA_Dependents, &deps, KxTAG_END);
    ASSERT_NE(deps, nullptr);
    ASSERT_EQ(KxNodeCount(deps), 2);
    int64_t inputId = KxSendMsgA3(input, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_RESETKEYFRAMEINPUTOBJECT, inputId, 0, word(0)), 1);
    ASSERT_EQ(KxNodeCount(deps), 1);
    auto* left = reinterpret_cast<KxTTagDependent*>(deps->head);
    EXPECT_EQ(left->keyValue, int32_t(KxSendMsgA3(other, KxTTM_ALLOCANDGETUNIQUEID, 0, 0, nullptr)));
    KxList* inputs = nullptr;
    KxGetAttrs(o, KxTTA_KeyframeInputs, &inputs, KxTAG_END);
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(KxNodeCount(inputs), 0);
    // Objects go before the input they refer to.
    forget(o);
    forget(other);
    KxObjectDelete(o);
    KxObjectDelete(other);
}

} // namespace
} // namespace ttagtest

namespace ttagtest {
namespace {

// Script output formats come from data: only "%s" is applied, anything else is shown as it stands.
TEST_F(TTagTest, ScriptErrorFormatIsNotAppliedToTheArgument) {
    KxSendClassMsgA3(KxCLID_TTAG, KxTTM_SCRIPTERROR, reinterpret_cast<intptr_t>("bad %s %n %d"), 0, nullptr);
    EXPECT_TRUE(sawError("bad %s %n %d"));
    KxSendClassMsgA3(KxCLID_TTAG, KxTTM_SCRIPTERROR, reinterpret_cast<intptr_t>("%s"), 0,
                     const_cast<char*>("plain text"));
    EXPECT_TRUE(sawError("plain text"));
}

TEST_F(TTagTest, AssignKeepsTheEnabledFlagAndCopiesTheLists) {
    void* source = make(KxTTA_UniqueId, 11);
    void* target = make();
    KxSendMsgA3(source, KxTTM_ADDDEPENDENTTAGGED, KxTTA_UniqueId, 0, word(3));
    KxSetAttrs(source, KxTTA_Enabled, 0, KxTTA_Target, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(target, KxRM_ASSIGN, 0, 0, source), 1);
    EXPECT_TRUE(data(target)->flags & TTF_ENABLED);
    EXPECT_TRUE(data(target)->flags & TTF_TARGET);
    int32_t id = 0;
    KxGetAttrs(target, KxTTA_UniqueId, &id, KxTAG_END);
    EXPECT_EQ(id, 11);
    KxList* mine = nullptr;
    KxList* theirs = nullptr;
    KxGetAttrs(target, KxTTA_Dependents, &mine, KxTAG_END);
    KxGetAttrs(source, KxTTA_Dependents, &theirs, KxTAG_END);
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(KxNodeCount(mine), 1);
}

TEST_F(TTagTest, KeyframerIsNamedByACounterAndStartsAtTimeZero) {
    void* a = KxObjectCreate(KxCLID_KEYFRAME2, KxTAG_END);
    void* b = KxObjectCreate(KxCLID_KEYFRAME2, KxTAG_END);
    ASSERT_TRUE(a && b);
    const char* na = nullptr;
    const char* nb = nullptr;
    KxGetAttrs(a, KxRA_Name, &na, KxTAG_END);
    KxGetAttrs(b, KxRA_Name, &nb, KxTAG_END);
    ASSERT_TRUE(na && nb);
    EXPECT_EQ(strncmp(na, "chor", 4), 0);
    EXPECT_EQ(atoi(nb + 4), atoi(na + 4) + 1);
    double t = -1;
    KxGetAttrs(a, KxKFRMA_Time, &t, KxTAG_END);
    EXPECT_EQ(t, 0.0);
    KxObjectDelete(a);
    KxObjectDelete(b);
}

TEST_F(TTagTest, KeyframerCopyHasNoUserObject) {
    void* o = make();
    auto* kf = reinterpret_cast<void*>(KxSendMsgA3(o, KxTTM_ALLOCANDGETKEYFRAMER, 0, 0, nullptr));
    ASSERT_NE(kf, nullptr);
    auto* copy = reinterpret_cast<void*>(KxSendMsgA3(kf, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    void* user = o;
    KxGetAttrs(copy, KxKFRMA_UserObject, &user, KxTAG_END);
    EXPECT_EQ(user, nullptr);
    KxList* mine = nullptr;
    KxList* theirs = nullptr;
    KxGetAttrs(copy, KxKFRMA_AnimatedAttrs, &mine, KxTAG_END);
    KxGetAttrs(kf, KxKFRMA_AnimatedAttrs, &theirs, KxTAG_END);
    EXPECT_NE(mine, theirs);
    KxObjectDelete(copy);
}

void* handlerProbe(void* kf, void*, void*, int32_t, int32_t, void*, void*) {
    return kf;
}

TEST_F(TTagTest, AttributeHandlersNeedAFunction) {
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_KEYFRAME2, KxKFRMCM_REGISTERATTRHANDLER,
                               reinterpret_cast<intptr_t>(reinterpret_cast<void*>(handlerProbe)), 5, nullptr),
              1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_KEYFRAME2, KxKFRMCM_REGISTERATTRHANDLER, 0, 5, nullptr), 0);
    EXPECT_TRUE(sawError("No handler function"));
}

} // namespace
} // namespace ttagtest

namespace ttagtest {
namespace {

class TTagTimelineTest : public TTagTest {
  protected:
    // An owned object whose keyframer has one choreography of that kind over 0.2 .. 0.6.
    void* animated(int64_t kind) {
        void* o = make();
        own(o);
        kf_ = reinterpret_cast<void*>(KxSendMsgA3(o, KxTTM_ALLOCANDGETKEYFRAMER, 0, 0, nullptr));
        EXPECT_NE(kf_, nullptr);
        EXPECT_EQ(KxSendMsgA3(kf_, KxCHRYM_NEWCHOREOGRAPHY, kind, -1, const_cast<char*>("c")), 1);
        double b = 0.2, e = 0.6;
        KxSendMsgA3(kf_, KxCHRYM_SETBEGINEND, 0, reinterpret_cast<intptr_t>(&b), &e);
        return o;
    }
    void* kf_ = nullptr;
};

TEST_F(TTagTimelineTest, TimelineIsReadInAbsoluteTime) {
    void* o = animated(2308);
    double b = 0, e = 0;
    EXPECT_EQ(KxSendMsg(o, KxTTM_GETTIMELINE, KxTTA_ChorIndex, 0, KxTTA_TimeBegin, &b, KxTTA_TimeEnd, &e,
                        KxTAG_END),
              1);
    EXPECT_DOUBLE_EQ(b, 2.0);
    EXPECT_DOUBLE_EQ(e, 6.0);
}

TEST_F(TTagTimelineTest, TimelineIsSetFromAbsoluteTime) {
    void* o = animated(2308);
    double b = 3.0;
    EXPECT_EQ(KxSendMsg2(o, KxTTM_SETTIMELINE, 0, KxTTA_ChorIndex, 0, KxTTA_TimeBegin, &b, KxTAG_END), 1);
    EXPECT_DOUBLE_EQ(b, 0.3) << "the caller's value is converted in place";
    double cb = 0, ce = 0;
    KxSendMsgA3(kf_, KxCHRYM_GETBEGINEND, 0, reinterpret_cast<intptr_t>(&cb), &ce);
    EXPECT_DOUBLE_EQ(cb, 0.3);
    EXPECT_DOUBLE_EQ(ce, 0.6);
}

TEST_F(TTagTimelineTest, SplitAtTheBeginOrEndChangesNothing) {
    void* o = animated(2308);
    for (double t : {2.0, 6.0, 7.5}) {
        EXPECT_EQ(KxSendMsgA3(o, KxTTM_SPLITTIMELINE, 0, 0, &t), 1) << t;
        EXPECT_EQ(KxSendMsgA3(o, KxTTM_GETCHORCOUNT, 0, 0, nullptr), 1);
    }
}

TEST_F(TTagTimelineTest, OnlyKeyFrameChoreographiesAreSplitOrMirrored) {
    void* o = animated(2307);
    double t = 4.0;
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_SPLITTIMELINE, 0, 0, &t), 0);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_MIRRORTIMELINE, 0, 0, word(0)), 0);
    EXPECT_EQ(KxSendMsgA3(make(), KxTTM_MIRRORTIMELINE, 0, 0, word(0)), 0) << "no keyframer";
}

} // namespace
} // namespace ttagtest

namespace ttagtest {
namespace {

constexpr uint32_t inVec = KxTypedTag('V', 'i' << 16 | 'n' << 8 | 'v');

// An object driven through choreography 2 (the current one) by the vector attribute of an input object.
class TTagInputTest : public TTagTimelineTest {
  protected:
    void SetUp() override {
        TTagTimelineTest::SetUp();
        double v[3] = {3, 6, 9};
        input_ = make(inVec, v);
        KxSendMsgA3(input_, KxRM_REF, 0, 0, nullptr);
        o_ = animated(2307);
        KxSendMsgA3(kf_, KxCHRYM_NEWCHOREOGRAPHY, 2307, -1, const_cast<char*>("c"));
        KxSendMsgA3(kf_, KxCHRYM_NEWCHOREOGRAPHY, 2307, -1, const_cast<char*>("c"));
        KxSetAttrs(o_, KxTTA_CurrentChor, 2, KxTAG_END);
    }
    void TearDown() override {
        forget(o_);
        KxObjectDelete(o_); // before the input it refers to
        TTagTimelineTest::TearDown();
    }
    void setInput(int32_t sub) {
        KxSendMsg(o_, KxTTM_SETKEYFRAMEINPUTOBJECT, KxTTA_KiObj, input_, KxTTA_KiTag, inVec, KxTTA_KiType, 10,
                  KxTTA_KiSub, sub, KxTAG_END);
    }
    double end2() {
        double b = 0, e = 0;
        KxSendMsgA3(kf_, KxCHRYM_GETBEGINEND, 2, reinterpret_cast<intptr_t>(&b), &e);
        return e;
    }
    void* input_ = nullptr;
    void* o_ = nullptr;
};

TEST_F(TTagInputTest, InputOfTheCurrentChoreographyIsSetAndReplaced) {
    int32_t current = -1;
    KxGetAttrs(o_, KxTTA_CurrentChor, &current, KxTAG_END);
    ASSERT_EQ(current, 2);
    setInput(-1);
    setInput(1);
    KxList* inputs = nullptr;
    KxGetAttrs(o_, KxTTA_KeyframeInputs, &inputs, KxTAG_END);
    ASSERT_NE(inputs, nullptr);
    ASSERT_EQ(KxNodeCount(inputs), 1);
    auto* in = reinterpret_cast<KxTTagInput*>(inputs->head);
    EXPECT_EQ(in->chor, 2);
    EXPECT_EQ(in->inputSub, 1);
    void* obj = nullptr;
    int32_t tag = 0, sub = 0, type = 0;
    EXPECT_EQ(KxSendMsg(o_, KxTTM_GETKEYFRAMEINPUTOBJECT, KxTTA_KiObj, &obj, KxTTA_KiTag, &tag, KxTTA_KiSub,
                        &sub, KxTTA_KiType, &type, KxTAG_END),
              reinterpret_cast<intptr_t>(o_));
    EXPECT_EQ(obj, input_);
    EXPECT_EQ(uint32_t(tag), inVec);
    EXPECT_EQ(sub, 1);
    EXPECT_EQ(type, 10);
    EXPECT_EQ(KxSendMsgA3(o_, KxTTM_GETCHORINPUT, 0, 0, reinterpret_cast<KxMsgArgs>(-1)),
              reinterpret_cast<intptr_t>(input_));
}

// The input's value widens the choreography's range: the mean 6, then component 2 (9), then component 1 (6).
TEST_F(TTagInputTest, InputValueWidensTheRange) {
    struct Case {
        int32_t sub;
        double end;
    } cases[] = {{-1, 6.0}, {2, 9.0}, {1, 9.0}, {0, 9.0}};
    for (const Case& c : cases) {
        setInput(c.sub);
        EXPECT_DOUBLE_EQ(end2(), c.end) << c.sub;
    }
}

TEST_F(TTagInputTest, RemovingTheInputDropsTheDependentAndTheFlag) {
    setInput(-1);
    EXPECT_TRUE(data(o_)->flags & TTF_INPUTS);
    KxSendMsgA3(o_, KxTTM_REMOVEKEYFRAMEINPUT, 0, 0, reinterpret_cast<KxMsgArgs>(-1));
    EXPECT_FALSE(data(o_)->flags & TTF_INPUTS);
    KxList* deps = nullptr;
    KxGetAttrs(input_, KxTTA_Dependents, &deps, KxTAG_END);
    ASSERT_NE(deps, nullptr);
    EXPECT_EQ(KxNodeCount(deps), 0);
    EXPECT_DOUBLE_EQ(end2(), 1.0);
}

} // namespace
} // namespace ttagtest

namespace ttagtest {
namespace {

// A key of a wide type is read into room for it: no stack overrun, only its first 32 bits compare.
TEST_F(TTagTest, FindByAVectorKeyReadsItSafely) {
    uint32_t key = KxTypedTag('M', 'k' << 16 | 'e' << 8 | 'y');
    double m[16] = {};
    void* o = make(key, m);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_FINDTAGCLOSE, key, 0, nullptr), reinterpret_cast<intptr_t>(o));
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_FINDTAGCLOSE, key, 1, nullptr), 0);
}

} // namespace
} // namespace ttagtest
