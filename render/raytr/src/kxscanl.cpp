// "Scan Line": scan-converts the inserted particles into a z-buffer and hands it on as one surface.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kx/kxapp.h"
#include "kx/kxfreng.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxrtshellids.h"
#include "kxrtshells.h"

namespace {

constexpr int32_t SCANL_CH_OBJECTS = 1;
constexpr int32_t SCANL_CH_SETTING = 2;

struct ScanlEntry {
    KxNode node;
    void* object;
};

struct ScanlData {
    KxList* objects;
    void* surface;
    void* atom;
    void* zbuffer;
    void* tracer;
    double rect[8];
    double scale;
    int32_t width, height;
    double time, periodicTime;
    KxMATRIX modelView, cameraSpace;
    int32_t dataType, cancel, objectCount, changed, projection;
    uint8_t shadows, reflections, borrowed;
    void* progress;
    void* channelMapper;
};

using ScanlParams = KxScanlineCamera;

ScanlData* scanlDataOf(KxClass* cl, void* obj) {
    return static_cast<ScanlData*>(KxInstData(cl, obj));
}

void scanlFreeList(ScanlData* d) {
    if (d->objects && !d->borrowed) {
        while (void* e = KxRemHead(d->objects))
            KxFreeMem(e);
        KxFreeMem(d->objects);
    }
    d->objects = nullptr;
    d->borrowed = 0;
}

bool scanlNewList(ScanlData* d) {
    scanlFreeList(d);
    d->objects = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (!d->objects) return false;
    KxNewList(d->objects);
    return true;
}

template <class T> T scanlAt(int64_t address, T def) {
    return address ? *reinterpret_cast<const T*>(address) : def;
}

void scanlSetMapper(ScanlData* d, void* mapper) {
    if (d->channelMapper) KxObjectDelete(d->channelMapper);
    d->channelMapper = mapper ? reinterpret_cast<void*>(KxSendMsgA3(mapper, KxRM_COPY, 0, 0, nullptr)) : nullptr;
}

// Takes one own tag; false when it belongs to the base class.
bool scanlSetTag(ScanlData* d, const KxTagItem* item) {
    int64_t v = item->value;
    uint32_t t = item->tag;
    if (t >= KxREA_BoxX && t <= KxREA_ImgHeight) {
        d->rect[t - KxREA_BoxX] = scanlAt<double>(v, d->rect[t - KxREA_BoxX]);
        d->changed |= SCANL_CH_SETTING;
        return true;
    }
    switch (t) {
    case KxREA_ModelView:
    case KxREA_CameraSpace:
        if (v) (t == KxREA_ModelView ? d->modelView : d->cameraSpace) = *reinterpret_cast<const KxMATRIX*>(v);
        break;
    case KxREA_Time: d->time = scanlAt<double>(v, d->time); break;
    case KxREA_PeriodicTime: d->periodicTime = scanlAt<double>(v, d->periodicTime); break;
    case KxREA_XResol: d->width = int32_t(v); break;
    case KxREA_YResol: d->height = int32_t(v); break;
    case KxREA_Projection: d->projection = int32_t(v); break;
    case KxSCLA_Depth: d->scale = scanlAt<double>(v, d->scale); break;
    case KxSCLA_DataType: d->dataType = int32_t(v); break;
    case KxSCLA_Reflections: d->reflections = v ? 1 : 0; break;
    case KxSCLA_Shadows: d->shadows = v ? 1 : 0; break;
    case KxREA_ChannelMapper: scanlSetMapper(d, reinterpret_cast<void*>(v)); return true;
    case KxREA_ProgressIndicator: d->progress = reinterpret_cast<void*>(v); return true;
    case KxSCLA_Tracer: d->tracer = scanlAt<void*>(v, nullptr); return true;
    default: return false;
    }
    d->changed |= SCANL_CH_SETTING;
    return true;
}

int64_t scanlSet(KxClass* cl, void* obj, KxMsgArgs args) {
    ScanlData* d = scanlDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (scanlSetTag(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t scanlGet(KxClass* cl, void* obj, KxMsgArgs args) {
    ScanlData* d = scanlDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<int32_t*>(item->value);
        if (item->tag == KxREA_IsActive) {
            if (out) *out = d->objects && d->objectCount > 0 ? 1 : 0;
            continue;
        }
        if (item->tag == KxREA_IsChanged) {
            if (out) *out = d->changed ? 1 : 0;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t scanlDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    ScanlData* d = scanlDataOf(cl, obj);
    if (d->channelMapper) KxObjectDelete(d->channelMapper);
    d->channelMapper = nullptr;
    scanlFreeList(d);
    for (void** o : {&d->surface, &d->atom, &d->zbuffer}) {
        if (*o) KxObjectDelete(*o);
        *o = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t scanlCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, nullptr));
    if (!created) return 0;
    ScanlData* d = scanlDataOf(cl, created);
    d->scale = 1.0;
    d->dataType = 3;
    d->zbuffer = KxObjectCreate(KxCLID_ZBUFFER, KxTAG_END);
    d->atom = KxObjectCreate(KxCLID_FRATOM, KxTAG_END);
    d->surface = d->atom ? KxObjectCreate(KxCLID_SOBJARRAY, KxSURFA_Parent, d->atom, KxTAG_END) : nullptr;
    if (!d->zbuffer || !d->atom || !d->surface) {
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    // Creation tags of the list above; others are ignored.
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        scanlSetTag(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t scanlInitZBuffer(ScanlData* d, int32_t w, int32_t h, double aspect) {
    return KxSendMsgA3(d->zbuffer, KxZBM_INITIALIZE, w, h, &aspect);
}

void scanlFillParams(ScanlData* d, ScanlParams* p, int32_t w, int32_t h) {
    p->width = w;
    p->height = h;
    std::memcpy(p->rect, d->rect, sizeof(p->rect));
    p->modelView = d->modelView;
    p->cameraSpace = d->cameraSpace;
    p->xAxis = {1, 0, 0};
    p->yAxis = {0, 1, 0};
    p->zAxis = {0, 0, 1};
    KxMxFTransformL(&p->xAxis, &d->cameraSpace);
    KxMxFTransformL(&p->yAxis, &d->cameraSpace);
    KxMxFTransformL(&p->zAxis, &d->cameraSpace);
    p->projection = d->projection;
    p->tracer = d->tracer;
}

// Scan-converts every object; 1 done, 0 failed or cancelled, 2 stopped by the progress object.
int64_t scanlConvert(ScanlData* d, ScanlParams* p, KxList* prePass) {
    KxSetAttrs(d->zbuffer, KxZBA_ModelView, &d->modelView, KxZBA_CameraSpace, &d->cameraSpace, KxZBA_Projection,
               d->projection == 1 ? 1 : 0, KxZBA_DataType, d->dataType, KxTAG_END);
    int32_t index = 0;
    for (KxNode* n = d->objects->head; n && n->succ; n = n->succ, index++) {
        if (d->cancel) return 0;
        void* object = reinterpret_cast<ScanlEntry*>(n)->object;
        KxSetAttrs(d->zbuffer, KxZBA_Particle, object, KxTAG_END);
        if (!KxSendMsgA3(object, KxFRPAM_RENDERPOINTS, reinterpret_cast<intptr_t>(d->zbuffer), 0, p)) return 0;
        if (d->progress && index % 10 == 0 && KxSendMsgA3(d->progress, KxPROGM_STEP, 0, 0, KxArgWord(index)))
            return 2;
    }
    KxSetAttrs(d->surface, KxSOARRA_ZBuffer, d->zbuffer, KxFRHA_ReflectionInvisible, d->reflections ? 0 : 1,
               KxFRHA_ShadowInvisible, 1, KxTAG_END);
    if (prePass) KxAddTail(prePass, d->surface);
    return 1;
}

int64_t scanlRender(ScanlData* d, KxList* prePass) {
    if (d->progress) {
        KxSendMsgA3(d->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(d->objectCount > 1 ? d->objectCount : 1));
        KxSetAttrs(d->progress, KxPROGMA_Text, "Scanline", KxTAG_END);
    }
    d->changed = 0;
    int32_t w = int32_t(std::floor(d->width * d->scale + 0.5));
    int32_t h = int32_t(std::floor(d->height * d->scale + 0.5));
    if (w < 2) w = 2;
    if (h < 2) h = 2;
    double aspect = double(d->width) * d->rect[KxREA_BoxHeight - KxREA_BoxX] /
                    (double(d->height) * d->rect[KxREA_BoxWidth - KxREA_BoxX]);
    ScanlParams params{};
    scanlFillParams(d, &params, w, h);
    void* sample = d->channelMapper ? reinterpret_cast<void*>(KxSendMsgA3(d->channelMapper, KxRM_COPY, 0, 0, nullptr))
                                    : nullptr;
    if (!sample) {
        if (d->progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
        return 0;
    }
    params.raySample = sample;
    int64_t result = 0;
    if (KxSendMsgA3(sample, KxRAYSMPM_BEGIN, 0, 0, nullptr)) {
        bool empty = !d->objects || !d->objects->head || !d->objects->head->succ;
        if (empty)
            result = scanlInitZBuffer(d, 2, 2, aspect) ? 1 : 0;
        else if (scanlInitZBuffer(d, w, h, aspect))
            result = scanlConvert(d, &params, prePass);
    }
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
    KxObjectDelete(sample);
    return d->cancel || result == 2 ? 2 : result;
}

int64_t scanlInsert(ScanlData* d, void* object) {
    if (!d->objects && !scanlNewList(d)) return 0;
    auto* e = static_cast<ScanlEntry*>(KxAllocMem(sizeof(ScanlEntry), KxMEMF_CLEAR));
    if (!e) return 0;
    e->object = object;
    KxAddTail(d->objects, e);
    d->objectCount++;
    d->changed |= SCANL_CH_OBJECTS;
    return 1;
}

int64_t scanlDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return scanlCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return scanlDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return scanlSet(cl, obj, args);
    case KxRM_GET: return scanlGet(cl, obj, args);
    case KxREM_RENDER: return scanlRender(scanlDataOf(cl, obj), static_cast<KxList*>(args));
    case KxREM_ABORT: scanlDataOf(cl, obj)->cancel = 1; return 1;
    case KxREM_CLEARABORT: scanlDataOf(cl, obj)->cancel = 0; return 1;
    case KxREM_INSERT: return scanlInsert(scanlDataOf(cl, obj), args);
    case KxREM_ENDWORLD: {
        ScanlData* d = scanlDataOf(cl, obj);
        if (!scanlNewList(d)) return 0;
        d->changed |= SCANL_CH_OBJECTS;
        d->objectCount = 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxREM_CLEANUP: return scanlInitZBuffer(scanlDataOf(cl, obj), 2, 2, 1.0);
    case KxREM_ENUMSHAREDATA:
        if (!p1) return 0;
        return KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), reinterpret_cast<intptr_t>(args),
                           KxCLID_SCANLINE, scanlDataOf(cl, obj)->objects);
    case KxREM_SHAREDATA: {
        ScanlData* d = scanlDataOf(cl, obj);
        scanlFreeList(d);
        d->objects = static_cast<KxList*>(args);
        d->borrowed = 1;
        d->objectCount = 0;
        for (KxNode* n = d->objects ? d->objects->head : nullptr; n && n->succ; n = n->succ)
            d->objectCount++;
        d->changed |= SCANL_CH_OBJECTS;
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterScanLineClass(KxApp* app) {
    KxClass* have = KxClassFind(KxCLID_SCANLINE);
    if (have && have->hdr.dispatcher == scanlDispatcher) return 1;
    if (!kxRtShellRegister(app, KxCLID_ZBUFFER) || !KxRegisterRenSysClass(app) ||
        !kxRtShellRegister(app, KxCLID_FRPARTICLE))
        return 0;
    if (!kxRtShellRegister(app, KxCLID_SOBJARRAY)) return 0;
    if (!kxRtShellRegister(app, KxCLID_FRATOM)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_RENSYS, KxCLID_SCANLINE, scanlDispatcher, int32_t(sizeof(ScanlData)),
                                KxRCA_Name, "Scan Line", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                                KxRCA_Generation, 1, KxTAG_END);
    return cl && cl->hdr.dispatcher == scanlDispatcher ? 1 : 0;
}
