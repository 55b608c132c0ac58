// Render jobs: defaults and names, clamped attributes, options, channels, servers, automatic box
// counts, the stored form of each version, COPY and ASSIGN.
#include <functional>
#include <string>
#include <vector>

#include "filer_fixture.h"
#include "kx/kxcolor.h"
#include "kx/kxrspec.h"
#include "kx/kxsys.h"

namespace filertest {
namespace {

class RspecTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        ASSERT_EQ(KxRegisterRspecClass(app_), 1);
        ASSERT_EQ(KxRegisterRspecClass(app_), 1);
        path_ = dir_ + "/rspec.bin";
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        FilerTest::TearDown();
    }
    void* make() {
        void* o = KxObjectCreate(KxCLID_RSPEC, KxTAG_END);
        if (o) objects_.push_back(o);
        return o;
    }
    void* file(const char* mode) {
        return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, mode, KxTAG_END);
    }
    static int32_t num(void* o, uint32_t tag) {
        int32_t v = -99;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static double dbl(void* o, uint32_t tag) {
        double v = -99;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static KxList* list(void* o, uint32_t tag) {
        KxList* l = nullptr;
        KxGetAttrs(o, tag, &l, KxTAG_END);
        return l;
    }
    static std::string names(KxList* l) {
        std::string s;
        for (KxNode* n = l->head; n && n->succ; n = n->succ)
            s += std::string(s.empty() ? "" : ",") + (n->name ? n->name : "<null>");
        return s;
    }
    void* roundTrip(void* o) {
        void* w = file("wb");
        EXPECT_EQ(KxSendMsg(o, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END), 1);
        KxObjectDelete(w);
        void* r = file("rb");
        void* back = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
        KxObjectDelete(r);
        if (back) objects_.push_back(back);
        return back;
    }
    // Writes the head of an older release's object and a body, then loads it.
    void* loadOld(int32_t version, const std::function<void(void*)>& body) {
        void* f = file("wb");
        EXPECT_NE(f, nullptr);
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(KxCLID_RSPEC));
        for (auto [id, v] : {std::pair{int32_t(KxCLID_RSPEC), version}, {int32_t(KxCLID_MODEL), 1}, {0, 1}}) {
            KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(id));
            KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v));
        }
        std::string n = std::string("old") + '\0';
        KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, n.data(), KxFIA_Size, int64_t(n.size()), KxTAG_END);
        body(f);
        KxObjectDelete(f);
        void* r = file("rb");
        void* o = KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END);
        KxObjectDelete(r);
        if (o) objects_.push_back(o);
        return o;
    }
    // Items 1 to 14 with a recursion threshold, then the server count.
    static void head14(void* f, double threshold, int32_t servers = 0) {
        auto lg = [f](int32_t v) { KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)); };
        auto fl = [f](double v) { KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v); };
        lg(0), lg(0x7), lg(6), fl(threshold), lg(3), fl(0.5), lg(9), lg(1), lg(1), lg(2), lg(1), lg(5), lg(7), lg(8);
        lg(servers);
    }
    std::vector<void*> objects_;
    std::string path_;
};

TEST_F(RspecTest, DefaultsAndNames) {
    void* a = make();
    void* b = make();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(a)->name, "Rendering option0");
    EXPECT_STREQ(static_cast<KxObjectHeader*>(b)->name, "Rendering option1");
    void* named = KxObjectCreate(KxCLID_RSPEC, KxRA_Name, "Final", KxTAG_END);
    ASSERT_NE(named, nullptr);
    objects_.push_back(named);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(named)->name, "Final");

    EXPECT_EQ(uint32_t(num(a, KxSPCA_Options)), 0xE85Fu);
    EXPECT_EQ(num(a, KxSPCA_Concurrency), KxGetProcessorCount());
    EXPECT_EQ(num(a, KxSPCA_RecursionDepth), 4);
    EXPECT_EQ(dbl(a, KxSPCA_ScanLineAccuracy), 1.0);
    EXPECT_EQ(num(a, KxSPCA_PhotonCount), 100);
    EXPECT_EQ(num(a, KxSPCA_CausticsSampling), 10);
    for (uint32_t flag : {KxSPCA_BoxRendering, KxSPCA_AutoThread, KxSPCA_AutoBox, KxSPCA_AutoDetectServers})
        EXPECT_EQ(num(a, flag), 1) << flag;
    KxList* aa = list(a, KxSPCA_AAChannels);
    ASSERT_NE(aa, nullptr);
    EXPECT_EQ(names(aa), "Color");
    EXPECT_EQ(reinterpret_cast<KxChannelAASetting*>(aa->head)->Trigger, 1);
    char* outline = nullptr;
    KxGetAttrs(a, KxSPCA_OutLineChannelName, &outline, KxTAG_END);
    EXPECT_STREQ(outline, "Color");
}

TEST_F(RspecTest, ClampedAttributes) {
    void* s = make();
    struct Case {
        uint32_t tag;
        int64_t set;
        int32_t stored;
    } cases[] = {
        {KxSPCA_PhotonCount, 0, 1},          {KxSPCA_PhotonCount, -5, 1000000}, {KxSPCA_PhotonCount, 500, 500},
        {KxSPCA_PhotonSampling, 0, 1},       {KxSPCA_PhotonSampling, 20000, 10000},
        {KxSPCA_PhotonSS, 5000, 1000},       {KxSPCA_PhotonSS, 0, 1},          {KxSPCA_PhotonSS, 77, 77},
        {KxSPCA_CausticsSampling, 0, 1},     {KxSPCA_Memory, 0, 1},            {KxSPCA_Memory, 512, 512},
        {KxSPCA_RamUsePolicy, 0xFF, -1},     {KxSPCA_GlobalGeometryQuality, 0x102, 2},
    };
    for (const Case& c : cases) {
        KxSetAttrs(s, c.tag, c.set, KxTAG_END);
        EXPECT_EQ(num(s, c.tag), c.stored) << c.tag << " " << c.set;
    }
    double negative = -2.0;
    KxSetAttrs(s, KxSPCA_CausticsBrightness, &negative, KxTAG_END);
    EXPECT_EQ(dbl(s, KxSPCA_CausticsBrightness), 0.0);
}

TEST_F(RspecTest, OptionsMessages) {
    void* s = make();
    EXPECT_EQ(KxSendMsgA3(s, KxSPCM_OPTIONISSET, 0, 0, KxArgWord(0)), 1);
    EXPECT_EQ(KxSendMsgA3(s, KxSPCM_OPTIONISSET, 0, 0, KxArgWord(0x1 | 0x800)), 1);
    EXPECT_EQ(KxSendMsgA3(s, KxSPCM_OPTIONISSET, 0, 0, KxArgWord(0x1 | 0x1000)), 0);
    EXPECT_EQ(KxSendMsgA3(s, KxSPCM_SETOPTION, 0, 0, KxArgWord(0x1000)), reinterpret_cast<intptr_t>(s));
    EXPECT_EQ(uint32_t(num(s, KxSPCA_Options)), 0xF85Fu);
    KxSendMsgA3(s, KxSPCM_CLEAROPTION, 0, 0, KxArgWord(0xF));
    EXPECT_EQ(uint32_t(num(s, KxSPCA_Options)), 0xF850u);
}

TEST_F(RspecTest, TraceChannelsAndAntialiasingEntries) {
    void* s = make();
    auto add = [&](const char* colour, const char* dir, uint32_t m) {
        return KxSendMsgA3(s, m, reinterpret_cast<intptr_t>(colour), 0, const_cast<char*>(dir));
    };
    auto* b = reinterpret_cast<KxTraceChannelBinding*>(add("Color", "Dir", KxSPCM_ADDTRACECHANNEL));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->node.name, "Dir/Color");
    KxList* tc = list(s, KxSPCA_TraceChannels);
    EXPECT_EQ(add("Dir", "Color", KxSPCM_REMOVETRACECHANNEL), reinterpret_cast<intptr_t>(s));
    EXPECT_EQ(names(tc), "Dir/Color");
    EXPECT_EQ(add(nullptr, "Dir", KxSPCM_REMOVETRACECHANNEL), 0);
    EXPECT_EQ(add("Color", "Dir", KxSPCM_REMOVETRACECHANNEL), reinterpret_cast<intptr_t>(s));
    EXPECT_EQ(names(tc), "");

    auto msg = [&](uint32_t m, int64_t p1, const char* name) {
        return KxSendMsgA3(s, m, p1, 0, const_cast<char*>(name));
    };
    ASSERT_NE(msg(KxSPCM_SETCHANNELOPERATION, 2, "Alpha"), 0);
    EXPECT_EQ(msg(KxSPCM_GETCHANNELOPERATION, 0, "Alpha"), 2);
    EXPECT_EQ(msg(KxSPCM_GETCHANNELAA, 0, "Alpha"), 0);
    msg(KxSPCM_SETCHANNELAA, 1, "Alpha");
    EXPECT_EQ(msg(KxSPCM_GETCHANNELAA, 0, "Alpha"), 1);
    EXPECT_EQ(names(list(s, KxSPCA_AAChannels)), "Color,Alpha");
    msg(KxSPCM_REMOVEAACHANNEL, 0, "Color");
    msg(KxSPCM_REMOVEAACHANNEL, 0, "Missing");
    EXPECT_EQ(names(list(s, KxSPCA_AAChannels)), "Alpha");
    EXPECT_EQ(msg(KxSPCM_GETCHANNELAA, 0, "Color"), 0);
}

TEST_F(RspecTest, ServersAddUpdateRemove) {
    void* s = make();
    KxSetAttrs(s, KxSPCA_AutoDetectServers, 0, KxTAG_END);
    auto add = [&](const char* h, int64_t disabled) {
        return reinterpret_cast<void*>(KxSendMsgA3(s, KxSPCM_ADDSERVER, 0, disabled, const_cast<char*>(h)));
    };
    void* a = add("alpha.lan", 1);
    ASSERT_NE(a, nullptr);
    int32_t disabled = -1;
    KxGetAttrs(a, KxRSERVA_Disabled, &disabled, KxTAG_END);
    EXPECT_EQ(disabled, 0); // a new server does not take the flag
    EXPECT_EQ(add("ALPHA.LAN", 1), a);
    KxGetAttrs(a, KxRSERVA_Disabled, &disabled, KxTAG_END);
    EXPECT_EQ(disabled, 1);
    EXPECT_NE(add("beta.lan", 0), a);
    KxList* servers = list(s, KxSPCA_RenderServers);
    EXPECT_EQ(names(servers), "alpha.lan,beta.lan");
    KxSendMsgA3(s, KxSPCM_REMOVESERVER, 0, 0, const_cast<char*>("nobody"));
    KxSendMsgA3(s, KxSPCM_REMOVESERVER, 0, 0, const_cast<char*>("alpha.lan"));
    EXPECT_EQ(names(servers), "beta.lan");
    EXPECT_EQ(KxSendMsgA3(s, KxSPCM_CLEARSERVERS, 0, 0, KxArgWord(1)), 0);
    EXPECT_EQ(KxNodeCount(servers), 0);
}

TEST_F(RspecTest, AutomaticBoxCounts) {
    void* s = make();
    KxSetAttrs(s, KxSPCA_AutoThread, 0, KxSPCA_BoxCountX, 9, KxSPCA_BoxCountY, 7, KxTAG_END);
    struct Case {
        int32_t units, x, y;
    } cases[] = {{0, 4, 3}, {1, 4, 3}, {2, 3, 3}, {3, 4, 3}, {4, 4, 4}, {8, 6, 6}, {5, 5, 4}};
    for (const Case& c : cases) {
        KxSetAttrs(s, KxSPCA_Concurrency, c.units, KxTAG_END);
        EXPECT_EQ(num(s, KxSPCA_BoxCountX), c.x) << c.units;
        EXPECT_EQ(num(s, KxSPCA_BoxCountY), c.y) << c.units;
    }
    // Enabled servers count as render units, disabled ones do not.
    KxSetAttrs(s, KxSPCA_Concurrency, 1, KxTAG_END);
    KxSendMsgA3(s, KxSPCM_ADDSERVER, 0, 0, const_cast<char*>("one"));
    void* off = reinterpret_cast<void*>(KxSendMsgA3(s, KxSPCM_ADDSERVER, 0, 0, const_cast<char*>("two")));
    KxSetAttrs(off, KxRSERVA_Disabled, 1, KxTAG_END);
    EXPECT_EQ(num(s, KxSPCA_BoxCountX), 3);
    EXPECT_EQ(num(s, KxSPCA_BoxCountY), 3);
    // Turning the automatic modes off exposes the stored fields.
    KxSetAttrs(s, KxSPCA_AutoBox, 0, KxTAG_END);
    EXPECT_EQ(num(s, KxSPCA_BoxCountX), 9);
    EXPECT_EQ(num(s, KxSPCA_BoxCountY), 7);
    KxSetAttrs(s, KxSPCA_AutoThread, 1, KxTAG_END);
    EXPECT_EQ(num(s, KxSPCA_Concurrency), KxGetProcessorCount());
    KxSetAttrs(s, KxSPCA_AutoThread, 0, KxTAG_END);
    EXPECT_EQ(num(s, KxSPCA_Concurrency), 1);
}

TEST_F(RspecTest, AutoDetectAllClassAttribute) {
    void* s = make();
    KxSetAttrs(s, KxSPCA_AutoDetectServers, 0, KxTAG_END);
    EXPECT_EQ(num(s, KxSPCA_AutoDetectServers), 0);
    KxSetClassAttrs(KxCLID_RSPEC, KxSPCA_AutoDetectAll, 1, KxTAG_END);
    int32_t all = 0;
    KxGetClassAttrs(KxCLID_RSPEC, KxSPCA_AutoDetectAll, &all, KxTAG_END);
    EXPECT_EQ(all, 1);
    EXPECT_EQ(num(s, KxSPCA_AutoDetectServers), 1);
    KxSetClassAttrs(KxCLID_RSPEC, KxSPCA_AutoDetectAll, 0, KxTAG_END);
    EXPECT_EQ(num(s, KxSPCA_AutoDetectServers), 0);
}

TEST_F(RspecTest, RoundTripKeepsStoredFields) {
    void* s = make();
    double accuracy = 3.5, dither = 0.25, caustics = 2.5;
    KxFLOATCOLOR3 red = {1, 0, 0};
    KxSetAttrs(s, KxSPCA_AutoThread, 0, KxSPCA_AutoBox, 0, KxSPCA_AutoDetectServers, 0, KxSPCA_Concurrency, 3,
               KxSPCA_BoxCountX, 5, KxSPCA_BoxCountY, 2, KxSPCA_ScanLineAccuracy, &accuracy, KxSPCA_DitherScale,
               &dither, KxSPCA_PhotonCaustics, &caustics, KxSPCA_OutLineColor, &red, KxSPCA_Memory, 2048,
               KxSPCA_PhotonSS, 33, KxSPCA_RamUsePolicy, -3, KxSPCA_GlobalGeometryQuality, 4, KxTAG_END);
    KxSendMsgA3(s, KxSPCM_ADDSERVER, 0, 0, const_cast<char*>("farm.lan"));
    KxSendMsgA3(s, KxSPCM_ADDTRACECHANNEL, reinterpret_cast<intptr_t>("Color"), 0, const_cast<char*>("Dir"));
    KxSendMsgA3(s, KxSPCM_SETCHANNELOPERATION, 2, 0, const_cast<char*>("Alpha"));
    void* back = roundTrip(s);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dbl(back, KxSPCA_ScanLineAccuracy), 1.0);
    for (uint32_t tag : {KxSPCA_Concurrency, KxSPCA_BoxCountX, KxSPCA_BoxCountY, KxSPCA_Memory, KxSPCA_PhotonSS,
                         KxSPCA_RamUsePolicy, KxSPCA_GlobalGeometryQuality, KxSPCA_AutoThread, KxSPCA_Options})
        EXPECT_EQ(num(back, tag), num(s, tag)) << tag;
    for (uint32_t tag : {KxSPCA_DitherScale, KxSPCA_PhotonCaustics, KxSPCA_CausticsBrightness})
        EXPECT_EQ(dbl(back, tag), dbl(s, tag)) << tag;
    KxFLOATCOLOR3 colour = {};
    KxGetAttrs(back, KxSPCA_OutLineColor, &colour, KxTAG_END);
    EXPECT_EQ(colour.r, 1.0);
    EXPECT_EQ(names(list(back, KxSPCA_RenderServers)), "farm.lan");
    EXPECT_EQ(names(list(back, KxSPCA_TraceChannels)), "Dir/Color");
    EXPECT_EQ(names(list(back, KxSPCA_AAChannels)), "Color,Alpha");
    EXPECT_EQ(KxSendMsgA3(back, KxSPCM_GETCHANNELOPERATION, 0, 0, const_cast<char*>("Alpha")), 2);
}

TEST_F(RspecTest, AutoDetectMarksReadServersUnreachable) {
    void* s = make();
    KxSendMsgA3(s, KxSPCM_ADDSERVER, 0, 0, const_cast<char*>("farm.lan"));
    void* back = roundTrip(s);
    ASSERT_NE(back, nullptr);
    KxList* servers = list(back, KxSPCA_RenderServers);
    ASSERT_EQ(KxNodeCount(servers), 1);
    int32_t status = -1;
    KxGetAttrs(servers->head, KxRSERVA_Status, &status, KxTAG_END);
    EXPECT_EQ(status, 1);
}

TEST_F(RspecTest, OlderVersions) {
    // Version 15: thresholds above 0.1 are lowered, the automatic flags set, no memory stored.
    void* v15 = loadOld(15, [](void* f) {
        auto lg = [f](int32_t v) { KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)); };
        auto fl = [f](double v) { KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v); };
        auto by = [f](int32_t v) { KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(v)); };
        head14(f, 0.5);
        fl(0.05), lg(1);          // undersampling threshold, flags: box rendering only
        lg(0);                    // no trace channels
        for (int i = 0; i < 6; i++)
            fl(0.5);              // outline colours
        KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>("Glow"));
        fl(0.0), lg(0);           // dither, no AA entries
        by(5), by(4), fl(1.5);    // ram policy (dropped below 23), caustics sampling and brightness
    });
    ASSERT_NE(v15, nullptr);
    EXPECT_EQ(dbl(v15, KxSPCA_RecursionThreshold), 0.1);
    EXPECT_EQ(dbl(v15, KxSPCA_AntialiasingThreshold), 0.1);
    EXPECT_EQ(dbl(v15, KxSPCA_UnderSamplingTreshold), 0.05);
    EXPECT_EQ(num(v15, KxSPCA_AutoThread), 1);
    EXPECT_EQ(num(v15, KxSPCA_AutoBox), 1);
    EXPECT_EQ(num(v15, KxSPCA_RamUsePolicy), 0);
    EXPECT_EQ(num(v15, KxSPCA_CausticsSampling), 4);
    EXPECT_EQ(num(v15, KxSPCA_Memory), int32_t(KxGetPhysicalMemory(nullptr) >> 20));
    EXPECT_EQ(names(list(v15, KxSPCA_AAChannels)), "");
    char* outline = nullptr;
    KxGetAttrs(v15, KxSPCA_OutLineChannelName, &outline, KxTAG_END);
    EXPECT_STREQ(outline, "Glow");

    // Version 5: only the first items; the default AA entry stays.
    void* v5 = loadOld(5, [](void* f) { head14(f, 0.02); });
    ASSERT_NE(v5, nullptr);
    EXPECT_EQ(dbl(v5, KxSPCA_RecursionThreshold), 0.02);
    EXPECT_EQ(names(list(v5, KxSPCA_AAChannels)), "Color");

    // Version 23: memory stored in bytes.
    void* v23 = loadOld(23, [](void* f) {
        auto lg = [f](int32_t v) { KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)); };
        auto fl = [f](double v) { KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v); };
        auto by = [f](int32_t v) { KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(v)); };
        head14(f, 0.05);
        fl(0.05), lg(27), lg(0);
        for (int i = 0; i < 6; i++)
            fl(0.0);
        KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>("Color"));
        fl(0.0), lg(0), by(2), by(10), fl(1.0);
        lg(0);          // reserved text length
        lg(1073741824); // memory in bytes
        by(1);          // geometry quality
    });
    ASSERT_NE(v23, nullptr);
    EXPECT_EQ(num(v23, KxSPCA_Memory), 1024);
    EXPECT_EQ(num(v23, KxSPCA_RamUsePolicy), 2);
    EXPECT_EQ(num(v23, KxSPCA_GlobalGeometryQuality), 1);
    EXPECT_EQ(num(v23, KxSPCA_PhotonCount), 100);
}

TEST_F(RspecTest, DamagedStreamsAreRefused) {
    struct Case {
        const char* what;
        std::function<void(void*)> body;
    } cases[] = {
        {"cut in the head", [](void* f) { KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0)); }},
        {"negative server count", [](void* f) { head14(f, 0.05, -4); }},
        {"servers missing", [](void* f) { head14(f, 0.05, 2); }},
        {"huge binding count", [](void* f) {
             head14(f, 0.05);
             double v = 0.05;
             KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v);
             KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
             KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0x7FFFFFFF));
         }},
    };
    for (const Case& c : cases) {
        seen().errors.clear();
        EXPECT_EQ(loadOld(29, c.body), nullptr) << c.what;
    }
    seen().errors.clear();
}

TEST_F(RspecTest, CopyCarriesAllAssignOnlySome) {
    void* src = make();
    void* dst = make();
    double caustics = 4.0;
    KxSetAttrs(src, KxSPCA_PhotonCount, 777, KxSPCA_AutoBox, 0, KxSPCA_RecursionDepth, 9, KxSPCA_PhotonCaustics,
               &caustics, KxTAG_END);
    KxSendMsgA3(src, KxSPCM_ADDSERVER, 0, 0, const_cast<char*>("farm.lan"));
    KxSendMsgA3(src, KxSPCM_ADDTRACECHANNEL, reinterpret_cast<intptr_t>("Color"), 0, const_cast<char*>("Dir"));

    void* copy = reinterpret_cast<void*>(KxSendMsgA3(src, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    objects_.push_back(copy);
    EXPECT_EQ(num(copy, KxSPCA_PhotonCount), 777);
    EXPECT_EQ(num(copy, KxSPCA_AutoBox), 0);
    KxList* copyServers = list(copy, KxSPCA_RenderServers);
    EXPECT_EQ(names(copyServers), "farm.lan");
    EXPECT_NE(copyServers->head, list(src, KxSPCA_RenderServers)->head);
    EXPECT_EQ(names(list(copy, KxSPCA_TraceChannels)), "Dir/Color");

    ASSERT_EQ(KxSendMsgA3(dst, KxRM_ASSIGN, 0, 0, src), reinterpret_cast<intptr_t>(dst));
    EXPECT_EQ(num(dst, KxSPCA_PhotonCount), 100);
    EXPECT_EQ(num(dst, KxSPCA_AutoBox), 1);
    EXPECT_EQ(num(dst, KxSPCA_RecursionDepth), 9);
    EXPECT_EQ(dbl(dst, KxSPCA_PhotonCaustics), 4.0);
    EXPECT_EQ(names(list(dst, KxSPCA_RenderServers)), "farm.lan");
    EXPECT_EQ(names(list(dst, KxSPCA_TraceChannels)), "Dir/Color");
    EXPECT_EQ(names(list(dst, KxSPCA_AAChannels)), "Color");
    // Deleting the source leaves the target's own copies intact.
    KxObjectDelete(src);
    objects_.erase(objects_.begin());
    EXPECT_EQ(names(list(dst, KxSPCA_RenderServers)), "farm.lan");
}

} // namespace
} // namespace filertest

namespace filertest {
namespace {

// A stored server of another class (here a nested render job) is refused before it is loaded.
TEST_F(RspecTest, StoredServerOfAnotherClassIsRefused) {
    void* outer = make();
    void* inner = make();
    KxSendMsgA3(inner, KxRM_REF, 0, 0, nullptr);
    KxList* servers = list(outer, KxSPCA_RenderServers);
    KxAddTail(servers, inner);
    objects_.erase(objects_.end() - 1); // the outer's list owns it now
    seen().errors.clear();
    EXPECT_EQ(roundTrip(outer), nullptr);
    EXPECT_FALSE(seen().errors.empty());
    seen().errors.clear();
}

} // namespace
} // namespace filertest

namespace filertest {
namespace {

constexpr uint32_t rspecWatchClass = 900880; // a render job noting its change notices
std::vector<std::vector<uint32_t>> rspecNotices;

int64_t rspecWatchDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxMM_CHANGED) {
        std::vector<uint32_t> tags;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            tags.push_back(item->tag);
        rspecNotices.push_back(tags);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

TEST_F(RspecTest, ChangeNotices) {
    rspecNotices.clear();
    ASSERT_NE(KxClassCreate(KxCLID_RSPEC, rspecWatchClass, rspecWatchDispatcher, 0, KxRCA_Name, "rspecwatch",
                            KxTAG_END),
              nullptr);
    void* s = KxObjectCreate(rspecWatchClass, KxSPCA_PhotonCount, 5, KxTAG_END);
    ASSERT_NE(s, nullptr);
    objects_.push_back(s);
    // Creation tags apply without notices; only the default antialiasing entry is announced.
    EXPECT_EQ(rspecNotices, std::vector<std::vector<uint32_t>>{{KxSPCA_AAChannels}});
    using V = std::vector<uint32_t>;
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<V> notices;
    } cases[] = {
        {"auto box", [&] { KxSetAttrs(s, KxSPCA_AutoBox, 0, KxTAG_END); },
         {V{KxSPCA_AutoBox, KxSPCA_BoxCountX, KxSPCA_BoxCountY}}},
        {"auto thread", [&] { KxSetAttrs(s, KxSPCA_AutoThread, 1, KxTAG_END); },
         {V{KxSPCA_AutoThread, KxSPCA_Concurrency}}},
        {"auto detect", [&] { KxSetAttrs(s, KxSPCA_AutoDetectServers, 1, KxTAG_END); }, {}},
        {"photons", [&] { KxSetAttrs(s, KxSPCA_PhotonCount, 9, KxTAG_END); }, {V{KxSPCA_PhotonCount}}},
        {"quiet server", [&] { KxSendMsgA3(s, KxSPCM_ADDSERVER, 1, 0, const_cast<char*>("a")); }, {}},
        {"server", [&] { KxSendMsgA3(s, KxSPCM_ADDSERVER, 0, 0, const_cast<char*>("b")); },
         {V{KxSPCA_RenderServers}}},
        {"trace channel",
         [&] { KxSendMsgA3(s, KxSPCM_ADDTRACECHANNEL, reinterpret_cast<intptr_t>("C"), 0, const_cast<char*>("D")); },
         {V{KxSPCA_TraceChannels}}},
        {"option", [&] { KxSendMsgA3(s, KxSPCM_SETOPTION, 0, 0, KxArgWord(0x80)); }, {V{KxSPCA_Options}}},
    };
    for (const Case& c : cases) {
        rspecNotices.clear();
        c.act();
        EXPECT_EQ(rspecNotices, c.notices) << c.what;
    }
}

} // namespace
} // namespace filertest
