// Shared fixture of the kxdtype tests: an application per test, the classes registered, reports kept.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxdtype.h"
#include "kx/kxoops.h"
#include "kxtest.h"

inline constexpr uint32_t rowStoreClass = 900201;

// A storing test class: rows kept in its own format; counts raw row messages.
struct RowStore {
    std::vector<uint8_t> rows;
    int32_t rawSets = 0;
    const void* lastRaw = nullptr;
};
inline RowStore testRowStore;

inline int64_t rowStoreDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method != KxDTYPEM_SETROWRAW && method != KxDTYPEM_GETROWRAW) return KxInheritA3(cl, obj, method, p1, p2, args);
    int32_t w = 0, c = 0, t = 0;
    KxGetAttrs(obj, KxDTYPEA_Width, &w, KxDTYPEA_SubCount, &c, KxDTYPEA_ChannelType, &t, KxTAG_END);
    size_t rowBytes = size_t(w) * c * KxSizeofType(t);
    if (testRowStore.rows.size() < rowBytes * size_t(p1 + 1)) testRowStore.rows.resize(rowBytes * size_t(p1 + 1));
    if (method == KxDTYPEM_SETROWRAW) {
        testRowStore.rawSets++;
        testRowStore.lastRaw = args;
        memcpy(testRowStore.rows.data() + rowBytes * p1, args, rowBytes);
    } else {
        memcpy(args, testRowStore.rows.data() + rowBytes * p1, rowBytes);
    }
    return 1;
}

class DtypeTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, keepReport, &reports_);
        ASSERT_EQ(KxRegisterImageClass(app_), 1);
    }
    void TearDown() override {
        KxAppSetErrorHandler(app_, nullptr, nullptr);
        KxAppDelete(app_);
    }
    static void keepReport(const char*, int32_t, const char* text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
    }
    bool reported(const std::string& part) const {
        for (const auto& r : reports_)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
    KxApp* app_ = nullptr;
    std::vector<std::string> reports_;
};
