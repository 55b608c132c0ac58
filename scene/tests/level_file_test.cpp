// Level children in files: trees to any depth, unsaved children, foreign chunks, children the loader
// cannot make, older level versions and the transient flag bits.
#include <cstring>

#include "file_fixture.h"
#include "kxlevelint.h"

using namespace scenetest;

namespace {

KxLevelData* levData(void* lev) {
    return static_cast<KxLevelData*>(KxInstData(KxClassFind(KxCLID_LEVEL), lev));
}

// Names of the tree in depth-first order, levels with their children in brackets.
std::string shape(void* obj) {
    std::string s = static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "?";
    if (!KxObjectIsOfKind(obj, KxCLID_LEVEL)) return s;
    s += "(";
    for (int32_t i = 0;; i++) {
        void* c = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
        if (!c) break;
        s += (i ? "," : "") + shape(c);
    }
    return s + ")";
}

} // namespace

TEST_F(FileTest, LevelTreeRoundTripKeepsOrderTypesAndDepth) {
    void* root = keep(level("root", 0));
    void* a = level("a", 2);
    void* b = level("b", 1);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, probe("p1"));
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, a);
    KxSendMsgA3(a, KxLEVM_ADDTAIL, 1, 0, b);
    KxSendMsgA3(b, KxLEVM_ADDTAIL, 1, 0, probe("deep"));
    void* hidden = probe("unsaved");
    KxSetAttrs(hidden, KxPRIMA_NotSaved, 1, KxTAG_END);
    KxSendMsgA3(a, KxLEVM_ADDTAIL, 1, 0, hidden);
    KxSendMsgA3(a, KxLEVM_ADDTAIL, 1, 0, probe("p2"));
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[3] = 5;
    KxSetAttrs(b, KxPRIMA_Matrix, &m, KxTAG_END);
    // Transient bits stored in the word do not come back; the no-and-wire setting does.
    levData(a)->flags |= KxLEVF_ANIMATING | KxLEVF_PASSINGMATRIX | KxLEVF_UPDATEQUEUED | KxLEVF_NOANDWIRE;
    ASSERT_TRUE(save(root));
    levData(a)->flags &= uint16_t(~(KxLEVF_ANIMATING | KxLEVF_PASSINGMATRIX | KxLEVF_UPDATEQUEUED));

    rec().probe.clear();
    int32_t error = 0;
    void* back = keep(load(&error));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(shape(back), "root(p1,a(b(deep),p2))");
    for (uint32_t seen : rec().probe)
        EXPECT_NE(seen, KxPRIMM_CHILDCHANGED) << "loading is quiet";
    void* a2 = child(back, 1);
    void* b2 = child(a2, 0);
    EXPECT_EQ(levData(a2)->booleanType, 2);
    EXPECT_EQ(levData(b2)->booleanType, 1);
    EXPECT_EQ(levData(a2)->flags, KxLEVF_NOANDWIRE);
    EXPECT_EQ(prim(b2)->parent, a2);
    ASSERT_NE(prim(b2)->matrix, nullptr);
    EXPECT_DOUBLE_EQ(prim(b2)->matrix->m[3], 5);
}

TEST_F(FileTest, LevelSkipsForeignChunksAndReportsChildrenItCannotMake) {
    void* root = keep(level("root"));
    for (const char* n : {"first", "second", "third"})
        KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, probe(n));
    ASSERT_TRUE(save(root));
    std::string bytes = readFile(path_);
    // The first child's chunk gets another id; the second child's class becomes one nobody registered.
    size_t first = bytes.find("RPRI");
    ASSERT_NE(first, std::string::npos);
    bytes.replace(first, 4, "XTRA");
    size_t second = bytes.find("RPRI", first);
    ASSERT_NE(second, std::string::npos);
    size_t data = second + 4 + 8; // id and 8-byte size
    uint32_t clid = 0;
    memcpy(&clid, bytes.data() + data, 4);
    ASSERT_EQ(clid, probeClass) << "the child's record starts with its class";
    uint32_t unknown = 900899;
    memcpy(bytes.data() + data, &unknown, 4);
    writeFile(path_, bytes);

    int32_t error = 0;
    ReportCapture capture;
    void* back = keep(load(&error));
    std::string out = capture.text();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(shape(back), "root(third)");
    EXPECT_EQ(error, 1) << "a lost child is not silent";
    EXPECT_NE(out.find("900899"), std::string::npos) << out;

    // Saved again, the child comes back once its class is installed.
    ASSERT_TRUE(save(back));
    ASSERT_NE(
        KxClassCreate(int32_t(KxCLID_PRIMITIVE), 900899, nullptr, 0, KxRCA_Name, "latecomer", KxTAG_END),
        nullptr);
    error = 0;
    void* again = keep(load(&error));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(shape(again), "root(third,second)") << "kept children follow the others";

    // Copies and assignments do not share the kept chunk (each level frees its own).
    void* copy = keep(reinterpret_cast<void*>(KxSendMsgA3(back, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(copy, nullptr);
    void* other = keep(level("other"));
    KxSendMsgA3(other, KxRM_ASSIGN, 0, 0, back);
    KxSendMsgA3(back, KxRM_ASSIGN, 0, 0, other);
    ASSERT_TRUE(save(back));
    void* third = keep(load(&error));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(shape(third), "root(third,second)") << "the level keeps its own chunk through an assignment";
}

TEST_F(FileTest, LevelAppendsLoadedChildrenAfterItsOwn) {
    void* stored = keep(level("stored"));
    KxSendMsgA3(stored, KxLEVM_ADDTAIL, 1, 0, probe("fromfile"));
    ASSERT_TRUE(save(stored));
    void* target = keep(level("target"));
    KxSendMsgA3(target, KxLEVM_ADDTAIL, 1, 0, probe("own"));
    void* f = nullptr;
    {
        uint32_t top = 0;
        char form[5] = {};
        f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                           KxIFFA_SubID, form, KxTAG_END);
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(KxObjectLoad(target, KxRA_FileObject, f, KxTAG_END), target);
    KxObjectDelete(f);
    EXPECT_EQ(shape(target), "stored(own,fromfile)");
}

// Older level sections written by hand.
TEST_F(FileTest, OlderLevelVersionsReadWhatTheyHold) {
    struct Case {
        int32_t version;
        int32_t type, flags, noAndWire; // expected after loading
    };
    const Case cases[] = {{0, 0, 0, 1}, {1, 3, 0, 1}, {3, 3, KxLEVF_SIMULATE, 1}, {4, 3, KxLEVF_SIMULATE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const int32_t v = c.version;
        void* lev = KxObjectCreate(legacyLevelClass, KxRA_Name, "old", KxTAG_END);
        void* kid = probe("kid");
        KxSendMsgA3(lev, KxLEVM_ADDTAIL, 1, 0, kid);
        // The old typed tag of the no-and-wire setting among the animated tags.
        KxTagItem old[] = {{0x49002167, 0, 1}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(lev, KxTTM_SETTAGS, 0, 0, old);
        legacyWriter() = [v, kid](void*, void* f) {
            bool ok = true;
            if (v > 0) ok = ok && wWord(f, 3);
            if (v > 1) ok = ok && wWord(f, KxLEVF_SIMULATE | KxLEVF_ANIMATING);
            ok = ok && wWord(f, 1) && KxSendMsgA3(f, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(0x49525052));
            ok = ok && KxSendMsg(kid, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END);
            ok = ok && KxSendMsgA3(f, KxIFFM_ENDWRITE, 0, 0, nullptr);
            return ok && wWord(f, 0);
        };
        KxSetClassAttrs(KxCLID_LEVEL, KxRCA_Version, v, KxTAG_END);
        ASSERT_TRUE(save(lev));
        KxSetClassAttrs(KxCLID_LEVEL, KxRCA_Version, KxLEVEL_VERSION, KxTAG_END);
        legacyWriter() = nullptr;
        KxObjectDelete(lev);
        void* back = load();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(shape(back), "old(kid)");
        EXPECT_EQ(levData(back)->booleanType, c.type);
        EXPECT_EQ(levData(back)->flags & ~KxLEVF_NOANDWIRE, c.flags);
        int32_t naw = -1;
        KxGetAttrs(back, KxLEVA_NoAndWire, &naw, KxTAG_END);
        EXPECT_EQ(naw, c.noAndWire);
        int64_t still = 0;
        KxTagItem q[] = {{0x49002167, 0, reinterpret_cast<intptr_t>(&still)}, {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxInheritA3(KxClassFind(KxCLID_PRIMITIVE), back, KxRM_GET, 0, 0, q) == 0, v >= 4)
            << "the old tag is converted only by older versions";
        KxObjectDelete(back);
    }
}

TEST_F(FileTest, TruncatedSceneLeavesNothingBehind) {
    void* root = keep(level("root"));
    void* sub = level("sub");
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, sub);
    for (const char* n : {"x", "y"})
        KxSendMsgA3(sub, KxLEVM_ADDTAIL, 1, 0, probe(n));
    ASSERT_TRUE(save(root));
    std::string good = readFile(path_);
    int32_t before = -1;
    KxGetClassAttrs(probeClass, KxRCA_InstanceCount, &before, KxTAG_END);
    for (size_t cut = 24; cut < good.size(); cut += 37) {
        writeFile(path_, good.substr(0, cut));
        ReportCapture quiet;
        EXPECT_EQ(load(), nullptr) << "cut at " << cut;
        int32_t now = -1;
        KxGetClassAttrs(probeClass, KxRCA_InstanceCount, &now, KxTAG_END);
        EXPECT_EQ(now, before) << "no object of a failed load stays alive, cut at " << cut;
    }
}
