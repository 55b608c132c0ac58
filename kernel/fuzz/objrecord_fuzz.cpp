// Object records: loads the input as an object record from a plain file. A loaded object is written
// and loaded again and must come back the same; a failed load leaves no object behind.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kxfuzz.h"

namespace {
// A class with data of its own: a label of a counted length.
constexpr uint32_t recFuzzClass = 9170;
constexpr int32_t recFuzzMaxLabel = 64;

struct RecFuzzData {
    int32_t length;
    char label[recFuzzMaxLabel];
};

int64_t recFuzzDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    switch (method) {
    case KxRM_WRITE: {
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        auto* d = static_cast<RecFuzzData*>(KxInstData(cl, obj));
        void* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
        return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, reinterpret_cast<KxMsgArgs>(intptr_t(d->length))) &&
               KxSendMsg(file, KxFM_WRITE, KxFIA_Buffer, d->label, KxFIA_Size, d->length, KxTAG_END);
    }
    case KxRM_READ: {
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        auto* d = static_cast<RecFuzzData*>(KxInstData(cl, obj));
        void* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
        int32_t length = 0;
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &length)) return 0;
        if (length < 0 || length > recFuzzMaxLabel) return 0;
        if (length && !KxSendMsg(file, KxFM_READ, KxFIA_Buffer, d->label, KxFIA_Size, length, KxTAG_END))
            return 0;
        d->length = length;
        return 1;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

int32_t recFuzzInstances(uint32_t clid) {
    int32_t n = 0;
    KxGetClassAttrs(clid, KxRCA_InstanceCount, &n, KxTAG_END);
    return n;
}

int32_t recFuzzAllInstances() {
    return recFuzzInstances(KxCLID_ROOT) + recFuzzInstances(KxCLID_FILE) + recFuzzInstances(KxCLID_IFF) +
           recFuzzInstances(recFuzzClass);
}

void* recFuzzLoad(const std::string& path) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    if (!f) return nullptr;
    void* obj = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(f);
    return obj;
}

bool recFuzzSave(void* obj, const std::string& path) {
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, path.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    if (!f) return false;
    bool ok = KxSendMsg(obj, KxRM_WRITE, KxRA_FileObject, f, KxTAG_END) == 1;
    return KxObjectDelete(f) && ok;
}

const char* recFuzzName(void* obj) {
    const char* name = static_cast<KxObjectHeader*>(obj)->name;
    return name ? name : "";
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("HOME", kxFuzzScratch("objrecord").c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) return 1;
    if (KxRegisterIFFClass(nullptr) != 1) return 1;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, recFuzzClass, recFuzzDispatcher, int32_t(sizeof(RecFuzzData)),
                                KxRCA_Name, "kxrecfuzz", KxRCA_Version, 2, KxTAG_END);
    return cl ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = kxFuzzScratch("objrecord");
    std::string path = dir + "/input.rec";
    std::string again = dir + "/again.rec";
    if (!kxFuzzWriteFile(path, data, size)) return 0;
    int32_t before = recFuzzAllInstances();
    void* obj = recFuzzLoad(path);
    if (!obj) {
        kxFuzzCheck(recFuzzAllInstances() == before, "a failed load leaves no object");
        return 0;
    }
    auto* hdr = static_cast<KxObjectHeader*>(obj);
    kxFuzzCheck(KxClassFind(hdr->clid) != nullptr, "a loaded object has a registered class");
    kxFuzzCheck(strlen(recFuzzName(obj)) < 200, "a loaded name fits its buffer");
    // The name is stored up to its first zero, so only a record whose name ends there can repeat itself.
    kxFuzzCheck(recFuzzSave(obj, again), "a loaded object can be written");
    void* back = recFuzzLoad(again);
    kxFuzzCheck(back != nullptr, "a written object loads again");
    kxFuzzCheck(static_cast<KxObjectHeader*>(back)->clid == hdr->clid, "the class comes back");
    kxFuzzCheck(strcmp(recFuzzName(back), recFuzzName(obj)) == 0, "the name comes back");
    if (hdr->clid == recFuzzClass) {
        KxClass* cl = KxClassFind(recFuzzClass);
        auto* a = static_cast<RecFuzzData*>(KxInstData(cl, obj));
        auto* b = static_cast<RecFuzzData*>(KxInstData(cl, back));
        kxFuzzCheck(a->length == b->length && memcmp(a->label, b->label, size_t(a->length)) == 0,
                    "the class's data comes back");
    }
    KxObjectDelete(back);
    KxObjectDelete(obj);
    kxFuzzCheck(recFuzzAllInstances() == before, "deleting the loaded objects leaves none");
    return 0;
}
