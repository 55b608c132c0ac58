// Render channel classes: golden class table, storage rules, renaming, own and external storage.
#include <cstring>
#include <string>

#include "frio_fixture.h"
#include "kxtest.h"

namespace {
struct GoldenChannel {
    int32_t (*reg)(KxApp*);
    uint32_t clid;
    const char* name;
    uint32_t super;
    int32_t type, storage, valueSize, subCount;
    int64_t normalByte, normalInt, signedInt;
    bool ownIds;
};

// clang-format off
const GoldenChannel goldenChannels[] = {
    {KxRegisterColorChannelClass, 431, "Color", 209, 8, 4, 24, 3, 255, 65535, 0, true},
    {KxRegisterVectorChannelClass, 430, "kxchvec", 209, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterFloatChannelClass, 432, "Float", 209, 2, 2, 8, 1, 255, 65535, 0, false},
    {KxRegisterNormalChannelClass, 422, "Normal", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterRecDepthChannelClass, 1551, "Recursion", 432, 2, 4, 8, 1, 1, 1, 0, false},
    {KxRegisterSignalChannelClass, 1555, "Signal", 431, 8, 4, 24, 3, 1, 1, 0, false},
    {KxRegisterRayChannelClass, 425, "Ray", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterASCChannelClass, 415, "Coordinates", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterAlphaChannelClass, 423, "Alpha", 432, 2, 4, 8, 1, 255, 65535, 0, false},
    {KxRegisterZChannelClass, 424, "Distance", 432, 2, 2, 8, 1, 64, 65535, 0, false},
    {KxRegisterIdChannelClass, 1535, "Identifier", 432, 2, 1, 8, 1, 1, 1, 0, false},
    {KxRegisterIlmChannelClass, 427, "Illumination", 431, 8, 3, 24, 3, 255, 65535, 0, true},
    {KxRegisterMSCChannelClass, 429, "Map coords", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterHorizontalChannelClass, 436, "Map x", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterBumpedNormalChannelClass, 1514, "Bump normal", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterBumpHeightChannelClass, 1515, "Bump height", 432, 2, 4, 8, 1, 255, 65535, 0, false},
    {KxRegisterVerticalChannelClass, 437, "Map y", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterLSCChannelClass, 446, "UV coords", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterRNChannelClass, 457, "Ray*Normal", 432, 2, 2, 8, 1, 255, 65535, 0, false},
    {KxRegisterReflRayChannelClass, 458, "Reflected ray", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterTransparencyChannelClass, 460, "Transparency", 431, 8, 4, 24, 3, 255, 65535, 0, true},
    {KxRegisterRefrRayChannelClass, 461, "Refracted ray", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterOpThickChannelClass, 462, "Optical thickness", 432, 2, 2, 8, 1, 255, 65535, 0, false},
    {KxRegisterReflectionChannelClass, 463, "Reflection", 431, 8, 4, 24, 3, 255, 65535, 0, false},
    {KxRegisterTurbidityChannelClass, 467, "Turbidity", 432, 2, 2, 8, 1, 255, 65535, 0, false},
    {KxRegisterTempChannelClass, 409, "Temp", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterMapNormalChannelClass, 1512, "Map z", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterTraceRangeChannelClass, 2570, "Trace Range", 432, 2, 2, 8, 1, 64, 65535, 0, false},
    {KxRegisterSpotsizeChannelClass, 475, "Antialiasing", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterScopeChannelClass, 485, "Scope", 432, 2, 2, 8, 1, 255, 65535, 0, false},
    {KxRegisterTimeChannelClass, 487, "Time", 432, 2, 2, 8, 1, 255, 65535, 0, false},
    {KxRegisterVolumeSamplingChannelClass, 740, "Volume sampling", 432, 2, 2, 8, 1, 1, 1, 0, false},
    {KxRegisterSurfaceHorizontalChannelClass, 468, "U direction", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterSurfaceVerticalChannelClass, 466, "V direction", 430, 10, 2, 24, 3, 127, 65535, 1, true},
    {KxRegisterFadeChannelClass, 744, "Fade", 432, 2, 4, 8, 1, 255, 65535, 0, false},
    {KxRegisterInstIdChannelClass, 2639, "kxchinst", 430, 10, 1, 24, 3, 1, 1, 0, false},
};
// clang-format on

using Channel = FrioTest;

TEST_F(Channel, GoldenClassTable) {
    for (const GoldenChannel& g : goldenChannels) {
        SCOPED_TRACE(g.name);
        ASSERT_EQ(g.reg(app_), 1);
        EXPECT_EQ(g.reg(app_), 1);
        const char* name = nullptr;
        const char* vendor = nullptr;
        const char* catalog = nullptr;
        int32_t super = -2, type = 0, storage = 0, valueSize = 0, subCount = 0;
        const int32_t* ids = nullptr;
        KxGetClassAttrs(g.clid, KxRCA_Name, &name, KxRCA_SuperClassID, &super, KxRCA_Vendor, &vendor,
                        KxRCA_Catalog, &catalog, KxCHCA_Type, &type, KxCHCA_StorageType, &storage,
                        KxCHCA_ValueSize, &valueSize, KxCHCA_SubCount, &subCount, KxCHCA_SubIds, &ids,
                        KxTAG_END);
        EXPECT_STREQ(name, g.name);
        EXPECT_EQ(uint32_t(super), g.super);
        EXPECT_STREQ(vendor, "Quendrel");
        EXPECT_STREQ(catalog, "kxfrio");
        EXPECT_EQ(type, g.type);
        EXPECT_EQ(storage, g.storage);
        EXPECT_EQ(valueSize, g.valueSize);
        EXPECT_EQ(subCount, g.subCount);
        if (g.subCount == 1) {
            EXPECT_EQ(ids, nullptr);
        } else {
            ASSERT_NE(ids, nullptr);
            uint32_t owner = g.ownIds ? g.clid : g.super == 209 ? g.clid : g.super;
            if (!g.ownIds && g.super != 209) owner = g.super;
            EXPECT_EQ(uint32_t(ids[0]), owner * 1000 + 500);
            EXPECT_EQ(uint32_t(ids[2]), owner * 1000 + 502);
        }
        EXPECT_EQ(KxSendClassMsgA3(g.clid, KxCHCM_MAPNORMALVALUE, 0, 0, KxArgWord(KxTID_BYTE)), g.normalByte);
        EXPECT_EQ(KxSendClassMsgA3(g.clid, KxCHCM_MAPNORMALVALUE, 0, 0, KxArgWord(KxTID_INT)), g.normalInt);
        EXPECT_EQ(KxSendClassMsgA3(g.clid, KxCHCM_MAPNORMALVALUE, 0, 0, KxArgWord(KxTID_FLOAT)), 1);
        EXPECT_EQ(KxSendClassMsgA3(g.clid, KxCHCM_MAPSIGNED, 0, 0, KxArgWord(KxTID_INT)), g.signedInt);
        EXPECT_EQ(KxSendClassMsgA3(g.clid, KxCHCM_MAPSIGNED, 0, 0, KxArgWord(KxTID_FLOAT)), 1);
    }
    EXPECT_EQ(KxSendClassMsgA3(KxCLID_CHANNEL, KxCHCM_MAPSIGNED, 0, 0, KxArgWord(KxTID_INT)), 1);
}

TEST_F(Channel, ComponentNamesAndDefaults) {
    ASSERT_EQ(KxRegisterIlmChannelClass(app_), 1);
    ASSERT_EQ(KxRegisterFloatChannelClass(app_), 1);
    const char* const* names = nullptr;
    KxGetClassAttrs(431, KxCHCA_SubNames, &names, KxTAG_END);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "R");
    EXPECT_STREQ(names[2], "B");
    const char* const* floatNames = reinterpret_cast<const char* const*>(1);
    KxGetClassAttrs(432, KxCHCA_SubNames, &floatNames, KxTAG_END);
    EXPECT_EQ(floatNames, nullptr);
    const double* def = nullptr;
    KxGetClassAttrs(431, KxCHCA_DefaultValue, &def, KxTAG_END);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def[0], 1.0);
    KxGetClassAttrs(427, KxCHCA_DefaultValue, &def, KxTAG_END);
    EXPECT_EQ(def[1], 0.0);
    ReportCapture report;
    const double* none = nullptr;
    KxGetClassAttrs(KxCLID_CHANNEL, KxCHCA_DefaultValue, &none, KxTAG_END);
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(report.text().find("Default value"), std::string::npos);
}

TEST_F(Channel, RenamesOnlyTheExactOutdatedName) {
    ASSERT_EQ(KxRegisterNormalChannelClass(app_), 1);
    ASSERT_EQ(KxRegisterColorChannelClass(app_), 1);
    struct Case {
        uint32_t clid;
        const char* in;
        const char* out; // null: not renamed
    } cases[] = {{422, "Surface Normal", "Normal"},
                 {422, "surface normal", nullptr},
                 {431, "Color", nullptr},
                 {209, "Surface Normal", nullptr}};
    for (const Case& c : cases) {
        char buffer[256];
        KxStrCpy(buffer, c.in, 256);
        int64_t r = KxSendClassMsgA3(c.clid, KxCHCM_RENAMECHANNEL, 256, 0, buffer);
        if (c.out) {
            EXPECT_EQ(r, reinterpret_cast<intptr_t>(buffer));
            EXPECT_STREQ(buffer, c.out);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_STREQ(buffer, c.in);
        }
    }
}

TEST_F(Channel, OwnAndExternalStorage) {
    ASSERT_EQ(KxRegisterFloatChannelClass(app_), 1);
    void* own = KxObjectCreate(432, KxCHA_Width, 5, KxTAG_END);
    ASSERT_NE(own, nullptr);
    double in[6] = {1, 2, 3, 4, 5, 99};
    double out[6] = {0, 0, 0, 0, 0, -1};
    EXPECT_EQ(KxSendMsgA3(own, KxCHM_WRITE, 0, 0, in), reinterpret_cast<intptr_t>(own));
    KxSendMsgA3(own, KxCHM_READ, 0, 0, out);
    EXPECT_EQ(out[4], 5.0);
    EXPECT_EQ(out[5], -1.0); // exactly 40 bytes
    void* copy = reinterpret_cast<void*>(KxSendMsgA3(own, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    void* ownData = nullptr;
    void* copyData = nullptr;
    KxGetAttrs(own, KxCHA_Data, &ownData, KxTAG_END);
    KxGetAttrs(copy, KxCHA_Data, &copyData, KxTAG_END);
    EXPECT_NE(copyData, nullptr);
    EXPECT_NE(copyData, ownData);
    KxObjectDelete(copy);
    KxObjectDelete(own);

    double values[2] = {7, 8};
    void* ext = KxObjectCreate(432, KxCHA_Width, 2, KxCHA_Data, values, KxCHA_ExternalData, 1, KxTAG_END);
    ASSERT_NE(ext, nullptr);
    double two[2] = {3, 4};
    KxSendMsgA3(ext, KxCHM_WRITE, 0, 0, two);
    EXPECT_EQ(values[1], 4.0);
    void* extCopy = reinterpret_cast<void*>(KxSendMsgA3(ext, KxRM_COPY, 0, 0, nullptr));
    ASSERT_NE(extCopy, nullptr);
    void* data = values;
    KxGetAttrs(extCopy, KxCHA_Data, &data, KxTAG_END);
    EXPECT_EQ(data, nullptr);
    KxObjectDelete(extCopy);
    KxObjectDelete(ext); // must not free values
    EXPECT_EQ(values[0], 3.0);
}
} // namespace
