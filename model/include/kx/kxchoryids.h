// Ids of the choreography class (kxchory, 297). Numbers are fixed forever; never reuse a retired one.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_CHOREOGRAPHY = 297;
constexpr int32_t KxCHORY_VERSION = 15; // stored-format version

// ---- methods (index arguments are 32-bit; negative means current where stated) ----
constexpr uint32_t KxCHRYM_NEWCHOREOGRAPHY =
    297000; // p1 kind, p2 index (<0 current+1), args name or 0 -> 1/0
constexpr uint32_t KxCHRYM_SETBEGINEND =
    297001; // p1 index, p2 double* begin or 0, args double* end or 0 -> 1/0
constexpr uint32_t KxCHRYM_GETBEGINEND =
    297002;                                   // p1 index, p2 double* begin or 0, args double* end or 0 -> 1/0
constexpr uint32_t KxCHRYM_EVALTIME = 297003; // p1 index, p2 double* time, args double* result -> 1/0
constexpr uint32_t KxCHRYM_GETCURVE = 297004; // -> 0 (keyframer)
constexpr uint32_t KxCHRYM_SETFREQUENCY = 297005; // p1 index, args double* -> 1/0
constexpr uint32_t KxCHRYM_GETFREQUENCY = 297006; // p1 index, args double* -> 1/0
constexpr uint32_t KxCHRYM_SETACTIVE = 297007;    // p1 index, args on/off -> 1/0
constexpr uint32_t KxCHRYM_GETACTIVE = 297008;    // args index -> 1/0; 1 out of range
constexpr uint32_t KxCHRYM_GETWEIGHT = 297009;    // p1 index, args double* -> 1; out of range writes 1.0, 0
constexpr uint32_t KxCHRYM_SETWEIGHT = 297010;    // p1 index, args double* -> 1/0
constexpr uint32_t KxCHRYM_GETPERIODIC = 297011;  // args index -> 4 or 0
constexpr uint32_t KxCHRYM_SETPERIODIC = 297012;  // p1 index, args on/off -> 1/0
constexpr uint32_t KxCHRYM_GETPHASE = 297013;     // p1 index, args double* -> 1; out of range writes 0.0, 0
constexpr uint32_t KxCHRYM_SETPHASE = 297014;     // p1 index, args double* -> 1/0
constexpr uint32_t KxCHRYM_DELCHOREOGRAPHY = 297015;      // args index -> 1/0
constexpr uint32_t KxCHRYM_NAMETOORDNUM = 297016;         // p1 name, args int32* -> 1/0
constexpr uint32_t KxCHRYM_COPYCHOREOGRAPHY = 297017;     // p1 source (<0 current+1), args destination -> 1/0
constexpr uint32_t KxCHRYM_RENAME = 297018;               // p1 index, args name -> 1/0
constexpr uint32_t KxCHRYM_EXCHANGECHOREOGRAPHY = 297019; // p1 index in other, args other list -> 1/0
constexpr uint32_t KxCHRYM_REPLACECHOREOGRAPHY =
    297020; // p1 index, p2 other list, args index in other -> 1/0
constexpr uint32_t KxCHRYM_TRANSFORMTIMELINE =
    297021;                                       // p1 index, p2 double* offset, args double* scale -> 1/0
constexpr uint32_t KxCHRYM_GETOPEN = 297022;      // args index -> 1/0
constexpr uint32_t KxCHRYM_SETOPEN = 297023;      // p1 index, args on/off -> 1/0
constexpr uint32_t KxCHRYM_SETOPENALL = 297024;   // args on/off -> 1
constexpr uint32_t KxCHRYM_GETSHOWCURVE = 297025; // args index -> 1/0
constexpr uint32_t KxCHRYM_SETSHOWCURVE = 297026; // p1 index, args on/off -> 1/0
constexpr uint32_t KxCHRYM_SETSHOWALLCURVES = 297027;         // args on/off -> 1
constexpr uint32_t KxCHRYM_GETCURVEACTIVE = 297028;           // args index -> 1/0
constexpr uint32_t KxCHRYM_SETCURVEACTIVE = 297029;           // p1 index, args on/off -> 1/0
constexpr uint32_t KxCHRYM_GETSHOWLARGECURVE = 297030;        // args index -> 1/0
constexpr uint32_t KxCHRYM_SETSHOWLARGECURVE = 297031;        // p1 index, args on/off -> 1/0
constexpr uint32_t KxCHRYM_TRANSFORMTIMELINEBYINDEX = 297032; // superclass (keyframer)
constexpr uint32_t KxCHRYM_MAPGLOBALTOLOCAL =
    297033; // p1 index (<0 current), p2 duration flag, args double* -> 1/0
constexpr uint32_t KxCHRYM_MAPLOCALTOGLOBAL = 297034; // as MAPGLOBALTOLOCAL
constexpr uint32_t KxCHRYM_GETCLID = 297035;          // args index (<0 current) -> kind or 0
constexpr uint32_t KxCHRYM_SETCLID = 297036;          // p1 index (<0 current), args kind -> 1/0
constexpr uint32_t KxCHRYM_GETTIMEKEYS = 297037;      // -> 0 (keyframer)
constexpr uint32_t KxCHRYM_UNSELECTALL = 297038;      // superclass (keyframer)
constexpr uint32_t KxCHRYM_SELECTKNOT = 297039;       // superclass (keyframer)
constexpr uint32_t KxCHRYM_MOVE = 297040;             // p1 from, args to -> 1/0
constexpr uint32_t KxCHRYM_GETHIDDEN = 297041;        // args index -> 1/0; 1 out of range
constexpr uint32_t KxCHRYM_SETHIDDEN = 297042;        // p1 index, args on/off -> 1/0
constexpr uint32_t KxCHRYM_UP = 297043;               // -> 1, 0 at the first entry
constexpr uint32_t KxCHRYM_DOWN = 297044;             // -> 1, 0 at the last entry
constexpr uint32_t KxCHRYM_GETCHORNAME = 297045;      // args index (<0 current) -> name or 0
constexpr uint32_t KxCHRYM_BEGINANIM = 297046;        // superclass (keyframer)
constexpr uint32_t KxCHRYM_ENDANIM = 297047;          // superclass (keyframer)
constexpr uint32_t KxCHRYM_GETCHOROBJECT = 297048;    // superclass (keyframer)
constexpr uint32_t KxCHRYM_SETCHOROBJECT = 297049;    // superclass (keyframer)
constexpr uint32_t KxCHRYM_CHORBEGIN =
    297050;                                  // p1 index, p2, args: kind's class message 2311028 -> its answer
constexpr uint32_t KxCHRYM_CHOREND = 297051; // p1 index, p2, args: kind's class message 2311029 -> its answer
constexpr uint32_t KxCHRYM_SETPARENTSENSITIVE = 297052; // p1 index, args on/off -> 1/0
constexpr uint32_t KxCHRYM_GETPARENTSENSITIVE = 297053; // args index -> 128 or 0

// ---- attributes ----
constexpr uint32_t KxCHRYA_Active = 297500;       // set/get int32: current index
constexpr uint32_t KxCHRYA_Names = 297501;        // get char**
constexpr uint32_t KxCHRYA_Count = 297502;        // get int32
constexpr uint32_t KxCHRYA_SeparateKeys = 297503; // keyframer key messages
constexpr uint32_t KxCHRYA_Keys = 297504;         // keyframer key messages
constexpr uint32_t KxCHRYA_Parent = 297505;       // create/set object: the owning object
constexpr uint32_t KxCHRYA_KeyIndex = 297506;     // keyframer key messages

// ---- entry flags ----
constexpr int32_t KxCHRYF_OPEN = 0x1;
constexpr int32_t KxCHRYF_ACTIVE = 0x2;
constexpr int32_t KxCHRYF_PERIODIC = 0x4;
constexpr int32_t KxCHRYF_SHOWCURVE = 0x8;
constexpr int32_t KxCHRYF_CURVEACTIVE = 0x10;
constexpr int32_t KxCHRYF_SHOWLARGECURVE = 0x20;
constexpr int32_t KxCHRYF_HIDDEN = 0x40;
constexpr int32_t KxCHRYF_PARENTSENSITIVE = 0x80;
