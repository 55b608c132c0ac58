// kxdefmap: the default mapping, binding a material to its object with coordinates the object defines
// (its surface, identity, none, the camera or a named channel).
#include <cstring>

#include "kx/kxiff.h"
#include "kx/kxmat.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kxmapint.h"
#include "kxstreamfits.h"

namespace {

constexpr int32_t defmapChannelMax = 255; // stored in one byte

struct DefMapData {
    int16_t type; // 0 surface, 1 identity, 2 null, 3 camera, 4 custom channel
    char* channel;
};

const char* const defmapDefaultTexts[2] = {"Default Mapping", "Default Mapping"};
KxStringEntry defmapTexts[2] = {{"DefaultName", const_cast<char*>("Default Mapping"), 0},
                                {"ClassName", const_cast<char*>("Default Mapping"), 0}};

int64_t defmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn defmapPrerequisites[] = {KxRegisterFrMapASCClass,     KxRegisterFrMapLSCClass,
                                            KxRegisterFrMapCameraClass,  KxRegisterFrMapChannelMoverClass,
                                            KxRegisterMaterialBaseClass, nullptr};
const KxTagDescr defmapNoTable[] = {{nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};
const KxShapeClassInfo defmapInfo = {
    KxCLID_DEFAULTMAPPING, "kxdefmap",  "defaultmap",       KxDEFMAP_VERSION, int32_t(sizeof(DefMapData)),
    defmapDispatcher,      defmapTexts, defmapDefaultTexts, defmapNoTable,    "kxobj/clmapdefault",
    defmapPrerequisites};
KxShapeClassState defmapState;

inline DefMapData* defmapData(KxClass* cl, void* obj) {
    return static_cast<DefMapData*>(KxInstData(cl, obj));
}
inline int64_t defmapPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

void defmapSetChannel(DefMapData* d, const char* channel) {
    char* copy = channel ? KxStrDup(channel) : nullptr;
    KxStrFree(d->channel);
    d->channel = copy;
}

int64_t defmapSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    DefMapData* d = defmapData(cl, obj);
    int64_t result = 0;
    bool own = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxDEFMAPA_Type:
            d->type = int16_t(item->value);
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            own = true;
            break;
        case KxDEFMAPA_Channel:
            defmapSetChannel(d, reinterpret_cast<const char*>(item->value));
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            own = true;
            break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = defmapPtr(item);
            break;
        }
    }
    if (own && !creating) {
        void* parent = nullptr;
        KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
        if (parent) KxSendMsgA3(parent, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMA_UVTextureMap));
    }
    return result;
}

int64_t defmapCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, defmapInfo, defmapState);
    if (!created) return 0;
    DefMapData* d = defmapData(cl, created);
    d->channel = KxStrDup("");
    defmapSet(cl, created, static_cast<KxTagItem*>(args), true);
    return defmapPtr(created);
}

int64_t defmapGet(KxClass* cl, void* obj, KxMsgArgs args) {
    DefMapData* d = defmapData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxDEFMAPA_Type: KxShapePutInt(item, d->type); break;
        case KxDEFMAPA_Channel:
            if (a) *static_cast<char**>(a) = d->channel;
            break;
        case KxPRIMA_HasGeometry: KxShapePutInt(item, 0); break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(defmapInfo, defmapState);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = defmapPtr(item);
            break;
        }
    }
    return result;
}

int64_t defmapRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxdefmap", __LINE__, 0, "kxdefmap: no file object to read the mapping from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_DEFAULTMAPPING), static_cast<KxTagItem*>(args));
    if (version < 2) return 1;
    DefMapData* d = defmapData(cl, obj);
    int16_t type = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &type))
        KX_FAIL("kxdefmap", __LINE__, 0, "kxdefmap: the file ends before the type of a default mapping");
    if (version < 3) {
        d->type = type;
        return 1;
    }
    uint8_t length = 0;
    char channel[defmapChannelMax + 1] = {};
    if (!KxShapeReadByte(f, &length) ||
        (length && !KxSendMsg(f, KxFM_READ, KxFIA_Buffer, channel, KxFIA_Size, int32_t(length), KxTAG_END)))
        KX_FAIL("kxdefmap", __LINE__, 0, "kxdefmap: the file ends inside the channel of a default mapping");
    channel[length] = 0;
    char* copy = KxStrDup(channel);
    if (!copy) KX_FAIL("kxdefmap", __LINE__, 0, "kxdefmap: no memory for the channel name");
    d->type = type;
    KxStrFree(d->channel);
    d->channel = copy;
    return 1;
}

int64_t defmapWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxdefmap", __LINE__, 0, "kxdefmap: no file object to write the mapping to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    DefMapData* d = defmapData(cl, obj);
    size_t n = d->channel ? strlen(d->channel) : 0;
    auto length = uint8_t(n > size_t(defmapChannelMax) ? defmapChannelMax : n);
    if (!KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(d->type)) || !KxShapeWriteByte(f, length)) return 0;
    if (length && !KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, d->channel, KxFIA_Size, int32_t(length), KxTAG_END))
        return 0;
    return 1;
}

int64_t defmapTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args)) return 0;
    auto* req = static_cast<KxTRANSFORM*>(args);
    if (req && (req->flags & 0x4)) KxShapeUpdateWire(obj);
    KxShapeReportOne(obj, KxDEFMAPA_Type, 0);
    return 1;
}

int64_t defmapCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    DefMapData* s = defmapData(cl, obj);
    DefMapData* c = defmapData(cl, copy);
    c->channel = s->channel ? KxStrDup(s->channel) : nullptr;
    return defmapPtr(copy);
}

int64_t defmapAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args && args != obj && KxObjectIsOfKind(args, KxCLID_DEFAULTMAPPING)) {
        DefMapData* d = defmapData(cl, obj);
        DefMapData* s = defmapData(cl, args);
        d->type = s->type;
        defmapSetChannel(d, s->channel);
    }
    return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
}

int64_t defmapBeginRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    DefMapData* d = defmapData(cl, obj);
    if (p2) return KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, p2, args);
    switch (d->type) {
    case 0: p2 = KxCLID_FRMAPLSC; break;
    case 1: p2 = KxCLID_FRMAPASC; break;
    case 2: p2 = KxCLID_FRMAPPING; break;
    case 3: p2 = KxCLID_FRMAPCAMERA; break;
    case 4: {
        KxTagItem tags[3] = {{KxFRMCHMOVEA_Channel, 0, defmapPtr(d->channel)}};
        return KxMapBeginRenderWith(cl, obj, p1, 0, KxCLID_FRMAPCHANNELMOVER, tags, 1, args);
    }
    default: break;
    }
    return KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, p2, args);
}

int64_t defmapEnumChannels(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    DefMapData* d = defmapData(cl, obj);
    if (d->channel && p1 &&
        !KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), defmapPtr(d->channel), 10, args))
        return 0;
    return KxInheritA3(cl, obj, KxPRIMM_ENUMCHANNELS, p1, p2, args);
}

int64_t defmapRenameChannel(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    DefMapData* d = defmapData(cl, obj);
    auto* old = reinterpret_cast<const char*>(p1);
    if (d->channel && old && strcmp(d->channel, old) == 0) {
        KxStrFree(d->channel);
        d->channel = args ? KxStrDup(static_cast<const char*>(args)) : nullptr;
        if (!d->channel) return 0;
    }
    return KxInheritA3(cl, obj, KxPRIMM_RENAMECHANNELREF, p1, 0, args);
}

int64_t defmapDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, defmapInfo, defmapState, &handled);
    if (handled) return r;
    if (method == KxRM_CREATE) return defmapCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE:
        KxStrFree(defmapData(cl, obj)->channel);
        defmapData(cl, obj)->channel = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return defmapSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return defmapGet(cl, obj, args);
    case KxRM_READ: return defmapRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return defmapWrite(cl, obj, p1, p2, args);
    case KxRM_TRANSFORM: return defmapTransform(cl, obj, p1, p2, args);
    case KxRM_COPY: return defmapCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return defmapAssign(cl, obj, p1, p2, args);
    case KxPRIMM_BEGINRENDER: return defmapBeginRender(cl, obj, p1, p2, args);
    case KxPRIMM_ENUMCHANNELS: return defmapEnumChannels(cl, obj, p1, p2, args);
    case KxPRIMM_RENAMECHANNELREF: return defmapRenameChannel(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterDefaultMappingClass(KxApp* app) {
    return KxMapRegisterMember(app, defmapInfo, defmapState, true);
}
