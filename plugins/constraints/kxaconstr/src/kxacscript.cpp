// kxacscript: script constraint: a script computes each value, blended in with the constraint's weight.
#include <cstring>

#include "kx/kxacevalrec.h"
#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kxacint.h"

namespace {
struct AcScriptData {
    int32_t scriptClid; // interpreter class, 0 none
    char* script;       // owned copy
    double time;        // time last given with NEWTIME
    void* interpreter;  // made on first evaluation, referenced
};

void* acscriptIcon = nullptr;
KxIconData acscriptIconData = {"kxaconstr/kxacscript", nullptr};

inline AcScriptData* acscriptDataOf(KxClass* cl, void* obj) {
    return static_cast<AcScriptData*>(KxInstData(cl, obj));
}

void acscriptDropInterpreter(AcScriptData* d) {
    void* i = d->interpreter;
    d->interpreter = nullptr;
    if (i) KxSendMsgA3(i, KxRM_UNREF, 0, 0, nullptr);
}

void acscriptSetScript(AcScriptData* d, const char* text) {
    if (d->script) KxFreeMem(d->script);
    d->script = nullptr;
    if (!text) return;
    size_t n = strlen(text);
    d->script = KxStrAlloc(n + 1);
    if (d->script) memcpy(d->script, text, n + 1);
}

// Takes the own attributes; false for any other tag.
bool acscriptTake(AcScriptData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxACSCRIPTA_ScriptClid:
        if (int32_t(item->value) != d->scriptClid) {
            d->scriptClid = int32_t(item->value);
            acscriptDropInterpreter(d);
        }
        return true;
    case KxACSCRIPTA_Script: acscriptSetScript(d, reinterpret_cast<const char*>(item->value)); return true;
    default: return false;
    }
}

int64_t acscriptCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    AcScriptData* d = acscriptDataOf(cl, created);
    *d = {};
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        acscriptTake(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t acscriptSet(KxClass* cl, void* obj, KxMsgArgs args) {
    AcScriptData* d = acscriptDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (acscriptTake(d, item)) continue;
        if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t acscriptGet(KxClass* cl, void* obj, KxMsgArgs args) {
    AcScriptData* d = acscriptDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        if (a && item->tag == KxRA_Icon) {
            *static_cast<void**>(a) = kxAcIconFetch(&acscriptIcon, &acscriptIconData);
            continue;
        }
        if (a && item->tag == KxACSCRIPTA_ScriptClid) {
            *static_cast<int32_t*>(a) = d->scriptClid;
            continue;
        }
        if (a && item->tag == KxACSCRIPTA_Script) {
            *static_cast<char**>(a) = d->script;
            continue;
        }
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// The code "P" is declared, set and read with; 0 for a type the class does not handle.
int32_t acscriptCode(int32_t type) {
    switch (type) {
    case 1:
    case 17:
    case 21: return 1;
    case 2: return 2;
    case 6:
    case 11: return 11;
    case 8:
    case 10: return 10;
    case 19: return 19;
    case 20: return 20;
    default: return 0;
    }
}

// Runs the script on one value at at and blends the result in; the value stays when "P" cannot be read.
void acscriptRunOne(AcScriptData* d, int32_t type, double w, uint8_t* at) {
    void* ip = d->interpreter;
    const int32_t code = acscriptCode(type);
    const auto name = reinterpret_cast<intptr_t>("P");
    if (code == 1) {
        int32_t old = 0;
        memcpy(&old, at, 4);
        KxSendMsgA3(ip, KxACONSTR_PLM_SETVAR, 1, name, reinterpret_cast<KxMsgArgs>(intptr_t(old)));
        if (d->script) KxSendMsgA3(ip, KxPLM_INTERP, 0, 0, d->script);
        int32_t p = old;
        if (!KxSendMsgA3(ip, KxACONSTR_PLM_GETVAR, 1, name, &p)) return;
        int32_t v = kxAcToInt((1.0 - w) * old + w * p);
        memcpy(at, &v, 4);
        return;
    }
    const int32_t comps = kxAcComponents(type);
    double old[12], p[12];
    memcpy(old, at, sizeof(double) * size_t(comps));
    memcpy(p, old, sizeof(double) * size_t(comps));
    KxSendMsgA3(ip, KxACONSTR_PLM_SETVAR, code, name, old);
    if (d->script) KxSendMsgA3(ip, KxPLM_INTERP, 0, 0, d->script);
    if (!KxSendMsgA3(ip, KxACONSTR_PLM_GETVAR, code, name, p)) return;
    double v[12];
    for (int32_t k = 0; k < comps; k++)
        v[k] = (1.0 - w) * old[k] + w * p[k];
    memcpy(at, v, sizeof(double) * size_t(comps));
}

int64_t acscriptEvaluate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxACONSTRM_EVALUATE, p1, p2, args)) return 0;
    AcScriptData* d = acscriptDataOf(cl, obj);
    if (!d->scriptClid) return 0;
    int32_t chor = 0, n = 0, type = 0, list = 0, skip = 0;
    double w = 0;
    KxGetAttrs(obj, KxACONSTRA_ChorIndex, &chor, KxACONSTRA_NumVals, &n, KxACONSTRA_Type, &type, KxACONSTRA_List,
               &list, KxACONSTRA_ArraySkip, &skip, KxACONSTRA_Weight, &w, KxTAG_END);
    if (!d->interpreter) {
        void* ip = KxObjectCreate(uint32_t(d->scriptClid), KxTAG_END);
        if (!ip) return 0;
        KxSendMsgA3(ip, KxRM_REF, 0, 0, nullptr);
        d->interpreter = ip;
        KxSendMsgA3(ip, KxACONSTR_PLM_DEFINEVAR, 22, 0, const_cast<char*>("Input"));
        KxSendMsgA3(ip, KxACONSTR_PLM_DEFINEVAR, 22, 0, const_cast<char*>("Target"));
        KxSendMsgA3(ip, KxACONSTR_PLM_DEFINEVAR, 2, 0, const_cast<char*>("Time"));
        KxSendMsgA3(ip, KxACONSTR_PLM_DEFINEVAR, type, 0, const_cast<char*>("P"));
    }
    void* ip = d->interpreter;
    if (void* input = reinterpret_cast<void*>(
            KxSendMsgA3(obj, KxACONSTRM_GETINPUTOBJ, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(chor)))))
        KxSendMsgA3(ip, KxACONSTR_PLM_SETVAR, 22, reinterpret_cast<intptr_t>("Input"), input);
    auto* rec = reinterpret_cast<const KxAcEvalRecord*>(p2);
    KxSendMsgA3(ip, KxACONSTR_PLM_SETVAR, 22, reinterpret_cast<intptr_t>("Target"), rec ? rec->object : nullptr);
    double time = d->time;
    KxSendMsgA3(ip, KxACONSTR_PLM_SETVAR, 2, reinterpret_cast<intptr_t>("Time"), &time);
    if (list) return 1;
    if (!acscriptCode(type)) {
        KxErrPos("kxacscript", 204);
        Kx_Error("Type not supported");
        return 1;
    }
    if (!args) return 1;
    for (int32_t i = 0; i < n; i++)
        acscriptRunOne(d, type, w, static_cast<uint8_t*>(args) + int64_t(i) * skip);
    return 1;
}

void* acscriptFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) : nullptr;
}

int64_t acscriptWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = acscriptFileOf(args);
    if (!file) KX_FAIL("kxacscript", __LINE__, 0, "kxacscript: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    AcScriptData* d = acscriptDataOf(cl, obj);
    const auto length = int32_t(d->script ? strlen(d->script) : 0);
    if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(d->scriptClid)))) return 0;
    if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(length)))) return 0;
    if (!length) return 1;
    return KxSendMsg(file, KxFM_WRITE, KxFIA_Buffer, d->script, KxFIA_Size, length, KxTAG_END) ? 1 : 0;
}

// The script length comes from the stream: bounded before anything is allocated for it.
int64_t acscriptRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    constexpr int32_t acscriptMaxScript = 16 << 20;
    void* file = acscriptFileOf(args);
    if (!file) KX_FAIL("kxacscript", __LINE__, 0, "kxacscript: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    AcScriptData* d = acscriptDataOf(cl, obj);
    int32_t clid = 0;
    if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &clid)) return 0;
    if (clid != d->scriptClid) acscriptDropInterpreter(d);
    d->scriptClid = clid;
    acscriptSetScript(d, nullptr);
    int32_t length = 0;
    if (KxVersionForClid(int32_t(KxCLID_ACONSTR), static_cast<KxTagItem*>(args)) <= 1) {
        int16_t w = 0;
        if (!KxSendMsgA3(file, KxFM_READWORD, 0, 0, &w)) return 0;
        length = uint16_t(w);
    } else if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &length)) {
        return 0;
    }
    if (length == 0) return 1;
    if (length < 0 || length > acscriptMaxScript)
        KX_FAIL("kxacscript", __LINE__, 0, "kxacscript: script length %d out of range", length);
    char* text = KxStrAlloc(uint64_t(length) + 1);
    if (!text) return 0;
    if (!KxSendMsg(file, KxFM_READ, KxFIA_Buffer, text, KxFIA_Size, length, KxTAG_END)) {
        KxFreeMem(text);
        return 0;
    }
    text[length] = 0;
    d->script = text;
    return 1;
}

int64_t acscriptCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    AcScriptData* src = acscriptDataOf(cl, obj);
    AcScriptData* d = acscriptDataOf(cl, copy);
    d->scriptClid = src->scriptClid;
    d->time = src->time;
    d->interpreter = nullptr;
    d->script = nullptr;
    acscriptSetScript(d, src->script);
    return reinterpret_cast<intptr_t>(copy);
}

int64_t acscriptDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return acscriptCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE:
        if (obj != cl) break;
        kxAcIconRelease(&acscriptIcon);
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) acscriptIcon = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (kxAcIsClassRecord(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    AcScriptData* d = acscriptDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE:
        acscriptDropInterpreter(d);
        acscriptSetScript(d, nullptr);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return acscriptSet(cl, obj, args);
    case KxRM_GET: return acscriptGet(cl, obj, args);
    case KxRM_READ: return acscriptRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return acscriptWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return acscriptCopy(cl, obj, p1, p2, args);
    case KxACONSTRM_STOREVALUES:
    case KxACONSTRM_ISMODIFIER: return 1;
    case KxACONSTRM_NEWTIME:
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        if (args) d->time = *static_cast<const double*>(args);
        return 1;
    case KxACONSTRM_EVALUATE: return acscriptEvaluate(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterAcScriptClass(KxApp* app) {
    if (KxClassFind(KxCLID_ACSCRIPT)) return 1;
    if (!KxRegisterAConstrClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ACONSTR, KxCLID_ACSCRIPT, acscriptDispatcher, int32_t(sizeof(AcScriptData)),
                      KxRCA_Name, "kxacscript", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxaconstr",
                      KxRCA_Generation, 1, KxRCA_Version, 2, KxTAG_END);
    if (!cl)
        KX_FAIL("kxacscript", __LINE__, 0, "kxacscript: cannot create class %d with superclass %d",
                int32_t(KxCLID_ACSCRIPT), int32_t(KxCLID_ACONSTR));
    return 1;
}
