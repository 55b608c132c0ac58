// The script constraint with a test language: "P" set, the script run, the result blended by the weight.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "acfixture.h"
#include "kx/kxacevalrec.h"
#include "kx/kxlang.h"
#include "kxfakestream.h"

namespace {
constexpr uint32_t kAcLangClass = 900261;

// The test language knows one script, "P = P * 3 + 1", applied to every component; "none" answers no value.
struct AcLangState {
    std::map<std::string, int32_t> declared;
    double p[12] = {};
    int32_t pi = 0;
    int32_t runs = 0;
    int32_t interpreters = 0;
    void* target = nullptr;
    double time = 0;
};
AcLangState& acLang() {
    static AcLangState s;
    return s;
}

int64_t acLangDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    AcLangState& s = acLang();
    auto width = [](int64_t code) { return code == 2 ? 1 : code == 10 ? 3 : code == 11 ? 4 : code == 19 ? 6 : 12; };
    switch (method) {
    case KxRM_CREATE: break;
    case KxACONSTR_PLM_DEFINEVAR: s.declared[static_cast<const char*>(args)] = int32_t(p1); return 1;
    case KxACONSTR_PLM_SETVAR: {
        std::string name = reinterpret_cast<const char*>(p2);
        if (name == "Target") s.target = args;
        if (name == "Time") s.time = *static_cast<const double*>(args);
        if (name != "P") return 1;
        if (p1 == 1)
            s.pi = int32_t(reinterpret_cast<intptr_t>(args));
        else
            memcpy(s.p, args, sizeof(double) * size_t(width(p1)));
        return 1;
    }
    case KxPLM_INTERP: {
        s.runs++;
        if (std::string(static_cast<const char*>(args)) == "none") s.pi = -99999;
        s.pi = s.pi * 3 + 1;
        for (double& v : s.p)
            v = v * 3 + 1;
        return 1;
    }
    case KxACONSTR_PLM_GETVAR:
        if (s.pi == -99999 * 3 + 1) return 0;
        if (p1 == 1)
            *static_cast<int32_t*>(args) = s.pi;
        else
            memcpy(args, s.p, sizeof(double) * size_t(width(p1)));
        return 1;
    default: break;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t acLangCreateCounted(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) acLang().interpreters++;
    return acLangDispatch(cl, obj, method, p1, p2, args);
}

class AcScript : public AcTest {
  protected:
    void SetUp() override {
        AcTest::SetUp();
        acLang() = AcLangState();
        ASSERT_EQ(KxRegisterAcScriptClass(app_), 1);
        ASSERT_EQ(KxRegisterPrgLngClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_PRGLNG, kAcLangClass, acLangCreateCounted, 0, KxRCA_Name, "aclang", KxTAG_END),
                  nullptr);
    }
    void* Script(int32_t type, double w, int32_t n, int32_t skip, const char* text = "P") {
        return Make(KxCLID_ACSCRIPT, KxACONSTRA_NumVals, n, KxACONSTRA_Type, type, KxACONSTRA_ArraySkip, skip,
                    KxACONSTRA_Weight, &w, KxACSCRIPTA_ScriptClid, kAcLangClass, KxACSCRIPTA_Script, text);
    }
    int64_t Evaluate(void* c, void* values) {
        KxAcEvalRecord rec = {};
        rec.object = c;
        return KxSendMsgA3(c, KxACONSTRM_EVALUATE, 0, reinterpret_cast<intptr_t>(&rec), values);
    }
};

TEST_F(AcScript, BlendsTheScriptsResult) {
    struct Case {
        int32_t type;
        double w;
        double in, expect;
    } cases[] = {
        {2, 0.5, 2, 4.5},  // P = 7, half of it over half of 2
        {2, 0.0, 2, 2},    // weight 0: unchanged
        {1, 1.0, 2, 7},
        {1, 0.5, 3, 6},    // (0.5 x 3 + 0.5 x 10) = 6.5, truncated
    };
    for (const Case& c : cases) {
        void* s = Script(c.type, c.w, 1, 8);
        alignas(double) uint8_t buf[8] = {};
        if (c.type == 2) {
            memcpy(buf, &c.in, 8);
        } else {
            auto i = int32_t(c.in);
            memcpy(buf, &i, 4);
        }
        ASSERT_EQ(Evaluate(s, buf), 1);
        double got = 0;
        if (c.type == 2) {
            memcpy(&got, buf, 8);
        } else {
            int32_t i = 0;
            memcpy(&i, buf, 4);
            got = i;
        }
        EXPECT_DOUBLE_EQ(got, c.expect) << "type " << c.type << " weight " << c.w;
    }
    EXPECT_EQ(acLang().declared["P"], 1);
    EXPECT_EQ(acLang().declared["Time"], 2);
}

TEST_F(AcScript, VectorsPerValueAtTheSkip) {
    void* s = Script(10, 1.0, 2, 32);
    double buf[8] = {1, 2, 3, 99, 0, 0, 0, 99};
    ASSERT_EQ(Evaluate(s, buf), 1);
    EXPECT_EQ(std::vector<double>(buf, buf + 8), (std::vector<double>{4, 7, 10, 99, 1, 1, 1, 99}));
    EXPECT_EQ(acLang().runs, 2);
}

TEST_F(AcScript, NothingWithoutClassListOrValue) {
    void* none = Make(KxCLID_ACSCRIPT, KxACONSTRA_NumVals, 1, KxACONSTRA_Type, 2);
    double v = 2;
    EXPECT_EQ(Evaluate(none, &v), 0);
    void* list = Script(2, 1.0, 1, 8);
    KxSetAttrs(list, KxACONSTRA_List, 1, KxTAG_END);
    KxList l;
    KxNewList(&l);
    EXPECT_EQ(Evaluate(list, &l), 1);
    EXPECT_EQ(acLang().runs, 0);
    EXPECT_EQ(acLang().declared.size(), 4u);
    void* refused = Script(2, 1.0, 1, 8, "none");
    EXPECT_EQ(Evaluate(refused, &v), 1);
    EXPECT_EQ(v, 2);
}

TEST_F(AcScript, NewClassNewInterpreter) {
    void* s = Script(2, 1.0, 1, 8);
    double v = 0;
    Evaluate(s, &v);
    Evaluate(s, &v);
    EXPECT_EQ(acLang().interpreters, 1);
    KxSetAttrs(s, KxACSCRIPTA_ScriptClid, 0, KxTAG_END);
    KxSetAttrs(s, KxACSCRIPTA_ScriptClid, kAcLangClass, KxTAG_END);
    Evaluate(s, &v);
    EXPECT_EQ(acLang().interpreters, 2);
}

constexpr uint32_t kAcBytesStreamClass = 900262;

// The fake stream with byte reads: a READ takes the next bytes item.
int64_t acBytesStreamDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxFM_READ || static_cast<KxObjectHeader*>(obj)->cl == obj)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* f = *static_cast<FakeStreamState**>(KxInstData(KxClassFind(kFakeStreamClass), obj));
    auto* tags = static_cast<KxTagItem*>(args);
    auto* buf = reinterpret_cast<char*>(KxTagVal(tags, KxFIA_Buffer, 0));
    auto size = KxTagVal(tags, KxFIA_Size, 0);
    if (!buf || f->readPos >= f->items.size() || f->items[f->readPos].kind != 'B') return 0;
    const std::string& bytes = f->items[f->readPos++].s;
    if (int64_t(bytes.size()) != size) return 0;
    memcpy(buf, bytes.data(), bytes.size());
    return 1;
}

class AcScriptStream : public AcScript {
  protected:
    void SetUp() override {
        AcScript::SetUp();
        file_ = FakeStreamCreate(&state_);
        ASSERT_NE(file_, nullptr);
        KxObjectDelete(file_);
        ASSERT_NE(KxClassCreate(kFakeStreamClass, kAcBytesStreamClass, acBytesStreamDispatch, 0, KxRCA_Name,
                                "acbytesstream", KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        file_ = KxObjectCreate(kAcBytesStreamClass, KxTAG_END);
        ASSERT_NE(file_, nullptr);
        *static_cast<FakeStreamState**>(KxInstData(KxClassFind(kFakeStreamClass), file_)) = &state_;
        objects_.push_back(file_);
    }
    void* Load() {
        state_.readPos = 0;
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, file_, KxTAG_END);
        if (o) objects_.push_back(o);
        return o;
    }
    FakeStreamState state_;
    void* file_ = nullptr;
};

TEST_F(AcScriptStream, ScriptRoundTripAndEmptyScript) {
    for (const char* text : {"P * 3", ""}) {
        state_.items.clear();
        void* s = Script(2, 1.0, 1, 8, *text ? text : nullptr);
        ASSERT_EQ(KxSendMsg(s, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
        void* back = Load();
        ASSERT_NE(back, nullptr);
        char* got = nullptr;
        int32_t clid = 0;
        KxGetAttrs(back, KxACSCRIPTA_Script, &got, KxACSCRIPTA_ScriptClid, &clid, KxTAG_END);
        EXPECT_EQ(clid, int32_t(kAcLangClass));
        if (*text) {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, text);
        } else {
            EXPECT_EQ(got, nullptr);
        }
    }
}

TEST_F(AcScriptStream, LengthBeyondReasonIsRefused) {
    void* s = Script(2, 1.0, 1, 8, "abc");
    ASSERT_EQ(KxSendMsg(s, KxRM_WRITE, KxRA_FileObject, file_, KxTAG_END), 1);
    for (auto& it : state_.items)
        if (it.kind == 'L' && it.i == 3) it.i = 0x7ffffff0; // the script length
    EXPECT_EQ(Load(), nullptr);
}
} // namespace
