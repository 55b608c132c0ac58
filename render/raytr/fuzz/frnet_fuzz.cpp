// Fuzz target of the render network readers (see cmake/KxFuzz.cmake). The first input byte picks what
// the rest is: 0 a server's request stream, 1 a greeting, 2 the replies a client reads. Seeds in
// corpus/frnet are written by the network's own writers (KX_FUZZ_WRITE_SEEDS).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfile.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrnetids.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxphoton.h"
#include "kx/kxshade.h"
#include "kxfrnet.h"
#include "kxfuzz.h"

namespace {
KxApp* frnetFuzzApp = nullptr;

void frnetFuzzQuiet(const char*, int32_t, const char*, void*) {}

struct FrnetFuzzArena {
    std::vector<void*> blocks;
    KxAllocator alloc{};
    FrnetFuzzArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            void* p = size <= (uint64_t(1) << 28) ? calloc(1, size ? size : 1) : nullptr;
            if (p) static_cast<FrnetFuzzArena*>(user)->blocks.push_back(p);
            return p;
        };
        alloc.userData = this;
    }
    ~FrnetFuzzArena() {
        for (void* p : blocks)
            free(p);
    }
};

std::string frnetFuzzPath(const char* name) {
    return kxFuzzScratch("frnet") + "/" + name;
}

void* frnetFuzzOpen(const std::string& path, const char* mode) {
    return KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path.c_str(), KxFIA_Mode, mode, KxIFFA_Native, 1,
                          KxTAG_END);
}

std::string frnetFuzzBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A decoded attribute list written again and read again gives the same tags and long values.
void frnetFuzzCheckAttrs(const KxFrnItems& items) {
    kxFuzzCheck(items.items[items.count].tag == KxTAG_END, "attribute list ends with KxTAG_END");
    std::string path = frnetFuzzPath("attrs");
    void* out = frnetFuzzOpen(path, "wb");
    if (!out) return;
    for (int32_t i = 0; i < items.count; i++) {
        int32_t kind = KxFrnAttrKindOf(items.items[i].tag);
        kxFuzzCheck(kind >= KxFRNATTR_LONG, "only travelling attributes are decoded");
        kxFuzzCheck(KxFrnWriteAttr(out, &items.items[i]) != 0, "a decoded attribute can be written");
    }
    KxFrnPutLong(out, 0);
    KxObjectDelete(out);
    void* in = frnetFuzzOpen(path, "rb");
    if (!in) return;
    FrnetFuzzArena arena;
    KxFrnItems again{};
    uint32_t refused = 0;
    kxFuzzCheck(KxFrnReadAttrList(in, &arena.alloc, &again, &refused) == 1, "a written list reads back");
    KxObjectDelete(in);
    int32_t j = 0;
    for (int32_t i = 0; i < items.count; i++) {
        const KxTagItem& a = items.items[i];
        if (a.tag == KxFRA_ChannelSettings && reinterpret_cast<KxFRChannelSettings*>(a.value)->count == 0)
            continue; // empty settings do not travel
        kxFuzzCheck(j < again.count && again.items[j].tag == a.tag, "the same tags read back");
        if (KxFrnAttrKindOf(a.tag) == KxFRNATTR_LONG)
            kxFuzzCheck(again.items[j].value == a.value, "the same long values read back");
        j++;
    }
    kxFuzzCheck(j == again.count, "no extra items read back");
    KxFrnFreeItems(&again);
}

void frnetFuzzRequests(void* s) {
    FrnetFuzzArena arena;
    KxFrnItems items{};
    for (int32_t n = 0; n < 256; n++) {
        int32_t id = 0, a = 0, b = 0;
        if (!KxFrnGetLong(s, &id)) break;
        bool ok = true;
        uint32_t missing = 0, refused = 0;
        char name[KxFRNET_MAXCLIENTNAME];
        switch (uint32_t(id)) {
        case KxRM_SET:
            ok = KxFrnReadAttrList(s, &arena.alloc, &items, &refused) == 1;
            if (ok) frnetFuzzCheckAttrs(items);
            break;
        case KxFRM_BEGINLEVEL:
        case KxFRM_BEGINSURFACE:
        case KxFRM_BEGINVOLUME:
        case KxFRM_BEGINTRIM:
        case KxFRM_BEGINLIGHTSOURCE:
        case KxFRM_BEGINMAPPING:
        case KxFRM_CREATECOMPOUND:
        case KxFRM_INSTALLCLASSTAG:
        case KxFRM_ADDPHOTONMAP:
            ok = KxFrnGetLong(s, &a) && KxFrnReadTagList(s, uint32_t(a), &arena.alloc, &items, &missing);
            if (ok) kxFuzzCheck(items.items[items.count].tag == KxTAG_END, "tag list ends with KxTAG_END");
            break;
        case KxFRM_BEGINLIBOBJECT:
            ok = KxFrnGetLong(s, &a) && KxFrnGetLong(s, &b) &&
                 KxFrnReadTagList(s, uint32_t(a), &arena.alloc, &items, &missing);
            break;
        case KxFRM_BEGINTRANSFORM: {
            double m[16];
            ok = KxFrnGetDoubles(s, m, 16);
            break;
        }
        case KxFRM_SETTEXTUREPATHS:
        case KxFRSERVM_SETTEXTUREPATHS: {
            char* text = nullptr;
            ok = KxFrnGetCountedTextAlloc(s, &arena.alloc, KxFRNET_MAXTEXT, &text);
            if (ok) kxFuzzCheck(strlen(text) < size_t(KxFRNET_MAXTEXT), "texts stay within their bound");
            break;
        }
        case KxFRM_REMOVETEMPFILE:
            ok = KxFrnReadRemoveTempFile(s, &a, name);
            if (ok) kxFuzzCheck(strlen(name) < size_t(KxFRNET_MAXTEMPNAME), "names fit their buffer");
            break;
        case KxFRSERVM_CLIENTNAME:
            ok = KxFrnReadClientName(s, name);
            if (ok) kxFuzzCheck(strlen(name) < size_t(KxFRNET_MAXCLIENTNAME), "names fit their buffer");
            break;
        case KxFRSERVM_SPECOUTPUT: {
            int32_t count = 0;
            ok = KxFrnReadChannelCount(s, &count);
            for (int32_t i = 0; ok && i < count; i++) {
                KxFrnChannel c{};
                ok = KxFrnReadChannel(s, &arena.alloc, &c);
                if (ok)
                    kxFuzzCheck(c.name && strlen(c.name) < size_t(KxFRNET_NAMESIZE), "channel names bounded");
            }
            break;
        }
        case KxFRM_BEGINALL:
        case KxFRM_ENDALL:
        case KxFRM_FREERESOURCES:
        case KxFRM_CHECKVERSION: ok = KxFrnGetLong(s, &a) && KxFrnGetLong(s, &b); break;
        case KxFRM_RENDER:
        case KxFRM_POSTPROCESS:
        case KxFRM_RENDERCAUSTICS:
        case KxFRM_RENDERPHOTONMAP:
        case KxFRM_BEGINLIBRARY:
        case KxFRM_ENDLIBRARY:
        case KxFRM_BEGINPHOTONMAPPING: ok = KxFrnGetLong(s, &a); break;
        default: break;
        }
        if (!ok) break;
    }
    KxFrnFreeItems(&items);
}

void frnetFuzzGreeting(void* s) {
    KxFrnGreeting g{};
    if (KxFrnReadGreeting(s, &g) != 1) return;
    kxFuzzCheck(strlen(g.name) <= size_t(KxFRNET_MAXSHORTSTRING), "host names bounded");
    int32_t frame = 0, job = 0;
    KxFrnReadJob(s, &frame, &job);
}

void frnetFuzzReplies(void* s) {
    char name[KxFRNET_NAMESIZE];
    uint32_t clid = 0;
    int32_t type = 0, norm = 0, w = 0, h = 0, count = 0, has = 0;
    uint8_t sign = 0;
    int32_t r = 1;
    while ((r = KxFrnReadPostChannel(s, &clid, name, &type, &norm, &sign)) == 1)
        kxFuzzCheck(clid != 0 && strlen(name) < size_t(KxFRNET_NAMESIZE), "post channel records");
    if (r == 0) return;
    while ((r = KxFrnReadCausticMapHead(s, name, &w, &h)) == 1) {
        kxFuzzCheck(name[0] && int64_t(w) * h <= KxFRNET_MAXMAPCOLOURS, "caustic map heads bounded");
        double rgb[3];
        for (int64_t i = 0; r && i < int64_t(w) * h; i++)
            r = KxFrnGetDoubles(s, rgb, 3);
        if (!r) return;
    }
    if (r == 0 || !KxFrnReadPhotonCount(s, &count)) return;
    for (int32_t i = 0; i < count; i++) {
        KxPhoton p;
        if (!KxFrnReadPhoton(s, &p)) return;
        kxFuzzCheck(p.area == 0 && p.weight == 0 && p.axis == 0 && p.flags == 0, "photon fields cleared");
    }
    KxFileStatus st{};
    while ((r = KxFrnReadTextureRequest(s, name, &has, &st)) == 1) {
        kxFuzzCheck(name[0] && (has == 0 || has == 1), "texture requests");
        uint64_t size = 0;
        if (!KxFrnReadTextureSize(s, 1 << 20, &size)) return;
    }
}

// ---- seeds ----

void frnetFuzzSeed(const char* folder, const char* name, uint8_t mode, void (*write)(void*)) {
    std::string path = frnetFuzzPath("seed");
    void* out = frnetFuzzOpen(path, "wb");
    if (!out) return;
    write(out);
    KxObjectDelete(out);
    std::string data = std::string(1, char(mode)) + frnetFuzzBytes(path);
    std::ofstream seed(std::string(folder) + "/" + name, std::ios::binary);
    seed.write(data.data(), std::streamsize(data.size()));
}

void frnetFuzzWriteRequests(void* s) {
    static double box = 0.5, colour[3] = {1, 0.5, 0.25}, cam[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const char* traced[] = {"Color", "Depth", nullptr};
    static char* csNames[] = {const_cast<char*>("Color")};
    static uint8_t f1[] = {1}, f2[] = {0};
    static KxFRChannelSettings cs{1, csNames, f1, f2};
    auto v = [](const void* p) { return int64_t(reinterpret_cast<intptr_t>(p)); };
    KxTagItem attrs[] = {{KxFRA_XResol, 0, 64},
                         {KxFRA_BoxX, 0, v(&box)},
                         {KxFRA_CamSpace, 0, v(cam)},
                         {KxFRA_AmbientLight, 0, v(colour)},
                         {KxFRA_TracedChannels, 0, v(traced)},
                         {KxFRA_PostImage, 0, v("post")},
                         {KxFRA_ChannelSettings, 0, v(&cs)}};
    KxFrnWriteRequestPair(s, KxFRM_BEGINALL, 1, 2);
    KxFrnPutLong(s, KxRM_SET);
    for (const KxTagItem& item : attrs)
        KxFrnWriteAttr(s, &item);
    KxFrnPutLong(s, 0);
    KxFrnWriteClientName(s, "client");
    KxFrnWriteTexturePaths(s, KxFRM_SETTEXTUREPATHS, "/maps;/more");
    KxFrnWriteRequest(s, KxFRM_BEGINWORLD);
    KxTagItem tags[] = {{KxRA_Name, 0, v("ball")}, {KxTAG_END, 0, 0}};
    KxFrnWriteClassRequest(s, KxFRM_BEGINSURFACE, KxCLID_FRBASEOBJECT, tags);
    KxFrnWriteLibObject(s, KxCLID_FRBASEOBJECT, 3, tags);
    const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    KxFrnWriteTransform(s, m);
    KxFrnWriteRemoveTempFile(s, 0, "box.kxi");
    KxFrnChannel channels[] = {{const_cast<char*>("Color"), 4, 431, 255, 0}};
    KxFrnWriteChannelSpec(s, channels, 1);
    KxFrnWriteRequestValue(s, KxFRM_RENDER, 0);
    KxFrnWriteRequestPair(s, KxFRM_ENDALL, 1, 2);
}

void frnetFuzzWriteGreeting(void* s) {
    KxFrnWriteGreeting(s, KxFRNET_VERSION, KxFRNET_KINDJOB, "host");
    KxFrnWriteJob(s, 1, 2);
}

void frnetFuzzWriteBigGreeting(void* s) {
    KxSetAttrs(s, KxIFFA_Native, 0, KxTAG_END);
    frnetFuzzWriteGreeting(s);
}

void frnetFuzzWriteReplies(void* s) {
    KxFrnWritePostChannel(s, 431, "Color", 4, 255, 0);
    KxFrnWritePostChannelEnd(s);
    const double rgb[6] = {1, 2, 3, 4, 5, 6};
    KxFrnWriteCausticMap(s, "glass", 2, 1, rgb);
    KxFrnWriteCausticMapEnd(s);
    KxPhoton p{};
    p.pos[0] = 1;
    p.power[1] = 2;
    p.theta = 3;
    KxFrnWritePhotonCount(s, 2);
    KxFrnWritePhoton(s, &p);
    KxFrnWritePhoton(s, &p);
    KxFileStatus st{4, 1, 2};
    KxFrnWriteTextureRequest(s, "maps/wood.bmp", &st);
    KxFrnPutSize(s, 4);
    KxFrnPutBytes(s, "wood", 4);
    KxFrnWriteTextureRequest(s, "sky.bmp", nullptr);
    KxFrnPutSize(s, 0);
    KxFrnWriteTextureEnd(s);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    frnetFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!frnetFuzzApp) abort();
    KxAppSetErrorHandler(frnetFuzzApp, frnetFuzzQuiet, nullptr);
    if (KxRegisterIFFClass(frnetFuzzApp) != 1 || KxRegisterFrBaseObjectClass(frnetFuzzApp) != 1) abort();
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) {
        frnetFuzzSeed(seeds, "requests", 0, frnetFuzzWriteRequests);
        frnetFuzzSeed(seeds, "greeting", 1, frnetFuzzWriteGreeting);
        frnetFuzzSeed(seeds, "greeting-big", 1, frnetFuzzWriteBigGreeting);
        frnetFuzzSeed(seeds, "replies", 2, frnetFuzzWriteReplies);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!frnetFuzzApp) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size < 1) return 0;
    std::string path = frnetFuzzPath("input");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    void* s = frnetFuzzOpen(path, "rb");
    if (!s) return 0;
    switch (data[0] % 3) {
    case 0: frnetFuzzRequests(s); break;
    case 1: frnetFuzzGreeting(s); break;
    default: frnetFuzzReplies(s); break;
    }
    KxObjectDelete(s);
    return 0;
}
