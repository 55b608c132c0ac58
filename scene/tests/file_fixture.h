// Fixture of the file tests: scene objects written to a chunk file and loaded again, and a primitive
// subclass that writes an older primitive section by hand.
#pragma once

#include <atomic>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "chunkfile_util.h"
#include "kx/kxiff.h"
#include "scene_fixture.h"

namespace scenetest {

constexpr uint32_t legacyClass = 900810;      // primitive subclass writing a hand-made section
constexpr uint32_t legacyLevelClass = 900811; // level subclass writing an older level section

// What the legacy classes write after the sections of the classes above the primitive (or the level).
inline std::function<bool(void* obj, void* file)>& legacyWriter() {
    static std::function<bool(void*, void*)> w;
    return w;
}

inline int64_t legacyDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method == KxRM_WRITE && legacyWriter()) {
        // Skip the real section of the class named by the subclass's superclass.
        KxClass* skip = cl->super;
        if (!KxInheritA3(skip, obj, KxRM_WRITE, p1, p2, args)) return 0;
        void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
        return legacyWriter()(obj, f) ? 1 : 0;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
inline void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

inline bool wWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(v))) != 0;
}
inline bool wLong(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0;
}
inline bool wDouble(void* f, double v) {
    return KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v) != 0;
}

class FileTest : public SceneTest {
  public:
    static KxPrimData* prim(void* obj) {
        return static_cast<KxPrimData*>(KxInstData(KxClassFind(KxCLID_PRIMITIVE), obj));
    }

  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_EQ(KxRegisterIFFClass(app_), 1);
        legacyWriter() = nullptr;
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), legacyClass, legacyDispatcher, 0, KxRCA_Name,
                                "legacy", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_LEVEL), legacyLevelClass, legacyDispatcher, 0, KxRCA_Name,
                                "legacylevel", KxTAG_END),
                  nullptr);
        static std::atomic<int> n{0};
        path_ =
            testing::TempDir() + "/kxscene" + std::to_string(getpid()) + "_" + std::to_string(n++) + ".kxd";
    }
    void TearDown() override {
        legacyWriter() = nullptr;
        KxSetClassAttrs(KxCLID_PRIMITIVE, KxRCA_Version, KxPRIM_VERSION, KxTAG_END);
        KxSetClassAttrs(KxCLID_LEVEL, KxRCA_Version, KxLEVEL_VERSION, KxTAG_END);
        unlink(path_.c_str());
        SceneTest::TearDown();
    }
    // Writes the object as the top record of a chunk file; true when every step succeeded.
    bool save(void* obj) { return chunkSave(path_, obj); }
    // Loads the top record; error receives the level's error flag.
    void* load(int32_t* error = nullptr) { return chunkLoad(path_, error); }
    static void* child(void* lev, int32_t n) {
        return reinterpret_cast<void*>(KxSendMsgA3(lev, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(n)));
    }
    static int32_t childCount(void* lev) {
        int32_t count = -1;
        KxGetAttrs(lev, KxLEVA_SubCount, &count, KxTAG_END);
        return count;
    }
    static std::string nameOf(void* obj) {
        const char* n = obj ? static_cast<KxObjectHeader*>(obj)->name : nullptr;
        return n ? n : "";
    }

    std::string path_;
};

} // namespace scenetest
