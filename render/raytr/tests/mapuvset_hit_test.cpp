// UV-set mapping on a real triangle surface: a ray hit fills the "UVSet_%d" channel with the UV set
// interpolated at the hit, and the mapping hands it to its children as the surface coordinates.
#include <cstdlib>
#include <string>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxd.h"
#include "kx/kxraytr.h"
#include "recrender.h"
#include "tritest.h"

namespace {

// Blocks live until the test ends, as with a render's allocator.
struct UvhArena {
    KxAllocator alloc{};
    std::vector<void*> blocks;
    UvhArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            void* b = std::calloc(1, size ? size : 1);
            if (b) static_cast<UvhArena*>(user)->blocks.push_back(b);
            return b;
        };
        alloc.userData = this;
    }
    ~UvhArena() {
        for (void* b : blocks)
            std::free(b);
    }
};

class UVSetHit : public TriTest {
  protected:
    void SetUp() override {
        TriTest::SetUp();
        ASSERT_EQ(KxRegisterSurfaceTriangleClass(app_), 1);
        ASSERT_EQ(KxRegisterFrMapUVSetClass(app_), 1);
        ASSERT_EQ(KxRegisterFrAtomClass(app_), 1);
        prepareRay();
    }
    UvhArena arena_;
};

} // namespace

TEST_F(UVSetHit, TheChannelHoldsTheUVAtTheHitAndEvaluationPassesItOn) {
    // One triangle face (identifier 1; with at most three corners its surface is 1 << 2).
    std::vector<KxVECTOR> corners = {{0, 0, 4}, {2, 0, 4}, {0, 2, 4}};
    std::vector<KxVECTOR> uv = {{0.1, 0.2, 0}, {0.9, 0.2, 0}, {0.1, 0.8, 0}};
    int32_t index[6] = {0, 1, 2, 0, 1, 2};
    KxMetaMeshEdge edges[3] = {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}};
    KxMetaMeshFace face{};
    face.edges = index;
    face.points = index + 3;
    face.count = 3;
    face.id = 1;
    // Without wrapping the values interpolate as given; wrapping u and v keeps each corner within half
    // a period of the first, so 0.9 and 0.8 stand in as -0.1 and -0.2.
    struct Row {
        int64_t wrap;
        double u, v;
    } rows[] = {{0, 0.5 * 0.1 + 0.25 * 0.9 + 0.25 * 0.1, 0.5 * 0.2 + 0.25 * 0.2 + 0.25 * 0.8},
                {3, 0.5 * 0.1 - 0.25 * 0.1 + 0.25 * 0.1, 0.5 * 0.2 + 0.25 * 0.2 - 0.25 * 0.2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.wrap);
        void* tri = keep(KxObjectCreate(KxCLID_STRIANGLE, KxSTRIA_Vertices, corners.data(), KxFRHA_Identifier,
                                        4, KxTAG_END));
        ASSERT_NE(tri, nullptr);
        void* atom = keep(KxObjectCreate(KxCLID_FRATOM, KxTAG_END));
        ASSERT_NE(KxSendMsgA3(atom, KxFRAM_INSERTSURFACE, 0, 0, tri), 0);
        RecRender engine;
        engine.answer(KxFRA_CurrentObject, reinterpret_cast<intptr_t>(atom));
        KxTagItem tags[] = {{KxCMEMEA_Points, 0, reinterpret_cast<intptr_t>(uv.data())},
                            {KxCMEMEA_PointCount, 0, 3},
                            {KxCMEMEA_Edges, 0, reinterpret_cast<intptr_t>(edges)},
                            {KxCMEMEA_EdgeCount, 0, 3},
                            {KxCMEMEA_Faces, 0, reinterpret_cast<intptr_t>(&face)},
                            {KxCMEMEA_FaceCount, 0, 1},
                            {KxCMEMEA_RenderMethod, 0, 3},
                            {KxFRMUVA_MaxFaceEdges, 0, 3},
                            {KxFRMUVA_SetId, 0, 7},
                            {KxFRMUVA_WrapMask, 0, r.wrap},
                            {KxTAG_END, 0, 0}};
        void* map = KxAltObjectCreateA2(KxCLID_FRMAPUVSET, reinterpret_cast<intptr_t>(&arena_.alloc),
                                        reinterpret_cast<intptr_t>(engine.obj()), tags);
        ASSERT_NE(map, nullptr);
        KxPointRenderAttrs* attrs = nullptr;
        KxGetAttrs(tri, KxFRSURFA_PointRenderAttrs, &attrs, KxTAG_END);
        ASSERT_NE(attrs, nullptr);
        ASSERT_EQ(attrs->common->count, 1);
        ASSERT_EQ(attrs->common->elements[0], 3);

        // A sample that knows the channel; a hit with the weights A 0.5, B 0.25, C 0.25.
        void* s = keep(KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END));
        ASSERT_NE(s, nullptr);
        ASSERT_NE(KxSendMsgA3(s, KxRAYSMPM_ADDCHANNEL, KxCLID_VECTORCHANNEL, 0, const_cast<char*>("UVSet_7")),
                  0);
        ASSERT_EQ(KxSendMsgA3(s, KxRAYSMPM_BEGIN, 0, 0, nullptr), 1);
        const char* linkMessage = nullptr;
        ASSERT_EQ(KxSendMsgA3(tri, KxFRBOM_CHANNELLINK, 1, reinterpret_cast<intptr_t>(&linkMessage), s), 1)
            << (linkMessage ? linkMessage : "");
        aim({0, 0, 0}, {0.5, 0.5, 4});
        ASSERT_EQ(hit(tri, KxSURFM_RAYHITOPTM), 1);
        swapHits();
        ASSERT_EQ(KxSendMsgA3(tri, KxSURFM_EVALUATESURFACEPOINT, reinterpret_cast<intptr_t>(&ray_), 0, s), 1);
        KxVECTOR got{};
        ASSERT_NE(
            KxSendMsgA3(s, KxRAYSMPM_GETCHANNELVALUEBYNAME, reinterpret_cast<intptr_t>("UVSet_7"), 0, &got),
            0);
        EXPECT_NEAR(got.x, r.u, 1e-12);
        EXPECT_NEAR(got.y, r.v, 1e-12);

        // Linked to the sample, the mapping copies the channel into the surface coordinates.
        const char* message = nullptr;
        EXPECT_EQ(KxSendMsgA3(map, KxFRBOM_CHANNELLINK, 1, reinterpret_cast<intptr_t>(&message), s), 1)
            << (message ? message : "");
        double* lsc = channel(s, KxCLID_LSCCHANNEL);
        ASSERT_NE(lsc, nullptr);
        lsc[0] = lsc[1] = lsc[2] = -1;
        void* sp = s;
        EXPECT_EQ(KxSendMsgA3(map, KxFROM_EVALUATE, 0, 0, &sp), 1);
        EXPECT_NEAR(lsc[0], got.x, 1e-12);
        EXPECT_NEAR(lsc[1], got.y, 1e-12);
    }
}
