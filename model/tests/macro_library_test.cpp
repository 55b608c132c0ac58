// The macro library: binding, naming, deleting, enumerating and playing macros, and the kxmacro class.
#include <cstring>

#include "macro_fixture.h"

namespace filertest {
namespace {

KxMacroBinding* bindingAt(KxList* l, int32_t index) {
    KxNode* n = l->head;
    for (int32_t i = 0; i < index && n && n->succ; i++)
        n = n->succ;
    return n && n->succ ? reinterpret_cast<KxMacroBinding*>(n) : nullptr;
}

TEST_F(MacroTest, BindingCurrentNamesItAndComposesTheDisplayText) {
    registerTarget("T", getter_);
    makeMacro("current", 1);
    set(KxMCT_KeyName, reinterpret_cast<intptr_t>("F5"));
    ASSERT_EQ(KxSendMsgA3(ex_, KxMCM_BIND, 0, 0, nullptr), 1);
    EXPECT_EQ(names(KxMCT_MacroList), std::vector<std::string>{"noname0"});
    EXPECT_EQ(names(KxMCT_BindingsList), std::vector<std::string>{"F5          noname0"});
    KxMacroBinding* b = bindingAt(list(KxMCT_BindingsList), 0);
    EXPECT_STREQ(b->MacroName, "noname0");
    EXPECT_STREQ(b->KeyName, "F5");
    EXPECT_EQ(b->LastPlayed, 0);
    makeMacro("current", 1);
    KxSendMsgA3(ex_, KxMCM_BIND, 0, 0, nullptr);
    EXPECT_NE(KxSendMsgA3(ex_, KxMCM_FINDNAMEDMACRO, 0, 0, const_cast<char*>("noname1")), 0)
        << "the counter moved on";

    struct Case {
        const char *key, *macro, *display;
    } cases[] = {
        {"F1", "m", "F1          m"},
        {"ElevenChars", "m", "ElevenChars m"},
        {"TwelveCharsX", "m", "TwelveCharsXm"},
        {"", "m", "            m"},
    };
    for (const Case& c : cases) {
        KxObjectDelete(ex_);
        ex_ = KxObjectCreate(KxCLID_MACCL, KxTAG_END);
        ASSERT_EQ(addBinding(c.macro, c.key), 1);
        EXPECT_EQ(names(KxMCT_BindingsList), std::vector<std::string>{c.display});
    }
    EXPECT_EQ(KxSendMsg(ex_, KxMCM_ADDBINDING, KxMCT_KeyName, "F1", KxTAG_END), 0) << "macro name missing";
    set(KxMCT_MacroListSelection, -1);
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_BIND, 0, 0, nullptr), 0) << "nothing selected";
}

TEST_F(MacroTest, ListsStayInNameOrderIgnoringCase) {
    for (const char* n : {"beta", "Alpha", "gamma", "alpha"})
        makeMacro(n, 1);
    EXPECT_EQ(names(KxMCT_MacroList), (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma"}));
    addBinding("x", "b");
    addBinding("x", "A");
    addBinding("x", "c");
    EXPECT_EQ(names(KxMCT_BindingsList)[0].substr(0, 1), "A");
    EXPECT_EQ(names(KxMCT_BindingsList)[2].substr(0, 1), "c");
}

TEST_F(MacroTest, AKeyBoundToSeveralMacrosPlaysThemInTurn) {
    registerTarget("T", getter_);
    for (const char* n : {"a", "b", "c"}) {
        set(KxMCT_RecordMode, 1);
        MacTags t;
        t.ptr(KxMCT_ExecOnName, "T").add(KxMCT_ExecMth, macPokeMth).param(n[0]);
        KxSendMsgA3(ex_, KxMCM_ADDMACEVENT, 0, 0, t.end());
        set(KxMCT_RecordMode, 0);
        set(KxMCT_MacroName, reinterpret_cast<intptr_t>(n));
        addBinding(n, "F1");
    }
    addBinding("b", "F2");
    std::vector<int64_t> expected;
    for (char c : {'a', 'b', 'F', 'c', 'a'}) {
        if (c == 'F') {
            EXPECT_EQ(playKey("F2"), 1); // another key leaves the turn of F1 alone
            expected.push_back('b');
            continue;
        }
        EXPECT_EQ(playKey("F1"), 1);
        expected.push_back(c);
    }
    EXPECT_EQ(pokes(), expected);
    EXPECT_EQ(playKey("F9"), 0) << "no binding";
    addBinding("missing", "F3");
    EXPECT_EQ(playKey("F3"), 0) << "no macro of the bound name";
}

TEST_F(MacroTest, RepeatCounts) {
    registerTarget("T", getter_);
    makeMacro("m", 2);
    struct Case {
        int64_t repeat;
        size_t calls;
        bool reported;
    } cases[] = {{0, 2, true}, {1, 2, false}, {3, 6, false}};
    for (const Case& c : cases) {
        macSeen().calls.clear();
        seen().errors.clear();
        EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_PLAY, 0, 0, KxArgWord(c.repeat)), reinterpret_cast<intptr_t>(ex_));
        EXPECT_EQ(macSeen().calls.size(), c.calls);
        EXPECT_EQ(!seen().errors.empty() && seen().errors[0] == "Repeat count zero", c.reported);
    }
    EXPECT_EQ(playNamed("nothing"), 0);
    set(KxMCT_MacroListSelection, 5);
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_PLAY, 0, 0, KxArgWord(1)), 0) << "selection names no entry";
}

TEST_F(MacroTest, AMacroThatPlaysItselfIsStopped) {
    void* holder = object();
    macData(holder)->current = ex_;
    registerTarget("KxMacro", holder);
    registerTarget("T", getter_);
    set(KxMCT_RecordMode, 1);
    MacTags poke, self;
    poke.ptr(KxMCT_ExecOnName, "T").add(KxMCT_ExecMth, macPokeMth).param(1);
    self.ptr(KxMCT_ExecOnName, "KxMacro").add(KxMCT_ExecMth, KxMCM_PLAYNAMED).param(1);
    self.ptr(KxMCT_ExecParam, "self").add(KxMCT_ExecType, KxMPT_STRING);
    KxSendMsgA3(ex_, KxMCM_ADDMACEVENT, 0, 0, poke.end());
    KxSendMsgA3(ex_, KxMCM_ADDMACEVENT, 0, 0, self.end());
    set(KxMCT_RecordMode, 0);
    set(KxMCT_MacroName, reinterpret_cast<intptr_t>("self"));
    EXPECT_EQ(playNamed("self"), reinterpret_cast<intptr_t>(ex_));
    EXPECT_EQ(macSeen().calls.size(), 2u) << "the outer and one inner pass";
    EXPECT_EQ(seen().errors, std::vector<std::string>{"Macro recursion"});
}

TEST_F(MacroTest, AMacroThatDeletesItselfWhilePlayingIsKept) {
    void* holder = object();
    macData(holder)->current = ex_;
    registerTarget("KxMacro", holder);
    set(KxMCT_RecordMode, 1);
    MacTags del;
    del.ptr(KxMCT_ExecOnName, "KxMacro").add(KxMCT_ExecMth, KxMCM_MACRODELETE);
    KxSendMsgA3(ex_, KxMCM_ADDMACEVENT, 0, 0, del.end());
    KxSendMsgA3(ex_, KxMCM_ADDMACEVENT, 0, 0, del.end());
    set(KxMCT_RecordMode, 0);
    EXPECT_NE(KxSendMsgA3(ex_, KxMCM_PLAY, 0, 0, KxArgWord(1)), 0);
    EXPECT_EQ(seen().errors.size(), 2u);
    EXPECT_EQ(names(KxMCT_MacroList), std::vector<std::string>{"current"});
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_MACRODELETE, 0, 0, nullptr), 1) << "deleted once it has ended";
}

TEST_F(MacroTest, EventsOfUnknownTargetsAreSkippedSilently) {
    makeMacro("m", 2, "Unknown");
    EXPECT_NE(playNamed("m"), 0);
    EXPECT_TRUE(macSeen().calls.empty());
    EXPECT_TRUE(seen().errors.empty());
}

TEST_F(MacroTest, DeletingMovesTheSelection) {
    struct Case {
        int32_t entries, selected;
        int32_t after;
        std::vector<std::string> left;
    } cases[] = {
        {1, 0, -1, {}},
        {3, 0, 0, {"b", "c"}},
        {3, 1, 1, {"a", "c"}},
        {3, 2, 1, {"a", "b"}},
    };
    for (bool macros : {false, true})
        for (const Case& c : cases) {
            KxObjectDelete(ex_);
            ex_ = KxObjectCreate(KxCLID_MACCL, KxTAG_END);
            const char* n[] = {"a", "b", "c"};
            for (int32_t i = 0; i < c.entries; i++)
                macros ? makeMacro(n[i], 1) : void(addBinding(n[i], ""));
            uint32_t sel = macros ? KxMCT_MacroListSelection : KxMCT_BindingsListSelection;
            set(sel, c.selected);
            EXPECT_EQ(KxSendMsgA3(ex_, macros ? KxMCM_MACRODELETE : KxMCM_BINDDELETE, 0, 0, nullptr), 1);
            EXPECT_EQ(geti(sel), c.after);
            std::vector<std::string> left = names(macros ? KxMCT_MacroList : KxMCT_BindingsList);
            for (std::string& s : left)
                s = s.substr(s.size() - 1);
            EXPECT_EQ(left, c.left);
        }
    set(KxMCT_MacroListSelection, 7);
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_MACRODELETE, 0, 0, nullptr), 0);
}

TEST_F(MacroTest, RenamingCarriesTheBindingsAlong) {
    makeMacro("b", 1);
    makeMacro("m", 1);
    addBinding("m", "F1");
    addBinding("b", "F2");
    addBinding("m", "F3");
    KxMacroEntry* m =
        reinterpret_cast<KxMacroEntry*>(KxSendMsgA3(ex_, KxMCM_FINDNAMEDMACRO, 0, 0, const_cast<char*>("m")));
    set(KxMCT_MacroListSelection, 1);
    set(KxMCT_MacroName, reinterpret_cast<intptr_t>("a"));
    EXPECT_EQ(names(KxMCT_MacroList), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(geti(KxMCT_MacroListSelection), 0) << "still selected at its new place";
    EXPECT_EQ(reinterpret_cast<void*>(KxSendMsgA3(ex_, KxMCM_FINDNAMEDMACRO, 0, 0, const_cast<char*>("a"))),
              m);
    EXPECT_EQ(names(KxMCT_BindingsList),
              (std::vector<std::string>{"F1          a", "F2          b", "F3          a"}));
    set(KxMCT_MacroListSelection, -1);
    set(KxMCT_MacroName, reinterpret_cast<intptr_t>("z"));
    EXPECT_EQ(names(KxMCT_MacroList), (std::vector<std::string>{"a", "b"})) << "nothing selected";
    char* name = nullptr;
    KxGetAttrs(ex_, KxMCT_MacroName, &name, KxTAG_END);
    EXPECT_STREQ(name, "z");
}

TEST_F(MacroTest, Enumerations) {
    registerTarget("T", getter_);
    makeMacro("a", 3);
    makeMacro("b", 1);
    addBinding("a", "F1");
    struct Case {
        uint32_t method;
        int64_t p2;
        void* arg;
        size_t count;
    };
    auto* a =
        reinterpret_cast<KxMacroEntry*>(KxSendMsgA3(ex_, KxMCM_FINDNAMEDMACRO, 0, 0, const_cast<char*>("a")));
    ASSERT_NE(a, nullptr);
    Case cases[] = {{KxMCM_ENUMMACROS, 0, target_, 2},
                    {KxMCM_ENUMBINDINGS, 0, target_, 1},
                    {KxMCM_ENUMMACEVENTS, reinterpret_cast<intptr_t>(target_), a, 3}};
    for (const Case& c : cases) {
        macSeen().hooked.clear();
        macSeen().hookStopAt = -1;
        EXPECT_EQ(KxSendMsgA3(ex_, c.method, macHookMth, c.p2, c.arg), 1);
        EXPECT_EQ(macSeen().hooked.size(), c.count);
        macSeen().hooked.clear();
        macSeen().hookStopAt = 0;
        EXPECT_EQ(KxSendMsgA3(ex_, c.method, macHookMth, c.p2, c.arg), 0) << c.method;
        EXPECT_EQ(macSeen().hooked.size(), 1u);
    }
    EXPECT_EQ(reinterpret_cast<KxMacroEvent*>(macSeen().hooked[0])->Params[0].Value.Int, 0);
}

TEST_F(MacroTest, MacroObjectsKeepLabelAndDescription) {
    char label[] = "Move";
    void* m = KxObjectCreate(KxCLID_MACRO, KxRA_Name, "move tool", KxMACROA_Label, label,
                             KxMACROA_Description, "Moves things", KxTAG_END);
    ASSERT_NE(m, nullptr);
    label[0] = 'X';
    char *l = nullptr, *d = nullptr, *name = nullptr;
    KxGetAttrs(m, KxMACROA_Label, &l, KxMACROA_Description, &d, KxRA_Name, &name, KxTAG_END);
    EXPECT_STREQ(l, "Move");
    EXPECT_STREQ(d, "Moves things");
    EXPECT_STREQ(name, "move tool");
    KxSetAttrs(m, KxMACROA_Label, "Shift", KxMACROA_Description, nullptr, KxTAG_END);
    KxGetAttrs(m, KxMACROA_Label, &l, KxMACROA_Description, &d, KxTAG_END);
    EXPECT_STREQ(l, "Shift");
    EXPECT_EQ(d, nullptr);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(m, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    char* copied = nullptr;
    KxGetAttrs(copy, KxMACROA_Label, &copied, KxTAG_END);
    EXPECT_STREQ(copied, "Shift");
    EXPECT_NE(copied, l) << "the copy owns its strings";
    KxObjectDelete(m);
    KxObjectDelete(copy);
}

} // namespace
} // namespace filertest
