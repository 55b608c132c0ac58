// kxoutput, transfers: the transfer plan built from the bindings and the row, channel and pixel moves.
#include <cstring>

#include "kx/kxoops.h"
#include "kxoutputint.h"

namespace {

constexpr int32_t planMaxSub = 3; // every per-pixel area of the line and transfer buffers holds 3 doubles

inline KxOutputChannelNode* planFirstNode(KxList* list) {
    auto* n = reinterpret_cast<KxOutputChannelNode*>(list->head);
    return n && n->node.succ ? n : nullptr;
}

inline KxOutputChannelNode* planNextNode(KxOutputChannelNode* n) {
    auto* x = reinterpret_cast<KxOutputChannelNode*>(n->node.succ);
    return x && x->node.succ ? x : nullptr;
}

inline KxOutputBinding* planFirstBinding(KxList* list) {
    auto* b = reinterpret_cast<KxOutputBinding*>(list->head);
    return b && b->node.succ ? b : nullptr;
}

inline KxOutputBinding* planNextBinding(KxOutputBinding* b) {
    auto* n = reinterpret_cast<KxOutputBinding*>(b->node.succ);
    return n && n->node.succ ? n : nullptr;
}

int32_t planPosition(const char* const* names, int32_t count, const char* name) {
    for (int32_t i = 0; names && i < count; i++)
        if (names[i] && strcmp(names[i], name ? name : "") == 0) return i;
    return -1;
}

bool planFillRay(KxOutputIoPlanEntry* e, const char* name, const char* sub, uint32_t clid, void* sample) {
    e->rayClid = clid;
    if (sample)
        e->rayIndex = int32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>(name)));
    else
        e->rayIndex =
            int32_t(KxSendClassMsgA3(KxCLID_RAYSAMPLE, KxRAYSMPCM_GETCHANNELINDEX, 0, 0, KxArgWord(clid)));
    int32_t count = 0;
    const char* const* names = nullptr;
    KxGetClassAttrs(clid, KxCHCA_SubCount, &count, KxCHCA_SubNames, &names, KxTAG_END);
    e->raySubCount = count;
    e->raySubIndex = 0;
    if (count < 1 || count > planMaxSub) e->rayIndex = 0;
    if (count > 1) {
        e->raySubIndex = planPosition(names, count, sub);
        if (e->raySubIndex < 0) {
            e->raySubIndex = 0;
            e->rayIndex = 0;
        }
    }
    return e->rayIndex != 0;
}

bool planFillImage(void* obj, KxOutputIoPlanEntry* e, const char* name, const char* sub) {
    e->imgSubCount = 0;
    if (!KxSendMsgA3(obj, KxOUTPM_SELECTCHANNELBYNAME, 0, 0, const_cast<char*>(name))) return false;
    int32_t id = 0, count = 0;
    const char* const* names = nullptr;
    KxGetAttrs(obj, KxOUTPA_ChannelId, &id, KxOUTPA_SubCount, &count, KxOUTPA_SubNames, &names, KxTAG_END);
    if (count < 1 || count > planMaxSub) return false;
    int32_t index = count == 1 ? 0 : planPosition(names, count, sub);
    if (index < 0) return false;
    e->imgId = id;
    e->imgSubCount = count;
    e->imgSubIndex = index;
    return true;
}

void planGetHandle(void* obj, KxOutputData* d, KxOutputIoPlanEntry* e) {
    e->whole = 1;
    KxSendMsgA3(obj, KxOUTPM_SELECTCHANNEL, 0, 0, KxArgWord(e->imgId));
    KxChannelReader reader = nullptr;
    KxChannelWriter writer = nullptr;
    e->handle = reinterpret_cast<KxChannelHandle*>(KxSendMsg3(d->outputObject, KxDTYPEM_GETCHANNELHANDLE, 0,
                                                              0, KxDTYPEA_ChannelReader, &reader,
                                                              KxDTYPEA_ChannelWriter, &writer, KxTAG_END));
    e->reader = e->handle ? reader : nullptr;
    e->writer = e->handle ? writer : nullptr;
}

void planFreeEntry(KxOutputData* d, KxOutputIoPlanEntry* e) {
    KxStrFree(e->rayName);
    e->rayName = nullptr;
    if (e->handle) KxSendClassMsgA3(d->objectClid, KxDTYPECM_FREECHANNELHANDLE, 0, 0, e->handle);
    e->handle = nullptr;
}

bool planIsWholeStart(const KxOutputIoPlanEntry* e) {
    return e->rayIndex != 0 && e->imgSubIndex == 0 && e->raySubIndex == 0 && e->imgSubCount == e->raySubCount;
}

// Image channels drive: one entry per image sub-channel, whole channels folded into one entry.
int32_t planBuildByImage(void* obj, KxOutputData* d, void* sample) {
    int32_t used = 0;
    for (KxOutputChannelNode* n = planFirstNode(&d->imgChannels); n; n = planNextNode(n)) {
        KxOutputIoPlanEntry* e = &d->plan[used];
        memset(e, 0, sizeof(*e));
        planFillImage(obj, e, n->node.name, n->subName);
        KxOutputBinding* b = kxOutpFindBinding(d, n->node.name, n->subName, nullptr, nullptr);
        if (b) {
            planFillRay(e, b->rayName, b->raySubName, b->rayClid, sample);
            e->rayName = KxStrDup(b->rayName);
            if (!e->rayName) return 0;
        }
        if (b && planIsWholeStart(e)) {
            int32_t c = e->raySubCount;
            bool ok = true;
            KxOutputChannelNode* nk = n;
            for (int32_t k = 1; k < c && ok; k++) {
                nk = planNextNode(nk);
                KxOutputIoPlanEntry* f = &d->plan[used + k];
                memset(f, 0, sizeof(*f));
                ok = nk && planFillImage(obj, f, nk->node.name, nk->subName) &&
                     f->imgSubIndex == e->imgSubIndex + k;
                KxOutputBinding* bk =
                    ok ? kxOutpFindBinding(d, nk->node.name, nk->subName, nullptr, nullptr) : nullptr;
                ok = ok && bk && strcmp(bk->rayName, e->rayName) == 0;
                ok = ok && (planFillRay(f, bk->rayName, bk->raySubName, bk->rayClid, sample), true) &&
                     f->raySubIndex == e->raySubIndex + k;
            }
            if (ok) {
                planGetHandle(obj, d, e);
                n = nk;
            }
        }
        used++;
    }
    return used;
}

// Bindings drive (reading an image into ray samples).
int32_t planBuildByBinding(void* obj, KxOutputData* d, void* sample) {
    int32_t used = 0;
    for (KxOutputBinding* b = planFirstBinding(&d->bindings); b; b = planNextBinding(b)) {
        KxOutputIoPlanEntry* e = &d->plan[used];
        memset(e, 0, sizeof(*e));
        if (!planFillRay(e, b->rayName, b->raySubName, b->rayClid, sample)) continue;
        if (planFillImage(obj, e, b->imgName, b->imgSubName)) {
            e->rayName = KxStrDup(b->rayName);
            if (!e->rayName) return -1;
            if (planIsWholeStart(e)) {
                int32_t c = e->raySubCount;
                bool ok = true;
                KxOutputBinding* bk = b;
                for (int32_t k = 1; k < c && ok; k++) {
                    bk = planNextBinding(bk);
                    KxOutputIoPlanEntry* f = &d->plan[used + k];
                    memset(f, 0, sizeof(*f));
                    ok = bk && planFillRay(f, bk->rayName, bk->raySubName, bk->rayClid, sample) &&
                         strcmp(bk->rayName, e->rayName) == 0 && f->raySubIndex == e->raySubIndex + k &&
                         planFillImage(obj, f, bk->imgName, bk->imgSubName) &&
                         f->imgSubIndex == e->imgSubIndex + k;
                }
                if (ok) {
                    planGetHandle(obj, d, e);
                    b = bk;
                }
            }
        }
        used++;
    }
    return used;
}

// Grows the transfer buffer to hold pixels of 3 doubles; new space starts zeroed.
bool planEnsureTransfer(KxOutputData* d, int64_t pixels) {
    if (pixels <= d->transferCapacity) return true;
    if (pixels > INT32_MAX / 24)
        KX_FAIL("kxoutput", 190, false, "kxoutput: row of %lld pixels", (long long)pixels);
    auto* grown = static_cast<double*>(
        KxReAllocMem(d->transfer, uint64_t(d->transferCapacity) * 24, uint64_t(pixels) * 24, KxMEMF_CLEAR));
    if (!grown) return false;
    d->transfer = grown;
    d->transferCapacity = int32_t(pixels);
    return true;
}

int64_t planFailed(KxOutputData* d) {
    if (d->outputObject) KxGetAttrs(d->outputObject, KxRA_Error, &d->error, KxTAG_END);
    return 0;
}

inline double* planValues(void* sample, int32_t index) {
    return index ? *reinterpret_cast<double**>(static_cast<char*>(sample) + index) : nullptr;
}

inline int32_t planElementSize(int32_t type) {
    return type == 1 ? 4 : type == 3 ? 2 : type == 4 ? 1 : 8;
}

inline bool planSelect(void* obj, const KxOutputIoPlanEntry* e) {
    return KxSendMsgA3(obj, KxOUTPM_SELECTCHANNEL, 0, 0, KxArgWord(e->imgId)) != 0;
}

struct PlanImageInfo {
    int32_t totalWidth = 0, totalHeight = 0, width = 0, offsetX = 0, offsetY = 0, baseX = 0, baseY = 0;
};

PlanImageInfo planImageInfo(void* image) {
    PlanImageInfo i;
    KxGetAttrs(image, KxDTYPEA_TotalWidth, &i.totalWidth, KxDTYPEA_TotalHeight, &i.totalHeight,
               KxDTYPEA_Width, &i.width, KxDTYPEA_OffsetX, &i.offsetX, KxDTYPEA_OffsetY, &i.offsetY,
               KxDTYPEA_BaseX, &i.baseX, KxDTYPEA_BaseY, &i.baseY, KxTAG_END);
    return i;
}

struct PlanChannelInfo {
    int32_t type = 0, subCount = 0, norm = 0, isSigned = 0;
    uint8_t* data = nullptr;
};

PlanChannelInfo planChannelInfo(void* image) {
    PlanChannelInfo c;
    KxGetAttrs(image, KxDTYPEA_ChannelType, &c.type, KxDTYPEA_SubCount, &c.subCount, KxDTYPEA_NormValue,
               &c.norm, KxDTYPEA_Signed, &c.isSigned, KxDTYPEA_Data, &c.data, KxTAG_END);
    return c;
}

// True when pixels first .. first + count - 1 lie inside the image's storage.
bool planInside(const PlanImageInfo& i, int64_t first, int64_t count) {
    return first >= 0 && count >= 0 && first + count <= int64_t(i.totalWidth) * i.totalHeight;
}

} // namespace

void kxOutpFreePlan(KxOutputData* d) {
    for (int32_t i = 0; d->plan && i < d->planCount; i++)
        planFreeEntry(d, &d->plan[i]);
    KxFreeMem(d->plan);
    d->plan = nullptr;
    d->planCount = 0;
    KxFreeMem(d->lineBuffer);
    d->lineBuffer = nullptr;
    d->lineBufferSize = 0;
}

void kxOutpFreeTransfer(KxOutputData* d) {
    KxFreeMem(d->transfer);
    d->transfer = nullptr;
    d->transferCapacity = 0;
}

int32_t kxOutpBuildPlan(void* obj, KxOutputData* d, void* sample) {
    d->error = 0;
    d->lastRow = 0;
    kxOutpFreePlan(d);
    if (d->dontCopy) return 1;
    if (!kxOutpRebuildImgList(obj, d) || !kxOutpRebuildRayList(d)) return 0;
    d->imgChannelCount = KxNodeCount(&d->imgChannels);
    if (d->imgChannelCount == 0) return 1;
    int32_t slots = d->direction == 0 ? d->imgChannelCount : KxNodeCount(&d->bindings);
    if (slots == 0) return 1;
    d->plan = static_cast<KxOutputIoPlanEntry*>(
        KxAllocMem(sizeof(KxOutputIoPlanEntry) * uint64_t(slots), KxMEMF_CLEAR));
    if (!d->plan) return 0;
    int32_t used = d->direction == 0 ? planBuildByImage(obj, d, sample) : planBuildByBinding(obj, d, sample);
    // Names and handles of the entries made so far are freed with the plan.
    d->planCount = used > 0 ? used : 0;
    if (used < 0 || (d->direction == 0 && used == 0)) {
        for (int32_t i = 0; i < slots; i++)
            planFreeEntry(d, &d->plan[i]);
        kxOutpFreePlan(d);
        return 0;
    }
    if (used < slots && used > 0) {
        auto* exact =
            static_cast<KxOutputIoPlanEntry*>(KxAllocMem(sizeof(KxOutputIoPlanEntry) * uint64_t(used), 0));
        if (exact) {
            memcpy(exact, d->plan, sizeof(KxOutputIoPlanEntry) * uint64_t(used));
            KxFreeMem(d->plan);
            d->plan = exact;
        }
    } else if (used == 0) {
        KxFreeMem(d->plan);
        d->plan = nullptr;
    }
    if (d->direction == 0) {
        int64_t bytes = int64_t(d->width > 0 ? d->width : 1) * 24;
        d->lineBuffer = static_cast<double*>(KxAllocMem(uint64_t(bytes), KxMEMF_CLEAR));
        if (!d->lineBuffer) {
            kxOutpFreePlan(d);
            return 0;
        }
        d->lineBufferSize = int32_t(bytes);
    }
    return 1;
}

int64_t kxOutpBufferFull(void* obj, KxOutputData* d, int64_t y, void* sample) {
    d->lastRow = y == d->height - 1 ? 1 : 0;
    if (!d->outputObject) return 0;
    int64_t r = y - d->clipY;
    if (r < 0 || r >= d->height) return 1;
    if (d->planCount > 0) {
        if (!d->lineBuffer)
            KX_FAIL("kxoutput", 320, 0, "%s",
                    "kxoutput: rows from a ray sample need an output (Direction 0)");
        if (int64_t(d->width) * 24 > d->lineBufferSize)
            KX_FAIL("kxoutput", 322, 0, "kxoutput: width changed to %d during the render", d->width);
        if (!sample) KX_FAIL("kxoutput", 321, 0, "%s", "kxoutput: row without a ray sample");
        int32_t sampleWidth = 0;
        KxGetAttrs(sample, KxRAYSMPA_Width, &sampleWidth, KxTAG_END);
        if (int64_t(sampleWidth) < int64_t(d->clipX) + d->width || d->clipX < 0)
            KX_FAIL("kxoutput", 325, 0, "kxoutput: ray sample of %d samples for a row of %d from %d",
                    sampleWidth, d->width, d->clipX);
    }
    bool ok = true;
    for (int32_t i = 0; ok && i < d->planCount; i++) {
        const KxOutputIoPlanEntry* e = &d->plan[i];
        double* values = planValues(sample, e->rayIndex);
        if (e->rayIndex && !values)
            KX_FAIL("kxoutput", 331, 0, "%s", "kxoutput: the ray sample is not begun");
        if (e->whole) {
            ok = planSelect(obj, e) && KxSendMsgA3(d->outputObject, KxDTYPEM_SETROWFLOAT, r, e->imgSubCount,
                                                   values + int64_t(e->raySubCount) * d->clipX) != 0;
            continue;
        }
        if (e->imgSubCount < 1) continue;
        for (int32_t x = 0; x < d->width; x++)
            d->lineBuffer[x * e->imgSubCount + e->imgSubIndex] =
                values ? values[int64_t(e->raySubCount) * (d->clipX + x) + e->raySubIndex] : 0.0;
        if (e->imgSubIndex == e->imgSubCount - 1)
            ok = planSelect(obj, e) &&
                 KxSendMsgA3(d->outputObject, KxDTYPEM_SETROWFLOAT, r, e->imgSubCount, d->lineBuffer) != 0;
    }
    if (!ok) return planFailed(d);
    if (d->progress) return KxSendMsgA3(d->progress, KxPROGM_STEP, 0, 0, KxArgWord(y)) ? 0 : 1;
    return 1;
}

int64_t kxOutpCopyLine(void* obj, KxOutputData* d, int64_t s, int64_t y, void* source) {
    if (!d->outputObject) return 0;
    int64_t r = y - d->clipY;
    if (r < 0 || r >= d->height) return 1;
    if (d->planCount > 0 && !d->lineBuffer)
        KX_FAIL("kxoutput", 361, 0, "%s", "kxoutput: copied rows need an output (Direction 0)");
    if (d->planCount > 0 && !source)
        KX_FAIL("kxoutput", 362, 0, "%s", "kxoutput: row copy without a source image");
    if (d->planCount > 0 && int64_t(d->width) * 24 > d->lineBufferSize)
        KX_FAIL("kxoutput", 363, 0, "kxoutput: width changed to %d during the render", d->width);
    PlanImageInfo si = d->planCount > 0 ? planImageInfo(source) : PlanImageInfo();
    int64_t p = (int64_t(si.offsetY) + si.baseY + s) * si.totalWidth + d->clipX + si.offsetX + si.baseX;
    bool narrow = si.width < d->width + d->clipX;
    if (!planEnsureTransfer(d, si.width > d->width + d->clipX ? si.width : d->width + d->clipX)) return 0;
    const char* lastRead = nullptr;
    bool ok = true;
    for (int32_t i = 0; ok && i < d->planCount; i++) {
        const KxOutputIoPlanEntry* e = &d->plan[i];
        if (!e->whole) {
            if (e->imgSubCount < 1) continue;
            if (!e->rayName || !e->rayIndex) {
                for (int32_t x = 0; x < d->width; x++)
                    d->lineBuffer[x * e->imgSubCount + e->imgSubIndex] = 0.0;
            } else {
                if (!lastRead || strcmp(lastRead, e->rayName) != 0) {
                    memset(d->transfer, 0, size_t(d->transferCapacity) * 24);
                    if (KxSendMsgA3(source, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, e->rayName))
                        KxSendMsgA3(source, KxDTYPEM_GETROWFLOAT, s, e->raySubCount, d->transfer);
                    lastRead = e->rayName;
                }
                for (int32_t x = 0; x < d->width; x++)
                    d->lineBuffer[x * e->imgSubCount + e->imgSubIndex] =
                        d->transfer[int64_t(e->raySubCount) * (d->clipX + x) + e->raySubIndex];
            }
            if (e->imgSubIndex == e->imgSubCount - 1)
                ok = planSelect(obj, e) && KxSendMsgA3(d->outputObject, KxDTYPEM_SETROWFLOAT, r,
                                                       e->imgSubCount, d->lineBuffer) != 0;
            continue;
        }
        bool selected = KxSendMsgA3(source, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, e->rayName) != 0;
        PlanChannelInfo ci = selected ? planChannelInfo(source) : PlanChannelInfo();
        bool direct = !narrow && selected && ci.data && ci.subCount == e->imgSubCount && ci.type >= 1 &&
                      ci.type <= 4 && planInside(si, p, d->width);
        if (!selected) {
            memset(d->transfer, 0, size_t(d->transferCapacity) * 24);
            ok = planSelect(obj, e) && KxSendMsg3(d->outputObject, KxDTYPEM_SETROW, r, d->transfer,
                                                  KxDTYPEA_ChannelType, 2, KxDTYPEA_SubCount, e->imgSubCount,
                                                  KxDTYPEA_NormValue, 1, KxDTYPEA_Signed, 1, KxTAG_END) != 0;
        } else if (direct) {
            uint8_t* from = ci.data + int64_t(planElementSize(ci.type)) * e->imgSubCount * p;
            ok = planSelect(obj, e) &&
                 KxSendMsg3(d->outputObject, KxDTYPEM_SETROW, r, from, KxDTYPEA_ChannelType, ci.type,
                            KxDTYPEA_SubCount, e->imgSubCount, KxDTYPEA_NormValue, ci.norm, KxDTYPEA_Signed,
                            ci.isSigned, KxTAG_END) != 0;
        } else {
            memset(d->transfer, 0, size_t(d->transferCapacity) * 24);
            KxSendMsgA3(source, KxDTYPEM_GETROWFLOAT, s, e->raySubCount, d->transfer);
            ok = planSelect(obj, e) &&
                 KxSendMsgA3(d->outputObject, KxDTYPEM_SETROWFLOAT, r, e->imgSubCount,
                             d->transfer + int64_t(e->raySubCount) * d->clipX + e->raySubIndex) != 0;
        }
        lastRead = nullptr;
    }
    if (!ok) return planFailed(d);
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_STEP, 0, 0, KxArgWord(y));
    return 1;
}

int64_t kxOutpReadLine(void* obj, KxOutputData* d, int64_t s, int64_t a, void* target) {
    if (!d->outputObject) return 0;
    if (s < 0 || s >= d->height) return 1;
    if (d->planCount > 0 && !target)
        KX_FAIL("kxoutput", 430, 0, "%s", "kxoutput: row read without a target image");
    PlanImageInfo ti = d->planCount > 0 ? planImageInfo(target) : PlanImageInfo();
    int64_t p = (int64_t(ti.offsetY) + ti.baseY + a) * ti.totalWidth + ti.offsetX + ti.baseX;
    bool narrow = ti.width < d->width;
    if (!planEnsureTransfer(d, ti.width > d->width ? ti.width : d->width)) return 0;
    bool ok = true;
    for (int32_t i = 0; ok && i < d->planCount; i++) {
        const KxOutputIoPlanEntry* e = &d->plan[i];
        if (!e->rayName || e->imgSubCount < 1) continue;
        if (!KxSendMsgA3(target, KxCHSETM_SELECTCHANNELBYNAME, 0, 0, e->rayName)) continue;
        PlanChannelInfo ci = planChannelInfo(target);
        if (!ci.data || ci.type < 1 || ci.type > 4 || ci.subCount < 1 || e->raySubIndex >= ci.subCount)
            continue;
        int32_t z = planElementSize(ci.type);
        if (e->whole && !narrow) {
            if (!planInside(ti, p, d->width))
                KX_FAIL("kxoutput", 444, 0, "kxoutput: row %lld outside the target", (long long)a);
            ok = planSelect(obj, e) &&
                 KxSendMsg3(d->outputObject, KxDTYPEM_GETROW, s, ci.data + int64_t(z) * ci.subCount * p,
                            KxDTYPEA_ChannelType, ci.type, KxDTYPEA_SubCount, ci.subCount, KxDTYPEA_NormValue,
                            ci.norm, KxDTYPEA_Signed, ci.isSigned, KxTAG_END) != 0;
            continue;
        }
        if (!planInside(ti, p, ti.width))
            KX_FAIL("kxoutput", 451, 0, "kxoutput: row %lld outside the target", (long long)a);
        ok = planSelect(obj, e) &&
             KxSendMsg3(d->outputObject, KxDTYPEM_GETROW, s, d->transfer, KxDTYPEA_ChannelType, ci.type,
                        KxDTYPEA_SubCount, e->imgSubCount, KxDTYPEA_NormValue, ci.norm, KxDTYPEA_Signed,
                        ci.isSigned, KxTAG_END) != 0;
        auto* from = reinterpret_cast<uint8_t*>(d->transfer);
        for (int32_t j = 0; ok && j < ti.width; j++)
            memcpy(ci.data + int64_t(z) * (int64_t(ci.subCount) * (p + j) + e->raySubIndex),
                   from + int64_t(z) * (int64_t(j) * e->imgSubCount + e->imgSubIndex), size_t(z));
    }
    if (!ok) return planFailed(d);
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_STEP, 0, 0, KxArgWord(a));
    return 1;
}

namespace {

struct PlanRowTags {
    int32_t width = 0, subCount = 0, type = 0, norm = 0, isSigned = 0;
    bool ok = false;
};

PlanRowTags planRowTags(KxMsgArgs args) {
    PlanRowTags t;
    auto* tags = static_cast<KxTagItem*>(args);
    const uint32_t need[] = {KxOUTPA_Width, KxOUTPA_SubCount, KxOUTPA_StorageType, KxOUTPA_NormValue,
                             KxOUTPA_Signed};
    for (uint32_t tag : need)
        if (!KxTagFind(tag, tags)) return t;
    t.width = int32_t(KxTagVal(tags, KxOUTPA_Width, 0));
    t.subCount = int32_t(KxTagVal(tags, KxOUTPA_SubCount, 0));
    t.type = int32_t(KxTagVal(tags, KxOUTPA_StorageType, 0));
    t.norm = int32_t(KxTagVal(tags, KxOUTPA_NormValue, 0));
    t.isSigned = int32_t(KxTagVal(tags, KxOUTPA_Signed, 0));
    t.ok = t.width >= 0 && t.subCount >= 1 && t.subCount <= planMaxSub && t.type >= 1 && t.type <= 4;
    return t;
}

} // namespace

int64_t kxOutpReadChannel(KxOutputData* d, int64_t s, int64_t p2, KxMsgArgs args) {
    if (!d->outputObject) return 0;
    if (s < 0 || s >= d->height) return 1;
    PlanRowTags t = planRowTags(args);
    auto* dest = reinterpret_cast<uint8_t*>(p2);
    if (!t.ok || !dest)
        KX_FAIL("kxoutput", 490, 0, "%s", "kxoutput: channel read needs a buffer and its five tags");
    uint8_t* buffer = dest;
    if (t.width < d->width) {
        if (!planEnsureTransfer(d, d->width)) return 0;
        buffer = reinterpret_cast<uint8_t*>(d->transfer);
    }
    int64_t r = KxSendMsg3(d->outputObject, KxDTYPEM_GETROW, s, buffer, KxDTYPEA_ChannelType, t.type,
                           KxDTYPEA_SubCount, t.subCount, KxDTYPEA_NormValue, t.norm, KxDTYPEA_Signed,
                           t.isSigned, KxTAG_END);
    if (!r) return planFailed(d);
    if (buffer != dest) memcpy(dest, buffer, size_t(planElementSize(t.type)) * t.width * t.subCount);
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_STEP, 0, 0, KxArgWord(s));
    return r;
}

int64_t kxOutpWriteChannel(KxOutputData* d, int64_t y, int64_t p2, KxMsgArgs args) {
    if (!d->outputObject) return 0;
    int64_t r = y - d->clipY;
    if (r < 0 || r >= d->height) return 1;
    PlanRowTags t = planRowTags(args);
    auto* src = reinterpret_cast<const uint8_t*>(p2);
    if (!t.ok || !src || d->clipX < 0)
        KX_FAIL("kxoutput", 515, 0, "%s", "kxoutput: channel write needs a buffer and its five tags");
    int64_t z = planElementSize(t.type);
    if (t.width < d->width + d->clipX) {
        if (!planEnsureTransfer(d, int64_t(d->width) + d->clipX)) return 0;
        auto* buffer = reinterpret_cast<uint8_t*>(d->transfer);
        size_t have = size_t(z * t.subCount * t.width);
        memcpy(buffer, src, have);
        memset(buffer + have, 0, size_t(d->transferCapacity) * 24 - have); // pixels the caller has not are 0
        src = buffer;
    }
    src += z * d->clipX * t.subCount;
    int64_t ok =
        KxSendMsg3(d->outputObject, KxDTYPEM_SETROW, r, src, KxDTYPEA_ChannelType, t.type, KxDTYPEA_SubCount,
                   t.subCount, KxDTYPEA_NormValue, t.norm, KxDTYPEA_Signed, t.isSigned, KxTAG_END);
    if (!ok) return planFailed(d);
    if (d->progress) KxSendMsgA3(d->progress, KxPROGM_STEP, 0, 0, KxArgWord(y));
    return ok;
}

int64_t kxOutpReadPixel(void* obj, KxOutputData* d, int64_t x, int64_t y, void* sample) {
    if (!d->outputObject || !sample || x < 0 || y < 0 || x >= d->width || y >= d->height)
        return reinterpret_cast<intptr_t>(obj);
    double pixel[planMaxSub] = {};
    int32_t lastId = -1;
    for (int32_t i = 0; i < d->planCount; i++) {
        const KxOutputIoPlanEntry* e = &d->plan[i];
        double* values = planValues(sample, e->rayIndex);
        if (!values) continue;
        if (e->handle && e->reader) {
            e->reader(e->handle, values, uint32_t(x), uint32_t(y));
        } else if (e->whole) {
            planSelect(obj, e);
            KxSendMsgA3(d->outputObject, KxDTYPEM_GETPIXELFLOAT, x, y, values);
            lastId = -1;
        } else if (e->imgSubCount >= 1) {
            if (e->imgId != lastId) {
                planSelect(obj, e);
                KxSendMsgA3(d->outputObject, KxDTYPEM_GETPIXELFLOAT, x, y, pixel);
                lastId = e->imgId;
            }
            values[e->raySubIndex] = pixel[e->imgSubIndex];
        }
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t kxOutpWritePixel(void* obj, KxOutputData* d, int64_t x, int64_t y, void* sample) {
    if (!d->outputObject || !sample || x < 0 || y < 0 || x >= d->width || y >= d->height)
        return reinterpret_cast<intptr_t>(obj);
    double pixel[planMaxSub] = {};
    for (int32_t i = 0; i < d->planCount; i++) {
        const KxOutputIoPlanEntry* e = &d->plan[i];
        double* values = planValues(sample, e->rayIndex);
        if (e->handle && e->writer) {
            if (values) e->writer(e->handle, values, uint32_t(x), uint32_t(y));
        } else if (e->whole) {
            if (!values) continue;
            planSelect(obj, e);
            KxSendMsgA3(d->outputObject, KxDTYPEM_SETPIXELFLOAT, x, y, values);
        } else if (e->imgSubCount >= 1) {
            pixel[e->imgSubIndex] = values ? values[e->raySubIndex] : 0.0;
            if (e->imgSubIndex == e->imgSubCount - 1) {
                planSelect(obj, e);
                KxSendMsgA3(d->outputObject, KxDTYPEM_SETPIXELFLOAT, x, y, pixel);
            }
        }
    }
    return reinterpret_cast<intptr_t>(obj);
}

int64_t kxOutpSelectRayChannel(void* obj, KxOutputData* d, KxMsgArgs args) {
    auto* name = static_cast<const char*>(args);
    if (!name) return 0;
    for (int32_t i = 0; i < d->planCount; i++)
        if (d->plan[i].whole && d->plan[i].rayName && strcmp(d->plan[i].rayName, name) == 0)
            return KxSendMsgA3(obj, KxOUTPM_SELECTCHANNEL, 0, 0, KxArgWord(d->plan[i].imgId));
    return 0;
}

int64_t kxOutpChannelAccess(KxOutputData* d, int64_t p1, KxMsgArgs args, bool writer) {
    auto* name = static_cast<const char*>(args);
    if (!name) return 0;
    for (int32_t i = 0; i < d->planCount; i++) {
        const KxOutputIoPlanEntry* e = &d->plan[i];
        if (!e->handle || !e->rayName || strcmp(e->rayName, name) != 0) continue;
        if (p1 && writer) *reinterpret_cast<KxChannelWriter*>(p1) = e->writer;
        if (p1 && !writer) *reinterpret_cast<KxChannelReader*>(p1) = e->reader;
        return reinterpret_cast<intptr_t>(e->handle);
    }
    return 0;
}
