// Project saves and loads through the filer: section order, masks, unknown chunks, failures, imports.
#include "filer_fixture.h"

namespace filertest {

// Chunk ids of a saved file's sections, in file order (top chunk "KxD8", then "KxD4").
std::vector<std::string> chunkIds(const std::string& bytes) {
    std::vector<std::string> ids;
    size_t pos = 16;
    while (pos + 12 <= bytes.size()) {
        ids.push_back(bytes.substr(pos, 4));
        uint64_t size = 0;
        for (int i = 0; i < 8; i++)
            size = size << 8 | uint8_t(bytes[pos + 4 + i]);
        pos += 12 + size;
    }
    return ids;
}

TEST_F(FilerTest, SavesObligatoryThenSelectedOptionalAndReadsBackTheMask) {
    ASSERT_NE(makeFiler(), nullptr);
    void* o0 = section("OPT0", 10, false);
    section("OPT1", 11, false);
    void* o2 = section("OPT2", 12, false);
    void* ob = section("OBLI", 13, true);
    std::string file = path("scene.kxd");
    ASSERT_EQ(saveAs(file, 5), 1);
    EXPECT_EQ(chunkIds(slurp(file)), (std::vector<std::string>{"OBLI", "OPT0", "OPT2"}));
    EXPECT_EQ(fileName(), file);
    int32_t done = -7;
    ASSERT_EQ(load(file, -1, &done), 1);
    EXPECT_EQ(done, 5);
    EXPECT_EQ(secData(o0)->read, 10);
    EXPECT_EQ(secData(o2)->read, 12);
    EXPECT_EQ(secData(ob)->read, 13);
    EXPECT_TRUE(strayFiles({"scene.kxd"}).empty());
}

TEST_F(FilerTest, LoadWithoutSectionsReadsOnlyObligatory) {
    ASSERT_NE(makeFiler(), nullptr);
    void* opt = section("OPT0", 1, false);
    void* ob = section("OBLI", 2, true);
    std::string file = path("a.kxd");
    ASSERT_EQ(saveAs(file, -1), 1);
    ASSERT_EQ(KxSendMsg(filer_, KxFIRM_LOAD, KxFIRA_FileName, file.c_str(), KxTAG_END), 1);
    EXPECT_EQ(secData(opt)->reads, 0);
    EXPECT_EQ(secData(ob)->reads, 1);
}

TEST_F(FilerTest, UnknownChunksAndFormFramesAreRead) {
    ASSERT_NE(makeFiler(), nullptr);
    void* ob = section("OBLI", 0, true);
    // A "FORM" file (32-bit sizes) with an unknown chunk before the known one.
    std::string file = path("form.kxd");
    uint32_t top = KxFilerMakeId("FORM");
    char form[4] = {'K', 'x', 'D', '4'};
    void* iff = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, file.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID,
                               &top, KxIFFA_SubID, form, KxIFFA_Large, 0, KxTAG_END);
    ASSERT_NE(iff, nullptr);
    KxSendMsgA3(iff, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(KxFilerMakeId("NEWR")));
    KxSendMsgA3(iff, KxFM_WRITELONG, 0, 0, KxArgWord(99));
    KxSendMsgA3(iff, KxFM_WRITEBYTE, 0, 0, KxArgWord(1));
    KxSendMsgA3(iff, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxSendMsgA3(iff, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(KxFilerMakeId("OBLI")));
    KxSendMsgA3(iff, KxFM_WRITELONG, 0, 0, KxArgWord(42));
    KxSendMsgA3(iff, KxIFFM_ENDWRITE, 0, 0, nullptr);
    ASSERT_NE(KxObjectDelete(iff), 0);
    int32_t done = 0;
    ASSERT_EQ(load(file, -1, &done), 1);
    EXPECT_EQ(secData(ob)->read, 42);
}

TEST_F(FilerTest, ReaderFailingWithoutCodeIsSkippedAndLogged) {
    ASSERT_NE(makeFiler(), nullptr);
    void* a = section("SECA", 1, false);
    void* b = section("SECB", 2, false);
    std::string file = path("skip.kxd");
    ASSERT_EQ(saveAs(file, -1), 1);
    secData(a)->mode = SecFailNoCode;
    int32_t done = 0;
    EXPECT_EQ(load(file, -1, &done), 1);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(secData(b)->read, 2);
    ASSERT_FALSE(seen().infos.empty());
    EXPECT_NE(seen().infos.back().find("could not be read"), std::string::npos);
}

TEST_F(FilerTest, ReaderFailingWithCodeFailsTheLoad) {
    ASSERT_NE(makeFiler(), nullptr);
    KxSendMsg(filer_, KxFIRM_REGISTERIFFFORMHANDLER, KxFIRA_FormId, "KxD4", KxFIRA_Handler,
              section("SECA", 1, false), KxFIRA_BeginFormMth, secBeginForm, KxFIRA_EndFormMth, secEndForm,
              KxTAG_END);
    std::string file = path("fail.kxd");
    ASSERT_EQ(saveAs(file, -1), 1);
    secData(sections_[0])->mode = SecFailCode;
    int32_t done = 0;
    EXPECT_EQ(load(file, -1, &done), 0);
    EXPECT_EQ(error(), 777);
}

// A save failing in a section, or a cut or corrupt file, never damages what is on disk and is reported.
TEST_F(FilerTest, FailedSaveKeepsPreviousFileAndName) {
    ASSERT_NE(makeFiler(), nullptr);
    void* a = section("SECA", 1, true);
    section("SECB", 2, true);
    std::string file = path("keep.kxd");
    ASSERT_EQ(saveAs(file, -1), 1);
    std::string before = slurp(file);
    secData(a)->mode = SecWriteFailMidway;
    EXPECT_EQ(saveAs(file, -1), 0);
    EXPECT_EQ(slurp(file), before);
    EXPECT_TRUE(strayFiles({"keep.kxd"}).empty());
    // Save As to a new name that fails: the name stays the old one and no file appears.
    std::string other = path("other.kxd");
    EXPECT_EQ(saveAs(other, 3), 0);
    EXPECT_EQ(fileName(), file);
    EXPECT_FALSE(std::filesystem::exists(other));
    int32_t sections = 0;
    KxSendMsg(filer_, KxFIRM_SAVE, KxTAG_END);
    EXPECT_EQ(slurp(file), before);
    (void)sections;
}

TEST_F(FilerTest, CutOrCorruptFilesGiveAnErrorCode) {
    ASSERT_NE(makeFiler(), nullptr);
    section("SECA", 1, true);
    section("SECB", 2, true);
    std::string file = path("cut.kxd");
    ASSERT_EQ(saveAs(file, -1), 1);
    std::string good = slurp(file);
    struct Case {
        const char* what;
        std::string bytes;
        int32_t code;
    };
    std::string badSize = good;
    badSize[16 + 8] = char(0x7f); // first section's size far past the frame
    std::vector<Case> cases = {
        {"cut in the last section", good.substr(0, good.size() - 3), KxIFFERR_Corrupted},
        {"cut after the header", good.substr(0, 20), KxIFFERR_Corrupted},
        {"section size past the frame", badSize, KxIFFERR_Corrupted},
        {"not an IFF file", "hello world, no chunks here", KxIFFERR_NotIFF},
    };
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        int32_t done = 0;
        EXPECT_EQ(load(file, -1, &done), 0) << c.what;
        EXPECT_EQ(error(), c.code) << c.what;
    }
}

TEST_F(FilerTest, PlainFileIsImportedByTheFirstAcceptingLoader) {
    KxSendClassMsgA3(KxCLID_FILER, KxFIRCM_REGISTERLOADER, reinterpret_cast<intptr_t>("Plain"), 0,
                     KxArgWord(importerClass));
    ASSERT_NE(makeFiler(), nullptr);
    void* ob = section("OBLI", 1, true);
    section("OPT0", 2, false); // index 1
    std::string file = path("plain.txt");
    std::ofstream(file) << "PLAIN line\n";
    int32_t done = 0;
    ASSERT_EQ(load(file, -1, &done, 0), 1);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(secData(ob)->reads, 0);
    ASSERT_FALSE(seen().events.empty());
    EXPECT_EQ(seen().events.back(), "import  line\n");
    EXPECT_EQ(fileName(), "Unnamed");
    // A file no loader accepts fails with the IFF class's code.
    std::ofstream(file, std::ios::trunc) << "other\n";
    EXPECT_EQ(load(file, -1, &done, 0), 0);
    EXPECT_EQ(error(), KxIFFERR_NotIFF);
}

TEST_F(FilerTest, ExportReplacesExtensionAndIsAtomic) {
    KxSendClassMsgA3(KxCLID_FILER, KxFIRCM_REGISTERSAVER, reinterpret_cast<intptr_t>("Text"), 0,
                     KxArgWord(exporterClass));
    ASSERT_NE(makeFiler(), nullptr);
    void* s = section("OPT0", 5, false);
    std::string name = path("scene.kxd");
    ASSERT_EQ(KxSendMsg(filer_, KxFIRM_SAVEAS, KxFIRA_FileName, name.c_str(), KxFIRA_Format, 1,
                        KxFIRA_Sections, -1, KxTAG_END),
              1);
    EXPECT_EQ(slurp(path("scene.txe")), "exported 5\n");
    EXPECT_EQ(fileName(), name); // an export keeps the name the request gave
    secData(s)->mode = SecWriteFailMidway;
    secData(s)->value = 6;
    EXPECT_EQ(KxSendMsg(filer_, KxFIRM_SAVEAS, KxFIRA_FileName, name.c_str(), KxFIRA_Format, 1,
                        KxFIRA_Sections, -1, KxTAG_END),
              0);
    EXPECT_EQ(slurp(path("scene.txe")), "exported 5\n");
    EXPECT_TRUE(strayFiles({"scene.txe"}).empty());
}

TEST_F(FilerTest, ReadMethodFilterAndProjectHandlers) {
    ASSERT_NE(makeFiler(), nullptr);
    void* a = section("SECA", 1, false);
    void* s = KxObjectCreate(sectionClass, KxTAG_END);
    sections_.push_back(s);
    secData(s)->value = 2;
    KxSendMsg(filer_, KxFIRM_REGISTERHANDLER, KxFIRA_Handler, s, KxFIRA_IffChunkId, "PROJ", KxFIRA_ReadMth,
              secReadMth, KxFIRA_WriteMth, secWriteMth, KxFIRA_ProjectHandler, 1, KxTAG_END);
    std::string file = path("p.kxd");
    ASSERT_EQ(saveAs(file, -1), 1);
    int32_t done = 0;
    ASSERT_EQ(load(file, -1, &done, 0), 1);
    EXPECT_EQ(done, 1); // the project handler reads only in project loads
    ASSERT_EQ(KxSendMsg(filer_, KxFIRM_LOAD, KxFIRA_FileName, file.c_str(), KxFIRA_Sections, -1,
                        KxFIRA_SectionsDone, &done, KxFIRA_SectionsReadMethod, 12345, KxFIRA_ProjectLoad, 1,
                        KxTAG_END),
              1);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(secData(a)->reads, 1);
}

} // namespace filertest
