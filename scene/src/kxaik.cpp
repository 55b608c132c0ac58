// kxaik: a level that drives skeleton joints towards evaluated target points at every time step.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "kx/kxaik.h"
#include "kx/kxapp.h"
#include "kx/kxlevel.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxshapeids.h"
#include "kx/kxskel.h"
#include "kx/kxttag.h"
#include "kx/kxttagids.h"
#include "kxstreamfits.h"

namespace {

struct AikData {
    KxAikTarget* Targets;
    int32_t TargetCount;
    uint32_t AikFlags;
};

enum { AIK_DefaultName, AIK_ClassName, AIK_TextCount };
const char* const aikDefaultTexts[AIK_TextCount] = {"inverse kinematics", "Inverse Kinematics"};
KxStringEntry aikTexts[AIK_TextCount] = {{"DefaultName", const_cast<char*>("inverse kinematics"), 0},
                                         {"ClassName", const_cast<char*>("Inverse Kinematics"), 0}};

struct AikClassState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
};
AikClassState aikState;
int32_t aikCounter = 0;

// Smallest stored record: a vector, five longs and a double.
constexpr int64_t aikRecordBytes = 3 * 8 + 5 * 4 + 8;

inline int64_t aikPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

void aikRestoreTexts() {
    for (int32_t i = 0; i < AIK_TextCount; i++)
        if (!aikTexts[i].text) aikTexts[i].text = const_cast<char*>(aikDefaultTexts[i]);
}

bool aikResize(AikData* d, int32_t count) {
    if (count == d->TargetCount) return true;
    if (count <= 0) {
        KxFreeMem(d->Targets);
        d->Targets = nullptr;
        d->TargetCount = 0;
        return count == 0;
    }
    auto* t = static_cast<KxAikTarget*>(KxAllocMem(sizeof(KxAikTarget) * uint64_t(count), KxMEMF_CLEAR));
    if (!t) {
        KxFreeMem(d->Targets);
        d->Targets = nullptr;
        d->TargetCount = 0;
        return false;
    }
    if (d->Targets) memcpy(t, d->Targets, sizeof(KxAikTarget) * uint64_t(std::min(count, d->TargetCount)));
    KxFreeMem(d->Targets);
    d->Targets = t;
    d->TargetCount = count;
    return true;
}

// The skeleton of each record, asked afresh only when the key changes.
struct AikFinder {
    int32_t a = 0, b = 0;
    bool first = true;
    void* found = nullptr;
    KxVECTOR param{0, 0, 0};
    void* find(void* level, const KxAikTarget& t) {
        if (first || t.TagKey[0] != a || t.TagKey[1] != b) {
            first = false;
            a = t.TagKey[0];
            b = t.TagKey[1];
            found = reinterpret_cast<void*>(KxSendMsgA3(level, KxTTM_FINDTAGCLOSE, a, b, nullptr));
            param = {0, 0, 0};
            for (void* up = found; up;) {
                if (KxSendMsgA3(up, KxPRIMM_ISMAPPED, 0, 0, reinterpret_cast<void*>(intptr_t(0x440))) & 0x2) {
                    KxVECTOR v{0, 0, 0};
                    KxGetAttrs(up, KxPRIMA_LatticeMatrixTranslate, &v, KxTAG_END);
                    param = {v.x, 0, 0};
                    break;
                }
                void* parent = nullptr;
                KxGetAttrs(up, KxPRIMA_Parent, &parent, KxTAG_END);
                up = parent;
            }
        }
        return found;
    }
};

int64_t aikUpdateTargets(void* obj, AikData* d) {
    d->AikFlags |= KxAIKF_UPDATING;
    AikFinder finder;
    for (int32_t i = 0; i < d->TargetCount; i++) {
        KxAikTarget& t = d->Targets[i];
        void* skel = finder.find(obj, t);
        t.CachedObject = skel;
        if (!skel) continue;
        KxVECTOR e{0, 0, 0};
        int64_t method = KxSendMsgA3(obj, KxAIKM_EVALIKTARGET, aikPtr(&t), aikPtr(&finder.param), &e);
        if (method < 0) continue;
        // The displacement is a direction in the level's space; the evaluated point is absolute.
        KxVECTOR disp = t.Displacement;
        KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACEL, 0, 0, &disp);
        KxVECTOR target{disp.x + e.x, disp.y + e.y, disp.z + e.z};
        KxSendMsg(skel, KxPRIMM_INVKINEM, KxPRIMA_IndexU, t.JointIndex, KxPRIMA_Force, &target,
                  KxSKA_IKJointMethod, int32_t(method), KxTAG_END);
    }
    d->AikFlags &= ~KxAIKF_UPDATING;
    return aikPtr(obj);
}

int64_t aikRemeasure(void* obj, AikData* d) {
    if ((d->AikFlags & KxAIKF_UPDATING) || !(d->AikFlags & KxAIKF_ENABLEDISPLACEMENT)) return aikPtr(obj);
    AikFinder finder;
    for (int32_t i = 0; i < d->TargetCount; i++) {
        KxAikTarget& t = d->Targets[i];
        void* skel = finder.find(obj, t);
        t.CachedObject = skel;
        KxVECTOR e{0, 0, 0};
        if (!KxSendMsgA3(obj, KxAIKM_EVALIKTARGET, aikPtr(&t), aikPtr(&finder.param), &e) || !skel) continue;
        KxSkeletonJoint* joints = nullptr;
        int32_t count = 0;
        KxGetAttrs(skel, KxSKA_Joints, &joints, KxSKA_JointCount, &count, KxTAG_END);
        if (!joints || t.JointIndex < 0 || t.JointIndex >= count) continue;
        KxVECTOR p = joints[t.JointIndex].Space.origin;
        KxSendMsgA3(skel, KxPRIMM_POINTTOABSSPACE, 0, 0, &p);
        KxVECTOR disp{p.x - e.x, p.y - e.y, p.z - e.z};
        KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &disp);
        KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, KxAIKA_Displacement, KxTTA_AniTagType, 10,
                  KxTTA_AniTagIndex, i, KxTAG_END);
        t.Displacement = disp;
        d->AikFlags |= KxAIKF_REMEASURING;
        KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxAIKA_Displacement, 0,
                    reinterpret_cast<void*>(intptr_t(i)));
        d->AikFlags &= ~KxAIKF_REMEASURING;
    }
    return aikPtr(obj);
}

int64_t aikRemoveDuplicates(AikData* d) {
    int32_t kept = 0;
    for (int32_t i = 0; i < d->TargetCount; i++) {
        const KxAikTarget& t = d->Targets[i];
        bool dup = false;
        for (int32_t j = 0; j < kept && !dup; j++) {
            const KxAikTarget& u = d->Targets[j];
            dup = u.JointIndex == t.JointIndex && u.TagKey[0] == t.TagKey[0] && u.TagKey[1] == t.TagKey[1];
        }
        if (!dup) d->Targets[kept++] = t;
    }
    if (kept == 0)
        aikResize(d, 0);
    else
        d->TargetCount = kept;
    return 1;
}

int64_t aikAddTargets(void* obj, AikData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto* given = reinterpret_cast<const KxAikTarget*>(KxTagVal(tags, KxAIKA_Targets, 0));
    int32_t n = int32_t(KxTagVal(tags, KxAIKA_IkPointCount, 0));
    if (n <= 0 || !given) {
        KxSendMsgA3(obj, KxAIKM_REMOVEMULTIPLEREFERENCES, 0, 0, nullptr);
        return 0;
    }
    int32_t old = d->TargetCount;
    if (n > (1 << 24) - old || !aikResize(d, old + n))
        KX_FAIL("kxaik", __LINE__, 0, "kxaik: cannot hold %d more targets", n);
    memcpy(d->Targets + old, given, sizeof(KxAikTarget) * uint64_t(n));
    return 1;
}

int64_t aikDetach(void* obj, AikData* d, KxMsgArgs args) {
    AikFinder finder;
    int32_t kept = 0;
    for (int32_t i = 0; i < d->TargetCount; i++) {
        KxAikTarget t = d->Targets[i];
        if (args && finder.find(obj, t) == args) {
            int32_t id = 0;
            KxGetAttrs(obj, uint32_t(t.TagKey[0]), &id, KxTAG_END);
            KxSendMsgA3(args, KxTTM_REMOVEDEPENDENTTAGGED, t.TagKey[0], 0,
                        reinterpret_cast<void*>(intptr_t(id)));
            continue;
        }
        d->Targets[kept++] = t;
    }
    if (kept == 0)
        aikResize(d, 0);
    else
        d->TargetCount = kept;
    return aikPtr(obj);
}

int64_t aikCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    const char* base = aikTexts[AIK_DefaultName].text ? aikTexts[AIK_DefaultName].text : "inverse kinematics";
    snprintf(name, sizeof name, "%.255s%d", base, aikCounter);
    aikCounter++;
    KxTagItem first[] = {
        {KxRA_Name, 0, aikPtr(name)}, {tags ? KxTAG_MORE : KxTAG_END, 0, aikPtr(tags)}, {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, first));
    if (!created) return 0;
    auto* d = static_cast<AikData*>(KxInstData(cl, created));
    memset(d, 0, sizeof *d);
    auto* given = reinterpret_cast<const KxAikTarget*>(KxTagVal(tags, KxAIKA_Targets, 0));
    int32_t n = int32_t(KxTagVal(tags, KxAIKA_IkPointCount, 0));
    if (n > 0 && n <= (1 << 24) && aikResize(d, n) && given)
        memcpy(d->Targets, given, sizeof(KxAikTarget) * uint64_t(n));
    if (KxTagVal(tags, KxAIKA_EnableDisplacement, 0)) d->AikFlags |= KxAIKF_ENABLEDISPLACEMENT;
    return aikPtr(created);
}

int64_t aikSet(KxClass* cl, void* obj, AikData* d, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    const KxAikTarget* given = nullptr;
    bool update = false;
    int64_t last = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxAIKA_Targets: given = reinterpret_cast<const KxAikTarget*>(item->value); break;
        case KxAIKA_IkPointCount: {
            auto n = int32_t(item->value);
            if (n < 0 || n > (1 << 24)) KX_FAIL("kxaik", __LINE__, 0, "kxaik: %d targets asked for", n);
            if (n != d->TargetCount) {
                aikResize(d, n);
                update = true;
            }
            break;
        }
        case KxAIKA_EnableDisplacement:
            d->AikFlags = item->value ? (d->AikFlags | KxAIKF_ENABLEDISPLACEMENT)
                                      : (d->AikFlags & ~KxAIKF_ENABLEDISPLACEMENT);
            update = true;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_SET, item)) last = aikPtr(item);
            break;
        }
    }
    if (given && d->Targets) {
        memcpy(d->Targets, given, sizeof(KxAikTarget) * uint64_t(d->TargetCount));
        update = true;
    }
    if (update) {
        KxSendMsgA3(obj, KxAIKM_UPDATETARGETS, 0, 0, nullptr);
        KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, args);
    }
    return last;
}

int64_t aikGet(KxClass* cl, void* obj, AikData* d, KxMsgArgs args) {
    auto* cursor = static_cast<KxTagItem*>(args);
    int64_t last = 0;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxAIKA_Targets:
            if (out) *static_cast<KxAikTarget**>(out) = d->Targets;
            last = aikPtr(item);
            break;
        case KxAIKA_IkPointCount:
            if (out) *static_cast<int32_t*>(out) = d->TargetCount;
            last = aikPtr(item);
            break;
        case KxAIKA_EnableDisplacement:
            if (out) *static_cast<int32_t*>(out) = (d->AikFlags & KxAIKF_ENABLEDISPLACEMENT) ? 1 : 0;
            last = aikPtr(item);
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) last = aikPtr(item);
            break;
        }
    }
    return last;
}

int64_t aikWrite(KxClass* cl, void* obj, AikData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f) KX_FAIL("kxaik", __LINE__, 0, "kxaik: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->TargetCount))) return 0;
    for (int32_t i = 0; i < d->TargetCount; i++) {
        const KxAikTarget& t = d->Targets[i];
        double extra = t.Extra;
        if (!KxVectorWrite(&t.Displacement, f)) return 0;
        for (int32_t v : {t.JointIndex, t.TagKey[0], t.TagKey[1], t.Word2, t.Word1})
            if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(v))) return 0;
        if (!KxSendMsgA3(f, KxFM_WRITEFLOAT, 0, 0, &extra)) return 0;
    }
    return 1;
}

int64_t aikRead(KxClass* cl, void* obj, AikData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
    if (!f) KX_FAIL("kxaik", __LINE__, 0, "kxaik: read without a file object");
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    int32_t n = 0;
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &n))
        KX_FAIL("kxaik", __LINE__, 0, "kxaik: target count cut short");
    if (n < 0 || !KxStreamFits(f, aikRecordBytes * int64_t(n)))
        KX_FAIL("kxaik", __LINE__, 0, "kxaik: %d targets do not fit in the chunk", n);
    KxAikTarget* t =
        n ? static_cast<KxAikTarget*>(KxAllocMem(sizeof(KxAikTarget) * uint64_t(n), KxMEMF_CLEAR)) : nullptr;
    if (n && !t) return 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t* longs[5] = {&t[i].JointIndex, &t[i].TagKey[0], &t[i].TagKey[1], &t[i].Word2, &t[i].Word1};
        bool ok = KxVectorRead(&t[i].Displacement, f) != 0;
        for (int32_t* v : longs)
            ok = ok && KxSendMsgA3(f, KxFM_READLONG, 0, 0, v) != 0;
        ok = ok && KxSendMsgA3(f, KxFM_READFLOAT, 0, 0, &t[i].Extra) != 0;
        if (!ok) {
            KxFreeMem(t);
            KX_FAIL("kxaik", __LINE__, 0, "kxaik: target %d of %d cut short", i, n);
        }
    }
    KxFreeMem(d->Targets);
    d->Targets = t;
    d->TargetCount = n;
    KxSendMsgA3(obj, KxAIKM_REMOVEMULTIPLEREFERENCES, 0, 0, nullptr);
    return 1;
}

int64_t aikCopy(KxClass* cl, void* obj, AikData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    auto* c = static_cast<AikData*>(KxInstData(cl, copy));
    c->Targets = nullptr;
    c->TargetCount = 0;
    if (d->TargetCount) {
        if (!aikResize(c, d->TargetCount)) {
            KxObjectDelete(copy);
            return 0;
        }
        memcpy(c->Targets, d->Targets, sizeof(KxAikTarget) * uint64_t(d->TargetCount));
    }
    return aikPtr(copy);
}

int64_t aikAssign(KxClass* cl, void* obj, AikData* d, KxMsgArgs args) {
    if (args != obj && args && KxObjectIsOfKind(args, KxCLID_AINVERSEKINEMATICS)) {
        auto* s = static_cast<AikData*>(KxInstData(cl, args));
        aikResize(d, 0);
        d->AikFlags = s->AikFlags;
        if (s->TargetCount) {
            if (!aikResize(d, s->TargetCount)) return 0;
            memcpy(d->Targets, s->Targets, sizeof(KxAikTarget) * uint64_t(s->TargetCount));
        }
    }
    return KxInheritA3(cl, obj, KxRM_ASSIGN, 0, 0, args);
}

int64_t aikIndexed(KxClass* cl, void* obj, AikData* d, uint32_t method, int64_t p1, int64_t p2,
                   KxMsgArgs args) {
    if (uint32_t(p1) != KxAIKA_Displacement) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (!args || p2 < 0 || p2 >= d->TargetCount) return 0;
    if (method == KxRM_GETINDEXED) {
        *static_cast<KxVECTOR*>(args) = d->Targets[p2].Displacement;
        return 0;
    }
    KxVECTOR v = *static_cast<const KxVECTOR*>(args);
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACEL, 0, 0, &v);
    KxSendMsg(obj, KxTTM_PREPANIMTAG, KxTTA_AniTag, KxAIKA_Displacement, KxTTA_AniTagType, 10,
              KxTTA_AniTagIndex, int32_t(p2), KxTAG_END);
    d->Targets[p2].Displacement = v;
    KxSendMsgA3(obj, KxTTM_CHANGEINDEXEDANIMATEDTAGVALUE, KxAIKA_Displacement, 0,
                reinterpret_cast<void*>(intptr_t(p2)));
    return 0;
}

int64_t aikDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return aikCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            KxAppCloseLocale(aikState.app, aikTexts, AIK_TextCount);
            aikRestoreTexts();
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<AikData*>(KxInstData(cl, obj));
    switch (method) {
    case KxRM_DELETE: aikResize(d, 0); return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxRM_SET: return aikSet(cl, obj, d, args);
    case KxRM_GET: return aikGet(cl, obj, d, args);
    case KxRM_READ: return aikRead(cl, obj, d, p1, p2, args);
    case KxRM_WRITE: return aikWrite(cl, obj, d, p1, p2, args);
    case KxRM_UPDATE: return aikRemeasure(obj, d);
    case KxRM_COPY: return aikCopy(cl, obj, d, p1, p2, args);
    case KxRM_ASSIGN: return aikAssign(cl, obj, d, args);
    case KxRM_SETINDEXED:
    case KxRM_GETINDEXED: return aikIndexed(cl, obj, d, method, p1, p2, args);
    case KxTTM_TIME: KxInheritA3(cl, obj, method, p1, p2, args); return aikUpdateTargets(obj, d);
    case KxTTM_ISANIMTARGET:
        if (d->AikFlags & KxAIKF_REMEASURING) return 1;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxAIKM_UPDATETARGETS: return aikUpdateTargets(obj, d);
    case KxAIKM_EVALIKTARGET:
        // The evaluated point is absolute, as the callers add it.
        return KxSendMsgA3(obj, KxPRIMM_EVALUATEEXT, 0, p2, args);
    case KxAIKM_ADDTARGETS: return aikAddTargets(obj, d, args);
    case KxAIKM_DETACH: return aikDetach(obj, d, args);
    case KxAIKM_REMOVEMULTIPLEREFERENCES: return aikRemoveDuplicates(d);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterAInverseKinematicsClass(KxApp* app) {
    if (aikState.cl && KxClassFind(KxCLID_AINVERSEKINEMATICS) == aikState.cl) return 1;
    aikState.app = app;
    if (!KxRegisterLevelClass(app)) return 0;
    KxAppOpenLocale(app, "kxobj", "kxaik", aikTexts, AIK_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_LEVEL), KxCLID_AINVERSEKINEMATICS, aikDispatcher,
                                int32_t(sizeof(AikData)), KxRCA_Name, "kxaik", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_Name, "ik",
                                KxRCA_DisplayName, aikTexts[AIK_ClassName].text, KxRCA_Version, 1, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, aikTexts, AIK_TextCount);
        aikRestoreTexts();
        KX_FAIL("kxaik", __LINE__, 0, "kxaik: cannot create class %d with superclass %d",
                int32_t(KxCLID_AINVERSEKINEMATICS), int32_t(KxCLID_LEVEL));
    }
    aikState.cl = cl;
    return 1;
}
