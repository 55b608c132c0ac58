// Locale catalogs, the kernel's string table and decimal formats.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kxapprecord.h"
#include "systest.h"

namespace {
// Without an application, catalogs are read from "Locale/en" under the current folder.
class Locale : public testing::Test {
  protected:
    void SetUp() override {
        if (P3OopsInit) P3OopsInit(nullptr);
        std::filesystem::create_directories(dir_ / "Locale/en");
        in_ = std::make_unique<InDir>(dir_.path());
    }
    void TearDown() override { in_.reset(); }
    void catalog(const std::string& name, const std::string& text) {
        writeFile(dir_ / ("Locale/en/" + name), text);
    }

    TempDir dir_;
    std::unique_ptr<InDir> in_;
};

KxStringEntry* makeTable() {
    static KxStringEntry table[5];
    table[0] = {"NotEnoughMemory", const_cast<char*>("Cannot allocate %du bytes"), 0};
    table[1] = {"Lines", const_cast<char*>("one line"), 0};
    table[2] = {"Slashes", const_cast<char*>("plain"), 0};
    table[3] = {"Same", const_cast<char*>("Same text"), 0};
    table[4] = {"Missing", const_cast<char*>("built in"), 0};
    return table;
}
} // namespace

TEST_F(Locale, NoCatalogFileKeepsEveryBuiltInText) {
    KxStringEntry* table = makeTable();
    EXPECT_EQ(KxAppOpenLocale(nullptr, "nosuch", "section", table, 5), table);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(table[i].loaded, 0);
    EXPECT_STREQ(table[4].text, "built in");
}

TEST_F(Locale, CatalogTextsReplaceTheBuiltInOnesAndAreDecoded) {
    catalog("test.ini", "; comment\n[other]\nSame=elsewhere\n"
                        "[section]\r\n"
                        "NotEnoughMemory = Kann %du Bytes nicht belegen\r\n"
                        "lines=first\\nsecond\n"
                        "Slashes=a\\\\b and c:\\temp\n"
                        "Same=Same text\n");
    KxStringEntry* table = makeTable();
    KxAppOpenLocale(nullptr, "test", "section", table, 5);
    EXPECT_STREQ(table[0].text, "Kann %du Bytes nicht belegen");
    EXPECT_EQ(table[0].loaded, 1);
    EXPECT_STREQ(table[1].text, "first\nsecond");
    EXPECT_STREQ(table[2].text, "a\\b and c:\\temp");
    EXPECT_EQ(table[3].loaded, 0) << "a text equal to the built-in one allocates nothing";
    EXPECT_EQ(table[4].loaded, 0);
    KxAppCloseLocale(nullptr, table, 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(table[i].loaded, 0);
    KxAppCloseLocale(nullptr, nullptr, 5); // ignored
}

TEST_F(Locale, KernelCatalogTranslationIsSeenThroughAppStr) {
    catalog("kxcommon.ini", "[kxappstr]\nNotEnoughMemory=Kann %du Bytes nicht belegen\n");
    KxAppInitStrings(nullptr);
    EXPECT_STREQ(KxAppStr(KxSTR_NotEnoughMemory), "Kann %du Bytes nicht belegen");
    EXPECT_STREQ(KxAppStr(KxSTR_OK), "OK");
    KxAppCloseStrings();
    EXPECT_STREQ(KxAppStr(KxSTR_NotEnoughMemory), "Cannot allocate %du bytes");
    EXPECT_STREQ(KxAppStr(99), "");
}

TEST_F(Locale, LocaleStrReadsOneTextIntoABoundedBuffer) {
    catalog("one.ini", "[s]\nKey=ab\\ncd\n");
    char buf[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(KxAppLocaleStr(nullptr, "one", "s", "Key", buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "ab\n");
    char big[32];
    EXPECT_EQ(KxAppLocaleStr(nullptr, "one", "s", "Key", big, sizeof big), 5);
    EXPECT_EQ(KxAppLocaleStr(nullptr, "one", "s", "Nope", big, sizeof big), 0);
    EXPECT_EQ(KxAppLocaleStr(nullptr, "none", "s", "Key", big, sizeof big), 0);
}

TEST(LocaleArrays, StringArrayTurnsIndicesIntoTexts) {
    int64_t items[] = {0, 7, 1};
    KxLocaleStringArray(items, KxAppStringTable(), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(items[0]), "OK");
    EXPECT_STREQ(reinterpret_cast<const char*>(items[1]), "Error");
    EXPECT_STREQ(reinterpret_cast<const char*>(items[2]), "Cancel");
}

TEST(LocaleArrays, StructArrayTurnsTheFieldAtTheOffset) {
    struct Rec {
        int32_t id;
        int64_t label;
    } recs[] = {{1, 8}, {2, 9}};
    KxLocaleStructArray(recs, KxAppStringTable(), 2, sizeof(Rec), offsetof(Rec, label));
    EXPECT_EQ(recs[0].id, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(recs[0].label), "Warning");
    EXPECT_STREQ(reinterpret_cast<const char*>(recs[1].label), "Info");
}

TEST(LocaleDecimal, ConversionsCopyAtMost256Characters) {
    std::string longText(300, '7');
    char out[300];
    memset(out, 'x', sizeof out);
    EXPECT_EQ(KxLocaleToLocalDecimalFormat(longText.c_str(), out), 256);
    EXPECT_EQ(out[256], 0);
    EXPECT_EQ(KxLocaleFromLocalDecimalFormat("12", out), 2);
    EXPECT_STREQ(out, "12");
}

namespace {
// Builds a locale with the German number format in a private folder (numbers only, so it builds at
// once); false when the system cannot make one.
bool makeGermanLocale(const std::string& dir) {
    writeFile(dir + "/de.src",
              "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    std::string cmd =
        "localedef -c -i '" + dir + "/de.src' -f ANSI_X3.4-1968 '" + dir + "/de_DE' >/dev/null 2>&1";
    int rc = system(cmd.c_str());
    (void)rc; // missing categories give warnings; the numbers are what counts
    return fileExists(dir + "/de_DE/LC_NUMERIC");
}

bool germanSeparatorChecks(const std::string& dir) {
    setenv("LOCPATH", dir.c_str(), 1);
    setenv("LC_ALL", "de_DE", 1);
    char out[300];
    bool ok = KxLocaleGetDecimalSeparator() == ',';
    ok = ok && KxLocaleToLocalDecimalFormat("3.25", out) == 4 && strcmp(out, "3,25") == 0;
    ok = ok && KxLocaleFromLocalDecimalFormat("3,25", out) == 4 && strcmp(out, "3.25") == 0;
    // The program takes the user's locale, yet numbers are still printed and read with ".".
    KxLocaleSetProgramLocale();
    char printed[16];
    snprintf(printed, sizeof printed, "%.2f", 3.25);
    double parsed = 0;
    sscanf("2.5", "%lf", &parsed);
    ok = ok && strcmp(printed, "3.25") == 0 && parsed == 2.5;
    if (!ok)
        fprintf(stderr, "separator %c printed %s parsed %g\n", KxLocaleGetDecimalSeparator(), printed,
                parsed);
    return ok;
}
} // namespace

TEST(LocaleDecimal, GermanUserGetsCommaWhileProgramNumbersStayC) {
    TempDir dir;
    if (!makeGermanLocale(dir.path())) GTEST_SKIP() << "cannot build a German locale here";
    KX_EXPECT_IN_FRESH_PROCESS(germanSeparatorChecks(dir.path()));
}

TEST(LocaleDecimal, CLocaleKeepsThePoint) {
    KX_EXPECT_IN_FRESH_PROCESS([] {
        setenv("LC_ALL", "C", 1);
        char out[16];
        return KxLocaleGetDecimalSeparator() == '.' && KxLocaleToLocalDecimalFormat("3.25", out) == 4 &&
               strcmp(out, "3.25") == 0;
    }());
}
