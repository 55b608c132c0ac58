// Render-server manager: the registry of named servers, probes of a test daemon on 127.0.0.1, polls that
// change statuses and tell listeners, merging into a render job's list, and deletion during a slow poll.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "filer_fixture.h"
#include "kx/kxcmmdaem.h"
#include "kx/kxfrioids.h"

namespace filertest {
namespace {

constexpr int32_t rservmgrQuitCommand = 99;

// A render daemon that answers request 8 with a reply code and its information, after a delay.
class TestRenderDaemon {
  public:
    TestRenderDaemon() {
        server_ = KxObjectCreate(KxCLID_COMMDAEMON, KxCMMDA_Server, 1, KxCMMDA_HostName, "127.0.0.1", KxCMMDA_Port,
                                 0, KxTAG_END);
        if (server_) KxGetAttrs(server_, KxCMMDA_Port, &port_, KxTAG_END);
        info_ = {};
        strcpy(info_.a, "Renderer");
        strcpy(info_.b, "node-7f");
        info_.v1 = 2048;
        info_.v2 = 0;
        thread_ = std::thread([this] { serve(); });
    }
    ~TestRenderDaemon() {
        void* client = KxObjectCreate(KxCLID_COMMDAEMON, KxCMMDA_HostName, "127.0.0.1", KxCMMDA_Port, port_,
                                      KxCMMDA_TimeOut, 5, KxTAG_END);
        void* conn = client ? reinterpret_cast<void*>(
                                  KxSendMsgA3(client, KxCMMDM_CONNECT, 0, 0, KxArgWord(rservmgrQuitCommand)))
                            : nullptr;
        thread_.join();
        if (conn) KxSendMsgA3(client, KxCMMDM_CLOSE, 0, 0, conn);
        if (client) KxObjectDelete(client);
        if (server_) KxObjectDelete(server_);
    }
    int32_t port() const { return port_; }
    int32_t accepted() const { return accepted_.load(); }
    std::atomic<int32_t> status{0};
    std::atomic<int32_t> reply{0};
    std::atomic<int32_t> delayMs{0};

  private:
    void serve() {
        for (;;) {
            int32_t command = 0;
            void* l = reinterpret_cast<void*>(KxSendMsgA3(server_, KxCMMDM_ACCEPT, 0, 0, &command));
            if (!l) continue;
            if (command == rservmgrQuitCommand) {
                KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
                return;
            }
            accepted_++;
            if (delayMs.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            KxCmmdNamePair info = info_;
            info.v2 = status.load();
            KxSendMsgA3(server_, KxCMMDM_WRITELONG, reinterpret_cast<intptr_t>(l), 0, KxArgWord(reply.load()));
            KxSendMsgA3(server_, KxCMMDM_WRITENAMEPAIR, reinterpret_cast<intptr_t>(l), 0, &info);
            KxSendMsgA3(server_, KxCMMDM_CLOSE, 0, 0, nullptr);
        }
    }
    void* server_ = nullptr;
    int32_t port_ = 0;
    KxCmmdNamePair info_;
    std::atomic<int32_t> accepted_{0};
    std::thread thread_;
};

constexpr uint32_t rservmgrListenerClass = 900895;
std::atomic<int32_t> rservmgrHeard{0};

int64_t rservmgrListenerDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                 KxMsgArgs args) {
    if (method == 900895000) return ++rservmgrHeard;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class RservmgrTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        ASSERT_EQ(KxRegisterRservmgrClass(app_), 1);
        ASSERT_EQ(KxRegisterRservmgrClass(app_), 1);
        ASSERT_EQ(KxRegisterRspecClass(app_), 1);
        char host[256] = {};
        if (KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETHOSTNAME, sizeof(host), 0, host))
            localAddress_ = uint32_t(KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETHOSTIP, 0, 0, host));
        localName_ = host;
        // A registry of this test's own: the user store follows XDG_CONFIG_HOME.
        const char* config = getenv("XDG_CONFIG_HOME");
        oldConfig_ = config ? config : "";
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        FilerTest::TearDown();
        if (oldConfig_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    }
    void* manager(int32_t port) {
        void* m = KxObjectCreate(KxCLID_RSERVMGR, KxRSERVMGRA_NoTimer, 1, KxRSERVMGRA_Port, port, KxTAG_END);
        if (m) objects_.push_back(m);
        return m;
    }
    static std::string value(const char* name) {
        KxRegistryKey* key = KxAppOpenRegistry(nullptr, KxREG_CURRENTUSER, "RenderingServers");
        if (!key) return "<no key>";
        char buffer[256] = {};
        std::string v = KxAppReadRegistry(nullptr, key, name, buffer) ? buffer : "<missing>";
        KxAppCloseRegistry(nullptr, key);
        return v;
    }
    static void setValue(const char* name, const char* text) {
        KxRegistryKey* key = KxAppCreateRegistry(nullptr, KxREG_CURRENTUSER, "RenderingServers");
        ASSERT_NE(key, nullptr);
        KxAppWriteRegistryString(nullptr, key, name, text);
        KxAppCloseRegistry(nullptr, key);
    }
    static std::vector<void*> entries(void* m) {
        KxList* list = nullptr;
        KxGetAttrs(m, KxRSERVMGRA_Servers, &list, KxTAG_END);
        std::vector<void*> out;
        for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ)
            out.push_back(n);
        return out;
    }
    static int32_t num(void* o, uint32_t tag) {
        int32_t v = -99;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static std::string text(void* o, uint32_t tag) {
        char* t = nullptr;
        KxGetAttrs(o, tag, &t, KxTAG_END);
        return t ? t : "<null>";
    }
    static std::string name(void* o) { return static_cast<KxObjectHeader*>(o)->name; }
    static bool waitFor(const std::function<bool()>& done, int32_t ms = 20000) {
        for (int32_t waited = 0; waited < ms; waited += 10) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    // Probes until the first poll has started (a queued poll makes probes give up).
    static bool probe(void* m, const char* host, KxCmmdNamePair* info) {
        return waitFor([&] { return KxSendMsgA3(m, KxRSERVMGRM_PROBE, reinterpret_cast<intptr_t>(host), 0, info) != 0; },
                       5000);
    }
    static KxCmmdNamePair info(const char* alias, const char* id, int32_t memory, int32_t status) {
        KxCmmdNamePair i = {};
        strcpy(i.a, alias);
        strcpy(i.b, id);
        i.v1 = memory;
        i.v2 = status;
        return i;
    }
    static void setServer(void* m, const char* host, const char* dotted, KxCmmdNamePair i) {
        KxSendMsgA3(m, KxRSERVMGRM_SETSERVER, reinterpret_cast<intptr_t>(host), reinterpret_cast<intptr_t>(dotted),
                    &i);
    }
    std::vector<void*> objects_;
    uint32_t localAddress_ = 0;
    std::string localName_;
    std::string oldConfig_;
};

TEST_F(RservmgrTest, DefaultsAndAddress) {
    void* m = KxObjectCreate(KxCLID_RSERVMGR, KxRSERVMGRA_NoTimer, 1, KxTAG_END);
    ASSERT_NE(m, nullptr);
    objects_.push_back(m);
    EXPECT_EQ(num(m, KxRSERVMGRA_Port), 10050);
    EXPECT_EQ(num(m, KxRSERVMGRA_Interval), 6);
    EXPECT_EQ(num(m, KxRSERVMGRA_NoTimer), 1);
    char text[32] = {};
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_FORMATADDRESS, 0x0100007F, 0, text), 1);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_TRUE(entries(m).empty());
}

TEST_F(RservmgrTest, NamedServersInTheRegistry) {
    void* m = manager(1);
    ASSERT_NE(m, nullptr);
    KxSendMsgA3(m, KxRSERVMGRM_STOP, 0, 0, nullptr); // no polls: only the registry is looked at
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_UPDATE, 0, 0, nullptr), 0);
    setValue("Explicit0", "127.0.0.2");
    setValue("Explicit1", "");
    setValue("Explicit2", "127.0.0.3");
    struct Case {
        uint32_t method;
        const char* host;
        std::vector<std::string> values; // Explicit0 .. Explicit3
    } cases[] = {
        {KxRSERVMGRM_SERVERADDED, "127.0.0.4", {"127.0.0.2", "127.0.0.4", "127.0.0.3", "<missing>"}},
        {KxRSERVMGRM_SERVERADDED, "127.0.0.3", {"127.0.0.2", "127.0.0.4", "127.0.0.3", "<missing>"}},
        {KxRSERVMGRM_SERVERADDED, "127.0.0.5", {"127.0.0.2", "127.0.0.4", "127.0.0.3", "127.0.0.5"}},
        {KxRSERVMGRM_SERVERREMOVED, "127.0.0.2", {"", "127.0.0.4", "127.0.0.3", "127.0.0.5"}},
        {KxRSERVMGRM_SERVERREMOVED, "127.0.0.9", {"", "127.0.0.4", "127.0.0.3", "127.0.0.5"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KxSendMsgA3(m, c.method, 0, 0, const_cast<char*>(c.host)), 1);
        std::vector<std::string> got;
        for (const char* n : {"Explicit0", "Explicit1", "Explicit2", "Explicit3"})
            got.push_back(value(n));
        EXPECT_EQ(got, c.values) << c.host;
    }
}

TEST_F(RservmgrTest, ProbeConnectAndFind) {
    TestRenderDaemon daemon;
    ASSERT_GT(daemon.port(), 0);
    void* m = manager(daemon.port());
    ASSERT_NE(m, nullptr);
    KxCmmdNamePair got = {};
    // A label probes the host named before its first blank.
    ASSERT_TRUE(probe(m, "127.0.0.1 # (127.0.0.1, 2048 MB)", &got));
    EXPECT_STREQ(got.a, "Renderer");
    EXPECT_STREQ(got.b, "node-7f");
    EXPECT_EQ(got.v1, 2048);
    char id[200] = {};
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_GETSERVERID, reinterpret_cast<intptr_t>("127.0.0.1"), 0, id), 1);
    EXPECT_STREQ(id, "node-7f");
    daemon.reply = 3; // a refused request fails the probe
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_PROBE, reinterpret_cast<intptr_t>("127.0.0.1"), 0, &got), 0);
    daemon.reply = 0;
    char dotted[16] = {}, canonical[256] = {};
    if (!KxSendMsgA3(m, KxRSERVMGRM_RESOLVE, reinterpret_cast<intptr_t>("127.0.0.1"), reinterpret_cast<intptr_t>(dotted),
                     canonical))
        GTEST_SKIP() << "127.0.0.1 has no host name here";
    EXPECT_STREQ(dotted, "127.0.0.1");
    ASSERT_EQ(KxSendMsgA3(m, KxRSERVMGRM_CONNECT, reinterpret_cast<intptr_t>("127.0.0.1"), 4,
                          const_cast<char*>("Auto")),
              1);
    EXPECT_EQ(value("Auto4"), "127.0.0.1");
    ASSERT_EQ(entries(m).size(), 1u);
    void* e = entries(m)[0];
    EXPECT_EQ(name(e), std::string(canonical) + " # (127.0.0.1, 2048 MB)");
    EXPECT_EQ(text(e, KxRSERVA_ServerId), "node-7f");
    EXPECT_EQ(text(e, KxRSERVA_Alias), "Renderer");
    EXPECT_EQ(num(e, KxRSERVA_Memory), 2048);
    // Entering the same server again updates the entry.
    ASSERT_EQ(KxSendMsgA3(m, KxRSERVMGRM_CONNECT, reinterpret_cast<intptr_t>("127.0.0.1"), 0, nullptr), 1);
    EXPECT_EQ(entries(m).size(), 1u);
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_FINDSERVER, 0, reinterpret_cast<intptr_t>("127.0.0.9"),
                          const_cast<char*>("node-7f")),
              reinterpret_cast<intptr_t>(e));
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_FINDSERVER, reinterpret_cast<intptr_t>(canonical), 0, nullptr),
              reinterpret_cast<intptr_t>(e));
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_REMOVEHOST, 0, 0, const_cast<char*>("nobody")), 0);
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_REMOVEHOST, 0, 0, canonical), 1);
    EXPECT_TRUE(entries(m).empty());
}

TEST_F(RservmgrTest, PollsChangeStatusesAndTellListeners) {
    if (!localAddress_) GTEST_SKIP() << "this machine has no network address";
    TestRenderDaemon daemon;
    setValue("Explicit0", "127.0.0.1");
    KxClassCreate(KxCLID_ROOT, rservmgrListenerClass, rservmgrListenerDispatch, 0, KxRCA_Name, "rservlistener",
                  KxRCA_Generation, 1, KxTAG_END);
    void* listener = KxObjectCreate(rservmgrListenerClass, KxTAG_END);
    objects_.push_back(listener);
    rservmgrHeard = 0;
    void* m = manager(daemon.port());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_ADDLISTENER, reinterpret_cast<intptr_t>(listener), 0, KxArgWord(900895000)),
              reinterpret_cast<intptr_t>(m));
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_ADDLISTENER, reinterpret_cast<intptr_t>(listener), 0, KxArgWord(900895000)),
              reinterpret_cast<intptr_t>(listener));
    // The first poll finds the named server; listeners hear of it at the next update.
    // A poll marks its change after its last step, so an entry can show before the mark: updates are sent
    // until the listeners have heard.
    auto updateUntilHeard = [&](int32_t times) {
        return waitFor([&] {
            KxSendMsgA3(m, KxRSERVMGRM_UPDATE, 0, 0, nullptr);
            return rservmgrHeard.load() >= times;
        });
    };
    ASSERT_TRUE(waitFor([&] { return entries(m).size() == 1; }));
    EXPECT_EQ(rservmgrHeard.load(), 0);
    daemon.status = 2;
    ASSERT_TRUE(updateUntilHeard(1));
    ASSERT_TRUE(waitFor([&] { return num(entries(m)[0], KxRSERVA_Status) == 2; }));
    ASSERT_TRUE(updateUntilHeard(2));
    EXPECT_EQ(rservmgrHeard.load(), 2);
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_REMOVELISTENER, reinterpret_cast<intptr_t>(listener), 0,
                          KxArgWord(900895000)),
              1);
    daemon.reply = 5; // refused: the entry counts as unreachable
    KxSendMsgA3(m, KxRSERVMGRM_UPDATE, 0, 0, nullptr);
    ASSERT_TRUE(waitFor([&] { return num(entries(m)[0], KxRSERVA_Status) == 1; }));
}

TEST_F(RservmgrTest, MergeIntoRenderJobList) {
    void* m = manager(1);
    ASSERT_NE(m, nullptr);
    KxSendMsgA3(m, KxRSERVMGRM_STOP, 0, 0, nullptr);
    setServer(m, "one.lan", "10.0.0.1", info("One", "id-1", 512, 0));
    setServer(m, "two.lan", "10.0.0.2", info("Two", "id-2", 4096, 0));
    if (!localName_.empty()) setServer(m, localName_.c_str(), "10.0.0.3", info("Me", "id-3", 4096, 0));
    KxList list;
    KxNewList(&list);
    void* loaded = KxObjectCreate(KxCLID_RSERVER, KxRA_Name, "farm", KxRSERVA_Alias, "farm", KxRSERVA_HostName, "farm",
                                  KxRSERVA_Disabled, 1, KxTAG_END);
    KxSendMsgA3(loaded, KxRM_REF, 0, 0, nullptr);
    KxAddTail(&list, loaded);
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_MERGESERVERS, 1024, 0, &list), 1);
    std::vector<std::string> got;
    for (KxNode* n = list.head; n && n->succ; n = n->succ)
        got.push_back(name(n) + "|" + text(n, KxRSERVA_ServerId) + "|" + std::to_string(num(n, KxRSERVA_Status)) +
                      "|" + std::to_string(num(n, KxRSERVA_Memory)) + "|" + text(n, KxRSERVA_Alias));
    EXPECT_EQ(got, (std::vector<std::string>{"one.lan # (10.0.0.1, 512 MB)|id-1|3|512|farm",
                                             "two.lan # (10.0.0.2, 4096 MB)|id-2|0|4096|Two"}));
    EXPECT_EQ(num(loaded, KxRSERVA_Disabled), 1); // kept by the entry that took it over
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_MERGESERVERS, 1024, 0, &list), 0);
    // A second loaded entry without id is dropped by the first found server.
    void* extra = KxObjectCreate(KxCLID_RSERVER, KxRA_Name, "old", KxRSERVA_Alias, "old", KxTAG_END);
    KxSendMsgA3(extra, KxRM_REF, 0, 0, nullptr);
    KxAddTail(&list, extra);
    EXPECT_EQ(KxSendMsgA3(m, KxRSERVMGRM_MERGESERVERS, 1024, 0, &list), 1);
    size_t count = 0;
    for (KxNode* n = list.head; n && n->succ; n = n->succ)
        count++;
    EXPECT_EQ(count, 2u);
    while (void* n = KxRemHead(&list))
        KxSendMsgA3(n, KxRM_UNREF, 0, 0, nullptr);
}

TEST_F(RservmgrTest, DeletedDuringSlowPoll) {
    if (!localAddress_) GTEST_SKIP() << "this machine has no network address";
    TestRenderDaemon daemon;
    void* m = KxObjectCreate(KxCLID_RSERVMGR, KxRSERVMGRA_NoTimer, 1, KxRSERVMGRA_Port, daemon.port(), KxTAG_END);
    ASSERT_NE(m, nullptr);
    setServer(m, "127.0.0.1", "127.0.0.1", info("Slow", "id-s", 1024, 0));
    daemon.delayMs = 800;
    KxSendMsgA3(m, KxRSERVMGRM_UPDATE, 0, 0, nullptr);
    ASSERT_TRUE(waitFor([&] { return daemon.accepted() >= 1; }));
    KxObjectDelete(m); // waits for the poll in flight, which uses the daemon object, the lock and the entry
}

TEST_F(RservmgrTest, RenderJobsUseTheClassManager) {
    void* first = reinterpret_cast<void*>(KxSendClassMsgA3(KxCLID_RSPEC, KxSPCCM_GETSERVERMANAGER, 0, 0, nullptr));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_RSPEC, KxSPCCM_GETSERVERMANAGER, 0, 0, nullptr), reinterpret_cast<intptr_t>(first));
    EXPECT_EQ(num(first, KxRSERVMGRA_Interval), 5);
    KxSendMsgA3(first, KxRSERVMGRM_STOP, 0, 0, nullptr);
    setServer(first, "one.lan", "10.0.0.1", info("One", "id-1", 2048, 0));
    void* job = KxObjectCreate(KxCLID_RSPEC, KxTAG_END);
    ASSERT_NE(job, nullptr);
    objects_.push_back(job);
    // The job registered with the manager: removing it again works once.
    EXPECT_EQ(KxSendMsgA3(first, KxRSERVMGRM_REMOVELISTENER, reinterpret_cast<intptr_t>(job), 0,
                          KxArgWord(KxSPCM_FETCHSERVERS)),
              1);
    KxSendMsgA3(first, KxRSERVMGRM_ADDLISTENER, reinterpret_cast<intptr_t>(job), 0, KxArgWord(KxSPCM_FETCHSERVERS));
    KxSendMsgA3(job, KxSPCM_ADDSERVER, 1, 0, const_cast<char*>("127.0.0.2"));
    EXPECT_EQ(value("Explicit0"), "127.0.0.2");
    KxList* servers = nullptr;
    KxGetAttrs(job, KxSPCA_RenderServers, &servers, KxTAG_END); // fetches first
    ASSERT_NE(servers, nullptr);
    std::vector<std::string> names;
    for (KxNode* n = servers->head; n && n->succ; n = n->succ)
        names.push_back(name(n));
    EXPECT_EQ(names, (std::vector<std::string>{"one.lan # (10.0.0.1, 2048 MB)"}));
    KxSendMsgA3(job, KxSPCM_REMOVESERVER, 0, 0, const_cast<char*>("one.lan # (10.0.0.1, 2048 MB)"));
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_RSPEC, KxSPCCM_FREEAUTODETECT, 0, 0, nullptr), 1);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_RSPEC, KxSPCCM_FREEAUTODETECT, 0, 0, nullptr), 0);
}

} // namespace
} // namespace filertest
