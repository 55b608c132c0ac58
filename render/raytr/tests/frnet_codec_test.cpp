// Render network codecs: values, greeting, requests, attribute items, tag lists, output channel list
// and replies, checked against hand-made wire bytes in both byte orders.
#include <cmath>
#include <functional>
#include <thread>

#include "frnettest.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrnetids.h"
#include "kx/kxphoton.h"

namespace {

class FrnetCodecTest : public FrnetTest {};

struct ValueCase {
    const char* name;
    std::function<int32_t(void*)> write;
    std::function<void(Wire&)> expect;
};

TEST_F(FrnetCodecTest, ValuesHaveTheirWireFormInBothOrders) {
    static const char* names[] = {"ab", "", "c", nullptr};
    const double m[3] = {1.5, -2.0, 0.25};
    KxFileStatus st{70000, 11, 22};
    const std::vector<ValueCase> cases = {
        {"long", [](void* s) { return KxFrnPutLong(s, -2); }, [](Wire& w) { w.L(-2); }},
        {"word", [](void* s) { return KxFrnPutWord(s, 0x1234); }, [](Wire& w) { w.W(0x1234); }},
        {"byte", [](void* s) { return KxFrnPutByte(s, 200); }, [](Wire& w) { w.B(200); }},
        {"float", [](void* s) { return KxFrnPutFloat(s, 3.25); }, [](Wire& w) { w.F(3.25); }},
        {"small size", [](void* s) { return KxFrnPutSize(s, 0xFFFFFFFFu); },
         [](Wire& w) { w.B(4).L(int32_t(0xFFFFFFFFu)); }},
        {"large size", [](void* s) { return KxFrnPutSize(s, uint64_t(1) << 32); },
         [](Wire& w) { w.B(8).Q(uint64_t(1) << 32); }},
        {"string", [](void* s) { return KxFrnPutString(s, "abc"); }, [](Wire& w) { w.S("abc"); }},
        {"missing string", [](void* s) { return KxFrnPutString(s, nullptr); }, [](Wire& w) { w.L(0); }},
        {"null-ended array", [](void* s) { return KxFrnPutStringArray(s, names, -1); },
         [](Wire& w) { w.L(3).S("ab").S("").S("c"); }},
        {"counted array", [](void* s) { return KxFrnPutStringArray(s, names, 1); },
         [](Wire& w) { w.L(1).S("ab"); }},
        {"missing array", [](void* s) { return KxFrnPutStringArray(s, nullptr, 5); },
         [](Wire& w) { w.L(0); }},
        {"file name", [](void* s) { return KxFrnPutFileName(s, "a\\b.bmp"); },
         [](Wire& w) { w.N("a/b.bmp"); }},
        {"counted text", [](void* s) { return KxFrnPutCountedText(s, "x;y"); }, [](Wire& w) { w.C("x;y"); }},
        {"short string", [](void* s) { return KxFrnPutShortString(s, "host"); },
         [](Wire& w) { w.W(4).T("host"); }},
        {"vector", [&](void* s) { return KxFrnPutDoubles(s, m, 3); },
         [](Wire& w) { w.F(1.5).F(-2.0).F(0.25); }},
        {"file status", [&](void* s) { return KxFrnPutFileStatus(s, &st); },
         [](Wire& w) { w.B(4).L(70000).L(11).L(22); }},
    };
    for (bool big : {false, true}) {
        for (const auto& c : cases) {
            void* s = writer(big);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(c.write(s), 1) << c.name;
            Wire w;
            w.big = big;
            c.expect(w);
            EXPECT_EQ(bytes(s), w.b) << c.name << (big ? " big-endian" : "");
        }
    }
}

TEST_F(FrnetCodecTest, ValuesReadBackFromHandMadeBytes) {
    for (bool big : {false, true}) {
        Wire w;
        w.big = big;
        w.L(-7)
            .W(-3)
            .B(9)
            .F(0.5)
            .B(8)
            .Q(uint64_t(5) << 33)
            .S("name")
            .L(2)
            .S("p")
            .S("qq")
            .N("d/e.bmp")
            .C("a;b");
        w.W(3).T("xyz").B(4).L(1234).L(5).L(6);
        void* s = reader(w.b, big);
        int32_t l = 0;
        int16_t word = 0;
        uint8_t b = 0;
        double f = 0;
        uint64_t size = 0;
        char* str = nullptr;
        char** arr = nullptr;
        int32_t count = 0;
        char name[KxFRNET_NAMESIZE], text[64], shortName[KxFRNET_NAMESIZE];
        KxFileStatus st{};
        ASSERT_EQ(KxFrnGetLong(s, &l), 1);
        EXPECT_EQ(l, -7);
        ASSERT_EQ(KxFrnGetWord(s, &word), 1);
        EXPECT_EQ(word, -3);
        ASSERT_EQ(KxFrnGetByte(s, &b), 1);
        EXPECT_EQ(b, 9);
        ASSERT_EQ(KxFrnGetFloat(s, &f), 1);
        EXPECT_EQ(f, 0.5);
        ASSERT_EQ(KxFrnGetSize(s, &size), 1);
        EXPECT_EQ(size, uint64_t(5) << 33);
        ASSERT_EQ(KxFrnGetString(s, nullptr, 100, &str), 1);
        EXPECT_STREQ(str, "name");
        KxFreeMem(str);
        ASSERT_EQ(KxFrnGetStringArray(s, nullptr, &arr, &count), 1);
        ASSERT_EQ(count, 2);
        EXPECT_STREQ(arr[0], "p");
        EXPECT_STREQ(arr[1], "qq");
        EXPECT_EQ(arr[2], nullptr);
        KxFreeMem(arr[0]);
        KxFreeMem(arr[1]);
        KxFreeMem(arr);
        ASSERT_EQ(KxFrnGetFileName(s, name), 1);
        EXPECT_STREQ(name, "d/e.bmp");
        ASSERT_EQ(KxFrnGetCountedText(s, text, sizeof text), 1);
        EXPECT_STREQ(text, "a;b");
        ASSERT_EQ(KxFrnGetShortString(s, shortName), 1);
        EXPECT_STREQ(shortName, "xyz");
        ASSERT_EQ(KxFrnGetFileStatus(s, &st), 1);
        EXPECT_EQ(st.size, 1234);
        EXPECT_EQ(st.created, 5);
        EXPECT_EQ(st.modified, 6);
        EXPECT_EQ(KxFrnGetLong(s, &l), 0) << "the end of the data fails the read";
        KxObjectDelete(s);
        streams_.clear();
    }
}

// Lengths and counts beyond their bounds are refused before anything is allocated or copied.
TEST_F(FrnetCodecTest, OversizedLengthsAreRefused) {
    struct Case {
        const char* name;
        std::string data;
        std::function<int32_t(void*)> read;
        const char* report;
    };
    char buffer[KxFRNET_NAMESIZE];
    char* str = nullptr;
    char** arr = nullptr;
    int32_t n = 0, v = 0;
    const std::vector<Case> cases = {
        {"negative string", Wire().L(-1).b, [&](void* s) { return KxFrnGetString(s, nullptr, 100, &str); },
         "string length -1 out of range"},
        {"string over max", Wire().L(101).T(std::string(101, 'a')).b,
         [&](void* s) { return KxFrnGetString(s, nullptr, 100, &str); }, "string length 101"},
        {"name over buffer", Wire().L(256).T(std::string(256, 'a')).b,
         [&](void* s) { return KxFrnGetStringInto(s, buffer, KxFRNET_NAMESIZE); }, "name length 256"},
        {"array count", Wire().L(KxFRNET_MAXSTRINGS + 1).b,
         [&](void* s) { return KxFrnGetStringArray(s, nullptr, &arr, nullptr); }, "string array count"},
        {"short string", Wire().W(256).T(std::string(256, 'h')).b,
         [&](void* s) { return KxFrnGetShortString(s, buffer); }, "name length 256"},
        {"counted text", Wire().L(KxFRNET_MAXTEXT + 1).b,
         [&](void* s) { return KxFrnGetCountedText(s, buffer, KxFRNET_NAMESIZE); }, "text length"},
        {"temporary name", Wire().L(3).L(256).T(std::string(255, 'x')).B(0).b,
         [&](void* s) { return KxFrnReadRemoveTempFile(s, &v, buffer); }, "text length 256"},
        {"client name", Wire().L(257).T(std::string(256, 'c')).B(0).b,
         [&](void* s) { return KxFrnReadClientName(s, buffer); }, "text length 257"},
        {"channel count", Wire().L(KxFRNET_MAXCHANNELS + 1).b,
         [&](void* s) { return KxFrnReadChannelCount(s, &n); }, "channel count"},
        {"photon count", Wire().L(-5).b, [&](void* s) { return KxFrnReadPhotonCount(s, &n); },
         "photon count"},
    };
    for (const auto& c : cases) {
        reports_.clear();
        void* s = reader(c.data);
        EXPECT_EQ(c.read(s), 0) << c.name;
        EXPECT_TRUE(reported(c.report)) << c.name << ": " << (reports_.empty() ? "" : reports_.back());
        EXPECT_EQ(str, nullptr);
        EXPECT_EQ(arr, nullptr);
    }
}

TEST_F(FrnetCodecTest, WritersRefuseWhatTheProtocolCannotCarry) {
    void* s = writer();
    EXPECT_EQ(KxFrnPutShortString(s, std::string(200, 'h').c_str()), 0);
    EXPECT_EQ(KxFrnWriteRemoveTempFile(s, 1, std::string(255, 'f').c_str()), 0);
    EXPECT_EQ(KxFrnWriteClientName(s, std::string(256, 'n').c_str()), 0);
    EXPECT_EQ(KxFrnWritePostChannel(s, 0, "rgb", 4, 255, 0), 0);
    EXPECT_EQ(KxFrnWriteCausticMap(s, "", 0, 0, nullptr), 0);
    EXPECT_EQ(KxFrnWriteTextureRequest(s, "", nullptr), 0);
    EXPECT_EQ(bytes(s), "") << "nothing of a refused value reaches the wire";
    EXPECT_EQ(reports_.size(), 6u);
}

// ---- greeting ----

TEST_F(FrnetCodecTest, GreetingOfVersion3IsMarkVersionKindAndName) {
    void* s = writer();
    ASSERT_EQ(KxFrnWriteGreeting(s, 3, KxFRNET_KINDRENDER, "render1"), 1);
    ASSERT_EQ(KxFrnWriteJob(s, 12, 34), 1);
    EXPECT_EQ(bytes(s), Wire().W(15).W(3).L(1).W(7).T("render1").L(12).L(34).b);
}

TEST_F(FrnetCodecTest, AcceptingEndLearnsTheByteOrderFromTheMark) {
    struct Case {
        bool big;
        int16_t version;
        int32_t kind;
    };
    for (Case c : {Case{false, 3, 0}, Case{true, 3, 2}}) {
        Wire w;
        w.big = c.big;
        w.W(15).W(c.version).L(c.kind).W(4).T("host").L(77).L(-9);
        void* s = reader(w.b);
        KxFrnGreeting g{};
        ASSERT_EQ(KxFrnReadGreeting(s, &g), 1);
        EXPECT_EQ(g.bigEndian, c.big ? 1 : 0);
        EXPECT_EQ(g.version, c.version);
        EXPECT_EQ(g.kind, c.kind);
        EXPECT_STREQ(g.name, "host");
        int32_t frame = 0, job = 0;
        ASSERT_EQ(KxFrnReadJob(s, &frame, &job), 1);
        EXPECT_EQ(frame, 77) << "later values follow the peer's order";
        EXPECT_EQ(job, -9);
    }
}

TEST_F(FrnetCodecTest, AnyOtherMarkEndsTheGreeting) {
    void* s = reader(Wire().W(16).W(3).L(0).W(1).T("h").b);
    KxFrnGreeting g{};
    EXPECT_EQ(KxFrnReadGreeting(s, &g), 0);
    EXPECT_TRUE(reported("byte-order mark 16 refused"));
}

TEST_F(FrnetCodecTest, Version4GreetingIsConfirmedWithALongZero) {
    void *client = nullptr, *server = nullptr;
    ASSERT_TRUE(socketPair(&client, &server));
    KxFrnGreeting g{};
    int32_t accepted = 0;
    std::thread peer([&] { accepted = KxFrnReadGreeting(server, &g); });
    EXPECT_EQ(KxFrnWriteGreeting(client, 4, KxFRNET_KINDJOB, "me"), 1);
    peer.join();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(g.version, 4);
    EXPECT_STREQ(g.name, "me");
}

TEST_F(FrnetCodecTest, ABigEndianPeerIsAnsweredInItsOwnOrder) {
    void *client = nullptr, *server = nullptr;
    ASSERT_TRUE(socketPair(&client, &server));
    KxSetAttrs(client, KxIFFA_Native, 0, KxTAG_END); // this end writes and reads big-endian
    ASSERT_EQ(KxFrnWriteGreeting(client, 3, KxFRNET_KINDRENDER, "be") && KxFrnWriteJob(client, 258, 7), 1);
    KxFrnGreeting g{};
    int32_t frame = 0, job = 0, status = 0;
    ASSERT_EQ(KxFrnReadGreeting(server, &g), 1);
    EXPECT_EQ(g.bigEndian, 1);
    EXPECT_EQ(g.kind, KxFRNET_KINDRENDER);
    ASSERT_EQ(KxFrnReadJob(server, &frame, &job), 1);
    EXPECT_EQ(frame, 258);
    EXPECT_EQ(job, 7);
    ASSERT_EQ(KxFrnWriteStatus(server, 0x01020304), 1);
    ASSERT_EQ(KxFrnReadStatus(client, &status), 1);
    EXPECT_EQ(status, 0x01020304) << "the answer comes in the peer's order";
}

// ---- requests ----

TEST_F(FrnetCodecTest, RequestsCarryTheirPayloads) {
    const double matrix[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1};
    void* s = writer();
    ASSERT_EQ(KxFrnWriteRequestPair(s, KxFRM_BEGINALL, 3, 9), 1);
    ASSERT_EQ(KxFrnWriteRequest(s, KxFRM_BEGINWORLD), 1);
    ASSERT_EQ(KxFrnWriteTransform(s, matrix), 1);
    ASSERT_EQ(KxFrnWriteRequestValue(s, KxFRM_BEGINLIBRARY, 709), 1);
    ASSERT_EQ(KxFrnWriteTexturePaths(s, KxFRM_SETTEXTUREPATHS, "/a;/b"), 1);
    ASSERT_EQ(KxFrnWriteRemoveTempFile(s, 2, "box_1.kxi"), 1);
    ASSERT_EQ(KxFrnWriteClientName(s, "ws"), 1);
    ASSERT_EQ(KxFrnWriteClientName(s, nullptr), 1);
    ASSERT_EQ(KxFrnWriteRequestValue(s, KxFRM_RENDER, 17), 1);
    Wire w;
    w.L(754049).L(3).L(9).L(754004).L(754022);
    for (double d : matrix)
        w.F(d);
    w.L(754018).L(709).L(754062).C("/a;/b").L(754075).L(2).C("box_1.kxi").L(760003).L(3).T("ws").B(0);
    w.L(760003).L(0).L(754000).L(17);
    EXPECT_EQ(bytes(s), w.b);
}

TEST_F(FrnetCodecTest, RequestsThatWaitForAnAnswerFlush) {
    for (uint32_t id :
         {KxFRM_RENDER, KxFRM_CANCEL, KxFRM_POSTPROCESS, KxFRM_ENDALL, KxFRM_FREERESOURCES,
          KxFRM_ENUMPOSTCHANNELS, KxFRM_REFRESHIMAGES, KxFRM_RENDERCAUSTICS, KxFRM_COLLECTCAUSTICSMAPS,
          KxFRM_NEXTCAUSTICS, KxFRM_NEXTPHOTONMAP, KxFRM_RENDERPHOTONMAP, KxFRM_ENUMPHOTONS,
          KxFRSERVM_GETSCALING, KxFRSERVM_GETPHOTONCOUNT, KxFRSERVM_GETPHOTONDENSITY,
          KxFRSERVM_GETTOTALPHOTONBRIGHTNESS})
        EXPECT_EQ(KxFrnRequestFlushes(id), 1) << id;
    for (uint32_t id : {KxFRM_BEGINWORLD, KxFRM_ENDWORLD, KxFRM_BEGINLEVEL, KxFRM_BEGINALL, 4u})
        EXPECT_EQ(KxFrnRequestFlushes(id), 0) << id;
}

TEST_F(FrnetCodecTest, TemporaryFileNamesReadBackBounded) {
    void* s = reader(Wire().L(5).C("box.kxi").L(6).L(0).b);
    char name[KxFRNET_NAMESIZE];
    int32_t value = 0;
    ASSERT_EQ(KxFrnReadRemoveTempFile(s, &value, name), 1);
    EXPECT_EQ(value, 5);
    EXPECT_STREQ(name, "box.kxi");
    ASSERT_EQ(KxFrnReadRemoveTempFile(s, &value, name), 1);
    EXPECT_EQ(value, 6);
    EXPECT_STREQ(name, "") << "L = 0 names nothing";
}

// ---- attribute items ----

TEST_F(FrnetCodecTest, AttributeItemsTravelInTheEncodingTheirIdFixes) {
    double box = 0.25, ambient[3] = {0.1, 0.2, 0.3}, cam[12];
    for (int i = 0; i < 12; i++)
        cam[i] = i;
    const char* traced[] = {"Color", "Depth", nullptr};
    char* csNames[] = {const_cast<char*>("a"), const_cast<char*>("b")};
    uint8_t f1[] = {1, 0}, f2[] = {0, 1};
    KxFRChannelSettings cs{2, csNames, f1, f2}, noCs{0, nullptr, nullptr, nullptr};
    KxTagItem items[] = {{KxFRA_XResol, 0, 640},
                         {KxFRA_BoxX, 0, reinterpret_cast<intptr_t>(&box)},
                         {KxFRA_CamSpace, 0, reinterpret_cast<intptr_t>(cam)},
                         {KxFRA_AmbientLight, 0, reinterpret_cast<intptr_t>(ambient)},
                         {KxFRA_TracedChannels, 0, reinterpret_cast<intptr_t>(traced)},
                         {KxFRA_PostImage, 0, reinterpret_cast<intptr_t>("post")},
                         {KxFRA_ChannelSettings, 0, reinterpret_cast<intptr_t>(&cs)},
                         {KxFRA_ChannelSettings, 0, reinterpret_cast<intptr_t>(&noCs)},
                         {KxFRA_ThreadCount, 0, 4},
                         {KxFRA_ProgressIndicator, 0, 1},
                         {KxFRCLIA_RenderPort, 0, 7000}};
    const int32_t answers[] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2};
    void* s = writer();
    for (size_t i = 0; i < std::size(items); i++)
        EXPECT_EQ(KxFrnWriteAttr(s, &items[i]), answers[i]) << items[i].tag;
    ASSERT_EQ(KxFrnPutLong(s, 0), 1);
    Wire w;
    w.L(754509).L(640).L(754501).F(0.25).L(754511);
    for (double d : cam)
        w.F(d);
    w.L(754520).F(0.1).F(0.2).F(0.3).L(754530).L(2).S("Color").S("Depth").L(754561).S("post");
    w.L(754558).L(2).L(2).S("a").S("b").B(1).B(0).B(0).B(1).L(0);
    std::string wire = bytes(s);
    EXPECT_EQ(wire, w.b);

    void* in = reader(wire);
    KxFrnItems got{};
    uint32_t refused = 0;
    ASSERT_EQ(KxFrnReadAttrList(in, nullptr, &got, &refused), 1);
    ASSERT_EQ(got.count, 7);
    EXPECT_EQ(got.items[7].tag, KxTAG_END);
    EXPECT_EQ(got.items[0].value, 640);
    EXPECT_EQ(*reinterpret_cast<double*>(got.items[1].value), 0.25);
    EXPECT_EQ(reinterpret_cast<double*>(got.items[2].value)[11], 11.0);
    EXPECT_EQ(reinterpret_cast<double*>(got.items[3].value)[2], 0.3);
    auto** names = reinterpret_cast<char**>(got.items[4].value);
    EXPECT_STREQ(names[1], "Depth");
    EXPECT_EQ(names[2], nullptr) << "the array arrives null-ended";
    EXPECT_STREQ(reinterpret_cast<char*>(got.items[5].value), "post");
    auto* rcs = reinterpret_cast<KxFRChannelSettings*>(got.items[6].value);
    ASSERT_EQ(rcs->count, 2);
    EXPECT_STREQ(rcs->names[1], "b");
    EXPECT_EQ(rcs->flags1[0], 1);
    EXPECT_EQ(rcs->flags2[1], 1);
    // Values read without a pool belong to the caller.
    for (int32_t i = 1; i < got.count; i++) {
        KxTagItem& it = got.items[i];
        if (it.tag == KxFRA_TracedChannels) {
            for (char** p = reinterpret_cast<char**>(it.value); *p; p++)
                KxFreeMem(*p);
        } else if (it.tag == KxFRA_ChannelSettings) {
            KxFreeMem(rcs->names[0]);
            KxFreeMem(rcs->names[1]);
            KxFreeMem(rcs->names);
            KxFreeMem(rcs->flags1);
            KxFreeMem(rcs->flags2);
        }
        KxFreeMem(reinterpret_cast<void*>(it.value));
    }
    KxFrnFreeItems(&got);
}

TEST_F(FrnetCodecTest, AttributeIdsThatDoNotTravelAreRefused) {
    for (uint32_t id : {KxFRA_ThreadCount, KxFRA_OutputList, KxFRA_PhotonCount, 754564u,
                        KxFRA_TraceBoxesTable, KxFRCLIA_HostName, 12u}) {
        void* s = reader(Wire().L(int32_t(id)).L(1).L(0).b);
        KxTagItem item{};
        uint32_t refused = 0;
        EXPECT_EQ(KxFrnReadAttr(s, nullptr, &item, &refused), 0) << id;
        EXPECT_EQ(refused, id);
    }
}

TEST_F(FrnetCodecTest, ChannelSettingsWhoseNamesDifferFromTheCountAreRefused) {
    struct Case {
        std::string data;
        const char* report;
    };
    const std::vector<Case> cases = {
        {Wire().L(754558).L(3).L(2).S("a").S("b").B(0).B(0).B(0).b, "2 names for 3 entries"},
        {Wire().L(754558).L(KxFRNET_MAXCHANNELSETTINGS + 1).b, "channel settings count"},
        {Wire().L(754558).L(-1).b, "channel settings count -1"},
    };
    FrnArena arena;
    for (const auto& c : cases) {
        reports_.clear();
        void* s = reader(c.data);
        KxTagItem item{};
        uint32_t refused = 0;
        EXPECT_EQ(KxFrnReadAttr(s, &arena.alloc, &item, &refused), 0);
        EXPECT_EQ(refused, 0u);
        EXPECT_TRUE(reported(c.report)) << c.report;
    }
}

// ---- class tag lists ----

TEST_F(FrnetCodecTest, ClassTagListsEndWithALongZero) {
    KxTagItem tags[] = {
        {KxRA_Name, 0, reinterpret_cast<intptr_t>("ball")}, {KxRA_Error, 0, 0}, {KxTAG_END, 0, 0}};
    void* s = writer();
    ASSERT_EQ(KxFrnWriteClassRequest(s, KxFRM_BEGINSURFACE, KxCLID_FRBASEOBJECT, tags), 1);
    ASSERT_EQ(KxFrnWriteLibObject(s, KxCLID_FRBASEOBJECT, 5, nullptr), 1);
    std::string wire = bytes(s);
    EXPECT_EQ(wire, Wire().L(754008).L(761).L(513).S("ball").L(0).L(754020).L(761).L(5).L(0).b);

    void* in = reader(wire.substr(8));
    FrnArena arena;
    KxFrnItems got{};
    uint32_t missing = 0;
    ASSERT_EQ(KxFrnReadTagList(in, KxCLID_FRBASEOBJECT, &arena.alloc, &got, &missing), 1);
    ASSERT_EQ(got.count, 1);
    EXPECT_EQ(got.items[0].tag, KxRA_Name);
    EXPECT_STREQ(reinterpret_cast<char*>(got.items[0].value), "ball");
    EXPECT_EQ(got.items[1].tag, KxTAG_END);
    KxFrnFreeItems(&got);
}

TEST_F(FrnetCodecTest, TagListOfAnUnknownClassIsRefusedBeforeReading) {
    void* s = reader(Wire().L(513).S("x").L(0).b);
    KxFrnItems got{};
    uint32_t missing = 0;
    EXPECT_EQ(KxFrnReadTagList(s, 987654, nullptr, &got, &missing), 0);
    EXPECT_EQ(missing, 987654u);
    int32_t first = 0;
    ASSERT_EQ(KxFrnGetLong(s, &first), 1);
    EXPECT_EQ(first, 513) << "nothing of the list was read";
    KxFrnFreeItems(&got);
}

TEST_F(FrnetCodecTest, TagListsAndAttributeListsStopAtTheItemBound) {
    Wire w;
    for (int i = 0; i < KxFRNET_MAXITEMS; i++)
        w.L(754509).L(i);
    w.L(0);
    void* s = reader(w.b);
    KxFrnItems got{};
    uint32_t refused = 0;
    EXPECT_EQ(KxFrnReadAttrList(s, nullptr, &got, &refused), 0);
    EXPECT_TRUE(reported("more than"));
    EXPECT_EQ(got.capacity, KxFRNET_MAXITEMS);
    KxFrnFreeItems(&got);
}

// ---- output channel list ----

TEST_F(FrnetCodecTest, OutputChannelListRoundTrips) {
    KxFrnChannel channels[] = {{const_cast<char*>("Color"), 4, 431, 255, 0},
                               {const_cast<char*>("Depth"), 2, 432, 0, 1}};
    void* s = writer();
    ASSERT_EQ(KxFrnWriteChannelSpec(s, channels, 2), 1);
    std::string wire = bytes(s);
    EXPECT_EQ(wire,
              Wire().L(760001).L(2).S("Color").L(4).L(431).L(255).B(0).S("Depth").L(2).L(432).L(0).B(1).b);
    void* in = reader(wire.substr(4));
    FrnArena arena;
    int32_t n = 0;
    ASSERT_EQ(KxFrnReadChannelCount(in, &n), 1);
    ASSERT_EQ(n, 2);
    for (const auto& want : channels) {
        KxFrnChannel c{};
        ASSERT_EQ(KxFrnReadChannel(in, &arena.alloc, &c), 1);
        EXPECT_STREQ(c.name, want.name);
        EXPECT_EQ(c.type, want.type);
        EXPECT_EQ(c.clid, want.clid);
        EXPECT_EQ(c.normValue, want.normValue);
        EXPECT_EQ(c.isSigned, want.isSigned);
    }
}

TEST_F(FrnetCodecTest, ChannelRecordsWithBadFieldsAreRefused) {
    for (const std::string& data :
         {Wire().S("c").L(9).L(431).L(0).B(0).b, Wire().S("c").L(4).L(431).L(0).B(7).b,
          Wire().L(300).T(std::string(300, 'n')).b}) {
        void* s = reader(data);
        KxFrnChannel c{};
        EXPECT_EQ(KxFrnReadChannel(s, nullptr, &c), 0);
        EXPECT_EQ(c.name, nullptr);
    }
    EXPECT_EQ(reports_.size(), 3u);
}

// ---- replies ----

TEST_F(FrnetCodecTest, PostChannelRecordsEndWithALongZero) {
    void* s = writer();
    ASSERT_EQ(KxFrnWritePostChannel(s, 431, "Color", 4, 255, 0), 1);
    ASSERT_EQ(KxFrnWritePostChannelEnd(s), 1);
    std::string wire = bytes(s);
    EXPECT_EQ(wire, Wire().L(431).S("Color").L(4).L(255).B(0).L(0).b);
    void* in = reader(wire);
    uint32_t clid = 0;
    char name[KxFRNET_NAMESIZE];
    int32_t type = 0, norm = 0;
    uint8_t sign = 9;
    ASSERT_EQ(KxFrnReadPostChannel(in, &clid, name, &type, &norm, &sign), 1);
    EXPECT_EQ(clid, 431u);
    EXPECT_STREQ(name, "Color");
    EXPECT_EQ(norm, 255);
    EXPECT_EQ(sign, 0);
    EXPECT_EQ(KxFrnReadPostChannel(in, &clid, name, &type, &norm, &sign), 2);
}

TEST_F(FrnetCodecTest, CausticMapRecordsCarryTheirColours) {
    const double rgb[6] = {1, 2, 3, 4, 5, 6};
    void* s = writer();
    ASSERT_EQ(KxFrnWriteCausticMap(s, "glass", 2, 1, rgb), 1);
    ASSERT_EQ(KxFrnWriteCausticMapEnd(s), 1);
    std::string wire = bytes(s);
    EXPECT_EQ(wire, Wire().S("glass").L(2).L(1).F(1).F(2).F(3).F(4).F(5).F(6).L(0).b);
    void* in = reader(wire);
    char name[KxFRNET_NAMESIZE];
    int32_t w = 0, h = 0;
    double got[6];
    ASSERT_EQ(KxFrnReadCausticMapHead(in, name, &w, &h), 1);
    EXPECT_STREQ(name, "glass");
    ASSERT_EQ(KxFrnGetDoubles(in, got, w * h * 3), 1);
    EXPECT_EQ(got[5], 6.0);
    EXPECT_EQ(KxFrnReadCausticMapHead(in, name, &w, &h), 2);
}

TEST_F(FrnetCodecTest, CausticMapSizesAreBounded) {
    for (const std::string& data :
         {Wire().S("m").L(-1).L(1).b, Wire().S("m").L(KxFRNET_MAXMAPSIDE + 1).L(1).b,
          Wire().S("m").L(KxFRNET_MAXMAPSIDE).L(KxFRNET_MAXMAPSIDE).b}) {
        void* s = reader(data);
        char name[KxFRNET_NAMESIZE];
        int32_t w = 0, h = 0;
        EXPECT_EQ(KxFrnReadCausticMapHead(s, name, &w, &h), 0);
    }
    EXPECT_EQ(reports_.size(), 3u);
}

TEST_F(FrnetCodecTest, PhotonsTravelAsSixFloatsAndTwoBytes) {
    KxPhoton p{};
    p.pos[0] = 1.5f;
    p.pos[2] = -2.0f;
    p.power[1] = 0.25f;
    p.theta = 7;
    p.phi = 200;
    p.area = 9.0f;
    void* s = writer();
    ASSERT_EQ(KxFrnWritePhotonCount(s, 1), 1);
    ASSERT_EQ(KxFrnWritePhoton(s, &p), 1);
    std::string wire = bytes(s);
    EXPECT_EQ(wire, Wire().L(1).F(1.5).F(0).F(-2).F(0).F(0.25).F(0).B(7).B(200).b);
    void* in = reader(wire);
    int32_t count = 0;
    KxPhoton q{};
    q.area = 3.0f;
    ASSERT_EQ(KxFrnReadPhotonCount(in, &count), 1);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(KxFrnReadPhoton(in, &q), 1);
    EXPECT_EQ(q.pos[2], -2.0f);
    EXPECT_EQ(q.power[1], 0.25f);
    EXPECT_EQ(q.theta, 7);
    EXPECT_EQ(q.phi, 200);
    EXPECT_EQ(q.area, 0.0f) << "fields that do not travel are 0";
}

TEST_F(FrnetCodecTest, TextureRequestsAndTheirEnd) {
    KxFileStatus st{1 << 20, 100, 200};
    void* s = writer();
    ASSERT_EQ(KxFrnWriteTextureRequest(s, "maps\\wood.bmp", &st), 1);
    ASSERT_EQ(KxFrnWriteTextureRequest(s, "sky.bmp", nullptr), 1);
    ASSERT_EQ(KxFrnWriteTextureEnd(s), 1);
    std::string wire = bytes(s);
    EXPECT_EQ(wire,
              Wire().N("maps/wood.bmp").B(1).B(4).L(1 << 20).L(100).L(200).N("sky.bmp").B(0).W(1).B(0).b);
    void* in = reader(wire);
    char name[KxFRNET_NAMESIZE];
    int32_t has = 0;
    KxFileStatus got{};
    ASSERT_EQ(KxFrnReadTextureRequest(in, name, &has, &got), 1);
    EXPECT_STREQ(name, "maps/wood.bmp");
    EXPECT_EQ(has, 1);
    EXPECT_EQ(got.size, 1 << 20);
    EXPECT_EQ(got.modified, 200);
    ASSERT_EQ(KxFrnReadTextureRequest(in, name, &has, &got), 1);
    EXPECT_STREQ(name, "sky.bmp");
    EXPECT_EQ(has, 0);
    EXPECT_EQ(KxFrnReadTextureRequest(in, name, &has, &got), 2);
}

TEST_F(FrnetCodecTest, TextureSizesAboveTheLimitAreRefused) {
    void* s = reader(Wire().B(4).L(1000).B(8).Q(uint64_t(1) << 40).b);
    uint64_t size = 0;
    ASSERT_EQ(KxFrnReadTextureSize(s, 1000, &size), 1);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(KxFrnReadTextureSize(s, 1000, &size), 0);
    EXPECT_TRUE(reported("refused"));
}

} // namespace
