// Fixture of the filer tests: an application with a private HOME, test section handlers that record what
// they read and write, a plain-text importer and an exporter subclass of kximpexp.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxtask.h"

namespace filertest {

constexpr uint32_t sectionClass = 900800;
constexpr uint32_t importerClass = 900801;
constexpr uint32_t exporterClass = 900802;
constexpr uint32_t infoClass = 900803;

constexpr uint32_t secReadMth = 900800000;   // tags: read the section
constexpr uint32_t secWriteMth = 900800001;  // tags: write the section
constexpr uint32_t secImportMth = 900800002; // tags FileObject: import object
constexpr uint32_t secExportMth = 900800003; // tags FileObject: export object
constexpr uint32_t secBeginForm = 900800004;
constexpr uint32_t secEndForm = 900800005;

// Behaviour of a test section.
enum SecMode : int32_t { SecNormal = 0, SecFailNoCode = 1, SecFailCode = 2, SecWriteFailMidway = 3 };

struct SecData {
    int32_t value; // written as a long, read back into `read`
    int32_t mode;
    int32_t read;
    int32_t reads;
    int32_t writes;
    int32_t autosaveWrites;
};

struct Seen {
    std::vector<std::string> events;
    std::vector<std::string> errors;
    std::vector<std::string> infos;
};
inline Seen& seen() {
    static Seen s;
    return s;
}

inline SecData* secData(void* o) {
    return static_cast<SecData*>(KxInstData(KxClassFind(sectionClass), o));
}

inline int64_t secDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* tags = static_cast<KxTagItem*>(args);
    SecData* d = secData(obj);
    void* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    auto* err = reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0));
    switch (method) {
    case secReadMth: {
        d->reads++;
        seen().events.push_back("read " + std::to_string(d->value));
        if (d->mode == SecFailNoCode) return 0;
        if (d->mode == SecFailCode) {
            if (err) *err = 777;
            return 0;
        }
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &d->read)) return 0;
        return 1;
    }
    case secWriteMth: {
        d->writes++;
        if (KxTagVal(tags, KxFIRA_Autosave, 0)) d->autosaveWrites++;
        seen().events.push_back("write " + std::to_string(d->value));
        if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(d->value))) return 0;
        return d->mode == SecWriteFailMidway ? 0 : 1;
    }
    case secImportMth: {
        void* f = nullptr;
        KxGetAttrs(file, KxIEA_File, &f, KxTAG_END);
        char line[64] = {0};
        KxTagItem g[] = {
            {KxFIA_Buffer, 0, reinterpret_cast<intptr_t>(line)}, {KxFIA_Size, 0, 63}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(f, KxFM_GETS, 0, 0, g);
        seen().events.push_back(std::string("import ") + line);
        return d->mode == SecFailNoCode ? 0 : 1;
    }
    case secExportMth: {
        void* f = nullptr;
        KxGetAttrs(file, KxIEA_File, &f, KxTAG_END);
        std::string text = "exported " + std::to_string(d->value) + "\n";
        KxSendMsgA3(f, KxFM_PUTS, 0, 0, const_cast<char*>(text.c_str()));
        seen().events.push_back("export " + std::to_string(d->value));
        return d->mode == SecWriteFailMidway ? 0 : 1;
    }
    case secBeginForm: seen().events.push_back("begin form"); return 1;
    case secEndForm: seen().events.push_back("end form"); return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// Accepts files whose first line starts with "PLAIN".
inline int64_t importerDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    if (method != KxRM_CREATE) return KxInheritA3(cl, obj, method, p1, p2, args);
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
    if (!created) return 0;
    void* f = nullptr;
    KxGetAttrs(created, KxIEA_File, &f, KxTAG_END);
    char head[6] = {0};
    KxTagItem r[] = {
        {KxFIA_Buffer, 0, reinterpret_cast<intptr_t>(head)}, {KxFIA_Size, 0, 5}, {KxTAG_END, 0, 0}};
    if (!f || !KxSendMsgA3(f, KxFM_READ, 0, 0, r) || strcmp(head, "PLAIN") != 0) {
        KxObjectDelete(created);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

inline int64_t exporterDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    if (method == KxIECM_GETFILEEXTENSION) return reinterpret_cast<intptr_t>(".txe");
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// Stands for the information log: records the texts of KxAPPM_INFO.
inline int64_t infoDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == KxAPPM_INFO) {
        seen().infos.push_back(static_cast<const char*>(args));
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

inline void collectError(const char*, int32_t, const char* text, void*) {
    seen().errors.push_back(text ? text : "");
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FilerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        seen() = Seen();
        char pattern[] = "/tmp/kxfilerXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char* home = getenv("HOME");
        oldHome_ = home ? home : "";
        hadHome_ = home != nullptr;
        setenv("HOME", dir_.c_str(), 1);
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, collectError, nullptr);
        ASSERT_EQ(KxRegisterFilerClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, sectionClass, secDispatcher, int32_t(sizeof(SecData)),
                                KxRCA_Name, "filertestsection", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(KxCLID_IMPORTEXPORT, importerClass, importerDispatcher, 0, KxRCA_Name,
                                "filertestimporter", KxTAG_END),
                  nullptr);
        ASSERT_NE(
            KxClassCreate(KxCLID_ROOT, infoClass, infoDispatcher, 0, KxRCA_Name, "filertestinfo", KxTAG_END),
            nullptr);
        info_ = KxObjectCreate(infoClass, KxTAG_END);
        KxAppSetInfo(app_, info_);
        ASSERT_NE(KxClassCreate(KxCLID_IMPORTEXPORT, exporterClass, exporterDispatcher, 0, KxRCA_Name,
                                "filertestexporter", KxTAG_END),
                  nullptr);
    }
    void TearDown() override {
        if (filer_) KxObjectDelete(filer_);
        for (void* o : sections_)
            KxObjectDelete(o);
        KxAppSetInfo(app_, nullptr);
        if (info_) KxObjectDelete(info_);
        KxAppDelete(app_);
        if (hadHome_)
            setenv("HOME", oldHome_.c_str(), 1);
        else
            unsetenv("HOME");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void* makeFiler() {
        filer_ = KxObjectCreate(KxCLID_FILER, KxTAG_END);
        if (filer_) KxSendMsg(filer_, KxFIRM_REGISTERIFFFORMHANDLER, KxFIRA_FormId, "KxD4", KxTAG_END);
        return filer_;
    }
    // Registers a test section with value `value` under the chunk id.
    void* section(const char* chunk, int32_t value, bool obligatory, const char* form = "KxD4") {
        void* s = KxObjectCreate(sectionClass, KxTAG_END);
        secData(s)->value = value;
        sections_.push_back(s);
        names_.push_back(std::string("section ") + chunk);
        KxSendMsg(filer_, KxFIRM_REGISTERHANDLER, KxFIRA_Handler, s, KxFIRA_IffChunkId, chunk, KxFIRA_FormId,
                  form, KxFIRA_Obligatory, obligatory ? 1 : 0, KxFIRA_ReadMth, secReadMth, KxFIRA_WriteMth,
                  secWriteMth, KxFIRA_ImportMth, secImportMth, KxFIRA_ExportMth, secExportMth, KxFIRA_Name,
                  "test section", KxTAG_END);
        return s;
    }
    // Runs the idle queue until it is empty (entries other tests' objects queued included).
    void runIdle() {
        for (int i = 0; i < 10000 && KxAppDoIdle(app_); i++) {
        }
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string fileName() const {
        char* name = nullptr;
        KxGetAttrs(filer_, KxFIRA_FileName, &name, KxTAG_END);
        return name ? name : "";
    }
    int32_t error() const {
        int32_t e = 0;
        KxGetAttrs(filer_, KxRA_Error, &e, KxTAG_END);
        return e;
    }
    int64_t saveAs(const std::string& name, int32_t sections, int32_t async = 0) {
        return KxSendMsg(filer_, KxFIRM_SAVEAS, KxFIRA_FileName, name.c_str(), KxFIRA_Sections, sections,
                         KxFIRA_Async, async, KxTAG_END);
    }
    int64_t load(const std::string& name, int32_t sections, int32_t* done, int32_t project = 1) {
        return KxSendMsg(filer_, KxFIRM_LOAD, KxFIRA_FileName, name.c_str(), KxFIRA_Sections, sections,
                         KxFIRA_SectionsDone, done, KxFIRA_ProjectLoad, project, KxTAG_END);
    }
    // Files of the test folder other than the given ones (temporary files left behind show here).
    std::vector<std::string> strayFiles(const std::vector<std::string>& expected) const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(dir_)) {
            std::string n = e.path().filename().string();
            if (e.is_directory()) continue;
            if (std::find(expected.begin(), expected.end(), n) == expected.end()) out.push_back(n);
        }
        return out;
    }

    KxApp* app_ = nullptr;
    void* filer_ = nullptr;
    void* info_ = nullptr;
    std::vector<void*> sections_;
    std::vector<std::string> names_;
    std::string dir_;
    std::string oldHome_;
    bool hadHome_ = false;
};

} // namespace filertest
