// kxprilay time and services: objects entering the tree take the layer's time, tolerance and recording
// mode, leaving ones are switched off; service objects follow the layer as dependents.
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxttagids.h"
#include "kxprilayint.h"

namespace {

struct TimeServiceTable {
    uint32_t classes[kxPlayMaxServices] = {};
    int32_t count = 0;
};
TimeServiceTable timeServices;

// Handed to the objects by pointer, as the time-tag attributes take them.
struct TimeRecord {
    double time;
    double tolerance;
    int32_t record;
};

// Animation objects (class 142) take their current time when they are started.
constexpr uint32_t timeAnimObjectClass = 142;
constexpr uint32_t timeAnimInitCurrent = 142505; // KxAOA_InitTimeCurrent: double*

int64_t timeStartHook(void* x, int64_t data) {
    auto* r = reinterpret_cast<TimeRecord*>(data);
    if (KxClassFind(timeAnimObjectClass) && KxObjectIsOfKind(x, timeAnimObjectClass))
        KxSetAttrs(x, timeAnimInitCurrent, &r->time, KxTAG_END);
    KxSetAttrs(x, KxTTA_Time, &r->time, KxTAG_END);
    void* keyframer = nullptr;
    KxGetAttrs(x, KxTTA_Keyframer, &keyframer, KxTAG_END);
    if (keyframer)
        KxSetAttrs(keyframer, KxKFRMA_Time, &r->time, KxKFRMA_NewKeyTolerance, &r->tolerance, KxTAG_END);
    KxSetAttrs(x, KxTTA_AnimRecord, r->record, KxTTA_Enabled, 1, KxTAG_END);
    return 1;
}

int64_t timeStopHook(void* x, int64_t) {
    KxSetAttrs(x, KxTTA_Enabled, 0, KxTAG_END);
    return 1;
}

int64_t timeStart(KxClass* cl, void* obj, KxPrimLayData* d, int64_t p1, int64_t p2, void* o) {
    if (o) {
        TimeRecord r{0, d->addKeyTolerance, d->animRecord};
        KxGetAttrs(obj, KxOLAYA_CurrentTime, &r.time, KxTAG_END);
        KxSendMsg(o, KxPRIMM_ENUM, KxRA_Hook, &timeStartHook, KxRA_HookData, &r, KxTAG_END);
    }
    return KxInheritA3(cl, obj, KxOLAYM_STARTOBJECT, p1, p2, o);
}

int64_t timeStop(KxClass* cl, void* obj, int64_t p1, int64_t p2, void* o) {
    if (o) {
        KxSendMsg(o, KxPRIMM_ENUM, KxRA_Hook, &timeStopHook, KxRA_HookData, 0, KxTAG_END);
        KxSetAttrs(o, KxTTA_Owner, nullptr, KxTAG_END);
    }
    return KxInheritA3(cl, obj, KxOLAYM_STOPOBJECT, p1, p2, o);
}

int64_t timeAnimRecordHook(void* x, int64_t data) {
    auto* d = reinterpret_cast<KxPrimLayData*>(data);
    KxSendMsgA3(x, KxTTM_ANIMRECORD, 0, 0, KxArgWord(d->animRecord));
    KxSendMsgA3(x, KxTTM_SETADDKEYTOLERANCE, 0, 0, &d->addKeyTolerance);
    return 1;
}

int64_t timeAnimRecord(void* obj, KxPrimLayData* d, int64_t mode) {
    int32_t previous = d->animRecord;
    d->animRecord = int32_t(mode);
    void* top = d->virtualRoot ? d->virtualRoot : d->root;
    if (top) KxSendMsg(top, KxPRIMM_ENUM, KxRA_Hook, &timeAnimRecordHook, KxRA_HookData, d, KxTAG_END);
    KxOlayNotify(obj, {{KxOLAYA_AnimRecord, 0}});
    return previous;
}

int64_t timeRegisterService(int64_t clid) {
    for (int32_t i = 0; i < timeServices.count; i++)
        if (timeServices.classes[i] == uint32_t(clid)) return 1;
    if (timeServices.count >= kxPlayMaxServices) return 0;
    timeServices.classes[timeServices.count++] = uint32_t(clid);
    return 1;
}

int64_t timeStartServices(void* obj, KxPrimLayData* d) {
    for (int32_t i = 0; i < timeServices.count; i++) {
        // A slot still held from an earlier start is let go first.
        if (d->services[i]) KxSendMsgA3(d->services[i], KxRM_UNREF, 0, 0, nullptr);
        d->services[i] = KxObjectCreate(timeServices.classes[i], KxTAG_END);
        if (d->services[i]) KxSendMsgA3(d->services[i], KxRM_REF, 0, 0, nullptr);
    }
    KxOlaySelf(obj, KxOLAYM_LOCKEXCLUSIVE);
    for (int32_t i = 0; i < timeServices.count; i++)
        if (d->services[i]) KxSendMsgA3(obj, KxMM_ADDDEPENDENT, 0, 0, d->services[i]);
    KxOlaySelf(obj, KxOLAYM_RELEASE);
    return 0;
}

int64_t timeStopServices(void* obj, KxPrimLayData* d) {
    KxOlaySelf(obj, KxOLAYM_LOCKEXCLUSIVE);
    for (int32_t i = 0; i < timeServices.count; i++)
        if (d->services[i]) KxSendMsgA3(obj, KxMM_REMOVEDEPENDENT, 0, 0, d->services[i]);
    KxOlaySelf(obj, KxOLAYM_RELEASE);
    // Released once; the slot is cleared so that neither a restart nor the deletion releases it again.
    for (int32_t i = 0; i < timeServices.count; i++)
        if (void* s = d->services[i]) {
            d->services[i] = nullptr;
            KxSendMsgA3(s, KxRM_UNREF, 0, 0, nullptr);
        }
    return 0;
}

} // namespace

int64_t KxPlayTimeMessage(KxClass* cl, void* obj, KxPrimLayData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxOLAYM_STARTOBJECT: return timeStart(cl, obj, d, p1, p2, args);
    case KxOLAYM_STOPOBJECT: return timeStop(cl, obj, p1, p2, args);
    case KxPLAYM_ANIMRECORD: return timeAnimRecord(obj, d, KxOlayPtr(args));
    case KxOLAYM_REMOVEREFERENCES:
        if (d->world) KxSendMsgA3(d->world, KxTTM_REMOVEREFERENCES, p1, p2, args);
        return 1;
    case KxOLAYM_PURGEUNRESOLVED:
        if (d->root) KxSendMsgA3(d->root, KxTTM_REMOVEUNRESOLVEDDEPENDENTS, 0, 0, nullptr);
        return 1;
    case KxPLAYM_STARTSERVICES: return timeStartServices(obj, d);
    case KxPLAYM_STOPSERVICES: return timeStopServices(obj, d);
    default: *handled = false; return 0;
    }
}

int64_t KxPlayRegisterService(int64_t clid) {
    return timeRegisterService(clid);
}
