// "Post Processing": links, updates and runs the named post effect of the scene on the rendered image.
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfreng.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxoutrec.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxrtshells.h"

namespace {

constexpr int32_t POSPRO_CH_OBJECTS = 1;
constexpr int32_t POSPRO_CH_LIBRARY = 2;
constexpr int32_t POSPRO_CH_SETTING = 8;
constexpr int32_t POSPRO_CH_MATERIAL = 0x10;
constexpr int32_t POSPRO_NAME_MAX = 255;

struct PosproData {
    KxList* effects;         // post-effect library, not owned
    KxList* materials;       // material-base library, not owned
    KxList* particleEffects; // post-particle-effect library, not owned
    KxList* objects;
    KxList outputs;
    void* current;
    double rect[8];
    int32_t width, height;
    double time, periodicTime, fstop, focus;
    KxMATRIX modelView, cameraSpace;
    int32_t projection, cancel, changed;
    uint8_t extentsKnown, linked, dof, active, borrowed;
    int32_t xExt, yExt;
    double xExtRel, yExtRel;
    void* tracer;
    int32_t traceMethod;
    void* progress;
    int32_t threads;
    char name[POSPRO_NAME_MAX + 1];
};

// Instance data start on a 4-byte boundary: ours is placed at the next 8-byte one.
PosproData* posproDataOf(KxClass* cl, void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(cl, obj));
    return reinterpret_cast<PosproData*>((at + 7) & ~uintptr_t(7));
}

void posproReport(int32_t line, const char* text) {
    KxErrPos("kxpospro", line);
    Kx_Error("%s", text);
}

template <class T> T posproAt(int64_t address, T def) {
    return address ? *reinterpret_cast<const T*>(address) : def;
}

void posproFreeList(PosproData* d) {
    if (d->objects && !d->borrowed) {
        while (void* e = KxRemHead(d->objects))
            KxFreeMem(e);
        KxFreeMem(d->objects);
    }
    d->objects = nullptr;
    d->borrowed = 0;
}

bool posproNewList(PosproData* d) {
    posproFreeList(d);
    d->objects = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (!d->objects) return false;
    KxNewList(d->objects);
    return true;
}

void posproUnlink(PosproData* d) {
    d->linked = 0;
    d->extentsKnown = 0;
}

void posproSetName(PosproData* d, const char* name) {
    if (!name) name = "";
    char cut[POSPRO_NAME_MAX + 1];
    std::strncpy(cut, name, POSPRO_NAME_MAX);
    cut[POSPRO_NAME_MAX] = 0;
    if (std::strcmp(cut, d->name) == 0) return;
    std::memcpy(d->name, cut, sizeof(d->name));
    d->changed |= POSPRO_CH_LIBRARY;
    d->current = nullptr;
    posproUnlink(d);
}

// Builds a tag list in place: slot pairs of tag and value, ended by KxTAG_END.
struct PosproTags {
    KxTagItem items[40];
    int32_t count = 0;
    void add(uint32_t tag, int64_t value) {
        items[count].tag = tag;
        items[count].pad = 0;
        items[count].value = value;
        count++;
        items[count].tag = KxTAG_END;
        items[count].value = 0;
    }
    void addAddress(uint32_t tag, const void* p) { add(tag, reinterpret_cast<intptr_t>(p)); }
};

// The settings the effect's link depends on.
void posproLinkTags(PosproData* d, PosproTags* t) {
    t->addAddress(KxPOSTPRA_Time, &d->time);
    t->addAddress(KxPOSTPRA_PeriodicTime, &d->periodicTime);
    t->add(KxPOSTPRA_Projection, d->projection);
    t->addAddress(KxPOSTPRA_FocusingDistance, &d->focus);
    t->addAddress(KxPOSTPRA_FStop, &d->fstop);
    t->add(KxPOSTPRA_DepthOfField, d->dof);
}

void* posproNamedEffect(PosproData* d) {
    if (!d->effects || !d->name[0]) return nullptr;
    return KxFindName(d->effects, d->name);
}

bool posproLink(PosproData* d) {
    if (d->linked) return true;
    if (void* effect = posproNamedEffect(d)) {
        PosproTags t;
        posproLinkTags(d, &t);
        if (!KxSendMsgA3(effect, KxPOSTPRM_LINK, reinterpret_cast<intptr_t>(d->objects), 0, t.items))
            return false;
    }
    d->linked = 1;
    return true;
}

void* posproOutputOf(void* effect) {
    void* out = nullptr;
    if (effect) KxGetAttrs(effect, KxPIMGA_Output, &out, KxTAG_END);
    return out;
}

bool posproUpdate(PosproData* d) {
    if (d->changed) {
        int32_t was = d->changed;
        d->changed = 0;
        d->current = nullptr;
        // A failed link or update is tried again by the next update.
        if (!posproLink(d)) {
            d->changed = was;
            return false;
        }
        if (void* effect = posproNamedEffect(d)) {
            PosproTags t;
            for (int32_t i = 0; i < 8; i++)
                t.addAddress(KxPOSTPRA_PlaneX + uint32_t(i), &d->rect[i]);
            posproLinkTags(d, &t);
            if (!KxSendMsgA3(effect, KxPOSTPRM_UPDATE, 0, 0, t.items)) {
                d->changed = was;
                return false;
            }
            int32_t active = 0;
            KxGetAttrs(effect, KxPOSTPRA_IsActive, &active, KxTAG_END);
            if (active) {
                d->current = effect;
                KxSetAttrs(effect, KxPOSTPRA_ResolX, d->width, KxPOSTPRA_ResolY, d->height, KxTAG_END);
            }
        }
    }
    if (void* out = posproOutputOf(d->current)) KxSetAttrs(out, KxOUTPA_KeepOutputObject, 1, KxTAG_END);
    return true;
}

void posproExtents(PosproData* d) {
    if (d->extentsKnown) return;
    if (d->changed && !posproUpdate(d)) return;
    d->xExt = d->yExt = 0;
    d->xExtRel = d->yExtRel = 0;
    d->extentsKnown = 1;
    if (!d->active) return;
    if (d->current)
        KxGetAttrs(d->current, KxPOSTPRA_XExtend, &d->xExt, KxPOSTPRA_YExtend, &d->yExt, KxPOSTPRA_XExtendRel,
                   &d->xExtRel, KxPOSTPRA_YExtendRel, &d->yExtRel, KxTAG_END);
    for (KxNode* n = d->particleEffects ? d->particleEffects->head : nullptr; n && n->succ; n = n->succ) {
        int32_t active = 0, x = 0, y = 0;
        double xr = 0, yr = 0;
        KxGetAttrs(n, KxPPEA_Active, &active, KxTAG_END);
        if (!active) continue;
        KxGetAttrs(n, KxPPEA_XExtend, &x, KxPPEA_YExtend, &y, KxPPEA_XExtendRel, &xr, KxPPEA_YExtendRel, &yr,
                   KxTAG_END);
        if (x > d->xExt) d->xExt = x;
        if (y > d->yExt) d->yExt = y;
        if (xr > d->xExtRel) d->xExtRel = xr;
        if (yr > d->yExtRel) d->yExtRel = yr;
    }
}

// Takes one own tag; false when it belongs to the base class.
bool posproSetTag(PosproData* d, const KxTagItem* item) {
    int64_t v = item->value;
    uint32_t t = item->tag;
    if (t >= KxREA_BoxX && t <= KxREA_ImgHeight) {
        d->rect[t - KxREA_BoxX] = posproAt<double>(v, d->rect[t - KxREA_BoxX]);
        d->changed |= POSPRO_CH_SETTING;
        return true;
    }
    switch (t) {
    case KxPOSPROA_Tracer: d->tracer = reinterpret_cast<void*>(v); return true;
    case KxPOSPROA_TraceMethod: d->traceMethod = int32_t(v); return true;
    case KxPOSPROA_CurrentPostEffect: posproSetName(d, reinterpret_cast<const char*>(v)); return true;
    case KxREA_ModelView:
    case KxREA_CameraSpace:
        if (v) (t == KxREA_ModelView ? d->modelView : d->cameraSpace) = *reinterpret_cast<const KxMATRIX*>(v);
        d->changed |= POSPRO_CH_SETTING;
        return true;
    case KxREA_Time: d->time = posproAt<double>(v, d->time); break;
    case KxREA_PeriodicTime: d->periodicTime = posproAt<double>(v, d->periodicTime); break;
    case KxREA_FocusingDistance: d->focus = posproAt<double>(v, d->focus); break;
    case KxREA_FStop: d->fstop = posproAt<double>(v, d->fstop); break;
    case KxREA_Projection: d->projection = int32_t(v); break;
    case KxREA_DepthOfField: d->dof = v ? 1 : 0; break;
    case KxREA_XResol:
    case KxREA_YResol:
        (t == KxREA_XResol ? d->width : d->height) = int32_t(v);
        if (d->current)
            KxSetAttrs(d->current, t == KxREA_XResol ? KxPOSTPRA_ResolX : KxPOSTPRA_ResolY, int32_t(v),
                       KxTAG_END);
        return true;
    case KxREA_IsActive:
        d->active = v ? 1 : 0;
        d->extentsKnown = 0;
        return true;
    case KxREA_ProgressIndicator: d->progress = reinterpret_cast<void*>(v); return true;
    case KxREA_ThreadCount: d->threads = int32_t(v); return true;
    default: return false;
    }
    // The settings above change what the effect's link depends on.
    d->changed |= POSPRO_CH_SETTING;
    posproUnlink(d);
    return true;
}

int64_t posproSet(KxClass* cl, void* obj, KxMsgArgs args) {
    PosproData* d = posproDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (posproSetTag(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

double posproScaling(PosproData* d, uint32_t in, uint32_t out) {
    if (!d->current || !d->active) return 1.0;
    double a = 1.0, b = 1.0;
    KxGetAttrs(d->current, in, &a, out, &b, KxTAG_END);
    return a * b;
}

bool posproGetTag(PosproData* d, const KxTagItem* item) {
    int64_t a = item->value;
    auto put = [a](auto v) {
        if (a) *reinterpret_cast<decltype(v)*>(a) = v;
    };
    switch (item->tag) {
    case KxPOSPROA_MainBuffer:
        if (d->changed) {
            posproReport(__LINE__, "Post processing result image not known yet");
            put(static_cast<void*>(nullptr));
        } else {
            put(d->current);
        }
        return true;
    case KxREA_XResol: put(d->width); return true;
    case KxREA_YResol: put(d->height); return true;
    case KxREA_XExtend:
        posproExtents(d);
        put(d->xExt);
        return true;
    case KxREA_YExtend:
        posproExtents(d);
        put(d->yExt);
        return true;
    case KxREA_XExtendRel:
        posproExtents(d);
        put(d->xExtRel);
        return true;
    case KxREA_YExtendRel:
        posproExtents(d);
        put(d->yExtRel);
        return true;
    case KxREA_IsActive:
        if (!d->active) {
            put(int32_t(0));
        } else if (d->changed) {
            posproReport(__LINE__, "Post processing active state not known yet");
            put(int32_t(0));
        } else {
            put(int32_t(d->current ? 1 : 0));
        }
        return true;
    case KxREA_IsChanged: put(int32_t(d->changed ? 1 : 0)); return true;
    case KxREA_HorizontalScaling:
        put(posproScaling(d, KxPIMGA_InputHorizontalScaling, KxPIMGA_OutputHorizontalScaling));
        return true;
    case KxREA_VerticalScaling:
        put(posproScaling(d, KxPIMGA_InputVerticalScaling, KxPIMGA_OutputVerticalScaling));
        return true;
    case KxREA_RenderInput: put(posproOutputOf(d->current)); return true;
    case KxREA_OutputList: put(&d->outputs); return true;
    default: return false;
    }
}

int64_t posproGet(KxClass* cl, void* obj, KxMsgArgs args) {
    PosproData* d = posproDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (posproGetTag(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

void posproClearOutputs(PosproData* d) {
    while (void* out = KxRemHead(&d->outputs))
        KxSendMsgA3(out, KxRM_UNREF, 0, 0, nullptr);
}

int64_t posproDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    PosproData* d = posproDataOf(cl, obj);
    posproClearOutputs(d);
    posproFreeList(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t posproCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, nullptr));
    if (!created) return 0;
    PosproData* d = posproDataOf(cl, created);
    KxNewList(&d->outputs);
    d->active = 1;
    d->threads = 1;
    if (!posproNewList(d)) {
        KxSendMsgA3(created, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    // Creation tags of the list above; others are ignored.
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        posproSetTag(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t posproRender(PosproData* d) {
    if (!posproUpdate(d)) return 0;
    if (!d->current || !d->active) return 1;
    void* effect = d->current;
    if (d->progress) {
        KxSendMsgA3(d->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(100));
        KxSetAttrs(d->progress, KxPROGMA_Text, "Post processing", KxTAG_END);
    }
    KxSetAttrs(effect, KxPIMGA_TerminalOutput, &d->outputs, KxTAG_END);
    int64_t answer = 0;
    if (!d->cancel) {
        PosproTags t;
        t.addAddress(KxPOSTPRA_CameraSpace, &d->cameraSpace);
        t.add(KxPOSTPRA_ResolX, d->width);
        t.add(KxPOSTPRA_ResolY, d->height);
        for (int32_t i = 0; i < 8; i++)
            t.addAddress(KxPOSTPRA_PlaneX + uint32_t(i), &d->rect[i]);
        t.addAddress(KxPOSTPRA_Time, &d->time);
        t.addAddress(KxPOSTPRA_PeriodicTime, &d->periodicTime);
        t.add(KxPOSTPRA_Projection, d->projection);
        t.addAddress(KxPOSTPRA_FocusingDistance, &d->focus);
        t.addAddress(KxPOSTPRA_FStop, &d->fstop);
        t.add(KxPOSTPRA_DepthOfField, d->dof);
        t.addAddress(KxPOSTPRA_Tracer, d->tracer);
        t.add(KxPOSTPRA_TraceMethod, d->traceMethod);
        t.addAddress(KxPOSTPRA_ProgressIndicator, d->progress);
        t.add(KxPOSTPRA_ThreadCount, d->threads);
        answer =
            KxSendMsgA3(effect, KxPOSTPRM_PROCESS, 0, reinterpret_cast<intptr_t>(&d->modelView), t.items);
    }
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
    if (void* out = posproOutputOf(effect)) KxSetAttrs(out, KxOUTPA_KeepOutputObject, 0, KxTAG_END);
    if (d->cancel) return 2;
    return answer ? 1 : 0;
}

int64_t posproInsert(PosproData* d, void* object) {
    if (!d->objects && !posproNewList(d)) return 0;
    auto* e = static_cast<KxRenSysEntry*>(KxAllocMem(sizeof(KxRenSysEntry), KxMEMF_CLEAR));
    if (!e) return 0;
    e->object = object;
    KxAddTail(d->objects, e);
    d->changed |= POSPRO_CH_OBJECTS;
    posproUnlink(d);
    return 1;
}

int64_t posproLibraryChanged(PosproData* d, int64_t clid, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    switch (clid) {
    case KxCLID_POSTPROCESSOR:
        d->effects = list;
        d->current = nullptr;
        d->changed |= POSPRO_CH_LIBRARY;
        break;
    case KxCLID_POSTPARTICLEEFFECT:
        d->particleEffects = list;
        d->changed |= POSPRO_CH_LIBRARY;
        break;
    case KxCLID_FRMATBASE:
        d->materials = list;
        d->changed |= POSPRO_CH_MATERIAL;
        break;
    default: break;
    }
    posproUnlink(d);
    return 1;
}

int64_t posproTotalOutput(PosproData* d, int64_t p1, KxMsgArgs args) {
    void* out = posproOutputOf(d->current);
    if (!out) return 1;
    KxSendMsgA3(out, KxOUTPM_CLEARBINDINGS, 0, 0, nullptr);
    auto* channels = static_cast<KxList*>(args);
    for (KxNode* n = channels ? channels->head : nullptr; n && n->succ; n = n->succ) {
        auto* ray = reinterpret_cast<KxRayNode*>(n);
        if (!n->name) continue;
        if (!KxSendMsgA3(out, KxRAWOSETM_ENABLECHANNEL, ray->storageType, reinterpret_cast<intptr_t>(n->name),
                         KxArgWord(ray->clid)))
            return 0;
    }
    if (!KxSendMsgA3(out, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, KxArgWord(p1))) return 0;
    KxSetAttrs(out, KxOUTPA_KeepOutputObject, 1, KxTAG_END);
    return 1;
}

int64_t posproEnumNeeded(PosproData* d, int64_t p1, KxMsgArgs args) {
    for (KxNode* n = d->effects ? d->effects->head : nullptr; n && n->succ; n = n->succ)
        KxSendMsgA3(n, KxPOSTPRM_ENUMNEEDEDCHANNELS, p1, 0, args);
    return 1;
}

int64_t posproOutputMessage(PosproData* d, uint32_t method, KxMsgArgs args) {
    switch (method) {
    case KxREM_ADDOUTPUT:
        if (!args) return 1;
        KxSendMsgA3(args, KxRM_REF, 0, 0, nullptr);
        KxAddTail(&d->outputs, args);
        return 1;
    case KxREM_REMOVEOUTPUT:
        for (KxNode* n = d->outputs.head; n && n->succ; n = n->succ) {
            if (n != args) continue;
            KxRemove(n);
            KxSendMsgA3(n, KxRM_UNREF, 0, 0, nullptr);
            break;
        }
        return 1;
    case KxREM_CLEAROUTPUT: posproClearOutputs(d); return 1;
    default: {
        void* first = KxRemHead(&d->outputs);
        if (first) KxSendMsgA3(first, KxRM_UNREF, 0, 0, nullptr);
        return reinterpret_cast<intptr_t>(first);
    }
    }
}

int64_t posproShareData(PosproData* d, KxMsgArgs args) {
    posproFreeList(d);
    d->objects = static_cast<KxList*>(args);
    d->borrowed = 1;
    d->changed |= POSPRO_CH_OBJECTS;
    posproUnlink(d);
    return 1;
}

int64_t posproDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return posproCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return posproDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return posproSet(cl, obj, args);
    case KxRM_GET: return posproGet(cl, obj, args);
    case KxREM_RENDER: return posproRender(posproDataOf(cl, obj));
    case KxREM_ABORT: posproDataOf(cl, obj)->cancel = 1; return 1;
    case KxREM_CLEARABORT: posproDataOf(cl, obj)->cancel = 0; return 1;
    case KxREM_INSERT: return posproInsert(posproDataOf(cl, obj), args);
    case KxREM_ADDOUTPUT:
    case KxREM_REMOVEOUTPUT:
    case KxREM_CLEAROUTPUT:
    case KxREM_UNREGISTERFIRST: return posproOutputMessage(posproDataOf(cl, obj), method, args);
    case KxREM_ENDWORLD: {
        PosproData* d = posproDataOf(cl, obj);
        if (!posproNewList(d)) return 0;
        d->changed |= POSPRO_CH_OBJECTS;
        d->effects = nullptr;
        d->particleEffects = nullptr;
        d->current = nullptr;
        posproUnlink(d);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxREM_LIBRARYCHANGED: return posproLibraryChanged(posproDataOf(cl, obj), p1, args);
    case KxREM_OBJECTSREADY: return posproLink(posproDataOf(cl, obj)) ? 1 : 0;
    case KxREM_CAMERAREADY: return posproUpdate(posproDataOf(cl, obj)) ? 1 : 0;
    case KxREM_TOTALOUTPUT: return posproTotalOutput(posproDataOf(cl, obj), p1, args);
    case KxREM_ENUMNEEDEDCHANNELS:
    case KxPOSPROM_ENUMNEEDEDCHANNELS: return posproEnumNeeded(posproDataOf(cl, obj), p1, args);
    case KxREM_ENUMSHAREDATA:
        if (!p1) return 0;
        return KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), reinterpret_cast<intptr_t>(args),
                           KxCLID_POSTPROCESSING, posproDataOf(cl, obj)->objects);
    case KxREM_SHAREDATA: return posproShareData(posproDataOf(cl, obj), args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterPostProcessingClass(KxApp* app) {
    KxClass* have = KxClassFind(KxCLID_POSTPROCESSING);
    if (have && have->hdr.dispatcher == posproDispatcher) return 1;
    if (!KxRegisterRenSysClass(app) || !KxRegisterPostProcessorClass(app) ||
        !KxRegisterPostParticleEffectClass(app) || !kxRtShellRegister(app, KxCLID_FRPARTICLE))
        return 0;
    if (!KxSetClassAttrs(KxCLID_FRPARTICLE, KxFRSURFA_RenderClass, KxCLID_POSTPROCESSING, KxTAG_END))
        return 0;
    KxClass* cl = KxClassCreate(KxCLID_RENSYS, KxCLID_POSTPROCESSING, posproDispatcher,
                                int32_t(sizeof(PosproData) + 4), KxRCA_Name, "Post Processing", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Generation, 1, KxTAG_END);
    return cl && cl->hdr.dispatcher == posproDispatcher ? 1 : 0;
}
