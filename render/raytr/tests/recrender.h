// A recording renderer for converter tests: an object that answers the scene-building messages of
// the frame-render interface, records every message with its tags (and copies of the values they
// point to, for tags whose kind the test names), keeps the engine's stacks and can refuse the n-th
// message. Compounds are handed to their class as the engine does, so nested converters record too.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kx/kxconvids.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"

inline constexpr uint32_t recRenderClass = 900700;

// How the recorder copies what a tag's value points to (Triple: three vectors; Matrix: a 4 x 4 matrix).
enum class RecTagKind { Value, Vector, Float, Points, String, Triple, Matrix };

struct RecTag {
    uint32_t tag;
    int64_t value;
    std::vector<double> data; // the vector, the double or the points (3 doubles each)
    std::string text;         // a String tag's text
};

struct RecMsg {
    uint32_t method;
    int64_t p1;
    int64_t p2;
    std::vector<RecTag> tags; // begin messages and compounds
    KxMATRIX matrix{};        // BEGINTRANSFORM's matrix
    bool refused = false;
    int depth = 0; // compounds open when it came: 1 inside the first CREATECOMPOUND

    const RecTag* find(uint32_t tag) const {
        for (const RecTag& t : tags)
            if (t.tag == tag) return &t;
        return nullptr;
    }
    bool has(uint32_t tag) const { return find(tag) != nullptr; }
    int64_t val(uint32_t tag, int64_t def = 0) const {
        const RecTag* t = find(tag);
        return t ? t->value : def;
    }
    KxVECTOR vec(uint32_t tag) const {
        const RecTag* t = find(tag);
        if (!t || t->data.size() < 3) return KxVECTOR{0, 0, 0};
        return KxVECTOR{t->data[0], t->data[1], t->data[2]};
    }
    double dbl(uint32_t tag, double def = 0) const {
        const RecTag* t = find(tag);
        return t && !t->data.empty() ? t->data[0] : def;
    }
};

class RecRender {
  public:
    // Registers the recorder's class when needed (per application) and creates the object.
    RecRender() {
        if (!KxClassFind(recRenderClass))
            KxClassCreate(0, recRenderClass, recRenderDispatch, int32_t(sizeof(void*)), KxRCA_Name, "recrender",
                          KxTAG_END);
        obj_ = KxObjectCreate(recRenderClass, KxTAG_END);
        if (obj_) *static_cast<RecRender**>(KxInstData(KxClassFind(recRenderClass), obj_)) = this;
        KxMxIdentity(&outer_);
    }
    ~RecRender() {
        if (obj_) KxObjectDelete(obj_);
    }
    RecRender(const RecRender&) = delete;
    RecRender& operator=(const RecRender&) = delete;

    // The renderer object to hand to a converter (first direct argument of its creation).
    void* obj() const { return obj_; }

    // Names how to copy a tag's value; by default only the value itself is kept. A Points tag
    // takes its count from countTag in the same list.
    void kind(uint32_t tag, RecTagKind k, uint32_t countTag = 0) { kinds_[tag] = {k, countTag}; }
    // A Points tag of a fixed number of points (no count tag in the list).
    void fixedPoints(uint32_t tag, int count) { kinds_[tag] = {RecTagKind::Points, 0, count}; }
    // The 1-based number of the message to answer 0 (0: none). Counts every message received.
    void refuseAt(int n) { refuseAt_ = n; }
    // Refuses every message with this method id (0: none).
    void refuseMethod(uint32_t method) { refuseMethod_ = method; }
    // A transform open before the converter runs (GETTRANSFORM answers it and 1).
    void outerTransform(const KxMATRIX& m) {
        outer_ = m;
        hasOuter_ = true;
    }
    // Whether compounds go to their class (default) or are only recorded and answered 1.
    void forwardCompounds(bool on) { forward_ = on; }
    // Answers of KxRM_GET for tags such as KxFRA_RayTracer and KxFRA_CurrentObject.
    void answer(uint32_t tag, int64_t value) { answers_[tag] = value; }

    const std::vector<RecMsg>& msgs() const { return msgs_; }
    // The messages of the given method, in order.
    std::vector<const RecMsg*> of(uint32_t method) const {
        std::vector<const RecMsg*> out;
        for (const RecMsg& m : msgs_)
            if (m.method == method) out.push_back(&m);
        return out;
    }
    // Method ids received, in order (refused ones too).
    std::vector<uint32_t> methods() const {
        std::vector<uint32_t> out;
        for (const RecMsg& m : msgs_) out.push_back(m.method);
        return out;
    }
    // Short form of the stream: "BL402 BS407 ES EL", "BT"/"ET" for transforms, "GT" for
    // GETTRANSFORM, "CC716" for a compound, "BV", "EV", "BR"/"ER" for trims, "BLS"/"ELS" for lights,
    // "BM"/"EM" for mappings, "PA" for point arrays; a refused message ends with "!".
    std::string stream() const {
        std::string s;
        for (const RecMsg& m : msgs_) {
            if (!s.empty()) s += ' ';
            s += recRenderShort(m);
            if (m.refused) s += '!';
        }
        return s;
    }
    // Every begin closed by its end, every transform popped and no end without its begin.
    bool balanced() const {
        return errors_ == 0 && begins_.empty() && trims_.empty() && lights_.empty() && maps_.empty() &&
               libs_.empty() && transforms_.empty() && trimLevel_ == 0;
    }
    int errors() const { return errors_; }     // ends without an open begin
    int openBegins() const { return int(begins_.size()); }
    int openTransforms() const { return int(transforms_.size()); }
    // Number of begin messages that created something (not refused).
    int created() const { return created_; }
    void clear() {
        msgs_.clear();
        begins_.clear();
        trims_.clear();
        lights_.clear();
        maps_.clear();
        libs_.clear();
        transforms_.clear();
        points_.clear();
        errors_ = 0;
        count_ = 0;
        created_ = 0;
        trimLevel_ = 0;
    }

  private:
    struct KindRow {
        RecTagKind kind;
        uint32_t countTag;
        int fixed = 0;
    };

    static std::string recRenderShort(const RecMsg& m) {
        switch (m.method) {
        case KxFRM_BEGINLEVEL: return "BL" + std::to_string(m.p1);
        case KxFRM_ENDLEVEL: return "EL";
        case KxFRM_BEGINSURFACE: return "BS" + std::to_string(m.p1);
        case KxFRM_ENDSURFACE: return "ES";
        case KxFRM_BEGINVOLUME: return "BV" + std::to_string(m.p1);
        case KxFRM_ENDVOLUME: return "EV";
        case KxFRM_BEGINTRIM: return "BR" + std::to_string(m.p1);
        case KxFRM_ENDTRIM: return "ER";
        case KxFRM_BEGINLIGHTSOURCE: return "BLS" + std::to_string(m.p1);
        case KxFRM_ENDLIGHTSOURCE: return "ELS";
        case KxFRM_BEGINMAPPING: return "BM" + std::to_string(m.p1);
        case KxFRM_ENDMAPPING: return "EM";
        case KxFRM_BEGINTRANSFORM: return "BT";
        case KxFRM_ENDTRANSFORM: return "ET";
        case KxFRM_GETTRANSFORM: return "GT";
        case KxFRM_CREATECOMPOUND: return "CC" + std::to_string(m.p1);
        case KxFRM_BEGINTRIMLEVEL: return "BTL";
        case KxFRM_ENDTRIMLEVEL: return "ETL";
        case KxFRM_POINTARRAY: return "PA";
        case KxRM_GET: return "GET";
        default: return "M" + std::to_string(m.method);
        }
    }

    void copyTags(RecMsg& m, KxTagItem* list) {
        std::vector<KxTagItem> items;
        KxTagItem* cursor = list;
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) items.push_back(*item);
        for (const KxTagItem& item : items) {
            RecTag t{item.tag, item.value, {}, {}};
            auto k = kinds_.find(item.tag);
            if (k != kinds_.end() && item.value) {
                const double* d = reinterpret_cast<const double*>(item.value);
                switch (k->second.kind) {
                case RecTagKind::Vector: t.data.assign(d, d + 3); break;
                case RecTagKind::Triple: t.data.assign(d, d + 9); break;
                case RecTagKind::Float: t.data.assign(d, d + 1); break;
                case RecTagKind::Points: {
                    int64_t n = k->second.fixed;
                    for (const KxTagItem& c : items)
                        if (c.tag == k->second.countTag) n = c.value;
                    if (n > 0 && n < 1000000) t.data.assign(d, d + 3 * n);
                    break;
                }
                case RecTagKind::String: t.text = reinterpret_cast<const char*>(item.value); break;
                case RecTagKind::Matrix: t.data.assign(d, d + 16); break;
                case RecTagKind::Value: break;
                }
            }
            m.tags.push_back(std::move(t));
        }
    }

    // A distinct non-null address for each created object.
    int64_t handle() {
        ++created_;
        return int64_t(0x10000 + 16 * created_);
    }

    const KxMATRIX* current() const {
        if (!transforms_.empty()) return &transforms_.back();
        return hasOuter_ ? &outer_ : nullptr;
    }

    bool popOr(std::vector<int64_t>& stack) {
        if (stack.empty()) {
            ++errors_;
            return false;
        }
        stack.pop_back();
        return true;
    }

    int64_t handle(uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
        RecMsg m{method, p1, p2, {}, {}, false, depth_};
        bool begin = method == KxFRM_BEGINLEVEL || method == KxFRM_BEGINSURFACE || method == KxFRM_BEGINVOLUME ||
                     method == KxFRM_BEGINTRIM || method == KxFRM_BEGINLIGHTSOURCE ||
                     method == KxFRM_BEGINMAPPING || method == KxFRM_BEGINLIBOBJECT ||
                     method == KxFRM_CREATECOMPOUND;
        if (begin) copyTags(m, static_cast<KxTagItem*>(args));
        if (method == KxFRM_BEGINTRANSFORM && args) m.matrix = *static_cast<const KxMATRIX*>(args);
        ++count_;
        if (count_ == refuseAt_ || (refuseMethod_ && method == refuseMethod_)) {
            m.refused = true;
            msgs_.push_back(std::move(m));
            return 0;
        }
        size_t at = msgs_.size();
        msgs_.push_back(std::move(m));
        switch (method) {
        case KxFRM_BEGINLEVEL:
        case KxFRM_BEGINSURFACE:
        case KxFRM_BEGINVOLUME: {
            int64_t h = handle();
            begins_.push_back(h);
            return h;
        }
        case KxFRM_ENDLEVEL:
        case KxFRM_ENDSURFACE:
        case KxFRM_ENDVOLUME: return popOr(begins_) ? 1 : 0;
        case KxFRM_BEGINTRIM: {
            int64_t h = handle();
            trims_.push_back(h);
            return h;
        }
        case KxFRM_ENDTRIM: return popOr(trims_) ? 1 : 0;
        case KxFRM_BEGINLIGHTSOURCE: {
            int64_t h = handle();
            lights_.push_back(h);
            return h;
        }
        case KxFRM_ENDLIGHTSOURCE: popOr(lights_); return 1;
        case KxFRM_BEGINMAPPING: {
            int64_t h = handle();
            maps_.push_back(h);
            return h;
        }
        case KxFRM_ENDMAPPING: return popOr(maps_) ? 1 : 0;
        case KxFRM_BEGINLIBOBJECT: {
            int64_t h = handle();
            libs_.push_back(h);
            return h;
        }
        case KxFRM_ENDLIBOBJECT: popOr(libs_); return 1;
        case KxFRM_BEGINTRANSFORM: {
            if (!args) return 0;
            const KxMATRIX* given = static_cast<const KxMATRIX*>(args);
            KxMATRIX next;
            if (const KxMATRIX* cur = current())
                KxMxConcat(&next, cur, given);
            else
                next = *given;
            transforms_.push_back(next);
            return 1;
        }
        case KxFRM_ENDTRANSFORM:
            if (transforms_.empty()) {
                ++errors_;
                return 0;
            }
            transforms_.pop_back();
            return 1;
        case KxFRM_GETTRANSFORM: {
            if (!args) return 0;
            KxMATRIX* out = static_cast<KxMATRIX*>(args);
            if (const KxMATRIX* cur = current()) {
                *out = *cur;
                return 1;
            }
            KxMxIdentity(out);
            return 0;
        }
        case KxFRM_BEGINTRIMLEVEL: ++trimLevel_; return 1;
        case KxFRM_ENDTRIMLEVEL:
            if (trimLevel_ > 0) --trimLevel_;
            return 1;
        case KxFRM_POINTARRAY: {
            if (!args || p1 <= 0 || p1 > 1000000) return 0;
            const KxVECTOR* src = static_cast<const KxVECTOR*>(args);
            points_.emplace_back(src, src + p1);
            if (const KxMATRIX* cur = current())
                for (KxVECTOR& v : points_.back()) KxMxFTransform(&v, cur);
            msgs_[at].tags.push_back({0, p1, {}, {}});
            for (const KxVECTOR& v : points_.back()) {
                msgs_[at].tags.back().data.push_back(v.x);
                msgs_[at].tags.back().data.push_back(v.y);
                msgs_[at].tags.back().data.push_back(v.z);
            }
            return reinterpret_cast<intptr_t>(points_.back().data());
        }
        case KxFRM_CREATECOMPOUND: {
            if (!forward_) return 1;
            KxClass* cl = KxClassFind(uint32_t(p1));
            if (!cl) return 0;
            ++depth_;
            int64_t r = cl->hdr.dispatcher(cl, cl, KxRM_CREATE, reinterpret_cast<intptr_t>(obj_), 0, args);
            --depth_;
            return r;
        }
        case KxFRM_FINDLIBRARY: return 0; // no library holds anything yet
        default: return 1;
        }
    }

    int64_t get(KxTagItem* list) {
        KxTagItem* cursor = list;
        while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
            auto a = answers_.find(item->tag);
            if (a == answers_.end() || !item->value) continue;
            *reinterpret_cast<int64_t*>(item->value) = a->second;
        }
        return 1;
    }

    static int64_t recRenderDispatch(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2,
                                     KxMsgArgs args) {
        if (method < 1000 && method != KxRM_GET) return KxInheritA3(cl, obj, method, p1, p2, args);
        RecRender* self = *static_cast<RecRender**>(KxInstData(cl, obj));
        if (!self) return 0;
        if (method == KxRM_GET) return self->get(static_cast<KxTagItem*>(args));
        return self->handle(method, p1, p2, args);
    }

    void* obj_ = nullptr;
    std::map<uint32_t, KindRow> kinds_;
    std::map<uint32_t, int64_t> answers_;
    std::vector<RecMsg> msgs_;
    std::vector<int64_t> begins_, trims_, lights_, maps_, libs_;
    std::vector<KxMATRIX> transforms_;
    std::vector<std::vector<KxVECTOR>> points_;
    KxMATRIX outer_{};
    bool hasOuter_ = false;
    bool forward_ = true;
    int refuseAt_ = 0;
    uint32_t refuseMethod_ = 0;
    int count_ = 0;
    int created_ = 0;
    int errors_ = 0;
    int trimLevel_ = 0;
    int depth_ = 0;
};
