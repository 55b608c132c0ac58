// kxobjlay services to the objects: idle queue, extensions, resolver, time, dynamic attributes,
// status texts and asynchronous work under the layer's lock.
#include "kx/kxttagids.h"
#include "kxobjlayint.h"

namespace {

constexpr int32_t idleMaxPasses = 1000000;
constexpr int32_t idleMaxExtensions = 51;

struct IdleExtension {
    uint32_t extensionClass;
    int32_t key;
    uint32_t layerClass;
};
IdleExtension idleExtensions[idleMaxExtensions];
int32_t idleExtensionCount = 0;

int64_t idleAdd(void* obj, KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (d->flags & (KxOLAYF_IDLEOVERFLOW | KxOLAYF_DELETING)) return 0;
    auto* m = static_cast<KxIdleMsg*>(KxRemHead(&d->idleFree));
    if (!m) m = static_cast<KxIdleMsg*>(KxAllocMem(sizeof(KxIdleMsg), KxMEMF_CLEAR));
    if (!m) return 0;
    m->object = reinterpret_cast<void*>(p1);
    m->method = uint32_t(p2);
    m->param = reinterpret_cast<intptr_t>(args);
    if (m->object) KxSendMsgA3(m->object, KxRM_REF, 0, 0, nullptr);
    KxAddTail(&d->idleQueue, &m->node);
    return 1;
}

// One queued record leaves: run (unless dropped), unreference, recycle.
void idleHandle(KxObjLayData* d, KxIdleMsg* m, bool drop) {
    KxRemove(&m->node);
    void* o = m->object;
    if (o && !drop) KxSendMsgA3(o, m->method, 0, 0, KxArgWord(m->param));
    if (o) KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
    *m = KxIdleMsg{};
    KxAddTail(&d->idleFree, &m->node);
}

int64_t idleFindExtension(KxObjLayData* d, int64_t key) {
    for (int32_t i = 0; i < d->extensionCount; i++)
        if (d->extensionKeys[i] == int32_t(key)) return KxOlayPtr(d->extensions[i]);
    return 0;
}

int64_t idleFindTagClose(KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (uint32_t(p1) == KxTTA_UniqueId)
        if (int64_t ext = idleFindExtension(d, p2)) return ext;
    if (d->findTagObj && d->optResolvMth)
        return KxSendMsgA3(d->findTagObj, uint32_t(d->optResolvMth), int32_t(p1), p2, args);
    return 0;
}

int64_t idleSetDynAttrs(void* obj, KxObjLayData* d, KxMsgArgs args) {
    if (!d->dynAttrs) d->dynAttrs = KxObjectCreate(KxCLID_TTAG, KxTAG_END);
    if (!d->dynAttrs) return reinterpret_cast<intptr_t>(args);
    int64_t r = KxSendMsgA3(d->dynAttrs, KxRM_SET, 0, 0, args);
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, args);
    return r;
}

int64_t idleGetDynAttrs(void* obj, KxObjLayData* d, KxMsgArgs args) {
    int64_t r = reinterpret_cast<intptr_t>(args);
    if (d->dynAttrs) r = KxSendMsgA3(d->dynAttrs, KxRM_GET, 0, 0, args);
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, args);
    return r;
}

int64_t idleAsync(void* obj, KxObjLayData* d, int64_t p1, int64_t p2, KxMsgArgs args, uint32_t lockMth) {
    if (!d->asyncExecutor) return 0;
    if (!lockMth) {
        KxSendMsgA3(d->asyncExecutor, KxASYNCM_DOMSGA3, p1, p2, args);
        return KxOlayPtr(d->asyncExecutor);
    }
    KxTagItem tags[] = {{KxASYNCA_LockObj, 0, KxOlayPtr(obj)},
                        {KxASYNCA_LockMth, 0, int64_t(lockMth)},
                        {KxASYNCA_ReleaseMth, 0, int64_t(KxOLAYM_RELEASE)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(d->asyncExecutor, KxASYNCM_DOMSGA3, p1, p2, tags);
    return KxOlayPtr(d->asyncExecutor);
}

} // namespace

int64_t KxOlayRunIdles(void* obj, KxObjLayData* d, void* filter, uint32_t method, bool drop, bool selective) {
    d->flags &= ~KxOLAYF_IDLEOVERFLOW;
    int32_t passes = 0;
    for (;;) {
        d->flags |= KxOLAYF_IDLERUNNING;
        KxNode* last = d->idleQueue.tailpred;
        if (!last || !last->pred) break; // empty queue
        int32_t handled = 0;
        for (KxNode* n = KxOlayFirst(&d->idleQueue); n;) {
            KxNode* next = KxOlayNext(n);
            bool isLast = n == last;
            auto* m = reinterpret_cast<KxIdleMsg*>(n);
            bool match = !filter || m->object == filter || (selective && method && m->method != method);
            if (match) {
                idleHandle(d, m, drop);
                handled++;
            }
            // A message of this pass ran the queue itself: this pass is over.
            if (isLast || !(d->flags & KxOLAYF_IDLERUNNING)) break;
            n = next;
        }
        if (!handled) break;
        if (++passes >= idleMaxPasses) {
            d->flags |= KxOLAYF_IDLEOVERFLOW;
            break;
        }
    }
    d->flags &= ~KxOLAYF_IDLERUNNING;
    (void)obj;
    return 1;
}

// Records still queued at deletion are not run; their references go, and a queued reselection step
// of the layer itself is freed.
void KxOlayFreeIdles(void* obj, KxObjLayData* d) {
    while (auto* m = static_cast<KxIdleMsg*>(KxRemHead(&d->idleQueue))) {
        if (m->object == obj) {
            if (m->method == KxOLAYM_SELECTAFTERUNDO)
                if (auto* step = reinterpret_cast<KxUndoStep*>(m->param)) KxOlayDropStep(obj, step);
        } else if (m->object) {
            KxSendMsgA3(m->object, KxRM_UNREF, 0, 0, nullptr);
        }
        KxFreeMem(m);
    }
    while (KxNode* n = static_cast<KxNode*>(KxRemHead(&d->idleFree)))
        KxFreeMem(n);
}

int64_t KxOlayRegisterExtension(int64_t p1, int64_t p2, int64_t p3) {
    if (idleExtensionCount >= idleMaxExtensions)
        KX_FAIL("kxobjlay", __LINE__, 0, "Maximum extension limit exeeded");
    for (int32_t i = 0; i < idleExtensionCount; i++)
        if (idleExtensions[i].extensionClass == uint32_t(p1) && idleExtensions[i].key == int32_t(p2))
            KX_FAIL("kxobjlay", __LINE__, 0, "Extension %d::%d already registered", int32_t(p1), int32_t(p2));
    idleExtensions[idleExtensionCount++] = IdleExtension{uint32_t(p1), int32_t(p2), uint32_t(p3)};
    return 1;
}

void KxOlayMakeExtensions(void* obj, KxObjLayData* d) {
    for (int32_t i = 0; i < idleExtensionCount; i++) {
        const IdleExtension& e = idleExtensions[i];
        if (!KxObjectIsOfKind(obj, e.layerClass)) continue;
        if (d->extensionCount >= kxOlayMaxExtensions) {
            KxErrPos("kxobjlay", __LINE__);
            Kx_Error("kxobjlay: no slot left for extension %d::%d", int32_t(e.extensionClass), e.key);
            break;
        }
        void* ext = KxObjectCreate(e.extensionClass, KxTAG_END);
        if (!ext) continue;
        KxSendMsgA3(ext, KxRM_REF, 0, 0, nullptr);
        d->extensions[d->extensionCount] = ext;
        d->extensionKeys[d->extensionCount++] = e.key;
    }
}

int64_t KxOlayIdleMessage(void* obj, KxObjLayData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled) {
    *handled = true;
    switch (method) {
    case KxOLAYM_ADDIDLEMSG: return idleAdd(obj, d, p1, p2, args);
    case KxOLAYM_EXECIDLES:
    case KxOLAYM_STRIPIDLESTOOBJ: return KxOlayRunIdles(obj, d, args, 0, false, false);
    case KxOLAYM_EXECSELECTEDIDLES: return KxOlayRunIdles(obj, d, args, uint32_t(p1), p2 != 0, true);
    case KxOLAYM_FINDEXTENSION: return idleFindExtension(d, reinterpret_cast<intptr_t>(args));
    case KxOLAYM_FINDTAGCLOSE: return idleFindTagClose(d, p1, p2, args);
    case KxOLAYM_OPTRESOLV:
        return d->findTagObj && d->optResolvMth
                   ? KxSendMsgA3(d->findTagObj, uint32_t(d->optResolvMth), int32_t(p1), p2, args)
                   : 0;
    case KxOLAYM_INVTAGCLOSE:
        return d->findTagObj && d->optResolvInvMth
                   ? KxSendMsgA3(d->findTagObj, uint32_t(d->optResolvInvMth), p1, p2, args)
                   : 0;
    case KxOLAYM_SETCURRENTTIME:
        if (args) d->currentTime = *static_cast<double*>(args);
        if (p1) KxOlayNotify(obj, {{KxOLAYA_CurrentTime, 0}});
        return 1;
    case KxOLAYM_GETCURRENTIME:
        if (args) *static_cast<double*>(args) = d->currentTime;
        return 1;
    case KxOLAYM_SETCURRENTFRAME: d->currentFrame = int32_t(reinterpret_cast<intptr_t>(args)); return 1;
    case KxOLAYM_GETCURRENTFRAME:
        if (args) *static_cast<int32_t*>(args) = d->currentFrame;
        return 1;
    case KxOLAYM_GETENDTIME:
        if (args) *static_cast<double*>(args) = d->endTime;
        return d->endTime > 1e-8 ? 1 : 0;
    case KxOLAYM_SETDYNATTRS: return idleSetDynAttrs(obj, d, args);
    case KxOLAYM_GETDYNATTRS: return idleGetDynAttrs(obj, d, args);
    case KxOLAYM_CHORNOTIFICATION: KxOlayNotify(obj, {{KxTTM_NEWCHOR, 0}}); return 1;
    case KxOLAYM_SHOWMSG:
        if (!d->progressIndicator) return 0;
        KxSetAttrs(d->progressIndicator, 247500u, args, KxTAG_END);
        return 1;
    case KxOLAYM_DOASYNCSHARED: return idleAsync(obj, d, p1, p2, args, KxOLAYM_LOCKSHARED);
    case KxOLAYM_DOASYNCEXCLUSIVE: return idleAsync(obj, d, p1, p2, args, KxOLAYM_LOCKEXCLUSIVE);
    case KxOLAYM_DOASYNC: return idleAsync(obj, d, p1, p2, args, 0);
    default: *handled = false; return 0;
    }
}
