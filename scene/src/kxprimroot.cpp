// kxprim requests that climb the tree to the scene root: inserting and removing objects, extended
// material evaluation and progress. The root hands them to the handler objects it holds.
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kx/kxtubeids.h"
#include "kxprimint.h"

namespace {

// Methods of the progress object.
constexpr uint32_t rootProgressTo = 247000;
constexpr uint32_t rootProgressBegin = 247001;
constexpr uint32_t rootProgressEnd = 247002;
constexpr uint32_t rootProgressText = 247500;

struct RootClassState {
    uint32_t matEvalExtBeginMth = 0;
    uint32_t matEvalExtEndMth = 0;
};
RootClassState rootState;

void* rootHandler(void* obj, uint32_t tag) {
    void* h = nullptr;
    KxGetAttrs(obj, tag, &h, KxTAG_END);
    return h;
}

uint32_t rootMethod(void* obj, uint32_t tag) {
    int32_t m = 0;
    KxGetAttrs(obj, tag, &m, KxTAG_END);
    return uint32_t(m);
}

int64_t rootAct(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxPRIMM_INSERT:
    case KxPRIMM_REMOVE: {
        void* target = rootHandler(obj, KxPRIMA_InsertRemoveOwner);
        bool insert = method == KxPRIMM_INSERT;
        uint32_t m = rootMethod(obj, insert ? KxPRIMA_InsertMth : KxPRIMA_RemoveMth);
        if (!target || !m) return 0;
        return insert ? KxSendMsgA3(target, m, p1, 1, args) : KxSendMsgA3(target, m, 0, 0, args);
    }
    case KxPRIMM_BEGINMATEVALEXT: {
        void* host = rootHandler(obj, KxPRIMA_LayerHost);
        if (!host || !rootState.matEvalExtBeginMth) return 0;
        return KxSendMsgA3(host, rootState.matEvalExtBeginMth, p1 ? p1 : reinterpret_cast<intptr_t>(obj), p2,
                           args);
    }
    case KxPRIMM_ENDMATEVALEXT: {
        void* host = rootHandler(obj, KxPRIMA_LayerHost);
        if (host && rootState.matEvalExtEndMth) KxSendMsgA3(host, rootState.matEvalExtEndMth, 0, 0, args);
        return 1;
    }
    case KxPRIMM_PROGRESSBEGIN:
    case KxPRIMM_PROGRESSTO:
    case KxPRIMM_PROGRESSEND: {
        void* progress = rootHandler(obj, KxPRIMA_ProgressObject);
        if (!progress) return method == KxPRIMM_PROGRESSTO ? 0 : 1;
        if (method == KxPRIMM_PROGRESSTO) return KxSendMsgA3(progress, rootProgressTo, 0, 0, args);
        if (method == KxPRIMM_PROGRESSBEGIN) {
            if (p1) KxSetAttrs(progress, rootProgressText, p1, KxTAG_END);
            KxSendMsgA3(progress, rootProgressBegin, 0, 0, args);
        } else {
            KxSendMsgA3(progress, rootProgressTo, 0, 0, nullptr);
            KxSendMsgA3(progress, rootProgressEnd, 0, 0, args);
        }
        return 1;
    }
    default: return 0;
    }
}

} // namespace

bool KxPrimRootSetClassAttr(const KxTagItem* item) {
    switch (item->tag) {
    case KxPRIMA_MatEvalExtBeginMth: rootState.matEvalExtBeginMth = uint32_t(item->value); return true;
    case KxPRIMA_MatEvalExtEndMth: rootState.matEvalExtEndMth = uint32_t(item->value); return true;
    default: return false;
    }
}

int64_t KxPrimRootMessage(void* obj, KxPrimData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled) {
    *handled = true;
    switch (method) {
    // p2 passed on as 0
    case KxPRIMM_INSERT:
    case KxPRIMM_PROGRESSBEGIN:
        if (d->parent) return KxSendMsgA3(d->parent, method, p1, 0, args);
        break;
    // p1 and p2 passed on as 0
    case KxPRIMM_REMOVE:
    case KxPRIMM_ENDMATEVALEXT:
    case KxPRIMM_PROGRESSTO:
    case KxPRIMM_PROGRESSEND:
        if (d->parent) return KxSendMsgA3(d->parent, method, 0, 0, args);
        break;
    case KxPRIMM_BEGINMATEVALEXT:
        if (d->parent)
            return KxSendMsgA3(d->parent, method, p1 ? p1 : reinterpret_cast<intptr_t>(obj), p2, args);
        break;
    default: *handled = false; return 0;
    }
    return rootAct(obj, method, p1, p2, args);
}
