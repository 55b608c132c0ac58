// Fixture of the macro executor tests: an executor, a target class that records the messages it gets
// (and stands for the get-from object, enumeration hooks and dependents), and helpers to build tag lists.
#pragma once

#include <string>
#include <vector>

#include "filer_fixture.h"
#include "kx/kxmacro.h"

namespace filertest {

constexpr uint32_t macTargetClass = 900810;
constexpr uint32_t macGetMth = 900810000;  // answers the object in `current`
constexpr uint32_t macPokeMth = 900810001; // records the call
constexpr uint32_t macTagsMth = 900810002; // records the call and the tag list in the argument
constexpr uint32_t macHookMth = 900810003; // records the item; answers `hookAnswer`
constexpr uint32_t macTargetValue = 900810500;

struct MacCall {
    void* obj;
    uint32_t method;
    int64_t p1, p2, arg;
    std::vector<std::pair<uint32_t, int64_t>> tags;
    std::string text; // the argument or p1 as a text where the test asks for it
};

struct MacTargetData {
    void* current;
    int32_t hookAnswer;
    int32_t value;
};

struct MacSeen {
    std::vector<MacCall> calls;
    std::vector<std::pair<uint32_t, int64_t>> updates; // KxRM_UPDATE: tag and value
    std::vector<int64_t> hooked;
    int32_t hookStopAt = -1; // the hook answers 0 at this call
};
inline MacSeen& macSeen() {
    static MacSeen s;
    return s;
}

inline MacTargetData* macData(void* o) {
    return static_cast<MacTargetData*>(KxInstData(KxClassFind(macTargetClass), o));
}

inline int64_t macTargetDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    if (static_cast<KxObjectHeader*>(obj)->cl == obj) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto arg = reinterpret_cast<intptr_t>(args);
    switch (method) {
    case macGetMth: return reinterpret_cast<intptr_t>(macData(obj)->current);
    case macPokeMth: macSeen().calls.push_back({obj, method, p1, p2, arg, {}, {}}); return 42;
    case macTagsMth: {
        MacCall c{obj, method, p1, p2, arg, {}, {}};
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            c.tags.push_back({item->tag, item->value});
        macSeen().calls.push_back(c);
        return 43;
    }
    case macHookMth: {
        macSeen().hooked.push_back(arg);
        if (macSeen().hookStopAt == int32_t(macSeen().hooked.size()) - 1) return 0;
        return 1;
    }
    case KxRM_UPDATE: macSeen().updates.push_back({uint32_t(arg), p1}); return 1;
    case KxRM_SET: {
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            if (item->tag == macTargetValue) macData(obj)->value = int32_t(item->value);
        return 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

// A tag list built item by item.
struct MacTags {
    std::vector<KxTagItem> items;
    MacTags& add(uint32_t tag, int64_t value) {
        items.push_back({tag, 0, value});
        return *this;
    }
    MacTags& ptr(uint32_t tag, const void* value) { return add(tag, reinterpret_cast<intptr_t>(value)); }
    MacTags& param(int64_t value, int32_t type = KxMPT_INT, uint32_t tag = 0) {
        if (tag) add(KxMCT_ExecTag, tag);
        return add(KxMCT_ExecParam, value).add(KxMCT_ExecType, type);
    }
    KxTagItem* end() {
        items.push_back({KxTAG_END, 0, 0});
        return items.data();
    }
};

class MacroTest : public FilerTest {
  protected:
    void SetUp() override {
        FilerTest::SetUp();
        macSeen() = MacSeen();
        ASSERT_EQ(KxRegisterMacclClass(app_), 1);
        ASSERT_EQ(KxRegisterMacclClass(app_), 1);
        ASSERT_NE(KxClassCreate(KxCLID_ROOT, macTargetClass, macTargetDispatcher,
                                int32_t(sizeof(MacTargetData)), KxRCA_Name, "macrotesttarget", KxTAG_END),
                  nullptr);
        ex_ = KxObjectCreate(KxCLID_MACCL, KxTAG_END);
        ASSERT_NE(ex_, nullptr);
        target_ = object();
        getter_ = object();
        macData(getter_)->current = target_;
    }
    void TearDown() override {
        if (ex_) KxObjectDelete(ex_);
        for (void* o : objects_)
            KxObjectDelete(o);
        FilerTest::TearDown();
    }
    void* object() {
        void* o = KxObjectCreate(macTargetClass, KxTAG_END);
        objects_.push_back(o);
        return o;
    }
    int64_t registerTarget(const char* name, void* getFrom, int32_t active = 1) {
        return KxSendMsg(ex_, KxMCM_REGISTERTARGET, KxMCT_TargetName, name, KxMCT_TargetGetFrom, getFrom,
                         KxMCT_TargetGetMethod, getFrom ? macGetMth : 0u, KxMCT_Active, active,
                         KxMCT_TargetDescription, "describes", KxMCT_TargetHelp, "helps", KxTAG_END);
    }
    int64_t exec(MacTags& t) { return KxSendMsgA3(ex_, KxMCM_EXECSNDMSG, 0, 0, t.end()); }
    void set(uint32_t tag, int64_t value) {
        KxTagItem list[] = {{tag, 0, value}, {KxTAG_END, 0, 0}};
        KxSetAttrsA(ex_, list);
    }
    int32_t geti(uint32_t tag) const {
        int32_t v = -99;
        KxGetAttrs(ex_, tag, &v, KxTAG_END);
        return v;
    }
    KxList* list(uint32_t tag) const {
        KxList* l = nullptr;
        KxGetAttrs(ex_, tag, &l, KxTAG_END);
        return l;
    }
    // Node names of a list in order.
    std::vector<std::string> names(uint32_t tag) const {
        std::vector<std::string> out;
        for (KxNode* n = list(tag)->head; n && n->succ; n = n->succ)
            out.push_back(n->name ? n->name : "");
        return out;
    }
    static int32_t count(KxList* l) { return KxNodeCount(l); }
    // Records one macro of `events` pokes at `target` under the current name "current", then names it.
    void makeMacro(const char* name, int32_t events, const char* target = "T") {
        // A target without a get-from object records but cannot be played: it goes again afterwards.
        KxSendMsg(ex_, KxMCM_REGISTERTARGET, KxMCT_TargetName, target, KxMCT_Active, 1, KxTAG_END);
        set(KxMCT_RecordMode, 1);
        for (int32_t i = 0; i < events; i++) {
            MacTags t;
            t.ptr(KxMCT_ExecOnName, target).add(KxMCT_ExecMth, macPokeMth).param(i);
            KxSendMsgA3(ex_, KxMCM_ADDMACEVENT, 0, 0, t.end());
        }
        set(KxMCT_RecordMode, 0);
        set(KxMCT_MacroName, reinterpret_cast<intptr_t>(name));
        KxSendMsg(ex_, KxMCM_UNREGISTERTARGET, KxMCT_TargetName, target, KxTAG_END);
    }
    int64_t addBinding(const char* macro, const char* key) {
        return KxSendMsg(ex_, KxMCM_ADDBINDING, KxMCT_MacroName, macro, KxMCT_KeyName, key, KxTAG_END);
    }
    int64_t playNamed(const char* name, int64_t repeat = 1) {
        return KxSendMsgA3(ex_, KxMCM_PLAYNAMED, repeat, 0, const_cast<char*>(name));
    }
    int64_t playKey(const char* key, int64_t repeat = 1) {
        return KxSendMsgA3(ex_, KxMCM_PLAYKEY, repeat, 0, const_cast<char*>(key));
    }
    // The p1 values of the recorded pokes, in order.
    std::vector<int64_t> pokes() const {
        std::vector<int64_t> out;
        for (const MacCall& c : macSeen().calls)
            out.push_back(c.arg);
        return out;
    }

    void* ex_ = nullptr;
    void* target_ = nullptr;
    void* getter_ = nullptr;
    std::vector<void*> objects_;
};

} // namespace filertest
