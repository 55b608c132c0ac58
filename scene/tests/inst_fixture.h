// Fixture of the instance tests: a source class with a few points of its own, handles on them, a known
// evaluation and a recorded render, in a scene level.
#pragma once

#include <string>
#include <vector>

#include "kx/kxinstids.h"
#include "scene_fixture.h"

namespace scenetest {

constexpr uint32_t instsClass = 900860;
constexpr uint32_t instsCount = 9008600; // creation tag: the number of points (below the typed-tag range)

struct InstsData {
    int32_t count;
    KxVECTOR points[6];
    uint8_t selection[6];
};

inline std::vector<void*>& instsRendered() {
    static std::vector<void*> r;
    return r;
}

inline InstsData* instsOf(void* obj) {
    return static_cast<InstsData*>(KxInstData(KxClassFind(instsClass), obj));
}

inline int64_t instsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                               KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (method == KxRM_CREATE) {
        void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (!o) return 0;
        auto* d = static_cast<InstsData*>(KxInstData(cl, o));
        d->count = int32_t(KxTagVal(static_cast<KxTagItem*>(args), instsCount, 4));
        for (int32_t i = 0; i < d->count; i++)
            d->points[i] = KxVECTOR{double(i), 0, 0};
        return reinterpret_cast<intptr_t>(o);
    }
    if (!object) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<InstsData*>(KxInstData(cl, obj));
    auto kind = int32_t(reinterpret_cast<intptr_t>(args));
    switch (method) {
    case KxRM_GET: {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void* a = reinterpret_cast<void*>(item->value);
            if (a && item->tag == KxPRIMA_Points)
                *static_cast<KxVECTOR**>(a) = d->points;
            else if (a && item->tag == KxPRIMA_PointsSelection)
                *static_cast<uint8_t**>(a) = d->selection;
            else if (a && (item->tag == KxPRIMA_PointCount || item->tag == KxPRIMA_CountU))
                *static_cast<int32_t*>(a) = d->count;
            else if (a && item->tag == KxPRIMA_PointSize)
                *static_cast<int32_t*>(a) = int32_t(sizeof(KxVECTOR));
            else if (KxInheritTag(cl, obj, KxRM_GET, item))
                result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    case KxPRIMM_EVALUATE: { // (10u, v, 0) in object space
        auto* uv = reinterpret_cast<const KxVECTOR*>(p2);
        auto* out = static_cast<KxVECTOR*>(args);
        *out = KxVECTOR{uv->x * 10, uv->y, 0};
        if (p1 == 0) KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, out);
        if (p1 == 2) KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENT, 0, 0, out);
        return 1;
    }
    case KxPRIMM_MAPTOPARAMSPACE: { // the inverse of the evaluation, in object space
        auto* p = reinterpret_cast<const KxVECTOR*>(p1);
        *static_cast<KxVECTOR*>(args) = KxVECTOR{p->x / 10, p->y, 0};
        return 1;
    }
    case KxPRIMM_BOUNDINGBOX: {
        auto* box = static_cast<double*>(args);
        for (int a = 0; a < 3; a++)
            box[2 * a] = 1e300, box[2 * a + 1] = -1e300;
        for (int32_t i = 0; i < d->count; i++) {
            const double v[3] = {d->points[i].x, d->points[i].y, d->points[i].z};
            for (int a = 0; a < 3; a++) {
                if (v[a] < box[2 * a]) box[2 * a] = v[a];
                if (v[a] > box[2 * a + 1]) box[2 * a + 1] = v[a];
            }
        }
        return 1;
    }
    case KxPRIMM_ENUMHANDLES: {
        auto* tags = static_cast<KxTagItem*>(args);
        auto hook = reinterpret_cast<KxPrimHandleHook>(KxTagVal(tags, KxRA_Hook, 0));
        int64_t data = KxTagVal(tags, KxRA_HookData, 0);
        KxMATRIX m;
        KxMxIdentity(&m);
        if (KxTagVal(tags, KxPRIMA_PointSpace, 0) == 0)
            KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
        for (int32_t i = 0; hook && i < d->count; i++) {
            KxVECTOR p;
            KxMxTransform(&p, &m, &d->points[i]);
            if (!hook(data, obj, &p, i, 0)) return 0;
        }
        return 1;
    }
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED:
        if (kind != 0 || p1 < 0 || p1 >= d->count) return 0;
        if (method == KxPRIMM_HANDLESELECTED) return d->selection[p1];
        d->selection[p1] = method == KxPRIMM_SELECTHANDLE     ? 255
                           : method == KxPRIMM_UNSELECTHANDLE ? 0
                                                              : uint8_t(d->selection[p1] ? 0 : 255);
        return reinterpret_cast<intptr_t>(obj);
    case KxPRIMM_UNSELECTALLHANDLES:
        for (uint8_t& s : d->selection)
            s = 0;
        return reinterpret_cast<intptr_t>(obj);
    case KxRM_TRANSFORM: {
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        auto* r = static_cast<KxTRANSFORM*>(args);
        KxMATRIX m, inv;
        KxMxIdentity(&m);
        KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
        KxMxInvert(&inv, &m);
        for (int32_t i = 0; i < d->count; i++) {
            if (!(r->flags & 0x2) && !((r->flags & 0x4) && d->selection[i])) continue;
            KxVECTOR p = d->points[i];
            KxMxFTransform(&p, &m);
            r->pointRoutine(&d->points[i], &r->matrix, &p);
            KxMxFTransform(&d->points[i], &inv);
        }
        return 1;
    }
    case KxPRIMM_RENDER: instsRendered().push_back(obj); return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class InstTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        instsRendered().clear();
        ASSERT_EQ(KxRegisterInstanceClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), instsClass, instsDispatcher,
                                int32_t(sizeof(InstsData)), KxRCA_Name, "instsource", KxTAG_END),
                  nullptr);
        scene_ = keep(level("scene"));
    }
    // Objects made here stand in the scene, which holds them.
    void* add(void* o, void* parent = nullptr) {
        if (o) KxSendMsgA3(parent ? parent : scene_, KxLEVM_ADDTAIL, 0, 0, o);
        return o;
    }
    void* source(const char* name, int32_t n = 4, void* parent = nullptr) {
        return add(KxObjectCreate(instsClass, KxRA_Name, name, instsCount, n, KxTAG_END), parent);
    }
    void* instance(void* of, void* parent = nullptr) {
        void* i = add(KxObjectCreate(KxCLID_INSTANCE, KxTAG_END), parent);
        if (i && of) KxSendMsgA3(i, KxINSTANCEM_ATTACH, 0, 0, of);
        return i;
    }
    static void translate(void* o, double x, double y, double z) {
        KxMATRIX m;
        KxMxIdentity(&m);
        m.m[3] = x, m.m[7] = y, m.m[11] = z;
        KxSetAttrs(o, KxPRIMA_Matrix, &m, KxTAG_END);
    }
    static void* shown(void* i) {
        void* s = nullptr;
        KxGetAttrs(i, KxINSTANCEA_SourceObject, &s, KxTAG_END);
        return s;
    }
    static std::vector<KxMovedPoint> moved(void* i) {
        KxMovedPoint* m = nullptr;
        int32_t n = 0;
        KxGetAttrs(i, KxINSTANCEA_MovedPoints, &m, KxINSTANCEA_NumMovedPoints, &n, KxTAG_END);
        return m ? std::vector<KxMovedPoint>(m, m + n) : std::vector<KxMovedPoint>{};
    }
    static std::string nameOf(void* o) {
        const char* n = o ? static_cast<KxObjectHeader*>(o)->name : nullptr;
        return n ? n : "";
    }
    // Moves the selected points of the instance's shown source by (x, 0, 0), as an edit-mode tool does.
    static int64_t editSelected(void* i, double x) {
        KxTRANSFORM r{};
        KxMxIdentity(&r.matrix);
        r.matrix.m[3] = x;
        r.pointRoutine = KxMxTransform;
        r.flags = 0x24;
        return KxSendMsgA3(i, KxRM_TRANSFORM, 0, 0, &r);
    }
    void* scene_ = nullptr;
};

} // namespace scenetest
