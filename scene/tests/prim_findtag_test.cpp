// The hierarchy search for a tag value ends at the root's own handler.
#include "scene_fixture.h"

namespace scenetest {
namespace {

TEST_F(SceneTest, FindTagHierarchyAsksTheRootsHandlerLast) {
    constexpr uint32_t key = KxTypedTag('I', 900910);
    void* handler = keep(KxObjectCreate(filterClass, KxTAG_END));
    ASSERT_NE(handler, nullptr);
    rec().filterAnswer = 7;
    void* top = keep(level("top"));
    void* a = probe("a");
    KxSendMsgA3(top, KxLEVM_ADDTAIL, 0, 0, a);
    KxSetAttrs(a, key, 3, KxTAG_END);
    // Without a handler nothing is found.
    EXPECT_EQ(KxSendMsgA3(a, KxTTM_FINDTAGCLOSEHIERARCHY, key, 5, nullptr), 0);
    KxSetAttrs(top, KxTTA_Owner, handler, KxTTA_FindTagCloseMth, int32_t(filterMth), KxTAG_END);
    struct Case {
        void* to;
        void* from;
        int64_t expected;
    } cases[] = {
        {a, nullptr, 7},   // no object has 5: the root's handler answers
        {top, nullptr, 7}, // asked at the root itself
        {top, handler, 0}, // the search came from the handler
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxSendMsgA3(c.to, KxTTM_FINDTAGCLOSEHIERARCHY, key, 5, c.from), c.expected);
    // A value found on the way wins over the handler.
    EXPECT_EQ(KxSendMsgA3(a, KxTTM_FINDTAGCLOSEHIERARCHY, key, 3, nullptr), reinterpret_cast<intptr_t>(a));
}

} // namespace
} // namespace scenetest
