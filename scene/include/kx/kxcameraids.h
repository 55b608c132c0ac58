// Ids of the scene camera (kxcamera, 332), the camera backdrop (kxcbckdr, 271) and the post-image
// primitive (kxposimp, 343). Numbers are fixed forever: a method of class C is C*1000+n, an attribute
// C*1000+500+n.
#pragma once

#include <cstdint>

// ---- camera ----
constexpr uint32_t KxCLID_CAMERA = 332;
constexpr int32_t KxCAMERA_VERSION = 10; // stored-format version

constexpr uint32_t KxCAMM_RENDERLENSFLARE = 332000;         // args enumeration tags -> record, 1 or 0
constexpr uint32_t KxCAMM_FINDCURRENT = 332001;             // args enumeration tags -> 0 found, else 1
constexpr uint32_t KxCAMM_TRANSLATESELECTEDPOINTS = 332002; // p1 up vector or 0, p2 flag, args KxVECTOR*
constexpr uint32_t KxCAMM_SETPOINTLOCAL = 332003;           // p1 index 0..3, args KxVECTOR* -> 1/0
constexpr uint32_t KxCAMM_GETPOINTLOCAL = 332004;           // p1 index 0..3, args KxVECTOR* -> 1/0

constexpr uint32_t KxCAMA_Position = 332500;           // S/G KxVECTOR* eye, absolute space
constexpr uint32_t KxCAMA_Direction = 332501;          // S/G KxVECTOR* target, absolute space
constexpr uint32_t KxCAMA_Up = 332502;                 // S/G KxVECTOR* up handle, absolute space
constexpr uint32_t KxCAMA_AspectRatio = 332503;        // S/G double* frame height over width
constexpr uint32_t KxCAMA_CoordSys = 332504;           // S/G KxCOORDSYS*
constexpr uint32_t KxCAMA_FilmWidth = 332505;          // S/G double*
constexpr uint32_t KxCAMA_FilmHeight = 332506;         // S/G double*
constexpr uint32_t KxCAMA_Angle = 332507;              // S/G double* horizontal field of view, radians
constexpr uint32_t KxCAMA_Projection = 332508;         // S/G int32: 0 perspective, 1 parallel
constexpr uint32_t KxCAMA_FilmSensitivity = 332509;    // S/G double*
constexpr uint32_t KxCAMA_AutoExposure = 332510;       // S/G bool
constexpr uint32_t KxCAMA_DepthOfField = 332511;       // S/G bool
constexpr uint32_t KxCAMA_FocalLength = 332512;        // S/G double*
constexpr uint32_t KxCAMA_Fstop = 332513;              // S/G double*
constexpr uint32_t KxCAMA_FocusingDistance = 332514;   // S/G double*
constexpr uint32_t KxCAMA_LensFlare = 332515;          // S/G char* (owned by the camera)
constexpr uint32_t KxCAMA_Flash = 332516;              // S/G KxFLOATCOLOR3*
constexpr uint32_t KxCAMA_IsCurrent = 332517;          // S/G bool
constexpr uint32_t KxCAMA_FlareLightInfoList = 332518; // KxList* in KxCAMM_RENDERLENSFLARE
constexpr uint32_t KxCAMA_Scale = 332519;              // S/G double*
constexpr uint32_t KxCAMA_SafeWidth = 332520;          // S/G double*, 0..1
constexpr uint32_t KxCAMA_SafeHeight = 332521;         // S/G double*, 0..1
constexpr uint32_t KxCAMA_CurrentCamera = 332522;      // void** in KxCAMM_FINDCURRENT
constexpr uint32_t KxCAMA_NoVertPersp = 332523;        // S/G bool
constexpr uint32_t KxCAMA_RenderNoGeometry = 332524;   // render tag: define the view only
constexpr uint32_t KxCAMA_Side = 332525;               // S/G KxVECTOR* side handle, absolute space
constexpr uint32_t KxCAMA_From = 332526;               // S/G KxVECTOR* eye, moved as a handle
constexpr uint32_t KxCAMA_To = 332527;                 // S/G KxVECTOR* target, moved as a handle

// ---- camera backdrop ----
constexpr uint32_t KxCLID_CAMERABACKDROP = 271;
constexpr uint32_t KxCBACKDROPA_Distance = 271500; // S/G double* distance from the eye

// ---- post-image primitive ----
constexpr uint32_t KxCLID_POSTIMAGEPRIM = 343;
constexpr uint32_t KxPIPM_RENDERIMAGE = 343000;  // args tags (KxRA_SenderObject, KxPIPA_RenderEngine) -> 1/0
constexpr uint32_t KxPIPA_RenderEngine = 343500; // the engine, in KxPIPM_RENDERIMAGE
