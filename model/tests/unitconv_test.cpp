// The unit converter: values to texts in the user's units and back, vectors and the user's space, time
// conversions, digit scrolling, class settings and the command language.
#include <cmath>
#include <string>

#include "filer_fixture.h"

namespace filertest {
namespace {

constexpr uint32_t unitLangClass = 900880; // evaluates every text to 42

int64_t unitLangDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl && method == KxPLM_EVAL) {
        *reinterpret_cast<double*>(p1) = 42;
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class UnitConvTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        ASSERT_EQ(KxRegisterUnitConversionClass(app_), 1);
        ASSERT_EQ(KxRegisterUnitConversionClass(app_), 1);
        c_ = KxObjectCreate(KxCLID_UNITCONVERSION, KxTAG_END);
        ASSERT_NE(c_, nullptr);
        // Settings of earlier converters may come back from the registry: start from the defaults.
        KxSetAttrs(c_, KxUNITCONVA_DistanceUnit, 0, KxUNITCONVA_AngleUnit, 0, KxUNITCONVA_AreaUnit, 2,
                   KxUNITCONVA_VolumeUnit, 3, KxUNITCONVA_ProportionUnit, 0, KxUNITCONVA_Decimals, 3, KxUNITCONVA_Space,
                   0, KxUNITCONVA_VectorUnit, 0, KxUNITCONVA_CommandLanguage, 0, KxTAG_END);
    }
    void TearDown() override {
        KxObjectDelete(c_);
        FilerTest::TearDown();
    }
    std::string floatText(int32_t kind, double v) {
        char buffer[255] = "?";
        EXPECT_NE(KxSendMsgA3(c_, KxUNITCONVM_FLOATTOSTRING, kind, reinterpret_cast<intptr_t>(&v), buffer), 0);
        return buffer;
    }
    double typed(int32_t kind, const char* text) {
        double v = -1;
        EXPECT_NE(KxSendMsgA3(c_, KxUNITCONVM_STRINGTOFLOAT, kind, reinterpret_cast<intptr_t>(text), &v), 0);
        return v;
    }
    std::string vectorText(int32_t kind, KxVECTOR v) {
        char buffer[255] = "?";
        KxSendMsgA3(c_, KxUNITCONVM_VECTORTOSTRING, kind, reinterpret_cast<intptr_t>(&v), buffer);
        return buffer;
    }
    std::string unitName(int32_t kind, int64_t size = 0) {
        char buffer[128] = "?";
        KxSendMsgA3(c_, KxUNITCONVM_UNITSTRING, kind, size, buffer);
        return buffer;
    }
    void* c_ = nullptr;
};

TEST_F(UnitConvTest, ValuesAndTextsInTheUsersUnits) {
    struct Case {
        uint32_t unitTag;
        int32_t unit, kind;
        double value;
        const char* shown;
    } cases[] = {
        {KxUNITCONVA_DistanceUnit, 2, KxUNIT_DISTANCE, 1.5, "150.000"},
        {KxUNITCONVA_AreaUnit, 4, KxUNIT_AREA, 10000, "1.000"},
        {KxUNITCONVA_VolumeUnit, 3, KxUNIT_VOLUME, 0.001, "1.000"},
        {KxUNITCONVA_AngleUnit, 0, KxUNIT_ANGLE, M_PI, "180.000"},
        {KxUNITCONVA_ProportionUnit, 1, KxUNIT_PROPORTION, 0.25, "25.000"},
        {KxUNITCONVA_DistanceUnit, 0, KxUNIT_NUMBER, 2.5, "2.500"},
        {KxUNITCONVA_DistanceUnit, 99, KxUNIT_DISTANCE, 2.5, "2.500"}, // outside the table: no factor
    };
    for (const Case& c : cases) {
        KxSetAttrs(c_, c.unitTag, c.unit, KxTAG_END);
        EXPECT_EQ(floatText(c.kind, c.value), c.shown) << c.unitTag << " " << c.unit;
        EXPECT_NEAR(typed(c.kind, c.shown), c.value, 1e-12 + std::fabs(c.value) * 1e-6);
    }
    KxSetAttrs(c_, KxUNITCONVA_DistanceUnit, 1, KxTAG_END);
    EXPECT_DOUBLE_EQ(typed(KxUNIT_DISTANCE, "2.5"), 0.0025);
    EXPECT_EQ(typed(KxUNIT_DISTANCE, ""), 0.0);
    EXPECT_EQ(typed(KxUNIT_DISTANCE, "abc"), 0.0) << "an unreadable text gives 0";
}

TEST_F(UnitConvTest, IntegerFormsTruncateAndMarkOverflow) {
    KxSetAttrs(c_, KxUNITCONVA_DistanceUnit, 1, KxTAG_END); // mm
    char buffer[255] = {};
    EXPECT_NE(KxSendMsgA3(c_, KxUNITCONVM_INTTOSTRING, KxUNIT_DISTANCE, 3, buffer), 0);
    EXPECT_STREQ(buffer, "3000");
    int32_t v = 0;
    KxSendMsgA3(c_, KxUNITCONVM_STRINGTOINT, KxUNIT_DISTANCE, reinterpret_cast<intptr_t>("1999.9"), &v);
    EXPECT_EQ(v, 1) << "1.9999 m truncates toward zero";
    KxSendMsgA3(c_, KxUNITCONVM_STRINGTOINT, KxUNIT_DISTANCE, reinterpret_cast<intptr_t>("1e30"), &v);
    EXPECT_EQ(v, INT32_MIN);
    KxSendMsg3(c_, KxUNITCONVM_STRINGTOINTFIXEDUNIT, KxUNIT_DISTANCE, "2", KxUNITCONVA_Unit, 3, KxUNITCONVA_Int, &v,
               KxTAG_END);
    EXPECT_EQ(v, 2000) << "2 km";
    KxSendMsg3(c_, KxUNITCONVM_INTTOSTRINGFIXEDUNIT, KxUNIT_DISTANCE, 5000, KxUNITCONVA_Unit, 3, KxUNITCONVA_String,
               buffer, KxTAG_END);
    EXPECT_STREQ(buffer, "5");
}

TEST_F(UnitConvTest, FixedUnitsOverrideTheConvertersUnit) {
    double v = 1609.344;
    char buffer[255] = {};
    EXPECT_NE(KxSendMsg3(c_, KxUNITCONVM_FLOATTOSTRINGFIXEDUNIT, KxUNIT_DISTANCE, &v, KxUNITCONVA_Unit, 7,
                         KxUNITCONVA_String, buffer, KxTAG_END),
              0);
    EXPECT_STREQ(buffer, "1.000") << "one mile";
    double out = 0;
    EXPECT_NE(KxSendMsg3(c_, KxUNITCONVM_STRINGTOFLOATFIXEDUNIT, KxUNIT_AREA, "2", KxUNITCONVA_Unit, 4,
                         KxUNITCONVA_Float, &out, KxTAG_END),
              0);
    EXPECT_EQ(out, 2e4) << "two hectares";
    EXPECT_EQ(floatText(KxUNIT_DISTANCE, 1.0), "1.000") << "the converter's own unit is unchanged";
}

TEST_F(UnitConvTest, UnitNames) {
    KxSetAttrs(c_, KxUNITCONVA_DistanceUnit, 5, KxUNITCONVA_ProportionUnit, 2, KxTAG_END);
    EXPECT_EQ(unitName(KxUNIT_VELOCITY), "feet/s");
    EXPECT_EQ(unitName(KxUNIT_PROPORTION), "") << "the whole has no name";
    EXPECT_EQ(unitName(KxUNIT_NUMBER), "");
    KxSetAttrs(c_, KxUNITCONVA_DistanceUnit, 4, KxTAG_END);
    EXPECT_EQ(unitName(KxUNIT_DISTANCE, 3), "in");
    KxSetAttrs(c_, KxUNITCONVA_DistanceUnit, 40, KxTAG_END);
    EXPECT_EQ(unitName(KxUNIT_DISTANCE), "") << "an index outside the table";
}

TEST_F(UnitConvTest, VectorsInTheUsersSpace) {
    KxSetAttrs(c_, KxUNITCONVA_Space, 1, KxTAG_END);
    EXPECT_EQ(vectorText(KxUNIT_DISTANCE, {1, 2, 3}), "1.000 -3.000 2.000");
    KxVECTOR v{9, 9, 9};
    EXPECT_EQ(KxSendMsgA3(c_, KxUNITCONVM_STRINGTOVECTOR, KxUNIT_DISTANCE, reinterpret_cast<intptr_t>("1 2 3"), &v), 3);
    EXPECT_EQ(v.x, 1.0);
    EXPECT_EQ(v.y, 3.0);
    EXPECT_EQ(v.z, -2.0);
    KxVECTOR w{4, 5, 6};
    KxSendMsgA3(c_, KxUNITCONVM_CURRENTTOABSSPACE, 0, 0, &w);
    EXPECT_EQ(w.y, 6.0);
    EXPECT_EQ(w.z, -5.0);
    KxSendMsgA3(c_, KxUNITCONVM_ABSTOCURRENTSPACE, 0, 0, &w);
    EXPECT_EQ(w.y, 5.0) << "the two are inverse";
    EXPECT_EQ(w.z, 6.0);
    KxSetAttrs(c_, KxUNITCONVA_Space, 0, KxTAG_END);
    EXPECT_EQ(KxSendMsgA3(c_, KxUNITCONVM_STRINGTOVECTOR, KxUNIT_DISTANCE, reinterpret_cast<intptr_t>("1 2"), &v), 2);
    EXPECT_EQ(v.z, 0.0) << "values not read are 0";
    KxVECTOR kept{7, 7, 7};
    KxSendMsgA3(c_, KxUNITCONVM_STRINGTOVECTOR, KxUNIT_AREA, reinterpret_cast<intptr_t>("1 2 3"), &kept);
    EXPECT_EQ(kept.x, 7.0) << "area vectors are left untouched";
}

TEST_F(UnitConvTest, PolarVectorsGoBothWays) {
    KxSetAttrs(c_, KxUNITCONVA_VectorUnit, 1, KxUNITCONVA_DistanceUnit, 2, KxTAG_END);
    const KxVECTOR points[] = {{1, 2, 3}, {-0.5, 0.25, 4}, {0, 0, -2}};
    for (const KxVECTOR& p : points) {
        std::string text = vectorText(KxUNIT_DISTANCE, p);
        KxVECTOR back{};
        ASSERT_EQ(KxSendMsgA3(c_, KxUNITCONVM_STRINGTOVECTOR, KxUNIT_DISTANCE, reinterpret_cast<intptr_t>(text.c_str()),
                              &back),
                  3)
            << text;
        EXPECT_NEAR(back.x, p.x, 1e-4) << text;
        EXPECT_NEAR(back.y, p.y, 1e-4) << text;
        EXPECT_NEAR(back.z, p.z, 1e-4) << text;
    }
}

TEST_F(UnitConvTest, TimeConversions) {
    KxFrameRate rate{25, 0, 0, 1};
    int32_t frames = 0;
    double half = 0.5;
    KxSendMsgA3(c_, KxUNITCONVM_SECONDSTOFRAMES, reinterpret_cast<intptr_t>(&half), reinterpret_cast<intptr_t>(&rate),
                &frames);
    EXPECT_EQ(frames, 13);
    rate.fieldRendering = 1;
    KxSendMsgA3(c_, KxUNITCONVM_SECONDSTOFRAMES, reinterpret_cast<intptr_t>(&half), reinterpret_cast<intptr_t>(&rate),
                &frames);
    EXPECT_EQ(frames, 12);
    rate.fieldRendering = 0;
    KxRealTime t{0, 75, 80, 40};
    KxSendMsgA3(c_, KxUNITCONVM_REALTIMETOFRAMES, reinterpret_cast<intptr_t>(&t), reinterpret_cast<intptr_t>(&rate),
                &frames);
    EXPECT_EQ(t.minutes, 59);
    EXPECT_EQ(t.seconds, 59);
    EXPECT_EQ(t.frames, 24);
    EXPECT_EQ(frames, (59 * 60 + 59) * 25 + 24);
    KxRealTime back{};
    KxSendMsgA3(c_, KxUNITCONVM_FRAMESTOREALTIME, 3600 * 25 + 61 * 25 + 3, reinterpret_cast<intptr_t>(&rate), &back);
    EXPECT_EQ(back.hours, 1);
    EXPECT_EQ(back.minutes, 1);
    EXPECT_EQ(back.seconds, 1);
    EXPECT_EQ(back.frames, 3);
    double seconds = 0;
    KxSendMsgA3(c_, KxUNITCONVM_FRAMESTOSECONDS, 50, reinterpret_cast<intptr_t>(&rate), &seconds);
    EXPECT_EQ(seconds, 2.0);
    KxFrameRate broken{0, 0, 0, 0};
    KxSendMsgA3(c_, KxUNITCONVM_FRAMESTOSECONDS, 50, reinterpret_cast<intptr_t>(&broken), &seconds);
    EXPECT_EQ(seconds, 50.0) << "a frame rate below 1 counts as 1";
}

TEST_F(UnitConvTest, ScrollingDigits) {
    struct Case {
        const char* text;
        int32_t position, direction;
        double result;
        int64_t answer;
    } cases[] = {
        {"12.34", 5, 1, 12.35, 1}, {"12.34", 1, 1, 22.34, 1}, {"12.34", 4, -1, 12.24, 1},
        {"-1.25", 5, 1, -1.24, 1}, {"7", 1, 1, 8, 0},         {"12,5", 4, 1, 12.6, 1},
    };
    for (const Case& c : cases) {
        double out = 0;
        EXPECT_EQ(KxSendMsg3(c_, KxUNITCONVM_SCROLLVALUE, c.position, c.direction, KxUNITCONVA_String, c.text,
                             KxUNITCONVA_Float, &out, KxTAG_END),
                  c.answer)
            << c.text;
        EXPECT_NEAR(out, c.result, 1e-9) << c.text << " at " << c.position;
    }
    double values[3] = {0, 0, 0};
    EXPECT_EQ(KxSendMsg3(c_, KxUNITCONVM_SCROLLVECTOR, 8, 1, KxUNITCONVA_String, "1.5 2.25 3", KxUNITCONVA_Float, values,
                         KxTAG_END),
              1);
    EXPECT_NEAR(values[1], 2.26, 1e-9) << "the cursor in the second field";
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(KxSendMsg3(c_, KxUNITCONVM_SCROLLVECTOR, -1, 1, KxUNITCONVA_String, "1 2", KxUNITCONVA_Float, values,
                         KxTAG_END),
              0);
}

TEST_F(UnitConvTest, SettingsCarryOverToNewConverters) {
    KxSetAttrs(c_, KxUNITCONVA_DistanceUnit, 3, KxUNITCONVA_Decimals, 1, KxTAG_END);
    int32_t setting = -1;
    KxGetClassAttrs(KxCLID_UNITCONVERSION, KxUNITCONVCA_DistanceUnit, &setting, KxTAG_END);
    EXPECT_EQ(setting, 3);
    void* other = KxObjectCreate(KxCLID_UNITCONVERSION, KxUNITCONVA_AngleUnit, 1, KxUNITCONVA_Space, 1, KxTAG_END);
    ASSERT_NE(other, nullptr);
    int32_t distance = -1, space = -1;
    KxGetAttrs(other, KxUNITCONVA_DistanceUnit, &distance, KxTAG_END);
    EXPECT_EQ(distance, 3);
    KxGetClassAttrs(KxCLID_UNITCONVERSION, KxUNITCONVCA_AngleUnit, &setting, KxUNITCONVCA_Space, &space, KxTAG_END);
    EXPECT_EQ(setting, 0) << "creation tags leave the class settings";
    EXPECT_EQ(space, 1) << "except the space";
    char buffer[255] = {};
    double v = 1234.5;
    KxSendMsgA3(other, KxUNITCONVM_FLOATTOSTRING, KxUNIT_DISTANCE, reinterpret_cast<intptr_t>(&v), buffer);
    EXPECT_STREQ(buffer, "1.2");
    KxObjectDelete(other);
    KxSetAttrs(c_, KxUNITCONVA_Decimals, -5, KxTAG_END);
    EXPECT_EQ(floatText(KxUNIT_NUMBER, 2.5), "2") << "negative decimals print none";
}

TEST_F(UnitConvTest, CommandLanguageEvaluatesTypedTexts) {
    ASSERT_EQ(KxRegisterPrgLngClass(app_), 1);
    ASSERT_NE(KxClassCreate(KxCLID_PRGLNG, unitLangClass, unitLangDispatcher, 0, KxRCA_Name, "unitlang", KxTAG_END),
              nullptr);
    KxSetAttrs(c_, KxUNITCONVA_CommandLanguage, unitLangClass, KxUNITCONVA_DistanceUnit, 2, KxTAG_END);
    EXPECT_DOUBLE_EQ(typed(KxUNIT_DISTANCE, "6*7"), 0.42);
    KxVECTOR v{};
    EXPECT_EQ(KxSendMsgA3(c_, KxUNITCONVM_STRINGTOVECTOR, KxUNIT_NUMBER, reinterpret_cast<intptr_t>("  a  b"), &v), 2);
    KxSetAttrs(c_, KxUNITCONVA_CommandLanguage, 0, KxTAG_END);
    EXPECT_DOUBLE_EQ(typed(KxUNIT_DISTANCE, "6"), 0.06) << "back to the number reader";
}
} // namespace
} // namespace filertest
