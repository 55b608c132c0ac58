// The NURBS mesh's instance record and what its source files share.
#pragma once

#include <cstdint>

#include "kx/kxmath.h"
#include "kx/kxoops.h"

struct KxNuMeshPointwise {
    KxNode node; // node.name is unused: the name is kept below
    char* name;
    uint32_t channel;
    int32_t id;
    uint16_t type;
    uint8_t subchannels;
    uint8_t wrap;
};

struct KxNuMeshData {
    char* constructor;
    int32_t countU;
    int32_t countV;
    int32_t knotCountU;
    int32_t knotCountV;
    KxVECTOR4* points;
    double* knotsU;
    double* knotsV;
    uint8_t* selection;
    uint8_t* selectedU;
    uint8_t* selectedV;
    uint8_t* faceSelection;
    int32_t faceCount;
    uint16_t flags;
    uint8_t orderU;
    uint8_t orderV;
    uint8_t space;
    uint8_t parametrizationU;
    uint8_t parametrizationV;
    uint8_t trimBoolean;
    uint8_t quality;
    uint8_t rebuildState;
    void* wireObject;
    KxList* pointwise;
    double maxDisplacement;
};

constexpr uint16_t KxNUMESHF_COPYING = 0x02;
constexpr uint16_t KxNUMESHF_CLOSEDU = 0x04;
constexpr uint16_t KxNUMESHF_CLOSEDV = 0x08;
constexpr uint16_t KxNUMESHF_PENDING = 0x20;
constexpr uint16_t KxNUMESHF_TRIMINVERT = 0x40;
constexpr uint16_t KxNUMESHF_PARENTPARAM = 0x80;
constexpr uint16_t KxNUMESHF_INVISIBLE = 0x100;

// The construction record of a rebuild: the mesh's construction curves, null-terminated.
struct KxNuMeshConstruction {
    int32_t capacity;
    int32_t count;
    void** curves;
    void* methodData;
};

typedef int32_t (*KxNuMeshSizeFunc)(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t* countU,
                                    int32_t* orderU, int32_t* closedU, int32_t* countV, int32_t* orderV,
                                    int32_t* closedV);
typedef int32_t (*KxNuMeshBuildFunc)(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t countU,
                                     int32_t orderU, int32_t closedU, int32_t countV, int32_t orderV,
                                     int32_t closedV);

inline bool KxNuMeshClosedU(const KxNuMeshData* d) {
    return (d->flags & KxNUMESHF_CLOSEDU) != 0;
}
inline bool KxNuMeshClosedV(const KxNuMeshData* d) {
    return (d->flags & KxNUMESHF_CLOSEDV) != 0;
}
inline int32_t KxNuMeshKnotCount(int32_t n, int32_t k, bool closed) {
    if (n <= 0 || k < 0) return 0;
    return closed ? n + 2 * k - 1 : n + k;
}

// The record of a mesh object (class 128 or a subclass); null for anything else.
KxNuMeshData* KxNuMeshDataOf(void* obj);

// ---- storage ----
bool KxNuMeshResize(KxNuMeshData* d, int32_t countU, int32_t countV, int32_t orderU, int32_t orderV,
                    bool closedU, bool closedV);
bool KxNuMeshAllocArrays(KxNuMeshData* d);
void KxNuMeshReleaseArrays(KxNuMeshData* d);
void KxNuMeshReleaseSelections(KxNuMeshData* d);
void KxNuMeshAllocSelections(KxNuMeshData* d);
bool KxNuMeshFitFaceSelection(KxNuMeshData* d);
void KxNuMeshReleasePointwise(KxNuMeshData* d);
bool KxNuMeshCopyPointwise(KxNuMeshData* dst, const KxNuMeshData* src);
int64_t KxNuMeshCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxNuMeshAssign(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);

// ---- pointwise attributes ----
uint32_t KxNuMeshMapOldId(uint32_t id);
bool KxNuMeshIsUserChannel(uint32_t id);
int32_t KxNuMeshValuesPerPoint(const KxNuMeshData* d, uint32_t id);
double* KxNuMeshFindOrCreateValues(void* mesh, KxNuMeshData* d, uint32_t id, bool startValues);
bool KxNuMeshEnsureEntry(KxNuMeshData* d, uint32_t id);
bool KxNuMeshAddEntry(KxNuMeshData* d, uint32_t id, uint32_t channel, uint16_t type, int32_t subchannels,
                      const char* name);
KxNuMeshPointwise* KxNuMeshFindEntry(const KxNuMeshData* d, uint32_t id);
void KxNuMeshPointsChanged(void* mesh);
// Doubles the value array of id holds (elements times doubles per element), 0 without one.
int64_t KxNuMeshValueCapacity(void* mesh, uint32_t id);
// Name of the construction method at a table index, or null.
const char* KxNuMeshConstructorName(int32_t index);
int64_t KxNuMeshRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxNuMeshWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);

// Point, knot, evaluation and measure messages; handled is set when the message was one of them.
int64_t KxNuMeshPointMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                             bool* handled);

// Transformations, interpolation through the points and the stored parametric offsets.
int64_t KxNuMeshTransformMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                 KxMsgArgs args, bool* handled);

// ---- construction and rendering ----
int64_t KxNuMeshDoUpdate(KxClass* cl, void* obj);
int64_t KxNuMeshGetConstruction(void* obj, KxNuMeshConstruction* c);
int64_t KxNuMeshRenderSurface(void* obj, KxNuMeshData* d, KxMsgArgs args);
// The child refresh hook of KxPRIMM_ENUM (data: int32_t* set when a child is a trim curve, or 0).
int64_t KxNuMeshRefreshHook(void* child, int64_t data);
// The construction methods the class registers for itself.
#define KX_NUMESH_METHOD(name)                                                                               \
    int32_t KxNuMesh##name##Size(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t* countU,          \
                                 int32_t* orderU, int32_t* closedU, int32_t* countV, int32_t* orderV,        \
                                 int32_t* closedV);                                                          \
    int32_t KxNuMesh##name##Build(KxClass* cl, void* mesh, KxNuMeshConstruction* c, int32_t countU,          \
                                  int32_t orderU, int32_t closedU, int32_t countV, int32_t orderV,           \
                                  int32_t closedV);
KX_NUMESH_METHOD(Sweep)
KX_NUMESH_METHOD(Rail)
KX_NUMESH_METHOD(Rotate)
KX_NUMESH_METHOD(CrossSection)
KX_NUMESH_METHOD(CtrlPolygon)
#undef KX_NUMESH_METHOD
// The construction method registered under name; false when none has both callbacks.
bool KxNuMeshFindConstructor(const char* name, KxNuMeshSizeFunc* size, KxNuMeshBuildFunc* build);
