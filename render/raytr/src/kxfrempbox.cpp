// kxfremp boxes: the frame cut into boxes, the outputs handed to the engines, and box files combined into
// the outputs that cannot take boxes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxoutrec.h"
#include "kx/kxraytr.h"
#include "kxfrempint.h"

namespace kxfrempint {
namespace {

constexpr int32_t frmpMaxBoxCount = 4096; // boxes along one side

inline int64_t frmpBoxWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

// The box file of column k and row j, in the user's temporary folder.
void frmpBoxPath(FrmpData* d, int32_t k, int32_t j, char* out) {
    char name[frmpPathSize];
    frmpFormatBoxName(d->boxName, k, j, name, sizeof name);
    KxAppConfigUserFileName(frmpApp(), out, "temp", name);
}

// A box file that can be read, has the box's size and the strip's channel types; else null.
void* frmpOpenBoxFile(const char* path, int32_t width, int32_t height, KxList* channels, void* strip) {
    void* file = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_Mode, 0, KxDTFA_FileName, path, KxTAG_END);
    if (!file) return nullptr;
    if (!KxSendMsgA3(file, KxDTYPEM_BEGIN, 0, 0, nullptr)) {
        KxObjectDelete(file);
        return nullptr;
    }
    int32_t w = 0, h = 0;
    KxGetAttrs(file, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    bool fits = w == width && h == height;
    for (KxNode* n = channels ? channels->head : nullptr; fits && n && n->succ; n = n->succ) {
        if (!KxSendMsgA3(file, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, n->name) ||
            !KxSendMsgA3(strip, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, n->name)) {
            fits = false;
            break;
        }
        int32_t ft = 0, fs = 0, st = -1, ss = -1;
        KxGetAttrs(file, KxDTYPEA_ChannelType, &ft, KxDTYPEA_SubCount, &fs, KxTAG_END);
        KxGetAttrs(strip, KxDTYPEA_ChannelType, &st, KxDTYPEA_SubCount, &ss, KxTAG_END);
        fits = ft == st && fs == ss;
    }
    if (!fits) {
        KxSendMsgA3(file, KxDTYPEM_END, 0, 0, nullptr);
        KxObjectDelete(file);
        return nullptr;
    }
    return file;
}

// The strip image: W x rowHeight with the channels of the list; the settings object in *settings.
void* frmpMakeStrip(KxList* channels, int32_t width, int32_t rowHeight, void** settings) {
    void* s = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_KeepOutputObject, 1, KxOUTPA_Width, width,
                             KxOUTPA_Height, rowHeight, KxTAG_END);
    *settings = s;
    if (!s) {
        frmpReport(500, "create rawimagesettings failed");
        return nullptr;
    }
    KxSendMsgA3(s, KxRM_REF, 0, 0, nullptr);
    if (!KxSendMsgA3(s, KxRAWOSETM_INSERTCHANNELLIST, 0, 0, channels)) {
        frmpReport(510, "cannot insert channellist");
        return nullptr;
    }
    if (!KxSendMsgA3(s, KxOUTPM_CHANNELLISTIDENTITYBINDINGS, 0, 0, channels)) {
        frmpReport(520, "channellistbindings failed");
        return nullptr;
    }
    if (!KxSendMsgA3(s, KxOUTPM_BEGIN, 0, 0, nullptr)) {
        frmpReport(530, "begin image failed");
        return nullptr;
    }
    void* strip = nullptr;
    KxGetAttrs(s, KxOUTPA_OutputObject, &strip, KxTAG_END);
    if (!KxSendMsgA3(s, KxOUTPM_END, 0, 0, nullptr)) frmpReport(540, "end image failed");
    return strip;
}

// Copies one box file into the strip at the box's x offset.
bool frmpCopyBox(void* file, void* strip, KxList* channels, const char* path, int32_t width, int32_t height,
                 int32_t offsetX, int32_t stripWidth) {
    for (KxNode* n = channels->head; n && n->succ; n = n->succ) {
        if (!KxSendMsgA3(file, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, n->name) ||
            !KxSendMsgA3(strip, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, n->name)) {
            frmpReport(600, "select channel %s failed", n->name);
            continue;
        }
        uint8_t* data = nullptr;
        int32_t type = 0, sub = 0;
        KxGetAttrs(strip, KxDTYPEA_Data, &data, KxDTYPEA_ChannelType, &type, KxDTYPEA_SubCount, &sub,
                   KxTAG_END);
        int32_t size = KxSizeofType(uint32_t(type));
        if (!data || size <= 0 || sub <= 0) return false;
        size_t pixel = size_t(sub) * size_t(size);
        for (int32_t y = 0; y < height; y++) {
            uint8_t* row = data + (size_t(y) * size_t(stripWidth) + size_t(offsetX)) * pixel;
            if (!KxSendMsgA3(file, KxDTYPEM_GETROWRAW, y, 0, row)) {
                int32_t error = 0;
                KxGetAttrs(file, KxRA_Error, &error, KxTAG_END);
                char text[256] = {};
                KxSendClassMsgA3(KxCLID_FILE, KxFCM_CREATEFILEERRORSTRING, error, frmpBoxWord(text),
                                 const_cast<char*>(path));
                if (text[0])
                    frmpReport(610, "%s", text);
                else {
                    char unknown[64];
                    std::snprintf(unknown, sizeof unknown, frmpText(FrmpUnknownError), error);
                    frmpReport(620, "%s %s", path, unknown);
                }
                return false;
            }
        }
    }
    (void)width;
    return true;
}

// Every output of a list gets KxOUTPM_END with p1 = 1; false at the first that fails.
bool frmpEndOutputs(KxList* outputs) {
    for (KxNode* n = outputs->head; n && n->succ; n = n->succ)
        if (!KxSendMsgA3(n, KxOUTPM_END, 1, 0, nullptr)) return false;
    return true;
}

// What one box render keeps between its steps.
struct FrmpBoxRun {
    KxList combined;
    KxList channels;
    void* boxTemplate = nullptr;
    void* stripSettings = nullptr;
    void* strip = nullptr;
    void* openFile = nullptr;
    int32_t cx = 0, cy = 0, w = 0, h = 0, rowHeight = 0;
    bool callbacks = false;
};

// Combines the box files row of boxes by row of boxes into the combined outputs; 1, 2 cancelled, 0 failed.
int64_t frmpCombine(FrmpData* d, FrmpBoxRun& run) {
    const int32_t W = d->xResol, H = d->yResol;
    if (d->progress) KxSetAttrs(d->progress, KxPROGMA_Text, frmpText(FrmpCombiningBoxes), KxTAG_END);
    if (frmpLoad(d->cancel)) return 2;
    for (KxNode* n = run.combined.head; n && n->succ; n = n->succ) {
        KxSetAttrs(n, KxOUTPA_Width, W, KxOUTPA_Height, H, KxTAG_END);
        if (!KxSendMsgA3(n, KxOUTPM_BEGIN, 0, 0, nullptr)) {
            frmpReport(700, "%s", frmpText(FrmpOutputBeginError));
            return 0;
        }
    }
    if (!KxSendMsgA3(run.strip, KxDTYPEM_BEGIN, 0, 0, nullptr)) {
        frmpReport(710, "%s", frmpText(FrmpOutputBeginError));
        return 0;
    }
    for (int32_t j = 0; j < run.cy; j++) {
        int32_t y = j * run.h;
        int32_t stripHeight = j == run.cy - 1 ? H - y : run.h;
        for (int32_t k = 0; k < run.cx && !frmpLoad(d->cancel); k++) {
            int32_t x = k * run.w;
            int32_t bw = k == run.cx - 1 ? W - x : run.w;
            char path[frmpPathSize];
            frmpBoxPath(d, k, j, path);
            run.openFile = frmpOpenBoxFile(path, bw, stripHeight, &run.channels, run.strip);
            if (!run.openFile) {
                frmpReport(720, frmpText(FrmpCannotReadBox), path);
                return 0;
            }
            bool copied = frmpCopyBox(run.openFile, run.strip, &run.channels, path, bw, stripHeight, x, W);
            if (!KxSendMsgA3(run.openFile, KxDTYPEM_END, 0, 0, nullptr)) frmpReport(730, "Image end failed");
            KxObjectDelete(run.openFile);
            run.openFile = nullptr;
            if (!copied) return 0;
            KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, path);
            if (d->progress) {
                double f = 0.95 + 0.05 * double(run.cx * j + k) / double(run.cx * run.cy);
                if (KxSendMsgA3(d->progress, KxPROGM_SETFRACTION, 0, 0, &f)) {
                    frmpStore(d->cancel, 1);
                    return 2;
                }
            }
        }
        if (frmpLoad(d->cancel)) return 2;
        for (KxNode* n = run.combined.head; n && n->succ; n = n->succ)
            for (int32_t r = 0; r < stripHeight; r++)
                if (!KxSendMsgA3(n, KxOUTPM_COPYLINE, r, y + r, run.strip)) {
                    if (frmpLoad(d->cancel)) return 2;
                    frmpReport(740, frmpText(FrmpOutputError), r, stripHeight);
                    return 0;
                }
    }
    if (!KxSendMsgA3(run.strip, KxDTYPEM_END, 0, 0, nullptr)) frmpReport(750, "Cannot end image");
    if (!frmpEndOutputs(&run.combined)) {
        if (frmpLoad(d->cancel)) return 2;
        frmpReport(760, frmpText(FrmpOutputError), 0, 0);
        return 0;
    }
    return 1;
}

void frmpCleanup(void* obj, FrmpData* d, FrmpBoxRun& run, bool failed) {
    if (run.callbacks)
        for (KxNode* n = d->outputCallbacks.head; n && n->succ; n = n->succ) {
            auto* r = reinterpret_cast<FrmpOutputCallback*>(n);
            KxSendMsgA3(d->slots[0].engine, KxFRM_UNREGISTEROUTPUTCALLBACK, frmpBoxWord(r->object), r->method,
                        KxArgWord(r->argument));
        }
    if (run.openFile) KxObjectDelete(run.openFile);
    run.openFile = nullptr;
    if (run.boxTemplate) KxSendMsgA3(run.boxTemplate, KxRM_UNREF, 0, 0, nullptr);
    if (run.stripSettings) KxSendMsgA3(run.stripSettings, KxRM_UNREF, 0, 0, nullptr);
    run.boxTemplate = run.stripSettings = run.strip = nullptr;
    KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FREERAYNODELIST, 0, 0, &run.channels);
    if (failed && !frmpLoad(d->cancel) && d->failureObject && d->failureMethod)
        d->keepBoxes = int32_t(KxSendMsgA3(d->failureObject, d->failureMethod, 0, 0, obj));
    if (!d->keepBoxes && run.cx > 0)
        for (int32_t j = 0; j < run.cy; j++)
            for (int32_t k = 0; k < run.cx; k++) {
                char path[frmpPathSize];
                frmpBoxPath(d, k, j, path);
                KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, path);
            }
    while (void* out = KxRemHead(&run.combined))
        KxAddTail(&d->outputs, out);
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
}

bool frmpFileExists(const char* path) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path, KxFIA_Mode, "r", KxTAG_END);
    if (!f) return false;
    KxObjectDelete(f);
    return true;
}

} // namespace

void frmpFreeBox(FrmpBox* b) {
    if (!b) return;
    KxFreeMem(b->path);
    KxFreeMem(b);
}

void frmpEmptyBoxes(FrmpData* d) {
    for (KxList* l : {&d->waiting, &d->done, &d->cancelled, &d->running})
        while (auto* b = static_cast<FrmpBox*>(KxRemHead(l)))
            frmpFreeBox(b);
    for (FrmpSlot& s : d->slots)
        s.current = nullptr;
}

void frmpFormatBoxName(const char* pattern, int32_t k, int32_t j, char* out, size_t size) {
    // Only two integer placeholders are taken from the pattern; every other '%' is plain text.
    std::string text;
    int32_t used = 0;
    for (const char* p = pattern ? pattern : ""; *p; p++) {
        if (p[0] == '%' && p[1] == 'd' && used < 2) {
            text += std::to_string(used == 0 ? k : j);
            used++;
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            text += '%';
            p++;
        } else {
            text += *p;
        }
    }
    std::snprintf(out, size, "%s", text.c_str());
}

int64_t frmpAddBox(FrmpData* d, int64_t id, void* outputTemplate, KxTagItem* tags) {
    auto* b = static_cast<FrmpBox*>(KxAllocMem(sizeof(FrmpBox), KxMEMF_CLEAR));
    if (!b) return 0;
    b->id = int32_t(id);
    b->outputTemplate = outputTemplate;
    b->width = int32_t(KxTagVal(tags, KxFRA_XResol, 0));
    b->height = int32_t(KxTagVal(tags, KxFRA_YResol, 0));
    const uint32_t regionTags[4] = {KxFRA_BoxX, KxFRA_BoxY, KxFRA_BoxWidth, KxFRA_BoxHeight};
    for (int i = 0; i < 4; i++)
        if (auto* v = reinterpret_cast<const double*>(KxTagVal(tags, regionTags[i], 0))) b->region[i] = *v;
    b->offsetX = int32_t(KxTagVal(tags, KxOUTPA_OffsetX, 0));
    b->offsetY = int32_t(KxTagVal(tags, KxOUTPA_OffsetY, 0));
    b->pixelWidth = int32_t(KxTagVal(tags, KxOUTPA_Width, 0));
    b->pixelHeight = int32_t(KxTagVal(tags, KxOUTPA_Height, 0));
    if (auto* path = reinterpret_cast<const char*>(KxTagVal(tags, KxOUTPA_Path, 0))) {
        b->path = KxStrDup(path);
        if (!b->path) {
            KxFreeMem(b);
            return 0;
        }
    }
    int32_t queued = d->boxTotal;
    int32_t cx = d->cxUsed > 0 ? d->cxUsed : 1;
    switch (d->boxOrder) {
    case 0: KxAddTail(&d->waiting, b); break;
    case 1:
        if ((b->id / cx) % 2 == queued % 2)
            KxAddHead(&d->waiting, b);
        else
            KxAddTail(&d->waiting, b);
        break;
    case 2: {
        double p = (1 - std::fabs(b->region[0])) * (1 - std::fabs(b->region[1])) * 255;
        int32_t pri = std::isfinite(p) ? int32_t(p) : 0;
        b->node.pri = uint8_t(pri < 0 ? 0 : pri > 255 ? 255 : pri);
        KxAddPri(&d->waiting, b);
        break;
    }
    default: KxAddHead(&d->waiting, b); break;
    }
    d->boxTotal++;
    return 1;
}

int64_t frmpAutoBoxCount(int32_t* across, int32_t* down, KxTagItem* tags) {
    int32_t W = int32_t(KxTagVal(tags, KxFRA_XResol, 400)), H = int32_t(KxTagVal(tags, KxFRA_YResol, 400));
    int32_t t = int32_t(KxTagVal(tags, KxFRMPA_LocalThreads, 0));
    auto* servers = reinterpret_cast<KxList*>(KxTagVal(tags, KxFRMPA_ServerList, 0));
    int32_t n = servers ? KxNodeCount(servers) : 0;
    if (t < 0) t = 0;
    int32_t b = t + n;
    if (b <= 0) b = 1;
    double a = W != 0 ? double(H) / double(W) : 1.0;
    double f = double(W > H ? W : H) * 0.0078125;
    int32_t target;
    if (f > b) {
        int32_t c = int32_t(std::ceil(f / b));
        target = c <= 4 ? c * b : b * (int32_t(std::floor(std::sqrt(double(c)))) + 3);
    } else {
        target = 2 * f >= b ? b : int32_t(std::ceil(std::sqrt(double(b))));
    }
    int32_t cx, cy;
    if (W < H) {
        cy = target;
        cx = a != 0 ? int32_t(target / a) : target;
    } else {
        cx = target;
        cy = int32_t(target * a);
    }
    if (cx < 1) cx = 1;
    if (cy < 1) cy = 1;
    while (int64_t(cx) * cy < b) {
        cx++;
        if (int64_t(cx) * cy >= b) break;
        cy++;
    }
    if (across) *across = cx;
    if (down) *down = cy;
    return 1;
}

int32_t frmpBoxSize(int32_t total, int32_t* count, int32_t step, int32_t minimum, int32_t* rowSize) {
    int32_t c = *count < 1 ? 1 : (*count > frmpMaxBoxCount ? frmpMaxBoxCount : *count);
    if (step < 1) step = 1;
    if (total < 1) {
        *count = 1;
        if (rowSize) *rowSize = total;
        return total;
    }
    int32_t n = total / c;
    int32_t w;
    if (n > step) {
        w = (n + step - 1) / step * step;
        while (w < minimum)
            w += step;
    } else {
        w = n & ~1;
        if (w < minimum) w = minimum;
    }
    if (w > total) w = total;
    if (w < 1) w = 1;
    c = (total + w - 1) / w;
    bool merged = false;
    if (int64_t(w) * c - total > w / 2 && c > 1) {
        c--;
        merged = true;
    }
    *count = c;
    if (rowSize) *rowSize = merged ? total - (c - 1) * w : w;
    return w;
}

int64_t frmpBeginBoxes(void* obj, FrmpData* d) {
    d->boxesFinished = 0;
    while (void* out = KxRemHead(&d->outputs)) {
        void* given = out;
        bool held = false;
        for (int32_t i = 0; i < d->engineCount; i++) {
            FrmpSlot* s = &d->slots[i];
            if (i > 0) given = reinterpret_cast<void*>(KxSendMsgA3(given, KxRM_COPY, 0, 0, nullptr));
            if (!given) break;
            frmpSlotLock(s);
            int64_t taken = KxSendMsgA3(s->engine, KxFRM_REGISTEROUTPUT, 0, 0, given);
            frmpSlotUnlock(s);
            if (i == 0) held = taken != 0;
        }
        // The engines hold the output now; one no engine took stays registered here.
        if (held)
            KxSendMsgA3(out, KxRM_UNREF, 0, 0, nullptr);
        else {
            KxAddTail(&d->outputs, out);
            break;
        }
    }
    if (d->progress) {
        int32_t q = 0;
        for (KxNode* n = d->waiting.head; n && n->succ; n = n->succ)
            q++;
        if (q < 1) q = 1;
        d->boxesQueued = q;
        int32_t e = d->engineCount;
        if (e >= 2 && d->slots[0].reserved) e--;
        KxSendMsgA3(d->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(1000));
        double share = double(e) / q;
        if (share > 1) share = 1;
        if (share < 1e-10) share = 1e-10;
        KxSetAttrs(d->progress, KxPROGMA_Share, &share, KxTAG_END);
        FrmpSlot* s = &d->slots[frmpSingleSlot(d)];
        if (s->engine) KxSetAttrs(s->engine, KxFRA_ProgressIndicator, d->progress, KxTAG_END);
    }
    return frmpBoxWord(obj);
}

int64_t frmpEndBoxes(void* obj, FrmpData* d, bool withProgress) {
    for (int32_t i = 0; i < d->engineCount; i++)
        if (d->slots[i].busyBoxId && d->slots[i].engine)
            KxSendMsgA3(d->slots[i].engine, KxFRM_CANCEL, 0, 0, nullptr);
    for (int32_t i = 0; i < frmpMaxSlots; i++) {
        FrmpSlot* s = &d->slots[i];
        frmpSlotLock(s);
        if (s->boxOutput && s->engine) KxSendMsgA3(s->engine, KxFRM_UNREGISTEROUTPUT, 0, 0, s->boxOutput);
        s->boxOutput = nullptr;
        if (s->tempPath[0]) KxSendClassMsgA3(KxCLID_FILE, KxFCM_REMOVE, 0, 0, s->tempPath);
        s->tempPath[0] = 0;
        if (s->engine) {
            KxList* outputs = nullptr;
            KxGetAttrs(s->engine, KxFRA_OutputList, &outputs, KxTAG_END);
            while (outputs && outputs->head && outputs->head->succ) {
                void* out = outputs->head;
                if (i == 0) KxSendMsgA3(out, KxRM_REF, 0, 0, nullptr);
                if (!KxSendMsgA3(s->engine, KxFRM_UNREGISTEROUTPUT, 0, 0, out)) {
                    if (i == 0) KxSendMsgA3(out, KxRM_UNREF, 0, 0, nullptr);
                    break;
                }
                if (i == 0) {
                    KxSetAttrs(out, KxOUTPA_OffsetX, 0, KxOUTPA_OffsetY, 0, KxTAG_END);
                    KxAddTail(&d->outputs, out);
                }
            }
        }
        frmpSlotUnlock(s);
    }
    if (withProgress && d->progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
    return frmpBoxWord(obj);
}

int64_t frmpOutputOptimize(FrmpData* d, KxTagItem* tags) {
    void* out = d->optimizeOutput;
    auto* name = reinterpret_cast<const char*>(KxTagVal(tags, KxCHSETA_Name, 0));
    if (!out || !name || !KxSendMsgA3(out, KxOUTPM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(name))) {
        d->optimizeFlag = 0;
        return 0;
    }
    int32_t type = 0, sub = 0, norm = 0, sign = 0;
    KxGetAttrs(out, KxOUTPA_StorageType, &type, KxOUTPA_SubCount, &sub, KxOUTPA_NormValue, &norm,
               KxOUTPA_Signed, &sign, KxTAG_END);
    if (type != int32_t(KxTagVal(tags, KxDTYPEA_ChannelType, -1)) ||
        sub != int32_t(KxTagVal(tags, KxDTYPEA_SubCount, -1)) ||
        norm != int32_t(KxTagVal(tags, KxDTYPEA_NormValue, -1)) ||
        sign != int32_t(KxTagVal(tags, KxDTYPEA_Signed, -1)))
        d->optimizeFlag = 0;
    return d->optimizeFlag;
}

int64_t frmpBoxRender(void* obj, FrmpData* d, uint32_t method) {
    FrmpBoxRun run;
    KxNewList(&run.combined);
    KxNewList(&run.channels);
    if (d->progress) {
        KxSendMsgA3(d->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(100));
        double share = 0.95;
        KxSetAttrs(d->progress, KxPROGMA_Share, &share, KxTAG_END);
    }
    frmpEmptyBoxes(d);
    const int32_t W = d->xResol, H = d->yResol;
    // Outputs that cannot take boxes are filled from box files afterwards.
    for (KxNode* n = d->outputs.head; n && n->succ;) {
        KxNode* next = n->succ;
        int32_t boxes = 0;
        KxGetAttrs(n, KxOUTPA_BoxSupport, &boxes, KxTAG_END);
        if (!boxes) {
            KxRemove(n);
            KxAddHead(&run.combined, n);
        }
        n = next;
    }
    for (KxNode* n = d->outputs.head; n && n->succ; n = n->succ)
        KxSetAttrs(n, KxOUTPA_TotalWidth, W, KxOUTPA_TotalHeight, H, KxTAG_END);
    int32_t savedX = d->boxCountX, savedY = d->boxCountY;
    auto finish = [&](int64_t result) {
        frmpCleanup(obj, d, run, result == 0);
        d->boxCountX = savedX;
        d->boxCountY = savedY;
        d->cxUsed = 0;
        if (frmpLoad(d->cancel)) return int64_t(2);
        return result == 0 ? int64_t(0) : int64_t(1);
    };
    bool combine = run.combined.head && run.combined.head->succ;
    if (combine) {
        if (!KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_MAKERAYNODELIST, frmpBoxWord(&run.combined), 0,
                              &run.channels)) {
            frmpReport(800, "CollectOutputedChannels failed");
            return finish(0);
        }
        run.boxTemplate = KxObjectCreate(KxCLID_RAWFILESETTINGS, KxTAG_END);
        if (!run.boxTemplate) {
            frmpReport(810, "Create rawfilesettings failed");
            return finish(0);
        }
        KxSendMsgA3(run.boxTemplate, KxRM_REF, 0, 0, nullptr);
        if (!KxSendMsgA3(run.boxTemplate, KxRAWOSETM_INSERTCHANNELLIST, 0, 0, &run.channels)) {
            frmpReport(820, "insert channel failed");
            return finish(0);
        }
        if (!KxSendMsgA3(run.boxTemplate, KxOUTPM_CHANNELLISTIDENTITYBINDINGS, 0, 0, &run.channels)) {
            frmpReport(830, "bindings failed");
            return finish(0);
        }
    }
    int32_t minimum = 16;
    if (method == KxFRM_RENDERCAUSTICS || method == KxFRM_RENDERPHOTONMAP || method == KxFRM_TRACEBOXES) {
        d->boxCountY = 1;
        d->boxCountX = d->engineCount - (d->slots[0].reserved ? 1 : 0);
        if (d->boxCountX < 1) d->boxCountX = 1;
        minimum = 1;
    } else if (d->autoBoxCount) {
        KxTagItem tags[] = {{KxFRA_XResol, 0, W},
                            {KxFRA_YResol, 0, H},
                            {KxFRMPA_LocalThreads, 0, d->localThreads},
                            {KxFRMPA_ServerList, 0, frmpBoxWord(&d->servers)},
                            {KxTAG_END, 0, 0}};
        frmpAutoBoxCount(&d->boxCountX, &d->boxCountY, tags);
    }
    run.cx = d->boxCountX;
    run.cy = d->boxCountY;
    int32_t lastWidth = 0;
    run.w = frmpBoxSize(W, &run.cx, d->xStep, minimum, &lastWidth);
    run.h = frmpBoxSize(H, &run.cy, d->yStep, minimum, &run.rowHeight);
    d->cxUsed = run.cx;
    if (W < 1 || H < 1) return finish(0);
    if (combine) {
        run.strip = frmpMakeStrip(&run.channels, W, run.rowHeight, &run.stripSettings);
        if (!run.strip) return finish(0);
    }
    if (d->engineCount == 1) {
        run.callbacks = true;
        for (KxNode* n = d->outputCallbacks.head; n && n->succ; n = n->succ) {
            auto* r = reinterpret_cast<FrmpOutputCallback*>(n);
            KxSendMsgA3(d->slots[0].engine, KxFRM_REGISTEROUTPUTCALLBACK, frmpBoxWord(r->object), r->method,
                        KxArgWord(r->argument));
        }
    }
    d->boxTotal = 0;
    int32_t nextId = 1;
    const double* R = d->box;
    for (int32_t j = 0; j < run.cy; j++)
        for (int32_t k = 0; k < run.cx; k++) {
            int32_t x = k * run.w, y = j * run.h;
            int32_t bw = k == run.cx - 1 ? W - x : run.w, bh = j == run.cy - 1 ? H - y : run.h;
            double region[4] = {x * R[2] / W + R[0], y * R[3] / H + R[1], bw * R[2] / W, bh * R[3] / H};
            char path[frmpPathSize];
            frmpBoxPath(d, k, j, path);
            if (d->resume && combine && frmpFileExists(path)) {
                // A box file of another size or other channels is rendered anew.
                if (void* f = frmpOpenBoxFile(path, bw, bh, &run.channels, run.strip)) {
                    KxSendMsgA3(f, KxDTYPEM_END, 0, 0, nullptr);
                    KxObjectDelete(f);
                    continue;
                }
            }
            KxTagItem tags[] = {{KxFRA_XResol, 0, bw},
                                {KxFRA_YResol, 0, bh},
                                {KxFRA_BoxX, 0, frmpBoxWord(&region[0])},
                                {KxFRA_BoxY, 0, frmpBoxWord(&region[1])},
                                {KxFRA_BoxWidth, 0, frmpBoxWord(&region[2])},
                                {KxFRA_BoxHeight, 0, frmpBoxWord(&region[3])},
                                {KxOUTPA_OffsetX, 0, x},
                                {KxOUTPA_OffsetY, 0, y},
                                {KxOUTPA_Width, 0, bw},
                                {KxOUTPA_Height, 0, bh},
                                {KxOUTPA_Path, 0, frmpBoxWord(path)},
                                {KxTAG_END, 0, 0}};
            if (!KxSendMsgA3(obj, KxFRMPM_ADDBOX, nextId, frmpBoxWord(run.boxTemplate), tags))
                return finish(0);
            nextId++;
        }
    KxSendMsgA3(obj, KxFRMPM_BEGINBOXES, 0, 0, nullptr);
    int64_t result = KxSendMsgA3(obj, KxFRMPM_RENDERBOXES, 0, 0, KxArgWord(method));
    KxSendMsgA3(obj, KxFRMPM_ENDBOXES, 0, 0, nullptr);
    if (result && combine) result = frmpCombine(d, run);
    return finish(result);
}

} // namespace kxfrempint
