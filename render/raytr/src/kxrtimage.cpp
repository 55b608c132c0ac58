// kxrtimage: the image rendering pass of the ray tracer: output channel table, row buffers, the strip
// loop and the protocol towards the outputs.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxdtypeids.h"
#include "kx/kxfrioids.h"
#include "kx/kxnoise.h"
#include "kx/kxoops.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsuppids.h"
#include "kx/kxsurf.h"
#include "kxrtgrid.h"
#include "kxrtimage.h"
#include "kxrtint.h"
#include "kxrtshade.h"

namespace {

const char* imgName(const char* display, const char* fallback) {
    return display && display[0] ? display : fallback;
}
const char* imgColorName() {
    return imgName(kxPictClass.nameColor, "Color");
}
const char* imgIdentifierName() {
    return imgName(kxPictClass.nameIdentifier, "Identifier");
}
const char* imgIlluminationName() {
    return imgName(kxPictClass.nameIllumination, "Illumination");
}
const char* imgTempName() {
    return imgName(kxPictClass.nameTemp, "Temp");
}

inline uint8_t* imgData(void* sample, int32_t position) {
    if (!sample || position <= 0) return nullptr;
    return *reinterpret_cast<uint8_t**>(static_cast<uint8_t*>(sample) + position);
}

void* imgAlloc(KxPictTracer* t, uint64_t size) {
    KxAllocator& a = t->pools[KxPictPOOL_RENDER].alloc;
    if (!a.alloc) return nullptr;
    return a.alloc(a.userData, size < 8 ? 8 : size, 0x10000, &a);
}

bool imgHasName(KxPictTracer* t, const char* name) {
    if (!name) return false;
    for (KxNode* n = t->curChannels.head; n && n->succ; n = n->succ)
        if (n->name && strcmp(n->name, name) == 0) return true;
    return false;
}

// Index of the channel settings entry for a name, or -1.
int32_t imgSetting(KxPictTracer* t, const char* name) {
    const KxFRChannelSettings& s = t->channelSettings;
    if (!name || !s.names) return -1;
    for (int32_t i = 0; i < s.count; i++)
        if (s.names[i] && strcmp(s.names[i], name) == 0) return i;
    return -1;
}

int32_t imgSettingFlag(KxPictTracer* t, int32_t i) {
    return t->channelSettings.flags2 ? t->channelSettings.flags2[i] : 0;
}

int64_t imgProgress(KxPictTracer* t, uint32_t method, int64_t value) {
    if (!t->progress) return 0;
    return KxSendMsgA3(t->progress, method, 0, 0, KxArgWord(value));
}

void imgProgressText(KxPictTracer* t, const char* text) {
    if (t->progress) KxSetAttrs(t->progress, KxPROGMA_Text, text, KxTAG_END);
}

int32_t imgEntryIndex(KxPictTracer* t, const char* name) {
    for (int32_t i = 0; i < t->image.channelCount; i++)
        if (t->image.channels[i].name && strcmp(t->image.channels[i].name, name) == 0) return i;
    return -1;
}

// One table entry: the channel's class, its place in the row template and in the working samples.
bool imgAddEntry(KxPictTracer* t, const char* name) {
    KxPictImage& im = t->image;
    KxPictOutputChannel& c = im.channels[im.channelCount];
    auto clid = uint32_t(KxSendMsgA3(t->prototype, KxRAYSMPM_NAMETOCLID, 0, 0, const_cast<char*>(name)));
    if (!clid) {
        clid = KxCLID_TEMPCHANNEL;
        name = imgTempName();
    }
    if (!KxSendMsgA3(im.rowTemplate, KxRAYSMPM_ADDCHANNEL, clid, reinterpret_cast<intptr_t>(t->prototype),
                     const_cast<char*>(name)))
        return false;
    int32_t type = 0, count = 0;
    KxGetClassAttrs(clid, KxCHCA_Type, &type, KxCHCA_SubCount, &count, KxTAG_END);
    c.clid = clid;
    c.name = name;
    c.valueSize = KxSizeofType(uint32_t(type));
    if (c.valueSize <= 0) return false;
    // Only whole doubles are compared and combined.
    c.components = count < 0 ? 0 : count;
    if (c.components > c.valueSize / int32_t(sizeof(double)))
        c.components = c.valueSize / int32_t(sizeof(double));
    c.position = int32_t(KxSendMsgA3(t->prototype, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>(name)));
    im.channelCount++;
    return true;
}

void* imgRowSample(KxPictTracer* t, int32_t width) {
    void* row = reinterpret_cast<void*>(KxSendMsgA3(t->image.rowTemplate, KxRM_COPY, 0, 0, nullptr));
    if (!row) return nullptr;
    KxSetAttrs(row, KxRAYSMPA_Width, width, KxTAG_END);
    if (!KxSendMsgA3(row, KxRAYSMPM_BEGIN, 0, 0, nullptr)) {
        KxObjectDelete(row);
        return nullptr;
    }
    return row;
}

uint8_t** imgPointers(KxPictTracer* t, void* row, const int32_t* rowPositions) {
    auto** table = static_cast<uint8_t**>(imgAlloc(t, sizeof(uint8_t*) * uint64_t(t->image.channelCount)));
    if (!table) return nullptr;
    for (int32_t i = 0; i < t->image.channelCount; i++) {
        table[i] = imgData(row, rowPositions[i]);
        if (!table[i]) return nullptr;
    }
    return table;
}

// Row samples, edge rows, temporaries and the pointer tables.
bool imgMakeRows(KxPictTracer* t) {
    KxPictImage& im = t->image;
    int32_t rows = im.rowCount, width = im.rowWidth + 8, n = im.channelCount;
    auto* positions = static_cast<int32_t*>(imgAlloc(t, sizeof(int32_t) * uint64_t(n)));
    im.pixelRows = static_cast<void**>(imgAlloc(t, sizeof(void*) * uint64_t(rows)));
    im.cornerRows = static_cast<void**>(imgAlloc(t, sizeof(void*) * uint64_t(rows)));
    im.pixelData = static_cast<uint8_t***>(imgAlloc(t, sizeof(uint8_t**) * uint64_t(rows)));
    im.cornerData = static_cast<uint8_t***>(imgAlloc(t, sizeof(uint8_t**) * uint64_t(rows)));
    im.hEdges = static_cast<uint8_t**>(imgAlloc(t, sizeof(uint8_t*) * uint64_t(rows)));
    im.vEdges = static_cast<uint8_t**>(imgAlloc(t, sizeof(uint8_t*) * uint64_t(rows)));
    im.primarySource = static_cast<uint8_t**>(imgAlloc(t, sizeof(uint8_t*) * uint64_t(n)));
    im.accumSource = static_cast<uint8_t**>(imgAlloc(t, sizeof(uint8_t*) * uint64_t(n)));
    if (!positions || !im.pixelRows || !im.cornerRows || !im.pixelData || !im.cornerData || !im.hEdges ||
        !im.vEdges || !im.primarySource || !im.accumSource)
        return false;
    for (int32_t i = 0; i < n; i++) {
        positions[i] = int32_t(
            KxSendMsgA3(im.rowTemplate, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>(im.channels[i].name)));
        if (positions[i] <= 0) return false;
    }
    for (int32_t r = 0; r < rows; r++) {
        im.pixelRows[r] = imgRowSample(t, width);
        im.cornerRows[r] = imgRowSample(t, width);
        if (!im.pixelRows[r] || !im.cornerRows[r]) return false;
        im.pixelData[r] = imgPointers(t, im.pixelRows[r], positions);
        im.cornerData[r] = imgPointers(t, im.cornerRows[r], positions);
        im.hEdges[r] = static_cast<uint8_t*>(imgAlloc(t, uint64_t(width)));
        im.vEdges[r] = static_cast<uint8_t*>(imgAlloc(t, uint64_t(width)));
        if (!im.pixelData[r] || !im.cornerData[r] || !im.hEdges[r] || !im.vEdges[r]) return false;
    }
    for (int32_t k = 0; k < KxPICT_TEMPSAMPLES; k++) {
        im.temps[k] = imgRowSample(t, 1);
        if (!im.temps[k]) return false;
        im.tempData[k] = imgPointers(t, im.temps[k], positions);
        if (!im.tempData[k]) return false;
    }
    return true;
}

// Compare flags, filters and the sources in the working samples.
void imgFillTable(KxPictTracer* t) {
    KxPictImage& im = t->image;
    const char* color = imgColorName();
    const char* ilm = imgIlluminationName();
    const char* ident = imgIdentifierName();
    for (int32_t i = 0; i < im.channelCount; i++) {
        KxPictOutputChannel& c = im.channels[i];
        bool isColor = strcmp(c.name, color) == 0;
        bool isIlm = strcmp(c.name, ilm) == 0;
        c.compare = (im.outlineActive && strcmp(c.name, ident) == 0) || isColor ? 1 : 0;
        c.filter = 0;
        int32_t s = imgSetting(t, c.name);
        if (s >= 0) {
            c.compare = imgSettingFlag(t, s) & 1;
            c.filter = t->channelSettings.flags1 ? t->channelSettings.flags1[s] : 0;
        }
        c.colorSource = isColor ? 1 : 0;
        int32_t own = isColor ? kxPictClass.chIllumination : c.position;
        int32_t pos = isColor ? kxPictClass.chIllumination : (isIlm ? kxPictClass.chTemp : c.position);
        c.primary = imgData(t->primarySample, own);
        c.parameter = imgData(t->paramSample, own);
        im.primarySource[i] = imgData(t->primarySample, pos);
        im.accumSource[i] = imgData(t->accumSample, pos);
        c.accum = im.accumSource[i];
    }
}

void imgDeleteRows(KxPictTracer* t) {
    KxPictImage& im = t->image;
    for (int32_t r = 0; r < im.rowCount; r++) {
        if (im.pixelRows && im.pixelRows[r]) KxObjectDelete(im.pixelRows[r]);
        if (im.cornerRows && im.cornerRows[r]) KxObjectDelete(im.cornerRows[r]);
    }
    for (void*& s : im.temps) {
        if (s) KxObjectDelete(s);
        s = nullptr;
    }
    im.pixelRows = im.cornerRows = nullptr;
    im.pixelData = im.cornerData = nullptr;
    im.hEdges = im.vEdges = nullptr;
    for (auto& d : im.tempData)
        d = nullptr;
    im.primarySource = im.accumSource = nullptr;
    im.channels = nullptr;
    im.channelCount = 0;
    im.rowCount = 0;
}

void imgDeleteSpares(KxPictTracer* t) {
    while (void* s = KxRemHead(&t->spareSamples))
        KxObjectDelete(s);
}

void imgEndOutputs(KxPictTracer* t, KxNode* stop) {
    for (KxNode* n = t->outputs.head; n && n->succ && n != stop; n = n->succ)
        KxSendMsgA3(n, KxOUTPM_END, 0, 0, nullptr);
}

void imgStatusText(KxPictTracer* t, char* text, size_t size) {
    const char* kind =
        KxPictStr((t->options & KxPictOPT_STOCHASTIC) ? KxPictTXT_Stochastic : KxPictTXT_Geometric);
    if (t->options & KxPictOPT_LIGHTSOURCES) {
        int32_t lights = t->lights ? KxNodeCount(t->lights) : 0;
        snprintf(text, size, KxPictStr(KxPictTXT_RayTracingWithLights), t->surfCount, lights, t->recursions,
                 kind, t->aaDepth);
    } else {
        snprintf(text, size, KxPictStr(KxPictTXT_RayTracing), t->surfCount, t->recursions, kind, t->aaDepth);
    }
}

// ---- the strip loop ----

void imgSearchFirstRow(KxPictTracer* t, int32_t x) {
    KxPictImage& im = t->image;
    uint8_t** row = im.cornerData[0];
    if (!KxPictSamplesDiffer(t, row, x - 1, row, x, t->aaTrigger)) return;
    KxVECTOR p;
    KxPictCornerPoint(t, x, 0, &p);
    im.hEdges[0][x - 1] = uint8_t(KxPictSearchEdgeU(t, 1, &p, 0, row, x, row, x - 1));
}

void imgSearchFirstColumn(KxPictTracer* t, int32_t y) {
    KxPictImage& im = t->image;
    uint8_t** above = im.cornerData[y - im.currentRow - 1];
    uint8_t** here = im.cornerData[y - im.currentRow];
    if (!KxPictSamplesDiffer(t, above, 0, here, 0, t->aaTrigger)) return;
    KxVECTOR p;
    KxPictCornerPoint(t, 0, y, &p);
    im.vEdges[y - im.currentRow - 1][0] = uint8_t(KxPictSearchEdgeV(t, 1, &p, 0, here, 0, above, 0));
}

void imgOutline(KxPictTracer* t, int32_t first, int32_t last, int32_t idEntry, int32_t outEntry) {
    KxPictImage& im = t->image;
    const KxPictOutputChannel& id = im.channels[idEntry];
    const KxPictOutputChannel& out = im.channels[outEntry];
    if (id.components < 1 || out.components < 1) return;
    int32_t n = (out.components == 3 && im.outlineComponents == 3) ? 3 : 1;
    bool fill = (t->options & KxPictOPT_OUTLINEFILL) != 0;
    for (int32_t y = first; y < last; y++) {
        uint8_t** c0 = im.cornerData[y - first];
        uint8_t** c1 = im.cornerData[y - first + 1];
        uint8_t** px = im.pixelData[y - first];
        for (int32_t x = 0; x < im.rowWidth; x++) {
            auto at = [&](uint8_t** row, int32_t col) {
                return reinterpret_cast<double*>(row[idEntry] + int64_t(col) * id.valueSize)[0];
            };
            double a = at(c0, x);
            bool right = std::fabs(a - at(c0, x + 1)) > 0.001;
            bool below = std::fabs(a - at(c1, x)) > 0.001;
            bool diag = std::fabs(a - at(c1, x + 1)) > 0.001;
            const KxVECTOR* colour = nullptr;
            if (right || (below && diag))
                colour = &t->outlineColor;
            else if (fill)
                colour = &t->outlineFillColor;
            if (!colour) continue;
            auto* v = reinterpret_cast<double*>(px[outEntry] + int64_t(x) * out.valueSize);
            const double* src = &colour->x;
            for (int32_t k = 0; k < n; k++)
                v[k] = src[k];
        }
    }
}

void imgDither(KxPictTracer* t, int32_t first, int32_t last, int32_t colorEntry) {
    KxPictImage& im = t->image;
    const KxPictOutputChannel& c = im.channels[colorEntry];
    if (c.components < 3) return;
    for (int32_t y = first; y < last; y++) {
        uint8_t** px = im.pixelData[y - first];
        for (int32_t x = 0; x < im.rowWidth; x++) {
            double d = (KxRand2(uint32_t(x), int32_t(im.ditherKey + uint32_t(y))) - 0.5) * t->ditherScale;
            auto* v = reinterpret_cast<double*>(px[colorEntry] + int64_t(x) * c.valueSize);
            for (int32_t k = 0; k < 3; k++) {
                v[k] += d;
                if (v[k] < 0) v[k] = 0;
            }
        }
    }
}

template <class T> void imgSwap(T* a, int32_t i, int32_t j) {
    T s = a[i];
    a[i] = a[j];
    a[j] = s;
}

int32_t imgLoop(KxPictTracer* t) {
    KxPictImage& im = t->image;
    int32_t W = t->xResol, height = t->yResol;
    int32_t H = t->yStep < 1 ? 1 : t->yStep, B = t->xStep < 1 ? 1 : t->xStep;
    bool aa = t->aaDepth != 0;
    int32_t colorEntry = imgEntryIndex(t, imgColorName());
    im.ditherKey = 0;
    if (t->ditherScale > 0 && colorEntry >= 0) im.ditherKey = KxInitRandKey(&t->viewOrigin) + 1;
    if (!KxPictBeginTrace(t)) {
        KxPictEndTrace(t);
        return 0;
    }
    int32_t idEntry = im.outlineActive ? imgEntryIndex(t, imgIdentifierName()) : -1;
    int32_t outEntry = im.outlineActive ? imgEntryIndex(t, t->outlineChannelName) : -1;
    double f = 0, step = 0;
    if (t->progress) {
        KxGetAttrs(t->progress, KxPROGINDA_LevelProgress, &f, KxTAG_END);
        step = height > 0 ? H * (1 - f) / height : 0;
    }
    im.currentRow = 0;
    for (int32_t r = 0; r < im.rowCount; r++) {
        memset(im.hEdges[r], 0, size_t(W + 8));
        memset(im.vEdges[r], 0, size_t(W + 8));
    }
    for (int32_t x = 0; x <= W; x++) {
        KxPictSampleCorner(t, x, 0);
        if (aa && x > 0) imgSearchFirstRow(t, x);
    }
    int32_t result = 1;
    while (im.currentRow < height) {
        int32_t first = im.currentRow;
        int32_t last = first + H < height ? first + H : height;
        for (int32_t r = 1; r < im.rowCount; r++)
            memset(im.hEdges[r], 0, size_t(W + 8));
        for (int32_t r = 0; r < im.rowCount; r++)
            memset(im.vEdges[r], 0, size_t(W + 8));
        for (int32_t y = first + 1; y <= last; y++) {
            KxPictSampleCorner(t, 0, y);
            if (aa) imgSearchFirstColumn(t, y);
        }
        for (int32_t x0 = 0; x0 < W;) {
            if (t->abort) {
                KxPictEndTrace(t);
                return 0;
            }
            int32_t x1 = x0 + B < W ? x0 + B : W;
            KxPictSampleCorner(t, x1, last);
            KxPictSampleBlock(t, x0, first, x1, last);
            x0 = x1;
        }
        if (idEntry >= 0 && outEntry >= 0) imgOutline(t, first, last, idEntry, outEntry);
        if (im.ditherKey && colorEntry >= 0) imgDither(t, first, last, colorEntry);
        for (int32_t row = first; row < last; row++) {
            for (KxNode* n = t->outputs.head; n && n->succ; n = n->succ)
                if (!KxSendMsgA3(n, KxOUTPM_BUFFERFULL, row, 0, im.pixelRows[row - first])) {
                    t->errorCode = KxPictERR_OUTPUT;
                    KxPictEndTrace(t);
                    return 0;
                }
            im.currentRow = row + 1;
        }
        for (KxNode* n = t->hooks.head; n && n->succ; n = n->succ) {
            auto* hook = reinterpret_cast<KxPictOutputHook*>(n);
            KxSendMsgA3(hook->object, hook->method, 0, 0, KxArgWord(hook->argument));
        }
        imgSwap(im.cornerRows, 0, H);
        imgSwap(im.cornerData, 0, H);
        imgSwap(im.hEdges, 0, H);
        if (t->progress) {
            f += step;
            if (KxSendMsgA3(t->progress, KxPROGM_SETFRACTION, 0, 0, &f)) break;
        }
    }
    KxPictEndTrace(t);
    return result;
}

} // namespace

KX_API int32_t KxPictImageLoop(KxPictTracer* t) {
    return imgLoop(t);
}

KX_API int64_t KxPictRenderMsg(KxPictTracer* t, void*, int64_t, int64_t, void* args) {
    KxPictImage& im = t->image;
    t->errorCode = KxPictERR_NONE;
    if (t->curChannelCount <= 0) {
        // Nothing to render into: a failure the engine can report, never the tracer object.
        t->errorCode = KxPictERR_OUTPUT;
        return 0;
    }
    imgProgress(t, KxPROGM_BEGIN, 100);
    imgProgressText(t, KxPictStr(KxPictTXT_Optimizing));
    int32_t loop = 0;
    KxNode* begun = nullptr; // outputs before this one were begun
    bool anyBegun = false;
    im.channels = nullptr;
    im.channelCount = 0;
    im.rowCount = 0;
    im.rowTemplate = nullptr;
    im.outlineActive = 0;
    t->shade.outline = 0;
    do {
        if (!KxPictPrepare(t, static_cast<KxList*>(args), 1)) {
            t->errorCode = KxPictERR_MEMORY;
            break;
        }
        if (imgProgress(t, KxPROGM_STEP, 3)) break;
        int32_t size = t->curChannelCount;
        const char* ident = imgIdentifierName();
        if ((t->options & KxPictOPT_OUTLINE) && t->outlineChannelName &&
            imgHasName(t, t->outlineChannelName)) {
            char* name = t->outlineChannelName;
            int64_t pos = KxSendMsgA3(t->prototype, KxRAYSMPM_NAMETOINDEX, 0, 0, name);
            auto clid = uint32_t(KxSendMsgA3(t->prototype, KxRAYSMPM_NAMETOCLID, 0, 0, name));
            if (pos && clid) {
                int32_t count = 0;
                KxGetClassAttrs(clid, KxCHCA_SubCount, &count, KxTAG_END);
                im.outlinePosition = int32_t(pos);
                im.outlineComponents = uint8_t(count);
                im.outlineActive = 1;
                if (!imgHasName(t, ident)) size++;
            }
        }
        const KxFRChannelSettings& cs = t->channelSettings;
        for (int32_t i = 0; cs.names && i < cs.count; i++)
            if ((imgSettingFlag(t, i) & 1) && !imgHasName(t, cs.names[i]) &&
                !(im.outlineActive && cs.names[i] && strcmp(cs.names[i], ident) == 0))
                size++;
        im.renderMode1 = t->renderMode == 1 ? 1 : 0;
        t->shade.outline = im.outlineActive;

        im.channels =
            static_cast<KxPictOutputChannel*>(imgAlloc(t, sizeof(KxPictOutputChannel) * uint64_t(size)));
        im.rowTemplate =
            KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_NoStaticChannels, 1, KxRAYSMPA_Width, 1, KxTAG_END);
        if (!im.channels || !im.rowTemplate) {
            t->errorCode = KxPictERR_MEMORY;
            break;
        }
        bool ok = true;
        for (KxNode* n = t->curChannels.head; ok && n && n->succ && im.channelCount < size; n = n->succ)
            ok = n->name && imgAddEntry(t, n->name);
        if (ok && im.outlineActive && !imgHasName(t, ident) && im.channelCount < size)
            ok = imgAddEntry(t, ident);
        for (int32_t i = 0; ok && cs.names && i < cs.count && im.channelCount < size; i++)
            if ((imgSettingFlag(t, i) & 1) && !imgHasName(t, cs.names[i]) &&
                !(im.outlineActive && cs.names[i] && strcmp(cs.names[i], ident) == 0))
                ok = imgAddEntry(t, cs.names[i]);
        if (!ok) {
            t->errorCode = KxPictERR_MEMORY;
            break;
        }
        im.rowCount = (t->yStep < 1 ? 1 : t->yStep) + 1;
        im.rowWidth = t->xResol < 0 ? 0 : t->xResol;
        if (!imgMakeRows(t)) {
            t->errorCode = KxPictERR_MEMORY;
            break;
        }
        imgFillTable(t);

        for (KxNode* n = t->outputs.head; n && n->succ; n = n->succ) {
            if (!KxSendMsgA3(n, KxOUTPM_BEGIN, 0, 0, t->prototype)) {
                begun = n;
                break;
            }
            anyBegun = true;
        }
        if (begun) {
            t->errorCode = KxPictERR_OUTPUT;
            // The outputs already begun still get their end.
            imgEndOutputs(t, begun);
            break;
        }
        char text[256];
        imgStatusText(t, text, sizeof(text));
        if (imgProgress(t, KxPROGM_STEP, 5)) {
            imgEndOutputs(t, nullptr);
            break;
        }
        imgProgressText(t, text);
        loop = imgLoop(t);
        imgEndOutputs(t, nullptr);
    } while (false);
    (void)anyBegun;
    KxPictClearExtras(t);
    imgDeleteRows(t);
    if (im.rowTemplate) KxObjectDelete(im.rowTemplate);
    im.rowTemplate = nullptr;
    if (t->pools[KxPictPOOL_RENDER].pool)
        KxSendMsgA3(t->pools[KxPictPOOL_RENDER].pool, KxREMM_FREE, 0, 0, nullptr);
    imgDeleteSpares(t);
    imgProgress(t, KxPROGM_END, 0);
    if (loop) return 1;
    return t->errorCode == KxPictERR_NONE ? 2 : 0;
}
