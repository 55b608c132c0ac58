// Output settings: raw channel lists, the ".kxi" file through raw file settings, BMP, memory and animation
// outputs.
#include <atomic>
#include <cmath>
#include <limits>
#include <cstring>
#include <thread>
#include <vector>

#include "kx/kxbmp.h"
#include "kx/kxtask.h"
#include "kxtest.h"
#include "outtest.h"

namespace {

int64_t enable(void* out, int32_t type, const char* name, uint32_t clid) {
    return KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, type, reinterpret_cast<intptr_t>(name),
                       KxArgWord(clid));
}

std::vector<int32_t> storageTypes(void* out) {
    int32_t n = 0;
    KxGetAttrs(out, KxRAWOSETA_ChannelCount, &n, KxTAG_END);
    std::vector<int32_t> t(static_cast<size_t>(n), 0);
    KxGetAttrs(out, KxRAWOSETA_ChannelStorageTypes, t.data(), KxTAG_END);
    return t;
}

TEST_F(OutputTest, EnablingKeepsTheWidestStorageAndNumbersChannelsOfAClass) {
    void* out = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxTAG_END);
    struct Step {
        int32_t type;
        const char* name;
        uint32_t clid;
        std::vector<int32_t> types;
    } steps[] = {
        {KxTID_BYTE, "Color", 431, {4}}, {KxTID_WORD, "Color", 431, {3}},
        {KxTID_BYTE, "Color", 431, {3}}, {0, "Distance", KxCLID_ZCHANNEL, {3, 0}},
        {0, "Glow", 431, {3, 0, 0}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(enable(out, s.type, s.name, s.clid), reinterpret_cast<intptr_t>(out));
        std::vector<int32_t> want = s.types;
        std::vector<int32_t> got = storageTypes(out);
        ASSERT_EQ(got.size(), want.size()) << s.name;
        for (size_t i = 0; i < want.size(); i++) {
            if (want[i] != 0) {
                EXPECT_EQ(got[i], want[i]) << s.name << " entry " << i;
            } else {
                int32_t classDefault = 0;
                KxGetClassAttrs(i == 1 ? KxCLID_ZCHANNEL : 431, KxCHCA_StorageType, &classDefault, KxTAG_END);
                EXPECT_EQ(got[i], classDefault) << s.name << " takes its class's storage type";
            }
        }
    }
    // Two channels of one class are told apart by their numbers.
    auto* list = static_cast<KxList*>(nullptr);
    KxGetAttrs(out, KxRAWOSETA_ChannelList, &list, KxTAG_END);
    auto* color = reinterpret_cast<KxRawChannelEntry*>(list->head);
    auto* glow = reinterpret_cast<KxRawChannelEntry*>(color->node.succ->succ);
    EXPECT_EQ(color->number, 0);
    EXPECT_EQ(glow->number, 1);
    KxObjectDelete(out);
}

TEST_F(OutputTest, ANewChannelNeverSharesTheIdOfAnother) {
    void* out = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxTAG_END);
    enable(out, KxTID_FLOAT, "A", KxCLID_ALPHACHANNEL);
    enable(out, KxTID_FLOAT, "B", KxCLID_ALPHACHANNEL);
    KxSendMsgA3(out, KxRAWOSETM_DISABLECHANNEL, 0, 0, const_cast<char*>("A"));
    enable(out, KxTID_FLOAT, "C", KxCLID_ZCHANNEL);
    int32_t ids[2] = {-1, -1};
    KxGetAttrs(out, KxRAWOSETA_ChannelIndices, ids, KxTAG_END);
    EXPECT_NE(ids[0], ids[1]);
    // Selecting by the id of C makes C current, not B.
    KxSendMsgA3(out, KxOUTPM_SELECTCHANNEL, 0, 0, KxArgWord(ids[1]));
    int32_t id = -1;
    KxGetAttrs(out, KxOUTPA_ChannelId, &id, KxTAG_END);
    EXPECT_EQ(id, ids[1]);
    KxSendMsgA3(out, KxOUTPM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>("C"));
    KxGetAttrs(out, KxOUTPA_ChannelId, &id, KxTAG_END);
    EXPECT_EQ(id, ids[1]);
    // Removing the current channel leaves none current; its sign then reads 0.
    KxSendMsgA3(out, KxRAWOSETM_DISABLECHANNEL, 0, 0, const_cast<char*>("C"));
    int32_t sign = -1;
    KxGetAttrs(out, KxOUTPA_Signed, &sign, KxTAG_END);
    EXPECT_EQ(sign, 0);
    KxObjectDelete(out);
}

uint64_t be64(const std::string& s, size_t at) {
    uint64_t v = 0;
    for (size_t i = 0; i < 8; i++)
        v = v << 8 | uint8_t(s[at + i]);
    return v;
}

int32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; i++)
        v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return int32_t(v);
}

TEST_F(OutputTest, RawFileSettingsWriteTheKxiLayoutThatReadsBack) {
    void* out = KxObjectCreate(KxCLID_RAWFILESETTINGS, KxOUTPA_Width, 2, KxOUTPA_Height, 2, KxTAG_END);
    enable(out, KxTID_BYTE, "Color", KxCLID_COLORCHANNEL);
    enable(out, KxTID_BYTE, "Alpha", KxCLID_ALPHACHANNEL);
    enable(out, KxTID_FLOAT, "Distance", KxCLID_ZCHANNEL);
    for (auto [clid, name] :
         {std::pair{KxCLID_COLORCHANNEL, "Color"}, std::pair{KxCLID_ALPHACHANNEL, "Alpha"},
          std::pair{KxCLID_ZCHANNEL, "Distance"}})
        KxSendMsgA3(out, KxOUTPM_CHANNELIDENTITYBINDINGS, clid, 0, const_cast<char*>(name));
    std::string file = path("frame.kxi");
    KxSetAttrs(out, KxOUTPA_Path, file.c_str(), KxTAG_END);
    int32_t isFinal = 0;
    KxGetAttrs(out, KxOUTPA_IsFinal, &isFinal, KxTAG_END);
    EXPECT_EQ(isFinal, 1);
    void* smp = sample(2);
    ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, smp), 1);
    for (int y = 0; y < 2; y++) {
        double* c = values(smp, "Color");
        double* a = values(smp, "Alpha");
        double* z = values(smp, "Distance");
        for (int x = 0; x < 2; x++) {
            for (int k = 0; k < 3; k++)
                c[x * 3 + k] = 0.2 * ((x + y + k) % 6);
            a[x] = 0.2 * (y * 2 + x + 1);
            z[x] = 10.5 + y * 2 + x;
        }
        ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, y, 0, smp), 1);
    }
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr), 1);

    std::string s = readFile(file);
    ASSERT_GE(s.size(), size_t(43));
    EXPECT_EQ(s.substr(0, 4), "KxD8");
    uint64_t outer = be64(s, 4);
    EXPECT_TRUE(outer == 0 || outer == s.size() - 12) << "open, or completed to the file's end: " << outer;
    EXPECT_EQ(s.substr(12, 8), "KxRFRFHD");
    uint64_t header = be64(s, 20);
    EXPECT_EQ(le32(s, 28), 0);
    EXPECT_EQ(s[32], 0) << "little-endian numbers";
    EXPECT_EQ(uint8_t(s[33]) | uint8_t(s[34]) << 8, 4);
    EXPECT_EQ(le32(s, 35), 2);
    EXPECT_EQ(le32(s, 39), 2);
    size_t at = 43;
    struct Chunk {
        const char* name;
        int32_t norm, type, subCount;
        uint32_t clid;
    } chunks[] = {{"Color", 255, 4, 3, 431},
                  {"Alpha", 255, 4, 1, KxCLID_ALPHACHANNEL},
                  {"Distance", 1, 2, 1, KxCLID_ZCHANNEL}};
    for (const Chunk& c : chunks) {
        ASSERT_EQ(s.substr(at, 4), "RFCH") << c.name;
        uint64_t size = be64(s, at + 4);
        EXPECT_EQ(le32(s, at + 12), c.norm) << c.name;
        EXPECT_EQ(le32(s, at + 16), c.type) << c.name;
        EXPECT_EQ(le32(s, at + 20), c.subCount) << c.name;
        EXPECT_EQ(uint32_t(le32(s, at + 24)), c.clid) << c.name;
        EXPECT_EQ(std::string(s.c_str() + at + 29), c.name);
        at += 12 + size;
    }
    EXPECT_EQ(28 + header, at + ((at - 28) & 1))
        << "the header chunk holds the channel chunks and a pad byte";
    at = 28 + header;
    ASSERT_EQ(s.substr(at, 4), "RFBO");
    EXPECT_EQ(be64(s, at + 4), 48u) << "12 + 4 + 32 bytes of planes";
    const auto* body = reinterpret_cast<const uint8_t*>(s.data() + at + 12);
    EXPECT_EQ(body[0], 0);
    EXPECT_EQ(body[1], 51);
    EXPECT_EQ(body[2], 102);
    EXPECT_EQ(body[12], 51) << "Alpha follows Color";
    double z0 = 0;
    memcpy(&z0, body + 16, 8);
    EXPECT_EQ(z0, 10.5) << "Distance follows Alpha";

    // Read back through the format registry into a raw image with equal values.
    int32_t error = 0;
    void* reader = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, file.c_str(), KxDTFA_Mode, 0, KxRA_Error,
                                  &error, KxTAG_END);
    ASSERT_NE(reader, nullptr) << error;
    auto* raw =
        reinterpret_cast<void*>(KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_CREATERAWIMAGE, 0, 0, reader));
    ASSERT_NE(raw, nullptr);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) {
            std::vector<double> c = pixel(raw, "Color", x, y, 3);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(c[size_t(k)], 0.2 * ((x + y + k) % 6), 1e-12);
            EXPECT_NEAR(pixel(raw, "Alpha", x, y, 1)[0], 0.2 * (y * 2 + x + 1), 1e-12);
            EXPECT_EQ(pixel(raw, "Distance", x, y, 1)[0], 10.5 + y * 2 + x);
        }
    KxObjectDelete(raw);
    KxObjectDelete(reader);
    KxObjectDelete(out);

    // A file cut inside its planes loads nothing and says why.
    std::string cut = path("cut.kxi");
    writeFile(cut, s.substr(0, s.size() - 20));
    reader = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, cut.c_str(), KxDTFA_Mode, 0, KxRA_Error, &error,
                            KxTAG_END);
    if (reader) {
        ReportCapture capture;
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_CREATERAWIMAGE, 0, 0, reader), 0);
        EXPECT_FALSE(capture.text().empty());
        KxObjectDelete(reader);
    }
}

TEST_F(OutputTest, StoredChannelListRoundTripsAndDamageFails) {
    void* out = KxObjectCreate(KxCLID_RAWFILESETTINGS, KxTAG_END);
    enable(out, KxTID_WORD, "Color", 431);
    enable(out, KxTID_FLOAT, "Distance", KxCLID_ZCHANNEL);
    KxSendMsgA3(out, KxRAWOSETM_SETCHANNELFLAGS, reinterpret_cast<intptr_t>("Distance"), 0, KxArgWord(5));
    std::string name = path("raw.rec");
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    ASSERT_EQ(KxSendMsg(out, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 1);
    KxObjectDelete(f);
    KxObjectDelete(out);
    f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    void* back = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(f);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(storageTypes(back), std::vector<int32_t>({3, 2}));
    EXPECT_EQ(KxSendMsgA3(back, KxRAWOSETM_GETCHANNELFLAGS, 0, 0, const_cast<char*>("Distance")), 5);
    KxObjectDelete(back);

    std::string good = readFile(name);
    size_t first = good.find("Color") - 4; // the name length of the first channel record
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"name length 300", good.substr(0, first) + std::string("\x2c\x01\0\0", 4) + good.substr(first + 4)},
        {"negative name length",
         good.substr(0, first) + std::string("\xfe\xff\xff\xff", 4) + good.substr(first + 4)},
        {"cut in a record", good.substr(0, first + 12)},
        {"no end marker", good.substr(0, good.size() - 4)},
    };
    for (const Case& c : cases) {
        std::string bad = path("bad.rec");
        writeFile(bad, c.data);
        f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, bad.c_str(), KxFIA_Mode, "rb", KxTAG_END);
        ReportCapture capture;
        void* loaded = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
        std::string text = capture.text();
        KxObjectDelete(f);
        EXPECT_EQ(loaded, nullptr) << c.what;
        EXPECT_NE(text.find("damaged"), std::string::npos) << c.what << ": " << text;
        if (loaded) KxObjectDelete(loaded);
    }
}

TEST_F(OutputTest, BmpOutputHoldsColorTimes255) {
    ASSERT_EQ(KxRegisterBmpSettingsClass(app_), 1);
    std::string file = path("frame");
    void* out = KxObjectCreate(KxCLID_BMPSETTINGS, KxOUTPA_Path, file.c_str(), KxOUTPA_Width, 3,
                               KxOUTPA_Height, 2, KxTAG_END);
    void* second = KxObjectCreate(KxCLID_BMPSETTINGS, KxTAG_END);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(out)->name, "Windows BMP0");
    EXPECT_STREQ(static_cast<KxObjectHeader*>(second)->name, "Windows BMP1");
    KxObjectDelete(second);
    void* named = KxObjectCreate(KxCLID_BMPSETTINGS, KxRA_Name, "Final frame", KxTAG_END);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(named)->name, "Final frame") << "a name given by the caller wins";
    KxObjectDelete(named);
    KxSetAttrs(out, KxOUTPA_Path, file.c_str(), KxTAG_END); // the extension was set by the creation
    const char* stored = nullptr;
    KxGetAttrs(out, KxOUTPA_Path, &stored, KxTAG_END);
    EXPECT_EQ(std::string(stored), file + ".bmp");
    ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr), 1);
    void* smp = sample(3);
    ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, smp), 1);
    double* c = values(smp, "Color");
    for (int y = 0; y < 2; y++) {
        for (int i = 0; i < 9; i++)
            c[i] = 0.2 * ((i + y) % 6);
        EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_BUFFERFULL, y, 0, smp), 1);
    }
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr), 1);
    KxObjectDelete(out);

    int32_t error = 0;
    void* bmp = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, (file + ".bmp").c_str(), KxDTFA_Mode, 0,
                               KxRA_Error, &error, KxTAG_END);
    ASSERT_NE(bmp, nullptr) << error;
    ASSERT_NE(KxSendMsgA3(bmp, KxDTYPEM_BEGIN, 0, 0, nullptr), 0);
    for (int y = 0; y < 2; y++) {
        uint8_t row[9] = {};
        ASSERT_NE(KxSendMsgA3(bmp, KxDTYPEM_GETROWBYTE, y, 3, row), 0);
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(row[i], 51 * ((i + y) % 6)) << "row " << y << " value " << i;
    }
    KxSendMsgA3(bmp, KxDTYPEM_END, 0, 0, nullptr);
    KxObjectDelete(bmp);
}

TEST_F(OutputTest, RamOutputKeepsItsImageOnlyWhenAsked) {
    ASSERT_EQ(KxRegisterRamSettingsClass(app_), 1);
    for (int32_t keep : {0, 1}) {
        void* out = KxObjectCreate(KxCLID_RAMSETTINGS, KxOUTPA_Width, 2, KxOUTPA_Height, 1,
                                   KxOUTPA_KeepOutputObject, keep, KxTAG_END);
        KxSendMsgA3(out, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr);
        ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, sample(2)), 1);
        void* first = nullptr;
        KxGetAttrs(out, KxOUTPA_OutputObject, &first, KxTAG_END);
        KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr);
        void* after = nullptr;
        KxGetAttrs(out, KxOUTPA_OutputObject, &after, KxTAG_END);
        EXPECT_EQ(after, keep ? first : nullptr);
        ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, nullptr), 1);
        void* again = nullptr;
        KxGetAttrs(out, KxOUTPA_OutputObject, &again, KxTAG_END);
        if (keep) {
            EXPECT_EQ(again, first) << "a kept image is used again";
        }
        KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr);
        KxObjectDelete(out);
    }
}

TEST_F(OutputTest, CallbackOutputLockWaitsForTheRender) {
    ASSERT_EQ(KxRegisterRamSettingsWithCallbackClass(app_), 1);
    void* out =
        KxObjectCreate(KxCLID_RAMSETTINGSWITHCALLBACK, KxOUTPA_Width, 2, KxOUTPA_Height, 1, KxTAG_END);
    KxSendMsgA3(out, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr);
    std::atomic<bool> rendering{true}, started{false}, sawRendering{true};
    ASSERT_EQ(KxSendMsgA3(out, KxOUTPM_BEGIN, 0, 0, nullptr), 1);
    std::thread reader([&] {
        started = true;
        KxSendMsgA3(out, KxCLBOSETM_LOCK, 0, 0, nullptr);
        sawRendering = rendering.load();
        KxSendMsgA3(out, KxCLBOSETM_UNLOCK, 0, 0, nullptr);
    });
    while (!started)
        std::this_thread::yield();
    rendering = false;
    EXPECT_EQ(KxSendMsgA3(out, KxOUTPM_END, 0, 0, nullptr), 1);
    reader.join();
    EXPECT_FALSE(sawRendering) << "the lock was taken while the render held it";
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(out, KxRM_COPY, 1, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    KxObjectDelete(copy); // a lock of its own
    KxObjectDelete(out);
}

TEST_F(OutputTest, AnimationFrameIsKeptUntilAnObjectComes) {
    ASSERT_EQ(KxRegisterAnimOutputSettingsClass(app_), 1);
    void* out = KxObjectCreate(KxCLID_ANIMOUTPUTSETTINGS, KxANIMOSETA_Frame, 7, KxTAG_END);
    int32_t frame = 0, disabled = 0, isFinal = 0;
    KxGetAttrs(out, KxANIMOSETA_Frame, &frame, KxOUTPA_DisableCommand, &disabled, KxOUTPA_IsFinal, &isFinal,
               KxTAG_END);
    EXPECT_EQ(frame, 7);
    EXPECT_EQ(disabled, 1);
    EXPECT_EQ(isFinal, 1);
    EXPECT_EQ(KxSendMsgA3(out, KxANIMOSETM_BEGINFRAME, 0, 0, nullptr), reinterpret_cast<intptr_t>(out));
    EXPECT_EQ(KxSendMsgA3(out, KxANIMOSETM_ENDFRAME, 0, 0, nullptr), 1);
    KxObjectDelete(out);
}

} // namespace

namespace {

// A scaler feeding one raw image of doubles; rows of a 4 x 4 render hold x + 10 y in every component.
struct ScaleCase {
    double factor;
    int32_t childSize;
    double (*expected)(int32_t x, int32_t y);
};

TEST_F(OutputTest, ScalerAveragesCopiesOrRepeatsRows) {
    ASSERT_EQ(KxRegisterOutputScalerClass(app_), 1);
    const ScaleCase cases[] = {
        {0.5, 2, [](int32_t x, int32_t y) { return (2 * x + 0.5) + 10 * (2 * y + 0.5); }},
        {1.0, 4, [](int32_t x, int32_t y) { return double(x) + 10 * y; }},
        {2.0, 8, [](int32_t x, int32_t y) { return double(x / 2) + 10 * (y / 2); }},
    };
    for (const ScaleCase& c : cases) {
        void* scaler = KxObjectCreate(KxCLID_OUTPUTSCALER, KxOUTSCLA_WScale, &c.factor, KxOUTSCLA_HScale,
                                      &c.factor, KxTAG_END);
        void* child = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_KeepOutputObject, 1, KxTAG_END);
        enable(child, KxTID_FLOAT, "Color", KxCLID_COLORCHANNEL);
        KxSendMsgA3(child, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_COLORCHANNEL, 0,
                    const_cast<char*>("Color"));
        KxSendMsgA3(scaler, KxOUTSCLM_INSERT, 0, 0, child);
        KxSetAttrs(scaler, KxOUTPA_Width, 4, KxOUTPA_Height, 4, KxTAG_END);
        int32_t cw = 0, ch = 0, back = 0;
        KxGetAttrs(child, KxOUTPA_Width, &cw, KxOUTPA_Height, &ch, KxTAG_END);
        KxGetAttrs(scaler, KxOUTPA_Height, &back, KxTAG_END);
        EXPECT_EQ(cw, c.childSize) << c.factor;
        EXPECT_EQ(ch, c.childSize) << c.factor;
        EXPECT_EQ(back, 4) << c.factor;
        void* smp = sample(4);
        ASSERT_EQ(KxSendMsgA3(scaler, KxOUTPM_BEGIN, 0, 0, smp), 1) << c.factor;
        double* v = values(smp, "Color");
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 4; x++)
                for (int k = 0; k < 3; k++)
                    v[x * 3 + k] = x + 10 * y;
            ASSERT_EQ(KxSendMsgA3(scaler, KxOUTPM_BUFFERFULL, y, 0, smp), 1) << c.factor << " row " << y;
        }
        void* raw = outputObjectOf(child);
        ASSERT_NE(raw, nullptr);
        for (int32_t y = 0; y < c.childSize; y++)
            for (int32_t x = 0; x < c.childSize; x++)
                EXPECT_DOUBLE_EQ(pixel(raw, "Color", x, y, 3)[1], c.expected(x, y))
                    << "factor " << c.factor << " x " << x << " y " << y;
        EXPECT_EQ(KxSendMsgA3(scaler, KxOUTPM_END, 0, 0, nullptr), 1);
        KxObjectDelete(scaler);
    }
}

TEST_F(OutputTest, ScalerRefusesFactorsThatAreNotAboveZero) {
    ASSERT_EQ(KxRegisterOutputScalerClass(app_), 1);
    void* scaler = KxObjectCreate(KxCLID_OUTPUTSCALER, KxTAG_END);
    for (double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        ReportCapture capture;
        KxSetAttrs(scaler, KxOUTSCLA_WScale, &bad, KxOUTSCLA_HScale, &bad, KxTAG_END);
        double w = 0, h = 0;
        KxGetAttrs(scaler, KxOUTSCLA_WScale, &w, KxOUTSCLA_HScale, &h, KxTAG_END);
        EXPECT_EQ(w, 1.0) << bad;
        EXPECT_EQ(h, 1.0) << bad;
        EXPECT_NE(capture.text().find("refused"), std::string::npos) << bad;
    }
    // A stored scaler with a bad factor is not loaded.
    double half = 0.5;
    KxSetAttrs(scaler, KxOUTSCLA_WScale, &half, KxTAG_END);
    std::string name = path("scaler.rec");
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    ASSERT_EQ(KxSendMsg(scaler, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END), 1);
    KxObjectDelete(f);
    KxObjectDelete(scaler);
    std::string data = readFile(name);
    double zero = 0;
    data.replace(data.size() - 16, 8, reinterpret_cast<const char*>(&zero), 8);
    writeFile(name, data);
    f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    ReportCapture capture;
    EXPECT_EQ(KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END), nullptr);
    KxObjectDelete(f);
}

} // namespace

namespace {

TEST_F(OutputTest, ScalerClosesAnOddLastBoxWithTheRowAndPixelBeforeIt) {
    ASSERT_EQ(KxRegisterOutputScalerClass(app_), 1);
    double half = 0.5;
    void* scaler =
        KxObjectCreate(KxCLID_OUTPUTSCALER, KxOUTSCLA_WScale, &half, KxOUTSCLA_HScale, &half, KxTAG_END);
    void* child = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_KeepOutputObject, 1, KxTAG_END);
    enable(child, KxTID_FLOAT, "Alpha", KxCLID_ALPHACHANNEL);
    KxSendMsgA3(child, KxOUTPM_CHANNELIDENTITYBINDINGS, KxCLID_ALPHACHANNEL, 0, const_cast<char*>("Alpha"));
    KxSendMsgA3(scaler, KxOUTSCLM_INSERT, 0, 0, child);
    KxSetAttrs(scaler, KxOUTPA_Width, 101, KxOUTPA_Height, 101, KxTAG_END);
    int32_t cw = 0, ch = 0, back = 0;
    KxGetAttrs(child, KxOUTPA_Width, &cw, KxOUTPA_Height, &ch, KxTAG_END);
    KxGetAttrs(scaler, KxOUTPA_Height, &back, KxTAG_END);
    EXPECT_EQ(cw, 51);
    EXPECT_EQ(ch, 51);
    EXPECT_EQ(back, 102) << "51 child rows read back at the factor";
    void* smp = sample(101);
    ASSERT_EQ(KxSendMsgA3(scaler, KxOUTPM_BEGIN, 0, 0, smp), 1);
    double* v = values(smp, "Alpha");
    for (int y = 0; y < 101; y++) {
        for (int x = 0; x < 101; x++)
            v[x] = x + 1000.0 * y;
        ASSERT_EQ(KxSendMsgA3(scaler, KxOUTPM_BUFFERFULL, y, 0, smp), 1);
    }
    void* raw = outputObjectOf(child);
    struct Probe {
        int32_t x, y;
        double want;
    } probes[] = {
        {0, 0, 0.5 + 500},     {49, 49, 98.5 + 98500},  {50, 10, 98.5 + 20500}, // pixel 50 repeats 49
        {3, 50, 6.5 + 100000}, {50, 50, 98.5 + 100000},
    };
    for (const Probe& p : probes)
        EXPECT_DOUBLE_EQ(pixel(raw, "Alpha", p.x, p.y, 1)[0], p.want) << p.x << ", " << p.y;
    KxSendMsgA3(scaler, KxOUTPM_END, 0, 0, nullptr);
    // Removing an output that is no child releases nothing.
    void* stranger = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(scaler, KxOUTSCLM_REMOVE, 0, 0, stranger), 0);
    KxObjectDelete(stranger);
    KxObjectDelete(scaler);
}

} // namespace

namespace {

// The output classes as their registrations make them: id, name, superclass, stored-record version.
TEST_F(OutputTest, OutputClassTableMatchesTheRegistrations) {
    struct Row {
        int32_t (*registration)(KxApp*);
        uint32_t clid;
        const char* name;
        int32_t super;
        int32_t version; // 0: none given
    } rows[] = {
        {KxRegisterOutputClass, 548, "kxoutput", 6, 3},
        {KxRegisterRawOutputSettingsClass, 757, "kxoraw", 548, 3},
        {KxRegisterRawImageSettingsClass, 556, "kxorawim", 757, 0},
        {KxRegisterRawFileSettingsClass, 581, "kxorawfi", 757, 0},
        {KxRegisterBmpSettingsClass, 549, "kxobmp", 548, 0},
        {KxRegisterRamSettingsClass, 135, "kxoram", 548, 0},
        {KxRegisterRamSettingsWithCallbackClass, 257, "kxclbset", 135, 0},
        {KxRegisterAnimOutputSettingsClass, 569, "kxoanim", 548, 0},
        {KxRegisterOutputScalerClass, 1536, "kxoscaler", 548, 0},
        {KxRegisterWndSettingsClass, 555, "kxownd", 548, 0},
        {KxRegisterRawSocketOutputSettingsClass, 756, "kxorawso", 757, 0},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(r.registration(app_), 1) << r.name;
        EXPECT_EQ(r.registration(app_), 1) << r.name << " registers once";
        const char* name = nullptr;
        const char* vendor = nullptr;
        int32_t super = 0, version = 0;
        KxGetClassAttrs(r.clid, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Version, &version,
                        KxRCA_Vendor, &vendor, KxTAG_END);
        EXPECT_STREQ(name, r.name);
        EXPECT_EQ(super, r.super) << r.name;
        EXPECT_STREQ(vendor, "Quendrel") << r.name;
        if (r.version) {
            EXPECT_EQ(version, r.version) << r.name;
        }
    }
}

} // namespace
