// The object layer (kxobjlay, 75) and the list layer (kxlislay, 76): registration, the records that
// their messages pass, and the renaming of duplicates.
#pragma once

#include <cstdint>

#include "kx/kxlayerids.h"
#include "kx/kxtypes.h"

struct KxApp;

// One selected object of an undo step: its position in the order of KxOLAYM_ENUMOBJECTS, from 0.
struct KxSelOrdinal {
    KxNode node;
    int32_t ordinal;
};

// One undo or redo step; KxOLAYM_SELECTAFTERUNDO takes one whose layerCopy has been consumed.
struct KxUndoStep {
    KxNode node;
    void* layerCopy;  // made by KxOLAYM_UNDOCOPY of the storing subclass, or null
    KxList selection; // KxSelOrdinal records
    int32_t stamp;    // KxGetMilliSeconds when taken
    int32_t group;    // undo group it belongs to (KxOLAYA_UndoGroup), 0 none; moves with the step
};

// Paste handlers (KxOLAYCM_REGISTERPASTEHANDLER): any of the three may be null.
typedef int64_t (*KxPastePrepareFn)(void* layer, void* clipboard);
typedef int32_t (*KxPasteEachFn)(void* object, int64_t context);
typedef void (*KxPasteFinishFn)(int64_t context);

// Hook of KxOLAYM_ENUMOBJECTS and KxOLAYM_ENUMSELECTLIST: answer 1 to go on.
typedef int64_t (*KxLayerHook)(void* object, int64_t data);

// Hooks other subsystems call with a layer around a group of edits (class attributes 75538, 75539).
typedef void (*KxLayerEditHook)(void* layer);

// The name a duplicate of an object called name gets, from the class's DuplicateName ("Copy of ")
// and SecondDuplicateName ("Copy %d of ") texts: Box -> Copy of Box -> Copy 1 of Box, Copy 9 of Box
// -> Copy 10 of Box. Writes at most size - 1 characters and a zero; returns the length written.
KX_API int32_t KxLayerDuplicateName(const char* name, char* out, int32_t size);

// Register the class and the classes it builds on once; 1 on success, also when registered.
KX_API int32_t KxRegisterObjectLayerClass(KxApp* app);
KX_API int32_t KxRegisterListLayerClass(KxApp* app);

// The render-configuration layer (kxrenconflay, 2833): a list layer that names its current configuration.
KX_API int32_t KxRegisterRenderConfigLayerClass(KxApp* app);

// The material (kxmatlay, 275), special-effect (kxefflay, 293) and image (kximglay, 1807) layers.
KX_API int32_t KxRegisterMaterialLayerClass(KxApp* app);
KX_API int32_t KxRegisterSpecialEffectLayerClass(KxApp* app);
KX_API int32_t KxRegisterImageLayerClass(KxApp* app);

// The view-model layer (kxvmodlayer, 1881).
KX_API int32_t KxRegisterViewModelLayerClass(KxApp* app);
