// kxfrpaim: a grid of points mapped onto the post-processed image; every pixel is a point of the
// bilinear patch the grid spans, shaded and written back.
#include <cmath>

#include "kx/kxapp.h"
#include "kx/kxdtypeids.h"
#include "kx/kxgeomask.h"
#include "kx/kxrtshellids.h"
#include "kxpartint.h"

namespace {

struct PaimData {
    KxVECTOR* points;
    int32_t width, height; // as set; only the made grid is read
    double colScale, rowScale;
    void* mapper;
    int32_t gridWidth, gridHeight; // the grid the copy holds
};

// The item's bytes in the render context.
struct PaimContext {
    int64_t row; // index of the grid row above the pixel row, within the made grid
    int32_t imageWidth, imageHeight;
    int32_t x, y;
    void* image;
    void* output;
    double rowStep, colStep;
    double v;
    double weights[2];
    double colOffset, rowOffset;
};
static_assert(sizeof(PaimContext) == 96, "the context bytes the class asks for");

KxClass* paimClass = nullptr;
uint32_t paimPhaseMask = 0;
constexpr int64_t paimMaxPoints = int64_t(1) << 24;

PaimData* paimDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(paimClass, obj));
    return reinterpret_cast<PaimData*>((at + 7) & ~uintptr_t(7));
}

PaimContext* paimContextOf(void* context) {
    return reinterpret_cast<PaimContext*>(static_cast<KxPPRenderBlock*>(context) + 1);
}

// A grid the bilinear patch can be spanned on.
bool paimDrawable(const PaimData* d) {
    return d->points && d->gridWidth >= 2 && d->gridHeight >= 2;
}

int64_t paimCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    PaimData* d = paimDataOf(created);
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t w = KxTagVal(tags, KxFPIMA_Width, 0), h = KxTagVal(tags, KxFPIMA_Height, 0);
    auto* points = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFPIMA_Points, 0));
    d->width = int32_t(w);
    d->height = int32_t(h);
    bool sized = w > 0 && h > 0 && w <= paimMaxPoints && h <= paimMaxPoints && w * h <= paimMaxPoints;
    if (points && sized) {
        // A grid read from a stream must hold every point it claims.
        if (kxPartArrayLimit(points, w * h) < w * h) {
            kxPartDiscard(created);
            KX_FAIL("kxfrpaim", __LINE__, 0, "kxfrpaim: a %lld x %lld grid with fewer points",
                    static_cast<long long>(w), static_cast<long long>(h));
        }
        bool failed = false;
        d->points = static_cast<KxVECTOR*>(kxPartCopy(created, points, w * h, sizeof(KxVECTOR), &failed));
        if (failed) {
            kxPartDiscard(created);
            return 0;
        }
        d->gridWidth = int32_t(w);
        d->gridHeight = int32_t(h);
    }
    d->colScale = (d->gridWidth - 1) * 0.999999999;
    d->rowScale = (d->gridHeight - 1) * 0.999999999;
    return reinterpret_cast<intptr_t>(created);
}

int64_t paimSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PaimData* d = paimDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFPIMA_Width || item->tag == KxFPIMA_Height) {
            (item->tag == KxFPIMA_Width ? d->width : d->height) = int32_t(item->value);
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t paimEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    PaimData* d = paimDataOf(obj);
    auto* block = reinterpret_cast<KxPPRenderBlock*>(p1);
    if (!block || !paimDrawable(d)) return 0;
    PaimContext* c = paimContextOf(block);
    if (c->output) KxSendMsgA3(c->output, KxOUTPM_READPIXEL, c->x, c->y, args);
    double u = c->x * c->colStep + c->colOffset;
    double* uv = kxPartSlot(args, kxPartSlots.lsc);
    if (uv) uv[0] = u;
    if (!(u >= 0 && u <= 1)) return reinterpret_cast<intptr_t>(obj);
    if (uv) {
        uv[1] = c->v;
        uv[2] = 0;
    }
    double t = u * d->colScale;
    double fi = std::floor(t);
    auto i = int64_t(fi);
    if (i > d->gridWidth - 2) i = d->gridWidth - 2;
    double g = t - fi;
    int64_t j = c->row < 0 ? 0 : c->row > d->gridHeight - 2 ? d->gridHeight - 2 : c->row;
    const KxVECTOR* r0 = d->points + j * d->gridWidth;
    const KxVECTOR* r1 = r0 + d->gridWidth;
    KxVECTOR top = kxv::Add(kxv::Scale(1 - g, r0[i]), kxv::Scale(g, r0[i + 1]));
    KxVECTOR bottom = kxv::Add(kxv::Scale(1 - g, r1[i]), kxv::Scale(g, r1[i + 1]));
    kxPartPut(args, kxPartSlots.asc,
              kxv::Add(kxv::Scale(c->weights[0], top), kxv::Scale(c->weights[1], bottom)));
    KxInheritA3(cl, obj, KxFRPAM_EVALUATE, p1, p2, args);
    return reinterpret_cast<intptr_t>(obj);
}

// Sets the row of pixel row y; false when its parameter lies outside the grid.
bool paimRow(const PaimData* d, PaimContext* c, int32_t y) {
    c->v = y * c->rowStep + c->rowOffset;
    if (!(c->v >= 0 && c->v <= 1)) return false;
    double s = c->v * d->rowScale;
    double fj = std::floor(s);
    auto j = int64_t(fj);
    if (j > d->gridHeight - 2) j = d->gridHeight - 2;
    c->weights[0] = 1 - (s - fj);
    c->weights[1] = s - fj;
    c->row = j;
    return true;
}

int64_t paimRender(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    PaimData* d = paimDataOf(obj);
    auto* block = static_cast<KxPPRenderBlock*>(args);
    if (!block) return 0;
    if (!paimDrawable(d)) return 1; // nothing to span the image with
    PaimContext* c = paimContextOf(block);
    auto* port = reinterpret_cast<void*>(block->p1);
    c->image = nullptr;
    c->imageWidth = c->imageHeight = 0;
    if (port) KxGetAttrs(port, KxDRAWPA_Image, &c->image, KxTAG_END);
    if (!c->image) KX_FAIL("kxfrpaim", __LINE__, 0, "%s", "kxfrpaim: the draw port has no image");
    KxGetAttrs(c->image, KxDTYPEA_Width, &c->imageWidth, KxDTYPEA_Height, &c->imageHeight, KxTAG_END);
    const double* r = block->rect;
    if (c->imageWidth <= 0 || c->imageHeight <= 0 || r[6] == 0 || r[7] == 0) return 1;
    c->colStep = r[2] / (c->imageWidth * r[6]);
    c->colOffset = (r[0] - r[4]) / r[6];
    c->rowStep = r[3] / (c->imageHeight * r[7]);
    c->rowOffset = (r[1] - r[5]) / r[7];
    c->output = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Direction, 1, KxOUTPA_Width, c->imageWidth,
                               KxOUTPA_Height, c->imageHeight, KxOUTPA_OutputObject, c->image, KxTAG_END);
    if (!c->output) return 0;
    int64_t result = 1;
    if (!KxSendMsgA3(c->output, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, d->mapper) ||
        !KxSendMsgA3(c->output, KxOUTPM_BEGIN, 0, 0, d->mapper))
        result = 0;
    for (int32_t y = 0; result && y < c->imageHeight && !(block->cancel && *block->cancel); y++) {
        c->y = y;
        if (!paimRow(d, c, y)) continue;
        for (int32_t x = 0; x < c->imageWidth; x++) {
            c->x = x;
            if (!KxInheritA3(cl, obj, KxFRPAM_RENDER, p1, 0, block)) {
                result = 0;
                break;
            }
            KxSendMsgA3(c->output, KxOUTPM_WRITEPIXEL, x, y, reinterpret_cast<void*>(p1));
        }
    }
    KxObjectDelete(c->output);
    c->output = nullptr;
    return result;
}

int64_t paimEnumNeeded(void* obj, int64_t p1, KxMsgArgs args) {
    void* parent = nullptr;
    KxGetAttrs(obj, KxFRHA_Parent, &parent, KxTAG_END);
    if (!parent) return 1;
    KxSLNode* node = nullptr;
    KxGetAttrs(parent, KxFRAA_Mappings, &node, KxTAG_END);
    auto method = KxArgWord(int32_t(reinterpret_cast<intptr_t>(args)));
    for (; node; node = node->next) {
        auto* mapping = reinterpret_cast<void*>(node->value);
        if (!mapping) continue;
        if (!KxSendMsgA3(mapping, KxFRMM_ENUMINPUTCHANNELS, p1, paimPhaseMask, method) ||
            !KxSendMsgA3(mapping, KxFRMM_ENUMOUTPUTCHANNELS, p1, paimPhaseMask, method))
            return 0;
    }
    return 1;
}

int64_t paimStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !p1) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (item->tag) {
    case KxFPIMA_Points: {
        if (method == KxFRBOCM_READTAG) return kxPartReadArray(p1, p2, item, 3);
        auto* all = reinterpret_cast<KxTagItem*>(p2);
        int64_t w = all ? KxTagVal(all, KxFPIMA_Width, 0) : 0, h = all ? KxTagVal(all, KxFPIMA_Height, 0) : 0;
        // Missing or bad sizes write no points; a grid past the bound is cut there.
        int64_t count = w > 0 && h > 0 ? (h > paimMaxPoints / w ? paimMaxPoints : w * h) : 0;
        return kxPartWriteArray(p1, item, count, 3);
    }
    case KxFPIMA_Width:
    case KxFPIMA_Height: return kxPartLongTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t paimDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return paimCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return paimSet(cl, obj, args);
    case KxRM_TRANSFORM: {
        PaimData* d = paimDataOf(obj);
        if (auto* m = static_cast<const KxMATRIX*>(args); m && d->points)
            for (int64_t i = 0; i < int64_t(d->gridWidth) * d->gridHeight; i++)
                KxMxFTransform(&d->points[i], m);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxFRPAM_RENDER: return paimRender(cl, obj, p1, args);
    case KxFRPAM_EVALUATE: return paimEvaluate(cl, obj, p1, p2, args);
    case KxFRPAM_ENUMNEEDEDCHANNELS: return paimEnumNeeded(obj, p1, args);
    case KxFRBOM_CHANNELLINK: paimDataOf(obj)->mapper = args; return 1;
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return paimStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFrParticleImageClass(KxApp* app) {
    if (paimClass && KxClassFind(KxCLID_FRPARTICLEIMAGE) == paimClass) return 1;
    if (!KxRegisterFrParticleClass(app) || !KxRegisterRaySampleClass(app) ||
        !KxRegisterASCChannelClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterPhaseSystemClass(app) || !KxRegisterPhasePostProcessingClass(app))
        return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASEPOSTPROCESSING)));
    if (phase < 0 || phase > 31) return 0;
    const uint32_t channels[] = {KxCLID_ASCCHANNEL, KxCLID_LSCCHANNEL};
    if (!kxPartInstall(channels, 2)) return 0;
    if (!KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ADDINPUTCHANNEL, KxCLID_PHASEPOSTPROCESSING, 0,
                          KxArgWord(KxCLID_LSCCHANNEL)))
        return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRPARTICLE), KxCLID_FRPARTICLEIMAGE, paimDispatcher,
                                int32_t(sizeof(PaimData) + 8), KxRCA_Name, "kxfrpaim", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    paimPhaseMask = 1u << phase;
    paimClass = cl;
    KxSendClassMsgA3(KxCLID_FRPARTICLE, KxFRPACM_SETCONTEXTDATASIZE, 0, 0, KxArgWord(sizeof(PaimContext)));
    return 1;
}
