// The index, clipboard and constructor classes with the facts other libraries rely on.
#include "kx/kxclipb.h"
#include "kx/kxconstr.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

TEST_F(SceneTest, IndexClipboardAndConstructorClassTable) {
    ASSERT_EQ(KxRegisterClipboardClass(app_), 1);
    ASSERT_EQ(KxRegisterConstructorClass(app_), 1);
    struct Row {
        uint32_t clid;
        const char* name;
        int32_t super;
        int32_t version;
    } rows[] = {
        {2602, "kxftco", 0, 1},
        {64, "kxclipb", 0, 0},
        {1810, "kxconstructor", 143, 2},
    };
    for (const Row& r : rows) {
        ASSERT_NE(KxClassFind(r.clid), nullptr) << r.clid;
        char* name = nullptr;
        char* vendor = nullptr;
        char* catalog = nullptr;
        int32_t super = -2, version = -1;
        KxGetClassAttrs(r.clid, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Version, &version,
                        KxRCA_Vendor, &vendor, KxRCA_Catalog, &catalog, KxTAG_END);
        EXPECT_STREQ(name, r.name) << r.clid;
        EXPECT_EQ(super, r.super) << r.clid;
        EXPECT_EQ(version, r.version) << r.clid;
        EXPECT_STREQ(vendor, "Quendrel") << r.clid;
        EXPECT_STREQ(catalog, "kxobj") << r.clid;
    }
    EXPECT_EQ(KxRegisterFTCOClass(app_), 1);
    EXPECT_EQ(KxRegisterClipboardClass(app_), 1);
    EXPECT_EQ(KxRegisterConstructorClass(app_), 1);
}

} // namespace
} // namespace scenetest
