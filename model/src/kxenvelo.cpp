// kxenvelo: an envelope maps one attribute of its input object through its curve onto an attribute of its
// output object whenever the input attribute or the curve changes.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxcurve.h"
#include "kx/kxcurveids.h"
#include "kx/kxenvids.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kxcodeicons.h"

namespace {
struct EnvelopeData {
    int32_t number;
    void* input;
    void* output;
    void* curve;
    int32_t inputId;
    int32_t outputId;
    int32_t inputObjectLayer;
    int32_t outputObjectLayer;
    int32_t inputTag;
    int32_t outputTag;
    int32_t inputIndex;
    int32_t outputIndex;
    int32_t inputType;
    int32_t outputType;
    void* inputLayer;
    int32_t inputLockMth;
    void* outputLayer;
    int32_t outputLockMth;
    int32_t releaseMth;
    void* outputPrimLayer;
    int32_t selected;
    int32_t deleting;
    int32_t member;
    int32_t busy;
};

constexpr uint32_t envDepCurve = KxDEPF_DIRECT | KxDEPF_NOREF;
constexpr uint32_t envDepInput = KxDEPF_DIRECT;
constexpr uint32_t envDepOutput = KxDEPF_MUTED;
constexpr int32_t envValueBytes = 128; // room for any attribute value, whatever the declared type says

enum { ENV_DefaultName, ENV_ClassName, ENV_TextCount };
const char* const envDefaultTexts[ENV_TextCount] = {"Envelope", "Envelope"};
KxStringEntry envTexts[ENV_TextCount] = {{"DefaultName", const_cast<char*>("Envelope"), 0},
                                         {"ClassName", const_cast<char*>("Envelope"), 0}};
KxApp* envApp = nullptr;
int32_t envCounter = 0;
void* envIcon = nullptr;
KxIconData envIconData = {"kxcode/clenvelo", nullptr};

inline EnvelopeData* envDataOf(KxClass* cl, void* obj) {
    return static_cast<EnvelopeData*>(KxInstData(cl, obj));
}

const char* envDefaultName() {
    return envTexts[ENV_DefaultName].text ? envTexts[ENV_DefaultName].text : envDefaultTexts[ENV_DefaultName];
}

void* envClassIcon() {
    if (envIcon) return envIcon;
    envIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &envIconData, KxICONA_Width, 16, KxICONA_Height, 16,
                                KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    envIcon = icon;
    return icon;
}

void envAddDependent(void* model, uint32_t flags, void* env) {
    if (model) KxSendMsgA3(model, KxMM_ADDDEPENDENT, flags, 0, env);
}

void envRemoveDependent(void* model, void* env) {
    if (model) KxSendMsgA3(model, KxMM_REMOVEDEPENDENT, 0, 0, env);
}

void envObjectName(void* o, char* out, size_t size) {
    if (!o) {
        snprintf(out, size, "null");
        return;
    }
    const char* name = nullptr;
    KxGetAttrs(o, KxRA_Name, &name, KxTAG_END);
    snprintf(out, size, "%s", name && *name ? name : "Nameless");
}

void envTagName(void* o, int32_t tag, char* out, size_t size) {
    out[0] = 0;
    if (!o || !tag) return;
    char buffer[256] = {};
    if (KxSendMsgA3(o, KxRM_NAMEFORTAG, tag, 0, buffer) && buffer[0])
        snprintf(out, size, "%s", buffer);
    else
        snprintf(out, size, "Nameless");
}

void envRename(void* obj, EnvelopeData* d) {
    char in[128], inTag[128], out[128], outTag[128], name[700];
    envObjectName(d->input, in, sizeof in);
    envTagName(d->input, d->inputTag, inTag, sizeof inTag);
    envObjectName(d->output, out, sizeof out);
    envTagName(d->output, d->outputTag, outTag, sizeof outTag);
    snprintf(name, sizeof name, "%.100s%d:%s(%s)->%s(%s)", envDefaultName(), d->number, in, inTag, out, outTag);
    KxSetAttrs(obj, KxRA_Name, name, KxTAG_END);
}

int32_t envCurveComponents(const EnvelopeData* d) {
    for (int32_t t : {d->inputType, d->outputType})
        if (t == 6 || t == 8 || t == 10 || t == 11) return 3;
    return 1;
}

int64_t envSet(KxClass* cl, void* obj, KxMsgArgs args, bool notify) {
    EnvelopeData* d = envDataOf(cl, obj);
    int64_t result = 0;
    bool tagSet = false, named = false;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const int64_t v = item->value;
        switch (item->tag) {
        case KxENVA_Input:
            envRemoveDependent(d->input, obj);
            d->input = reinterpret_cast<void*>(v);
            if (d->input) {
                envAddDependent(d->input, envDepInput, obj);
                d->inputTag = 0;
            }
            named = true;
            break;
        case KxENVA_Output:
            envRemoveDependent(d->output, obj);
            d->output = reinterpret_cast<void*>(v);
            if (d->output) {
                envAddDependent(d->output, envDepOutput, obj);
                d->outputTag = 0;
            }
            named = true;
            break;
        case KxENVA_InputTag: d->inputTag = int32_t(v), tagSet = named = true; break;
        case KxENVA_OutputTag: d->outputTag = int32_t(v), tagSet = named = true; break;
        case KxENVA_InputObjectId: d->inputId = int32_t(v); break;
        case KxENVA_OutputObjectId: d->outputId = int32_t(v); break;
        case KxENVA_InputObjectLayer: d->inputObjectLayer = int32_t(v); break;
        case KxENVA_OutputObjectLayer: d->outputObjectLayer = int32_t(v); break;
        case KxENVA_InputType: d->inputType = int32_t(v); break;
        case KxENVA_OutputType: d->outputType = int32_t(v); break;
        case KxENVA_InputTagIndex: d->inputIndex = int32_t(v); break;
        case KxENVA_OutputTagIndex: d->outputIndex = int32_t(v); break;
        case KxENVA_InputLayer: d->inputLayer = reinterpret_cast<void*>(v); break;
        case KxENVA_InputLockMth: d->inputLockMth = int32_t(v); break;
        case KxENVA_OutputLayer: d->outputLayer = reinterpret_cast<void*>(v); break;
        case KxENVA_OutputLockMth: d->outputLockMth = int32_t(v); break;
        case KxENVA_ReleaseMth: d->releaseMth = int32_t(v); break;
        case KxENVA_OutputPrimLayer: d->outputPrimLayer = reinterpret_cast<void*>(v); break;
        case KxENVA_Member: d->member = int32_t(v); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        }
    }
    if (tagSet && d->curve) {
        KxSetAttrs(d->curve, KxCURVA_NCurves, envCurveComponents(d), KxTAG_END);
        KxSendMsgA3(obj, KxRM_UPDATE, 0, 0, nullptr);
    }
    if (named) envRename(obj, d);
    if (notify && args) KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    return result;
}

bool envFetch(const EnvelopeData* d, uint32_t tag, void* a) {
    auto i32 = [a](int32_t v) { *static_cast<int32_t*>(a) = v; };
    auto ptr = [a](void* v) { *static_cast<void**>(a) = v; };
    switch (tag) {
    case KxRA_Icon: ptr(envClassIcon()); return true;
    case KxENVA_Input: ptr(d->input); return true;
    case KxENVA_Output: ptr(d->output); return true;
    case KxENVA_Curve: ptr(d->curve); return true;
    case KxENVA_InputTag: i32(d->inputTag); return true;
    case KxENVA_OutputTag: i32(d->outputTag); return true;
    case KxENVA_InputObjectId: i32(d->inputId); return true;
    case KxENVA_OutputObjectId: i32(d->outputId); return true;
    case KxENVA_InputObjectLayer: i32(d->inputObjectLayer); return true;
    case KxENVA_OutputObjectLayer: i32(d->outputObjectLayer); return true;
    case KxENVA_InputType: i32(d->inputType); return true;
    case KxENVA_OutputType: i32(d->outputType); return true;
    case KxENVA_InputTagIndex: i32(d->inputIndex); return true;
    case KxENVA_OutputTagIndex: i32(d->outputIndex); return true;
    default: return false;
    }
}

int64_t envGet(KxClass* cl, void* obj, KxMsgArgs args) {
    EnvelopeData* d = envDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->value && envFetch(d, item->tag, reinterpret_cast<void*>(item->value))) continue;
        if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t envCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[300];
    const int32_t number = envCounter;
    snprintf(name, sizeof name, "%.255s%d", envDefaultName(), number);
    envCounter++;
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)}, {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    EnvelopeData* d = envDataOf(cl, created);
    *d = {};
    d->number = number;
    d->inputIndex = -1;
    d->outputIndex = -1;
    d->curve = KxObjectCreate(KxCLID_CURVE, KxTAG_END);
    envAddDependent(d->curve, envDepCurve, created);
    if (args) envSet(cl, created, args, false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t envDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    EnvelopeData* d = envDataOf(cl, obj);
    if (d->deleting) return 0;
    d->deleting = 1;
    if (void* curve = d->curve) {
        d->curve = nullptr;
        envRemoveDependent(curve, obj);
        KxObjectDelete(curve);
    }
    // Removing the envelope from a model drops that model's reference on it: both sides go first.
    void* input = d->input;
    void* output = d->output;
    d->input = d->output = nullptr;
    KxSendMsgA3(obj, KxRM_REF, 0, 0, nullptr);
    envRemoveDependent(input, obj);
    envRemoveDependent(output, obj);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t envUnref(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    EnvelopeData* d = envDataOf(cl, obj);
    if (!d->deleting && args) {
        if (args == d->input) {
            KxTagItem t[] = {{KxENVA_Input, 0, 0}, {KxTAG_END, 0, 0}};
            envSet(cl, obj, t, false);
        }
        if (args == d->output) {
            KxTagItem t[] = {{KxENVA_Output, 0, 0}, {KxTAG_END, 0, 0}};
            envSet(cl, obj, t, false);
        }
    }
    return KxInheritA3(cl, obj, KxRM_UNREF, p1, p2, args);
}

// Takes the two layers' locks in one order, whatever side they serve, so that two envelopes working on
// the same pair of layers in opposite directions cannot hold one each and wait for the other.
struct EnvLocks {
    void* layer[2] = {};
    int32_t count = 0;
};

EnvLocks envLock(const EnvelopeData* d) {
    EnvLocks locks;
    struct Want {
        void* layer;
        int32_t mth;
    } want[2] = {{d->outputLayer, d->outputLockMth}, {d->inputLayer, d->inputLockMth}};
    if (!want[0].layer || !want[0].mth) want[0] = {};
    if (!want[1].layer || !want[1].mth || want[1].layer == d->outputLayer) want[1] = {};
    if (want[0].layer && want[1].layer && reinterpret_cast<uintptr_t>(want[1].layer) < reinterpret_cast<uintptr_t>(want[0].layer))
        std::swap(want[0], want[1]);
    for (const Want& w : want) {
        if (!w.layer) continue;
        KxSendMsgA3(w.layer, uint32_t(w.mth), 0, 0, nullptr);
        locks.layer[locks.count++] = w.layer;
    }
    return locks;
}

void envRelease(const EnvelopeData* d, const EnvLocks& locks) {
    for (int32_t i = locks.count - 1; i >= 0; i--)
        if (d->releaseMth) KxSendMsgA3(locks.layer[i], uint32_t(d->releaseMth), 0, 0, nullptr);
}

double envMax3(const double* v) {
    return std::max(v[0], std::max(v[1], v[2]));
}

// Maps the input value through the curve and converts it to the output type; false when the pair of types
// has nothing to write. out holds the output value (an integer in its first four bytes).
bool envMap(const EnvelopeData* d, const uint8_t* in, uint8_t* out) {
    void* c = d->curve;
    const int32_t ot = d->outputType;
    double v[4] = {};
    auto putInt = [out](int32_t i) { memcpy(out, &i, 4); };
    auto putDoubles = [out](const double* x, int n) { memcpy(out, x, sizeof(double) * size_t(n)); };
    switch (d->inputType) {
    case 1: {
        int32_t i = 0;
        memcpy(&i, in, 4);
        if (ot == 1) {
            KxSendMsgA3(c, KxCURVM_TRANSFORM_I, 0, 0, &i);
            putInt(i);
            return true;
        }
        double x = i;
        v[0] = v[1] = v[2] = v[3] = x;
        break;
    }
    case 2: {
        double x = 0;
        memcpy(&x, in, 8);
        if (ot == 1 || ot == 2) {
            KxSendMsgA3(c, KxCURVM_TRANSFORM_F, 0, 0, &x);
            if (ot == 1)
                putInt(int32_t(std::clamp(x, -2147483648.0, 2147483647.0)));
            else
                putDoubles(&x, 1);
            return true;
        }
        v[0] = v[1] = v[2] = v[3] = x;
        break;
    }
    case 8: {
        memcpy(v, in, 4 * sizeof(double));
        KxSendMsgA3(c, KxCURVM_TRANSFORM_C, 0, 0, v);
        double m = envMax3(v);
        switch (ot) {
        case 1: putInt(int32_t(std::clamp(m * 100, -2147483648.0, 2147483647.0))); return true;
        case 2: putDoubles(&m, 1); return true;
        case 8: putDoubles(v, 4); return true;
        case 10: putDoubles(v, 3); return true;
        default: return false;
        }
    }
    case 10: {
        memcpy(v, in, 3 * sizeof(double));
        KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, v);
        double m = envMax3(v);
        switch (ot) {
        case 1: putInt(int32_t(std::clamp(m, -2147483648.0, 2147483647.0))); return true;
        case 2: putDoubles(&m, 1); return true;
        case 8: v[3] = 1; putDoubles(v, 4); return true;
        case 10: putDoubles(v, 3); return true;
        default: return false;
        }
    }
    case 12: memcpy(out, in, 8); return true;
    default: return false;
    }
    // An integer or double input for a colour or vector output.
    switch (ot) {
    case 2:
        KxSendMsgA3(c, KxCURVM_TRANSFORM_F, 0, 0, v);
        putDoubles(v, 1);
        return true;
    case 8:
        KxSendMsgA3(c, KxCURVM_TRANSFORM_C, 0, 0, v);
        putDoubles(v, 4);
        return true;
    case 10:
        KxSendMsgA3(c, KxCURVM_TRANSFORM_V, 0, 0, v);
        putDoubles(v, 3);
        return true;
    default: return false;
    }
}

int64_t envUpdate(KxClass* cl, void* obj, KxMsgArgs args) {
    EnvelopeData* d = envDataOf(cl, obj);
    if (!d->member || !d->input || !d->output || !d->inputTag || !d->outputTag || d->busy || !d->curve) return 0;
    if (d->input == d->output && d->inputTag == d->outputTag && d->inputIndex == d->outputIndex) return 0;
    const auto t = uint32_t(reinterpret_cast<uintptr_t>(args));
    if (t && t != uint32_t(d->inputTag) && t != KxCURVA_Points && t != KxCURVA_Points1 && t != KxCURVA_Points2)
        return reinterpret_cast<intptr_t>(obj);
    d->busy = 1;
    EnvLocks locks = envLock(d);
    alignas(16) uint8_t in[envValueBytes] = {};
    alignas(16) uint8_t out[envValueBytes] = {};
    if (d->inputIndex >= 0)
        KxGetIndexedAttr(d->input, uint32_t(d->inputTag), d->inputIndex, in);
    else
        KxGetAttrs(d->input, uint32_t(d->inputTag), in, KxTAG_END);
    if (envMap(d, in, out)) {
        int64_t value = reinterpret_cast<intptr_t>(out);
        bool byValue = d->inputType == 12 ? false : d->outputType == 1;
        if (byValue) {
            int32_t i = 0;
            memcpy(&i, out, 4);
            value = i;
        }
        if (d->outputIndex >= 0)
            KxSetIndexedAttr(d->output, uint32_t(d->outputTag), d->outputIndex, value);
        else
            KxSetAttrs(d->output, uint32_t(d->outputTag), value, KxTAG_END);
        if (d->outputPrimLayer) {
            KxTagItem notice[] = {{uint32_t(d->outputTag), 0, 0}, {KxTAG_END, 0, 0}};
            KxSendMsgA3(d->outputPrimLayer, KxMM_CHANGED, 0, 0, notice);
        }
    }
    envRelease(d, locks);
    d->busy = 0;
    return reinterpret_cast<intptr_t>(obj);
}

int64_t envCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    EnvelopeData* src = envDataOf(cl, obj);
    EnvelopeData* d = envDataOf(cl, copy);
    *d = *src;
    d->member = 0;
    d->busy = 0;
    d->deleting = 0;
    d->curve = src->curve ? reinterpret_cast<void*>(KxSendMsgA3(src->curve, KxRM_COPY, 0, 0, nullptr)) : nullptr;
    envAddDependent(d->curve, envDepCurve, copy);
    envAddDependent(d->input, envDepInput, copy);
    envAddDependent(d->output, envDepOutput, copy);
    return reinterpret_cast<intptr_t>(copy);
}

void* envFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0)) : nullptr;
}

int64_t envWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = envFileOf(args);
    if (!file || !KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    EnvelopeData* d = envDataOf(cl, obj);
    const int32_t fields[] = {d->number,   d->inputId,   d->outputId,  d->inputTag,         d->inputIndex,
                              d->outputTag, d->outputIndex, d->inputType, d->outputType, d->inputObjectLayer,
                              d->outputObjectLayer};
    for (int32_t v : fields)
        if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(v)))) return 0;
    if (!d->curve) return 0;
    return KxSendMsgA3(d->curve, KxRM_WRITE, 0, 0, args) ? 1 : 0;
}

int64_t envRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = envFileOf(args);
    if (!file || !KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    EnvelopeData* d = envDataOf(cl, obj);
    const int32_t version = KxVersionForClid(int32_t(KxCLID_ENVELOPE), static_cast<KxTagItem*>(args));
    int32_t* fields[] = {&d->number,   &d->inputId,   &d->outputId,  &d->inputTag,         &d->inputIndex,
                         &d->outputTag, &d->outputIndex, &d->inputType, &d->outputType, &d->inputObjectLayer,
                         &d->outputObjectLayer};
    for (int32_t* f : fields) {
        if (version < 1 && (f == &d->inputIndex || f == &d->outputIndex)) continue;
        int32_t v = 0;
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &v)) return 0;
        *f = v;
    }
    if (void* old = d->curve) {
        d->curve = nullptr;
        envRemoveDependent(old, obj);
        KxObjectDelete(old);
    }
    d->curve = KxObjectLoad(nullptr, KxRA_FileObject, file, KxTAG_END);
    if (!d->curve) return 0;
    envAddDependent(d->curve, envDepCurve, obj);
    return 1;
}

void envCloseTexts() {
    if (envApp) KxAppCloseLocale(envApp, envTexts, ENV_TextCount);
    for (int32_t i = 0; i < ENV_TextCount; i++)
        if (!envTexts[i].text) envTexts[i].text = const_cast<char*>(envDefaultTexts[i]);
}

int64_t envDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return envCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE:
        if (obj != cl) break;
        if (envIcon) KxSendMsgA3(envIcon, KxRM_UNREF, 0, 0, nullptr);
        envIcon = nullptr;
        return 1;
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            envCloseTexts();
            envIcon = nullptr;
            envCounter = 0;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return envDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return envSet(cl, obj, args, true);
    case KxRM_GET: return envGet(cl, obj, args);
    case KxRM_READ: return envRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return envWrite(cl, obj, p1, p2, args);
    case KxRM_UPDATE: return envUpdate(cl, obj, args);
    case KxRM_UNREF: return envUnref(cl, obj, p1, p2, args);
    case KxRM_COPY: return envCopy(cl, obj, p1, p2, args);
    case KxSLCTBLM_SELECT:
        envDataOf(cl, obj)->selected = int32_t(reinterpret_cast<intptr_t>(args));
        return reinterpret_cast<intptr_t>(obj);
    case KxSLCTBLM_ISSELECTED: return envDataOf(cl, obj)->selected;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterEnvelopeClass(KxApp* app) {
    if (KxClassFind(KxCLID_ENVELOPE)) return 1;
    if (!KxRegisterModelClass(app) || !KxRegisterCurveClass(app)) return 0;
    envApp = app;
    KxAppOpenLocale(app, "kxcode", "kxenvelo", envTexts, ENV_TextCount);
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_ENVELOPE, envDispatcher, int32_t(sizeof(EnvelopeData)),
                                KxRCA_Name, "kxenvelo", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxRCA_DisplayName, envTexts[ENV_ClassName].text,
                                KxRCA_Version, KxENVELOPE_VERSION, KxTAG_END);
    if (!cl) {
        envCloseTexts();
        KX_FAIL("kxenvelo", __LINE__, 0, "kxenvelo: cannot create class %d with superclass %d",
                int32_t(KxCLID_ENVELOPE), int32_t(KxCLID_MODEL));
    }
    return 1;
}
