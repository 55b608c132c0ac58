// File render model: defaults and naming, clamped attributes, outputs and their labels, change notices,
// commands hidden without their class, copies, and the stored form of every version.
#include <functional>
#include <string>
#include <vector>

#include "filer_fixture.h"
#include "kx/kxslctblids.h"

namespace filertest {
namespace {

constexpr uint32_t frendeListenerClass = 900890;
std::vector<uint32_t> frendeHeard;

int64_t frendeListenerDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxRM_UPDATE) return KxInheritA3(cl, obj, method, p1, p2, args);
    frendeHeard.push_back(uint32_t(reinterpret_cast<uintptr_t>(args)));
    return 1;
}

class FrendeTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        ASSERT_EQ(KxRegisterFileRenderModelClass(app_), 1);
        ASSERT_EQ(KxRegisterFileRenderModelClass(app_), 1);
        path_ = dir_ + "/frende.bin";
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        FilerTest::TearDown();
    }
    void* make() {
        void* o = KxObjectCreate(KxCLID_FILERENDERMODEL, KxTAG_END);
        if (o) objects_.push_back(o);
        return o;
    }
    void* file(const char* mode) {
        return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, mode, KxTAG_END);
    }
    static int32_t num(void* o, uint32_t tag) {
        int32_t v = -99;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static std::string text(void* o, uint32_t tag) {
        char* t = reinterpret_cast<char*>(1);
        KxGetAttrs(o, tag, &t, KxTAG_END);
        return t ? t : "<null>";
    }
    static std::vector<std::string> outputs(void* o) {
        KxList* list = nullptr;
        KxGetAttrs(o, KxFIREA_Outputs, &list, KxTAG_END);
        std::vector<std::string> out;
        for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ) {
            auto* e = reinterpret_cast<KxOutputEntry*>(n);
            out.push_back(std::string(e->OutputName) + "=" + e->FileName + "|" + n->name);
        }
        return out;
    }
    static void writeText(void* f, const char* t) {
        KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, t, KxFIA_Size, int32_t(strlen(t) + 1), KxTAG_END);
    }
    static void writeLong(void* f, int32_t v) { KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)); }
    static void writeWord(void* f, int32_t v) { KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v)); }
    // Writes an object head of the given version and the body, then loads it.
    void* loadOld(int32_t version, const std::function<void(void*)>& body) {
        void* f = file("wb");
        EXPECT_NE(f, nullptr);
        writeLong(f, KxCLID_FILERENDERMODEL);
        for (auto [id, v] : {std::pair{int32_t(KxCLID_FILERENDERMODEL), version}, {int32_t(KxCLID_MODEL), 1}, {0, 1}}) {
            writeLong(f, id);
            writeWord(f, v);
        }
        writeText(f, "old");
        body(f);
        KxObjectDelete(f);
        void* r = file("rb");
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
        KxObjectDelete(r);
        if (o) objects_.push_back(o);
        return o;
    }
    // Items 1 to 18 with the given width, commands named after their number.
    static void writeCore(void* f, int32_t width) {
        writeText(f, "%04d");
        writeWord(f, 3), writeWord(f, 1), writeLong(f, 10);
        writeLong(f, width), writeLong(f, 480), writeLong(f, 1), writeLong(f, 2), writeLong(f, 30), writeLong(f, 40);
        for (int32_t clid : {0, 0, 7, 0})
            writeLong(f, clid);
        for (const char* c : {"ba", "ea", "bf", "ef"})
            writeText(f, c);
    }
    std::vector<void*> objects_;
    std::string path_;
};

TEST_F(FrendeTest, DefaultsAndNames) {
    void* a = make();
    void* b = make();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(a)->name), "Configuration1");
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(b)->name), "Configuration2");
    void* named = KxObjectCreate(KxCLID_FILERENDERMODEL, KxRA_Name, "Stills", KxTAG_END);
    objects_.push_back(named);
    EXPECT_EQ(std::string(static_cast<KxObjectHeader*>(named)->name), "Stills");
    struct Case {
        uint32_t tag;
        int32_t value;
    } cases[] = {{KxFIREA_Width, 200}, {KxFIREA_Height, 200}, {KxFIREA_BoxX, 0}, {KxFIREA_BoxY, 0},
                 {KxFIREA_BoxW, 200}, {KxFIREA_BoxH, 200}, {KxFIREA_BaseIndex, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(num(a, c.tag), c.value) << c.tag;
    EXPECT_EQ(text(a, KxFIREA_FileName), "<null>");
    EXPECT_TRUE(outputs(a).empty());
    void* icon = nullptr;
    KxGetAttrs(a, KxRA_Icon, &icon, KxTAG_END);
    EXPECT_NE(icon, nullptr);
}

TEST_F(FrendeTest, AttributesAreClamped) {
    void* m = make();
    struct Case {
        uint32_t tag;
        int32_t set, stored;
    } cases[] = {{KxFIREA_BoxW, 1, 2},     {KxFIREA_BoxH, -5, 2},     {KxFIREA_BoxX, -3, 0},
                 {KxFIREA_BoxY, 7, 7},     {KxFIREA_Width, 1024, 1024}, {KxFIREA_BaseIndex, -4, -4}};
    for (const Case& c : cases) {
        KxSetAttrs(m, c.tag, c.set, KxTAG_END);
        EXPECT_EQ(num(m, c.tag), c.stored) << c.tag;
    }
    KxSetClassAttrs(KxCLID_FILERENDERMODEL, KxFIREA_MaxWidth, 800, KxFIREA_MaxHeight, 600, KxTAG_END);
    int32_t maxW = 0;
    KxGetClassAttrs(KxCLID_FILERENDERMODEL, KxFIREA_MaxWidth, &maxW, KxTAG_END);
    EXPECT_EQ(maxW, 800);
    KxSetAttrs(m, KxFIREA_Width, 1024, KxFIREA_Height, 700, KxTAG_END);
    EXPECT_EQ(num(m, KxFIREA_Width), 800);
    EXPECT_EQ(num(m, KxFIREA_Height), 600);
    // Stored data is not capped.
    void* o = loadOld(7, [](void* f) {
        writeCore(f, 1024);
        for (int i = 0; i < 2; i++)
            writeText(f, "");
        writeWord(f, 0);
        for (int i = 0; i < 3; i++)
            writeText(f, "");
        KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(2));
    });
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(num(o, KxFIREA_Width), 1024);
    EXPECT_EQ(num(o, KxFIREA_BoxW), 30);
}

TEST_F(FrendeTest, TextsAndFlags) {
    void* m = make();
    KxSetAttrs(m, KxFIREA_EffectName, "Glow", KxFIREA_RenderSettingName, "Final", KxTAG_END);
    KxSetAttrs(m, KxFIREA_EffectName, nullptr, KxTAG_END);
    EXPECT_EQ(text(m, KxFIREA_EffectName), "Glow");
    EXPECT_EQ(text(m, KxFIREA_RenderSettingName), "Final");
    const std::string longName = "%d" + std::string(400, 'x');
    KxSetAttrs(m, KxFIREA_FileNumberingFormat, longName.c_str(), KxTAG_END);
    EXPECT_EQ(text(m, KxFIREA_FileNumberingFormat), "%d" + std::string(253, 'x'));
    // Frame numbers are printed with the format: one integer conversion, nothing else.
    struct FormatCase {
        const char* format;
        bool taken;
    } formats[] = {{"%04d", true}, {"frame_%d_%%", true}, {"", true}, {"%s", false}, {"%d%d", false},
                   {"%n", false},   {"%100d", false},      {"%-3x", true}};
    for (const FormatCase& f : formats) {
        KxSetAttrs(m, KxFIREA_FileNumberingFormat, "%d", KxTAG_END);
        KxSetAttrs(m, KxFIREA_FileNumberingFormat, f.format, KxTAG_END);
        EXPECT_EQ(text(m, KxFIREA_FileNumberingFormat), f.taken ? f.format : "%d") << f.format;
    }
    KxSetAttrs(m, KxFIREA_BeginFrameCommand, "echo frame", KxTAG_END);
    EXPECT_EQ(text(m, KxFIREA_BeginFrameCommand), "");
    KxSetAttrs(m, KxFIREA_BeginFrameClid, 12, KxTAG_END);
    EXPECT_EQ(text(m, KxFIREA_BeginFrameCommand), "echo frame");
    KxSetAttrs(m, KxFIREA_RenderBoxActive, 1, KxFIREA_WalkThrough, 1, KxTAG_END);
    EXPECT_EQ(num(m, KxFIREA_RenderBoxActive), 1);
    EXPECT_EQ(num(m, KxFIREA_AspectLocked), 0);
    EXPECT_EQ(num(m, KxFIREA_WalkThrough), 1);
    EXPECT_EQ(KxSendMsgA3(m, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 0);
    KxSendMsgA3(m, KxSLCTBLM_SELECT, 0, 0, KxArgWord(1));
    EXPECT_EQ(KxSendMsgA3(m, KxSLCTBLM_ISSELECTED, 0, 0, nullptr), 2);
    EXPECT_EQ(num(m, KxFIREA_RenderBoxActive), 1);
}

TEST_F(FrendeTest, OutputsAndLabels) {
    void* m = make();
    KxSendMsgA3(m, KxFIREM_ADDOUTPUT, 0, 0, const_cast<char*>("Main"));
    KxSendMsgA3(m, KxFIREM_ADDOUTPUT, 0, 0, const_cast<char*>("Depth"));
    KxSendMsgA3(m, KxFIREM_ADDOUTPUT, reinterpret_cast<intptr_t>("C:/renders/frame.png"), 0,
                const_cast<char*>("Main"));
    KxSendMsgA3(m, KxFIREM_ADDOUTPUT, reinterpret_cast<intptr_t>("/a/b"), 0, nullptr); // nothing added
    EXPECT_EQ(outputs(m), (std::vector<std::string>{"Main=unnamed|Main | unnamed", "Depth=unnamed|Depth | unnamed",
                                                    "Main=C:/renders/frame.png|Main | frame"}));
    struct Case {
        std::string file, label;
    } cases[] = {
        {"abcdefghijklmnopqr", "abcdefghijklmnopq"},       // 18 characters, no dot: cut without "..."
        {"/x/abcdefghijklmnopqrst.kxi", "abcdefghijklmnopq..."}, // 20 characters
        {"dir\\shot.tiff", "shot.tiff"},                    // four-character extension kept
        {"a.b", "a"},
        {"/only/", "/only/"},
        {"/out/z.kxi", "/out/z"}, // a one-character base name keeps the whole path
    };
    for (const Case& c : cases) {
        KxSendMsgA3(m, KxFIREM_REMOVEALLOUTPUTS, 0, 0, nullptr);
        KxSendMsgA3(m, KxFIREM_ADDOUTPUT, reinterpret_cast<intptr_t>(c.file.c_str()), 0, const_cast<char*>("O"));
        ASSERT_EQ(outputs(m).size(), 1u);
        EXPECT_EQ(outputs(m)[0], "O=" + c.file + "|O | " + c.label) << c.file;
    }
}

TEST_F(FrendeTest, RemoveAndRename) {
    void* m = make();
    for (auto [file, out] : {std::pair{"a.png", "Main"}, {"b.png", "Main"}, {"a.png", "Alpha"}})
        KxSendMsgA3(m, KxFIREM_ADDOUTPUT, reinterpret_cast<intptr_t>(file), 0, const_cast<char*>(out));
    EXPECT_EQ(KxSendMsgA3(m, KxFIREM_REMOVEOUTPUT, reinterpret_cast<intptr_t>("c.png"), 0, const_cast<char*>("Main")),
              0);
    KxSendMsgA3(m, KxFIREM_UPDATEOUTPUTFILENAME, reinterpret_cast<intptr_t>("n.png"),
                reinterpret_cast<intptr_t>("a.png"), nullptr);
    EXPECT_EQ(outputs(m), (std::vector<std::string>{"Main=n.png|Main | n", "Main=b.png|Main | b",
                                                    "Alpha=n.png|Alpha | n"}));
    KxSendMsgA3(m, KxFIREM_UPDATEOUTPUTFILENAME, reinterpret_cast<intptr_t>("z.png"), 0, const_cast<char*>("Main"));
    EXPECT_EQ(KxSendMsgA3(m, KxFIREM_REMOVEOUTPUT, reinterpret_cast<intptr_t>("z.png"), 0, const_cast<char*>("Main")),
              1);
    EXPECT_EQ(outputs(m), (std::vector<std::string>{"Main=z.png|Main | z", "Alpha=n.png|Alpha | n"}));
}

TEST_F(FrendeTest, ChangeNotices) {
    KxClassCreate(KxCLID_ROOT, frendeListenerClass, frendeListenerDispatch, 0, KxRCA_Name, "frendelistener",
                  KxRCA_Generation, 1, KxTAG_END);
    void* listener = KxObjectCreate(frendeListenerClass, KxTAG_END);
    void* m = make();
    ASSERT_NE(KxSendMsgA3(m, KxMM_ADDDEPENDENT, KxDEPF_DIRECT | KxDEPF_NOREF, 0, listener), 0);
    frendeHeard.clear();
    KxSetAttrs(m, KxFIREA_BoxW, 1, KxFIREA_FileName, "ignored", KxSLCTBLA_Manager, listener, KxTAG_END);
    KxSendMsgA3(m, KxFIREM_ADDOUTPUT, 0, 0, nullptr);
    KxSendMsgA3(m, KxFIREM_REMOVEALLOUTPUTS, 0, 0, nullptr);
    EXPECT_EQ(frendeHeard, (std::vector<uint32_t>{KxFIREA_BoxW, KxFIREA_Outputs}));
    KxSendMsgA3(m, KxMM_REMOVEDEPENDENT, 0, 0, listener);
    KxObjectDelete(listener);
}

TEST_F(FrendeTest, WriteReadAndCopy) {
    void* m = make();
    KxSetAttrs(m, KxFIREA_FileNumberingFormat, "%03d", KxFIREA_Width, 640, KxFIREA_Height, 360, KxFIREA_BoxX, 5,
               KxFIREA_BoxW, 60, KxFIREA_EndFrameClid, 44, KxFIREA_EndFrameCommand, "notify", KxFIREA_ImageEffectName,
               "Bloom", KxFIREA_FrameEffectName, "Fade", KxFIREA_RenderAction, 3, KxFIREA_FormatType, 9,
               KxFIREA_AspectLocked, 1, KxFIREA_State, 4, KxTAG_END);
    KxSendMsgA3(m, KxFIREM_ADDOUTPUT, reinterpret_cast<intptr_t>("/out/beauty.kxi"), 0, const_cast<char*>("Main"));
    KxSendMsgA3(m, KxFIREM_ADDOUTPUT, reinterpret_cast<intptr_t>("/out/z.kxi"), 0, const_cast<char*>("Depth"));
    void* w = file("wb");
    ASSERT_EQ(KxSendMsg(m, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END), 1);
    KxObjectDelete(w);
    void* r = file("rb");
    void* back = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
    KxObjectDelete(r);
    ASSERT_NE(back, nullptr);
    objects_.push_back(back);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(m, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    objects_.push_back(copy);
    KxSendMsgA3(m, KxFIREM_REMOVEALLOUTPUTS, 0, 0, nullptr); // the copy keeps its own
    for (void* o : {back, copy}) {
        EXPECT_EQ(text(o, KxFIREA_FileNumberingFormat), "%03d");
        EXPECT_EQ(num(o, KxFIREA_Width), 640);
        EXPECT_EQ(num(o, KxFIREA_BoxX), 5);
        EXPECT_EQ(num(o, KxFIREA_BoxW), 60);
        EXPECT_EQ(text(o, KxFIREA_EndFrameCommand), "notify");
        EXPECT_EQ(text(o, KxFIREA_ImageEffectName), "Bloom");
        EXPECT_EQ(text(o, KxFIREA_FrameEffectName), "Fade");
        EXPECT_EQ(num(o, KxFIREA_AspectLocked), 1);
        uint8_t action = 0;
        uint16_t type = 0;
        KxGetAttrs(o, KxFIREA_RenderAction, &action, KxFIREA_FormatType, &type, KxTAG_END);
        EXPECT_EQ(action, 3);
        EXPECT_EQ(type, 9);
        EXPECT_EQ(outputs(o), (std::vector<std::string>{"Main=/out/beauty.kxi|Main | beauty",
                                                        "Depth=/out/z.kxi|Depth | /out/z"}));
    }
    uint16_t state = 99;
    KxGetAttrs(back, KxFIREA_State, &state, KxTAG_END);
    EXPECT_EQ(state, 0); // not stored
}

TEST_F(FrendeTest, OlderVersions) {
    // Version 4: a leading file name shared by every output, one "_" more each; no render action.
    void* v4 = loadOld(4, [](void* f) {
        writeText(f, "img");
        writeCore(f, 320);
        writeText(f, "Glow"), writeText(f, "Draft");
        writeWord(f, 3);
        for (const char* out : {"A", "B", "C"})
            writeText(f, out);
        writeText(f, ""), writeText(f, "Field"), writeText(f, "Frame");
    });
    ASSERT_NE(v4, nullptr);
    EXPECT_EQ(outputs(v4), (std::vector<std::string>{"A=img|A | img", "B=img_|B | img_", "C=img__|C | img__"}));
    EXPECT_EQ(text(v4, KxFIREA_ImageEffectName), "Glow"); // moved from the old effect name
    EXPECT_EQ(text(v4, KxFIREA_EffectName), "");
    EXPECT_EQ(text(v4, KxFIREA_RenderSettingName), "Draft");
    EXPECT_EQ(text(v4, KxFIREA_FieldEffectName), "Field");
    EXPECT_EQ(text(v4, KxFIREA_BeginFrameCommand), "bf");
    // Version 6 with both names set keeps them apart.
    void* v6 = loadOld(6, [](void* f) {
        writeCore(f, 320);
        writeText(f, "Old"), writeText(f, "");
        writeWord(f, 1), writeText(f, "Main"), writeText(f, "x.kxi");
        writeText(f, "New"), writeText(f, ""), writeText(f, "");
        KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(1));
    });
    ASSERT_NE(v6, nullptr);
    EXPECT_EQ(text(v6, KxFIREA_EffectName), "Old");
    EXPECT_EQ(text(v6, KxFIREA_ImageEffectName), "New");
    // Version 1: items 1 to 18 and the outputs only.
    void* v1 = loadOld(1, [](void* f) {
        writeText(f, "shot");
        writeCore(f, 100);
        writeWord(f, 1), writeText(f, "Main");
    });
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(outputs(v1), (std::vector<std::string>{"Main=shot|Main | shot"}));
    EXPECT_EQ(num(v1, KxFIREA_Width), 100);
}

TEST_F(FrendeTest, TruncatedDataFails) {
    void* full = make();
    KxSendMsgA3(full, KxFIREM_ADDOUTPUT, reinterpret_cast<intptr_t>("/out/a.kxi"), 0, const_cast<char*>("Main"));
    void* w = file("wb");
    ASSERT_EQ(KxSendMsg(full, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END), 1);
    KxObjectDelete(w);
    const auto size = std::filesystem::file_size(path_);
    std::string bytes(size, '\0');
    {
        std::ifstream in(path_, std::ios::binary);
        in.read(bytes.data(), std::streamsize(size));
    }
    for (size_t cut : {size - 1, size - 5, size - 20, size / 2}) {
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(cut));
        }
        void* r = file("rb");
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
        KxObjectDelete(r);
        EXPECT_EQ(o, nullptr) << cut;
        if (o) objects_.push_back(o);
    }
}

} // namespace
} // namespace filertest
