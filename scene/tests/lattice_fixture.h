// Fixture of the lattice tests: a box primitive whose evaluation is a known map (affine, or bent along z),
// with its own vector points and selection.
#pragma once

#include <cmath>
#include <cstring>

#include "kx/kxchoryids.h"
#include "kx/kxlatticeids.h"
#include "scene_fixture.h"

namespace scenetest {

constexpr uint32_t boxClass = 900850;

// Instance data of the test box.
struct BoxData {
    int32_t dims;
    int32_t closedU;
    int32_t complexity[3];
    double bend; // z += bend * u * u
    KxVECTOR origin, axis[3];
    int32_t pointCount;
    KxVECTOR points[8];
    uint8_t selection[8];
};

inline BoxData* boxData(void* obj) {
    return static_cast<BoxData*>(KxInstData(KxClassFind(boxClass), obj));
}

inline KxVECTOR boxMap(const BoxData* b, double u, double v, double w) {
    if (b->closedU) u -= std::floor(u);
    KxVECTOR p = b->origin;
    const double t[3] = {u, v, w};
    for (int32_t k = 0; k < 3; k++) {
        p.x += t[k] * b->axis[k].x;
        p.y += t[k] * b->axis[k].y;
        p.z += t[k] * b->axis[k].z;
    }
    p.z += b->bend * u * u;
    return p;
}

inline int64_t boxDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                             KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (!o) return 0;
        BoxData* d = static_cast<BoxData*>(KxInstData(cl, o));
        d->dims = 2;
        d->complexity[0] = d->complexity[1] = d->complexity[2] = 4;
        d->axis[0] = {1, 0, 0};
        d->axis[1] = {0, 1, 0};
        d->axis[2] = {0, 0, 1};
        return reinterpret_cast<intptr_t>(o);
    }
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (!object) return KxInheritA3(cl, obj, method, p1, p2, args);
    BoxData* b = static_cast<BoxData*>(KxInstData(cl, obj));
    switch (method) {
    case KxPRIMM_EVALUATE: {
        auto* uvw = reinterpret_cast<const KxVECTOR*>(p2);
        KxVECTOR q = boxMap(b, uvw->x, uvw->y, uvw->z);
        if (p1 == 0) KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &q);
        *static_cast<KxVECTOR*>(args) = q;
        return 1;
    }
    case KxPRIMM_SETPOINT: {
        if (p1 < 0 || p1 >= b->pointCount || !args) return 0;
        KxVECTOR q = *static_cast<KxVECTOR*>(args);
        KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &q);
        b->points[p1] = q;
        return 1;
    }
    case KxRM_FINDTAGDESCR:
        if (uint32_t(p1) == KxPRIMA_Points && args && b->pointCount) {
            auto* d = static_cast<KxTagDescr*>(args);
            *d = KxTagDescr{"Points",          KxPRIMA_Points,         10, 0x62, 0, -1, KxPRIMA_PointCount,
                            KxPRIMA_PointSize, KxPRIMA_PointsSelection};
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (item->tag == KxPRIMA_Points) {
                if (item->value && reinterpret_cast<void*>(item->value) != b->points)
                    std::memcpy(b->points, reinterpret_cast<const void*>(item->value),
                                sizeof(KxVECTOR) * size_t(b->pointCount));
                continue;
            }
            KxTagItem one[] = {*item, {KxTAG_END, 0, 0}};
            if (KxInheritA3(cl, obj, KxRM_SET, 0, 0, one)) result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    case KxRM_GET: {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void* a = reinterpret_cast<void*>(item->value);
            switch (item->tag) {
            case KxPRIMA_Dimensions: *static_cast<int32_t*>(a) = b->dims; break;
            case KxPRIMA_ClosedU: *static_cast<int32_t*>(a) = b->closedU; break;
            case KxPRIMA_ClosedV: *static_cast<int32_t*>(a) = 0; break;
            case KxPRIMA_ComplexityU: *static_cast<int32_t*>(a) = b->complexity[0]; break;
            case KxPRIMA_ComplexityV: *static_cast<int32_t*>(a) = b->complexity[1]; break;
            case KxPRIMA_ComplexityW: *static_cast<int32_t*>(a) = b->complexity[2]; break;
            case KxPRIMA_CountU:
            case KxPRIMA_CountV:
            case KxPRIMA_CountW: *static_cast<int32_t*>(a) = 2; break;
            case KxPRIMA_PointCount: *static_cast<int32_t*>(a) = b->pointCount; break;
            case KxPRIMA_Points: *static_cast<KxVECTOR**>(a) = b->pointCount ? b->points : nullptr; break;
            case KxPRIMA_PointsSelection:
                *static_cast<uint8_t**>(a) = b->pointCount ? b->selection : nullptr;
                break;
            default:
                if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            }
        }
        return result;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class LatticeTest : public SceneTest {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_PRIMITIVE), boxClass, boxDispatcher, int32_t(sizeof(BoxData)),
                                KxRCA_Name, "testbox", KxTAG_END),
                  nullptr);
        scene_ = keep(level("scene"));
        ASSERT_NE(scene_, nullptr);
    }
    // A box in the scene: dims 1 to 3; the axes span the unit box unless changed.
    void* box(int32_t dims = 2, const char* name = "box") {
        void* o = KxObjectCreate(boxClass, KxRA_Name, name, KxTAG_END);
        if (!o) return nullptr;
        boxData(o)->dims = dims;
        KxSendMsgA3(scene_, KxLEVM_ADDTAIL, 0, 0, o);
        return o;
    }
    // Gives the object points and the backup the commit falls back on.
    void setPoints(void* o, std::initializer_list<KxVECTOR> pts) {
        BoxData* b = boxData(o);
        b->pointCount = 0;
        for (const KxVECTOR& p : pts)
            b->points[b->pointCount++] = p;
        backup(o);
    }
    void backup(void* o) {
        BoxData* b = boxData(o);
        if (!KxSendMsgA3(o, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_OrigPoints)))
            KxSendMsgA3(o, KxPRIMM_NEWVARATTR, KxPRIMA_OrigPoints, 0, KxArgWord(3));
        auto* data = reinterpret_cast<double*>(
            KxSendMsgA3(o, KxPRIMM_FINDVARATTR, 0, 0, KxArgWord(KxPRIMA_OrigPoints)));
        if (data) std::memcpy(data, b->points, sizeof(KxVECTOR) * size_t(b->pointCount));
    }
    // Runs the point protocol: allocate, pointwise and selected-points maps, commit, free.
    int64_t follow(void* o) {
        int32_t size = 0;
        void* acc = reinterpret_cast<void*>(
            KxSendMsgA3(o, KxPRIMM_BEGINMULTIMAPTOABSSPACE, KxPRIMA_Points, 0, &size));
        if (!acc) return 0;
        KxSendMsgA3(o, KxPRIMM_MAPPOINTSFROMMULTILATTICETOABSSPACE, 0, 0, acc);
        KxSendMsgA3(o, KxPRIMM_MAPSELECTEDPOINTSFROMMULTILATTICETOABSSPACE, 0, 0, acc);
        int64_t r = KxSendMsgA3(o, KxPRIMM_COMMITMULTIMAPTOABSSPACE, 0, 0, acc);
        KxSendMsgA3(o, KxPRIMM_FREEMULTIMAP, size, 0, acc);
        return r;
    }
    void* scene_ = nullptr;
};

inline void expectNear(const KxVECTOR& a, const KxVECTOR& b, double eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace scenetest
