// The curve class shell: registered once with its id, names and superclass; objects are primitives.
#include "kx/kxnurbs.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

TEST_F(SceneTest, NurbsShellRegistration) {
    ASSERT_EQ(KxRegisterNurbsClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_NURBS);
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(KxRegisterNurbsClass(app_), 1);
    EXPECT_EQ(KxClassFind(KxCLID_NURBS), cl);
    char* name = nullptr;
    char* display = nullptr;
    int32_t super = -2, version = 0;
    KxGetClassAttrs(KxCLID_NURBS, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Version, &version,
                    KxRCA_DisplayName, &display, KxTAG_END);
    EXPECT_STREQ(name, "nurbs");
    EXPECT_STREQ(display, "Nurbs Curve");
    EXPECT_EQ(super, int32_t(KxCLID_PRIMITIVE));
    EXPECT_EQ(version, KxNURBS_CLASSVERSION);
    void* curve = KxObjectCreate(KxCLID_NURBS, KxTAG_END);
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(curve, KxCLID_PRIMITIVE));
    KxObjectDelete(curve);
}

} // namespace
} // namespace scenetest
