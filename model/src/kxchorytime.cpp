// kxchory: mapping an object's time into the local times of the choreographies, and their weights.
#include <cfloat>
#include <cmath>

#include "kx/kxchoryids.h"
#include "kx/kxoops.h"
#include "kxchoryint.h"

namespace {
inline KxChorEntry* chorTimeAt(KxChorData* d, int32_t i) {
    return i >= 0 && i < d->count && d->entries ? &d->entries[i] : nullptr;
}

// An entry other than 0 that keeps its begin and end in entry 0's local time.
inline bool chorTimeNested(KxChorData* d, int32_t i) {
    return i != 0 && d->count > 0 && d->entries && (d->entries[i].flags & KxCHRYF_PARENTSENSITIVE);
}

// Object time to the entry's local time (a time, not a duration).
inline double chorTimeToLocal(const KxChorEntry& e, double x) {
    double span = e.end - e.begin;
    return std::fabs(span) > DBL_MIN ? (x - e.begin) / span * e.frequency + e.phase : e.begin + e.phase;
}

// The entry's local time to object time; a frequency of 0 maps every time to the begin.
inline double chorTimeToGlobal(const KxChorEntry& e, double x) {
    if (std::fabs(e.frequency) <= DBL_MIN) return e.begin;
    return (x - e.phase) / e.frequency * (e.end - e.begin) + e.begin;
}

// Wraps into [0, 1] as repeated steps of 1 would: below 0 up to [0, 1), above 1 down to (0, 1].
double chorTimeWrap(double g) {
    if (!std::isfinite(g)) return 0.0;
    if (g < 0) {
        if (g > -1024)
            while (g < 0)
                g += 1;
        else
            g -= std::floor(g);
    } else if (g > 1) {
        if (g < 1024)
            while (g > 1)
                g -= 1;
        else
            g = g - std::ceil(g) + 1;
    }
    return g;
}
} // namespace

int64_t kxChorMapGlobalToLocal(KxChorData* d, int32_t i, bool duration, double* x) {
    if (i < 0) i = d->current;
    KxChorEntry* e = chorTimeAt(d, i);
    if (!e || !x) return 0;
    if (chorTimeNested(d, i)) kxChorMapGlobalToLocal(d, 0, duration, x);
    if (duration)
        *x = *x / (e->end - e->begin);
    else
        *x = chorTimeToLocal(*e, *x);
    return 1;
}

int64_t kxChorMapLocalToGlobal(KxChorData* d, int32_t i, bool duration, double* x) {
    if (i < 0) i = d->current;
    KxChorEntry* e = chorTimeAt(d, i);
    if (!e || !x) return 0;
    if (duration)
        *x = *x * (e->end - e->begin);
    else
        *x = chorTimeToGlobal(*e, *x);
    if (chorTimeNested(d, i)) kxChorMapLocalToGlobal(d, 0, duration, x);
    return 1;
}

int64_t kxChorEvalTime(KxChorData* d, int32_t i, const double* time, double* result) {
    if (!time || !result) return 0;
    KxChorEntry* e = chorTimeAt(d, i);
    if (!e) {
        *result = *time;
        return 0;
    }
    double t = *time;
    if (chorTimeNested(d, i)) t = chorTimeToLocal(d->entries[0], t);
    if (e->end < e->begin) {
        *result = 0.0;
        return 1;
    }
    double span = std::fabs(e->end - e->begin);
    if (span == 0.0) span = 1.0;
    double g = (t - e->begin) / span;
    if (e->flags & KxCHRYF_PERIODIC)
        g = chorTimeWrap(g);
    else
        g = g < 0.0 ? 0.0 : (g > 1.0 ? 1.0 : g);
    if (std::isnan(g)) g = 0.0;
    double n = std::floor(g);
    double r = g - n;
    double local = r * e->frequency + e->phase;
    local -= std::floor(local);
    if (!std::isfinite(local)) local = 0.0;
    if (local == 0.0 && n == 1.0) local = 1.0;
    *result = local;
    return 1;
}

int64_t kxChorGetBeginEnd(KxChorData* d, int32_t i, double* begin, double* end) {
    KxChorEntry* e = chorTimeAt(d, i);
    if (!e) return 0;
    bool nested = chorTimeNested(d, i);
    if (begin) *begin = nested ? chorTimeToGlobal(d->entries[0], e->begin) : e->begin;
    if (end) *end = nested ? chorTimeToGlobal(d->entries[0], e->end) : e->end;
    return 1;
}

int64_t kxChorSetBeginEnd(KxChorData* d, int32_t i, const double* begin, const double* end) {
    KxChorEntry* e = chorTimeAt(d, i);
    if (!e) return 0;
    bool nested = chorTimeNested(d, i);
    if (begin) e->begin = nested ? chorTimeToLocal(d->entries[0], *begin) : *begin;
    if (end) {
        e->end = nested ? chorTimeToLocal(d->entries[0], *end) : *end;
        if (e->end - e->begin < 1e-6) e->end = e->begin + 1e-6;
    }
    return 1;
}

// Through the object itself, so that a subclass's begin and end apply.
int64_t kxChorTransformTimeline(void* obj, int32_t i, const double* offset, const double* scale) {
    if (!offset || !scale) return 0;
    double begin = 0.0, end = 0.0;
    if (!KxSendMsgA3(obj, KxCHRYM_GETBEGINEND, i, reinterpret_cast<intptr_t>(&begin), &end)) return 0;
    begin = begin * *scale + *offset;
    end = end * *scale + *offset;
    return KxSendMsgA3(obj, KxCHRYM_SETBEGINEND, i, reinterpret_cast<intptr_t>(&begin), &end) ? 1 : 0;
}

int64_t kxChorGetWeight(KxChorData* d, int32_t i, double* weight) {
    KxChorEntry* e = chorTimeAt(d, i);
    if (!weight) return 0;
    if (!e) {
        *weight = 1.0;
        return 0;
    }
    *weight = i == 0 ? e->weight : e->weight * d->entries[0].weight;
    return 1;
}

int64_t kxChorSetWeight(KxChorData* d, int32_t i, const double* weight) {
    KxChorEntry* e = chorTimeAt(d, i);
    if (!e || !weight) return 0;
    double w0 = d->entries[0].weight;
    e->weight = (i > 0 && w0 > DBL_MIN) ? *weight / w0 : *weight;
    return 1;
}
