// kximflar: image flare; finds the bright spots of an image channel and draws a particle flare at the
// brightest of them through the post-particle protocol.
#include <algorithm>
#include <cstring>
#include <list>
#include <type_traits>
#include <vector>

#include "kx/kxdtypeids.h"
#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxrawim.h"
#include "kxshadeint.h"

namespace {
constexpr int32_t imflarMaxEffectChannels = 3;

struct ImflarData {
    int32_t* cancel;
    void* flare;   // the inserted post-particle effect, owned
    void* sample;  // the render's ray sample
    char* channel; // the image channel scanned
    int32_t maxFlares;
    double limit;
    const char* needed[imflarMaxEffectChannels + 2];
};
static_assert(std::is_trivially_copyable_v<ImflarData>, "instance data is copied byte-wise");

KxClass* imflarClass = nullptr;
int32_t imflarPhase = -1;
int32_t imflarCoordsIndex = 0;
int32_t imflarZero = 0;

inline ImflarData* imflarDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(imflarClass, obj));
    return reinterpret_cast<ImflarData*>((at + 7) & ~uintptr_t(7));
}

// ---- attributes ----

bool imflarApply(ImflarData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFRLOA_CancelIndicator: d->cancel = static_cast<int32_t*>(kxPtr(item->value)); return true;
    case KxIMFLA_BrightnessLimit:
        if (item->value) d->limit = *reinterpret_cast<const double*>(item->value);
        return true;
    case KxIMFLA_MaxFlareCnt: d->maxFlares = int32_t(item->value); return true;
    case KxIMFLA_Channel: {
        auto* name = static_cast<const char*>(kxPtr(item->value));
        char* copy = name ? KxStrDup(name) : nullptr;
        if (name && !copy) return true;
        KxStrFree(d->channel);
        d->channel = copy;
        return true;
    }
    default: return false;
    }
}

int64_t imflarCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = kxPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    ImflarData* d = imflarDataOf(created);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        imflarApply(d, item);
    if (!d->channel) d->channel = KxStrDup("Color");
    if (!d->channel) {
        KxObjectDelete(created);
        return 0;
    }
    return kxWord(created);
}

int64_t imflarDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ImflarData* d = imflarDataOf(obj);
    KxObjectDelete(d->flare);
    d->flare = nullptr;
    KxStrFree(d->channel);
    d->channel = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t imflarSet(KxClass* cl, void* obj, KxMsgArgs args) {
    ImflarData* d = imflarDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (imflarApply(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = kxWord(item);
    }
    return result;
}

// The scanned channel, then at most three channels of the flare effect.
const char* const* imflarNeeded(ImflarData* d) {
    int32_t n = 0;
    d->needed[n++] = d->channel;
    const char* const* more = nullptr;
    if (d->flare) KxGetAttrs(d->flare, KxPPEA_NeededChannels, &more, KxTAG_END);
    for (int32_t i = 0; more && more[i]; i++) {
        if (i == imflarMaxEffectChannels) {
            KxErrPos("kximflar", 98);
            Kx_Error("%s", "Image flare channel array overflow");
            break;
        }
        d->needed[n++] = more[i];
    }
    d->needed[n] = nullptr;
    return d->needed;
}

int64_t imflarGet(KxClass* cl, void* obj, KxMsgArgs args) {
    ImflarData* d = imflarDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxPOSTPRA_NeededChannels) {
            const char* const* list = imflarNeeded(d);
            if (item->value) *reinterpret_cast<const char* const**>(item->value) = list;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = kxWord(item);
    }
    return result;
}

int64_t imflarCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = kxPtr(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    ImflarData* d = imflarDataOf(obj);
    ImflarData* c = imflarDataOf(copy);
    c->flare = d->flare ? kxPtr(KxSendMsgA3(d->flare, KxRM_COPY, p1, 0, nullptr)) : nullptr;
    c->channel = d->channel ? KxStrDup(d->channel) : nullptr;
    if ((d->flare && !c->flare) || (d->channel && !c->channel)) {
        KxObjectDelete(copy);
        return 0;
    }
    return kxWord(copy);
}

int64_t imflarInsert(void* obj, KxMsgArgs args) {
    ImflarData* d = imflarDataOf(obj);
    if (d->flare && d->flare != args) KxObjectDelete(d->flare); // owned: a later insert replaces it
    d->flare = args;
    return kxWord(args);
}

int64_t imflarEnumerate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ImflarData* d = imflarDataOf(obj);
    int64_t own = KxInheritA3(cl, obj, KxFRLOM_ENUMERATE, p1, p2, args);
    int64_t flare = d->flare ? KxSendMsgA3(d->flare, KxFRLOM_ENUMERATE, p1, p2, args) : 1;
    return own && flare ? 1 : 0;
}

int64_t imflarChannelLink(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ImflarData* d = imflarDataOf(obj);
    d->sample = args;
    if (!d->flare) return 1;
    return KxSendMsgA3(d->flare, KxFRBOM_CHANNELLINK, p1, p2, args) ? 1 : 0;
}

// ---- spots ----

struct ImflarPixel {
    double sum;
    int32_t x, y;
};

struct ImflarSpot {
    std::vector<ImflarPixel> pixels;
    double brightness;
    int32_t x, y;
};

using ImflarRows = std::vector<std::list<ImflarPixel>>;

// Grows one spot from its seed, pass by pass, through the window around the pixels joined last.
void imflarGrow(ImflarRows& rows, ImflarSpot& spot, int32_t W, int32_t H) {
    const ImflarPixel seed = spot.pixels[0];
    std::vector<ImflarPixel> frontier = {seed};
    int32_t rowFirst = seed.y, rowLast = seed.y + 1;
    int32_t colFirst = std::max(seed.x - 1, 0), colLast = std::min(seed.x + 1, W - 1);
    for (;;) {
        std::vector<ImflarPixel> joined;
        for (int32_t r = rowFirst; r <= std::min(rowLast, H - 1); r++) {
            std::list<ImflarPixel>& row = rows[size_t(r)];
            for (auto it = row.begin(); it != row.end();) {
                if (it->x > colLast) break;
                if (it->x < colFirst) {
                    ++it;
                    continue;
                }
                bool touches = false;
                for (const ImflarPixel& f : frontier) {
                    if (f.y > it->y) break;
                    if (std::abs(f.x - it->x) <= 1 && std::abs(f.y - it->y) <= 1) {
                        touches = true;
                        break;
                    }
                }
                if (!touches) {
                    ++it;
                    continue;
                }
                int32_t lastX = it->x;
                do {
                    lastX = it->x;
                    joined.push_back(*it);
                    spot.pixels.push_back(*it);
                    it = row.erase(it);
                } while (it != row.end() && it->x <= lastX + 1);
            }
        }
        if (joined.empty()) return;
        int32_t minY = joined[0].y, maxY = joined[0].y, minX = joined[0].x, maxX = joined[0].x;
        for (const ImflarPixel& p : joined) {
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        }
        frontier = std::move(joined);
        rowFirst = std::max(minY - 1, seed.y);
        rowLast = maxY + 1;
        colFirst = std::max(minX - 1, 0);
        colLast = std::min(maxX + 1, W - 1);
    }
}

// ---- the pass ----

struct ImflarPass {
    void* sample = nullptr;
    void* flare = nullptr;
    KxChannelHandle* handle = nullptr;
    uint32_t imageClass = 0;
    void* progress = nullptr;
    bool begun = false;
    void* contexts[1] = {nullptr};
};

int64_t imflarStep(ImflarPass& p, int32_t step) {
    return p.progress ? KxSendMsgA3(p.progress, KxPROGM_STEP, 0, 0, KxArgWord(step)) : 0;
}

int64_t imflarFinish(ImflarPass& p, int64_t result) {
    imflarStep(p, 4);
    if (p.begun && !KxSendMsgA3(p.flare, KxPPEM_END, 0, 0, p.contexts[0])) result = 0;
    if (p.handle) KxSendClassMsgA3(p.imageClass, KxDTYPECM_FREECHANNELHANDLE, 0, 0, p.handle);
    KxObjectDelete(p.flare);
    KxObjectDelete(p.sample);
    if (p.progress) KxSendMsgA3(p.progress, KxPROGM_END, 0, 0, nullptr);
    return result;
}

int64_t imflarProcess(void* obj, int64_t drawPort, int64_t p2, KxMsgArgs args) {
    ImflarData* d = imflarDataOf(obj);
    if (!d->flare || !d->sample) return 0;
    ImflarPass p;
    p.sample = kxPtr(KxSendMsgA3(d->sample, KxRM_COPY, 0, 0, nullptr));
    p.flare = kxPtr(KxSendMsgA3(d->flare, KxRM_COPY, 0, 0, nullptr));
    if (!p.sample || !p.flare) {
        KxObjectDelete(p.sample);
        KxObjectDelete(p.flare);
        return 0;
    }
    KxSetAttrs(p.flare, KxPPEA_HandleIndex, 0, KxTAG_END);
    auto* tags = static_cast<KxTagItem*>(args);
    auto tag = [tags](uint32_t t, int64_t def) { return tags ? KxTagVal(tags, t, def) : def; };
    int64_t projection = tag(KxPOSTPRA_Projection, 0);
    void* tracer = kxPtr(tag(KxPOSTPRA_Tracer, kxWord(obj)));
    p.progress = kxPtr(tag(KxPOSTPRA_ProgressIndicator, 0));
    if (p.progress) {
        KxSendMsgA3(p.progress, KxPROGM_BEGIN, 0, 0, KxArgWord(5));
        KxSetAttrs(p.progress, KxPROGMA_Text, "Image Flare", KxTAG_END);
    }
    if (!KxSendMsgA3(p.sample, KxRAYSMPM_BEGIN, 0, 0, nullptr) || imflarCoordsIndex <= 0)
        return imflarFinish(p, 0);
    double* coords = *reinterpret_cast<double**>(static_cast<char*>(p.sample) + imflarCoordsIndex);
    int32_t* cancel = d->cancel ? d->cancel : &imflarZero;
    void* image = nullptr;
    double aspect = 1;
    if (drawPort) KxGetAttrs(kxPtr(drawPort), KxDRAWPA_Image, &image, KxDRAWPA_Aspect, &aspect, KxTAG_END);
    int32_t W = 0, H = 0;
    if (image) KxGetAttrs(image, KxDTYPEA_Width, &W, KxDTYPEA_Height, &H, KxTAG_END);
    if (!coords || !image || W <= 0 || H <= 0 ||
        !KxSendMsgA3(image, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, d->channel))
        return imflarFinish(p, 0);
    p.imageClass = static_cast<KxObjectHeader*>(image)->clid;
    KxChannelReader read = nullptr;
    p.handle = static_cast<KxChannelHandle*>(
        kxPtr(KxSendMsg3(image, KxDTYPEM_GETCHANNELHANDLE, 0, 0, KxDTYPEA_ChannelReader, &read, KxTAG_END)));
    if (!p.handle || !read) return imflarFinish(p, 0);

    ImflarRows rows(static_cast<size_t>(H));
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++) {
            if (*cancel) return imflarFinish(p, 0);
            double v[4] = {0, 0, 0, 0};
            read(p.handle, v, uint32_t(x), uint32_t(y));
            double sum = v[0] + v[1] + v[2];
            if (sum > d->limit) rows[size_t(y)].push_back({sum, x, y});
        }
    if (imflarStep(p, 1)) return imflarFinish(p, 0);

    std::vector<ImflarSpot> spots; // in the order found
    for (int32_t seedRow = 0; seedRow < H;) {
        if (rows[size_t(seedRow)].empty()) {
            seedRow++;
            continue;
        }
        ImflarSpot spot;
        spot.pixels.push_back(rows[size_t(seedRow)].front());
        rows[size_t(seedRow)].pop_front();
        imflarGrow(rows, spot, W, H);
        if (*cancel) return imflarFinish(p, 0);
        spot.brightness = spot.pixels[0].sum;
        spot.x = spot.pixels[0].x;
        spot.y = spot.pixels[0].y;
        for (const ImflarPixel& px : spot.pixels)
            if (px.sum > spot.brightness) spot.brightness = px.sum, spot.x = px.x, spot.y = px.y;
        spots.push_back(std::move(spot));
    }
    if (spots.empty()) return imflarFinish(p, 1);
    if (imflarStep(p, 2)) return imflarFinish(p, 0);
    std::stable_sort(spots.begin(), spots.end(),
                     [](const ImflarSpot& a, const ImflarSpot& b) { return a.brightness > b.brightness; });

    KxMATRIX modelView, inverse;
    if (p2)
        memcpy(&modelView, kxPtr(p2), sizeof modelView);
    else
        KxMxIdentity(&modelView);
    KxMxInvert(&inverse, &modelView);
    static const uint32_t planeTags[][2] = {
        {KxPOSTPRA_PlaneX, KxPPEA_PlaneX},
        {KxPOSTPRA_PlaneY, KxPPEA_PlaneY},
        {KxPOSTPRA_PlaneWidth, KxPPEA_PlaneWidth},
        {KxPOSTPRA_PlaneHeight, KxPPEA_PlaneHeight},
        {KxPOSTPRA_FramePlaneX, KxPPEA_FramePlaneX},
        {KxPOSTPRA_FramePlaneY, KxPPEA_FramePlaneY},
        {KxPOSTPRA_FramePlaneWidth, KxPPEA_FramePlaneWidth},
        {KxPOSTPRA_FramePlaneHeight, KxPPEA_FramePlaneHeight},
        {KxPOSTPRA_Time, KxPPEA_Time},
        {KxPOSTPRA_PeriodicTime, KxPPEA_PeriodicTime},
    };
    KxTagItem begin[13] = {};
    int32_t n = 0;
    begin[n++] = {KxPPEA_CameraSpace, 0, tag(KxPOSTPRA_CameraSpace, 0)};
    for (const auto& t : planeTags)
        begin[n++] = {t[1], 0, tag(t[0], 0)};
    begin[n++] = {KxPPEA_Projection, 0, projection};
    begin[n] = {KxTAG_END, 0, 0};
    p.contexts[0] = kxPtr(KxSendMsgA3(p.flare, KxPPEM_BEGIN, drawPort, kxWord(&modelView), begin));
    if (!p.contexts[0]) return imflarFinish(p, 0);
    p.begun = true;
    if (imflarStep(p, 3)) return imflarFinish(p, 0);
    size_t count = size_t(std::max(d->maxFlares, 0));
    for (size_t i = 0; i < spots.size() && i < count; i++) {
        if (*cancel) return imflarFinish(p, 0);
        double over = spots[i].brightness - d->limit;
        double brightness = over / (over + 1);
        KxSetAttrs(p.flare, KxPFLAREA_Brightness, &brightness, KxTAG_END);
        KxVECTOR at = {spots[i].x / double(W), spots[i].y * aspect / double(W), projection == 0 ? 1e7 : 0.0};
        KxMxFTransform(&at, &inverse);
        coords[0] = at.x, coords[1] = at.y, coords[2] = at.z;
        void* record[4] = {p.sample, nullptr, p.contexts, tracer};
        if (!KxSendMsgA3(p.flare, KxFRMSRCM_EVALUATE, imflarPhase, 0, record)) return imflarFinish(p, 0);
    }
    return imflarFinish(p, 1);
}

// ---- tag stream ----

int64_t imflarWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    if (item && item->tag == KxIMFLA_BrightnessLimit) return kxFrbobTyped(KxFRBOCM_WRITEFLOATTAG, p1, 0, item);
    if (item && item->tag == KxIMFLA_MaxFlareCnt) return kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item);
    if (item && item->tag == KxIMFLA_Channel) return kxFrbobTyped(KxFRBOCM_WRITESTRINGTAG, p1, 0, item);
    return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, item);
}

int64_t imflarReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* item) {
    if (item && item->tag == KxIMFLA_BrightnessLimit) return kxFrbobTyped(KxFRBOCM_READFLOATTAG, p1, p2, item);
    if (item && item->tag == KxIMFLA_MaxFlareCnt) return kxFrbobReadLongInto(p1, item);
    if (item && item->tag == KxIMFLA_Channel) return kxFrbobTyped(KxFRBOCM_READSTRINGTAG, p1, p2, item);
    return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, item);
}

int64_t imflarDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return imflarCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return imflarDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return imflarSet(cl, obj, args);
    case KxRM_GET: return imflarGet(cl, obj, args);
    case KxRM_COPY: return imflarCopy(cl, obj, p1, p2, args);
    case KxPOSTPRM_PROCESS: return imflarProcess(obj, p1, p2, args);
    case KxFRLOM_INSERT: return imflarInsert(obj, args);
    case KxFRLOM_ENUMERATE: return imflarEnumerate(cl, obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return imflarChannelLink(obj, p1, p2, args);
    case KxFRBOCM_WRITETAG: return imflarWriteTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    case KxFRBOCM_READTAG: return imflarReadTag(cl, obj, p1, p2, static_cast<KxTagItem*>(args));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterImageFlareRenderClass(KxApp* app) {
    if (imflarClass && KxClassFind(KxCLID_IMAGEFLARERENDER) == imflarClass) return 1;
    if (!KxRegisterPostProcessorClass(app) || !KxRegisterPhaseSystemClass(app) ||
        !KxRegisterPhasePostProcessingClass(app) || !KxRegisterASCChannelClass(app) || !KxRegisterRaySampleClass(app))
        return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASEPOSTPROCESSING)));
    if (phase < 0) return 0;
    auto coords = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_ASCCHANNEL)));
    if (coords == 0) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_POSTPROCESSOR), KxCLID_IMAGEFLARERENDER, imflarDispatcher,
                                int32_t(sizeof(ImflarData) + 4), KxRCA_Name, "kximflar", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    imflarPhase = phase;
    imflarCoordsIndex = coords;
    imflarClass = cl;
    return 1;
}
