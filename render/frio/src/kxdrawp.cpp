// kxdrawp: draw port; pixels, lines, discs and filled polygons drawn into the channels of an output's image.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kxsegclip.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxrawim.h"
#include "kx/kxsrender.h"

namespace {
constexpr int32_t drawpPens = 4;

struct DrawpPenEntry {
    DrawpPenEntry* next;
    int32_t channelId;
    int32_t sub;
    KxChannelHandle* handle;
    KxChannelReader reader;
    KxChannelWriter writer;
    double value;
};

struct DrawpModeEntry {
    int32_t channelId;
    int32_t sub;
    char* name;
    int32_t mode;
    DrawpModeEntry* next;
};

struct DrawpReadPen {
    KxChannelHandle* handle;
    KxChannelReader reader;
};

struct DrawpData {
    DrawpPenEntry* pens[drawpPens];
    DrawpModeEntry* modes;
    void* image;
    void* output;
    int32_t width, height;
    double aspect;
    double xs, ys;
    double yExtent, halfYExtent;
    double yStep, xStep;
    double halfDiag, diag; // F and B
    double intensity[drawpPens];
    int32_t errorState;
    int32_t imageClid;
    KxSRender* poly;
    int32_t polyCount;
    uint8_t wrap, lineType, moduloFix, pen;
    char* zName;
    double lastDir[2];
    double firstChainDir[2];
    double polyLast[3], polyFirst[3];
    double chainPrev[3], chainFirst[3];
    int32_t chainCount, chainClosed;
    int32_t zId;
};
static_assert(std::is_trivially_copyable_v<DrawpData>, "instance data is copied byte-wise");

KxClass* drawpClass = nullptr;

inline DrawpData* drawpDataOf(void* obj) {
    return static_cast<DrawpData*>(KxInstData(drawpClass, obj));
}

int32_t drawpFloor(double v) {
    if (!(v > double(INT32_MIN) + 1)) return INT32_MIN + 1;
    if (!(v < double(INT32_MAX) - 1)) return INT32_MAX - 1;
    return int32_t(std::floor(v));
}

// ---- channels, pens and draw modes ----

// The output's id of a channel name, or -1 when the output has no such channel.
int32_t drawpChannelId(DrawpData* d, const char* name) {
    if (!d->output || !name) return -1;
    if (!KxSendMsgA3(d->output, KxOUTPM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(name))) return -1;
    int32_t id = -1;
    KxGetAttrs(d->output, KxOUTPA_ChannelId, &id, KxTAG_END);
    return id;
}

KxChannelHandle* drawpHandle(DrawpData* d, int32_t id, int32_t sub, KxChannelReader* reader,
                             KxChannelWriter* writer) {
    *reader = nullptr;
    if (writer) *writer = nullptr;
    if (!d->output || !d->image) return nullptr;
    KxSendMsgA3(d->output, KxOUTPM_SELECTCHANNEL, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(id)));
    KxChannelWriter unused = nullptr;
    auto* handle = reinterpret_cast<KxChannelHandle*>(
        KxSendMsg3(d->image, KxDTYPEM_GETCHANNELHANDLE, 1, sub, KxDTYPEA_ChannelReader, reader,
                   KxDTYPEA_ChannelWriter, writer ? writer : &unused, KxTAG_END));
    if (handle && (!*reader || (writer && !*writer))) {
        KxSendClassMsgA3(uint32_t(d->imageClid), KxDTYPECM_FREECHANNELHANDLE, 0, 0, handle);
        return nullptr;
    }
    return handle;
}

void drawpFreeHandle(DrawpData* d, KxChannelHandle* handle) {
    if (handle) KxSendClassMsgA3(uint32_t(d->imageClid), KxDTYPECM_FREECHANNELHANDLE, 0, 0, handle);
}

bool drawpBefore(int32_t idA, int32_t subA, int32_t idB, int32_t subB) {
    return idA < idB || (idA == idB && subA < subB);
}

// The pen's entry for (id, sub), made when missing; null when no handle can be had (error state 1).
DrawpPenEntry* drawpPenEntry(DrawpData* d, int32_t pen, int32_t id, int32_t sub) {
    DrawpPenEntry** link = &d->pens[pen];
    while (*link && drawpBefore((*link)->channelId, (*link)->sub, id, sub))
        link = &(*link)->next;
    if (*link && (*link)->channelId == id && (*link)->sub == sub) return *link;
    auto* e = static_cast<DrawpPenEntry*>(KxAllocMem(sizeof(DrawpPenEntry), KxMEMF_CLEAR));
    if (!e) {
        d->errorState = 1;
        return nullptr;
    }
    e->channelId = id;
    e->sub = sub;
    e->handle = drawpHandle(d, id, sub, &e->reader, &e->writer);
    if (!e->handle) {
        KxFreeMem(e);
        d->errorState = 1;
        return nullptr;
    }
    e->next = *link;
    *link = e;
    return e;
}

DrawpPenEntry* drawpFindPen(DrawpData* d, int32_t pen, int32_t id, int32_t sub) {
    for (DrawpPenEntry* e = d->pens[pen]; e; e = e->next)
        if (e->channelId == id && e->sub == sub) return e;
    return nullptr;
}

void drawpFreePen(DrawpData* d, int32_t pen) {
    while (DrawpPenEntry* e = d->pens[pen]) {
        d->pens[pen] = e->next;
        drawpFreeHandle(d, e->handle);
        KxFreeMem(e);
    }
}

void drawpRelease(DrawpData* d) {
    for (int32_t i = 0; i < drawpPens; ++i)
        drawpFreePen(d, i);
    while (DrawpModeEntry* m = d->modes) {
        d->modes = m->next;
        KxStrFree(m->name);
        KxFreeMem(m);
    }
    KxStrFree(d->zName);
    d->zName = nullptr;
    d->zId = -1;
}

// ---- geometry ----

void drawpGeometry(DrawpData* d) {
    d->zId = -1;
    if (!d->image) return;
    int32_t w = 0, h = 0;
    KxGetAttrs(d->image, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    d->width = w > 0 ? w : 0;
    d->height = h > 0 ? h : 0;
    double aspect = d->aspect > 0 && std::isfinite(d->aspect) ? d->aspect : 1.0;
    double width = d->width > 0 ? d->width : 1;
    d->xs = width;
    d->ys = width / aspect;
    d->yExtent = d->height / d->ys;
    d->halfYExtent = d->yExtent * 0.5;
    d->yStep = aspect / width;
    d->xStep = 1.0 / width;
    d->diag = std::sqrt(d->yStep * d->yStep + d->xStep * d->xStep);
    d->halfDiag = d->diag * 0.5;
    if (d->zName) d->zId = drawpChannelId(d, d->zName);
}

// Image of (x, y) nearest to the reference, x with period 1 and y with period y extent.
void drawpNearest(const DrawpData* d, double* x, double* y, double refX, double refY) {
    auto fold = [](double v, double ref) {
        if (std::fabs(ref - v) <= 0.5) return v;
        v = std::floor(ref) + v - std::floor(v);
        if (std::fabs(v - ref) > 0.5) v += v < ref ? 1.0 : -1.0;
        return v;
    };
    *x = fold(*x, refX);
    if (d->yExtent > 0 && std::fabs(refY - *y) > d->halfYExtent)
        *y = fold(*y / d->yExtent, refY / d->yExtent) * d->yExtent;
}

// ---- writing pixels ----

void drawpWritePixel(DrawpData* d, int32_t px, int32_t py, int32_t pen, double c) {
    if (d->width <= 0 || d->height <= 0) return;
    if (d->wrap) {
        px %= d->width;
        if (px < 0) px += d->width;
        py %= d->height;
        if (py < 0) py += d->height;
    } else if (px < 0 || py < 0 || px >= d->width || py >= d->height) {
        return;
    }
    auto x = uint32_t(px), y = uint32_t(py);
    if (d->zName && d->zId >= 0) {
        for (DrawpPenEntry* e = d->pens[pen]; e; e = e->next) {
            if (e->channelId != d->zId) continue;
            double current = 0.0;
            e->reader(e->handle, &current, x, y);
            if (current <= e->value) return;
            break;
        }
    }
    DrawpPenEntry* e = d->pens[pen];
    for (DrawpModeEntry* m = d->modes; m; m = m->next) {
        while (e && drawpBefore(e->channelId, e->sub, m->channelId, m->sub))
            e = e->next;
        if (!e) return;
        if (e->channelId != m->channelId || e->sub != m->sub) continue;
        double v = e->value, old = 0.0, out;
        if (m->mode < 1 || m->mode > 5) continue;
        if (!(m->mode == 1 && c >= 1)) e->reader(e->handle, &old, x, y);
        switch (m->mode) {
        case 1: out = c >= 1 ? v : (1 - c) * old + c * v; break;
        case 2: out = old + c * v; break;
        case 3: out = c * std::max(v, old) + (1 - c) * old; break;
        case 4: out = c * std::min(v, old) + (1 - c) * old; break;
        default: out = old * (c * v + 1 - c); break;
        }
        e->writer(e->handle, &out, x, y);
    }
}

// Pen 3 = wa x pen a + wb x pen b for every channel with a draw mode.
void drawpBlend(DrawpData* d, int32_t a, int32_t b, double wa, double wb) {
    d->intensity[3] = wb * d->intensity[b] + wa * d->intensity[a];
    for (DrawpModeEntry* m = d->modes; m; m = m->next) {
        DrawpPenEntry* target = drawpPenEntry(d, 3, m->channelId, m->sub);
        if (!target) continue;
        DrawpPenEntry* ea = drawpFindPen(d, a, m->channelId, m->sub);
        DrawpPenEntry* eb = drawpFindPen(d, b, m->channelId, m->sub);
        target->value = wa * (ea ? ea->value : 0.0) + wb * (eb ? eb->value : 0.0);
    }
}

void drawpAntialiasedAxis(double p, int32_t* first, double* w0, double* w1) {
    int32_t i = drawpFloor(p);
    double f = p - i;
    if (f <= 0.5) {
        *first = i - 1;
        *w0 = 0.5 - f;
        *w1 = 0.5 + f;
    } else {
        *first = i;
        *w0 = 1.5 - f;
        *w1 = f - 0.5;
    }
}

void drawpAPixel(DrawpData* d, double x, double y) {
    int32_t cx, cy;
    double wx[2], wy[2];
    drawpAntialiasedAxis(x * d->xs, &cx, &wx[0], &wx[1]);
    drawpAntialiasedAxis(y * d->ys, &cy, &wy[0], &wy[1]);
    for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 2; ++i)
            drawpWritePixel(d, cx + i, cy + j, 0, d->intensity[0] * wx[i] * wy[j]);
}

void drawpFillBox(DrawpData* d, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
    if (c0 > c1) std::swap(c0, c1);
    if (r0 > r1) std::swap(r0, r1);
    if (!d->wrap) {
        c0 = std::max(c0, 0);
        r0 = std::max(r0, 0);
        c1 = std::min(c1, d->width - 1);
        r1 = std::min(r1, d->height - 1);
    }
    for (int32_t y = r0; y <= r1; ++y)
        for (int32_t x = c0; x <= c1; ++x)
            drawpWritePixel(d, x, y, 0, d->intensity[0]);
}

// Pixel range [lo, hi] of a coordinate range; limited to the image with wrap off.
void drawpRange(const DrawpData* d, double from, double to, double scale, int32_t size, int32_t* lo,
                int32_t* hi) {
    *lo = drawpFloor(from * scale);
    *hi = drawpFloor(to * scale);
    if (d->wrap) {
        // One period at most: a wrapped shape never needs to visit a pixel twice.
        if (*hi - *lo >= size) *hi = *lo + size - 1;
        return;
    }
    *lo = std::max(*lo, 0);
    *hi = std::min(*hi, size - 1);
}

// ---- discs ----

int64_t drawpDisc(DrawpData* d, double x, double y, const double* radii) {
    double r[3] = {radii[0], radii[1], radii[2]};
    std::sort(r, r + 3);
    const double ra = r[0], rb = r[1], rc = r[2], F = d->halfDiag;
    if (!d->wrap && (x + rc + F < 0 || x - rc - F > 1 || y + rc + F < 0 || y - rc - F > d->yExtent))
        return d->errorState == 0;
    int32_t c0, c1, r0, r1;
    drawpRange(d, x - rc, x + rc, d->xs, d->width, &c0, &c1);
    drawpRange(d, y - rc, y + rc, d->ys, d->height, &r0, &r1);
    for (int32_t py = r0; py <= r1; ++py) {
        for (int32_t px = c0; px <= c1; ++px) {
            double g = std::hypot((px + 0.5) / d->xs - x, (py + 0.5) / d->ys - y);
            if (g < ra - F || g > rc + F) continue;
            if (g < ra) {
                drawpWritePixel(d, px, py, 0, d->intensity[0] * (g - ra + F) / F);
            } else if (g < rb) {
                drawpBlend(d, 0, 1, (rb - g) / (rb - ra), (g - ra) / (rb - ra));
                drawpWritePixel(d, px, py, 3, d->intensity[3]);
            } else if (g < rc) {
                drawpBlend(d, 1, 2, (rc - g) / (rc - rb), (g - rb) / (rc - rb));
                drawpWritePixel(d, px, py, 3, d->intensity[3]);
            } else {
                drawpWritePixel(d, px, py, 2, d->intensity[2] * (rc + F - g) / F);
            }
        }
    }
    return d->errorState == 0 ? 1 : 0;
}

// ---- lines ----

struct DrawpLine {
    double x0, y0, r0, x1, y1, r1;
    int32_t startCap, endCap;
    bool startJoin, endJoin;
};

struct DrawpLineFrame {
    double dir[2];
    double length;
    double prevDir[2];
};

void drawpLinePixel(DrawpData* d, const DrawpLine& l, const DrawpLineFrame& f, int32_t px, int32_t py) {
    const double F = d->halfDiag, B = d->diag, L = f.length;
    const double* dir = f.dir;
    double X = px / d->xs, Y = py / d->ys;
    double ax = X - l.x0, ay = Y - l.y0, bx = X - l.x1, by = Y - l.y1;
    double u = ax * dir[0] + ay * dir[1];
    if (l.startJoin) {
        double pa = f.prevDir[0] * ax + f.prevDir[1] * ay;
        if (pa < 0 && ax * ax + ay * ay < l.r0 * l.r0 &&
            (u <= 0 || std::fabs(f.prevDir[0] * dir[0] + f.prevDir[1] * dir[1]) >= 0.74))
            return;
    }
    if (l.endJoin) {
        double qb = d->firstChainDir[0] * bx + d->firstChainDir[1] * by;
        if (bx * bx + by * by < l.r1 * l.r1 && qb > 0 &&
            (u >= L || std::fabs(d->firstChainDir[0] * dir[0] + d->firstChainDir[1] * dir[1]) >= 0.74))
            return;
    }
    double w = u <= 0 ? 1.0 : (u >= L ? 0.0 : 1.0 - u / L);
    double g = w * l.r0 + (1 - w) * l.r1;
    double D = 1.0, E = -1.0;
    if (u < 0) {
        if (l.startCap == 0) {
            if (u < -F) return;
            D = (F + u) / B;
        } else if (l.startCap == 1) {
            E = std::hypot(ax, ay);
        } else {
            return;
        }
    } else if (u < F) {
        D = l.startCap == 0 ? (F + u) / B : 1.0;
    } else if (u <= L) {
        D = (u + F <= L || l.endCap != 0) ? 1.0 : (F + L - u) / B;
    } else {
        if (l.endCap == 0) {
            D = 1 - (u - L) / B;
            if (D < 0) return;
        } else if (l.endCap == 1) {
            E = std::hypot(bx, by);
        } else {
            return;
        }
    }
    if (E < 0) E = std::fabs(ax * dir[1] - ay * dir[0]);
    double k = E - F;
    if (k >= g) return;
    double h = std::min(g, E + F), c;
    if (h <= B)
        c = h - std::max(-g, k);
    else if (k <= B)
        c = (1 - (h - B) / (2 * (g - B))) * (h - B) + B - k;
    else
        c = (1 - ((h + k) / 2 - B) / (g - B)) * (h - k);
    drawpBlend(d, 0, 1, w, 1 - w);
    drawpWritePixel(d, px, py, 3, (c / B) * D * d->intensity[3]);
}

int64_t drawpLine(DrawpData* d, const DrawpLine& l) {
    double rmax = std::max(l.r0, l.r1);
    double lowY = std::min(l.y0, l.y1), highY = std::max(l.y0, l.y1);
    double leftX = std::min(l.x0, l.x1), rightX = std::max(l.x0, l.x1);
    if (!d->wrap &&
        (lowY - rmax >= d->yExtent || highY + rmax <= 0 || leftX - rmax >= 1 || rightX + rmax < 0))
        return d->errorState == 0 ? 1 : 0;
    DrawpLineFrame f{};
    f.prevDir[0] = d->lastDir[0];
    f.prevDir[1] = d->lastDir[1];
    f.length = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
    if (f.length == 0) {
        // A dot takes the last direction; before any line that is the x axis.
        bool none = d->lastDir[0] == 0 && d->lastDir[1] == 0;
        f.dir[0] = none ? 1.0 : d->lastDir[0];
        f.dir[1] = none ? 0.0 : d->lastDir[1];
        f.length = 1e-8;
    } else {
        f.dir[0] = (l.x1 - l.x0) / f.length;
        f.dir[1] = (l.y1 - l.y0) / f.length;
    }
    const double F = d->halfDiag;
    auto extension = [&](bool start) {
        int32_t cap = start ? l.startCap : l.endCap;
        return cap == 1 ? (start ? l.r0 : l.r1) : F;
    };
    int32_t c0, c1, r0, r1;
    bool startLow;
    if (std::fabs(l.x1 - l.x0) < 1e-6) {
        startLow = l.y0 <= l.y1;
        double lo = lowY, hi = highY;
        if (!d->wrap) {
            lo = std::max(lo, 0.0);
            hi = std::min(hi, d->yExtent);
        }
        drawpRange(d, l.x0 - rmax, l.x0 + rmax, d->xs, d->width, &c0, &c1);
        drawpRange(d, lo - extension(startLow), hi + extension(!startLow), d->ys, d->height, &r0, &r1);
    } else if (std::fabs(l.y1 - l.y0) < 1e-5) {
        startLow = l.x0 <= l.x1;
        double lo = leftX, hi = rightX;
        if (!d->wrap) {
            lo = std::max(lo, 0.0);
            hi = std::min(hi, 1.0);
        }
        drawpRange(d, lo - extension(startLow), hi + extension(!startLow), d->xs, d->width, &c0, &c1);
        drawpRange(d, l.y0 - rmax, l.y0 + rmax, d->ys, d->height, &r0, &r1);
    } else {
        double x0 = l.x0, y0 = l.y0, x1 = l.x1, y1 = l.y1;
        if (!d->wrap && !kxClipSegmentToBox(&x0, &y0, &x1, &y1, -rmax, 1 + rmax, -rmax, d->yExtent + rmax)) {
            d->lastDir[0] = f.dir[0];
            d->lastDir[1] = f.dir[1];
            return d->errorState == 0 ? 1 : 0;
        }
        bool alongX = std::fabs(y1 - y0) < std::fabs(x1 - x0);
        double a0 = alongX ? x0 : y0, a1 = alongX ? x1 : y1;
        double b0 = alongX ? y0 : x0, b1 = alongX ? y1 : x1;
        double k = (b1 - b0) / (a1 - a0);
        double majorScale = alongX ? d->xs : d->ys, minorScale = alongX ? d->ys : d->xs;
        int32_t majorSize = alongX ? d->width : d->height, minorSize = alongX ? d->height : d->width;
        double half = rmax * std::sqrt(1.0 + k * k) + (alongX ? d->yStep : d->xStep);
        int32_t m0, m1;
        drawpRange(d, std::min(a0, a1) - rmax, std::max(a0, a1) + rmax, majorScale, majorSize, &m0, &m1);
        for (int32_t m = m0; m <= m1; ++m) {
            double b = b0 + ((m + 0.5) / majorScale - a0) * k;
            int32_t n0, n1;
            drawpRange(d, b - half, b + half, minorScale, minorSize, &n0, &n1);
            for (int32_t n = n0; n <= n1; ++n)
                drawpLinePixel(d, l, f, alongX ? m : n, alongX ? n : m);
        }
        d->lastDir[0] = f.dir[0];
        d->lastDir[1] = f.dir[1];
        return d->errorState == 0 ? 1 : 0;
    }
    for (int32_t py = r0; py <= r1; ++py)
        for (int32_t px = c0; px <= c1; ++px)
            drawpLinePixel(d, l, f, px, py);
    d->lastDir[0] = f.dir[0];
    d->lastDir[1] = f.dir[1];
    return d->errorState == 0 ? 1 : 0;
}

// ---- attributes ----

// Applies one own tag; false for a tag that is not ours.
bool drawpApply(DrawpData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxDRAWPA_Output:
        d->output = reinterpret_cast<void*>(item->value);
        d->image = nullptr;
        d->imageClid = 0;
        if (d->output) KxGetAttrs(d->output, KxOUTPA_OutputObject, &d->image, KxTAG_END);
        if (d->image) d->imageClid = int32_t(static_cast<KxObjectHeader*>(d->image)->clid);
        return true;
    case KxDRAWPA_Image: return true;
    case KxDRAWPA_Aspect:
        if (item->value) {
            double a = *reinterpret_cast<const double*>(item->value);
            if (a > 0 && std::isfinite(a)) {
                d->aspect = a;
            } else {
                KxErrPos("kxdrawp", __LINE__);
                Kx_Error("Draw port: pixel aspect %g is not a positive number", a);
            }
        }
        return true;
    case KxDRAWPA_ErrorState: d->errorState = int32_t(item->value); return true;
    case KxDRAWPA_Wrap: d->wrap = item->value ? 1 : 0; return true;
    case KxDRAWPA_LineType: d->lineType = uint8_t(item->value); return true;
    case KxDRAWPA_ModuloFix: d->moduloFix = item->value ? 1 : 0; return true;
    case KxDRAWPA_ZChannelName:
        KxStrFree(d->zName);
        d->zName = item->value ? KxStrDup(reinterpret_cast<const char*>(item->value)) : nullptr;
        return true;
    default: return false;
    }
}

int64_t drawpSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            if (drawpApply(d, item)) continue;
        } else {
            void* out = reinterpret_cast<void*>(item->value);
            bool own = true;
            switch (item->tag) {
            case KxDRAWPA_Output:
                if (out) *static_cast<void**>(out) = d->output;
                break;
            case KxDRAWPA_Image:
                if (out) *static_cast<void**>(out) = d->image;
                break;
            case KxDRAWPA_Aspect:
                if (out) *static_cast<double*>(out) = d->aspect;
                break;
            case KxDRAWPA_ErrorState:
                if (out) *static_cast<int32_t*>(out) = d->errorState;
                d->errorState = 0;
                break;
            case KxDRAWPA_Wrap:
                if (out) *static_cast<int32_t*>(out) = d->wrap;
                break;
            case KxDRAWPA_LineType:
                if (out) *static_cast<int32_t*>(out) = d->lineType;
                break;
            case KxDRAWPA_ModuloFix:
                if (out) *static_cast<int32_t*>(out) = d->moduloFix;
                break;
            case KxDRAWPA_ZChannelName:
                if (out) *static_cast<const char**>(out) = d->zName;
                break;
            default: own = false; break;
            }
            if (own) continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    if (method == KxRM_SET) drawpGeometry(d);
    return result;
}

// ---- messages ----

int64_t drawpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    DrawpData* d = drawpDataOf(created);
    d->aspect = 1.0;
    d->intensity[0] = d->intensity[1] = d->intensity[2] = 1.0;
    d->wrap = 0;
    d->zId = -1;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        drawpApply(d, item);
    drawpGeometry(d);
    return reinterpret_cast<intptr_t>(created);
}

int64_t drawpDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    drawpRelease(d);
    KxSRenderFree(d->poly);
    d->poly = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t drawpCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    // Pens, modes and the polygon belong to the original; the copy starts without them.
    DrawpData* d = drawpDataOf(copy);
    memset(d->pens, 0, sizeof(d->pens));
    d->modes = nullptr;
    d->poly = nullptr;
    d->polyCount = 0;
    d->zName = d->zName ? KxStrDup(d->zName) : nullptr;
    return reinterpret_cast<intptr_t>(copy);
}

int64_t drawpInitialize(void* obj) {
    DrawpData* d = drawpDataOf(obj);
    drawpRelease(d);
    d->intensity[0] = d->intensity[1] = d->intensity[2] = 1.0;
    d->errorState = 0;
    d->pen = 0;
    d->lineType = 0;
    return 0;
}

int64_t drawpSelectPen(void* obj, KxMsgArgs args) {
    auto pen = intptr_t(args);
    if (pen < 0 || pen >= drawpPens) return 0;
    drawpDataOf(obj)->pen = uint8_t(pen);
    return 1;
}

int64_t drawpSetPen(void* obj, int64_t name, int64_t sub, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto* value = static_cast<const double*>(args);
    if (!value) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: pen value missing");
    if (!name) {
        d->intensity[d->pen] = *value;
        return reinterpret_cast<intptr_t>(obj);
    }
    int32_t id = drawpChannelId(d, reinterpret_cast<const char*>(name));
    if (id < 0) return 0;
    DrawpPenEntry* e = drawpPenEntry(d, d->pen, id, int32_t(sub));
    if (!e) return 0;
    e->value = *value;
    return reinterpret_cast<intptr_t>(e);
}

int64_t drawpSetDrawMode(void* obj, int64_t name, int64_t sub, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto mode = int32_t(intptr_t(args));
    if (!name) return 0;
    int32_t id = drawpChannelId(d, reinterpret_cast<const char*>(name));
    if (id < 0) return 0;
    DrawpModeEntry** link = &d->modes;
    while (*link && drawpBefore((*link)->channelId, (*link)->sub, id, int32_t(sub)))
        link = &(*link)->next;
    if (*link && (*link)->channelId == id && (*link)->sub == int32_t(sub)) {
        if (mode == 0) {
            DrawpModeEntry* gone = *link;
            *link = gone->next;
            KxStrFree(gone->name);
            KxFreeMem(gone);
        } else {
            (*link)->mode = mode;
        }
        return 1;
    }
    if (mode == 0) return 1;
    auto* m = static_cast<DrawpModeEntry*>(KxAllocMem(sizeof(DrawpModeEntry), KxMEMF_CLEAR));
    if (!m) {
        d->errorState = 1;
        return 0;
    }
    m->channelId = id;
    m->sub = int32_t(sub);
    m->mode = mode;
    m->name = KxStrDup(reinterpret_cast<const char*>(name));
    if (!m->name) d->errorState = 1;
    m->next = *link;
    *link = m;
    return 1;
}

int64_t drawpPixel(void* obj, int64_t px, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto* x = reinterpret_cast<const double*>(px);
    auto* y = static_cast<const double*>(args);
    if (!x || !y) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: pixel without coordinates");
    drawpWritePixel(d, drawpFloor(*x * d->xs), drawpFloor(*y * d->ys), 0, d->intensity[0]);
    return 1;
}

int64_t drawpAPixelMsg(void* obj, int64_t px, KxMsgArgs args) {
    auto* x = reinterpret_cast<const double*>(px);
    auto* y = static_cast<const double*>(args);
    if (!x || !y) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: pixel without coordinates");
    drawpAPixel(drawpDataOf(obj), *x, *y);
    return 1;
}

int64_t drawpDiscMsg(void* obj, int64_t px, int64_t py, KxMsgArgs args) {
    auto* x = reinterpret_cast<const double*>(px);
    auto* y = reinterpret_cast<const double*>(py);
    auto* r = static_cast<const double*>(args);
    if (!x || !y || !r) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: disc without centre or radii");
    return drawpDisc(drawpDataOf(obj), *x, *y, r);
}

int64_t drawpLineMsg(void* obj, int64_t start, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto* a = reinterpret_cast<const double*>(start);
    auto* b = static_cast<const double*>(args);
    if (!a || !b) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: line without ends");
    double x1 = b[0], y1 = b[1];
    if (d->moduloFix) drawpNearest(d, &x1, &y1, a[0], a[1]);
    return drawpLine(d, DrawpLine{a[0], a[1], a[2], x1, y1, b[2], d->lineType, d->lineType, false, false});
}

int64_t drawpRectangle(void* obj, int64_t corner, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto* a = reinterpret_cast<const double*>(corner);
    auto* b = static_cast<const double*>(args);
    if (!a || !b) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: rectangle without corners");
    double x1 = b[0], y1 = b[1];
    if (d->moduloFix) drawpNearest(d, &x1, &y1, a[0], a[1]);
    drawpFillBox(d, drawpFloor(a[0] * d->xs), drawpFloor(x1 * d->xs), drawpFloor(a[1] * d->ys),
                 drawpFloor(y1 * d->ys));
    return 1;
}

int64_t drawpAssign(void* obj, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    void* otherObj = args;
    if (!otherObj || !KxObjectIsOfKind(otherObj, KxCLID_DRAWPORT))
        KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: assignment needs another draw port");
    DrawpData* o = drawpDataOf(otherObj);
    if (!o->modes) return 1;
    drawpFreePen(d, 3);
    drawpFreePen(o, 3);
    d->pen = o->pen = 3;
    int32_t count = 0;
    for (DrawpModeEntry* m = o->modes; m; m = m->next)
        ++count;
    struct Pair {
        DrawpPenEntry* from;
        DrawpPenEntry* to;
    };
    auto* pairs = static_cast<Pair*>(KxAllocMem(uint64_t(count) * sizeof(Pair), KxMEMF_CLEAR));
    if (!pairs) return 0;
    int32_t n = 0;
    for (DrawpModeEntry* m = o->modes; m; m = m->next) {
        if (!m->name) continue;
        int32_t mine = drawpChannelId(d, m->name), theirs = drawpChannelId(o, m->name);
        if (mine < 0 || theirs < 0) continue;
        DrawpPenEntry* from = drawpPenEntry(d, 3, mine, m->sub);
        DrawpPenEntry* to = drawpPenEntry(o, 3, theirs, m->sub);
        if (from && to) pairs[n++] = Pair{from, to};
    }
    int32_t w = std::min(d->width, o->width), h = std::min(d->height, o->height);
    double saved = o->intensity[3];
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            for (int32_t i = 0; i < n; ++i)
                pairs[i].from->reader(pairs[i].from->handle, &pairs[i].to->value, uint32_t(x), uint32_t(y));
            drawpWritePixel(o, x, y, 3, 1.0);
        }
    }
    o->intensity[3] = saved;
    KxFreeMem(pairs);
    return d->errorState == 0 && o->errorState == 0 ? 1 : 0;
}

int64_t drawpAllocReadPen(void* obj, int64_t name, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    int32_t id = drawpChannelId(d, reinterpret_cast<const char*>(name));
    if (id < 0) return 0;
    KxChannelReader reader = nullptr;
    KxChannelHandle* handle = drawpHandle(d, id, int32_t(intptr_t(args)), &reader, nullptr);
    if (!handle) return 0;
    auto* pen = static_cast<DrawpReadPen*>(KxAllocMem(sizeof(DrawpReadPen), KxMEMF_CLEAR));
    if (!pen) {
        drawpFreeHandle(d, handle);
        return 0;
    }
    pen->handle = handle;
    pen->reader = reader;
    return reinterpret_cast<intptr_t>(pen);
}

int64_t drawpFreeReadPen(void* obj, KxMsgArgs args) {
    auto* pen = static_cast<DrawpReadPen*>(args);
    if (!pen) return 0;
    drawpFreeHandle(drawpDataOf(obj), pen->handle);
    KxFreeMem(pen);
    return 1;
}

int64_t drawpReadChannel(void* obj, int64_t readPen, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto* pen = reinterpret_cast<DrawpReadPen*>(readPen);
    auto* rec = static_cast<double*>(args);
    if (!pen || !rec) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: read without pen or record");
    int32_t px = drawpFloor(rec[0] * d->xs), py = drawpFloor(rec[1] * d->ys);
    if (d->wrap && d->width > 0 && d->height > 0) {
        px %= d->width;
        if (px < 0) px += d->width;
        py %= d->height;
        if (py < 0) py += d->height;
    }
    if (px < 0 || py < 0 || px >= d->width || py >= d->height) {
        rec[2] = 0.0;
        return 0;
    }
    pen->reader(pen->handle, &rec[2], uint32_t(px), uint32_t(py));
    return 1;
}

// ---- filled polygons ----

int64_t drawpBeginPoly(void* obj) {
    DrawpData* d = drawpDataOf(obj);
    KxSRenderFree(d->poly);
    d->poly = KxSRenderAlloc();
    d->polyCount = 0;
    if (!d->poly) return 0;
    KxSRenderBeginPolygon(d->poly);
    return 1;
}

bool drawpPolyTo(DrawpData* d, double x, double y) {
    double px = drawpFloor(x * d->xs), py = drawpFloor(y * d->ys);
    return KxSRenderLineTo(d->poly, px, py) != 0;
}

int64_t drawpPolyPoint(void* obj, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto* p = static_cast<const double*>(args);
    if (!d->poly) return 0;
    if (!p) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: polygon point missing");
    double x = p[0], y = p[1];
    if (d->polyCount == 0) {
        d->polyFirst[0] = x;
        d->polyFirst[1] = y;
        if (!KxSRenderMoveTo(d->poly, drawpFloor(x * d->xs), drawpFloor(y * d->ys))) d->errorState = 1;
    } else {
        if (d->moduloFix) drawpNearest(d, &x, &y, d->polyLast[0], d->polyLast[1]);
        if (!drawpPolyTo(d, x, y)) d->errorState = 1;
    }
    d->polyLast[0] = x;
    d->polyLast[1] = y;
    ++d->polyCount;
    return 1;
}

int64_t drawpEndPoly(void* obj) {
    DrawpData* d = drawpDataOf(obj);
    if (!d->poly) return 1;
    if (d->moduloFix && d->polyCount > 0) {
        double fx = d->polyFirst[0], fy = d->polyFirst[1];
        drawpNearest(d, &fx, &fy, d->polyLast[0], d->polyLast[1]);
        if (std::fabs(fx - d->polyFirst[0]) > 1e-8) {
            // Around the image edge back to the first point.
            double edgeY = fy <= d->halfYExtent ? 0.0 : d->yExtent;
            drawpPolyTo(d, fx, fy);
            drawpPolyTo(d, fx, edgeY);
            drawpPolyTo(d, d->polyFirst[0], edgeY);
        }
    }
    KxSRenderEndPolygon(d->poly);
    KxSRenderStepY(d->poly, 1.0);
    if (KxSRenderRender(d->poly)) {
        double x0, x1, y;
        for (int32_t i = 0; KxSRenderGetScanline(d->poly, i, &x0, &x1, &y); ++i) {
            auto row = int32_t(y);
            for (auto x = int32_t(x0); x <= int32_t(x1); ++x)
                drawpWritePixel(d, x, row, 0, d->intensity[0]);
        }
    } else {
        d->errorState = 1;
    }
    KxSRenderFree(d->poly);
    d->poly = nullptr;
    d->polyCount = 0;
    return 1;
}

// ---- chains ----

int64_t drawpChainPoint(void* obj, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto* p = static_cast<const double*>(args);
    if (!p) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: chain point missing");
    double x = p[0], y = p[1], r = p[2];
    if (d->chainCount == 0) {
        d->chainFirst[0] = d->chainPrev[0] = x;
        d->chainFirst[1] = d->chainPrev[1] = y;
        d->chainFirst[2] = d->chainPrev[2] = r;
        d->chainCount = 1;
        return 1;
    }
    if (d->moduloFix) drawpNearest(d, &x, &y, d->chainPrev[0], d->chainPrev[1]);
    if (std::fabs(x - d->chainPrev[0]) + std::fabs(y - d->chainPrev[1]) < 1e-8) return 1;
    bool first = d->chainCount == 1;
    DrawpLine l{d->chainPrev[0],
                d->chainPrev[1],
                d->chainPrev[2],
                x,
                y,
                r,
                first ? (d->chainClosed ? 2 : d->lineType) : d->lineType,
                2,
                !first,
                false};
    int64_t result = drawpLine(d, l);
    if (first) {
        d->firstChainDir[0] = d->lastDir[0];
        d->firstChainDir[1] = d->lastDir[1];
    }
    d->chainPrev[0] = x;
    d->chainPrev[1] = y;
    d->chainPrev[2] = r;
    ++d->chainCount;
    return result;
}

int64_t drawpEndChain(void* obj, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto close = int32_t(intptr_t(args));
    int32_t count = d->chainCount;
    d->chainCount = 0;
    if (count < 2) return close;
    if (count == 2 || close == 0) {
        return drawpLine(d,
                         DrawpLine{d->chainPrev[0], d->chainPrev[1], d->chainPrev[2], d->chainPrev[0],
                                   d->chainPrev[1], d->chainPrev[2], d->lineType, d->lineType, true, false});
    }
    double fx = d->chainFirst[0], fy = d->chainFirst[1];
    if (d->moduloFix) drawpNearest(d, &fx, &fy, d->chainPrev[0], d->chainPrev[1]);
    return drawpLine(d, DrawpLine{d->chainPrev[0], d->chainPrev[1], d->chainPrev[2], fx, fy, d->chainFirst[2],
                                  d->lineType, d->lineType, true, true});
}

int64_t drawpPixelDistance(void* obj, int64_t out, int64_t pa, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto* result = reinterpret_cast<double*>(out);
    auto* a = reinterpret_cast<const double*>(pa);
    auto* b = static_cast<const double*>(args);
    if (!result || !a || !b) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: distance needs two points");
    double ax = a[0], ay = a[1];
    if (d->moduloFix) drawpNearest(d, &ax, &ay, b[0], b[1]);
    *result = std::hypot(d->xs * (ax - b[0]), d->ys * (ay - b[1]));
    return reinterpret_cast<intptr_t>(obj);
}

int64_t drawpMapToPixel(void* obj, int64_t point, int64_t px, KxMsgArgs args) {
    DrawpData* d = drawpDataOf(obj);
    auto* p = reinterpret_cast<const double*>(point);
    auto* x = reinterpret_cast<int32_t*>(px);
    auto* y = static_cast<int32_t*>(args);
    if (!p) KX_FAIL("kxdrawp", __LINE__, 0, "%s", "Draw port: no point to map");
    if (x) *x = drawpFloor(p[0] * d->xs);
    if (y) *y = drawpFloor(p[1] * d->ys);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t drawpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return drawpCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return drawpDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return drawpCopy(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return drawpSetGet(cl, obj, method, args);
    case KxDRAWPM_SELECTPEN: return drawpSelectPen(obj, args);
    case KxDRAWPM_SETPEN: return drawpSetPen(obj, p1, p2, args);
    case KxDRAWPM_SETDRAWMODE: return drawpSetDrawMode(obj, p1, p2, args);
    case KxDRAWPM_INITIALIZE: return drawpInitialize(obj);
    case KxDRAWPM_PIXEL: return drawpPixel(obj, p1, args);
    case KxDRAWPM_APIXEL: return drawpAPixelMsg(obj, p1, args);
    case KxDRAWPM_DISC: return drawpDiscMsg(obj, p1, p2, args);
    case KxDRAWPM_LINE: return drawpLineMsg(obj, p1, args);
    case KxDRAWPM_RECTANGLE: return drawpRectangle(obj, p1, args);
    case KxDRAWPM_ASSIGN: return drawpAssign(obj, args);
    case KxDRAWPM_ALLOCREADPEN: return drawpAllocReadPen(obj, p1, args);
    case KxDRAWPM_FREEREADPEN: return drawpFreeReadPen(obj, args);
    case KxDRAWPM_READCHANNEL: return drawpReadChannel(obj, p1, args);
    case KxDRAWPM_BEGINFILLEDPOLY: return drawpBeginPoly(obj);
    case KxDRAWPM_ENDPOLY: return drawpEndPoly(obj);
    case KxDRAWPM_POLYPOINT: return drawpPolyPoint(obj, args);
    case KxDRAWPM_MAPTOPIXELCOORDS: return drawpMapToPixel(obj, p1, p2, args);
    case KxDRAWPM_BEGINCHAIN:
        drawpDataOf(obj)->chainClosed = int32_t(intptr_t(args));
        drawpDataOf(obj)->chainCount = 0;
        return reinterpret_cast<intptr_t>(obj);
    case KxDRAWPM_CHAINPOINT: return drawpChainPoint(obj, args);
    case KxDRAWPM_ENDCHAIN: return drawpEndChain(obj, args);
    case KxDRAWPM_PIXELDISTANCE: return drawpPixelDistance(obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterDrawPortClass(KxApp* app) {
    if (drawpClass && KxClassFind(KxCLID_DRAWPORT) == drawpClass) return 1;
    if (!KxRegisterOutputClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_DRAWPORT, drawpDispatcher, int32_t(sizeof(DrawpData)),
                                KxRCA_Name, "kxdrawp", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    drawpClass = cl;
    return 1;
}
