// kxfreng render pass: outputs, the chain of rendering systems, the stored post image, trace boxes.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kx/kxdtype.h"
#include "kx/kxoops.h"
#include "kx/kxoutrec.h"
#include "kx/kxshadeids.h"
#include "kxfrengint.h"

namespace kxfrengint {
namespace {

constexpr uint32_t rendOutputsChanged = 0x10000;

inline int64_t rendWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

bool rendInList(KxList* l, void* obj) {
    for (KxNode* n = l->head; n && n->succ; n = n->succ)
        if (n == obj) return true;
    return false;
}

int64_t rendRegisterOutput(void* engine, FrengData* d, void* output) {
    if (!output) return 0;
    if (rendInList(&d->outputs, output)) return rendWord(engine);
    d->changeFlags |= rendOutputsChanged;
    KxSendMsgA3(output, KxRM_REF, 0, 0, nullptr);
    KxAddTail(&d->outputs, output);
    return rendWord(engine);
}

int64_t rendUnregisterOutput(void* engine, FrengData* d, void* output) {
    if (!output || !rendInList(&d->outputs, output)) return 0;
    d->changeFlags |= rendOutputsChanged;
    KxRemove(output);
    KxSendMsgA3(output, KxRM_UNREF, 0, 0, nullptr);
    return rendWord(engine);
}

int64_t rendBeginOutput(void* engine, FrengData* d, uint32_t clid, KxMsgArgs tags) {
    void* output = KxObjectCreateA(clid, static_cast<KxTagItem*>(tags));
    if (!output) return 0;
    if (!KxSendMsgA3(output, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, nullptr)) {
        KxObjectDelete(output);
        return 0;
    }
    return rendRegisterOutput(engine, d, output);
}

int64_t rendClearOutput(void* engine, FrengData* d) {
    while (void* out = KxRemHead(&d->outputs))
        KxSendMsgA3(out, KxRM_UNREF, 0, 0, nullptr);
    d->changeFlags |= rendOutputsChanged;
    return rendWord(engine);
}

int64_t rendRegisterOutputChannel(void* engine, FrengData* d, const char* name) {
    if (!name) return 0;
    if (KxFindName(&d->outputChannelNames, name)) return rendWord(engine);
    auto* n = static_cast<KxNode*>(KxAllocMem(sizeof(KxNode) + std::strlen(name) + 1, KxMEMF_CLEAR));
    if (!n) return 0;
    char* copy = reinterpret_cast<char*>(n + 1);
    std::memcpy(copy, name, std::strlen(name) + 1);
    n->name = copy;
    KxAddTail(&d->outputChannelNames, n);
    return rendWord(engine);
}

// ---- progress ----

void rendProgressText(FrengData* d, const char* text) {
    if (d->progress) KxSetAttrs(d->progress, KxPROGMA_Text, text, KxTAG_END);
}

void rendProgressShare(FrengData* d, double share) {
    if (d->progress) KxSetAttrs(d->progress, KxPROGMA_Share, &share, KxTAG_END);
}

double rendProgressFraction(FrengData* d) {
    double w = 0;
    if (d->progress) KxGetAttrs(d->progress, KxPROGINDA_LevelProgress, &w, KxTAG_END);
    return w;
}

bool rendProgressCancelled(FrengData* d, double fraction) {
    return d->progress && KxSendMsgA3(d->progress, KxPROGM_SETFRACTION, 0, 0, &fraction) != 0;
}

// ---- stored image ----

void rendCopyPostImage(FrengData* d, KxList* outputs) {
    if (!outputs) return;
    char error[32] = {};
    void* loader = KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, d->postImage, KxILA_Mode, 0, KxRA_Error, error,
                                  KxTAG_END);
    if (!loader) return;
    KxSendMsgA3(loader, KxRM_REF, 0, 0, nullptr);
    int32_t ox = (d->extXResol - d->xResol) >> 1, oy = (d->extYResol - d->yResol) >> 1;
    for (KxNode* n = outputs->head; n && n->succ; n = n->succ)
        KxSetAttrs(n, KxOUTPA_OffsetX, ox, KxOUTPA_OffsetY, oy, KxTAG_END);
    rendProgressText(d, frengText(FrengCopyBckBuffer));
    KxTagItem tags[] = {{KxORIMA_Progress, 0, rendWord(d->progress)},
                        {KxORIMA_RaySample, 0, rendWord(d->raySample)},
                        {KxTAG_END, 0, 0}};
    KxSendClassMsgA3(KxCLID_RAWIMAGESETTINGS, KxORIMCM_MULTIASSIGN, rendWord(loader), rendWord(outputs), tags);
    for (KxNode* n = outputs->head; n && n->succ; n = n->succ)
        KxSetAttrs(n, KxOUTPA_OffsetX, 0, KxOUTPA_OffsetY, 0, KxTAG_END);
    KxSendMsgA3(loader, KxRM_UNREF, 0, 0, nullptr);
    rendProgressText(d, nullptr);
}

// The stored image into one output object, through a list of its own.
void rendCopyPostImageInto(FrengData* d, void* output) {
    KxList single;
    KxNewList(&single);
    KxAddTail(&single, output);
    rendCopyPostImage(d, &single);
    KxRemove(output);
}

// Takes back every output a system holds.
void rendTakeBack(FrengData* d, void* sys) {
    while (void* out = reinterpret_cast<void*>(KxSendMsgA3(sys, KxREM_UNREGISTERFIRST, 0, 0, nullptr))) {
        if (out == reinterpret_cast<void*>(1)) break; // a system without outputs answers the neutral 1
        KxAddTail(&d->outputs, out);
    }
}

void rendReportSystemError(void* sys) {
    const char* text = nullptr;
    KxGetAttrs(sys, KxREA_ErrorMsg, &text, KxTAG_END);
    if (!text) return;
    KxErrPos("kxfreng", 3100);
    Kx_Error("%s", text);
}

KxNode* rendNextActive(KxNode* from) {
    for (KxNode* n = from->succ; n && n->succ; n = n->succ) {
        int32_t active = 0;
        KxGetAttrs(n, KxREA_IsActive, &active, KxTAG_END);
        if (active) return n;
    }
    return nullptr;
}

void* rendInputOf(KxNode* sys) {
    void* input = nullptr;
    if (sys) KxGetAttrs(sys, KxREA_RenderInput, &input, KxTAG_END);
    return input;
}

// ---- render pass ----

// Hands the outputs meant for G to it, directly or through one scaler. False when the scaler fails.
bool rendGiveOutputs(FrengData* d, KxNode* g, bool last, void** scaler) {
    int32_t gx = 0, gy = 0;
    double hs = 1, vs = 1;
    KxGetAttrs(g, KxREA_XResol, &gx, KxREA_YResol, &gy, KxREA_HorizontalScaling, &hs, KxREA_VerticalScaling, &vs,
               KxTAG_END);
    int32_t w = int32_t(std::floor(gx * hs + 0.5)), h = int32_t(std::floor(gy * vs + 0.5));
    bool direct = std::abs(w - d->extXResol) < 2 && std::abs(h - d->extYResol) < 2;
    KxList taken;
    KxNewList(&taken);
    for (KxNode* n = d->outputs.head; n && n->succ;) {
        KxNode* next = n->succ;
        int32_t final = 0;
        KxGetAttrs(n, KxOUTPA_IsFinal, &final, KxTAG_END);
        if (last || !final) {
            KxRemove(n);
            KxAddTail(&taken, n);
        }
        n = next;
    }
    while (void* out = KxRemHead(&taken)) {
        if (direct) {
            KxSendMsgA3(g, KxREM_ADDOUTPUT, 0, 0, out);
            continue;
        }
        if (!*scaler) {
            double ws = w ? double(d->extXResol) / w : 1.0, hsc = h ? double(d->extYResol) / h : 1.0;
            *scaler = KxObjectCreate(KxCLID_OUTPUTSCALER, KxOUTSCLA_WScale, &ws, KxOUTSCLA_HScale, &hsc, KxTAG_END);
            if (!*scaler) {
                KxAddTail(&d->outputs, out);
                while (void* rest = KxRemHead(&taken))
                    KxAddTail(&d->outputs, rest);
                return false;
            }
            KxSendMsgA3(*scaler, KxRM_REF, 0, 0, nullptr);
            KxSendMsgA3(g, KxREM_ADDOUTPUT, 0, 0, *scaler);
        }
        KxSendMsgA3(*scaler, KxOUTSCLM_INSERT, 0, 0, out);
    }
    return true;
}

bool rendPrePass(FrengData* d, int64_t* r) {
    bool changed = false;
    for (KxNode* n = d->systems.head; n && n->succ && n != d->rayTracer; n = n->succ) {
        int32_t c = 0;
        KxGetAttrs(n, KxREA_IsChanged, &c, KxTAG_END);
        if (c) changed = true;
    }
    if (!changed) return true;
    rendProgressShare(d, 0.05);
    rendProgressText(d, "");
    KxNewList(&d->prePass);
    for (KxNode* n = d->systems.head; n && n->succ && n != d->rayTracer; n = n->succ) {
        int64_t a = KxSendMsgA3(n, KxREM_RENDER, 0, 0, &d->prePass);
        if (a != 1) {
            if (a == 0) rendReportSystemError(n);
            *r = a;
            return false;
        }
    }
    return true;
}

bool rendOutputChannels(FrengData* d) {
    KxSendMsgA3(d->rayTracer, KxRTM_BEGINOUTPUTCHANNELS, 0, 0, nullptr);
    KxList list;
    KxNewList(&list);
    if (!KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_MAKERAYNODELIST, rendWord(&d->outputs), 0, &list)) return false;
    // Channel records: a node whose name is the channel name (a kernel string).
    while (KxNode* rec = static_cast<KxNode*>(KxRemHead(&list))) {
        if (rec->name) {
            KxSendMsgA3(d->rayTracer, KxRTM_ADDOUTPUTCHANNEL, 0, 0, rec->name);
            KxStrFree(rec->name);
        }
        KxFreeMem(rec);
    }
    for (KxNode* n = static_cast<KxNode*>(d->rayTracer)->succ; n && n->succ; n = n->succ)
        KxSendMsgA3(n, KxREM_ENUMNEEDEDCHANNELS, rendWord(d->rayTracer), 0, KxArgWord(KxRTM_ADDOUTPUTCHANNEL));
    return true;
}

int64_t rendPass(void* engine, FrengData* d, bool post) {
    if (!d->rayTracer) return 0;
    if (d->xResol == 0 || d->yResol == 0) return 1;
    frengHierarchyCheck(d);
    if (d->progress) {
        KxSendMsgA3(d->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(100));
        rendProgressText(d, frengText(FrengPreprocessing));
    }
    frengResetStacks(d);
    int64_t r = 1;
    bool prePassChanged = false;
    auto* tracer = static_cast<KxNode*>(d->rayTracer);
    do {
        if (!frengUpdate(engine, d, true, false)) {
            r = 0;
            break;
        }
        int32_t cx = (d->extXResol - d->xResol) >> 1, cy = (d->extYResol - d->yResol) >> 1;
        for (KxNode* n = d->outputs.head; n && n->succ; n = n->succ)
            KxSetAttrs(n, KxOUTPA_Width, d->xResol, KxOUTPA_Height, d->yResol, KxOUTPA_ClipX, cx, KxOUTPA_ClipY, cy,
                       KxTAG_END);
        if (rendProgressCancelled(d, 0.05)) {
            d->cancel = 1;
            break;
        }
        if (!post) {
            for (KxNode* n = d->systems.head; n && n->succ && n != tracer; n = n->succ) {
                int32_t c = 0;
                KxGetAttrs(n, KxREA_IsChanged, &c, KxTAG_END);
                if (c) prePassChanged = true;
            }
            if (!rendPrePass(d, &r)) break;
            if (d->cancel) break;
            if (!rendOutputChannels(d)) {
                r = 0;
                break;
            }
        }
        int32_t active = 0;
        for (KxNode* n = tracer->succ; n && n->succ; n = n->succ) {
            int32_t a = 0;
            KxGetAttrs(n, KxREA_IsActive, &a, KxTAG_END);
            if (a) active++;
        }
        double w = rendProgressFraction(d);
        for (KxNode* g = tracer; g;) {
            KxNode* next = rendNextActive(g);
            void* input = rendInputOf(next);
            if (input) KxSendMsgA3(g, KxREM_ADDOUTPUT, 0, 0, input);
            void* scaler = nullptr;
            if (!rendGiveOutputs(d, g, next == nullptr, &scaler)) {
                r = 0;
            } else {
                bool useStored = false;
                if (g == tracer) {
                    if (post) {
                        useStored = true;
                    } else if (!prePassChanged && d->postImage[0]) {
                        int32_t c = 1;
                        KxGetAttrs(g, KxREA_IsChanged, &c, KxTAG_END);
                        useStored = c == 0 && KxSendMsgA3(g, KxRTM_OUTPUTCHANNELSCHANGED, 0, 0, nullptr) == 0;
                    }
                }
                if (useStored) {
                    double share = (next ? 0.5 : 1.0) - w;
                    if (next && share < 1e-8) share = 1e-8;
                    rendProgressShare(d, share);
                    if (d->postImage[0]) {
                        if (input) {
                            KxSendMsgA3(g, KxREM_REMOVEOUTPUT, 0, 0, input);
                            rendCopyPostImageInto(d, input);
                        } else if (post) {
                            rendTakeBack(d, g);
                            rendCopyPostImage(d, &d->outputs);
                        }
                    }
                } else {
                    if (g == tracer) rendProgressShare(d, (next ? 0.85 : 1.0) - w);
                    r = KxSendMsgA3(g, KxREM_RENDER, 0, 0, &d->prePass);
                    if (r == 0) rendReportSystemError(g);
                }
                if (g == tracer && r == 1 && d->progress && active != 0) {
                    w = rendProgressFraction(d);
                    rendProgressShare(d, (1 - w) / active);
                }
            }
            if (input) KxSendMsgA3(g, KxREM_REMOVEOUTPUT, 0, 0, input);
            if (scaler) {
                KxSendMsgA3(g, KxREM_REMOVEOUTPUT, 0, 0, scaler);
                while (void* out = reinterpret_cast<void*>(KxSendMsgA3(scaler, KxOUTSCLM_REMOVEFIRST, 0, 0, nullptr)))
                    KxAddTail(&d->outputs, out);
                KxSendMsgA3(scaler, KxRM_UNREF, 0, 0, nullptr);
            }
            rendTakeBack(d, g);
            if (d->cancel || r != 1) break;
            g = next;
        }
    } while (false);
    for (KxNode* n = d->systems.head; n && n->succ; n = n->succ)
        KxSendMsgA3(n, KxREM_CLEANUP, 0, 0, nullptr);
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
    if (d->cancel || r == 2) return 2;
    return r == 1 ? 1 : 0;
}

int64_t rendTraceBoxes(void* engine, FrengData* d) {
    if (!d->rayTracer) return 0;
    if (d->xResol == 0 || d->yResol == 0) return 1;
    frengHierarchyCheck(d);
    if (d->progress) {
        KxSendMsgA3(d->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(100));
        rendProgressText(d, frengText(FrengPreprocessing));
    }
    frengResetStacks(d);
    int64_t r = 0;
    if (frengUpdate(engine, d, false, false)) {
        if (rendProgressCancelled(d, 0.05)) {
            d->cancel = 1;
        } else {
            rendProgressShare(d, 0.95);
            r = KxSendMsgA3(d->rayTracer, KxRTM_TRACEBOXES, 0, 0, d->traceBoxesTable);
            if (r == 0) rendReportSystemError(static_cast<KxNode*>(d->rayTracer));
        }
    }
    KxSendMsgA3(d->rayTracer, KxREM_CLEANUP, 0, 0, nullptr);
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
    if (d->cancel || r == 2) return 2;
    return r == 1 ? 1 : 0;
}
} // namespace

// Tells the receiver every channel of the post effect's main output settings.
int64_t rendEnumPostChannels(void* engine, FrengData* d, void* receiver, uint32_t method) {
    if (!d->postProcessing) return 1;
    if (d->changeFlags && !frengUpdate(engine, d, true, false)) return 0;
    void* buffer = nullptr;
    void* settings = nullptr;
    KxList* channels = nullptr;
    KxGetAttrs(d->postProcessing, KxPOSPROA_MainBuffer, &buffer, KxTAG_END);
    if (buffer) KxGetAttrs(buffer, KxPIMGA_Output, &settings, KxTAG_END);
    if (settings) KxGetAttrs(settings, KxRAWOSETA_ChannelList, &channels, KxTAG_END);
    if (!channels || !receiver) return 1;
    for (KxNode* n = channels->head; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxRawChannelEntry*>(n);
        KxTagItem tags[] = {{KxOUTPA_StorageType, 0, c->storageType},
                            {KxOUTPA_NormValue, 0, c->normValue},
                            {KxOUTPA_Signed, 0, c->isSigned},
                            {KxTAG_END, 0, 0}};
        if (!KxSendMsgA3(receiver, method, reinterpret_cast<intptr_t>(n->name), c->clid, tags)) return 0;
    }
    return 1;
}

int64_t frengRenderMessage(void* obj, FrengData* d, uint32_t method, int64_t p1, KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxFRM_REGISTEROUTPUT: return rendRegisterOutput(obj, d, args);
    case KxFRM_UNREGISTEROUTPUT: return rendUnregisterOutput(obj, d, args);
    case KxFRM_BEGINOUTPUT: return rendBeginOutput(obj, d, uint32_t(p1), args);
    case KxFRM_CLEAROUTPUT: return rendClearOutput(obj, d);
    case KxFRM_REGISTEROUTPUTCHANNEL: return rendRegisterOutputChannel(obj, d, static_cast<const char*>(args));
    case KxFRM_RENDER: return rendPass(obj, d, false);
    case KxFRM_POSTPROCESS: return rendPass(obj, d, true);
    case KxFRM_TRACEBOXES: return rendTraceBoxes(obj, d);
    case KxFRM_ENUMPOSTCHANNELS:
        return rendEnumPostChannels(obj, d, reinterpret_cast<void*>(p1), uint32_t(reinterpret_cast<intptr_t>(args)));
    default: *handled = false; return 0;
    }
}
} // namespace kxfrengint
