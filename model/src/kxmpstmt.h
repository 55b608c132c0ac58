// Helpers of the statement node classes: class icons, catalogs, change notices and stored values.
#pragma once

#include <cstdint>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kxcodeicons.h"

// One class's icon, made on the first request and kept until the class drops its cache.
struct KxMpClassIcon {
    const char* name; // "kxcode/cl..."
    void* icon;
    KxIconData data;
};

// The class icon, a picture of this library.
inline void* kxMpIconGet(KxMpClassIcon* ic) {
    if (ic->icon) return ic->icon;
    ic->data.name = ic->name;
    ic->data.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &ic->data, KxICONA_Width, 16, KxICONA_Height, 16,
                                KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    ic->icon = icon;
    return icon;
}

inline void kxMpIconDrop(KxMpClassIcon* ic) {
    if (ic->icon) KxSendMsgA3(ic->icon, KxRM_UNREF, 0, 0, nullptr);
    ic->icon = nullptr;
}

// Closes a class's catalog; the built-in texts come back.
inline void kxMpCloseTexts(KxApp* app, KxStringEntry* table, const char* const* defaults, int32_t count) {
    KxAppCloseLocale(app, table, count);
    for (int32_t i = 0; i < count; i++)
        if (!table[i].text) table[i].text = const_cast<char*>(defaults[i]);
}

// True when the message is sent to the class itself rather than to an object of it.
inline bool kxMpIsClassMsg(void* obj) {
    return !obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj);
}

// KxMM_CHANGED with the one-item list {tag: value}.
inline void kxMpChanged(void* obj, uint32_t tag, int64_t value) {
    KxTagItem notice[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, tag, value, notice);
}

inline void* kxMpFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) : nullptr;
}

inline KxMsgArgs kxMpWord(int64_t v) {
    return reinterpret_cast<KxMsgArgs>(static_cast<intptr_t>(v));
}

inline bool kxMpWriteLong(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, kxMpWord(v)) != 0;
}
inline bool kxMpWriteWord(void* f, int32_t v) {
    return KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, kxMpWord(int16_t(v))) != 0;
}
inline bool kxMpWriteFloat(void* f, double v) {
    return KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &v) != 0;
}
inline bool kxMpWriteStr(void* f, const char* s) {
    return KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, const_cast<char*>(s ? s : "")) != 0;
}
inline bool kxMpWriteBytes(void* f, const void* p, int32_t n) {
    return KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, p, KxFIA_Size, n, KxTAG_END) == 1;
}
inline bool kxMpReadLong(void* f, int32_t* v) {
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, v) != 0;
}
inline bool kxMpReadWord(void* f, int16_t* v) {
    return KxSendMsgA3(f, KxFM_READWORD, 0, 0, v) != 0;
}
inline bool kxMpReadFloat(void* f, double* v) {
    return KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, v) != 0;
}
inline bool kxMpReadBytes(void* f, void* p, int32_t n) {
    return KxSendMsg(f, KxFM_READ, KxFIA_Buffer, p, KxFIA_Size, n, KxTAG_END) == 1;
}
// A zero-terminated text of at most size bytes (terminator included); false when none ends in time.
// A text cut off by the end of the stream is a failure too.
inline bool kxMpReadStr(void* f, char* buf, int32_t size) {
    buf[0] = 0;
    int32_t before = 0, after = 0;
    KxGetAttrs(f, KxRA_Error, &before, KxTAG_END);
    int64_t got = KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, buf, KxFIA_Size, size, KxTAG_END);
    KxGetAttrs(f, KxRA_Error, &after, KxTAG_END);
    buf[size - 1] = 0;
    if (got <= 0 || got > size || buf[got - 1] != 0) return false;
    return !(after == KxFERR_Truncated && before != KxFERR_Truncated);
}

// Bytes left in the stream, or -1 when it cannot tell (a stream that cannot seek).
inline int64_t kxMpBytesLeft(void* f) {
    int64_t here = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (here < 0 || KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, int64_t(0), KxFIA_Seek, 2, KxTAG_END) != 0) return -1;
    int64_t end = KxSendMsgA3(f, KxFM_TELL, 0, 0, nullptr);
    if (KxSendMsg(f, KxFM_SEEK, KxFIA_Offset, here, KxFIA_Seek, 0, KxTAG_END) != 0) return -1;
    return end >= here ? end - here : -1;
}

// Largest counted text a record may claim when the stream cannot tell its end.
constexpr int64_t kxMpUnknownStreamLimit = int64_t(1) << 24;

// True when n more bytes can be read: within what the stream holds, or within the fixed limit.
inline bool kxMpFits(void* f, int64_t n) {
    if (n < 0) return false;
    int64_t left = kxMpBytesLeft(f);
    return left >= 0 ? n <= left : n <= kxMpUnknownStreamLimit;
}
