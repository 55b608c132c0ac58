// The "Macros" project section: its bytes, reading back, bounds on stored counts and lengths, foreign
// macros and consent, import and export, and a project saved and loaded through the filer.
#include <cstring>
#include <functional>

#include "macro_fixture.h"

namespace filertest {
namespace {

constexpr uint32_t macImporterClass = 900811;
constexpr uint32_t macExportAnswer = 7;

// Stands for an import/export object: KxIEM_READMACROS composes `macImportCount` macros in the executor.
void* macImportInto = nullptr;
int32_t macImportCount = 0;

int64_t macImporterDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == KxIEM_WRITEMACROS) return macExportAnswer;
    if (method != KxIEM_READMACROS) return KxInheritA3(cl, obj, method, p1, p2, args);
    for (int32_t i = 0; i < macImportCount; i++) {
        KxSendMsg(macImportInto, KxMCM_REGISTERTARGET, KxMCT_TargetName, "I", KxTAG_END);
        KxSetAttrs(macImportInto, KxMCT_RecordMode, 1, KxTAG_END);
        KxSendMsg(macImportInto, KxMCM_ADDMACEVENT, KxMCT_ExecOnName, "I", KxMCT_ExecMth, macPokeMth,
                  KxTAG_END);
        KxSetAttrs(macImportInto, KxMCT_RecordMode, 0, KxTAG_END);
        std::string name = "imported" + std::to_string(i);
        KxSetAttrs(macImportInto, KxMCT_MacroName, name.c_str(), KxTAG_END);
    }
    return 1;
}

// Little-endian writers of the expected bytes (the plain file writes in host order).
struct Bytes {
    std::string s;
    Bytes& l(int32_t v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& w(int16_t v) {
        s.append(reinterpret_cast<const char*>(&v), 2);
        return *this;
    }
    Bytes& b(uint8_t v) {
        s.push_back(char(v));
        return *this;
    }
    Bytes& counted(const std::string& t) {
        l(int32_t(t.size() + 1));
        s.append(t);
        s.push_back(0);
        return *this;
    }
    Bytes& str(const std::string& t) {
        s.append(t);
        s.push_back(0);
        return *this;
    }
};

class MacroSectionTest : public MacroTest {
  protected:
    void SetUp() override {
        MacroTest::SetUp();
        file_ = dir_ + "/macros.bin";
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, macImporterClass, macImporterDispatcher, 0, KxRCA_Name,
                                "macrotestimporter", KxTAG_END),
                  nullptr);
        macImportInto = ex_;
        macImportCount = 0;
    }
    int64_t write(void* ex) {
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, file_.c_str(), KxFIA_Mode, "wb", KxTAG_END);
        int64_t r = KxSendMsg(ex, KxMCM_WRITEMACROS, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        return r;
    }
    int64_t read(void* ex, int64_t replace) {
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, file_.c_str(), KxFIA_Mode, "rb", KxTAG_END);
        int64_t r = KxSendMsg2(ex, KxMCM_READMACROS, replace, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        return r;
    }
    void put(const std::string& bytes) {
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    KxMacroEntry* find(const char* name) {
        return reinterpret_cast<KxMacroEntry*>(
            KxSendMsgA3(ex_, KxMCM_FINDNAMEDMACRO, 0, 0, const_cast<char*>(name)));
    }
    std::string file_;
};

TEST_F(MacroSectionTest, EmptyExecutorWritesTwoZeroCountsAndTheCounter) {
    ASSERT_EQ(write(ex_), 1);
    EXPECT_EQ(slurp(file_), std::string(10, '\0'));
    EXPECT_EQ(KxSendMsg(ex_, KxMCM_WRITEMACROS, KxTAG_END), 0) << "no file object";
}

TEST_F(MacroSectionTest, OneMacroWithOneEventHasTheDocumentedBytes) {
    KxSendMsg(ex_, KxMCM_REGISTERTARGET, KxMCT_TargetName, "KxCurrentLayer", KxTAG_END);
    set(KxMCT_RecordMode, 1);
    KxSendMsg(ex_, KxMCM_ADDMACEVENT, KxMCT_ExecOnName, "KxCurrentLayer", KxMCT_ExecMth, 63000u,
              KxMCT_ExecParam, 7, KxMCT_ExecType, KxMPT_INT, KxTAG_END);
    set(KxMCT_RecordMode, 0);
    set(KxMCT_MacroName, reinterpret_cast<intptr_t>("m"));
    addBinding("m", "F5");
    ASSERT_EQ(write(ex_), 1);
    Bytes want;
    want.l(1)
        .counted("m")
        .l(1)
        .l(KxMEV_METHOD)
        .counted("KxCurrentLayer")
        .l(63000)
        .w(1)
        .l(0)
        .l(KxMPT_INT)
        .l(7);
    want.l(1).counted("m").counted("F5").w(0);
    EXPECT_EQ(slurp(file_), want.s);
}

// Every type survives a write and a read; the read macros are foreign.
TEST_F(MacroSectionTest, EventsBindingsAndCounterReadBack) {
    registerTarget("T", getter_);
    set(KxMCT_RecordMode, 1);
    double f = 2.5;
    KxVECTOR v{1, 2, 3};
    KxFLOATCOLOR col{0.1, 0.2, 0.3, 0.4};
    KxCOORDSYS cs{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    KxVECTOR4 v4{1, 2, 3, 4};
    KxFLOATCOLOR3 c3{0.5, 0.6, 0.7};
    double v2[2] = {8, 9};
    void* label = KxObjectCreate(KxCLID_MACRO, KxRA_Name, "kept", KxMACROA_Label, "Lbl", KxTAG_END);
    MacTags t;
    t.ptr(KxMCT_ExecOnName, "T").ptr(KxMCT_ExecEMth, "extended");
    t.param(-5, KxMPT_INT, 9000);
    t.ptr(KxMCT_ExecParam, &f).add(KxMCT_ExecType, KxMPT_FLOAT);
    t.ptr(KxMCT_ExecParam, "text").add(KxMCT_ExecType, KxMPT_STRING);
    t.ptr(KxMCT_ExecParam, nullptr).add(KxMCT_ExecType, KxMPT_STRING);
    t.ptr(KxMCT_ExecParam, &v).add(KxMCT_ExecType, KxMPT_VECTOR);
    t.ptr(KxMCT_ExecParam, &col).add(KxMCT_ExecType, KxMPT_COLOR);
    t.ptr(KxMCT_ExecParam, &cs).add(KxMCT_ExecType, KxMPT_COORDSYS);
    t.ptr(KxMCT_ExecParam, &v4).add(KxMCT_ExecType, KxMPT_VECTOR4);
    t.ptr(KxMCT_ExecParam, &c3).add(KxMCT_ExecType, KxMPT_COLOR3);
    t.ptr(KxMCT_ExecParam, v2).add(KxMCT_ExecType, KxMPT_VECTOR2);
    t.ptr(KxMCT_ExecParam, label).add(KxMCT_ExecType, KxMPT_OBJECT);
    t.ptr(KxMCT_ExecParam, nullptr).add(KxMCT_ExecType, KxMPT_OBJECT);
    t.add(KxMCT_ExecParam, 3).add(KxMCT_ExecType, 40);
    KxSendMsgA3(ex_, KxMCM_ADDMACEVENT, 0, 0, t.end());
    set(KxMCT_RecordMode, 0);
    set(KxMCT_MacroName, reinterpret_cast<intptr_t>("all"));
    makeMacro("current", 1);
    set(KxMCT_KeyName, reinterpret_cast<intptr_t>("F2"));
    KxSendMsgA3(ex_, KxMCM_BIND, 0, 0, nullptr); // "current" becomes noname0, the counter 1
    KxObjectDelete(label);
    ASSERT_EQ(write(ex_), 1);

    void* other = KxObjectCreate(KxCLID_MACCL, KxTAG_END);
    std::swap(ex_, other);
    registerTarget("T", getter_);
    ASSERT_EQ(read(ex_, 1), 1);
    EXPECT_EQ(names(KxMCT_MacroList), (std::vector<std::string>{"all", "noname0"}));
    EXPECT_EQ(names(KxMCT_BindingsList), std::vector<std::string>{"F2          noname0"});
    KxMacroEntry* all = find("all");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->Foreign, 1);
    ASSERT_EQ(count(&all->Events), 1);
    auto* ev = reinterpret_cast<KxMacroEvent*>(all->Events.head);
    EXPECT_EQ(ev->Kind, KxMEV_EXTMETHOD);
    EXPECT_STREQ(ev->ExtMethod, "extended");
    EXPECT_STREQ(ev->TargetName, "T");
    ASSERT_EQ(ev->ParamCount, 13);
    EXPECT_EQ(ev->Params[0].Tag, 9000u);
    EXPECT_EQ(ev->Params[0].Value.Int, -5);
    EXPECT_EQ(ev->Params[1].Value.Values[0], 2.5);
    EXPECT_STREQ(ev->Params[2].Value.String, "text");
    EXPECT_STREQ(ev->Params[3].Value.String, "") << "an absent string is stored as an empty one";
    EXPECT_EQ(ev->Params[4].Value.Values[1], 2.0);
    EXPECT_EQ(ev->Params[5].Value.Values[3], 0.4);
    EXPECT_EQ(ev->Params[6].Value.Values[11], 12.0);
    EXPECT_EQ(ev->Params[7].Value.Values[3], 4.0);
    EXPECT_EQ(ev->Params[8].Value.Values[2], 0.7);
    EXPECT_EQ(ev->Params[9].Value.Values[1], 9.0);
    void* loaded = ev->Params[10].Value.Object;
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(loaded, KxCLID_MACRO));
    char* name = nullptr;
    KxGetAttrs(loaded, KxRA_Name, &name, KxTAG_END);
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(ev->Params[11].Value.Object, nullptr);
    EXPECT_EQ(ev->Params[12].Type, 40);
    makeMacro("current", 1);
    KxSendMsgA3(ex_, KxMCM_BIND, 0, 0, nullptr);
    EXPECT_NE(find("noname1"), nullptr) << "the counter was read back";
    std::swap(ex_, other);
    KxObjectDelete(other);
}

TEST_F(MacroSectionTest, ForeignMacrosPlayOnlyWithConsent) {
    makeMacro("m", 2);
    addBinding("m", "F1");
    ASSERT_EQ(write(ex_), 1);
    KxSendMsgA3(ex_, KxMCM_MACRODELETE, 0, 0, nullptr);
    ASSERT_EQ(read(ex_, 1), 1);
    set(KxMCT_MacroListSelection, 0);
    struct Play {
        const char* how;
        std::function<int64_t()> play;
    } plays[] = {
        {"by name", [&] { return playNamed("m"); }},
        {"by key", [&] { return playKey("F1"); }},
        {"selected", [&] { return KxSendMsgA3(ex_, KxMCM_PLAY, 0, 0, KxArgWord(1)); }},
    };
    for (const Play& p : plays) {
        macSeen().calls.clear();
        seen().errors.clear();
        EXPECT_EQ(p.play(), 0) << p.how;
        EXPECT_TRUE(macSeen().calls.empty()) << p.how;
        ASSERT_EQ(seen().errors.size(), 1u) << p.how;
        EXPECT_NE(seen().errors[0].find("loaded project"), std::string::npos);
    }
    set(KxMCT_AllowForeign, 1);
    EXPECT_NE(playNamed("m"), 0) << "allowed by the setting";
    set(KxMCT_AllowForeign, 0);
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_TRUSTMACRO, 0, 0, const_cast<char*>("m")), 1);
    EXPECT_NE(playNamed("m"), 0) << "trusted by the user";
    EXPECT_EQ(KxSendMsgA3(ex_, KxMCM_TRUSTMACRO, 0, 0, const_cast<char*>("m")), 0) << "nothing left to trust";

    // The class setting (the start option of batch runs sets it) reaches new executors.
    KxSetClassAttrs(KxCLID_MACCL, KxMCCA_AllowForeign, 1, KxTAG_END);
    void* other = KxObjectCreate(KxCLID_MACCL, KxTAG_END);
    int32_t allowed = 0;
    KxGetAttrs(other, KxMCT_AllowForeign, &allowed, KxTAG_END);
    EXPECT_EQ(allowed, 1);
    KxObjectDelete(other);
    KxSetClassAttrs(KxCLID_MACCL, KxMCCA_AllowForeign, 0, KxTAG_END);
}

TEST_F(MacroSectionTest, UnknownTargetsAreDroppedFromReadEvents) {
    makeMacro("m", 1, "Elsewhere");
    ASSERT_EQ(write(ex_), 1);
    set(KxMCT_AllowForeign, 1);
    ASSERT_EQ(read(ex_, 1), 1);
    KxMacroEntry* m = find("m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(reinterpret_cast<KxMacroEvent*>(m->Events.head)->TargetName, nullptr);
    EXPECT_NE(playNamed("m"), 0);
    EXPECT_TRUE(macSeen().calls.empty());
}

TEST_F(MacroSectionTest, ReplaceOrAdd) {
    makeMacro("stored", 1);
    addBinding("stored", "F1");
    ASSERT_EQ(write(ex_), 1);
    for (int64_t replace : {0, 1}) {
        KxObjectDelete(ex_);
        ex_ = KxObjectCreate(KxCLID_MACCL, KxTAG_END);
        makeMacro("held", 1);
        addBinding("held", "F2");
        ASSERT_EQ(read(ex_, replace), 1);
        std::vector<std::string> want = {"held", "stored"};
        if (replace) want = {"stored"};
        EXPECT_EQ(names(KxMCT_MacroList), want);
        EXPECT_EQ(count(list(KxMCT_BindingsList)), replace ? 1 : 2);
        EXPECT_EQ(find("held") ? find("held")->Foreign : 0, 0) << "held macros stay the user's own";
    }
}

// Every cut of a valid section is a failed read, and nothing is left half-built.
TEST_F(MacroSectionTest, CutSectionsFail) {
    registerTarget("T", getter_);
    makeMacro("a", 2);
    set(KxMCT_RecordMode, 1);
    KxSendMsg(ex_, KxMCM_ADDMACEVENT, KxMCT_ExecOnName, "T", KxMCT_ExecEMth, "ext", KxMCT_ExecParam, "s",
              KxMCT_ExecType, KxMPT_STRING, KxTAG_END);
    set(KxMCT_RecordMode, 0);
    set(KxMCT_MacroName, reinterpret_cast<intptr_t>("b"));
    addBinding("a", "F1");
    ASSERT_EQ(write(ex_), 1);
    std::string whole = slurp(file_);
    for (size_t n = 0; n < whole.size(); n++) {
        put(whole.substr(0, n));
        void* other = KxObjectCreate(KxCLID_MACCL, KxTAG_END);
        EXPECT_EQ(read(other, 1), 0) << "cut at " << n;
        KxObjectDelete(other);
    }
    put(whole);
    EXPECT_EQ(read(ex_, 1), 1);
    EXPECT_EQ(KxSendMsg2(ex_, KxMCM_READMACROS, 1, KxTAG_END), 0) << "no file object";
}

// Counts and lengths from the file are checked before they are used.
TEST_F(MacroSectionTest, BadCountsAndLengthsAreFormatErrors) {
    auto event = [](Bytes& b, int16_t params) -> Bytes& { return b.l(KxMEV_METHOD).l(0).l(1).w(params); };
    struct Case {
        const char* what;
        std::string bytes;
        int64_t answer;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        b.l(-1);
        cases.push_back({"negative macro count", b.s, 0});
    }
    {
        Bytes b;
        b.l(1).l(257).s.append(257, 'x');
        cases.push_back({"macro name over 256", b.s, 0});
    }
    {
        Bytes b;
        b.l(1).l(256).s.append(256, 'x');
        b.l(0).l(0).w(0);
        cases.push_back({"macro name without terminator", b.s, 0});
    }
    {
        Bytes b;
        b.l(1).counted(std::string(255, 'x')).l(0).l(0).w(0);
        cases.push_back({"macro name of 255 characters", b.s, 1});
    }
    {
        Bytes b;
        b.l(1).counted("m").l(-3);
        cases.push_back({"negative event count", b.s, 0});
    }
    {
        Bytes b;
        b.l(1).counted("m").l(1);
        event(b, 256);
        cases.push_back({"256 parameters", b.s, 0});
    }
    {
        Bytes b;
        b.l(1).counted("m").l(1);
        event(b, -1);
        cases.push_back({"negative parameter count", b.s, 0});
    }
    {
        Bytes b;
        b.l(1).counted("m").l(1).l(KxMEV_METHOD).l(2000000000);
        cases.push_back({"target name of 2e9 bytes", b.s, 0});
    }
    {
        Bytes b;
        b.l(1).counted("m").l(1).l(KxMEV_EXTMETHOD).l(0).s.append(1100, 'e');
        b.s.push_back(0);
        b.w(0).l(0).w(0);
        cases.push_back({"extension name over 1023", b.s, 0});
    }
    {
        Bytes b;
        b.l(1).counted("m").l(1);
        event(b, 1).l(0).l(KxMPT_STRING).s.append(1023, 's');
        b.s.push_back(0);
        b.l(0).w(0);
        cases.push_back({"string of 1023 characters", b.s, 1});
    }
    {
        Bytes b;
        b.l(1).counted("m").l(1);
        event(b, 1).l(0).l(KxMPT_STRING).s.append(1024, 's');
        b.s.push_back(0);
        b.l(0).w(0);
        cases.push_back({"string of 1024 characters", b.s, 0});
    }
    {
        Bytes b;
        b.l(0).l(1).counted("m").l(101).s.append(101, 'k');
        cases.push_back({"key name over 100", b.s, 0});
    }
    {
        Bytes b;
        b.l(0).l(-1);
        cases.push_back({"negative binding count", b.s, 0});
    }
    {
        Bytes b;
        b.l(0).l(0x7fffffff).counted("m").counted("k");
        cases.push_back({"binding count past the end", b.s, 0});
    }
    {
        Bytes b;
        b.l(1).counted("m").l(1).l(7).l(0).w(1).l(0).l(99).l(0).w(3);
        cases.push_back({"other kind and type have no value", b.s, 1});
    }
    for (const Case& c : cases) {
        put(c.bytes);
        EXPECT_EQ(read(ex_, 1), c.answer) << c.what;
    }
}

TEST_F(MacroSectionTest, ImportMarksNewMacrosForeignAndReplaceKeepsOldOnes) {
    void* ie = KxObjectCreate(macImporterClass, KxTAG_END);
    struct Case {
        int64_t replace;
        int32_t imported;
        std::vector<std::string> after;
    } cases[] = {
        {1, 0, {"held"}},
        {1, 1, {"imported0"}},
        {0, 2, {"held", "imported0", "imported1"}},
    };
    for (const Case& c : cases) {
        KxObjectDelete(ex_);
        ex_ = macImportInto = KxObjectCreate(KxCLID_MACCL, KxTAG_END);
        makeMacro("held", 1);
        macImportCount = c.imported;
        EXPECT_EQ(KxSendMsg2(ex_, KxMCM_IMPORTMACROS, c.replace, KxRA_FileObject, ie, KxTAG_END), 1);
        EXPECT_EQ(names(KxMCT_MacroList), c.after);
        for (const std::string& n : c.after)
            EXPECT_EQ(find(n.c_str())->Foreign, n == "held" ? 0 : 1) << n;
    }
    EXPECT_EQ(KxSendMsg2(ex_, KxMCM_IMPORTMACROS, 1, KxTAG_END), 1) << "no object: nothing changes";
    EXPECT_EQ(names(KxMCT_MacroList).size(), 3u);
    EXPECT_EQ(KxSendMsg(ex_, KxMCM_EXPORTMACROS, KxRA_FileObject, ie, KxTAG_END), macExportAnswer);
    EXPECT_EQ(KxSendMsg(ex_, KxMCM_EXPORTMACROS, KxTAG_END), 1);
    KxObjectDelete(ie);
}

TEST_F(MacroSectionTest, ProjectSavesAndLoadsTheMacros) {
    ASSERT_NE(makeFiler(), nullptr);
    KxObjectDelete(ex_);
    ex_ = KxObjectCreate(KxCLID_MACCL, KxMCT_Filer, filer_, KxTAG_END);
    ASSERT_NE(ex_, nullptr);
    registerTarget("T", getter_);
    makeMacro("saved", 3);
    addBinding("saved", "F4");
    std::string project = path("scene.kxd");
    ASSERT_EQ(saveAs(project, -1), 1);
    std::string bytes = slurp(project);
    EXPECT_NE(bytes.find("RMAC"), std::string::npos);
    set(KxMCT_MacroListSelection, 0);
    KxSendMsgA3(ex_, KxMCM_MACRODELETE, 0, 0, nullptr);
    set(KxMCT_BindingsListSelection, 0);
    KxSendMsgA3(ex_, KxMCM_BINDDELETE, 0, 0, nullptr);
    int32_t done = 0;
    ASSERT_EQ(load(project, -1, &done), 1);
    EXPECT_EQ(names(KxMCT_MacroList), std::vector<std::string>{"saved"});
    EXPECT_EQ(names(KxMCT_BindingsList), std::vector<std::string>{"F4          saved"});
    KxMacroEntry* m = find("saved");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(count(&m->Events), 3);
    EXPECT_EQ(playKey("F4"), 0) << "a macro from a loaded project waits for consent";
    EXPECT_TRUE(macSeen().calls.empty());
    set(KxMCT_AllowForeign, 1);
    EXPECT_EQ(playKey("F4"), 1);
    EXPECT_EQ(pokes(), (std::vector<int64_t>{0, 1, 2}));
}

} // namespace
} // namespace filertest
