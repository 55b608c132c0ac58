// kxmpcell: statement yielding cellular noise of its input coordinate (computed by its render twin).
#include <cstddef>
#include <iterator>

#include "kx/kxfrioids.h"
#include "kx/kxshade.h"
#include "kxmpleaf.h"

namespace {
struct MPCellData {
    int32_t octaves;
    int32_t degree;
    int32_t flags;
    int16_t shape;
    double dimensions;
    double amplitude;
    double amplitudeVariation;
    double support;
    double supportVariation;
    double base;
    double positionVariation;
    double symmetryVariation[3];
    double density[3];
};

constexpr uint16_t mpcellOctaves = offsetof(MPCellData, octaves);
constexpr uint16_t mpcellDegree = offsetof(MPCellData, degree);
constexpr uint16_t mpcellFlags = offsetof(MPCellData, flags);
constexpr uint16_t mpcellShape = offsetof(MPCellData, shape);
constexpr uint16_t mpcellDimensions = offsetof(MPCellData, dimensions);
constexpr uint16_t mpcellAmplitude = offsetof(MPCellData, amplitude);
constexpr uint16_t mpcellAmpVar = offsetof(MPCellData, amplitudeVariation);
constexpr uint16_t mpcellSupport = offsetof(MPCellData, support);
constexpr uint16_t mpcellSupVar = offsetof(MPCellData, supportVariation);
constexpr uint16_t mpcellBase = offsetof(MPCellData, base);
constexpr uint16_t mpcellPosVar = offsetof(MPCellData, positionVariation);
constexpr uint16_t mpcellSymVar = offsetof(MPCellData, symmetryVariation);
constexpr uint16_t mpcellDensity = offsetof(MPCellData, density);

void mpcellDefaults(void* data) {
    auto* d = static_cast<MPCellData*>(data);
    d->octaves = 1;
    d->degree = 2;
    d->dimensions = 2.0;
    d->amplitude = d->amplitudeVariation = d->support = d->supportVariation = d->base = d->positionVariation =
        0.5;
    d->symmetryVariation[0] = d->symmetryVariation[1] = d->symmetryVariation[2] = 0.0;
    d->density[0] = d->density[1] = d->density[2] = 1.0;
    d->flags = 0;
    d->shape = 0;
}

using K = KxLeafKind;
const KxLeafAttr mpcellAttrs[] = {
    {KxMPCNA_Dimensions, K::F64, mpcellDimensions, 0, 2, true, 0.0, 5.0, false},
    {KxMPCNA_Octaves, K::I32, mpcellOctaves, 0, 1, true, 1.0, 8.0, false},
    {KxMPCNA_Amplitude, K::F64, mpcellAmplitude, 0, 2, false, 0, 0, false},
    {KxMPCNA_Base, K::F64, mpcellBase, 0, 2, false, 0, 0, false},
    {KxMPCNA_1D, K::FLAG, mpcellFlags, 1, 17, false, 0, 0, false},
    {KxMPCNA_Additive, K::FLAG, mpcellFlags, 2, 17, false, 0, 0, false},
    {KxMPCNA_Degree, K::I32, mpcellDegree, 0, 17, true, 0.0, 4.0, false},
    {KxMPCNA_AmplitudeVariation, K::F64, mpcellAmpVar, 0, 2, true, 0.0, 1.0, false},
    {KxMPCNA_SupportVariation, K::F64, mpcellSupVar, 0, 2, true, 0.0, 1.0, false},
    // Support sends no animation messages, only the change notice.
    {KxMPCNA_Support, K::F64, mpcellSupport, 0, 0, true, 0.0, 5.0, false},
    {KxMPCNA_PositionVariation, K::F64, mpcellPosVar, 0, 2, true, 0.0, 1.0, false},
    {KxMPCNA_Shape, K::I16, mpcellShape, 0, 1, false, 0, 0, false},
    {KxMPCNA_SymmetryVariation, K::VEC3, mpcellSymVar, 0, 10, true, 0.0, 1.0, false},
    {KxMPCNA_4DInput, K::FLAG, mpcellFlags, 4, 0, false, 0, 0, true},
    {KxMPCNA_Centered, K::FLAG, mpcellFlags, 8, 17, false, 0, 0, false},
    {KxMPCNA_Density, K::VEC3, mpcellDensity, 0, 10, false, 0, 0, false},
};

const KxTagDescr mpcellDescr[] = {{"Dimensions", KxMPCNA_Dimensions, 2, 2, 1, 0, 0, 0, 0},
                                  {"Octaves", KxMPCNA_Octaves, 1, 2, 1, 0, 0, 0, 0},
                                  {"Degree", KxMPCNA_Degree, 1, 2, 1, 0, 0, 0, 0},
                                  {"Amplitude", KxMPCNA_Amplitude, 2, 2, 0, 0, 0, 0, 0},
                                  {"Amp. variation", KxMPCNA_AmplitudeVariation, 2, 2, 1, 0, 0, 0, 0},
                                  {"Base", KxMPCNA_Base, 2, 2, 0, 0, 0, 0, 0},
                                  {"Size", KxMPCNA_Support, 2, 2, 1, 0, 0, 0, 0},
                                  {"Size variation", KxMPCNA_SupportVariation, 2, 2, 1, 0, 0, 0, 0},
                                  {"Pos. variation", KxMPCNA_PositionVariation, 2, 2, 1, 0, 0, 0, 0},
                                  {"Shape", KxMPCNA_Shape, 1, 2, 1, 0, 0, 0, 0},
                                  {"Asymmetry", KxMPCNA_SymmetryVariation, 10, 2, 1, 0, 0, 0, 0},
                                  {"1D", KxMPCNA_1D, 17, 2, 0, 0, 0, 0, 0},
                                  {"Centered", KxMPCNA_Centered, 17, 2, 0, 0, 0, 0, 0},
                                  {"Density", KxMPCNA_Density, 10, 2, 0, 0, 0, 0, 0},
                                  {}};

const KxLeafField mpcellFields[] = {
    {mpcellDimensions, K::F64, 0}, {mpcellOctaves, K::I32, 0}, {mpcellAmplitude, K::F64, 0},
    {mpcellBase, K::F64, 0},       {mpcellFlags, K::FLAG, 0},  {mpcellDegree, K::I32, 0},
    {mpcellSupport, K::F64, 0},    {mpcellSupVar, K::F64, 0},  {mpcellAmpVar, K::F64, 0},
    {mpcellPosVar, K::F64, 0},     {mpcellShape, K::I16, 1},   {mpcellSymVar, K::VEC3, 2},
    {mpcellDensity, K::VEC3, 4}};

const KxLeafTwinTag mpcellTwin[] = {{KxRMPCNA_Dimensions, K::F64, mpcellDimensions, 0},
                                    {KxRMPCNA_Octaves, K::I32, mpcellOctaves, 0},
                                    {KxRMPCNA_Amplitude, K::F64, mpcellAmplitude, 0},
                                    {KxRMPCNA_AmplitudeVariation, K::F64, mpcellAmpVar, 0},
                                    {KxRMPCNA_SupportVariation, K::F64, mpcellSupVar, 0},
                                    {KxRMPCNA_PositionVariation, K::F64, mpcellPosVar, 0},
                                    {KxRMPCNA_Support, K::F64, mpcellSupport, 0},
                                    {KxRMPCNA_Base, K::F64, mpcellBase, 0},
                                    {KxRMPCNA_1D, K::FLAG, mpcellFlags, 1},
                                    {KxRMPCNA_Additive, K::FLAG, mpcellFlags, 2},
                                    {KxRMPCNA_Degree, K::I32, mpcellDegree, 0},
                                    {KxRMPCNA_Shape, K::I16, mpcellShape, 0},
                                    {KxRMPCNA_SymmetryVariation, K::VEC3, mpcellSymVar, 0},
                                    {KxRMPCNA_4DInput, K::FLAG, mpcellFlags, 4},
                                    {KxRMPCNA_Centered, K::FLAG, mpcellFlags, 8},
                                    {KxRMPCNA_Density, K::VEC3, mpcellDensity, 0}};

const char* const mpcellPublicNames[] = {"Dimensions", "Octaves", "Amplitude",      "Amplitude variation",
                                         "Base",       "Size",    "Size variation", "Position variation",
                                         "Asymmetry",  "Density"};
const int32_t mpcellPublicChannels[] = {KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL,
                                        KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL,
                                        KxCLID_FLOATCHANNEL, KxCLID_FLOATCHANNEL, KxCLID_VECTORCHANNEL,
                                        KxCLID_VECTORCHANNEL};

const char* const mpcellDefaultTexts[1] = {"Cell"};
KxStringEntry mpcellTexts[1] = {{"ClassName", const_cast<char*>("Cell"), 0}};
KxApp* mpcellApp = nullptr;
KxMpClassIcon mpcellIcon = {"kxcode/clmpcell", nullptr, {}};

const KxLeafClass mpcellClass = {KxCLID_MPCELLNOISE,
                                 "kxmpcell",
                                 KxCLID_RMPCELLNOISE,
                                 5,
                                 5,
                                 int32_t(sizeof(MPCellData)),
                                 mpcellDefaults,
                                 mpcellAttrs,
                                 int32_t(std::size(mpcellAttrs)),
                                 mpcellDescr,
                                 mpcellFields,
                                 int32_t(std::size(mpcellFields)),
                                 mpcellTwin,
                                 int32_t(std::size(mpcellTwin)),
                                 mpcellPublicNames,
                                 mpcellPublicChannels,
                                 10,
                                 &mpcellIcon,
                                 mpcellTexts,
                                 mpcellDefaultTexts,
                                 &mpcellApp};

int64_t mpcellDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return KxLeafDispatch(mpcellClass, cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterMPCellNoiseClass(KxApp* app) {
    return KxLeafRegister(mpcellClass, app, KxRegisterRMatPropCellNoiseClass, mpcellDispatcher);
}
