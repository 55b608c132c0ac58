// kxfrmuvset: UV-set mapping; a subdivision mesh's UV set carried to its render surfaces as a point
// channel "UVSet_%d" and given to the mappings below it as their surface coordinates.
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxd.h"
#include "kx/kxfreng.h"
#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kx/kxsurf.h"

namespace {
struct UvsetData {
    KxList children;   // material nodes and mappings evaluated under the mapping
    char* channelName; // "UVSet_%d"; null when nothing was mapped
    int32_t channelSlot;
};
static_assert(std::is_trivially_copyable_v<UvsetData>, "instance data is copied byte-wise");

KxClass* uvsetClass = nullptr;
KxApp* uvsetApp = nullptr;
int32_t uvsetLSCSlot = 0;
int32_t uvsetSpotSlot = 0;
KxStringEntry uvsetTexts[] = {
    {"UnknownChannel", const_cast<char*>("Unknown channel used for mapping coordinates: "), 0}};
KxStringEntry* uvsetLocale = uvsetTexts;
char uvsetMessage[100];

// Counts above these are refused.
constexpr int64_t uvsetMaxCount = 1 << 24;
constexpr int32_t uvsetMaxCorners = 1024;
constexpr int32_t uvsetMaxChannels = 64;
constexpr int32_t uvsetMaxQuality = 8;
constexpr int32_t uvsetMaxIdentifier = 10000000;

inline UvsetData* uvsetDataOf(void* obj) {
    auto at = reinterpret_cast<uintptr_t>(KxInstData(uvsetClass, obj));
    return reinterpret_cast<UvsetData*>((at + 7) & ~uintptr_t(7));
}
inline KxVECTOR* uvsetValue(void* sample, int32_t slot) {
    return sample && slot ? *reinterpret_cast<KxVECTOR**>(static_cast<char*>(sample) + slot) : nullptr;
}
const char* uvsetText() {
    return uvsetLocale && uvsetLocale[0].text ? uvsetLocale[0].text : uvsetTexts[0].text;
}
void* uvsetAlloc(KxAllocator* a, uint64_t size) {
    if (!size) size = 1;
    return a ? a->alloc(a->userData, size, 0, a) : KxAllocMem(size, KxMEMF_CLEAR);
}

struct UvsetIn {
    KxVECTOR* points = nullptr;
    int32_t pointCount = 0, edgeCount = 0, faceCount = 0;
    const KxMetaMeshEdge* edges = nullptr;
    const KxMetaMeshFace* faces = nullptr;
    int32_t quality = 2, method = 2, phong = 0, boundary = 0;
    const KxPointChannelDesc* channels = nullptr;
    const uint8_t* sharpness = nullptr;
    int32_t wrapMask = 3, maxEdges = 4, setId = -1;
};

bool uvsetReadTags(UvsetIn& in, KxTagItem* tags) {
    in.points = reinterpret_cast<KxVECTOR*>(KxTagVal(tags, KxCMEMEA_Points, 0));
    int64_t pc = int32_t(KxTagVal(tags, KxCMEMEA_PointCount, 0));
    int64_t ec = int32_t(KxTagVal(tags, KxCMEMEA_EdgeCount, 0));
    int64_t fc = int32_t(KxTagVal(tags, KxCMEMEA_FaceCount, 0));
    if (pc < 0 || pc > uvsetMaxCount || ec < 0 || ec > uvsetMaxCount || fc < 0 || fc > uvsetMaxCount)
        KX_FAIL("kxfrmuvset", __LINE__, false, "%s", "kxfrmuvset: point, edge or face count out of range");
    in.pointCount = int32_t(pc);
    in.edgeCount = int32_t(ec);
    in.faceCount = int32_t(fc);
    in.edges = reinterpret_cast<const KxMetaMeshEdge*>(KxTagVal(tags, KxCMEMEA_Edges, 0));
    in.faces = reinterpret_cast<const KxMetaMeshFace*>(KxTagVal(tags, KxCMEMEA_Faces, 0));
    int64_t q = int32_t(KxTagVal(tags, KxCMEMEA_Quality, 2));
    in.quality = int32_t(q < 1 ? 1 : q > uvsetMaxQuality ? uvsetMaxQuality : q);
    in.method = int32_t(KxTagVal(tags, KxCMEMEA_RenderMethod, 2));
    in.channels = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    in.phong = KxTagVal(tags, KxCMEMEA_PhongShade, 0) ? 1 : 0;
    in.sharpness = reinterpret_cast<const uint8_t*>(KxTagVal(tags, KxCMEMEA_PointSharpness, 0));
    in.boundary = KxTagVal(tags, KxCMEMEA_InterpolateBoundary, 0) ? 1 : 0;
    in.wrapMask = int32_t(KxTagVal(tags, KxFRMUVA_WrapMask, 3)) & 7;
    int64_t me = int32_t(KxTagVal(tags, KxFRMUVA_MaxFaceEdges, 4));
    in.maxEdges = int32_t(me < 1 ? 1 : me > uvsetMaxCorners ? uvsetMaxCorners : me);
    in.setId = int32_t(KxTagVal(tags, KxFRMUVA_SetId, -1));
    if (in.method < 0 || in.method > 3)
        KX_FAIL("kxfrmuvset", __LINE__, false, "kxfrmuvset: render method %d unknown", in.method);
    if (in.faceCount == 0 || in.pointCount == 0) return true;
    if (!in.points || !in.faces || (in.edgeCount && !in.edges))
        KX_FAIL("kxfrmuvset", __LINE__, false, "%s", "kxfrmuvset: points, edges or faces missing");
    for (int32_t e = 0; e < in.edgeCount; e++)
        if (in.edges[e].a < 0 || in.edges[e].a >= in.pointCount || in.edges[e].b < 0 ||
            in.edges[e].b >= in.pointCount)
            KX_FAIL("kxfrmuvset", __LINE__, false, "kxfrmuvset: edge %d has a point outside the mesh", e);
    for (int32_t f = 0; f < in.faceCount; f++) {
        const KxMetaMeshFace& face = in.faces[f];
        if (face.count < 0 || face.count > uvsetMaxCorners || (face.count && (!face.points || !face.edges)))
            KX_FAIL("kxfrmuvset", __LINE__, false, "kxfrmuvset: face %d has a bad corner count", f);
        for (int32_t k = 0; k < face.count; k++)
            if (face.points[k] < 0 || face.points[k] >= in.pointCount || face.edges[k] < 0 ||
                face.edges[k] >= in.edgeCount)
                KX_FAIL("kxfrmuvset", __LINE__, false, "kxfrmuvset: face %d has an index outside the mesh",
                        f);
    }
    if (in.channels) {
        const KxPointChannelDesc* d = in.channels;
        if (d->count < 0 || d->count > uvsetMaxChannels || (d->count && (!d->types || !d->values)) ||
            (d->count && d->pointCount < in.pointCount))
            KX_FAIL("kxfrmuvset", __LINE__, false, "%s", "kxfrmuvset: bad point channels record");
        for (int32_t j = 0; j < d->count; j++)
            if (!d->values[j])
                KX_FAIL("kxfrmuvset", __LINE__, false, "kxfrmuvset: point channel %d has no values", j);
    }
    return true;
}

// The atom whose surfaces the mesh made: the current object or the nearest atom above it.
void* uvsetFindAtom(void* engine) {
    void* obj = nullptr;
    KxGetAttrs(engine, KxFRA_CurrentObject, &obj, KxTAG_END);
    for (int guard = 0; obj && guard < 4096; guard++) {
        if (KxObjectIsOfKind(obj, KxCLID_FRATOM)) return obj;
        if (KxObjectIsOfKind(obj, KxCLID_FRLEVEL)) {
            KxList* children = nullptr;
            KxGetAttrs(obj, KxFRLA_SubObjects, &children, KxTAG_END);
            for (KxNode* n = children ? children->head : nullptr; n && n->succ; n = n->succ)
                if (KxObjectIsOfKind(n, KxCLID_FRATOM)) return n;
        }
        obj = reinterpret_cast<void*>(KxSendMsgA3(engine, KxFREM_FINDPARENT, 0, 0, obj));
    }
    return nullptr;
}

// Channel values laid out per point: count x elements doubles.
struct UvsetChannel {
    int32_t elements = 3;
    std::vector<double> values;
    uint8_t mask = 0;
    KxVECTOR lo{0, 0, 0}, hi{1, 1, 1};
};

struct UvsetSub {
    KxMetaMeshFace* faces = nullptr;
    KxMetaMeshEdge* edges = nullptr;
    KxVECTOR* points = nullptr;
    int32_t* index = nullptr;
    uint8_t* sharp = nullptr;
    int32_t* parents = nullptr;
    int32_t faceCount = 0, allocated = 0, edgeCount = 0, pointCount = 0, indexCount = 0, parentCount = 0;
    ~UvsetSub() {
        KxFreeMem(faces);
        KxFreeMem(edges);
        KxFreeMem(points);
        KxFreeMem(index);
        KxFreeMem(sharp);
        KxFreeMem(parents);
    }
};

bool uvsetSubdivide(const UvsetIn& in, const KxMetaMeshEdge* edges, const KxVECTOR* values,
                    const uint8_t* sharp, int32_t mask, const KxVECTOR& lo, const KxVECTOR& hi, int32_t bits,
                    UvsetSub& out) {
    int32_t ok;
    if (mask)
        ok = KxMetaMeshTessellateModulo(in.quality, in.faces, edges, values, sharp, in.faceCount,
                                        in.edgeCount, in.pointCount, in.boundary, &out.faces, &out.edges,
                                        &out.points, &out.index, &out.sharp, &out.faceCount, &out.allocated,
                                        &out.edgeCount, &out.pointCount, &out.indexCount, mask, &lo, &hi,
                                        &out.parents, &out.parentCount, bits);
    else
        ok = KxMetaMeshTessellate(in.quality, in.faces, edges, values, sharp, in.faceCount, in.edgeCount,
                                  in.pointCount, in.boundary, &out.faces, &out.edges, &out.points, &out.index,
                                  &out.sharp, &out.faceCount, &out.allocated, &out.edgeCount, &out.pointCount,
                                  &out.indexCount, &out.parents, &out.parentCount, bits);
    if (!ok) KX_FAIL("kxfrmuvset", __LINE__, false, "%s", "kxfrmuvset: the UV set cannot be subdivided");
    return true;
}

// One primitive: the channel values at its corners, wrapped, attached to its surface.
bool uvsetAttach(void* obj, KxAllocator* alloc, void* surface, KxPointCommonData* common,
                 const std::vector<UvsetChannel>& ch, const int32_t* pts, int32_t n) {
    auto* a = static_cast<KxPointRenderAttrs*>(uvsetAlloc(alloc, sizeof(KxPointRenderAttrs)));
    auto** vals = static_cast<double**>(uvsetAlloc(alloc, ch.size() * sizeof(double*)));
    if (!a || !vals) KX_FAIL("kxfrmuvset", __LINE__, false, "%s", "kxfrmuvset: out of memory for point data");
    a->values = vals;
    a->common = common;
    a->extra = nullptr;
    for (size_t j = 0; j < ch.size(); j++) {
        int32_t e = ch[j].elements;
        auto* v = static_cast<double*>(uvsetAlloc(alloc, uint64_t(e) * uint64_t(n) * sizeof(double)));
        if (!v) KX_FAIL("kxfrmuvset", __LINE__, false, "%s", "kxfrmuvset: out of memory for point data");
        vals[j] = v;
        for (int32_t k = 0; k < n; k++)
            std::memcpy(v + k * e, ch[j].values.data() + size_t(pts[k]) * size_t(e),
                        size_t(e) * sizeof(double));
        const double lo[3] = {ch[j].lo.x, ch[j].lo.y, ch[j].lo.z},
                     hi[3] = {ch[j].hi.x, ch[j].hi.y, ch[j].hi.z};
        for (int32_t i = 0; i < e && i < 3; i++)
            if ((ch[j].mask >> i) & 1 && hi[i] > lo[i]) KxModuloWrapper(v + i, n, e, lo[i], hi[i]);
    }
    KxSetAttrs(surface, KxFRSURFA_PointRenderAttrs, a, KxTAG_END);
    KxFrSurfMapNode node{nullptr, obj};
    if (!KxSendMsgA3(surface, KxFRHM_INSERTMAPPING, reinterpret_cast<intptr_t>(alloc), 0, &node))
        KX_FAIL("kxfrmuvset", __LINE__, false, "%s", "kxfrmuvset: a surface refused the mapping");
    return true;
}

bool uvsetSetUp(void* obj, KxAllocator* alloc, void* engine, KxTagItem* tags) {
    UvsetData* d = uvsetDataOf(obj);
    UvsetIn in;
    if (!uvsetReadTags(in, tags)) return false;
    if (in.faceCount == 0 || in.pointCount == 0) return true;
    void* atom = engine ? uvsetFindAtom(engine) : nullptr;
    KxList* surfaces = nullptr;
    if (atom) KxGetAttrs(atom, KxFRAA_Surfaces, &surfaces, KxTAG_END);
    if (!surfaces || !surfaces->head || !surfaces->head->succ) return true;

    int32_t set = in.setId == -1 ? int32_t(reinterpret_cast<uintptr_t>(obj) & 0xFFFFFF) : in.setId;
    char name[32];
    int len = std::snprintf(name, sizeof name, "UVSet_%d", set);
    auto* copy = static_cast<char*>(uvsetAlloc(alloc, uint64_t(len) + 1));
    if (!copy) KX_FAIL("kxfrmuvset", __LINE__, false, "%s", "kxfrmuvset: out of memory for the channel name");
    std::memcpy(copy, name, size_t(len) + 1);
    d->channelName = copy;
    KxTagItem decl[] = {{KxFRDYNCHA_ChannelClass, 0, KxCLID_VECTORCHANNEL},
                        {KxRA_Name, 0, reinterpret_cast<intptr_t>(copy)},
                        {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINLIBOBJECT, KxCLID_FRDYNAMICCHANNEL, KxCLID_FRDYNAMICCHANNEL, decl))
        KX_FAIL("kxfrmuvset", __LINE__, false, "kxfrmuvset: channel %s cannot be declared", copy);
    if (!KxSendMsgA3(engine, KxFRM_ENDLIBOBJECT, 0, 0, KxArgWord(KxCLID_FRDYNAMICCHANNEL))) return false;

    // Surfaces by identifier.
    std::unordered_map<int64_t, void*> table;
    for (KxNode* n = surfaces->head; n && n->succ; n = n->succ) {
        int32_t id = -1;
        KxGetAttrs(n, KxFRHA_Identifier, &id, KxTAG_END);
        if (id >= 0 && id < uvsetMaxIdentifier) table[id] = n;
    }

    // Channels: the given point channels, then the UV set.
    const KxPointChannelDesc* given = in.channels;
    int32_t c = given ? given->count : 0;
    std::vector<int32_t> types(size_t(c) + 1, int32_t(KxCLID_VECTORCHANNEL));
    std::vector<char*> names(size_t(c) + 1, nullptr);
    for (int32_t j = 0; j < c; j++) {
        types[size_t(j)] = given->types[j];
        names[size_t(j)] = given->names ? given->names[j] : nullptr;
    }
    names[size_t(c)] = copy;
    KxPointChannelDesc desc{};
    desc.count = c + 1;
    desc.types = types.data();
    desc.names = names.data();
    auto* common = static_cast<KxPointCommonData*>(uvsetAlloc(alloc, sizeof(KxPointCommonData)));
    if (!common || !KxInitPointCommonData(alloc, &desc, common))
        KX_FAIL("kxfrmuvset", __LINE__, false, "%s", "kxfrmuvset: the point channel data cannot be made");
    std::vector<UvsetChannel> ch(size_t(c) + 1);
    for (int32_t j = 0; j < c; j++) {
        UvsetChannel& k = ch[size_t(j)];
        k.elements = common->elements[j];
        if (k.elements < 1 || k.elements > 3)
            KX_FAIL("kxfrmuvset", __LINE__, false,
                    "kxfrmuvset: point channel %d has more than three components", j);
        k.values.assign(given->values[j], given->values[j] + size_t(in.pointCount) * size_t(k.elements));
        if (given->wrapMasks) {
            k.mask = uint8_t(given->wrapMasks[j] & 7);
            k.lo = given->wrapOffsets ? given->wrapOffsets[j] : KxVECTOR{0, 0, 0};
            KxVECTOR per = given->wrapPeriods ? given->wrapPeriods[j] : KxVECTOR{1, 1, 1};
            k.hi = KxVECTOR{k.lo.x + per.x, k.lo.y + per.y, k.lo.z + per.z};
        }
    }
    UvsetChannel& uv = ch[size_t(c)];
    uv.mask = uint8_t(in.wrapMask);
    uv.values.resize(size_t(in.pointCount) * 3);
    std::memcpy(uv.values.data(), in.points, size_t(in.pointCount) * sizeof(KxVECTOR));

    int32_t bits = 0;
    for (int32_t x = in.maxEdges - 1; x > 0; x >>= 1)
        bits++;

    if (in.method == 3) {
        std::vector<int32_t> tri(size_t(uvsetMaxCorners) * 3);
        for (int32_t f = 0; f < in.faceCount; f++) {
            const KxMetaMeshFace& face = in.faces[f];
            int32_t n = face.count, count = 0;
            bool quad = false;
            if (n == 3) {
                tri[0] = 0, tri[1] = 1, tri[2] = 2;
                count = 1;
            } else if (n == 4 && !in.phong) {
                tri[0] = 0, tri[1] = 1, tri[2] = 3, tri[3] = 2;
                quad = true;
                count = 1;
            } else if (n >= 3) {
                count = KxFaceToTrianglesKeep(n, face.points, in.points, tri.data(), 1);
            }
            for (int32_t t = 0; t < count; t++) {
                int64_t id = int64_t((uint32_t(face.id) << bits) | uint32_t(t));
                auto it = table.find(id);
                if (it == table.end()) continue;
                int32_t corners = quad ? 4 : 3, pts[4];
                bool inside = true;
                for (int32_t k = 0; k < corners; k++) {
                    int32_t pos = tri[size_t(t) * 3 + size_t(k)];
                    inside = inside && pos >= 0 && pos < n;
                    pts[k] = inside ? face.points[pos] : 0;
                }
                if (inside && !uvsetAttach(obj, alloc, it->second, common, ch, pts, corners)) return false;
            }
        }
        return true;
    }

    // Subdivided as the mesh's surfaces were: a crease stays sharp through every level.
    std::vector<KxMetaMeshEdge> edges(in.edges, in.edges + in.edgeCount);
    for (KxMetaMeshEdge& e : edges)
        e.crease = e.crease ? in.quality + 1 : 0;
    std::vector<std::vector<double>> subdivided(static_cast<size_t>(c));
    for (int32_t j = 0; j < c; j++) {
        UvsetChannel& k = ch[size_t(j)];
        std::vector<KxVECTOR> spread(size_t(in.pointCount));
        for (int32_t i = 0; i < in.pointCount; i++) {
            const double* p = k.values.data() + size_t(i) * size_t(k.elements);
            spread[size_t(i)] = k.elements == 1
                                    ? KxVECTOR{p[0], p[0], p[0]}
                                    : KxVECTOR{p[0], k.elements > 1 ? p[1] : 0, k.elements > 2 ? p[2] : 0};
        }
        UvsetSub s;
        if (!uvsetSubdivide(in, edges.data(), spread.data(), nullptr, k.mask, k.lo, k.hi, bits, s))
            return false;
        std::vector<double> v(size_t(s.pointCount) * size_t(k.elements));
        for (int32_t i = 0; i < s.pointCount; i++) {
            const double xyz[3] = {s.points[i].x, s.points[i].y, s.points[i].z};
            for (int32_t e = 0; e < k.elements; e++)
                v[size_t(i) * size_t(k.elements) + size_t(e)] = xyz[e];
        }
        subdivided[size_t(j)] = std::move(v);
    }
    UvsetSub s;
    const KxVECTOR zero{0, 0, 0}, one{1, 1, 1};
    if (!uvsetSubdivide(in, edges.data(), in.points, in.sharpness, in.wrapMask, zero, one, bits, s))
        return false;
    if (s.pointCount <= 0 || s.faceCount <= 0) return true;
    for (int32_t j = 0; j < c; j++) {
        if (subdivided[size_t(j)].size() != size_t(s.pointCount) * size_t(ch[size_t(j)].elements))
            KX_FAIL("kxfrmuvset", __LINE__, false, "%s",
                    "kxfrmuvset: a point channel subdivided differently");
        ch[size_t(j)].values = std::move(subdivided[size_t(j)]);
    }
    uv.values.resize(size_t(s.pointCount) * 3);
    std::memcpy(uv.values.data(), s.points, size_t(s.pointCount) * sizeof(KxVECTOR));
    for (int32_t f = 0; f < s.faceCount; f++) {
        const KxMetaMeshFace& face = s.faces[f];
        if (face.count != 4 || !face.points) continue;
        int32_t order[4] = {face.points[0], face.points[1], face.points[3], face.points[2]};
        bool inside = true;
        for (int32_t p : order)
            inside = inside && p >= 0 && p < s.pointCount;
        if (!inside) continue;
        uint32_t id = uint32_t(face.id);
        if (in.method == 0) {
            for (int32_t t = 0; t < 2; t++) {
                auto it = table.find(int64_t(uint32_t(id * 2) | uint32_t(t)));
                if (it != table.end() && !uvsetAttach(obj, alloc, it->second, common, ch, &order[t], 3))
                    return false;
            }
        } else {
            auto it = table.find(int64_t(id));
            if (it != table.end() && !uvsetAttach(obj, alloc, it->second, common, ch, order, 4)) return false;
        }
    }
    return true;
}

int64_t uvsetCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    UvsetData* d = uvsetDataOf(created);
    KxNewList(&d->children);
    d->channelName = nullptr;
    d->channelSlot = uvsetLSCSlot;
    if (!uvsetSetUp(created, reinterpret_cast<KxAllocator*>(p1), reinterpret_cast<void*>(p2),
                    static_cast<KxTagItem*>(args))) {
        // An object from an allocator without a free function goes with the render's memory.
        auto* alloc = reinterpret_cast<KxAllocator*>(p1);
        if (!alloc)
            KxObjectDelete(created);
        else if (alloc->free)
            KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        return 0;
    }
    return reinterpret_cast<intptr_t>(created);
}

int64_t uvsetGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxFRMA_AutoLink) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
            result = reinterpret_cast<intptr_t>(item);
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t uvsetToChildren(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    UvsetData* d = uvsetDataOf(obj);
    for (KxNode* n = d->children.head; n && n->succ; n = n->succ)
        if (!KxSendMsgA3(n, method, p1, p2, args)) return 0;
    return 1;
}

int64_t uvsetEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    UvsetData* d = uvsetDataOf(obj);
    if (!d->channelName) return 0;
    void* sample = args ? *static_cast<void**>(args) : nullptr;
    const KxVECTOR* from = uvsetValue(sample, d->channelSlot);
    KxVECTOR* lsc = uvsetValue(sample, uvsetLSCSlot);
    if (from && lsc && from != lsc) *lsc = *from;
    KxInheritA3(cl, obj, KxFROM_EVALUATE, p1, p2, args);
    KxVECTOR* spot = uvsetValue(sample, uvsetSpotSlot);
    for (KxNode* n = d->children.head; n && n->succ; n = n->succ) {
        if (spot) spot->x = spot->y = spot->z;
        if (!KxSendMsgA3(n, KxFROM_EVALUATE, p1, p2, args)) return 0;
    }
    return 1;
}

int64_t uvsetChannelLink(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    UvsetData* d = uvsetDataOf(obj);
    bool known = true;
    if (d->channelName) {
        void* sample = args;
        if (sample && KxSendMsgA3(sample, KxRAYSMPM_NAMETOCLID, 0, 0, d->channelName)) {
            d->channelSlot = int32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOINDEX, 0, 0, d->channelName));
        } else {
            d->channelSlot = uvsetLSCSlot;
            std::snprintf(uvsetMessage, sizeof uvsetMessage, "%s%s", uvsetText(), d->channelName);
            if (p2) *reinterpret_cast<const char**>(p2) = uvsetMessage;
            known = false;
        }
    }
    bool all = KxInheritA3(cl, obj, KxFRBOM_CHANNELLINK, p1, p2, args) != 0;
    for (KxNode* n = d->children.head; n && n->succ; n = n->succ)
        if (!KxSendMsgA3(n, KxFRBOM_CHANNELLINK, p1, p2, args)) all = false;
    return known && all ? 1 : 0;
}

// ---- tag stream ----
bool uvsetWriteLong(void* f, int64_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(v))) != 0;
}
bool uvsetReadLong(void* f, int32_t* v) {
    *v = 0;
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, v) != 0;
}

int64_t uvsetEdgesTag(bool write, void* f, int64_t p2, KxTagItem* item) {
    if (write) {
        auto* list = reinterpret_cast<KxTagItem*>(p2);
        int64_t count = list ? int32_t(KxTagVal(list, KxCMEMEA_EdgeCount, 0)) : 0;
        const auto* edges = reinterpret_cast<const KxMetaMeshEdge*>(item->value);
        if (!edges) count = 0;
        if (count < 0 || count > uvsetMaxCount)
            KX_FAIL("kxfrmuvset", __LINE__, 0, "%s", "kxfrmuvset: bad edge count");
        if (!uvsetWriteLong(f, item->tag) || !uvsetWriteLong(f, count)) return 0;
        for (int64_t e = 0; e < count; e++) {
            int32_t c = edges[e].crease;
            if (!uvsetWriteLong(f, edges[e].a) || !uvsetWriteLong(f, edges[e].b) ||
                !KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0,
                             KxArgWord(uint8_t(c <= 0    ? 0
                                               : c > 255 ? 255
                                                         : c))))
                return 0;
        }
        return 1;
    }
    int32_t count = 0;
    if (!uvsetReadLong(f, &count)) return 0;
    if (count < 0 || count > uvsetMaxCount)
        KX_FAIL("kxfrmuvset", __LINE__, 0, "kxfrmuvset: edge count %d out of range", count);
    auto* edges = static_cast<KxMetaMeshEdge*>(
        uvsetAlloc(reinterpret_cast<KxAllocator*>(p2), uint64_t(count) * sizeof(KxMetaMeshEdge)));
    if (!edges) return 0;
    item->value = reinterpret_cast<intptr_t>(edges);
    for (int32_t e = 0; e < count; e++) {
        uint8_t flag = 0;
        if (!uvsetReadLong(f, &edges[e].a) || !uvsetReadLong(f, &edges[e].b) ||
            !KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &flag))
            return 0;
        edges[e].crease = flag;
    }
    return 1;
}

int64_t uvsetFacesTag(bool write, void* f, int64_t p2, KxTagItem* item) {
    if (write) {
        auto* list = reinterpret_cast<KxTagItem*>(p2);
        int64_t count = list ? int32_t(KxTagVal(list, KxCMEMEA_FaceCount, 0)) : 0;
        const auto* faces = reinterpret_cast<const KxMetaMeshFace*>(item->value);
        if (!faces) count = 0;
        if (count < 0 || count > uvsetMaxCount)
            KX_FAIL("kxfrmuvset", __LINE__, 0, "%s", "kxfrmuvset: bad face count");
        if (!uvsetWriteLong(f, item->tag) || !uvsetWriteLong(f, count)) return 0;
        for (int64_t i = 0; i < count; i++) {
            const KxMetaMeshFace& face = faces[i];
            int32_t n = face.count;
            if (n < 0 || n > uvsetMaxCorners || (n && (!face.edges || !face.points)))
                KX_FAIL("kxfrmuvset", __LINE__, 0, "%s", "kxfrmuvset: a face cannot be written");
            if (!uvsetWriteLong(f, n)) return 0;
            for (int32_t k = 0; k < n; k++)
                if (!uvsetWriteLong(f, face.edges[k])) return 0;
            for (int32_t k = 0; k < n; k++)
                if (!uvsetWriteLong(f, face.points[k])) return 0;
            if (!uvsetWriteLong(f, face.id)) return 0;
        }
        return 1;
    }
    auto* alloc = reinterpret_cast<KxAllocator*>(p2);
    int32_t count = 0;
    if (!uvsetReadLong(f, &count)) return 0;
    if (count < 0 || count > uvsetMaxCount)
        KX_FAIL("kxfrmuvset", __LINE__, 0, "kxfrmuvset: face count %d out of range", count);
    auto* faces = static_cast<KxMetaMeshFace*>(uvsetAlloc(alloc, uint64_t(count) * sizeof(KxMetaMeshFace)));
    if (!faces) return 0;
    std::memset(faces, 0, size_t(count) * sizeof(KxMetaMeshFace));
    item->value = reinterpret_cast<intptr_t>(faces);
    for (int32_t i = 0; i < count; i++) {
        int32_t n = 0;
        if (!uvsetReadLong(f, &n)) return 0;
        if (n < 0 || n > uvsetMaxCorners)
            KX_FAIL("kxfrmuvset", __LINE__, 0, "kxfrmuvset: corner count %d out of range", n);
        faces[i].count = n;
        if (n > 0) {
            auto* idx = static_cast<int32_t*>(uvsetAlloc(alloc, uint64_t(2 * n) * sizeof(int32_t)));
            if (!idx) return 0;
            faces[i].edges = idx;
            faces[i].points = idx + n;
            for (int32_t k = 0; k < 2 * n; k++)
                if (!uvsetReadLong(f, &idx[k])) return 0;
        }
        if (!uvsetReadLong(f, &faces[i].id)) return 0;
    }
    return 1;
}

int64_t uvsetTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(p1);
    const bool write = method == KxFRBOCM_WRITETAG;
    auto* list = reinterpret_cast<KxTagItem*>(p2);
    auto countOf = [&](uint32_t tag) { return write && list ? int64_t(int32_t(KxTagVal(list, tag, 0))) : 0; };
    auto array = [&](uint32_t w, uint32_t r) {
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, w, p1, countOf(KxCMEMEA_PointCount), item);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, r, p1, p2, item);
    };
    auto single = [&](uint32_t w, uint32_t r) {
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, write ? w : r, p1, write ? 0 : p2, item);
    };
    switch (item ? item->tag : 0) {
    case KxFRSURFA_PointChannels: return KxSendClassMsgA3(KxCLID_FRSURFACE, method, p1, p2, item);
    case KxCMEMEA_Points: return array(KxFRBOCM_WRITEVECTORARRAYTAG, KxFRBOCM_READVECTORARRAYTAG);
    case KxCMEMEA_Weights: return array(KxFRBOCM_WRITEFLOATARRAYTAG, KxFRBOCM_READFLOATARRAYTAG);
    case KxCMEMEA_PointSharpness: return array(KxFRBOCM_WRITEBYTEARRAYTAG, KxFRBOCM_READBYTEARRAYTAG);
    case KxCMEMEA_InterpolateBoundary:
    case KxCMEMEA_PhongShade: return single(KxFRBOCM_WRITEBOOLEANTAG, KxFRBOCM_READBOOLEANTAG);
    case KxFRMUVA_WrapMask: return single(KxFRBOCM_WRITEBYTETAG, KxFRBOCM_READBYTETAG);
    case KxCMEMEA_Edges: return uvsetEdgesTag(write, f, p2, item);
    case KxCMEMEA_Faces: return uvsetFacesTag(write, f, p2, item);
    case KxCMEMEA_PointCount:
    case KxCMEMEA_EdgeCount:
    case KxCMEMEA_FaceCount:
    case KxCMEMEA_Quality:
    case KxCMEMEA_RenderMethod:
    case KxFRMUVA_MaxFaceEdges:
    case KxFRMUVA_SetId:
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxReadLong(f, &item->value);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t uvsetDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return uvsetCreate(cl, obj, p1, p2, args);
    if (method == KxFRBOCM_WRITETAG || method == KxFRBOCM_READTAG)
        return uvsetTag(cl, obj, method, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj)) {
        if (method == KxRCM_CLASSFREE && obj == uvsetClass) {
            KxAppCloseLocale(uvsetApp, uvsetTexts, 1);
            uvsetLocale = uvsetTexts;
            uvsetClass = nullptr;
            return 0;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    switch (method) {
    case KxRM_GET: return uvsetGet(cl, obj, args);
    case KxRM_TRANSFORM:
    case KxFRMM_LINKTOSOURCE:
    case KxFRMM_ENUMINPUTCHANNELS:
    case KxFRMM_ENUMOUTPUTCHANNELS:
    case KxFRMM_PHASEQUERY:
    case KxFRMM_ENUMMAPPEDOBJECTS:
    case KxFRMM_EVALMAPCOORDS: return uvsetToChildren(obj, method, p1, p2, args);
    case KxFRMM_OPTIMIZEMAPPING:
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        return uvsetToChildren(obj, method, p1, p2, args);
    case KxFROM_EVALUATE: return uvsetEvaluate(cl, obj, p1, p2, args);
    case KxFRHM_ADDOBJECT:
        if (!args) KX_FAIL("kxfrmuvset", __LINE__, 0, "%s", "kxfrmuvset: no object to add");
        KxAddTail(&uvsetDataOf(obj)->children, static_cast<KxNode*>(args));
        return 1;
    case KxFRBOM_CHANNELLINK: return uvsetChannelLink(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t uvsetInstall(uint32_t channelClass) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                    KxArgWord(int64_t(channelClass))));
}
} // namespace

KX_API int32_t KxRegisterFrMapUVSetClass(KxApp* app) {
    if (uvsetClass && KxClassFind(KxCLID_FRMAPUVSET) == uvsetClass) return 1;
    uvsetApp = app;
    if (!KxRegisterFrMappingClass(app) || !KxRegisterRaySampleClass(app) || !KxRegisterLSCChannelClass(app) ||
        !KxRegisterSpotsizeChannelClass(app) || !KxRegisterVectorChannelClass(app))
        return 0;
    int32_t lsc = uvsetInstall(KxCLID_LSCCHANNEL);
    int32_t spot = uvsetInstall(KxCLID_SPOTSIZECHANNEL);
    if (!lsc || !spot)
        KX_FAIL("kxfrmuvset", __LINE__, 0, "%s", "kxfrmuvset: the coordinate channels cannot be installed");
    KxClass* cl = KxClassCreate(int32_t(KxCLID_FRMAPPING), KxCLID_FRMAPUVSET, uvsetDispatcher,
                                int32_t(sizeof(UvsetData) + 8), KxRCA_Name, "kxfrmuvset", KxRCA_Vendor,
                                "Quendrel", KxRCA_Catalog, "kxraytr", KxRCA_Version, 1, KxTAG_END);
    if (!cl) return 0;
    uvsetLSCSlot = lsc;
    uvsetSpotSlot = spot;
    uvsetClass = cl;
    KxStringEntry* opened = KxAppOpenLocale(app, "kxraytr", "kxfrmuvset", uvsetTexts, 1);
    uvsetLocale = opened ? opened : uvsetTexts;
    return 1;
}
