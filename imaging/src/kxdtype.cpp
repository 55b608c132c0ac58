// kxdtype: the data-type base class; rows in any channel format are converted to the object's own.
#include <cstring>
#include <memory>
#include <type_traits>

#include "kx/kxdtype.h"
#include "kx/kxoops.h"
#include "kxconvert.h"
#include "kxdtypeint.h"

namespace {

struct DtypeData {
    int32_t subCount;
    int32_t channelType;
    int32_t width;
    int32_t height;
    uint16_t state; // bit 0: a pass is open
    int64_t userData;
};
static_assert(std::is_trivially_copyable_v<DtypeData>, "instance data is copied byte-wise");

KxClass* dtypeClass = nullptr;

constexpr int64_t dtypeScratchSize = 192000;

// Each thread keeps one scratch row of 192000 bytes; a nested row message of the same thread (a data
// type reading from another inside its raw row handler) allocates its own block instead.
thread_local std::unique_ptr<uint8_t[]> dtypeScratchRow;
thread_local bool dtypeScratchBusy = false;

class DtypeScratch {
  public:
    explicit DtypeScratch(int64_t size) {
        if (size <= dtypeScratchSize && !dtypeScratchBusy) {
            if (!dtypeScratchRow) dtypeScratchRow.reset(new (std::nothrow) uint8_t[dtypeScratchSize]);
            if (dtypeScratchRow) {
                dtypeScratchBusy = true;
                shared_ = true;
                p_ = dtypeScratchRow.get();
                return;
            }
        }
        p_ = static_cast<uint8_t*>(KxAllocMem(uint64_t(size > 0 ? size : 8), 0));
    }
    ~DtypeScratch() {
        if (shared_)
            dtypeScratchBusy = false;
        else
            KxFreeMem(p_);
    }
    DtypeScratch(const DtypeScratch&) = delete;
    DtypeScratch& operator=(const DtypeScratch&) = delete;
    uint8_t* get() const { return p_; }

  private:
    uint8_t* p_ = nullptr;
    bool shared_ = false;
};

inline DtypeData* dtypeDataOf(KxClass* cl, void* obj) {
    return static_cast<DtypeData*>(KxInstData(cl, obj));
}

template <class T> inline void dtypeStore(int64_t address, T v) {
    if (address) *reinterpret_cast<T*>(address) = v;
}

// The object's own format, asked through GET so that a subclass's answer wins.
struct DtypeOwn {
    int32_t width = 0, subCount = 0, type = 0, norm = 0, isSigned = 0;
};

DtypeOwn dtypeOwnFormat(void* obj) {
    DtypeOwn o;
    KxGetAttrs(obj, KxDTYPEA_Width, &o.width, KxDTYPEA_SubCount, &o.subCount, KxDTYPEA_ChannelType, &o.type,
               KxDTYPEA_NormValue, &o.norm, KxDTYPEA_Signed, &o.isSigned, KxTAG_END);
    return o;
}

// ---- methods ----

int64_t dtypeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args);
bool dtypeApply(DtypeData* d, const KxTagItem* item);

int64_t dtypeSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    DtypeData* d = dtypeDataOf(cl, obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        bool own = false;
        if (method == KxRM_SET) {
            own = dtypeApply(d, item);
        } else {
            const KxChannelTypeInfo* ti = kxChannelTypeInfo(d->channelType);
            own = true;
            switch (item->tag) {
            case KxDTYPEA_SubCount: dtypeStore<int32_t>(item->value, d->subCount); break;
            case KxDTYPEA_ChannelType: dtypeStore<int32_t>(item->value, d->channelType); break;
            case KxDTYPEA_NormValue: dtypeStore<int32_t>(item->value, ti ? ti->norm : 0); break;
            case KxDTYPEA_Width:
            case KxDTYPEA_TotalWidth: dtypeStore<int32_t>(item->value, d->width); break;
            case KxDTYPEA_Height:
            case KxDTYPEA_TotalHeight: dtypeStore<int32_t>(item->value, d->height); break;
            case KxDTYPEA_OffsetX:
            case KxDTYPEA_OffsetY:
            case KxDTYPEA_BaseX:
            case KxDTYPEA_BaseY: dtypeStore<int32_t>(item->value, 0); break;
            case KxDTYPEA_Signed: dtypeStore<int32_t>(item->value, ti ? ti->isSigned : 0); break;
            case KxDTYPEA_UserData: dtypeStore<int64_t>(item->value, d->userData); break;
            default: own = false;
            }
        }
        if (own) continue;
        if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// Applies one of the base class's tags; false for a tag that goes to the superclass.
bool dtypeApply(DtypeData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxDTYPEA_SubCount: d->subCount = int32_t(item->value); return true;
    case KxDTYPEA_ChannelType: d->channelType = int32_t(item->value); return true;
    case KxDTYPEA_Width: d->width = int32_t(item->value); return true;
    case KxDTYPEA_Height: d->height = int32_t(item->value); return true;
    case KxDTYPEA_UserData: d->userData = item->value; return true;
    case KxDTYPEA_NormValue:
    case KxDTYPEA_TotalWidth:
    case KxDTYPEA_TotalHeight:
    case KxDTYPEA_OffsetX:
    case KxDTYPEA_OffsetY:
    case KxDTYPEA_BaseX:
    case KxDTYPEA_BaseY:
    case KxDTYPEA_Signed: return true;
    default: return false;
    }
}

int64_t dtypeCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    DtypeData* d = dtypeDataOf(cl, created);
    d->subCount = 4;
    d->channelType = KxTID_BYTE;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        dtypeApply(d, item);
    return reinterpret_cast<intptr_t>(created);
}

int64_t dtypeBegin(DtypeData* d) {
    d->state |= 1;
    return 1;
}

int64_t dtypeEnd(DtypeData* d) {
    if (!(d->state & 1)) return 0;
    d->state &= uint16_t(~1u);
    return 1;
}

int64_t dtypeWrite(KxClass* cl, void* obj, KxMsgArgs args) {
    void* file = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!file) return 0;
    if (!KxInheritA3(cl, obj, KxRM_WRITE, 0, 0, args)) return 0;
    DtypeData* d = dtypeDataOf(cl, obj);
    int32_t values[4] = {d->width, d->height, d->subCount, d->channelType};
    for (int32_t v : values)
        if (!KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(v))) return 0;
    return 1;
}

int64_t dtypeRead(KxClass* cl, void* obj, KxMsgArgs args) {
    void* file = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!file) return 0;
    if (!KxInheritA3(cl, obj, KxRM_READ, 0, 0, args)) return 0;
    DtypeData* d = dtypeDataOf(cl, obj);
    int32_t* fields[4] = {&d->width, &d->height, &d->subCount, &d->channelType};
    for (int32_t* f : fields)
        if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, f)) return 0;
    return 1;
}

} // namespace

// ---- typed rows (also used by subclasses through the messages) ----

int64_t kxDtypeSetRow(void* obj, int64_t row, void* buffer, const KxRowFormat& caller) {
    DtypeOwn o = dtypeOwnFormat(obj);
    if (o.subCount == 0) return reinterpret_cast<intptr_t>(obj);
    const KxChannelTypeInfo* oi = kxChannelTypeInfo(o.type);
    if (!oi || o.subCount < 0 || o.width < 0)
        KX_FAIL("kxdtype", 310, 0, "kxdtype: object format (type %d, %d channels) has no converter", o.type,
                o.subCount);
    if (!kxChannelTypeInfo(caller.type) || caller.channels <= 0)
        KX_FAIL("kxdtype", 312, 0, "kxdtype: row format (type %d, %d channels) has no converter", caller.type,
                caller.channels);
    if (caller.type == o.type && caller.channels == o.subCount && caller.norm == double(o.norm) &&
        (caller.isSigned != 0) == (o.isSigned != 0))
        return KxSendMsgA3(obj, KxDTYPEM_SETROWRAW, row, 0, buffer);
    DtypeScratch scratch(int64_t(o.width) * oi->size * o.subCount);
    if (!scratch.get()) return 0;
    KxRowFormat own{o.type, o.subCount, double(o.norm), o.isSigned};
    if (!kxConvertRow(buffer, scratch.get(), o.width, caller, own)) return 0;
    return KxSendMsgA3(obj, KxDTYPEM_SETROWRAW, row, 0, scratch.get());
}

int64_t kxDtypeGetRow(void* obj, int64_t row, void* buffer, const KxRowFormat& caller) {
    DtypeOwn o = dtypeOwnFormat(obj);
    if (!kxChannelTypeInfo(caller.type) || caller.channels <= 0)
        KX_FAIL("kxdtype", 330, 0, "kxdtype: row format (type %d, %d channels) has no converter", caller.type,
                caller.channels);
    if (o.subCount == 0) {
        if (buffer && o.width > 0) memset(buffer, 0, size_t(kxElementSize(caller.type)) * o.width * caller.channels);
        return reinterpret_cast<intptr_t>(obj);
    }
    const KxChannelTypeInfo* oi = kxChannelTypeInfo(o.type);
    if (!oi || o.subCount < 0 || o.width < 0)
        KX_FAIL("kxdtype", 336, 0, "kxdtype: object format (type %d, %d channels) has no converter", o.type,
                o.subCount);
    if (caller.type == o.type && caller.channels == o.subCount && caller.norm == double(o.norm) &&
        (caller.isSigned != 0) == (o.isSigned != 0))
        return KxSendMsgA3(obj, KxDTYPEM_GETROWRAW, row, 0, buffer);
    DtypeScratch scratch(int64_t(o.width) * oi->size * o.subCount);
    if (!scratch.get()) return 0;
    if (!KxSendMsgA3(obj, KxDTYPEM_GETROWRAW, row, 0, scratch.get())) return 0;
    KxRowFormat own{o.type, o.subCount, double(o.norm), o.isSigned};
    return kxConvertRow(scratch.get(), buffer, o.width, own, caller);
}

namespace {

KxRowFormat dtypeTypedFormat(uint32_t method, int64_t channels) {
    switch (method) {
    case KxDTYPEM_SETROWBYTE:
    case KxDTYPEM_GETROWBYTE: return {KxTID_BYTE, int32_t(channels), 255, 0};
    case KxDTYPEM_SETROWWORD:
    case KxDTYPEM_GETROWWORD: return {KxTID_WORD, int32_t(channels), 4095, 0};
    case KxDTYPEM_SETROWINTEGER:
    case KxDTYPEM_GETROWINTEGER: return {KxTID_INT, int32_t(channels), 65535, 1};
    default: return {KxTID_FLOAT, int32_t(channels), 1, 1};
    }
}

// The format of GETROW and SETROW comes from the tag list; all three values are required.
bool dtypeTagFormat(KxMsgArgs args, KxRowFormat* f) {
    auto* tags = static_cast<KxTagItem*>(args);
    KxTagItem* type = KxTagFind(KxDTYPEA_ChannelType, tags);
    KxTagItem* count = KxTagFind(KxDTYPEA_SubCount, tags);
    KxTagItem* norm = KxTagFind(KxDTYPEA_NormValue, tags);
    if (!type || !count || !norm) return false;
    f->type = int32_t(type->value);
    f->channels = int32_t(count->value);
    f->norm = double(int32_t(norm->value));
    const KxChannelTypeInfo* ti = kxChannelTypeInfo(f->type);
    f->isSigned = int32_t(KxTagVal(tags, KxDTYPEA_Signed, ti ? ti->isSigned : 0)) != 0;
    return true;
}

int64_t dtypeSetRowTagged(void* obj, int64_t row, int64_t buffer, KxMsgArgs args) {
    KxRowFormat f{};
    if (!dtypeTagFormat(args, &f)) KX_FAIL("kxdtype", 402, 0, "kxdtype: SETROW needs ChannelType, SubCount and NormValue");
    return kxDtypeSetRow(obj, row, reinterpret_cast<void*>(buffer), f);
}

int64_t dtypeGetRowTagged(void* obj, int64_t row, int64_t buffer, KxMsgArgs args) {
    KxRowFormat f{};
    if (!dtypeTagFormat(args, &f)) KX_FAIL("kxdtype", 410, 0, "kxdtype: GETROW needs ChannelType, SubCount and NormValue");
    return kxDtypeGetRow(obj, row, reinterpret_cast<void*>(buffer), f);
}

int64_t dtypeDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return dtypeCreate(cl, obj, p1, p2, args);
    case KxRM_SET: return dtypeSetGet(cl, obj, method, args);
    case KxRM_GET: return dtypeSetGet(cl, obj, method, args);
    case KxRM_WRITE: return dtypeWrite(cl, obj, args);
    case KxRM_READ: return dtypeRead(cl, obj, args);
    case KxRCM_CLASSFREE:
        if (obj == dtypeClass) dtypeClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxDTYPEM_BEGIN: return dtypeBegin(dtypeDataOf(cl, obj));
    case KxDTYPEM_END: return dtypeEnd(dtypeDataOf(cl, obj));
    case KxDTYPEM_SETROWBYTE:
    case KxDTYPEM_SETROWWORD:
    case KxDTYPEM_SETROWINTEGER:
    case KxDTYPEM_SETROWFLOAT: return kxDtypeSetRow(obj, p1, args, dtypeTypedFormat(method, p2));
    case KxDTYPEM_GETROWBYTE:
    case KxDTYPEM_GETROWWORD:
    case KxDTYPEM_GETROWINTEGER:
    case KxDTYPEM_GETROWFLOAT: return kxDtypeGetRow(obj, p1, args, dtypeTypedFormat(method, p2));
    case KxDTYPEM_GETROW: return dtypeGetRowTagged(obj, p1, p2, args);
    case KxDTYPEM_SETROW: return dtypeSetRowTagged(obj, p1, p2, args);
    case KxDTYPEM_GETCHANNELHANDLE: return 0;
    case KxDTYPECM_FREECHANNELHANDLE: return 0;
    case KxDTYPEM_VECTORIZE: return kxDtypeVectorize(obj, p1, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterDatatypeClass(KxApp* app) {
    if (dtypeClass && KxClassFind(KxCLID_DATATYPE) == dtypeClass) return 1;
    if (!KxRegisterRootClass(app)) return 0;
    KxClass* cl = KxClassCreate(KxCLID_ROOT, KxCLID_DATATYPE, dtypeDispatcher, int32_t(sizeof(DtypeData)),
                                KxRCA_Name, "kxdtype", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxdtype",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl) return 0;
    dtypeClass = cl;
    return 1;
}
