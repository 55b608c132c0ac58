// Triangulation of a planar point loop by ear clipping, with a fan for what is left when no ear is found.
#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxd.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kxpolygonint.h"

namespace {

constexpr double polytriTiny = 2.2250738585072014e-308;

inline KxVECTOR polytriMinus(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR polytriCross(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double polytriDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Whether corner d (next e, previous f) turns the way of the face and spans an area.
bool polytriConvex(const KxVECTOR& d, const KxVECTOR& e, const KxVECTOR& f, const KxVECTOR& m) {
    KxVECTOR c = polytriCross(polytriMinus(e, d), polytriMinus(f, d));
    double len = std::sqrt(polytriDot(c, c));
    if (len < 1e-8) return false;
    return polytriDot(c, m) / len >= polytriTiny;
}

void polytriWrite(KxPolygonTriangle* t, int32_t base, const KxVECTOR* normals, int32_t d, int32_t e,
                  int32_t f) {
    t->index[0] = d + base;
    t->index[1] = e + base;
    t->index[2] = f + base;
    t->normal[0] = normals[d];
    t->normal[1] = normals[e];
    t->normal[2] = normals[f];
}

} // namespace

int32_t KxPolygonTriangulate(int32_t base, const KxVECTOR* points, int32_t n, KxPolygonTriangle* out) {
    if (n < 3 || !points || !out) return 0;
    auto* p = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n) * sizeof(KxVECTOR), 0));
    auto* normals = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(n) * sizeof(KxVECTOR), 0));
    auto* list = static_cast<int32_t*>(KxAllocMem(uint64_t(n) * sizeof(int32_t), 0));
    auto* reflex = static_cast<uint8_t*>(KxAllocMem(uint64_t(n), 0));
    if (!p || !normals || !list || !reflex) {
        KxFreeMem(p);
        KxFreeMem(normals);
        KxFreeMem(list);
        KxFreeMem(reflex);
        return 0;
    }
    memcpy(p, points, size_t(n) * sizeof(KxVECTOR));
    KxVECTOR m{0, 0, 0};
    KxFaceNormal(&m, n, p);

    for (int32_t i = 0; i < n; i++) {
        const KxVECTOR& a = p[i];
        KxVECTOR k = polytriCross(polytriMinus(p[(i + 1) % n], a), polytriMinus(p[(i + n - 1) % n], a));
        double len = std::sqrt(polytriDot(k, k));
        if (len > 1e-8) {
            k = KxVECTOR{k.x / len, k.y / len, k.z / len};
            if (polytriDot(m, k) < -1e-8) k = KxVECTOR{-k.x, -k.y, -k.z};
            normals[i] = k;
        } else {
            normals[i] = m;
        }
        list[i] = i;
    }
    // Only a corner that is not convex can lie inside an ear of a simple loop.
    int32_t reflexCount = 0;
    for (int32_t i = 0; i < n; i++) {
        reflex[i] = polytriConvex(p[i], p[(i + 1) % n], p[(i + n - 1) % n], m) ? 0 : 1;
        reflexCount += reflex[i];
    }

    int32_t written = 0, count = n;
    bool progress = true;
    while (count >= 3 && progress) {
        progress = false;
        for (int32_t w = 0; w < count && count >= 3;) {
            int32_t d = list[w], e = list[(w + 1) % count], f = list[(w - 1 + count) % count];
            const KxVECTOR &pd = p[d], &pe = p[e], &pf = p[f];
            bool ear = !reflex[d];
            if (ear && reflexCount > 0) {
                KxVECTOR ed = polytriMinus(pe, pd), fe = polytriMinus(pf, pe), df = polytriMinus(pd, pf);
                for (int32_t k = 0; k < count && ear; k++) {
                    int32_t q = list[k];
                    if (!reflex[q] || q == d || q == e || q == f) continue;
                    const KxVECTOR& pq = p[q];
                    KxVECTOR qd = polytriMinus(pq, pd), qe = polytriMinus(pq, pe), qf = polytriMinus(pq, pf);
                    if (polytriDot(qd, qd) < polytriTiny || polytriDot(qe, qe) < polytriTiny ||
                        polytriDot(qf, qf) < polytriTiny)
                        continue;
                    KxVECTOR c1 = polytriCross(ed, qd), c2 = polytriCross(fe, qe), c3 = polytriCross(df, qf);
                    if (polytriDot(c1, c2) > 0 && polytriDot(c1, c3) > 0) ear = false;
                }
            }
            if (!ear) {
                w++;
                continue;
            }
            polytriWrite(&out[written++], base, normals, d, e, f);
            memmove(&list[w], &list[w + 1], size_t(count - w - 1) * sizeof(int32_t));
            count--;
            progress = true;
            if (count < 3) break;
            // The neighbours of the cut corner have new neighbours of their own.
            int32_t wn = w % count, wp = (w - 1 + count) % count;
            for (int32_t pos : {wn, wp}) {
                int32_t c = list[pos];
                uint8_t now =
                    polytriConvex(p[c], p[list[(pos + 1) % count]], p[list[(pos - 1 + count) % count]], m)
                        ? 0
                        : 1;
                reflexCount += int32_t(now) - int32_t(reflex[c]);
                reflex[c] = now;
            }
            w++;
        }
    }
    while (count > 2) {
        polytriWrite(&out[written++], base, normals, list[0], list[1], list[count - 1]);
        memmove(&list[0], &list[1], size_t(count - 1) * sizeof(int32_t));
        count--;
    }
    KxFreeMem(p);
    KxFreeMem(normals);
    KxFreeMem(list);
    KxFreeMem(reflex);
    return written;
}
