// Colour conversions, colours in files and the kxcolor class.
#include <cmath>
#include <vector>

#include "fakefile.h"
#include "kx/kxcolor.h"
#include "kx/kxoops.h"
#include "kxtest.h"

// ---- conversions ----

TEST(Color, HslToRgbKnownValues) {
    const struct {
        double hsl[3];
        double rgb[3];
    } cases[] = {
        {{0, 1, 1}, {1, 0, 0}},
        {{1.0 / 6, 1, 1}, {1, 1, 0}},
        {{1.0 / 3, 1, 1}, {0, 1, 0}},
        {{0.5, 1, 1}, {0, 1, 1}},
        {{2.0 / 3, 1, 1}, {0, 0, 1}},
        {{5.0 / 6, 1, 1}, {1, 0, 1}},
        {{1, 1, 1}, {1, 0, 0}},
        {{1.0 / 12, 1, 1}, {1, 0.5, 0}},
        {{0.25, 0, 0.4}, {0.4, 0.4, 0.4}},
        {{0.9, 0, 0.7}, {0.7, 0.7, 0.7}},
        {{0, 0.5, 0.8}, {0.8, 0.4, 0.4}},
        {{11.0 / 18, 0.75, 0.8}, {0.2, 0.4, 0.8}},
        {{1.2, 1, 1}, {1, 0, -1.2}},  // no lower clamp: beyond 1 the blue channel goes negative
        {{-0.1, 1, 1}, {-4.6, 0, 1}}, // a negative hue takes the last sector
    };
    for (const auto& c : cases) {
        double rgb[3] = {-9, -9, -9};
        KxHslToRgb(rgb, c.hsl);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(rgb[i], c.rgb[i], 1e-9) << "hue " << c.hsl[0] << " channel " << i;
    }
}

TEST(Color, RgbToHslKnownValues) {
    const struct {
        double rgb[3];
        double hsl[3];
        int32_t result;
    } cases[] = {
        {{0, 0, 0}, {0, 1, 0}, 0},
        {{1e-7, 0, 0}, {0, 1, 1e-7}, 0},
        {{0.5, 0.5, 0.5}, {0, 0, 0.5}, 0},
        {{1, 0, 0}, {1, 1, 1}, 1}, // red comes back as hue 1, not 0
        {{1, 1, 0}, {1.0 / 6, 1, 1}, 1},
        {{0, 1, 0}, {1.0 / 3, 1, 1}, 1},
        {{0, 1, 1}, {0.5, 1, 1}, 1},
        {{0, 0, 1}, {2.0 / 3, 1, 1}, 1},
        {{1, 0, 1}, {5.0 / 6, 1, 1}, 1},
        {{0.5, 0.25, 0}, {1.0 / 12, 1, 0.5}, 1},
        {{0.2, 0.4, 0.8}, {11.0 / 18, 0.75, 0.8}, 1},
        {{0.9, 0.3, 0.6}, {5.5 / 6, 2.0 / 3, 0.9}, 1},
    };
    for (const auto& c : cases) {
        double hsl[3] = {-9, -9, -9};
        EXPECT_EQ(KxRgbToHsl(hsl, c.rgb), c.result) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(hsl[i], c.hsl[i], 1e-9)
                << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2] << " part " << i;
    }
}

TEST(Color, ColouredInputsSurviveTheRoundTrip) {
    const double steps[] = {0.0, 0.1, 0.35, 0.5, 0.8, 1.0};
    for (double r : steps)
        for (double g : steps)
            for (double b : steps) {
                const double rgb[3] = {r, g, b};
                double hsl[3], back[3];
                if (!KxRgbToHsl(hsl, rgb)) continue;
                EXPECT_GE(hsl[0], 0.0);
                EXPECT_LE(hsl[0], 1.0 + 1e-12);
                KxHslToRgb(back, hsl);
                for (int i = 0; i < 3; i++)
                    EXPECT_NEAR(back[i], rgb[i], 1e-9) << r << " " << g << " " << b;
            }
}

// ---- colours in files, through a small file class ----

namespace {

class ColorFile : public FakeFileTest {
  protected:
    void SetUp() override {
        FakeFileTest::SetUp();
        ASSERT_EQ(KxRegisterColorClass(nullptr), 1);
    }
};

} // namespace

TEST_F(ColorFile, WritesAndReadsComponentsInOrder) {
    const KxFLOATCOLOR c4 = {0.1, 0.2, 0.3, 0.4};
    const KxFLOATCOLOR3 c3 = {0.5, 0.6, 0.7};
    EXPECT_EQ(KxColorWrite(&c4, file_), 1);
    EXPECT_EQ(KxColor3Write(&c3, file_), 1);
    EXPECT_EQ(state_.data, (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}));
    KxFLOATCOLOR r4 = {};
    KxFLOATCOLOR3 r3 = {};
    EXPECT_EQ(KxColorRead(&r4, file_), 1);
    EXPECT_EQ(KxColor3Read(&r3, file_), 1);
    EXPECT_EQ(r4.r, 0.1);
    EXPECT_EQ(r4.a, 0.4);
    EXPECT_EQ(r3.r, 0.5);
    EXPECT_EQ(r3.b, 0.7);
}

TEST_F(ColorFile, StopsAtTheFirstFailingComponent) {
    const KxFLOATCOLOR c4 = {0.1, 0.2, 0.3, 0.4};
    for (int32_t failAfter = 0; failAfter < 4; failAfter++) {
        Load({}, failAfter);
        EXPECT_EQ(KxColorWrite(&c4, file_), 0) << failAfter;
        EXPECT_EQ(state_.data.size(), size_t(failAfter));
        Load({1, 2, 3, 4}, failAfter);
        KxFLOATCOLOR r = {-1, -1, -1, -1};
        EXPECT_EQ(KxColorRead(&r, file_), 0) << failAfter;
        const double got[4] = {r.r, r.g, r.b, r.a};
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(got[i], i < failAfter ? i + 1 : -1) << failAfter << " " << i; // earlier ones stay
    }
    Load({1, 2}); // a short file
    KxFLOATCOLOR3 r3 = {-1, -1, -1};
    EXPECT_EQ(KxColor3Read(&r3, file_), 0);
    EXPECT_EQ(r3.g, 2);
    EXPECT_EQ(r3.b, -1);
    EXPECT_EQ(KxColor3Read(&r3, nullptr), 0);
}

TEST_F(ColorFile, ColourObjectsReadAndWriteThemselves) {
    KxFLOATCOLOR c = {0.25, 0.5, 0.75, 1.0};
    void* obj = KxObjectCreate(KxCLID_COLOR, KxCOLA_Color, &c, KxTAG_END);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(KxSendMsgA3(obj, KxFM_WRITE, 0, 0, file_), 1);
    EXPECT_EQ(state_.data, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    void* other = KxObjectCreate(KxCLID_COLOR, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(other, KxFM_READ, 0, 0, file_), 1);
    KxFLOATCOLOR got = {};
    KxGetAttrs(other, KxCOLA_Color, &got, KxTAG_END);
    EXPECT_EQ(got.g, 0.5);
    EXPECT_EQ(got.a, 1.0);
    EXPECT_EQ(KxSendMsgA3(other, KxFM_READ, 0, 0, file_), 0); // nothing left
    KxObjectDelete(obj);
    KxObjectDelete(other);
}

// ---- the colour class ----

TEST(Color, ClassIsRegisteredWithOnlyItsName) {
    ASSERT_EQ(KxRegisterColorClass(nullptr), 1);
    EXPECT_EQ(KxRegisterColorClass(nullptr), 1);
    KxClass* cl = KxClassFind(KxCLID_COLOR);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxcolor");
    EXPECT_EQ(cl->vendor, nullptr);
    EXPECT_EQ(cl->catalog, nullptr);
    EXPECT_EQ(cl->displayName, nullptr);
    EXPECT_EQ(cl->ownSize, 32);
    EXPECT_EQ(cl->totalSize, 48 + 32);
    EXPECT_EQ(cl->super, KxClassFind(KxCLID_ROOT));
}

TEST(Color, CreateThenGetGivesTheSameFourDoubles) {
    ASSERT_EQ(KxRegisterColorClass(nullptr), 1);
    KxFLOATCOLOR c = {0.1, 0.2, 0.3, 0.4};
    void* obj = KxObjectCreate(KxCLID_COLOR, KxRA_Name, "swatch", KxCOLA_Color, &c, KxTAG_END);
    ASSERT_NE(obj, nullptr);
    c = {9, 9, 9, 9}; // the object keeps its own copy
    KxFLOATCOLOR got = {};
    char* name = nullptr;
    EXPECT_EQ(KxGetAttrs(obj, KxCOLA_Color, &got, KxRA_Name, &name, KxTAG_END), 0);
    EXPECT_EQ(got.r, 0.1);
    EXPECT_EQ(got.g, 0.2);
    EXPECT_EQ(got.b, 0.3);
    EXPECT_EQ(got.a, 0.4);
    EXPECT_STREQ(name, "swatch");
    EXPECT_EQ(KxObjectIsOfKind(obj, KxCLID_COLOR), 1);
    KxObjectDelete(obj);
    // Without the tag the colour starts at zero.
    obj = KxObjectCreate(KxCLID_COLOR, KxTAG_END);
    KxGetAttrs(obj, KxCOLA_Color, &got, KxTAG_END);
    EXPECT_EQ(got.r, 0.0);
    EXPECT_EQ(got.a, 0.0);
    KxObjectDelete(obj);
}

TEST(Color, SetChangesTheColourAndReportsOnlyUnknownTags) {
    ASSERT_EQ(KxRegisterColorClass(nullptr), 1);
    void* obj = KxObjectCreate(KxCLID_COLOR, KxTAG_END);
    KxFLOATCOLOR c = {0.5, 0.6, 0.7, 0.8}, got = {};
    EXPECT_EQ(KxSetAttrs(obj, KxCOLA_Color, &c, KxTAG_END), 0);
    KxGetAttrs(obj, KxCOLA_Color, &got, KxTAG_END);
    EXPECT_EQ(got.b, 0.7);
    // Other tags go to the root one at a time; the last one it did not know is answered.
    KxFLOATCOLOR c2 = {0.1, 0.1, 0.1, 0.1};
    KxTagItem tags[] = {{777, 0, 1},
                        {KxRA_Name, 0, reinterpret_cast<intptr_t>("renamed")},
                        {778, 0, 2},
                        {KxCOLA_Color, 0, reinterpret_cast<intptr_t>(&c2)},
                        {KxTAG_END, 0, 0}};
    ReportCapture capture;
    EXPECT_EQ(KxSetAttrsA(obj, tags), reinterpret_cast<intptr_t>(&tags[2]));
    std::string text = capture.text();
    EXPECT_NE(text.find("Undefined Attribute 646:777"), std::string::npos);
    EXPECT_NE(text.find("Undefined Attribute 646:778"), std::string::npos);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(obj)->name, "renamed");
    KxGetAttrs(obj, KxCOLA_Color, &got, KxTAG_END);
    EXPECT_EQ(got.r, 0.1); // items after an unknown one are still applied
    KxTagItem query[] = {{779, 0, 0}, {KxTAG_END, 0, 0}};
    ReportCapture capture2;
    EXPECT_EQ(KxGetAttrsA(obj, query), reinterpret_cast<intptr_t>(&query[0]));
    KxObjectDelete(obj);
}

TEST(Color, TagWalkFollowsLinksAndEndsAtPop) {
    ASSERT_EQ(KxRegisterColorClass(nullptr), 1);
    KxFLOATCOLOR c = {0.3, 0.3, 0.3, 0.3}, other = {0.9, 0.9, 0.9, 0.9};
    KxTagItem tail[] = {{KxCOLA_Color, 0, reinterpret_cast<intptr_t>(&c)}, {KxTAG_END, 0, 0}};
    KxTagItem head[] = {{KxTAG_IGNORE, 0, 0}, {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(tail)}};
    void* obj = KxObjectCreateA(KxCLID_COLOR, head);
    ASSERT_NE(obj, nullptr);
    KxFLOATCOLOR got = {};
    KxGetAttrs(obj, KxCOLA_Color, &got, KxTAG_END);
    EXPECT_EQ(got.g, 0.3);
    // A pop item in a single list ends the walk: what follows it is not applied.
    KxTagItem popped[] = {
        {KxTAG_POP, 0, 0}, {KxCOLA_Color, 0, reinterpret_cast<intptr_t>(&other)}, {KxTAG_END, 0, 0}};
    EXPECT_EQ(KxSetAttrsA(obj, popped), 0);
    KxGetAttrs(obj, KxCOLA_Color, &got, KxTAG_END);
    EXPECT_EQ(got.g, 0.3);
    // A null colour address changes nothing.
    EXPECT_EQ(KxSetAttrs(obj, KxCOLA_Color, nullptr, KxTAG_END), 0);
    EXPECT_EQ(KxGetAttrs(obj, KxCOLA_Color, nullptr, KxTAG_END), 0);
    KxObjectDelete(obj);
}

TEST(Color, CopyCarriesTheColour) {
    ASSERT_EQ(KxRegisterColorClass(nullptr), 1);
    KxFLOATCOLOR c = {0.6, 0.4, 0.2, 1.0}, got = {};
    void* obj = KxObjectCreate(KxCLID_COLOR, KxCOLA_Color, &c, KxTAG_END);
    void* copy = reinterpret_cast<void*>(KxSendMsg(obj, KxRM_COPY));
    ASSERT_NE(copy, nullptr);
    KxObjectDelete(obj);
    KxGetAttrs(copy, KxCOLA_Color, &got, KxTAG_END);
    EXPECT_EQ(got.r, 0.6);
    EXPECT_EQ(got.a, 1.0);
    KxObjectDelete(copy);
}
