// The tool base and its categories: registration order, stored layers, retired class methods.
#include "filer_fixture.h"

namespace filertest {

TEST_F(FilerTest, ToolCategoriesRegisterTheBaseAndStoreLayers) {
    struct Case {
        int32_t (*reg)(KxApp*);
        uint32_t clid;
    };
    const Case cases[] = {{KxRegisterConstructionToolClass, KxCLID_CONSTRUCTIONTOOL},
                          {KxRegisterFreeformToolClass, KxCLID_FREEFORMTOOL},
                          {KxRegisterAnimationToolClass, KxCLID_ANIMATIONTOOL},
                          {KxRegisterParticleConstructToolClass, KxCLID_PARTICLECONSTRUCTTOOL}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.reg(app_), 1) << c.clid;
        ASSERT_EQ(c.reg(app_), 1) << c.clid;
        int layer = 0, prim = 0;
        void* tool = KxObjectCreate(c.clid, KxTBASEA_Layer, &layer, KxTBASEA_PrimLayer, &prim, KxTAG_END);
        ASSERT_NE(tool, nullptr);
        EXPECT_NE(KxObjectIsOfKind(tool, KxCLID_TOOLBASE), 0);
        void* gotLayer = nullptr;
        void* gotPrim = nullptr;
        void* controls = reinterpret_cast<void*>(1);
        EXPECT_EQ(KxSetAttrs(tool, KxTBASEA_UnitConverter, &layer, KxTAG_END), 0);
        KxGetAttrs(tool, KxTBASEA_Layer, &gotLayer, KxTBASEA_PrimLayer, &gotPrim, KxTBASEA_Controls,
                   &controls, KxTAG_END);
        EXPECT_EQ(gotLayer, &layer);
        EXPECT_EQ(gotPrim, &prim);
        EXPECT_EQ(controls, nullptr);
        KxObjectDelete(tool);
    }
    size_t errors = seen().errors.size();
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_TOOLBASE, KxTBASECM_INSTALLTOOLCLASS, 0, 0, nullptr), 0);
    ASSERT_EQ(seen().errors.size(), errors + 1);
    EXPECT_NE(seen().errors.back().find("no longer supported"), std::string::npos);
}

} // namespace filertest
