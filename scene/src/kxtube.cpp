// kxtube: a level whose spheres are joined, in child order, by cylinders and cut cones that it places
// beside itself in its parent level and marks with its identifier.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kx/kxiff.h"
#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxlevel.h"
#include "kx/kxlevelids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshapeids.h"
#include "kx/kxshape.h"
#include "kx/kxsupp.h"
#include "kx/kxttagids.h"
#include "kx/kxtube.h"
#include "kxtubeint.h"

namespace {

struct TubeData {
    int32_t spare;
    int32_t tubeType;
    int32_t jointType;
    uint32_t deferredUpdate;
    uint8_t updatePending;
    uint8_t inChange;
    int32_t targetId;
};

enum { TUBE_DefaultName, TUBE_ClassName, TUBE_Updating, TUBE_TextCount };
const char* const tubeDefaultTexts[TUBE_TextCount] = {"tube", "Tube", "Updating target objects, please wait"};
KxStringEntry tubeTexts[TUBE_TextCount] = {
    {"DefaultName", const_cast<char*>("tube"), 0},
    {"ClassName", const_cast<char*>("Tube"), 0},
    {"Updating", const_cast<char*>("Updating target objects, please wait"), 0}};

struct TubeClassState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
    void* icon = nullptr;
    void* iconModule = nullptr;
};
TubeClassState tubeState;
KxIconData tubeIconData = {"kxobj/cltube", &tubeState.iconModule};
int32_t tubeCounter = 0; // default names, never reused

const KxTagDescr tubeDescrTable[] = {
    {"Type", KxTUBEA_Type, 1, 0, 0, 0, 0, 0, 0},
    {"JointType", KxTUBEA_JointType, 1, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

inline TubeData* tubeDataOf(KxClass* cl, void* obj) {
    return static_cast<TubeData*>(KxInstData(cl, obj));
}
inline int64_t tubePtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline const char* tubeName(void* obj) {
    return static_cast<KxObjectHeader*>(obj)->name;
}

void tubeResetTexts() {
    for (int32_t i = 0; i < TUBE_TextCount; i++)
        if (!tubeTexts[i].text) tubeTexts[i].text = const_cast<char*>(tubeDefaultTexts[i]);
}

// ---- updates ----

void tubeRequestUpdate(void* obj, TubeData* d) {
    if (d->inChange) {
        d->deferredUpdate = 1;
        return;
    }
    d->updatePending = 1;
    KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, tubePtr(obj), KxTUBEM_UPDATETARGETS, nullptr);
}

// The object's identifier, 0 when it has none.
int32_t tubeIdOf(void* obj) {
    int32_t id = 0;
    KxTagItem t[] = {{KxTUBEA_TargetID, 0, tubePtr(&id)}, {KxTAG_END, 0, 0}};
    if (KxGetAttrsA(obj, t)) return 0;
    return id;
}

bool tubeIsConnector(void* obj, int32_t id) {
    return obj && tubeIdOf(obj) == id && !KxObjectIsOfKind(obj, KxCLID_TUBE);
}

void* tubeNext(void* obj) {
    void* next = nullptr;
    KxGetAttrs(obj, KxRA_Next, &next, KxTAG_END);
    return next;
}

// The first connector from child on (child included), or null.
void* tubeConnectorFrom(void* child, int32_t id) {
    for (void* c = child; c; c = tubeNext(c))
        if (tubeIsConnector(c, id)) return c;
    return nullptr;
}

// Takes a connector out of the parent. The primitive class answers no scene-removal message yet, so
// the level unlinks it directly (the walk must advance even without a scene handler).
void tubeRemoveConnector(void* parent, void* c) {
    KxSendMsgA3(parent, KxLEVM_REMOVE, 0, 0, c);
}

int64_t tubeConnect(void* obj, int32_t joint, void* q, void* cursor, void* s) {
    switch (joint) {
    case 0: return KxSendMsgA3(obj, KxTUBEM_CONNECTSPHERESSHARP, tubePtr(q), tubePtr(cursor), s);
    case 1: return KxSendMsgA3(obj, KxTUBEM_CONNECTSPHERES, tubePtr(q), tubePtr(cursor), s);
    case 2: return KxSendMsgA3(obj, KxTUBEM_CONNECTSPHERESTORUS, tubePtr(q), tubePtr(cursor), s);
    default: return 0;
    }
}

// A new connector: marked, moved into the parent's space and inserted after pos.
void tubePlace(void* parent, void* n, int32_t id, KxMATRIX* g, void* pos) {
    KxSetAttrs(n, KxTUBEA_TargetID, id, KxTAG_END);
    KxSendMsgA3(n, KxPRIMM_PRECONCATMATRIX, 0, 0, g);
    KxSendMsgA3(parent, KxLEVM_INSERT, 0, tubePtr(pos), n);
}

int64_t tubeRebuild(void* obj, TubeData* d) {
    if (!d->updatePending) return 1;
    d->updatePending = 0;
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    if (!parent) return 1;
    int32_t id = tubeIdOf(obj);
    if (id == 0) {
        id = int32_t(KxUniqueId());
        KxSetAttrs(obj, KxTUBEA_TargetID, id, KxTAG_END);
        d->targetId = id;
    }
    KxMATRIX g;
    KxMxIdentity(&g);
    KxSendMsgA3(parent, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &g);

    void* cursor = nullptr;
    void* pos = nullptr;
    for (void* c = reinterpret_cast<void*>(KxSendMsgA3(parent, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0))); c;
         c = tubeNext(c)) {
        if (tubeIdOf(c) != id) continue;
        if (!KxObjectIsOfKind(c, KxCLID_TUBE)) {
            cursor = c;
            break;
        }
        pos = c;
    }

    int32_t joints = 0;
    void* first = nullptr;
    void* q = nullptr;
    void* prev = nullptr;
    void* firstConnector = nullptr;
    // One joint from q to s; the connector that serves it or null.
    auto join = [&](void* a, void* s, bool closing) -> void* {
        auto* n = reinterpret_cast<void*>(tubeConnect(obj, d->jointType, a, cursor, s));
        if (n) {
            if (cursor && !closing) {
                void* after = tubeNext(cursor);
                tubeRemoveConnector(parent, cursor);
                cursor = tubeConnectorFrom(after, id);
            }
            tubePlace(parent, n, id, &g, pos);
            pos = n;
            return n;
        }
        // Torus and unknown joints build nothing: old connectors serve no joint and are removed below.
        if (d->jointType != 0 && d->jointType != 1) return nullptr;
        void* current = cursor;
        if (current) {
            pos = current;
            cursor = tubeConnectorFrom(tubeNext(current), id);
        }
        return current;
    };
    for (void* s = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0))); s;
         s = tubeNext(s)) {
        if (!KxObjectIsOfKind(s, KxCLID_SPHERE)) continue;
        if (!first) first = s;
        if (q) {
            void* current = join(q, s, false);
            joints++;
            if (joints == 1) firstConnector = current;
            if (d->jointType == 0 && prev && current) KxTubeJointPlane(prev, current);
            prev = current;
        }
        q = d->tubeType == 2 ? first : s;
    }
    if (d->tubeType == 1 && joints >= 3) {
        void* closing = join(q, first, true);
        if (d->jointType == 0 && closing) {
            if (prev) KxTubeJointPlane(prev, closing);
            if (firstConnector) KxTubeJointPlane(closing, firstConnector);
        }
    }
    while (cursor) {
        void* after = tubeNext(cursor);
        tubeRemoveConnector(parent, cursor);
        cursor = tubeConnectorFrom(after, id);
    }
    // No scene insert notice (KxPRIMM_INSERT) yet: the primitive class does not answer it, and an
    // unanswered message is reported as an error.
    return 1;
}

// ---- attributes ----

void tubeShowChildren(void* obj, int32_t joint) {
    int32_t hide = joint == 0 ? 1 : 0;
    for (void* c = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(0))); c;
         c = tubeNext(c))
        KxSetAttrs(c, KxPRIMA_WfInvisible, hide, KxPRIMA_RtInvisible, hide, KxTAG_END);
}

// One of the tube's own tags; false for any other.
bool tubeSetOwn(void* obj, TubeData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxTUBEA_Type: d->tubeType = int32_t(item->value); return true;
    case KxTUBEA_JointType:
        d->jointType = int32_t(item->value);
        tubeShowChildren(obj, d->jointType);
        return true;
    default: return false;
    }
}

int64_t tubeSet(KxClass* cl, void* obj, TubeData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!tubeSetOwn(obj, d, item)) {
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = tubePtr(item);
            continue;
        }
        KxTagItem notice[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
        KxSendMsgA3(obj, KxRM_UPDATE, 0, 0, nullptr);
    }
    return result;
}

void* tubeIcon() {
    if (tubeState.icon) return tubeState.icon;
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &tubeIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    tubeState.icon = icon;
    return icon;
}

int64_t tubeGet(KxClass* cl, void* obj, TubeData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxTUBEA_Type:
            if (a) *static_cast<int32_t*>(a) = d->tubeType;
            break;
        case KxTUBEA_JointType:
            if (a) *static_cast<int32_t*>(a) = d->jointType;
            break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = tubeIcon();
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = tubePtr(item);
        }
    }
    return result;
}

// ---- creation and copies ----

int64_t tubeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    const char* base = tubeTexts[TUBE_DefaultName].text ? tubeTexts[TUBE_DefaultName].text : "tube";
    snprintf(name, sizeof name, "%.255s%d", base, tubeCounter);
    tubeCounter++;
    KxTagItem named[] = {
        {KxRA_Name, 0, tubePtr(name)}, {tags ? KxTAG_MORE : KxTAG_END, 0, tubePtr(tags)}, {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, named));
    if (!created) return 0;
    TubeData* d = tubeDataOf(cl, created);
    d->updatePending = 1;
    d->spare = 0;
    d->tubeType = 0;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (tubeSetOwn(created, d, item)) KxSendMsgA3(created, KxRM_UPDATE, 0, 0, nullptr);
    return tubePtr(created);
}

int64_t tubeAssign(KxClass* cl, void* obj, TubeData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* source = static_cast<void*>(args);
    if (!source || !KxObjectIsOfKind(source, KxCLID_TUBE))
        KX_FAIL("kxtube", __LINE__, 0, "kxtube: %s cannot take the data of an object of another class",
                tubeName(obj));
    if (source != obj) *d = *tubeDataOf(cl, source);
    return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
}

// ---- file ----

void* tubeFileOf(KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    return tags ? reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0)) : nullptr;
}

int64_t tubeWrite(KxClass* cl, void* obj, TubeData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = tubeFileOf(args);
    if (!f) KX_FAIL("kxtube", __LINE__, 0, "kxtube: %s written without a file object", tubeName(obj));
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    for (int32_t v : {d->spare, d->tubeType, d->jointType})
        if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v))) return 0;
    return 1;
}

int64_t tubeRead(KxClass* cl, void* obj, TubeData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = tubeFileOf(args);
    if (!f) KX_FAIL("kxtube", __LINE__, 0, "kxtube: %s read without a file object", tubeName(obj));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_TUBE), static_cast<KxTagItem*>(args));
    if (version >= 1) {
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->spare) ||
            !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->tubeType))
            KX_FAIL("kxtube", __LINE__, 0, "kxtube: the file ends inside %s", tubeName(obj));
    }
    if (version < 2) {
        d->jointType = 1;
        return 1;
    }
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->jointType))
        KX_FAIL("kxtube", __LINE__, 0, "kxtube: the file ends inside %s", tubeName(obj));
    return 1;
}

// ---- descriptions ----

int64_t tubeDescr(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    return KxTagDescrAnswer(cl, obj, method, p1, p2, args, tubeDescrTable, &handled);
}

// ---- class messages ----

int64_t tubeClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return 0;
    tubeState.icon = nullptr; // freed with the application's objects
    KxAppCloseLocale(tubeState.app, tubeTexts, TUBE_TextCount);
    tubeResetTexts();
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 1;
}

int64_t tubeChange(KxClass* cl, void* obj, TubeData* d, uint32_t method, int64_t p1, int64_t p2,
                   KxMsgArgs args) {
    d->inChange = 1;
    d->deferredUpdate = 0;
    int64_t result = KxInheritA3(cl, obj, method, p1, p2, args);
    d->inChange = 0;
    if (d->deferredUpdate) {
        d->deferredUpdate = 0;
        tubeRequestUpdate(obj, d);
    }
    return result;
}

int64_t tubeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return tubeCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return tubeClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        if (tubeState.icon) KxSendMsgA3(tubeState.icon, KxRM_UNREF, 0, 0, nullptr);
        tubeState.icon = nullptr;
        return 1;
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    TubeData* d = tubeDataOf(cl, obj);
    switch (method) {
    case KxRM_SET: return tubeSet(cl, obj, d, args);
    case KxRM_GET: return tubeGet(cl, obj, d, args);
    case KxRM_ASSIGN: return tubeAssign(cl, obj, d, p1, p2, args);
    case KxRM_COPY:
        KxSendMsgA3(obj, KxTTM_FLUSHIDLES, 0, 0, obj);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_UPDATE:
    case KxPRIMM_CHILDCHANGED:
        KxInheritA3(cl, obj, method, p1, p2, args);
        tubeRequestUpdate(obj, d);
        return 1;
    case KxTTM_TIME:
    case KxPRIMM_MATRIXCHANGED: return tubeChange(cl, obj, d, method, p1, p2, args);
    case KxPRIMM_ISPARENTDEPENDENT:
    case KxPRIMM_ISCHILDDEPENDENT: return 1;
    case KxRM_READ: return tubeRead(cl, obj, d, p1, p2, args);
    case KxRM_WRITE: return tubeWrite(cl, obj, d, p1, p2, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return tubeDescr(cl, obj, method, p1, p2, args);
    case KxTUBEM_UPDATETARGETS: return tubeRebuild(obj, d);
    case KxTUBEM_CONNECTSPHERES:
        return KxTubeConnectSmooth(reinterpret_cast<void*>(p1), reinterpret_cast<void*>(p2), args);
    case KxTUBEM_CONNECTSPHERESSHARP:
        return KxTubeConnectSharp(reinterpret_cast<void*>(p1), reinterpret_cast<void*>(p2), args);
    case KxTUBEM_CONNECTSPHERESTORUS: {
        KxVECTOR c1{}, b1{}, c2{};
        double r1 = 0, r2 = 0;
        if (p1)
            KxGetAttrs(reinterpret_cast<void*>(p1), KxSPHA_Center, &c1, KxSPHA_Radius, &r1, KxSPHA_B, &b1,
                       KxTAG_END);
        if (args) KxGetAttrs(static_cast<void*>(args), KxSPHA_Center, &c2, KxSPHA_Radius, &r2, KxTAG_END);
        return 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterTubeClass(KxApp* app) {
    if (tubeState.cl && KxClassFind(KxCLID_TUBE) == tubeState.cl) return 1;
    tubeState.app = app;
    if (!KxRegisterLevelClass(app)) return 0;
    // The spheres it joins and the connector classes it creates.
    if (!KxRegisterSphereClass(app) || !KxRegisterCylinderClass(app) || !KxRegisterCutConeClass(app))
        return 0;
    KxAppOpenLocale(app, "kxobj", "kxtube", tubeTexts, TUBE_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LEVEL), KxCLID_TUBE, tubeDispatcher, int32_t(sizeof(TubeData)),
                                KxRCA_Name, "kxtube", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxobj",
                                KxRCA_Generation, 1, KxRCA_Name, "tube", KxRCA_DisplayName,
                                tubeTexts[TUBE_ClassName].text, KxRCA_Version, KxTUBE_VERSION, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, tubeTexts, TUBE_TextCount);
        tubeResetTexts();
        KX_FAIL("kxtube", __LINE__, 0, "kxtube: cannot create class %d with superclass %d",
                int32_t(KxCLID_TUBE), int32_t(KxCLID_LEVEL));
    }
    tubeState.cl = cl;
    return 1;
}
