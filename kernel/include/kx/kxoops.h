// Function interface of the object runtime kernel.
#pragma once

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <type_traits>

#include "kx/kxids.h"
#include "kx/kxtypes.h"

struct KxApp;

// ---- memory ----
KX_API void* KxAllocMem(uint64_t size, int32_t flags);
KX_API void* KxAllocSilent(uint64_t size, int32_t flags);
KX_API void* KxReAllocMem(void* block, uint64_t oldSize, uint64_t newSize, int32_t flags);
KX_API void KxFreeMem(void* block);

// ---- strings ----
KX_API char* KxStrAlloc(uint64_t length);
KX_API char* KxStrDup(const char* s);
KX_API void KxStrFree(char* s);
KX_API int32_t KxStrCpy(char* dst, const char* src, int32_t size);
KX_API char* KxStrCat(char* dst, const char* src, int32_t size);
KX_API int32_t KxStrCaseCmp(const char* a, const char* b);
KX_API int32_t KxStrNCaseCmp(const char* a, const char* b, uint64_t n);
KX_API int32_t KxStrRemoveCharsOfKind(char* s, int32_t ch);
KX_API int32_t KxStringMatch(const char* text, const char* pattern);
KX_API int32_t KxStringMatchIgnoreCase(const char* text, const char* pattern);
KX_API int32_t KxStrNext(char* out, char** cursor, int32_t ch);
KX_API int32_t KxGetNextPath(char* out, char** cursor);
KX_API void KxSwap(uint8_t* bytes, int32_t count);

// ---- lists (nodes are KxNode, objects or classes) ----
KX_API void KxNewList(KxList* list);
KX_API void KxAddHead(KxList* list, void* node);
KX_API void KxAddTail(KxList* list, void* node);
KX_API void KxInsert(KxList* list, void* node, void* after);
KX_API void KxAddPri(KxList* list, void* node);
KX_API void KxRemove(void* node);
KX_API void* KxRemHead(KxList* list);
KX_API void* KxRemTail(KxList* list);
KX_API int32_t KxNodeCount(const KxList* list);
KX_API void* KxFindName(KxList* list, const char* name);
KX_API void* KxFindNameAndIndex(KxList* list, const char* name, int32_t* index);
KX_API void* KxSortedInsert(KxList* list, void* node);
KX_API void* KxSortedInsertIgnoreCase(KxList* list, void* node);
KX_API int32_t KxListSeek(KxList* list, void** cursor, int32_t origin, int32_t count);

constexpr int32_t KxSEEK_FIRST = 1;
constexpr int32_t KxSEEK_LAST = 2;
constexpr int32_t KxSEEK_CURRENT = 3;

// ---- tag lists ----
// cursor: positions read from slot 0 on; a slot left on its KxTAG_POP item hands the walk to the next slot
KX_API KxTagItem* KxTagNext(KxTagItem** cursor);
KX_API KxTagItem* KxTagFind(uint32_t tag, KxTagItem* list);
KX_API int64_t KxTagVal(KxTagItem* list, uint32_t tag, int64_t def);
// requests: (tag, address) pairs ended by tag 0
KX_API int32_t KxTagGetA(KxTagItem* list, const int64_t* requests);
// requests: (tag, address, byte count) triples ended by tag 0
KX_API int32_t KxTagGetSA(KxTagItem* list, const int64_t* requests);
KX_API void KxTagCopyA(KxTagItem* dst, KxTagItem* src);
KX_API void KxTagConcatA(KxTagItem* dst, KxTagItem* src);

// ---- type ids ----
KX_API int32_t KxSizeofType(uint32_t type);
KX_API int32_t KxSubChannelCountOfType(uint32_t type);
KX_API int32_t KxSubTypeOf(uint32_t type);
KX_API int32_t KxAssignType(void* dst, const void* src, uint32_t type);
KX_API int32_t KxTidToStr(char* text, uint32_t type);
KX_API int32_t KxSubTidToStr(char* text, uint32_t type, int32_t channel);

// ---- classes ----
KX_API KxClass* KxClassCreateA(int32_t superId, uint32_t clid, KxDispatcher dispatcher, int32_t ownSize,
                               KxTagItem* tags);
KX_API KxClass* KxClassFind(uint32_t clid);
KX_API KxClass* KxClassFindByName(const char* name);
KX_API int32_t KxMakeClassName(char* out, uint32_t clid);
KX_API int32_t KxClassIdIsOfKind(uint32_t clid, uint32_t ancestorId);
KX_API int32_t KxSetClassAttrsA(uint32_t clid, KxTagItem* tags);
KX_API int32_t KxGetClassAttrsA(uint32_t clid, KxTagItem* tags);
KX_API int32_t KxClassAddExtensionMethod(uint32_t clid, const char* name, KxExtensionMethod fn);
KX_API int32_t KxClassRead(KxClass* cl);
KX_API int32_t KxClassWrite(KxClass* cl);

// ---- message senders (array forms; the variadic forms below pack into these) ----
KX_API int64_t KxSendMsgA3(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
KX_API int64_t KxSendClassMsgA3(uint32_t clid, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
KX_API int64_t KxInheritA3(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);
KX_API int64_t KxSetAttrsA(void* obj, KxTagItem* tags);
KX_API int64_t KxGetAttrsA(void* obj, KxTagItem* tags);
KX_API int64_t KxSetIndexedAttr(void* obj, uint32_t tag, int32_t index, int64_t value);
KX_API int64_t KxGetIndexedAttr(void* obj, uint32_t tag, int32_t index, void* address);
KX_API int64_t KxObjectIsOfKind(void* obj, uint32_t clid);
KX_API int64_t KxObjectDelete(void* obj);
KX_API void* KxObjectCreateA(uint32_t clid, KxTagItem* tags);
KX_API void* KxAltObjectCreateA(uint32_t clid, KxAllocator* alloc, KxTagItem* tags);
KX_API void* KxAltObjectCreateA2(uint32_t clid, int64_t p1, int64_t p2, KxMsgArgs args);
KX_API void* KxObjectLoadA(void* obj, KxTagItem* tags);
KX_API int64_t KxSendEMsgA3(void* obj, const char* name, int64_t p1, int64_t p2, KxMsgArgs args);
KX_API void* KxFindTask(const char* name);

inline int64_t KxSendMsgA(void* obj, uint32_t method, KxMsgArgs args) {
    return KxSendMsgA3(obj, method, 0, 0, args);
}
inline int64_t KxSendClassMsgA(uint32_t clid, uint32_t method, KxMsgArgs args) {
    return KxSendClassMsgA3(clid, method, 0, 0, args);
}
inline int64_t KxInheritA(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    return KxInheritA3(cl, obj, method, 0, 0, args);
}
// A plain 64-bit value carried in a message's argument pointer.
inline KxMsgArgs KxArgWord(int64_t v) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v));
}
// The first 64-bit slot of an argument array, or 0 when there is none.
inline int64_t KxArgSlot0(KxMsgArgs args) {
    return args ? static_cast<int64_t*>(args)[0] : 0;
}
// Passes one tag item alone to the superclass (its tag and value also as p1 and p2), for SET/GET
// handlers that take their own tags and hand on the rest; non-zero when no class understood it.
inline int64_t KxInheritTag(KxClass* cl, void* obj, uint32_t method, const KxTagItem* item) {
    KxTagItem single[] = {*item, {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, method, item->tag, item->value, single);
}

// ---- small services ----
KX_API uint32_t KxUniqueId(void);
KX_API uint32_t KxCopyUniqueId(uint32_t id);
KX_API void KxLongJmp(void* buffer, int32_t status);
// Saves the caller's context in a 256-byte buffer; a macro so that the caller's frame is the one kept.
#define KxSetJmp(buffer) setjmp(*reinterpret_cast<jmp_buf*>(buffer))
static_assert(sizeof(jmp_buf) <= 256, "a jump buffer fits in 256 bytes");

// ---- registration ----
KX_API int32_t KxRegisterRootClass(KxApp* app);
KX_API int32_t KxRegisterAttributeClass(KxApp* app);

// ---- errors and the log ----
KX_API int32_t KxErrPos(const char* file, int32_t line);
KX_API int32_t KxInfoPos(const char* file, int32_t line);
KX_API int32_t Kx_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
KX_API int32_t Kx_Info(const char* format, ...) __attribute__((format(printf, 1, 2)));
KX_API int32_t Kx_WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- locale catalogs ----
KX_API KxStringEntry* KxAppOpenLocale(KxApp* app, const char* catalog, const char* section,
                                      KxStringEntry* table, int32_t count);
KX_API void KxAppCloseLocale(KxApp* app, KxStringEntry* table, int32_t count);
KX_API const char* KxAppStr(int32_t index);

// Entries of the kernel's string catalog.
constexpr int32_t KxSTR_OK = 0;
constexpr int32_t KxSTR_Cancel = 1;
constexpr int32_t KxSTR_NotEnoughMemory = 2;
constexpr int32_t KxSTR_ConflictingClassId = 3;
constexpr int32_t KxSTR_ClassNotInstalled = 4;
constexpr int32_t KxSTR_CannotInstallExtension = 5;
constexpr int32_t KxSTR_CannotReplaceClass = 6;
constexpr int32_t KxSTR_Error = 7;
constexpr int32_t KxSTR_Warning = 8;
constexpr int32_t KxSTR_Info = 9;
constexpr int32_t KxSTR_Debug = 10;

// ---- variadic forms ----
// Arguments are packed into 64-bit slots: signed integers sign-extended, unsigned ones
// zero-extended, pointers as full addresses, floating values as the bits of a double.
namespace kx_detail {
template <class T> constexpr int64_t Slot(T v) {
    if constexpr (std::is_null_pointer_v<T>) {
        return 0;
    } else if constexpr (std::is_pointer_v<T>) {
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(v));
    } else if constexpr (std::is_enum_v<T>) {
        return Slot(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return std::bit_cast<int64_t>(static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, bool>) {
        return v ? 1 : 0;
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return static_cast<int64_t>(v);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<int64_t>(static_cast<uint64_t>(v));
    } else {
        static_assert(sizeof(T) == 0, "message arguments are integers, pointers or doubles");
        return 0;
    }
}
} // namespace kx_detail

// Expands to a stack array of slots, padded with two zeros so a trailing 0 ends a tag list.
#define KX_PACK(args) int64_t kxSlots_[] = {kx_detail::Slot(args)..., 0, 0}

template <class... A> inline int64_t KxSendMsg(void* obj, uint32_t method, A... args) {
    KX_PACK(args);
    return KxSendMsgA3(obj, method, 0, 0, kxSlots_);
}
template <class P1, class... A> inline int64_t KxSendMsg2(void* obj, uint32_t method, P1 p1, A... args) {
    KX_PACK(args);
    return KxSendMsgA3(obj, method, kx_detail::Slot(p1), 0, kxSlots_);
}
template <class P1, class P2, class... A>
inline int64_t KxSendMsg3(void* obj, uint32_t method, P1 p1, P2 p2, A... args) {
    KX_PACK(args);
    return KxSendMsgA3(obj, method, kx_detail::Slot(p1), kx_detail::Slot(p2), kxSlots_);
}
template <class... A> inline int64_t KxSendClassMsg(uint32_t clid, uint32_t method, A... args) {
    KX_PACK(args);
    return KxSendClassMsgA3(clid, method, 0, 0, kxSlots_);
}
template <class P1, class... A>
inline int64_t KxSendClassMsg2(uint32_t clid, uint32_t method, P1 p1, A... args) {
    KX_PACK(args);
    return KxSendClassMsgA3(clid, method, kx_detail::Slot(p1), 0, kxSlots_);
}
template <class P1, class P2, class... A>
inline int64_t KxSendClassMsg3(uint32_t clid, uint32_t method, P1 p1, P2 p2, A... args) {
    KX_PACK(args);
    return KxSendClassMsgA3(clid, method, kx_detail::Slot(p1), kx_detail::Slot(p2), kxSlots_);
}
template <class... A> inline int64_t KxInherit(KxClass* cl, void* obj, uint32_t method, A... args) {
    KX_PACK(args);
    return KxInheritA3(cl, obj, method, 0, 0, kxSlots_);
}
template <class P1, class P2, class... A>
inline int64_t KxInherit3(KxClass* cl, void* obj, uint32_t method, P1 p1, P2 p2, A... args) {
    KX_PACK(args);
    return KxInheritA3(cl, obj, method, kx_detail::Slot(p1), kx_detail::Slot(p2), kxSlots_);
}
template <class... A> inline int64_t KxSetAttrs(void* obj, A... args) {
    KX_PACK(args);
    return KxSetAttrsA(obj, reinterpret_cast<KxTagItem*>(kxSlots_));
}
template <class... A> inline int64_t KxGetAttrs(void* obj, A... args) {
    KX_PACK(args);
    return KxGetAttrsA(obj, reinterpret_cast<KxTagItem*>(kxSlots_));
}
template <class... A> inline int32_t KxSetClassAttrs(uint32_t clid, A... args) {
    KX_PACK(args);
    return KxSetClassAttrsA(clid, reinterpret_cast<KxTagItem*>(kxSlots_));
}
template <class... A> inline int32_t KxGetClassAttrs(uint32_t clid, A... args) {
    KX_PACK(args);
    return KxGetClassAttrsA(clid, reinterpret_cast<KxTagItem*>(kxSlots_));
}
template <class... A>
inline KxClass* KxClassCreate(int32_t superId, uint32_t clid, KxDispatcher dispatcher, int32_t ownSize,
                              A... args) {
    KX_PACK(args);
    return KxClassCreateA(superId, clid, dispatcher, ownSize, reinterpret_cast<KxTagItem*>(kxSlots_));
}
template <class... A> inline void* KxObjectCreate(uint32_t clid, A... args) {
    KX_PACK(args);
    return KxObjectCreateA(clid, reinterpret_cast<KxTagItem*>(kxSlots_));
}
template <class... A> inline void* KxAltObjectCreate(uint32_t clid, KxAllocator* alloc, A... args) {
    KX_PACK(args);
    return KxAltObjectCreateA(clid, alloc, reinterpret_cast<KxTagItem*>(kxSlots_));
}
template <class... A> inline void* KxObjectLoad(void* obj, A... args) {
    KX_PACK(args);
    return KxObjectLoadA(obj, reinterpret_cast<KxTagItem*>(kxSlots_));
}
template <class... A> inline int64_t KxSendEMsg(void* obj, const char* name, A... args) {
    KX_PACK(args);
    return KxSendEMsgA3(obj, name, 0, 0, kxSlots_);
}
template <class P1, class... A> inline int64_t KxSendEMsg2(void* obj, const char* name, P1 p1, A... args) {
    KX_PACK(args);
    return KxSendEMsgA3(obj, name, kx_detail::Slot(p1), 0, kxSlots_);
}
template <class P1, class P2, class... A>
inline int64_t KxSendEMsg3(void* obj, const char* name, P1 p1, P2 p2, A... args) {
    KX_PACK(args);
    return KxSendEMsgA3(obj, name, kx_detail::Slot(p1), kx_detail::Slot(p2), kxSlots_);
}
template <class... A> inline int32_t KxTagGet(KxTagItem* list, A... args) {
    KX_PACK(args);
    return KxTagGetA(list, kxSlots_);
}
template <class... A> inline int32_t KxTagGetS(KxTagItem* list, A... args) {
    KX_PACK(args);
    return KxTagGetSA(list, kxSlots_);
}
template <class... A> inline void KxTagCopy(KxTagItem* dst, A... args) {
    KX_PACK(args);
    KxTagCopyA(dst, reinterpret_cast<KxTagItem*>(kxSlots_));
}
template <class... A> inline void KxTagConcat(KxTagItem* dst, A... args) {
    KX_PACK(args);
    KxTagConcatA(dst, reinterpret_cast<KxTagItem*>(kxSlots_));
}

// ---- tag descriptions ----
// Answers KxRM_MAKETAGLIST, KxRM_FREETAGLIST, KxRM_NAMEFORTAG and KxRM_FINDTAGDESCRBYNAME from table
// (ended by a record whose name is null) and passes each on to the superclass as those messages do;
// *handled is false for any other method.
KX_API int64_t KxTagDescrAnswer(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args, const KxTagDescr* table, bool* handled);
// The record of table with the given tag, or null.
KX_API const KxTagDescr* KxTagDescrFind(const KxTagDescr* table, uint32_t tag);

// Guard clause: store the error position, report, and return a value.
#define KX_FAIL(file, line, ret, ...)                                                                        \
    do {                                                                                                     \
        KxErrPos(file, line);                                                                                \
        Kx_Error(__VA_ARGS__);                                                                               \
        return ret;                                                                                          \
    } while (0)
