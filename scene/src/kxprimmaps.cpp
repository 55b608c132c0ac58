// kxprim class registries of image translators and tag finders, and the caustics map hand-over.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

#include "kx/kxapp.h"
#include "kx/kxfrbaseids.h"
#include "kx/kxfrioids.h"
#include "kx/kxmath.h"
#include "kx/kxmatids.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshadeids.h"
#include "kx/kxshapeids.h"
#include "kxprimint.h"

namespace {
constexpr uint32_t mapsMappingSphere = 453; // KxCLID_FRMAPSPHERE
constexpr uint32_t mapsSphCenter = 453500, mapsSphA = 453501, mapsSphB = 453502, mapsSphC = 453503;
constexpr uint32_t mapsSourceName = 164500, mapsPriority = 164501, mapsSrcBaseClass = 164502;
constexpr uint32_t mapsMatBase = 791;                // KxCLID_FRMATBASE
constexpr uint32_t mapsCenterOfGravity = 1342317848; // KxPRIMA_CenterOfGravity ('P' 140568)
constexpr uint32_t mapsCausticsCallback = 141025;    // KxPRIMA_CausticsMaterialCallback
constexpr uint32_t mapsCausticsContext = 141026;     // KxPRIMA_CausticsMaterialContext
constexpr uint32_t mapsFoundFlags = 141028;          // KxPRIMA_RTFoundFlags
constexpr uint32_t mapsVelocity = 0x56022511;        // KxPRIMA_Velocity ('V' 140561)
constexpr uint32_t mapsPointwiseVelocity = 140556;   // KxPRIMA_PointwiseVelocity

// A node of the translator and finder lists: an object and the method sent to it.
struct MapsTranslator {
    KxNode node;
    void* object;
    uint32_t method;
};

// A tag binding: a material attribute, its point-wise form and its render channel class.
struct MapsBinding {
    KxNode node;
    uint32_t tag;
    uint32_t pointwise;
    uint32_t channelClass;
};

KxList mapsBindings{};
KxList mapsTranslators{};
KxList mapsFinders{};
bool mapsListsReady = false;
uint32_t mapsCausticsCounter = 0;

void mapsInitLists() {
    if (mapsListsReady) return;
    KxNewList(&mapsBindings);
    KxNewList(&mapsTranslators);
    KxNewList(&mapsFinders);
    mapsListsReady = true;
}

MapsTranslator* mapsFind(KxList* list, void* object, uint32_t method) {
    for (KxNode* n = list->head; n && n->succ; n = n->succ) {
        auto* t = reinterpret_cast<MapsTranslator*>(n);
        if (t->object == object && t->method == method) return t;
    }
    return nullptr;
}

int64_t mapsAdd(KxList* list, int64_t p1, KxMsgArgs args) {
    mapsInitLists();
    void* object = reinterpret_cast<void*>(p1);
    uint32_t method = uint32_t(reinterpret_cast<intptr_t>(args));
    if (mapsFind(list, object, method)) return 1;
    auto* t = static_cast<MapsTranslator*>(KxAllocMem(sizeof(MapsTranslator), KxMEMF_CLEAR));
    if (!t) return 0;
    t->object = object;
    t->method = method;
    KxAddHead(list, &t->node);
    return reinterpret_cast<intptr_t>(t);
}

int64_t mapsRemove(KxList* list, int64_t p1, KxMsgArgs args) {
    if (!mapsListsReady) return 0;
    MapsTranslator* t =
        mapsFind(list, reinterpret_cast<void*>(p1), uint32_t(reinterpret_cast<intptr_t>(args)));
    if (!t) return 0;
    KxRemove(&t->node);
    KxFreeMem(t);
    return 1;
}

int64_t mapsTranslate(int64_t p1, KxMsgArgs args) {
    if (!mapsListsReady) return 0;
    for (KxNode* n = mapsTranslators.head; n && n->succ; n = n->succ) {
        auto* t = reinterpret_cast<MapsTranslator*>(n);
        if (int64_t r = KxSendMsgA3(t->object, t->method, p1, 0, args)) return r;
    }
    return 0;
}

MapsBinding* mapsBindingOf(uint32_t tag, bool pointwise) {
    if (!mapsListsReady) return nullptr;
    for (KxNode* n = mapsBindings.head; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<MapsBinding*>(n);
        if ((pointwise ? b->pointwise : b->tag) == tag) return b;
    }
    return nullptr;
}

int64_t mapsSetBinding(int64_t p1, int64_t p2, KxMsgArgs args) {
    mapsInitLists();
    auto* b = static_cast<MapsBinding*>(KxAllocMem(sizeof(MapsBinding), KxMEMF_CLEAR));
    if (!b) return 0;
    b->tag = uint32_t(p1);
    b->pointwise = uint32_t(p2);
    b->channelClass = uint32_t(reinterpret_cast<intptr_t>(args));
    KxAddTail(&mapsBindings, &b->node);
    return reinterpret_cast<intptr_t>(b);
}

int64_t mapsEnumBindings(int64_t p1, int64_t p2, KxMsgArgs args, bool pointwise) {
    int64_t r = 0;
    if (!mapsListsReady || !p1) return 0;
    for (KxNode* n = mapsBindings.head; n && n->succ; n = n->succ) {
        auto* b = reinterpret_cast<MapsBinding*>(n);
        r = KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), pointwise ? b->pointwise : b->tag,
                        b->channelClass, args);
        if (r != 1) break;
    }
    return r;
}

typedef int32_t (*MapsMaterialCallback)(int64_t context, void* object, const char* name);

const char* mapsChannelName(uint32_t clid) {
    const char* name = nullptr;
    KxGetClassAttrs(clid, KxRCA_Name, &name, KxTAG_END);
    return name ? name : "";
}

// Library objects opened on the engine; those still open are closed on the way out.
struct MapsOpen {
    void* engine;
    int32_t depth = 0;
    ~MapsOpen() {
        while (depth > 0)
            end();
    }
    bool begin(uint32_t clid, KxTagItem* tags) {
        if (!KxSendMsgA3(engine, KxFRM_BEGINLIBOBJECT, clid, KxCLID_FRMATBASE, tags)) return false;
        depth++;
        return true;
    }
    bool end() {
        depth--;
        return KxSendMsgA3(engine, KxFRM_ENDLIBOBJECT, 0, 0, KxArgWord(KxCLID_FRMATBASE)) != 0;
    }
};

// The caustics material: a signal trap sampling the object's caustics image through its material-space
// coordinates, added to its colour as illumination.
bool mapsCausticsMaterial(void* obj, void* engine, const char* name) {
    const char* ilm = mapsChannelName(KxCLID_ILMCHANNEL);
    const char* color = mapsChannelName(KxCLID_COLORCHANNEL);
    const char* temp = mapsChannelName(KxCLID_TEMPCHANNEL);
    const char* coord = mapsChannelName(KxCLID_MATSPCOORDCHANNEL);
    int32_t closedU = 0, closedV = 0, w = 20, h = 20;
    // One at a time: an attribute the object lacks must not hide the others.
    KxGetAttrs(obj, KxPRIMA_ClosedU, &closedU, KxTAG_END);
    KxGetAttrs(obj, KxPRIMA_ClosedV, &closedV, KxTAG_END);
    KxGetAttrs(obj, KxPRIMA_CausticsW, &w, KxTAG_END);
    KxGetAttrs(obj, KxPRIMA_CausticsH, &h, KxTAG_END);
    if (w <= 0) w = 20;
    if (h <= 0) h = 20;
    char file[256 + 8];
    if (!KxAppConfigUserFileName(nullptr, file, "temp", name)) file[0] = '\0';
    strncat(file, ".kxi", sizeof file - strlen(file) - 1);
    MapsOpen open{engine};
    KxTagItem material[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name)}, {KxTAG_END, 0, 0}};
    if (!open.begin(KxCLID_FRMAT, material)) return false;
    static const uint32_t phase = KxCLID_PHASESURFACE;
    KxTagItem level[] = {{KxRMPLEVA_Phases, 0, reinterpret_cast<intptr_t>(&phase)},
                         {KxRMPLEVA_PhaseCount, 0, 1},
                         {KxTAG_END, 0, 0}};
    if (!open.begin(KxCLID_RMPLEVEL, level)) return false;
    double radius = 3.0 / w;
    if (radius > 0.2) radius = 0.2;
    static const int32_t trapTypes[1] = {1};
    static const uint32_t trapChannels[1] = {KxCLID_MATSPCOORDCHANNEL};
    const char* trapNames[1] = {coord};
    KxTagItem trap[] = {{KxRMPSIA_Width, 0, w},
                        {KxRMPSIA_Height, 0, h},
                        {KxRMPBMA_BitmapName, 0, reinterpret_cast<intptr_t>(file)},
                        {KxRMPBMA_TileX, 0, closedU},
                        {KxRMPBMA_TileY, 0, closedV},
                        {KxRMPBMA_SmoothRadius, 0, reinterpret_cast<intptr_t>(&radius)},
                        {KxRMPBMA_Silent, 0, 1},
                        {KxRMPBMA_UseDefaultBindings, 0, 1},
                        {KxRMPA_Operation, 0, 0},
                        {KxRMPA_OutputType, 0, 1},
                        {KxRMPA_OutputChannel, 0, KxCLID_TEMPCHANNEL},
                        {KxRMPA_OutputName, 0, reinterpret_cast<intptr_t>(temp)},
                        {KxRMPA_InputCnt, 0, 1},
                        {KxRMPA_InputTypes, 0, reinterpret_cast<intptr_t>(trapTypes)},
                        {KxRMPA_InputChannels, 0, reinterpret_cast<intptr_t>(trapChannels)},
                        {KxRMPA_InputNames, 0, reinterpret_cast<intptr_t>(trapNames)},
                        {KxTAG_END, 0, 0}};
    if (!open.begin(KxCLID_RMPSIGNALTRAP, trap) || !open.end()) return false;
    static const int32_t opTypes[2] = {1, 1};
    static const uint32_t opChannels[2] = {KxCLID_TEMPCHANNEL, KxCLID_COLORCHANNEL};
    const char* opNames[2] = {temp, color};
    KxTagItem op[] = {{KxRMPOPEA_Operation, 0, 6},
                      {KxRMPA_Operation, 0, 1},
                      {KxRMPA_OutputType, 0, 1},
                      {KxRMPA_OutputChannel, 0, KxCLID_ILMCHANNEL},
                      {KxRMPA_OutputName, 0, reinterpret_cast<intptr_t>(ilm)},
                      {KxRMPA_InputCnt, 0, 2},
                      {KxRMPA_InputTypes, 0, reinterpret_cast<intptr_t>(opTypes)},
                      {KxRMPA_InputChannels, 0, reinterpret_cast<intptr_t>(opChannels)},
                      {KxRMPA_InputNames, 0, reinterpret_cast<intptr_t>(opNames)},
                      {KxTAG_END, 0, 0}};
    if (!open.begin(KxCLID_RMPOPERATION, op)) return false;
    return open.end() && open.end() && open.end();
}

// Caustics: the callback provides the material or it is built here; the mapping attaches it.
int64_t mapsCaustics(void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = reinterpret_cast<KxTagItem*>(p1);
    void* engine = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxPRIMA_RenderEngine, 0)) : nullptr;
    if (!engine) KX_FAIL("kxprim", __LINE__, 0, "kxprim: caustics map without an engine");
    auto callback = reinterpret_cast<MapsMaterialCallback>(KxTagVal(tags, mapsCausticsCallback, 0));
    int64_t context = KxTagVal(tags, mapsCausticsContext, 0);
    auto* found = reinterpret_cast<int32_t*>(KxTagVal(tags, mapsFoundFlags, 0));
    char name[80];
    KxPrimCausticsName(obj, name, sizeof name);
    int32_t answer = callback ? callback(context, obj, name) : -1;
    if (answer == 0) return 0;
    if (answer == 2) return 1;
    if (answer != 1 && !mapsCausticsMaterial(obj, engine, name)) return 0;
    KxCOORDSYS space;
    KxVECTOR cog = {0, 0, 0};
    KxCSIdentity(&space);
    KxGetAttrs(obj, KxPRIMA_DefaultObjectSpace, &space, mapsCenterOfGravity, &cog, KxTAG_END);
    KxTagItem more[] = {{args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    KxTagItem sphere[6];
    uint32_t cls = uint32_t(p2);
    if (!p2) {
        for (KxVECTOR* axis : {&space.xaxis, &space.yaxis, &space.zaxis})
            KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, axis);
        sphere[0] = {mapsSphCenter, 0, reinterpret_cast<intptr_t>(&cog)};
        sphere[1] = {mapsSphA, 0, reinterpret_cast<intptr_t>(&space.xaxis)};
        sphere[2] = {mapsSphB, 0, reinterpret_cast<intptr_t>(&space.yaxis)};
        sphere[3] = {mapsSphC, 0, reinterpret_cast<intptr_t>(&space.zaxis)};
        sphere[4] = {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(more)};
        sphere[5] = {KxTAG_END, 0, 0};
        cls = mapsMappingSphere;
    } else {
        sphere[0] = {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(more)};
        sphere[1] = {KxTAG_END, 0, 0};
    }
    KxTagItem mapping[] = {{mapsSourceName, 0, reinterpret_cast<intptr_t>(name)},
                           {mapsPriority, 0, -2},
                           {mapsSrcBaseClass, 0, mapsMatBase},
                           {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(sphere)},
                           {KxTAG_END, 0, 0}};
    if (!KxSendMsgA3(engine, KxFRM_BEGINMAPPING, cls, 0, mapping)) return 0;
    if (!KxSendMsgA3(engine, KxFRM_ENDMAPPING, 0, 0, nullptr)) return 0;
    if (found) *found |= 1;
    return 1;
}
} // namespace

// "caustics%d%d" from the object's address and a counter, then the process id so that two renders
// on one machine never share a trap file.
void KxPrimCausticsName(void* obj, char* out, size_t size) {
    uint32_t count = mapsCausticsCounter++;
    snprintf(out, size, "caustics%d%d_%ld", int32_t(reinterpret_cast<uintptr_t>(obj) & 0xFFFF),
             int32_t(count), long(getpid()));
}

int64_t KxPrimMapsMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled) {
    *handled = true;
    switch (method) {
    case KxPRIMCM_ADDIMAGETRANSLATOR: return mapsAdd(&mapsTranslators, p1, args);
    case KxPRIMCM_REMIMAGETRANSLATOR: return mapsRemove(&mapsTranslators, p1, args);
    case KxPRIMCM_TRANSLATEIMAGE: return mapsTranslate(p1, args);
    case KxPRIMCM_ADDTAGFINDER: return mapsAdd(&mapsFinders, p1, args);
    case KxPRIMCM_REMTAGFINDER: return mapsRemove(&mapsFinders, p1, args);
    case KxPRIMCM_SETTAGBINDING: return mapsSetBinding(p1, p2, args);
    case KxPRIMCM_CLEARTAGBINDING: {
        MapsBinding* b = mapsBindingOf(uint32_t(reinterpret_cast<intptr_t>(args)), false);
        if (!b) return 0;
        KxRemove(&b->node);
        KxFreeMem(b);
        return 1;
    }
    case KxPRIMCM_ENUMTAGBINDINGS: return mapsEnumBindings(p1, p2, args, false);
    case KxPRIMCM_ENUMPOINTWISETAGBINDINGS: return mapsEnumBindings(p1, p2, args, true);
    case KxPRIMCM_MAPBINDINGTOCLID: {
        uint32_t tag = uint32_t(reinterpret_cast<intptr_t>(args));
        MapsBinding* b = mapsBindingOf(tag, false);
        if (!b) b = mapsBindingOf(tag, true);
        return b ? b->channelClass : 0;
    }
    case KxPRIMCM_TOPOINTWISE: {
        uint32_t tag = uint32_t(reinterpret_cast<intptr_t>(args));
        MapsBinding* b = mapsBindingOf(tag, false);
        if (b) return b->pointwise;
        return tag == mapsVelocity ? mapsPointwiseVelocity : 0;
    }
    case KxPRIMCM_FROMPOINTWISE: {
        MapsBinding* b = mapsBindingOf(uint32_t(reinterpret_cast<intptr_t>(args)), true);
        return b ? b->tag : 0;
    }
    case KxPRIMM_RENDERUVMAP:
        if (obj == cl) break;
        return KxPrimUVMap(obj, p1, p2, args);
    case KxPRIMM_RENDERCAUSTICSMAP:
        if (obj == cl) break;
        return mapsCaustics(obj, p1, p2, args);
    default: break;
    }
    *handled = false;
    return 0;
}

void KxPrimFreeRegistries() {
    if (!mapsListsReady) return;
    for (KxList* list : {&mapsBindings, &mapsTranslators, &mapsFinders})
        while (KxNode* n = static_cast<KxNode*>(KxRemHead(list)))
            KxFreeMem(n);
}

int32_t KxPrimBindingAt(int32_t index, uint32_t* tag, uint32_t* pointwise, uint32_t* channelClass) {
    if (!mapsListsReady || index < 0) return 0;
    for (KxNode* n = mapsBindings.head; n && n->succ; n = n->succ) {
        if (index-- > 0) continue;
        auto* b = reinterpret_cast<MapsBinding*>(n);
        *tag = b->tag, *pointwise = b->pointwise, *channelClass = b->channelClass;
        return 1;
    }
    return 0;
}
