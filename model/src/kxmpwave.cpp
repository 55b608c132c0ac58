// kxmpwave: statement yielding a periodic wave of its input coordinate (computed by its render twin).
#include <cstddef>
#include <iterator>

#include "kx/kxfrioids.h"
#include "kx/kxshade.h"
#include "kxmpleaf.h"

namespace {
struct MPWaveData {
    int32_t flags;
    double amplitude;
    double base;
};

constexpr uint16_t mpwaveFlags = offsetof(MPWaveData, flags);
constexpr uint16_t mpwaveAmplitude = offsetof(MPWaveData, amplitude);
constexpr uint16_t mpwaveBase = offsetof(MPWaveData, base);

void mpwaveDefaults(void* data) {
    auto* d = static_cast<MPWaveData*>(data);
    d->amplitude = 1.0;
    d->base = 0.0;
    d->flags = 0;
}

using K = KxLeafKind;
const KxLeafAttr mpwaveAttrs[] = {
    {KxMPWAVEA_Amplitude, K::F64, mpwaveAmplitude, 0, 2, false, 0, 0, false},
    {KxMPWAVEA_Base, K::F64, mpwaveBase, 0, 2, false, 0, 0, false},
    {KxMPWAVEA_1D, K::FLAG, mpwaveFlags, 1, 17, false, 0, 0, false},
    {KxMPWAVEA_Centered, K::FLAG, mpwaveFlags, 2, 17, false, 0, 0, false},
};

const KxTagDescr mpwaveDescr[] = {{"Amplitude", KxMPWAVEA_Amplitude, 2, 2, 0, 0, 0, 0, 0},
                                  {"Base", KxMPWAVEA_Base, 2, 2, 0, 0, 0, 0, 0},
                                  {"1D", KxMPWAVEA_1D, 17, 2, 0, 0, 0, 0, 0},
                                  {"Centered", KxMPWAVEA_Centered, 17, 2, 0, 0, 0, 0, 0},
                                  {}};

const KxLeafField mpwaveFields[] = {
    {mpwaveAmplitude, K::F64, 0}, {mpwaveBase, K::F64, 0}, {mpwaveFlags, K::FLAG, 1}};

const KxLeafTwinTag mpwaveTwin[] = {{KxRMPWAVEA_Amplitude, K::F64, mpwaveAmplitude, 0},
                                    {KxRMPWAVEA_Base, K::F64, mpwaveBase, 0},
                                    {KxRMPWAVEA_1D, K::FLAG, mpwaveFlags, 1},
                                    {KxRMPWAVEA_Centered, K::FLAG, mpwaveFlags, 2}};

const char* const mpwavePublicNames[] = {"Amplitude", "Base"};
const int32_t mpwavePublicChannels[] = {KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL};

const char* const mpwaveDefaultTexts[1] = {"Wave"};
KxStringEntry mpwaveTexts[1] = {{"WaveName", const_cast<char*>("Wave"), 0}};
KxApp* mpwaveApp = nullptr;
KxMpClassIcon mpwaveIcon = {"kxcode/clmpwave", nullptr, {}};

const KxLeafClass mpwaveClass = {KxCLID_MPWAVE,
                                 "kxmpwave",
                                 KxCLID_RMPWAVE,
                                 2,
                                 2,
                                 int32_t(sizeof(MPWaveData)),
                                 mpwaveDefaults,
                                 mpwaveAttrs,
                                 int32_t(std::size(mpwaveAttrs)),
                                 mpwaveDescr,
                                 mpwaveFields,
                                 int32_t(std::size(mpwaveFields)),
                                 mpwaveTwin,
                                 int32_t(std::size(mpwaveTwin)),
                                 mpwavePublicNames,
                                 mpwavePublicChannels,
                                 2,
                                 &mpwaveIcon,
                                 mpwaveTexts,
                                 mpwaveDefaultTexts,
                                 &mpwaveApp};

int64_t mpwaveDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxLeafDispatch(mpwaveClass, cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterMPWaveClass(KxApp* app) {
    return KxLeafRegister(mpwaveClass, app, KxRegisterRMatPropWaveClass, mpwaveDispatcher);
}
