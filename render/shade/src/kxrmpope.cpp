// kxrmpope: the operation node; one of 41 arithmetic, trigonometric and vector operations on its inputs.
#include <cmath>
#include <type_traits>

#include "kxshadeint.h"

namespace {
struct RmpopeData {
    int32_t operation;
    int32_t count;
    int32_t inputs;
};
static_assert(std::is_trivially_copyable_v<RmpopeData>, "instance data is copied byte-wise");

KxClass* rmpopeClass = nullptr;

inline RmpopeData* rmpopeDataOf(void* obj) {
    return static_cast<RmpopeData*>(KxInstData(rmpopeClass, obj));
}

// Inputs an operation reads; an operation whose inputs are missing writes nothing.
int32_t rmpopeNeeds(int32_t op) {
    switch (op) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 10:
    case 12:
    case 13:
    case 32:
    case 38:
    case 40: return 2;
    case 31: return 3;
    case 37: return 4;
    default: return 1;
    }
}

void rmpopeUnit(double* v) {
    double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l != 0) v[0] /= l, v[1] /= l, v[2] /= l;
}

void rmpopePolar(const double* p, double* o) {
    double x = p[0], y = p[1], z = p[2];
    double r = std::sqrt(x * x + y * y + z * z);
    double zz = r != 0 ? z * 0.999999999 / r : 0;
    double rho = std::sqrt(x * x + y * y);
    double xx = rho != 0 ? x * 0.999999999 / rho : x;
    double t = std::fabs(std::acos(xx)) / 6.2831853072;
    o[2] = r;
    o[1] = std::fabs(std::acos(zz)) / 3.1415926536;
    o[0] = y < 0 ? 1 - t : t;
}

void rmpopeRefract(double a, double b, const double* d, const double* m, double* o) {
    if (std::fabs(a - b) < 1e-4) {
        o[0] = d[0], o[1] = d[1], o[2] = d[2];
        return;
    }
    double u = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
    double q = 1 - a == 0 ? 1 : (1 - b) / (1 - a);
    double z = (1 - u * u) * q;
    if (z >= 1) {
        for (int32_t k = 0; k < 3; k++)
            o[k] = d[k] - 2 * u * m[k];
        rmpopeUnit(o);
    } else if (z < 1e-9) {
        o[0] = d[0], o[1] = d[1], o[2] = d[2];
    } else {
        double t[3] = {d[0] - u * m[0], d[1] - u * m[1], d[2] - u * m[2]};
        rmpopeUnit(t);
        double sz = std::sqrt(z), s = std::sqrt(1 - z);
        for (int32_t k = 0; k < 3; k++)
            o[k] = t[k] * sz + (u < 0 ? -s : s) * m[k];
        rmpopeUnit(o);
    }
}

int64_t rmpopeEval(void* obj, int64_t p1, int64_t p2) {
    RmpopeData* d = rmpopeDataOf(obj);
    auto** in = reinterpret_cast<double**>(p1);
    auto* o = reinterpret_cast<double*>(p2);
    int32_t op = d->operation;
    if (!in || !o || op < 0 || op > 40 || d->inputs < rmpopeNeeds(op)) return 1;
    for (int32_t i = 0; i < rmpopeNeeds(op); i++)
        if (!in[i]) return 1;
    const double* a = in[0];
    const double* b = rmpopeNeeds(op) >= 2 ? in[1] : nullptr;
    int32_t n = d->count < 1 ? 1 : d->count > 3 ? 3 : d->count;
    auto each = [&](auto f) {
        for (int32_t k = 0; k < n; k++)
            f(k);
    };
    switch (op) {
    case 0: each([&](int32_t k) { o[k] = a[k] + b[k]; }); break;
    case 1: {
        double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        o[0] = r[0], o[1] = r[1], o[2] = r[2];
        break;
    }
    case 2:
        each([&](int32_t k) {
            if (b[k] != 0) o[k] = a[k] / b[k];
        });
        break;
    case 3: {
        double v = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        o[0] = o[1] = o[2] = v;
        break;
    }
    case 4: each([&](int32_t k) { o[k] = a[k] > b[k] ? a[k] : b[k]; }); break;
    case 5: each([&](int32_t k) { o[k] = a[k] < b[k] ? a[k] : b[k]; }); break;
    case 6: each([&](int32_t k) { o[k] = a[k] * b[k]; }); break;
    case 7: each([&](int32_t k) { o[k] = std::pow(a[k], b[k]); }); break;
    case 8: each([&](int32_t k) { o[k] = std::sin(a[k]); }); break;
    case 9:
        each([&](int32_t k) {
            if (a[k] >= 0) o[k] = std::sqrt(a[k]);
        });
        break;
    case 10: each([&](int32_t k) { o[k] = a[k] - b[k]; }); break;
    case 11: each([&](int32_t k) { o[k] = std::tan(a[k]); }); break;
    case 12: each([&](int32_t k) { o[k] = a[k] + b[k] - a[k] * b[k]; }); break;
    case 13:
        each([&](int32_t k) {
            double x = a[k] < 0 ? a[k] + b[k] * 1e9 : a[k];
            o[k] = std::fmod(x, b[k]);
        });
        break;
    case 14: each([&](int32_t k) { o[k] = -a[k]; }); break;
    case 15: each([&](int32_t k) { o[k] = std::fabs(a[k]); }); break;
    case 16: {
        double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        each([&](int32_t k) { o[k] = l; });
        break;
    }
    case 17:
        each([&](int32_t k) {
            if (a[k] > 0) o[k] = std::log(a[k]);
        });
        break;
    case 18: each([&](int32_t k) { o[k] = std::cos(a[k]); }); break;
    case 19:
        each([&](int32_t k) {
            double t = std::tan(a[k]);
            if (std::fabs(t) > 1e-8) o[k] = 1 / t;
        });
        break;
    case 20:
        each([&](int32_t k) {
            if (std::fabs(a[k]) <= 1) o[k] = std::asin(a[k]);
        });
        break;
    case 21:
        each([&](int32_t k) {
            if (std::fabs(a[k]) <= 1) o[k] = std::acos(a[k]);
        });
        break;
    case 22: each([&](int32_t k) { o[k] = std::atan(a[k]); }); break;
    case 23: each([&](int32_t k) { o[k] = std::exp(a[k]); }); break;
    case 24: {
        double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        if (l > 1e-8) {
            double v[3] = {a[0] / l, a[1] / l, a[2] / l};
            each([&](int32_t k) { o[k] = v[k]; });
        }
        break;
    }
    case 25:
        each([&](int32_t k) {
            if (std::fabs(a[k]) > 1e-8) o[k] = std::atan(1 / a[k]);
        });
        break;
    case 26: each([&](int32_t k) { o[k] = std::floor(a[k]); }); break;
    case 27: each([&](int32_t k) { o[k] = std::ceil(a[k]); }); break;
    case 28: each([&](int32_t k) { o[k] = std::floor(a[k] + 0.5); }); break;
    case 29: {
        double v = a[0] * a[1] * a[2];
        each([&](int32_t k) { o[k] = v; });
        break;
    }
    case 30: each([&](int32_t k) { o[k] = 1 - a[k]; }); break;
    case 31: {
        const double* c = in[2];
        each([&](int32_t k) { o[k] = (c[k] - b[k]) * a[k] + b[k]; });
        break;
    }
    case 32: each([&](int32_t k) { o[k] = (a[k] + b[k]) * 0.5; }); break;
    case 33: {
        double r[3];
        rmpopePolar(a, r);
        o[0] = r[0], o[1] = r[1], o[2] = r[2];
        break;
    }
    case 34: each([&](int32_t k) { o[k] = a[k] - std::floor(a[k]); }); break;
    case 35: {
        double v = (a[0] + a[1] + a[2]) / 3;
        each([&](int32_t k) { o[k] = v; });
        break;
    }
    case 36: each([&](int32_t k) { o[k] = a[k] == 0 ? 0 : 1 / a[k]; }); break;
    case 37: {
        double r[3];
        rmpopeRefract(a[0], b[0], in[2], in[3], r);
        o[0] = r[0], o[1] = r[1], o[2] = r[2];
        break;
    }
    case 38: {
        double md = b[0] * a[0] + b[1] * a[1] + b[2] * a[2];
        double r[3] = {a[0] - 2 * md * b[0], a[1] - 2 * md * b[1], a[2] - 2 * md * b[2]};
        rmpopeUnit(r);
        o[0] = r[0], o[1] = r[1], o[2] = r[2];
        break;
    }
    case 39: each([&](int32_t k) { o[k] = a[k] > 1e-50 ? 1 : a[k] < -1e-50 ? -1 : 0; }); break;
    case 40: {
        bool flip = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] > 0;
        double v[3] = {a[0], a[1], a[2]};
        each([&](int32_t k) { o[k] = flip ? -v[k] : v[k]; });
        break;
    }
    default: break;
    }
    return 1;
}

int64_t rmpopeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    RmpopeData* d = rmpopeDataOf(created);
    if (args) d->operation = int32_t(KxTagVal(static_cast<KxTagItem*>(args), KxRMPOPEA_Operation, 0));
    KxGetAttrs(created, KxRMPA_OutputSubCount, &d->count, KxRMPA_InputCnt, &d->inputs, KxTAG_END);
    return kxWord(created);
}

int64_t rmpopeSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && item->tag == KxRMPOPEA_Operation) {
            rmpopeDataOf(obj)->operation = int32_t(item->value);
            continue;
        }
        if (method == KxRM_GET && item->tag == KxRMPA_ChangesInputs) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

int64_t rmpopeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto own = [&] { return args && static_cast<KxTagItem*>(args)->tag == KxRMPOPEA_Operation; };
    switch (method) {
    case KxRM_CREATE: return rmpopeCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpopeSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmpopeEval(obj, p1, p2);
    case KxFRBOCM_WRITETAG:
        if (own()) return kxFrbobTyped(KxFRBOCM_WRITELONGTAG, p1, 0, static_cast<KxTagItem*>(args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRBOCM_READTAG:
        if (own()) return kxFrbobReadLongInto(p1, static_cast<KxTagItem*>(args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRMatPropOperationClass(KxApp* app) {
    if (rmpopeClass && KxClassFind(KxCLID_RMPOPERATION) == rmpopeClass) return 1;
    if (!KxRegisterRMatPropClass(app)) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPOPERATION, rmpopeDispatcher,
                                int32_t(sizeof(RmpopeData)), KxRCA_Name, "kxrmpope", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpopeClass = cl;
    return 1;
}
