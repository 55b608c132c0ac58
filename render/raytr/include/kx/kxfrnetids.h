// Ids of the render network: the render client kxfrclie (759) and the request ids of the render server
// (760) that travel on a render connection. Numbers are fixed forever.
#pragma once

#include <cstdint>

// ---- render client (kxfrclie, superclass 754) ----
// KxCLID_FRCLIENT = 759 is in kx/kxrtshellids.h.
constexpr uint32_t KxFRCLIM_REFRESHIMAGES = 759000;  // the texture service now -> 1/0
constexpr uint32_t KxFRCLIM_CONNECT = 759001;        // opens a kind-1 connection when none is open -> 1/0
constexpr uint32_t KxFRCLIA_HostName = 759500;       // C/S char* "host" or "host:port" (copied)
constexpr uint32_t KxFRCLIA_RenderPort = 759501;     // C/S/G int32, default 10050
constexpr uint32_t KxFRCLIA_ConnectTimeOut = 759502; // C/S/G int32 seconds, default 60 (60 at least)
constexpr uint32_t KxFRCLIA_Ordnum = 759503;         // C/S int32
constexpr uint32_t KxFRCLIA_SceneCache = 759504;     // C/S char* (copied); G answered, nothing written

// ---- render server requests on the wire (kxfrserv, superclass 754) ----
constexpr uint32_t KxFRSERVM_SPECOUTPUT = 760001;               // output channel list
constexpr uint32_t KxFRSERVM_SETTEXTUREPATHS = 760002;          // counted text, as KxFRM_SETTEXTUREPATHS
constexpr uint32_t KxFRSERVM_CLIENTNAME = 760003;               // long L, L bytes (zero included); 0 clears
constexpr uint32_t KxFRSERVM_GETSCALING = 760005;               // reply: two floats
constexpr uint32_t KxFRSERVM_GETPHOTONCOUNT = 760009;           // reply: long
constexpr uint32_t KxFRSERVM_GETPHOTONDENSITY = 760010;         // reply: float
constexpr uint32_t KxFRSERVM_GETTOTALPHOTONBRIGHTNESS = 760012; // reply: float
