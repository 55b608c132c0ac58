// Registry routines of the application and class settings kept in the registry.
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxapprecord.h"
#include "kxtest.h"
#include "systest.h"

namespace {
// The machine-wide store of the whole test binary lives in a temporary folder.
struct MachineStore {
    TempDir dir;
    MachineStore() { setenv("KX_MACHINE_REGISTRY", (dir / "machine").c_str(), 1); }
} machineStore;

class RegistryTest : public testing::Test {
  protected:
    void SetUp() override {
        oldConfig_ = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
        setenv("XDG_CONFIG_HOME", (stores_ / "config").c_str(), 1);
        setenv("KX_MACHINE_REGISTRY", (stores_ / "machine").c_str(), 1);
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
    }
    void TearDown() override {
        if (app_) KxAppDelete(app_);
        setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        setenv("KX_MACHINE_REGISTRY", (machineStore.dir / "machine").c_str(), 1);
    }
    std::string userStore() const { return readFile(stores_ / "config/Quendrel/user.kxreg"); }
    void restart() {
        KxAppDelete(app_);
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
    }

    TempDir stores_;
    std::string oldConfig_;
    KxApp* app_ = nullptr;
};

using Registry = RegistryTest;
using ClassSettings = RegistryTest;
} // namespace

TEST_F(Registry, UnknownBaseIsReported) {
    for (auto fn : {KxAppCreateRegistry, KxAppOpenRegistry, KxAppOpenRegistryReadOnly}) {
        ReportCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(fn(app_, 3, "Sub"), nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_NE(log.text().find("Illegal registrydabase"), std::string::npos);
    }
}

TEST_F(Registry, KeysLieUnderVendorProductAndVersion) {
    KxRegistryKey* key = KxAppCreateRegistry(app_, KxREG_CURRENTUSER, "Sub/Deeper");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(KxAppWriteRegistryInt(app_, key, "n", 3), 1);
    EXPECT_EQ(KxAppCloseRegistry(app_, key), 0);
    EXPECT_NE(userStore().find("[Software\\Quendrel\\Quendrel3D_64_V9\\09.01\\Sub\\Deeper]"),
              std::string::npos)
        << userStore();
    restart();
    KxAppDelete(app_);
    app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxAPPTAG_Vendor, "Maker",
                       KxAPPTAG_ProductId, "Prod", KxTAG_END);
    key = KxAppCreateRegistry(app_, KxREG_CURRENTUSER, "\\Other");
    KxAppCloseRegistry(app_, key);
    EXPECT_NE(userStore().find("[Software\\Maker\\Prod\\09.01\\Other]"), std::string::npos) << userStore();
    // The classes root takes the subkey as the whole path.
    key = KxAppCreateRegistry(app_, KxREG_CLASSESROOT, ".kxd/shell");
    ASSERT_NE(key, nullptr);
    KxAppCloseRegistry(app_, key);
    EXPECT_NE(readFile(stores_ / "config/Quendrel/classes.kxreg").find("[.kxd\\shell]"), std::string::npos);
}

TEST_F(Registry, OpenNeverCreatesAndReadOnlyKeysRefuseWrites) {
    EXPECT_EQ(KxAppOpenRegistry(app_, KxREG_CURRENTUSER, "Missing"), nullptr);
    EXPECT_EQ(KxAppOpenRegistryReadOnly(app_, KxREG_CURRENTUSER, "Missing"), nullptr);
    KxAppCloseRegistry(app_, KxAppCreateRegistry(app_, KxREG_CURRENTUSER, "Present"));
    KxRegistryKey* key = KxAppOpenRegistryReadOnly(app_, KxREG_CURRENTUSER, "present");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(KxAppWriteRegistryInt(app_, key, "n", 1), 0);
    KxAppCloseRegistry(app_, key);
}

TEST_F(Registry, ThirtyTwoAndSixtyFourBitTypesStayApart) {
    KxRegistryKey* key = KxAppCreateRegistry(app_, KxREG_CURRENTUSER, nullptr);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(KxAppWriteRegistryLong(app_, key, "long", -7), 1);
    EXPECT_EQ(KxAppWriteRegistryInt(app_, key, "int", 123456), 1);
    int32_t v = 0;
    EXPECT_EQ(KxAppReadRegistryLong(app_, key, "long", &v), 1);
    EXPECT_EQ(v, -7);
    v = 0;
    EXPECT_EQ(KxAppReadRegistryLong(app_, key, "int", &v), 0);
    EXPECT_EQ(KxAppReadRegistryInt(app_, key, "int", &v), 1);
    EXPECT_EQ(v, 123456);
    EXPECT_EQ(KxAppReadRegistryInt(app_, key, "missing", &v), 0);
    KxAppCloseRegistry(app_, key);
}

TEST_F(Registry, TextAndNumbersInText) {
    KxRegistryKey* key = KxAppCreateRegistry(app_, KxREG_CURRENTUSER, "T");
    ASSERT_NE(key, nullptr);
    const std::pair<const char*, double> numbers[] = {
        {"2.5", 2.5}, {"  -1e3x", -1000}, {"abc", 0}, {"+4", 4}};
    for (auto& [text, value] : numbers) {
        EXPECT_EQ(KxAppWriteRegistryString(app_, key, "f", text), 1);
        double d = -99;
        EXPECT_EQ(KxAppReadRegistryFloat(app_, key, "f", &d), 1) << text;
        EXPECT_EQ(d, value) << text;
    }
    char buffer[256];
    std::string longest(255, 'x');
    EXPECT_EQ(KxAppWriteRegistryString(app_, key, "s", longest.c_str()), 1);
    EXPECT_EQ(KxAppReadRegistry(app_, key, "S", buffer), 1) << "value names compare without case";
    EXPECT_EQ(std::string(buffer), longest);
    EXPECT_EQ(KxAppWriteRegistryString(app_, key, "s", std::string(256, 'y').c_str()), 1);
    EXPECT_EQ(KxAppReadRegistry(app_, key, "s", buffer), 0) << "more than 256 bytes";
    EXPECT_EQ(KxAppWriteRegistryInt(app_, key, "n", 5), 1);
    EXPECT_EQ(KxAppReadRegistry(app_, key, "n", buffer), 0) << "a number is not text";
    KxAppCloseRegistry(app_, key);
}

TEST_F(Registry, CurrentUserFallsBackToTheMachineStore) {
    KxRegistryKey* machine = KxAppCreateRegistry(app_, KxREG_LOCALMACHINE, "Shared");
    ASSERT_NE(machine, nullptr);
    KxAppWriteRegistryInt(app_, machine, "n", 1);
    KxAppCloseRegistry(app_, machine);
    KxRegistryKey* key = KxAppOpenRegistry(app_, KxREG_CURRENTUSER, "Shared");
    ASSERT_NE(key, nullptr);
    int32_t v = 0;
    EXPECT_EQ(KxAppReadRegistryInt(app_, key, "n", &v), 1);
    EXPECT_EQ(v, 1);
    KxAppCloseRegistry(app_, key);
    EXPECT_EQ(KxAppWriteStartOptInt(app_, "Shared", "n", 2), 1);
    key = KxAppOpenRegistry(app_, KxREG_CURRENTUSER, "Shared");
    EXPECT_EQ(KxAppReadRegistryInt(app_, key, "n", &v), 1);
    EXPECT_EQ(v, 2) << "the user's own key comes first once it exists";
    KxAppCloseRegistry(app_, key);
}

TEST_F(Registry, MachineStoreFolderCanBeSet) {
    TempDir elsewhere;
    KxAppSetMachineRegistryFolder(app_, elsewhere.path().c_str());
    KxRegistryKey* key = KxAppCreateRegistry(app_, KxREG_LOCALMACHINE, "M");
    KxAppSetMachineRegistryFolder(app_, nullptr);
    ASSERT_NE(key, nullptr);
    KxAppCloseRegistry(app_, key);
    EXPECT_TRUE(fileExists(elsewhere / "machine.kxreg"));
    EXPECT_FALSE(fileExists(stores_ / "machine/machine.kxreg"));
}

TEST_F(Registry, StartOptionWriteFailsWithoutAStore) {
    unsetenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    std::string savedHome = home ? home : "";
    unsetenv("HOME");
    setenv("KX_MACHINE_REGISTRY", "/proc/no-such-folder", 1);
    EXPECT_EQ(KxAppWriteStartOptInt(app_, "X", "n", 1), 0);
    EXPECT_EQ(KxAppWriteStartOptString(app_, "X", "s", "t"), 0);
    setenv("HOME", savedHome.c_str(), 1);
}

// ---- class settings ----

namespace {
constexpr uint32_t settingsClass = 900300;
constexpr uint32_t tagInt = 900300500, tagBool = 900300501, tagFloat = 900300502, tagColor = 900300503,
                   tagColor3 = 900300504, tagVector = 900300505, tagText = 900300506, tagMatrix = 900300507,
                   tagUnknown = 900300508;

struct Stored {
    int32_t i;
    int32_t b;
    double f;
    double color[4];
    double color3[3];
    double vector[3];
    std::string text;
    int textCalls;
};
Stored stored;

void builtIns() {
    stored = Stored{7, 0, 1.0, {0, 0, 0, 1}, {0.5, 0.5, 0.5}, {0, 0, 1}, "built in", 0};
}

const KxClassSetting settings[] = {
    {"Int", tagInt, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"Bool", tagBool, KxTID_BOOL, 0, 0, 0, 0, 0, 0},
    {"Float", tagFloat, KxTID_FLOAT, 0, 0, 0, 0, 0, 0},
    {"Color", tagColor, KxTID_FLOATCOLOR, 0, 0, 0, 0, 0, 0},
    {"Color3", tagColor3, KxTID_FLOATCOLOR3, 0, 0, 0, 0, 0, 0},
    {"Vector", tagVector, KxTID_VECTOR, 0, 0, 0, 0, 0, 0},
    {"Text", tagText, KxTID_STRING, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
const KxClassSetting oddSettings[] = {
    {"Matrix", tagMatrix, KxTID_MATRIX, 0, 0, 0, 0, 0, 0},
    {"Unknown", tagUnknown, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t settingsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxRM_SETCLATTR && method != KxRM_GETCLATTR)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool set = method == KxRM_SETCLATTR;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case tagInt:
            set ? void(stored.i = int32_t(item->value)) : void(*static_cast<int32_t*>(a) = stored.i);
            break;
        case tagBool:
            set ? void(stored.b = int32_t(item->value)) : void(*static_cast<int32_t*>(a) = stored.b);
            break;
        case tagFloat:
            set ? void(stored.f = *static_cast<double*>(a)) : void(*static_cast<double*>(a) = stored.f);
            break;
        case tagColor: set ? memcpy(stored.color, a, 32) : memcpy(a, stored.color, 32); break;
        case tagColor3: set ? memcpy(stored.color3, a, 24) : memcpy(a, stored.color3, 24); break;
        case tagVector: set ? memcpy(stored.vector, a, 24) : memcpy(a, stored.vector, 24); break;
        case tagText:
            if (set) {
                stored.text = static_cast<const char*>(a);
                stored.textCalls++;
            } else {
                *static_cast<const char**>(a) = stored.text.c_str();
            }
            break;
        case tagMatrix: break;
        default: {
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
        }
        }
    }
    return result;
}

KxClass* registerSettingsClass(const KxClassSetting* table, const char* name = "kxsettingstest") {
    builtIns();
    return KxClassCreate(KxCLID_ROOT, settingsClass, settingsDispatcher, 0, KxRCA_Name, name, KxRCA_Settings,
                         table, KxTAG_END);
}

const char* classKey = "kxroot/kxsettingstest";
} // namespace

TEST_F(ClassSettings, SavedAtShutDownAndReadAtTheNextStart) {
    ASSERT_NE(registerSettingsClass(settings), nullptr);
    EXPECT_EQ(stored.i, 7) << "nothing stored yet: the built-in values stay";
    EXPECT_EQ(stored.textCalls, 0);
    stored.i = -3;
    stored.b = 1;
    stored.f = 2.5;
    double color[4] = {0.25, 0.5, 0.75, 1};
    memcpy(stored.color, color, sizeof color);
    stored.color3[0] = 1e-7;
    stored.vector[0] = 1, stored.vector[1] = 0, stored.vector[2] = 0.25;
    stored.text = "hello world";
    restart();
    std::string text = userStore();
    EXPECT_NE(text.find("[Software\\Quendrel\\Quendrel3D_64_V9\\09.01\\kxroot\\kxsettingstest]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Float\"=sz:\"2.5\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Vector\"=sz:\"1 0 0.25\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Color\"=sz:\"0.25 0.5 0.75 1\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Int\"=dword:fffffffd"), std::string::npos) << text;

    ASSERT_NE(registerSettingsClass(settings), nullptr);
    EXPECT_EQ(stored.i, -3);
    EXPECT_EQ(stored.b, 1);
    EXPECT_EQ(stored.f, 2.5);
    EXPECT_EQ(std::vector<double>(stored.color, stored.color + 4), std::vector<double>(color, color + 4));
    EXPECT_EQ(stored.color3[0], 1e-7);
    EXPECT_EQ(std::vector<double>(stored.vector, stored.vector + 3), (std::vector<double>{1, 0, 0.25}));
    EXPECT_EQ(stored.text, "hello world");
}

TEST_F(ClassSettings, EmptyTextsAreSkippedForVectorsAndHandedOverForStrings) {
    KxRegistryKey* key = KxAppCreateRegistry(app_, KxREG_CURRENTUSER, classKey);
    ASSERT_NE(key, nullptr);
    KxAppWriteRegistryString(app_, key, "Vector", "");
    KxAppWriteRegistryString(app_, key, "Color3", "1 2");
    KxAppWriteRegistryString(app_, key, "Text", "");
    KxAppWriteRegistryString(app_, key, "Int", "12");
    KxAppCloseRegistry(app_, key);
    ASSERT_NE(registerSettingsClass(settings), nullptr);
    EXPECT_EQ(std::vector<double>(stored.vector, stored.vector + 3), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(std::vector<double>(stored.color3, stored.color3 + 3), (std::vector<double>{0.5, 0.5, 0.5}))
        << "an incomplete text is passed over";
    EXPECT_EQ(stored.textCalls, 1);
    EXPECT_EQ(stored.text, "");
    EXPECT_EQ(stored.i, 7) << "a text is not a number";
}

TEST_F(ClassSettings, UnsupportedTypesAndUnknownTagsAreReportedAndNotWritten) {
    KxAppCloseRegistry(app_, KxAppCreateRegistry(app_, KxREG_CURRENTUSER, classKey));
    {
        ReportCapture log;
        ASSERT_NE(registerSettingsClass(oddSettings), nullptr);
        testing::internal::CaptureStderr();
        std::string out = log.text();
        testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("kxoops/ 274: Type not supported"), std::string::npos) << out;
    }
    ReportCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(KxClassWrite(KxClassFind(settingsClass)), 0);
    testing::internal::GetCapturedStderr();
    std::string out = log.text();
    EXPECT_NE(out.find("kxoops2/ 157: Type not supported"), std::string::npos) << out;
    EXPECT_NE(out.find("Undefined Attribute"), std::string::npos) << out;
    EXPECT_EQ(userStore().find("Unknown"), std::string::npos);
    EXPECT_EQ(userStore().find("Matrix"), std::string::npos);
}

TEST_F(ClassSettings, AClassWithoutSettingsTouchesNoKey) {
    builtIns();
    KxClass* cl =
        KxClassCreate(KxCLID_ROOT, settingsClass, settingsDispatcher, 0, KxRCA_Name, "plain", KxTAG_END);
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(KxClassRead(cl), 1);
    EXPECT_EQ(KxClassWrite(cl), 1);
    EXPECT_EQ(userStore().find("plain"), std::string::npos);
    EXPECT_EQ(KxClassRead(nullptr), 0);
}
