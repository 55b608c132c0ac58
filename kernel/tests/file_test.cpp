// The file class: opening with error codes, typed transfers, texts and file-name records, 64-bit
// positions, and the file-system class methods.
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include "kx/kxfile.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kxtest.h"
#include "systest.h"

namespace {
class File : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(KxRegisterFileClass(nullptr), 1); }
    void* open(const std::string& name, const char* mode) {
        return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, mode, KxTAG_END);
    }
    static int32_t error(void* f) {
        int32_t code = -1;
        KxGetAttrs(f, KxRA_Error, &code, KxTAG_END);
        return code;
    }
    TempHome home_; // reports go to a log under this home
    TempDir dir_;
};

int64_t send(void* obj, uint32_t method, const void* arg) {
    return KxSendMsgA3(obj, method, 0, 0, const_cast<void*>(arg));
}
int64_t sendValue(void* obj, uint32_t method, int64_t value) {
    return KxSendMsgA3(obj, method, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(value)));
}
int64_t classMsg(uint32_t method, const void* p1, const void* arg) {
    return KxSendClassMsgA3(KxCLID_FILE, method, reinterpret_cast<intptr_t>(p1), 0, const_cast<void*>(arg));
}
} // namespace

TEST_F(File, RegistrationIsSafeTwiceAndNamesTheClass) {
    EXPECT_EQ(KxRegisterFileClass(nullptr), 1);
    const char* name = nullptr;
    const char* display = nullptr;
    KxGetClassAttrs(KxCLID_FILE, KxRCA_Name, &name, KxRCA_DisplayName, &display, KxTAG_END);
    EXPECT_STREQ(name, "kxfile");
    EXPECT_STREQ(display, "Files and sockets");
}

TEST_F(File, ObjectWithOnlyAModeIsUnopenedAndEveryTransferFails) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_Mode, "rb", KxTAG_END);
    ASSERT_NE(f, nullptr);
    int32_t v = 0;
    char buf[8];
    EXPECT_EQ(send(f, KxFM_READLONG, &v), 0);
    EXPECT_EQ(sendValue(f, KxFM_WRITELONG, 5), 0);
    EXPECT_EQ(KxSendMsg(f, KxFM_READ, KxFIA_Buffer, buf, KxFIA_Size, 4, KxTAG_END), 0);
    EXPECT_EQ(KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, buf, KxFIA_Size, 8, KxTAG_END), 0);
    EXPECT_EQ(KxSendMsg(f, KxFM_GETS, KxFIA_Buffer, buf, KxFIA_Size, 8, KxTAG_END), 0);
    EXPECT_EQ(sendValue(f, KxFM_GETC, 0), -1);
    EXPECT_EQ(KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, 0, KxFIA_Seek, 0, KxTAG_END), -1);
    EXPECT_EQ(KxSendMsgA3(f, KxFM_FREAD, 4, 1, buf), 0);
    EXPECT_EQ(send(f, KxFM_OPEN, nullptr), 0) << "no name to open";
    KxObjectDelete(f);
}

TEST_F(File, CreationFailuresStoreTheCode) {
    const struct {
        std::string name;
        const char* mode;
        int32_t code;
    } cases[] = {{"", "rb", KxFERR_NoSuchFile},
                 {dir_ / "missing.kxd", "rb", KxFERR_NoSuchFile},
                 {dir_ / "nofolder/x.kxd", "wb", KxFERR_NoSuchFile},
                 {dir_.path(), "wb", KxFERR_IsDirectory},
                 {"/" + std::string(300, 'n'), "rb", KxFERR_Unknown}};
    for (auto& c : cases) {
        int32_t code = 0;
        EXPECT_EQ(KxObjectCreate(KxCLID_FILE, KxFIA_FileName, c.name.c_str(), KxFIA_Mode, c.mode, KxRA_Error,
                                 &code, KxTAG_END),
                  nullptr)
            << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST_F(File, PathListIsTriedInOrderAndTheOpenedNameReported) {
    std::filesystem::create_directories(dir_ / "a");
    std::filesystem::create_directories(dir_ / "b");
    writeFile(dir_ / "b/x.kxd", "in b");
    std::string paths = (dir_ / "a") + ";" + (dir_ / "b/");
    char full[256] = "";
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, "x.kxd", KxFIA_Mode, "rb", KxFIA_Paths,
                             paths.c_str(), KxFIA_FullName, full, KxTAG_END);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(full), dir_ / "b/x.kxd");
    char* stored = nullptr;
    KxGetAttrs(f, KxFIA_FileName, &stored, KxTAG_END);
    EXPECT_STREQ(stored, full);
    KxObjectDelete(f);

    writeFile(dir_ / "a/x.kxd", "in a");
    f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, "x.kxd", KxFIA_Mode, "rb", KxFIA_Paths, paths.c_str(),
                       KxFIA_FullName, full, KxTAG_END);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(full), dir_ / "a/x.kxd") << "a separator is added after a folder without one";
    KxObjectDelete(f);
}

TEST_F(File, TypedValuesRoundTrip) {
    std::string name = dir_ / "typed.bin";
    void* w = open(name, "wb");
    ASSERT_NE(w, nullptr);
    double d = 2.5;
    float f32 = -1.25f;
    EXPECT_EQ(sendValue(w, KxFM_WRITELONG, -7), 1);
    EXPECT_EQ(sendValue(w, KxFM_WRITEWORD, 0x1234), 1);
    EXPECT_EQ(send(w, KxFM_WRITEFLOAT, &d), 1);
    EXPECT_EQ(send(w, KxFM_WRITEFLOAT32, &f32), 1);
    EXPECT_EQ(sendValue(w, KxFM_WRITEBYTE, 0x1FF), 1);
    EXPECT_EQ(sendValue(w, KxFM_WRITELONGLONG, INT64_C(0x123456789A)), 1);
    EXPECT_EQ(send(w, KxFM_WRITESTR, "text"), 1);
    EXPECT_EQ(send(w, KxFM_WRITESTR, nullptr), 1);
    EXPECT_EQ(send(w, KxFM_WRITEFILENAME, "dir/scene.kxd"), 1);
    EXPECT_EQ(KxObjectDelete(w), 1);
    EXPECT_EQ(std::filesystem::file_size(name), 4u + 2 + 8 + 4 + 1 + 8 + 5 + 1 + 2 + 14);

    void* r = open(name, "rb");
    ASSERT_NE(r, nullptr);
    int32_t l = 0;
    int16_t s = 0;
    double rd = 0;
    float rf = 0;
    uint8_t b = 0;
    int64_t ll = 0;
    char text[16], fname[256];
    EXPECT_EQ(send(r, KxFM_READLONG, &l), 1);
    EXPECT_EQ(send(r, KxFM_READWORD, &s), 1);
    EXPECT_EQ(send(r, KxFM_READFLOAT, &rd), 1);
    EXPECT_EQ(send(r, KxFM_READFLOAT32, &rf), 1);
    EXPECT_EQ(send(r, KxFM_READBYTE, &b), 1);
    EXPECT_EQ(send(r, KxFM_READLONGLONG, &ll), 1);
    EXPECT_EQ(KxSendMsg(r, KxFM_READSTR, KxFIA_Buffer, text, KxFIA_Size, 16, KxTAG_END), 5);
    EXPECT_STREQ(text, "text");
    EXPECT_EQ(KxSendMsg(r, KxFM_READSTR, KxFIA_Buffer, text, KxFIA_Size, 16, KxTAG_END), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(send(r, KxFM_READFILENAME, fname), 1);
    EXPECT_EQ(l, -7);
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(rd, 2.5);
    EXPECT_EQ(rf, -1.25f);
    EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(ll, INT64_C(0x123456789A));
    EXPECT_STREQ(fname, "dir/scene.kxd");
    EXPECT_EQ(send(r, KxFM_READBYTE, &b), 0) << "end of file";
    EXPECT_EQ(error(r), KxFERR_Truncated);
    KxObjectDelete(r);
}

TEST_F(File, ReadStrStopsAtTheEndOfFileAndTerminatesLongTexts) {
    std::string name = dir_ / "texts.bin";
    writeFile(name, std::string("abcdef\0next\0tail", 16));
    void* r = open(name, "rb");
    ASSERT_NE(r, nullptr);
    char buf[8];
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(KxSendMsg(r, KxFM_READSTR, KxFIA_Buffer, buf, KxFIA_Size, 4, KxTAG_END), 4);
    EXPECT_STREQ(buf, "abc") << "cut and terminated";
    EXPECT_EQ(buf[4], 'x') << "nothing past Size";
    EXPECT_EQ(error(r), 0);
    EXPECT_EQ(KxSendMsg(r, KxFM_READSTR, KxFIA_Buffer, buf, KxFIA_Size, 8, KxTAG_END), 5);
    EXPECT_STREQ(buf, "next") << "the rest of the long text was passed over";
    EXPECT_EQ(KxSendMsg(r, KxFM_READSTR, KxFIA_Buffer, buf, KxFIA_Size, 8, KxTAG_END), 5);
    EXPECT_STREQ(buf, "tail");
    EXPECT_EQ(error(r), KxFERR_Truncated);
    KxObjectDelete(r);
}

TEST_F(File, ReadStrWithoutBufferUsesTheOwnBuffer) {
    std::string name = dir_ / "own.bin";
    writeFile(name, std::string("hello\0", 6));
    void* r = open(name, "rb");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(KxSendMsg(r, KxFM_READSTR, KxTAG_END), 6);
    char* own = nullptr;
    KxGetAttrs(r, KxFIA_Buffer, &own, KxTAG_END);
    EXPECT_STREQ(own, "hello");
    EXPECT_EQ(KxSetAttrs(r, KxFIA_Buffer, "a longer text than before", KxTAG_END), 0);
    KxGetAttrs(r, KxFIA_Buffer, &own, KxTAG_END);
    EXPECT_STREQ(own, "a longer text than before");
    KxObjectDelete(r);
}

TEST_F(File, ReadFileNameNeverOverrunsTheBufferAndKeepsTheStreamInStep) {
    std::string name = dir_ / "names.bin";
    std::string longName(400, 'q');
    void* w = open(name, "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(send(w, KxFM_WRITEFILENAME, longName.c_str()), 1);
    EXPECT_EQ(sendValue(w, KxFM_WRITELONG, 77), 1);
    EXPECT_EQ(sendValue(w, KxFM_WRITEWORD, -3), 1); // a damaged record length
    KxObjectDelete(w);

    void* r = open(name, "rb");
    ASSERT_NE(r, nullptr);
    auto* buf = static_cast<char*>(malloc(KxFILE_NAMESIZE)); // exactly the size the class assumes
    EXPECT_EQ(send(r, KxFM_READFILENAME, buf), 1);
    EXPECT_EQ(std::string(buf), std::string(255, 'q'));
    int32_t after = 0;
    EXPECT_EQ(send(r, KxFM_READLONG, &after), 1);
    EXPECT_EQ(after, 77);
    EXPECT_EQ(send(r, KxFM_READFILENAME, buf), 0);
    EXPECT_STREQ(buf, "");
    free(buf);
    KxObjectDelete(r);
}

TEST_F(File, BlockTransfersReportCountsAndShortReads) {
    std::string name = dir_ / "block.bin";
    writeFile(name, "0123456789AB");
    void* r = open(name, "rb");
    ASSERT_NE(r, nullptr);
    char buf[16];
    EXPECT_EQ(KxSendMsgA3(r, KxFM_FREAD, 4, 3, buf), 3);
    EXPECT_EQ(error(r), 0);
    EXPECT_EQ(KxSendMsg(r, KxFM_SEEK, KxFIA_Offset, 2, KxFIA_Seek, 0, KxTAG_END), 0);
    int32_t actual = -1;
    EXPECT_EQ(KxSendMsg(r, KxFM_READ, KxFIA_Buffer, buf, KxFIA_Size, 16, KxFIA_Actual, &actual, KxTAG_END),
              0);
    EXPECT_EQ(actual, 10);
    EXPECT_EQ(error(r), KxFERR_Truncated);
    EXPECT_EQ(KxSendMsg(r, KxFM_READ, KxFIA_Size, 0, KxTAG_END), 1) << "nothing asked, nothing missing";
    EXPECT_EQ(KxSendMsg(r, KxFM_READ, KxFIA_Buffer, buf, KxFIA_Size, -1, KxTAG_END), 0);
    KxObjectDelete(r);
}

TEST_F(File, PositionsBeyondFourGigabytesAreKept) {
    std::string name = dir_ / "big.raw";
    void* w = open(name, "wb");
    ASSERT_NE(w, nullptr);
    const int64_t far = INT64_C(5000000000);
    EXPECT_EQ(KxSendMsg(w, KxFM_SEEK, KxFIA_Offset, far, KxFIA_Seek, 0, KxTAG_END), 0);
    EXPECT_EQ(send(w, KxFM_TELL, nullptr), far);
    EXPECT_EQ(sendValue(w, KxFM_WRITEBYTE, 0x5A), 1);
    EXPECT_EQ(send(w, KxFM_TELL, nullptr), far + 1);
    KxObjectDelete(w);
    KxFileStatus st = {};
    EXPECT_EQ(classMsg(KxFCM_GETSTATUS, name.c_str(), &st), 1);
    EXPECT_EQ(st.size, far + 1);

    void* r = open(name, "rb");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(KxSendMsg(r, KxFM_SEEK, KxFIA_Offset, -1, KxFIA_Seek, 2, KxTAG_END), 0);
    EXPECT_EQ(send(r, KxFM_TELL, nullptr), far);
    uint8_t b = 0;
    EXPECT_EQ(send(r, KxFM_READBYTE, &b), 1);
    EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(KxSendMsg(r, KxFM_SEEK, KxFIA_Offset, 0, KxFIA_Seek, 7, KxTAG_END), -1) << "no such origin";
    KxObjectDelete(r);
}

TEST_F(File, LinesCharactersAndScanning) {
    std::string name = dir_ / "lines.txt";
    void* w = open(name, "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(send(w, KxFM_PUTS, "12 34\nsecond\n"), 1);
    EXPECT_EQ(sendValue(w, KxFM_PUTC, 'z'), 'z');
    EXPECT_EQ(send(w, KxFM_FLUSH, nullptr), 0);
    EXPECT_EQ(send(w, KxFM_FERROR, nullptr), 0);
    KxObjectDelete(w);

    void* r = open(name, "r");
    ASSERT_NE(r, nullptr);
    int a = 0, b = 0;
    EXPECT_EQ(KxSendMsg2(r, KxFM_SCAN, "%d %d", KxFIA_ScanArg, &a, KxFIA_ScanArg, &b, KxTAG_END), 2);
    EXPECT_EQ(a + b, 46);
    char line[32];
    EXPECT_EQ(KxSendMsg(r, KxFM_GETS, KxFIA_Buffer, line, KxFIA_Size, 32, KxTAG_END), intptr_t(line));
    EXPECT_STREQ(line, "\n");
    EXPECT_EQ(KxSendMsg(r, KxFM_GETS, KxFIA_Buffer, line, KxFIA_Size, 4, KxTAG_END), intptr_t(line));
    EXPECT_STREQ(line, "sec");
    KxSendMsg(r, KxFM_GETS, KxFIA_Buffer, line, KxFIA_Size, 32, KxTAG_END);
    EXPECT_EQ(send(r, KxFM_GETC, nullptr), 'z');
    EXPECT_EQ(send(r, KxFM_GETC, nullptr), -1);
    KxObjectDelete(r);
}

TEST_F(File, MisuseIsReported) {
    std::string name = dir_ / "scan.txt";
    writeFile(name, "1 2 3 4 5 6 7 8 9 10 11");
    void* r = open(name, "r");
    ASSERT_NE(r, nullptr);
    int v[11];
    ReportCapture out;
    EXPECT_EQ(KxSendMsg2(r, KxFM_SCAN, "%d", KxFIA_ScanArg, &v[0], KxFIA_ScanArg, &v[1], KxFIA_ScanArg, &v[2],
                         KxFIA_ScanArg, &v[3], KxFIA_ScanArg, &v[4], KxFIA_ScanArg, &v[5], KxFIA_ScanArg,
                         &v[6], KxFIA_ScanArg, &v[7], KxFIA_ScanArg, &v[8], KxFIA_ScanArg, &v[9],
                         KxFIA_ScanArg, &v[10], KxTAG_END),
              0);
    uint64_t size = 0;
    EXPECT_EQ(sendValue(r, KxFM_WRITESIZE, 10), 0);
    EXPECT_EQ(send(r, KxFM_READSIZE, &size), 0);
    std::string text = out.text();
    EXPECT_NE(text.find("kxfile/1409: Too many parameters"), std::string::npos) << text;
    EXPECT_NE(text.find("kxfile/1088: not supported in file"), std::string::npos) << text;
    EXPECT_NE(text.find("kxfile/1060: not supported in file"), std::string::npos) << text;
    KxObjectDelete(r);
}

TEST_F(File, CloseAndReopenWithAStoredMode) {
    std::string name = dir_ / "reopen.bin";
    void* f = open(name, "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(sendValue(f, KxFM_WRITELONG, 42), 1);
    FILE* stream = nullptr;
    KxGetAttrs(f, KxRA_SysObject, &stream, KxTAG_END);
    EXPECT_NE(stream, nullptr);
    EXPECT_EQ(send(f, KxFM_CLOSE, nullptr), 1);
    EXPECT_EQ(send(f, KxFM_OPEN, nullptr), 0) << "the creation does not store the mode";
    EXPECT_EQ(KxSetAttrs(f, KxFIA_Mode, "rb", KxTAG_END), 0);
    EXPECT_EQ(send(f, KxFM_OPEN, nullptr), intptr_t(f));
    EXPECT_EQ(send(f, KxFM_OPEN, nullptr), intptr_t(f)) << "already open";
    int32_t v = 0;
    EXPECT_EQ(send(f, KxFM_READLONG, &v), 1);
    EXPECT_EQ(v, 42);
    std::string tooLong(300, 'n');
    EXPECT_NE(KxSetAttrs(f, KxFIA_FileName, tooLong.c_str(), KxTAG_END), 0) << "a cut name is refused";
    char* stored = nullptr;
    KxGetAttrs(f, KxFIA_FileName, &stored, KxTAG_END);
    EXPECT_EQ(std::string(stored), name);
    KxObjectDelete(f);
}

TEST_F(File, RemoveDeletesTheFileAndTheObject) {
    std::string name = dir_ / "gone.bin";
    void* f = open(name, "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(send(f, KxFM_REMOVE, nullptr), 0);
    EXPECT_FALSE(fileExists(name));
}

TEST_F(File, ErrorStringsSubstituteOnlyTheValue) {
    char buf[KxFILE_ERRORSTRINGSIZE];
    EXPECT_EQ(
        KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, KxFERR_NoSuchFile, intptr_t(buf), nullptr),
        1);
    EXPECT_STREQ(buf, "No such file or directory");
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, 5614, intptr_t(buf), nullptr), 1);
    EXPECT_STREQ(buf, "Connection refused.");
    static const char custom[] = "%s: %d items, 100%% %n";
    KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_REGISTERERROR, 5999, 0, const_cast<char*>(custom));
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, 5999, intptr_t(buf),
                               const_cast<char*>("a.kxd")),
              1);
    EXPECT_STREQ(buf, "a.kxd: %d items, 100% %n");
    std::string huge(1000, 'h');
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, 5999, intptr_t(buf),
                               const_cast<char*>(huge.c_str())),
              1);
    EXPECT_EQ(strlen(buf), size_t(KxFILE_ERRORSTRINGSIZE - 1));
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, 123456, intptr_t(buf), nullptr), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(File, StatusRenameRemoveAndExists) {
    std::string a = dir_ / "a.txt", b = dir_ / "b.txt";
    writeFile(a, "12345");
    KxFileStatus st = {};
    EXPECT_EQ(classMsg(KxFCM_GETSTATUS, a.c_str(), &st), 1);
    EXPECT_EQ(st.size, 5);
    EXPECT_NEAR(double(st.modified), double(time(nullptr)), 60.0);
    EXPECT_EQ(classMsg(KxFCM_GETSTATUS, (dir_ / "none").c_str(), &st), 0);
    EXPECT_EQ(classMsg(KxFCM_RENAME, a.c_str(), b.c_str()), 1);
    EXPECT_EQ(classMsg(KxFCM_EXISTS, nullptr, a.c_str()), 0);
    EXPECT_EQ(classMsg(KxFCM_EXISTS, nullptr, b.c_str()), 1);
    EXPECT_EQ(classMsg(KxFCM_EXISTS, nullptr, (dir_.path() + "/").c_str()), 1)
        << "one trailing separator dropped";
    EXPECT_EQ(classMsg(KxFCM_EXISTS, nullptr, (dir_.path() + "\\").c_str()), 1);
    EXPECT_EQ(classMsg(KxFCM_EXISTS, nullptr, ""), 0);
    EXPECT_EQ(classMsg(KxFCM_REMOVE, nullptr, dir_.path().c_str()), 0) << "folders are not files";
    EXPECT_EQ(classMsg(KxFCM_REMOVE, nullptr, b.c_str()), 1);
    EXPECT_EQ(classMsg(KxFCM_REMOVE, nullptr, b.c_str()), 0);
    char host[256];
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETHOSTNAME, sizeof host, 0, host), 1);
    EXPECT_GT(strlen(host), 0u);
}

TEST_F(File, MakeDirMakesMissingParentsButNotTheFirstPart) {
    std::string path = dir_ / "a/b\\c";
    EXPECT_EQ(classMsg(KxFCM_MAKEDIR, nullptr, path.c_str()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "a/b/c"));
    EXPECT_EQ(classMsg(KxFCM_MAKEDIR, nullptr, path.c_str()), 0) << "an existing folder counts as a failure";
    EXPECT_EQ(classMsg(KxFCM_MAKEDIR, nullptr, "plainname"), 0);
    EXPECT_FALSE(fileExists("plainname"));
    EXPECT_EQ(classMsg(KxFCM_REMOVEDIR, nullptr, (dir_ / "a").c_str()), 0) << "not empty";
    EXPECT_EQ(classMsg(KxFCM_REMOVEDIR, nullptr, (dir_ / "a/b/c").c_str()), 1);
}

TEST_F(File, CopyFileKeepsTheDestinationUntilTheCopyIsComplete) {
    std::string src = dir_ / "src.bin", dst = dir_ / "dst.bin";
    std::string data(10000, 'd');
    data[5000] = 'X';
    writeFile(src, data);
    EXPECT_EQ(classMsg(KxFCM_COPYFILE, src.c_str(), src.c_str()), 0);
    EXPECT_EQ(readFile(src), data);
    EXPECT_EQ(classMsg(KxFCM_COPYFILE, src.c_str(), dst.c_str()), 1);
    EXPECT_EQ(readFile(dst), data);
    EXPECT_FALSE(fileExists(dst + "_temp"));

    writeFile(dst, "previous");
    EXPECT_EQ(classMsg(KxFCM_COPYFILE, (dir_ / "missing").c_str(), dst.c_str()), 0);
    EXPECT_EQ(readFile(dst), "previous");
    EXPECT_EQ(classMsg(KxFCM_COPYFILE, dir_.path().c_str(), dst.c_str()), 0) << "a folder cannot be read";
    EXPECT_EQ(readFile(dst), "previous");
    EXPECT_FALSE(fileExists(dst + "_temp"));

    std::string sameFile = dir_.path() + "/./src.bin";
    EXPECT_EQ(classMsg(KxFCM_COPYFILE, src.c_str(), sameFile.c_str()), 1);
    EXPECT_EQ(readFile(src), data);
}

TEST_F(File, CleanUpDirRemovesOnlyOldFiles) {
    std::string oldFile = dir_ / "old.tmp", newFile = dir_ / "new.tmp";
    writeFile(oldFile, "o");
    writeFile(newFile, "n");
    std::filesystem::create_directory(dir_ / "oldfolder");
    struct utimbuf past = {time(nullptr) - 7200, time(nullptr) - 7200};
    utime(oldFile.c_str(), &past);
    utime((dir_ / "oldfolder").c_str(), &past);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_FILE, KxFCM_CLEANUPDIR, intptr_t(dir_.path().c_str()), 0,
                               reinterpret_cast<KxMsgArgs>(intptr_t(3600))),
              1);
    EXPECT_FALSE(fileExists(oldFile));
    EXPECT_TRUE(fileExists(newFile));
    EXPECT_TRUE(fileExists(dir_ / "oldfolder"));
}

TEST_F(File, HostServicesWithDottedAddresses) {
    EXPECT_EQ(uint32_t(classMsg(KxFCM_GETHOSTIP, nullptr, "10.1.2.3")), KxGetHostIp("10.1.2.3"));
}
