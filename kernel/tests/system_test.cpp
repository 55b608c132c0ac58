// System services: clock, dates, random numbers, the process-wide lock, home folder, machine facts,
// file-name helpers, folder walks and starting programs.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "systest.h"

TEST(System, MilliSecondsCountFrom100SecondsBeforeTheFirstCall) {
    KX_EXPECT_IN_FRESH_PROCESS([] {
        int32_t first = KxGetMilliSeconds();
        int32_t second = KxGetMilliSeconds();
        return first >= 100000 && first < 102000 && second >= first;
    }());
}

TEST(System, DateAndTimeTexts) {
    const char* oldTz = getenv("TZ");
    std::string saved = oldTz ? oldTz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    char weekday[10], date[16], time[9];
    KxFormatDateTime(1772701623, weekday, date, time); // 5 March 2026, 09:07:03
    EXPECT_STREQ(weekday, "Thursday");
    EXPECT_STREQ(date, "5-Mar-2026");
    EXPECT_STREQ(time, "09:07:03");
    KxFormatDateTime(1798761599, weekday, nullptr, time); // 31 December 2026, 23:59:59
    EXPECT_STREQ(weekday, "Thursday");
    EXPECT_STREQ(time, "23:59:59");
    KxGetDateTime(nullptr, date, nullptr);
    EXPECT_NE(strchr(date, '-'), nullptr);
    if (oldTz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(System, RandomSequenceRepeatsAndStaysBelowOne) {
    EXPECT_EQ(KxSetRndSeed(1), 1.0);
    // The generator's known first values for seed 1.
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t v : expected)
        EXPECT_EQ(KxRand15(), v);
    KxSetRndSeed(12345);
    std::vector<double> a;
    for (int i = 0; i < 1000; i++)
        a.push_back(KxRandom());
    KxSetRndSeed(12345);
    double lowest = 1, highest = 0;
    for (int i = 0; i < 100000; i++) {
        double r = KxRandom();
        if (i < 1000) {
            EXPECT_EQ(r, a[size_t(i)]);
        }
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_GE(lowest, 0.0);
    EXPECT_LT(highest, 1.0);
    EXPECT_EQ(highest, 32767.0 / 32768.0);
}

TEST(System, ForbidIsRecursiveAndExcludesOtherThreads) {
    int64_t counter = 0;
    KxForbid();
    KxForbid();
    KxPermit();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; i++) {
                KxForbid();
                counter++;
                KxPermit();
            }
        });
    EXPECT_EQ(counter, 0) << "the workers wait while this thread holds the lock";
    KxPermit();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(System, UserHomeFollowsHome) {
    TempHome home;
    ASSERT_NE(KxGetUserHome(), nullptr);
    EXPECT_EQ(std::string(KxGetUserHome()), home.path());
}

TEST(System, MachineFacts) {
    uint64_t available = 0;
    uint64_t total = KxGetPhysicalMemory(&available);
    EXPECT_GT(total, 0u);
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);
    EXPECT_GE(KxGetProcessorCount(), 1);
    EXPECT_EQ(KxGetCurrentMonitorFPS(), 60);
    EXPECT_EQ(KxGetDpiForWindow(nullptr), 96);
    EXPECT_EQ(KxGetRsObj(nullptr), nullptr);
    EXPECT_TRUE(KxIsDigit('0') && KxIsDigit('9'));
    EXPECT_FALSE(KxIsDigit('a') || KxIsDigit('/'));
}

TEST(System, FileNameHelpers) {
    char native[64];
    EXPECT_EQ(KxFileNameToNative(native, "C:\\Data\\a.kxd"), 13);
    EXPECT_STREQ(native, "C:/Data/a.kxd");
    // Separators count as equal; letters compare exactly, as file names are case-sensitive here.
    EXPECT_EQ(KxFileNameMatch("C:\\Data\\A.kxd", "C:/Data/A.kxd"), 1);
    EXPECT_EQ(KxFileNameMatch("C:\\Data\\A.kxd", "c:/data/a.KXD"), 0);
    EXPECT_EQ(KxFileNameMatch("a/b", "a/bc"), 0);
}

TEST(System, FullPathNames) {
    TempDir dir;
    InDir in(dir.path());
    std::string cwd = std::filesystem::current_path().string();
    char full[256];
    EXPECT_EQ(KxCreateFullPathName(full, "sub\\x.kxd"), 1);
    EXPECT_EQ(std::string(full), cwd + "/sub/x.kxd");
    EXPECT_EQ(KxCreateFullPathName(full, "/a/./b/../c"), 1);
    EXPECT_STREQ(full, "/a/c");
    std::string tooLong = "/" + std::string(300, 'd');
    EXPECT_EQ(KxCreateFullPathName(full, tooLong.c_str()), 0);
    EXPECT_EQ(strlen(full), 255u);
}

namespace {
struct Walk {
    std::map<std::string, int32_t> seen;
    int32_t answer = 1;
};

int32_t collect(int32_t isDir, const char* name, void* user) {
    auto* w = static_cast<Walk*>(user);
    w->seen[name] = isDir;
    return w->answer;
}
} // namespace

TEST(System, ExamineDirCallsBackWithFullNames) {
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    std::filesystem::create_directory(dir / "sub");
    Walk w;
    EXPECT_EQ(KxExamineDir(dir.path().c_str(), collect, &w), 1);
    std::map<std::string, int32_t> expected = {
        {dir / ".", 1}, {dir / "..", 1}, {dir / "a.txt", 0}, {dir / "sub", 1}};
    EXPECT_EQ(w.seen, expected);
}

TEST(System, ExamineDirStopsAndFails) {
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    Walk w;
    w.answer = 0;
    EXPECT_EQ(KxExamineDir(dir.path().c_str(), collect, &w), 0);
    EXPECT_EQ(w.seen.size(), 1u);
    Walk missing;
    EXPECT_EQ(KxExamineDir((dir / "missing").c_str(), collect, &missing), -1);
    EXPECT_TRUE(missing.seen.empty());
}

TEST(System, RunAppWaitsAndReportsWhetherItStarted) {
    EXPECT_NE(KxSystemCommand("true"), 0);
    EXPECT_NE(KxSystemCommand("false"), 0) << "the exit code is not returned";
    EXPECT_EQ(KxSystemCommand("no-such-program-kx"), 0);
    EXPECT_EQ(KxSystemCommand(""), 0);
    EXPECT_EQ(KxRunApp(nullptr, 1), 0);
}

TEST(System, RunAppPassesArgumentsWithoutAShell) {
    TempDir dir;
    std::string cmd = "touch \"" + (dir / "a b") + "\" " + (dir / "c;touch") + " " + (dir / "d$(x)");
    ASSERT_NE(KxRunApp(cmd.c_str(), 1), 0);
    EXPECT_TRUE(fileExists(dir / "a b"));
    EXPECT_TRUE(fileExists(dir / "c;touch"));
    EXPECT_TRUE(fileExists(dir / "d$(x)"));
}

TEST(System, SpawnStartsWithoutWaiting) {
    TempDir dir;
    std::string target = dir / "spawned";
    int64_t pid = KxSpawnNewProcess("touch", "touch", target.c_str(), nullptr);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 500 && !fileExists(target); i++)
        KxSleepMs(10);
    EXPECT_TRUE(fileExists(target));
    EXPECT_EQ(KxSpawnNewProcess("no-such-program-kx", "x", nullptr), -1);
    std::string flag = dir / "nowait";
    EXPECT_NE(KxRunApp(("touch " + flag).c_str(), 0), 0);
    for (int i = 0; i < 500 && !fileExists(flag); i++)
        KxSleepMs(10);
    EXPECT_TRUE(fileExists(flag));
}
