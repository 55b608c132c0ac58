// kxfrmlev: the mapping level; evaluates member mappings from the same start and blends them by scope.
#include <cstring>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kxshadeint.h"

namespace {
constexpr int32_t frmlevPhases = 32;

struct FrmlevData {
    KxList members;
    int32_t* indices[frmlevPhases];
    int32_t* subCounts[frmlevPhases];
    int32_t counts[frmlevPhases];
    KxList names[frmlevPhases];
    void* channels;
    uint32_t* memberPhases;
    int32_t largest;
    int32_t optimizedMembers; // members covered by memberPhases
    KxAllocator* allocator;   // of the last optimisation; null: the arrays are ours to free
};
static_assert(std::is_trivially_copyable_v<FrmlevData>, "instance data is copied byte-wise");

// A member: list node and the mapping.
struct FrmlevMember {
    KxNode node;
    void* mapping;
};

KxClass* frmlevClass = nullptr;
int32_t frmlevScope = 0;

inline FrmlevData* frmlevDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(frmlevClass, obj));
    return reinterpret_cast<FrmlevData*>((at + 7) & ~uintptr_t(7));
}

inline double* frmlevValue(void* record, int32_t index) {
    return record && index ? *reinterpret_cast<double**>(static_cast<char*>(record) + index) : nullptr;
}

void* frmlevAlloc(KxAllocator* alloc, uint64_t size) {
    void* p =
        alloc ? alloc->alloc(alloc->userData, size, KxMEMF_CLEAR, alloc) : KxAllocMem(size, KxMEMF_CLEAR);
    if (p && alloc) memset(p, 0, size);
    return p;
}

void frmlevFreeNames(FrmlevData* d) {
    for (KxList& l : d->names)
        if (l.head)
            while (auto* n = static_cast<KxNode*>(KxRemHead(&l))) {
                KxStrFree(n->name);
                KxFreeMem(n);
            }
}

void frmlevFreeArrays(FrmlevData* d) {
    for (int32_t i = 0; i < frmlevPhases; i++) {
        if (!d->allocator) {
            KxFreeMem(d->indices[i]);
            KxFreeMem(d->subCounts[i]);
        }
        d->indices[i] = d->subCounts[i] = nullptr;
        d->counts[i] = 0;
    }
    if (!d->allocator) KxFreeMem(d->memberPhases);
    d->memberPhases = nullptr;
    d->optimizedMembers = 0;
}

int64_t frmlevCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrmlevData* d = frmlevDataOf(created);
    KxNewList(&d->members);
    for (KxList& l : d->names)
        KxNewList(&l);
    d->largest = 1;
    KxSetAttrs(created, KxFRMA_ScopeBlend, 0, KxTAG_END);
    return kxWord(created);
}

int64_t frmlevDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmlevData* d = frmlevDataOf(obj);
    frmlevFreeNames(d);
    frmlevFreeArrays(d);
    if (d->members.head)
        while (void* m = KxRemHead(&d->members))
            KxFreeMem(m); // the member mappings themselves belong to the render
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t frmlevAddMember(void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxfrmlev", 90, 0, "%s", "Adding no mapping to a mapping level");
    auto* m = static_cast<FrmlevMember*>(KxAllocMem(sizeof(FrmlevMember), KxMEMF_CLEAR));
    if (!m) return 0;
    m->mapping = args;
    KxAddTail(&frmlevDataOf(obj)->members, m);
    KxSetAttrs(args, KxFRMA_ScopeBlend, 0, KxTAG_END);
    return 1;
}

template <class Fn> int64_t frmlevEachMember(FrmlevData* d, Fn fn) {
    for (KxNode* n = kxFirst(&d->members); n; n = kxNext(n))
        if (!fn(reinterpret_cast<FrmlevMember*>(n)->mapping)) return 0;
    return 1;
}

int64_t frmlevRegisterOutput(void* obj, int64_t p1, KxMsgArgs args) {
    FrmlevData* d = frmlevDataOf(obj);
    auto* name = static_cast<const char*>(args);
    if (!name || !d->channels) return kxWord(obj);
    if (!KxSendMsgA3(d->channels, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>(name))) return kxWord(obj);
    for (int32_t i = 0; i < frmlevPhases; i++) {
        if (!(uint64_t(p1) & (1ull << i)) || KxFindName(&d->names[i], name)) continue;
        auto* n = static_cast<KxNode*>(KxAllocMem(sizeof(KxNode), KxMEMF_CLEAR));
        if (n) n->name = KxStrDup(name);
        if (!n || !n->name) {
            KxFreeMem(n);
            return 0;
        }
        KxAddTail(&d->names[i], n);
        d->counts[i]++;
    }
    return kxWord(obj);
}

int64_t frmlevOptimize(KxClass* cl, void* obj, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxFRMM_OPTIMIZEMAPPING, 0, 0, args)) return 0;
    FrmlevData* d = frmlevDataOf(obj);
    auto* alloc = static_cast<KxAllocator*>(args);
    frmlevFreeNames(d);
    frmlevFreeArrays(d);
    d->allocator = alloc;
    if (!d->channels) KX_FAIL("kxfrmlev", 152, 0, "%s", "Channel configuration undefined");
    int32_t members = 0;
    bool ok = frmlevEachMember(d, [&](void* m) {
        members++;
        return KxSendMsgA3(m, KxFRMM_ENUMOUTPUTCHANNELS, kxWord(obj), int64_t(0xFFFFFFFF),
                           KxArgWord(KxFRMLEVM_REGISTEROUTPUTCHANNEL)) != 0;
    });
    if (ok) {
        d->memberPhases = static_cast<uint32_t*>(frmlevAlloc(alloc, uint64_t(members > 0 ? members : 1) * 4));
        ok = d->memberPhases != nullptr;
    }
    int32_t j = 0;
    if (ok)
        frmlevEachMember(d, [&](void* m) {
            uint32_t set = 0;
            KxSendMsgA3(m, KxFRMM_PHASEQUERY, 0, 0, &set);
            d->memberPhases[j++] = set;
            return true;
        });
    d->largest = 1;
    for (int32_t i = 0; ok && i < frmlevPhases; i++) {
        int32_t n = d->counts[i];
        if (n <= 0) continue;
        if (n > d->largest) d->largest = n;
        d->indices[i] = static_cast<int32_t*>(frmlevAlloc(alloc, uint64_t(n) * 4));
        d->subCounts[i] = static_cast<int32_t*>(frmlevAlloc(alloc, uint64_t(n) * 4));
        if (!d->indices[i] || !d->subCounts[i]) {
            ok = false;
            break;
        }
        for (int32_t k = 0; k < n; k++) {
            auto* node = static_cast<KxNode*>(KxRemHead(&d->names[i]));
            d->indices[i][k] = int32_t(KxSendMsgA3(d->channels, KxRAYSMPM_NAMETOINDEX, 0, 0, node->name));
            auto clid = uint32_t(KxSendMsgA3(d->channels, KxRAYSMPM_NAMETOCLID, 0, 0, node->name));
            int32_t sub = 1;
            if (clid) KxGetClassAttrs(clid, KxCHCA_SubCount, &sub, KxTAG_END);
            d->subCounts[i][k] = sub < 1 ? 1 : sub > 3 ? 3 : sub;
            KxStrFree(node->name);
            KxFreeMem(node);
        }
    }
    frmlevFreeNames(d);
    if (!ok) {
        frmlevFreeArrays(d); // never evaluate with counts whose arrays are missing
        return 0;
    }
    d->optimizedMembers = members;
    return frmlevEachMember(d,
                            [&](void* m) { return KxSendMsgA3(m, KxFRMM_OPTIMIZEMAPPING, 0, 0, args) != 0; });
}

int64_t frmlevEvaluate(void* obj, uint32_t method, int64_t p1, KxMsgArgs args) {
    FrmlevData* d = frmlevDataOf(obj);
    auto** frame = static_cast<void**>(args);
    void* record = frame ? frame[0] : nullptr;
    auto k = uint32_t(p1);
    double* scope = frmlevValue(record, frmlevScope);
    if (!record || !scope || k >= frmlevPhases || !d->memberPhases) return 1;
    int32_t n = d->counts[k];
    KxVECTOR local[200];
    KxVECTOR* saved =
        d->largest <= 100 ? local : static_cast<KxVECTOR*>(KxAllocMem(uint64_t(d->largest) * 48, 0));
    if (!saved) return 0;
    KxVECTOR* sums = saved + (d->largest <= 100 ? 100 : d->largest);
    for (int32_t j = 0; j < n; j++) {
        saved[j] = sums[j] = {0, 0, 0};
        if (const double* v = frmlevValue(record, d->indices[k][j]))
            memcpy(&saved[j], v, size_t(d->subCounts[k][j]) * 8);
    }
    double total = 0;
    bool first = true;
    int32_t index = 0;
    for (KxNode* node = kxFirst(&d->members); node && index < d->optimizedMembers;
         node = kxNext(node), index++) {
        if (!(d->memberPhases[index] & (1u << k))) continue;
        if (!first)
            for (int32_t j = 0; j < n; j++)
                if (double* v = frmlevValue(record, d->indices[k][j]))
                    memcpy(v, &saved[j], size_t(d->subCounts[k][j]) * 8);
        first = false;
        *scope = 1.0;
        KxSendMsgA3(reinterpret_cast<FrmlevMember*>(node)->mapping, method, p1, 0, args);
        double e = *scope;
        if (e == 0) continue;
        for (int32_t j = 0; j < n; j++)
            if (const double* v = frmlevValue(record, d->indices[k][j]))
                for (int32_t c = 0; c < d->subCounts[k][j]; c++)
                    (&sums[j].x)[c] += v[c] * e;
        total += e;
    }
    for (int32_t j = 0; j < n && !first; j++) {
        double* v = frmlevValue(record, d->indices[k][j]);
        if (!v) continue;
        for (int32_t c = 0; c < d->subCounts[k][j]; c++)
            v[c] = total > 1 ? (&sums[j].x)[c] / total : (1 - total) * (&saved[j].x)[c] + (&sums[j].x)[c];
    }
    if (saved != local) KxFreeMem(saved);
    return 1;
}

int64_t frmlevToMembers(FrmlevData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return frmlevEachMember(d, [&](void* m) { return KxSendMsgA3(m, method, p1, p2, args) != 0; });
}

int64_t frmlevDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frmlevCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return frmlevDelete(cl, obj, p1, p2, args);
    case KxRM_COPY: return 0; // the member list and the arrays belong to one render
    case KxFRHM_ADDOBJECT: return frmlevAddMember(obj, args);
    case KxFRBOM_CHANNELLINK: {
        FrmlevData* d = frmlevDataOf(obj);
        d->channels = args;
        int64_t all = 1;
        frmlevEachMember(d, [&](void* m) {
            if (!KxSendMsgA3(m, method, p1, p2, args)) all = 0;
            return true;
        });
        return all;
    }
    case KxFRMM_LINKTOSOURCE:
    case KxFRMM_ENUMINPUTCHANNELS:
    case KxFRMM_ENUMOUTPUTCHANNELS:
    case KxFRMM_PHASEQUERY:
    case KxFRMM_ENUMMAPPEDOBJECTS:
    case KxRM_TRANSFORM: return frmlevToMembers(frmlevDataOf(obj), method, p1, p2, args);
    case KxFRMLEVM_REGISTEROUTPUTCHANNEL: return frmlevRegisterOutput(obj, p1, args);
    case KxFRMM_OPTIMIZEMAPPING: return frmlevOptimize(cl, obj, args);
    case KxFROM_EVALUATE:
    case KxFROM_METHOD3: return frmlevEvaluate(obj, method, p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterFrMapLevelClass(KxApp* app) {
    if (frmlevClass && KxClassFind(KxCLID_FRMAPLEVEL) == frmlevClass) return 1;
    if (!KxRegisterFrMappingClass(app) || !KxRegisterScopeChannelClass(app)) return 0;
    frmlevScope = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_SCOPECHANNEL)));
    if (!frmlevScope) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRMAPPING), KxCLID_FRMAPLEVEL, frmlevDispatcher,
                                int32_t(sizeof(FrmlevData) + 4), KxRCA_Name, "kxfrmlev", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    frmlevClass = cl;
    return 1;
}
