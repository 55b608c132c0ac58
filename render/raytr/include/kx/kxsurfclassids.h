// Ids of the surface intersection classes and their registration functions.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

// ---- quadrics, plane and backdrop ----

// Sphere: centre and radius by address, concave by value.
constexpr uint32_t KxCLID_SBALL = 407;       // "kxsball", superclass 406
constexpr uint32_t KxSBALLA_Center = 407500; // KxVECTOR*
constexpr uint32_t KxSBALLA_R = 407501;      // double*
constexpr uint32_t KxSBALLA_Concave = 407502; // non-zero sets concave

// Ellipsoid of revolution.
constexpr uint32_t KxCLID_SELLIPSOID = 410; // "kxsell", superclass 406
constexpr uint32_t KxSELLA_R = 410500;      // double*: equatorial radius
constexpr uint32_t KxSELLA_Center = 410501; // KxVECTOR*
constexpr uint32_t KxSELLA_A = 410502;      // KxVECTOR*: polar axis, length A

// Ellipsoid with three semi-axes.
constexpr uint32_t KxCLID_SELLIPSOID2 = 412; // "kxsell2", superclass 406
constexpr uint32_t KxSELL2A_Center = 412500; // KxVECTOR*
constexpr uint32_t KxSELL2A_A = 412501;      // KxVECTOR*: semi-axes
constexpr uint32_t KxSELL2A_B = 412502;
constexpr uint32_t KxSELL2A_C = 412503;

// Plane through a point with a normal.
constexpr uint32_t KxCLID_SPLANE = 416;         // "kxsplane", superclass 406
constexpr uint32_t KxSPLANEA_Center = 416500;   // KxVECTOR*
constexpr uint32_t KxSPLANEA_Normal = 416501;   // KxVECTOR*
constexpr uint32_t KxSPLANEA_Onesided = 416502; // long

// Circular cylinder.
constexpr uint32_t KxCLID_SCYLINDER = 465;    // "kxscyl", superclass 406
constexpr uint32_t KxSCYLA_R = 465500;        // double*
constexpr uint32_t KxSCYLA_Center = 465501;   // KxVECTOR*
constexpr uint32_t KxSCYLA_A = 465502;        // KxVECTOR*: unit axis
constexpr uint32_t KxSCYLA_Concave = 465503;  // non-zero sets concave

// Elliptic cylinder.
constexpr uint32_t KxCLID_SCYLINDER2 = 764;  // "kxscyl2", superclass 406
constexpr uint32_t KxSCYL2A_Center = 764500; // KxVECTOR*
constexpr uint32_t KxSCYL2A_A = 764501;      // KxVECTOR*: semi-axes across the axis
constexpr uint32_t KxSCYL2A_B = 764502;

// Camera backdrop.
constexpr uint32_t KxCLID_SBACKDROP = 720;          // "kxsbdrop", superclass 406
constexpr uint32_t KxSBACKDROPA_Distance = 720500;  // double*

// Circular double cone.
constexpr uint32_t KxCLID_SCONE = 770;       // "kxscone", superclass 406
constexpr uint32_t KxSCONEA_R = 770500;      // double*: slope
constexpr uint32_t KxSCONEA_Center = 770501; // KxVECTOR*: apex
constexpr uint32_t KxSCONEA_A = 770502;      // KxVECTOR*: unit axis

// Elliptic double cone.
constexpr uint32_t KxCLID_SCONE2 = 771;       // "kxscone2", superclass 406
constexpr uint32_t KxSCONE2A_Center = 771500; // KxVECTOR*: apex
constexpr uint32_t KxSCONE2A_A = 771501;      // KxVECTOR*: reference ellipse semi-axes
constexpr uint32_t KxSCONE2A_B = 771502;
constexpr uint32_t KxSCONE2A_C = 771503;      // KxVECTOR*: axis vector

// Hyperboloid of one sheet, round waist.
constexpr uint32_t KxCLID_SHYPERBOL = 773;  // "kxshyp", superclass 406
constexpr uint32_t KxSHYPA_Center = 773500; // KxVECTOR*
constexpr uint32_t KxSHYPA_A = 773501;      // KxVECTOR*: axis, length A
constexpr uint32_t KxSHYPA_R = 773502;      // double*: waist radius

// Hyperboloid of one sheet, elliptic waist.
constexpr uint32_t KxCLID_SHYPERBOL2 = 774;  // "kxshyp2", superclass 406
constexpr uint32_t KxSHYP2A_Center = 774500; // KxVECTOR*
constexpr uint32_t KxSHYP2A_A = 774501;      // KxVECTOR*: waist semi-axes
constexpr uint32_t KxSHYP2A_B = 774502;
constexpr uint32_t KxSHYP2A_C = 774503;      // KxVECTOR*: axis

// Registrations (application) -> 1, or 0.
KX_API int32_t KxRegisterSurfaceBallClass(KxApp* app);
KX_API int32_t KxRegisterSurfacePlaneClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceEllipsoidClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceEllipsoid2Class(KxApp* app);
KX_API int32_t KxRegisterSurfaceHyperbolClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceHyperbol2Class(KxApp* app);
KX_API int32_t KxRegisterSurfaceCylinderClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceCylinder2Class(KxApp* app);
KX_API int32_t KxRegisterSurfaceConeClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceCone2Class(KxApp* app);
KX_API int32_t KxRegisterSurfaceBackdropClass(KxApp* app);

// ---- triangles, patches ----

// Triangle with copied corners, plane data and edge functions.
constexpr uint32_t KxCLID_STRIANGLE = 719;           // "kxstri", superclass 406
constexpr uint32_t KxSTRIA_Vertices = 719500;        // KxVECTOR[3]*: corners A, B, C (copied)
constexpr uint32_t KxSTRIA_Normals = 719501;         // KxVECTOR[3]*: vertex normals (copied)
constexpr uint32_t KxSTRIA_Convex = 719502;          // long: face of a convex solid
constexpr uint32_t KxSTRIA_U = 719503;               // double[3]*: U at A, B, C
constexpr uint32_t KxSTRIA_V = 719504;               // double[3]*: V at A, B, C
constexpr uint32_t KxSTRIA_GeometricNormal = 719505; // KxVECTOR*: reference orientation of the normal

// Triangle of a compound set: corners by address into the engine's point array.
constexpr uint32_t KxCLID_SCOMTRI = 2354;          // "kxscomtri", superclass 406
constexpr uint32_t KxSCOMTRIA_VertexA = 2354500;   // KxVECTOR*: kept by address
constexpr uint32_t KxSCOMTRIA_VertexB = 2354501;   // KxVECTOR*
constexpr uint32_t KxSCOMTRIA_VertexC = 2354502;   // KxVECTOR*
constexpr uint32_t KxSCOMTRIA_Normals = 2354503;   // KxVECTOR[3]*: copied
constexpr uint32_t KxSCOMTRIA_OneSided = 2354504;  // long: views see the front only
constexpr uint32_t KxSCOMTRIA_UV = 2354505;        // double[6]*: uA, vA, uB, vB, uC, vC (copied)

// Bilinear patch of four corners.
constexpr uint32_t KxCLID_SBILINEAR = 1508;   // "kxsbili", superclass 406
constexpr uint32_t KxSBILIA_Points = 1508500;  // KxVECTOR[4]*: P0..P3
constexpr uint32_t KxSBILIA_Normals = 1508501; // KxVECTOR[4]*: corner normals
constexpr uint32_t KxSBILIA_U = 1508502;       // double[4]*: texture u at P0..P3
constexpr uint32_t KxSBILIA_V = 1508503;       // double[4]*: texture v at P0..P3

// Camera-facing square.
constexpr uint32_t KxCLID_SQUAD = 1597;       // "kxsquad", superclass 406
constexpr uint32_t KxSQUADA_Center = 1597500; // KxVECTOR*: centre (copied)
constexpr uint32_t KxSQUADA_Size = 1597501;   // double*: half side (copied)

// Flat parallelogram A + s (B - A) + t (C - A), one per element of a rectangle set.
constexpr uint32_t KxCLID_SRECT = 2377;        // "kxsrect", superclass 406
constexpr uint32_t KxSRECTA_Corners = 2377500; // KxVECTOR[3]*: A, B, C (copied)

KX_API int32_t KxRegisterSurfaceTriangleClass(KxApp* app);
KX_API int32_t KxRegisterSComTriClass(void); // with the application record given to KxSComTriSetApp
KX_API void KxSComTriSetApp(KxApp* app);     // the compound converter's registration stores its record
KX_API int32_t KxRegisterSurfaceBilinearClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceQuadClass(KxApp* app);
KX_API int32_t KxRegisterSurfaceRectangleClass(KxApp* app);

// ---- object array, tube and pre-image ----

// Particles of a scan-line z-buffer as one surface.
constexpr uint32_t KxCLID_SOBJARRAY = 741;      // "kxsoarra", superclass 406
constexpr uint32_t KxSOARRA_ZBuffer = 741500;   // the z-buffer object (width, height and lists read at once)

// Library-internal: the object array's one registration, also run by the engine's and Scan Line's.
int32_t KxRegisterSurfaceObjectArrayClass(KxApp* app);

// One cubic Bezier segment of a curve as a tube of linearly varying radius.
constexpr uint32_t KxCLID_SCBTUBE = 1577;                 // "Cubic Bezier Tube Rendering", superclass 406
constexpr uint32_t KxSCBTUBEA_Points = 1577500;           // KxVECTOR[4]*: control points (copied)
constexpr uint32_t KxSCBTUBEA_Subdivision = 1577501;      // long: polyline level, 0..5
constexpr uint32_t KxSCBTUBEA_StartUp = 1577502;          // KxVECTOR*: up vector at t = 0
constexpr uint32_t KxSCBTUBEA_EndUp = 1577503;            // KxVECTOR*: up vector at t = 1
constexpr uint32_t KxSCBTUBEA_UOffset = 1577504;          // double*: u at t = 0
constexpr uint32_t KxSCBTUBEA_UScale = 1577505;           // double*: u span
constexpr uint32_t KxSCBTUBEA_MaxDisplacement = 1577506;  // double*: largest radius increase by the material
constexpr uint32_t KxSCBTUBEA_StartRadius = 1577507;      // double*
constexpr uint32_t KxSCBTUBEA_EndRadius = 1577508;        // double*
constexpr uint32_t KxSCBTUBEA_RadiusChannel = 1577509;    // char*: ray-sample channel of the radius (copied)
constexpr uint32_t KxSCBTUBEA_RadiusChannelRef = 1577510; // char*: the same, kept by reference; not in files
constexpr uint32_t KxSCBTUBEA_DataCaching = 1577511;      // int class attribute: cache entries per list
constexpr uint32_t KxSCBTUBEA_Caps = 1577512;             // byte: 1 start sphere, 2 joint spheres, 4 end sphere

KX_API int32_t KxRegisterSurfaceCubicBezierTubeClass(KxApp* app);

// Image rendered into a raw file before the frame.
constexpr uint32_t KxCLID_PREIMAGESPEC = 1544;     // "kxpreims", superclass 0
constexpr uint32_t KxPISM_ENDRENDER = 1544000;     // args frame render object or null -> object
constexpr uint32_t KxPISM_PREPARE = 1544001;       // args frame render object or null -> 1
constexpr uint32_t KxPISM_ADDCHANNEL = 1544002;    // p1 channel class, p2 mode, args name -> object/0
constexpr uint32_t KxPISM_RENDER = 1544003;        // args frame render object -> 1/0
constexpr uint32_t KxPISA_OutputName = 1544500;    // C/S/G char*: image file (own copy)
constexpr uint32_t KxPISA_Static = 1544501;        // C/S/G int32: kept between renders, rendered when missing

KX_API int32_t KxRegisterPreImageSpecClass(KxApp* app);
