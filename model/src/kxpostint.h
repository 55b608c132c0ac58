// Helpers shared by the post-effect model classes (kxpostef, kxpostim, kxpostpm and their subclasses).
#pragma once

#include <cstdint>

#include "kx/kxoops.h"

constexpr int32_t kxPostTextSize = 256;

inline int64_t kxPostPtr(const void* p) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(p));
}

inline void* kxPostFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0))
                : nullptr;
}

// Creates the object through the superclass with {KxRA_Name = text + counter, then the caller's tags}
// (a name among the caller's tags wins); the counter advances on every attempt.
void* kxPostCreateNamed(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxTagItem* tags, const char* text,
                        const char* fallback, int32_t* counter);
// Sends KxFRM_BEGINLIBOBJECT to the engine with p1 = the render class, p2 = the base class and
// {KxRA_Name = name, then tags}; the engine's answer.
int64_t kxPostBeginLibObject(void* engine, int64_t renderClass, int32_t base, const char* name,
                             KxTagItem* tags);
// RENDERBEGIN of the two families: name and base class read by KxGetAttrs on the object, base 0 becomes
// the family's default.
int64_t kxPostFamilyBegin(void* obj, int64_t p1, int64_t p2, KxMsgArgs args, int32_t defaultBase);
// Sends KxFRM_ENDLIBOBJECT to the engine with the base class in the argument slot; 0 without an engine.
int64_t kxPostRenderEnd(void* engine, int32_t base);
