// Start options: command line first, then the registry, then the table's defaults; recognised words
// leave the argument vector.
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxapprecord.h"
#include "kxtest.h"
#include "systest.h"

namespace {
struct Values {
    char* file;
    int32_t debug;
    int32_t port;
    int32_t firstFrame;
    char* icon;
    char* home;
    char* rest;
};

const KxStartOption table[] = {
    {"-file", "startupFile", "StartupFile", KxSTARTOPT_VALUE, KxSTARTOPT_TEXT,
     reinterpret_cast<intptr_t>("default.kxd"), 0, offsetof(Values, file)},
    {"-debug", "debug", nullptr, KxSTARTOPT_FLAG, KxSTARTOPT_INT, 0, 1, offsetof(Values, debug)},
    {"-port", "port", "Network/Ports", KxSTARTOPT_VALUE, KxSTARTOPT_INT, 10050, 0, offsetof(Values, port)},
    {"-firstframe", "firstFrame", nullptr, KxSTARTOPT_VALUE, KxSTARTOPT_INT, -1, 0,
     offsetof(Values, firstFrame)},
    {"-icon", "icon", nullptr, KxSTARTOPT_VALUE, KxSTARTOPT_TEXT, reinterpret_cast<intptr_t>("svg"), 0,
     offsetof(Values, icon)},
    {"-home", "home", nullptr, KxSTARTOPT_VALUE, KxSTARTOPT_TEXT, 0, 0, offsetof(Values, home)},
};
constexpr int32_t tableCount = sizeof table / sizeof table[0];

class StartOptions : public testing::Test {
  protected:
    void SetUp() override {
        oldConfig_ = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", (stores_ / "config").c_str(), 1);
        setenv("KX_MACHINE_REGISTRY", (stores_ / "machine").c_str(), 1);
    }
    void TearDown() override {
        setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        unsetenv("KX_MACHINE_REGISTRY");
    }

    // Starts an application with the words and the table, and ends it again.
    Values parse(std::vector<std::string> words) {
        words_ = std::move(words);
        argv_.clear();
        for (auto& w : words_)
            argv_.push_back(w.data());
        argv_.push_back(nullptr);
        argc_ = int32_t(words_.size());
        char** argv = argv_.data();
        Values v{};
        KxApp* app =
            KxAppCreate(&argc_, &argv, KxAPPTAG_ErrorDialog, 0, KxAPPTAG_StartOptions, table,
                        KxAPPTAG_StartOptionCount, tableCount, KxAPPTAG_StartOptionValues, &v, KxTAG_END);
        EXPECT_NE(app, nullptr);
        // Text values from the registry or a default live in the application: copy them out.
        for (char** field : {&v.file, &v.icon, &v.home}) {
            if (!*field) continue;
            bool own = true;
            for (auto& w : words_)
                own = own && *field != w.data();
            if (own) {
                kept_.push_back(*field);
                *field = kept_.back().data();
            }
        }
        KxAppDelete(app);
        return v;
    }
    std::vector<std::string> left() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < argc_; i++)
            out.push_back(argv_[i]);
        return out;
    }

    TempDir stores_;
    std::string oldConfig_;
    std::vector<std::string> words_;
    std::vector<char*> argv_;
    int32_t argc_ = 0;
    std::deque<std::string> kept_; // stable while the test runs
};
} // namespace

TEST_F(StartOptions, ValueOptionTakesTheNextWordAndBothLeave) {
    Values v = parse({"prog", "-file", "a.kxd", "b.kxd"});
    EXPECT_EQ(v.file, words_[2].data()) << "the field points at the word itself";
    EXPECT_EQ(left(), (std::vector<std::string>{"prog", "b.kxd"}));
    EXPECT_STREQ(argv_[2], "") << "freed slots hold empty words";
    EXPECT_STREQ(argv_[3], "");
}

TEST_F(StartOptions, FlagStoresItsValueAndLeaves) {
    Values v = parse({"prog", "-debug"});
    EXPECT_EQ(v.debug, 1);
    EXPECT_EQ(left(), std::vector<std::string>{"prog"});
}

TEST_F(StartOptions, OptionAsLastWordStaysAndTheDefaultIsUsed) {
    Values v = parse({"prog", "x", "-port"});
    EXPECT_EQ(v.port, 10050);
    EXPECT_EQ(left(), (std::vector<std::string>{"prog", "x", "-port"}));
}

TEST_F(StartOptions, OnlyTheFirstOccurrenceIsTaken) {
    Values v = parse({"prog", "-port", "1", "-debug", "-port", "2", "-debug"});
    EXPECT_EQ(v.port, 1);
    EXPECT_EQ(v.debug, 1);
    EXPECT_EQ(left(), (std::vector<std::string>{"prog", "-port", "2", "-debug"}));
}

TEST_F(StartOptions, MissingOptionsTakeTheTableDefaults) {
    Values v = parse({"prog"});
    EXPECT_STREQ(v.file, "default.kxd");
    EXPECT_EQ(v.debug, 0);
    EXPECT_EQ(v.port, 10050);
    EXPECT_EQ(v.firstFrame, -1);
    EXPECT_STREQ(v.icon, "svg");
    ASSERT_NE(v.home, nullptr);
    EXPECT_STREQ(v.home, "") << "a text option without default points at an empty text";
}

TEST_F(StartOptions, IntegerWordsAreReadAsNumbers) {
    Values v = parse({"prog", "-firstframe", "-25", "-port", "junk"});
    EXPECT_EQ(v.firstFrame, -25);
    EXPECT_EQ(v.port, 0);
    EXPECT_EQ(left(), std::vector<std::string>{"prog"});
}

TEST_F(StartOptions, RegistryValuesComeBeforeDefaults) {
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(KxAppWriteStartOptInt(app, "Network/Ports", "port", 4242), 1);
    EXPECT_EQ(KxAppWriteStartOptString(app, nullptr, "icon", "default"), 1);
    EXPECT_EQ(KxAppWriteStartOptString(app, "StartupFile", "startupFile", std::string(300, 'f').c_str()), 1);
    EXPECT_EQ(KxAppWriteStartOptInt(app, nullptr, "debug", 1), 1);
    KxAppDelete(app);

    Values v = parse({"prog", "-port", "7"});
    EXPECT_EQ(v.port, 7) << "the command line wins";
    v = parse({"prog"});
    EXPECT_EQ(v.port, 4242);
    EXPECT_STREQ(v.icon, "default");
    EXPECT_EQ(v.debug, 1) << "a flag absent from the command line is read from the registry too";
    EXPECT_STREQ(v.file, "default.kxd") << "a text too long for the buffer is not read";
}

TEST_F(StartOptions, RegistryFallsBackToTheMachineStore) {
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    ASSERT_NE(app, nullptr);
    KxRegistryKey* key = KxAppCreateRegistry(app, KxREG_LOCALMACHINE, "Network/Ports");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(KxAppWriteRegistryInt(app, key, "port", 5151), 1);
    KxAppCloseRegistry(app, key);
    KxAppDelete(app);
    EXPECT_EQ(parse({"prog"}).port, 5151);
}
