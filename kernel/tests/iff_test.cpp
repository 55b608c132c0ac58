// Chunk files: nesting with 4- and 8-byte sizes, padding, byte order, size and file-name records,
// unbalanced calls, and reading truncated or corrupted files without overruns.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kxtest.h"
#include "systest.h"
#include "kxobjtest.h"

namespace {
constexpr uint32_t id(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

int64_t iffSendValue(void* obj, uint32_t method, int64_t value) {
    return KxSendMsgA3(obj, method, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(value)));
}
int64_t send(void* obj, uint32_t method, void* arg = nullptr) {
    return KxSendMsgA3(obj, method, 0, 0, arg);
}


class Iff : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(KxRegisterIFFClass(nullptr), 1); }

    // A writer with the top chunk begun; deleting it closes the top chunk and the file.
    void* writer(uint32_t top, const char* form, int native, int large) {
        uint32_t topId = top;
        return KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID,
                              &topId, KxIFFA_SubID, form, KxIFFA_Native, native, KxIFFA_Large, large,
                              KxTAG_END);
    }
    // A reader positioned after the form type.
    void* reader(uint32_t* top, char* form, int32_t* error = nullptr) {
        return KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID,
                              top, KxIFFA_SubID, form, KxIFFA_Native, 0, KxRA_Error, error, KxTAG_END);
    }
    std::string contents() const { return readFile(path_); }
    void setContents(const std::string& s) const { writeFile(path_, s); }

    TempHome home_;
    TempDir dir_;
    std::string path_ = dir_ / "scene.kxd";
};

void writeRaw(void* f, const std::string& s) {
    ASSERT_EQ(KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, s.data(), KxFIA_Size, int32_t(s.size()), KxTAG_END), 1);
}
} // namespace

TEST_F(Iff, RegistrationIsSafeTwiceAndRegistersTheTexts) {
    EXPECT_EQ(KxRegisterIFFClass(nullptr), 1);
    const char* name = nullptr;
    int32_t super = -1;
    KxGetClassAttrs(KxCLID_IFF, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxTAG_END);
    EXPECT_STREQ(name, "kxiff");
    EXPECT_EQ(super, int32_t(KxCLID_FILE));
    char text[KxFILE_ERRORSTRINGSIZE];
    const struct {
        int32_t code;
        const char* expected;
    } cases[] = {{KxIFFERR_NotIFF, "Format of 'a.kxd' not recognized"},
                 {KxIFFERR_NotV4, "Format of 'a.kxd' not recognized"},
                 {KxIFFERR_Corrupted, "'a.kxd' file is corrupted"},
                 {KxIFFERR_Needs64Bit, "'a.kxd' file is too large"}};
    for (auto& c : cases) {
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, c.code,
                                   reinterpret_cast<intptr_t>(text), const_cast<char*>("a.kxd")),
                  1);
        EXPECT_STREQ(text, c.expected);
    }
}

// The exact bytes of a small file with 4-byte sizes: big-endian sizes that count the pad byte.
TEST_F(Iff, NestedChunksWithFourByteSizesHaveTheDocumentedLayout) {
    void* f = writer(id("FORM"), "KxD4", 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("OUTR")), 0);
    EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("INNR")), 0);
    writeRaw(f, "abcde");
    EXPECT_EQ(send(f, KxIFFM_ENDWRITE), reinterpret_cast<intptr_t>(f));
    EXPECT_EQ(iffSendValue(f, KxFM_WRITELONG, 0x01020304), 1);
    EXPECT_EQ(send(f, KxIFFM_ENDWRITE), reinterpret_cast<intptr_t>(f));
    EXPECT_EQ(KxObjectDelete(f), 1);
    std::string expected = "FORM" + bytes({0, 0, 0, 30}) + "KxD4" + "OUTR" + bytes({0, 0, 0, 18}) + "INNR" +
                           bytes({0, 0, 0, 6}) + "abcde" + bytes({0}) + bytes({1, 2, 3, 4});
    EXPECT_EQ(contents(), expected);
}

TEST_F(Iff, NestedChunksRoundTripWithBothSizeWidths) {
    const struct {
        uint32_t top;
        int large;
        size_t headerBytes;
    } cases[] = {{id("FORM"), 0, 8}, {id("KxD8"), 1, 12}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.large);
        void* f = writer(c.top, "KxD4", 1, c.large);
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < 3; i++) {
            EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("ITEM")), 0);
            EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("DATA")), 0);
            EXPECT_EQ(iffSendValue(f, KxFM_WRITELONG, 100 + i), 1);
            double v = 0.5 * i;
            EXPECT_EQ(send(f, KxFM_WRITEFLOAT, &v), 1);
            EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
            EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
        }
        EXPECT_EQ(KxObjectDelete(f), 1);
        // top header + form type + 3 * (ITEM header + DATA header + 12 bytes)
        EXPECT_EQ(contents().size(), c.headerBytes + 4 + 3 * (2 * c.headerBytes + 12));

        uint32_t top = 0;
        char form[5] = {};
        f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                           KxIFFA_SubID, form, KxIFFA_Large, 1 - c.large, KxTAG_END);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(top, c.top);
        EXPECT_STREQ(form, "KxD4");
        int items = 0;
        uint32_t chunk = 0;
        while (send(f, KxIFFM_BEGINREAD, &chunk)) {
            EXPECT_EQ(chunk, id("ITEM"));
            ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
            EXPECT_EQ(chunk, id("DATA"));
            int32_t n = 0;
            double v = -1;
            EXPECT_EQ(send(f, KxFM_READLONG, &n), 1);
            EXPECT_EQ(send(f, KxFM_READFLOAT, &v), 1);
            EXPECT_EQ(n, 100 + items);
            EXPECT_EQ(v, 0.5 * items);
            EXPECT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 0) << "DATA holds no sub-chunk";
            EXPECT_EQ(send(f, KxIFFM_ENDREAD), 1);
            EXPECT_EQ(send(f, KxIFFM_ENDREAD), 1);
            items++;
        }
        EXPECT_EQ(items, 3);
        EXPECT_EQ(send(f, KxIFFM_ENDREAD), 1) << "the top chunk was read to its end";
        KxObjectDelete(f);
    }
}

TEST_F(Iff, OddChunkIsPaddedAndReadsBackExactly) {
    void* f = writer(id("FORM"), "KxD4", 1, 0);
    EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("ODD ")), 0);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(iffSendValue(f, KxFM_WRITEBYTE, 'a' + i), 1);
    EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
    KxObjectDelete(f);
    EXPECT_EQ(contents().substr(12), "ODD " + bytes({0, 0, 0, 6}) + "abcde" + bytes({0}));

    uint32_t top = 0;
    char form[5] = {};
    f = reader(&top, form);
    ASSERT_NE(f, nullptr);
    uint32_t chunk = 0;
    ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
    for (int i = 0; i < 5; i++) {
        uint8_t b = 0;
        EXPECT_EQ(send(f, KxFM_READBYTE, &b), 1);
        EXPECT_EQ(b, 'a' + i);
    }
    EXPECT_EQ(send(f, KxIFFM_ENDREAD), 1);
    KxObjectDelete(f);
}

// A standard IFF writer does not count the pad byte: its odd size makes the end check fail.
TEST_F(Iff, StandardOddSizeFailsTheEndCheck) {
    setContents("FORM" + bytes({0, 0, 0, 18}) + "KxD4" + "ODD " + bytes({0, 0, 0, 5}) + "abcde" + bytes({0}));
    uint32_t top = 0;
    char form[5] = {};
    void* f = reader(&top, form);
    ASSERT_NE(f, nullptr);
    uint32_t chunk = 0;
    ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
    char buf[5];
    EXPECT_EQ(KxSendMsg(f, KxFM_READ, KxFIA_Buffer, buf, KxFIA_Size, 5, KxTAG_END), 1);
    EXPECT_EQ(send(f, KxIFFM_ENDREAD), 0);
    EXPECT_EQ(errorOf(f), KxIFFERR_Corrupted);
    KxObjectDelete(f);
}

TEST_F(Iff, PartlyReadChunkEndsAtItsEndOrIsSkipped) {
    void* f = writer(id("FORM"), "KxD4", 1, 0);
    for (uint32_t c : {id("ONE "), id("TWO ")}) {
        EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, c), 0);
        EXPECT_EQ(iffSendValue(f, KxFM_WRITELONGLONG, 0x1122334455667788), 1);
        EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
    }
    KxObjectDelete(f);
    for (uint32_t close : {KxIFFM_ENDREAD, KxIFFM_SKIP}) {
        uint32_t top = 0;
        char form[5] = {};
        f = reader(&top, form);
        ASSERT_NE(f, nullptr);
        uint32_t chunk = 0;
        ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
        int16_t w = 0;
        EXPECT_EQ(send(f, KxFM_READWORD, &w), 1);
        if (close == KxIFFM_ENDREAD) {
            EXPECT_EQ(send(f, close), 0);
            EXPECT_EQ(errorOf(f), KxIFFERR_Corrupted);
        } else {
            EXPECT_EQ(send(f, close), 1);
        }
        ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1) << "the next chunk follows";
        EXPECT_EQ(chunk, id("TWO "));
        KxObjectDelete(f);
    }
}

// Inside a chunk of size 12, after the 4-byte form type and one 8-byte sub-chunk, nothing is left.
TEST_F(Iff, BeginReadStopsAtTheEndOfTheEnclosingChunk) {
    setContents("FORM" + bytes({0, 0, 0, 12}) + "KxD4" + "EMPT" + bytes({0, 0, 0, 0}) + "NEXT" +
                bytes({0, 0, 0, 0}));
    uint32_t top = 0;
    char form[5] = {};
    void* f = reader(&top, form);
    ASSERT_NE(f, nullptr);
    uint32_t chunk = 0;
    ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
    EXPECT_EQ(send(f, KxIFFM_ENDREAD), 1);
    EXPECT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 0);
    EXPECT_EQ(send(f, KxIFFM_ENDREAD), 1);
    KxObjectDelete(f);
}

TEST_F(Iff, FormInsideKxD8SwitchesToFourByteSizes) {
    void* f = writer(id("KxD8"), "KxD4", 0, 1);
    EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("BIG ")), 0);
    EXPECT_EQ(iffSendValue(f, KxFM_WRITELONG, 7), 1);
    EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
    KxSetAttrs(f, KxIFFA_Large, 0, KxTAG_END);
    EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("FORM")), 0);
    EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("SML ")), 0);
    EXPECT_EQ(iffSendValue(f, KxFM_WRITELONG, 8), 1);
    EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
    EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
    KxSetAttrs(f, KxIFFA_Large, 1, KxTAG_END); // the top chunk closes with its own width
    KxObjectDelete(f);

    uint32_t top = 0;
    char form[5] = {};
    f = reader(&top, form);
    ASSERT_NE(f, nullptr);
    int32_t large = -1;
    KxGetAttrs(f, KxIFFA_Large, &large, KxTAG_END);
    EXPECT_EQ(large, 1);
    uint32_t chunk = 0;
    int32_t v = 0;
    ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
    EXPECT_EQ(chunk, id("BIG "));
    EXPECT_EQ(send(f, KxIFFM_ENDREAD), 0) << "nothing read yet";
    ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
    EXPECT_EQ(chunk, id("FORM"));
    KxGetAttrs(f, KxIFFA_Large, &large, KxTAG_END);
    EXPECT_EQ(large, 0);
    ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
    EXPECT_EQ(chunk, id("SML "));
    EXPECT_EQ(send(f, KxFM_READLONG, &v), 1);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(send(f, KxIFFM_ENDREAD), 1);
    EXPECT_EQ(send(f, KxIFFM_ENDREAD), 1);
    KxObjectDelete(f);
}

TEST_F(Iff, TypedValuesFollowTheByteOrderMode) {
    struct Case {
        const char* name;
        std::function<int64_t(void*)> write;
        std::string bigEndian;
    };
    float f32 = 1.0f;
    double f64 = 2.0;
    const Case cases[] = {
        {"long", [](void* f) { return iffSendValue(f, KxFM_WRITELONG, 1); }, bytes({0, 0, 0, 1})},
        {"word", [](void* f) { return iffSendValue(f, KxFM_WRITEWORD, 0x0102); }, bytes({1, 2})},
        {"longlong", [](void* f) { return iffSendValue(f, KxFM_WRITELONGLONG, 0x0102030405060708); },
         bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"float32", [&](void* f) { return send(f, KxFM_WRITEFLOAT32, &f32); }, bytes({0x3f, 0x80, 0, 0})},
        {"float", [&](void* f) { return send(f, KxFM_WRITEFLOAT, &f64); },
         bytes({0x40, 0, 0, 0, 0, 0, 0, 0})},
        {"byte", [](void* f) { return iffSendValue(f, KxFM_WRITEBYTE, 0x7f); }, bytes({0x7f})},
    };
    for (const Case& c : cases) {
        for (int native : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (native ? " native" : " big-endian"));
            void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb",
                                     KxIFFA_Native, native, KxTAG_END);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(c.write(f), 1);
            KxObjectDelete(f);
            std::string expected = c.bigEndian;
            if (native) expected.assign(c.bigEndian.rbegin(), c.bigEndian.rend());
            EXPECT_EQ(contents(), expected);
        }
    }
    // Reads undo the conversion.
    setContents(
        bytes({0, 0, 0, 1, 1, 2, 0x3f, 0x80, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_Native, 0,
                             KxTAG_END);
    int32_t l = 0;
    int16_t w = 0;
    float r32 = 0;
    double r64 = 0;
    int64_t ll = 0;
    EXPECT_EQ(send(f, KxFM_READLONG, &l), 1);
    EXPECT_EQ(send(f, KxFM_READWORD, &w), 1);
    EXPECT_EQ(send(f, KxFM_READFLOAT32, &r32), 1);
    EXPECT_EQ(send(f, KxFM_READFLOAT, &r64), 1);
    EXPECT_EQ(send(f, KxFM_READLONGLONG, &ll), 1);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(w, 0x0102);
    EXPECT_EQ(r32, 1.0f);
    EXPECT_EQ(r64, 2.0);
    EXPECT_EQ(ll, 0x0102030405060708);
    KxObjectDelete(f);
}

TEST_F(Iff, SizeRecordsChooseTheirWidth) {
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxIFFA_Native, 0,
                             KxTAG_END);
    EXPECT_EQ(iffSendValue(f, KxFM_WRITESIZE, 5), 1);
    EXPECT_EQ(iffSendValue(f, KxFM_WRITESIZE, 0x100000000), 1);
    KxObjectDelete(f);
    EXPECT_EQ(contents(), bytes({4, 0, 0, 0, 5, 8, 0, 0, 0, 1, 0, 0, 0, 0}));
    setContents(contents() + bytes({9, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_Native, 0,
                       KxTAG_END);
    uint64_t size = 0;
    EXPECT_EQ(send(f, KxFM_READSIZE, &size), 1);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(send(f, KxFM_READSIZE, &size), 1);
    EXPECT_EQ(size, 0x100000000u);
    EXPECT_EQ(send(f, KxFM_READSIZE, &size), 0);
    EXPECT_EQ(errorOf(f), KxFERR_TooBig);
    KxObjectDelete(f);
}

TEST_F(Iff, UnbalancedEndsAreReported) {
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    ASSERT_NE(f, nullptr);
    const struct {
        uint32_t method;
        const char* text;
    } cases[] = {{KxIFFM_ENDWRITE, "Unbalanced BEGINWRITE/ENDWRITE"},
                 {KxIFFM_ENDREAD, "Unbalanced BEGINREAD/ENDREAD"},
                 {KxIFFM_SKIP, "Unbalanced BEGINREAD/SKIP"}};
    for (auto& c : cases) {
        ReportCapture capture;
        EXPECT_EQ(send(f, c.method), 0);
        EXPECT_NE(capture.text().find(c.text), std::string::npos) << c.text;
    }
    KxObjectDelete(f);
}

TEST_F(Iff, CreatingFromAnotherFormatFails) {
    const std::string cases[] = {"RIFF" + bytes({0, 0, 0, 4}) + "WAVE", "", "FO", "FORM" + bytes({0, 0}),
                                 "FORM" + bytes({0, 0, 0, 4}) + "Kx"};
    for (auto& c : cases) {
        setContents(c);
        uint32_t top = 0;
        char form[5] = {};
        int32_t error = 0;
        EXPECT_EQ(reader(&top, form, &error), nullptr) << c.size();
        EXPECT_EQ(error, KxIFFERR_NotIFF);
    }
}

TEST_F(Iff, FileNameRecordsUseSlashesAndStayInTheirChunk) {
    void* f = writer(id("FORM"), "KxD4", 1, 0);
    EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("NAME")), 0);
    EXPECT_EQ(send(f, KxFM_WRITEFILENAME, const_cast<char*>("maps\\wood\\oak.tga")), 1);
    std::string longName(300, 'n');
    EXPECT_EQ(send(f, KxFM_WRITEFILENAME, longName.data()), 1);
    EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
    // A record whose length runs past its chunk.
    EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("BAD ")), 0);
    EXPECT_EQ(iffSendValue(f, KxFM_WRITEWORD, 1000), 1);
    writeRaw(f, "abcd");
    EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
    KxObjectDelete(f);

    uint32_t top = 0;
    char form[5] = {};
    f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                       KxIFFA_SubID, form, KxTAG_END);
    ASSERT_NE(f, nullptr);
    uint32_t chunk = 0;
    char name[KxFILE_NAMESIZE];
    ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
    EXPECT_EQ(send(f, KxFM_READFILENAME, name), 1);
    EXPECT_STREQ(name, "maps/wood/oak.tga");
    EXPECT_EQ(send(f, KxFM_READFILENAME, name), 1);
    EXPECT_EQ(std::string(name), std::string(255, 'n'));
    EXPECT_EQ(send(f, KxIFFM_ENDREAD), 1);
    ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
    EXPECT_EQ(send(f, KxFM_READFILENAME, name), 0);
    EXPECT_EQ(errorOf(f), KxIFFERR_Corrupted);
    EXPECT_STREQ(name, "");
    KxObjectDelete(f);
}

TEST_F(Iff, SizesBeyondThirtyTwoBitsAreRefused) {
    setContents("KxD8" + bytes({0, 0, 0, 1, 0, 0, 0, 0}) + "KxD4");
    uint32_t top = 0;
    char form[5] = {};
    int32_t error = 0;
    EXPECT_EQ(reader(&top, form, &error), nullptr);
    EXPECT_EQ(error, KxIFFERR_NotIFF);
    setContents("KxD8" + bytes({0, 0, 0, 0, 0, 0, 0, 20}) + "KxD4" + "HUGE" +
                bytes({0, 0, 0, 1, 0, 0, 0, 0}));
    void* f = reader(&top, form);
    ASSERT_NE(f, nullptr);
    uint32_t chunk = 0;
    EXPECT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 0);
    EXPECT_EQ(errorOf(f), KxIFFERR_Needs64Bit);
    KxObjectDelete(f);
}

// ---- damaged files ----

namespace {
// Reads every chunk of a file to any depth with the usual pattern; never trusts the data.
int walk(void* f, int depth) {
    int chunks = 0;
    uint32_t chunk = 0;
    while (depth < 16 && KxSendMsgA3(f, KxIFFM_BEGINREAD, 0, 0, &chunk)) {
        chunks++;
        char name[KxFILE_NAMESIZE];
        int32_t v = 0;
        if (chunk == id("LIST")) {
            chunks += walk(f, depth + 1);
            KxSendMsgA3(f, KxIFFM_ENDREAD, 0, 0, nullptr);
        } else if (chunk == id("NAME")) {
            KxSendMsgA3(f, KxFM_READFILENAME, 0, 0, name);
            KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr);
        } else {
            KxSendMsgA3(f, KxFM_READLONG, 0, 0, &v);
            KxSendMsgA3(f, KxIFFM_ENDREAD, 0, 0, nullptr);
        }
        if (chunks > 1000) break;
    }
    return chunks;
}
} // namespace

TEST_F(Iff, DamagedFilesAreReadWithoutOverruns) {
    for (int large : {0, 1}) {
        void* f = writer(large ? id("KxD8") : id("FORM"), "KxD4", 0, large);
        ASSERT_NE(f, nullptr);
        EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("LIST")), 0);
        EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("NAME")), 0);
        EXPECT_EQ(send(f, KxFM_WRITEFILENAME, const_cast<char*>("a/b.kxd")), 1);
        EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
        EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("LIST")), 0);
        EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("VALU")), 0);
        EXPECT_EQ(iffSendValue(f, KxFM_WRITELONG, 42), 1);
        EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
        EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
        EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
        EXPECT_NE(iffSendValue(f, KxIFFM_BEGINWRITE, id("VALU")), 0);
        EXPECT_EQ(iffSendValue(f, KxFM_WRITELONG, 43), 1);
        EXPECT_NE(send(f, KxIFFM_ENDWRITE), 0);
        KxObjectDelete(f);
        const std::string good = contents();
        size_t width = large ? 8 : 4;

        std::vector<std::pair<std::string, std::string>> damaged;
        for (size_t n = 0; n < good.size(); n++)
            damaged.push_back({"cut at " + std::to_string(n), good.substr(0, n)});
        // Every size field (and the bytes around it) set to values that are too large, tiny or odd.
        for (size_t pos = 4; pos + width <= good.size(); pos++) {
            for (uint64_t v :
                 {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(3), uint64_t(5), uint64_t(0x7fffffff),
                  uint64_t(0x80000000), uint64_t(0xffffffff), ~uint64_t(0)}) {
                std::string s = good;
                for (size_t i = 0; i < width; i++)
                    s[pos + i] = char(v >> (8 * (width - 1 - i)));
                damaged.push_back({"value " + std::to_string(v) + " at " + std::to_string(pos), s});
            }
        }
        for (auto& [what, data] : damaged) {
            SCOPED_TRACE(what);
            setContents(data);
            uint32_t top = 0;
            char form[5] = {};
            testing::internal::CaptureStdout();
            void* r = reader(&top, form);
            if (r) {
                EXPECT_LE(walk(r, 0), 1000);
                KxSendMsgA3(r, KxIFFM_ENDREAD, 0, 0, nullptr);
                KxObjectDelete(r);
            }
            testing::internal::GetCapturedStdout();
        }
    }
}

// A chunk claiming more bytes than its parent holds is refused before it is entered.
TEST_F(Iff, SubChunkLargerThanItsParentIsRefused) {
    setContents("FORM" + bytes({0, 0, 0, 20}) + "KxD4" + "LIST" + bytes({0, 0, 0, 8}) + "INNR" +
                bytes({0, 0, 0x10, 0}));
    uint32_t top = 0;
    char form[5] = {};
    void* f = reader(&top, form);
    ASSERT_NE(f, nullptr);
    uint32_t chunk = 0;
    ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
    EXPECT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 0);
    EXPECT_EQ(errorOf(f), KxIFFERR_Corrupted);
    KxObjectDelete(f);
}

// A chunk too small to hold a sub-chunk header (sizes 1 to 7) has no sub-chunks.
TEST_F(Iff, ChunkSmallerThanAHeaderHasNoSubChunks) {
    for (int size : {2, 4, 6}) {
        std::string inner(size_t(size), 'x');
        setContents("FORM" + bytes({0, 0, 0, 8 + 4 + size + 8}) + "KxD4" + "TINY" + bytes({0, 0, 0, size}) +
                    inner + "NEXT" + bytes({0, 0, 0, 0}));
        uint32_t top = 0;
        char form[5] = {};
        void* f = reader(&top, form);
        ASSERT_NE(f, nullptr);
        uint32_t chunk = 0;
        ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
        EXPECT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 0) << size;
        EXPECT_EQ(send(f, KxIFFM_SKIP), 1);
        ASSERT_EQ(send(f, KxIFFM_BEGINREAD, &chunk), 1);
        EXPECT_EQ(chunk, id("NEXT"));
        KxObjectDelete(f);
    }
}

TEST_F(Iff, SizeRecordsOfOtherWidthsAreDamage) {
    for (int width = 0; width <= 9; width++) {
        SCOPED_TRACE(width);
        setContents(bytes({width, 0, 0, 0, 7, 0, 0, 0, 0}));
        void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path_.c_str(), KxFIA_Mode, "rb", KxIFFA_Native, 0,
                                 KxTAG_END);
        ASSERT_NE(f, nullptr);
        uint64_t size = 99;
        int64_t expected = width == 4 || width == 8 ? 1 : 0;
        EXPECT_EQ(send(f, KxFM_READSIZE, &size), expected);
        if (width == 4) {
            EXPECT_EQ(size, 7u);
        } else if (width == 8) {
            EXPECT_EQ(size, 0x700000000u);
        } else {
            EXPECT_EQ(errorOf(f), width == 9 ? KxFERR_TooBig : KxIFFERR_Corrupted);
        }
        KxObjectDelete(f);
    }
}

TEST_F(Iff, CreationOnAFileThatCannotBeOpenedFailsCleanly) {
    const std::string missing = dir_ / "missing.kxd";
    const std::string inMissingFolder = dir_ / "no/such/folder.kxd";
    const struct {
        const char* mode;
        const std::string& name;
    } cases[] = {{"rb", missing},         {"r+b", missing},         {"wb", inMissingFolder},
                 {"w+b", inMissingFolder}, {"ab", inMissingFolder}, {"a+b", inMissingFolder}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.mode);
        uint32_t top = id("FORM");
        char form[5] = "KxD4";
        int32_t error = 0;
        void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, c.name.c_str(), KxFIA_Mode, c.mode, KxIFFA_ChunkID,
                                 &top, KxIFFA_SubID, form, KxRA_Error, &error, KxTAG_END);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(error, KxFERR_NoSuchFile);
        EXPECT_FALSE(fileExists(c.name));
    }
}
