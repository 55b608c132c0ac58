// The icon, cursor and timer classes as far as they work without a window system.
#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <vector>

#include "gui/kxguihandles.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxapprecord.h"
#include "kxtest.h"

namespace {
class GuiTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ =
            KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxAPPTAG_ReportMissingIcons, 1, KxTAG_END);
        ASSERT_NE(app_, nullptr);
    }
    void TearDown() override {
        app_->home = nullptr;
        KxAppDelete(app_);
    }
    static int32_t refs(void* obj) {
        int32_t n = -1;
        KxGetAttrs(obj, KxRA_RefCount, &n, KxTAG_END);
        return n;
    }
    KxApp* app_ = nullptr;
};
using Icon = GuiTest;
using Cursor = GuiTest;
using Timer = GuiTest;

void* oopsModule() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&KxAppCreateA), &info);
    return info.dli_fbase;
}

struct ClassFacts {
    uint32_t clid;
    const char* name;
    const char* catalog;
    int32_t version;
};

std::string stringAttr(uint32_t clid, uint32_t tag) {
    const char* v = nullptr;
    KxGetClassAttrs(clid, tag, &v, KxTAG_END);
    return v ? v : "<null>";
}

// ---- icon loaders ----

std::vector<std::string> loaderCalls;
std::string loaderServes; // the path (without extension) that the loaders can read

void* loaderOne(const char* path, int32_t* w, int32_t* h, int32_t reserve, int32_t r, int32_t g, int32_t b,
                int32_t a) {
    loaderCalls.push_back(std::string("one:") + path);
    return nullptr;
}

// Two pixels: opaque red, half-transparent blue; bytes alpha, blue, green, red as asked.
void* loaderTwo(const char* path, int32_t* w, int32_t* h, int32_t reserve, int32_t r, int32_t g, int32_t b,
                int32_t a) {
    loaderCalls.push_back(std::string("two:") + path + ":" + std::to_string(*w) + "x" + std::to_string(*h));
    if (path != loaderServes) return nullptr;
    auto* px = static_cast<uint8_t*>(KxAllocMem(8, 0));
    const uint8_t pixels[8] = {255, 0, 0, 200, 128, 100, 0, 0};
    memcpy(px, pixels, 8);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(a, 0);
    *w = 2;
    *h = 1;
    return px;
}

KxIconHandle* handleOf(void* icon) {
    KxIconHandle* h = nullptr;
    KxGetAttrs(icon, KxRA_SysObject, &h, KxTAG_END);
    return h;
}
} // namespace

TEST_F(Icon, ClassesAreRegisteredWithTheirIdsNamesAndVersions) {
    const ClassFacts facts[] = {{KxCLID_ICON, "kxicon", "kxoops", 1},
                                {KxCLID_CURSOR, "kxcursor", "kxoops", 1},
                                {KxCLID_TIMER, "kxtimer", "kxoops", 1}};
    for (const ClassFacts& f : facts) {
        ASSERT_NE(KxClassFind(f.clid), nullptr) << f.name;
        EXPECT_EQ(stringAttr(f.clid, KxRCA_Name), f.name);
        EXPECT_EQ(stringAttr(f.clid, KxRCA_Catalog), f.catalog);
        EXPECT_EQ(stringAttr(f.clid, KxRCA_Vendor), "Quendrel");
        int32_t version = 0, super = 0;
        KxGetClassAttrs(f.clid, KxRCA_Version, &version, KxRCA_SuperClassID, &super, KxTAG_END);
        EXPECT_EQ(version, f.version);
        EXPECT_EQ(super, 0);
    }
    EXPECT_EQ(stringAttr(KxCLID_ICON, KxRCA_DisplayName), "Icon");
    EXPECT_EQ(KxRegisterIconClass(app_), 1);
    EXPECT_EQ(KxRegisterCursorClass(app_), 1);
    EXPECT_EQ(KxRegisterTimerClass(app_), 1);
}

TEST_F(Icon, CreationTagsAndDefaults) {
    static void* module = nullptr;
    static KxIconData data = {"catalog/record", &module};
    void* plain = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "icon_leftmenu", KxTAG_END);
    void* fromData = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &data, KxICONA_Width, 16, KxICONA_Height, 32,
                                    KxICONA_Depth, 4, KxTAG_END);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(fromData, nullptr);
    int32_t w = 0, h = 0, depth = 0;
    const char* name = nullptr;
    KxIconData* got = nullptr;
    void* self = nullptr;
    KxGetAttrs(plain, KxICONA_Width, &w, KxICONA_Height, &h, KxICONA_Depth, &depth, KxRA_Icon, &self,
               KxTAG_END);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 24);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(self, plain);
    KxGetAttrs(fromData, KxICONA_Name, &name, KxICONA_Data, &got, KxICONA_Width, &w, KxICONA_Depth, &depth,
               KxTAG_END);
    EXPECT_STREQ(name, "catalog/record");
    EXPECT_EQ(got, &data);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(depth, 4);
    char* objectName = nullptr;
    KxGetAttrs(plain, KxRA_Name, &objectName, KxTAG_END);
    EXPECT_EQ(std::string(objectName).rfind("kximage", 0), 0u) << objectName;
    KxObjectDelete(plain);
    ReportCapture log; // the record names no icon that exists
    KxObjectDelete(fromData);
}

TEST_F(Icon, BuiltInIconsAreFoundByNameWithoutCase) {
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "kxkernel/default", KxTAG_END);
    KxIconHandle* h = handleOf(icon);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->resource, "KxKERNEL/DEFAULT");
    EXPECT_EQ(h->pixels, nullptr);
    EXPECT_EQ(reinterpret_cast<KxIconHandle*>(KxSendMsgA3(icon, KxICONM_GETICON, 0, 0, nullptr)), h);
    KxObjectDelete(icon);

    // A record's own name is tried after the given name, in the record's module.
    static void* module = oopsModule();
    static KxIconData data = {"FRAMEOPENEDICON", &module};
    ReportCapture log;
    icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &data, KxICONA_Name, "no such icon", KxTAG_END);
    h = handleOf(icon);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->resource, "FRAMEOPENEDICON");
    KxObjectDelete(icon);
}

// Another library's pictures, given per module: found by name without case in that module only.
TEST_F(Icon, AnotherLibrarysBuiltInIconsAreFoundInItsModuleOnly) {
    static int moduleA = 0, moduleB = 0;
    static uint8_t pixels[2 * 3 * 4];
    for (size_t i = 0; i < sizeof pixels; i++)
        pixels[i] = uint8_t(i * 7 + 1);
    static const KxIconResource table[] = {{"lib/one", 2, 3, pixels}, {"Lib/Drawn", 0, 0, nullptr}};
    static const KxIconResource later[] = {{"lib/later", 2, 3, pixels}};
    ASSERT_EQ(KxIconAddResources(&moduleA, table, 2), 1);
    ASSERT_EQ(KxIconAddResources(&moduleA, table, 2), 1); // again: still one table
    ASSERT_EQ(KxIconAddResources(&moduleA, later, 1), 1);
    {
        ReportCapture log;
        EXPECT_EQ(KxIconAddResources(nullptr, table, 2), 0);
        EXPECT_EQ(KxIconAddResources(&moduleA, table, 0), 0);
        EXPECT_EQ(KxIconAddResources(&moduleA, nullptr, 1), 0);
    }
    struct Row {
        const char* name;
        void* module;
        const char* resource; // null: no icon
        bool picture;
    } rows[] = {
        {"LIB/ONE", &moduleA, "lib/one", true},
        {"lib/drawn", &moduleA, "Lib/Drawn", false},
        {"lib/later", &moduleA, "lib/later", true},
        {"lib/one", &moduleB, nullptr, false},
        {"lib/two", &moduleA, nullptr, false},
        {"FRAMEOPENEDICON", &moduleA, nullptr, false}, // kxoops's own stay in kxoops
        {"lib/one", nullptr, nullptr, false},
        {"lib/one", oopsModule(), nullptr, false},
    };
    for (const Row& r : rows) {
        static void* module = nullptr;
        static KxIconData data = {nullptr, &module};
        module = r.module;
        data.name = r.name;
        ReportCapture log;
        void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &data, KxICONA_Width, 16, KxICONA_Height, 16,
                                    KxTAG_END);
        ASSERT_NE(icon, nullptr) << r.name;
        KxIconHandle* h = handleOf(icon);
        if (!r.resource) {
            EXPECT_EQ(h, nullptr) << r.name;
            EXPECT_NE(log.text().find("Cannot load icon"), std::string::npos) << r.name;
        } else {
            ASSERT_NE(h, nullptr) << r.name;
            EXPECT_STREQ(h->resource, r.resource);
            if (r.picture) {
                EXPECT_EQ(h->width, 2);
                EXPECT_EQ(h->height, 3);
                ASSERT_NE(h->pixels, nullptr);
                EXPECT_NE(h->pixels, pixels); // the icon owns its copy
                EXPECT_EQ(memcmp(h->pixels, pixels, sizeof pixels), 0) << r.name;
            } else {
                EXPECT_EQ(h->width, 16);
                EXPECT_EQ(h->pixels, nullptr);
            }
        }
        KxObjectDelete(icon);
    }
    EXPECT_EQ(KxIconRemoveResources(&moduleA, table), 1);
    EXPECT_EQ(KxIconRemoveResources(&moduleA, table), 0);
    static void* moduleVar = &moduleA;
    static KxIconData gone = {"lib/one", &moduleVar};
    ReportCapture log;
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &gone, KxTAG_END);
    EXPECT_EQ(handleOf(icon), nullptr);
    KxObjectDelete(icon);
    EXPECT_EQ(KxIconRemoveResources(&moduleA, later), 1);
}

TEST_F(Icon, MissingIconsAreReportedOnlyWithTheFlagAndNotTwiceInARow) {
    {
        ReportCapture log;
        void* a = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "missing", KxTAG_END);
        void* b = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "missing", KxTAG_END);
        EXPECT_EQ(handleOf(a), nullptr);
        std::string text = log.text();
        EXPECT_NE(text.find("Cannot load icon missing (error 1814)"), std::string::npos) << text;
        EXPECT_NE(text.find("Icon set default not installed"), std::string::npos) << text;
        KxObjectDelete(a);
        KxObjectDelete(b);
    }
    KxSendClassMsgA3(KxCLID_ICON, KxICONCM_REGISTERLOADER, 0, 0, reinterpret_cast<KxMsgArgs>(loaderOne));
    {
        ReportCapture log;
        void* a = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "gone", KxTAG_END);
        void* b = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "gone", KxTAG_END);
        std::string text = log.text();
        size_t first = text.find("Cannot find icon 'default/gone'");
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find("Cannot find icon 'default/gone'", first + 1), std::string::npos) << text;
        KxObjectDelete(a);
        KxObjectDelete(b);
    }
    app_->flags = 0;
    ReportCapture log;
    void* c = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "silent", KxTAG_END);
    KxObjectDelete(c);
    EXPECT_EQ(log.text(), "");
}

TEST_F(Icon, LoadersAreAskedForEachIconSetEntryInOrder) {
    static char home[] = "C:\\Home";
    app_->home = home;
    loaderCalls.clear();
    loaderServes = "C:/Home/kxicon/default/catalog/name";
    KxSendClassMsgA3(KxCLID_ICON, KxICONCM_REGISTERLOADER, 0, 0, reinterpret_cast<KxMsgArgs>(loaderOne));
    KxSendClassMsgA3(KxCLID_ICON, KxICONCM_REGISTERLOADER, 0, 0, reinterpret_cast<KxMsgArgs>(loaderTwo));
    KxSetClassAttrs(KxCLID_ICON, KxICONCA_IconSet, "svg; default;later", KxTAG_END);
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "catalog/name", KxICONA_Width, 16, KxICONA_Height,
                                16, KxTAG_END);
    EXPECT_EQ(loaderCalls, (std::vector<std::string>{"one:C:/Home/kxicon/svg/catalog/name",
                                                     "two:C:/Home/kxicon/svg/catalog/name:16x16",
                                                     "one:C:/Home/kxicon/default/catalog/name",
                                                     "two:C:/Home/kxicon/default/catalog/name:16x16"}));
    KxIconHandle* h = handleOf(icon);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->width, 2);
    EXPECT_EQ(h->height, 1);
    EXPECT_EQ(h->resource, nullptr);
    // Blue, green, red, alpha at 32 bits per pixel.
    const uint8_t expected[8] = {0, 0, 200, 255, 100, 0, 0, 128};
    EXPECT_EQ(memcmp(h->pixels, expected, 8), 0);
    EXPECT_EQ(reinterpret_cast<KxIconHandle*>(
                  KxSendMsgA3(icon, KxICONM_GETICON, 0, 0, reinterpret_cast<KxMsgArgs>(uintptr_t(0xffffff)))),
              h);

    // A copy shares nothing and loads its own when asked.
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(icon, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    loaderCalls.clear();
    KxIconHandle* copied = handleOf(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, h);
    EXPECT_FALSE(loaderCalls.empty());
    KxObjectDelete(copy);

    // A new name drops the picture; the next use loads the new one.
    loaderCalls.clear();
    KxSetAttrs(icon, KxICONA_Name, "icon_leftmenu", 41500, 0, KxTAG_END);
    EXPECT_TRUE(loaderCalls.empty());
    ReportCapture log;
    h = handleOf(icon);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->resource, "ICON_LEFTMENU");
    KxObjectDelete(icon);
}

TEST_F(Icon, TwentyLoadersAtMost) {
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(KxSendClassMsgA3(KxCLID_ICON, KxICONCM_REGISTERLOADER, 0, 0,
                                   reinterpret_cast<KxMsgArgs>(loaderOne)),
                  1);
    EXPECT_EQ(
        KxSendClassMsgA3(KxCLID_ICON, KxICONCM_REGISTERLOADER, 0, 0, reinterpret_cast<KxMsgArgs>(loaderOne)),
        0);
}

// ---- cursors ----

namespace {
const KxCursorHandle* cursorHandle(void* cursor) {
    const KxCursorHandle* h = nullptr;
    KxGetAttrs(cursor, KxRA_SysObject, &h, KxTAG_END);
    return h;
}
} // namespace

TEST_F(Cursor, NamesChooseSystemOrBuiltInCursors) {
    struct {
        const char* name;
        int32_t systemId;
        const char* resource;
    } cases[] = {
        {"icon_waitcur", 32514, nullptr},  {"icon_sizens", 32645, nullptr},
        {"icon_sizewe", 32644, nullptr},   {"icon_view", 32515, nullptr},
        {"move", 32646, nullptr},          {"movepoint", 32515, nullptr},
        {"addpoint", 32515, nullptr},      {"scale", 32512, nullptr},
        {"rotate", 32512, nullptr},        {"drop_inside", 0, "DROP_INSIDE"},
        {"Drop_Inside", 0, "DROP_INSIDE"}, {"icon_dragsr2", 0, "ICON_DRAGSR2"},
    };
    for (auto& c : cases) {
        void* cursor = KxObjectCreate(KxCLID_CURSOR, KxCURSORA_SystemName, c.name, KxTAG_END);
        ASSERT_NE(cursor, nullptr) << c.name;
        const KxCursorHandle* h = cursorHandle(cursor);
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(h->systemId, c.systemId) << c.name;
        EXPECT_STREQ(h->resource, c.resource) << c.name;
        KxObjectDelete(cursor);
    }
    void* unknown = KxObjectCreate(KxCLID_CURSOR, KxCURSORA_SystemName, "Move", KxTAG_END);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(cursorHandle(unknown), nullptr);
    KxObjectDelete(unknown);
}

TEST_F(Cursor, SourceIconNamesTheCursorAndIsHeldWhileItLives) {
    static void* module = nullptr;
    static KxIconData data = {"drop_above", &module};
    ReportCapture log;
    void* source = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &data, KxTAG_END);
    void* mask = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &data, KxTAG_END);
    KxSendMsgA3(source, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(mask, KxRM_REF, 0, 0, nullptr);
    void* cursor = KxObjectCreate(KxCLID_CURSOR, KxCURSORA_SystemName, "move", KxCURSORA_Source, source,
                                  KxCURSORA_Mask, mask, KxCURSORA_HotX, 0, KxCURSORA_HotY, 0, KxTAG_END);
    ASSERT_NE(cursor, nullptr);
    EXPECT_STREQ(cursorHandle(cursor)->resource, "DROP_ABOVE") << "the source wins over the system name";
    EXPECT_EQ(refs(source), 2);
    EXPECT_EQ(refs(mask), 2);
    KxObjectDelete(cursor);
    EXPECT_EQ(refs(source), 1);
    EXPECT_EQ(refs(mask), 1);
    KxSendMsgA3(source, KxRM_UNREF, 0, 0, nullptr);
    KxSendMsgA3(mask, KxRM_UNREF, 0, 0, nullptr);
}

TEST_F(Cursor, MissingPartsFailWithReports) {
    void* source = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "icon_leftmenu", KxTAG_END);
    KxSendMsgA3(source, KxRM_REF, 0, 0, nullptr);
    {
        ReportCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(KxObjectCreate(KxCLID_CURSOR, KxCURSORA_Source, source, KxTAG_END), nullptr);
        testing::internal::GetCapturedStderr();
        std::string text = log.text();
        size_t first = text.find("Invalid cursor");
        EXPECT_NE(first, std::string::npos);
        EXPECT_EQ(text.find("Invalid cursor", first + 1), std::string::npos) << "one report";
        EXPECT_EQ(refs(source), 1) << "no lasting reference";
    }
    {
        ReportCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(KxObjectCreate(KxCLID_CURSOR, KxTAG_END), nullptr);
        testing::internal::GetCapturedStderr();
        std::string text = log.text();
        size_t first = text.find("Invalid cursor");
        ASSERT_NE(first, std::string::npos);
        EXPECT_NE(text.find("Invalid cursor", first + 1), std::string::npos) << "two reports";
    }
    KxSendMsgA3(source, KxRM_UNREF, 0, 0, nullptr);
}

// ---- timers ----

namespace {
struct TimerLog {
    std::vector<int64_t> calls;
    void* timer = nullptr;
    KxApp* app = nullptr;
    int retrigger = 0;
};
TimerLog timerLog;

void hookEnd(int64_t data) {
    timerLog.calls.push_back(data);
    KxAppTerminate(timerLog.app);
}

void hookRecord(int64_t data) {
    timerLog.calls.push_back(data);
}

// Triggers its timer again (a long interval), then ends the loop.
void hookAgain(int64_t data) {
    timerLog.calls.push_back(data);
    KxSendMsgA3(timerLog.timer, KxTIMERM_TRIGGER, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(60000)));
    KxAppTerminate(timerLog.app);
}

void* newTimer(KxTimerHook hook, int64_t data) {
    return KxObjectCreate(KxCLID_TIMER, KxRA_Hook, hook, KxRA_HookData, data, KxTAG_END);
}

int64_t trigger(void* timer, int64_t ms) {
    return KxSendMsgA3(timer, KxTIMERM_TRIGGER, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(ms)));
}

int64_t cancel(void* timer) {
    return KxSendMsgA3(timer, KxTIMERM_CANCEL, 0, 0, nullptr);
}

// Runs the main loop until a hook ends it; a loop that never ends is ended after a minute.
bool runLoop(KxApp* app) {
    std::atomic<bool> done{false}, fired{false};
    std::thread dog([&] {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!done.load()) {
            fired = true;
            KxAppTerminate(app);
        }
    });
    KxProcessEvents(app, nullptr, KxTAG_END);
    done = true;
    dog.join();
    return !fired.load();
}
} // namespace

TEST_F(Timer, FiresOnceOnTheMainLoopWithItsData) {
    timerLog = TimerLog{};
    timerLog.app = app_;
    void* timer = newTimer(hookEnd, 77);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(trigger(timer, 1), reinterpret_cast<intptr_t>(timer));
    EXPECT_TRUE(runLoop(app_));
    EXPECT_EQ(timerLog.calls, std::vector<int64_t>{77});
    EXPECT_EQ(cancel(timer), 0) << "fired: no longer pending";
    KxObjectDelete(timer);
}

TEST_F(Timer, TriggerAgainRestartsTheInterval) {
    timerLog = TimerLog{};
    timerLog.app = app_;
    void* timer = newTimer(hookEnd, 1);
    trigger(timer, 60000);
    trigger(timer, 1);
    EXPECT_TRUE(runLoop(app_));
    EXPECT_EQ(timerLog.calls, std::vector<int64_t>{1});
    EXPECT_EQ(cancel(timer), 0) << "the earlier interval was replaced";
    KxObjectDelete(timer);
}

TEST_F(Timer, CancelledAndDeletedTimersDoNotFire) {
    timerLog = TimerLog{};
    timerLog.app = app_;
    void* cancelled = newTimer(hookRecord, 1);
    void* deleted = newTimer(hookRecord, 2);
    void* ender = newTimer(hookEnd, 3);
    EXPECT_EQ(cancel(cancelled), 0) << "an idle timer";
    trigger(cancelled, 1);
    trigger(deleted, 1);
    EXPECT_EQ(cancel(cancelled), 1);
    KxObjectDelete(deleted);
    trigger(ender, 20);
    EXPECT_TRUE(runLoop(app_));
    EXPECT_EQ(timerLog.calls, std::vector<int64_t>{3});
    KxObjectDelete(cancelled);
    KxObjectDelete(ender);
}

TEST_F(Timer, AHookMayTriggerItsTimerAgain) {
    timerLog = TimerLog{};
    timerLog.app = app_;
    timerLog.timer = newTimer(hookAgain, 5);
    trigger(timerLog.timer, 1);
    EXPECT_TRUE(runLoop(app_));
    EXPECT_EQ(timerLog.calls, std::vector<int64_t>{5});
    EXPECT_EQ(cancel(timerLog.timer), 1) << "triggered again inside its hook";
    KxObjectDelete(timerLog.timer);
}

TEST_F(Timer, HookAndDataCanBeReplacedAndATimerWithoutHookOnlyClearsItsFlag) {
    timerLog = TimerLog{};
    timerLog.app = app_;
    void* silent = KxObjectCreate(KxCLID_TIMER, KxTAG_END);
    void* timer = newTimer(hookRecord, 1);
    KxSetAttrs(timer, KxRA_Hook, hookEnd, KxRA_HookData, 9, KxTAG_END);
    trigger(silent, 1);
    trigger(timer, 10);
    EXPECT_TRUE(runLoop(app_));
    EXPECT_EQ(timerLog.calls, std::vector<int64_t>{9});
    EXPECT_EQ(cancel(silent), 0);
    KxObjectDelete(silent);
    KxObjectDelete(timer);
}
