// Fuzz target of the surface base classes' tag readers (see cmake/KxFuzz.cmake): the first byte picks the
// class (even: raytrace surface 406, odd: render geometry item 438), the rest is a render scene tag stream
// of tag ids and values. A stream read in full is written again and read back to the same bytes, and a
// surface created from it holds no more mask points than the stream gave.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kxfuzz.h"
#include "kx/kxoops.h"
#include "kx/kxsurf.h"

namespace {

constexpr uint32_t surfFuzzStreamClass = 900630;

struct SurfFuzzStream {
    std::string bytes;
    size_t pos = 0;
};

int64_t surfFuzzStreamDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* st = *static_cast<SurfFuzzStream**>(KxInstData(cl, obj));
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
    auto word = reinterpret_cast<intptr_t>(args);
    switch (method) {
    case KxFM_WRITELONG: {
        auto v = int32_t(word);
        return put(&v, 4);
    }
    case KxFM_WRITEWORD: {
        auto v = int16_t(word);
        return put(&v, 2);
    }
    case KxFM_WRITEBYTE: {
        auto v = int8_t(word);
        return put(&v, 1);
    }
    case KxFM_WRITEFLOAT: return args ? put(args, 8) : 0;
    case KxFM_READLONG: return get(args, 4);
    case KxFM_READWORD: return get(args, 2);
    case KxFM_READBYTE: return get(args, 1);
    case KxFM_READFLOAT: return get(args, 8);
    case KxFM_WRITE:
    case KxFM_READ: {
        auto* tags = static_cast<KxTagItem*>(args);
        auto* buf = reinterpret_cast<char*>(KxTagVal(tags, KxFIA_Buffer, 0));
        auto size = KxTagVal(tags, KxFIA_Size, 0);
        if (!buf || size < 0) return 0;
        return method == KxFM_WRITE ? put(buf, size_t(size)) : get(buf, size_t(size));
    }
    case KxFM_FWRITE:
    case KxFM_FREAD: {
        if (p1 < 0 || p2 < 0 || !args) return 0;
        size_t n = size_t(p1) * size_t(p2);
        return (method == KxFM_FWRITE ? put(args, n) : get(args, n)) ? p2 : 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// Every block lives until the input is done, as with a render's allocator.
struct SurfFuzzArena {
    KxAllocator alloc{};
    std::vector<void*> blocks;
    SurfFuzzArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t flags, KxAllocator*) -> void* {
            auto* a = static_cast<SurfFuzzArena*>(user);
            void* b = std::calloc(1, size ? size : 1);
            if (b) a->blocks.push_back(b);
            return b;
        };
        alloc.userData = this;
    }
    ~SurfFuzzArena() {
        for (void* b : blocks) std::free(b);
    }
};

void surfFuzzQuiet(const char*, int32_t, const char*, void*) {}

KxApp* surfFuzzApp = nullptr;
KxClass* surfFuzzStreamCl = nullptr;

void* surfFuzzOpen(SurfFuzzStream* st) {
    void* f = KxObjectCreate(surfFuzzStreamClass, KxTAG_END);
    if (f) *static_cast<SurfFuzzStream**>(KxInstData(surfFuzzStreamCl, f)) = st;
    return f;
}

// Reads tags to the end of the stream; false at the first failing read.
bool surfFuzzRead(uint32_t clid, SurfFuzzStream* st, KxAllocator* alloc, std::vector<KxTagItem>* out) {
    void* f = surfFuzzOpen(st);
    if (!f) return false;
    bool ok = true;
    while (ok && st->pos < st->bytes.size()) {
        int32_t id = 0;
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &id)) {
            ok = false;
            break;
        }
        // Only the tags these two classes own; others belong to the superclasses' own targets.
        bool own = (uint32_t(id) >= 406500 && uint32_t(id) <= 406536) || uint32_t(id) == KxFRSURFA_PointChannels;
        if (!own) {
            ok = false;
            break;
        }
        KxTagItem item{uint32_t(id), 0, 0};
        ok = KxSendClassMsgA3(clid, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(f), reinterpret_cast<intptr_t>(alloc),
                              &item) != 0;
        if (ok) out->push_back(item);
    }
    out->push_back({KxTAG_END, 0, 0});
    KxObjectDelete(f);
    return ok;
}

std::string surfFuzzWrite(uint32_t clid, std::vector<KxTagItem>& tags) {
    SurfFuzzStream st;
    void* f = surfFuzzOpen(&st);
    for (KxTagItem& t : tags)
        if (t.tag != KxTAG_END)
            kxFuzzCheck(KxSendClassMsgA3(clid, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(f),
                                         reinterpret_cast<intptr_t>(tags.data()), &t) != 0,
                        "a tag read back cannot be written");
    KxObjectDelete(f);
    return st.bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    surfFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!surfFuzzApp) abort();
    KxAppSetErrorHandler(surfFuzzApp, surfFuzzQuiet, nullptr);
    if (!KxRegisterSurfClass(surfFuzzApp)) abort();
    surfFuzzStreamCl = KxClassCreate(KxCLID_ROOT, surfFuzzStreamClass, surfFuzzStreamDispatcher, 8, KxRCA_Name,
                                     "surffuzzstream", KxTAG_END);
    if (!surfFuzzStreamCl) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!surfFuzzApp) LLVMFuzzerInitialize(nullptr, nullptr);
    if (size < 1) return 0;
    uint32_t clid = (data[0] & 1) ? KxCLID_FRSURFACE : KxCLID_SURFACE;
    SurfFuzzArena arena;
    SurfFuzzStream st;
    st.bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<KxTagItem> tags;
    if (!surfFuzzRead(clid, &st, &arena.alloc, &tags)) return 0;
    // Write what was read, read it back, write again: the same bytes.
    std::string once = surfFuzzWrite(clid, tags);
    SurfFuzzStream again;
    again.bytes = once;
    std::vector<KxTagItem> tags2;
    kxFuzzCheck(surfFuzzRead(clid, &again, &arena.alloc, &tags2), "our own writing cannot be read");
    kxFuzzCheck(surfFuzzWrite(clid, tags2) == once, "a second round trip changed the stream");
    if (clid == KxCLID_SURFACE) {
        void* s = KxAltObjectCreateA(KxCLID_SURFACE, &arena.alloc, tags.data());
        int32_t count = 0;
        if (s) KxGetAttrs(s, KxSURFA_MaskPoints, &count, KxTAG_END);
        kxFuzzCheck(count <= 8 || count <= KxTagVal(tags.data(), KxSURFA_MaskPoints, 0), "mask count grew");
    }
    return 0;
}
