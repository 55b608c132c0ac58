// kxlaylis project file: the form KxD4 and its sections, one write and one read method per section,
// each carrying a layer of the current project or of the layer list.
#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxobjlay.h"
#include "kxlayint.h"
#include "kxlaylisint.h"

namespace {

enum class SecKind { Project, List, Animation, Version, Thumbnail };

struct SecRow {
    const char* chunk;
    const char* name;
    SecKind kind;
    uint32_t attr; // project or layer-list attribute of the carried object
    uint32_t write, read, exportMth, importMth;
    bool undoStep;  // read inside one atomic undo step
    bool envelopes; // resolve envelopes after the read
    bool purge;     // purge unresolved references after the read (and after the write)
};

// In registration order: the filer numbers the section bits in this order.
const SecRow secRows[] = {
    {"ZEZU", "Version", SecKind::Version, 0, KxLAYLM_WRITEVERSION, KxLAYLM_READVERSION, 65035, 65036, false,
     false, false},
    {"ROBJ", "Objects", SecKind::Project, KxLAYA_Prims, KxLAYLM_WRITEOBJECTS, KxLAYLM_READOBJECTS,
     KxLAYLM_EXPORTOBJECTS, KxLAYLM_IMPORTOBJECTS, false, true, true},
    {"RMAT", "Materials", SecKind::Project, KxLAYA_Materials, KxLAYLM_WRITEMATERIALS, KxLAYLM_READMATERIALS,
     KxLAYLM_EXPORTMATERIALS, KxLAYLM_IMPORTMATERIALS, true, true, true},
    {"REIF", "Image Effects", SecKind::Project, KxLAYA_PostImageEffects, KxLAYLM_WRITEIMAGEEFFECTS,
     KxLAYLM_READIMAGEEFFECTS, KxLAYLM_EXPORTIMAGEEFFECTS, KxLAYLM_IMPORTIMAGEEFFECTS, true, true, true},
    {"REPF", "Particle Effects", SecKind::Project, KxLAYA_PostParticleEffects, KxLAYLM_WRITEPARTICLEEFFECTS,
     KxLAYLM_READPARTICLEEFFECTS, KxLAYLM_EXPORTPARTICLEEFFECTS, KxLAYLM_IMPORTPARTICLEEFFECTS, true, true,
     true},
    {"RIMG", "Images", SecKind::Project, KxLAYA_Images, KxLAYLM_WRITEIMAGES, KxLAYLM_READIMAGES,
     KxLAYLM_EXPORTIMAGES, KxLAYLM_IMPORTIMAGES, true, false, true},
    {"RSPC", "Render Settings", SecKind::List, KxLAYLA_RenderSpecs, KxLAYLM_WRITERENDERSETTINGS,
     KxLAYLM_READRENDERSETTINGS, 65045, 65046, true, false, false},
    {"RFLR", "File Rendering", SecKind::List, KxLAYLA_FileRenderers, KxLAYLM_WRITEFILERENDERING,
     KxLAYLM_READFILERENDERING, 65047, 65048, true, false, false},
    {"RGRD", "Grids", SecKind::Project, KxLAYA_Grids, KxLAYLM_WRITEGRIDS, KxLAYLM_READGRIDS,
     KxLAYLM_EXPORTGRIDS, KxLAYLM_IMPORTGRIDS, true, false, false},
    {"RANI", "Animation", SecKind::Animation, KxLAYA_Animator, KxLAYLM_WRITEANIMATION, KxLAYLM_READANIMATION,
     65051, 65052, false, false, false},
    {"ROUT", "Outputs", SecKind::List, KxLAYLA_RenderOutputs, KxLAYLM_WRITEOUTPUTS, KxLAYLM_READOUTPUTS,
     65053, 65054, true, false, false},
    {"RCHN", "Channels", SecKind::List, KxLAYLA_Channels, KxLAYLM_WRITECHANNELS, KxLAYLM_READCHANNELS, 65055,
     65056, true, false, false},
    {"RTHN", "Thumbnail", SecKind::Thumbnail, KxLAYA_Thumbnail, KxLAYLM_WRITETHUMBNAIL, KxLAYLM_READTHUMBNAIL,
     65059, 65060, false, false, false},
    {"RVIE", "View Models", SecKind::List, KxLAYLA_ViewModels, KxLAYLM_WRITEVIEWMODELS,
     KxLAYLM_READVIEWMODELS, 65063, 65064, true, false, false},
};
// The envelopes methods carry a layer but belong to no section.
const SecRow secEnvelopes = {nullptr,
                             nullptr,
                             SecKind::Project,
                             KxLAYA_Envelopes,
                             KxLAYLM_WRITEENVELOPES,
                             KxLAYLM_READENVELOPES,
                             0,
                             0,
                             true,
                             true,
                             false};

void* secObj(void* o, uint32_t tag) {
    void* v = nullptr;
    if (o) KxGetAttrs(o, tag, &v, KxTAG_END);
    return v;
}

void* secFile(KxTagItem* tags) {
    return reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
}

// The project the sections address: the current one unless a rewind names its own.
void* secProject(void* obj) {
    void* own = laylisData(obj)->sectionProject;
    return own ? own : secObj(obj, KxLAYLA_CurrentLayer);
}

// The object a section carries: a sub-layer of the project or a layer of the layer list.
void* secTarget(void* obj, const SecRow& r) {
    if (r.kind == SecKind::List) return secObj(obj, r.attr);
    return secObj(secProject(obj), r.attr);
}

int64_t secWriteVersion(KxTagItem* tags) {
    void* f = secFile(tags);
    const int32_t record[6] = {
        0, KxLAYLIS_FILEVERSION, KxLAYLIS_FILEREVISION, KxLAYLIS_FILESUBREVISION, KxLAYLIS_PLATFORMCODE, 0};
    for (int32_t v : record)
        if (!f || !KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v))) return 0;
    return 1;
}

int64_t secReadVersion(LayListData* l, KxTagItem* tags) {
    void* f = secFile(tags);
    int32_t record[6] = {};
    if (!f || !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &record[0])) return 0;
    KxSetAttrs(f, KxIFFA_Native, record[0] == 0 ? 1 : 0, KxTAG_END);
    for (int32_t i = 1; i < 6; i++)
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &record[i])) return 0;
    if (record[1] > KxLAYLIS_FILEVERSION) {
        // The sections that follow are still offered to their readers: as this build's own layout, never
        // as whatever an earlier load left.
        l->readVersion = KxLAYLIS_FILEVERSION;
        l->readRevision = KxLAYLIS_FILEREVISION;
        l->readSubRevision = KxLAYLIS_FILESUBREVISION;
        auto* text =
            reinterpret_cast<const char*>(KxSendClassMsgA3(KxCLID_ROOT, KxRCM_GETSTR, 0, 0, KxArgWord(2)));
        KX_FAIL("kxlaylis", 1684, 0, "%s", text ? text : "Need Newer Version");
    }
    l->readVersion = record[1];
    l->readRevision = record[2];
    l->readSubRevision = record[3];
    return 1;
}

int64_t secWriteThumbnail(void* obj, KxTagItem* tags) {
    void* thumb = secObj(secProject(obj), KxLAYA_Thumbnail);
    void* f = secFile(tags);
    if (!thumb || !f || !KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(1))) return 0;
    return KxSendMsgA3(thumb, KxRM_WRITE, 0, 0, tags) != 0;
}

int64_t secReadThumbnail(void* obj, int64_t replace, KxTagItem* tags) {
    void* thumb = secObj(secProject(obj), KxLAYA_Thumbnail);
    void* f = secFile(tags);
    if (!thumb || !f || !replace) return 0; // a merge never replaces the thumbnail
    int32_t present = 0;
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &present)) return 0;
    if (!present) return 1;
    return KxObjectLoadA(thumb, tags) != nullptr;
}

// Reads the carried object in the form of the file's version: up to 4.24 with KxRM_READ, later as an
// object record.
void secReadCarried(LayListData* l, void* target, int64_t replace, KxTagItem* tags) {
    int32_t v = l->readVersion, r = l->readRevision;
    if (v < 4 || (v == 4 && r < 25)) {
        KxTagItem read[] = {
            {KxRA_FileVersion, 0, v}, {KxRA_FileRevision, 0, r}, {KxTAG_MORE, 0, KxLayPtr(tags)}};
        KxSendMsgA3(target, KxRM_READ, replace, 0, read);
    } else {
        KxTagItem load[] = {{KxRA_LoadReplace, 0, replace},
                            {KxRA_FileVersion, 0, v},
                            {KxRA_FileRevision, 0, r},
                            {KxTAG_MORE, 0, KxLayPtr(tags)}};
        KxObjectLoadA(target, load);
    }
}

int64_t secWrite(void* obj, const SecRow& r, int64_t selectedOnly, KxTagItem* tags) {
    void* target = secTarget(obj, r);
    if (!target) return 0;
    if (r.kind == SecKind::Animation) return KxSendMsgA3(target, KxRM_WRITE, 0, 0, tags) ? 1 : 0;
    KxLayLockShared(target);
    int64_t result = KxSendMsgA3(target, selectedOnly ? KxOLAYM_WRITESELECTION : KxRM_WRITE, 0, 0, tags);
    KxLayRelease(target);
    if (r.purge && r.attr != KxLAYA_Prims)
        KxSendMsgA3(secProject(obj), KxLAYM_DOPURGEUNRESOLVEDREFS, 0, 0, nullptr);
    return result != 0;
}

int64_t secRead(void* obj, LayListData* l, const SecRow& r, int64_t replace, KxTagItem* tags) {
    void* target = secTarget(obj, r);
    if (!target) return 0;
    if (r.kind == SecKind::Animation) {
        secReadCarried(l, target, replace, tags);
        return 1;
    }
    bool channels = r.attr == KxLAYLA_Channels && r.kind == SecKind::List;
    if (channels) KxSetAttrs(target, KxOLAYA_ChangeCallbacks, 0, KxTAG_END);
    KxLayLock(target);
    if (r.undoStep) KxSendMsgA3(target, KxOLAYM_BEGINATOMARYUNDO, 0, 0, nullptr);
    secReadCarried(l, target, replace, tags);
    if (r.attr == KxLAYLA_FileRenderers && r.kind == SecKind::List) {
        char* current = nullptr;
        KxGetAttrs(target, KxRENCONFLAYA_CurrentConfig, &current, KxTAG_END);
        if (!current || !KxSendMsgA3(target, KxOLAYM_FINDBYNAME, 0, 0, current)) {
            auto* pick =
                reinterpret_cast<void*>(KxSendMsgA3(target, KxOLAYM_GETFIRSTSELECTED, 0, 0, nullptr));
            if (!pick)
                pick = reinterpret_cast<void*>(KxSendMsgA3(target, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(0)));
            if (pick)
                KxSetAttrs(target, KxRENCONFLAYA_CurrentConfig, static_cast<KxObjectHeader*>(pick)->name,
                           KxTAG_END);
        }
    }
    if (r.undoStep) KxSendMsgA3(target, KxOLAYM_ENDATOMARYUNDO, 0, 0, nullptr);
    KxLayRelease(target);
    void* project = secProject(obj);
    if (r.envelopes) KxSendMsgA3(project, KxLAYM_RESOLVEENVELOPES, 0, 0, nullptr);
    if (replace) KxSetAttrs(target, KxOLAYA_Modified, 0, KxTAG_END);
    if (r.purge) KxSendMsgA3(project, KxLAYM_DOPURGEUNRESOLVEDREFS, 0, 0, nullptr);
    if (channels) KxSetAttrs(target, KxOLAYA_ChangeCallbacks, 1, KxTAG_END);
    return 1;
}

} // namespace

void KxLaylisRegisterSections(void* obj, void* filer) {
    KxSendMsg(filer, KxFIRM_REGISTERIFFFORMHANDLER, KxFIRA_Handler, obj, KxFIRA_FormId, "KxD4",
              KxFIRA_BeginFormMth, KxLAYLM_BEGINFORM, KxFIRA_EndFormMth, KxLAYLM_ENDFORM, KxTAG_END);
    for (const SecRow& r : secRows) {
        bool version = r.kind == SecKind::Version, thumb = r.kind == SecKind::Thumbnail;
        KxSendMsg(filer, KxFIRM_REGISTERHANDLER, KxFIRA_Handler, obj, KxFIRA_IffChunkId, r.chunk, KxFIRA_Name,
                  r.name, KxFIRA_WriteMth, r.write, KxFIRA_ReadMth, r.read, KxFIRA_ExportMth, r.exportMth,
                  KxFIRA_ImportMth, r.importMth, KxFIRA_Obligatory, (version || thumb) ? 1 : 0,
                  KxFIRA_ProjectHandler, thumb ? 1 : 0, KxTAG_END);
    }
}

int64_t KxLaylisFileMessage(void* obj, LayListData* l, uint32_t method, int64_t p1, KxTagItem* tags,
                            bool* handled) {
    *handled = true;
    if (method == KxLAYLM_BEGINFORM || method == KxLAYLM_ENDFORM) return 1;
    if (method == KxLAYLM_WRITEVERSION) return secWriteVersion(tags);
    if (method == KxLAYLM_READVERSION) return secReadVersion(l, tags);
    if (method == KxLAYLM_WRITETHUMBNAIL) return secWriteThumbnail(obj, tags);
    if (method == KxLAYLM_READTHUMBNAIL) return secReadThumbnail(obj, p1, tags);
    if (method == secEnvelopes.write) return secWrite(obj, secEnvelopes, p1, tags);
    if (method == secEnvelopes.read) return secRead(obj, l, secEnvelopes, p1, tags);
    for (const SecRow& r : secRows) {
        if (method == r.write) return secWrite(obj, r, p1, tags);
        if (method == r.read) return secRead(obj, l, r, p1, tags);
        // Export and import to foreign formats go through the import-export classes, not built yet.
        if (method == r.exportMth || method == r.importMth) return 1;
    }
    *handled = false;
    return 0;
}
