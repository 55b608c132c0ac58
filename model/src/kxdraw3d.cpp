// Screen-sized marks at 3D positions: pixels, 8-pixel crosses, text and fixed elements (polylines of pixel
// offsets that keep their size whatever the zoom).
#include <algorithm>
#include <cmath>

#include "kx/kxdcids.h"
#include "kx/kxdraw3d.h"
#include "kx/kxfiler.h"
#include "kx/kxoops.h"

namespace {
constexpr double markLimit = 32000.0;
constexpr int32_t markBatch = 500;
constexpr int32_t markChunk = 100;
constexpr int32_t markAnchorLimit = 10000;

struct MarkClip {
    double nearDist = 0, farDist = 0;
};

MarkClip markClipOf(void* camera) {
    MarkClip c;
    KxGetAttrs(camera, KxVCA_MinClipDist, &c.nearDist, KxVCA_MaxClipDist, &c.farDist, KxTAG_END);
    return c;
}

bool markVisible(const MarkClip& c, const KxVECTOR& s) {
    return s.z > c.nearDist && std::fabs(s.x) <= markLimit && std::fabs(s.y) <= markLimit && s.z <= c.farDist;
}

int64_t markProject(void* camera, const KxVECTOR* points, KxVECTOR* results, int32_t count, const KxMATRIX* m) {
    KxVCArgs a{};
    a.points = const_cast<KxVECTOR*>(points);
    a.results = results;
    a.matrix = const_cast<KxMATRIX*>(m);
    a.count = count;
    return KxSendMsgA3(camera, count == 1 ? KxVCM_DO3DTO2DANDSIGN : KxVCM_DO3DTO2DANDSIGNARRAY, 0, 0, &a);
}

bool markOptions3D(void* dc) {
    return (KxSendMsgA3(dc, KxDCM_GETOPTIONS, 0, 0, nullptr) & 4) != 0;
}

// The two diagonals of a cross at s, truncated toward zero.
void markDiagonals(const KxVECTOR& s, int32_t out[2][4]) {
    const int32_t x0 = int32_t(s.x - 4), x1 = int32_t(s.x + 4), y0 = int32_t(s.y - 4), y1 = int32_t(s.y + 4);
    const int32_t d[2][4] = {{x0, y0, x1, y1}, {x0, y1, x1, y0}};
    std::copy(&d[0][0], &d[0][0] + 8, &out[0][0]);
}

// Chunks of at most 100 points, each starting where the last ended, while the start is in the polyline.
template <class Draw> void markChunks(int32_t n, Draw draw) {
    for (int32_t start = 0; start < n; start += markChunk - 1)
        draw(start, std::min(markChunk, n - start));
}
} // namespace

KX_API void KxClipDraw3DPoints(void* camera, void* dc, const KxVECTOR* points, int32_t count,
                               const KxMATRIX* matrix) {
    if (!camera || !dc || !points) return;
    const MarkClip c = markClipOf(camera);
    KxVECTOR projected[markBatch];
    int32_t kept[markBatch * 2];
    for (int32_t done = 0; done < count; done += markBatch) {
        const int32_t n = std::min(markBatch, count - done);
        markProject(camera, points + done, projected, n, matrix);
        int32_t k = 0;
        for (int32_t i = 0; i < n; i++) {
            if (!markVisible(c, projected[i])) continue;
            kept[2 * k] = int32_t(projected[i].x);
            kept[2 * k + 1] = int32_t(projected[i].y);
            k++;
        }
        if (k > 0) KxSendMsgA3(dc, KxDCM_POINT, k, 0, kept);
    }
}

KX_API int64_t KxDrw3dPoints(void* camera, void* dc, const KxVECTOR* points, int32_t count) {
    if (!dc || !points) return 0;
    if (KxDrawContextIs3D(dc)) return KxSendMsgA3(dc, KxDCM_POINTS3D, count, 0, const_cast<KxVECTOR*>(points));
    KxClipDraw3DPoints(camera, dc, points, count, nullptr);
    return 0;
}

KX_API int64_t KxDrw3dCrosses(void* camera, void* dc, const KxVECTOR* points, int32_t count) {
    if (!camera || !dc || !points) return 0;
    const bool is3D = markOptions3D(dc);
    const MarkClip c = markClipOf(camera);
    KxVECTOR projected[markBatch];
    int64_t answer = 0;
    for (int32_t done = 0; done < count; done += markBatch) {
        const int32_t n = std::min(markBatch, count - done);
        if (is3D) {
            answer = KxSendMsgA3(dc, KxDCM_PROJECTPOINTS, reinterpret_cast<intptr_t>(points + done), n, projected);
            if (!answer) return 0;
        } else {
            markProject(camera, points + done, projected, n, nullptr);
        }
        for (int32_t i = 0; i < n; i++) {
            const KxVECTOR& s = projected[i];
            int32_t lines[2][4];
            markDiagonals(s, lines);
            for (const auto& l : lines) {
                if (is3D) {
                    KxVECTOR ends[2] = {{double(l[0]), double(l[1]), s.z}, {double(l[2]), double(l[3]), s.z}};
                    KxVECTOR back[2];
                    answer = KxSendMsgA3(dc, KxDCM_UNPROJECTPOINTS, reinterpret_cast<intptr_t>(ends), 2, back);
                    if (answer) answer = KxSendMsgA3(dc, KxDCM_POLY3D, 2, 0, back);
                } else if (markVisible(c, s)) {
                    answer = KxSendMsgA3(dc, KxDCM_LINE, 0, 0, const_cast<int32_t*>(l));
                }
            }
        }
    }
    return answer;
}

KX_API int64_t KxDrw3dText(void* camera, void* dc, const KxVECTOR* position, const char* text) {
    if (!camera || !dc || !position) return 0;
    KxVECTOR s{};
    const int64_t projected = markProject(camera, position, &s, 1, nullptr);
    if (!markVisible(markClipOf(camera), s)) return projected;
    return KxSendMsgA3(dc, KxDCM_TEXT, int32_t(s.x), int32_t(s.y), const_cast<char*>(text ? text : ""));
}

KX_API void KxDrawFixedElement(void* camera, void* dc, const KxVECTOR* anchor, const int32_t* element) {
    if (!camera || !dc || !anchor || !element) return;
    if (markOptions3D(dc)) {
        KxVECTOR a{};
        if (!KxSendMsgA3(dc, KxDCM_PROJECTPOINTS, reinterpret_cast<intptr_t>(anchor), 1, &a)) return;
        for (const int32_t* p = element; *p > 0; p += 1 + 2 * *p) {
            const int32_t n = *p;
            markChunks(n, [&](int32_t start, int32_t size) {
                KxVECTOR screen[markChunk], back[markChunk];
                for (int32_t i = 0; i < size; i++) {
                    const int32_t* d = p + 1 + 2 * (start + i);
                    screen[i] = KxVECTOR{a.x + d[0], a.y + d[1], a.z};
                }
                if (!KxSendMsgA3(dc, KxDCM_UNPROJECTPOINTS, reinterpret_cast<intptr_t>(screen), size, back)) return;
                KxSendMsgA3(dc, KxDCM_BEGIN3D, 0, 0, KxArgWord(0));
                for (int32_t i = 0; i < size; i++)
                    KxSendMsgA3(dc, KxDCM_VERTEX3D, 0, 0, &back[i]);
                KxSendMsgA3(dc, KxDCM_END3D, 0, 0, nullptr);
            });
        }
        return;
    }
    KxVECTOR s{};
    markProject(camera, anchor, &s, 1, nullptr);
    const MarkClip c = markClipOf(camera);
    if (s.z < c.nearDist || s.z > c.farDist) return;
    const double x = std::trunc(s.x), y = std::trunc(s.y);
    if (x < -markAnchorLimit || x > markAnchorLimit || y < -markAnchorLimit || y > markAnchorLimit) return;
    const auto X = int32_t(x), Y = int32_t(y);
    for (const int32_t* p = element; *p > 0; p += 1 + 2 * *p) {
        const int32_t n = *p;
        markChunks(n, [&](int32_t start, int32_t size) {
            int32_t pixels[markChunk * 2];
            for (int32_t i = 0; i < size; i++) {
                const int32_t* d = p + 1 + 2 * (start + i);
                pixels[2 * i] = X + d[0];
                pixels[2 * i + 1] = Y - d[1];
            }
            KxSendMsgA3(dc, KxDCM_POLY, size, 0, pixels);
        });
    }
}
