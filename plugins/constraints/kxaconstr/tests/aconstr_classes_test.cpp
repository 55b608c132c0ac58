// The registration table of the constraint library: ids, names, superclasses, sizes and versions.
#include <sstream>

#include "acfixture.h"

namespace {
class AcClasses : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
    }
    void TearDown() override { KxAppDelete(app_); }
    static std::string Dump() {
        static const uint32_t ids[] = {KxCLID_ACASSIGN, KxCLID_ACKEYFR,  KxCLID_ACONSTR,  KxCLID_ACTRANSL,
                                       KxCLID_ACPOINT,  KxCLID_ACSCRIPT, KxCLID_ACCONSTR, KxCLID_ACNATIVE};
        std::ostringstream out;
        for (uint32_t id : ids) {
            KxClass* cl = KxClassFind(id);
            if (!cl) {
                out << id << " missing\n";
                continue;
            }
            out << id << ' ' << cl->hdr.name << " super " << (cl->super ? int64_t(cl->super->hdr.clid) : -1)
                << " size " << cl->ownSize << " version " << cl->version << ' ' << cl->vendor << ' '
                << cl->catalog << '\n';
        }
        return out.str();
    }
    KxApp* app_ = nullptr;
};

const char* const kAcGolden = "2307 kxacassign super 2311 size 8 version 1 Quendrel kxaconstr\n"
                              "2308 kxackeyfr super 2311 size 24 version 1 Quendrel kxaconstr\n"
                              "2311 kxaconstr super 6 size 64 version 3 Quendrel kxaconstr\n"
                              "2312 kxactransl super 2307 size 0 version 1 Quendrel kxaconstr\n"
                              "2313 kxacpoint super 2315 size 8 version 1 Quendrel kxaconstr\n"
                              "2314 kxacscript super 2311 size 32 version 2 Quendrel kxaconstr\n"
                              "2315 kxacconstr super 2311 size 0 version 1 Quendrel kxaconstr\n"
                              "2351 kxacnative super 2307 size 40 version 1 Quendrel kxaconstr\n";

int32_t (*const kAcRegistrations[])(KxApp*) = {KxRegisterAcScriptClass, KxRegisterAcNativeClass,
                                               KxRegisterAcTranslClass, KxRegisterAcKeyfrClass,
                                               KxRegisterAcAssignClass, KxRegisterAcPointClass};

TEST_F(AcClasses, GoldenTable) {
    for (auto reg : kAcRegistrations)
        ASSERT_EQ(reg(app_), 1);
    EXPECT_EQ(Dump(), kAcGolden);
}

TEST_F(AcClasses, RegisteringTwiceCreatesEachClassOnce) {
    for (auto reg : kAcRegistrations)
        ASSERT_EQ(reg(app_), 1);
    KxClass* before = KxClassFind(KxCLID_ACONSTR);
    int32_t subclasses = KxNodeCount(&before->subclasses);
    for (auto reg : kAcRegistrations)
        EXPECT_EQ(reg(app_), 1);
    EXPECT_EQ(KxClassFind(KxCLID_ACONSTR), before);
    EXPECT_EQ(KxNodeCount(&before->subclasses), subclasses);
    EXPECT_EQ(Dump(), kAcGolden);
}

// Each registration brings what it builds on, whichever is called first.
TEST_F(AcClasses, EachRegistrationBringsItsSuperclasses) {
    struct Case {
        int32_t (*reg)(KxApp*);
        uint32_t clid;
        std::vector<uint32_t> chain;
    };
    const Case cases[] = {
        {KxRegisterAcTranslClass, KxCLID_ACTRANSL, {KxCLID_ACASSIGN, KxCLID_ACONSTR, KxCLID_MODEL}},
        {KxRegisterAcNativeClass, KxCLID_ACNATIVE, {KxCLID_ACASSIGN, KxCLID_ACONSTR, KxCLID_MODEL}},
        {KxRegisterAcPointClass, KxCLID_ACPOINT, {KxCLID_ACCONSTR, KxCLID_ACONSTR, KxCLID_MODEL}},
        {KxRegisterAcScriptClass, KxCLID_ACSCRIPT, {KxCLID_ACONSTR, KxCLID_MODEL}},
        {KxRegisterAcKeyfrClass, KxCLID_ACKEYFR, {KxCLID_ACONSTR, KxCLID_MODEL}},
    };
    for (const Case& c : cases) {
        KxAppDelete(app_);
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(c.reg(app_), 1) << c.clid;
        KxClass* cl = KxClassFind(c.clid);
        ASSERT_NE(cl, nullptr) << c.clid;
        for (uint32_t super : c.chain) {
            ASSERT_NE(cl->super, nullptr) << c.clid;
            EXPECT_EQ(cl->super->hdr.clid, super) << c.clid;
            cl = cl->super;
        }
    }
}

// Shells pass everything on: an object of each kind answers as the constraint base does.
TEST_F(AcClasses, ShellsAnswerAsTheBase) {
    for (auto reg : kAcRegistrations)
        ASSERT_EQ(reg(app_), 1);
    for (uint32_t clid :
         {KxCLID_ACASSIGN, KxCLID_ACKEYFR, KxCLID_ACTRANSL, KxCLID_ACNATIVE, KxCLID_ACSCRIPT}) {
        void* o = KxObjectCreate(clid, KxACONSTRA_ChorIndex, 2, KxTAG_END);
        ASSERT_NE(o, nullptr) << clid;
        int32_t chor = 0, active = 0;
        KxGetAttrs(o, KxACONSTRA_ChorIndex, &chor, KxACONSTRA_Active, &active, KxTAG_END);
        EXPECT_EQ(chor, 2) << clid;
        EXPECT_EQ(active, 1) << clid;
        EXPECT_EQ(KxSendMsg2(o, KxACONSTRM_NEWTIME, 2, nullptr), 1) << clid;
        EXPECT_EQ(KxSendMsg2(o, KxACONSTRM_NEWTIME, 1, nullptr), 0) << clid;
        KxObjectDelete(o);
    }
}
} // namespace
