// kxoutput: the target a render writes its rows into, and the source stored images are read back from.
#include <cmath>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kx/kxsys.h"
#include "kxoutputint.h"

namespace {

struct OutpFormat {
    KxNode node;
    uint32_t settingClass;
    uint32_t datatypeClass;
};

KxClass* outpClass = nullptr;
KxApp* outpApp = nullptr;
KxList outpFormats;
void* outpIcon = nullptr;
int32_t outpNameCounter = 0;
int32_t outpRunProjectCommands = 0;
const char* outpColorName = "Color";
const char* const* outpColorSubNames = nullptr;

KxStringEntry outpTexts[] = {{"ErrCmdFailed", const_cast<char*>("Output Command Failed\n%s"), 0}};
KxStringEntry* outpLocale = outpTexts;

KxClassSetting outpSettings[] = {
    {"RunProjectCommands", KxOUTPCA_RunProjectCommands, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

KxIconData outpIconData = {"kxfrio/cloutput", nullptr};

const char* outpText(int32_t i) {
    return outpLocale && outpLocale[i].text ? outpLocale[i].text : outpTexts[i].text;
}

inline KxMsgArgs outpWord(const void* p) {
    return const_cast<void*>(p);
}

void outpNotify(void* obj, uint32_t tag, int64_t value) {
    KxSendMsg(obj, KxMM_CHANGED, tag, value, KxTAG_END);
}

// Bounded copy of a text field; false (and nothing stored) when it does not fit.
bool outpStoreText(char* field, size_t size, const char* text, const char* what) {
    if (!text) text = "";
    size_t n = strlen(text);
    if (n >= size) {
        KxErrPos("kxoutput", 70);
        Kx_Error("kxoutput: %s of %zu characters is longer than %zu", what, n, size - 1);
        return false;
    }
    memcpy(field, text, n + 1);
    return true;
}

bool outpEndsWithSeparator(const char* s) {
    size_t n = strlen(s);
    return n > 0 && (s[n - 1] == '/' || s[n - 1] == '\\');
}

void outpSetPath(KxOutputData* d, const char* path) {
    if (!path) path = "";
    std::string full = path;
    if (!full.empty() && d->extension[0] && !strstr(path, d->extension) && !outpEndsWithSeparator(path))
        full += d->extension;
    outpStoreText(d->path, sizeof(d->path), full.c_str(), "Output path");
}

void outpSetOutputObject(KxOutputData* d, void* object) {
    if (object == d->outputObject) return;
    if (d->outputObject) KxSendMsgA3(d->outputObject, KxRM_UNREF, 0, 0, nullptr);
    d->outputObject = object;
    if (!object) return;
    KxSendMsgA3(object, KxRM_REF, 0, 0, nullptr);
    if (d->width == 0 || d->height == 0)
        KxGetAttrs(object, KxDTYPEA_Width, &d->width, KxDTYPEA_Height, &d->height, KxTAG_END);
}

void* outpGetIcon() {
    if (!outpIcon && KxClassFind(KxCLID_ICON))
        outpIcon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &outpIconData, KxICONA_Width, 16, KxICONA_Height,
                                  16, KxICONA_Depth, 8, KxTAG_END);
    return outpIcon;
}

// Stores one tag of this class; false when the tag is not ours.
bool outpSetOne(void* obj, KxOutputData* d, const KxTagItem* item, bool notify) {
    int64_t v = item->value;
    auto i32 = int32_t(v);
    switch (item->tag) {
    case KxOUTPA_Path: outpSetPath(d, reinterpret_cast<const char*>(v)); break;
    case KxOUTPA_Width: d->width = i32; break;
    case KxOUTPA_Height: d->height = i32; break;
    case KxOUTPA_BoxSupport: break;
    case KxOUTPA_TotalWidth:
        d->totalWidth = i32;
        d->totalWidthGiven = 1;
        break;
    case KxOUTPA_TotalHeight:
        d->totalHeight = i32;
        d->totalHeightGiven = 1;
        break;
    case KxOUTPA_OffsetX: d->offsetX = i32; break;
    case KxOUTPA_OffsetY: d->offsetY = i32; break;
    case KxOUTPA_OutputObject:
        if (reinterpret_cast<void*>(v) == d->outputObject) return true;
        outpSetOutputObject(d, reinterpret_cast<void*>(v));
        break;
    case KxOUTPA_Extension:
        outpStoreText(d->extension, sizeof(d->extension), reinterpret_cast<const char*>(v),
                      "Output extension");
        break;
    case KxOUTPA_Command:
        if (outpStoreText(d->command, sizeof(d->command), reinterpret_cast<const char*>(v), "Output command"))
            d->commandFromProject = 0;
        break;
    case KxOUTPA_LanguageId: d->languageId = i32; break;
    case KxOUTPA_IsFinal: d->isFinal = i32; break;
    case KxOUTPA_ClipX: d->clipX = i32; break;
    case KxOUTPA_ClipY: d->clipY = i32; break;
    case KxOUTPA_Progress: d->progress = reinterpret_cast<void*>(v); break;
    case KxOUTPA_Direction: d->direction = i32; break;
    case KxOUTPA_DontCopy: d->dontCopy = i32; break;
    case KxOUTPA_KeepOutputObject: d->keepOutputObject = i32; break;
    case KxOUTPA_BaseX: d->baseX = i32; break;
    case KxOUTPA_BaseY: d->baseY = i32; break;
    case KxOUTPA_DisableCommand: d->disableCommand = i32; break;
    case KxSLCTBLA_Manager: d->manager = reinterpret_cast<void*>(v); break;
    default: return false;
    }
    if (notify) outpNotify(obj, item->tag, v);
    return true;
}

// Answers one tag of this class; false when the tag is not ours.
bool outpGetOne(KxOutputData* d, const KxTagItem* item) {
    auto* a = reinterpret_cast<int32_t*>(item->value);
    auto* p = reinterpret_cast<const void**>(item->value);
    if (!a) return item->tag >= 548500 && item->tag <= 548599;
    switch (item->tag) {
    case KxOUTPA_Path: *p = d->path; return true;
    case KxOUTPA_Width: *a = d->width; return true;
    case KxOUTPA_Height: *a = d->height; return true;
    case KxOUTPA_BoxSupport: *a = 0; return true;
    case KxOUTPA_TotalWidth: *a = d->totalWidthGiven ? d->totalWidth : d->width; return true;
    case KxOUTPA_TotalHeight: *a = d->totalHeightGiven ? d->totalHeight : d->height; return true;
    case KxOUTPA_OffsetX: *a = d->offsetX; return true;
    case KxOUTPA_OffsetY: *a = d->offsetY; return true;
    case KxOUTPA_OutputObject: *p = d->outputObject; return true;
    case KxOUTPA_Extension: *p = d->extension; return true;
    case KxOUTPA_Command: *p = d->command; return true;
    case KxOUTPA_LanguageId: *a = d->languageId; return true;
    case KxOUTPA_IsFinal: *a = d->isFinal; return true;
    case KxOUTPA_ClipX: *a = d->clipX; return true;
    case KxOUTPA_ClipY: *a = d->clipY; return true;
    case KxOUTPA_SubNames: *p = outpColorSubNames; return true;
    case KxOUTPA_SubCount: *a = 3; return true;
    case KxOUTPA_ChannelId: *a = int32_t(KxCLID_COLORCHANNEL); return true;
    case KxOUTPA_StorageType: *a = int32_t(KxTID_BYTE); return true;
    case KxOUTPA_RayChannelList: *p = kxOutpRebuildRayList(d) ? &d->rayChannels : nullptr; return true;
    case KxOUTPA_BindingList: *p = &d->bindings; return true;
    case KxOUTPA_Direction: *a = d->direction; return true;
    case KxOUTPA_DontCopy: *a = d->dontCopy; return true;
    case KxOUTPA_IOReady: *a = d->plan ? 1 : 0; return true;
    case KxOUTPA_KeepOutputObject: *a = d->keepOutputObject; return true;
    case KxOUTPA_BaseX: *a = d->baseX; return true;
    case KxOUTPA_BaseY: *a = d->baseY; return true;
    case KxOUTPA_NormValue: *a = 255; return true;
    case KxOUTPA_Signed: *a = 0; return true;
    case KxOUTPA_DisableCommand: *a = d->disableCommand; return true;
    case KxOUTPA_IOPerChannel: {
        int32_t all = d->plan && d->planCount > 0 ? 1 : 0;
        for (int32_t i = 0; i < d->planCount; i++)
            if (!d->plan[i].whole) all = 0;
        *a = all;
        return true;
    }
    case KxRA_Error: *a = d->error; return true;
    case KxRA_Icon: *p = outpGetIcon(); return true;
    case KxSLCTBLA_Manager: *p = d->manager; return true;
    default: return false;
    }
}

// ---- methods ----

int64_t outpSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxOutputData* d = kxOutpDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && outpSetOne(obj, d, item, true)) continue;
        if (method == KxRM_GET && item->tag == KxOUTPA_ImgChannelList) {
            if (item->value)
                *reinterpret_cast<KxList**>(item->value) =
                    kxOutpRebuildImgList(obj, d) ? &d->imgChannels : nullptr;
            continue;
        }
        if (method == KxRM_GET && outpGetOne(d, item)) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t outpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    char name[32];
    snprintf(name, sizeof(name), "Output%d", outpNameCounter++);
    // A name among the caller's tags (a subclass's default) takes the place of ours.
    bool named = KxTagFind(KxRA_Name, static_cast<KxTagItem*>(args)) != nullptr;
    KxTagItem tags[] = {{named ? KxTAG_IGNORE : KxRA_Name, 0, reinterpret_cast<intptr_t>(name)},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    KxOutputData* d = kxOutpDataOf(created);
    KxNewList(&d->rayChannels);
    KxNewList(&d->imgChannels);
    KxNewList(&d->bindings);
    d->direction = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (item->tag != KxOUTPA_BoxSupport) outpSetOne(created, d, item, false);
    return reinterpret_cast<intptr_t>(created);
}

int64_t outpDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxOutputData* d = kxOutpDataOf(obj);
    kxOutpFreeBindings(&d->bindings);
    kxOutpFreeChannelList(&d->rayChannels);
    kxOutpFreeChannelList(&d->imgChannels);
    kxOutpFreePlan(d);
    kxOutpFreeTransfer(d);
    outpSetOutputObject(d, nullptr);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t outpCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    KxOutputData* s = kxOutpDataOf(obj);
    KxOutputData* d = kxOutpDataOf(copy);
    KxNewList(&d->rayChannels);
    KxNewList(&d->imgChannels);
    KxNewList(&d->bindings);
    d->plan = nullptr;
    d->planCount = 0;
    d->lineBuffer = nullptr;
    d->lineBufferSize = 0;
    d->transfer = nullptr;
    d->transferCapacity = 0;
    d->progress = nullptr;
    d->outputObject = nullptr;
    if (!kxOutpCopyBindings(&d->bindings, &s->bindings)) {
        KxSendMsgA3(copy, KxRM_DELETE, 0, 0, nullptr);
        return 0;
    }
    if (p1 == 0 && s->outputObject) {
        void* object = reinterpret_cast<void*>(KxSendMsgA3(s->outputObject, KxRM_COPY, 0, 0, nullptr));
        if (object) outpSetOutputObject(d, object);
    }
    return reinterpret_cast<intptr_t>(copy);
}

bool outpWriteLong(void* f, int64_t v) {
    return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(v))) != 0;
}

bool outpWriteStr(void* f, const char* s) {
    return KxSendMsgA3(f, KxFM_WRITESTR, 0, 0, outpWord(s ? s : "")) != 0;
}

int64_t outpWrite(KxClass* cl, void* obj, KxMsgArgs args) {
    KxOutputData* d = kxOutpDataOf(obj);
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, KxRM_WRITE, 0, 0, args)) return 0;
    const int64_t head[] = {
        d->direction,   d->dontCopy,        d->keepOutputObject, d->width, d->height, d->totalWidth,
        d->totalHeight, d->totalWidthGiven, d->totalHeightGiven, 0};
    for (int i = 0; i < 9; i++)
        if (!outpWriteLong(f, head[i])) return 0;
    if (!outpWriteLong(f, KxNodeCount(&d->bindings))) return 0;
    for (auto* b = reinterpret_cast<KxOutputBinding*>(d->bindings.head); b->node.succ;
         b = reinterpret_cast<KxOutputBinding*>(b->node.succ)) {
        if (!outpWriteStr(f, b->imgName) || !outpWriteStr(f, b->imgSubName) || !outpWriteStr(f, b->rayName) ||
            !outpWriteStr(f, b->raySubName) || !outpWriteLong(f, b->rayClid))
            return 0;
    }
    auto n = int32_t(strlen(d->command));
    if (!outpWriteLong(f, n)) return 0;
    if (n > 0 && !KxSendMsg(f, KxFM_WRITE, KxFIA_Buffer, d->command, KxFIA_Size, n, KxTAG_END)) return 0;
    return outpWriteLong(f, d->languageId) ? 1 : 0;
}

bool outpReadLong(void* f, int32_t* v) {
    return KxSendMsgA3(f, KxFM_READLONG, 0, 0, v) != 0;
}

bool outpReadStr(void* f, char* buffer) {
    buffer[0] = 0;
    KxSendMsg(f, KxFM_READSTR, KxFIA_Buffer, buffer, KxFIA_Size, 256, KxTAG_END);
    int32_t error = 0;
    KxGetAttrs(f, KxRA_Error, &error, KxTAG_END);
    return error == 0 || error == KxFERR_NoError;
}

int64_t outpReadFail(int32_t line, const char* what) {
    KxErrPos("kxoutput", line);
    Kx_Error("kxoutput: stored output record damaged (%s)", what);
    return 0;
}

int64_t outpRead(KxClass* cl, void* obj, KxMsgArgs args) {
    KxOutputData* d = kxOutpDataOf(obj);
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0));
    if (!f) return 0;
    if (!KxInheritA3(cl, obj, KxRM_READ, 0, 0, args)) return 0;
    kxOutpFreeBindings(&d->bindings);
    kxOutpFreeChannelList(&d->rayChannels);
    kxOutpFreeChannelList(&d->imgChannels);
    int32_t head[10] = {};
    for (int i = 0; i < 10; i++)
        if (!outpReadLong(f, &head[i])) return outpReadFail(330, "header");
    d->direction = head[0];
    d->dontCopy = head[1];
    d->keepOutputObject = head[2];
    d->width = head[3];
    d->height = head[4];
    d->totalWidth = head[5];
    d->totalHeight = head[6];
    d->totalWidthGiven = head[7];
    d->totalHeightGiven = head[8];
    if (head[9] < 0) return outpReadFail(341, "binding count");
    // Each binding is read one at a time, so a count larger than the file fails at its end.
    for (int32_t i = 0; i < head[9]; i++) {
        char names[4][256];
        int32_t clid = 0;
        for (auto& n : names)
            if (!outpReadStr(f, n)) return outpReadFail(347, "binding name");
        if (!outpReadLong(f, &clid)) return outpReadFail(349, "binding class");
        if (!KxSendMsg3(obj, KxOUTPM_ADDBINDING, names[2], names[0], KxOUTPA_ImgSubChannelName, names[1],
                        KxOUTPA_RaySubChannelName, names[3], KxOUTPA_RayChannelClass, clid, KxTAG_END))
            return 0;
    }
    if (KxVersionForClid(int32_t(KxCLID_OUTPUT), tags) < 3) return 1;
    int32_t n = 0;
    if (!outpReadLong(f, &n)) return outpReadFail(357, "command length");
    if (n < 0 || n >= int32_t(sizeof(d->command))) return outpReadFail(358, "command length");
    char command[256] = {};
    if (n > 0 && !KxSendMsg(f, KxFM_READ, KxFIA_Buffer, command, KxFIA_Size, n, KxTAG_END))
        return outpReadFail(360, "command");
    if (memchr(command, 0, size_t(n))) return outpReadFail(361, "command");
    int32_t language = 0;
    if (!outpReadLong(f, &language)) return outpReadFail(363, "language");
    memcpy(d->command, command, size_t(n) + 1);
    d->languageId = language;
    d->commandFromProject = n > 0 ? 1 : 0;
    return 1;
}

int64_t outpSelectChannel(KxMsgArgs args) {
    return reinterpret_cast<intptr_t>(args) == KxCLID_COLORCHANNEL ? 1 : 0;
}

int64_t outpSelectChannelByName(KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    return name && strcmp(name, outpColorName) == 0 ? 1 : 0;
}

int64_t outpEnumChannels(int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* target = reinterpret_cast<void*>(p1);
    auto method = uint32_t(reinterpret_cast<intptr_t>(args));
    if (!target) return 0;
    return KxSendMsg3(target, method, int32_t(KxTID_BYTE), outpColorName, KxOUTPA_SubCount, 3,
                      KxOUTPA_SubNames, outpColorSubNames, KxOUTPA_NormValue, 255, KxOUTPA_Signed, 0,
                      KxOUTPA_EnumUserData, p2, KxTAG_END);
}

int64_t outpBegin(void* obj, KxOutputData* d, KxMsgArgs args) {
    d->error = 0;
    d->lastRow = 0;
    void* o = d->outputObject;
    if (!o) return 0;
    d->objectClid = static_cast<KxObjectHeader*>(o)->clid;
    if (d->direction == 0) {
        KxSetAttrs(o, KxDTYPEA_Width, d->width, KxDTYPEA_Height, d->height, KxDTYPEA_OffsetX, d->offsetX,
                   KxDTYPEA_OffsetY, d->offsetY, KxDTYPEA_BaseX, d->baseX, KxDTYPEA_BaseY, d->baseY,
                   d->totalWidthGiven ? KxDTYPEA_TotalWidth : KxTAG_IGNORE, d->totalWidth,
                   d->totalHeightGiven ? KxDTYPEA_TotalHeight : KxTAG_IGNORE, d->totalHeight, KxTAG_END);
    } else {
        KxGetAttrs(o, KxDTYPEA_Width, &d->width, KxDTYPEA_Height, &d->height, KxDTYPEA_TotalWidth,
                   &d->totalWidth, KxDTYPEA_TotalHeight, &d->totalHeight, KxDTYPEA_OffsetX, &d->offsetX,
                   KxDTYPEA_OffsetY, &d->offsetY, KxDTYPEA_BaseX, &d->baseX, KxDTYPEA_BaseY, &d->baseY,
                   KxTAG_END);
    }
    if (!KxSendMsgA3(o, KxDTYPEM_BEGIN, 0, 0, nullptr)) {
        KxGetAttrs(o, KxRA_Error, &d->error, KxTAG_END);
        return 0;
    }
    if (!kxOutpBuildPlan(obj, d, args)) return 0;
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_BEGIN, 0, 0, KxArgWord(d->height));
    return 1;
}

int64_t outpEnd(void* obj, KxOutputData* d) {
    if (d->outputObject) KxSendMsgA3(d->outputObject, KxDTYPEM_END, 0, 0, nullptr);
    if (d->languageId != 0 && d->disableCommand == 0) KxSendMsgA3(obj, KxOUTPM_EXECCOMMAND, 0, 0, nullptr);
    kxOutpFreePlan(d);
    kxOutpFreeTransfer(d);
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_END, 0, 0, nullptr);
    return 1;
}

// A value for the command line: one argument however it is spelt. Backslashes become "/" (names
// handed to the system), quotes are escaped; outside quotes the value is put in quotes of its own.
std::string outpQuoted(const std::string& value, bool insideQuotes) {
    std::string out = insideQuotes ? "" : "\"";
    for (char c : value) {
        if (c == '\\')
            out += '/';
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    if (!insideQuotes) out += '"';
    return out;
}

struct OutpParts {
    std::string file, path, base, ext;
};

OutpParts outpSplitPath(const KxOutputData* d) {
    OutpParts p;
    p.file = d->path;
    const char* extension = d->extension;
    p.ext = extension[0] == '.' ? extension + 1 : extension;
    size_t sep = p.file.find_last_of("/\\");
    if (sep != std::string::npos) {
        p.path = p.file.substr(0, sep);
        p.base = p.file.substr(sep + 1);
    } else {
        p.base = p.file;
    }
    size_t at = extension[0] ? p.base.find(extension) : std::string::npos;
    if (at != std::string::npos) {
        p.base.resize(at);
    } else if (size_t dot = p.base.rfind('.'); dot != std::string::npos) {
        p.ext = p.base.substr(dot + 1);
        p.base.resize(dot);
    } else {
        p.ext.clear();
    }
    return p;
}

int64_t outpExpandCommand(void* obj, KxOutputData* d, int64_t p1, KxMsgArgs args) {
    auto* out = static_cast<char*>(args);
    auto* tmpl = reinterpret_cast<const char*>(p1);
    if (!out) KX_FAIL("kxoutput", 470, 0, "%s", "kxoutput: command expansion without a buffer");
    out[0] = 0;
    if (!tmpl) return reinterpret_cast<intptr_t>(obj);
    OutpParts parts = outpSplitPath(d);
    const struct {
        const char* token;
        const std::string* value;
    } tokens[] = {
        {"[file]", &parts.file}, {"[path]", &parts.path}, {"[base]", &parts.base}, {"[ext]", &parts.ext}};
    std::string result;
    bool quoted = false;
    size_t n = strnlen(tmpl, 255);
    for (size_t i = 0; i < n;) {
        bool replaced = false;
        for (const auto& t : tokens) {
            size_t len = strlen(t.token);
            if (strncmp(tmpl + i, t.token, len) != 0) continue;
            result += outpQuoted(*t.value, quoted);
            i += len;
            replaced = true;
            break;
        }
        if (replaced) continue;
        if (tmpl[i] == '\\' && i + 1 < n && tmpl[i + 1] == '"') {
            result += "\\\"";
            i += 2;
            continue;
        }
        if (tmpl[i] == '"') quoted = !quoted;
        result += tmpl[i++];
    }
    if (result.size() > 1023)
        KX_FAIL("kxoutput", 497, 0, "kxoutput: expanded command of %zu characters is longer than 1023",
                result.size());
    memcpy(out, result.c_str(), result.size() + 1);
    return reinterpret_cast<intptr_t>(obj);
}

void outpReportFailed(const char* command) {
    KxErrPos("kxoutput", 505);
    Kx_Error(outpText(0), command);
}

int64_t outpExecCommand(void* obj, KxOutputData* d) {
    if (d->languageId == 0) return reinterpret_cast<intptr_t>(obj);
    if (d->commandFromProject && !outpRunProjectCommands) {
        KxErrPos("kxoutput", 511);
        Kx_Error("kxoutput: the output command of a loaded project was not run (commands from projects are "
                 "off): %s",
                 d->command);
        return reinterpret_cast<intptr_t>(obj);
    }
    char buffer[1024] = {};
    if (!KxSendMsgA3(obj, KxOUTPM_EXPANDCOMMAND, reinterpret_cast<intptr_t>(d->command), 0, buffer)) {
        outpReportFailed(d->command);
        return reinterpret_cast<intptr_t>(obj);
    }
    if (d->languageId == 1) {
        if (!KxSystemCommand(buffer)) outpReportFailed(buffer);
        return reinterpret_cast<intptr_t>(obj);
    }
    void* language = KxObjectCreate(uint32_t(d->languageId), KxTAG_END);
    if (!language) {
        outpReportFailed(buffer);
        return reinterpret_cast<intptr_t>(obj);
    }
    if (!KxSendMsgA3(language, KxPLM_INTERP, 0, 0, buffer)) outpReportFailed(buffer);
    KxObjectDelete(language);
    return reinterpret_cast<intptr_t>(obj);
}

uint32_t outpFindSetting(uint32_t datatypeClass) {
    for (auto* f = reinterpret_cast<OutpFormat*>(outpFormats.head); f && f->node.succ;
         f = reinterpret_cast<OutpFormat*>(f->node.succ))
        if (f->datatypeClass == datatypeClass) return f->settingClass;
    return 0;
}

int64_t outpRegisterFormat(int64_t p1, KxMsgArgs args) {
    auto* f = static_cast<OutpFormat*>(KxAllocMem(sizeof(OutpFormat), KxMEMF_CLEAR));
    if (!f) return 0;
    f->settingClass = uint32_t(p1);
    f->datatypeClass = uint32_t(reinterpret_cast<intptr_t>(args));
    KxAddTail(&outpFormats, f);
    return 1;
}

int64_t outpCreateRawImage(int64_t p1, int64_t p2, KxMsgArgs args) {
    void* image = args;
    if (!image) return 0;
    int32_t clid = 0;
    KxGetAttrs(image, KxRA_ClassID, &clid, KxTAG_END);
    if (clid == 0) clid = int32_t(static_cast<KxObjectHeader*>(image)->clid);
    uint32_t setting = outpFindSetting(uint32_t(clid));
    if (setting == 0) setting = KxCLID_OUTPUT;
    void* raw = reinterpret_cast<void*>(KxSendClassMsgA3(setting, KxOUTPCM_COPYTORAWIMAGE, p1, p2, args));
    if (!raw) return 0;
    KxSendMsgA3(raw, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, outpWord(outpColorName));
    return reinterpret_cast<intptr_t>(raw);
}

typedef int32_t (*OutpProgressRoutine)(int32_t percent, void* data);

int64_t outpCopyToRawImage(int64_t p1, int64_t p2, KxMsgArgs args) {
    void* image = args;
    if (!image) return 0;
    int32_t w = 0, h = 0, t = 0, n = 0, s = 0;
    KxGetAttrs(image, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxDTYPEA_ChannelType, &t, KxDTYPEA_NormValue,
               &n, KxDTYPEA_Signed, &s, KxTAG_END);
    if (w <= 0 || h <= 0 || t < 1 || t > 4)
        KX_FAIL("kxoutput", 570, 0, "kxoutput: cannot copy a %dx%d image", w, h);
    void* raw = KxObjectCreate(KxCLID_RAWIMAGE, KxDTYPEA_Width, w, KxDTYPEA_Height, h, KxRAWIA_KeepImage, 1,
                               KxTAG_END);
    if (!raw) return 0;
    if (!KxSendMsg3(raw, KxCHSETM_ADDCHANNEL, 0, KxCLID_COLORCHANNEL, KxDTYPEA_ChannelType, t,
                    KxDTYPEA_SubCount, 3, KxDTYPEA_NormValue, n, KxDTYPEA_Signed, s, KxCHSETA_Name,
                    outpColorName, KxTAG_END)) {
        KxObjectDelete(raw);
        return 0;
    }
    KxSendMsgA3(image, KxDTYPEM_BEGIN, 0, 0, nullptr);
    KxSendMsgA3(raw, KxDTYPEM_BEGIN, 0, 0, nullptr);
    KxSendMsgA3(raw, KxCHSETM_SELECTCHANNEL, 0, 0, KxArgWord(KxCLID_COLORCHANNEL));
    uint8_t* data = nullptr;
    KxGetAttrs(raw, KxDTYPEA_Data, &data, KxTAG_END);
    auto routine = reinterpret_cast<OutpProgressRoutine>(p1);
    int64_t rowSize = int64_t(KxSizeofType(uint32_t(t))) * w * 3;
    for (int32_t y = 0; data && y < h; y++) {
        KxSendMsg3(image, KxDTYPEM_GETROW, y, data + y * rowSize, KxDTYPEA_ChannelType, t, KxDTYPEA_SubCount,
                   3, KxDTYPEA_NormValue, n, KxDTYPEA_Signed, s, KxTAG_END);
        if (routine && !routine(int32_t(int64_t(y) * 100 / h), reinterpret_cast<void*>(p2))) break;
    }
    KxSendMsgA3(image, KxDTYPEM_END, 0, 0, nullptr);
    KxSendMsgA3(raw, KxDTYPEM_END, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(raw);
}

int64_t outpClassAttr(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 1;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxOUTPCA_RunProjectCommands) {
            if (method == KxRM_SETCLATTR)
                outpRunProjectCommands = int32_t(item->value) ? 1 : 0;
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = outpRunProjectCommands;
            continue;
        }
        if (!KxInheritTag(cl, obj, method, item)) result = 0;
    }
    return result;
}

int64_t outpClassFree(void* obj) {
    if (obj != outpClass) return 1;
    KxAppCloseLocale(outpApp, outpTexts, 1);
    while (void* f = KxRemHead(&outpFormats))
        KxFreeMem(f);
    if (outpIcon) KxObjectDelete(outpIcon);
    outpIcon = nullptr;
    outpClass = nullptr;
    outpRunProjectCommands = 0;
    return 1;
}

int64_t outpFreeCache(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == outpClass && outpIcon) {
        KxObjectDelete(outpIcon);
        outpIcon = nullptr;
    }
    KxInheritA3(cl, obj, method, p1, p2, args);
    return 1;
}

int64_t outpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxOUTPM_BUFFERFULL: return kxOutpBufferFull(obj, kxOutpDataOf(obj), p1, args); // per row: first
    case KxOUTPM_COPYLINE: return kxOutpCopyLine(obj, kxOutpDataOf(obj), p1, p2, args);
    case KxOUTPM_READLINE: return kxOutpReadLine(obj, kxOutpDataOf(obj), p1, p2, args);
    case KxOUTPM_READCHANNEL: return kxOutpReadChannel(kxOutpDataOf(obj), p1, p2, args);
    case KxOUTPM_WRITECHANNEL: return kxOutpWriteChannel(kxOutpDataOf(obj), p1, p2, args);
    case KxOUTPM_READPIXEL: return kxOutpReadPixel(obj, kxOutpDataOf(obj), p1, p2, args);
    case KxOUTPM_WRITEPIXEL: return kxOutpWritePixel(obj, kxOutpDataOf(obj), p1, p2, args);
    case KxRM_CREATE: return outpCreate(cl, obj, p1, p2, args);
    case KxRM_DELETE: return outpDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return outpSetGet(cl, obj, method, args);
    case KxRM_GET: return outpSetGet(cl, obj, method, args);
    case KxRM_READ: return outpRead(cl, obj, args);
    case KxRM_WRITE: return outpWrite(cl, obj, args);
    case KxRM_COPY: return outpCopy(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR: return outpClassAttr(cl, obj, method, args);
    case KxRM_GETCLATTR: return outpClassAttr(cl, obj, method, args);
    case KxRCM_CLASSFREE: return outpClassFree(obj);
    case KxRCM_FREECACHE: return outpFreeCache(cl, obj, method, p1, p2, args);
    case KxSLCTBLM_SELECT:
        kxOutpDataOf(obj)->selected = int32_t(reinterpret_cast<intptr_t>(args));
        return reinterpret_cast<intptr_t>(obj);
    case KxSLCTBLM_ISSELECTED: return kxOutpDataOf(obj)->selected;
    case KxOUTPM_SELECTCHANNEL: return outpSelectChannel(args);
    case KxOUTPM_SELECTCHANNELBYNAME: return outpSelectChannelByName(args);
    case KxOUTPM_QUERYCHANNEL: return outpSelectChannelByName(args);
    case KxOUTPM_ENUMCHANNELS: return outpEnumChannels(p1, p2, args);
    case KxOUTPM_BEGIN: return outpBegin(obj, kxOutpDataOf(obj), args);
    case KxOUTPM_END: return outpEnd(obj, kxOutpDataOf(obj));
    case KxOUTPM_EXPANDCOMMAND: return outpExpandCommand(obj, kxOutpDataOf(obj), p1, args);
    case KxOUTPM_EXECCOMMAND: return outpExecCommand(obj, kxOutpDataOf(obj));
    case KxOUTPM_ADDIMAGECHANNEL: return kxOutpAddImageChannel(kxOutpDataOf(obj), p2, args);
    case KxOUTPM_ADDBINDING: return kxOutpAddBinding(obj, kxOutpDataOf(obj), p1, p2, args);
    case KxOUTPM_REMOVEBINDING: return kxOutpRemoveBinding(obj, kxOutpDataOf(obj), p1, p2, args);
    case KxOUTPM_BINDRAYCHANNEL: return kxOutpBindRayChannel(obj, kxOutpDataOf(obj), p1, args);
    case KxOUTPM_BINDRAYSUBCHANNEL: return kxOutpBindRaySubChannel(obj, kxOutpDataOf(obj), p1, p2, args);
    case KxOUTPM_CLEARBINDINGS: return kxOutpClearBindings(obj, kxOutpDataOf(obj));
    case KxOUTPM_MAKEDEFAULTBINDINGS: return kxOutpMakeDefaultBindings(obj, kxOutpDataOf(obj), args);
    case KxOUTPM_UPDATEBINDINGS: return kxOutpUpdateBindings(obj, kxOutpDataOf(obj), true);
    case KxOUTPM_UPDATEBINDINGSBYIMAGE: return kxOutpUpdateBindings(obj, kxOutpDataOf(obj), false);
    case KxOUTPM_FINDBINDING: return kxOutpFindBindingMsg(kxOutpDataOf(obj), p1, p2, args);
    case KxOUTPM_COLLECTRAYNODES: return kxOutpCollectRayNodes(obj, kxOutpDataOf(obj), args);
    case KxOUTPCM_COLLECTRAYNODELIST: return kxOutpCollectRayNodeList(p1, args);
    case KxOUTPCM_FREERAYNODELIST: return kxOutpFreeRayNodeList(args);
    case KxOUTPM_CHANNELIDENTITYBINDINGS:
        return kxOutpChannelIdentityBindings(obj, kxOutpDataOf(obj), p1, args);
    case KxOUTPM_CHANNELLISTIDENTITYBINDINGS:
        return kxOutpChannelListIdentityBindings(obj, kxOutpDataOf(obj), args);
    case KxOUTPM_SELECTRAYCHANNEL: return kxOutpSelectRayChannel(obj, kxOutpDataOf(obj), args);
    case KxOUTPM_GETCHANNELREADER: return kxOutpChannelAccess(kxOutpDataOf(obj), p1, args, false);
    case KxOUTPM_GETCHANNELWRITER: return kxOutpChannelAccess(kxOutpDataOf(obj), p1, args, true);
    case KxOUTPCM_CREATERAWIMAGE: return outpCreateRawImage(p1, p2, args);
    case KxOUTPCM_COPYTORAWIMAGE: return outpCopyToRawImage(p1, p2, args);
    case KxOUTPCM_REGISTERIMAGEFORMAT: return outpRegisterFormat(p1, args);
    case KxOUTPCM_FINDSETTINGCLASS: return outpFindSetting(uint32_t(reinterpret_cast<intptr_t>(args)));
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KxOutputData* kxOutpDataOf(void* obj) {
    return static_cast<KxOutputData*>(KxInstData(outpClass, obj));
}

KX_API int32_t KxRegisterOutputClass(KxApp* app) {
    if (outpClass && KxClassFind(KxCLID_OUTPUT) == outpClass) return 1;
    if (!KxRegisterRaySampleClass(app) || !KxRegisterColorChannelClass(app) || !KxRegisterModelClass(app))
        return 0;
    if (!KxRegisterRawImageClass(app)) return 0;
    outpLocale = KxAppOpenLocale(app, "kxfrio", "kxoutput", outpTexts, 1);
    KxClass* cl =
        KxClassCreate(KxCLID_MODEL, KxCLID_OUTPUT, outpDispatcher, int32_t(sizeof(KxOutputData)), KxRCA_Name,
                      "kxoutput", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxfrio", KxRCA_Generation, 1,
                      KxRCA_Version, 3, KxRCA_Settings, outpSettings, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, outpTexts, 1);
        outpLocale = outpTexts;
        return 0;
    }
    outpClass = cl;
    outpApp = app;
    outpNameCounter = 0;
    KxNewList(&outpFormats);
    const char* name = nullptr;
    KxGetClassAttrs(KxCLID_COLORCHANNEL, KxRCA_Name, &name, KxCHCA_SubNames, &outpColorSubNames, KxTAG_END);
    outpColorName = name ? name : "Color";
    return 1;
}
