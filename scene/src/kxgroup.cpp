// kxgroup: a scene object whose points are references to points of other objects, its targets;
// moving the group pushes its members to the targets, updating it reads them back.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxgroupids.h"
#include "kx/kxlatticeids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxprim.h"
#include "kx/kxsupp.h"
#include "kx/kxttagids.h"
#include "kxstreamfits.h"

namespace {

struct GroupData {
    KxGroupMember* members; // owned, null without members
    int32_t count;
    uint8_t* selection; // one weight per member, owned, null until a handle is selected
    uint32_t state;     // GRPS_ bits
};
static_assert(sizeof(GroupData) == 32, "the group's own data is 32 bytes");

constexpr uint32_t GRPS_BUSY = 0x1;   // pushing or enumerating, or disabled
constexpr uint32_t GRPS_QUEUED = 0x4; // a push waits on the idle queue
constexpr int32_t grpMemberSize = int32_t(sizeof(KxGroupMember));

enum { GRP_DefaultName, GRP_ClassName, GRP_TextCount };
const char* const grpDefaultTexts[GRP_TextCount] = {"group", "Sub group"};
KxStringEntry grpTexts[GRP_TextCount] = {{"DefaultName", const_cast<char*>("group"), 0},
                                         {"ClassName", const_cast<char*>("Sub group"), 0}};

struct GroupClassState {
    KxClass* cl = nullptr;
    KxApp* app = nullptr;
    void* icon = nullptr;
    void* iconModule = nullptr;
};
GroupClassState grpState;
KxIconData grpIconData = {"kxobj/clgroup", &grpState.iconModule};
int32_t grpCounter = 0; // default names, never reused

const KxTagDescr grpDescrTable[] = {
    {"Points", KxPRIMA_Points, 10, 0x242, 0, 0, KxPRIMA_PointCount, KxPRIMA_PointSize,
     KxPRIMA_PointsSelection},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

inline GroupData* grpDataOf(KxClass* cl, void* obj) {
    return static_cast<GroupData*>(KxInstData(cl, obj));
}
inline int64_t grpPtr(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// ---- target lookup, kept per run of members with the same identifying pair ----

struct GroupLookup {
    void* group;
    bool valid = false;
    uint32_t attr = 0;
    int32_t value = 0;
    void* target = nullptr;
};

void* grpTargetOf(GroupLookup& l, const KxGroupMember& m) {
    // A detached member has no target (a search for 0 would find any object without the tag).
    if (m.idValue == 0) return nullptr;
    if (l.valid && l.attr == m.idAttr && l.value == m.idValue) return l.target;
    l.valid = true;
    l.attr = m.idAttr;
    l.value = m.idValue;
    l.target =
        reinterpret_cast<void*>(KxSendMsgA3(l.group, KxTTM_FINDTAGCLOSE, m.idAttr, m.idValue, nullptr));
    return l.target;
}

bool grpIsTrim(void* target) {
    return KxObjectIsOfKind(target, KxCLID_TRIMNURBS) != 0;
}

void grpMarkStale(void* obj) {
    KxSendMsgA3(obj, KxPRIMM_CLEARFLAG, 1, 0, KxArgWord(KxPRIMF_BBOXCACHED));
    KxSendMsgA3(obj, KxPRIMM_CLEARSTATEBIT0, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_CLEARSTATEBIT1, 0, 0, nullptr);
}

void grpFreeLists(GroupData* d) {
    KxFreeMem(d->members);
    KxFreeMem(d->selection);
    d->members = nullptr;
    d->selection = nullptr;
    d->count = 0;
}

// A change reported straight to the superclass, so that no push is queued.
void grpReportToSuper(KxClass* cl, void* obj, KxTagItem* tags) {
    KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, tags);
}

// ---- members ----

int64_t grpSetMembers(KxClass* cl, void* obj, KxTagItem* tags, bool creating) {
    GroupData* d = grpDataOf(cl, obj);
    const KxGroupMember* source = nullptr;
    bool countGiven = false;
    int32_t newCount = d->count;
    std::vector<KxTagItem> rest;
    KxTagItem* cursor = tags;
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxTTA_Enabled:
            if (item->value)
                d->state &= ~GRPS_BUSY;
            else
                d->state |= GRPS_BUSY;
            rest.push_back(*item);
            break;
        case KxPRIMA_Points:
        case KxGROUPA_Points: source = reinterpret_cast<const KxGroupMember*>(item->value); break;
        case KxGROUPA_PointCount:
            countGiven = true;
            newCount = int32_t(item->value) < 0 ? 0 : int32_t(item->value);
            break;
        default: rest.push_back(*item);
        }
    }
    int64_t result = 0;
    if (!creating && !rest.empty()) {
        rest.push_back(KxTagItem{KxTAG_END, 0, 0});
        result = KxInheritA3(cl, obj, KxRM_SET, 0, 0, rest.data());
    }
    bool changed = false;
    if (countGiven && newCount != d->count) {
        KxFreeMem(d->selection);
        d->selection = nullptr;
        changed = true;
        if (newCount == 0) {
            KxFreeMem(d->members);
            d->members = nullptr;
        } else {
            uint64_t bytes = uint64_t(newCount) * grpMemberSize;
            void* grown =
                d->members ? KxReAllocMem(d->members, uint64_t(d->count) * grpMemberSize, bytes, KxMEMF_CLEAR)
                           : KxAllocMem(bytes, KxMEMF_CLEAR);
            if (!grown) {
                // Out of memory: the group is left without members.
                KxFreeMem(d->members);
                d->members = nullptr;
                newCount = 0;
            } else {
                d->members = static_cast<KxGroupMember*>(grown);
            }
        }
        d->count = newCount;
    }
    if (source && source != d->members && d->members) {
        memcpy(d->members, source, uint64_t(d->count) * grpMemberSize);
        changed = true;
    }
    if (changed) {
        KxSendMsgA3(obj, KxGROUPM_UPDATETARGETS, 0, 0, nullptr);
        grpMarkStale(obj);
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
        grpReportToSuper(cl, obj, tags);
    }
    return result;
}

int64_t grpCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    char name[300];
    const char* base = grpTexts[GRP_DefaultName].text ? grpTexts[GRP_DefaultName].text : "group";
    snprintf(name, sizeof name, "%.255s%d", base, grpCounter);
    grpCounter++;
    KxTagItem named[] = {
        {KxRA_Name, 0, grpPtr(name)}, {tags ? KxTAG_MORE : KxTAG_END, 0, grpPtr(tags)}, {KxTAG_END, 0, 0}};
    // A name among the caller's tags wins over the default one.
    KxTagItem* use = tags && KxTagFind(KxRA_Name, tags) ? tags : named;
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, use));
    if (!created) return 0;
    grpSetMembers(cl, created, tags, true);
    return grpPtr(created);
}

int64_t grpDelete(KxClass* cl, void* obj, GroupData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    grpFreeLists(d);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

void* grpIcon() {
    if (grpState.icon) return grpState.icon;
    void* icon = KxObjectCreate(KxCLID_ICON, KxICONA_Data, &grpIconData, KxICONA_Width, 16, KxICONA_Height,
                                16, KxICONA_Depth, 8, KxTAG_END);
    if (!icon) return nullptr;
    KxSendMsgA3(icon, KxRM_REF, 0, 0, nullptr);
    grpState.icon = icon;
    return icon;
}

int64_t grpGet(KxClass* cl, void* obj, GroupData* d, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        void* a = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxGROUPA_Points:
        case KxPRIMA_Points:
            if (a) *static_cast<KxGroupMember**>(a) = d->members;
            break;
        case KxGROUPA_PointCount:
        case KxPRIMA_PointCount:
        case KxPRIMA_CountU:
        case KxPRIMA_ComplexityU:
            if (a) *static_cast<int32_t*>(a) = d->count;
            break;
        case KxPRIMA_Dimensions:
        case KxPRIMA_CountV:
        case KxPRIMA_ComplexityV:
            if (a) *static_cast<int32_t*>(a) = 1;
            break;
        case KxPRIMA_PointSize:
            if (a) *static_cast<int32_t*>(a) = grpMemberSize;
            break;
        case KxPRIMA_PointsSelection:
            if (a) *static_cast<uint8_t**>(a) = d->selection;
            break;
        case KxPRIMA_DefaultObjectSpace: {
            auto* cs = static_cast<KxCOORDSYS*>(a);
            if (!cs) break;
            KxCSIdentity(cs);
            for (int32_t i = 0; i < d->count; i++)
                VFAdd(&cs->origin, &d->members[i].position);
            if (d->count) VFMul(&cs->origin, 1.0 / d->count);
            break;
        }
        case KxRA_Icon:
            if (a) *static_cast<void**>(a) = grpIcon();
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = grpPtr(item);
        }
    }
    return result;
}

// ---- pushing and refreshing ----

int64_t grpRefresh(KxClass* cl, void* obj, GroupData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (!(d->state & GRPS_BUSY)) {
        GroupLookup l{obj};
        for (int32_t i = 0; i < d->count; i++) {
            KxGroupMember& m = d->members[i];
            void* t = grpTargetOf(l, m);
            if (!t || (p1 && grpPtr(t) != p1) || grpIsTrim(t)) continue;
            char* points = nullptr;
            int32_t size = 0, count = 0;
            KxGetAttrs(t, KxPRIMA_Points, &points, KxPRIMA_PointSize, &size, KxPRIMA_PointCount, &count,
                       KxTAG_END);
            if (!points || size < int32_t(sizeof(KxVECTOR)) || count <= 0) continue;
            if (m.pointIndex < 0 || m.pointIndex >= count) continue;
            KxVECTOR p;
            memcpy(&p, points + int64_t(m.pointIndex) * size, sizeof p);
            KxSendMsgA3(t, KxPRIMM_POINTTOABSSPACE, 0, 0, &p);
            KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &p);
            m.position = p;
        }
        grpMarkStale(obj);
        KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
    }
    return KxInheritA3(cl, obj, KxRM_UPDATE, p1, p2, args);
}

int64_t grpPush(void* obj, GroupData* d) {
    d->state &= ~GRPS_QUEUED;
    if (d->state & GRPS_BUSY) return 1;
    d->state |= GRPS_BUSY;
    GroupLookup l{obj};
    for (int32_t i = 0; i < d->count; i++) {
        // The target may answer with change reports that reach the group again: the list may change.
        if (i >= d->count) break;
        KxGroupMember m = d->members[i];
        KxVECTOR p = m.position;
        KxSendMsgA3(obj, KxPRIMM_POINTTOABSSPACE, 0, 0, &p);
        void* t = grpTargetOf(l, m);
        // An index read from a file may be negative: no such point is set.
        if (!t || grpIsTrim(t) || m.pointIndex < 0) continue;
        KxSendMsgA3(t, KxPRIMM_SETPOINT, m.pointIndex, 0, &p);
    }
    d->state &= ~GRPS_BUSY;
    return grpPtr(obj);
}

int64_t grpQueuePush(KxClass* cl, void* obj, GroupData* d, uint32_t method, int64_t p1, int64_t p2,
                     KxMsgArgs args) {
    if (!(d->state & GRPS_QUEUED)) {
        d->state |= GRPS_QUEUED;
        KxSendMsgA3(obj, KxTTM_DOMSGAWHENIDLE, grpPtr(obj), KxGROUPM_UPDATETARGETS, nullptr);
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

int64_t grpSetPoint(void* obj, GroupData* d, int64_t p1, KxMsgArgs args) {
    if (p1 < 0 || p1 >= d->count || !args) return 0;
    KxVECTOR p = *static_cast<const KxVECTOR*>(args);
    KxSendMsgA3(obj, KxPRIMM_POINTTOOBJSPACE, 0, 0, &p);
    d->members[p1].position = p;
    grpMarkStale(obj);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, KxArgWord(KxPRIMA_Points));
    KxSendMsgA3(obj, KxGROUPM_UPDATETARGETS, 0, 0, nullptr);
    return 1;
}

// ---- deleting and renumbering members ----

void grpRemoveMember(KxClass* cl, void* obj, GroupData* d, int32_t m) {
    if (d->selection) KxArrRemove(reinterpret_cast<void**>(&d->selection), m, d->count, 1);
    if (!KxArrRemove(reinterpret_cast<void**>(&d->members), m, d->count, grpMemberSize)) {
        // No memory for the shorter list: close the gap in place.
        memmove(&d->members[m], &d->members[m + 1], uint64_t(d->count - m - 1) * grpMemberSize);
    }
    d->count--;
    if (d->count == 0) {
        KxFreeMem(d->members);
        KxFreeMem(d->selection);
        d->members = nullptr;
        d->selection = nullptr;
    }
    KxInheritA3(cl, obj, KxPRIMM_DELPOINTBYINDEX, 0, 0, KxArgWord(m));
    grpMarkStale(obj);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    KxTagItem notice[] = {{KxPRIMA_Points, 0, 0}, {KxPRIMA_PointCount, 0, 0}, {KxTAG_END, 0, 0}};
    grpReportToSuper(cl, obj, notice);
}

int64_t grpDelPoint(KxClass* cl, void* obj, GroupData* d, KxMsgArgs args) {
    auto m = int64_t(reinterpret_cast<intptr_t>(args));
    if (d->count <= 0 || m < 0 || m >= d->count) return 1;
    grpRemoveMember(cl, obj, d, int32_t(m));
    return 1;
}

// Renumbering follows the points of the sender (p1) only: members of other targets keep their indexes.
bool grpMemberOf(GroupLookup& l, const KxGroupMember& m, int64_t sender) {
    return !sender || grpPtr(grpTargetOf(l, m)) == sender;
}

int64_t grpPointInserted(void* obj, GroupData* d, int64_t sender, KxMsgArgs args) {
    auto at = int32_t(reinterpret_cast<intptr_t>(args));
    GroupLookup l{obj};
    for (int32_t i = 0; i < d->count; i++)
        if (d->members[i].pointIndex >= at && grpMemberOf(l, d->members[i], sender))
            d->members[i].pointIndex++;
    return 0;
}

int64_t grpPointDeleted(KxClass* cl, void* obj, GroupData* d, int64_t sender, KxMsgArgs args) {
    auto at = int32_t(reinterpret_cast<intptr_t>(args));
    {
        GroupLookup l{obj};
        for (int32_t i = 0; i < d->count; i++)
            if (d->members[i].pointIndex == at && grpMemberOf(l, d->members[i], sender)) {
                grpRemoveMember(cl, obj, d, i);
                break;
            }
    }
    GroupLookup l{obj};
    for (int32_t i = 0; i < d->count; i++)
        if (d->members[i].pointIndex > at && grpMemberOf(l, d->members[i], sender))
            d->members[i].pointIndex--;
    return 0;
}

int64_t grpPointAssigned(void* obj, GroupData* d, int64_t sender, int64_t from, KxMsgArgs args) {
    auto to = int32_t(reinterpret_cast<intptr_t>(args));
    GroupLookup l{obj};
    for (int32_t i = 0; i < d->count; i++)
        if (d->members[i].pointIndex == int32_t(from) && grpMemberOf(l, d->members[i], sender))
            d->members[i].pointIndex = to;
    return 0;
}

int64_t grpSelectedDeleted(KxClass* cl, void* obj, GroupData* d, int64_t sender, int64_t n, KxMsgArgs args) {
    auto* flags = static_cast<const uint8_t*>(args);
    if (n < 1 || !flags) return 0;
    // Which members follow the sender, decided once before the list changes.
    std::vector<uint8_t> follows(size_t(d->count), 0);
    {
        GroupLookup l{obj};
        for (int32_t i = 0; i < d->count; i++)
            follows[size_t(i)] = grpMemberOf(l, d->members[i], sender) ? 1 : 0;
    }
    for (int64_t f = 0; f < n; f++) {
        if (!flags[f]) continue;
        for (int32_t i = d->count - 1; i >= 0; i--)
            if (follows[size_t(i)] && d->members[i].pointIndex == int32_t(f)) {
                grpRemoveMember(cl, obj, d, i);
                follows.erase(follows.begin() + i);
            }
    }
    for (int32_t i = 0; i < d->count; i++) {
        if (!follows[size_t(i)]) continue;
        int32_t index = d->members[i].pointIndex, below = 0;
        for (int64_t f = 0; f < n && f < index; f++)
            if (flags[f]) below++;
        d->members[i].pointIndex = index - below;
    }
    return 0;
}

// ---- handles ----

int64_t grpEnumHandles(void* obj, GroupData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxPrimHandleHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    int64_t data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    int32_t space = tags ? int32_t(KxTagVal(tags, KxPRIMA_PointSpace, 0)) : 0;
    KxMATRIX m;
    KxMxIdentity(&m);
    if (space == 0) {
        KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m);
    } else if (space == 2) {
        KxMATRIX* own = nullptr;
        KxGetAttrs(obj, KxPRIMA_Matrix, &own, KxTAG_END);
        if (own) m = *own;
    }
    if (!hook) return 1;
    for (int32_t i = 0; i < d->count; i++) {
        KxVECTOR p;
        KxMxTransform(&p, &m, &d->members[i].position);
        if (!hook(data, obj, &p, i, 0)) return 0;
    }
    return 1;
}

bool grpMakeSelection(GroupData* d) {
    if (d->selection) return true;
    if (d->count <= 0) return false;
    d->selection = static_cast<uint8_t*>(KxAllocMem(uint64_t(d->count), KxMEMF_CLEAR));
    return d->selection != nullptr;
}

int64_t grpHandle(void* obj, GroupData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool kindZero = reinterpret_cast<intptr_t>(args) == 0;
    if (method == KxPRIMM_HANDLESELECTED) {
        if (!kindZero || !d->selection || p1 < 0 || p1 >= d->count) return 0;
        return int8_t(d->selection[p1]);
    }
    if (!kindZero) return grpPtr(obj);
    if (method == KxPRIMM_UNSELECTALLHANDLES) {
        if (d->selection) memset(d->selection, 0, uint64_t(d->count));
        return grpPtr(obj);
    }
    if ((method == KxPRIMM_SELECTHANDLE || method == KxPRIMM_TOGGLEHANDLE) && !grpMakeSelection(d))
        return grpPtr(obj);
    if (!d->selection || p1 < 0 || p1 >= d->count) return grpPtr(obj);
    uint8_t& w = d->selection[p1];
    switch (method) {
    case KxPRIMM_SELECTHANDLE: w = (p2 & 0xFF) ? uint8_t(p2 & 0xFF) : 255; break;
    case KxPRIMM_UNSELECTHANDLE: w = 0; break;
    case KxPRIMM_TOGGLEHANDLE: w = w ? 0 : 255; break;
    default: break;
    }
    return grpPtr(obj);
}

int64_t grpDelSelected(void* obj, GroupData* d) {
    if (!d->selection) return 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < d->count; i++)
        if (!d->selection[i]) kept++;
    KxGroupMember* list = nullptr;
    if (kept) {
        list = static_cast<KxGroupMember*>(KxAllocMem(uint64_t(kept) * grpMemberSize, 0));
        if (!list) return 0;
        int32_t k = 0;
        for (int32_t i = 0; i < d->count; i++)
            if (!d->selection[i]) list[k++] = d->members[i];
    }
    grpFreeLists(d);
    d->members = list;
    d->count = kept;
    grpMarkStale(obj);
    return kept;
}

// ---- transformation ----

int64_t grpTransform(KxClass* cl, void* obj, GroupData* d, KxMsgArgs args) {
    if (!KxInheritA3(cl, obj, KxRM_TRANSFORM, 0, 0, args)) {
        KxSendMsgA3(obj, KxGROUPM_UPDATETARGETS, 0, 0, nullptr);
        return 0;
    }
    auto* r = static_cast<KxTRANSFORM*>(args);
    KxMATRIX m, inv;
    bool matrices = KxSendMsgA3(obj, KxPRIMM_GETTOABSSPACEMATRIX, 0, 0, &m) != 0;
    if (matrices && !KxMxInvert(&inv, &m)) matrices = false;
    // The request's flag bits, as every point-keeping class reads them: 0x2 all points, 0x4 selected ones.
    for (uint32_t bit : {0x2u, 0x4u}) {
        if (!r || !r->pointRoutine || !(r->flags & bit)) continue;
        if (bit == 0x4 && !d->selection) continue;
        KxTagItem prep[] = {{KxTTA_AniTag, 0, KxPRIMA_Points}, {KxTTA_AniTagType, 0, 11}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxTTM_PREPANIMTAG, 0, 0, prep);
        for (int32_t i = 0; i < d->count; i++) {
            uint8_t w = bit == 0x4 ? d->selection[i] : 255;
            if (!w) continue;
            KxVECTOR& p = d->members[i].position;
            if (matrices) KxMxFTransform(&p, &m);
            KxVECTOR t;
            r->pointRoutine(&t, &r->matrix, &p);
            if (bit == 0x2) {
                p = t;
            } else {
                KxVECTOR before = p;
                VInterpolate(&p, w / 255.0, &before, &t);
            }
            if (matrices) KxMxFTransform(&p, &inv);
        }
        KxSendMsgA3(obj, KxTTM_CHANGEANIMATEDTAGVALUE, 0, 0, KxArgWord(KxPRIMA_Points));
    }
    KxSendMsgA3(obj, KxGROUPM_UPDATETARGETS, 0, 0, nullptr);
    return 1;
}

// ---- combining and inverting ----

int64_t grpXor(void* obj, GroupData* d, int64_t p1) {
    auto* other = reinterpret_cast<void*>(p1);
    KxGroupMember* theirs = nullptr;
    int32_t theirCount = 0;
    if (other) KxGetAttrs(other, KxGROUPA_Points, &theirs, KxGROUPA_PointCount, &theirCount, KxTAG_END);
    std::vector<uint8_t> keep(size_t(d->count), 1);
    int32_t kept = 0;
    for (int32_t i = 0; i < d->count; i++) {
        const KxGroupMember& m = d->members[i];
        for (int32_t j = 0; theirs && j < theirCount; j++)
            if (theirs[j].pointIndex == m.pointIndex && theirs[j].idAttr == m.idAttr &&
                theirs[j].idValue == m.idValue) {
                keep[size_t(i)] = 0;
                break;
            }
        kept += keep[size_t(i)];
    }
    KxGroupMember* list = nullptr;
    if (kept) {
        list = static_cast<KxGroupMember*>(KxAllocMem(uint64_t(kept) * grpMemberSize, 0));
        if (!list) return 0;
        int32_t k = 0;
        for (int32_t i = 0; i < d->count; i++)
            if (keep[size_t(i)]) list[k++] = d->members[i];
    }
    grpFreeLists(d);
    d->members = list;
    d->count = kept;
    KxSendMsgA3(obj, KxRM_UPDATE, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return 1;
}

int64_t grpTargetPointCount(void* t) {
    int32_t u = 0, v = 0, w = 0;
    KxGetAttrs(t, KxPRIMA_CountU, &u, KxPRIMA_CountV, &v, KxTAG_END);
    KxGetAttrs(t, KxPRIMA_CountW, &w, KxTAG_END);
    int64_t n = int64_t(u) * (v ? v : 1) * (w ? w : 1);
    return n < 0 ? 0 : n;
}

bool grpHasMember(GroupData* d, int32_t index, uint32_t attr, int32_t value) {
    for (int32_t i = 0; i < d->count; i++)
        if (d->members[i].pointIndex == index && d->members[i].idAttr == attr &&
            d->members[i].idValue == value)
            return true;
    return false;
}

int64_t grpInvert(void* obj, GroupData* d) {
    int64_t total = 0;
    {
        GroupLookup l{obj};
        void* last = nullptr;
        for (int32_t i = 0; i < d->count; i++) {
            void* t = grpTargetOf(l, d->members[i]);
            if (!t || t == last) continue;
            last = t;
            total += grpTargetPointCount(t);
        }
    }
    int64_t room = total - d->count;
    if (room > 0x7FFFFFFF / grpMemberSize) room = 0x7FFFFFFF / grpMemberSize;
    KxGroupMember* list = nullptr;
    int32_t n = 0;
    if (room > 0) {
        list = static_cast<KxGroupMember*>(KxAllocMem(uint64_t(room) * grpMemberSize, KxMEMF_CLEAR));
        if (!list) return 0;
        GroupLookup l{obj};
        void* last = nullptr;
        for (int32_t i = 0; i < d->count && n < room; i++) {
            const KxGroupMember& m = d->members[i];
            void* t = grpTargetOf(l, m);
            if (!t || t == last) continue;
            last = t;
            int64_t points = grpTargetPointCount(t);
            for (int64_t j = 0; j < points && n < room; j++) {
                if (grpHasMember(d, int32_t(j), m.idAttr, m.idValue)) continue;
                list[n].pointIndex = int32_t(j);
                list[n].idAttr = m.idAttr;
                list[n].idValue = m.idValue;
                n++;
            }
        }
        if (n == 0) {
            KxFreeMem(list);
            list = nullptr;
        }
    }
    grpFreeLists(d);
    d->members = list;
    d->count = n;
    KxSendMsgA3(obj, KxRM_UPDATE, 0, 0, nullptr);
    KxSendMsgA3(obj, KxPRIMM_UPDATEWIRE, 0, 0, nullptr);
    return 1;
}

// ---- references ----

int32_t grpAttrValue(void* o, uint32_t attr) {
    int64_t room[16] = {};
    KxGetAttrs(o, attr, room, KxTAG_END);
    return int32_t(room[0]);
}

int64_t grpReplaceTarget(void* obj, GroupData* d, int64_t p1, KxMsgArgs args) {
    auto* a = reinterpret_cast<void*>(p1);
    void* b = args;
    if (!a || !b) return grpPtr(obj);
    for (int32_t i = 0; i < d->count; i++) {
        const KxGroupMember& m = d->members[i];
        if (grpAttrValue(a, m.idAttr) != m.idValue) continue;
        KxSetAttrs(a, m.idAttr, int32_t(0), KxTAG_END);
        KxSetAttrs(b, m.idAttr, m.idValue, KxTAG_END);
        int32_t w = grpAttrValue(obj, m.idAttr);
        KxSendMsgA3(b, KxTTM_ADDDEPENDENTTAGGED, m.idAttr, 0, KxArgWord(w));
        KxSendMsgA3(a, KxTTM_REMOVEDEPENDENTTAGGED, m.idAttr, 0, KxArgWord(w));
    }
    return grpPtr(obj);
}

int64_t grpRemoveReferences(KxClass* cl, void* obj, GroupData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    int32_t u = grpAttrValue(args ? args : obj, KxTTA_UniqueId);
    if (args) {
        if (p1 && u)
            for (int32_t i = 0; i < d->count; i++)
                if (d->members[i].idValue == u) d->members[i].idValue = 0;
    } else if (u) {
        GroupLookup l{obj};
        for (int32_t i = 0; i < d->count; i++) {
            if (d->members[i].idValue != u) continue;
            void* t = grpTargetOf(l, d->members[i]);
            if (t && p2 == 0) KxSendMsgA3(t, KxTTM_REMOVEREFERENCES, p1, 0, obj);
        }
    }
    return KxInheritA3(cl, obj, KxTTM_REMOVEREFERENCES, p1, p2, args);
}

typedef int32_t (*GroupRefHook)(void* object, int32_t keyTag, int32_t keyValue, int64_t data);

int64_t grpEnumReferences(KxClass* cl, void* obj, GroupData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<GroupRefHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    int64_t data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    int32_t last = 0;
    for (int32_t i = 0; hook && i < d->count; i++) {
        const KxGroupMember& m = d->members[i];
        if (m.idValue == 0 || m.idValue == last) continue;
        last = m.idValue;
        hook(obj, int32_t(m.idAttr), m.idValue, data);
    }
    return KxInheritA3(cl, obj, KxTTM_ENUMDEPENDENTREFERENCES, p1, p2, args);
}

int64_t grpEnumControlled(void* obj, GroupData* d, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxGroupControlledHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    int64_t data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    if (!hook) return 0;
    GroupLookup l{obj};
    void* reported = nullptr;
    for (int32_t i = 0; i < d->count; i++) {
        const KxGroupMember& m = d->members[i];
        if (i > 0 && d->members[i - 1].idAttr == m.idAttr && d->members[i - 1].idValue == m.idValue) continue;
        void* t = grpTargetOf(l, m);
        if (!t || t == reported) continue;
        hook(t, data);
        reported = t;
    }
    return grpPtr(obj);
}

int64_t grpEnumTargetPoints(void* obj, GroupData* d, KxMsgArgs args) {
    if (d->state & GRPS_BUSY) return 1;
    auto* tags = static_cast<KxTagItem*>(args);
    auto hook = reinterpret_cast<KxGroupTargetHook>(tags ? KxTagVal(tags, KxRA_Hook, 0) : 0);
    int64_t data = tags ? KxTagVal(tags, KxRA_HookData, 0) : 0;
    d->state |= GRPS_BUSY;
    GroupLookup l{obj};
    for (int32_t i = 0; hook && i < d->count; i++) {
        KxGroupMember m = d->members[i];
        void* t = grpTargetOf(l, m);
        if (!t) continue;
        if (!hook(t, m.pointIndex, data)) {
            d->state &= ~GRPS_BUSY;
            return 0;
        }
    }
    d->state &= ~GRPS_BUSY;
    return 1;
}

// ---- copies and files ----

bool grpCopyLists(GroupData* dst, const GroupData* src) {
    dst->members = nullptr;
    dst->selection = nullptr;
    dst->count = 0;
    if (src->count <= 0 || !src->members) return true;
    dst->members = static_cast<KxGroupMember*>(KxAllocMem(uint64_t(src->count) * grpMemberSize, 0));
    if (!dst->members) return false;
    memcpy(dst->members, src->members, uint64_t(src->count) * grpMemberSize);
    dst->count = src->count;
    if (src->selection) {
        dst->selection = static_cast<uint8_t*>(KxAllocMem(uint64_t(src->count), 0));
        if (dst->selection) memcpy(dst->selection, src->selection, uint64_t(src->count));
    }
    return true;
}

int64_t grpCopy(KxClass* cl, void* obj, GroupData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* copy = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_COPY, p1, p2, args));
    if (!copy) return 0;
    if (!grpCopyLists(grpDataOf(cl, copy), d)) {
        KxObjectDelete(copy);
        return 0;
    }
    return grpPtr(copy);
}

int64_t grpAssign(KxClass* cl, void* obj, GroupData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (args && KxObjectIsOfKind(args, KxCLID_GROUP)) {
        GroupData* s = grpDataOf(cl, args);
        grpFreeLists(d);
        d->state = s->state;
        if (!grpCopyLists(d, s)) return 0;
    }
    return KxInheritA3(cl, obj, KxRM_ASSIGN, p1, p2, args);
}

int64_t grpWrite(KxClass* cl, void* obj, GroupData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0)) : nullptr;
    if (!f)
        KX_FAIL("kxgroup", __LINE__, 0, "kxgroup: %s written without a file object",
                static_cast<KxObjectHeader*>(obj)->name);
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->count))) return 0;
    for (int32_t i = 0; i < d->count; i++) {
        const KxGroupMember& m = d->members[i];
        if (!KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(m.pointIndex)) ||
            !KxVectorWrite(&m.position, f) ||
            !KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(m.idAttr))) ||
            !KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(m.idValue)))
            return 0;
    }
    return 1;
}

int64_t grpRead(KxClass* cl, void* obj, GroupData* d, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    void* f = tags ? reinterpret_cast<void*>(KxTagVal(tags, KxRA_FileObject, 0)) : nullptr;
    if (!f)
        KX_FAIL("kxgroup", __LINE__, 0, "kxgroup: %s read without a file object",
                static_cast<KxObjectHeader*>(obj)->name);
    if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
    grpFreeLists(d);
    int32_t n = 0;
    if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &n)) return 0;
    // A member takes three longs and three floats in the file.
    constexpr int64_t stored = 3 * 4 + 3 * 8;
    if (n < 0 || !KxStreamFits(f, int64_t(n) * stored))
        KX_FAIL("kxgroup", __LINE__, 0, "kxgroup: %d members of %s do not fit the file", n,
                static_cast<KxObjectHeader*>(obj)->name);
    if (n == 0) return 1;
    d->members = static_cast<KxGroupMember*>(KxAllocMem(uint64_t(n) * grpMemberSize, KxMEMF_CLEAR));
    if (!d->members) return 0;
    d->count = n;
    for (int32_t i = 0; i < n; i++) {
        KxGroupMember& m = d->members[i];
        int32_t attr = 0;
        if (!KxSendMsgA3(f, KxFM_READLONG, 0, 0, &m.pointIndex) || !KxVectorRead(&m.position, f) ||
            !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &attr) || !KxSendMsgA3(f, KxFM_READLONG, 0, 0, &m.idValue))
            return 0;
        m.idAttr = uint32_t(attr);
    }
    return 1;
}

// ---- descriptions ----

int64_t grpDescr(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    return KxTagDescrAnswer(cl, obj, method, p1, p2, args, grpDescrTable, &handled);
}

// ---- class messages ----

int64_t grpClassFree(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (obj != cl) return 0;
    grpState.icon = nullptr; // freed with the application's objects
    KxAppCloseLocale(grpState.app, grpTexts, GRP_TextCount);
    for (int32_t i = 0; i < GRP_TextCount; i++)
        if (!grpTexts[i].text) grpTexts[i].text = const_cast<char*>(grpDefaultTexts[i]);
    KxInheritA3(cl, obj, KxRCM_CLASSFREE, p1, p2, args);
    return 0;
}

int64_t grpDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return grpCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE: return grpClassFree(cl, obj, p1, p2, args);
    case KxRCM_FREECACHE:
        if (obj != cl) return KxInheritA3(cl, obj, method, p1, p2, args);
        if (grpState.icon) KxSendMsgA3(grpState.icon, KxRM_UNREF, 0, 0, nullptr);
        grpState.icon = nullptr;
        return 1;
    default: break;
    }
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj))
        return KxInheritA3(cl, obj, method, p1, p2, args);
    GroupData* d = grpDataOf(cl, obj);
    switch (method) {
    case KxRM_DELETE: return grpDelete(cl, obj, d, p1, p2, args);
    case KxRM_SET: return grpSetMembers(cl, obj, static_cast<KxTagItem*>(args), false);
    case KxRM_GET: return grpGet(cl, obj, d, args);
    case KxRM_READ: return grpRead(cl, obj, d, p1, p2, args);
    case KxRM_WRITE: return grpWrite(cl, obj, d, p1, p2, args);
    case KxRM_UPDATE: return grpRefresh(cl, obj, d, p1, p2, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return grpDescr(cl, obj, method, p1, p2, args);
    case KxRM_TRANSFORM: return grpTransform(cl, obj, d, args);
    case KxRM_COPY: return grpCopy(cl, obj, d, p1, p2, args);
    case KxRM_ASSIGN: return grpAssign(cl, obj, d, p1, p2, args);
    case KxMM_CHANGED:
    case KxPRIMM_MATRIXCHANGED:
    case KxPRIMM_POINTSCHANGED:
    case KxPRIMM_DOUPDATEMAP: return grpQueuePush(cl, obj, d, method, p1, p2, args);
    case KxTTM_REMOVEDEPENDENTTAGGED:
        for (int32_t i = 0; i < d->count; i++)
            if (d->members[i].idAttr == uint32_t(p1) && d->members[i].idValue == int32_t(grpPtr(args)))
                d->members[i].idValue = 0;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxTTM_CHANGEDEPENDENTTAGGED:
        for (int32_t i = 0; i < d->count; i++)
            if (d->members[i].idAttr == uint32_t(p1) && d->members[i].idValue == int32_t(p2))
                d->members[i].idValue = int32_t(grpPtr(args));
        return KxInheritA3(cl, obj, method, p1, p2, args);
    case KxTTM_ENUMDEPENDENTREFERENCES: return grpEnumReferences(cl, obj, d, p1, p2, args);
    case KxTTM_REMOVEREFERENCES: return grpRemoveReferences(cl, obj, d, p1, p2, args);
    case KxPRIMM_DEPPOINTINSERTEDBYINDEX: return grpPointInserted(obj, d, p1, args);
    case KxPRIMM_DEPPOINTDELETEDBYINDEX: return grpPointDeleted(cl, obj, d, p1, args);
    case KxPRIMM_DEPPOINTASSIGNED: return grpPointAssigned(obj, d, p1, p2, args);
    case KxPRIMM_DEPSELECTEDPOINTSDELETED: return grpSelectedDeleted(cl, obj, d, p1, p2, args);
    case KxPRIMM_ENUMHANDLES: return grpEnumHandles(obj, d, args);
    case KxPRIMM_SELECTHANDLE:
    case KxPRIMM_UNSELECTHANDLE:
    case KxPRIMM_UNSELECTALLHANDLES:
    case KxPRIMM_TOGGLEHANDLE:
    case KxPRIMM_HANDLESELECTED: return grpHandle(obj, d, method, p1, p2, args);
    case KxPRIMM_DELSELECTEDPOINTS: return grpDelSelected(obj, d);
    case KxPRIMM_RENDER: return 1;
    case KxPRIMM_SETPOINT: return grpSetPoint(obj, d, p1, args);
    case KxPRIMM_ENUMCONTROLLEDOBJECTS: return grpEnumControlled(obj, d, args);
    case KxPRIMM_DELPOINTBYINDEX: return grpDelPoint(cl, obj, d, args);
    case KxGROUPM_REPLACETARGET: return grpReplaceTarget(obj, d, p1, args);
    case KxGROUPM_UPDATETARGETS: return grpPush(obj, d);
    case KxGROUPM_INVERTREFERENCES: return grpInvert(obj, d);
    case KxGROUPM_XOR: return grpXor(obj, d, p1);
    case KxGROUPM_ENUMTARGETPOINTS: return grpEnumTargetPoints(obj, d, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

} // namespace

KX_API int32_t KxRegisterGroupClass(KxApp* app) {
    if (grpState.cl && KxClassFind(KxCLID_GROUP) == grpState.cl) return 1;
    if (!KxRegisterPrimitiveClass(app)) return 0;
    grpState.app = app;
    KxAppOpenLocale(app, "kxobj", "kxgroup", grpTexts, GRP_TextCount);
    KxClass* cl = KxClassCreate(int32_t(KxCLID_PRIMITIVE), KxCLID_GROUP, grpDispatcher,
                                int32_t(sizeof(GroupData)), KxRCA_Name, "kxgroup", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxobj", KxRCA_Generation, 1, KxRCA_Name, "group",
                                KxRCA_DisplayName, grpTexts[GRP_ClassName].text, KxTAG_END);
    if (!cl) {
        KxAppCloseLocale(app, grpTexts, GRP_TextCount);
        for (int32_t i = 0; i < GRP_TextCount; i++)
            if (!grpTexts[i].text) grpTexts[i].text = const_cast<char*>(grpDefaultTexts[i]);
        KX_FAIL("kxgroup", __LINE__, 0, "kxgroup: cannot create class %d with superclass %d",
                int32_t(KxCLID_GROUP), int32_t(KxCLID_PRIMITIVE));
    }
    grpState.cl = cl;
    return 1;
}
