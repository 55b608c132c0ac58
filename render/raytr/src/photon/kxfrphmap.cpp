// kxfrphmap (2931): a render light whose light is estimated at every shaded point from the photons of a
// stored photon map around it.
#include <cstring>
#include <vector>

#include "../light/kxlightint.h"
#include "kxphotonint.h"

namespace {

constexpr uint32_t frphNearestMax = 100; // nearest mode gathers at most this many photons
constexpr int64_t frphMaxWireCount = int64_t((uint64_t(1) << 31) / sizeof(KxPhoton));

struct FrphmapData {
    void* map;
    uint32_t maxPhotons;
    double maxDistance;
    double scale;
    KxMATRIX matrix;
    uint8_t nearCount;
    uint8_t nearest;
    uint8_t nearArea;
    uint8_t ownsMap; // the map was made without an allocator
};

KxClass* frphClass = nullptr;
bool frphReady = false;

inline FrphmapData* frphDataOf(KxClass* cl, void* obj) {
    return kxLightData<FrphmapData>(cl, obj);
}

// Applies the settings 2931502 to 2931507; with set, other tags go to the superclass.
int64_t frphApply(KxClass* cl, void* obj, KxTagItem* tags, bool set) {
    FrphmapData* d = frphDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxFRPHMAPA_MaxPhotons: d->maxPhotons = uint32_t(item->value); break;
        case KxFRPHMAPA_MaxDistance:
            if (item->value) d->maxDistance = *reinterpret_cast<const double*>(item->value);
            break;
        case KxFRPHMAPA_Scale:
            if (item->value) d->scale = *reinterpret_cast<const double*>(item->value);
            break;
        case KxFRPHMAPA_Nearest: d->nearest = item->value ? 1 : 0; break;
        case KxFRPHMAPA_NearCount: d->nearCount = uint8_t(item->value); break;
        case KxFRPHMAPA_NearArea: d->nearArea = item->value ? 1 : 0; break;
        case KxFRPHMAPA_Photons:
        case KxFRPHMAPA_Count: break; // creation only
        default:
            if (set && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t frphCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    FrphmapData* d = frphDataOf(cl, created);
    d->maxPhotons = 50;
    d->maxDistance = 1e12;
    d->scale = 1e-5;
    d->nearCount = 5;
    auto* tags = static_cast<KxTagItem*>(args);
    auto* photons = reinterpret_cast<const KxPhoton*>(tags ? KxTagVal(tags, KxFRPHMAPA_Photons, 0) : 0);
    int64_t count = tags ? int64_t(uint32_t(KxTagVal(tags, KxFRPHMAPA_Count, 0))) : 0;
    // Never more than the records given; from a stream, never more than were read.
    count = photons ? kxLightPointLimit(photons, count) : 0;
    auto* alloc = reinterpret_cast<KxAllocator*>(p1);
    d->map = KxAltObjectCreate(KxCLID_PHOTON, alloc, KxPHOTONA_Count, uint32_t(count), KxPHOTONA_Photons,
                               photons, KxTAG_END);
    if (!d->map) {
        // Memory of an allocator without a free function stays with it.
        if (!alloc || alloc->free) KxSendMsgA3(created, KxRM_DELETE, p1, 0, nullptr);
        KX_FAIL("kxfrphmap", __LINE__, 0, "kxraytr: photon-map light without its map (%lld photons)",
                (long long)count);
    }
    d->ownsMap = alloc && alloc->alloc ? 0 : 1;
    frphApply(cl, created, tags, false);
    KxMxIdentity(&d->matrix);
    if (d->nearest && d->maxPhotons > frphNearestMax) d->maxPhotons = frphNearestMax;
    return reinterpret_cast<intptr_t>(created);
}

int64_t frphDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    FrphmapData* d = frphDataOf(cl, obj);
    if (d->map && d->ownsMap) KxObjectDelete(d->map);
    d->map = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t frphGet(KxClass* cl, void* obj, KxMsgArgs args) {
    FrphmapData* d = frphDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxFRPHMAPA_Photons:
            if (d->map) KxGetAttrs(d->map, KxPHOTONA_Photons, out, KxTAG_END);
            break;
        case KxFRPHMAPA_Count:
            if (d->map) KxGetAttrs(d->map, KxPHOTONA_Count, out, KxTAG_END);
            break;
        case KxFRPHMAPA_MaxPhotons:
            if (out) *static_cast<uint32_t*>(out) = d->maxPhotons;
            break;
        case KxFRPHMAPA_MaxDistance:
            if (out) *static_cast<double*>(out) = d->maxDistance;
            break;
        case KxFRPHMAPA_Scale:
            if (out) *static_cast<double*>(out) = d->scale;
            break;
        case KxFRPHMAPA_Nearest: kxLightPutInt(item, d->nearest); break;
        case KxFRPHMAPA_NearCount: kxLightPutInt(item, d->nearCount); break;
        case KxFRPHMAPA_NearArea: kxLightPutInt(item, d->nearArea); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t frphTransform(KxClass* cl, void* obj, KxMsgArgs args) {
    FrphmapData* d = frphDataOf(cl, obj);
    KxMATRIX inverse;
    if (args && KxMxInvert(&inverse, static_cast<const KxMATRIX*>(args))) KxMxFConcat(&d->matrix, &inverse);
    return 1;
}

int64_t frphEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const FrphmapData* d = frphDataOf(cl, obj);
    void* light = reinterpret_cast<void*>(p1);
    void* surface = reinterpret_cast<void*>(p2);
    double* ilm = kxLightVal(light, kxFrlsSlots.ilm);
    KxVECTOR* ray = kxLightVec(light, kxFrlsSlots.ray);
    const KxVECTOR* at = kxLightVec(surface, kxFrlsSlots.asc);
    const KxVECTOR* normal = kxLightVec(surface, kxFrlsSlots.normal);
    const double* rn = kxLightVal(surface, kxFrlsSlots.rn);
    if (!ilm || !ray || !at || !normal || !rn || !d->map)
        KX_FAIL("kxfrphmap", __LINE__, 0, "kxraytr: light %u evaluated on samples without its channels",
                KxCLID_FRPHMAP);
    const double c0[3] = {ilm[0], ilm[1], ilm[2]};
    KxInheritA3(cl, obj, KxFRLSM_EVALUATE, p1, p2, args);
    if (ilm[0] == 0 && ilm[1] == 0 && ilm[2] == 0) return reinterpret_cast<intptr_t>(obj);
    *ray = *normal;
    if (*rn < 0) *ray = {-ray->x, -ray->y, -ray->z};
    KxVECTOR dir{-ray->x, -ray->y, -ray->z}, pos;
    KxMxTransform(&pos, &d->matrix, at);
    KxMxFTransformL(&dir, &d->matrix);
    double maxDistance = d->maxDistance;
    if (!d->nearest) {
        const double query[6] = {pos.x, pos.y, pos.z, dir.x, dir.y, dir.z};
        KxTagItem tags[] = {{KxPHOTONA_MaxPhotons, 0, d->maxPhotons},
                            {KxPHOTONA_NearCount, 0, d->nearCount},
                            {KxPHOTONA_MaxDistance, 0, reinterpret_cast<intptr_t>(&maxDistance)},
                            {KxPHOTONA_NearArea, 0, d->nearArea},
                            {KxTAG_END, 0, 0}};
        KxSendMsgA3(d->map, KxPHOTONM_IRRADIANCE, reinterpret_cast<intptr_t>(ilm),
                    reinterpret_cast<intptr_t>(query), tags);
        for (int32_t k = 0; k < 3; k++)
            ilm[k] = c0[k] * d->scale * ilm[k];
    } else {
        ilm[0] = ilm[1] = ilm[2] = 0;
        uint32_t n = std::min(d->maxPhotons, frphNearestMax);
        double keys[frphNearestMax + 2];
        const KxPhoton* found[frphNearestMax + 2];
        KxTagItem tags[] = {{KxPHOTONA_MaxPhotons, 0, n},
                            {KxPHOTONA_MaxDistance, 0, reinterpret_cast<intptr_t>(&maxDistance)},
                            {KxPHOTONA_Results, 0, reinterpret_cast<intptr_t>(keys)},
                            {KxPHOTONA_Photons, 0, reinterpret_cast<intptr_t>(found)},
                            {KxTAG_END, 0, 0}};
        int64_t k = n ? KxSendMsgA3(d->map, KxPHOTONM_LOCATE, reinterpret_cast<intptr_t>(&pos),
                                    reinterpret_cast<intptr_t>(&dir), tags)
                      : 0;
        if (k > 0 && k <= int64_t(n)) {
            double h = (1 - 1.0 / (double(n) + 1)) / maxDistance, sum = 0;
            for (int64_t j = 0; j < k; j++) {
                double w = 1 - h * keys[j];
                if (!(w > 1e-4)) continue;
                for (int32_t c = 0; c < 3; c++)
                    ilm[c] += double(found[j]->power[c]) * w;
                sum += w;
            }
            if (sum > 1)
                for (int32_t c = 0; c < 3; c++)
                    ilm[c] /= sum;
            for (int32_t c = 0; c < 3; c++)
                ilm[c] *= c0[c];
        }
    }
    return KxInheritA3(cl, obj, KxFRLSM_EVALUATE, p1, p2, args);
}

// ---- render-network tags ----

int32_t frphWriteFloat(void* file, double v) {
    return KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &v) ? 1 : 0;
}

int64_t frphWritePhotons(void* file, KxTagItem* list, KxTagItem* item) {
    auto* photons = reinterpret_cast<const KxPhoton*>(item->value);
    int64_t count = photons && list ? int64_t(uint32_t(KxTagVal(list, KxFRPHMAPA_Count, 0))) : 0;
    if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int64_t(item->tag)))) return 0;
    if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(count))) return 0;
    for (int64_t i = 0; i < count; i++) {
        const KxPhoton& p = photons[i];
        const float fields[8] = {p.pos[0], p.pos[1],   p.pos[2],   p.area,
                                 p.weight, p.power[0], p.power[1], p.power[2]};
        for (float f : fields)
            if (!frphWriteFloat(file, f)) return 0;
        for (uint8_t b : {p.theta, p.phi, p.axis, p.flags})
            if (!KxSendMsgA3(file, KxFM_WRITEBYTE, 0, 0, KxArgWord(int64_t(b)))) return 0;
    }
    return 1;
}

// The count is bounded and the records are gathered as they arrive; the block is made once all were read.
int64_t frphReadPhotons(void* file, KxAllocator* alloc, KxTagItem* item) {
    item->value = 0;
    int32_t count = 0;
    if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &count))
        KX_FAIL("kxfrphmap", __LINE__, 0, "kxraytr: photon tag cut short");
    if (count < 0 || int64_t(count) > frphMaxWireCount)
        KX_FAIL("kxfrphmap", __LINE__, 0, "kxraytr: photon tag with a bad count %d", count);
    std::vector<KxPhoton> read;
    for (int32_t i = 0; i < count; i++) {
        double v[8];
        for (double& f : v)
            if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &f))
                KX_FAIL("kxfrphmap", __LINE__, 0, "kxraytr: photon tag cut short at photon %d", i);
        uint8_t b[4];
        for (uint8_t& x : b)
            if (!KxSendMsgA3(file, KxFM_READBYTE, 0, 0, &x))
                KX_FAIL("kxfrphmap", __LINE__, 0, "kxraytr: photon tag cut short at photon %d", i);
        KxPhoton p{};
        p.pos[0] = float(v[0]), p.pos[1] = float(v[1]), p.pos[2] = float(v[2]);
        p.area = float(v[3]), p.weight = float(v[4]);
        p.power[0] = float(v[5]), p.power[1] = float(v[6]), p.power[2] = float(v[7]);
        p.theta = b[0], p.phi = b[1], p.axis = b[2], p.flags = b[3];
        read.push_back(p);
    }
    uint64_t bytes = uint64_t(count ? count : 1) * sizeof(KxPhoton);
    auto* block = static_cast<KxPhoton*>(
        alloc && alloc->alloc ? alloc->alloc(alloc->userData, bytes, 0, alloc) : KxAllocMem(bytes, 0));
    if (!block) KX_FAIL("kxfrphmap", __LINE__, 0, "kxraytr: no memory for %d photons", count);
    if (count) std::memcpy(block, read.data(), size_t(count) * sizeof(KxPhoton));
    item->value = reinterpret_cast<intptr_t>(block);
    kxStreamArrayNote(block, count);
    return 1;
}

int64_t frphTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    auto* file = reinterpret_cast<void*>(p1);
    switch (item->tag) {
    case KxFRPHMAPA_Photons:
        if (!file) return 0;
        return write ? frphWritePhotons(file, reinterpret_cast<KxTagItem*>(p2), item)
                     : frphReadPhotons(file, reinterpret_cast<KxAllocator*>(p2), item);
    case KxFRPHMAPA_Count:
    case KxFRPHMAPA_MaxPhotons:
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return file && KxReadLong(file, &item->value) ? 1 : 0;
    case KxFRPHMAPA_MaxDistance:
    case KxFRPHMAPA_Scale: return kxLightFloatTag(method, p1, p2, item);
    case KxFRPHMAPA_Nearest:
    case KxFRPHMAPA_NearCount:
    case KxFRPHMAPA_NearArea:
        return kxLightTypedTag(KxFRBOCM_WRITEBYTETAG, KxFRBOCM_READBYTETAG, method, p1, p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t frphDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frphCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return frphDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return frphApply(cl, obj, static_cast<KxTagItem*>(args), true);
    case KxRM_GET: return frphGet(cl, obj, args);
    case KxRM_TRANSFORM: return frphTransform(cl, obj, args);
    case KxFRLSM_EVALUATE: return frphEvaluate(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return frphTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterFrPhotonMapClass(KxApp* app) {
    if (frphReady && KxClassFind(KxCLID_FRPHMAP) == frphClass) return 1;
    frphReady = false;
    if (!KxRegisterFRLightSourceClass(app) || !KxRegisterRNChannelClass(app) ||
        !KxRegisterNormalChannelClass(app) || !KxRegisterASCChannelClass(app) ||
        !KxRegisterRayChannelClass(app) || !KxRegisterColorChannelClass(app))
        return 0;
    if (!kxPhotonMapRegister(app)) return 0;
    int32_t rn = 0, normal = 0;
    if (!kxLightInstall(KxCLID_RAYCHANNEL) || !kxLightInstall(KxCLID_ASCCHANNEL) ||
        !(rn = kxLightInstall(KxCLID_RNCHANNEL)) || !(normal = kxLightInstall(KxCLID_NORMALCHANNEL)) ||
        !kxLightInstall(KxCLID_ILMCHANNEL))
        return 0;
    kxFrlsSlots.rn = rn;
    kxFrlsSlots.normal = normal;
    frphClass = kxLightClass(KxCLID_FRPHMAP, "kxfrphmap", frphDispatcher, kxLightOwnSize<FrphmapData>());
    if (!frphClass) return 0;
    kxPhotonFillTables();
    frphReady = true;
    return 1;
}
