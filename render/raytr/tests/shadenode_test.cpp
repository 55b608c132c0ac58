// Shade nodes hold the largest light area registered, also when the light class comes after the tracer.
#include "kx/kxconvids.h"
#include "kx/kxfrlsids.h"
#include "kx/kxraytr.h"
#include "shadetest.h"

namespace {

TEST_F(ShadeTest, ShadeNodesGrowWithLightsRegisteredLater) {
    KxPictShadeNode* first = KxPictAllocShadeNode(t_);
    ASSERT_NE(first, nullptr);
    const int32_t before = first->capacity;
    KxPictFreeShadeNode(t_, first);
    // A light class registers and asks for more room after the tracer was made.
    ASSERT_EQ(KxRegisterFRLightSourceClass(app_), 1);
    int32_t area = 0;
    KxGetClassAttrs(KxCLID_FRLIGHTSOURCE, KxFRLSA_ShadeNodeSize, &area, KxTAG_END);
    KxSendClassMsgA3(KxCLID_FRLIGHTSOURCE, KxFRLSCM_RESERVEQUERY, 0, 0, KxArgWord(area + 256));
    KxPictShadeNode* next = KxPictAllocShadeNode(t_);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first); // the smaller node is not handed out again
    EXPECT_GE(next->capacity, int32_t(sizeof(KxPictShadeNode)) + area + 256);
    EXPECT_GE(next->capacity, before);
    KxPictFreeShadeNode(t_, next);
}

} // namespace
