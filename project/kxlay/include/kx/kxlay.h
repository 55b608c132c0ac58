// The layer class (kxlayer, 63): one open project. Registration.
#pragma once

#include <cstdint>

#include "kx/kxlayids.h"
#include "kx/kxtypes.h"

struct KxApp;

// Dependency hook of KxLAYM_REGISTEROBJECTDEPENDENCYHOOK (tag KxLAYA_DependencyHook): non-zero when
// holder refers to referenced.
using KxLayDependencyFn = int32_t (*)(void* holder, void* referenced);
// Rename hook (tag KxLAYA_RenameHook): renames holder's references from oldName to newName.
using KxLayRenameFn = void (*)(void* holder, const char* oldName, const char* newName);

// Registers every class a project is made of, then the layer class; stops with 0 at the first class
// that cannot be registered. 1 on success, also when registered.
KX_API int32_t KxRegisterLayerClass(KxApp* app);

// Registers the classes the layer list shares with its projects, the layer class and the layer list
// class (kxlaylis, 65). 1 on success, also when registered.
KX_API int32_t KxRegisterLayerlistClass(KxApp* app);

// The error box of project loads and saves: reported through the application's error handler, never
// waiting for an answer. A null title takes KxErrorDialogTitle(). Answers 1.
KX_API int32_t KxErrorDialog(const char* title, const char* text);
// The gadget class's text 6, or the kernel's "Error" text while the gadget class is not registered.
KX_API const char* KxErrorDialogTitle(void);

// Shells of classes whose libraries come later (registered only when absent): the wire material
// evaluator (274) and the 3D painting (229). 1, or 0.
KX_API int32_t KxRegisterLayerShellClass(KxApp* app, uint32_t clid);
