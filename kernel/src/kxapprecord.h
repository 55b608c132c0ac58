// The application record and the process-wide state kept beside it (internal).
#pragma once

#include <string>

#include "kx/kxapp.h"
#include "kx/kxoops.h"

// The class table and the list of classes without a superclass are kept by the class module (kxclass.cpp).
struct KxApp {
    KxList libraries; // of KxLibrary
    int32_t argc;
    char** argv;
    KxErrorHandler errorHandler;
    void* startOptionStrings; // KxList of KxStartOptionString
    void* mainTask;
    void* currentTask;
    KxList* idleQueue;
    KxList* freeIdleEntries;
    void* wakeUpSignal;
    void* macros;
    void* errorHandlerData;
    uint32_t flags;
    void* root;
    char* title;
    char language[128];
    void* infoObject;
    char version[256];
    KxList deferredIdle;
    int32_t running;
    void* mainWindow;
    char* defaultExtension;
    void* lock;
    KxList lowIdleQueue;
    char* productId;
    char* vendor;
    char* home;
    char* netHome;
    KxInfoHandler infoHandler;
    int32_t keepRunning;
};

// The current application, or null before KxAppCreate and after the last KxAppDelete.
extern KxApp* kxCurrentApp;
namespace kxreg {
struct Key;
}
// Reads a registry text value of at most 256 bytes, always terminated; false when there is none.
bool kxRegReadText(kxreg::Key* key, const char* name, char* buffer);

// The given application record, or the current one when none is given.
inline KxApp* kxAppOr(KxApp* app) {
    return app ? app : kxCurrentApp;
}

// The thread that created the application (or called P3OopsInit).
bool kxIsMainThread();
void kxSetMainThread();

// ---- registry key names ----

// "Quendrel" unless the application names its own vendor.
const char* kxAppVendor(KxApp* app);
// "Software\<vendor>\<product>\09.01", then "\" and the subkey ("/" becomes "\") when one is given.
std::string kxVersionKey(KxApp* app, const char* subkey);

// ---- numbers in stored text (always the C locale) ----

// The number at the start of the text (after blanks), as atof reads it; 0 without one.
double kxAtof(const char* text);
// Reads count numbers separated by blanks; true only when all of them were read.
bool kxScanDoubles(const char* text, double* out, int count);

// ---- pieces of start-up and shut-down ----

// Text option values taken from the registry or a default: a list node and 256 characters.
struct KxStartOptionString {
    KxNode node;
    char text[256];
};
void kxParseStartOptions(KxApp* app, const KxStartOption* table, int32_t count, void* values);
void kxFreeStartOptionStrings(KxApp* app);

// Reads "Home" and "NetHome" of the "App Paths" key.
void kxReadHomeFolders(KxApp* app);
// The product folder for the application (".Quendrel3D_64_V9/Quendrel-9.1" inside the user's data
// folder, relative to the home folder).
std::string kxComposeProductFolder(KxApp* app);

// Idle queues: made at start-up; run and freed at shut-down.
bool kxIdleInit(KxApp* app);
void kxIdleDrain(KxApp* app);
void kxIdleFree(KxApp* app);

// Plug-ins: loads the libraries of a folder for the creation tag; frees all at shut-down.
bool kxLoadLibraryFolder(KxApp* app, const char* folder);
void kxLibrariesFree(KxApp* app);

// Timers due now fire on the calling (main) thread.
void kxTimersRunDue();
