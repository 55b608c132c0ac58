// kxpflare: lens flare drawn per particle: glow, ring, secondary flares, flickering streaks and a star,
// drawn into a private layer and added onto the image at the end of the pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kx/kxdtypeids.h"
#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kxshadeint.h"

namespace {
constexpr double pflarePi = 3.1415926536;
constexpr int64_t pflareMaxRays = 4096; // streaks and star rays drawn per particle at most

struct PflareData {
    double brightness;
    KxVECTOR color, edgeColor;
    double size;
    int32_t subCount;
    double subBrightness;
    int32_t subStart; // kept modulo 100
    double subSize;
    double starSize, starThick;
    int32_t starCount;
    double starAngle, rndAngle;
    KxVECTOR starColor, starEndColor;
    double rndSize, rndThick;
    int32_t rndCount;
    double rndSpeed;
    KxVECTOR rndColor, rndEndColor;
    double ringSize, ringThick;
    KxVECTOR ringColor;
    int32_t* cancel;
    int32_t handleIndex;
};
static_assert(std::is_trivially_copyable_v<PflareData>, "instance data is copied byte-wise");

struct PflareContext {
    void* layerPort;
    void* imagePort;
    void* layer; // raw image settings of the layer
    KxMATRIX modelView;
    KxMATRIX cameraSpace;
    void* readPen;
    void* tracer;
    uint32_t traceMethod;
    double periodic;
    double zoom;
    int32_t projection;
    bool alpha;
};

KxClass* pflareClass = nullptr;
int32_t pflarePhase = -1;
int32_t pflareCoordsIndex = 0;
int32_t pflareIdIndex = 0;
const char* pflareColourName = "Color";
const char* pflareDepthName = "Distance";
const char* pflareAlphaName = "Alpha";
const char* pflareNeeded[3] = {nullptr, nullptr, nullptr};
uint8_t pflareJitter[256];

const KxVECTOR pflareSubColours[5] = {{0.3, 0.3, 1.0}, {0.3, 1.0, 1.0}, {0.3, 1.0, 0.3}, {1.0, 1.0, 0.3}, {1.0, 0.3, 0.3}};

// A fixed permutation of the byte values: the first eight as given, the rest shuffled by a fixed generator.
void pflareMakeJitter() {
    const uint8_t head[8] = {11, 61, 186, 4, 191, 94, 17, 72};
    bool used[256] = {};
    for (int32_t i = 0; i < 8; i++) {
        pflareJitter[i] = head[i];
        used[head[i]] = true;
    }
    int32_t n = 8;
    for (int32_t v = 0; v < 256; v++)
        if (!used[v]) pflareJitter[n++] = uint8_t(v);
    uint32_t state = 12345;
    for (int32_t i = 255; i > 8; i--) {
        state = state * 1103515245u + 12345u;
        int32_t j = 8 + int32_t((state >> 16) % uint32_t(i - 7));
        std::swap(pflareJitter[i], pflareJitter[j]);
    }
}

inline int32_t pflareT(int64_t index) {
    return pflareJitter[uint8_t(((index % 256) + 256) % 256)];
}

inline PflareData* pflareDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(pflareClass, obj));
    return reinterpret_cast<PflareData*>((at + 7) & ~uintptr_t(7));
}

// ---- attributes ----

KxVECTOR* pflareColourOf(PflareData* d, uint32_t tag) {
    switch (tag) {
    case KxPFLAREA_Color: return &d->color;
    case KxPFLAREA_EdgeColor: return &d->edgeColor;
    case KxPFLAREA_StarColor: return &d->starColor;
    case KxPFLAREA_StarEndColor: return &d->starEndColor;
    case KxPFLAREA_RndColor: return &d->rndColor;
    case KxPFLAREA_RndEndColor: return &d->rndEndColor;
    case KxPFLAREA_RingColor: return &d->ringColor;
    default: return nullptr;
    }
}

double* pflareDoubleOf(PflareData* d, uint32_t tag) {
    switch (tag) {
    case KxPFLAREA_Size: return &d->size;
    case KxPFLAREA_SubBrightness: return &d->subBrightness;
    case KxPFLAREA_SubSize: return &d->subSize;
    case KxPFLAREA_StarSize: return &d->starSize;
    case KxPFLAREA_StarThick: return &d->starThick;
    case KxPFLAREA_StarAngle: return &d->starAngle;
    case KxPFLAREA_RndSize: return &d->rndSize;
    case KxPFLAREA_RndThick: return &d->rndThick;
    case KxPFLAREA_RndSpeed: return &d->rndSpeed;
    case KxPFLAREA_RingSize: return &d->ringSize;
    case KxPFLAREA_RingThick: return &d->ringThick;
    case KxPFLAREA_Brightness: return &d->brightness;
    case KxPFLAREA_RndAngle: return &d->rndAngle;
    default: return nullptr;
    }
}

int32_t* pflareCountOf(PflareData* d, uint32_t tag) {
    switch (tag) {
    case KxPFLAREA_SubCnt: return &d->subCount;
    case KxPFLAREA_StarCnt: return &d->starCount;
    case KxPFLAREA_RndCnt: return &d->rndCount;
    default: return nullptr;
    }
}

bool pflareApply(PflareData* d, const KxTagItem* item) {
    int64_t v = item->value;
    if (KxVECTOR* c = pflareColourOf(d, item->tag)) {
        if (v) memcpy(c, kxPtr(v), sizeof(KxVECTOR));
        return true;
    }
    if (double* f = pflareDoubleOf(d, item->tag)) {
        if (v) *f = *reinterpret_cast<const double*>(v);
        return true;
    }
    if (int32_t* n = pflareCountOf(d, item->tag)) {
        *n = int32_t(v);
        return true;
    }
    switch (item->tag) {
    case KxPFLAREA_SubStart: d->subStart = int32_t(v) % 100; return true;
    case KxPPEA_HandleIndex: d->handleIndex = int32_t(v); return true;
    case KxFRLOA_CancelIndicator: d->cancel = static_cast<int32_t*>(kxPtr(v)); return true;
    default: return false;
    }
}

int64_t pflareCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = kxPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    PflareData* d = pflareDataOf(created);
    d->brightness = 1.0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        pflareApply(d, item);
    return kxWord(created);
}

int64_t pflareSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PflareData* d = pflareDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (pflareApply(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kxWord(item);
    }
    return result;
}

int64_t pflareGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PflareData* d = pflareDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPPEA_NeededChannels) {
            if (item->value) *reinterpret_cast<const char* const**>(item->value) = pflareNeeded;
            continue;
        }
        if (item->tag == KxPPEA_HandleIndex) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = d->handleIndex;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxWord(item);
    }
    return result;
}

// ---- the pass ----

void pflareFreeContext(PflareContext* c) {
    if (c->readPen) KxSendMsgA3(c->imagePort, KxDRAWPM_FREEREADPEN, 0, 0, c->readPen);
    KxObjectDelete(c->layerPort);
    if (c->layer) {
        KxSendMsgA3(c->layer, KxOUTPM_END, 0, 0, nullptr);
        KxObjectDelete(c->layer);
    }
    KxFreeMem(c);
}

// Enables the image's channel of that name on the layer in the same storage; false when the image lacks it.
bool pflareLayerChannel(void* imageOut, void* layer, const char* name, uint32_t clid, bool* failed) {
    if (!KxSendMsgA3(imageOut, KxOUTPM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(name))) return false;
    int32_t type = 0;
    KxGetAttrs(imageOut, KxOUTPA_StorageType, &type, KxTAG_END);
    if (!KxSendMsgA3(layer, KxRAWOSETM_ENABLECHANNEL, type, kxWord(name), KxArgWord(clid))) *failed = true;
    return true;
}

int64_t pflareBegin(void* obj, int64_t imagePort, int64_t matrix, KxMsgArgs args) {
    void* imageOut = nullptr;
    if (imagePort) KxGetAttrs(kxPtr(imagePort), KxDRAWPA_Output, &imageOut, KxTAG_END);
    if (!imageOut) return 0;
    int32_t w = 0, h = 0;
    KxGetAttrs(imageOut, KxOUTPA_Width, &w, KxOUTPA_Height, &h, KxTAG_END);
    auto* c = static_cast<PflareContext*>(KxAllocMem(sizeof(PflareContext), KxMEMF_CLEAR));
    if (!c) return 0;
    c->imagePort = kxPtr(imagePort);
    c->layer = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, w, KxOUTPA_Height, h, KxTAG_END);
    bool failed = !c->layer;
    if (!failed) pflareLayerChannel(imageOut, c->layer, pflareColourName, KxCLID_COLORCHANNEL, &failed);
    if (!failed) c->alpha = pflareLayerChannel(imageOut, c->layer, pflareAlphaName, KxCLID_ALPHACHANNEL, &failed);
    double aspect = 1;
    KxGetAttrs(c->imagePort, KxDRAWPA_Aspect, &aspect, KxTAG_END);
    if (!failed && !KxSendMsgA3(c->layer, KxOUTPM_BEGIN, 0, 0, nullptr)) failed = true;
    if (!failed) c->layerPort = KxObjectCreate(KxCLID_DRAWPORT, KxDRAWPA_Output, c->layer, KxDRAWPA_Aspect, &aspect, KxTAG_END);
    if (!c->layerPort) failed = true;
    if (!failed) {
        KxSendMsgA3(c->layerPort, KxDRAWPM_INITIALIZE, 0, 0, nullptr);
        for (int32_t k = 0; k < 3; k++)
            KxSendMsgA3(c->layerPort, KxDRAWPM_SETDRAWMODE, kxWord(pflareColourName), k, KxArgWord(3));
        if (c->alpha) KxSendMsgA3(c->layerPort, KxDRAWPM_SETDRAWMODE, kxWord(pflareAlphaName), 0, KxArgWord(3));
    }
    auto* tags = static_cast<KxTagItem*>(args);
    auto tag = [tags](uint32_t t) { return tags ? KxTagVal(tags, t, 0) : 0; };
    c->projection = int32_t(tag(KxPPEA_Projection));
    auto* planeW = static_cast<const double*>(kxPtr(tag(KxPPEA_PlaneWidth)));
    auto* framePlaneW = static_cast<const double*>(kxPtr(tag(KxPPEA_FramePlaneWidth)));
    c->zoom = planeW && framePlaneW && *framePlaneW != 0 ? *planeW / *framePlaneW : 1.0;
    if (!std::isfinite(c->zoom) || c->zoom <= 0) c->zoom = 1.0;
    auto* periodic = static_cast<const double*>(kxPtr(tag(KxPPEA_PeriodicTime)));
    c->periodic = periodic && std::isfinite(*periodic) ? *periodic : 0.0;
    if (matrix)
        memcpy(&c->modelView, kxPtr(matrix), sizeof(KxMATRIX));
    else
        KxMxIdentity(&c->modelView);
    if (auto* cs = static_cast<const KxMATRIX*>(kxPtr(tag(KxPPEA_CameraSpace))))
        c->cameraSpace = *cs;
    else
        KxMxIdentity(&c->cameraSpace);
    c->tracer = kxPtr(tag(KxPPEA_Tracer));
    c->traceMethod = uint32_t(tag(KxPPEA_TraceMethod));
    if (!failed) c->readPen = kxPtr(KxSendMsgA3(c->imagePort, KxDRAWPM_ALLOCREADPEN, kxWord(pflareDepthName), 0, KxArgWord(0)));
    if (failed || !c->readPen) {
        pflareFreeContext(c);
        return 0;
    }
    (void)obj;
    return kxWord(c);
}

// Sets the selected pen: intensity, colour and (when the image has it) alpha.
void pflarePen(PflareContext* c, int32_t pen, double intensity, const KxVECTOR& colour, double alpha) {
    void* port = c->layerPort;
    KxSendMsgA3(port, KxDRAWPM_SELECTPEN, 0, 0, KxArgWord(pen));
    KxSendMsgA3(port, KxDRAWPM_SETPEN, 0, 0, &intensity);
    const double rgb[3] = {colour.x, colour.y, colour.z};
    for (int32_t k = 0; k < 3; k++)
        KxSendMsgA3(port, KxDRAWPM_SETPEN, kxWord(pflareColourName), k, const_cast<double*>(&rgb[k]));
    if (c->alpha) KxSendMsgA3(port, KxDRAWPM_SETPEN, kxWord(pflareAlphaName), 0, &alpha);
}

void pflareDisc(PflareContext* c, double x, double y, double r0, double r1, double r2) {
    double radii[3] = {r0, r1, r2};
    KxSendMsgA3(c->layerPort, KxDRAWPM_DISC, kxWord(&x), kxWord(&y), radii);
}

void pflareLine(PflareContext* c, double x0, double y0, double w0, double x1, double y1, double w1) {
    double a[3] = {x0, y0, w0}, b[3] = {x1, y1, w1};
    KxSendMsgA3(c->layerPort, KxDRAWPM_LINE, kxWord(a), 0, b);
}

KxVECTOR pflareScaled(const KxVECTOR& v, double f) {
    return {v.x * f, v.y * f, v.z * f};
}

int64_t pflareEvaluate(void* obj, int64_t phase, KxMsgArgs args) {
    PflareData* d = pflareDataOf(obj);
    if (phase != pflarePhase) return 1;
    auto** record = static_cast<void**>(args);
    if (!record || !record[0] || !record[2] || pflareCoordsIndex <= 0 || d->handleIndex < 0) return 0;
    auto* sample = static_cast<char*>(record[0]);
    auto* coords = *reinterpret_cast<double**>(sample + pflareCoordsIndex);
    double* ident = pflareIdIndex > 0 ? *reinterpret_cast<double**>(sample + pflareIdIndex) : nullptr;
    auto* c = static_cast<PflareContext*>(static_cast<void**>(record[2])[d->handleIndex]);
    if (!c || !coords) return 0;
    int64_t k = ident && std::isfinite(ident[0]) && std::fabs(ident[0]) < 9e18 ? int64_t(ident[0]) : 0;
    KxVECTOR P = {coords[0], coords[1], coords[2]};
    KxVECTOR at;
    KxMxTransform(&at, &c->modelView, &P);
    double x = at.x, y = at.y;
    if (at.z < 0) return 1;
    double t = c->projection == 1 ? P.z : std::sqrt(P.x * P.x + P.y * P.y + P.z * P.z);
    if (c->tracer && c->traceMethod) {
        double colour[3] = {1, 1, 1};
        if (!KxSendMsgA3(c->tracer, c->traceMethod, kxWord(&P), kxWord(VIdentityO()), colour)) return 1;
    } else {
        double rec[3] = {x, y, 0};
        if (KxSendMsgA3(c->imagePort, KxDRAWPM_READCHANNEL, kxWord(c->readPen), 0, rec) && t > rec[2]) return 1;
    }
    int32_t* cancel = d->cancel;
    double s = d->brightness * 0.5 / c->zoom;
    const KxVECTOR black = {0, 0, 0};
    if (s * d->size > 1e-8) {
        pflarePen(c, 0, 1, d->color, 1);
        pflarePen(c, 1, 1, d->color, 1);
        pflarePen(c, 2, 0, d->edgeColor, 0);
        pflareDisc(c, x, y, 0, 0, s * d->size);
    }
    if (!(cancel && *cancel)) {
        if (d->ringSize > 1e-8 && d->ringThick > 1e-8) {
            pflarePen(c, 0, 1, black, 0);
            pflarePen(c, 1, 1, d->ringColor, d->brightness);
            pflarePen(c, 2, 1, black, 0);
            pflareDisc(c, x, y, std::max(s * d->ringSize - s * d->ringThick, 0.0), s * d->ringSize,
                       s * d->ringSize + s * d->ringThick);
        }
        if (d->subCount > 0) {
            KxVECTOR A, Q;
            KxMxTransform(&A, &c->cameraSpace, VIdentityZ());
            Q = {2 * A.x - P.x, 2 * A.y - P.y, 2 * A.z - P.z};
            KxMxFTransform(&Q, &c->modelView);
            double g = Q.x - x, h = Q.y - y;
            int64_t n = std::min<int64_t>(d->subCount, pflareMaxRays), q = d->subStart;
            for (int64_t i = 0; i < n; i++) {
                if (cancel && *cancel) return 0;
                int32_t a1 = pflareT(255 - q - i), a2 = pflareT(13 + q + i), a3 = pflareT(55 + q + i),
                        a4 = pflareT(110 - q + i), a5 = pflareT(120 + q - i), a6 = pflareT(q + i),
                        a7 = pflareT(51 + q + i), a8 = pflareT(225 - q + i);
                double f = ((a5 - 150) / (double(n) * 200) + double(i) / double(n)) * 1.2;
                double r = std::fabs(f - 0.5) * (0.5 / c->zoom) * d->subSize * (a6 + 1) / 100;
                double G = a7 * r / 1000 + 0.001, H = G + 0.001, I = std::min(r, a8 * r / 300 + H);
                int32_t j = a2 % 5;
                double intensity = (a1 / 255.0 + 0.5) * d->brightness * d->subBrightness;
                pflarePen(c, 0, 0, pflareScaled(pflareSubColours[j], 2 - I / (I + 0.001)), 0);
                pflarePen(c, 1, intensity, pflareSubColours[std::min(j + a4 % 2, 4)], 1);
                pflarePen(c, 2, 0, pflareScaled(pflareSubColours[std::min(j + a3 % 2, 4)], 2 - G / H), 0);
                pflareDisc(c, x + f * g, y + f * h, r - I, r, r + G);
            }
        }
        if (d->rndCount > 0 && d->rndSize > 1e-8) {
            pflarePen(c, 0, 1, d->rndColor, 1);
            pflarePen(c, 1, 0, d->rndEndColor, 0);
            double w0 = (d->rndThick + 0.001) * 0.5 / c->zoom, w1 = std::min(d->rndThick, 0.001) * 0.5 / c->zoom;
            double speed = std::isfinite(d->rndSpeed) ? d->rndSpeed * 2.56 : 0;
            auto S = int64_t(std::clamp(speed, -1e9, 1e9));
            double phi = double(S) * c->periodic;
            double If = std::isfinite(phi) ? std::floor(phi) : 0;
            double fr = phi - If;
            if (!std::isfinite(fr)) fr = 0;
            auto I = int64_t(std::fmod(If, 256.0));
            int64_t rays = std::min<int64_t>(int64_t(d->rndCount) * 2, pflareMaxRays);
            for (int64_t i = 0; i < rays; i++) {
                if (cancel && *cancel) return 0;
                double alpha = (pflareT(k + i + 50) / 500.0 + double(i)) * 2 * pflarePi / double(2 * d->rndCount) + d->rndAngle;
                int64_t kk = (k % 256) * (k % 256) + i;
                int32_t b1 = pflareT(I + pflareT(kk));
                int32_t b2 = pflareT(((If + 1 < double(S)) ? I + 1 : 0) + pflareT(k ^ i));
                double L = (b1 * (1 - fr) + 50 + b2 * fr) * s * d->rndSize / 255;
                pflareLine(c, x, y, w0, x + L * std::cos(alpha), y + L * std::sin(alpha), w1);
            }
        }
        if (d->starSize > 1e-8 && d->starCount != 0) {
            pflarePen(c, 0, 1, d->starColor, 1);
            pflarePen(c, 1, 0, d->starEndColor, 0);
            double w0 = (d->starThick + 0.001) * 0.5 / c->zoom, w1 = std::min(d->starThick, 0.001) * 0.5 / c->zoom;
            int64_t rays = std::min<int64_t>(d->starCount, pflareMaxRays);
            for (int64_t i = 0; i < rays; i++) {
                double alpha = double(i) * 2 * pflarePi / d->starCount + d->starAngle;
                double L = s * d->starSize;
                pflareLine(c, x, y, w0, x + L * std::cos(alpha), y + L * std::sin(alpha), w1);
            }
        }
    }
    int32_t error = 0;
    KxGetAttrs(c->layerPort, KxDRAWPA_ErrorState, &error, KxTAG_END);
    return error == 0 ? 1 : 0;
}

int64_t pflareEnd(void* obj, KxMsgArgs args) {
    auto* c = static_cast<PflareContext*>(args);
    if (!c) return 0;
    PflareData* d = pflareDataOf(obj);
    void* port = c->imagePort;
    KxSendMsgA3(port, KxDRAWPM_INITIALIZE, 0, 0, nullptr);
    for (int32_t k = 0; k < 3; k++)
        KxSendMsgA3(port, KxDRAWPM_SETDRAWMODE, kxWord(pflareColourName), k, KxArgWord(2));
    if (c->alpha) KxSendMsgA3(port, KxDRAWPM_SETDRAWMODE, kxWord(pflareAlphaName), 0, KxArgWord(3));
    if (!(d->cancel && *d->cancel)) KxSendMsgA3(c->layerPort, KxDRAWPM_ASSIGN, 0, 0, port);
    int32_t error = 0;
    KxGetAttrs(port, KxDRAWPA_ErrorState, &error, KxTAG_END);
    pflareFreeContext(c);
    return error == 0 ? 1 : 0;
}

// ---- tag stream ----

int64_t pflareWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    PflareData probe = {};
    if (item && pflareColourOf(&probe, item->tag)) return kxFrbobTyped(KxFRBOCM_WRITECOLORTAG, p1, 0, item);
    if (item && (pflareCountOf(&probe, item->tag) || item->tag == KxPFLAREA_SubStart))
        return kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item);
    if (item && pflareDoubleOf(&probe, item->tag)) return kxFrbobTyped(KxFRBOCM_WRITEFLOATTAG, p1, 0, item);
    return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, item);
}

int64_t pflareReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    PflareData probe = {};
    if (item && pflareColourOf(&probe, item->tag)) return kxFrbobTyped(KxFRBOCM_READCOLORTAG, p1, p2, item);
    if (item && (pflareCountOf(&probe, item->tag) || item->tag == KxPFLAREA_SubStart))
        return kxFrbobReadLongInto(p1, item);
    if (item && pflareDoubleOf(&probe, item->tag)) return kxFrbobTyped(KxFRBOCM_READFLOATTAG, p1, p2, item);
    return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, item);
}

int64_t pflareDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return pflareCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return pflareSet(cl, obj, args);
    case KxRM_GET: return pflareGet(cl, obj, args);
    case KxPPEM_BEGIN: return pflareBegin(obj, p1, p2, args);
    case KxFRMSRCM_EVALUATE: return pflareEvaluate(obj, p1, args);
    case KxPPEM_END: return pflareEnd(obj, args);
    case KxFRBOCM_WRITETAG: return pflareWriteTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    case KxFRBOCM_READTAG: return pflareReadTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

const char* pflareClassName(uint32_t clid, const char* fallback) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name ? name : fallback;
}
} // namespace

KX_API int32_t KxRegisterPFlareClass(KxApp* app) {
    if (pflareClass && KxClassFind(KxCLID_PFLARE) == pflareClass) return 1;
    if (!KxRegisterPostParticleEffectClass(app) || !KxRegisterDrawPortClass(app) ||
        !KxRegisterRawImageSettingsClass(app) || !KxRegisterASCChannelClass(app) || !KxRegisterAlphaChannelClass(app) ||
        !KxRegisterColorChannelClass(app) || !KxRegisterZChannelClass(app) || !KxRegisterIdChannelClass(app) ||
        !KxRegisterRaySampleClass(app))
        return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASEPOSTPROCESSING)));
    auto coords = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_ASCCHANNEL)));
    auto ident =
        int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_IDCHANNEL)));
    if (phase < 0 || coords == 0 || ident == 0) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_POSTPARTICLEEFFECT), KxCLID_PFLARE, pflareDispatcher,
                                int32_t(sizeof(PflareData) + 4), KxRCA_Name, "kxpflare", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    pflareColourName = pflareClassName(KxCLID_COLORCHANNEL, "Color");
    pflareDepthName = pflareClassName(KxCLID_ZCHANNEL, "Distance");
    pflareAlphaName = pflareClassName(KxCLID_ALPHACHANNEL, "Alpha");
    pflareNeeded[0] = pflareColourName;
    pflareNeeded[1] = pflareDepthName;
    pflareMakeJitter();
    pflarePhase = phase;
    pflareCoordsIndex = coords;
    pflareIdIndex = ident;
    pflareClass = cl;
    return 1;
}
