// The compass model: places with macros and labels, names from contexts, the best-fitting compass, the
// label arrays of the compass window and the "Compasses" section.
#include <string>
#include <vector>

#include "filer_fixture.h"

namespace filertest {
namespace {

class CompassTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        ASSERT_EQ(KxRegisterCompassModelClass(app_), 1);
        ASSERT_EQ(KxRegisterCompassModelClass(app_), 1);
        KxSetClassAttrs(KxCLID_COMPASSMODEL, KxCOMPASSMODA_CompassCircles, 2, KxTAG_END);
        m_ = KxObjectCreate(KxCLID_COMPASSMODEL, KxTAG_END);
        ASSERT_NE(m_, nullptr);
        path_ = dir_ + "/compass.bin";
    }
    void TearDown() override {
        KxObjectDelete(m_);
        FilerTest::TearDown();
    }
    int64_t add(const char* name) { return KxSendMsgA3(m_, KxCOMPASSMODM_ADDCOMPASS, 0, 0, const_cast<char*>(name)); }
    int64_t set(uint32_t m, const char* name, int32_t dir, int32_t ring, const char* text) {
        int32_t place[2] = {dir, ring};
        return KxSendMsgA3(m_, m, reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(place),
                           const_cast<char*>(text));
    }
    std::string get(uint32_t m, const char* name, int32_t dir, int32_t ring, int64_t* answer = nullptr) {
        int32_t place[2] = {dir, ring};
        char buffer[256] = "unchanged";
        int64_t a = KxSendMsgA3(m_, m, reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(place), buffer);
        if (answer) *answer = a;
        return buffer;
    }
    void* file(const char* mode) {
        return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, mode, KxTAG_END);
    }
    void* m_ = nullptr;
    std::string path_;
};

TEST_F(CompassTest, CompassNamesFromTheContext) {
    struct Case {
        const char *name, *key, *tool, *cls, *edit;
        std::string made;
    } cases[] = {
        {nullptr, "Ctrl", nullptr, "Sphere", nullptr, "Compass_Ctrl_Sphere"},
        {nullptr, "Ctrl", "", "Sphere", nullptr, "Compass_Ctrl_Sphere"},
        {"View", "A", "Move", "Sphere", "Points", "View_A_Move_Sphere_Points"},
        {"View", nullptr, nullptr, nullptr, nullptr, "View"},
    };
    for (const Case& c : cases) {
        char buffer[256] = {};
        std::vector<KxTagItem> tags;
        const std::pair<uint32_t, const char*> parts[] = {{KxCOMPASSMODA_EditString, c.edit},
                                                          {KxCOMPASSMODA_ClassName, c.cls},
                                                          {KxCOMPASSMODA_ToolName, c.tool},
                                                          {KxCOMPASSMODA_KeyString, c.key},
                                                          {KxCOMPASSMODA_CompassName, c.name}};
        for (const auto& p : parts)
            if (p.second) tags.push_back({p.first, 0, reinterpret_cast<intptr_t>(p.second)});
        tags.push_back({KxTAG_END, 0, 0});
        EXPECT_EQ(KxSendMsgA3(m_, KxCOMPASSMODM_MAKECOMPASSNAME, reinterpret_cast<intptr_t>(buffer), 0, tags.data()),
                  1);
        EXPECT_EQ(std::string(buffer), c.made);
    }
}

// The best fit drops the edit string, then the class name, then the tool, in the Part's order.
TEST_F(CompassTest, BestFittingCompass) {
    struct Case {
        std::vector<const char*> present;
        std::string found;
        int64_t answer;
    } cases[] = {
        {{"View_A_Move_Sphere", "View_A", "View"}, "View_A_Move_Sphere", 1},
        {{"View_A_Sphere", "View_A_Move", "View"}, "View_A_Move", 1},
        {{"View_A_Sphere", "View"}, "View_A_Sphere", 1},
        {{"View_A", "View"}, "View_A", 1},
        {{"View"}, "View", 1},
        {{"Other"}, "View", 0},
    };
    for (const Case& c : cases) {
        KxObjectDelete(m_);
        m_ = KxObjectCreate(KxCLID_COMPASSMODEL, KxTAG_END);
        for (const char* n : c.present)
            ASSERT_EQ(add(n), 1);
        char buffer[256] = {};
        EXPECT_EQ(KxSendMsg3(m_, KxCOMPASSMODM_FINDCTCOMPASS, buffer, 0, KxCOMPASSMODA_CompassName, "View",
                             KxCOMPASSMODA_KeyString, "A", KxCOMPASSMODA_ToolName, "Move", KxCOMPASSMODA_ClassName,
                             "Sphere", KxTAG_END),
                  c.answer);
        EXPECT_EQ(std::string(buffer), c.found);
    }
}

TEST_F(CompassTest, PlacesHoldMacrosAndLabels) {
    ASSERT_EQ(add("View_X"), 1);
    EXPECT_EQ(add("View_*"), 1) << "a pattern that matches adds nothing";
    int32_t count = 0;
    EXPECT_EQ(set(KxCOMPASSMODM_SETCOMPASSMACRO, "View_X", 3, 1, "move"), 1);
    EXPECT_EQ(set(KxCOMPASSMODM_SETCOMPASSLABEL, "View_X", 3, 1, "Move it"), 1);
    EXPECT_EQ(set(KxCOMPASSMODM_SETCOMPASSLABEL, "View_X", 5, 0, "only a label"), 1);
    EXPECT_EQ(set(KxCOMPASSMODM_SETCOMPASSMACRO, "Nothing", 0, 0, "x"), 0);
    EXPECT_EQ(get(KxCOMPASSMODM_GETCOMPASSMACRO, "View_?", 3, 1), "move");
    EXPECT_EQ(get(KxCOMPASSMODM_GETCOMPASSLABEL, "View_X", 3, 1), "Move it");
    int64_t answer = 0;
    EXPECT_EQ(get(KxCOMPASSMODM_GETCOMPASSMACRO, "View_X", 5, 0, &answer), "unchanged");
    EXPECT_EQ(answer, 1) << "a place with only a label";
    get(KxCOMPASSMODM_GETCOMPASSMACRO, "View_X", 6, 0, &answer);
    EXPECT_EQ(answer, 0);
    char** labels = nullptr;
    char** macros = nullptr;
    ASSERT_EQ(KxSendMsgA3(m_, KxCOMPASSMODM_ALLOCLABELS, reinterpret_cast<intptr_t>("View_X"),
                          reinterpret_cast<intptr_t>(&labels), &macros),
              2);
    ASSERT_NE(labels, nullptr);
    EXPECT_STREQ(macros[1 * 8 + 3], "move");
    EXPECT_STREQ(labels[1 * 8 + 3], "Move it");
    EXPECT_STREQ(labels[5], "only a label");
    EXPECT_EQ(macros[5], nullptr);
    EXPECT_EQ(labels[15], nullptr);
    KxSendMsgA3(m_, KxCOMPASSMODM_FREELABELS, reinterpret_cast<intptr_t>(&labels), 0, &macros);
    EXPECT_EQ(labels, nullptr);
    EXPECT_EQ(macros, nullptr);
    (void)count;
    EXPECT_EQ(KxSendMsgA3(m_, KxCOMPASSMODM_DELETECOMPASS, 0, 0, const_cast<char*>("View_X")), 1);
    EXPECT_EQ(KxSendMsgA3(m_, KxCOMPASSMODM_FINDCOMPASS, 0, 0, const_cast<char*>("View_X")), 0);
}

TEST_F(CompassTest, SectionWrittenAndReadBack) {
    add("View_A");
    add("View_B");
    set(KxCOMPASSMODM_SETCOMPASSMACRO, "View_A", 2, 1, "scale");
    set(KxCOMPASSMODM_SETCOMPASSLABEL, "View_A", 2, 1, "Scale");
    set(KxCOMPASSMODM_SETCOMPASSLABEL, "View_B", 4, 0, "label only");
    void* f = file("wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(KxSendMsg2(m_, KxCOMPASSMODM_WRITECOMPASSES, 0, KxRA_FileObject, f, KxTAG_END), 1);
    KxObjectDelete(f);
    void* other = KxObjectCreate(KxCLID_COMPASSMODEL, KxTAG_END);
    KxSendMsgA3(other, KxCOMPASSMODM_ADDCOMPASS, 0, 0, const_cast<char*>("Stale"));
    f = file("rb");
    EXPECT_EQ(KxSendMsg2(other, KxCOMPASSMODM_READCOMPASSES, 1, KxRA_FileObject, f, KxTAG_END), 1);
    KxObjectDelete(f);
    std::swap(m_, other);
    KxObjectDelete(other);
    EXPECT_EQ(KxSendMsgA3(m_, KxCOMPASSMODM_FINDCOMPASS, 0, 0, const_cast<char*>("Stale")), 0) << "replaced";
    EXPECT_EQ(get(KxCOMPASSMODM_GETCOMPASSMACRO, "View_A", 2, 1), "scale");
    EXPECT_EQ(get(KxCOMPASSMODM_GETCOMPASSLABEL, "View_A", 2, 1), "Scale");
    int64_t answer = 0;
    get(KxCOMPASSMODM_GETCOMPASSLABEL, "View_B", 4, 0, &answer);
    EXPECT_EQ(answer, 0) << "an entry with only a label is not written";
    EXPECT_EQ(KxSendMsgA3(m_, KxCOMPASSMODM_FINDCOMPASS, 0, 0, const_cast<char*>("View_B")), 1);
}

TEST_F(CompassTest, OlderSectionsAndCutFiles) {
    void* f = file("wb");
    ASSERT_NE(f, nullptr);
    KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(1));
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(1));
    KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>("Compass_Tool"));
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(1));
    KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>("rotate"));
    KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>("Rotate"));
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(7));
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(0));
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(0));
    KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(0));
    KxObjectDelete(f);
    f = file("rb");
    EXPECT_EQ(KxSendMsg2(m_, KxCOMPASSMODM_READCOMPASSES, 0, KxRA_FileObject, f, KxTAG_END), 1);
    KxObjectDelete(f);
    EXPECT_EQ(get(KxCOMPASSMODM_GETCOMPASSMACRO, "View_Tool", 7, 0), "rotate") << "Compass_ became View_";
    EXPECT_EQ(get(KxCOMPASSMODM_GETCOMPASSLABEL, "View_Tool", 7, 0), "Rotate");
    FILE* cut = fopen(path_.c_str(), "r+b");
    ASSERT_NE(cut, nullptr);
    ASSERT_EQ(ftruncate(fileno(cut), 12), 0);
    fclose(cut);
    f = file("rb");
    EXPECT_EQ(KxSendMsg2(m_, KxCOMPASSMODM_READCOMPASSES, 0, KxRA_FileObject, f, KxTAG_END), 0);
    KxObjectDelete(f);
    EXPECT_EQ(KxSendMsg2(m_, KxCOMPASSMODM_READCOMPASSES, 0, KxTAG_END), 0) << "no file object";
}
} // namespace
} // namespace filertest
