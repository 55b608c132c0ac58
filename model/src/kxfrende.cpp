// kxfrende: one named configuration for rendering to files (size, render box, outputs, numbering, commands,
// effects, render settings name).
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"

namespace {
constexpr int32_t frendeTextSize = 256;
constexpr int32_t frendeVersion = 7;
constexpr int32_t frendeLabelChars = 17;

struct KxFileRenderData {
    KxList Outputs;
    char FileNumberingFormat[frendeTextSize];
    int32_t BaseIndex;
    int32_t BeginAnimationClid, EndAnimationClid, BeginFrameClid, EndFrameClid;
    char BeginAnimationCommand[frendeTextSize];
    char EndAnimationCommand[frendeTextSize];
    char BeginFrameCommand[frendeTextSize];
    char EndFrameCommand[frendeTextSize];
    char EffectName[frendeTextSize];
    char ImageEffectName[frendeTextSize];
    char FieldEffectName[frendeTextSize];
    char FrameEffectName[frendeTextSize];
    char RenderSettingName[frendeTextSize];
    int32_t Width, Height;
    int32_t BoxX, BoxY, BoxW, BoxH;
    uint16_t Flags;
    uint16_t FormatType;
    uint16_t State;
    uint8_t RenderAction;
    void* Manager;
};

KxStringEntry frendeTexts[] = {
    {"DefaultName", const_cast<char*>("Configuration"), 0},
    {"ClassName", const_cast<char*>("File Rendering"), 0},
};
constexpr int32_t frendeTextCount = int32_t(sizeof(frendeTexts) / sizeof(frendeTexts[0]));

KxClass* frendeClass = nullptr;
KxStringEntry* frendeCatalog = nullptr;
int32_t frendeNameCounter = 1;
int32_t frendeMaxWidth = 1000000;
int32_t frendeMaxHeight = 1000000;
void* frendeIcon = nullptr;

KxFileRenderData* frendeDataOf(void* obj) {
    return static_cast<KxFileRenderData*>(KxInstData(frendeClass, obj));
}

const char* frendeText(int32_t index) {
    return frendeCatalog && frendeCatalog[index].text ? frendeCatalog[index].text : frendeTexts[index].text;
}

void frendeCopyText(char* field, const char* text) {
    KxStrCpy(field, text ? text : "", frendeTextSize);
}

// Output name, " | ", then the file's base name without an extension of up to three characters, cut to 17.
std::string frendeLabel(const char* output, const char* file) {
    std::string label = std::string(output ? output : "") + " | ";
    const std::string name = file ? file : "";
    int32_t end = int32_t(name.size()) - 1;
    for (int32_t i = end; i >= 1 && i >= end - 3; i--) {
        if (name[size_t(i)] == '.') {
            end = i - 1;
            break;
        }
    }
    int32_t start = 0;
    for (int32_t i = end; i >= 0; i--) {
        char c = name[size_t(i)];
        if (c == '/' || c == ':' || c == '\\') {
            start = i + 1;
            break;
        }
    }
    if (start >= end) start = 0;
    int32_t i = start;
    for (; i <= end && i - start < frendeLabelChars; i++)
        label += name[size_t(i)];
    if (i < end) label += "...";
    return label;
}

void frendeFreeEntry(KxOutputEntry* e) {
    KxStrFree(e->node.name);
    KxStrFree(e->FileName);
    KxStrFree(e->OutputName);
    KxFreeMem(e);
}

void frendeFreeOutputs(KxFileRenderData* d) {
    while (void* e = KxRemHead(&d->Outputs))
        frendeFreeEntry(static_cast<KxOutputEntry*>(e));
}

// Sets the label from the entry's two names; false when memory runs out.
bool frendeRelabel(KxOutputEntry* e) {
    char* label = KxStrDup(frendeLabel(e->OutputName, e->FileName).c_str());
    if (!label) return false;
    KxStrFree(e->node.name);
    e->node.name = label;
    return true;
}

KxOutputEntry* frendeNewEntry(const char* output, const char* file) {
    auto* e = static_cast<KxOutputEntry*>(KxAllocMem(sizeof(KxOutputEntry), KxMEMF_CLEAR));
    if (!e) return nullptr;
    e->OutputName = KxStrDup(output ? output : "");
    e->FileName = KxStrDup(file ? file : "");
    if (!e->OutputName || !e->FileName || !frendeRelabel(e)) {
        frendeFreeEntry(e);
        return nullptr;
    }
    return e;
}

void frendeSetDefaults(KxFileRenderData* d) {
    d->Width = d->Height = 200;
    d->BoxX = d->BoxY = 0;
    d->BoxW = d->BoxH = 200;
}

void frendeChanged(void* obj, uint32_t tag, int64_t value) {
    KxTagItem notice[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, notice);
}

void frendeSetFlag(KxFileRenderData* d, uint16_t bit, int64_t on) {
    d->Flags = on ? uint16_t(d->Flags | bit) : uint16_t(d->Flags & ~bit);
}

char* frendeCommandField(KxFileRenderData* d, uint32_t tag) {
    switch (tag) {
    case KxFIREA_BeginAnimationCommand: return d->BeginAnimationCommand;
    case KxFIREA_EndAnimationCommand: return d->EndAnimationCommand;
    case KxFIREA_BeginFrameCommand: return d->BeginFrameCommand;
    case KxFIREA_EndFrameCommand: return d->EndFrameCommand;
    default: return nullptr;
    }
}

int32_t frendeCommandClid(const KxFileRenderData* d, uint32_t tag) {
    switch (tag) {
    case KxFIREA_BeginAnimationCommand: return d->BeginAnimationClid;
    case KxFIREA_EndAnimationCommand: return d->EndAnimationClid;
    case KxFIREA_BeginFrameCommand: return d->BeginFrameClid;
    default: return d->EndFrameClid;
    }
}

// Names that a null value leaves unchanged.
char* frendeNameField(KxFileRenderData* d, uint32_t tag) {
    switch (tag) {
    case KxFIREA_EffectName: return d->EffectName;
    case KxFIREA_RenderSettingName: return d->RenderSettingName;
    case KxFIREA_ImageEffectName: return d->ImageEffectName;
    case KxFIREA_FieldEffectName: return d->FieldEffectName;
    case KxFIREA_FrameEffectName: return d->FrameEffectName;
    default: return nullptr;
    }
}

int32_t* frendeIntField(KxFileRenderData* d, uint32_t tag) {
    switch (tag) {
    case KxFIREA_BaseIndex: return &d->BaseIndex;
    case KxFIREA_BeginAnimationClid: return &d->BeginAnimationClid;
    case KxFIREA_EndAnimationClid: return &d->EndAnimationClid;
    case KxFIREA_BeginFrameClid: return &d->BeginFrameClid;
    case KxFIREA_EndFrameClid: return &d->EndFrameClid;
    default: return nullptr;
    }
}

int32_t frendeBoxValue(uint32_t tag, int32_t v) {
    if (tag == KxFIREA_BoxX || tag == KxFIREA_BoxY) return v < 0 ? 0 : v;
    return v < 2 ? 2 : v;
}

int32_t* frendeBoxField(KxFileRenderData* d, uint32_t tag) {
    switch (tag) {
    case KxFIREA_BoxX: return &d->BoxX;
    case KxFIREA_BoxY: return &d->BoxY;
    case KxFIREA_BoxW: return &d->BoxW;
    case KxFIREA_BoxH: return &d->BoxH;
    default: return nullptr;
    }
}

// Frame numbers are printed with this format: only text, "%%" and one integer conversion are taken.
bool frendeFormatUsable(const char* format) {
    return !format || !format[0] || KxFormatFrameNumber(format, 0, nullptr, 0);
}

// Applies one tag. 1: applied and notified, 2: applied without notice, 3: refused, 0: not the class's.
int32_t frendeApply(KxFileRenderData* d, const KxTagItem* item) {
    const int64_t v = item->value;
    const auto* text = reinterpret_cast<const char*>(v);
    switch (item->tag) {
    case KxFIREA_Width: d->Width = int32_t(v) > frendeMaxWidth ? frendeMaxWidth : int32_t(v); return 1;
    case KxFIREA_Height: d->Height = int32_t(v) > frendeMaxHeight ? frendeMaxHeight : int32_t(v); return 1;
    case KxFIREA_FileName: return 2;
    case KxFIREA_FileNumberingFormat: {
        char cut[frendeTextSize];
        frendeCopyText(cut, text);
        if (!frendeFormatUsable(cut)) return 3;
        frendeCopyText(d->FileNumberingFormat, cut);
        return 1;
    }
    case KxFIREA_RenderBoxActive: frendeSetFlag(d, 1, v); return 1;
    case KxFIREA_AspectLocked: frendeSetFlag(d, 4, v); return 1;
    case KxFIREA_WalkThrough: frendeSetFlag(d, 8, v); return 1;
    case KxFIREA_FormatType: d->FormatType = uint16_t(v); return 1;
    case KxFIREA_State: d->State = uint16_t(v); return 1;
    case KxFIREA_RenderAction: d->RenderAction = uint8_t(v); return 1;
    case KxSLCTBLA_Manager: d->Manager = reinterpret_cast<void*>(v); return 2;
    default: break;
    }
    if (int32_t* box = frendeBoxField(d, item->tag)) {
        *box = frendeBoxValue(item->tag, int32_t(v));
        return 1;
    }
    if (int32_t* i = frendeIntField(d, item->tag)) {
        *i = int32_t(v);
        return 1;
    }
    if (char* command = frendeCommandField(d, item->tag)) {
        frendeCopyText(command, text);
        return 1;
    }
    if (char* name = frendeNameField(d, item->tag)) {
        if (text) frendeCopyText(name, text);
        return 1;
    }
    return 0;
}

int64_t frendeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    const std::string name = std::string(frendeText(0)) + std::to_string(frendeNameCounter++);
    KxTagItem named[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>(name.c_str())},
                         {tags ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(tags)}};
    KxTagItem* given = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, given));
    if (!created) return 0;
    KxFileRenderData* d = frendeDataOf(created);
    KxNewList(&d->Outputs);
    frendeSetDefaults(d);
    auto* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        frendeApply(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t frendeSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxFileRenderData* d = frendeDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const int32_t applied = frendeApply(d, item);
        if (applied == 1) frendeChanged(obj, item->tag, item->value);
        if (applied == 3) {
            KxErrPos(__FILE__, __LINE__);
            Kx_Error("kxfrende: a file numbering format holds text and exactly one integer conversion: %.255s",
                     reinterpret_cast<const char*>(item->value));
            result = reinterpret_cast<intptr_t>(item);
        }
        if (applied == 0 && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

template <class T> void frendePut(const KxTagItem* item, T value) {
    if (item->value) *reinterpret_cast<T*>(item->value) = value;
}

void* frendeClassIcon() {
    if (!frendeIcon)
        frendeIcon = KxObjectCreate(KxCLID_ICON, KxICONA_Name, "kxcode/clfilren", KxICONA_Width, 16,
                                    KxICONA_Height, 16, KxICONA_Depth, 8, KxTAG_END);
    return frendeIcon;
}

// Answers one tag; false when it is not the class's.
bool frendeAnswer(KxFileRenderData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxFIREA_Outputs: frendePut<KxList*>(item, &d->Outputs); return true;
    case KxFIREA_Width: frendePut<int32_t>(item, d->Width); return true;
    case KxFIREA_Height: frendePut<int32_t>(item, d->Height); return true;
    case KxFIREA_FileName: frendePut<char*>(item, nullptr); return true;
    case KxFIREA_FileNumberingFormat: frendePut<char*>(item, d->FileNumberingFormat); return true;
    case KxFIREA_RenderBoxActive: frendePut<int32_t>(item, (d->Flags & 1) ? 1 : 0); return true;
    case KxFIREA_AspectLocked: frendePut<int32_t>(item, (d->Flags & 4) ? 1 : 0); return true;
    case KxFIREA_WalkThrough: frendePut<int32_t>(item, (d->Flags & 8) ? 1 : 0); return true;
    case KxFIREA_FormatType: frendePut<uint16_t>(item, d->FormatType); return true;
    case KxFIREA_State: frendePut<uint16_t>(item, d->State); return true;
    case KxFIREA_RenderAction: frendePut<uint8_t>(item, d->RenderAction); return true;
    case KxSLCTBLA_Manager: frendePut<void*>(item, d->Manager); return true;
    case KxRA_Icon: frendePut<void*>(item, frendeClassIcon()); return true;
    default: break;
    }
    if (int32_t* box = frendeBoxField(d, item->tag)) {
        frendePut<int32_t>(item, *box);
        return true;
    }
    if (int32_t* i = frendeIntField(d, item->tag)) {
        frendePut<int32_t>(item, *i);
        return true;
    }
    if (char* command = frendeCommandField(d, item->tag)) {
        static char frendeEmpty[1] = {0};
        frendePut<char*>(item, frendeCommandClid(d, item->tag) ? command : frendeEmpty);
        return true;
    }
    if (char* name = frendeNameField(d, item->tag)) {
        frendePut<char*>(item, name);
        return true;
    }
    return false;
}

int64_t frendeGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxFileRenderData* d = frendeDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!frendeAnswer(d, item) && KxInheritTag(cl, obj, KxRM_GET, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t frendeClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        int32_t* field = item->tag == KxFIREA_MaxWidth ? &frendeMaxWidth
                         : item->tag == KxFIREA_MaxHeight ? &frendeMaxHeight
                                                          : nullptr;
        if (!field) {
            KxTagItem single[] = {*item, {KxTAG_END, 0, 0}};
            if (KxInheritA3(cl, obj, method, 0, 0, single)) result = reinterpret_cast<intptr_t>(item);
        } else if (method == KxRM_SETCLATTR) {
            *field = int32_t(item->value);
        } else if (item->value) {
            *reinterpret_cast<int32_t*>(item->value) = *field;
        }
    }
    return result;
}

// ---- stored form ----

struct FrendeIo {
    void* f;
    bool ok = true;
    void l(int32_t v) { ok = ok && KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v)); }
    void w(uint16_t v) { ok = ok && KxSendMsgA3(f, KxFM_WRITEWORD, 0, 0, KxArgWord(v)); }
    void b(uint8_t v) { ok = ok && KxSendMsgA3(f, KxFM_WRITEBYTE, 0, 0, KxArgWord(v)); }
    void s(const char* t) {
        const char* text = t ? t : "";
        ok = ok && KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, text, KxFIA_Size, int32_t(strlen(text) + 1),
                             KxTAG_END);
    }
    void rl(int32_t* out) {
        int32_t v = 0;
        ok = ok && KxSendMsgA3(f, KxFM_READLONG, 0, 0, &v);
        if (ok) *out = v;
    }
    void rw(uint16_t* out) {
        int16_t v = 0;
        ok = ok && KxSendMsgA3(f, KxFM_READWORD, 0, 0, &v);
        if (ok) *out = uint16_t(v);
    }
    void rb(uint8_t* out) {
        uint8_t v = 0;
        ok = ok && KxSendMsgA3(f, KxFM_READBYTE, 0, 0, &v);
        if (ok) *out = v;
    }
    // A text cut short by the end of the file is a failed read.
    void rs(char* field, int32_t size = frendeTextSize) {
        if (!ok) return;
        char buffer[frendeTextSize] = {};
        ok = KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, buffer, KxFIA_Size, size, KxTAG_END) > 0;
        int32_t error = 0;
        KxGetAttrs(f, KxRA_Error, &error, KxTAG_END);
        if (error == KxFERR_Truncated) ok = false;
        buffer[size - 1] = 0;
        if (ok) KxStrCpy(field, buffer, frendeTextSize);
    }
};

void* frendeFile(KxMsgArgs args) {
    return reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
}

int64_t frendeWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    FrendeIo io{frendeFile(args)};
    if (!io.f) KX_FAIL(__FILE__, __LINE__, 0, "kxfrende (%u): no file object to write to", KxCLID_FILERENDERMODEL);
    KxFileRenderData* d = frendeDataOf(obj);
    io.s(d->FileNumberingFormat), io.w(d->FormatType), io.w(d->Flags), io.l(d->BaseIndex);
    io.l(d->Width), io.l(d->Height), io.l(d->BoxX), io.l(d->BoxY), io.l(d->BoxW), io.l(d->BoxH);
    io.l(d->BeginAnimationClid), io.l(d->EndAnimationClid), io.l(d->BeginFrameClid), io.l(d->EndFrameClid);
    io.s(d->BeginAnimationCommand), io.s(d->EndAnimationCommand), io.s(d->BeginFrameCommand);
    io.s(d->EndFrameCommand), io.s(d->EffectName), io.s(d->RenderSettingName);
    int32_t count = 0;
    for (KxNode* n = d->Outputs.head; n && n->succ; n = n->succ)
        count++;
    if (count > 0xFFFF) KX_FAIL(__FILE__, __LINE__, 0, "kxfrende: %d outputs cannot be stored", count);
    io.w(uint16_t(count));
    for (KxNode* n = d->Outputs.head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxOutputEntry*>(n);
        io.s(e->OutputName), io.s(e->FileName);
    }
    io.s(d->ImageEffectName), io.s(d->FieldEffectName), io.s(d->FrameEffectName), io.b(d->RenderAction);
    return io.ok ? 1 : 0;
}

// Reads the outputs; before version 5 every output takes the leading file name, one "_" more each time.
bool frendeReadOutputs(FrendeIo& io, KxFileRenderData* d, int32_t version, std::string file) {
    uint16_t count = 0;
    io.rw(&count);
    if (!io.ok) return false;
    frendeFreeOutputs(d);
    for (int32_t i = 0; i < count; i++) {
        char output[frendeTextSize] = {}, name[frendeTextSize] = {};
        io.rs(output);
        if (version >= 5) {
            io.rs(name);
        } else {
            if (i > 0) file += "_";
            KxStrCpy(name, file.c_str(), frendeTextSize);
        }
        if (!io.ok) return false;
        KxOutputEntry* e = frendeNewEntry(output, name);
        if (!e) return false;
        KxAddTail(&d->Outputs, e);
    }
    return true;
}

int64_t frendeRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    FrendeIo io{frendeFile(args)};
    if (!io.f) KX_FAIL(__FILE__, __LINE__, 0, "kxfrende (%u): no file object to read from", KxCLID_FILERENDERMODEL);
    KxFileRenderData* d = frendeDataOf(obj);
    const int32_t v = KxVersionForClid(int32_t(KxCLID_FILERENDERMODEL), static_cast<KxTagItem*>(args));
    char leading[frendeTextSize] = {};
    if (v <= 4) io.rs(leading, frendeTextSize - 1);
    io.rs(d->FileNumberingFormat), io.rw(&d->FormatType), io.rw(&d->Flags), io.rl(&d->BaseIndex);
    io.rl(&d->Width), io.rl(&d->Height), io.rl(&d->BoxX), io.rl(&d->BoxY), io.rl(&d->BoxW), io.rl(&d->BoxH);
    io.rl(&d->BeginAnimationClid), io.rl(&d->EndAnimationClid), io.rl(&d->BeginFrameClid);
    io.rl(&d->EndFrameClid);
    io.rs(d->BeginAnimationCommand), io.rs(d->EndAnimationCommand), io.rs(d->BeginFrameCommand);
    io.rs(d->EndFrameCommand);
    if (v >= 2) io.rs(d->EffectName), io.rs(d->RenderSettingName);
    if (!io.ok || !frendeReadOutputs(io, d, v, leading)) return 0;
    if (v >= 3) io.rs(d->ImageEffectName);
    if (v >= 4) io.rs(d->FieldEffectName), io.rs(d->FrameEffectName);
    if (v >= 6) io.rb(&d->RenderAction);
    if (!io.ok) return 0;
    if (!frendeFormatUsable(d->FileNumberingFormat)) {
        KxInfoPos(__FILE__, __LINE__);
        Kx_Info("kxfrende: stored file numbering format dropped: %s", d->FileNumberingFormat);
        d->FileNumberingFormat[0] = 0;
    }
    if (v <= 6 && !d->ImageEffectName[0] && d->EffectName[0]) {
        frendeCopyText(d->ImageEffectName, d->EffectName);
        d->EffectName[0] = 0;
    }
    return 1;
}

int64_t frendeCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxFileRenderData* from = frendeDataOf(obj);
    KxFileRenderData* to = frendeDataOf(copy);
    KxNewList(&to->Outputs);
    for (KxNode* n = from->Outputs.head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxOutputEntry*>(n);
        KxOutputEntry* c = frendeNewEntry(e->OutputName, e->FileName);
        if (!c) {
            KxObjectDelete(copy);
            return 0;
        }
        KxAddTail(&to->Outputs, c);
    }
    return reinterpret_cast<intptr_t>(copy);
}

// ---- outputs ----

int64_t frendeOutputsChanged(KxClass* cl, void* obj) {
    KxTagItem notice[] = {{KxFIREA_Outputs, 0, 0}, {KxTAG_END, 0, 0}};
    return KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, notice);
}

KxOutputEntry* frendeFirstOutput(KxFileRenderData* d) {
    KxNode* n = d->Outputs.head;
    return n && n->succ ? reinterpret_cast<KxOutputEntry*>(n) : nullptr;
}

int64_t frendeAddOutput(KxClass* cl, void* obj, const char* file, const char* output) {
    KxFileRenderData* d = frendeDataOf(obj);
    if (!file) {
        KxOutputEntry* first = frendeFirstOutput(d);
        file = first && first->FileName && first->FileName[0] ? first->FileName : "unnamed";
    }
    if (output) {
        KxOutputEntry* e = frendeNewEntry(output, file);
        if (!e) KX_FAIL(__FILE__, __LINE__, 0, "kxfrende: %s", KxAppStr(KxSTR_NotEnoughMemory));
        KxAddTail(&d->Outputs, e);
    }
    frendeOutputsChanged(cl, obj);
    return reinterpret_cast<intptr_t>(obj);
}

bool frendeSame(const char* a, const char* b) {
    return strcmp(a ? a : "", b ? b : "") == 0;
}

int64_t frendeRemoveOutput(KxClass* cl, void* obj, const char* file, const char* output) {
    KxFileRenderData* d = frendeDataOf(obj);
    for (KxNode* n = d->Outputs.head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxOutputEntry*>(n);
        if (!frendeSame(e->OutputName, output) || !frendeSame(e->FileName, file)) continue;
        KxRemove(e);
        frendeFreeEntry(e);
        frendeOutputsChanged(cl, obj);
        return 1;
    }
    return 0;
}

int64_t frendeUpdateFileName(KxClass* cl, void* obj, const char* file, const char* old, const char* output) {
    if (!file) KX_FAIL(__FILE__, __LINE__, 0, "kxfrende: %s", "no new file name");
    KxFileRenderData* d = frendeDataOf(obj);
    for (KxNode* n = d->Outputs.head; n && n->succ; n = n->succ) {
        auto* e = reinterpret_cast<KxOutputEntry*>(n);
        if (output && !frendeSame(e->OutputName, output)) continue;
        if (old && !frendeSame(e->FileName, old)) continue;
        char* copy = KxStrDup(file);
        if (!copy) break;
        KxStrFree(e->FileName);
        e->FileName = copy;
        frendeRelabel(e);
    }
    frendeOutputsChanged(cl, obj);
    return 1;
}

void frendeFreeClassCache() {
    if (frendeIcon) KxObjectDelete(frendeIcon);
    frendeIcon = nullptr;
}

int64_t frendeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return frendeCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return frendeClassAttrs(cl, obj, method, args);
    case KxRCM_FREECACHE:
        if (obj == cl) frendeFreeClassCache();
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            frendeFreeClassCache();
            KxAppCloseLocale(nullptr, frendeTexts, frendeTextCount);
            frendeCatalog = nullptr;
            frendeClass = nullptr;
            frendeNameCounter = 1;
            frendeMaxWidth = frendeMaxHeight = 1000000;
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    const auto* text = static_cast<const char*>(args);
    switch (method) {
    case KxRM_DELETE:
        frendeFreeOutputs(frendeDataOf(obj));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return frendeSet(cl, obj, args);
    case KxRM_GET: return frendeGet(cl, obj, args);
    case KxRM_READ: return frendeRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return frendeWrite(cl, obj, p1, p2, args);
    case KxRM_COPY: return frendeCopy(cl, obj, p1, p2, args);
    case KxFIREM_ADDOUTPUT: return frendeAddOutput(cl, obj, reinterpret_cast<const char*>(p1), text);
    case KxFIREM_REMOVEOUTPUT: return frendeRemoveOutput(cl, obj, reinterpret_cast<const char*>(p1), text);
    case KxFIREM_REMOVEALLOUTPUTS: frendeFreeOutputs(frendeDataOf(obj)); return 1;
    case KxFIREM_UPDATEOUTPUTFILENAME:
        return frendeUpdateFileName(cl, obj, reinterpret_cast<const char*>(p1), reinterpret_cast<const char*>(p2),
                                    text);
    case KxSLCTBLM_SELECT:
        frendeSetFlag(frendeDataOf(obj), 2, reinterpret_cast<intptr_t>(args));
        return reinterpret_cast<intptr_t>(obj);
    case KxSLCTBLM_ISSELECTED: return frendeDataOf(obj)->Flags & 2;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterFileRenderModelClass(KxApp* app) {
    if (frendeClass && KxClassFind(KxCLID_FILERENDERMODEL) == frendeClass) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    frendeCatalog = KxAppOpenLocale(app, "kxcode", "kxfrende", frendeTexts, frendeTextCount);
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_FILERENDERMODEL, frendeDispatcher,
                                int32_t(sizeof(KxFileRenderData)), KxRCA_Name, "kxfrende", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_DisplayName, frendeText(1), KxRCA_Generation, 1,
                                KxRCA_Version, frendeVersion, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != frendeDispatcher) {
        KxAppCloseLocale(app, frendeTexts, frendeTextCount);
        frendeCatalog = nullptr;
        return 0;
    }
    frendeClass = cl;
    return 1;
}
