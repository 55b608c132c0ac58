// kxprim matrix blocks beside the object's own matrix: lattice and texture matrix components set and got
// through the tag loop, the native-space matrix and the native coordinate system.
#include <cstring>
#include <initializer_list>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

const uint32_t spaceLatticeComps[4] = {KxPRIMA_LatticeMatrixTranslate, KxPRIMA_LatticeMatrixScale,
                                       KxPRIMA_LatticeMatrixRotate, KxPRIMA_LatticeMatrixSkew};
const uint32_t spaceTextureComps[4] = {KxPRIMA_TextureMatrixTranslate, KxPRIMA_TextureMatrixScale,
                                       KxPRIMA_TextureMatrixRotate, KxPRIMA_TextureMatrixSkew};

// Component number 0 position, 1 scale, 2 rotation, 3 skew; -1 for other tags.
int32_t spaceComponent(const uint32_t* comps, uint32_t tag) {
    for (int32_t i = 0; i < 4; i++)
        if (comps[i] == tag) return i;
    return -1;
}

double* spaceValues(KxINTUITIVE* v, int32_t comp) {
    switch (comp) {
    case 0: return v->pos;
    case 1: return v->scale;
    case 2: return v->angles;
    default: return v->skew;
    }
}

KxMATRIX* spaceBlock(KxClass* cl, void* obj, uint32_t id) {
    void* block = nullptr;
    KxTagItem q[] = {{id, 0, reinterpret_cast<intptr_t>(&block)}, {KxTAG_END, 0, 0}};
    if (KxInheritA3(cl, obj, KxRM_GET, 0, 0, q) != 0) return nullptr;
    return static_cast<KxMATRIX*>(block);
}

void spaceStoreBlock(KxClass* cl, void* obj, uint32_t id, KxMATRIX* block) {
    KxTagItem q[] = {{id, 0, reinterpret_cast<intptr_t>(block)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
}

int64_t spacePrep(KxClass* cl, void* obj, uint32_t tag, bool angle, bool toSuper) {
    KxTagItem q[] = {{KxTTA_AniTag, 0, tag},
                     {KxTTA_AniTagType, 0, 10},
                     {angle ? KxTTA_AniTagIsAngle : KxTAG_END, 0, 1},
                     {KxTAG_END, 0, 0}};
    return toSuper ? KxInheritA3(cl, obj, KxTTM_PREPANIMTAG, 0, 0, q)
                   : KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
}

void spaceLoad(KxClass* cl, void* obj, uint32_t id, KxINTUITIVE* v) {
    if (KxMATRIX* m = spaceBlock(cl, obj, id))
        KxMxToIntui(v, m, nullptr);
    else
        KxMxIntuiIdentity(v);
}

// The block under id rebuilt from the values; an absent block is created first. False when there is none.
bool spaceRebuild(KxClass* cl, void* obj, uint32_t id, const KxINTUITIVE* v) {
    KxMATRIX* m = spaceBlock(cl, obj, id);
    if (!m) {
        m = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
        if (m) KxMxIdentity(m);
        spaceStoreBlock(cl, obj, id, m);
        if (!m) return false;
    }
    KxMxFromIntui(m, v);
    return true;
}

void spaceReportLattice(void* obj, KxPrimData* d, uint32_t mask, int64_t recording) {
    if (d->geomCache) d->geomCache->valid &= ~1u;
    KxTagItem list[5] = {};
    int32_t n = 0;
    for (int32_t i = 0; i < 4; i++) {
        if ((mask & 0x400) && !(mask & (0x40u << i))) continue;
        if (recording) KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(spaceLatticeComps[i]));
        list[n++].tag = spaceLatticeComps[i];
    }
    if (n) KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

void spaceSetNative(KxClass* cl, void* obj, const KxMATRIX* value) {
    KxMATRIX* own = spaceBlock(cl, obj, KxPRIMA_NativeSpaceMatrix);
    if (!value) {
        spaceStoreBlock(cl, obj, KxPRIMA_NativeSpaceMatrix, nullptr);
        KxFreeMem(own);
        return;
    }
    if (!own) {
        own = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
        if (!own) return; // stays as it was
    }
    *own = *value;
    spaceStoreBlock(cl, obj, KxPRIMA_NativeSpaceMatrix, own);
}

// The native frame in absolute space: the parent's to-absolute matrix times the native matrix.
void spaceGetNative(KxClass* cl, void* obj, KxPrimData* d, KxCOORDSYS* out) {
    KxCSIdentity(out);
    KxMATRIX* native = spaceBlock(cl, obj, KxPRIMA_NativeSpaceMatrix);
    if (!native) return;
    KxMATRIX m;
    KxMxIdentity(&m);
    if (d->parent && !KxSendMsgA3(d->parent, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m)) KxMxIdentity(&m);
    KxMxFConcat(&m, native);
    KxMxFTransform(&out->origin, &m);
    KxMxFTransformL(&out->xaxis, &m);
    KxMxFTransformL(&out->yaxis, &m);
    KxMxFTransformL(&out->zaxis, &m);
}

} // namespace

bool KxPrimSpaceSetTag(KxClass* cl, void* obj, const KxTagItem* item, KxPrimSpaceWork* w) {
    if (item->tag == KxPRIMA_NativeSpaceMatrix) {
        spaceSetNative(cl, obj, reinterpret_cast<const KxMATRIX*>(item->value));
        return true;
    }
    int32_t comp = spaceComponent(spaceLatticeComps, item->tag);
    if (comp >= 0) {
        w->recording |= spacePrep(cl, obj, item->tag, comp == 2 || comp == 3, true);
        if (!w->latticeLoaded) {
            spaceLoad(cl, obj, KxPRIMA_LatticeMatrix, &w->lattice);
            w->latticeLoaded = true;
            w->latticeMask = 0x400;
        }
        if (auto* v = reinterpret_cast<const KxVECTOR*>(item->value))
            memcpy(spaceValues(&w->lattice, comp), v, 3 * sizeof(double));
        w->latticeMask |= 0x40u << comp;
        return true;
    }
    comp = spaceComponent(spaceTextureComps, item->tag);
    if (comp < 0) return false;
    spacePrep(cl, obj, item->tag, false, false);
    if (!w->textureLoaded) {
        spaceLoad(cl, obj, KxPRIMVA_TextureMatrix, &w->texture);
        w->textureLoaded = true;
    }
    if (auto* v = reinterpret_cast<const KxVECTOR*>(item->value))
        memcpy(spaceValues(&w->texture, comp), v, 3 * sizeof(double));
    return true;
}

void KxPrimSpaceFinish(KxClass* cl, void* obj, KxPrimData* d, KxPrimSpaceWork* w, int64_t recording) {
    if (w->latticeLoaded && spaceRebuild(cl, obj, KxPRIMA_LatticeMatrix, &w->lattice))
        spaceReportLattice(obj, d, w->latticeMask, recording | w->recording);
    if (w->textureLoaded && spaceRebuild(cl, obj, KxPRIMVA_TextureMatrix, &w->texture))
        for (uint32_t tag : spaceTextureComps)
            KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(tag));
}

bool KxPrimSpaceGetTag(KxClass* cl, void* obj, KxPrimData* d, KxTagItem* item) {
    void* out = reinterpret_cast<void*>(item->value);
    if (item->tag == KxPRIMA_NativeSpace) {
        if (out) spaceGetNative(cl, obj, d, static_cast<KxCOORDSYS*>(out));
        return true;
    }
    if (item->tag == KxPRIMA_TextureMatrix) {
        if (out) *static_cast<KxMATRIX**>(out) = spaceBlock(cl, obj, KxPRIMVA_TextureMatrix);
        return true;
    }
    uint32_t block = KxPRIMA_LatticeMatrix;
    int32_t comp = spaceComponent(spaceLatticeComps, item->tag);
    if (comp < 0) {
        block = KxPRIMVA_TextureMatrix;
        comp = spaceComponent(spaceTextureComps, item->tag);
    }
    if (comp < 0) return false;
    KxINTUITIVE v;
    spaceLoad(cl, obj, block, &v);
    if (out) memcpy(out, spaceValues(&v, comp), 3 * sizeof(double));
    return true;
}

void KxPrimRegisterNoSaveTags() {
    for (uint32_t tag : {KxPRIMA_InsertMth, KxPRIMA_RemoveMth, KxPRIMA_TempSel, KxPRIMA_WireMatEvaluator,
                         KxPRIMA_ProgressObject, KxPRIMA_InsertRemoveOwner, KxPRIMA_LayerHost})
        KxSendClassMsgA3(KxCLID_TTAG, KxTTCM_REGISTERNOSAVETAG, 0, 0, KxArgWord(tag));
}

namespace {
const uint32_t spaceBlockIds[3] = {KxPRIMA_LatticeMatrix, KxPRIMVA_TextureMatrix, KxPRIMA_NativeSpaceMatrix};
} // namespace

void KxPrimSpaceRemember(KxClass* cl, void* obj, KxPrimSpaceBlocks* own) {
    for (int32_t i = 0; i < 3; i++)
        own->block[i] = spaceBlock(cl, obj, spaceBlockIds[i]);
}

bool KxPrimSpaceCopyBlocks(KxClass* cl, void* src, void* dst, KxPrimSpaceBlocks* own) {
    bool ok = true;
    for (int32_t i = 0; i < 3; i++) {
        KxMATRIX* from = spaceBlock(cl, src, spaceBlockIds[i]);
        KxMATRIX* mine = own ? own->block[i] : nullptr;
        if (!from) {
            if (own) {
                spaceStoreBlock(cl, dst, spaceBlockIds[i], nullptr);
                KxFreeMem(mine);
            }
            continue;
        }
        if (mine == from) continue; // assigned from itself
        if (!mine) mine = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
        if (mine)
            *mine = *from;
        else
            ok = false;
        spaceStoreBlock(cl, dst, spaceBlockIds[i], mine);
    }
    return ok;
}
