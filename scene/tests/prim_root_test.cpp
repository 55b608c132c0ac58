// Requests that climb to the scene root: the root hands them to the handlers it holds.
#include "kx/kxtubeids.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

constexpr uint32_t rootHandlerClass = 900990;

struct HandlerCall {
    uint32_t method;
    int64_t p1, p2;
    void* args;
    bool operator==(const HandlerCall&) const = default;
};
std::vector<HandlerCall>& handlerCalls() {
    static std::vector<HandlerCall> calls;
    return calls;
}

int64_t rootHandlerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (!object || method < 247000 || (method >= 247500 && method < 900990000))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    handlerCalls().push_back({method, p1, p2, args});
    return 5;
}

class RootHandlersTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        handlerCalls().clear();
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), rootHandlerClass, rootHandlerDispatcher, 0, KxRCA_Name,
                                "root handler", KxTAG_END),
                  nullptr);
        handler_ = keep(KxObjectCreate(rootHandlerClass, KxTAG_END));
        root_ = keep(level("root"));
        mid_ = level("mid");
        leaf_ = probe("leaf");
        KxSendMsgA3(mid_, KxLEVM_ADDTAIL, 0, 0, leaf_);
        KxSendMsgA3(root_, KxLEVM_ADDTAIL, 0, 0, mid_);
        KxSetClassAttrs(KxCLID_PRIMITIVE, KxPRIMA_MatEvalExtBeginMth, 900990001, KxPRIMA_MatEvalExtEndMth,
                        900990002, KxTAG_END);
    }
    void hold() {
        KxSetAttrs(root_, KxPRIMA_InsertRemoveOwner, handler_, KxPRIMA_LayerHost, handler_,
                   KxPRIMA_ProgressObject, handler_, KxPRIMA_InsertMth, 900990003, KxPRIMA_RemoveMth,
                   900990004, KxTAG_END);
    }
    void* handler_ = nullptr;
    void* root_ = nullptr;
    void* mid_ = nullptr;
    void* leaf_ = nullptr;
};

struct RootCase {
    uint32_t method;
    int64_t p1, p2;
    int64_t answerWithout;       // the root holds no handler
    int64_t answerWith;          // the root holds the handlers
    std::vector<HandlerCall> at; // what the handler receives; 0 in p1 stands for the leaf
};

TEST_F(RootHandlersTest, RequestsClimbToTheRootAndReachItsHandlers) {
    int tag = 0;
    void* arg = &tag;
    const RootCase cases[] = {
        {KxPRIMM_INSERT, 7, 8, 0, 5, {{900990003, 7, 1, arg}}},
        {KxPRIMM_REMOVE, 7, 8, 0, 5, {{900990004, 0, 0, arg}}},
        {KxPRIMM_BEGINMATEVALEXT, 0, 3, 0, 5, {{900990001, 0, 3, arg}}},
        {KxPRIMM_ENDMATEVALEXT, 7, 8, 1, 1, {{900990002, 0, 0, arg}}},
        {KxPRIMM_PROGRESSTO, 7, 8, 0, 5, {{247000, 0, 0, arg}}},
        {KxPRIMM_PROGRESSEND, 7, 8, 1, 1, {{247000, 0, 0, nullptr}, {247002, 0, 0, arg}}},
    };
    for (bool held : {false, true}) {
        if (held) hold();
        for (const RootCase& c : cases) {
            handlerCalls().clear();
            EXPECT_EQ(KxSendMsgA3(leaf_, c.method, c.p1, c.p2, arg), held ? c.answerWith : c.answerWithout)
                << c.method;
            std::vector<HandlerCall> want;
            if (held)
                for (HandlerCall h : c.at) {
                    if (c.method == KxPRIMM_BEGINMATEVALEXT && !h.p1)
                        h.p1 = reinterpret_cast<intptr_t>(leaf_);
                    want.push_back(h);
                }
            EXPECT_EQ(handlerCalls(), want) << c.method;
        }
    }
}

TEST_F(RootHandlersTest, ProgressBeginTellsTheProgressObject) {
    hold();
    char text[] = "Working";
    int total = 0;
    EXPECT_EQ(KxSendMsgA3(leaf_, KxPRIMM_PROGRESSBEGIN, reinterpret_cast<intptr_t>(text), 9, &total), 1);
    ASSERT_EQ(handlerCalls().size(), 1u);
    EXPECT_EQ(handlerCalls()[0], (HandlerCall{247001, 0, 0, &total}));
}

} // namespace
} // namespace scenetest
