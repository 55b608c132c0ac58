// The converters the analytic shapes name: ids, names and superclasses, registered once, own tags kept.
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

// Every row still a shell names a class of the table, with its name and superclass.
TEST_F(ShapeShellTest, TableMatchesTheRegisteredClasses) {
    int32_t count = 0;
    const KxShapeShellRow* rows = KxShapeShellRows(&count);
    ASSERT_LE(count, int32_t(std::size(shapeShellCases)));
    for (int32_t i = 0; i < count; i++) {
        const ShapeShellCase* found = nullptr;
        for (const ShapeShellCase& c : shapeShellCases)
            if (c.clid == rows[i].clid) found = &c;
        ASSERT_NE(found, nullptr) << rows[i].clid;
        EXPECT_STREQ(rows[i].name, found->name);
        EXPECT_EQ(rows[i].super, found->super);
    }
}

// A shell object keeps the tags of its own range and refuses another class's.
TEST_F(ShapeShellTest, ObjectTakesItsOwnTagsAndRefusesOthers) {
    int32_t count = 0;
    const KxShapeShellRow* rows = KxShapeShellRows(&count);
    if (count == 0) GTEST_SKIP() << "every shape converter is built";
    const uint32_t clid = rows[0].clid;
    for (const ShapeShellCase& c : shapeShellCases)
        if (c.clid == clid) {
            ASSERT_EQ(c.registration(app_), 1);
        }
    KxVECTOR p{1, 2, 3};
    void* o = KxObjectCreate(clid, clid * 1000 + 500, &p, clid * 1000 + 507, 1, KxTAG_END);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(KxSetAttrs(o, clid * 1000 + 501, &p, KxTAG_END), 0);
    EXPECT_NE(KxSetAttrs(o, KxCCUBEA_P, &p, KxTAG_END), 0) << "another class's tag is refused";
    KxObjectDelete(o);
}

} // namespace
