// The vectoriser of kxdtype: ink pixels linked into segments, chained into polylines, handed to hooks.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kx/kxdtype.h"
#include "kx/kxoops.h"
#include "kxdtypeint.h"

namespace {

struct VecSegment {
    int32_t x1, y1, x2, y2;
};

// Link masks of the neighbourhood patterns with 3 to 7 ink neighbours; 255 stands for "the pattern itself".
struct VecLinkTable {
    uint8_t mask[256];
    VecLinkTable() {
        memset(mask, 0, sizeof(mask));
        auto set = [this](std::initializer_list<int> items, uint8_t m) {
            const int* p = items.begin();
            for (size_t i = 0; i < items.size(); i += 2)
                for (int v = p[i]; v <= p[i + 1]; v++)
                    mask[v] = m;
        };
        set({13, 13, 19, 19, 25, 26, 37, 37, 44, 45, 49, 49, 56, 57, 67, 67, 69, 69, 73, 77, 97, 101, 104, 109, 133, 133,
             140, 141, 161, 165, 168, 173},
            255);
        set({21, 23, 27, 31, 50, 55, 58, 63, 145, 147, 149, 159, 176, 191, 248, 253}, 16);
        set({70, 71, 78, 79, 102, 103, 110, 111, 193, 195, 198, 203, 206, 207, 214, 215, 222, 227, 230, 235, 238, 239, 246,
             247},
            64);
        set({81, 95, 112, 127, 208, 213, 216, 221, 240, 245}, 80);
        set({131, 131, 134, 135, 137, 139, 142, 143, 166, 167, 174, 175}, 128);
        set({148, 148}, 144);
        set({196, 197, 204, 205, 228, 229, 236, 237}, 68);
    }
};
const VecLinkTable vecLinks;

// Neighbour offsets by pattern bit: NW, N, NE, W, E, SW, S, SE.
constexpr int32_t vecDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int32_t vecDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

struct Vectoriser {
    void* obj;
    void* progress;
    int32_t w, h;
    uint8_t* mask = nullptr; // (h + 2) x (w + 2)
    std::vector<int32_t> points; // x, y pairs
    std::vector<VecSegment> segments;
    int32_t gx = 0, gy = 0, cellsX = 0, cellsY = 0;
    std::vector<std::vector<int32_t>> cells;
    std::vector<std::vector<int32_t>> chains; // oriented segments, head to tail
    bool cancelled = false;

    int32_t at(int32_t x, int32_t y) const { return (y + 1) * (w + 2) + (x + 1); }
    int32_t cellOf(int32_t x, int32_t y) const { return (y >> gy) * cellsX + (x >> gx); }

    bool step(int64_t value) {
        if (progress && KxSendMsgA3(progress, KxPROGM_STEP, 0, 0, KxArgWord(value))) cancelled = true;
        return !cancelled;
    }

    void link(int32_t x, int32_t y, int32_t bit) {
        VecSegment s{x, y, x + vecDx[bit], y + vecDy[bit]};
        int32_t index = int32_t(segments.size());
        segments.push_back(s);
        int32_t a = cellOf(s.x1, s.y1), b = cellOf(s.x2, s.y2);
        cells[size_t(a)].push_back(index);
        if (b != a) cells[size_t(b)].push_back(index);
    }

    void unlink(int32_t index) {
        const VecSegment& s = segments[size_t(index)];
        for (int32_t c : {cellOf(s.x1, s.y1), cellOf(s.x2, s.y2)}) {
            auto& list = cells[size_t(c)];
            for (size_t i = 0; i < list.size(); i++)
                if (list[i] == index) {
                    list.erase(list.begin() + long(i));
                    break;
                }
        }
    }
};

void vecMarkInk(Vectoriser& v, const std::vector<uint8_t>& values, bool edges, int32_t threshold, int32_t ink) {
    auto value = [&](int32_t x, int32_t y) { return int32_t(values[size_t(v.at(x, y))]); };
    for (int32_t y = 0; y < v.h; y++)
        for (int32_t x = 0; x < v.w; x++) {
            uint8_t m = 0;
            if (!edges) {
                m = value(x, y) == ink;
            } else if (y < v.h - 1 && x > 0) {
                int32_t a = value(x - 1, y), b = value(x, y), c = value(x - 1, y + 1), d = value(x, y + 1);
                m = std::abs(a - b) > threshold || (std::abs(a - c) > threshold && std::abs(a - d) > threshold);
            }
            v.mask[v.at(x, y)] = m;
        }
}

void vecLinkInk(Vectoriser& v) {
    for (int32_t y = 0; y < v.h; y++)
        for (int32_t x = 0; x < v.w; x++) {
            if (!v.step(int64_t(y) * 100 / v.h)) return;
            if (!v.mask[v.at(x, y)]) continue;
            int32_t pattern = 0, n = 0;
            for (int32_t bit = 0; bit < 8; bit++)
                if (v.mask[v.at(x + vecDx[bit], y + vecDy[bit])]) {
                    pattern |= 1 << bit;
                    n++;
                }
            if (n == 0) {
                v.points.push_back(x);
                v.points.push_back(y);
                continue;
            }
            int32_t links = 0;
            if (n <= 2)
                links = pattern;
            else if (n < 8)
                links = vecLinks.mask[pattern] == 255 ? pattern : vecLinks.mask[pattern];
            for (int32_t bit : {2, 4, 7, 6})
                if (links & (1 << bit) & pattern) v.link(x, y, bit);
        }
}

inline int64_t vecDot(const VecSegment& a, const VecSegment& b) {
    return int64_t(a.x2 - a.x1) * (b.x2 - b.x1) + int64_t(a.y2 - a.y1) * (b.y2 - b.y1);
}

void vecChain(Vectoriser& v) {
    int64_t p = 0;
    int32_t cellCount = int32_t(v.cells.size());
    for (int32_t cell = 0; cell < cellCount; cell++) {
        while (!v.cells[size_t(cell)].empty()) {
            int32_t first = v.cells[size_t(cell)].front();
            v.unlink(first);
            int64_t grown = p < 100 ? p + 1 : p;
            int64_t byCell = int64_t(200) * cell / cellCount;
            p = grown > byCell ? grown : byCell;
            if (!v.step(100 + p)) return;
            std::vector<int32_t> chain{first};
            int32_t last = first;
            int32_t qx = v.segments[size_t(first)].x2, qy = v.segments[size_t(first)].y2;
            bool forward = true;
            for (;;) {
                int32_t best = -1;
                bool bestAtFirst = false;
                int64_t bestDot = 0;
                for (int32_t index : v.cells[size_t(v.cellOf(qx, qy))]) {
                    const VecSegment& s = v.segments[size_t(index)];
                    bool atFirst = s.x1 == qx && s.y1 == qy;
                    if (!atFirst && !(s.x2 == qx && s.y2 == qy)) continue;
                    int64_t dot = std::llabs(vecDot(v.segments[size_t(last)], s));
                    if (best < 0 || dot < bestDot) {
                        best = index;
                        bestAtFirst = atFirst;
                        bestDot = dot;
                    }
                }
                if (best >= 0) {
                    v.unlink(best);
                    VecSegment& s = v.segments[size_t(best)];
                    // Forward: the segment starts at Q; backward: it ends at Q.
                    if (forward != bestAtFirst) s = VecSegment{s.x2, s.y2, s.x1, s.y1};
                    qx = forward ? s.x2 : s.x1;
                    qy = forward ? s.y2 : s.y1;
                    if (forward)
                        chain.push_back(best);
                    else
                        chain.insert(chain.begin(), best);
                    last = best;
                    continue;
                }
                if (!forward) break;
                forward = false;
                qx = v.segments[size_t(chain.front())].x1;
                qy = v.segments[size_t(chain.front())].y1;
            }
            v.chains.push_back(std::move(chain));
        }
    }
}

void vecDeliver(Vectoriser& v, void* target, KxVectorCurveHook curveHook, KxVectorPointHook pointHook) {
    double s = 1.0 / double(v.w - 1);
    auto put = [s](std::vector<double>& out, int32_t x, int32_t y) {
        out.push_back(x * s - 0.5);
        out.push_back(0.5 - y * s);
        out.push_back(0.0);
    };
    if (!v.points.empty() && target && pointHook) {
        std::vector<double> out;
        for (size_t i = 0; i < v.points.size(); i += 2)
            put(out, v.points[i], v.points[i + 1]);
        if (!pointHook(target, out.data(), int32_t(v.points.size() / 2))) return;
    }
    if (!curveHook) return;
    int64_t chainCount = int64_t(v.chains.size());
    for (int64_t i = 0; i < chainCount; i++) {
        if (!v.step(300 + 100 * i / chainCount)) return;
        const auto& chain = v.chains[size_t(i)];
        std::vector<double> out;
        for (int32_t index : chain)
            put(out, v.segments[size_t(index)].x1, v.segments[size_t(index)].y1);
        const VecSegment& head = v.segments[size_t(chain.front())];
        const VecSegment& tail = v.segments[size_t(chain.back())];
        bool closed = chain.size() >= 2 && tail.x2 == head.x1 && tail.y2 == head.y1;
        if (!closed) put(out, tail.x2, tail.y2);
        if (!curveHook(target, out.data(), int32_t(out.size() / 3), closed ? 1 : 0)) return;
    }
}

} // namespace

int64_t kxDtypeVectorize(void* obj, int64_t progressArg, void* tagList) {
    auto* tags = static_cast<KxTagItem*>(tagList);
    Vectoriser v{};
    v.obj = obj;
    v.progress = reinterpret_cast<void*>(progressArg);
    KxGetAttrs(obj, KxDTYPEA_Width, &v.w, KxDTYPEA_Height, &v.h, KxTAG_END);
    if (v.w < 2 || v.h < 2) return 1;
    if (int64_t(v.w) * v.h > (int64_t(1) << 28)) KX_FAIL("kxdtype", 940, 1, "kxdtype: image too large to vectorize");
    void* target = reinterpret_cast<void*>(KxTagVal(tags, KxDTYPEA_CallTarget, 0));
    auto curveHook = reinterpret_cast<KxVectorCurveHook>(KxTagVal(tags, KxDTYPEA_CurveHook, 0));
    auto pointHook = reinterpret_cast<KxVectorPointHook>(KxTagVal(tags, KxDTYPEA_PointHook, 0));
    bool edges = KxTagVal(tags, KxDTYPEA_FilterEdges, 0) != 0;
    auto* thresholdArg = reinterpret_cast<const double*>(KxTagVal(tags, KxDTYPEA_Treshold, 0));
    auto* edgeArg = reinterpret_cast<const double*>(KxTagVal(tags, KxDTYPEA_EdgeValue, 0));
    int32_t threshold = thresholdArg ? int32_t(*thresholdArg * 255) : 128;
    int32_t ink = edgeArg ? int32_t(*edgeArg * 255) : 0;
    while ((v.w >> v.gx) > 100)
        v.gx++;
    while ((v.h >> v.gy) > 100)
        v.gy++;
    v.cellsX = (v.w >> v.gx) + 1;
    v.cellsY = (v.h >> v.gy) + 1;
    v.cells.assign(size_t(v.cellsX) * size_t(v.cellsY), {});
    if (v.progress) {
        KxSetAttrs(v.progress, KxPROGMA_Text, "Analyzing pixels...", KxTAG_END);
        KxSendMsgA3(v.progress, KxPROGM_BEGIN, 0, 0, KxArgWord(400));
    }
    size_t maskSize = size_t(v.w + 2) * size_t(v.h + 2);
    v.mask = static_cast<uint8_t*>(KxAllocMem(maskSize, KxMEMF_CLEAR));
    if (v.mask && KxSendMsgA3(obj, KxDTYPEM_BEGIN, 0, 0, nullptr)) {
        std::vector<uint8_t> values(maskSize, 0);
        for (int32_t y = 0; y < v.h; y++)
            if (!KxSendMsgA3(obj, KxDTYPEM_GETROWBYTE, y, 1, values.data() + v.at(0, y))) break;
        KxSendMsgA3(obj, KxDTYPEM_END, 0, 0, nullptr);
        vecMarkInk(v, values, edges, threshold, ink);
        vecLinkInk(v);
        KxFreeMem(v.mask);
        v.mask = nullptr;
        if (!v.cancelled) {
            if (v.progress) KxSetAttrs(v.progress, KxPROGMA_Text, "Vectorizing image...", KxTAG_END);
            vecChain(v);
        }
        if (!v.cancelled) vecDeliver(v, target, curveHook, pointHook);
    }
    if (v.progress) {
        KxSendMsgA3(v.progress, KxPROGM_END, 0, 0, nullptr);
        KxSetAttrs(v.progress, KxPROGMA_Text, "", KxTAG_END);
        KxSendMsgA3(v.progress, KxPROGM_STEP, 0, 0, KxArgWord(0));
    }
    KxFreeMem(v.mask);
    return 1;
}
