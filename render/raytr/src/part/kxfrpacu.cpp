// kxfrpacu: NURBS curves drawn as thin strokes whose width runs from one diameter to the other; line
// segments in the z-buffer, each fragment carrying its curve and parameter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxd.h"
#include "kx/kxrtshellids.h"
#include "kxpartint.h"

namespace {

// Bounds of what one item evaluates: steps per span and points of one evaluated curve.
constexpr int32_t pacuMaxQuality = 4096;
constexpr int64_t pacuMaxBuffer = int64_t(1) << 22;

struct PacuData {
    KxVECTOR4* points;
    double* knots;
    double diameter1, diameter2;
    double min, max;
    double* d1;
    double* d2;
    KxPointRenderAttrs* channels; // two elements per curve: start, end
    int32_t width, height, knotCount, quality;
    uint8_t renderUV, closed, order, scanMaterial;
    char* diameterChannel;
    int32_t diameterSlot;
    // The geometry copied at creation: drawing keeps to it whatever is set later.
    int32_t madeWidth, madeHeight, madeKnots;
    uint8_t madeOrder, madeClosed, made;
};

KxClass* pacuClass = nullptr;
int32_t pacuScanPhase = -1, pacuPostPhase = -1;
// Ray-sample slots of the colour, alpha and fade channels; the channel names the draw port knows.
int32_t pacuColorSlot = 0, pacuAlphaSlot = 0, pacuFadeSlot = 0;
const char* pacuColorName = "Color";
const char* pacuDepthName = "Distance";
const char* pacuAlphaName = "Alpha";
const char* pacuFadeName = "Fade";

// The class's texts, from the catalog when it has them.
const char pacuUnknownChannel[] = "Unknown channel used for particle diameter: ";
KxStringEntry pacuStrings[1] = {{"UnknownChannel", const_cast<char*>(pacuUnknownChannel), 0}};

PacuData* pacuDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(pacuClass, obj));
    return reinterpret_cast<PacuData*>((at + 7) & ~uintptr_t(7));
}

int64_t pacuKnotCount(int64_t width, int64_t order, bool closed) {
    return closed ? width + 2 * order - 1 : width + order;
}

double pacuDouble(const KxTagItem* item, double fallback) {
    return item->value ? *reinterpret_cast<const double*>(item->value) : fallback;
}

bool pacuSetTag(void* obj, PacuData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFPCUA_Width:
        if (!d->made) d->width = int32_t(std::clamp<int64_t>(item->value, 0, kxPartMaxCount));
        return true;
    case KxFPCUA_Height:
        d->height = int32_t(std::clamp<int64_t>(item->value, 0, d->made ? d->madeHeight : kxPartMaxCount));
        return true;
    case KxFPCUA_Order:
        if (!d->made) d->order = uint8_t(item->value);
        return true;
    case KxFPCUA_Closed:
        if (!d->made) d->closed = uint8_t(item->value) ? 1 : 0;
        return true;
    case KxFPCUA_RenderUV: d->renderUV = uint8_t(item->value) ? 1 : 0; return true;
    case KxFPCUA_Quality:
        d->quality = int32_t(std::clamp<int64_t>(item->value, 1, pacuMaxQuality));
        return true;
    case KxFPCUA_Diameter1: d->diameter1 = pacuDouble(item, d->diameter1); return true;
    case KxFPCUA_Diameter2: d->diameter2 = pacuDouble(item, d->diameter2); return true;
    case KxFPCUA_Min: d->min = std::max(pacuDouble(item, d->min), 0.0); return true;
    case KxFPCUA_Max: d->max = std::min(pacuDouble(item, d->max), 1.0); return true;
    case KxFPCUA_DiameterChannel: {
        auto* name = reinterpret_cast<const char*>(item->value);
        if (name && *name) {
            size_t n = std::strlen(name) + 1;
            if (auto* copy = static_cast<char*>(kxPartAlloc(obj, n))) {
                std::memcpy(copy, name, n);
                d->diameterChannel = copy;
            }
        }
        return true;
    }
    case KxFRSURFA_PointRenderAttrs: {
        auto* node = reinterpret_cast<KxPointRenderAttrs*>(item->value);
        if (node && node->common && node->common->count > 0) {
            node->extra = d->channels;
            d->channels = node;
        }
        return true;
    }
    case KxFRSURFA_PointChannels:
    case KxFPCUA_Points:
    case KxFPCUA_Knots:
    case KxFPCUA_D1Array:
    case KxFPCUA_D2Array: return true;
    default: return false;
    }
}

void pacuLimitRange(PacuData* d) {
    if (!(d->min >= 0)) d->min = 0; // also NaN
    if (!(d->max <= 1)) d->max = 1;
    if (!(d->max - d->min >= 1e-6)) d->max = d->min + 1e-6;
}

int64_t pacuCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    PacuData* d = pacuDataOf(created);
    d->height = 1;
    d->min = 0;
    d->max = 1;
    d->quality = 24;
    auto* tags = static_cast<KxTagItem*>(args);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        pacuSetTag(created, d, item);
    pacuLimitRange(d);
    auto* points = reinterpret_cast<const KxVECTOR4*>(KxTagVal(tags, KxFPCUA_Points, 0));
    auto* knots = reinterpret_cast<const double*>(KxTagVal(tags, KxFPCUA_Knots, 0));
    auto* d1 = reinterpret_cast<const double*>(KxTagVal(tags, KxFPCUA_D1Array, 0));
    auto* d2 = reinterpret_cast<const double*>(KxTagVal(tags, KxFPCUA_D2Array, 0));
    int64_t width = d->width, height = d->height;
    int64_t k = pacuKnotCount(width, d->order, d->closed);
    // Curves beyond what the arrays hold (arrays read from a stream know their length) are dropped.
    if (width > 0) height = std::min(height, kxPartMaxCount / width);
    if (points && width > 0) height = std::min(height, kxPartArrayLimit(points, width * height) / width);
    if (knots && k > 0) height = std::min(height, kxPartArrayLimit(knots, k * height) / k);
    for (const double* array : {d1, d2})
        if (array) height = kxPartArrayLimit(array, height);
    bool failed = false;
    if (width > 0 && height > 0 && points && knots) {
        d->points =
            static_cast<KxVECTOR4*>(kxPartCopy(created, points, width * height, sizeof(KxVECTOR4), &failed));
        d->knots = static_cast<double*>(kxPartCopy(created, knots, k * height, sizeof(double), &failed));
    }
    if (height > 0) {
        d->d1 = static_cast<double*>(kxPartCopy(created, d1, height, sizeof(double), &failed));
        d->d2 = static_cast<double*>(kxPartCopy(created, d2, height, sizeof(double), &failed));
    }
    d->height = int32_t(height);
    d->knotCount = int32_t(k);
    d->madeWidth = d->width;
    d->madeHeight = d->points ? d->height : 0;
    d->madeKnots = d->knotCount;
    d->madeOrder = d->order;
    d->madeClosed = d->closed;
    d->made = 1;
    auto* desc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (!failed && desc && desc->count > 0) {
        d->channels = kxPartChannels(created, desc, 2 * height, &failed);
        d->renderUV = 1;
    }
    if (failed) {
        d->channels = nullptr;
        kxPartDiscard(created);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

// Curves that can be drawn: copied geometry of an order the evaluation takes.
int32_t pacuCurves(const PacuData* d) {
    if (!d->points || !d->knots || d->madeWidth < 2 || d->madeOrder < 2) return 0;
    return std::min(d->height, d->madeHeight);
}

int32_t pacuSpanOrder(const PacuData* d) {
    return std::min<int32_t>(d->madeOrder, d->madeWidth);
}

int64_t pacuSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    PacuData* d = pacuDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && pacuSetTag(obj, d, item)) continue;
        if (method == KxRM_GET && item->value) {
            if (item->tag == KxFRSURFA_PointRenderAttrs) {
                *reinterpret_cast<KxPointRenderAttrs**>(item->value) = d->channels;
                continue;
            }
            if (item->tag == KxFPCUA_Height) {
                *reinterpret_cast<int32_t*>(item->value) = d->height;
                continue;
            }
            if (item->tag == KxFRPAA_Cog) {
                int64_t n = d->points ? int64_t(d->madeWidth) * d->madeHeight : 0;
                if (n > 0) {
                    KxVECTOR c{0, 0, 0};
                    for (int64_t i = 0; i < n; i++)
                        c = kxv::Add(c, KxVECTOR{d->points[i].x, d->points[i].y, d->points[i].z});
                    *reinterpret_cast<KxVECTOR*>(item->value) = kxv::Scale(1.0 / double(n), c);
                }
                continue;
            }
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    if (method == KxRM_SET) pacuLimitRange(d);
    return result;
}

// One evaluated curve and what its vertices share.
struct PacuCurve {
    int32_t n; // vertices
    int32_t g; // segments
    double du, w, dw, v, dMax;
};

bool pacuFull(const PacuData* d) {
    return d->min < 1e-8 && d->max > 0.99999999;
}

int64_t pacuBufferSize(const PacuData* d) {
    int32_t m = pacuSpanOrder(d);
    int64_t s = m > 2 ? d->quality : 1;
    int64_t spans = d->madeClosed ? d->madeWidth : d->madeWidth - m + 1;
    return s * std::max<int64_t>(spans, 1) + 1;
}

bool pacuEvalCurve(const PacuData* d, int32_t j, KxVECTOR* buffer, int64_t capacity, PacuCurve* c) {
    int32_t m = pacuSpanOrder(d);
    int32_t s = m > 2 ? d->quality : 1;
    const KxVECTOR4* pts = d->points + int64_t(j) * d->madeWidth;
    const double* kn = d->knots + int64_t(j) * d->madeKnots;
    int32_t n = pacuFull(d) ? KxNuEvalCurve3DToEnd(buffer, pts, kn, m, d->madeWidth, d->madeClosed, s)
                            : KxNuEvalCurve3DToEndMinMax(buffer, pts, kn, m, d->madeWidth, d->madeClosed, s,
                                                         d->min, d->max);
    if (n < 2 || n > capacity) return false;
    c->n = n;
    c->g = n - 1; // the evaluation writes the end point too: n points, n - 1 segments
    c->du = (d->max - d->min) / c->g;
    double d1 = d->d1 ? d->d1[j] : d->diameter1;
    double d2 = d->d2 ? d->d2[j] : d->diameter2;
    c->w = (1 - d->min) * d1 + d->min * d2;
    c->dw = (((1 - d->max) * d1 + d->max * d2) - c->w) / c->g;
    c->dMax = std::max(d1, d2);
    c->v = j * ((0.1 / d->height + 1) / std::max(d->height - 1, 1));
    return true;
}

struct PacuDraw {
    void* obj;
    void* parent;
    PacuData* d;
    void* sample;
    void* zbuffer;
    const KxScanlineCamera* camera;
    double scale;
};

// Sends the material evaluation of one phase to the parent atom (if any) and the item.
void pacuMaterial(const PacuDraw& r, int32_t phase) {
    int64_t record[4] = {reinterpret_cast<intptr_t>(r.sample), 0, 0,
                         reinterpret_cast<intptr_t>(r.camera ? r.camera->tracer : nullptr)};
    if (r.parent) KxSendMsgA3(r.parent, KxFROM_EVALUATE, phase, 0, record);
    KxSendMsgA3(r.obj, KxFROM_EVALUATE, phase, 0, record);
}

// The position and width of a vertex after the material had its say.
void pacuVertex(const PacuDraw& r, const KxVECTOR& at, double u, double v, double width, KxVECTOR* pos,
                double* w) {
    *pos = at;
    *w = width;
    if (!r.d->scanMaterial || pacuScanPhase < 0) return;
    double* dia = kxPartSlot(r.sample, r.d->diameterSlot);
    if (dia) *dia = width;
    kxPartPut(r.sample, kxPartSlots.asc, at);
    kxPartPut(r.sample, kxPartSlots.lsc, KxVECTOR{u, 0, v});
    pacuMaterial(r, pacuScanPhase);
    if (dia) *w = *dia;
    if (const double* p = kxPartSlot(r.sample, kxPartSlots.asc)) *pos = KxVECTOR{p[0], p[1], p[2]};
}

int64_t pacuRenderPoints(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p2) return KxInheritA3(cl, obj, KxFRPAM_RENDERPOINTS, p1, p2, args);
    PacuData* d = pacuDataOf(obj);
    auto* z = reinterpret_cast<void*>(p1);
    auto* camera = static_cast<const KxScanlineCamera*>(args);
    if (!z || !camera) KX_FAIL("kxfrpacu", __LINE__, 0, "%s", "kxfrpacu: drawn without z-buffer or camera");
    int32_t curves = pacuCurves(d);
    if (curves == 0) return 1;
    int64_t capacity = pacuBufferSize(d);
    if (capacity > pacuMaxBuffer)
        KX_FAIL("kxfrpacu", __LINE__, 0, "kxfrpacu: %lld points per curve", static_cast<long long>(capacity));
    auto* buffer = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(capacity) * sizeof(KxVECTOR), KxMEMF_CLEAR));
    if (!buffer) return 0;
    void* parent = nullptr;
    KxGetAttrs(obj, KxFRHA_Parent, &parent, KxTAG_END);
    PacuDraw r{obj, parent, d, camera->raySample, z, camera, 1.0};
    KxGetAttrs(z, KxZBA_Scale, &r.scale, KxTAG_END);
    KxSetAttrs(z, KxZBA_MonoMode, 1, KxZBA_LineType, 1, KxTAG_END);
    // The local coordinates lead every fragment back to its curve and parameter; the z-buffer draws
    // nothing without a declaration.
    int32_t slot = kxPartSlots.lsc, components = 3;
    int64_t result = KxSendMsgA3(z, KxZBM_DECLARECHANNELS, 1, reinterpret_cast<intptr_t>(&slot), &components);
    const bool perspective = camera->projection != 1;
    for (int32_t j = 0; result && j < curves; j++) {
        PacuCurve c;
        if (!pacuEvalCurve(d, j, buffer, capacity, &c)) continue;
        KxSetAttrs(z, KxZBA_MonoRadius, &c.dMax, KxTAG_END);
        KxVECTOR prevScreen{}, prevCam{};
        double prevRadius = 0, prevU = 0;
        bool prevBehind = true;
        for (int32_t k = 0; result && k <= c.g && k < c.n; k++) {
            double u = d->min + k * c.du;
            KxVECTOR pos;
            double width;
            pacuVertex(r, buffer[k], u, c.v, c.w + k * c.dw, &pos, &width);
            KxVECTOR s;
            KxMxTransform(&s, &camera->modelView, &pos);
            bool behind = s.z <= 0;
            double radius = width * r.scale;
            if (perspective && !behind) {
                s.z = kxv::Len(pos);
                radius = std::min(1.0, width * r.scale / s.z);
            }
            if (k > 0 && !(prevBehind && behind)) {
                {
                    const double sets[4][3] = {{prevU, 0, c.v}, {u, 0, c.v}, {prevU, 1, c.v}, {u, 1, c.v}};
                    for (int32_t i = 0; result && i < 4; i++)
                        result = KxSendMsgA3(z, KxZBM_SETCHANNELS, i, 0, const_cast<double*>(sets[i]));
                }
                double radii[2] = {prevRadius, radius};
                if (result && !prevBehind && !behind) {
                    double a[3] = {prevScreen.x, prevScreen.y, prevScreen.z}, b[3] = {s.x, s.y, s.z};
                    result = KxSendMsgA3(z, KxZBM_LINE, reinterpret_cast<intptr_t>(a),
                                         reinterpret_cast<intptr_t>(b), radii);
                } else if (result) {
                    double a[3] = {prevCam.x, prevCam.y, prevCam.z}, b[3] = {pos.x, pos.y, pos.z};
                    result = KxSendMsgA3(z, KxZBM_MLINE, reinterpret_cast<intptr_t>(a),
                                         reinterpret_cast<intptr_t>(b), radii);
                }
            }
            prevScreen = s;
            prevCam = pos;
            prevRadius = radius;
            prevU = u;
            prevBehind = behind;
        }
    }
    KxFreeMem(buffer);
    KxSendMsgA3(z, KxZBM_DEFAULTDRAWOPTIONS, 0, 0, nullptr);
    return result ? 1 : 0;
}

int64_t pacuEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    PacuData* d = pacuDataOf(obj);
    int64_t i = p1 ? *kxPartCurrent(reinterpret_cast<void*>(p1)) : -1;
    if (i < 0 || i >= pacuCurves(d)) return 0;
    const KxVECTOR4* pts = d->points + i * d->madeWidth;
    const double* kn = d->knots + i * d->madeKnots;
    KxVECTOR4 at{};
    KxNuEvalG(&at, pts, kn, d->min, pacuSpanOrder(d), d->madeWidth, d->madeClosed);
    kxPartPut(args, kxPartSlots.asc, KxVECTOR{at.x, at.y, at.z});
    KxVECTOR dir{};
    KxNuDeriveG(&dir, pts, kn, d->min, pacuSpanOrder(d), d->madeWidth, d->madeClosed, 1);
    double len = kxv::Len(dir);
    if (len > 0) dir = kxv::Scale(1 / len, dir);
    kxPartPut(args, kxPartSlots.hor, dir);
    kxPartCopyChannels(d->channels, args, 2 * i, -1, 0);
    if (d->renderUV && d->height > 1)
        if (double* uv = kxPartSlot(args, kxPartSlots.lsc)) uv[2] = double(i) / (d->height - 1);
    return KxInheritA3(cl, obj, KxFRPAM_EVALUATE, p1, p2, args);
}

int64_t pacuEvaluateHit(KxClass* cl, void* obj, KxMsgArgs args) {
    PacuData* d = pacuDataOf(obj);
    const double* uv = kxPartSlot(args, kxPartSlots.lsc);
    int32_t curves = pacuCurves(d);
    if (curves > 0 && uv) {
        double w = uv[2];
        double at = std::floor((d->height - 1) * w + 0.5);
        int64_t c = !(at > 0) ? 0 : at >= curves - 1 ? curves - 1 : int64_t(at);
        double t = std::clamp(uv[0], 0.0, 1.0);
        if (!(t == t)) t = 0;
        KxVECTOR dir{};
        KxNuDeriveG(&dir, d->points + c * d->madeWidth, d->knots + c * d->madeKnots, t, pacuSpanOrder(d),
                    d->madeWidth, d->madeClosed, 1);
        double len = kxv::Len(dir);
        if (len != 0) dir = kxv::Scale(1 / len, dir);
        kxPartPut(args, kxPartSlots.hor, dir);
        if (const double* r = kxPartSlot(args, kxPartSlots.ray)) {
            KxVECTOR ray{r[0], r[1], r[2]};
            KxVECTOR n = kxv::Sub(ray, kxv::Scale(kxv::Dot(dir, ray), dir));
            double nl = kxv::Len(n);
            if (nl > 1e-8) n = kxv::Scale(1 / nl, n);
            kxPartPut(args, kxPartSlots.normal, n);
        }
        // Mixed by the position along the curve, start (0) to end (1).
        kxPartCopyChannels(d->channels, args, 2 * c, 2 * c + 1, t);
    }
    return KxInheritA3(cl, obj, KxFRPAM_EVALUATEHIT, 0, 0, args);
}

// ---- post processing: chains of the draw port ----

struct PacuPen {
    double color[3];
    double alpha, depth, fade;
};

void pacuSetPen(void* port, int32_t pen, const PacuPen& v) {
    KxSendMsgA3(port, KxDRAWPM_SELECTPEN, 0, 0, KxArgWord(pen));
    for (int32_t i = 0; i < 3; i++)
        KxSendMsgA3(port, KxDRAWPM_SETPEN, reinterpret_cast<intptr_t>(pacuColorName), i,
                    const_cast<double*>(&v.color[i]));
    KxSendMsgA3(port, KxDRAWPM_SETPEN, reinterpret_cast<intptr_t>(pacuAlphaName), 0,
                const_cast<double*>(&v.alpha));
    KxSendMsgA3(port, KxDRAWPM_SETPEN, reinterpret_cast<intptr_t>(pacuDepthName), 0,
                const_cast<double*>(&v.depth));
    KxSendMsgA3(port, KxDRAWPM_SETPEN, 0, 0, const_cast<double*>(&v.fade));
}

int64_t pacuRender(void* obj, int64_t p1, KxMsgArgs args) {
    PacuData* d = pacuDataOf(obj);
    auto* block = static_cast<KxPPRenderBlock*>(args);
    auto* sample = reinterpret_cast<void*>(p1);
    auto* port = block ? reinterpret_cast<void*>(block->p1) : nullptr;
    const auto* projection = block ? reinterpret_cast<const KxMATRIX*>(block->p2) : nullptr;
    if (!port || !projection || !sample)
        KX_FAIL("kxfrpacu", __LINE__, 0, "%s", "kxfrpacu: drawn without draw port, projection or ray sample");
    int32_t curves = pacuCurves(d);
    if (curves == 0) return 1;
    int64_t capacity = pacuBufferSize(d);
    if (capacity > pacuMaxBuffer)
        KX_FAIL("kxfrpacu", __LINE__, 0, "kxfrpacu: %lld points per curve", static_cast<long long>(capacity));
    KxSendMsgA3(port, KxDRAWPM_INITIALIZE, 0, 0, nullptr);
    KxSetAttrs(port, KxDRAWPA_ZChannelName, pacuDepthName, KxDRAWPA_LineType, 1, KxTAG_END);
    for (int32_t i = 0; i < 3; i++)
        KxSendMsgA3(port, KxDRAWPM_SETDRAWMODE, reinterpret_cast<intptr_t>(pacuColorName), i, KxArgWord(1));
    KxSendMsgA3(port, KxDRAWPM_SETDRAWMODE, reinterpret_cast<intptr_t>(pacuDepthName), 0, KxArgWord(4));
    KxSendMsgA3(port, KxDRAWPM_SETDRAWMODE, reinterpret_cast<intptr_t>(pacuAlphaName), 0, KxArgWord(3));
    auto* buffer = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(capacity) * sizeof(KxVECTOR), KxMEMF_CLEAR));
    if (!buffer) return 0;
    void* parent = nullptr;
    KxGetAttrs(obj, KxFRHA_Parent, &parent, KxTAG_END);
    PacuDraw r{obj, parent, d, sample, nullptr, nullptr, 1.0};
    const double q = block->rect[2] != 0 ? 1 / block->rect[2] : 0;
    const bool perspective = block->projection != 1;
    for (int32_t j = 0; j < curves; j++) {
        PacuCurve c;
        if (!pacuEvalCurve(d, j, buffer, capacity, &c)) continue;
        bool closed = d->madeClosed != 0, prevFront = false;
        PacuPen prev{};
        for (int32_t k = 0; k <= c.g && k < c.n; k++) {
            double u = d->min + k * c.du;
            double* color = kxPartSlot(sample, pacuColorSlot);
            double* fade = kxPartSlot(sample, pacuFadeSlot);
            double* alpha = kxPartSlot(sample, pacuAlphaSlot);
            if (color) color[0] = color[1] = color[2] = 1;
            if (fade) *fade = 0;
            if (alpha) *alpha = 0;
            // The coordinates reach the material on this road whatever the scanline phase does.
            if (double* dia = kxPartSlot(sample, d->diameterSlot)) *dia = c.w + k * c.dw;
            kxPartPut(sample, kxPartSlots.asc, buffer[k]);
            kxPartPut(sample, kxPartSlots.lsc, KxVECTOR{u, 0, c.v});
            KxVECTOR pos;
            double width;
            pacuVertex(r, buffer[k], u, c.v, c.w + k * c.dw, &pos, &width);
            if (block->sample) block->sample(block, obj, reinterpret_cast<intptr_t>(sample));
            PacuPen pen{};
            pen.fade = std::max(1 - (fade ? *fade : 0), 0.0);
            pen.alpha = alpha ? *alpha : 0;
            for (int32_t i = 0; i < 3; i++)
                pen.color[i] = color ? color[i] : 1;
            KxVECTOR s;
            KxMxTransform(&s, projection, &pos);
            bool front = s.z > 0;
            double stroke = width * q;
            pen.depth = s.z;
            if (perspective && front) {
                pen.depth = kxv::Len(pos);
                stroke = width * q / std::max(pen.depth, 1e-8);
            }
            double point[3] = {s.x, s.y, std::min(stroke, 0.5)};
            if (k == 0) {
                if (front) {
                    KxSendMsgA3(port, KxDRAWPM_BEGINCHAIN, 0, 0, KxArgWord(closed ? 1 : 0));
                    KxSendMsgA3(port, KxDRAWPM_CHAINPOINT, 0, 0, point);
                } else {
                    closed = false;
                }
            } else {
                if (prevFront) pacuSetPen(port, 0, prev);
                if (front) pacuSetPen(port, 1, pen);
                if (!prevFront && front) {
                    KxSendMsgA3(port, KxDRAWPM_BEGINCHAIN, 0, 0, KxArgWord(0));
                    KxSendMsgA3(port, KxDRAWPM_CHAINPOINT, 0, 0, point);
                } else if (prevFront && !front) {
                    KxSendMsgA3(port, KxDRAWPM_ENDCHAIN, 0, 0, KxArgWord(0));
                    closed = false;
                } else if (front) {
                    KxSendMsgA3(port, KxDRAWPM_CHAINPOINT, 0, 0, point);
                }
            }
            prev = pen;
            prevFront = front;
        }
        KxSendMsgA3(port, KxDRAWPM_ENDCHAIN, 0, 0, KxArgWord(closed ? 1 : 0));
    }
    KxFreeMem(buffer);
    return 1;
}

// The channels post processing must keep for the curves: depth and colour, for the post-particle phase.
int64_t pacuEnumNeeded(int64_t p1, KxMsgArgs args) {
    auto* caller = reinterpret_cast<void*>(p1);
    if (!caller) return 0;
    auto method = uint32_t(reinterpret_cast<uintptr_t>(args));
    int64_t mask = pacuPostPhase >= 0 && pacuPostPhase < 63 ? int64_t(1) << pacuPostPhase : 0;
    int64_t depth = KxSendMsgA3(caller, method, mask, 0, const_cast<char*>(pacuDepthName));
    int64_t color = KxSendMsgA3(caller, method, mask, 0, const_cast<char*>(pacuColorName));
    return depth && color ? 1 : 0;
}

int64_t pacuLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    PacuData* d = pacuDataOf(obj);
    if (d->diameterChannel) {
        auto slot = int32_t(KxSendMsgA3(args, KxRAYSMPM_NAMETOINDEX, 0, 0, d->diameterChannel));
        if (slot <= 0) {
            d->diameterSlot = 0;
            if (auto* e = reinterpret_cast<char*>(p2))
                std::snprintf(e, 100, "%s%s", pacuStrings[0].text ? pacuStrings[0].text : pacuUnknownChannel,
                              d->diameterChannel);
            return 0;
        }
        d->diameterSlot = slot;
    }
    int64_t result = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args);
    if (result) result = kxPartLinkChannels(d->channels, p1, p2, args);
    return result;
}

int64_t pacuAllReady(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxFROM_ALLREADY, p1, p2, args)) return 0;
    PacuData* d = pacuDataOf(obj);
    void* parent = nullptr;
    KxGetAttrs(obj, KxFRHA_Parent, &parent, KxTAG_END);
    int64_t usage = KxSendMsgA3(parent ? parent : obj, KxFRHM_PHASEUSAGEQUERY, 0, 0, nullptr);
    d->scanMaterial =
        pacuScanPhase >= 0 && pacuScanPhase < 63 && (usage & (int64_t(1) << pacuScanPhase)) ? 1 : 0;
    return 1;
}

// Counts of a stream's arrays as the tag list gives them.
int64_t pacuStreamCount(KxTagItem* tags, uint32_t tag) {
    int64_t width = std::clamp<int64_t>(KxTagVal(tags, KxFPCUA_Width, 0), 0, kxPartMaxCount);
    int64_t height = std::clamp<int64_t>(KxTagVal(tags, KxFPCUA_Height, 1), 0, kxPartMaxCount);
    switch (tag) {
    case KxFPCUA_Points: return width * height;
    case KxFPCUA_Knots: {
        auto order = uint8_t(KxTagVal(tags, KxFPCUA_Order, 1));
        bool closed = uint8_t(KxTagVal(tags, KxFPCUA_Closed, 0)) != 0;
        return pacuKnotCount(width, order, closed) * height;
    }
    default: return KxTagVal(tags, KxFPCUA_Height, 0) > 0 ? height : 0;
    }
}

int64_t pacuStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    auto* list = write ? reinterpret_cast<KxTagItem*>(p2) : nullptr;
    int64_t count = list ? pacuStreamCount(list, item->tag) : 0;
    switch (item->tag) {
    case KxFPCUA_Points:
        return write ? kxPartWriteArray(p1, item, count, 4) : kxPartReadArray(p1, p2, item, 4);
    case KxFPCUA_Knots:
    case KxFPCUA_D1Array:
    case KxFPCUA_D2Array:
        return write ? kxPartWriteArray(p1, item, count, 1) : kxPartReadArray(p1, p2, item, 1);
    case KxFPCUA_Width:
    case KxFPCUA_Height:
    case KxFPCUA_Order:
    case KxFPCUA_Closed:
    case KxFPCUA_RenderUV:
    case KxFPCUA_Quality: return kxPartLongTag(method, p1, item);
    case KxFPCUA_Diameter1:
    case KxFPCUA_Diameter2:
    case KxFPCUA_Min:
    case KxFPCUA_Max: return kxPartFloatTag(method, p1, p2, item);
    case KxFPCUA_DiameterChannel:
        if (write) {
            auto* name = reinterpret_cast<const char*>(item->value);
            if (!name || !*name) return 1;
            return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITESTRINGTAG, p1, 0, item);
        }
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READSTRINGTAG, p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t pacuDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return pacuCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return pacuSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: {
        PacuData* d = pacuDataOf(obj);
        auto* m = static_cast<const KxMATRIX*>(args);
        int64_t n = d->points ? int64_t(d->madeWidth) * d->madeHeight : 0;
        for (int64_t i = 0; m && i < n; i++) {
            KxVECTOR p{d->points[i].x, d->points[i].y, d->points[i].z};
            KxMxFTransform(&p, m);
            d->points[i].x = p.x, d->points[i].y = p.y, d->points[i].z = p.z;
        }
        return 1;
    }
    case KxFROM_ALLREADY: return pacuAllReady(cl, obj, p1, p2, args);
    case KxFRPAM_RENDER: return pacuRender(obj, p1, args);
    case KxFRPAM_ENUMNEEDEDCHANNELS: return pacuEnumNeeded(p1, args);
    case KxFRPAM_EVALUATE: return pacuEvaluate(cl, obj, p1, p2, args);
    case KxFRPAM_EVALUATEHIT: return pacuEvaluateHit(cl, obj, args);
    case KxFRPAM_RENDERPOINTS: return pacuRenderPoints(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return pacuLink(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return pacuStream(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == pacuClass) {
            KxAppCloseLocale(nullptr, pacuStrings, 1);
            if (!pacuStrings[0].text) pacuStrings[0].text = const_cast<char*>(pacuUnknownChannel);
            pacuClass = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFrParticleCurveClass(KxApp* app) {
    if (pacuClass && KxClassFind(KxCLID_FRPARTICLECURVE) == pacuClass) return 1;
    if (!KxRegisterFrParticleClass(app) || !kxPartInstallPointChannels(app)) return 0;
    for (auto reg : {KxRegisterColorChannelClass, KxRegisterAlphaChannelClass, KxRegisterZChannelClass,
                     KxRegisterFadeChannelClass, KxRegisterTimeChannelClass, KxRegisterPhaseScanlineClass,
                     KxRegisterPhasePostProcessingClass})
        if (!reg(app)) return 0;
    int32_t slots[3];
    const uint32_t shaded[3] = {KxCLID_COLORCHANNEL, KxCLID_ALPHACHANNEL, KxCLID_FADECHANNEL};
    for (int32_t i = 0; i < 3; i++) {
        slots[i] = int32_t(
            KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(shaded[i])));
        if (slots[i] <= 0) return 0;
    }
    auto phase = int32_t(
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASESCANLINE)));
    auto post = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                         KxArgWord(KxCLID_PHASEPOSTPROCESSING)));
    if (phase < 0 || post < 0) return 0;
    for (uint32_t channel :
         {KxCLID_ASCCHANNEL, KxCLID_MATSPCOORDCHANNEL, KxCLID_LSCCHANNEL, KxCLID_TIMECHANNEL})
        if (!KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ADDINPUTCHANNEL, KxCLID_PHASESCANLINE, 0,
                              KxArgWord(channel)))
            return 0;
    if (!KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ADDOUTPUTCHANNEL, KxCLID_PHASESCANLINE, 0,
                          KxArgWord(KxCLID_ASCCHANNEL)))
        return 0;
    const char** names[4] = {&pacuColorName, &pacuDepthName, &pacuAlphaName, &pacuFadeName};
    const uint32_t named[4] = {KxCLID_COLORCHANNEL, KxCLID_ZCHANNEL, KxCLID_ALPHACHANNEL, KxCLID_FADECHANNEL};
    for (int32_t i = 0; i < 4; i++) {
        const char* name = nullptr;
        KxGetClassAttrs(named[i], KxRCA_Name, &name, KxTAG_END);
        if (name) *names[i] = name;
    }
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRPARTICLE), KxCLID_FRPARTICLECURVE, pacuDispatcher,
                                int32_t(sizeof(PacuData) + 8), KxRCA_Name, "kxfrpacu", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    pacuScanPhase = phase;
    pacuPostPhase = post;
    pacuColorSlot = slots[0], pacuAlphaSlot = slots[1], pacuFadeSlot = slots[2];
    pacuClass = cl;
    KxAppOpenLocale(app, "kxraytr", "kxfrpacu", pacuStrings, 1);
    KxSendClassMsgA3(KxCLID_FRPARTICLE, KxFRPACM_SETCONTEXTDATASIZE, 0, 0, KxArgWord(4));
    return 1;
}
