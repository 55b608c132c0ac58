// The application record: creation count, tags and defaults, the kernel's classes, user folders, home
// folders from the registry, handlers, information messages and the order of shut-down.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kx/kxtask.h"
#include "kxapprecord.h"
#include "kxtest.h"
#include "systest.h"

namespace {
// Every test gets its own settings stores.
class AppTest : public testing::Test {
  protected:
    void SetUp() override {
        saveEnv("XDG_CONFIG_HOME");
        saveEnv("KX_MACHINE_REGISTRY");
        setenv("XDG_CONFIG_HOME", (stores_ / "config").c_str(), 1);
        setenv("KX_MACHINE_REGISTRY", (stores_ / "machine").c_str(), 1);
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void saveEnv(const char* name) {
        const char* v = getenv(name);
        saved_.push_back({name, {v != nullptr, v ? v : ""}});
    }
    static KxApp* create() { return KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END); }

    TempDir stores_;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

std::string className(uint32_t clid) {
    char* name = nullptr;
    if (!KxClassFind(clid)) return "<none>";
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name ? name : "";
}

// ---- a class that records the messages it gets ----

struct Seen {
    uint32_t method;
    int64_t p1;
    std::string text;
};
std::vector<Seen> seenMessages;
constexpr uint32_t recorderClass = 900100;

int64_t recorderDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxAPPM_INFO) {
        seenMessages.push_back({method, p1, static_cast<const char*>(args)});
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

void* newRecorder() {
    KxClassCreate(KxCLID_ROOT, recorderClass, recorderDispatcher, 0, KxRCA_Name, "recorder", KxTAG_END);
    return KxObjectCreate(recorderClass, KxTAG_END);
}

int32_t refCount(void* obj) {
    int32_t n = -1;
    KxGetAttrs(obj, KxRA_RefCount, &n, KxTAG_END);
    return n;
}
} // namespace

TEST_F(AppTest, SecondCreateReturnsTheRecordAndOnlyTheLastDeleteShutsDown) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(create(), app);
    KxAppDelete(app);
    EXPECT_NE(KxClassFind(KxCLID_TASK), nullptr) << "the first delete changes nothing";
    KxAppDelete(app);
    EXPECT_EQ(KxClassFind(KxCLID_TASK), nullptr);
    EXPECT_EQ(KxClassFind(KxCLID_ROOT), nullptr);
}

TEST_F(AppTest, DefaultsWithoutTags) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    EXPECT_STREQ(app->title, "Default");
    EXPECT_STREQ(app->productId, "Quendrel3D_64_V9");
    EXPECT_EQ(app->vendor, nullptr);
    EXPECT_STREQ(app->version, "9");
    EXPECT_STREQ(app->language, "english");
    EXPECT_EQ(app->keepRunning, 1);
    EXPECT_EQ(app->flags, 0u);
    EXPECT_EQ(app->home, nullptr) << "no Home value in the registry";
    EXPECT_NE(app->mainTask, nullptr);
    EXPECT_EQ(KxFindTask(nullptr), app->mainTask);
    EXPECT_NE(app->idleQueue, nullptr);
    EXPECT_NE(app->lock, nullptr);
    KxAppDelete(app);
}

TEST_F(AppTest, TagsSetTheRecord) {
    std::string version(255, 'v'), language(127, 'l');
    char* languageVar = language.data();
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxAPPTAG_Title, "Quendrel 3D",
                             KxAPPTAG_Version, version.c_str(), KxAPPTAG_Language, &languageVar,
                             KxAPPTAG_ProductId, "Product", KxAPPTAG_Vendor, "Maker", KxAPPTAG_KeepRunning, 0,
                             KxAPPTAG_ReportMissingIcons, 1, KxAPPTAG_NoMainTask, 1, 9999, 5, KxTAG_END);
    ASSERT_NE(app, nullptr);
    EXPECT_STREQ(app->title, "Quendrel 3D");
    EXPECT_EQ(std::string(app->version), version);
    EXPECT_EQ(std::string(app->language), language);
    EXPECT_STREQ(app->productId, "Product");
    EXPECT_STREQ(app->vendor, "Maker");
    EXPECT_EQ(app->keepRunning, 0);
    EXPECT_EQ(app->flags, KxAPPF_REPORTMISSINGICONS);
    EXPECT_EQ(app->mainTask, nullptr);
    KxAppDelete(app);
}

TEST_F(AppTest, StartUpRegistersTheKernelClasses) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    const std::pair<uint32_t, const char*> classes[] = {
        {KxCLID_ROOT, "kxroot"},        {KxCLID_TASK, "kxtask"},     {KxCLID_SIGNAL, "kxsignal"},
        {KxCLID_SEMAPHORE, "kxsemaph"}, {KxCLID_MSGPORT, "kxmport"}, {KxCLID_FILE, "kxfile"},
        {KxCLID_ICON, "kxicon"},        {KxCLID_CURSOR, "kxcursor"}, {KxCLID_TIMER, "kxtimer"},
    };
    for (auto& [clid, name] : classes)
        EXPECT_EQ(className(clid), name) << clid;
    EXPECT_EQ(KxClassFind(KxCLID_MODEL), nullptr) << "the model class is registered by its users";
    KxAppDelete(app);
}

TEST_F(AppTest, UserFoldersAreMadeInTheDataFolder) {
    KxApp* app =
        KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxAPPTAG_ProductId, "Studio", KxTAG_END);
    ASSERT_NE(app, nullptr);
    std::string product = std::string(getenv("XDG_DATA_HOME")) + "/.Studio/Quendrel-9.1";
    for (const char* folder : {"temp", "logs", "resources", "icons", "images", "projects"})
        EXPECT_TRUE(std::filesystem::is_directory(product + "/" + folder)) << folder;
    char path[256];
    KxAppConfigUserFileName(app, path, "temp", "x.tmp");
    EXPECT_EQ(std::string(path), product + "/temp/x.tmp");
    KxAppDelete(app);
}

TEST_F(AppTest, HomeFoldersComeFromTheRegistry) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->home, nullptr);
    EXPECT_EQ(KxAppWriteStartOptString(app, "App Paths", "Home", "/opt/quendrel"), 1);
    EXPECT_EQ(KxAppWriteStartOptString(app, "App Paths", "NetHome", "/net/quendrel"), 1);
    KxAppDelete(app);

    app = create();
    ASSERT_NE(app, nullptr);
    EXPECT_STREQ(app->home, "/opt/quendrel");
    EXPECT_STREQ(app->netHome, "/net/quendrel");
    KxAppDelete(app);

    // Another vendor has its own keys.
    app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxAPPTAG_Vendor, "Other", KxTAG_END);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->home, nullptr);
    KxAppDelete(app);
}

TEST_F(AppTest, ErrorDialogZeroReportsOnStandardError) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    testing::internal::CaptureStderr();
    {
        ReportCapture log;
        KxErrPos("kxtest", 7);
        Kx_Error("boom %d", 1);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "boom 1\nFile kxtest, Line 7\n");
    KxAppDelete(app);
}

namespace {
std::vector<std::string> handled;
void keepError(const char* file, int32_t line, const char* text, void* data) {
    handled.push_back(std::string(text) + "|" + static_cast<const char*>(data));
}
} // namespace

TEST_F(AppTest, ErrorHandlerCanBeReplacedAndRestored) {
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorHandler, keepError, KxTAG_END);
    ASSERT_NE(app, nullptr);
    static char data[] = "first";
    KxErrorHandler old = KxAppSetErrorHandler(app, keepError, data);
    EXPECT_EQ(old, keepError);
    handled.clear();
    {
        ReportCapture log;
        Kx_Error("one");
    }
    EXPECT_EQ(handled, std::vector<std::string>{"one|first"});
    EXPECT_EQ(KxAppSetErrorHandler(app, nullptr, nullptr), keepError);
    EXPECT_NE(app->errorHandler, nullptr);
    EXPECT_NE(app->errorHandler, keepError);
    EXPECT_EQ(app->errorHandlerData, data) << "restoring the default keeps the user data";
    KxAppDelete(app);
}

TEST_F(AppTest, InformationGoesToTheInformationObjectWithItsTypeWord) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    seenMessages.clear();
    KxAppInfo(app, KxINFO_INFO, "nobody %d", 1);
    EXPECT_TRUE(seenMessages.empty());
    void* info = newRecorder();
    ASSERT_NE(info, nullptr);
    KxAppSetInfo(app, info);
    const std::pair<int32_t, const char*> cases[] = {
        {KxINFO_ERROR, "Error: text 5"},
        {KxINFO_WARNING, "Warning: text 5"},
        {KxINFO_INFO, "Info: text 5"},
        {KxINFO_DEBUG, "Debug: text 5"},
        {7, "???: : text 5"},
    };
    for (auto& [type, expected] : cases) {
        seenMessages.clear();
        KxAppInfo(app, type, "text %d", 5);
        ASSERT_EQ(seenMessages.size(), 1u);
        EXPECT_EQ(seenMessages[0].p1, type);
        EXPECT_EQ(seenMessages[0].text, expected);
    }
    // A "%" in the text is not read as a format again.
    seenMessages.clear();
    KxAppInfo(app, KxINFO_INFO, "%s", "100%s");
    EXPECT_EQ(seenMessages.at(0).text, "Info: 100%s");
    KxAppSetInfo(app, nullptr);
    KxObjectDelete(info);
    KxAppDelete(app);
}

TEST_F(AppTest, MacroObjectIsReferencedWhileSet) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    void* a = KxObjectCreate(KxCLID_FILE, KxTAG_END);
    void* b = KxObjectCreate(KxCLID_FILE, KxTAG_END);
    KxSendMsgA3(a, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(b, KxRM_REF, 0, 0, nullptr);
    KxAppSetMacros(app, a);
    EXPECT_EQ(KxAppMacros(app), a);
    EXPECT_EQ(refCount(a), 2);
    KxAppSetMacros(app, a);
    EXPECT_EQ(refCount(a), 2) << "setting the same object again keeps it";
    KxAppSetMacros(app, b);
    EXPECT_EQ(refCount(a), 1);
    EXPECT_EQ(refCount(b), 2);
    KxAppSetMacros(app, nullptr);
    EXPECT_EQ(refCount(b), 1);
    KxSendMsgA3(a, KxRM_UNREF, 0, 0, nullptr);
    KxSendMsgA3(b, KxRM_UNREF, 0, 0, nullptr);
    KxAppDelete(app);
}

namespace {
int64_t runModeSum(int64_t a, int64_t b, int64_t c, int64_t d) {
    return a + b * 10 + c * 100 + d * 1000;
}
} // namespace

TEST_F(AppTest, AccessorsAndRunMode) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    int root = 0, window = 0;
    KxAppSetRoot(app, &root);
    EXPECT_EQ(KxAppGetRoot(app), &root);
    KxAppSetMainWindow(app, &window);
    EXPECT_EQ(app->mainWindow, &window);
    EXPECT_EQ(M3DRunMode(1, 2, 3, 4), 0);
    KxAppSetRunModeCallback(app, runModeSum);
    EXPECT_EQ(M3DRunMode(1, 2, 3, 4), 4321);
    KxAppSetRunModeCallback(app, nullptr);
    EXPECT_EQ(KxAppFlush(app), 0);
    int instance = 0;
    EXPECT_EQ(KxWinInit(&instance), 1);
    EXPECT_EQ(W3GetAppInstance(), &instance);
    KxAppDelete(app);
}

namespace {
std::vector<int> idleOrder;
void idleChain(int64_t depth, int64_t) {
    idleOrder.push_back(int(depth));
    if (depth < 3) KxAppDoWhenIdle(nullptr, idleChain, depth + 1);
}
} // namespace

TEST_F(AppTest, ShutDownRunsIdleWorkQueuedByIdleWork) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    idleOrder.clear();
    KxAppDoWhenIdle(app, idleChain, 0);
    KxAppDoWhenIdleLowPri(app, idleChain, 2);
    KxAppDelete(app);
    EXPECT_EQ(idleOrder, (std::vector<int>{0, 2, 1, 3, 2, 3}));
}

namespace {
std::atomic<bool> workerSawEnd{false};
std::atomic<bool> workerDone{false};
std::atomic<bool> workerEnded{false};

void deleteTask(int64_t task, int64_t) {
    KxObjectDelete(reinterpret_cast<void*>(task)); // joins the thread
}

// Runs until asked to end, then has the main thread delete (join) its task.
void workerUntilAsked(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t) {
    while (!KxAppIsEnding())
        KxSleepMs(1);
    workerSawEnd.store(true);
    // Still uses the classes after being asked: they must be in place.
    KxSleepMs(50);
    void* self = KxFindTask(nullptr);
    workerDone.store(KxClassFind(KxCLID_TASK) != nullptr && self != nullptr);
    KxAppDoWhenIdle(nullptr, deleteTask, reinterpret_cast<intptr_t>(self));
    workerEnded.store(true);
}
} // namespace

TEST_F(AppTest, ShutDownAsksOtherTasksToEndAndWaitsForThem) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    workerSawEnd = false;
    workerDone = false;
    workerEnded = false;
    void* worker = KxObjectCreate(KxCLID_TASK, KxTASKA_Entry, workerUntilAsked, KxTAG_END);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(KxAppIsEnding(), 0);
    KxAppDelete(app);
    EXPECT_TRUE(workerSawEnd.load());
    EXPECT_TRUE(workerDone.load()) << "the classes were freed under a running task";
    EXPECT_TRUE(workerEnded.load());
    EXPECT_EQ(KxAppIsEnding(), 1);
}

TEST_F(AppTest, DeleteOfARecordThatIsNotCurrentIsRefused) {
    KxApp* app = create();
    ASSERT_NE(app, nullptr);
    KxApp other{};
    ReportCapture log;
    testing::internal::CaptureStderr();
    KxAppDelete(&other);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(log.text().find("KxAppDelete: not the current application"), std::string::npos);
    EXPECT_NE(KxClassFind(KxCLID_TASK), nullptr);
    KxAppDelete(app);
}

TEST_F(AppTest, GreetingNamesTheUserButNotRoot) {
    const char* old = getenv("USER");
    std::string saved = old ? old : "";
    setenv("USER", "tester", 1);
    testing::internal::CaptureStdout();
    KxAppDelete(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nHave a nice day tester\n");
    setenv("USER", "root", 1);
    testing::internal::CaptureStdout();
    KxAppDelete(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    if (old)
        setenv("USER", saved.c_str(), 1);
    else
        unsetenv("USER");
}

TEST_F(AppTest, CurrentApplicationIsSetByP3OopsInit) {
    KxApp app{};
    app.title = const_cast<char*>("Stand-in");
    EXPECT_EQ(P3OopsInit(&app), 1);
    KxAppSetDefaultExtension(nullptr, ".abc");
    EXPECT_STREQ(KxAppDefaultExtension(&app), ".abc");
    KxAppSetDefaultExtension(&app, nullptr);
    P3OopsInit(nullptr);
    EXPECT_STREQ(KxAppDefaultExtension(nullptr), ".kxd");
}
