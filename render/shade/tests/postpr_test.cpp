// The post-processor base and the post-particle effect base: default answers, the parent chain and the
// needed-channel enumeration.
#include <string>
#include <vector>

#include "kxtest.h"
#include "shade_fixture.h"

namespace {
constexpr uint32_t postprTestClass = 990251; // a named container: answers FINDCHILDEFFECT with itself
constexpr uint32_t postprNeedClass = 990252; // a plain effect that needs two channels
constexpr uint32_t postprReceiverClass = 990253;
constexpr uint32_t postprReceiveMethod = 990253000;

std::vector<std::string> postprReceived;
const char* postprNeeds[] = {"Color", "Distance", nullptr};

int64_t postprContainerDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxPOSTPRM_FINDCHILDEFFECT) return KxInheritA3(cl, obj, method, p1, p2, args);
    const char* name = static_cast<const char*>(args);
    const char* own = static_cast<KxObjectHeader*>(obj)->name;
    return name && own && std::string(name) == own ? reinterpret_cast<intptr_t>(obj) : 0;
}

int64_t postprNeedDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_GET) {
        auto* tags = static_cast<KxTagItem*>(args);
        if (KxTagItem* t = KxTagFind(KxPOSTPRA_NeededChannels, tags)) {
            *reinterpret_cast<const char* const**>(t->value) = postprNeeds;
            return 1;
        }
        if (KxTagItem* t = KxTagFind(KxPPEA_NeededChannels, tags)) {
            *reinterpret_cast<const char* const**>(t->value) = postprNeeds;
            return 1;
        }
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t postprReceiverDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != postprReceiveMethod) return KxInheritA3(cl, obj, method, p1, p2, args);
    postprReceived.push_back(static_cast<const char*>(args));
    return 0; // answers are not looked at
}

class PostProcessor : public ShadeTest {
  public:
    void SetUp() override {
        ShadeTest::SetUp();
        ASSERT_EQ(KxRegisterPostProcessorClass(app_), 1);
        ASSERT_EQ(KxRegisterPostParticleEffectClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_POSTPROCESSOR), postprTestClass, postprContainerDispatch, 0,
                                KxRCA_Name, "postprtest", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_POSTPROCESSOR), postprNeedClass, postprNeedDispatch, 0, KxRCA_Name,
                                "postprneed", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(0, postprReceiverClass, postprReceiverDispatch, 0, KxRCA_Name, "postprrecv",
                                KxTAG_END),
                  nullptr);
        postprReceived.clear();
    }
};

TEST_F(PostProcessor, BaseAnswersEveryStepAndAttributeByDefault) {
    void* p = keep(KxObjectCreate(KxCLID_POSTPROCESSOR, KxTAG_END));
    ASSERT_NE(p, nullptr);
    int32_t maxThreads = 0, active = 0, mt = -1, xe = -1, ye = -1;
    double xr = -1, yr = -1;
    const char* const* needed = nullptr;
    KxGetAttrs(p, KxPOSTPRA_MaxThreads, &maxThreads, KxPOSTPRA_IsActive, &active, KxPOSTPRA_MultiThreading, &mt,
               KxPOSTPRA_XExtend, &xe, KxPOSTPRA_YExtend, &ye, KxPOSTPRA_XExtendRel, &xr, KxPOSTPRA_YExtendRel, &yr,
               KxPOSTPRA_NeededChannels, &needed, KxTAG_END);
    EXPECT_EQ(maxThreads, 0xffff);
    EXPECT_EQ(active, 1);
    EXPECT_EQ(mt, 0);
    EXPECT_EQ(xe, 0);
    EXPECT_EQ(ye, 0);
    EXPECT_EQ(xr, 0.0);
    EXPECT_EQ(yr, 0.0);
    ASSERT_NE(needed, nullptr);
    EXPECT_EQ(needed[0], nullptr);
    for (uint32_t m : {KxPOSTPRM_PROCESS, KxPOSTPRM_LINK, KxPOSTPRM_UPDATE, KxPOSTPRM_BEGINPROCESS,
                       KxPOSTPRM_ENDPROCESS})
        EXPECT_EQ(KxSendMsgA3(p, m, 0, 0, nullptr), 1) << m;
    EXPECT_EQ(KxSendMsgA3(p, KxPOSTPRM_FINDCHILDEFFECT, 0, 0, const_cast<char*>("x")), 0);
    // The resolution and the image plane are taken and dropped: nothing reaches the superclasses.
    double v = 3;
    EXPECT_EQ(KxSetAttrs(p, KxPOSTPRA_ResolX, 640, KxPOSTPRA_PlaneWidth, &v, KxTAG_END), 0);
}

TEST_F(PostProcessor, ParentComesFromCreationOrSet) {
    void* top = keep(KxObjectCreate(KxCLID_POSTPROCESSOR, KxTAG_END));
    void* child = keep(KxObjectCreate(KxCLID_POSTPROCESSOR, KxPOSTPRA_Parent, top, KxRA_Name, "c", KxTAG_END));
    void* parent = nullptr;
    KxGetAttrs(child, KxPOSTPRA_Parent, &parent, KxTAG_END);
    EXPECT_EQ(parent, top);
    KxSetAttrs(child, KxPOSTPRA_Parent, nullptr, KxTAG_END);
    KxGetAttrs(child, KxPOSTPRA_Parent, &parent, KxTAG_END);
    EXPECT_EQ(parent, nullptr);
}

TEST_F(PostProcessor, FindEffectClimbsToTheTopWhichSearchesDown) {
    void* top = keep(KxObjectCreate(postprTestClass, KxRA_Name, "top", KxTAG_END));
    void* mid = keep(KxObjectCreate(KxCLID_POSTPROCESSOR, KxPOSTPRA_Parent, top, KxTAG_END));
    void* leaf = keep(KxObjectCreate(KxCLID_POSTPROCESSOR, KxPOSTPRA_Parent, mid, KxRA_Name, "leaf", KxTAG_END));
    auto find = [](void* from, const char* name) {
        return KxSendMsgA3(from, KxPOSTPRM_FINDEFFECT, 0, 0, const_cast<char*>(name));
    };
    EXPECT_EQ(find(leaf, "top"), reinterpret_cast<intptr_t>(top));
    EXPECT_EQ(find(mid, "top"), reinterpret_cast<intptr_t>(top));
    // A plain effect never matches a name, not even its own.
    EXPECT_EQ(find(leaf, "leaf"), 0);
    void* alone = keep(KxObjectCreate(KxCLID_POSTPROCESSOR, KxRA_Name, "alone", KxTAG_END));
    EXPECT_EQ(find(alone, "alone"), 0);
}

TEST_F(PostProcessor, EnumNeededChannelsSendsEachNameInOrder) {
    void* receiver = keep(KxObjectCreate(postprReceiverClass, KxTAG_END));
    struct Case {
        uint32_t clid, method;
        std::vector<std::string> expect;
    } cases[] = {
        {KxCLID_POSTPROCESSOR, KxPOSTPRM_ENUMNEEDEDCHANNELS, {}},
        {postprNeedClass, KxPOSTPRM_ENUMNEEDEDCHANNELS, {"Color", "Distance"}},
        {KxCLID_POSTPARTICLEEFFECT, KxPPEM_ENUMNEEDEDCHANNELS, {}},
    };
    for (const Case& c : cases) {
        postprReceived.clear();
        void* p = keep(KxObjectCreate(c.clid, KxTAG_END));
        EXPECT_EQ(KxSendMsgA3(p, c.method, reinterpret_cast<intptr_t>(receiver), 0, KxArgWord(postprReceiveMethod)),
                  reinterpret_cast<intptr_t>(p));
        EXPECT_EQ(postprReceived, c.expect) << c.clid;
    }
}

TEST_F(PostProcessor, ParticleEffectBaseKeepsActiveAndServesItsPhase) {
    void* e = keep(KxObjectCreate(KxCLID_POSTPARTICLEEFFECT, KxTAG_END));
    ASSERT_NE(e, nullptr);
    int32_t active = -1, handle = 1234, xe = -1;
    double yr = -1;
    KxGetAttrs(e, KxPPEA_Active, &active, KxPPEA_HandleIndex, &handle, KxPPEA_XExtend, &xe, KxPPEA_YExtendRel, &yr,
               KxTAG_END);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(handle, 1234); // not answered by the base
    EXPECT_EQ(xe, 0);
    EXPECT_EQ(yr, 0.0);
    KxSetAttrs(e, KxPPEA_Active, 1, KxPPEA_HandleIndex, 7, KxTAG_END);
    KxGetAttrs(e, KxPPEA_Active, &active, KxTAG_END);
    EXPECT_EQ(active, 1);
    uint32_t mask = 0;
    EXPECT_EQ(KxSendMsgA3(e, KxFRMSRCM_PHASEQUERY, 0, 0, &mask), 1);
    int32_t phase = install(KxCLID_PHASEPOSTPROCESSING);
    ASSERT_GE(phase, 0);
    EXPECT_EQ(mask, uint32_t(1) << phase);
    EXPECT_EQ(KxSendMsgA3(e, KxPPEM_BEGIN, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendMsgA3(e, KxPPEM_END, 0, 0, nullptr), 1);
}
} // namespace
