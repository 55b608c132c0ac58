// kxmpnois: statement yielding fractal noise of its input coordinate (computed by its render twin).
#include <cstddef>
#include <iterator>

#include "kx/kxfrioids.h"
#include "kx/kxshade.h"
#include "kxmpleaf.h"

namespace {
struct MPNoiseData {
    int32_t octaves;
    int32_t flags;
    double dimensions;
    double amplitude;
    double base;
    double density[3];
};

constexpr uint16_t mpnoisOctaves = offsetof(MPNoiseData, octaves);
constexpr uint16_t mpnoisFlags = offsetof(MPNoiseData, flags);
constexpr uint16_t mpnoisDimensions = offsetof(MPNoiseData, dimensions);
constexpr uint16_t mpnoisAmplitude = offsetof(MPNoiseData, amplitude);
constexpr uint16_t mpnoisBase = offsetof(MPNoiseData, base);
constexpr uint16_t mpnoisDensity = offsetof(MPNoiseData, density);

void mpnoisDefaults(void* data) {
    auto* d = static_cast<MPNoiseData*>(data);
    d->octaves = 4;
    d->dimensions = 2.0;
    d->amplitude = 1.0;
    d->base = 0.0;
    d->density[0] = d->density[1] = d->density[2] = 1.0;
    d->flags = 0;
}

using K = KxLeafKind;
const KxLeafAttr mpnoisAttrs[] = {
    {KxMPNOISEA_Dimensions, K::F64, mpnoisDimensions, 0, 2, true, 0.0, 5.0, false},
    {KxMPNOISEA_Octaves, K::I32, mpnoisOctaves, 0, 1, true, 1.0, 8.0, false},
    {KxMPNOISEA_Amplitude, K::F64, mpnoisAmplitude, 0, 2, false, 0, 0, false},
    {KxMPNOISEA_Base, K::F64, mpnoisBase, 0, 2, false, 0, 0, false},
    {KxMPNOISEA_1D, K::FLAG, mpnoisFlags, 1, 17, false, 0, 0, false},
    {KxMPNOISEA_Smooth, K::FLAG, mpnoisFlags, 2, 17, false, 0, 0, false},
    {KxMPNOISEA_4DInput, K::FLAG, mpnoisFlags, 4, 0, false, 0, 0, true},
    {KxMPNOISEA_Centered, K::FLAG, mpnoisFlags, 8, 17, false, 0, 0, false},
    {KxMPNOISEA_Density, K::VEC3, mpnoisDensity, 0, 10, false, 0, 0, false},
};

const KxTagDescr mpnoisDescr[] = {{"Dimensions", KxMPNOISEA_Dimensions, 2, 2, 1, 0, 0, 0, 0},
                                  {"Octaves", KxMPNOISEA_Octaves, 1, 2, 1, 0, 0, 0, 0},
                                  {"Amplitude", KxMPNOISEA_Amplitude, 2, 2, 0, 0, 0, 0, 0},
                                  {"Base", KxMPNOISEA_Base, 2, 2, 0, 0, 0, 0, 0},
                                  {"1D", KxMPNOISEA_1D, 17, 2, 0, 0, 0, 0, 0},
                                  {"Centered", KxMPNOISEA_Centered, 17, 2, 0, 0, 0, 0, 0},
                                  {"Density", KxMPNOISEA_Density, 10, 2, 0, 0, 0, 0, 0},
                                  {}};

const KxLeafField mpnoisFields[] = {{mpnoisDimensions, K::F64, 0}, {mpnoisOctaves, K::I32, 0},
                                    {mpnoisAmplitude, K::F64, 1},  {mpnoisBase, K::F64, 1},
                                    {mpnoisFlags, K::FLAG, 1},     {mpnoisDensity, K::VEC3, 3}};

const KxLeafTwinTag mpnoisTwin[] = {{KxRMPNOA_Dimensions, K::F64, mpnoisDimensions, 0},
                                    {KxRMPNOA_Octaves, K::I32, mpnoisOctaves, 0},
                                    {KxRMPNOA_Amplitude, K::F64, mpnoisAmplitude, 0},
                                    {KxRMPNOA_Base, K::F64, mpnoisBase, 0},
                                    {KxRMPNOA_1D, K::FLAG, mpnoisFlags, 1},
                                    {KxRMPNOA_Smooth, K::FLAG, mpnoisFlags, 2},
                                    {KxRMPNOA_4DInput, K::FLAG, mpnoisFlags, 4},
                                    {KxRMPNOA_Centered, K::FLAG, mpnoisFlags, 8},
                                    {KxRMPNOA_Density, K::VEC3, mpnoisDensity, 0}};

const char* const mpnoisPublicNames[] = {"Dimensions", "Octaves", "Amplitude", "Base", "Density"};
const int32_t mpnoisPublicChannels[] = {KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL,
                                        KxCLID_FLOATCHANNEL, KxCLID_VECTORCHANNEL};

const char* const mpnoisDefaultTexts[1] = {"Noise"};
KxStringEntry mpnoisTexts[1] = {{"NoiseName", const_cast<char*>("Noise"), 0}};
KxApp* mpnoisApp = nullptr;
KxMpClassIcon mpnoisIcon = {"kxcode/clmpnois", nullptr, {}};

const KxLeafClass mpnoisClass = {KxCLID_MPNOISE,
                                 "kxmpnois",
                                 KxCLID_RMPNOISE,
                                 4,
                                 4,
                                 int32_t(sizeof(MPNoiseData)),
                                 mpnoisDefaults,
                                 mpnoisAttrs,
                                 int32_t(std::size(mpnoisAttrs)),
                                 mpnoisDescr,
                                 mpnoisFields,
                                 int32_t(std::size(mpnoisFields)),
                                 mpnoisTwin,
                                 int32_t(std::size(mpnoisTwin)),
                                 mpnoisPublicNames,
                                 mpnoisPublicChannels,
                                 5,
                                 &mpnoisIcon,
                                 mpnoisTexts,
                                 mpnoisDefaultTexts,
                                 &mpnoisApp};

int64_t mpnoisDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxLeafDispatch(mpnoisClass, cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterMPNoiseClass(KxApp* app) {
    return KxLeafRegister(mpnoisClass, app, KxRegisterRMatPropNoiseClass, mpnoisDispatcher);
}
