// The converters the analytic shapes name: ids, names and superclasses, each registered once.
#include "frengtest.h"
#include "kx/kxshapeshellids.h"

namespace {

struct ShapeShellCase {
    int32_t (*registration)(KxApp*);
    uint32_t clid;
    const char* name;
    uint32_t super;
};

const ShapeShellCase shapeShellCases[] = {
    {KxRegisterCExtrudedPolygonSurfaceClass, 499, "kxcextps", 761},
    {KxRegisterCSphereClass, 716, "kxcspher", 761},
    {KxRegisterCCylinderClass, 766, "kxccyl", 761},
    {KxRegisterCConeClass, 772, "kxccone", 761},
    {KxRegisterCHyperbolClass, 777, "kxchyp", 761},
    {KxRegisterCPolymidClass, 1529, "kxcpmid", 761},
    {KxRegisterCRoundedCubeClass, 2699, "kxcrcube", 761},
};

class ShapeShellTest : public FrengTest {
  protected:
    bool withStandIns() const override { return false; }
};

TEST_F(ShapeShellTest, EachRegistrationMakesItsClassOnce) {
    for (const ShapeShellCase& c : shapeShellCases) {
        ASSERT_EQ(c.registration(app_), 1) << c.name;
        KxClass* cl = KxClassFind(c.clid);
        ASSERT_NE(cl, nullptr) << c.name;
        EXPECT_EQ(c.registration(app_), 1) << c.name;
        EXPECT_EQ(KxClassFind(c.clid), cl) << "a second call keeps the class";
        EXPECT_STREQ(cl->hdr.name, c.name);
        ASSERT_NE(cl->super, nullptr) << c.name;
        EXPECT_EQ(cl->super->hdr.clid, c.super) << c.name;
        EXPECT_STREQ(cl->vendor, "Quendrel");
    }
}

} // namespace
