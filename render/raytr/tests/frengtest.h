// Shared fixture of the render engine tests: an application per test, the engine registered,
// recording rendering systems, reports kept.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxfreng.h"
#include "kx/kxfrioids.h"
#include "kx/kxshadeids.h"
#include "kx/kxoops.h"
#include "kxtest.h"

inline constexpr uint32_t recSysClass = 900500;    // a plain rendering system
inline constexpr uint32_t recTracerClass = 900501; // of kind "Ray Tracing"
inline constexpr uint32_t recPostClass = 900502;   // of kind "Post Processing"
inline constexpr uint32_t recScanClass = 900503;   // of kind "Scan Line"

struct RecordedMsg {
    void* obj;
    uint32_t method;
    int64_t p1;
    int64_t value; // first argument slot, or the tag value for sets
};

inline std::mutex recLock;
inline std::vector<RecordedMsg> recMsgs;
// Matrices received with KxRM_TRANSFORM, copied when received (the value of the record is the index).
inline std::vector<KxMATRIX> recMatrices;
// Answers of the recording classes to KxRM_GET, by object and tag (raw 64-bit values).
inline std::map<std::pair<void*, uint32_t>, int64_t> recAnswers;
// Outputs a recording system or scaler holds.
inline std::map<void*, std::deque<void*>> recHeld;
// Called when a recording system renders (the system as argument); answer of KxREM_RENDER.
inline int64_t (*recOnRender)(void* sys) = nullptr;

inline bool recGetAnswer(void* obj, KxTagItem* item) {
    auto it = recAnswers.find({obj, item->tag});
    if (it == recAnswers.end()) return false;
    if (!item->value) return true;
    switch (item->tag) {
    case KxREA_HorizontalScaling:
    case KxREA_VerticalScaling:
    case KxREA_RenderInput:
    case KxREA_ErrorMsg:
    case KxPOSPROA_MainBuffer:
    case KxPIMGA_Output:
    case KxRAWOSETA_ChannelList: *reinterpret_cast<int64_t*>(item->value) = it->second; break;
    default: *reinterpret_cast<int32_t*>(item->value) = int32_t(it->second); break;
    }
    return true;
}

// What recording systems and scalers do with outputs; true when handled.
inline bool recOutputs(void* obj, uint32_t method, KxMsgArgs args, int64_t* answer) {
    std::deque<void*>& held = recHeld[obj];
    switch (method) {
    case KxREM_ADDOUTPUT:
    case KxOUTSCLM_INSERT: held.push_back(args); *answer = 1; return true;
    case KxREM_UNREGISTERFIRST:
    case KxOUTSCLM_REMOVEFIRST:
        *answer = held.empty() ? 0 : reinterpret_cast<intptr_t>(held.front());
        if (!held.empty()) held.pop_front();
        return true;
    case KxREM_REMOVEOUTPUT:
        for (auto it = held.begin(); it != held.end(); ++it)
            if (*it == args) {
                held.erase(it);
                break;
            }
        *answer = 1;
        return true;
    default: return false;
    }
}

inline int64_t recDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) {
        int64_t created = KxInheritA3(cl, obj, method, p1, p2, args);
        std::lock_guard<std::mutex> hold(recLock);
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
            recMsgs.push_back({reinterpret_cast<void*>(created), item->tag, 0, item->value});
        return created;
    }
    if (method / 1000 == KxCLID_RAYTRACER) {
        // Ray-tracer messages the engine forwards: recorded and answered 1.
        std::lock_guard<std::mutex> hold(recLock);
        recMsgs.push_back({obj, method, p1, reinterpret_cast<intptr_t>(args)});
        return 1;
    }
    if (method >= KxREM_RENDER && method <= KxREM_SHAREDATA) {
        {
            std::lock_guard<std::mutex> hold(recLock);
            recMsgs.push_back({obj, method, p1, reinterpret_cast<intptr_t>(args)});
        }
        int64_t answer = 0;
        if (recOutputs(obj, method, args, &answer)) return answer;
        if (method == KxREM_RENDER && recOnRender) return recOnRender(obj);
        return 1; // the neutral answer, also over a real system class
    } else if (method == KxRM_SET && args) {
        std::lock_guard<std::mutex> hold(recLock);
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = KxTagNext(&cursor)) {
            recMsgs.push_back({obj, item->tag, 0, item->value});
            // A system answers the resolution it was given, unless the test fixed an answer.
            if (item->tag == KxREA_XResol || item->tag == KxREA_YResol) recAnswers.emplace(std::pair{obj, item->tag}, item->value);
        }
    } else if (method == KxRM_GET && args) {
        int64_t result = 0;
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = KxTagNext(&cursor)) {
            if (recGetAnswer(obj, item)) continue;
            if (cl->hdr.clid == recPostClass && item->tag / 1000 == KxCLID_RENSYS) {
                // The recording post processing answers as the plain rendering-system base.
                KxClass* base = KxClassFind(KxCLID_RENSYS);
                KxTagItem one[2] = {*item, {}};
                base->hdr.dispatcher(base, obj, KxRM_GET, 0, 0, one);
                continue;
            }
            if (KxInheritTag(cl, obj, method, item)) result = reinterpret_cast<intptr_t>(item);
        }
        return result;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

// Stand-in render classes: they record every message of their own ranges and answer 1.
inline constexpr uint32_t standLightClass = 455;
inline bool standInRange(uint32_t method) {
    uint32_t c = method / 1000;
    return method >= 1000 && (c == 400 || c == 401 || c == 402 || c == 403 || c == 438 || c == 406 || c == 164 ||
                              c == 455 || c == 709 || c == 761 || c == 325 || c == 548 || c == 559 || c == 1536 ||
                              c == 247 || c == 541 || c == 556);
}
inline uint32_t standRefuse = 0; // a method the stand-ins answer with 0

inline int64_t standDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (standInRange(method)) {
        std::lock_guard<std::mutex> hold(recLock);
        recMsgs.push_back({obj, method, p1, reinterpret_cast<intptr_t>(args)});
        int64_t answer = 0;
        if (recOutputs(obj, method, args, &answer)) return answer;
        if (method == KxFRHM_ADDTRIM)
            if (KxTagItem* copy = KxTagFind(KxFRHA_MakeTrimCopy, static_cast<KxTagItem*>(args)))
                recMsgs.push_back({obj, KxFRHA_MakeTrimCopy, 0, copy->value});
        if (method == standRefuse) return 0;
        return 1;
    }
    if (method == KxRM_TRANSFORM) {
        std::lock_guard<std::mutex> hold(recLock);
        recMatrices.push_back(args ? *static_cast<const KxMATRIX*>(args) : KxMATRIX{});
        recMsgs.push_back({obj, method, p1, int64_t(recMatrices.size() - 1)});
        return 1;
    }
    if (method == KxRM_SET || method == KxRM_GET || method == KxRM_SETCLATTR || method == KxRM_GETCLATTR) {
        // Own attributes (also class attributes) are kept by nobody; the rest goes on.
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            uint32_t c = item->tag / 1000;
            if (method == KxRM_GET && recGetAnswer(obj, item)) continue;
            if (standInRange(c * 1000)) {
                if (method == KxRM_SET) {
                    std::lock_guard<std::mutex> hold(recLock);
                    recMsgs.push_back({obj, item->tag, 0, item->value});
                }
                continue;
            }
            KxInheritTag(cl, obj, method, item);
        }
        return 1;
    }
    return KxInheritA3(cl, obj, method, p1, p2, args);
}

class FrengTest : public testing::Test {
  protected:
    virtual bool withStandIns() const { return true; }
    // Further stand-in classes a test registers before the engine.
    virtual void addStandIns() {}
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, keepReport, &reports_);
        standRefuse = 0;
        if (withStandIns()) {
            const uint32_t classes[][2] = {{761, 0},   {400, 761}, {401, 400}, {402, 401}, {403, 401}, {438, 401},
                                           {406, 438}, {164, 401}, {455, 400}, {709, 761}, {900520, 401},
                                           {325, 0},   {548, 6},   {559, 0},   {1536, 548}, {248, 0},
                                           {556, 548}};
            ASSERT_EQ(KxRegisterModelClass(app_), 1);
            for (const auto& c : classes)
                ASSERT_NE(KxClassCreate(int32_t(c[1]), c[0], standDispatcher, 0, KxRCA_Name, "standin", KxTAG_END),
                          nullptr);
            addStandIns();
            // The object array stands in too when the surface protocol does.
            if (!KxClassFind(741))
                ASSERT_NE(KxClassCreate(406, 741, standDispatcher, 0, KxRCA_Name, "standin", KxTAG_END), nullptr);
        }
        ASSERT_EQ(KxRegisterFREngineClass(app_), 1);
        KxClassCreate(KxCLID_RENSYS, recSysClass, recDispatcher, 0, KxRCA_Name, "recsys", KxTAG_END);
        KxClassCreate(KxCLID_RAYTRACER, recTracerClass, recDispatcher, 0, KxRCA_Name, "rectracer", KxTAG_END);
        KxClassCreate(KxCLID_POSTPROCESSING, recPostClass, recDispatcher, 0, KxRCA_Name, "recpost", KxTAG_END);
        KxClassCreate(KxCLID_SCANLINE, recScanClass, recDispatcher, 0, KxRCA_Name, "recscan", KxTAG_END);
        std::lock_guard<std::mutex> hold(recLock);
        recMsgs.clear();
        recAnswers.clear();
        recHeld.clear();
        recMatrices.clear();
        recOnRender = nullptr;
    }
    void TearDown() override {
        for (void* e : engines_)
            KxObjectDelete(e);
        KxAppSetErrorHandler(app_, nullptr, nullptr);
        KxAppDelete(app_);
    }
    static void keepReport(const char*, int32_t, const char* text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
    }
    bool reported(const std::string& part) const {
        for (const auto& r : reports_)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
    // An engine with the recording systems: scan line, ray tracer, post processing.
    void* engine() {
        static const uint32_t ids[] = {recScanClass, recTracerClass, recPostClass};
        return engineWith(ids, 3);
    }
    void* engineWith(const uint32_t* ids, int32_t count) {
        void* e = KxObjectCreate(KxCLID_FRENGINE, KxFREA_RenderSystems, ids, KxFREA_RenderSystemCount, count,
                                 KxTAG_END);
        if (e) engines_.push_back(e);
        return e;
    }
    static std::vector<RecordedMsg> recorded(uint32_t method) {
        std::lock_guard<std::mutex> hold(recLock);
        std::vector<RecordedMsg> out;
        for (const auto& m : recMsgs)
            if (m.method == method) out.push_back(m);
        return out;
    }
    KxApp* app_ = nullptr;
    std::vector<void*> engines_;
    std::vector<std::string> reports_;
};
