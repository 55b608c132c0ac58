// Ids of the level class (kxlevel, 143), the inner node of the scene tree.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_LEVEL = 143;
constexpr int32_t KxLEVEL_VERSION = 4;

constexpr uint32_t KxLEVM_ADDTAIL = 143000;                 // p1 quiet, args child -> 1
constexpr uint32_t KxLEVM_ADDHEAD = 143001;                 // p1 quiet, args child -> 1
constexpr uint32_t KxLEVM_REMOVE = 143002;                  // p1 quiet, args child -> 1
constexpr uint32_t KxLEVM_ENUMCHILDREN = 143003;            // p1 hook or 0, p2 data, args tags -> 1/0
constexpr uint32_t KxLEVM_GETSUBBYORDNUM = 143004;          // args ordinal -> child or 0
constexpr uint32_t KxLEVCM_REGISTERSIMULATIONFUNC = 143005; // class msg; p1 attribute, p2 type, args tags
constexpr uint32_t KxLEVM_INSERT = 143006;                  // p1 quiet, p2 predecessor or 0, args child -> 1
constexpr uint32_t KxLEVCM_SETPARENT = 143007;      // class msg; p1 old, p2 new parent, args object -> 1
constexpr uint32_t KxLEVM_HIDECHILDREN = 143011;    // args on/off -> level
constexpr uint32_t KxLEVM_CHILDRENHIDDEN = 143012;  // -> 0/1
constexpr uint32_t KxLEVM_CLEAR = 143014;           // -> 0
constexpr uint32_t KxLEVM_FINDCHILDBYNAME = 143015; // args name -> child or 0

constexpr uint32_t KxLEVA_Sub = 143500; // G KxList*
constexpr uint32_t KxLEVA_Boolean =
    143501; // S/G int8: 0 union, 1 intersection, 2 boundary solid, 3 map average
constexpr uint32_t KxLEVA_HasRenderGeometry = 143503; // G 0
constexpr uint32_t KxLEVA_Simulation = 143504;        // S/G bool
constexpr uint32_t KxLEVA_SimInitFunc = 143505;
constexpr uint32_t KxLEVA_SimStepFunc = 143506;
constexpr uint32_t KxLEVA_SimEndFunc = 143507;
constexpr uint32_t KxLEVA_SubCount = 143508;  // G int32
constexpr uint32_t KxLEVA_Children = 143509;  // indexed G object
constexpr uint32_t KxLEVA_NoAndWire = 143510; // S/G bool
constexpr uint32_t KxLEVA_AutoCurrent = 143511; // G int32: 1 when the level has no geometry of its own
constexpr uint32_t KxLEVA_Open = 143512;
constexpr uint32_t KxLEVM_ENUMTARGETS = 143008;     // p1 receiver, p2 method, args passed on -> 1
constexpr uint32_t KxLEVM_DEFERREDUPDATE = 143009;  // idle time, mapping level -> 1
constexpr uint32_t KxLEVM_SIBLINGCHANGED = 143010;  // idle time; args sibling -> 1
constexpr uint32_t KxLEVM_DROPTOLEVEL = 143013;     // args child -> new level or 0
constexpr uint32_t KxLEVA_KeptChildren = 0x410230A0; // 'A' 143520: children of classes not installed, kept as read
