// Glyph-outline font: turns the contours of a character's glyph into closed NURBS curves and hands
// them one by one to a receiver, advancing a pen along the line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfont.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"

namespace {

constexpr int32_t ttNameSize = 256;
constexpr int32_t ttMaxPoints = 2000;
constexpr int32_t ttCurveLimit = ttMaxPoints - 5; // room for the closing point and the last knots
constexpr double ttUnitsPerEm = 1024.0;           // the glyph is outlined at a 1024-unit em
constexpr double ttScale = 1.0 / 2048.0;          // glyph units to outline units

struct TtFontData {
    char fontName[ttNameSize];      // display name or font description
    char fileName[KX_FONTFILE_MAX]; // font file, used when the name finds none
    char passFile[KX_FONTFILE_MAX]; // the file of the current outline pass
    int32_t inPass;
    double scale;
    double penX;
};

struct TtFontState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
};
TtFontState ttState;

TtFontData* ttData(KxClass* cl, void* obj) {
    return static_cast<TtFontData*>(KxInstData(cl, obj));
}

void ttCopy(char* dst, size_t size, const char* src) {
    snprintf(dst, size, "%s", src ? src : "");
}

KxVECTOR ttPoint(const TtFontData* d, const KxGlyphPoint& p) {
    return KxVECTOR{p.x * ttUnitsPerEm * d->scale + d->penX, -(p.y * ttUnitsPerEm * d->scale), 0.0};
}

KxVECTOR ttMid(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

double ttDist(const KxVECTOR& a, const KxVECTOR& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A contour as a start point on the curve and the records that follow it: a line (one point) or a
// spline (its control points, then the point on the curve that ends it). The last record may end
// at the start; otherwise a straight edge closes the contour.
struct TtRecord {
    bool line;
    std::vector<KxGlyphPoint> points;
};
struct TtContour {
    KxGlyphPoint start;
    std::vector<TtRecord> records;
    bool curved = false;
};

TtContour ttRecords(const KxGlyphContour& c) {
    TtContour out{};
    const auto& p = c.points;
    size_t n = p.size();
    size_t s = 0;
    while (s < n && p[s].kind != 0)
        s++;
    std::vector<KxGlyphPoint> seq;
    if (s < n) {
        out.start = p[s];
        for (size_t i = 1; i < n; i++)
            seq.push_back(p[(s + i) % n]);
    } else {
        // Only control points: the contour starts between the last and the first.
        out.start = KxGlyphPoint{(p[n - 1].x + p[0].x) * 0.5, (p[n - 1].y + p[0].y) * 0.5, 0};
        seq = p;
    }
    if (!seq.empty() && seq.back().kind != 0) seq.push_back(out.start);
    TtRecord run{false, {}};
    for (const KxGlyphPoint& q : seq) {
        if (q.kind != 0) {
            run.points.push_back(q);
            out.curved = true;
            continue;
        }
        run.line = run.points.empty();
        run.points.push_back(q);
        out.records.push_back(run);
        run = TtRecord{false, {}};
    }
    return out;
}

// Points through the corners, order 2.
void* ttPolygonCurve(const TtFontData* d, const TtContour& c) {
    std::vector<KxVECTOR> pts{ttPoint(d, c.start)};
    for (const TtRecord& r : c.records)
        for (const KxGlyphPoint& q : r.points)
            if (int32_t(pts.size()) < ttMaxPoints) pts.push_back(ttPoint(d, q));
    if (pts.size() < 2) return nullptr;
    return KxObjectCreate(KxCLID_NURBS, KxNUA_Points3, pts.data(), KxNUA_Count, int32_t(pts.size()),
                          KxNUA_Order, 2, KxNUA_Closed, 1, KxNUA_Parametrization, 0, KxTAG_END);
}

// One order-3 B-spline: points on the curve sit at double knots, so lines and quadratic spans are
// reproduced exactly; the implied points between consecutive controls come from single knots.
void* ttQuadraticCurve(const TtFontData* d, const TtContour& c) {
    std::vector<KxVECTOR> pts{ttPoint(d, c.start)};
    std::vector<double> knots{0, 0, 0};
    double k = 1;
    bool full = false;
    for (const TtRecord& r : c.records) {
        for (size_t i = 0; i < r.points.size() && !full; i++) {
            if (int32_t(knots.size()) >= ttCurveLimit || int32_t(pts.size()) >= ttCurveLimit) {
                full = true;
                break;
            }
            KxVECTOR q = ttPoint(d, r.points[i]);
            if (r.line) {
                pts.push_back(ttMid(pts.back(), q));
                pts.push_back(q);
                knots.insert(knots.end(), {k, k});
                k += 1;
            } else if (i == 0) {
                pts.push_back(q);
            } else if (i + 1 < r.points.size()) {
                pts.push_back(q);
                knots.push_back(k);
                k += 1;
            } else {
                pts.push_back(q);
                knots.insert(knots.end(), {k, k});
                k += 1;
            }
        }
        if (full) break;
    }
    if (ttDist(pts.front(), pts.back()) > 1e-4) {
        pts.push_back(ttMid(pts.back(), pts.front()));
        knots.push_back(k);
    }
    double last = knots.back();
    knots.insert(knots.end(), {last, last, last});
    return KxObjectCreate(KxCLID_NURBS, KxNUA_Points3, pts.data(), KxNUA_Knots, knots.data(), KxNUA_Count,
                          int32_t(pts.size()), KxNUA_Order, 3, KxNUA_Closed, 1, KxNUA_Parametrization, 4,
                          KxTAG_END);
}

int64_t ttBegin(void* obj, TtFontData* d) {
    d->inPass = 0;
    d->passFile[0] = 0;
    // The font is chosen by its name; the file serves when the name finds none.
    if (!d->fontName[0] || !KxAppGetFontFile(ttState.app, d->passFile, d->fontName)) {
        if (!d->fileName[0]) return 0;
        ttCopy(d->passFile, sizeof d->passFile, d->fileName);
    }
    d->penX = 0;
    d->scale = ttScale;
    d->inPass = 1;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t ttOutlineChar(void* obj, TtFontData* d, void* receiver, uint32_t method, KxMsgArgs args) {
    if (!d->inPass) return 0;
    auto code = uint32_t(reinterpret_cast<uintptr_t>(args));
    std::vector<KxGlyphContour> contours;
    double advance = 0;
    if (!KxGlyphContours(d->passFile, code, &contours, &advance)) return 0;
    for (const KxGlyphContour& g : contours) {
        if (g.points.empty()) continue;
        TtContour c = ttRecords(g);
        void* curve = c.curved ? ttQuadraticCurve(d, c) : ttPolygonCurve(d, c);
        if (!curve) continue;
        // A receiver that does not take the curve leaves it to us.
        if (!receiver || !KxSendMsgA3(receiver, method, 0, 0, curve)) KxObjectDelete(curve);
    }
    d->penX += advance * ttUnitsPerEm * d->scale;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t ttSet(KxClass* cl, void* obj, TtFontData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const char* text = reinterpret_cast<const char*>(item->value);
        if (item->tag == KxFA_Font) {
            ttCopy(d->fontName, sizeof d->fontName, text);
            continue;
        }
        if (item->tag == KxFA_FileName) {
            // A path that does not fit is no path: the name finds the file instead.
            if (text && strlen(text) >= sizeof d->fileName) text = nullptr;
            ttCopy(d->fileName, sizeof d->fileName, text);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t ttGet(KxClass* cl, void* obj, TtFontData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<const char**>(item->value);
        if (item->tag == KxFA_Font || item->tag == KxFA_FileName) {
            if (out) *out = item->tag == KxFA_Font ? d->fontName : d->fileName;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t ttDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        auto* tags = static_cast<KxTagItem*>(args);
        KxTagItem named[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>("TrueType font")},
                             {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)},
                             {KxTAG_END, 0, 0}};
        void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, named));
        if (!created) return 0;
        auto* cursor = tags;
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == KxFA_Font || item->tag == KxFA_FileName) {
                KxTagItem one[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
                ttSet(cl, created, ttData(cl, created), one);
            }
        return reinterpret_cast<intptr_t>(created);
    }
    if (!obj || obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    TtFontData* d = ttData(cl, obj);
    switch (method) {
    case KxRM_SET: return ttSet(cl, obj, d, args);
    case KxRM_GET: return ttGet(cl, obj, d, args);
    case KxRM_COPY: {
        void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, method, p1, p2, args));
        if (copy) ttData(cl, copy)->inPass = 0;
        return reinterpret_cast<intptr_t>(copy);
    }
    case KxFM_BEGINOUTLINE: return ttBegin(obj, d);
    case KxFM_OUTLINECHAR: return ttOutlineChar(obj, d, reinterpret_cast<void*>(p1), uint32_t(p2), args);
    case KxFM_ENDOUTLINE: d->inPass = 0; return reinterpret_cast<intptr_t>(obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterTtFontClass(KxApp* app) {
    if (ttState.cl && KxClassFind(KxCLID_TTFONT) == ttState.cl) return 1;
    if (!KxRegisterFontClass(app) || !KxRegisterNurbsClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FONT), KxCLID_TTFONT, ttDispatcher,
                                int32_t(sizeof(TtFontData)), KxRCA_Name, "kxttfont", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxtt", KxRCA_Version, 2, KxTAG_END);
    if (!cl)
        KX_FAIL("kxttfont", __LINE__, 0, "kxttfont: cannot create class %d with superclass %d",
                int32_t(KxCLID_TTFONT), int32_t(KxCLID_FONT));
    ttState.app = app;
    ttState.cl = cl;
    return 1;
}
