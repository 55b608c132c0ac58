// Internals shared by the files of the macro executor (kxmaccl).
#pragma once

#include <cstdint>

#include "kx/kxmacro.h"
#include "kx/kxoops.h"

struct KxApp;

struct KxMacroExecutorData {
    int32_t RecordMode;
    KxList Targets;
    int32_t Pause;
    KxList CurrentList;
    char MacroName[256];
    char KeyName[40];
    int32_t MacroListSelection;
    KxList MacroList;
    int32_t BindingsListSelection;
    KxList BindingsList;
    int16_t UnnamedCount;
    uint32_t Flags;
    void* Manager;
    int32_t AllowForeign;
};

// A parameter as the sender gives it: tag, type and the 64-bit word of the tag list.
struct KxMacroSentParam {
    uint32_t tag;
    int32_t type;
    int64_t value;
};

constexpr int32_t kxMacclMaxParams = 255;

KxMacroExecutorData* KxMacclData(void* obj);
KxApp* KxMacclApp();
// Sends KxMM_CHANGED with up to two (attribute, value) pairs; a zero attribute ends the list.
void KxMacclChanged(void* obj, uint32_t a1, int64_t v1, uint32_t a2 = 0, int64_t v2 = 0);

void KxMacclFreeEvent(KxMacroEvent* ev);
void KxMacclFreeEvents(KxList* list);
KxMacroEvent* KxMacclCopyEvent(const KxMacroEvent* ev);
KxMacroEvent* KxMacclNewEvent(int32_t paramCount);
void KxMacclFreeEntry(KxMacroEntry* e);
KxMacroEntry* KxMacclNewEntry(const char* name);
KxMacroBinding* KxMacclNewBinding(const char* macroName, const char* keyName);
void KxMacclComposeDisplay(KxMacroBinding* b);

KxMacroTarget* KxMacclFindTarget(KxMacroExecutorData* d, const char* name);
void* KxMacclResolveTarget(KxMacroExecutorData* d, const char* name);
// Maps (tag, value) words onto p1, p2 and the argument; false when more than three positional values.
bool KxMacclMapArgs(const uint32_t* tags, const int64_t* values, int32_t count, KxTagItem* tagList,
                    int64_t out[3]);

void* KxMacclNth(KxList* list, int32_t index);
int32_t KxMacclIndexOf(KxList* list, void* node);
void KxMacclSetRecordMode(void* obj, KxMacroExecutorData* d, int32_t mode);

// Library and playback.
int64_t KxMacclBind(void* obj, KxMacroExecutorData* d);
int64_t KxMacclAddBinding(void* obj, KxMacroExecutorData* d, KxMsgArgs args);
int64_t KxMacclDeleteSelected(void* obj, KxMacroExecutorData* d, bool macro);
void KxMacclRename(void* obj, KxMacroExecutorData* d, const char* name);
KxMacroEntry* KxMacclFindMacro(KxMacroExecutorData* d, const char* name);
int64_t KxMacclEnum(KxList* list, int64_t method, void* hook);
int64_t KxMacclPlayEntry(void* obj, KxMacroExecutorData* d, KxMacroEntry* e, int64_t repeat);
int64_t KxMacclPlayKey(void* obj, KxMacroExecutorData* d, int64_t repeat, const char* key);
int64_t KxMacclTrust(KxMacroExecutorData* d, const char* name);

// The "RMAC" section.
int64_t KxMacclWrite(KxMacroExecutorData* d, KxMsgArgs args);
int64_t KxMacclRead(void* obj, KxMacroExecutorData* d, int64_t replace, KxMsgArgs args);
int64_t KxMacclExport(KxMsgArgs args);
int64_t KxMacclImport(void* obj, KxMacroExecutorData* d, int64_t replace, KxMsgArgs args);
