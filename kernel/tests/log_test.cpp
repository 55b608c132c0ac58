// Error and information reports, silenced plug-in patterns and the log file.
#include <cstring>
#include <string>
#include <thread>

#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kxapprecord.h"
#include "kxtest.h"
#include "systest.h"

namespace {
const std::string defaultLog = "logs/Quendrel 3D 64 V9.log";

// Wildcard form of a log entry: "T" stands for the time.
std::string form(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == 'T' ? std::string("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]") : std::string(1, c);
    return out;
}
const std::string dateForm = "[0-9]*-[A-Z][a-z][a-z]-[0-9][0-9][0-9][0-9]:";

bool like(const std::string& text, const std::string& pattern) {
    return KxStringMatch(text.c_str(), pattern.c_str()) == 1;
}

std::string logged(const std::function<void()>& report) {
    ReportCapture out;
    report();
    return out.text();
}
} // namespace

TEST(Log, EntryLineHasTimePositionAndText) {
    TempHome home;
    KxErrPos("kxtest", 7);
    std::string out = logged([] { Kx_WriteLog("hello %d", 5); });
    EXPECT_TRUE(like(out, form("T       kxtest/   7: hello 5\r\n"))) << out;
}

TEST(Log, PositionKeepsFirst78Characters) {
    TempHome home;
    std::string name(100, 'n');
    KxErrPos(name.c_str(), 1);
    std::string out = logged([] { Kx_WriteLog("x"); });
    EXPECT_NE(out.find(" " + std::string(78, 'n') + "/   1: x"), std::string::npos) << out;
    EXPECT_EQ(out.find(std::string(79, 'n')), std::string::npos);
}

// Run in a fresh process: once an application has written, the log path stays settled.
TEST(Log, WithoutApplicationEveryLineGoesToTheDefaultLogAfterADateLine) {
    KX_EXPECT_IN_FRESH_PROCESS([] {
        TempHome home;
        KxErrPos("kxtest", 12);
        int32_t first = 0, second = 0;
        logged([&] {
            first = Kx_WriteLog("first");
            second = Kx_WriteLog("second");
        });
        std::string log = readFile(home / defaultLog);
        bool ok = first == 1 && second == 1 &&
                  like(log, ": date: " + dateForm + "\r\n" + form("T       kxtest/  12: first\r\n") +
                                ": date: " + dateForm + "\r\n" + form("T       kxtest/  12: second\r\n"));
        if (!ok) fprintf(stderr, "log: %s\n", log.c_str());
        return ok;
    }());
}

TEST(Log, LineThatCannotBeWrittenIsStillPrinted) {
    KX_EXPECT_IN_FRESH_PROCESS([] {
        TempHome home;
        writeFile(home / "logs", "a file where the folder should be");
        KxErrPos("kxtest", 3);
        int32_t result = -1;
        std::string out = logged([&] { result = Kx_WriteLog("lost"); });
        return result == 0 && out.find("kxtest/   3: lost\r\n") != std::string::npos;
    }());
}

TEST(Log, ErrorTextWithPercentIsLoggedVerbatim) {
    TempHome home;
    KxErrPos("kxtest", 4);
    std::string out = logged([] { Kx_Error("%s", "50% of %d %s"); });
    EXPECT_NE(out.find("kxtest/   4: 50% of %d %s\r\n"), std::string::npos) << out;
}

TEST(Log, InformationIsLoggedWithTheErrorPosition) {
    TempHome home;
    KxErrPos("errside", 11);
    KxInfoPos("infoside", 22);
    std::string out = logged([] { Kx_Info("note %s", "here"); });
    EXPECT_NE(out.find("errside/  11: note here"), std::string::npos) << out;
    EXPECT_EQ(out.find("infoside"), std::string::npos);
}

TEST(Log, SilencedPluginErrorsAreNotLogged) {
    TempHome home;
    static const char pattern[] = "corpusim*";
    KxDisablePlugin(nullptr, pattern);
    KxErrPos("kxtest", 5);
    EXPECT_EQ(logged([] { Kx_Error("Cannot load library %s", "plugins/corpusim.dll"); }), "");
    EXPECT_EQ(logged([] { Kx_Error("The Corpusim module failed"); }), "");
    EXPECT_NE(logged([] { Kx_Error("Cannot load library %s", "other.so"); }).find("other.so"),
              std::string::npos);
}

TEST(Log, PositionBelongsToTheReportingThread) {
    TempHome home;
    KxErrPos("mainside", 1);
    std::thread([] { KxErrPos("workerside", 2); }).join();
    std::string out = logged([] { Kx_WriteLog("which"); });
    EXPECT_NE(out.find("mainside/   1: which"), std::string::npos) << out;
}

// ---- with an application ----

namespace {
struct LogSeen {
    std::string file, text;
    int32_t line = 0;
    void* data = nullptr;
    int calls = 0;
};
LogSeen seen;

void recordError(const char* file, int32_t line, const char* text, void* data) {
    seen.file = file;
    seen.line = line;
    seen.text = text;
    seen.data = data;
    seen.calls++;
}

class LogApp : public testing::Test {
  protected:
    void SetUp() override {
        if (!P3OopsInit) GTEST_SKIP() << "no application module yet";
        memset(&app_, 0, sizeof app_);
        app_.title = const_cast<char*>("Quendrel 3D");
        strcpy(app_.version, "9.1");
        strcpy(app_.language, "english");
        app_.errorHandler = recordError;
        app_.errorHandlerData = &app_;
        seen = LogSeen();
        P3OopsInit(&app_);
    }
    void TearDown() override {
        if (P3OopsInit) P3OopsInit(nullptr);
    }
    KxApp app_;
};
} // namespace

TEST_F(LogApp, HandlerGetsPositionFinishedTextAndUserData) {
    TempHome home;
    KxErrPos("kxtest", 42);
    logged([] { Kx_Error("%d%% of %s", 80, "%s"); });
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.file, "kxtest");
    EXPECT_EQ(seen.line, 42);
    EXPECT_EQ(seen.text, "80% of %s");
    EXPECT_EQ(seen.data, &app_);
}

TEST_F(LogApp, SilencedErrorsDoNotReachTheHandler) {
    TempHome home;
    static const char pattern[] = "corpusim*";
    KxDisablePlugin(&app_, pattern);
    logged([] { Kx_Error("Failed: corpusim.dll"); });
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(LogApp, BigLogIsRotatedAtTheFirstWriteOfARun) {
    KX_EXPECT_IN_FRESH_PROCESS([] {
        TempHome home;
        std::filesystem::create_directories(home / "logs");
        std::string base = home / "logs/Quendrel 3D";
        writeFile(base + ".log", std::string(20000, 'L'));
        writeFile(base + ".1", "one");
        writeFile(base + ".2", "two");
        writeFile(base + ".3", "three");
        KxErrPos("kxtest", 9);
        logged([] {
            Kx_WriteLog("first");
            Kx_WriteLog("second");
        });
        bool ok = readFile(base + ".1") == std::string(20000, 'L') && readFile(base + ".2") == "one" &&
                  readFile(base + ".3") == "two";
        std::string log = readFile(base + ".log");
        ok = ok &&
             like(log, "Quendrel 3D:9.1: date: " + dateForm + "\r\n" +
                           form("T       kxtest/   9: first\r\n") + form("T       kxtest/   9: second\r\n"));
        if (!ok) fprintf(stderr, "log: %s\n", log.c_str());
        return ok;
    }());
}
