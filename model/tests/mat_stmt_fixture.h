// Fixture of the statement node tests: an application with every statement class, test channel classes
// of the integer and four-double kinds, a language class, and a render engine that records each library
// object it is asked for and also makes the real render twin from the same tags.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxlang.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"

namespace stmttest {

constexpr uint32_t engineClass = 900850;
constexpr uint32_t intChannel = 900851;  // one 32-bit integer
constexpr uint32_t quadChannel = 900852; // four doubles
constexpr uint32_t langClass = 900853;
constexpr uint32_t spareChannel = 900854; // a channel class registered only by some tests
constexpr uint32_t unknownChannel = 900855; // never registered

// One library object the engine was asked to open, with its tags.
struct Twin {
    uint32_t clid = 0;
    std::map<uint32_t, int64_t> tags;
    std::vector<double> values; // 419500 / 420500 / the if node's bounds
    std::string text;           // 625500 or KxRA_Name
    bool made = false;          // the real twin could be created from the tags
};

struct StmtSeen {
    std::vector<Twin> twins;
    int32_t ends = 0;
    std::vector<std::string> errors;
};
inline StmtSeen& seen() {
    static StmtSeen s;
    return s;
}

inline int64_t stmtEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                    KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method == KxFRM_ENDLIBOBJECT) {
        seen().ends++;
        return 1;
    }
    if (method != KxFRM_BEGINLIBOBJECT) return KxInheritA3(cl, obj, method, p1, p2, args);
    Twin t;
    t.clid = uint32_t(p1);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (!t.tags.count(item->tag)) t.tags[item->tag] = item->value;
    auto* tags = static_cast<KxTagItem*>(args);
    if (auto* v = reinterpret_cast<const double*>(KxTagVal(tags, KxRMPCONA_Value, 0))) t.values = {v[0]};
    if (auto* v = reinterpret_cast<const double*>(KxTagVal(tags, KxRMPVECA_Value, 0))) t.values = {v[0], v[1], v[2]};
    if (t.clid == KxCLID_RMPIF)
        for (uint32_t tag = KxRMPIFA_Min1; tag <= KxRMPIFA_Max3; tag++)
            t.values.push_back(*reinterpret_cast<const double*>(KxTagVal(tags, tag, 0)));
    const char* text = reinterpret_cast<const char*>(KxTagVal(tags, t.clid == KxCLID_RMPPL ? KxRMPPLA_Buffer : KxRA_Name, 0));
    t.text = text ? text : "";
    void* twin = KxObjectCreateA(t.clid, tags);
    t.made = twin != nullptr;
    if (twin) KxObjectDelete(twin);
    seen().twins.push_back(t);
    return 1;
}

// Test channel classes: the kernel type and component count of their values.
inline int64_t stmtChannelDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                     KxMsgArgs args) {
    if (method != KxRM_GETCLATTR) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool quad = cl->hdr.clid == quadChannel;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<int32_t*>(item->value);
        if (item->tag == KxCHCA_Type && a)
            *a = quad ? 6 : 1;
        else if (item->tag == KxCHCA_SubCount && a)
            *a = quad ? 4 : 1;
        else if (KxInheritTag(cl, obj, method, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

inline void stmtCollectError(const char*, int32_t, const char* text, void*) {
    seen().errors.push_back(text);
}

class StmtTest : public testing::Test {
  public:
    void SetUp() override {
        seen() = StmtSeen();
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, stmtCollectError, nullptr);
        ASSERT_EQ(KxRegisterFileClass(app_), 1);
        ASSERT_EQ(KxRegisterPrgLngClass(app_), 1);
        ASSERT_EQ(KxRegisterColorChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterVectorChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterFloatChannelClass(app_), 1);
        ASSERT_EQ(KxRegisterMPVariableClass(app_), 1);
        ASSERT_EQ(KxRegisterMPOperationClass(app_), 1);
        ASSERT_EQ(KxRegisterMPConstantClass(app_), 1);
        ASSERT_EQ(KxRegisterMPCopyClass(app_), 1);
        ASSERT_EQ(KxRegisterMPIfClass(app_), 1);
        ASSERT_EQ(KxRegisterMPElseClass(app_), 1);
        ASSERT_EQ(KxRegisterMPProcedureClass(app_), 1);
        ASSERT_EQ(KxRegisterMPCallClass(app_), 1);
        ASSERT_EQ(KxRegisterMPDeriveClass(app_), 1);
        ASSERT_EQ(KxRegisterMPCommentClass(app_), 1);
        ASSERT_EQ(KxRegisterMPProgrLangShaderClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_CHANNEL), intChannel, stmtChannelDispatcher, 0, KxRCA_Name, "Count",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_CHANNEL), quadChannel, stmtChannelDispatcher, 0, KxRCA_Name, "Quad",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRGLNG), langClass, nullptr, 0, KxRCA_Name, "stmtlang", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, engineClass, stmtEngineDispatcher, 0, KxRCA_Name, "stmtengine",
                                KxTAG_END),
                  nullptr);
        char pattern[] = "/tmp/kxstmtXXXXXX";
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
    template <class... A> void* make(uint32_t clid, A... tags) {
        return keep(KxObjectCreate(clid, tags..., KxTAG_END));
    }
    void* engine() { return keep(KxObjectCreate(engineClass, KxTAG_END)); }

    static std::string name(void* o) {
        const char* n = static_cast<KxObjectHeader*>(o)->name;
        return n ? n : "";
    }
    static int32_t i32(void* o, uint32_t tag) {
        int32_t v = -12345;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static std::string str(void* o, uint32_t tag) {
        const char* s = nullptr;
        KxGetAttrs(o, tag, &s, KxTAG_END);
        return s ? s : "<null>";
    }
    // Sends the node's own export step to the recording engine.
    int64_t beginExport(void* node) {
        void* e = engine();
        return KxSendMsg3(node, KxMATPRPM_BEGINEXPORT, e, 0);
    }
    bool sawError(const std::string& part) const {
        for (const std::string& e : seen().errors)
            if (e.find(part) != std::string::npos) return true;
        return false;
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
    // The stored version of class clid in the record header (host byte order).
    static bool patchVersion(std::string& rec, uint32_t clid, int16_t version) {
        for (size_t at = 4; at + 6 <= rec.size() && at < 4 + 64 * 6; at += 6) {
            uint32_t id = 0;
            memcpy(&id, rec.data() + at, 4);
            if (id != clid) continue;
            memcpy(&rec[at + 4], &version, 2);
            return true;
        }
        return false;
    }
    static std::string i32Bytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

    KxApp* app_ = nullptr;
    std::string path_;
    std::vector<void*> objects_;
};

} // namespace stmttest
