// kxfrlev: render level, the inner node of the render hierarchy and a boolean operator over volumes.
#include <type_traits>

#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"

namespace {
// Level flags.
constexpr uint16_t frlevNoPhotons = 0x0001;
constexpr uint16_t frlevHollow = 0x0002;
constexpr uint16_t frlevTrimCopy = 0x0004;
constexpr uint16_t frlevPaint = 0x0008;
constexpr uint16_t frlevCameraInvisible = 0x0010;
constexpr uint16_t frlevReflectionInvisible = 0x0020;
constexpr uint16_t frlevShadowInvisible = 0x0040;
constexpr uint16_t frlevNoShadows = 0x0080;

// Bits of the boolean pass's flag word.
constexpr int64_t frlevBoolIntersect = 0x002;
constexpr int64_t frlevBoolTrimSiblings = 0x004;

struct FrlevData {
    KxList children;
    uint16_t flags;
    uint8_t type; // 0 union, 1 intersection, 2 exclusive or
    uint8_t invert;
};
static_assert(std::is_trivially_copyable_v<FrlevData>, "instance data is copied byte-wise");

KxClass* frlevClass = nullptr;
KxApp* frlevApp = nullptr;

// The kernel rounds own sizes to four bytes only: the record is placed at the next 8-byte boundary.
inline FrlevData* frlevDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(frlevClass, obj));
    return reinterpret_cast<FrlevData*>((at + 7) & ~uintptr_t(7));
}
inline void* frlevPtr(int64_t v) {
    return reinterpret_cast<void*>(v);
}
inline int64_t frlevWord(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}
inline KxNode* frlevFirst(KxList* list) {
    return list->head && list->head->succ ? list->head : nullptr;
}
inline KxNode* frlevNext(KxNode* n) {
    return n->succ && n->succ->succ ? n->succ : nullptr;
}

// Flag bit of an attribute the level keeps as a flag, or 0.
uint16_t frlevFlagOf(uint32_t tag) {
    switch (tag) {
    case KxFRHA_Hollow: return frlevHollow;
    case KxFRHA_Paint: return frlevPaint;
    case KxFRHA_CameraInvisible: return frlevCameraInvisible;
    case KxFRHA_ReflectionInvisible: return frlevReflectionInvisible;
    case KxFRHA_ShadowInvisible: return frlevShadowInvisible;
    case KxFRHA_NoShadows: return frlevNoShadows;
    case KxFRHA_NoPhotons: return frlevNoPhotons;
    default: return 0;
    }
}

// SET of one own tag; false when the tag is not the level's.
bool frlevSetOwn(FrlevData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFRLA_SubObjects: return true;
    case KxFRLA_Type: d->type = uint8_t(item->value); return true;
    case KxFROA_Invert: d->invert = item->value != 0; return true;
    default: break;
    }
    uint16_t bit = frlevFlagOf(item->tag);
    if (!bit) return false;
    if (item->value)
        d->flags |= bit;
    else
        d->flags &= uint16_t(~bit);
    return true;
}

// GET of one own tag; false when the tag is not answered here.
bool frlevGetOwn(FrlevData* d, const KxTagItem* item) {
    if (item->tag == KxFRLA_SubObjects) {
        if (item->value) *reinterpret_cast<KxList**>(item->value) = &d->children;
        return true;
    }
    int32_t value = 0;
    if (item->tag == KxFRLA_Type)
        value = d->type;
    else if (item->tag == KxFROA_Invert)
        value = d->invert;
    else if (uint16_t bit = frlevFlagOf(item->tag); bit && bit != frlevPaint)
        value = (d->flags & bit) ? 1 : 0;
    else
        return false;
    if (item->value) *reinterpret_cast<int32_t*>(item->value) = value;
    return true;
}

// Volume children answer inside tests only: hierarchy messages pass them by.
bool frlevIsHierarchy(KxNode* n) {
    return KxObjectIsOfKind(n, KxCLID_FRHOB) != 0;
}
inline bool frlevTakes(KxNode* n, uint32_t method) {
    return method / 1000 != KxCLID_FRHOB || frlevIsHierarchy(n);
}

// Sends the message to every child that takes it, in order; stops at the first 0 and answers 0, else 1.
int64_t frlevForward(FrlevData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxNode* n = frlevFirst(&d->children); n; n = frlevNext(n))
        if (frlevTakes(n, method) && !KxSendMsgA3(n, method, p1, p2, args)) return 0;
    return 1;
}

// The first render atom of the subtree, depth first.
void* frlevFirstAtom(void* level, int32_t depth) {
    if (depth > 10000) return nullptr;
    for (KxNode* n = frlevFirst(&frlevDataOf(level)->children); n; n = frlevNext(n)) {
        if (KxObjectIsOfKind(n, KxCLID_FRATOM)) return n;
        if (KxObjectIsOfKind(n, KxCLID_FRLEVEL))
            if (void* atom = frlevFirstAtom(n, depth + 1)) return atom;
    }
    return nullptr;
}

// ---- messages ----

int64_t frlevCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = frlevPtr(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrlevData* d = frlevDataOf(created);
    KxNewList(&d->children);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        frlevSetOwn(d, item);
    return frlevWord(created);
}

int64_t frlevSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    FrlevData* d = frlevDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? frlevSetOwn(d, item) : frlevGetOwn(d, item);
        if (own) continue;
        if (KxInheritTag(cl, obj, method, item)) result = frlevWord(item);
    }
    return result;
}

int64_t frlevTransform(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrlevData* d = frlevDataOf(obj);
    if (d->flags & frlevTrimCopy) return 1; // the original passes it to the shared children
    return frlevForward(d, KxRM_TRANSFORM, p1, p2, args);
}

int64_t frlevIsInside(void* obj, int64_t p1, KxMsgArgs args) {
    FrlevData* d = frlevDataOf(obj);
    bool inside = false;
    if (d->type == 1) {
        inside = true;
        for (KxNode* n = frlevFirst(&d->children); n && inside; n = frlevNext(n))
            inside = KxSendMsgA3(n, KxFROM_ISINSIDE, p1, 0, args) != 0;
    } else if (d->type == 2) {
        int32_t count = 0;
        for (KxNode* n = frlevFirst(&d->children); n; n = frlevNext(n))
            if (KxSendMsgA3(n, KxFROM_ISINSIDE, p1, 0, args)) count++;
        inside = (count & 1) != 0;
    } else {
        for (KxNode* n = frlevFirst(&d->children); n && !inside; n = frlevNext(n))
            inside = KxSendMsgA3(n, KxFROM_ISINSIDE, p1, 0, args) != 0;
    }
    if (d->invert) inside = !inside;
    return inside ? 1 : 0;
}

int64_t frlevTrimCopyMsg(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = frlevPtr(KxInheritA3(cl, obj, KxFROM_TRIMCOPY, p1, p2, args));
    if (!copy) return 0;
    frlevDataOf(copy)->flags |= frlevTrimCopy;
    return frlevWord(copy);
}

int64_t frlevEvaluate(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t any = 0;
    for (KxNode* n = frlevFirst(&frlevDataOf(obj)->children); n; n = frlevNext(n))
        if (KxSendMsgA3(n, KxFROM_EVALUATE, p1, p2, args)) any = 1;
    return any;
}

// Merges one child's box into the result; false when the union became unbounded.
bool frlevMergeBox(int32_t type, bool first, int64_t childMask, const double* cmin, const double* cmax,
                   int64_t* mask, double* rmin, double* rmax) {
    if (type == 1) {
        for (int32_t a = 0; a < 3; a++) {
            if (!(childMask & (1 << a))) continue;
            if (!(*mask & (1 << a))) {
                rmin[a] = cmin[a];
                rmax[a] = cmax[a];
            } else {
                if (cmin[a] > rmin[a]) rmin[a] = cmin[a];
                if (cmax[a] < rmax[a]) rmax[a] = cmax[a];
            }
        }
        *mask |= childMask;
        return true;
    }
    *mask = first ? childMask : (*mask & childMask);
    if (!*mask) return false;
    for (int32_t a = 0; a < 3; a++) {
        if (!(*mask & (1 << a))) continue;
        if (first) {
            rmin[a] = cmin[a];
            rmax[a] = cmax[a];
        } else {
            if (cmin[a] < rmin[a]) rmin[a] = cmin[a];
            if (cmax[a] > rmax[a]) rmax[a] = cmax[a];
        }
    }
    return true;
}

int64_t frlevBBox(void* obj, int64_t p1, KxMsgArgs args) {
    FrlevData* d = frlevDataOf(obj);
    double rmin[3] = {0, 0, 0}, rmax[3] = {0, 0, 0};
    int64_t mask = 0;
    bool first = true;
    for (KxNode* n = frlevFirst(&d->children); n; n = frlevNext(n)) {
        int32_t inverted = 0;
        KxGetAttrs(n, KxFROA_Invert, &inverted, KxTAG_END);
        KxVECTOR cmin{0, 0, 0}, cmax{0, 0, 0};
        int64_t childMask = inverted ? 0 : (KxSendMsgA3(n, KxFROM_BBOX, frlevWord(&cmin), 0, &cmax) & 7);
        const double lo[3] = {cmin.x, cmin.y, cmin.z}, hi[3] = {cmax.x, cmax.y, cmax.z};
        if (!frlevMergeBox(d->type, first, childMask, lo, hi, &mask, rmin, rmax)) return 0;
        first = false;
    }
    if (mask) {
        auto* outMin = static_cast<KxVECTOR*>(frlevPtr(p1));
        auto* outMax = static_cast<KxVECTOR*>(args);
        if (outMin) *outMin = KxVECTOR{rmin[0], rmin[1], rmin[2]};
        if (outMax) *outMax = KxVECTOR{rmax[0], rmax[1], rmax[2]};
    }
    return mask;
}

int64_t frlevEnumerate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxFROM_ENUMERATE, p1, p2, args)) return 0;
    return frlevForward(frlevDataOf(obj), KxFROM_ENUMERATE, p1, p2, args);
}

// Volume children carry no material: they are asked the inside test only, never to find an atom.
int64_t frlevFindInside(void* obj, int64_t p1, KxMsgArgs args) {
    FrlevData* d = frlevDataOf(obj);
    KxNode* first = frlevFirst(&d->children);
    KxNode* lead = first;
    while (lead && !frlevIsHierarchy(lead))
        lead = frlevNext(lead);
    int64_t found = 0;
    if (d->type == 1) {
        found = lead ? KxSendMsgA3(lead, KxFRHM_FINDINSIDE, p1, 0, args) : 0;
        for (KxNode* n = found ? first : nullptr; n; n = frlevNext(n))
            if (n != lead && !KxSendMsgA3(n, KxFROM_ISINSIDE, p1, 0, args)) {
                found = 0;
                break;
            }
    } else if (d->type == 2) {
        int64_t r = lead ? KxSendMsgA3(lead, KxFRHM_FINDINSIDE, p1, 0, args) : 0;
        int32_t count = r ? 1 : 0;
        for (KxNode* n = first; n; n = frlevNext(n))
            if (n != lead && KxSendMsgA3(n, KxFROM_ISINSIDE, p1, 0, args)) count++;
        if (count & 1) found = r ? r : frlevWord(frlevFirstAtom(obj, 0));
    } else {
        for (KxNode* n = first; n && !found; n = frlevNext(n))
            if (frlevIsHierarchy(n)) found = KxSendMsgA3(n, KxFRHM_FINDINSIDE, p1, 0, args);
    }
    if (d->invert) found = found ? 0 : frlevWord(frlevFirstAtom(obj, 0));
    return found;
}

int64_t frlevAddObject(void* obj, KxMsgArgs args) {
    if (!args) KX_FAIL("kxfrlev", 300, 0, "%s", "kxfrlev: no object to add");
    KxAddTail(&frlevDataOf(obj)->children, args);
    return 1;
}

// Level flags as bits of the boolean pass's flag word.
int64_t frlevBoolFlags(uint16_t flags) {
    int64_t w = 0;
    if (flags & frlevHollow) w |= 0x001;
    if (flags & frlevPaint) w |= 0x008;
    if (flags & frlevCameraInvisible) w |= 0x010;
    if (flags & frlevReflectionInvisible) w |= 0x020;
    if (flags & frlevShadowInvisible) w |= 0x040;
    if (flags & frlevNoShadows) w |= 0x080;
    if (flags & frlevNoPhotons) w |= 0x100;
    return w;
}

// The boolean pass sends volume children nothing: they trim their siblings.
int64_t frlevBoolOp(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrlevData* d = frlevDataOf(obj);
    int64_t word = (p2 & 0xffffffff) | frlevBoolFlags(d->flags);
    if (d->invert && (word & frlevBoolIntersect)) word ^= frlevBoolTrimSiblings;
    KxNode* first = frlevFirst(&d->children);
    if (d->type == 1) {
        word |= frlevBoolIntersect;
        KxNode* lead = first; // the first child that takes part, the partner of the others
        while (lead && !frlevIsHierarchy(lead))
            lead = frlevNext(lead);
        for (KxNode* s = lead; s; s = frlevNext(s)) {
            if (!frlevIsHierarchy(s)) continue;
            void* partner = args ? args : (s == lead ? nullptr : static_cast<void*>(lead));
            if (!KxSendMsgA3(s, KxFRHM_BOOLOP, p1, word, partner)) return 0;
            for (KxNode* t = first; t; t = frlevNext(t)) {
                if (t == s || (!args && t == lead)) continue;
                if (!KxSendMsg3(s, KxFRHM_ADDTRIM, p1, t, KxFRHA_MakeTrimCopy, 1, KxTAG_END)) return 0;
            }
        }
        return 1;
    }
    for (KxNode* s = first; s; s = frlevNext(s)) {
        if (!frlevIsHierarchy(s)) continue;
        if (!KxSendMsgA3(s, KxFRHM_BOOLOP, p1, word, args)) return 0;
        if (!(word & frlevBoolTrimSiblings)) continue;
        for (KxNode* t = first; t; t = frlevNext(t)) {
            if (t == s) continue;
            if (!KxSendMsg3(s, KxFRHM_ADDTRIM, p1, t, KxFRHA_MakeTrimCopy, 1, KxFROA_Invert, 1, KxTAG_END))
                return 0;
        }
    }
    return 1;
}

int64_t frlevFindById(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (p1 && KxInheritA3(cl, obj, KxFRHM_FINDBYID, p1, p2, args)) return frlevWord(obj);
    for (KxNode* n = frlevFirst(&frlevDataOf(obj)->children); n; n = frlevNext(n))
        if (frlevIsHierarchy(n))
            if (int64_t found = KxSendMsgA3(n, KxFRHM_FINDBYID, p1, p2, args)) return found;
    return 0;
}

int64_t frlevCameraInfo(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrlevData* d = frlevDataOf(obj);
    if (d->flags & frlevTrimCopy) return 1;
    return frlevForward(d, KxFRHM_CAMERAINFO, p1, p2, args);
}

int64_t frlevWriteTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag != KxFRLA_Type) return KxInheritA3(cl, obj, KxFRBOCM_WRITETAG, p1, p2, args);
    void* file = frlevPtr(p1);
    if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int64_t(KxFRLA_Type)))) return 0;
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int64_t(int32_t(item->value))));
}

int64_t frlevReadTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || item->tag != KxFRLA_Type) return KxInheritA3(cl, obj, KxFRBOCM_READTAG, p1, p2, args);
    return KxReadLong(frlevPtr(p1), &item->value);
}

int64_t frlevChannelLink(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t all = 1;
    for (KxNode* n = frlevFirst(&frlevDataOf(obj)->children); n; n = frlevNext(n))
        if (!KxSendMsgA3(n, KxFRBOM_CHANNELLINK, p1, p2, args)) all = 0;
    return all;
}

bool frlevIsObject(void* obj) {
    return obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
}

int64_t frlevDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frlevCreate(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG: return frlevWriteTag(cl, obj, p1, p2, args);
    case KxFRBOCM_READTAG: return frlevReadTag(cl, obj, p1, p2, args);
    default: break;
    }
    if (!frlevIsObject(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    FrlevData* d = frlevDataOf(obj);
    switch (method) {
    case KxRM_SET:
    case KxRM_GET: return frlevSetGet(cl, obj, method, args);
    case KxRM_TRANSFORM: return frlevTransform(obj, p1, p2, args);
    case KxFROM_ISINSIDE: return frlevIsInside(obj, p1, args);
    case KxFROM_TRIMCOPY: return frlevTrimCopyMsg(cl, obj, p1, p2, args);
    case KxFROM_EVALUATE: return frlevEvaluate(obj, p1, p2, args);
    case KxFROM_ALLREADY:
    case KxFRHM_ADDTRIM:
    case KxFRHM_INSERTMAPPING:
    case KxFRHM_ENUMMAPPEDOBJECTS:
    case KxFRHM_FORCECONCAVE: return frlevForward(d, method, p1, p2, args);
    case KxFROM_BBOX: return frlevBBox(obj, p1, args);
    case KxFROM_ENUMERATE: return frlevEnumerate(cl, obj, p1, p2, args);
    case KxFRHM_FINDINSIDE: return frlevFindInside(obj, p1, args);
    case KxFRHM_ADDOBJECT: return frlevAddObject(obj, args);
    case KxFRHM_BOOLOP: return frlevBoolOp(obj, p1, p2, args);
    case KxFRHM_FINDBYID: return frlevFindById(cl, obj, p1, p2, args);
    case KxFRHM_CAMERAINFO: return frlevCameraInfo(obj, p1, p2, args);
    case KxFRBOM_CHANNELLINK: return frlevChannelLink(obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterFrLevelClass(KxApp* app) {
    if (frlevClass && KxClassFind(KxCLID_FRLEVEL) == frlevClass) return 1;
    frlevApp = app;
    if (!KxRegisterFrHobClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(int32_t(KxCLID_FRHOB), KxCLID_FRLEVEL, frlevDispatcher, int32_t(sizeof(FrlevData) + 8),
                      KxRCA_Name, "kxfrlev", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxraytr",
                      KxRCA_Generation, 1, KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    frlevClass = cl;
    return 1;
}
