// Messages shared by the parameter-only statement nodes, answered from each class's tables.
#include "kxmpleaf.h"

#include <algorithm>
#include <cstring>

#include "kx/kxoops.h"
#include "kx/kxiff.h"
#include "kx/kxfrioids.h"
#include "kx/kxmath.h"

namespace {

inline char* leafData(KxClass* cl, void* obj) {
    return static_cast<char*>(KxInstData(cl, obj));
}

inline double* leafF64(char* d, uint16_t offset) {
    return reinterpret_cast<double*>(d + offset);
}
inline int32_t* leafI32(char* d, uint16_t offset) {
    return reinterpret_cast<int32_t*>(d + offset);
}
inline int16_t* leafI16(char* d, uint16_t offset) {
    return reinterpret_cast<int16_t*>(d + offset);
}

const KxLeafAttr* leafFind(const KxLeafClass& lc, uint32_t tag) {
    for (int32_t i = 0; i < lc.attrCount; i++)
        if (lc.attrs[i].tag == tag) return &lc.attrs[i];
    return nullptr;
}

// Stores a tag item's value and applies the attribute's clamp.
void leafStore(char* d, const KxLeafAttr& a, int64_t value) {
    const auto* p = reinterpret_cast<const double*>(value);
    switch (a.kind) {
    case KxLeafKind::F64:
        if (!p) return;
        *leafF64(d, a.offset) = a.clamped ? std::clamp(p[0], a.lo, a.hi) : p[0];
        return;
    case KxLeafKind::I32: {
        int32_t v = int32_t(value);
        if (a.clamped) v = int32_t(std::clamp(double(v), a.lo, a.hi));
        *leafI32(d, a.offset) = v;
        return;
    }
    case KxLeafKind::I16: *leafI16(d, a.offset) = int16_t(value); return;
    case KxLeafKind::FLAG:
        if (value)
            *leafI32(d, a.offset) |= a.mask;
        else
            *leafI32(d, a.offset) &= ~a.mask;
        return;
    case KxLeafKind::VEC3:
        if (!p) return;
        for (int32_t i = 0; i < 3; i++)
            leafF64(d, a.offset)[i] = a.clamped ? std::clamp(p[i], a.lo, a.hi) : p[i];
        return;
    }
}

void leafAnswer(char* d, const KxLeafAttr& a, void* out) {
    switch (a.kind) {
    case KxLeafKind::F64: *static_cast<double*>(out) = *leafF64(d, a.offset); return;
    case KxLeafKind::I32: *static_cast<int32_t*>(out) = *leafI32(d, a.offset); return;
    case KxLeafKind::I16: *static_cast<int32_t*>(out) = *leafI16(d, a.offset); return;
    case KxLeafKind::FLAG: *static_cast<int32_t*>(out) = (*leafI32(d, a.offset) & a.mask) ? 1 : 0; return;
    case KxLeafKind::VEC3: memcpy(out, leafF64(d, a.offset), sizeof(double) * 3); return;
    }
}

const char* leafClassName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name ? name : "";
}

// The flag that adds the time input: one input without it, two with it.
void leafTimeInput(char* d, const KxLeafAttr& a, void* obj, int64_t value, bool creating) {
    int32_t before = (*leafI32(d, a.offset) & a.mask) ? 2 : 1;
    leafStore(d, a, value);
    int32_t after = (*leafI32(d, a.offset) & a.mask) ? 2 : 1;
    if (before != after) {
        KxSetAttrs(obj, KxMATPRPA_InputChannelCount, after, KxTAG_END);
        if (after == 2) {
            char** names = nullptr;
            int32_t *ids = nullptr, *channels = nullptr, *types = nullptr;
            KxGetAttrs(obj, KxMATPRPA_InputNames, &names, KxMATPRPA_InputIdentifiers, &ids,
                       KxMATPRPA_InputChannels, &channels, KxMATPRPA_InputTypes, &types, KxTAG_END);
            const char* coord = leafClassName(KxCLID_MATSPCOORDCHANNEL);
            const char* inNames[2] = {names && names[0] ? names[0] : coord,
                                      leafClassName(KxCLID_TIMECHANNEL)};
            int32_t inIds[2] = {ids ? ids[0] : 0, 0};
            int32_t inChannels[2] = {channels ? channels[0] : int32_t(KxCLID_MATSPCOORDCHANNEL),
                                     int32_t(KxCLID_TIMECHANNEL)};
            int32_t inTypes[2] = {types ? types[0] : 1, 1};
            // The node copies the texts; the first may be its own, so hand it a copy.
            char first[256];
            KxStrCpy(first, inNames[0], sizeof first);
            inNames[0] = first;
            KxTagItem inputs[] = {{KxMATPRPA_InputTypes, 0, reinterpret_cast<intptr_t>(inTypes)},
                                  {KxMATPRPA_InputChannels, 0, reinterpret_cast<intptr_t>(inChannels)},
                                  {KxMATPRPA_InputIdentifiers, 0, reinterpret_cast<intptr_t>(inIds)},
                                  {KxMATPRPA_InputNames, 0, reinterpret_cast<intptr_t>(inNames)},
                                  {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxMATPRPM_SETINPUTS, 0, 0, inputs);
        }
    }
    if (!creating) kxMpChanged(obj, a.tag, value);
    KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
}

int64_t leafSet(const KxLeafClass& lc, KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    char* d = leafData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const KxLeafAttr* a = leafFind(lc, item->tag);
        if (!a) {
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (a->timeInput) {
            leafTimeInput(d, *a, obj, item->value, creating);
            continue;
        }
        if (a->aniType)
            KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, a->tag, KxTTA_AniTagType, a->aniType, KxTAG_END);
        leafStore(d, *a, item->value);
        if (!creating && !lc.noticeLast) kxMpChanged(obj, a->tag, item->value);
        if (a->aniType) KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(a->tag));
        if (!creating && lc.noticeLast) kxMpChanged(obj, a->tag, item->value);
    }
    return result;
}

int64_t leafGet(const KxLeafClass& lc, KxClass* cl, void* obj, KxMsgArgs args) {
    char* d = leafData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<void*>(item->value);
        const KxLeafAttr* a = leafFind(lc, item->tag);
        if (a) {
            if (out) leafAnswer(d, *a, out);
            continue;
        }
        switch (out ? item->tag : KxTAG_END) {
        case KxRA_Icon: *static_cast<void**>(out) = kxMpIconGet(lc.icon); break;
        case KxMATPRPA_Name: *static_cast<const char**>(out) = lc.texts[0].text; break;
        case KxMPLEVA_EvaluateSuper: *static_cast<int32_t*>(out) = 1; break;
        case KxMPLEVA_PublicAttrCount: *static_cast<int32_t*>(out) = lc.publicCount; break;
        case KxMPLEVA_PublicAttrNames: *static_cast<const char* const**>(out) = lc.publicNames; break;
        case KxMPLEVA_PublicAttrChannels: *static_cast<const int32_t**>(out) = lc.publicChannels; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t leafGetClassAttr(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<int32_t*>(item->value);
        if (out && (item->tag == KxMATPRPCA_ShowGeneral || item->tag == KxMATPRPCA_ShowInputChannels))
            *out = 1;
        else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t leafCreate(const KxLeafClass& lc, KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    constexpr int32_t room = 16;
    KxTagItem ahead[room + 2] = {};
    int32_t n = 2;
    if (lc.ahead) {
        n = lc.ahead(ahead, room);
    } else {
        ahead[0] = {KxMATPRPA_InputChannelCount, 0, 1};
        ahead[1] = {KxMATPRPA_HasOutput, 0, 1};
    }
    ahead[n] = {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)};
    ahead[n + 1] = {KxTAG_END, 0, 0};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, ahead));
    if (!created) return 0;
    lc.defaults(leafData(cl, created));
    leafSet(lc, cl, created, tags, true);
    return reinterpret_cast<intptr_t>(created);
}

bool leafWriteField(void* f, char* d, const KxLeafField& fl) {
    switch (fl.kind) {
    case KxLeafKind::F64: return kxMpWriteFloat(f, *leafF64(d, fl.offset));
    case KxLeafKind::I32:
    case KxLeafKind::FLAG: return kxMpWriteLong(f, *leafI32(d, fl.offset));
    case KxLeafKind::I16: return kxMpWriteWord(f, *leafI16(d, fl.offset));
    case KxLeafKind::VEC3:
        return KxVectorWrite(reinterpret_cast<const KxVECTOR*>(leafF64(d, fl.offset)), f) != 0;
    }
    return false;
}

bool leafReadField(void* f, char* d, const KxLeafField& fl) {
    switch (fl.kind) {
    case KxLeafKind::F64: return kxMpReadFloat(f, leafF64(d, fl.offset));
    case KxLeafKind::I32:
    case KxLeafKind::FLAG: return kxMpReadLong(f, leafI32(d, fl.offset));
    case KxLeafKind::I16: return kxMpReadWord(f, leafI16(d, fl.offset));
    case KxLeafKind::VEC3: return KxVectorRead(reinterpret_cast<KxVECTOR*>(leafF64(d, fl.offset)), f) != 0;
    }
    return false;
}

int64_t leafWrite(const KxLeafClass& lc, KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL(lc.word, __LINE__, 0, "%s (%u): write without a file object", lc.word, lc.clid);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    char* d = leafData(cl, obj);
    for (int32_t i = 0; i < lc.fieldCount; i++)
        if (!leafWriteField(f, d, lc.fields[i])) return 0;
    return 1;
}

// Records older than levelSince hold no level data: the node base reads in the level's place.
int64_t leafRead(const KxLeafClass& lc, KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) KX_FAIL(lc.word, __LINE__, 0, "%s (%u): read without a file object", lc.word, lc.clid);
    int32_t v = KxVersionForClid(lc.clid, static_cast<KxTagItem*>(args));
    KxClass* from = cl;
    if (v < lc.levelSince) from = KxClassFind(KxCLID_MPLEVEL);
    if (!from) KX_FAIL(lc.word, __LINE__, 0, "%s (%u): the level class is not installed", lc.word, lc.clid);
    if (!KxInheritA3(from, obj, KxRM_READ, p1, p2, args)) return 0;
    char* d = leafData(cl, obj);
    for (int32_t i = 0; i < lc.fieldCount; i++)
        if (v >= lc.fields[i].since && !leafReadField(f, d, lc.fields[i])) return 0;
    return 1;
}

int64_t leafBeginExport(const KxLeafClass& lc, KxClass* cl, void* obj, int64_t p1, int64_t p2,
                        KxMsgArgs args) {
    constexpr int32_t most = 24;
    KxTagItem tags[most + 2] = {};
    char* d = leafData(cl, obj);
    int32_t n = 0;
    for (int32_t i = 0; i < lc.twinCount && n < most; i++, n++) {
        const KxLeafTwinTag& t = lc.twinTags[i];
        int64_t value = 0;
        switch (t.kind) {
        case KxLeafKind::F64:
        case KxLeafKind::VEC3: value = reinterpret_cast<intptr_t>(leafF64(d, t.offset)); break;
        case KxLeafKind::I32: value = *leafI32(d, t.offset); break;
        case KxLeafKind::I16: value = *leafI16(d, t.offset); break;
        case KxLeafKind::FLAG: value = *leafI32(d, t.offset) & t.mask; break;
        }
        tags[n] = {t.tag, 0, value};
    }
    tags[n] = {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)};
    tags[n + 1] = {KxTAG_END, 0, 0};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2 ? p2 : int64_t(lc.twin), tags);
}

} // namespace

int64_t KxLeafDispatch(const KxLeafClass& lc, KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                       KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return leafCreate(lc, cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return leafGetClassAttr(cl, obj, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            kxMpCloseTexts(*lc.app, lc.texts, lc.defaultTexts, 1);
            lc.icon->icon = nullptr;
        }
        KxInheritA3(cl, obj, method, p1, p2, args);
        return 0;
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        kxMpIconDrop(lc.icon);
        return 0;
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_SET: return leafSet(lc, cl, obj, args, false);
    case KxRM_GET: return leafGet(lc, cl, obj, args);
    case KxRM_READ: return leafRead(lc, cl, obj, p1, p2, args);
    case KxRM_WRITE: return leafWrite(lc, cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return leafBeginExport(lc, cl, obj, p1, p2, args);
    default: break;
    }
    bool handled = false;
    int64_t r = KxTagDescrAnswer(cl, obj, method, p1, p2, args, lc.descr, &handled);
    return handled ? r : KxInheritA3(cl, obj, method, p1, p2, args);
}

int32_t KxLeafRegister(const KxLeafClass& lc, KxApp* app, int32_t (*registerTwin)(KxApp*),
                       KxDispatcher dispatcher) {
    if (KxClassFind(lc.clid)) return 1;
    *lc.app = app;
    if (!KxRegisterMPLevelClass(app) || !registerTwin(app)) return 0;
    KxAppOpenLocale(app, "kxcode", lc.word, lc.texts, 1);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPLEVEL), lc.clid, dispatcher, lc.size, KxRCA_Name, lc.word,
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_Generation, 1,
                                KxRCA_Version, lc.version, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, lc.texts, lc.defaultTexts, 1);
        KX_FAIL(lc.word, __LINE__, 0, "%s: cannot create class %u with superclass %u", lc.word, lc.clid,
                KxCLID_MPLEVEL);
    }
    return 1;
}
