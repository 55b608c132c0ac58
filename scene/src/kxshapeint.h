// What every analytic shape class shares: registration, default names, descriptor tables, framing of
// changes, spaces, handles, faces, grids, file fields and the render hand-over.
#pragma once

#include <cstdint>

#include "kx/kxapp.h"
#include "kx/kxmath.h"
#include "kx/kxprim.h"
#include "kx/kxshape.h"
#include "kx/kxtypes.h"

// ---- class description and class-wide state ----
typedef int32_t (*KxShapeRegFn)(KxApp* app);

struct KxShapeClassInfo {
    uint32_t clid;
    const char* unit;       // class name, catalog section and error position ("kxcube")
    const char* publicName; // the name the class keeps ("cube")
    int32_t version;        // stored-format version (507)
    int32_t recordSize;     // the class's own instance record
    KxDispatcher dispatcher;
    KxStringEntry* texts;              // "DefaultName", "ClassName"
    const char* const* defaultTexts;   // their built-in texts
    const KxTagDescr* table;           // ends with the "Points" row, then a null name
    const char* iconName;              // "kxobj/clcube"
    const KxShapeRegFn* prerequisites; // render-side classes, null-terminated
};

struct KxShapeClassState {
    KxApp* app = nullptr;
    KxClass* cl = nullptr;
    uint32_t counter = 0; // default names; never reset within a run
    void* icon = nullptr;
    KxIconData iconData{};
};

// Registers the primitive class, the prerequisites and the class; 1 when done (also on later calls).
int32_t KxShapeRegister(KxApp* app, const KxShapeClassInfo& info, KxShapeClassState& st);
// The same under another superclass (registered by a prerequisite, e.g. the polygon).
int32_t KxShapeRegisterUnder(KxApp* app, const KxShapeClassInfo& info, KxShapeClassState& st, uint32_t superclass);
// Class messages 24 (class freed) and KxRCM_FREECACHE when the receiver is this class; handled is set.
int64_t KxShapeClassMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            const KxShapeClassInfo& info, KxShapeClassState& st, bool* handled);
// Default name from "%s%d", then the superclass's creation; the new object or null.
void* KxShapeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args,
                    const KxShapeClassInfo& info, KxShapeClassState& st);
// KxRM_MAKETAGLIST, KxRM_FREETAGLIST, KxRM_NAMEFORTAG, KxRM_FINDTAGDESCRBYNAME; handled is set.
int64_t KxShapeDescrMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            const KxTagDescr* table, bool* handled);
// The class icon, made on the first request; null when it cannot be made (tried again next time).
void* KxShapeIcon(const KxShapeClassInfo& info, KxShapeClassState& st);
// The "Points" row every table ends with.
KxTagDescr KxShapePointsRow();

// ---- framing and reports ----
void KxShapePrep(void* obj, uint32_t tag);                      // KxTTM_PREPANIMTAG (KxTTA_AniTag tag)
void KxShapePrepTyped(void* obj, uint32_t tag, int32_t type);   // with KxTTA_AniTagType
void KxShapeChanged(void* obj, uint32_t tag);                   // KxTTM_CHANGEANIMATEDTAGVALUE
void KxShapeInvalidate(void* obj);                              // box cache flag, size and centre of gravity
void KxShapeUpdateWire(void* obj);                              // KxPRIMM_UPDATEWIRE with KxPRIMA_Points
void KxShapeReport(void* obj, const uint32_t* tags, int32_t n); // KxMM_CHANGED, each value 0
void KxShapeReportOne(void* obj, uint32_t tag, int64_t value);  // KxMM_CHANGED with one item

// ---- spaces ----
void KxShapeToAbs(void* obj, KxVECTOR* p);
void KxShapeToObj(void* obj, KxVECTOR* p);
void KxShapeToAbsL(void* obj, KxVECTOR* v);
void KxShapeToObjL(void* obj, KxVECTOR* v);
// An evaluation result into space 0 absolute, 1 object, 2 parent; other codes leave it in object space.
void KxShapeToSpace(void* obj, int64_t space, KxVECTOR* p);
// A length given through an attribute: magnitude at least 1e-8, the sign kept.
double KxShapeClampLength(double length);
// The object-space edge e scaled to the absolute-space length L (negative reverses it).
KxVECTOR KxShapeScaledEdge(void* obj, KxVECTOR e, double length);
// The absolute-space length of an object-space edge.
double KxShapeAbsLength(void* obj, KxVECTOR e);
// Matrices of the handle and face messages: 0 absolute, 2 KxPRIMA_Matrix, 3 (faces) the inverse texture
// matrix, anything else identity.
void KxShapeHandleMatrix(void* obj, int64_t code, KxMATRIX* m);
void KxShapeFaceMatrix(void* obj, int64_t code, KxMATRIX* m);
// Of KxPRIMM_GETFACESPACE: 0, 1, 2; another code reports "Invalid space" at unit and gives identity.
void KxShapeFaceSpaceMatrix(void* obj, int64_t code, const char* unit, KxMATRIX* m);
// Face system from three corners after m: origin A, axes (B - A) x (C - A), B - A, C - A, unit.
void KxShapeFaceSpaceCorners(const KxMATRIX* m, KxVECTOR a, KxVECTOR b, KxVECTOR c, KxCOORDSYS* cs);
// Face system from object-space axes: x, y, z through the linear part of m, the origin through m;
// x unit, y orthogonal to x, z orthogonal to both.
void KxShapeFaceSpaceAxes(const KxMATRIX* m, KxVECTOR origin, KxVECTOR x, KxVECTOR y, KxVECTOR z,
                          KxCOORDSYS* cs);

// ---- handles ----
struct KxShapeHandleWalk {
    KxPrimHandleHook hook = nullptr;
    int64_t data = 0;
    int64_t space = 0;
    int32_t faceIndex = -1;
    KxMATRIX m{};
};
// Takes the tags; false when nothing is to be enumerated (no hook, or for drag handles a wireframe-
// invisible object): the message then answers 1.
bool KxShapeHandleBegin(void* obj, KxMsgArgs args, bool drag, KxShapeHandleWalk* w);
// Calls the hook with the object-space point through the walk's matrix; false when it stopped.
bool KxShapeHandleCall(const KxShapeHandleWalk& w, void* obj, KxVECTOR p, int32_t index, int32_t kind);
// The origin handle when the object is selected and not being edited; false when the hook stopped.
bool KxShapeOriginHandle(const KxShapeHandleWalk& w, void* obj);

// Selection bytes of points and faces. A face with its own byte spreads its weight to its points (bit
// i of faceMembers[f] is point i); without face bytes the one face stands for its points (all of them
// without faceMembers) and answers their integer mean.
struct KxShapeSelection {
    uint8_t* points;
    int32_t pointCount;
    uint8_t* faces; // null: one face without a byte of its own
    int32_t faceCount;
    const uint8_t* faceMembers;
    bool anyPointKind; // every kind but -90 names a point
};
// KxPRIMM_SELECTHANDLE .. KxPRIMM_HANDLESELECTED; handled is set. Out-of-range handles change nothing.
int64_t KxShapeHandleMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                             const KxShapeSelection& s, bool* handled);

// ---- faces ----
struct KxShapeFaceWalk {
    KxShapeFaceHook hook = nullptr;
    int64_t data = 0;
    KxMATRIX m{};
};
// Takes the tags; false when nothing is to be enumerated (answer 1). checkInvisible asks the
// wireframe-invisible flag first.
bool KxShapeFaceBegin(void* obj, KxMsgArgs args, bool checkInvisible, KxShapeFaceWalk* w);
// Calls the hook with the object-space corners (at most 64) through the walk's matrix; false when it stopped.
bool KxShapeFaceCall(const KxShapeFaceWalk& w, void* obj, const KxVECTOR* corners, int32_t n, int32_t face);
// A closed loop of the object-space corners in absolute space (n + 1 points, the first repeated),
// allocated for the caller; count receives n + 1. Null and count unchanged when memory runs out.
KxVECTOR* KxShapeFaceLoop(void* obj, const KxVECTOR* corners, int32_t n, int32_t* count);

// ---- grids ----
typedef double (*KxShapeDistribution)(int32_t i, int32_t n, const void* ctx);
// KxPRIMM_EVALUATELINE, KxPRIMM_NORMALSLINE, KxPRIMM_TANGENTSLINE with the class's distributions.
int64_t KxShapeGridLine(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                        KxShapeDistribution u, KxShapeDistribution v, const void* ctx);
// Box of points, each axis widened to at least 1e-4: min x, max x, min y, max y, min z, max z.
void KxShapeBox(const KxVECTOR* pts, int32_t n, double* out);

// ---- points, transformation, notifications ----
// KxRM_TRANSFORM after the superclass: all or selected points; reports the tags with KxMM_CHANGED.
int64_t KxShapeTransform(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, KxVECTOR* pts,
                         const uint8_t* sel, int32_t n, const uint32_t* tags, int32_t nTags);
// KxPRIMM_SETPOINT: index p1 below n set from an absolute-space point.
int64_t KxShapeSetPoint(void* obj, int64_t p1, KxMsgArgs args, KxVECTOR* pts, int32_t n);
// KxPRIMM_POINTSCHANGED with the class's point attributes.
int64_t KxShapePointsChanged(void* obj, const uint32_t* tags, int32_t n);
// KxTTM_CALLUPDATE: superclass first, then KxRM_UPDATE to p1 per matrix-dependent attribute.
int64_t KxShapeCallUpdate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args,
                          const uint32_t* tags, int32_t n);
// KxRM_ASSIGN: the class's record copied from a source of the same class, then passed on.
int64_t KxShapeAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args, int32_t size,
                      const char* unit);
// KxRM_COPY: the superclass's copy, told KxPRIMM_UPDATEWIRE.
int64_t KxShapeCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
// "Point", "Face", "FacePoint" while editing, else null.
int64_t KxShapeEditString(void* obj, bool points, bool faces);
// Stores a 32-bit answer into a GET item's address.
inline void KxShapePutInt(const KxTagItem* item, int32_t v) {
    if (item->value) *reinterpret_cast<int32_t*>(item->value) = v;
}
inline void KxShapePutDouble(const KxTagItem* item, double v) {
    if (item->value) *reinterpret_cast<double*>(item->value) = v;
}

// ---- file fields ----
// The file object of a read or write, null when the tags have none.
void* KxShapeFile(KxMsgArgs args);
bool KxShapeReadPoints(void* file, KxVECTOR* pts, int32_t n);
bool KxShapeWritePoints(void* file, const KxVECTOR* pts, int32_t n);
bool KxShapeReadByte(void* file, uint8_t* v);
bool KxShapeWriteByte(void* file, uint8_t v);
bool KxShapeReadFloat(void* file, double* v);
bool KxShapeWriteFloat(void* file, double v);
bool KxShapeReadLong(void* file, int32_t* v);
bool KxShapeWriteLong(void* file, int32_t v);

// ---- render hand-over ----
void* KxShapeEngine(int64_t p1);
// 1 for KxPRIMM_BEGINRENDERGEOMETRY without primitive flag 0x200, else 0.
int32_t KxShapeVolume(void* obj, uint32_t method);
