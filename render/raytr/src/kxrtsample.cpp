// kxrtsample: adaptive image sampling of the ray tracer: block tests, edge searches, pixel coverage.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxvecops.h"
#include "kxrtimage.h"
#include "kxrtint.h"
#include "kxrtshade.h"

namespace {

inline double* smpValue(uint8_t** row, int32_t channel, int32_t column, int32_t size) {
    return reinterpret_cast<double*>(row[channel] + int64_t(column) * size);
}

// Scratch row of the quadrant subdivision at level d (1 to 5): five rows each, after the edge rows.
inline uint8_t** smpLevelRow(KxPictTracer* t, int32_t d, int32_t k) {
    int32_t index = 5 * d + k;
    if (index >= KxPICT_TEMPSAMPLES) index = KxPICT_TEMPSAMPLES - 1;
    return t->image.tempData[index];
}

inline uint8_t** smpCornerRow(KxPictTracer* t, int32_t y) {
    return t->image.cornerData[y - t->image.currentRow];
}

inline uint8_t* smpEdge(uint8_t** edges, KxPictTracer* t, int32_t y, int32_t x) {
    return &edges[y - t->image.currentRow][x];
}

int32_t smpTrace(KxPictTracer* t, const KxVECTOR* v) {
    if (t->image.traceEye) return t->image.traceEye(t, v);
    return KxPictTraceEyeRay(t, v);
}

void smpCopyValue(KxPictTracer* t, uint8_t** dst, int32_t cd, uint8_t** src, int32_t cs) {
    for (int32_t i = 0; i < t->image.channelCount; i++) {
        int32_t size = t->image.channels[i].valueSize;
        memcpy(dst[i] + int64_t(cd) * size, src[i] + int64_t(cs) * size, size_t(size));
    }
}

void smpClearPixel(KxPictTracer* t, uint8_t** pixel, int32_t column, const KxPictCell& tl) {
    // Filter 0 starts from nothing, minimum and maximum from the top-left corner.
    for (int32_t i = 0; i < t->image.channelCount; i++) {
        const KxPictOutputChannel& c = t->image.channels[i];
        uint8_t* dst = pixel[i] + int64_t(column) * c.valueSize;
        if (c.filter == 0)
            memset(dst, 0, size_t(c.valueSize));
        else
            memcpy(dst, tl.row[i] + int64_t(tl.column) * c.valueSize, size_t(c.valueSize));
    }
}

// Starts the pixel as weight * TL (filter 0) or TL (filters 1 and 2).
void smpWeightedPixel(KxPictTracer* t, uint8_t** pixel, int32_t column, const KxPictCell& tl, double w) {
    for (int32_t i = 0; i < t->image.channelCount; i++) {
        const KxPictOutputChannel& c = t->image.channels[i];
        uint8_t* dst = pixel[i] + int64_t(column) * c.valueSize;
        const uint8_t* src = tl.row[i] + int64_t(tl.column) * c.valueSize;
        memcpy(dst, src, size_t(c.valueSize));
        if (c.filter != 0) continue;
        auto* d = reinterpret_cast<double*>(dst);
        for (int32_t k = 0; k < c.components; k++)
            d[k] *= w;
    }
}

inline int32_t smpDiffer(KxPictTracer* t, const KxPictCell& a, const KxPictCell& b, double threshold) {
    return KxPictSamplesDiffer(t, a.row, a.column, b.row, b.column, threshold);
}

void smpCornerPixel(KxPictTracer* t, int32_t x, int32_t y, KxVECTOR* point) {
    KxPictCornerPoint(t, x, y, point);
}

int32_t smpSearchEdge(KxPictTracer* t, int32_t d, KxVECTOR point, int32_t plus, uint8_t** startRow,
                      int32_t startCol, uint8_t** targetRow, int32_t targetCol, bool alongU) {
    int32_t result = 256 >> d;
    if (d > t->aaDepth) return result;
    if (d > 7 || d >= KxPICT_TEMPSAMPLES) return result;
    int32_t sign = plus ? 0 : 1;
    if (alongU) {
        point = kxv::Add(point, t->subU[d][sign]);
        t->eyeRay->gridX += t->subW[d][sign];
    } else {
        point = kxv::Add(point, t->subV[d][sign]);
        t->eyeRay->gridY += t->subH[d][sign];
    }
    uint8_t** row = t->image.tempData[d];
    KxPictStoreSample(t, row, 0, smpTrace(t, &point));
    if (KxPictSamplesDiffer(t, row, 0, targetRow, targetCol, t->aaTrigger))
        return result + smpSearchEdge(t, d + 1, point, plus, row, 0, targetRow, targetCol, alongU);
    return result - smpSearchEdge(t, d + 1, point, !plus, row, 0, startRow, startCol, alongU);
}

} // namespace

KX_API int32_t KxPictSamplesDiffer(KxPictTracer* t, uint8_t** a, int32_t ca, uint8_t** b, int32_t cb,
                                   double threshold) {
    for (int32_t i = 0; i < t->image.channelCount; i++) {
        const KxPictOutputChannel& c = t->image.channels[i];
        if (!c.compare) continue;
        const double* va = smpValue(a, i, ca, c.valueSize);
        const double* vb = smpValue(b, i, cb, c.valueSize);
        for (int32_t k = 0; k < c.components; k++)
            if (threshold <= std::fabs(va[k] - vb[k])) return 1;
    }
    return 0;
}

KX_API void KxPictStoreSample(KxPictTracer* t, uint8_t** row, int32_t column, int32_t hit) {
    uint8_t** sources = hit ? t->image.primarySource : t->image.accumSource;
    for (int32_t i = 0; i < t->image.channelCount; i++) {
        const KxPictOutputChannel& c = t->image.channels[i];
        uint8_t* dst = row[i] + int64_t(column) * c.valueSize;
        if (sources[i])
            memcpy(dst, sources[i], size_t(c.valueSize));
        else
            memset(dst, 0, size_t(c.valueSize));
        if (!hit || !c.colorSource) continue;
        auto* d = reinterpret_cast<double*>(dst);
        for (int32_t k = 0; k < c.components; k++)
            if (d[k] > 1.0) d[k] = 1.0;
    }
}

KX_API void KxPictAccumulate(KxPictTracer* t, double w, uint8_t** src, int32_t cs, uint8_t** pixel,
                             int32_t cp) {
    for (int32_t i = 0; i < t->image.channelCount; i++) {
        const KxPictOutputChannel& c = t->image.channels[i];
        const double* s = smpValue(src, i, cs, c.valueSize);
        double* p = smpValue(pixel, i, cp, c.valueSize);
        for (int32_t k = 0; k < c.components; k++) {
            switch (c.filter) {
            case 1: p[k] = std::fmin(p[k], s[k]); break;
            case 2: p[k] = std::fmax(p[k], s[k]); break;
            default: p[k] += w * s[k]; break;
            }
        }
    }
}

KX_API void KxPictSamplePoint(KxPictTracer* t, double u, double v, uint8_t** row) {
    t->eyeRay->gridX = u;
    t->eyeRay->gridY = v;
    KxVECTOR p = kxv::Add(kxv::Add(kxv::Scale(u, t->hor), kxv::Scale(v, t->ver)), t->rayBase);
    KxPictStoreSample(t, row, 0, smpTrace(t, &p));
}

KX_API int32_t KxPictSearchEdgeU(KxPictTracer* t, int32_t depth, KxVECTOR* point, int32_t plus,
                                 uint8_t** startRow, int32_t startCol, uint8_t** targetRow,
                                 int32_t targetCol) {
    return smpSearchEdge(t, depth, *point, plus, startRow, startCol, targetRow, targetCol, true);
}

KX_API int32_t KxPictSearchEdgeV(KxPictTracer* t, int32_t depth, KxVECTOR* point, int32_t plus,
                                 uint8_t** startRow, int32_t startCol, uint8_t** targetRow,
                                 int32_t targetCol) {
    return smpSearchEdge(t, depth, *point, plus, startRow, startCol, targetRow, targetCol, false);
}

KX_API void KxPictSubdividePixel(KxPictTracer* t, int32_t depth, double ua, double va, double ub, double vb,
                                 const KxPictCell* corners, uint8_t** pixel, int32_t column) {
    KxPictCell P = corners[0], Q = corners[1], R = corners[2], S = corners[3];
    double trigger = t->aaTrigger;
    for (;;) {
        depth++;
        double side = std::ldexp(1.0, -depth);
        double o = side * side;
        if (depth >= t->aaDepth || depth > 5) {
            for (const KxPictCell* c : {&P, &Q, &R, &S})
                KxPictAccumulate(t, o, c->row, c->column, pixel, column);
            return;
        }
        double um = (ua + ub) * 0.5, vm = (va + vb) * 0.5;
        KxPictCell T{smpLevelRow(t, depth, 0), 0}, L{smpLevelRow(t, depth, 1), 0},
            M{smpLevelRow(t, depth, 2), 0}, Rt{smpLevelRow(t, depth, 3), 0}, Bm{smpLevelRow(t, depth, 4), 0};
        KxPictSamplePoint(t, um, va, T.row);
        KxPictSamplePoint(t, ua, vm, L.row);
        KxPictSamplePoint(t, um, vm, M.row);
        KxPictSamplePoint(t, ub, vm, Rt.row);
        KxPictSamplePoint(t, um, vb, Bm.row);
        int32_t tm = smpDiffer(t, T, M, trigger), lm = smpDiffer(t, L, M, trigger);
        int32_t rm = smpDiffer(t, Rt, M, trigger), bm = smpDiffer(t, Bm, M, trigger);
        if (smpDiffer(t, P, T, trigger) || lm || smpDiffer(t, P, L, trigger) || tm) {
            KxPictCell q[4] = {P, T, L, M};
            KxPictSubdividePixel(t, depth, ua, va, um, vm, q, pixel, column);
        } else {
            KxPictAccumulate(t, o, P.row, P.column, pixel, column);
        }
        if (smpDiffer(t, T, Q, trigger) || rm || tm || smpDiffer(t, Q, Rt, trigger)) {
            KxPictCell q[4] = {T, Q, M, Rt};
            KxPictSubdividePixel(t, depth, um, va, ub, vm, q, pixel, column);
        } else {
            KxPictAccumulate(t, o, T.row, T.column, pixel, column);
        }
        if (lm || smpDiffer(t, R, Bm, trigger) || smpDiffer(t, L, R, trigger) || bm) {
            KxPictCell q[4] = {L, M, R, Bm};
            KxPictSubdividePixel(t, depth, ua, vm, um, vb, q, pixel, column);
        } else {
            KxPictAccumulate(t, o, L.row, L.column, pixel, column);
        }
        if (!(rm || smpDiffer(t, Bm, S, trigger) || bm || smpDiffer(t, Rt, S, trigger))) {
            KxPictAccumulate(t, o, M.row, M.column, pixel, column);
            return;
        }
        // The last quarter goes on as the square of this level.
        P = M;
        Q = Rt;
        R = Bm;
        ua = um;
        va = vm;
    }
}

KX_API void KxPictSamplePixel(KxPictTracer* t, int32_t x, int32_t y) {
    KxPictImage& im = t->image;
    uint8_t** pixel = im.pixelData[y - im.currentRow];
    KxPictCell TL{smpCornerRow(t, y), x}, TR{smpCornerRow(t, y), x + 1};
    KxPictCell BL{smpCornerRow(t, y + 1), x}, BR{smpCornerRow(t, y + 1), x + 1};
    if (t->aaDepth == 0) {
        smpCopyValue(t, pixel, x, TL.row, TL.column);
        return;
    }
    uint8_t* below = smpEdge(im.hEdges, t, y + 1, x);
    uint8_t* right = smpEdge(im.vEdges, t, y, x + 1);
    int32_t top = *smpEdge(im.hEdges, t, y, x);
    int32_t left = *smpEdge(im.vEdges, t, y, x);
    int32_t bottomDiff = smpDiffer(t, BL, BR, t->aaTrigger);
    int32_t rightDiff = smpDiffer(t, TR, BR, t->aaTrigger);
    int32_t n = (top != 0) + (left != 0) + bottomDiff + rightDiff;
    if (n == 0) {
        *below = 0;
        *right = 0;
        smpCopyValue(t, pixel, x, TL.row, TL.column);
        return;
    }
    if (im.subColumns != 0) {
        *below = bottomDiff ? 128 : 0;
        *right = rightDiff ? 128 : 0;
        smpWeightedPixel(t, pixel, x, TL, im.subWeight);
        uint8_t** scratch = im.tempData[0];
        for (int32_t j = 0; j < im.subRows; j++)
            for (int32_t i = 0; i < im.subColumns; i++) {
                if (i == 0 && j == 0) continue;
                KxVECTOR p;
                KxPictPixelRayPoint(t, x, y, &p, i, j);
                KxPictStoreSample(t, scratch, 0, smpTrace(t, &p));
                KxPictAccumulate(t, im.subWeight, scratch, 0, pixel, x);
            }
        return;
    }
    if (n != 2) {
        *below = bottomDiff ? 128 : 0;
        *right = rightDiff ? 128 : 0;
        smpClearPixel(t, pixel, x, TL);
        double pw = t->pixelWidth, ph = t->pixelHeight, bx = t->box[0], by = t->box[1];
        KxPictCell c[4] = {TL, TR, BL, BR};
        KxPictSubdividePixel(t, 0, x * pw + bx, y * ph + by, (x + 1) * pw + bx, (y + 1) * ph + by, c, pixel,
                             x);
        return;
    }
    // Analytic coverage: the crossings of the two sides, measured from BR.
    int32_t v = 0, u = 0;
    KxVECTOR start;
    if (bottomDiff) {
        smpCornerPixel(t, x + 1, y + 1, &start);
        v = KxPictSearchEdgeU(t, 1, &start, 0, BR.row, BR.column, BL.row, BL.column);
    }
    *below = uint8_t(v);
    if (rightDiff) {
        smpCornerPixel(t, x + 1, y + 1, &start);
        u = KxPictSearchEdgeV(t, 1, &start, 0, BR.row, BR.column, TR.row, TR.column);
    }
    *right = uint8_t(u);
    int32_t w, a;
    KxPictCell K;
    if (v != 0 && top != 0) {
        w = v + top;
        K = BL;
    } else if (v != 0 && left != 0) {
        a = ((256 - v) * left) >> 8;
        w = 512 - a;
        K = BL;
    } else if (v != 0) {
        w = (u * v) >> 8;
        K = BL;
    } else if (top != 0 && left != 0) {
        a = ((256 - left) * (256 - top)) >> 8;
        w = 512 - a;
        K = TL;
    } else if (top != 0) {
        a = ((256 - u) * top) >> 8;
        w = 512 - a;
        K = TR;
    } else {
        w = u + left;
        K = TR;
    }
    a = 512 - w;
    for (int32_t i = 0; i < im.channelCount; i++) {
        const KxPictOutputChannel& c = im.channels[i];
        double* p = smpValue(pixel, i, x, c.valueSize);
        const double* kv = smpValue(K.row, i, K.column, c.valueSize);
        const double* bv = smpValue(BR.row, i, BR.column, c.valueSize);
        for (int32_t k = 0; k < c.components; k++) {
            switch (c.filter) {
            case 1: p[k] = std::fmin(bv[k], kv[k]); break;
            case 2: p[k] = std::fmax(bv[k], kv[k]); break;
            default: p[k] = (a * kv[k] + w * bv[k]) / 512.0; break;
            }
        }
    }
}

KX_API void KxPictSampleBlock(KxPictTracer* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    KxPictImage& im = t->image;
    for (;;) {
        int32_t xm = (x0 + x1) >> 1, ym = (y0 + y1) >> 1;
        if (xm == x0 && ym == y0) {
            KxPictSamplePixel(t, x0, y0);
            return;
        }
        double limit = t->aaLimit;
        uint8_t** r0 = smpCornerRow(t, y0);
        uint8_t** r1 = smpCornerRow(t, y1);
        bool differ =
            KxPictSamplesDiffer(t, r0, x0, r0, x1, limit) || KxPictSamplesDiffer(t, r1, x0, r1, x1, limit) ||
            KxPictSamplesDiffer(t, r0, x0, r1, x0, limit) || KxPictSamplesDiffer(t, r0, x1, r1, x1, limit);
        if (!differ) break;
        if (ym == y0) {
            KxPictSampleCorner(t, xm, y1);
            KxPictSampleBlock(t, x0, y0, xm, y1);
            x0 = xm;
        } else if (xm == x0) {
            KxPictSampleCorner(t, x1, ym);
            KxPictSampleBlock(t, x0, y0, x1, ym);
            y0 = ym;
        } else {
            KxPictSampleCorner(t, xm, ym);
            KxPictSampleCorner(t, xm, y1);
            KxPictSampleCorner(t, x1, ym);
            KxPictSampleBlock(t, x0, y0, xm, ym);
            KxPictSampleBlock(t, xm, y0, x1, ym);
            KxPictSampleBlock(t, x0, ym, xm, y1);
            x0 = xm;
            y0 = ym;
        }
    }
    // Fill the uniform block.
    uint8_t** r0 = smpCornerRow(t, y0);
    uint8_t** r1 = smpCornerRow(t, y1);
    if (t->interpolateUnderSamples) {
        double dy = double(y1 - y0), dx = double(x1 - x0);
        for (int32_t l = 1; l <= y1 - y0; l++) {
            uint8_t** row = smpCornerRow(t, y0 + l);
            double s = l / dy;
            for (int32_t k = 1; k <= x1 - x0; k++) {
                double tt = k / dx;
                for (int32_t i = 0; i < im.channelCount; i++) {
                    const KxPictOutputChannel& c = im.channels[i];
                    double* d = smpValue(row, i, x0 + k, c.valueSize);
                    const double* a0 = smpValue(r0, i, x0, c.valueSize);
                    const double* a1 = smpValue(r0, i, x1, c.valueSize);
                    const double* b0 = smpValue(r1, i, x0, c.valueSize);
                    const double* b1 = smpValue(r1, i, x1, c.valueSize);
                    for (int32_t j = 0; j < c.components; j++)
                        d[j] =
                            ((1 - tt) * b0[j] + tt * b1[j]) * s + ((1 - tt) * a0[j] + tt * a1[j]) * (1 - s);
                }
            }
        }
        for (int32_t y = y0; y < y1; y++) {
            *smpEdge(im.vEdges, t, y, x1) = 0;
            uint8_t** corners = smpCornerRow(t, y);
            for (int32_t x = x0; x < x1; x++)
                smpCopyValue(t, im.pixelData[y - im.currentRow], x, corners, x);
        }
    } else {
        for (int32_t y = y0 + 1; y <= y1; y++) {
            uint8_t** row = smpCornerRow(t, y);
            for (int32_t x = x0 + 1; x <= x1; x++)
                if (x != x1 || y != y1) smpCopyValue(t, row, x, r0, x0);
        }
        for (int32_t y = y0; y < y1; y++) {
            *smpEdge(im.vEdges, t, y, x1) = 0;
            for (int32_t x = x0; x < x1; x++)
                smpCopyValue(t, im.pixelData[y - im.currentRow], x, r0, x0);
        }
    }
    for (int32_t x = x0; x < x1; x++)
        *smpEdge(im.hEdges, t, y1, x) = 0;
}
