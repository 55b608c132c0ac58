// Fixture of the choreography tests: a fresh application per test with the choreography class.
#pragma once

#include <string>
#include <vector>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxchoryids.h"
#include "kx/kxoops.h"
#include "kxchoryint.h"
#include "kxtest.h"

class ChoryTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterModelClass(app_), 1);
        // The real registration belongs to the time-tag class; here the class alone is enough.
        if (!KxClassFind(KxCLID_CHOREOGRAPHY)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_MODEL), KxCLID_CHOREOGRAPHY, KxChoryDispatcher,
                                    int32_t(sizeof(KxChorData)), KxRCA_Name, "kxchory", KxRCA_Vendor,
                                    "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxRCA_Version,
                                    KxCHORY_VERSION, KxTAG_END),
                      nullptr);
        }
        list_ = KxObjectCreate(KxCLID_CHOREOGRAPHY, KxTAG_END);
        ASSERT_NE(list_, nullptr);
    }
    void TearDown() override {
        for (void* o : extra_)
            KxObjectDelete(o);
        if (list_) KxObjectDelete(list_);
        KxAppDelete(app_);
    }
    KxChorData* Data(void* obj = nullptr) {
        return static_cast<KxChorData*>(KxInstData(KxClassFind(KxCLID_CHOREOGRAPHY), obj ? obj : list_));
    }
    int64_t Add(const char* name = nullptr, int32_t at = -1, int32_t kind = 0) {
        return KxSendMsgA3(list_, KxCHRYM_NEWCHOREOGRAPHY, kind, at, const_cast<char*>(name));
    }
    std::string Name(int32_t i, void* obj = nullptr) {
        auto* n = reinterpret_cast<const char*>(KxSendMsgA3(obj ? obj : list_, KxCHRYM_GETCHORNAME, 0, 0,
                                                            reinterpret_cast<KxMsgArgs>(intptr_t(i))));
        return n ? n : "<null>";
    }
    std::string Names(void* obj = nullptr) {
        std::string s;
        for (int32_t i = 0; i < Data(obj)->count; i++)
            s += (i ? "," : "") + Name(i, obj);
        return s;
    }
    // Sets begin, end, frequency and phase of an entry directly.
    void Timing(int32_t i, double b, double e, double f = 1.0, double p = 0.0, int32_t flags = -1) {
        KxChorEntry& en = Data()->entries[i];
        en.begin = b;
        en.end = e;
        en.frequency = f;
        en.phase = p;
        if (flags >= 0) en.flags = flags;
    }
    static KxMsgArgs Word(int64_t v) { return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v)); }
    KxApp* app_ = nullptr;
    void* list_ = nullptr;
    std::vector<void*> extra_;
};
