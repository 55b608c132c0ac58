// The file data type base: opening, sequential byte rows, names, copies and the finished-file rule.
#include <cstring>

#include "filetest.h"

namespace {

class DtFileTest : public FileTypeTest {};

TEST_F(DtFileTest, WritesSequentialRowsAndReadsThemBack) {
    std::string name = path("rows.bin");
    void* w = KxObjectCreate(KxCLID_DTFILE, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, 2,
                             KxDTYPEA_SubCount, 3, KxTAG_END);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(KxSendMsg(w, KxDTYPEM_BEGIN, KxTAG_END), 0);
    uint8_t a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {7, 8, 9, 10, 11, 12};
    EXPECT_NE(KxSendMsgA3(w, KxDTYPEM_SETROWRAW, 5, 0, a), 0);
    EXPECT_NE(KxSendMsgA3(w, KxDTYPEM_SETROWRAW, 2, 0, b), 0);
    KxSendMsg(w, KxDTYPEM_END, KxTAG_END);
    KxObjectDelete(w);
    std::vector<uint8_t> bytes = readAll(name);
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[6], 7);
    void* r = KxObjectCreate(KxCLID_DTFILE, KxDTFA_FileName, name.c_str(), KxDTYPEA_Width, 2, KxDTYPEA_SubCount, 3,
                             KxTAG_END);
    ASSERT_NE(r, nullptr);
    int32_t mode = -1;
    KxGetAttrs(r, KxDTFA_Mode, &mode, KxTAG_END);
    EXPECT_EQ(mode, 0);
    KxSendMsg(r, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t back[6];
    EXPECT_NE(KxSendMsgA3(r, KxDTYPEM_GETROWRAW, 0, 0, back), 0);
    EXPECT_NE(KxSendMsgA3(r, KxDTYPEM_GETROWRAW, 0, 0, back), 0);
    EXPECT_EQ(back[5], 12);
    EXPECT_EQ(KxSendMsgA3(r, KxDTYPEM_GETROWRAW, 0, 0, back), 0) << "nothing left";
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(r, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    void* file = reinterpret_cast<void*>(1);
    KxGetAttrs(copy, KxDTFA_File, &file, KxTAG_END);
    EXPECT_EQ(file, nullptr);
    KxObjectDelete(copy);
    KxObjectDelete(r);
}

TEST_F(DtFileTest, OpeningFailuresAndOptions) {
    int32_t error = 0;
    {
        ReportCapture log;
        EXPECT_EQ(KxObjectCreate(KxCLID_DTFILE, KxDTFA_FileName, path("missing").c_str(), KxRA_Error, &error, KxTAG_END),
                  nullptr);
    }
    EXPECT_EQ(error, KxFERR_NoSuchFile);
    void* none = KxObjectCreate(KxCLID_DTFILE, KxDTFA_OpenClose, 0, KxTAG_END);
    ASSERT_NE(none, nullptr);
    uint8_t row[4];
    EXPECT_EQ(KxSendMsgA3(none, KxDTYPEM_SETROWRAW, 0, 0, row), 0);
    std::string longName(300, 'n');
    KxSetAttrs(none, KxDTFA_FileName, longName.c_str(), KxTAG_END);
    char* stored = nullptr;
    KxGetAttrs(none, KxDTFA_FileName, &stored, KxTAG_END);
    EXPECT_EQ(std::string(stored), longName.substr(0, 254));
    KxObjectDelete(none);
}

TEST_F(DtFileTest, ModeChangeReopensAndUnfinishedWritesLeaveTheTarget) {
    std::string name = path("keep.bin");
    writeAll(name, {9, 9, 9});
    void* r = KxObjectCreate(KxCLID_DTFILE, KxDTFA_FileName, name.c_str(), KxTAG_END);
    ASSERT_NE(r, nullptr);
    KxSetAttrs(r, KxDTFA_Mode, 1, KxTAG_END);
    void* file = nullptr;
    KxGetAttrs(r, KxDTFA_File, &file, KxTAG_END);
    ASSERT_NE(file, nullptr);
    KxSetAttrs(r, KxDTYPEA_Width, 1, KxDTYPEA_SubCount, 1, KxTAG_END);
    KxSendMsg(r, KxDTYPEM_BEGIN, KxTAG_END);
    uint8_t one = 1;
    KxSendMsgA3(r, KxDTYPEM_SETROWRAW, 0, 0, &one);
    // Deleted without END: the previous file stays as it was.
    KxObjectDelete(r);
    EXPECT_EQ(readAll(name), (std::vector<uint8_t>{9, 9, 9}));
    EXPECT_FALSE(std::filesystem::exists(name + ".kxpart"));
}
} // namespace
