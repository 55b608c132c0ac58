// kxv2line: a polygon or polyline in a plane, tested by crossing parity in that plane; a prism
// without limit along the plane's main normal axis.
#include <cstring>

#include "kxstreamarr.h"
#include "kxvpolyint.h"

namespace {

struct V2lineData {
    KxVECTOR* points;
    double* slopes;
    KxVECTOR normal;
    int32_t count;
    int32_t stored; // points copied at creation: the arrays' size
    uint8_t flags;  // bit 0: a trim copy, the arrays belong to another object
    uint8_t invert;
    uint8_t plane; // 1 xy (s = x, t = y), 2 yz (s = z, t = y), 3 xz (s = z, t = x)
    uint8_t closed;
};

KxClass* v2lineClass = nullptr;

inline V2lineData* v2lineDataOf(void* obj) {
    return kxVolData<V2lineData>(v2lineClass, obj);
}

void* v2lineAlloc(int64_t allocator, uint64_t size) {
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    return a ? a->alloc(a->userData, size, 0, a) : KxAllocMem(size, 0);
}
void v2lineFree(int64_t allocator, void* mem, uint64_t size) {
    if (!mem) return;
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    if (!a)
        KxFreeMem(mem);
    else if (a->free)
        a->free(a->userData, mem, size);
}

// Plane coordinates (s, t) of a point.
inline void v2linePlane(const V2lineData* d, const KxVECTOR& p, double* s, double* t) {
    switch (d->plane) {
    case 2: *s = p.z; *t = p.y; break;
    case 3: *s = p.z; *t = p.x; break;
    default: *s = p.x; *t = p.y; break;
    }
}

void v2lineDerive(V2lineData* d) {
    double ax = std::fabs(d->normal.x), ay = std::fabs(d->normal.y), az = std::fabs(d->normal.z);
    // The largest component; ties go to the later axis.
    int axis = ax > ay ? 0 : 1;
    if (az >= (axis == 0 ? ax : ay)) axis = 2;
    d->plane = axis == 2 ? 1 : axis == 0 ? 2 : 3;
    // Edge i runs from point i to the next point of the figure in use (the closing edge back to 0).
    for (int32_t i = 0; i < d->count; i++) {
        double as, at, bs, bt;
        v2linePlane(d, d->points[i], &as, &at);
        v2linePlane(d, d->points[(i + 1) % d->count], &bs, &bt);
        if (bs != as) d->slopes[i] = (bt - at) / (bs - as);
    }
}

// Crossings of the edge from point a to point b (slope index a) with the ray from (s, t) up in t,
// with the vertex rule at a (prev the vertex before a).
int32_t v2lineEdge(const V2lineData* d, int32_t prev, int32_t a, int32_t b, double s, double t) {
    double ps, pt, as, at, bs, bt;
    v2linePlane(d, d->points[prev], &ps, &pt);
    v2linePlane(d, d->points[a], &as, &at);
    v2linePlane(d, d->points[b], &bs, &bt);
    int32_t n = 0;
    if ((as < s && s < bs) || (bs < s && s < as)) {
        if (at >= t && bt >= t)
            n++;
        else if (at >= t || bt >= t)
            n += t < at + d->slopes[a] * (s - as) ? 1 : 0;
    }
    if (s == as && at > t) {
        double before = as - ps, after = bs - as;
        if ((before > 0 && after > 0) || (before < 0 && after < 0)) n++;
    }
    return n;
}

bool v2lineInside(const V2lineData* d, const KxVECTOR& p) {
    int32_t n = d->count;
    if (n < (d->closed ? 1 : 2)) return false;
    double s, t;
    v2linePlane(d, p, &s, &t);
    int32_t crossings = 0;
    if (d->closed) crossings += v2lineEdge(d, n >= 2 ? n - 2 : 0, n - 1, 0, s, t);
    for (int32_t i = 0; i + 1 < n; i++) crossings += v2lineEdge(d, i == 0 ? n - 1 : i - 1, i, i + 1, s, t);
    return crossings & 1;
}

int64_t v2lineCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    V2lineData* d = v2lineDataOf(created);
    *d = V2lineData{};
    d->closed = 1;
    auto* tags = static_cast<KxTagItem*>(args);
    auto* points = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxV2LA_Points, 0));
    int64_t count = KxTagVal(tags, KxV2LA_Count, 0);
    int64_t orientation = KxTagVal(tags, KxV2LA_Orientation, 0);
    auto* normal = reinterpret_cast<KxVECTOR*>(KxTagVal(tags, KxV2LA_Normal, 0));
    if (count < 0 || count > INT32_MAX / 24) count = 0;
    // No further than an array read from a stream; corners given twice are not trusted.
    if (kxTagGivenTwice(tags, KxV2LA_Points)) points = nullptr;
    count = kxStreamArrayLimit(points, count);
    if (points && count > 0) {
        d->points = static_cast<KxVECTOR*>(v2lineAlloc(p1, uint64_t(count) * sizeof(KxVECTOR)));
        d->slopes = static_cast<double*>(v2lineAlloc(p1, uint64_t(count) * sizeof(double)));
        if (!d->points || !d->slopes) {
            v2lineFree(p1, d->points, uint64_t(count) * sizeof(KxVECTOR));
            v2lineFree(p1, d->slopes, uint64_t(count) * sizeof(double));
            d->points = nullptr;
            d->slopes = nullptr;
            kxVolDeleteWith(created, p1); // made with the allocator: released through it
            return 0;
        }
        std::memcpy(d->points, points, uint64_t(count) * sizeof(KxVECTOR));
        std::memset(d->slopes, 0, uint64_t(count) * sizeof(double));
        d->stored = int32_t(count);
    }
    d->count = d->stored;
    d->invert = KxTagVal(tags, KxFROA_Invert, 0) != 0;
    d->closed = KxTagVal(tags, KxV2LA_Closed, 1) != 0;
    static const KxVECTOR axes[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    if (orientation >= 1 && orientation <= 3) {
        d->normal = axes[orientation - 1];
        if (normal) *normal = d->normal;
    } else if (normal) {
        d->normal = *normal;
    }
    v2lineDerive(d);
    return reinterpret_cast<intptr_t>(created);
}

int64_t v2lineSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    V2lineData* d = v2lineDataOf(obj);
    bool get = method == KxRM_GET;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<int32_t*>(item->value);
        switch (item->tag) {
        case KxFROA_Invert:
            if (!get) d->invert = item->value != 0;
            else if (out) *out = d->invert;
            continue;
        case KxV2LA_Count:
            // The arrays keep the size creation gave them: a larger count is limited to it.
            if (get) {
                if (out) *out = d->count;
                continue;
            }
            d->count = item->value < 0 ? 0 : item->value > d->stored ? d->stored : int32_t(item->value);
            v2lineDerive(d); // the closing edge of the shorter figure needs its own slope
            continue;
        case KxV2LA_Closed:
            if (!get) d->closed = item->value != 0;
            else if (out) *out = d->closed;
            continue;
        case KxV2LA_Points:
            if (get && item->value) *reinterpret_cast<KxVECTOR**>(item->value) = d->points;
            continue;
        case KxV2LA_Orientation:
            if (get && out) *out = d->plane;
            continue;
        case KxV2LA_Normal:
            if (get) kxVolGiveVector(item, d->normal);
            continue;
        default:
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t v2lineCopy(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    V2lineData* d = v2lineDataOf(copy);
    if (method == KxFROM_TRIMCOPY) {
        d->flags |= 1;
        return reinterpret_cast<intptr_t>(copy);
    }
    const V2lineData* src = v2lineDataOf(obj);
    d->flags &= uint8_t(~1);
    d->points = nullptr;
    d->slopes = nullptr;
    if (src->stored > 0) {
        d->points = static_cast<KxVECTOR*>(v2lineAlloc(p1, uint64_t(src->stored) * sizeof(KxVECTOR)));
        d->slopes = static_cast<double*>(v2lineAlloc(p1, uint64_t(src->stored) * sizeof(double)));
        if (!d->points || !d->slopes) {
            kxVolDeleteWith(copy, p1);
            return 0;
        }
        std::memcpy(d->points, src->points, uint64_t(src->stored) * sizeof(KxVECTOR));
        std::memcpy(d->slopes, src->slopes, uint64_t(src->stored) * sizeof(double));
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t v2lineBBox(void* obj, int64_t p1, KxMsgArgs args) {
    const V2lineData* d = v2lineDataOf(obj);
    if (d->count < 1 || !p1 || !args) return 0;
    double smin = 0, smax = 0, tmin = 0, tmax = 0;
    for (int32_t i = 0; i < d->count; i++) {
        double s, t;
        v2linePlane(d, d->points[i], &s, &t);
        if (i == 0 || s < smin) smin = s;
        if (i == 0 || s > smax) smax = s;
        if (i == 0 || t < tmin) tmin = t;
        if (i == 0 || t > tmax) tmax = t;
    }
    auto* lo = reinterpret_cast<KxVECTOR*>(p1);
    auto* hi = static_cast<KxVECTOR*>(args);
    switch (d->plane) {
    case 2: *lo = {0, tmin, smin}; *hi = {0, tmax, smax}; return 6;
    case 3: *lo = {tmin, 0, smin}; *hi = {tmax, 0, smax}; return 5;
    default:
        *lo = {smin, d->closed ? tmin : 0, 0};
        *hi = {smax, tmax, 0};
        return 3;
    }
}

int64_t v2lineStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item ? item->tag : 0) {
    case KxV2LA_Points: {
        if (!write) return kxStreamReadArray(p1, p2, item, 3);
        int64_t count = p2 ? KxTagVal(reinterpret_cast<KxTagItem*>(p2), KxV2LA_Count, 0) : 0;
        bool twice = kxTagGivenTwice(reinterpret_cast<KxTagItem*>(p2), KxV2LA_Points);
        if (count < 0 || !item->value || twice) count = 0;
        count = kxStreamArrayLimit(reinterpret_cast<const void*>(item->value), count);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, count, item);
    }
    case KxV2LA_Normal: return kxVolVectorTag(method, p1, p2, item);
    case KxV2LA_Count:
    case KxV2LA_Orientation:
    case KxV2LA_Closed:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, write ? KxFRBOCM_WRITELONGTAG : KxFRBOCM_READLONGTAG, p1,
                                write ? 0 : p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t v2lineDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return v2lineCreate(cl, obj, p1, p2, args);
    if (method == KxFRBOCM_WRITETAG || method == KxFRBOCM_READTAG) return v2lineStream(cl, obj, method, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    V2lineData* d = v2lineDataOf(obj);
    switch (method) {
    case KxRM_DELETE:
        if (!(d->flags & 1)) {
            v2lineFree(p1, d->points, uint64_t(d->stored) * sizeof(KxVECTOR));
            v2lineFree(p1, d->slopes, uint64_t(d->stored) * sizeof(double));
        }
        d->points = nullptr;
        d->slopes = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return v2lineSetGet(cl, obj, method, args);
    case KxRM_COPY:
    case KxFROM_TRIMCOPY: return v2lineCopy(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM:
        if (d->flags & 1 || !args) return 1;
        for (int32_t i = 0; i < d->stored; i++) KxMxFTransform(&d->points[i], static_cast<const KxMATRIX*>(args));
        KxMxFTransformL(&d->normal, static_cast<const KxMATRIX*>(args));
        v2lineDerive(d);
        return 1;
    case KxFROM_ISINSIDE: {
        if (!args) return 0;
        const auto* p = static_cast<const KxVECTOR*>(args);
        bool in = !kxVolHasNaN(p) && v2lineInside(d, *p);
        return in != (d->invert != 0) ? 1 : 0;
    }
    case KxFROM_BBOX: return v2lineBBox(obj, p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterVolume2DLineClass(KxApp* app) {
    if (v2lineClass && KxClassFind(KxCLID_VOL2DLINE) == v2lineClass) return 1;
    if (!KxRegisterFrObjectClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FROBJECT), KxCLID_VOL2DLINE, v2lineDispatcher,
                                kxVolOwnSize<V2lineData>(), KxRCA_Name, "kxv2line", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    v2lineClass = cl;
    return 1;
}
