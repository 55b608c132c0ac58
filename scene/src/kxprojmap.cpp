// The projection-mapping scheme shared by the parallel, pyramid, sphere, cylinder and disk mappings: the
// geometry object's attributes as the mapping's own, change reports, and the engine's space of a frame.
#include <cstring>
#include <initializer_list>

#include "kx/kxiff.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxgeomask.h"
#include "kx/kxshapeids.h"
#include "kx/kxmat.h"
#include "kx/kxmatids.h"
#include "kx/kxprim.h"
#include "kx/kxttagids.h"
#include "kxmapint.h"

namespace {

inline int64_t projPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

const KxProjMapAttr* projFind(const KxProjMapInfo& info, uint32_t tag) {
    for (int32_t i = 0; i < info.attrCount; i++)
        if (info.attrs[i].own == tag) return &info.attrs[i];
    return nullptr;
}

void projNoGeometry(const KxProjMapInfo& info) {
    KxErrPos(info.cls.unit, __LINE__);
    Kx_Error("No geometry in mapping object");
}

// Sets one item on the geometry object framed as a change of the points.
void projSetOnGeometry(void* obj, void* g, uint32_t tag, int64_t value) {
    KxShapePrep(obj, KxPRIMA_Points);
    KxTagItem one[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(g, KxRM_SET, 0, 0, one);
    KxShapeChanged(obj, KxPRIMA_Points);
}

int64_t projSet(const KxProjMapInfo& info, KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    void* g = KxMappingGeometry(obj);
    int64_t result = 0;
    bool shape = false, parent = false;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (const KxProjMapAttr* a = projFind(info, item->tag)) {
            if (g) {
                projSetOnGeometry(obj, g, a->geometry, item->value);
            } else if (info.reportMissingSet) {
                projNoGeometry(info);
            }
            if (!creating) KxShapeReportOne(obj, item->tag, item->value);
            shape = true;
            parent = parent || a->parentChange;
            continue;
        }
        if (item->tag == KxPRIMA_Points) {
            if (g) projSetOnGeometry(obj, g, KxPRIMA_Points, item->value);
            shape = true;
            parent = true;
            continue;
        }
        if (info.selections && (item->tag == KxPRIMA_FaceSelection || item->tag == KxPRIMA_PointSelection)) {
            if (g) {
                KxTagItem one[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
                KxSendMsgA3(g, KxRM_SET, 0, 0, one);
            }
            continue;
        }
        bool ownParent = false;
        if (info.ownSet && info.ownSet(cl, obj, item, &ownParent)) {
            parent = parent || ownParent;
            continue;
        }
        if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = projPtr(item);
    }
    if (shape) {
        KxShapeInvalidate(obj);
        KxShapeUpdateWire(obj);
    }
    if (parent && !creating) {
        void* p = nullptr;
        KxGetAttrs(obj, KxPRIMA_Parent, &p, KxTAG_END);
        if (p) KxSendMsgA3(p, KxPRIMM_UPDATEWIRERECURSIVE, 0, 0, KxArgWord(KxPRIMA_UVTextureMap));
    }
    return result;
}

int64_t projCreate(const KxProjMapInfo& info, KxShapeClassState& st, KxClass* cl, void* obj, int64_t p1,
                   int64_t p2, KxMsgArgs args) {
    void* created = KxShapeCreate(cl, obj, p1, p2, args, info.cls, st);
    if (!created) return 0;
    void* g = info.makeGeometry ? info.makeGeometry() : nullptr;
    if (!g) {
        KxObjectDelete(created);
        KX_FAIL(info.cls.unit, __LINE__, 0, "%s: cannot create the mapping's geometry object", info.cls.unit);
    }
    KxSetAttrs(created, KxMAPA_GeometryObject, g, KxTAG_END);
    auto* tags = static_cast<KxTagItem*>(args);
    projSet(info, cl, created, tags, true);
    if (info.afterCreate) info.afterCreate(created, tags);
    return projPtr(created);
}

int64_t projGet(const KxProjMapInfo& info, KxShapeClassState& st, KxClass* cl, void* obj, KxMsgArgs args) {
    void* g = KxMappingGeometry(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        uint32_t geometryTag = 0;
        if (const KxProjMapAttr* a = projFind(info, item->tag))
            geometryTag = a->geometry;
        else if (info.selections &&
                 (item->tag == KxPRIMA_FaceSelection || item->tag == KxPRIMA_PointSelection))
            geometryTag = item->tag;
        if (geometryTag) {
            if (!g) {
                if (info.reportMissing) projNoGeometry(info);
                continue;
            }
            KxTagItem one[] = {{geometryTag, 0, item->value}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(g, KxRM_GET, 0, 0, one);
            continue;
        }
        if (info.closedUV && (item->tag == KxPRIMA_ClosedU || item->tag == KxPRIMA_ClosedV)) {
            KxShapePutInt(item, item->tag == KxPRIMA_ClosedU ? 1 : 0);
            continue;
        }
        if (info.ownIcon && item->tag == KxRA_Icon) {
            if (item->value) *reinterpret_cast<void**>(item->value) = KxShapeIcon(info.cls, st);
            continue;
        }
        if (info.ownGet && info.ownGet(cl, obj, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = projPtr(item);
    }
    return result;
}

int64_t projTransform(const KxProjMapInfo& info, KxClass* cl, void* obj, int64_t p1, int64_t p2,
                      KxMsgArgs args) {
    auto* req = static_cast<KxTRANSFORM*>(args);
    uint32_t flags = req ? req->flags : 0;
    if (!(flags & 0x6)) KxSendMsgA3(obj, KxPRIMM_EDITING, 0, 0, nullptr);
    KxShapePrep(obj, KxPRIMA_Points);
    if (!KxInheritA3(cl, obj, KxRM_TRANSFORM, p1, p2, args)) return 0;
    if (flags & 0x2) KxShapeChanged(obj, KxPRIMA_Points);
    if (flags & 0x4) {
        KxShapeChanged(obj, KxPRIMA_Points);
        KxShapeUpdateWire(obj);
    }
    KxShapeReport(obj, info.transformList, info.transformCount);
    return 1;
}

int64_t projPointsChanged(const KxProjMapInfo& info, void* obj) {
    KxShapeInvalidate(obj);
    if (KxSendMsgA3(obj, KxPRIMM_ISMAPPED, 0, 0, nullptr) == 4) KxShapeChanged(obj, KxPRIMA_Points);
    KxShapeUpdateWire(obj);
    KxShapeReport(obj, info.pointsList, info.pointsCount);
    return projPtr(obj);
}

bool projFaceMessage(uint32_t method) {
    return method == KxPRIMM_GETFACESPACE || method == KxPRIMM_ENUMFACES ||
           method == KxPRIMM_ENUMFACESRECURSIVE || method == KxPRIMM_GETEDITSTRING ||
           method == KxPRIMM_GETFACEPOINTLOOP;
}

} // namespace

int64_t KxProjMapMessage(const KxProjMapInfo& info, KxShapeClassState& st, KxClass* cl, void* obj,
                         uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled) {
    int64_t r = KxShapeClassMessage(cl, obj, method, p1, p2, args, info.cls, st, handled);
    if (*handled) return r;
    *handled = true;
    if (method == KxRM_CREATE) return projCreate(info, st, cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj)) {
        *handled = false;
        return 0;
    }
    r = KxShapeDescrMessage(cl, obj, method, p1, p2, args, info.cls.table, handled);
    if (*handled) return r;
    *handled = true;
    switch (method) {
    case KxRM_SET: return projSet(info, cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return projGet(info, st, cl, obj, args);
    case KxRM_TRANSFORM: return projTransform(info, cl, obj, p1, p2, args);
    case KxPRIMM_POINTSCHANGED: return projPointsChanged(info, obj);
    case KxTTM_CALLUPDATE: return KxShapeCallUpdate(cl, obj, p1, p2, args, info.updateList, info.updateCount);
    default: break;
    }
    if (info.faces && projFaceMessage(method)) {
        void* g = KxMappingGeometry(obj);
        return g ? KxSendMsgA3(g, method, p1, p2, args) : 0;
    }
    *handled = false;
    return 0;
}

int32_t KxMapRegisterMember(KxApp* app, const KxShapeClassInfo& info, KxShapeClassState& st,
                            bool mappingType) {
    if (st.cl && KxClassFind(info.clid) == st.cl) return 1;
    if (!KxRegisterMappingClass(app)) return 0;
    if (!KxShapeRegisterUnder(app, info, st, KxCLID_MAPPING)) return 0;
    if (mappingType)
        KxSendClassMsgA3(KxCLID_MATERIALBASE, KxMATBASECM_REGISTERMAPPINGTYPE, info.clid, 0,
                         info.texts[1].text ? info.texts[1].text : const_cast<char*>(info.defaultTexts[1]));
    return 1;
}

int32_t KxProjMapRegister(KxApp* app, const KxProjMapInfo& info, KxShapeClassState& st) {
    return KxMapRegisterMember(app, info.cls, st, true);
}

bool KxMapFrameBegin(KxMapFrame* f, int64_t renderTags) {
    f->engine = KxShapeEngine(renderTags);
    f->transformed = false;
    f->pushed = false;
    if (!f->engine) return false;
    f->transformed = KxSendMsgA3(f->engine, KxFRM_GETTRANSFORM, 0, 0, &f->m) != 0;
    return true;
}

void KxMapFramePoint(const KxMapFrame& f, KxVECTOR* p) {
    if (f.transformed) KxMxFTransform(p, &f.m);
}

void KxMapFrameDirection(const KxMapFrame& f, KxVECTOR* v) {
    if (f.transformed) KxMxFTransformL(v, &f.m);
}

bool KxMapFramePush(KxMapFrame* f) {
    if (!f->transformed) return true;
    KxMATRIX inv = f->m;
    KxMxFInvert(&inv);
    if (!KxSendMsgA3(f->engine, KxFRM_BEGINTRANSFORM, 0, 0, &inv)) return false;
    f->pushed = true;
    return true;
}

void KxMapFramePop(KxMapFrame* f) {
    if (f->pushed) KxSendMsgA3(f->engine, KxFRM_ENDTRANSFORM, 0, 0, nullptr);
    f->pushed = false;
}

int64_t KxMapBeginRenderWith(KxClass* cl, void* obj, int64_t p1, int64_t p2, uint32_t ownClid,
                             KxTagItem* tags, int32_t count, KxMsgArgs incoming) {
    // The caller leaves one slot after its tags for the continuation and one for the end.
    tags[count] = {incoming ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(incoming)};
    tags[count + 1] = {KxTAG_END, 0, 0};
    return KxInheritA3(cl, obj, KxPRIMM_BEGINRENDER, p1, p2 ? p2 : int64_t(ownClid), tags);
}

bool KxMapCylinderFrameRead(void* obj, KxMapFrame* f, double sign, KxMapCylinderFrame* out) {
    void* g = KxMappingGeometry(obj);
    if (!g) return false;
    KxVECTOR p1{}, n1{}, m1{}, p2{}, n2{}, m2{};
    int32_t sector = 0;
    out->as = out->ae = 0;
    KxGetAttrs(g, KxCYLA_Center, &out->center, KxCYLA_A, &out->a, KxCYLA_B, &out->b, KxCYLA_C, &out->c,
               KxCYLA_Sector, &sector, KxCYLA_AS, &out->as, KxCYLA_AE, &out->ae, KxCYLA_P1, &p1, KxCYLA_N1,
               &n1, KxCYLA_M1, &m1, KxCYLA_P2, &p2, KxCYLA_N2, &n2, KxCYLA_M2, &m2, KxTAG_END);
    for (KxVECTOR* p : {&out->center, &p1, &p2})
        KxMapFramePoint(*f, p);
    for (KxVECTOR* v : {&out->a, &out->b, &out->c, &n1, &m1, &n2, &m2})
        KxMapFrameDirection(*f, v);
    if (!KxMapFramePush(f)) return false;
    KxVECTOR q1, q2;
    VCross(&q1, &n1, &m1);
    VCross(&q2, &n2, &m2);
    KxVECTOR d{sign * out->c.x, sign * out->c.y, sign * out->c.z};
    if (!KxLinePlaneHitAll(&out->h1, &out->center, &d, &p1, &q1)) out->h1 = p1;
    if (!KxLinePlaneHitAll(&out->h2, &out->center, &d, &p2, &q2)) out->h2 = p2;
    if (!sector) {
        out->as = 0;
        out->ae = KxTWOPI;
    }
    return true;
}
