// The attribute value class.
#include <cstring>

#include "kx/kxoops.h"
#include "kxtest.h"

namespace {
KxTagDescr sample(const char* name) {
    return KxTagDescr{name, 513, KxTID_VECTOR, KxTDF_ARRAY, 1, -1, 600, 601, 602};
}
} // namespace

TEST(Attribute, CreateCopiesTheDescriptorAndItsName) {
    ASSERT_EQ(KxRegisterAttributeClass(nullptr), 1);
    KxTagDescr d = sample("Position");
    void* obj = KxObjectCreate(KxCLID_ATTRIBUTE, KxRA_Name, "attr", KxATTRA_Descriptor, &d, KxATTRA_Channel, 2,
                               KxATTRA_Value, int64_t(77), KxTAG_END);
    ASSERT_NE(obj, nullptr);
    KxTagDescr got{};
    int32_t channel = 0;
    int64_t value = 0;
    char* name = nullptr;
    EXPECT_EQ(KxGetAttrs(obj, KxATTRA_Descriptor, &got, KxATTRA_Channel, &channel, KxATTRA_Value, &value,
                         KxRA_Name, &name, KxTAG_END),
              0);
    EXPECT_NE(got.name, d.name);
    EXPECT_STREQ(got.name, "Position");
    EXPECT_EQ(got.tag, d.tag);
    EXPECT_EQ(got.type, d.type);
    EXPECT_EQ(got.flags, d.flags);
    EXPECT_EQ(got.index, -1);
    EXPECT_EQ(got.selTag, 602u);
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(value, 77);
    EXPECT_STREQ(name, "attr");
    KxObjectDelete(obj);
}

TEST(Attribute, SettingTheDescriptorTwiceKeepsOneCopy) {
    ASSERT_EQ(KxRegisterAttributeClass(nullptr), 1);
    KxTagDescr first = sample("First"), second = sample("Second"), unnamed = sample(nullptr);
    void* obj = KxObjectCreate(KxCLID_ATTRIBUTE, KxATTRA_Descriptor, &first, KxTAG_END);
    EXPECT_EQ(KxSetAttrs(obj, KxATTRA_Descriptor, &second, KxTAG_END), 0);
    KxTagDescr got{};
    KxGetAttrs(obj, KxATTRA_Descriptor, &got, KxTAG_END);
    EXPECT_STREQ(got.name, "Second");
    KxSetAttrs(obj, KxATTRA_Descriptor, &unnamed, KxTAG_END);
    KxGetAttrs(obj, KxATTRA_Descriptor, &got, KxTAG_END);
    EXPECT_EQ(got.name, nullptr);
    KxObjectDelete(obj); // the leak checker finds a lost copy
}

TEST(Attribute, OtherTagsGoToTheRootOneByOne) {
    ASSERT_EQ(KxRegisterAttributeClass(nullptr), 1);
    void* obj = KxObjectCreate(KxCLID_ATTRIBUTE, KxTAG_END);
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>("renamed")},
                        {777, 0, 1},
                        {KxATTRA_Channel, 0, 4},
                        {KxTAG_END, 0, 0}};
    ReportCapture capture;
    EXPECT_EQ(KxSetAttrsA(obj, tags), reinterpret_cast<intptr_t>(&tags[1]));
    EXPECT_NE(capture.text().find("Undefined Attribute 1682:777"), std::string::npos);
    EXPECT_STREQ(static_cast<KxObjectHeader*>(obj)->name, "renamed");
    int32_t channel = 0;
    KxGetAttrs(obj, KxATTRA_Channel, &channel, KxTAG_END);
    EXPECT_EQ(channel, 4);
    KxObjectDelete(obj);
}

TEST(Attribute, CopyOwnsItsDescriptorName) {
    ASSERT_EQ(KxRegisterAttributeClass(nullptr), 1);
    KxTagDescr d = sample("Shared");
    void* obj = KxObjectCreate(KxCLID_ATTRIBUTE, KxATTRA_Descriptor, &d, KxTAG_END);
    void* copy = reinterpret_cast<void*>(KxSendMsg(obj, KxRM_COPY));
    ASSERT_NE(copy, nullptr);
    KxObjectDelete(obj);
    KxTagDescr got{};
    KxGetAttrs(copy, KxATTRA_Descriptor, &got, KxTAG_END);
    EXPECT_STREQ(got.name, "Shared");
    KxObjectDelete(copy);
}

TEST(Attribute, RegistrationNeedsNothingButTheRoot) {
    EXPECT_EQ(KxRegisterAttributeClass(nullptr), 1);
    EXPECT_EQ(KxRegisterAttributeClass(nullptr), 1);
    KxClass* cl = KxClassFind(KxCLID_ATTRIBUTE);
    ASSERT_NE(cl, nullptr);
    EXPECT_STREQ(cl->hdr.name, "kxattrib");
    EXPECT_STREQ(cl->vendor, "Quendrel");
    EXPECT_STREQ(cl->catalog, "kxcommon");
    EXPECT_EQ(cl->totalSize, 48 + 96);
    EXPECT_EQ(cl->super, KxClassFind(KxCLID_ROOT));
}
