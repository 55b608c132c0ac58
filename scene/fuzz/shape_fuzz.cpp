// Fuzz target of the analytic shapes' stored sections (see cmake/KxFuzz.cmake): the input is a chunk
// file holding one object. A shape read back is written and read again: both must hold the same points.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxfile.h"
#include "kx/kxfratre.h"
#include "kx/kxlevel.h"
#include "kx/kxmapping.h"
#include "kx/kxoops.h"
#include "kx/kxshape.h"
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
};
const uint32_t shapeFuzzClasses[] = {
    KxCLID_CUBE,       KxCLID_RECT,    KxCLID_PYRAMID,     KxCLID_SPHERE,     KxCLID_CYLINDER,
    KxCLID_CONE,       KxCLID_CUTCONE, KxCLID_HYPERBOLOID, KxCLID_CUTPYRAMID, KxCLID_ELLIPSOIDSEGMENT,
    KxCLID_ELLIPSE,    KxCLID_POLYGON, KxCLID_POLYHEDRON,  KxCLID_POLYMID,    KxCLID_INPUTPLANEOBJECT,
    KxCLID_FRACTALTREE, KxCLID_TUBE,
    KxCLID_OUTLINE,
    KxCLID_PARALLELMAPPING, KxCLID_PYRAMIDMAPPING, KxCLID_SPHEREMAPPING, KxCLID_CYLINDERMAPPING, KxCLID_DISKMAPPING,
    KxCLID_MESHMAPPING, KxCLID_CUBEMAPPING, KxCLID_DEFAULTMAPPING, KxCLID_ATMOSPHERE};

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

bool shapeFuzzSamePoints(void* a, void* b) {
    int32_t na = -1, nb = -2;
    KxVECTOR *pa = nullptr, *pb = nullptr;
    KxGetAttrs(a, KxPRIMA_PointCount, &na, KxPRIMA_Points, &pa, KxTAG_END);
    KxGetAttrs(b, KxPRIMA_PointCount, &nb, KxPRIMA_Points, &pb, KxTAG_END);
    if (na != nb) return false;
    if (na == 0) return true;
    if (!pa || !pb) return false;
    return memcmp(pa, pb, sizeof(KxVECTOR) * size_t(na)) == 0;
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

// With KX_FUZZ_WRITE_SEEDS set to a folder, one object of each class is written there by its own writer.
void shapeFuzzWriteSeeds(const char* folder) {
    const char* const names[] = {"cube",       "rectangle",    "pyramid", "sphere",
                                 "cylinder",   "cone",         "cutcone", "hyperboloid",
                                 "cutpyramid", "ellipsegment", "ellipse", "polygon",
                                 "polyhedron", "polymid",      "iplane",  "fractaltree",
                                 "tube",
                                 "outline",
                                 "parallelmap", "pyramidmap", "spheremap", "cylindermap", "diskmap",
                                 "meshmap", "cubemap", "defaultmap", "atmosphere"};
    for (size_t i = 0; i < sizeof shapeFuzzClasses / sizeof shapeFuzzClasses[0]; i++) {
        bool outline = shapeFuzzClasses[i] == KxCLID_POLYGON || shapeFuzzClasses[i] == KxCLID_POLYHEDRON ||
                       shapeFuzzClasses[i] == KxCLID_POLYMID;
        void* obj = outline ? KxObjectCreate(shapeFuzzClasses[i], KxPOLYGONA_Count, 4, KxTAG_END)
                            : KxObjectCreate(shapeFuzzClasses[i], KxTAG_END);
        if (!obj) continue;
        if (shapeFuzzClasses[i] == KxCLID_OUTLINE)
            KxSetAttrs(obj, KxOUTLA_Text, "Ab\xC3\xA9", KxOUTLA_FontName, "DejaVu Sans", KxTAG_END);
        if (KxObjectIsOfKind(obj, KxCLID_MAPPING)) {
            KxVECTOR tr{0.5, 1, 2};
            double fade = 0.25;
            KxSetAttrs(obj, KxMAPA_MaterialName, "Wood", KxMAPA_Translate, &tr, KxMAPA_FadeX, &fade,
                       KxMAPA_Priority, 3, KxCUBMAPA_MatTop, "Oak", KxDEFMAPA_Type, 4, KxDEFMAPA_Channel,
                       "uvw", KxTAG_END);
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
    fwrite(data, 1, size, out);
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
    bool written = shapeFuzzWrite(obj, again);
    void* back = written ? shapeFuzzLoad(again) : nullptr;
    if (written && !back) __builtin_trap();
    if (back) {
        if (static_cast<KxObjectHeader*>(back)->clid != static_cast<KxObjectHeader*>(obj)->clid)
            __builtin_trap();
        if (!shapeFuzzSamePoints(obj, back)) __builtin_trap();
        if (KxObjectIsOfKind(obj, KxCLID_MAPPING) && !shapeFuzzSameBinding(obj, back)) __builtin_trap();
        KxObjectDelete(back);
    }
    KxObjectDelete(obj);
    return 0;
}
