// The native raw image file: writing, reading back in any order, old layouts and crafted files.
#include <cstring>

#include "filetest.h"
#include "kx/kxiff.h"

namespace {

class RawFileTest : public FileTypeTest {
  protected:
    // Writes a 4 x 2 file with a colour channel (3 bytes) and a depth channel (double).
    void writeSample(const std::string& name) {
        void* f = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, 4,
                                 KxDTYPEA_Height, 2, KxTAG_END);
        ASSERT_NE(f, nullptr);
        KxSendMsg3(f, KxCHSETM_ADDCHANNEL, 0, 100, KxDTYPEA_ChannelType, KxTID_BYTE, KxDTYPEA_SubCount, 3,
                   KxCHSETA_Name, "colour", KxTAG_END);
        KxSendMsg3(f, KxCHSETM_ADDCHANNEL, 1, 200, KxDTYPEA_ChannelType, KxTID_FLOAT, KxDTYPEA_SubCount, 1,
                   KxCHSETA_Name, "depth", KxTAG_END);
        ASSERT_NE(KxSendMsg(f, KxDTYPEM_BEGIN, KxTAG_END), 0);
        KxSendMsgA3(f, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>("depth"));
        for (int y = 1; y >= 0; y--) {
            double row[4] = {y + 0.1, y + 0.2, y + 0.3, y + 0.4};
            EXPECT_EQ(KxSendMsgA3(f, KxDTYPEM_SETROWRAW, y, 0, row), 1);
        }
        KxSendMsgA3(f, KxCHSETM_SELECTCHANNEL, 0, 0, KxArgWord(100));
        for (int y = 0; y < 2; y++) {
            uint8_t row[12];
            for (int i = 0; i < 12; i++)
                row[i] = uint8_t(y * 12 + i);
            EXPECT_EQ(KxSendMsgA3(f, KxDTYPEM_SETROWRAW, y, 0, row), 1);
        }
        KxSendMsg(f, KxDTYPEM_END, KxTAG_END);
        EXPECT_FALSE(std::filesystem::exists(name)) << "the target appears only when the file is complete";
        KxObjectDelete(f);
        EXPECT_TRUE(std::filesystem::exists(name));
    }
    void* open(const std::string& name, int32_t* error) {
        return KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 0, KxRA_Error, error,
                              KxTAG_END);
    }
};

TEST_F(RawFileTest, WrittenFileReadsBackInAnyRowOrder) {
    std::string name = path("sample.kxi");
    writeSample(name);
    int32_t error = -1;
    void* f = open(name, &error);
    ASSERT_NE(f, nullptr);
    int32_t e = -1, count = 0, w = 0, h = 0;
    KxGetAttrs(f, KxRA_Error, &e, KxCHSETA_Count, &count, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    EXPECT_EQ(e, 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    uint32_t ids[2];
    int32_t numbers[2];
    char* names[2];
    KxGetAttrs(f, KxCHSETA_ClassIds, ids, KxCHSETA_Numbers, numbers, KxCHSETA_Names, names, KxTAG_END);
    EXPECT_EQ(ids[0], 100u);
    EXPECT_EQ(ids[1], 200u);
    EXPECT_EQ(numbers[1], 1);
    EXPECT_STREQ(names[0], "colour");
    EXPECT_STREQ(names[1], "depth");
    uint32_t cur = 0;
    KxGetAttrs(f, KxCHSETA_CurrentClassId, &cur, KxTAG_END);
    EXPECT_EQ(cur, 100u) << "the first channel is current after creation";
    ASSERT_NE(KxSendMsg(f, KxDTYPEM_BEGIN, KxTAG_END), 0);
    uint8_t colour[12];
    ASSERT_EQ(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, 1, 0, colour), 1);
    EXPECT_EQ(colour[0], 12);
    EXPECT_EQ(colour[11], 23);
    KxSendMsgA3(f, KxCHSETM_SELECTCHANNEL, 1, 0, KxArgWord(200));
    int32_t type = 0, sgn = -1, norm = 0;
    KxGetAttrs(f, KxDTYPEA_ChannelType, &type, KxDTYPEA_Signed, &sgn, KxDTYPEA_NormValue, &norm, KxTAG_END);
    EXPECT_EQ(type, KxTID_FLOAT);
    EXPECT_EQ(sgn, 1);
    EXPECT_EQ(norm, 1);
    double depth[4];
    ASSERT_EQ(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, 1, 0, depth), 1);
    EXPECT_EQ(depth[3], 1.4);
    ASSERT_EQ(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, 0, 0, depth), 1);
    EXPECT_EQ(depth[0], 0.1);
    // Typed rows are converted by the base class.
    uint8_t bytes[16];
    ASSERT_EQ(KxSendMsgA3(f, KxDTYPEM_GETROWBYTE, 0, 4, bytes), 1);
    EXPECT_EQ(bytes[4], 51);
    EXPECT_EQ(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, 2, 0, depth), 0) << "rows outside the image answer 0";
    EXPECT_EQ(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, -1, 0, depth), 0);
    KxSendMsg(f, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(f);
}

TEST_F(RawFileTest, BodyHoldsTheChannelsOneAfterAnother) {
    std::string name = path("layout.kxi");
    writeSample(name);
    std::vector<uint8_t> bytes = readAll(name);
    ASSERT_GT(bytes.size(), 4u * 2 * 3 + 4 * 2 * 8);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KxD8");
    uint64_t outer = 0;
    for (int i = 4; i < 12; i++)
        outer = outer << 8 | bytes[i];
    EXPECT_EQ(outer, bytes.size() - 12) << "the outer chunk size is completed";
    // The body is the last 24 + 64 bytes: colour bytes then depth doubles.
    size_t body = bytes.size() - (24 + 64);
    EXPECT_EQ(std::string(bytes.begin() + long(body) - 12, bytes.begin() + long(body) - 8), "RFBO");
    EXPECT_EQ(bytes[body + 23], 23);
    double first;
    memcpy(&first, &bytes[body + 24], 8);
    EXPECT_EQ(first, 0.1);
    // An outer chunk left at size 0 ("to the end of the file") reads the same.
    for (int i = 4; i < 12; i++)
        bytes[size_t(i)] = 0;
    writeAll(name, bytes);
    int32_t error = 0;
    void* f = open(name, &error);
    ASSERT_NE(f, nullptr) << error;
    KxSendMsg(f, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t colour[12];
    EXPECT_EQ(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, 1, 0, colour), 1);
    EXPECT_EQ(colour[11], 23);
    KxObjectDelete(f);
}

TEST_F(RawFileTest, CopiesAndWindowsOfARawImageRoundTrip) {
    // A raw image window into larger storage, with KeepImage, written through typed rows and read back.
    void* img = KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, 3, KxDTYPEA_Height, 2, KxDTYPEA_TotalWidth, 5,
                               KxDTYPEA_TotalHeight, 4, KxDTYPEA_OffsetX, 1, KxDTYPEA_OffsetY, 2, KxRAWIA_KeepImage, 1,
                               KxRAWIA_ShareImageData, 1, KxTAG_END);
    KxSendMsg3(img, KxCHSETM_ADDCHANNEL, 0, 1, KxDTYPEA_ChannelType, KxTID_BYTE, KxDTYPEA_SubCount, 4, KxCHSETA_Name,
               "rgba", KxTAG_END);
    KxSendMsg3(img, KxCHSETM_ADDCHANNEL, 1, 2, KxDTYPEA_ChannelType, KxTID_INT, KxDTYPEA_SubCount, 1, KxCHSETA_Name,
               "id", KxTAG_END);
    ASSERT_EQ(KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END), 1);
    for (int y = 0; y < 2; y++) {
        uint8_t rgba[12];
        int32_t ids[3];
        for (int i = 0; i < 12; i++)
            rgba[i] = uint8_t(17 * y + i);
        for (int i = 0; i < 3; i++)
            ids[i] = -1000 * (y + 1) - i;
        KxSendMsgA3(img, KxCHSETM_SELECTCHANNEL, 0, 0, KxArgWord(1));
        KxSendMsgA3(img, KxDTYPEM_SETROWRAW, y, 0, rgba);
        KxSendMsgA3(img, KxCHSETM_SELECTCHANNEL, 1, 0, KxArgWord(2));
        KxSendMsgA3(img, KxDTYPEM_SETROWRAW, y, 0, ids);
    }
    void* shared = reinterpret_cast<void*>(KxSendMsgA3(img, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(shared, nullptr);
    std::string name = path("window.kxi");
    void* f = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, 3,
                             KxDTYPEA_Height, 2, KxTAG_END);
    ASSERT_EQ(KxSendMsgA3(shared, KxCHSETM_DESCRIBECHANNELS, reinterpret_cast<intptr_t>(f), 0,
                          KxArgWord(KxCHSETM_ADDCHANNEL)),
              1);
    KxSendMsg(f, KxDTYPEM_BEGIN, KxTAG_END);
    for (uint32_t clid : {1u, 2u}) {
        KxSendMsgA3(shared, KxCHSETM_SELECTCHANNEL, clid - 1, 0, KxArgWord(clid));
        KxSendMsgA3(f, KxCHSETM_SELECTCHANNEL, clid - 1, 0, KxArgWord(clid));
        for (int y = 0; y < 2; y++) {
            uint8_t row[16];
            KxSendMsgA3(shared, KxDTYPEM_GETROWRAW, y, 0, row);
            EXPECT_EQ(KxSendMsgA3(f, KxDTYPEM_SETROWRAW, y, 0, row), 1);
        }
    }
    KxSendMsg(f, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(f);
    KxObjectDelete(shared);
    int32_t error = 0;
    void* r = open(name, &error);
    ASSERT_NE(r, nullptr);
    KxSendMsg(r, KxDTYPEM_BEGIN, KxTAG_END);
    for (uint32_t clid : {1u, 2u})
        for (int y : {1, 0}) {
            uint8_t a[16] = {}, b[16] = {};
            KxSendMsgA3(img, KxCHSETM_SELECTCHANNEL, clid - 1, 0, KxArgWord(clid));
            KxSendMsgA3(r, KxCHSETM_SELECTCHANNEL, clid - 1, 0, KxArgWord(clid));
            KxSendMsgA3(img, KxDTYPEM_GETROWRAW, y, 0, a);
            ASSERT_EQ(KxSendMsgA3(r, KxDTYPEM_GETROWRAW, y, 0, b), 1);
            EXPECT_EQ(memcmp(a, b, clid == 1 ? 12 : 12), 0) << clid << " row " << y;
        }
    int32_t type = 0;
    KxGetAttrs(r, KxDTYPEA_ChannelType, &type, KxTAG_END);
    EXPECT_EQ(type, KxTID_INT);
    KxObjectDelete(r);
    KxObjectDelete(img);
}

TEST_F(RawFileTest, IllegalChannelTypeBecomesBytes) {
    std::string name = path("illegal.kxi");
    void* f = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, 1,
                             KxDTYPEA_Height, 1, KxTAG_END);
    EXPECT_EQ(KxSendMsg3(f, KxCHSETM_ADDCHANNEL, 0, 1, KxDTYPEA_ChannelType, 7, KxDTYPEA_SubCount, 1, KxCHSETA_Name,
                         "odd", KxTAG_END),
              1);
    EXPECT_TRUE(reported("Illegal ChannelType 7 for odd"));
    int32_t type = 0;
    KxGetAttrs(f, KxDTYPEA_ChannelType, &type, KxTAG_END);
    EXPECT_EQ(type, KxTID_BYTE);
    uint8_t row[1];
    KxSendMsgA3(f, KxCHSETM_REMOVECHANNEL, 0, 0, KxArgWord(1));
    EXPECT_EQ(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, 0, 0, row), 0);
    KxObjectDelete(f);
    EXPECT_FALSE(std::filesystem::exists(name)) << "an unfinished file does not replace the target";
}

// Builds a file by hand: big-endian chunk sizes, values in the given order.
struct KxiBuilder {
    std::vector<uint8_t> out;
    bool big = false;
    std::vector<size_t> open;
    bool large = true;
    void id(const char* s) { out.insert(out.end(), s, s + 4); }
    void begin(const char* s) {
        id(s);
        open.push_back(out.size());
        out.insert(out.end(), large ? 8 : 4, 0);
    }
    void end() {
        size_t at = open.back();
        open.pop_back();
        size_t width = large ? 8 : 4;
        uint64_t size = out.size() - at - width;
        if (size & 1) {
            out.push_back(0);
            size++;
        }
        for (size_t i = 0; i < width; i++)
            out[at + i] = uint8_t(size >> (8 * (width - 1 - i)));
    }
    void value(uint64_t v, int n) {
        for (int i = 0; i < n; i++)
            out.push_back(uint8_t(big ? v >> (8 * (n - 1 - i)) : v >> (8 * i)));
    }
    void text(const char* s) { out.insert(out.end(), s, s + strlen(s) + 1); }
};

TEST_F(RawFileTest, OldAndBigEndianLayoutsAreRead) {
    struct Case {
        bool big, oldHeader, formChunk;
        int version;
    } cases[] = {{true, false, false, 4}, {false, true, false, 2}, {false, true, true, 1}, {false, true, false, 0}};
    for (const Case& c : cases) {
        KxiBuilder b;
        b.big = c.big;
        b.large = !c.formChunk;
        b.begin(c.formChunk ? "FORM" : "KxD8");
        b.id("KxRF");
        b.begin("RFHD");
        if (c.oldHeader) {
            b.value(2, 4);
            b.value(1, 4);
            b.value(uint64_t(c.version), 4);
        } else {
            b.value(0, 4);
            b.value(c.big ? 1 : 0, 1);
            b.value(uint64_t(c.version), 2);
            b.value(2, 4);
            b.value(1, 4);
        }
        const int32_t types[2] = {KxTID_WORD, KxTID_INT};
        for (int k = 0; k < 2; k++) {
            b.begin("RFCH");
            b.value(c.version == 0 ? 12345 : 100 + k, 4);
            b.value(uint64_t(types[k]), 4);
            b.value(k ? 1 : 2, 4);
            b.value(uint64_t(50 + k), 4);
            if (c.version >= 3) b.value(1, 1);
            if (c.version < 2 && k == 0) {
                b.value(7, 4);
                b.value(7, 4);
            }
            b.text(k ? "int" : "word");
            b.end();
        }
        b.end();
        b.begin("RFBO");
        for (int i = 0; i < 4; i++)
            b.value(uint64_t(1000 + i), 2);
        b.value(0xfffffffeu, 4);
        b.value(7, 4);
        b.end();
        b.end();
        std::string name = path("old.kxi");
        writeAll(name, b.out);
        int32_t error = 0;
        void* f = open(name, &error);
        ASSERT_NE(f, nullptr) << c.version << " error " << error;
        int32_t sgn = -1, norm = 0, w = 0;
        KxGetAttrs(f, KxDTYPEA_Signed, &sgn, KxDTYPEA_NormValue, &norm, KxDTYPEA_Width, &w, KxTAG_END);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(sgn, c.version >= 3 ? 1 : 0) << "words are unsigned in old files";
        EXPECT_EQ(norm, c.version == 0 ? 4095 : 100);
        KxSendMsg(f, KxDTYPEM_BEGIN, KxTAG_END);
        uint16_t words[4];
        ASSERT_EQ(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, 0, 0, words), 1);
        EXPECT_EQ(words[3], 1003);
        KxSendMsgA3(f, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>("int"));
        KxGetAttrs(f, KxDTYPEA_Signed, &sgn, KxTAG_END);
        EXPECT_EQ(sgn, 1);
        int32_t ints[2];
        ASSERT_EQ(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, 0, 0, ints), 1);
        EXPECT_EQ(ints[0], -2);
        EXPECT_EQ(ints[1], 7);
        KxObjectDelete(f);
    }
}

TEST_F(RawFileTest, CraftedAndTruncatedFilesAreRefused) {
    std::string good = path("good.kxi");
    writeSample(good);
    std::vector<uint8_t> bytes = readAll(good);
    std::string bad = path("bad.kxi");
    // Every truncation of a valid file is refused or reads only what it holds.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        writeAll(bad, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        int32_t error = 0;
        {
            ReportCapture log;
            void* f = open(bad, &error);
            EXPECT_EQ(f, nullptr) << "cut at " << cut;
            if (f) KxObjectDelete(f);
        }
        EXPECT_NE(error, 0);
    }
    // A header whose sizes need more than the body holds.
    struct Patch {
        const char* what;
        uint32_t width, subCount;
    } patches[] = {{"huge width", 0x7fffffff, 3}, {"no sub-channels", 4, 0}, {"huge sub-channels", 4, 0x7fffffff}};
    for (const Patch& p : patches) {
        KxiBuilder b;
        b.begin("KxD8");
        b.id("KxRF");
        b.begin("RFHD");
        b.value(0, 4);
        b.value(0, 1);
        b.value(4, 2);
        b.value(p.width, 4);
        b.value(0x7fffffff, 4);
        b.begin("RFCH");
        b.value(255, 4);
        b.value(4, 4);
        b.value(p.subCount, 4);
        b.value(1, 4);
        b.value(0, 1);
        b.text("c");
        b.end();
        b.end();
        b.begin("RFBO");
        b.value(0, 8);
        b.end();
        b.end();
        writeAll(bad, b.out);
        int32_t error = 0;
        reports_.clear();
        void* f = open(bad, &error);
        EXPECT_EQ(f, nullptr) << p.what;
        EXPECT_EQ(error, KxIFFERR_Corrupted) << p.what;
        EXPECT_TRUE(reported("file is corrupted")) << p.what;
    }
    // A name without its terminator inside the channel chunk.
    KxiBuilder b;
    b.begin("KxD8");
    b.id("KxRF");
    b.begin("RFHD");
    b.value(0, 4);
    b.value(0, 1);
    b.value(4, 2);
    b.value(1, 4);
    b.value(1, 4);
    b.begin("RFCH");
    b.value(255, 4);
    b.value(4, 4);
    b.value(1, 4);
    b.value(1, 4);
    b.value(0, 1);
    b.out.insert(b.out.end(), 300, 'a');
    b.end();
    b.end();
    b.end();
    writeAll(bad, b.out);
    int32_t error = 0;
    EXPECT_EQ(open(bad, &error), nullptr);
    EXPECT_EQ(error, KxIFFERR_Corrupted);
    // Another form type.
    KxiBuilder other;
    other.begin("KxD8");
    other.id("ABCD");
    other.end();
    writeAll(bad, other.out);
    EXPECT_EQ(open(bad, &error), nullptr);
    EXPECT_EQ(error, KxIFFERR_NotV4);
}
TEST_F(RawFileTest, UnnamedChannelsAndRepeatedNames) {
    std::string name = path("unnamed.kxi");
    void* w = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, 1,
                             KxDTYPEA_Height, 1, KxTAG_END);
    KxSendMsg3(w, KxCHSETM_ADDCHANNEL, 0, 1, KxDTYPEA_ChannelType, KxTID_BYTE, KxDTYPEA_SubCount, 1, KxTAG_END);
    KxSendMsg3(w, KxCHSETM_ADDCHANNEL, 1, 2, KxDTYPEA_ChannelType, KxTID_BYTE, KxDTYPEA_SubCount, 1, KxCHSETA_Name, "",
               KxTAG_END);
    int32_t count = 0;
    KxGetAttrs(w, KxCHSETA_Count, &count, KxTAG_END);
    EXPECT_EQ(count, 2) << "an empty name is no name";
    KxSendMsg(w, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t one = 1, two = 2;
    KxSendMsgA3(w, KxDTYPEM_SETROWRAW, 0, 0, &one);
    KxSendMsgA3(w, KxCHSETM_SELECTCHANNEL, 1, 0, KxArgWord(2));
    KxSendMsgA3(w, KxDTYPEM_SETROWRAW, 0, 0, &two);
    KxSendMsg(w, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(w);
    int32_t error = 0;
    void* r = open(name, &error);
    ASSERT_NE(r, nullptr);
    KxGetAttrs(r, KxCHSETA_Count, &count, KxTAG_END);
    EXPECT_EQ(count, 2);
    KxSendMsg(r, KxDTYPEM_BEGIN, KxTAG_END);
    KxSendMsgA3(r, KxCHSETM_SELECTCHANNEL, 1, 0, KxArgWord(2));
    uint8_t got = 0;
    EXPECT_EQ(KxSendMsgA3(r, KxDTYPEM_GETROWRAW, 0, 0, &got), 1);
    EXPECT_EQ(got, 2);
    KxObjectDelete(r);
    // A file naming two channels alike would lay its body out differently: refused.
    KxiBuilder b;
    b.begin("KxD8");
    b.id("KxRF");
    b.begin("RFHD");
    b.value(0, 4);
    b.value(0, 1);
    b.value(4, 2);
    b.value(1, 4);
    b.value(1, 4);
    for (int k = 0; k < 2; k++) {
        b.begin("RFCH");
        b.value(255, 4);
        b.value(4, 4);
        b.value(1, 4);
        b.value(uint64_t(k), 4);
        b.value(0, 1);
        b.text("same");
        b.end();
    }
    b.end();
    b.begin("RFBO");
    b.value(0x0201, 2);
    b.end();
    b.end();
    writeAll(name, b.out);
    EXPECT_EQ(open(name, &error), nullptr);
    EXPECT_EQ(error, KxIFFERR_Corrupted);
}
} // namespace
