// Shared parts of the surface tag-stream fuzz targets: an in-memory stream object speaking the typed file
// messages, an arena allocator, and reading and writing the tags of one class through that stream.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxoops.h"
#include "kx/kxsurf.h"
#include "kxfuzz.h"

namespace surftagfuzz {

struct Stream {
    std::string bytes;
    size_t pos = 0;
};

inline int64_t streamDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    auto* st = *static_cast<Stream**>(KxInstData(cl, obj));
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
    case KxFM_WRITE:
    case KxFM_READ: { // strings
        auto* tags = static_cast<KxTagItem*>(args);
        auto* buf = reinterpret_cast<char*>(KxTagVal(tags, KxFIA_Buffer, 0));
        auto size = KxTagVal(tags, KxFIA_Size, 0);
        if (!buf || size < 0) return 0;
        return method == KxFM_WRITE ? put(buf, size_t(size)) : get(buf, size_t(size));
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// Every block lives until the input is done, as with a render's allocator.
struct Arena {
    KxAllocator alloc{};
    std::vector<void*> blocks;
    Arena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t, KxAllocator*) -> void* {
            auto* a = static_cast<Arena*>(user);
            void* b = std::calloc(1, size ? size : 1);
            if (b) a->blocks.push_back(b);
            return b;
        };
        alloc.userData = this;
    }
    ~Arena() {
        for (void* b : blocks)
            std::free(b);
    }
};

inline void quiet(const char*, int32_t, const char*, void*) {}

inline intptr_t accept(void* surface, void*, KxRay*) {
    return reinterpret_cast<intptr_t>(surface);
}

struct StreamClass {
    uint32_t clid = 0;
    KxClass* cl = nullptr;
};

inline StreamClass& streamClass() {
    static StreamClass s;
    return s;
}

// Registers the stream class under the given id; false on failure.
inline bool registerStream(uint32_t clid) {
    StreamClass& s = streamClass();
    s.clid = clid;
    s.cl = KxClassCreate(KxCLID_ROOT, clid, streamDispatcher, 8, KxRCA_Name, "fuzz tag stream", KxTAG_END);
    return s.cl != nullptr;
}

inline void* open(Stream* st) {
    void* f = KxObjectCreate(streamClass().clid, KxTAG_END);
    if (f) *static_cast<Stream**>(KxInstData(streamClass().cl, f)) = st;
    return f;
}

// A class's own tags: [first, last].
struct TagRange {
    uint32_t clid;
    uint32_t first, last;
};

inline bool read(const TagRange& c, Stream* st, KxAllocator* alloc, std::vector<KxTagItem>* out) {
    void* f = open(st);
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

inline std::string write(const TagRange& c, std::vector<KxTagItem>& tags) {
    Stream st;
    void* f = open(&st);
    for (KxTagItem& t : tags)
        if (t.tag != KxTAG_END)
            kxFuzzCheck(KxSendClassMsgA3(c.clid, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(f),
                                         reinterpret_cast<intptr_t>(tags.data()), &t) != 0,
                        "a tag read back cannot be written");
    KxObjectDelete(f);
    return st.bytes;
}

} // namespace surftagfuzz
