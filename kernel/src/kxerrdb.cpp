// kxerrdb: the process-wide errorTable of error texts by numeric code.
#include <cstring>
#include <mutex>

#include "kxsysint.h"

namespace {
struct ErrorText {
    int32_t code;
    const char* text; // kept, not copied: the registering code keeps it alive
};

constexpr int32_t growBy = 20;

KxClass* errdbClass = nullptr;
std::mutex tableLock;
ErrorText* errorTable = nullptr;
int32_t count = 0;
int32_t capacity = 0;

int64_t errdbRegisterError(int32_t code, const char* text) {
    std::lock_guard<std::mutex> hold(tableLock);
    for (int32_t i = 0; i < count; i++) {
        if (errorTable[i].code == code) {
            errorTable[i].text = text;
            return 1;
        }
    }
    if (count == capacity) {
        auto* grown = static_cast<ErrorText*>(KxAllocMem(uint64_t(capacity + growBy) * sizeof(ErrorText), 0));
        if (!grown) return 0;
        if (errorTable) {
            memcpy(grown, errorTable, uint64_t(count) * sizeof(ErrorText));
            KxFreeMem(errorTable);
        }
        errorTable = grown;
        capacity += growBy;
    }
    errorTable[count++] = {code, text};
    return 1;
}

int64_t errdbGetErrorString(int32_t code) {
    std::lock_guard<std::mutex> hold(tableLock);
    for (int32_t i = 0; i < count; i++)
        if (errorTable[i].code == code) return reinterpret_cast<intptr_t>(errorTable[i].text);
    return 0;
}

int64_t errdbClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    {
        std::lock_guard<std::mutex> hold(tableLock);
        KxFreeMem(errorTable);
        errorTable = nullptr;
        count = capacity = 0;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t errdbDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxERRDBCM_REGISTERERROR: return errdbRegisterError(int32_t(p1), static_cast<const char*>(args));
    case KxERRDBCM_GETERRORSTRING: return errdbGetErrorString(int32_t(reinterpret_cast<intptr_t>(args)));
    case KxRCM_CLASSFREE: return errdbClassFree(cl, obj, p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterErrorDatabaseClass(KxApp* app) {
    if (errdbClass && KxClassFind(KxCLID_ERRORDATABASE) == errdbClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl =
        KxClassCreate(KxCLID_ROOT, KxCLID_ERRORDATABASE, errdbDispatcher, 0, KxRCA_Name, "kxerrdb",
                      KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcommon", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != errdbDispatcher) return 0; // the id is taken by another class
    errdbClass = cl;
    return 1;
}
