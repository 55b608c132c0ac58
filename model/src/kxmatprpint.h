// Material property node (kxmatprp) internals shared by its two source files.
#pragma once

#include "kx/kxmat.h"
#include "kx/kxoops.h"

constexpr int32_t matprpNameSize = 256;

// Channel references, generated names, export and shader ids of the node base.
int64_t KxMatPropGetChannelName(KxClass* cl, void* obj, int64_t p1, KxMsgArgs args);
int64_t KxMatPropUpdateName(KxClass* cl, void* obj);
int64_t KxMatPropExport(void* obj, KxMsgArgs args);
int64_t KxMatPropBeginExport(void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxMatPropEndExport(int64_t p1);
int64_t KxMatPropNotifyChange(void* obj, KxMsgArgs args);
int64_t KxMatPropVisit(void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxMatPropSetInputs(KxClass* cl, void* obj, KxMsgArgs args);
int64_t KxMatPropSetOutput(KxClass* cl, void* obj, KxMsgArgs args);
int64_t KxMatPropSymbolicInputName(void* obj, int64_t p1, KxMsgArgs args);
int64_t KxMatPropSymbolicOutputName(void* obj, KxMsgArgs args);
int64_t KxMatPropSetInputSubIndex(void* obj, int64_t p1, KxMsgArgs args);
int64_t KxMatPropUniqueIdMsg(void* obj, uint32_t method, int64_t p1, KxMsgArgs args);
// Class name (class attribute 502) of a registered class, or null.
const char* KxMatPropClassName(uint32_t clid);
// Name of sub-channel k (1 = first) of a channel class, or null when it has none.
const char* KxMatPropSubChannelName(int32_t clid, int32_t k);
// Applies a tag list as KxRM_SET does (creating: creation mode).
int64_t KxMatPropSetTags(KxClass* cl, void* obj, KxMsgArgs args, bool creating);
