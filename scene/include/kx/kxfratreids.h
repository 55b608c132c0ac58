// Ids of the fractal tree (kxfratre, 342): a level that grows copies of its first child (a branch
// segment) and of its second child (a leaf) into its parent.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
// Never reuse a retired number.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_FRACTALTREE = 342;
constexpr int32_t KxFRATRE_CLASSVERSION = 1; // the class's version tag
constexpr int32_t KxFRATRE_VERSION = 0;      // stored-format version

constexpr uint32_t KxFRATREM_UPDATETARGETS = 342000; // -> 1 grown, 0 nothing to grow from
constexpr uint32_t KxFRATREM_BEGINTREE = 342001;     // -> templates record or 0
constexpr uint32_t KxFRATREM_ENDTREE = 342002;       // args templates record -> 1
constexpr uint32_t KxFRATREM_SEGMENTFRAME = 342003;  // p1 segment, p2 double* t, args KxCOORDSYS* -> tree/0
constexpr uint32_t KxFRATREM_COPYOBJECT = 342004;    // args object -> its copy or 0
constexpr uint32_t KxFRATREM_BRANCHFRAME = 342005;   // p1 index, p2 KxCOORDSYS* end frame, args KxCOORDSYS*
constexpr uint32_t KxFRATREM_LENGTHLAW = 342006;     // p1 double* age, args double* -> tree
constexpr uint32_t KxFRATREM_THICKNESSLAW = 342007;  // p1 double* age, args double* -> tree

constexpr uint32_t KxFRATREA_Age = 342500;             // S double*, G double; grows at once
constexpr uint32_t KxFRATREA_Time = 342501;            // not served
constexpr uint32_t KxFRATREA_BranchCount = 342502;     // S/G int32 (kept as 16 bits); grows at once
constexpr uint32_t KxFRATREA_BranchAngle = 342503;     // S double*, G double, radians; grows at once
constexpr uint32_t KxFRATREA_ThicknessFactor = 342504; // not served
constexpr uint32_t KxFRATREA_TargetID = 1225079268;    // int32 dependency tag of a tree and its growth

constexpr uint32_t KxFRATREF_QUEUED = 0x1; // a growth waits on the idle queue
