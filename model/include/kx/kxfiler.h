// The filer, the import/export base and the file format model: records and registration.
#pragma once

#include <cstdint>

#include "kx/kxfilerids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Notification hook: (filer, operation, notify object, requested sections, second mask, replace, file name,
// project flag, no-recent-file flag, selected, sections for selected, map effects, format class id).
typedef void (*KxFilerHook)(void* filer, uint32_t operation, void* notifyObject, int32_t sections,
                            int32_t sectionsDone, int32_t replace, const char* fileName, int32_t project,
                            int32_t noRecentFile, int32_t selected, int32_t sectionsForSelected,
                            int32_t mapEffects, uint32_t formatClid);

// Body of a load request (KxFIRM_LOAD_A).
struct KxFilerLoadRequest {
    char* fileName;
    int32_t replace;
    int32_t sections;
    uint32_t sectionsReadMethod;
    int32_t* sectionsDone;
    int32_t projectLoad;
    int32_t noRecentFileEntry;
    void* model;
    int32_t mapEffects;
    int32_t showProgress;
    int32_t notify;
    uint32_t formatClid;
};

// Body of a save request (KxFIRM_SAVE_A).
struct KxFilerSaveRequest {
    char* fileName;
    int32_t sections;
    int32_t sectionsForSelected;
    int32_t* sectionsDone;
    int32_t format;
    int32_t selected;
    uint32_t formatClid;
    void* model;
    int32_t collectExternalFiles;
    int32_t projectSave;
    int32_t showProgress;
    int32_t noRecentFileEntry;
    int32_t notify;
    int32_t currentFrame;
    int32_t digits;
    int32_t autosave;
};

// Packs the first four characters of a text into a four-character id (first character lowest).
KX_API uint32_t KxFilerMakeId(const char* text);

KX_API int32_t KxRegisterFilerClass(KxApp* app);
KX_API int32_t KxRegisterImportExportClass(KxApp* app);
KX_API int32_t KxRegisterFileFormatModelClass(KxApp* app);
KX_API int32_t KxRegisterVeritV4IffFileClass(KxApp* app);
KX_API int32_t KxRegisterProgressModelClass(KxApp* app);
KX_API int32_t KxRegisterInfoClass(KxApp* app);
KX_API int32_t KxRegisterDropMessageClass(KxApp* app);
KX_API int32_t KxRegisterToolDropMessageClass(KxApp* app);
KX_API int32_t KxRegisterClientWindowDropMessageClass(KxApp* app);
KX_API int32_t KxRegisterToolBaseClass(KxApp* app);
KX_API int32_t KxRegisterFreeformToolClass(KxApp* app);
KX_API int32_t KxRegisterAnimationToolClass(KxApp* app);
KX_API int32_t KxRegisterParticleConstructToolClass(KxApp* app);
KX_API int32_t KxRegisterConstructionToolClass(KxApp* app);
KX_API int32_t KxRegisterThumbNailClass(KxApp* app);
KX_API int32_t KxRegisterGuiModelClass(KxApp* app);
KX_API int32_t KxRegisterUnitConversionClass(KxApp* app);
KX_API int32_t KxRegisterCompassModelClass(KxApp* app);
KX_API int32_t KxRegisterMacclClass(KxApp* app);
KX_API int32_t KxRegisterMacroClass(KxApp* app);
KX_API int32_t KxRegisterUserImageClass(KxApp* app);
KX_API int32_t KxRegisterFileseqClass(KxApp* app);
KX_API int32_t KxRegisterRServerClass(KxApp* app);
KX_API int32_t KxRegisterRendStatModelClass(KxApp* app);
KX_API int32_t KxRegisterRspecClass(KxApp* app);
KX_API int32_t KxRegisterRservmgrClass(KxApp* app);
KX_API int32_t KxRegisterGridClass(KxApp* app);

// Prints a frame number with a user format holding text, "%%" and exactly one integer conversion; 0 (nothing
// written) for any other format.
KX_API int32_t KxFormatFrameNumber(const char* format, int32_t number, char* out, int32_t size);
KX_API int32_t KxRegisterFileRenderModelClass(KxApp* app);

// One output of a file render model: node name is the display label; texts owned by the model.
struct KxOutputEntry {
    KxNode node;
    char* FileName;
    char* OutputName;
};

KX_API int32_t KxRegisterVCamClass(KxApp* app);

// Argument record of the view camera's point mapping messages.
struct KxVCArgs {
    KxVECTOR* points;  // 3D point(s)
    KxVECTOR* results; // screen point(s) as doubles with depth
    int32_t* screen;   // screen point(s) as pairs x, y
    KxMATRIX* matrix;  // object matrix or null
    KxVECTOR refPoint; // reference point of modes 1, 2, 3, 5, 6
    KxVECTOR refDir;   // unit plane normal (mode 5) or line direction (mode 6)
    int32_t count;
    int32_t mode; // target surface 0..7 of the screen-to-model messages
};

// Camera projection without the screen transform, for a frame (origin the eye, z the viewing direction).
KX_API void KxModelViewMatrix(KxMATRIX* result, const KxCOORDSYS* frame, double scale, double aspect,
                              int32_t parallel, int32_t noVertPersp, int32_t useAspect);
