// Fuzz target of the scene readers: primitive, level, constructor and list-layer sections (see
// cmake/KxFuzz.cmake).
// Each input is a chunk file whose chunks hold objects; every object that loads is checked, written
// again and read back, and must come back the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxconstr.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxlay.h"
#include "kx/kxlevel.h"
#include "kx/kxobjlay.h"
#include "kx/kxprilay.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kxfuzz.h"
#include "kxlevelint.h"
#include "kxprimint.h"

namespace {
void* sceneFuzzProjects = nullptr; // a layer list whose current project takes the project files

constexpr uint32_t sceneFuzzTop = 'K' | 'x' << 8 | 'D' << 16 | uint32_t('8') << 24;

KxPrimData* sceneFuzzPrim(void* obj) {
    return static_cast<KxPrimData*>(KxInstData(KxClassFind(KxCLID_PRIMITIVE), obj));
}

// A loaded object must be consistent: every count backed by its data.
void sceneFuzzCheck(void* obj) {
    if (KxObjectIsOfKind(obj, KxCLID_PRIMLAYER)) {
        void* root = nullptr;
        void* current = nullptr;
        KxGetAttrs(obj, KxPLAYA_Root, &root, KxPLAYA_CurrentLevel, &current, KxTAG_END);
        kxFuzzCheck(root != nullptr, "a primitive layer without a root");
        kxFuzzCheck(current != nullptr, "a primitive layer without a current level");
        sceneFuzzCheck(root);
        return;
    }
    if (KxObjectIsOfKind(obj, KxCLID_LISTLAYER)) {
        int32_t n = -1;
        KxGetAttrs(obj, KxOLAYA_NumObjects, &n, KxTAG_END);
        kxFuzzCheck(n >= 0, "negative object count");
        for (int32_t i = 0; i < n; i++) {
            void* c = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(i)));
            kxFuzzCheck(c != nullptr, "a counted object is missing");
            sceneFuzzCheck(c);
        }
        return;
    }
    if (!KxObjectIsOfKind(obj, KxCLID_PRIMITIVE)) return;
    KxPrimData* d = sceneFuzzPrim(obj);
    kxFuzzCheck(d->varAttrCount == 0 || d->varAttrs, "variable attributes without records");
    for (int32_t i = 0; i < d->varAttrCount; i++) {
        const KxVarAttr& v = d->varAttrs[i];
        kxFuzzCheck(v.count >= 0 && v.itemDoubles >= 0, "negative variable attribute size");
        kxFuzzCheck(int64_t(v.count) * v.itemDoubles == 0 || v.data, "variable attribute without data");
    }
    if (!KxObjectIsOfKind(obj, KxCLID_LEVEL)) return;
    for (int32_t i = 0;; i++) {
        void* c = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
        if (!c) break;
        sceneFuzzCheck(c);
    }
}

// What a round trip must keep: the primitive's fields without the lattice maps (unresolved maps are not
// written), the level's type and flags, and the children in order.
std::string sceneFuzzDump(void* obj) {
    auto* h = static_cast<KxObjectHeader*>(obj);
    std::string s = std::to_string(h->clid) + "<" + (h->name ? h->name : "") + ">";
    if (KxObjectIsOfKind(obj, KxCLID_PRIMLAYER)) {
        void* root = nullptr;
        int32_t method = 0;
        KxGetAttrs(obj, KxPLAYA_Root, &root, KxPLAYA_SelectMethod, &method, KxTAG_END);
        return s + "P" + std::to_string(method) + (root ? sceneFuzzDump(root) : std::string());
    }
    if (KxObjectIsOfKind(obj, KxCLID_VIEWMODELLAYER)) {
        void* active = nullptr;
        KxGetAttrs(obj, KxVMODLAYERA_Active3DViewModel, &active, KxTAG_END);
        int32_t index = -1;
        for (int32_t i = 0; active; i++) {
            void* c = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(i)));
            kxFuzzCheck(c != nullptr, "an active view model that is not a member");
            if (c == active) {
                index = i;
                break;
            }
        }
        s += "V" + std::to_string(index);
    }
    if (KxObjectIsOfKind(obj, KxCLID_RENDERCONFIGLAYER)) {
        char* config = nullptr;
        KxGetAttrs(obj, KxRENCONFLAYA_CurrentConfig, &config, KxTAG_END);
        kxFuzzCheck(config && strlen(config) <= 255, "a configuration name longer than its buffer");
        s += std::string("C") + (config ? config : "");
    }
    if (KxObjectIsOfKind(obj, KxCLID_LISTLAYER)) {
        s += "[";
        for (int32_t i = 0;; i++) {
            void* c = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(i)));
            if (!c) break;
            s += sceneFuzzDump(c) + ",";
        }
        return s + "]";
    }
    if (!KxObjectIsOfKind(obj, KxCLID_PRIMITIVE)) return s;
    KxPrimData* d = sceneFuzzPrim(obj);
    s += std::to_string(d->flags & ~KxPRIMF_LATTICEMAPPED) + "/" + std::to_string(d->selectedHandle) + "/" +
         std::to_string(d->storedWord);
    if (d->matrix) s.append(reinterpret_cast<const char*>(d->matrix), sizeof(KxMATRIX));
    for (int32_t i = 0; i < d->varAttrCount; i++) {
        const KxVarAttr& v = d->varAttrs[i];
        s += "v" + std::to_string(v.id) + ":" + std::to_string(v.count) + "x" +
             std::to_string(v.itemDoubles) + "k" + std::to_string(v.key);
        if (v.data)
            s.append(reinterpret_cast<const char*>(v.data), sizeof(double) * size_t(v.count) * v.itemDoubles);
    }
    for (KxNode* n = d->channels ? d->channels->head : nullptr; n && n->succ; n = n->succ) {
        auto* c = reinterpret_cast<KxPrimChannel*>(n);
        s += "c" + std::string(n->name ? n->name : "") + ":" + std::to_string(c->tag) + ":" +
             std::to_string(c->type);
    }
    if (!KxObjectIsOfKind(obj, KxCLID_LEVEL)) return s;
    auto* l = static_cast<KxLevelData*>(KxInstData(KxClassFind(KxCLID_LEVEL), obj));
    s += "L" + std::to_string(l->booleanType) + "/" + std::to_string(l->flags) + "(";
    for (int32_t i = 0;; i++) {
        void* c = reinterpret_cast<void*>(KxSendMsgA3(obj, KxLEVM_GETSUBBYORDNUM, 0, 0, KxArgWord(i)));
        if (!c) break;
        s += sceneFuzzDump(c) + ",";
    }
    return s + ")";
}

bool sceneFuzzWrite(void* obj, const std::string& name) {
    uint32_t top = sceneFuzzTop;
    void* w = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, "KxD4", KxTAG_END);
    if (!w) return false;
    bool written = KxSendMsgA3(w, KxIFFM_BEGINWRITE, 0, 0, KxArgWord(0x49525052)) &&
                   KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END) &&
                   KxSendMsgA3(w, KxIFFM_ENDWRITE, 0, 0, nullptr);
    KxObjectDelete(w);
    return written;
}

void sceneFuzzRoundTrip(void* obj) {
    std::string name = kxFuzzScratch("scene") + "/rt";
    if (!sceneFuzzWrite(obj, name)) return;
    uint32_t top = 0;
    char form[5] = {};
    void* r = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxTAG_END);
    kxFuzzCheck(r != nullptr, "written file cannot be opened");
    uint32_t chunk = 0;
    void* back =
        KxSendMsgA3(r, KxIFFM_BEGINREAD, 0, 0, &chunk)
            ? KxObjectLoad(nullptr, KxRA_FileObject, r, KxRA_FileVersion, 5, KxRA_FileRevision, 0,
                           KxRA_LoadReplace, KxObjectIsOfKind(obj, KxCLID_OBJECTLAYER) ? 1 : 0, KxTAG_END)
            : nullptr;
    KxObjectDelete(r);
    kxFuzzCheck(back != nullptr, "a written object does not load");
    kxFuzzCheck(sceneFuzzDump(back) == sceneFuzzDump(obj), "a written object loads differently");
    KxObjectDelete(back);
}

void* sceneFuzzAttr(void* obj, uint32_t tag) {
    void* v = nullptr;
    if (obj) KxGetAttrs(obj, tag, &v, KxTAG_END);
    return v;
}

// A project file (form KxD4 with a version section) is loaded through the layer list's filer into its
// current project, which must keep its sub-layers, each of them consistent.
bool sceneFuzzIsProject(const uint8_t* data, size_t size) {
    return size >= 20 && memcmp(data, "KxD8", 4) == 0 && memcmp(data + 12, "KxD4", 4) == 0 &&
           memcmp(data + 16, "ZEZU", 4) == 0;
}

void sceneFuzzLoadProject(const std::string& name) {
    void* filer = sceneFuzzAttr(sceneFuzzProjects, KxLAYLA_Filer);
    KxSendMsg(filer, KxFIRM_LOAD, KxFIRA_FileName, name.c_str(), KxFIRA_Sections, -1, KxFIRA_Replace, 1,
              KxFIRA_ProjectLoad, 1, KxTAG_END);
    void* project = sceneFuzzAttr(sceneFuzzProjects, KxLAYLA_CurrentLayer);
    kxFuzzCheck(project != nullptr, "a load lost the current project");
    for (uint32_t tag : {KxLAYA_Prims, KxLAYA_Materials, KxLAYA_PostImageEffects, KxLAYA_PostParticleEffects,
                         KxLAYA_Images, KxLAYA_Grids}) {
        void* layer = sceneFuzzAttr(project, tag);
        kxFuzzCheck(layer != nullptr, "a load lost a sub-layer");
        sceneFuzzCheck(layer);
    }
    int32_t version = -1;
    KxGetAttrs(sceneFuzzProjects, KxLAYLA_ReadVersion, &version, KxTAG_END);
    kxFuzzCheck(version >= 0 ? version <= KxLAYLIS_FILEVERSION : true,
                "a version newer than this build kept");
}

// With KX_FUZZ_WRITE_SEEDS set to a folder, the seed corpus is written there by our own writers.
void sceneFuzzWriteSeeds(const char* folder) {
    std::string dir = folder;
    KxSendMsg(sceneFuzzAttr(sceneFuzzProjects, KxLAYLA_Filer), KxFIRM_SAVEAS, KxFIRA_FileName,
              (dir + "/project").c_str(), KxFIRA_Sections, -1, KxTAG_END);
    void* root = KxObjectCreate(KxCLID_LEVEL, KxRA_Name, "root", KxLEVA_Boolean, 2, KxTAG_END);
    void* p = KxObjectCreate(KxCLID_PRIMITIVE, KxRA_Name, "prim", KxTAG_END);
    KxMATRIX m;
    KxMxIdentity(&m);
    m.m[3] = 2;
    KxSetAttrs(p, KxPRIMA_Matrix, &m, KxTAG_END);
    KxPrimData* d = sceneFuzzPrim(p);
    d->varAttrs = static_cast<KxVarAttr*>(KxAllocMem(sizeof(KxVarAttr), KxMEMF_CLEAR));
    d->varAttrCount = 1;
    d->varAttrs[0] = {KxPRIMA_OrigPoints, 3, 2,
                      static_cast<double*>(KxAllocMem(6 * sizeof(double), KxMEMF_CLEAR)), 0};
    KxSendMsgA3(p, KxPRIMM_ADDCHANNEL, reinterpret_cast<intptr_t>("glow"), 2, KxArgWord(0x46001234));
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, p);
    void* sub = KxObjectCreate(KxCLID_LEVEL, KxRA_Name, "sub", KxTAG_END);
    KxSendMsgA3(sub, KxLEVM_ADDTAIL, 1, 0, KxObjectCreate(KxCLID_PRIMITIVE, KxRA_Name, "deep", KxTAG_END));
    KxSendMsgA3(root, KxLEVM_ADDTAIL, 1, 0, sub);
    KxSendMsgA3(
        root, KxLEVM_ADDTAIL, 1, 0,
        KxObjectCreate(KxCLID_CONSTRUCTOR, KxCONSTRUCTORA_Enabled, 1, KxCONSTRUCTORA_Target, 1, KxTAG_END));
    sceneFuzzWrite(root, dir + "/tree");
    sceneFuzzWrite(p, dir + "/prim");
    KxObjectDelete(root);
    // A list layer of primitives, the second one selected.
    void* layer = KxObjectCreate(KxCLID_LISTLAYER, KxLLAYA_ObjectClass, KxCLID_PRIMITIVE, KxTAG_END);
    void* previous = nullptr;
    for (const char* n : {"one", "two", "three"}) {
        void* o = KxObjectCreate(KxCLID_PRIMITIVE, KxRA_Name, n, KxTAG_END);
        KxSendMsgA3(layer, KxOLAYM_INSERT, 1, reinterpret_cast<intptr_t>(previous), o);
        previous = o;
    }
    KxSendMsgA3(layer, KxOLAYM_SELECTBYORDNUM, 0, 0, KxArgWord(1));
    sceneFuzzWrite(layer, dir + "/listlayer");
    KxObjectDelete(layer);
    // A primitive layer with a level that is virtual root and current level.
    void* scene = KxObjectCreate(KxCLID_PRIMLAYER, KxTAG_END);
    void* sceneRoot = nullptr;
    KxGetAttrs(scene, KxPLAYA_Root, &sceneRoot, KxTAG_END);
    void* lev = KxObjectCreate(KxCLID_LEVEL, KxRA_Name, "lev", KxTAG_END);
    KxSendMsgA3(scene, KxPLAYM_INSERTTO, reinterpret_cast<intptr_t>(sceneRoot), 1, lev);
    KxSendMsgA3(scene, KxPLAYM_INSERTTO, reinterpret_cast<intptr_t>(lev), 1,
                KxObjectCreate(KxCLID_PRIMITIVE, KxRA_Name, "inside", KxTAG_END));
    KxSetAttrs(scene, KxPLAYA_VirtualRoot, lev, KxPLAYA_CurrentLevel, lev, KxPLAYA_SelectMethod, 2,
               KxTAG_END);
    sceneFuzzWrite(scene, dir + "/primlayer");
    KxObjectDelete(scene);
    void* configs = KxObjectCreate(KxCLID_RENDERCONFIGLAYER, KxRENCONFLAYA_CurrentConfig, "Final", KxTAG_END);
    sceneFuzzWrite(configs, dir + "/renderconfig");
    KxObjectDelete(configs);
    void* views = KxObjectCreate(KxCLID_VIEWMODELLAYER, KxLLAYA_ObjectClass, KxCLID_PRIMITIVE, KxTAG_END);
    void* view = KxObjectCreate(KxCLID_PRIMITIVE, KxRA_Name, "View0", KxTAG_END);
    KxSendMsgA3(views, KxOLAYM_INSERT, 1, 0, view);
    KxSetAttrs(views, KxVMODLAYERA_Active3DViewModel, view, KxTAG_END);
    sceneFuzzWrite(views, dir + "/viewmodels");
    KxObjectDelete(views);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app || !KxRegisterIFFClass(app) || !KxRegisterLevelClass(app) || !KxRegisterConstructorClass(app) ||
        !KxRegisterListLayerClass(app) || !KxRegisterPrimLayerClass(app) ||
        !KxRegisterRenderConfigLayerClass(app) || !KxRegisterViewModelLayerClass(app) ||
        !KxRegisterLayerlistClass(app))
        return 1;
    sceneFuzzProjects =
        KxObjectCreate(KxCLID_LAYERLIST, KxOLAYA_NoLocking, 1, KxLAYLA_CreateFlags, 0x4, KxTAG_END);
    if (!sceneFuzzProjects || !KxSendMsgA3(sceneFuzzProjects, KxOLAYM_NEWOBJECT, 0, 0, nullptr)) return 1;
    if (const char* seeds = getenv("KX_FUZZ_WRITE_SEEDS")) sceneFuzzWriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = kxFuzzScratch("scene") + "/in";
    if (!kxFuzzWriteFile(name, data, size)) return 0;
    if (sceneFuzzIsProject(data, size)) {
        sceneFuzzLoadProject(name);
        return 0;
    }
    uint32_t top = 0;
    char form[5] = {};
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, name.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxTAG_END);
    if (!f) return 0;
    uint32_t chunk = 0;
    for (int budget = 64; budget > 0 && KxSendMsgA3(f, KxIFFM_BEGINREAD, 0, 0, &chunk); budget--) {
        if (void* obj = KxObjectLoad(nullptr, KxRA_FileObject, f, KxRA_FileVersion, 5, KxRA_FileRevision, 0,
                                     KxRA_LoadReplace, 1, KxTAG_END)) {
            sceneFuzzCheck(obj);
            sceneFuzzRoundTrip(obj);
            KxObjectDelete(obj);
        }
        KxSendMsgA3(f, KxIFFM_SKIP, 0, 0, nullptr);
    }
    KxObjectDelete(f);
    return 0;
}
