// kxfrpart: base of the particle renderers. Which rendering systems draw an item, its parent atom, the
// render context's class data size, and the single pixel the subclasses fall back on.
#include <cmath>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxrtshellids.h"
#include "kx/kxsupp.h"
#include "kxpartint.h"

namespace {

constexpr int64_t partMaxRenderClasses = 65536;
constexpr int32_t partReadRing = 16;

// Blocks of an item created without an allocator; freed with the item.
struct PartBlock {
    PartBlock* next;
    uint64_t pad;
};

struct PartData {
    void* parent;
    int32_t* renderClasses;
    KxAllocator* alloc; // the creation's, or own
    KxAllocator own;
    PartBlock* blocks;
};

KxClass* partClass = nullptr;
int32_t partRenderClass = 0;
int32_t partContextSize = 0;

struct PartReadArray {
    const void* array;
    int64_t count;
};
thread_local PartReadArray partReadArrays[partReadRing] = {};
thread_local int32_t partReadNext = 0;

PartData* partDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(partClass, obj));
    return reinterpret_cast<PartData*>((at + 7) & ~uintptr_t(7));
}

void* partOwnAlloc(void* user, uint64_t size, int32_t, KxAllocator*) {
    auto* d = static_cast<PartData*>(user);
    auto* b = static_cast<PartBlock*>(KxAllocMem(size + sizeof(PartBlock), KxMEMF_CLEAR));
    if (!b) return nullptr;
    b->next = d->blocks;
    d->blocks = b;
    return b + 1;
}

void* partAllocWith(KxAllocator* a, uint64_t size) {
    if (size == 0) size = 1;
    return a && a->alloc ? a->alloc(a->userData, size, 0, a) : KxAllocMem(size, KxMEMF_CLEAR);
}

int64_t partCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    PartData* d = partDataOf(created);
    d->own.alloc = partOwnAlloc;
    d->own.userData = d;
    d->alloc = p1 ? reinterpret_cast<KxAllocator*>(p1) : &d->own;
    auto* tags = static_cast<KxTagItem*>(args);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (item->tag == KxFRHA_Parent) d->parent = reinterpret_cast<void*>(item->value);
    auto* list = reinterpret_cast<const int32_t*>(KxTagVal(tags, KxFRPAA_RenderClasses, 0));
    if (list) {
        int64_t n = 0;
        while (list[n] && n < partMaxRenderClasses)
            n++;
        auto* copy = static_cast<int32_t*>(partAllocWith(d->alloc, uint64_t(n + 1) * sizeof(int32_t)));
        if (!copy) {
            kxPartDiscard(created);
            return 0;
        }
        std::memcpy(copy, list, uint64_t(n) * sizeof(int32_t));
        copy[n] = 0;
        d->renderClasses = copy;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t partDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    PartData* d = partDataOf(obj);
    while (PartBlock* b = d->blocks) {
        d->blocks = b->next;
        KxFreeMem(b);
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t partSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    PartData* d = partDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRHA_Parent) {
            if (method == KxRM_SET)
                d->parent = reinterpret_cast<void*>(item->value);
            else if (item->value)
                *reinterpret_cast<void**>(item->value) = d->parent;
            continue;
        }
        if (item->tag == KxFRPAA_RenderClasses) {
            if (method == KxRM_GET && item->value)
                *reinterpret_cast<int32_t**>(item->value) = d->renderClasses;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t partClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = method == KxRM_GETCLATTR ? 1 : 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRSURFA_RenderClass) {
            if (method == KxRM_SETCLATTR) {
                partRenderClass = int32_t(item->value);
                result = reinterpret_cast<intptr_t>(item);
            } else if (item->value) {
                *reinterpret_cast<int32_t*>(item->value) = partRenderClass;
            }
            continue;
        }
        if (item->tag == KxFRPAA_ContextDataSize && method == KxRM_GETCLATTR) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = partContextSize;
            continue;
        }
        int64_t r = KxInheritTag(cl, obj, method, item);
        if (method == KxRM_SETCLATTR && r) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t partIsRenderClass(void* obj, KxMsgArgs args) {
    auto clid = int32_t(reinterpret_cast<intptr_t>(args));
    const int32_t* list = partDataOf(obj)->renderClasses;
    if (!list) return clid == partRenderClass ? 1 : 0;
    for (; *list; list++)
        if (*list == clid) return 1;
    return 0;
}

// One particle: evaluate, then hand the sample to the context's callback.
int64_t partRenderStep(void* obj, int64_t sample, KxMsgArgs args) {
    auto* context = static_cast<KxPPRenderBlock*>(args);
    if (!context) return 0;
    if (!KxSendMsgA3(obj, KxFRPAM_EVALUATE, reinterpret_cast<intptr_t>(context), 0,
                     reinterpret_cast<void*>(sample)))
        return 0;
    return context->sample ? context->sample(context, obj, sample) : 1;
}

int64_t partRenderPoint(void* obj, int64_t zbuffer, int64_t point, KxMsgArgs args) {
    if (!point) return reinterpret_cast<intptr_t>(obj);
    auto* z = reinterpret_cast<void*>(zbuffer);
    auto* camera = static_cast<const KxScanlineCamera*>(args);
    if (!z || !camera)
        KX_FAIL("kxfrpart", __LINE__, 0, "%s", "kxfrpart: a point drawn without z-buffer or camera");
    if (!KxSendMsgA3(z, KxZBM_DECLARECHANNELS, 0, 0, nullptr)) return 0;
    return kxPartPixel(z, camera, *reinterpret_cast<const KxVECTOR*>(point));
}

int64_t partStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag != KxFRPAA_RenderClasses) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* file = reinterpret_cast<void*>(p1);
    if (!file) return 0;
    if (method == KxFRBOCM_WRITETAG) {
        auto* list = reinterpret_cast<const int32_t*>(item->value);
        int64_t n = 0;
        while (list && list[n] && n < partMaxRenderClasses)
            n++;
        if (n == 0) return 1;
        if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(KxFRPAA_RenderClasses)) ||
            !KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(n)))
            return 0;
        for (int64_t i = 0; i < n; i++)
            if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(list[i]))) return 0;
        return 1;
    }
    int64_t n = 0;
    if (!KxReadLong(file, &n)) return 0;
    if (n < 0 || n > partMaxRenderClasses)
        KX_FAIL("kxfrpart", __LINE__, 0, "kxfrpart: %lld render classes in a stream",
                static_cast<long long>(n));
    auto* list = static_cast<int32_t*>(
        partAllocWith(reinterpret_cast<KxAllocator*>(p2), uint64_t(n + 1) * sizeof(int32_t)));
    if (!list) return 0;
    item->value = reinterpret_cast<intptr_t>(list);
    for (int64_t i = 0; i < n; i++) {
        int64_t v = 0;
        if (!KxReadLong(file, &v)) {
            list[i] = 0;
            return 0;
        }
        list[i] = int32_t(v);
    }
    list[n] = 0;
    return 1;
}

int64_t partDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return partCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return partDelete(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return partClassAttrs(cl, obj, method, args);
    case KxRM_SET:
    case KxRM_GET: return partSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM:
    case KxFRHM_ADDOBJECT:
    case KxFRHM_BOOLOP:
    case KxFRHM_ADDTRIM:
    case KxFRPAM_EVALUATE:
    case KxFRPAM_EVALUATEHIT:
    case KxFRPAM_ENUMNEEDEDCHANNELS: return reinterpret_cast<intptr_t>(obj);
    case KxFRSURFM_ISRENDERCLASS: return partIsRenderClass(obj, args);
    case KxFRPAM_RENDER: return partRenderStep(obj, p1, args);
    case KxFRPAM_RENDERPOINTS: return partRenderPoint(obj, p1, p2, args);
    case KxFRPACM_SETCONTEXTDATASIZE: {
        auto size = int64_t(reinterpret_cast<intptr_t>(args));
        if (size > partContextSize && size <= (1 << 20)) partContextSize = int32_t(size);
        return 0;
    }
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return partStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KxPartSlots kxPartSlots = {};

KxAllocator* kxPartAllocator(void* item) {
    return partDataOf(item)->alloc;
}

void kxPartDiscard(void* item) {
    if (partDataOf(item)->alloc == &partDataOf(item)->own) KxSendMsgA3(item, KxRM_DELETE, 0, 0, nullptr);
}

void* kxPartAlloc(void* item, uint64_t size) {
    return partAllocWith(kxPartAllocator(item), size);
}

void* kxPartCopy(void* item, const void* src, int64_t count, uint64_t size, bool* failed) {
    if (!src || count <= 0) return nullptr;
    void* copy = kxPartAlloc(item, uint64_t(count) * size);
    if (!copy) {
        *failed = true;
        return nullptr;
    }
    std::memcpy(copy, src, uint64_t(count) * size);
    return copy;
}

int64_t kxPartReadArray(int64_t stream, int64_t alloc, KxTagItem* item, int32_t doubles) {
    auto* file = reinterpret_cast<void*>(stream);
    int64_t count = 0;
    if (!file || !KxReadLong(file, &count))
        KX_FAIL("kxfrpart", __LINE__, 0, "kxfrpart: tag %u cut short", item->tag);
    if (count < 0 || count > kxPartMaxStreamCount)
        KX_FAIL("kxfrpart", __LINE__, 0, "kxfrpart: tag %u with a bad count %lld", item->tag,
                static_cast<long long>(count));
    uint64_t n = uint64_t(count) * uint64_t(doubles);
    auto* values =
        static_cast<double*>(partAllocWith(reinterpret_cast<KxAllocator*>(alloc), n * sizeof(double)));
    if (!values) KX_FAIL("kxfrpart", __LINE__, 0, "kxfrpart: no memory for tag %u", item->tag);
    item->value = reinterpret_cast<intptr_t>(values);
    for (uint64_t i = 0; i < n; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &values[i]))
            KX_FAIL("kxfrpart", __LINE__, 0, "kxfrpart: tag %u cut short", item->tag);
    partReadArrays[partReadNext] = {values, count};
    partReadNext = (partReadNext + 1) % partReadRing;
    return 1;
}

int64_t kxPartArrayLimit(const void* array, int64_t count) {
    for (const PartReadArray& r : partReadArrays)
        if (r.array && r.array == array && r.count < count) return r.count;
    return count;
}

int64_t kxPartWriteArray(int64_t stream, KxTagItem* item, int64_t count, int32_t doubles) {
    if (!item->value) return 1;
    // An array read from a stream is written with no more elements than it holds.
    count = kxPartArrayLimit(reinterpret_cast<const void*>(item->value), count < 0 ? 0 : count);
    uint32_t method = doubles == 1   ? KxFRBOCM_WRITEFLOATARRAYTAG
                      : doubles == 4 ? KxFRBOCM_WRITEVECTOR4ARRAYTAG
                                     : KxFRBOCM_WRITEVECTORARRAYTAG;
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, method, stream, count, item);
}

int64_t kxPartLongTag(uint32_t method, int64_t stream, KxTagItem* item) {
    if (method == KxFRBOCM_WRITETAG)
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, stream, 0, item);
    return KxReadLong(reinterpret_cast<void*>(stream), &item->value);
}

int64_t kxPartFloatTag(uint32_t method, int64_t stream, int64_t alloc, KxTagItem* item) {
    if (method == KxFRBOCM_WRITETAG) {
        if (!item->value) return 1;
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEFLOATTAG, stream, 0, item);
    }
    return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_READFLOATTAG, stream, alloc, item);
}

bool kxPartInstall(const uint32_t* clids, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        auto slot =
            int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clids[i])));
        if (!slot) return false;
        switch (clids[i]) {
        case KxCLID_ASCCHANNEL: kxPartSlots.asc = slot; break;
        case KxCLID_LSCCHANNEL: kxPartSlots.lsc = slot; break;
        case KxCLID_NORMALCHANNEL: kxPartSlots.normal = slot; break;
        case KxCLID_SURFHORCHANNEL: kxPartSlots.hor = slot; break;
        case KxCLID_SURFVERCHANNEL: kxPartSlots.ver = slot; break;
        case KxCLID_RAYCHANNEL: kxPartSlots.ray = slot; break;
        case KxCLID_IDCHANNEL: kxPartSlots.id = slot; break;
        default: break;
        }
    }
    return true;
}

KxPointRenderAttrs* kxPartChannels(void* item, const KxPointChannelDesc* desc, int64_t elements,
                                   bool* failed) {
    if (!desc || desc->count < 1 || elements < 0) return nullptr;
    KxAllocator* a = kxPartAllocator(item);
    auto* node = static_cast<KxPointRenderAttrs*>(partAllocWith(a, sizeof(KxPointRenderAttrs)));
    auto* values =
        node ? static_cast<double**>(partAllocWith(a, uint64_t(desc->count) * sizeof(double*))) : nullptr;
    auto* common =
        values ? static_cast<KxPointCommonData*>(partAllocWith(a, sizeof(KxPointCommonData))) : nullptr;
    if (!common || !KxInitPointCommonData(a, desc, common)) {
        *failed = true;
        return nullptr;
    }
    node->values = values;
    node->common = common;
    node->extra = nullptr;
    // Only the description's own elements are read; the rest stay 0.
    int64_t given = desc->pointCount < elements ? (desc->pointCount > 0 ? desc->pointCount : 0) : elements;
    for (int32_t c = 0; c < desc->count; c++) {
        int64_t size = common->elements[c] > 0 ? common->elements[c] : 0;
        values[c] = static_cast<double*>(partAllocWith(a, uint64_t(size * elements) * sizeof(double)));
        if (!values[c]) {
            *failed = true;
            return nullptr;
        }
        std::memset(values[c], 0, uint64_t(size * elements) * sizeof(double));
        if (given && desc->values && desc->values[c])
            std::memcpy(values[c], desc->values[c], uint64_t(size * given) * sizeof(double));
    }
    return node;
}

int64_t kxPartLinkChannels(KxPointRenderAttrs* head, int64_t link, int64_t message, void* channelObject) {
    for (KxPointRenderAttrs* n = head; n; n = static_cast<KxPointRenderAttrs*>(n->extra))
        if (n->common && !MapPointChannels(n->common, int32_t(link), channelObject,
                                           reinterpret_cast<const char**>(message)))
            return 0;
    return 1;
}

void kxPartCopyChannels(const KxPointRenderAttrs* head, void* sample, int64_t k, int64_t second, double w) {
    for (auto* n = head; n; n = static_cast<const KxPointRenderAttrs*>(n->extra)) {
        const KxPointCommonData* c = n->common;
        if (!c || !n->values || !c->indices || !c->elements) continue;
        for (int32_t i = 0; i < c->count; i++) {
            double* out = kxPartSlot(sample, c->indices[i]);
            const double* v = n->values[i];
            int32_t size = c->elements[i];
            if (!out || !v || size < 1) continue;
            // Values are held in the channel's own element size (linking may have lowered the size used).
            const double* a = v + k * size;
            if (second < 0) {
                std::memcpy(out, a, uint64_t(size) * sizeof(double));
                continue;
            }
            const double* b = v + second * size;
            for (int32_t j = 0; j < size; j++)
                out[j] = (1 - w) * a[j] + w * b[j];
        }
    }
}

int64_t kxPartPixel(void* zbuffer, const KxScanlineCamera* camera, const KxVECTOR& point) {
    KxVECTOR s;
    KxMxTransform(&s, &camera->modelView, &point);
    if (camera->projection != 1) s.z = std::sqrt(point.x * point.x + point.y * point.y + point.z * point.z);
    double transparency = 0.0;
    double at[3] = {s.x, s.y, s.z};
    return KxSendMsgA3(zbuffer, KxZBM_PIXEL, reinterpret_cast<intptr_t>(&transparency), 0, at);
}

int64_t kxPartRender(KxPPRenderBlock* context, int64_t count, int32_t stride, KxVECTOR (*key)(void*, int64_t),
                     int64_t (*step)(void*, int64_t), void* user) {
    if (!context->sort) {
        for (int64_t i = 0; i < count; i += stride)
            if (!step(user, i)) return 0;
        return 1;
    }
    KxSortContext* sort = KxBeginSort(0);
    if (!sort) return 0;
    for (int64_t i = 0; i < count; i += stride) {
        KxVECTOR p = key(user, i);
        double k = context->projection == 1 ? p.z : p.x * p.x + p.y * p.y + p.z * p.z;
        if (!KxAddSortItem(sort, k, reinterpret_cast<void*>(i + 1)) ||
            (context->cancel && *context->cancel)) {
            KxEndSort(sort);
            return 0;
        }
    }
    if (!KxDoSort(sort)) {
        KxEndSort(sort);
        return 0;
    }
    double k = 0;
    int64_t result = 1;
    while (void* item = KxGetSortItem(sort, &k)) {
        if (!step(user, reinterpret_cast<intptr_t>(item) - 1)) {
            result = 0;
            break;
        }
    }
    KxEndSort(sort);
    return result;
}

KX_API int32_t KxRegisterFrParticleClass(KxApp* app) {
    if (partClass && KxClassFind(KxCLID_FRPARTICLE) == partClass) return 1;
    if (!KxRegisterFrSurfClass(app) || !KxRegisterRaySampleClass(app) || !KxRegisterASCChannelClass(app))
        return 0;
    const uint32_t channels[] = {KxCLID_ASCCHANNEL};
    if (!kxPartInstall(channels, 1)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRSURFACE), KxCLID_FRPARTICLE, partDispatcher,
                                int32_t(sizeof(PartData) + 8), KxRCA_Name, "kxfrpart", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    partClass = cl;
    return 1;
}
