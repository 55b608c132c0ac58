// kxprim components of the absolute transformation: setting one rebuilds the own matrix so that the
// object's total translation, scale, rotation or skew becomes the value given.
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

double* totalComponent(KxINTUITIVE* v, uint32_t tag) {
    switch (tag) {
    case KxPRIMA_TotalTranslate: return v->pos;
    case KxPRIMA_TotalScale: return v->scale;
    case KxPRIMA_TotalRotate: return v->angles;
    case KxPRIMA_TotalSkew: return v->skew;
    default: return nullptr;
    }
}

void totalAbsolute(void* obj, KxINTUITIVE* v) {
    KxMATRIX abs;
    if (!KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &abs)) KxMxIdentity(&abs);
    KxMxToIntui(v, &abs, nullptr);
}

int64_t totalPrep(void* obj, uint32_t tag, bool angle) {
    KxTagItem q[] = {{KxTTA_AniTag, 0, tag},
                     {KxTTA_AniTagType, 0, 10},
                     {angle ? KxTTA_AniTagIsAngle : KxTAG_END, 0, 1},
                     {KxTAG_END, 0, 0}};
    return KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
}

} // namespace

bool KxPrimTotalSetTag(void* obj, KxPrimData* d, const KxTagItem* item, int64_t* recording) {
    KxINTUITIVE v{};
    double* comp = totalComponent(&v, item->tag);
    if (!comp) return false;
    auto* given = reinterpret_cast<const KxVECTOR*>(item->value);
    if (!given) return true;
    totalAbsolute(obj, &v);
    comp[0] = given->x, comp[1] = given->y, comp[2] = given->z;
    KxMATRIX a, own;
    KxMxFromIntui(&a, &v);
    if (!d->parent || !KxSendMsgA3(d->parent, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &own)) KxMxIdentity(&own);
    KxMxFConcat(&own, &a);
    if (item->tag == KxPRIMA_TotalTranslate) {
        *recording |= totalPrep(obj, KxPRIMA_MatrixTranslate, false);
        KxSetAttrs(obj, KxPRIMA_Matrix, &own, KxTAG_END);
        KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
        KxPrimReportMatrix(obj, d, 0x40, *recording);
        return true;
    }
    bool hpb = (d->flags & KxPRIMF_ROTATEINHPB) != 0;
    uint32_t rotation = hpb ? KxPRIMA_MatrixRotateHPB : KxPRIMA_MatrixRotate;
    uint32_t ownTag = item->tag == KxPRIMA_TotalScale    ? KxPRIMA_MatrixScale
                      : item->tag == KxPRIMA_TotalRotate ? rotation
                                                         : KxPRIMA_MatrixSkew;
    totalPrep(obj, ownTag, ownTag == rotation);
    KxSetAttrs(obj, KxPRIMA_Matrix, &own, KxTAG_END);
    KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(ownTag));
    KxSendMsgA3(obj, KxPRIMM_INVALIDATEMATRIXCACHE, 0, 0, nullptr);
    if (d->geomCache) d->geomCache->valid &= ~1u;
    if (hpb) KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(KxPRIMA_MatrixRotateHPB));
    KxSendMsgA3(obj, KxPRIMM_MATRIXCHANGED, 0, reinterpret_cast<intptr_t>(obj), nullptr);
    KxTagItem changed[] = {{KxPRIMA_MatrixTranslate, 0, 0},
                           {KxPRIMA_MatrixScale, 0, 0},
                           {rotation, 0, 0},
                           {KxPRIMA_MatrixSkew, 0, 0},
                           {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, changed);
    return true;
}

bool KxPrimTotalGetTag(void* obj, KxTagItem* item) {
    if (item->tag == KxPRIMA_TotalTranslate) return false; // answered with the position
    KxINTUITIVE v{};
    const double* comp = totalComponent(&v, item->tag);
    if (!comp) return false;
    totalAbsolute(obj, &v);
    *reinterpret_cast<KxVECTOR*>(item->value) = KxVECTOR{comp[0], comp[1], comp[2]};
    return true;
}
