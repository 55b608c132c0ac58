// Internals shared by the error, log, system, path and file modules.
#pragma once

#include <string>

#include "kx/kxoops.h"
#include "kx/kxsys.h"

// The folder under the user's home that holds the user's files and the log
// (".Quendrel3D_64_V9/Quendrel-9.1"); empty until the application sets it.
void kxSetProductFolder(const char* name);
std::string kxProductFolder();

// The current error position of this thread, as the log prints it.
const char* kxErrorFile();
int32_t kxErrorLine();

// KxMakeFileName into a string of any length.
std::string kxMakeFileName(const char* folder, const char* name);

// Inflates a whole zlib stream into *block, grown with KxReAllocMem up to limit bytes as the output needs.
// The output size; kxUnCompressNoMemory when the block cannot grow; kxUnCompressDamaged when the stream is
// damaged, cut short, followed by other bytes or larger than limit.
constexpr int32_t kxUnCompressDamaged = -1;
constexpr int32_t kxUnCompressNoMemory = -2;
int32_t kxUnCompressGrowing(char** block, int32_t* capacity, int32_t limit, const void* source, int32_t length);
