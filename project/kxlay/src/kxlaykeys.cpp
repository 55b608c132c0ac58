// kxlayer key-frame, choreography and animation commands: time-tag messages performed on the selection
// of the current sub-layer, key jumps, recording on all animatable sub-layers, rewind and start of play.
#include <initializer_list>

#include "kx/kxanim.h"
#include "kx/kxsellistids.h"
#include "kx/kxttagids.h"
#include "kxlayint.h"

namespace {

void* keysCurrent(KxLayData* d) {
    switch (d->currentType) {
    case 1: return d->prims;
    case 2: return d->materials;
    case 3: return d->images;
    case 4: return d->imageEffects;
    case 5: return d->particleEffects;
    default: return nullptr;
    }
}

int64_t keysPerform(KxLayData* d, uint32_t ttMethod, int64_t p1, int64_t p2, int64_t p3, int32_t count) {
    void* layer = keysCurrent(d);
    if (!layer) return 0;
    KxTagItem chor[2] = {{KxTTA_ChoreographyIndex, 0, p3}, {KxTAG_END, 0, 0}};
    KxTagItem tags[5] = {{KxOLAYA_Method, 0, ttMethod}, {}, {}, {}, {}};
    int64_t params[3] = {p1, p2, p3};
    if (ttMethod == KxTTM_DELETESELECTEDKNOTS || ttMethod == KxTTM_SHARPENSELECTEDKNOTS)
        params[2] = KxLayPtr(chor);
    const uint32_t names[3] = {KxOLAYA_Param1, KxOLAYA_Param2, KxOLAYA_Param3};
    for (int32_t i = 0; i < count; i++)
        tags[1 + i] = {names[i], 0, params[i]};
    KxLayLock(layer);
    KxSendMsgA3(layer, KxOLAYM_PERFORMONSELECTED, 0, 0, tags);
    KxLayRelease(layer);
    return 1;
}

int64_t keysFix(KxLayData* d, int64_t p3) {
    void* layer = keysCurrent(d);
    if (!layer) return 0;
    KxTagItem tags[2] = {{KxTTA_AnimIfAnimated, 0, p3}, {KxTAG_END, 0, 0}};
    KxLayLock(layer);
    KxSendMsgA3(layer, KxOLAYM_SETONSELECTED, 0, 0, tags);
    KxLayRelease(layer);
    return 1;
}

int64_t keysJump(KxLayData* d, uint32_t method, int64_t p1, int64_t p2, int64_t p3) {
    void* layer = keysCurrent(d);
    if (!layer || !d->animator) return 0;
    bool forward = method == KxLAYM_NEXTKEY || method == KxLAYM_PLAYTONEXTKEY;
    KxLayLockShared(layer);
    void* list = nullptr;
    KxGetAttrs(layer, KxOLAYA_SelectList, &list, KxTAG_END);
    double now = 0;
    KxGetAttrs(d->animator, KxARA_CurrentSeconds, &now, KxTAG_END);
    double best = forward ? 10000000.0 : -10000000.0;
    bool found = false;
    if (list) {
        KxSendMsgA3(list, KxSLIM_LOCKSHARED, 0, 0, nullptr);
        KxList* entries = nullptr;
        KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
        for (KxNode* n = entries ? entries->head : nullptr; n && n->succ; n = n->succ) {
            void* o = reinterpret_cast<KxSelectListEntry*>(n)->object;
            double knot = now;
            if (!o || !KxSendMsg3(o, forward ? KxTTM_GETNEXTKNOTPOS : KxTTM_GETPREVIOUSKNOTPOS, p1, p2,
                                  KxTTA_ChoreographyIndex, p3, KxTTA_KnotValue, &knot, KxTAG_END))
                continue;
            if (forward ? knot < best : knot > best) best = knot;
            found = true;
        }
        KxSendMsgA3(list, KxSLIM_RELEASE, 0, 0, nullptr);
    }
    KxLayRelease(layer);
    if (!found) return 0;
    KxSetAttrs(d->animator, KxARA_CurrentSeconds, &best, KxTAG_END);
    bool play = method == KxLAYM_PLAYTONEXTKEY || method == KxLAYM_PLAYTOPREVKEY;
    KxSendMsgA3(d->animator, play ? KxARM_PLAY : KxARM_JUMP, 0, 0, nullptr);
    return 1;
}

int64_t keysTimeHook(void* object, int64_t data) {
    if (KxSendMsgA3(object, KxTTM_ISTIMEBASED, 0, 0, nullptr)) {
        *reinterpret_cast<bool*>(data) = true;
        return 0;
    }
    return 1;
}

int64_t keysTimeSensitive(KxLayData* d) {
    for (void* l : {d->prims, d->materials, d->imageEffects, d->particleEffects}) {
        if (!l) continue;
        bool timed = false;
        KxLayLockShared(l);
        KxSendMsg(l, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &keysTimeHook, KxRA_HookData, &timed, KxTAG_END);
        KxLayRelease(l);
        if (timed) return 1;
    }
    return 0;
}

int64_t keysRecord(void* obj, KxLayData* d, int64_t state) {
    int32_t previous = d->animRecord;
    double tolerance = 1e-6;
    if (d->animator) KxGetAttrs(d->animator, KxARA_AddKeyTolerance, &tolerance, KxTAG_END);
    d->animRecord = int32_t(state);
    for (void* l : {d->prims, d->primModify}) {
        if (!l) continue;
        KxLayLock(l);
        KxSendMsgA3(l, KxPLAYM_ANIMRECORD, l == d->prims ? KxLayPtr(&tolerance) : 0, 0, KxArgWord(state));
        KxSetAttrs(l, KxOLAYA_AddKeyResol, &tolerance, KxTAG_END);
        KxLayRelease(l);
    }
    for (void* l : {d->materials, d->imageEffects, d->particleEffects, d->images}) {
        if (!l) continue;
        KxLayLock(l);
        KxSendMsgA3(l, KxLLAYM_ANIMRECORD, 0, 0, KxArgWord(state));
        KxSetAttrs(l, KxOLAYA_AddKeyResol, &tolerance, KxTAG_END);
        KxLayRelease(l);
    }
    KxLayNotify(obj, KxLAYA_AnimRecord, state);
    return previous;
}

int64_t keysRewind(void* obj, KxLayData* d, uint32_t method) {
    if (d->rewindObj)
        KxSendMsgA3(d->rewindObj, uint32_t(method == KxLAYM_REWIND ? d->rewindMth : d->startPlayMth), 0, 0,
                    obj);
    return 1;
}

} // namespace

int64_t KxLayKeyMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, int64_t p2, int64_t p3,
                        bool* handled) {
    *handled = true;
    auto w = [](int64_t v) { return int64_t(int32_t(v)); }; // signed 32-bit values widened
    switch (method) {
    case KxLAYM_GETCURRENTSUBLAYER: return KxLayPtr(keysCurrent(d));
    case KxLAYM_NEWKEY: return keysPerform(d, KxTTM_ADDKEYFRAME, w(p1), w(p3), 0, 2);
    case KxLAYM_ENABLEATTRFORKEYFR: return keysPerform(d, KxTTM_TAGENABLEKEYFR, w(p1), w(p2), w(p3), 3);
    case KxLAYM_ENABLEALLFORKEYFR: return keysPerform(d, KxTTM_TAGENABLEKEYFR, w(p3), 0, 0, 1);
    case KxLAYM_FIXATTRSFORKEYFR: return keysFix(d, w(p3));
    case KxLAYM_DELSELECTEDKEYS: return keysPerform(d, KxTTM_DELETESELECTEDKNOTS, w(p1), w(p2), w(p3), 3);
    case KxLAYM_SHARPENSELECTEDKEYS:
        return keysPerform(d, KxTTM_SHARPENSELECTEDKNOTS, w(p1), w(p2), w(p3), 3);
    case KxLAYM_DELCURRENTCHOR: return keysPerform(d, KxTTM_DELCHOR, -1, 0, 0, 1);
    case KxLAYM_CHORUP: return keysPerform(d, KxTTM_UP, 0, 0, 0, 0);
    case KxLAYM_CHORDOWN: return keysPerform(d, KxTTM_DOWN, 0, 0, 0, 0);
    case KxLAYM_CHORTOP: return keysPerform(d, KxTTM_TOP, 0, 0, 0, 0);
    case KxLAYM_CHORBOTTOM: return keysPerform(d, KxTTM_BOTTOM, 0, 0, 0, 0);
    case KxLAYM_NEXTKEY:
    case KxLAYM_PREVKEY:
    case KxLAYM_PLAYTONEXTKEY:
    case KxLAYM_PLAYTOPREVKEY: return keysJump(d, method, w(p1), w(p2), w(p3));
    case KxLAYM_ISTIMESENSITIVE: return keysTimeSensitive(d);
    case KxLAYM_ANIMRECORD: return keysRecord(obj, d, p3);
    case KxLAYM_REWIND:
    case KxLAYM_STARTPLAY: return keysRewind(obj, d, method);
    default: *handled = false; return 0;
    }
}
