// kxrmpray: the ray tracer node; averages what the renderer's trace callback answers for a bundle of rays.
#include <cmath>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kx/kxmath.h"
#include "kx/kxnoise.h"
#include "kx/kxsampling.h"
#include "kxshadeint.h"

namespace {
struct RmprayData {
    uint8_t normalSide, weightByAngle;
    int8_t traceMode;
    KxTraceCallBack callback;
    double count, randomness; // public attributes 0 and 1, in this order
    int32_t randomnessSlot, countSlot;
};
static_assert(std::is_trivially_copyable_v<RmprayData>, "instance data is copied byte-wise");

KxClass* rmprayClass = nullptr;
int32_t rmprayRange = 0;
const int32_t rmpraySubCounts[2] = {1, 1};

inline RmprayData* rmprayDataOf(void* obj) {
    return static_cast<RmprayData*>(KxInstData(rmprayClass, obj));
}

bool rmprayOwn(uint32_t tag) {
    return tag >= KxRMPRAYA_Randomness && tag <= KxRMPRAYA_TraceMode;
}

bool rmprayApply(RmprayData* d, const KxTagItem* item) {
    int64_t v = item->value;
    switch (item->tag) {
    case KxRMPRAYA_Randomness:
        if (v) d->randomness = *reinterpret_cast<const double*>(v);
        return true;
    case KxRMPRAYA_Count: d->count = double(int32_t(v)); return true;
    case KxRMPRAYA_NormalSide: d->normalSide = v ? 1 : 0; return true;
    case KxRMPRAYA_WeightByAngle: d->weightByAngle = v ? 1 : 0; return true;
    case KxRMPRAYA_TraceMode: d->traceMode = int8_t(v); return true;
    default: return false;
    }
}

bool rmprayGet(RmprayData* d, const KxTagItem* item) {
    int64_t a = item->value;
    if (!a) return rmprayOwn(item->tag);
    switch (item->tag) {
    case KxRMPRAYA_Randomness: *reinterpret_cast<double*>(a) = d->randomness; return true;
    case KxRMPRAYA_Count: *reinterpret_cast<int32_t*>(a) = int32_t(d->count); return true;
    case KxRMPRAYA_NormalSide: *reinterpret_cast<uint8_t*>(a) = d->normalSide; return true;
    case KxRMPRAYA_WeightByAngle: *reinterpret_cast<uint8_t*>(a) = d->weightByAngle; return true;
    case KxRMPRAYA_TraceMode: *reinterpret_cast<int8_t*>(a) = d->traceMode; return true;
    default: return false;
    }
}

// The callback of the engine's ray tracer for the trace mode, or null.
KxTraceCallBack rmprayFindCallback(void* engine, int8_t mode) {
    void* tracer = nullptr;
    if (engine) KxGetAttrs(engine, KxFRA_RayTracer, &tracer, KxTAG_END);
    KxTraceCallBack cb = nullptr;
    if (tracer) KxGetAttrs(tracer, mode ? KxRTA_DistanceTraceCallBack : KxRTA_TraceCallBack, &cb, KxTAG_END);
    return cb;
}

int64_t rmprayCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmprayData* d = rmprayDataOf(created);
    auto* tags = static_cast<KxTagItem*>(args);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmprayApply(d, item);
    void* engine = tags ? kxPtr(KxTagVal(tags, KxFRLOA_RenderEngine, 0)) : nullptr;
    d->callback = rmprayFindCallback(engine, d->traceMode);
    if (!d->callback) {
        KxObjectDelete(created);
        KX_FAIL("kxrmpray", 100, 0, "Ray tracer node without a trace callback");
    }
    int32_t inputs = 0;
    KxGetAttrs(created, KxRMPA_InputCnt, &inputs, KxTAG_END);
    d->countSlot = inputs;
    d->randomnessSlot = inputs + 1;
    return kxWord(created);
}

int64_t rmpraySetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    RmprayData* d = rmprayDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET
                       ? rmprayApply(d, item)
                       : rmprayGet(d, item) || kxPublicGet(item, 2, rmpraySubCounts, &d->count);
        if (!own && KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

inline const double* rmprayTableValue(void* table, int32_t index) {
    return table && index ? *reinterpret_cast<double**>(static_cast<char*>(table) + index) : nullptr;
}

// A unit direction spread around the unit direction b by h.
KxVECTOR rmprayCone(const KxVECTOR& b, const KxVECTOR& t1, const KxVECTOR& t2, double h, uint32_t* state) {
    double theta = 6.283185307179586 * KxGetRNGFloat(state);
    double r = KxGetRNGFloat(state);
    double side = std::sqrt(r) * h, along = std::sqrt(1 - r);
    double c = std::cos(theta) * side, s = std::sin(theta) * side;
    KxVECTOR d{along * b.x + c * t1.x + s * t2.x, along * b.y + c * t1.y + s * t2.y,
               along * b.z + c * t1.z + s * t2.z};
    double len = VLen(&d);
    if (len > 0) d = {d.x / len, d.y / len, d.z / len};
    return d;
}

int64_t rmprayEval(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    RmprayData* d = rmprayDataOf(obj);
    auto** in = reinterpret_cast<double**>(p1);
    auto* out = reinterpret_cast<double*>(p2);
    auto** frame = static_cast<void**>(args);
    int32_t mode = d->traceMode == 0 || d->traceMode == 2 ? d->traceMode : 1;
    const double* eIn = mode == 0 && in ? in[2] : nullptr;
    const double* sIn = in ? in[mode == 0 ? 3 : 2] : nullptr;
    if (!in || !in[0] || !in[1] || !sIn || (mode == 0 && !eIn) || !out || !d->callback) return 1;
    KxVECTOR p{in[0][0], in[0][1], in[0][2]};
    KxVECTOR b{in[1][0], in[1][1], in[1][2]};
    KxVECTOR s{sIn[0], sIn[1], sIn[2]};
    double e[3] = {1, 1, 1};
    if (eIn) e[0] = eIn[0], e[1] = eIn[1], e[2] = eIn[2];
    void* record = frame ? frame[4] : nullptr;
    const double* range = rmprayTableValue(frame ? frame[1] : nullptr, rmprayRange);
    double maxDist = range && range[0] >= 1e-100 ? range[0] : 1e9;
    bool side = d->normalSide && PMul(&s, &b) > 0;

    double countValue = *kxPublicSlot(in, d->countSlot + 1, 0, &d->count);
    int64_t n = countValue >= 1 ? (countValue < 1e6 ? int64_t(countValue) : 1000000) : 1;
    double h = std::fabs(*kxPublicSlot(in, d->countSlot + 1, 1, &d->randomness));
    enum {
        none,
        cone,
        diffuse,
        mixed
    } kind = h < 1e-8         ? none
             : h < 0.99999999 ? cone
             : h > 1.00000001 ? mixed
                              : diffuse;
    uint32_t state = 0;
    uint32_t coneState[2] = {0, 0}; // the stream generator keeps two words
    KxVECTOR bn = b, t1{}, t2{};
    double m = 0;
    if (kind != none) {
        state = KxInitRandKey(&p);
        coneState[0] = state;
        double len = VLen(&b);
        if (len > 0) bn = {b.x / len, b.y / len, b.z / len};
        VGetPerpVect(&bn, &t1, &t2);
        if (kind == mixed) m = (h - 1) / h;
    }
    double sum[3] = {0, 0, 0}, hits = 0, weights = 0;
    for (int64_t i = 0; i < n; i++) {
        KxVECTOR dir = b;
        if (kind == cone) {
            dir = rmprayCone(bn, t1, t2, h, coneState);
        } else if (kind != none) {
            KxDiffuseRayCSFast(&dir, &bn, &t1, &t2, &state);
            if (kind == mixed) {
                KxVECTOR q;
                KxRandomRay2(&q, &state);
                if (PMul(&q, &bn) < 0) q = {-q.x, -q.y, -q.z};
                KxVECTOR mix{(1 - m) * dir.x + m * q.x, (1 - m) * dir.y + m * q.y, (1 - m) * dir.z + m * q.z};
                double len = VLen(&mix);
                dir = len != 0 ? KxVECTOR{mix.x / len, mix.y / len, mix.z / len} : mix;
            }
        }
        double o = PMul(&dir, &s);
        if (d->normalSide && (o > 0) != side)
            dir = {dir.x - 2 * o * s.x, dir.y - 2 * o * s.y, dir.z - 2 * o * s.z};
        double t = d->weightByAngle ? std::fabs(o) : 1;
        double result[3] = {0, 0, 0};
        int32_t hit = d->callback(record, result, &p.x, &dir.x, e, maxDist);
        if (mode == 2) {
            if (hit) hits += t;
        } else {
            for (int32_t k = 0; k < 3; k++)
                sum[k] += result[k] * t;
        }
        weights += t;
    }
    for (int32_t k = 0; k < 3; k++) {
        if (weights < 1e-20)
            out[k] = 0;
        else
            out[k] = mode == 2 ? hits / weights : sum[k] / weights * e[k];
    }
    return 1;
}

int64_t rmprayTagStream(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* item = static_cast<KxTagItem*>(args);
    if (!item || !rmprayOwn(item->tag)) return KxInheritA3(cl, obj, method, p1, p2, args);
    bool write = method == KxFRBOCM_WRITETAG;
    switch (item->tag) {
    case KxRMPRAYA_Randomness:
        return kxFrbobTyped(write ? KxFRBOCM_WRITEFLOATTAG : KxFRBOCM_READFLOATTAG, p1, p2, item);
    case KxRMPRAYA_Count:
        return write ? kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, p2, item) : kxFrbobReadLongInto(p1, item);
    default: return kxFrbobTyped(write ? KxFRBOCM_WRITEBYTETAG : KxFRBOCM_READBYTETAG, p1, p2, item);
    }
}

int64_t rmprayDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rmprayCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpraySetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmprayEval(obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
    case KxFRBOCM_READTAG: return rmprayTagStream(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropRayTracerClass(KxApp* app) {
    if (rmprayClass && KxClassFind(KxCLID_RMPRAYTRACER) == rmprayClass) return 1;
    if (!KxRegisterRMatPropLevelClass(app) || !KxRegisterTraceRangeChannelClass(app)) return 0;
    rmprayRange = int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0,
                                           KxArgWord(KxCLID_TRACERANGECHANNEL)));
    if (!rmprayRange) return 0;
    initsincosval(); // the diffuse spread reads the sine tables
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPLEVEL), KxCLID_RMPRAYTRACER, rmprayDispatcher,
                                int32_t(sizeof(RmprayData)), KxRCA_Name, "kxrmpray", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmprayClass = cl;
    return 1;
}
