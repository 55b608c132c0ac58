// kxprim render identifiers: one per living object, handed out when it is made and taken back when
// it is deleted, so that two objects alive together never share one.
#include <mutex>
#include <vector>

#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxprimids.h"
#include "kxprimint.h"

namespace {
std::mutex renderIdLock;
std::vector<uint32_t> renderIdFree;
uint32_t renderIdNext = 1;
} // namespace

uint32_t KxPrimAllocRenderId() {
    std::lock_guard<std::mutex> hold(renderIdLock);
    if (!renderIdFree.empty()) {
        uint32_t id = renderIdFree.back();
        renderIdFree.pop_back();
        return id;
    }
    if (renderIdNext == 0) return 0; // every id is in use
    return renderIdNext++;
}

void KxPrimFreeRenderId(uint32_t id) {
    if (!id) return;
    std::lock_guard<std::mutex> hold(renderIdLock);
    try {
        renderIdFree.push_back(id);
    } catch (...) { // the id is lost, never given twice
    }
}

int64_t KxPrimRenderId(void* obj) {
    int64_t value[2] = {};
    KxGetAttrs(obj, KxPRIMA_RenderId, value, KxTAG_END);
    return int64_t(uint32_t(value[0]));
}
