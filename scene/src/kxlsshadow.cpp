// Shadow maps of point and spot lights: a pre-image per map rendered into a raw image file
// in the user's "temp" folder, the material nodes that read the maps and a pyramid mapping projecting
// each map from the light.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrioids.h"
#include "kx/kxmatids.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurfclassids.h"
#include "kxlightint.h"

namespace {

constexpr int32_t shmPathSize = 256; // the result buffer of KxAppConfigUserFileName
constexpr double shmPointFade = 0.4615384615384615;
constexpr double shmPointScale = 1.2307692307692308;

// Point-light faces: the camera's x, y and z axes as signed light axes (1 X, 2 Y, 3 Z).
const int8_t shmFaces[6][3] = {{-1, -2, 3}, {1, -2, -3}, {-1, -3, -2}, {-1, 3, 2}, {-3, -2, -1}, {3, -2, 1}};

inline int64_t shmPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

KxVECTOR shmAxis(const KxCOORDSYS& cs, int8_t code) {
    KxVECTOR a = code == 1 || code == -1 ? cs.xaxis : code == 2 || code == -2 ? cs.yaxis : cs.zaxis;
    if (code < 0) a = KxVECTOR{-a.x, -a.y, -a.z};
    return a;
}

KxVECTOR shmScaled(KxVECTOR v, double s) {
    return KxVECTOR{v.x * s, v.y * s, v.z * s};
}

// 64-bit FNV-1a with a chosen start, for two independent halves of the key's hash.
uint64_t shmFnv(const std::string& text, uint64_t start) {
    uint64_t h = start;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The project the light belongs to: the name of its scene's root.
std::string shmProject(void* light) {
    void* top = light;
    for (int32_t depth = 0; depth < 100000; depth++) {
        void* parent = nullptr;
        KxGetAttrs(top, KxPRIMA_Parent, &parent, KxTAG_END);
        if (!parent) break;
        top = parent;
    }
    return top == light ? std::string() : std::string(KxLightName(top));
}

void shmAppend(std::string& s, double v) {
    char t[40];
    snprintf(t, sizeof t, "%.17g;", v);
    s += t;
}

// Creates the folder and the missing folders above it, each for the user alone; a temp folder made
// earlier with wider rights (the application's start-up) is narrowed to the user.
bool shmMakeFolder(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); at++) {
        if (at < folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return (st.st_mode & 0777) == 0700 || chmod(folder.c_str(), 0700) == 0;
}

struct ShmNodes {
    void* shadow = nullptr;
    void* evaluator = nullptr;
    ~ShmNodes() {
        if (shadow) KxObjectDelete(shadow);
        if (evaluator) KxObjectDelete(evaluator);
    }
};

const char* shmClassName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name ? name : "";
}

bool shmOutput(void* node, int32_t type, uint32_t channel) {
    KxTagItem out[] = {{KxMATPRPA_OutputType, 0, type},
                       {KxMATPRPA_OutputChannel, 0, int64_t(channel)},
                       {KxMATPRPA_OutputIdentifier, 0, 0},
                       {KxMATPRPA_OutputName, 0, shmPtr(shmClassName(channel))},
                       {KxTAG_END, 0, 0}};
    return KxSendMsgA3(node, KxMATPRPM_SETOUTPUT, 0, 0, out) != 0;
}

bool shmInput(void* node, int32_t type, uint32_t channel) {
    int32_t types[1] = {type}, channels[1] = {int32_t(channel)}, ids[1] = {0};
    const char* names[1] = {shmClassName(channel)};
    KxTagItem in[] = {{KxMATPRPA_InputTypes, 0, shmPtr(types)},
                      {KxMATPRPA_InputChannels, 0, shmPtr(channels)},
                      {KxMATPRPA_InputIdentifiers, 0, shmPtr(ids)},
                      {KxMATPRPA_InputNames, 0, shmPtr(names)},
                      {KxTAG_END, 0, 0}};
    return KxSendMsgA3(node, KxMATPRPM_SETINPUTS, 0, 0, in) != 0;
}

bool shmMakeNodes(const KxShadowMapRequest& req, ShmNodes& n, double* size, double* angle) {
    n.shadow = KxObjectCreate(KxCLID_MPSHADOWMAP, KxMPBMA_OpenSilently, 1, KxMATPRPA_Phase, KxCLID_PHASELIGHT,
                              KxMATPRPA_Operation, 3, KxMPSMA_Size, size, KxMPSMA_MapAngle, angle,
                              KxMPBMA_RenderAlways, 1, KxTAG_END);
    if (!n.shadow)
        KX_FAIL("kxlsshadow", __LINE__, false,
                "kxlsshadow: cannot create the shadow-map node (class %u) of %s", KxCLID_MPSHADOWMAP,
                KxLightName(req.light));
    shmOutput(n.shadow, 1, KxCLID_ILMCHANNEL);
    shmInput(n.shadow, 1, KxCLID_MATSPCOORDCHANNEL);
    KxSetAttrs(n.shadow, KxMPSMA_DistanceChannel, req.channels->z, KxMPSMA_TransparencyChannel,
               req.channels->transparency, KxMPSMA_IdChannel, req.channels->id, KxTAG_END);
    n.evaluator = KxObjectCreate(KxCLID_MPEVALUATEMAPCOORDS, KxTAG_END);
    if (!n.evaluator)
        KX_FAIL("kxlsshadow", __LINE__, false,
                "kxlsshadow: cannot create the map-coordinate node (class %u) of %s",
                KxCLID_MPEVALUATEMAPCOORDS, KxLightName(req.light));
    shmOutput(n.evaluator, 1, KxCLID_MATSPCOORDCHANNEL);
    shmInput(n.evaluator, 2, KxCLID_ASCCHANNEL);
    return true;
}

// One map: the material library object, its pre-image and the projecting mapping.
bool shmOneMap(const KxShadowMapRequest& req, ShmNodes& n, void* engine, KxList* preImages, const char* path,
               const KxCOORDSYS& frame, int32_t resolution, int32_t isStatic, const KxMATRIX* matrix) {
    const char* who = KxLightName(req.light);
    KxSetAttrs(n.shadow, KxMPBMA_ImageName, path, KxTAG_END);
    KxTagItem lib[] = {{KxRA_Name, 0, shmPtr(path)}, {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINLIBOBJECT, KxCLID_FRMAT, KxCLID_FRMATBASE, lib))
        KX_FAIL("kxlsshadow", __LINE__, false, "kxlsshadow: the engine refused the shadow material of %s",
                who);
    uint32_t phases[1] = {KxCLID_PHASELIGHT};
    KxTagItem level[] = {
        {KxRMPLEVA_Phases, 0, shmPtr(phases)}, {KxRMPLEVA_PhaseCount, 0, 1}, {KxTAG_END, 0, 0}};
    bool ok = KxSendMsgA3(engine, KxFRM_BEGINLIBOBJECT, KxCLID_RMPLEVEL, KxCLID_FRMATBASE, level) != 0;
    if (ok) {
        ok = KxSendMsgA3(n.evaluator, KxMATPRPM_EXPORT, 0, 0, engine) &&
             KxSendMsgA3(n.shadow, KxMATPRPM_EXPORT, 0, 0, engine);
        if (!KxSendMsgA3(engine, KxFRM_ENDLIBOBJECT, 0, 0, KxArgWord(KxCLID_FRMATBASE))) ok = false;
    }
    if (!KxSendMsgA3(engine, KxFRM_ENDLIBOBJECT, 0, 0, KxArgWord(KxCLID_FRMATBASE))) ok = false;
    if (!ok) KX_FAIL("kxlsshadow", __LINE__, false, "kxlsshadow: the shadow material of %s failed", who);

    double minusH = -req.h, twoH = 2 * req.h;
    KxCOORDSYS cam = frame;
    void* preImage = KxObjectCreate(
        KxCLID_PREIMAGESPEC, KxPISA_OutputName, path, KxPISA_Static, isStatic, KxFRA_PostProcess, 0,
        KxFRA_Recursions, 0, KxFRA_AADepth, 0, KxFRA_VolumeSampling, 0, KxFRA_VolumeShadows, 0,
        KxFRA_LightSources, 0, KxFRA_OutLine, 0, KxFRA_Projection, 0, KxFRA_CamSpace, &cam, KxFRA_XResol,
        resolution, KxFRA_YResol, resolution, KxFRA_BoxX, &minusH, KxFRA_BoxY, &minusH, KxFRA_ImgX, &minusH,
        KxFRA_ImgY, &minusH, KxFRA_BoxWidth, &twoH, KxFRA_BoxHeight, &twoH, KxFRA_ImgWidth, &twoH,
        KxFRA_ImgHeight, &twoH, KxFRA_RenderMode, 1, KxTAG_END);
    if (!preImage)
        KX_FAIL("kxlsshadow", __LINE__, false, "kxlsshadow: cannot create the pre-image (class %u) of %s",
                KxCLID_PREIMAGESPEC, who);
    KxSendMsgA3(preImage, KxPISM_ADDCHANNEL, KxCLID_TRANSPARENCYCHANNEL, 0,
                const_cast<char*>(req.channels->transparency));
    KxSendMsgA3(preImage, KxPISM_ADDCHANNEL, KxCLID_ZCHANNEL, 0, const_cast<char*>(req.channels->z));
    KxSendMsgA3(preImage, KxPISM_ADDCHANNEL, KxCLID_IDCHANNEL, 0, const_cast<char*>(req.channels->id));
    KxAddTail(preImages, reinterpret_cast<KxNode*>(preImage));

    double fade = shmPointFade, sx = -2 * req.h, sy = -2 * req.h;
    if (!req.spot) sx = sy = -2.6;
    KxVECTOR origin = frame.origin, a = shmScaled(frame.xaxis, sx), b = shmScaled(frame.yaxis, sy),
             c = frame.zaxis;
    KxTagItem pyramid[] = {{KxFRMPYRA_Center, 0, shmPtr(&origin)},
                           {KxFRMPYRA_A, 0, shmPtr(&a)},
                           {KxFRMPYRA_B, 0, shmPtr(&b)},
                           {KxFRMPYRA_C, 0, shmPtr(&c)},
                           {KxTAG_END, 0, 0}};
    KxTagItem map[] = {{KxFRMA_SrcBaseClass, 0, KxCLID_FRMATBASE}, {KxFRMA_SourceName, 0, shmPtr(path)},
                       {KxFRMA_Matrix, 0, shmPtr(matrix)},         {KxFRMA_FiniteDimensions, 0, 3},
                       {KxFRMA_FadeX, 0, shmPtr(&fade)},           {KxFRMA_FadeY, 0, shmPtr(&fade)},
                       {KxTAG_MORE, 0, shmPtr(pyramid)},           {KxTAG_END, 0, 0}};
    KxTagItem* mapTags = req.spot ? pyramid : map;
    if (!KxSendMsgA3(engine, KxFRM_BEGINMAPPING, KxCLID_FRMAPPYRAMID, 0, mapTags))
        KX_FAIL("kxlsshadow", __LINE__, false, "kxlsshadow: the engine refused the shadow mapping of %s",
                who);
    if (!KxSendMsgA3(engine, KxFRM_ENDMAPPING, 0, 0, nullptr))
        KX_FAIL("kxlsshadow", __LINE__, false, "kxlsshadow: the shadow mapping of %s did not end", who);
    return true;
}

} // namespace

std::string KxShadowMapFileName(void* light, bool spot, const KxVECTOR& center, const KxVECTOR& direction,
                                double h, int32_t resolution, int32_t face) {
    // Every digit of the placement and the project take part: lights at 10 and 1, or at 1 and -1, and
    // lights of one name in two projects get their own files.
    std::string key = KxLightName(light);
    key += '\x1f';
    shmAppend(key, center.x);
    shmAppend(key, center.y);
    shmAppend(key, center.z);
    if (spot) {
        shmAppend(key, direction.x);
        shmAppend(key, direction.y);
        shmAppend(key, direction.z);
        shmAppend(key, h);
        key += std::to_string(resolution);
    }
    key += '\x1f';
    key += shmProject(light);
    char name[80];
    uint64_t h1 = shmFnv(key, 14695981039346656037ull), h2 = shmFnv(key, 0x9e3779b97f4a7c15ull);
    if (face >= 0)
        snprintf(name, sizeof name, "shadowmap%016llx%016llx%d.kxi", (unsigned long long)h1,
                 (unsigned long long)h2, face);
    else
        snprintf(name, sizeof name, "shadowmap%016llx%016llx.kxi", (unsigned long long)h1,
                 (unsigned long long)h2);
    return name;
}

double KxShadowMapSpotWindow(const KxVECTOR& z, const KxVECTOR& e1, const KxVECTOR& e2, double size,
                             int32_t resolution) {
    double k1 = std::fabs(KxLvDot(e1, z)), k2 = std::fabs(KxLvDot(e2, z));
    double k = std::fmin(k1, k2);
    if (!(k >= 1e-12)) k = 1e-12;
    if (k > 0.999999) k = 0.999999;
    double s = size >= 0 ? size : 0;
    double m = s / (s + 10) + std::fmin(5.0 / double(resolution > 0 ? resolution : 1), 0.1);
    if (m > 0.2) m = 0.2;
    return std::sqrt(1 - k * k) / k + m;
}

int64_t KxShadowMapsRender(const KxShadowMapRequest& req, KxTagItem* renderTags) {
    void* engine = reinterpret_cast<void*>(KxTagVal(renderTags, KxPRIMA_RenderEngine, 0));
    auto* preImages = reinterpret_cast<KxList*>(KxTagVal(renderTags, KxPRIMA_PreImageList, 0));
    if (!engine || !preImages) return 1;
    const char* who = KxLightName(req.light);
    int32_t resolution = 0, isStatic = 0;
    KxGetAttrs(req.light, KxLSA_MapResolution, &resolution, KxLSA_StaticMap, &isStatic, KxTAG_END);

    char folder[shmPathSize];
    KxAppConfigUserFileName(req.app, folder, "temp", nullptr);
    if (!shmMakeFolder(folder))
        KX_FAIL("kxlsshadow", __LINE__, 0,
                "kxlsshadow: cannot create the folder %s for the shadow maps of %s", folder, who);

    double size = req.size, angle = req.spot ? req.h : 1.3;
    ShmNodes nodes;
    if (!shmMakeNodes(req, nodes, &size, &angle)) return 0;

    KxMATRIX matrix;
    KxINTUITIVE iv{};
    double p = -(shmPointScale - 1) / 2;
    for (int32_t i = 0; i < 3; i++) {
        iv.pos[i] = p;
        iv.scale[i] = shmPointScale;
    }
    KxMxFromIntui(&matrix, &iv);
    KxMxFInvert(&matrix);

    int32_t maps = req.spot ? 1 : 6;
    for (int32_t face = 0; face < maps; face++) {
        std::string file = KxShadowMapFileName(req.light, req.spot, req.center, req.direction, req.h,
                                               resolution, req.spot ? -1 : face);
        char path[shmPathSize];
        KxAppConfigUserFileName(req.app, path, "temp", file.c_str());
        if (strlen(path) + 1 >= sizeof path || strstr(path, file.c_str()) == nullptr)
            KX_FAIL("kxlsshadow", __LINE__, 0, "kxlsshadow: the path of the shadow map of %s is too long",
                    who);
        KxCOORDSYS frame = req.frame;
        if (!req.spot) {
            frame.xaxis = shmAxis(req.frame, shmFaces[face][0]);
            frame.yaxis = shmAxis(req.frame, shmFaces[face][1]);
            frame.zaxis = shmAxis(req.frame, shmFaces[face][2]);
        }
        if (!shmOneMap(req, nodes, engine, preImages, path, frame, resolution, isStatic, &matrix)) return 0;
    }
    return 1;
}
