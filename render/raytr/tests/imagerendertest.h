// Fixture of the image-pass tests: a real tracer, a recording output class and a render world stand-in.
#pragma once

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxdtypeids.h"
#include "kx/kxfrengids.h"
#include "kx/kxfrioids.h"
#include "kx/kxoops.h"
#include "kx/kxraytr.h"
#include "kx/kxraytrids.h"
#include "kx/kxrtshellids.h"
#include "kx/kxshadeids.h"
#include "kxrtint.h"
#include "kxtest.h"

inline constexpr uint32_t imgOutputClass = 900661; // records begin, rows and end
inline constexpr uint32_t imgWorldClass = 900662;  // an empty render world

struct ImgEvent {
    void* output;
    uint32_t method;
    int64_t row;
};
struct ImgOutputState {
    int64_t refuseRow = -1;                // BUFFERFULL of this row answers 0
    bool refuseBegin = false;              // BEGIN answers 0
    std::vector<std::vector<double>> rows; // Color of every row, by row number
};
inline std::mutex imgLock;
inline std::vector<ImgEvent> imgEvents;
inline std::vector<std::pair<void*, ImgOutputState>> imgOutputs;

inline ImgOutputState* imgStateOf(void* obj) {
    for (auto& o : imgOutputs)
        if (o.first == obj) return &o.second;
    return nullptr;
}

inline std::vector<double> imgRowColor(void* sample) {
    std::vector<double> out;
    int32_t width = 0;
    KxGetAttrs(sample, KxRAYSMPA_Width, &width, KxTAG_END);
    auto pos = int32_t(KxSendMsgA3(sample, KxRAYSMPM_NAMETOINDEX, 0, 0, const_cast<char*>("Color")));
    if (pos <= 0) return out;
    auto* v = *reinterpret_cast<double**>(static_cast<uint8_t*>(sample) + pos);
    for (int32_t i = 0; i < 3 * width; i++)
        out.push_back(v[i]);
    return out;
}

inline int64_t imgOutputDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                   KxMsgArgs args) {
    if (method != KxOUTPM_BEGIN && method != KxOUTPM_BUFFERFULL && method != KxOUTPM_END)
        return KxInheritA3(cl, obj, method, p1, p2, args);
    std::lock_guard<std::mutex> hold(imgLock);
    imgEvents.push_back({obj, method, p1});
    ImgOutputState* s = imgStateOf(obj);
    if (!s) return 1;
    if (method == KxOUTPM_BEGIN) return s->refuseBegin ? 0 : 1;
    if (method == KxOUTPM_BUFFERFULL) {
        if (p1 == s->refuseRow) return 0;
        if (p1 >= 0) {
            if (s->rows.size() <= size_t(p1)) s->rows.resize(size_t(p1) + 1);
            s->rows[size_t(p1)] = imgRowColor(args);
        }
    }
    return 1;
}

inline int64_t imgWorldDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                  KxMsgArgs args) {
    switch (method) {
    case KxFRHM_FINDINSIDE: return 0;
    case KxFROM_ENUMERATE: return 1;
    case KxFRHM_PHASEUSAGEQUERY: return 0;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}

class ImageRender : public testing::Test {
  protected:
    void SetUp() override {
        app_ = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
        ASSERT_NE(app_, nullptr);
        KxAppSetErrorHandler(app_, keepReport, &reports_);
        ASSERT_EQ(KxRegisterRayTracerClass(app_), 1);
        ASSERT_NE(KxClassCreate(0, imgOutputClass, imgOutputDispatcher, 0, KxRCA_Name, "image test output",
                                KxTAG_END),
                  nullptr);
        ASSERT_NE(
            KxClassCreate(0, imgWorldClass, imgWorldDispatcher, 0, KxRCA_Name, "image test world", KxTAG_END),
            nullptr);
        {
            std::lock_guard<std::mutex> hold(imgLock);
            imgEvents.clear();
            imgOutputs.clear();
        }
        KxNewList(&lights_);
        world_ = KxObjectCreate(imgWorldClass, KxTAG_END);
        ASSERT_NE(world_, nullptr);
        tracer_ = newTracer();
        ASSERT_NE(tracer_, nullptr);
    }
    void TearDown() override {
        for (void* t : tracers_)
            KxObjectDelete(t);
        for (auto& o : imgOutputs)
            KxObjectDelete(o.first);
        imgOutputs.clear();
        if (world_) KxObjectDelete(world_);
        KxAppSetErrorHandler(app_, nullptr, nullptr);
        KxAppDelete(app_);
    }
    static void keepReport(const char*, int32_t, const char* text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
    }
    KxPictTracer* data(void* tracer) const {
        return static_cast<KxPictTracer*>(KxInstData(KxClassFind(KxCLID_RAYTRACER), tracer));
    }
    // A tracer with the prototype sample, the world, no lights and a 6 x 10 view.
    void* newTracer() {
        void* t = KxObjectCreate(KxCLID_RAYTRACER, KxTAG_END);
        if (!t) return nullptr;
        tracers_.push_back(t);
        void* mapper = KxObjectCreate(KxCLID_RAYSAMPLE, KxRAYSMPA_Width, 1, KxTAG_END);
        KxSetAttrs(t, KxREA_ChannelMapper, mapper, KxTAG_END);
        KxObjectDelete(mapper);
        KxSendMsgA3(t, KxREM_BEGINWORLD, 0, 0, world_);
        KxSendMsgA3(t, KxREM_SETLIGHTS, 0, 0, &lights_);
        view(t, 6, 10);
        KxSendMsgA3(t, KxRTM_BEGINOUTPUTCHANNELS, 0, 0, nullptr);
        KxSendMsgA3(t, KxRTM_ADDOUTPUTCHANNEL, 0, 0, const_cast<char*>("Color"));
        return t;
    }
    // Image of w x h pixels over the view window [-1, 1] x [-1, 1] (perspective, looking along +z).
    void view(void* t, int32_t w, int32_t h, int32_t boxRow = 0, int32_t boxRows = -1) {
        if (boxRows < 0) boxRows = h;
        double bx = -1, bw = 2, ph = 2.0 / h, by = -1 + boxRow * ph, bh = boxRows * ph;
        KxVECTOR hor{1, 0, 0}, ver{0, -1, 0}, dir{0, 0, 1};
        KxSetAttrs(t, KxREA_XResol, w, KxREA_YResol, boxRows, KxREA_BoxX, &bx, KxREA_BoxY, &by,
                   KxREA_BoxWidth, &bw, KxREA_BoxHeight, &bh, KxREA_ImgX, &bx, KxREA_ImgWidth, &bw, KxREA_Hor,
                   &hor, KxREA_Ver, &ver, KxREA_Dir, &dir, KxREA_XStep, 4, KxREA_YStep, 4, KxTAG_END);
    }
    void* output(ImgOutputState state = {}) {
        void* o = KxObjectCreate(imgOutputClass, KxTAG_END);
        if (!o) return nullptr;
        KxSendMsgA3(o, KxRM_REF, 0, 0, nullptr); // the test keeps its own reference
        std::lock_guard<std::mutex> hold(imgLock);
        imgOutputs.push_back({o, state});
        return o;
    }
    int64_t render(void* t) {
#ifdef IMG_DIRECT
        return KxPictRenderMsg(data(t), t, 0, 0, nullptr);
#else
        return KxSendMsgA3(t, KxREM_RENDER, 0, 0, nullptr);
#endif
    }
    void add(void* t, void* o) {
        KxSendMsgA3(t, KxREM_ADDOUTPUT, 0, 0, o);
    }
    static std::vector<ImgEvent> events(void* output) {
        std::lock_guard<std::mutex> hold(imgLock);
        std::vector<ImgEvent> out;
        for (const auto& e : imgEvents)
            if (e.output == output) out.push_back(e);
        return out;
    }
    static std::vector<int64_t> rowsOf(void* output) {
        std::vector<int64_t> rows;
        for (const auto& e : events(output))
            if (e.method == KxOUTPM_BUFFERFULL) rows.push_back(e.row);
        return rows;
    }
    static int32_t count(void* output, uint32_t method) {
        int32_t n = 0;
        for (const auto& e : events(output))
            if (e.method == method) n++;
        return n;
    }
    std::string errorMsg(void* t) {
        const char* text = nullptr;
        KxGetAttrs(t, KxREA_ErrorMsg, &text, KxTAG_END);
        return text ? text : "";
    }

    KxApp* app_ = nullptr;
    void* world_ = nullptr;
    void* tracer_ = nullptr;
    KxList lights_{};
    std::vector<void*> tracers_;
    std::vector<std::string> reports_;
};
