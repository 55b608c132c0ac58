// Time-tagged objects putting attributes under animation, and the choreography attributes shown as
// indexed attributes.
#include <string>
#include <vector>

#include "kx/kxmath.h"
#include "keyfr_fixture.h"

namespace kfrtest {
namespace {

constexpr uint32_t animClass = 900830;
constexpr uint32_t aD = 900830500;  // double, animatable
constexpr uint32_t aCs = 900830501; // coordinate system (twelve doubles), animatable
constexpr uint32_t aI = 900830502;  // int32, not animatable
constexpr uint32_t inputClass = 900831;
constexpr uint32_t kiMth = 900831000;
constexpr uint32_t kiBeginMth = 900831001;
constexpr uint32_t kiEndMth = 900831002;

struct AnimData {
    double d;
    double cs[12];
    int32_t i;
};

struct Heard {
    std::vector<uint32_t> inputCalls;
    std::vector<std::pair<uint32_t, int64_t>> prepared; // (tag, index) of PREPANIMTAG
    int32_t indexedChanges = 0;
};
Heard& heard() {
    static Heard h;
    return h;
}

bool animDescrFor(uint32_t tag, KxTagDescr* out) {
    memset(out, 0, sizeof(*out));
    out->tag = tag;
    out->index = -1;
    switch (tag) {
    case aD: out->type = 2; out->flags = 0x2; return true;
    case aCs: out->type = 20; out->flags = 0x2; return true;
    case aI: out->type = 1; out->flags = 0; return true;
    default: return false;
    }
}

int64_t animDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* u = static_cast<AnimData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_FINDTAGDESCR:
        if (args && animDescrFor(uint32_t(p1), static_cast<KxTagDescr*>(args))) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxTTM_PREPANIMTAG: {
        auto* tags = static_cast<KxTagItem*>(args);
        heard().prepared.emplace_back(uint32_t(KxTagVal(tags, KxTTA_AniTag, 0)), KxTagVal(tags, KxTTA_AniTagIndex, -1));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE: heard().indexedChanges++; return 0;
    case KxRM_SET:
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        int64_t result = 0;
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void* a = reinterpret_cast<void*>(item->value);
            bool set = method == KxRM_SET;
            switch (item->tag) {
            case aD:
                if (set)
                    u->d = *static_cast<double*>(a);
                else
                    memcpy(a, &u->d, 8);
                break;
            case aCs:
                if (set)
                    memcpy(u->cs, a, sizeof u->cs);
                else
                    memcpy(a, u->cs, sizeof u->cs);
                break;
            case aI:
                if (set)
                    u->i = int32_t(item->value);
                else
                    memcpy(a, &u->i, 4);
                break;
            default:
                if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            }
        }
        return result;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t inputDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl != obj && (method == kiMth || method == kiBeginMth || method == kiEndMth)) {
        heard().inputCalls.push_back(method);
        if (method == kiMth && args) *static_cast<double*>(args) = 42.0;
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class TTagAnimTest : public KfrTest {
  protected:
    void SetUp() override {
        KfrTest::SetUp();
        heard() = Heard();
        ASSERT_EQ(KxRegisterAcPointClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_TTAG, animClass, animDispatch, int32_t(sizeof(AnimData)), KxRCA_Name,
                                "ttaganimprobe", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_TTAG, inputClass, inputDispatch, 0, KxRCA_Name, "ttaganiminput", KxTAG_END),
                  nullptr);
        obj_ = KxObjectCreate(animClass, KxRA_Name, "animated", KxTAG_END);
        ASSERT_NE(obj_, nullptr);
        objects_.push_back(obj_);
        u_ = static_cast<AnimData*>(KxInstData(KxClassFind(animClass), obj_));
        u_->d = 3.5;
        for (int k = 0; k < 12; k++)
            u_->cs[k] = 1.0 + k;
    }
    void* keyframer() { return reinterpret_cast<void*>(KxSendMsgA3(obj_, KxTTM_ISANIMATED, 0, 0, nullptr)); }
    // A keyframer whose choreography 0 is of the assigning test class, and further layers as given.
    void* layers(std::initializer_list<uint32_t> classes) {
        void* kf = reinterpret_cast<void*>(KxSendMsgA3(obj_, KxTTM_ALLOCANDGETKEYFRAMER, 0, 0, nullptr));
        for (uint32_t c : classes) {
            int32_t n = 0;
            KxGetAttrs(kf, KxCHRYA_Count, &n, KxTAG_END);
            KxSendMsgA3(kf, KxCHRYM_NEWCHOREOGRAPHY, c, n, const_cast<char*>("layer"));
        }
        return kf;
    }
    static void* chorObjOf(void* kf, void* record, int32_t c) {
        return reinterpret_cast<void*>(
            KxSendMsgA3(kf, KxKFRMM_GETCHOROBJ, reinterpret_cast<intptr_t>(record), 0, KxArgWord(c)));
    }
    int64_t animate(uint32_t tag, int64_t force = 0) {
        return KxSendMsg2(obj_, KxTTM_ANIMATETAG, force, KxTTA_AniTag, tag, KxTAG_END);
    }
    void* obj_ = nullptr;
    AnimData* u_ = nullptr;
};

TEST_F(TTagAnimTest, NonAnimatableOrUnrecordedAttributesAreLeftAlone) {
    KxSendMsgA3(obj_, KxTTM_ANIMRECORD, 0, 0, KxArgWord(1));
    EXPECT_EQ(animate(aI), 0);
    EXPECT_EQ(keyframer(), nullptr) << "no keyframer for a non-animatable attribute";
    KxSendMsgA3(obj_, KxTTM_ANIMRECORD, 0, 0, KxArgWord(0));
    EXPECT_EQ(animate(aD), 0) << "recording is off";
    EXPECT_EQ(KxSendMsgA3(obj_, KxTTM_ISANIMSENSITIVE, 0, 0, nullptr), 0);
    KxSendMsgA3(obj_, KxTTM_ANIMRECORD, 0, 0, KxArgWord(1));
    EXPECT_EQ(KxSendMsgA3(obj_, KxTTM_ISANIMSENSITIVE, 0, 0, nullptr), 1);
}

TEST_F(TTagAnimTest, ValueLayerMakesAKeyframeChoreography) {
    KxSendMsgA3(obj_, KxTTM_ANIMRECORD, 0, 0, KxArgWord(1));
    void* kf = layers({assignClass});
    auto* r = reinterpret_cast<KxKeyframeTagRecord*>(animate(aD));
    ASSERT_NE(r, nullptr);
    int32_t count = 0, active = -1;
    KxGetAttrs(kf, KxCHRYA_Count, &count, KxCHRYA_Active, &active, KxTAG_END);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(KxSendMsgA3(kf, KxCHRYM_GETCLID, 0, 0, KxArgWord(1)), KxCLID_ACKEYFR);
    std::string name = reinterpret_cast<const char*>(KxSendMsgA3(kf, KxCHRYM_GETCHORNAME, 0, 0, KxArgWord(1)));
    EXPECT_EQ(name.rfind("keyfr", 0), 0u) << name;
    void* o1 = chorObjOf(kf, r, 1);
    ASSERT_NE(o1, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(o1, KxCLID_ACKEYFR));
    void* o0 = chorObjOf(kf, r, 0);
    ASSERT_NE(o0, nullptr);
    EXPECT_DOUBLE_EQ(acData(o0)->value, 3.5) << "choreography 0 holds the starting value";
    EXPECT_EQ(reinterpret_cast<KxKeyframeTagRecord*>(KxSendMsgA3(obj_, KxTTM_NEWANIMTAG, aD, 0, KxArgWord(-1))), r);
}

// The starting value of a plain attribute holds the whole value, here twelve doubles (it was read into
// 32 bytes).
TEST_F(TTagAnimTest, KeyLayerGetsTheWholeStartingValue) {
    KxSendMsgA3(obj_, KxTTM_ANIMRECORD, 0, 0, KxArgWord(1));
    void* kf = layers({assignClass, addClass});
    auto* r = reinterpret_cast<KxKeyframeTagRecord*>(animate(aCs));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->numVals, 1);
    EXPECT_EQ(r->arraySkip, 96);
    EXPECT_TRUE(r->tagFlags & KxKFRF_BYVALUE);
    int32_t count = 0;
    KxGetAttrs(kf, KxCHRYA_Count, &count, KxTAG_END);
    EXPECT_EQ(count, 2) << "the key layer records it";
    void* o1 = chorObjOf(kf, r, 1);
    ASSERT_NE(o1, nullptr);
    EXPECT_EQ(acData(o1)->origSets, 1);
    double got[12];
    memcpy(got, acData(o1)->lastBytes, sizeof got);
    for (int k = 0; k < 12; k++)
        EXPECT_EQ(got[k], 1.0 + k) << k;
}

TEST_F(TTagAnimTest, PrepareWithoutRecordingTouchesOnlyAnimatedAttributes) {
    void* kf = layers({assignClass});
    EXPECT_EQ(KxSendMsgA3(obj_, KxTTM_PREPANIMATEDTAG, 0, 0, KxArgWord(aD)), 0);
    auto* r = reinterpret_cast<void*>(KxSendMsgA3(obj_, KxTTM_NEWANIMTAG, aD, 0, KxArgWord(-1)));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(KxSendMsgA3(obj_, KxTTM_PREPANIMATEDTAG, 0, 0, KxArgWord(aD)), reinterpret_cast<intptr_t>(r));
    EXPECT_NE(chorObjOf(kf, r, 0), nullptr) << "the value layer gets an object for it";
}

TEST_F(TTagAnimTest, ChoreographyAttributesAreIndexedByChoreography) {
    int32_t flag = 7;
    EXPECT_EQ(KxGetIndexedAttr(obj_, KxTTA_ChoreographyPeriodic, 0, &flag), KxTTA_ChoreographyPeriodic);
    EXPECT_EQ(flag, 7) << "nothing written without a keyframer";
    void* kf = layers({assignClass, addClass, addClass});
    double f = 2.5;
    EXPECT_EQ(KxSetIndexedAttr(obj_, KxTTA_ChoreographyFrequency, 2, reinterpret_cast<intptr_t>(&f)), 0);
    double back = 0;
    KxSendMsgA3(kf, KxCHRYM_GETFREQUENCY, 2, 0, &back);
    EXPECT_DOUBLE_EQ(back, 2.5);
    ASSERT_FALSE(heard().prepared.empty());
    EXPECT_EQ(heard().prepared.back(), (std::pair<uint32_t, int64_t>{KxTTA_ChoreographyFrequency, 2}));
    KxSetIndexedAttr(obj_, KxTTA_ChoreographyPeriodic, 1, 1);
    EXPECT_EQ(KxGetIndexedAttr(obj_, KxTTA_ChoreographyPeriodic, 1, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(KxGetIndexedAttr(obj_, KxTTA_ChoreographyPeriodic, 2, &flag), 0);
    EXPECT_EQ(flag, 0);
}

TEST_F(TTagAnimTest, WeightsAreNamedAndListedByChoreography) {
    char buffer[256] = "x";
    EXPECT_EQ(KxSendMsgA3(obj_, KxRM_NAMEFORINDEXEDTAG, KxTTA_ChoreographyWeight, 1, buffer), 0);
    void* kf = layers({assignClass, addClass, addClass, addClass});
    std::string c1 = reinterpret_cast<const char*>(KxSendMsgA3(kf, KxCHRYM_GETCHORNAME, 0, 0, KxArgWord(1)));
    struct Case {
        int32_t index;
        std::string name;
    } cases[] = {{1, c1 + "Weight"}, {-1, "nullWeight"}, {4, "nullWeight"}};
    for (const Case& c : cases) {
        ASSERT_NE(KxSendMsgA3(obj_, KxRM_NAMEFORINDEXEDTAG, KxTTA_ChoreographyWeight, c.index, buffer), 0);
        EXPECT_EQ(std::string(buffer), c.name) << c.index;
    }
    ASSERT_NE(KxSendMsgA3(obj_, KxRM_NAMEFORTAG, KxTTA_ChoreographyWeight, 0, buffer), 0);
    EXPECT_EQ(std::string(buffer), "ChorWeight");
    KxTagDescr descr;
    EXPECT_EQ(KxSendMsgA3(obj_, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>(c1.c_str()), 0, &descr), 1);
    EXPECT_EQ(descr.tag, KxTTA_ChoreographyWeight);
    EXPECT_EQ(descr.index, 1);
    EXPECT_EQ(descr.flags, 0x22);
    struct ListCase {
        int32_t current;
        std::vector<int32_t> listed;
    } lists[] = {{0, {}}, {3, {1, 2, 3}}};
    for (const ListCase& c : lists) {
        KxSetAttrs(kf, KxCHRYA_Active, c.current, KxTAG_END);
        KxList list;
        KxNewList(&list);
        KxSendMsgA3(obj_, KxRM_MAKETAGLIST, 0, 0, &list);
        std::vector<int32_t> weights;
        for (KxNode* n = list.head; n->succ; n = n->succ) {
            auto* table = *reinterpret_cast<KxTagDescr**>(reinterpret_cast<uint8_t*>(n) + sizeof(KxNode));
            for (KxTagDescr* t = table; t && t->tag; t++)
                if (t->tag == KxTTA_ChoreographyWeight) weights.push_back(t->index);
        }
        KxSendMsgA3(obj_, KxRM_FREETAGLIST, 0, 0, &list);
        EXPECT_EQ(weights, c.listed) << c.current;
    }
}

TEST_F(TTagAnimTest, ManagedAttributeHearsBeginValueAndEndOfEachEvaluation) {
    void* input = KxObjectCreate(inputClass, KxTAG_END);
    ASSERT_NE(input, nullptr);
    KxSendMsgA3(input, KxRM_REF, 0, 0, nullptr);
    void* kf = layers({assignClass});
    auto* r = reinterpret_cast<void*>(
        KxSendMsg(obj_, KxTTM_MANAGETAG, KxTTA_AniClid, KxCLID_ACPOINT, KxTTA_AniName, "pt", KxTTA_AniTag, aD,
                  KxTTA_KiObj, input, KxTTA_KiMth, kiMth, KxTTA_KiBeginMth, kiBeginMth, KxTTA_KiEndMth, kiEndMth,
                  KxTAG_END));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(KxSendMsg(obj_, KxTTM_ISMANAGED, KxTTA_AniClid, KxCLID_ACPOINT, KxTTA_AniTag, aD, KxTAG_END), 1);
    EXPECT_EQ(KxSendMsg(obj_, KxTTM_ISMANAGED, KxTTA_AniClid, KxCLID_ACKEYFR, KxTTA_AniTag, aD, KxTAG_END), 0);
    heard().inputCalls.clear();
    ASSERT_EQ(KxSendMsgA3(kf, KxKFRMM_RECALCTAG, 0, -1, nullptr), 1);
    EXPECT_EQ(heard().inputCalls, (std::vector<uint32_t>{kiBeginMth, kiMth, kiEndMth}));
    EXPECT_DOUBLE_EQ(u_->d, 42.0);
    forget(obj_);
    KxObjectDelete(obj_);
    KxObjectDelete(input);
}

} // namespace
} // namespace kfrtest
