// BMP files: every depth and run-length coding read, 24-bit writes read back, crafted files refused.
#include <cstring>

#include "filetest.h"
#include "kx/kxbmp.h"

namespace {

// A BMP made by hand: headers, palette (blue, green, red, unused) and pixel bytes.
struct BmpBuilder {
    int32_t width = 4, height = 2, bits = 24, compression = 0, headerSize = 40;
    std::vector<uint8_t> palette; // already in file order
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out = {'B', 'M'};
        auto put = [&](uint32_t v, int n) {
            for (int i = 0; i < n; i++)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        uint32_t offset = 14 + uint32_t(headerSize) + uint32_t(palette.size());
        put(offset + uint32_t(pixels.size()), 4);
        put(0, 4);
        put(offset, 4);
        put(uint32_t(headerSize), 4);
        if (headerSize == 40) {
            put(uint32_t(width), 4);
            put(uint32_t(height), 4);
            put(1, 2);
            put(uint32_t(bits), 2);
            put(uint32_t(compression), 4);
            for (int i = 0; i < 5; i++)
                put(0, 4);
        } else {
            put(uint32_t(width), 2);
            put(uint32_t(height), 2);
            put(1, 2);
            put(uint32_t(bits), 2);
        }
        out.insert(out.end(), palette.begin(), palette.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

// A palette whose entry i is red i, green 2i, blue 3i (bytes blue, green, red, unused).
std::vector<uint8_t> rampPalette(int entries, int entrySize) {
    std::vector<uint8_t> p;
    for (int i = 0; i < entries; i++) {
        p.push_back(uint8_t(3 * i));
        p.push_back(uint8_t(2 * i));
        p.push_back(uint8_t(i));
        if (entrySize == 4) p.push_back(0);
    }
    return p;
}

class BmpTest : public FileTypeTest {
  protected:
    void SetUp() override {
        FileTypeTest::SetUp();
        ASSERT_EQ(KxRegisterBmpClass(app_), 1);
    }
    // Reads every row as bytes of red, green, blue; empty when the file is refused.
    std::vector<std::vector<uint8_t>> readRows(const std::vector<uint8_t>& bytes, int32_t* error = nullptr) {
        std::string name = path("t.bmp");
        writeAll(name, bytes);
        int32_t e = 0;
        void* img = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, name.c_str(), KxRA_Error, &e, KxTAG_END);
        if (error) *error = e;
        if (!img) return {};
        int32_t w = 0, h = 0;
        KxGetAttrs(img, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
        std::vector<std::vector<uint8_t>> rows;
        if (KxSendMsg(img, KxDTYPEM_BEGIN, KxTAG_END))
            for (int y = 0; y < h; y++) {
                std::vector<uint8_t> row(size_t(w) * 3, 0xee);
                EXPECT_NE(KxSendMsgA3(img, KxDTYPEM_GETROWBYTE, y, 3, row.data()), 0) << y;
                rows.push_back(row);
            }
        KxSendMsg(img, KxDTYPEM_END, KxTAG_END);
        KxObjectDelete(img);
        return rows;
    }
};

TEST_F(BmpTest, EveryDepthReads) {
    struct Case {
        int32_t bits, headerSize;
        std::vector<uint8_t> pixels; // bottom line first, two lines of a 4-pixel image
        std::vector<uint8_t> top;    // red, green, blue of the top row's first two pixels
    } cases[] = {
        {1, 40, {0, 0, 0, 0, 0x80, 0, 0, 0}, {1, 2, 3, 0, 0, 0}},
        {4, 40, {0, 0, 0, 0, 0x5f, 0, 0, 0}, {5, 10, 15, 15, 30, 45}},
        {8, 40, {0, 0, 0, 0, 5, 200, 0, 0}, {5, 10, 15, 200, 144, 88}},
        {8, 12, {0, 0, 0, 0, 5, 1, 0, 0}, {5, 10, 15, 1, 2, 3}},
        {16, 40, std::vector<uint8_t>(16, 0), {0, 0, 0, 0, 0, 0}},
        {24, 40, std::vector<uint8_t>(24, 0), {30, 20, 10, 0, 0, 0}},
        {32, 40, std::vector<uint8_t>(32, 0), {30, 20, 10, 9, 8, 7}},
    };
    cases[4].pixels[8] = 0x21; // 16 bits: v = 0x7c21 gives red 31, green 1, blue 1
    cases[4].pixels[9] = 0x7c;
    cases[4].top = {31, 1, 1, 0, 0, 0};
    cases[5].pixels[12] = 10, cases[5].pixels[13] = 20, cases[5].pixels[14] = 30;
    cases[6].pixels[16] = 10, cases[6].pixels[17] = 20, cases[6].pixels[18] = 30, cases[6].pixels[19] = 99;
    cases[6].pixels[20] = 7, cases[6].pixels[21] = 8, cases[6].pixels[22] = 9;
    for (const Case& c : cases) {
        BmpBuilder b;
        b.bits = c.bits;
        b.headerSize = c.headerSize;
        int entries = c.bits < 16 || (c.headerSize == 12 && c.bits < 24) ? 1 << c.bits : 0;
        b.palette = rampPalette(entries, c.headerSize == 40 ? 4 : 3);
        b.pixels = c.pixels;
        auto rows = readRows(b.build());
        ASSERT_EQ(rows.size(), 2u) << c.bits;
        EXPECT_EQ(std::vector<uint8_t>(rows[0].begin(), rows[0].begin() + 6), c.top) << c.bits << " bits";
    }
}

TEST_F(BmpTest, RunLengthImagesDecode) {
    BmpBuilder b;
    b.bits = 8;
    b.compression = 1;
    b.palette = rampPalette(256, 4);
    b.pixels = {3, 7, 0, 0, 0, 1};
    auto rows = readRows(b.build());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<uint8_t>{7, 14, 21, 7, 14, 21, 7, 14, 21, 0, 0, 0}));
    EXPECT_EQ(rows[0], std::vector<uint8_t>(12, 0));
    // RLE4: a run, a move and a literal.
    BmpBuilder r4;
    r4.bits = 4;
    r4.compression = 2;
    r4.palette = rampPalette(16, 4);
    r4.pixels = {2, 0x12, 0, 2, 1, 1, 0, 3, 0xab, 0xc0, 0, 1};
    rows = readRows(r4.build());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], 1);
    EXPECT_EQ(rows[1][3], 2);
    EXPECT_EQ(rows[0][3 * 3], 10) << "after the move the literal starts at column 3";
}

TEST_F(BmpTest, CraftedRunsStayInsideTheImage) {
    // Runs, literals and moves past the line and the picture are clipped.
    BmpBuilder b;
    b.bits = 8;
    b.compression = 1;
    b.palette = rampPalette(256, 4);
    b.pixels = {255, 9, 0, 2, 200, 200, 255, 9, 0, 255};
    b.pixels.insert(b.pixels.end(), 256, 4);
    auto rows = readRows(b.build());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], 9);
    // RLE in a file of another depth, absurd sizes, a core header with 16 bits.
    struct Case {
        const char* what;
        int32_t bits, compression, headerSize, width, height, code;
    } cases[] = {{"RLE8 in a 4-bit file", 4, 1, 40, 4, 2, KxBMPERR_NotBmp},
                 {"RLE4 in a 1-bit file", 1, 2, 40, 4, 2, KxBMPERR_NotBmp},
                 {"bit fields", 16, 3, 40, 4, 2, KxBMPERR_Bitfields},
                 {"2 bits", 2, 0, 40, 4, 2, KxBMPERR_Depth},
                 {"core header of 16 bits", 16, 0, 12, 4, 2, KxBMPERR_Depth},
                 {"zero width", 24, 0, 40, 0, 2, KxBMPERR_NotBmp},
                 {"huge", 24, 0, 40, 0x7fffffff, 0x7fffffff, KxBMPERR_NotBmp},
                 {"huge RLE", 8, 1, 40, 100000, 100000, KxBMPERR_NotBmp}};
    for (const Case& c : cases) {
        BmpBuilder x;
        x.bits = c.bits;
        x.compression = c.compression;
        x.headerSize = c.headerSize;
        x.width = c.width;
        x.height = c.height;
        x.palette = rampPalette(256, 4);
        x.pixels = {0, 1};
        int32_t error = 0;
        auto got = readRows(x.build(), &error);
        EXPECT_TRUE(got.empty()) << c.what;
        if (c.code != KxBMPERR_NotBmp || std::string(c.what) != "huge RLE") {
            EXPECT_EQ(error, c.code) << c.what;
        }
    }
    int32_t error = 0;
    EXPECT_TRUE(readRows({'X', 'M', 0, 0}, &error).empty());
    EXPECT_EQ(error, KxBMPERR_NotBmp);
}

TEST_F(BmpTest, WrittenImagesReadBackIdentically) {
    std::string name = path("out.bmp");
    void* w = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, 3,
                             KxDTYPEA_Height, 2, KxTAG_END);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(KxSendMsg(w, KxDTYPEM_BEGIN, KxTAG_END), 0);
    uint8_t rows[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 20, 30, 40, 50, 60, 70, 80, 90}};
    EXPECT_NE(KxSendMsgA3(w, KxDTYPEM_SETROWBYTE, 1, 3, rows[1]), 0);
    EXPECT_NE(KxSendMsgA3(w, KxDTYPEM_SETROWBYTE, 0, 3, rows[0]), 0);
    KxSendMsg(w, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(w);
    std::vector<uint8_t> bytes = readAll(name);
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);
    EXPECT_EQ(bytes[54], 30) << "the bottom row comes first, blue first";
    auto back = readRows(bytes);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], std::vector<uint8_t>(rows[0], rows[0] + 9));
    EXPECT_EQ(back[1], std::vector<uint8_t>(rows[1], rows[1] + 9));
    // A 1 x 1 image is 58 bytes.
    void* one = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, 1,
                               KxDTYPEA_Height, 1, KxTAG_END);
    KxSendMsg(one, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t px[3] = {1, 2, 3};
    KxSendMsgA3(one, KxDTYPEM_SETROWBYTE, 0, 3, px);
    KxSendMsg(one, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(one);
    EXPECT_EQ(readAll(name), (std::vector<uint8_t>{'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0,
                                                   0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 1, 0}));
}

TEST_F(BmpTest, TheLoaderFindsABmp) {
    std::filesystem::create_directories(path("search"));
    BmpBuilder b;
    b.pixels = std::vector<uint8_t>(24, 9);
    writeAll(path("search/pic.bmp"), b.build());
    KxSendClassMsgA3(KxCLID_IMAGELOADER, KxILCM_ADDSEARCHPATH, 0, 0, const_cast<char*>(path("search").c_str()));
    void* img = KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, "textures/pic.bmp", KxTAG_END);
    ASSERT_NE(img, nullptr);
    EXPECT_TRUE(KxObjectIsOfKind(img, KxCLID_BMP));
    KxObjectDelete(img);
}
} // namespace
