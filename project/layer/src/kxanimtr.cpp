// kxanimtr: the animator (87), owner of animation time: its record, the time arithmetic, attributes,
// change notices and stored form. The worker is in kxanimwork.cpp, playback in kxanimplay.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "kx/kxanim.h"
#include "kx/kxapp.h"
#include "kx/kxiff.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kx/kxtask.h"
#include "kxanimint.h"

namespace kxanimimpl {
namespace {
KxClass* animClass = nullptr;
int32_t animDefaultFps = 25;
constexpr int32_t animVersion = 10;
constexpr double animLeastExposure = 0.01;

KxClassSetting animSettings[] = {{"Frames Per Second", KxARA_DefaultFPS, KxTID_INT, 0, 0, 0, 0, 0, 0},
                                 {nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

struct AnimRecord {
    AnimState* state;
};

// Published attributes: name, tag and type (1 integer, 2 double, 17 boolean).
const KxTagDescr animDescr[] = {{"Time", KxARA_CurrentSeconds, 2, 0, 0, 0, 0, 0, 0},
                                {"Frame", KxARA_CurrentFrame, 1, 0, 0, 0, 0, 0, 0},
                                {"Param", KxARA_CurrentTime, 2, 0, 0, 0, 0, 0, 0},
                                {"Field", KxARA_CurrentField, 1, 0, 0, 0, 0, 0, 0},
                                {"Sample", KxARA_CurrentSample, 1, 0, 0, 0, 0, 0, 0},
                                {"TotalFrames", KxARA_Frames, 1, 0, 0, 0, 0, 0, 0},
                                {"FieldRendering", KxARA_FieldRendering, 17, 0, 0, 0, 0, 0, 0},
                                {"MotionBlur", KxARA_MotionBlur, 17, 0, 0, 0, 0, 0, 0},
                                {"MotionSamples", KxARA_MotionSamples, 1, 0, 0, 0, 0, 0, 0},
                                {"FramesPerSecond", KxARA_FramesPerSecond, 1, 0, 0, 0, 0, 0, 0},
                                {"LoopAnimation", KxARA_PlayLoop, 17, 0, 0, 0, 0, 0, 0},
                                {"TimeResolution", KxARA_AddKeyTolerance, 2, 0, 0, 0, 0, 0, 0},
                                {"PlayRange", KxARA_PlayRange, 17, 0, 0, 0, 0, 0, 0},
                                {"FieldShiftUp", KxARA_FieldShiftUp, 17, 0, 0, 0, 0, 0, 0},
                                {"FieldLaceAbove", KxARA_FieldLaceUp, 17, 0, 0, 0, 0, 0, 0},
                                {"AutoRewind", KxARA_AutoRewind, 17, 0, 0, 0, 0, 0, 0},
                                {"RealTime", KxARA_RealTime, 17, 0, 0, 0, 0, 0, 0},
                                {nullptr, 0, 0, 0, 0, 0, 0, 0, 0}};

} // namespace

AnimState* animState(void* obj) {
    return static_cast<AnimRecord*>(KxInstData(animClass, obj))->state;
}

KxClass* animClassOf() {
    return animClass;
}

// ---- time arithmetic ----

int32_t animH(const AnimState* s) {
    return (s->flags.load() & ANF_FIELDS) ? 2 : 1;
}
int32_t animS(const AnimState* s) {
    return (s->flags.load() & ANF_MOTIONBLUR) ? s->motionSamples : 1;
}
int64_t animN(const AnimState* s) {
    return int64_t(s->frames) * animH(s) * animS(s);
}

double animStepToTime(const AnimState* s, const AnimStep& st) {
    const int64_t S = animS(s), H = animH(s);
    return (double(S * (H * st.frame + st.field)) + st.sample * s->exposure) / double(animN(s) - 1);
}

AnimStep animTimeToStep(const AnimState* s, double t) {
    const int64_t S = animS(s), H = animH(s);
    double x = double(animN(s) - 1) * t;
    AnimStep st;
    st.frame = int32_t(std::clamp(std::floor(x / double(S * H) + 0.0001), 0.0, double(s->frames - 1)));
    x -= double(S * H * st.frame);
    st.field = int32_t(std::clamp(std::floor(x / double(S) + 0.0001), 0.0, double(H - 1)));
    // With an exposure below 1 the quotient reaches S and more between the last sample and the next field.
    st.sample = int32_t(
        std::clamp(std::floor((x - double(S * st.field)) / s->exposure + 0.0001), 0.0, double(S - 1)));
    return st;
}

double animSeconds(const AnimState* s, double t) {
    return t * double(animN(s) - 1) / (double(animS(s)) * animH(s) * s->fps);
}

double animTimeOfSeconds(const AnimState* s, double seconds) {
    return double(animS(s)) * animH(s) * seconds * s->fps / double(animN(s) - 1);
}

double animEndTime(const AnimState* s) {
    const double n = double(animN(s));
    return std::floor(n - 1 + 0.5) * (s->frames / s->fps) / n;
}

namespace {
double animClamp01(double t) {
    return t >= 0 ? std::min(t, 1.0) : 0.0; // NaN too
}

int32_t animClampInt(int64_t v, int64_t lo, int64_t hi) {
    return int32_t(std::clamp(v, lo, hi));
}

double animDoubleArg(int64_t value, double fallback) {
    return value ? *reinterpret_cast<const double*>(value) : fallback;
}

void animFrameStep(AnimState* s) {
    uint32_t f = s->flags.load();
    double step = (f & ANF_MOTIONBLUR) ? 1.0 / s->motionSamples : 1.0;
    s->frameStep = (f & ANF_FIELDS) ? step / 2 : step;
}

// ---- setting attributes ----

struct AnimSetWalk {
    std::vector<KxTagItem> changes;
    bool structure = false, stepSet = false, endTime = false, resolution = false;
    bool firstSet = false, lastSet = false;
    void* undoLayer = nullptr; // a new primitive layer to point back at us
    void add(uint32_t tag, int64_t value = 0) {
        for (const KxTagItem& c : changes)
            if (c.tag == tag) return;
        changes.push_back({tag, 0, value});
    }
};

void animFramesClamp(AnimState* s, AnimSetWalk& w) {
    const int32_t F = s->frames, H = animH(s), S = animS(s);
    if (s->cur.frame >= F) {
        s->cur = {F - 1, 0, 0};
        s->current = double(int64_t(S) * H * (F - 1)) / double(animN(s) - 1);
        w.add(KxARA_CurrentFrame);
        w.add(KxARA_CurrentTime);
    }
    if (s->rangeFirst.frame >= F) {
        s->rangeFirst = {F - 1, 0, 0};
        w.add(KxARA_RangeFirstFrame);
    }
    if (s->rangeLast.frame >= F) {
        s->rangeLast = {F - 1, H - 1, S - 1};
        w.add(KxARA_RangeLastFrame);
    }
    w.structure = w.endTime = w.resolution = true;
}

void animSetFlag(AnimState* s, uint32_t bit, bool on) {
    if (on)
        s->flags.fetch_or(bit);
    else
        s->flags.fetch_and(~bit);
}

uint32_t animFlagOfTag(uint32_t tag) {
    switch (tag) {
    case KxARA_PlayLoop: return ANF_LOOP;
    case KxARA_EnableSimulations: return ANF_SIMULATIONS;
    case KxARA_AnimMaterials: return ANF_MATERIALS;
    case KxARA_AnimImageEffects: return ANF_IMAGEEFFECTS;
    case KxARA_AnimParticleEffects: return ANF_PARTICLEEFFECTS;
    case KxARA_PlayRange: return ANF_RANGE;
    case KxARA_AnimImages: return ANF_IMAGES;
    case KxARA_FieldShiftUp: return ANF_FIELDSHIFTUP;
    case KxARA_FieldLaceUp: return ANF_FIELDLACEUP;
    case KxARA_AutoRewind: return ANF_AUTOREWIND;
    case KxARA_RealTime: return ANF_REALTIME;
    default: return 0;
    }
}

void animSetFps(AnimState* s, AnimSetWalk& w, double value, bool creating, bool asDouble) {
    if (!(value >= 1)) value = 1; // NaN too
    value = std::min(value, 1e6);
    if (value == s->fps) {
        if (!creating) animDefaultFps = std::max(1, int32_t(s->fps));
        return;
    }
    if (creating) {
        s->fps = value;
        return;
    }
    const double first = animStepToTime(s, s->rangeFirst), last = animStepToTime(s, s->rangeLast);
    const double oldFps = s->fps;
    s->fps = value;
    s->frames = animClampInt(int64_t(std::floor(value * (s->frames / oldFps) + 0.5)), 2,
                             std::numeric_limits<int32_t>::max());
    const int32_t H = animH(s), S = animS(s);
    s->cur = animTimeToStep(s, s->current);
    s->cur.field = s->cur.sample = 0;
    s->rangeFirst = animTimeToStep(s, first);
    s->rangeFirst.field = s->rangeFirst.sample = 0;
    s->rangeLast = animTimeToStep(s, last);
    s->rangeLast.field = H - 1;
    s->rangeLast.sample = S - 1;
    animDefaultFps = std::max(1, int32_t(s->fps));
    for (uint32_t tag :
         {KxARA_Frames, KxARA_CurrentFrame, KxARA_CurrentField, KxARA_CurrentSample, KxARA_RangeFirstFrame,
          KxARA_RangeLastFrame, KxARA_RangeStartSeconds, KxARA_RangeEndSeconds})
        w.add(tag);
    if (asDouble) w.add(KxARA_FramesPerSecond);
    w.structure = true;
    w.resolution = true;
}

// Applies one own tag under the record lock; false for a tag that is not ours.
bool animSetOwn(AnimState* s, AnimSetWalk& w, const KxTagItem* item, bool creating) {
    const int64_t v = item->value;
    const uint32_t tag = item->tag;
    if (uint32_t bit = animFlagOfTag(tag)) {
        animSetFlag(s, bit, v != 0);
        w.add(tag, v);
        return true;
    }
    switch (tag) {
    case KxARA_PrimLayer:
        s->prim.store(reinterpret_cast<void*>(v));
        w.undoLayer = reinterpret_cast<void*>(v);
        w.resolution = true;
        return true;
    case KxARA_ModifyLayer: s->modify.store(reinterpret_cast<void*>(v)); return true;
    case KxARA_MatLayer:
        s->mat.store(reinterpret_cast<void*>(v));
        w.resolution = true;
        return true;
    case KxARA_ImageEffectLayer:
        s->imageEffect.store(reinterpret_cast<void*>(v));
        w.resolution = true;
        return true;
    case KxARA_ParticleEffectLayer:
        s->particleEffect.store(reinterpret_cast<void*>(v));
        w.resolution = true;
        return true;
    case KxARA_ImageLayer:
        s->image.store(reinterpret_cast<void*>(v));
        w.resolution = true;
        return true;
    case KxARA_RewindObj: s->rewindObj = reinterpret_cast<void*>(v); return true;
    case KxARA_RewindMth: s->rewindMth = uint32_t(v); return true;
    case KxARA_RewindData: s->rewindData = v; return true;
    case KxARA_StartPlayMth: s->startPlayMth = uint32_t(v); return true;
    case KxARA_StopObj: s->stopObj = reinterpret_cast<void*>(v); return true;
    case KxARA_StopMth: s->stopMth = uint32_t(v); return true;
    case KxSLCTBLA_Manager: s->selManager = reinterpret_cast<void*>(v); return true;
    case KxARA_AsyncExecutor: s->asyncExecutor = reinterpret_cast<void*>(v); return true;
    case KxARA_FrameStep:
        KxErrPos("kxanimtr", __LINE__);
        Kx_Error("FrameStep readonly");
        return true;
    case KxARA_LastFrameInSeconds:
        KxErrPos("kxanimtr", __LINE__);
        Kx_Error("read only");
        return true;
    case KxARA_Frames:
        s->frames = animClampInt(v, 2, std::numeric_limits<int32_t>::max());
        w.add(tag, v);
        animFramesClamp(s, w);
        return true;
    case KxARA_Seconds: {
        double sec = animDoubleArg(v, 0);
        double f = std::floor(sec * s->fps + 0.5);
        s->frames = f >= 2 ? (f < 2147483647.0 ? int32_t(f) : std::numeric_limits<int32_t>::max()) : 2;
        w.add(tag, v);
        w.add(KxARA_Frames);
        animFramesClamp(s, w);
        return true;
    }
    case KxARA_CurrentFrame:
        s->cur = {animClampInt(v, 0, s->frames - 1), 0, 0};
        w.stepSet = true;
        w.add(tag, v);
        w.add(KxARA_CurrentTime);
        return true;
    case KxARA_CurrentField:
        s->cur.field = v >= 2 ? 1 : (v < 0 ? 0 : int32_t(v));
        w.stepSet = true;
        w.add(tag, v);
        return true;
    case KxARA_CurrentSample:
        s->cur.sample = animClampInt(v, 0, s->motionSamples - 1);
        w.stepSet = true;
        w.add(tag, v);
        return true;
    case KxARA_CurrentTime:
    case KxARA_CurrentSeconds: {
        double t = animDoubleArg(v, 0);
        if (tag == KxARA_CurrentSeconds) t = animTimeOfSeconds(s, t);
        s->current = animClamp01(t);
        s->cur = animTimeToStep(s, s->current);
        w.add(tag, v);
        w.add(KxARA_CurrentFrame);
        return true;
    }
    case KxARA_FieldRendering:
    case KxARA_MotionBlur:
    case KxARA_MotionSamples: {
        if (tag == KxARA_MotionSamples) {
            s->motionSamples = animClampInt(v, 2, 1 << 20);
        } else {
            const bool fields = tag == KxARA_FieldRendering;
            animSetFlag(s, fields ? ANF_FIELDS : ANF_MOTIONBLUR, v != 0);
            int32_t& part = fields ? s->cur.field : s->cur.sample;
            if (!v && part != 0) {
                part = 0;
                w.stepSet = true;
                w.add(fields ? KxARA_CurrentField : KxARA_CurrentSample);
            }
        }
        if (tag == KxARA_FieldRendering)
            s->rangeLast.field = animH(s) - 1;
        else
            s->rangeLast.sample = animS(s) - 1;
        w.add(tag, v);
        w.add(KxARA_RangeLastFrame);
        w.add(KxARA_RangeEndSeconds);
        w.structure = w.endTime = w.resolution = true;
        return true;
    }
    case KxARA_FPS:
    case KxARA_FramesPerSecond:
        w.add(tag, v);
        animSetFps(s, w, tag == KxARA_FPS ? animDoubleArg(v, s->fps) : double(v), creating, tag == KxARA_FPS);
        return true;
    case KxARA_RangeFirstFrame:
        s->rangeFirst = {animClampInt(v, 0, s->frames - 1), 0, 0};
        w.firstSet = true;
        w.add(tag, v);
        return true;
    case KxARA_RangeLastFrame:
        s->rangeLast = {animClampInt(v, 0, s->frames - 1), animH(s) - 1, animS(s) - 1};
        w.lastSet = true;
        w.add(tag, v);
        return true;
    case KxARA_RangeStartSeconds:
    case KxARA_RangeEndSeconds: {
        double t = animClamp01(animTimeOfSeconds(s, animDoubleArg(v, 0)));
        const bool first = tag == KxARA_RangeStartSeconds;
        (first ? s->rangeFirst : s->rangeLast) = animTimeToStep(s, t);
        (first ? w.firstSet : w.lastSet) = true;
        w.add(tag, v);
        w.add(first ? KxARA_RangeFirstFrame : KxARA_RangeLastFrame);
        return true;
    }
    case KxARA_ExposureFactor: {
        double e = animDoubleArg(v, 1);
        s->exposure = e >= animLeastExposure ? std::min(e, 1.0) : animLeastExposure;
        w.add(tag, v);
        return true;
    }
    default: return false;
    }
}

int64_t animSet(KxClass* cl, void* obj, KxMsgArgs args, bool creating) {
    AnimState* s = animState(obj);
    AnimSetWalk w;
    int64_t result = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        auto* cursor = static_cast<KxTagItem*>(args);
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            if (animSetOwn(s, w, item, creating) || creating) continue;
            if (KxInheritTag(cl, obj, KxRM_SET, item)) result = reinterpret_cast<intptr_t>(item);
        }
        if ((w.firstSet || w.lastSet) && animStepToTime(s, s->rangeFirst) > animStepToTime(s, s->rangeLast)) {
            const int32_t oldFirst = s->rangeFirst.frame, oldLast = s->rangeLast.frame;
            s->rangeFirst = {oldLast, 0, 0};
            s->rangeLast = {oldFirst, animH(s) - 1, animS(s) - 1};
            w.add(w.firstSet ? KxARA_RangeLastFrame : KxARA_RangeFirstFrame);
        }
        if (w.structure) animFrameStep(s);
        if (w.stepSet) s->current = animStepToTime(s, s->cur);
    }
    if (w.undoLayer)
        KxSetAttrs(w.undoLayer, KxOLAYA_UndoNotifyObj, obj, KxOLAYA_UndoNotifyMth, KxARM_RESYNC, KxTAG_END);
    if (w.endTime) animNotifyEndTime(s);
    if (w.resolution) animNotifyResolution(s);
    if (!w.changes.empty() && !creating) {
        w.changes.push_back({KxTAG_END, 0, 0});
        KxInheritA3(cl, obj, KxMM_CHANGED, 0, 0, w.changes.data());
    }
    return result;
}

// ---- getting attributes ----

int64_t animGet(KxClass* cl, void* obj, KxMsgArgs args) {
    AnimState* s = animState(obj);
    int64_t result = 0;
    std::lock_guard<std::recursive_mutex> hold(s->rec);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        auto* a = reinterpret_cast<void*>(item->value);
        auto* i32 = static_cast<int32_t*>(a);
        auto* dbl = static_cast<double*>(a);
        auto* ptr = static_cast<void**>(a);
        const uint32_t f = s->flags.load();
        bool own = true;
        if (!a) {
            own = false;
        } else if (uint32_t bit = animFlagOfTag(item->tag)) {
            *i32 = (f & bit) ? 1 : 0;
        } else {
            switch (item->tag) {
            case KxARA_Frames: *i32 = s->frames; break;
            case KxARA_CurrentFrame: *i32 = s->cur.frame; break;
            case KxARA_CurrentField: *i32 = s->cur.field; break;
            case KxARA_CurrentSample: *i32 = s->cur.sample; break;
            case KxARA_FrameStep: *dbl = s->frameStep; break;
            case KxARA_CurrentTime: *dbl = s->current; break;
            case KxARA_FieldRendering: *i32 = (f & ANF_FIELDS) ? 1 : 0; break;
            case KxARA_MotionBlur: *i32 = (f & ANF_MOTIONBLUR) ? 1 : 0; break;
            case KxARA_MotionSamples: *i32 = s->motionSamples; break;
            case KxARA_FramesPerSecond: *i32 = int32_t(s->fps); break;
            case KxARA_FPS: *dbl = s->fps; break;
            case KxARA_CurrentSeconds: *dbl = animSeconds(s, s->current); break;
            case KxARA_Seconds: *dbl = s->frames / s->fps; break;
            case KxARA_AddKeyTolerance: *dbl = 1.0 / (2.0 * double(animN(s))); break;
            case KxARA_LastFrameInSeconds: *dbl = (s->frames - 1) / s->fps; break;
            case KxARA_RangeFirstFrame: *i32 = s->rangeFirst.frame; break;
            case KxARA_RangeLastFrame: *i32 = s->rangeLast.frame; break;
            case KxARA_RangeStartSeconds:
            case KxARA_RangeEndSeconds: {
                const double t =
                    animStepToTime(s, item->tag == KxARA_RangeStartSeconds ? s->rangeFirst : s->rangeLast);
                const double n = double(animN(s));
                *dbl = std::floor((n - 1) * t + 0.5) * (s->frames / s->fps) / n;
                break;
            }
            case KxARA_RewindObj: *ptr = s->rewindObj; break;
            case KxARA_RewindMth: *i32 = int32_t(s->rewindMth); break;
            case KxARA_RewindData: *static_cast<int64_t*>(a) = s->rewindData; break;
            case KxARA_StartPlayMth: *i32 = int32_t(s->startPlayMth); break;
            case KxARA_ExposureFactor: *dbl = s->exposure; break;
            case KxARA_PlaybackTime: *i32 = s->playbackTime; break;
            case KxARA_PlaybackFPS: *dbl = s->playbackRate; break;
            case KxSLCTBLA_Manager: *ptr = s->selManager; break;
            default: own = false;
            }
        }
        if (!own && KxInheritTag(cl, obj, KxRM_GET, item)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// ---- conversions, answered on the caller's thread ----

int64_t animConvert(AnimState* s, uint32_t method, int64_t p1, KxMsgArgs args) {
    std::lock_guard<std::recursive_mutex> hold(s->rec);
    const double SH = double(animS(s)) * animH(s);
    switch (method) {
    case KxARM_SNAPTOSAMPLE:
    case KxARM_SNAPTOFRAME: {
        auto* sec = static_cast<double*>(args);
        if (!sec) KX_FAIL("kxanimtr", __LINE__, 0, "%s", "Animator: no seconds to snap");
        const double rate = method == KxARM_SNAPTOSAMPLE ? SH * s->fps : s->fps;
        *sec = double(int64_t(std::floor(*sec * rate + 0.5))) / rate;
        return 1;
    }
    case KxARM_FRAMETOTIME: {
        auto* t = static_cast<double*>(args);
        if (!t) KX_FAIL("kxanimtr", __LINE__, 0, "%s", "Animator: no time to fill in");
        *t = SH * double(p1) / double(animN(s) - 1);
        return 1;
    }
    default: { // KxARM_TIMETOFRAME
        auto* t = reinterpret_cast<const double*>(p1);
        auto* frame = static_cast<int32_t*>(args);
        if (!t || !frame)
            KX_FAIL("kxanimtr", __LINE__, 0, "%s", "Animator: time to frame needs a time and a frame");
        *frame = animTimeToStep(s, *t).frame;
        return 1;
    }
    }
}

// ---- creation and deletion ----

int64_t animCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxTagItem tags[] = {{KxRA_Name, 0, reinterpret_cast<intptr_t>("Animator")},
                        {args ? KxTAG_MORE : KxTAG_END, 0, reinterpret_cast<intptr_t>(args)},
                        {KxTAG_END, 0, 0}};
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, tags));
    if (!created) return 0;
    auto* rec = static_cast<AnimRecord*>(KxInstData(cl, created));
    rec->state = new (std::nothrow) AnimState;
    if (!rec->state) {
        KxObjectDelete(created);
        KX_FAIL("kxanimtr", __LINE__, 0, "%s", "Animator: out of memory");
    }
    AnimState* s = rec->state;
    s->fps = std::max(1, animDefaultFps);
    if (!animStartWorker(created, s)) {
        KxObjectDelete(created);
        KX_FAIL("kxanimtr", __LINE__, 0, "%s", "Animator: cannot start the worker");
    }
    animSet(cl, created, args, true);
    return reinterpret_cast<intptr_t>(created);
}

int64_t animDelete(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* rec = static_cast<AnimRecord*>(KxInstData(cl, obj));
    if (AnimState* s = rec->state) {
        animStopWorker(s);
        for (AnimRenderer* r : s->renderers)
            delete r;
        delete s;
        rec->state = nullptr;
    }
    return KxInheritA3(cl, obj, KxRM_DELETE, p1, p2, args);
}

// ---- stored form ----

void* animFile(KxMsgArgs args) {
    return reinterpret_cast<void*>(KxTagVal(static_cast<KxTagItem*>(args), KxRA_FileObject, 0));
}

int64_t animWrite(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = animFile(args);
    if (!file) KX_FAIL("kxanimtr", __LINE__, 0, "%s", "Animator: write without a file object");
    if (!KxInheritA3(cl, obj, KxRM_WRITE, p1, p2, args)) return 0;
    AnimState* s = animState(obj);
    std::unique_lock<std::recursive_mutex> hold(s->rec);
    const uint32_t flags = s->flags.load();
    double doubles[3] = {s->applied, s->current, s->frameStep};
    int32_t longs[] = {s->frames,          s->cur.frame,        s->cur.field,        s->motionSamples,
                       s->cur.sample,      s->rangeFirst.frame, s->rangeFirst.field, s->rangeFirst.sample,
                       s->rangeLast.frame, s->rangeLast.field,  s->rangeLast.sample};
    double tail[2] = {s->fps, s->exposure};
    hold.unlock();
    bool ok = KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(int32_t(flags))) != 0;
    for (double& d : doubles)
        ok = ok && KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &d);
    for (int32_t v : longs)
        ok = ok && KxSendMsgA3(file, KxFM_WRITELONG, 0, 0, KxArgWord(v));
    for (double& d : tail)
        ok = ok && KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, &d);
    return ok ? 1 : 0;
}

bool animReadLong(void* file, int32_t* v) {
    return KxSendMsgA3(file, KxFM_READLONG, 0, 0, v) != 0;
}
bool animReadDouble(void* file, double* v) {
    return KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, v) != 0;
}

// Values from a file get the clamps a set applies: at least 2 frames and samples (so N - 1 > 0), steps
// within the frames, rates and factors within their ranges.
void animClampRead(AnimState* s) {
    s->frames = std::max(2, s->frames);
    s->motionSamples = std::clamp(s->motionSamples, 2, 1 << 20);
    if (!(s->fps >= 1)) s->fps = 1;
    s->fps = std::min(s->fps, 1e6);
    if (!(s->exposure >= animLeastExposure)) s->exposure = animLeastExposure;
    s->exposure = std::min(s->exposure, 1.0);
    s->flags.fetch_and(~(ANF_PLAYING | ANF_REQUESTED));
    const int32_t F = s->frames, H = animH(s), S = animS(s);
    for (AnimStep* st : {&s->cur, &s->rangeFirst, &s->rangeLast}) {
        st->frame = std::clamp(st->frame, 0, F - 1);
        st->field = std::clamp(st->field, 0, H - 1);
        st->sample = std::clamp(st->sample, 0, S - 1);
    }
    s->applied = animClamp01(s->applied);
    s->current = animClamp01(s->current);
    animFrameStep(s);
}

int64_t animRead(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* file = animFile(args);
    if (!file) KX_FAIL("kxanimtr", __LINE__, 0, "%s", "Animator: read without a file object");
    auto* tags = static_cast<KxTagItem*>(args);
    int64_t fileVersion = KxTagVal(tags, KxRA_FileVersion, 0),
            fileRevision = KxTagVal(tags, KxRA_FileRevision, 0);
    // Files before 4.25 hold no superclass data and start with the animator's version.
    bool oldFile = fileVersion > 0 && (fileVersion < 4 || (fileVersion == 4 && fileRevision < 25));
    int32_t version = 0;
    if (oldFile) {
        if (!animReadLong(file, &version)) return 0;
    } else {
        if (!KxInheritA3(cl, obj, KxRM_READ, p1, p2, args)) return 0;
        version = KxVersionForClid(int32_t(KxCLID_ANIMATOR), tags);
        if (version == 0) version = animVersion;
        if (version <= 3 && !animReadLong(file, &version)) return 0;
    }
    AnimState* s = animState(obj);
    int32_t flags = 0, fpsInt = 0;
    double applied = 0, current = 0, frameStep = 1, fps = 0, exposure = 1;
    AnimStep cur, first, last;
    int32_t frames = 0, samples = 0;
    if (!animReadLong(file, &flags) || !animReadDouble(file, &applied) || !animReadDouble(file, &current) ||
        !animReadDouble(file, &frameStep) || !animReadLong(file, &frames) ||
        !animReadLong(file, &cur.frame) || !animReadLong(file, &cur.field) || !animReadLong(file, &samples) ||
        !animReadLong(file, &cur.sample))
        return 0;
    const bool hasRange = version >= 3;
    if (hasRange) {
        for (int32_t* v : {&first.frame, &first.field, &first.sample, &last.frame, &last.field, &last.sample})
            if (!animReadLong(file, v)) return 0;
    }
    if (version >= 8) {
        if (!animReadDouble(file, &fps)) return 0;
    } else if (version >= 6) {
        if (!animReadLong(file, &fpsInt)) return 0;
        fps = fpsInt;
    }
    if (version >= 9 && !animReadDouble(file, &exposure)) return 0;
    {
        std::lock_guard<std::recursive_mutex> hold(s->rec);
        uint32_t f = uint32_t(flags);
        if (version < 2) f |= 0x1d0;
        if (version < 7) f |= ANF_AUTOREWIND;
        s->flags.store(f);
        s->applied = applied;
        s->current = current;
        s->frameStep = frameStep;
        s->frames = frames;
        s->motionSamples = samples;
        s->cur = cur;
        if (version >= 6) s->fps = fps;
        if (version >= 9) s->exposure = exposure;
        animClampRead(s);
        if (hasRange) {
            s->rangeFirst = first;
            s->rangeLast = last;
        } else {
            s->rangeFirst = {0, 0, 0};
            s->rangeLast = {s->frames - 1, animH(s) - 1, animS(s) - 1};
        }
        animClampRead(s);
    }
    animNotifyResolution(s);
    animDriveTime(obj, s);
    animSendChanged(obj,
                    {KxARA_EnableSimulations, KxARA_AnimMaterials, KxARA_AnimImageEffects,
                     KxARA_AnimParticleEffects, KxARA_PlayLoop, KxARA_FramesPerSecond, KxARA_Seconds,
                     KxARA_CurrentField, KxARA_CurrentSample, KxARA_FieldRendering, KxARA_MotionBlur,
                     KxARA_MotionSamples, KxARA_Frames, KxARA_CurrentFrame, KxARA_CurrentTime,
                     KxARA_CurrentSeconds, KxARA_RangeFirstFrame, KxARA_RangeLastFrame, KxARA_PlayRange});
    return 1;
}

// ---- class attributes ----

int64_t animClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (item->tag == KxARA_DefaultFPS) {
            if (method == KxRM_SETCLATTR)
                animDefaultFps = animClampInt(item->value, 1, 1000000);
            else if (item->value)
                *reinterpret_cast<int32_t*>(item->value) = animDefaultFps;
            continue;
        }
        KxTagItem single[] = {*item, {KxTAG_END, 0, 0}};
        if (KxInheritA3(cl, obj, method, 0, 0, single)) result = reinterpret_cast<intptr_t>(item);
    }
    return result;
}

// The four description messages, answered from animDescr and passed on.
int64_t animDescribe(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    bool handled = false;
    return KxTagDescrAnswer(cl, obj, method, p1, p2, args, animDescr, &handled);
}

int64_t animDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    if (method == KxRM_CREATE) return animCreate(cl, obj, p1, p2, args);
    if (!obj || static_cast<KxObjectHeader*>(obj)->cl == static_cast<KxClass*>(obj)) {
        if (method == KxRM_SETCLATTR || method == KxRM_GETCLATTR)
            return animClassAttrs(cl, obj, method, args);
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    switch (method) {
    case KxRM_DELETE: return animDelete(cl, obj, p1, p2, args);
    case KxRM_SET: return animSet(cl, obj, args, false);
    case KxRM_GET: return animGet(cl, obj, args);
    case KxRM_READ: return animRead(cl, obj, p1, p2, args);
    case KxRM_WRITE: return animWrite(cl, obj, p1, p2, args);
    case KxSLCTBLM_SELECT: animSetFlag(animState(obj), ANF_SELECTED, args != nullptr); return 1;
    case KxSLCTBLM_ISSELECTED: return (animState(obj)->flags.load() & ANF_SELECTED) ? 1 : 0;
    case KxARM_SNAPTOSAMPLE:
    case KxARM_SNAPTOFRAME:
    case KxARM_FRAMETOTIME:
    case KxARM_TIMETOFRAME: return animConvert(animState(obj), method, p1, args);
    case KxRM_MAKETAGLIST:
    case KxRM_FREETAGLIST:
    case KxRM_NAMEFORTAG:
    case KxRM_FINDTAGDESCRBYNAME: return animDescribe(cl, obj, method, p1, p2, args);
    default: break;
    }
    bool handled = false;
    int64_t r = animWorkerMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    r = animPlayMessage(cl, obj, method, p1, p2, args, &handled);
    if (handled) return r;
    return KxInheritA3(cl, obj, method, p1, p2, args);
}
} // namespace

void animSendChanged(void* obj, std::initializer_list<uint32_t> tags) {
    std::vector<KxTagItem> list;
    for (uint32_t t : tags)
        list.push_back({t, 0, 0});
    list.push_back({KxTAG_END, 0, 0});
    KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list.data());
}
} // namespace kxanimimpl

KX_API int32_t KxRegisterAnimatorClass(KxApp* app) {
    using namespace kxanimimpl;
    if (animClass && KxClassFind(KxCLID_ANIMATOR) == animClass) return 1;
    if (!KxRegisterModelClass(app) || !KxRegisterTaskClass(app)) return 0;
    animDefaultFps = 25; // before the class settings are read
    KxClass* cl = KxClassCreate(int32_t(KxCLID_MODEL), KxCLID_ANIMATOR, animDispatcher,
                                int32_t(sizeof(AnimRecord)), KxRCA_Name, "kxanimtr", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxlayer", KxRCA_DisplayName, "Animator", KxRCA_Generation, 1,
                                KxRCA_Version, animVersion, KxRCA_Settings, animSettings, KxTAG_END);
    if (!cl)
        KX_FAIL("kxanimtr", __LINE__, 0, "kxanimtr: cannot create class %d with superclass %d",
                int32_t(KxCLID_ANIMATOR), int32_t(KxCLID_MODEL));
    animClass = cl;
    return 1;
}
