// kxfrls: the render light source, base of every light the renderer evaluates: colour, falloff,
// shadows, light mappings and the single-sample cast.
#include <type_traits>

#include "kxlightint.h"

KxFrlsSlots kxFrlsSlots = {0, 0, 0, 0, 0, 0, 0, -1};

namespace {

static_assert(std::is_trivially_copyable_v<KxFrlsData>, "instance data is copied byte-wise");

KxClass* frlsClass = nullptr;
bool frlsReady = false;
int32_t frlsQuerySize = 8; // scratch bytes of a query record; only raised

constexpr double frlsMinRadius = 1e-7;

void frlsDerive(KxFrlsData* d) {
    if (d->falloff == 2) d->coeff = 1 / d->radius;
    if (d->falloff == 3) d->coeff = 1 / (d->radius * d->radius);
}

// The own tags of a creation or SET list; on SET the others go to the superclass.
int64_t frlsApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    KxFrlsData* d = kxLightData<KxFrlsData>(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRLSA_Shadows: d->shadows = item->value ? 1 : 0; break;
        case KxFRLSA_Color:
            if (item->value)
                for (int32_t k = 0; k < 3; k++)
                    d->color[k] = reinterpret_cast<const double*>(item->value)[k];
            break;
        case KxFRLSA_Falloff: d->falloff = uint8_t(item->value & 0xff); break;
        case KxFRLSA_Radius:
            if (item->value) {
                double r = *reinterpret_cast<const double*>(item->value);
                d->radius = r > 0 ? r : frlsMinRadius;
            }
            break;
        case KxFRLSA_VolumeLighting: d->flags = uint8_t(item->value ? d->flags | 1 : d->flags & ~1); break;
        case KxFRLSA_DiffuseOnly: d->flags = uint8_t(item->value ? d->flags | 2 : d->flags & ~2); break;
        case KxFRLSA_WorldSize: break; // the distant light's, at creation
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    frlsDerive(d);
    return result;
}

int64_t frlsCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    kxLightData<KxFrlsData>(cl, created)->radius = 1.0;
    frlsApply(cl, created, static_cast<KxTagItem*>(args), false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t frlsGet(KxClass* cl, void* obj, KxMsgArgs args) {
    const KxFrlsData* d = kxLightData<KxFrlsData>(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool known = true;
        switch (item->tag) {
        case KxFRLSA_Shadows: kxLightPutInt(item, d->shadows); break;
        case KxFRLSA_Color:
            if (item->value)
                for (int32_t k = 0; k < 3; k++)
                    reinterpret_cast<double*>(item->value)[k] = d->color[k];
            break;
        case KxFRLSA_Falloff: kxLightPutInt(item, d->falloff); break;
        case KxFRLSA_Radius:
            if (item->value) *reinterpret_cast<double*>(item->value) = d->radius;
            break;
        case KxFRLSA_VolumeLighting: kxLightPutInt(item, d->flags & 1); break;
        case KxFRLSA_DiffuseOnly: kxLightPutInt(item, d->flags & 2); break;
        case KxFRLSA_HasFixedPosition:
        case KxFRLSA_HasFiniteAngle:
        case KxFRLSA_HasFixedDirection:
        case KxFRLSA_CreatesCaustics:
        case KxFRLSA_EmitsPhotons: kxLightPutInt(item, 0); break;
        case KxFRLSA_OptimizePhotonEmission: kxLightPutInt(item, 1); break;
        case KxFRLSA_Size:
            if (item->value) *reinterpret_cast<int64_t*>(item->value) = 0;
            break;
        case KxFRLSA_Position:
        case KxFRLSA_Angle:
        case KxFRLSA_Direction: break; // left untouched
        default: known = false; break;
        }
        if (known)
            result = reinterpret_cast<intptr_t>(item);
        else if (KxInheritTag(cl, obj, KxRM_GET, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t frlsGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRLSA_ShadeNodeSize) {
            kxLightPutInt(item, frlsQuerySize);
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// Mappings of the light phase may change the light sample's Illumination.
void frlsEvaluateMappings(const KxFrlsData* d, void* light, void* surface, const KxLightQuery* q) {
    for (KxSLNode* n = d->mappings; n; n = n->next) {
        void* record[4] = {light, surface, nullptr, q ? q->context : nullptr};
        KxSendMsgA3(reinterpret_cast<void*>(n->value), KxFROM_EVALUATE, kxFrlsSlots.lightPhase, 0, record);
    }
}

int64_t frlsEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const KxFrlsData* d = kxLightData<KxFrlsData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    frlsEvaluateMappings(d, light, reinterpret_cast<void*>(p2), static_cast<const KxLightQuery*>(args));
    double* ilm = kxLightVal(light, kxFrlsSlots.ilm);
    const double* dist = kxLightVal(light, kxFrlsSlots.dist);
    if (!ilm || !dist) return reinterpret_cast<intptr_t>(obj);
    double dd = *dist, f = 1;
    switch (d->falloff) {
    case 1:
        if (dd >= d->radius) return 0;
        f = (d->radius - dd) / d->radius;
        break;
    case 2: f = 1 / (dd * d->coeff + 1); break;
    case 3: f = 1 / (dd * dd * d->coeff + 1); break;
    default: break;
    }
    for (int32_t k = 0; k < 3; k++)
        ilm[k] *= f;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t frlsCastLight(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const KxFrlsData* d = kxLightData<KxFrlsData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    void* surface = reinterpret_cast<void*>(p2);
    auto* q = static_cast<KxLightQuery*>(args);
    if (!q) KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: light %u cast without a query record", KxCLID_FRLIGHTSOURCE);
    KxVECTOR* at = kxLightVec(light, kxFrlsSlots.asc);
    const KxVECTOR* from = kxLightVec(surface, kxFrlsSlots.asc);
    if (at && from) *at = *from;
    double* ilm = kxLightVal(light, kxFrlsSlots.ilm);
    if (ilm)
        for (int32_t k = 0; k < 3; k++)
            ilm[k] = d->color[k];
    if (!KxSendMsgA3(obj, KxFRLSM_EVALUATE, p1, p2, args)) return 0;
    if (ilm && ilm[0] == 0 && ilm[1] == 0 && ilm[2] == 0) return 0;
    auto fn = d->shadows ? q->shadowed : q->unshadowed;
    if (!fn) return 0;
    return fn(q->tracer, light, surface, q->mode);
}

int64_t frlsEvaluatePhoton(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const KxFrlsData* d = kxLightData<KxFrlsData>(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    if (double* ilm = kxLightVal(light, kxFrlsSlots.ilm))
        for (int32_t k = 0; k < 3; k++)
            ilm[k] = d->color[k];
    frlsEvaluateMappings(d, light, reinterpret_cast<void*>(p2), static_cast<const KxLightQuery*>(args));
    return reinterpret_cast<intptr_t>(obj);
}

void frlsFreeNode(KxAllocator* alloc, KxSLNode* n) {
    if (alloc && alloc->alloc) {
        if (alloc->free) alloc->free(alloc->userData, n, sizeof(KxSLNode));
    } else {
        KxFreeMem(n);
    }
}

// New mappings go in front. The copies are spliced in only when every one was made, so a failure
// leaves the list as it was.
int64_t frlsAddMappings(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    KxFrlsData* d = kxLightData<KxFrlsData>(cl, obj);
    auto* given = static_cast<KxSLNode*>(args);
    if (!given) return 1;
    if (!d->mappings) {
        d->mappings = given;
        return 1;
    }
    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    KxSLNode *first = nullptr, *last = nullptr;
    for (KxSLNode* n = given; n; n = n->next) {
        KxSLNode* copy = KxAllocSLNode(alloc, n->value, int32_t(sizeof(KxSLNode)));
        if (!copy) {
            while (first) {
                KxSLNode* next = first->next;
                frlsFreeNode(alloc, first);
                first = next;
            }
            KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: no memory for a mapping node of light %u",
                    KxCLID_FRLIGHTSOURCE);
        }
        if (last)
            last->next = copy;
        else
            first = copy;
        last = copy;
    }
    last->next = d->mappings;
    d->mappings = first;
    return 1;
}

// Keeps only the mappings of the light phase.
int64_t frlsFilterMappings(KxClass* cl, void* obj) {
    KxFrlsData* d = kxLightData<KxFrlsData>(cl, obj);
    int32_t phase = kxFrlsSlots.lightPhase;
    KxSLNode** link = &d->mappings;
    while (KxSLNode* n = *link) {
        uint32_t mask = 0;
        KxSendMsgA3(reinterpret_cast<void*>(n->value), KxFRMM_PHASEQUERY, 0, 0, &mask);
        if (phase >= 0 && (mask & (1u << (phase % 32))))
            link = &n->next;
        else
            *link = n->next;
    }
    return reinterpret_cast<intptr_t>(obj);
}

void* frlsAlloc(int64_t allocator, uint64_t size) {
    auto* a = reinterpret_cast<KxAllocator*>(allocator);
    if (a && a->alloc) return a->alloc(a->userData, size, 0, a);
    return KxAllocMem(size, 0);
}

int64_t frlsWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    void* file = reinterpret_cast<void*>(p1);
    if (!item || !file) return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, args);
    switch (item->tag) {
    case KxFRLSA_Shadows:
    case KxFRLSA_Falloff:
    case KxFRLSA_VolumeLighting:
    case KxFRLSA_DiffuseOnly:
        return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(item->tag))) &&
               KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(item->value)));
    case KxFRLSA_Color: {
        if (!item->value) KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: light colour tag %u without value", item->tag);
        auto* c = reinterpret_cast<const double*>(item->value);
        KxFLOATCOLOR3 color{c[0], c[1], c[2]};
        return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(item->tag))) &&
               KxColor3Write(&color, file);
    }
    case KxFRLSA_Radius:
        if (!item->value) KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: light radius tag %u without value", item->tag);
        return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(item->tag))) &&
               KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, reinterpret_cast<void*>(item->value));
    default: return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, args);
    }
}

int64_t frlsReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    void* file = reinterpret_cast<void*>(p1);
    if (!item || !file) return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, args);
    switch (item->tag) {
    case KxFRLSA_Shadows:
    case KxFRLSA_Falloff:
    case KxFRLSA_VolumeLighting:
    case KxFRLSA_DiffuseOnly: {
        int64_t v = 0;
        if (!KxReadLong(file, &v)) KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: light tag %u cut short", item->tag);
        item->value = v;
        return 1;
    }
    case KxFRLSA_Color:
    case KxFRLSA_Radius: {
        bool color = item->tag == KxFRLSA_Color;
        auto* v = static_cast<double*>(frlsAlloc(p2, color ? 3 * sizeof(double) : sizeof(double)));
        item->value = reinterpret_cast<intptr_t>(v);
        if (!v) KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: no memory for light tag %u", item->tag);
        bool ok;
        if (color) {
            KxFLOATCOLOR3 c{};
            ok = KxColor3Read(&c, file) != 0;
            v[0] = c.r, v[1] = c.g, v[2] = c.b;
        } else {
            *v = 0;
            ok = KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, v) != 0;
        }
        if (ok) return 1;
        kxRtFreeWith(p2, v, color ? 3 * sizeof(double) : sizeof(double));
        item->value = 0;
        KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: light tag %u cut short", item->tag);
    }
    default: return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, args);
    }
}

int64_t frlsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frlsCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return frlsApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return frlsGet(cl, obj, args);
    case KxRM_GETCLATTR: return frlsGetClassAttr(cl, obj, args);
    case KxFRLSM_CASTLIGHT: return frlsCastLight(cl, obj, p1, p2, args);
    case KxFRLSM_EVALUATE: return frlsEvaluate(cl, obj, p1, p2, args);
    case KxFRLSM_ADDMAPPINGS: return frlsAddMappings(cl, obj, p1, args);
    case KxFRLSM_ALLREADY: return frlsFilterMappings(cl, obj);
    case KxFRLSCM_RESERVEQUERY: {
        auto size = int64_t(reinterpret_cast<intptr_t>(args));
        if (size > frlsQuerySize && size <= INT32_MAX) frlsQuerySize = int32_t(size);
        return reinterpret_cast<intptr_t>(cl);
    }
    case KxFRLSM_EVALUATEPHOTON: return frlsEvaluatePhoton(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG: return frlsWriteTag(cl, obj, p1, p2, args);
    case KxFRBOCM_READTAG: return frlsReadTag(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KxFrlsData* kxFrlsDataOf(void* obj) {
    return kxLightData<KxFrlsData>(frlsClass, obj);
}

KX_API int32_t KxRegisterFRLightSourceClass(KxApp* app) {
    if (frlsReady && KxClassFind(KxCLID_FRLIGHTSOURCE) == frlsClass) return 1;
    frlsReady = false;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterZChannelClass(app) || !KxRegisterASCChannelClass(app) ||
        !KxRegisterRayChannelClass(app) || !KxRegisterIlmChannelClass(app) || !KxRegisterPhaseSystemClass(app) ||
        !KxRegisterPhaseLightClass(app))
        KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: light %u cannot register the classes it builds on",
                KxCLID_FRLIGHTSOURCE);
    KxFrlsSlots s = kxFrlsSlots;
    if (!(s.dist = kxLightInstall(KxCLID_ZCHANNEL)) || !(s.ray = kxLightInstall(KxCLID_RAYCHANNEL)) ||
        !(s.asc = kxLightInstall(KxCLID_ASCCHANNEL)) || !(s.ilm = kxLightInstall(KxCLID_ILMCHANNEL)))
        return 0;
    s.lightPhase = int32_t(
        KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(KxCLID_PHASELIGHT)));
    if (s.lightPhase < 0) KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: cannot install phase %u", KxCLID_PHASELIGHT);
    KxClass* cl = KxClassFind(KxCLID_FRLIGHTSOURCE);
    if (cl && cl->hdr.dispatcher != frlsDispatcher)
        KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: class %u is already registered", KxCLID_FRLIGHTSOURCE);
    if (!cl)
        cl = KxClassCreate(int32_t(KxCLID_FRBASEOBJECT), KxCLID_FRLIGHTSOURCE, frlsDispatcher,
                           kxLightOwnSize<KxFrlsData>(), KxRCA_Name, "kxfrls", KxRCA_Vendor, "Quendrel",
                           KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    if (!cl)
        KX_FAIL("kxfrls", __LINE__, 0, "kxraytr: cannot create class %u with superclass %u", KxCLID_FRLIGHTSOURCE,
                KxCLID_FRBASEOBJECT);
    kxFrlsSlots.dist = s.dist, kxFrlsSlots.ray = s.ray, kxFrlsSlots.asc = s.asc, kxFrlsSlots.ilm = s.ilm;
    kxFrlsSlots.lightPhase = s.lightPhase;
    frlsClass = cl;
    frlsQuerySize = 8;
    frlsReady = true;
    return 1;
}
