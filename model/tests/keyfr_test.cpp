// The keyframer: tag records, layer-over-layer evaluation, key setting, choreography management and its
// stored form.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "keyfr_fixture.h"
#include "kx/kxcurve.h"
#include "kx/kxcurveids.h"

namespace kfrtest {
namespace {

using ttagtest::sawError;
using ttagtest::seen;

std::string nameOf(void* o) {
    const char* n = nullptr;
    KxGetAttrs(o, KxRA_Name, &n, KxTAG_END);
    return n ? n : "";
}

TEST_F(KfrTest, NamesCountUpFromTheProcessCounter) {
    void* a = KxObjectCreate(KxCLID_KEYFRAME2, KxTAG_END);
    void* b = KxObjectCreate(KxCLID_KEYFRAME2, KxTAG_END);
    ASSERT_TRUE(a && b);
    int na = 0, nb = 0;
    ASSERT_EQ(sscanf(nameOf(a).c_str(), "chor%d", &na), 1);
    ASSERT_EQ(sscanf(nameOf(b).c_str(), "chor%d", &nb), 1);
    EXPECT_GE(na, 1);
    EXPECT_EQ(nb, na + 1);
    KxObjectDelete(a);
    KxObjectDelete(b);
}

TEST_F(KfrTest, AddTagKeepsExistingRecordsAndPutsTagZeroFirst) {
    KxKeyframeTagRecord* r = addTag(tD, 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->tagFlags & (KxKFRF_ENABLED | KxKFRF_RELATIVE | KxKFRF_USEWEIGHT | KxKFRF_USEFREQUENCY),
              KxKFRF_ENABLED | KxKFRF_RELATIVE | KxKFRF_USEWEIGHT | KxKFRF_USEFREQUENCY);
    EXPECT_EQ(r->baseLevel, KxKFR_BASEINVALID);
    r->numVals = 7;
    EXPECT_EQ(addTag(tD, 10), r);
    EXPECT_EQ(r->numVals, 7);
    EXPECT_EQ(r->type, 2);
    KxKeyframeTagRecord* zero = addTag(0, 2);
    KxList* list = nullptr;
    KxGetAttrs(kf_, KxKFRMA_AnimatedAttrs, &list, KxTAG_END);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(list->head), zero);
    auto* quat = reinterpret_cast<KxKeyframeTagRecord*>(KxSendMsg(kf_, KxKFRMM_ADDTAG, KxKFRMA_Tag, tI, KxKFRMA_Type,
                                                                 10, KxKFRMA_IsQuaternionAngle, 1, KxTAG_END));
    ASSERT_NE(quat, nullptr);
    EXPECT_EQ(quat->tagFlags & KxKFRF_RELATIVE, 0);
    EXPECT_EQ(KxSendMsg(kf_, KxKFRMM_ADDTAG, KxKFRMA_Type, 2, KxTAG_END), 0) << "the tag is required";
}

TEST_F(KfrTest, InsertKeepsChoreographyOrder) {
    chors({assignClass, addClass, addClass, addClass, addClass, addClass});
    KxKeyframeTagRecord* r = addTag(tD, 2);
    void* o5 = newChorObj(r, 5, 0);
    void* o0 = newChorObj(r, 0, 0);
    void* o3 = newChorObj(r, 3, 0);
    ASSERT_TRUE(o5 && o0 && o3);
    std::vector<void*> order;
    for (KxNode* n = r->constraints.head; n->succ; n = n->succ)
        order.push_back(n);
    EXPECT_EQ(order, (std::vector<void*>{o0, o3, o5}));
    EXPECT_EQ(r->objectCount, 3);
    EXPECT_EQ(nameOf(o3), "chor3");
    void* owner = nullptr;
    KxGetAttrs(o3, KxACONSTRA_Keyframer, &owner, KxTAG_END);
    EXPECT_EQ(owner, kf_);
    EXPECT_EQ(chorObj(r, -1), o5) << "the last added choreography is the active one";
    EXPECT_EQ(chorObj(r, 6), nullptr);
    EXPECT_EQ(chorObj(r, 4), nullptr);
}

TEST_F(KfrTest, RecordMessagesFindRemoveAndRenumber) {
    chors({assignClass});
    KxKeyframeTagRecord* r = addTag(tX, 2, 1);
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_TAGISANIMATED, tX, 0, KxArgWord(1)), reinterpret_cast<intptr_t>(r));
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_DELCHOROBJFORTAG, tX, 1, KxArgWord(0)), 1) << "no objects: record goes";
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_TAGISANIMATED, tX, 0, KxArgWord(1)), 0);
    KxKeyframeTagRecord* a = addTag(tX, 2, 1);
    KxKeyframeTagRecord* b = addTag(tX, 2, 2);
    newChorObj(b, 0, 1);
    // New index taken: its holder goes even though no record has the old index.
    KxSendMsgA3(kf_, KxKFRMM_ASSIGNINDEXFORTAG, tX, 3, KxArgWord(2));
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_TAGISANIMATED, tX, 0, KxArgWord(2)), 0);
    KxSendMsgA3(kf_, KxKFRMM_ASSIGNINDEXFORTAG, tX, 1, KxArgWord(1));
    EXPECT_EQ(a->index, 1) << "equal indices change nothing";
    KxSendMsgA3(kf_, KxKFRMM_ASSIGNINDEXFORTAG, tX, 1, KxArgWord(3));
    EXPECT_EQ(a->index, 3);
    int32_t type = 0, n = 0, q = 9;
    EXPECT_EQ(KxSendMsg3(kf_, KxKFRMM_GETTAG, tX, 3, KxKFRMA_Type, &type, KxKFRMA_NumVals, &n,
                         KxKFRMA_IsQuaternionAngle, &q, KxTAG_END),
              reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(type, 2);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(q, 0);
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_REMOVETAG, tX, 0, KxArgWord(3)), 1);
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_REMOVETAG, tX, 0, KxArgWord(3)), 0);
}

// Choreography 0 assigns 10, choreography 1 adds 2 at its weight.
class KfrEvalTest : public KfrTest {
  protected:
    void SetUp() override {
        KfrTest::SetUp();
        chors({assignClass, addClass});
        r_ = addTag(tD, 2);
        ASSERT_NE(newChorObj(r_, 0, 10.0), nullptr);
        ASSERT_NE(newChorObj(r_, 1, 2.0), nullptr);
        userData(user_)->d = 5.0;
    }
    void weight(int32_t c, double w) { KxSendMsgA3(kf_, KxCHRYM_SETWEIGHT, c, 0, &w); }
    KxKeyframeTagRecord* r_ = nullptr;
};

TEST_F(KfrEvalTest, LayersCombineAtTheirWeights) {
    weight(1, 0.5);
    EXPECT_EQ(recalc(), 1);
    EXPECT_DOUBLE_EQ(userData(user_)->d, 11.0);
    EXPECT_EQ(r_->pendingValue, 0) << "owned buffers are freed";
    EXPECT_EQ(recalc(nullptr, 0), 1);
    EXPECT_DOUBLE_EQ(userData(user_)->d, 10.0) << "top choreography 0";
    EXPECT_EQ(recalc(nullptr, 2), 0) << "top beyond the count";
}

TEST_F(KfrEvalTest, WeightThresholdSkipsNearlyZeroLayers) {
    struct Case {
        double w;
        double expected;
    } cases[] = {{0.00009, 10.0}, {0.0001, 10.0002}, {1.0, 12.0}};
    for (const Case& c : cases) {
        weight(1, c.w);
        ASSERT_EQ(recalc(), 1);
        EXPECT_NEAR(userData(user_)->d, c.expected, 1e-12) << c.w;
    }
}

TEST_F(KfrEvalTest, OutputBufferLeavesTheUserObjectAlone) {
    double out = 1.0;
    int32_t setsBefore = userData(user_)->sets;
    EXPECT_EQ(recalc(r_, -1, &out), 1);
    EXPECT_DOUBLE_EQ(out, 12.0);
    EXPECT_DOUBLE_EQ(userData(user_)->d, 5.0);
    EXPECT_EQ(userData(user_)->sets, setsBefore);
    EXPECT_EQ(r_->pendingValue, 0);
}

TEST_F(KfrEvalTest, InactiveBaseLayerEvaluatesNothing) {
    KxSendMsgA3(kf_, KxCHRYM_SETACTIVE, 0, 0, KxArgWord(0));
    EXPECT_EQ(recalc(), 0);
    EXPECT_DOUBLE_EQ(userData(user_)->d, 5.0);
}

int32_t kfrReentered = -1;
void* reenteringHandler(void* keyframer, void*, void* pairs, int32_t, int32_t chor, void*, void*) {
    if (pairs && chor >= 0) kfrReentered = int32_t(KxSendMsgA3(keyframer, KxKFRMM_RECALCTAG, 0, -1, nullptr));
    return keyframer;
}

TEST_F(KfrEvalTest, EvaluationRefusesReentry) {
    kfrReentered = -1;
    ASSERT_EQ(KxSendClassMsgA3(KxCLID_KEYFRAME2, KxKFRMCM_REGISTERATTRHANDLER,
                               reinterpret_cast<intptr_t>(reinterpret_cast<void*>(reenteringHandler)), 5, nullptr),
              1);
    EXPECT_EQ(recalc(), 1);
    EXPECT_EQ(kfrReentered, 0);
    EXPECT_DOUBLE_EQ(userData(user_)->d, 12.0);
}

TEST_F(KfrEvalTest, IntegerTagIsWrittenBackAsAPlainValue) {
    KxKeyframeTagRecord* ri = addTag(tI, 1);
    newChorObj(ri, 0, 7.0);
    newChorObj(ri, 1, 3.0);
    userData(user_)->i = -1;
    ASSERT_EQ(recalc(), 1);
    EXPECT_EQ(userData(user_)->i, 10);
}

TEST_F(KfrEvalTest, IndexedTagIsReadAndWrittenByIndex) {
    KxKeyframeTagRecord* rx = addTag(tX, 2, 2);
    newChorObj(rx, 1, 0.25);
    userData(user_)->x[2] = 1.0;
    ASSERT_EQ(recalc(), 1);
    EXPECT_DOUBLE_EQ(userData(user_)->x[2], 1.25);
    EXPECT_DOUBLE_EQ(userData(user_)->x[1], 0.0);
}

// The pair table grows with the number of animated tags (it was fixed at 511 pairs).
TEST_F(KfrTest, MoreThanFiveHundredElevenTagsAreAllEvaluated) {
    chors({addClass});
    constexpr int32_t n = 600;
    std::vector<KxKeyframeTagRecord*> records;
    for (int32_t i = 0; i < n; i++) {
        records.push_back(addTag(tY, 2, i));
        ASSERT_NE(newChorObj(records.back(), 0, 1.0 + i), nullptr);
    }
    ASSERT_EQ(recalc(), 1);
    int32_t evaluated = 0;
    for (KxKeyframeTagRecord* r : records)
        evaluated += acData(chorObj(r, 0))->evaluations;
    EXPECT_EQ(evaluated, n);
    EXPECT_DOUBLE_EQ(userData(user_)->y[0], 1.0);
    EXPECT_DOUBLE_EQ(userData(user_)->y[n - 1], double(n));
}

TEST_F(KfrTest, NewTimePassesLocalTimesAndKeepsOverrides) {
    chors({assignClass});
    KxKeyframeTagRecord* r = addTag(tD, 2);
    void* o0 = newChorObj(r, 0, 0);
    double t = 0.25;
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_NEWTIME, 0, 0, &t), 0) << "only choreography 0";
    EXPECT_DOUBLE_EQ(acData(o0)->lastNewTime, 0.25);
    chors({addClass});
    void* o1 = newChorObj(r, 1, 0);
    double end = 2.0, begin = 0.0;
    KxSendMsgA3(kf_, KxCHRYM_SETBEGINEND, 1, reinterpret_cast<intptr_t>(&begin), &end);
    KxSendMsgA3(kf_, KxKFRMM_SETTIMEOVERRIDE, 0, 0, KxArgWord(1));
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_TIMEOVERRIDE, 0, 0, KxArgWord(1)), 1);
    t = 0.5;
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_NEWTIME, 0, 0, &t), 0) << "the only other choreography is overridden";
    EXPECT_DOUBLE_EQ(acData(o0)->lastNewTime, 0.5);
    KxSendMsgA3(kf_, KxKFRMM_NEWCHOREOGRAPHYTIME, 1, 0, &t);
    EXPECT_DOUBLE_EQ(acData(o1)->lastNewTime, 0.25) << "mapped into 0..2";
    KxSendMsgA3(kf_, KxKFRMM_UNSETTIMEOVERRIDE, 0, 0, KxArgWord(1));
    t = 1.0;
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_NEWTIME, 0, 0, &t), 1);
    EXPECT_DOUBLE_EQ(acData(o1)->lastNewTime, 0.5);
}

TEST_F(KfrTest, KeysAreRelativeToTheLayersBelow) {
    chors({assignClass});
    KxKeyframeTagRecord* r = addTag(tD, 2);
    void* o0 = newChorObj(r, 0, 0);
    double v = 4.0;
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_TAGCHANGED, tD, -1, &v), 1);
    EXPECT_EQ(acData(o0)->lastBase, &v) << "choreography 0 gets the value itself as its base";
    EXPECT_DOUBLE_EQ(acData(o0)->value, 4.0);
    chors({addClass});
    void* o1 = newChorObj(r, 1, 0);
    v = 6.5;
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_TAGCHANGED, tD, -1, &v), 1);
    EXPECT_DOUBLE_EQ(acData(o1)->value, 2.5) << "relative to what choreography 0 assigns";
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_TAGCHANGED, tI, -1, &v), 1) << "not animated";
    KxKeyframeTagRecord* other = addTag(tI, 1);
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_TAGCHANGED, tI, -1, &v), 0) << "no object in the active choreography";
    (void)other;
}

TEST_F(KfrTest, KeyOutsideTheRangeWidensItAndRescalesKeys) {
    chors({addClass});
    KxKeyframeTagRecord* r = addTag(tD, 2);
    void* o = newChorObj(r, 0, 0);
    double t = 4.0;
    KxSendMsgA3(kf_, KxKFRMM_NEWCHOREOGRAPHYTIME, 0, 0, &t);
    double v = 1.0;
    ASSERT_EQ(KxSendMsgA3(kf_, KxKFRMM_TAGCHANGED, tD, -1, &v), 1);
    double begin = -1, end = -1;
    KxSendMsgA3(kf_, KxCHRYM_GETBEGINEND, 0, reinterpret_cast<intptr_t>(&begin), &end);
    EXPECT_DOUBLE_EQ(begin, 0.0);
    EXPECT_DOUBLE_EQ(end, 4.0);
    EXPECT_DOUBLE_EQ(acData(o)->scaleAnchor, 0.0);
    EXPECT_DOUBLE_EQ(acData(o)->scaleRatio, 0.25);
    EXPECT_DOUBLE_EQ(acData(o)->lastLocal, 1.0);
}

TEST_F(KfrTest, ChoreographiesAreAddedMovedCopiedAndDeletedWithTheirObjects) {
    chors({assignClass, addClass, addClass});
    KxKeyframeTagRecord* r = addTag(tD, 2);
    void* o0 = newChorObj(r, 0, 0);
    void* o1 = newChorObj(r, 1, 1);
    void* o2 = newChorObj(r, 2, 2);
    // Inserted at 1: the later objects move up and take their choreographies' names.
    ASSERT_EQ(KxSendMsgA3(kf_, KxCHRYM_NEWCHOREOGRAPHY, addClass, 1, const_cast<char*>("mid")), 1);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(kfrData(kf_)->chorCount, 4);
    EXPECT_EQ(chorIndex(o1), 2);
    EXPECT_EQ(chorIndex(o2), 3);
    EXPECT_EQ(nameOf(o1), reinterpret_cast<const char*>(KxSendMsgA3(kf_, KxCHRYM_GETCHORNAME, 0, 0, KxArgWord(2))));
    // Copy of choreography 3 to position 1: the copy holds what o2 holds.
    ASSERT_EQ(KxSendMsgA3(kf_, KxCHRYM_COPYCHOREOGRAPHY, 3, 0, KxArgWord(1)), 1);
    EXPECT_EQ(count(), 5);
    void* copy = chorObj(r, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_DOUBLE_EQ(acData(copy)->value, 2.0);
    EXPECT_EQ(chorIndex(o2), 4);
    // Move 0 to 2: the objects of 1 and 2 become 0 and 1.
    ASSERT_EQ(KxSendMsgA3(kf_, KxCHRYM_MOVE, 0, 0, KxArgWord(2)), 1);
    EXPECT_EQ(chorIndex(o0), 2);
    EXPECT_EQ(chorIndex(copy), 0);
    EXPECT_EQ(KxSendMsgA3(kf_, KxCHRYM_MOVE, 0, 0, KxArgWord(9)), 0);
    // Delete 2 (o0): later ones move down.
    ASSERT_EQ(KxSendMsgA3(kf_, KxCHRYM_DELCHOREOGRAPHY, 0, 0, KxArgWord(2)), 1);
    EXPECT_EQ(count(), 4);
    EXPECT_EQ(r->objectCount, 3);
    EXPECT_EQ(chorIndex(o1), 2);
    EXPECT_EQ(chorIndex(o2), 3);
    for (int32_t k = 3; k >= 0; k--)
        ASSERT_EQ(KxSendMsgA3(kf_, KxCHRYM_DELCHOREOGRAPHY, 0, 0, KxArgWord(k)), 1);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(kfrData(kf_)->chorCount, 0);
    EXPECT_EQ(kfrData(kf_)->chorSlots, nullptr);
    EXPECT_EQ(r->objectCount, 0);
}

TEST_F(KfrTest, SlotInsertedInTheMiddleTakesThePreviousTime) {
    chors({assignClass, addClass});
    double t = 0.75;
    KxSendMsgA3(kf_, KxKFRMM_NEWTIME, 0, 0, &t);
    KxSendMsgA3(kf_, KxKFRMM_SETTIMEOVERRIDE, 0, 0, KxArgWord(1));
    ASSERT_EQ(KxSendMsgA3(kf_, KxCHRYM_NEWCHOREOGRAPHY, addClass, 1, nullptr), 1);
    KxKeyframeData* d = kfrData(kf_);
    ASSERT_EQ(d->chorCount, 3);
    EXPECT_DOUBLE_EQ(d->chorSlots[1].time, 0.75);
    EXPECT_EQ(d->chorSlots[1].slotFlags, 0);
    EXPECT_EQ(d->chorSlots[2].slotFlags & KxKFRS_OVERRIDE, KxKFRS_OVERRIDE);
}

TEST_F(KfrTest, CopyAnimatedAttrsRefusesABadIndex) {
    chors({assignClass});
    void* other = KxObjectCreate(KxCLID_KEYFRAME2, KxTAG_END);
    KxSendMsgA3(other, KxCHRYM_NEWCHOREOGRAPHY, assignClass, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(kf_, KxKFRMM_COPYANIMATEDATTRS, reinterpret_cast<intptr_t>(other), 1, KxArgWord(1)), 0);
    EXPECT_TRUE(sawError("Invalid chor index"));
    KxObjectDelete(other);
}

class KfrFileTest : public KfrTest {
  protected:
    std::string bytes() {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::string& s) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << s;
    }
    // Offset of a 32-bit value in the file in either byte order, or npos.
    size_t find32(const std::string& s, uint32_t v) {
        std::string be = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        std::string le = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        size_t at = s.find(be);
        bigEndian_ = at != std::string::npos;
        return bigEndian_ ? at : s.find(le);
    }
    void put32(std::string& s, size_t at, uint32_t v) {
        for (int k = 0; k < 4; k++)
            s[at + k] = char(bigEndian_ ? v >> (24 - 8 * k) : v >> (8 * k));
    }
    void buildAnimated() {
        chors({assignClass, addClass});
        KxKeyframeTagRecord* r = addTag(tD, 2);
        newChorObj(r, 0, 10.0);
        newChorObj(r, 1, 2.5);
        KxKeyframeTagRecord* ri = addTag(tI, 1);
        ri->tagFlags |= KxKFRF_SELECTED;
        newChorObj(ri, 1, 3.0);
        double t = 0.5;
        KxSendMsgA3(kf_, KxKFRMM_NEWTIME, 0, 0, &t);
        KxSendMsg2(kf_, KxKFRMM_SETINPUT, 1, KxKFRMA_InputTag, 777, KxKFRMA_InputIndex, 3, KxKFRMA_InputSub, 2,
                   KxTAG_END);
    }
    bool bigEndian_ = true;
};

TEST_F(KfrFileTest, StoredAndReloadedWithTheSameValues) {
    buildAnimated();
    ASSERT_TRUE(save(kf_));
    void* back = load();
    ASSERT_NE(back, nullptr);
    KxKeyframeData* s = kfrData(kf_);
    KxKeyframeData* b = kfrData(back);
    ASSERT_EQ(b->chorCount, 2);
    for (int32_t i = 0; i < 2; i++) {
        EXPECT_EQ(b->chorSlots[i].time, s->chorSlots[i].time);
        EXPECT_EQ(b->chorSlots[i].slotFlags, s->chorSlots[i].slotFlags);
        EXPECT_EQ(b->chorSlots[i].inputTag, s->chorSlots[i].inputTag);
        EXPECT_EQ(b->chorSlots[i].inputIndex, s->chorSlots[i].inputIndex);
        EXPECT_EQ(b->chorSlots[i].inputSub, s->chorSlots[i].inputSub);
    }
    KxNode* sn = s->animatedAttrs.head;
    KxNode* bn = b->animatedAttrs.head;
    for (; sn->succ && bn->succ; sn = sn->succ, bn = bn->succ) {
        auto* sr = reinterpret_cast<KxKeyframeTagRecord*>(sn);
        auto* br = reinterpret_cast<KxKeyframeTagRecord*>(bn);
        EXPECT_EQ(br->tag, sr->tag);
        EXPECT_EQ(br->tagFlags, sr->tagFlags);
        EXPECT_EQ(br->objectCount, sr->objectCount);
        KxNode* so = sr->constraints.head;
        KxNode* bo = br->constraints.head;
        for (; so->succ && bo->succ; so = so->succ, bo = bo->succ) {
            EXPECT_EQ(chorIndex(bo), chorIndex(so));
            EXPECT_DOUBLE_EQ(acData(bo)->value, acData(so)->value);
            void* owner = nullptr;
            KxGetAttrs(bo, KxACONSTRA_Keyframer, &owner, KxTAG_END);
            EXPECT_EQ(owner, back);
        }
        EXPECT_FALSE(so->succ || bo->succ);
    }
    EXPECT_FALSE(sn->succ || bn->succ);
    // The reloaded keyframer evaluates as the original.
    KxSetAttrs(back, KxKFRMA_UserObject, user_, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(back, KxKFRMM_RECALCTAG, 0, -1, nullptr), 1);
    EXPECT_DOUBLE_EQ(userData(user_)->d, 12.5);
}

// Counts and sizes from the file are checked before anything is allocated or read for them.
TEST_F(KfrFileTest, DamagedCountsAnswerZeroWithAClearError) {
    buildAnimated();
    ASSERT_TRUE(save(kf_));
    const std::string good = bytes();
    struct Case {
        const char* what;
        int32_t field; // longs after the tag: 1 type, 2 skip, 4 NumVals
        uint32_t value;
    } cases[] = {{"NumVals", 4, 0x7FFFFFFF}, {"negative NumVals", 4, 0xFFFFFFFF}, {"skip", 2, 0x40000000}};
    for (const Case& c : cases) {
        std::string s = good;
        size_t at = find32(s, tD);
        ASSERT_NE(at, std::string::npos);
        put32(s, at + 4 * size_t(c.field), c.value);
        put(s);
        seen().errors.clear();
        void* f = openFile("rb");
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        EXPECT_EQ(o, nullptr) << c.what;
        EXPECT_TRUE(sawError("corrupted")) << c.what;
        if (o) KxObjectDelete(o);
    }
    // A slot count beyond the stored choreographies.
    std::string s = good;
    size_t at = find32(s, 777);
    ASSERT_NE(at, std::string::npos);
    // The slot count precedes slot 0: time, flags, sub of slot 0, tag, index of slot 0, time of slot 1 ...
    size_t countAt = at - (8 + 2 + 2) - (8 + 2 + 2 + 4 + 4) - 4;
    put32(s, countAt, 1000);
    put(s);
    seen().errors.clear();
    void* f = openFile("rb");
    void* o = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(f);
    EXPECT_EQ(o, nullptr);
    EXPECT_TRUE(sawError("slot count"));
    if (o) KxObjectDelete(o);
}

} // namespace
} // namespace kfrtest

namespace kfrtest {
namespace {

// A record of the layout up to version 9: the choreographies' keys as bare curves, then the base value.
class KfrOldFileTest : public KfrFileTest {
  protected:
    void SetUp() override {
        KfrFileTest::SetUp();
        ASSERT_EQ(KxRegisterCurveClass(app_), 1);
    }
    void* polyline(double y0, double y1) {
        double lo = -10, hi = 10;
        void* c = KxObjectCreate(KxCLID_CURVE, KxCURVA_Type, KxCURVTYPE_POLYLINE, KxCURVA_MinX, &lo, KxCURVA_MaxX,
                                 &hi, KxCURVA_MinY, &lo, KxCURVA_MaxY, &hi, KxTAG_END);
        std::vector<KxCurvePoint> nodes(2);
        KxList list;
        KxNewList(&list);
        for (int k = 0; k < 2; k++) {
            nodes[k] = {};
            nodes[k].x = k;
            nodes[k].y = k ? y1 : y0;
            nodes[k].weight = 1;
            KxAddTail(&list, &nodes[k]);
        }
        KxSetAttrs(c, KxCURVA_Points, &list, KxTAG_END);
        return c;
    }
    // The record of a keyframer with three choreographies, its own part replaced by what body writes.
    template <class F> void* loadVersion9(F body) {
        kf2_ = KxObjectCreate(KxCLID_KEYFRAME2, KxTAG_END);
        for (int c = 0; c < 3; c++)
            KxSendMsgA3(kf2_, KxCHRYM_NEWCHOREOGRAPHY, addClass, c, nullptr);
        double t = 1234.5678;
        KxSendMsgA3(kf2_, KxKFRMM_NEWTIME, 0, 0, &t);
        EXPECT_TRUE(save(kf2_));
        std::string s = bytes();
        uint64_t bits = 0;
        memcpy(&bits, &t, 8);
        std::string be, le;
        for (int k = 7; k >= 0; k--)
            be.push_back(char(bits >> (8 * k)));
        le.assign(be.rbegin(), be.rend());
        size_t at = s.find(be);
        bigEndian_ = at != std::string::npos;
        if (!bigEndian_) at = s.find(le);
        EXPECT_NE(at, std::string::npos);
        std::string head = s.substr(0, at - 4);
        // The object's own class comes first in the chain: its version word follows the second long.
        head[8] = bigEndian_ ? 0 : 9;
        head[9] = bigEndian_ ? 9 : 0;
        void* f = openFile("wb");
        KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, head.data(), KxFIA_Size, int32_t(head.size()), KxTAG_END);
        body(f);
        KxObjectDelete(f);
        f = openFile("rb");
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        return o;
    }
    static void l(void* f, int32_t v) { KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)); }
    static void w(void* f, int16_t v) { KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v)); }
    static void d(void* f, double v) { KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v); }
    // Record header of version 9 up to the old choreographies.
    static void header9(void* f, uint32_t tag, int32_t type, int32_t skip, int32_t numVals, int32_t oldChors,
                        int16_t relative) {
        w(f, 1);
        l(f, int32_t(tag));
        l(f, type);
        l(f, skip);
        l(f, 0);        // quaternion angle
        l(f, -1);       // index
        w(f, 1);        // use frequency
        w(f, 0);        // use weight
        l(f, numVals);
        l(f, oldChors);
        w(f, 0);        // list
        w(f, relative); // relative
        w(f, 0);        // per point
        l(f, 1);        // angle type
    }
    void TearDown() override {
        if (kf2_) KxObjectDelete(kf2_);
        KfrFileTest::TearDown();
    }
    void* kf2_ = nullptr;
};

TEST_F(KfrOldFileTest, Version9CurvesBecomeConstraintObjects) {
    void* c1 = polyline(1.0, 3.0);
    void* c2 = polyline(-2.0, 2.0);
    void* o = loadVersion9([&](void* f) {
        l(f, 2); // slots 1 and 2 follow; slot 0 is not stored
        for (int s = 1; s <= 2; s++) {
            d(f, 0.25 * s);
            w(f, s == 2 ? 1 : 0); // slot 2 overridden
            w(f, -1);
            l(f, 0);
            l(f, -1);
        }
        header9(f, tD, 2, 8, 1, 2, 1);
        w(f, 1);
        KxSendMsg(c1, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END);
        w(f, 1);
        KxSendMsg(c2, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END);
        d(f, 7.5); // base value
        w(f, 0);   // end of records
    });
    KxObjectDelete(c1);
    KxObjectDelete(c2);
    ASSERT_NE(o, nullptr);
    objects_.push_back(o);
    KxKeyframeData* k = kfrData(o);
    ASSERT_EQ(k->chorCount, 3);
    EXPECT_DOUBLE_EQ(k->chorSlots[0].time, 0.0);
    EXPECT_DOUBLE_EQ(k->chorSlots[2].time, 0.5);
    EXPECT_EQ(k->chorSlots[2].slotFlags, 1);
    EXPECT_EQ(KxSendMsgA3(o, KxCHRYM_GETPARENTSENSITIVE, 0, 0, KxArgWord(2)), 0) << "overridden";
    EXPECT_NE(KxSendMsgA3(o, KxCHRYM_GETPARENTSENSITIVE, 0, 0, KxArgWord(1)), 0);
    auto* r = reinterpret_cast<KxKeyframeTagRecord*>(KxSendMsgA3(o, KxKFRMM_TAGISANIMATED, tD, 0, KxArgWord(-1)));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->objectCount, 3);
    EXPECT_EQ(r->tagFlags & (KxKFRF_ENABLED | KxKFRF_BYVALUE | KxKFRF_USEFREQUENCY | KxKFRF_USEWEIGHT),
              KxKFRF_ENABLED | KxKFRF_BYVALUE | KxKFRF_USEFREQUENCY);
    struct Case {
        int32_t chor;
        uint32_t clid;
    } cases[] = {{0, KxCLID_ACASSIGN}, {1, KxCLID_ACKEYFR}, {2, KxCLID_ACKEYFR}};
    for (const Case& c : cases) {
        EXPECT_EQ(KxSendMsgA3(o, KxCHRYM_GETCLID, 0, 0, KxArgWord(c.chor)), c.clid) << c.chor;
        void* obj = reinterpret_cast<void*>(
            KxSendMsgA3(o, KxKFRMM_GETCHOROBJ, reinterpret_cast<intptr_t>(r), 0, KxArgWord(c.chor)));
        ASSERT_NE(obj, nullptr) << c.chor;
        EXPECT_TRUE(KxObjectIsOfKind(obj, c.clid)) << c.chor;
    }
    auto* base = reinterpret_cast<double*>(KxSendMsgA3(
        reinterpret_cast<void*>(KxSendMsgA3(o, KxKFRMM_GETCHOROBJ, reinterpret_cast<intptr_t>(r), 0, KxArgWord(0))),
        KxACASSIGNM_GETVALUES, 0, 0, nullptr));
    ASSERT_NE(base, nullptr);
    EXPECT_DOUBLE_EQ(*base, 7.5);
    struct CurveCase {
        int32_t chor;
        double at, y;
    } curves[] = {{1, 0.5, 2.0}, {2, 0.5, 0.0}};
    for (const CurveCase& c : curves) {
        auto* curve = reinterpret_cast<void*>(KxSendMsg3(o, KxKFRMM_GETCURVEFORCHOREOGRAPHY, tD, -1, KxCHRYA_Active,
                                                         c.chor, KxTAG_END));
        ASSERT_NE(curve, nullptr) << c.chor;
        double x = c.at;
        KxSendMsgA3(curve, KxCURVM_TRANSFORM_F, 0, 0, &x);
        EXPECT_DOUBLE_EQ(x, c.y) << c.chor;
    }
}

// Old records are read with buffers that hold a whole value of the type, whatever ArraySkip says.
TEST_F(KfrOldFileTest, Version9BaseValueLargerThanArraySkipIsReadWhole) {
    void* o = loadVersion9([&](void* f) {
        l(f, 0);
        header9(f, tX, 10, 1, 2, 0, 0); // vectors, ArraySkip 1, not relative
        for (int k = 0; k < 6; k++)
            d(f, 0.5 + k);
        w(f, 0);
    });
    ASSERT_NE(o, nullptr);
    objects_.push_back(o);
    auto* r = reinterpret_cast<KxKeyframeTagRecord*>(KxSendMsgA3(o, KxKFRMM_TAGISANIMATED, tX, 0, KxArgWord(-1)));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->objectCount, 1);
    EXPECT_EQ(r->tagFlags & KxKFRF_BYVALUE, 0) << "two elements";
    EXPECT_EQ(KxSendMsgA3(o, KxCHRYM_GETCLID, 0, 0, KxArgWord(0)), KxCLID_ACASSIGN);
    void* assign = reinterpret_cast<void*>(
        KxSendMsgA3(o, KxKFRMM_GETCHOROBJ, reinterpret_cast<intptr_t>(r), 0, KxArgWord(0)));
    ASSERT_NE(assign, nullptr);
    auto* values = reinterpret_cast<const double*>(KxSendMsgA3(assign, KxACASSIGNM_GETVALUES, 0, 0, nullptr));
    ASSERT_NE(values, nullptr);
    for (int k = 0; k < 6; k++)
        EXPECT_DOUBLE_EQ(values[k], 0.5 + k) << k;
}

TEST_F(KfrOldFileTest, Version9RecordCutShortAnswersZero) {
    void* c1 = polyline(1.0, 3.0);
    void* o = loadVersion9([&](void* f) {
        l(f, 2);
        for (int s = 1; s <= 2; s++) {
            d(f, 0.0);
            w(f, 0);
            w(f, -1);
            l(f, 0);
            l(f, -1);
        }
        header9(f, tD, 2, 8, 1, 2, 1);
        w(f, 1);
        KxSendMsg(c1, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END);
        // the file ends before the second choreography's curve marker
    });
    KxObjectDelete(c1);
    EXPECT_EQ(o, nullptr);
    EXPECT_TRUE(sawError("corrupted"));
    if (o) KxObjectDelete(o);
}

} // namespace
} // namespace kfrtest

namespace kfrtest {
namespace {

// The constraint classes of the library: an assigned base, key-framed layers and keys set against
// what the layers below produce.
class KfrLayersTest : public KfrTest {
  protected:
    void SetUp() override {
        KfrTest::SetUp();
        ASSERT_EQ(KxRegisterCurveClass(app_), 1);
        for (uint32_t c : {KxCLID_ACASSIGN, KxCLID_ACKEYFR}) {
            int32_t n = count();
            ASSERT_EQ(KxSendMsgA3(kf_, KxCHRYM_NEWCHOREOGRAPHY, c, n, nullptr), 1);
        }
        r_ = addTag(tD, 2);
        void* base = newChorObjPlain(0);
        ASSERT_NE(base, nullptr);
        double zero = 0.0, v = 0.5;
        KxSendMsgA3(base, KxACONSTRM_STOREVALUES, reinterpret_cast<intptr_t>(&zero), 0, &v);
        ASSERT_NE(newChorObjPlain(1), nullptr);
    }
    void* newChorObjPlain(int32_t c) {
        return reinterpret_cast<void*>(
            KxSendMsgA3(kf_, KxKFRMM_NEWCHOROBJ, reinterpret_cast<intptr_t>(r_), 0, KxArgWord(c)));
    }
    void at(double t) { KxSendMsgA3(kf_, KxKFRMM_NEWTIME, 0, 0, &t); }
    void key(double t, double v) {
        at(t);
        ASSERT_EQ(KxSendMsgA3(kf_, KxKFRMM_TAGCHANGED, tD, -1, &v), 1);
    }
    double value(double t) {
        at(t);
        EXPECT_EQ(recalc(), 1);
        return userData(user_)->d;
    }
    KxKeyframeTagRecord* r_ = nullptr;
};

TEST_F(KfrLayersTest, KeysAtTwoTimesGiveTheMiddleBetween) {
    key(0.0, 1.0);
    key(1.0, 3.0);
    EXPECT_NEAR(value(0.0), 1.0, 1e-9);
    EXPECT_NEAR(value(1.0), 3.0, 1e-9);
    EXPECT_NEAR(value(0.5), 2.0, 1e-9);
}

TEST_F(KfrLayersTest, KeysOfAThirdLayerAreRelativeToTheTwoBelow) {
    key(0.0, 1.0);
    key(1.0, 3.0);
    ASSERT_EQ(KxSendMsgA3(kf_, KxCHRYM_NEWCHOREOGRAPHY, KxCLID_ACKEYFR, 2, nullptr), 1);
    ASSERT_NE(newChorObjPlain(2), nullptr);
    key(0.5, 5.0);
    EXPECT_EQ(r_->baseLevel, 1) << "the base object holds what choreographies 0 and 1 make";
    EXPECT_NEAR(value(0.5), 5.0, 1e-9);
    EXPECT_EQ(r_->baseLevel, KxKFR_BASEINVALID) << "a new time makes it stale";
    double half = 0.5;
    KxSendMsgA3(kf_, KxCHRYM_SETWEIGHT, 2, 0, &half);
    EXPECT_NEAR(value(0.5), 2.0 + 0.5 * 3.0, 1e-9);
}

} // namespace
} // namespace kfrtest

namespace kfrtest {
namespace {

// Weight records are evaluated in a pass of their own; with an output buffer that pass wrote into the
// buffer meant for the tag asked for.
TEST_F(KfrEvalTest, WeightRecordsStayOutOfTheOutputBuffer) {
    KxKeyframeTagRecord* w = addTag(KxTTA_ChoreographyWeight, 2, 1);
    ASSERT_NE(newChorObj(w, 0, 100.0), nullptr);
    userData(user_)->w[1] = 0.25;
    double out = 0.0;
    ASSERT_EQ(recalc(r_, -1, &out), 1);
    EXPECT_DOUBLE_EQ(out, 12.0);
    EXPECT_EQ(userData(user_)->weightSets, 0);
    EXPECT_DOUBLE_EQ(userData(user_)->d, 5.0);
    ASSERT_EQ(recalc(), 1);
    EXPECT_EQ(userData(user_)->weightSets, 1) << "without a buffer the weight pass writes its record back";
    EXPECT_DOUBLE_EQ(userData(user_)->w[1], 100.0) << "choreography 0 assigns";
    EXPECT_DOUBLE_EQ(userData(user_)->d, 12.0);
}

} // namespace
} // namespace kfrtest

namespace kfrtest {
namespace {

TEST_F(KfrLayersTest, KeyTimesAreSteppedAndListedMerged) {
    key(0.25, 1.0);
    key(0.75, 2.0);
    key(0.7500000001, 2.5);
    double t = 0.3;
    EXPECT_NE(KxSendMsg3(kf_, KxKFRMM_NEXTTIMEKEY, 0, 0, KxKFRMA_Translation, &t, KxTAG_END), 0);
    EXPECT_NEAR(t, 0.75, 1e-6);
    t = 0.3;
    EXPECT_NE(KxSendMsg3(kf_, KxKFRMM_PREVTIMEKEY, 0, 0, KxKFRMA_Translation, &t, KxTAG_END), 0);
    EXPECT_NEAR(t, 0.25, 1e-9);
    t = 0.9;
    EXPECT_EQ(KxSendMsg3(kf_, KxKFRMM_NEXTTIMEKEY, 0, 0, KxKFRMA_Translation, &t, KxTAG_END), 0);
    EXPECT_DOUBLE_EQ(t, 0.9) << "no later key: unchanged";
    KxList keys;
    KxNewList(&keys);
    int32_t n = 0;
    EXPECT_NE(KxSendMsg3(kf_, KxCHRYM_GETTIMEKEYS, tD, -1, KxCHRYA_Count, &n, KxCHRYA_Keys, &keys, KxTAG_END), 0);
    EXPECT_EQ(n, 1);
    std::vector<double> times;
    while (auto* k = static_cast<KxKeyframeKeyNode*>(KxRemHead(&keys))) {
        times.push_back(k->time);
        KxFreeMem(k);
    }
    // The curve may hold a starting point of its own; the two keys 1e-10 apart are listed once.
    int32_t near75 = 0, near25 = 0;
    for (double k : times) {
        near75 += std::fabs(k - 0.75) < 1e-6;
        near25 += std::fabs(k - 0.25) < 1e-9;
    }
    EXPECT_EQ(near75, 1);
    EXPECT_EQ(near25, 1);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

} // namespace
} // namespace kfrtest

namespace kfrtest {
namespace {

// A by-value record left at the default element size of one byte still reads a whole double.
TEST_F(KfrTest, ByValueBufferHoldsAWholeValueOfTheType) {
    chors({assignClass});
    auto* r = reinterpret_cast<KxKeyframeTagRecord*>(
        KxSendMsg(kf_, KxKFRMM_ADDTAG, KxKFRMA_Tag, tD, KxKFRMA_Type, 2, KxKFRMA_ByValue, 1, KxTAG_END));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->arraySkip, 1);
    newChorObj(r, 0, 6.25);
    ASSERT_EQ(recalc(), 1);
    EXPECT_DOUBLE_EQ(userData(user_)->d, 6.25);
}

} // namespace
} // namespace kfrtest
