// Ids of the animator (87): messages, requests, attributes and renderer registration tags.
#pragma once

#include <cstdint>

#include "kx/kxlayerids.h"

constexpr uint32_t KxCLID_ANIMATOR = 87; // kxanimtr, below the model class

// ---- public messages (run on the sender's thread; most post a request) ----
constexpr uint32_t KxARM_RENDERFRAME = 87000;    // posts KxARM_REQRENDERFRAME -> 1
constexpr uint32_t KxARM_PLAYTOEND = 87001;      // posts KxARM_REQPLAY 1 -> 1
constexpr uint32_t KxARM_JUMP = 87002;           // posts KxARM_REQJUMP -> 1
constexpr uint32_t KxARM_STOP = 87003;           // waits until playing has stopped -> 1, animator when idle
constexpr uint32_t KxARM_ISPLAYING = 87004;      // -> 0, 1 forward, -1 backward
constexpr uint32_t KxARM_ADVANCETIME = 87005;    // posts KxARM_REQADVANCE -> 1
constexpr uint32_t KxARM_ADDRENDERER = 87006;    // args registration tag list -> 1/0
constexpr uint32_t KxARM_REMOVERENDERER = 87007; // args the renderer -> 1
constexpr uint32_t KxARM_FRAMEDONE = 87008;      // args the renderer -> 1
constexpr uint32_t KxARM_RESYNC = 87009;         // at once -> animator
constexpr uint32_t KxARM_NEXTFRAME = 87010;      // posts KxARM_REQSTEPFRAMES 1 -> 1
constexpr uint32_t KxARM_PREVFRAME = 87011;      // posts KxARM_REQSTEPFRAMES -1 -> 1
constexpr uint32_t KxARM_REWIND = 87012;         // posts KxARM_REQREWIND -> 1
constexpr uint32_t KxARM_TRANSFORMTIMELINES = 87013; // p1, p2, args passed on -> 1
constexpr uint32_t KxARM_SNAPTOSAMPLE = 87014;       // args double* seconds, snapped in place -> 1
constexpr uint32_t KxARM_SNAPTOFRAME = 87015;        // args double* seconds, snapped in place -> 1
constexpr uint32_t KxARM_PLAY = 87016;               // posts KxARM_REQPLAY 0 -> 1
constexpr uint32_t KxARM_PLAYTOBEGINNING = 87017;    // posts KxARM_REQPLAY 2 -> 1
constexpr uint32_t KxARM_JUMPTOEND = 87018;          // posts KxARM_REQJUMPTOEND -> 1
constexpr uint32_t KxARM_private_a = 87019;          // not handled
constexpr uint32_t KxARM_DOSYNC = 87020;             // not handled
constexpr uint32_t KxARM_FRAMETOTIME = 87021;        // p1 frame, args double* t -> 1
constexpr uint32_t KxARM_TIMETOFRAME = 87022;        // p1 double* t, args int32* frame -> 1

// ---- requests (run on the worker) ----
constexpr uint32_t KxARM_REQFRAMEDONE = 87023;      // args the renderer
constexpr uint32_t KxARM_REQSTOP = 87024;           // stop playing
constexpr uint32_t KxARM_REQPLAY = 87025;           // args 0 play, 1 to end, 2 to beginning
constexpr uint32_t KxARM_REQJUMP = 87026;           // drive the current time when not playing
constexpr uint32_t KxARM_REQADVANCE = 87027;        // one notified step -> animator
constexpr uint32_t KxARM_REQADDRENDERER = 87028;    // args registration
constexpr uint32_t KxARM_REQREMOVERENDERER = 87029; // args the renderer
constexpr uint32_t KxARM_REQRENDERFRAME = 87030;    // render the current frame while playing
constexpr uint32_t KxARM_REQSTEPFRAMES = 87031;     // args frame delta -> 1
constexpr uint32_t KxARM_REQREWIND = 87032;         // -> 1, 0 without a primitive layer
constexpr uint32_t KxARM_REQJUMPTOEND = 87033;      // -> 1
constexpr uint32_t KxARM_REQPACE = 87034;           // real-time pacing

// ---- attributes (doubles by pointer; integers and objects by value) ----
constexpr uint32_t KxARA_PrimLayer = 87501;           // S primitive layer
constexpr uint32_t KxARA_ModifyLayer = 87502;         // S
constexpr uint32_t KxARA_MatLayer = 87503;            // S
constexpr uint32_t KxARA_Frames = 87504;              // SG int32, at least 2
constexpr uint32_t KxARA_CurrentFrame = 87505;        // SG int32
constexpr uint32_t KxARA_FrameStep = 87506;           // G double*
constexpr uint32_t KxARA_CurrentTime = 87507;         // SG double* in [0, 1]
constexpr uint32_t KxARA_Renderer = 87508;            // registration: the renderer
constexpr uint32_t KxARA_RenderMth = 87509;           // registration: render a frame
constexpr uint32_t KxARA_PlayBeginMth = 87510;        // registration: p1 S, p2 H, args F
constexpr uint32_t KxARA_PlayEndMth = 87511;          // registration
constexpr uint32_t KxARA_FrameMth = 87512;            // registration: args frame
constexpr uint32_t KxARA_FrameEndMth = 87513;         // registration
constexpr uint32_t KxARA_FieldRendering = 87514;      // SG boolean
constexpr uint32_t KxARA_MotionBlur = 87515;          // SG boolean
constexpr uint32_t KxARA_MotionSamples = 87516;       // SG int32, at least 2
constexpr uint32_t KxARA_CurrentField = 87517;        // SG int32
constexpr uint32_t KxARA_CurrentSample = 87518;       // SG int32
constexpr uint32_t KxARA_FieldMth = 87519;            // registration: args field
constexpr uint32_t KxARA_FieldEndMth = 87520;         // registration
constexpr uint32_t KxARA_SampleMth = 87521;           // registration: args sample
constexpr uint32_t KxARA_SampleBeginMth = 87522;      // registration
constexpr uint32_t KxARA_FramesPerSecond = 87523;     // SG int32
constexpr uint32_t KxARA_CurrentSeconds = 87524;      // SG double*
constexpr uint32_t KxARA_PlayLoop = 87525;            // SG boolean
constexpr uint32_t KxARA_ImageEffectLayer = 87526;    // S
constexpr uint32_t KxARA_ParticleEffectLayer = 87527; // S
constexpr uint32_t KxARA_Seconds = 87528;             // SG double*
constexpr uint32_t KxARA_AddKeyTolerance = 87529;     // G double* 1 / (2N)
constexpr uint32_t KxARA_EnableSimulations = 87530;   // SG boolean
constexpr uint32_t KxARA_AnimMaterials = 87531;       // SG boolean
constexpr uint32_t KxARA_AnimImageEffects = 87532;    // SG boolean
constexpr uint32_t KxARA_AnimParticleEffects = 87533; // SG boolean
constexpr uint32_t KxARA_RewindObj = 87534;           // SG object
constexpr uint32_t KxARA_RewindMth = 87535;           // SG method id
constexpr uint32_t KxARA_RewindData = 87536;          // SG 64-bit
constexpr uint32_t KxARA_StartPlayMth = 87537;        // SG method id
constexpr uint32_t KxARA_LastFrameInSeconds = 87538;  // G double*
constexpr uint32_t KxARA_PlayRange = 87539;           // SG boolean
constexpr uint32_t KxARA_RangeFirstFrame = 87540;     // SG int32
constexpr uint32_t KxARA_RangeLastFrame = 87541;      // SG int32
constexpr uint32_t KxARA_StopObj = 87542;             // S object
constexpr uint32_t KxARA_StopMth = 87543;             // S method id
constexpr uint32_t KxARA_AnimImages = 87544;          // SG boolean
constexpr uint32_t KxARA_ImageLayer = 87545;          // S
constexpr uint32_t KxARA_DefaultFPS = 87546;          // class attribute int32, at least 1; default 25
constexpr uint32_t KxARA_FieldShiftUp = 87547;        // SG boolean
constexpr uint32_t KxARA_FieldLaceUp = 87548;         // SG boolean
constexpr uint32_t KxARA_RangeStartSeconds = 87549;   // SG double*
constexpr uint32_t KxARA_RangeEndSeconds = 87550;     // SG double*
constexpr uint32_t KxARA_AutoRewind = 87551;          // SG boolean
constexpr uint32_t KxARA_RealTime = 87552;            // SG boolean
constexpr uint32_t KxARA_AsyncExecutor = 87553;       // S object
constexpr uint32_t KxARA_FPS = 87554;                 // SG double*, at least 1
constexpr uint32_t KxARA_ExposureFactor = 87555;      // SG double* in [0.01, 1]
constexpr uint32_t KxARA_PlaybackTime = 87556;        // G int32 ms
constexpr uint32_t KxARA_PlaybackFPS = 87557;         // G double*
constexpr uint32_t KxARA_StepMth = 87558;             // registration: args int32[3] frame, field, sample
