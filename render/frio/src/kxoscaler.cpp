// kxoscaler: an output between the renderer and outputs of another size; scales each row into them.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxdtype.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxoutrec.h"

namespace {

constexpr int32_t osclMaxComps = 3; // the row buffer holds 3 doubles per pixel

struct OsclChannel {
    char* name;
    double* line; // the channel's row in the line image
    uint32_t clid;
    int32_t index; // ray-sample channel index
    int32_t comps;
};

struct OsclData {
    KxList children;
    void* lineOutput;
    void* lineImage;
    double* rowBuffer;
    int32_t rowCapacity;
    double wScale, hScale;
    int32_t srcWidth, srcHeight;
    int32_t lineWidth;
    int32_t extendWidth, extendHeight;
    int32_t rowsSummed;
    int32_t hMode, vMode; // 0 copy, 1 enlarge, 2 reduce
    int32_t channelCount;
    OsclChannel* channels;
};

KxClass* osclClass = nullptr;
int32_t osclNameCounter = 0;

inline OsclData* osclDataOf(void* obj) {
    return static_cast<OsclData*>(KxInstData(osclClass, obj));
}

inline KxObjectHeader* osclFirst(OsclData* d) {
    auto* o = reinterpret_cast<KxObjectHeader*>(d->children.head);
    return o && o->succ ? o : nullptr;
}

inline KxObjectHeader* osclNext(KxObjectHeader* o) {
    return o->succ && o->succ->succ ? o->succ : nullptr;
}

// A factor must be a finite number above 0: anything else gives sizes of 0 or less and divisions by 0.
bool osclFactorOk(double f, const char* what) {
    if (std::isfinite(f) && f > 0) return true;
    KxErrPos("kxoscaler", 70);
    Kx_Error("kxoscaler: %s %g refused (a scale factor is a finite number above 0)", what, f);
    return false;
}

void osclFreeChannels(OsclData* d) {
    for (int32_t i = 0; d->channels && i < d->channelCount; i++)
        KxStrFree(d->channels[i].name);
    KxFreeMem(d->channels);
    d->channels = nullptr;
    d->channelCount = 0;
}

void osclFreeLine(OsclData* d) {
    osclFreeChannels(d);
    if (d->lineOutput) {
        KxSendMsgA3(d->lineOutput, KxOUTPM_END, 0, 0, nullptr);
        KxObjectDelete(d->lineOutput);
    }
    d->lineOutput = nullptr;
    d->lineImage = nullptr;
}

void osclSetChildren(OsclData* d, uint32_t tag, int64_t value) {
    for (KxObjectHeader* c = osclFirst(d); c; c = osclNext(c))
        KxSetAttrs(c, tag, value, KxTAG_END);
}

int32_t osclScaledSize(int32_t n, double s, int32_t* extend) {
    auto e = int32_t(std::floor(double(n) * s));
    if (s <= 0 || s >= 1) return e;
    if (int64_t(std::floor(double(e) / s)) < n) {
        *extend = 1;
        return e + 1;
    }
    *extend = 0;
    return e;
}

// Stores one tag of the scaler; false when it is not one of the scaler's own.
bool osclSetOne(OsclData* d, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxOUTSCLA_WScale:
    case KxOUTSCLA_HScale: {
        auto* f = reinterpret_cast<const double*>(v);
        if (f && osclFactorOk(*f, item->tag == KxOUTSCLA_WScale ? "WScale" : "HScale"))
            (item->tag == KxOUTSCLA_WScale ? d->wScale : d->hScale) = *f;
        return true;
    }
    case KxOUTPA_Width:
    case KxOUTPA_TotalWidth:
        d->srcWidth = int32_t(v);
        osclSetChildren(d, item->tag, osclScaledSize(int32_t(v), d->wScale, &d->extendWidth));
        return true;
    case KxOUTPA_Height:
    case KxOUTPA_TotalHeight:
        d->srcHeight = int32_t(v);
        osclSetChildren(d, item->tag, osclScaledSize(int32_t(v), d->hScale, &d->extendHeight));
        return true;
    case KxOUTPA_OffsetX:
    case KxOUTPA_ClipX:
    case KxOUTPA_BaseX: osclSetChildren(d, item->tag, int64_t(double(int32_t(v)) * d->wScale)); return true;
    case KxOUTPA_OffsetY:
    case KxOUTPA_ClipY:
    case KxOUTPA_BaseY:
        osclSetChildren(d, item->tag, int64_t(std::floor(double(int32_t(v)) * d->hScale + 0.5)));
        return true;
    case KxOUTPA_Path:
    case KxOUTPA_BoxSupport:
    case KxOUTPA_OutputObject:
    case KxOUTPA_Extension:
    case KxOUTPA_Command:
    case KxOUTPA_LanguageId:
    case KxOUTPA_IsFinal:
    case KxOUTPA_Progress:
    case KxOUTPA_Direction:
    case KxOUTPA_DontCopy:
    case KxOUTPA_KeepOutputObject: osclSetChildren(d, item->tag, v); return true;
    default: return false;
    }
}

bool osclGetOne(OsclData* d, const KxTagItem* item) {
    auto* a = reinterpret_cast<int32_t*>(item->value);
    KxObjectHeader* first = osclFirst(d);
    switch (item->tag) {
    case KxOUTSCLA_WScale:
    case KxOUTSCLA_HScale:
        if (a) *reinterpret_cast<double*>(a) = item->tag == KxOUTSCLA_WScale ? d->wScale : d->hScale;
        return true;
    case KxOUTPA_Width:
    case KxOUTPA_TotalWidth:
    case KxOUTPA_Height:
    case KxOUTPA_TotalHeight:
    case KxOUTPA_OffsetX:
    case KxOUTPA_ClipX:
    case KxOUTPA_BaseX:
    case KxOUTPA_OffsetY:
    case KxOUTPA_ClipY:
    case KxOUTPA_BaseY: {
        if (!first || !a) return true;
        int32_t v = 0;
        KxGetAttrs(first, item->tag, &v, KxTAG_END);
        bool horizontal = item->tag == KxOUTPA_Width || item->tag == KxOUTPA_TotalWidth ||
                          item->tag == KxOUTPA_OffsetX || item->tag == KxOUTPA_ClipX ||
                          item->tag == KxOUTPA_BaseX;
        bool size = item->tag == KxOUTPA_Width || item->tag == KxOUTPA_TotalWidth ||
                    item->tag == KxOUTPA_Height || item->tag == KxOUTPA_TotalHeight;
        double s = horizontal ? d->wScale : d->hScale;
        *a = size ? int32_t(std::floor(double(v) / s + 0.5)) : int32_t(double(v) / s);
        return true;
    }
    case KxOUTPA_Path:
    case KxOUTPA_BoxSupport:
    case KxOUTPA_OutputObject:
    case KxOUTPA_Extension:
    case KxOUTPA_Command:
    case KxOUTPA_LanguageId:
    case KxOUTPA_IsFinal:
    case KxOUTPA_Direction:
    case KxOUTPA_DontCopy:
    case KxOUTPA_KeepOutputObject:
        if (first) KxGetAttrs(first, item->tag, item->value, KxTAG_END);
        return true;
    default: return false;
    }
}

// ---- methods ----

int64_t osclCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[32];
    snprintf(name, sizeof(name), "Scaler%d", osclNameCounter++);
    KxTagItem tags[] = {{KxTagFind(KxRA_Name, static_cast<KxTagItem*>(args)) ? KxTAG_IGNORE : KxRA_Name, 0,
                         reinterpret_cast<intptr_t>(name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    OsclData* d = osclDataOf(created);
    d->wScale = d->hScale = 1.0;
    KxNewList(&d->children);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        osclSetOne(d, item);
    KxInheritA3(cl, created, KxMM_CHANGED, 0, 0, args);
    return reinterpret_cast<intptr_t>(created);
}

int64_t osclSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    OsclData* d = osclDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? osclSetOne(d, item) : osclGetOne(d, item);
        if (own) {
            result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    if (method == KxRM_SET) KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    return result;
}

int64_t osclDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    OsclData* d = osclDataOf(obj);
    osclFreeLine(d);
    KxFreeMem(d->rowBuffer);
    d->rowBuffer = nullptr;
    while (void* c = KxRemHead(&d->children))
        KxSendMsgA3(c, KxRM_UNREF, 0, 0, nullptr);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t osclCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    OsclData* s = osclDataOf(obj);
    OsclData* d = osclDataOf(copy);
    KxNewList(&d->children);
    d->lineOutput = d->lineImage = nullptr;
    d->rowBuffer = nullptr;
    d->rowCapacity = 0;
    d->channels = nullptr;
    d->channelCount = 0;
    for (KxObjectHeader* c = osclFirst(s); c; c = osclNext(c)) {
        void* child = reinterpret_cast<void*>(KxSendMsgA3(c, KxRM_COPY, p1, p2, args));
        if (!child) continue;
        KxAddTail(&d->children, child);
        KxSendMsgA3(child, KxRM_REF, 0, 0, nullptr);
    }
    return reinterpret_cast<intptr_t>(copy);
}

int64_t osclRecord(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f || !KxInheritA3(cl, obj, method, 0, 0, args)) return 0;
    OsclData* d = osclDataOf(obj);
    if (method == KxRM_WRITE)
        return KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &d->wScale) &&
                       KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &d->hScale)
                   ? 1
                   : 0;
    double w = 0, h = 0;
    if (!KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &w) || !KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &h)) return 0;
    if (!osclFactorOk(w, "stored WScale") || !osclFactorOk(h, "stored HScale")) return 0;
    d->wScale = w;
    d->hScale = h;
    return 1;
}

int32_t osclMode(double* s) {
    if (*s > 1.00000001) return 1;
    if (*s < 0.99999999) return 2;
    *s = 1.0;
    return 0;
}

int64_t osclBegin(void* obj, OsclData* d, KxMsgArgs args) {
    osclFreeLine(d);
    KxObjectHeader* first = osclFirst(d);
    if (!first) return 1;
    if (!osclFactorOk(d->wScale, "WScale") || !osclFactorOk(d->hScale, "HScale")) return 0;
    int32_t widest = 0;
    for (KxObjectHeader* c = first; c; c = osclNext(c)) {
        int32_t w = 0, clip = 0;
        KxGetAttrs(c, KxOUTPA_Width, &w, KxOUTPA_ClipX, &clip, KxTAG_END);
        if (w + clip > widest) widest = w + clip;
    }
    if (d->extendWidth)
        widest -= 1;
    else
        d->srcWidth = int32_t(std::floor(double(widest) / d->wScale));
    if (widest < 1) KX_FAIL("kxoscaler", 270, 0, "kxoscaler: outputs %d pixels wide", widest);
    d->lineWidth = widest;
    d->hMode = osclMode(&d->wScale);
    d->vMode = osclMode(&d->hScale);
    d->rowsSummed = 0;
    d->lineOutput =
        KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, widest + 2, KxOUTPA_Height, 1, KxTAG_END);
    if (!d->lineOutput) return 0;
    KxList nodes;
    KxNewList(&nodes);
    if (!KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_COLLECTRAYNODELIST,
                          reinterpret_cast<intptr_t>(&d->children), 0, &nodes)) {
        KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FREERAYNODELIST, 0, 0, &nodes);
        return 0;
    }
    bool ok = true;
    int32_t count = KxNodeCount(&nodes);
    if (count > 0) {
        d->channels =
            static_cast<OsclChannel*>(KxAllocMem(sizeof(OsclChannel) * uint64_t(count), KxMEMF_CLEAR));
        ok = d->channels != nullptr;
        for (auto* n = reinterpret_cast<KxRayNode*>(nodes.head); ok && n->node.succ;
             n = reinterpret_cast<KxRayNode*>(n->node.succ)) {
            OsclChannel* c = &d->channels[d->channelCount++];
            KxGetClassAttrs(n->clid, KxCHCA_SubCount, &c->comps, KxTAG_END);
            if (c->comps < 1 || c->comps > osclMaxComps) {
                KxErrPos("kxoscaler", 292);
                Kx_Error("kxoscaler: channel %s with %d components", n->node.name, c->comps);
                ok = false;
                break;
            }
            c->name = KxStrDup(n->node.name);
            c->clid = n->clid;
            c->index = args ? int32_t(KxSendMsgA3(args, KxRAYSMPM_NAMETOINDEX, 0, 0, n->node.name))
                            : int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0,
                                                       KxArgWord(n->clid)));
            n->storageType = KxTID_FLOAT;
            n->normValue = 1;
            ok = c->name != nullptr;
        }
        ok = ok && KxSendMsgA3(d->lineOutput, KxRAWOSETM_INSERTCHANNELLIST, 0, 0, &nodes) &&
             KxSendMsgA3(d->lineOutput, KxOUTPM_CHANNELLISTIDENTITYBINDINGS, 0, 0, &nodes);
    }
    KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FREERAYNODELIST, 0, 0, &nodes);
    if (!ok) return 0;
    if (!KxSendMsgA3(d->lineOutput, KxOUTPM_BEGIN, 0, 0, args)) return 0;
    KxGetAttrs(d->lineOutput, KxOUTPA_OutputObject, &d->lineImage, KxTAG_END);
    if (!d->lineImage) return 0;
    for (int32_t i = 0; i < d->channelCount; i++) {
        OsclChannel* c = &d->channels[i];
        if (!KxSendMsgA3(d->lineImage, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, c->name)) return 0;
        KxGetAttrs(d->lineImage, KxDTYPEA_Data, &c->line, KxTAG_END);
        if (!c->line) return 0;
    }
    for (KxObjectHeader* c = first; c; c = osclNext(c))
        if (!KxSendMsgA3(c, KxOUTPM_BEGIN, 0, 0, args)) return 0;
    return 1;
}

int64_t osclEnd(OsclData* d) {
    osclFreeLine(d);
    KxFreeMem(d->rowBuffer);
    d->rowBuffer = nullptr;
    d->rowCapacity = 0;
    for (KxObjectHeader* c = osclFirst(d); c; c = osclNext(c))
        KxSendMsgA3(c, KxOUTPM_END, 0, 0, nullptr);
    return 1;
}

// Adds (or stores) one pixel of comps values.
inline void osclPut(double* dst, const double* src, int32_t comps, bool add) {
    for (int32_t k = 0; k < comps; k++)
        dst[k] = add ? dst[k] + src[k] : src[k];
}

// Scales one source row of avail pixels into the line data; with add, the result is added.
void osclScaleRow(const OsclData* d, const double* src, int32_t avail, double* dst, int32_t comps, bool add) {
    const int32_t D = d->lineWidth;
    const double zero[8] = {};
    auto source = [&](int64_t k) { return k >= 0 && k < avail ? src + k * comps : zero; };
    if (d->hMode == 0) {
        for (int32_t j = 0; j < D; j++)
            osclPut(dst + int64_t(j) * comps, source(j), comps, add);
    } else if (d->hMode == 1) {
        int64_t s = 0;
        for (int32_t j = 0; j < D; j++) {
            while (j >= int64_t((double(s) + 1) * d->wScale))
                s++;
            osclPut(dst + int64_t(j) * comps, source(s), comps, add);
        }
    } else {
        double bin[8] = {};
        int32_t count = 0;
        int64_t out = 0;
        int64_t current = 0;
        for (int64_t k = 0; k <= d->srcWidth; k++) {
            int64_t f = int64_t(double(k) * d->wScale) + (k == d->srcWidth ? 1 : 0);
            if (k > 0 && f == current) {
                const double* p = source(k);
                for (int32_t c = 0; c < comps; c++)
                    bin[c] += p[c];
                count++;
                continue;
            }
            if (k > 0) {
                for (int32_t c = 0; c < comps && count > 1; c++)
                    bin[c] /= count;
                if (out <= D) osclPut(dst + out * comps, bin, comps, add);
                out++;
                current = f;
                if (f >= D) break;
            }
            memcpy(bin, source(k), sizeof(double) * size_t(comps));
            count = 1;
        }
        if (d->extendWidth && D > 0)
            osclPut(dst + int64_t(D) * comps, dst + int64_t(D - 1) * comps, comps, false);
    }
}

int64_t osclLine(void* obj, OsclData* d, int64_t b, void* sample, void* image, int64_t imageRow) {
    (void)obj;
    if (!osclFirst(d) || !d->lineImage) return 0;
    int32_t avail = 0;
    if (image) {
        KxGetAttrs(image, KxDTYPEA_Width, &avail, KxTAG_END);
        if (avail > d->rowCapacity) {
            auto* grown =
                static_cast<double*>(KxAllocMem(uint64_t(avail) * 3 * sizeof(double), KxMEMF_CLEAR));
            if (!grown) return 0;
            KxFreeMem(d->rowBuffer);
            d->rowBuffer = grown;
            d->rowCapacity = avail;
        }
    } else if (sample) {
        KxGetAttrs(sample, KxRAYSMPA_Width, &avail, KxTAG_END);
    }
    auto i = int64_t(std::floor(double(b) * d->hScale));
    auto end = int64_t(std::floor(double(b + 1) * d->hScale));
    if (d->extendHeight && b >= d->srcHeight - 1) end++;
    bool accumulate =
        d->vMode == 2 && d->rowsSummed > 0 && int64_t(std::floor(double(b - 1) * d->hScale)) == i;
    for (int32_t n = 0; n < d->channelCount; n++) {
        OsclChannel* c = &d->channels[n];
        const double* src = nullptr;
        if (image) {
            if (!KxSendMsgA3(image, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, c->name) ||
                !KxSendMsgA3(image, KxDTYPEM_GETROWFLOAT, imageRow, c->comps, d->rowBuffer))
                continue;
            src = d->rowBuffer;
        } else if (sample && c->index) {
            src = *reinterpret_cast<double**>(static_cast<char*>(sample) + c->index);
        }
        if (!src) continue;
        osclScaleRow(d, src, avail, c->line, c->comps, accumulate);
    }
    if (d->vMode == 2) {
        d->rowsSummed = accumulate ? d->rowsSummed + 1 : 1;
        if (i == end) return 1;
        int64_t pixels = d->lineWidth + (d->extendWidth ? 1 : 0);
        for (int32_t n = 0; n < d->channelCount; n++)
            for (int64_t v = 0; v < pixels * d->channels[n].comps; v++)
                d->channels[n].line[v] /= d->rowsSummed;
    }
    for (int64_t r = i; r < end; r++)
        for (KxObjectHeader* c = osclFirst(d); c; c = osclNext(c))
            if (!KxSendMsgA3(c, KxOUTPM_COPYLINE, 0, r, d->lineImage)) return 0;
    return 1;
}

int64_t osclToEvery(OsclData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxObjectHeader* c = osclFirst(d); c; c = osclNext(c))
        if (!KxSendMsgA3(c, method, p1, p2, args)) return 0;
    return 1;
}

int64_t osclToFirst(OsclData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxObjectHeader* c = osclFirst(d);
    return c ? KxSendMsgA3(c, method, p1, p2, args) : 0;
}

int64_t osclInsert(void* obj, OsclData* d, KxMsgArgs args) {
    if (!args) return 0;
    KxAddTail(&d->children, args);
    KxSendMsgA3(args, KxRM_REF, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t osclRemove(void* obj, OsclData* d, KxMsgArgs args) {
    for (KxObjectHeader* c = osclFirst(d); c; c = osclNext(c)) {
        if (c != args) continue;
        KxRemove(c);
        KxSendMsgA3(c, KxRM_UNREF, 0, 0, nullptr);
        return reinterpret_cast<intptr_t>(obj);
    }
    return 0;
}

int64_t osclRemoveFirst(OsclData* d) {
    KxObjectHeader* c = osclFirst(d);
    if (!c) return 0;
    KxRemove(c);
    KxSendMsgA3(c, KxRM_UNREF, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(c);
}

int64_t osclDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return osclCreate(cl, obj, p1, p2, args);
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args); // class messages are the output's
    OsclData* d = osclDataOf(obj);
    switch (method) {
    case KxOUTPM_BUFFERFULL: return osclLine(obj, d, p1, args, nullptr, 0); // per row: first
    case KxOUTPM_COPYLINE: return osclLine(obj, d, p2, nullptr, args, p1);
    case KxRM_DELETE: return osclDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return osclSetGet(cl, obj, method, args);
    case KxRM_GET: return osclSetGet(cl, obj, method, args);
    case KxRM_READ: return osclRecord(cl, obj, method, args);
    case KxRM_WRITE: return osclRecord(cl, obj, method, args);
    case KxRM_COPY: return osclCopy(cl, obj, p1, p2, args);
    case KxOUTPM_BEGIN: return osclBegin(obj, d, args);
    case KxOUTPM_END: return osclEnd(d);
    case KxOUTPM_READPIXEL:
        return osclToFirst(d, method, int64_t(double(p1) / d->wScale), int64_t(double(p2) / d->hScale), args);
    case KxOUTPM_WRITEPIXEL:
        return osclToEvery(d, method, int64_t(double(p1) * d->wScale), int64_t(double(p2) * d->hScale), args);
    case KxOUTPM_QUERYCHANNEL:
    case KxOUTPM_GETCHANNELREADER:
    case KxOUTPM_GETCHANNELWRITER: return osclToFirst(d, method, p1, p2, args);
    case KxOUTPM_SELECTCHANNEL:
    case KxOUTPM_SELECTCHANNELBYNAME:
    case KxOUTPM_ENUMCHANNELS:
    case KxOUTPM_EXPANDCOMMAND:
    case KxOUTPM_ADDIMAGECHANNEL:
    case KxOUTPM_ADDBINDING:
    case KxOUTPM_REMOVEBINDING:
    case KxOUTPM_BINDRAYCHANNEL:
    case KxOUTPM_BINDRAYSUBCHANNEL:
    case KxOUTPM_CLEARBINDINGS:
    case KxOUTPM_MAKEDEFAULTBINDINGS:
    case KxOUTPM_UPDATEBINDINGS:
    case KxOUTPM_COLLECTRAYNODES:
    case KxOUTPM_CHANNELIDENTITYBINDINGS:
    case KxOUTPM_CHANNELLISTIDENTITYBINDINGS: return osclToEvery(d, method, p1, p2, args);
    case KxOUTSCLM_INSERT: return osclInsert(obj, d, args);
    case KxOUTSCLM_REMOVE: return osclRemove(obj, d, args);
    case KxOUTSCLM_REMOVEFIRST: return osclRemoveFirst(d);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterOutputScalerClass(KxApp* app) {
    if (osclClass && KxClassFind(KxCLID_OUTPUTSCALER) == osclClass) return 1;
    if (!KxRegisterOutputClass(app) || !KxRegisterRawImageSettingsClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_OUTPUT, KxCLID_OUTPUTSCALER, osclDispatcher, int32_t(sizeof(OsclData)),
                                KxRCA_Name, "kxoscaler", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    osclClass = cl;
    osclNameCounter = 0;
    return 1;
}
