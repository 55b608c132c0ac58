// Outline text: registration, attributes at creation and later, stored form and older versions.
#include <cmath>
#include <cstring>
#include <string>

#include "kx/kxfont.h"
#include "kx/kxfontlook.h"
#include "kx/kxlevel.h"
#include "kx/kxnurbs.h"
#include "kx/kxshape.h"
#include "shape_fixture.h"

namespace shapetest {
namespace {

constexpr uint32_t fakeFontClass = 900811;
constexpr uint32_t fontedOutlineClass = 900812;
constexpr uint32_t curveKeeperClass = 900813;
constexpr uint32_t curveKeeperMethod = 900813000;

std::vector<void*> keptCurves;

// Receiver of a font's contour curves: keeps them in order.
int64_t curveKeeperDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == curveKeeperMethod) {
        keptCurves.push_back(args);
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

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
        if (!KxClassFind(curveKeeperClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), curveKeeperClass, curveKeeperDispatcher, 0,
                                    KxRCA_Name, "curvekeeper", KxTAG_END),
                      nullptr);
        if (!KxClassFind(fontedOutlineClass))
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_OUTLINE), fontedOutlineClass, fontedOutlineDispatcher, 0,
                                    KxRCA_Name, "fontedoutline", KxTAG_END),
                      nullptr);
    }
    void TearDown() override {
        for (void* c : keptCurves)
            KxObjectDelete(c);
        keptCurves.clear();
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

struct CurveShape {
    int32_t count, order, closed, knotCount;
    std::vector<KxVECTOR4> points;
};
CurveShape curveShape(void* curve) {
    CurveShape c{};
    KxVECTOR4* p = nullptr;
    KxGetAttrs(curve, KxNUA_Count, &c.count, KxNUA_Order, &c.order, KxNUA_Closed, &c.closed, KxNUA_KnotCount,
               &c.knotCount, KxNUA_Points, &p, KxTAG_END);
    if (p) c.points.assign(p, p + c.count);
    return c;
}
bool holdsPoint(const CurveShape& c, double x, double y) {
    for (const KxVECTOR4& p : c.points)
        if (std::fabs(p.x - x) < 1e-9 && std::fabs(p.y - y) < 1e-9 && p.z == 0) return true;
    return false;
}

// The glyph font on DejaVu Sans: straight glyphs give closed polygons through their corners, round
// ones closed quadratic curves through their points on the curve; each character moves the pen.
TEST_F(OutlineTest, GlyphFontMakesClosedCurvesOfTheGlyphs) {
    ASSERT_EQ(KxRegisterTtFontClass(app_), 1);
    EXPECT_EQ(KxRegisterTtFontClass(app_), 1);
    int32_t super = -2;
    KxGetClassAttrs(KxCLID_TTFONT, KxRCA_SuperClassID, &super, KxTAG_END);
    EXPECT_EQ(super, int32_t(KxCLID_FONT));
    void* base = KxObjectCreate(KxCLID_FONT, KxTAG_END);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(KxSendMsgA3(base, KxFM_BEGINOUTLINE, 0, 0, nullptr), 0);
    KxObjectDelete(base);

    char file[KX_FONTFILE_MAX] = {};
    ASSERT_EQ(KxAppGetFontFile(app_, file, "DejaVu Sans"), 1);
    fakeFontObject = KxObjectCreate(KxCLID_TTFONT, KxFA_Font, "", KxTAG_END);
    ASSERT_NE(fakeFontObject, nullptr);
    EXPECT_EQ(KxSendMsgA3(fakeFontObject, KxFM_BEGINOUTLINE, 0, 0, nullptr), 0); // no face, no pass
    // Without a name that finds a font the file serves; the name wins over it.
    KxSetAttrs(fakeFontObject, KxFA_FileName, file, KxTAG_END);
    EXPECT_NE(KxSendMsgA3(fakeFontObject, KxFM_BEGINOUTLINE, 0, 0, nullptr), 0);
    KxSendMsgA3(fakeFontObject, KxFM_ENDOUTLINE, 0, 0, nullptr);
    KxSetAttrs(fakeFontObject, KxFA_Font, "DejaVu Sans", KxFA_FileName, "/no/such/font.ttf", KxTAG_END);
    std::vector<KxGlyphContour> glyphI, glyphO;
    double advanceI = 0;
    ASSERT_EQ(KxGlyphContours(file, 'I', &glyphI, &advanceI), 1);
    ASSERT_EQ(KxGlyphContours(file, 'O', &glyphO), 1);
    ASSERT_EQ(glyphI.size(), 1u);
    ASSERT_EQ(glyphO.size(), 2u);

    void* keeper = keep(KxObjectCreate(curveKeeperClass, KxTAG_END));
    ASSERT_NE(KxSendMsgA3(fakeFontObject, KxFM_BEGINOUTLINE, 0, 0, nullptr), 0);
    for (uint32_t code : {uint32_t('I'), uint32_t('I'), uint32_t(' '), uint32_t('O')})
        EXPECT_NE(KxSendMsgA3(fakeFontObject, KxFM_OUTLINECHAR, reinterpret_cast<intptr_t>(keeper),
                              curveKeeperMethod, KxArgWord(code)),
                  0);
    KxSendMsgA3(fakeFontObject, KxFM_ENDOUTLINE, 0, 0, nullptr);
    ASSERT_EQ(keptCurves.size(), 4u); // I, I, nothing for the space, O's two contours
    const double unit = 0.5;          // outline units per em
    for (int k = 0; k < 2; k++) {
        CurveShape c = curveShape(keptCurves[k]);
        EXPECT_EQ(c.order, 2);
        EXPECT_EQ(c.closed, 1);
        EXPECT_EQ(c.count, 4);
        for (const KxGlyphPoint& g : glyphI[0].points)
            EXPECT_TRUE(holdsPoint(c, g.x * unit + k * advanceI * unit, -g.y * unit)) << k << " " << g.x;
    }
    double penO = 2 * advanceI * unit;
    double spaceAdvance = 0;
    std::vector<KxGlyphContour> none;
    ASSERT_EQ(KxGlyphContours(file, ' ', &none, &spaceAdvance), 1);
    EXPECT_TRUE(none.empty());
    penO += spaceAdvance * unit;
    for (int k = 0; k < 2; k++) {
        CurveShape c = curveShape(keptCurves[2 + k]);
        EXPECT_EQ(c.order, 3);
        EXPECT_EQ(c.closed, 1);
        EXPECT_EQ(c.knotCount, c.count + 5);
        for (const KxGlyphPoint& g : glyphO[k].points)
            if (g.kind == 0) EXPECT_TRUE(holdsPoint(c, g.x * unit + penO, -g.y * unit)) << k << " " << g.x;
        // The curve itself runs through every point on the glyph's outline.
        std::vector<KxVECTOR> samples;
        for (int i = 0; i <= 2000; i++) {
            double uv[3] = {i / 2000.0, 0, 0};
            KxVECTOR p{};
            KxSendMsgA3(keptCurves[2 + k], KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(uv), &p);
            samples.push_back(p);
        }
        for (const KxGlyphPoint& g : glyphO[k].points) {
            if (g.kind != 0) continue;
            double best = 1e9;
            for (const KxVECTOR& p : samples)
                best = std::min(best, std::hypot(p.x - (g.x * unit + penO), p.y + g.y * unit));
            EXPECT_LT(best, 2e-3) << k << " " << g.x << " " << g.y;
        }
    }
    // Outside a pass the font makes nothing.
    EXPECT_EQ(KxSendMsgA3(fakeFontObject, KxFM_OUTLINECHAR, reinterpret_cast<intptr_t>(keeper),
                          curveKeeperMethod, KxArgWord('I')),
              0);
    EXPECT_EQ(keptCurves.size(), 4u);

    // An outline with this font fills one level per character with real curves.
    void* parent = keep(KxObjectCreate(KxCLID_LEVEL, KxRA_Name, "scene", KxTAG_END));
    void* o =
        KxObjectCreate(fontedOutlineClass, KxRA_Name, "text", KxOUTLA_FontName, "DejaVu Sans", KxTAG_END);
    ASSERT_NE(o, nullptr);
    KxSendMsgA3(parent, KxLEVM_ADDTAIL, 0, 0, o);
    KxSetAttrs(o, KxOUTLA_Text, "I O", KxTAG_END);
    KxSendMsgA3(o, KxRM_UPDATE, 0, 0, nullptr);
    KxSendMsgA3(o, KxOUTLM_REBUILD, 0, 0, nullptr);
    using Kids = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(children(parent), (Kids{{"text", 0}, {"I", 1}, {" ", 0}, {"O", 2}}));
    void* levelI = reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(1)));
    void* curveI = reinterpret_cast<void*>(KxSendMsgA3(levelI, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0)));
    ASSERT_NE(curveI, nullptr);
    EXPECT_EQ(curveShape(curveI).closed, 1);
    EXPECT_EQ(getInt(curveI, KxPRIMA_RtInvisible), 0);
}

} // namespace
} // namespace shapetest
