// The render server kxfrserv (class 760): serves a render client's requests on an accepted connection.
#pragma once

#include <cstdint>

#include "kx/kxfrnetids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxtypes.h"

struct KxApp;

// ---- methods (the request ids that travel are in kx/kxfrnetids.h) ----
// 760001 KxFRSERVM_SPECOUTPUT: also a method; args KxList* of KxFRServChannel -> 1/0
constexpr uint32_t KxFRSERVM_RUN = 760000;             // the request loop on the connection -> 1/0
constexpr uint32_t KxFRSERVM_CHANNELCALLBACK = 760004; // p1 name, p2 class id, args tags -> 1/0
constexpr uint32_t KxFRSERVM_REFRESHIMAGE = 760006;    // p1 file name, p2 KxFileStatus* or 0 -> 1/0
constexpr uint32_t KxFRSERVM_RESETSTATISTICS = 760007; // -> 1
constexpr uint32_t KxFRSERVM_PHOTONCB = 760008;        // args KxPhoton* -> 1/0
// 760011 has no name.

// ---- attributes ----
constexpr uint32_t KxFRSERVA_Socket = 760500;           // C/S the connection (not owned)
constexpr uint32_t KxFRSERVA_RenderPort = 760501;       // C/S int32, default 10050
constexpr uint32_t KxFRSERVA_RenderEngineType = 760502; // C class id of the engine, default 213
constexpr uint32_t KxFRSERVA_RenderEngine = 760503;     // G the engine
constexpr uint32_t KxFRSERVA_TextureImport = 760504;    // C/S flag: textures come from the client
constexpr uint32_t KxFRSERVA_CurrentBoxId = 760505;     // G int32
constexpr uint32_t KxFRSERVA_TotalSecs = 760506;        // G int32: the six seconds counters added up
constexpr uint32_t KxFRSERVA_RenderSecs = 760507;       // G int32
constexpr uint32_t KxFRSERVA_IdleSecs = 760508;         // G int32
constexpr uint32_t KxFRSERVA_SceneSecs = 760509;        // G int32
constexpr uint32_t KxFRSERVA_TextureSecs = 760510;      // G int32
constexpr uint32_t KxFRSERVA_PostprocSecs = 760511;     // G int32
constexpr uint32_t KxFRSERVA_CausticsSecs = 760512;     // G int32
constexpr uint32_t KxFRSERVA_RenderReqs = 760513;       // G int32
constexpr uint32_t KxFRSERVA_CancelReqs = 760514;       // G int32
constexpr uint32_t KxFRSERVA_FailReqs = 760515;         // G int32
constexpr uint32_t KxFRSERVA_AllowedClients = 760516;   // C/S/G char*: allow-list (KxPeerAllowed), copied
constexpr uint32_t KxFRSERVA_MaxTextureSize = 760517;   // C/S/G int64: largest texture file received

constexpr int32_t KxFRSERV_ERR_TEXTURE = 760500; // "Texture cache system failed to create image"
constexpr int32_t KxFRSERV_NAMESIZE = 256;       // client name and temporary file name buffers
constexpr int64_t KxFRSERV_DEFAULTMAXTEXTURE = int64_t(512) << 20;

// One channel of the output channel list (KxFRSERVM_SPECOUTPUT).
struct KxFRServChannel {
    KxNode node;   // node.name: the channel name
    int32_t type;  // KxTypeId of one element
    uint32_t clid; // render channel class
    int32_t norm;  // 0: the channel's default
    int32_t isSigned;
};

KX_API int32_t KxRegisterFRServerClass(KxApp* app);
