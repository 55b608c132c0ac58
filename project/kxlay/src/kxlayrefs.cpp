// kxlayer references between objects of different sub-layers: the dependency hooks classes register,
// the reference check, renaming references and purging a layer of what nothing refers to.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "kxlayint.h"

namespace {

struct RefHook {
    uint32_t holder;
    uint32_t referenced;
    KxLayDependencyFn depends;
    KxLayRenameFn rename;
    bool selfDependent;
};

constexpr size_t refMaxHooks = 199;
// The object layer's notice item for a changed content.
constexpr uint32_t refChangedItem = 75000;

std::mutex refLock;
std::vector<RefHook>& refTable() {
    static std::vector<RefHook> table;
    return table;
}

int64_t refRegister(int64_t p1, int64_t p2, KxMsgArgs args) {
    RefHook h{uint32_t(p1), uint32_t(p2), nullptr, nullptr, false};
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        switch (item->tag) {
        case KxLAYA_DependencyHook: h.depends = reinterpret_cast<KxLayDependencyFn>(item->value); break;
        case KxLAYA_RenameHook: h.rename = reinterpret_cast<KxLayRenameFn>(item->value); break;
        case KxLAYA_SelfDependent: h.selfDependent = item->value != 0; break;
        default: break;
        }
    }
    std::lock_guard<std::mutex> hold(refLock);
    if (refTable().size() >= refMaxHooks) KX_FAIL("kxlayer", 3183, 0, "Too many startup hooks");
    refTable().push_back(h);
    return 1;
}

bool refIs(void* o, uint32_t clid) {
    return o && KxObjectIsOfKind(o, clid) != 0;
}

// The hooks that name x's class (or a superclass of it) as the referenced class.
std::vector<RefHook> refRelevant(void* x) {
    std::vector<RefHook> out;
    std::lock_guard<std::mutex> hold(refLock);
    for (const RefHook& h : refTable())
        if (h.depends && refIs(x, h.referenced)) out.push_back(h);
    return out;
}

// The sub-layers in reference order, each when present.
std::vector<void*> refOrder(KxLayData* d) {
    std::vector<void*> out;
    for (void* l : {d->prims, d->materials, d->renderSettings, d->images, d->outputs, d->grids,
                    d->imageEffects, d->particleEffects, d->userChannels, d->fileRenderers, d->viewModels})
        if (l && std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
    return out;
}

template <class F> int64_t refEnumHook(void* o, int64_t data) {
    return (*reinterpret_cast<F*>(data))(o);
}
// Calls f for every object of layer (the caller holds its lock); f answers 1 to go on, 0 to stop.
template <class F> int64_t refEnum(void* layer, F&& f) {
    using Fn = std::remove_reference_t<F>;
    return KxSendMsg(layer, KxOLAYM_ENUMOBJECTS, KxRA_Hook, &refEnumHook<Fn>, KxRA_HookData, &f, KxTAG_END);
}

int64_t refCheck(KxLayData* d, void* x) {
    std::vector<RefHook> hooks = refRelevant(x);
    if (!x || hooks.empty()) return 0;
    for (void* l : refOrder(d)) {
        bool found = false;
        KxLayLockShared(l);
        refEnum(l, [&](void* o) -> int64_t {
            if (o == x) return 1;
            for (const RefHook& h : hooks)
                if (refIs(o, h.holder) && h.depends(o, x)) {
                    found = true;
                    return 0;
                }
            return 1;
        });
        KxLayRelease(l);
        if (found) return 1;
    }
    return 0;
}

int64_t refRename(void* obj, KxLayData* d, const char* newName, void* x) {
    std::vector<RefHook> hooks = refRelevant(x);
    if (!x || hooks.empty()) return 1;
    KxSendMsgA3(obj, KxLAYM_BEGINUNDOGROUP, 0, 0, nullptr);
    const char* current = nullptr;
    KxGetAttrs(x, KxRA_Name, &current, KxTAG_END);
    std::string oldName = current ? current : "";
    for (void* l : refOrder(d)) {
        KxLayLock(l);
        KxSendMsgA3(l, KxOLAYM_BEGINATOMARYUNDO, 0, 0, nullptr);
        refEnum(l, [&](void* o) -> int64_t {
            if (o == x) return 1;
            for (const RefHook& h : hooks)
                if (h.rename && refIs(o, h.holder)) h.rename(o, oldName.c_str(), newName ? newName : "");
            return 1;
        });
        KxSendMsgA3(l, KxOLAYM_ENDATOMARYUNDO, 0, 0, nullptr);
        KxLayRelease(l);
    }
    KxSendMsgA3(obj, KxLAYM_ENDUNDOGROUP, 0, 0, nullptr);
    return 1;
}

// Purge. Every present sub-layer is locked in ascending address order, the order the envelopes take
// their layers' locks in: layer exclusively, the others shared. The others that hold no possible
// referrer are let go at once; the rest stay held with the layer from the decision to the deletion,
// so that no reference can be made to an object between its being found unused and its deletion.
int64_t refPurge(KxLayData* d, void* layer) {
    if (!layer) return 1;
    std::vector<RefHook> hooks;
    {
        std::lock_guard<std::mutex> hold(refLock);
        hooks = refTable();
    }
    std::vector<void*> order = refOrder(d);
    if (std::find(order.begin(), order.end(), layer) == order.end()) order.push_back(layer);
    std::sort(order.begin(), order.end(), [](void* a, void* b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    });
    for (void* l : order)
        l == layer ? KxLayLock(l) : KxLayLockShared(l);

    std::vector<void*> objects;
    refEnum(layer, [&](void* o) -> int64_t {
        objects.push_back(o);
        return 1;
    });
    std::vector<RefHook> marked;
    for (const RefHook& h : hooks)
        if (h.depends &&
            std::any_of(objects.begin(), objects.end(), [&](void* o) { return refIs(o, h.referenced); }))
            marked.push_back(h);

    std::vector<void*> candidates;
    for (void* l : order) {
        if (l == layer) continue;
        bool holds = false;
        refEnum(l, [&](void* o) -> int64_t {
            for (const RefHook& h : marked)
                if (refIs(o, h.holder)) {
                    holds = true;
                    return 0;
                }
            return 1;
        });
        if (holds)
            candidates.push_back(l);
        else
            KxLayRelease(l);
    }

    std::vector<char> used(objects.size(), 0);
    auto refers = [&](void* holder, size_t i) {
        for (const RefHook& h : marked)
            if (refIs(holder, h.holder) && refIs(objects[i], h.referenced) && h.depends(holder, objects[i]))
                return true;
        return false;
    };
    for (void* c : candidates)
        refEnum(c, [&](void* q) -> int64_t {
            for (size_t i = 0; i < objects.size(); i++)
                if (!used[i] && refers(q, i)) used[i] = 1;
            return 1;
        });
    for (size_t i = 0; i < objects.size(); i++)
        for (const RefHook& h : marked)
            if (!used[i] && h.selfDependent && refIs(objects[i], h.holder) &&
                h.depends(objects[i], objects[i]))
                used[i] = 1;
    for (bool added = true; added;) {
        added = false;
        for (size_t i = 0; i < objects.size(); i++) {
            if (used[i]) continue;
            for (size_t u = 0; u < objects.size() && !used[i]; u++)
                if (used[u] && u != i && refers(objects[u], i)) used[i] = added = true;
        }
    }

    KxSendMsgA3(layer, KxOLAYM_BEGINATOMARYUNDO, 0, 0, nullptr);
    for (size_t i = 0; i < objects.size(); i++)
        if (!used[i]) KxSendMsgA3(layer, KxOLAYM_DELETEOBJECT, 0, 0, objects[i]);
    KxSendMsgA3(layer, KxOLAYM_ENDATOMARYUNDO, 0, 0, nullptr);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (*it == layer || std::find(candidates.begin(), candidates.end(), *it) != candidates.end())
            KxLayRelease(*it);
    KxLayNotify(layer, refChangedItem, 0);
    return 1;
}

} // namespace

void KxLayClearDependencyHooks() {
    std::lock_guard<std::mutex> hold(refLock);
    refTable().clear();
}

int64_t KxLayRefsClassMessage(uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args, bool* handled) {
    *handled = method == KxLAYM_REGISTEROBJECTDEPENDENCYHOOK;
    return *handled ? refRegister(p1, p2, args) : 0;
}

int64_t KxLayRefsMessage(void* obj, KxLayData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args,
                         bool* handled) {
    *handled = true;
    switch (method) {
    case KxLAYM_REGISTEROBJECTDEPENDENCYHOOK: return refRegister(p1, p2, args);
    case KxLAYM_CHECKREFERENCES: return refCheck(d, args);
    case KxLAYM_RENAMEREFERENCES: return refRename(obj, d, reinterpret_cast<const char*>(p1), args);
    case KxLAYM_PURGE: return refPurge(d, args);
    default: *handled = false; return 0;
    }
}
