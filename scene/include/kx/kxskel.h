// The skeleton class (kxskel, 133): its joint record, the rest-frame record of bindings, registration.
#pragma once

#include <cstdint>

#include "kx/kxskelids.h"
#include "kx/kxtypes.h"

struct KxApp;

// One joint; the x axis of Space points along the bone that starts at the joint.
struct KxSkeletonJoint {
    KxCOORDSYS Space;
    double Length;
    double BendZone;
    double RotationStiffness;
    double PositionStiffness;
    double AngleA, AngleB, AngleC;
    double MinAngleA, MaxAngleA, MinAngleB, MaxAngleB, MinAngleC, MaxAngleC;
    uint32_t JointFlags;
    void* Extension; // owned
    KxVECTOR AnchorPosition;
    double Thickness;
    double RestLength;
    char Name[16];
};

// Bind-time record of one bone; only RestFrame is stored, the matrices are rebuilt.
struct KxSkeletonOrigBone {
    KxCOORDSYS RestFrame;  // in the root parent's object space
    KxMATRIX DeformMatrix; // rest to deformed place, in the bound object's space
    KxMATRIX WarpMatrix;   // RestFrame onto the current frame, root parent's space
    KxMATRIX InverseDeformMatrix;
};

// One point's binding in a map set's array on the bound object (three doubles, stored).
struct KxSkeletonPointBinding {
    double BoneParam; // below 0: not bound
    double Fidelity;
    double Weight;
};

// Needs the level, constructor and point-constraint classes; registers them first.
KX_API int32_t KxRegisterSkeletonClass(KxApp* app);
