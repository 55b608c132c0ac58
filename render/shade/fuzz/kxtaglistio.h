// Tag lists of render objects over a stream, framed as the render network frames them: each tag with the
// class's WRITETAG and a long 0 at the end; reading grows the tag array and reads values with READTAG.
// A small scene format on top: per object its class id, the 1-based index of its parent (0: the
// material), then its tag list; a class id of 0 ends the scene.
#pragma once

#include <cstdlib>
#include <vector>

#include "kx/kxoops.h"
#include "kx/kxshade.h"

// Keeps every block a read allocates, so that a failed read leaks nothing.
struct KxArena {
    std::vector<void*> blocks;
    KxAllocator alloc{};
    KxArena() {
        alloc.alloc = [](void* user, uint64_t size, int32_t flags, KxAllocator*) -> void* {
            void* p = size <= (uint64_t(1) << 28) ? calloc(1, size ? size : 1) : nullptr;
            if (p) static_cast<KxArena*>(user)->blocks.push_back(p);
            return p;
        };
        alloc.free = nullptr;
        alloc.userData = this;
    }
    ~KxArena() {
        for (void* p : blocks)
            free(p);
    }
    KxArena(const KxArena&) = delete;
    KxArena& operator=(const KxArena&) = delete;
};

inline int32_t kxWriteTagList(void* file, uint32_t clid, KxTagItem* tags) {
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (!KxSendClassMsgA3(clid, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(file),
                              reinterpret_cast<intptr_t>(tags), item))
            return 0;
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(0)) ? 1 : 0;
}

// Reads one list into out (ended by a KxTAG_END item); 0 on any failure.
inline int32_t kxReadTagList(void* file, uint32_t clid, KxArena* arena, std::vector<KxTagItem>* out) {
    out->clear();
    for (;;) {
        int64_t tag = 0;
        if (!KxReadLong(file, &tag)) return 0;
        if (tag == 0) break;
        if (out->size() >= 4096) return 0;
        if (out->capacity() == out->size()) out->reserve(out->size() + 256);
        KxTagItem item{uint32_t(tag), 0, 0};
        if (!KxSendClassMsgA3(clid, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(file),
                              reinterpret_cast<intptr_t>(&arena->alloc), &item))
            return 0;
        out->push_back(item);
    }
    out->push_back({KxTAG_END, 0, 0});
    return 1;
}

inline bool kxSceneClassAllowed(uint32_t clid) {
    switch (clid) {
    case KxCLID_RMPLEVEL:
    case KxCLID_RMPCON:
    case KxCLID_RMPVEC:
    case KxCLID_RMPLINEAR:
    case KxCLID_RMPCOPY:
    case KxCLID_RMPDIFFUSE:
    case KxCLID_RMPOPERATION:
    case KxCLID_RMPIF:
    case KxCLID_RMPELSE:
    case KxCLID_RMPDERIVE:
    case KxCLID_RMPSPECULAR:
    case KxCLID_RMPNOISE:
    case KxCLID_RMPWAVE:
    case KxCLID_RMPRAYTRACER:
    case KxCLID_RMPEVALMAPCOORDS:
    case KxCLID_RMPRANDOM: return true;
    default: return false;
    }
}

// Builds a material and its nodes from a scene stream; null on any failure (nothing is left behind).
inline void* kxReadScene(void* file, KxArena* arena) {
    std::vector<KxTagItem> tags;
    int64_t clid = 0, parent = 0;
    if (!KxReadLong(file, &clid) || clid != KxCLID_FRMAT || !KxReadLong(file, &parent)) return nullptr;
    if (!kxReadTagList(file, KxCLID_FRMAT, arena, &tags)) return nullptr;
    void* material = KxObjectCreateA(KxCLID_FRMAT, tags.data());
    if (!material) return nullptr;
    std::vector<void*> objects;
    for (;;) {
        if (!KxReadLong(file, &clid)) break;
        if (clid == 0) return material;
        if (!kxSceneClassAllowed(uint32_t(clid)) || !KxReadLong(file, &parent) || parent < 0 ||
            parent > int64_t(objects.size()))
            break;
        void* into = parent == 0 ? material : objects[size_t(parent - 1)];
        if (parent && !KxObjectIsOfKind(into, KxCLID_RMPLEVEL)) break;
        if (!kxReadTagList(file, uint32_t(clid), arena, &tags)) break;
        void* node = KxObjectCreateA(uint32_t(clid), tags.data());
        if (!node) break;
        if (!KxSendMsgA3(into, KxFRLOM_INSERT, 0, 0, node)) {
            KxObjectDelete(node);
            break;
        }
        objects.push_back(node);
    }
    KxObjectDelete(material);
    return nullptr;
}

inline int32_t kxWriteSceneObject(void* file, uint32_t clid, int32_t parent, KxTagItem* tags) {
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(clid))) &&
           KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(parent)) && kxWriteTagList(file, clid, tags);
}
