// Shared code of the user channel leaf classes (internal).
#pragma once

#include <cstdint>

#include "kx/kxapp.h"
#include "kx/kxoops.h"

// What sets one leaf class apart from the others.
struct KxUsrChnLeaf {
    uint32_t clid;
    const char* word;        // class and catalog section name
    uint32_t letter;         // type letter in the top byte of the identifier
    int32_t renderClass;     // render channel class carrying the values
    int32_t subCount;        // answered for the channel class sub-count attribute; 0 = not answered
    KxStringEntry* texts;    // "DefaultName", "ClassName"
    const char* fallback[2]; // the built-in texts, used while no catalog gives them
    KxIconData* iconData;
    void** icon;      // cached icon
    int32_t* counter; // creation counter
    KxDispatcher dispatcher;
};

int64_t kxUsrChnLeafDispatch(const KxUsrChnLeaf& leaf, KxClass* cl, void* obj, uint32_t method, int64_t p1,
                             int64_t p2, KxMsgArgs args);
int32_t kxUsrChnLeafRegister(const KxUsrChnLeaf& leaf, KxApp* app);
