// Render server entries: icons by state, answering names, the stored form of each version, rendered jobs,
// and the entries of the render statistics model.
#include <functional>
#include <string>

#include "filer_fixture.h"

namespace filertest {
namespace {

class RServerTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        ASSERT_EQ(KxRegisterRendStatModelClass(app_), 1);
        ASSERT_EQ(KxRegisterRendStatModelClass(app_), 1);
        path_ = dir_ + "/rserv.bin";
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        FilerTest::TearDown();
    }
    void* make(const char* name, const char* host = nullptr, const char* alias = nullptr) {
        void* o = KxObjectCreate(KxCLID_RSERVER, KxRA_Name, name, KxRSERVA_HostName, host, KxRSERVA_Alias, alias,
                                 KxTAG_END);
        if (o) objects_.push_back(o);
        return o;
    }
    void* file(const char* mode) {
        return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, mode, KxTAG_END);
    }
    static std::string text(void* o, uint32_t tag) {
        char* t = nullptr;
        KxGetAttrs(o, tag, &t, KxTAG_END);
        return t ? t : "<null>";
    }
    static int32_t num(void* o, uint32_t tag) {
        int32_t v = -99;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static std::string iconName(void* o) {
        void* icon = nullptr;
        KxGetAttrs(o, KxRA_Icon, &icon, KxTAG_END);
        char* name = nullptr;
        if (icon) KxGetAttrs(icon, KxICONA_Name, &name, KxTAG_END);
        return name ? name : "<none>";
    }
    // Writes an object head and body by hand, as an older release stored them, then loads the entry.
    void* loadOld(int32_t version, const char* name, const std::function<void(void*)>& body) {
        void* f = file("wb");
        EXPECT_NE(f, nullptr);
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(KxCLID_RSERVER));
        for (auto [id, v] : {std::pair{int32_t(KxCLID_RSERVER), version}, {int32_t(KxCLID_MODEL), 1}, {0, 1}}) {
            KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(id));
            KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v));
        }
        std::string n = std::string(name) + '\0';
        KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, n.data(), KxFIA_Size, int64_t(n.size()), KxTAG_END);
        body(f);
        KxObjectDelete(f);
        void* r = file("rb");
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
        KxObjectDelete(r);
        if (o) objects_.push_back(o);
        return o;
    }
    std::vector<void*> objects_;
    std::string path_;
};

TEST_F(RServerTest, IconFollowsDisabledAndStatus) {
    void* s = make("farm1");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(num(s, KxRSERVA_Status), 0);
    EXPECT_EQ(text(s, KxRSERVA_HostName), "<null>");
    struct Case {
        int32_t disabled, status;
        std::string icon;
    } cases[] = {{0, 0, "kxcode/online"}, {0, 1, "kxcode/broken"}, {0, 3, "kxcode/broken"},
                 {1, 0, "kxcode/offline"}, {1, 1, "kxcode/offline"}};
    for (const Case& c : cases) {
        KxSetAttrs(s, KxRSERVA_Disabled, c.disabled, KxRSERVA_Status, c.status, KxTAG_END);
        EXPECT_EQ(iconName(s), c.icon) << c.disabled << "/" << c.status;
    }
    EXPECT_EQ(KxSendMsgA3(KxClassFind(KxCLID_RSERVER), KxRCM_FREECACHE, 0, 0, nullptr), 1);
    EXPECT_EQ(iconName(s), "kxcode/offline");
}

TEST_F(RServerTest, AnswersNamesInOrder) {
    void* plain = make("render-a", "host.lan", "Alpha");
    void* label = make("10.0.0.7 # (farm, 512 MB)", "farm.lan", "Farm");
    void* digits = make("42 ");
    struct Case {
        void* entry;
        const char* name;
        int64_t answer;
    } cases[] = {
        {plain, "render-a", 1},                  // exact name
        {plain, "host.lan", 1},                  // host name
        {plain, "HOST.*", 1},                    // host pattern without case
        {plain, "alpha", 1},                     // alias without case
        {plain, "al*", 1},                       // alias pattern
        {plain, "host.lan#", 0},                 // a number sign never matches a pattern
        {plain, "other", 0},                     //
        {label, "10.0.0.7 # (farm, 512 MB)", 1}, // exact label
        {label, "10.0.0.7", 0},                  // "10.0.0.7 " does not match the whole label
        {digits, "42", 1},                       // a name that begins with a digit answers "S "
        {digits, "4*", 1},                       //
        {plain, "render-a ", 0},                 // "S " is tried only for names that begin with a digit
        {label, "farm", 1},                      // alias
        {label, "farm.lan#1", 0},                //
        {label, nullptr, 0},                     //
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxSendMsgA3(c.entry, KxRSERVM_CMPNAME, 0, 0, const_cast<char*>(c.name)), c.answer)
            << (c.name ? c.name : "<null>");
}

TEST_F(RServerTest, SetNotifiesAndCopiesTexts) {
    void* s = make("a");
    std::string host = "first";
    KxSetAttrs(s, KxRSERVA_HostName, host.c_str(), KxRSERVA_ServerId, "id-7", KxRSERVA_Memory, 2048, KxTAG_END);
    host = "changed";
    EXPECT_EQ(text(s, KxRSERVA_HostName), "first");
    EXPECT_EQ(text(s, KxRSERVA_ServerId), "id-7");
    EXPECT_EQ(num(s, KxRSERVA_Memory), 2048);
    KxSetAttrs(s, KxRSERVA_HostName, nullptr, KxTAG_END);
    EXPECT_EQ(text(s, KxRSERVA_HostName), "<null>");

    void* c = reinterpret_cast<void*>(KxSendMsgA3(s, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(c, nullptr);
    objects_.push_back(c);
    KxSetAttrs(s, KxRSERVA_ServerId, "other", KxTAG_END);
    EXPECT_EQ(text(c, KxRSERVA_ServerId), "id-7");
}

TEST_F(RServerTest, RenderedJobsAddUp) {
    void* s = make("a");
    EXPECT_EQ(KxSendMsgA3(s, KxRSERVM_ADDRENDEREDJOBS, 0, 0, KxArgWord(1)), 1);
    EXPECT_EQ(KxSendMsgA3(s, KxRSERVM_ADDRENDEREDJOBS, 0, 0, KxArgWord(2)), 3);
    EXPECT_EQ(num(s, KxRSERVA_RenderedJobs), 3);
}

TEST_F(RServerTest, RoundTripKeepsStoredFields) {
    void* s = make("node", "node.lan", "Node");
    KxSetAttrs(s, KxRSERVA_Disabled, 1, KxRSERVA_Memory, 4096, KxRSERVA_Status, 1, KxRSERVA_ServerId, "x",
               KxRSERVA_RenderedJobs, 5, KxTAG_END);
    void* w = file("wb");
    ASSERT_EQ(KxSendMsg(s, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END), 1);
    KxObjectDelete(w);
    void* r = file("rb");
    void* back = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
    KxObjectDelete(r);
    ASSERT_NE(back, nullptr);
    objects_.push_back(back);
    EXPECT_EQ(num(back, KxRSERVA_Disabled), 1);
    EXPECT_EQ(num(back, KxRSERVA_Memory), 4096);
    EXPECT_EQ(num(back, KxRSERVA_Status), 0);
    EXPECT_EQ(num(back, KxRSERVA_RenderedJobs), 0);
    EXPECT_EQ(text(back, KxRSERVA_HostName), "node.lan");
    EXPECT_EQ(text(back, KxRSERVA_Alias), "Node");
    EXPECT_EQ(text(back, KxRSERVA_ServerId), "<null>");
}

TEST_F(RServerTest, OlderVersions) {
    auto lg = [](void* f, int32_t v) { KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)); };
    auto st = [](void* f, const char* t) { KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>(t)); };
    // Version 1: only the flags; the host is the name, and so is the alias.
    void* v1 = loadOld(1, "old-host", [&](void* f) { lg(f, 1); });
    ASSERT_NE(v1, nullptr);
    EXPECT_EQ(num(v1, KxRSERVA_Disabled), 1);
    EXPECT_EQ(text(v1, KxRSERVA_HostName), "old-host");
    EXPECT_EQ(text(v1, KxRSERVA_Alias), "old-host");
    // Version 2: the alias becomes a copy of the stored host.
    void* v2 = loadOld(2, "n2", [&](void* f) { lg(f, 0), lg(f, 256), lg(f, 6), st(f, "h2.lan"); });
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(num(v2, KxRSERVA_Memory), 256);
    EXPECT_EQ(text(v2, KxRSERVA_HostName), "h2.lan");
    EXPECT_EQ(text(v2, KxRSERVA_Alias), "h2.lan");
    // Version 3 with an empty alias keeps none.
    void* v3 = loadOld(3, "n3", [&](void* f) { lg(f, 0), lg(f, 8), lg(f, 6), st(f, "h3.lan"), lg(f, 0); });
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(text(v3, KxRSERVA_HostName), "h3.lan");
    EXPECT_EQ(text(v3, KxRSERVA_Alias), "<null>");
    // A stream that ends inside the fields is refused.
    EXPECT_EQ(loadOld(3, "cut", [&](void* f) { lg(f, 0), lg(f, 8); }), nullptr);
}

TEST_F(RServerTest, StatisticsKeepOneEntryPerName) {
    void* m = KxObjectCreate(KxCLID_RENDSTATMODEL, KxTAG_END);
    ASSERT_NE(m, nullptr);
    auto get = [&](const char* n) { return KxSendMsgA3(m, KxRENDSTATM_GETSERVER, 0, 0, const_cast<char*>(n)); };
    int64_t a = get("alpha");
    ASSERT_NE(a, 0);
    EXPECT_EQ(get("alpha"), a);
    EXPECT_NE(get("beta"), a);
    KxList* list = nullptr;
    KxGetAttrs(m, KxRENDSTATA_Servers, &list, KxTAG_END);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(KxNodeCount(list), 2);
    EXPECT_EQ(KxSendMsgA3(m, KxRENDSTATM_REMOVESERVER, 0, 0, const_cast<char*>("alpha")), 1);
    EXPECT_EQ(KxSendMsgA3(m, KxRENDSTATM_REMOVESERVER, 0, 0, const_cast<char*>("alpha")), 0);
    EXPECT_EQ(KxNodeCount(list), 1);
    KxObjectDelete(m);
}

} // namespace
} // namespace filertest
