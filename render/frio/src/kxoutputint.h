// Instance record of the output, shared by its attribute, binding and transfer handlers.
#pragma once

#include <cstdint>

#include "kx/kxfrio.h"
#include "kx/kxoutrec.h"
#include "kx/kxrawim.h"

// One transferred image channel or sub-channel of a render.
struct KxOutputIoPlanEntry {
    int32_t rayIndex; // offset of the value pointer in a ray sample; 0: nothing bound
    int32_t raySubCount;
    int32_t raySubIndex;
    uint32_t rayClid;
    char* rayName;
    int32_t imgSubCount;
    int32_t imgSubIndex;
    int32_t imgId;
    int32_t whole;
    KxChannelHandle* handle;
    KxChannelReader reader;
    KxChannelWriter writer;
};

struct KxOutputData {
    void* outputObject; // referenced
    int32_t selected;
    KxList rayChannels;
    KxList imgChannels;
    KxList bindings;
    int32_t width, height;
    int32_t totalWidth, totalHeight;
    int32_t totalWidthGiven, totalHeightGiven;
    int32_t clipX, clipY;
    int32_t offsetX, offsetY, baseX, baseY;
    int32_t lastRow;
    int32_t imgChannelCount;
    KxOutputIoPlanEntry* plan;
    int32_t planCount;
    void* progress;
    int32_t error;
    int32_t direction;
    int32_t dontCopy;
    char path[256];
    char extension[10];
    char command[256];
    int32_t languageId;
    int32_t isFinal;
    int32_t keepOutputObject;
    double* lineBuffer;
    int32_t lineBufferSize;
    double* transfer;
    int32_t transferCapacity; // pixels of 3 doubles
    uint32_t objectClid;
    void* manager;
    int32_t disableCommand;
    int32_t commandFromProject; // the command came with a stored record
};

KxOutputData* kxOutpDataOf(void* obj);

// Channel lists and bindings.
void kxOutpFreeChannelList(KxList* list);
void kxOutpFreeBindings(KxList* list);
int32_t kxOutpRebuildRayList(KxOutputData* d);
int32_t kxOutpRebuildImgList(void* obj, KxOutputData* d);
KxOutputBinding* kxOutpFindBinding(KxOutputData* d, const char* img, const char* imgSub, const char* ray,
                                   const char* raySub);
int32_t kxOutpCopyBindings(KxList* to, KxList* from);
void kxOutpNotifyBindings(void* obj);
// Sub-channel names of a channel class: its names, or one empty name when it gives fewer than 2.
const char* const* kxOutpClassSubNames(uint32_t clid, int32_t* count);

int64_t kxOutpAddImageChannel(KxOutputData* d, int64_t p2, KxMsgArgs args);
int64_t kxOutpAddBinding(void* obj, KxOutputData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t kxOutpRemoveBinding(void* obj, KxOutputData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t kxOutpFindBindingMsg(KxOutputData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t kxOutpBindRayChannel(void* obj, KxOutputData* d, int64_t p1, KxMsgArgs args);
int64_t kxOutpBindRaySubChannel(void* obj, KxOutputData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t kxOutpClearBindings(void* obj, KxOutputData* d);
int64_t kxOutpMakeDefaultBindings(void* obj, KxOutputData* d, KxMsgArgs args);
int64_t kxOutpUpdateBindings(void* obj, KxOutputData* d, bool rayToo);
int64_t kxOutpCollectRayNodes(void* obj, KxOutputData* d, KxMsgArgs args);
int64_t kxOutpCollectRayNodeList(int64_t p1, KxMsgArgs args);
int64_t kxOutpFreeRayNodeList(KxMsgArgs args);
int64_t kxOutpChannelIdentityBindings(void* obj, KxOutputData* d, int64_t p1, KxMsgArgs args);
int64_t kxOutpChannelListIdentityBindings(void* obj, KxOutputData* d, KxMsgArgs args);

// Transfer plan and row, channel and pixel transfers.
int32_t kxOutpBuildPlan(void* obj, KxOutputData* d, void* raySample);
void kxOutpFreePlan(KxOutputData* d);
void kxOutpFreeTransfer(KxOutputData* d);
int64_t kxOutpBufferFull(void* obj, KxOutputData* d, int64_t y, void* raySample);
int64_t kxOutpCopyLine(void* obj, KxOutputData* d, int64_t s, int64_t y, void* source);
int64_t kxOutpReadLine(void* obj, KxOutputData* d, int64_t s, int64_t a, void* target);
int64_t kxOutpReadChannel(KxOutputData* d, int64_t s, int64_t p2, KxMsgArgs args);
int64_t kxOutpWriteChannel(KxOutputData* d, int64_t y, int64_t p2, KxMsgArgs args);
int64_t kxOutpReadPixel(void* obj, KxOutputData* d, int64_t x, int64_t y, void* raySample);
int64_t kxOutpWritePixel(void* obj, KxOutputData* d, int64_t x, int64_t y, void* raySample);
int64_t kxOutpSelectRayChannel(void* obj, KxOutputData* d, KxMsgArgs args);
int64_t kxOutpChannelAccess(KxOutputData* d, int64_t p1, KxMsgArgs args, bool writer);
