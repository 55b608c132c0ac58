// The object layer: registration, fresh state, change notices, undo and redo history.
#include "kx/kxprilay.h"
#include "layer_fixture.h"

namespace layertest {
namespace {

TEST_F(LayerTest, ClassesAreRegisteredWithTheirNamesAndSuperclasses) {
    EXPECT_EQ(KxRegisterObjectLayerClass(app_), 1);
    ASSERT_EQ(KxRegisterPrimLayerClass(app_), 1);
    ASSERT_EQ(KxRegisterRenderConfigLayerClass(app_), 1);
    ASSERT_EQ(KxRegisterMaterialLayerClass(app_), 1);
    ASSERT_EQ(KxRegisterSpecialEffectLayerClass(app_), 1);
    ASSERT_EQ(KxRegisterImageLayerClass(app_), 1);
    ASSERT_EQ(KxRegisterViewModelLayerClass(app_), 1);
    // The library's class table: id, name, superclass, display name, stored-format version.
    struct Row {
        uint32_t clid;
        const char* name;
        uint32_t super;
        const char* display;
        int32_t version;
    } rows[] = {{75, "kxobjlay", 6, "Object Layer", 2},     {76, "kxlislay", 75, "List Layer", 2},
                {73, "kxprilay", 75, "Primitive Layer", 6}, {2833, "kxrenconflay", 76, nullptr, 1},
                {275, "kxmatlay", 76, nullptr, 0},          {293, "kxefflay", 76, nullptr, 0},
                {1807, "kximglay", 76, nullptr, 1},         {1881, "kxvmodlayer", 76, nullptr, 1}};
    for (const Row& r : rows) {
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.name;
        EXPECT_STREQ(cl->hdr.name, r.name);
        EXPECT_EQ(cl->super->hdr.clid, r.super);
        if (r.display) EXPECT_STREQ(cl->displayName, r.display);
        EXPECT_EQ(cl->version, r.version);
    }
    char* first = nullptr;
    char* second = nullptr;
    int32_t depth = 0;
    KxGetClassAttrs(KxCLID_OBJECTLAYER, KxOLAYA_DuplicateName, &first, KxOLAYA_SecondDuplicateName, &second,
                    KxOLAYA_DefaultUndoDepth, &depth, KxTAG_END);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first, "Copy of ");
    EXPECT_STREQ(second, "Copy %d of ");
    EXPECT_EQ(depth, 5);
}

TEST_F(LayerTest, FreshLayerReportsItsState) {
    void* l = layer(0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(intAttr(l, KxOLAYA_Open), 1);
    EXPECT_EQ(intAttr(l, KxOLAYA_Modified), 0);
    EXPECT_EQ(intAttr(l, KxOLAYA_ChangeCount), 0);
    EXPECT_EQ(intAttr(l, KxOLAYA_UndoDepth), 0);
    EXPECT_EQ(intAttr(l, KxOLAYA_ClipClass), int32_t(itemClass));
    void* negative = layer(-4);
    EXPECT_EQ(intAttr(negative, KxOLAYA_UndoDepth), 0);
    KxSetAttrs(l, KxOLAYA_NoChangeCounting, 1, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
    EXPECT_EQ(intAttr(l, KxOLAYA_NoChangeCounting), 16);
    EXPECT_EQ(intAttr(l, KxOLAYA_ChangeCallbacks), 32);
    EXPECT_EQ(KxSendMsgA3(l, KxRM_COPY, 0, 0, nullptr), 0);
}

TEST_F(LayerTest, IgnoredChangesCountButLeaveModifiedClear) {
    void* l = layer(0);
    constexpr uint32_t quiet = 900960777;
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_OBJECTLAYER, KxOLAYCM_REGISTERCHANGETOIGNORE, 0, 0, KxArgWord(quiet)),
              1);
    KxSetAttrs(l, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
    KxSendMsgA3(l, KxOLAYM_REGISTERCHANGECALLBACK, reinterpret_cast<intptr_t>(recorder_), recorderNote + 50,
                KxArgWord(7));
    KxTagItem ignored[] = {{quiet, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(l, KxMM_CHANGED, 0, 0, ignored);
    EXPECT_EQ(intAttr(l, KxOLAYA_ChangeCount), 1);
    EXPECT_EQ(intAttr(l, KxOLAYA_Modified), 0);
    KxTagItem real[] = {{quiet, 0, 0}, {itemValue, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(l, KxMM_CHANGED, 0, 0, real);
    EXPECT_EQ(intAttr(l, KxOLAYA_Modified), 1);
    EXPECT_EQ(intAttr(l, KxOLAYA_ChangeCount), 2);
    ASSERT_EQ(rec().changes.size(), 2u);
    EXPECT_EQ(rec().recorder[0].p1, 7);
    EXPECT_EQ(rec().changes[1], (std::vector<uint32_t>{quiet, itemValue}));
    // Callbacks switched off stay registered but are not called; counting switched off stays.
    KxSetAttrs(l, KxOLAYA_ChangeCallbacks, 0, KxOLAYA_NoChangeCounting, 1, KxTAG_END);
    KxSendMsgA3(l, KxMM_CHANGED, 0, 0, real);
    EXPECT_EQ(rec().changes.size(), 2u);
    EXPECT_EQ(intAttr(l, KxOLAYA_ChangeCount), 2);
}

// Depth 3: four changes keep three steps; undoing all of them reaches the state after the first change.
TEST_F(LayerTest, UndoDepthThreeKeepsThreeSteps) {
    void* l = layer(3);
    for (const char* n : {"a", "b", "c", "d"})
        add(l, item(n));
    EXPECT_EQ(names(l), "a,b,c,d");
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 3);
    for (const char* expect : {"a,b,c", "a,b", "a"}) {
        undo(l);
        EXPECT_EQ(names(l), expect);
    }
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 0);
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentRedos), 3);
    // Nothing left to restore: the state only moves to the redo side.
    undo(l);
    EXPECT_EQ(names(l), "a");
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentRedos), 4);
    redo(l);
    EXPECT_EQ(names(l), "a");
    redo(l);
    EXPECT_EQ(names(l), "a,b");
}

// The group a step was taken in moves with it from the undo list to the redo list and back, whenever
// the move happens; the step's time stays what KxOLAYM_GETUNDOTIME answers.
TEST_F(LayerTest, UndoGroupMovesWithTheStep) {
    void* l = layer();
    KxSetAttrs(l, KxOLAYA_UndoGroup, 7, KxTAG_END);
    add(l, item("a"));
    KxSetAttrs(l, KxOLAYA_UndoGroup, 3, KxTAG_END); // another group is open when the undo runs
    auto newest = [&](int64_t side, uint32_t method) {
        int32_t v = -1;
        return KxSendMsgA3(l, method, side, 0, &v) ? v : -1;
    };
    EXPECT_EQ(newest(0, KxOLAYM_GETUNDOGROUP), 7);
    EXPECT_GE(newest(0, KxOLAYM_GETUNDOTIME), 0);
    undo(l);
    EXPECT_EQ(newest(1, KxOLAYM_GETUNDOGROUP), 7);
    EXPECT_EQ(newest(0, KxOLAYM_GETUNDOGROUP), -1); // nothing left to undo
    redo(l);
    EXPECT_EQ(newest(0, KxOLAYM_GETUNDOGROUP), 7);
    EXPECT_EQ(names(l), "a");
}

TEST_F(LayerTest, NestedBracketsMakeOneStep) {
    void* l = layer(5);
    KxSendMsgA3(l, KxOLAYM_BEGINATOMARYUNDO, 0, 0, nullptr);
    KxSendMsgA3(l, KxOLAYM_BEGINATOMARYUNDO, 0, 0, nullptr);
    add(l, item("a"));
    add(l, item("b"));
    KxSendMsgA3(l, KxOLAYM_ENDATOMARYUNDO, 0, 0, nullptr);
    add(l, item("c"));
    KxSendMsgA3(l, KxOLAYM_ENDATOMARYUNDO, 0, 0, nullptr);
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 1);
    undo(l);
    EXPECT_EQ(names(l), "");
    redo(l);
    EXPECT_EQ(names(l), "a,b,c");
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 1);
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentRedos), 0);
}

TEST_F(LayerTest, UnmatchedEndBlocksStepsUntilABeginBalancesIt) {
    void* l = layer(5);
    KxSendMsgA3(l, KxOLAYM_ENDATOMARYUNDO, 0, 0, nullptr);
    add(l, item("a"));
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 0);
    KxSendMsgA3(l, KxOLAYM_BEGINATOMARYUNDO, 0, 0, nullptr); // back to 0, takes none
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 0);
    add(l, item("b"));
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 1);
}

// Undo, then redo: the objects come back as copies and the selection by position.
TEST_F(LayerTest, UndoThenRedoRestoresAndReselectsByOrdinal) {
    void* l = layer(5);
    for (const char* n : {"a", "b", "c"})
        add(l, item(n), true);
    select(l, at(l, 2));
    select(l, at(l, 0));
    void* oldA = at(l, 0);
    // One change: the selected objects get a new value.
    KxSendMsgA3(l, KxOLAYM_SETONSELECTEDA, itemValue, 0, KxArgWord(9));
    EXPECT_EQ(itemData(at(l, 0))->value, 9);
    EXPECT_EQ(itemData(at(l, 1))->value, 0);
    undo(l);
    EXPECT_EQ(names(l), "a,b,c");
    EXPECT_NE(at(l, 0), oldA); // copies
    EXPECT_EQ(itemData(at(l, 0))->value, 0);
    EXPECT_EQ(itemData(at(l, 2))->value, 0);
    EXPECT_EQ(selected(l), "a,c"); // by position, in list order
    redo(l);
    EXPECT_EQ(itemData(at(l, 0))->value, 9);
    EXPECT_EQ(itemData(at(l, 2))->value, 9);
    EXPECT_EQ(selected(l), "a,c");
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 1);
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentRedos), 0);
}

TEST_F(LayerTest, ChangeAfterUndoEmptiesRedoEvenInsideABracket) {
    void* l = layer(5);
    add(l, item("a"));
    add(l, item("b"));
    undo(l);
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentRedos), 1);
    KxSendMsgA3(l, KxOLAYM_BEGINATOMARYUNDO, 0, 0, nullptr);
    KxSendMsgA3(l, KxOLAYM_BEGINATOMARYUNDO, 0, 0, nullptr);
    KxSendMsgA3(l, KxOLAYM_DOUNDOCOPY, 0, 0, nullptr);
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentRedos), 0);
    KxSendMsgA3(l, KxOLAYM_ENDATOMARYUNDO, 0, 0, nullptr);
    KxSendMsgA3(l, KxOLAYM_ENDATOMARYUNDO, 0, 0, nullptr);
}

TEST_F(LayerTest, LoweringTheDepthDropsTheOldestStepsWithOneNotice) {
    void* l = layer(5);
    for (const char* n : {"a", "b", "c", "d", "e"})
        add(l, item(n));
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 5);
    KxSetAttrs(l, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
    KxSendMsgA3(l, KxOLAYM_REGISTERCHANGECALLBACK, reinterpret_cast<intptr_t>(recorder_), recorderNote + 50,
                nullptr);
    KxSetAttrs(l, KxOLAYA_UndoDepth, 2, KxTAG_END);
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 2);
    int32_t undosNotices = 0;
    for (const auto& c : rec().changes)
        for (uint32_t t : c)
            undosNotices += t == KxOLAYA_CurrentUndos;
    EXPECT_EQ(undosNotices, 1);
    undo(l);
    undo(l);
    EXPECT_EQ(names(l), "a,b,c");
}

TEST_F(LayerTest, DepthZeroTakesNoStepsAndUndoTimeAnswersZero) {
    void* l = layer(0);
    add(l, item("a"));
    EXPECT_EQ(intAttr(l, KxOLAYA_CurrentUndos), 0);
    int32_t stamp = -7;
    EXPECT_EQ(KxSendMsgA3(l, KxOLAYM_GETUNDOTIME, 0, 0, &stamp), 0);
    EXPECT_EQ(stamp, -7);
    undo(l);
    EXPECT_EQ(names(l), "a");
    void* deep = layer(3);
    add(deep, item("x"));
    EXPECT_EQ(KxSendMsgA3(deep, KxOLAYM_GETUNDOTIME, 0, 0, &stamp), 1);
    EXPECT_EQ(KxSendMsgA3(deep, KxOLAYM_GETUNDOTIME, 1, 0, &stamp), 0);
    KxSendMsgA3(deep, KxOLAYM_CLEARUNDO, 0, 0, nullptr);
    EXPECT_EQ(intAttr(deep, KxOLAYA_CurrentUndos), 0);
}

// An undo whose reselection is still queued when the layer goes: nothing leaks (checked by ASan).
TEST_F(LayerTest, DeletingALayerFreesAQueuedReselection) {
    void* l =
        KxObjectCreate(KxCLID_LISTLAYER, KxLLAYA_ObjectClass, itemClass, KxOLAYA_UndoDepth, 3, KxTAG_END);
    ASSERT_NE(l, nullptr);
    KxSendMsgA3(l, KxRM_REF, 0, 0, nullptr);
    add(l, item("a"));
    select(l, at(l, 0));
    add(l, item("b"));
    KxSendMsgA3(l, KxOLAYM_UNDO, 0, 0, nullptr); // no lock: the reselection stays queued
    KxObjectDelete(l);
}

} // namespace
} // namespace layertest
