// kxcquads: the quad set; one camera-facing quad surface per element, with its channel mappings.
#include "kxcsetint.h"

namespace {

KxClass* cquadsClass = nullptr;

int64_t cquadsCreate(int64_t renderer, KxTagItem* tags) {
    int64_t known = 0, knownSizes = 0;
    auto* centres = static_cast<const KxVECTOR*>(kxCSetFind(tags, KxCQUADA_Centers, &known));
    auto* sizes = static_cast<const double*>(kxCSetFind(tags, KxCQUADA_Sizes, &knownSizes));
    int64_t count = KxTagVal(tags, KxCQUADA_Count, 0);
    auto* pc = reinterpret_cast<const KxPointChannelDesc*>(KxTagVal(tags, KxFRSURFA_PointChannels, 0));
    if (count <= 0 || !centres) return 1;
    // Arrays read from a stream bound the count.
    if ((known >= 0 && count > known) || (sizes && knownSizes >= 0 && count > knownSizes))
        KX_FAIL("kxcquads", 20, 0, "kxcquads: %lld quads, but the arrays hold fewer",
                static_cast<long long>(count));
    if (!kxCSetChannelsCover(pc, count, 1))
        KX_FAIL("kxcquads", 21, 0, "kxcquads: the point channels do not hold a value per quad");
    double size = 0.01;
    if (auto* given = reinterpret_cast<const double*>(KxTagVal(tags, KxCQUADA_Size, 0))) size = *given;
    KxConvRun r;
    r.ren = reinterpret_cast<void*>(renderer);
    for (int64_t i = 0; i < count; i++) {
        double each = sizes ? sizes[i] : size;
        if (!kxConvBegin(r, KxFRM_BEGINSURFACE, KxCLID_SQUAD, KxSQUADA_Center, &centres[i], KxSQUADA_Size,
                         &each, KxTAG_END) ||
            !kxCSetMappings(r, pc, i, 1) || !kxConvEnd(r))
            break;
    }
    return kxConvFinish(r);
}

int64_t cquadsTag(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    bool write = method == KxFRBOCM_WRITETAG;
    int64_t count = write && p2 ? KxTagVal(reinterpret_cast<KxTagItem*>(p2), KxCQUADA_Count, 0) : 0;
    uint32_t tag = item ? item->tag : 0;
    if (write && (tag == KxCQUADA_Centers + kxCSetReadOffset || tag == KxCQUADA_Sizes + kxCSetReadOffset))
        return kxCSetWriteArray(p1, item, count, tag == KxCQUADA_Centers + kxCSetReadOffset);
    switch (tag) {
    case KxCQUADA_Centers:
        return write ? kxCSetWriteArray(p1, item, count, true) : kxCSetReadArray(p1, p2, item, 3);
    case KxCQUADA_Sizes:
        if (!write) return kxCSetReadArray(p1, p2, item, 1);
        if (!item->value) return 1; // no per-quad sizes: nothing written
        return kxCSetWriteArray(p1, item, count, false);
    case KxCQUADA_Count: return kxConvLongTag(method, p1, item);
    case KxCQUADA_Size:
        return KxSendClassMsgA3(KxCLID_FRBASEOBJECT, write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG,
                                p1, write ? 0 : p2, item);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int64_t cquadsDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE:
        if (!kxConvIsClass(cl, obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
        return cquadsCreate(p1, static_cast<KxTagItem*>(args));
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return cquadsTag(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cquadsClass) cquadsClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterCQuadsClass(KxApp* app) {
    if (cquadsClass && KxClassFind(KxCLID_CQUADS) == cquadsClass) return 1;
    if (!KxRegisterFrBaseObjectClass(app) || !KxRegisterSurfaceQuadClass(app) ||
        !KxRegisterFrMapChannelClass(app))
        return 0;
    KxClass* cl = kxCSetClass(KxCLID_CQUADS, "kxcquads", cquadsDispatcher);
    if (!cl) KX_FAIL("kxcquads", __LINE__, 0, "kxcquads: cannot create class %u", KxCLID_CQUADS);
    cquadsClass = cl;
    return 1;
}
