// Time-tagged objects: typed tags of every letter, string slots, single-value messages, change notices
// of new user attributes, copies and sub-attributes.
#include <cstring>

#include "kx/kxmath.h"
#include "kx/kxslctblids.h"
#include "ttag_fixture.h"

namespace ttagtest {
namespace {

constexpr uint32_t tA = KxTypedTag('A', 'a' << 16 | 'a' << 8 | 'a');
constexpr uint32_t tI = KxTypedTag('I', 'i' << 16 | 'n' << 8 | 't');
constexpr uint32_t tF = KxTypedTag('F', 'f' << 16 | 'l' << 8 | 't');
constexpr uint32_t tC = KxTypedTag('C', 'c' << 16 | 'o' << 8 | 'l');
constexpr uint32_t tD = KxTypedTag('D', 'd' << 16 | 'i' << 8 | 'r');
constexpr uint32_t tP = KxTypedTag('P', 'p' << 16 | 'n' << 8 | 't');
constexpr uint32_t tV = KxTypedTag('V', 'v' << 16 | 'e' << 8 | 'c');
constexpr uint32_t tM = KxTypedTag('M', 'm' << 16 | 'a' << 8 | 't');
constexpr uint32_t tS = KxTypedTag('S', 's' << 16 | 't' << 8 | 'r');
constexpr uint32_t tX = KxTypedTag('X', 'a' << 16 | 'x' << 8 | 's');
constexpr uint32_t tY = KxTypedTag('Y', 'c' << 16 | 's' << 8 | 'y');

struct Letter {
    uint32_t tag;
    int32_t doubles; // 0: not a double value
};
const Letter doubleLetters[] = {{tF, 1}, {tC, 3}, {tD, 3}, {tP, 3}, {tV, 3}, {tX, 6}, {tY, 12}, {tM, 16}};

TEST_F(TTagTest, NewObjectIsEnabledAndRecordsOnlySelected) {
    void* o = make();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(data(o)->flags, TTF_ENABLED | TTF_RECORDSELECTED);
    EXPECT_EQ(data(o)->tags, nullptr);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_ISENABLED, 0, 0, nullptr), 1);
}

TEST_F(TTagTest, CreationKeepsOneTypedTagOfEveryLetter) {
    double values[16];
    for (int i = 0; i < 16; i++)
        values[i] = 1.5 + i;
    int marker = 0;
    void* o = make(tA, &marker, tI, 42, tF, values, tC, values, tD, values, tP, values, tV, values, tM,
                   values, tS, "hello", tX, values, tY, values);
    ASSERT_NE(o, nullptr);
    void* a = nullptr;
    int32_t i = 0;
    const char* s = nullptr;
    EXPECT_EQ(KxGetAttrs(o, tA, &a, tI, &i, tS, &s, KxTAG_END), 0);
    EXPECT_EQ(a, &marker);
    EXPECT_EQ(i, 42);
    EXPECT_STREQ(s, "hello");
    for (const Letter& l : doubleLetters) {
        double got[16] = {};
        EXPECT_EQ(KxGetAttrs(o, l.tag, got, KxTAG_END), 0);
        for (int k = 0; k < l.doubles; k++)
            EXPECT_EQ(got[k], values[k]) << char(l.tag >> 24) << k;
    }
    // One entry each: sizes 16 + 8 + 16 + 4 * 32 + 136 + 16 + 56 + 104 and the end.
    EXPECT_EQ(data(o)->tagsSize, 16 + 8 + 16 + 4 * 32 + 136 + 16 + 56 + 104 + 16);
}

TEST_F(TTagTest, StringSlotGrowsMovesLaterEntriesAndIsKept) {
    void* o = make(tS, "abc", tI, 7);
    ASSERT_NE(o, nullptr);
    int32_t before = data(o)->tagsSize;
    auto* entry = reinterpret_cast<uint8_t*>(
        KxSendMsgA3(o, KxTTM_FINDTAG, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(tS))));
    int32_t slot;
    memcpy(&slot, entry + 4, 4);
    EXPECT_EQ(slot, 8);

    KxSetAttrs(o, tS, "eight ch", KxTAG_END);
    entry = reinterpret_cast<uint8_t*>(
        KxSendMsgA3(o, KxTTM_FINDTAG, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(tS))));
    memcpy(&slot, entry + 4, 4);
    EXPECT_EQ(slot, 16);
    EXPECT_EQ(data(o)->tagsSize, before + 8);
    int32_t i = 0;
    KxGetAttrs(o, tI, &i, KxTAG_END);
    EXPECT_EQ(i, 7) << "the entry behind the string moved with it";

    KxSetAttrs(o, tS, "x", KxTAG_END);
    entry = reinterpret_cast<uint8_t*>(
        KxSendMsgA3(o, KxTTM_FINDTAG, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(tS))));
    memcpy(&slot, entry + 4, 4);
    EXPECT_EQ(slot, 16);
    const char* s = nullptr;
    KxGetAttrs(o, tS, &s, KxTAG_END);
    EXPECT_STREQ(s, "x");
}

TEST_F(TTagTest, ScriptFlagFollowsTheScriptText) {
    void* o = make();
    KxSetAttrs(o, KxTTA_Script, "run", KxTAG_END);
    EXPECT_TRUE(data(o)->flags & TTF_SCRIPT);
    KxSetAttrs(o, KxTTA_Script, "", KxTAG_END);
    EXPECT_FALSE(data(o)->flags & TTF_SCRIPT);
    KxSendMsgA3(o, KxTTM_SETTAGVALUE, KxTTA_Script, 0, const_cast<char*>("again"));
    EXPECT_TRUE(data(o)->flags & TTF_SCRIPT);
}

TEST_F(TTagTest, MissingScriptReadsEmptyAndMissingUserTagIsLeftAlone) {
    void* o = make();
    const char* s = nullptr;
    int32_t clid = -1, user = 99;
    KxTagItem list[] = {{KxTTA_Script, 0, reinterpret_cast<intptr_t>(&s)},
                        {KxTTA_ScriptClid, 0, reinterpret_cast<intptr_t>(&clid)},
                        {tI, 0, reinterpret_cast<intptr_t>(&user)},
                        {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxGetAttrsA(o, list), reinterpret_cast<intptr_t>(&list[2]));
    EXPECT_STREQ(s, "");
    EXPECT_EQ(clid, 0);
    EXPECT_EQ(user, 99);
}

TEST_F(TTagTest, TextMessagesTakeTheLetterOfTheText) {
    void* o = make();
    EXPECT_EQ(
        KxSendMsgA3(o, KxTTM_SETFTAG, reinterpret_cast<intptr_t>("Iabc"), 0, reinterpret_cast<KxMsgArgs>(5)),
        0);
    int32_t v = 0;
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_GETITAG, reinterpret_cast<intptr_t>("Iabc"), 0, &v), 1);
    EXPECT_EQ(v, 5);
    int32_t untouched = 77;
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_GETITAG, reinterpret_cast<intptr_t>("Iab"), 0, &untouched), 0);
    EXPECT_EQ(untouched, 77);
}

TEST_F(TTagTest, TimeCannotBeSetAsATagValue) {
    void* o = make();
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_SETTAGVALUE, KxTTA_Time, 0, nullptr), reinterpret_cast<intptr_t>(o));
    EXPECT_TRUE(sawError("Time can't be set"));
}

TEST_F(TTagTest, UnsupportedLetterIsReportedAndLeavesTheBlock) {
    void* o = make(tI, 1);
    int32_t size = data(o)->tagsSize;
    uint32_t bad = KxTypedTag('B', 'b' << 16 | 'a' << 8 | 'd');
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_SETTAGVALUE, bad, 0, nullptr), int64_t(bad));
    EXPECT_TRUE(sawError("Not supported tag B"));
    EXPECT_EQ(data(o)->tagsSize, size);
}

TEST_F(TTagTest, AnyTypedIdIsTheObjectsTag) {
    void* o = make();
    EXPECT_EQ(KxSendMsgA3(o, KxRM_ISYOURTAG, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(tV))), 1);
}

TEST_F(TTagTest, NewUserAttributeOnPlainSetSendsPrepChangedAndOneMore) {
    void* o = make();
    seen().probeMethods.clear();
    double v = 2.5;
    KxSetAttrs(o, tF, &v, KxTAG_END);
    std::vector<uint32_t> expected = {KxTTM_PREPANIMTAG, KxTTM_CHANGEANIMATEDTAGVALUE, KxMM_CHANGED,
                                      KxTTM_CHANGEANIMATEDTAGVALUE};
    std::vector<uint32_t> got;
    for (uint32_t m : seen().probeMethods)
        if (m != KxTTM_EXECUTE) got.push_back(m);
    EXPECT_EQ(got, expected);
}

TEST_F(TTagTest, NewUserAttributeAtCreationSendsNoSecondChange) {
    double v = 2.5;
    void* o = make(tF, &v);
    ASSERT_NE(o, nullptr);
    std::vector<uint32_t> expected = {KxTTM_PREPANIMTAG, KxTTM_CHANGEANIMATEDTAGVALUE, KxMM_CHANGED};
    EXPECT_EQ(seen().probeMethods, expected);
}

TEST_F(TTagTest, ChangeTagFromIntegerToDoubleGrowsAndZeroes) {
    void* o = make(tI, 5);
    int32_t size = data(o)->tagsSize;
    uint32_t newTag = KxTypedTag('F', 'i' << 16 | 'n' << 8 | 't');
    KxSendMsg(o, KxTTM_CHANGETAG, KxTTA_OldTag, tI, KxTTA_NewTag, newTag, KxTAG_END);
    EXPECT_EQ(data(o)->tagsSize, size + 8);
    double d = 1;
    EXPECT_EQ(KxGetAttrs(o, newTag, &d, KxTAG_END), 0);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_DELETETAG, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(newTag))), 1);
    EXPECT_EQ(data(o)->tags, nullptr);
    EXPECT_EQ(data(o)->tagsSize, 0);
}

TEST_F(TTagTest, CopyIsDisabledAndOwnsItsBlock) {
    void* o = make(tI, 3, tS, "text");
    void* c = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(c, nullptr);
    objects_.push_back(c);
    EXPECT_EQ(KxSendMsgA3(c, KxTTM_ISENABLED, 0, 0, nullptr), 0);
    EXPECT_NE(data(c)->tags, data(o)->tags);
    KxSetAttrs(c, tI, 9, KxTAG_END);
    int32_t i = 0;
    KxGetAttrs(o, tI, &i, KxTAG_END);
    EXPECT_EQ(i, 3);
}

TEST_F(TTagTest, NoSaveTagIsRegisteredOnce) {
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERNOSAVETAG, 0, 0,
                               reinterpret_cast<KxMsgArgs>(uintptr_t(tI))),
              1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERNOSAVETAG, 0, 0,
                               reinterpret_cast<KxMsgArgs>(uintptr_t(tI))),
              1);
    // Not written: the stored entry count is 1 (only the end).
    void* o = make(tI, 1);
    ASSERT_TRUE(save(o));
    void* back = load();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(KxSendMsgA3(back, KxTTM_FINDTAG, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(tI))), 0);
}

TEST_F(TTagTest, DependencyTableHoldsAHundredIds) {
    // Registration entered the unique id; 99 more fit, the next is refused.
    for (int i = 0; i < 99; i++)
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERDEPENDENCYTAG, 0, 0,
                                   reinterpret_cast<KxMsgArgs>(uintptr_t(70600 + i))),
                  1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERDEPENDENCYTAG, 0, 0,
                               reinterpret_cast<KxMsgArgs>(uintptr_t(70700))),
              0);
    EXPECT_TRUE(sawError("too many dependency tags"));
}

// A component outside 0..9 is refused; a matrix attribute (16 doubles) is changed without overrunning
// the buffer that holds it.
TEST_F(TTagTest, SubAttributeChecksTheComponentAndHoldsAMatrix) {
    KxMATRIX m;
    KxMxIdentity(&m);
    void* o = make(tM, &m);
    double seven = 7.0;
    for (int64_t bad : {-1, 10, 1000}) {
        seen().errors.clear();
        EXPECT_EQ(KxSendMsgA3(o, KxTTM_SETSUBATTR, tM, bad, &seven), 0);
        EXPECT_TRUE(sawError("out of range"));
    }
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_SETSUBATTR, tM, 9, &seven), 1);
    KxMATRIX got;
    KxGetAttrs(o, tM, &got, KxTAG_END);
    EXPECT_EQ(got.m[9], 7.0);
    EXPECT_EQ(got.m[15], 1.0);
    EXPECT_EQ(got.m[0], 1.0);
}

TEST_F(TTagTest, ForwardingRowsAnswerZeroWithoutAKeyframer) {
    void* o = make();
    for (uint32_t m : {KxTTM_TAGISANIMATED, KxTTM_ISTIMEBASED, KxTTM_GETCHORNAME, KxTTM_GETCHORCLID,
                       KxTTM_GETCHORCOUNT, KxTTM_WEIGHTCHANGED, KxTTM_REMOVETAGANIMATTION, KxTTM_MAPFROMINPUT,
                       KxTTM_MAPTOINPUT, KxTTM_GETORIGVAL})
        EXPECT_EQ(KxSendMsgA3(o, m, 0, 0, nullptr), 0) << m;
    EXPECT_EQ(data(o)->keyframer, nullptr);
    double w = 0;
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_GETWEIGHT, 0, 0, &w), 1);
    EXPECT_EQ(w, 1.0);
    EXPECT_EQ(KxSendMsgA3(o, KxRM_UPDATE, 0, 0, nullptr), 1);
}

TEST_F(TTagTest, NamesComeFromTheClassTableFirst) {
    void* o = make(tI, 1);
    char buffer[64];
    struct Case {
        uint32_t tag;
        const char* name;
    } cases[] = {{KxTTA_UniqueId, "UniqueID"},
                 {KxTTA_ChoreographyWeight, "ChorWeight"},
                 {tI, "int"},
                 {KxTTA_Owner, ""}};
    for (const Case& c : cases) {
        buffer[0] = '?';
        KxSendMsgA3(o, KxRM_NAMEFORTAG, c.tag, 0, buffer);
        EXPECT_STREQ(buffer, c.name);
    }
}

} // namespace
} // namespace ttagtest

namespace ttagtest {
namespace {

TEST_F(TTagTest, ManagerSetByAContainerIsTakenAndTheOwnerAnswers) {
    void* o = make();
    own(o);
    void* level = make();
    EXPECT_EQ(KxSetAttrs(o, KxSLCTBLA_Manager, level, KxTAG_END), 0);
    EXPECT_TRUE(seen().errors.empty());
    void* manager = nullptr;
    KxGetAttrs(o, KxSLCTBLA_Manager, &manager, KxTAG_END);
    EXPECT_EQ(manager, owner());
}

} // namespace
} // namespace ttagtest

namespace ttagtest {
namespace {

TEST_F(TTagTest, ChangeTagResetsTheValueByTheNewLetter) {
    struct Case {
        uint32_t from, to;
        int32_t sizeChange;
        int32_t doubles; // of the new value, checked below
        double first;    // expected first double
    } cases[] = {
        {tI, KxTypedTag('F', 1), 8, 1, 0.0},    {tF, KxTypedTag('V', 1), 16, 3, 0.0},
        {tV, KxTypedTag('X', 1), 24, 6, 0.0},   {tI, KxTypedTag('Y', 1), 96, 12, 0.0},
        {tI, KxTypedTag('M', 1), 128, 16, 1.0}, {tC, KxTypedTag('I', 1), -24, 0, 0.0},
    };
    for (const Case& c : cases) {
        double init[3] = {5, 6, 7};
        void* o = make(c.from, c.from == tI ? int64_t(9) : reinterpret_cast<intptr_t>(init), tS, "behind");
        int32_t size = data(o)->tagsSize;
        KxSendMsg(o, KxTTM_CHANGETAG, KxTTA_OldTag, c.from, KxTTA_NewTag, c.to, KxTAG_END);
        EXPECT_EQ(data(o)->tagsSize, size + c.sizeChange) << std::hex << c.to;
        double got[16];
        memset(got, 0xAB, sizeof(got));
        EXPECT_EQ(KxGetAttrs(o, c.to, got, KxTAG_END), 0);
        if (c.doubles) {
            EXPECT_EQ(got[0], c.first) << std::hex << c.to;
        }
        if (c.to == KxTypedTag('X', 1) || c.to == KxTypedTag('Y', 1)) {
            EXPECT_EQ(got[3], 1.0) << "unit x direction";
        }
        const char* s = nullptr;
        KxGetAttrs(o, tS, &s, KxTAG_END);
        EXPECT_STREQ(s, "behind");
    }
}

TEST_F(TTagTest, ChangeTagToAStringGivesAnEmptyEightByteSlot) {
    void* o = make(tF, nullptr);
    uint32_t to = KxTypedTag('S', 1);
    KxSendMsg(o, KxTTM_CHANGETAG, KxTTA_OldTag, tF, KxTTA_NewTag, to, KxTAG_END);
    const char* s = nullptr;
    KxGetAttrs(o, to, &s, KxTAG_END);
    EXPECT_STREQ(s, "");
    EXPECT_EQ(data(o)->tagsSize, 16 + 16);
}

TEST_F(TTagTest, ChangeTagToAnUnknownLetterIsRefused) {
    void* o = make(tI, 4, tF, nullptr);
    uint32_t bad = KxTypedTag('Q', 1);
    KxSendMsg(o, KxTTM_CHANGETAG, KxTTA_OldTag, tI, KxTTA_NewTag, bad, KxTAG_END);
    EXPECT_TRUE(sawError("Type 81 not supported"));
    int32_t i = 0;
    EXPECT_EQ(KxGetAttrs(o, tI, &i, KxTAG_END), 0);
    EXPECT_EQ(i, 4);
    EXPECT_NE(KxSendMsgA3(o, KxTTM_FINDTAG, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(tF))), 0);
}

TEST_F(TTagTest, OneListSettingANewTagTwiceMakesOneEntry) {
    void* o = make(tI, 1, tI, 2);
    EXPECT_EQ(data(o)->tagsSize, 8 + 16);
    int32_t i = 0;
    KxGetAttrs(o, tI, &i, KxTAG_END);
    EXPECT_EQ(i, 2);
}

int64_t enumSeen[4];
int32_t enumCalls = 0;
int64_t enumTargetDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method != 900703000) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (enumCalls < 4) {
        enumSeen[enumCalls] = p1;
        if (uint32_t(p1) == tM) memcpy(&enumSeen[enumCalls], args, 8);
        if (uint32_t(p1) == tI) enumSeen[enumCalls] = *static_cast<int32_t*>(args);
    }
    return ++enumCalls < 2 ? 1 : 0;
}

TEST_F(TTagTest, EnumPassesEachValueAndStopsOnZero) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, 900703, enumTargetDispatcher, 0, KxRCA_Name, "ttagenum", KxTAG_END),
              nullptr);
    void* target = KxObjectCreate(900703, KxTAG_END);
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[0] = 4.5;
    void* o = make(tM, &m, tI, 12, tF, nullptr);
    enumCalls = 0;
    EXPECT_EQ(KxSendMsgA3(o, KxTTM_ENUM, 900703000, 0, target), 0);
    EXPECT_EQ(enumCalls, 2);
    double first;
    memcpy(&first, &enumSeen[0], 8);
    EXPECT_EQ(first, 4.5);
    EXPECT_EQ(enumSeen[1], 12);
    KxObjectDelete(target);
}

TEST_F(TTagTest, UserAttributesArePublishedByTheirNames) {
    void* o = make(tV, nullptr);
    KxTagDescr descr = {};
    EXPECT_EQ(KxSendMsgA3(o, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("vec"), 0, &descr), 1);
    EXPECT_EQ(descr.tag, tV);
    EXPECT_EQ(descr.type, 10u);
    EXPECT_EQ(KxSendMsgA3(o, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>("Record"), 0, &descr), 1);
    EXPECT_EQ(descr.tag, KxTTA_AnimRecord);
    EXPECT_EQ(descr.type, 17u);
    KxTagDescr found = {};
    EXPECT_EQ(KxSendMsgA3(o, KxRM_FINDTAGDESCR, tV, 0, &found), 1);
    EXPECT_EQ(found.type, 10u);
    EXPECT_EQ(found.flags, 3);
}

TEST_F(TTagTest, UniqueIdChangeIsAnnounced) {
    void* o = make(KxTTA_UniqueId, 5);
    seen().probeMethods.clear();
    KxSetAttrs(o, KxTTA_UniqueId, 6, KxTAG_END);
    EXPECT_EQ(count(KxTTM_TAGIDCHANGED), 1);
}

} // namespace
} // namespace ttagtest
