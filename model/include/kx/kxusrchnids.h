// Ids of the user channels: named float, vector and colour channels declared to the renderer for
// every render and carried per point by geometry under their point-wise tags.
#pragma once

#include <cstdint>

#include "kx/kxtypes.h"

struct KxApp;

constexpr uint32_t KxCLID_USERCHANNEL = 1307;       // kxusrchn, below the model class
constexpr uint32_t KxCLID_USERVECTORCHANNEL = 1308; // kxvecchn
constexpr uint32_t KxCLID_USERCOLORCHANNEL = 1309;  // kxcolchn
constexpr uint32_t KxCLID_USERFLOATCHANNEL = 1310;  // kxfltchn

constexpr uint32_t KxUSERCHNM_RENDER = 1307000;         // args tags with KxUSERCHNA_Renderer -> 1/0
constexpr uint32_t KxUSERCHNCM_TOPOINTWISE = 1307001;   // class; args identifier -> identifier + 200
constexpr uint32_t KxUSERCHNCM_FROMPOINTWISE = 1307002; // class; args point-wise tag -> tag - 200

constexpr uint32_t KxUSERCHNA_Renderer = 1307500;     // tag of KxUSERCHNM_RENDER: the render engine
constexpr uint32_t KxUSERCHNA_ChannelClass = 1307501; // G, class G (leaf classes) int32: 430, 432 or 431
constexpr uint32_t KxUSERCHNA_UniqueId = 1307502;     // C/S/G uint32: number (base), identifier (leaf get)

// Distance of a channel's point-wise tag from its identifier.
constexpr uint32_t KxUSERCHN_PointWiseOffset = 200;
// The numbers the layer list gives its channels start here; the low 24 bits of an identifier that lie
// at most KxUSERCHN_AttrRange above it (point-wise tags included) belong to user channels.
constexpr uint32_t KxUSERCHN_FirstAttr = 1307520;
constexpr uint32_t KxUSERCHN_AttrRange = 400;

// Registration (1 on success, also when already registered; 0 on failure).
KX_API int32_t KxRegisterUserChannelClass(KxApp* app);
KX_API int32_t KxRegisterUserVectorChannelClass(KxApp* app);
KX_API int32_t KxRegisterUserFloatChannelClass(KxApp* app);
KX_API int32_t KxRegisterUserColorChannelClass(KxApp* app);

// Declares channels to a render engine: empties its library of dynamic channels, sends each
// channel KxUSERCHNM_RENDER with the engine and closes the library again. 1 when the library opened
// and every channel was declared, else 0 (the library is closed whenever it was opened).
KX_API int32_t KxUserChannelsDeclare(void* engine, void* const* channels, int32_t count);
