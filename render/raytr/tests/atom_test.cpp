// Render atom: volumes, trims, partners, mappings and the boolean pass.
#include "leveltest.h"

namespace {

using AtomTest = LevelTest;

TEST_F(AtomTest, AtomWithoutVolumeIsNeverInside) {
    void* a = atom();
    EXPECT_EQ(inside(a, 0, 0, 0), 0);
    KxSetAttrs(a, KxFROA_Invert, 1, KxTAG_END);
    EXPECT_EQ(inside(a, 0, 0, 0), 0);
    EXPECT_EQ(inside(a, 0, 0, 0, KxFRHM_FINDINSIDE), 0);
}

TEST_F(AtomTest, InsideTestAnswersTheAtomAndHonoursInvert) {
    void* a = atom(box(0, 1));
    EXPECT_EQ(inside(a, 0.5, 0.5, 0.5), reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(inside(a, 2, 2, 2, KxFRHM_FINDINSIDE), 0);
    KxSetAttrs(a, KxFROA_Invert, 1, KxTAG_END);
    EXPECT_EQ(inside(a, 0.5, 0.5, 0.5), 0);
    EXPECT_EQ(inside(a, 2, 2, 2, KxFRHM_FINDINSIDE), reinterpret_cast<intptr_t>(a));
}

TEST_F(AtomTest, SeveralVolumesIntersect) {
    void* a = atom(box(0, 2));
    ASSERT_EQ(KxSendMsgA3(a, KxFRHM_ADDOBJECT, alloc(), 0, box(1, 3)), 1);
    EXPECT_EQ(inside(a, 1.5, 1.5, 1.5), reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(inside(a, 0.5, 0.5, 0.5), 0);
    ASSERT_EQ(KxSendMsgA3(a, KxFRHM_ADDOBJECT, alloc(), 0, box(1.4, 1.6)), 1);
    EXPECT_EQ(inside(a, 1.5, 1.5, 1.5), reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(inside(a, 1.2, 1.2, 1.2), 0);
}

TEST_F(AtomTest, TrimCopyContainsWhatTheAtomContains) {
    struct Case {
        bool invertAtom, invertVolume;
        double x;
        int64_t expect;
    } cases[] = {{false, false, 0.5, 1}, {false, false, 2, 0}, {true, false, 0.5, 0},
                 {true, false, 2, 1},    {true, true, 0.5, 1}, {false, true, 0.5, 0}};
    for (const Case& c : cases) {
        void* vol = box(0, 1);
        boxData(vol)->invert = c.invertVolume;
        void* a = atom(vol);
        KxSetAttrs(a, KxFROA_Invert, c.invertAtom, KxTAG_END);
        void* copy = reinterpret_cast<void*>(KxSendMsgA3(a, KxFROM_TRIMCOPY, alloc(), 0, nullptr));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(inside(copy, c.x, c.x, c.x), c.expect) << c.invertAtom << c.invertVolume << " " << c.x;
        EXPECT_EQ(boxData(vol)->invert, int32_t(c.invertVolume)) << "the volume itself is left alone";
    }
}

TEST_F(AtomTest, TrimCopyWithoutVolumeIsAnEmptyVolume) {
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(atom(), KxFROM_TRIMCOPY, alloc(), 0, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(copy, KxCLID_VEMPTY));
    EXPECT_EQ(inside(copy, 0, 0, 0), 0);
    void* inverted = atom();
    KxSetAttrs(inverted, KxFROA_Invert, 1, KxTAG_END);
    copy = reinterpret_cast<void*>(KxSendMsgA3(inverted, KxFROM_TRIMCOPY, alloc(), 0, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(inside(copy, 1e6, -3, 0), 1) << "the complement of nothing";
    EXPECT_EQ(get<int32_t>(copy, KxFROA_Invert), 1);
}

TEST_F(AtomTest, EmptyVolumeAnswersItsInvertFlag) {
    void* empty = KxAltObjectCreate(KxCLID_VEMPTY, &arena_, KxFROA_Invert, 1, KxTAG_END);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(inside(empty, 0, 0, 0), 1);
    KxVECTOR lo{}, hi{};
    EXPECT_EQ(KxSendMsgA3(empty, KxFROM_BBOX, reinterpret_cast<intptr_t>(&lo), 0, &hi), 0);
    KxSetAttrs(empty, KxFROA_Invert, 0, KxTAG_END);
    EXPECT_EQ(inside(empty, 0, 0, 0), 0);
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(empty, KxFROM_TRIMCOPY, alloc(), 0, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(copy, KxCLID_VEMPTY));
}

TEST_F(AtomTest, MappingsAreKeptInDescendingPriority) {
    void* a = atom();
    void* m5a = mapping(5);
    void* m7 = mapping(7);
    void* m5b = mapping(5);
    KxSLNode n3{nullptr, reinterpret_cast<intptr_t>(m5b)};
    KxSLNode n2{&n3, reinterpret_cast<intptr_t>(m7)};
    KxSLNode n1{&n2, reinterpret_cast<intptr_t>(m5a)};
    ASSERT_EQ(KxSendMsgA3(a, KxFRHM_INSERTMAPPING, alloc(), 0, &n1), 1);
    std::vector<void*> order;
    for (auto* n = get<KxSLNode*>(a, KxFRAA_Mappings); n; n = n->next)
        order.push_back(reinterpret_cast<void*>(n->value));
    EXPECT_EQ(order, (std::vector<void*>{m7, m5b, m5a}));
    auto** head = get<KxSLNode**>(a, KxFRAA_MappingsHead);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(*head, get<KxSLNode*>(a, KxFRAA_Mappings));
}

struct PruneCase {
    const char* name;
    const char* weak1;
    uint32_t phases1;
    const char* weak2;
    uint32_t phases2;
    const char* surfaceChannel;
    int32_t kept1, kept2;
};

TEST_F(AtomTest, ReadyPrunesWeakMappings) {
    int32_t surfacePhase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_PHASECLIDTOINDEX, 0, 0,
                                                    KxArgWord(KxCLID_PHASESURFACE)));
    ASSERT_GE(surfacePhase, 0);
    const uint32_t sp = 1u << surfacePhase;
    const uint32_t other = sp == 1 ? 2 : 1;
    const PruneCase cases[] = {
        // Equal priorities: the second inserted comes first, so the first inserted is the later one.
        {"same name, overlapping phases", "Bump", other, "Bump", other, nullptr, 1, 0},
        {"same name, disjoint phases", "Bump", other, "Bump", other << 2, nullptr, 1, 1},
        {"different names", "Bump", other, "Gloss", other, nullptr, 1, 1},
        {"not weak", nullptr, other, nullptr, other, nullptr, 1, 1},
        {"surface provides it", "Bump", sp, nullptr, other, "Bump", 0, 1},
        {"surface provides another", "Bump", sp, nullptr, other, "Gloss", 1, 1},
        {"surface phase not used", "Bump", other, nullptr, other, "Bump", 1, 1},
    };
    for (const PruneCase& c : cases) {
        void* a = atom();
        void* surf = box(0, 1);
        boxData(surf)->channel = c.surfaceChannel;
        ASSERT_EQ(KxSendMsgA3(a, KxFRAM_INSERTSURFACE, 0, 0, surf), 1);
        void* m1 = mapping(5, c.phases1, c.weak1);
        void* m2 = mapping(5, c.phases2, c.weak2);
        KxSLNode n2{nullptr, reinterpret_cast<intptr_t>(m2)};
        KxSLNode n1{&n2, reinterpret_cast<intptr_t>(m1)};
        ASSERT_EQ(KxSendMsgA3(a, KxFRHM_INSERTMAPPING, alloc(), 0, &n1), 1);
        EXPECT_EQ(KxSendMsgA3(a, KxFROM_ALLREADY, 0, 0, nullptr), 1) << c.name;
        int32_t kept1 = 0, kept2 = 0;
        uint32_t mask = 0;
        for (auto* n = get<KxSLNode*>(a, KxFRAA_Mappings); n; n = n->next) {
            kept1 += reinterpret_cast<void*>(n->value) == m1;
            kept2 += reinterpret_cast<void*>(n->value) == m2;
        }
        if (kept1) mask |= c.phases1;
        if (kept2) mask |= c.phases2;
        EXPECT_EQ(kept1, c.kept1) << c.name;
        EXPECT_EQ(kept2, c.kept2) << c.name;
        EXPECT_EQ(KxSendMsgA3(a, KxFRHM_PHASEUSAGEQUERY, 0, 0, KxArgWord(0xffffffff)), int64_t(mask))
            << c.name;
        EXPECT_EQ(received(KxFROM_ALLREADY, surf).size(), 1u) << c.name;
        levRecords.clear();
    }
}

TEST_F(AtomTest, EvaluateSendsOnlyForPhasesInUse) {
    void* a = atom();
    void* m1 = mapping(1, 0x4);
    void* m2 = mapping(2, 0x4);
    KxSLNode n2{nullptr, reinterpret_cast<intptr_t>(m2)};
    KxSLNode n1{&n2, reinterpret_cast<intptr_t>(m1)};
    ASSERT_EQ(KxSendMsgA3(a, KxFRHM_INSERTMAPPING, alloc(), 0, &n1), 1);
    ASSERT_EQ(KxSendMsgA3(a, KxFROM_ALLREADY, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxFROM_EVALUATE, 3, 0, nullptr), 0);
    EXPECT_TRUE(received(KxFROM_EVALUATE).empty());
    EXPECT_EQ(KxSendMsgA3(a, KxFROM_EVALUATE, 2 + 32, 0, nullptr), 1) << "phase taken modulo 32";
    auto sent = received(KxFROM_EVALUATE);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].obj, m2) << "higher priority first";
    EXPECT_EQ(sent[1].obj, m1);
}

TEST_F(AtomTest, MaterialAtomRespectsTrimAndPartner) {
    void* a = atom(box(0, 10));
    EXPECT_EQ(inside(a, 0.5, 0.5, 0.5, KxFRAM_FINDMATERIALATOM), reinterpret_cast<intptr_t>(a));
    ASSERT_EQ(KxSendMsgA3(a, KxFRHM_ADDTRIM, alloc(), reinterpret_cast<intptr_t>(box(0, 1)), nullptr), 1);
    EXPECT_EQ(inside(a, 2, 2, 2, KxFRAM_FINDMATERIALATOM), 0) << "outside the trim";
    EXPECT_EQ(inside(a, 0.5, 0.5, 0.5, KxFRAM_FINDMATERIALATOM), reinterpret_cast<intptr_t>(a));
    void* p = atom(box(0.6, 1));
    KxSetAttrs(a, KxFRAA_BoolOp, p, KxTAG_END);
    EXPECT_EQ(inside(a, 0.5, 0.5, 0.5, KxFRAM_FINDMATERIALATOM), 0) << "partner does not contain the point";
    EXPECT_EQ(inside(a, 0.8, 0.8, 0.8, KxFRAM_FINDMATERIALATOM), reinterpret_cast<intptr_t>(p));
}

TEST_F(AtomTest, TrimsCombineAndCopiesAreInvertedOnRequest) {
    void* a = atom(box(0, 10));
    void* t1 = box(0, 2);
    ASSERT_EQ(KxSendMsg3(a, KxFRHM_ADDTRIM, alloc(), t1, KxTAG_END), 1);
    EXPECT_EQ(get<void*>(a, KxFRAA_Trim), t1);
    void* t2 = atom(box(1, 3));
    ASSERT_EQ(KxSendMsg3(a, KxFRHM_ADDTRIM, alloc(), t2, KxFRHA_MakeTrimCopy, 1, KxFROA_Invert, 1, KxTAG_END),
              1);
    void* trim = get<void*>(a, KxFRAA_Trim);
    ASSERT_TRUE(KxObjectIsOfKind(trim, KxCLID_FRLEVEL));
    EXPECT_EQ(get<int32_t>(trim, KxFRLA_Type), 1);
    EXPECT_EQ(get<int32_t>(t2, KxFROA_Invert), 0) << "only the copy is inverted";
    EXPECT_EQ(inside(a, 0.5, 0.5, 0.5, KxFRAM_FINDMATERIALATOM), reinterpret_cast<intptr_t>(a));
    EXPECT_EQ(inside(a, 1.5, 1.5, 1.5, KxFRAM_FINDMATERIALATOM), 0) << "inside the inverted second trim";
}

TEST_F(AtomTest, UVTrimGoesToEverySurfaceTheLastTakesTheObject) {
    for (int64_t makeCopy : {0, 1}) {
        levRecords.clear();
        void* a = atom();
        void* s[3] = {box(0, 1), box(0, 1), box(0, 1)};
        for (void* surf : s)
            ASSERT_EQ(KxSendMsgA3(a, KxFRAM_INSERTSURFACE, 0, 0, surf), 1);
        void* trim = box(0, 1);
        ASSERT_EQ(KxSendMsg3(a, KxFRHM_ADDTRIM, alloc(), trim, KxFRHA_UVTrim, 1, KxFRHA_MakeTrimCopy,
                             makeCopy, KxTAG_END),
                  1);
        EXPECT_EQ(get<void*>(a, KxFRAA_Trim), nullptr) << "the atom keeps no UV trim";
        const int64_t expect[3] = {1, 1, makeCopy};
        for (int i = 0; i < 3; i++) {
            auto got = received(KxFRHM_ADDTRIM, s[i]);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].p2, reinterpret_cast<intptr_t>(trim));
            EXPECT_EQ(got[0].copyTag, expect[i]) << i << " copy " << makeCopy;
        }
    }
}

TEST_F(AtomTest, BooleanPassWithoutFlagsOrPartnerAsksNoSurface) {
    void* a = atom();
    void* s = box(0, 1);
    ASSERT_EQ(KxSendMsgA3(a, KxFRAM_INSERTSURFACE, 0, 0, s), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxFRHM_BOOLOP, alloc(), 0, nullptr), reinterpret_cast<intptr_t>(a));
    EXPECT_TRUE(received(KxFRHM_BOOLOP).empty());
    KxSetAttrs(a, KxFRHA_CameraInvisible, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(a, KxFRHM_BOOLOP, alloc(), 0, nullptr), 1);
    ASSERT_EQ(received(KxFRHM_BOOLOP, s).size(), 1u);
    EXPECT_EQ(received(KxFRHM_BOOLOP, s)[0].p2, 0x010);
}

TEST_F(AtomTest, InheritedNoShadowsAndNoPhotonsStay) {
    void* a = atom();
    EXPECT_EQ(KxSendMsgA3(a, KxFRAM_NOSHADOWS, 0, 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(a, KxFRHM_BOOLOP, alloc(), 0x180, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxFRAM_NOSHADOWS, 0, 0, nullptr), 0x20);
    EXPECT_EQ(get<int32_t>(a, KxFRHA_NoShadows), 1);
    EXPECT_EQ(get<int32_t>(a, KxFRHA_NoPhotons), 1);
}

TEST_F(AtomTest, PaintedAtomIsTrimmedByItsPartnerInsteadOfTakingIt) {
    void* a = atom(box(0, 10));
    void* q = atom(box(0, 1));
    KxSetAttrs(a, KxFRHA_Paint, 1, KxTAG_END);
    ASSERT_NE(KxSendMsgA3(a, KxFRHM_BOOLOP, alloc(), 0, q), 0);
    EXPECT_EQ(get<void*>(a, KxFRAA_BoolOp), nullptr);
    void* trim = get<void*>(a, KxFRAA_Trim);
    ASSERT_NE(trim, nullptr);
    EXPECT_NE(trim, q) << "a copy of the partner";
    void* b = atom(box(0, 10));
    ASSERT_NE(KxSendMsgA3(b, KxFRHM_BOOLOP, alloc(), 0, q), 0);
    EXPECT_EQ(get<void*>(b, KxFRAA_BoolOp), q);
    EXPECT_EQ(get<void*>(b, KxFRAA_Trim), nullptr);
}

TEST_F(AtomTest, ExtFlagsAndFlagAttributes) {
    void* a = atom();
    EXPECT_EQ(KxSendMsgA3(a, KxFRAM_SETEXTFLAGS, 0, 0, KxArgWord(0x12345)), 1);
    EXPECT_EQ(KxSendMsgA3(a, KxFRAM_GETEXTFLAGS, 0, 0, nullptr), 0x2345);
    const uint32_t tags[] = {
        KxFROA_Invert,          KxFRHA_Hollow,    KxFRHA_CameraInvisible, KxFRHA_ReflectionInvisible,
        KxFRHA_ShadowInvisible, KxFRHA_NoShadows, KxFRHA_NoPhotons};
    for (uint32_t tag : tags) {
        EXPECT_EQ(get<int32_t>(a, tag), 0) << tag;
        KxSetAttrs(a, tag, 3, KxTAG_END);
        EXPECT_EQ(get<int32_t>(a, tag), 1) << tag;
        KxSetAttrs(a, tag, 0, KxTAG_END);
        EXPECT_EQ(get<int32_t>(a, tag), 0) << tag;
    }
    void* made = KxAltObjectCreate(KxCLID_FRATOM, &arena_, KxFRHA_Hollow, 1, KxFRHA_Identifier, 4, KxTAG_END);
    EXPECT_EQ(get<int32_t>(made, KxFRHA_Hollow), 1);
    EXPECT_EQ(get<int32_t>(made, KxFRHA_Identifier), 4);
    auto* surfaces = get<KxList*>(made, KxFRAA_Surfaces);
    ASSERT_NE(surfaces, nullptr);
    EXPECT_EQ(KxNodeCount(surfaces), 0);
}

TEST_F(AtomTest, TransformReachesTrimSurfacesAndVolume) {
    void* vol = box(0, 1);
    void* a = atom(vol);
    void* s = box(0, 1);
    void* t = box(0, 1);
    ASSERT_EQ(KxSendMsgA3(a, KxFRAM_INSERTSURFACE, 0, 0, s), 1);
    ASSERT_EQ(KxSendMsgA3(a, KxFRHM_ADDTRIM, alloc(), reinterpret_cast<intptr_t>(t), nullptr), 1);
    KxMATRIX m{};
    boxData(vol)->answer = 0;
    EXPECT_EQ(KxSendMsgA3(a, KxRM_TRANSFORM, 0, 0, &m), 0) << "the volume's answer";
    EXPECT_EQ(received(KxRM_TRANSFORM).size(), 3u);
    levRecords.clear();
    boxData(s)->answer = 0;
    EXPECT_EQ(KxSendMsgA3(a, KxRM_TRANSFORM, 0, 0, &m), 0);
    EXPECT_TRUE(received(KxRM_TRANSFORM, vol).empty()) << "stopped at the failing surface";
}

TEST_F(AtomTest, EnumMappedObjectsAsksEveryMapping) {
    void* a = atom();
    void* m1 = mapping(1);
    KxSLNode n1{nullptr, reinterpret_cast<intptr_t>(m1)};
    ASSERT_EQ(KxSendMsgA3(a, KxFRHM_INSERTMAPPING, alloc(), 0, &n1), 1);
    for (uint32_t method : {KxFRHM_ENUMMAPPEDOBJECTS, KxFRAM_ENUMMAPPEDOBJECTS}) {
        levRecords.clear();
        EXPECT_EQ(KxSendMsgA3(a, method, 77, 0, KxArgWord(5)), 1);
        auto got = received(KxFRMM_ENUMMAPPEDOBJECTS, m1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].p1, 77);
    }
}

TEST_F(AtomTest, RegistersOnceBelowTheHierarchyObject) {
    EXPECT_EQ(KxRegisterFrAtomClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_FRATOM);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxfratom");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_FRHOB);
    EXPECT_STREQ(cl->vendor, "Quendrel");
    EXPECT_NE(KxClassFind(KxCLID_VEMPTY), nullptr);
}
} // namespace
