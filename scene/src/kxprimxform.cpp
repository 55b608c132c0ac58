// kxprim transforms: rotate, scale, skew, about the origin, re-basing the object's frame, dropping,
// the texture matrix, the oriented box and vector-valued tags between spaces.
#include <cstring>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxprimint.h"

namespace {

int64_t xformPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

int64_t xformSend(void* obj, KxTRANSFORM* t) {
    return KxSendMsgA3(obj, KxPRIMM_TRANSFORM, 0, 0, t);
}

int64_t xformRotate(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* centre = reinterpret_cast<const KxVECTOR*>(p1);
    auto* axis = reinterpret_cast<const KxVECTOR*>(p2);
    auto* angle = static_cast<const double*>(args);
    if (!centre || !axis || !angle) KX_FAIL("kxprim", __LINE__, 0, "kxprim: rotation incomplete");
    KxTRANSFORM t{};
    KxMxRotate(&t.matrix, *angle, centre, axis);
    t.flags = 0x540;
    return xformSend(obj, &t);
}

int64_t xformScale(void* obj, int64_t p1, KxMsgArgs args) {
    auto* centre = reinterpret_cast<const KxVECTOR*>(p1);
    auto* f = static_cast<const KxVECTOR*>(args);
    if (!centre || !f) KX_FAIL("kxprim", __LINE__, 0, "kxprim: scaling incomplete");
    KxTRANSFORM t{};
    KxMxTranslate(&t.matrix, centre->x, centre->y, centre->z);
    KxMxConcatScale(&t.matrix, f->x, f->y, f->z);
    KxMxConcatTranslate(&t.matrix, -centre->x, -centre->y, -centre->z);
    t.flags = 0x7C0;
    return xformSend(obj, &t);
}

int64_t xformSkew(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* o = reinterpret_cast<const KxVECTOR*>(p1);
    auto* a = reinterpret_cast<const KxVECTOR*>(p2);
    auto* b = static_cast<const KxVECTOR*>(args);
    if (!o || !a || !b) KX_FAIL("kxprim", __LINE__, 0, "kxprim: skew incomplete");
    KxTRANSFORM t{};
    KxMxSkew3p(&t.matrix, o, a, b);
    t.flags = 0x7C0;
    return xformSend(obj, &t);
}

// Rotation, scale and skew of the request act about the object's origin; its translation is dropped.
int64_t xformAboutOrigin(void* obj, KxMsgArgs args) {
    auto* req = static_cast<const KxTRANSFORM*>(args);
    if (!req) KX_FAIL("kxprim", __LINE__, 0, "kxprim: transform without a request");
    KxTRANSFORM t = *req;
    t.matrix.m[3] = t.matrix.m[7] = t.matrix.m[11] = 0;
    KxVECTOR c = {0, 0, 0};
    KxMATRIX abs;
    if (KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &abs)) KxMxFTransform(&c, &abs);
    KxMATRIX m;
    KxMxTranslate(&m, c.x, c.y, c.z);
    KxMxFConcat(&m, &t.matrix);
    KxMxConcatTranslate(&m, -c.x, -c.y, -c.z);
    t.matrix = m;
    return xformSend(obj, &t);
}

KxCOORDSYS xformObjectSpace(void* obj) {
    KxCOORDSYS cs;
    KxCSIdentity(&cs);
    KxGetAttrs(obj, KxPRIMA_ObjectSpace, &cs, KxTAG_END);
    return cs;
}

// The object's frame becomes S (absolute) while its geometry keeps its absolute place.
int64_t xformSetSpace(void* obj, KxMsgArgs args) {
    auto* s = static_cast<const KxCOORDSYS*>(args);
    if (!s) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no space given");
    KxTRANSFORM t{};
    KxMxSpace(&t.matrix, &s->origin, &s->xaxis, &s->yaxis, &s->zaxis);
    KxMATRIX toObj;
    if (KxSendMsgA3(obj, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &toObj)) KxMxFConcat(&t.matrix, &toObj);
    xformSend(obj, &t);
    KxMxFInvert(&t.matrix);
    t.flags = 0x3A;
    t.pointRoutine = KxMxTransform;
    xformSend(obj, &t);
    return xformPtr(obj);
}

int64_t xformSetSpaceToBoxCentre(void* obj) {
    KxCOORDSYS cs = xformObjectSpace(obj);
    double b[6] = {0, 0, 0, 0, 0, 0};
    KxSendMsgA3(obj, KxPRIMM_BOUNDINGBOX, 0, 0, b);
    const KxVECTOR* axes[3] = {&cs.xaxis, &cs.yaxis, &cs.zaxis};
    for (int32_t a = 0; a < 3; a++) {
        double k = (b[2 * a] + b[2 * a + 1]) / 2;
        cs.origin.x += k * axes[a]->x, cs.origin.y += k * axes[a]->y, cs.origin.z += k * axes[a]->z;
    }
    KxSendMsgA3(obj, KxPRIMM_SETSPACE, 0, 0, &cs);
    return xformPtr(obj);
}

KxVECTOR xformScaled(const KxVECTOR& v, double k) {
    return KxVECTOR{v.x * k, v.y * k, v.z * k};
}

int64_t xformResetComponents(void* obj, int64_t p2, KxMsgArgs args) {
    uint32_t bits = uint32_t(reinterpret_cast<uintptr_t>(args));
    KxCOORDSYS cs = xformObjectSpace(obj);
    KxVECTOR* axes[3] = {&cs.xaxis, &cs.yaxis, &cs.zaxis};
    if (bits & 0x40) cs.origin = KxVECTOR{0, 0, 0};
    if (bits & 0x80)
        for (KxVECTOR* a : axes)
            VNorm(a);
    if (bits & 0x100) {
        cs.xaxis = KxVECTOR{VLen(&cs.xaxis), 0, 0};
        cs.yaxis = KxVECTOR{0, VLen(&cs.yaxis), 0};
        cs.zaxis = KxVECTOR{0, 0, VLen(&cs.zaxis)};
    }
    if (bits & 0x200) {
        double len[3] = {VLen(&cs.xaxis), VLen(&cs.yaxis), VLen(&cs.zaxis)};
        if (p2 == 1) {
            KxCsNormalizeKeepSpin(&cs);
        } else {
            KxCsNormalize(&cs);
        }
        for (int32_t a = 0; a < 3; a++)
            *axes[a] = xformScaled(*axes[a], len[a]);
    }
    KxSendMsgA3(obj, KxPRIMM_SETSPACE, 0, 0, &cs);
    return 1;
}

int64_t xformSelectionSpace(void* obj, KxMsgArgs args) {
    auto* out = static_cast<KxCOORDSYS*>(args);
    if (!out) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no space to fill");
    KxCSIdentity(out);
    KxGetAttrs(obj, KxPRIMA_DefaultObjectSpace, out, KxTAG_END);
    KxMATRIX abs;
    if (KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &abs)) {
        KxMxFTransform(&out->origin, &abs);
        KxMxFTransformL(&out->xaxis, &abs);
        KxMxFTransformL(&out->yaxis, &abs);
        KxMxFTransformL(&out->zaxis, &abs);
    }
    KxCsNormalize(out);
    return 1;
}

int64_t xformDrop(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* at = reinterpret_cast<const KxVECTOR*>(p1);
    auto* view = reinterpret_cast<const KxCOORDSYS*>(p2);
    if (!at) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no drop point");
    int32_t depth = int32_t(args ? KxTagVal(static_cast<KxTagItem*>(args), KxPRIMA_DropMoveDepth, 0) : 0);
    KxCOORDSYS cs = xformObjectSpace(obj);
    KxVECTOR d = {at->x - cs.origin.x, at->y - cs.origin.y, at->z - cs.origin.z};
    if (depth == 0 && view) {
        KxVECTOR in = d;
        VOrtUnit(&d, &in, &view->zaxis);
    } else if (depth != 0) {
        d = xformScaled(d, 0.9999);
    }
    KxTRANSFORM t{};
    KxMxTranslate(&t.matrix, d.x, d.y, d.z);
    t.pointRoutine = KxMxTransform;
    xformSend(obj, &t);
    return 1;
}

void* xformTextureBlock(KxClass* cl, void* obj) {
    void* block = nullptr;
    KxTagItem q[] = {{KxPRIMVA_TextureMatrix, 0, xformPtr(&block)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_GET, 0, 0, q);
    return block;
}

void xformSetTextureBlock(KxClass* cl, void* obj, void* block) {
    KxTagItem q[] = {{KxPRIMVA_TextureMatrix, 0, xformPtr(block)}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxRM_SET, 0, 0, q);
}

int64_t xformTexture(KxClass* cl, void* obj, KxMsgArgs args) {
    auto* m = static_cast<const KxMATRIX*>(args);
    if (!m) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no texture transformation");
    auto* tex = static_cast<KxMATRIX*>(xformTextureBlock(cl, obj));
    if (!tex) {
        tex = static_cast<KxMATRIX*>(KxAllocMem(sizeof(KxMATRIX), 0));
        if (tex) KxMxIdentity(tex);
        xformSetTextureBlock(cl, obj, tex);
        if (!tex) return 1;
    }
    const uint32_t prep[4] = {KxPRIMA_TextureMatrixTranslate, KxPRIMA_TextureMatrixRotate,
                              KxPRIMA_TextureMatrixSkew, KxPRIMA_TextureMatrixScale};
    for (uint32_t tag : prep) {
        KxTagItem q[] = {{KxTTA_AniTag, 0, tag}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, q);
    }
    KxMxFConcat(tex, m);
    KxTagItem changed[] = {{KxPRIMA_TextureMatrixTranslate, 0, 0},
                           {KxPRIMA_TextureMatrixScale, 0, 0},
                           {KxPRIMA_TextureMatrixRotate, 0, 0},
                           {KxPRIMA_TextureMatrixSkew, 0, 0},
                           {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, changed);
    for (uint32_t tag : prep)
        KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(tag));
    return 1;
}

// A corner and the three edge vectors of the bounding box, in the frame of the object space.
int64_t xformOrientedBox(void* obj, KxMsgArgs args) {
    auto* out = static_cast<KxCOORDSYS*>(args);
    if (!out) KX_FAIL("kxprim", __LINE__, 0, "kxprim: no box to fill");
    KxCOORDSYS cs = xformObjectSpace(obj);
    double b[6] = {0, 0, 0, 0, 0, 0};
    KxSendMsgA3(obj, KxPRIMM_BOUNDINGBOX, 0, 0, b);
    const KxVECTOR* axes[3] = {&cs.xaxis, &cs.yaxis, &cs.zaxis};
    KxVECTOR* edges[3] = {&out->xaxis, &out->yaxis, &out->zaxis};
    out->origin = cs.origin;
    for (int32_t a = 0; a < 3; a++) {
        KxVECTOR lo = xformScaled(*axes[a], b[2 * a]);
        out->origin.x += lo.x, out->origin.y += lo.y, out->origin.z += lo.z;
        *edges[a] = xformScaled(*axes[a], b[2 * a + 1] - b[2 * a]);
    }
    return 1;
}

int64_t xformDirToParent(void* obj, KxMsgArgs args) {
    auto* v = static_cast<KxVECTOR*>(args);
    KxMATRIX* m = nullptr;
    KxGetAttrs(obj, KxPRIMA_Matrix, &m, KxTAG_END);
    if (v && m) KxMxFTransformL(v, m);
    return xformPtr(args);
}

// Converts a point ('P'), direction ('D') or coordinate system ('Y') in place; false for other types.
bool xformConvertTag(void* obj, char type, void* value, bool toObj) {
    if (type == 'P' || type == 'D') {
        uint32_t conv = type == 'P' ? (toObj ? KxPRIMM_POINTTOOBJSPACE : KxPRIMM_POINTTOABSSPACE)
                                    : (toObj ? KxPRIMM_POINTTOOBJSPACEL : KxPRIMM_POINTTOABSSPACEL);
        KxSendMsgA3(obj, conv, 0, 0, value);
        return true;
    }
    if (type != 'Y') return false;
    auto* cs = static_cast<KxCOORDSYS*>(value);
    KxMATRIX m;
    if (KxSendMsgA3(obj, toObj ? KxPRIMM_GETTOOBJSPACEMATRIX : KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m)) {
        KxMxFTransform(&cs->origin, &m);
        KxMxFTransformL(&cs->xaxis, &m);
        KxMxFTransformL(&cs->yaxis, &m);
        KxMxFTransformL(&cs->zaxis, &m);
    }
    return true;
}

// Vector-valued tags are kept in object space and given in absolute space. A setter converts a copy;
// a getter lets the store fill the caller's value, then converts it.
int64_t xformVectorTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, KxMsgArgs args) {
    auto* type = reinterpret_cast<const char*>(p1);
    if (!type || !args) return KxInheritA3(cl, obj, method, p1, 0, args);
    if (method == KxTTM_GETVTAG || method == KxTTM_GETCSTAG) {
        int64_t r = KxInheritA3(cl, obj, method, p1, 0, args);
        xformConvertTag(obj, type[0], args, false);
        return r;
    }
    KxCOORDSYS copy; // large enough for a point, a direction or a system
    std::memcpy(&copy, args, type[0] == 'Y' ? sizeof(KxCOORDSYS) : sizeof(KxVECTOR));
    if (!xformConvertTag(obj, type[0], &copy, true)) return KxInheritA3(cl, obj, method, p1, 0, args);
    return KxInheritA3(cl, obj, method, p1, 0, &copy);
}

} // namespace

int64_t KxPrimXformMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMM_ROTATE: return xformRotate(obj, p1, p2, args);
    case KxPRIMM_SCALE: return xformScale(obj, p1, args);
    case KxPRIMM_SKEW: return xformSkew(obj, p1, p2, args);
    case KxPRIMM_TRANSFORMABOUTCOG: return xformAboutOrigin(obj, args);
    case KxPRIMM_SETSPACE: return xformSetSpace(obj, args);
    case KxPRIMM_SETSPACETOCOG: return xformSetSpaceToBoxCentre(obj);
    case KxPRIMM_RESETTRANSFORMATIONCOMPONENTS: return xformResetComponents(obj, p2, args);
    case KxPRIMM_GETSELECTIONSPACE: return xformSelectionSpace(obj, args);
    case KxPRIMM_DROPACTIONS: return xformDrop(obj, p1, p2, args);
    case KxPRIMM_TRANSFORMTEXTURE: return xformTexture(cl, obj, args);
    case KxPRIMM_GETORIENTEDBB: return xformOrientedBox(obj, args);
    case KxPRIMM_POINTFROMOBJTOPARENTL: return xformDirToParent(obj, args);
    case KxTTM_SETVTAG:
    case KxTTM_GETVTAG:
    case KxTTM_SETCSTAG:
    case KxTTM_GETCSTAG: return xformVectorTag(cl, obj, method, p1, args);
    default: *handled = false; return 0;
    }
}
