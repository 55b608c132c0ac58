// What the light classes share: registration under the light source base, class messages, default
// names, the channel names of the shadow maps, handles and the shadow-map procedure.
#pragma once

#include <cstdint>
#include <cmath>
#include <string>

#include "kx/kxlight.h"
#include "kx/kxmath.h"
#include "kxshapeint.h"

struct KxLightClassInfo {
    KxShapeClassInfo shape; // ids, names, record, texts ("DefaultName", "ClassName", ...), table, icon
    int32_t textCount;
    bool hasVersion;                    // gives its stored-format version (shape.version) at registration
    KxClassSetting* settings = nullptr; // class settings kept in the registry, or none
};

// The class names of the channels a shadow map renders, read at registration.
struct KxLightChannelNames {
    char transparency[64];
    char z[64];
    char id[64];
};

// Registers the light source base, the prerequisites and the class; 1 when done (also on later calls).
// With channels, the channel names are read after the prerequisites and before the class is made.
int32_t KxLightRegister(KxApp* app, const KxLightClassInfo& info, KxShapeClassState& st,
                        KxLightChannelNames* channels = nullptr);
// Class freed (24) and KxRCM_FREECACHE when the receiver is this class; handled is set.
int64_t KxLightClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            const KxLightClassInfo& info, KxShapeClassState& st, bool* handled);
// "%s%d" from stem and the class counter first in the tags, then the superclass's creation.
void* KxLightCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, const char* stem,
                    KxShapeClassState& st);
// The catalog text i of the class, or its built-in text.
const char* KxLightText(const KxLightClassInfo& info, int32_t i);
// Reads the class names of the transparency, Z and ID channels; false when one has none.
bool KxLightReadChannelNames(KxLightChannelNames* names);
// The object's name, "" without one.
const char* KxLightName(void* obj);
inline bool KxLightIsClass(KxClass* cl, void* obj) {
    return !obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj) ||
           static_cast<void*>(cl) == obj;
}

// Refreshes the cached data and the wire after a change.
void KxLightRefresh(void* obj);
// KxPRIMM_ENUMHANDLES: the hook for each object-space point in order (kind 0); 1, or 0 when it stopped.
int64_t KxLightEnumHandles(void* obj, KxMsgArgs args, const KxVECTOR* pts, int32_t n);
// The handle messages with parameter 1 = handle index below n; handled is set. KxPRIMM_UNSELECTALLHANDLES
// clears the weights and is then passed on by the caller.
int64_t KxLightHandleMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, uint8_t* weights, int32_t n,
                             bool* handled);
// Evaluation result of a light's surface into the space of KxPRIMM_EVALUATE.
void KxLightToSpace(void* obj, int64_t space, KxVECTOR* p);
// The 15-point box of the spot and distant lights (u 0, 0.25 .. 1 and v 0, 0.5, 1), widened by extra.
int64_t KxLightBoundingBox(void* obj, KxVECTOR extra, double* box);
// A unit vector; a zero one becomes (1, 0, 0).
KxVECTOR KxLightUnit(KxVECTOR v);

// ---- shadow maps ----
struct KxShadowMapRequest {
    void* light;
    KxApp* app;
    const KxLightChannelNames* channels;
    bool spot;
    KxVECTOR center;    // absolute
    KxCOORDSYS frame;   // spot: origin, x', y', z; point: origin and the light's axes, orthonormal
    double size;        // the light's size
    double h;           // half-size of the window at distance 1
    KxVECTOR direction; // spot: the unit axis
};
// Arranges the maps of KxLSM_RENDERSHADOWMAPS; 1, or 0 on a failure.
int64_t KxShadowMapsRender(const KxShadowMapRequest& req, KxTagItem* renderTags);
// The file name of map face (-1 for a spot light) of a light: "shadowmap", a hash of the light's
// name, placement, the spot's direction, window and resolution and the project's identity, the face
// number and ".kxi". Exposed for the tests.
std::string KxShadowMapFileName(void* light, bool spot, const KxVECTOR& center, const KxVECTOR& direction,
                                double h, int32_t resolution, int32_t face);
// The spot light's window half-size from the absolute centre, axis and edge points.
double KxShadowMapSpotWindow(const KxVECTOR& z, const KxVECTOR& e1, const KxVECTOR& e2, double size,
                             int32_t resolution);

// Plain vector arithmetic of the light classes.
inline KxVECTOR KxLvSub(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline KxVECTOR KxLvAdd(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.x + b.x, a.y + b.y, a.z + b.z};
}
inline KxVECTOR KxLvScale(const KxVECTOR& a, double s) {
    return KxVECTOR{a.x * s, a.y * s, a.z * s};
}
inline double KxLvDot(const KxVECTOR& a, const KxVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline KxVECTOR KxLvCross(const KxVECTOR& a, const KxVECTOR& b) {
    return KxVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double KxLvLen(const KxVECTOR& a) {
    return std::sqrt(KxLvDot(a, a));
}
