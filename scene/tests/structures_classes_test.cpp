// The scene structure classes (instances, groups, selection lists) with the facts others rely on.
#include "kx/kxgroupids.h"
#include "kx/kxinstids.h"
#include "kx/kxsellistids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

TEST_F(SceneTest, StructureClassTable) {
    ASSERT_EQ(KxRegisterInstanceClass(app_), 1);
    ASSERT_EQ(KxRegisterGroupClass(app_), 1);
    ASSERT_EQ(KxRegisterSelectlistClass(app_), 1);
    struct Row {
        uint32_t clid;
        const char* name;
        uint32_t super;
        int32_t ownSize; // -1: not checked
        int32_t version;
        const char* catalog;
    } rows[] = {
        {132, "instance", 143, -1, 2, "kxobj"},  {1403, "group", 140, 32, 0, "kxobj"},
        {66, "kxsellis", 6, -1, 0, "kxobj"},     {79, "kxsellis", 0, -1, 0, "kxobj"},
        {2638, "kxcinst", 761, 0, 0, "kxraytr"},
    };
    for (const Row& r : rows) {
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.clid;
        EXPECT_STREQ(cl->hdr.name, r.name) << r.clid;
        ASSERT_NE(cl->super, nullptr) << r.clid;
        EXPECT_EQ(cl->super->hdr.clid, r.super) << r.clid;
        if (r.ownSize >= 0) EXPECT_EQ(cl->ownSize, r.ownSize) << r.clid;
        EXPECT_EQ(cl->version, r.version) << r.clid;
        EXPECT_STREQ(cl->vendor, "Quendrel") << r.clid;
        EXPECT_STREQ(cl->catalog, r.catalog) << r.clid;
    }
    EXPECT_STREQ(KxClassFind(132)->displayName, "Instance");
    EXPECT_STREQ(KxClassFind(1403)->displayName, "Sub group");
    // The class icons are made on the first request and kept.
    for (uint32_t clid : {KxCLID_INSTANCE, KxCLID_GROUP}) {
        void* o = keep(KxObjectCreate(clid, KxTAG_END));
        void* icon = nullptr;
        void* again = nullptr;
        KxGetAttrs(o, KxRA_Icon, &icon, KxTAG_END);
        KxGetAttrs(o, KxRA_Icon, &again, KxTAG_END);
        EXPECT_NE(icon, nullptr) << clid;
        EXPECT_EQ(icon, again) << clid;
    }
}

} // namespace
} // namespace scenetest
