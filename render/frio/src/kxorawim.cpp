// kxorawim: raw output settings that render into a raw image in memory; copies an image into outputs.
#include <cstring>
#include <vector>

#include "kx/kxdtype.h"
#include "kx/kxfrio.h"
#include "kx/kxoutrec.h"
#include "kx/kxoops.h"
#include "kx/kxrawim.h"

namespace {

struct OrimData {
    void* raw; // plain copy of the output object
    KxList* channels;
};

KxClass* orimClass = nullptr;

inline OrimData* orimDataOf(void* obj) {
    return static_cast<OrimData*>(KxInstData(orimClass, obj));
}

KxList* orimChannels(void* obj) {
    KxList* list = nullptr;
    KxGetAttrs(obj, KxRAWOSETA_ChannelList, &list, KxTAG_END);
    return list;
}

void orimTakeObject(void* obj, OrimData* d, void* object) {
    if (object == d->raw) return;
    d->raw = object;
    if (!object) return;
    int32_t keep = 0;
    KxGetAttrs(object, KxRAWIA_KeepImage, &keep, KxTAG_END);
    KxSetAttrs(obj, KxOUTPA_KeepOutputObject, keep, KxTAG_END);
}

void orimDecide(KxRawChannelEntry* e) {
    if (e->normValue == 0)
        e->normValue =
            int32_t(KxSendClassMsgA3(e->clid, KxCHCM_MAPNORMALVALUE, 0, 0, KxArgWord(e->storageType)));
    if (e->isSigned == -1)
        e->isSigned =
            int8_t(KxSendClassMsgA3(e->clid, KxCHCM_MAPSIGNED, 0, 0, KxArgWord(e->storageType)) ? 1 : 0);
}

// ---- methods ----

int64_t orimCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{KxOUTPA_Extension, 0, reinterpret_cast<intptr_t>(".kxi")},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    OrimData* d = orimDataOf(created);
    d->raw = nullptr;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (item->tag == KxOUTPA_OutputObject)
            orimTakeObject(created, d, reinterpret_cast<void*>(item->value));
    d->channels = orimChannels(created);
    return reinterpret_cast<intptr_t>(created);
}

int64_t orimSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    OrimData* d = orimDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET && d->raw && (item->tag == KxOUTPA_OffsetX || item->tag == KxOUTPA_OffsetY))
            // The output keeps the offset too: its next begin hands it to the image again.
            KxSetAttrs(d->raw, item->tag == KxOUTPA_OffsetX ? KxDTYPEA_OffsetX : KxDTYPEA_OffsetY,
                       item->value, KxTAG_END);
        if (method == KxRM_SET && item->tag == KxOUTPA_OutputObject)
            orimTakeObject(obj, d, reinterpret_cast<void*>(item->value));
        if (method == KxRM_GET && item->tag == KxOUTPA_BoxSupport) {
            int32_t share = 0;
            if (d->raw) KxGetAttrs(d->raw, KxRAWIA_ShareImageData, &share, KxTAG_END);
            if (item->value) *reinterpret_cast<int32_t*>(item->value) = share;
            continue;
        }
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t orimCopy(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    OrimData* d = orimDataOf(copy);
    d->channels = orimChannels(copy);
    d->raw = nullptr;
    KxGetAttrs(copy, KxOUTPA_OutputObject, &d->raw, KxTAG_END);
    return reinterpret_cast<intptr_t>(copy);
}

int64_t orimBegin(KxClass* cl, void* obj, OrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t keep = 0;
    KxGetAttrs(obj, KxOUTPA_KeepOutputObject, &keep, KxTAG_END);
    if (d->raw) {
        KxSetAttrs(d->raw, KxRAWIA_KeepImage, keep, KxTAG_END);
    } else {
        void* raw = KxObjectCreate(KxCLID_RAWIMAGE, KxRAWIA_KeepImage, keep, KxTAG_END);
        if (!raw) return 0;
        for (auto* e = reinterpret_cast<KxRawChannelEntry*>(d->channels->head); e && e->node.succ;
             e = reinterpret_cast<KxRawChannelEntry*>(e->node.succ)) {
            orimDecide(e);
            if (!KxSendMsg3(raw, KxCHSETM_ADDCHANNEL, e->number, e->clid, KxDTYPEA_ChannelType,
                            e->storageType, KxDTYPEA_SubCount, e->subCount, KxDTYPEA_Data, e->externalData,
                            KxDTYPEA_NormValue, e->normValue, KxDTYPEA_Signed, int32_t(e->isSigned),
                            KxCHSETA_Name, e->node.name, KxTAG_END)) {
                KxObjectDelete(raw);
                return 0;
            }
        }
        KxSetAttrs(obj, KxOUTPA_OutputObject, raw, KxTAG_END);
    }
    return KxInheritA3(cl, obj, KxOUTPM_BEGIN, p1, p2, args);
}

int64_t orimEnd(KxClass* cl, void* obj, OrimData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int64_t r = KxInheritA3(cl, obj, KxOUTPM_END, p1, p2, args);
    int32_t keep = 0;
    KxGetAttrs(obj, KxOUTPA_KeepOutputObject, &keep, KxTAG_END);
    if (!keep && d->raw) KxSetAttrs(obj, KxOUTPA_OutputObject, nullptr, KxTAG_END);
    return r;
}

// ---- copying an image into a list of outputs ----

struct OrimAssign {
    void* reader = nullptr;
    void* line = nullptr;
    KxList a, b, f;
    uint8_t* buffer = nullptr;
    void* progress = nullptr;
    std::vector<void*> begun;
};

bool orimCancelled(void* progress, double fraction) {
    return progress && KxSendMsgA3(progress, KxPROGM_SETFRACTION, 0, 0, &fraction) != 0;
}

void orimFinish(OrimAssign& m) {
    for (void* o : m.begun)
        KxSendMsgA3(o, KxOUTPM_END, 0, 0, nullptr);
    if (m.line) KxObjectDelete(m.line);
    if (m.reader) KxObjectDelete(m.reader);
    KxFreeMem(m.buffer);
    KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FREERAYNODELIST, 0, 0, &m.f);
    KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FREERAYNODELIST, 0, 0, &m.b);
    KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FREERAYNODELIST, 0, 0, &m.a);
    if (m.progress) KxSendMsgA3(m.progress, KxPROGM_END, 0, 0, nullptr);
}

bool orimChannelPath(OrimAssign& m, const std::vector<void*>& outs, int32_t w, int32_t h, int64_t unit) {
    uint64_t bytes = uint64_t(unit) * uint64_t(w) * uint64_t(h);
    m.buffer = static_cast<uint8_t*>(KxAllocMem(bytes ? bytes : 1, KxMEMF_CLEAR));
    if (!m.buffer) return false;
    int64_t step = 0;
    double total = double((int64_t(outs.size()) + 1) * KxNodeCount(&m.f) * h + 1);
    for (auto* f = reinterpret_cast<KxRayNode*>(m.f.head); f->node.succ;
         f = reinterpret_cast<KxRayNode*>(f->node.succ)) {
        int32_t n = 0;
        KxGetClassAttrs(f->clid, KxCHCA_SubCount, &n, KxTAG_END);
        int64_t rowBytes = int64_t(KxSizeofType(uint32_t(f->storageType))) * n * w;
        KxTagItem tags[] = {{KxOUTPA_Width, 0, w},
                            {KxOUTPA_SubCount, 0, n},
                            {KxOUTPA_StorageType, 0, f->storageType},
                            {KxOUTPA_NormValue, 0, f->normValue},
                            {KxOUTPA_Signed, 0, f->isSigned == 255 ? 0 : f->isSigned},
                            {KxTAG_END, 0, 0}};
        auto tick = [&]() {
            bool stop = step % 4 == 0 && orimCancelled(m.progress, double(step) / total);
            step++;
            return !stop;
        };
        if (KxSendMsgA3(m.reader, KxOUTPM_SELECTRAYCHANNEL, 0, 0, f->node.name)) {
            for (int32_t j = 0; j < h; j++) {
                if (!KxSendMsgA3(m.reader, KxOUTPM_READCHANNEL, j,
                                 reinterpret_cast<intptr_t>(m.buffer + j * rowBytes), tags))
                    break;
                if (!tick()) return false;
            }
        }
        for (void* o : outs) {
            if (!KxSendMsgA3(o, KxOUTPM_SELECTRAYCHANNEL, 0, 0, f->node.name)) continue;
            for (int32_t j = 0; j < h; j++) {
                if (!KxSendMsgA3(o, KxOUTPM_WRITECHANNEL, j,
                                 reinterpret_cast<intptr_t>(m.buffer + j * rowBytes), tags))
                    break;
                if (!tick()) return false;
            }
        }
    }
    return true;
}

bool orimLinePath(OrimAssign& m, const std::vector<void*>& outs, int32_t w, int32_t h, void* sample) {
    m.line = KxObjectCreate(KxCLID_RAWIMAGESETTINGS, KxOUTPA_Width, w, KxOUTPA_Height, 1, KxTAG_END);
    if (!m.line || !KxSendMsgA3(m.line, KxRAWOSETM_INSERTCHANNELLIST, 0, 0, &m.f) ||
        !KxSendMsgA3(m.line, KxOUTPM_BEGIN, 0, 0, sample))
        return false;
    void* row = nullptr;
    KxGetAttrs(m.line, KxOUTPA_OutputObject, &row, KxTAG_END);
    if (!row) return false;
    for (int32_t i = 0; i < h; i++) {
        KxSendMsgA3(m.reader, KxOUTPM_READLINE, i, 0, row);
        for (void* o : outs)
            KxSendMsgA3(o, KxOUTPM_COPYLINE, 0, i, row);
        if (i % 2 == 0 && orimCancelled(m.progress, double(i) / double(h + 1))) return false;
    }
    KxSendMsgA3(m.line, KxOUTPM_END, 0, 0, nullptr);
    return true;
}

int64_t orimMultiAssign(int64_t p1, int64_t p2, KxMsgArgs args) {
    void* image = reinterpret_cast<void*>(p1);
    auto* outputs = reinterpret_cast<KxList*>(p2);
    auto* tags = static_cast<KxTagItem*>(args);
    if (!image || !outputs) return 0;
    auto setting = uint32_t(KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_FINDSETTINGCLASS, 0, 0,
                                             KxArgWord(static_cast<KxObjectHeader*>(image)->clid)));
    if (!setting) return 0;
    OrimAssign m;
    KxNewList(&m.a);
    KxNewList(&m.b);
    KxNewList(&m.f);
    m.progress = reinterpret_cast<void*>(KxTagVal(tags, KxORIMA_Progress, 0));
    void* sample = reinterpret_cast<void*>(KxTagVal(tags, KxORIMA_RaySample, 0));
    int32_t w = 0, h = 0;
    KxGetAttrs(image, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    std::vector<void*> outs;
    for (auto* o = reinterpret_cast<KxObjectHeader*>(outputs->head); o && o->succ; o = o->succ) {
        outs.push_back(o);
        int32_t ow = 0;
        KxGetAttrs(o, KxOUTPA_Width, &ow, KxTAG_END);
        if (ow > w) w = ow;
    }
    m.progress = m.progress ? m.progress : nullptr;
    bool ok = true;
    m.reader = KxObjectCreate(setting, KxOUTPA_OutputObject, image, KxTAG_END);
    ok = m.reader && KxSendMsgA3(m.reader, KxOUTPM_MAKEDEFAULTBINDINGS, 0, 0, sample);
    KxList single;
    KxNewList(&single);
    if (ok) {
        KxAddTail(&single, m.reader);
        ok = KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_COLLECTRAYNODELIST, reinterpret_cast<intptr_t>(&single),
                              0, &m.a) &&
             KxSendClassMsgA3(KxCLID_OUTPUT, KxOUTPCM_COLLECTRAYNODELIST, p2, 0, &m.b);
        KxRemove(m.reader);
    }
    int64_t unit = 1;
    if (ok) {
        auto* n = reinterpret_cast<KxRayNode*>(m.a.head);
        while (n && n->node.succ) {
            auto* next = reinterpret_cast<KxRayNode*>(n->node.succ);
            if (KxFindName(&m.b, n->node.name)) {
                KxRemove(n);
                KxAddTail(&m.f, n);
                int32_t subs = 0;
                KxGetClassAttrs(n->clid, KxCHCA_SubCount, &subs, KxTAG_END);
                int64_t size = int64_t(KxSizeofType(uint32_t(n->storageType))) * subs;
                if (size > unit) unit = size;
            }
            n = next;
        }
    }
    bool perChannel = true;
    if (ok && !KxSendMsgA3(m.reader, KxOUTPM_BEGIN, 0, 0, sample)) ok = false;
    if (ok) m.begun.push_back(m.reader);
    for (size_t i = 0; ok && i < outs.size(); i++) {
        if (!KxSendMsgA3(outs[i], KxOUTPM_BEGIN, 0, 0, sample)) {
            ok = false;
            break;
        }
        m.begun.push_back(outs[i]);
        int32_t per = 0;
        KxGetAttrs(outs[i], KxOUTPA_IOPerChannel, &per, KxTAG_END);
        if (!per) perChannel = false;
    }
    if (ok && m.progress) KxSendMsgA3(m.progress, KxPROGM_BEGIN, 0, 0, KxArgWord(100));
    if (ok) ok = perChannel ? orimChannelPath(m, outs, w, h, unit) : orimLinePath(m, outs, w, h, sample);
    orimFinish(m);
    return ok ? 1 : 0;
}

int64_t orimDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return orimCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return orimSetGet(cl, obj, method, args);
    case KxRM_GET: return orimSetGet(cl, obj, method, args);
    case KxRM_COPY: return orimCopy(cl, obj, p1, p2, args);
    case KxOUTPM_BEGIN: return orimBegin(cl, obj, orimDataOf(obj), p1, p2, args);
    case KxOUTPM_END: return orimEnd(cl, obj, orimDataOf(obj), p1, p2, args);
    case KxORIMCM_MULTIASSIGN: return orimMultiAssign(p1, p2, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRawImageSettingsClass(KxApp* app) {
    if (orimClass && KxClassFind(KxCLID_RAWIMAGESETTINGS) == orimClass) return 1;
    if (!KxRegisterRawOutputSettingsClass(app) || !KxRegisterRawImageClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_RAWOUTPUTSETTINGS, KxCLID_RAWIMAGESETTINGS, orimDispatcher,
                                int32_t(sizeof(OrimData)), KxRCA_Name, "kxorawim", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxfrio", KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    orimClass = cl;
    return 1;
}
