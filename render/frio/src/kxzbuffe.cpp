// kxzbuffe: the z-buffer; per pixel a depth-sorted list of semi-transparent particle fragments.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kxsegclip.h"
#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxsupp.h"
#include "kx/kxsuppids.h"
#include "kx/kxzbuffe.h"

namespace {
constexpr int32_t zbufBlocks = 7;
constexpr int32_t zbufFirstBlockSize = 80;
constexpr int32_t zbufMaxValues = 4096; // sub-channels of one declaration
constexpr int64_t zbufMaxPixels = int64_t(1) << 28;

struct ZbufData {
    int32_t width, height;
    double aspect;
    double xs, ys;
    double yExtent;
    double yStep, xStep;
    double halfDiag, diag; // F and B
    double halfYStep, halfXStep, quarterXStep, quarterYStep;
    KxZBDeclaration* declaration;
    int32_t channelCount;
    int32_t valueCount;
    int32_t dataLength;
    int32_t blockSize;
    double* blocks[zbufBlocks];
    int64_t particle;
    int32_t errorState;
    int32_t monoMode;
    double monoRadius;
    KxZBFragment** fragments;
    void* pool;
    KxAllocator allocator;
    KxMATRIX modelView;
    KxVECTOR camera;
    double scale;
    double limit;
    int32_t projection;
    int32_t dataType;
    int32_t lineType;
};
static_assert(std::is_trivially_copyable_v<ZbufData>, "instance data is copied byte-wise");

KxClass* zbufClass = nullptr;

inline ZbufData* zbufDataOf(void* obj) {
    return static_cast<ZbufData*>(KxInstData(zbufClass, obj));
}

double zbufLimitOf(int32_t type) {
    switch (type) {
    case 1: return 0.999999;
    case 2: return 0.999999999999;
    case 3: return 0.9999923106497501;
    default: return 0.9980392156862745;
    }
}

// int(v * normal), saturated into [lo, hi]; NaN stores 0.
int64_t zbufSaturate(double v, double normal, int64_t lo, int64_t hi) {
    double p = v * normal;
    if (std::isnan(p)) return 0;
    if (p >= double(hi)) return hi;
    if (p <= double(lo)) return lo;
    return int64_t(p);
}

void zbufStoreValue(uint8_t* data, int32_t type, int32_t i, double v) {
    switch (type) {
    case 1:
        reinterpret_cast<int32_t*>(data)[i] = int32_t(zbufSaturate(v, 65535.0, INT32_MIN, INT32_MAX));
        break;
    case 3:
        reinterpret_cast<int16_t*>(data)[i] = int16_t(zbufSaturate(v, 4095.0, INT16_MIN, INT16_MAX));
        break;
    case 4: data[i] = uint8_t(zbufSaturate(v, 255.0, 0, 255)); break;
    default: reinterpret_cast<double*>(data)[i] = v; break;
    }
}

void* zbufPoolAlloc(ZbufData* d, uint64_t size) {
    if (!d->allocator.alloc) return nullptr;
    return d->allocator.alloc(d->allocator.userData, size, KxMEMF_CLEAR, &d->allocator);
}

void zbufWriteFragment(ZbufData* d, KxZBFragment* f, double t, double z, const double* block) {
    int32_t type = f->declaration->dataType;
    auto* data = reinterpret_cast<uint8_t*>(f + 1);
    f->depth = z;
    zbufStoreValue(data, type, 0, t);
    for (int32_t i = 0; i < d->valueCount; ++i)
        zbufStoreValue(data, type, i + 1, block[i]);
}

// Links a fragment before the first one of the pixel that is not nearer.
void zbufInsertSorted(KxZBFragment** head, KxZBFragment* f) {
    KxZBFragment** link = head;
    while (*link && (*link)->depth < f->depth)
        link = &(*link)->next;
    f->next = *link;
    *link = f;
}

int64_t zbufStore(ZbufData* d, int32_t px, int32_t py, double t, double z, const double* block) {
    if (px < 0 || py < 0 || px >= d->width || py >= d->height || !d->fragments) return 1;
    if (!(t <= d->limit)) return 1;
    if (!d->declaration)
        KX_FAIL("kxzbuffe", __LINE__, 0, "%s",
                "Z-buffer: no channels declared since the last initialisation");
    KxZBFragment** head = &d->fragments[int64_t(py) * d->width + px];
    if (d->monoMode) {
        for (KxZBFragment** link = head; *link; link = &(*link)->next) {
            KxZBFragment* f = *link;
            if (f->declaration->particle != d->particle || !(std::fabs(f->depth - z) < d->monoRadius))
                continue;
            if (KxZBFragmentValue(f, 0) <= t || f->declaration != d->declaration) return 1;
            // The new depth may reorder the pixel's list: relink to keep it sorted.
            *link = f->next;
            zbufWriteFragment(d, f, t, z, block);
            zbufInsertSorted(head, f);
            return 1;
        }
    }
    auto* f = static_cast<KxZBFragment*>(zbufPoolAlloc(d, uint64_t(d->dataLength) + 32));
    if (!f) return 0;
    f->declaration = d->declaration;
    zbufWriteFragment(d, f, t, z, block);
    zbufInsertSorted(head, f);
    return 1;
}

int32_t zbufFloor(double v) {
    if (!(v > double(INT32_MIN))) return INT32_MIN;
    if (!(v < double(INT32_MAX))) return INT32_MAX;
    return int32_t(std::floor(v));
}

// Pixel range [lo, hi] of a coordinate range, limited to the image.
void zbufSpan(double from, double to, double scale, int32_t size, int32_t* lo, int32_t* hi) {
    *lo = std::max(0, zbufFloor(from * scale));
    *hi = std::min(size - 1, zbufFloor(to * scale));
}

// Transparency after 5 x 5 samples of the pixel against a circle or a band around a line.
double zbufSupersample(const ZbufData* d, double t, int32_t px, int32_t py, double cx, double cy,
                       double radius, const double* dir) {
    int32_t q = 0;
    for (int32_t j = 0; j < 5; ++j) {
        for (int32_t i = 0; i < 5; ++i) {
            double sx = px * d->xStep + i * d->quarterXStep - cx;
            double sy = py * d->yStep + j * d->quarterYStep - cy;
            double dist = dir ? std::fabs(sx * dir[1] - sy * dir[0]) : std::sqrt(sx * sx + sy * sy);
            if (dist < radius) ++q;
        }
    }
    return t * q / 25.0 + (1.0 - q / 25.0);
}

void zbufMix(const ZbufData* d, double* out, const double* a, const double* b, double s) {
    for (int32_t i = 0; i < d->valueCount; ++i)
        out[i] = (1.0 - s) * a[i] + s * b[i];
}

void zbufGeometry(ZbufData* d, int32_t width, int32_t height, double aspect) {
    d->width = width;
    d->height = height;
    d->aspect = aspect;
    d->xs = width;
    d->ys = width / aspect;
    d->yExtent = height / d->ys;
    d->yStep = aspect / width;
    d->xStep = 1.0 / width;
    d->diag = std::sqrt(d->yStep * d->yStep + d->xStep * d->xStep);
    d->halfDiag = d->diag * 0.5;
    d->halfYStep = d->yStep * 0.5;
    d->halfXStep = d->xStep * 0.5;
    d->quarterXStep = d->xStep * 0.25;
    d->quarterYStep = d->yStep * 0.25;
}

void zbufRecomputeScale(ZbufData* d) {
    KxVECTOR s = d->camera;
    KxVECTOR r = std::fabs(s.y) >= 0.9 ? KxVECTOR{1, 0, 0} : KxVECTOR{0, 1, 0};
    KxVECTOR c{s.y * r.z - s.z * r.y, s.z * r.x - s.x * r.z, s.x * r.y - s.y * r.x};
    double len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    if (len > 0) c = KxVECTOR{c.x / len, c.y / len, c.z / len};
    KxVECTOR u{s.x + c.x, s.y + c.y, s.z + c.z};
    KxVECTOR ts, tu;
    KxMxTransform(&ts, &d->modelView, &s);
    KxMxTransform(&tu, &d->modelView, &u);
    d->scale = std::hypot(tu.x - ts.x, tu.y - ts.y);
}

// ---- attributes ----

// Applies one own tag; false for a tag that is not ours.
bool zbufApply(ZbufData* d, const KxTagItem* item, bool* modelViewSet) {
    switch (item->tag) {
    case KxZBA_ErrorState: d->errorState = int32_t(item->value); return true;
    case KxZBA_DataType: {
        auto type = int32_t(item->value);
        if (type < 1 || type > 4) {
            KxErrPos("kxzbuffe", __LINE__);
            Kx_Error("Z-buffer: data type %d is not one of 1 to 4", type);
            return true;
        }
        d->dataType = type;
        d->limit = zbufLimitOf(type);
        return true;
    }
    case KxZBA_Particle: d->particle = item->value; return true;
    case KxZBA_MonoMode: d->monoMode = int32_t(item->value); return true;
    case KxZBA_MonoRadius:
        if (item->value) d->monoRadius = *reinterpret_cast<const double*>(item->value);
        return true;
    case KxZBA_ModelView:
        if (item->value) {
            d->modelView = *reinterpret_cast<const KxMATRIX*>(item->value);
            *modelViewSet = true;
        }
        return true;
    case KxZBA_CameraSpace:
        if (item->value) {
            const double* m = reinterpret_cast<const KxMATRIX*>(item->value)->m;
            d->camera = KxVECTOR{m[2], m[6], m[10]};
        }
        return true;
    case KxZBA_Projection: d->projection = int32_t(item->value); return true;
    case KxZBA_LineType: d->lineType = int32_t(item->value); return true;
    default: return false;
    }
}

int64_t zbufSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    int64_t result = 0;
    bool modelViewSet = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            if (zbufApply(d, item, &modelViewSet)) continue;
        } else {
            void* out = reinterpret_cast<void*>(item->value);
            bool own = true;
            switch (item->tag) {
            case KxZBA_ErrorState:
                if (out) *static_cast<int32_t*>(out) = d->errorState;
                d->errorState = 0;
                break;
            case KxZBA_Width:
                if (out) *static_cast<int32_t*>(out) = d->width;
                break;
            case KxZBA_Height:
                if (out) *static_cast<int32_t*>(out) = d->height;
                break;
            case KxZBA_Fragments:
                if (out) *static_cast<KxZBFragment***>(out) = d->fragments;
                break;
            case KxZBA_Scale:
                if (out) *static_cast<double*>(out) = d->scale;
                break;
            default: own = false; break;
            }
            if (own) continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    if (modelViewSet) zbufRecomputeScale(d);
    return result;
}

// ---- messages ----

int64_t zbufCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    ZbufData* d = zbufDataOf(created);
    d->pool = KxObjectCreate(KxCLID_REMEMBER, KxREMA_Size, 50000, KxREMA_Limit, 300, KxTAG_END);
    if (d->pool) KxGetAttrs(d->pool, KxREMA_Allocator, &d->allocator, KxTAG_END);
    d->dataType = 3;
    d->limit = zbufLimitOf(3);
    d->scale = 1.0;
    KxMxIdentity(&d->modelView);
    bool modelViewSet = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        zbufApply(d, item, &modelViewSet);
    if (modelViewSet) zbufRecomputeScale(d);
    d->blockSize = zbufFirstBlockSize;
    bool ok = d->pool && d->allocator.alloc;
    for (int32_t i = 0; i < zbufBlocks && ok; ++i) {
        d->blocks[i] = static_cast<double*>(KxAllocMem(uint64_t(d->blockSize), KxMEMF_CLEAR));
        ok = d->blocks[i] != nullptr;
    }
    if (!ok) {
        KxObjectDelete(created);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t zbufDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    if (d->pool) KxObjectDelete(d->pool);
    d->pool = nullptr;
    d->fragments = nullptr;
    d->declaration = nullptr;
    for (double*& block : d->blocks) {
        KxFreeMem(block);
        block = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t zbufInitialize(void* obj, int64_t width, int64_t height, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    double aspect = args ? *static_cast<const double*>(args) : 1.0;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX ||
        width * height > zbufMaxPixels)
        KX_FAIL("kxzbuffe", __LINE__, 0, "Z-buffer: image size %lld x %lld out of range", (long long)width,
                (long long)height);
    if (!(aspect > 0.0) || !std::isfinite(aspect))
        KX_FAIL("kxzbuffe", __LINE__, 0, "Z-buffer: pixel aspect %g is not a positive number", aspect);
    KxSendMsgA3(d->pool, KxREMM_FREE, 0, 0, nullptr);
    d->fragments = nullptr;
    d->declaration = nullptr;
    d->channelCount = 0;
    d->valueCount = 0;
    d->dataLength = 0;
    d->width = d->height = 0;
    auto* table = static_cast<KxZBFragment**>(zbufPoolAlloc(d, uint64_t(width * height) * sizeof(void*)));
    if (!table) return 0;
    d->fragments = table;
    zbufGeometry(d, int32_t(width), int32_t(height), aspect);
    d->errorState = 0;
    d->monoMode = 0;
    d->monoRadius = 0.0;
    d->lineType = 0;
    d->scale = 1.0;
    KxMxIdentity(&d->modelView);
    return 1;
}

int64_t zbufDeclareChannels(void* obj, int64_t count, int64_t ids, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    auto* idList = reinterpret_cast<const int32_t*>(ids);
    auto* subCounts = static_cast<const int32_t*>(args);
    if (count < 0 || count > zbufMaxValues || (count > 0 && (!idList || !subCounts)))
        KX_FAIL("kxzbuffe", __LINE__, 0, "Z-buffer: bad channel declaration (%lld channels)",
                (long long)count);
    int64_t values = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (subCounts[i] < 0 || subCounts[i] > zbufMaxValues)
            KX_FAIL("kxzbuffe", __LINE__, 0, "Z-buffer: channel %lld has %d sub-channels", (long long)i,
                    subCounts[i]);
        values += subCounts[i];
    }
    if (values > zbufMaxValues)
        KX_FAIL("kxzbuffe", __LINE__, 0, "Z-buffer: %lld values per fragment are too many",
                (long long)values);
    auto* decl = static_cast<KxZBDeclaration*>(zbufPoolAlloc(d, sizeof(KxZBDeclaration)));
    if (!decl) return 0;
    if (count > 0) {
        decl->ids = static_cast<int16_t*>(zbufPoolAlloc(d, uint64_t(count) * sizeof(int16_t)));
        decl->subCounts = static_cast<int16_t*>(zbufPoolAlloc(d, uint64_t(count) * sizeof(int16_t)));
        if (!decl->ids || !decl->subCounts) return 0;
        for (int64_t i = 0; i < count; ++i) {
            decl->ids[i] = int16_t(idList[i] & 0xffff);
            decl->subCounts[i] = int16_t(subCounts[i]);
        }
    }
    decl->particle = d->particle;
    decl->dataType = d->dataType;
    decl->channelCount = int32_t(count);
    int32_t length = int32_t(values * 8);
    if (length > d->blockSize) {
        double* grown[zbufBlocks] = {};
        for (int32_t i = 0; i < zbufBlocks; ++i) {
            grown[i] = static_cast<double*>(KxAllocMem(uint64_t(length), KxMEMF_CLEAR));
            if (grown[i]) continue;
            for (int32_t j = 0; j < i; ++j)
                KxFreeMem(grown[j]);
            return 0;
        }
        for (int32_t i = 0; i < zbufBlocks; ++i) {
            KxFreeMem(d->blocks[i]);
            d->blocks[i] = grown[i];
        }
        d->blockSize = length;
    }
    d->declaration = decl;
    d->channelCount = int32_t(count);
    d->valueCount = int32_t(values);
    d->dataLength = length;
    return 1;
}

int64_t zbufSetChannels(void* obj, int64_t block, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    if (block < 0 || block >= zbufBlocks)
        KX_FAIL("kxzbuffe", __LINE__, 0, "Z-buffer: value block %lld is not one of 0 to 6", (long long)block);
    if (!args && d->dataLength > 0) KX_FAIL("kxzbuffe", __LINE__, 0, "%s", "Z-buffer: no values to set");
    if (d->dataLength > 0) memcpy(d->blocks[block], args, size_t(d->dataLength));
    return 1;
}

int64_t zbufDefaultDrawOptions(void* obj) {
    ZbufData* d = zbufDataOf(obj);
    d->lineType = 0;
    d->monoMode = 0;
    d->monoRadius = 0.0;
    return 1;
}

int64_t zbufPixel(void* obj, int64_t transparency, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    auto* p = static_cast<const double*>(args);
    auto* t = reinterpret_cast<const double*>(transparency);
    if (!p || !t) KX_FAIL("kxzbuffe", __LINE__, 0, "%s", "Z-buffer: pixel without point or transparency");
    return zbufStore(d, zbufFloor(p[0] * d->xs), zbufFloor(p[1] * d->ys), *t, p[2], d->blocks[0]);
}

// Two pixels and their weights along one axis for an antialiased point.
void zbufSplit(double p, int32_t* first, double* w0, double* w1) {
    int32_t i = zbufFloor(p);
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

void zbufAntialiasedPoint(ZbufData* d, double x, double y, double z) {
    int32_t cx, cy;
    double wx[2], wy[2];
    zbufSplit(x * d->xs, &cx, &wx[0], &wx[1]);
    zbufSplit(y * d->ys, &cy, &wy[0], &wy[1]);
    for (int32_t j = 0; j < 2; ++j)
        for (int32_t i = 0; i < 2; ++i)
            zbufStore(d, cx + i, cy + j, 1.0 - wx[i] * wy[j], z, d->blocks[0]);
}

int64_t zbufAPixel(void* obj, KxMsgArgs args) {
    auto* p = static_cast<const double*>(args);
    if (!p) KX_FAIL("kxzbuffe", __LINE__, 0, "%s", "Z-buffer: antialiased pixel without a point");
    zbufAntialiasedPoint(zbufDataOf(obj), p[0], p[1], p[2]);
    return 1;
}

void zbufDrawDisc(ZbufData* d, double x, double y, double z, double r) {
    const double F = d->halfDiag;
    double t0 = 0.0;
    if (r < F) {
        t0 = 1.0 - r / F;
        r = F;
    }
    if (x + F + r < 0 || x - F - r > 1 || y + F + r < 0 || y - F - r > d->yExtent) return;
    int32_t c0, c1, r0, r1;
    zbufSpan(x - r, x + r, d->xs, d->width, &c0, &c1);
    zbufSpan(y - r, y + r, d->ys, d->height, &r0, &r1);
    double* out = d->blocks[6];
    for (int32_t py = r0; py <= r1; ++py) {
        for (int32_t px = c0; px <= c1; ++px) {
            double dx = (px + 0.5) / d->xs - x, dy = (py + 0.5) / d->ys - y;
            double dist = std::sqrt(dx * dx + dy * dy);
            if (dist > r + F) continue;
            zbufMix(d, out, d->blocks[0], d->blocks[1], dist < F ? 0.0 : (dist - F) / r);
            double t = dist < r - F ? t0 : zbufSupersample(d, t0, px, py, x, y, r, nullptr);
            zbufStore(d, px, py, t, z, out);
        }
    }
}

int64_t zbufDisc(void* obj, int64_t centre, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    auto* c = reinterpret_cast<const double*>(centre);
    auto* r = static_cast<const double*>(args);
    if (!c || !r) KX_FAIL("kxzbuffe", __LINE__, 0, "%s", "Z-buffer: disc without centre or radius");
    zbufDrawDisc(d, c[0], c[1], c[2], *r);
    return d->errorState == 0 ? 1 : 0;
}

struct ZbufLine {
    double x0, y0, z0, x1, y1, z1, r0, r1;
};

// One sample of a line at the centre of pixel (px, py).
void zbufLinePixel(ZbufData* d, const ZbufLine& l, double length, const double* dir, int32_t px, int32_t py) {
    const double F = d->halfDiag, B = d->diag;
    double ax = (px + 0.5) / d->xs - l.x0, ay = (py + 0.5) / d->ys - l.y0;
    double u = ax * dir[0] + ay * dir[1];
    double* out = d->blocks[6];
    if (d->lineType == 1 && u < 0) {
        double r0 = l.r0;
        if (u < -r0 - F) return;
        double t = 0.0;
        if (r0 < F) {
            t = 1.0 - r0 / F;
            r0 = F;
        }
        double e = std::sqrt(ax * ax + ay * ay);
        if (e > F + r0) return;
        zbufMix(d, out, d->blocks[0], d->blocks[2], e < F ? 0.0 : (e - F) / r0);
        if (e > r0 - F) t = zbufSupersample(d, t, px, py, l.x0, l.y0, r0, nullptr);
        zbufStore(d, px, py, t, l.z0, out);
        return;
    }
    if (u < -F) return;
    double w, t;
    if (u < 0) {
        w = 1.0;
        t = 0.5 - u / B;
    } else if (u < F) {
        w = 1.0 - u / length;
        t = d->lineType == 1 ? 0.0 : 0.5 - u / B;
    } else if (u <= length) {
        w = 1.0 - u / length;
        t = u + F <= length ? 0.0 : (u - length) / B + 0.5;
    } else {
        w = 0.0;
        t = (u - length) / B + 0.5;
        if (t >= 1.0) return;
    }
    double g = (1.0 - w) * l.r1 + w * l.r0;
    if (g <= F) {
        t = t * g / F + (1.0 - g / F);
        g = F;
    }
    double e = std::fabs(ax * dir[1] - ay * dir[0]);
    if (e >= F + g) return;
    double s = e < F ? 0.0 : (e - F) / g;
    if (e > g - F) t = zbufSupersample(d, t, px, py, l.x0, l.y0, g, dir);
    double v = 1.0 - w;
    for (int32_t i = 0; i < d->valueCount; ++i) {
        double centre = (1.0 - v) * d->blocks[0][i] + v * d->blocks[1][i];
        double edge = (1.0 - v) * d->blocks[2][i] + v * d->blocks[3][i];
        out[i] = (1.0 - s) * centre + s * edge;
    }
    zbufStore(d, px, py, t, v * l.z1 + w * l.z0, out);
}

void zbufDrawLine(ZbufData* d, const ZbufLine& l) {
    double rmax = std::max(l.r0, l.r1);
    double lowY = std::min(l.y0, l.y1), highY = std::max(l.y0, l.y1);
    double leftX = std::min(l.x0, l.x1), rightX = std::max(l.x0, l.x1);
    if (lowY - rmax >= d->yExtent || highY + rmax <= 0 || leftX - rmax >= 1 || rightX + rmax < 0) return;
    if (l.x0 == l.x1 && l.y0 == l.y1) return;
    double length = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
    const double dir[2] = {(l.x1 - l.x0) / length, (l.y1 - l.y0) / length};
    int32_t c0, c1, r0, r1;
    if (std::fabs(l.x1 - l.x0) < 1e-5) {
        zbufSpan(std::max(0.0, lowY), std::min(d->yExtent, highY), d->ys, d->height, &r0, &r1);
        zbufSpan(l.x0 - rmax, l.x0 + rmax, d->xs, d->width, &c0, &c1);
    } else if (std::fabs(l.y1 - l.y0) < 1e-5) {
        zbufSpan(std::max(0.0, leftX), std::min(1.0, rightX), d->xs, d->width, &c0, &c1);
        zbufSpan(l.y0 - rmax, l.y0 + rmax, d->ys, d->height, &r0, &r1);
    } else {
        double x0 = l.x0, y0 = l.y0, x1 = l.x1, y1 = l.y1;
        if (!kxClipSegmentToBox(&x0, &y0, &x1, &y1, -rmax, 1 + rmax, -rmax, d->yExtent + rmax)) return;
        bool alongX = std::fabs(y1 - y0) < std::fabs(x1 - x0);
        // Walk the major axis; across it a window around the line's position.
        double a0 = alongX ? x0 : y0, a1 = alongX ? x1 : y1;
        double b0 = alongX ? y0 : x0, b1 = alongX ? y1 : x1;
        double k = (b1 - b0) / (a1 - a0);
        double majorScale = alongX ? d->xs : d->ys, minorScale = alongX ? d->ys : d->xs;
        int32_t majorSize = alongX ? d->width : d->height, minorSize = alongX ? d->height : d->width;
        double minorStep = alongX ? d->yStep : d->xStep;
        double half = rmax * std::sqrt(1.0 + k * k) + minorStep;
        int32_t m0, m1;
        zbufSpan(std::min(a0, a1) - rmax, std::max(a0, a1) + rmax, majorScale, majorSize, &m0, &m1);
        for (int32_t m = m0; m <= m1; ++m) {
            double b = b0 + ((m + 0.5) / majorScale - a0) * k;
            int32_t n0, n1;
            zbufSpan(b - half, b + half, minorScale, minorSize, &n0, &n1);
            for (int32_t n = n0; n <= n1; ++n)
                zbufLinePixel(d, l, length, dir, alongX ? m : n, alongX ? n : m);
        }
        return;
    }
    for (int32_t py = r0; py <= r1; ++py)
        for (int32_t px = c0; px <= c1; ++px)
            zbufLinePixel(d, l, length, dir, px, py);
}

int64_t zbufLine(void* obj, int64_t start, int64_t end, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    auto* a = reinterpret_cast<const double*>(start);
    auto* b = reinterpret_cast<const double*>(end);
    auto* r = static_cast<const double*>(args);
    if (!a || !b || !r) KX_FAIL("kxzbuffe", __LINE__, 0, "%s", "Z-buffer: line without ends or radii");
    zbufDrawLine(d, ZbufLine{a[0], a[1], a[2], b[0], b[1], b[2], r[0], r[1]});
    return d->errorState == 0 ? 1 : 0;
}

// ---- camera-space primitives ----

double zbufLengthOf(const KxVECTOR& p) {
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

// Projects a camera-space point; false when it lies behind the viewer.
bool zbufProject(const ZbufData* d, const double* p, KxVECTOR* out, double* depth) {
    KxVECTOR in{p[0], p[1], p[2]};
    KxMxTransform(out, &d->modelView, &in);
    if (out->z < 1e-8) return false;
    *depth = d->projection == 1 ? out->z : zbufLengthOf(in);
    return true;
}

double zbufScaledRadius(const ZbufData* d, double r, double distance, double bias) {
    if (d->projection == 1) return r * d->scale;
    return std::min(1.0, r * d->scale / (distance + bias));
}

int64_t zbufMPixel(void* obj, int64_t transparency, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    auto* p = static_cast<const double*>(args);
    auto* t = reinterpret_cast<const double*>(transparency);
    if (!p || !t) KX_FAIL("kxzbuffe", __LINE__, 0, "%s", "Z-buffer: pixel without point or transparency");
    KxVECTOR s;
    double depth;
    if (!zbufProject(d, p, &s, &depth)) return 1;
    return zbufStore(d, zbufFloor(s.x * d->xs), zbufFloor(s.y * d->ys), *t, depth, d->blocks[0]);
}

int64_t zbufMAPixel(void* obj, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    auto* p = static_cast<const double*>(args);
    if (!p) KX_FAIL("kxzbuffe", __LINE__, 0, "%s", "Z-buffer: antialiased pixel without a point");
    KxVECTOR s;
    double depth;
    if (zbufProject(d, p, &s, &depth)) zbufAntialiasedPoint(d, s.x, s.y, depth);
    return 1;
}

int64_t zbufMDisc(void* obj, int64_t centre, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    auto* c = reinterpret_cast<const double*>(centre);
    auto* r = static_cast<const double*>(args);
    if (!c || !r) KX_FAIL("kxzbuffe", __LINE__, 0, "%s", "Z-buffer: disc without centre or radius");
    KxVECTOR s;
    double depth;
    if (!zbufProject(d, c, &s, &depth)) return 1;
    KxVECTOR in{c[0], c[1], c[2]};
    zbufDrawDisc(d, s.x, s.y, depth, zbufScaledRadius(d, *r, zbufLengthOf(in), 0.0));
    return d->errorState == 0 ? 1 : 0;
}

int64_t zbufMLine(void* obj, int64_t start, int64_t end, KxMsgArgs args) {
    ZbufData* d = zbufDataOf(obj);
    auto* a = reinterpret_cast<const double*>(start);
    auto* b = reinterpret_cast<const double*>(end);
    auto* radii = static_cast<const double*>(args);
    if (!a || !b || !radii) KX_FAIL("kxzbuffe", __LINE__, 0, "%s", "Z-buffer: line without ends or radii");
    KxVECTOR p[2] = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}};
    double r[2] = {radii[0], radii[1]};
    KxVECTOR s[2];
    for (int i = 0; i < 2; ++i)
        KxMxTransform(&s[i], &d->modelView, &p[i]);
    if (s[0].z <= 0 && s[1].z <= 0) return 1;
    double depth[2] = {d->projection == 1 ? s[0].z : zbufLengthOf(p[0]),
                       d->projection == 1 ? s[1].z : zbufLengthOf(p[1])};
    int cut = s[0].z <= 0 ? 0 : (s[1].z <= 0 ? 1 : -1);
    KxVECTOR q[2] = {p[0], p[1]};
    if (cut >= 0) {
        double t;
        if (d->projection == 1) {
            t = p[0].z / (p[0].z - p[1].z);
        } else {
            double n0 = p[0].x * d->camera.x + p[0].y * d->camera.y + p[0].z * d->camera.z;
            double n1 = p[1].x * d->camera.x + p[1].y * d->camera.y + p[1].z * d->camera.z;
            t = (n0 - 1e-6) / (n0 - n1);
        }
        q[cut] = KxVECTOR{p[0].x + (p[1].x - p[0].x) * t, p[0].y + (p[1].y - p[0].y) * t,
                          p[0].z + (p[1].z - p[0].z) * t};
        r[cut] = (1 - t) * radii[0] + t * radii[1];
        KxMxTransform(&s[cut], &d->modelView, &q[cut]);
        if (d->projection == 1) depth[cut] = s[cut].z;
        // The cut end's values, held in blocks 4 and 5 while the line is drawn.
        size_t bytes = size_t(d->valueCount) * sizeof(double);
        memcpy(d->blocks[4], d->blocks[cut], bytes);
        memcpy(d->blocks[5], d->blocks[2 + cut], bytes);
        if (cut == 0) {
            zbufMix(d, d->blocks[0], d->blocks[4], d->blocks[1], t);
            zbufMix(d, d->blocks[2], d->blocks[5], d->blocks[3], t);
        } else {
            zbufMix(d, d->blocks[1], d->blocks[0], d->blocks[4], t);
            zbufMix(d, d->blocks[3], d->blocks[2], d->blocks[5], t);
        }
    }
    ZbufLine l{s[0].x,
               s[0].y,
               depth[0],
               s[1].x,
               s[1].y,
               depth[1],
               zbufScaledRadius(d, r[0], zbufLengthOf(q[0]), 1e-5),
               zbufScaledRadius(d, r[1], zbufLengthOf(q[1]), 1e-5)};
    zbufDrawLine(d, l);
    if (cut >= 0) {
        size_t bytes = size_t(d->valueCount) * sizeof(double);
        memcpy(d->blocks[cut], d->blocks[4], bytes);
        memcpy(d->blocks[2 + cut], d->blocks[5], bytes);
    }
    return d->errorState == 0 ? 1 : 0;
}

int64_t zbufDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return zbufCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return zbufDelete(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return zbufSetGet(cl, obj, method, args);
    case KxZBM_INITIALIZE: return zbufInitialize(obj, p1, p2, args);
    case KxZBM_DECLARECHANNELS: return zbufDeclareChannels(obj, p1, p2, args);
    case KxZBM_SETCHANNELS: return zbufSetChannels(obj, p1, args);
    case KxZBM_RESETCHANNELS: return 1;
    case KxZBM_DEFAULTDRAWOPTIONS: return zbufDefaultDrawOptions(obj);
    case KxZBM_PIXEL: return zbufPixel(obj, p1, args);
    case KxZBM_APIXEL: return zbufAPixel(obj, args);
    case KxZBM_DISC: return zbufDisc(obj, p1, args);
    case KxZBM_LINE: return zbufLine(obj, p1, p2, args);
    case KxZBM_MPIXEL: return zbufMPixel(obj, p1, args);
    case KxZBM_MAPIXEL: return zbufMAPixel(obj, args);
    case KxZBM_MDISC: return zbufMDisc(obj, p1, args);
    case KxZBM_MLINE: return zbufMLine(obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterZBufferClass(KxApp* app) {
    if (zbufClass && KxClassFind(KxCLID_ZBUFFER) == zbufClass) return 1;
    if (!KxRegisterRememberClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_ZBUFFER, zbufDispatcher, int32_t(sizeof(ZbufData)),
                                KxRCA_Name, "kxzbuffe", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    zbufClass = cl;
    return 1;
}
