// kxgrid: the construction grid drawn on a view's input plane and used to snap points; in its dynamic mode
// the spacing follows the zoom in powers of the colour cycle and finer lines fade in.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxcolor.h"
#include "kx/kxdcids.h"
#include "kx/kxdraw3d.h"
#include "kx/kxfiler.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"

namespace {
constexpr double gridMinDistance = 3.0;
constexpr int32_t gridMaxLines = 5000;
constexpr double gridHorizon = 100000.0;

struct KxGridData {
    int32_t Selected;
    double HorizontalSpacing, VerticalSpacing, NormalSpacing;
    KxFLOATCOLOR3 Color, Color2;
    KxVECTOR Origin;
    int32_t ColorCycle;
    int32_t Count;
    uint16_t Flags;
    int64_t Manager;
};

constexpr uint16_t gridFixedSize = 1, gridDynamic = 2, gridDynamicColor = 4;

KxStringEntry gridTexts[] = {
    {"DefaultName", const_cast<char*>("Grid"), 0},
    {"ClassName", const_cast<char*>("Grid"), 0},
};
constexpr int32_t gridTextCount = int32_t(sizeof(gridTexts) / sizeof(gridTexts[0]));

KxClass* gridClass = nullptr;
KxStringEntry* gridCatalog = nullptr;
int32_t gridNameCounter = 0;
void* gridIcon = nullptr;
KxFLOATCOLOR3 gridClassColor = {0.5, 0.55, 0.6};
KxFLOATCOLOR3 gridClassColor2 = {0.4, 0.45, 0.5};
int32_t gridClassCycle = 5;
const KxFLOATCOLOR3 gridDefaultBackground = {0.5, 0.55, 0.6};

KxClassSetting gridSettingTable[] = {
    {"Color", KxGRIDCA_Color, KxTID_FLOATCOLOR3, 0, 0, 0, 0, 0, 0},
    {"Color2", KxGRIDCA_Color2, KxTID_FLOATCOLOR3, 0, 0, 0, 0, 0, 0},
    {"Color cycle", KxGRIDCA_ColorCycle, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

KxGridData* gridDataOf(void* obj) {
    return static_cast<KxGridData*>(KxInstData(gridClass, obj));
}

const char* gridText(int32_t index) {
    return gridCatalog && gridCatalog[index].text ? gridCatalog[index].text : gridTexts[index].text;
}

// ---- spacing and colours in force ----

struct GridLook {
    double t, u, v;
    KxFLOATCOLOR3 minor, major;
};

KxFLOATCOLOR3 gridMix(const KxFLOATCOLOR3& a, const KxFLOATCOLOR3& b, double wa, double wb) {
    return KxFLOATCOLOR3{wa * a.r + wb * b.r, wa * a.g + wb * b.g, wa * a.b + wb * b.b};
}

double gridLevel(double x) {
    return (x / (std::fabs(x) + 3) + 1) * 0.5;
}

int64_t gridProject(void* camera, const KxVECTOR* p, KxVECTOR* s) {
    KxVCArgs a{};
    a.points = const_cast<KxVECTOR*>(p);
    a.results = s;
    a.count = 1;
    return KxSendMsgA3(camera, KxVCM_DO3DTO2DANDSIGN, 0, 0, &a);
}

GridLook gridLookOf(const KxGridData* d, void* camera, const KxFLOATCOLOR3* background) {
    GridLook look{d->HorizontalSpacing, d->VerticalSpacing, d->NormalSpacing, d->Color, d->Color2};
    if (!(d->Flags & gridDynamic) || !camera) return look;
    KxCOORDSYS cs{};
    int32_t width = 0;
    KxGetAttrs(camera, KxVCA_CoordSys, &cs, KxVCA_Width, &width, KxTAG_END);
    const KxVECTOR e = cs.origin;
    const double reach = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    const KxVECTOR r{e.x + reach * cs.zaxis.x, e.y + reach * cs.zaxis.y, e.z + reach * cs.zaxis.z};
    const KxVECTOR r2{r.x + cs.xaxis.x, r.y + cs.xaxis.y, r.z + cs.xaxis.z};
    KxVECTOR s{}, s2{};
    gridProject(camera, &r, &s);
    gridProject(camera, &r2, &s2);
    const double b = std::hypot(s2.x - s.x, s2.y - s.y);
    const double rho = width > 0 ? b / width : 0.0;
    if (!(rho >= 1e-8)) return look;
    const double n = d->ColorCycle;
    const double lambda = std::log(rho) / std::log(n) + 0.5;
    const double p = std::floor(lambda);
    const double f = lambda - p;
    const double scale = std::pow(n, p);
    look.t /= scale, look.u /= scale, look.v /= scale;
    if (!(d->Flags & gridDynamicColor)) return look;
    const KxFLOATCOLOR3& c = d->Color;
    const double m = std::max({c.r, c.g, c.b});
    const KxFLOATCOLOR3 k = m < 1 ? KxFLOATCOLOR3{c.r + 1 - m, c.g + 1 - m, c.b + 1 - m} : c;
    KxFLOATCOLOR3 a = gridMix(k, k, gridLevel(p + 1), 0);
    KxFLOATCOLOR3 g = gridMix(k, k, gridLevel(p), 0);
    const KxFLOATCOLOR3& bg = background ? *background : gridDefaultBackground;
    if (f <= 0.5)
        a = gridMix(bg, a, 1 - 2 * f, 2 * f);
    else
        g = gridMix(g, a, 1 - (2 * f - 1), 2 * f - 1);
    look.minor = a;
    look.major = g;
    return look;
}

// Rounds x to a multiple of s, half away from zero, through a 32-bit integer.
double gridRound(double x, double s) {
    const double q = std::round(x / s);
    const double clamped = std::clamp(q, double(INT32_MIN), double(INT32_MAX));
    return double(int32_t(std::isnan(clamped) ? 0 : clamped)) * s;
}

int64_t gridSnap(KxGridData* d, const KxCOORDSYS* frame, void* camera, KxVECTOR* p) {
    if (!p) KX_FAIL(__FILE__, __LINE__, 0, "kxgrid: %s", "no point to snap");
    const GridLook look = gridLookOf(d, camera, nullptr);
    KxVECTOR q = *p;
    if (frame) KxCsMapV(&q, p, frame);
    q = KxVECTOR{gridRound(q.x, look.t), gridRound(q.y, look.u), gridRound(q.z, look.v)};
    if (frame)
        KxCsUnmapV(p, &q, frame);
    else
        *p = q;
    return reinterpret_cast<intptr_t>(p);
}

// ---- drawing ----

struct GridView {
    void* camera;
    void* dc;
    int32_t width, height, projection;
    KxCOORDSYS plane, eye;
    KxMATRIX modelView;
    double kappa;
    KxVECTOR sx, sy;
    bool context3D;
};

KxVECTOR gridPlanePoint(const GridView& g, double x, double y) {
    KxVECTOR local{x, y, 0}, world{};
    KxCsUnmapV(&world, &local, &g.plane);
    return world;
}

KxVECTOR gridLocal(const GridView& g, const KxVECTOR& world) {
    KxVECTOR local{};
    KxCsMapV(&local, &world, &g.plane);
    return local;
}

void gridColor(const GridView& g, const KxFLOATCOLOR3& c) {
    double rgba[4] = {c.r, c.g, c.b, 1.0};
    KxSendMsgA3(g.dc, KxDCM_SETCOLORRGBA, 0, 0, rgba);
}

void gridSegment(const GridView& g, double x0, double y0, double x1, double y1) {
    KxVECTOR pts[2] = {gridPlanePoint(g, x0, y0), gridPlanePoint(g, x1, y1)};
    if (g.context3D)
        KxSendMsgA3(g.dc, KxDCM_POLY3D, 2, 0, pts);
    else
        KxClipDraw3DPoly(g.camera, g.dc, pts, 2, 0, nullptr);
}

void gridAxes(const GridView& g, const GridLook& look) {
    gridColor(g, look.major);
    gridSegment(g, 0, -10, 0, 10);
    gridSegment(g, -10, 0, 10, 0);
}

struct GridRange {
    double x0 = DBL_MAX, x1 = -DBL_MAX, y0 = DBL_MAX, y1 = -DBL_MAX;
    bool empty() const { return x0 > x1 || y0 > y1; }
    void add(double x, double y) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
};

// Index of a line counted from the plane origin, modulo n.
int64_t gridPhase(double spacing, double start, int32_t n) {
    const double k = std::floor((n * 10000.0 * spacing + start + 1e-8) / spacing);
    const double m = std::fmod(k, double(n));
    return int64_t(m < 0 ? m + n : m);
}

void gridLines(const GridView& g, const GridLook& look, const GridRange& r, int32_t n, bool skipMinor) {
    const int64_t xs = std::min<int64_t>(int64_t(std::floor((r.x1 - r.x0 + 1e-8) / look.t)), gridMaxLines);
    const int64_t phaseX = gridPhase(look.t, r.x0, n);
    for (int64_t i = 0; i <= xs; i++) {
        const bool major = (phaseX + i) % n == 0;
        if (!major && skipMinor) continue;
        gridColor(g, major ? look.major : look.minor);
        const double x = r.x0 + double(i) * look.t;
        gridSegment(g, x, r.y0, x, r.y1);
    }
    const int64_t ys = std::min<int64_t>(int64_t(std::floor((r.y1 - r.y0 + 1e-8) / look.u)), gridMaxLines);
    const int64_t phaseY = gridPhase(look.u, r.y0, n);
    for (int64_t j = 0; j <= ys; j++) {
        const bool major = (phaseY + j) % n == 0;
        if (!major && skipMinor) continue;
        gridColor(g, major ? look.major : look.minor);
        const double y = r.y0 + double(j) * look.u;
        gridSegment(g, r.x0, y, r.x1, y);
    }
}

int64_t gridScreenToPlane(const GridView& g, int32_t x, int32_t y, KxVECTOR* out) {
    int32_t screen[2] = {x, y};
    KxVCArgs a{};
    a.points = out;
    a.screen = screen;
    a.count = 1;
    a.mode = 0;
    return KxSendMsgA3(g.camera, KxVCM_DO2DTO3D, 0, 0, &a);
}

void gridToScreen(const GridView& g, const KxVECTOR& p, int32_t* screen) {
    KxVCArgs a{};
    a.points = const_cast<KxVECTOR*>(&p);
    a.screen = screen;
    a.count = 1;
    KxSendMsgA3(g.camera, KxVCM_DO3DTO2D, 0, 0, &a);
}

// Pixels between neighbouring lines at P: of the lines parallel to Y (alongX true) or to X; <0 unmeasurable.
double gridLineDistance(const GridView& g, const KxVECTOR& p, bool alongX) {
    const KxVECTOR step = alongX ? g.sx : g.sy, other = alongX ? g.sy : g.sx;
    KxVECTOR s0{}, s1{}, s2{};
    KxMxTransform(&s0, &g.modelView, &p);
    auto shifted = [&](const KxVECTOR& d, KxVECTOR* out) {
        KxVECTOR q{p.x + d.x, p.y + d.y, p.z + d.z};
        KxMxTransform(out, &g.modelView, &q);
        if (g.projection == 0 && out->z <= 0) {
            q = KxVECTOR{p.x - d.x, p.y - d.y, p.z - d.z};
            KxMxTransform(out, &g.modelView, &q);
            if (out->z <= 0) return false;
        }
        return true;
    };
    if (!shifted(step, &s1) || !shifted(other, &s2)) return -1;
    KxVECTOR a{s1.x - s0.x, s1.y - s0.y, 0}, b{s2.x - s0.x, s2.y - s0.y, 0}, perp{};
    VOrt(&perp, &a, &b);
    return std::sqrt(perp.x * perp.x + perp.y * perp.y + perp.z * perp.z);
}

struct GridCorner {
    KxVECTOR plane;
    int32_t sx, sy;
};

// The visible part of the plane as a polygon of plane points with their screen positions.
std::vector<GridCorner> gridVisiblePolygon(const GridView& g) {
    const int32_t corners[4][2] = {{0, 0}, {g.width, 0}, {g.width, g.height}, {0, g.height}};
    KxVECTOR points[4];
    bool usable[4];
    for (int c = 0; c < 4; c++)
        usable[c] = gridScreenToPlane(g, corners[c][0], corners[c][1], &points[c]) == 1 || g.projection != 0;
    std::vector<GridCorner> polygon;
    for (int c = 0; c < 4; c++) {
        if (usable[c]) {
            polygon.push_back({points[c], corners[c][0], corners[c][1]});
            continue;
        }
        for (int nb : {(c + 3) % 4, (c + 1) % 4}) {
            if (!usable[nb]) continue;
            const double dx = corners[c][0] - corners[nb][0], dy = corners[c][1] - corners[nb][1];
            const double len = std::hypot(dx, dy);
            KxVECTOR screen{corners[nb][0] + dx / len, corners[nb][1] + dy / len, 0}, mapped{};
            KxVCArgs a{};
            a.points = &mapped;
            a.results = &screen;
            a.count = 1;
            a.mode = 0;
            if (!KxSendMsgA3(g.camera, KxVCM_DO2DFLOATTO3D, 0, 0, &a)) continue;
            KxVECTOR dir{mapped.x - points[nb].x, mapped.y - points[nb].y, mapped.z - points[nb].z};
            const double dl = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            if (dl <= 0) continue;
            const KxVECTOR far{points[nb].x + gridHorizon * dir.x / dl, points[nb].y + gridHorizon * dir.y / dl,
                               points[nb].z + gridHorizon * dir.z / dl};
            int32_t s[2] = {0, 0};
            gridToScreen(g, far, s);
            polygon.push_back({far, s[0], s[1]});
        }
    }
    return polygon;
}

// Rectangle of plane coordinates where the lines of one family are more than 3 pixels apart.
// Answers false for "axes only".
bool gridFamilyRange(const GridView& g, const GridLook& look, const std::vector<GridCorner>& polygon, bool alongX,
                     GridRange* range) {
    const size_t n = polygon.size();
    std::vector<double> dist(n);
    double largest = -1;
    for (size_t i = 0; i < n; i++) {
        dist[i] = gridLineDistance(g, polygon[i].plane, alongX);
        largest = std::max(largest, dist[i]);
    }
    if (largest < gridMinDistance) return false;
    auto contribute = [&](const KxVECTOR& world) {
        const KxVECTOR l = gridLocal(g, world);
        range->add(gridRound(l.x, look.t), gridRound(l.y, look.u));
    };
    for (size_t i = 0; i < n; i++) {
        if (dist[i] > gridMinDistance) {
            contribute(polygon[i].plane);
            continue;
        }
        const size_t next = (i + 1) % n, prev = (i + n - 1) % n;
        const size_t nb = dist[next] >= dist[prev] ? next : prev;
        if (dist[nb] <= gridMinDistance) continue;
        const GridCorner& a = polygon[i];
        const GridCorner& b = polygon[nb];
        const int64_t span = std::llabs(int64_t(b.sx) - a.sx) + std::llabs(int64_t(b.sy) - a.sy);
        if (span < 6) continue;
        const int64_t steps = span / 3;
        bool mapped = false;
        KxVECTOR last{};
        for (int64_t l = 1; l <= steps; l++) {
            const auto x = int32_t((l * b.sx + (steps - l) * int64_t(a.sx)) / steps);
            const auto y = int32_t((l * b.sy + (steps - l) * int64_t(a.sy)) / steps);
            KxVECTOR p{};
            if (!gridScreenToPlane(g, x, y, &p)) continue;
            mapped = true;
            last = p;
            const double dl = gridLineDistance(g, p, alongX);
            if (dl < 0 || dl > gridMinDistance) break;
        }
        if (mapped) contribute(last);
    }
    return !range->empty();
}

int64_t gridDraw(KxGridData* d, void* dc, const KxFLOATCOLOR3* background, void* camera) {
    if (!dc || !camera) KX_FAIL(__FILE__, __LINE__, 0, "kxgrid: %s", "drawing needs a draw context and a camera");
    KxSendMsgA3(dc, KxDCM_SETDRAWMODE, 0, 0, KxArgWord(0));
    KxSendMsgA3(dc, KxDCM_SETDRAWPATTERN, 0, 0, KxArgWord(0));
    const GridLook look = gridLookOf(d, camera, background);
    GridView g{camera, dc, 0, 0, 0, {}, {}, {}, 0, {}, {}, KxDrawContextIs3D(dc) != 0};
    KxGetAttrs(camera, KxVCA_Width, &g.width, KxVCA_Height, &g.height, KxVCA_IPCoordSys, &g.plane,
               KxVCA_ViewIPAngle, &g.kappa, KxVCA_Projection, &g.projection, KxVCA_CoordSys, &g.eye,
               KxVCA_ModelView, &g.modelView, KxTAG_END);
    g.sx = KxVECTOR{look.t * g.plane.xaxis.x, look.t * g.plane.xaxis.y, look.t * g.plane.xaxis.z};
    g.sy = KxVECTOR{look.u * g.plane.yaxis.x, look.u * g.plane.yaxis.y, look.u * g.plane.yaxis.z};
    const int32_t n = d->ColorCycle;
    GridRange range;
    if (d->Flags & gridFixedSize) {
        range.add(-d->Count * look.t, -d->Count * look.u);
        range.add(d->Count * look.t, d->Count * look.u);
        gridLines(g, look, range, n, false);
        return 1;
    }
    if (std::fabs(g.kappa) > 0.9999) {
        int32_t screen[8] = {0, 0, g.width, 0, 0, g.height, g.width, g.height};
        KxVECTOR corners[4];
        KxVCArgs a{};
        a.points = corners;
        a.screen = screen;
        a.count = 4;
        a.mode = 0;
        KxSendMsgA3(camera, KxVCM_DO2DTO3DARRAY, 0, 0, &a);
        for (const KxVECTOR& c : corners) {
            const KxVECTOR l = gridLocal(g, c);
            range.add(gridRound(l.x, look.t), gridRound(l.y, look.u));
        }
        const KxVECTOR stepped{corners[0].x + g.sy.x, corners[0].y + g.sy.y, corners[0].z + g.sy.z};
        int32_t s[2] = {0, 0};
        gridToScreen(g, stepped, s);
        const double nu = std::fabs(double(s[0])) + std::fabs(double(s[1]));
        if (n * nu <= gridMinDistance) {
            gridAxes(g, look);
            return 1;
        }
        range.x0 -= look.t, range.x1 += look.t, range.y0 -= look.u, range.y1 += look.u;
        gridLines(g, look, range, n, nu <= gridMinDistance);
        return 1;
    }
    const KxVECTOR off{g.eye.origin.x - g.plane.origin.x, g.eye.origin.y - g.plane.origin.y,
                       g.eye.origin.z - g.plane.origin.z};
    const double height = off.x * g.plane.zaxis.x + off.y * g.plane.zaxis.y + off.z * g.plane.zaxis.z;
    if (std::fabs(g.kappa) >= 1e-4 || (g.projection == 0 && std::fabs(height) >= 1e-4)) {
        const std::vector<GridCorner> polygon = gridVisiblePolygon(g);
        GridRange alongY, alongX;
        if (polygon.empty() || !gridFamilyRange(g, look, polygon, true, &alongY) ||
            !gridFamilyRange(g, look, polygon, false, &alongX)) {
            gridAxes(g, look);
            return 1;
        }
        range.x0 = std::max(alongY.x0, alongX.x0) - look.t;
        range.x1 = std::min(alongY.x1, alongX.x1) + look.t;
        range.y0 = std::max(alongY.y0, alongX.y0) - look.u;
        range.y1 = std::min(alongY.y1, alongX.y1) + look.u;
        if (range.empty()) {
            gridAxes(g, look);
            return 1;
        }
        gridLines(g, look, range, n, false);
        return 1;
    }
    gridAxes(g, look);
    return 1;
}

// ---- attributes ----

void gridChanged(void* obj, uint32_t tag, int64_t value) {
    KxTagItem notice[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
}

double gridSpacing(int64_t value, double old) {
    if (!value) return old;
    const double v = *reinterpret_cast<const double*>(value);
    return v < DBL_MIN || std::isnan(v) ? DBL_MIN : v;
}

void gridSetFlag(KxGridData* d, uint16_t bit, int64_t on) {
    d->Flags = on ? uint16_t(d->Flags | bit) : uint16_t(d->Flags & ~bit);
}

// Applies one tag; 1 applied (notify), 2 applied silently, 0 not the grid's.
int32_t gridApply(KxGridData* d, const KxTagItem* item) {
    const int64_t v = item->value;
    switch (item->tag) {
    case KxGRIDA_HorizontalSpacing: d->HorizontalSpacing = gridSpacing(v, d->HorizontalSpacing); return 1;
    case KxGRIDA_VerticalSpacing: d->VerticalSpacing = gridSpacing(v, d->VerticalSpacing); return 1;
    case KxGRIDA_NormalSpacing: d->NormalSpacing = gridSpacing(v, d->NormalSpacing); return 1;
    case KxGRIDA_Origin:
        if (v) d->Origin = *reinterpret_cast<const KxVECTOR*>(v);
        return 1;
    case KxGRIDA_Color:
        if (v) d->Color = *reinterpret_cast<const KxFLOATCOLOR3*>(v);
        return 1;
    case KxGRIDA_Color2:
        if (v) d->Color2 = *reinterpret_cast<const KxFLOATCOLOR3*>(v);
        return 1;
    case KxGRIDA_ColorCycle: d->ColorCycle = std::max(2, int32_t(v)); return 1;
    case KxGRIDA_Count: d->Count = int32_t(v); return 1;
    case KxGRIDA_FixedSize: gridSetFlag(d, gridFixedSize, v); return 1;
    case KxGRIDA_Dynamic: gridSetFlag(d, gridDynamic, v); return 1;
    case KxGRIDA_DynamicColor: gridSetFlag(d, gridDynamicColor, v); return 1;
    case KxSLCTBLA_Manager: d->Manager = v; return 2;
    default: return 0;
    }
}

template <class T> void gridPut(const KxTagItem* item, const T& value) {
    if (item->value) *reinterpret_cast<T*>(item->value) = value;
}

void* gridClassIcon() {
    if (!gridIcon) {
        gridIcon = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "kxcode/clgrid", KxICONA_Width, 16, KxICONA_Height, 16,
                                  KxICONA_Depth, 8, KxTAG_END);
        if (gridIcon) KxSendMsgA3(gridIcon, KxRM_REF, 0, 0, nullptr);
    }
    return gridIcon;
}

bool gridAnswer(KxGridData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxGRIDA_HorizontalSpacing: gridPut(item, d->HorizontalSpacing); return true;
    case KxGRIDA_VerticalSpacing: gridPut(item, d->VerticalSpacing); return true;
    case KxGRIDA_NormalSpacing: gridPut(item, d->NormalSpacing); return true;
    case KxGRIDA_Origin: gridPut(item, d->Origin); return true;
    case KxGRIDA_Color: gridPut(item, d->Color); return true;
    case KxGRIDA_Color2: gridPut(item, d->Color2); return true;
    case KxGRIDA_ColorCycle: gridPut(item, d->ColorCycle); return true;
    case KxGRIDA_Count: gridPut(item, d->Count); return true;
    case KxGRIDA_FixedSize: gridPut(item, int32_t(d->Flags & gridFixedSize)); return true;
    case KxGRIDA_Dynamic: gridPut(item, int32_t(d->Flags & gridDynamic)); return true;
    case KxGRIDA_DynamicColor: gridPut(item, int32_t(d->Flags & gridDynamicColor)); return true;
    case KxSLCTBLA_Manager: gridPut(item, d->Manager); return true;
    case KxRA_Icon: gridPut(item, gridClassIcon()); return true;
    default: return false;
    }
}

int64_t gridCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    const std::string name = std::string(gridText(0)) + std::to_string(gridNameCounter++);
    KxTagItem named[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name.c_str())},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)}};
    KxTagItem* given = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, given));
    if (!created) return 0;
    KxGridData* d = gridDataOf(created);
    d->HorizontalSpacing = d->VerticalSpacing = d->NormalSpacing = 0.01;
    d->Color = gridClassColor;
    d->Color2 = gridClassColor2;
    d->ColorCycle = std::max(2, gridClassCycle);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        gridApply(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t gridSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxGridData* d = gridDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const int32_t applied = gridApply(d, item);
        if (applied == 1) gridChanged(obj, item->tag, item->value);
        if (applied == 0 && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t gridGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxGridData* d = gridDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!gridAnswer(d, item) && KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t gridClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const bool set = method == KxRM_SETCLATTR;
        auto* value = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxGRIDCA_Color:
        case KxGRIDCA_Color2: {
            KxFLOATCOLOR3& c = item->tag == KxGRIDCA_Color ? gridClassColor : gridClassColor2;
            if (value && set) c = *static_cast<const KxFLOATCOLOR3*>(value);
            if (value && !set) *static_cast<KxFLOATCOLOR3*>(value) = c;
            break;
        }
        case KxGRIDCA_ColorCycle:
            if (set)
                gridClassCycle = int32_t(item->value);
            else if (value)
                *static_cast<int32_t*>(value) = gridClassCycle;
            break;
        default: {
            KxTagItem single[] = {*item, {KxTAG_END, 0, 0}};
            if (KxInheritA3(cl, obj, method, 0, 0, single)) result = reinterpret_cast<intptr_t>(item);
        }
        }
    }
    return result;
}

// ---- stored form ----

void* gridFile(KxMsgArgs args) {
    return reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
}

int64_t gridWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    void* f = gridFile(args);
    if (!f) KX_FAIL(__FILE__, __LINE__, 0, "kxgrid (%u): no file object to write to", KxCLID_GRID);
    KxGridData* d = gridDataOf(obj);
    for (double* v : {&d->HorizontalSpacing, &d->VerticalSpacing, &d->NormalSpacing})
        if (!KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, v)) return 0;
    if (!KxColor3Write(&d->Color, f) || !KxColor3Write(&d->Color2, f)) return 0;
    if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->ColorCycle)) ||
        !KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->Count)) ||
        !KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(d->Flags)))
        return 0;
    return 1;
}

int64_t gridRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    void* f = gridFile(args);
    if (!f) KX_FAIL(__FILE__, __LINE__, 0, "kxgrid (%u): no file object to read from", KxCLID_GRID);
    KxGridData* d = gridDataOf(obj);
    const int32_t v = KxVersionForClid(int32_t(KxCLID_GRID), static_cast<KxTagItem*>(args));
    if (!KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &d->HorizontalSpacing) ||
        !KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &d->VerticalSpacing))
        return 0;
    if (v > 0 && (!KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &d->NormalSpacing) || !KxColor3Read(&d->Color, f)))
        return 0;
    if (v > 1 && (!KxColor3Read(&d->Color2, f) || !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->ColorCycle))) return 0;
    if (v >= 3) {
        int16_t flags = 0;
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->Count) || !KxSendMsgA3(f, KxFM_READWORD, 0, 0, &flags)) return 0;
        d->Flags = uint16_t(flags);
    }
    return 1;
}

void gridFreeClassCache() {
    if (gridIcon) KxSendMsgA3(gridIcon, KxRM_UNREF, 0, 0, nullptr);
    gridIcon = nullptr;
}

int64_t gridDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return gridCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return gridClassAttrs(cl, obj, method, args);
    case KxRCM_FREECACHE:
        if (obj == cl) gridFreeClassCache();
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            gridFreeClassCache();
            KxAppCloseLocale(nullptr, gridTexts, gridTextCount);
            gridCatalog = nullptr;
            gridClass = nullptr;
            gridNameCounter = 0;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    KxGridData* d = gridDataOf(obj);
    switch (method) {
    case KxRM_SET: return gridSet(cl, obj, args);
    case KxRM_GET: return gridGet(cl, obj, args);
    case KxRM_READ: return gridRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return gridWrite(cl, obj, p1, p2, args);
    case KxGRIDM_SNAPPOINT:
        return gridSnap(d, reinterpret_cast<const KxCOORDSYS*>(p1), reinterpret_cast<void*>(p2),
                        static_cast<KxVECTOR*>(args));
    case KxGRIDM_DRAW:
        return gridDraw(d, reinterpret_cast<void*>(p1), reinterpret_cast<const KxFLOATCOLOR3*>(p2), args);
    case KxSLCTBLM_SELECT: d->Selected = int32_t(reinterpret_cast<intptr_t>(args)); return reinterpret_cast<intptr_t>(obj);
    case KxSLCTBLM_ISSELECTED: return d->Selected;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterGridClass(KxApp* app) {
    if (gridClass && KxClassFind(KxCLID_GRID) == gridClass) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    gridCatalog = KxAppOpenLocale(app, "kxcode", "kxgrid", gridTexts, gridTextCount);
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_GRID, gridDispatcher, int32_t(sizeof(KxGridData)), KxRCA_Name,
                                "kxgrid", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1,
                                KxRCA_Version, 3, KxRCA_DisplayName, gridText(1), KxRCA_Settings, gridSettingTable,
                                KxTAG_END);
    if (!cl || cl->hdr.dispatcher != gridDispatcher) {
        KxAppCloseLocale(app, gridTexts, gridTextCount);
        gridCatalog = nullptr;
        return 0;
    }
    gridClass = cl;
    return 1;
}
