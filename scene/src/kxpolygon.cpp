// kxpolygon: a closed planar loop of points in object space; subclasses keep extra points after the loop.
#include <cmath>
#include <cstring>

#include "kx/kxd.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxshape.h"
#include "kx/kxshapeshellids.h"
#include "kx/kxsupp.h"
#include "kx/kxttagids.h"
#include "kxpolygonint.h"
#include "kxshapeint.h"

namespace {

struct PolygonData {
    KxVECTOR* points;   // count outline points, then extraCount extra points
    uint8_t* selection; // one byte per point, or null
    uint8_t faceSelected;
    int32_t count;
    int32_t modes; // 0x2 points, 0x4 face
    int32_t extraCount;
};

constexpr int32_t POLYGON_POINTMODE = 0x2;
constexpr int32_t POLYGON_FACEMODE = 0x4;
constexpr double polygonTiny = 2.2250738585072014e-308;

const char* const polygonDefaultTexts[2] = {"polygon", "Polygon"};
KxStringEntry polygonTexts[2] = {{"DefaultName", const_cast<char*>("polygon"), 0},
                                 {"ClassName", const_cast<char*>("Polygon"), 0}};

const KxTagDescr polygonTable[] = {
    KxShapePointsRow(),
    {"Points2", KxPOLYGONA_Points, 10, 0x240, 0, 0, KxPRIMA_PointCount, KxPRIMA_PointSize,
     KxPRIMA_PointsSelection},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t polygonDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn polygonPrerequisites[] = {KxRegisterCPolygonClass, nullptr};
const KxShapeClassInfo polygonInfo = {
    KxCLID_POLYGON,      "kxpolygon",  "polygon",           KxPOLYGON_VERSION, int32_t(sizeof(PolygonData)),
    polygonDispatcher,   polygonTexts, polygonDefaultTexts, polygonTable,      "kxobj/clpolygon",
    polygonPrerequisites};
KxShapeClassState polygonState;

inline PolygonData* polygonDataOf(KxClass* cl, void* obj) {
    return static_cast<PolygonData*>(KxInstData(cl, obj));
}
inline int64_t polygonPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline const char* polygonName(void* obj) {
    const char* n = static_cast<KxObjectHeader*>(obj)->name;
    return n ? n : "";
}

inline KxVECTOR polygonMinus(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR polygonCross(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double polygonDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double polygonLength(const KxVECTOR& a) {
    return std::sqrt(polygonDot(a, a));
}

KxVECTOR polygonCentroid(const KxVECTOR* p, int32_t n) {
    KxVECTOR c{0, 0, 0};
    if (n <= 0) return c;
    for (int32_t i = 0; i < n; i++) {
        c.x += p[i].x;
        c.y += p[i].y;
        c.z += p[i].z;
    }
    return KxVECTOR{c.x / n, c.y / n, c.z / n};
}

// Plane frame of the outline: origin the centroid, z the plane normal. False when the points span no plane.
bool polygonPlaneFrame(const KxVECTOR* p, int32_t n, KxCOORDSYS* f) {
    KxVECTOR x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    bool found = false;
    int32_t i = 1;
    for (; i < n; i++) {
        x = polygonMinus(p[i], p[0]);
        if (VNorm(&x) > 1e-7) break;
    }
    for (int32_t j = i + 1; j < n; j++) {
        KxVECTOR yy = polygonMinus(p[j], p[0]);
        z = polygonCross(x, yy);
        if (VNorm(&z) > 1e-8) {
            y = polygonCross(z, x);
            found = true;
            break;
        }
    }
    if (!found) VGetPerpVect(&x, &y, &z);
    VNorm(&y);
    if (f) *f = KxCOORDSYS{polygonCentroid(p, n), x, y, z};
    return found;
}

// Points after a change of the point count: selection dropped, n + extra points, new ones zero.
bool polygonResize(PolygonData* d, int32_t n) {
    if (n < 0) return false;
    if (n == d->count && d->points) return true;
    int64_t total = int64_t(n) + d->extraCount;
    if (total > 0x7fffffff / int64_t(sizeof(KxVECTOR))) return false;
    KxVECTOR* fresh = nullptr;
    if (total > 0) {
        fresh = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(total) * sizeof(KxVECTOR), 0));
        if (!fresh) return false;
        memset(fresh, 0, size_t(total) * sizeof(KxVECTOR));
    }
    KxFreeMem(d->points);
    KxFreeMem(d->selection);
    d->points = fresh;
    d->selection = nullptr;
    d->count = n;
    return true;
}

template <class T> T* polygonDup(const T* src, int32_t n) {
    if (!src || n <= 0) return nullptr;
    auto* out = static_cast<T*>(KxAllocMem(uint64_t(n) * sizeof(T), 0));
    if (out) memcpy(out, src, size_t(n) * sizeof(T));
    return out;
}

void polygonNotify(void* obj) {
    KxShapeInvalidate(obj);
}

void polygonUpdate(void* obj) {
    polygonNotify(obj);
    KxShapeUpdateWire(obj);
}

// ---- creation and attributes ----

struct PolygonAsk {
    const KxVECTOR* source = nullptr;
    bool hasSource = false;
    int64_t count = -1;
};

void polygonApply(void* obj, PolygonData* d, const PolygonAsk& ask) {
    if (ask.count >= 0 && ask.count <= 0x7fffffff) {
        if (!polygonResize(d, int32_t(ask.count)))
            KxErrPos("kxpolygon", __LINE__), Kx_Error("kxpolygon: no memory for %lld points of polygon '%s'",
                                                      static_cast<long long>(ask.count), polygonName(obj));
    }
    if (ask.source && d->points && d->count > 0)
        memcpy(d->points, ask.source, size_t(d->count) * sizeof(KxVECTOR));
    if (ask.hasSource || ask.count >= 0) polygonUpdate(obj);
}

int64_t polygonCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, polygonInfo, polygonState);
    if (!created) return 0;
    PolygonData* d = polygonDataOf(cl, created);
    *d = PolygonData{};
    d->modes = POLYGON_POINTMODE;
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t extra = KxTagVal(tags, KxPOLYGONA_ExtraCount, 0);
    d->extraCount = extra > 0 && extra < 0x10000 ? int32_t(extra) : 0;
    PolygonAsk ask;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxPRIMA_FaceSelection:
        case KxPRIMA_PointSelection: {
            int32_t bit = item->tag == KxPRIMA_FaceSelection ? POLYGON_FACEMODE : POLYGON_POINTMODE;
            d->modes = item->value ? d->modes | bit : d->modes & ~bit;
            break;
        }
        case KxPOLYGONA_Points:
            ask.source = reinterpret_cast<const KxVECTOR*>(item->value);
            ask.hasSource = true;
            break;
        case KxPOLYGONA_Count: ask.count = int32_t(item->value); break;
        default: break;
        }
    }
    polygonApply(created, d, ask);
    return polygonPtr(created);
}

int64_t polygonSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PolygonData* d = polygonDataOf(cl, obj);
    int64_t result = 0;
    PolygonAsk ask;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxPRIMA_FaceSelection:
        case KxPRIMA_PointSelection: {
            int32_t bit = item->tag == KxPRIMA_FaceSelection ? POLYGON_FACEMODE : POLYGON_POINTMODE;
            d->modes = item->value ? d->modes | bit : d->modes & ~bit;
            break;
        }
        case KxPOLYGONA_Points:
            ask.source = reinterpret_cast<const KxVECTOR*>(item->value);
            ask.hasSource = true;
            KxShapeReportOne(obj, KxPOLYGONA_Points, item->value);
            break;
        case KxPOLYGONA_Count:
            ask.count = int32_t(item->value);
            KxShapeReportOne(obj, KxPOLYGONA_Count, item->value);
            break;
        case KxPOLYGONA_ExtraCount:
            // Fixed at creation: the array always holds count + extraCount points.
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = polygonPtr(item);
            break;
        }
    }
    polygonApply(obj, d, ask);
    return result;
}

int64_t polygonGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PolygonData* d = polygonDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(polygonInfo, polygonState);
            break;
        case KxPRIMA_ClosedU: KxShapePutInt(item, 1); break;
        case KxPRIMA_ClosedV: KxShapePutInt(item, 0); break;
        case KxPRIMA_Dimensions: KxShapePutInt(item, 2); break;
        case KxPRIMA_CountU:
        case KxPRIMA_PointCount: KxShapePutInt(item, d->count + d->extraCount); break;
        case KxPRIMA_CountV:
        case KxPRIMA_CountW:
        case KxPRIMA_ComplexityV: KxShapePutInt(item, 1); break;
        case KxPRIMA_ComplexityU:
        case KxPOLYGONA_Count: KxShapePutInt(item, d->count); break;
        case KxPRIMA_PointSize: KxShapePutInt(item, int32_t(sizeof(KxVECTOR))); break;
        case KxPRIMA_Points:
        case KxPOLYGONA_Points:
            if (a) *static_cast<KxVECTOR**>(a) = d->points;
            break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->selection;
            break;
        case KxPRIMA_FaceSelection: KxShapePutInt(item, d->modes & POLYGON_FACEMODE); break;
        case KxPRIMA_PointSelection: KxShapePutInt(item, d->modes & POLYGON_POINTMODE); break;
        case KxPRIMA_DefaultObjectSpace: {
            KxCOORDSYS f;
            if (a && d->points && d->count > 2 && polygonPlaneFrame(d->points, d->count, &f)) {
                *static_cast<KxCOORDSYS*>(a) = f;
                break;
            }
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = polygonPtr(item);
            break;
        }
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = polygonPtr(item);
            break;
        }
    }
    return result;
}

int64_t polygonCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    PolygonData* s = polygonDataOf(cl, obj);
    PolygonData* c = polygonDataOf(cl, copy);
    int32_t total = s->count + s->extraCount;
    c->points = polygonDup(s->points, total);
    c->selection = polygonDup(s->selection, total);
    // Without its points the copy is an empty loop, so its record stays consistent.
    if (!c->points && total > 0) {
        c->count = 0;
        c->extraCount = 0;
        KxFreeMem(c->selection);
        c->selection = nullptr;
    }
    KxSendMsgA3(copy, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return polygonPtr(copy);
}

int64_t polygonAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* source = args;
    if (!source || !KxObjectIsOfKind(source, KxCLID_POLYGON))
        KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: cannot assign from an object of class %d to a polygon",
                source ? int32_t(static_cast<KxObjectHeader*>(source)->clid) : -1);
    if (source != obj) {
        PolygonData* d = polygonDataOf(cl, obj);
        PolygonData* s = polygonDataOf(cl, source);
        KxFreeMem(d->selection);
        KxFreeMem(d->points);
        *d = *s;
        int32_t total = s->count + s->extraCount;
        d->points = polygonDup(s->points, total);
        d->selection = polygonDup(s->selection, total);
        if (!d->points && total > 0) {
            d->count = 0;
            d->extraCount = 0;
            KxFreeMem(d->selection);
            d->selection = nullptr;
        }
    }
    return KxInheritA3(cl, obj, KxRM_ASSIGN, 0, 0, args);
}

// Keeps the outline in the plane through its centroid after a transformation.
void polygonFlatten(PolygonData* d) {
    if (!d->points || d->count < 3) return;
    KxCOORDSYS f;
    polygonPlaneFrame(d->points, d->count, &f);
    for (int32_t i = 0; i < d->count; i++) {
        double dist = polygonDot(polygonMinus(d->points[i], f.origin), f.zaxis);
        if (std::fabs(dist) > polygonTiny) {
            d->points[i].x -= dist * f.zaxis.x;
            d->points[i].y -= dist * f.zaxis.y;
            d->points[i].z -= dist * f.zaxis.z;
        }
    }
}

int64_t polygonTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args)) return 0;
    auto* req = static_cast<KxTRANSFORM*>(args);
    PolygonData* d = polygonDataOf(cl, obj);
    int32_t total = d->points ? d->count + d->extraCount : 0;
    if (req && total > 0) {
        KxMATRIX m, inv;
        bool convert = KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m) != 0;
        if (convert) convert = KxMxInvert(&inv, &m) != 0;
        auto apply = [&](KxVECTOR p) {
            KxVECTOR q = p;
            if (req->pointRoutine) req->pointRoutine(&q, &req->matrix, &p);
            return q;
        };
        if (req->flags & 0x2) {
            KxShapePrepTyped(obj, KxPRIMA_Points, 10);
            for (int32_t i = 0; i < total; i++) {
                KxVECTOR p = d->points[i];
                if (convert) KxMxFTransform(&p, &m);
                p = apply(p);
                if (convert) KxMxFTransform(&p, &inv);
                d->points[i] = p;
            }
            polygonFlatten(d);
            KxShapeChanged(obj, KxPRIMA_Points);
        }
        if ((req->flags & 0x4) && d->selection) {
            KxShapePrepTyped(obj, KxPRIMA_Points, 10);
            for (int32_t i = 0; i < total; i++) {
                if (!d->selection[i]) continue;
                KxVECTOR p = d->points[i];
                if (convert) KxMxFTransform(&p, &m);
                KxVECTOR q = apply(p);
                VInterpolate(&p, d->selection[i] / 255.0, &p, &q);
                if (convert) KxMxFTransform(&p, &inv);
                d->points[i] = p;
            }
            polygonFlatten(d);
            KxShapeChanged(obj, KxPRIMA_Points);
            KxShapeUpdateWire(obj);
        }
        polygonNotify(obj);
    }
    KxShapeReportOne(obj, KxPRIMA_Points, 0);
    return 1;
}

// ---- file ----

int64_t polygonRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no file object to read the polygon from");
    int32_t version = KxVersionForClid(int32_t(KxCLID_POLYGON), static_cast<KxTagItem*>(args));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    PolygonData* d = polygonDataOf(cl, obj);
    int32_t total = 0;
    if (!KxShapeReadLong(file, &total))
        KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: the file ends before the point count of polygon '%s'",
                polygonName(obj));
    if (total < d->extraCount || total > 0x7fffffff / int32_t(sizeof(KxVECTOR)))
        KX_FAIL("kxpolygon", __LINE__, 0,
                "kxpolygon: polygon '%s' stores %d points, but needs at least its %d extra points",
                polygonName(obj), total, d->extraCount);
    // The points are read into a buffer that grows with what the file really holds before the object
    // takes them, so a count the file cannot back allocates nothing large.
    int32_t room = total < 1024 ? total : 1024, got = 0;
    KxVECTOR* buf =
        room > 0 ? static_cast<KxVECTOR*>(KxAllocMem(uint64_t(room) * sizeof(KxVECTOR), 0)) : nullptr;
    if (room > 0 && !buf)
        KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no memory for polygon '%s'", polygonName(obj));
    while (got < total) {
        if (got == room) {
            int32_t more = room > total - room ? total : room * 2;
            auto* grown = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(more) * sizeof(KxVECTOR), 0));
            if (!grown) {
                KxFreeMem(buf);
                KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no memory for polygon '%s'", polygonName(obj));
            }
            memcpy(grown, buf, size_t(got) * sizeof(KxVECTOR));
            KxFreeMem(buf);
            buf = grown;
            room = more;
        }
        if (!KxVectorRead(&buf[got], file)) {
            KxFreeMem(buf);
            KX_FAIL("kxpolygon", __LINE__, 0,
                    "kxpolygon: the file ends after %d of the %d points of polygon '%s'", got, total,
                    polygonName(obj));
        }
        got++;
    }
    int32_t modes = 0;
    bool modesRead = KxShapeReadLong(file, &modes);
    if (!polygonResize(d, total - d->extraCount)) {
        KxFreeMem(buf);
        KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no memory for polygon '%s'", polygonName(obj));
    }
    if (total > 0 && d->points) memcpy(d->points, buf, size_t(total) * sizeof(KxVECTOR));
    KxFreeMem(buf);
    if (!modesRead)
        KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: the file ends before the modes of polygon '%s'",
                polygonName(obj));
    d->modes = modes;
    if (version < 1) d->modes |= POLYGON_POINTMODE;
    polygonNotify(obj);
    return 1;
}

int64_t polygonWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = KxShapeFile(args);
    if (!file) KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no file object to write the polygon to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    PolygonData* d = polygonDataOf(cl, obj);
    int32_t total = d->points ? d->count + d->extraCount : 0;
    return KxShapeWriteLong(file, total) && KxShapeWritePoints(file, d->points, total) &&
                   KxShapeWriteLong(file, d->modes)
               ? 1
               : 0;
}

// ---- geometry ----

int64_t polygonEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* uv = reinterpret_cast<const double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    if (!uv || !out) KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no parameters or result to evaluate");
    PolygonData* d = polygonDataOf(cl, obj);
    int32_t n = d->count;
    if (!d->points || n <= 0) {
        *out = KxVECTOR{0, 0, 0};
    } else {
        double s = std::isfinite(uv[0]) ? n * uv[0] : 0, fl = std::floor(s);
        double f = s - fl;
        double km = std::fmod(fl, double(n));
        if (km < 0) km += n;
        int32_t k = int32_t(km);
        if (k < 0 || k >= n) k = 0;
        KxVECTOR b, g = polygonCentroid(d->points, n);
        VInterpolate(&b, f, &d->points[k], &d->points[(k + 1) % n]);
        VInterpolate(out, uv[1], &b, &g);
    }
    KxShapeToSpace(obj, p1, out);
    return 1;
}

int64_t polygonNormal(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* out = static_cast<KxVECTOR*>(args);
    if (!out) KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no result for the normal");
    PolygonData* d = polygonDataOf(cl, obj);
    KxCOORDSYS f;
    if (d->points && d->count > 2 && polygonPlaneFrame(d->points, d->count, &f))
        *out = f.zaxis;
    else
        *out = KxVECTOR{0, 0, 1};
    if (p1 == 0) KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, out);
    if (p1 == 2) KxSendMsgA3(obj, KxPRIMM_POINTFROMOBJTOPARENTL, 0, 0, out);
    return polygonPtr(obj);
}

int64_t polygonFaceSpace(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMATRIX m;
    KxShapeFaceSpaceMatrix(obj, p2, "kxpolygon", &m);
    if (p1 != 0) return 0;
    PolygonData* d = polygonDataOf(cl, obj);
    // A loop of fewer than two points has no face frame.
    if (!d->points || d->count < 2) return 0;
    auto* cs = static_cast<KxCOORDSYS*>(args);
    if (!cs) KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no coordinate system to fill");
    int32_t n = d->count;
    KxVECTOR o = polygonCentroid(d->points, n);
    KxVECTOR y = polygonMinus(d->points[1], o), x{0, 0, 0}, z{0, 0, 0};
    for (int32_t i = 1; i < n; i++) {
        z = polygonMinus(d->points[i], o);
        x = polygonCross(y, z);
        if (VNorm(&x) > 1e-8) break;
    }
    KxShapeFaceSpaceAxes(&m, o, x, y, z, cs);
    return 1;
}

int64_t polygonFaceLoop(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* count = static_cast<int32_t*>(args);
    PolygonData* d = polygonDataOf(cl, obj);
    if (p1 != 0 || p2 != 0 || !d->points || d->count <= 0) {
        if (count) *count = 0;
        return 0;
    }
    int32_t n = d->count;
    auto* loop = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n + 1) * sizeof(KxVECTOR), 0));
    if (!loop) return 0;
    KxMATRIX m;
    KxShapeHandleMatrix(obj, 0, &m);
    for (int32_t i = 0; i < n; i++)
        KxMxTransform(&loop[i], &m, &d->points[i]);
    loop[n] = loop[0];
    if (count) *count = n + 1;
    return polygonPtr(loop);
}

int64_t polygonBox(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* out = static_cast<double*>(args);
    if (!out) KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no box to fill");
    PolygonData* d = polygonDataOf(cl, obj);
    if (!d->points || d->count <= 0) {
        for (int32_t i = 0; i < 6; i++)
            out[i] = 0;
        return 0;
    }
    KxShapeBox(d->points, d->count + d->extraCount, out);
    return 1;
}

int64_t polygonClosest(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* query = reinterpret_cast<const KxVECTOR*>(p1);
    auto* param = reinterpret_cast<double*>(p2);
    auto* out = static_cast<KxVECTOR*>(args);
    PolygonData* d = polygonDataOf(cl, obj);
    if (!query || !d->points) return 1;
    int32_t n = d->count;
    double best = 1.7976931348623157e308;
    for (int32_t i = 0; i < n; i++) {
        KxVECTOR a = d->points[i], b = d->points[(i + 1) % n], q;
        KxShapeToAbs(obj, &a);
        KxShapeToAbs(obj, &b);
        double t = 0;
        double dist = KxDistanceToLine(&a, &b, query, &q, &t);
        if (dist < best) {
            best = dist;
            if (param) {
                param[0] = (i + t) / n;
                param[1] = 0;
                param[2] = 0;
            }
            if (out) *out = q;
        }
    }
    return 1;
}

// ---- handles and faces ----

int64_t polygonEnumHandles(KxClass* cl, void* obj, KxMsgArgs args, bool drag) {
    KxShapeHandleWalk w;
    if (!KxShapeHandleBegin(obj, args, drag, &w)) return 1;
    if (drag && !KxShapeOriginHandle(w, obj)) return 0;
    PolygonData* d = polygonDataOf(cl, obj);
    int32_t total = d->points ? d->count + d->extraCount : 0;
    for (int32_t i = 0; i < total; i++)
        if (!KxShapeHandleCall(w, obj, d->points[i], i, KxHANDLE_POINT)) return 0;
    return 1;
}

int64_t polygonEnumFaces(KxClass* cl, void* obj, KxMsgArgs args) {
    KxShapeFaceWalk w;
    if (!KxShapeFaceBegin(obj, args, false, &w)) return 1;
    PolygonData* d = polygonDataOf(cl, obj);
    int32_t n = d->points ? d->count : 0;
    if (n == 0) return 1;
    auto* pts = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n) * sizeof(KxVECTOR), 0));
    if (!pts) return 1;
    for (int32_t i = 0; i < n; i++)
        KxMxTransform(&pts[i], &w.m, &d->points[i]);
    KxShapePolygon poly{n, pts};
    int64_t r = w.hook(w.data, obj, &poly, 0, KxHANDLE_FACE);
    KxFreeMem(pts);
    return r ? 1 : 0;
}

bool polygonEnsureSelection(PolygonData* d) {
    int32_t total = d->count + d->extraCount;
    if (d->selection || d->count == 0 || total <= 0) return d->selection != nullptr;
    d->selection = static_cast<uint8_t*>(KxAllocMem(uint64_t(total), 0));
    if (d->selection) memset(d->selection, 0, size_t(total));
    return d->selection != nullptr;
}

void polygonFaceWeight(PolygonData* d, uint8_t w) {
    d->faceSelected = w;
    if (d->selection) memset(d->selection, w, size_t(d->count));
}

int64_t polygonHandle(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    PolygonData* d = polygonDataOf(cl, obj);
    int32_t kind = int32_t(reinterpret_cast<intptr_t>(args));
    int32_t total = d->count + d->extraCount;
    bool face = kind == KxHANDLE_FACE;
    bool point = !face && p1 >= 0 && p1 < total;
    switch (method) {
    case KxPRIMM_SELECTHANDLE: {
        uint8_t w = uint8_t(p2 & 0xff);
        if (w == 0) w = 255;
        polygonEnsureSelection(d);
        if (face && p1 == 0) polygonFaceWeight(d, w);
        if (point && d->selection) d->selection[p1] = w;
        return polygonPtr(obj);
    }
    case KxPRIMM_UNSELECTHANDLE:
        if (face && p1 == 0) polygonFaceWeight(d, 0);
        if (point && d->selection) d->selection[p1] = 0;
        return polygonPtr(obj);
    case KxPRIMM_UNSELECTALLHANDLES:
        d->faceSelected = 0;
        if (d->selection) memset(d->selection, 0, size_t(total));
        return polygonPtr(obj);
    case KxPRIMM_TOGGLEHANDLE:
        polygonEnsureSelection(d);
        if (face && p1 == 0) polygonFaceWeight(d, d->faceSelected ? 0 : 255);
        if (point && d->selection) d->selection[p1] = d->selection[p1] ? 0 : 255;
        return polygonPtr(obj);
    default: // KxPRIMM_HANDLESELECTED
        if (face) return p1 == 0 ? d->faceSelected : 0;
        return point && d->selection ? d->selection[p1] : 0;
    }
}

// ---- point access and editing ----

void polygonEdited(void* obj) {
    polygonUpdate(obj);
}

int64_t polygonGetPoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    PolygonData* d = polygonDataOf(cl, obj);
    auto* out = reinterpret_cast<KxVECTOR*>(p1);
    int64_t i = int64_t(reinterpret_cast<intptr_t>(args));
    if (!out || !d->points || i < 0 || i >= d->count + d->extraCount) return 0;
    *out = d->points[i];
    KxShapeToAbs(obj, out);
    return polygonPtr(out);
}

int64_t polygonSetPoint(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    PolygonData* d = polygonDataOf(cl, obj);
    auto* p = static_cast<const KxVECTOR*>(args);
    if (!p || !d->points || p1 < 0 || p1 >= d->count + d->extraCount) return 0;
    KxShapePrepTyped(obj, KxPRIMA_Points, 10);
    KxVECTOR q = *p;
    KxShapeToObj(obj, &q);
    d->points[p1] = q;
    polygonEdited(obj);
    KxShapeChanged(obj, KxPRIMA_Points);
    return 1;
}

int64_t polygonLocal(KxClass* cl, void* obj, uint32_t method, int64_t p1, KxMsgArgs args) {
    PolygonData* d = polygonDataOf(cl, obj);
    auto* p = static_cast<KxVECTOR*>(args);
    if (!p || !d->points || p1 < 0 || p1 >= d->count + d->extraCount) return 0;
    if (method == KxPOLYGONM_GETPOINTLOCAL)
        *p = d->points[p1];
    else
        d->points[p1] = *p;
    return 1;
}

int64_t polygonAddPoint(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxPRIMM_ADDPOINT, p1, p2, args)) return 0;
    auto* p = static_cast<const KxVECTOR*>(args);
    if (!p) return 0;
    PolygonData* d = polygonDataOf(cl, obj);
    KxVECTOR q = *p;
    KxShapeToObj(obj, &q);
    KxFreeMem(d->selection);
    d->selection = nullptr;
    void* arr = d->points;
    if (KxArrInsert(&arr, d->count, &q, d->count + d->extraCount, int32_t(sizeof(KxVECTOR)))) {
        d->points = static_cast<KxVECTOR*>(arr);
        d->count++;
    }
    polygonEdited(obj);
    KxShapeReportOne(obj, KxPOLYGONA_Points, 0);
    return polygonPtr(obj);
}

int64_t polygonInsertPoint(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxPRIMM_INSERTPOINT, p1, p2, args)) return 0;
    auto* p = static_cast<const KxVECTOR*>(args);
    if (!p) return 0;
    PolygonData* d = polygonDataOf(cl, obj);
    KxFreeMem(d->selection);
    d->selection = nullptr;
    double param[3] = {0, 0, 0};
    KxSendMsgA3(obj, KxPRIMM_MAPTOPARAMSPACE, polygonPtr(p), 0, param);
    int32_t n = d->count;
    KxVECTOR q = *p;
    KxShapeToObj(obj, &q);
    int32_t at = 0;
    if (n > 0) {
        double k = std::floor(n * param[0]);
        if (!std::isfinite(k)) k = 0;
        int64_t ki = int64_t(std::fmod(k, double(n)));
        if (ki < 0) ki += n;
        at = int32_t((ki + 1) % n);
    }
    void* arr = d->points;
    if (!KxArrInsert(&arr, at, &q, n + d->extraCount, int32_t(sizeof(KxVECTOR)))) return 0;
    d->points = static_cast<KxVECTOR*>(arr);
    d->count++;
    polygonEdited(obj);
    KxTagItem list[] = {{KxPOLYGONA_Points, 0, 0}, {KxPRIMA_Points, 0, 0}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
    return 1;
}

int64_t polygonDeleteSelected(KxClass* cl, void* obj) {
    PolygonData* d = polygonDataOf(cl, obj);
    if (!d->selection || d->count == 0 || !d->points) return 1;
    int32_t total = d->count + d->extraCount;
    auto* flags = static_cast<uint8_t*>(KxAllocMem(uint64_t(total), 0));
    if (!flags) return 1;
    memset(flags, 0, size_t(total));
    memcpy(flags, d->selection, size_t(d->count)); // extra points are never deleted
    void* arr = d->points;
    int32_t removed = KxArrRemoveSelected(&arr, flags, total, int32_t(sizeof(KxVECTOR)));
    KxFreeMem(flags);
    d->points = static_cast<KxVECTOR*>(arr);
    if (removed > 0) {
        KxFreeMem(d->selection);
        d->selection = nullptr;
        d->count -= removed;
        polygonEdited(obj);
        KxTagItem list[] = {{KxPOLYGONA_Points, 0, 0}, {KxPOLYGONA_Count, 0, 0}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
    }
    return 1;
}

int64_t polygonDeleteIndex(KxClass* cl, void* obj, KxMsgArgs args) {
    PolygonData* d = polygonDataOf(cl, obj);
    int64_t i = int64_t(reinterpret_cast<intptr_t>(args));
    if (d->count == 0 || !d->points || i < 0 || i >= d->count) return polygonPtr(obj);
    int32_t total = d->count + d->extraCount;
    if (d->selection) {
        void* s = d->selection;
        if (KxArrRemove(&s, int32_t(i), total, 1)) d->selection = static_cast<uint8_t*>(s);
    }
    void* arr = d->points;
    if (!KxArrRemove(&arr, int32_t(i), total, int32_t(sizeof(KxVECTOR)))) return polygonPtr(obj);
    d->points = static_cast<KxVECTOR*>(arr);
    d->count--;
    polygonNotify(obj);
    KxInheritA3(cl, obj, KxPRIMM_DELPOINTBYINDEX, 0, 0, args);
    KxShapeUpdateWire(obj);
    KxShapeReportOne(obj, KxPOLYGONA_Points, 0);
    return polygonPtr(obj);
}

// ---- rendering ----

int64_t polygonRender(KxClass* cl, void* obj, int64_t p1) {
    void* engine = KxShapeEngine(p1);
    if (!engine)
        KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no render engine for polygon '%s'", polygonName(obj));
    PolygonData* d = polygonDataOf(cl, obj);
    int32_t n = d->points ? d->count : 0;
    auto* pts = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n > 0 ? n : 1) * sizeof(KxVECTOR), 0));
    if (!pts) return 0;
    for (int32_t i = 0; i < n; i++) {
        pts[i] = d->points[i];
        KxShapeToAbs(obj, &pts[i]);
    }
    int64_t r = KxSendMsg2(engine, KxFRM_CREATECOMPOUND, KxCLID_CPOLYGON, KxCPOLYA_Points, pts,
                           KxCPOLYA_Count, n, KxCPOLYA_OneSided, 0, KxTAG_END);
    KxFreeMem(pts);
    return r;
}

int64_t polygonMapping(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    uint32_t mapping = p2 ? uint32_t(p2) : KxCLID_FRMAPPAR;
    PolygonData* d = polygonDataOf(cl, obj);
    int32_t n = d->points ? d->count : 0;
    KxVECTOR a{1, 0, 0}, b{0, 1, 0}, z{0, 0, 1}, o{0, 0, 0};
    // Fewer than two points: the default axes.
    if (n >= 2) {
        const KxVECTOR* p = d->points;
        KxVECTOR ea = polygonMinus(p[1], p[0]);
        KxShapeToAbsL(obj, &ea);
        for (int32_t i = 0; i < n; i++) {
            KxVECTOR eb = polygonMinus(p[i], p[0]);
            KxShapeToAbsL(obj, &eb);
            KxVECTOR ez = polygonCross(ea, eb);
            if (polygonLength(ez) > polygonTiny) {
                VNorm(&ez);
                eb = polygonCross(ez, ea);
                double la = VNorm(&ea), lb = VNorm(&eb);
                if (la < 1e-12 || lb < 1e-12) VGetPerpVect(&ez, &ea, &eb);
                a = ea;
                b = eb;
                z = ez;
                break;
            }
        }
    }
    double amin = 0, amax = 0, bmin = 0, bmax = 0;
    if (n > 0) {
        o = d->points[0];
        KxShapeToAbs(obj, &o);
        amin = amax = polygonDot(o, a);
        bmin = bmax = polygonDot(o, b);
        for (int32_t i = 1; i < n; i++) {
            KxVECTOR q = d->points[i];
            KxShapeToAbs(obj, &q);
            double da = polygonDot(q, a), db = polygonDot(q, b);
            amin = da < amin ? da : amin;
            amax = da > amax ? da : amax;
            bmin = db < bmin ? db : bmin;
            bmax = db > bmax ? db : bmax;
        }
    }
    double oz = polygonDot(z, o);
    KxVECTOR centre{oz * z.x + amin * a.x + bmin * b.x, oz * z.y + amin * a.y + bmin * b.y,
                    oz * z.z + amin * a.z + bmin * b.z};
    KxVECTOR sa{(amax - amin) * a.x, (amax - amin) * a.y, (amax - amin) * a.z};
    KxVECTOR sb{(bmax - bmin) * b.x, (bmax - bmin) * b.y, (bmax - bmin) * b.z};
    KxTagItem tags[] = {{KxFRMPARA_Center, 0, polygonPtr(&centre)},
                        {KxFRMPARA_A, 0, polygonPtr(&sa)},
                        {KxFRMPARA_B, 0, polygonPtr(&sb)},
                        {KxFRMPARA_C, 0, polygonPtr(&z)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, polygonPtr(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, method, p1, int64_t(mapping), tags);
}

int64_t polygonTriangulateMessage(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* points = reinterpret_cast<const KxVECTOR*>(p2);
    int64_t n = KxTagVal(tags, KxPOLYGONA_Count, 0);
    auto* out = reinterpret_cast<KxPolygonTriangle*>(KxTagVal(tags, KxPOLYGONA_Triangles, 0));
    if (n < 3) return 0;
    if (!points || !out || p1 < 0 || n > 0x7fffffff || p1 > 0x7fffffff - n)
        KX_FAIL("kxpolygon", __LINE__, 0, "kxpolygon: no points or no room for the triangles of %lld points",
                static_cast<long long>(n));
    return KxPolygonTriangulate(int32_t(p1), points + p1, int32_t(n), out);
}

// ---- dispatcher ----

int64_t polygonDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, polygonInfo, polygonState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return polygonCreate(cl, obj, p1, p2, args);
    if (method == KxPOLYGONCM_TRIANGULATE) return polygonTriangulateMessage(p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, polygonTable, &handled);
    if (handled) return r;
    PolygonData* d = polygonDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE:
        KxFreeMem(d->selection);
        KxFreeMem(d->points);
        d->selection = nullptr;
        d->points = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return polygonSet(cl, obj, args);
    case KxRM_GET: return polygonGet(cl, obj, args);
    case KxRM_READ: return polygonRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return polygonWrite(cl, obj, p1, p2, args);
    case KxRM_TRANSFORM: return polygonTransform(cl, obj, p1, p2, args);
    case KxRM_COPY: return polygonCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return polygonAssign(cl, obj, p1, p2, args);
    case KxPRIMM_EVALUATE: return polygonEvaluate(cl, obj, p1, p2, args);
    case KxPRIMM_NORMAL: return polygonNormal(cl, obj, p1, args);
    case KxPRIMM_GETFACESPACE: return polygonFaceSpace(cl, obj, p1, p2, args);
    case KxPRIMM_ADDPOINT: return polygonAddPoint(cl, obj, p1, p2, args);
    case KxPRIMM_INSERTPOINT: return polygonInsertPoint(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMHANDLES: return polygonEnumHandles(cl, obj, args, false);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return polygonEnumHandles(cl, obj, args, true);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: return polygonHandle(cl, obj, method, p1, p2, args);
    case KxPRIMM_DELSELECTEDPOINTS: return polygonDeleteSelected(cl, obj);
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_BEGINRENDERSURFACE: return polygonRender(cl, obj, p1);
    case KxPRIMM_ENDRENDERSURFACE: return 1;
    case KxPRIMM_SETPOINT: return polygonSetPoint(cl, obj, p1, args);
    case KxPRIMM_GETPOINT: return polygonGetPoint(cl, obj, p1, args);
    case KxPRIMM_ENUMFACES:
    case KxPRIMM_ENUMFACESRECURSIVE: return polygonEnumFaces(cl, obj, args);
    case KxPRIMM_RENDERUVMAP:
    case KxPRIMM_RENDERCAUSTICSMAP: return polygonMapping(cl, obj, method, p1, p2, args);
    case KxPRIMM_COMPUTEBOUNDINGBOX: return polygonBox(cl, obj, args);
    case KxPRIMM_GETEDITSTRING:
        return KxShapeEditString(obj, (d->modes & POLYGON_POINTMODE) != 0,
                                 (d->modes & POLYGON_FACEMODE) != 0);
    case KxPRIMM_DELPOINTBYINDEX: return polygonDeleteIndex(cl, obj, args);
    case KxPRIMM_PROJECTTOU: return polygonClosest(cl, obj, p1, p2, args);
    case KxPRIMM_POINTISDELETABLE: {
        int64_t i = int64_t(reinterpret_cast<intptr_t>(args));
        return i >= 0 && i < d->count ? 1 : 0;
    }
    case KxPRIMM_GETFACEPOINTLOOP: return polygonFaceLoop(cl, obj, p1, p2, args);
    case KxPOLYGONM_SETPOINTLOCAL:
    case KxPOLYGONM_GETPOINTLOCAL: return polygonLocal(cl, obj, method, p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterPolygonClass(KxApp* app) {
    return KxShapeRegister(app, polygonInfo, polygonState);
}
