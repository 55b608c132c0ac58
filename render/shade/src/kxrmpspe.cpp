// kxrmpspe: the specular node; a Phong-style highlight whose brightness and sharpness children may compute.
#include <cmath>
#include <type_traits>

#include "kx/kxfrio.h"
#include "kxshadeint.h"

namespace {
struct RmpspeData {
    double brightness;
    double sharpness;
};
static_assert(std::is_trivially_copyable_v<RmpspeData>, "instance data is copied byte-wise");

KxClass* rmpspeClass = nullptr;
int32_t rmpspeRay, rmpspeIlm, rmpspeRN, rmpspeRefl;
const int32_t rmpspeSubCounts[2] = {1, 1};

inline RmpspeData* rmpspeDataOf(void* obj) {
    return static_cast<RmpspeData*>(KxInstData(rmpspeClass, obj));
}

inline const double* rmpspeValue(void* table, int32_t index) {
    return table ? *reinterpret_cast<double**>(static_cast<char*>(table) + index) : nullptr;
}

bool rmpspeApply(RmpspeData* d, const KxTagItem* item) {
    if (item->tag != KxRMPSPEA_Brightness && item->tag != KxRMPSPEA_Sharpness) return false;
    if (item->value) {
        double v = *reinterpret_cast<const double*>(item->value);
        (item->tag == KxRMPSPEA_Brightness ? d->brightness : d->sharpness) = v;
    }
    return true;
}

int64_t rmpspeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rmpspeApply(rmpspeDataOf(created), item);
    return kxWord(created);
}

// The level asks for the public attributes while the object is still being created.
int64_t rmpspeSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            if (rmpspeApply(rmpspeDataOf(obj), item)) continue;
        } else {
            int64_t a = item->value;
            bool own = true;
            switch (item->tag) {
            case KxRMPLEVA_EvaluateSuper:
                if (a) *reinterpret_cast<int32_t*>(a) = 1;
                break;
            case KxRMPLEVA_PublicAttrCnt:
                if (a) *reinterpret_cast<int32_t*>(a) = 2;
                break;
            case KxRMPLEVA_PublicAttrSubCounts:
                if (a) *reinterpret_cast<const int32_t**>(a) = rmpspeSubCounts;
                break;
            case KxRMPLEVA_PublicAttrValues:
                if (a) *reinterpret_cast<double**>(a) = &rmpspeDataOf(obj)->brightness;
                break;
            case KxRMPA_ChangesInputs:
                if (a) *reinterpret_cast<int32_t*>(a) = 0;
                break;
            default: own = false;
            }
            if (own) continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = kxWord(item);
    }
    return result;
}

// Inputs: colour, brightness slot, sharpness slot (registers 1 to 3).
int64_t rmpspeEval(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto** in = reinterpret_cast<double**>(p1);
    auto* out = reinterpret_cast<double*>(p2);
    auto** frame = static_cast<void**>(args);
    if (!frame || !frame[2]) return 0;
    if (!in || !in[0] || !in[1] || !in[2] || !out) return 1;
    const double* lightRay = rmpspeValue(frame[2], rmpspeRay);
    const double* light = rmpspeValue(frame[2], rmpspeIlm);
    const double* lightRN = rmpspeValue(frame[2], rmpspeRN);
    const double* surfaceRN = rmpspeValue(frame[1], rmpspeRN);
    const double* refl = rmpspeValue(frame[1], rmpspeRefl);
    if (!lightRay || !light || !lightRN || !surfaceRN || !refl) return 1;
    double a = lightRN[0];
    double u = refl[0] * lightRay[0] + refl[1] * lightRay[1] + refl[2] * lightRay[2];
    if ((surfaceRN[0] > 0) == (a > 0) && u < 0) {
        double k = std::pow(-u, in[2][0]) * std::fabs(a) * in[1][0];
        for (int32_t j = 0; j < 3; j++)
            out[j] = k * light[j] * in[0][j];
    } else {
        out[0] = out[1] = out[2] = 0;
    }
    return 1;
}

const char* rmpspeName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name;
}

int64_t rmpspeEnumInputs(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    const uint32_t order[] = {KxCLID_ILMCHANNEL, KxCLID_RNCHANNEL, KxCLID_RAYCHANNEL, KxCLID_REFLRAYCHANNEL,
                              KxCLID_NORMALCHANNEL};
    for (uint32_t clid : order)
        if (!KxSendMsgA3(kxPtr(p1), method, p2, 0, const_cast<char*>(rmpspeName(clid)))) return 0;
    return KxInheritA3(cl, obj, KxFRMSRCM_ENUMINPUTCHANNELS, p1, p2, args);
}

int64_t rmpspeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto own = [&] {
        auto* item = static_cast<KxTagItem*>(args);
        return item && (item->tag == KxRMPSPEA_Brightness || item->tag == KxRMPSPEA_Sharpness);
    };
    switch (method) {
    case KxRM_CREATE: return rmpspeCreate(cl, obj, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return rmpspeSetGet(cl, obj, method, args);
    case KxRMPM_EVALBYPARAM: return rmpspeEval(p1, p2, args);
    case KxFRMSRCM_ENUMINPUTCHANNELS: return rmpspeEnumInputs(cl, obj, p1, p2, args);
    case KxFRBOCM_WRITETAG:
        if (own()) return kxFrbobTyped(KxFRBOCM_WRITEFLOATTAG, p1, p2, static_cast<KxTagItem*>(args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxFRBOCM_READTAG:
        if (own()) return kxFrbobTyped(KxFRBOCM_READFLOATTAG, p1, p2, static_cast<KxTagItem*>(args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t rmpspeInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}
} // namespace

KX_API int32_t KxRegisterRMatPropSpecularClass(KxApp* app) {
    if (rmpspeClass && KxClassFind(KxCLID_RMPSPECULAR) == rmpspeClass) return 1;
    if (!KxRegisterRMatPropLevelClass(app) || !KxRegisterColorChannelClass(app) ||
        !KxRegisterIlmChannelClass(app) || !KxRegisterNormalChannelClass(app) ||
        !KxRegisterRayChannelClass(app) || !KxRegisterRNChannelClass(app) ||
        !KxRegisterReflRayChannelClass(app))
        return 0;
    int32_t color = rmpspeInstall(KxCLID_COLORCHANNEL);
    rmpspeRay = rmpspeInstall(KxCLID_RAYCHANNEL);
    int32_t normal = rmpspeInstall(KxCLID_NORMALCHANNEL);
    rmpspeIlm = rmpspeInstall(KxCLID_ILMCHANNEL);
    rmpspeRN = rmpspeInstall(KxCLID_RNCHANNEL);
    rmpspeRefl = rmpspeInstall(KxCLID_REFLRAYCHANNEL);
    if (!color || !rmpspeRay || !normal || !rmpspeIlm || !rmpspeRN || !rmpspeRefl) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMPLEVEL), KxCLID_RMPSPECULAR, rmpspeDispatcher,
                                int32_t(sizeof(RmpspeData)), KxRCA_Name, "kxrmpspe", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxshade", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpspeClass = cl;
    return 1;
}
