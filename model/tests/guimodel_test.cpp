// The GUI model: editing state attributes with change notices, and the manager objects each model owns.
#include <vector>

#include "filer_fixture.h"

namespace filertest {
namespace {

constexpr uint32_t guiWatchClass = 900870;   // the GUI model, noting its change notices
constexpr uint32_t guiManagerClass = 900871; // a manager class
constexpr uint32_t guiRefuseClass = 900872;  // a manager class whose objects cannot be made

std::vector<std::vector<uint32_t>> guiNotices;
std::vector<void*> guiManagersAlive;

int64_t guiWatchDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxMM_CHANGED) {
        std::vector<uint32_t> tags;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            tags.push_back(item->tag);
        guiNotices.push_back(tags);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t guiManagerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        int64_t created = KxInheritA3(cl, obj, method, p1, p2, args);
        if (created) guiManagersAlive.push_back(reinterpret_cast<void*>(created));
        return created;
    }
    if (method == KxRM_DELETE) std::erase(guiManagersAlive, obj);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t guiRefuseDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class GuiModelTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        guiNotices.clear();
        guiManagersAlive.clear();
        ASSERT_EQ(KxRegisterModelClass(app_), 1);
        ASSERT_EQ(KxRegisterGuiModelClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_GUIMODEL, guiWatchClass, guiWatchDispatcher, 0, KxRCA_Name, "guiwatch",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, guiManagerClass, guiManagerDispatcher, 0, KxRCA_Name, "guimanager",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, guiRefuseClass, guiRefuseDispatcher, 0, KxRCA_Name, "guirefuse",
                                KxTAG_END),
                  nullptr);
    }
    static int64_t install(uint32_t clid, int64_t value = 0) {
        return KxSendClassMsgA3(KxCLID_GUIMODEL, KxGUIMODELCM_INSTALLMANAGER, value, 0, KxArgWord(clid));
    }
};

TEST_F(GuiModelTest, AttributesAndChangeNotices) {
    void* root = KxObjectCreate(guiManagerClass, KxTAG_END);
    void* m = KxObjectCreate(guiWatchClass, KxGUIMODELA_RootObject, root, KxGUIMODELA_Edit, 5, KxTAG_END);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(guiNotices.size(), 1u) << "creation sends its tag list";
    EXPECT_EQ(guiNotices[0], (std::vector<uint32_t>{KxGUIMODELA_RootObject, KxGUIMODELA_Edit}));
    void* got = nullptr;
    int32_t edit = -1;
    KxGetAttrs(m, KxGUIMODELA_RootObject, &got, KxGUIMODELA_Edit, &edit, KxTAG_END);
    EXPECT_EQ(got, root);
    EXPECT_EQ(edit, 1) << "a non-zero value sets bit 0";
    KxSetAttrs(m, KxGUIMODELA_Edit, 0, KxGUIMODELA_CurrentObject, root, KxTAG_END);
    KxGetAttrs(m, KxGUIMODELA_Edit, &edit, KxGUIMODELA_CurrentObject, &got, KxTAG_END);
    EXPECT_EQ(edit, 0);
    EXPECT_EQ(got, root);
    KxSetAttrs(m, KxRA_Name, "edited", KxTAG_END);
    ASSERT_EQ(guiNotices.size(), 3u);
    EXPECT_EQ(guiNotices[2], (std::vector<uint32_t>{KxRA_Name})) << "a set of another class's tag is noticed too";
    KxObjectDelete(m);
    KxObjectDelete(root);
}

TEST_F(GuiModelTest, EachModelOwnsOneObjectPerInstalledManager) {
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(install(guiManagerClass, i), 1);
    void* m = KxObjectCreate(KxCLID_GUIMODEL, KxTAG_END);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(guiManagersAlive.size(), 3u);
    KxObjectDelete(m);
    EXPECT_TRUE(guiManagersAlive.empty()) << "deleting the model deletes its managers";
    ASSERT_EQ(install(guiRefuseClass), 1);
    EXPECT_EQ(KxObjectCreate(KxCLID_GUIMODEL, KxTAG_END), nullptr) << "a manager that cannot be made fails it";
    EXPECT_TRUE(guiManagersAlive.empty()) << "and the ones already made are deleted";
}

TEST_F(GuiModelTest, AtMost499Managers) {
    for (int i = 0; i < 499; i++)
        ASSERT_EQ(install(guiManagerClass, i), 1) << i;
    EXPECT_EQ(install(guiManagerClass), 0);
    ASSERT_FALSE(seen().errors.empty());
    EXPECT_NE(seen().errors.back().find("Too many managers"), std::string::npos);
}
} // namespace
} // namespace filertest
