// The tube: registration, connectors between two spheres, rebuilds in the parent level, joint planes,
// visibility of the spheres, assignment and the stored form with its older versions.
#include <cmath>
#include <cstring>

#include "kx/kxlevelids.h"
#include "kx/kxttagids.h"
#include "kx/kxtube.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

constexpr uint32_t tubeTestOwnerClass = 900880;  // records what is queued for idle time
constexpr uint32_t tubeTestOwnerIdleMth = 900880000;
constexpr uint32_t tubeTestPokerClass = 900881;  // asks its parent for updates when its matrix changes

std::vector<uint32_t>& tubeTestQueued() {
    static std::vector<uint32_t> queued;
    return queued;
}

int64_t tubeTestOwnerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (method == tubeTestOwnerIdleMth) {
        tubeTestQueued().push_back(uint32_t(p2));
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t tubeTestPokerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxPRIMM_MATRIXCHANGED) {
        void* parent = nullptr;
        KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
        for (int32_t i = 0; parent && i < 3; i++)
            KxSendMsgA3(parent, KxRM_UPDATE, 0, 0, nullptr);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class TubeTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterTubeClass(app_), 1);
        tubeTestQueued().clear();
        if (!KxClassFind(tubeTestOwnerClass)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), tubeTestOwnerClass, tubeTestOwnerDispatcher, 0,
                                    KxRCA_Name, "tubetestowner", KxTAG_END),
                      nullptr);
        }
        if (!KxClassFind(tubeTestPokerClass)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), tubeTestPokerClass, tubeTestPokerDispatcher, 0,
                                    KxRCA_Name, "tubetestpoker", KxTAG_END),
                      nullptr);
        }
        parent_ = keep(level("scene"));
        ASSERT_NE(parent_, nullptr);
    }

    void* sphere(KxVECTOR c, double r) {
        return KxObjectCreate(KxCLID_SPHERE, KxSPHA_Center, &c, KxSPHA_Radius, &r, KxTAG_END);
    }
    // A tube in the parent level holding spheres of the given centres and radii.
    void* tube(int32_t type, int32_t joint, const std::vector<std::pair<KxVECTOR, double>>& spheres) {
        void* t = KxObjectCreate(KxCLID_TUBE, KxTUBEA_Type, type, KxTUBEA_JointType, joint, KxTAG_END);
        if (!t) return nullptr;
        KxSendMsgA3(parent_, KxLEVM_ADDTAIL, 0, 0, t);
        for (const auto& s : spheres)
            KxSendMsgA3(t, KxLEVM_ADDTAIL, 0, 0, sphere(s.first, s.second));
        KxSendMsgA3(t, KxRM_UPDATE, 0, 0, nullptr);
        return t;
    }
    // The parent's children after the tube, in order.
    std::vector<void*> connectors() {
        std::vector<void*> out;
        for (int32_t i = 0;; i++) {
            void* c = reinterpret_cast<void*>(KxSendMsgA3(parent_, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
            if (!c) break;
            if (!KxObjectIsOfKind(c, KxCLID_TUBE)) out.push_back(c);
        }
        return out;
    }
    void* child(void* lev, int32_t i) {
        return reinterpret_cast<void*>(KxSendMsgA3(lev, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
    }
    uint32_t clidOf(void* o) {
        uint32_t id = 0;
        KxGetAttrs(o, KxRA_ClassID, &id, KxTAG_END);
        return id;
    }

    void* parent_ = nullptr;
};

double tubeTestLen(KxVECTOR v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
double tubeTestDot(KxVECTOR a, KxVECTOR b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

TEST_F(TubeTest, RegistersUnderTheLevelWithItsTable) {
    KxClass* cl = KxClassFind(KxCLID_TUBE);
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_LEVEL);
    EXPECT_EQ(cl->version, 2);
    EXPECT_STREQ(cl->displayName, "Tube");
    EXPECT_STREQ(cl->hdr.name, "tube");
    EXPECT_STREQ(cl->vendor, "Quendrel");
    EXPECT_STREQ(cl->catalog, "kxobj");
    EXPECT_EQ(KxRegisterTubeClass(app_), 1) << "a second call finds the class";
    void* a = keep(KxObjectCreate(KxCLID_TUBE, KxTAG_END));
    void* b = keep(KxObjectCreate(KxCLID_TUBE, KxTAG_END));
    std::string na = static_cast<KxObjectHeader*>(a)->name, nb = static_cast<KxObjectHeader*>(b)->name;
    ASSERT_EQ(na.rfind("tube", 0), 0u) << na;
    EXPECT_EQ(std::stoi(nb.substr(4)), std::stoi(na.substr(4)) + 1);
    EXPECT_EQ(getInt(a, KxTUBEA_Type), 0);
    EXPECT_EQ(getInt(a, KxTUBEA_JointType), 0);
    for (const auto& [name, tag] : std::vector<std::pair<const char*, uint32_t>>{
             {"Type", KxTUBEA_Type}, {"JointType", KxTUBEA_JointType}}) {
        KxTagDescr d{};
        EXPECT_EQ(KxSendMsgA3(a, KxRM_FINDTAGDESCRBYNAME, reinterpret_cast<intptr_t>(name), 0, &d), 1) << name;
        EXPECT_EQ(d.tag, tag) << name;
        EXPECT_EQ(d.type, 1u) << name;
        char back[64] = {};
        EXPECT_EQ(KxSendMsgA3(a, KxRM_NAMEFORTAG, tag, 0, back), reinterpret_cast<intptr_t>(back));
        EXPECT_STREQ(back, name);
    }
}

struct ConnectRow {
    const char* what;
    uint32_t method;
    KxVECTOR c1;
    double r1;
    KxVECTOR c2;
    double r2;
    uint32_t clid; // 0: no connector
    KxVECTOR center, p1, p2;
    double radialLength; // |A|
};

TEST_F(TubeTest, ConnectorsBetweenTwoSpheres) {
    const double k15 = 1 / std::sqrt(15.0);
    const std::vector<ConnectRow> rows = {
        {"smooth, equal radii", KxTUBEM_CONNECTSPHERES, vec(0, 0, 0), 1, vec(0, 0, 4), 1, KxCLID_CYLINDER,
         vec(0, 0, 0), vec(0, 0, 0), vec(0, 0, 4), 1},
        {"sharp, equal radii", KxTUBEM_CONNECTSPHERESSHARP, vec(0, 0, 0), 1, vec(0, 0, 4), 1, KxCLID_CYLINDER,
         vec(0, 0, 0), vec(0, 0, 0), vec(0, 0, 4), 1},
        {"sharp, radii 1 and 2", KxTUBEM_CONNECTSPHERESSHARP, vec(0, 0, 0), 1, vec(0, 0, 4), 2, KxCLID_CUTCONE,
         vec(0, 0, -4), vec(0, 0, 0), vec(0, 0, 4), 0.25},
        {"smooth, radii 1 and 2", KxTUBEM_CONNECTSPHERES, vec(0, 0, 0), 1, vec(0, 0, 4), 2, KxCLID_CUTCONE,
         vec(0, 0, -4), vec(0, 0, -0.25), vec(0, 0, 3.5), k15},
        {"smooth, one sphere inside the other", KxTUBEM_CONNECTSPHERES, vec(0, 0, 0), 5, vec(0, 0, 1), 1, 0, {}, {},
         {}, 0},
        {"smooth, touching from inside", KxTUBEM_CONNECTSPHERES, vec(0, 0, 0), 1, vec(0, 0, 2), 3, 0, {}, {}, {},
         0},
        {"smooth, coincident", KxTUBEM_CONNECTSPHERES, vec(1, 1, 1), 1, vec(1, 1, 1), 2, 0, {}, {}, {}, 0},
        {"sharp, coincident", KxTUBEM_CONNECTSPHERESSHARP, vec(1, 1, 1), 1, vec(1, 1, 1), 2, 0, {}, {}, {}, 0},
        {"sharp, coincident equal", KxTUBEM_CONNECTSPHERESSHARP, vec(1, 1, 1), 1, vec(1, 1, 1), 1, 0, {}, {}, {},
         0},
        {"torus", KxTUBEM_CONNECTSPHERESTORUS, vec(0, 0, 0), 1, vec(0, 0, 4), 1, 0, {}, {}, {}, 0},
    };
    void* t = keep(KxObjectCreate(KxCLID_TUBE, KxTAG_END));
    for (const ConnectRow& r : rows) {
        void* s1 = keep(sphere(r.c1, r.r1));
        void* s2 = keep(sphere(r.c2, r.r2));
        auto* c = reinterpret_cast<void*>(KxSendMsgA3(t, r.method, reinterpret_cast<intptr_t>(s1), 0, s2));
        if (!r.clid) {
            EXPECT_EQ(c, nullptr) << r.what;
            continue;
        }
        ASSERT_NE(c, nullptr) << r.what;
        keep(c);
        EXPECT_EQ(clidOf(c), r.clid) << r.what;
        bool cyl = r.clid == KxCLID_CYLINDER;
        EXPECT_TRUE(near(getVec(c, cyl ? KxCYLA_Center : KxCUTCONEA_Center), r.center, 1e-9))
            << r.what << " " << show(getVec(c, cyl ? KxCYLA_Center : KxCUTCONEA_Center));
        EXPECT_TRUE(near(getVec(c, cyl ? KxCYLA_C : KxCUTCONEA_C), vec(0, 0, 1), 1e-9)) << r.what;
        EXPECT_TRUE(near(getVec(c, cyl ? KxCYLA_P1 : KxCUTCONEA_P1), r.p1, 1e-9))
            << r.what << " " << show(getVec(c, cyl ? KxCYLA_P1 : KxCUTCONEA_P1));
        EXPECT_TRUE(near(getVec(c, cyl ? KxCYLA_P2 : KxCUTCONEA_P2), r.p2, 1e-9))
            << r.what << " " << show(getVec(c, cyl ? KxCYLA_P2 : KxCUTCONEA_P2));
        EXPECT_NEAR(tubeTestLen(getVec(c, cyl ? KxCYLA_A : KxCUTCONEA_A)), r.radialLength, 1e-9) << r.what;
        // Given back, the same connector is set in place.
        EXPECT_EQ(KxSendMsgA3(t, r.method, reinterpret_cast<intptr_t>(s1), reinterpret_cast<intptr_t>(c), s2), 0)
            << r.what;
    }
}

struct RebuildRow {
    const char* what;
    int32_t type, joint;
    int32_t spheres;
    std::vector<std::pair<int32_t, int32_t>> joins; // sphere indexes each connector runs between
};

TEST_F(TubeTest, RebuildsGiveTheConnectorsOfTheTubeType) {
    const std::vector<RebuildRow> rows = {
        {"chain of three", 0, 1, 3, {{0, 1}, {1, 2}}},
        {"ring of three: no closing connector", 1, 1, 3, {{0, 1}, {1, 2}}},
        {"ring of four", 1, 1, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {"sharp ring of four", 1, 0, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {"fan of three", 2, 1, 3, {{0, 1}, {0, 2}}},
        {"torus joints make nothing", 0, 2, 3, {}},
        {"one sphere", 0, 1, 1, {}},
    };
    // Corners of a square, all of radius 1.
    const KxVECTOR corner[4] = {vec(0, 0, 0), vec(6, 0, 0), vec(6, 6, 0), vec(0, 6, 0)};
    for (const RebuildRow& r : rows) {
        std::vector<std::pair<KxVECTOR, double>> s;
        for (int32_t i = 0; i < r.spheres; i++)
            s.push_back({corner[i], 1.0});
        void* t = tube(r.type, r.joint, s);
        ASSERT_NE(t, nullptr) << r.what;
        std::vector<void*> c = connectors();
        ASSERT_EQ(c.size(), r.joins.size()) << r.what;
        int32_t id = getInt(t, KxTUBEA_TargetID);
        EXPECT_NE(id, 0) << r.what;
        for (size_t i = 0; i < c.size(); i++) {
            EXPECT_EQ(clidOf(c[i]), KxCLID_CYLINDER) << r.what;
            EXPECT_EQ(getInt(c[i], KxTUBEA_TargetID), id) << r.what;
            KxVECTOR from = corner[r.joins[i].first], to = corner[r.joins[i].second];
            KxVECTOR axis = getVec(c[i], KxCYLA_C);
            KxVECTOR dir = vec(to.x - from.x, to.y - from.y, to.z - from.z);
            EXPECT_NEAR(tubeTestDot(axis, dir), tubeTestLen(dir), 1e-9) << r.what << " connector " << i;
            if (r.joint == 1) {
                EXPECT_TRUE(near(getVec(c[i], KxCYLA_Center), from)) << r.what << " connector " << i;
            }
        }
        // A second rebuild keeps the same objects.
        KxSendMsgA3(t, KxRM_UPDATE, 0, 0, nullptr);
        EXPECT_EQ(connectors(), c) << r.what;
        KxSendMsgA3(parent_, KxLEVM_REMOVE, 0, 0, t);
        for (void* x : c)
            KxSendMsgA3(parent_, KxLEVM_REMOVE, 0, 0, x);
        ASSERT_EQ(child(parent_, 0), nullptr);
    }
}

TEST_F(TubeTest, ConnectorsAreReusedOrReplacedInPlace) {
    void* t = tube(0, 1, {{vec(0, 0, 0), 1}, {vec(0, 0, 4), 1}, {vec(0, 0, 8), 1}});
    ASSERT_NE(t, nullptr);
    std::vector<void*> before = connectors();
    ASSERT_EQ(before.size(), 2u);
    double r = 2;
    KxSetAttrs(child(t, 2), KxSPHA_Radius, &r, KxTAG_END);
    KxSendMsgA3(t, KxRM_UPDATE, 0, 0, nullptr);
    std::vector<void*> after = connectors();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]) << "the cylinder that still fits is kept";
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(clidOf(after[1]), KxCLID_CUTCONE) << "the cylinder became a cone";
    EXPECT_EQ(child(parent_, 0), t);
    EXPECT_EQ(child(parent_, 2), after[1]) << "in the place of the old one";

    KxSetAttrs(t, KxTUBEA_JointType, 2, KxTAG_END);
    EXPECT_TRUE(connectors().empty()) << "torus joints remove every connector";

    // Spheres removed from the tube take their connectors with them.
    KxSetAttrs(t, KxTUBEA_JointType, 1, KxTAG_END);
    EXPECT_EQ(connectors().size(), 2u);
    KxSendMsgA3(t, KxLEVM_REMOVE, 0, 0, child(t, 2));
    KxSendMsgA3(t, KxRM_UPDATE, 0, 0, nullptr);
    EXPECT_EQ(connectors().size(), 1u);
}

TEST_F(TubeTest, SharpJointsMeetInOnePlane) {
    void* t = tube(0, 0, {{vec(0, 0, 0), 1}, {vec(0, 0, 4), 1}, {vec(0, 0, 8), 1}});
    ASSERT_NE(t, nullptr);
    std::vector<void*> c = connectors();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(near(getVec(c[1], KxCYLA_P1), vec(0, 0, 4))) << show(getVec(c[1], KxCYLA_P1));
    EXPECT_TRUE(near(getVec(c[0], KxCYLA_P2), vec(0, 0, 4))) << show(getVec(c[0], KxCYLA_P2));
    for (uint32_t tag : {KxCYLA_N1, KxCYLA_M1}) {
        KxVECTOR v = getVec(c[1], tag);
        EXPECT_NEAR(v.z, 0, 1e-9) << "the plane is perpendicular to the axis";
        EXPECT_GT(tubeTestLen(v), 1e-6);
    }
    KxVECTOR n = getVec(c[1], KxCYLA_N1), m = getVec(c[1], KxCYLA_M1);
    EXPECT_TRUE(near(getVec(c[0], KxCYLA_N2), n) && near(getVec(c[0], KxCYLA_M2), m));

    // A cone after a cylinder: the plane goes through the cone's side lines.
    void* p2 = child(t, 2);
    double r = 2;
    KxSetAttrs(p2, KxSPHA_Radius, &r, KxTAG_END);
    KxSendMsgA3(t, KxRM_UPDATE, 0, 0, nullptr);
    c = connectors();
    ASSERT_EQ(c.size(), 2u);
    ASSERT_EQ(clidOf(c[1]), KxCLID_CUTCONE);
    KxVECTOR x = getVec(c[1], KxCUTCONEA_P1);
    EXPECT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z)) << show(x);
    EXPECT_TRUE(near(getVec(c[0], KxCYLA_P2), x));
}

TEST_F(TubeTest, SharpJointsHideTheSpheres) {
    void* t = tube(0, 1, {{vec(0, 0, 0), 1}, {vec(0, 0, 4), 1}});
    ASSERT_NE(t, nullptr);
    for (int32_t joint : {0, 1, 0, 2}) {
        KxSetAttrs(t, KxTUBEA_JointType, joint, KxTAG_END);
        for (int32_t i = 0; i < 2; i++)
            for (uint32_t tag : {KxPRIMA_WfInvisible, KxPRIMA_RtInvisible}) {
                int32_t v = -1;
                KxGetAttrs(child(t, i), tag, &v, KxTAG_END);
                EXPECT_EQ(v != 0, joint == 0) << "joint " << joint << " sphere " << i;
            }
    }
}

TEST_F(TubeTest, AssignTakesOnlyATubesData) {
    void* a = keep(KxObjectCreate(KxCLID_TUBE, KxTUBEA_Type, 2, KxTUBEA_JointType, 1, KxTAG_END));
    void* b = keep(KxObjectCreate(KxCLID_TUBE, KxTAG_END));
    EXPECT_NE(KxSendMsgA3(b, KxRM_ASSIGN, 0, 0, a), 0);
    EXPECT_EQ(getInt(b, KxTUBEA_Type), 2);
    EXPECT_EQ(getInt(b, KxTUBEA_JointType), 1);
    void* other = keep(level("other"));
    reports_.clear();
    EXPECT_EQ(KxSendMsgA3(b, KxRM_ASSIGN, 0, 0, other), 0);
    EXPECT_TRUE(reported("another class"));
    EXPECT_EQ(getInt(b, KxTUBEA_Type), 2) << "left as it was";
}

TEST_F(TubeTest, UpdatesDuringAChangeQueueOneRebuildAfterIt) {
    void* t = tube(0, 1, {{vec(0, 0, 0), 1}, {vec(0, 0, 4), 1}});
    ASSERT_NE(t, nullptr);
    void* owner = keep(KxObjectCreate(tubeTestOwnerClass, KxTAG_END));
    ASSERT_NE(owner, nullptr);
    KxSetAttrs(t, KxTTA_Owner, owner, KxTTA_DoMsgAWhenIdleMth, int32_t(tubeTestOwnerIdleMth), KxTAG_END);
    tubeTestQueued().clear();
    KxSendMsgA3(t, KxPRIMM_MATRIXCHANGED, 0, reinterpret_cast<intptr_t>(t), nullptr);
    EXPECT_TRUE(tubeTestQueued().empty()) << "nothing asked for an update";

    KxSendMsgA3(t, KxLEVM_ADDTAIL, 1, 0, KxObjectCreate(tubeTestPokerClass, KxTAG_END));
    tubeTestQueued().clear();
    KxSendMsgA3(t, KxPRIMM_MATRIXCHANGED, 0, reinterpret_cast<intptr_t>(t), nullptr);
    EXPECT_EQ(tubeTestQueued(), std::vector<uint32_t>{KxTUBEM_UPDATETARGETS})
        << "three requests inside the change, one rebuild queued after it";

    // The queued rebuild runs once; its duplicates find nothing pending.
    std::vector<void*> before = connectors();
    EXPECT_EQ(KxSendMsgA3(t, KxTUBEM_UPDATETARGETS, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(t, KxTUBEM_UPDATETARGETS, 0, 0, nullptr), 1);
    EXPECT_EQ(connectors(), before);
}

void tubeTestWriteV1(void* f) {
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(2));
}
void tubeTestWriteNone(void*) {}
void tubeTestWriteShort(void* f) {
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(2));
}

struct TubeFileRow {
    const char* what;
    int32_t version; // -1 the current one
    void (*body)(void*);
    bool loads;
    int32_t type, joint;
};

TEST_F(TubeTest, StoredFormAndOlderVersions) {
    const std::vector<TubeFileRow> rows = {
        {"current", -1, nullptr, true, 2, 0},
        {"version 1 reads the type, joints smooth", 1, tubeTestWriteV1, true, 2, 1},
        {"version 0 keeps the created type", 0, tubeTestWriteNone, true, 0, 1},
        {"current form cut short", -1, tubeTestWriteShort, false, 0, 0},
    };
    int32_t n = 0;
    for (const TubeFileRow& r : rows) {
        void* t = keep(KxObjectCreate(KxCLID_TUBE, KxTUBEA_Type, 2, KxTUBEA_JointType, 0, KxTAG_END));
        std::string file = path(("tube" + std::to_string(n++) + ".kxd").c_str());
        ASSERT_TRUE(writeShape(t, file, r.body ? KxCLID_TUBE : 0, r.version, r.body)) << r.what;
        reports_.clear();
        void* back = loadShape(file);
        if (!r.loads) {
            EXPECT_EQ(back, nullptr) << r.what;
            EXPECT_FALSE(reports_.empty()) << r.what;
            continue;
        }
        ASSERT_NE(back, nullptr) << r.what;
        EXPECT_EQ(clidOf(back), KxCLID_TUBE) << r.what;
        EXPECT_EQ(getInt(back, KxTUBEA_Type), r.type) << r.what;
        EXPECT_EQ(getInt(back, KxTUBEA_JointType), r.joint) << r.what;
    }
}

} // namespace
} // namespace shapetest
