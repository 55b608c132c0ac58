// Image translators, tag finders and the caustics map hand-over.
#include <cstring>
#include <string>
#include <unistd.h>

#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t translatorClass = 900804;
constexpr uint32_t translateMth = 900804000;
std::string lastSpec;

int64_t translatorDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method != translateMth) return KxInheritA3(cl, obj, method, p1, p2, args);
    lastSpec = reinterpret_cast<const char*>(p1);
    return 7;
}

TEST_F(SceneTest, ImageTranslatorsRegisterOnce) {
    ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), translatorClass, translatorDispatcher, 0, KxRCA_Name,
                            "translator", KxTAG_END),
              nullptr);
    void* t = keep(KxObjectCreate(translatorClass, KxTAG_END));
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_TRANSLATEIMAGE, reinterpret_cast<intptr_t>("img"),
                               0, nullptr),
              0);
    int64_t node = KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_ADDIMAGETRANSLATOR,
                                    reinterpret_cast<intptr_t>(t), 0, KxArgWord(translateMth));
    EXPECT_GT(node, 1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_ADDIMAGETRANSLATOR, reinterpret_cast<intptr_t>(t),
                               0, KxArgWord(translateMth)),
              1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_TRANSLATEIMAGE, reinterpret_cast<intptr_t>("img"),
                               0, nullptr),
              7);
    EXPECT_EQ(lastSpec, "img");
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_REMIMAGETRANSLATOR, reinterpret_cast<intptr_t>(t),
                               0, KxArgWord(translateMth)),
              1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_REMIMAGETRANSLATOR, reinterpret_cast<intptr_t>(t),
                               0, KxArgWord(translateMth)),
              0);
    EXPECT_GT(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_ADDTAGFINDER, reinterpret_cast<intptr_t>(t), 0,
                               KxArgWord(1)),
              1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_PRIMITIVE, KxPRIMCM_REMTAGFINDER, reinterpret_cast<intptr_t>(t), 0,
                               KxArgWord(1)),
              1);
}

struct CausticsSeen {
    std::vector<std::string> names;
    int32_t answer = 1;
};
CausticsSeen& causticsSeen() {
    static CausticsSeen s;
    return s;
}
int32_t causticsCallback(int64_t, void*, const char* name) {
    causticsSeen().names.push_back(name);
    return causticsSeen().answer;
}

TEST_F(SceneTest, CausticsNamesAreUniqueAndCallbackAnswersCount) {
    causticsSeen() = CausticsSeen{};
    void* p = keep(probe());
    int32_t found = 0;
    KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(engine_)},
                        {141025, 0, reinterpret_cast<intptr_t>(&causticsCallback)},
                        {141028, 0, reinterpret_cast<intptr_t>(&found)},
                        {KxTAG_END, 0, 0}};
    causticsSeen().answer = 2; // declined: nothing attached, no flag
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_RENDERCAUSTICSMAP, reinterpret_cast<intptr_t>(tags), 0, nullptr), 1);
    EXPECT_TRUE(rec().engine.empty());
    EXPECT_EQ(found, 0);
    causticsSeen().answer = 1; // the callback's material is mapped onto the object
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_RENDERCAUSTICSMAP, reinterpret_cast<intptr_t>(tags), 0, nullptr), 1);
    ASSERT_EQ(rec().engine.size(), 2u);
    EXPECT_EQ(rec().engine[0].method, KxFRM_BEGINMAPPING);
    EXPECT_EQ(rec().engine[0].p1, 453);
    EXPECT_EQ(found, 1);
    causticsSeen().answer = 0;
    EXPECT_EQ(KxSendMsgA3(p, KxPRIMM_RENDERCAUSTICSMAP, reinterpret_cast<intptr_t>(tags), 0, nullptr), 0);
    ASSERT_EQ(causticsSeen().names.size(), 3u);
    EXPECT_NE(causticsSeen().names[0], causticsSeen().names[1]);
    const std::string pid = "_" + std::to_string(long(getpid()));
    for (const std::string& n : causticsSeen().names) {
        EXPECT_EQ(n.rfind("caustics", 0), 0u) << n;
        EXPECT_EQ(n.substr(n.size() - pid.size()), pid) << n;
    }
}

} // namespace
} // namespace scenetest
