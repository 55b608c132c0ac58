// Key-frame and animation commands of a project.
#include "kx/kxanimids.h"
#include "lay_fixture.h"

namespace laytest {
namespace {

TEST_F(LayTest, CurrentTypeSelectsTheSubLayerOfKeyCommands) {
    void* p = project(0x8);
    ASSERT_NE(p, nullptr);
    struct Case {
        int32_t type;
        uint32_t layerTag; // 0: none
    } cases[] = {{0, 0},
                 {1, KxLAYA_Prims},
                 {2, KxLAYA_Materials},
                 {3, KxLAYA_Images},
                 {4, KxLAYA_PostImageEffects},
                 {5, KxLAYA_PostParticleEffects},
                 {6, 0}};
    for (const Case& c : cases) {
        KxSetAttrs(p, KxLAYA_CurrentType, c.type, KxTAG_END);
        void* expected = c.layerTag ? attr(p, c.layerTag) : nullptr;
        EXPECT_EQ(send(p, KxLAYM_GETCURRENTSUBLAYER), reinterpret_cast<intptr_t>(expected)) << c.type;
        EXPECT_EQ(send(p, KxLAYM_NEWKEY, 0, 0), expected ? 1 : 0) << c.type;
        EXPECT_EQ(send(p, KxLAYM_CHORUP), expected ? 1 : 0) << c.type;
        EXPECT_EQ(send(p, KxLAYM_NEXTKEY, 0, -1), 0) << c.type; // nothing selected
    }
}

TEST_F(LayTest, AnimRecordReachesEveryAnimatableSubLayer) {
    void* p = project(0x8);
    EXPECT_EQ(send(p, KxLAYM_ANIMRECORD, 0, 1), 0);
    EXPECT_EQ(intAttr(p, KxLAYA_AnimRecord), 1);
    double tolerance = 0;
    KxGetAttrs(attr(p, KxLAYA_Animator), KxARA_AddKeyTolerance, &tolerance, KxTAG_END);
    for (uint32_t tag :
         {KxLAYA_Materials, KxLAYA_PostImageEffects, KxLAYA_PostParticleEffects, KxLAYA_Images}) {
        EXPECT_EQ(intAttr(attr(p, tag), KxOLAYA_AnimRecord), 1) << tag;
        double resol = -1;
        KxGetAttrs(attr(p, tag), KxOLAYA_AddKeyResol, &resol, KxTAG_END);
        EXPECT_DOUBLE_EQ(resol, tolerance) << tag;
    }
    EXPECT_EQ(send(p, KxLAYM_ANIMRECORD, 0, 0), 1);
    EXPECT_EQ(send(p, KxLAYM_ISTIMESENSITIVE), 0);
}

TEST_F(LayTest, RewindAndStartPlayGoToTheRewindObjectWithTheProject) {
    void* p = project(0x8);
    EXPECT_EQ(send(p, KxLAYM_REWIND), 1); // no rewind object: nothing
    void* listener = KxObjectCreate(testInteractor, KxTAG_END);
    KxSetAttrs(p, KxLAYA_RewindObj, listener, KxLAYA_RewindMth, KxIAM_RESUME, KxLAYA_StartPlayMth,
               KxIAM_SUSPEND, KxTAG_END);
    EXPECT_EQ(send(p, KxLAYM_STARTPLAY), 1);
    EXPECT_EQ(send(p, KxLAYM_REWIND), 1);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].method, KxIAM_SUSPEND);
    EXPECT_EQ(calls()[1].method, KxIAM_RESUME);
    EXPECT_EQ(calls()[1].p3, reinterpret_cast<intptr_t>(p));
    KxObjectDelete(listener);
}

} // namespace
} // namespace laytest

namespace laytest {
namespace {

TEST_F(LayTest, LookupsAcrossSubLayersAnswerNullForUnknownKeys) {
    void* p = project(0x8);
    void* mats = attr(p, KxLAYA_Materials);
    EXPECT_EQ(KxSendMsgA3(p, KxLAYM_FINDTAGCLOSE, 0x495F6964, 12345, mats), 0);
    EXPECT_EQ(KxSendMsgA3(p, KxLAYM_OPTRESOLV, 0x495F6964, 12345, mats), 0);
    EXPECT_EQ(KxSendMsgA3(p, KxLAYM_FILLREFERENCEINDEX, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(p, KxLAYM_OPTRESOLVINVALIDATE, 0x495F6964, 12345, nullptr), 0);
    // The asking layer is still usable: its lock was not taken again.
    KxSendMsgA3(mats, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr);
    EXPECT_EQ(KxSendMsgA3(p, KxLAYM_OPTRESOLV, 0x495F6964, 1, mats), 0);
    KxSendMsgA3(mats, KxOLAYM_RELEASE, 0, 0, nullptr);
}

} // namespace
} // namespace laytest
