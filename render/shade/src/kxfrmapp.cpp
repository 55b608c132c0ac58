// kxfrmapp: the render mapping base; scope, fades, the mapping matrix and scope blending of a source.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kxshadeint.h"

namespace {
constexpr int32_t frmappPhases = 32;

struct FrmappTable {
    int32_t largest;
    int32_t* indices[frmappPhases];
    int32_t* subCounts[frmappPhases];
    int32_t counts[frmappPhases];
    KxList names[frmappPhases];
};

struct FrmappFade {
    double d, threshold, slope, offset;
};

struct FrmappData {
    void* source;
    int8_t priority;
    uint8_t evaluateAlways;
    uint8_t finite;
    uint8_t scopeBlend;
    int32_t srcBaseClass;
    uint32_t scopePhases;
    double* matrix;
    double scope;
    FrmappTable* table;
    void* channels;
    FrmappFade fade[3];
    KxAllocator* allocator; // of creation: the name and matrix blocks; null: ours to free
    uint8_t ownsTable;      // the table came from KxAllocMem
};
static_assert(std::is_trivially_copyable_v<FrmappData>, "instance data is copied byte-wise");

KxClass* frmappClass = nullptr;
int32_t frmappScopeIndex = 0;
int32_t frmappMscIndex = 0;
int32_t frmappSurfacePhase = 0;
KxMATRIX frmappIdentity;
const char* frmappScopeName = "Scope";

// The superclass's data ends on a 4-byte boundary: the record starts at the next 8-byte one.
inline FrmappData* frmappDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(frmappClass, obj));
    return reinterpret_cast<FrmappData*>((at + 7) & ~uintptr_t(7));
}

void* frmappAlloc(KxAllocator* alloc, uint64_t size, bool clear) {
    void* p = alloc ? alloc->alloc(alloc->userData, size, clear ? KxMEMF_CLEAR : 0, alloc)
                    : KxAllocMem(size, clear ? KxMEMF_CLEAR : 0);
    if (p && alloc && clear) memset(p, 0, size);
    return p;
}

void frmappFreeTable(FrmappData* d) {
    FrmappTable* t = d->table;
    d->table = nullptr;
    if (!t) return;
    for (int32_t i = 0; i < frmappPhases; i++) {
        if (t->names[i].head)
            while (auto* n = static_cast<KxNode*>(KxRemHead(&t->names[i]))) {
                KxStrFree(n->name);
                KxFreeMem(n);
            }
        if (d->ownsTable) {
            KxFreeMem(t->indices[i]);
            KxFreeMem(t->subCounts[i]);
        }
    }
    if (d->ownsTable) KxFreeMem(t);
}

void frmappSetFade(FrmappFade* f, double v) {
    double d = v * 0.5;
    if (d > 0.5) d = 0.5;
    if (d < 0) {
        f->d = 0;
        return;
    }
    f->d = d;
    if (d <= 1e-8) return;
    f->threshold = 0.5 - d;
    f->slope = 1 / d;
    f->offset = f->slope * (0.5 - d) + 1;
}

void frmappSetName(void* obj, FrmappData* d, KxTagItem* item) {
    auto* hdr = static_cast<KxObjectHeader*>(obj);
    const char* name = reinterpret_cast<const char*>(item->value);
    if (!name) {
        name = "Material0";
        item->value = kxWord(name);
    }
    char* copy;
    if (d->allocator) {
        size_t len = strlen(name) + 1;
        copy = static_cast<char*>(frmappAlloc(d->allocator, len, false));
        if (copy) memcpy(copy, name, len);
    } else {
        copy = KxStrDup(name);
        KxStrFree(hdr->name);
    }
    if (copy) hdr->name = copy;
}

bool frmappApply(void* obj, FrmappData* d, KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxFRMA_SourceName: frmappSetName(obj, d, item); return true;
    case KxFRMA_Priority: d->priority = int8_t(uint8_t(v)); return true;
    case KxFRMA_SrcBaseClass: d->srcBaseClass = int32_t(v); return true;
    case KxFRMA_ImgX:
    case KxFRMA_ImgY:
    case KxFRMA_ImgW:
    case KxFRMA_ImgH:
    case KxFRMA_Hor:
    case KxFRMA_Ver:
    case KxFRMA_Dir:
    case KxFRMA_Projection: return true;
    case KxFRMA_Matrix: {
        auto* m = reinterpret_cast<const double*>(v);
        if (!m || memcmp(m, frmappIdentity.m, sizeof frmappIdentity.m) == 0) return true;
        auto* copy = static_cast<double*>(frmappAlloc(d->allocator, sizeof(KxMATRIX), false));
        if (!copy) return true;
        memcpy(copy, m, sizeof(KxMATRIX));
        if (!d->allocator) KxFreeMem(d->matrix);
        d->matrix = copy;
        return true;
    }
    case KxFRMA_FiniteDimensions: d->finite = uint8_t(v); return true;
    case KxFRMA_Scope:
        if (v) d->scope = *reinterpret_cast<const double*>(v);
        return true;
    case KxFRMA_ScopeBlend: d->scopeBlend = v ? 1 : 0; return true;
    case KxFRMA_FadeX:
    case KxFRMA_FadeY:
    case KxFRMA_FadeZ:
        if (v) frmappSetFade(&d->fade[item->tag - KxFRMA_FadeX], *reinterpret_cast<const double*>(v));
        return true;
    case KxFRMA_EvaluateAlways: d->evaluateAlways = v ? 1 : 0; return true;
    default: return false;
    }
}

bool frmappGetOwn(void* obj, FrmappData* d, KxTagItem* item) {
    int64_t a = item->value;
    auto put = [a](auto value) {
        if (a) *reinterpret_cast<decltype(value)*>(a) = value;
    };
    switch (item->tag) {
    case KxFRMA_SourceName: put(static_cast<KxObjectHeader*>(obj)->name); return true;
    case KxFRMA_Priority: put(int32_t(d->priority)); return true;
    case KxFRMA_SrcBaseClass: put(d->srcBaseClass); return true;
    case KxFRMA_Source: put(&d->source); return true;
    case KxFRMA_WeakProperty: put(static_cast<const char*>(nullptr)); return true;
    case KxFRMA_EvaluateAlways: put(int32_t(d->evaluateAlways)); return true;
    case KxFRMA_AutoLink: put(int32_t(1)); return true;
    default: return false;
    }
}

int64_t frmappCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrmappData* d = frmappDataOf(created);
    d->allocator = reinterpret_cast<KxAllocator*>(p1);
    d->scope = 1.0;
    d->scopeBlend = 1;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        frmappApply(created, d, item);
    if (!static_cast<KxObjectHeader*>(created)->name) {
        KxTagItem unnamed{KxFRMA_SourceName, 0, 0};
        frmappSetName(created, d, &unnamed);
    }
    return kxWord(created);
}

int64_t frmappDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmappData* d = frmappDataOf(obj);
    frmappFreeTable(d);
    if (d->allocator) {
        static_cast<KxObjectHeader*>(obj)->name = nullptr; // the render's allocator owns it
    } else {
        KxFreeMem(d->matrix);
    }
    d->matrix = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t frmappSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    FrmappData* d = frmappDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? frmappApply(obj, d, item) : frmappGetOwn(obj, d, item);
        if (!own && KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

inline double* frmappValue(void* record, int32_t index) {
    return record && index ? *reinterpret_cast<double**>(static_cast<char*>(record) + index) : nullptr;
}

int64_t frmappRegisterOutput(void* obj, int64_t p1, KxMsgArgs args) {
    FrmappData* d = frmappDataOf(obj);
    auto* name = static_cast<const char*>(args);
    if (!name || !d->table || !d->channels) return kxWord(obj);
    if (!KxSendMsgA3(d->channels, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>(name))) return kxWord(obj);
    for (int32_t i = 0; i < frmappPhases; i++) {
        if (!(uint64_t(p1) & (1ull << i))) continue;
        if (KxFindName(&d->table->names[i], name)) continue;
        auto* n = static_cast<KxNode*>(KxAllocMem(sizeof(KxNode), KxMEMF_CLEAR));
        if (n) n->name = KxStrDup(name);
        if (!n || !n->name) {
            KxFreeMem(n);
            return 0;
        }
        KxAddTail(&d->table->names[i], n);
        d->table->counts[i]++;
    }
    return kxWord(obj);
}

int64_t frmappAnalyzeScope(void* obj, int64_t p1, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (name && strcmp(name, frmappScopeName) == 0) frmappDataOf(obj)->scopePhases |= uint32_t(p1);
    return kxWord(obj);
}

// Builds the per-phase arrays from the collected names; false when memory runs out.
bool frmappFillTable(FrmappData* d, KxAllocator* alloc) {
    FrmappTable* t = d->table;
    t->largest = 1;
    for (int32_t i = 0; i < frmappPhases; i++) {
        int32_t n = t->counts[i];
        if (n <= 0) continue;
        if (n > t->largest) t->largest = n;
        t->indices[i] = static_cast<int32_t*>(frmappAlloc(alloc, uint64_t(n) * 4, true));
        t->subCounts[i] = static_cast<int32_t*>(frmappAlloc(alloc, uint64_t(n) * 4, true));
        if (!t->indices[i] || !t->subCounts[i]) return false;
        for (int32_t j = 0; j < n; j++) {
            auto* node = static_cast<KxNode*>(KxRemHead(&t->names[i]));
            if (!node) return false;
            t->indices[i][j] = int32_t(KxSendMsgA3(d->channels, KxRAYSMPM_NAMETOINDEX, 0, 0, node->name));
            auto clid = uint32_t(KxSendMsgA3(d->channels, KxRAYSMPM_NAMETOCLID, 0, 0, node->name));
            int32_t sub = 1;
            if (clid) KxGetClassAttrs(clid, KxCHCA_SubCount, &sub, KxTAG_END);
            t->subCounts[i][j] = sub < 1 ? 1 : sub > 3 ? 3 : sub;
            KxStrFree(node->name);
            KxFreeMem(node);
        }
    }
    return true;
}

int64_t frmappOptimize(void* obj, KxMsgArgs args) {
    FrmappData* d = frmappDataOf(obj);
    auto* alloc = static_cast<KxAllocator*>(args);
    frmappFreeTable(d);
    if (!d->source || !d->scopeBlend) return kxWord(obj);
    if (!d->channels) KX_FAIL("kxfrmapp", 458, 0, "%s", "Channel configuration undefined");
    if (std::fabs(d->scope - 1) > 1e-8 || d->fade[0].d > 1e-8 || d->fade[1].d > 1e-8 || d->fade[2].d > 1e-8) {
        d->scopePhases = 0x0FFFFFFF;
    } else {
        d->scopePhases = 0;
        KxSendMsgA3(obj, KxFRMM_ENUMOUTPUTCHANNELS, kxWord(obj), int64_t(0xFFFFFFFF),
                    KxArgWord(KxFRMM_ANALYZESCOPE));
        if (!d->scopePhases) return 1;
    }
    d->table = static_cast<FrmappTable*>(frmappAlloc(alloc, sizeof(FrmappTable), true));
    if (!d->table) return 0;
    d->ownsTable = alloc ? 0 : 1;
    for (KxList& l : d->table->names)
        KxNewList(&l);
    bool ok = KxSendMsgA3(obj, KxFRMM_ENUMOUTPUTCHANNELS, kxWord(obj), int64_t(0xFFFFFFFF),
                          KxArgWord(KxFRMM_REGISTEROUTPUTCHANNEL)) != 0;
    ok = ok && frmappFillTable(d, alloc);
    // A half-built table (counts without arrays) must never be read: drop it on failure.
    if (!ok) {
        frmappFreeTable(d);
        return 0;
    }
    for (KxList& l : d->table->names)
        while (auto* n = static_cast<KxNode*>(KxRemHead(&l))) {
            KxStrFree(n->name);
            KxFreeMem(n);
        }
    return 1;
}

thread_local KxFrmappSource frmappSourceOverride{};

int64_t frmappEvaluate(void* obj, int64_t p1, KxMsgArgs args) {
    FrmappData* d = frmappDataOf(obj);
    void* source = frmappSourceOverride.mapping == obj ? frmappSourceOverride.source : d->source;
    auto** frame = static_cast<void**>(args);
    void* record = frame ? frame[0] : nullptr;
    double* p = frmappValue(record, frmappMscIndex);
    double* scope = frmappValue(record, frmappScopeIndex);
    if (p && d->matrix)
        KxMxFTransform(reinterpret_cast<KxVECTOR*>(p), reinterpret_cast<const KxMATRIX*>(d->matrix));
    if (p) {
        for (int32_t c = 0; c < 3; c++) {
            if (!(d->finite & (1 << c)) || (p[c] >= 0 && p[c] <= 1)) continue;
            if (scope) *scope = 0;
            return 1;
        }
    }
    double s = d->scope;
    for (int32_t c = 0; p && c < 3; c++) {
        const FrmappFade& f = d->fade[c];
        if (f.d <= 1e-8) continue;
        double b = std::fabs(p[c] - std::floor(p[c]) - 0.5);
        if (b > f.threshold) s *= f.offset - b * f.slope;
    }
    if (scope) *scope = s;
    if (!source) return 1;
    auto k = uint32_t(p1);
    FrmappTable* t = d->table;
    if (!t || k >= frmappPhases || !(d->scopePhases & (1u << k)) || t->counts[k] <= 0 || !scope)
        return KxSendMsgA3(source, KxFRMSRCM_EVALUATE, p1, kxWord(obj), args);
    KxVECTOR local[100];
    KxVECTOR* saved =
        t->largest <= 100 ? local : static_cast<KxVECTOR*>(KxAllocMem(uint64_t(t->largest) * 24, 0));
    if (!saved) return 0;
    int32_t n = t->counts[k];
    for (int32_t j = 0; j < n; j++) {
        double* v = frmappValue(record, t->indices[k][j]);
        if (v) memcpy(&saved[j], v, size_t(t->subCounts[k][j]) * 8);
    }
    KxSendMsgA3(source, KxFRMSRCM_EVALUATE, p1, kxWord(obj), args);
    double after = *scope;
    if (after < 0.999999999) {
        for (int32_t j = 0; j < n; j++) {
            double* v = frmappValue(record, t->indices[k][j]);
            if (!v) continue;
            const double* old = &saved[j].x;
            for (int32_t c = 0; c < t->subCounts[k][j]; c++)
                v[c] = after < 1e-9 ? old[c] : (1 - after) * old[c] + after * v[c];
        }
    }
    if (saved != local) KxFreeMem(saved);
    return 1;
}

int64_t frmappForward(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmappData* d = frmappDataOf(obj);
    if (!d->source) return 1;
    return KxSendMsgA3(d->source, method, p1, p2, args);
}

int64_t frmappPhaseQuery(void* obj, KxMsgArgs args) {
    FrmappData* d = frmappDataOf(obj);
    if (d->source) return KxSendMsgA3(d->source, KxFRMSRCM_PHASEQUERY, 0, 0, args);
    if (d->evaluateAlways && args) *static_cast<uint32_t*>(args) |= 1u << (frmappSurfacePhase % 32);
    return 1;
}

int64_t frmappTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) return 0;
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item->tag) {
    case KxFRMA_SourceName:
        return kxFrbobTyped(write ? KxFRBOCM_WRITESTRINGTAG : KxFRBOCM_READSTRINGTAG, p1, p2, item);
    case KxFRMA_Priority:
    case KxFRMA_SrcBaseClass:
    case KxFRMA_FiniteDimensions:
    case KxFRMA_ScopeBlend:
    case KxFRMA_EvaluateAlways:
        return write ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item) : kxFrbobReadLongInto(p1, item);
    case KxFRMA_Matrix:
        if (write) return kxFrbobTyped(KxFRBOCM_WRITEFLOATARRAYTAG, p1, 16, item);
        return kxFrbobReadPaddedDoubles(p1, p2, item, 16);
    case KxFRMA_Scope:
    case KxFRMA_FadeX:
    case KxFRMA_FadeY:
    case KxFRMA_FadeZ:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t frmappDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frmappCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return frmappDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return 0; // the blend table and names belong to one mapping of one render
    case KxRM_SET:
    case KxRM_GET: return frmappSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: return 1;
    case KxFRMM_LINKTOSOURCE: {
        auto* list = static_cast<KxList*>(args);
        void* found =
            list && list->head ? KxFindName(list, static_cast<KxObjectHeader*>(obj)->name) : nullptr;
        frmappDataOf(obj)->source = found;
        return kxWord(found);
    }
    case KxFRMM_OPTIMIZEMAPPING: return frmappOptimize(obj, args);
    case KxFRMM_ENUMINPUTCHANNELS: return frmappForward(obj, KxFRMSRCM_ENUMINPUTCHANNELS, p1, p2, args);
    case KxFRMM_ENUMOUTPUTCHANNELS: return frmappForward(obj, KxFRMSRCM_ENUMOUTPUTCHANNELS, p1, p2, args);
    case KxFRMM_PHASEQUERY: return frmappPhaseQuery(obj, args);
    case KxFRMM_ENUMMAPPEDOBJECTS: {
        void* source = frmappDataOf(obj)->source;
        return source ? KxSendMsgA3(kxPtr(p1), uint32_t(reinterpret_cast<uintptr_t>(args)), 0, 0, source) : 1;
    }
    case KxFRMM_REGISTEROUTPUTCHANNEL: return frmappRegisterOutput(obj, p1, args);
    case KxFRMM_ANALYZESCOPE: return frmappAnalyzeScope(obj, p1, args);
    case KxFRMM_EVALMAPCOORDS: {
        FrmappData* d = frmappDataOf(obj);
        if (d->matrix && p2)
            KxMxFTransform(reinterpret_cast<KxVECTOR*>(p2), reinterpret_cast<const KxMATRIX*>(d->matrix));
        return 1;
    }
    case KxFROM_EVALUATE:
    case KxFROM_METHOD3: return frmappEvaluate(obj, p1, args);
    case KxFRBOM_CHANNELLINK: frmappDataOf(obj)->channels = args; return 1;
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frmappTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterFrMappingClass(KxApp* app) {
    if (frmappClass && KxClassFind(KxCLID_FRMAPPING) == frmappClass) return 1;
    if (!KxRegisterFrMappingSourceClass(app) || !KxRegisterFrHobClass(app)) return 0;
    if (!KxRegisterRaySampleClass(app) || !KxRegisterASCChannelClass(app) ||
        !KxRegisterMSCChannelClass(app) || !KxRegisterHorizontalChannelClass(app) ||
        !KxRegisterVerticalChannelClass(app) || !KxRegisterMapNormalChannelClass(app) ||
        !KxRegisterSpotsizeChannelClass(app) || !KxRegisterScopeChannelClass(app) ||
        !KxRegisterPhaseSystemClass(app) || !KxRegisterPhaseSurfaceClass(app))
        return 0;
    auto scope = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_SCOPECHANNEL)));
    auto msc = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                        KxArgWord(KxCLID_MATSPCOORDCHANNEL)));
    auto surface = int32_t(
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASESURFACE)));
    if (!scope || !msc || surface < 0) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRHOB), KxCLID_FRMAPPING, frmappDispatcher,
                                int32_t(sizeof(FrmappData) + 4), KxRCA_Name, "kxfrmapp", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    frmappScopeIndex = scope;
    frmappMscIndex = msc;
    frmappSurfacePhase = surface;
    KxMxIdentity(&frmappIdentity);
    const char* name = nullptr;
    KxGetClassAttrs(KxCLID_SCOPECHANNEL, KxRCA_Name, &name, KxTAG_END);
    if (name) frmappScopeName = name;
    frmappClass = cl;
    return 1;
}

KxFrmappSource kxFrmappSetSource(KxFrmappSource source) {
    KxFrmappSource previous = frmappSourceOverride;
    frmappSourceOverride = source;
    return previous;
}
