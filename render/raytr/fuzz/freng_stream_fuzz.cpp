// Fuzz target of the frame engine's construction stream (see cmake/KxFuzz.cmake). Each input byte picks
// a frame-render message, in any order and nesting: unbalanced and reordered streams must report and
// leave nothing dangling (run under the sanitizers).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxfreng.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"

namespace {
// Stand-ins for the render classes the stream builds: they answer 1 to the messages of their classes.
bool streamFuzzOwn(uint32_t method) {
    switch (method / 1000) {
    case 400: case 401: case 402: case 403: case 406: case 438: case 164: case 455: case 709: case 761:
    case 325: case 548: case 559: case 1536: case 556: return method >= 1000;
    default: return false;
    }
}

int64_t streamFuzzStand(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl && streamFuzzOwn(method)) return 1;
    if (obj != cl && (method == KxRM_SET || method == KxRM_GET)) {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (!streamFuzzOwn(item->tag / 1000 * 1000)) KxInheritTag(cl, obj, method, item);
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

void streamFuzzQuiet(const char*, int32_t, const char*, void*) {}

struct StreamFuzzOp {
    uint32_t message;
    int64_t p1;     // class id for the begin messages
    uint8_t kind;   // 0 plain, 1 matrix argument, 2 library class argument, 3 library object, 4 text, 5 points
};

constexpr StreamFuzzOp streamFuzzOps[] = {
    {KxFRM_BEGINWORLD, 0, 0},        {KxFRM_ENDWORLD, 0, 0},         {KxFRM_BEGINLEVEL, 402, 0},
    {KxFRM_ENDLEVEL, 0, 0},          {KxFRM_BEGINLEVEL, 403, 0},     {KxFRM_BEGINSURFACE, 406, 0},
    {KxFRM_ENDSURFACE, 0, 0},        {KxFRM_BEGINVOLUME, 402, 0},    {KxFRM_ENDVOLUME, 0, 0},
    {KxFRM_BEGINTRIM, 403, 0},       {KxFRM_ENDTRIM, 0, 0},          {KxFRM_BEGINTRIMLEVEL, 0, 0},
    {KxFRM_ENDTRIMLEVEL, 0, 0},      {KxFRM_BEGINLIGHTSOURCE, 455, 0}, {KxFRM_ENDLIGHTSOURCE, 0, 0},
    {KxFRM_BEGINMAPPING, 164, 0},    {KxFRM_ENDMAPPING, 0, 0},       {KxFRM_BEGINLIBRARY, 0, 2},
    {KxFRM_ENDLIBRARY, 0, 0},        {KxFRM_BEGINLIBOBJECT, 709, 3}, {KxFRM_ENDLIBOBJECT, 0, 0},
    {KxFRM_BEGINTRANSFORM, 0, 1},    {KxFRM_ENDTRANSFORM, 0, 0},     {KxFRM_GETTRANSFORM, 0, 1},
    {KxFRM_RESET, 0, 0},             {KxFRM_ADDSTRING, 0, 4},        {KxFRM_FINDSTRING, 0, 4},
    {KxFRM_POINTARRAY, 0, 5},        {KxFREM_PREPARERENDER, 0, 0},   {KxFRM_CLEARCLASSTAGS, 0, 0},
};
constexpr size_t streamFuzzOpCount = sizeof streamFuzzOps / sizeof streamFuzzOps[0];

void streamFuzzRun(void* engine, const uint8_t* data, size_t size) {
    static const char* const texts[] = {"a", "name", "", "a"};
    static const uint32_t libraries[] = {703, 709, 761};
    KxVECTOR points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (size_t i = 0; i < size; i++) {
        const StreamFuzzOp& op = streamFuzzOps[data[i] % streamFuzzOpCount];
        uint8_t extra = i + 1 < size ? data[i + 1] : 0;
        KxMATRIX m;
        KxMxIdentity(&m);
        m.m[3] = extra;
        switch (op.kind) {
        case 1: KxSendMsgA3(engine, op.message, 0, 0, &m); break;
        case 2: KxSendMsgA3(engine, op.message, 0, 0, KxArgWord(libraries[extra % 3])); break;
        case 3: KxSendMsgA3(engine, op.message, op.p1, libraries[extra % 3], nullptr); break;
        case 4:
            KxSendMsgA3(engine, op.message, extra % 3, reinterpret_cast<intptr_t>(texts[0]),
                        const_cast<char*>(texts[extra % 4]));
            break;
        case 5: KxSendMsgA3(engine, op.message, extra % 5, 0, points); break;
        default: KxSendMsgA3(engine, op.message, op.p1, 0, nullptr); break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!app) return 1;
    KxAppSetErrorHandler(app, streamFuzzQuiet, nullptr);
    const uint32_t classes[][2] = {{761, 0},   {400, 761}, {401, 400}, {402, 401}, {403, 401}, {438, 401},
                                   {406, 438}, {164, 401}, {455, 400}, {709, 761}, {325, 0},   {548, 6},
                                   {559, 0},   {1536, 548}, {556, 548}, {741, 406}};
    if (KxRegisterModelClass(app) != 1) return 1;
    for (const auto& c : classes)
        if (!KxClassCreate(int32_t(c[1]), c[0], streamFuzzStand, 0, KxRCA_Name, "standin", KxTAG_END)) return 1;
    return KxRegisterFREngineClass(app) == 1 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    void* engine = KxObjectCreate(KxCLID_FRENGINE, KxTAG_END);
    if (!engine) return 0;
    streamFuzzRun(engine, data, size);
    KxObjectDelete(engine);
    return 0;
}
