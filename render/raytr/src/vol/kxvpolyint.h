// Parts the polygon volumes share: the corners creation may use, the private 2D line sub-object made,
// copied and deleted with the volume's allocator, and the network form of the corner and count tags.
#pragma once

#include "../light/kxlightint.h" // point arrays read from a tag stream and their lengths
#include "kxvolint.h"

// Corner counts above this are refused: no polygon volume needs them.
constexpr int64_t kxVolMaxCorners = int64_t(1) << 22;

// The corners of a creation list and how many of them creation may use: the Count tag (32 bits), limited
// to the points a tag stream gave for the array. 0 when the corners are missing or the count is not
// positive; -1 (reported) for a count beyond kxVolMaxCorners or corners given twice.
inline int64_t kxVolCorners(const char* name, KxTagItem* tags, uint32_t pointsTag, uint32_t countTag,
                            const KxVECTOR** points) {
    *points = nullptr;
    KxTagItem* item = tags ? KxTagFind(pointsTag, tags) : nullptr;
    if (!item || !item->value) return 0;
    if (kxTagGivenTwice(tags, pointsTag)) KX_FAIL(name, __LINE__, -1, "%s: corners given twice", name);
    int64_t count = int32_t(KxTagVal(tags, countTag, 0));
    if (count <= 0) return 0;
    if (count > kxVolMaxCorners)
        KX_FAIL(name, __LINE__, -1, "%s: %lld corners are too many", name, (long long)count);
    *points = reinterpret_cast<const KxVECTOR*>(item->value);
    return kxLightPointLimit(*points, count);
}

// Corner and count tags over the network; answers -1 for a tag that is neither.
inline int64_t kxVolCornerTag(uint32_t method, int64_t p1, int64_t p2, KxTagItem* item, uint32_t pointsTag,
                              uint32_t countTag) {
    bool write = method == KxFRBOCM_WRITETAG;
    if (item->tag == pointsTag) {
        if (!write) return kxLightReadPoints(p1, p2, item);
        auto* list = reinterpret_cast<KxTagItem*>(p2);
        int64_t count = list ? int32_t(KxTagVal(list, countTag, 0)) : 0;
        if (count < 0 || !item->value || kxTagGivenTwice(list, pointsTag)) count = 0;
        if (count > kxVolMaxCorners) count = kxVolMaxCorners;
        count = kxLightPointLimit(reinterpret_cast<const void*>(item->value), count);
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITEVECTORARRAYTAG, p1, count, item);
    }
    if (item->tag == countTag) {
        if (write) return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, KxFRBOCM_WRITELONGTAG, p1, 0, item);
        return KxReadLong(reinterpret_cast<void*>(p1), &item->value);
    }
    return -1;
}

// A copy of a volume with its own copy of the sub-object at *sub (the copy's field); null, with the new
// volume deleted, when the sub-object cannot be copied.
inline void* kxVolCopyWithSub(void* copy, void** sub, int64_t allocator) {
    void* own = *sub ? reinterpret_cast<void*>(KxSendMsgA3(*sub, KxRM_COPY, allocator, 0, nullptr)) : nullptr;
    bool failed = *sub && !own;
    *sub = own;
    if (!failed) return copy;
    kxVolDeleteWith(copy, allocator);
    return nullptr;
}
