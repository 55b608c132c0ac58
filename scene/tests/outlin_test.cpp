// Outline text: registration, attributes at creation and later, stored form and older versions.
#include <cstring>
#include <string>

#include "kx/kxfontlook.h"
#include "kx/kxlevel.h"
#include "kx/kxnurbs.h"
#include "kx/kxshape.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

constexpr uint32_t fakeFontClass = 900811;
constexpr uint32_t fontedOutlineClass = 900812;

// Font object: one contour per character, two for 'O'.
int64_t fakeFontDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxFM_BEGINOUTLINE || method == KxFM_ENDOUTLINE) return 1;
    if (method == KxFM_OUTLINECHAR) {
        int32_t code = int32_t(reinterpret_cast<intptr_t>(args));
        for (int k = 0; k < (code == 'O' ? 2 : 1); k++)
            KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), 0, 0,
                        KxObjectCreate(KxCLID_NURBS, KxTAG_END));
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

void* fakeFontObject = nullptr;

// The outline subclass that owns a font object.
int64_t fontedOutlineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (method == KxRM_GET && obj != cl) {
        auto* tags = static_cast<KxTagItem*>(args);
        if (tags && tags[0].tag == KxOUTLA_FontObj) {
            *reinterpret_cast<void**>(tags[0].value) = fakeFontObject;
            return 1;
        }
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class OutlineTest : public ShapeTest {
  protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ASSERT_EQ(KxRegisterOutlineClass(app_), 1);
        if (!KxClassFind(fakeFontClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), fakeFontClass, fakeFontDispatcher, 0, KxRCA_Name,
                                    "fakefont", KxTAG_END),
                      nullptr);
        if (!KxClassFind(fontedOutlineClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_OUTLINE), fontedOutlineClass, fontedOutlineDispatcher, 0,
                                    KxRCA_Name, "fontedoutline", KxTAG_END),
                      nullptr);
    }
    void TearDown() override {
        if (fakeFontObject) KxObjectDelete(fakeFontObject);
        fakeFontObject = nullptr;
        ShapeTest::TearDown();
    }
    // Names of the parent's children and their child counts, in order.
    std::vector<std::pair<std::string, int>> children(void* parent) {
        std::vector<std::pair<std::string, int>> out;
        for (int64_t i = 0;; i++) {
            void* c = reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
            if (!c) break;
            int n = 0;
            while (KxSendMsgA3(c, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(n)))
                n++;
            out.push_back({str(c, KxRA_Name), n});
        }
        return out;
    }
    std::string str(void* obj, uint32_t tag) {
        char* s = nullptr;
        KxGetAttrs(obj, tag, &s, KxTAG_END);
        return s ? s : "(null)";
    }
    static bool endsWith(const std::string& s, const char* end) {
        size_t n = strlen(end);
        return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
    }
};

TEST_F(OutlineTest, RegistersWithItsCurveClassAndDefaults) {
    EXPECT_EQ(KxRegisterOutlineClass(app_), 1);
    ASSERT_NE(KxClassFind(KxCLID_NURBS), nullptr);
    int32_t super = -2, version = 0;
    KxGetClassAttrs(KxCLID_OUTLINE, KxRCA_SuperClassID, &super, KxRCA_Version, &version, KxTAG_END);
    EXPECT_EQ(super, int32_t(KxCLID_PRIMITIVE));
    EXPECT_EQ(version, 3);
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_OUTLINE, KxOUTLCM_FONTSPECOK, 0, 0, const_cast<char*>("x,1")), 1);
    void* a = keep(KxObjectCreate(KxCLID_OUTLINE, KxTAG_END));
    void* b = keep(KxObjectCreate(KxCLID_OUTLINE, KxTAG_END));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(str(a, KxRA_Name).rfind("font", 0), 0u);
    EXPECT_NE(str(a, KxRA_Name), str(b, KxRA_Name));
    EXPECT_EQ(str(a, KxOUTLA_Text), "");
    EXPECT_EQ(str(a, KxOUTLA_FontName), "");
    EXPECT_EQ(str(a, KxOUTLA_FontFileName), "");
    EXPECT_DOUBLE_EQ(getNum(a, KxOUTLA_Thickness), 0.001);
    EXPECT_EQ(getInt(a, KxOUTLA_Render), 0);
    EXPECT_NE(getInt(a, KxOUTLA_UniqueId), getInt(b, KxOUTLA_UniqueId));
}

TEST_F(OutlineTest, FontLookupsAtCreationAndLater) {
    void* byName = keep(KxObjectCreate(KxCLID_OUTLINE, KxOUTLA_FontName, "DejaVu Sans", KxTAG_END));
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(endsWith(str(byName, KxOUTLA_FontFileName), "/DejaVuSans.ttf"))
        << str(byName, KxOUTLA_FontFileName);
    void* byFile = keep(KxObjectCreate(KxCLID_OUTLINE, KxOUTLA_FontFileName,
                                       "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", KxTAG_END));
    ASSERT_NE(byFile, nullptr);
    EXPECT_EQ(str(byFile, KxOUTLA_FontName), "DejaVu Sans Bold");
    // An empty file name keeps the font name.
    KxSetAttrs(byFile, KxOUTLA_FontFileName, "", KxTAG_END);
    EXPECT_EQ(str(byFile, KxOUTLA_FontName), "DejaVu Sans Bold");
    EXPECT_EQ(str(byFile, KxOUTLA_FontFileName), "");
    // Names are cut to their field.
    std::string longName(400, 'n');
    KxSetAttrs(byFile, KxOUTLA_FontName, longName.c_str(), KxTAG_END);
    EXPECT_EQ(str(byFile, KxOUTLA_FontName), longName.substr(0, 255));
}

TEST_F(OutlineTest, SetAndGetAttributes) {
    void* o = keep(KxObjectCreate(KxCLID_OUTLINE, KxTAG_END));
    ASSERT_NE(o, nullptr);
    double t = 0.25;
    KxSetAttrs(o, KxOUTLA_Text, "Hi\xC3\xA9", KxOUTLA_Thickness, &t, KxOUTLA_Render, 1, KxOUTLA_UniqueId, 77,
               KxTAG_END);
    EXPECT_EQ(str(o, KxOUTLA_Text), "Hi\xC3\xA9");
    EXPECT_DOUBLE_EQ(getNum(o, KxOUTLA_Thickness), 0.25);
    EXPECT_EQ(getInt(o, KxOUTLA_Render), 1);
    EXPECT_EQ(getInt(o, KxOUTLA_UniqueId), 77);
    KxSetAttrs(o, KxOUTLA_Render, 0, KxOUTLA_Text, nullptr, KxTAG_END);
    EXPECT_EQ(getInt(o, KxOUTLA_Render), 0);
    EXPECT_EQ(str(o, KxOUTLA_Text), "(null)");
    // A copy owns its own text.
    KxSetAttrs(o, KxOUTLA_Text, "abc", KxTAG_END);
    void* c = keep(reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr)));
    ASSERT_NE(c, nullptr);
    KxSetAttrs(o, KxOUTLA_Text, "xyz", KxTAG_END);
    EXPECT_EQ(str(c, KxOUTLA_Text), "abc");
}

TEST_F(OutlineTest, StoredFormAndOlderVersions) {
    void* o = keep(KxObjectCreate(KxCLID_OUTLINE, KxOUTLA_FontName, "DejaVu Sans", KxTAG_END));
    ASSERT_NE(o, nullptr);
    double t = 0.5;
    KxSetAttrs(o, KxOUTLA_Text, "Text", KxOUTLA_Thickness, &t, KxOUTLA_Render, 1, KxOUTLA_UniqueId, 4242,
               KxTAG_END);
    std::string file = path("outline.iff");
    ASSERT_TRUE(writeShape(o, file));
    void* back = loadShape(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(str(back, KxOUTLA_Text), "Text");
    EXPECT_EQ(str(back, KxOUTLA_FontName), "DejaVu Sans");
    EXPECT_EQ(str(back, KxOUTLA_FontFileName), str(o, KxOUTLA_FontFileName));
    EXPECT_DOUBLE_EQ(getNum(back, KxOUTLA_Thickness), 0.5);
    EXPECT_EQ(getInt(back, KxOUTLA_Render), 1);
    EXPECT_EQ(getInt(back, KxOUTLA_UniqueId), 4242);
    // Version 1: flags, identifier, text, font name; the file is looked up from the name.
    std::string v1 = path("v1.iff");
    ASSERT_TRUE(writeShape(o, v1, KxCLID_OUTLINE, 1, [](void* f) {
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(0));
        KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(9));
        KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>("old"));
        KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>("DejaVu Sans Bold"));
    }));
    void* older = loadShape(v1);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(str(older, KxOUTLA_Text), "old");
    EXPECT_EQ(getInt(older, KxOUTLA_UniqueId), 9);
    EXPECT_DOUBLE_EQ(getNum(older, KxOUTLA_Thickness), 0.001);
    EXPECT_TRUE(endsWith(str(older, KxOUTLA_FontFileName), "/DejaVuSans-Bold.ttf"));
    // Cut short after the flags: refused with a report.
    std::string cut = path("cut.iff");
    ASSERT_TRUE(writeShape(o, cut, KxCLID_OUTLINE, -1,
                           [](void* f) { KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(8)); }));
    reports_.clear();
    EXPECT_EQ(loadShape(cut), nullptr);
    EXPECT_TRUE(reported("cut short"));
}

TEST_F(OutlineTest, RebuildPlacesOneLevelPerCharacterAndReplacesOnlyItsOwn) {
    fakeFontObject = KxObjectCreate(fakeFontClass, KxTAG_END);
    ASSERT_NE(fakeFontObject, nullptr);
    void* parent = keep(KxObjectCreate(KxCLID_LEVEL, KxRA_Name, "scene", KxTAG_END));
    void* o = KxObjectCreate(fontedOutlineClass, KxRA_Name, "text", KxTAG_END);
    ASSERT_NE(o, nullptr);
    KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, o);
    void* other = KxObjectCreate(KxCLID_LEVEL, KxRA_Name, "other", KxTAG_END);
    KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, other);
    KxSetAttrs(o, KxOUTLA_Text,
               "O\xC3\xA9"
               "b",
               KxTAG_END);
    KxSendMsgA3(o, KxRM_UPDATE, 0, 0, nullptr);
    KxSendMsgA3(o, KxOUTLM_REBUILD, 0, 0, nullptr);
    using Kids = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(children(parent), (Kids{{"text", 0}, {"other", 0}, {"O", 2}, {"\xC3\xA9", 1}, {"b", 1}}));
    // Render off: the character levels are hidden from the ray tracer.
    void* first = reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(2)));
    EXPECT_EQ(getInt(first, KxPRIMA_RtInvisible), 1);
    // A foreign level after the characters stays; the old characters go.
    void* later = KxObjectCreate(KxCLID_LEVEL, KxRA_Name, "later", KxTAG_END);
    KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, later);
    KxSetAttrs(o, KxOUTLA_Text, "xy", KxOUTLA_Render, 1, KxTAG_END);
    KxSendMsgA3(o, KxRM_UPDATE, 0, 0, nullptr);
    KxSendMsgA3(o, KxOUTLM_REBUILD, 0, 0, nullptr);
    EXPECT_EQ(children(parent), (Kids{{"text", 0}, {"other", 0}, {"later", 0}, {"x", 1}, {"y", 1}}));
    first = reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(3)));
    EXPECT_EQ(getInt(first, KxPRIMA_RtInvisible), 0);
}

TEST_F(OutlineTest, DescriptorTableAndLongStoredText) {
    void* o = keep(KxObjectCreate(KxCLID_OUTLINE, KxTAG_END));
    ASSERT_NE(o, nullptr);
    char name[64] = {};
    EXPECT_EQ(KxSendMsgA3(o, KxRM_NAMEFORTAG, KxOUTLA_Thickness, 0, name), reinterpret_cast<intptr_t>(name));
    EXPECT_STREQ(name, "Thickness");
    EXPECT_EQ(KxSendMsgA3(o, KxRM_NAMEFORTAG, KxOUTLA_Render, 0, name), reinterpret_cast<intptr_t>(name));
    EXPECT_STREQ(name, "Render");
    // A text longer than the reader's buffer comes back cut, never overrunning it.
    std::string text(3000, 'q');
    KxSetAttrs(o, KxOUTLA_Text, text.c_str(), KxTAG_END);
    std::string file = path("long.iff");
    ASSERT_TRUE(writeShape(o, file));
    void* back = loadShape(file);
    EXPECT_NE(back, nullptr);
    if (back) {
        std::string got = str(back, KxOUTLA_Text);
        EXPECT_LE(got.size(), 1023u);
        EXPECT_EQ(got, text.substr(0, got.size()));
    }
}

} // namespace
} // namespace shapetest
