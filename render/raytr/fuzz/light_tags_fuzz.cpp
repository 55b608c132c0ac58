// Fuzz target of the render lights' tag readers (see cmake/KxFuzz.cmake): the first byte picks the class,
// the rest is a tag stream of that class. A stream read in full makes a light whose position, size and
// photons can be asked for; every block lives in an arena like a render's allocator.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxconvids.h"
#include "kx/kxfrls.h"
#include "kx/kxoops.h"
#include "kx/kxphoton.h"
#include "kx/kxraytr.h"
#include "kx/kxshade.h"
#include "kxfuzz.h"

namespace {

constexpr uint32_t lightFuzzStreamClass = 900633;

struct LightFuzzStream {
    std::string bytes;
    size_t pos = 0;
};

int64_t lightFuzzStreamDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* st = *static_cast<LightFuzzStream**>(KxInstData(cl, obj));
    auto put = [st](const void* p, size_t n) {
        st->bytes.append(static_cast<const char*>(p), n);
        return int64_t(1);
    };
    auto get = [st](void* p, size_t n) {
        if (!p || n > st->bytes.size() - st->pos) return int64_t(0);
        std::memcpy(p, st->bytes.data() + st->pos, n);
        st->pos += n;
        return int64_t(1);
    };
    switch (method) {
    case KxFM_WRITELONG: {
        auto v = int32_t(reinterpret_cast<intptr_t>(args));
        return put(&v, 4);
    }
    case KxFM_WRITEFLOAT: return args ? put(args, 8) : 0;
    case KxFM_READLONG: return get(args, 4);
    case KxFM_READFLOAT: return get(args, 8);
    case KxFM_WRITEBYTE: {
        auto v = uint8_t(reinterpret_cast<intptr_t>(args));
        return put(&v, 1);
    }
    case KxFM_READBYTE: return get(args, 1);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

struct LightFuzzArena {
    KxAllocator alloc{};
    std::vector<void*> blocks;
    LightFuzzArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* a = static_cast<LightFuzzArena*>(user);
            void* b = std::calloc(1, size ? size : 1);
            if (b) a->blocks.push_back(b);
            return b;
        };
        alloc.userData = this;
    }
    ~LightFuzzArena() {
        for (void* b : blocks)
            std::free(b);
    }
};

void lightFuzzQuiet(const char*, int32_t, const char*, void*) {}

KxApp* lightFuzzApp = nullptr;
KxClass* lightFuzzStreamCl = nullptr;

struct LightFuzzClass {
    uint32_t clid;
    int32_t (*registration)(KxApp*);
};
constexpr LightFuzzClass lightFuzzClasses[] = {
    {KxCLID_FRLIGHTPOINT, KxRegisterFRLightPointClass}, {KxCLID_FRAMBIENTLIGHT, KxRegisterFRAmbientLightClass},
    {KxCLID_FRSPOTLIGHT, KxRegisterFRSpotLightClass},   {KxCLID_FRDISTANTLIGHT, KxRegisterFRDistantLightClass},
    {KxCLID_FR1DLIGHT, KxRegisterFR1DLightClass},       {KxCLID_FR2DLIGHT, KxRegisterFR2DLightClass},
    {KxCLID_FR3DLIGHT, KxRegisterFR3DLightClass},
    {KxCLID_FRPHMAP, KxRegisterFrPhotonMapClass},
};
constexpr size_t lightFuzzClassCount = sizeof lightFuzzClasses / sizeof lightFuzzClasses[0];

void* lightFuzzOpen(LightFuzzStream* st) {
    void* f = KxObjectCreate(lightFuzzStreamClass, KxTAG_END);
    if (f) *static_cast<LightFuzzStream**>(KxInstData(lightFuzzStreamCl, f)) = st;
    return f;
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, one seed per class is written there by the classes' writers.
void lightFuzzWriteSeeds(const char* folder) {
    KxVECTOR c{1, 2, 3}, dir{0, 0, -1};
    KxVECTOR pts[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    double color[3] = {1, 0.5, 0.25}, radius = 2, outer = 0.5, inner = 0.9, size = 2, dist = 0.5, scale = 2;
    KxPhoton photons[3] = {};
    for (int32_t i = 0; i < 3; i++) {
        KxVECTOR at{0.1 * i, 0.2, 0}, up{0, 0, 1};
        setphotonPos(&at, &photons[i]);
        setphotonDir(&up, &photons[i]);
        photons[i].area = 0.01f;
        photons[i].weight = 1;
        photons[i].power[0] = 1;
    }
    photons[0].axis = 0;
    photons[0].flags = KxPHOTONF_LEFT | KxPHOTONF_RIGHT;
    auto v = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
    std::vector<std::vector<KxTagItem>> lists = {
        {{KxFRLSPA_Center, 0, v(&c)}, {KxFRLSA_Color, 0, v(color)}, {KxFRLSA_Falloff, 0, 2}, {KxFRLSA_Radius, 0, v(&radius)}},
        {{KxFRLSAA_Center, 0, v(&c)}, {KxFRLSA_Color, 0, v(color)}},
        {{KxFRLSSA_Center, 0, v(&c)}, {KxFRLSSA_Dir, 0, v(&dir)}, {KxFRLSSA_Angle, 0, v(&outer)},
         {KxFRLSSA_SmoothingAngle, 0, v(&inner)}, {KxFRLSA_Shadows, 0, 1}},
        {{KxFRLSDA_Dir, 0, v(&dir)}, {KxFRLSA_Color, 0, v(color)}},
        {{KxFRLS1A_Points, 0, v(pts)}, {KxFRLS1A_Count, 0, 4}, {KxFRLS1A_Sampling, 0, 2}},
        {{KxFRLS2A_Points, 0, v(pts)}, {KxFRLS2A_Columns, 0, 2}, {KxFRLS2A_Rows, 0, 2}, {KxFRLS2A_Sampling, 0, 1}},
        {{KxFRLS3A_Center, 0, v(&c)}, {KxFRLS3A_Size, 0, v(&size)}, {KxFRLS3A_Dir, 0, v(&dir)},
         {KxFRLS3A_Angle, 0, v(&outer)}, {KxFRLS3A_Sampling, 0, 3}},
        {{KxFRPHMAPA_Photons, 0, v(photons)}, {KxFRPHMAPA_Count, 0, 3}, {KxFRPHMAPA_MaxPhotons, 0, 2},
         {KxFRPHMAPA_MaxDistance, 0, v(&dist)}, {KxFRPHMAPA_Scale, 0, v(&scale)}, {KxFRPHMAPA_Nearest, 0, 1},
         {KxFRPHMAPA_NearCount, 0, 3}, {KxFRPHMAPA_NearArea, 0, 1}, {KxFRLSA_Color, 0, v(color)}},
    };
    for (size_t i = 0; i < lightFuzzClassCount; i++) {
        std::vector<KxTagItem>& tags = lists[i];
        tags.push_back({KxTAG_END, 0, 0});
        LightFuzzStream st;
        st.bytes.push_back(char(i));
        void* f = lightFuzzOpen(&st);
        for (KxTagItem& t : tags)
            if (t.tag != KxTAG_END)
                KxSendClassMsgA3(lightFuzzClasses[i].clid, KxFRBOCM_WRITETAG, v(f), v(tags.data()), &t);
        KxObjectDelete(f);
        std::string name = std::string(folder) + "/light" + std::to_string(lightFuzzClasses[i].clid);
        if (FILE* out = std::fopen(name.c_str(), "wb")) {
            std::fwrite(st.bytes.data(), 1, st.bytes.size(), out);
            std::fclose(out);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lightFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!lightFuzzApp) abort();
    KxAppSetErrorHandler(lightFuzzApp, lightFuzzQuiet, nullptr);
    for (const LightFuzzClass& c : lightFuzzClasses)
        if (!c.registration(lightFuzzApp)) abort();
    lightFuzzStreamCl = KxClassCreate(KxCLID_ROOT, lightFuzzStreamClass, lightFuzzStreamDispatcher, 8, KxRCA_Name,
                                      "lightfuzzstream", KxTAG_END);
    if (!lightFuzzStreamCl) abort();
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) lightFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!lightFuzzApp) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size < 1) return 0;
    const LightFuzzClass& c = lightFuzzClasses[data[0] % lightFuzzClassCount];
    LightFuzzArena arena;
    LightFuzzStream st;
    st.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    void* f = lightFuzzOpen(&st);
    if (!f) return 0;
    std::vector<KxTagItem> tags;
    bool ok = true;
    while (ok && st.pos < st.bytes.size()) {
        int32_t id = 0;
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &id)) break;
        KxTagItem item{uint32_t(id), 0, 0};
        ok = KxSendClassMsgA3(c.clid, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(f),
                              reinterpret_cast<intptr_t>(&arena.alloc), &item) != 0;
        if (ok) tags.push_back(item);
    }
    KxObjectDelete(f);
    if (!ok) return 0;
    tags.push_back({KxTAG_END, 0, 0});
    void* light = KxAltObjectCreateA(c.clid, &arena.alloc, tags.data());
    if (!light) return 0;
    KxVECTOR pos{};
    double lsize = 0;
    KxGetAttrs(light, KxFRLSA_Position, &pos, KxFRLSA_Size, &lsize, KxTAG_END);
    int32_t emits = 0;
    KxGetAttrs(light, KxFRLSA_EmitsPhotons, &emits, KxTAG_END);
    if (c.clid == KxCLID_FRPHMAP) {
        // The records read make a map whose searches stay within it, whatever their flags and axes.
        const KxPhoton* photons = nullptr;
        uint32_t count = 0;
        KxGetAttrs(light, KxFRPHMAPA_Photons, &photons, KxFRPHMAPA_Count, &count, KxTAG_END);
        void* map = KxAltObjectCreate(KxCLID_PHOTON, &arena.alloc, KxPHOTONA_Count, count, KxPHOTONA_Photons,
                                      photons, KxTAG_END);
        if (map) {
            KxVECTOR at{0, 0, 0}, up{0, 0, 1};
            double r = 1;
            const KxPhoton* found[8];
            int64_t n = KxSendMsg3(map, KxPHOTONM_LOCATE, &at, &up, KxPHOTONA_MaxPhotons, 8, KxPHOTONA_MaxDistance,
                                   &r, KxPHOTONA_Photons, found, KxTAG_END);
            const KxPhoton* own = nullptr;
            KxGetAttrs(map, KxPHOTONA_Photons, &own, KxTAG_END);
            if (n < 0 || n > 8 || uint32_t(n) > count) abort();
            for (int64_t i = 0; i < n; i++)
                if (found[i] < own || found[i] >= own + count) abort();
        }
    }
    if (emits) {
        uint32_t state[2] = {1, 2};
        KxPhotonEmission e{};
        KxPhotonRay ray{};
        KxSendMsgA3(light, KxFRLSM_EMITPHOTON, reinterpret_cast<intptr_t>(state), reinterpret_cast<intptr_t>(&e), &ray);
    }
    return 0; // the light's memory belongs to the arena
}
