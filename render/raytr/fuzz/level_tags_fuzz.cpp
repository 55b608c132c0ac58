// Fuzz target of the render level's tag reader (see cmake/KxFuzz.cmake): the input is a render scene tag
// stream of (tag id, value) longs for a level: its type and the flags and identifier its superclasses
// keep. A stream read in full is written again and read back to the same bytes, and a level created from
// it answers its inside test and its box without reading past anything.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshade.h"
#include "kxfuzz.h"

namespace {

constexpr uint32_t levFuzzStreamClass = 900640;

struct LevFuzzStream {
    std::string bytes;
    size_t pos = 0;
};

int64_t levFuzzStreamDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                KxMsgArgs args) {
    auto* st = *static_cast<LevFuzzStream**>(KxInstData(cl, obj));
    switch (method) {
    case KxFM_WRITELONG: {
        auto v = int32_t(reinterpret_cast<intptr_t>(args));
        st->bytes.append(reinterpret_cast<const char*>(&v), 4);
        return 1;
    }
    case KxFM_READLONG:
        if (!args || st->bytes.size() - st->pos < 4) return 0;
        std::memcpy(args, st->bytes.data() + st->pos, 4);
        st->pos += 4;
        return 1;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

void levFuzzQuiet(const char*, int32_t, const char*, void*) {}

KxApp* levFuzzApp = nullptr;
KxClass* levFuzzStreamCl = nullptr;

void* levFuzzOpen(LevFuzzStream* st) {
    void* f = KxObjectCreate(levFuzzStreamClass, KxTAG_END);
    if (f) *static_cast<LevFuzzStream**>(KxInstData(levFuzzStreamCl, f)) = st;
    return f;
}

// The tags a level's stream holds: its own type, the hierarchy flags, the identifier is not streamed.
bool levFuzzOwnTag(uint32_t id) {
    switch (id) {
    case KxFRLA_Type:
    case KxFROA_Invert:
    case KxFRHA_Hollow:
    case KxFRHA_Paint:
    case KxFRHA_CameraInvisible:
    case KxFRHA_ReflectionInvisible:
    case KxFRHA_ShadowInvisible:
    case KxFRHA_NoShadows:
    case KxFRHA_NoPhotons: return true;
    default: return false;
    }
}

bool levFuzzRead(LevFuzzStream* st, std::vector<KxTagItem>* out) {
    void* f = levFuzzOpen(st);
    if (!f) return false;
    bool ok = true;
    while (ok && st->pos < st->bytes.size()) {
        int32_t id = 0;
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &id) || !levFuzzOwnTag(uint32_t(id))) {
            ok = false;
            break;
        }
        KxTagItem item{uint32_t(id), 0, 0};
        ok = KxSendClassMsgA3(KxCLID_FRLEVEL, KxFRBOCM_READTAG, reinterpret_cast<intptr_t>(f), 0, &item) != 0;
        if (ok) out->push_back(item);
    }
    out->push_back({KxTAG_END, 0, 0});
    KxObjectDelete(f);
    return ok;
}

std::string levFuzzWrite(std::vector<KxTagItem>& tags) {
    LevFuzzStream st;
    void* f = levFuzzOpen(&st);
    for (KxTagItem& t : tags)
        if (t.tag != KxTAG_END)
            kxFuzzCheck(KxSendClassMsgA3(KxCLID_FRLEVEL, KxFRBOCM_WRITETAG, reinterpret_cast<intptr_t>(f),
                                         reinterpret_cast<intptr_t>(tags.data()), &t) != 0,
                        "a tag read back cannot be written");
    KxObjectDelete(f);
    return st.bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    levFuzzApp = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!levFuzzApp) abort();
    KxAppSetErrorHandler(levFuzzApp, levFuzzQuiet, nullptr);
    if (!KxRegisterFrAtomClass(levFuzzApp)) abort();
    levFuzzStreamCl = KxClassCreate(KxCLID_ROOT, levFuzzStreamClass, levFuzzStreamDispatcher, 8, KxRCA_Name,
                                    "levfuzzstream", KxTAG_END);
    if (!levFuzzStreamCl) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!levFuzzApp) LLVMFuzzerInitialize(nullptr, nullptr);
    LevFuzzStream st;
    st.bytes.assign(reinterpret_cast<const char*>(data), size);
    std::vector<KxTagItem> tags;
    if (!levFuzzRead(&st, &tags)) return 0;
    std::string once = levFuzzWrite(tags);
    LevFuzzStream again;
    again.bytes = once;
    std::vector<KxTagItem> tags2;
    kxFuzzCheck(levFuzzRead(&again, &tags2), "our own writing cannot be read");
    kxFuzzCheck(levFuzzWrite(tags2) == once, "a second round trip changed the stream");
    // Any type value makes a level whose queries answer within their ranges.
    void* level = KxObjectCreateA(KxCLID_FRLEVEL, tags.data());
    kxFuzzCheck(level != nullptr, "a level cannot be made from tags that were read");
    void* atom = KxObjectCreate(KxCLID_FRATOM, KxTAG_END);
    KxSendMsgA3(level, KxFRHM_ADDOBJECT, 0, 0, atom);
    KxVECTOR p{0, 0, 0}, lo{}, hi{};
    int64_t in = KxSendMsgA3(level, KxFROM_ISINSIDE, 0, 0, &p);
    kxFuzzCheck(in == 0 || in == 1, "the inside test answers 0 or 1");
    kxFuzzCheck((KxSendMsgA3(level, KxFROM_BBOX, reinterpret_cast<intptr_t>(&lo), 0, &hi) & ~int64_t(7)) == 0,
                "the box answers an axis mask");
    int64_t found = KxSendMsgA3(level, KxFRHM_FINDINSIDE, 0, 0, &p);
    kxFuzzCheck(found == 0 || found == reinterpret_cast<intptr_t>(atom),
                "find inside answers the atom or nothing");
    KxObjectDelete(atom);
    KxObjectDelete(level);
    return 0;
}
