// kxmaccl, part three: the project's "Macros" section (chunk "RMAC"), export and import.
#include <cstring>
#include <set>
#include <vector>

#include "kx/kxcolor.h"
#include "kx/kxfiler.h"
#include "kx/kxmath.h"
#include "kxmacclint.h"

namespace {
constexpr int32_t macclioNameBytes = 256;   // macro names, terminator included
constexpr int32_t macclioKeyBytes = 100;    // key names, terminator included
constexpr int32_t macclioTargetBytes = 256; // target names, terminator included
constexpr int32_t macclioTextBytes = 1024;  // extension method names and string values

struct MacclioFile {
    void* f;
    int32_t* error;
};

bool macclioLong(void* f, int64_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(v))) != 0;
}

bool macclioCounted(void* f, const char* text) {
    if (!text) return macclioLong(f, 0);
    auto n = int32_t(strlen(text) + 1);
    return macclioLong(f, n) && KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, text, KxFIA_Size, n, KxTAG_END) != 0;
}

bool macclioWriteValue(const MacclioFile& io, KxMacroParam* p) {
    void* f = io.f;
    auto* v = p->Value.Values;
    switch (p->Type) {
    case KxMPT_INT: return macclioLong(f, p->Value.Int);
    case KxMPT_FLOAT: return KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, v) != 0;
    case KxMPT_STRING:
        return KxSendMsgA3(f, KxFM_WRITESTR, 0, 0,
                           p->Value.String ? p->Value.String : const_cast<char*>("")) != 0;
    case KxMPT_VECTOR: return KxVectorWrite(reinterpret_cast<KxVECTOR*>(v), f) != 0;
    case KxMPT_COLOR: return KxColorWrite(reinterpret_cast<KxFLOATCOLOR*>(v), f) != 0;
    case KxMPT_COORDSYS: return KxCsWrite(reinterpret_cast<KxCOORDSYS*>(v), f) != 0;
    case KxMPT_VECTOR4: return KxVector4Write(reinterpret_cast<KxVECTOR4*>(v), f) != 0;
    case KxMPT_COLOR3: return KxColor3Write(reinterpret_cast<KxFLOATCOLOR3*>(v), f) != 0;
    case KxMPT_VECTOR2: return KxVector2Write(reinterpret_cast<KxVECTOR2*>(v), f) != 0;
    case KxMPT_OBJECT:
        if (!KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(p->Value.Object ? 1 : 0))) return false;
        return !p->Value.Object ||
               KxSendMsg(p->Value.Object, KxRM_WRITE, KxRA_FileObject, f, KxRA_Error, io.error) != 0;
    default: return true;
    }
}

bool macclioWriteEvent(const MacclioFile& io, KxMacroEvent* ev) {
    void* f = io.f;
    if (!macclioLong(f, ev->Kind) || !macclioCounted(f, ev->TargetName)) return false;
    if (ev->Kind == KxMEV_METHOD && !macclioLong(f, ev->Method)) return false;
    if (ev->Kind == KxMEV_EXTMETHOD &&
        !KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, ev->ExtMethod ? ev->ExtMethod : const_cast<char*>("")))
        return false;
    if (!KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(ev->ParamCount))) return false;
    for (int32_t i = 0; i < ev->ParamCount; i++) {
        KxMacroParam* p = &ev->Params[i];
        if (!macclioLong(f, p->Tag) || !macclioLong(f, p->Type) || !macclioWriteValue(io, p)) return false;
    }
    return true;
}

// ---- reading ----

bool macclioReadLong(void* f, int32_t* out) {
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, out) != 0;
}

// A counted text of at most `limit` bytes with its terminator; false on a short read or a bad length.
bool macclioReadCounted(void* f, char* buffer, int32_t limit) {
    int32_t n = 0;
    buffer[0] = 0;
    if (!macclioReadLong(f, &n)) return false;
    if (n == 0) return true;
    if (n < 0 || n > limit)
        KX_FAIL("kxmaccl", 110, false, "Macros section: a text of %d bytes is longer than %d", n, limit);
    if (KxSendMsg(f, KxFM_READ, KxFIA_Buffer, buffer, KxFIA_Size, n, KxTAG_END) != 1) return false;
    if (buffer[n - 1] != 0) KX_FAIL("kxmaccl", 114, false, "%s", "Macros section: a text has no terminator");
    return true;
}

// A zero-terminated text of at most `limit` bytes with its terminator, read byte by byte.
bool macclioReadStr(void* f, char* buffer, int32_t limit) {
    for (int32_t i = 0; i < limit; i++) {
        if (KxSendMsg(f, KxFM_READ, KxFIA_Buffer, buffer + i, KxFIA_Size, 1, KxTAG_END) != 1) return false;
        if (buffer[i] == 0) return true;
    }
    buffer[limit - 1] = 0;
    KX_FAIL("kxmaccl", 125, false, "Macros section: a text is longer than %d characters", limit - 1);
}

bool macclioReadValue(const MacclioFile& io, KxMacroParam* p) {
    void* f = io.f;
    auto* v = p->Value.Values;
    switch (p->Type) {
    case KxMPT_INT: {
        int32_t x = 0;
        if (!macclioReadLong(f, &x)) return false;
        p->Value.Int = x;
        return true;
    }
    case KxMPT_FLOAT: return KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, v) != 0;
    case KxMPT_STRING: {
        char text[macclioTextBytes];
        if (!macclioReadStr(f, text, macclioTextBytes)) return false;
        p->Value.String = KxStrDup(text);
        return p->Value.String != nullptr;
    }
    case KxMPT_VECTOR: return KxVectorRead(reinterpret_cast<KxVECTOR*>(v), f) != 0;
    case KxMPT_COLOR: return KxColorRead(reinterpret_cast<KxFLOATCOLOR*>(v), f) != 0;
    case KxMPT_COORDSYS: return KxCsRead(reinterpret_cast<KxCOORDSYS*>(v), f) != 0;
    case KxMPT_VECTOR4: return KxVector4Read(reinterpret_cast<KxVECTOR4*>(v), f) != 0;
    case KxMPT_COLOR3: return KxColor3Read(reinterpret_cast<KxFLOATCOLOR3*>(v), f) != 0;
    case KxMPT_VECTOR2: return KxVector2Read(reinterpret_cast<KxVECTOR2*>(v), f) != 0;
    case KxMPT_OBJECT: {
        uint8_t present = 0;
        if (!KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &present)) return false;
        if (!present) return true;
        p->Value.Object = KxObjectLoad(nullptr, KxRA_FileObject, f, KxRA_Error, io.error);
        return p->Value.Object != nullptr;
    }
    default: return true;
    }
}

// Reads one event; null on a failed read (reported where the format is wrong).
KxMacroEvent* macclioReadEvent(const MacclioFile& io, KxMacroExecutorData* d) {
    void* f = io.f;
    int32_t kind = 0, method = 0;
    char target[macclioTargetBytes];
    char ext[macclioTextBytes] = {};
    if (!macclioReadLong(f, &kind) || !macclioReadCounted(f, target, macclioTargetBytes)) return nullptr;
    if (kind == KxMEV_METHOD && !macclioReadLong(f, &method)) return nullptr;
    if (kind == KxMEV_EXTMETHOD && !macclioReadStr(f, ext, macclioTextBytes)) return nullptr;
    int16_t count = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &count)) return nullptr;
    if (count < 0 || count > kxMacclMaxParams)
        KX_FAIL("kxmaccl", 160, nullptr, "Macros section: %d parameters in one event", int32_t(count));
    KxMacroEvent* ev = KxMacclNewEvent(count);
    if (!ev) return nullptr;
    ev->Kind = kind;
    ev->Method = uint32_t(method);
    KxMacroTarget* t = target[0] ? KxMacclFindTarget(d, target) : nullptr;
    bool ok = true;
    if (t) ok = (ev->TargetName = KxStrDup(t->node.name)) != nullptr;
    if (ok && kind == KxMEV_EXTMETHOD) ok = (ev->ExtMethod = KxStrDup(ext)) != nullptr;
    for (int32_t i = 0; ok && i < count; i++) {
        KxMacroParam* p = &ev->Params[i];
        int32_t tag = 0, type = 0;
        ok = macclioReadLong(f, &tag) && macclioReadLong(f, &type);
        if (!ok) break;
        p->Tag = uint32_t(tag);
        p->Type = type;
        ok = macclioReadValue(io, p);
        if (!ok && (type == KxMPT_STRING || type == KxMPT_OBJECT)) p->Type = KxMPT_INT; // slot holds nothing
    }
    if (!ok) {
        KxMacclFreeEvent(ev);
        return nullptr;
    }
    return ev;
}

// Frees every entry and binding that is not being played.
void macclioClear(KxMacroExecutorData* d) {
    for (KxNode* n = d->MacroList.head; n && n->succ;) {
        KxNode* next = n->succ;
        auto* e = reinterpret_cast<KxMacroEntry*>(n);
        if (!e->Playing) {
            KxRemove(e);
            KxMacclFreeEntry(e);
        }
        n = next;
    }
    while (auto* b = static_cast<KxMacroBinding*>(KxRemHead(&d->BindingsList)))
        KxFreeMem(b);
}

bool macclioReadBody(const MacclioFile& io, KxMacroExecutorData* d, int64_t replace) {
    void* f = io.f;
    int32_t macros = 0;
    if (!macclioReadLong(f, &macros)) return false;
    if (macros < 0) KX_FAIL("kxmaccl", 200, false, "Macros section: %d macros", macros);
    if (replace) macclioClear(d);
    for (int32_t m = 0; m < macros; m++) {
        char name[macclioNameBytes];
        int32_t events = 0;
        if (!macclioReadCounted(f, name, macclioNameBytes)) return false;
        KxMacroEntry* e = KxMacclNewEntry(name);
        if (!e) return false;
        e->Foreign = 1;
        bool ok = macclioReadLong(f, &events);
        if (ok && events < 0) {
            KxErrPos("kxmaccl", 215);
            Kx_Error("Macros section: %d events in macro \"%s\"", events, e->Name);
            ok = false;
        }
        for (int32_t i = 0; ok && i < events; i++) {
            KxMacroEvent* ev = macclioReadEvent(io, d);
            ok = ev != nullptr;
            if (ev) KxAddTail(&e->Events, ev);
        }
        if (!ok) {
            KxMacclFreeEntry(e);
            return false;
        }
        KxSortedInsertIgnoreCase(&d->MacroList, e);
    }
    int32_t bindings = 0;
    if (!macclioReadLong(f, &bindings)) return false;
    if (bindings < 0) KX_FAIL("kxmaccl", 230, false, "Macros section: %d bindings", bindings);
    for (int32_t i = 0; i < bindings; i++) {
        char macro[macclioNameBytes], key[macclioKeyBytes];
        if (!macclioReadCounted(f, macro, macclioNameBytes) || !macclioReadCounted(f, key, macclioKeyBytes))
            return false;
        KxMacroBinding* b = KxMacclNewBinding(macro, key);
        if (!b) return false;
        KxSortedInsertIgnoreCase(&d->BindingsList, b);
    }
    int16_t unnamed = 0;
    if (!KxSendMsgA3(f, KxFM_READWORD, 0, 0, &unnamed)) return false;
    d->UnnamedCount = unnamed;
    return true;
}
} // namespace

int64_t KxMacclWrite(KxMacroExecutorData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    MacclioFile io{reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0)),
                   reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0))};
    if (!io.f) return 0;
    if (!macclioLong(io.f, KxNodeCount(&d->MacroList))) return 0;
    for (KxNode* n = d->MacroList.head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxMacroEntry*>(n);
        if (!macclioCounted(io.f, e->Name) || !macclioLong(io.f, KxNodeCount(&e->Events))) return 0;
        for (KxNode* m = e->Events.head; m && m->succ; m = m->succ)
            if (!macclioWriteEvent(io, reinterpret_cast<KxMacroEvent*>(m))) return 0;
    }
    if (!macclioLong(io.f, KxNodeCount(&d->BindingsList))) return 0;
    for (KxNode* n = d->BindingsList.head; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<KxMacroBinding*>(n);
        if (!macclioCounted(io.f, b->MacroName) || !macclioCounted(io.f, b->KeyName)) return 0;
    }
    return KxSendMsgA3(io.f, KxFM_WRITEWORD, 0, 0, KxArgWord(d->UnnamedCount)) ? 1 : 0;
}

int64_t KxMacclRead(void* obj, KxMacroExecutorData* d, int64_t replace, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    MacclioFile io{reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0)),
                   reinterpret_cast<int32_t*>(KxTagVal(tags, KxRA_Error, 0))};
    if (!io.f) return 0;
    bool ok = macclioReadBody(io, d, replace);
    KxMacclChanged(obj, KxMCT_MacroList, 0, KxMCT_BindingsList, 0);
    return ok ? 1 : 0;
}

int64_t KxMacclExport(KxMsgArgs args) {
    void* ie = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    return ie ? KxSendMsgA3(ie, KxIEM_WRITEMACROS, 0, 0, nullptr) : 1;
}

int64_t KxMacclImport(void* obj, KxMacroExecutorData* d, int64_t replace, KxMsgArgs args) {
    void* ie = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!ie) return 1;
    KxList aside;
    KxNewList(&aside);
    std::set<void*> before;
    if (replace) {
        for (KxNode* n = d->MacroList.head; n && n->succ;) {
            KxNode* next = n->succ;
            if (!reinterpret_cast<KxMacroEntry*>(n)->Playing) {
                KxRemove(n);
                KxAddTail(&aside, n);
            }
            n = next;
        }
    }
    for (KxNode* n = d->MacroList.head; n && n->succ; n = n->succ)
        before.insert(n);
    int64_t answer = KxSendMsgA3(ie, KxIEM_READMACROS, 0, 0, nullptr);
    bool added = false;
    for (KxNode* n = d->MacroList.head; n && n->succ; n = n->succ)
        if (!before.count(n)) {
            reinterpret_cast<KxMacroEntry*>(n)->Foreign = 1; // imported: plays only with consent
            added = true;
        }
    if (replace) {
        if (added || (d->MacroList.head && d->MacroList.head->succ)) {
            while (auto* e = static_cast<KxMacroEntry*>(KxRemHead(&aside)))
                KxMacclFreeEntry(e);
        } else {
            while (KxNode* n = static_cast<KxNode*>(KxRemHead(&aside)))
                KxAddTail(&d->MacroList, n);
        }
    }
    KxMacclChanged(obj, KxMCT_MacroList, 0, KxMCT_MacroListSelection, 0);
    return answer;
}
