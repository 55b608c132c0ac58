// kxuimage: an image file the user put into the project. Holds the file name, loads the picture into the raw
// image cache on demand, and plays files with frames or numbered series back by time or animated frame.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxdtfile.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfiler.h"
#include "kx/kxfrio.h"
#include "kx/kxfrioids.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kx/kxsys.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"

namespace {
constexpr size_t uimageTextSize = 256;
constexpr uint8_t uimageRepeat = 1, uimagePingPong = 2, uimageReverse = 4;

struct KxUserImageData {
    int32_t Error;
    void* AlsoChangesObj;
    uint32_t AlsoChangesMethod;
    int32_t BaseIndex;
    int32_t NumFrames;
    uint8_t Selected;
    uint8_t AnimFlags;
    uint8_t FormatType;
    uint8_t FormatDigits;
    uint8_t TextureAnimation;
    uint8_t Type;
    double PixelAspect;
    char Format[uimageTextSize];
    void* Image;
    char BaseName[uimageTextSize];
    char ImageFile[uimageTextSize];
    char LastImageFile[uimageTextSize];
    int32_t Frame;
    int32_t TimeFrame;
    int32_t LastFrame;
    void* EnumTarget;
    uint32_t EnumMethod;
    int64_t EnumData;
    void* Sequence;
};

// Caller of a running channel listing, handed to the settings object.
struct UimageEnumRecord {
    void* object;
    uint32_t method;
    int64_t data;
};

KxStringEntry uimageTexts[] = {{"DefaultName", const_cast<char*>("Image"), 0},
                               {"ClassName", const_cast<char*>("User Image"), 0}};
KxClass* uimageClass = nullptr;
int32_t uimageCounter = 0;
void* uimageIcon = nullptr;

// The file name's flag word 0x10000 and its range 0 to 256 have no field in the kernel's descriptor.
const KxTagDescr uimageDescr[] = {
    {"FileName", KxUIMGA_ImageFile, KxTID_STRING, 0, 0, -1, 0, 0, 0},
    {"BaseIndex", KxUIMGA_BaseIndex, KxTID_INT, 0, 0, -1, 0, 0, 0},
    {"Repeat", KxUIMGA_TileAnimation, KxTID_BOOL, 0, 0, -1, 0, 0, 0},
    {"PingPong", KxUIMGA_FlipAnimation, KxTID_BOOL, 0, 0, -1, 0, 0, 0},
    {"Reverse", KxUIMGA_ReverseAnimation, KxTID_BOOL, 0, 0, -1, 0, 0, 0},
    {"Frame", KxUIMGA_Frame, KxTID_INT, 2, 0, -1, 0, 0, 0},
    {"TextureAnimation", KxUIMGA_TextureAnimation, KxTID_INT, 0, 0, -1, 0, 0, 0},
    {"PixelAspect", KxUIMGA_PixelAspect, KxTID_FLOAT, 0, 0, -1, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

struct UimageDescrNode {
    KxNode node;
    const KxTagDescr* table;
};

KxUserImageData* uimageDataOf(void* obj) {
    return static_cast<KxUserImageData*>(KxInstData(uimageClass, obj));
}

inline int64_t uimageWord(const void* p) {
    return int64_t(reinterpret_cast<intptr_t>(p));
}

void uimageCopyText(char* field, const char* text) {
    snprintf(field, uimageTextSize, "%s", text ? text : "");
}

void uimageNotify(void* obj, uint32_t tag, int64_t value) {
    KxTagItem list[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
}

// Dependants only: the change goes past this class, so AlsoChangesObj is not told.
void uimageNotifySuper(void* obj, uint32_t tag) {
    KxTagItem list[] = {{tag, 0, 0}, {KxTAG_END, 0, 0}};
    KxInheritA3(uimageClass, obj, KxMM_CHANGED, 0, 0, list);
}

void uimageRelease(void** field) {
    if (*field) KxSendMsgA3(*field, KxRM_UNREF, 0, 0, nullptr);
    *field = nullptr;
}

bool uimageClassIsAnim(uint32_t clid) {
    KxClass* anim = KxClassFind(KxCLID_DTANIM);
    for (KxClass* c = KxClassFind(clid); c && anim; c = c->super)
        if (c == anim) return true;
    return false;
}

void* uimageProbe(const char* name, char* actual = nullptr) {
    if (!name || !name[0]) return nullptr;
    return KxObjectCreate(KxCLID_IMAGELOADER, KxILA_FileName, name, KxILA_Mode, 0,
                          actual ? KxILA_ActualFileName : KxTAG_IGNORE, actual, KxTAG_END);
}

bool uimageExists(const std::string& name) {
    void* probe = uimageProbe(name.c_str());
    if (!probe) return false;
    KxObjectDelete(probe);
    return true;
}

// Base name parts: stem (without trailing digits), the digits, and the extension from the last dot.
struct UimageNameParts {
    std::string stem, digits, ext;
};

UimageNameParts uimageSplit(const char* base) {
    std::string name = base;
    size_t dot = name.rfind('.');
    size_t slash = name.find_last_of("/\\");
    UimageNameParts parts;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        parts.ext = name.substr(dot);
        name.resize(dot);
    }
    size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9')
        end--;
    parts.digits = name.substr(end);
    parts.stem = name.substr(0, end);
    return parts;
}

// Prints a frame number with a user's number format; a format that is not plain text with one integer
// conversion falls back to "%d".
std::string uimageFormatNumber(const char* format, int32_t number) {
    char text[512];
    if (KxFormatFrameNumber(format, number, text, int32_t(sizeof(text)))) return text;
    return std::to_string(number);
}

bool uimageIsSeries(const KxUserImageData* d) {
    return d->TextureAnimation != 0 && d->Type == 2;
}

// The series name pattern, or the base name when the image is no series.
std::string uimagePattern(const KxUserImageData* d) {
    if (!uimageIsSeries(d)) return d->BaseName;
    UimageNameParts parts = uimageSplit(d->BaseName);
    return parts.stem + d->Format + parts.ext;
}

void uimageMakeFileName(KxUserImageData* d) {
    if (!uimageIsSeries(d)) {
        uimageCopyText(d->ImageFile, d->BaseName);
        return;
    }
    UimageNameParts parts = uimageSplit(d->BaseName);
    uimageCopyText(d->ImageFile, (parts.stem + uimageFormatNumber(d->Format, d->Frame) + parts.ext).c_str());
}

void uimageComputeFrame(KxUserImageData* d) {
    if (d->TextureAnimation == 1) {
        int64_t n = d->NumFrames < 1 ? 1 : d->NumFrames;
        int64_t t = d->TimeFrame;
        int64_t a;
        if ((d->AnimFlags & uimageRepeat) && (d->AnimFlags & uimagePingPong)) {
            int64_t period = 2 * n - 2 < 1 ? 1 : 2 * n - 2;
            a = t % period;
            if (a < 0) a += 2 * n - 2;
            if (a > n - 1) a = 2 * n - 2 - a;
        } else if (d->AnimFlags & uimageRepeat) {
            a = t % n;
            if (a < 0) a += n;
        } else {
            a = t < 0 ? 0 : (t < n - 1 ? t : n - 1);
        }
        if (d->AnimFlags & uimageReverse) a = n - 1 - a;
        int64_t frame = int64_t(d->BaseIndex) + a;
        d->Frame = int32_t(frame > INT32_MAX ? INT32_MAX : (frame < 0 ? 0 : frame));
    }
    uimageMakeFileName(d);
}

void uimageFormatFromDigits(void* obj, KxUserImageData* d) {
    if (d->FormatDigits == 0)
        uimageCopyText(d->Format, "%d");
    else
        snprintf(d->Format, uimageTextSize, "%%0%dd", int(d->FormatDigits));
    uimageNotify(obj, KxUIMGA_Format, uimageWord(d->Format));
}

// Finds the type of the file: 1 a file with frames, 2 a picture; false when no loader opens it.
bool uimageFindType(void* obj, KxUserImageData* d, bool newFile) {
    void* probe = uimageProbe(d->ImageFile);
    if (!probe) {
        uimageComputeFrame(d);
        uimageCopyText(d->LastImageFile, d->ImageFile);
        d->LastFrame = d->Frame;
        probe = uimageProbe(d->ImageFile);
        if (!probe) return false;
    }
    if (KxObjectIsOfKind(probe, KxCLID_DTANIM)) {
        d->Type = 1;
        if (newFile && d->NumFrames < 2) {
            int32_t total = 1;
            KxGetAttrs(probe, KxDTANIMA_TotalFrames, &total, KxTAG_END);
            d->NumFrames = total < 1 ? 1 : total;
            d->TextureAnimation = 1;
            KxTagItem list[] = {{KxUIMGA_NumFrames, 0, d->NumFrames}, {KxUIMGA_TextureAnimation, 0, 1},
                                {KxTAG_END, 0, 0}};
            KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
        }
    } else {
        d->Type = 2;
    }
    KxObjectDelete(probe);
    return true;
}

int64_t uimageRefresh(void* obj, KxUserImageData* d, bool newFile) {
    bool changed = false;
    if (strcmp(d->ImageFile, d->LastImageFile) != 0) {
        uimageNotify(obj, KxUIMGA_ImageFile, uimageWord(d->ImageFile));
        uimageCopyText(d->LastImageFile, d->ImageFile);
        changed = true;
    }
    if (d->Frame != d->LastFrame) {
        uimageNotify(obj, KxUIMGA_Frame, d->Frame);
        if (d->Type == 1 && d->TextureAnimation != 0) changed = true;
        d->LastFrame = d->Frame;
    }
    if (!changed) return 1;
    uimageRelease(&d->Image);
    if (!d->ImageFile[0]) {
        d->Type = 0;
    } else if ((d->Type == 0 || newFile) && !uimageFindType(obj, d, newFile)) {
        return 0;
    }
    uimageNotifySuper(obj, KxUIMGA_Image);
    return 1;
}

void* uimageRamImage(const KxUserImageData* d) {
    void* ram = nullptr;
    if (d->Image) KxGetAttrs(d->Image, KxRIMGA_RamImage, &ram, KxTAG_END);
    return ram;
}

int64_t uimageLoad(KxUserImageData* d) {
    if (!d->Image) {
        if (!d->BaseName[0] || !d->ImageFile[0]) {
            d->Type = 0;
            return 0;
        }
        void* image = KxObjectCreate(KxCLID_RIMAGE, KxRIMGA_FileName, d->ImageFile, KxRIMGA_Frame, d->Frame, KxTAG_END);
        if (!image) {
            d->Type = 0;
            return 0;
        }
        KxSendMsgA3(image, KxRM_REF, 0, 0, nullptr);
        d->Image = image;
        uint32_t trueClass = 0;
        KxGetAttrs(image, KxRIMGA_TrueClass, &trueClass, KxTAG_END);
        d->Type = uimageClassIsAnim(trueClass) ? 1 : 2;
    }
    return uimageWord(uimageRamImage(d));
}

void uimageSetFileName(void* obj, KxUserImageData* d, const char* name) {
    if (!name) name = "";
    if (d->Image && strcmp(name, d->BaseName) == 0 && KxSendMsgA3(d->Image, KxRIMGM_ISUPTODATE, 0, 0, nullptr))
        return;
    uimageCopyText(d->BaseName, name);
    uimageCopyText(d->ImageFile, d->BaseName);
    uimageRefresh(obj, d, true);
}

void uimageSetFrame(void* obj, KxUserImageData* d, int64_t value) {
    if (d->TextureAnimation == 2) {
        KxTagItem prep[] = {{KxTTA_AniTag, 0, KxUIMGA_Frame}, {KxTTA_AniTagType, 0, 1}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, prep);
    }
    auto frame = int32_t(value);
    if (frame < 0) frame = 0;
    d->TimeFrame = frame;
    d->Frame = frame;
    if (d->TextureAnimation == 2) KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(KxUIMGA_Frame));
    uimageComputeFrame(d);
    uimageRefresh(obj, d, false);
}

void uimageSetFlag(KxUserImageData* d, uint8_t bit, int64_t on) {
    if (on)
        d->AnimFlags |= bit;
    else
        d->AnimFlags &= uint8_t(~bit);
}

// Applies one own attribute; false for a tag of another class.
bool uimageApply(void* obj, KxUserImageData* d, const KxTagItem* item, bool notify) {
    const int64_t v = item->value;
    switch (item->tag) {
    case KxUIMGA_ImageFile:
    case KxUIMGA_BaseName: uimageSetFileName(obj, d, reinterpret_cast<const char*>(v)); return true;
    case KxUIMGA_Frame: uimageSetFrame(obj, d, v); return true;
    case KxUIMGA_AlsoChangesObj: d->AlsoChangesObj = reinterpret_cast<void*>(v); return true;
    case KxUIMGA_AlsoChangesMethod: d->AlsoChangesMethod = uint32_t(v); return true;
    case KxUIMGA_TextureAnimation: d->TextureAnimation = uint8_t(v); break;
    case KxUIMGA_BaseIndex: d->BaseIndex = v < 0 ? 0 : int32_t(v > INT32_MAX ? INT32_MAX : v); break;
    case KxUIMGA_NumFrames: d->NumFrames = v < 1 ? 1 : int32_t(v > INT32_MAX ? INT32_MAX : v); break;
    case KxUIMGA_TileAnimation: uimageSetFlag(d, uimageRepeat, v); break;
    case KxUIMGA_FlipAnimation: uimageSetFlag(d, uimagePingPong, v); break;
    case KxUIMGA_ReverseAnimation: uimageSetFlag(d, uimageReverse, v); break;
    case KxUIMGA_Format:
        uimageCopyText(d->Format, reinterpret_cast<const char*>(v));
        if (d->FormatType == 1) uimageMakeFileName(d);
        uimageRefresh(obj, d, false);
        if (notify) uimageNotify(obj, item->tag, v);
        return true;
    case KxUIMGA_FormatType:
        d->FormatType = uint8_t(v);
        if (d->FormatType == 0) uimageFormatFromDigits(obj, d);
        uimageRefresh(obj, d, false);
        if (notify) uimageNotify(obj, item->tag, v);
        return true;
    case KxUIMGA_FormatDigits:
        d->FormatDigits = uint8_t(v < 1 ? 1 : (v > 10 ? 10 : v));
        if (d->FormatType == 0) uimageFormatFromDigits(obj, d);
        uimageRefresh(obj, d, false);
        if (notify) uimageNotify(obj, item->tag, v);
        return true;
    case KxUIMGA_PixelAspect: {
        auto* value = reinterpret_cast<const double*>(v);
        if (value && std::isfinite(*value)) d->PixelAspect = *value < 0.01 ? 0.01 : (*value > 100 ? 100 : *value);
        if (notify) uimageNotify(obj, item->tag, v);
        return true;
    }
    default: return false;
    }
    // The animation settings: frame computation, refresh, notify.
    uimageComputeFrame(d);
    uimageRefresh(obj, d, false);
    if (notify) uimageNotify(obj, item->tag, v);
    return true;
}

void* uimageClassIcon() {
    if (uimageIcon) return uimageIcon;
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "kxcode/cluimage", KxICONA_Width, 16, KxICONA_Height, 16,
                                KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    uimageIcon = icon;
    return icon;
}

bool uimageGetOne(KxUserImageData* d, const KxTagItem* item) {
    void* out = reinterpret_cast<void*>(item->value);
    auto flag = [&](uint8_t bit) { *static_cast<int32_t*>(out) = (d->AnimFlags & bit) ? 1 : 0; };
    switch (item->tag) {
    case KxUIMGA_ImageFile: uimageCopyText(static_cast<char*>(out), d->ImageFile); return true;
    case KxUIMGA_BaseName: uimageCopyText(static_cast<char*>(out), d->BaseName); return true;
    case KxUIMGA_Format: uimageCopyText(static_cast<char*>(out), d->Format); return true;
    case KxUIMGA_FormatName: uimageCopyText(static_cast<char*>(out), uimagePattern(d).c_str()); return true;
    case KxUIMGA_Image: *static_cast<void**>(out) = uimageRamImage(d); return true;
    case KxRA_Icon: *static_cast<void**>(out) = uimageClassIcon(); return true;
    case KxRA_Error: *static_cast<int32_t*>(out) = d->Error; return true;
    case KxUIMGA_AlsoChangesObj: *static_cast<void**>(out) = d->AlsoChangesObj; return true;
    case KxUIMGA_AlsoChangesMethod: *static_cast<uint32_t*>(out) = d->AlsoChangesMethod; return true;
    case KxUIMGA_BaseIndex: *static_cast<int32_t*>(out) = d->BaseIndex; return true;
    case KxUIMGA_NumFrames: *static_cast<int32_t*>(out) = d->NumFrames; return true;
    case KxUIMGA_Frame: *static_cast<int32_t*>(out) = d->Frame; return true;
    case KxUIMGA_TileAnimation: flag(uimageRepeat); return true;
    case KxUIMGA_FlipAnimation: flag(uimagePingPong); return true;
    case KxUIMGA_ReverseAnimation: flag(uimageReverse); return true;
    case KxUIMGA_FormatType: *static_cast<int32_t*>(out) = d->FormatType; return true;
    case KxUIMGA_FormatDigits: *static_cast<int32_t*>(out) = d->FormatDigits; return true;
    case KxUIMGA_TextureAnimation: *static_cast<int32_t*>(out) = d->TextureAnimation; return true;
    case KxUIMGA_Type: *static_cast<int32_t*>(out) = d->Type; return true;
    case KxUIMGA_PixelAspect: *static_cast<double*>(out) = d->PixelAspect; return true;
    default: return false;
    }
}

int64_t uimageSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxUserImageData* d = uimageDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = method == KxRM_SET ? uimageApply(obj, d, item, true) : item->value && uimageGetOne(d, item);
        if (!own && KxInheritTag(cl, obj, method, item)) result = uimageWord(item);
    }
    return result;
}

int64_t uimageCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const char* base = uimageTexts[0].text ? uimageTexts[0].text : "Image";
    char name[64];
    snprintf(name, sizeof(name), "%s%d", base, uimageCounter++);
    // The caller's tags follow the name, so a name given by the caller wins.
    KxTagItem list[] = {{KxRA_Name, 0, uimageWord(name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, uimageWord(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, list));
    if (!created) return 0;
    if (const auto* given = reinterpret_cast<const char*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_Name, 0)))
        KxSetAttrs(created, KxRA_Name, given, KxTAG_END);
    KxUserImageData* d = uimageDataOf(created);
    d->AnimFlags = uimageRepeat;
    d->NumFrames = 1;
    d->PixelAspect = 1.0;
    d->FormatDigits = 2;
    uimageCopyText(d->Format, "%d");
    d->Sequence = KxObjectCreate(KxCLID_FILESEQ, KxTAG_END);
    if (d->Sequence) KxSendMsgA3(d->Sequence, KxRM_REF, 0, 0, nullptr);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        uimageApply(created, d, item, false);
    return uimageWord(created);
}

bool uimageReadText(void* file, char* field) {
    char text[uimageTextSize] = {};
    if (KxSendMsg(file, KxFM_READSTR, KxFIA_Buffer, text, KxFIA_Size, int32_t(uimageTextSize), KxTAG_END) <= 0)
        return false;
    text[uimageTextSize - 1] = 0;
    uimageCopyText(field, text);
    return true;
}

bool uimageReadByte(void* file, uint8_t* out) {
    return KxSendMsgA3(file, KxFM_READBYTE, 0, 0, out) != 0;
}

int64_t uimageRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* file = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!file) return 0;
    int32_t version = KxVersionForClid(int32_t(KxCLID_USERIMAGE), tags);
    // Version 0 was written below the model class: no time-tag data, so the time tag is passed over.
    KxClass* from = version > 0 ? cl : cl->super;
    if (!KxInheritA3(from, obj, KxRM_READ, p1, p2, args)) return 0;
    KxUserImageData* d = uimageDataOf(obj);
    if (!uimageReadText(file, d->BaseName)) return 0;
    uimageCopyText(d->ImageFile, d->BaseName);
    if (version >= 2) {
        int32_t baseIndex = 0, numFrames = 1;
        uint8_t digits = 2;
        if (!uimageReadText(file, d->Format) || !KxSendMsgA3(file, KxFM_READLONG, 0, 0, &baseIndex) ||
            !KxSendMsgA3(file, KxFM_READLONG, 0, 0, &numFrames) || !uimageReadByte(file, &d->AnimFlags) ||
            !uimageReadByte(file, &d->FormatType) || !uimageReadByte(file, &digits) ||
            !uimageReadByte(file, &d->TextureAnimation))
            return 0;
        // Stored values are brought into range as when set.
        d->BaseIndex = baseIndex < 0 ? 0 : baseIndex;
        d->NumFrames = numFrames < 1 ? 1 : numFrames;
        d->FormatDigits = uint8_t(digits < 1 ? 1 : (digits > 10 ? 10 : digits));
    }
    if (version >= 3) {
        double aspect = 1.0;
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, &aspect)) return 0;
        d->PixelAspect = !std::isfinite(aspect) ? 1.0 : (aspect < 0.01 ? 0.01 : (aspect > 100 ? 100 : aspect));
    }
    uimageRefresh(obj, d, true);
    return 1;
}

// Writes a picture painted in memory back to its file; false when that fails.
bool uimageWriteBack(KxUserImageData* d) {
    if (!d->ImageFile[0]) return true;
    if (!KxSendClassMsgA3(KxCLID_RIMAGE, KxRIMGCM_ISMODIFIED, uimageWord(d->ImageFile), 0, KxArgWord(d->Frame)))
        return true;
    bool loadedHere = d->Image == nullptr;
    if (loadedHere) uimageLoad(d);
    if (!d->Image) return false;
    bool ok = KxSendMsgA3(d->Image, KxRIMGM_SAVEIMAGE, 0, 0, &d->Error) != 0;
    if (loadedHere) uimageRelease(&d->Image);
    return ok;
}

int64_t uimageWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!file) return 0;
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    KxUserImageData* d = uimageDataOf(obj);
    auto writeLong = [&](int64_t v) { return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(v)) != 0; };
    auto writeByte = [&](uint8_t v) { return KxSendMsgA3(file, KxFM_WRITEBYTE, 0, 0, KxArgWord(v)) != 0; };
    if (!KxSendMsgA3(file, KxFM_WRITESTR, 0, 0, d->BaseName) || !KxSendMsgA3(file, KxFM_WRITESTR, 0, 0, d->Format) ||
        !writeLong(d->BaseIndex) || !writeLong(d->NumFrames) || !writeByte(d->AnimFlags) ||
        !writeByte(d->FormatType) || !writeByte(d->FormatDigits) || !writeByte(d->TextureAnimation))
        return 0;
    if (!uimageWriteBack(d)) return 0;
    return KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &d->PixelAspect) ? 1 : 0;
}

int64_t uimageCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxUserImageData* s = uimageDataOf(obj);
    KxUserImageData* c = uimageDataOf(copy);
    c->Image = nullptr;
    c->AlsoChangesObj = nullptr;
    c->EnumTarget = nullptr;
    c->Sequence = s->Sequence ? reinterpret_cast<void*>(KxSendMsgA3(s->Sequence, KxRM_COPY, 0, 0, nullptr)) : nullptr;
    if (c->Sequence) KxSendMsgA3(c->Sequence, KxRM_REF, 0, 0, nullptr);
    return uimageWord(copy);
}

int64_t uimageReload(void* obj, KxUserImageData* d, int64_t quiet) {
    uimageRelease(&d->Image);
    void* probe = uimageProbe(d->ImageFile);
    if (!probe) return 0;
    KxObjectDelete(probe);
    if (!quiet) {
        KxTagItem list[] = {{KxUIMGA_NumFrames, 0, d->NumFrames},       {KxUIMGA_FormatType, 0, d->FormatType},
                            {KxUIMGA_FormatDigits, 0, d->FormatDigits}, {KxUIMGA_BaseIndex, 0, d->BaseIndex},
                            {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
    }
    return 1;
}

int64_t uimageAutoIndexRange(void* obj, KxUserImageData* d) {
    if (!d->BaseName[0] || d->Type == 0) return 0;
    if (d->Type == 1) {
        uimageLoad(d);
        if (d->Image) {
            int32_t total = 1;
            KxGetAttrs(d->Image, KxRIMGA_TotalFrames, &total, KxTAG_END);
            d->NumFrames = total < 1 ? 1 : total;
            d->BaseIndex = 0;
            uimageNotifySuper(obj, KxUIMGA_NumFrames);
            uimageNotifySuper(obj, KxUIMGA_BaseIndex);
        }
        return 0;
    }
    UimageNameParts parts = uimageSplit(d->BaseName);
    if (parts.digits.empty()) return 0;
    auto nameFor = [&](int64_t number) { return parts.stem + std::to_string(number) + parts.ext; };
    d->FormatType = 0;
    if (parts.digits.size() == 1 || parts.digits[0] != '0') {
        if (uimageExists(nameFor(parts.digits.size() == 1 ? 10 : 1))) {
            uimageCopyText(d->Format, "%d");
            d->FormatType = 1;
        }
    }
    if (d->FormatType == 0) {
        d->FormatDigits = uint8_t(parts.digits.size() > 10 ? 10 : parts.digits.size());
        uimageFormatFromDigits(obj, d);
    }
    // Digits beyond what a frame number holds end the search at once.
    int64_t given = parts.digits.size() > 9 ? 0 : std::stoll(parts.digits);
    auto nameAt = [&](int64_t number) {
        return d->FormatType == 1 ? nameFor(number)
                                  : parts.stem + uimageFormatNumber(d->Format, int32_t(number)) + parts.ext;
    };
    int64_t end = given, step = 10;
    while (end < INT32_MAX - step) {
        if (uimageExists(nameAt(end + step))) {
            end += step;
        } else if (step > 1) {
            step = 1;
        } else {
            break;
        }
    }
    end += 1;
    int64_t start = given;
    step = given < 10 ? given : 10;
    while (step > 0) {
        if (start - step >= 0 && uimageExists(nameAt(start - step)))
            start -= step;
        else if (step > 1)
            step = 1;
        else
            break;
    }
    d->NumFrames = int32_t(end - start < 1 ? 1 : end - start);
    d->BaseIndex = int32_t(start);
    KxTagItem list[] = {{KxUIMGA_NumFrames, 0, d->NumFrames},       {KxUIMGA_FormatType, 0, d->FormatType},
                        {KxUIMGA_FormatDigits, 0, d->FormatDigits}, {KxUIMGA_BaseIndex, 0, d->BaseIndex},
                        {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
    return 1;
}

int64_t uimageEnumChannels(void* obj, KxUserImageData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* output = uimageRamImage(d);
    void* probe = nullptr;
    uint32_t settingsClass = KxCLID_RAWIMAGESETTINGS;
    if (!d->Image) {
        probe = uimageProbe(d->ImageFile);
        if (!probe) return 0;
        output = probe;
        settingsClass = uint32_t(KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FINDSETTINGCLASS, 0, 0,
                                                  KxArgWord(static_cast<KxObjectHeader*>(probe)->clid)));
    }
    if (probe) KxSendMsgA3(probe, KxRM_REF, 0, 0, nullptr);
    void* settings = settingsClass && output
                         ? KxObjectCreate(settingsClass, KxOUTPA_OutputObject, output, KxTAG_END)
                         : nullptr;
    if (!settings) {
        if (probe) KxSendMsgA3(probe, KxRM_UNREF, 0, 0, nullptr);
        return 0;
    }
    d->EnumTarget = reinterpret_cast<void*>(p1);
    d->EnumMethod = uint32_t(p2);
    d->EnumData = uimageWord(args);
    UimageEnumRecord record{d->EnumTarget, d->EnumMethod, d->EnumData};
    KxSendMsgA3(settings, KxOUTPM_ENUMCHANNELS, uimageWord(obj), uimageWord(&record), KxArgWord(KxUIMGM_ENUMCB));
    d->EnumTarget = nullptr;
    // The settings object releases the output object it was given; the probe is kept until then.
    KxObjectDelete(settings);
    if (probe) KxSendMsgA3(probe, KxRM_UNREF, 0, 0, nullptr);
    return 1;
}

int64_t uimageEnumCallback(KxUserImageData* d, int64_t p2, KxMsgArgs args) {
    auto* record =
        reinterpret_cast<const UimageEnumRecord*>(KxTagVal(static_cast<KxTagItem*>(args), KxOUTPA_EnumUserData, 0));
    if (record && record->object) {
        KxSendMsgA3(record->object, record->method, record->data, 0, KxArgWord(p2));
    } else if (d->EnumTarget) {
        KxSendMsgA3(d->EnumTarget, d->EnumMethod, d->EnumData, 0, KxArgWord(p2));
    }
    return 0;
}

int64_t uimageExternalFiles(KxUserImageData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!d->BaseName[0]) return 1;
    char actual[uimageTextSize] = {};
    void* probe = uimageProbe(d->ImageFile, actual);
    if (!probe) return 1;
    KxObjectDelete(probe);
    actual[uimageTextSize - 1] = 0;
    if (auto* target = reinterpret_cast<void*>(p1)) KxSendMsgA3(target, uint32_t(p2), uimageWord(actual), 0, args);
    return 1;
}

int64_t uimageTime(KxClass* cl, void* obj, KxUserImageData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (d->TextureAnimation == 1 && args) {
        double time = 0;
        memcpy(&time, args, sizeof(time));
        int64_t frame = std::isfinite(time) && std::fabs(time) < 2147483647.0 ? int64_t(time) : 0;
        KxTagItem item = {KxUIMGA_Frame, 0, int64_t(int32_t(frame))};
        uimageApply(obj, d, &item, true);
    }
    return KxInheritA3(cl, obj, KxTTM_TIME, p1, p2, args);
}

int64_t uimageFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    uimageRelease(&uimageIcon);
    KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    return 1;
}

int64_t uimageDescrMsg(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_MAKETAGLIST:
        if (auto* list = static_cast<KxList*>(args)) {
            auto* node = static_cast<UimageDescrNode*>(KxAllocMem(sizeof(UimageDescrNode), KxMEMF_CLEAR));
            if (node) {
                node->table = uimageDescr;
                KxAddTail(list, &node->node);
            }
        }
        break;
    case KxRM_FREETAGLIST:
        if (auto* list = static_cast<KxList*>(args))
            if (void* node = KxRemHead(list)) KxFreeMem(node);
        break;
    case KxRM_NAMEFORTAG:
        if (auto* buffer = static_cast<char*>(args))
            for (const KxTagDescr* row = uimageDescr; row->name; row++)
                if (row->tag == uint32_t(p1)) {
                    strcpy(buffer, row->name);
                    return uimageWord(buffer);
                }
        break;
    case KxRM_FINDTAGDESCRBYNAME:
        if (auto* out = static_cast<KxTagDescr*>(args); out && p1)
            for (const KxTagDescr* row = uimageDescr; row->name; row++)
                if (strcmp(row->name, reinterpret_cast<const char*>(p1)) == 0) {
                    *out = *row;
                    out->name = nullptr;
                    return 1;
                }
        break;
    default: break;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t uimageDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return uimageCreate(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return uimageFreeCache(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            uimageRelease(&uimageIcon);
            uimageClass = nullptr;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    KxUserImageData* d = uimageDataOf(obj);
    switch (method) {
    case KxRM_DELETE:
        uimageRelease(&d->Image);
        uimageRelease(&d->Sequence);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET:
    case KxRM_GET: return uimageSetGet(cl, obj, method, args);
    case KxRM_READ: return uimageRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return uimageWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return uimageCopy(cl, obj, p1, p2, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return uimageDescrMsg(cl, obj, method, p1, p2, args);
    case KxMM_CHANGED:
        // Method 0 would be a create sent to a live object: no method, no forwarding.
        if (d->AlsoChangesObj && d->AlsoChangesMethod) KxSendMsgA3(d->AlsoChangesObj, d->AlsoChangesMethod, uimageWord(obj), p2, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxTTM_TIME: return uimageTime(cl, obj, d, p1, p2, args);
    case KxTTM_ENUMEXTERNALFILES: return uimageExternalFiles(d, p1, p2, args);
    case KxUIMGM_FILEINUSE:
        if (args && d->ImageFile[0] && KxFileNameMatch(static_cast<const char*>(args), d->ImageFile)) {
            KxInheritA3(cl, obj, method, p1, p2, args);
            return 1;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxSLCTBLM_SELECT: d->Selected = args ? 1 : 0; return uimageWord(obj);
    case KxSLCTBLM_ISSELECTED: return d->Selected;
    case KxUIMGM_LOADIMAGE: return uimageLoad(d);
    case KxUIMGM_UNLOADIMAGE: uimageRelease(&d->Image); return uimageWord(obj);
    case KxUIMGM_ENUMCHANNELS: return uimageEnumChannels(obj, d, p1, p2, args);
    case KxUIMGM_ENUMCB: return uimageEnumCallback(d, p2, args);
    case KxUIMGM_RELOADIMAGE: return uimageReload(obj, d, p1);
    case KxUIMGM_AUTOINDEXRANGE: return uimageAutoIndexRange(obj, d);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterUserImageClass(KxApp* app) {
    if (uimageClass && KxClassFind(KxCLID_USERIMAGE) == uimageClass) return 1;
    if (!KxRegisterFileseqClass(app) || !KxRegisterTTagClass(app)) return 0;
    KxStringEntry* texts = KxAppOpenLocale(app, "kxcode", "kxuimage", uimageTexts, 2);
    const char* display = texts && texts[1].text ? texts[1].text : "User Image";
    KxClass* cl = KxClassCreate(KxCLID_TTAG, KxCLID_USERIMAGE, uimageDispatcher, int32_t(sizeof(KxUserImageData)),
                                KxRCA_Name, "kxuimage", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxRCA_DisplayName, display, KxRCA_Version, 3, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != uimageDispatcher) {
        KxAppCloseLocale(app, uimageTexts, 2);
        return 0;
    }
    uimageClass = cl;
    return 1;
}
