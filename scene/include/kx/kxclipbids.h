// Ids of the clipboard (kxclipb, 64): objects cut or copied out of a scene, still resolvable.
// Numbers are fixed forever: a method of class C is C*1000+n, an attribute C*1000+500+n.
#pragma once

#include <cstdint>

constexpr uint32_t KxCLID_CLIPBOARD = 64;

constexpr uint32_t KxCLPBM_INSERT = 64000;       // args object -> clipboard
constexpr uint32_t KxCLPBM_REMOVE = 64001;       // args object -> clipboard
constexpr uint32_t KxCLPBM_CLEAR = 64002;        // -> clipboard
constexpr uint32_t KxCLPBM_ENUM = 64003;         // args KxClipboardWalk* -> the walk's answer
constexpr uint32_t KxCLBPM_FINDTAGCLOSE = 64004; // p1 tag, p2 value, args asking object -> object or 0
constexpr uint32_t KxCLBPM_INVTAGCLOSE = 64005;  // p1 tag, p2 old value, args new value -> index answer
constexpr uint32_t KxCLBPM_UPDATEFTCO = 64006;   // args the index -> 1, 0 when an object was not added

// Typed tags a held object keeps its own lookup in.
constexpr uint32_t KxCLPBA_SavedFinder = 0x4100fd21;  // 'A' the finder object before insertion
constexpr uint32_t KxCLPBA_SavedFindMth = 0x4900fd22; // 'I' its find method
constexpr uint32_t KxCLPBA_SavedInvMth = 0x4900fd23;  // 'I' its value-change method
