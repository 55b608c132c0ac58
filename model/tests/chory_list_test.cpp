// The choreography list: adding, deleting, copying, moving, renaming, flags and the kind brackets.
#include <cstring>

#include "chory_fixture.h"
#include "kx/kxslctblids.h"
#include "kx/kxttag.h"

namespace {
using Chory = ChoryTest;

TEST_F(Chory, StartsEmpty) {
    EXPECT_EQ(Data()->count, 0);
    EXPECT_EQ(Data()->current, -1);
    EXPECT_EQ(Data()->entries, nullptr);
    int32_t active = 0;
    KxGetAttrs(list_, KxCHRYA_Active, &active, KxTAG_END);
    EXPECT_EQ(active, -1);
}

TEST_F(Chory, ThreeAdditionsWithoutNames) {
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(Add(), 1);
    EXPECT_EQ(Names(), "chor0,chor1,chor2");
    EXPECT_EQ(Data()->current, 2);
    EXPECT_EQ(Data()->names[3], nullptr);
    int32_t count = 0;
    KxGetAttrs(list_, KxCHRYA_Count, &count, KxTAG_END);
    EXPECT_EQ(count, 3);
}

TEST_F(Chory, NewEntryDefaults) {
    ASSERT_EQ(Add("init", -1, 2307), 1);
    ASSERT_EQ(Add("keyfr", -1, 2308), 1);
    EXPECT_EQ(Names(), "init0,keyfr1");
    const KxChorEntry& e0 = Data()->entries[0];
    EXPECT_EQ(e0.begin, 0.0);
    EXPECT_EQ(e0.end, 1.0);
    EXPECT_EQ(e0.frequency, 1.0);
    EXPECT_EQ(e0.weight, 1.0);
    EXPECT_EQ(e0.phase, 0.0);
    EXPECT_EQ(e0.flags, 0x82);
    EXPECT_EQ(e0.kind, 2307);
    EXPECT_EQ(Data()->entries[1].flags, 0x8A); // show curve once the current index is above 0
    EXPECT_EQ(Data()->entries[1].kind, 2308);
}

TEST_F(Chory, AddingAtAPositionMovesTheLaterEntries) {
    Add("a");
    Add("b");
    Data()->entries[1].phase = 0.5;
    ASSERT_EQ(Add("c", 1), 1);
    EXPECT_EQ(Names(), "a0,c2,b1");
    EXPECT_EQ(Data()->entries[2].phase, 0.5);
    ASSERT_EQ(Add("d", 99), 1); // beyond the count: at the end
    EXPECT_EQ(Names(), "a0,c2,b1,d3");
    EXPECT_EQ(Data()->current, 3);
}

TEST_F(Chory, DeletingKeepsOrAdjustsCurrent) {
    for (int i = 0; i < 3; i++)
        Add();
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_DELCHOREOGRAPHY, 0, 0, Word(2)), 1);
    EXPECT_EQ(Data()->current, 1);
    EXPECT_EQ(Names(), "chor0,chor1");

    KxObjectDelete(list_);
    list_ = KxObjectCreate(KxCLID_CHOREOGRAPHY, KxTAG_END);
    for (int i = 0; i < 3; i++)
        Add();
    KxSetAttrs(list_, KxCHRYA_Active, 1, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_DELCHOREOGRAPHY, 0, 0, Word(0)), 1);
    EXPECT_EQ(Data()->current, 1);
    EXPECT_EQ(Name(1), "chor2");
    EXPECT_EQ(Data()->names[2], nullptr);

    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_DELCHOREOGRAPHY, 0, 0, Word(2)), 0);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_DELCHOREOGRAPHY, 0, 0, Word(-1)), 0);
    KxSendMsgA3(list_, KxCHRYM_DELCHOREOGRAPHY, 0, 0, Word(0));
    KxSendMsgA3(list_, KxCHRYM_DELCHOREOGRAPHY, 0, 0, Word(0));
    EXPECT_EQ(Data()->count, 0);
    EXPECT_EQ(Data()->current, -1);
    EXPECT_EQ(Data()->entries, nullptr);
    EXPECT_EQ(Data()->names, nullptr);
    ASSERT_EQ(Add(), 1); // and the list still grows
    EXPECT_EQ(Names(), "chor0");
}

TEST_F(Chory, CopyTakesTheTimingOfTheSource) {
    for (int i = 0; i < 3; i++)
        Add();
    Timing(2, 0.25, 0.75, 3.0, 0.125);
    Data()->entries[2].weight = 0.5;
    Data()->entries[2].kind = 2312;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_COPYCHOREOGRAPHY, 2, 0, Word(0)), 1);
    EXPECT_EQ(Names(), "copy_of_chor23,chor0,chor1,chor2");
    const KxChorEntry& e = Data()->entries[0];
    EXPECT_EQ(e.begin, 0.25);
    EXPECT_EQ(e.end, 0.75);
    EXPECT_EQ(e.frequency, 3.0);
    EXPECT_EQ(e.phase, 0.125);
    EXPECT_EQ(e.weight, 0.5);
    EXPECT_EQ(e.kind, 2312);
    EXPECT_EQ(e.flags, 0x8A);
    EXPECT_EQ(Data()->current, 3);
}

// A source that names no entry is refused instead of read past the entries.
TEST_F(Chory, CopyOfNoEntryIsRefused) {
    for (int i = 0; i < 3; i++)
        Add();
    // current is 2 (the last), so a negative source means 3.
    for (int32_t source : {-1, 3, 100}) {
        ReportCapture report;
        EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_COPYCHOREOGRAPHY, source, 0, Word(0)), 0) << source;
        EXPECT_NE(report.text().find("copy of choreography"), std::string::npos) << source;
        EXPECT_EQ(Data()->count, 3) << source;
    }
    KxSetAttrs(list_, KxCHRYA_Active, 0, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_COPYCHOREOGRAPHY, -1, 0, Word(-1)), 1); // source 1
    EXPECT_EQ(Name(1), "copy_of_chor13");
}

// Out of range answers 0 and changes nothing.
TEST_F(Chory, IndexedMessagesRefuseOutOfRange) {
    Add();
    Add();
    int kindCalls = 0;
    (void)kindCalls;
    for (int32_t i : {-1, 2, 40000}) {
        EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_RENAME, i, 0, const_cast<char*>("x")), 0) << i;
        EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_CHORBEGIN, i, 0, nullptr), 0) << i;
        EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_CHOREND, i, 0, nullptr), 0) << i;
        double v = 5;
        EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_SETFREQUENCY, i, 0, &v), 0) << i;
        EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_SETPHASE, i, 0, &v), 0) << i;
        EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_SETACTIVE, i, 0, Word(0)), 0) << i;
        EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_MOVE, i, 0, Word(0)), 0) << i;
        EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_MOVE, 0, 0, Word(i)), 0) << i;
    }
    EXPECT_EQ(Names(), "chor0,chor1");
    EXPECT_EQ(Data()->entries[0].flags, 0x82);
}

TEST_F(Chory, GettersOutOfRange) {
    for (int i = 0; i < 3; i++)
        Add();
    double w = 0;
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_GETACTIVE, 0, 0, Word(7)), 1);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_GETWEIGHT, 7, 0, &w), 0);
    EXPECT_EQ(w, 1.0);
    w = 9;
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_GETPHASE, 7, 0, &w), 0);
    EXPECT_EQ(w, 0.0);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_GETHIDDEN, 0, 0, Word(7)), 1);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_GETPERIODIC, 0, 0, Word(7)), 0);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_GETCLID, 0, 0, Word(7)), 0);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_GETCHORNAME, 0, 0, Word(7)), 0);
}

TEST_F(Chory, FlagMessages) {
    Add();
    Add();
    struct Case {
        uint32_t set, get;
        int32_t bit;
        int64_t answerWhenSet;
    };
    const Case cases[] = {
        {KxCHRYM_SETACTIVE, KxCHRYM_GETACTIVE, 0x2, 1},
        {KxCHRYM_SETPERIODIC, KxCHRYM_GETPERIODIC, 0x4, 4},
        {KxCHRYM_SETOPEN, KxCHRYM_GETOPEN, 0x1, 1},
        {KxCHRYM_SETSHOWCURVE, KxCHRYM_GETSHOWCURVE, 0x8, 1},
        {KxCHRYM_SETCURVEACTIVE, KxCHRYM_GETCURVEACTIVE, 0x10, 1},
        {KxCHRYM_SETSHOWLARGECURVE, KxCHRYM_GETSHOWLARGECURVE, 0x20, 1},
        {KxCHRYM_SETHIDDEN, KxCHRYM_GETHIDDEN, 0x40, 1},
        {KxCHRYM_SETPARENTSENSITIVE, KxCHRYM_GETPARENTSENSITIVE, 0x80, 128},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(KxSendMsgA3(list_, k.set, 1, 0, Word(1)), 1) << k.bit;
        EXPECT_EQ(KxSendMsgA3(list_, k.get, 0, 0, Word(1)), k.answerWhenSet) << k.bit;
        EXPECT_TRUE(Data()->entries[1].flags & k.bit) << k.bit;
        ASSERT_EQ(KxSendMsgA3(list_, k.set, 1, 0, Word(0)), 1) << k.bit;
        EXPECT_EQ(KxSendMsgA3(list_, k.get, 0, 0, Word(1)), 0) << k.bit;
    }
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_SETOPENALL, 0, 0, Word(1)), 1);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_SETSHOWALLCURVES, 0, 0, Word(1)), 1);
    EXPECT_EQ(Data()->entries[0].flags & 0x9, 0x9);
    EXPECT_EQ(Data()->entries[1].flags & 0x9, 0x9);
}

TEST_F(Chory, ValuesKindsNamesAndMoves) {
    for (int i = 0; i < 4; i++)
        Add();
    double f = 2.5, out = 0;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_SETFREQUENCY, 1, 0, &f), 1);
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_GETFREQUENCY, 1, 0, &out), 1);
    EXPECT_EQ(out, 2.5);
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_SETCLID, -1, 0, Word(2308)), 1);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_GETCLID, 0, 0, Word(3)), 2308);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_GETCLID, 0, 0, Word(-1)), 2308);
    EXPECT_EQ(Name(-1), "chor3");
    int32_t at = -1;
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_NAMETOORDNUM, reinterpret_cast<intptr_t>("chor2"), 0, &at), 1);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_NAMETOORDNUM, reinterpret_cast<intptr_t>("chor"), 0, &at), 0);
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_RENAME, 2, 0, const_cast<char*>("walk")), 1);
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_MOVE, 0, 0, Word(2)), 1);
    EXPECT_EQ(Names(), "chor1,walk,chor0,chor3");
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_MOVE, 3, 0, Word(0)), 1);
    EXPECT_EQ(Names(), "chor3,chor1,walk,chor0");
    EXPECT_EQ(Data()->current, 3);
}

TEST_F(Chory, UpAndDown) {
    for (int i = 0; i < 3; i++)
        Add();
    EXPECT_EQ(KxSendMsg(list_, KxCHRYM_DOWN), 0);
    EXPECT_EQ(KxSendMsg(list_, KxCHRYM_UP), 1);
    EXPECT_EQ(Data()->current, 1);
    EXPECT_EQ(KxSendMsg(list_, KxCHRYM_UP), 1);
    EXPECT_EQ(KxSendMsg(list_, KxCHRYM_UP), 0);
    EXPECT_EQ(Data()->current, 0);
    EXPECT_EQ(KxSendMsg(list_, KxCHRYM_DOWN), 1);
    EXPECT_EQ(Data()->current, 1);
}

TEST_F(Chory, ParentAndSelection) {
    int owner = 0;
    void* other = KxObjectCreate(KxCLID_CHOREOGRAPHY, KxCHRYA_Parent, &owner, KxTAG_END);
    ASSERT_NE(other, nullptr);
    extra_.push_back(other);
    void* parent = nullptr;
    KxGetAttrs(other, KxSLCTBLA_Manager, &parent, KxTAG_END);
    EXPECT_EQ(parent, &owner);
    KxSetAttrs(list_, KxSLCTBLA_Manager, &owner, KxTAG_END);
    EXPECT_EQ(Data()->parent, &owner);
    EXPECT_EQ(KxSendMsgA3(list_, KxSLCTBLM_SELECT, 0, 0, Word(1)), reinterpret_cast<intptr_t>(list_));
    EXPECT_EQ(KxSendMsg(list_, KxSLCTBLM_ISSELECTED), 1);
    KxSendMsgA3(list_, KxSLCTBLM_SELECT, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsg(list_, KxSLCTBLM_ISSELECTED), 0);
}

TEST_F(Chory, ExchangeAndReplaceBetweenLists) {
    Add("a");
    Add("b");
    void* other = KxObjectCreate(KxCLID_CHOREOGRAPHY, KxTAG_END);
    ASSERT_NE(other, nullptr);
    extra_.push_back(other);
    ASSERT_EQ(KxSendMsgA3(other, KxCHRYM_NEWCHOREOGRAPHY, 2308, -1, const_cast<char*>("x")), 1);
    Data(other)->entries[0].phase = 0.75;
    KxSetAttrs(list_, KxCHRYA_Active, 0, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_EXCHANGECHOREOGRAPHY, 0, 0, other), 1);
    EXPECT_EQ(Names(), "a0,x0,b1");
    EXPECT_EQ(Data()->entries[1].phase, 0.75);
    EXPECT_EQ(Data()->entries[1].kind, 2308);
    EXPECT_EQ(Data()->current, 1);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_EXCHANGECHOREOGRAPHY, 1, 0, other), 0);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_EXCHANGECHOREOGRAPHY, -1, 0, other), 0);
    EXPECT_EQ(Data()->count, 3);

    Data()->entries[2].end = 4.0;
    ASSERT_EQ(KxSendMsgA3(list_, KxCHRYM_REPLACECHOREOGRAPHY, 2, reinterpret_cast<intptr_t>(other), Word(0)),
              1);
    EXPECT_EQ(Names(other), "b1");
    EXPECT_EQ(Data(other)->entries[0].end, 4.0);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_REPLACECHOREOGRAPHY, 2, reinterpret_cast<intptr_t>(other), Word(1)),
              0);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_REPLACECHOREOGRAPHY, 3, reinterpret_cast<intptr_t>(other), Word(0)),
              0);
}

TEST_F(Chory, CopyOfTheObjectOwnsItsArrays) {
    Add("a");
    Add();
    KxSendMsgA3(list_, KxCHRYM_RENAME, 1, 0, nullptr);
    void* copy = reinterpret_cast<void*>(KxSendMsg(list_, KxRM_COPY));
    ASSERT_NE(copy, nullptr);
    extra_.push_back(copy);
    EXPECT_NE(Data(copy)->entries, Data()->entries);
    EXPECT_NE(Data(copy)->names, Data()->names);
    EXPECT_EQ(Names(copy), "a0,<null>");
    KxSendMsgA3(list_, KxCHRYM_RENAME, 0, 0, const_cast<char*>("changed"));
    Data()->entries[0].phase = 0.5;
    EXPECT_EQ(Name(0, copy), "a0");
    EXPECT_EQ(Data(copy)->entries[0].phase, 0.0);
}

// ---- kind brackets ----

struct ChoryBracket {
    uint32_t method;
    int64_t p1, p2;
    KxMsgArgs args;
};
std::vector<ChoryBracket> choryBrackets;

int64_t choryKindDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxACONSTRCM_CHORBEGIN || method == KxACONSTRCM_CHOREND) {
        choryBrackets.push_back({method, p1, p2, args});
        return 42;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(Chory, BracketsGoToTheKindClass) {
    ASSERT_NE(KxClassCreate(KxCLID_ROOT, 900297, choryKindDispatch, 0, KxRCA_Name, "chorykind",
                            KxRCA_Generation, 1, KxTAG_END),
              nullptr);
    choryBrackets.clear();
    Add(nullptr, -1, 900297);
    Add(nullptr, -1, 0);
    Add(nullptr, -1, 900298); // not a registered class
    int table = 0;
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_CHORBEGIN, 0, 5, &table), 42);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_CHOREND, 0, 6, &table), 42);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_CHORBEGIN, 1, 5, &table), 0);
    EXPECT_EQ(KxSendMsgA3(list_, KxCHRYM_CHORBEGIN, 2, 5, &table), 0);
    ASSERT_EQ(choryBrackets.size(), 2u);
    EXPECT_EQ(choryBrackets[0].method, KxACONSTRCM_CHORBEGIN);
    EXPECT_EQ(choryBrackets[0].p1, 0);
    EXPECT_EQ(choryBrackets[0].p2, 5);
    EXPECT_EQ(choryBrackets[0].args, &table);
    EXPECT_EQ(choryBrackets[1].method, KxACONSTRCM_CHOREND);
}

TEST_F(Chory, KeyframerMessagesAnswerZero) {
    Add();
    EXPECT_EQ(KxSendMsg(list_, KxCHRYM_GETCURVE), 0);
    EXPECT_EQ(KxSendMsg(list_, KxCHRYM_GETTIMEKEYS), 0);
}
} // namespace

namespace {
// The real registration comes with the time-tag classes.
TEST(ChoryRegistration, ComesWithTheTimeTagClasses) {
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(KxRegisterTTagClass(app), 1);
    KxClass* cl = KxClassFind(KxCLID_CHOREOGRAPHY);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxchory");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_MODEL);
    EXPECT_EQ(cl->version, KxCHORY_VERSION);
    EXPECT_EQ(cl->ownSize, int32_t(sizeof(KxChorData)));
    EXPECT_EQ(cl->hdr.dispatcher, &KxChoryDispatcher);
    void* list = KxObjectCreate(KxCLID_CHOREOGRAPHY, KxTAG_END);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(KxSendMsgA3(list, KxCHRYM_NEWCHOREOGRAPHY, 0, -1, nullptr), 1);
    KxObjectDelete(list);
    KxAppDelete(app);
}
} // namespace
