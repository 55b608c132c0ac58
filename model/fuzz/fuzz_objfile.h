// Objects written to and loaded from plain files by the fuzz targets, and the files' bytes (scratch
// files and input files come from kxfuzz.h).
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

#include "kxfuzz.h"

#include "kx/kxfile.h"
#include "kx/kxoops.h"

inline void* fuzzLoadObject(const std::string& path) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    if (!f) return nullptr;
    void* o = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(f);
    return o;
}

inline bool fuzzSaveObject(void* obj, const std::string& path) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    if (!f) return false;
    bool ok = KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1;
    KxObjectDelete(f);
    return ok;
}

inline std::string fuzzReadFile(const std::string& path) {
    std::string bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.append(buffer, n);
    fclose(f);
    return bytes;
}
