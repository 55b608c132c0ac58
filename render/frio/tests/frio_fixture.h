// An application per test with the ray sample and channel classes registered.
#pragma once

#include <gtest/gtest.h>

#include "kx/kxapp.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"

class FrioTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterRaySampleClass(app_), 1);
    }
    void TearDown() override { KxAppDelete(app_); }
    KxApp* app_ = nullptr;
};
