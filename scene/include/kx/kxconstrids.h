// Ids of the constructor base class (kxconstructor, 1810): levels that deform other objects.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_CONSTRUCTOR = 1810;
constexpr int32_t KxCONSTRUCTOR_VERSION = 2;

constexpr uint32_t KxCONSTRUCTORM_TRANSFORMATTR = 1810000; // p1 target -> 1 when valid and enabled
constexpr uint32_t KxCONSTRUCTORM_RECONSTRUCT = 1810001;   // -> 0 in the base
constexpr uint32_t KxCONSTRUCTORM_ENUMTARGETATTRIBUTE =
    1810002;                                               // p1 receiver, p2 method, args attribute -> 1/0
constexpr uint32_t KxCONSTRUCTORM_DORECONSTRUCT = 1810003; // subclasses
constexpr uint32_t KxCONSTRUCTORM_DEFORMTARGETPOINTS = 1810004; // p1 receiver, p2 method -> 1/0
constexpr uint32_t KxCONSTRUCTORM_PREPARE = 1810005;            // p1, p2 passed on, args tags -> 1/0
constexpr uint32_t KxCONSTRUCTORM_RELEASE = 1810006;            // subclasses
constexpr uint32_t KxCONSTRUCTORM_ENUMTARGETPNUVWS = 1810007; // p1 receiver, p2 method, args passed on -> 1/0
constexpr uint32_t KxCONSTRUCTORM_ENUMTARGETOBJECTS =
    1810008;                                                  // p1 receiver, p2 method, args passed on -> 1/0
constexpr uint32_t KxCONSTRUCTORM_NEWCHOR = 1810009;          // args target -> its answer, 0 not valid
constexpr uint32_t KxCONSTRUCTORM_DELCHOR = 1810010;          // args target -> 1
constexpr uint32_t KxCONSTRUCTORM_ENUMTARGETPOINTS = 1810011; // p1 receiver, p2 method -> 1/0
constexpr uint32_t KxCONSTRUCTORM_BIND = 1810012;             // p1 recursive, p2 force, args target -> 1/0
constexpr uint32_t KxCONSTRUCTORM_BINDSIBLINGS = 1810013;     // -> 1/0
constexpr uint32_t KxCONSTRUCTORM_UNBINDSIBLINGS = 1810014;   // -> 1/0
constexpr uint32_t KxCONSTRUCTORM_BEGIN = 1810015;            // -> the enabled bit
constexpr uint32_t KxCONSTRUCTORM_END = 1810016;              // -> 1
constexpr uint32_t KxCONSTRUCTORM_BINDOBJ = 1810017;          // args target
constexpr uint32_t KxCONSTRUCTORM_UNBINDOBJ = 1810018;        // args target
constexpr uint32_t KxCONSTRUCTORM_TRANSLATE = 1810019;        // subclasses
constexpr uint32_t KxCONSTRUCTORM_VALIDTARGET = 1810020;      // p1 attribute, args candidate -> 1/0
constexpr uint32_t KxCONSTRUCTORM_UNBIND = 1810021;           // p1 recursive, args target -> 1/0

constexpr uint32_t KxCONSTRUCTORA_Enabled = 1810500;      // C/S/G bool
constexpr uint32_t KxCONSTRUCTORA_ChorMth = 1810501;      // PREPARE: method sent per target
constexpr uint32_t KxCONSTRUCTORA_ChorObj = 1810502;      // PREPARE: its receiver
constexpr uint32_t KxCONSTRUCTORA_Recursive = 1810503;    // PREPARE: into levels (1)
constexpr uint32_t KxCONSTRUCTORA_SiblingsOnly = 1810504; // PREPARE: the parent's children only (0)
constexpr uint32_t KxCONSTRUCTORA_Target = 1810505;       // C/S/G bool: may be a target itself
constexpr uint32_t KxCONSTRUCTORA_Force = 1810506;        // PREPARE: no target test (0)
constexpr uint32_t KxCONSTRUCTORA_Animator = 1810507;     // C/S/G bool

constexpr uint32_t KxCONSTRUCTORF_INSIDE = 0x1;
constexpr uint32_t KxCONSTRUCTORF_ENABLED = 0x2;
constexpr uint32_t KxCONSTRUCTORF_TARGET = 0x4;
constexpr uint32_t KxCONSTRUCTORF_ANIMATOR = 0x8;
