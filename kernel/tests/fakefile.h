// A file object for tests: keeps doubles in memory and can be told to fail after n values.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kx/kxoops.h"

struct FakeFileState {
    std::vector<double> data;
    size_t readPos = 0;
    int32_t failAfter = -1; // -1: never
    int32_t calls = 0;
};

// The value travels in the argument word itself, so p1 and p2 stay 0.
inline int64_t fakeFileDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    auto* f = *static_cast<FakeFileState**>(KxInstData(cl, obj));
    bool refused = p1 || p2 || (f->failAfter >= 0 && f->calls >= f->failAfter);
    switch (method) {
    case KxFM_WRITEFLOAT:
        if (refused) return 0;
        f->calls++;
        f->data.push_back(*static_cast<double*>(args));
        return 1;
    case KxFM_READFLOAT:
        if (refused || f->readPos >= f->data.size()) return 0;
        f->calls++;
        *static_cast<double*>(args) = f->data[f->readPos++];
        return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class FakeFileTest : public testing::Test {
  protected:
    static constexpr uint32_t fakeFileId = 4901;
    void SetUp() override {
        ASSERT_EQ(KxRegisterRootClass(nullptr), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, fakeFileId, fakeFileDispatch, 8, KxRCA_Name, "fakefile",
                                KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        file_ = KxObjectCreate(fakeFileId, KxTAG_END);
        ASSERT_NE(file_, nullptr);
        *static_cast<FakeFileState**>(KxInstData(KxClassFind(fakeFileId), file_)) = &state_;
    }
    void TearDown() override {
        if (file_) KxObjectDelete(file_);
    }
    // Fresh contents for reading, optionally failing after n values.
    void Load(std::vector<double> values, int32_t failAfter = -1) {
        state_ = FakeFileState();
        state_.data = std::move(values);
        state_.failAfter = failAfter;
    }
    void* file_ = nullptr;
    FakeFileState state_;
};
