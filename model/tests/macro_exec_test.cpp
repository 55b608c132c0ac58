// The macro executor: sending through targets, argument mapping, recording and its states, targets and
// their stored states.
#include <cstring>

#include "kx/kxslctblids.h"
#include "kx/kxttag.h"
#include "macro_fixture.h"

namespace filertest {
namespace {

TEST_F(MacroTest, ClassesRegisteredUnderTheirIds) {
    struct Case {
        uint32_t clid, super;
        const char* name;
    } cases[] = {{KxCLID_MACCL, KxCLID_MODEL, "kxmaccl"}, {KxCLID_MACRO, KxCLID_TTAG, "kxmacro"}};
    for (const Case& c : cases) {
        ASSERT_NE(KxClassFind(c.clid), nullptr) << c.name;
        EXPECT_EQ(KxClassFindByName(c.name), KxClassFind(c.clid)) << c.name;
        EXPECT_TRUE(KxClassIdIsOfKind(c.clid, c.super)) << c.name;
    }
    EXPECT_EQ(geti(KxMCT_MacroListSelection), -1);
    EXPECT_EQ(geti(KxMCT_BindingsListSelection), 0);
    EXPECT_EQ(geti(KxMCT_AllowForeign), 0) << "foreign macros need consent by default";
}

// How the untagged and tagged parameters reach the target.
TEST_F(MacroTest, ParametersMapOntoTheCall) {
    struct Case {
        std::vector<int64_t> untagged;
        std::vector<std::pair<uint32_t, int64_t>> tagged;
        bool sent;
        int64_t p1, p2, arg; // arg -1: the tag list
    } cases[] = {
        {{}, {}, true, 0, 0, 0},
        {{7}, {}, true, 0, 0, 7},
        {{7, 8}, {}, true, 7, 0, 8},
        {{7, 8, 9}, {}, true, 7, 8, 9},
        {{}, {{macTargetValue, 5}}, true, 0, 0, -1},
        {{7}, {{macTargetValue, 5}, {macTargetValue + 1, 6}}, true, 7, 0, -1},
        {{7, 8}, {{macTargetValue, 5}}, true, 7, 8, -1},
        {{7, 8, 9, 10}, {}, false, 0, 0, 0},
        {{7, 8, 9}, {{macTargetValue, 5}}, false, 0, 0, 0},
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        macSeen().calls.clear();
        MacTags t;
        uint32_t method = c.tagged.empty() ? macPokeMth : macTagsMth;
        t.ptr(KxMCT_ExecOn, target_).add(KxMCT_ExecMth, method);
        // Tagged and untagged interleaved: the order among the untagged ones is what counts.
        size_t u = 0;
        for (const auto& tg : c.tagged) {
            if (u < c.untagged.size()) t.param(c.untagged[u++]);
            t.param(tg.second, KxMPT_INT, tg.first);
        }
        while (u < c.untagged.size())
            t.param(c.untagged[u++]);
        int64_t answer = exec(t);
        if (!c.sent) {
            EXPECT_EQ(answer, 0) << i;
            EXPECT_TRUE(macSeen().calls.empty()) << i;
            continue;
        }
        EXPECT_EQ(answer, c.tagged.empty() ? 42 : 43) << i;
        ASSERT_EQ(macSeen().calls.size(), 1u) << i;
        const MacCall& call = macSeen().calls[0];
        EXPECT_EQ(call.p1, c.p1) << i;
        EXPECT_EQ(call.p2, c.p2) << i;
        if (c.arg == -1)
            EXPECT_EQ(call.tags, c.tagged) << i;
        else
            EXPECT_EQ(call.arg, c.arg) << i;
    }
}

TEST_F(MacroTest, SendingSetWithATaggedParameterSetsTheAttribute) {
    MacTags t;
    t.ptr(KxMCT_ExecOn, target_).add(KxMCT_ExecMth, KxRM_SET).param(31, KxMPT_INT, macTargetValue);
    exec(t);
    EXPECT_EQ(macData(target_)->value, 31);
}

TEST_F(MacroTest, NothingSentWithoutTargetOrMethod) {
    MacTags a, b;
    a.add(KxMCT_ExecMth, macPokeMth).param(1);
    b.ptr(KxMCT_ExecOn, target_).param(1);
    EXPECT_NE(exec(a), 0);
    EXPECT_NE(exec(b), 0);
    EXPECT_TRUE(macSeen().calls.empty());
}

TEST_F(MacroTest, TooManyParametersAreRefused) {
    MacTags t;
    t.ptr(KxMCT_ExecOn, target_).add(KxMCT_ExecMth, macPokeMth);
    for (int i = 0; i < 256; i++)
        t.add(KxMCT_ExecTag, macTargetValue).param(i);
    EXPECT_EQ(exec(t), 0);
    EXPECT_TRUE(macSeen().calls.empty());
    ASSERT_FALSE(seen().errors.empty());
    EXPECT_NE(seen().errors.back().find("255"), std::string::npos);
}

// Which messages become events.
TEST_F(MacroTest, RecordingNeedsANamedActiveTargetAndNoPause) {
    ASSERT_EQ(registerTarget("On", getter_), 1);
    ASSERT_EQ(registerTarget("Off", getter_, 0), 1);
    struct Case {
        const char* name;
        int32_t record, pause;
        bool recorded;
    } cases[] = {
        {"On", 1, 0, true},    {"Off", 1, 0, false},   {"On", 1, 1, false},
        {"None", 1, 0, false}, {nullptr, 1, 0, false}, {"On", 0, 0, false},
    };
    KxSendMsgA3(ex_, KxMM_ADDDEPENDENT, KxDEPF_DIRECT | KxDEPF_NOREF, 0, target_);
    for (const Case& c : cases) {
        set(KxMCT_RecordMode, 0);
        set(KxMCT_RecordMode, c.record);
        set(KxMCT_Pause, c.pause);
        macSeen().calls.clear();
        macSeen().updates.clear();
        MacTags t;
        t.ptr(KxMCT_ExecOn, target_).add(KxMCT_ExecMth, macPokeMth).param(3);
        if (c.name) t.ptr(KxMCT_ExecOnName, c.name);
        EXPECT_EQ(exec(t), 42);
        EXPECT_EQ(macSeen().calls.size(), 1u) << "always sent";
        KxList* current = list(KxMCT_CurrentList);
        EXPECT_EQ(count(current), c.recorded ? 1 : 0) << (c.name ? c.name : "no name");
        bool notified = false;
        for (const auto& u : macSeen().updates)
            if (u.first == KxMCM_EXECSNDMSG) {
                notified = true;
                EXPECT_EQ(u.second, reinterpret_cast<intptr_t>(current->head));
            }
        EXPECT_EQ(notified, c.recorded);
        if (c.recorded) {
            auto* ev = reinterpret_cast<KxMacroEvent*>(current->head);
            EXPECT_EQ(ev->Kind, KxMEV_METHOD);
            EXPECT_EQ(ev->Method, macPokeMth);
            EXPECT_STREQ(ev->TargetName, "On");
            ASSERT_EQ(ev->ParamCount, 1);
            EXPECT_EQ(ev->Params[0].Value.Int, 3);
        }
    }
    KxSendMsgA3(ex_, KxMM_REMOVEDEPENDENT, 0, 0, target_);
}

// Values given by address are kept by value, strings and objects as copies.
TEST_F(MacroTest, EventsKeepCopiesOfTheirValues) {
    registerTarget("T", getter_);
    set(KxMCT_RecordMode, 1);
    double f = 1.5;
    KxVECTOR v{1, 2, 3};
    KxFLOATCOLOR col{0.1, 0.2, 0.3, 0.4};
    KxCOORDSYS cs{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    KxVECTOR4 v4{1, 2, 3, 4};
    KxFLOATCOLOR3 c3{0.5, 0.6, 0.7};
    double v2[2] = {8, 9};
    char text[] = "hello";
    void* obj = object();
    macData(obj)->value = 77;
    MacTags t;
    t.ptr(KxMCT_ExecOnName, "T").add(KxMCT_ExecMth, macPokeMth);
    t.ptr(KxMCT_ExecParam, &f).add(KxMCT_ExecType, KxMPT_FLOAT);
    t.ptr(KxMCT_ExecParam, text).add(KxMCT_ExecType, KxMPT_STRING);
    t.ptr(KxMCT_ExecParam, &v).add(KxMCT_ExecType, KxMPT_VECTOR);
    t.ptr(KxMCT_ExecParam, &col).add(KxMCT_ExecType, KxMPT_COLOR);
    t.ptr(KxMCT_ExecParam, &cs).add(KxMCT_ExecType, KxMPT_COORDSYS);
    t.ptr(KxMCT_ExecParam, &v4).add(KxMCT_ExecType, KxMPT_VECTOR4);
    t.ptr(KxMCT_ExecParam, &c3).add(KxMCT_ExecType, KxMPT_COLOR3);
    t.ptr(KxMCT_ExecParam, v2).add(KxMCT_ExecType, KxMPT_VECTOR2);
    t.ptr(KxMCT_ExecParam, obj).add(KxMCT_ExecType, KxMPT_OBJECT);
    t.add(KxMCT_ExecParam, 99).add(KxMCT_ExecType, 12);
    t.add(KxMCT_ExecParam, 5); // never closed: not a parameter
    EXPECT_NE(KxSendMsgA3(ex_, KxMCM_ADDMACEVENT, 0, 0, t.end()), 0);
    f = 0, text[0] = 'X', v = {}, col = {}, cs = {}, v4 = {}, c3 = {}, v2[0] = 0;
    macData(obj)->value = 0;
    KxList* current = list(KxMCT_CurrentList);
    ASSERT_EQ(count(current), 1);
    auto* ev = reinterpret_cast<KxMacroEvent*>(current->head);
    ASSERT_EQ(ev->ParamCount, 10);
    EXPECT_TRUE(macSeen().calls.empty()) << "adding an event sends nothing";
    EXPECT_EQ(ev->Params[0].Value.Values[0], 1.5);
    EXPECT_STREQ(ev->Params[1].Value.String, "hello");
    EXPECT_EQ(ev->Params[2].Value.Values[2], 3.0);
    EXPECT_EQ(ev->Params[3].Value.Values[3], 0.4);
    EXPECT_EQ(ev->Params[4].Value.Values[11], 12.0);
    EXPECT_EQ(ev->Params[5].Value.Values[3], 4.0);
    EXPECT_EQ(ev->Params[6].Value.Values[2], 0.7);
    EXPECT_EQ(ev->Params[7].Value.Values[1], 9.0);
    void* kept = ev->Params[8].Value.Object;
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, obj);
    EXPECT_EQ(macData(kept)->value, 77);
    EXPECT_EQ(ev->Params[9].Type, 12);
    EXPECT_EQ(ev->Params[9].Value.Int, 0);
}

TEST_F(MacroTest, RecordingStatesMakeTheCurrentMacro) {
    registerTarget("T", getter_);
    auto addEvent = [&](int64_t value) {
        MacTags t;
        t.ptr(KxMCT_ExecOnName, "T").add(KxMCT_ExecMth, macPokeMth).param(value);
        KxSendMsgA3(ex_, KxMCM_ADDMACEVENT, 0, 0, t.end());
    };
    auto current = [&]() {
        return static_cast<KxMacroEntry*>(reinterpret_cast<void*>(
            KxSendMsgA3(ex_, KxMCM_FINDNAMEDMACRO, 0, 0, const_cast<char*>("current"))));
    };
    set(KxMCT_RecordMode, 1);
    addEvent(1);
    set(KxMCT_Pause, 1);
    set(KxMCT_RecordMode, 1); // on to on: the first recording becomes "current"
    EXPECT_EQ(geti(KxMCT_Pause), 0) << "every set but off-to-on ends the pause";
    EXPECT_EQ(count(list(KxMCT_CurrentList)), 0);
    KxMacroEntry* first = current();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(count(&first->Events), 1);
    EXPECT_EQ(geti(KxMCT_MacroListSelection), 0);
    addEvent(2);
    addEvent(3);
    set(KxMCT_RecordMode, 0);
    KxMacroEntry* second = current();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(count(&second->Events), 2) << "the old \"current\" was replaced";
    EXPECT_EQ(names(KxMCT_MacroList), std::vector<std::string>{"current"});
    set(KxMCT_RecordMode, 1);
    set(KxMCT_RecordMode, 0); // empty recording
    EXPECT_EQ(current(), second) << "an empty recording leaves \"current\" alone";
    set(KxMCT_Pause, 1);
    set(KxMCT_RecordMode, 1);
    EXPECT_EQ(geti(KxMCT_Pause), 1) << "switching on from off keeps the pause";
    addEvent(4);
    EXPECT_EQ(count(list(KxMCT_CurrentList)), 0) << "paused";
}

TEST_F(MacroTest, TargetStatesAndLookups) {
    ASSERT_EQ(registerTarget("Stored", getter_), 1);
    ASSERT_EQ(registerTarget("NoGetter", nullptr), 1);
    ASSERT_EQ(registerTarget("Stored", getter_), 1) << "a second registration is added too";
    KxSendMsgA3(ex_, KxMM_ADDDEPENDENT, KxDEPF_DIRECT | KxDEPF_NOREF, 0, target_);
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_FINDTARGET, 0, 0, const_cast<char*>("Stored")),
              reinterpret_cast<intptr_t>(target_));
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_FINDTARGET, 0, 0, const_cast<char*>("NoGetter")), 0);
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_FINDTARGET, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_GETMACROTARGETSTATE, 0, 0, const_cast<char*>("NoGetter")), -1);
    macSeen().updates.clear();
    EXPECT_EQ(
        KxSendMsgA3(ex_, KxMCM_SETMACROTARGETSTATE, reinterpret_cast<intptr_t>("NoGetter"), 0, KxArgWord(0)),
        0);
    ASSERT_EQ(macSeen().updates.size(), 1u) << "notifies even when not found";
    EXPECT_EQ(macSeen().updates[0].first, KxMCM_SETMACROTARGETSTATE);
    EXPECT_EQ(
        KxSendMsgA3(ex_, KxMCM_SETMACROTARGETSTATE, reinterpret_cast<intptr_t>("Stored"), 0, KxArgWord(0)),
        1);
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_GETMACROTARGETSTATE, 0, 0, const_cast<char*>("Stored")), 0);
    KxSendMsgA3(ex_, KxMM_REMOVEDEPENDENT, 0, 0, target_);

    // The state is kept for the user: a new registration starts inactive (the test puts it back, as the
    // store outlives the application).
    void* other = KxObjectCreate(KxCLID_MACCL, KxTAG_END);
    std::swap(ex_, other);
    registerTarget("Stored", getter_);
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_GETMACROTARGETSTATE, 0, 0, const_cast<char*>("Stored")), 0);
    KxSendMsgA3(ex_, KxMCM_SETMACROTARGETSTATE, reinterpret_cast<intptr_t>("Stored"), 0, KxArgWord(1));
    std::swap(ex_, other);
    KxObjectDelete(other);

    struct Remove {
        const char* name;
        void* from;
        uint32_t method;
        int64_t answer;
    } removes[] = {{"Stored", target_, macGetMth, 0}, {"Stored", getter_, 1, 0},
                   {"Stored", getter_, macGetMth, 1}, {"Stored", getter_, macGetMth, 1},
                   {"Stored", getter_, macGetMth, 0}, {"NoGetter", nullptr, 0, 1}};
    for (const Remove& r : removes)
        EXPECT_EQ(KxSendMsg(ex_, KxMCM_UNREGISTERTARGET, KxMCT_TargetName, r.name, KxMCT_TargetGetFrom,
                            r.from, KxMCT_TargetGetMethod, r.method, KxTAG_END),
                  r.answer);
}

TEST_F(MacroTest, EnumeratingTargetsStopsWhenTheHookSaysSo) {
    registerTarget("A", getter_);
    registerTarget("B", nullptr);
    registerTarget("C", getter_);
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_ENUMTARGETS, macHookMth, 0, target_), 1);
    ASSERT_EQ(macSeen().hooked.size(), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(macSeen().hooked[1]), "B");
    macSeen().hooked.clear();
    macSeen().hookStopAt = 1;
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_ENUMTARGETS, macHookMth, 0, target_), 0);
    EXPECT_EQ(macSeen().hooked.size(), 2u);
}

TEST_F(MacroTest, SelectableProtocol) {
    EXPECT_EQ(KxSendMsgA3(ex_, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(ex_, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1)), 1);
    EXPECT_EQ(KxSendMsgA3(ex_, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 1);
    KxSendMsgA3(ex_, KxSLCTBLM_SELECT, 0, 0, KxArgWord(0));
    EXPECT_EQ(KxSendMsgA3(ex_, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 0);
    KxSetAttrs(ex_, KxSLCTBLA_Manager, target_, KxTAG_END);
    void* m = nullptr;
    KxGetAttrs(ex_, KxSLCTBLA_Manager, &m, KxTAG_END);
    EXPECT_EQ(m, target_);
}

TEST_F(MacroTest, SettingsEndInChangeNotices) {
    KxSendMsgA3(ex_, KxMM_ADDDEPENDENT, KxDEPF_DIRECT | KxDEPF_NOREF, 0, target_);
    struct Case {
        uint32_t tag;
        int64_t value;
    } cases[] = {{KxMCT_Pause, 1},
                 {KxMCT_RecordMode, 1},
                 {KxMCT_MacroListSelection, 3},
                 {KxMCT_BindingsListSelection, 2},
                 {KxMCT_RecordMode, 0}};
    for (const Case& c : cases) {
        macSeen().updates.clear();
        set(c.tag, c.value);
        ASSERT_FALSE(macSeen().updates.empty()) << c.tag;
        EXPECT_EQ(macSeen().updates.back(), std::make_pair(c.tag, c.value)) << c.tag;
    }
    set(KxMCT_KeyName, reinterpret_cast<intptr_t>("A-very-long-key-name-that-goes-past-forty-characters"));
    char* key = nullptr;
    KxGetAttrs(ex_, KxMCT_KeyName, &key, KxTAG_END);
    EXPECT_EQ(std::string(key),
              std::string("A-very-long-key-name-that-goes-past-forty-characters").substr(0, 39));
    KxSendMsgA3(ex_, KxMM_REMOVEDEPENDENT, 0, 0, target_);
}

} // namespace
} // namespace filertest

namespace filertest {
namespace {

// The application's macros object is the executor GUI actions go through.
TEST_F(MacroTest, ApplicationMacrosReachTheExecutor) {
    KxAppSetMacros(app_, ex_);
    void* macros = KxAppMacros(app_);
    ASSERT_EQ(macros, ex_);
    registerTarget("T", getter_);
    set(KxMCT_RecordMode, 1);
    MacTags t;
    t.ptr(KxMCT_ExecOnName, "T").ptr(KxMCT_ExecOn, target_).add(KxMCT_ExecMth, macPokeMth).param(5);
    EXPECT_EQ(KxSendMsgA3(macros, KxMCM_EXECSNDMSG, 0, 0, t.end()), 42);
    EXPECT_EQ(pokes(), std::vector<int64_t>{5});
    EXPECT_EQ(count(list(KxMCT_CurrentList)), 1);
    KxAppSetMacros(app_, nullptr); // drops the application's reference, the last one
    ex_ = nullptr;
    EXPECT_EQ(KxAppMacros(app_), nullptr);
}

} // namespace
} // namespace filertest
