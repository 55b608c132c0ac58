// The application record and the process-wide state kept beside it (internal).
#pragma once

#include "kx/kxoops.h"

typedef void (*KxErrorHandler)(const char* file, int32_t line, const char* text, void* userData);
typedef void (*KxInfoHandler)(const char* file, int32_t line, const char* format, ...);

struct KxApp {
    KxClass** classTable;
    uint32_t classTableSize;
    KxList rootClasses;
    KxList libraries;
    int32_t argc;
    char** argv;
    KxErrorHandler errorHandler;
    void* startOptionStrings;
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
