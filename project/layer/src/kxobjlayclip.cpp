// kxobjlay clipboard: cut, copy, paste, duplication with renaming, and the paste handlers.
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxclipb.h"
#include "kx/kxsellistids.h"
#include "kx/kxttagids.h"
#include "kxobjlayint.h"

namespace {

constexpr int32_t clipMaxHandlers = 99;
constexpr size_t clipNameMax = 255;

struct ClipHandler {
    KxPastePrepareFn prepare;
    KxPasteFinishFn finish;
    KxPasteEachFn each;
};
ClipHandler clipHandlers[clipMaxHandlers];
int32_t clipHandlerCount = 0;

std::vector<void*> clipObjects(void* clipboard) {
    std::vector<void*> out;
    struct Walk {
        KxClipboardWalk walk;
        std::vector<void*>* out;
    } w{{[](void* object, void* record) -> int64_t {
             static_cast<Walk*>(record)->out->push_back(object);
             return 1;
         },
         0, nullptr},
        &out};
    if (clipboard) KxSendMsgA3(clipboard, KxCLPBM_ENUM, 0, 0, &w);
    return out;
}

std::vector<void*> clipSelected(KxObjLayData* d) {
    std::vector<void*> out;
    KxList* entries = nullptr;
    KxGetAttrs(d->selectList, KxSLIA_List, &entries, KxTAG_END);
    for (KxNode* n = KxOlayFirst(entries); n; n = KxOlayNext(n))
        if (void* o = reinterpret_cast<KxSelectListEntry*>(n)->object) out.push_back(o);
    return out;
}

bool clipOfKind(KxObjLayData* d, void* o) {
    return o && KxObjectIsOfKind(o, uint32_t(d->clipClass));
}

int64_t clipCut(void* obj, KxObjLayData* d) {
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    if (d->clipboard) KxSendMsgA3(d->clipboard, KxCLPBM_CLEAR, 0, 0, nullptr);
    KxSendMsgA3(d->selectList, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    KxList* entries = nullptr;
    KxGetAttrs(d->selectList, KxSLIA_List, &entries, KxTAG_END);
    for (KxNode* n = KxOlayFirst(entries); n; n = KxOlayNext(n)) {
        auto* e = reinterpret_cast<KxSelectListEntry*>(n);
        void* o = e->object;
        if (!o) continue;
        KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
        KxOlaySelf(obj, KxOLAYM_REMOVE, 0, 0, o);
        if (d->clipboard) KxSendMsgA3(d->clipboard, KxCLPBM_INSERT, 0, 0, o);
        KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
        e->object = nullptr;
    }
    KxSendMsgA3(d->selectList, KxSLIM_CLEAR, 0, 0, nullptr);
    KxSendMsgA3(d->selectList, KxSLIM_RELEASE, 0, 0, nullptr);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    KxOlayNotify(obj, {{KxOLAYM_INSERT, 0}, {KxOLAYM_SELECTOBJ, 0}});
    return KxOlayPtr(obj);
}

int64_t clipCopySelection(void* obj, KxObjLayData* d) {
    if (d->clipboard) KxSendMsgA3(d->clipboard, KxCLPBM_CLEAR, 0, 0, nullptr);
    KxSendMsgA3(d->selectList, KxSLIM_LOCKEXCLUSIVE, 0, 0, nullptr);
    for (void* o : clipSelected(d)) {
        auto* copy = reinterpret_cast<void*>(KxOlaySelf(obj, KxOLAYM_COPYOBJECT, KxRM_COPY, 0, o));
        if (!copy) continue; // a copy that cannot be made is passed over
        if (KxObjectIsOfKind(copy, KxCLID_TTAG)) KxSetAttrs(copy, KxTTA_Enabled, 0, KxTAG_END);
        KxSendMsgA3(copy, KxSLCTBLM_SELECT, 0, 0, KxArgWord(0));
        if (d->clipboard)
            KxSendMsgA3(d->clipboard, KxCLPBM_INSERT, 0, 0, copy);
        else
            KxObjectDelete(copy);
    }
    KxSendMsgA3(d->selectList, KxSLIM_RELEASE, 0, 0, nullptr);
    KxOlayNotify(obj, {{KxOLAYM_COPYSELECTION, 0}});
    return KxOlayPtr(obj);
}

int64_t clipPaste(void* obj, KxObjLayData* d, int64_t select) {
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    KxOlaySelf(obj, KxOLAYM_PREPAREPASTE, 0, 0, d->clipboard);
    for (void* o : clipObjects(d->clipboard)) {
        if (!clipOfKind(d, o)) continue;
        auto* copy = reinterpret_cast<void*>(KxSendMsgA3(o, KxRM_COPY, 0, 0, nullptr));
        if (!copy) continue;
        if (KxObjectIsOfKind(copy, KxCLID_TTAG)) {
            KxSendMsgA3(copy, KxTTM_DELETETAG, 0, 0, KxArgWord(KxTTA_FindTagCloseMth));
            KxSendMsgA3(copy, KxTTM_DELETETAG, 0, 0, KxArgWord(KxTTA_Owner));
            KxSendMsgA3(copy, KxTTM_DELETETAG, 0, 0, KxArgWord(KxTTA_InvTagCloseMth));
        }
        KxOlaySelf(obj, KxOLAYM_INSERT, 1, 0, copy);
        if (select) KxOlaySelf(obj, KxOLAYM_SELECTOBJ, 0, 0, copy);
    }
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    return KxOlayPtr(obj);
}

int64_t clipPaste2(void* obj, KxObjLayData* d, int64_t select, void* position) {
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxOlaySelf(obj, KxOLAYM_PREPAREPASTE, 0, 0, d->clipboard);
    for (void* o : clipObjects(d->clipboard)) {
        if (!clipOfKind(d, o)) continue;
        KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(d->clipboard, KxCLPBM_REMOVE, 0, 0, o);
        KxOlaySelf(obj, KxOLAYM_INSERT, 0, KxOlayPtr(position), o);
        if (select) KxOlaySelf(obj, KxOLAYM_SELECTOBJ, 0, 0, o);
        KxSendMsgA3(o, KxRM_UNREF, 0, 0, nullptr);
    }
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    return KxOlayPtr(obj);
}

int64_t clipCanPaste(KxObjLayData* d) {
    for (void* o : clipObjects(d->clipboard))
        if (clipOfKind(d, o)) return 1;
    return 0;
}

int64_t clipDuplicate(void* obj, KxObjLayData* d, int64_t select, bool rename) {
    KxOlaySelf(obj, KxMM_BEGINCHANGES);
    KxOlaySelf(obj, KxOLAYM_BEGINATOMARYUNDO);
    KxOlaySelf(obj, KxOLAYM_DOUNDOCOPY);
    KxOlaySelf(obj, KxOLAYM_COPYSELECTION);
    if (rename)
        for (void* o : clipObjects(d->clipboard)) {
            if (!clipOfKind(d, o)) continue;
            const char* name = static_cast<KxObjectHeader*>(o)->name;
            char next[clipNameMax + 1];
            KxLayerDuplicateName(name ? name : "", next, int32_t(sizeof next));
            KxSetAttrs(o, KxRA_Name, next, KxTAG_END);
        }
    KxOlaySelf(obj, KxOLAYM_PASTE, select);
    KxOlaySelf(obj, KxOLAYM_ENDATOMARYUNDO);
    KxOlaySelf(obj, KxMM_ENDCHANGES);
    return 1;
}

int64_t clipPreparePaste(void* obj, void* clipboard) {
    if (!clipboard || clipHandlerCount == 0) return 1;
    std::vector<void*> objects = clipObjects(clipboard);
    for (int32_t i = 0; i < clipHandlerCount; i++) {
        const ClipHandler& h = clipHandlers[i];
        int64_t context = h.prepare ? h.prepare(obj, clipboard) : 0;
        if (h.each)
            for (void* o : objects)
                KxSendMsgA3(obj, KxOLAYM_ENUMPASTEOBJ, reinterpret_cast<intptr_t>(h.each), context, o);
        if (h.finish) h.finish(context);
    }
    return 1;
}

// The integer of a name read with a format holding one "%d" (as a scanf of it): the text before
// "%d" literally, then blanks, a sign and digits.
bool clipScanNumber(const std::string& format, const char* name, long long* n) {
    size_t at = format.find("%d");
    if (at == std::string::npos) return false;
    if (strncmp(name, format.c_str(), at) != 0) return false;
    const char* p = name + at;
    while (*p == ' ' || *p == '\t')
        p++;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') p++;
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++)
        if (v < 1000000000LL) v = v * 10 + (*p - '0');
    *n = negative ? -v : v;
    return true;
}

// The format with its first "%d" replaced by n; no other conversion is taken from the text.
std::string clipPrintNumber(const std::string& format, long long n) {
    size_t at = format.find("%d");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + std::to_string(n) + format.substr(at + 2);
}

} // namespace

KX_API int32_t KxLayerDuplicateName(const char* name, char* out, int32_t size) {
    if (!out || size <= 0) return 0;
    if (!name) name = "";
    std::string first = KxOlayDuplicateText(), second = KxOlaySecondDuplicateText();
    std::string next;
    long long n = 0;
    if (clipScanNumber(second, name, &n)) {
        size_t skip = clipPrintNumber(second, n).size();
        next =
            clipPrintNumber(second, n + 1) + (strlen(name) > skip ? std::string(name + skip) : std::string());
    } else if (!first.empty() && strncmp(name, first.c_str(), first.size()) == 0) {
        next = clipPrintNumber(second, 1) + std::string(name + first.size());
    } else {
        next = first + name;
    }
    if (next.size() > clipNameMax) next.resize(clipNameMax);
    size_t len = next.size() < size_t(size - 1) ? next.size() : size_t(size - 1);
    memcpy(out, next.data(), len);
    out[len] = 0;
    return int32_t(len);
}

int64_t KxOlayPasteHandlerRegister(int64_t p1, int64_t p2, KxMsgArgs args) {
    if (clipHandlerCount >= clipMaxHandlers) KX_FAIL("kxobjlay", __LINE__, 0, "Too many paste handlers");
    clipHandlers[clipHandlerCount++] =
        ClipHandler{reinterpret_cast<KxPastePrepareFn>(p1), reinterpret_cast<KxPasteFinishFn>(p2),
                    reinterpret_cast<KxPasteEachFn>(args)};
    return 1;
}

int64_t KxOlayClipMessage(void* obj, KxObjLayData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled) {
    *handled = true;
    switch (method) {
    case KxOLAYM_CUTSELECTION: return clipCut(obj, d);
    case KxOLAYM_COPYSELECTION: return clipCopySelection(obj, d);
    case KxOLAYM_PASTE: return clipPaste(obj, d, p1);
    case KxOLAYM_PASTE2: return clipPaste2(obj, d, p1, args);
    case KxOLAYM_CANPASTE: return clipCanPaste(d);
    case KxOLAYM_COPYOBJECT: return args ? KxSendMsgA3(args, uint32_t(p1), 0, 0, nullptr) : 0;
    case KxOLAYM_DUPLICATESELECTION: return clipDuplicate(obj, d, p1, args != nullptr);
    case KxOLAYM_PREPAREPASTE: return clipPreparePaste(obj, args);
    case KxOLAYM_ENUMPASTEOBJ: {
        auto each = reinterpret_cast<KxPasteEachFn>(p1);
        return each ? each(args, p2) : 0;
    }
    default: *handled = false; return 0;
    }
}
