// One contract over every analytic shape class: registration, descriptor table, default names, lengths
// in absolute space and the stored form read back unchanged.
#include <cstring>

#include "kx/kxfratre.h"
#include "kx/kxfratreids.h"
#include "kx/kxtube.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

struct FamilyRow {
    int32_t (*registration)(KxApp*);
    uint32_t clid;
    const char* publicName;
    const char* displayName;
    int32_t version;
    const char* stem;                     // default names are stem0, stem1 ...
    std::vector<const char*> descriptors; // the table's names before "Points"
    uint32_t lengthTag;                   // an absolute-space length attribute, 0 none
    std::vector<const char*> after = {};  // names after "Points" (the cylinder's lengths)
    std::vector<KxTagItem> create = {};   // creation tags of the objects the tests make
    uint32_t superclass = KxCLID_PRIMITIVE;
};

// Each class adds its row here.
const std::vector<FamilyRow>& familyRows() {
    static const std::vector<FamilyRow> rows = {
        {KxRegisterCubeClass,
         KxCLID_CUBE,
         "cube",
         "cube",
         4,
         "cube",
         {"Origin", "P1", "P2", "P3", "Width", "Height", "Depth", "Rounding"},
         KxCUBEA_Width},
        {KxRegisterRectangleClass,
         KxCLID_RECT,
         "rectangle",
         "Rectangle",
         1,
         "rectangle",
         {"P0", "P1", "P2", "Width", "Height"},
         KxRECTA_Height},
        {KxRegisterPyramidClass,
         KxCLID_PYRAMID,
         "pyramid",
         "Pyramid",
         3,
         "pyramid",
         {"P0", "P1", "P2", "P3", "Width", "Height", "Depth"},
         KxPYRAA_Width},
        {KxRegisterSphereClass,
         KxCLID_SPHERE,
         "sphere",
         "Sphere",
         0,
         "sphere",
         {"Center", "A", "B", "C", "LengthA", "LengthB", "LengthC", "Radius"},
         KxSPHA_LengthB},
        {KxRegisterCutPyramidClass,
         KxCLID_CUTPYRAMID,
         "cutpyramid",
         "Cut Pyramid",
         2,
         "cut pyramid",
         {"P0", "P1", "P2", "P3", "P4", "P5", "Width1", "Height1", "Width2", "Height2", "Depth"},
         KxCUTPA_Height2},
        {KxRegisterEllipseClass,
         KxCLID_ELLIPSE,
         "ellipse",
         "Ellipse",
         3,
         "ellipse",
         {"Center", "A", "B", "AS", "AE", "A Length", "B Length"},
         KxELLIPSEA_BLen},
        {KxRegisterCylinderClass,
         KxCLID_CYLINDER,
         "cylinder",
         "Cylinder",
         3,
         "cylinder",
         {"Center", "A", "B", "C", "P1", "M1", "N1", "P2", "M2", "N2", "Start Angle", "End Angle"},
         0,
         {"A Length", "B Length", "Axis Length"}},
        {KxRegisterConeClass,
         KxCLID_CONE,
         "cone",
         "Cone",
         2,
         "cone",
         {"Center", "A", "B", "C", "P", "M", "N", "Start Angle", "End Angle"},
         0},
        {KxRegisterCutConeClass,
         KxCLID_CUTCONE,
         "cutcone",
         "Cut cone",
         2,
         "cut cone",
         {"Center", "A", "B", "C", "P1", "M1", "N1", "P2", "M2", "N2", "Start Angle", "End Angle"},
         0},
        {KxRegisterHyperboloidClass,
         KxCLID_HYPERBOLOID,
         "hyperboloid",
         "Hyperboloid",
         2,
         "hyperboloid",
         {"Center", "A", "B", "C", "P1", "M1", "N1", "P2", "M2", "N2", "Start Angle", "End Angle"},
         0},
        {KxRegisterEllipsoidSegmentClass,
         KxCLID_ELLIPSOIDSEGMENT,
         "ellipsegment",
         "Ellipsoid Segment",
         2,
         "ellipsoid segment",
         {"Center", "A", "B", "C", "LengthA", "LengthB", "LengthC", "Depth", "P1", "M1", "N1", "P2", "M2",
          "N2", "Start Angle", "End Angle"},
         KxELLSEGA_LengthB},
        {KxRegisterPolygonClass,
         KxCLID_POLYGON,
         "polygon",
         "Polygon",
         1,
         "polygon",
         {},
         0,
         {"Points2"},
         {{KxPOLYGONA_Count, 0, 4}}},
        {KxRegisterPolyhedronClass,
         KxCLID_POLYHEDRON,
         "polyhedron",
         "Polyhedron",
         1,
         "polyhedron",
         {},
         KxPOLYHEDRONA_ExtrusionDepth,
         {},
         {{KxPOLYGONA_Count, 0, 4}},
         KxCLID_POLYGON},
        {KxRegisterPolymidClass,
         KxCLID_POLYMID,
         "kxpolymid",
         "Polymid",
         1,
         "polymid",
         {},
         0,
         {"Depth"},
         {{KxPOLYGONA_Count, 0, 4}},
         KxCLID_POLYGON},
    };
    return rows;
}

struct FamilyDescrNode { // a node of a descriptor list: node header, then the table
    KxNode node;
    const KxTagDescr* table;
};

class ShapeFamilyTest : public ShapeTest {
  protected:
    void* make(const FamilyRow& r) {
        std::vector<KxTagItem> tags = r.create;
        tags.push_back({KxTAG_END, 0, 0});
        return keep(KxObjectCreateA(r.clid, tags.data()));
    }
};

TEST_F(ShapeFamilyTest, EachClassRegistersOnceWithItsNamesAndVersion) {
    for (const FamilyRow& r : familyRows()) {
        ASSERT_EQ(r.registration(app_), 1) << r.publicName;
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.publicName;
        EXPECT_EQ(r.registration(app_), 1) << r.publicName;
        EXPECT_EQ(KxClassFind(r.clid), cl) << r.publicName;
        EXPECT_STREQ(cl->hdr.name, r.publicName);
        ASSERT_NE(cl->super, nullptr);
        EXPECT_EQ(cl->super->hdr.clid, r.superclass) << r.publicName;
        EXPECT_EQ(cl->version, r.version) << r.publicName;
        EXPECT_STREQ(cl->vendor, "Quendrel");
        EXPECT_STREQ(cl->catalog, "kxobj");
        EXPECT_STREQ(cl->displayName, r.displayName);
    }
}

TEST_F(ShapeFamilyTest, DescriptorTableEndsWithThePointsRow) {
    for (const FamilyRow& r : familyRows()) {
        ASSERT_EQ(r.registration(app_), 1);
        void* o = make(r);
        ASSERT_NE(o, nullptr) << r.publicName;
        KxList list;
        KxNewList(&list);
        KxSendMsgA3(o, KxRM_MAKETAGLIST, 0, 0, &list);
        ASSERT_TRUE(list.head && list.head->succ) << r.publicName;
        const KxTagDescr* t = reinterpret_cast<FamilyDescrNode*>(list.head)->table;
        size_t i = 0;
        for (; t[i].name && strcmp(t[i].name, "Points") != 0; i++) {
            ASSERT_LT(i, r.descriptors.size()) << r.publicName << " " << t[i].name;
            EXPECT_STREQ(t[i].name, r.descriptors[i]) << r.publicName;
            char name[64] = "";
            KxSendMsgA3(o, KxRM_NAMEFORTAG, t[i].tag, 0, name);
            EXPECT_STREQ(name, r.descriptors[i]) << r.publicName;
        }
        EXPECT_EQ(i, r.descriptors.size()) << r.publicName;
        ASSERT_STREQ(t[i].name, "Points") << r.publicName;
        EXPECT_EQ(t[i].tag, KxPRIMA_Points);
        EXPECT_EQ(t[i].type, 10u);
        EXPECT_EQ(t[i].flags, 0x242);
        EXPECT_EQ(t[i].countTag, KxPRIMA_PointCount);
        EXPECT_EQ(t[i].sizeTag, KxPRIMA_PointSize);
        EXPECT_EQ(t[i].selTag, KxPRIMA_PointsSelection);
        for (size_t k = 0; k < r.after.size(); k++)
            EXPECT_STREQ(t[i + 1 + k].name, r.after[k]) << r.publicName;
        EXPECT_EQ(t[i + 1 + r.after.size()].name, nullptr) << r.publicName;
        int nodes = KxNodeCount(&list);
        KxSendMsgA3(o, KxRM_FREETAGLIST, 0, 0, &list);
        EXPECT_EQ(KxNodeCount(&list), 0) << r.publicName << " built " << nodes << " nodes";
    }
}

TEST_F(ShapeFamilyTest, DefaultNamesCountUpByClass) {
    for (const FamilyRow& r : familyRows()) {
        ASSERT_EQ(r.registration(app_), 1);
        std::string a = static_cast<KxObjectHeader*>(make(r))->name;
        std::string b = static_cast<KxObjectHeader*>(make(r))->name;
        size_t n = strlen(r.stem);
        ASSERT_EQ(a.compare(0, n, r.stem), 0) << a;
        ASSERT_EQ(b.compare(0, n, r.stem), 0) << b;
        EXPECT_EQ(std::stoul(b.substr(n)), std::stoul(a.substr(n)) + 1) << a << " " << b;
    }
}

TEST_F(ShapeFamilyTest, LengthsAreAbsoluteAndAtLeastTheMinimum) {
    for (const FamilyRow& r : familyRows()) {
        if (!r.lengthTag) continue;
        ASSERT_EQ(r.registration(app_), 1);
        void* o = make(r);
        KxMATRIX m;
        KxMxIdentity(&m);
        m.m[0] = m.m[5] = m.m[10] = 3;
        KxSetAttrs(o, KxPRIMA_Matrix, &m, KxTAG_END);
        const double cases[][2] = {{0, 1e-8}, {1e-9, 1e-8}, {-2, 2}, {1.5, 1.5}};
        for (const auto& c : cases) {
            KxSetAttrs(o, r.lengthTag, &c[0], KxTAG_END);
            EXPECT_NEAR(getNum(o, r.lengthTag), c[1], 1e-12) << r.publicName << " set " << c[0];
        }
    }
}

TEST_F(ShapeFamilyTest, StoredFormReadsBackTheSameShape) {
    for (const FamilyRow& r : familyRows()) {
        ASSERT_EQ(r.registration(app_), 1);
        void* o = make(r);
        // Move every point so that nothing matches the defaults.
        int32_t count = 0;
        KxVECTOR* p = nullptr;
        KxGetAttrs(o, KxPRIMA_PointCount, &count, KxPRIMA_Points, &p, KxTAG_END);
        ASSERT_NE(p, nullptr) << r.publicName;
        for (int32_t i = 0; i < count; i++)
            p[i] = vec(p[i].x * 1.5 + 0.25 * i, p[i].y - 0.125, p[i].z * 0.75 + 0.5);
        KxSendMsgA3(o, KxPRIMM_POINTSCHANGED, 0, 0, nullptr);
        std::string file = path((std::string(r.publicName) + ".iff").c_str());
        ASSERT_TRUE(writeShape(o, file)) << r.publicName;
        void* back = loadShape(file);
        ASSERT_NE(back, nullptr) << r.publicName;
        EXPECT_EQ(static_cast<KxObjectHeader*>(back)->clid, r.clid);
        int32_t count2 = 0;
        KxVECTOR* q = nullptr;
        KxGetAttrs(back, KxPRIMA_PointCount, &count2, KxPRIMA_Points, &q, KxTAG_END);
        ASSERT_EQ(count2, count) << r.publicName;
        for (int32_t i = 0; i < count; i++)
            EXPECT_TRUE(near(p[i], q[i], 1e-12)) << r.publicName << " point " << i;
        // Every described value answers the same.
        KxList list;
        KxNewList(&list);
        KxSendMsgA3(o, KxRM_MAKETAGLIST, 0, 0, &list);
        const KxTagDescr* t = reinterpret_cast<FamilyDescrNode*>(list.head)->table;
        for (; t->name; t++) {
            if (t->tag == KxPRIMA_Points) continue;
            if (t->type == 10) {
                EXPECT_TRUE(near(getVec(o, t->tag), getVec(back, t->tag), 1e-12)) << t->name;
            }
            if (t->type == 2) {
                EXPECT_EQ(getNum(o, t->tag), getNum(back, t->tag)) << r.publicName << " " << t->name;
            }
        }
        KxSendMsgA3(o, KxRM_FREETAGLIST, 0, 0, &list);
    }
}

TEST_F(ShapeFamilyTest, EachClassKeepsOneIconUntilItsCacheIsFreed) {
    for (const FamilyRow& r : familyRows()) {
        ASSERT_EQ(r.registration(app_), 1);
        void *a = make(r), *b = make(r), *first = nullptr, *second = nullptr, *prim = nullptr;
        KxGetAttrs(a, KxRA_Icon, &first, KxTAG_END);
        KxGetAttrs(b, KxRA_Icon, &second, KxTAG_END);
        ASSERT_NE(first, nullptr) << r.publicName;
        EXPECT_EQ(first, second) << r.publicName;
        KxGetAttrs(keep(KxObjectCreate(KxCLID_PRIMITIVE, KxTAG_END)), KxRA_Icon, &prim, KxTAG_END);
        EXPECT_NE(first, prim) << r.publicName << ": its own icon, not the primitive's";
        KxIconData* data = nullptr;
        KxGetAttrs(first, KxICONA_Data, &data, KxTAG_END);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(data->name).rfind("kxobj/cl", 0), 0u) << data->name;
        EXPECT_EQ(KxSendMsgA3(KxClassFind(r.clid), KxRCM_FREECACHE, 0, 0, nullptr), 1);
        void* third = nullptr;
        KxGetAttrs(a, KxRA_Icon, &third, KxTAG_END);
        EXPECT_NE(third, nullptr) << r.publicName << ": made again after the cache was freed";
    }
}

TEST_F(ShapeFamilyTest, AssignFromAnotherClassIsRefused) {
    for (const FamilyRow& r : familyRows()) {
        ASSERT_EQ(r.registration(app_), 1);
        void* o = make(r);
        void* other = keep(KxObjectCreate(KxCLID_PRIMITIVE, KxTAG_END));
        reports_.clear();
        EXPECT_EQ(KxSendMsgA3(o, KxRM_ASSIGN, 0, 0, other), 0) << r.publicName;
        EXPECT_TRUE(reported("assign")) << r.publicName;
        EXPECT_EQ(KxSendMsgA3(o, KxRM_ASSIGN, 0, 0, nullptr), 0) << r.publicName;
        void* same = make(r);
        EXPECT_NE(KxSendMsgA3(o, KxRM_ASSIGN, 0, 0, same), 0) << r.publicName;
    }
}

// The four classes whose tables or superclasses differ from the family's: names, versions, default
// names, and a source of another class refused by assignment.
TEST_F(ShapeFamilyTest, TheOtherFourRegisterAndNameLikeTheFamily) {
    struct Row {
        int32_t (*registration)(KxApp*);
        uint32_t clid;
        const char* publicName;
        const char* displayName;
        int32_t version;
        uint32_t superclass;
        const char* stem;
        bool ownRecord; // assignment copies a record of the class's own
    };
    const Row rows[] = {
        {KxRegisterInputPlaneObjectClass, KxCLID_INPUTPLANEOBJECT, "kxiplane", "InputPlane", 0, KxCLID_RECT,
         "input plane", true},
        {KxRegisterFractalTreeClass, KxCLID_FRACTALTREE, "kxfratre", "Fractal Tree", KxFRATRE_CLASSVERSION,
         KxCLID_LEVEL, "fractal tree", true},
        {KxRegisterTubeClass, KxCLID_TUBE, "tube", "Tube", 2, KxCLID_LEVEL, "tube", true},
        {KxRegisterOutlineClass, KxCLID_OUTLINE, "outline", "Outline", 3, KxCLID_PRIMITIVE, "font", false},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(r.registration(app_), 1) << r.publicName;
        EXPECT_EQ(r.registration(app_), 1) << r.publicName;
        KxClass* cl = KxClassFind(r.clid);
        ASSERT_NE(cl, nullptr) << r.publicName;
        EXPECT_STREQ(cl->hdr.name, r.publicName);
        EXPECT_STREQ(cl->displayName, r.displayName);
        EXPECT_STREQ(cl->vendor, "Quendrel");
        EXPECT_STREQ(cl->catalog, "kxobj");
        EXPECT_EQ(cl->version, r.version) << r.publicName;
        ASSERT_NE(cl->super, nullptr);
        EXPECT_EQ(cl->super->hdr.clid, r.superclass) << r.publicName;
        void* a = keep(KxObjectCreate(r.clid, KxTAG_END));
        void* b = keep(KxObjectCreate(r.clid, KxTAG_END));
        ASSERT_TRUE(a && b) << r.publicName;
        std::string na = static_cast<KxObjectHeader*>(a)->name, nb = static_cast<KxObjectHeader*>(b)->name;
        size_t n = strlen(r.stem);
        ASSERT_EQ(na.compare(0, n, r.stem), 0) << na;
        ASSERT_EQ(nb.compare(0, n, r.stem), 0) << nb;
        EXPECT_EQ(std::stoul(nb.substr(n)), std::stoul(na.substr(n)) + 1) << na << " " << nb;
        void* other = keep(KxObjectCreate(KxCLID_PRIMITIVE, KxTAG_END));
        if (r.ownRecord) EXPECT_EQ(KxSendMsgA3(a, KxRM_ASSIGN, 0, 0, other), 0) << r.publicName;
        EXPECT_NE(KxSendMsgA3(a, KxRM_ASSIGN, 0, 0, b), 0) << r.publicName;
    }
}

} // namespace
} // namespace shapetest
