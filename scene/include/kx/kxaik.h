// The inverse-kinematics level (kxaik, 110): its target record and registration.
#pragma once

#include <cstdint>

#include "kx/kxaikids.h"
#include "kx/kxtypes.h"

struct KxApp;

struct KxAikTarget {
    int32_t JointIndex;
    int32_t TagKey[2];     // arguments of KxTTM_FINDTAGCLOSE that find the skeleton
    KxVECTOR Displacement; // direction in the level's object space
    int32_t Word1, Word2;  // stored, not interpreted
    double Extra;          // stored, not interpreted
    void* CachedObject;    // run time only
};

// Needs the level class; registers it first.
KX_API int32_t KxRegisterAInverseKinematicsClass(KxApp* app);
