// kxrservmgr: the render servers named by the user or found in the registry, polled on a worker thread
// through the communication daemon; render jobs take the servers it found.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "kx/kxapp.h"
#include "kx/kxcmmdaem.h"
#include "kx/kxfile.h"
#include "kx/kxfiler.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxsys.h"
#include "kx/kxtask.h"

namespace {
constexpr uint32_t rservmgrQueued = 1;    // a poll is queued
constexpr uint32_t rservmgrStopping = 2;  // no more polls; running ones give up
constexpr uint32_t rservmgrChanged = 8;   // listeners not yet told
constexpr uint32_t rservmgrNoTimer = 16;
constexpr int32_t rservmgrHostChars = 254;
constexpr int32_t rservmgrScanEnd = 254;
constexpr int32_t rservmgrNameSize = 256;
constexpr const char* rservmgrKey = "RenderingServers";

struct KxServerListener {
    KxNode node;
    void* Object;
    uint32_t Method;
};

struct KxRservmgrData {
    void* Lock;
    void* Daemon;
    void* Executor;
    void* Timer;
    uint32_t Flags; // shared with the worker: accessed atomically only
    KxList Servers;
    KxList Listeners;
    int32_t Interval;
    uint32_t LocalAddress;
    char LocalHostName[rservmgrNameSize];
    int32_t ExplicitIndex;
    int32_t AutoIndex;
    int32_t Port;
    int32_t Busy;    // polls running on the worker, accessed atomically
    void* ProbeLock; // one probe at a time on the daemon (the worker's polls and callers' probes)
};

KxClass* rservmgrClass = nullptr;

KxRservmgrData* rservmgrDataOf(void* obj) {
    return static_cast<KxRservmgrData*>(KxInstData(rservmgrClass, obj));
}

uint32_t rservmgrFlags(KxRservmgrData* d) {
    return std::atomic_ref<uint32_t>(d->Flags).load();
}

void rservmgrSetFlags(KxRservmgrData* d, uint32_t bits) {
    std::atomic_ref<uint32_t>(d->Flags).fetch_or(bits);
}

void rservmgrClearFlags(KxRservmgrData* d, uint32_t bits) {
    std::atomic_ref<uint32_t>(d->Flags).fetch_and(~bits);
}

bool rservmgrGivingUp(KxRservmgrData* d) {
    return (rservmgrFlags(d) & (rservmgrQueued | rservmgrStopping)) != 0;
}

// The host text, at most 254 characters, cut at its first blank.
std::string rservmgrHost(const char* text) {
    std::string host(text ? text : "");
    if (host.size() > size_t(rservmgrHostChars)) host.resize(size_t(rservmgrHostChars));
    size_t blank = host.find(' ');
    if (blank != std::string::npos) host.resize(blank);
    return host;
}

std::string rservmgrValueName(const char* prefix, int32_t index) {
    char name[64];
    snprintf(name, sizeof(name), "%s%d", prefix, index);
    return name;
}

KxRegistryKey* rservmgrOpenKey() {
    KxRegistryKey* key = KxAppOpenRegistry(nullptr, KxREG_CURRENTUSER, rservmgrKey);
    return key ? key : KxAppCreateRegistry(nullptr, KxREG_CURRENTUSER, rservmgrKey);
}

void rservmgrLock(KxRservmgrData* d, int32_t exclusive) {
    KxSendMsgA3(d->Lock, KxSEMM_OBTAIN, 0, 0, KxArgWord(exclusive));
}

void rservmgrUnlock(KxRservmgrData* d) {
    KxSendMsgA3(d->Lock, KxSEMM_RELEASE, 0, 0, nullptr);
}

const char* rservmgrText(void* entry, uint32_t tag) {
    char* t = nullptr;
    KxGetAttrs(entry, tag, &t, KxTAG_END);
    return t;
}

int32_t rservmgrNumber(void* entry, uint32_t tag) {
    int32_t v = 0;
    KxGetAttrs(entry, tag, &v, KxTAG_END);
    return v;
}

bool rservmgrEqual(const char* a, const char* b) {
    return a && b && strcmp(a, b) == 0;
}

// ---- probing ----

int64_t rservmgrProbe(KxRservmgrData* d, const char* text, KxCmmdNamePair* info) {
    if (!info) KX_FAIL(__FILE__, __LINE__, 0, "kxrservmgr: %s", "no record for the server information");
    const std::string host = rservmgrHost(text);
    if (rservmgrGivingUp(d)) return 0;
    KxSendMsgA3(d->ProbeLock, KxSEMM_OBTAIN, 0, 0, KxArgWord(1));
    KxSetAttrs(d->Daemon, KxCMMDA_HostName, host.c_str(), KxTAG_END);
    void* conn = reinterpret_cast<void*>(KxSendMsgA3(d->Daemon, KxCMMDM_CONNECT, 0, 0, KxArgWord(8)));
    if (!conn) {
        KxSendMsgA3(d->ProbeLock, KxSEMM_RELEASE, 0, 0, nullptr);
        return 0;
    }
    int32_t reply = -1;
    bool gotReply = false, gotInfo = false;
    if (!rservmgrGivingUp(d)) {
        gotReply = KxSendMsgA3(d->Daemon, KxCMMDM_READLONG, reinterpret_cast<intptr_t>(conn), 0, &reply) != 0;
        if (gotReply && !rservmgrGivingUp(d))
            gotInfo = KxSendMsgA3(d->Daemon, KxCMMDM_READNAMEPAIR, reinterpret_cast<intptr_t>(conn), 0, info) != 0;
    }
    KxSendMsgA3(d->Daemon, KxCMMDM_CLOSE, 0, 0, conn);
    KxSendMsgA3(d->ProbeLock, KxSEMM_RELEASE, 0, 0, nullptr);
    return gotReply && gotInfo && reply == 0 ? 1 : 0;
}

void rservmgrFormat(uint32_t address, char* out) {
    snprintf(out, 16, "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
             (address >> 24) & 0xFF);
}

int64_t rservmgrResolve(const char* text, char* dotted, char* canonical) {
    if (!dotted || !canonical) KX_FAIL(__FILE__, __LINE__, 0, "kxrservmgr: %s", "no buffer for the address");
    const std::string host = rservmgrHost(text);
    auto address = uint32_t(KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETHOSTIP, 0, 0, const_cast<char*>(host.c_str())));
    if (!address) return 0;
    rservmgrFormat(address, dotted);
    char name[rservmgrNameSize] = {};
    if (!KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETHOSTBYADDR, address, rservmgrNameSize, name)) return 0;
    return KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETHOSTBYNAME, reinterpret_cast<intptr_t>(name), rservmgrNameSize,
                            canonical);
}

// First entry with the server id, or with the host name p1 or the address p2; the caller holds the lock.
void* rservmgrFind(KxRservmgrData* d, const char* host, const char* dotted, const char* id) {
    for (KxNode* n = d->Servers.head; n && n->succ; n = n->succ) {
        const char* entryId = rservmgrText(n, KxRSERVA_ServerId);
        if (entryId && id && strcmp(entryId, id) == 0) return n;
        const char* entryHost = rservmgrText(n, KxRSERVA_HostName);
        if (rservmgrEqual(entryHost, host) || rservmgrEqual(entryHost, dotted)) return n;
    }
    return nullptr;
}

int64_t rservmgrSetServer(KxRservmgrData* d, const char* canonical, const char* dotted, const KxCmmdNamePair* info) {
    if (!canonical || !dotted || !info) KX_FAIL(__FILE__, __LINE__, 0, "kxrservmgr: %s", "incomplete server");
    char label[rservmgrNameSize * 2 + 64];
    snprintf(label, sizeof(label), "%s # (%s, %d MB)", canonical, dotted, info->v1);
    rservmgrLock(d, 1);
    if (void* found = rservmgrFind(d, canonical, dotted, info->b)) {
        KxSetAttrs(found, KxRA_Name, label, KxRSERVA_HostName, canonical, KxRSERVA_ServerId, info->b,
                   KxRSERVA_Alias, info->a, KxTAG_END);
    } else if (void* entry = KxObjectCreate(KxCLID_RSERVER, KxRA_Name, label, KxRSERVA_Memory, info->v1,
                                            KxRSERVA_HostName, canonical, KxRSERVA_ServerId, info->b,
                                            KxRSERVA_Alias, info->a, KxTAG_END)) {
        KxAddTail(&d->Servers, entry);
        KxSendMsgA3(entry, KxRM_REF, 0, 0, nullptr);
    }
    rservmgrUnlock(d);
    return 1;
}

int64_t rservmgrConnect(void* obj, KxRservmgrData* d, const char* text, int32_t index, const char* prefix) {
    KxCmmdNamePair info = {};
    if (!KxSendMsgA3(obj, KxRSERVMGRM_PROBE, reinterpret_cast<intptr_t>(text), 0, &info)) return 0;
    char dotted[16] = {}, canonical[rservmgrNameSize] = {};
    if (!KxSendMsgA3(obj, KxRSERVMGRM_RESOLVE, reinterpret_cast<intptr_t>(text), reinterpret_cast<intptr_t>(dotted),
                     canonical))
        return 0;
    info.a[KxCMMD_TEXTFIELD - 1] = info.b[KxCMMD_TEXTFIELD - 1] = 0;
    KxSendMsgA3(obj, KxRSERVMGRM_SETSERVER, reinterpret_cast<intptr_t>(canonical),
                reinterpret_cast<intptr_t>(dotted), &info);
    if (prefix) {
        if (KxRegistryKey* key = rservmgrOpenKey()) {
            KxAppWriteRegistryString(nullptr, key, rservmgrValueName(prefix, index).c_str(), text);
            KxAppCloseRegistry(nullptr, key);
        }
    }
    (void)d;
    return 1;
}

// ---- polling ----

// Walks one registry scan from its remembered index; true when something was entered.
bool rservmgrScan(void* obj, KxRservmgrData* d, KxRegistryKey* key, const char* prefix, int32_t* index,
                  bool skipEmpty) {
    bool changed = false;
    while (*index < rservmgrScanEnd) {
        if (rservmgrGivingUp(d)) break;
        char value[rservmgrNameSize] = {};
        if (!key || !KxAppReadRegistry(nullptr, key, rservmgrValueName(prefix, *index).c_str(), value)) {
            *index = 0;
            break;
        }
        value[rservmgrNameSize - 1] = 0;
        if ((!skipEmpty || value[0]) &&
            KxSendMsgA3(obj, KxRSERVMGRM_CONNECT, reinterpret_cast<intptr_t>(value), 0, nullptr))
            changed = true;
        (*index)++;
    }
    return changed;
}

bool rservmgrPollStatus(void* obj, KxRservmgrData* d) {
    bool changed = false;
    rservmgrLock(d, 0);
    for (KxNode* n = d->Servers.head; n && n->succ; n = n->succ) {
        if (rservmgrNumber(n, KxRSERVA_Disabled)) continue;
        KxCmmdNamePair info = {};
        const char* host = rservmgrText(n, KxRSERVA_HostName);
        int32_t status =
            KxSendMsgA3(obj, KxRSERVMGRM_PROBE, reinterpret_cast<intptr_t>(host), 0, &info) ? info.v2 : 1;
        if (status != rservmgrNumber(n, KxRSERVA_Status)) {
            KxSetAttrs(n, KxRSERVA_Status, status, KxTAG_END);
            changed = true;
        }
    }
    rservmgrUnlock(d);
    return changed;
}

int64_t rservmgrDoUpdate(void* obj, KxRservmgrData* d) {
    std::atomic_ref<int32_t> busy(d->Busy);
    busy.fetch_add(1);
    rservmgrClearFlags(d, rservmgrQueued);
    if (!d->LocalAddress || (rservmgrFlags(d) & rservmgrStopping)) {
        busy.fetch_sub(1);
        return 0;
    }
    KxRegistryKey* key = rservmgrOpenKey();
    bool changed = rservmgrPollStatus(obj, d);
    if (!rservmgrGivingUp(d)) changed |= rservmgrScan(obj, d, key, "Explicit", &d->ExplicitIndex, true);
    if (!rservmgrGivingUp(d)) changed |= rservmgrScan(obj, d, key, "Auto", &d->AutoIndex, false);
    if (key) KxAppCloseRegistry(nullptr, key);
    if (changed) rservmgrSetFlags(d, rservmgrChanged);
    busy.fetch_sub(1);
    return 1;
}

int64_t rservmgrUpdate(void* obj, KxRservmgrData* d) {
    if (rservmgrFlags(d) & rservmgrStopping) return 0;
    rservmgrSetFlags(d, rservmgrQueued);
    KxSendMsg3(d->Executor, KxASYNCM_DOMSGA3NOREFCOUNT, obj, int64_t(KxRSERVMGRM_DOUPDATE), KxRA_P1, 0, KxRA_P2, 0,
               KxRA_P3, 0, KxTAG_END);
    if (d->Timer && !(rservmgrFlags(d) & rservmgrStopping))
        KxSendMsgA3(d->Timer, KxTIMERM_TRIGGER, 0, 0, KxArgWord(int64_t(d->Interval) * 1000));
    if (rservmgrFlags(d) & rservmgrChanged) KxSendMsgA3(obj, KxRSERVMGRM_NOTIFY, 0, 0, nullptr);
    return 1;
}

// Stopping also waits for a poll in flight, which gives up at its next network step.
int64_t rservmgrStop(void* obj, KxRservmgrData* d) {
    rservmgrSetFlags(d, rservmgrStopping);
    KxSleepMs(10);
    KxAppStripIdleMsgs(nullptr, obj);
    while (std::atomic_ref<int32_t>(d->Busy).load() > 0)
        KxSleepMs(5);
    return 1;
}

// ---- registry of named servers ----

int64_t rservmgrServerAdded(void* obj, const char* host) {
    if (!host) KX_FAIL(__FILE__, __LINE__, 0, "kxrservmgr: %s", "no host name");
    if (KxRegistryKey* key = rservmgrOpenKey()) {
        int32_t empty = -1, index = 0;
        bool known = false;
        for (;; index++) {
            char value[rservmgrNameSize] = {};
            if (!KxAppReadRegistry(nullptr, key, rservmgrValueName("Explicit", index).c_str(), value)) break;
            value[rservmgrNameSize - 1] = 0;
            if (strcmp(value, host) == 0) {
                known = true;
                break;
            }
            if (!value[0]) empty = index;
        }
        if (!known)
            KxAppWriteRegistryString(nullptr, key, rservmgrValueName("Explicit", empty >= 0 ? empty : index).c_str(),
                                     host);
        KxAppCloseRegistry(nullptr, key);
    }
    KxSendMsgA3(obj, KxRSERVMGRM_UPDATE, 0, 0, nullptr);
    return 1;
}

int64_t rservmgrServerRemoved(void* obj, const char* host) {
    if (!host) KX_FAIL(__FILE__, __LINE__, 0, "kxrservmgr: %s", "no host name");
    if (KxRegistryKey* key = rservmgrOpenKey()) {
        for (int32_t index = 0;; index++) {
            char value[rservmgrNameSize] = {};
            const std::string name = rservmgrValueName("Explicit", index);
            if (!KxAppReadRegistry(nullptr, key, name.c_str(), value)) break;
            value[rservmgrNameSize - 1] = 0;
            if (strcmp(value, host) == 0) {
                KxAppWriteRegistryString(nullptr, key, name.c_str(), "");
                break;
            }
        }
        KxAppCloseRegistry(nullptr, key);
    }
    KxSendMsgA3(obj, KxRSERVMGRM_UPDATE, 0, 0, nullptr);
    return 1;
}

// ---- listeners ----

KxServerListener* rservmgrFindListener(KxRservmgrData* d, void* object, uint32_t method) {
    for (KxNode* n = d->Listeners.head; n && n->succ; n = n->succ) {
        auto* l = reinterpret_cast<KxServerListener*>(n);
        if (l->Object == object && l->Method == method) return l;
    }
    return nullptr;
}

int64_t rservmgrAddListener(void* obj, KxRservmgrData* d, void* object, uint32_t method) {
    if (rservmgrFindListener(d, object, method)) return reinterpret_cast<intptr_t>(object);
    auto* l = static_cast<KxServerListener*>(KxAllocMem(sizeof(KxServerListener), KxMEMF_CLEAR));
    if (!l) return 0;
    l->Object = object;
    l->Method = method;
    KxAddTail(&d->Listeners, l);
    return reinterpret_cast<intptr_t>(obj);
}

int64_t rservmgrRemoveListener(KxRservmgrData* d, void* object, uint32_t method) {
    KxServerListener* l = rservmgrFindListener(d, object, method);
    if (!l) return 0;
    KxRemove(l);
    KxFreeMem(l);
    return 1;
}

int64_t rservmgrNotify(void* obj, KxRservmgrData* d) {
    if (!(rservmgrFlags(d) & rservmgrChanged)) return reinterpret_cast<intptr_t>(obj);
    for (KxNode* n = d->Listeners.head; n && n->succ;) {
        KxNode* next = n->succ; // a listener may remove itself
        auto* l = reinterpret_cast<KxServerListener*>(n);
        KxSendMsgA3(l->Object, l->Method, 0, 0, nullptr);
        n = next;
    }
    rservmgrClearFlags(d, rservmgrChanged);
    return reinterpret_cast<intptr_t>(obj);
}

// ---- merging into a render job's list ----

struct RservmgrEntry {
    const char* name;
    const char* id;
    const char* host;
    const char* alias;
    int32_t status, memory;
};

RservmgrEntry rservmgrRead(void* e) {
    RservmgrEntry r{static_cast<KxObjectHeader*>(e)->name, rservmgrText(e, KxRSERVA_ServerId),
                    rservmgrText(e, KxRSERVA_HostName), rservmgrText(e, KxRSERVA_Alias),
                    rservmgrNumber(e, KxRSERVA_Status), rservmgrNumber(e, KxRSERVA_Memory)};
    return r;
}

bool rservmgrMatches(const RservmgrEntry& e, const RservmgrEntry& r) {
    if (r.id) {
        if (e.id && strcmp(e.id, r.id) == 0) return true;
    } else {
        // An entry without id (as loaded with a project) is taken by the first found server.
        const bool aliasMatches = r.alias && e.name && KxStringMatchIgnoreCase(e.name, r.alias);
        const bool hostMatches = r.host && e.name && KxStringMatchIgnoreCase(e.name, r.host);
        if (!aliasMatches || !hostMatches) return true;
    }
    return rservmgrEqual(e.alias, r.alias) || rservmgrEqual(e.name, r.name) || rservmgrEqual(e.host, r.host);
}

int64_t rservmgrMerge(KxRservmgrData* d, int32_t minimum, KxList* list) {
    if (!list) KX_FAIL(__FILE__, __LINE__, 0, "kxrservmgr: %s", "no server list to merge into");
    bool changed = false;
    rservmgrLock(d, 0);
    for (KxNode* en = d->Servers.head; en && en->succ; en = en->succ) {
        if (KxSendMsgA3(en, KxRSERVM_CMPNAME, 0, 0, d->LocalHostName)) continue;
        const RservmgrEntry e = rservmgrRead(en);
        bool found = false;
        for (KxNode* rn = list->head; rn && rn->succ;) {
            KxNode* next = rn->succ;
            const RservmgrEntry r = rservmgrRead(rn);
            if (!rservmgrMatches(e, r)) {
                rn = next;
                continue;
            }
            if (found) {
                KxRemove(rn);
                KxSendMsgA3(rn, KxRM_UNREF, 0, 0, nullptr);
                changed = true;
            } else {
                const int32_t status = e.memory < minimum ? 3 : e.status;
                if (status != r.status || e.memory != r.memory) changed = true;
                const std::string name = e.name ? e.name : "";
                KxSetAttrs(rn, KxRA_Name, name.c_str(), KxRSERVA_Status, status, KxRSERVA_Memory, e.memory,
                           KxRSERVA_ServerId, e.id, KxRSERVA_HostName, e.host, KxTAG_END);
                found = true;
            }
            rn = next;
        }
        if (found) continue;
        if (void* copy = reinterpret_cast<void*>(KxSendMsgA3(en, KxRM_COPY, 0, 0, nullptr))) {
            KxSendMsgA3(copy, KxRM_REF, 0, 0, nullptr);
            KxAddTail(list, copy);
            changed = true;
        }
    }
    rservmgrUnlock(d);
    return changed ? 1 : 0;
}

int64_t rservmgrRemoveHost(KxRservmgrData* d, const char* host) {
    if (!host) return 0;
    int64_t removed = 0;
    rservmgrLock(d, 1);
    for (KxNode* n = d->Servers.head; n && n->succ; n = n->succ) {
        if (!rservmgrEqual(rservmgrText(n, KxRSERVA_HostName), host)) continue;
        KxRemove(n);
        KxSendMsgA3(n, KxRM_UNREF, 0, 0, nullptr);
        removed = 1;
        break;
    }
    rservmgrUnlock(d);
    return removed;
}

int64_t rservmgrGetServerId(void* obj, const char* text, char* buffer) {
    if (!buffer) KX_FAIL(__FILE__, __LINE__, 0, "kxrservmgr: %s", "no buffer for the server id");
    std::string host(text ? text : "");
    if (host.size() > 199) host.resize(199);
    KxCmmdNamePair info = {};
    if (!KxSendMsgA3(obj, KxRSERVMGRM_PROBE, reinterpret_cast<intptr_t>(host.c_str()), 0, &info)) return 0;
    info.b[KxCMMD_TEXTFIELD - 1] = 0;
    KxStrCpy(buffer, info.b, KxCMMD_TEXTFIELD);
    return 1;
}

// ---- lifecycle ----

void rservmgrTimerHook(int64_t data) {
    KxSendMsgA3(reinterpret_cast<void*>(data), KxRSERVMGRM_UPDATE, 0, 0, nullptr);
}

bool rservmgrApply(KxRservmgrData* d, const KxTagItem* item) {
    switch (item->tag) {
    case KxRSERVMGRA_Interval: d->Interval = int32_t(item->value); return true;
    case KxRSERVMGRA_Port: d->Port = int32_t(item->value); return true;
    case KxRSERVMGRA_NoTimer:
        if (item->value)
            rservmgrSetFlags(d, rservmgrNoTimer);
        else
            rservmgrClearFlags(d, rservmgrNoTimer);
        return true;
    default: return false;
    }
}

void* rservmgrReferenced(void* obj) {
    if (obj) KxSendMsgA3(obj, KxRM_REF, 0, 0, nullptr);
    return obj;
}

int64_t rservmgrCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxRservmgrData* d = rservmgrDataOf(created);
    d->Port = 10050;
    d->Interval = 6;
    if (!KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETHOSTNAME, rservmgrNameSize, 0, d->LocalHostName))
        d->LocalHostName[0] = 0;
    d->LocalHostName[rservmgrNameSize - 1] = 0;
    d->LocalAddress =
        d->LocalHostName[0] ? uint32_t(KxSendClassMsgA3(KxCLID_FILE, KxFCM_GETHOSTIP, 0, 0, d->LocalHostName)) : 0;
    KxNewList(&d->Servers);
    KxNewList(&d->Listeners);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        rservmgrApply(d, item);
    d->Lock = rservmgrReferenced(KxObjectCreate(KxCLID_SEMAPHORE, KxTAG_END));
    d->ProbeLock = d->Lock ? rservmgrReferenced(KxObjectCreate(KxCLID_SEMAPHORE, KxTAG_END)) : nullptr;
    d->Daemon = d->ProbeLock ? rservmgrReferenced(KxObjectCreate(KxCLID_COMMDAEMON, KxCMMDA_Port, d->Port,
                                                             KxCMMDA_TimeOut, 4, KxTAG_END))
                        : nullptr;
    d->Executor = d->Daemon ? rservmgrReferenced(KxObjectCreate(KxCLID_ASYNCEXECUTOR, KxASYNCA_Priority, 1,
                                                                 KxASYNCA_StackLike, 0, KxTAG_END))
                            : nullptr;
    if (d->Executor && !(rservmgrFlags(d) & rservmgrNoTimer))
        d->Timer = rservmgrReferenced(KxObjectCreate(KxCLID_TIMER, KxRA_Hook, rservmgrTimerHook, KxRA_HookData,
                                                      reinterpret_cast<intptr_t>(created), KxTAG_END));
    if (!d->Executor || (!d->Timer && !(rservmgrFlags(d) & rservmgrNoTimer))) {
        KxObjectDelete(created);
        return 0;
    }
    KxSendMsgA3(created, KxRSERVMGRM_UPDATE, 0, 0, nullptr);
    return reinterpret_cast<intptr_t>(created);
}

void rservmgrRelease(void** obj) {
    if (*obj) KxSendMsgA3(*obj, KxRM_UNREF, 0, 0, nullptr);
    *obj = nullptr;
}

// The executor goes first: its worker may still run a poll that uses the daemon, the lock and the entries.
int64_t rservmgrDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxRservmgrData* d = rservmgrDataOf(obj);
    rservmgrSetFlags(d, rservmgrQueued | rservmgrStopping);
    rservmgrRelease(&d->Timer);
    rservmgrRelease(&d->Executor);
    while (void* entry = KxRemHead(&d->Servers))
        KxSendMsgA3(entry, KxRM_UNREF, 0, 0, nullptr);
    while (void* l = KxRemHead(&d->Listeners))
        KxFreeMem(l);
    rservmgrRelease(&d->Daemon);
    rservmgrRelease(&d->Lock);
    rservmgrRelease(&d->ProbeLock);
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

int64_t rservmgrSet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxRservmgrData* d = rservmgrDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (!rservmgrApply(d, item) && KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

int64_t rservmgrGet(KxClass* cl, void* obj, KxMsgArgs args) {
    KxRservmgrData* d = rservmgrDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* out = reinterpret_cast<void*>(item->value);
        switch (item->tag) {
        case KxRSERVMGRA_Interval:
            if (out) *static_cast<int32_t*>(out) = d->Interval;
            break;
        case KxRSERVMGRA_Port:
            if (out) *static_cast<int32_t*>(out) = d->Port;
            break;
        case KxRSERVMGRA_NoTimer:
            if (out) *static_cast<int32_t*>(out) = (rservmgrFlags(d) & rservmgrNoTimer) ? 1 : 0;
            break;
        case KxRSERVMGRA_Servers:
            if (out) *static_cast<KxList**>(out) = &d->Servers;
            break;
        default:
            if (KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t rservmgrMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxRservmgrData* d = rservmgrDataOf(obj);
    auto* text = static_cast<const char*>(args);
    auto* first = reinterpret_cast<const char*>(p1);
    auto* second = reinterpret_cast<char*>(p2);
    const auto word = uint32_t(reinterpret_cast<uintptr_t>(args));
    switch (method) {
    case KxRSERVMGRM_UPDATE: return rservmgrUpdate(obj, d);
    case KxRSERVMGRM_DOUPDATE: return rservmgrDoUpdate(obj, d);
    case KxRSERVMGRM_SETSERVER: return rservmgrSetServer(d, first, second, static_cast<KxCmmdNamePair*>(args));
    case KxRSERVMGRM_REMOVEHOST: return rservmgrRemoveHost(d, text);
    case KxRSERVMGRM_LOCKSHARED: rservmgrLock(d, 0); return reinterpret_cast<intptr_t>(obj);
    case KxRSERVMGRM_LOCKEXCLUSIVE: rservmgrLock(d, 1); return reinterpret_cast<intptr_t>(obj);
    case KxRSERVMGRM_UNLOCK: rservmgrUnlock(d); return reinterpret_cast<intptr_t>(obj);
    case KxRSERVMGRM_ADDLISTENER: return rservmgrAddListener(obj, d, reinterpret_cast<void*>(p1), word);
    case KxRSERVMGRM_REMOVELISTENER: return rservmgrRemoveListener(d, reinterpret_cast<void*>(p1), word);
    case KxRSERVMGRM_NOTIFY: return rservmgrNotify(obj, d);
    case KxRSERVMGRM_SERVERADDED: return rservmgrServerAdded(obj, text);
    case KxRSERVMGRM_SERVERREMOVED: return rservmgrServerRemoved(obj, text);
    case KxRSERVMGRM_PROBE: return rservmgrProbe(d, first, static_cast<KxCmmdNamePair*>(args));
    case KxRSERVMGRM_CONNECT: return rservmgrConnect(obj, d, first, int32_t(p2), text);
    case KxRSERVMGRM_FORMATADDRESS:
        if (!args) return 0;
        rservmgrFormat(uint32_t(p1), static_cast<char*>(args));
        return 1;
    case KxRSERVMGRM_FINDSERVER: return reinterpret_cast<intptr_t>(rservmgrFind(d, first, second, text));
    case KxRSERVMGRM_STOP: return rservmgrStop(obj, d);
    case KxRSERVMGRM_RESOLVE: return rservmgrResolve(first, second, static_cast<char*>(args));
    case KxRSERVMGRM_GETSERVERID: return rservmgrGetServerId(obj, first, static_cast<char*>(args));
    case KxRSERVMGRM_MERGESERVERS: return rservmgrMerge(d, int32_t(p1), static_cast<KxList*>(args));
    default: return 0;
    }
}

int64_t rservmgrDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return rservmgrCreate(cl, obj, p1, p2, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) rservmgrClass = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method >= KxRSERVMGRM_UPDATE && method <= KxRSERVMGRM_MERGESERVERS)
        return rservmgrMessage(obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: return rservmgrDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return rservmgrSet(cl, obj, args);
    case KxRM_GET: return rservmgrGet(cl, obj, args);
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterRservmgrClass(KxApp* app) {
    if (rservmgrClass && KxClassFind(KxCLID_RSERVMGR) == rservmgrClass) return 1;
    if (!KxRegisterModelClass(app) || !KxRegisterCommDaemonClass(app) || !KxRegisterAsyncExecutorClass(app) ||
        !KxRegisterRServerClass(app) || !KxRegisterTimerClass(app) || !KxRegisterFileClass(app))
        return 0;
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_RSERVMGR, rservmgrDispatcher, int32_t(sizeof(KxRservmgrData)),
                                KxRCA_Name, "kxrservmgr", KxRCA_Vendor, "Quendrel", KxRCA_Catalog, "kxcode",
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != rservmgrDispatcher) return 0;
    rservmgrClass = cl;
    return 1;
}
