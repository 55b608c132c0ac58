// The error database: texts by code, replaced by a second registration, found after growth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/kxfile.h"
#include "kx/kxoops.h"

namespace {
int64_t registerText(int32_t code, const char* text) {
    return KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_REGISTERERROR, code, 0, const_cast<char*>(text));
}

const char* lookUp(int32_t code) {
    return reinterpret_cast<const char*>(KxSendClassMsgA3(KxCLID_ERRORDATABASE, KxERRDBCM_GETERRORSTRING, 0,
                                                          0, reinterpret_cast<KxMsgArgs>(intptr_t(code))));
}

class ErrDb : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(KxRegisterErrorDatabaseClass(nullptr), 1); }
};
} // namespace

TEST_F(ErrDb, RegistrationIsSafeTwice) {
    EXPECT_EQ(KxRegisterErrorDatabaseClass(nullptr), 1);
    EXPECT_NE(KxClassFind(KxCLID_ERRORDATABASE), nullptr);
}

TEST_F(ErrDb, SecondRegistrationReplacesTheText) {
    EXPECT_EQ(registerText(900001, "first"), 1);
    EXPECT_EQ(registerText(900001, "second"), 1);
    EXPECT_STREQ(lookUp(900001), "second");
}

TEST_F(ErrDb, ManyCodesAreAllFoundAfterTheTableGrows) {
    static std::vector<std::string> texts;
    texts.clear();
    for (int i = 0; i < 45; i++)
        texts.push_back("text " + std::to_string(i));
    for (int i = 0; i < 45; i++)
        ASSERT_EQ(registerText(910000 + i, texts[size_t(i)].c_str()), 1);
    for (int i = 0; i < 45; i++)
        EXPECT_EQ(lookUp(910000 + i), texts[size_t(i)].c_str()) << "the pointer is kept, not copied";
}

TEST_F(ErrDb, UnknownCodeGivesNull) {
    EXPECT_EQ(lookUp(987654), nullptr);
}
