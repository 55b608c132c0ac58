// The ray tracer's channels and shading phases: the classes it needs, the channels it installs in the
// ray sample, the phases it installs in the phase system and what each phase reads and writes.
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kxrtint.h"

namespace {

using ChanRegister = int32_t (*)(KxApp*);

const ChanRegister chanClassRegistrations[] = {
    KxRegisterPhaseSystemClass,
    KxRegisterPhaseSurfaceClass,
    KxRegisterPhaseVolumeClass,
    KxRegisterPhaseFilterClass,
    KxRegisterPhaseIlluminateClass,
    KxRegisterPhaseVolumeIlluminateClass,
    KxRegisterPhaseLightClass,
    KxRegisterPhaseRayhitClass,
    KxRegisterPhaseInitRayClass,
    KxRegisterPhaseFinishRayClass,
    KxRegisterPhaseTerminateRayClass,
    KxRegisterPhaseVolumeFilterClass,
    KxRegisterPhaseSurfaceGeometryClass,
    KxRegisterPhaseVolumeShadingClass,
    KxRegisterPhaseCommonClass,
    KxRegisterPhaseFinishSurfaceClass,
    KxRegisterPhaseBeginIlluminationClass,
    KxRegisterPhaseEndIlluminationClass,
    KxRegisterAlphaChannelClass,
    KxRegisterIdChannelClass,
    KxRegisterASCChannelClass,
    KxRegisterColorChannelClass,
    KxRegisterIlmChannelClass,
    KxRegisterNormalChannelClass,
    KxRegisterRayChannelClass,
    KxRegisterRNChannelClass,
    KxRegisterZChannelClass,
    KxRegisterSpotsizeChannelClass,
    KxRegisterScopeChannelClass,
    KxRegisterTimeChannelClass,
    KxRegisterVolumeSamplingChannelClass,
    KxRegisterTransparencyChannelClass,
    KxRegisterMSCChannelClass,
    KxRegisterLSCChannelClass,
    KxRegisterHorizontalChannelClass,
    KxRegisterVerticalChannelClass,
    KxRegisterMapNormalChannelClass,
    KxRegisterSurfaceHorizontalChannelClass,
    KxRegisterSurfaceVerticalChannelClass,
    KxRegisterFadeChannelClass,
    KxRegisterTempChannelClass,
    KxRegisterBumpedNormalChannelClass,
    KxRegisterBumpHeightChannelClass,
    KxRegisterRecDepthChannelClass,
    KxRegisterSignalChannelClass,
    KxRegisterOpThickChannelClass,
    KxRegisterReflRayChannelClass,
    KxRegisterRefrRayChannelClass,
    KxRegisterReflectionChannelClass,
    KxRegisterTurbidityChannelClass,
    KxRegisterTraceRangeChannelClass,
};

// Channel classes by the names the declarations use.
struct ChanName {
    const char* name;
    uint32_t clid;
    int32_t KxPictClassData::*position; // where the installed position is kept, or null
};

const ChanName chanInstalled[] = {
    {"Temp", KxCLID_TEMPCHANNEL, &KxPictClassData::chTemp},
    {"Alpha", KxCLID_ALPHACHANNEL, nullptr},
    {"Normal", KxCLID_NORMALCHANNEL, &KxPictClassData::chNormal},
    {"Identifier", KxCLID_IDCHANNEL, &KxPictClassData::chIdentifier},
    {"Color", KxCLID_COLORCHANNEL, &KxPictClassData::chColor},
    {"Distance", KxCLID_ZCHANNEL, &KxPictClassData::chDistance},
    {"Trace Range", KxCLID_TRACERANGECHANNEL, &KxPictClassData::chTraceRange},
    {"Ray", KxCLID_RAYCHANNEL, &KxPictClassData::chRay},
    {"Coordinates", KxCLID_ASCCHANNEL, &KxPictClassData::chCoordinates},
    {"Map coords", KxCLID_MATSPCOORDCHANNEL, &KxPictClassData::chMapCoords},
    {"UV coords", KxCLID_LSCCHANNEL, &KxPictClassData::chUVCoords},
    {"Illumination", KxCLID_ILMCHANNEL, &KxPictClassData::chIllumination},
    {"Ray*Normal", KxCLID_RNCHANNEL, &KxPictClassData::chRayNormal},
    {"Antialiasing", KxCLID_SPOTSIZECHANNEL, &KxPictClassData::chAntialiasing},
    {"Volume sampling", KxCLID_VOLUMESAMPLINGCHANNEL, &KxPictClassData::chVolumeSampling},
    {"Time", KxCLID_TIMECHANNEL, &KxPictClassData::chTime},
    {"Fade", KxCLID_FADECHANNEL, &KxPictClassData::chFade},
    {"Transparency", KxCLID_TRANSPARENCYCHANNEL, &KxPictClassData::chTransparency},
    {"Bump height", KxCLID_BUMPHEIGHTCHANNEL, &KxPictClassData::chBumpHeight},
    {"Bump normal", KxCLID_BUMPEDNORMALCHANNEL, &KxPictClassData::chBumpNormal},
    {"Recursion", KxCLID_RECDEPTHCHANNEL, &KxPictClassData::chRecursion},
    {"Signal", KxCLID_SIGNALCHANNEL, &KxPictClassData::chSignal},
    {"Optical thickness", KxCLID_OPTHICKCHANNEL, &KxPictClassData::chOpThick},
    {"Reflected ray", KxCLID_REFLRAYCHANNEL, &KxPictClassData::chReflRay},
    {"Refracted ray", KxCLID_REFRRAYCHANNEL, &KxPictClassData::chRefrRay},
    {"Turbidity", KxCLID_TURBIDITYCHANNEL, &KxPictClassData::chTurbidity},
    {"Reflection", KxCLID_REFLECTIONCHANNEL, nullptr},
};

// Channels the phases name without installing them.
const ChanName chanNamedOnly[] = {
    {"Scope", KxCLID_SCOPECHANNEL, nullptr},          {"Map x", KxCLID_HORIZONTALCHANNEL, nullptr},
    {"Map y", KxCLID_VERTICALCHANNEL, nullptr},       {"Map z", KxCLID_MAPNORMALCHANNEL, nullptr},
    {"U direction", KxCLID_SURFHORCHANNEL, nullptr}, {"V direction", KxCLID_SURFVERCHANNEL, nullptr},
};

struct ChanPhase {
    uint32_t clid;
    int32_t KxPictClassData::*index; // where the phase index is kept, or null
};

const ChanPhase chanPhases[] = {
    {KxCLID_PHASESURFACE, &KxPictClassData::phSurface},
    {KxCLID_PHASEFILTER, &KxPictClassData::phFilter},
    {KxCLID_PHASEILLUMINATE, &KxPictClassData::phIlluminate},
    {KxCLID_PHASEBEGINILLUMINATION, &KxPictClassData::phBeginIllumination},
    {KxCLID_PHASEENDILLUMINATION, &KxPictClassData::phEndIllumination},
    {KxCLID_PHASEFINISHSURFACE, &KxPictClassData::phFinishSurface},
    {KxCLID_PHASEVOLUMEILLUMINATE, &KxPictClassData::phVolumeIlluminate},
    {KxCLID_PHASEVOLUME, &KxPictClassData::phVolume},
    {KxCLID_PHASEVOSH, &KxPictClassData::phVolumeShading},
    {KxCLID_PHASELIGHT, &KxPictClassData::phLight},
    {KxCLID_PHASERAYHIT, &KxPictClassData::phRayHit},
    {KxCLID_PHASEINITRAY, &KxPictClassData::phInitRay},
    {KxCLID_PHASEFINISHRAY, &KxPictClassData::phFinishRay},
    {KxCLID_PHASEVOLUMEFILTER, &KxPictClassData::phVolumeFilter},
    {KxCLID_PHASETERMINATERAY, &KxPictClassData::phTerminateRay},
    {KxCLID_PHASESURFACEGEOMETRY, &KxPictClassData::phSurfaceGeometry},
    {KxCLID_PHASECOMMON, nullptr},
};

// What a phase reads and writes, per context; names separated by ", ".
struct ChanDecl {
    uint32_t phase;
    const char* in0;
    const char* in1;
    const char* out0;
    const char* out1;
};

constexpr const char* chanBeginIllumIn =
    "Coordinates, Color, Alpha, Distance, Ray, Illumination, Normal, Bump normal, Bump height, Ray*Normal, "
    "Antialiasing, Time, Scope, Map coords, UV coords, Map x, Map y, Map z, U direction, V direction, Fade, "
    "Recursion, Reflection, Transparency, Trace Range";

const ChanDecl chanDecls[] = {
    {KxCLID_PHASESURFACEGEOMETRY,
     "Coordinates, UV coords, Distance, Ray, Normal, Bump height, Ray*Normal, Antialiasing, Time, Scope, "
     "Map coords, Map x, Map y, Map z, U direction, V direction, Recursion",
     "", "Bump height, Scope", ""},
    {KxCLID_PHASESURFACE,
     "Coordinates, Color, Alpha, Identifier, Distance, Ray, Illumination, Normal, Bump normal, Bump height, "
     "Ray*Normal, Antialiasing, Time, Scope, Map coords, UV coords, Map x, Map y, Map z, U direction, "
     "V direction, Volume sampling, Fade, Recursion, Signal, Optical thickness, Reflection, Transparency, "
     "Trace Range",
     "Optical thickness",
     "Coordinates, Color, Alpha, Identifier, Distance, Ray, Illumination, Bump normal, Scope, Map coords, "
     "UV coords, Map x, Map y, Map z, U direction, V direction, Volume sampling, Fade, Optical thickness, "
     "Reflection, Transparency, Trace Range",
     ""},
    {KxCLID_PHASEFINISHSURFACE,
     "Coordinates, Color, Alpha, Identifier, Distance, Ray, Illumination, Normal, Bump normal, Bump height, "
     "Ray*Normal, Antialiasing, Time, Scope, Map coords, UV coords, Map x, Map y, Map z, U direction, "
     "V direction, Volume sampling, Fade, Recursion, Reflected ray, Refracted ray, Signal, Reflection, "
     "Transparency, Trace Range",
     "",
     "Trace Range, Coordinates, Color, Alpha, Identifier, Distance, Ray, Illumination, Bump normal, Scope, "
     "Map coords, UV coords, Map x, Map y, Map z, U direction, V direction, Volume sampling, Fade, "
     "Reflected ray, Refracted ray, Normal, Ray*Normal",
     ""},
    {KxCLID_PHASEFILTER,
     "Coordinates, Fade, Color, Distance, Ray, Normal, Bump normal, Bump height, Ray*Normal, Antialiasing, "
     "Time, Scope, Map coords, UV coords, Map x, Map y, Map z, U direction, V direction, Optical thickness, "
     "Transparency",
     "Illumination, Distance, Coordinates", "Scope, Transparency, Fade", "Illumination"},
    {KxCLID_PHASEILLUMINATE,
     "Coordinates, Color, Alpha, Distance, Ray, Illumination, Normal, Bump normal, Bump height, Ray*Normal, "
     "Antialiasing, Time, Scope, Map coords, UV coords, Map x, Map y, Map z, U direction, V direction, Fade, "
     "Recursion, Reflected ray, Refracted ray, Reflection, Transparency, Trace Range, Signal",
     "Illumination, Color, Distance, Ray, Ray*Normal", "Color, Alpha, Illumination, Scope, Fade, Trace Range",
     "Illumination"},
    {KxCLID_PHASEBEGINILLUMINATION, chanBeginIllumIn, "", "Color, Alpha, Illumination, Scope, Fade, Trace Range",
     "Illumination"},
    {KxCLID_PHASEENDILLUMINATION, chanBeginIllumIn, "",
     "Color, Alpha, Illumination, Scope, Fade, Reflection, Transparency, Trace Range", "Illumination"},
    {KxCLID_PHASEVOLUME,
     "Coordinates, Color, Distance, Ray, Illumination, Antialiasing, Time, Scope, Map coords, Map x, Map y, "
     "Map z, Turbidity",
     "Alpha, Distance, Illumination, Coordinates", "Color, Illumination, Scope, Coordinates, Map coords, Turbidity",
     "Illumination"},
    {KxCLID_PHASEVOSH, "Distance, Illumination, Turbidity", "Distance, Alpha, Illumination",
     "Illumination, Turbidity", "Illumination, Alpha"},
    {KxCLID_PHASEVOLUMEILLUMINATE, "Ray, Illumination, Color", "Illumination, Color, Ray, Distance", "Illumination",
     "Illumination"},
    {KxCLID_PHASELIGHT, "Coordinates, Distance, Ray, Antialiasing, Time, Scope, Map coords, UV coords, Illumination",
     "Illumination, Color, Coordinates",
     "Coordinates, Distance, Ray, Illumination, Antialiasing, Scope, Map coords, UV coords", ""},
    {KxCLID_PHASERAYHIT, "Coordinates, Distance, Scope, Map coords, UV coords, Recursion", "", "Distance", ""},
    {KxCLID_PHASEINITRAY, "Ray, Coordinates", "", "", ""},
    {KxCLID_PHASEFINISHRAY, "", "", "Illumination, Fade, Distance", "Identifier, Distance, Alpha, Illumination"},
    {KxCLID_PHASEVOLUMEFILTER,
     "Transparency, Coordinates, Distance, Ray, Antialiasing, Time, Scope, Map coords, Map x, Map y, Map z, Fade",
     "Distance, Illumination", "Transparency, Scope, Coordinates, Map coords", "Illumination"},
    {KxCLID_PHASETERMINATERAY,
     "Coordinates, Color, Alpha, Distance, Ray, Illumination, Normal, Ray*Normal, Antialiasing, Time, Scope, "
     "Map coords, UV coords, Map x, Map y, Map z, U direction, V direction, Volume sampling, Fade",
     "", "Illumination", ""},
    {KxCLID_PHASECOMMON, "Scope, Map coords, Time", "", "Scope, Map coords", ""},
};

uint32_t chanClidOf(const char* name, size_t length) {
    for (const ChanName& c : chanInstalled)
        if (std::strlen(c.name) == length && std::strncmp(c.name, name, length) == 0) return c.clid;
    for (const ChanName& c : chanNamedOnly)
        if (std::strlen(c.name) == length && std::strncmp(c.name, name, length) == 0) return c.clid;
    return 0;
}

// Declares every channel of a list for one phase and context.
bool chanDeclare(uint32_t method, uint32_t phase, int32_t context, const char* list) {
    const char* p = list;
    while (*p) {
        const char* end = std::strchr(p, ',');
        size_t length = end ? size_t(end - p) : std::strlen(p);
        uint32_t clid = chanClidOf(p, length);
        if (!clid) KX_FAIL("kxpict", 400, false, "kxraytr: unknown channel %.*s", int(length), p);
        if (!KxSendClassMsgA3(KxCLID_PHASESYSTEM, method, phase, context, KxArgWord(clid)))
            KX_FAIL("kxpict", 401, false, "kxraytr: phase %u refused channel %u", phase, clid);
        if (!end) break;
        p = end + 1;
        while (*p == ' ')
            p++;
    }
    return true;
}

// The phase flag of one context (488009, the phase system's name for it is REGISTERALLINPUTCHANNELS).
bool chanSetFlag(int32_t context, uint32_t phase) {
    return KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_REGISTERALLINPUTCHANNELS, context, 0, KxArgWord(phase)) != 0;
}

bool chanDeclarePhase(const ChanDecl& d) {
    if (d.phase == KxCLID_PHASEINITRAY && !chanSetFlag(1, d.phase)) return false;
    if (d.phase == KxCLID_PHASEFINISHRAY && (!chanSetFlag(0, d.phase) || !chanSetFlag(1, d.phase))) return false;
    if (!chanDeclare(KxPHSYSCM_ADDINPUTCHANNEL, d.phase, 0, d.in0) ||
        !chanDeclare(KxPHSYSCM_ADDINPUTCHANNEL, d.phase, 1, d.in1) ||
        !chanDeclare(KxPHSYSCM_ADDOUTPUTCHANNEL, d.phase, 0, d.out0) ||
        !chanDeclare(KxPHSYSCM_ADDOUTPUTCHANNEL, d.phase, 1, d.out1))
        return false;
    if (d.phase == KxCLID_PHASEINITRAY &&
        !KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_REGISTERALLOUTPUTCHANNELS, 0, 0, KxArgWord(d.phase)))
        return false;
    return true;
}
} // namespace

int32_t KxPictRegisterChannelClasses(KxApp* app) {
    for (ChanRegister registration : chanClassRegistrations)
        if (!registration(app)) return 0;
    return 1;
}

int32_t KxPictInstallChannels() {
    KxPictClassData& c = kxPictClass;
    for (const ChanName& ch : chanInstalled) {
        int64_t position = KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_INSTALLCHANNEL, 0, 0, KxArgWord(ch.clid));
        if (!ch.position) continue;
        if (!position) KX_FAIL("kxpict", 410, 0, "kxraytr: channel %s not installed", ch.name);
        c.*ch.position = int32_t(position);
    }
    for (const ChanPhase& ph : chanPhases) {
        int64_t index = KxSendClassMsgA3(KxCLID_PHASESYSTEM, KxPHSYSCM_INSTALLPHASE, 0, 0, KxArgWord(ph.clid));
        if (index < 0) KX_FAIL("kxpict", 411, 0, "kxraytr: phase %u not installed", ph.clid);
        if (ph.index) c.*ph.index = int32_t(index);
    }
    for (const ChanDecl& d : chanDecls)
        if (!chanDeclarePhase(d)) return 0;
    return 1;
}
