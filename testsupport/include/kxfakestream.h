// A file object for stream tests: keeps typed items (word, long, float, string) in memory, checks
// that each read asks for the kind that was written, and can be told to fail after n items.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kx/kxids.h"
#include "kx/kxoops.h"

struct FakeStreamItem {
    char kind; // 'W' word, 'L' long, 'F' float, 'S' string, 'B' bytes (KxFM_WRITE)
    int64_t i;
    double f;
    std::string s;
};

struct FakeStreamState {
    std::vector<FakeStreamItem> items;
    size_t readPos = 0;
    int32_t failAfter = -1; // -1: never
    int32_t calls = 0;

    void Word(int64_t v) { items.push_back({'W', int16_t(v), 0, {}}); }
    void Long(int64_t v) { items.push_back({'L', int32_t(v), 0, {}}); }
    void Float(double v) { items.push_back({'F', 0, v, {}}); }
    void Str(std::string v) { items.push_back({'S', 0, 0, std::move(v)}); }
    void Bytes(std::string v) { items.push_back({'B', 0, 0, std::move(v)}); }
    // The head the root class writes in front of an object: class id, the class chain with versions
    // (ending with the root, id 0), then the name.
    void Head(std::vector<std::pair<int32_t, int32_t>> chain, std::string name = "") {
        Long(chain.empty() ? 0 : chain[0].first);
        for (auto& [id, version] : chain) {
            Long(id);
            Word(version);
        }
        Bytes(name + std::string(1, '\0'));
    }
};

constexpr uint32_t kFakeStreamClass = 900990;

inline int64_t fakeStreamDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    switch (method) {
    case KxFM_WRITEWORD:
    case KxFM_WRITELONG:
    case KxFM_WRITEFLOAT:
    case KxFM_WRITE:
    case KxFM_WRITESTR:
    case KxFM_READWORD:
    case KxFM_READLONG:
    case KxFM_READFLOAT:
    case KxFM_READSTR: break;
    // Other messages (also deletion after the state is gone) never touch the state.
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    auto* f = *static_cast<FakeStreamState**>(KxInstData(cl, obj));
    bool refused = f->failAfter >= 0 && f->calls >= f->failAfter;
    auto value = reinterpret_cast<intptr_t>(args);
    auto next = [&](char kind) -> const FakeStreamItem* {
        if (refused || f->readPos >= f->items.size()) return nullptr;
        char found = f->items[f->readPos].kind;
        if (found != kind && !(kind == 'S' && found == 'B')) return nullptr;
        f->calls++;
        return &f->items[f->readPos++];
    };
    switch (method) {
    case KxFM_WRITEWORD:
        if (refused) return 0;
        f->calls++;
        f->Word(value);
        return 1;
    case KxFM_WRITELONG:
        if (refused) return 0;
        f->calls++;
        f->Long(value);
        return 1;
    case KxFM_WRITEFLOAT:
        if (refused || !args) return 0;
        f->calls++;
        f->Float(*static_cast<double*>(args));
        return 1;
    case KxFM_WRITE: {
        auto* tags = static_cast<KxTagItem*>(args);
        auto* buf = reinterpret_cast<const char*>(KxTagVal(tags, KxFIA_Buffer, 0));
        auto size = KxTagVal(tags, KxFIA_Size, 0);
        if (refused || !buf || size < 0) return 0;
        f->calls++;
        f->Bytes(std::string(buf, size_t(size)));
        return 1;
    }
    case KxFM_WRITESTR:
        if (refused) return 0;
        f->calls++;
        f->Str(args ? static_cast<const char*>(args) : "");
        return 1;
    case KxFM_READWORD: {
        const FakeStreamItem* it = next('W');
        if (!it) return 0;
        *static_cast<int16_t*>(args) = int16_t(it->i);
        return 1;
    }
    case KxFM_READLONG: {
        const FakeStreamItem* it = next('L');
        if (!it) return 0;
        *static_cast<int32_t*>(args) = int32_t(it->i);
        return 1;
    }
    case KxFM_READFLOAT: {
        const FakeStreamItem* it = next('F');
        if (!it) return 0;
        *static_cast<double*>(args) = it->f;
        return 1;
    }
    case KxFM_READSTR: {
        auto* tags = static_cast<KxTagItem*>(args);
        auto* buf = reinterpret_cast<char*>(KxTagVal(tags, KxFIA_Buffer, 0));
        auto size = int32_t(KxTagVal(tags, KxFIA_Size, 1024));
        const FakeStreamItem* it = next('S');
        if (!it || !buf || size <= 0) return 0;
        std::string text = it->s.substr(0, it->s.find('\0'));
        size_t n = std::min(text.size(), size_t(size - 1));
        memcpy(buf, text.data(), n);
        buf[n] = 0;
        return int64_t(n + 1);
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// Makes the stream class when missing and an object of it bound to state.
inline void* FakeStreamCreate(FakeStreamState* state) {
    // Answers the class when it exists already.
    if (!KxClassCreate(KxCLID_ROOT, kFakeStreamClass, fakeStreamDispatch, 8, KxRCA_Name, "fakestream",
                       KxRCA_Generation, 1, KxTAG_END))
        return nullptr;
    void* obj = KxObjectCreate(kFakeStreamClass, KxTAG_END);
    if (obj) *static_cast<FakeStreamState**>(KxInstData(KxClassFind(kFakeStreamClass), obj)) = state;
    return obj;
}

// A version table as object streams hand it to readers: (class id + 1, version) pairs, ended by 0.
struct FakeStreamVersion {
    int32_t clidPlus1;
    int64_t version;
};
