// Records of the macro executor (kxmaccl): targets, events, macro entries and key bindings.
#pragma once

#include <cstdint>

#include "kx/kxfilerids.h"
#include "kx/kxtypes.h"

struct KxMacroTarget {
    KxNode node;             // name: owned copy of the target name
    const char* Description; // kept alive by the registrant
    const char* Help;        // kept alive by the registrant
    uint32_t GetMethod;      // answers the current target object
    void* GetFrom;
    int32_t State; // non-zero: messages to the target are recorded
};

struct KxMacroParam {
    uint32_t Tag; // 0 for a positional parameter
    int32_t Type; // KxMPT_*
    union {
        int64_t Int; // KxMPT_INT
        char* String;
        void* Object;
        double Values[12];
    } Value;
};

struct KxMacroEvent {
    KxNode node;
    int32_t Kind;     // KxMEV_METHOD or KxMEV_EXTMETHOD
    char* TargetName; // owned copy; null when the event has no target
    uint32_t Method;  // kind 2
    char* ExtMethod;  // kind 3, owned
    int32_t Busy;     // set while the event plays
    int32_t ParamCount;
    KxMacroParam* Params;
};

struct KxMacroEntry {
    KxNode node; // name: Name
    char Name[256];
    KxList Events;
    int32_t Foreign; // read from a project or imported: plays only with the user's consent
    int32_t Playing; // nesting depth of playback; a playing entry is not freed
};

struct KxMacroBinding {
    KxNode node; // name: DisplayText
    char DisplayText[256];
    char MacroName[256];
    char KeyName[100];
    int16_t LastPlayed;
};
