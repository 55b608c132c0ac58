// Keyframer: one evaluation of an object with ten key-framed doubles in two choreographies against the
// twenty curve evaluations it rests on, made directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kx/kxaconstrids.h"
#include "kx/kxapp.h"
#include "kx/kxchoryids.h"
#include "kx/kxcurve.h"
#include "kx/kxcurveids.h"
#include "kx/kxfile.h"
#include "kx/kxlang.h"
#include "kx/kxoops.h"
#include "kx/kxttag.h"

namespace {
constexpr uint32_t kfrBenchUserClass = 950100;
constexpr uint32_t kfrBenchTag0 = 950100500;
constexpr int32_t kfrBenchTags = 10;

struct KfrBenchUser {
    double v[kfrBenchTags];
};

int64_t kfrBenchUserDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj || (method != KxRM_SET && method != KxRM_GET))
        return method / 1000 == KxCLID_TTAG ? 0 : KxInheritA3(cl, obj, method, p1, p2, args);
    auto* u = static_cast<KfrBenchUser*>(KxInstData(cl, obj));
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t result = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        uint32_t k = item->tag - kfrBenchTag0;
        auto* a = reinterpret_cast<double*>(item->value);
        if (k >= uint32_t(kfrBenchTags) || !a) {
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (method == KxRM_SET)
            u->v[k] = *a;
        else
            *a = u->v[k];
    }
    return result;
}

struct KfrBenchSetup {
    KxApp* app = nullptr;
    void* user = nullptr;
    void* kf = nullptr;
    std::vector<void*> curves;
    double local = 0.37;

    KfrBenchSetup() {
        app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        KxRegisterFileClass(app);
        KxRegisterPrgLngClass(app);
        KxRegisterCurveClass(app);
        KxRegisterTTagClass(app);
        KxClassCreate(KxCLID_ROOT, kfrBenchUserClass, kfrBenchUserDispatch, int32_t(sizeof(KfrBenchUser)),
                      KxRCA_Name, "kfrbenchuser", KxTAG_END);
        user = KxObjectCreate(kfrBenchUserClass, KxTAG_END);
        kf = KxObjectCreate(KxCLID_KEYFRAME2, KxKFRMA_UserObject, user, KxTAG_END);
        for (int c = 0; c < 2; c++)
            KxSendMsgA3(kf, KxCHRYM_NEWCHOREOGRAPHY, KxCLID_ACKEYFR, c, nullptr);
        for (int i = 0; i < kfrBenchTags; i++) {
            auto* r = reinterpret_cast<void*>(KxSendMsg(kf, KxKFRMM_ADDTAG, KxKFRMA_Tag, kfrBenchTag0 + i,
                                                        KxKFRMA_Type, 2, KxKFRMA_ArraySkip, 8, KxKFRMA_ByValue, 1,
                                                        KxTAG_END));
            for (int c = 0; c < 2; c++) {
                auto* o = reinterpret_cast<void*>(
                    KxSendMsgA3(kf, KxKFRMM_NEWCHOROBJ, reinterpret_cast<intptr_t>(r), 0, KxArgWord(c)));
                for (int k = 0; k <= 8; k++) {
                    double t = k / 8.0, base = 0.0, v = std::sin(i + c + k * 0.7);
                    KxSendMsgA3(o, KxACONSTRM_STOREVALUESFORCED, reinterpret_cast<intptr_t>(&t),
                                reinterpret_cast<intptr_t>(&base), &v);
                }
                curves.push_back(reinterpret_cast<void*>(KxSendMsgA3(o, KxACKEYFRM_GETCURVE, 0, 0, KxArgWord(0))));
            }
        }
        double t = local;
        KxSendMsgA3(kf, KxKFRMM_NEWTIME, 0, 0, &t);
        KxSendMsgA3(kf, KxKFRMM_RECALCTAG, 0, -1, nullptr); // prepares the curves
    }
    ~KfrBenchSetup() {
        KxObjectDelete(kf);
        KxObjectDelete(user);
        KxAppDelete(app);
    }
};

KfrBenchSetup& kfrBenchSetup() {
    static KfrBenchSetup s;
    return s;
}

void BM_KeyframerRecalcTag(benchmark::State& state) {
    auto& s = kfrBenchSetup();
    int32_t live = 0;
    for (void* c : s.curves)
        live += c != nullptr;
    state.counters["curves"] = live;

    for (auto _ : state)
        benchmark::DoNotOptimize(KxSendMsgA3(s.kf, KxKFRMM_RECALCTAG, 0, -1, nullptr));
}
BENCHMARK(BM_KeyframerRecalcTag);

void BM_KeyframerTwentyCurves(benchmark::State& state) {
    auto& s = kfrBenchSetup();
    for (auto _ : state)
        for (void* curve : s.curves) {
            double x = s.local;
            KxSendMsgA3(curve, KxCURVM_TRANSFORM_F, 0, 0, &x);
            benchmark::DoNotOptimize(x);
        }
}
BENCHMARK(BM_KeyframerTwentyCurves);

} // namespace
