// Fixture of the analytic shape tests: the scene fixture plus an engine that keeps the compounds' tags,
// hooks that record handles and faces, reports, and writing and reading a shape through a chunk file.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "kx/kxiff.h"
#include "kx/kxfile.h"
#include "kx/kxshape.h"
#include "kx/kxshapeshellids.h"
#include "scene_fixture.h"

namespace shapetest {

using scenetest::vec;

constexpr uint32_t shapeEngineClass = 900810;

// A message the engine received, with its tags; vectors and doubles the tags point to are copied.
struct ShapeCall {
    uint32_t method;
    int64_t p1;
    std::vector<uint32_t> order;
    std::map<uint32_t, int64_t> value;
    std::map<uint32_t, KxVECTOR> vector;
    std::map<uint32_t, double> number;
    std::vector<KxVECTOR> polygon; // the points of a render polygon, copied
};

inline std::vector<ShapeCall>& shapeCalls() {
    static std::vector<ShapeCall> calls;
    return calls;
}

inline bool shapeVectorTag(uint32_t t) {
    switch (t) {
    case KxCCUBEA_P:
    case KxCCUBEA_A:
    case KxCCUBEA_B:
    case KxCCUBEA_C:
    case KxCRCUBEA_P:
    case KxCRCUBEA_A:
    case KxCRCUBEA_B:
    case KxCRCUBEA_C:
    case KxCRECA_P:
    case KxCRECA_A:
    case KxCRECA_B:
    case KxCPMA_Top:
    case KxCPMA_Points:
    case KxCSPHA_Center:
    case KxCSPHA_A:
    case KxCSPHA_B:
    case KxCSPHA_C:
    case KxCSPHA_P1:
    case KxCSPHA_N1:
    case KxCSPHA_U1:
    case KxCSPHA_P2:
    case KxCSPHA_N2:
    case KxCSPHA_U2:
    case KxSPLANEA_Center:
    case KxSPLANEA_Normal:
    case KxVHSPA_Center:
    case KxVHSPA_Direction: return true;
    default: return false;
    }
}
inline bool shapeNumberTag(uint32_t t) {
    return t == KxCRCUBEA_Radius || t == KxCSPHA_As || t == KxCSPHA_Ae || t == KxSURFA_Radius;
}

inline int64_t shapeEngineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                     KxMsgArgs args) {
    if (method < 754000 || method > 754999) return KxInheritA3(cl, obj, method, p1, p2, args);
    ShapeCall c{method, p1, {}, {}, {}, {}, {}};
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* t = cursor ? KxTagNext(&cursor) : nullptr) {
        c.order.push_back(t->tag);
        c.value[t->tag] = t->value;
        if (shapeVectorTag(t->tag) && t->value)
            c.vector[t->tag] = *reinterpret_cast<const KxVECTOR*>(t->value);
        if (shapeNumberTag(t->tag) && t->value) c.number[t->tag] = *reinterpret_cast<const double*>(t->value);
    }
    if (c.value.count(KxCPOLYA_Points) && c.value[KxCPOLYA_Points] && c.value.count(KxCPOLYA_Count)) {
        auto* pts = reinterpret_cast<const KxVECTOR*>(c.value[KxCPOLYA_Points]);
        c.polygon.assign(pts, pts + c.value[KxCPOLYA_Count]);
    }
    shapeCalls().push_back(c);
    return 1;
}

// Handles and faces a hook saw.
struct HandleSeen {
    KxVECTOR p;
    int32_t index, kind;
};
struct FaceSeen {
    std::vector<KxVECTOR> corners;
    int32_t face, kind;
};
struct HookLog {
    std::vector<HandleSeen> handles;
    std::vector<FaceSeen> faces;
    int32_t stopAfter = -1; // calls answered non-zero before the hook stops the walk
};

inline int64_t shapeHandleHook(int64_t data, void*, KxVECTOR* p, int32_t index, int32_t kind) {
    auto* log = reinterpret_cast<HookLog*>(data);
    log->handles.push_back({*p, index, kind});
    return log->stopAfter < 0 || int32_t(log->handles.size()) <= log->stopAfter ? 1 : 0;
}
inline int64_t shapeFaceHook(int64_t data, void*, KxShapePolygon* poly, int32_t face, int32_t kind) {
    auto* log = reinterpret_cast<HookLog*>(data);
    log->faces.push_back({std::vector<KxVECTOR>(poly->corners, poly->corners + poly->count), face, kind});
    return log->stopAfter < 0 || int32_t(log->faces.size()) <= log->stopAfter ? 1 : 0;
}

inline bool near(const KxVECTOR& a, const KxVECTOR& b, double eps = 1e-9) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}
inline std::string show(const KxVECTOR& v) {
    char t[120];
    snprintf(t, sizeof t, "(%g, %g, %g)", v.x, v.y, v.z);
    return t;
}

// A chunk id as the four characters lie in the file.
inline uint32_t chunkId(const char* s) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

class ShapeTest : public scenetest::SceneTest {
  protected:
    void SetUp() override {
        scenetest::SceneTest::SetUp();
        shapeCalls().clear();
        KxAppSetErrorHandler(app_, keepReport, &reports_);
        ASSERT_EQ(KxRegisterIFFClass(app_), 1);
        if (!KxClassFind(shapeEngineClass)) {
            ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), shapeEngineClass, shapeEngineDispatcher, 0,
                                    KxRCA_Name, "shapeengine", KxTAG_END),
                      nullptr);
        }
        shapeEngine_ = KxObjectCreate(shapeEngineClass, KxTAG_END);
        ASSERT_NE(shapeEngine_, nullptr);
        char dir[] = "/tmp/kxshape-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override {
        if (shapeEngine_) KxObjectDelete(shapeEngine_);
        for (const std::string& f : files_)
            unlink(f.c_str());
        rmdir(dir_.c_str());
        scenetest::SceneTest::TearDown();
    }
    static void keepReport(const char*, int32_t, const char* text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text ? text : "");
    }
    bool reported(const std::string& part) const {
        for (const std::string& r : reports_)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
    std::string path(const char* name) {
        files_.push_back(dir_ + "/" + name);
        return files_.back();
    }

    // Renders the object (p1 the render tags) with the method; the engine keeps what it was sent.
    int64_t render(void* obj, uint32_t method = KxPRIMM_BEGINRENDERGEOMETRY) {
        KxTagItem tags[] = {{KxPRIMA_RenderEngine, 0, reinterpret_cast<intptr_t>(shapeEngine_)},
                            {KxTAG_END, 0, 0}};
        return KxSendMsgA3(obj, method, reinterpret_cast<intptr_t>(tags), 0, nullptr);
    }

    KxVECTOR eval(void* obj, double u, double v, int64_t space = 1, uint32_t method = KxPRIMM_EVALUATE) {
        double uv[3] = {u, v, 0};
        KxVECTOR out{0, 0, 0};
        KxSendMsgA3(obj, method, space, reinterpret_cast<intptr_t>(uv), &out);
        return out;
    }
    KxVECTOR getVec(void* obj, uint32_t tag) {
        KxVECTOR v{0, 0, 0};
        KxGetAttrs(obj, tag, &v, KxTAG_END);
        return v;
    }
    double getNum(void* obj, uint32_t tag) {
        double v = 0;
        KxGetAttrs(obj, tag, &v, KxTAG_END);
        return v;
    }
    int32_t getInt(void* obj, uint32_t tag) {
        int32_t v = -1;
        KxGetAttrs(obj, tag, &v, KxTAG_END);
        return v;
    }

    // Writes the object (its record, then every class's fields) into one chunk of a new chunk file. With
    // version >= 0 the record names that version for clid, as an older program wrote it; body, when
    // given, writes the class's own fields in place of the class (the superclasses still write theirs).
    bool writeShape(void* obj, const std::string& file, uint32_t clid = 0, int32_t version = -1,
                    void (*body)(void* file) = nullptr) {
        uint32_t top = chunkId("KxD8");
        void* w = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, file.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID,
                                 &top, KxIFFA_SubID, "TEST", KxTAG_END);
        if (!w) return false;
        KxClass* cl = clid ? KxClassFind(clid) : nullptr;
        int32_t current = cl ? cl->version : 0;
        if (cl && version >= 0) KxSetClassAttrs(clid, KxRCA_Version, version, KxTAG_END);
        KxTagItem ft[] = {{KxRA_FileObject, 0, reinterpret_cast<intptr_t>(w)}, {KxTAG_END, 0, 0}};
        bool ok = KxSendMsgA3(w, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(chunkId("SHAP"))) != 0;
        if (ok && body && cl) {
            ok = KxInheritA3(cl, obj, KxRM_WRITE, 0, 0, ft) == 1;
            if (ok) body(w);
        } else if (ok) {
            ok = KxSendMsgA3(obj, KxRM_WRITE, 0, 0, ft) == 1;
        }
        ok = ok && KxSendMsgA3(w, KxIFFM_ENDWRITE, 0, 0, nullptr);
        if (cl && version >= 0) KxSetClassAttrs(clid, KxRCA_Version, current, KxTAG_END);
        return KxObjectDelete(w) != 0 && ok;
    }
    // Loads the object the chunk of the file holds; null when loading fails. The object is kept.
    void* loadShape(const std::string& file) {
        uint32_t top = 0, id = 0;
        char form[5] = {};
        void* r = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, file.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID,
                                 &top, KxIFFA_SubID, form, KxTAG_END);
        if (!r) return nullptr;
        void* back = KxSendMsgA3(r, KxIFFM_BEGINREAD, 0, 0, &id) == 1
                         ? KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END)
                         : nullptr;
        KxObjectDelete(r);
        return keep(back);
    }

    void* shapeEngine_ = nullptr;
    std::vector<std::string> reports_;
    std::string dir_;
    std::vector<std::string> files_;
};

} // namespace shapetest
