// kxrmpdif: the diffuse node; adds the Lambert term of a light to the surface's illumination.
#include <cmath>

#include "kx/kxfrio.h"
#include "kxshadeint.h"

namespace {
KxClass* rmpdifClass = nullptr;
int32_t rmpdifColor, rmpdifRay, rmpdifNormal, rmpdifIlm, rmpdifRN;

inline double* rmpdifValue(void* table, int32_t index) {
    return *reinterpret_cast<double**>(static_cast<char*>(table) + index);
}

int64_t rmpdifEvaluate(KxMsgArgs args) {
    auto** frame = static_cast<void**>(args);
    if (!frame || !frame[1] || !frame[2]) return 1;
    void* s = frame[1];
    void* l = frame[2];
    const double* ray = rmpdifValue(l, rmpdifRay);
    const double* normal = rmpdifValue(s, rmpdifNormal);
    const double* rn = rmpdifValue(s, rmpdifRN);
    const double* k = rmpdifValue(s, rmpdifColor);
    const double* light = rmpdifValue(l, rmpdifIlm);
    double* ilm = rmpdifValue(s, rmpdifIlm);
    if (!ray || !normal || !rn || !k || !light || !ilm) return 1;
    double d = ray[0] * normal[0] + ray[1] * normal[1] + ray[2] * normal[2];
    if ((rn[0] > 0) != (d > 0)) return 1;
    if (k[0] == 0 && k[1] == 0 && k[2] == 0) return 1;
    for (int32_t j = 0; j < 3; j++)
        ilm[j] += std::fabs(d) * light[j] * k[j];
    return 1;
}

const char* rmpdifName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name;
}

int64_t rmpdifEnum(bool output, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    if (output)
        return KxSendMsgA3(kxPtr(p1), method, p2, 0, const_cast<char*>(rmpdifName(KxCLID_ILMCHANNEL))) ? 1
                                                                                                       : 0;
    const uint32_t order[] = {KxCLID_ILMCHANNEL, KxCLID_COLORCHANNEL, KxCLID_RNCHANNEL, KxCLID_RAYCHANNEL,
                              KxCLID_NORMALCHANNEL};
    for (uint32_t clid : order)
        if (!KxSendMsgA3(kxPtr(p1), method, p2, 0, const_cast<char*>(rmpdifName(clid)))) return 0;
    return 1;
}

int64_t rmpdifGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxRMPA_ChangesInputs) {
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = 0;
        } else if (KxInheritTag(cl, obj, KxRM_GET, item)) {
            result = kxWord(item);
        }
    }
    return result;
}

int64_t rmpdifDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_GET: return rmpdifGet(cl, obj, args);
    case KxRMPM_EVALUATE: return rmpdifEvaluate(args);
    case KxFRMSRCM_ENUMOUTPUTCHANNELS: return rmpdifEnum(true, p1, p2, args);
    case KxFRMSRCM_ENUMINPUTCHANNELS: return rmpdifEnum(false, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t rmpdifInstall(uint32_t clid) {
    return int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(clid)));
}
} // namespace

KX_API int32_t KxRegisterRMatPropDiffuseClass(KxApp* app) {
    if (rmpdifClass && KxClassFind(KxCLID_RMPDIFFUSE) == rmpdifClass) return 1;
    if (!KxRegisterRMatPropClass(app) || !KxRegisterColorChannelClass(app) ||
        !KxRegisterIlmChannelClass(app) || !KxRegisterNormalChannelClass(app) ||
        !KxRegisterRayChannelClass(app) || !KxRegisterRNChannelClass(app))
        return 0;
    rmpdifColor = rmpdifInstall(KxCLID_COLORCHANNEL);
    rmpdifRay = rmpdifInstall(KxCLID_RAYCHANNEL);
    rmpdifNormal = rmpdifInstall(KxCLID_NORMALCHANNEL);
    rmpdifIlm = rmpdifInstall(KxCLID_ILMCHANNEL);
    rmpdifRN = rmpdifInstall(KxCLID_RNCHANNEL);
    if (!rmpdifColor || !rmpdifRay || !rmpdifNormal || !rmpdifIlm || !rmpdifRN) return 0;
    KxClass* cl = KxClassCreate(int32_t(KxCLID_RMATPROP), KxCLID_RMPDIFFUSE, rmpdifDispatcher, 0, KxRCA_Name,
                                "kxrmpdif", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxshade",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    rmpdifClass = cl;
    return 1;
}
