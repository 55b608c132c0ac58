// Fuzz target of the quadric, plane and backdrop surfaces' tag readers (see cmake/KxFuzz.cmake): the first
// byte picks the class, the rest is a tag stream of that class's own tags. A stream read in full is written
// again and read back to the same bytes, and a surface created from it answers rays of every kind.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxsurf.h"
#include "kx/kxsurfclassids.h"
#include "kxfuzz.h"

namespace {

constexpr uint32_t qdrFuzzStreamClass = 900632;

struct QdrFuzzStream {
    std::string bytes;
    size_t pos = 0;
};

int64_t qdrFuzzStreamDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* st = *static_cast<QdrFuzzStream**>(KxInstData(cl, obj));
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
    case KxFM_WRITEBYTE: {
        auto v = uint8_t(reinterpret_cast<intptr_t>(args));
        return put(&v, 1);
    }
    case KxFM_WRITEFLOAT: return args ? put(args, 8) : 0;
    case KxFM_READLONG: return get(args, 4);
    case KxFM_READBYTE: return get(args, 1);
    case KxFM_READFLOAT: return get(args, 8);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// Every block lives until the input is done, as with a render's allocator.
struct QdrFuzzArena {
    KxAllocator alloc{};
    std::vector<void*> blocks;
    QdrFuzzArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* a = static_cast<QdrFuzzArena*>(user);
            void* b = std::calloc(1, size ? size : 1);
            if (b) a->blocks.push_back(b);
            return b;
        };
        alloc.userData = this;
    }
    ~QdrFuzzArena() {
        for (void* b : blocks)
            std::free(b);
    }
};

void qdrFuzzQuiet(const char*, int32_t, const char*, void*) {}

intptr_t qdrFuzzAccept(void* surface, void*, KxRay*) {
    return reinterpret_cast<intptr_t>(surface);
}

KxApp* qdrFuzzApp = nullptr;
KxClass* qdrFuzzStreamCl = nullptr;

struct QdrFuzzClass {
    uint32_t clid;
    uint32_t first, last; // the class's own tags
    int32_t (*registration)(KxApp*);
};
constexpr QdrFuzzClass qdrFuzzClasses[] = {
    {KxCLID_SBALL, KxSBALLA_Center, KxSBALLA_Concave, KxRegisterSurfaceBallClass},
    {KxCLID_SELLIPSOID, KxSELLA_R, KxSELLA_A, KxRegisterSurfaceEllipsoidClass},
    {KxCLID_SELLIPSOID2, KxSELL2A_Center, KxSELL2A_C, KxRegisterSurfaceEllipsoid2Class},
    {KxCLID_SPLANE, KxSPLANEA_Center, KxSPLANEA_Onesided, KxRegisterSurfacePlaneClass},
    {KxCLID_SHYPERBOL, KxSHYPA_Center, KxSHYPA_R, KxRegisterSurfaceHyperbolClass},
    {KxCLID_SHYPERBOL2, KxSHYP2A_Center, KxSHYP2A_C, KxRegisterSurfaceHyperbol2Class},
    {KxCLID_SCYLINDER, KxSCYLA_R, KxSCYLA_Concave, KxRegisterSurfaceCylinderClass},
    {KxCLID_SCYLINDER2, KxSCYL2A_Center, KxSCYL2A_B, KxRegisterSurfaceCylinder2Class},
    {KxCLID_SCONE, KxSCONEA_R, KxSCONEA_A, KxRegisterSurfaceConeClass},
    {KxCLID_SCONE2, KxSCONE2A_Center, KxSCONE2A_C, KxRegisterSurfaceCone2Class},
    {KxCLID_SBACKDROP, KxSBACKDROPA_Distance, KxSBACKDROPA_Distance, KxRegisterSurfaceBackdropClass},
};
constexpr size_t qdrFuzzClassCount = sizeof qdrFuzzClasses / sizeof qdrFuzzClasses[0];

void* qdrFuzzOpen(QdrFuzzStream* st) {
    void* f = KxObjectCreate(qdrFuzzStreamClass, KxTAG_END);
    if (f) *static_cast<QdrFuzzStream**>(KxInstData(qdrFuzzStreamCl, f)) = st;
    return f;
}

bool qdrFuzzRead(const QdrFuzzClass& c, QdrFuzzStream* st, KxAllocator* alloc, std::vector<KxTagItem>* out) {
    void* f = qdrFuzzOpen(st);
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

std::string qdrFuzzWrite(const QdrFuzzClass& c, std::vector<KxTagItem>& tags) {
    QdrFuzzStream st;
    void* f = qdrFuzzOpen(&st);
    for (KxTagItem& t : tags)
        if (t.tag != KxTAG_END)
            kxFuzzCheck(KxSendClassMsgA3(c.clid, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(f),
                                         reinterpret_cast<intptr_t>(tags.data()), &t) != 0,
                        "a tag read back cannot be written");
    KxObjectDelete(f);
    return st.bytes;
}

// Rays of every kind through the surface: an answer is 0 or a hit nearer than the best distance.
void qdrFuzzShoot(void* s, uint32_t clid) {
    std::vector<char> hits[2];
    int32_t size = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxHitSize, &size, KxTAG_END);
    hits[0].assign(size_t(size), 0);
    hits[1].assign(size_t(size), 0);
    int32_t viewSize = 0;
    KxGetClassAttrs(KxCLID_SURFACE, KxSURFA_MaxViewDataSize, &viewSize, KxTAG_END);
    KxRay ray{};
    ray.best = reinterpret_cast<KxRayHit*>(hits[0].data());
    ray.scratch = reinterpret_cast<KxRayHit*>(hits[1].data());
    ray.accept = qdrFuzzAccept;
    KxVECTOR light{0.5, 0.25, -3};
    int64_t tags[] = {KxSURFA_ViewPos, reinterpret_cast<intptr_t>(&light), 0, 0};
    const uint32_t inits[] = {KxSURFM_INITPOSDATA, KxSURFM_INITAXDATA, KxSURFM_INITSHADOWDATA};
    const uint32_t sizes[] = {KxSURFA_PosDataSize, KxSURFA_AxDataSize, KxSURFA_ShadowDataSize};
    std::vector<double> blocks[3];
    for (int32_t i = 0; i < 3; i++) {
        int32_t own = 0;
        KxGetClassAttrs(clid, sizes[i], &own, KxTAG_END);
        kxFuzzCheck(own > 0 && own <= viewSize, "a view data block larger than the running maximum");
        blocks[i].assign(size_t(viewSize) / 8 + 1, 0.0);
        KxSendMsgA3(s, inits[i], 0, reinterpret_cast<intptr_t>(blocks[i].data()), tags);
    }
    const KxVECTOR dirs[] = {{0, 0, 1}, {0.6, 0, 0.8}, {0, -0.8, 0.6}};
    for (uint32_t m = KxSURFM_RAYHIT; m <= KxSURFM_LIGHTHITOPTM; m++) {
        if (clid == KxCLID_SBACKDROP && m == KxSURFM_RAYHITOPTM) continue; // never in a screen grid
        const double* block = m == KxSURFM_AXHITOPT                                    ? blocks[1].data()
                              : m == KxSURFM_LIGHTHITOPT || m == KxSURFM_LIGHTHITOPTM ? blocks[2].data()
                                                                                      : blocks[0].data();
        for (const KxVECTOR& d : dirs) {
            bool fromLight = m == KxSURFM_LIGHTHITOPT || m == KxSURFM_LIGHTHITOPTM;
            ray.origin = fromLight ? light : KxVECTOR{0, 0, 0};
            ray.dir = m == KxSURFM_AXHITOPT ? KxVECTOR{0, 0, 1} : d;
            ray.best->dist = 1e30;
            if (KxSendMsgA3(s, m, reinterpret_cast<intptr_t>(block), 0, &ray))
                kxFuzzCheck(!(ray.scratch->dist >= 1e30), "a hit beyond the best distance");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qdrFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!qdrFuzzApp) abort();
    KxAppSetErrorHandler(qdrFuzzApp, qdrFuzzQuiet, nullptr);
    for (const QdrFuzzClass& c : qdrFuzzClasses)
        if (!c.registration(qdrFuzzApp)) abort();
    qdrFuzzStreamCl = KxClassCreate(KxCLID_ROOT, qdrFuzzStreamClass, qdrFuzzStreamDispatcher, 8, KxRCA_Name,
                                    "qdrfuzzstream", KxTAG_END);
    if (!qdrFuzzStreamCl) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qdrFuzzApp) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size < 1) return 0;
    const QdrFuzzClass& c = qdrFuzzClasses[data[0] % qdrFuzzClassCount];
    QdrFuzzArena arena;
    QdrFuzzStream st;
    st.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<KxTagItem> tags;
    if (!qdrFuzzRead(c, &st, &arena.alloc, &tags)) return 0;
    std::string once = qdrFuzzWrite(c, tags);
    QdrFuzzStream again;
    again.bytes = once;
    std::vector<KxTagItem> tags2;
    kxFuzzCheck(qdrFuzzRead(c, &again, &arena.alloc, &tags2), "our own writing cannot be read");
    kxFuzzCheck(qdrFuzzWrite(c, tags2) == once, "a second round trip changed the stream");
    void* s = KxAltObjectCreateA(c.clid, &arena.alloc, tags.data());
    if (!s) return 0;
    qdrFuzzShoot(s, c.clid); // the object's memory belongs to the arena
    return 0;
}
