// Public attribute descriptions of the material classes: one fixed table per class answers the
// four description messages (internal to kxcode).
#pragma once

#include "kx/kxoops.h"

// Answers KxRM_MAKETAGLIST, KxRM_FREETAGLIST, KxRM_NAMEFORTAG and KxRM_FINDTAGDESCRBYNAME with table
// (ended by a record whose name is null; a table whose first name is null declares nothing) and passes
// each on to the superclass as the routines do. *handled is false for any other method.
int64_t KxMatDescrAnswer(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         const KxTagDescr* table, bool* handled);
// The record of table with the given tag, or null.
const KxTagDescr* KxMatDescrFind(const KxTagDescr* table, uint32_t tag);
