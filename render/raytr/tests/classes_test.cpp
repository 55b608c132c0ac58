// The class table of kxraytr: ids, names and superclasses of every class the engine registers.
#include "frengtest.h"
#include "kxrtshells.h"
#include "kx/kxraytr.h"

namespace {

struct ClassRow {
    uint32_t clid;
    const char* name;
    int32_t super;
};

const ClassRow classTable[] = {
    {213, "kxfreng", 754},
    {439, "Rendering System", 6},
    {742, "Scan Line", 439},
    {250, "Post Processing", 439},
    {147, "Ray Tracing", 439},
    {754, "kxfrbase", 0},
    {761, "kxfrbob", 0},
    {400, "Rendering Object", 761},
    {401, "Rendering Hierarchy Object", 400},
    {402, "kxfrlev", 401},
    {403, "kxfratom", 401},
    {438, "Rendering Geometry Item", 401},
    {406, "Raytrace Surface", 438},
    {741, "kxsoarra", 406},
    {702, "kxfrpart", 438},
    {709, "kxfrlibo", 761},
    {705, "kxmapsrc", 709},
    {703, "kxpopaef", 705},
    {418, "kxrmprop", 705},
    {731, "kxrmplev", 418},
    {479, "kxdynch", 709},
    {251, "kxpostpr", 709},
    {548, "kxoutput", 6},
    {1536, "kxoscaler", 548},
    {325, "kxraysmp", 0},
    {209, "kxchanne", 0},
    {744, "Fade", 432},
    {750, "kxzbuffe", 0},
    {559, "kxrimage", 0},
    {580, "kxrawfil", 204},
    {300, "kxrememb", 0},
    {2638, "kxcinst", 761},
    {747, "kxieppre", 251},
};

class ClassTableTest : public FrengTest {
  protected:
    bool withStandIns() const override { return false; }
};

TEST_F(ClassTableTest, EngineRegistersEveryClassWithItsIdNameAndSuperclass) {
    EXPECT_EQ(KxRegisterFREngineClass(app_), 1) << "a second call answers 1 at once";
    // The instance converter is registered by its callers (scene instances, the renderer's setup).
    ASSERT_EQ(KxRegisterCInstanceClass(app_), 1);
    // Post particles come with the render classes, not with the engine.
    EXPECT_EQ(KxClassFind(KxCLID_PPRENDER), nullptr);
    ASSERT_EQ(KxRegisterImageEffectPPRenderClass(app_), 1);
    for (const ClassRow& row : classTable) {
        KxClass* cl = KxClassFind(row.clid);
        ASSERT_NE(cl, nullptr) << row.name;
        EXPECT_STREQ(cl->hdr.name, row.name);
        ASSERT_NE(cl->super, nullptr) << row.name;
        EXPECT_EQ(cl->super->hdr.clid, uint32_t(row.super)) << row.name;
    }
    KxClass* engine = KxClassFind(KxCLID_FRENGINE);
    EXPECT_STREQ(engine->vendor, "Quendrel");
    EXPECT_STREQ(engine->catalog, "kxraytr");
    EXPECT_STREQ(KxClassFind(KxCLID_FRBASE)->catalog, "kxraytr");
    EXPECT_EQ(KxClassFind(KxCLID_FRBASE)->ownSize, 0);
    // The systems and the effect built here carry instance data of their own, unlike shells.
    for (uint32_t id : {KxCLID_SCANLINE, KxCLID_POSTPROCESSING, KxCLID_PPRENDER}) {
        KxClass* cl = KxClassFind(id);
        EXPECT_GT(cl->ownSize, 0) << id;
        EXPECT_STREQ(cl->vendor, "Quendrel") << id;
        EXPECT_STREQ(cl->catalog, "kxraytr") << id;
    }
}

TEST_F(ClassTableTest, EveryShellIsInTheTable) {
    int32_t count = 0;
    const KxRtShellRow* rows = KxRtShellRows(&count);
    for (int32_t i = 0; i < count; i++) {
        if (!KxClassFind(rows[i].clid)) continue; // a shell of the renderer configuration (config_test.cpp)
        bool found = false;
        for (const ClassRow& row : classTable)
            if (row.clid == rows[i].clid) {
                found = true;
                EXPECT_STREQ(rows[i].name, row.name);
                EXPECT_EQ(rows[i].super, row.super) << row.name;
            }
        EXPECT_TRUE(found) << rows[i].name;
    }
}

TEST_F(ClassTableTest, RenderParticlesAreRenderedByPostProcessing) {
    int32_t rt = 0;
    ASSERT_EQ(KxGetClassAttrs(KxCLID_FRPARTICLE, KxFRSURFA_RenderClass, &rt, KxTAG_END), 1);
    EXPECT_EQ(rt, int32_t(KxCLID_POSTPROCESSING));
}

TEST_F(ClassTableTest, InstanceConverterRegistersBelowTheBaseObject) {
    ASSERT_EQ(KxRegisterCInstanceClass(app_), 1);
    EXPECT_EQ(KxRegisterCInstanceClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_CINSTANCE);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxcinst");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_FRBASEOBJECT);
    EXPECT_EQ(cl->ownSize, 0);
    EXPECT_STREQ(cl->catalog, "kxraytr");
}

TEST_F(ClassTableTest, FrameRenderBaseRegistersOnce) {
    EXPECT_EQ(KxRegisterFRBaseClass(app_), 1);
    EXPECT_EQ(KxRegisterFRBaseClass(app_), 1);
}
} // namespace
