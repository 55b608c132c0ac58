// Parts of the primitive class kept in several source files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/kxmath.h"
#include "kx/kxprim.h"
#include "kx/kxtypes.h"

// Derived evaluations of a primitive (tangents, normals, frames, extrapolation, lines); handled is set
// when the method is one of them.
int64_t KxPrimEvalMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled);

// Class registries (image translators, tag finders) and the caustics map; handled as above.
int64_t KxPrimMapsMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled);
// The UV map material and its mappings (p1 render tags, p2 mapping class or 0, args further tags).
int64_t KxPrimUVMap(void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
// Frees the registries' nodes (the class is freed).
void KxPrimFreeRegistries();
// Lattice and texture matrix components collected by one pass of the tag loop.
struct KxPrimSpaceWork {
    KxINTUITIVE lattice, texture;
    uint32_t latticeMask = 0;
    bool latticeLoaded = false, textureLoaded = false;
    int64_t recording = 0; // answers of the lattice preparations
};
// One tag of the loop: the lattice and texture components and the native-space matrix; false for others.
bool KxPrimSpaceSetTag(KxClass* cl, void* obj, const KxTagItem* item, KxPrimSpaceWork* w);
// After the loop: rebuilds the matrices whose components were given and reports them.
void KxPrimSpaceFinish(KxClass* cl, void* obj, KxPrimData* d, KxPrimSpaceWork* w, int64_t recording);
// Getting the components and the native frame; false for other tags.
bool KxPrimSpaceGetTag(KxClass* cl, void* obj, KxPrimData* d, KxTagItem* item);
// The lattice, texture and native-space blocks an object holds.
struct KxPrimSpaceBlocks {
    KxMATRIX* block[3];
};
void KxPrimSpaceRemember(KxClass* cl, void* obj, KxPrimSpaceBlocks* own);
// Gives dst its own copies of src's blocks; own holds dst's blocks before an assignment (reused or freed),
// null for a fresh copy whose entries still name src's blocks. False when memory ran out (entry null).
bool KxPrimSpaceCopyBlocks(KxClass* cl, void* src, void* dst, KxPrimSpaceBlocks* own);
// Material and physics values the object does not hold: inherited or defaults (physics defaults set result
// to the item, not held); false for other tags.
bool KxPrimAttrGetTag(KxClass* cl, void* obj, KxPrimData* d, KxTagItem* item, int64_t* result);
// The class icon, created on first request; dropped by the class cache (released) or the class's end.
void* KxPrimClassIcon();
void KxPrimDropIcon(bool release);
// Render identifiers: 0 when none is left.
uint32_t KxPrimAllocRenderId();
void KxPrimFreeRenderId(uint32_t id);
// Requests that climb to the scene root and its handlers; the class's method ids for them.
int64_t KxPrimRootMessage(void* obj, KxPrimData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                          bool* handled);
bool KxPrimRootSetClassAttr(const KxTagItem* item);
// Options packed into words (simulation, extra flags, caustics resolution) and the lattice-reference
// list; false for other tags.
bool KxPrimAttrSetTag(KxClass* cl, void* obj, KxPrimData* d, const KxTagItem* item, bool creating);
bool KxPrimAttrGetOption(KxClass* cl, void* obj, KxTagItem* item);
// The marks the time-tag class never saves.
void KxPrimRegisterNoSaveTags();
// Descriptor lists, tag names and descriptors, the search for a tag value nearby; handled as above.
int64_t KxPrimDescrMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled);
// The caustics material name of an object; each call takes the next number.
void KxPrimCausticsName(void* obj, char* out, size_t size);
// Size, centre of gravity, volume and area; handled as above.
int64_t KxPrimMeasureMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                             bool* handled);
// Rotate, scale, skew, re-basing, dropping, the texture matrix, the oriented box and vector tags;
// handled as above.
int64_t KxPrimXformMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                           bool* handled);
// Constant answers, recursive enumerations as plain ones, deletable selection count; handled as above.
int64_t KxPrimBaseMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled);
// Setting and noising selected points, points changed, state bits, point-wise properties and morph keys;
// handled as above.
int64_t KxPrimPointsMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            bool* handled);
// Projection onto u and dense sampling; handled as above.
int64_t KxPrimSampleMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                            bool* handled);
// The index-th tag binding of the class; 0 past the end.
int32_t KxPrimBindingAt(int32_t index, uint32_t* tag, uint32_t* pointwise, uint32_t* channelClass);
// After the render level is open: the UV and caustics maps and the constant material channels; 0 when
// a render call fails.
int64_t KxPrimRenderExtras(void* obj, KxPrimData* d, void* engine, KxTagItem* renderTags);
// Display options: the wire class's second names (the own name, or tag itself), setting (wireRequest takes
// the wire-update request of the loop) and getting; false for other tags.
uint32_t KxPrimOptionAlias(uint32_t tag);
bool KxPrimOptionSetTag(KxClass* cl, void* obj, const KxTagItem* item, bool creating, int32_t* wireRequest);
bool KxPrimOptionGetTag(KxClass* cl, void* obj, KxTagItem* item, int64_t* result);
// After the tag loop: the wire updates the request asks for.
void KxPrimOptionFinish(void* obj, int32_t wireRequest);
// Material, physics and point values set through the tag loop (result takes the item the superclass
// refused); false for other tags.
bool KxPrimValueSetTag(KxClass* cl, void* obj, KxTagItem* item, bool creating, int64_t* result);
// Size, centre of gravity, inertia and the point arrays; false for other tags.
bool KxPrimValueGetTag(KxClass* cl, void* obj, KxPrimData* d, KxTagItem* item);
// A stored point, direction, coordinate system or axis carried to absolute space.
void KxPrimValueToAbs(void* obj, KxTagItem* item);
// Reports a change of the matrix components selected by the mask (0x40 translate .. 0x200 skew; without
// 0x400 all four).
void KxPrimReportMatrix(void* obj, KxPrimData* d, uint32_t mask, int64_t recording);
// Setting a component of the absolute transformation (recording takes the translation's preparation);
// getting the scale, rotation and skew of it; false for other tags.
bool KxPrimTotalSetTag(void* obj, KxPrimData* d, const KxTagItem* item, int64_t* recording);
bool KxPrimTotalGetTag(void* obj, KxTagItem* item);
// Saving, restoring and normalising the native space; handled as above.
int64_t KxPrimNativeMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, KxMsgArgs args,
                            bool* handled);
// A named channel: a user value animated under its own tag id.
struct KxPrimChannel {
    KxNode node; // node.name owns the name
    int32_t tag;
    int32_t type;
};
// The primitive's section of an object record (KxRM_WRITE, KxRM_READ with KxRA_FileObject).
int64_t KxPrimWrite(KxClass* cl, void* obj, KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args);
int64_t KxPrimRead(KxClass* cl, void* obj, KxPrimData* d, int64_t p1, int64_t p2, KxMsgArgs args);
// The attribute setter in creation mode, on an existing object.
int64_t KxPrimApplyCreationTags(KxClass* cl, void* obj, KxTagItem* tags);
// ---- parameter-space mapping and lattice maps ----
// Mapping points to parameters (direct search, prepared grid, parameter coordinates); handled as above.
int64_t KxPrimParamMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled);
// Lattice maps: binding, refreshing, weights, removal, references and indexed attributes; handled as above.
int64_t KxPrimLatticeMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                             bool* handled);
// Lattice evaluation protocol, object and look-at maps, lattice-space transforms; handled as above.
int64_t KxPrimLatEvalMessage(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                             bool* handled);
// Transform selectors 4 (lattice path), 6 (texture path) and 7 (classification).
int64_t KxPrimLatticeTransform(KxClass* cl, void* obj, KxTRANSFORM* t);
// Vectors a point of the type holds (1, 2 or 4), 0 for unsupported types.
int32_t KxPrimPointVectors(int32_t type);
KxVarAttr* KxPrimFindVarAttr(void* obj, uint32_t id, int32_t key);
// The object's map list (null without one; create makes it and sets the mapped flag).
KxList* KxPrimLatticeList(KxClass* cl, void* obj, bool create);
// The map's lattice, found by unique id and referenced once; null while missing.
void* KxPrimLatticeResolve(void* obj, KxLatticeMap* m);
// Releases the lattice and frees the arrays, the name and the record (already unlinked).
void KxPrimLatticeFreeMap(KxLatticeMap* m);
// Gives dst its own copy of src's maps (own: dst's list before an assignment, freed; null for a copy);
// false when memory ran out.
bool KxPrimLatticeCopyList(KxClass* cl, void* src, void* dst, KxList* own);
// Frees every map and the list, forgets the list attribute, clears the mapped flag.
void KxPrimDropLatticeState(KxClass* cl, void* obj);
// Deletes the object's first (or every) lattice-constraint choreography.
void KxPrimLatticeRemoveChor(void* obj);
void KxPrimLatticeRemoveAllChors(void* obj);

// Weighted sums of one point's lattice results: weight sum, then one sum per captured vector.
struct KxMapAccumulator {
    double weight;
    KxVECTOR sum[4];
};
// Evaluates one stored parameter coordinate on the lattice (through the lattice matrix and the context when
// given) and adds weight times the result to sum.
void KxLatticeAccumulate(void* lattice, void* context, const KxMATRIX* latticeMatrix, const double* coord,
                         double weight, KxVECTOR* sum);
// Weighted placements of object links: position, scale (product), rotation, skew and their weight sums.
struct KxLatticeObjectSums {
    KxINTUITIVE values;
    double weight[4];
    bool used;
};
void KxLatticeSumsInit(KxLatticeObjectSums* s);
// flags: 1 position, 2 scale, 4 rotation, 8 skew.
void KxLatticeSumsAdd(KxLatticeObjectSums* s, const KxINTUITIVE* values, double weight, int32_t flags);
// Groups without weight take the defaults; a weight sum below 1 blends towards them.
void KxLatticeSumsFinish(const KxLatticeObjectSums* s, const KxINTUITIVE* defaults, KxINTUITIVE* out);
// Follow links: keep the stored distance to a target and turn towards it.
struct KxLatticeFollow {
    KxCOORDSYS space;
    KxINTUITIVE sums; // position and angles
    double weight[2];
    int32_t count;
    KxMATRIX single; // the change of the last link added
};
void KxLatticeFollowInit(KxLatticeFollow* f, const KxCOORDSYS* space);
// offset: stored offset in the object's axes; flags 1 position, 4 rotation.
void KxLatticeFollowAdd(KxLatticeFollow* f, const KxVECTOR* offset, const KxVECTOR* target, double weight,
                        int32_t flags);
// The averaged change of two or more links as a matrix in the object's frame.
void KxLatticeFollowAverage(const KxLatticeFollow* f, KxMATRIX* out);
// Backing up the points and restoring them; handled as above.
int64_t KxPrimBackupMessage(void* obj, uint32_t method, bool* handled);
// Key-frame attribute handlers: point arrays (priority 100) and matrix components (50).
void* KxAcPointsHandler(void* keyframer, void* obj, void* pairs, int32_t count, int32_t chor, void* state,
                        void* cache);
void* KxAcMatrixHandler(void* keyframer, void* obj, void* pairs, int32_t count, int32_t chor, void* state,
                        void* cache);
