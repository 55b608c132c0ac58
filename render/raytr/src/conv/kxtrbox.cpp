// The trace-box message: allocation, merging of partial answers and mapping to world coordinates.
#include <algorithm>

#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxtrbox.h"

KX_API KxTraceBoxMessage* KxAllocTraceBoxMessage(uint32_t count, double distance) {
    auto* msg = static_cast<KxTraceBoxMessage*>(KxAllocMem(sizeof(KxTraceBoxMessage), 0));
    if (!msg) return nullptr;
    // A count of 0 still gets an (unused) entry so that the array address is valid.
    uint64_t bytes = uint64_t(std::max<uint32_t>(count, 1)) * sizeof(KxTraceBox);
    msg->boxes = static_cast<KxTraceBox*>(KxAllocMem(bytes, 0));
    if (!msg->boxes) {
        KxFreeMem(msg);
        return nullptr;
    }
    msg->count = count;
    msg->distance = distance;
    for (uint32_t i = 0; i < count; i++) msg->boxes[i].valid = 0;
    return msg;
}

KX_API void KxFreeTraceBoxMessage(KxTraceBoxMessage* msg) {
    if (!msg) return;
    KxFreeMem(msg->boxes);
    KxFreeMem(msg);
}

KX_API void KxTraceBoxMerge(KxTraceBoxMessage* dst, const KxTraceBoxMessage* src) {
    if (!dst || !src) return;
    uint32_t n = std::min(dst->count, src->count);
    for (uint32_t i = 0; i < n; i++) {
        const KxTraceBox& s = src->boxes[i];
        KxTraceBox& d = dst->boxes[i];
        if (!s.valid) continue;
        if (!d.valid) {
            d = s;
            continue;
        }
        d.min = {std::min(d.min.x, s.min.x), std::min(d.min.y, s.min.y), std::min(d.min.z, s.min.z)};
        d.max = {std::max(d.max.x, s.max.x), std::max(d.max.y, s.max.y), std::max(d.max.z, s.max.z)};
    }
}

KX_API void KxTraceBoxTransform(KxTraceBoxMessage* msg, const KxMATRIX* m) {
    if (!msg || !m) return;
    for (uint32_t i = 0; i < msg->count; i++) {
        KxTraceBox& b = msg->boxes[i];
        if (!b.valid) continue;
        KxVECTOR lo{}, hi{};
        for (int c = 0; c < 8; c++) {
            KxVECTOR p{(c & 1) ? b.max.x : b.min.x, (c & 2) ? b.max.y : b.min.y, (c & 4) ? b.max.z : b.min.z};
            KxMxFTransform(&p, m);
            if (c == 0) {
                lo = hi = p;
                continue;
            }
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        b.min = lo;
        b.max = hi;
    }
}
