// Fixture of the time-tag tests: an application, a probe subclass of kxttag that records the messages
// it receives, an owner with an idle queue, and a test language class.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxlang.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"

namespace ttagtest {

constexpr uint32_t probeClass = 900700;
constexpr uint32_t ownerClass = 900701;
constexpr uint32_t langClass = 900702;

constexpr uint32_t ownerIdleMth = 900701000;    // p1 target, p2 method, args data: queued -> 1
constexpr uint32_t ownerEndTimeMth = 900701001; // args double* -> 1
constexpr uint32_t ownerFindMth = 900701002;    // p1 tag, p2 value, args asking object -> object or 0
constexpr uint32_t ownerAttachMth = 900701003;  // args keyframer -> 1

struct Queued {
    void* target;
    uint32_t method;
    KxMsgArgs data;
};

// What the probe, the owner and the language saw, in order.
struct Seen {
    std::vector<uint32_t> probeMethods;
    std::vector<Queued> queue;
    std::vector<void*> findable;
    int32_t attachCalls = 0;
    std::vector<std::string> vars;
    std::vector<std::string> scripts;
    void* self = nullptr;
    double time = -1;
    bool reenter = false;
    std::vector<std::string> errors;
};
inline Seen& seen() {
    static Seen s;
    return s;
}

inline bool probeRecords(uint32_t m) {
    return m == KxTTM_PREPANIMTAG || m == KxTTM_CHANGEANIMATEDTAGVALUE || m == KxMM_CHANGED ||
           m == KxTTM_EXECUTE || m == KxTTM_TAGIDCHANGED || m == KxTTM_REMOVEREFERENCES;
}

inline int64_t probeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl != obj && probeRecords(method))
        seen().probeMethods.push_back(method);
    // The animation rows come with the keyframer's issue; answered here so the tests see no reports.
    if (method == KxTTM_PREPANIMTAG || method == KxTTM_CHANGEANIMATEDTAGVALUE) return 0;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

inline int64_t ownerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    switch (method) {
    case ownerIdleMth: seen().queue.push_back({reinterpret_cast<void*>(p1), uint32_t(p2), args}); return 1;
    case ownerEndTimeMth: *static_cast<double*>(args) = 10.0; return 1;
    case ownerFindMth:
        for (void* o : seen().findable) {
            int32_t v = 0;
            if (o != args && KxGetAttrs(o, uint32_t(p1), &v, KxTAG_END) == 0 && v == int32_t(p2))
                return reinterpret_cast<intptr_t>(o);
        }
        return 0;
    case ownerAttachMth: seen().attachCalls++; return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

inline int64_t langDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    Seen& s = seen();
    switch (method) {
    case KxPLM_DEFINEVAR:
        s.vars.push_back(std::to_string(p1) + " " + static_cast<const char*>(args));
        return 1;
    case KxPLM_SETVAR:
        if (p1 == 22) s.self = args;
        if (p1 == 2) s.time = *static_cast<double*>(args);
        s.vars.push_back("set " + std::string(reinterpret_cast<const char*>(p2)));
        return 1;
    case KxPLM_INTERP:
        s.scripts.push_back(static_cast<const char*>(args));
        if (s.reenter && s.self) KxSendMsgA3(s.self, KxTTM_PROCESSSCRIPT, 0, 0, nullptr);
        return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

inline void collectError(const char*, int32_t, const char* text, void*) {
    seen().errors.push_back(text);
}

inline bool sawError(const std::string& part) {
    for (const std::string& e : seen().errors)
        if (e.find(part) != std::string::npos) return true;
    return false;
}

class TTagTest : public testing::Test {
  protected:
    void SetUp() override {
        seen() = Seen();
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, collectError, nullptr);
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        ASSERT_EQ(KxRegisterPrgLngClass(app_), 1);
        ASSERT_EQ(KxRegisterTTagClass(app_), 1);
        ASSERT_NE(
            KxClassCreate(KxCLID_TTAG, probeClass, probeDispatcher, 0, KxRCA_Name, "ttagprobe", KxTAG_END),
            nullptr);
        ASSERT_NE(
            KxClassCreate(KxCLID_ROOT, ownerClass, ownerDispatcher, 0, KxRCA_Name, "ttagowner", KxTAG_END),
            nullptr);
        ASSERT_NE(
            KxClassCreate(KxCLID_PRGLNG, langClass, langDispatcher, 0, KxRCA_Name, "ttaglang", KxTAG_END),
            nullptr);
        char pattern[] = "/tmp/kxttagXXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        if (owner_) KxObjectDelete(owner_);
        KxAppDelete(app_);
        std::remove(path_.c_str());
    }
    template <class... A> void* make(A... tags) {
        void* o = KxObjectCreate(probeClass, tags..., KxTAG_END);
        if (o) objects_.push_back(o);
        return o;
    }
    void forget(void* o) {
        for (auto& p : objects_)
            if (p == o) p = nullptr;
        std::erase(objects_, nullptr);
    }
    static KxTTagData* data(void* o) {
        return static_cast<KxTTagData*>(KxInstData(KxClassFind(KxCLID_TTAG), o));
    }
    void* owner() {
        if (!owner_) owner_ = KxObjectCreate(ownerClass, KxTAG_END);
        return owner_;
    }
    // Gives the object the owner and its methods.
    void own(void* o) {
        KxSetAttrs(o, KxTTA_Owner, owner(), KxTTA_DoMsgAWhenIdleMth, ownerIdleMth, KxTTA_GetEndTimeMth,
                   ownerEndTimeMth, KxTTA_FindTagCloseMth, ownerFindMth, KxTAG_END);
    }
    // Runs what the owner queued, in order, including what the running messages queue.
    void runQueue() {
        for (size_t i = 0; i < seen().queue.size(); i++) {
            Queued q = seen().queue[i];
            KxSendMsgA3(q.target, q.method, 0, 0, q.data);
        }
        seen().queue.clear();
    }
    int32_t count(uint32_t method) const {
        int32_t n = 0;
        for (uint32_t m : seen().probeMethods)
            n += m == method;
        return n;
    }
    void* openFile(const char* mode) {
        return KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, mode, KxTAG_END);
    }
    bool save(void* obj) {
        void* f = openFile("wb");
        bool ok = f && KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1;
        if (f) KxObjectDelete(f);
        return ok;
    }
    void* load() {
        void* f = openFile("rb");
        void* o = f ? KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END) : nullptr;
        if (f) KxObjectDelete(f);
        if (o) objects_.push_back(o);
        return o;
    }

    KxApp* app_ = nullptr;
    void* owner_ = nullptr;
    std::vector<void*> objects_;
    std::string path_;
};

} // namespace ttagtest
