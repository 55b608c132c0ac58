// What the mapping classes share: the mapping base's record, the projection-mapping scheme (geometry
// attributes as views onto the geometry object, change reports, the engine's space for the frame).
#pragma once

#include <cstdint>

#include "kx/kxmapping.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kxshapeint.h"

// The mapping base's instance data (class 514).
struct KxMappingData {
    void* geometry; // owned: one reference
    char* name;     // bound material or effect, null when unbound
    int32_t sourceBase;
    KxVECTOR translate, scale, rotate, skew;
    uint16_t finite; // bits 1 x, 2 y, 4 z
    uint16_t state;  // bit 1: a parent notice is queued (not stored)
    int32_t priority;
    double scope;
    double fade[3];
};

// The mapping base's record of a mapping object; null for other objects.
KxMappingData* KxMappingDataOf(void* obj);
// The geometry object of a mapping, or null.
inline void* KxMappingGeometry(void* obj) {
    KxMappingData* d = KxMappingDataOf(obj);
    return d ? d->geometry : nullptr;
}

// ---- projection mappings ----

// A member attribute that is a view onto an attribute of the geometry object.
struct KxProjMapAttr {
    uint32_t own, geometry;
    bool parentChange; // also tells the parent
};

struct KxProjMapInfo;
typedef void* (*KxProjMapMakeGeometry)();
// Own attributes of a member (SET); true when the item was the member's. parentChange is raised for
// attributes that tell the parent.
typedef bool (*KxProjMapOwnSet)(KxClass* cl, void* obj, KxTagItem* item, bool* parentChange);
// Own attributes of a member (GET); true when answered.
typedef bool (*KxProjMapOwnGet)(KxClass* cl, void* obj, KxTagItem* item);
// After the create walk (the disk's defaults): the creation tags.
typedef void (*KxProjMapAfterCreate)(void* obj, KxTagItem* tags);

struct KxProjMapInfo {
    KxShapeClassInfo cls;
    const KxProjMapAttr* attrs;
    int32_t attrCount;
    const uint32_t* transformList; // KxMM_CHANGED after a transformation
    int32_t transformCount;
    const uint32_t* pointsList; // KxMM_CHANGED after KxPRIMM_POINTSCHANGED
    int32_t pointsCount;
    const uint32_t* updateList; // KxRM_UPDATE for KxPRIMA_Matrix
    int32_t updateCount;
    bool selections;    // KxPRIMA_FaceSelection, KxPRIMA_PointSelection on the geometry
    bool faces;         // face messages answered by the geometry
    bool closedUV;      // KxPRIMA_ClosedU 1 and KxPRIMA_ClosedV 0
    bool reportMissing; // "No geometry in mapping object" on GET (and SET for the cylinder)
    bool reportMissingSet;
    bool ownIcon;
    KxProjMapMakeGeometry makeGeometry;
    KxProjMapOwnSet ownSet;
    KxProjMapOwnGet ownGet;
    KxProjMapAfterCreate afterCreate;
};

// The scheme's messages: create, SET, GET, description table, transformation, points changed, update
// calls, face messages and the class messages; handled is set when the message was answered.
int64_t KxProjMapMessage(const KxProjMapInfo& info, KxShapeClassState& st, KxClass* cl, void* obj,
                         uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled);
// Registers the member: the mapping base, its prerequisites, the class, then the mapping type.
int32_t KxProjMapRegister(KxApp* app, const KxProjMapInfo& info, KxShapeClassState& st);
// Registers a mapping class under the mapping base and its mapping type with the material base.
int32_t KxMapRegisterMember(KxApp* app, const KxShapeClassInfo& info, KxShapeClassState& st,
                            bool mappingType);

// The engine's space for a render frame.
struct KxMapFrame {
    void* engine = nullptr;
    bool transformed = false; // the engine had a current transformation
    bool pushed = false;      // its inverse was pushed
    KxMATRIX m{};
};
// Takes the engine from the render tags and asks it for its current transformation; false without engine.
bool KxMapFrameBegin(KxMapFrame* f, int64_t renderTags);
void KxMapFramePoint(const KxMapFrame& f, KxVECTOR* p);
void KxMapFrameDirection(const KxMapFrame& f, KxVECTOR* v);
// Pushes the inverse of the current transformation (when there is one); false when the engine refused.
bool KxMapFramePush(KxMapFrame* f);
// Pops what KxMapFramePush pushed.
void KxMapFramePop(KxMapFrame* f);
// Passes KxPRIMM_BEGINRENDER to the superclass with the member's tags ahead of the incoming ones.
int64_t KxMapBeginRenderWith(KxClass* cl, void* obj, int64_t p1, int64_t p2, uint32_t ownClid,
                             KxTagItem* tags, int32_t count, KxMsgArgs incoming);

// The render frame of a cylinder or disk mapping read from its geometry cylinder in the engine's space.
struct KxMapCylinderFrame {
    KxVECTOR center, a, b, c, h1, h2;
    double as, ae;
};
// Reads the cylinder, takes it through the frame's transformation, pushes the inverse and finds where
// the line through the centre along d = sign C meets the two end planes; false without geometry or when
// the engine refused the transformation.
bool KxMapCylinderFrameRead(void* obj, KxMapFrame* f, double sign, KxMapCylinderFrame* out);

// The NURBS mesh a mapping or mesh lies on: its first ancestor of that kind, or null.
void* KxMapMeshSurface(void* obj);
