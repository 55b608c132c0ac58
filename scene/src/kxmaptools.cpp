// kxmaptools: the base of every material mapping: shared texture data, the material binding, the geometry
// object it forwards the primitive protocol to, storage and the render mapping's shared attributes.
#include <cstring>
#include <string>

#include "kx/kxslctblids.h"
#include "kx/kxd.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxiff.h"
#include "kx/kxmapping.h"
#include "kx/kxmat.h"
#include "kx/kxmatids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshade.h"
#include "kx/kxshadeids.h"
#include "kx/kxttagids.h"
#include "kxmapint.h"
#include "kxshapeint.h"
#include "kxstreamfits.h"

namespace {

constexpr uint16_t MAPS_CHANGED = 0x1;
constexpr int32_t mapsMaxBindings = 10;

struct MapBinding {
    int32_t source, render;
};
MapBinding maptoolsBindings[mapsMaxBindings];
int32_t mapsBindingCount = 0;

const char* const mapsDefaultTexts[2] = {"Map", "Material Mapping"};
KxStringEntry mapsTexts[2] = {{"DefaultName", const_cast<char*>("Map"), 0},
                              {"ClassName", const_cast<char*>("Material Mapping"), 0}};

const KxTagDescr mapsTable[] = {
    {"Translate", KxMAPA_Translate, 10, 2, 0, 0, 0, 0, 0}, {"Scale", KxMAPA_Scale, 10, 2, 0, 0, 0, 0, 0},
    {"Rotate", KxMAPA_Rotate, 10, 2, 0, 0, 0, 0, 0},       {"Skew", KxMAPA_Skew, 10, 2, 0, 0, 0, 0, 0},
    {"X Fading", KxMAPA_FadeX, 2, 2, 0, 0, 0, 0, 0},       {"Y Fading", KxMAPA_FadeY, 2, 2, 0, 0, 0, 0, 0},
    {"Z Fading", KxMAPA_FadeZ, 2, 2, 0, 0, 0, 0, 0},       {"Finite X", KxMAPA_FiniteX, 17, 2, 0, 0, 0, 0, 0},
    {"Finite Y", KxMAPA_FiniteY, 17, 2, 0, 0, 0, 0, 0},    {"Finite Z", KxMAPA_FiniteZ, 17, 2, 0, 0, 0, 0, 0},
    {"Scope", KxMAPA_Scope, 2, 2, 0, 0, 0, 0, 0},          {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int64_t mapsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxShapeRegFn mapsPrerequisites[] = {KxRegisterFrMappingClass, nullptr};
const KxShapeClassInfo mapsInfo = {KxCLID_MAPPING,
                                   "kxmaptools",
                                   "map",
                                   KxMAPPING_VERSION,
                                   int32_t(sizeof(KxMappingData)),
                                   mapsDispatcher,
                                   mapsTexts,
                                   mapsDefaultTexts,
                                   mapsTable,
                                   "kxobj/clmap",
                                   mapsPrerequisites};
KxShapeClassState mapsState;

inline KxMappingData* mapsData(KxClass* cl, void* obj) {
    return static_cast<KxMappingData*>(KxInstData(cl, obj));
}
inline int64_t mapsPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

void* mapsParent(void* obj) {
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    return parent;
}

// The forwarded primitive attributes: set on the geometry object too.
bool mapsForwardedSet(uint32_t tag) {
    return (tag >= KxPRIMA_Matrix && tag <= KxPRIMA_MatrixSkew) || tag == KxPRIMA_Position ||
           tag == KxPRIMA_DefaultObjectSpace || tag == KxPRIMA_ObjectSpace ||
           (tag >= KxPRIMA_TextureMatrixTranslate && tag <= KxPRIMA_TextureMatrixTranslate + 3) ||
           (tag >= KxPRIMA_MatrixTranslateX && tag <= KxPRIMA_MatrixTranslateZ);
}

// Marks the mapping changed: one parent notice is queued until it has run.
void mapsMarkChanged(KxClass* cl, void* obj, KxMappingData* d) {
    if (!(d->state & MAPS_CHANGED)) {
        d->state |= MAPS_CHANGED;
        KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, mapsPtr(obj), KxMAPM_NOTIFYPARENT, nullptr);
    }
    KxInheritA3(cl, obj, KxTTM_MATERIALCHANGED, 0, 0, nullptr);
}

// Object name cut before its first "(" with "(name)" appended.
void mapsRename(void* obj, const char* bound) {
    const char* current = static_cast<KxObjectHeader*>(obj)->name;
    std::string stem = current ? current : "";
    size_t cut = stem.find('(');
    if (cut != std::string::npos) stem.resize(cut);
    stem += "(";
    stem += bound;
    stem += ")";
    KxSetAttrs(obj, KxRA_Name, stem.c_str(), KxTAG_END);
}

void mapsBind(KxClass* cl, void* obj, KxMappingData* d, const char* name) {
    char* copy = name ? KxStrDup(name) : nullptr;
    if (name && !copy) KX_FAIL("kxmaptools", __LINE__, , "kxmaptools: no memory for the bound name");
    KxStrFree(d->name);
    d->name = copy;
    if (copy) mapsRename(obj, copy);
    mapsMarkChanged(cl, obj, d);
}

void mapsSetGeometry(void* obj, KxMappingData* d, void* geometry) {
    if (geometry == d->geometry) return;
    if (d->geometry) {
        KxSendMsgA3(d->geometry, KxPRIMM_SETPARENT, 0, 0, nullptr);
        KxSendMsgA3(d->geometry, KxRM_UNREF, 0, 0, nullptr);
    }
    d->geometry = geometry;
    if (geometry) {
        KxSendMsgA3(geometry, KxPRIMM_SETPARENT, 0, 0, mapsParent(obj));
        KxSendMsgA3(geometry, KxRM_REF, 0, 0, nullptr);
    }
}

KxVECTOR* mapsVector(KxMappingData* d, uint32_t tag) {
    switch (tag) {
    case KxMAPA_Translate: return &d->translate;
    case KxMAPA_Scale: return &d->scale;
    case KxMAPA_Skew: return &d->skew;
    case KxMAPA_Rotate: return &d->rotate;
    default: return nullptr;
    }
}
double* mapsNumber(KxMappingData* d, uint32_t tag) {
    switch (tag) {
    case KxMAPA_Scope: return &d->scope;
    case KxMAPA_FadeX: return &d->fade[0];
    case KxMAPA_FadeY: return &d->fade[1];
    case KxMAPA_FadeZ: return &d->fade[2];
    default: return nullptr;
    }
}

// ---- attributes ----

int64_t mapsSet(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    KxMappingData* d = mapsData(cl, obj);
    int64_t result = 0;
    bool notify = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        uint32_t tag = item->tag;
        if (tag == KxPRIMA_Parent) {
            if (d->geometry)
                KxSendMsgA3(d->geometry, KxPRIMM_SETPARENT, 0, 0, reinterpret_cast<void*>(item->value));
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = mapsPtr(item);
            continue;
        }
        if (mapsForwardedSet(tag)) {
            if (d->geometry) {
                KxTagItem one[] = {{tag, 0, item->value}, {KxTAG_END, 0, 0}};
                KxSendMsgA3(d->geometry, KxRM_SET, 0, 0, one);
            }
            if (KxInheritTag(cl, obj, KxRM_SET, item) && !creating) result = mapsPtr(item);
            notify = true;
            continue;
        }
        const char* text = reinterpret_cast<const char*>(item->value);
        switch (tag) {
        case KxMAPA_MaterialName:
        case KxMAPA_EffectName:
            d->sourceBase = tag == KxMAPA_MaterialName ? int32_t(KxCLID_MATERIALBASE)
                                                       : int32_t(KxCLID_POSTPARTICLEEFFECTMODEL);
            mapsBind(cl, obj, d, text);
            break;
        case KxMAPA_Name: mapsBind(cl, obj, d, text); break;
        case KxMAPA_GeometryObject: mapsSetGeometry(obj, d, reinterpret_cast<void*>(item->value)); break;
        case KxMAPA_SourceBaseClid: d->sourceBase = int32_t(item->value); break;
        case KxMAPA_Priority: d->priority = int32_t(item->value); break;
        case KxMAPA_Translate:
        case KxMAPA_Scale:
        case KxMAPA_Skew:
        case KxMAPA_Rotate:
            if (!item->value) break;
            KxShapePrepTyped(obj, tag, 10);
            *mapsVector(d, tag) = *reinterpret_cast<const KxVECTOR*>(item->value);
            KxShapeChanged(obj, tag);
            notify = true;
            break;
        case KxMAPA_FiniteX:
        case KxMAPA_FiniteY:
        case KxMAPA_FiniteZ: {
            auto bit = uint16_t(1u << (tag - KxMAPA_FiniteX));
            KxShapePrepTyped(obj, tag, 17);
            d->finite = item->value ? uint16_t(d->finite | bit) : uint16_t(d->finite & ~bit);
            KxShapeChanged(obj, tag);
            notify = true;
            break;
        }
        case KxMAPA_Scope:
        case KxMAPA_FadeX:
        case KxMAPA_FadeY:
        case KxMAPA_FadeZ:
            if (!item->value) break;
            KxShapePrepTyped(obj, tag, 2);
            *mapsNumber(d, tag) = *reinterpret_cast<const double*>(item->value);
            KxShapeChanged(obj, tag);
            notify = true;
            break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = mapsPtr(item);
            break;
        }
    }
    if (notify)
        if (void* parent = mapsParent(obj))
            KxSendMsgA3(parent, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMA_UVTextureMap));
    return result;
}

int64_t mapsCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxMappingData* d = mapsData(cl, created);
    d->scale = KxVECTOR{1, 1, 1};
    d->scope = 1.0;
    mapsSet(cl, created, static_cast<KxTagItem*>(args), true);
    return mapsPtr(created);
}

// Geometry attributes answered by the geometry object when there is one.
bool mapsGeometryGet(uint32_t tag) {
    switch (tag) {
    case KxPRIMA_Position:
    case KxPRIMA_DefaultObjectSpace:
    case KxPRIMA_ObjectSpace:
    case KxPRIMA_PointsSelection:
    case KxPRIMA_Points:
    case KxPRIMA_PointSize: return true;
    default: return false;
    }
}
bool mapsGeometryCount(uint32_t tag) {
    switch (tag) {
    case KxPRIMA_ClosedU:
    case KxPRIMA_ClosedV:
    case KxPRIMA_Dimensions:
    case KxPRIMA_CountU:
    case KxPRIMA_CountV:
    case KxPRIMA_CountW:
    case KxPRIMA_PointCount:
    case KxPRIMA_ComplexityU:
    case KxPRIMA_ComplexityV:
    case KxPRIMA_ComplexityW: return true;
    default: return false;
    }
}

int64_t mapsGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxMappingData* d = mapsData(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        uint32_t tag = item->tag;
        if (mapsGeometryGet(tag) && d->geometry) {
            KxTagItem one[] = {{tag, 0, item->value}, {KxTAG_END, 0, 0}};
            if (KxSendMsgA3(d->geometry, KxRM_GET, 0, 0, one)) result = mapsPtr(item);
            continue;
        }
        if (mapsGeometryCount(tag) || tag == KxPRIMA_FaceSelection) {
            if (d->geometry) {
                KxTagItem one[] = {{tag, 0, item->value}, {KxTAG_END, 0, 0}};
                if (KxSendMsgA3(d->geometry, KxRM_GET, 0, 0, one)) result = mapsPtr(item);
            } else {
                KxShapePutInt(item, tag == KxPRIMA_FaceSelection ? 1 : 0);
            }
            continue;
        }
        switch (tag) {
        case KxMAPA_Name:
            if (a) *static_cast<char**>(a) = d->name;
            break;
        case KxMAPA_MaterialName:
        case KxMAPA_EffectName: {
            int32_t want = tag == KxMAPA_MaterialName ? int32_t(KxCLID_MATERIALBASE)
                                                      : int32_t(KxCLID_POSTPARTICLEEFFECTMODEL);
            if (a) *static_cast<char**>(a) = d->sourceBase == want ? d->name : nullptr;
            break;
        }
        case KxMAPA_GeometryObject:
            if (a) *static_cast<void**>(a) = d->geometry;
            break;
        case KxMAPA_SourceBaseClid: KxShapePutInt(item, d->sourceBase); break;
        case KxMAPA_Priority: KxShapePutInt(item, d->priority); break;
        case KxMAPA_Translate:
        case KxMAPA_Scale:
        case KxMAPA_Skew:
        case KxMAPA_Rotate:
            if (a) *static_cast<KxVECTOR*>(a) = *mapsVector(d, tag);
            break;
        case KxMAPA_FiniteX:
        case KxMAPA_FiniteY:
        case KxMAPA_FiniteZ: KxShapePutInt(item, (d->finite >> (tag - KxMAPA_FiniteX)) & 1); break;
        case KxMAPA_Scope:
        case KxMAPA_FadeX:
        case KxMAPA_FadeY:
        case KxMAPA_FadeZ: KxShapePutDouble(item, *mapsNumber(d, tag)); break;
        case KxPRIMA_VolumeDefined: KxShapePutInt(item, 0); break;
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = KxShapeIcon(mapsInfo, mapsState);
            break;
        case KxPRIMA_Mass:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) {
                KxShapePutDouble(item, 0.0);
                result = mapsPtr(item);
            }
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = mapsPtr(item);
            break;
        }
    }
    return result;
}

// ---- file ----

bool mapsReadVector(void* f, KxVECTOR* v) {
    return KxVectorRead(v, f) != 0;
}
bool mapsReadWord(void* f, int16_t* v) {
    return KxSendMsgA3(f, KxFM_READWORD, 0, 0, v) != 0;
}
bool mapsWriteWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(int16_t(v))) != 0;
}

int64_t mapsRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxmaptools", __LINE__, 0, "kxmaptools: no file object to read the mapping from");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    KxMappingData* d = mapsData(cl, obj);
    auto* tags = static_cast<KxTagItem*>(args);
    int32_t version = KxVersionForClid(int32_t(KxCLID_MAPPING), tags);
    // Read into a copy: a cut record leaves the mapping as it was.
    KxMappingData n = *d;
    std::string name;
    bool haveName = false;
    void* geometry = nullptr;
    int32_t length = 0;
    int16_t word = 0, finite = 0;
    bool ok = mapsReadVector(f, &n.translate) && KxShapeReadLong(f, &length);
    if (ok && length > 0) {
        if (!KxStreamFits(f, length))
            KX_FAIL("kxmaptools", __LINE__, 0,
                    "kxmaptools: bound name of %d bytes runs past the mapping's data", length);
        name.resize(size_t(length));
        ok = KxSendMsg(f, KxFM_READ, KxFIA_Buffer, name.data(), KxFIA_Size, length, KxTAG_END) != 0;
        name.resize(strnlen(name.c_str(), name.size())); // a stored zero ends the name
        haveName = !name.empty();                        // as a stored length of 0
    }
    ok = ok && mapsReadWord(f, &word);
    if (ok && word) {
        geometry = KxObjectLoadA(nullptr, tags);
        ok = geometry != nullptr;
        // The geometry is sent the primitive protocol: anything else in its place is bad data.
        if (geometry && !KxObjectIsOfKind(geometry, KxCLID_PRIMITIVE)) {
            KxObjectDelete(geometry);
            KX_FAIL("kxmaptools", __LINE__, 0, "kxmaptools: the geometry of mapping '%s' is no primitive",
                    static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
        }
    }
    ok = ok && KxShapeReadLong(f, &n.sourceBase);
    if (ok && version >= 1)
        ok = mapsReadVector(f, &n.scale) && mapsReadVector(f, &n.rotate) && mapsReadVector(f, &n.skew);
    if (ok && version >= 2) {
        ok = mapsReadWord(f, &finite);
        n.finite = uint16_t(finite);
    }
    if (ok && version >= 3) ok = KxShapeReadFloat(f, &n.scope);
    if (ok && version >= 4)
        ok = KxShapeReadFloat(f, &n.fade[0]) && KxShapeReadFloat(f, &n.fade[1]) &&
             KxShapeReadFloat(f, &n.fade[2]);
    if (ok && version >= 5) ok = KxShapeReadLong(f, &n.priority);
    char* copy = haveName ? KxStrDup(name.c_str()) : nullptr;
    if (!ok || (haveName && !copy)) {
        KxStrFree(copy);
        if (geometry) KxObjectDelete(geometry);
        KX_FAIL("kxmaptools", __LINE__, 0,
                "kxmaptools: the file ends inside the data of mapping '%s' (version %d)",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "",
                version);
    }
    n.geometry = d->geometry;
    if (haveName) {
        KxStrFree(d->name);
        n.name = copy;
    }
    *d = n;
    if (geometry) {
        if (d->geometry) KxSendMsgA3(d->geometry, KxRM_UNREF, 0, 0, nullptr);
        d->geometry = geometry;
        KxSendMsgA3(geometry, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(geometry, KxPRIMM_SETPARENT, 0, 0, mapsParent(obj));
    }
    return 1;
}

int64_t mapsWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = KxShapeFile(args);
    if (!f) KX_FAIL("kxmaptools", __LINE__, 0, "kxmaptools: no file object to write the mapping to");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    KxMappingData* d = mapsData(cl, obj);
    auto length = int32_t(d->name ? strlen(d->name) : 0);
    bool ok = KxVectorWrite(&d->translate, f) && KxShapeWriteLong(f, length);
    if (ok && length)
        ok = KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, d->name, KxFIA_Size, length, KxTAG_END) != 0;
    ok = ok && mapsWriteWord(f, d->geometry ? 1 : 0);
    if (ok && d->geometry) ok = KxSendMsgA3(d->geometry, KxRM_WRITE, p1, p2, args) != 0;
    ok = ok && KxShapeWriteLong(f, d->sourceBase) && KxVectorWrite(&d->scale, f) &&
         KxVectorWrite(&d->rotate, f) && KxVectorWrite(&d->skew, f) && mapsWriteWord(f, d->finite) &&
         KxShapeWriteFloat(f, d->scope) && KxShapeWriteFloat(f, d->fade[0]) &&
         KxShapeWriteFloat(f, d->fade[1]) && KxShapeWriteFloat(f, d->fade[2]) &&
         KxShapeWriteLong(f, d->priority);
    return ok ? 1 : 0;
}

// ---- lifecycle ----

int64_t mapsDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMappingData* d = mapsData(cl, obj);
    KxStrFree(d->name);
    d->name = nullptr;
    if (d->geometry) {
        KxSendMsgA3(d->geometry, KxPRIMM_SETPARENT, 0, 0, nullptr);
        KxSendMsgA3(d->geometry, KxRM_UNREF, 0, 0, nullptr);
        d->geometry = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t mapsCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxSendMsgA3(obj, KxTTM_FLUSHIDLES, 0, 0, obj);
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxMappingData* d = mapsData(cl, obj);
    KxMappingData* c = mapsData(cl, copy);
    c->state &= uint16_t(~MAPS_CHANGED);
    c->geometry = nullptr;
    c->name = d->name ? KxStrDup(d->name) : nullptr;
    if (d->geometry) {
        void* g = reinterpret_cast<void*>(KxSendMsgA3(d->geometry, KxRM_COPY, 0, 0, nullptr));
        KxSendMsgA3(copy, KxPRIMM_SETPARENT, 0, 0, nullptr);
        if (g) mapsSetGeometry(copy, c, g);
    }
    return mapsPtr(copy);
}

int64_t mapsAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* src = args;
    if (src && src != obj) {
        if (!KxObjectIsOfKind(src, KxCLID_MAPPING))
            KX_FAIL("kxmaptools", __LINE__, 0,
                    "kxmaptools: cannot assign an object of another class to a mapping");
        KxMappingData* d = mapsData(cl, obj);
        KxMappingData* s = mapsData(cl, src);
        void* geometry = d->geometry;
        char* copy = s->name ? KxStrDup(s->name) : nullptr;
        KxStrFree(d->name);
        *d = *s;
        d->name = copy;
        d->geometry = geometry;
        if (geometry && s->geometry && !KxSendMsgA3(geometry, KxRM_ASSIGN, 0, 0, s->geometry)) return 0;
    }
    return KxInheritA3(cl, obj, KxRM_ASSIGN, 0, 0, args);
}

// ---- change notices ----

int64_t mapsMaterialChanged(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMappingData* d = mapsData(cl, obj);
    auto* name = reinterpret_cast<const char*>(p1);
    if (name && (!d->name || strcmp(d->name, name) != 0)) return 0;
    bool set = false;
    if (!(d->state & MAPS_CHANGED)) {
        d->state |= MAPS_CHANGED;
        KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, mapsPtr(obj), KxMAPM_NOTIFYPARENT, nullptr);
        set = true;
    }
    int64_t r = KxInheritA3(cl, obj, KxTTM_MATERIALCHANGED, p1, p2, args);
    return set || r ? 1 : 0;
}

int64_t mapsNotifyParent(KxClass* cl, void* obj) {
    KxMappingData* d = mapsData(cl, obj);
    if (d->state & MAPS_CHANGED) {
        if (void* parent = mapsParent(obj)) {
            if (KxSendMsgA3(parent, KxPRIMM_ISMATERIALMAP, 0, 0, nullptr)) {
                KxSendMsgA3(parent, KxTTM_MATERIALCHANGED, 0, 0, nullptr);
            } else {
                KxSendMsgA3(parent, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
                KxSendMsgA3(parent, KxPRIMM_MATERIALMAPCHANGED, 0, 0, nullptr);
            }
        }
    }
    d->state &= uint16_t(~MAPS_CHANGED);
    return 1;
}

int64_t mapsSiblingChanged(void* obj, void* sibling) {
    if (!sibling) return 1;
    void* parent = mapsParent(obj);
    if (mapsParent(sibling) == parent)
        KxSendMsgA3(sibling, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
    KxSendMsgA3(sibling, KxRM_UNREF, 0, 0, nullptr);
    return 1;
}

int64_t mapsAddBinding(int64_t source, int64_t render) {
    if (mapsBindingCount >= mapsMaxBindings) KX_FAIL("kxmaptools", __LINE__, 0, "Too many effect bindings");
    maptoolsBindings[mapsBindingCount++] = {int32_t(source), int32_t(render)};
    return 1;
}

// ---- handles ----

struct MapsRelay {
    KxPrimHandleHook hook;
    int64_t data;
    void* mapping;
};

int64_t mapsRelayHook(int64_t data, void*, KxVECTOR* point, int32_t subIndex, int32_t handle) {
    auto* r = reinterpret_cast<MapsRelay*>(data);
    return r->hook ? r->hook(r->data, r->mapping, point, subIndex, handle) : 0;
}

int64_t mapsEnumHandles(void* obj, KxMappingData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    MapsRelay r{reinterpret_cast<KxPrimHandleHook>(KxTagVal(tags, KxRA_Hook, 0)),
                KxTagVal(tags, KxRA_HookData, 0), obj};
    KxTagItem relay[] = {{KxRA_Hook, 0, mapsPtr(reinterpret_cast<void*>(&mapsRelayHook))},
                         {KxRA_HookData, 0, mapsPtr(&r)},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, mapsPtr(tags)},
                         {KxTAG_END, 0, 0}};
    return KxSendMsgA3(d->geometry, KxPRIMM_ENUMHANDLES, p1, p2, relay);
}

// ---- rendering ----

// The render tags come in p1, as the primitive's render messages take them.
int64_t mapsRenderSurfaces(KxClass* cl, void* obj, int64_t p1) {
    if (!KxInheritA3(cl, obj, KxPRIMM_ISRENDERVISIBLE, p1, 0, nullptr)) return 1;
    if (!KxSendMsgA3(obj, KxPRIMM_BEGINRENDER, p1, 0, nullptr)) return 0;
    return KxSendMsgA3(obj, KxPRIMM_ENDRENDER, p1, 0, nullptr);
}

int64_t mapsBeginRender(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxMappingData* d = mapsData(cl, obj);
    void* engine = KxShapeEngine(p1);
    if (!engine)
        KX_FAIL("kxmaptools", __LINE__, 0, "kxmaptools: no render engine for mapping '%s'",
                static_cast<KxObjectHeader*>(obj)->name ? static_cast<KxObjectHeader*>(obj)->name : "");
    int32_t renderBase = 0;
    for (int32_t i = 0; i < mapsBindingCount; i++)
        if (maptoolsBindings[i].source == d->sourceBase) {
            renderBase = maptoolsBindings[i].render;
            break;
        }
    const char* objName = static_cast<KxObjectHeader*>(obj)->name;
    char* material = nullptr;
    KxGetAttrs(obj, KxMAPA_MaterialName, &material, KxTAG_END);
    if (!renderBase && objName && material) {
        KxErrPos("kxmaptools", __LINE__);
        Kx_Error("Mapping %s cannot be bound to %s", objName, material);
    }
    KxMATRIX m;
    KxMxIdentity(&m);
    double row[3][4] = {{d->translate.x, d->translate.y, d->translate.z, 0},
                        {d->scale.x, d->scale.y, d->scale.z, 0},
                        {d->rotate.x, d->rotate.y, d->rotate.z, 0}};
    double skew[3] = {d->skew.x, d->skew.y, d->skew.z};
    KxMATRIX intui{};
    KxMxVectorToRow(row[0], &intui, 0, 3);
    KxMxVectorToRow(row[1], &intui, 1, 3);
    KxMxVectorToRow(row[2], &intui, 2, 3);
    KxMxVectorToRow(skew, &intui, 3, 3);
    KxMxFromIntui(&m, reinterpret_cast<const KxINTUITIVE*>(&intui));
    KxMxFInvert(&m);
    static char empty[] = "";
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem list[] = {{KxFRMA_SourceName, 0, mapsPtr(d->name ? d->name : empty)},
                        {KxFRMA_EvaluateAlways, 0, d->name ? 0 : 1},
                        {KxFRMA_SrcBaseClass, 0, renderBase},
                        {KxFRMA_Matrix, 0, mapsPtr(&m)},
                        {KxFRMA_FiniteDimensions, 0, d->finite & 7},
                        {KxFRMA_Scope, 0, mapsPtr(&d->scope)},
                        {KxFRMA_FadeX, 0, mapsPtr(&d->fade[0])},
                        {KxFRMA_FadeY, 0, mapsPtr(&d->fade[1])},
                        {KxFRMA_FadeZ, 0, mapsPtr(&d->fade[2])},
                        {KxFRMA_Priority, 0, d->priority},
                        {tags ? KxTAG_MORE : KxTAG_END, 0, mapsPtr(tags)},
                        {KxTAG_END, 0, 0}};
    int64_t clid = p2 ? p2 : int64_t(KxCLID_FRMAPPING);
    return KxSendMsgA3(engine, KxFRM_BEGINMAPPING, clid, 0, list) ? 1 : 0;
}

int64_t mapsEndRender(int64_t p1, KxMsgArgs args) {
    void* engine = KxShapeEngine(p1);
    if (!engine) KX_FAIL("kxmaptools", __LINE__, 0, "kxmaptools: no render engine to end the mapping in");
    return KxSendMsgA3(engine, KxFRM_ENDMAPPING, 0, 0, args) ? 1 : 0;
}

// ---- dispatcher ----

// Messages answered by the geometry object; passed on only without one.
bool mapsGeometryAnswers(uint32_t method) {
    switch (method) {
    case KxPRIMM_SETEDIT:
    case KxPRIMM_EDITING:
    case KxPRIMM_EVALUATE:
    case KxPRIMM_NORMAL:
    case KxPRIMM_REPARAM:
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_SELECTHANDLE + 1:
    case KxPRIMM_SELECTHANDLE + 2:
    case KxPRIMM_SELECTHANDLE + 3:
    case KxPRIMM_SELECTHANDLE + 4:
    case KxPRIMM_BOUNDINGBOX:
    case KxPRIMM_GETPOINT:
    case 140047:
    case 140048:
    case 140087: return true;
    default: return false;
    }
}

int64_t mapsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    if (method == KxRCM_CLASSFREE && obj == cl && cl->hdr.clid == KxCLID_MAPPING) mapsBindingCount = 0;
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, mapsInfo, mapsState, &handled);
    if (handled) return r;
    if (method == KxMAPCM_ADDEFFECTBINDING) return mapsAddBinding(p1, p2);
    if (method == KxRM_CREATE) return mapsCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, mapsTable, &handled);
    if (handled) return r;
    KxMappingData* d = mapsData(cl, obj);
    void* g = d->geometry;
    if (mapsGeometryAnswers(method))
        return g ? KxSendMsgA3(g, method, p1, p2, args) : KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return mapsDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return mapsSet(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return mapsGet(cl, obj, args);
    case KxRM_READ: return mapsRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mapsWrite(cl, obj, p1, p2, args);
    case KxRM_REMOVE:
        if (void* parent = mapsParent(obj))
            KxSendMsgA3(parent, KxTTM_DOMSGAWHENIDLE, mapsPtr(parent), KxPRIMM_UPDATEWIRERECURSIVE,
                        KxArgWord(KxPRIMM_UPDATEWIREARG));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM:
    case KxPRIMM_PRECONCATMATRIX:
    case KxPRIMM_POSTCONCATMATRIX:
        mapsMaterialChanged(cl, obj, 0, 0, nullptr);
        if (g) KxSendMsgA3(g, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_COPY: return mapsCopy(cl, obj, p1, p2, args);
    case KxRM_ASSIGN: return mapsAssign(cl, obj, p1, p2, args);
    case KxTTM_USESMATERIAL: {
        auto* name = static_cast<const char*>(args);
        if (name && d->name && strcmp(name, d->name) == 0) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxTTM_MATERIALCHANGED: return mapsMaterialChanged(cl, obj, p1, p2, args);
    case KxSLCTBLM_SELECT:
    case KxPRIMM_SETFLAG:
    case KxPRIMM_CLEARFLAG:
    case KxPRIMM_FLAGISSET:
    case KxPRIMM_MATRIXCHANGED:
    case KxPRIMM_SETMATRIX:
        if (g) KxSendMsgA3(g, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_SETPARENT:
        if (g) KxSendMsgA3(g, method, 0, 0, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_SETPOINT:
    case KxPRIMM_SETSELECTEDPOINTS: return g ? KxSendMsgA3(g, method, p1, p2, args) : 0;
    case KxPRIMM_ENUMHANDLES:
        return g ? mapsEnumHandles(obj, d, p1, p2, args) : KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_ENUMDRAGHANDLES:
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE:
        if (KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(KxPRIMF_WFINVISIBLE))) return 1;
        return g ? KxSendMsgA3(g, method, p1, p2, args) : 1;
    case KxPRIMM_SIBLINGCHANGED:
        if (args) {
            KxSendMsgA3(args, KxRM_REF, 0, 0, nullptr);
            KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, mapsPtr(obj), KxMAPM_SIBLINGCHANGED, args);
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxMAPM_NOTIFYPARENT: return mapsNotifyParent(cl, obj);
    case KxMAPM_SIBLINGCHANGED: return mapsSiblingChanged(obj, args);
    case KxPRIMM_INVALIDATEMATRIXCACHE:
        if (g) KxSendMsgA3(g, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, 0, 0, nullptr);
    case KxPRIMM_RENDERSURFACES: return mapsRenderSurfaces(cl, obj, p1);
    case KxPRIMM_BEGINRENDER: return mapsBeginRender(cl, obj, p1, p2, args);
    case KxPRIMM_ENDRENDER: return mapsEndRender(p1, args);
    case KxPRIMM_BEGINRENDERGEOMETRY:
    case KxPRIMM_ENDRENDERGEOMETRY:
    case 140073:
    case 140074:
    case KxPRIMM_BEGINRENDERSURFACE:
    case KxPRIMM_ENDRENDERSURFACE:
    case KxPRIMM_ISMATERIALMAP:
    case KxPRIMM_ISSIBLINGDEPENDENT: return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KxMappingData* KxMappingDataOf(void* obj) {
    KxClass* cl = KxClassFind(KxCLID_MAPPING);
    return cl && obj ? static_cast<KxMappingData*>(KxInstData(cl, obj)) : nullptr;
}

KX_API int32_t KxRegisterMappingClass(KxApp* app) {
    return KxShapeRegister(app, mapsInfo, mapsState);
}

KX_API int32_t KxRegisterMappingEffectBindings(KxApp* app) {
    if (!KxRegisterMappingClass(app)) return 0;
    if (mapsBindingCount >= 3) return 1; // made by an earlier call
    const MapBinding start[3] = {
        {int32_t(KxCLID_MATERIALBASE), int32_t(KxCLID_FRMATBASE)},
        {int32_t(KxCLID_MATERIALLAYER), int32_t(KxCLID_FRMATBASE)},
        {int32_t(KxCLID_POSTPARTICLEEFFECTMODEL), int32_t(KxCLID_POSTPARTICLEEFFECT)}};
    for (const MapBinding& b : start)
        if (!KxSendClassMsgA3(KxCLID_MAPPING, KxMAPCM_ADDEFFECTBINDING, b.source, b.render, nullptr))
            return 0;
    return 1;
}
