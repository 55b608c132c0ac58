// Ids of the tag-value index (kxftco, 2602): objects found by the values of their dependency tags.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_FTCO = 2602;

constexpr uint32_t KxFTCOM_REBUILD = 2602000; // -> 1, 0 when the enumerator answers 0
constexpr uint32_t KxFTCOM_FIND =
    2602001; // p1 tag (unused), p2 value, args object to pass over -> object or 0
constexpr uint32_t KxFTCOM_VALUECHANGED = 2602002; // p1 tag (unused), p2 old value, args new value -> 0
constexpr uint32_t KxFTCOM_ADDOBJECT = 2602003;    // args object -> 1, 0 when the table cannot grow
constexpr uint32_t KxFTCOM_INVALIDATE = 2602004;   // -> 1

constexpr uint32_t KxFTCOA_TagIds = 2602500;     // C/S uint32_t* ended by 0 (at most 100 copied); G uint32_t*
constexpr uint32_t KxFTCOA_Enumerator = 2602501; // C/S/G object asked to add its objects on a rebuild
constexpr uint32_t KxFTCOA_EnumMethod = 2602502; // C/S/G message sent to it, args the index
