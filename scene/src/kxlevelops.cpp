// kxlevel operations: dropping a child into a level of its own, sending per-child targets, the
// idle-time updates of mapping levels and the messages a level hands to its whole subtree.
#include <cmath>

#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxlevelint.h"

namespace {

int64_t levopsPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxObjectHeader* levopsFirst(const KxList* l) {
    auto* n = reinterpret_cast<KxObjectHeader*>(l->head);
    return n && n->succ ? n : nullptr;
}

KxObjectHeader* levopsNext(KxObjectHeader* n) {
    return n->succ && n->succ->succ ? n->succ : nullptr;
}

void* levopsParent(void* obj) {
    void* parent = nullptr;
    KxGetAttrs(obj, KxPRIMA_Parent, &parent, KxTAG_END);
    return parent;
}

// The child takes a new level in its place; the new level holds it.
int64_t levopsDropToLevel(void* obj, KxLevelData* d, void* child) {
    if (!child) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: no child to drop");
    KxObjectHeader* pred = nullptr;
    KxObjectHeader* c = levopsFirst(&d->children);
    for (; c && c != child; c = levopsNext(c))
        pred = c;
    if (!c) return 0;
    const char* name = c->name;
    void* wrap = name ? KxObjectCreate(KxCLID_LEVEL, KxRA_Name, name, KxTAG_END)
                      : KxObjectCreate(KxCLID_LEVEL, KxTAG_END);
    if (!wrap) return 0;
    KxSendMsgA3(child, KxRM_REF, 0, 0, nullptr);
    KxSendMsgA3(obj, KxLEVM_REMOVE, 0, 0, child);
    KxSendMsgA3(obj, KxLEVM_INSERT, 0, levopsPtr(pred), wrap);
    KxSendMsgA3(wrap, KxLEVM_ADDTAIL, 0, 0, child);
    KxSendMsgA3(child, KxRM_UNREF, 0, 0, nullptr);
    return levopsPtr(wrap);
}

int64_t levopsEnumTargets(KxLevelData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* receiver = reinterpret_cast<void*>(p1);
    if (!receiver) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: no receiver for the children");
    for (KxObjectHeader* c = levopsFirst(&d->children); c;) {
        KxObjectHeader* next = levopsNext(c);
        KxSendMsgA3(receiver, uint32_t(p2), levopsPtr(c), 0, args);
        c = next;
    }
    return 1;
}

int64_t levopsDeferredUpdate(void* obj, KxLevelData* d) {
    if (!(d->flags & KxLEVF_UPDATEQUEUED)) return 1;
    d->flags &= uint16_t(~KxLEVF_UPDATEQUEUED);
    if (void* parent = levopsParent(obj))
        KxSendMsgA3(parent, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
    return 1;
}

int64_t levopsSiblingUpdate(void* obj, KxMsgArgs args) {
    void* parent = levopsParent(obj);
    KxList* sub = nullptr;
    if (parent) KxGetAttrs(parent, KxLEVA_Sub, &sub, KxTAG_END);
    for (KxObjectHeader* c = sub ? levopsFirst(sub) : nullptr; c; c = levopsNext(c)) {
        if (c != args) continue;
        KxSendMsgA3(c, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
        break;
    }
    return 1;
}

void levopsToChildren(KxLevelData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (KxObjectHeader* c = levopsFirst(&d->children); c;) {
        KxObjectHeader* next = levopsNext(c);
        KxSendMsgA3(c, method, p1, p2, args);
        c = next;
    }
}

bool levopsAutoChildEditing(void* obj) {
    return KxSendMsgA3(obj, KxPRIMM_AUTOCHILDEDITING, 0, 0, nullptr) != 0;
}

// Children first, stopping at the first 0; then the level's own variant, whose answer counts.
int64_t levopsRecursive(void* obj, KxLevelData* d, uint32_t own, bool children, int64_t p1, int64_t p2,
                        KxMsgArgs args, uint32_t method) {
    if (children)
        for (KxObjectHeader* c = levopsFirst(&d->children); c; c = levopsNext(c))
            if (!KxSendMsgA3(c, method, p1, p2, args)) return 0;
    return KxSendMsgA3(obj, own, p1, p2, args);
}

uint32_t levopsOwnVariant(uint32_t method) {
    switch (method) {
    case KxPRIMM_ENUMHANDLESRECURSIVE: return KxPRIMM_ENUMHANDLES;
    case KxPRIMM_INVERTHANDLESRECURSIVE: return KxPRIMM_INVERTHANDLES;
    case KxPRIMM_ENUMCURVESRECURSIVE: return KxPRIMM_ENUMCURVES;
    case KxPRIMM_ENUMFACESRECURSIVE: return KxPRIMM_ENUMFACES;
    case KxPRIMM_ENUMEDGESRECURSIVE: return KxPRIMM_ENUMEDGES;
    case KxPRIMM_ENUMSELECTHANDLESRECURSIVE: return KxPRIMM_ENUMSELECTHANDLES;
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE: return KxPRIMM_ENUMDRAGHANDLES;
    default: return 0;
    }
}

// ---- transformation passed down the tree ----

int64_t levopsTransform(KxClass* cl, void* obj, KxLevelData* d, KxMsgArgs args) {
    auto* r = static_cast<KxTRANSFORM*>(args);
    if (!r) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: transform without a request");
    if (d->booleanType == 3) KxLevelQueueDeferred(obj, d);
    if (r->selector == 5) {
        // The level moves; its children are moved back so that they stay where they were.
        uint32_t mode = r->flags;
        KxMATRIX m = r->matrix;
        r->flags = mode | 0x8;
        KxInheritA3(cl, obj, KxPRIMM_TRANSFORM, 0, 0, r);
        KxMxFInvert(&r->matrix);
        r->flags = mode & ~0x20u;
        r->selector = 0;
        levopsToChildren(d, KxPRIMM_TRANSFORM, 0, 0, r);
        r->selector = 5;
        r->flags = mode;
        r->matrix = m;
        return 1;
    }
    uint32_t mode = r->flags;
    // The root transform answers 0 when it has moved the object, so its answer tells no failure.
    KxInheritA3(cl, obj, KxPRIMM_TRANSFORM, 0, 0, r);
    // Children follow the level's matrix; only an edit of the subtree reaches them.
    if ((mode & 0x8) || !(mode & 0x4) || !levopsAutoChildEditing(obj)) return 1;
    levopsToChildren(d, KxPRIMM_TRANSFORM, 0, 0, r);
    return 1;
}

// The level's frame becomes S; the children keep their absolute places.
int64_t levopsSetSpace(KxClass* cl, void* obj, KxLevelData* d, KxMsgArgs args) {
    auto* s = static_cast<const KxCOORDSYS*>(args);
    if (!s) KX_FAIL("kxlevel", __LINE__, 0, "kxlevel: no space given");
    KxTRANSFORM t{};
    KxMATRIX toObj, frame;
    KxMxIdentity(&toObj);
    KxSendMsgA3(obj, KxPRIMM_GETTOOBJSPACEMATRIX, 0, 0, &toObj);
    KxMxSpace(&frame, &s->origin, &s->xaxis, &s->yaxis, &s->zaxis);
    KxMxConcat(&t.matrix, &frame, &toObj);
    KxMxFInvert(&t.matrix);
    t.pointRoutine = KxMxTransform;
    levopsToChildren(d, KxPRIMM_TRANSFORM, 0, 0, &t);
    return KxInheritA3(cl, obj, KxPRIMM_SETSPACE, 0, 0, args);
}

// ---- attributes derived from the children ----

double levopsDouble(void* obj, uint32_t tag) {
    double v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

int32_t levopsInt(void* obj, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

KxVECTOR levopsVector(void* obj, uint32_t tag) {
    KxVECTOR v = {0, 0, 0};
    KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

// Radius about the centre of gravity that holds every child's own radius.
double levopsRadius(KxClass* cl, void* obj, KxLevelData* d, uint32_t tag, bool massOnly) {
    double r = 0;
    if (levopsInt(obj, KxPRIMA_HasGeometry)) {
        KxTagItem q = {tag, 0, levopsPtr(&r)};
        KxInheritTag(cl, obj, KxRM_GET, &q);
    }
    KxVECTOR g = levopsVector(obj, KxPRIMA_CenterOfGravity);
    for (KxObjectHeader* c = levopsFirst(&d->children); c; c = levopsNext(c)) {
        if (massOnly && !(levopsDouble(c, KxPRIMA_Mass) > 0)) continue;
        KxVECTOR cg = levopsVector(c, KxPRIMA_CenterOfGravity);
        KxVECTOR diff = {cg.x - g.x, cg.y - g.y, cg.z - g.z};
        r = std::fmax(r, VLen(&diff) + levopsDouble(c, tag));
    }
    return r;
}

void levopsDefaultSpace(void* obj, KxLevelData* d, KxCOORDSYS* out) {
    KxCSIdentity(out);
    KxObjectHeader* first = levopsFirst(&d->children);
    if (!first) return;
    KxVECTOR sum = {0, 0, 0};
    int32_t n = 0;
    KxObjectHeader* last = first;
    while (KxObjectHeader* next = levopsNext(last))
        last = next;
    for (KxObjectHeader* c = last; c; c = c == first ? nullptr : c->pred) {
        KxGetAttrs(c, KxPRIMA_ObjectSpace, out, KxTAG_END);
        sum.x += out->origin.x, sum.y += out->origin.y, sum.z += out->origin.z;
        n++;
    }
    out->origin = KxVECTOR{sum.x / n, sum.y / n, sum.z / n};
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &out->origin);
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &out->xaxis);
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &out->yaxis);
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &out->zaxis);
}

} // namespace

void KxLevelQueueDeferred(void* obj, KxLevelData* d) {
    if (d->flags & KxLEVF_UPDATEQUEUED) return;
    d->flags |= KxLEVF_UPDATEQUEUED;
    KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, levopsPtr(obj), KxLEVM_DEFERREDUPDATE, nullptr);
}

int64_t KxLevelOpsMessage(KxClass* cl, void* obj, KxLevelData* d, uint32_t method, int64_t p1, int64_t p2,
                          KxMsgArgs args, bool* handled) {
    *handled = true;
    switch (method) {
    case KxLEVM_DROPTOLEVEL: return levopsDropToLevel(obj, d, args);
    case KxLEVM_ENUMTARGETS: return levopsEnumTargets(d, p1, p2, args);
    case KxLEVM_DEFERREDUPDATE: return levopsDeferredUpdate(obj, d);
    case KxLEVM_SIBLINGCHANGED: return levopsSiblingUpdate(obj, args);
    case KxPRIMM_SIBLINGCHANGED:
        if (d->booleanType == 3)
            KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, levopsPtr(obj), KxLEVM_SIBLINGCHANGED, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_UPDATEWIREARG:
        if (d->booleanType == 3) KxLevelQueueDeferred(obj, d);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_REMOVE:
        if (d->booleanType == 3)
            if (void* parent = levopsParent(obj))
                KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, levopsPtr(parent), KxPRIMM_UPDATEWIRERECURSIVE,
                            KxArgWord(KxPRIMM_UPDATEWIREARG));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    // Children first, then the superclass.
    case KxTTM_PROCESSSCRIPT:
    case KxTTM_TRANSFORMTIMELINES:
    case KxTTM_REMOVEUNRESOLVEDDEPENDENTS:
    case KxTTM_WEIGHTCHANGED:
    case KxTTM_REMOVEREFERENCES:
    case KxTTM_RESOLVEREFS:
    case KxPRIMM_MAPPOINTSFROMMULTILATTICETOABSSPACE:
    case KxPRIMM_INVKINEM:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_CONSTRAINTS:
    case KxPRIMM_ENUMCONTROLLEDOBJECTS:
    case KxPRIMM_MATERIALMAPCHANGED:
        levopsToChildren(d, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_REMOVECHANNEL:
    case KxPRIMM_CHANGECHANNELTAG:
        if (p2 == 0) levopsToChildren(d, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_MAPTOOBJECTSPACE:
        if (p1 == 2 || p1 == 3) levopsToChildren(d, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_EDITCHANGED:
        if (levopsAutoChildEditing(obj)) levopsToChildren(d, method, p1, p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    // The superclass first, then the children.
    case KxPRIMM_RESETTRANSFORMATIONCOMPONENTS:
        KxInheritA3(cl, obj, method, p1, p2, args);
        if (p1) levopsToChildren(d, method, p1, p2, args);
        return 1;
    case KxPRIMM_ENUMHANDLESRECURSIVE:
    case KxPRIMM_INVERTHANDLESRECURSIVE:
        return levopsRecursive(obj, d, levopsOwnVariant(method), true, p1, p2, args, method);
    case KxPRIMM_ENUMDRAGHANDLESRECURSIVE:
        if (KxSendMsgA3(obj, KxPRIMM_FLAGISSET, 0, 0, KxArgWord(64))) return 1;
        return levopsRecursive(obj, d, levopsOwnVariant(method), levopsAutoChildEditing(obj), p1, p2, args,
                               method);
    case KxPRIMM_ENUMCURVESRECURSIVE:
    case KxPRIMM_ENUMFACESRECURSIVE:
    case KxPRIMM_ENUMEDGESRECURSIVE:
    case KxPRIMM_ENUMSELECTHANDLESRECURSIVE:
        return levopsRecursive(obj, d, levopsOwnVariant(method), levopsAutoChildEditing(obj), p1, p2, args,
                               method);
    case KxPRIMM_DETERMINISTIC:
        for (KxObjectHeader* c = levopsFirst(&d->children); c; c = levopsNext(c))
            if (!KxSendMsgA3(c, method, p1, p2, args)) return 0;
        return 1;
    case KxPRIMM_UPDATEWIRE:
        if ((d->booleanType == 1 || d->booleanType == 2) && !args)
            levopsToChildren(d, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMM_UPDATEWIREARG));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_ISSIBLINGDEPENDENT:
        return d->booleanType == 3 ? 1 : KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_ISMATERIALMAP: return d->booleanType == 3 ? 1 : 0;
    case KxPRIMM_BEGINRENDERSURFACE: return p2 == 0 ? 1 : KxInheritA3(cl, obj, method, p1, p2, args);
    case KxPRIMM_TRANSFORM: return levopsTransform(cl, obj, d, args);
    case KxPRIMM_SETSPACE: return levopsSetSpace(cl, obj, d, args);
    default: *handled = false; return 0;
    }
}

bool KxLevelDerivedGet(KxClass* cl, void* obj, KxLevelData* d, KxTagItem* item, int64_t* result) {
    void* a = reinterpret_cast<void*>(item->value);
    switch (item->tag) {
    case KxPRIMA_Size: *static_cast<double*>(a) = levopsRadius(cl, obj, d, KxPRIMA_Size, false); return true;
    case KxPRIMA_PhysicalSize:
        *static_cast<double*>(a) =
            levopsDouble(obj, KxPRIMA_Mass) > 0 ? levopsRadius(cl, obj, d, KxPRIMA_PhysicalSize, true) : 0;
        return true;
    case KxPRIMA_Mass:
    case KxPRIMA_Charge: {
        if (!KxInheritTag(cl, obj, KxRM_GET, item)) return true;
        if (levopsFirst(&d->children)) {
            double sum = 0;
            for (KxObjectHeader* c = levopsFirst(&d->children); c; c = levopsNext(c))
                sum += levopsDouble(c, item->tag);
            *static_cast<double*>(a) = sum;
        }
        *result = levopsPtr(item);
        return true;
    }
    case KxPRIMA_CenterOfGravity: {
        if (levopsInt(obj, KxPRIMA_HasGeometry) ||
            KxInheritA3(cl, obj, KxTTM_FINDTAG, 0, 0, KxArgWord(KxPRIMA_CenterOfGravity))) {
            if (KxInheritTag(cl, obj, KxRM_GET, item)) *result = levopsPtr(item);
            return true;
        }
        KxVECTOR sum = {0, 0, 0};
        double mass = 0;
        for (KxObjectHeader* c = levopsFirst(&d->children); c; c = levopsNext(c)) {
            double m = levopsDouble(c, KxPRIMA_Mass);
            KxVECTOR g = levopsVector(c, KxPRIMA_CenterOfGravity);
            VFMul(&g, m);
            VFAdd(&sum, &g);
            mass += m;
        }
        if (mass > 0) {
            VFDiv(&sum, mass);
        } else {
            sum = KxVECTOR{0, 0, 0};
        }
        *static_cast<KxVECTOR*>(a) = sum;
        *result = levopsPtr(item);
        return true;
    }
    case KxPRIMA_VolumeDefined: {
        int32_t v = d->booleanType != 0 ? 1 : 0;
        for (KxObjectHeader* c = v ? nullptr : levopsFirst(&d->children); c && !v; c = levopsNext(c))
            v = levopsInt(c, KxPRIMA_VolumeDefined) ? 1 : 0;
        *static_cast<int32_t*>(a) = v;
        return true;
    }
    case KxPRIMA_DefaultObjectSpace: levopsDefaultSpace(obj, d, static_cast<KxCOORDSYS*>(a)); return true;
    case KxPRIMA_HasRenderGeometry: *static_cast<int32_t*>(a) = 0; return true;
    default: return false;
    }
}
