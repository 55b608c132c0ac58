// Fixture of the layer tests: an application with the list layer, a clipboard, a plain selectable
// item class that stores a value, and a recorder of messages.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxclipb.h"
#include "kx/kxiff.h"
#include "kx/kxobjlay.h"
#include "kx/kxoops.h"
#include "kx/kxsellistids.h"
#include "kx/kxslctblids.h"
#include "kx/kxtask.h"
#include "kxtest.h"

namespace layertest {

constexpr uint32_t itemClass = 900960;         // a selectable object with a value
constexpr uint32_t itemValue = 900960500;      // int32
constexpr uint32_t itemMatrix = 900960501;     // 16 doubles: set copies from a pointer, get writes them
constexpr uint32_t itemBump = 900960000;       // p1, p2, p3 recorded; value += p3
constexpr uint32_t recorderClass = 900961;     // records the messages it is sent
constexpr uint32_t recorderNote = 900961000;   // any method from here on is recorded
constexpr uint32_t recorderRefuse = 900961007; // recorded and answered 0

struct ItemData {
    int32_t selected;
    int32_t value;
    double matrix[16];
};

struct Call {
    uint32_t method;
    int64_t p1, p2, p3;
};

struct Recorded {
    std::vector<Call> item; // itemBump calls
    std::vector<Call> recorder;
    std::vector<std::vector<uint32_t>> changes; // tag lists seen by change callbacks
    void* signalOnNote = nullptr;               // fired when the recorder gets a note
};
inline Recorded& rec() {
    static Recorded r;
    return r;
}

inline ItemData* itemData(void* o) {
    return static_cast<ItemData*>(KxInstData(KxClassFind(itemClass), o));
}

inline int64_t itemDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                              KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (!object) return KxInheritA3(cl, obj, method, p1, p2, args);
    auto* d = static_cast<ItemData*>(KxInstData(cl, obj));
    switch (method) {
    case KxSLCTBLM_SELECT: d->selected = args ? 1 : 0; return reinterpret_cast<intptr_t>(obj);
    case KxSLCTBLM_ISSELECTED: return d->selected;
    case itemBump:
        rec().item.push_back({method, p1, p2, reinterpret_cast<intptr_t>(args)});
        d->value += int32_t(reinterpret_cast<intptr_t>(args));
        return 1;
    case KxRM_SET:
    case KxRM_GET: {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            void* a = reinterpret_cast<void*>(item->value);
            bool set = method == KxRM_SET;
            if (item->tag == itemValue) {
                if (set)
                    d->value = int32_t(item->value);
                else if (a)
                    *static_cast<int32_t*>(a) = d->value;
            } else if (item->tag == itemMatrix) {
                if (a && set) memcpy(d->matrix, a, sizeof d->matrix);
                if (a && !set) memcpy(a, d->matrix, sizeof d->matrix);
            } else if (item->tag == KxSLCTBLA_Manager) {
                // kept by nobody
            } else if (KxInheritTag(cl, obj, method, item)) {
                result = reinterpret_cast<intptr_t>(item);
            }
        }
        return result;
    }
    case KxRM_WRITE: {
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
        return KxSendMsgA3(f, KxFM_WRITELONG, 0, 0, KxArgWord(d->value)) != 0;
    }
    case KxRM_READ: {
        if (!KxInheritA3(cl, obj, method, p1, p2, args)) return 0;
        void* f = reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
        return KxSendMsgA3(f, KxFM_READLONG, 0, 0, &d->value) != 0;
    }
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

inline int64_t recorderDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    bool object = obj && static_cast<KxObjectHeader*>(obj)->cl != static_cast<KxClass*>(obj);
    if (object && method >= recorderNote && method < recorderNote + 100) {
        rec().recorder.push_back({method, p1, p2, reinterpret_cast<intptr_t>(args)});
        if (method == recorderNote + 50) { // a change callback: the tag list
            std::vector<uint32_t> tags;
            for (auto* t = static_cast<KxTagItem*>(args); t && t->tag; t++)
                tags.push_back(t->tag);
            rec().changes.push_back(tags);
        }
        if (rec().signalOnNote) KxSendMsgA3(rec().signalOnNote, KxSIGM_SIGNAL, 0, 0, nullptr);
        return method == recorderRefuse ? 0 : 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class LayerTest : public testing::Test {
  protected:
    void SetUp() override {
        rec() = Recorded{};
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(KxRegisterListLayerClass(app_), 1);
        ASSERT_EQ(KxRegisterIFFClass(app_), 1);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), itemClass, itemDispatcher, int32_t(sizeof(ItemData)),
                                KxRCA_Name, "item", KxTAG_END),
                  nullptr);
        ASSERT_NE(KxClassCreate(int32_t(KxCLID_ROOT), recorderClass, recorderDispatcher, 0, KxRCA_Name,
                                "recorder", KxTAG_END),
                  nullptr);
        clip_ = KxObjectCreate(KxCLID_CLIPBOARD, KxTAG_END);
        ASSERT_NE(clip_, nullptr);
        recorder_ = KxObjectCreate(recorderClass, KxTAG_END);
        ASSERT_NE(recorder_, nullptr);
        // Held by the test, so that an idle queue giving back its reference does not free it.
        KxSendMsgA3(recorder_, KxRM_REF, 0, 0, nullptr);
    }
    void TearDown() override {
        for (void* l : layers_)
            KxSendMsgA3(l, KxRM_UNREF, 0, 0, nullptr);
        if (clip_) KxObjectDelete(clip_);
        if (recorder_) KxObjectDelete(recorder_);
        KxAppDelete(app_);
    }
    // A list layer of items held by the test (one reference), with an undo depth.
    void* layer(int32_t depth = 5) {
        void* l = KxObjectCreate(KxCLID_LISTLAYER, KxLLAYA_ObjectClass, itemClass, KxOLAYA_UndoDepth, depth,
                                 KxOLAYA_ClipBoard, clip_, KxTAG_END);
        if (l) {
            KxSendMsgA3(l, KxRM_REF, 0, 0, nullptr);
            layers_.push_back(l);
        }
        return l;
    }
    static void* item(const char* name, int32_t value = 0) {
        void* o = KxObjectCreate(itemClass, KxRA_Name, name, KxTAG_END);
        if (o) KxSetAttrs(o, itemValue, value, KxTAG_END);
        return o;
    }
    // Inserts at the tail of the list (after the last object), taking an undo step.
    static void add(void* l, void* o, bool noUndo = false) {
        int32_t n = count(l);
        void* last = n ? at(l, n - 1) : nullptr;
        KxSendMsgA3(l, KxOLAYM_INSERT, noUndo ? 1 : 0, reinterpret_cast<intptr_t>(last), o);
    }
    static void* at(void* l, int32_t i) {
        return reinterpret_cast<void*>(KxSendMsgA3(l, KxLLAYM_GETBYORDNUM, 0, 0, KxArgWord(i)));
    }
    static int32_t count(void* l) {
        int32_t n = -1;
        KxGetAttrs(l, KxOLAYA_NumObjects, &n, KxTAG_END);
        return n;
    }
    static int32_t intAttr(void* o, uint32_t tag) {
        int32_t v = -12345;
        KxGetAttrs(o, tag, &v, KxTAG_END);
        return v;
    }
    static std::string nameOf(void* o) {
        const char* n = o ? static_cast<KxObjectHeader*>(o)->name : nullptr;
        return n ? n : "";
    }
    static std::string names(void* l) {
        std::string s;
        for (int32_t i = 0; i < count(l); i++)
            s += (i ? "," : "") + nameOf(at(l, i));
        return s;
    }
    // Names of the selected objects in selection order.
    static std::string selected(void* l) {
        void* list = nullptr;
        KxGetAttrs(l, KxOLAYA_SelectList, &list, KxTAG_END);
        KxList* entries = nullptr;
        KxGetAttrs(list, KxSLIA_List, &entries, KxTAG_END);
        std::string s;
        for (KxNode* n = entries ? entries->head : nullptr; n && n->succ; n = n->succ) {
            void* o = reinterpret_cast<KxSelectListEntry*>(n)->object;
            if (o) s += (s.empty() ? "" : ",") + nameOf(o);
        }
        return s;
    }
    static void select(void* l, void* o) { KxSendMsgA3(l, KxOLAYM_SELECTOBJ, 0, 0, o); }
    static void lock(void* l) { KxSendMsgA3(l, KxOLAYM_LOCKEXCLUSIVE, 0, 0, nullptr); }
    static void release(void* l) { KxSendMsgA3(l, KxOLAYM_RELEASE, 0, 0, nullptr); }
    // Undo or redo as an interaction does it: under the exclusive lock, whose release reselects.
    static void undo(void* l) {
        lock(l);
        KxSendMsgA3(l, KxOLAYM_UNDO, 0, 0, nullptr);
        release(l);
    }
    static void redo(void* l) {
        lock(l);
        KxSendMsgA3(l, KxOLAYM_REDO, 0, 0, nullptr);
        release(l);
    }

    KxApp* app_ = nullptr;
    void* clip_ = nullptr;
    void* recorder_ = nullptr;
    std::vector<void*> layers_;
};

} // namespace layertest
