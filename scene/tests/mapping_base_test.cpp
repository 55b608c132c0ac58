// The mapping base and the parallel mapping: registration, binding by name, change notices, the shared
// render attributes, effect bindings and the stored form.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kx/kxnumeshids.h"
#include "mapping_fixture.h"

namespace maptest {
namespace {

TEST_F(MappingTest, RegisteredClassesAndMappingTypes) {
    struct Row {
        uint32_t clid;
        const char* name;
        int32_t super, version;
        bool mappingType;
    };
    const Row rows[] = {{KxCLID_MAPPING, "map", 140, 5, false},
                        {KxCLID_PARALLELMAPPING, "parallelmap", 514, 1, true},
                        {KxCLID_PYRAMIDMAPPING, "pyramidmap", 514, 0, true},
                        {KxCLID_SPHEREMAPPING, "spheremap", 514, 2, true},
                        {KxCLID_CYLINDERMAPPING, "cylindermap", 514, 0, true},
                        {KxCLID_DISKMAPPING, "diskmap", 514, 1, true},
                        {KxCLID_MESHMAPPING, "meshmap", 514, 0, false},
                        {KxCLID_CUBEMAPPING, "cubemap", 514, 1, true},
                        {KxCLID_DEFAULTMAPPING, "defaultmap", 514, 3, true},
                        {KxCLID_ATMOSPHERE, "atmosphere", 514, 0, false}};
    uint32_t* clids = nullptr;
    int32_t count = 0;
    KxGetClassAttrs(KxCLID_MATERIALBASE, KxMATBASECA_MappingTypeClids, &clids, KxMATBASECA_MappingTypeCount,
                    &count, KxTAG_END);
    for (const Row& r : rows) {
        ASSERT_NE(KxClassFind(r.clid), nullptr) << r.clid;
        char* n = nullptr;
        int32_t super = -1, version = -1;
        KxGetClassAttrs(r.clid, KxRCA_Name, &n, KxRCA_SuperClassID, &super, KxRCA_Version, &version,
                        KxTAG_END);
        EXPECT_STREQ(n, r.name) << r.clid;
        EXPECT_EQ(super, r.super) << r.clid;
        EXPECT_EQ(version, r.version) << r.clid;
        bool listed = false;
        for (int32_t i = 0; clids && i < count; i++)
            listed = listed || clids[i] == r.clid;
        EXPECT_EQ(listed, r.mappingType) << r.clid;
    }
    // A second registration answers 1 and lists nothing twice.
    EXPECT_EQ(KxRegisterParallelMappingClass(app_), 1);
    EXPECT_EQ(KxRegisterMappingEffectBindings(app_), 1);
    int32_t again = 0;
    KxGetClassAttrs(KxCLID_MATERIALBASE, KxMATBASECA_MappingTypeCount, &again, KxTAG_END);
    EXPECT_EQ(again, count);
}

TEST_F(MappingTest, FreshMappingHasTheCreateDefaults) {
    void* m = make(KxCLID_PARALLELMAPPING);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(named(name(m), "Parallel Mapping")) << name(m);
    EXPECT_TRUE(near(getVec(m, KxMAPA_Scale), vec(1, 1, 1)));
    for (uint32_t t : {KxMAPA_Translate, KxMAPA_Rotate, KxMAPA_Skew})
        EXPECT_TRUE(near(getVec(m, t), vec(0, 0, 0))) << t;
    EXPECT_EQ(getNum(m, KxMAPA_Scope), 1.0);
    for (uint32_t t : {KxMAPA_FadeX, KxMAPA_FadeY, KxMAPA_FadeZ})
        EXPECT_EQ(getNum(m, t), 0.0);
    for (uint32_t t :
         {KxMAPA_FiniteX, KxMAPA_FiniteY, KxMAPA_FiniteZ, KxMAPA_Priority, KxMAPA_SourceBaseClid})
        EXPECT_EQ(getInt(m, t), 0) << t;
    EXPECT_EQ(str(m, KxMAPA_Name), "<null>");
    void* cube = nullptr;
    KxGetAttrs(m, KxMAPA_GeometryObject, &cube, KxTAG_END);
    ASSERT_NE(cube, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(cube, KxCLID_CUBE));
    EXPECT_EQ(getInt(cube, KxCUBEA_Uncovered1), 2);
    EXPECT_EQ(getInt(cube, KxCUBEA_Uncovered2), 4);
    // The next one counts on from this one.
    int32_t n = atoi(name(m).c_str() + strlen("Parallel Mapping"));
    EXPECT_EQ(name(make(KxCLID_PARALLELMAPPING)), "Parallel Mapping" + std::to_string(n + 1));
    EXPECT_EQ(getInt(m, KxPRIMA_ClosedU), 1);
    EXPECT_EQ(getInt(m, KxPRIMA_ClosedV), 0);
    EXPECT_EQ(getInt(m, KxPRIMA_VolumeDefined), 0);
    double mass = -1;
    KxGetAttrs(m, KxPRIMA_Mass, &mass, KxTAG_END);
    EXPECT_EQ(mass, 0.0);
}

TEST_F(MappingTest, BindingToAMaterialRenamesTheObject) {
    void* m = make(KxCLID_PARALLELMAPPING, "Map3");
    KxSetAttrs(m, KxMAPA_MaterialName, "Wood", KxTAG_END);
    EXPECT_EQ(name(m), "Map3(Wood)");
    EXPECT_EQ(getInt(m, KxMAPA_SourceBaseClid), int32_t(KxCLID_MATERIALBASE));
    EXPECT_EQ(str(m, KxMAPA_MaterialName), "Wood");
    KxSetAttrs(m, KxMAPA_MaterialName, "Oak", KxTAG_END);
    EXPECT_EQ(name(m), "Map3(Oak)");
    KxSetAttrs(m, KxMAPA_MaterialName, nullptr, KxTAG_END);
    EXPECT_EQ(name(m), "Map3(Oak)") << "a null name leaves the object name";
    EXPECT_EQ(str(m, KxMAPA_Name), "<null>");

    KxSetAttrs(m, KxMAPA_EffectName, "Glow", KxTAG_END);
    EXPECT_EQ(str(m, KxMAPA_MaterialName), "<null>");
    EXPECT_EQ(str(m, KxMAPA_EffectName), "Glow");
    EXPECT_EQ(str(m, KxMAPA_Name), "Glow");
    EXPECT_EQ(getInt(m, KxMAPA_SourceBaseClid), int32_t(KxCLID_POSTPARTICLEEFFECTMODEL));

    // A long bound name is kept whole.
    std::string longName(700, 'w');
    KxSetAttrs(m, KxMAPA_MaterialName, longName.c_str(), KxTAG_END);
    EXPECT_EQ(name(m), "Map3(" + longName + ")");
}

TEST_F(MappingTest, UsesMaterialComparesExactly) {
    void* m = make(KxCLID_PARALLELMAPPING);
    KxSetAttrs(m, KxMAPA_MaterialName, "Wood", KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(m, KxTTM_USESMATERIAL, 0, 0, const_cast<char*>("Wood")), 1);
    EXPECT_EQ(KxSendMsgA3(m, KxTTM_USESMATERIAL, 0, 0, const_cast<char*>("wood")), 0);
    EXPECT_EQ(KxSendMsgA3(m, KxTTM_MATERIALCHANGED, reinterpret_cast<intptr_t>("Oak"), 0, nullptr), 0);
    EXPECT_EQ(KxSendMsgA3(m, KxTTM_MATERIALCHANGED, reinterpret_cast<intptr_t>("Wood"), 0, nullptr), 1);
}

constexpr uint32_t idleOwnerClass = 900831;
constexpr uint32_t idleOwnerMth = 900831000;
std::vector<std::pair<void*, uint32_t>>& idleQueue() {
    static std::vector<std::pair<void*, uint32_t>> q;
    return q;
}
int64_t idleOwnerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == idleOwnerMth) {
        idleQueue().emplace_back(reinterpret_cast<void*>(p1), uint32_t(p2));
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(MappingTest, ChangesBeforeTheIdleQueueRunsGiveOneParentNotice) {
    if (!KxClassFind(idleOwnerClass))
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), idleOwnerClass, idleOwnerDispatcher, 0, KxRCA_Name,
                                "idleowner", KxTAG_END),
                  nullptr);
    void* owner = keep(KxObjectCreate(idleOwnerClass, KxTAG_END));
    void* root = keep(level("scene"));
    void* m = KxObjectCreate(KxCLID_PARALLELMAPPING, KxTAG_END);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, m);
    KxSetAttrs(m, KxTTA_Owner, owner, KxTTA_DoMsgAWhenIdleMth, int32_t(idleOwnerMth), KxTAG_END);
    idleQueue().clear();
    KxSetAttrs(m, KxMAPA_MaterialName, "Wood", KxTAG_END);
    KxSetAttrs(m, KxMAPA_Translate, &(const KxVECTOR&)KxVECTOR{1, 0, 0}, KxTAG_END);
    KxSendMsgA3(m, KxTTM_MATERIALCHANGED, reinterpret_cast<intptr_t>("Wood"), 0, nullptr);
    ASSERT_EQ(idleQueue().size(), 1u);
    EXPECT_EQ(idleQueue()[0].second, KxMAPM_NOTIFYPARENT);
    EXPECT_EQ(KxSendMsgA3(m, KxMAPM_NOTIFYPARENT, 0, 0, nullptr), 1);
    KxSetAttrs(m, KxMAPA_MaterialName, "Oak", KxTAG_END);
    EXPECT_EQ(idleQueue().size(), 2u) << "after the notice ran a new change queues again";
}

TEST_F(MappingTest, ParallelMappingBoundToWoodMovesWithItsCubeAndHandsItsFrameToTheEngine) {
    void* root = keep(level("scene"));
    const KxVECTOR p0 = vec(0, 0, 0), p1 = vec(2, 0, 0), p2 = vec(0, 3, 0), p3 = vec(0, 0, 4);
    void* m = KxObjectCreate(KxCLID_PARALLELMAPPING, KxRA_Name, "Map3", KxPARMAPA_P0, &p0, KxPARMAPA_P1, &p1,
                             KxPARMAPA_P2, &p2, KxPARMAPA_P3, &p3, KxMAPA_MaterialName, "Wood", KxTAG_END);
    ASSERT_NE(m, nullptr);
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 0, 0, m);
    EXPECT_EQ(name(m), "Map3(Wood)");
    void* cube = nullptr;
    KxGetAttrs(m, KxMAPA_GeometryObject, &cube, KxTAG_END);
    void* cubeParent = nullptr;
    KxGetAttrs(cube, KxPRIMA_Parent, &cubeParent, KxTAG_END);
    EXPECT_EQ(cubeParent, root) << "the geometry shares the mapping's parent";

    EXPECT_EQ(renderMap(m, KxPRIMM_RENDERSURFACES), 1);
    EXPECT_EQ(sequence(), (std::vector<uint32_t>{KxFRM_BEGINMAPPING, KxFRM_ENDMAPPING}));
    const MapCall* c = mappingCall();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->p1, int64_t(KxCLID_FRMAPPAR));
    EXPECT_EQ(c->order,
              (std::vector<uint32_t>{KxFRMA_SourceName, KxFRMA_EvaluateAlways, KxFRMA_SrcBaseClass,
                                     KxFRMA_Matrix, KxFRMA_FiniteDimensions, KxFRMA_Scope, KxFRMA_FadeX,
                                     KxFRMA_FadeY, KxFRMA_FadeZ, KxFRMA_Priority, KxFRMPARA_Center,
                                     KxFRMPARA_A, KxFRMPARA_B, KxFRMPARA_C, KxFRMPARA_FollowNormal}));
    EXPECT_EQ(c->text.at(KxFRMA_SourceName), "Wood");
    EXPECT_EQ(c->value.at(KxFRMA_EvaluateAlways), 0);
    EXPECT_EQ(c->value.at(KxFRMA_SrcBaseClass), int64_t(KxCLID_FRMATBASE));
    EXPECT_EQ(c->number.at(KxFRMA_Scope), 1.0);
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_Center), p0));
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_A), vec(2, 0, 0)));
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_B), vec(0, 3, 0)));
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_C), vec(0, 0, 4)));

    // Moving the mapping moves its cube, and the frame follows.
    KxVECTOR shift = vec(5, 0, 0);
    KxSetAttrs(m, KxPRIMA_MatrixTranslate, &shift, KxTAG_END);
    EXPECT_TRUE(near(getVec(m, KxPARMAPA_P0), vec(5, 0, 0))) << show(getVec(m, KxPARMAPA_P0));
    EXPECT_TRUE(near(getVec(cube, KxCUBEA_P1), vec(7, 0, 0))) << show(getVec(cube, KxCUBEA_P1));
    // A transformation of the points moves the cube's corners the same way.
    KxTRANSFORM t{};
    KxMxIdentity(&t.matrix);
    t.matrix.m[3] = 1;
    t.flags = 0x22;
    t.pointRoutine = [](KxVECTOR* r, const KxMATRIX* mx, const KxVECTOR* s) { KxMxTransform(r, mx, s); };
    EXPECT_EQ(KxSendMsgA3(m, KxRM_TRANSFORM, 0, 0, &t), 1);
    EXPECT_TRUE(near(getVec(m, KxPARMAPA_P0), vec(6, 0, 0))) << show(getVec(m, KxPARMAPA_P0));
    calls().clear();
    EXPECT_EQ(renderMap(m), 1);
    c = mappingCall();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_Center), vec(6, 0, 0)));
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_A), vec(2, 0, 0)));
    for (const auto& [tag, v] : c->vector)
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z)) << tag;
}

// How the spot light's visible cone makes its mapping: by class id with these tags.
TEST_F(MappingTest, ParallelMappingMadeByClassIdWithTheSpotLightsTags) {
    const KxVECTOR p0 = vec(-1, -1, 0), p1 = vec(1, -1, 0), p2 = vec(-1, 1, 0), p3 = vec(-1, -1, 2);
    void* m = keep(KxObjectCreate(KxCLID_PARALLELMAPPING, KxMAPA_SourceBaseClid, int32_t(KxCLID_MATERIALBASE),
                                  KxMAPA_Name, "Cone", KxPARMAPA_P0, &p0, KxPARMAPA_P1, &p1, KxPARMAPA_P2,
                                  &p2, KxPARMAPA_P3, &p3, KxTAG_END));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(str(m, KxMAPA_MaterialName), "Cone");
    EXPECT_TRUE(near(getVec(m, KxPARMAPA_P3), p3));
    EXPECT_EQ(renderMap(m), 1);
    const MapCall* c = mappingCall();
    EXPECT_EQ(c->value.at(KxFRMA_SrcBaseClass), int64_t(KxCLID_FRMATBASE));
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_Center), p0));
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_B), vec(0, 2, 0)));
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_C), vec(0, 0, 2)));
}

TEST_F(MappingTest, UnboundMappingIsEvaluatedAlwaysAndUnknownBindingsAreReported) {
    void* m = make(KxCLID_PARALLELMAPPING);
    EXPECT_EQ(renderMap(m), 1);
    const MapCall* c = mappingCall();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text.at(KxFRMA_SourceName), "");
    EXPECT_EQ(c->value.at(KxFRMA_EvaluateAlways), 1);
    // A caller's render class wins over the member's.
    calls().clear();
    EXPECT_EQ(renderMap(m, KxPRIMM_BEGINRENDER, 999), 1);
    EXPECT_EQ(mappingCall()->p1, 999);
}

TEST_F(UnboundMappingTest, MaterialWithoutAnEffectBindingIsReportedAndBegunAnyway) {
    void* m = make(KxCLID_PARALLELMAPPING, "Map3");
    KxSetAttrs(m, KxMAPA_MaterialName, "Wood", KxTAG_END);
    reports_.clear();
    EXPECT_EQ(renderMap(m), 1);
    EXPECT_TRUE(reported("Mapping Map3(Wood) cannot be bound to Wood"));
    EXPECT_EQ(mappingCall()->value.at(KxFRMA_SrcBaseClass), 0);
}

TEST_F(MappingTest, EngineTransformationIsPushedAroundTheMapping) {
    void* m = make(KxCLID_PARALLELMAPPING);
    const KxVECTOR p0 = vec(0, 0, 0), p1 = vec(2, 0, 0), p2 = vec(0, 3, 0), p3 = vec(0, 0, 4);
    KxSetAttrs(m, KxPARMAPA_P0, &p0, KxPARMAPA_P1, &p1, KxPARMAPA_P2, &p2, KxPARMAPA_P3, &p3, KxTAG_END);
    mapEngine().transform = true;
    KxMxIdentity(&mapEngine().matrix);
    mapEngine().matrix.m[3] = 10; // x + 10
    mapEngine().matrix.m[0] = 2;  // x scaled by 2
    EXPECT_EQ(renderMap(m), 1);
    EXPECT_EQ(sequence(),
              (std::vector<uint32_t>{KxFRM_BEGINTRANSFORM, KxFRM_BEGINMAPPING, KxFRM_ENDTRANSFORM}));
    const MapCall* c = mappingCall();
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_Center), vec(10, 0, 0))) << show(c->vector.at(KxFRMPARA_Center));
    EXPECT_TRUE(near(c->vector.at(KxFRMPARA_A), vec(4, 0, 0))) << show(c->vector.at(KxFRMPARA_A));
    EXPECT_NEAR(mapEngine().lastPushed.m[0], 0.5, 1e-12);
    EXPECT_NEAR(mapEngine().lastPushed.m[3], -5, 1e-12);
    // A refused mapping leaves the pushed transformation to the engine (as the projection scheme does).
    calls().clear();
    mapEngine().refuse = KxFRM_BEGINMAPPING;
    EXPECT_EQ(renderMap(m), 0);
    EXPECT_EQ(sequence(), (std::vector<uint32_t>{KxFRM_BEGINTRANSFORM, KxFRM_BEGINMAPPING}));
}

TEST_F(MappingTest, SettingWidthReachesTheCubeAndTellsTheParentButRollDoesNot) {
    void* m = placed(KxCLID_PARALLELMAPPING);
    ASSERT_NE(m, nullptr);
    double w = 3;
    KxSetAttrs(m, KxPARMAPA_Width, &w, KxTAG_END);
    EXPECT_NEAR(getNum(m, KxPARMAPA_Width), 3, 1e-12);
    void* cube = nullptr;
    KxGetAttrs(m, KxMAPA_GeometryObject, &cube, KxTAG_END);
    EXPECT_NEAR(getNum(cube, KxCUBEA_Width), 3, 1e-12);
    EXPECT_TRUE(parentTold());
    levelWire().clear();
    KxSetAttrs(m, KxPARMAPA_Roll, 1, KxTAG_END);
    EXPECT_EQ(getInt(m, KxPARMAPA_Roll), 1);
    EXPECT_TRUE(levelWire().empty());
}

TEST_F(MappingTest, EleventhEffectBindingIsRefused) {
    // Three bindings are in place from start-up.
    for (int32_t i = 0; i < 7; i++)
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_MAPPING, KxMAPCM_ADDEFFECTBINDING, 5000 + i, 6000 + i, nullptr), 1)
            << i;
    reports_.clear();
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_MAPPING, KxMAPCM_ADDEFFECTBINDING, 7000, 7001, nullptr), 0);
    EXPECT_TRUE(reported("Too many effect bindings"));
    // The last accepted pair still works, the refused one does not exist.
    void* m = make(KxCLID_PARALLELMAPPING);
    KxSetAttrs(m, KxMAPA_Name, "fx", KxMAPA_SourceBaseClid, 5006, KxTAG_END);
    renderMap(m);
    EXPECT_EQ(mappingCall()->value.at(KxFRMA_SrcBaseClass), 6006);
    calls().clear();
    KxSetAttrs(m, KxMAPA_SourceBaseClid, 7000, KxTAG_END);
    renderMap(m);
    EXPECT_EQ(mappingCall()->value.at(KxFRMA_SrcBaseClass), 0);
}

TEST_F(MappingTest, TextureTransformationIsInvertedForTheEngine) {
    void* m = make(KxCLID_PARALLELMAPPING);
    KxVECTOR tr = vec(1, 2, 3), sc = vec(2, 2, 2);
    double fade = 0.25, scope = 3;
    KxSetAttrs(m, KxMAPA_Translate, &tr, KxMAPA_Scale, &sc, KxMAPA_FadeY, &fade, KxMAPA_Scope, &scope,
               KxMAPA_FiniteX, 1, KxMAPA_FiniteZ, 1, KxMAPA_Priority, 7, KxTAG_END);
    renderMap(m);
    const MapCall* c = mappingCall();
    auto* inv = reinterpret_cast<const KxMATRIX*>(c->value.at(KxFRMA_Matrix));
    ASSERT_NE(inv, nullptr);
    EXPECT_EQ(c->value.at(KxFRMA_FiniteDimensions), 5);
    EXPECT_EQ(c->value.at(KxFRMA_Priority), 7);
    EXPECT_EQ(c->number.at(KxFRMA_FadeY), 0.25);
    EXPECT_EQ(c->number.at(KxFRMA_Scope), 3.0);
}

// ---- stored form ----

TEST_F(MappingTest, ParallelMappingWritesAndReadsBackFieldForField) {
    const KxVECTOR p0 = vec(1, 0, 0), p1 = vec(2, 0, 0), p2 = vec(1, 3, 0), p3 = vec(1, 0, 4);
    KxVECTOR tr = vec(1, 2, 3), sc = vec(2, 3, 4), ro = vec(0.1, 0.2, 0.3), sk = vec(0.4, 0.5, 0.6);
    double scope = 2.5, fx = 0.1, fy = 0.2, fz = 0.3;
    std::string longName(400, 'q'); // longer than any fixed buffer
    void* m = make(KxCLID_PARALLELMAPPING, "Map");
    KxSetAttrs(m, KxPARMAPA_P0, &p0, KxPARMAPA_P1, &p1, KxPARMAPA_P2, &p2, KxPARMAPA_P3, &p3,
               KxMAPA_Translate, &tr, KxMAPA_Scale, &sc, KxMAPA_Rotate, &ro, KxMAPA_Skew, &sk, KxMAPA_Scope,
               &scope, KxMAPA_FadeX, &fx, KxMAPA_FadeY, &fy, KxMAPA_FadeZ, &fz, KxMAPA_FiniteY, 1,
               KxMAPA_Priority, -3, KxPARMAPA_Roll, 1, KxMAPA_MaterialName, longName.c_str(), KxTAG_END);
    std::string f = path("par.kxd");
    ASSERT_TRUE(writeShape(m, f));
    void* b = loadShape(f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(str(b, KxMAPA_Name), longName);
    EXPECT_EQ(getInt(b, KxMAPA_SourceBaseClid), int32_t(KxCLID_MATERIALBASE));
    for (uint32_t t : {KxMAPA_Translate, KxMAPA_Scale, KxMAPA_Rotate, KxMAPA_Skew, KxPARMAPA_P0, KxPARMAPA_P1,
                       KxPARMAPA_P2, KxPARMAPA_P3})
        EXPECT_TRUE(near(getVec(b, t), getVec(m, t))) << t << " " << show(getVec(b, t));
    for (uint32_t t : {KxMAPA_Scope, KxMAPA_FadeX, KxMAPA_FadeY, KxMAPA_FadeZ})
        EXPECT_EQ(getNum(b, t), getNum(m, t)) << t;
    for (uint32_t t : {KxMAPA_FiniteX, KxMAPA_FiniteY, KxMAPA_FiniteZ, KxMAPA_Priority, KxPARMAPA_Roll})
        EXPECT_EQ(getInt(b, t), getInt(m, t)) << t;
}

void writeMappingV2(void* f) {
    KxVECTOR tr{1, 1, 1}, sc{2, 2, 2}, ro{0, 0, 0}, sk{0, 0, 0};
    KxVectorWrite(&tr, f);
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(4));
    KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, "Wood", KxFIA_Size, 4, KxTAG_END);
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(0)));
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(792));
    KxVectorWrite(&sc, f);
    KxVectorWrite(&ro, f);
    KxVectorWrite(&sk, f);
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(6)));
}

TEST_F(MappingTest, VersionTwoDataKeepsScopeFadesAndPriorityAtTheirDefaults) {
    void* m = make(KxCLID_ATMOSPHERE);
    std::string f = path("v2.kxd");
    ASSERT_TRUE(writeShape(m, f, KxCLID_MAPPING, 2, writeMappingV2));
    void* b = loadShape(f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(str(b, KxMAPA_MaterialName), "Wood");
    EXPECT_TRUE(near(getVec(b, KxMAPA_Scale), vec(2, 2, 2)));
    EXPECT_EQ(getInt(b, KxMAPA_FiniteX), 0);
    EXPECT_EQ(getInt(b, KxMAPA_FiniteY), 1);
    EXPECT_EQ(getInt(b, KxMAPA_FiniteZ), 1);
    EXPECT_EQ(getNum(b, KxMAPA_Scope), 1.0);
    EXPECT_EQ(getNum(b, KxMAPA_FadeZ), 0.0);
    EXPECT_EQ(getInt(b, KxMAPA_Priority), 0);
}

// Records that end early: loading fails with a report and no object comes back.
void cutAfterTranslate(void* f) {
    KxVECTOR tr{1, 1, 1};
    KxVectorWrite(&tr, f);
}
void cutInsideName(void* f) {
    cutAfterTranslate(f);
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(40));
    KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, "Wo", KxFIA_Size, 2, KxTAG_END);
}
void cutHugeName(void* f) {
    cutAfterTranslate(f);
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0x7fffffff));
}
void cutBeforeGeometry(void* f) {
    cutAfterTranslate(f);
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(1)));
}
void cutBeforePriority(void* f) {
    writeMappingV2(f);
    double d = 1;
    for (int32_t i = 0; i < 4; i++)
        KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &d);
}
void cutCubeName(void* f) {
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(2)));
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(1000));
    KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, "front", KxFIA_Size, 5, KxTAG_END);
}
void cutCubeFaces(void* f) {
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(2)));
    for (int32_t i = 0; i < 3; i++)
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
}
void cutDefaultChannel(void* f) {
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(4)));
    KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(uint8_t(50)));
    KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, "uv", KxFIA_Size, 2, KxTAG_END);
}
void cutNothing(void*) {}

TEST_F(MappingTest, TruncatedRecordsFailToLoad) {
    struct Row {
        const char* what;
        uint32_t clid, cutClass;
        void (*body)(void*);
        int32_t version; // of cutClass, -1 the current one
    };
    // Every row misses more than one byte: a single missing byte can be the chunk's pad byte.
    const Row rows[] = {
        {"after translate", KxCLID_PARALLELMAPPING, KxCLID_MAPPING, cutAfterTranslate, -1},
        {"inside the name", KxCLID_PARALLELMAPPING, KxCLID_MAPPING, cutInsideName, -1},
        {"name longer than the record", KxCLID_PARALLELMAPPING, KxCLID_MAPPING, cutHugeName, -1},
        {"geometry flag without object", KxCLID_PARALLELMAPPING, KxCLID_MAPPING, cutBeforeGeometry, -1},
        {"before the priority", KxCLID_PARALLELMAPPING, KxCLID_MAPPING, cutBeforePriority, -1},
        {"sphere of version 1 without its word", KxCLID_SPHEREMAPPING, KxCLID_SPHEREMAPPING, cutNothing, 1},
        {"cube face name cut", KxCLID_CUBEMAPPING, KxCLID_CUBEMAPPING, cutCubeName, -1},
        {"cube faces missing", KxCLID_CUBEMAPPING, KxCLID_CUBEMAPPING, cutCubeFaces, -1},
        {"default channel cut", KxCLID_DEFAULTMAPPING, KxCLID_DEFAULTMAPPING, cutDefaultChannel, -1},
    };
    for (const Row& r : rows) {
        void* m = make(r.clid, "cut");
        std::string f = path("cut.kxd");
        ASSERT_TRUE(writeShape(m, f, r.cutClass, r.version, r.body)) << r.what;
        reports_.clear();
        EXPECT_EQ(loadShape(f), nullptr) << r.what;
        EXPECT_FALSE(reports_.empty()) << r.what;
    }
}

} // namespace
} // namespace maptest

namespace maptest {
namespace {

void writeEmptyStoredName(void* f) {
    KxVECTOR tr{0, 0, 0};
    KxVectorWrite(&tr, f);
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(3));
    KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, "\0ab", KxFIA_Size, 3, KxTAG_END);
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(0)));
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
}

void writeRootAsGeometry(void* f) {
    KxVECTOR tr{0, 0, 0};
    KxVectorWrite(&tr, f);
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(1)));
    void* plain = KxObjectCreate(KxCLID_ROOT, KxTAG_END);
    KxSendMsg(plain, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(plain);
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
}

// Found by fuzzing: a stored name that starts with a zero is no name (as a length of 0), and a geometry
// record of a class that is no primitive is bad data.
TEST_F(MappingTest, StoredNamesAndGeometryThatAreNotWhatTheySeem) {
    void* m = make(KxCLID_ATMOSPHERE);
    std::string f = path("odd.kxd");
    ASSERT_TRUE(writeShape(m, f, KxCLID_MAPPING, 0, writeEmptyStoredName));
    void* b = loadShape(f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(str(b, KxMAPA_Name), "<null>");
    ASSERT_TRUE(writeShape(m, f, KxCLID_MAPPING, 0, writeRootAsGeometry));
    reports_.clear();
    EXPECT_EQ(loadShape(f), nullptr);
    EXPECT_TRUE(reported("is no primitive"));
}

} // namespace
} // namespace maptest
