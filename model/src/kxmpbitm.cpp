// kxmpbitm: base of the nodes that read an image file; numbered sequences, animation files, the image
// object and the binding object that ties the picture's channels to the node's render channel.
#include <cstdio>
#include <cstring>

#include "kx/kxdtypeids.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxfilerids.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxshadeids.h"
#include "kx/kxsys.h"
#include "kx/kxttagids.h"
#include "kxmpstmt.h"

namespace {
struct MPBitmapData {
    int32_t baseIndex;
    int32_t flags;
    int32_t numFrames;
    int32_t formatType;
    int32_t formatDigits;
    char format[256];
    int32_t textureAnimation;
    int32_t animationType; // 0 none opened, 1 animation file, 2 still image
    void* image;           // referenced
    void* binding;         // referenced
    char imageName[256];
    char realName[256];
    int32_t imageIndex;
    int32_t pad;
};

constexpr int32_t MPBM_REPEAT = 1;
constexpr int32_t MPBM_PINGPONG = 2;
constexpr int32_t MPBM_REVERSE = 4;
constexpr int32_t MPBM_OLDBIT = 8;
constexpr int32_t MPBM_SILENT = 16;
constexpr int32_t MPBM_ALWAYS = 32;

struct MPBitmapDescrNode {
    KxNode node;
    const KxTagDescr* table;
};

const KxTagDescr mpbitmDescr[] = {{"FileName", KxMPBMA_ImageName, 12, 0, 0, 0, 0, 0, 0},
                                  {"BaseIndex", KxMPBMA_BaseIndex, 1, 2, 0, 0, 0, 0, 0},
                                  {"Repeat", KxMPBMA_TileAnimation, 17, 2, 0, 0, 0, 0, 0},
                                  {"PingPong", KxMPBMA_FlipAnimation, 17, 2, 0, 0, 0, 0, 0},
                                  {"Reverse", KxMPBMA_ReverseAnimation, 17, 2, 0, 0, 0, 0, 0},
                                  {"CurrentFrame", KxMPBMA_ImageIndex, 1, 2, 0, 0, 0, 0, 0},
                                  {"TextureAnimation", KxMPBMA_TextureAnimation, 1, 2, 0, 0, 0, 0, 0},
                                  {}};

enum { MPBITM_BitmapName, MPBITM_TextCount };
const char* const mpbitmDefaultTexts[MPBITM_TextCount] = {"Bitmap"};
KxStringEntry mpbitmTexts[MPBITM_TextCount] = {{"BitmapName", const_cast<char*>("Bitmap"), 0}};
KxApp* mpbitmApp = nullptr;
KxMpClassIcon mpbitmIcon = {"kxcode/clmpbitm", nullptr, {}};

inline MPBitmapData* mpbitmDataOf(KxClass* cl, void* obj) {
    return static_cast<MPBitmapData*>(KxInstData(cl, obj));
}

void mpbitmCopyText(char* dst, const char* src) {
    snprintf(dst, 256, "%s", src ? src : "");
}

void mpbitmUnref(void** o) {
    if (*o) KxSendMsgA3(*o, KxRM_UNREF, 0, 0, nullptr);
    *o = nullptr;
}

void mpbitmSuperChanged(KxClass* cl, void* obj, uint32_t tag, int64_t value) {
    KxTagItem notice[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxInheritA3(cl, obj, KxMM_CHANGED, tag, value, notice);
}

// ---- names ----

// Splits a name into prefix length, digit run length and extension start.
struct NameParts {
    size_t prefix;
    size_t digits;
    size_t ext; // index of the extension's "." or the name's length
};

NameParts mpbitmSplit(const char* name) {
    size_t len = strlen(name);
    const char* dot = strrchr(name, '.');
    const char* slash = strrchr(name, '/');
    const char* back = strrchr(name, '\\');
    size_t ext = len;
    if (dot && (!slash || dot > slash) && (!back || dot > back)) ext = size_t(dot - name);
    size_t start = ext;
    while (start > 0 && KxIsDigit(uint8_t(name[start - 1])))
        start--;
    return {start, ext - start, ext};
}

// The number in the node's pattern; a pattern other than one integer conversion gives plain decimal.
void mpbitmNumberText(const char* format, int32_t number, char* out, int32_t size) {
    if (!KxFormatFrameNumber(format, number, out, size)) snprintf(out, size_t(size), "%d", number);
}

// prefix + number + extension; false (and out empty) when it would not fit in 255 characters.
bool mpbitmCompose(const char* name, const NameParts& parts, const char* format, int32_t number, char* out) {
    char text[256];
    mpbitmNumberText(format, number, text, int32_t(sizeof text));
    size_t textLen = strlen(text), extLen = strlen(name + parts.ext);
    if (parts.prefix + textLen + extLen > 255) {
        out[0] = 0;
        return false;
    }
    memcpy(out, name, parts.prefix);
    memcpy(out + parts.prefix, text, textLen);
    memcpy(out + parts.prefix + textLen, name + parts.ext, extLen + 1);
    return true;
}

// A name too long for the field resolves to nothing, so that no other file is opened in its place.
void mpbitmResolve(MPBitmapData* d) {
    if (d->textureAnimation == 0 || d->animationType != 2) {
        mpbitmCopyText(d->realName, d->imageName);
        return;
    }
    mpbitmCompose(d->imageName, mpbitmSplit(d->imageName), d->format, d->imageIndex, d->realName);
}

bool mpbitmFileExists(const char* name) {
    char actual[256] = {0};
    int32_t error = 0;
    void* loader = KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, name, KxILA_Mode, 0,
                                  KxILA_ActualFileName, actual, KxRA_Error, &error, KxTAG_END);
    if (!loader) return false;
    KxObjectDelete(loader);
    return true;
}

void mpbitmPatternFromDigits(KxClass* cl, void* obj, MPBitmapData* d, bool creating) {
    if (d->formatDigits != 0)
        snprintf(d->format, sizeof d->format, "%%0%dd", d->formatDigits);
    else
        mpbitmCopyText(d->format, "%d");
    if (!creating) kxMpChanged(obj, KxMPBMA_Format, reinterpret_cast<intptr_t>(d->format));
    (void)cl;
}

// ---- frame index ----

int32_t mpbitmIndexFor(int32_t f, int32_t n, int32_t base, int32_t flags) {
    int64_t k;
    int64_t N = n < 1 ? 1 : n;
    if ((flags & MPBM_REPEAT) && (flags & MPBM_PINGPONG)) {
        int64_t p = 2 * N - 2 > 1 ? 2 * N - 2 : 1;
        k = f % p;
        if (k < 0) k += p;
        if (k > N - 1) k = 2 * N - 2 - k;
    } else if (flags & MPBM_REPEAT) {
        k = f % N;
        if (k < 0) k += N;
    } else {
        k = f < 0 ? 0 : (f < N - 1 ? f : N - 1);
    }
    if (flags & MPBM_REVERSE) k = N - 1 - k;
    int64_t index = k + base;
    return index > INT32_MAX ? INT32_MAX : int32_t(index);
}

void mpbitmUpdateIndex(KxClass* cl, void* obj, MPBitmapData* d) {
    int32_t before = d->imageIndex;
    if (d->textureAnimation == 0) {
        d->imageIndex = 0;
    } else if (d->textureAnimation == 1) {
        int32_t f = 0;
        KxMatPropData* base = KxMatPropOf(obj);
        if (base) f = base->currentFrame;
        d->imageIndex = mpbitmIndexFor(f, d->numFrames, d->baseIndex, d->flags);
    }
    if (d->imageIndex != before) mpbitmSuperChanged(cl, obj, KxMPBMA_ImageIndex, d->imageIndex);
}

// ---- image and binding ----

int64_t mpbitmUpdateBinding(KxClass* cl, void* obj) {
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    if (!d->image) return 0;
    void* ram = nullptr;
    KxGetAttrs(d->image, KxRIMGA_RamImage, &ram, KxTAG_END);
    if (!ram) return 0;
    if (d->binding) {
        KxSetAttrs(d->binding, KxOUTPA_OutputObject, ram, KxTAG_END);
    } else {
        void* b = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Direction, 1, KxOUTPA_OutputObject, ram,
                                 KxTAG_END);
        if (!b) return 0;
        KxSendMsgA3(b, KxRM_REF, 0, 0, nullptr);
        d->binding = b;
    }
    KxList* list = nullptr;
    KxGetAttrs(d->binding, KxOUTPA_BindingList, &list, KxTAG_END);
    if (list && KxNodeCount(list) > 0) return 1;
    int32_t channel = 0, type = 0;
    const char* name = nullptr;
    KxGetAttrs(obj, KxMATPRPA_OutputChannel, &channel, KxMATPRPA_OutputName, &name, KxMATPRPA_OutputType,
               &type, KxTAG_END);
    if (type == 0 || type == 21) {
        if (uint32_t(channel) == KxCLID_VECTORCHANNEL) channel = int32_t(KxCLID_ASCCHANNEL);
        if (uint32_t(channel) == KxCLID_FLOATCHANNEL) channel = int32_t(KxCLID_ALPHACHANNEL);
        name = nullptr;
        if (KxClassFind(uint32_t(channel))) KxGetClassAttrs(uint32_t(channel), KxRCA_Name, &name, KxTAG_END);
    }
    return KxSendMsgA3(d->binding, KxOUTPM_BINDRAYCHANNEL, channel, 0, const_cast<char*>(name ? name : ""))
               ? 1
               : 0;
}

void* mpbitmNewImage(const char* name, int32_t flags) {
    return KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, name, KxRIMGA_OpenSilently, flags & MPBM_SILENT,
                          KxTAG_END);
}

int64_t mpbitmOpen(KxClass* cl, void* obj, MPBitmapData* d) {
    mpbitmUnref(&d->image);
    if (d->binding) KxSetAttrs(d->binding, KxOUTPA_OutputObject, nullptr, KxTAG_END);
    if (d->imageName[0] && d->realName[0]) {
        void* image = mpbitmNewImage(d->realName, d->flags);
        if (image) {
            KxSendMsgA3(image, KxRM_REF, 0, 0, nullptr);
            d->image = image;
            KxSendMsgA3(obj, KxMPBMM_UPDATEBINDING, 0, 0, nullptr);
            uint32_t trueClass = 0;
            KxGetAttrs(image, KxRIMGA_TrueClass, &trueClass, KxTAG_END);
            d->animationType = trueClass && KxClassIdIsOfKind(trueClass, KxCLID_DTANIM) ? 1 : 2;
        } else {
            d->animationType = 0;
        }
    }
    mpbitmSuperChanged(cl, obj, KxMPBMA_Image, reinterpret_cast<intptr_t>(d->image));
    return d->image ? 1 : 0;
}

int64_t mpbitmEnsureOpen(void* obj, MPBitmapData* d) {
    if (d->imageName[0]) {
        mpbitmResolve(d);
        mpbitmUnref(&d->image);
        d->image = d->realName[0] ? mpbitmNewImage(d->realName, d->flags) : nullptr;
        if (!d->image) return 0;
    }
    if (d->image) {
        KxSendMsgA3(d->image, KxRM_REF, 0, 0, nullptr);
        KxSendMsgA3(obj, KxMPBMM_UPDATEBINDING, 0, 0, nullptr);
    } else if (d->binding) {
        KxSetAttrs(d->binding, KxOUTPA_OutputObject, nullptr, KxTAG_END);
    }
    return 1;
}

bool mpbitmUpToDate(void* image) {
    return KxSendMsgA3(image, KxRIMGM_ISUPTODATE, 0, 0, nullptr) != 0;
}

// ---- attributes ----

void mpbitmAnimated(void* obj, uint32_t tag, int32_t type, bool creating, int64_t value) {
    (void)creating;
    (void)value;
    KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, tag, KxTTA_AniTagType, type, KxTAG_END);
}

void mpbitmAnimatedDone(void* obj, uint32_t tag, bool creating, int64_t value) {
    KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(tag));
    if (!creating) kxMpChanged(obj, tag, value);
}

void mpbitmSetFlag(MPBitmapData* d, int32_t bit, int64_t on) {
    d->flags = on ? (d->flags | bit) : (d->flags & ~bit);
}

int64_t mpbitmSetTags(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    int64_t result = 0;
    bool nameChanged = false, indexDirty = false, formatChanged = false;
    int32_t indexBefore = d->imageIndex;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int64_t v = item->value;
        switch (item->tag) {
        case KxMATPRPA_CurrentFrame:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            indexDirty = true;
            break;
        case KxMATPRPA_Parent:
            if (creating) break;
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            if (!v) return 0;
            break;
        case KxMPBMA_BaseIndex:
        case KxMPBMA_NumFrames:
        case KxMPBMA_TextureAnimation:
            mpbitmAnimated(obj, item->tag, 1, creating, v);
            if (item->tag == KxMPBMA_BaseIndex) d->baseIndex = int32_t(v) < 0 ? 0 : int32_t(v);
            if (item->tag == KxMPBMA_NumFrames) d->numFrames = int32_t(v) < 1 ? 1 : int32_t(v);
            if (item->tag == KxMPBMA_TextureAnimation) d->textureAnimation = int32_t(v);
            mpbitmAnimatedDone(obj, item->tag, creating, v);
            indexDirty = true;
            break;
        case KxMPBMA_TileAnimation:
        case KxMPBMA_FlipAnimation:
        case KxMPBMA_ReverseAnimation: {
            int32_t bit = item->tag == KxMPBMA_TileAnimation   ? MPBM_REPEAT
                          : item->tag == KxMPBMA_FlipAnimation ? MPBM_PINGPONG
                                                               : MPBM_REVERSE;
            mpbitmAnimated(obj, item->tag, 17, creating, v);
            mpbitmSetFlag(d, bit, v);
            mpbitmAnimatedDone(obj, item->tag, creating, v);
            indexDirty = true;
            break;
        }
        case KxMPBMA_Image:
        case KxMPBMA_RealName:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
            break;
        case KxMPBMA_FormatType:
            d->formatType = int32_t(v);
            if (d->formatType == 0) mpbitmPatternFromDigits(cl, obj, d, creating);
            if (!creating) kxMpChanged(obj, item->tag, v);
            formatChanged = true;
            break;
        case KxMPBMA_FormatDigits:
            d->formatDigits = int32_t(v) < 1 ? 1 : (int32_t(v) > 10 ? 10 : int32_t(v));
            if (d->formatType == 0) mpbitmPatternFromDigits(cl, obj, d, creating);
            if (!creating) kxMpChanged(obj, item->tag, v);
            formatChanged = true;
            break;
        case KxMPBMA_Format:
            mpbitmCopyText(d->format, reinterpret_cast<const char*>(v));
            if (!creating) kxMpChanged(obj, item->tag, v);
            formatChanged = true;
            break;
        case KxMPBMA_AnimationType: break;
        case KxMPBMA_BindingObject:
            if (!creating) kxMpChanged(obj, item->tag, v);
            break;
        case KxMPBMA_ImageName: {
            const char* name = reinterpret_cast<const char*>(v);
            if (!name) name = "";
            if (d->image && strncmp(name, d->imageName, 255) == 0 && mpbitmUpToDate(d->image)) break;
            mpbitmCopyText(d->imageName, name);
            mpbitmCopyText(d->realName, name);
            d->animationType = 0;
            nameChanged = true;
            if (!creating) kxMpChanged(obj, item->tag, v);
            break;
        }
        case KxMPBMA_ImageIndex:
            if (d->textureAnimation == 2) {
                mpbitmAnimated(obj, item->tag, 1, creating, v);
                d->imageIndex = int32_t(v);
                KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, kxMpWord(item->tag));
            }
            if (!creating) kxMpChanged(obj, item->tag, v);
            break;
        case KxMPBMA_OpenSilently:
            mpbitmSetFlag(d, MPBM_SILENT, v);
            if (!creating) kxMpChanged(obj, item->tag, v);
            break;
        case KxMPBMA_RenderAlways:
            mpbitmSetFlag(d, MPBM_ALWAYS, v);
            if (!creating) kxMpChanged(obj, item->tag, v);
            break;
        default:
            if (!creating && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    if (nameChanged) {
        int32_t kept = d->flags;
        d->flags |= MPBM_SILENT;
        mpbitmOpen(cl, obj, d);
        if (!d->image) {
            d->animationType = 2;
            mpbitmUpdateIndex(cl, obj, d);
            mpbitmResolve(d);
            mpbitmOpen(cl, obj, d);
            if (!d->image) d->animationType = 0;
        }
        d->flags = kept;
        mpbitmUpdateIndex(cl, obj, d);
    } else {
        if (indexDirty) mpbitmUpdateIndex(cl, obj, d);
        if (!formatChanged && d->imageIndex == indexBefore) return result;
    }
    char before[256];
    if (d->image) mpbitmCopyText(before, d->realName);
    mpbitmResolve(d);
    if (d->image && strcmp(before, d->realName) == 0) return result;
    mpbitmOpen(cl, obj, d);
    return result;
}

int64_t mpbitmGet(KxClass* cl, void* obj, KxMsgArgs args) {
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        auto* i = static_cast<int32_t*>(a);
        switch (a ? item->tag : KxTAG_END) {
        case KxMPBMA_BaseIndex: *i = d->baseIndex; break;
        case KxMPBMA_NumFrames: *i = d->numFrames; break;
        case KxMPBMA_FormatType: *i = d->formatType; break;
        case KxMPBMA_FormatDigits: *i = d->formatDigits; break;
        case KxMPBMA_TextureAnimation: *i = d->textureAnimation; break;
        case KxMPBMA_AnimationType: *i = d->animationType; break;
        case KxMPBMA_ImageIndex: *i = d->imageIndex; break;
        case KxMPBMA_TileAnimation: *i = (d->flags & MPBM_REPEAT) ? 1 : 0; break;
        case KxMPBMA_FlipAnimation: *i = (d->flags & MPBM_PINGPONG) ? 1 : 0; break;
        case KxMPBMA_ReverseAnimation: *i = (d->flags & MPBM_REVERSE) ? 1 : 0; break;
        case KxMPBMA_OpenSilently: *i = (d->flags & MPBM_SILENT) ? 1 : 0; break;
        case KxMPBMA_RenderAlways: *i = (d->flags & MPBM_ALWAYS) ? 1 : 0; break;
        case KxMPBMA_Image: *static_cast<void**>(a) = d->image; break;
        case KxMPBMA_BindingObject: *static_cast<void**>(a) = d->binding; break;
        case KxMPBMA_Format: *static_cast<const char**>(a) = d->format; break;
        case KxMPBMA_ImageName: *static_cast<const char**>(a) = d->imageName; break;
        case KxMPBMA_RealName:
            mpbitmResolve(d);
            *static_cast<const char**>(a) = d->realName;
            break;
        case KxRA_Icon: *static_cast<void**>(a) = kxMpIconGet(&mpbitmIcon); break;
        case KxMATPRPA_Name: *static_cast<const char**>(a) = mpbitmTexts[MPBITM_BitmapName].text; break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

// ---- life ----

int64_t mpbitmCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    MPBitmapData* d = mpbitmDataOf(cl, created);
    d->flags = MPBM_REPEAT;
    d->numFrames = 1;
    d->formatDigits = 2;
    mpbitmCopyText(d->format, "%d");
    d->animationType = 0;
    mpbitmSetTags(cl, created, args, true);
    return reinterpret_cast<intptr_t>(created);
}

int64_t mpbitmDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    mpbitmUnref(&d->image);
    mpbitmUnref(&d->binding);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t mpbitmCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    MPBitmapData* s = mpbitmDataOf(cl, obj);
    MPBitmapData* d = mpbitmDataOf(cl, copy);
    *d = *s;
    d->image = nullptr;
    d->binding = nullptr;
    if (s->image) {
        mpbitmResolve(d);
        void* image = d->realName[0] ? mpbitmNewImage(d->realName, d->flags) : nullptr;
        if (image) {
            KxSendMsgA3(image, KxRM_REF, 0, 0, nullptr);
            d->image = image;
        }
    }
    if (s->binding) {
        void* b = reinterpret_cast<void*>(KxSendMsgA3(s->binding, KxRM_COPY, 0, 0, nullptr));
        if (b) {
            KxSendMsgA3(b, KxRM_REF, 0, 0, nullptr);
            d->binding = b;
            if (d->image) {
                void* ram = nullptr;
                KxGetAttrs(d->image, KxRIMGA_RamImage, &ram, KxTAG_END);
                KxSetAttrs(b, KxOUTPA_OutputObject, ram, KxTAG_END);
            }
        }
    }
    return reinterpret_cast<intptr_t>(copy);
}

// ---- file record ----

int64_t mpbitmWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    bool ok = kxMpWriteStr(f, d->imageName) && kxMpWriteLong(f, d->baseIndex) && kxMpWriteLong(f, d->flags) &&
              kxMpWriteLong(f, d->numFrames) && kxMpWriteLong(f, d->formatType) &&
              kxMpWriteLong(f, d->formatDigits) && kxMpWriteStr(f, d->format) &&
              kxMpWriteLong(f, d->textureAnimation) && kxMpWriteWord(f, d->binding ? 1 : 0);
    if (!ok) return 0;
    if (d->binding) KxSendMsgA3(d->binding, KxRM_WRITE, 0, 0, args);
    return 1;
}

// A binding record that does not load fails the read: what follows it cannot be found.
int64_t mpbitmRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = kxMpFileOf(args);
    if (!f) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_MPBITMAP), static_cast<KxTagItem*>(args));
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    int16_t word = 0;
    if (!kxMpReadStr(f, d->imageName, 256) || !kxMpReadLong(f, &d->baseIndex) ||
        !kxMpReadLong(f, &d->flags) || !kxMpReadLong(f, &d->numFrames) || !kxMpReadLong(f, &d->formatType) ||
        !kxMpReadLong(f, &d->formatDigits) || !kxMpReadStr(f, d->format, 256) ||
        !kxMpReadLong(f, &d->textureAnimation) || !kxMpReadWord(f, &word))
        return 0;
    mpbitmCopyText(d->realName, d->imageName);
    mpbitmUnref(&d->binding);
    if (word) {
        KxTagItem create[] = {{KxOUTPA_Direction, 0, 1}, {KxTAG_END, 0, 0}};
        KxTagItem tags[] = {{KxRA_LoadCreateTags, 0, reinterpret_cast<intptr_t>(create)},
                            {KxTAG_MORE, 0, reinterpret_cast<intptr_t>(args)},
                            {KxTAG_END, 0, 0}};
        void* b = KxObjectLoadA(nullptr, tags);
        if (!b)
            KX_FAIL("kxmpbitm", __LINE__, 0, "kxmpbitm (%u): the image's binding record cannot be read",
                    KxCLID_MPBITMAP);
        KxSendMsgA3(b, KxRM_REF, 0, 0, nullptr);
        d->binding = b;
    }
    if (version < 2) {
        int32_t old = d->textureAnimation;
        d->textureAnimation = (old == 1 || old == 2) ? ((d->flags & MPBM_OLDBIT) ? 1 : 2) : 0;
    }
    return 1;
}

// ---- description ----

int64_t mpbitmMakeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    auto* node =
        list ? static_cast<MPBitmapDescrNode*>(KxAllocMem(sizeof(MPBitmapDescrNode), KxMEMF_CLEAR)) : nullptr;
    if (node) {
        node->table = mpbitmDescr;
        KxAddTail(list, node);
    }
    return KxInheritA3(cl, obj, KxRM_MAKETAGLIST, p1, p2, args);
}

int64_t mpbitmFreeTagList(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* list = static_cast<KxList*>(args);
    if (list && list->head && list->head->succ) KxFreeMem(KxRemHead(list));
    return KxInheritA3(cl, obj, KxRM_FREETAGLIST, p1, p2, args);
}

int64_t mpbitmNameForTag(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    for (const KxTagDescr* r = mpbitmDescr; args && r->name; r++)
        if (r->tag == uint32_t(p1)) {
            strcpy(static_cast<char*>(args), r->name);
            return reinterpret_cast<intptr_t>(args);
        }
    return KxInheritA3(cl, obj, KxRM_NAMEFORTAG, p1, p2, args);
}

// ---- external files ----

int64_t mpbitmEnumFiles(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    if (!d->imageName[0]) return 1;
    mpbitmResolve(d);
    char actual[256] = {0};
    int32_t error = 0;
    void* loader = KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, d->realName, KxILA_Mode, 0,
                                  KxILA_ActualFileName, actual, KxRA_Error, &error, KxTAG_END);
    if (loader) {
        KxObjectDelete(loader);
        if (p1)
            KxSendMsgA3(reinterpret_cast<void*>(p1), uint32_t(p2), reinterpret_cast<intptr_t>(actual), 0,
                        args);
    }
    return 1;
}

int64_t mpbitmFileChanged(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    int64_t answer = KxInheritA3(cl, obj, KxUIMGM_FILEINUSE, p1, p2, args);
    if (!args) return answer;
    mpbitmResolve(d);
    return KxFileNameMatch(d->realName, static_cast<const char*>(args)) ? 1 : answer;
}

// ---- automatic index range ----

int64_t mpbitmAutoIndexRange(KxClass* cl, void* obj) {
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    if (!d->imageName[0] || d->animationType == 0) return 0;
    if (d->animationType == 1) {
        if (d->image) KxGetAttrs(d->image, KxRIMGA_TotalFrames, &d->numFrames, KxTAG_END);
        if (d->numFrames < 1) d->numFrames = 1;
        d->baseIndex = 0;
        mpbitmSuperChanged(cl, obj, KxMPBMA_NumFrames, d->numFrames);
        mpbitmSuperChanged(cl, obj, KxMPBMA_BaseIndex, 0);
        return 0;
    }
    char name[256];
    mpbitmCopyText(name, d->imageName);
    NameParts parts = mpbitmSplit(name);
    if (parts.digits == 0) return 0;
    // Values beyond nine digits do not fit the frame number; such runs are not sequences.
    if (parts.digits > 9) return 0;
    int32_t n = int32_t(parts.digits), v = 0;
    for (size_t i = 0; i < parts.digits; i++)
        v = v * 10 + (name[parts.prefix + i] - '0');
    d->formatType = 0;
    char candidate[256];
    if (n == 1 || name[parts.prefix] != '0') {
        if (mpbitmCompose(name, parts, "%d", n == 1 ? 10 : 1, candidate) && mpbitmFileExists(candidate)) {
            mpbitmCopyText(d->format, "%d");
            d->formatType = 1;
        }
    }
    if (d->formatType == 0) {
        d->formatDigits = n;
        mpbitmPatternFromDigits(cl, obj, d, false);
    }
    auto exists = [&](int64_t number) {
        return number >= 0 && number <= INT32_MAX &&
               mpbitmCompose(name, parts, d->format, int32_t(number), candidate) &&
               mpbitmFileExists(candidate);
    };
    int64_t top = v, step = 10;
    for (;;) {
        if (exists(top + step)) {
            top += step;
        } else if (step == 10) {
            step = 1;
        } else {
            break;
        }
    }
    int64_t last = top + 1;
    int64_t low = v;
    if (v != 0) {
        int64_t e = v < 10 ? v : 10;
        for (;;) {
            if (low - e >= 0 && exists(low - e)) {
                low -= e;
            } else if (e == 1) {
                break;
            } else {
                e = 1;
            }
        }
    }
    d->baseIndex = int32_t(low);
    d->numFrames = int32_t(last - low);
    mpbitmSuperChanged(cl, obj, KxMPBMA_NumFrames, d->numFrames);
    mpbitmSuperChanged(cl, obj, KxMPBMA_BaseIndex, d->baseIndex);
    mpbitmSuperChanged(cl, obj, KxMPBMA_FormatType, d->formatType);
    mpbitmSuperChanged(cl, obj, KxMPBMA_FormatDigits, d->formatDigits);
    char before[256];
    mpbitmCopyText(before, d->realName);
    mpbitmUpdateIndex(cl, obj, d);
    mpbitmResolve(d);
    if (strcmp(before, d->realName) != 0) {
        mpbitmOpen(cl, obj, d);
        return 1;
    }
    return 0;
}

// ---- render ----

int64_t mpbitmExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    bool always = (d->flags & MPBM_ALWAYS) != 0;
    if (!d->imageName[0]) return 1;
    if (d->image && !mpbitmUpToDate(d->image)) {
        mpbitmResolve(d);
        mpbitmOpen(cl, obj, d);
    }
    if ((!d->binding || !d->image) && !mpbitmEnsureOpen(obj, d) && !always) return 1;
    if ((!d->binding || !d->image) && !always) return 1;
    if (!always) {
        void* copy = reinterpret_cast<void*>(KxSendMsgA3(d->binding, KxRM_COPY, 0, 0, nullptr));
        if (copy) {
            KxSendMsgA3(copy, KxOUTPM_UPDATEBINDINGSBYIMAGE, 0, 0, nullptr);
            KxList* list = nullptr;
            KxGetAttrs(copy, KxOUTPA_BindingList, &list, KxTAG_END);
            int32_t count = list ? KxNodeCount(list) : 0;
            KxObjectDelete(copy);
            if (count == 0) return 1;
        }
    }
    return KxInheritA3(cl, obj, KxMATPRPM_EXPORT, p1, p2, args);
}

int64_t mpbitmBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    bool always = (d->flags & MPBM_ALWAYS) != 0;
    if ((!d->binding || !d->image) && !mpbitmEnsureOpen(obj, d) && !always) return 0;
    if (!d->binding && !always) return 0;
    mpbitmResolve(d);
    KxList* bindings = nullptr;
    if (d->binding) KxGetAttrs(d->binding, KxOUTPA_BindingList, &bindings, KxTAG_END);
    KxFileStatus status{};
    KxFileStatus* statusPtr = nullptr;
    if (d->image) {
        KxGetAttrs(d->image, KxRIMGA_FileStatus, &status, KxTAG_END);
        int32_t first = 0;
        memcpy(&first, &status, sizeof first);
        if (first != 0) statusPtr = &status;
    }
    KxTagItem tags[] = {{KxRMPBMA_BitmapName, 0, reinterpret_cast<intptr_t>(d->realName)},
                        {KxRMPBMA_Bindings, 0, reinterpret_cast<intptr_t>(bindings)},
                        {KxRMPBMA_Silent, 0, d->flags & MPBM_SILENT},
                        {KxRMPBMA_CurrentFrame, 0, d->animationType == 1 ? d->imageIndex : 0},
                        {KxRMPBMA_FileStatus, 0, reinterpret_cast<intptr_t>(statusPtr)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2, tags);
}

int64_t mpbitmSetOutput(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    MPBitmapData* d = mpbitmDataOf(cl, obj);
    int64_t answer = KxInheritA3(cl, obj, KxMATPRPM_SETOUTPUT, p1, p2, args);
    mpbitmUnref(&d->binding);
    KxSendMsgA3(obj, KxMPBMM_UPDATEBINDING, 0, 0, nullptr);
    mpbitmSuperChanged(cl, obj, KxMPBMA_Image, 0);
    return answer;
}

// ---- class messages ----

int64_t mpbitmClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        kxMpCloseTexts(mpbitmApp, mpbitmTexts, mpbitmDefaultTexts, MPBITM_TextCount);
        mpbitmIcon.icon = nullptr;
    }
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t mpbitmFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    kxMpIconDrop(&mpbitmIcon);
    return 1;
}

int64_t mpbitmDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpbitmCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return mpbitmClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpbitmFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (kxMpIsClassMsg(obj)) return KxInheritA3(cl, obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return mpbitmDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return mpbitmSetTags(cl, obj, args, false);
    case KxRM_GET: return mpbitmGet(cl, obj, args);
    case KxRM_READ: return mpbitmRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpbitmWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return mpbitmCopy(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST: return mpbitmMakeTagList(cl, obj, p1, p2, args);
    case KxRM_FREETAGLIST: return mpbitmFreeTagList(cl, obj, p1, p2, args);
    case KxRM_NAMEFORTAG: return mpbitmNameForTag(cl, obj, p1, p2, args);
    case KxMATPRPM_EXPORT: return mpbitmExport(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpbitmBeginExport(cl, obj, p1, p2, args);
    case KxMATPRPM_SETOUTPUT: return mpbitmSetOutput(cl, obj, p1, p2, args);
    case KxTTM_ENUMEXTERNALFILES: return mpbitmEnumFiles(cl, obj, p1, p2, args);
    case KxUIMGM_FILEINUSE: return mpbitmFileChanged(cl, obj, p1, p2, args);
    case KxMPBMM_UPDATEBINDING: return mpbitmUpdateBinding(cl, obj);
    case KxMPBMM_AUTOINDEXRANGE: return mpbitmAutoIndexRange(cl, obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxMPBitmapFrameIndex(int32_t frame, int32_t frames, int32_t base, int32_t flags) {
    return mpbitmIndexFor(frame, frames, base, flags);
}

KX_API int32_t KxRegisterMPBitmapClass(KxApp* app) {
    if (KxClassFind(KxCLID_MPBITMAP)) return 1;
    mpbitmApp = app;
    if (!KxRegisterMatpropClass(app)) return 0;
    KxAppOpenLocale(app, "kxcode", "kxmpbitm", mpbitmTexts, MPBITM_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MATPROP), KxCLID_MPBITMAP, mpbitmDispatcher,
                                int32_t(sizeof(MPBitmapData)), KxRCA_Version, 2, KxRCA_Name, "kxmpbitm",
                                KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode", KxRCA_DisplayName,
                                mpbitmTexts[MPBITM_BitmapName].text, KxRCA_Generation, 1, KxTAG_END);
    if (!cl) {
        kxMpCloseTexts(app, mpbitmTexts, mpbitmDefaultTexts, MPBITM_TextCount);
        KX_FAIL("kxmpbitm", __LINE__, 0, "kxmpbitm: cannot create class %u with superclass %u",
                KxCLID_MPBITMAP, KxCLID_MATPROP);
    }
    return 1;
}
