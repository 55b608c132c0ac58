// kxmprand: statement yielding a random value of its input coordinate (computed by its render twin).
#include <cstddef>
#include <iterator>

#include "kx/kxfrioids.h"
#include "kx/kxshade.h"
#include "kxmpleaf.h"

namespace {
struct MPRandomData {
    int32_t flags;
    double density;
    double amplitude;
    double base;
};

constexpr uint16_t mprandFlags = offsetof(MPRandomData, flags);
constexpr uint16_t mprandDensity = offsetof(MPRandomData, density);
constexpr uint16_t mprandAmplitude = offsetof(MPRandomData, amplitude);
constexpr uint16_t mprandBase = offsetof(MPRandomData, base);

void mprandDefaults(void* data) {
    auto* d = static_cast<MPRandomData*>(data);
    d->density = 0.5;
    d->amplitude = 1.0;
    d->base = 0.0;
    d->flags = 0;
}

using K = KxLeafKind;
const KxLeafAttr mprandAttrs[] = {
    {KxMPRANDOMA_Density, K::F64, mprandDensity, 0, 2, true, 0.0, 1.0, false},
    {KxMPRANDOMA_Amplitude, K::F64, mprandAmplitude, 0, 2, false, 0, 0, false},
    {KxMPRANDOMA_Base, K::F64, mprandBase, 0, 2, false, 0, 0, false},
    {KxMPRANDOMA_1D, K::FLAG, mprandFlags, 1, 17, false, 0, 0, false},
    {KxMPRANDOMA_Centered, K::FLAG, mprandFlags, 2, 17, false, 0, 0, false},
};

// Density has no range here although setting it keeps it in 0..1.
const KxTagDescr mprandDescr[] = {{"Density", KxMPRANDOMA_Density, 2, 2, 0, 0, 0, 0, 0},
                                  {"Amplitude", KxMPRANDOMA_Amplitude, 2, 2, 0, 0, 0, 0, 0},
                                  {"Base", KxMPRANDOMA_Base, 2, 2, 0, 0, 0, 0, 0},
                                  {"1D", KxMPRANDOMA_1D, 17, 2, 0, 0, 0, 0, 0},
                                  {"Centered", KxMPRANDOMA_Centered, 17, 2, 0, 0, 0, 0, 0},
                                  {}};

const KxLeafField mprandFields[] = {{mprandDensity, K::F64, 0},
                                    {mprandAmplitude, K::F64, 1},
                                    {mprandBase, K::F64, 1},
                                    {mprandFlags, K::FLAG, 1}};

const KxLeafTwinTag mprandTwin[] = {{KxRMPRNDA_Density, K::F64, mprandDensity, 0},
                                    {KxRMPRNDA_Amplitude, K::F64, mprandAmplitude, 0},
                                    {KxRMPRNDA_Base, K::F64, mprandBase, 0},
                                    {KxRMPRNDA_1D, K::FLAG, mprandFlags, 1},
                                    {KxRMPRNDA_Centered, K::FLAG, mprandFlags, 2}};

const char* const mprandPublicNames[] = {"Amplitude", "Base", "Density"};
const int32_t mprandPublicChannels[] = {KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL};

const char* const mprandDefaultTexts[1] = {"Random"};
KxStringEntry mprandTexts[1] = {{"RandomName", const_cast<char*>("Random"), 0}};
KxApp* mprandApp = nullptr;
KxMpClassIcon mprandIcon = {"kxcode/clmprand", nullptr, {}};

const KxLeafClass mprandClass = {KxCLID_MPRANDOM,
                                 "kxmprand",
                                 KxCLID_RMPRANDOM,
                                 2,
                                 2,
                                 int32_t(sizeof(MPRandomData)),
                                 mprandDefaults,
                                 mprandAttrs,
                                 int32_t(std::size(mprandAttrs)),
                                 mprandDescr,
                                 mprandFields,
                                 int32_t(std::size(mprandFields)),
                                 mprandTwin,
                                 int32_t(std::size(mprandTwin)),
                                 mprandPublicNames,
                                 mprandPublicChannels,
                                 3,
                                 &mprandIcon,
                                 mprandTexts,
                                 mprandDefaultTexts,
                                 &mprandApp};

int64_t mprandDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxLeafDispatch(mprandClass, cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterMPRandomClass(KxApp* app) {
    return KxLeafRegister(mprandClass, app, KxRegisterRMatPropRandomClass, mprandDispatcher);
}
