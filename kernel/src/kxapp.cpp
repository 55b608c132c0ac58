// The application record: start-up (folders, settings, start options, the kernel's classes, the main
// task and the idle queues) and shut-down in order.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kx/kxfile.h"
#include "kx/kxsys.h"
#include "kx/kxtask.h"
#include "kxapprecord.h"
#include "kxclasstable.h"
#include "kxsysint.h"

// The window layer's requester, once it is built into the library.
extern "C" int32_t KxGetChoice(const char* labels, const char* format, ...) __attribute__((weak));

namespace {
constexpr int32_t handlerText = 263;
constexpr int32_t infoText = 511;
constexpr int32_t taskPollMs = 10;
constexpr int32_t taskReportMs = 3000;
constexpr int32_t taskPatienceMs = 10000;
constexpr int32_t taskGraceMs = 50;
const char* const userFolders[] = {"temp", "logs", "resources", "icons", "images", "projects"};

int32_t creationCount = 0;
void* programInstance = nullptr;
KxRunModeCallback runMode = nullptr;
std::atomic<int32_t> ending{0};

// Shows a finished text: in the requester when the window layer has one, else on standard error.
void show(const char* text) {
    if (KxGetChoice)
        KxGetChoice(KxAppStr(KxSTR_OK), "%s", text);
    else
        fprintf(stderr, "%s\n", text);
}

void dialogErrorHandler(const char* file, int32_t line, const char* text, void* userData) {
    char message[handlerText + 1];
    snprintf(message, sizeof message, "%s\nError Code:%s/%d", text ? text : "", file ? file : "", int(line));
    show(message);
}

void standardErrorHandler(const char* file, int32_t line, const char* text, void* userData) {
    char message[handlerText + 1];
    snprintf(message, sizeof message, "%s\nFile %s, Line %d", text ? text : "", file ? file : "", int(line));
    fprintf(stderr, "%s\n", message);
}

__attribute__((format(printf, 3, 4))) void dialogInfoHandler(const char* file, int32_t line,
                                                             const char* format, ...) {
    char message[handlerText + 1];
    va_list ap;
    va_start(ap, format);
    vsnprintf(message, sizeof message, format ? format : "", ap);
    va_end(ap);
    show(message);
}

void greet() {
    const char* user = getenv("USER");
    if (user && strcmp(user, "root") != 0) printf("\nHave a nice day %s\n", user);
}

char* copyOr(const char* text, const char* fallback) {
    return KxStrDup(text ? text : fallback);
}

// Task objects alive (subclasses included), read as the deleting thread wrote it.
int32_t liveTasks() {
    KxClass* cl = KxClassFind(KxCLID_TASK);
    return cl ? std::atomic_ref<int32_t>(cl->totalInstances).load() : 0;
}

// Asks the other tasks to end (KxAppIsEnding) and waits until only the tasks of this thread are left,
// running idle work meanwhile (a task may wait for the main thread before it can end). False when some
// are still alive after the patience: their classes must then stay in place.
bool waitForOtherTasks(KxApp* app) {
    ending.store(1);
    if (!KxClassFind(KxCLID_TASK)) return true;
    int32_t own = app->mainTask || KxFindTask(nullptr) ? 1 : 0;
    if (liveTasks() <= own) return true;
    bool reported = false;
    for (int32_t waited = 0; liveTasks() > own; waited += taskPollMs) {
        if (waited >= taskPatienceMs) {
            KxErrPos("kxapp", 230);
            Kx_Error("%d tasks did not end: classes and plug-ins stay loaded", int(liveTasks() - own));
            return false;
        }
        if (!reported && waited >= taskReportMs) {
            reported = true;
            KxErrPos("kxapp", 228);
            Kx_WriteLog("Waiting for %d tasks to end", int(liveTasks() - own));
        }
        if (!KxAppDoIdle(app)) KxSleepMs(taskPollMs);
    }
    // A task that deleted itself has left its count but may still be on its way out of the kernel.
    KxSleepMs(taskGraceMs);
    return true;
}

// With tasks still running the classes are not freed, but their settings are saved all the same.
void writeClassSettings(KxClass* cl) {
    if (!cl) return;
    for (KxNode* sub = cl->subclasses.head; sub && sub->succ; sub = sub->succ)
        writeClassSettings(reinterpret_cast<KxClass*>(sub));
    KxClassWrite(cl);
}

bool registerKernelClasses(KxApp* app) {
    if (!KxRegisterIconClass(app)) return false;
    KxSetClassAttrs(KxCLID_ICON, KxICONCA_IconSet, "default", KxTAG_END);
    return KxRegisterCursorClass(app) && KxRegisterTimerClass(app) && KxRegisterMsgPortClass(app);
}

KxApp* fail(KxApp* app) {
    KxAppDelete(app);
    return nullptr;
}
} // namespace

// ---- start-up ----

KX_API KxApp* KxAppCreateA(int32_t* argc, char*** argv, KxTagItem* tags) {
    if (creationCount++ > 0) return kxCurrentApp;
    ending.store(0);
    // The crash reporter of other systems has no counterpart here.
    KxLocaleSetProgramLocale();

    auto* app = static_cast<KxApp*>(KxAllocMem(sizeof(KxApp), KxMEMF_CLEAR));
    if (!app) {
        creationCount--;
        return nullptr;
    }
    kxCurrentApp = app;
    app->argc = argc ? *argc : 0;
    app->argv = argv ? *argv : nullptr;
    if (!app->argv) app->argc = 0;
    strcpy(app->version, "9");
    strcpy(app->language, "english");
    app->keepRunning = 1;
    KxNewList(&app->libraries);
    KxNewList(&app->deferredIdle);
    KxNewList(&app->lowIdleQueue);

    const KxStartOption* options = nullptr;
    int32_t optionCount = 0;
    void* optionValues = nullptr;
    char** languageVar = nullptr;
    const char *title = nullptr, *productId = nullptr, *vendor = nullptr, *libraryFolder = nullptr;
    bool loadLibraries = false, noMainTask = false;
    KxTagItem* cursor[2] = {tags, nullptr};
    while (KxTagItem* item = cursor[0] ? KxTagNext(cursor) : nullptr) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxAPPTAG_LoadLibraries:
            loadLibraries = true;
            libraryFolder = reinterpret_cast<const char*>(v);
            break;
        case KxAPPTAG_ErrorHandler: app->errorHandler = reinterpret_cast<KxErrorHandler>(v); break;
        case KxAPPTAG_ErrorDialog:
            if (!app->errorHandler)
                app->errorHandler = int32_t(v) ? dialogErrorHandler : standardErrorHandler;
            break;
        case KxAPPTAG_StartOptions: options = reinterpret_cast<const KxStartOption*>(v); break;
        case KxAPPTAG_StartOptionCount: optionCount = int32_t(v); break;
        case KxAPPTAG_StartOptionValues: optionValues = reinterpret_cast<void*>(v); break;
        case KxAPPTAG_Title: title = reinterpret_cast<const char*>(v); break;
        case KxAPPTAG_Language: languageVar = reinterpret_cast<char**>(v); break;
        case KxAPPTAG_Version:
            if (v) KxStrCpy(app->version, reinterpret_cast<const char*>(v), sizeof app->version);
            break;
        case KxAPPTAG_ProductId: productId = reinterpret_cast<const char*>(v); break;
        case KxAPPTAG_Vendor: vendor = reinterpret_cast<const char*>(v); break;
        case KxAPPTAG_InfoHandler: app->infoHandler = reinterpret_cast<KxInfoHandler>(v); break;
        case KxAPPTAG_KeepRunning: app->keepRunning = int32_t(v); break;
        case KxAPPTAG_NoMainTask: noMainTask = int32_t(v) != 0; break;
        case KxAPPTAG_ReportMissingIcons:
            if (v)
                app->flags |= KxAPPF_REPORTMISSINGICONS;
            else
                app->flags &= ~KxAPPF_REPORTMISSINGICONS;
            break;
        default: break;
        }
    }
    app->title = copyOr(title, "Default");
    app->productId = copyOr(productId, "Quendrel3D_64_V9");
    app->vendor = vendor ? KxStrDup(vendor) : nullptr;
    if (!app->title || !app->productId || (vendor && !app->vendor)) return fail(app);
    kxSetProductFolder(kxComposeProductFolder(app).c_str());
    kxSetMainThread();

    KxAppInitStrings(app);
    if (!KxRegisterTaskClass(app)) return fail(app);
    if (!KxRegisterSemaphoreClass(app)) return fail(app);
    app->lock = KxLockAlloc();
    if (!app->lock) return fail(app);

    auto* strings = static_cast<KxList*>(KxAllocMem(sizeof(KxList), KxMEMF_CLEAR));
    if (strings) {
        KxNewList(strings);
        app->startOptionStrings = strings;
        kxParseStartOptions(app, options, optionCount, optionValues);
    }

    if (!KxRegisterFileClass(app)) {
        fprintf(stderr, "Error: KxRegisterFileClass() failed\n");
        return fail(app);
    }
    for (const char* folder : userFolders) {
        char path[256];
        KxAppConfigUserFileName(app, path, folder, nullptr);
        KxSendClassMsgA3(KxCLID_FILE, KxFCM_MAKEDIR, 0, 0, path);
    }
    kxReadHomeFolders(app);

    if (argc) *argc = app->argc;
    if (languageVar && *languageVar) KxStrCpy(app->language, *languageVar, sizeof app->language);

    if (!registerKernelClasses(app)) return fail(app);
    if (!noMainTask) {
        app->mainTask = KxObjectCreate(KxCLID_TASK, KxTASKA_Priority, KxTASKPRI_NORMAL, KxTAG_END);
        if (!app->mainTask) return fail(app);
        KxSendMsgA3(app->mainTask, KxRM_REF, 0, 0, nullptr);
    }
    if (!kxIdleInit(app)) return fail(app);
    if (loadLibraries && !kxLoadLibraryFolder(app, libraryFolder)) return fail(app);

    if (!app->errorHandler) app->errorHandler = dialogErrorHandler;
    if (!app->infoHandler) app->infoHandler = dialogInfoHandler;
    return app;
}

// ---- shut-down ----

KX_API void KxAppDelete(KxApp* app) {
    if (!app) {
        greet();
        return;
    }
    if (creationCount <= 0 || app != kxCurrentApp) {
        KxErrPos("kxapp", 300);
        Kx_Error("KxAppDelete: not the current application");
        return;
    }
    if (--creationCount > 0) return;

    kxIdleDrain(app);
    bool tasksEnded = waitForOtherTasks(app);
    if (app->macros) KxSendMsgA3(app->macros, KxRM_UNREF, 0, 0, nullptr);
    app->macros = nullptr;
    kxIdleFree(app);
    if (app->wakeUpSignal) KxSendMsgA3(app->wakeUpSignal, KxRM_DELETE, 0, 0, nullptr);
    app->wakeUpSignal = nullptr;
    if (app->lock) KxLockFree(app->lock);
    app->lock = nullptr;
    if (app->mainTask) KxSendMsgA3(app->mainTask, KxRM_UNREF, 0, 0, nullptr);
    app->mainTask = nullptr;

    if (tasksEnded) {
        kxClassesFree();
        kxLibrariesFree(app);
    } else {
        writeClassSettings(KxClassFind(KxCLID_ROOT));
        // The libraries stay mapped: running tasks may be inside their code.
        while (void* lib = KxRemHead(&app->libraries))
            KxFreeMem(lib);
    }

    kxFreeStartOptionStrings(app);
    KxAppCloseStrings();
    KxStrFree(app->defaultExtension);
    KxStrFree(app->title);
    KxStrFree(app->productId);
    KxStrFree(app->vendor);
    kxCurrentApp = nullptr;
    KxFreeMem(app);
    greet();
}

KX_API int32_t KxAppIsEnding(void) {
    return ending.load();
}

// ---- process ----

KX_API int32_t KxWinInit(void* instance) {
    programInstance = instance;
    return 1;
}

KX_API void* W3GetAppInstance(void) {
    return programInstance;
}

KX_API void KxWinFree(void) {}

KX_API int32_t P3OopsInit(KxApp* app) {
    kxCurrentApp = app;
    kxSetMainThread();
    return 1;
}

KX_API void P3OopsFree(void) {}

// ---- accessors ----

KX_API void* KxAppGetRoot(KxApp* app) {
    return app ? app->root : nullptr;
}

KX_API void KxAppSetRoot(KxApp* app, void* root) {
    if (app) app->root = root;
}

KX_API void KxAppSetInfo(KxApp* app, void* infoObject) {
    if (app) app->infoObject = infoObject;
}

KX_API void KxAppSetMainWindow(KxApp* app, void* window) {
    if (app) app->mainWindow = window;
}

KX_API void* KxAppMacros(KxApp* app) {
    return app ? app->macros : nullptr;
}

// The new object is referenced before the old one is dropped, so setting the same object again is safe.
KX_API void KxAppSetMacros(KxApp* app, void* macros) {
    if (!app) return;
    void* old = app->macros;
    if (macros) KxSendMsgA3(macros, KxRM_REF, 0, 0, nullptr);
    app->macros = macros;
    if (old) KxSendMsgA3(old, KxRM_UNREF, 0, 0, nullptr);
}

KX_API KxErrorHandler KxAppSetErrorHandler(KxApp* app, KxErrorHandler handler, void* userData) {
    if (!app) return nullptr;
    KxErrorHandler old = app->errorHandler;
    if (handler) {
        app->errorHandler = handler;
        app->errorHandlerData = userData;
    } else {
        app->errorHandler = dialogErrorHandler;
    }
    return old;
}

KX_API KxInfoHandler KxAppSetInfoHandler(KxApp* app, KxInfoHandler handler) {
    if (!app) return nullptr;
    KxInfoHandler old = app->infoHandler;
    app->infoHandler = handler ? handler : dialogInfoHandler;
    return old;
}

KX_API void KxAppSetRunModeCallback(KxApp* app, KxRunModeCallback callback) {
    runMode = callback;
}

KX_API int64_t M3DRunMode(int64_t a, int64_t b, int64_t c, int64_t d) {
    return runMode ? runMode(a, b, c, d) : 0;
}

KX_API void KxAppInfo(KxApp* app, int32_t type, const char* format, ...) {
    if (!app || !app->infoObject) return;
    char text[infoText + 1];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format ? format : "", ap);
    va_end(ap);
    const char* prefix =
        type >= KxINFO_ERROR && type <= KxINFO_DEBUG ? KxAppStr(KxSTR_Error + type) : "???: ";
    char composed[infoText + 64];
    snprintf(composed, sizeof composed, "%s: %s", prefix, text);
    KxSendMsgA3(app->infoObject, KxAPPM_INFO, type, 0, composed);
}

KX_API int32_t KxAppFlush(KxApp* app) {
    return 0;
}

KX_API void KxAppWaitCursor(void) {}

KX_API void KxAppPlaySound(void) {}
