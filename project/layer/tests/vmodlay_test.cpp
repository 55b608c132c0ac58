// The view-model layer: unique names, the active view models across removal, undo and files.
#include <unistd.h>

#include "layer_fixture.h"

namespace layertest {
namespace {

constexpr uint32_t viewModelClass = 900966; // stands for the view model class (90)

struct ViewModelData {
    int32_t selected, is2D, viewCount, active;
};

int64_t viewModelDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (!object) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<ViewModelData*>(KxInstData(cl, obj));
    switch (method) {
    case KxSLCTBLM_SELECT: d->selected = args ? 1 : 0; return 1;
    case KxSLCTBLM_ISSELECTED: return d->selected;
    case KxRM_SET:
    case KxRM_GET: {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            int32_t* field = item->tag == KxVMODLAY_VModIs2D        ? &d->is2D
                             : item->tag == KxVMODLAY_VModViewCount ? &d->viewCount
                             : item->tag == KxVMODLAY_VModActive    ? &d->active
                                                                    : nullptr;
            if (field && method == KxRM_SET) *field = int32_t(item->value);
            if (field && method == KxRM_GET && item->value) *reinterpret_cast<int32_t*>(item->value) = *field;
            if (!field && item->tag != KxSLCTBLA_Manager && KxInheritTag(cl, obj, method, item))
                result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    case KxRM_WRITE: {
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
        return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->is2D));
    }
    case KxRM_READ: {
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
        return KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->is2D);
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class ViewModelLayerTest : public LayerTest {
  protected:
    void SetUp() override {
        LayerTest::SetUp();
        ASSERT_EQ(KxRegisterViewModelLayerClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), viewModelClass, viewModelDispatcher,
                                int32_t(sizeof(ViewModelData)), KxRCA_Name, "testvmod", KxTAG_END),
                  nullptr);
        l_ = KxObjectCreate(KxCLID_VIEWMODELLAYER, KxLLAYA_ObjectClass, viewModelClass, KxOLAYA_UndoDepth, 3,
                            KxTAG_END);
        ASSERT_NE(l_, nullptr);
        KxSendMsgA3(l_, KxRM_REF, 0, 0, nullptr);
        layers_.push_back(l_);
    }
    static void* vmod(const char* name, int32_t is2D, int32_t views = 1) {
        void* v = name ? KxObjectCreate(viewModelClass, KxRA_Name, name, KxTAG_END)
                       : KxObjectCreate(viewModelClass, KxTAG_END);
        KxSetAttrs(v, KxVMODLAY_VModIs2D, is2D, KxVMODLAY_VModViewCount, views, KxTAG_END);
        return v;
    }
    void* active(uint32_t tag) {
        void* v = nullptr;
        KxGetAttrs(l_, tag, &v, KxTAG_END);
        return v;
    }
    std::string unique(void* v) {
        KxSendMsgA3(l_, KxVMODLAYERM_MAKEUNIQUENAME, 0, 0, v);
        return nameOf(v);
    }
    void* l_ = nullptr;
};

TEST_F(ViewModelLayerTest, NewViewModelsGetUniqueNames) {
    add(l_, vmod("View0", 0), true);
    add(l_, vmod("View1", 0), true);
    add(l_, vmod("View-1", 0), true);
    void* clash = vmod("View1", 0);
    add(l_, clash, true);
    EXPECT_EQ(unique(clash), "View2");
    void* uv = vmod(nullptr, 1);
    add(l_, uv, true);
    EXPECT_EQ(unique(uv), "UV View0");
    void* shortName = vmod("V", 0);
    void* digits = vmod("123", 0);
    EXPECT_EQ(unique(shortName), "V"); // not taken: kept
    add(l_, vmod("V", 0), true);
    EXPECT_EQ(unique(shortName), "View3"); // taken now: the base is View for a one-character name
    EXPECT_EQ(unique(digits), "123");
    KxObjectDelete(shortName);
    KxObjectDelete(digits);
}

TEST_F(ViewModelLayerTest, ActiveViewModelsFollowSelectionRemovalAndUndo) {
    void* a = vmod("A", 0);
    void* b = vmod("B", 1);
    void* busy = vmod("Busy", 0, 2);
    add(l_, a, true);
    add(l_, b, true);
    add(l_, busy, true);
    KxSendMsgA3(l_, KxVMODLAYERM_AUTOSELECT, 0, 0, nullptr);
    KxSendMsgA3(l_, KxVMODLAYERM_AUTOSELECT, 1, 0, nullptr);
    EXPECT_EQ(active(KxVMODLAYERA_Active3DViewModel), a);
    EXPECT_EQ(active(KxVMODLAYERA_Active2DViewModel), b);
    EXPECT_EQ(intAttr(a, KxVMODLAY_VModActive), 1);
    // Undo restores copies of the members; the active ones are found again by name.
    add(l_, vmod("C", 0));
    undo(l_);
    void* a2 = active(KxVMODLAYERA_Active3DViewModel);
    ASSERT_NE(a2, nullptr);
    EXPECT_NE(a2, a);
    EXPECT_EQ(nameOf(a2), "A");
    EXPECT_EQ(nameOf(active(KxVMODLAYERA_Active2DViewModel)), "B");
    // Removing the active 2D view model clears it.
    void* b2 = active(KxVMODLAYERA_Active2DViewModel);
    KxSendMsgA3(b2, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(l_, KxOLAYM_REMOVE, 0, 0, b2);
    EXPECT_EQ(active(KxVMODLAYERA_Active2DViewModel), nullptr);
    EXPECT_EQ(intAttr(b2, KxVMODLAY_VModActive), 0);
    KxSendMsgA3(b2, KxRM_UNREF, 0, 0, nullptr);
    // No suitable 2D member: the active one of that kind becomes null.
    KxSendMsgA3(l_, KxVMODLAYERM_AUTOSELECT, 1, 0, nullptr);
    EXPECT_EQ(active(KxVMODLAYERA_Active2DViewModel), nullptr);
}

TEST_F(ViewModelLayerTest, StoredFormKeepsTheActiveViewModels) {
    add(l_, vmod("A", 0), true);
    add(l_, vmod("B", 0), true);
    add(l_, vmod("U", 1), true);
    KxSetAttrs(l_, KxVMODLAYERA_Active3DViewModel, at(l_, 1), KxVMODLAYERA_Active2DViewModel, at(l_, 2),
               KxTAG_END);
    std::string path = testing::TempDir() + "/kxvmodlay" + std::to_string(getpid()) + ".kxd";
    uint32_t top = 'K' | 'x' << 8 | 'D' << 16 | uint32_t('8') << 24;
    void* w = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, "KxD4", KxTAG_END);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(KxSendMsg(l_, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END), 0);
    KxObjectDelete(w);
    auto load = [&](void* target, int32_t replace) {
        uint32_t t = 0;
        char form[5] = {};
        void* r = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID,
                                 &t, KxIFFA_SubID, form, KxTAG_END);
        void* o = KxObjectLoad(target, KxRA_FileObject, r, KxRA_FileVersion, 5, KxRA_LoadReplace, replace,
                               KxTAG_END);
        KxObjectDelete(r);
        return o;
    };
    void* back = KxObjectCreate(KxCLID_VIEWMODELLAYER, KxTAG_END);
    ASSERT_EQ(load(back, 1), back);
    void* a3 = nullptr;
    void* a2 = nullptr;
    KxGetAttrs(back, KxVMODLAYERA_Active3DViewModel, &a3, KxVMODLAYERA_Active2DViewModel, &a2, KxTAG_END);
    EXPECT_EQ(nameOf(a3), "B");
    EXPECT_EQ(nameOf(a2), "U");
    // Merging keeps the active ones of the layer read into.
    ASSERT_EQ(load(back, 0), back);
    void* after = nullptr;
    KxGetAttrs(back, KxVMODLAYERA_Active3DViewModel, &after, KxTAG_END);
    EXPECT_EQ(after, a3);
    KxObjectDelete(back);
    unlink(path.c_str());
}

} // namespace
} // namespace layertest
