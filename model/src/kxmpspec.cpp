// kxmpspec: statement computing a specular highlight from a colour into the illumination channel.
#include <cstddef>
#include <iterator>

#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxshade.h"
#include "kxmpleaf.h"

namespace {
struct MPSpecularData {
    double sharpness;
    double brightness;
};

constexpr uint16_t mpspecSharpness = offsetof(MPSpecularData, sharpness);
constexpr uint16_t mpspecBrightness = offsetof(MPSpecularData, brightness);
constexpr double mpspecLow = 0.00001, mpspecHigh = 1000000.0;

void mpspecDefaults(void* data) {
    auto* d = static_cast<MPSpecularData*>(data);
    d->sharpness = 10.0;
    d->brightness = 2.0;
}

using K = KxLeafKind;
const KxLeafAttr mpspecAttrs[] = {
    {KxMPSPEA_Sharpness, K::F64, mpspecSharpness, 0, 2, true, mpspecLow, mpspecHigh, false},
    {KxMPSPEA_Brightness, K::F64, mpspecBrightness, 0, 2, true, mpspecLow, mpspecHigh, false},
};

const KxTagDescr mpspecDescr[] = {{"Sharpness", KxMPSPEA_Sharpness, 2, 2, 1, 0, 0, 0, 0},
                                  {"Brightness", KxMPSPEA_Brightness, 2, 2, 1, 0, 0, 0, 0},
                                  {}};

const KxLeafField mpspecFields[] = {{mpspecSharpness, K::F64, 0}, {mpspecBrightness, K::F64, 0}};

const KxLeafTwinTag mpspecTwin[] = {{KxRMPSPEA_Sharpness, K::F64, mpspecSharpness, 0},
                                    {KxRMPSPEA_Brightness, K::F64, mpspecBrightness, 0}};

const char* const mpspecPublicNames[] = {"Brightness", "Sharpness"};
const int32_t mpspecPublicChannels[] = {KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL};

const char* const mpspecDefaultTexts[1] = {"Specular"};
KxStringEntry mpspecTexts[1] = {{"ClassName", const_cast<char*>("Specular"), 0}};
KxApp* mpspecApp = nullptr;
KxMpClassIcon mpspecIcon = {"kxcode/clmpspec", nullptr, {}};

// Class names of the colour input and the illumination output, fetched at registration.
const char* mpspecColorName = nullptr;
const char* mpspecIlmName = nullptr;
int32_t mpspecInputTypes[1] = {1};
int32_t mpspecInputChannels[1] = {int32_t(KxCLID_COLORCHANNEL)};
int32_t mpspecInputIds[1] = {0};
const char* mpspecInputNames[1] = {nullptr};

int32_t mpspecAhead(KxTagItem* items, int32_t room) {
    mpspecInputNames[0] = mpspecColorName;
    const KxTagItem fixed[] = {{KxMATPRPA_Operation, 0, 1},
                               {KxMATPRPA_HasOutput, 0, 1},
                               {KxMATPRPA_OutputChannel, 0, KxCLID_ILMCHANNEL},
                               {KxMATPRPA_OutputType, 0, 1},
                               {KxMATPRPA_OutputIdentifier, 0, 0},
                               {KxMATPRPA_OutputName, 0, reinterpret_cast<intptr_t>(mpspecIlmName)},
                               {KxMATPRPA_InputChannelCount, 0, 1},
                               {KxMATPRPA_InputTypes, 0, reinterpret_cast<intptr_t>(mpspecInputTypes)},
                               {KxMATPRPA_InputChannels, 0, reinterpret_cast<intptr_t>(mpspecInputChannels)},
                               {KxMATPRPA_InputIdentifiers, 0, reinterpret_cast<intptr_t>(mpspecInputIds)},
                               {KxMATPRPA_InputNames, 0, reinterpret_cast<intptr_t>(mpspecInputNames)}};
    int32_t n = 0;
    for (const KxTagItem& t : fixed)
        if (n < room) items[n++] = t;
    return n;
}

const KxLeafClass mpspecClass = {KxCLID_MPSPECULAR,
                                 "kxmpspec",
                                 KxCLID_RMPSPECULAR,
                                 1,
                                 1,
                                 int32_t(sizeof(MPSpecularData)),
                                 mpspecDefaults,
                                 mpspecAttrs,
                                 int32_t(std::size(mpspecAttrs)),
                                 mpspecDescr,
                                 mpspecFields,
                                 int32_t(std::size(mpspecFields)),
                                 mpspecTwin,
                                 int32_t(std::size(mpspecTwin)),
                                 mpspecPublicNames,
                                 mpspecPublicChannels,
                                 2,
                                 &mpspecIcon,
                                 mpspecTexts,
                                 mpspecDefaultTexts,
                                 &mpspecApp,
                                 mpspecAhead,
                                 true};

int64_t mpspecDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxLeafDispatch(mpspecClass, cl, obj, method, p1, p2, args);
}

// The twin, then the two channel classes whose names the node's input and output carry.
int32_t mpspecRegisterNeeds(KxApp* app) {
    if (!KxRegisterRMatPropSpecularClass(app) || !KxRegisterColorChannelClass(app) ||
        !KxRegisterIlmChannelClass(app))
        return 0;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxRCA_Name, &mpspecColorName, KxTAG_END);
    KxGetClassAttrs(KxCLID_ILMCHANNEL, KxRCA_Name, &mpspecIlmName, KxTAG_END);
    return 1;
}
} // namespace

KX_API int32_t KxRegisterMPSpecularClass(KxApp* app) {
    return KxLeafRegister(mpspecClass, app, mpspecRegisterNeeds, mpspecDispatcher);
}
