// kxeffpnt: effect painting (286), the painting canvas drawn into the colour channel of a rendered
// image through a draw port (404).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"

namespace {
struct EffpntData {
    void* port;     // draw port made by INITIALIZE; null before
    void* settings; // raw image settings made at creation
    int32_t width, height;
    int32_t lineWidth;
    int32_t filled;
    double colour[4]; // red, green, blue, pen weight
    int32_t points;   // points since the last BEGINPOLY
    int32_t chainArg; // argument of the last BEGINPOLY
    double aspect;    // height / width
    double penWidth;  // line width / width
};

constexpr int32_t effpntLeastLine = 1;
constexpr int32_t effpntMostLine = 1000;

// Name of the colour channel class: the channel the pens and draw modes address (a copy: the
// class's own text goes with its class).
char effpntColourName[256] = "Color";

inline EffpntData* effpntDataOf(KxClass* cl, void* obj) {
    return static_cast<EffpntData*>(KxInstData(cl, obj));
}

inline intptr_t effpntPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

void effpntPenWidth(EffpntData* d) {
    d->penWidth = double(d->lineWidth) / double(std::max(d->width, 1));
}

void effpntSetPens(EffpntData* d) {
    static const double zero = 0.0;
    auto name = effpntPtr(effpntColourName);
    for (int32_t pen = 0; pen < 3; ++pen) {
        KxSendMsgA3(d->port, KxDRAWPM_SELECTPEN, 0, 0, KxArgWord(pen));
        const double* own = pen < 2 ? &d->colour[3] : &zero;
        KxSendMsgA3(d->port, KxDRAWPM_SETPEN, 0, 0, const_cast<double*>(own));
        for (int32_t sub = 0; sub < 3; ++sub)
            KxSendMsgA3(d->port, KxDRAWPM_SETPEN, name, sub, &d->colour[sub]);
    }
}

void effpntDropPort(EffpntData* d) {
    if (d->port) KxObjectDelete(d->port);
    d->port = nullptr;
}

// Applies one own tag; false for a tag that is not ours.
bool effpntSetOwn(void* obj, EffpntData* d, const KxTagItem* item, bool creating) {
    switch (item->tag) {
    case Kx2DPAINA_LineWidth: {
        int64_t w = item->value;
        d->lineWidth = int32_t(std::clamp<int64_t>(w, effpntLeastLine, effpntMostLine));
        effpntPenWidth(d);
        break;
    }
    case Kx2DPAINA_Color:
        if (item->value) memcpy(d->colour, reinterpret_cast<const double*>(item->value), sizeof(d->colour));
        if (d->port) effpntSetPens(d);
        break;
    case Kx2DPAINA_Filled: d->filled = int32_t(item->value); break;
    default: return false;
    }
    if (!creating) {
        KxTagItem notice[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
    }
    return true;
}

int64_t effpntSet(KxClass* cl, void* obj, KxMsgArgs args) {
    EffpntData* d = effpntDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (!effpntSetOwn(obj, d, item, false) && KxInheritTag(cl, obj, KxRM_SET, item))
            result = effpntPtr(item);
    return result;
}

int64_t effpntGet(KxClass* cl, void* obj, KxMsgArgs args) {
    EffpntData* d = effpntDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case Kx2DPAINA_LineWidth:
            if (a) *static_cast<int32_t*>(a) = d->lineWidth;
            break;
        case Kx2DPAINA_Filled:
            if (a) *static_cast<int32_t*>(a) = d->filled;
            break;
        case Kx2DPAINA_Color:
            if (a) memcpy(a, d->colour, sizeof(d->colour));
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = effpntPtr(item);
        }
    }
    return result;
}

int64_t effpntCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    EffpntData* d = effpntDataOf(cl, created);
    *d = EffpntData{};
    d->lineWidth = 4;
    d->colour[3] = 1.0;
    effpntPenWidth(d);
    d->settings = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxTAG_END);
    auto* tags = static_cast<KxTagItem*>(args);
    for (KxTagItem *cursor = tags, *item; (item = cursor ? KxTagNext(&cursor) : nullptr);)
        effpntSetOwn(created, d, item, true);
    return effpntPtr(created);
}

int64_t effpntDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    EffpntData* d = effpntDataOf(cl, obj);
    effpntDropPort(d);
    if (d->settings) KxObjectDelete(d->settings);
    d->settings = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t effpntInitialize(EffpntData* d, KxMsgArgs args) {
    // A second INITIALIZE replaces the port: the old one goes first.
    effpntDropPort(d);
    if (!args) KX_FAIL("kxeffpnt", __LINE__, 0, "%s", "kxeffpnt: initialize without an image");
    if (!d->settings)
        KX_FAIL("kxeffpnt", __LINE__, 0, "kxeffpnt: no image settings object (class %d) to draw through",
                int32_t(KxCLID_RAWIMAGESETTINGS));
    KxSetAttrs(d->settings, KxOUTPA_OutputObject, args, KxTAG_END);
    int32_t w = 0, h = 0;
    KxGetAttrs(args, KxDTYPEA_Height, &h, KxDTYPEA_Width, &w, KxTAG_END);
    d->width = w;
    d->height = h;
    d->aspect = w >= 1 ? double(h) / double(w) : double(h);
    effpntPenWidth(d);
    d->port = KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, d->settings, KxTAG_END);
    if (!d->port)
        KX_FAIL("kxeffpnt", __LINE__, 0, "kxeffpnt: cannot create a draw port (class %d)",
                int32_t(KxCLID_DRAWPORT));
    KxSendMsgA3(d->port, KxDRAWPM_INITIALIZE, 0, 0, nullptr);
    for (int32_t sub = 0; sub < 3; ++sub)
        KxSendMsgA3(d->port, KxDRAWPM_SETDRAWMODE, effpntPtr(effpntColourName), sub, KxArgWord(1));
    KxSetAttrs(d->port, KxDRAWPA_LineType, 1, KxDRAWPA_Wrap, 1, KxDRAWPA_ModuloFix, 1, KxTAG_END);
    effpntSetPens(d);
    return 1;
}

// A point in port units: (x, y × aspect) and, for strokes, the pen width.
void effpntPoint(const EffpntData* d, const void* in, double* out, bool withPen) {
    const auto* p = static_cast<const double*>(in);
    out[0] = p[0];
    out[1] = p[1] * d->aspect;
    if (withPen) out[2] = d->penWidth;
}

int64_t effpntLine(void* obj, EffpntData* d, int64_t p1, KxMsgArgs args) {
    if (!d->port) return effpntPtr(obj);
    if (!p1 || !args) KX_FAIL("kxeffpnt", __LINE__, effpntPtr(obj), "%s", "kxeffpnt: line needs two points");
    double a[3], b[3];
    effpntPoint(d, reinterpret_cast<const void*>(p1), a, true);
    effpntPoint(d, args, b, true);
    KxSendMsgA3(d->port, KxDRAWPM_LINE, effpntPtr(a), 0, b);
    return effpntPtr(obj);
}

int64_t effpntPixel(void* obj, EffpntData* d, KxMsgArgs args) {
    if (!d->port) return effpntPtr(obj);
    if (!args) KX_FAIL("kxeffpnt", __LINE__, effpntPtr(obj), "%s", "kxeffpnt: pixel without a point");
    double p[2];
    effpntPoint(d, args, p, false);
    KxSendMsgA3(d->port, KxDRAWPM_PIXEL, effpntPtr(&p[0]), 0, &p[1]);
    return effpntPtr(obj);
}

int64_t effpntDisc(void* obj, EffpntData* d, KxMsgArgs args) {
    if (!d->port) return effpntPtr(obj);
    if (!args) KX_FAIL("kxeffpnt", __LINE__, effpntPtr(obj), "%s", "kxeffpnt: disc without a centre");
    double p[2];
    effpntPoint(d, args, p, false);
    double radii[3] = {0, 0, d->penWidth};
    KxSendMsgA3(d->port, KxDRAWPM_DISC, effpntPtr(&p[0]), effpntPtr(&p[1]), radii);
    return effpntPtr(obj);
}

int64_t effpntBeginPoly(EffpntData* d, KxMsgArgs args) {
    d->chainArg = int32_t(intptr_t(args));
    d->points = 0;
    if (d->port && d->filled) return KxSendMsgA3(d->port, KxDRAWPM_BEGINFILLEDPOLY, 0, 0, nullptr);
    return 0;
}

int64_t effpntPolyPoint(void* obj, EffpntData* d, KxMsgArgs args) {
    if (d->port && args) {
        double p[3];
        effpntPoint(d, args, p, true);
        if (d->filled) {
            KxSendMsgA3(d->port, KxDRAWPM_POLYPOINT, 0, 0, p);
        } else {
            if (d->points == 0) KxSendMsgA3(d->port, KxDRAWPM_BEGINCHAIN, 0, 0, KxArgWord(d->chainArg));
            KxSendMsgA3(d->port, KxDRAWPM_CHAINPOINT, 0, 0, p);
        }
    }
    ++d->points;
    return effpntPtr(obj);
}

int64_t effpntEndPoly(EffpntData* d) {
    if (!d->port) return 0;
    if (d->filled) return KxSendMsgA3(d->port, KxDRAWPM_ENDPOLY, 0, 0, nullptr);
    // The chain closes as its BEGINCHAIN said.
    return KxSendMsgA3(d->port, KxDRAWPM_ENDCHAIN, 0, 0, KxArgWord(d->chainArg));
}

int64_t effpntMapToPixel(void* obj, EffpntData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->port) return effpntPtr(obj);
    if (!p1) KX_FAIL("kxeffpnt", __LINE__, effpntPtr(obj), "%s", "kxeffpnt: no point to map");
    double p[2];
    effpntPoint(d, reinterpret_cast<const void*>(p1), p, false);
    KxSendMsgA3(d->port, KxDRAWPM_MAPTOPIXELCOORDS, effpntPtr(p), p2, args);
    return effpntPtr(obj);
}

int64_t effpntPixelDistance(EffpntData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->port) return 0;
    if (!p2 || !args) KX_FAIL("kxeffpnt", __LINE__, 0, "%s", "kxeffpnt: distance needs two points");
    double a[2], b[2];
    effpntPoint(d, reinterpret_cast<const void*>(p2), a, false);
    effpntPoint(d, args, b, false);
    return KxSendMsgA3(d->port, KxDRAWPM_PIXELDISTANCE, p1, effpntPtr(a), b);
}

int64_t effpntDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return effpntCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    EffpntData* d = effpntDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return effpntDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return effpntSet(cl, obj, args);
    case KxRM_GET: return effpntGet(cl, obj, args);
    case Kx2DPAINTM_INITIALIZE: return effpntInitialize(d, args);
    case Kx2DPAINTM_UNINITIALIZE: effpntDropPort(d); return effpntPtr(obj);
    case Kx2DPAINTM_LINE: return effpntLine(obj, d, p1, args);
    case Kx2DPAINTM_PIXEL: return effpntPixel(obj, d, args);
    case Kx2DPAINTM_DISC: return effpntDisc(obj, d, args);
    case Kx2DPAINTM_BEGINPOLY: return effpntBeginPoly(d, args);
    case Kx2DPAINTM_POLYPOINT: return effpntPolyPoint(obj, d, args);
    case Kx2DPAINTM_ENDPOLY: return effpntEndPoly(d);
    case Kx2DPAINTM_MAPTOPIXELCOORDS: return effpntMapToPixel(obj, d, p1, p2, args);
    case Kx2DPAINTM_PIXELDISTANCE: return effpntPixelDistance(d, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterPostEffectPaintingClass(KxApp* app) {
    if (KxClassFind(KxCLID_POSTEFFECTPAINTING)) return 1;
    if (!KxRegister2DPaintingClass(app) || !KxRegisterColorChannelClass(app) ||
        !KxRegisterRawImageSettingsClass(app))
        return 0;
    if (!KxClassFind(KxCLID_DRAWPORT) && !KxRegisterDrawPortClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_2DPAINTING), KxCLID_POSTEFFECTPAINTING, effpntDispatcher,
                                int32_t(sizeof(EffpntData)), KxRCA_Name, "kxeffpnt", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxeffpnt", __LINE__, 0, "kxeffpnt: cannot create class %d with superclass %d",
                int32_t(KxCLID_POSTEFFECTPAINTING), int32_t(KxCLID_2DPAINTING));
    const char* name = nullptr;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxRCA_Name, &name, KxTAG_END);
    snprintf(effpntColourName, sizeof(effpntColourName), "%s", name ? name : "Color");
    return 1;
}
