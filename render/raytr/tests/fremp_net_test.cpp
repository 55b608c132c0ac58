// The distributed render engine end to end: no local thread, render clients talking to render servers with
// real frame engines on loopback connections; the rows come back over the wire.
#include <string>
#include <vector>

#include "frempnet.h"
#include "frempscene.h"
#include "frengtest.h"
#include "kx/kxfrempids.h"
#include "kx/kxraytr.h"

namespace {

constexpr int32_t frmpNetW = 32, frmpNetH = 24;

class FrempNetTest : public FrengTest {
  protected:
    bool withStandIns() const override { return false; }
    void SetUp() override {
        FrengTest::SetUp();
        ASSERT_EQ(KxConfigRenderer(app_), 1);
        ASSERT_TRUE(frempRegisterAtom());
    }
    void TearDown() override {
        for (void* o : outputs_)
            KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
        FrengTest::TearDown();
    }
    void* fremp(int32_t threads, const std::vector<std::string>& servers) {
        KxList list;
        KxNewList(&list);
        std::vector<KxNode> nodes(servers.size());
        for (size_t i = 0; i < servers.size(); i++) {
            nodes[i].name = const_cast<char*>(servers[i].c_str());
            KxAddTail(&list, &nodes[i]);
        }
        return KxObjectCreate(KxCLID_FRENGMULTITHREAD, KxFRMPA_LocalThreads, threads, KxFRMPA_ServerList,
                              &list, KxFRMPA_BoxName, "frmpnet_%d_%d.kxi", KxTAG_END);
    }
    // The frame, its scene and one render into a fresh colour output; its bytes, empty on failure. Without
    // a reachable engine the stream is refused.
    std::vector<uint8_t> render(void* e, int64_t* result, bool reachable = true) {
        KxCOORDSYS cs{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
        EXPECT_EQ(KxSendMsgA3(e, KxFRM_BEGINALL, 1, 0, KxArgWord(7)), reachable ? 1 : 0);
        KxSetAttrs(e, KxFRA_XResol, frmpNetW, KxFRA_YResol, frmpNetH, KxFRA_XStep, 1, KxFRA_YStep, 1,
                   KxFRA_CamSpace, &cs, KxFRA_LightSources, 1, KxFRA_Shadows, 1, KxTAG_END);
        EXPECT_EQ(frempSendScene(e, 6, 2) == 0, reachable);
        void* out = frempColorOutput(frmpNetW, frmpNetH);
        KxSendMsgA3(out, KxRM_REF, 0, 0, nullptr);
        outputs_.push_back(out);
        KxSendMsgA3(e, KxFRM_REGISTEROUTPUT, 0, 0, out);
        *result = KxSendMsgA3(e, KxFRM_RENDER, 0, 0, nullptr);
        std::vector<uint8_t> bytes =
            *result == 1 ? frempColorBytes(out, frmpNetW, frmpNetH) : std::vector<uint8_t>{};
        KxSendMsgA3(e, KxFRM_UNREGISTEROUTPUT, 0, 0, out);
        KxSendMsgA3(e, KxFRM_ENDALL, 1, 0, KxArgWord(7));
        return bytes;
    }
    // What one local engine renders for the same frame and boxes.
    std::vector<uint8_t> reference() {
        void* one = fremp(1, {});
        EXPECT_NE(one, nullptr);
        int64_t r = 0;
        std::vector<uint8_t> bytes = render(one, &r);
        EXPECT_EQ(r, 1);
        KxObjectDelete(one);
        return bytes;
    }
    std::vector<void*> outputs_;
};

} // namespace

TEST_F(FrempNetTest, ServersRenderTheSameBytesAsALocalEngine) {
    std::vector<uint8_t> want = reference();
    ASSERT_EQ(want.size(), size_t(frmpNetW * frmpNetH * 3));
    size_t lit = 0;
    for (uint8_t b : want)
        if (b > 20) lit++;
    ASSERT_TRUE(lit > want.size() / 10 && lit < want.size()) << "balls and background both show";
    // One server, then two.
    for (int32_t count = 1; count <= 2; count++) {
        SCOPED_TRACE(count);
        std::vector<FrempLoopServer> servers(static_cast<size_t>(count));
        std::vector<std::string> names;
        for (FrempLoopServer& s : servers) {
            ASSERT_TRUE(s.start());
            names.push_back(s.name());
        }
        void* e = fremp(0, names);
        ASSERT_NE(e, nullptr);
        int64_t r = 0;
        EXPECT_EQ(render(e, &r), want);
        EXPECT_EQ(r, 1);
        int32_t rendered = 0;
        for (int32_t i = 0; i < count; i++) {
            KxFrmpEngineStats st{};
            ASSERT_EQ(KxSendMsgA3(e, KxFRMPM_GETENGINESTATS, i, 0, &st), 1);
            EXPECT_EQ(st.server, names[size_t(i)]);
            EXPECT_EQ(st.failed, 0);
            rendered += st.rendered;
        }
        EXPECT_EQ(rendered, 4) << "32 x 24 in boxes of at least 16 pixels";
        // A second frame: a new job on the same servers.
        EXPECT_EQ(render(e, &r), want);
        EXPECT_EQ(r, 1);
        KxObjectDelete(e);
        for (FrempLoopServer& s : servers) {
            s.stop();
            ASSERT_FALSE(s.kinds().empty());
            EXPECT_EQ(s.kinds()[0], KxFRNET_KINDJOB);
            ASSERT_FALSE(s.runs().empty());
            for (int64_t run : s.runs())
                EXPECT_EQ(run, 1) << "each run ends with its job";
        }
    }
    EXPECT_TRUE(reports_.empty()) << reports_.front();
}

TEST_F(FrempNetTest, UnreachableServerLosesNoBox) {
    std::vector<uint8_t> want = reference();
    ASSERT_EQ(want.size(), size_t(frmpNetW * frmpNetH * 3));
    FrempLoopServer live;
    ASSERT_TRUE(live.start());
    // A loopback port nobody listens on: its connections are refused at once.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n), 0);
    close(fd);
    std::string dead = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    for (const auto& names : {std::vector<std::string>{dead, live.name()}, std::vector<std::string>{dead}}) {
        SCOPED_TRACE(names.size());
        void* e = fremp(0, names);
        ASSERT_NE(e, nullptr);
        int64_t r = -1;
        std::vector<uint8_t> got = render(e, &r, names.size() == 2);
        if (names.size() == 2) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(got, want);
        } else {
            EXPECT_EQ(r, 0) << "every engine failing answers 0";
        }
        KxFrmpEngineStats st{};
        ASSERT_EQ(KxSendMsgA3(e, KxFRMPM_GETENGINESTATS, 0, 0, &st), 1);
        EXPECT_EQ(st.rendered, 0);
        KxObjectDelete(e);
    }
    live.stop();
    EXPECT_FALSE(reports_.empty()) << "the refused connection is reported";
}

TEST_F(FrempNetTest, ServerHangingUpLosesNoBox) {
    std::vector<uint8_t> want = reference();
    ASSERT_EQ(want.size(), size_t(frmpNetW * frmpNetH * 3));
    FrempLoopServer live, gone;
    ASSERT_TRUE(live.start());
    ASSERT_TRUE(gone.start(true));
    void* e = fremp(0, {gone.name(), live.name()});
    ASSERT_NE(e, nullptr);
    int64_t r = -1;
    EXPECT_EQ(render(e, &r), want);
    EXPECT_EQ(r, 1);
    KxFrmpEngineStats st{};
    ASSERT_EQ(KxSendMsgA3(e, KxFRMPM_GETENGINESTATS, 0, 0, &st), 1);
    EXPECT_EQ(st.rendered, 0);
    ASSERT_EQ(KxSendMsgA3(e, KxFRMPM_GETENGINESTATS, 1, 0, &st), 1);
    EXPECT_EQ(st.rendered, 4) << "the live server rendered every box";
    KxObjectDelete(e);
    live.stop();
    gone.stop();
}
