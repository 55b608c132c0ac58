// The typed channel bases (colour, vector, float) and the channel classes below them, built from one table.
#include <cstring>

#include "kx/kxfrio.h"
#include "kx/kxoops.h"

namespace {
enum ChtabRule : int32_t {
    chtabInherit = 0,
    chtabOneAlways,    // normal value 1 for every storage type
    chtabDistance,     // 65535 / 4095 / 64 / 1
    chtabColorNormal,  // 65535 / 4095 / 255 / 1
    chtabVectorNormal, // 65535 / 4095 / 127 / 1
    chtabUnsignedInts, // signed only for non-integer storage
    chtabSignedAlways,
};

struct ChtabDef {
    uint32_t clid;
    uint32_t super; // typed base, or the channel base for the typed bases
    const char* firstName;
    const char* lastName; // null: the class passes one name only
    int32_t type;         // KxCHCA_Type, 0 = inherited
    bool ownIds;          // components named clid*1000+500+j
    const double* defaultValue;
    int32_t storage; // 0 = inherited
    int32_t normalRule;
    int32_t signedRule;
    const char* oldName; // outdated channel name that RENAMECHANNEL replaces
};

constexpr double chtabOnes[3] = {1.0, 1.0, 1.0};
constexpr double chtabZeros[3] = {0.0, 0.0, 0.0};
const char* const chtabRGB[3] = {"R", "G", "B"};
const char* const chtabXYZ[3] = {"X", "Y", "Z"};

constexpr uint32_t chtabCol = KxCLID_COLORCHANNEL, chtabVec = KxCLID_VECTORCHANNEL,
                   chtabFlt = KxCLID_FLOATCHANNEL;

const ChtabDef chtabDefs[] = {
    {chtabCol, KxCLID_CHANNEL, "kxchcol", "Color", 8, true, chtabOnes, 4, chtabColorNormal, chtabUnsignedInts,
     nullptr},
    {chtabVec, KxCLID_CHANNEL, "Vector", "kxchvec", 10, true, chtabZeros, 2, chtabVectorNormal,
     chtabSignedAlways, nullptr},
    {chtabFlt, KxCLID_CHANNEL, "kxchflt", "Float", 2, false, chtabZeros, 2, chtabColorNormal,
     chtabUnsignedInts, nullptr},
    {KxCLID_NORMALCHANNEL, chtabVec, "kxchnorm", "Normal", 0, true, nullptr, 0, 0, 0, "Surface Normal"},
    {KxCLID_RECDEPTHCHANNEL, chtabFlt, "kxchrecd", "Recursion", 0, false, nullptr, 4, chtabOneAlways, 0,
     nullptr},
    {KxCLID_SIGNALCHANNEL, chtabCol, "kxchsig", "Signal", 0, false, nullptr, 4, chtabOneAlways, 0, nullptr},
    {KxCLID_RAYCHANNEL, chtabVec, "kxchray", "Ray", 0, true, nullptr, 0, 0, 0, nullptr},
    {KxCLID_ASCCHANNEL, chtabVec, "kxchasc", "Coordinates", 0, true, nullptr, 0, 0, 0, nullptr},
    {KxCLID_ALPHACHANNEL, chtabFlt, "kxcha", "Alpha", 0, false, nullptr, 4, 0, 0, nullptr},
    {KxCLID_ZCHANNEL, chtabFlt, "kxchz", "Distance", 0, false, nullptr, 0, chtabDistance, 0, nullptr},
    {KxCLID_IDCHANNEL, chtabFlt, "kxchid", "Identifier", 0, false, nullptr, 1, chtabOneAlways, 0, nullptr},
    {KxCLID_ILMCHANNEL, chtabCol, "kxchilm", "Illumination", 0, true, chtabZeros, 3, 0, 0, nullptr},
    {KxCLID_MATSPCOORDCHANNEL, chtabVec, "kxchmsc", "Map coords", 0, true, nullptr, 0, 0, 0,
     "Mat. space coords"},
    {KxCLID_HORIZONTALCHANNEL, chtabVec, "kxchhor", "Map x", 0, true, nullptr, 0, 0, 0, "Mapping Horizontal"},
    {KxCLID_BUMPEDNORMALCHANNEL, chtabVec, "kxchbnor", "Bump normal", 0, true, nullptr, 0, 0, 0, nullptr},
    {KxCLID_BUMPHEIGHTCHANNEL, chtabFlt, "kxchbump", "Bump height", 0, false, nullptr, 4, 0, 0, nullptr},
    {KxCLID_VERTICALCHANNEL, chtabVec, "kxchver", "Map y", 0, true, nullptr, 0, 0, 0, "Mapping vertical"},
    {KxCLID_LSCCHANNEL, chtabVec, "kxchlsc", "UV coords", 0, true, nullptr, 0, 0, 0, "UV Coords"},
    {KxCLID_RNCHANNEL, chtabFlt, "kxchrn", "Ray*Normal", 0, false, nullptr, 0, 0, 0, nullptr},
    {KxCLID_REFLRAYCHANNEL, chtabVec, "kxchrefl", "Reflected ray", 0, true, nullptr, 0, 0, 0, nullptr},
    {KxCLID_TRANSPARENCYCHANNEL, chtabCol, "kxchtran", "Transparency", 0, true, chtabZeros, 0, 0, 0, nullptr},
    {KxCLID_REFRRAYCHANNEL, chtabVec, "kxchrefr", "Refracted ray", 0, true, nullptr, 0, 0, 0, nullptr},
    {KxCLID_OPTHICKCHANNEL, chtabFlt, "kxchothi", "Optical thickness", 0, false, nullptr, 0, 0, 0, nullptr},
    {KxCLID_REFLECTIONCHANNEL, chtabCol, "kxchrefc", "Reflection", 0, false, chtabZeros, 0, 0, 0, nullptr},
    {KxCLID_TURBIDITYCHANNEL, chtabFlt, "kxchturb", "Turbidity", 0, false, nullptr, 0, 0, 0, nullptr},
    {KxCLID_TEMPCHANNEL, chtabVec, "kxchtmp", "Temp", 0, true, nullptr, 0, 0, 0, nullptr},
    {KxCLID_MAPNORMALCHANNEL, chtabVec, "kxchmnor", "Map z", 0, true, nullptr, 0, 0, 0, nullptr},
    {KxCLID_TRACERANGECHANNEL, chtabFlt, "kxchtracerange", "Trace Range", 0, false, nullptr, 0, chtabDistance,
     0, nullptr},
    {KxCLID_SPOTSIZECHANNEL, chtabVec, "kxchspot", "Antialiasing", 0, true, nullptr, 0, 0, 0, nullptr},
    {KxCLID_SCOPECHANNEL, chtabFlt, "kxchscop", "Scope", 0, false, nullptr, 0, 0, 0, nullptr},
    {KxCLID_TIMECHANNEL, chtabFlt, "kxchtime", "Time", 0, false, nullptr, 0, 0, 0, nullptr},
    {KxCLID_VOLUMESAMPLINGCHANNEL, chtabFlt, "kxchvols", "Volume sampling", 0, false, nullptr, 0,
     chtabOneAlways, 0, "Volume Sampling"},
    {KxCLID_SURFHORCHANNEL, chtabVec, "kxchshor", "U direction", 0, true, nullptr, 0, 0, 0,
     "Surface Horizontal"},
    {KxCLID_SURFVERCHANNEL, chtabVec, "kxchsver", "V direction", 0, true, nullptr, 0, 0, 0,
     "Surface Vertical"},
    {KxCLID_FADECHANNEL, chtabFlt, "kxchfade", "Fade", 0, false, nullptr, 4, 0, 0, nullptr},
    {KxCLID_INSTIDCHANNEL, chtabVec, "kxchinst", nullptr, 0, false, nullptr, 1, chtabOneAlways,
     chtabUnsignedInts, nullptr},
};
constexpr int32_t chtabCount = int32_t(sizeof(chtabDefs) / sizeof(chtabDefs[0]));

KxClass* chtabClasses[chtabCount] = {};
int32_t chtabIds[chtabCount][3] = {};

int32_t chtabFind(uint32_t clid) {
    for (int32_t i = 0; i < chtabCount; i++)
        if (chtabDefs[i].clid == clid) return i;
    return -1;
}

int64_t chtabNormalValue(int32_t rule, uint32_t type) {
    if (rule == chtabOneAlways) return 1;
    switch (type) {
    case KxTID_INT: return 65535;
    case KxTID_WORD: return 4095;
    case KxTID_BYTE: return rule == chtabDistance ? 64 : rule == chtabVectorNormal ? 127 : 255;
    default: return 1;
    }
}

int64_t chtabSigned(int32_t rule, uint32_t type) {
    if (rule == chtabSignedAlways) return 1;
    return type == KxTID_INT || type == KxTID_WORD || type == KxTID_BYTE ? 0 : 1;
}

template <class T> void chtabStore(int64_t address, T value) {
    if (address) *reinterpret_cast<T*>(address) = value;
}

// Answers the attributes this class level gives itself; the rest go to the superclass one by one.
int64_t chtabGetClassAttr(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, const ChtabDef& d,
                          int32_t index) {
    auto* self = static_cast<KxObjectHeader*>(obj);
    if (obj != self->cl) return KxSendMsgA3(self->cl, KxRM_GETCLATTR, p1, p2, args);
    bool typed = d.super == KxCLID_CHANNEL;
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t a = item->value;
        bool own = true;
        switch (item->tag) {
        case KxCHCA_Type:
            if (d.type)
                chtabStore<int32_t>(a, d.type);
            else
                own = false;
            break;
        case KxCHCA_DefaultValue:
            if (d.defaultValue)
                chtabStore<const void*>(a, d.defaultValue);
            else
                own = false;
            break;
        case KxCHCA_SubCount:
            if (typed && d.type != 2)
                chtabStore<int32_t>(a, 3);
            else
                own = false;
            break;
        case KxCHCA_SubIds:
            if (d.ownIds)
                chtabStore<const int32_t*>(a, chtabIds[index]);
            else
                own = false;
            break;
        case KxCHCA_SubNames:
            if (typed && d.type != 2)
                chtabStore<const char* const*>(a, d.clid == KxCLID_COLORCHANNEL ? chtabRGB : chtabXYZ);
            else
                own = false;
            break;
        case KxCHCA_StorageType:
            if (d.storage)
                chtabStore<int32_t>(a, d.storage);
            else
                own = false;
            break;
        case KxCHCA_ValueSize:
            if (typed && d.type != 2)
                chtabStore<int32_t>(a, 24);
            else
                own = false;
            break;
        default: own = false;
        }
        if (!own && KxInheritTag(cl, obj, KxRM_GETCLATTR, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t chtabRename(const ChtabDef& d, int64_t size, KxMsgArgs args) {
    auto* buffer = static_cast<char*>(args);
    if (!d.oldName || !buffer || size <= 0) return 0;
    if (strcmp(buffer, d.oldName) != 0) return 0;
    KxStrCpy(buffer, d.lastName, int32_t(size));
    return reinterpret_cast<intptr_t>(buffer);
}

int64_t chtabDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t index = chtabFind(cl->hdr.clid);
    if (index < 0) return KxInheritA3(cl, obj, method, p1, p2, args);
    const ChtabDef& d = chtabDefs[index];
    uint32_t type = uint32_t(reinterpret_cast<intptr_t>(args));
    switch (method) {
    case KxRM_GETCLATTR: return chtabGetClassAttr(cl, obj, p1, p2, args, d, index);
    case KxCHCM_RENAMECHANNEL: return chtabRename(d, p1, args);
    case KxCHCM_MAPNORMALVALUE:
        if (!d.normalRule) return KxInheritA3(cl, obj, method, p1, p2, args);
        return chtabNormalValue(d.normalRule, type);
    case KxCHCM_MAPSIGNED:
        if (!d.signedRule) return KxInheritA3(cl, obj, method, p1, p2, args);
        return chtabSigned(d.signedRule, type);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t chtabRegister(KxApp* app, uint32_t clid);

int32_t chtabRegisterSuper(KxApp* app, uint32_t super) {
    if (super == KxCLID_CHANNEL) return KxRegisterChannelClass(app);
    return chtabRegister(app, super);
}

int32_t chtabRegister(KxApp* app, uint32_t clid) {
    int32_t i = chtabFind(clid);
    if (i < 0) return 0;
    const ChtabDef& d = chtabDefs[i];
    if (chtabClasses[i] && KxClassFind(clid) == chtabClasses[i]) return 1;
    if (!chtabRegisterSuper(app, d.super)) return 0;
    for (int32_t j = 0; j < 3; j++)
        chtabIds[i][j] = int32_t(clid * 1000 + 500 + uint32_t(j));
    KxClass* cl;
    if (d.lastName)
        cl = KxClassCreate(int32_t(d.super), clid, chtabDispatcher, 0, KxRCA_Name, d.firstName, KxRCA_Vendor,
                           "Quendrel", KxRCA_Catalog, "kxfrio", KxRCA_Generation, 1, KxRCA_Name, d.lastName,
                           KxTAG_END);
    else
        cl = KxClassCreate(int32_t(d.super), clid, chtabDispatcher, 0, KxRCA_Name, d.firstName, KxRCA_Vendor,
                           "Quendrel", KxRCA_Catalog, "kxfrio", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    chtabClasses[i] = cl;
    return 1;
}
} // namespace

KX_API int32_t KxRegisterColorChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_COLORCHANNEL);
}
KX_API int32_t KxRegisterVectorChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_VECTORCHANNEL);
}
KX_API int32_t KxRegisterFloatChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_FLOATCHANNEL);
}
KX_API int32_t KxRegisterNormalChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_NORMALCHANNEL);
}
KX_API int32_t KxRegisterRecDepthChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_RECDEPTHCHANNEL);
}
KX_API int32_t KxRegisterSignalChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_SIGNALCHANNEL);
}
KX_API int32_t KxRegisterRayChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_RAYCHANNEL);
}
KX_API int32_t KxRegisterASCChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_ASCCHANNEL);
}
KX_API int32_t KxRegisterAlphaChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_ALPHACHANNEL);
}
KX_API int32_t KxRegisterZChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_ZCHANNEL);
}
KX_API int32_t KxRegisterIdChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_IDCHANNEL);
}
KX_API int32_t KxRegisterIlmChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_ILMCHANNEL);
}
KX_API int32_t KxRegisterMSCChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_MATSPCOORDCHANNEL);
}
KX_API int32_t KxRegisterHorizontalChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_HORIZONTALCHANNEL);
}
KX_API int32_t KxRegisterBumpedNormalChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_BUMPEDNORMALCHANNEL);
}
KX_API int32_t KxRegisterBumpHeightChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_BUMPHEIGHTCHANNEL);
}
KX_API int32_t KxRegisterVerticalChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_VERTICALCHANNEL);
}
KX_API int32_t KxRegisterLSCChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_LSCCHANNEL);
}
KX_API int32_t KxRegisterRNChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_RNCHANNEL);
}
KX_API int32_t KxRegisterReflRayChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_REFLRAYCHANNEL);
}
KX_API int32_t KxRegisterTransparencyChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_TRANSPARENCYCHANNEL);
}
KX_API int32_t KxRegisterRefrRayChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_REFRRAYCHANNEL);
}
KX_API int32_t KxRegisterOpThickChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_OPTHICKCHANNEL);
}
KX_API int32_t KxRegisterReflectionChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_REFLECTIONCHANNEL);
}
KX_API int32_t KxRegisterTurbidityChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_TURBIDITYCHANNEL);
}
KX_API int32_t KxRegisterTempChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_TEMPCHANNEL);
}
KX_API int32_t KxRegisterMapNormalChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_MAPNORMALCHANNEL);
}
KX_API int32_t KxRegisterTraceRangeChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_TRACERANGECHANNEL);
}
KX_API int32_t KxRegisterSpotsizeChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_SPOTSIZECHANNEL);
}
KX_API int32_t KxRegisterScopeChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_SCOPECHANNEL);
}
KX_API int32_t KxRegisterTimeChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_TIMECHANNEL);
}
KX_API int32_t KxRegisterVolumeSamplingChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_VOLUMESAMPLINGCHANNEL);
}
KX_API int32_t KxRegisterSurfaceHorizontalChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_SURFHORCHANNEL);
}
KX_API int32_t KxRegisterSurfaceVerticalChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_SURFVERCHANNEL);
}
KX_API int32_t KxRegisterFadeChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_FADECHANNEL);
}
KX_API int32_t KxRegisterInstIdChannelClass(KxApp* app) {
    return chtabRegister(app, KxCLID_INSTIDCHANNEL);
}
