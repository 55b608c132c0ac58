// Stored form of the statement nodes: round trips, older versions, and cut or crafted records.
#include <functional>

#include "mat_stmt_fixture.h"

namespace stmttest {
namespace {

using StatementFile = StmtTest;

int64_t fileNewParam(void* proc, const char* name, uint32_t type) {
    return KxSendMsgA3(proc, KxMPPROCM_NEWPARAMETER, reinterpret_cast<intptr_t>(name), 0, KxArgWord(type));
}

// One statement made with distinctive settings, and what must survive the file.
struct RoundTrip {
    const char* what;
    std::function<void*(StmtTest&)> make;
    std::function<void(void*)> check;
};

std::vector<RoundTrip> roundTrips() {
    return {
        {"variable",
         [](StmtTest& t) {
             double v[3] = {0.1, 0.2, 0.3};
             return t.make(KxCLID_MPVARIABLE, KxMPVARA_Name, "albedo", KxMPVARA_Clid, KxCLID_VECTORCHANNEL,
                            KxMPVARA_Initialize, 1, KxMPVARA_Vector, v);
         },
         [](void* o) {
             double v[3] = {};
             KxGetAttrs(o, KxMPVARA_Vector, v, KxTAG_END);
             EXPECT_EQ(StmtTest::str(o, KxMPVARA_Name), "albedo");
             EXPECT_EQ(StmtTest::i32(o, KxMPVARA_Clid), int32_t(KxCLID_VECTORCHANNEL));
             EXPECT_EQ(StmtTest::i32(o, KxMATPRPA_HasOutput), 1);
             EXPECT_EQ(v[2], 0.3);
             EXPECT_EQ(StmtTest::name(o), "VECTOR albedo = (0.1, 0.2, 0.3)");
         }},
        {"operation", [](StmtTest& t) { return t.make(KxCLID_MPOPERATION, KxMPOPERA_Operation, 31); },
         [](void* o) {
             EXPECT_EQ(StmtTest::i32(o, KxMPOPERA_Operation), 31);
             EXPECT_EQ(StmtTest::i32(o, KxMATPRPA_InputChannelCount), 3);
         }},
        {"constant",
         [](StmtTest& t) {
             double c[3] = {1, 0.5, 0.25};
             return t.make(KxCLID_MPCONSTANT, KxMPCA_Constant, c);
         },
         [](void* o) { EXPECT_EQ(StmtTest::str(o, KxMATPRPA_Name), "Constant(1, 0.5, 0.25)"); }},
        {"integer constant",
         [](StmtTest& t) { return t.make(KxCLID_MPCONSTANT, KxMATPRPA_OutputChannel, intChannel, KxMPCA_Constant, -9); },
         [](void* o) { EXPECT_EQ(StmtTest::i32(o, KxMPCA_Constant), -9); }},
        {"copy", [](StmtTest& t) { return t.make(KxCLID_MPCOPY, KxMPCOPYA_Remap1, 3, KxMPCOPYA_Remap3, 7); },
         [](void* o) {
             EXPECT_EQ(StmtTest::i32(o, KxMPCOPYA_Remap1), 3);
             EXPECT_EQ(StmtTest::i32(o, KxMPCOPYA_Remap3), 7);
         }},
        {"if",
         [](StmtTest& t) {
             double m = 0.25;
             return t.make(KxCLID_MPIF, KxMPIFA_Type, 1, KxMPIFA_CombineOperation, 1, KxMPIFA_Condition3, 4,
                            KxMPIFA_Max2, &m);
         },
         [](void* o) {
             double m = 0;
             KxGetAttrs(o, KxMPIFA_Max2, &m, KxTAG_END);
             EXPECT_EQ(StmtTest::i32(o, KxMPIFA_Type), 1);
             EXPECT_EQ(StmtTest::i32(o, KxMPIFA_CombineOperation), 1);
             EXPECT_EQ(StmtTest::i32(o, KxMPIFA_Condition3), 4);
             EXPECT_EQ(m, 0.25);
         }},
        {"else", [](StmtTest& t) { return t.make(KxCLID_MPELSE); },
         [](void* o) { EXPECT_EQ(StmtTest::str(o, KxMATPRPA_Name), "Else"); }},
        {"procedure",
         [](StmtTest& t) {
             void* p = t.make(KxCLID_MPPROCEDURE, KxMPPROCA_CallName, "Blend");
             fileNewParam(p, "a", KxCLID_FLOATCHANNEL);
             fileNewParam(p, "b", KxCLID_COLORCHANNEL);
             return p;
         },
         [](void* o) {
             EXPECT_EQ(StmtTest::str(o, KxMPPROCA_CallName), "Blend");
             EXPECT_EQ(StmtTest::i32(o, KxMPPROCA_StackParamCount), 2);
             EXPECT_EQ(KxSendMsgA3(o, KxMPPROCM_GETPARAMETERTYPE, 0, 0, const_cast<char*>("b")),
                       int64_t(KxCLID_COLORCHANNEL));
             EXPECT_EQ(StmtTest::name(o), "Blend(a, b)");
         }},
        {"call", [](StmtTest& t) { return t.make(KxCLID_MPCALL, KxMPCALLA_ProcedureName, "Blend"); },
         [](void* o) { EXPECT_EQ(StmtTest::str(o, KxMATPRPA_Name), "Call Blend"); }},
        {"derive", [](StmtTest& t) { return t.make(KxCLID_MPDERIVE, KxMPDERA_Option, 3); },
         [](void* o) { EXPECT_EQ(StmtTest::i32(o, KxMPDERA_Option), 0); }},
        {"comment", [](StmtTest& t) { return t.make(KxCLID_MPCOMMENT, KxMATPRPA_Tip, "why"); },
         [](void* o) {
             EXPECT_EQ(StmtTest::name(o), "Comment why");
             EXPECT_EQ(StmtTest::i32(o, KxMATPRPA_Disabled), 1);
         }},
        {"language",
         [](StmtTest& t) { return t.make(KxCLID_MPPL, KxMPPLA_Buffer, "x = 1", KxMPPLA_LanguageClid, langClass); },
         [](void* o) {
             EXPECT_EQ(StmtTest::str(o, KxMPPLA_Buffer), "x = 1");
             EXPECT_EQ(StmtTest::i32(o, KxMPPLA_LanguageClid), int32_t(langClass));
         }},
        {"empty language", [](StmtTest& t) { return t.make(KxCLID_MPPL); },
         [](void* o) { EXPECT_EQ(StmtTest::str(o, KxMPPLA_Buffer), "<null>"); }},
    };
}

TEST_F(StatementFile, EveryStatementReadsBackAsWritten) {
    for (const RoundTrip& r : roundTrips()) {
        SCOPED_TRACE(r.what);
        void* o = r.make(*this);
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(save(o));
        void* back = load();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(static_cast<KxObjectHeader*>(back)->clid, static_cast<KxObjectHeader*>(o)->clid);
        EXPECT_EQ(name(back), name(o));
        r.check(back);
    }
}

// Every shorter stream fails to load; nothing is read past its end.
TEST_F(StatementFile, CutRecordsFailToLoad) {
    for (const RoundTrip& r : roundTrips()) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(save(r.make(*this)));
        std::string full = bytes();
        for (size_t cut = 0; cut < full.size(); cut++) {
            setBytes(full.substr(0, cut));
            EXPECT_EQ(load(), nullptr) << "cut at " << cut << " of " << full.size();
        }
    }
}

TEST_F(StatementFile, LanguageTextLayout) {
    ASSERT_TRUE(save(make(KxCLID_MPPL, KxMPPLA_Buffer, "abc", KxMPPLA_LanguageClid, 7)));
    std::string b = bytes();
    ASSERT_GE(b.size(), 12u);
    EXPECT_EQ(b.substr(b.size() - 12), i32Bytes(7) + i32Bytes(4) + std::string("abc\0", 4));
    ASSERT_TRUE(save(make(KxCLID_MPPL, KxMPPLA_LanguageClid, 7)));
    b = bytes();
    EXPECT_EQ(b.substr(b.size() - 8), i32Bytes(7) + i32Bytes(1));
}

TEST_F(StatementFile, IfStoresTypeAndCombineInOneLong) {
    ASSERT_TRUE(save(make(KxCLID_MPIF, KxMPIFA_Type, 1, KxMPIFA_CombineOperation, 1)));
    std::string b = bytes();
    EXPECT_EQ(b.substr(b.size() - 64, 4), i32Bytes(257));
}

// ---- older versions ----

TEST_F(StatementFile, VersionZeroVariableHoldsTypeAndNameOnly) {
    ASSERT_TRUE(save(make(KxCLID_MPVARIABLE, KxMPVARA_Name, "old")));
    std::string b = bytes();
    ASSERT_TRUE(patchVersion(b, KxCLID_MPVARIABLE, 0));
    setBytes(b.substr(0, b.size() - 4)); // no flags
    void* v = load();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(i32(v, KxMPVARA_Initialize), 0);
    EXPECT_EQ(i32(v, KxMATPRPA_HasOutput), 0);
    EXPECT_EQ(str(v, KxMPVARA_Name), "old");
}

TEST_F(StatementFile, OlderIfRecords) {
    ASSERT_TRUE(save(make(KxCLID_MPIF, KxMPIFA_Type, 1)));
    std::string full = bytes();
    std::string v1 = full;
    ASSERT_TRUE(patchVersion(v1, KxCLID_MPIF, 1));
    setBytes(v1);
    void* a = load();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(i32(a, KxMPIFA_Type), 1);
    EXPECT_EQ(i32(a, KxMPIFA_CombineOperation), 0);
    std::string v0 = full;
    ASSERT_TRUE(patchVersion(v0, KxCLID_MPIF, 0));
    v0.erase(v0.size() - 64, 4); // no type long
    setBytes(v0);
    void* b = load();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(i32(b, KxMPIFA_Type), 0);
}

// ---- crafted records ----

// Replaces the last 4-byte field of the record (the language text's length, or what follows it).
std::string withTail(const std::string& full, size_t keep, const std::string& tail) {
    return full.substr(0, keep) + tail;
}

TEST_F(StatementFile, LanguageTextLengthIsBoundedByTheRecord) {
    ASSERT_TRUE(save(make(KxCLID_MPPL, KxMPPLA_LanguageClid, 7)));
    std::string full = bytes(); // ends with language, length 1
    size_t head = full.size() - 4;
    struct Row {
        const char* what;
        std::string tail;
    };
    const Row rows[] = {
        {"huge length", i32Bytes(int32_t(0x7FFFFFFF)) + "abc"},
        {"negative length", i32Bytes(-5)},
        {"length past the end", i32Bytes(10) + std::string("abc\0", 4)},
        {"not zero-terminated", i32Bytes(4) + "abcd"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        seen().errors.clear();
        setBytes(withTail(full, head, r.tail));
        EXPECT_EQ(load(), nullptr);
        EXPECT_TRUE(sawError("kxmppl")) << r.what;
    }
    setBytes(withTail(full, head, i32Bytes(3) + std::string("ok\0", 3)));
    void* ok = load();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(str(ok, KxMPPLA_Buffer), "ok");
}

TEST_F(StatementFile, ProcedureParameterNamesAreBoundedByTheRecord) {
    ASSERT_TRUE(save(make(KxCLID_MPPROCEDURE, KxMPPROCA_CallName, "P")));
    std::string full = bytes(); // ends with: word 0, "P\0"
    size_t head = full.size() - 4;
    auto word = [](int16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    struct Row {
        const char* what;
        std::string tail;
    };
    const Row rows[] = {
        {"length past the end", word(1) + word(1) + word(-2) + "ab"},
        {"zero length", word(1) + word(1) + word(0) + word(431) + word(0) + std::string("P\0", 2)},
        {"not zero-terminated", word(1) + word(1) + word(2) + "ab" + word(431) + word(0) + std::string("P\0", 2)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        seen().errors.clear();
        setBytes(withTail(full, head, r.tail));
        EXPECT_EQ(load(), nullptr);
        EXPECT_TRUE(sawError("kxmpproc"));
    }
    setBytes(withTail(full, head, word(1) + word(1) + word(2) + std::string("a\0", 2) + word(431) + word(0) +
                                      std::string("P\0", 2)));
    void* ok = load();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(str(ok, KxMPPROCA_CallName), "P");
    EXPECT_EQ(i32(ok, KxMPPROCA_StackParamCount), 1);
}

// A constant whose output channel class is not installed when read cannot know its value's size.
TEST_F(StatementFile, ConstantOnAnUnknownChannelFailsToRead) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_CHANNEL), spareChannel, stmtChannelDispatcher, 0, KxRCA_Name, "Spare",
                            KxTAG_END),
              nullptr);
    ASSERT_TRUE(save(make(KxCLID_MPCONSTANT, KxMATPRPA_OutputChannel, spareChannel, KxMPCA_Constant, 5)));
    std::string b = bytes();
    std::string from = i32Bytes(int32_t(spareChannel)), to = i32Bytes(int32_t(unknownChannel));
    size_t at = b.find(from);
    ASSERT_NE(at, std::string::npos);
    b.replace(at, 4, to);
    setBytes(b);
    EXPECT_EQ(load(), nullptr);
    EXPECT_TRUE(sawError("size of its stored value is unknown"));
}

} // namespace
} // namespace stmttest
