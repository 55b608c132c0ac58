// kxprglng: base class of the scripting languages (model, current object path, printed output, the
// shell-like path commands) and the process-wide registry of languages and name mappers.
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "kx/kxlang.h"
#include "kxclasstable.h"

namespace {
// ---- instance data ----

struct KxPrgLngData {
    void* model;
    char* current; // own copy of the current object's path, or null
    int32_t error; // why the last path command failed (KxPLERR_*)
    void* outputObj;
    uint32_t outputMth;
    void* errorObj;
    uint32_t errorMth;
};

constexpr int32_t KxPLERR_NOTFOUND = 0;
constexpr int32_t KxPLERR_NOOBJECT = 3;
constexpr int32_t KxPLERR_NOMOVE = 4;
constexpr int32_t KxPLERR_NOATTRLIST = 5;

// ---- process-wide tables ----

struct Language {
    uint32_t clid;
    const char* name;      // kept, not copied
    const char* extension; // kept, not copied
};

struct KxPrgLngMapper {
    int32_t clid;
    KxPrgLngNameFn name;
    KxPrgLngTypeFn type;
};

constexpr int32_t maxLanguages = 19;
constexpr int32_t firstMapperCapacity = 100;
constexpr int32_t mapperGrowth = 500;
constexpr size_t langMaxText = 511;

Language languages[maxLanguages];
int32_t languageCount = 0;
KxPrgLngMapper* mappers = nullptr;
int32_t mapperCount = 0;
int32_t mapperCapacity = 0;
KxClass* prgLngClass = nullptr;

KxPrgLngData* langDataOf(KxClass* cl, void* obj) {
    return static_cast<KxPrgLngData*>(KxInstData(cl, obj));
}

// ---- formatted texts ----

// Formats the caller's pattern with its one argument: the first conversion takes the argument, every
// further "%" is kept as it is, "%n" and "*" widths are never interpreted.
std::string formatOne(const char* format, int64_t arg) {
    std::string out;
    if (!format) return out;
    bool used = false;
    for (const char* p = format; *p && out.size() < langMaxText;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        const char* q = p + 1;
        while (*q && strchr("-+ #0", *q))
            q++;
        while (*q >= '0' && *q <= '9')
            q++;
        if (*q == '.') {
            q++;
            while (*q >= '0' && *q <= '9')
                q++;
        }
        std::string spec(p, size_t(q - p)); // flags, width and precision
        bool wide = false;
        while (*q && strchr("hlLqjzt", *q)) {
            if (*q != 'h') wide = true;
            q++;
        }
        char conv = *q;
        if (used || !conv || !strchr("diuoxXcspfFeEgGaA", conv)) {
            out += *p++; // kept as text
            continue;
        }
        used = true;
        char piece[512];
        switch (conv) {
        case 'd':
        case 'i':
            snprintf(piece, sizeof piece, (spec + "lld").c_str(),
                     wide ? (long long)arg : (long long)int32_t(arg));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            snprintf(piece, sizeof piece, (spec + "ll" + conv).c_str(),
                     wide ? (unsigned long long)arg : (unsigned long long)uint32_t(arg));
            break;
        case 'c': snprintf(piece, sizeof piece, (spec + "c").c_str(), int(arg)); break;
        case 's': {
            auto* s = reinterpret_cast<const char*>(arg);
            snprintf(piece, sizeof piece, (spec + "s").c_str(), s ? s : "(null)");
            break;
        }
        case 'p': snprintf(piece, sizeof piece, (spec + "p").c_str(), reinterpret_cast<void*>(arg)); break;
        default: snprintf(piece, sizeof piece, (spec + conv).c_str(), std::bit_cast<double>(arg)); break;
        }
        out += piece;
        p = q + 1;
    }
    if (out.size() > langMaxText) out.resize(langMaxText);
    return out;
}

void emit(void* obj, uint32_t method, const std::string& text) {
    KxSendMsgA3(obj, method, reinterpret_cast<intptr_t>("%s"), 0, const_cast<char*>(text.c_str()));
}

int64_t plPrintText(KxPrgLngData* d, const std::string& text) {
    if (d->outputObj) {
        emit(d->outputObj, d->outputMth, text);
    } else {
        printf("%s\n", text.c_str());
        fflush(stdout);
    }
    return 1;
}

int64_t plPrint(KxPrgLngData* d, int64_t p1, KxMsgArgs args) {
    return plPrintText(d, formatOne(reinterpret_cast<const char*>(p1), reinterpret_cast<intptr_t>(args)));
}

// Prints through the interpreter's own message, so a language that answers KxPLM_PRINT gets every line.
void printf1(void* obj, const char* format, int64_t arg) {
    KxSendMsgA3(obj, KxPLM_PRINT, reinterpret_cast<intptr_t>(format), 0,
                reinterpret_cast<KxMsgArgs>(intptr_t(arg)));
}

void printText(void* obj, const char* format, const char* text) {
    printf1(obj, format, reinterpret_cast<intptr_t>(text));
}

int64_t plError(KxPrgLngData* d, int64_t p1, KxMsgArgs args) {
    std::string text = formatOne(reinterpret_cast<const char*>(p1), reinterpret_cast<intptr_t>(args));
    if (d->errorObj) {
        emit(d->errorObj, d->errorMth, text);
    } else if (d->outputObj) {
        emit(d->outputObj, d->outputMth, text);
    } else {
        KxErrPos("kxprglng", 710);
        Kx_Error("%s", text.c_str());
    }
    return 1;
}

// ---- paths ----

std::string compose(const KxPrgLngData* d, const char* path) {
    if (!d->current) return path ? path : "";
    if (!path || !*path) return d->current;
    if (path[0] == '.') return path;
    std::string s = d->current;
    if (s.empty() || s.back() != '.') s += '.';
    return s + path;
}

// What a composed path names: the model for the empty path (and for "."), else what the model's attribute
// path gives; a leading "." only says the path starts at the model.
struct Resolved {
    KxTagDescr descr;
    alignas(16) unsigned char value[256]; // room for any attribute value
    void* object() const {
        void* o;
        memcpy(&o, value, sizeof o);
        return o;
    }
    bool isObject() const { return descr.type == KxTID_OBJECTLIST && object(); }
};

bool resolve(const KxPrgLngData* d, const std::string& composed, Resolved* r) {
    memset(r, 0, sizeof *r);
    const char* path = composed.c_str();
    if (*path == '.') path++;
    if (!*path) {
        memcpy(r->value, &d->model, sizeof d->model);
        r->descr.type = KxTID_OBJECTLIST;
        return d->model != nullptr;
    }
    return KxSendMsgA3(d->model, KxRM_GETPUBATTR, reinterpret_cast<intptr_t>(path),
                       reinterpret_cast<intptr_t>(&r->descr), r->value) != 0;
}

const char* modelPath(const std::string& composed) {
    return composed.c_str() + (composed[0] == '.' ? 1 : 0);
}

void setCurrent(void* obj, const std::string& path) {
    KxSetAttrs(obj, KxPLA_Current, path.c_str(), KxTAG_END);
}

// Makes a composed path current when it names an object.
int64_t makeCurrent(void* obj, KxPrgLngData* d, const std::string& composed) {
    if (!composed.empty()) {
        Resolved r;
        if (!resolve(d, composed, &r)) {
            d->error = KxPLERR_NOTFOUND;
            return 0;
        }
        if (!r.isObject()) {
            d->error = KxPLERR_NOOBJECT;
            return 0;
        }
    }
    setCurrent(obj, composed);
    return 1;
}

// ---- path commands ----

int64_t plMakeCurrent(void* obj, KxPrgLngData* d, KxMsgArgs args) {
    if (!d->model) return 0;
    return makeCurrent(obj, d, compose(d, static_cast<const char*>(args)));
}

int64_t plGetPubAttr(KxPrgLngData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    std::string composed = compose(d, reinterpret_cast<const char*>(p1));
    if (composed.empty()) {
        if (args) *static_cast<void**>(args) = d->model;
        if (auto* descr = reinterpret_cast<KxTagDescr*>(p2)) {
            memset(descr, 0, sizeof *descr);
            descr->type = KxTID_OBJECTLIST;
        }
        return 1;
    }
    if (!d->model) return 0;
    int64_t r =
        KxSendMsgA3(d->model, KxRM_GETPUBATTR, reinterpret_cast<intptr_t>(modelPath(composed)), p2, args);
    if (!r) d->error = KxPLERR_NOTFOUND;
    return r;
}

int64_t plSetPubAttr(KxPrgLngData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->model) return 0;
    std::string composed = compose(d, reinterpret_cast<const char*>(p1));
    int64_t r =
        KxSendMsgA3(d->model, KxRM_SETPUBATTR,
                    reinterpret_cast<intptr_t>(composed.empty() ? "" : modelPath(composed)), p2, args);
    if (!r) d->error = KxPLERR_NOTFOUND;
    return r;
}

// Resolves the command's path (empty: the model); false with the error code set.
bool commandTarget(KxPrgLngData* d, KxMsgArgs args, Resolved* r) {
    if (!resolve(d, compose(d, static_cast<const char*>(args)), r)) {
        d->error = KxPLERR_NOTFOUND;
        return false;
    }
    return true;
}

int64_t plListPubAttrs(void* obj, KxPrgLngData* d, KxMsgArgs args) {
    Resolved r;
    if (!d->model || !commandTarget(d, args, &r)) return 0;
    if (!r.isObject()) {
        const char* letters = nullptr;
        switch (r.descr.type) {
        case KxTID_FLOATCOLOR: letters = "rgba"; break;
        case KxTID_FLOATCOLOR3:
        case KxTID_BYTECOLOR3: letters = "rgb"; break;
        case KxTID_VECTOR: letters = "xyz"; break;
        case KxTID_VECTOR4: letters = "xyzw"; break;
        case KxTID_INT:
        case KxTID_FLOAT:
        case KxTID_WORD:
        case KxTID_BYTE:
        case KxTID_STRING:
        case KxTID_BOOL: return 1;
        default: printText(obj, "%s\n", "???"); return 1;
        }
        for (const char* c = letters; *c; c++)
            printText(obj, "%s\n", (std::string("float ") + *c).c_str());
        return 1;
    }
    void* target = r.object();
    KxList list;
    KxNewList(&list);
    if (!KxSendMsgA3(target, KxRM_MAKETAGLIST, 0, 0, &list)) {
        d->error = KxPLERR_NOATTRLIST;
        return 0;
    }
    for (KxNode* n = list.head; n->succ; n = n->succ) {
        for (const KxTagDescr* t = reinterpret_cast<KxDescrNode*>(n)->table; t && t->name; t++) {
            char type[64] = "";
            KxTidToStr(type, t->type);
            std::string line = type;
            if (t->flags & KxTDF_OBJECTLIST) line += "list ";
            if ((t->flags & KxTDF_INDEXED) && (t->flags & KxTDF_ARRAY)) {
                line += "indexed array ";
            } else if (t->flags & (KxTDF_INDEXED | KxTDF_ARRAY)) {
                line += "array ";
            }
            line += t->name;
            if (t->flags & 0x100) line += " (read only) ";
            printText(obj, "%s\n", line.c_str());
        }
    }
    KxSendMsgA3(target, KxRM_FREETAGLIST, 0, 0, &list);
    while (void* rest = KxRemHead(&list)) // a class that added a node without freeing it
        KxFreeMem(rest);
    return 1;
}

int64_t plPrintCurrent(void* obj, KxPrgLngData* d) {
    if (d->current) printText(obj, "%s", d->current);
    return 1;
}

int64_t plParent(void* obj, KxPrgLngData* d) {
    if (!d->current) return 0;
    std::string path = d->current;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return 0;
    setCurrent(obj, path.substr(0, dot));
    return 1;
}

int64_t plNeighbour(void* obj, KxPrgLngData* d, bool next) {
    if (!d->model) return 0;
    if (!d->current || !*d->current) {
        d->error = KxPLERR_NOMOVE;
        return 0;
    }
    std::string path = d->current;
    Resolved r;
    if (!resolve(d, path, &r)) {
        d->error = KxPLERR_NOTFOUND;
        return 0;
    }
    if (!r.isObject()) { // only an object has neighbours to ask for
        d->error = KxPLERR_NOOBJECT;
        return 0;
    }
    void* neighbour = nullptr;
    KxGetAttrs(r.object(), next ? KxRA_Next : KxRA_Previous, &neighbour, KxTAG_END);
    size_t dot = path.rfind('.');
    if (!neighbour || dot == std::string::npos) {
        d->error = KxPLERR_NOMOVE;
        return 0;
    }
    const char* name = nullptr;
    KxGetAttrs(neighbour, KxRA_Name, &name, KxTAG_END);
    return makeCurrent(obj, d, path.substr(0, dot + 1) + (name ? name : ""));
}

int64_t plPrintClass(void* obj, KxPrgLngData* d, KxMsgArgs args) {
    Resolved r;
    if (!d->model || !commandTarget(d, args, &r)) return 0;
    if (!r.isObject()) {
        char type[64] = "";
        KxTidToStr(type, r.descr.type);
        printText(obj, "%s\n", type);
        return 1;
    }
    int32_t clid = -1;
    KxGetAttrs(r.object(), KxRA_ClassID, &clid, KxTAG_END);
    KxClass* cl = KxClassFind(uint32_t(clid));
    printf1(obj, "ID: %d\n", clid);
    if (!cl) return 1;
    printText(obj, "Name: %s\n", cl->hdr.name ? cl->hdr.name : "");
    if (cl->displayName) printText(obj, "Description: %s\n", cl->displayName);
    printf1(obj, "Version: %d\n", cl->version);
    if (cl->vendor) printText(obj, "Organization: %s\n", cl->vendor);
    if (cl->catalog) printText(obj, "Module: %s\n", cl->catalog);
    if (KxClass* super = cl->super) {
        char line[langMaxText + 1];
        snprintf(line, sizeof line, "Super class: %d, %s, %s", int32_t(super->hdr.clid),
                 super->hdr.name ? super->hdr.name : "", super->displayName ? super->displayName : "");
        printText(obj, "%s\n", line);
    }
    return 1;
}

int64_t plRemove(KxPrgLngData* d, KxMsgArgs args) {
    Resolved r;
    if (d->model) commandTarget(d, args, &r);
    return 0;
}

int64_t plGetExtension(void* obj) {
    int32_t clid = -1;
    KxGetAttrs(obj, KxRA_ClassID, &clid, KxTAG_END);
    for (int32_t i = 0; i < languageCount; i++)
        if (languages[i].clid == uint32_t(clid)) return reinterpret_cast<intptr_t>(languages[i].extension);
    return 0;
}

// ---- registry of languages and name mappers ----

int64_t plRegisterLanguage(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto clid = uint32_t(p1);
    for (int32_t i = 0; i < languageCount; i++)
        if (languages[i].clid == clid) return 1;
    if (languageCount == maxLanguages)
        KX_FAIL("kxprglng", 66, 0, "%s: %d", KxAppStr(KxSTR_CannotInstallExtension), int32_t(clid));
    languages[languageCount++] = {clid, reinterpret_cast<const char*>(p2), static_cast<const char*>(args)};
    return 1;
}

int64_t plEnumLanguages(int64_t p1, int64_t p2, KxMsgArgs args) {
    for (int32_t i = 0; i < languageCount; i++)
        KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), reinterpret_cast<intptr_t>(languages[i].name),
                    languages[i].clid, args);
    return 1;
}

int64_t plFindClassByExtension(KxMsgArgs args) {
    auto* ext = static_cast<const char*>(args);
    if (!ext) return 0;
    for (int32_t i = 0; i < languageCount; i++)
        if (languages[i].extension && strncasecmp(languages[i].extension, ext, 256) == 0)
            return languages[i].clid;
    return 0;
}

int64_t plRegisterMapper(int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!mappers) return 0;
    if (mapperCount >= mapperCapacity - 1) {
        uint64_t oldBytes = uint64_t(mapperCapacity) * sizeof(KxPrgLngMapper);
        uint64_t newBytes = uint64_t(mapperCapacity + mapperGrowth) * sizeof(KxPrgLngMapper);
        auto* grown = static_cast<KxPrgLngMapper*>(KxReAllocMem(mappers, oldBytes, newBytes, KxMEMF_CLEAR));
        if (!grown) return 0;
        mappers = grown;
        mapperCapacity += mapperGrowth;
    }
    mappers[mapperCount++] = {int32_t(reinterpret_cast<intptr_t>(args)), reinterpret_cast<KxPrgLngNameFn>(p1),
                              reinterpret_cast<KxPrgLngTypeFn>(p2)};
    return 1;
}

// The class an id belongs to: the id itself, id / 1000 for methods, (id - 500) / 1000 for attributes.
int32_t classOfId(uint32_t id, int32_t kind) {
    int64_t v = id;
    if (kind == 2) return int32_t(v / 1000);
    if (kind == 3) return int32_t((v - 500) / 1000);
    return int32_t(id);
}

// The superclass id, or -1 at the root.
int32_t superOf(KxClass* cl) {
    return cl->super ? int32_t(cl->super->hdr.clid) : -1;
}

int64_t plGetNameForId(int64_t p2, KxMsgArgs args) {
    if (mapperCount == 0) return 0;
    auto id = uint32_t(reinterpret_cast<uintptr_t>(args));
    auto kind = int32_t(p2);
    for (int32_t c = classOfId(id, kind);;) {
        for (int32_t i = 0; i < mapperCount; i++) {
            if (c != -1 && mappers[i].clid != c) continue;
            if (!mappers[i].name) continue;
            if (const char* name = mappers[i].name(id, kind)) return reinterpret_cast<intptr_t>(name);
        }
        KxClass* cl = c >= 0 ? KxClassFind(uint32_t(c)) : nullptr;
        if (!cl) return reinterpret_cast<intptr_t>("(from Unknown author)");
        c = superOf(cl);
        if (c == -1) return 0;
    }
}

int64_t plGetTypeForId(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto kind = int32_t(p1);
    auto id = uint32_t(p2);
    auto* w = static_cast<int64_t*>(args);
    if ((kind != 2 && kind != 3) || mapperCount == 0 || !w) return 0;
    for (int32_t c = classOfId(id, kind);;) {
        for (int32_t i = 0; i < mapperCount; i++) {
            if (mappers[i].clid != c) continue;
            if (!mappers[i].type) break; // ends the search in this class
            if (mappers[i].type(id, kind, &w[0], &w[1], &w[2], &w[3])) return 1;
        }
        KxClass* cl = c >= 0 ? KxClassFind(uint32_t(c)) : nullptr;
        if (!cl) return 0;
        c = superOf(cl);
        if (c == -1) return 0;
    }
}

// ---- object life and attributes ----

// Own tags are applied here; at creation other tags are passed over, through KxSetAttrs they go on.
int64_t plSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    KxPrgLngData* d = langDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxPLA_OutputObj: d->outputObj = reinterpret_cast<void*>(v); break;
        case KxPLA_OutputMth: d->outputMth = uint32_t(v); break;
        case KxPLA_Model: d->model = reinterpret_cast<void*>(v); break;
        case KxPLA_Current: {
            char* copy = v ? KxStrDup(reinterpret_cast<const char*>(v)) : nullptr;
            if (v && !copy) {
                result = reinterpret_cast<intptr_t>(item);
                break;
            }
            KxStrFree(d->current);
            d->current = copy;
            break;
        }
        case KxPLA_ErrorObj: d->errorObj = reinterpret_cast<void*>(v); break;
        case KxPLA_ErrorMth: d->errorMth = uint32_t(v); break;
        default:
            if (creating) break;
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t plGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxPrgLngData* d = langDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* to = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxPLA_OutputObj:
            if (to) *static_cast<void**>(to) = d->outputObj;
            break;
        case KxPLA_OutputMth:
            if (to) *static_cast<int32_t*>(to) = int32_t(d->outputMth);
            break;
        case KxPLA_Model:
            if (to) *static_cast<void**>(to) = d->model;
            break;
        case KxPLA_Current:
            if (to) *static_cast<char**>(to) = d->current;
            break;
        case KxPLA_ErrorObj:
            if (to) *static_cast<void**>(to) = d->errorObj;
            break;
        case KxPLA_ErrorMth:
            if (to) *static_cast<int32_t*>(to) = int32_t(d->errorMth);
            break;
        default: {
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
        }
    }
    return result;
}

int64_t plCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (created) plSet(cl, created, args, true);
    return reinterpret_cast<intptr_t>(created);
}

int64_t plDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxPrgLngData* d = langDataOf(cl, obj);
    KxStrFree(d->current);
    d->current = nullptr;
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t plClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == prgLngClass) {
        KxFreeMem(mappers);
        mappers = nullptr;
        mapperCount = mapperCapacity = 0;
        prgLngClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

// ---- dispatcher ----

int64_t plDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return plCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return plClassFree(cl, obj, p1, p2, args);
    case KxCPLM_REGISTERLANGUAGE: return plRegisterLanguage(p1, p2, args);
    case KxCPLM_ENUMLANGUAGES: return plEnumLanguages(p1, p2, args);
    case KxPLCM_GETNAMEFORID: return plGetNameForId(p2, args);
    case KxPLCM_REGISTERMAPPER: return plRegisterMapper(p1, p2, args);
    case KxPLCM_FINDCLASSBYEXTENSION: return plFindClassByExtension(args);
    case KxPLCM_GETTYPEFORID: return plGetTypeForId(p1, p2, args);
    default: break;
    }
    KxPrgLngData* d = langDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return plDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return plSet(cl, obj, args, false);
    case KxRM_GET: return plGet(cl, obj, args);
    case KxPLM_INTERP: return 0;
    case KxPLM_PRINT: return plPrint(d, p1, args);
    case KxPLM_LOAD: KX_FAIL("kxprglng", 803, 0, "Load not implemented");
    case KxPLM_ERROR: return plError(d, p1, args);
    case KxPLM_MAKECURRENT: return plMakeCurrent(obj, d, args);
    case KxPLM_GETPUBATTR: return plGetPubAttr(d, p1, p2, args);
    case KxPLM_SETPUBATTR: return plSetPubAttr(d, p1, p2, args);
    case KxPLM_LISTPUBATTRS: return plListPubAttrs(obj, d, args);
    case KxPLM_PRINTCURRENT: return plPrintCurrent(obj, d);
    case KxPLM_PARENT: return plParent(obj, d);
    case KxPLM_NEXT: return plNeighbour(obj, d, true);
    case KxPLM_PREV: return plNeighbour(obj, d, false);
    case KxPLM_PRINTCLASS: return plPrintClass(obj, d, args);
    case KxPLM_REMOVE: return plRemove(d, args);
    case KxPLCM_GETEXTENSION: return plGetExtension(obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterPrgLngClass(KxApp* app) {
    if (prgLngClass && KxClassFind(KxCLID_PRGLNG) == prgLngClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    if (!mappers) {
        mappers = static_cast<KxPrgLngMapper*>(
            KxAllocMem(uint64_t(firstMapperCapacity) * sizeof(KxPrgLngMapper), KxMEMF_CLEAR));
        if (!mappers) return 0;
        mapperCapacity = firstMapperCapacity;
        mapperCount = 0;
    }
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_PRGLNG, plDispatcher, int32_t(sizeof(KxPrgLngData)),
                                KxRCA_Name, "kxprglng", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcommon",
                                KxRCA_DisplayName, "Programming Language", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != plDispatcher) return 0; // the id is taken by another class
    KxSetClassAttrs(KxCLID_ROOT, KxRCA_NameServiceClass, int32_t(KxCLID_PRGLNG), KxRCA_NameServiceMethod,
                    int32_t(KxPLCM_GETNAMEFORID), KxTAG_END);
    prgLngClass = cl;
    return 1;
}
