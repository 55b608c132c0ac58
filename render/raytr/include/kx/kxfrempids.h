// Ids of the distributed render engine kxfremp (111). Numbers are fixed forever: a method of class C
// is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

// ---- distributed render engine (kxfremp) ----
constexpr uint32_t KxCLID_FRENGMULTITHREAD = 111;
constexpr uint32_t KxFRMPM_ADDBOX = 111000;      // p1 id, p2 output template or 0, args tags -> 1/0
constexpr uint32_t KxFRMPM_BEGINBOXES = 111001;  // hands the registered outputs to the engines -> object
constexpr uint32_t KxFRMPM_RENDERBOXES = 111002; // args the render message id itself -> 1/0
constexpr uint32_t KxFRMPM_ENDBOXES = 111003;    // takes the outputs back -> object
// 111004, 111005: not used
constexpr uint32_t KxFRMPM_OUTPUTOPTIMIZE = 111006;      // args channel description tags -> the flag
constexpr uint32_t KxFRMPM_SETPROGRESSCALLBACK = 111007; // p1 object, args the method id itself -> 1
constexpr uint32_t KxFRMPCM_AUTOBOXCOUNT = 111008;  // class; p1 int32* across, p2 int32* down, args tags -> 1
constexpr uint32_t KxFRMPM_STOPTASKS = 111009;      // -> object
constexpr uint32_t KxFRMPM_GETENGINESTATS = 111010; // p1 slot, args KxFrmpEngineStats* -> 1/0
constexpr uint32_t KxFRMPM_FORWARDSHAREDATA = 111011; // p1 engine, p2 and args passed on -> its answer
constexpr uint32_t KxFRMPA_LocalThreads = 111500;     // C/S int32 (negative: 0); rebuilds the engine table
constexpr uint32_t KxFRMPA_ServerList = 111501;       // C/S KxList* of named nodes "host[:port]"; rebuilds
constexpr uint32_t KxFRMPA_BoxName = 111503;          // C/S char* pattern with two %d (255); G char*
constexpr uint32_t KxFRMPA_BoxCountX = 111504;        // C/S/G int32, default 3
constexpr uint32_t KxFRMPA_BoxCountY = 111505;        // C/S/G int32, default 3
constexpr uint32_t KxFRMPA_BoxRendering = 111506;     // C/S/G int32, default 1
constexpr uint32_t KxFRMPA_KeepBoxes = 111507;        // C/S/G int32, default 0
constexpr uint32_t KxFRMPA_Resume = 111508;           // C/S/G int32, default 0
constexpr uint32_t KxFRMPA_FailureBoxObj = 111509;    // C/S object asked after a failed box render
constexpr uint32_t KxFRMPA_FailureBoxMth = 111510;    // C/S int32 method sent to it
constexpr uint32_t KxFRMPA_ConnectTimeOut = 111511;   // C/S int32 seconds, given to new clients
// 111512 to 111514: not used
constexpr uint32_t KxFRMPA_DefaultConnectTimeOut = 111515; // class S/G int32, default 10 ("ConnectTimeOut")
constexpr uint32_t KxFRMPA_ForceLocalThread = 111516; // C/S/G int32: one local engine when the setting is 0
constexpr uint32_t KxFRMPA_AutoBoxCount = 111517;     // C/S/G int32: compute the box counts
constexpr uint32_t KxFRMPA_BoxOrder =
    111518; // C/S/G int32: 0 rows, 1 alternating, 2 centre first, else reversed
// 111519: class attribute, ignores writes and reads 1.
constexpr uint32_t KxFRMPCA_Always1 = 111519;

// What KxFRMPM_GETENGINESTATS fills in: the slot's server entry (null for a local engine) and its
// counters (boxes rendered, cancelled, failed, a reserved word, seconds spent, a reserved word).
struct KxFrmpEngineStats {
    const char* server;
    int32_t rendered, cancelled, failed, reserved1, seconds, reserved2;
};
