// Shared fixture of the curve and knot tests: an application with the classes registered, curves made
// from point tables, and an in-memory file for the stored form.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxcurve.h"
#include "kx/kxoops.h"
#include "kxtest.h"

struct CurvePt {
    double x, y;
    uint8_t kind = 0;
};

// A file object that keeps its bytes in memory.
struct CurveMemFile {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    int32_t failAfter = -1; // writes allowed before failing; -1 never
};

constexpr uint32_t curveMemFileClass = 900490;

inline int64_t curveMemFileDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                    KxMsgArgs args) {
    auto* f = *static_cast<CurveMemFile**>(KxInstData(cl, obj));
    auto put = [f](const void* src, size_t n) {
        if (f->failAfter == 0) return int64_t(0);
        if (f->failAfter > 0) f->failAfter--;
        auto* b = static_cast<const uint8_t*>(src);
        f->bytes.insert(f->bytes.end(), b, b + n);
        return int64_t(1);
    };
    auto get = [f](void* dst, size_t n) {
        if (!dst || f->pos + n > f->bytes.size()) return int64_t(0);
        std::memcpy(dst, f->bytes.data() + f->pos, n);
        f->pos += n;
        return int64_t(1);
    };
    const auto word = reinterpret_cast<intptr_t>(args);
    switch (method) {
    case KxFM_WRITELONG: {
        int32_t v = int32_t(word);
        return put(&v, 4);
    }
    case KxFM_WRITEWORD: {
        int16_t v = int16_t(word);
        return put(&v, 2);
    }
    case KxFM_WRITEBYTE: {
        uint8_t v = uint8_t(word);
        return put(&v, 1);
    }
    case KxFM_WRITEFLOAT: return put(args, 8);
    case KxFM_WRITE: {
        auto* tags = static_cast<KxTagItem*>(args);
        return put(reinterpret_cast<void*>(KxTagVal(tags, KxFIA_Buffer, 0)),
                   size_t(KxTagVal(tags, KxFIA_Size, 0)));
    }
    case KxFM_READLONG: return get(args, 4);
    case KxFM_READWORD: return get(args, 2);
    case KxFM_READBYTE: return get(args, 1);
    case KxFM_READFLOAT: return get(args, 8);
    case KxFM_READSTR: {
        auto* tags = static_cast<KxTagItem*>(args);
        auto* buf = reinterpret_cast<char*>(KxTagVal(tags, KxFIA_Buffer, 0));
        int64_t size = KxTagVal(tags, KxFIA_Size, 0);
        int64_t n = 0;
        while (f->pos < f->bytes.size() && n < size) {
            char c = char(f->bytes[f->pos++]);
            buf[n++] = c;
            if (!c) return n;
        }
        return 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class CurveTest : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterCurveClass(app_), 1);
        ASSERT_EQ(KxRegisterKnotClass(app_), 1);
    }
    void TearDown() override {
        for (void* o : objects_)
            KxObjectDelete(o);
        KxAppDelete(app_);
    }
    // A curve deleted with the test.
    template <class... A> void* curve(A... tags) {
        void* c = KxObjectCreate(KxCLID_CURVE, tags..., KxTAG_END);
        EXPECT_NE(c, nullptr);
        if (c) objects_.push_back(c);
        return c;
    }
    // Sub-curve s of c gets exactly these points (kinds included).
    static void setPoints(void* c, int s, const std::vector<CurvePt>& pts) {
        KxList list;
        KxNewList(&list);
        std::vector<KxCurvePoint> nodes(pts.size());
        for (size_t i = 0; i < pts.size(); i++) {
            nodes[i] = {};
            nodes[i].x = pts[i].x;
            nodes[i].y = pts[i].y;
            nodes[i].weight = 1;
            KxAddTail(&list, &nodes[i]);
        }
        KxSetAttrs(c, KxCURVA_Points + s, &list, KxTAG_END);
        KxList* own = points(c, s);
        size_t i = 0;
        for (auto* p = reinterpret_cast<KxCurvePoint*>(own->head); p->succ && i < pts.size();
             p = p->succ, i++)
            p->kind = pts[i].kind;
        KxSendMsgA3(c, KxCURVM_SHAPECHANGED, 0, 0, nullptr);
    }
    // A curve of one or more sub-curves with the given points, type and extrapolation.
    void* curveWith(int32_t type, const std::vector<std::vector<CurvePt>>& subs, int32_t extrapolation = 0) {
        double lo = -1000, hi = 1000;
        void* c =
            curve(KxCURVA_NCurves, int32_t(subs.size()), KxCURVA_Type, type, KxCURVA_Extrapolation,
                  extrapolation, KxCURVA_MinX, &lo, KxCURVA_MaxX, &hi, KxCURVA_MinY, &lo, KxCURVA_MaxY, &hi);
        for (size_t s = 0; s < subs.size(); s++)
            setPoints(c, int(s), subs[s]);
        return c;
    }
    static KxList* points(void* c, int s) {
        KxList* list = nullptr;
        KxGetAttrs(c, KxCURVA_Points + s, &list, KxTAG_END);
        return list;
    }
    static std::vector<CurvePt> pointsOf(void* c, int s) {
        std::vector<CurvePt> out;
        KxList* list = points(c, s);
        if (!list) return out;
        for (auto* p = reinterpret_cast<KxCurvePoint*>(list->head); p->succ; p = p->succ)
            out.push_back({p->x, p->y, p->kind});
        return out;
    }
    static KxCurvePoint* pointAt(void* c, int s, int index) {
        auto* p = reinterpret_cast<KxCurvePoint*>(points(c, s)->head);
        for (int i = 0; i < index && p->succ; i++)
            p = p->succ;
        return p->succ ? p : nullptr;
    }
    static double eval(void* c, double x) {
        KxSendMsgA3(c, KxCURVM_TRANSFORM_F, 0, 0, &x);
        return x;
    }
    static double evalN(void* c, int s, double x) {
        KxSendMsgA3(c, KxCURVM_TRANSFORM_FN, reinterpret_cast<intptr_t>(&x), 0,
                    reinterpret_cast<KxMsgArgs>(intptr_t(s)));
        return x;
    }
    static int32_t intAttr(void* c, uint32_t tag) {
        int32_t v = -12345;
        KxGetAttrs(c, tag, &v, KxTAG_END);
        return v;
    }
    static double doubleAttr(void* c, uint32_t tag) {
        double v = -12345;
        KxGetAttrs(c, tag, &v, KxTAG_END);
        return v;
    }
    // An in-memory file object deleted with the test.
    void* memFile(CurveMemFile* state) {
        if (!KxClassFind(curveMemFileClass))
            KxClassCreate(KxCLID_ROOT, curveMemFileClass, curveMemFileDispatch, 8, KxRCA_Name, "curvememfile",
                          KxRCA_Generation, 1, KxTAG_END);
        void* f = KxObjectCreate(curveMemFileClass, KxTAG_END);
        *static_cast<CurveMemFile**>(KxInstData(KxClassFind(curveMemFileClass), f)) = state;
        objects_.push_back(f);
        return f;
    }
    KxApp* app_ = nullptr;
    std::vector<void*> objects_;
};
