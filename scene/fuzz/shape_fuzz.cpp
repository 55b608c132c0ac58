// Fuzz target of the analytic shapes' stored sections (see cmake/KxFuzz.cmake): the input is a chunk
// file holding one object. A shape read back is written and read again: both must hold the same points.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxcamera.h"
#include "kx/kxiff.h"
#include "kx/kxfile.h"
#include "kx/kxfratre.h"
#include "kx/kxlevel.h"
#include "kx/kxlight.h"
#include "kx/kxmapping.h"
#include "kx/kxnumesh.h"
#include "kx/kxnurbs.h"
#include "kx/kxoops.h"
#include "kx/kxphoton.h"
#include "kx/kxaik.h"
#include "kx/kxshape.h"
#include "kx/kxsubdiv.h"
#include "kx/kxtriset.h"
#include "kx/kxskel.h"
#include "kx/kxtube.h"

namespace {

int32_t (*const shapeFuzzRegistrations[])(KxApp*) = {
    KxRegisterCubeClass,
    KxRegisterRectangleClass,
    KxRegisterPyramidClass,
    KxRegisterSphereClass,
    KxRegisterCylinderClass,
    KxRegisterConeClass,
    KxRegisterCutConeClass,
    KxRegisterHyperboloidClass,
    KxRegisterCutPyramidClass,
    KxRegisterEllipsoidSegmentClass,
    KxRegisterEllipseClass,
    KxRegisterPolygonClass,
    KxRegisterPolyhedronClass,
    KxRegisterPolymidClass,
    KxRegisterInputPlaneObjectClass,
    KxRegisterFractalTreeClass,
    KxRegisterTubeClass,
    KxRegisterOutlineClass,
    KxRegisterCameraClass,
    KxRegisterCameraBackDropClass,
    KxRegisterPostImagePrimitiveClass,
    KxRegisterLightPointClass,
    KxRegisterSpotLightClass,
    KxRegisterDistantLightClass,
    KxRegisterSpecialLightClass,
    KxRegisterPhotonMapModelClass,
    KxRegisterNurbsClass,
    KxRegisterNurbsMeshClass,
    KxRegisterMappingEffectBindings,
    KxRegisterParallelMappingClass,
    KxRegisterPyramidMappingClass,
    KxRegisterSphereMappingClass,
    KxRegisterCylinderMappingClass,
    KxRegisterDiskMappingClass,
    KxRegisterMeshMappingClass,
    KxRegisterCubeMappingClass,
    KxRegisterDefaultMappingClass,
    KxRegisterAtmosphereClass,
    KxRegisterSubDivisionClass,
    KxRegisterTrisetClass,
    KxRegisterSkeletonClass,
    KxRegisterAInverseKinematicsClass,
};
const uint32_t shapeFuzzClasses[] = {
    KxCLID_CUBE,         KxCLID_RECT,    KxCLID_PYRAMID,     KxCLID_SPHERE,     KxCLID_CYLINDER,
    KxCLID_CONE,         KxCLID_CUTCONE, KxCLID_HYPERBOLOID, KxCLID_CUTPYRAMID, KxCLID_ELLIPSOIDSEGMENT,
    KxCLID_ELLIPSE,      KxCLID_POLYGON, KxCLID_POLYHEDRON,  KxCLID_POLYMID,    KxCLID_INPUTPLANEOBJECT,
    KxCLID_FRACTALTREE,  KxCLID_TUBE,    KxCLID_OUTLINE,     KxCLID_CAMERA,     KxCLID_CAMERABACKDROP,
    KxCLID_POSTIMAGEPRIM,
    KxCLID_LIGHTPOINT, KxCLID_SPOTLIGHT, KxCLID_DISTANTLIGHT, KxCLID_SPECIALLIGHT, KxCLID_PHOTONMAPMODEL,
    KxCLID_NURBS,      KxCLID_NUMESH,
    KxCLID_PARALLELMAPPING, KxCLID_PYRAMIDMAPPING, KxCLID_SPHEREMAPPING, KxCLID_CYLINDERMAPPING, KxCLID_DISKMAPPING,
    KxCLID_MESHMAPPING, KxCLID_CUBEMAPPING, KxCLID_DEFAULTMAPPING, KxCLID_ATMOSPHERE,
    KxCLID_SUBDIVISION, KxCLID_TRISET, KxCLID_SKELETON, KxCLID_AINVERSEKINEMATICS};

std::string shapeFuzzPath(const char* what) {
    return std::string("/dev/shm/kxshape-fuzz-") + what + "-" + std::to_string(getpid());
}

bool shapeFuzzIsShape(void* obj) {
    for (uint32_t clid : shapeFuzzClasses)
        if (KxObjectIsOfKind(obj, clid)) return true;
    return false;
}

void* shapeFuzzLoad(const std::string& name) {
    uint32_t top = 0, id = 0;
    char form[5] = {};
    void* r = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxTAG_END);
    if (!r) return nullptr;
    void* obj = KxSendMsgA3(r, KxIFFM_BEGINREAD, 0, 0, &id) == 1
                    ? KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END)
                    : nullptr;
    KxObjectDelete(r);
    return obj;
}

bool shapeFuzzWrite(void* obj, const std::string& name) {
    uint32_t top = uint32_t('K') | uint32_t('x') << 8 | uint32_t('D') << 16 | uint32_t('8') << 24;
    uint32_t chunk = uint32_t('S') | uint32_t('H') << 8 | uint32_t('A') << 16 | uint32_t('P') << 24;
    void* w = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, "TEST", KxTAG_END);
    if (!w) return false;
    bool ok = KxSendMsgA3(w, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(chunk)) &&
              KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END) == 1 &&
              KxSendMsgA3(w, KxIFFM_ENDWRITE, 0, 0, nullptr);
    return KxObjectDelete(w) != 0 && ok;
}

// Skeletons hand out their joint records as points: compare positions and bones.
bool shapeFuzzSameJoints(void* a, void* b) {
    int32_t na = -1, nb = -2;
    KxSkeletonJoint *ja = nullptr, *jb = nullptr;
    KxGetAttrs(a, KxSKA_JointCount, &na, KxSKA_Joints, &ja, KxTAG_END);
    KxGetAttrs(b, KxSKA_JointCount, &nb, KxSKA_Joints, &jb, KxTAG_END);
    if (na != nb) return false;
    if (na == 0) return true;
    if (!ja || !jb) return false;
    for (int32_t i = 0; i < na; i++)
        if (memcmp(&ja[i].Space, &jb[i].Space, sizeof ja[i].Space) != 0 ||
            memcmp(&ja[i].Length, &jb[i].Length, sizeof(double)) != 0 || ja[i].JointFlags != jb[i].JointFlags)
            return false;
    return true;
}

// The IK level keeps its records.
bool shapeFuzzSameTargets(void* a, void* b) {
    int32_t na = -1, nb = -2;
    KxAikTarget *ta = nullptr, *tb = nullptr;
    KxGetAttrs(a, KxAIKA_IkPointCount, &na, KxAIKA_Targets, &ta, KxTAG_END);
    KxGetAttrs(b, KxAIKA_IkPointCount, &nb, KxAIKA_Targets, &tb, KxTAG_END);
    if (na != nb) return false;
    for (int32_t i = 0; i < na; i++)
        if (!ta || !tb || ta[i].JointIndex != tb[i].JointIndex || ta[i].TagKey[0] != tb[i].TagKey[0] ||
            memcmp(&ta[i].Displacement, &tb[i].Displacement, sizeof(KxVECTOR)) != 0)
            return false;
    return true;
}

bool shapeFuzzSamePoints(void* a, void* b) {
    if (KxObjectIsOfKind(a, KxCLID_SKELETON)) return shapeFuzzSameJoints(a, b);
    if (KxObjectIsOfKind(a, KxCLID_AINVERSEKINEMATICS)) return shapeFuzzSameTargets(a, b);
    int32_t na = -1, nb = -2;
    KxVECTOR *pa = nullptr, *pb = nullptr;
    KxGetAttrs(a, KxPRIMA_PointCount, &na, KxPRIMA_Points, &pa, KxTAG_END);
    KxGetAttrs(b, KxPRIMA_PointCount, &nb, KxPRIMA_Points, &pb, KxTAG_END);
    if (na != nb) return false;
    if (na == 0) return true;
    if (!pa || !pb) return false;
    return memcmp(pa, pb, sizeof(KxVECTOR) * size_t(na)) == 0;
}

// Lights also keep their shared settings and the spot light its material name.
bool shapeFuzzSameLight(void* a, void* b) {
    if (!KxObjectIsOfKind(a, KxCLID_LIGHTSOURCE)) return true;
    double ia = 0, ib = 0;
    int32_t sa = -1, sb = -2, ra = -1, rb = -2;
    KxGetAttrs(a, KxLSA_Intensity, &ia, KxLSA_CastShadow, &sa, KxLSA_MapResolution, &ra, KxTAG_END);
    KxGetAttrs(b, KxLSA_Intensity, &ib, KxLSA_CastShadow, &sb, KxLSA_MapResolution, &rb, KxTAG_END);
    if (memcmp(&ia, &ib, sizeof ia) != 0 || sa != sb || ra != rb) return false;
    if (!KxObjectIsOfKind(a, KxCLID_SPOTLIGHT)) return true;
    char *ma = nullptr, *mb = nullptr;
    KxGetAttrs(a, KxLSA_Material, &ma, KxTAG_END);
    KxGetAttrs(b, KxLSA_Material, &mb, KxTAG_END);
    return (!ma && !mb) || (ma && mb && strcmp(ma, mb) == 0);
}

// A mapping read back is bound to the same name with the same texture data.
bool shapeFuzzSameBinding(void* a, void* b) {
    char *na = nullptr, *nb = nullptr;
    KxVECTOR ta{}, tb{};
    int32_t pa = -1, pb = -2;
    KxGetAttrs(a, KxMAPA_Name, &na, KxMAPA_Translate, &ta, KxMAPA_Priority, &pa, KxTAG_END);
    KxGetAttrs(b, KxMAPA_Name, &nb, KxMAPA_Translate, &tb, KxMAPA_Priority, &pb, KxTAG_END);
    if (strcmp(na ? na : "", nb ? nb : "") != 0) return false; // "" and none are stored alike
    return pa == pb && memcmp(&ta, &tb, sizeof ta) == 0;
}

// A cube with weights, a crease, a hidden face, a face material and a channel of colours.
void shapeFuzzSubdivSeed(void* obj) {
    const KxVECTOR pts[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    static const int32_t faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                        {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    KxSendMsgA3(obj, KxSUBDIVM_ALLOCPOINTS, 0, 0, KxArgWord(8));
    KxSetAttrs(obj, KxSUBDIVA_Points, pts, KxTAG_END);
    for (const auto& f : faces)
        KxSendMsgA3(obj, KxSUBDIVM_MAKEFACE, 4, 0, const_cast<int32_t*>(f));
    double weights[8] = {1, 0.5, 1, 1, 2, 1, 1, 1};
    double colours[24] = {0.5, 0.25};
    uint8_t hidden[6] = {0, 0, 1, 0, 0, 0};
    KxSetAttrs(obj, KxSUBDIVA_Weights, weights, KxSUBDIVA_PointwiseColor, colours, KxSUBDIVA_HiddenFaces, hidden,
               KxSUBDIVA_CurrentFaceMaterialName, "Wood", KxTAG_END);
    KxSDSFace* f = nullptr;
    KxGetAttrs(obj, KxSUBDIVA_Faces, &f, KxTAG_END);
    if (!f) return;
    KxSDSFace copy[6];
    memcpy(copy, f, sizeof copy);
    uint8_t sharp[4] = {0, 3, 1, 0};
    double round[4] = {0, 0.25, 0, 0};
    KxVECTOR uvw[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    KxSDSFaceMat mat{};
    mat.name = const_cast<char*>("Wood");
    mat.uvw = uvw;
    KxList list;
    KxNewList(&list);
    KxAddTail(&list, &mat);
    copy[1].edgeSharpness = sharp;
    copy[1].edgeRounding = round;
    copy[1].materials = &list;
    for (int32_t i = 0; i < 6; i++)
        copy[i].faceId = 3 + i;
    KxSetAttrs(obj, KxSUBDIVA_Faces, copy, KxTAG_END);
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, one object of each class is written there by its own writer.
void shapeFuzzWriteSeeds(const char* folder) {
    const char* const names[] = {
        "cube",        "rectangle",   "pyramid",      "sphere",  "cylinder", "cone",       "cutcone",
        "hyperboloid", "cutpyramid",  "ellipsegment", "ellipse", "polygon",  "polyhedron", "polymid",
        "iplane",      "fractaltree", "tube",         "outline", "camera",   "backdrop",   "postimage",
        "pointlight", "spotlight", "distantlight", "speciallight", "photonmap",
        "nurbs",      "numesh",
                                 "parallelmap", "pyramidmap", "spheremap", "cylindermap", "diskmap",
                                 "meshmap", "cubemap", "defaultmap", "atmosphere",
                                 "sds", "triset", "skeleton", "ik"};
    static_assert(sizeof names / sizeof names[0] == sizeof shapeFuzzClasses / sizeof shapeFuzzClasses[0],
                  "one seed name per class");
    for (size_t i = 0; i < sizeof shapeFuzzClasses / sizeof shapeFuzzClasses[0]; i++) {
        bool outline = shapeFuzzClasses[i] == KxCLID_POLYGON || shapeFuzzClasses[i] == KxCLID_POLYHEDRON ||
                       shapeFuzzClasses[i] == KxCLID_POLYMID;
        void* obj = outline ? KxObjectCreate(shapeFuzzClasses[i], KxPOLYGONA_Count, 4, KxTAG_END)
                            : KxObjectCreate(shapeFuzzClasses[i], KxTAG_END);
        if (!obj) continue;
        if (shapeFuzzClasses[i] == KxCLID_NURBS) {
            KxVECTOR4 pts[5] = {{0, 0, 0, 1}, {1, 2, 0, 0.5}, {2, -1, 0, 1}, {3, 0, 1, 2}, {4, 1, 0, 1}};
            KxSetAttrs(obj, KxNUA_Count, 5, KxNUA_Order, 4, KxNUA_Points, pts, KxNUA_DiameterChannel, "r",
                       KxTAG_END);
        }
        if (shapeFuzzClasses[i] == KxCLID_NUMESH) {
            KxVECTOR4 pts[6] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 1, 1},
                                {0, 1, 0, 1}, {1, 1, 0, 2}, {2, 1, 0, 1}};
            double colours[18] = {};
            KxSetAttrs(obj, KxNUMA_CountU, 3, KxNUMA_CountV, 2, KxNUMA_OrderU, 3, KxNUMA_OrderV, 2,
                       KxNUMA_Points, pts, KxNUMA_Constructor, "sweep", KxTAG_END);
            KxSetAttrs(obj, KxNUMA_PointwiseColor, colours, KxTAG_END);
        }
        if (shapeFuzzClasses[i] == KxCLID_OUTLINE)
            KxSetAttrs(obj, KxOUTLA_Text, "Ab\xC3\xA9", KxOUTLA_FontName, "DejaVu Sans", KxTAG_END);
        if (shapeFuzzClasses[i] == KxCLID_CAMERA) {
            double scale = 0.7;
            KxSetAttrs(obj, KxCAMA_LensFlare, "Flare", KxCAMA_Projection, 1, KxCAMA_Scale, &scale, KxTAG_END);
        }
        if (shapeFuzzClasses[i] == KxCLID_SPOTLIGHT) {
            KxVECTOR ray{0, 0, 3}, edge{0, 1, 2};
            KxSetAttrs(obj, KxLSSA_Ray, &ray, KxLSSA_A1, &edge, KxLSA_Material, "Fog", KxLSSA_Quality, 4,
                       KxTAG_END);
        }
        if (shapeFuzzClasses[i] == KxCLID_PHOTONMAPMODEL) {
            KxObjectDelete(obj);
            KxPhoton ph[3] = {};
            for (int k = 0; k < 3; k++) {
                KxVECTOR p{double(k), 1, 2}, dir{0, 0, 1};
                setphotonPos(&p, &ph[k]);
                setphotonDir(&dir, &ph[k]);
                ph[k].power[0] = 0.5f;
                ph[k].area = float(k);
            }
            obj =
                KxObjectCreate(KxCLID_PHOTONMAPMODEL, KxPRIMA_PointCount, 3, KxPHMAPA_Photons, ph, KxTAG_END);
            if (!obj) continue;
        }
        if (shapeFuzzClasses[i] == KxCLID_LIGHTPOINT)
            KxSetAttrs(obj, KxLSA_CastShadow, 2, KxLSPA_Quality, 8, KxTAG_END);
        if (shapeFuzzClasses[i] == KxCLID_SKELETON) {
            KxObjectDelete(obj);
            KxSkeletonJoint js[3] = {};
            for (int k = 0; k < 3; k++) {
                js[k].Space = {{2.0 * k, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
                js[k].Length = 2;
                js[k].MaxAngleA = 1;
                snprintf(js[k].Name, sizeof js[k].Name, "Joint.%d", k);
            }
            obj = KxObjectCreate(KxCLID_SKELETON, KxSKA_Joints, js, KxSKA_JointCount, 3, KxSKA_AngleSystem, 1,
                                 KxTAG_END);
            if (!obj) continue;
        }
        if (shapeFuzzClasses[i] == KxCLID_AINVERSEKINEMATICS) {
            KxAikTarget recs[2] = {};
            recs[0] = {2, {7, 0}, {0, 1, 0}, 1, 2, 0.5, nullptr};
            recs[1] = {1, {8, 0}, {1, 0, 0}, 3, 4, 0.25, nullptr};
            KxSetAttrs(obj, KxAIKA_Targets, recs, KxAIKA_IkPointCount, 2, KxTAG_END);
        }
        if (KxObjectIsOfKind(obj, KxCLID_MAPPING)) {
            KxVECTOR tr{0.5, 1, 2};
            double fade = 0.25;
            KxSetAttrs(obj, KxMAPA_MaterialName, "Wood", KxMAPA_Translate, &tr, KxMAPA_FadeX, &fade,
                       KxMAPA_Priority, 3, KxCUBMAPA_MatTop, "Oak", KxDEFMAPA_Type, 4, KxDEFMAPA_Channel,
                       "uvw", KxTAG_END);
        }
        if (shapeFuzzClasses[i] == KxCLID_SUBDIVISION) shapeFuzzSubdivSeed(obj);
        if (shapeFuzzClasses[i] == KxCLID_TRISET) {
            const KxVECTOR pts[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}};
            KxTrisetFace tris[2] = {{{0, 1, 2}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
                                    {{0, 2, 3}, {{0, 0, 1}, {0, 1, 1}, {1, 0, 0}}}};
            double uvs[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
            double phong = 0.3;
            KxSetAttrs(obj, KxTRISA_PointCount, 4, KxTRISA_Points, pts, KxTRISA_FaceCount, 2, KxTRISA_Faces, tris,
                       KxTRISA_FaceUVs, uvs, KxTRISA_PhongCorrection, &phong, KxTAG_END);
        }
        shapeFuzzWrite(obj, std::string(folder) + "/" + names[i]);
        KxObjectDelete(obj);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || !KxRegisterIFFClass(app) || !KxRegisterLevelClass(app)) return 1;
    for (auto reg : shapeFuzzRegistrations)
        if (!reg(app)) return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) shapeFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in = shapeFuzzPath("in"), again = shapeFuzzPath("again");
    FILE* out = fopen(in.c_str(), "wb");
    if (!out) return 0;
    if (size) fwrite(data, 1, size, out);
    fclose(out);
    void* obj = shapeFuzzLoad(in);
    if (!obj) return 0;
    if (!shapeFuzzIsShape(obj)) {
        KxObjectDelete(obj);
        return 0;
    }
    // What was read must evaluate and write; written again, it reads back with the same points.
    double uv[3] = {0.3, 0.6, 0};
    KxVECTOR p{0, 0, 0};
    KxSendMsgA3(obj, KxPRIMM_EVALUATE, 1, reinterpret_cast<intptr_t>(uv), &p);
    double box[6];
    KxSendMsgA3(obj, KxPRIMM_COMPUTEBOUNDINGBOX, 0, 0, box);
    // A camera read back has a lens that is a number as long as its points are of a sane size.
    if (KxObjectIsOfKind(obj, KxCLID_CAMERA)) {
        KxVECTOR* pts = nullptr;
        KxGetAttrs(obj, KxPRIMA_Points, &pts, KxTAG_END);
        bool sane = pts != nullptr;
        for (int i = 0; sane && i < 4; i++)
            sane = std::fabs(pts[i].x) < 1e100 && std::fabs(pts[i].y) < 1e100 && std::fabs(pts[i].z) < 1e100;
        for (uint32_t tag :
             {KxCAMA_AspectRatio, KxCAMA_Angle, KxCAMA_Scale, KxCAMA_FocalLength, KxCAMA_FocusingDistance}) {
            double v = 0;
            KxGetAttrs(obj, tag, &v, KxTAG_END);
            if (sane && std::isnan(v)) __builtin_trap();
        }
    }
    bool written = shapeFuzzWrite(obj, again);
    void* back = written ? shapeFuzzLoad(again) : nullptr;
    if (written && !back) __builtin_trap();
    if (back) {
        if (static_cast<KxObjectHeader*>(back)->clid != static_cast<KxObjectHeader*>(obj)->clid)
            __builtin_trap();
        if (!shapeFuzzSamePoints(obj, back)) __builtin_trap();
        if (!shapeFuzzSameLight(obj, back)) __builtin_trap();
        if (KxObjectIsOfKind(obj, KxCLID_MAPPING) && !shapeFuzzSameBinding(obj, back)) __builtin_trap();
        KxObjectDelete(back);
    }
    KxObjectDelete(obj);
    return 0;
}
