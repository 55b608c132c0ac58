// kxprilay: the primitive layer, the layer that holds the scene tree: record, attributes, creation and
// deletion, attribute descriptors, the dispatcher and the registration.
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxprilay.h"
#include "kx/kxlevel.h"
#include "kx/kxlevelids.h"
#include "kx/kxmath.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxtask.h"
#include "kx/kxttagids.h"
#include "kxprilayint.h"

KxClass* kxPlayClass = nullptr;

namespace {

// The primitive class's class attributes of the wire material evaluator's method ids (140766 to 140772).
constexpr uint32_t playPrimMatEvalFirstClassAttr = 140766;
constexpr uint32_t playChannelClasses[3] = {431, 427, 463}; // colour, illumination, reflection

struct PlayClassState {
    char channelNames[3][64] = {};
};
PlayClassState playState;

const KxTagDescr playDescrTable[] = {
    {"RootClass", KxPLAYA_RootClid, 1, 0, 0, 0, 0, 0, 0},
    {"AnimRecord", KxPLAYA_AnimRecord, 17, 0, 0, 0, 0, 0, 0},
    {"SelectMethod", KxPLAYA_SelectMethod, 1, 0, 0, 0, 0, 0, 0},
    {"World", KxPLAYA_World, 22, 0, 0, 0, 0, 0, 0},
    {"Root", KxPLAYA_Root, 22, 0, 0, 0, 0, 0, 0},
    {"CurrentLevel", KxPLAYA_CurrentLevel, 22, 0, 0, 0, 0, 0, 0},
    {"VirtualRoot", KxPLAYA_VirtualRoot, 22, 0, 0, 0, 0, 0, 0},
    {"CurrentRGB", KxPLAYA_CurrentRGB, 8, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

void playNotify(void* obj, bool creating, uint32_t tag, int64_t value) {
    if (!creating) KxOlayNotify(obj, {{tag, value}});
}

void playSetWorldAttrs(void* obj, KxPrimLayData* d) {
    if (!d->world) return;
    KxSetAttrs(d->world, KxTTA_Owner, obj, KxTTA_DoMsgAWhenIdleMth, KxOLAYM_ADDIDLEMSG, KxTTA_DoAsyncMth,
               KxOLAYM_DOASYNC, KxTTA_DoAsyncSharedMth, KxOLAYM_DOASYNCSHARED, KxTTA_DoAsyncExclusiveMth,
               KxOLAYM_DOASYNCEXCLUSIVE, KxTTA_FlushIdlesMth, KxOLAYM_EXECIDLES, KxTTA_FlushSelectedIdlesMth,
               KxOLAYM_EXECSELECTEDIDLES, KxPRIMA_InsertMth, KxPLAYM_INSERTTO, KxPRIMA_RemoveMth,
               KxOLAYM_DELETEOBJECT, KxTTA_GetTimeMth, KxOLAYM_GETCURRENTIME, KxTTA_GetEndTimeMth,
               KxOLAYM_GETENDTIME, KxPRIMA_InsertRemoveOwner, obj, KxPRIMA_LayerHost, obj,
               KxPRIMA_WireMatEvaluator, d->materialEvaluator, KxTAG_END);
    void* finder = nullptr;
    KxGetAttrs(obj, KxOLAYA_FindTagObj, &finder, KxTAG_END);
    if (finder)
        KxSetAttrs(d->world, KxTTA_FindTagCloseMth, KxOLAYM_FINDTAGCLOSE, KxTTA_InvTagCloseMth,
                   KxOLAYM_INVTAGCLOSE, KxTAG_END);
}

void playSetMatrix(KxPrimLayData* d, const KxMATRIX* m) {
    d->matrix = *m;
    if (d->world) KxSetAttrs(d->world, KxPRIMA_Matrix, &d->matrix, KxTAG_END);
}

// ---- attributes ----

int64_t playSet(KxClass* cl, void* obj, KxPrimLayData* d, KxMsgArgs args, bool creating) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        auto* ptr = reinterpret_cast<void*>(v);
        bool passOn = false;
        switch (item->tag) {
        case KxPLAYA_CurrentLevel:
            if (d->currentLevel != ptr) {
                d->currentLevel = ptr;
                playNotify(obj, creating, KxPLAYA_CurrentLevel, v);
            }
            break;
        case KxPLAYA_AnimRecord:
        case KxOLAYA_AnimRecord:
            if (ptr) d->animRecord = *static_cast<int32_t*>(ptr);
            playNotify(obj, creating, item->tag, v);
            break;
        case KxPLAYA_CurrentRGB:
            if (ptr) {
                auto* rgb = static_cast<const double*>(ptr);
                bool differs = memcmp(rgb, d->currentRGB, sizeof d->currentRGB) != 0;
                memcpy(d->currentRGB, rgb, sizeof d->currentRGB);
                if (differs) playNotify(obj, creating, KxPLAYA_CurrentRGB, v);
            }
            break;
        case KxPLAYA_Matrix:
            if (ptr) playSetMatrix(d, static_cast<const KxMATRIX*>(ptr));
            playNotify(obj, creating, KxPLAYA_Matrix, v);
            break;
        case KxPLAYA_Volatile: d->isVolatile = int32_t(v); break;
        case KxPLAYA_SelectMethod:
            d->selectMethod = int32_t(v);
            playNotify(obj, creating, KxPLAYA_SelectMethod, v);
            break;
        case KxPLAYA_MaterialEvaluator:
            if (d->materialEvaluator != ptr) {
                if (d->materialEvaluator) KxSendMsgA3(d->materialEvaluator, KxRM_UNREF, 0, 0, nullptr);
                if (ptr) KxSendMsgA3(ptr, KxRM_REF, 0, 0, nullptr);
                d->materialEvaluator = ptr;
                if (d->world) KxSetAttrs(d->world, KxPRIMA_WireMatEvaluator, ptr, KxTAG_END);
            }
            break;
        case KxPLAYA_RootClid: d->rootClid = int32_t(v); break;
        case KxPLAYA_VirtualRoot:
            if (d->virtualRoot != ptr) {
                d->virtualRoot = ptr;
                playNotify(obj, creating, KxPLAYA_VirtualRoot, v);
            }
            break;
        case KxPLAYA_Materials: d->materials = ptr; break;
        case KxPLAYA_UserChannels: d->userChannels = ptr; break;
        case KxPLAYA_CurrentTag:
            d->currentTag = int32_t(v);
            playNotify(obj, creating, KxPLAYA_CurrentTag, v);
            break;
        case KxPLAYA_CurrentIndex:
            d->currentIndex = int32_t(v);
            playNotify(obj, creating, KxPLAYA_CurrentIndex, v);
            break;
        case KxOLAYA_AddKeyResol: {
            if (ptr) d->addKeyTolerance = *static_cast<double*>(ptr);
            KxTagItem perform[] = {{KxOLAYA_Method, 0, int64_t(KxTTM_SETADDKEYTOLERANCE)},
                                   {KxOLAYA_Param1, 0, v},
                                   {KxTAG_END, 0, 0}};
            if (d->root) KxSendMsgA3(obj, KxPLAYM_PERFORMONROOT, 1, 0, perform);
            passOn = true;
            break;
        }
        case KxOLAYA_ProgressIndicator:
            if (d->world) KxSetAttrs(d->world, KxPRIMA_ProgressObject, ptr, KxTAG_END);
            passOn = true;
            break;
        case KxOLAYA_FindTagObj:
            if (!ptr && d->world) KxSetAttrs(d->world, KxTTA_Owner, nullptr, KxTAG_END);
            passOn = true;
            break;
        default: passOn = true;
        }
        // At creation the object layer has seen the whole list already.
        if (passOn && !creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = KxOlayPtr(item);
    }
    return result;
}

int64_t playCountHook(void*, int64_t data) {
    (*reinterpret_cast<int32_t*>(data))++;
    return 1;
}

int32_t playObjectCount(KxPrimLayData* d) {
    if (!d->root) return 0;
    int32_t n = 0;
    KxSendMsg(d->root, KxPRIMM_ENUM, KxRA_Hook, &playCountHook, KxRA_HookData, &n, KxTAG_END);
    return n;
}

template <class T> void playStore(void* a, T v) {
    if (a) *static_cast<T*>(a) = v;
}

int64_t playGet(KxClass* cl, void* obj, KxPrimLayData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRA_Icon: playStore<void*>(a, KxLayClassIcon(KxLayIconPrim)); break;
        case KxPLAYA_Root: playStore<void*>(a, d->root); break;
        case KxPLAYA_World: playStore<void*>(a, d->world); break;
        case KxPLAYA_CurrentLevel: playStore<void*>(a, d->currentLevel); break;
        case KxPLAYA_VirtualRoot:
            if (!d->virtualRoot) d->virtualRoot = d->root;
            playStore<void*>(a, d->virtualRoot);
            break;
        case KxPLAYA_AnimRecord:
        case KxOLAYA_AnimRecord: playStore<int32_t>(a, d->animRecord); break;
        case KxPLAYA_CurrentRGB:
            if (a) memcpy(a, d->currentRGB, sizeof d->currentRGB);
            break;
        case KxPLAYA_Matrix: playStore<KxMATRIX*>(a, &d->matrix); break;
        case KxPLAYA_Volatile: playStore<int32_t>(a, d->isVolatile); break;
        case KxPLAYA_SelectMethod: playStore<int32_t>(a, d->selectMethod); break;
        case KxPLAYA_MaterialEvaluator: playStore<void*>(a, d->materialEvaluator); break;
        case KxPLAYA_RootClid: playStore<int32_t>(a, d->rootClid); break;
        case KxPLAYA_Materials: playStore<void*>(a, d->materials); break;
        case KxPLAYA_UserChannels: playStore<void*>(a, d->userChannels); break;
        case KxPLAYA_CurrentTag: playStore<int32_t>(a, d->currentTag); break;
        case KxPLAYA_CurrentIndex: playStore<int32_t>(a, d->currentIndex); break;
        case KxOLAYA_NumObjects: playStore<int32_t>(a, playObjectCount(d)); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = KxOlayPtr(item);
        }
    }
    return result;
}

int64_t playClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SETCLATTR && item->tag >= KxPLAYA_MatEvalPrepareMth &&
            item->tag <= KxPLAYA_MatEvalUnlockMth) {
            KxSetClassAttrs(KxCLID_PRIMITIVE,
                            playPrimMatEvalFirstClassAttr + (item->tag - KxPLAYA_MatEvalPrepareMth),
                            item->value, KxTAG_END);
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = KxOlayPtr(item);
    }
    return result;
}

// ---- descriptors ----

int64_t playDescrMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    return KxTagDescrAnswer(cl, obj, method, p1, p2, args, playDescrTable, &handled);
}

// ---- life ----

int64_t playCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* d = static_cast<KxPrimLayData*>(KxInstData(cl, created));
    auto* tags = static_cast<KxTagItem*>(args);
    d->selectMethod = 1;
    d->rootClid = int32_t(tags ? KxTagVal(tags, KxPLAYA_RootClid, KxCLID_LEVEL) : KxCLID_LEVEL);
    KxNewList(&d->quickEvalPool);
    KxMxIdentity(&d->matrix);
    d->wireLock = KxObjectCreate(KxCLID_SEMAPHORE, KxTAG_END);
    d->world = d->wireLock ? KxObjectCreate(uint32_t(d->rootClid), KxTAG_END) : nullptr;
    if (d->world) {
        KxSendMsgA3(d->world, KxRM_REF, 0, 0, nullptr);
        KxSetAttrs(d->world, KxPRIMA_Matrix, &d->matrix, KxTAG_END);
        KxPlaySetFlag(d->world, KxPLAY_PRIMOPEN);
    }
    if (!d->world || !KxPlayMakeRoot(created, d)) {
        KxObjectDelete(created);
        KX_FAIL("kxprilay", __LINE__, 0,
                "kxprilay: cannot make the wire lock (class %d) or the world and root (class %d)",
                int32_t(KxCLID_SEMAPHORE), d->rootClid);
    }
    void* progress = nullptr;
    KxGetAttrs(created, KxOLAYA_ProgressIndicator, &progress, KxTAG_END);
    if (progress) KxSetAttrs(d->world, KxPRIMA_ProgressObject, progress, KxTAG_END);
    KxSetClassAttrs(KxCLID_PRIMITIVE, KxPRIMA_MatEvalExtBeginMth, KxPLAYM_BEGINMATEVALEXT,
                    KxPRIMA_MatEvalExtEndMth, KxPLAYM_ENDMATEVALEXT, KxTAG_END);
    playSetWorldAttrs(created, d);
    d->selectionSettled = 1;
    playSet(cl, created, d, args, true);
    KxSetAttrs(created, KxOLAYA_ClipClass, KxCLID_PRIMITIVE, KxTAG_END);
    return KxOlayPtr(created);
}

int64_t playDelete(KxClass* cl, void* obj, KxPrimLayData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxOlaySelf(obj, KxOLAYM_LOCKEXCLUSIVE);
    if (d->world && d->root) KxOlaySelf(obj, KxOLAYM_STOPOBJECT, 0, 0, d->root);
    d->root = d->currentLevel = d->virtualRoot = nullptr;
    if (void* world = d->world) {
        KxSetAttrs(world, KxTTA_Owner, nullptr, KxTAG_END);
        d->world = nullptr;
        KxSendMsgA3(world, KxRM_UNREF, 0, 0, nullptr);
    }
    KxOlaySelf(obj, KxOLAYM_RELEASE);
    KxPlayFreeQuickEvalPool(d);
    if (d->wireLock) KxObjectDelete(d->wireLock);
    d->wireLock = nullptr;
    if (d->materialEvaluator) KxSendMsgA3(d->materialEvaluator, KxRM_UNREF, 0, 0, nullptr);
    d->materialEvaluator = nullptr;
    for (void*& s : d->services)
        if (s) {
            KxSendMsgA3(s, KxRM_UNREF, 0, 0, nullptr);
            s = nullptr;
        }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t playDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return playCreate(cl, obj, p1, p2, args);
    if (KxOlayIsClassCall(obj)) {
        if (method == KxRM_SETCLATTR) return playClassAttrs(cl, obj, method, args);
        if (method == KxPLAYCM_REGISTERTHREAD) return KxPlayRegisterService(KxOlayPtr(args));
        if (method == KxRCM_CLASSFREE && obj == cl) KxLayDropClassIcon(KxLayIconPrim, false);
        if (method == KxRCM_FREECACHE) {
            KxLayDropClassIcon(KxLayIconPrim, true);
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    auto* d = static_cast<KxPrimLayData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_DELETE: return playDelete(cl, obj, d, p1, p2, args);
    case KxRM_SET: return playSet(cl, obj, d, args, false);
    case KxRM_GET: return playGet(cl, obj, d, args);
    case KxRM_SETCLATTR: return playClassAttrs(cl, obj, method, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return playDescrMessage(cl, obj, method, p1, p2, args);
    case KxOLAYM_LOCKEXCLUSIVE: {
        int64_t r = KxInheritA3(cl, obj, method, p1, p2, args);
        d->exclusiveSeen = 1;
        return r;
    }
    case 73009:
    case 73010: return KxInheritA3(cl, obj, method, p1, p2, args);
    default: {
        bool handled = false;
        int64_t r = KxPlaySelectMessage(cl, obj, d, method, p1, p2, args, &handled);
        if (!handled) r = KxPlayTreeMessage(cl, obj, d, method, p1, p2, args, &handled);
        if (!handled) r = KxPlayNamesMessage(obj, d, method, p1, p2, args, &handled);
        if (!handled) r = KxPlayFileMessage(cl, obj, d, method, p1, p2, args, &handled);
        if (!handled) r = KxPlayEditMessage(cl, obj, d, method, p1, p2, args, &handled);
        if (!handled) r = KxPlayTimeMessage(cl, obj, d, method, p1, p2, args, &handled);
        if (!handled) r = KxPlayMatEvalMessage(obj, d, method, p1, p2, args, &handled);
        return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
    }
    }
}

} // namespace

void KxPlaySetFlag(void* o, int64_t bits) {
    if (o) KxSendMsgA3(o, KxPRIMM_SETFLAG, 1, 0, KxArgWord(bits));
}
void KxPlayClearFlag(void* o, int64_t bits) {
    if (o) KxSendMsgA3(o, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(bits));
}
bool KxPlayFlagSet(void* o, int64_t bits) {
    return o && KxSendMsgA3(o, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(bits)) != 0;
}

const char* KxPlayChannelName(int32_t which) {
    return which >= 0 && which < 3 ? playState.channelNames[which] : "";
}

bool KxPlayMakeRoot(void* obj, KxPrimLayData* d) {
    void* root = KxObjectCreate(uint32_t(d->rootClid), KxRA_Name, "root", KxTAG_END);
    if (!root) return false;
    KxPlaySetFlag(root, KxPLAY_PRIMOPEN);
    d->root = d->currentLevel = d->virtualRoot = root;
    if (d->world) KxSendMsgA3(d->world, KxLEVM_ADDTAIL, 1, 0, root);
    (void)obj;
    return true;
}

KX_API int32_t KxRegisterPrimLayerClass(KxApp* app) {
    if (kxPlayClass && KxClassFind(KxCLID_PRIMLAYER) == kxPlayClass) return 1;
    if (!KxRegisterLevelClass(app) || !KxRegisterObjectLayerClass(app) || !KxRegisterColorChannelClass(app) ||
        !KxRegisterIlmChannelClass(app) || !KxRegisterReflectionChannelClass(app))
        return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_OBJECTLAYER), KxCLID_PRIMLAYER, playDispatcher,
                                int32_t(sizeof(KxPrimLayData)), KxRCA_Name, "kxprilay", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxlayer", KxRCA_Version, KxPRILAY_VERSION,
                                KxRCA_Generation, 1, KxRCA_DisplayName, "Primitive Layer", KxTAG_END);
    if (!cl)
        KX_FAIL("kxprilay", __LINE__, 0, "kxprilay: cannot create class %d with superclass %d",
                int32_t(KxCLID_PRIMLAYER), int32_t(KxCLID_OBJECTLAYER));
    KxSetClassAttrs(KxCLID_TTAG, KxTTA_ChorAttachMth, KxOLAYM_CHORNOTIFICATION, KxTTA_ChorReleaseMth,
                    KxOLAYM_CHORNOTIFICATION, KxTAG_END);
    for (int i = 0; i < 3; i++) {
        const char* name = nullptr;
        KxGetClassAttrs(playChannelClasses[i], KxRCA_Name, &name, KxTAG_END);
        strncpy(playState.channelNames[i], name ? name : "", sizeof playState.channelNames[i] - 1);
    }
    kxPlayClass = cl;
    return 1;
}
