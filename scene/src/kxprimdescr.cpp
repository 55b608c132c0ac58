// kxprim attribute descriptions: the class's descriptor table, the tag lists built from it, the lattice
// maps and the user channels, names of plain and indexed tags, and the search for a tag value nearby.
#include <cstdio>
#include <cstring>

#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

// A descriptor-list node: the table follows the node header. Nodes of this class carry descrMark as
// their name and their kind in pri, so that freeing takes exactly the nodes that building added.
struct DescrListNode {
    KxNode node;
    KxTagDescr* table;
};
const char descrMark[] = "kxprim";
constexpr uint8_t descrKindFixed = 1, descrKindLattice = 2, descrKindWeights = 3, descrKindChannels = 4;

struct DescrChannel { // the named channel node of the primitive
    KxNode node;
    int32_t tag;
    int32_t type;
};

constexpr KxTagDescr descrRow(const char* name, uint32_t tag, uint32_t type, uint16_t flags = 2,
                              int32_t rot = 0) {
    return KxTagDescr{name, tag, type, flags, rot, 0, 0, 0, 0};
}

constexpr uint32_t descrInt = 1, descrFloat = 2, descrColor = 8, descrVector = 10, descrVector4 = 11,
                   descrBool = 17, descrObject = 22;

KxTagDescr descrTable[] = {
    descrRow("LatticeSize", KxPRIMA_LatticeSelectedArraySize, descrInt, 0x20),
    descrRow("LatticeItemSize", KxPRIMA_LatticeSelectedItemSize, descrInt, 0x20),
    descrRow("Translate", KxPRIMA_MatrixTranslate, descrVector),
    descrRow("Scale", KxPRIMA_MatrixScale, descrVector),
    descrRow("Rotate Quaternion", KxPRIMA_MatrixRotate, descrVector, 2, 4),
    descrRow("Rotate HPB", KxPRIMA_MatrixRotateHPB, descrVector, 2, 1),
    descrRow("Skew", KxPRIMA_MatrixSkew, descrVector),
    descrRow("TotalTranslate", KxPRIMA_TotalTranslate, descrVector, 0),
    descrRow("TotalScale", KxPRIMA_TotalScale, descrVector, 0),
    descrRow("TotalRotate", KxPRIMA_TotalRotate, descrVector, 0),
    descrRow("TotalSkew", KxPRIMA_TotalSkew, descrVector, 0),
    descrRow("LatticeTranslate", KxPRIMA_LatticeMatrixTranslate, descrVector),
    descrRow("LatticeScale", KxPRIMA_LatticeMatrixScale, descrVector),
    descrRow("LatticeRotate", KxPRIMA_LatticeMatrixRotate, descrVector, 2, 1),
    descrRow("LatticeSkew", KxPRIMA_LatticeMatrixSkew, descrVector),
    KxTagDescr{"LatticePoints", KxPRIMA_LatticePoints, descrVector4, 0x242, 0, 0, KxPRIMA_PointCount,
               KxPRIMA_LatticePointSize, KxPRIMA_PointsSelection},
    descrRow("TextureTranslate", KxPRIMA_TextureMatrixTranslate, descrVector),
    descrRow("TextureScale", KxPRIMA_TextureMatrixScale, descrVector),
    descrRow("TextureRotate", KxPRIMA_TextureMatrixRotate, descrVector, 2, 1),
    descrRow("TextureSkew", KxPRIMA_TextureMatrixSkew, descrVector),
    descrRow("Color", KxPRIMA_Color, descrColor),
    descrRow("Transparency", KxPRIMA_Transparency, descrColor),
    descrRow("Reflection", KxPRIMA_Reflection, descrColor),
    descrRow("Alpha", KxPRIMA_Alpha, descrFloat),
    descrRow("Fade", KxPRIMA_Fade, descrFloat),
    descrRow("Illumination", KxPRIMA_Illumination, descrColor),
    descrRow("MatSpaceCoords", KxPRIMA_MatSpaceCoords, descrVector),
    descrRow("OpticalThickness", KxPRIMA_OpticalThickness, descrFloat),
    descrRow("Scope", KxPRIMA_Scope, descrFloat),
    descrRow("SpecularColor", KxPRIMA_SpecularColor, descrColor),
    descrRow("UVCoords", KxPRIMA_UVCoords, descrVector),
    descrRow("VolumeSampling", KxPRIMA_VolumeSampling, descrFloat),
    descrRow("Mass", KxPRIMA_Mass, descrFloat),
    descrRow("Inertia", KxPRIMA_Inertia, descrVector),
    descrRow("Charge", KxPRIMA_Charge, descrFloat),
    descrRow("SurfaceFriction", KxPRIMA_SurfaceFriction, descrFloat),
    descrRow("ReboundEnergy", KxPRIMA_ReboundEnergy, descrFloat),
    descrRow("Rigidity", KxPRIMA_Rigidity, descrFloat),
    descrRow("Elasticity", KxPRIMA_Elasticity, descrFloat),
    descrRow("FluidVelocity", KxPRIMA_FluidVelocity, descrFloat),
    descrRow("FluidPressure", KxPRIMA_FluidPressure, descrFloat),
    descrRow("FluidFriction", KxPRIMA_FluidFrictionCoefficients, descrVector),
    descrRow("FluidSymmetry", KxPRIMA_FluidVelocityCoefficients, descrVector),
    descrRow("Density", KxPRIMA_Density, descrFloat),
    descrRow("Velocity", KxPRIMA_DefaultVelocity, descrVector),
    descrRow("Spin", KxPRIMA_DefaultSpin, descrVector),
    descrRow("CenterOfGravity", KxPRIMA_CenterOfGravity, descrVector),
    descrRow("WFInvisible", KxPRIMA_WfInvisible, descrBool),
    descrRow("RTInvisible", KxPRIMA_RtInvisible, descrBool),
    descrRow("HitInvisible", KxPRIMA_HitInvisible, descrBool),
    descrRow("Impact", KxPRIMA_Impact, descrBool),
    descrRow("ImpactTime", KxPRIMA_ImpactTime, descrFloat),
    descrRow("ImpactAmplitude", KxPRIMA_ImpactAmplitude, descrFloat),
    descrRow("ImpactDuration", KxPRIMA_ImpactDuration, descrFloat),
    descrRow("ImpactLevel", KxPRIMA_ImpactLevel, descrFloat, 0),
    descrRow("ExplosionParts", KxPRIMA_ExplodeParticleCount, descrInt),
    descrRow("ExplosionPressure", KxPRIMA_ExplodeParticleVelocity, descrFloat),
    descrRow("Explode", KxPRIMA_Explode, descrBool),
    descrRow("ExplodeAtImpact", KxPRIMA_ExplodeAtImpact, descrBool),
    descrRow("RotateInHPB", KxPRIMA_RotateInHPB, descrBool),
    descrRow("Parent", KxPRIMA_Parent, descrObject, 0),
    descrRow("ReflectionInvisible", KxPRIMA_ReflectionInvisible, descrBool),
    descrRow("ShadowInvisible", KxPRIMA_ShadowInvisible, descrBool),
    descrRow("CameraInvisible", KxPRIMA_CameraInvisible, descrBool),
    descrRow("NoShadows", KxPRIMA_NoShadows, descrBool),
    descrRow("PointSize", KxPRIMA_PointSize, descrInt, 0),
    descrRow("PointCount", KxPRIMA_PointCount, descrInt, 0),
    descrRow("CollisionSampling", KxPRIMA_CollisionAccuracy, descrInt),
    descrRow("CausticsW", KxPRIMA_CausticsW, descrInt),
    descrRow("CausticsH", KxPRIMA_CausticsH, descrInt),
    descrRow("CausticsEnabled", KxPRIMA_CausticsOn, descrBool),
    descrRow("GravityEnabled", KxPRIMA_Gravity, descrInt),
    descrRow("MagnetismEnabled", KxPRIMA_Magnetism, descrInt),
    descrRow("FluidSimEnabled", KxPRIMA_FluidDynamics, descrInt),
    descrRow("CollisionsEnabled", KxPRIMA_Collision, descrInt),
    descrRow("NoPhotons", KxPRIMA_NoPhotons, descrBool),
    descrRow("UVDisplacementMin", KxPRIMA_UVDisplacementMin, descrFloat),
    descrRow("UVDisplacementMax", KxPRIMA_UVDisplacementMax, descrFloat),
    KxTagDescr{nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Material properties: a user channel for one of them is not described again.
const uint32_t descrMaterialTags[] = {KxPRIMA_Color,
                                      KxPRIMA_Transparency,
                                      KxPRIMA_Reflection,
                                      KxPRIMA_Alpha,
                                      KxPRIMA_Fade,
                                      KxPRIMA_Illumination,
                                      KxPRIMA_MatSpaceCoords,
                                      KxPRIMA_OpticalThickness,
                                      KxPRIMA_Scope,
                                      KxPRIMA_SpecularColor,
                                      KxPRIMA_UVCoords,
                                      KxPRIMA_VolumeSampling,
                                      0};

struct DescrIndexedName {
    uint32_t tag;
    const char* format;
};
const DescrIndexedName descrIndexedNames[] = {
    {KxPRIMA_MapWeight, "LatticeWeight%d"},
    {KxPRIMA_LatticeSelectedPoints, "SelectedLatticePoints%d"},
    {KxPRIMA_LatticeSelectedWeights, "LatticeSelectedWeights%d"},
    {KxPRIMA_LatticePointWeights, "LatticePointWeights%d"},
    {KxPRIMA_SelectedPoints, "SelectedPoints%d"},
};

int64_t descrPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

bool descrIsMaterial(int32_t tag) {
    for (const uint32_t* t = descrMaterialTags; *t; t++)
        if (*t == uint32_t(tag)) return true;
    return false;
}

const KxTagDescr* descrFindTag(uint32_t tag) {
    for (const KxTagDescr* e = descrTable; e->name; e++)
        if (e->tag == tag) return e;
    return nullptr;
}

const KxTagDescr* descrFindName(const char* name) {
    for (const KxTagDescr* e = descrTable; e->name; e++)
        if (strcmp(e->name, name) == 0) return e;
    return nullptr;
}

KxList* descrChannels(KxClass* cl, void* obj) {
    return static_cast<KxPrimData*>(KxInstData(cl, obj))->channels;
}

const DescrChannel* descrChannelByTag(KxClass* cl, void* obj, uint32_t tag) {
    KxList* list = descrChannels(cl, obj);
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ)
        if (uint32_t(reinterpret_cast<DescrChannel*>(n)->tag) == tag)
            return reinterpret_cast<DescrChannel*>(n);
    return nullptr;
}

const DescrChannel* descrChannelByName(KxClass* cl, void* obj, const char* name) {
    KxList* list = descrChannels(cl, obj);
    for (KxNode* n = list ? list->head : nullptr; n && n->succ; n = n->succ)
        if (n->name && strcmp(n->name, name) == 0) return reinterpret_cast<DescrChannel*>(n);
    return nullptr;
}

// A channel behaves like an animatable float or colour attribute.
KxTagDescr descrOfChannel(const DescrChannel* c) {
    KxTagDescr e{};
    e.name = c->node.name;
    e.tag = uint32_t(c->tag);
    e.type = uint32_t(c->type);
    e.flags = 2;
    e.index = -1;
    e.sizeTag = c->type == 2 ? KxTTA_FloatSize : KxTTA_ColorSize;
    return e;
}

DescrListNode* descrAppendNode(KxList* list, uint8_t kind, KxTagDescr* table) {
    auto* node = static_cast<DescrListNode*>(KxAllocMem(sizeof(DescrListNode), KxMEMF_CLEAR));
    if (!node) return nullptr;
    node->node.name = const_cast<char*>(descrMark);
    node->node.pri = kind;
    node->table = table;
    KxAddTail(list, &node->node);
    return node;
}

// Room for count entries and the terminator, zero-filled; null for no entries.
KxTagDescr* descrNewArray(int32_t count) {
    if (count <= 0) return nullptr;
    return static_cast<KxTagDescr*>(KxAllocMem(sizeof(KxTagDescr) * uint64_t(count + 1), KxMEMF_CLEAR));
}

// Names the entry; false when the name cannot be made, which ends the array there.
bool descrNameEntry(KxTagDescr* e, const char* format, int32_t number) {
    char name[64];
    snprintf(name, sizeof name, format, number);
    e->name = KxStrDup(name);
    return e->name != nullptr;
}

void descrAddLatticeNodes(void* obj, KxList* list, KxList* maps) {
    int32_t n = 0, m = 0;
    for (KxNode* x = maps->head; x && x->succ; x = x->succ) {
        auto* map = reinterpret_cast<KxLatticeMap*>(x);
        n += map->count != 0;
        m += map->target == 1;
    }
    int32_t pointType = 10;
    KxGetAttrs(obj, KxPRIMA_PointType, &pointType, KxTAG_END);
    KxTagDescr* sel = descrNewArray(3 * n);
    int32_t e = 0;
    bool named = sel != nullptr;
    for (int32_t pass = 0; pass < 3 && named; pass++)
        for (KxNode* x = maps->head; x && x->succ && named; x = x->succ) {
            auto* map = reinterpret_cast<KxLatticeMap*>(x);
            if (!map->count) continue;
            KxTagDescr* t = &sel[e];
            t->index = map->index;
            t->countTag = KxPRIMA_LatticeSelectedArraySize;
            if (pass == 0) {
                named = descrNameEntry(t, "SelectedLatticePoints%d", e);
                t->tag = KxPRIMA_LatticeSelectedPoints;
                t->type = uint32_t(pointType == 11 ? 10 : pointType);
                t->flags = 0x62;
                t->sizeTag = KxPRIMA_LatticeSelectedItemSize;
            } else if (pass == 1) {
                named = descrNameEntry(t, "LatticeSelectedWeights%d", e);
                t->tag = KxPRIMA_LatticeSelectedWeights;
                t->type = 2;
                t->flags = 0x262;
                t->sizeTag = KxTTA_FloatSize;
            } else {
                named = descrNameEntry(t, "SelectedPoints%d", e);
                t->tag = KxPRIMA_SelectedPoints;
                t->type = uint32_t(pointType);
                t->flags = 0x862;
                t->sizeTag = KxPRIMA_PointSize;
            }
            if (!named) *t = KxTagDescr{};
            e++;
        }
    if (!descrAppendNode(list, descrKindLattice, sel)) KxFreeMem(sel);

    KxTagDescr* weights = descrNewArray(m);
    int32_t w = 0;
    for (KxNode* x = maps->head; weights && x && x->succ; x = x->succ) {
        auto* map = reinterpret_cast<KxLatticeMap*>(x);
        if (map->target != 1) continue;
        KxTagDescr* t = &weights[w];
        if (!descrNameEntry(t, "LatticeWeight%d", w)) break;
        t->tag = KxPRIMA_MapWeight;
        t->type = 2;
        t->flags = 0x22;
        t->index = map->index;
        w++;
    }
    if (!descrAppendNode(list, descrKindWeights, weights)) KxFreeMem(weights);
}

void descrAddChannelNode(KxClass* cl, void* obj, KxList* list) {
    KxList* channels = descrChannels(cl, obj);
    int32_t k = 0;
    for (KxNode* n = channels ? channels->head : nullptr; n && n->succ; n = n->succ)
        k += !descrIsMaterial(reinterpret_cast<DescrChannel*>(n)->tag);
    if (k == 0) return;
    KxTagDescr* table = descrNewArray(k);
    int32_t i = 0;
    for (KxNode* n = channels->head; table && n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<DescrChannel*>(n);
        if (descrIsMaterial(c->tag)) continue;
        table[i] = descrOfChannel(c);
        table[i].name = KxStrDup(c->node.name ? c->node.name : "");
        if (!table[i].name) {
            table[i] = KxTagDescr{};
            break;
        }
        i++;
    }
    if (!descrAppendNode(list, descrKindChannels, table)) KxFreeMem(table);
}

int64_t descrMakeTagList(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (!list) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no list for the descriptors");
    descrAppendNode(list, descrKindFixed, descrTable);
    KxPrimData* d = static_cast<KxPrimData*>(KxInstData(cl, obj));
    KxList* maps = nullptr;
    if (d->flags & KxPRIMF_LATTICEMAPPED) KxGetAttrs(obj, KxPRIMA_LatticeReferences, &maps, KxTAG_END);
    if (maps) descrAddLatticeNodes(obj, list, maps);
    descrAddChannelNode(cl, obj, list);
    return 1;
}

// Takes this class's nodes from the head of the list: exactly those that building added.
int64_t descrFreeTagList(KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (!list) return 1;
    for (bool first = true;; first = false) {
        KxNode* head = list->head;
        if (!head || !head->succ || head->name != descrMark) break;
        if (!first && head->pri == descrKindFixed) break; // the next object's nodes
        auto* node = reinterpret_cast<DescrListNode*>(KxRemHead(list));
        if (node->node.pri != descrKindFixed && node->table) {
            for (KxTagDescr* e = node->table; e->name; e++)
                KxStrFree(const_cast<char*>(e->name));
            KxFreeMem(node->table);
        }
        KxFreeMem(node);
    }
    return 1;
}

int64_t descrFindTagDescr(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* out = static_cast<KxTagDescr*>(args);
    if (const KxTagDescr* e = descrFindTag(uint32_t(p1))) {
        if (out) *out = *e;
        return 1;
    }
    if (const DescrChannel* c = descrChannelByTag(cl, obj, uint32_t(p1))) {
        if (out) *out = descrOfChannel(c);
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t descrFindTagDescrByName(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    auto* name = reinterpret_cast<const char*>(p1);
    auto* out = static_cast<KxTagDescr*>(args);
    if (name) {
        if (const KxTagDescr* e = descrFindName(name)) {
            if (out) {
                *out = *e;
                out->name = nullptr;
            }
            return 1;
        }
        if (const DescrChannel* c = descrChannelByName(cl, obj, name)) {
            if (out) *out = descrOfChannel(c);
            return 1;
        }
    }
    return KxInheritA3(cl, obj, KxRM_FINDTAGDESCRBYNAME, p1, 0, args);
}

int64_t descrNameForTag(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args) {
    const char* name = nullptr;
    if (const KxTagDescr* e = descrFindTag(uint32_t(p1)))
        name = e->name;
    else if (const DescrChannel* c = descrChannelByTag(cl, obj, uint32_t(p1)))
        name = c->node.name ? c->node.name : "";
    if (!name) return KxInheritA3(cl, obj, KxRM_NAMEFORTAG, p1, 0, args);
    if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no buffer for the tag name");
    strcpy(static_cast<char*>(args), name);
    return descrPtr(args);
}

int64_t descrNameForIndexedTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (const DescrIndexedName& n : descrIndexedNames) {
        if (n.tag != uint32_t(p1)) continue;
        if (!args) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no buffer for the tag name");
        // The longest name and number fit in 40 characters.
        snprintf(static_cast<char*>(args), 40, n.format, int32_t(p2));
        return 1;
    }
    return KxInheritA3(cl, obj, KxRM_NAMEFORINDEXEDTAG, p1, p2, args);
}

int32_t descrTagValue(void* obj, uint32_t tag) {
    int64_t room[16] = {};
    KxGetAttrs(obj, tag, room, KxTAG_END);
    return int32_t(room[0]);
}

int64_t descrFindTagClose(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != args && descrTagValue(obj, uint32_t(p1)) == int32_t(p2)) return descrPtr(obj);
    void* top = obj;
    while (void* up = static_cast<KxPrimData*>(KxInstData(cl, top))->parent)
        top = up;
    void* handler = nullptr;
    int32_t method = 0;
    KxGetAttrs(top, KxTTA_Owner, &handler, KxTTA_FindTagCloseMth, &method, KxTAG_END);
    if (handler && method) {
        if (handler == args) return 0;
        return KxSendMsgA3(handler, uint32_t(method), p1, p2, obj);
    }
    return KxSendMsgA3(obj, KxTTM_FINDTAGCLOSEHIERARCHY, p1, p2, args);
}

} // namespace

int64_t KxPrimDescrMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled) {
    *handled = true;
    switch (method) {
    case KxRM_MAKETAGLIST: descrMakeTagList(cl, obj, args); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_FREETAGLIST: descrFreeTagList(args); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_NAMEFORTAG: return descrNameForTag(cl, obj, p1, args);
    case KxRM_FINDTAGDESCR: return descrFindTagDescr(cl, obj, method, p1, p2, args);
    case KxRM_FINDTAGDESCRBYNAME: return descrFindTagDescrByName(cl, obj, p1, args);
    case KxRM_NAMEFORINDEXEDTAG: return descrNameForIndexedTag(cl, obj, p1, p2, args);
    case KxTTM_FINDTAGCLOSE: return descrFindTagClose(cl, obj, p1, p2, args);
    default: *handled = false; return 0;
    }
}
