// Registration of the time-tag classes: either order, twice, the late-bound ids, and a golden dump of
// the class table.
#include <string>

#include "kx/kxaconstrids.h"
#include "kx/kxchoryids.h"
#include "kx/kxslctblids.h"
#include "ttag_fixture.h"

namespace ttagtest {
namespace {

const uint32_t registeredClasses[] = {KxCLID_SLCTBL,   KxCLID_TTAG,     KxCLID_KEYFRAME2, KxCLID_CHOREOGRAPHY,
                                      KxCLID_ACONSTR,  KxCLID_ACASSIGN, KxCLID_ACKEYFR,   KxCLID_ACTRANSL,
                                      KxCLID_ACNATIVE, KxCLID_ACSCRIPT, KxCLID_ACCONSTR,  KxCLID_ACPOINT};

std::string dumpClass(uint32_t clid) {
    if (!KxClassFind(clid)) return std::to_string(clid) + " missing\n";
    const char* name = nullptr;
    int32_t super = -2, size = -1, version = -1;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_InstanceSize, &size,
                    KxRCA_Version, &version, KxTAG_END);
    char line[160];
    snprintf(line, sizeof(line), "%u %s super %d size %d version %d\n", clid, name ? name : "?", super, size,
             version);
    return line;
}

std::string dumpTable() {
    std::string out;
    for (uint32_t clid : registeredClasses)
        out += dumpClass(clid);
    return out;
}

// The registered class table: id, name, superclass, instance size (all levels), stored-format version.
const char* const goldenTable = "74 kxslctbl super 0 size 48 version 0\n"
                                "70 kxttag super 6 size 112 version 13\n"
                                "221 kxkeyfr2 super 297 size 176 version 16\n"
                                "297 kxchory super 6 size 112 version 15\n"
                                "2311 kxaconstr super 6 size 144 version 3\n"
                                "2307 kxacassign super 2311 size 152 version 1\n"
                                "2308 kxackeyfr super 2311 size 168 version 1\n"
                                "2312 kxactransl super 2307 size 152 version 1\n"
                                "2351 kxacnative super 2307 size 192 version 1\n"
                                "2314 kxacscript super 2311 size 176 version 2\n"
                                "2315 kxacconstr super 2311 size 144 version 1\n"
                                "2313 kxacpoint super 2315 size 152 version 1\n";

class TTagRegisterTest : public testing::Test {
  protected:
    void SetUp() override {
        seen() = Seen();
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, collectError, nullptr);
    }
    void TearDown() override { KxAppDelete(app_); }
    KxApp* app_ = nullptr;
};

TEST_F(TTagRegisterTest, EitherOrderAndTwiceCreateEachClassOnce) {
    for (int order = 0; order < 2; order++) {
        if (order == 1) {
            KxAppDelete(app_);
            app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
            ASSERT_NE(app_, nullptr);
        }
        if (order == 0) {
            ASSERT_EQ(KxRegisterTTagClass(app_), 1);
            ASSERT_EQ(KxRegisterKeyframe2Class(app_), 1);
        } else {
            ASSERT_EQ(KxRegisterKeyframe2Class(app_), 1);
            EXPECT_EQ(KxClassFind(KxCLID_TTAG), nullptr) << "the keyframer alone makes no time-tag class";
            ASSERT_EQ(KxRegisterTTagClass(app_), 1);
        }
        KxClass* first[3] = {KxClassFind(KxCLID_TTAG), KxClassFind(KxCLID_KEYFRAME2),
                             KxClassFind(KxCLID_CHOREOGRAPHY)};
        EXPECT_EQ(KxRegisterTTagClass(app_), 1);
        EXPECT_EQ(KxRegisterKeyframe2Class(app_), 1);
        EXPECT_EQ(KxClassFind(KxCLID_TTAG), first[0]);
        EXPECT_EQ(KxClassFind(KxCLID_KEYFRAME2), first[1]);
        EXPECT_EQ(KxClassFind(KxCLID_CHOREOGRAPHY), first[2]);
        for (uint32_t clid :
             {KxCLID_SLCTBL, KxCLID_TTAG, KxCLID_KEYFRAME2, KxCLID_CHOREOGRAPHY, KxCLID_ACONSTR,
              KxCLID_ACASSIGN, KxCLID_ACKEYFR, KxCLID_ACTRANSL, KxCLID_ACNATIVE, KxCLID_ACSCRIPT})
            EXPECT_NE(KxClassFind(clid), nullptr) << clid;
        // The dependency table got the unique id once.
        uint32_t* deps = nullptr;
        KxGetClassAttrs(KxCLID_TTAG, KxTTA_DependencyTags, &deps, KxTAG_END);
        ASSERT_NE(deps, nullptr);
        EXPECT_EQ(deps[0], KxTTA_UniqueId);
        EXPECT_EQ(deps[1], 0u);
    }
}

TEST_F(TTagRegisterTest, LateBoundIdsAreSet) {
    ASSERT_EQ(KxRegisterTTagClass(app_), 1);
    struct Case {
        uint32_t attr;
        int32_t value;
    } cases[] = {{KxKFRMA_WeightMth, int32_t(KxTTM_GETWEIGHT)},
                 {KxKFRMA_ToAbsTimeMth, int32_t(KxTTM_TOABSTIME)},
                 {KxKFRMA_ToObjTimeMth, int32_t(KxTTM_TOOBJTIME)},
                 {KxKFRMA_ChorChangedMth, int32_t(KxTTM_CHORCHANGED)},
                 {KxKFRMA_ChorWeightTag, int32_t(KxTTA_ChoreographyWeight)},
                 {KxKFRMA_ChorInputMth, int32_t(KxTTM_GETCHORINPUT)}};
    for (const Case& c : cases) {
        int32_t v = 0;
        KxGetClassAttrs(KxCLID_KEYFRAME2, c.attr, &v, KxTAG_END);
        EXPECT_EQ(v, c.value) << c.attr;
    }
}

TEST_F(TTagRegisterTest, ClassTableMatchesTheGoldenDump) {
    ASSERT_EQ(KxRegisterTTagClass(app_), 1);
    ASSERT_EQ(KxRegisterAcPointClass(app_), 1);
    EXPECT_EQ(dumpTable(), goldenTable);
}

} // namespace
} // namespace ttagtest
