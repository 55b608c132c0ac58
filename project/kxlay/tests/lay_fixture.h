// Fixture of the project tests: an application with the layer class and a test interactor class that
// records the messages it is sent.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxlay.h"
#include "kx/kxobjlay.h"
#include "kx/kxoops.h"
#include "kxtest.h"

namespace laytest {

constexpr uint32_t testInteractor = 900990;

struct IntactData {
    void* reportWhenDone;
    void* layer;
    int32_t doneMth;
};

struct IntactCall {
    void* object;
    uint32_t method;
    int64_t p3;
};
inline std::vector<IntactCall>& calls() {
    static std::vector<IntactCall> c;
    return c;
}

inline int64_t intactDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (method == KxRM_CREATE) {
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (created) KxSetAttrsA(created, static_cast<KxTagItem*>(args));
        return reinterpret_cast<intptr_t>(created);
    }
    if (!object) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<IntactData*>(KxInstData(cl, obj));
    switch (method) {
    case KxIAM_CANCEL:
    case KxIAM_SUSPEND:
    case KxIAM_RESUME:
    case KxIAM_REINIT:
    case KxIAM_TAKEPOINTS: calls().push_back({obj, method, reinterpret_cast<intptr_t>(args)}); return 1;
    case KxRM_UPDATE: return 1;
    case KxRM_SET:
    case KxRM_GET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void** slot = item->tag == KxIAA_ReportWhenDone ? &d->reportWhenDone
                          : item->tag == KxIAA_Layer        ? &d->layer
                                                            : nullptr;
            if (slot && method == KxRM_SET) *slot = reinterpret_cast<void*>(item->value);
            if (slot && method == KxRM_GET && item->value) *reinterpret_cast<void**>(item->value) = *slot;
        }
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class LayTest : public testing::Test {
  protected:
    void SetUp() override {
        calls().clear();
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterLayerClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), testInteractor, intactDispatcher,
                                int32_t(sizeof(IntactData)), KxRCA_Name, "test interactor", KxTAG_END),
                  nullptr);
    }
    void TearDown() override {
        for (void* p : projects_)
            KxObjectDelete(p);
        KxAppDelete(app_);
    }
    void* project(int32_t stripped = 0) {
        void* p = KxObjectCreate(KxCLID_LAYER, KxLAYA_Stripped, stripped, KxTAG_END);
        if (p) projects_.push_back(p);
        return p;
    }
    static void* attr(void* o, uint32_t tag) {
        void* v = nullptr;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static int32_t intAttr(void* o, uint32_t tag) {
        int32_t v = -12345;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static std::string nameOf(void* o) {
        const char* n = o ? static_cast<KxObjectHeader*>(o)->name : nullptr;
        return n ? n : "";
    }
    static int32_t count(void* l) { return intAttr(l, KxOLAYA_NumObjects); }
    static std::string names(void* l) {
        std::string s;
        for (int32_t i = 0; i < count(l); i++) {
            void* o = reinterpret_cast<void*>(KxSendMsgA3(l, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(i)));
            s += (i ? "," : "") + nameOf(o);
        }
        return s;
    }
    static int64_t send(void* o, uint32_t method, int64_t p1 = 0, int64_t p3 = 0) {
        return KxSendMsgA3(o, method, p1, 0, KxArgWord(p3));
    }

    KxApp* app_ = nullptr;
    std::vector<void*> projects_;
};

} // namespace laytest
