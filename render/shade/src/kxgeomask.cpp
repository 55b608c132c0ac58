// Geometry, mask and list routines: cone axes, intersections, mask outlines, Bézier halving, axis ordering
// and two small list toolkits.
#include <cmath>
#include <cstring>
#include <utility>

#include "kx/kxgeomask.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"

namespace {
constexpr double geoPi = 3.1415926536;
constexpr double geoTwoPi = 6.2831853072;

inline KxVECTOR geoAdd(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KxVECTOR geoSub(const KxVECTOR& a, const KxVECTOR& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR geoMul(const KxVECTOR& a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
inline double geoDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KxVECTOR geoUnit(KxVECTOR v) {
    VNorm(&v);
    return v;
}

// Edge direction of the cone at angle t (unnormalised before unit()).
KxVECTOR geoEdge(const KxVECTOR& a, const KxVECTOR& b, const KxVECTOR& w, double t) {
    return geoUnit(geoAdd(geoAdd(geoMul(a, std::cos(t)), geoMul(b, std::sin(t))), w));
}

// The angle whose edge has the smallest (or, with largest, the largest) dot product with x.
double geoSearch(const KxVECTOR& a, const KxVECTOR& b, const KxVECTOR& w, const KxVECTOR& x, bool largest) {
    double bestT = 0;
    double best = geoDot(geoEdge(a, b, w, 0), x);
    auto consider = [&](double t) {
        double v = geoDot(geoEdge(a, b, w, t), x);
        if (largest ? v > best : v < best) {
            best = v;
            bestT = t;
        }
    };
    consider(geoPi);
    consider(geoPi / 2);
    consider(-geoPi / 2);
    for (int32_t k = 1; k <= 19; k++) {
        double s = k * geoPi / 40;
        consider(s);
        consider(geoPi - s);
        consider(-s);
        consider(geoPi + s);
    }
    double start = bestT - geoPi / 40 + geoPi / 1000;
    for (int32_t i = 0; i < 49; i++)
        consider(start + i * geoPi / 1000);
    return bestT;
}

double geoCosine(const KxVECTOR& a, const KxVECTOR& b) {
    double la = std::sqrt(geoDot(a, a)), lb = std::sqrt(geoDot(b, b));
    return la == 0 || lb == 0 ? 0 : geoDot(a, b) / (la * lb);
}

KxVECTOR geoOrt(const KxVECTOR& a, const KxVECTOR& b) {
    KxVECTOR r;
    VOrt(&r, &a, &b);
    return r;
}

template <int32_t Dim>
void geoHalve(const double* points, double* left, double* right, double* work, int32_t n, int32_t s) {
    if (!points || !left || !right || n <= 0) return;
    int32_t stride = s * Dim;
    auto copy = [](double* dst, const double* src) { memcpy(dst, src, Dim * sizeof(double)); };
    copy(left, points);
    copy(right + (n - 1) * stride, points + (n - 1) * stride);
    const double* prev = points;
    int32_t prevStride = stride;
    double* row = work;
    for (int32_t i = 1; i < n; i++) {
        for (int32_t j = 0; j < n - i; j++)
            for (int32_t c = 0; c < Dim; c++)
                row[j * Dim + c] = 0.5 * (prev[j * prevStride + c] + prev[(j + 1) * prevStride + c]);
        copy(left + i * stride, row);
        copy(right + (n - 1 - i) * stride, row + (n - i - 1) * Dim);
        prev = row;
        prevStride = Dim;
        row += (n - i) * Dim;
    }
}

void geoMakePositive(double& v) {
    if (v < 0) v = -v;
}

int32_t geoByNormal(int32_t tn) {
    switch (tn) {
    case 1: return 32;
    case 2: return 16;
    case 4: return 8;
    default: return 64;
    }
}
} // namespace

KX_API void KxConeAxes(KxVECTOR* e1, KxVECTOR* e2, KxVECTOR* z, const KxVECTOR* a, const KxVECTOR* b,
                       const KxVECTOR* w) {
    if (!e1 || !e2 || !z || !a || !b || !w) return;
    KxOrthSys2(e1, e2, a, b);
    double k1 = geoCosine(*w, *e1), k2 = geoCosine(*w, *e2);
    if (std::fabs(k1) < 1e-4 && std::fabs(k2) < 1e-4) {
        *z = *w;
        return;
    }
    double l1 = std::sqrt(geoDot(*e1, *e1)), l2 = std::sqrt(geoDot(*e2, *e2));
    KxVECTOR t;
    if ((l1 == 0 && l2 == 0) || std::fabs(l1 - l2) / (l1 + l2) < 1e-4) {
        KxVECTOR n;
        VCross(&n, e1, e2);
        t = geoMul(geoUnit(geoOrt(*w, n)), l1);
        KxVECTOR zz = geoUnit(geoAdd(*w, t));
        t = geoUnit(geoSub(*w, t));
        *z = zz;
    } else if (std::fabs(k2) < 1e-4) {
        t = geoUnit(geoAdd(*e1, *w));
        *z = geoUnit(geoSub(*w, *e1));
    } else if (std::fabs(k1) < 1e-4) {
        t = geoUnit(geoAdd(*e2, *w));
        *z = geoUnit(geoSub(*w, *e2));
    } else {
        *z = geoEdge(*a, *b, *w, geoSearch(*a, *b, *w, *w, false));
        *e2 = geoEdge(*a, *b, *w, geoSearch(*a, *b, *w, *z, false));
        *z = geoEdge(*a, *b, *w, geoSearch(*a, *b, *w, *e2, false));
        t = *e2;
    }
    *z = geoUnit(geoAdd(*z, t));
    double t1 = geoSearch(*a, *b, *w, *z, false);
    double t2 = geoSearch(*a, *b, *w, *z, true);
    KxVECTOR v1 = geoEdge(*a, *b, *w, t1);
    double e = geoDot(v1, *z);
    *e1 = geoMul(geoUnit(geoSub(v1, geoMul(*z, e))), std::sqrt(1 - e * e) / e);
    KxVECTOR v2 = geoEdge(*a, *b, *w, t2);
    double h = geoDot(v2, *z);
    v2 = geoSub(v2, geoMul(*z, h));
    *e2 = geoMul(geoUnit(geoOrt(v2, *e1)), std::sqrt(1 - h * h) / h);
}

KX_API int32_t KxLinePlaneHitAll(KxVECTOR* hit, const KxVECTOR* p, const KxVECTOR* d, const KxVECTOR* q,
                                 const KxVECTOR* n) {
    double x = geoDot(*d, *n);
    if (std::fabs(x) <= 1e-8) return 0;
    *hit = geoAdd(*p, geoMul(*d, geoDot(geoSub(*q, *p), *n) / x));
    return 1;
}

KX_API int32_t KxCoTest(const KxVECTOR* a, const KxVECTOR* b) {
    return std::fabs(geoDot(geoUnit(*a), geoUnit(*b))) + 1e-4 > 1 ? 1 : 0;
}

KX_API void KxBoxMask(const KxVECTOR* k, const KxVECTOR* l1, const KxVECTOR* l2, const KxVECTOR* l3,
                      KxVECTOR* out) {
    out[0] = *k;
    out[1] = geoAdd(*k, *l1);
    out[2] = geoAdd(out[1], *l2);
    out[3] = geoAdd(*k, *l2);
    out[4] = geoAdd(*k, *l3);
    out[5] = geoAdd(out[4], *l1);
    out[6] = geoAdd(out[5], *l2);
    out[7] = geoAdd(out[4], *l2);
}

KX_API void KxBoxMidMask(const KxVECTOR* m, const KxVECTOR* h1, const KxVECTOR* h2, const KxVECTOR* h3,
                         KxVECTOR* out) {
    KxVECTOR k = geoSub(geoSub(geoSub(*m, *h1), *h2), *h3);
    KxVECTOR l1 = geoMul(*h1, 2), l2 = geoMul(*h2, 2), l3 = geoMul(*h3, 2);
    KxBoxMask(&k, &l1, &l2, &l3, out);
}

KX_API void KxRectMidMask(const KxVECTOR* m, const KxVECTOR* h1, const KxVECTOR* h2, KxVECTOR* out) {
    out[0] = geoSub(geoSub(*m, *h1), *h2);
    out[1] = geoAdd(geoSub(*m, *h1), *h2);
    out[2] = geoAdd(geoAdd(*m, *h1), *h2);
    out[3] = geoSub(geoAdd(*m, *h1), *h2);
}

KX_API void KxRectangleMask(const KxVECTOR* k, const KxVECTOR* l1, const KxVECTOR* l2, KxVECTOR* out) {
    out[0] = *k;
    out[1] = geoAdd(*k, *l1);
    out[2] = geoAdd(out[1], *l2);
    out[3] = geoAdd(*k, *l2);
}

KX_API void KxSectorMask(const KxVECTOR* m, const KxVECTOR* x, const KxVECTOR* y, double a0, double a1,
                         int32_t n, KxVECTOR* out) {
    if (n < 2 || !out) return;
    double k = 1 / std::cos(geoPi / (n - 1)) + 0.001;
    double span = a1 - a0;
    if (span < 0) span += geoTwoPi;
    double step = span / (n - 1);
    for (int32_t i = 0; i < n; i++) {
        double t = a0 + i * step;
        out[i] = geoAdd(geoAdd(*m, geoMul(*x, std::cos(t) * k)), geoMul(*y, std::sin(t) * k));
    }
}

KX_API void KxEllipseMask(const KxVECTOR* m, const KxVECTOR* x, const KxVECTOR* y, int32_t n, KxVECTOR* out) {
    if (n < 1 || !out) return;
    double k = 1 / std::cos(geoPi / n) + 0.001;
    for (int32_t i = 0; i < n; i++) {
        double t = geoTwoPi * i / n;
        out[i] = geoAdd(geoAdd(*m, geoMul(*x, std::cos(t) * k)), geoMul(*y, std::sin(t) * k));
    }
}

KX_API int32_t KxComputeSectorData(const KxVECTOR* x, const KxVECTOR* y, const KxVECTOR* v, double a0,
                                   double a1, KxVECTOR* e0, KxVECTOR* q0, KxVECTOR* e1, KxVECTOR* q1) {
    AngleToVec(e0, x, y, a0);
    AngleToVec(e1, x, y, a1);
    KxVECTOR n, w = *v;
    VCross(&n, x, y);
    if (geoDot(n, *v) < 0) w = geoMul(w, -1);
    VCross(q0, &w, e0);
    VCross(q1, e1, &w);
    int32_t answer = geoDot(*e0, *e1) < -0.99999999 ? 0 : geoDot(*q0, *e1) > 0 ? 1 : 2;
    *q0 = geoMul(*q0, -1);
    *q1 = geoMul(*q1, -1);
    VNorm(q0);
    VNorm(q1);
    return answer;
}

KX_API int32_t KxProcessSector(const KxVECTOR* n, const KxVECTOR* e0, const KxVECTOR* e1, KxVECTOR* q0,
                               KxVECTOR* q1) {
    VCross(q0, n, e0);
    VCross(q1, e1, n);
    if (geoDot(*e0, *e1) < -0.99999999) return 0;
    if (geoDot(*q0, *e1) > 0) return 1;
    *q0 = geoMul(*q0, -1);
    *q1 = geoMul(*q1, -1);
    return 2;
}

KX_API void KxRatBezC_Subdivide(const double* points, double* left, double* right, double* work, int32_t n,
                                int32_t s) {
    geoHalve<4>(points, left, right, work, n, s);
}

KX_API void KxRatBezC_UVSubdivide(const double* points, double* left, double* right, double* work, int32_t n,
                                  int32_t s) {
    geoHalve<3>(points, left, right, work, n, s);
}

KX_API int32_t KxOptimizeCSys(KxVECTOR* v1, KxVECTOR* v2, KxVECTOR* v3, double* d1, double* d2, double* d3) {
    int32_t t1 = KxFindVecType(v1), t2 = KxFindVecType(v2), t3 = KxFindVecType(v3);
    if (t2 == 1) {
        std::swap(*v1, *v2);
        std::swap(t1, t2);
        std::swap(*d1, *d2);
    } else if (t3 == 1) {
        std::swap(*v1, *v3);
        std::swap(t1, t3);
        std::swap(*d1, *d3);
    }
    if (t3 == 2) {
        std::swap(*v2, *v3);
        std::swap(t2, t3);
        std::swap(*d2, *d3);
    }
    if (t1 == 1) {
        geoMakePositive(v1->x);
        if (t2 != 2) return 1;
        geoMakePositive(v2->y);
        geoMakePositive(v3->z);
        return 8;
    }
    if (t2 == 2) {
        geoMakePositive(v2->y);
        return 2;
    }
    if (t3 == 4) {
        geoMakePositive(v3->z);
        return 4;
    }
    return 64;
}

KX_API int32_t KxOptimize2V(KxVECTOR* v1, KxVECTOR* v2, double* d1, double* d2) {
    KxVECTOR n;
    VCross(&n, v1, v2);
    int32_t tn = KxFindVecType(&n);
    int32_t t1 = KxFindVecType(v1), t2 = KxFindVecType(v2);
    if (t1 == 2 || t2 == 1 || (t2 == 4 && t1 != 1)) {
        std::swap(*v1, *v2);
        std::swap(t1, t2);
        std::swap(*d1, *d2);
    }
    int32_t flags = 0;
    if (t1 == 1) {
        geoMakePositive(v1->x);
        flags = 1;
    } else if (t1 == 4) {
        geoMakePositive(v1->z);
        flags = 4;
    }
    if (t2 == 2) {
        geoMakePositive(v2->y);
        flags |= 2;
    } else if (t2 == 4) {
        geoMakePositive(v2->z);
        flags |= 4;
    }
    return flags ? flags : geoByNormal(tn);
}

KX_API int32_t KxOptimize2VNoSwap(KxVECTOR* v1, KxVECTOR* v2) {
    KxVECTOR n;
    VCross(&n, v1, v2);
    int32_t flags = 0;
    if (KxFindVecType(v1) == 1 && v1->x > 0) flags |= 1;
    if (KxFindVecType(v2) == 2 && v2->y > 0) flags |= 2;
    return flags ? flags : geoByNormal(KxFindVecType(&n));
}

KX_API KxSLNode* KxAllocSLNode(KxAllocator* alloc, int64_t value, int32_t size) {
    if (size < int32_t(sizeof(KxSLNode))) size = int32_t(sizeof(KxSLNode));
    auto* node = static_cast<KxSLNode*>(alloc ? alloc->alloc(alloc->userData, uint64_t(size), 0, alloc)
                                              : KxAllocMem(uint64_t(size), 0));
    if (!node) return nullptr;
    node->next = nullptr;
    node->value = value;
    return node;
}

KX_API KxSLNode* KxSLAddHead(KxSLNode** list, KxSLNode* node) {
    KxSLNode* old = *list;
    node->next = old;
    *list = node;
    return old;
}

KX_API void KxSLAddTail(KxSLNode** list, KxSLNode* node) {
    node->next = nullptr;
    KxSLNode** at = list;
    while (*at)
        at = &(*at)->next;
    *at = node;
}

KX_API void KxSLConcat(KxSLNode** list, KxSLNode* first) {
    KxSLNode** at = list;
    while (*at)
        at = &(*at)->next;
    *at = first;
}

KX_API KxSLNode* KxSLRemove(KxSLNode** list, KxSLNode* node) {
    for (KxSLNode** at = list; *at; at = &(*at)->next) {
        if (*at != node) continue;
        *at = node->next;
        return node->next;
    }
    return nullptr;
}

KX_API int32_t KxCopyList(KxList* source, KxList* destination) {
    if (!destination) return 0;
    KxNewList(destination);
    if (!source || !source->head) return 1;
    for (KxNode* n = source->head; n->succ; n = n->succ) {
        void* copy = reinterpret_cast<void*>(KxSendMsgA3(n, KxRM_COPY, 0, 0, nullptr));
        if (!copy) return 0;
        KxAddTail(destination, copy);
    }
    return 1;
}

KX_API void KxEmptyList(KxList* list) {
    if (!list || !list->head) return;
    while (void* obj = KxRemHead(list))
        KxObjectDelete(obj);
}
