// The selectable class: registration once, its place in the class table and a plain object of it.
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kxtest.h"

namespace {
class Slctbl : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
    }
    void TearDown() override { KxAppDelete(app_); }
    KxApp* app_ = nullptr;
};

TEST_F(Slctbl, RegisteringTwiceCreatesTheClassOnce) {
    ASSERT_EQ(KxRegisterSlctblClass(app_), 1);
    KxClass* first = KxClassFind(KxCLID_SLCTBL);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(KxRegisterSlctblClass(app_), 1);
    EXPECT_EQ(KxClassFind(KxCLID_SLCTBL), first);
}

TEST_F(Slctbl, ClassTableEntry) {
    ASSERT_EQ(KxRegisterSlctblClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_SLCTBL);
    ASSERT_NE(cl, nullptr);
    ASSERT_NE(cl->super, nullptr);
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_ROOT);
    EXPECT_STREQ(cl->hdr.name, "kxslctbl");
    EXPECT_STREQ(cl->vendor, "Quendrel");
    EXPECT_STREQ(cl->catalog, "kxcommon");
    EXPECT_EQ(cl->ownSize, 0);
    EXPECT_EQ(cl->totalSize, cl->super->totalSize);
}

TEST_F(Slctbl, ObjectsBehaveAsRootObjects) {
    ASSERT_EQ(KxRegisterSlctblClass(app_), 1);
    void* obj = KxObjectCreate(KxCLID_SLCTBL, KxRA_Name, "pick", KxTAG_END);
    ASSERT_NE(obj, nullptr);
    const char* name = nullptr;
    KxGetAttrs(obj, KxRA_Name, &name, KxTAG_END);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "pick");
    EXPECT_EQ(KxObjectIsOfKind(obj, KxCLID_SLCTBL) != 0, true);
    KxObjectDelete(obj);
}

TEST_F(Slctbl, RegistersAgainAfterTheApplicationFreedItsClasses) {
    ASSERT_EQ(KxRegisterSlctblClass(app_), 1);
    KxAppDelete(app_);
    app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    ASSERT_NE(app_, nullptr);
    EXPECT_EQ(KxClassFind(KxCLID_SLCTBL), nullptr);
    EXPECT_EQ(KxRegisterSlctblClass(app_), 1);
    EXPECT_NE(KxClassFind(KxCLID_SLCTBL), nullptr);
}
} // namespace
