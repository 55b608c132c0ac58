// The subdivision surface's instance record and what its source files share.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/kxd.h"

#include "kx/kxoops.h"
#include "kx/kxsubdiv.h"

struct KxSDSSelNode {
    KxNode node;
    int32_t pointIndex;
};

struct KxSDSNotify {
    KxNode node;
    void* target;
    int32_t method;
    uint32_t mask;
};

struct KxSDSData {
    int32_t pointCount;
    KxVECTOR* points;
    int32_t faceCount;
    int32_t edgeCount;
    uint8_t quality;
    uint8_t selectResolution;
    uint8_t type;
    uint8_t materialRendering;
    uint16_t flags;
    uint8_t* selVertices;
    uint8_t* selFaces;
    uint8_t* selEdges;
    uint8_t* selFaceVertices;
    KxList selectionOrder;
    int32_t maxEdgesPerFace;
    int32_t maxEdgesPerVertex;
    int32_t selVertexCount;
    int32_t selFaceCount;
    KxSDSFace* faces;
    int32_t currentFace;
    KxVECTOR currentFaceNormal;
    uint8_t* hiddenFaces;
    uint8_t* hiddenUVFaces;
    void* wireObject;
    char* currentUVName;
    uint8_t* hiddenVertices;
    int32_t hiddenVerticesSize;
    void* smoothObject;
    uint8_t* smoothVertices;
    KxList channels;
    uint8_t* vertexSharpness;
    int32_t* edgeFace;
    int32_t* edgeCorner;
    int32_t ownChannelCount;
    void* lock;
    char* currentFaceMaterialName;
    double maxDisplacement;
    int32_t nextFaceId;
    KxList notifyList;
    int32_t selEdgeCount;
};

constexpr uint16_t KxSDSF_INTERPOLATEBOUNDARY = 0x0001;
constexpr uint16_t KxSDSF_HASROUNDINGS = 0x0002;
constexpr uint16_t KxSDSF_TOPOLOGYCHANGED = 0x0004;
constexpr uint16_t KxSDSF_EDGESQUEUED = 0x0008;
constexpr uint16_t KxSDSF_RESELECTQUEUED = 0x0010;
constexpr uint16_t KxSDSF_TWINSQUEUED = 0x0020;
constexpr uint16_t KxSDSF_SELECTFACEVERTICES = 0x0040;
constexpr uint16_t KxSDSF_VERTEXUVSINFACEMODE = 0x0080;
constexpr uint16_t KxSDSF_PHONGSHADE = 0x0100;
constexpr uint16_t KxSDSF_SMOOTHCOPY = 0x0200;
constexpr uint16_t KxSDSF_NOTIFYBORROWED = 0x0400;
constexpr uint16_t KxSDSF_MINIMIZEDOUTLINES = 0x0800;
constexpr uint16_t KxSDSF_FORCETESSELLATION = 0x1000;
// Bits that only mean something while the object is in memory.
constexpr uint16_t KxSDSF_TRANSIENT =
    KxSDSF_EDGESQUEUED | KxSDSF_RESELECTQUEUED | KxSDSF_TWINSQUEUED | KxSDSF_NOTIFYBORROWED;

constexpr int32_t KxSDS_POLYGONAL = 3;
// Counts above this are refused before anything is allocated.
constexpr int64_t KxSDS_MAXCOUNT = int64_t(1) << 26;

KxSDSData* KxSDSDataOf(KxClass* cl, void* obj);
const char* KxSDSDefaultUVName();

// Storage (kxsubdivstore.cpp).
bool KxSDSSetPointCount(KxClass* cl, void* obj, KxSDSData* d, int32_t n, bool announce);
bool KxSDSSetFaceCount(void* obj, KxSDSData* d, int32_t n);
bool KxSDSSetCornerCount(void* obj, KxSDSData* d, int32_t face, int32_t n);
void KxSDSFreeFace(KxSDSFace* f);
void KxSDSFreeGeometry(void* obj, KxSDSData* d);
void KxSDSUpdateHiddenPoints(KxSDSData* d);
bool KxSDSCopyFaceMaterials(KxSDSFace* t, const KxSDSFace* s);
void KxSDSClearPointSelection(KxSDSData* d);
void KxSDSFreeChannel(KxSDSChannel* c);
void KxSDSFreeChannels(KxSDSData* d);
KxSDSChannel* KxSDSNewChannel(const char* name, int32_t id, int32_t channelClass, int32_t valueType,
                              int32_t subCount, int32_t pointCount);
KxSDSChannel* KxSDSFindChannel(KxSDSData* d, int32_t id);
void KxSDSTopologyChanged(void* obj, KxSDSData* d);
void KxSDSFlushEdges(void* obj, KxSDSData* d);
bool KxSDSRebuildEdges(KxSDSData* d);
bool KxSDSIndicesValid(const KxSDSData* d, const int32_t* indices, int32_t n);
bool KxSDSIndicesValid(int32_t pointCount, const int32_t* indices, int32_t n);
void KxSDSGeometryChanged(void* obj);
int64_t KxSDSStoreMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled);

// Copying the geometry of one surface into an empty one (kxsubdiv.cpp).
bool KxSDSCopyGeometry(void* target, KxSDSData* t, void* source, KxSDSData* s);

// File form (kxsubdivfile.cpp).
int64_t KxSDSWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxSDSRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);

// The control mesh as the geometry library reads it; the faces point into the other arrays.
struct KxSDSMetaMesh {
    std::vector<KxMetaMeshEdge> edges;
    std::vector<int32_t> cornerEdge;
    std::vector<KxMetaMeshFace> faces;
    std::vector<KxMetaMeshLayer> layers;
    std::vector<KxVECTOR> layerValues;
};

// Rendering and the meta mesh (kxsubdivrender.cpp).
bool KxSDSUniqueEdges(const KxSDSData* d, std::vector<std::vector<int32_t>>* edges);
bool KxSDSBuildMetaMesh(void* obj, KxSDSData* d, int32_t levels, bool layers, KxSDSMetaMesh* out);
int64_t KxSDSRenderMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled);

// Smooth evaluation, subdivision and triangle data (kxsubdiveval.cpp).
int64_t KxSDSEvalMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         bool* handled);

// Triangles of the control mesh (kxsubdivtris.cpp).
int32_t KxSDSFaceToTriangles(const KxSDSFace* face, const KxVECTOR* points, int32_t pointCount,
                             KxTrisetFace* tris, double* uvs, int32_t* corners, bool keepAll);
int64_t KxSDSFaceToTrianglesMessage(int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxSDSPolygonalToTriangles(void* obj, KxSDSData* d, KxSDSTriangles* r, uint8_t** marks,
                                  int32_t* count);
int64_t KxSDSRenderPatches(void* obj, KxSDSData* d, int64_t p1, KxMsgArgs userData);
