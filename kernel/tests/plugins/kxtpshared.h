// Shared by the test plug-ins: each registers one class and appends what happens to it to the file
// named by KXTP_LOG: "<event> <plug-in> <current plug-in or -> <class or noclass>".
#pragma once

#include <cstdio>
#include <cstdlib>

#include "kx/kxapp.h"
#include "kx/kxoops.h"

inline void kxtpRecord(const char* event, const char* plugin, uint32_t clid) {
    const char* path = getenv("KXTP_LOG");
    if (!path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    const char* current = KxAppGetCurrentPlugin();
    fprintf(f, "%s %s %s %s\n", event, plugin, current ? current : "-",
            KxClassFind(clid) ? "class" : "noclass");
    fclose(f);
}

// The plug-in's class answers its first method with its own class id.
inline int64_t kxtpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    if (method == cl->hdr.clid * 1000) return cl->hdr.clid;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

inline bool kxtpRegister(uint32_t clid, const char* name) {
    if (!KxRegisterRootClass(nullptr)) return false;
    return KxClassCreate(KxCLID_ROOT, clid, kxtpDispatcher, 0, KxRCA_Name, name, KxRCA_Vendor, "Quendrel",
                         KxRCA_Generation, 1, KxTAG_END) != nullptr;
}
