// Mesh mapping: creation needs a tracer, the end builds the tree, evaluation looks up along +z.
#include "kx/kxfrio.h"
#include "leveltest.h"

namespace {

constexpr uint32_t meshTracerClass = 900615; // answers the two tracer messages the mapping sends
constexpr uint32_t meshFrameClass = 900616;  // a frame render object naming its tracer

struct MeshTracerLog {
    int32_t groups = 0;
    int64_t groupAlloc = 0;
    void* groupList = nullptr;
    bool refuseGroup = false;
    std::vector<KxVECTOR> starts;
};
MeshTracerLog meshLog;
void* meshTracer = nullptr;

int64_t meshTracerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    switch (method) {
    case KxRTM_CREATERAYGROUP:
        meshLog.groups++;
        meshLog.groupAlloc = p1;
        meshLog.groupList = args;
        return meshLog.refuseGroup ? 0 : 0x5000;
    case KxRTM_PROJECTUV: {
        auto* start = reinterpret_cast<const KxVECTOR*>(p2);
        meshLog.starts.push_back(*start);
        *static_cast<KxVECTOR*>(args) = KxVECTOR{start->x * 10, start->y * 10, 3};
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t meshFrameDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_GET)
        if (auto* item = KxTagFind(KxFRA_RayTracer, static_cast<KxTagItem*>(args))) {
            *reinterpret_cast<void**>(item->value) = meshTracer;
            return 1;
        }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class MapMeshTest : public LevelTest {
  protected:
    void SetUp() override {
        LevelTest::SetUp();
        meshLog = MeshTracerLog{};
        ASSERT_EQ(KxRegisterFrMapMeshClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, meshTracerClass, meshTracerDispatcher, 0, KxRCA_Name,
                                "meshtracer", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, meshFrameClass, meshFrameDispatcher, 0, KxRCA_Name, "meshframe",
                                KxTAG_END),
                  nullptr);
        meshTracer = KxAltObjectCreate(meshTracerClass, &arena_, KxTAG_END);
        frame_ = KxAltObjectCreate(meshFrameClass, &arena_, KxTAG_END);
        ASSERT_NE(meshTracer, nullptr);
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        if (sample_) KxObjectDelete(sample_);
        meshTracer = nullptr;
        LevelTest::TearDown();
    }
    void* mesh() {
        return KxAltObjectCreateA2(KxCLID_FRMAPMESH, alloc(), reinterpret_cast<intptr_t>(frame_), nullptr);
    }
    // A begun ray sample and its two coordinate values.
    void makeSample() {
        sample_ = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
        ASSERT_NE(sample_, nullptr);
        ASSERT_EQ(KxSendMsgA3(sample_, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
        mapCoords_ = value(KxCLID_MATSPCOORDCHANNEL);
        uv_ = value(KxCLID_LSCCHANNEL);
        ASSERT_NE(mapCoords_, nullptr);
        ASSERT_NE(uv_, nullptr);
    }
    KxVECTOR* value(uint32_t channel) {
        auto slot =
            int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(channel)));
        return slot ? *reinterpret_cast<KxVECTOR**>(static_cast<char*>(sample_) + slot) : nullptr;
    }
    void* frame_ = nullptr;
    void* sample_ = nullptr;
    KxVECTOR* mapCoords_ = nullptr;
    KxVECTOR* uv_ = nullptr;
};

TEST_F(MapMeshTest, CreationNeedsTheFrameRenderersTracer) {
    EXPECT_NE(mesh(), nullptr);
    void* stranger = KxAltObjectCreate(KxCLID_FRHOB, &arena_, KxTAG_END);
    EXPECT_EQ(KxAltObjectCreateA2(KxCLID_FRMAPMESH, alloc(), reinterpret_cast<intptr_t>(stranger), nullptr),
              nullptr);
    EXPECT_EQ(KxAltObjectCreateA2(KxCLID_FRMAPMESH, alloc(), 0, nullptr), nullptr);
}

TEST_F(MapMeshTest, EndBuildsTheTreeOverTheChildrenNewestFirst) {
    void* m = mesh();
    void* a = box(0, 1);
    void* b = box(0, 1);
    ASSERT_EQ(KxSendMsgA3(m, KxFRHM_ADDOBJECT, 0, 0, a), 1);
    ASSERT_EQ(KxSendMsgA3(m, KxFRHM_ADDOBJECT, 0, 0, b), 1);
    EXPECT_EQ(KxSendMsgA3(m, KxFRHM_END, 0, 0, nullptr), reinterpret_cast<intptr_t>(m));
    EXPECT_EQ(meshLog.groups, 1);
    EXPECT_EQ(meshLog.groupAlloc, alloc());
    auto* list = static_cast<KxList*>(meshLog.groupList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(static_cast<void*>(list->head), b);
    EXPECT_EQ(static_cast<void*>(list->head->succ), a);
    meshLog.refuseGroup = true;
    EXPECT_EQ(KxSendMsgA3(mesh(), KxFRHM_END, 0, 0, nullptr), 0);
}

TEST_F(MapMeshTest, EvaluationLooksUpFromBelowThePlaneIgnoringZ) {
    void* m = mesh();
    ASSERT_EQ(KxSendMsgA3(m, KxFRHM_ADDOBJECT, 0, 0, box(0, 1)), 1);
    ASSERT_EQ(KxSendMsgA3(m, KxFRHM_END, 0, 0, nullptr), reinterpret_cast<intptr_t>(m));
    makeSample();
    *uv_ = KxVECTOR{0.25, 0.5, 9};
    KxSendMsgA3(m, KxFROM_EVALUATE, 0, 0, &sample_);
    ASSERT_EQ(meshLog.starts.size(), 1u);
    EXPECT_EQ(meshLog.starts[0].x, 0.25);
    EXPECT_EQ(meshLog.starts[0].y, 0.5);
    EXPECT_EQ(meshLog.starts[0].z, -1.0);
    EXPECT_EQ(mapCoords_->x, 2.5);
    EXPECT_EQ(mapCoords_->y, 5.0);
    EXPECT_EQ(mapCoords_->z, 3.0);
}

TEST_F(MapMeshTest, EvaluationWithoutTreeMissesEverything) {
    void* m = mesh();
    makeSample();
    *uv_ = KxVECTOR{0.25, 0.5, 0};
    *mapCoords_ = KxVECTOR{7, 7, 7};
    KxSendMsgA3(m, KxFROM_EVALUATE, 0, 0, &sample_);
    EXPECT_TRUE(meshLog.starts.empty());
    EXPECT_EQ(mapCoords_->x, -1.0);
    EXPECT_EQ(mapCoords_->y, -1.0);
    EXPECT_EQ(mapCoords_->z, -1.0);
}

TEST_F(MapMeshTest, ReadyAsksEveryChild) {
    void* m = mesh();
    void* a = box(0, 1);
    void* b = box(0, 1);
    boxData(a)->answer = 0;
    ASSERT_EQ(KxSendMsgA3(m, KxFRHM_ADDOBJECT, 0, 0, a), 1);
    ASSERT_EQ(KxSendMsgA3(m, KxFRHM_ADDOBJECT, 0, 0, b), 1);
    EXPECT_EQ(KxSendMsgA3(m, KxFROM_ALLREADY, 0, 0, nullptr), 0);
    EXPECT_EQ(received(KxFROM_ALLREADY).size(), 2u);
}

TEST_F(MapMeshTest, RegistersBelowTheMappingBase) {
    EXPECT_EQ(KxRegisterFrMapMeshClass(app_), 1);
    KxClass* cl = KxClassFind(KxCLID_FRMAPMESH);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxfrmspl");
    EXPECT_EQ(cl->super->hdr.clid, KxCLID_FRMAPPING);
}
} // namespace
