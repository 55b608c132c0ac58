// Message senders and the small services kept with them.
#include <atomic>
#include <csetjmp>
#include <ctime>
#include <mutex>

#include "kxclasstable.h"

KX_API int64_t KxSendMsgA3(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!obj || !kxHeader(obj)->dispatcher) return 0;
    return kxHeader(obj)->dispatcher(kxHeader(obj)->cl, obj, method, p1, p2, args);
}

KX_API int64_t KxSendClassMsgA3(uint32_t clid, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxClass* cl = KxClassFind(clid);
    if (!cl) return 0;
    return cl->hdr.dispatcher(cl, cl, method, p1, p2, args);
}

KX_API int64_t KxInheritA3(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!cl || !cl->superDispatcher) return 0;
    return cl->superDispatcher(cl->super, obj, method, p1, p2, args);
}

KX_API int64_t KxSetAttrsA(void* obj, KxTagItem* tags) {
    return KxSendMsgA3(obj, KxRM_SET, 0, 0, tags);
}

KX_API int64_t KxGetAttrsA(void* obj, KxTagItem* tags) {
    return KxSendMsgA3(obj, KxRM_GET, 0, 0, tags);
}

KX_API int64_t KxSetIndexedAttr(void* obj, uint32_t tag, int32_t index, int64_t value) {
    return KxSendMsgA3(obj, KxRM_SETINDEXED, tag, index, KxArgWord(value));
}

KX_API int64_t KxGetIndexedAttr(void* obj, uint32_t tag, int32_t index, void* address) {
    return KxSendMsgA3(obj, KxRM_GETINDEXED, tag, index, address);
}

KX_API int64_t KxObjectIsOfKind(void* obj, uint32_t clid) {
    return KxSendMsgA3(obj, KxRM_ISOFKIND, 0, 0, KxArgWord(clid));
}

KX_API int64_t KxObjectDelete(void* obj) {
    return KxSendMsgA3(obj, KxRM_DELETE, 0, 0, nullptr);
}

KX_API void* KxObjectCreateA(uint32_t clid, KxTagItem* tags) {
    return reinterpret_cast<void*>(KxSendClassMsgA3(clid, KxRM_CREATE, 0, 0, tags));
}

KX_API void* KxAltObjectCreateA2(uint32_t clid, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxClassFind(clid)) {
        KxErrPos("kxaltmem", 23);
        Kx_Error("%s: %d", KxAppStr(KxSTR_ClassNotInstalled), int32_t(clid));
        return nullptr;
    }
    return reinterpret_cast<void*>(KxSendClassMsgA3(clid, KxRM_CREATE, p1, p2, args));
}

KX_API void* KxAltObjectCreateA(uint32_t clid, KxAllocator* alloc, KxTagItem* tags) {
    return KxAltObjectCreateA2(clid, reinterpret_cast<intptr_t>(alloc), 0, tags);
}

KX_API void* KxObjectLoadA(void* obj, KxTagItem* tags) {
    return reinterpret_cast<void*>(
        KxSendClassMsgA3(KxCLID_ROOT, KxRCM_LOADOBJECT, 0, reinterpret_cast<intptr_t>(obj), tags));
}

KX_API void* KxFindTask(const char* name) {
    return reinterpret_cast<void*>(
        KxSendClassMsgA3(KxCLID_TASK, 1001, 0, 0, const_cast<char*>(name)));
}

KX_API uint32_t KxUniqueId(void) {
    static std::atomic<uint32_t> counter{0};
    static std::once_flag seeded;
    std::call_once(seeded, [] { counter.store(uint32_t(uint64_t(time(nullptr)) << 14)); });
    return counter.fetch_add(1) + 1;
}

KX_API uint32_t KxCopyUniqueId(uint32_t id) {
    return id | ((id & ~uint32_t(0x3ff)) + 1024);
}

KX_API void KxLongJmp(void* buffer, int32_t status) {
    longjmp(*static_cast<jmp_buf*>(buffer), status);
}
