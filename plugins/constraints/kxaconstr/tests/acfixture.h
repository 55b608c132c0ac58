// Application fixture of the constraint tests: a fresh application per test, the constraint classes
// registered, and a recorder subclass that notes the change notices a constraint sends itself.
#pragma once

#include <string>
#include <vector>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kxtest.h"

struct AcNotice {
    uint32_t tag;
    int64_t value;
};

inline std::vector<AcNotice>& acNotices() {
    static std::vector<AcNotice> notices;
    return notices;
}

constexpr uint32_t kAcRecorderClass = 900231;

inline int64_t acRecorderDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    if (method == KxMM_CHANGED) acNotices().push_back({uint32_t(p1), p2});
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class AcTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterAcPointClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ACONSTR), kAcRecorderClass, acRecorderDispatch, 0, KxRCA_Name,
                                "acrecorder", KxRCA_Generation, 1, KxTAG_END),
                  nullptr);
        acNotices().clear();
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        KxAppDelete(app_);
    }
    template <class... A> void* Make(uint32_t clid, A... args) {
        void* o = KxObjectCreate(clid, args..., KxTAG_END);
        if (o) objects_.push_back(o);
        return o;
    }
    template <class T> static T Get(void* obj, uint32_t tag) {
        T v{};
        KxGetAttrs(obj, tag, &v, KxTAG_END);
        return v;
    }
    KxApp* app_ = nullptr;
    std::vector<void*> objects_;
};
