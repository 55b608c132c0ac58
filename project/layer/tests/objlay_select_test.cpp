// The object layer's selection, operations on the selected objects, clipboard and duplication.
#include "layer_fixture.h"

namespace layertest {
namespace {

class SelectTest : public LayerTest {
  protected:
    void SetUp() override {
        LayerTest::SetUp();
        l_ = layer(5);
        ASSERT_NE(l_, nullptr);
        for (const char* n : {"a", "b", "c"})
            add(l_, item(n), true);
        KxSetAttrs(l_, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
        KxSendMsgA3(l_, KxOLAYM_REGISTERCHANGECALLBACK, reinterpret_cast<intptr_t>(recorder_),
                    recorderNote + 50, nullptr);
    }
    int32_t notices(uint32_t tag) const {
        int32_t n = 0;
        for (const auto& c : rec().changes)
            for (uint32_t t : c)
                n += t == tag;
        return n;
    }
    void* l_ = nullptr;
};

TEST_F(SelectTest, SelectingTwiceKeepsOrderAndSendsOneNotice) {
    select(l_, at(l_, 1));
    select(l_, at(l_, 0));
    select(l_, at(l_, 1));
    EXPECT_EQ(selected(l_), "b,a");
    EXPECT_EQ(notices(KxOLAYM_SELECTOBJ), 2);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_SELECTOBJ, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_GETFIRSTSELECTED, 0, 0, nullptr),
              reinterpret_cast<intptr_t>(at(l_, 1)));
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJTOGGLE, 0, 0, at(l_, 1));
    EXPECT_EQ(selected(l_), "a");
    KxSendMsgA3(l_, KxOLAYM_SELECTOBJMUTEX, 0, 0, at(l_, 2));
    EXPECT_EQ(selected(l_), "c");
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr);
    int32_t before = notices(KxOLAYM_SELECTOBJ);
    KxSendMsgA3(l_, KxOLAYM_CLEARSELECTION, 0, 0, nullptr); // empty: no notice
    EXPECT_EQ(notices(KxOLAYM_SELECTOBJ), before);
    EXPECT_EQ(selected(l_), "");
}

TEST_F(SelectTest, SelectByNameAndPosition) {
    KxSendMsgA3(l_, KxOLAYM_SELECTBYNAME, 0, 0, const_cast<char*>("[ac]"));
    EXPECT_EQ(selected(l_), "a,c");
    KxSendMsgA3(l_, KxOLAYM_SELECTBYORDNUM, 0, 0, KxArgWord(1));
    EXPECT_EQ(selected(l_), "b");
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_FINDBYNAME, 0, 0, const_cast<char*>("c")),
              reinterpret_cast<intptr_t>(at(l_, 2)));
}

TEST_F(SelectTest, PerformOnSelectedPacksItsParameters) {
    select(l_, at(l_, 0));
    struct Case {
        std::vector<KxTagItem> tags;
        Call expect;
    } cases[] = {
        {{{KxOLAYA_Method, 0, itemBump}, {KxOLAYA_Param1, 0, 5}}, {itemBump, 0, 0, 5}},
        {{{KxOLAYA_Method, 0, itemBump}, {KxOLAYA_Param1, 0, 1}, {KxOLAYA_Param2, 0, 2}},
         {itemBump, 1, 0, 2}},
        {{{KxOLAYA_Method, 0, itemBump},
          {KxOLAYA_Param1, 0, 1},
          {KxOLAYA_Param2, 0, 0},
          {KxOLAYA_Param3, 0, 3}},
         {itemBump, 1, 0, 3}},
    };
    for (Case& c : cases) {
        rec().item.clear();
        c.tags.push_back({KxTAG_END, 0, 0});
        KxSendMsgA3(l_, KxOLAYM_PERFORMONSELECTED, 1, 0, c.tags.data());
        ASSERT_EQ(rec().item.size(), 1u);
        EXPECT_EQ(rec().item[0].p1, c.expect.p1);
        EXPECT_EQ(rec().item[0].p2, c.expect.p2);
        EXPECT_EQ(rec().item[0].p3, c.expect.p3);
    }
    // The list layer's form treats zeros as missing: Param2 = 0 sends Param1 as p3, to every object.
    rec().item.clear();
    KxTagItem list[] = {{KxOLAYA_Method, 0, itemBump},
                        {KxOLAYA_Param1, 0, 4},
                        {KxOLAYA_Param2, 0, 0},
                        {KxOLAYA_Param3, 0, 6},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(l_, KxLLAYM_PERFORMONLIST, 1, 0, list);
    ASSERT_EQ(rec().item.size(), 3u);
    EXPECT_EQ(rec().item[2].p1, 0);
    EXPECT_EQ(rec().item[2].p3, 4);
    // Another tag is reported and skipped.
    ReportCapture out;
    KxTagItem wrong[] = {{KxOLAYA_Method, 0, itemBump}, {itemValue, 0, 1}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(l_, KxOLAYM_PERFORMONSELECTED, 1, 0, wrong);
    EXPECT_NE(out.text().find("Wrong parameter to the PERFORMONSELECTED"), std::string::npos);
}

// One component of a double array; indices outside 0..9 are refused; a get of a 16-double attribute
// into the work buffer stays inside it (ASan).
TEST_F(SelectTest, SubFloatSetsOneComponentAndRefusesBadIndices) {
    select(l_, at(l_, 0));
    select(l_, at(l_, 2));
    double values[16] = {};
    for (int i = 0; i < 16; i++)
        values[i] = 100 + i;
    KxSendMsgA3(l_, KxOLAYM_SETSUBFLOATONSELECTED, itemMatrix, -1, values);
    double delta[10] = {0, 0.5};
    KxSendMsgA3(l_, KxOLAYM_SETRELATIVESUBFLOATONSELECTED, itemMatrix, 1, delta);
    double one[10] = {0, 7};
    KxSendMsgA3(l_, KxOLAYM_SETSUBFLOATONSELECTED, itemMatrix, 1, one);
    for (void* o : {at(l_, 0), at(l_, 2)}) {
        EXPECT_EQ(itemData(o)->matrix[0], 100);
        EXPECT_EQ(itemData(o)->matrix[1], 7);
        EXPECT_EQ(itemData(o)->matrix[15], 115); // kept though the buffer of ten would lose it
    }
    EXPECT_EQ(itemData(at(l_, 1))->matrix[1], 0);
    KxSendMsgA3(l_, KxOLAYM_SETRELATIVESUBFLOATONSELECTED, itemMatrix, 1, delta);
    EXPECT_EQ(itemData(at(l_, 0))->matrix[1], 7.5);
    for (int64_t bad : {int64_t(10), int64_t(-2), int64_t(1) << 40}) {
        ReportCapture out;
        EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_SETSUBFLOATONSELECTED, itemMatrix, bad, one), 0) << bad;
        EXPECT_NE(out.text().find("outside 0 to 9"), std::string::npos);
    }
    ReportCapture out;
    KxSendMsgA3(l_, KxOLAYM_SETRELATIVESUBFLOATONSELECTED, itemMatrix, -1, delta);
    EXPECT_NE(out.text().find("Error: SETRELATIVESUBFLOAT for all components"), std::string::npos);
    EXPECT_EQ(itemData(at(l_, 0))->matrix[0], 100);
}

TEST_F(SelectTest, KindOfAndSelectedOfKind) {
    constexpr uint32_t subItem = 900962;
    ASSERT_NE(KxClassCreate(
                  int32_t(itemClass), subItem,
                  [](KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
                      return KxInheritA3(cl, obj, method, p1, p2, args);
                  },
                  0, KxRCA_Name, "subitem", KxTAG_END),
              nullptr);
    void* sub = KxObjectCreate(subItem, KxRA_Name, "s", KxTAG_END);
    add(l_, sub, true);
    int32_t clid = 0;
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_KINDOF, 0, 0, &clid), 0);
    EXPECT_EQ(clid, -1);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_SELECTEDOFKIND, 0, 1, KxArgWord(itemClass)), 1);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_SELECTEDOFKIND, 0, 0, KxArgWord(itemClass)), 1);
    select(l_, sub);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_KINDOF, 0, 0, &clid), 1);
    EXPECT_EQ(clid, int32_t(subItem));
    select(l_, at(l_, 0));
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_KINDOF, 0, 0, &clid), 1);
    EXPECT_EQ(clid, int32_t(itemClass));
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_SELECTEDOFKIND, 0, 1, KxArgWord(subItem)), 0);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_SELECTEDOFKIND, 0, 0, KxArgWord(subItem)), 1);
    uint32_t kinds[] = {recorderClass, itemClass, 0};
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_SELECTEDOFKINDS, 0, 0, kinds), 1);
    uint32_t onlySub[] = {subItem, 0};
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_SELECTEDOFKINDS, 0, 0, onlySub), 0);
}

TEST_F(SelectTest, DeleteSelectionIsOneUndoStep) {
    select(l_, at(l_, 0));
    select(l_, at(l_, 2));
    KxSendMsgA3(l_, KxOLAYM_DELETESELECTION, 0, 0, nullptr);
    EXPECT_EQ(names(l_), "b");
    EXPECT_EQ(selected(l_), "");
    EXPECT_EQ(intAttr(l_, KxOLAYA_CurrentUndos), 1);
    undo(l_);
    EXPECT_EQ(names(l_), "a,b,c");
    EXPECT_EQ(selected(l_), "a,c");
}

TEST_F(SelectTest, CutAndPasteMoveObjectsWithOneUndoStep) {
    select(l_, at(l_, 2));
    select(l_, at(l_, 0));
    KxSendMsgA3(l_, KxOLAYM_CUTSELECTION, 0, 0, nullptr);
    EXPECT_EQ(names(l_), "b");
    EXPECT_EQ(selected(l_), "");
    EXPECT_EQ(intAttr(l_, KxOLAYA_CurrentUndos), 1);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_CANPASTE, 0, 0, nullptr), 1);
    undo(l_);
    EXPECT_EQ(names(l_), "a,b,c");
    EXPECT_EQ(selected(l_), "a,c");
    redo(l_);
    EXPECT_EQ(names(l_), "b");
    // Paste selecting: exactly the copies, twice gives two sets, the clipboard keeps its objects.
    KxSendMsgA3(l_, KxOLAYM_PASTE, 1, 0, nullptr);
    EXPECT_EQ(count(l_), 3);
    EXPECT_EQ(selected(l_), "c,a"); // clipboard order: the cut's selection order
    KxSendMsgA3(l_, KxOLAYM_PASTE, 1, 0, nullptr);
    EXPECT_EQ(count(l_), 5);
    EXPECT_EQ(selected(l_), "c,a");
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_CANPASTE, 0, 0, nullptr), 1);
    // Another layer's kind is not pasted.
    void* other = KxObjectCreate(KxCLID_LISTLAYER, KxLLAYA_ObjectClass, recorderClass, KxOLAYA_ClipBoard,
                                 clip_, KxTAG_END);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(KxSendMsgA3(other, KxOLAYM_CANPASTE, 0, 0, nullptr), 0);
    KxSendMsgA3(other, KxOLAYM_PASTE, 1, 0, nullptr);
    EXPECT_EQ(count(other), 0);
    KxObjectDelete(other);
    // PASTE2 moves the objects themselves out of the clipboard.
    KxSendMsgA3(l_, KxOLAYM_PASTE2, 0, 0, nullptr);
    EXPECT_EQ(count(l_), 7);
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_CANPASTE, 0, 0, nullptr), 0);
}

TEST_F(SelectTest, DuplicateNamesFollowTheTwoTexts) {
    struct Case {
        const char* name;
        const char* expect;
    } cases[] = {{"Box", "Copy of Box"},
                 {"Copy of Box", "Copy 1 of Box"},
                 {"Copy 1 of Box", "Copy 2 of Box"},
                 {"Copy 9 of Box", "Copy 10 of Box"},
                 {"Copy 9 of Lamp", "Copy 10 of Lamp"},
                 {"", "Copy of "}};
    for (const Case& c : cases) {
        char out[256];
        KxLayerDuplicateName(c.name, out, int32_t(sizeof out));
        EXPECT_STREQ(out, c.expect) << c.name;
    }
    // A short buffer is filled and ended; a long result stops at 255 characters.
    char small[6];
    EXPECT_EQ(KxLayerDuplicateName("Box", small, int32_t(sizeof small)), 5);
    EXPECT_STREQ(small, "Copy ");
    std::string longName(400, 'x');
    char big[512];
    EXPECT_EQ(KxLayerDuplicateName(longName.c_str(), big, int32_t(sizeof big)), 255);
    // A second text from the registry is never a printf format: only its first "%d" is replaced.
    KxSetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_SecondDuplicateName, "Kopie %d %s %n von ", KxTAG_END);
    char out[256];
    KxLayerDuplicateName("Copy of Box", out, int32_t(sizeof out));
    EXPECT_STREQ(out, "Kopie 1 %s %n von Box");
    KxSetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_SecondDuplicateName, "Copy %d of ", KxTAG_END);
}

TEST_F(SelectTest, DuplicatingRenamesSelectsAndIsOneStep) {
    KxSetAttrs(at(l_, 0), KxRA_Name, "Box", KxTAG_END);
    KxSetAttrs(at(l_, 1), KxRA_Name, "Copy of Box", KxTAG_END);
    KxSetAttrs(at(l_, 2), KxRA_Name, "Copy 9 of Box", KxTAG_END);
    for (int i = 0; i < 3; i++)
        select(l_, at(l_, i));
    EXPECT_EQ(KxSendMsgA3(l_, KxOLAYM_DUPLICATESELECTION, 1, 0, KxArgWord(1)), 1);
    EXPECT_EQ(count(l_), 6);
    EXPECT_EQ(selected(l_), "Copy of Box,Copy 1 of Box,Copy 10 of Box");
    EXPECT_EQ(intAttr(l_, KxOLAYA_CurrentUndos), 1);
    undo(l_);
    EXPECT_EQ(names(l_), "Box,Copy of Box,Copy 9 of Box");
}

struct PasteLog {
    std::vector<std::string> events;
};
PasteLog& pasteLog() {
    static PasteLog p;
    return p;
}

TEST_F(SelectTest, PasteHandlersRunInOrderOncePerPaste) {
    pasteLog() = PasteLog{};
    auto prepare = [](void*, void*) -> int64_t {
        pasteLog().events.push_back("prepare");
        return 42;
    };
    auto each = [](void* o, int64_t context) -> int32_t {
        pasteLog().events.push_back("each " + std::string(static_cast<KxObjectHeader*>(o)->name) +
                                    std::to_string(context));
        return 0;
    };
    auto finish = [](int64_t context) { pasteLog().events.push_back("finish " + std::to_string(context)); };
    KxPastePrepareFn p = prepare;
    KxPasteEachFn e = each;
    KxPasteFinishFn f = finish;
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_OBJECTLAYER, KxOLAYCM_REGISTERPASTEHANDLER,
                               reinterpret_cast<intptr_t>(p), reinterpret_cast<intptr_t>(f),
                               reinterpret_cast<void*>(e)),
              1);
    select(l_, at(l_, 0));
    select(l_, at(l_, 1));
    KxSendMsgA3(l_, KxOLAYM_COPYSELECTION, 0, 0, nullptr);
    KxSendMsgA3(l_, KxOLAYM_PASTE, 0, 0, nullptr);
    EXPECT_EQ(pasteLog().events, (std::vector<std::string>{"prepare", "each a42", "each b42", "finish 42"}));
    EXPECT_EQ(count(l_), 5);
}

} // namespace
} // namespace layertest
