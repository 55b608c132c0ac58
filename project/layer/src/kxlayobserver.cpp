// Observer and ignored tags of the material and image layers.
#include <cstring>

#include "kx/kxoops.h"
#include "kxlayobserver.h"

namespace {
constexpr int32_t observerStep = 20;
constexpr int64_t observerMaxIds = 1 << 20;

bool observerIgnored(const KxLayIgnoreTable* t, uint32_t tag) {
    for (int32_t i = 0; i < t->count; i++)
        if (t->ids[i] == tag) return true;
    return false;
}
} // namespace

bool KxLayObserverTake(KxLayObserver* o, const KxTagItem* item, uint32_t objTag, uint32_t mthTag) {
    if (item->tag == objTag) {
        o->object = reinterpret_cast<void*>(item->value);
        return true;
    }
    if (item->tag == mthTag) {
        o->method = int32_t(item->value);
        return true;
    }
    return false;
}

int64_t KxLayMemberChanged(KxClass* cl, void* obj, const KxLayObserver* o, const KxLayIgnoreTable* t,
                           int64_t p1, int64_t p2, KxMsgArgs args) {
    if (o->object) {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (t->count && observerIgnored(t, item->tag)) continue;
            KxSendMsgA3(o->object, uint32_t(o->method), p1, p2, args);
            break;
        }
    }
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    return 1;
}

int64_t KxLayIgnoreAdd(KxLayIgnoreTable* t, int64_t n, const uint32_t* ids) {
    if (n < 0 || n > observerMaxIds || (n && !ids))
        KX_FAIL("kxlayer", __LINE__, 0, "kxlayer: %lld ignored tags cannot be added",
                static_cast<long long>(n));
    if (t->count + n > t->capacity) {
        int64_t capacity = (t->count + n + observerStep - 1) / observerStep * observerStep;
        auto* grown = static_cast<uint32_t*>(KxAllocMem(uint64_t(capacity) * sizeof(uint32_t), KxMEMF_CLEAR));
        if (!grown) {
            KxLayIgnoreFree(t);
            return 1;
        }
        if (t->count) memcpy(grown, t->ids, size_t(t->count) * sizeof(uint32_t));
        if (t->ids) KxFreeMem(t->ids);
        t->ids = grown;
        t->capacity = int32_t(capacity);
    }
    for (int64_t i = 0; i < n; i++)
        t->ids[t->count++] = ids[i];
    return 1;
}

void KxLayIgnoreFree(KxLayIgnoreTable* t) {
    if (t->ids) KxFreeMem(t->ids);
    *t = KxLayIgnoreTable{};
}
