// Ids of the instance class (kxinstnc, 132): a scene object that shows another one, its source, once more
// under its own placement, with point edits of its own.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// Never reuse a retired number.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

constexpr uint32_t KxCLID_INSTANCE = 132;
constexpr int32_t KxINSTANCE_VERSION = 2; // stored-format version
constexpr uint32_t KxCLID_KEYFRAME = 162; // key-frame objects show a source as instances do
constexpr uint32_t KxCLID_PARTICLE = 308;
constexpr uint32_t KxPAA_RendererFlags = 308504; // int32: bit i selects particle renderer i

constexpr uint32_t KxINSTANCEM_HASMOVEDPOINTS = 132000; // -> 1 with a moved-point record
constexpr uint32_t KxINSTANCEM_SOURCEISOFKIND =
    132001;                                     // args class id -> kind answer of the shown source, 0 without
constexpr uint32_t KxINSTANCEM_ATTACH = 132002; // args object or 0 -> 1
constexpr uint32_t KxINSTANCEM_DETACH = 132003; // -> 0
constexpr uint32_t KxINSTANCEM_REPLACEWITHTARGET = 132004; // -> copy of the final source placed instead, or 0

constexpr uint32_t KxINSTANCEA_SourceObject =
    132500; // S attach / G the shown source (the working copy with edits)
constexpr uint32_t KxINSTANCEA_OrigSourceObject = 132501; // G the source itself
constexpr uint32_t KxINSTANCEA_NumMovedPoints = 132502;   // S/G int32
constexpr uint32_t KxINSTANCEA_MovedPoints = 132503;      // S KxMovedPoint* copied / G KxMovedPoint*
constexpr uint32_t KxINSTANCEA_SelectedPoint = 132504;    // G KxMovedPoint* whose index the caller set to -1
constexpr uint32_t KxINSTANCEA_SourceId = 132506;         // S/G int32 (setting resolves nothing)
constexpr uint32_t KxINSTANCEA_NoTargetMatrix = 132507;   // S/G bool: the source's own placement is ignored
constexpr uint32_t KxINSTANCEA_RenderInstance = 132508; // S/G bool: a shared render copy for rigid placements
constexpr uint32_t KxINSTANCECA_ReplaceHook = 132509;   // class S KxInstanceReplaceHook

// Dependency tags of the time-tag store: the source's id as an instance target, the instance's own id.
constexpr uint32_t KxINSTANCE_TargetTag = 0x495F6974; // "I_it"
constexpr uint32_t KxINSTANCE_OwnTag = 0x495F6964;    // "I_id"

// One point edit: the displacement of point pointIndex of sub-object subObject of the working copy.
struct KxMovedPoint {
    KxVECTOR displacement;
    int32_t pointIndex;
    int32_t subObject; // depth-first pre-order number, 0 the top object
};
static_assert(sizeof(KxMovedPoint) == 32, "moved points are 32-byte records");

// Places the replacement of an instance (KxINSTANCEM_REPLACEWITHTARGET) instead of the default placing.
typedef void (*KxInstanceReplaceHook)(void* instance, void* replacement);

// Registers the instance class once (the level class and the render instance class first); 1, or 0.
KX_API int32_t KxRegisterInstanceClass(KxApp* app);
// The key-frame class: an instance of the object it was made from.
KX_API int32_t KxRegisterKeyFrameClass(KxApp* app);
