// Fixture of the material tests: an application with the node, level, root and phase classes, a
// recording render engine, a recorder standing in for a material, a node class with the word "N" and
// the variable class.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrio.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshadeids.h"

namespace mattest {

// Sets a class's stored version in a record's version table (class id, then a 16-bit version).
inline bool patchVersion(std::string& rec, uint32_t clid, int16_t version) {
    for (size_t at = 4; at + 6 <= rec.size() && at < 4 + 64 * 6; at += 6) {
        uint32_t id = 0;
        memcpy(&id, rec.data() + at, 4);
        if (id != clid) continue;
        memcpy(&rec[at + 4], &version, 2);
        return true;
    }
    return false;
}

inline std::string longBytes(int32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

constexpr uint32_t engineClass = 900800;
constexpr uint32_t recorderClass = 900801;
constexpr uint32_t wordClass = 900802;
constexpr uint32_t recShaderChanged = 900801000; // recorder: p1 node, args changed tags
constexpr uint32_t recAnim = 900801001;          // recorder: p1 node, args attribute id
constexpr uint32_t recPrepAnim = 900801002;      // recorder: p1 node, args tag list

// One library object the recording engine saw opened (begin) or closed (end).
struct EngineEvent {
    bool begin = false;
    uint32_t clid = 0;
    uint32_t base = 0;
    int32_t outType = -1, outId = 0, inCount = 0, localCnt = -1, inParams = -1;
    std::vector<int32_t> inTypes, inIds, phases;
    std::string outName;
};

struct Change {
    uint32_t tag;
    int64_t value;
};

struct MatSeen {
    std::vector<EngineEvent> engine;
    int32_t engineFailAt = -1;     // begin number that fails
    std::vector<Change> changes;   // KxMM_CHANGED received by the recorder (first item)
    std::vector<uint32_t> methods; // the recorder's other methods
    std::vector<std::string> errors;
};
inline MatSeen& seen() {
    static MatSeen s;
    return s;
}

inline int64_t engineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* tags = static_cast<KxTagItem*>(args);
    if (method == KxFRM_BEGINLIBOBJECT) {
        EngineEvent e;
        e.begin = true;
        e.clid = uint32_t(p1);
        e.base = uint32_t(p2);
        e.outType = int32_t(KxTagVal(tags, KxRMPA_OutputType, -1));
        e.outId = int32_t(KxTagVal(tags, KxRMPA_OutputIdentifier, 0));
        e.inCount = int32_t(KxTagVal(tags, KxRMPA_InputCnt, 0));
        e.localCnt = int32_t(KxTagVal(tags, KxRMPLEVA_LocalCnt, -1));
        e.inParams = int32_t(KxTagVal(tags, KxRMPLEVA_InParamCount, -1));
        auto* types = reinterpret_cast<const int32_t*>(KxTagVal(tags, KxRMPA_InputTypes, 0));
        auto* ids = reinterpret_cast<const int32_t*>(KxTagVal(tags, KxRMPA_InputIdentifiers, 0));
        for (int32_t i = 0; i < e.inCount; i++) {
            e.inTypes.push_back(types ? types[i] : -1);
            e.inIds.push_back(ids ? ids[i] : -1);
        }
        auto n = int32_t(KxTagVal(tags, KxRMPLEVA_PhaseCount, 0));
        auto* ph = reinterpret_cast<const uint32_t*>(KxTagVal(tags, KxRMPLEVA_Phases, 0));
        for (int32_t i = 0; ph && i < n; i++)
            e.phases.push_back(int32_t(ph[i]));
        auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxRMPA_OutputName, 0));
        e.outName = name ? name : "";
        int32_t begins = 0;
        for (const EngineEvent& x : seen().engine)
            begins += x.begin;
        seen().engine.push_back(e);
        return begins == seen().engineFailAt ? 0 : 1;
    }
    if (method == KxFRM_ENDLIBOBJECT) {
        seen().engine.push_back(EngineEvent{});
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

inline int64_t recorderDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxMM_CHANGED) {
        auto* t = static_cast<KxTagItem*>(args);
        seen().changes.push_back({t ? t->tag : 0u, t ? t->value : 0});
        return 1;
    }
    if (method == recShaderChanged || method == recAnim || method == recPrepAnim) {
        seen().methods.push_back(method);
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

inline int64_t wordDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method != KxRM_GET || static_cast<KxObjectHeader*>(obj)->cl == obj)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMATPRPA_Name && item->value)
            *reinterpret_cast<const char**>(item->value) = "N";
        else if (KxInheritTag(cl, obj, method, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

inline void collectError(const char*, int32_t, const char* text, void*) {
    seen().errors.push_back(text);
}

inline bool sawError(const std::string& part) {
    for (const std::string& e : seen().errors)
        if (e.find(part) != std::string::npos) return true;
    return false;
}

class MatTest : public testing::Test {
  protected:
    void SetUp() override {
        seen() = MatSeen();
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, collectError, nullptr);
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        ASSERT_EQ(KxRegisterColorChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterVectorChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterFloatChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterMPRootLevelClass(app_), 1);
        ASSERT_EQ(KxRegisterMPPhaseLevelClass(app_), 1);
        ASSERT_NE(
            KxClassCreate(KxCLID_ROOT, engineClass, engineDispatcher, 0, KxRCA_Name, "matengine", KxTAG_END),
            nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, recorderClass, recorderDispatcher, 0, KxRCA_Name, "matrecorder",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(
            KxClassCreate(KxCLID_MATPROP, wordClass, wordDispatcher, 0, KxRCA_Name, "matword", KxTAG_END),
            nullptr);
        ASSERT_EQ(KxRegisterMPVariableClass(app_), 1);
        char pattern[] = "/tmp/kxmatXXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
    }
    void TearDown() override {
        for (void* o : objects_)
            if (o) KxObjectDelete(o);
        KxAppDelete(app_);
        std::remove(path_.c_str());
    }
    void* keep(void* o) {
        if (o) objects_.push_back(o);
        return o;
    }
    // Drops o from the objects the fixture deletes (a level took it over).
    void forget(void* o) {
        for (auto& p : objects_)
            if (p == o) p = nullptr;
    }
    template <class... A> void* word(A... tags) {
        return keep(KxObjectCreate(wordClass, tags..., KxTAG_END));
    }
    template <class... A> void* level(A... tags) {
        return keep(KxObjectCreate(KxCLID_MPLEVEL, tags..., KxTAG_END));
    }
    // A node held by a level only.
    template <class... A> void* child(void* parent, uint32_t clid, A... tags) {
        void* o = KxObjectCreate(clid, tags..., KxTAG_END);
        if (o) KxSendMsgA3(parent, KxMPLEVM_INSERTPROP, 0, 0, o);
        return o;
    }
    void* variable(void* parent, const char* name, int32_t clid = KxCLID_COLORCHANNEL) {
        void* v = KxObjectCreate(KxCLID_MPVARIABLE, KxTAG_END);
        if (!v) return nullptr;
        KxSetAttrs(v, KxMPVARA_Name, name, KxMPVARA_Clid, clid, KxTAG_END);
        KxSendMsgA3(parent, KxMPLEVM_INSERTPROP, 0, 0, v);
        return v;
    }
    void* engine() { return keep(KxObjectCreate(engineClass, KxTAG_END)); }
    void* recorder() { return keep(KxObjectCreate(recorderClass, KxTAG_END)); }

    static std::string name(void* o) {
        const char* n = static_cast<KxObjectHeader*>(o)->name;
        return n ? n : "";
    }
    static int32_t i32(void* o, uint32_t tag) {
        int32_t v = -12345;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static int32_t refs(void* o) { return i32(o, KxRA_RefCount); }
    static std::vector<void*> children(void* lev) {
        std::vector<void*> out;
        KxMPLevelData* d = KxMPLevelOf(lev);
        for (KxNode* n = d ? d->children.head : nullptr; n && n->succ; n = n->succ)
            out.push_back(n);
        return out;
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
        return keep(o);
    }
    std::string bytes() {
        std::string s;
        FILE* f = fopen(path_.c_str(), "rb");
        if (!f) return s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        fclose(f);
        return s;
    }
    void setBytes(const std::string& s) {
        FILE* f = fopen(path_.c_str(), "wb");
        if (!f) return;
        fwrite(s.data(), 1, s.size(), f);
        fclose(f);
    }

    KxApp* app_ = nullptr;
    std::string path_;
    std::vector<void*> objects_;
};

} // namespace mattest
