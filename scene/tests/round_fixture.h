// Fixture of the round shapes' tests: the scene fixture, an engine that keeps the tags of the compound it
// is asked for, spy subclasses that log change reports, and small accessors.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <set>
#include <utility>
#include <vector>

#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxshape.h"
#include "kx/kxshapeids.h"
#include "kx/kxshapeshellids.h"
#include "scene_fixture.h"

namespace roundtest {

constexpr uint32_t roundEngineClass = 900820;
constexpr uint32_t roundSpyFirst = 900821; // spy subclass of a shape class: roundSpyFirst + slot

struct RoundLog {
    std::vector<std::vector<std::pair<uint32_t, int64_t>>> changes; // KxMM_CHANGED lists
    int32_t wires = 0;                                              // KxPRIMM_UPDATEWIRE
    uint32_t compoundClass = 0;
    std::vector<std::pair<uint32_t, int64_t>> compoundTags;
    std::set<uint32_t> vectorTags, doubleTags; // which compound tags carry addresses of what
    std::map<uint32_t, KxVECTOR> vectors;
    std::map<uint32_t, double> doubles;
    int64_t engineAnswer = 1;
};
inline RoundLog& roundLog() {
    static RoundLog log;
    return log;
}

inline int64_t roundEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                     KxMsgArgs args) {
    if (method != KxFRM_CREATECOMPOUND) return KxInheritA3(cl, obj, method, p1, p2, args);
    RoundLog& log = roundLog();
    log.compoundClass = uint32_t(p1);
    log.compoundTags.clear();
    KxTagItem* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        log.compoundTags.push_back({item->tag, item->value});
        if (log.vectorTags.count(item->tag) && item->value)
            log.vectors[item->tag] = *reinterpret_cast<const KxVECTOR*>(item->value);
        if (log.doubleTags.count(item->tag) && item->value)
            log.doubles[item->tag] = *reinterpret_cast<const double*>(item->value);
    }
    return log.engineAnswer;
}

inline int64_t roundSpyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    if (obj != cl && method == KxMM_CHANGED) {
        std::vector<std::pair<uint32_t, int64_t>> list;
        KxTagItem* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            list.push_back({item->tag, item->value});
        roundLog().changes.push_back(list);
    }
    if (obj != cl && method == KxPRIMM_UPDATEWIRE) roundLog().wires++;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class RoundTest : public scenetest::SceneTest {
  protected:
    void SetUp() override {
        scenetest::SceneTest::SetUp();
        roundLog() = RoundLog{};
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), roundEngineClass, roundEngineDispatcher, 0, KxRCA_Name,
                                "roundengine", KxTAG_END),
                  nullptr);
        roundEngine_ = KxObjectCreate(roundEngineClass, KxTAG_END);
        ASSERT_NE(roundEngine_, nullptr);
    }
    void TearDown() override {
        for (void* o : shapes_)
            KxObjectDelete(o);
        shapes_.clear();
        if (!path_.empty()) std::remove(path_.c_str());
        if (roundEngine_) KxObjectDelete(roundEngine_);
        roundEngine_ = nullptr;
        scenetest::SceneTest::TearDown();
    }
    // A spy subclass of the shape class: every object made from it logs its change reports.
    uint32_t spyOf(uint32_t clid) {
        uint32_t id = roundSpyFirst + (clid % 64);
        if (!KxClassFind(id))
            KxClassCreate(int32_t(clid), id, roundSpyDispatcher, 0, KxRCA_Name, "roundspy", KxTAG_END);
        return id;
    }
    void* hold(void* o) {
        if (o) shapes_.push_back(o);
        return o;
    }
    static KxVECTOR getV(void* o, uint32_t tag) {
        KxVECTOR v{-99, -99, -99};
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static double getD(void* o, uint32_t tag) {
        double d = -99;
        KxGetAttrs(o, tag, &d, KxTAG_END);
        return d;
    }
    static int32_t getI(void* o, uint32_t tag) {
        int32_t i = -99;
        KxGetAttrs(o, tag, &i, KxTAG_END);
        return i;
    }
    static KxVECTOR eval(void* o, double u, double v, int64_t space = 1) {
        double uv[2] = {u, v};
        KxVECTOR out{-99, -99, -99};
        KxSendMsgA3(o, KxPRIMM_EVALUATE, space, reinterpret_cast<intptr_t>(uv), &out);
        return out;
    }
    static KxVECTOR normal(void* o, double u, double v, int64_t space = 1) {
        double uv[2] = {u, v};
        KxVECTOR out{-99, -99, -99};
        KxSendMsgA3(o, KxPRIMM_NORMAL, space, reinterpret_cast<intptr_t>(uv), &out);
        return out;
    }
    static int64_t handle(void* o, uint32_t method, int64_t index, int64_t kind, int64_t weight = 0) {
        return KxSendMsgA3(o, method, index, weight, KxArgWord(kind));
    }
    int64_t render(void* o, uint32_t method = KxPRIMM_BEGINRENDERGEOMETRY) {
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(roundEngine_)},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(o, method, reinterpret_cast<intptr_t>(tags), 0, nullptr);
    }
    // A file of the kernel's file class in the test's temporary folder: "wb" starts it, "rb" reads it.
    void* file(const char* mode) {
        static std::atomic<int32_t> serial{0};
        if (*mode == 'w')
            path_ =
                testing::TempDir() + "/kxround" + std::to_string(getpid()) + "_" + std::to_string(serial++);
        EXPECT_EQ(KxRegisterFileClass(app_), 1);
        void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path_.c_str(), KxFIA_Mode, mode, KxTAG_END);
        EXPECT_NE(f, nullptr);
        return f;
    }
    // Writes the object to a new file and closes it; the file's size.
    uintmax_t writeFile(void* o) {
        void* f = file("wb");
        KxTagItem tags[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(f)}, {KxTAG_END, 0, 0}};
        EXPECT_EQ(KxSendMsgA3(o, KxRM_WRITE, 0, 0, tags), 1);
        KxObjectDelete(f);
        return std::filesystem::file_size(path_);
    }
    // Reads the last written file back into o through the object record, the shape's stored version
    // replaced by the one given (the record's first class level) and the file cut bytes short of its end.
    int64_t readFile(void* o, int16_t version, uintmax_t cut = 0) {
        {
            std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(8); // after the class id and the first level's id
            f.write(reinterpret_cast<const char*>(&version), 2);
        }
        if (cut) std::filesystem::resize_file(path_, std::filesystem::file_size(path_) - cut);
        void* f = file("rb");
        void* back = KxObjectLoad(o, KxRA_FileObject, f, KxTAG_END);
        KxObjectDelete(f);
        return back == o ? 1 : 0;
    }
    void* roundEngine_ = nullptr;
    std::string path_;
    std::vector<void*> shapes_;
};

// Component-wise comparison; the caller's line is named in the message.
inline void expectVecNear(const KxVECTOR& a, const KxVECTOR& b, double tol, int line) {
    EXPECT_NEAR(a.x, b.x, tol) << "line " << line;
    EXPECT_NEAR(a.y, b.y, tol) << "line " << line;
    EXPECT_NEAR(a.z, b.z, tol) << "line " << line;
}

} // namespace roundtest
