// The material, special-effect and image layers: member wiring, the observer and ignored tags, lookups.
#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxmat.h"
#include "kx/kxmatids.h"
#include "layer_fixture.h"

namespace layertest {
namespace {

constexpr uint32_t tagA = 900965501, tagB = 900965502, tagC = 900965503;

class MemberLayerTest : public LayerTest {
  protected:
    void SetUp() override {
        LayerTest::SetUp();
        ASSERT_EQ(KxRegisterMaterialLayerClass(app_), 1);
        ASSERT_EQ(KxRegisterImageLayerClass(app_), 1);
        ASSERT_EQ(KxRegisterSpecialEffectLayerClass(app_), 1);
        ASSERT_EQ(KxRegisterPostImageEffectModelClass(app_), 1);
    }
};

// With the ignored tags {A, B}: A alone does not reach the observer, A and C does, an empty change does not;
// the layer's dependents hear all three.
TEST_F(MemberLayerTest, ObserverHearsChangesExceptIgnoredOnes) {
    struct Kind {
        uint32_t clid, notifyObj, notifyMth, changed, ignore;
    } kinds[] = {
        {KxCLID_MATERIALLAYER, KxMATLAYERA_NotifyObj, KxMATLAYERA_NotifyMth, KxMATLAYERM_MATERIALCHANGED,
         KxMATLAYERM_IGNORECHANGES},
        {KxCLID_IMAGELAYER, KxIMAGELAYERA_NotifyObj, KxIMAGELAYERA_NotifyMth, KxIMAGELAYERM_IMAGECHANGED,
         KxIMAGELAYERM_IGNORECHANGES},
    };
    for (const Kind& k : kinds) {
        rec().recorder.clear();
        void* l = KxObjectCreate(k.clid, k.notifyObj, recorder_, k.notifyMth, recorderNote + 9, KxTAG_END);
        ASSERT_NE(l, nullptr);
        uint32_t ignored[] = {tagA, tagB};
        EXPECT_EQ(KxSendMsgA3(l, k.ignore, 2, 0, ignored), 1);
        int32_t count0 = intAttr(l, KxOLAYA_ChangeCount);
        KxTagItem onlyA[] = {{tagA, 0, 0}, {KxTAG_END, 0, 0}};
        KxTagItem aAndC[] = {{tagA, 0, 0}, {tagC, 0, 0}, {KxTAG_END, 0, 0}};
        KxTagItem none[] = {{KxTAG_END, 0, 0}};
        void* member = recorder_;
        KxSendMsgA3(l, k.changed, reinterpret_cast<intptr_t>(member), 0, onlyA);
        KxSendMsgA3(l, k.changed, reinterpret_cast<intptr_t>(member), 0, aAndC);
        KxSendMsgA3(l, k.changed, reinterpret_cast<intptr_t>(member), 0, none);
        ASSERT_EQ(rec().recorder.size(), 1u) << k.clid;
        EXPECT_EQ(rec().recorder[0].p1, reinterpret_cast<intptr_t>(member));
        EXPECT_EQ(rec().recorder[0].p3, reinterpret_cast<intptr_t>(aAndC));
        EXPECT_EQ(intAttr(l, KxOLAYA_ChangeCount), count0 + 3);
        KxObjectDelete(l);
    }
    // A bad count is refused and reported.
    void* l = KxObjectCreate(KxCLID_MATERIALLAYER, KxTAG_END);
    ReportCapture out;
    EXPECT_EQ(KxSendMsgA3(l, KxMATLAYERM_IGNORECHANGES, -3, 0, nullptr), 0);
    EXPECT_NE(out.text().find("ignored tags cannot be added"), std::string::npos);
    KxObjectDelete(l);
}

TEST_F(MemberLayerTest, MembersAreWiredWhileTheyAreInTheLayer) {
    void* mats = KxObjectCreate(KxCLID_MATERIALLAYER, KxLLAYA_ObjectClass, KxCLID_MATERIALBASE, KxTAG_END);
    ASSERT_NE(mats, nullptr);
    void* mat = KxObjectCreate(KxCLID_MATERIALBASE, KxRA_Name, "wood", KxTAG_END);
    ASSERT_NE(mat, nullptr);
    KxSendMsgA3(mat, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(mats, KxOLAYM_INSERT, 1, 0, mat);
    void* also = nullptr;
    KxGetAttrs(mat, KxMATBASEA_AlsoChangesObj, &also, KxTAG_END);
    EXPECT_EQ(also, mats);
    KxSendMsgA3(mats, KxOLAYM_REMOVE, 0, 0, mat);
    also = mats;
    KxGetAttrs(mat, KxMATBASEA_AlsoChangesObj, &also, KxTAG_END);
    EXPECT_EQ(also, nullptr);
    KxSendMsgA3(mat, KxRM_UNREF, 0, 0, nullptr);
    KxObjectDelete(mats);
    // Images are found by file name, ignoring case.
    void* images = KxObjectCreate(KxCLID_IMAGELAYER, KxLLAYA_ObjectClass, KxCLID_USERIMAGE, KxTAG_END);
    ASSERT_NE(images, nullptr);
    void* img = KxObjectCreate(KxCLID_USERIMAGE, KxUIMGA_ImageFile, "Textures/Wood.PNG", KxTAG_END);
    ASSERT_NE(img, nullptr);
    KxSendMsgA3(images, KxOLAYM_INSERT, 1, 0, img);
    EXPECT_EQ(KxSendMsgA3(images, KxIMAGELAYERM_FINDBYFILENAME, 0, 0, const_cast<char*>("textures/wood.png")),
              reinterpret_cast<intptr_t>(img));
    EXPECT_EQ(KxSendMsgA3(images, KxIMAGELAYERM_FINDBYFILENAME, 0, 0, const_cast<char*>("other.png")), 0);
    KxObjectDelete(images);
    // Effects find each other through their layer.
    void* effects = KxObjectCreate(KxCLID_SPECIALEFFECTLAYER, KxTAG_END);
    ASSERT_NE(effects, nullptr);
    void* effect = KxObjectCreate(KxCLID_POSTIMAGEEFFECTMODEL, KxRA_Name, "glow", KxTAG_END);
    ASSERT_NE(effect, nullptr);
    KxSendMsgA3(effects, KxOLAYM_INSERT, 1, 0, effect);
    EXPECT_EQ(KxSendMsgA3(effects, KxOLAYM_FINDBYNAME, 0, 0, const_cast<char*>("glow")),
              reinterpret_cast<intptr_t>(effect));
    KxObjectDelete(effects);
}

} // namespace
} // namespace layertest
