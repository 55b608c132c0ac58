// An in-memory stream object for tag-stream tests and the fuzz target: the file messages that the tag
// stream uses, little-endian, over a byte vector. Reads past the end fail.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kx/kxoops.h"

constexpr uint32_t kxMemStreamClid = 990761;

struct KxMemStream {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

inline KxMemStream*& kxMemStreamOf(KxClass* cl, void* obj) {
    return *static_cast<KxMemStream**>(KxInstData(cl, obj));
}

inline bool kxMemPut(KxMemStream* s, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    s->bytes.insert(s->bytes.end(), b, b + n);
    return true;
}

inline bool kxMemGet(KxMemStream* s, void* p, size_t n) {
    if (n > s->bytes.size() - s->pos) return false;
    memcpy(p, s->bytes.data() + s->pos, n);
    s->pos += n;
    return true;
}

inline int64_t kxMemStreamDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    KxMemStream* s = kxMemStreamOf(cl, obj);
    auto word = reinterpret_cast<intptr_t>(args);
    switch (method) {
    case KxFM_WRITELONG: {
        auto v = int32_t(word);
        return kxMemPut(s, &v, 4);
    }
    case KxFM_READLONG: return args && kxMemGet(s, args, 4);
    case KxFM_WRITEWORD: {
        auto v = int16_t(word);
        return kxMemPut(s, &v, 2);
    }
    case KxFM_READWORD: return args && kxMemGet(s, args, 2);
    case KxFM_WRITEBYTE: {
        auto v = uint8_t(word);
        return kxMemPut(s, &v, 1);
    }
    case KxFM_READBYTE: return args && kxMemGet(s, args, 1);
    case KxFM_WRITEFLOAT: return args && kxMemPut(s, args, 8);
    case KxFM_READFLOAT: return args && kxMemGet(s, args, 8);
    case KxFM_WRITE:
    case KxFM_READ: {
        auto* tags = static_cast<KxTagItem*>(args);
        auto* buffer = reinterpret_cast<void*>(KxTagVal(tags, KxFIA_Buffer, 0));
        int64_t size = KxTagVal(tags, KxFIA_Size, 0);
        if (size < 0 || (size > 0 && !buffer)) return 0;
        return method == KxFM_WRITE ? kxMemPut(s, buffer, size_t(size)) : kxMemGet(s, buffer, size_t(size));
    }
    case KxFM_WRITEFILENAME: {
        const char* name = args ? static_cast<const char*>(args) : "";
        size_t len = strlen(name) + 1;
        if (len > INT16_MAX) return 0;
        auto l = int16_t(len);
        return kxMemPut(s, &l, 2) && kxMemPut(s, name, len);
    }
    case KxFM_READFILENAME: {
        auto* out = static_cast<char*>(args);
        int16_t len = 0;
        if (!out || !kxMemGet(s, &len, 2) || len <= 0) return 0;
        std::vector<char> record(static_cast<size_t>(len));
        if (!kxMemGet(s, record.data(), record.size())) return 0;
        size_t n = strnlen(record.data(), record.size());
        if (n > 255) n = 255;
        memcpy(out, record.data(), n);
        out[n] = 0;
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// Registers the stream class (once per application) and makes a stream over the given state.
inline void* kxMemStreamCreate(KxMemStream* state) {
    // Creating an existing class answers it unchanged.
    KxClass* cl = KxClassCreate(KxCLID_ROOT, kxMemStreamClid, kxMemStreamDispatch, 8, KxRCA_Name,
                                "kxmemstream", KxRCA_Generation, 1, KxTAG_END);
    void* obj = cl ? KxObjectCreate(kxMemStreamClid, KxTAG_END) : nullptr;
    if (obj) kxMemStreamOf(cl, obj) = state;
    return obj;
}
