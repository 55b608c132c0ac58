// Fuzz target of the triangle, bilinear patch, quad and cubic patch surfaces' tag readers (see cmake/KxFuzz.cmake): the
// first byte picks the class, the rest is a tag stream of that class's own tags. A stream read in full is
// written again and read back to the same bytes, and a surface created from it answers rays.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kxfuzz.h"

namespace {

constexpr uint32_t triFuzzStreamClass = 900631;

struct TriFuzzStream {
    std::string bytes;
    size_t pos = 0;
};

int64_t triFuzzStreamDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* st = *static_cast<TriFuzzStream**>(KxInstData(cl, obj));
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
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// Every block lives until the input is done, as with a render's allocator.
struct TriFuzzArena {
    KxAllocator alloc{};
    std::vector<void*> blocks;
    TriFuzzArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* a = static_cast<TriFuzzArena*>(user);
            void* b = std::calloc(1, size ? size : 1);
            if (b) a->blocks.push_back(b);
            return b;
        };
        alloc.userData = this;
    }
    ~TriFuzzArena() {
        for (void* b : blocks)
            std::free(b);
    }
};

void triFuzzQuiet(const char*, int32_t, const char*, void*) {}

intptr_t triFuzzAccept(void* surface, void*, KxRay*) { return reinterpret_cast<intptr_t>(surface); }

KxApp* triFuzzApp = nullptr;
KxClass* triFuzzStreamCl = nullptr;

struct TriFuzzClass {
    uint32_t clid;
    uint32_t first, last; // the class's own tags
};
constexpr TriFuzzClass triFuzzClasses[] = {
    {KxCLID_STRIANGLE, KxSTRIA_Vertices, KxSTRIA_GeometricNormal},
    {KxCLID_SBILINEAR, KxSBILIA_Points, KxSBILIA_V},
    {KxCLID_SQUAD, KxSQUADA_Center, KxSQUADA_Size},
    {KxCLID_SCUBICBSPLINE, KxSBS3A_Points, KxSBS3A_CornerNormals},
};

void* triFuzzOpen(TriFuzzStream* st) {
    void* f = KxObjectCreate(triFuzzStreamClass, KxTAG_END);
    if (f) *static_cast<TriFuzzStream**>(KxInstData(triFuzzStreamCl, f)) = st;
    return f;
}

bool triFuzzRead(const TriFuzzClass& c, TriFuzzStream* st, KxAllocator* alloc, std::vector<KxTagItem>* out) {
    void* f = triFuzzOpen(st);
    if (!f) return false;
    bool ok = true;
    while (ok && st->pos < st->bytes.size()) {
        int32_t id = 0;
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &id) || uint32_t(id) < c.first || uint32_t(id) > c.last) {
            ok = false;
            break;
        }
        KxTagItem item{uint32_t(id), 0, 0};
        ok = KxSendClassMsgA3(c.clid, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(f),
                              reinterpret_cast<intptr_t>(alloc), &item) != 0;
        if (ok) out->push_back(item);
    }
    out->push_back({KxTAG_END, 0, 0});
    KxObjectDelete(f);
    return ok;
}

std::string triFuzzWrite(const TriFuzzClass& c, std::vector<KxTagItem>& tags) {
    TriFuzzStream st;
    void* f = triFuzzOpen(&st);
    for (KxTagItem& t : tags)
        if (t.tag != KxTAG_END)
            kxFuzzCheck(KxSendClassMsgA3(c.clid, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(f),
                                         reinterpret_cast<intptr_t>(tags.data()), &t) != 0,
                        "a tag read back cannot be written");
    KxObjectDelete(f);
    return st.bytes;
}

// A few rays of each kind through the surface: answers are 0 or a hit in front of the ray.
void triFuzzShoot(void* s) {
    std::vector<char> hits[2];
    int32_t size = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &size, KxTAG_END);
    hits[0].assign(size_t(size), 0);
    hits[1].assign(size_t(size), 0);
    std::vector<double> block(64, 0.0);
    KxRay ray{};
    ray.best = reinterpret_cast<KxRayHit*>(hits[0].data());
    ray.scratch = reinterpret_cast<KxRayHit*>(hits[1].data());
    ray.accept = triFuzzAccept;
    KxVECTOR light{0, 0, -1};
    int64_t tags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&light), 0, 0};
    for (uint32_t init : {KxSURFM_INITPOSDATA, KxSURFM_INITAXDATA, KxSURFM_INITSHADOWDATA})
        KxSendMsgA3(s, init, 0, reinterpret_cast<intptr_t>(block.data()), tags);
    for (uint32_t m = KxSURFM_RAYHIT; m <= KxSURFM_LIGHTHITOPTM; m++) {
        ray.origin = m == KxSURFM_LIGHTHITOPT || m == KxSURFM_LIGHTHITOPTM ? light : KxVECTOR{0, 0, 0};
        ray.dir = {0, 0, 1};
        ray.best->dist = 1e30;
        ray.axesValid = 0;
        if (KxSendMsgA3(s, m, reinterpret_cast<intptr_t>(block.data()), 0, &ray))
            kxFuzzCheck(!(ray.scratch->dist >= 1e30), "a hit beyond the best distance");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    triFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!triFuzzApp) abort();
    KxAppSetErrorHandler(triFuzzApp, triFuzzQuiet, nullptr);
    if (!KxRegisterSurfaceTriangleClass(triFuzzApp) || !KxRegisterSurfaceBilinearClass(triFuzzApp) ||
        !KxRegisterSurfaceQuadClass(triFuzzApp) || !KxRegisterSurfaceCubicSplineClass(triFuzzApp))
        abort();
    triFuzzStreamCl = KxClassCreate(KxCLID_ROOT, triFuzzStreamClass, triFuzzStreamDispatcher, 8, KxRCA_Name,
                                    "trifuzzstream", KxTAG_END);
    if (!triFuzzStreamCl) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!triFuzzApp) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size < 1) return 0;
    const TriFuzzClass& c = triFuzzClasses[data[0] % 4];
    TriFuzzArena arena;
    TriFuzzStream st;
    st.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<KxTagItem> tags;
    if (!triFuzzRead(c, &st, &arena.alloc, &tags)) return 0;
    std::string once = triFuzzWrite(c, tags);
    TriFuzzStream again;
    again.bytes = once;
    std::vector<KxTagItem> tags2;
    kxFuzzCheck(triFuzzRead(c, &again, &arena.alloc, &tags2), "our own writing cannot be read");
    kxFuzzCheck(triFuzzWrite(c, tags2) == once, "a second round trip changed the stream");
    void* s = KxAltObjectCreateA(c.clid, &arena.alloc, tags.data());
    if (!s) return 0;
    if (c.clid == KxCLID_SQUAD) {
        KxVECTOR hor{1, 0, 0}, ver{0, 1, 0}, dir{0, 0, 1};
        KxSendMsg(s, KxSURFM_CAMERAINFO, KxSURFA_Hor, &hor, KxSURFA_Ver, &ver, KxSURFA_Dir, &dir, KxTAG_END);
    }
    triFuzzShoot(s); // the object's memory belongs to the arena
    return 0;
}
