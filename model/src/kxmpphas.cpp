// kxmpphas: a phase level, the block of statements a material evaluates in one shading phase.

#include "kx/kxapp.h"
#include "kx/kxmat.h"
#include "kx/kxoops.h"
#include "kx/kxshade.h"
#include "kxchildlist.h"
#include "kxmatprpint.h"
#include "kxcodeicons.h"

namespace {

struct MpphasData {
    int32_t phase; // phase class id
    int32_t pad;
};

// Phases a common phase level hands the renderer at most.
constexpr int32_t mpphasMaxPhases = 32;

KxClass* mpphasClass = nullptr;
KxStringEntry mpphasTexts[] = {
    {"ClassName", const_cast<char*>("Phase Level"), 0},
    {"ToolTip",
     const_cast<char*>(
         "Top level property folder. Drop these under the root node to specify property group to be defined"),
     0},
};
constexpr int32_t mpphasTextCount = 2;
KxStringEntry* mpphasCatalog = nullptr;
void* mpphasIcon = nullptr;
KxIconData mpphasIconData = {"kxcode/clmpphas", nullptr};
const KxTagDescr mpphasDescr[] = {{nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

inline MpphasData* mpphasData(KxClass* cl, void* obj) {
    return static_cast<MpphasData*>(KxInstData(cl, obj));
}

const char* mpphasText(int32_t i) {
    return mpphasCatalog && mpphasCatalog[i].text ? mpphasCatalog[i].text : mpphasTexts[i].text;
}

void* mpphasFileOf(KxMsgArgs args) {
    return args ? reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0))
                : nullptr;
}

void* mpphasClassIcon() {
    if (mpphasIcon) return mpphasIcon;
    mpphasIconData.instance = kxCodeModule();
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &mpphasIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    mpphasIcon = icon;
    return icon;
}

int64_t mpphasCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* o = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!o) return 0;
    MpphasData* d = mpphasData(cl, o);
    d->phase = int32_t(KxCLID_PHASESURFACE);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        if (item->tag == KxMATPRPA_Phase) {
            d->phase = int32_t(item->value);
            KxSendMsgA3(o, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
        }
    KxSendMsgA3(o, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(o);
}

int64_t mpphasSet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMATPRPA_Phase) {
            mpphasData(cl, obj)->phase = int32_t(item->value);
            KxSendMsg(obj, KxMM_CHANGED, KxMATPRPA_Phase, item->value, KxTAG_END);
            KxSendMsgA3(obj, KxMATPRPM_UPDATENAME, 0, 0, nullptr);
        } else if (KxInheritTag(cl, obj, KxRM_SET, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpphasGet(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    const int32_t phase = mpphasData(cl, obj)->phase;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        switch (a ? item->tag : KxTAG_IGNORE) {
        case KxTAG_IGNORE: break;
        case KxMATPRPA_Phase: *static_cast<int32_t*>(a) = phase; break;
        case KxMATPRPA_Name: {
            const char* n = phase ? KxMatPropClassName(uint32_t(phase)) : nullptr;
            *static_cast<const char**>(a) = n ? n : mpphasText(0);
            break;
        }
        case KxMATPRPCA_ToolTip: *static_cast<const char**>(a) = mpphasText(1); break;
        case KxRA_Icon: *static_cast<void**>(a) = mpphasClassIcon(); break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t mpphasClassAttrs(KxClass* cl, void* obj, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxMATPRPCA_ToolTip && item->value)
            *reinterpret_cast<const char**>(item->value) = mpphasText(1);
        else if (KxInheritTag(cl, obj, KxRM_GETCLATTR, item))
            result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t mpphasWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = mpphasFileOf(args);
    if (!file) KX_FAIL("kxmpphas", __LINE__, 0, "kxmpphas: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    return KxSendMsgA3(file, KxFM_WRITELONG, 0, 0,
                       reinterpret_cast<KxMsgArgs>(intptr_t(mpphasData(cl, obj)->phase)))
               ? 1
               : 0;
}

int64_t mpphasRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = mpphasFileOf(args);
    if (!file) KX_FAIL("kxmpphas", __LINE__, 0, "kxmpphas: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t phase = 0;
    if (!KxSendMsgA3(file, KxFM_READLONG, 0, 0, &phase))
        KX_FAIL("kxmpphas", __LINE__, 0, "kxmpphas: phase level record cut short");
    mpphasData(cl, obj)->phase = phase;
    return 1;
}

// A common phase level stands for the phases of its siblings.
int64_t mpphasBeginExport(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    const int32_t phase = mpphasData(cl, obj)->phase;
    uint32_t phases[mpphasMaxPhases] = {};
    int32_t n = 0;
    if (phase != int32_t(KxCLID_PHASECOMMON)) {
        phases[n++] = uint32_t(phase);
    } else {
        KxMatPropData* d = KxMatPropOf(obj);
        KxMPLevelData* root = d ? KxMPLevelOf(d->parent) : nullptr;
        for (KxObjectHeader* c = root ? kxChildFirst(&root->children) : nullptr; c && n < mpphasMaxPhases;
             c = kxChildNext(c)) {
            if (!KxObjectIsOfKind(c, KxCLID_MPPHASELEVEL)) continue;
            int32_t p = 0;
            KxGetAttrs(c, KxMATPRPA_Phase, &p, KxTAG_END);
            if (p == int32_t(KxCLID_PHASECOMMON)) continue;
            bool known = false;
            for (int32_t i = 0; i < n; i++)
                known = known || phases[i] == uint32_t(p);
            if (!known) phases[n++] = uint32_t(p);
        }
        if (n == 0) phases[n++] = KxCLID_PHASESURFACE;
    }
    return KxInherit3(cl, obj, KxMATPRPM_BEGINEXPORT, p1, p2, KxRMPLEVA_PhaseCount, n, KxRMPLEVA_Phases,
                      phases, KxTAG_MORE, args);
}

int64_t mpphasClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj == cl) {
        if (mpphasIcon) KxSendMsgA3(mpphasIcon, KxRM_UNREF, 0, 0, nullptr);
        mpphasIcon = nullptr;
        KxAppCloseLocale(nullptr, mpphasTexts, mpphasTextCount);
        mpphasCatalog = nullptr;
        mpphasClass = nullptr;
    }
    return KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
}

int64_t mpphasFreeCache(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return KxInheritA3(cl, obj, KxRCM_FREECACHE, p1, p2, args);
    if (mpphasIcon) KxSendMsgA3(mpphasIcon, KxRM_UNREF, 0, 0, nullptr);
    mpphasIcon = nullptr;
    return 1;
}

int64_t mpphasDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return mpphasCreate(cl, obj, p1, p2, args);
    case KxRM_GETCLATTR: return mpphasClassAttrs(cl, obj, args);
    case KxRCM_CLASSFREE: return mpphasClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE: return mpphasFreeCache(cl, obj, p1, p2, args);
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    bool handled = false;
    int64_t r = KxTagDescrAnswer(cl, obj, method, p1, p2, args, mpphasDescr, &handled);
    if (handled) return r;
    switch (method) {
    case KxRM_SET: return mpphasSet(cl, obj, args);
    case KxRM_GET: return mpphasGet(cl, obj, args);
    case KxRM_READ: return mpphasRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return mpphasWrite(cl, obj, p1, p2, args);
    case KxMATPRPM_BEGINEXPORT: return mpphasBeginExport(cl, obj, p1, p2, args);
    case KxMPPHLEM_PHASECALLBACK: return reinterpret_cast<intptr_t>(obj);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

// Shared with the VSL material's registration: one once-only state.
KX_API int32_t KxRegisterMPPhaseLevelClass(KxApp* app) {
    if (mpphasClass && KxClassFind(KxCLID_MPPHASELEVEL) == mpphasClass) return 1;
    if (!KxRegisterMPLevelClass(app)) return 0;
    if (!KxRegisterPhaseCommonClass(app)) return 0;
    mpphasCatalog = KxAppOpenLocale(app, "kxcode", "kxmpphas", mpphasTexts, mpphasTextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MPLEVEL), KxCLID_MPPHASELEVEL, mpphasDispatcher,
                                int32_t(sizeof(MpphasData)), KxRCA_Name, "kxmpphas", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != mpphasDispatcher) {
        KxAppCloseLocale(app, mpphasTexts, mpphasTextCount);
        mpphasCatalog = nullptr;
        return 0;
    }
    mpphasClass = cl;
    return 1;
}
