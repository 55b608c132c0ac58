// Internals of the layer list shared by its source files: the instance record and the section methods.
#pragma once

#include <cstdint>

#include "kx/kxlay.h"
#include "kx/kxoops.h"

constexpr int32_t laylisMaxExtensions = 50;

struct LayListData {
    void* clipboard;
    void* filer;
    void* unitConverter;
    void* renderSpecs;
    void* fileRenderers;
    void* outputs;
    int32_t initState;
    int32_t commandLanguage;
    void* extensions[laylisMaxExtensions];
    void* progress;
    void* macro;
    void* channels;
    void* viewModels;
    void* compass;
    void* materialPreview;
    int32_t currentType;
    int32_t readVersion, readRevision, readSubRevision;
    void* current;
    void* asyncExecutor;
    int32_t flags;
    int32_t stripped;
    uint8_t renumberQueued; // KxLAYLM_RENUMBERCHANNELS waits in the idle queue
    void* sectionProject;   // the project the sections address instead of the current one, or null
};

extern KxClass* laylisClass;

inline LayListData* laylisData(void* obj) {
    return static_cast<LayListData*>(KxInstData(laylisClass, obj));
}

// Registers the form and the sections of the project file with the filer.
void KxLaylisRegisterSections(void* obj, void* filer);
// The section methods; handled is false for other methods.
int64_t KxLaylisFileMessage(void* obj, LayListData* l, uint32_t method, int64_t p1, KxTagItem* tags,
                            bool* handled);

// Adds (or removes) the layer list's notification on its filer.
void KxLaylisNotification(void* obj, void* filer, bool add);
int64_t KxLaylisNotifyMessage(void* obj, LayListData* l, uint32_t method, int64_t p1, KxTagItem* tags,
                              bool* handled);

// The selection-mark methods of the primitive-layer class; start of play and rewind.
int32_t KxLaylisAddRewindMethods();
int64_t KxLaylisRewindMessage(void* obj, LayListData* l, uint32_t method, void* project, bool* handled);
