// Ids of the classes the frame render engine registers ahead of their own libraries (as shells
// that pass every message to their superclass until the real class replaces them).
#pragma once

#include <cstdint>

#include "kx/kxfrioids.h"
#include "kx/kxraytrids.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurfids.h"

#include "kx/kxdtypeids.h" // the progress messages

constexpr uint32_t KxCLID_FRATOM = 403;         // kxfratom, superclass 401
constexpr uint32_t KxCLID_SOBJARRAY = 741;      // kxsoarra, superclass 406
constexpr uint32_t KxCLID_FRPARTICLE = 702;     // kxfrpart, superclass 438
constexpr uint32_t KxCLID_CINSTANCE = 2638;     // kxcinst, superclass 761: a scene instance's shared copy

constexpr uint32_t KxCINSTA_LinkId = 2638500; // C int32: render id of the instanced source
constexpr uint32_t KxCINSTA_Matrix = 2638501; // C KxMATRIX*: placement of the shared copy


// What the engine sends to render objects while it builds the world.
constexpr uint32_t KxFRHA_Parent = 401500;           // S the enclosing object
constexpr uint32_t KxFRHA_UVTrim = 401507;
constexpr uint32_t KxFRHA_OptimizeDimensions = 401508;
constexpr uint32_t KxFRHA_BBoxMin = 401509;
constexpr uint32_t KxFRHA_BBoxMax = 401510;
constexpr uint32_t KxFRHA_MakeTrimCopy = 401511;
constexpr uint32_t KxFRLA_SubObjects = 402500;       // G the level's list of child objects
constexpr uint32_t KxFRAM_INSERTSURFACE = 403000;    // args surface -> non-zero

// What the engine's update sends to render objects, libraries, outputs and images.
constexpr uint32_t KxFRHA_ImgX = 401513;
constexpr uint32_t KxFRHA_ImgY = 401514;
constexpr uint32_t KxFRHA_ImgW = 401515;
constexpr uint32_t KxFRHA_ImgH = 401516;
constexpr uint32_t KxFRHA_Hor = 401517;
constexpr uint32_t KxFRHA_Ver = 401518;
constexpr uint32_t KxFRHA_Dir = 401519;
constexpr uint32_t KxFRHA_Projection = 401520;
constexpr uint32_t KxOUTPCM_MAKERAYNODELIST = KxOUTPCM_COLLECTRAYNODELIST; // the engine's name of 548021

// What the render pass sends to outputs, the scaler, the ray tracer, the progress model and images.
constexpr uint32_t KxCLID_PROGRESSMODEL = 248;
constexpr uint32_t KxPROGMA_Fraction = 247503;       // G address of a double
