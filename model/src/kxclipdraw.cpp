// Clipped 3D lines and polylines for draw contexts that take 2D pixels: projected with the view camera,
// cut at the near and far planes and, beyond +-32000 pixels, at a circle that holds the whole view.
#include <cmath>
#include <cstdlib>

#include "kx/kxdcids.h"
#include "kx/kxdraw3d.h"
#include "kx/kxfiler.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"

namespace {
constexpr double clipLimit = 32000.0;
constexpr int32_t clipStackPoints = 500;

enum ClipState { clipVisible, clipNear, clipOutside };

struct ClipView {
    void* camera;
    void* dc;
    const KxMATRIX* matrix;
    double width, height, nearDist, farDist;
};

ClipView clipViewOf(void* camera, void* dc, const KxMATRIX* matrix) {
    ClipView v{camera, dc, matrix, 0, 0, 0, 0};
    int32_t w = 0, h = 0;
    KxGetAttrs(camera, KxVCA_Width, &w, KxVCA_Height, &h, KxVCA_MinClipDist, &v.nearDist, KxVCA_MaxClipDist,
               &v.farDist, KxTAG_END);
    v.width = w;
    v.height = h;
    return v;
}

struct ClipPoint {
    KxVECTOR p3; // 3D point (before the matrix)
    KxVECTOR s;  // projected point
};

struct ClipPixel {
    int32_t x, y;
};

bool clipWithinLimit(const KxVECTOR& s) {
    return std::fabs(s.x) <= clipLimit && std::fabs(s.y) <= clipLimit;
}

ClipState clipStateOf(const ClipView& v, const KxVECTOR& s) {
    if (s.z <= v.nearDist) return clipNear;
    if (clipWithinLimit(s) && s.z <= v.farDist) return clipVisible;
    return clipOutside;
}

ClipPixel clipPixelOf(const KxVECTOR& s) {
    return ClipPixel{int32_t(s.x), int32_t(s.y)};
}

KxVECTOR clipWorld(const ClipView& v, const KxVECTOR& p) {
    if (!v.matrix) return p;
    KxVECTOR t;
    KxMxTransform(&t, v.matrix, &p);
    return t;
}

// Crossing of a3-b3 with the plane at the given distance; the result's 3D point is already transformed.
ClipPoint clipCrossing(const ClipView& v, const KxVECTOR& a3, const KxVECTOR& b3, double distance) {
    KxVECTOR wa = clipWorld(v, a3), wb = clipWorld(v, b3);
    ClipPoint c{};
    KxTagItem tags[] = {{KxVCA_MinClipDist, 0, reinterpret_cast<intptr_t>(&distance)},
                        {KxVCA_ClipResult3D, 0, reinterpret_cast<intptr_t>(&c.p3)},
                        {KxVCA_ClipResult2D, 0, reinterpret_cast<intptr_t>(&c.s)},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(v.camera, KxVCM_CLIPLINEGENERAL, reinterpret_cast<intptr_t>(&wa), reinterpret_cast<intptr_t>(&wb),
                tags);
    return c;
}

// A crossing's 3D point is in world space: further crossings from it must not apply the matrix again.
ClipView clipWithoutMatrix(const ClipView& v) {
    ClipView plain = v;
    plain.matrix = nullptr;
    return plain;
}

bool clipCrossingVisible(const ClipView& v, const KxVECTOR& s) {
    return clipWithinLimit(s) && s.z <= v.farDist;
}

bool clipBothBeyondView(const ClipView& v, const KxVECTOR& a, const KxVECTOR& b) {
    return (a.x < 0 && b.x < 0) || (a.y < 0 && b.y < 0) || (a.x > v.width && b.x > v.width) ||
           (a.y > v.height && b.y > v.height);
}

// Roots of |o + s d|^2 = (W + H)^2 in x and y; false when there are none.
bool clipCircleRoots(const ClipView& v, const KxVECTOR& o, const KxVECTOR& d, double* s1, double* s2) {
    const double r = v.width + v.height;
    const double a = d.x * d.x + d.y * d.y;
    const double b = 2 * (o.x * d.x + o.y * d.y);
    const double c = o.x * o.x + o.y * o.y - r * r;
    if (a == 0) return false;
    const double disc = b * b - 4 * a * c;
    if (disc < 0) return false;
    const double root = std::sqrt(disc);
    *s1 = (-b - root) / (2 * a);
    *s2 = (-b + root) / (2 * a);
    return true;
}

KxVECTOR clipAlong(const KxVECTOR& o, const KxVECTOR& d, double s) {
    return KxVECTOR{o.x + s * d.x, o.y + s * d.y, o.z + s * d.z};
}

// From a drawable point vp toward op: the point where the drawing stops, or false.
bool clipToward(const ClipView& v, const ClipPoint& vp, const ClipPoint& op, ClipPixel* out) {
    if (v.farDist < op.s.z) {
        KxVECTOR wa = clipWorld(v, vp.p3), wb = clipWorld(v, op.p3), far{};
        if (KxSendMsgA3(v.camera, KxVCM_CLIPFARLINE, reinterpret_cast<intptr_t>(&wa), reinterpret_cast<intptr_t>(&wb),
                        &far) &&
            clipWithinLimit(far)) {
            *out = clipPixelOf(far);
            return true;
        }
    }
    if (clipBothBeyondView(v, vp.s, op.s)) return false;
    const KxVECTOR d{vp.s.x - op.s.x, vp.s.y - op.s.y, vp.s.z - op.s.z};
    double s1 = 0, s2 = 0;
    if (!clipCircleRoots(v, op.s, d, &s1, &s2)) return false;
    *out = clipPixelOf(clipAlong(op.s, d, s1));
    return true;
}

int64_t clipSend(const ClipView& v, const ClipPixel* pixels, int32_t count) {
    return KxSendMsgA3(v.dc, KxDCM_POLY, count, 0, const_cast<ClipPixel*>(pixels));
}

void clipPiece(const ClipView& v, ClipPixel a, ClipPixel b) {
    ClipPixel piece[2] = {a, b};
    clipSend(v, piece, 2);
}

// Both ends undrawable (outside, or beyond the far plane): at most one piece.
void clipBetween(const ClipView& v, ClipPoint p, ClipPoint q) {
    const bool pFar = p.s.z > v.farDist, qFar = q.s.z > v.farDist;
    if (pFar && qFar) return;
    const ClipView plain = clipWithoutMatrix(v);
    if (pFar) {
        ClipPoint c = clipCrossing(v, q.p3, p.p3, v.farDist);
        p = c;
        q.p3 = clipWorld(v, q.p3);
    } else if (qFar) {
        ClipPoint c = clipCrossing(v, p.p3, q.p3, v.farDist);
        q = c;
        p.p3 = clipWorld(v, p.p3);
    }
    const ClipView& used = (pFar || qFar) ? plain : v;
    if (clipBothBeyondView(used, p.s, q.s)) return;
    const bool pIn = clipWithinLimit(p.s), qIn = clipWithinLimit(q.s);
    ClipPixel end{};
    if (!pIn && !qIn) {
        const KxVECTOR d{p.s.x - q.s.x, p.s.y - q.s.y, p.s.z - q.s.z};
        double s1 = 0, s2 = 0;
        if (!clipCircleRoots(used, q.s, d, &s1, &s2) || s1 > 1 || s2 < 0) return;
        clipPiece(used, clipPixelOf(clipAlong(q.s, d, s1)), clipPixelOf(clipAlong(q.s, d, s2)));
    } else if (!pIn) {
        if (clipToward(used, q, p, &end)) clipPiece(used, clipPixelOf(q.s), end);
    } else if (!qIn) {
        if (clipToward(used, p, q, &end)) clipPiece(used, clipPixelOf(p.s), end);
    } else {
        clipPiece(used, clipPixelOf(p.s), clipPixelOf(q.s));
    }
}

void clipLine(const ClipView& v, const ClipPoint& a, const ClipPoint& b) {
    const ClipState sa = clipStateOf(v, a.s), sb = clipStateOf(v, b.s);
    ClipPixel end{};
    if (sa == clipVisible && sb == clipVisible) {
        clipPiece(v, clipPixelOf(a.s), clipPixelOf(b.s));
        return;
    }
    if (sa == clipVisible && sb == clipOutside) {
        if (clipToward(v, a, b, &end)) clipPiece(v, clipPixelOf(a.s), end);
        return;
    }
    if (sa == clipOutside && sb == clipVisible) {
        if (clipToward(v, b, a, &end)) clipPiece(v, end, clipPixelOf(b.s));
        return;
    }
    if (sa == clipOutside && sb == clipOutside) {
        clipBetween(v, a, b);
        return;
    }
    if (sa == clipNear && sb == clipNear) return;
    // One end behind the near plane: work with the crossing N, in world space.
    const ClipPoint n = clipCrossing(v, a.p3, b.p3, v.nearDist);
    const ClipView plain = clipWithoutMatrix(v);
    const bool nVisible = clipCrossingVisible(v, n.s);
    const bool aNear = sa == clipNear;
    ClipPoint other = aNear ? b : a;
    other.p3 = clipWorld(v, other.p3);
    const ClipState so = aNear ? sb : sa;
    if (so == clipVisible) {
        ClipPixel cut{};
        if (nVisible)
            cut = clipPixelOf(n.s);
        else if (!clipToward(plain, other, n, &cut))
            return;
        if (aNear)
            clipPiece(v, cut, clipPixelOf(b.s));
        else
            clipPiece(v, clipPixelOf(a.s), cut);
        return;
    }
    if (nVisible) {
        if (clipToward(plain, n, other, &end)) clipPiece(v, end, clipPixelOf(n.s));
        return;
    }
    if (aNear)
        clipBetween(plain, n, other);
    else
        clipBetween(plain, other, n);
}

// The run of a polyline being drawn: points sent together as one KxDCM_POLY.
struct ClipRun {
    ClipPixel* points;
    int32_t count;
    void add(ClipPixel p) { points[count++] = p; }
    void flush(const ClipView& v) {
        if (count > 0) clipSend(v, points, count);
        count = 0;
    }
};

void clipPolyStep(const ClipView& v, const ClipPoint& p, const ClipPoint& q, ClipRun* run) {
    const ClipState sp = clipStateOf(v, p.s), sq = clipStateOf(v, q.s);
    ClipPixel cut{};
    if (sp == clipVisible && sq == clipVisible) {
        run->add(clipPixelOf(q.s));
        return;
    }
    if (sp == clipVisible && sq == clipOutside) {
        if (clipToward(v, p, q, &cut)) run->add(cut);
        run->flush(v);
        return;
    }
    if (sp == clipOutside && sq == clipVisible) {
        run->count = 0;
        if (clipToward(v, q, p, &cut)) run->add(cut);
        run->add(clipPixelOf(q.s));
        return;
    }
    if (sp == clipOutside && sq == clipOutside) {
        clipBetween(v, p, q);
        return;
    }
    if (sp == clipNear && sq == clipNear) return;
    const ClipPoint n = clipCrossing(v, p.p3, q.p3, v.nearDist);
    const ClipView plain = clipWithoutMatrix(v);
    const bool nVisible = clipCrossingVisible(v, n.s);
    const bool pNear = sp == clipNear;
    ClipPoint other = pNear ? q : p;
    other.p3 = clipWorld(v, other.p3);
    const ClipState so = pNear ? sq : sp;
    if (so == clipVisible) {
        const bool cutFound = nVisible ? (cut = clipPixelOf(n.s), true) : clipToward(plain, other, n, &cut);
        if (pNear) {
            run->count = 0;
            if (cutFound) run->add(cut);
            run->add(clipPixelOf(q.s));
        } else {
            if (cutFound) run->add(cut);
            run->flush(v);
        }
        return;
    }
    if (nVisible) {
        if (clipToward(plain, n, other, &cut)) clipPiece(v, cut, clipPixelOf(n.s));
        return;
    }
    if (pNear)
        clipBetween(plain, n, other);
    else
        clipBetween(plain, other, n);
}

// Walks a polyline whose vertex i is given by at(i); the run buffer holds count + 1 points.
template <class At> void clipPolyline(const ClipView& v, int32_t count, int32_t closed, At at) {
    if (count <= 0) return;
    ClipPixel stackRun[clipStackPoints + 1];
    ClipPixel* buffer = stackRun;
    if (count > clipStackPoints) {
        buffer = static_cast<ClipPixel*>(KxAllocMem(sizeof(ClipPixel) * (uint64_t(count) + 1), 0));
        if (!buffer) {
            buffer = stackRun;
            count = clipStackPoints;
        }
    }
    ClipRun run{buffer, 0};
    ClipPoint first = at(0);
    if (clipStateOf(v, first.s) == clipVisible) run.add(clipPixelOf(first.s));
    ClipPoint previous = first;
    for (int32_t i = 1; i < count; i++) {
        ClipPoint q = at(i);
        clipPolyStep(v, previous, q, &run);
        previous = q;
    }
    if (run.count > 1) run.flush(v);
    if (closed && count > 1) clipLine(v, previous, first);
    if (buffer != stackRun) KxFreeMem(buffer);
}

void clipProject(void* camera, const KxVECTOR* points, KxVECTOR* results, int32_t count, const KxMATRIX* matrix) {
    KxVCArgs a{};
    a.points = const_cast<KxVECTOR*>(points);
    a.results = results;
    a.matrix = const_cast<KxMATRIX*>(matrix);
    a.count = count;
    KxSendMsgA3(camera, count == 1 ? KxVCM_DO3DTO2DANDSIGN : KxVCM_DO3DTO2DANDSIGNARRAY, 0, 0, &a);
}

bool clipReady(void* camera, void* dc) {
    return camera && dc;
}
} // namespace

KX_API int32_t KxDrawContextIs3D(void* dc) {
    const int64_t mode = KxSendMsgA3(dc, KxDCM_GETDRAWMODE, 0, 0, nullptr);
    if (mode == 1 || mode == 4) return 0;
    return (KxSendMsgA3(dc, KxDCM_GETOPTIONS, 0, 0, nullptr) & 4) ? 1 : 0;
}

KX_API void KxClipDraw3DLineProjected(void* camera, void* dc, const KxVECTOR* a, const KxVECTOR* b,
                                      const KxVECTOR* projectedA, const KxVECTOR* projectedB,
                                      const KxMATRIX* matrix) {
    if (!clipReady(camera, dc) || !a || !b || !projectedA || !projectedB) return;
    const ClipView v = clipViewOf(camera, dc, matrix);
    clipLine(v, ClipPoint{*a, *projectedA}, ClipPoint{*b, *projectedB});
}

KX_API void KxClipDraw3DLine(void* camera, void* dc, const KxVECTOR* a, const KxVECTOR* b, const KxMATRIX* matrix) {
    if (!clipReady(camera, dc) || !a || !b) return;
    KxVECTOR sa{}, sb{};
    clipProject(camera, a, &sa, 1, matrix);
    clipProject(camera, b, &sb, 1, matrix);
    KxClipDraw3DLineProjected(camera, dc, a, b, &sa, &sb, matrix);
}

KX_API void KxClipDraw3DPolyProjected(void* camera, void* dc, const KxVECTOR* points, const KxVECTOR* projected,
                                      int32_t count, int32_t closed, const KxMATRIX* matrix) {
    if (!clipReady(camera, dc) || !points || !projected) return;
    const ClipView v = clipViewOf(camera, dc, matrix);
    clipPolyline(v, count, closed, [&](int32_t i) { return ClipPoint{points[i], projected[i]}; });
}

KX_API void KxClipDraw3DIndexPolyProjected(void* camera, void* dc, const KxVECTOR* points,
                                           const KxVECTOR* projected, int32_t count, const int32_t* index,
                                           int32_t closed, const KxMATRIX* matrix) {
    if (!clipReady(camera, dc) || !points || !projected || !index) return;
    const ClipView v = clipViewOf(camera, dc, matrix);
    clipPolyline(v, count, closed,
                 [&](int32_t i) { return ClipPoint{points[index[i]], projected[index[i]]}; });
}

KX_API void KxClipDraw3DPolyPointers(void* camera, void* dc, const KxVECTOR* const* points,
                                     const KxVECTOR* const* projected, int32_t count, int32_t closed,
                                     const KxMATRIX* matrix) {
    if (!clipReady(camera, dc) || !points || !projected) return;
    const ClipView v = clipViewOf(camera, dc, matrix);
    clipPolyline(v, count, closed, [&](int32_t i) { return ClipPoint{*points[i], *projected[i]}; });
}

KX_API void KxClipDraw3DPoly(void* camera, void* dc, const KxVECTOR* points, int32_t count, int32_t closed,
                             const KxMATRIX* matrix) {
    if (!clipReady(camera, dc) || !points || count <= 0) return;
    KxVECTOR stackProjected[clipStackPoints];
    KxVECTOR* projected = stackProjected;
    if (count > clipStackPoints) {
        projected = static_cast<KxVECTOR*>(KxAllocMem(sizeof(KxVECTOR) * uint64_t(count), 0));
        if (!projected) {
            projected = stackProjected;
            count = clipStackPoints;
        }
    }
    clipProject(camera, points, projected, count, matrix);
    KxClipDraw3DPolyProjected(camera, dc, points, projected, count, closed, matrix);
    if (projected != stackProjected) KxFreeMem(projected);
}

KX_API int64_t KxDrw3dPoly(void* camera, void* dc, const KxVECTOR* points, int32_t count) {
    if (count <= 0 || !dc || !points) return 0;
    if (KxDrawContextIs3D(dc)) return KxSendMsgA3(dc, KxDCM_POLY3D, count, 0, const_cast<KxVECTOR*>(points));
    KxClipDraw3DPoly(camera, dc, points, count, 0, nullptr);
    return 0;
}

KX_API int64_t KxDrw3dSymmetricGrid(void* camera, void* dc, const KxVECTOR* points, int32_t count) {
    int64_t answer = 0;
    for (int32_t k = 0; k + 1 < count; k += 2)
        answer = KxDrw3dPoly(camera, dc, points + k, 2);
    return answer;
}
