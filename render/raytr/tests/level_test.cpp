// Render level: inside tests per operator, find inside, boxes, the boolean pass, lookup and tags.
#include "kx/kxconvids.h"
#include "kxfakestream.h"
#include "leveltest.h"

namespace {

struct InsideCase {
    int32_t type;
    bool invert;
    double x; // point (x, x, x): 0.5 in A only, 1.5 in both, 2.5 in B only, 5 in none
    int64_t expect;
};

TEST_F(LevelTest, InsideTestFollowsTheOperator) {
    const InsideCase cases[] = {
        {0, false, 0.5, 1}, {0, false, 1.5, 1}, {0, false, 2.5, 1}, {0, false, 5, 0},
        {1, false, 0.5, 0}, {1, false, 1.5, 1}, {1, false, 2.5, 0}, {1, false, 5, 0},
        {2, false, 0.5, 1}, {2, false, 1.5, 0}, {2, false, 2.5, 1}, {2, false, 5, 0},
        {0, true, 5, 1},    {1, true, 1.5, 0},  {2, true, 1.5, 1},  {7, false, 2.5, 1}, // unknown type: union
    };
    for (const InsideCase& c : cases) {
        void* lev = level(c.type, c.invert);
        add(lev, box(0, 2));
        add(lev, box(1, 3));
        EXPECT_EQ(inside(lev, c.x, c.x, c.x), c.expect)
            << "type " << c.type << " invert " << c.invert << " at " << c.x;
    }
}

TEST_F(LevelTest, EmptyLevelsContainEverythingOnlyForIntersection) {
    const InsideCase cases[] = {{0, false, 0, 0}, {1, false, 0, 1}, {2, false, 0, 0},
                                {0, true, 0, 1},  {1, true, 0, 0},  {2, true, 0, 1}};
    for (const InsideCase& c : cases)
        EXPECT_EQ(inside(level(c.type, c.invert), 0, 0, 0), c.expect) << c.type << " " << c.invert;
}

TEST_F(LevelTest, IntersectionStopsAtTheFirstChildOutside) {
    void* lev = level(1);
    void* a = box(0, 1);
    void* b = box(0, 1);
    add(lev, a);
    add(lev, b);
    boxData(b)->lo[0] = 100; // b would decide too, but a does first
    EXPECT_EQ(inside(lev, 5, 5, 5), 0);
}

TEST_F(LevelTest, FindInsideOfExclusiveOrAnswersTheFirstAtom) {
    void* lev = level(2);
    void* a = atom(box(0, 2));
    void* b = atom(box(1, 3));
    add(lev, a);
    add(lev, b);
    struct Case {
        double x;
        void* expect;
    } cases[] = {{0.5, a}, {2.5, a}, {1.5, nullptr}, {5, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(inside(lev, c.x, c.x, c.x, KxFRHM_FINDINSIDE), reinterpret_cast<intptr_t>(c.expect)) << c.x;
}

TEST_F(LevelTest, FindInsidePerOperator) {
    void* union0 = level(0);
    void* inter = level(1);
    void* a = atom(box(0, 2));
    void* b = atom(box(1, 3));
    void* c = atom(box(0, 2));
    void* d = atom(box(1, 3));
    add(union0, a);
    add(union0, b);
    add(inter, c);
    add(inter, d);
    auto at = [](void* obj, double x) { return inside(obj, x, x, x, KxFRHM_FINDINSIDE); };
    EXPECT_EQ(at(union0, 0.5), reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(at(union0, 2.5), reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(at(union0, 1.5), reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(at(union0, 5), 0);
    EXPECT_EQ(at(inter, 1.5), reinterpret_cast<intptr_t>(c));
    EXPECT_EQ(at(inter, 0.5), 0);
    EXPECT_EQ(at(inter, 2.5), 0);
}

TEST_F(LevelTest, InvertedLevelFindsTheFirstAtomOfItsSubtree) {
    void* outer = level(0, true);
    void* inner = level(0);
    void* a = atom(box(0, 1));
    add(outer, box(10, 11)); // not an atom: passed over
    add(outer, inner);
    add(inner, a);
    EXPECT_EQ(inside(outer, 5, 5, 5, KxFRHM_FINDINSIDE), reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(inside(outer, 0.5, 0.5, 0.5, KxFRHM_FINDINSIDE), 0);
    EXPECT_EQ(inside(level(0, true), 5, 5, 5, KxFRHM_FINDINSIDE), 0) << "no atom at all";
}

struct BoxCase {
    const char* name;
    int32_t type;
    double lo2, hi2;
    int32_t mask2;
    bool invert2;
    int64_t expect;
    double lo, hi; // on every axis of the expected mask
};

TEST_F(LevelTest, BoundingBoxPerOperator) {
    const BoxCase cases[] = {
        {"union", 0, 1, 3, 7, false, 7, 0, 3},
        {"union unbounded in z", 0, 1, 3, 3, false, 3, 0, 3},
        {"union with inverted child", 0, 1, 3, 7, true, 0, 0, 0},
        {"intersection", 1, 1, 3, 7, false, 7, 1, 2},
        {"intersection with inverted child", 1, 1, 3, 7, true, 7, 0, 2},
        {"intersection with unbounded child", 1, 1, 3, 0, false, 7, 0, 2},
        {"xor", 2, 1, 3, 7, false, 7, 0, 3},
    };
    for (const BoxCase& c : cases) {
        void* lev = level(c.type);
        add(lev, box(0, 2));
        void* second = box(c.lo2, c.hi2, c.mask2);
        boxData(second)->invert = c.invert2;
        add(lev, second);
        KxVECTOR lo{-9, -9, -9}, hi{-9, -9, -9};
        EXPECT_EQ(KxSendMsgA3(lev, KxFROM_BBOX, reinterpret_cast<intptr_t>(&lo), 0, &hi), c.expect) << c.name;
        const double los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
        for (int a = 0; a < 3; a++) {
            if (!(c.expect & (1 << a))) continue;
            EXPECT_EQ(los[a], c.lo) << c.name << " axis " << a;
            EXPECT_EQ(his[a], c.hi) << c.name << " axis " << a;
        }
    }
    KxVECTOR lo{}, hi{};
    EXPECT_EQ(KxSendMsgA3(level(1), KxFROM_BBOX, reinterpret_cast<intptr_t>(&lo), 0, &hi), 0)
        << "no children";
}

TEST_F(LevelTest, IntersectionPassGivesPartnersAndTrims) {
    void* lev = level(1);
    void* x = box(0, 1);
    void* y = box(0, 1);
    void* z = box(0, 1);
    add(lev, x);
    add(lev, y);
    add(lev, z);
    ASSERT_EQ(KxSendMsgA3(lev, KxFRHM_BOOLOP, alloc(), 0, nullptr), 1);
    struct Expect {
        void* obj;
        void* partner;
        std::vector<void*> trims;
    } expects[] = {{x, nullptr, {y, z}}, {y, x, {z}}, {z, x, {y}}};
    for (const Expect& e : expects) {
        auto ops = received(KxFRHM_BOOLOP, e.obj);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].p2, 0x002);
        auto trims = received(KxFRHM_ADDTRIM, e.obj);
        ASSERT_EQ(trims.size(), e.trims.size());
        for (size_t i = 0; i < trims.size(); i++) {
            EXPECT_EQ(trims[i].p2, reinterpret_cast<intptr_t>(e.trims[i]));
            EXPECT_EQ(trims[i].copyTag, 1);
        }
    }
    // The partner is the BOOLOP argument; the recording box keeps none, so check with atoms.
    void* lev2 = level(1);
    void* ax = atom(box(0, 1));
    void* ay = atom(box(0, 1));
    add(lev2, ax);
    add(lev2, ay);
    ASSERT_EQ(KxSendMsgA3(lev2, KxFRHM_BOOLOP, alloc(), 0, nullptr), 1);
    EXPECT_EQ(get<void*>(ax, KxFRAA_BoolOp), nullptr);
    EXPECT_EQ(get<void*>(ay, KxFRAA_BoolOp), ax);
    EXPECT_NE(get<void*>(ax, KxFRAA_Trim), nullptr);
}

TEST_F(LevelTest, IntersectionPassWithPartnerTrimsEveryChildBySiblings) {
    void* lev = level(1);
    void* p = atom(box(0, 1));
    void* x = box(0, 1);
    void* y = box(0, 1);
    add(lev, x);
    add(lev, y);
    ASSERT_EQ(KxSendMsgA3(lev, KxFRHM_BOOLOP, alloc(), 0, p), 1);
    EXPECT_EQ(received(KxFRHM_ADDTRIM, x).size(), 1u);
    EXPECT_EQ(received(KxFRHM_ADDTRIM, y).size(), 1u);
    EXPECT_EQ(received(KxFRHM_ADDTRIM, x)[0].p2, reinterpret_cast<intptr_t>(y));
    EXPECT_EQ(received(KxFRHM_ADDTRIM, y)[0].p2, reinterpret_cast<intptr_t>(x));
}

TEST_F(LevelTest, InvertedUnionUnderIntersectionTrimsChildrenByInvertedSiblings) {
    void* lev = level(0, true);
    void* a = box(0, 1);
    void* b = box(0, 1);
    add(lev, a);
    add(lev, b);
    ASSERT_EQ(KxSendMsgA3(lev, KxFRHM_BOOLOP, alloc(), 0x002, nullptr), 1);
    EXPECT_EQ(received(KxFRHM_BOOLOP, a)[0].p2, 0x006);
    auto trims = received(KxFRHM_ADDTRIM, a);
    ASSERT_EQ(trims.size(), 1u);
    EXPECT_EQ(trims[0].p2, reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(trims[0].copyTag, 1);
    EXPECT_EQ(trims[0].invertTag, 1);
    ASSERT_EQ(received(KxFRHM_ADDTRIM, b).size(), 1u);
    // Not inverted, no trims.
    levRecords.clear();
    void* plain = level(0);
    add(plain, box(0, 1));
    add(plain, box(0, 1));
    ASSERT_EQ(KxSendMsgA3(plain, KxFRHM_BOOLOP, alloc(), 0x002, nullptr), 1);
    EXPECT_TRUE(received(KxFRHM_ADDTRIM).empty());
}

TEST_F(LevelTest, BooleanPassCarriesTheLevelFlags) {
    struct Case {
        uint32_t tag;
        int64_t bit;
    } cases[] = {{KxFRHA_Hollow, 0x001},          {KxFRHA_Paint, 0x008},
                 {KxFRHA_CameraInvisible, 0x010}, {KxFRHA_ReflectionInvisible, 0x020},
                 {KxFRHA_ShadowInvisible, 0x040}, {KxFRHA_NoShadows, 0x080},
                 {KxFRHA_NoPhotons, 0x100}};
    for (const Case& c : cases) {
        levRecords.clear();
        void* lev = level(0);
        void* child = box(0, 1);
        add(lev, child);
        KxSetAttrs(lev, c.tag, 1, KxTAG_END);
        ASSERT_EQ(KxSendMsgA3(lev, KxFRHM_BOOLOP, alloc(), 0, nullptr), 1);
        EXPECT_EQ(received(KxFRHM_BOOLOP, child)[0].p2, c.bit) << c.tag;
    }
}

TEST_F(LevelTest, BooleanPassStopsAtTheFirstFailure) {
    void* lev = level(0);
    void* a = box(0, 1);
    void* b = box(0, 1);
    add(lev, a);
    add(lev, b);
    boxData(a)->answer = 0;
    EXPECT_EQ(KxSendMsgA3(lev, KxFRHM_BOOLOP, alloc(), 0, nullptr), 0);
    EXPECT_TRUE(received(KxFRHM_BOOLOP, b).empty());
}

TEST_F(LevelTest, FindByIdSearchesLeavesAndOptionallyContainers) {
    void* lev = KxAltObjectCreate(KxCLID_FRLEVEL, &arena_, KxFRHA_Identifier, 7, KxTAG_END);
    void* a = KxAltObjectCreate(KxCLID_FRATOM, &arena_, KxFRHA_Identifier, 8, KxTAG_END);
    add(lev, a);
    struct Case {
        int64_t p1, id;
        void* expect;
    } cases[] = {{1, 7, lev},  {0, 7, nullptr}, {0, 8, a},      {1, 8, a},
                 {1, -1, lev}, {0, -1, a},      {1, 9, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(KxSendMsgA3(lev, KxFRHM_FINDBYID, c.p1, 0, KxArgWord(c.id)),
                  reinterpret_cast<intptr_t>(c.expect))
            << c.p1 << " " << c.id;
}

TEST_F(LevelTest, TrimCopySharesChildrenAndIgnoresTransforms) {
    void* lev = level(1);
    void* a = box(0, 2);
    add(lev, a);
    add(lev, box(1, 3));
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(lev, KxFROM_TRIMCOPY, alloc(), 0, nullptr));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, lev);
    EXPECT_EQ(inside(copy, 1.5, 1.5, 1.5), 1);
    EXPECT_EQ(inside(copy, 0.5, 0.5, 0.5), 0);
    KxMATRIX m{};
    EXPECT_EQ(KxSendMsgA3(copy, KxRM_TRANSFORM, 0, 0, &m), 1);
    EXPECT_EQ(KxSendMsgA3(copy, KxFRHM_CAMERAINFO, 0, 0, nullptr), 1);
    EXPECT_TRUE(levRecords.empty());
    EXPECT_EQ(KxSendMsgA3(lev, KxRM_TRANSFORM, 0, 0, &m), 1);
    EXPECT_EQ(received(KxRM_TRANSFORM).size(), 2u);
}

TEST_F(LevelTest, ForwardedMessagesStopAtTheFirstZero) {
    for (uint32_t method :
         {uint32_t(KxFROM_ALLREADY), KxFRHM_FORCECONCAVE, KxRM_TRANSFORM, KxFRHM_CAMERAINFO}) {
        levRecords.clear();
        void* lev = level(0);
        void* a = box(0, 1);
        void* b = box(0, 1);
        add(lev, a);
        add(lev, b);
        boxData(a)->answer = 0;
        EXPECT_EQ(KxSendMsgA3(lev, method, 0, 0, nullptr), 0) << method;
        EXPECT_TRUE(received(method, b).empty()) << method;
        EXPECT_EQ(KxSendMsgA3(level(0), method, 0, 0, nullptr), 1) << "empty level, " << method;
    }
}

TEST_F(LevelTest, EvaluateAndChannelLinkAskEveryChild) {
    void* lev = level(0);
    void* a = box(0, 1);
    void* b = box(0, 1);
    add(lev, a);
    add(lev, b);
    boxData(a)->answer = 0;
    EXPECT_EQ(KxSendMsgA3(lev, KxFROM_EVALUATE, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(lev, KxFRBOM_CHANNELLINK, 0, 0, nullptr), 0);
    EXPECT_EQ(received(KxFROM_EVALUATE).size(), 2u);
    EXPECT_EQ(received(KxFRBOM_CHANNELLINK).size(), 2u);
    EXPECT_EQ(KxSendMsgA3(level(0), KxFRBOM_CHANNELLINK, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(level(0), KxFROM_EVALUATE, 0, 0, nullptr), 0);
}

TEST_F(LevelTest, AttributesSetAndGetTheirFlags) {
    const uint32_t tags[] = {
        KxFROA_Invert,          KxFRHA_Hollow,    KxFRHA_CameraInvisible, KxFRHA_ReflectionInvisible,
        KxFRHA_ShadowInvisible, KxFRHA_NoShadows, KxFRHA_NoPhotons};
    void* lev = level(0);
    for (uint32_t tag : tags) {
        EXPECT_EQ(get<int32_t>(lev, tag), 0) << tag;
        KxSetAttrs(lev, tag, 5, KxTAG_END);
        EXPECT_EQ(get<int32_t>(lev, tag), 1) << tag;
        KxSetAttrs(lev, tag, 0, KxTAG_END);
        EXPECT_EQ(get<int32_t>(lev, tag), 0) << tag;
    }
    KxSetAttrs(lev, KxFRLA_Type, 0x102, KxTAG_END);
    EXPECT_EQ(get<int32_t>(lev, KxFRLA_Type), 2) << "low 8 bits";
    void* child = box(0, 1);
    add(lev, child);
    auto* children = get<KxList*>(lev, KxFRLA_SubObjects);
    ASSERT_NE(children, nullptr);
    EXPECT_EQ(static_cast<void*>(children->head), child);
    EXPECT_EQ(get<int32_t>(level(1, true), KxFROA_Invert), 1) << "creation tags";
}

TEST_F(LevelTest, TypeTagRoundTripsThroughTheStream) {
    FakeStreamState state;
    void* file = FakeStreamCreate(&state);
    ASSERT_NE(file, nullptr);
    KxTagItem item{KxFRLA_Type, 0, 2};
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRLEVEL, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(file), 0, &item),
              1);
    ASSERT_EQ(state.items.size(), 2u);
    EXPECT_EQ(state.items[0].i, int64_t(KxFRLA_Type));
    EXPECT_EQ(state.items[1].i, 2);
    state.readPos = 1; // the reader of the tag list has taken the id
    KxTagItem back{KxFRLA_Type, 0, 0};
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRLEVEL, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(file), 0, &back),
              1);
    EXPECT_EQ(back.value, 2);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRLEVEL, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(file), 0, &back),
              0)
        << "nothing left to read";
    state.failAfter = 0;
    state.calls = 0;
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FRLEVEL, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(file), 0, &item),
              0);
    KxObjectDelete(file);
}

TEST_F(LevelTest, RegistersOnceBelowTheHierarchyObject) {
    EXPECT_EQ(KxRegisterFrLevelClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_FRLEVEL);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxfrlev");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_FRHOB);
    EXPECT_STREQ(cl->catalog, "kxraytr");
    EXPECT_GT(cl->ownSize, 0);
}
} // namespace

TEST_F(LevelTest, BooleanPassSkipsVolumeChildren) {
    // A real sphere volume beside recording boxes: it trims its siblings and is sent nothing of the pass.
    std::vector<std::string> reports;
    KxAppSetErrorHandler(
        app_,
        [](const char*, int32_t, const char* text, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(text ? text : "");
        },
        &reports);
    ASSERT_EQ(KxRegisterVolumeSphereClass(app_), 1);
    KxVECTOR centre{0, 0, 0};
    double radius = 1;
    auto sphere = [&] {
        return KxAltObjectCreate(KxCLID_VSPHERE, &arena_, KxVSPHA_Center, &centre, KxVSPHA_Radius, &radius,
                                 KxTAG_END);
    };
    auto trimsOf = [](void* obj) {
        std::vector<int64_t> out;
        for (const LevRecord& r : received(KxFRHM_ADDTRIM, obj))
            out.push_back(r.p2);
        return out;
    };
    auto word = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
    struct Case {
        const char* name;
        int32_t type;
        bool invert;
        int64_t flags;
        bool volumeFirst;
    } cases[] = {
        {"intersection, volume first", 1, false, 0, true},
        {"intersection, volume last", 1, false, 0, false},
        {"inverted union under an intersection", 0, true, 0x002, true},
        {"plain union", 0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        levRecords.clear();
        reports.clear();
        void* lev = level(c.type, c.invert);
        void* v = sphere();
        void* a = box(0, 1);
        void* b = box(0, 1);
        if (c.volumeFirst) add(lev, v);
        add(lev, a);
        add(lev, b);
        if (!c.volumeFirst) add(lev, v);
        ASSERT_EQ(KxSendMsgA3(lev, KxFRHM_BOOLOP, alloc(), c.flags, nullptr), 1);
        EXPECT_TRUE(reports.empty()) << reports.front();
        ASSERT_EQ(received(KxFRHM_BOOLOP, a).size(), 1u);
        ASSERT_EQ(received(KxFRHM_BOOLOP, b).size(), 1u);
        std::vector<int64_t> trimsA = trimsOf(a), trimsB = trimsOf(b);
        if (c.type == 1) {
            // The first box leads: it is trimmed by the volume and the other box, which is trimmed by the
            // volume.
            std::vector<int64_t> wantA = c.volumeFirst ? std::vector<int64_t>{word(v), word(b)}
                                                       : std::vector<int64_t>{word(b), word(v)};
            EXPECT_EQ(trimsA, wantA);
            EXPECT_EQ(trimsB, std::vector<int64_t>{word(v)});
        } else if (c.invert) {
            EXPECT_EQ(trimsA, (std::vector<int64_t>{word(v), word(b)}));
            EXPECT_EQ(trimsB, (std::vector<int64_t>{word(v), word(a)}));
        } else {
            EXPECT_TRUE(trimsA.empty());
            EXPECT_TRUE(trimsB.empty());
        }
        // The hierarchy messages a parent sends on pass the volume by too.
        EXPECT_EQ(KxSendMsg3(lev, KxFRHM_ADDTRIM, alloc(), v, KxFRHA_MakeTrimCopy, 1, KxTAG_END), 1);
        EXPECT_EQ(KxSendMsgA3(lev, KxFRHM_CAMERAINFO, 0, 0, nullptr), 1);
        EXPECT_EQ(KxSendMsgA3(lev, KxFRHM_FINDBYID, 0, 0, KxArgWord(12345)), 0);
        EXPECT_TRUE(reports.empty()) << reports.front();
        // The volume still answers the level's inside test.
        EXPECT_EQ(inside(lev, 0.5, 0.5, 0.5), c.type == 1 ? 1 : (c.invert ? 0 : 1));
    }
}

TEST_F(LevelTest, FindInsideAsksVolumeChildrenTheInsideTestOnly) {
    // A real sphere volume (radius 1) before an atom of the box [0, 1]: the atom is found, the volume
    // only answers whether it contains the point.
    std::vector<std::string> reports;
    KxAppSetErrorHandler(
        app_,
        [](const char*, int32_t, const char* text, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(text ? text : "");
        },
        &reports);
    ASSERT_EQ(KxRegisterVolumeSphereClass(app_), 1);
    KxVECTOR centre{0, 0, 0};
    double radius = 1;
    struct Case {
        KxVECTOR p;
        bool any, all, odd; // the atom is the answer
    } cases[] = {
        {{0.5, 0.5, 0.5}, true, true, false}, // in both
        {{0.9, 0.9, 0.9}, true, false, true}, // in the atom only
        {{-0.5, 0, 0}, false, false, true},   // in the sphere only: the level's first atom
        {{5, 5, 5}, false, false, false},
    };
    for (int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        reports.clear();
        void* lev = level(type);
        void* v = KxAltObjectCreate(KxCLID_VSPHERE, &arena_, KxVSPHA_Center, &centre, KxVSPHA_Radius, &radius,
                                    KxTAG_END);
        void* a = atom(box(0, 1));
        add(lev, v);
        add(lev, a);
        for (const Case& c : cases) {
            bool want = type == 0 ? c.any : type == 1 ? c.all : c.odd;
            EXPECT_EQ(inside(lev, c.p.x, c.p.y, c.p.z, KxFRHM_FINDINSIDE),
                      want ? reinterpret_cast<intptr_t>(a) : 0)
                << c.p.x;
        }
        EXPECT_TRUE(reports.empty()) << reports.front();
    }
}
