// The filer's registries, names, request queue, worker, idle-queued loads and autosaves.
#include <thread>

#include "filer_fixture.h"

namespace filertest {

TEST_F(FilerTest, IndexedNames) {
    ASSERT_NE(makeFiler(), nullptr);
    struct Case {
        const char* name;
        int32_t format;
        int32_t digits;
        int32_t frame;
        int64_t answer;
        const char* out;
    };
    const Case cases[] = {
        {"shot.kxd", 0, 4, 7, 1, "shot0007.kxd"},
        {"scene", 0, 0, 0, 1, "scene.kxd"},
        {"scene", 0, 3, 12, 1, "scene012.kxd"},
        {"dir.v2/scene", 0, 0, 0, 1, "dir.v2/scene.kxd"},
        {"100%s.kxd", 0, 2, 5, 1, "100%s05.kxd"},
        {"scene", 1, 0, 0, 0, ""}, // position == number of save formats
    };
    for (const Case& c : cases) {
        char out[256] = {0};
        EXPECT_EQ(KxSendMsg2(filer_, KxFIRM_MAKEINDEXEDNAME, out, KxFIRA_FileName, c.name, KxFIRA_Format,
                             c.format, KxFIRA_Digits, c.digits, KxFIRA_CurrentFrame, c.frame, KxTAG_END),
                  c.answer)
            << c.name;
        if (c.answer) {
            EXPECT_STREQ(out, c.out);
        }
    }
}

TEST_F(FilerTest, SectionBitsAndEnumeration) {
    ASSERT_NE(makeFiler(), nullptr);
    EXPECT_EQ(KxSendMsgA3(filer_, KxFIRM_ENUMSECTIONS, 0, 0, nullptr), 1);
    section("OBLI", 0, true);
    section("OPT1", 0, false);
    EXPECT_EQ(KxSendMsgA3(filer_, KxFIRM_FETCHSECTIONBIT, 0, 0, KxArgWord(KxFilerMakeId("OPT1"))), 1);
    EXPECT_EQ(KxSendMsgA3(filer_, KxFIRM_FETCHSECTIONBIT, 0, 0, KxArgWord(KxFilerMakeId("OBLI"))), -1);
    EXPECT_EQ(KxSendMsgA3(filer_, KxFIRM_FETCHSECTIONBIT, 0, 0, KxArgWord(KxFilerMakeId("NONE"))), -1);
}

TEST_F(FilerTest, FormatsRegisteredLaterReachOnlyNewFilers) {
    void* early = KxObjectCreate(KxCLID_FILER, KxTAG_END);
    ASSERT_NE(early, nullptr);
    KxSendClassMsgA3(KxCLID_FILER, KxFIRCM_REGISTERSAVER, reinterpret_cast<intptr_t>("Text"), 0,
                     KxArgWord(exporterClass));
    ASSERT_NE(makeFiler(), nullptr);
    auto count = [](void* f) {
        KxList* list = nullptr;
        KxGetAttrs(f, KxFIRA_SaverNames, &list, KxTAG_END);
        return list ? KxNodeCount(list) : -1;
    };
    EXPECT_EQ(count(early), 1);
    EXPECT_EQ(count(filer_), 2);
    KxList* list = nullptr;
    KxGetAttrs(filer_, KxFIRA_SaverNames, &list, KxTAG_END);
    EXPECT_STREQ(list->head->name, "Quendrel");
    KxObjectDelete(early);
}

TEST_F(FilerTest, AsyncSaveRunsOnTheWorkerAndSyncWaitsForIt) {
    ASSERT_NE(makeFiler(), nullptr);
    void* s = section("OBLI", 3, true);
    std::string a = path("a.kxd"), b = path("b.kxd");
    EXPECT_EQ(saveAs(a, -1, 1), 1);
    EXPECT_EQ(saveAs(b, -1, 0), 1); // waits for the queued one first
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(b));
    EXPECT_EQ(secData(s)->writes, 2);
    EXPECT_EQ(fileName(), b);
}

TEST_F(FilerTest, DeletingAFilerWritesItsQueuedSaves) {
    ASSERT_NE(makeFiler(), nullptr);
    section("OBLI", 3, true);
    std::string a = path("q1.kxd"), b = path("q2.kxd");
    EXPECT_EQ(saveAs(a, -1, 1), 1);
    EXPECT_EQ(saveAs(b, -1, 1), 1);
    KxObjectDelete(filer_);
    filer_ = nullptr;
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(b));
}

TEST_F(FilerTest, AsyncLoadAnswersAtOnceAndRunsOnTheIdleQueue) {
    ASSERT_NE(makeFiler(), nullptr);
    void* s = section("OBLI", 8, true);
    std::string file = path("l.kxd");
    ASSERT_EQ(saveAs(file, -1), 1);
    int32_t done = 0;
    EXPECT_EQ(KxSendMsg(filer_, KxFIRM_LOAD, KxFIRA_FileName, file.c_str(), KxFIRA_Async, 1,
                        KxFIRA_SectionsDone, &done, KxTAG_END),
              1);
    EXPECT_EQ(secData(s)->reads, 0);
    runIdle();
    EXPECT_EQ(secData(s)->reads, 1);
    // A failing asynchronous load still answered 1.
    EXPECT_EQ(KxSendMsg(filer_, KxFIRM_LOAD, KxFIRA_FileName, path("missing.kxd").c_str(), KxFIRA_Async, 1,
                        KxTAG_END),
              1);
    runIdle();
    EXPECT_NE(error(), 0);
    // A load still queued when the filer goes is dropped.
    EXPECT_EQ(KxSendMsg(filer_, KxFIRM_LOAD, KxFIRA_FileName, file.c_str(), KxFIRA_Async, 1, KxTAG_END), 1);
    KxObjectDelete(filer_);
    filer_ = nullptr;
    runIdle();
    EXPECT_EQ(secData(s)->reads, 1);
}

TEST_F(FilerTest, AutosaveUsesAPerPathNameAndLeavesTheProject) {
    ASSERT_NE(makeFiler(), nullptr);
    void* ob = section("OBLI", 4, true);
    void* opt = section("OPT1", 5, false);
    std::string project = path("scene.kxd");
    ASSERT_EQ(saveAs(project, 0), 1);
    char one[256] = {0}, two[256] = {0};
    std::filesystem::create_directory(path("sub"));
    std::string inSub = path("sub/scene.kxd");
    ASSERT_EQ(KxSendMsgA3(filer_, KxFIRM_MAKEAUTOSAVENAME, reinterpret_cast<intptr_t>(one), 0,
                          const_cast<char*>(project.c_str())),
              1);
    ASSERT_EQ(KxSendMsgA3(filer_, KxFIRM_MAKEAUTOSAVENAME, reinterpret_cast<intptr_t>(two), 0,
                          const_cast<char*>(inSub.c_str())),
              1);
    std::string first = one;
    EXPECT_NE(first, std::string(two));
    EXPECT_NE(first.find("/temp/scene_autosave_"), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 4), ".kxd");
    EXPECT_EQ(first.size() - first.rfind("_autosave_"), std::string("_autosave_12345678.kxd").size());
    EXPECT_EQ(KxSendMsgA3(filer_, KxFIRM_AUTOSAVE, 0, 0, nullptr), 1);
    KxSendMsgA3(filer_, KxFIRM_WAITIDLE, 0, 0, nullptr);
    EXPECT_TRUE(std::filesystem::exists(first));
    auto perms = std::filesystem::status(std::filesystem::path(first).parent_path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    EXPECT_EQ(secData(ob)->autosaveWrites, 1);
    EXPECT_EQ(secData(opt)->writes, 0);
    EXPECT_EQ(fileName(), project);
    int32_t sections = 0;
    // Sections is not readable back through GET; the next save writes the project's own mask.
    EXPECT_EQ(KxSendMsgA3(filer_, KxFIRM_SAVE, 0, 0, nullptr), 1);
    EXPECT_EQ(secData(opt)->writes, 0);
    (void)sections;
    // The autosave is newer than the project only once written after it.
    std::filesystem::last_write_time(project,
                                     std::filesystem::last_write_time(first) - std::chrono::seconds(10));
    EXPECT_EQ(KxSendMsgA3(filer_, KxFIRM_ISAUTOSAVENEWER, 0, 0, const_cast<char*>(project.c_str())), 1);
    EXPECT_EQ(
        KxSendMsgA3(filer_, KxFIRM_ISAUTOSAVENEWER, 0, 0, const_cast<char*>(path("sub/scene.kxd").c_str())),
        0);
}

// Requests are served under the owner's semaphore, released on every path.
TEST_F(FilerTest, RequestsHoldTheOwnersSemaphore) {
    void* sem = KxObjectCreate(KxCLID_SEMAPHORE, KxTAG_END);
    ASSERT_NE(sem, nullptr);
    filer_ = KxObjectCreate(KxCLID_FILER, KxFIRA_Semaphore, sem, KxTAG_END);
    ASSERT_NE(filer_, nullptr);
    KxSendMsg(filer_, KxFIRM_REGISTERIFFFORMHANDLER, KxFIRA_FormId, "KxD4", KxTAG_END);
    void* s = section("OBLI", 1, true);
    // While the editor holds the lock exclusively, a queued save waits.
    ASSERT_EQ(KxSendMsgA3(sem, KxSEMM_OBTAIN, 0, 0, KxArgWord(KxSEM_EXCLUSIVE)), 1);
    std::string file = path("locked.kxd");
    EXPECT_EQ(saveAs(file, -1, 1), 1);
    std::this_thread::yield();
    EXPECT_EQ(secData(s)->writes, 0);
    KxSendMsgA3(sem, KxSEMM_RELEASE, 0, 0, nullptr);
    KxSendMsgA3(filer_, KxFIRM_WAITIDLE, 0, 0, nullptr);
    EXPECT_EQ(secData(s)->writes, 1);
    secData(s)->mode = SecWriteFailMidway;
    EXPECT_EQ(saveAs(file, -1), 0);
    int32_t done = 0;
    EXPECT_EQ(load(path("missing.kxd"), -1, &done), 0);
    EXPECT_EQ(KxSendMsgA3(sem, KxSEMM_ATTEMPT, 0, 0, KxArgWord(KxSEM_EXCLUSIVE)), 1);
    KxSendMsgA3(sem, KxSEMM_RELEASE, 0, 0, nullptr);
    KxObjectDelete(filer_);
    filer_ = nullptr;
    KxObjectDelete(sem);
}

TEST_F(FilerTest, NotificationHooksSeeSavesAndLoads) {
    ASSERT_NE(makeFiler(), nullptr);
    section("OPT0", 1, false);
    static std::vector<std::string> calls;
    calls.clear();
    KxFilerHook hook = [](void*, uint32_t op, void*, int32_t mask, int32_t second, int32_t, const char*,
                          int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) {
        calls.push_back(std::to_string(op) + " " + std::to_string(mask) + " " + std::to_string(second));
    };
    ASSERT_EQ(KxSendMsg(filer_, KxFIRM_ADDNOTIFICATION, KxFIRA_PostNotifyHook, hook, KxTAG_END), 1);
    std::string file = path("n.kxd");
    ASSERT_EQ(saveAs(file, 3), 1);
    int32_t done = 0;
    ASSERT_EQ(load(file, 7, &done), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"98001 3 1", "98002 7 1"}));
    EXPECT_EQ(KxSendMsg(filer_, KxFIRM_REMOVENOTIFICATION, KxFIRA_PostNotifyHook, hook, KxTAG_END), 1);
    EXPECT_EQ(KxSendMsg(filer_, KxFIRM_REMOVENOTIFICATION, KxFIRA_PostNotifyHook, hook, KxTAG_END), 0);
}

TEST_F(FilerTest, FileFormatModelStoresItsValue) {
    void* model = KxObjectCreate(KxCLID_FILEFORMATMODEL, KxFIFOMOA_Value, 5, KxTAG_END);
    ASSERT_NE(model, nullptr);
    std::string file = path("model.bin");
    void* out = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, file.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    KxTagItem w[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(out)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(model, KxRM_WRITE, 0, 0, w), 1);
    KxObjectDelete(out);
    // The value follows the object record that the superclasses write.
    std::string bytes = slurp(file);
    ASSERT_GE(bytes.size(), 4u);
    int32_t last = 0;
    memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    EXPECT_EQ(last, 5);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data() + bytes.size() - 4, 4);
    KxSetAttrs(model, KxFIFOMOA_Value, 9, KxTAG_END);
    void* in = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, file.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    KxTagItem r[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(in)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSendMsgA3(model, KxRM_READ, 0, 0, r), 1);
    KxObjectDelete(in);
    int32_t v = 0, sections = -1;
    KxGetAttrs(model, KxFIFOMOA_Value, &v, KxFIFOMOA_Sections, &sections, KxTAG_END);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(sections, 0);
    KxObjectDelete(model);
}

TEST_F(FilerTest, ImportExportBaseAnswersEveryFormatMessage) {
    void* o = KxObjectCreate(KxCLID_IMPORTEXPORT, KxIEA_OpenClose, 0, KxIEA_FileName, "x", KxTAG_END);
    ASSERT_NE(o, nullptr);
    void* f = reinterpret_cast<void*>(1);
    KxGetAttrs(o, KxIEA_File, &f, KxTAG_END);
    EXPECT_EQ(f, nullptr);
    for (uint32_t m = KxIEM_WRITEOBJECTS; m <= KxIEM_ENDLAYER; m++)
        EXPECT_EQ(KxSendMsgA3(o, m, 0, 0, nullptr), m == KxIECM_GETFILEEXTENSION ? 0 : 1) << m;
    KxObjectDelete(o);
    // An import opens its source read-only: a read-only file imports.
    std::string file = path("ro.txt");
    std::ofstream(file) << "PLAIN\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    void* imp = KxObjectCreate(KxCLID_IMPORTEXPORT, KxIEA_Mode, 1, KxIEA_FileName, file.c_str(), KxTAG_END);
    EXPECT_NE(imp, nullptr);
    if (imp) KxObjectDelete(imp);
}

TEST_F(FilerTest, OpenFormatProbesLoaders) {
    KxSendClassMsgA3(KxCLID_FILER, KxFIRCM_REGISTERLOADER, reinterpret_cast<intptr_t>("Plain"), 0,
                     KxArgWord(importerClass));
    ASSERT_NE(makeFiler(), nullptr);
    std::string file = path("p.txt");
    std::ofstream(file) << "PLAIN\n";
    void* o = reinterpret_cast<void*>(
        KxSendMsg(filer_, KxFIRM_OPENFORMAT, KxFIRA_FileName, file.c_str(), KxFIRA_FormatClid, 0, KxTAG_END));
    ASSERT_NE(o, nullptr);
    EXPECT_NE(KxObjectIsOfKind(o, importerClass), 0);
    KxObjectDelete(o);
}

} // namespace filertest
