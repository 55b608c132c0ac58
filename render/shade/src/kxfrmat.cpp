// kxfrmaba, kxfrmat, kxfrmale: render materials interpreted node by node, and material levels.
#include <atomic>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "kx/kxfrio.h"
#include "kxshadeint.h"

namespace {
constexpr int32_t frmatRegisters = 1000;

struct FrmatData {
    KxList nodes;
    int32_t localCount;
    int32_t registerNeed; // registers the top nodes use behind the locals, known after channel link
    KxVECTOR* values;     // what "Material Initialization" leaves; each render thread works on a copy
    uint64_t serial;      // distinguishes materials that reuse an address
    uint64_t generation;  // raised whenever the values above change
};
static_assert(std::is_trivially_copyable_v<FrmatData>, "instance data is copied byte-wise");

struct FrmatRef {
    KxNode node; // name: the referenced material's name
    void* material;
};

struct FrmaleData {
    KxList refs;
};
static_assert(std::is_trivially_copyable_v<FrmaleData>, "instance data is copied byte-wise");

KxClass* frmatBaseClass = nullptr;
KxClass* frmatClass = nullptr;
KxClass* frmatLevelClass = nullptr;
int32_t frmatInitPhase = -1;
int32_t frmatTimeIndex = 0;
std::atomic<uint64_t> frmatSerials{1};

inline FrmatData* frmatDataOf(void* obj) {
    return static_cast<FrmatData*>(KxInstData(frmatClass, obj));
}
inline FrmaleData* frmaleDataOf(void* obj) {
    return static_cast<FrmaleData*>(KxInstData(frmatLevelClass, obj));
}

void frmatTouch(FrmatData* d) {
    std::atomic_ref<uint64_t>(d->generation).fetch_add(1);
}

// ---- per-thread local variables ----

struct FrmatThreadCopy {
    uint64_t serial;
    uint64_t generation;
    std::vector<KxVECTOR> values;
};
constexpr size_t frmatThreadCopiesKept = 64;
thread_local std::vector<std::unique_ptr<FrmatThreadCopy>> frmatThreadCopies;

// This thread's copy of the material's local variables, refreshed when the material's values changed.
KxVECTOR* frmatThreadValues(FrmatData* d) {
    uint64_t generation = std::atomic_ref<uint64_t>(d->generation).load();
    FrmatThreadCopy* copy = nullptr;
    for (auto& c : frmatThreadCopies)
        if (c->serial == d->serial) copy = c.get();
    if (!copy) {
        if (frmatThreadCopies.size() >= frmatThreadCopiesKept)
            frmatThreadCopies.erase(frmatThreadCopies.begin());
        frmatThreadCopies.push_back(std::make_unique<FrmatThreadCopy>());
        copy = frmatThreadCopies.back().get();
        copy->serial = d->serial;
        copy->generation = generation - 1;
    }
    if (copy->generation != generation) {
        copy->values.assign(d->values, d->values + d->localCount);
        copy->generation = generation;
    }
    return copy->values.data();
}

// ---- kxfrmaba ----

int64_t frmatInitLibrary(int64_t p1, int64_t p2, KxMsgArgs args) {
    void* proto = kxPtr(p2);
    auto* materials = static_cast<KxList*>(args);
    if (!proto) KX_FAIL("kxfrmat", 90, 0, "%s", "Library initialisation without ray sample");
    void* sample = reinterpret_cast<void*>(KxSendMsgA3(proto, KxRM_COPY, 0, 0, nullptr));
    if (!sample) return 0;
    if (!KxSendMsgA3(sample, KxRAYSMPM_BEGIN, 0, 0, nullptr)) {
        KxObjectDelete(sample);
        return 0;
    }
    double* time =
        frmatTimeIndex ? *reinterpret_cast<double**>(static_cast<char*>(sample) + frmatTimeIndex) : nullptr;
    if (time && p1) time[0] = *reinterpret_cast<const double*>(p1);
    void* tables[4] = {sample, nullptr, nullptr, sample};
    int64_t result = 1;
    for (KxNode* n = materials ? kxFirst(materials) : nullptr; n; n = kxNext(n))
        if (!KxSendMsgA3(n, KxFRMSRCM_EVALUATE, frmatInitPhase, 0, tables)) {
            result = 0;
            break;
        }
    KxObjectDelete(sample);
    return result;
}

int64_t frmatBaseDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxFRLOCM_INITLIBRARY) return frmatInitLibrary(p1, p2, args);
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// ---- kxfrmat ----

int64_t frmatCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrmatData* d = frmatDataOf(created);
    KxNewList(&d->nodes);
    d->serial = frmatSerials.fetch_add(1);
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t count = tags ? KxTagVal(tags, KxFRMATA_LocalVarCount, 0) : 0;
    if (count < 0 || count >= frmatRegisters) {
        KxErrPos("kxfrmat", 130);
        Kx_Error("Bad local variable count %lld", static_cast<long long>(count));
        KxObjectDelete(created);
        return 0;
    }
    d->localCount = int32_t(count);
    if (count > 0) {
        d->values = static_cast<KxVECTOR*>(KxAllocMem(uint64_t(count) * sizeof(KxVECTOR), KxMEMF_CLEAR));
        if (!d->values) {
            KxObjectDelete(created);
            return 0;
        }
        auto* given = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxFRMATA_LocalVarValues, 0));
        if (given) memcpy(d->values, given, size_t(count) * sizeof(KxVECTOR));
    }
    return kxWord(created);
}

int64_t frmatDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmatData* d = frmatDataOf(obj);
    if (d->nodes.head)
        while (void* n = KxRemHead(&d->nodes))
            KxObjectDelete(n);
    KxFreeMem(d->values);
    d->values = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t frmatSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    FrmatData* d = frmatDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && item->tag == KxFRMATA_LocalVarCount) {
            // The value block keeps its size: a larger count would reach beyond it.
            if (item->value < 0 || (item->value > d->localCount && item->value > 0)) {
                KxErrPos("kxfrmat", 170);
                Kx_Error("Local variable count %lld exceeds the %d allocated",
                         static_cast<long long>(item->value), d->localCount);
                result = kxWord(item);
                continue;
            }
            d->localCount = int32_t(item->value);
            frmatTouch(d);
            continue;
        }
        if (method == KxRM_SET && item->tag == KxFRMATA_LocalVarValues) continue;
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t frmatCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    FrmatData* s = frmatDataOf(obj);
    FrmatData* d = frmatDataOf(copy);
    KxNewList(&d->nodes);
    d->values = nullptr;
    d->serial = frmatSerials.fetch_add(1);
    bool ok = true;
    for (KxNode* n = kxFirst(&s->nodes); n && ok; n = kxNext(n)) {
        void* node = reinterpret_cast<void*>(KxSendMsgA3(n, KxRM_COPY, p1, 0, nullptr));
        if (node)
            KxAddTail(&d->nodes, node);
        else
            ok = false;
    }
    if (ok && d->localCount > 0 && s->values) {
        d->values =
            static_cast<KxVECTOR*>(KxAllocMem(uint64_t(d->localCount) * sizeof(KxVECTOR), KxMEMF_CLEAR));
        if (d->values)
            memcpy(d->values, s->values, size_t(d->localCount) * sizeof(KxVECTOR));
        else
            ok = false;
    }
    if (ok) return kxWord(copy);
    KxObjectDelete(copy);
    return 0;
}

int64_t frmatEvaluate(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmatData* d = frmatDataOf(obj);
    auto** tables = static_cast<void**>(args);
    int32_t locals = d->localCount;
    int32_t need = d->registerNeed;
    if (need <= 0) KX_FAIL("kxfrmat", 220, 0, "%s", "Material evaluated without a successful channel link");
    // "Material Initialization" runs once on one thread and sets the values every render thread starts from.
    bool init = p1 == frmatInitPhase;
    KxVECTOR* values = locals == 0 ? nullptr : init ? d->values : frmatThreadValues(d);
    double* regs[frmatRegisters];
    for (int32_t i = 0; i < locals; i++)
        regs[i] = &values[i].x;
    KxVECTOR scratch{0, 0, 0};
    regs[locals] = &scratch.x;
    int32_t used = locals + 1 + (need > 0 ? need : 1);
    for (int32_t i = locals + 1; i < used && i < frmatRegisters; i++)
        regs[i] = nullptr;
    void* frame[5] = {&regs[locals], tables ? tables[0] : nullptr, tables ? tables[1] : nullptr,
                      tables ? tables[2] : nullptr, tables ? tables[3] : nullptr};
    KxBranchFlags flags;
    kxBranchFlagsOpen(&flags);
    for (KxNode* n = kxFirst(&d->nodes); n; n = kxNext(n))
        KxSendMsgA3(n, KxRMPM_EVALUATE, p1, p2, frame);
    kxBranchFlagsClose(&flags);
    if (init && locals) frmatTouch(d);
    return 1;
}

int64_t frmatForEach(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool stopAtZero) {
    for (KxNode* n = kxFirst(&frmatDataOf(obj)->nodes); n; n = kxNext(n))
        if (!KxSendMsgA3(n, method, p1, p2, args) && stopAtZero) return 0;
    return 1;
}

// Pairs if and else nodes of a level by depth, walking nested levels.
void frmatPairLevel(void* level, int32_t depth) {
    void* sub = nullptr;
    KxGetAttrs(level, KxRMPLEVA_Sub, &sub, KxTAG_END);
    if (!sub) return;
    void* pendingIf = nullptr;
    for (KxNode* n = kxFirst(static_cast<KxList*>(sub)); n; n = kxNext(n)) {
        void* child = *reinterpret_cast<void**>(reinterpret_cast<char*>(n) + sizeof(KxNode));
        if (KxObjectIsOfKind(child, KxCLID_RMPIF)) {
            pendingIf = child;
        } else if (KxObjectIsOfKind(child, KxCLID_RMPELSE) && pendingIf) {
            KxSetAttrs(child, KxRMPELSEA_FlagIndex, depth, KxTAG_END);
            KxSetAttrs(pendingIf, KxRMPIFA_FlagIndex, depth, KxTAG_END);
            pendingIf = nullptr;
        }
        if (KxObjectIsOfKind(child, KxCLID_RMPLEVEL)) frmatPairLevel(child, depth < 100 ? depth + 1 : 100);
    }
}

int64_t frmatLink(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!frmatForEach(obj, KxFRLOM_LINK, p1, p2, args, true)) return 0;
    for (KxNode* n = kxFirst(&frmatDataOf(obj)->nodes); n; n = kxNext(n))
        if (KxObjectIsOfKind(n, KxCLID_RMPLEVEL)) frmatPairLevel(n, 0);
    return 1;
}

int64_t frmatChannelLink(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrmatData* d = frmatDataOf(obj);
    int64_t result = 1;
    int32_t need = 1;
    for (KxNode* n = kxFirst(&d->nodes); n; n = kxNext(n)) {
        if (!KxSendMsgA3(n, KxFRBOM_CHANNELLINK, p1, p2, args)) result = 0;
        if (!KxSendMsgA3(n, KxRMPM_PHASECHECK, p2, 0, KxArgWord(0xFFFFFF))) result = 0;
        int32_t nodeNeed = 1;
        if (KxObjectIsOfKind(n, KxCLID_RMPLEVEL)) {
            KxGetAttrs(n, KxRMPLEVA_RegisterNeed, &nodeNeed, KxTAG_END);
        } else {
            int32_t inputs = 0;
            KxGetAttrs(n, KxRMPA_InputCnt, &inputs, KxTAG_END);
            nodeNeed = inputs + 1;
        }
        if (nodeNeed > need) need = nodeNeed;
    }
    bool fits = d->localCount + 1 + need <= frmatRegisters;
    for (KxNode* n = kxFirst(&d->nodes); n && fits; n = kxNext(n))
        if (KxObjectIsOfKind(n, KxCLID_RMPLEVEL) && !kxLevelCheckRegisters(n, d->localCount, frmatRegisters))
            fits = false;
    if (!fits) {
        // Refused until a later link succeeds: evaluation would reach registers outside the array.
        d->registerNeed = -1;
        KxErrPos("kxfrmat", 300);
        Kx_Error("%s", "Material refers to registers outside its register array");
        return 0;
    }
    d->registerNeed = need;
    return result;
}

int64_t frmatEnumerate(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
    return frmatForEach(obj, method, p1, p2, args, true);
}

int64_t frmatTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) return 0;
    bool write = method == KxFRBOCM_WRITETAG;
    if (item->tag == KxFRMATA_LocalVarCount)
        return write ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, item) : kxFrbobReadLongInto(p1, item);
    if (item->tag == KxFRMATA_LocalVarValues) {
        if (!write) return kxFrbobReadPaddedVectors(p1, p2, item, frmatRegisters);
        if (!item->value) return 1;
        return kxFrbobTyped(KxFRBOCM_WRITEVECTORARRAYTAG, p1, kxTagListVal(p2, KxFRMATA_LocalVarCount), item);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t frmatDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frmatCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return frmatDelete(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return frmatSetGet(cl, obj, method, args);
    case KxRM_COPY: return frmatCopy(cl, obj, p1, p2, args);
    case KxFRMSRCM_EVALUATE: return frmatEvaluate(obj, p1, p2, args);
    case KxFRMSRCM_ENUMOUTPUTCHANNELS:
    case KxFRMSRCM_ENUMINPUTCHANNELS:
    case KxFRLOM_REFRESHIMAGES: return frmatForEach(obj, method, p1, p2, args, true);
    case KxFRMSRCM_PHASEQUERY: frmatForEach(obj, method, p1, p2, args, false); return 1;
    case KxFRMSRCM_FILTERENUM:
    case KxFRLOM_ENUMERATE: return frmatEnumerate(cl, obj, method, p1, p2, args);
    case KxFRLOM_INSERT:
        if (!args) KX_FAIL("kxfrmat", 340, 0, "%s", "Inserting no node into a material");
        KxAddTail(&frmatDataOf(obj)->nodes, args);
        frmatDataOf(obj)->registerNeed = 0; // linked again before the next evaluation
        return 1;
    case KxFRLOM_LINK: return frmatLink(obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return frmatChannelLink(obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frmatTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// ---- kxfrmale ----

bool frmaleAddRef(FrmaleData* d, const char* name) {
    auto* ref = static_cast<FrmatRef*>(KxAllocMem(sizeof(FrmatRef), KxMEMF_CLEAR));
    if (!ref) return false;
    ref->node.name = KxStrDup(name);
    if (!ref->node.name) {
        KxFreeMem(ref);
        return false;
    }
    KxAddTail(&d->refs, ref);
    return true;
}

void frmaleAddList(FrmaleData* d, const KxList* list) {
    if (!list || !list->head) return;
    for (KxNode* n = list->head; n->succ; n = n->succ)
        if (n->name && !frmaleAddRef(d, n->name)) return;
}

void frmaleFreeRefs(FrmaleData* d) {
    if (!d->refs.head) return;
    while (auto* ref = static_cast<FrmatRef*>(KxRemHead(&d->refs))) {
        KxStrFree(ref->node.name);
        KxFreeMem(ref);
    }
}

int64_t frmaleCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrmaleData* d = frmaleDataOf(created);
    KxNewList(&d->refs);
    if (args)
        frmaleAddList(d, reinterpret_cast<const KxList*>(
                             KxTagVal(static_cast<KxTagItem*>(args), KxFRMALEA_Materials, 0)));
    return kxWord(created);
}

int64_t frmaleSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRMALEA_Materials)
            frmaleAddList(frmaleDataOf(obj), reinterpret_cast<const KxList*>(item->value));
        else if (KxInheritTag(cl, obj, KxRM_SET, item))
            result = kxWord(item);
    }
    return result;
}

int64_t frmaleCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    FrmaleData* d = frmaleDataOf(copy);
    KxNewList(&d->refs);
    for (KxNode* n = kxFirst(&frmaleDataOf(obj)->refs); n; n = kxNext(n))
        if (!frmaleAddRef(d, n->name)) {
            KxObjectDelete(copy);
            return 0;
        }
    return kxWord(copy);
}

int64_t frmaleToMaterials(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool stopAtZero) {
    for (KxNode* n = kxFirst(&frmaleDataOf(obj)->refs); n; n = kxNext(n)) {
        void* material = reinterpret_cast<FrmatRef*>(n)->material;
        if (material && !KxSendMsgA3(material, method, p1, p2, args) && stopAtZero) return 0;
    }
    return 1;
}

int64_t frmaleLink(void* obj, KxMsgArgs args) {
    auto* library = static_cast<KxList*>(args);
    if (!library || !library->head) return 1;
    KxFrLibGroup* group = nullptr;
    for (KxNode* n = kxFirst(library); n && !group; n = kxNext(n))
        if (reinterpret_cast<KxFrLibGroup*>(n)->clid == KxCLID_FRMATBASE)
            group = reinterpret_cast<KxFrLibGroup*>(n);
    if (!group) return 1;
    for (KxNode* n = kxFirst(&frmaleDataOf(obj)->refs); n; n = kxNext(n))
        reinterpret_cast<FrmatRef*>(n)->material = KxFindName(&group->objects, n->name);
    return 1;
}

int64_t frmaleTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

int64_t frmaleDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frmaleCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: frmaleFreeRefs(frmaleDataOf(obj)); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return frmaleSet(cl, obj, args);
    case KxRM_COPY: return frmaleCopy(cl, obj, p1, p2, args);
    case KxFRMSRCM_EVALUATE: return frmaleToMaterials(obj, method, p1, p2, args, false) | 1;
    case KxFRMSRCM_ENUMOUTPUTCHANNELS:
    case KxFRMSRCM_ENUMINPUTCHANNELS: return frmaleToMaterials(obj, method, p1, p2, args, true);
    case KxFRMSRCM_PHASEQUERY: frmaleToMaterials(obj, method, p1, p2, args, false); return 1;
    case KxFRLOM_LINK: return frmaleLink(obj, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frmaleTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

void* frmaleAlloc(KxAllocator* alloc, uint64_t size) {
    void* p =
        alloc ? alloc->alloc(alloc->userData, size, KxMEMF_CLEAR, alloc) : KxAllocMem(size, KxMEMF_CLEAR);
    if (p && alloc) memset(p, 0, size);
    return p;
}

int64_t frmaleTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag != KxFRMALEA_Materials) return KxInheritA3(cl, obj, method, p1, p2, args);
    void* file = kxPtr(p1);
    if (method == KxFRBOCM_WRITETAG) {
        auto* list = reinterpret_cast<KxList*>(item->value);
        int32_t count = list && list->head ? KxNodeCount(list) : 0;
        if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(item->tag))) ||
            !KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(count)))
            return 0;
        for (KxNode* n = count ? list->head : nullptr; n && n->succ; n = n->succ)
            if (!KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITESTRING, p1, 0,
                                  n->name ? n->name : const_cast<char*>("")))
                return 0;
        return 1;
    }
    auto* alloc = reinterpret_cast<KxAllocator*>(p2);
    int64_t count = 0;
    if (!KxReadLong(file, &count)) return 0;
    if (count < 0 || count > (1 << 20))
        KX_FAIL("kxfrmat", 480, 0, "Bad material count %lld", (long long)count);
    auto* list = static_cast<KxList*>(frmaleAlloc(alloc, sizeof(KxList)));
    if (!list) return 0;
    KxNewList(list);
    item->value = kxWord(list);
    for (int64_t i = 0; i < count; i++) {
        auto* node = static_cast<KxNode*>(frmaleAlloc(alloc, sizeof(KxNode)));
        if (!node) return 0;
        KxAddTail(list, node);
        if (!KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READSTRING, p1, p2, &node->name)) return 0;
    }
    return 1;
}

KxClass* frmatCreateClass(uint32_t super, uint32_t clid, KxDispatcher dispatcher, int32_t size,
                          const char* name) {
    return KxClassCreate(int32_t(super), clid, dispatcher, size, KxRCA_Name, name, KxRCA_Vendor, "Quendrel",
                         KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
}
} // namespace

KX_API int32_t KxRegisterFRMatBaseClass(KxApp* app) {
    if (frmatBaseClass && KxClassFind(KxCLID_FRMATBASE) == frmatBaseClass) return 1;
    if (!KxRegisterPhaseSystemClass(app) || !KxRegisterFrMappingSourceClass(app)) return 0;
    if (!KxRegisterPhaseInitializationClass(app) || !KxRegisterTimeChannelClass(app) ||
        !KxRegisterRaySampleClass(app))
        return 0;
    auto phase = int32_t(KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0,
                                          KxArgWord(KxCLID_PHASEINITIALIZATION)));
    if (phase < 0) return 0;
    auto time = int32_t(
        KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(KxCLID_TIMECHANNEL)));
    if (!time) return 0;
    KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_ADDINPUTCHANNEL, KxCLID_PHASEINITIALIZATION, 0,
                     KxArgWord(KxCLID_TIMECHANNEL));
    KxClass* cl = frmatCreateClass(KxCLID_FRMAPSOURCE, KxCLID_FRMATBASE, frmatBaseDispatcher, 0, "kxfrmaba");
    if (!cl) return 0;
    frmatInitPhase = phase;
    frmatTimeIndex = time;
    frmatBaseClass = cl;
    return 1;
}

KX_API int32_t KxRegisterFRMatClass(KxApp* app) {
    if (frmatClass && KxClassFind(KxCLID_FRMAT) == frmatClass) return 1;
    if (!KxRegisterRMatPropClass(app) || !KxRegisterRMatPropLevelClass(app) || !KxRegisterFRMatBaseClass(app))
        return 0;
    KxClass* cl = frmatCreateClass(KxCLID_FRMATBASE, KxCLID_FRMAT, frmatDispatcher,
                                   int32_t(sizeof(FrmatData)), "kxfrmat");
    if (!cl) return 0;
    frmatClass = cl;
    return 1;
}

KX_API int32_t KxRegisterFRMatLevelClass(KxApp* app) {
    if (frmatLevelClass && KxClassFind(KxCLID_FRMATLEVEL) == frmatLevelClass) return 1;
    if (!KxRegisterFRMatBaseClass(app)) return 0;
    KxClass* cl = frmatCreateClass(KxCLID_FRMATBASE, KxCLID_FRMATLEVEL, frmaleDispatcher,
                                   int32_t(sizeof(FrmaleData)), "kxfrmale");
    if (!cl) return 0;
    frmatLevelClass = cl;
    return 1;
}
