// kxctriangles: a triangle set as one renderer point array and one common-triangle surface per
// triangle, with corner normals, UVs, the one-sided flag and per-corner channel values.
#include "kxitemint.h"

namespace {

KxClass* ctrisClass = nullptr;

// Per-triangle point render attributes: per channel the values of its three corners.
KxPointRenderAttrs* ctrisCorners(KxAllocator* alloc, const KxPointChannelDesc* desc,
                                 KxPointCommonData* common, const int32_t* corner) {
    auto* rec = static_cast<KxPointRenderAttrs*>(kxItemAlloc(alloc, sizeof(KxPointRenderAttrs)));
    if (!rec) return nullptr;
    rec->values = static_cast<double**>(kxItemAlloc(alloc, uint64_t(desc->count) * sizeof(double*)));
    rec->common = common;
    if (!rec->values) return nullptr;
    for (int32_t j = 0; j < desc->count; j++) {
        int32_t c = kxItemChannelElements(uint32_t(desc->types[j]));
        auto* v = static_cast<double*>(kxItemAlloc(alloc, uint64_t(3 * c) * sizeof(double)));
        if (!v) return nullptr;
        for (int32_t k = 0; k < 3; k++)
            std::memcpy(v + k * c, desc->values[j] + int64_t(corner[k]) * c, size_t(c) * sizeof(double));
        rec->values[j] = v;
    }
    return rec;
}

int64_t ctrisCreate(int64_t renderer, int64_t allocWord, KxTagItem* tags) {
    auto* alloc = reinterpret_cast<KxAllocator*>(allocWord);
    auto* points = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxCTRIA_Points, 0));
    auto* indices = reinterpret_cast<const int32_t*>(KxTagVal(tags, KxCTRIA_Indices, 0));
    auto* normals = reinterpret_cast<const KxVECTOR*>(KxTagVal(tags, KxCTRIA_Normals, 0));
    auto* uvs = reinterpret_cast<const double*>(KxTagVal(tags, KxCTRIA_UVs, 0));
    int64_t vertices = kxItemCountOf(tags, KxCTRIA_PointCount);
    int64_t triangles = kxItemCountOf(tags, KxCTRIA_TriangleCount);
    if (vertices < 0 || vertices > kxItemMaxCount || triangles < 0 || triangles > kxItemMaxCount / 6)
        KX_FAIL("kxctriangles", __LINE__, 0, "kxctriangles: counts %lld and %lld out of range",
                static_cast<long long>(vertices), static_cast<long long>(triangles));
    if (vertices == 0 || !points || !indices) return 1;
    if (!kxItemHolds(tags, KxCTRIA_Points, vertices) || !kxItemHolds(tags, KxCTRIA_Indices, 3 * triangles) ||
        (normals && !kxItemHolds(tags, KxCTRIA_Normals, 3 * triangles)) ||
        (uvs && !kxItemHolds(tags, KxCTRIA_UVs, 6 * triangles)))
        KX_FAIL("kxctriangles", __LINE__, 0,
                "kxctriangles: arrays shorter than %lld points and %lld triangles",
                static_cast<long long>(vertices), static_cast<long long>(triangles));
    for (int64_t i = 0; i < 3 * triangles; i++)
        if (indices[i] < 0 || indices[i] >= vertices)
            KX_FAIL("kxctriangles", __LINE__, 0, "kxctriangles: vertex index %d of %lld points", indices[i],
                    static_cast<long long>(vertices));
    const KxPointChannelDesc* channels = nullptr;
    if (!kxItemChannels(tags, vertices, "kxctriangles", &channels)) return 0;
    bool oneSided = KxTagVal(tags, KxCTRIA_Flag, 0) != 0;

    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    if (auto* value = reinterpret_cast<const double*>(KxTagVal(tags, KxCTRIA_MappingValue, 0)))
        if (*value > 1e-5 && !kxItemMapping(r, KxCLID_PHGMAP, KxPHGMAPA_Angle, value, KxFRMA_SrcBaseClass,
                                            KxCLID_FRMATBASE, KxFRMA_Priority, 1, KxTAG_END))
            return 0;
    auto* copy = reinterpret_cast<const KxVECTOR*>(
        KxSendMsgA3(r.ren, KxFRM_POINTARRAY, vertices, 0, const_cast<KxVECTOR*>(points)));
    if (!copy) return 0;

    KxTagItem extra[5] = {};
    int32_t n = 0;
    KxTagItem* normalItem = nullptr;
    KxTagItem* uvItem = nullptr;
    KxTagItem* attrItem = nullptr;
    if (normals) normalItem = &(extra[n++] = {KxSCOMTRIA_Normals, 0, 0});
    if (uvs) uvItem = &(extra[n++] = {KxSCOMTRIA_UV, 0, 0});
    if (oneSided) extra[n++] = {KxSCOMTRIA_OneSided, 0, 1};
    KxPointCommonData* common = nullptr;
    if (channels) {
        attrItem = &(extra[n++] = {KxFRSURFA_PointRenderAttrs, 0, 0});
        common = static_cast<KxPointCommonData*>(kxItemAlloc(alloc, sizeof(KxPointCommonData)));
        if (!common || !KxInitPointCommonData(alloc, channels, common))
            KX_FAIL("kxctriangles", __LINE__, 0, "kxctriangles: no memory for the point channels");
    }
    extra[n] = {KxTAG_END, 0, 0};

    for (int64_t t = 0; t < triangles && !r.failed; t++) {
        const int32_t* corner = indices + 3 * t;
        if (normalItem) normalItem->value = reinterpret_cast<intptr_t>(normals + 3 * t);
        if (uvItem) uvItem->value = reinterpret_cast<intptr_t>(uvs + 6 * t);
        if (attrItem) {
            KxPointRenderAttrs* rec = ctrisCorners(alloc, channels, common, corner);
            if (!rec) KX_FAIL("kxctriangles", __LINE__, 0, "kxctriangles: no memory for the corner values");
            attrItem->value = reinterpret_cast<intptr_t>(rec);
        }
        if (kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SCOMTRI, KxSCOMTRIA_VertexA, &copy[corner[0]],
                        KxSCOMTRIA_VertexB, &copy[corner[1]], KxSCOMTRIA_VertexC, &copy[corner[2]],
                        KxTAG_MORE, extra))
            kxConvEnd(r);
    }
    return kxConvFinish(r);
}

int64_t ctrisTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    auto* list = method == KxFRBOCM_WRITETAG ? reinterpret_cast<KxTagItem*>(p2) : nullptr;
    int64_t triangles = kxItemCountOf(list, KxCTRIA_TriangleCount);
    bool absent = method == KxFRBOCM_WRITETAG && item && !item->value;
    switch (item ? item->tag : 0) {
    case KxCTRIA_Points:
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITEVECTORARRAYTAG, KxFRBOCM_READVECTORARRAYTAG,
                              kxItemCountOf(list, KxCTRIA_PointCount), sizeof(KxVECTOR));
    case KxCTRIA_Normals:
        if (absent) return 1;
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITEVECTORARRAYTAG, KxFRBOCM_READVECTORARRAYTAG,
                              3 * triangles, sizeof(KxVECTOR));
    case KxCTRIA_Indices:
        if (absent) return 1;
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITELONGARRAYTAG, KxFRBOCM_READLONGARRAYTAG,
                              3 * triangles, sizeof(int32_t));
    case KxCTRIA_UVs:
        if (absent) return 1;
        return kxItemArrayTag(method, p1, p2, item, KxFRBOCM_WRITEFLOATARRAYTAG, KxFRBOCM_READFLOATARRAYTAG,
                              6 * triangles, sizeof(double));
    case KxCTRIA_MappingValue: return kxItemFloatTag(method, p1, p2, item);
    case KxCTRIA_PointCount:
    case KxCTRIA_TriangleCount: return kxConvLongTag(method, p1, item);
    case KxCTRIA_Flag: return kxItemByteTag(method, p1, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t ctrisDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return ctrisCreate(p1, p2, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return ctrisTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == ctrisClass) ctrisClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCTrianglesClass(KxApp* app) {
    if (ctrisClass && KxClassFind(KxCLID_CTRIANGLES) == ctrisClass) return 1;
    KxSComTriSetApp(app);
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterFrSurfClass(app) || !KxRegisterSComTriClass() ||
        !KxRegisterPHGMapClass(app))
        return 0;
    KxClass* cl = kxItemClass(KxCLID_CTRIANGLES, "kxctriangles", ctrisDispatcher);
    if (!cl) KX_FAIL("kxctriangles", __LINE__, 0, "kxctriangles: cannot create class %u", KxCLID_CTRIANGLES);
    ctrisClass = cl;
    return 1;
}
