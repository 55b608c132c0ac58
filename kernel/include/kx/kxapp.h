// The application: start-up and shut-down, the idle queue and main loop, start options and registry
// settings, folders and file names, plug-in libraries, the model class and the icon, cursor and timer
// classes of the window layer.
#pragma once

#include <cstdint>

#include "kx/kxids.h"
#include "kx/kxoops.h"
#include "kx/kxtypes.h"

struct KxApp;
struct KxRegistryKey; // an open registry key

// ---- creation tags of KxAppCreate ----
constexpr uint32_t KxAPPTAG_LoadLibraries =
    30; // char* folder: open every library in it (null: the plug-in folder)
constexpr uint32_t KxAPPTAG_ErrorHandler = 31;      // KxErrorHandler
constexpr uint32_t KxAPPTAG_ErrorDialog = 32;       // int32, without a handler: 1 dialog, 0 standard error
constexpr uint32_t KxAPPTAG_WaitPort = 33;          // KxProcessEvents: a further message port to wait on
constexpr uint32_t KxAPPTAG_StartOptions = 34;      // KxStartOption*
constexpr uint32_t KxAPPTAG_StartOptionCount = 35;  // int32
constexpr uint32_t KxAPPTAG_StartOptionValues = 36; // the record that receives the values
constexpr uint32_t KxAPPTAG_Title = 37;             // char*, default "Default"
constexpr uint32_t KxAPPTAG_Language = 38;          // char**: the language variable (127 characters)
constexpr uint32_t KxAPPTAG_Version = 39;           // char* (255 characters), default "9"
constexpr uint32_t KxAPPTAG_ProductId = 40;         // char*, default "Quendrel3D_64_V9"
constexpr uint32_t KxAPPTAG_Vendor = 41;            // char*, registry keys use "Quendrel" without one
constexpr uint32_t KxAPPTAG_InfoHandler = 42;       // KxInfoHandler
constexpr uint32_t KxAPPTAG_KeepRunning =
    43; // int32, default 1: a zero dispatch result ends the loop only at 0
constexpr uint32_t KxAPPTAG_NoMainTask = 44; // int32: non-zero makes no main task
constexpr uint32_t KxAPPTAG_ReportMissingIcons =
    45; // pointer-sized: sets or clears KxAPPF_REPORTMISSINGICONS

// Application flags.
constexpr uint32_t KxAPPF_REPORTMISSINGICONS = 4;

// Types of KxAppInfo.
constexpr int32_t KxINFO_ERROR = 0;
constexpr int32_t KxINFO_WARNING = 1;
constexpr int32_t KxINFO_INFO = 2;
constexpr int32_t KxINFO_DEBUG = 3;
// Method sent to the information object: p1 the type, args the composed text.
constexpr uint32_t KxAPPM_INFO = 604000;

// Handlers: the error handler gets the finished text; the information handler a format and its values.
typedef void (*KxErrorHandler)(const char* file, int32_t line, const char* text, void* userData);
typedef void (*KxInfoHandler)(const char* file, int32_t line, const char* format, ...);
typedef int64_t (*KxRunModeCallback)(int64_t a, int64_t b, int64_t c, int64_t d);

// ---- application record ----
KX_API KxApp* KxAppCreateA(int32_t* argc, char*** argv, KxTagItem* tags);
// Lowers the creation count; the call that brings it to zero shuts down. Null: only the greeting.
KX_API void KxAppDelete(KxApp* app);
KX_API int32_t KxWinInit(void* instance);
KX_API void* W3GetAppInstance(void);
KX_API void KxWinFree(void);
// Makes the record the current application (null: none) and the calling thread the main thread.
KX_API int32_t P3OopsInit(KxApp* app);
KX_API void P3OopsFree(void);

KX_API void* KxAppGetRoot(KxApp* app);
KX_API void KxAppSetRoot(KxApp* app, void* root);
KX_API void KxAppSetInfo(KxApp* app, void* infoObject);
KX_API void KxAppSetMainWindow(KxApp* app, void* window);
KX_API void* KxAppMacros(KxApp* app);
// Unreferences the old macro object and references the new one (null allowed).
KX_API void KxAppSetMacros(KxApp* app, void* macros);
KX_API KxErrorHandler KxAppSetErrorHandler(KxApp* app, KxErrorHandler handler, void* userData);
KX_API KxInfoHandler KxAppSetInfoHandler(KxApp* app, KxInfoHandler handler);
KX_API void KxAppSetRunModeCallback(KxApp* app, KxRunModeCallback callback);
KX_API int64_t M3DRunMode(int64_t a, int64_t b, int64_t c, int64_t d);
// Sends KxAPPM_INFO with "<type word>: <text>" to the information object, when there is one.
KX_API void KxAppInfo(KxApp* app, int32_t type, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
KX_API int32_t KxAppFlush(KxApp* app);
KX_API void KxAppWaitCursor(void);
KX_API void KxAppPlaySound(void);
// 1 from the moment shut-down asks the other tasks to end: their loops should then return.
KX_API int32_t KxAppIsEnding(void);

// ---- idle queue and main loop ----
typedef void (*KxIdleFunction)(int64_t argument, int64_t zero);

KX_API int32_t KxAppDoWhenIdle(KxApp* app, KxIdleFunction function, int64_t argument);
KX_API int32_t KxAppDoWhenIdleLowPri(KxApp* app, KxIdleFunction function, int64_t argument);
// The argument list is kept as a pointer: the caller keeps it alive until the message has run.
KX_API int32_t KxAppDoMsgAWhenIdle(KxApp* app, void* object, uint32_t method, KxMsgArgs args);
KX_API int32_t KxAppDoMsgAWhenIdleAlways(KxApp* app, void* object, uint32_t method, KxMsgArgs args);
KX_API int32_t KxAppDoMsgAWhenIdleHiPri(KxApp* app, void* object, uint32_t method, KxMsgArgs args);
KX_API int32_t KxAppDoMsgAWhenIdleLowPri(KxApp* app, void* object, uint32_t method, KxMsgArgs args);
KX_API int32_t KxAppDoMsgA2WhenIdle(KxApp* app, void* object, uint32_t method, int64_t p1, KxMsgArgs args);
KX_API int32_t KxAppDoMsgA3WhenIdle(KxApp* app, void* object, uint32_t method, int64_t p1, int64_t p2,
                                    KxMsgArgs args);
// One pass: at most 100 ordinary entries and 200 in all. 1 when an entry ran.
KX_API int32_t KxAppDoIdle(KxApp* app);
KX_API int32_t KxAppFlushIdle(KxApp* app);
KX_API int32_t KxAppIdleMessagesPending(KxApp* app);
KX_API void KxAppStripIdleMsgs(KxApp* app, void* object);
KX_API int32_t KxAppFlushIdlesToObj(KxApp* app, void* object);
KX_API void KxAppDisableIdleProcessing(void);
KX_API void KxAppRunIdleQueue(KxApp* app);
KX_API void KxAppTerminate(KxApp* app);
// The main loop on the main thread; window null: the thread's own message queue.
KX_API int32_t KxProcessEventsA(KxApp* app, void* window, KxTagItem* tags);

// ---- start options and registry settings ----

// One command-line option: taken from the command line, else from the registry, else the default.
struct KxStartOption {
    const char* option;    // the whole word, "-file"
    const char* valueName; // registry value name
    const char* subkey;    // under the version key; null for the version key itself
    int32_t kind;          // KxSTARTOPT_FLAG or KxSTARTOPT_VALUE
    int32_t type;          // KxSTARTOPT_TEXT (char* field) or KxSTARTOPT_INT (int32 field)
    int64_t def;           // char* for text, the number for integers
    int64_t flagValue;     // stored when a flag is present
    int32_t offset;        // of the field in the values record
};
constexpr int32_t KxSTARTOPT_FLAG = 0;
constexpr int32_t KxSTARTOPT_VALUE = 2;
constexpr int32_t KxSTARTOPT_TEXT = 0;
constexpr int32_t KxSTARTOPT_INT = 1;

// Registry bases.
constexpr int32_t KxREG_LOCALMACHINE = 0;
constexpr int32_t KxREG_CURRENTUSER = 1; // falls back to the machine-wide store
constexpr int32_t KxREG_CLASSESROOT = 2;

KX_API KxRegistryKey* KxAppCreateRegistry(KxApp* app, int32_t base, const char* subkey);
KX_API KxRegistryKey* KxAppOpenRegistry(KxApp* app, int32_t base, const char* subkey);
KX_API KxRegistryKey* KxAppOpenRegistryReadOnly(KxApp* app, int32_t base, const char* subkey);
KX_API int32_t KxAppCloseRegistry(KxApp* app, KxRegistryKey* key);
// buffer holds 256 bytes.
KX_API int32_t KxAppReadRegistry(KxApp* app, KxRegistryKey* key, const char* name, char* buffer);
KX_API int32_t KxAppReadRegistryInt(KxApp* app, KxRegistryKey* key, const char* name, int32_t* value);
KX_API int32_t KxAppWriteRegistryInt(KxApp* app, KxRegistryKey* key, const char* name, int32_t value);
KX_API int32_t KxAppReadRegistryLong(KxApp* app, KxRegistryKey* key, const char* name, int32_t* value);
KX_API int32_t KxAppWriteRegistryLong(KxApp* app, KxRegistryKey* key, const char* name, int32_t value);
KX_API int32_t KxAppReadRegistryFloat(KxApp* app, KxRegistryKey* key, const char* name, double* value);
KX_API int32_t KxAppWriteRegistryString(KxApp* app, KxRegistryKey* key, const char* name, const char* text);
KX_API int32_t KxAppWriteStartOptInt(KxApp* app, const char* subkey, const char* name, int32_t value);
KX_API int32_t KxAppWriteStartOptString(KxApp* app, const char* subkey, const char* name, const char* text);
// Points the machine-wide store at a folder (null: KX_MACHINE_REGISTRY, else the first XDG configuration
// folder). The user's store lies in the XDG configuration folder.
KX_API void KxAppSetMachineRegistryFolder(KxApp* app, const char* folder);

// ---- folders and file names (result buffers hold 256 bytes) ----
KX_API void KxAppSetHome(KxApp* app, char* home, char* netHome);
KX_API char* KxAppConfigFileName(KxApp* app, char* buffer, const char* folder, const char* name);
KX_API char* KxAppConfigExternalFileName(KxApp* app, char* buffer, const char* folder, const char* name);
KX_API char* KxAppConfigUserFileName(KxApp* app, char* buffer, const char* folder, const char* name);
KX_API char* KxAppCompleteFileName(KxApp* app, char* result, const char* name);
// Rewrites path in place (256 bytes) relative to the home folder or to one of the folders (";").
KX_API char* KxAppMakeRelativeFileName(KxApp* app, char* path, const char* folders);
KX_API const char* KxAppDefaultExtension(KxApp* app);
KX_API void KxAppSetDefaultExtension(KxApp* app, const char* extension);
// name is a buffer of 256 bytes.
KX_API void KxAppReplaceExtension(KxApp* app, char* name, const char* extension);
KX_API int32_t KxPathCopyToSlashes(char* destination, const char* source, int32_t size);
KX_API int32_t KxPathCopyToBackslashes(char* destination, const char* source, int32_t size);
// result holds 256 + 12 bytes.
KX_API int32_t KxFileLineToErrorCode(char* result, const char* file, int32_t line);

// ---- plug-in libraries ----

// One loaded library, on the application's list.
struct KxLibrary {
    KxLibrary* succ;
    KxLibrary* pred;
    char name[261];        // file name in lower case, extension included
    int32_t openCount;     // raised by every open of the same name
    int32_t noEntryPoints; // opened without KxLibraryInit and KxLibraryFree
    void* handle;
};
typedef int32_t (*KxLibraryInitFunction)(KxApp* app);
typedef void (*KxLibraryFreeFunction)(KxApp* app);

KX_API KxLibrary* KxLibraryOpen(KxApp* app, const char* path, int32_t noEntryPoints, int32_t reserved);
KX_API void KxLibraryClose(KxApp* app, KxLibrary* library, int32_t all);
KX_API void* KxLibraryFindSymbol(KxLibrary* library, const char* name);
// The library whose KxLibraryInit runs, without its extension; null at any other time.
KX_API const char* KxAppGetCurrentPlugin(void);
KX_API int32_t KxRegisterExternalClasses(KxApp* app, const char* folder);
KX_API int32_t KxLoadPluginLibrary(KxApp* app, const char* name);
KX_API int32_t KxSetPluginDir(KxApp* app, const char* folder);

// ---- model class ----

// Dependent flags of KxMM_ADDDEPENDENT.
constexpr uint32_t KxDEPF_DIRECT = 0x1;    // deliver at once (on the main thread, or anywhere with ANYTHREAD)
constexpr uint32_t KxDEPF_MUTED = 0x2;     // stays registered, receives nothing
constexpr uint32_t KxDEPF_NOREF = 0x4;     // the model holds no reference on it
constexpr uint32_t KxDEPF_ANYTHREAD = 0x8; // direct delivery on any thread
constexpr uint32_t KxDEPF_BUSY = 0x10000;  // set by the model while it delivers to the dependent

KX_API int32_t KxRegisterModelClass(KxApp* app);

// ---- icon, cursor and timer classes ----

// Names an icon: "catalog/name" and the module whose built-in icons are searched. A module is named by
// its base address (dladdr's dli_fbase of any of its functions).
struct KxIconData {
    const char* name;
    void** instance; // the variable holding the module's base address
};
// Reads path plus its own extension at about *width x *height; returns KxAllocMem'd rows of 4-byte
// pixels, top row first, with red, green, blue and alpha at the given byte positions, or null.
typedef void* (*KxIconLoader)(const char* path, int32_t* width, int32_t* height, int32_t reserve, int32_t red,
                              int32_t green, int32_t blue, int32_t alpha);
// One built-in picture of a library module: its name (found without case) and width x height pixels
// of 4 bytes (blue, green, red, alpha), top row first; null pixels name a picture that the window
// layer draws itself.
struct KxIconResource {
    const char* name;
    int32_t width, height;
    const uint8_t* pixels;
};
// Called with KxRA_HookData when a timer fires.
typedef void (*KxTimerHook)(int64_t data);

KX_API int32_t KxRegisterIconClass(KxApp* app);
// Adds a table of built-in pictures to a module (its base address), searched by icons whose record
// names that module; the table is kept, not copied; adding it again only takes its new count. 1 on
// success, 0 for bad arguments or when 64 tables are known. Works before the icon class is registered.
KX_API int32_t KxIconAddResources(void* module, const KxIconResource* table, int32_t count);
// Takes a table given with KxIconAddResources away again (a library being unloaded); 1 when it was known.
KX_API int32_t KxIconRemoveResources(void* module, const KxIconResource* table);
KX_API int32_t KxRegisterCursorClass(KxApp* app);
KX_API int32_t KxRegisterTimerClass(KxApp* app);

// ---- variadic forms (arguments packed as in kx/kxoops.h) ----

template <class... A> inline KxApp* KxAppCreate(int32_t* argc, char*** argv, A... args) {
    KX_PACK(args);
    return KxAppCreateA(argc, argv, reinterpret_cast<KxTagItem*>(kxSlots_));
}
template <class... A> inline int32_t KxProcessEvents(KxApp* app, void* window, A... args) {
    KX_PACK(args);
    return KxProcessEventsA(app, window, reinterpret_cast<KxTagItem*>(kxSlots_));
}
