// Ids of the classes the frame render engine registers ahead of their own libraries (as shells
// that pass every message to their superclass until the real class replaces them).
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_FRBASEOBJECT = 761;   // kxfrbob, superclass root
constexpr uint32_t KxCLID_FROBJECT = 400;       // "Rendering Object", superclass 761
constexpr uint32_t KxCLID_FRHOB = 401;          // "Rendering Hierarchy Object", superclass 400
constexpr uint32_t KxCLID_FRATOM = 403;         // kxfratom, superclass 401
constexpr uint32_t KxCLID_FRSURFACE = 438;      // "Rendering Geometry Item", superclass 401
constexpr uint32_t KxCLID_SURFACE = 406;        // "Raytrace Surface", superclass 438
constexpr uint32_t KxCLID_SOBJARRAY = 741;      // kxsoarra, superclass 406
constexpr uint32_t KxCLID_FRPARTICLE = 702;     // kxfrpart, superclass 438
constexpr uint32_t KxCLID_FRLIBOBJECT = 709;    // kxfrlibo, superclass 761
constexpr uint32_t KxCLID_FRMAPSOURCE = 705;    // kxmapsrc, superclass 709
constexpr uint32_t KxCLID_POSTPARTICLEEFFECT = 703; // kxpopaef, superclass 705
constexpr uint32_t KxCLID_RMATPROP = 418;       // kxrmprop, superclass 705
constexpr uint32_t KxCLID_RMPLEVEL = 731;       // kxrmplev, superclass 418
constexpr uint32_t KxCLID_FRDYNAMICCHANNEL = 479; // kxdynch, superclass 709
constexpr uint32_t KxCLID_POSTPROCESSOR = 251;  // kxpostpr, superclass 709
constexpr uint32_t KxCLID_OUTPUT = 548;         // kxoutput, superclass the model 6
constexpr uint32_t KxCLID_OUTPUTSCALER = 1536;  // kxoscaler, superclass 548
constexpr uint32_t KxCLID_RAYSAMPLE = 325;      // kxraysmp, superclass root
constexpr uint32_t KxCLID_CHANNEL = 209;        // kxchanne, superclass root
constexpr uint32_t KxCLID_FADECHANNEL = 744;    // "Fade", superclass 209
constexpr uint32_t KxCLID_ZBUFFER = 750;        // kxzbuffe, superclass root
constexpr uint32_t KxCLID_RIMAGE = 559;         // kxrimage, superclass root
constexpr uint32_t KxCLID_FRMATBASE = 791;      // material base library class

constexpr uint32_t KxSURFA_RayTracerClass = 438502; // class attribute: system that renders the class
constexpr uint32_t KxRAYSMPCM_INSTALLCHANNEL = 325012; // class message, args channel class id
constexpr uint32_t KxRAYSMPA_Width = 325500;           // C int32: values per channel
