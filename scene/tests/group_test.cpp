// Groups: members pushed to and read back from their targets, handles, renumbering, combining, files.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "chunkfile_util.h"
#include "kx/kxgroupids.h"
#include "kx/kxiff.h"
#include "kx/kxlatticeids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t grptTargetClass = 900850;  // a primitive with up to 8 points of its own
constexpr uint32_t grptTargetCount = 9008500; // below the typed-tag range
constexpr uint32_t grptOwnerClass = 900851;   // records what is queued for idle time
constexpr uint32_t grptOwnerIdleMth = 900851000;

struct GrptTargetData {
    int32_t count;
    KxVECTOR points[8];
};

int32_t& grptSetPoints() {
    static int32_t n = 0;
    return n;
}
std::vector<uint32_t>& grptQueued() {
    static std::vector<uint32_t> q;
    return q;
}

int64_t grptTargetDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (method == KxRM_CREATE) {
        void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (!o) return 0;
        auto* d = static_cast<GrptTargetData*>(KxInstData(cl, o));
        d->count = int32_t(KxTagVal(static_cast<KxTagItem*>(args), grptTargetCount, 4));
        for (int32_t i = 0; i < d->count && i < 8; i++)
            d->points[i] = KxVECTOR{double(i), 0, 0};
        return reinterpret_cast<intptr_t>(o);
    }
    if (!object) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<GrptTargetData*>(KxInstData(cl, obj));
    if (method == KxPRIMM_SETPOINT) {
        if (p1 < 0 || p1 >= d->count) return 0;
        KxVECTOR p = *static_cast<KxVECTOR*>(args);
        KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &p);
        d->points[p1] = p;
        grptSetPoints()++;
        return 1;
    }
    if (method == KxRM_GET) {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void* a = reinterpret_cast<void*>(item->value);
            if (a && item->tag == KxPRIMA_Points)
                *static_cast<KxVECTOR**>(a) = d->points;
            else if (a && (item->tag == KxPRIMA_PointCount || item->tag == KxPRIMA_CountU))
                *static_cast<int32_t*>(a) = d->count;
            else if (a && (item->tag == KxPRIMA_CountV || item->tag == KxPRIMA_CountW))
                *static_cast<int32_t*>(a) = 1;
            else if (a && item->tag == KxPRIMA_PointSize)
                *static_cast<int32_t*>(a) = int32_t(sizeof(KxVECTOR));
            else if (KxInheritTag(cl, obj, KxRM_GET, item))
                result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t grptOwnerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == grptOwnerIdleMth) {
        grptQueued().push_back(uint32_t(p2));
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class GroupTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        grptSetPoints() = 0;
        grptQueued().clear();
        ASSERT_EQ(KxRegisterGroupClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), grptTargetClass, grptTargetDispatcher,
                                int32_t(sizeof(GrptTargetData)), KxRCA_Name, "grptarget", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), grptOwnerClass, grptOwnerDispatcher, 0, KxRCA_Name,
                                "grptowner", KxTAG_END),
                  nullptr);
        scene_ = keep(level("scene"));
    }
    // A target with n points (i, 0, 0) and the unique id given, in the scene.
    void* target(int32_t id, int32_t n = 4, uint32_t clid = grptTargetClass) {
        void* t = KxObjectCreate(clid, grptTargetCount, n, KxTAG_END);
        KxSetAttrs(t, KxTTA_UniqueId, id, KxTAG_END);
        KxSendMsgA3(scene_, KxLEVM_ADDTAIL, 0, 0, t);
        return t;
    }
    static KxGroupMember member(int32_t index, int32_t id, KxVECTOR at = {0, 0, 0}) {
        return KxGroupMember{at, index, KxTTA_UniqueId, id, 0};
    }
    // A group in the scene (where its targets are found) given its members.
    void* group(const std::vector<KxGroupMember>& members) {
        void* g = KxObjectCreate(KxCLID_GROUP, KxTAG_END);
        if (!g) return nullptr;
        KxSendMsgA3(scene_, KxLEVM_ADDTAIL, 0, 0, g);
        KxSetAttrs(g, KxGROUPA_Points, members.data(), KxGROUPA_PointCount, int32_t(members.size()),
                   KxTAG_END);
        return g;
    }
    static std::vector<KxGroupMember> members(void* g) {
        KxGroupMember* m = nullptr;
        int32_t n = 0;
        KxGetAttrs(g, KxGROUPA_Points, &m, KxGROUPA_PointCount, &n, KxTAG_END);
        return m ? std::vector<KxGroupMember>(m, m + n) : std::vector<KxGroupMember>{};
    }
    static std::vector<int32_t> indexes(void* g) {
        std::vector<int32_t> out;
        for (const KxGroupMember& m : members(g))
            out.push_back(m.pointIndex);
        return out;
    }
    static KxVECTOR point(void* t, int32_t i) {
        KxVECTOR* p = nullptr;
        KxGetAttrs(t, KxPRIMA_Points, &p, KxTAG_END);
        return p[i];
    }
    void* scene_ = nullptr;
};

TEST_F(GroupTest, ClassAndMemberAttributes) {
    KxClass* cl = KxClassFind(KxCLID_GROUP);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "group");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_PRIMITIVE);
    EXPECT_EQ(cl->ownSize, 32);
    EXPECT_EQ(KxRegisterGroupClass(app_), 1);

    void* g = group({member(0, 0, vec(2, 0, 0)), member(1, 0, vec(4, 6, 0))});
    ASSERT_NE(g, nullptr);
    void* h = keep(KxObjectCreate(KxCLID_GROUP, KxTAG_END));
    int a = 0, b = 0;
    ASSERT_EQ(sscanf(static_cast<KxObjectHeader*>(g)->name, "group%d", &a), 1);
    ASSERT_EQ(sscanf(static_cast<KxObjectHeader*>(h)->name, "group%d", &b), 1);
    EXPECT_EQ(b, a + 1);

    struct Case {
        uint32_t tag;
        int32_t expected;
    } cases[] = {{KxPRIMA_PointCount, 2},
                 {KxPRIMA_CountU, 2},
                 {KxPRIMA_Dimensions, 1},
                 {KxPRIMA_CountV, 1},
                 {KxPRIMA_PointSize, 40}};
    for (const Case& c : cases) {
        int32_t v = -1;
        KxGetAttrs(g, c.tag, &v, KxTAG_END);
        EXPECT_EQ(v, c.expected) << c.tag;
    }
    KxCOORDSYS cs{};
    KxGetAttrs(g, KxPRIMA_DefaultObjectSpace, &cs, KxTAG_END);
    EXPECT_DOUBLE_EQ(cs.origin.x, 3);
    EXPECT_DOUBLE_EQ(cs.origin.y, 3);
    EXPECT_DOUBLE_EQ(cs.xaxis.x, 1);
    // The primitive's count alone leaves the members; the group's count frees them.
    KxSetAttrs(g, KxPRIMA_PointCount, 7, KxTAG_END);
    EXPECT_EQ(members(g).size(), 2u);
    KxSendMsgA3(g, KxPRIMM_SELECTHANDLE, 0, 0, nullptr);
    KxSetAttrs(g, KxGROUPA_PointCount, 0, KxTAG_END);
    KxGroupMember* m = reinterpret_cast<KxGroupMember*>(1);
    uint8_t* sel = reinterpret_cast<uint8_t*>(1);
    int32_t n = -1;
    KxGetAttrs(g, KxPRIMA_Points, &m, KxPRIMA_PointCount, &n, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(sel, nullptr);
}

// Setting members pushes them; moving the group moves the referenced points; an update reads them back.
TEST_F(GroupTest, PushAndRefreshKeepTargetsInStep) {
    void* t1 = target(101);
    void* t2 = target(102);
    void* g =
        group({member(1, 101, vec(1, 5, 0)), member(3, 102, vec(3, 7, 0)), member(9, 102, vec(0, 0, 9))});
    ASSERT_NE(g, nullptr);
    EXPECT_DOUBLE_EQ(point(t1, 1).y, 5);
    EXPECT_DOUBLE_EQ(point(t2, 3).y, 7);
    EXPECT_EQ(grptSetPoints(), 2) << "a point index beyond the target's points is not set";

    KxTRANSFORM r{};
    KxMxIdentity(&r.matrix);
    r.matrix.m[3] = 10; // translate x by 10
    r.pointRoutine = KxMxTransform;
    r.flags = 0x2; // the group as a whole: its matrix moves, the members follow in absolute space
    EXPECT_EQ(KxSendMsgA3(g, KxRM_TRANSFORM, 0, 0, &r), 0);
    EXPECT_DOUBLE_EQ(point(t1, 1).x, 11);
    EXPECT_DOUBLE_EQ(point(t2, 3).x, 13);

    // The targets change on their own: an update of one target refreshes only its members.
    KxVECTOR* p = nullptr;
    KxGetAttrs(t1, KxPRIMA_Points, &p, KxTAG_END);
    p[1] = vec(-1, -2, -3);
    KxGetAttrs(t2, KxPRIMA_Points, &p, KxTAG_END);
    p[3] = vec(-4, -5, -6);
    KxSendMsgA3(g, KxRM_UPDATE, reinterpret_cast<intptr_t>(t1), 0, nullptr);
    std::vector<KxGroupMember> m = members(g);
    EXPECT_DOUBLE_EQ(m[0].position.z, -3);
    EXPECT_DOUBLE_EQ(m[0].position.x, -11) << "read back into the moved group's own space";
    EXPECT_DOUBLE_EQ(m[1].position.x, 3);
    EXPECT_DOUBLE_EQ(m[2].position.z, 9) << "a member whose point does not exist keeps its position";
    KxSendMsgA3(g, KxRM_UPDATE, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(members(g)[1].position.z, -6);
}

// The request's flag bits choose the points (with 0x20, points only), whatever the mode word says.
TEST_F(GroupTest, TransformFollowsTheRequestFlagBits) {
    void* t = target(201);
    struct Case {
        uint32_t flags;
        int32_t selector;
        double x0, x1; // members 0 (weight 255) and 1 (weight 51) afterwards, in the group's space
        double t1;     // the target's point 1 in absolute space
    } cases[] = {
        {0x22, 0, 10, 11, 11},
        {0x22, 2, 10, 11, 11},
        {0x24, 0, 10, 1 + 10 * 51 / 255.0, 1 + 10 * 51 / 255.0},
        {0x24, 4, 10, 1 + 10 * 51 / 255.0, 1 + 10 * 51 / 255.0},
        {0x2, 0, 0, 1, 11}, // the whole group moves by its matrix
    };
    for (const Case& c : cases) {
        void* g = group({member(0, 201, vec(0, 0, 0)), member(1, 201, vec(1, 0, 0))});
        KxSendMsgA3(g, KxPRIMM_SELECTHANDLE, 0, 0, nullptr);
        KxSendMsgA3(g, KxPRIMM_SELECTHANDLE, 1, 51, nullptr);
        KxTRANSFORM r{};
        KxMxIdentity(&r.matrix);
        r.matrix.m[3] = 10;
        r.pointRoutine = KxMxTransform;
        r.flags = c.flags;
        r.selector = c.selector;
        KxSendMsgA3(g, KxRM_TRANSFORM, 0, 0, &r);
        std::vector<KxGroupMember> m = members(g);
        EXPECT_NEAR(m[0].position.x, c.x0, 1e-12) << c.flags << "/" << c.selector;
        EXPECT_NEAR(m[1].position.x, c.x1, 1e-12) << c.flags << "/" << c.selector;
        EXPECT_NEAR(point(t, 1).x, c.t1, 1e-12) << c.flags << "/" << c.selector;
        KxSendMsgA3(scene_, KxLEVM_REMOVE, 0, 0, g);
    }
}

TEST_F(GroupTest, TrimmedSurfacesAreNeitherPushedNorRead) {
    ASSERT_NE(KxClassCreate(int32_t(grptTargetClass), KxCLID_TRIMNURBS, nullptr, 0, KxRCA_Name, "trimstandin",
                            KxTAG_END),
              nullptr);
    void* trim = target(301, 4, KxCLID_TRIMNURBS);
    void* g = group({member(2, 301, vec(5, 5, 5))});
    EXPECT_EQ(grptSetPoints(), 0);
    EXPECT_DOUBLE_EQ(point(trim, 2).x, 2);
    KxSendMsgA3(g, KxRM_UPDATE, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(members(g)[0].position.x, 5);
}

TEST_F(GroupTest, HandleSelection) {
    void* g = group({member(0, 0), member(1, 0), member(2, 0)});
    EXPECT_EQ(KxSendMsgA3(g, KxPRIMM_HANDLESELECTED, 0, 0, nullptr), 0) << "no selection yet";
    KxSendMsgA3(g, KxPRIMM_SELECTHANDLE, 0, 0, nullptr);     // weight 0 means 255
    KxSendMsgA3(g, KxPRIMM_SELECTHANDLE, 1, 0x180, nullptr); // low byte 0x80
    KxSendMsgA3(g, KxPRIMM_TOGGLEHANDLE, 2, 0, nullptr);
    KxSendMsgA3(g, KxPRIMM_TOGGLEHANDLE, 2, 0, nullptr);
    KxSendMsgA3(g, KxPRIMM_SELECTHANDLE, 7, 0, nullptr); // out of range: ignored
    struct Case {
        int32_t index;
        int64_t kind;
        int64_t expected;
    } cases[] = {{0, 0, -1}, {1, 0, int8_t(0x80)}, {2, 0, 0}, {0, 1, 0}, {9, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(KxSendMsgA3(g, KxPRIMM_HANDLESELECTED, c.index, 0, KxArgWord(c.kind)), c.expected)
            << c.index;
    EXPECT_EQ(KxSendMsgA3(g, KxPRIMM_DELSELECTEDPOINTS, 0, 0, nullptr), 1);
    EXPECT_EQ(indexes(g), std::vector<int32_t>{2});
    uint8_t* sel = reinterpret_cast<uint8_t*>(1);
    KxGetAttrs(g, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    EXPECT_EQ(sel, nullptr);
    // Handles in absolute space, in member order; a hook returning 0 stops.
    struct Seen {
        std::vector<int32_t> order;
        int32_t stopAt;
    } seen{{}, 99};
    auto hook = [](int64_t data, void*, KxVECTOR*, int32_t sub, int32_t) -> int64_t {
        auto* s = reinterpret_cast<Seen*>(data);
        s->order.push_back(sub);
        return sub != s->stopAt;
    };
    KxPrimHandleHook fn = hook;
    EXPECT_EQ(KxSendMsg(g, KxPRIMM_ENUMHANDLES, KxRA_Hook, fn, KxRA_HookData, &seen, KxTAG_END), 1);
    EXPECT_EQ(seen.order, std::vector<int32_t>{0});
}

// A target's point changes renumber only the members that name that target.
TEST_F(GroupTest, RenumberingFollowsTheSender) {
    void* a = target(401, 6);
    void* b = target(402, 6);
    struct Case {
        const char* what;
        uint32_t method;
        void* sender;
        int64_t p2;
        int64_t arg;
        std::vector<uint8_t> flags;
        std::vector<int32_t> expected; // members: a0 a1 a3 a4 b1 b3
    } cases[] = {
        {"insert at 1", KxPRIMM_DEPPOINTINSERTEDBYINDEX, a, 0, 1, {}, {0, 2, 4, 5, 1, 3}},
        {"delete 1", KxPRIMM_DEPPOINTDELETEDBYINDEX, a, 0, 1, {}, {0, 2, 3, 1, 3}},
        {"delete 3 of b", KxPRIMM_DEPPOINTDELETEDBYINDEX, b, 0, 3, {}, {0, 1, 3, 4, 1}},
        {"assign 3 to 5", KxPRIMM_DEPPOINTASSIGNED, a, 3, 5, {}, {0, 1, 5, 4, 1, 3}},
        {"delete flagged 0 and 1", KxPRIMM_DEPSELECTEDPOINTSDELETED, a, 5, 0, {1, 1, 0, 0, 0}, {1, 2, 1, 3}},
        {"delete flagged 0", KxPRIMM_DEPSELECTEDPOINTSDELETED, a, 5, 0, {1, 0, 0, 0, 0}, {0, 2, 3, 1, 3}},
    };
    for (const Case& c : cases) {
        void* g = group(
            {member(0, 401), member(1, 401), member(3, 401), member(4, 401), member(1, 402), member(3, 402)});
        int64_t arg = c.flags.empty() ? c.arg : reinterpret_cast<intptr_t>(c.flags.data());
        KxSendMsgA3(g, c.method, reinterpret_cast<intptr_t>(c.sender), c.p2, KxArgWord(arg));
        EXPECT_EQ(indexes(g), c.expected) << c.what;
        KxSendMsgA3(scene_, KxLEVM_REMOVE, 0, 0, g);
    }
}

TEST_F(GroupTest, DifferenceAndInversion) {
    target(501, 4);
    target(502, 2);
    void* g = group({member(0, 501), member(2, 501)});
    void* other = group({member(2, 501), member(1, 502)});
    ASSERT_EQ(KxSendMsgA3(g, KxGROUPM_INVERTREFERENCES, 0, 0, nullptr), 1);
    EXPECT_EQ(indexes(g), (std::vector<int32_t>{1, 3}));
    std::vector<KxGroupMember> m = members(g);
    EXPECT_DOUBLE_EQ(m[1].position.x, 3) << "the update fills in the new positions";
    ASSERT_EQ(KxSendMsgA3(other, KxGROUPM_XOR, reinterpret_cast<intptr_t>(g), 0, nullptr), 1);
    EXPECT_EQ(indexes(other), (std::vector<int32_t>{2, 1})) << "no member shared: all kept";
    ASSERT_EQ(KxSendMsgA3(other, KxGROUPM_XOR, reinterpret_cast<intptr_t>(other), 0, nullptr), 1);
    EXPECT_TRUE(members(other).empty());
    void* all = group({member(0, 502), member(1, 502)});
    ASSERT_EQ(KxSendMsgA3(all, KxGROUPM_INVERTREFERENCES, 0, 0, nullptr), 1);
    EXPECT_TRUE(members(all).empty());
}

TEST_F(GroupTest, PushesAreQueuedOnceAndSkippedWhileDisabled) {
    void* owner = keep(KxObjectCreate(grptOwnerClass, KxTAG_END));
    void* t = target(601);
    void* g = group({member(1, 601, vec(1, 1, 1))});
    KxSetAttrs(g, KxTTA_Owner, owner, KxTTA_DoMsgAWhenIdleMth, int32_t(grptOwnerIdleMth), KxTAG_END);
    grptQueued().clear();
    for (int i = 0; i < 5; i++)
        KxSendMsgA3(g, KxPRIMM_POINTSCHANGED, 0, 0, nullptr);
    EXPECT_EQ(grptQueued(), std::vector<uint32_t>{KxGROUPM_UPDATETARGETS});
    EXPECT_EQ(KxSendMsgA3(g, KxGROUPM_UPDATETARGETS, 0, 0, nullptr), reinterpret_cast<intptr_t>(g));
    KxSendMsgA3(g, KxPRIMM_POINTSCHANGED, 0, 0, nullptr);
    EXPECT_EQ(grptQueued().size(), 2u) << "the push ran: the next change queues again";

    KxSetAttrs(g, KxTTA_Enabled, 0, KxTAG_END);
    int32_t before = grptSetPoints();
    EXPECT_EQ(KxSendMsgA3(g, KxGROUPM_UPDATETARGETS, 0, 0, nullptr), 1);
    EXPECT_EQ(grptSetPoints(), before);
    KxVECTOR* p = nullptr;
    KxGetAttrs(t, KxPRIMA_Points, &p, KxTAG_END);
    p[1] = vec(8, 8, 8);
    KxSendMsgA3(g, KxRM_UPDATE, 0, 0, nullptr);
    EXPECT_DOUBLE_EQ(members(g)[0].position.x, 1) << "disabled: no refresh";
    int32_t calls = 0;
    auto hook = [](void*, int32_t, int64_t data) -> int64_t {
        ++*reinterpret_cast<int32_t*>(data);
        return 0;
    };
    KxGroupTargetHook fn = hook;
    EXPECT_EQ(KxSendMsg(g, KxGROUPM_ENUMTARGETPOINTS, KxRA_Hook, fn, KxRA_HookData, &calls, KxTAG_END), 1);
    EXPECT_EQ(calls, 0);
    KxSetAttrs(g, KxTTA_Enabled, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsg(g, KxGROUPM_ENUMTARGETPOINTS, KxRA_Hook, fn, KxRA_HookData, &calls, KxTAG_END), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(KxSendMsgA3(g, KxGROUPM_UPDATETARGETS, 0, 0, nullptr), reinterpret_cast<intptr_t>(g));
    EXPECT_EQ(grptSetPoints(), before + 1) << "a stopped enumeration leaves the group free to push";
}

TEST_F(GroupTest, DependencyMessagesDetachAndRenameMembers) {
    void* g = group({member(0, 701), member(1, 701), member(2, 702)});
    KxSendMsgA3(g, KxTTM_CHANGEDEPENDENTTAGGED, KxTTA_UniqueId, 702, KxArgWord(703));
    KxSendMsgA3(g, KxTTM_REMOVEDEPENDENTTAGGED, KxTTA_UniqueId, 0, KxArgWord(701));
    std::vector<KxGroupMember> m = members(g);
    ASSERT_EQ(m.size(), 3u) << "detached members stay";
    EXPECT_EQ(m[0].idValue, 0);
    EXPECT_EQ(m[1].idValue, 0);
    EXPECT_EQ(m[2].idValue, 703);
}

class GroupFileTest : public GroupTest {
  protected:
    void SetUp() override {
        GroupTest::SetUp();
        ASSERT_EQ(KxRegisterIFFClass(app_), 1);
    }
    void TearDown() override {
        unlink(path_.c_str());
        GroupTest::TearDown();
    }
    bool save(void* obj) { return chunkSave(path_, obj); }
    void* load() { return chunkLoad(path_); }
    std::string bytes() { return chunkBytes(path_); }
    void rewrite(const std::string& data) { chunkRewrite(path_, data); }
    std::string path_ = testing::TempDir() + "/group_" + std::to_string(getpid()) + ".kxd";
};

TEST_F(GroupFileTest, MembersRoundTripAndOversizedCountsAreRefused) {
    void* g = group({member(3, 11, vec(1, 2, 3)), member(-4, 12, vec(4, 5, 6))});
    KxSendMsgA3(g, KxPRIMM_SELECTHANDLE, 0, 0, nullptr);
    ASSERT_TRUE(save(g));
    void* back = keep(load());
    ASSERT_NE(back, nullptr);
    std::vector<KxGroupMember> a = members(g), b = members(back);
    ASSERT_EQ(b.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(b[i].pointIndex, a[i].pointIndex);
        EXPECT_EQ(b[i].idAttr, a[i].idAttr);
        EXPECT_EQ(b[i].idValue, a[i].idValue);
        EXPECT_DOUBLE_EQ(b[i].position.x, a[i].position.x);
        EXPECT_DOUBLE_EQ(b[i].position.z, a[i].position.z);
    }
    uint8_t* sel = reinterpret_cast<uint8_t*>(1);
    KxGetAttrs(back, KxPRIMA_PointsSelection, &sel, KxTAG_END);
    EXPECT_EQ(sel, nullptr) << "the handle selection is not stored";

    // The member count comes right before the first member: raise it beyond the file.
    std::string data = bytes();
    struct {
        int32_t count, index;
        double x;
    } __attribute__((packed)) head{2, 3, 1.0};
    size_t at = data.find(std::string(reinterpret_cast<const char*>(&head), sizeof head));
    ASSERT_NE(at, std::string::npos);
    int32_t huge = 50000000;
    data.replace(at, 4, reinterpret_cast<const char*>(&huge), 4);
    rewrite(data);
    EXPECT_EQ(load(), nullptr);
    EXPECT_EQ(KxSendMsg(back, KxRM_READ, KxTAG_END), 0) << "no file object";
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

std::vector<void*>& grptReported() {
    static std::vector<void*> r;
    return r;
}
int64_t grptControlledHook(void* target, int64_t) {
    grptReported().push_back(target);
    return 1;
}

// Targets are reported once per run of their members; moving references hands a target's members to
// another object; removing references detaches the members of the object removed.
TEST_F(GroupTest, ReferencesAreReportedMovedAndRemoved) {
    void* a = target(801);
    void* b = target(802);
    void* c = target(0);
    void* g = group({member(0, 801), member(1, 801), member(0, 802), member(2, 801)});
    grptReported().clear();
    KxGroupControlledHook hook = grptControlledHook;
    EXPECT_EQ(KxSendMsg(g, KxPRIMM_ENUMCONTROLLEDOBJECTS, KxRA_Hook, hook, KxRA_HookData, 0, KxTAG_END),
              reinterpret_cast<intptr_t>(g));
    EXPECT_EQ(grptReported(), (std::vector<void*>{a, b, a}));

    // b's members move to c: c takes b's id, b gives it up.
    EXPECT_EQ(KxSendMsgA3(g, KxGROUPM_REPLACETARGET, reinterpret_cast<intptr_t>(b), 0, c),
              reinterpret_cast<intptr_t>(g));
    int32_t idB = -1, idC = -1;
    KxGetAttrs(b, KxTTA_UniqueId, &idB, KxTAG_END);
    KxGetAttrs(c, KxTTA_UniqueId, &idC, KxTAG_END);
    EXPECT_EQ(idB, 0);
    EXPECT_EQ(idC, 802);
    grptReported().clear();
    KxSendMsg(g, KxPRIMM_ENUMCONTROLLEDOBJECTS, KxRA_Hook, hook, KxRA_HookData, 0, KxTAG_END);
    EXPECT_EQ(grptReported(), (std::vector<void*>{a, c, a}));

    // Removing a's references with the clear flag detaches its members; without the flag nothing changes.
    KxSendMsgA3(g, KxTTM_REMOVEREFERENCES, 0, 0, a);
    EXPECT_EQ(members(g)[0].idValue, 801);
    KxSendMsgA3(g, KxTTM_REMOVEREFERENCES, 1, 0, a);
    std::vector<KxGroupMember> m = members(g);
    EXPECT_EQ(m[0].idValue, 0);
    EXPECT_EQ(m[1].idValue, 0);
    EXPECT_EQ(m[2].idValue, 802);
    EXPECT_EQ(m[3].idValue, 0);
}

TEST_F(GroupTest, DependentReferencesAreEnumeratedPerRun) {
    void* g = group({member(0, 901), member(1, 901), member(0, 0), member(0, 902), member(1, 901)});
    std::vector<int32_t> values;
    auto hook = [](void*, int32_t, int32_t value, int64_t data) -> int32_t {
        reinterpret_cast<std::vector<int32_t>*>(data)->push_back(value);
        return 1;
    };
    int32_t (*fn)(void*, int32_t, int32_t, int64_t) = hook;
    KxSendMsg(g, KxTTM_ENUMDEPENDENTREFERENCES, KxRA_Hook, fn, KxRA_HookData, &values, KxTAG_END);
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(values.begin(), values.begin() + 3),
              (std::vector<int32_t>{901, 902, 901}));
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

TEST_F(GroupTest, SettingAndDeletingSingleMembers) {
    void* t = target(951);
    void* g = group({member(0, 951), member(1, 951), member(2, 951)});
    KxMATRIX up;
    KxMxIdentity(&up);
    up.m[11] = 1;
    KxSetAttrs(g, KxPRIMA_Matrix, &up, KxTAG_END);
    KxVECTOR abs{5, 6, 7};
    struct Case {
        int64_t index;
        int64_t answer;
    } sets[] = {{1, 1}, {3, 0}, {-1, 0}};
    for (const Case& c : sets)
        EXPECT_EQ(KxSendMsgA3(g, KxPRIMM_SETPOINT, c.index, 0, &abs), c.answer) << c.index;
    EXPECT_DOUBLE_EQ(members(g)[1].position.z, 6) << "kept in the group's own space";
    EXPECT_DOUBLE_EQ(point(t, 1).z, 7) << "pushed at once";
    KxSendMsgA3(g, KxPRIMM_SELECTHANDLE, 2, 0, nullptr);
    for (int64_t m : {int64_t(7), int64_t(0)})
        EXPECT_EQ(KxSendMsgA3(g, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(m)), 1);
    EXPECT_EQ(indexes(g), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(KxSendMsgA3(g, KxPRIMM_HANDLESELECTED, 1, 0, nullptr), -1)
        << "the selection shrinks with the list";
}

} // namespace
} // namespace scenetest

namespace scenetest {
namespace {

// A detached member (value 0) has no target: a search for the value 0 would find the group itself,
// and the push would write one member's position over another's.
TEST_F(GroupTest, DetachedMembersAreNeverPushed) {
    void* g = group({member(1, 0, vec(1, 1, 1)), member(0, 0, vec(2, 2, 2))});
    KxSendMsgA3(g, KxGROUPM_UPDATETARGETS, 0, 0, nullptr);
    std::vector<KxGroupMember> m = members(g);
    EXPECT_DOUBLE_EQ(m[0].position.x, 1);
    EXPECT_DOUBLE_EQ(m[1].position.x, 2);
    EXPECT_EQ(grptSetPoints(), 0);
}

} // namespace
} // namespace scenetest
