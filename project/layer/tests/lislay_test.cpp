// The list layer: placement, walks, bulk removal, snapshots and the stored form.
#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "kx/kxprilay.h"
#include "layer_fixture.h"

namespace layertest {
namespace {

constexpr uint32_t lislayTestTop = 'K' | 'x' << 8 | 'D' << 16 | uint32_t('8') << 24;

class ListLayerTest : public LayerTest {
  protected:
    void SetUp() override {
        LayerTest::SetUp();
        static std::atomic<int> n{0};
        path_ =
            testing::TempDir() + "/kxlislay" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".kxd";
    }
    void TearDown() override {
        unlink(path_.c_str());
        LayerTest::TearDown();
    }
    bool save(void* l) {
        uint32_t top = lislayTestTop;
        void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID,
                                 &top, KxIFFA_SubID, "KxD4", KxTAG_END);
        if (!f) return false;
        bool ok = KxSendMsg(l, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) != 0;
        KxObjectDelete(f);
        return ok;
    }
    // Reads the file into target (replacing its objects); answers the load's result.
    void* load(void* target, int32_t version = 5, int32_t* error = nullptr) {
        uint32_t top = 0;
        char form[5] = {};
        void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID,
                                 &top, KxIFFA_SubID, form, KxTAG_END);
        if (!f) return nullptr;
        int32_t local = 0;
        void* r =
            KxObjectLoad(target, KxRA_FileObject, f, KxRA_Error, error ? error : &local, KxRA_FileVersion,
                         version, KxRA_FileRevision, 0, KxRA_LoadReplace, 1, KxTAG_END);
        KxObjectDelete(f);
        return r;
    }
    std::string bytes() {
        std::string out;
        if (FILE* raw = fopen(path_.c_str(), "rb")) {
            for (int c; (c = fgetc(raw)) != EOF;)
                out.push_back(char(c));
            fclose(raw);
        }
        return out;
    }
    void rewrite(const std::string& data) {
        if (FILE* raw = fopen(path_.c_str(), "wb")) {
            fwrite(data.data(), 1, data.size(), raw);
            fclose(raw);
        }
    }
    std::string path_;
};

TEST_F(ListLayerTest, InsertPlacesAtTheHeadOrAfterThePosition) {
    void* l = layer(0);
    void* a = item("a");
    void* b = item("b");
    void* c = item("c");
    KxSendMsgA3(l, KxOLAYM_INSERT, 0, 0, a);
    KxSendMsgA3(l, KxOLAYM_INSERT, 0, 0, b);
    EXPECT_EQ(names(l), "b,a");
    KxSendMsgA3(l, KxOLAYM_INSERT, 0, reinterpret_cast<intptr_t>(b), c);
    EXPECT_EQ(names(l), "b,c,a");
    EXPECT_EQ(at(l, 0), b);
    EXPECT_EQ(at(l, 3), nullptr);
    EXPECT_EQ(at(l, -1), nullptr);
    void* made = reinterpret_cast<void*>(KxSendMsgA3(l, KxOLAYM_NEWOBJECT, 0, 0, nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<KxObjectHeader*>(made)->clid, itemClass);
    EXPECT_EQ(at(l, 0), made);
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_GETFIRSTSELECTED, 0, 0, nullptr), reinterpret_cast<intptr_t>(made));
}

TEST_F(ListLayerTest, DeleteDuplicatesKeepsTheFirstOfEachName) {
    void* l = layer(3);
    for (const char* n : {"A", "B", "A", "A"})
        add(l, item(n), true);
    // Objects without a name are never duplicates of each other.
    add(l, KxObjectCreate(itemClass, KxTAG_END), true);
    add(l, KxObjectCreate(itemClass, KxTAG_END), true);
    KxSendMsgA3(l, KxLLAYM_DELETEDUPLICATES, 0, 0, nullptr);
    EXPECT_EQ(names(l), "A,B,,");
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 1);
    undo(l);
    EXPECT_EQ(names(l), "A,B,A,A,,");
}

// Only the final notice of a bulk removal reaches the change callbacks.
TEST_F(ListLayerTest, DeleteAllAnnouncesOnce) {
    void* l = layer(0);
    for (const char* n : {"a", "b", "c"})
        add(l, item(n), true);
    KxSetAttrs(l, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
    KxSendMsgA3(l, KxOLAYM_REGISTERCHANGECALLBACK, reinterpret_cast<intptr_t>(recorder_), recorderNote + 50,
                nullptr);
    KxSendMsgA3(l, KxOLAYM_DELETEALL, 0, 0, nullptr);
    EXPECT_EQ(count(l), 0);
    ASSERT_EQ(rec().changes.size(), 1u);
    EXPECT_EQ(rec().changes[0], (std::vector<uint32_t>{KxOLAYM_INSERT, KxOLAYM_SELECTOBJ}));
}

TEST_F(ListLayerTest, SortByNameIgnoresCase) {
    void* l = layer(0);
    for (const char* n : {"b", "C", "a"})
        add(l, item(n), true);
    KxSendMsgA3(l, KxLLAYM_SORTBYNAME, 0, 0, nullptr);
    EXPECT_EQ(names(l), "a,b,C");
}

// Written and read back: order, values and the first selected object come back.
TEST_F(ListLayerTest, WrittenAndReadBackKeepsOrderAndSelection) {
    void* l = layer(0);
    int32_t v = 1;
    for (const char* n : {"a", "b", "c", "d"})
        add(l, item(n, v++), true);
    select(l, at(l, 2));
    select(l, at(l, 0));
    ASSERT_TRUE(save(l));
    void* back = layer(0);
    add(back, item("old"), true);
    ASSERT_EQ(load(back), back);
    EXPECT_EQ(names(back), "a,b,c,d");
    for (int32_t i = 0; i < 4; i++)
        EXPECT_EQ(itemData(at(back, i))->value, i + 1);
    EXPECT_EQ(selected(back), "c"); // the first selected one, by position
}

TEST_F(ListLayerTest, ReadingAnOldFileSelectsTheFirstObject) {
    void* l = layer(0);
    for (const char* n : {"a", "b"})
        add(l, item(n), true);
    select(l, at(l, 1));
    ASSERT_TRUE(save(l));
    // A project file older than version 4 revision 25 has no trailing position.
    void* old = layer(0);
    ASSERT_EQ(load(old, 4), old);
    EXPECT_EQ(names(old), "a,b");
    EXPECT_EQ(selected(old), "a");
}

// A damaged file: a cut stream answers 0, keeps what was read and leaves the layer unlocked.
TEST_F(ListLayerTest, CutFileKeepsWhatWasReadAndReleasesTheLock) {
    void* l = layer(0);
    for (const char* n : {"a", "b", "c"})
        add(l, item(n), true);
    ASSERT_TRUE(save(l));
    std::string data = bytes();
    for (size_t cut : {data.size() - 3, data.size() / 2, size_t(60)}) {
        rewrite(data.substr(0, cut));
        void* target = layer(0);
        EXPECT_EQ(load(target), nullptr) << cut;
        EXPECT_LE(count(target), 3);
        lock(target); // not left locked
        release(target);
    }
}

TEST_F(ListLayerTest, UndoOfADeletionBringsBackSelectedCopies) {
    void* l = layer(5);
    for (const char* n : {"a", "b", "c"})
        add(l, item(n), true);
    select(l, at(l, 1));
    void* oldB = at(l, 1);
    KxSendMsgA3(l, KxOLAYM_DELETESELECTION, 0, 0, nullptr);
    EXPECT_EQ(names(l), "a,c");
    EXPECT_EQ(selected(l), "");
    undo(l);
    EXPECT_EQ(names(l), "a,b,c");
    EXPECT_NE(at(l, 1), oldB);
    EXPECT_EQ(selected(l), "b");
}

TEST_F(ListLayerTest, RenderConfigNameIsStoredAndAnnounced) {
    ASSERT_EQ(KxRegisterRenderConfigLayerClass(app_), 1);
    void* l = KxObjectCreate(KxCLID_RENDERCONFIGLAYER, KxRENCONFLAYA_CurrentConfig, "Draft", KxTAG_END);
    ASSERT_NE(l, nullptr);
    char* name = nullptr;
    KxGetAttrs(l, KxRENCONFLAYA_CurrentConfig, &name, KxTAG_END);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Draft");
    KxSetAttrs(l, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
    KxSendMsgA3(l, KxOLAYM_REGISTERCHANGECALLBACK, reinterpret_cast<intptr_t>(recorder_), recorderNote + 50,
                nullptr);
    KxSetAttrs(l, KxRENCONFLAYA_CurrentConfig, "Final", KxTAG_END);
    ASSERT_EQ(rec().changes.size(), 1u);
    EXPECT_EQ(rec().changes[0][0], KxRENCONFLAYA_CurrentConfig);
    ASSERT_TRUE(save(l));
    std::string data = bytes();
    size_t at = data.rfind("Final");
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(at, 4u);
    uint32_t length = 0;
    memcpy(&length, data.data() + at - 4, 4);
    EXPECT_TRUE(length == 5 || __builtin_bswap32(length) == 5); // the length, then the characters alone
    void* back = KxObjectCreate(KxCLID_RENDERCONFIGLAYER, KxTAG_END);
    ASSERT_EQ(load(back), back);
    KxGetAttrs(back, KxRENCONFLAYA_CurrentConfig, &name, KxTAG_END);
    EXPECT_STREQ(name, "Final");
    KxObjectDelete(back);
    KxObjectDelete(l);
}

// A stored name longer than the 255 characters kept: the rest is read past, and what follows still reads.
TEST_F(ListLayerTest, LongRenderConfigNameIsCutAndTheStreamStaysInStep) {
    ASSERT_EQ(KxRegisterRenderConfigLayerClass(app_), 1);
    void* l = KxObjectCreate(KxCLID_RENDERCONFIGLAYER, KxRENCONFLAYA_CurrentConfig, "Final", KxTAG_END);
    ASSERT_TRUE(save(l));
    KxObjectDelete(l);
    std::string data = bytes();
    size_t at = data.rfind("Final");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(at + 5, data.size()); // the name ends the record
    uint32_t stored = 0;
    memcpy(&stored, data.data() + at - 4, 4);
    bool swapped = stored != 5;
    auto word = [&](uint32_t v) {
        if (swapped) v = __builtin_bswap32(v);
        return std::string(reinterpret_cast<const char*>(&v), 4);
    };
    std::string longName(300, 'n');
    data = data.substr(0, at - 4) + word(300) + longName + word(0x12345678);
    uint64_t raw = 0;
    memcpy(&raw, data.data() + 4, 8);
    uint64_t grown = uint64_t(data.size()) - 12, before = grown - (300 - 5) - 4;
    ASSERT_TRUE(raw == before || __builtin_bswap64(raw) == before);
    uint64_t patch = raw == before ? grown : __builtin_bswap64(grown);
    memcpy(data.data() + 4, &patch, 8);
    rewrite(data);
    uint32_t top = 0;
    char form[5] = {};
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID,
                             &top, KxIFFA_SubID, form, KxTAG_END);
    ASSERT_NE(f, nullptr);
    void* back = nullptr;
    {
        ReportCapture out;
        back = KxObjectLoad(nullptr, KxRA_FileObject, f, KxRA_FileVersion, 5, KxTAG_END);
        EXPECT_NE(out.text().find("a stored configuration name of 300 bytes was cut to 255"),
                  std::string::npos);
    }
    ASSERT_NE(back, nullptr);
    char* name = nullptr;
    KxGetAttrs(back, KxRENCONFLAYA_CurrentConfig, &name, KxTAG_END);
    EXPECT_EQ(std::string(name), std::string(255, 'n'));
    int32_t marker = 0;
    EXPECT_EQ(KxSendMsgA3(f, KxFM_READLONG, 0, 0, &marker), 1);
    EXPECT_EQ(uint32_t(marker), 0x12345678u);
    KxObjectDelete(back);
    KxObjectDelete(f);
}

// Each layer class answers one icon of its own, made once and made again after the cache is freed.
TEST_F(LayerTest, LayerClassesHaveOneIconEach) {
    ASSERT_EQ(KxRegisterPrimLayerClass(app_), 1);
    ASSERT_EQ(KxRegisterMaterialLayerClass(app_), 1);
    ASSERT_EQ(KxRegisterViewModelLayerClass(app_), 1);
    const uint32_t classes[] = {KxCLID_LISTLAYER, KxCLID_PRIMLAYER, KxCLID_MATERIALLAYER,
                                KxCLID_VIEWMODELLAYER};
    std::vector<void*> icons;
    for (uint32_t clid : classes) {
        void* a = KxObjectCreate(clid, KxTAG_END);
        void* b = KxObjectCreate(clid, KxTAG_END);
        ASSERT_NE(a, nullptr) << clid;
        void* first = nullptr;
        void* second = nullptr;
        KxGetAttrs(a, KxRA_Icon, &first, KxTAG_END);
        KxGetAttrs(b, KxRA_Icon, &second, KxTAG_END);
        EXPECT_NE(first, nullptr) << clid;
        EXPECT_EQ(first, second) << clid;
        for (void* other : icons)
            EXPECT_NE(first, other) << clid;
        icons.push_back(first);
        EXPECT_EQ(KxSendMsgA3(KxClassFind(clid), KxRCM_FREECACHE, 0, 0, nullptr), 1) << clid;
        void* again = nullptr;
        KxGetAttrs(a, KxRA_Icon, &again, KxTAG_END);
        EXPECT_NE(again, nullptr) << clid;
        KxObjectDelete(a);
        KxObjectDelete(b);
    }
}

} // namespace
} // namespace layertest
