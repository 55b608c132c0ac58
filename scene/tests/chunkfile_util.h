// A scene object written as the top record of a chunk file and read back, and the file's raw bytes.
#pragma once

#include <cstdio>
#include <string>

#include "kx/kxiff.h"
#include "kx/kxoops.h"

namespace scenetest {

// True when every step of writing succeeded.
inline bool chunkSave(const std::string& path, void* obj) {
    uint32_t top = 'K' | 'x' << 8 | 'D' << 16 | uint32_t('8') << 24;
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, "KxD4", KxTAG_END);
    if (!f) return false;
    bool ok = KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) != 0;
    KxObjectDelete(f);
    return ok;
}

// The top record, or null; error receives the loaded object's error flag.
inline void* chunkLoad(const std::string& path, int32_t* error = nullptr) {
    uint32_t top = 0;
    char form[5] = {};
    int32_t fileError = 0;
    void* f = KxObjectCreate(KxCLID_IFF, KxFIA_FileName, path.c_str(), KxFIA_Mode, "rb", KxIFFA_ChunkID, &top,
                             KxIFFA_SubID, form, KxRA_Error, &fileError, KxTAG_END);
    if (!f) return nullptr;
    int32_t local = 0;
    void* obj = KxObjectLoad(nullptr, KxRA_FileObject, f, KxRA_Error, error ? error : &local, KxTAG_END);
    KxObjectDelete(f);
    return obj;
}

inline std::string chunkBytes(const std::string& path) {
    std::string out;
    if (FILE* raw = fopen(path.c_str(), "rb")) {
        for (int c; (c = fgetc(raw)) != EOF;)
            out.push_back(char(c));
        fclose(raw);
    }
    return out;
}

inline void chunkRewrite(const std::string& path, const std::string& data) {
    if (FILE* raw = fopen(path.c_str(), "wb")) {
        fwrite(data.data(), 1, data.size(), raw);
        fclose(raw);
    }
}

} // namespace scenetest
