// Ids of the render light source kxfrls (455) that the frame render engine uses.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_FRLIGHTSOURCE = 455;
// p1 light ray sample, p2 receiving ray sample, args shade node: calls the node's illumination function
// once per light sample.
constexpr uint32_t KxFRLSM_CASTLIGHT = 455000;
// p1 pool allocator, args singly linked list of mappings -> 1, 0 when a node cannot be allocated.
// Also named KxFRLSM_SETMAPPINGS.
constexpr uint32_t KxFRLSM_ADDMAPPINGS = 455002;
// p1 pool allocator, p2 engine, args world: prepares the light's mappings once the scene is complete.
constexpr uint32_t KxFRLSM_ALLREADY = 455003;
constexpr uint32_t KxFRLSA_Shadows = 455500;        // G int32: ray-traced shadows
constexpr uint32_t KxFRLSA_Color = 455501;          // S/G pointer to three doubles (copied)
constexpr uint32_t KxFRLSA_WorldSize = 455502;      // S double*
constexpr uint32_t KxFRLSA_Falloff = 455503;        // S/G int32
constexpr uint32_t KxFRLSA_HasFixedPosition = 455505; // G int32
constexpr uint32_t KxFRLSA_Position = 455506;       // G vector
constexpr uint32_t KxFRLSA_HasFiniteAngle = 455507; // G int32
constexpr uint32_t KxFRLSA_Angle = 455508;          // G double
constexpr uint32_t KxFRLSA_Direction = 455509;      // G vector
constexpr uint32_t KxFRLSA_VolumeLighting = 455510; // G int32
constexpr uint32_t KxFRLSA_DiffuseOnly = 455511;    // G int32
constexpr uint32_t KxFRLSA_HasFixedDirection = 455512; // G int32
constexpr uint32_t KxFRLSA_CreatesCaustics = 455513; // G int32
constexpr uint32_t KxFRLSA_ShadeNodeSize = 455514;  // class G int32: bytes a light keeps in a shade node
constexpr uint32_t KxFRLSA_EmitsPhotons = 455515;   // G int32
constexpr uint32_t KxFRLSA_Size = 455516;           // G double
constexpr uint32_t KxFRLSA_OptimizePhotonEmission = 455517; // G int32
