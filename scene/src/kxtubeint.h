// The tube's connector geometry, shared by the class file and the joint file.
#pragma once

#include <cstdint>

// Sharp connector from sphere s1 to s2: sets existing when it is of the needed class (answer 0), else
// answers a new cylinder or cut cone (0 when it cannot be made).
int64_t KxTubeConnectSharp(void* s1, void* existing, void* s2);
// Smooth connector, the cone touching both spheres; 0 without a connector for spheres that cannot be
// joined.
int64_t KxTubeConnectSmooth(void* s1, void* existing, void* s2);
// Cuts the previous connector q and the current r to meet in one plane (sharp joints).
void KxTubeJointPlane(void* q, void* r);
