// Ids of the classes the frame render engine registers ahead of their own libraries (as shells
// that pass every message to their superclass until the real class replaces them).
#pragma once

#include <cstdint>

#include "kx/kxfrioids.h"
#include "kx/kxraytrids.h"
#include "kx/kxshadeids.h"
#include "kx/kxsurfclassids.h"
#include "kx/kxsurfids.h"

#include "kx/kxdtypeids.h" // the progress messages

constexpr uint32_t KxCLID_FRATOM = 403;         // kxfratom, superclass 401
constexpr uint32_t KxCLID_FRPARTICLE = 702;     // kxfrpart, superclass 438
constexpr uint32_t KxCLID_CINSTANCE = 2638;     // kxcinst, superclass 761: a scene instance's shared copy

constexpr uint32_t KxCINSTA_LinkId = 2638500; // C int32: render id of the instanced source
constexpr uint32_t KxCINSTA_Matrix = 2638501; // C KxMATRIX*: placement of the shared copy

// Render instances: the instance surface, its target, the instance atom and the volume instance.
constexpr uint32_t KxCLID_SINSTANCE = 2635;   // kxsinst, superclass 406
constexpr uint32_t KxCLID_FRINSTTARGET = 2636; // kxfrinsttg, superclass 401
constexpr uint32_t KxCLID_FRINSTANCE = 2637;  // kxfrinst, superclass 403
constexpr uint32_t KxCLID_VINSTANCE = 2915;   // kxvinst, superclass 400
constexpr uint32_t KxSINSTA_LinkId = 2635500;            // C/S int32: render id of the shared object
constexpr uint32_t KxSINSTA_Matrix = 2635501;            // C/S KxMATRIX*; G KxMATRIX** the current matrix
constexpr uint32_t KxSINSTA_InvMatrix = 2635502;         // G KxMATRIX** the current inverse
constexpr uint32_t KxSINSTA_Target = 2635503;            // G the instance target
constexpr uint32_t KxSINSTA_TracedChannelData = 2635505; // G KxList* of the ray tracer, or null
constexpr uint32_t KxSINSTA_FilterHits = 2635506;        // C/S boolean: inner hits pass the ray's filter too
constexpr uint32_t KxSINSTM_HITATOM = 2635000;           // args ray -> inner atom of its hit record
constexpr uint32_t KxSINSTM_ISBUSY = 2635001;            // args cache index -> busy flag
constexpr uint32_t KxFRINSTTGA_Object = 2636500;         // C/S/G the shared object
constexpr uint32_t KxFRINSTTGA_Handle = 2636501;         // G the tracer's structure of the shared object
constexpr uint32_t KxFRINSTM_DROPMAPPINGS = 2637000;     // p1 KxSLNode** chain head, args object -> 1/0
constexpr uint32_t KxVINSTA_Object = 2915500;            // C/S the wrapped object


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

// Classes the renderer configuration registers as shells until their own issues build them.
// 111 kxfremp, the distributed render engine, is in kx/kxfrempids.h.
constexpr uint32_t KxCLID_FRCLIENT = 759;         // kxfrclie, superclass 754
constexpr uint32_t KxCLID_FRSERVER = 760;         // kxfrserv, superclass 754
constexpr uint32_t KxCLID_FRLIGHTPOINT = 456;     // kxfrlsp, superclass 455
constexpr uint32_t KxCLID_FRAMBIENTLIGHT = 459;   // kxfrlsa, superclass 455
constexpr uint32_t KxCLID_FRSPOTLIGHT = 480;      // kxfrlss, superclass 455
constexpr uint32_t KxCLID_FRDISTANTLIGHT = 481;   // kxfrlsd, superclass 455
constexpr uint32_t KxCLID_FR1DLIGHT = 482;        // kxfrls1d, superclass 455
constexpr uint32_t KxCLID_FR2DLIGHT = 483;        // kxfrls2d, superclass 455
constexpr uint32_t KxCLID_FR3DLIGHT = 1504;       // kxfrls3d, superclass 455
constexpr uint32_t KxCLID_FRPARTICLE1D = 701;     // kxfrpa1d, superclass 702
constexpr uint32_t KxCLID_FRPARTICLEIMAGE = 736;  // kxfrpaim, superclass 702
constexpr uint32_t KxCLID_FRPARTICLE2D = 743;     // kxfrpa2d, superclass 702
constexpr uint32_t KxCLID_FRPARTICLE3D = 749;     // kxfrpa3d, superclass 702
constexpr uint32_t KxCLID_FRPARTICLECURVE = 751;  // kxfrpacu, superclass 702
constexpr uint32_t KxCLID_VSPHERE = 166;          // kxvsph, superclass 400
constexpr uint32_t KxCLID_VELLIPSOID = 411;       // kxvell
constexpr uint32_t KxCLID_VELLIPSOID2 = 414;      // kxvell2
constexpr uint32_t KxCLID_VCYLINDER = 441;        // kxvcyl
constexpr uint32_t KxCLID_VCYLINDERSLICE = 442;   // kxvcylsl
constexpr uint32_t KxCLID_VCYLINDER2 = 443;       // kxvcyl2
constexpr uint32_t KxCLID_VSLICE = 444;           // kxvslice
constexpr uint32_t KxCLID_V2DRECTANGLE = 447;     // kxv2rect
constexpr uint32_t KxCLID_VCUBE = 450;            // kxvcube
constexpr uint32_t KxCLID_VCONE = 768;            // kxvcone
constexpr uint32_t KxCLID_VCONE2 = 769;           // kxvcone2
constexpr uint32_t KxCLID_VHYPERBOL = 775;        // kxvhyp
constexpr uint32_t KxCLID_VHYPERBOL2 = 776;       // kxvhyp2
constexpr uint32_t KxCLID_VOL2DNURBS = 119;       // kxv2nurb
constexpr uint32_t KxCLID_VOL2DLINE = 717;        // kxv2line
constexpr uint32_t KxCLID_VOL2DCUBICBEZIER = 718; // kxv2cubz
constexpr uint32_t KxCLID_VOLPLINE = 778;         // kxvpline
constexpr uint32_t KxCLID_VOLLINE = 779;          // kxvline
constexpr uint32_t KxCLID_CSECTOR = 449;          // kxcsect, superclass 761
constexpr uint32_t KxCLID_CNUMESH = 748;          // kxcnumes, superclass 438
constexpr uint32_t KxCLID_CMETAMESH = 780;        // kxcmetnu, superclass 438
constexpr uint32_t KxCLID_CTRIMCURVE = 797;       // kxctrimc, superclass 0
constexpr uint32_t KxCLID_CNUCURVE = 1578;        // kxcnucur, superclass 438
constexpr uint32_t KxCLID_CBALLS = 1587;          // kxcballs, superclass 438
constexpr uint32_t KxCLID_C2P = 1588;             // kxc2p, superclass 438
constexpr uint32_t KxCLID_CELLS = 1589;           // kxcells, superclass 438
constexpr uint32_t KxCLID_CQUADS = 1598;          // kxcquads, superclass 438
constexpr uint32_t KxCQUADA_Centers = 1598500;    // KxVECTOR*: one centre per quad
constexpr uint32_t KxCQUADA_Count = 1598501;      // int32: number of quads
constexpr uint32_t KxCQUADA_Size = 1598502;       // double*: size of every quad (0.01)
constexpr uint32_t KxCQUADA_Sizes = 1598503;      // double*: one size per quad
constexpr uint32_t KxCLID_CTRIANGLES = 2355;      // kxctriangles, superclass 438
constexpr uint32_t KxCLID_CRECTANGLES = 2376;     // kxcrects, superclass 438
constexpr uint32_t KxCRECTSA_Points = 2376500;    // KxVECTOR*: per rectangle centre, two axis ends, one unused
constexpr uint32_t KxCRECTSA_Count = 2376501;     // int32: number of rectangles
constexpr uint32_t KxCLID_FRMAPUVSET = 1576;      // kxfrmuvset, superclass 164
constexpr uint32_t KxCLID_SRATBEZIER = 494;       // "NURBS Mesh Rendering", superclass 406
