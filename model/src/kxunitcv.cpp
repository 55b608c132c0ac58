// kxunitcv: turns internal SI values into texts in the user's units and typed texts back, converts
// frames, seconds and hours:minutes:seconds:frames, exchanges axes of the user's space and scrolls
// digits. The units chosen become the class settings new converters start from.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kx/kxapp.h"
#include "kx/kxfiler.h"
#include "kx/kxmath.h"
#include "kx/kxoops.h"
#include "kx/kxslctblids.h"
#include "kx/kxsys.h"

namespace {
constexpr int32_t unitcvTextSize = 255;    // caller buffers; texts hold at most 254 characters
constexpr int32_t unitcvFormatSize = 256;
constexpr int32_t unitcvMaxDecimals = 30;  // wider precisions only pad the text
constexpr double unitcvDegree = 0.01745329252;

struct UnitcvUnit {
    const char* name;
    double factor;
};
constexpr UnitcvUnit unitcvDistance[] = {{"m", 1},          {"mm", 0.001},     {"cm", 0.01},
                                         {"km", 1000},      {"inches", 0.0254}, {"feet", 0.3048},
                                         {"yards", 0.9144}, {"miles", 1609.344}};
constexpr UnitcvUnit unitcvArea[] = {{"square mm", 1e-6},          {"square cm", 1e-4},
                                     {"square meters", 1},         {"ares", 100},
                                     {"hectares", 1e4},            {"square km", 1e6},
                                     {"square inches", 0.00064516}, {"square feet", 0.09290304},
                                     {"square yards", 0.83612736}, {"US acres", 4046.8564224},
                                     {"square miles", 2590000}};
constexpr UnitcvUnit unitcvVolume[] = {{"milliliters", 1e-6},     {"centiliters", 1e-5},
                                       {"deciliters", 1e-4},      {"liters", 0.001},
                                       {"decaliters", 0.01},      {"hectoliters", 0.1},
                                       {"cubic meters", 1},       {"cubic inches", 1.6387064e-5},
                                       {"cubic feet", 0.028317},  {"cubic yards", 0.7646},
                                       {"US fl oz", 2.957353e-5}, {"US liquid gallons", 0.003785412}};
constexpr UnitcvUnit unitcvAngle[] = {{"degrees", unitcvDegree}, {"radians", 1}};
constexpr UnitcvUnit unitcvProportion[] = {{"per mills", 0.001}, {"%", 0.01}, {"", 1}};
constexpr UnitcvUnit unitcvPower[] = {{"watts", 1}};

struct UnitcvTable {
    const UnitcvUnit* units;
    int32_t count;
};

struct KxUnitConversionData {
    int32_t DistanceUnit;
    int32_t AreaUnit;
    int32_t VolumeUnit;
    int32_t AngleUnit;
    int32_t PowerUnit;
    int32_t VectorUnit;
    int32_t TimeUnit;
    int32_t ProportionUnit;
    void* LanguageObject;
    uint32_t CommandLanguage;
    int32_t Space;
    int32_t Decimals;
    char VectorFormat[unitcvFormatSize];
    char FloatFormat[unitcvFormatSize];
    char RGBFormat[unitcvFormatSize];
    char RGBAFormat[unitcvFormatSize];
    int32_t FirstFrameIndex;
    uint32_t Flags; // bit 0 selected, bit 1 separate vector fields
    void* Manager;
};

// Class settings: what new converters start from, kept in the registry.
struct UnitcvSettings {
    int32_t distance = 0, area = 2, volume = 3, angle = 0, power = 0, vector = 0, time = 0, decimals = 3,
            language = 0, firstFrame = 0, separate = 0, space = 0, proportion = 0;
};
UnitcvSettings unitcvClassSettings;

KxClassSetting unitcvSettingTable[] = {
    {"DistanceUnit", KxUNITCONVCA_DistanceUnit, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"AreaUnit", KxUNITCONVCA_AreaUnit, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"VolumeUnit", KxUNITCONVCA_VolumeUnit, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"AngleUnit", KxUNITCONVCA_AngleUnit, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"PowerUnit", KxUNITCONVCA_PowerUnit, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"VectorUnit", KxUNITCONVCA_VectorUnit, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"TimeUnit", KxUNITCONVCA_TimeUnit, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"Decimals", KxUNITCONVCA_Decimals, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"CommandLanguage", KxUNITCONVCA_CommandLanguage, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"FirstFrameIndex", KxUNITCONVCA_FirstFrameIndex, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"SeparateVectorFields", KxUNITCONVCA_SeparateVectorFields, KxTID_BOOL, 0, 0, 0, 0, 0, 0},
    {"Space", KxUNITCONVCA_Space, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {"ProportionUnit", KxUNITCONVCA_ProportionUnit, KxTID_INT, 0, 0, 0, 0, 0, 0},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

KxStringEntry unitcvTexts[] = {{"ClassName", const_cast<char*>("Unit Converter"), 0}};
KxClass* unitcvClass = nullptr;

KxUnitConversionData* unitcvDataOf(void* obj) {
    return static_cast<KxUnitConversionData*>(KxInstData(unitcvClass, obj));
}

// One row per instance attribute: its class setting and fields.
struct UnitcvAttr {
    uint32_t tag;
    uint32_t classTag;
    int32_t UnitcvSettings::*setting;
};
constexpr UnitcvAttr unitcvAttrs[] = {
    {KxUNITCONVA_DistanceUnit, KxUNITCONVCA_DistanceUnit, &UnitcvSettings::distance},
    {KxUNITCONVA_AreaUnit, KxUNITCONVCA_AreaUnit, &UnitcvSettings::area},
    {KxUNITCONVA_VolumeUnit, KxUNITCONVCA_VolumeUnit, &UnitcvSettings::volume},
    {KxUNITCONVA_AngleUnit, KxUNITCONVCA_AngleUnit, &UnitcvSettings::angle},
    {KxUNITCONVA_PowerUnit, KxUNITCONVCA_PowerUnit, &UnitcvSettings::power},
    {KxUNITCONVA_VectorUnit, KxUNITCONVCA_VectorUnit, &UnitcvSettings::vector},
    {KxUNITCONVA_TimeUnit, KxUNITCONVCA_TimeUnit, &UnitcvSettings::time},
    {KxUNITCONVA_Decimals, KxUNITCONVCA_Decimals, &UnitcvSettings::decimals},
    {KxUNITCONVA_CommandLanguage, KxUNITCONVCA_CommandLanguage, &UnitcvSettings::language},
    {KxUNITCONVA_FirstFrameIndex, KxUNITCONVCA_FirstFrameIndex, &UnitcvSettings::firstFrame},
    {KxUNITCONVA_SeparateVectorFields, KxUNITCONVCA_SeparateVectorFields, &UnitcvSettings::separate},
    {KxUNITCONVA_Space, KxUNITCONVCA_Space, &UnitcvSettings::space},
    {KxUNITCONVA_ProportionUnit, KxUNITCONVCA_ProportionUnit, &UnitcvSettings::proportion},
};

const UnitcvAttr* unitcvAttrOf(uint32_t tag, bool classTag) {
    for (const UnitcvAttr& a : unitcvAttrs)
        if ((classTag ? a.classTag : a.tag) == tag) return &a;
    return nullptr;
}

int32_t* unitcvField(KxUnitConversionData* d, uint32_t tag) {
    switch (tag) {
    case KxUNITCONVA_DistanceUnit: return &d->DistanceUnit;
    case KxUNITCONVA_AreaUnit: return &d->AreaUnit;
    case KxUNITCONVA_VolumeUnit: return &d->VolumeUnit;
    case KxUNITCONVA_AngleUnit: return &d->AngleUnit;
    case KxUNITCONVA_PowerUnit: return &d->PowerUnit;
    case KxUNITCONVA_VectorUnit: return &d->VectorUnit;
    case KxUNITCONVA_TimeUnit: return &d->TimeUnit;
    case KxUNITCONVA_ProportionUnit: return &d->ProportionUnit;
    case KxUNITCONVA_Space: return &d->Space;
    case KxUNITCONVA_Decimals: return &d->Decimals;
    case KxUNITCONVA_FirstFrameIndex: return &d->FirstFrameIndex;
    default: return nullptr;
    }
}

void unitcvBuildFormats(KxUnitConversionData* d) {
    int32_t n = d->Decimals < 0 ? 0 : d->Decimals > unitcvMaxDecimals ? unitcvMaxDecimals : d->Decimals;
    snprintf(d->VectorFormat, unitcvFormatSize, "%%.%df %%.%df %%.%df", n, n, n);
    snprintf(d->FloatFormat, unitcvFormatSize, "%%.%df", n);
    snprintf(d->RGBFormat, unitcvFormatSize, "%%.%df %%.%df %%.%df", n, n, n);
    snprintf(d->RGBAFormat, unitcvFormatSize, "%%.%df %%.%df %%.%df %%.%df", n, n, n, n);
}

UnitcvTable unitcvTableOf(int32_t kind) {
    switch (kind) {
    case KxUNIT_DISTANCE:
    case KxUNIT_VELOCITY: return {unitcvDistance, int32_t(std::size(unitcvDistance))};
    case KxUNIT_ANGLE: return {unitcvAngle, int32_t(std::size(unitcvAngle))};
    case KxUNIT_AREA: return {unitcvArea, int32_t(std::size(unitcvArea))};
    case KxUNIT_VOLUME: return {unitcvVolume, int32_t(std::size(unitcvVolume))};
    case KxUNIT_PROPORTION: return {unitcvProportion, int32_t(std::size(unitcvProportion))};
    case KxUNIT_POWER: return {unitcvPower, int32_t(std::size(unitcvPower))};
    default: return {nullptr, 0};
    }
}

int32_t unitcvCurrentUnit(const KxUnitConversionData* d, int32_t kind) {
    switch (kind) {
    case KxUNIT_DISTANCE:
    case KxUNIT_VELOCITY: return d->DistanceUnit;
    case KxUNIT_ANGLE: return d->AngleUnit;
    case KxUNIT_AREA: return d->AreaUnit;
    case KxUNIT_VOLUME: return d->VolumeUnit;
    case KxUNIT_PROPORTION: return d->ProportionUnit;
    case KxUNIT_POWER: return d->PowerUnit;
    default: return -1;
    }
}

// The unit of a kind at an index, null for kinds without units and for an index outside the table.
const UnitcvUnit* unitcvUnit(int32_t kind, int32_t index) {
    UnitcvTable t = unitcvTableOf(kind);
    return t.units && index >= 0 && index < t.count ? &t.units[index] : nullptr;
}

// Internal value of one unit; 1 where there is none (an index outside its table counts as none).
double unitcvFactor(int32_t kind, int32_t index) {
    const UnitcvUnit* u = unitcvUnit(kind, index);
    return u ? u->factor : 1.0;
}

int32_t unitcvToInt32(double v) {
    double t = std::trunc(v);
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) return INT32_MIN;
    return int32_t(t);
}

void unitcvPrint(char* buffer, const char* format, const double* v, int32_t count) {
    if (!buffer) return;
    switch (count) {
    case 1: snprintf(buffer, unitcvTextSize, format, v[0]); break;
    case 3: snprintf(buffer, unitcvTextSize, format, v[0], v[1], v[2]); break;
    default: snprintf(buffer, unitcvTextSize, format, v[0], v[1], v[2], v[3]); break;
    }
}

// Reads a typed text: through the command language when there is one, else as a decimal number.
double unitcvEval(KxUnitConversionData* d, const char* text) {
    double value = 0;
    if (!text || !*text) return 0;
    if (d->LanguageObject) {
        if (KxSendMsgA3(d->LanguageObject, KxPLM_EVAL, reinterpret_cast<intptr_t>(&value), 0,
                        const_cast<char*>(text)))
            return value;
        value = 0;
    }
    if (sscanf(text, "%lf", &value) != 1) value = 0;
    return value;
}

int64_t unitcvStringToFloat(KxUnitConversionData* d, int32_t kind, int32_t unit, const char* text, double* out) {
    if (!out) return 0;
    *out = unitcvEval(d, text) * unitcvFactor(kind, unit);
    return 1;
}

int64_t unitcvFloatToString(KxUnitConversionData* d, int32_t kind, int32_t unit, const double* v, char* buffer) {
    if (!v || !buffer) return 0;
    double shown = *v / unitcvFactor(kind, unit);
    unitcvPrint(buffer, d->FloatFormat, &shown, 1);
    return 1;
}

int64_t unitcvIntToString(int32_t kind, int32_t unit, int64_t value, char* buffer) {
    if (!buffer) return 0;
    snprintf(buffer, unitcvTextSize, "%d", unitcvToInt32(double(int32_t(value)) / unitcvFactor(kind, unit)));
    return 1;
}

int64_t unitcvStringToInt(KxUnitConversionData* d, int32_t kind, int32_t unit, const char* text, int32_t* out) {
    if (!out) return 0;
    *out = unitcvToInt32(unitcvEval(d, text) * unitcvFactor(kind, unit));
    return 1;
}

bool unitcvPolarKind(const KxUnitConversionData* d, int32_t kind) {
    return d->VectorUnit != 0 && (kind == KxUNIT_DISTANCE || kind == KxUNIT_VELOCITY || kind == KxUNIT_PLAINVECTOR);
}

int64_t unitcvStringToVector(KxUnitConversionData* d, int32_t kind, const char* text, KxVECTOR* out) {
    if (!out) return 0;
    double v[3] = {0, 0, 0};
    int32_t count = 0;
    if (!text || !*text) return 0;
    if (!d->LanguageObject) {
        count = sscanf(text, "%lf %lf %lf", &v[0], &v[1], &v[2]);
    } else {
        const char* p = text;
        for (int32_t i = 0; i < 3; i++) {
            while (*p == ' ')
                p++;
            const char* end = strchr(p, ' ');
            size_t len = end ? size_t(end - p) : strlen(p);
            if (!len) break;
            char word[unitcvTextSize + 1] = {};
            memcpy(word, p, len < size_t(unitcvTextSize) ? len : size_t(unitcvTextSize));
            v[i] = unitcvEval(d, word);
            count++;
            p += len;
        }
    }
    double df = unitcvFactor(KxUNIT_DISTANCE, d->DistanceUnit), af = unitcvFactor(KxUNIT_ANGLE, d->AngleUnit);
    const KxCOORDSYS identity{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    switch (kind) {
    case KxUNIT_DISTANCE:
    case KxUNIT_VELOCITY:
        if (d->VectorUnit)
            KxCsPFromPolar(out, v[1] * af, v[2] * af, v[0] * df, &identity);
        else if (d->Space == 1)
            *out = {v[0] * df, v[2] * df, -v[1] * df};
        else
            *out = {v[0] * df, v[1] * df, v[2] * df};
        break;
    case KxUNIT_ANGLE: *out = {v[0] * af, v[1] * af, v[2] * af}; break;
    case KxUNIT_PROPORTION:
    case KxUNIT_POWER: {
        double f = unitcvFactor(kind, unitcvCurrentUnit(d, kind));
        *out = {v[0] * f, v[1] * f, v[2] * f};
        break;
    }
    case KxUNIT_PLAINVECTOR:
        if (d->VectorUnit)
            KxCsPFromPolar(out, v[1] * af, v[2] * af, v[0], &identity);
        else
            *out = {v[0], v[1], v[2]};
        break;
    default: break; // number, area, volume: untouched
    }
    return count;
}

int64_t unitcvVectorToString(KxUnitConversionData* d, int32_t kind, const KxVECTOR* v, char* buffer) {
    if (!v || !buffer) return 0;
    double df = unitcvFactor(KxUNIT_DISTANCE, d->DistanceUnit), af = unitcvFactor(KxUNIT_ANGLE, d->AngleUnit);
    double shown[3] = {v->x, v->y, v->z};
    const KxCOORDSYS identity{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (unitcvPolarKind(d, kind)) {
        double heading = 0, pitch = 0, distance = 0;
        KxCsPToPolar(&heading, &pitch, &distance, v, &identity);
        shown[0] = kind == KxUNIT_PLAINVECTOR ? distance : distance / df;
        shown[1] = heading / af;
        shown[2] = pitch / af;
    } else if (kind == KxUNIT_DISTANCE || kind == KxUNIT_VELOCITY) {
        if (d->Space == 1) {
            shown[1] = -v->z;
            shown[2] = v->y;
        }
        for (double& s : shown)
            s /= df;
    } else if (kind == KxUNIT_ANGLE || kind == KxUNIT_PROPORTION || kind == KxUNIT_POWER) {
        double f = unitcvFactor(kind, unitcvCurrentUnit(d, kind));
        for (double& s : shown)
            s /= f;
    }
    unitcvPrint(buffer, d->VectorFormat, shown, 3);
    return 1;
}

int64_t unitcvUnitString(KxUnitConversionData* d, int32_t kind, int64_t size, char* buffer) {
    if (!buffer) return 0;
    int32_t n = size <= 0 ? 100 : size > INT32_MAX ? INT32_MAX : int32_t(size);
    buffer[0] = 0;
    const UnitcvUnit* u = unitcvUnit(kind, unitcvCurrentUnit(d, kind));
    if (!u) return 1;
    KxStrCpy(buffer, u->name, n);
    if (kind == KxUNIT_VELOCITY) KxStrCat(buffer, "/s", n);
    return 1;
}

// ---- time ----

int32_t unitcvFps(const KxFrameRate* rate) {
    return rate && rate->framesPerSecond >= 1 ? rate->framesPerSecond : 1;
}

void unitcvFramesToTime(int64_t total, int32_t fps, KxRealTime* t) {
    t->frames = int32_t(total % fps);
    t->seconds = int32_t((total / fps) % 60);
    t->minutes = int32_t((total / fps / 60) % 60);
    t->hours = int32_t(total / fps / 3600);
}

int64_t unitcvTimeToFrames(KxRealTime* t, int32_t fps) {
    if (t->minutes > 59) t->minutes = 59;
    if (t->seconds > 59) t->seconds = 59;
    if (t->frames > fps - 1) t->frames = fps - 1;
    return ((int64_t(t->hours) * 60 + t->minutes) * 60 + t->seconds) * fps + t->frames;
}

int32_t unitcvSecondsToFrames(double seconds, const KxFrameRate* rate) {
    int32_t fps = unitcvFps(rate);
    double s = rate && rate->fieldRendering ? 2 : 1;
    if (rate && rate->motionBlur && rate->motionSamples > 1) s *= rate->motionSamples;
    return unitcvToInt32(std::floor(seconds * fps + 1.0 / (2 * s)));
}

int64_t unitcvTime(uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* rate = reinterpret_cast<const KxFrameRate*>(p2);
    int32_t fps = unitcvFps(rate);
    if (!args) return 0;
    switch (method) {
    case KxUNITCONVM_FRAMESTOREALTIME: unitcvFramesToTime(int32_t(p1), fps, static_cast<KxRealTime*>(args)); return 1;
    case KxUNITCONVM_REALTIMETOFRAMES:
        if (!p1) return 0;
        *static_cast<int32_t*>(args) = unitcvToInt32(double(unitcvTimeToFrames(reinterpret_cast<KxRealTime*>(p1), fps)));
        return 1;
    case KxUNITCONVM_SECONDSTOREALTIME:
        if (!p1) return 0;
        unitcvFramesToTime(unitcvSecondsToFrames(*reinterpret_cast<const double*>(p1), rate), fps,
                           static_cast<KxRealTime*>(args));
        return 1;
    case KxUNITCONVM_REALTIMETOSECONDS:
        if (!p1) return 0;
        *static_cast<double*>(args) = double(unitcvTimeToFrames(reinterpret_cast<KxRealTime*>(p1), fps)) / fps;
        return 1;
    case KxUNITCONVM_FRAMESTOSECONDS: *static_cast<double*>(args) = double(int32_t(p1)) / fps; return 1;
    case KxUNITCONVM_SECONDSTOFRAMES:
        if (!p1) return 0;
        *static_cast<int32_t*>(args) = unitcvSecondsToFrames(*reinterpret_cast<const double*>(p1), rate);
        return 1;
    default: return 0;
    }
}

// ---- scrolling digits ----

int64_t unitcvScrollValue(int64_t position, int64_t direction, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    const char* text = reinterpret_cast<const char*>(KxTagVal(tags, KxUNITCONVA_String, 0));
    auto* out = reinterpret_cast<double*>(KxTagVal(tags, KxUNITCONVA_Float, 0));
    if (!text || !out) return 0;
    auto length = int32_t(strnlen(text, unitcvTextSize));
    const char* sep = strchr(text, '.');
    if (!sep) sep = strchr(text, ',');
    double v = 0;
    if (sscanf(text, "%lf", &v) != 1) v = 0;
    auto pos = int32_t(position), dir = int32_t(direction);
    if (!sep || sep - text >= length) {
        *out = KxScrollNumber(unitcvToInt32(v), length, pos, dir);
        return 0;
    }
    auto s = int32_t(sep - text);
    double whole = 0;
    double fraction = std::modf(v, &whole);
    if (pos > s) {
        int32_t digits = 0;
        int64_t f = 0;
        for (const char* c = sep + 1; *c >= '0' && *c <= '9' && digits < 9; c++, digits++)
            f = f * 10 + (*c - '0');
        int32_t i = unitcvToInt32(whole);
        int32_t k = KxScrollNumber(int32_t(f), length - s - 1, pos - s - 1, v < 0 ? -dir : dir);
        double step = std::pow(10.0, double(digits));
        *out = v < 0 ? i - k / step : i + k / step;
    } else {
        *out = fraction + KxScrollNumber(unitcvToInt32(whole), s, pos, dir);
    }
    return 1;
}

int64_t unitcvScrollVector(void* obj, int64_t position, int64_t direction, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    const char* text = reinterpret_cast<const char*>(KxTagVal(tags, KxUNITCONVA_String, 0));
    auto* out = reinterpret_cast<double*>(KxTagVal(tags, KxUNITCONVA_Float, 0));
    if (!text || !out || position < 0) return 0;
    char copy[unitcvTextSize + 1] = {};
    KxStrCpy(copy, text, unitcvTextSize + 1);
    int32_t starts[4] = {0, 0, 0, 0}, count = 1;
    for (int32_t i = 0; copy[i] && count < 4; i++)
        if (copy[i] == ' ') starts[count++] = i + 1;
    for (int32_t f = 0; f < count; f++) {
        bool last = f + 1 == count;
        if (starts[f] > position || (!last && starts[f + 1] <= position)) continue;
        char field[unitcvTextSize + 1] = {};
        int32_t end = last ? int32_t(strlen(copy)) : starts[f + 1] - 1;
        memcpy(field, copy + starts[f], size_t(end - starts[f]));
        KxSendMsg3(obj, KxUNITCONVM_SCROLLVALUE, position - starts[f], direction, KxUNITCONVA_String, field,
                   KxUNITCONVA_Float, &out[f], KxTAG_END);
        return 1;
    }
    return 0;
}

// ---- attributes ----

void unitcvSetLanguage(KxUnitConversionData* d, uint32_t clid) {
    if (clid != d->CommandLanguage || !clid) {
        if (d->LanguageObject) KxObjectDelete(d->LanguageObject);
        d->LanguageObject = nullptr;
    }
    d->CommandLanguage = clid;
    // A language that cannot be made leaves typed texts to the number reader.
    if (clid && !d->LanguageObject && KxClassFind(clid)) d->LanguageObject = KxObjectCreate(clid, KxTAG_END);
}

// Applies one own attribute; false for another class's tag.
bool unitcvApply(void* obj, KxUnitConversionData* d, const KxTagItem* item, bool creating) {
    if (item->tag == KxSLCTBLA_Manager) {
        d->Manager = reinterpret_cast<void*>(item->value);
        return true;
    }
    const UnitcvAttr* a = unitcvAttrOf(item->tag, false);
    if (!a) return false;
    auto v = int32_t(item->value);
    if (item->tag == KxUNITCONVA_CommandLanguage) {
        if (!creating) unitcvSetLanguage(d, uint32_t(v));
        else d->CommandLanguage = uint32_t(v);
    } else if (item->tag == KxUNITCONVA_SeparateVectorFields) {
        if (v)
            d->Flags |= 2u;
        else
            d->Flags &= ~2u;
    } else if (int32_t* field = unitcvField(d, item->tag)) {
        *field = v;
        if (item->tag == KxUNITCONVA_Decimals) unitcvBuildFormats(d);
    }
    if (!creating || item->tag == KxUNITCONVA_Space) unitcvClassSettings.*(a->setting) = v;
    if (!creating) {
        KxTagItem list[] = {{item->tag, 0, item->value}, {KxTAG_END, 0, 0}};
        KxSendMsgA3(obj, KxMM_CHANGED, 0, 0, list);
    }
    return true;
}

int64_t unitcvCreate(KxClass* cl, void* obj, int64_t p1, int64_t p2, KxMsgArgs args) {
    void* created = reinterpret_cast<void*>(KxInheritA3(cl, obj, KxRM_CREATE, p1, p2, args));
    if (!created) return 0;
    KxUnitConversionData* d = unitcvDataOf(created);
    const UnitcvSettings& s = unitcvClassSettings;
    d->DistanceUnit = s.distance;
    d->AreaUnit = s.area;
    d->VolumeUnit = s.volume;
    d->AngleUnit = s.angle;
    d->PowerUnit = s.power;
    d->VectorUnit = s.vector;
    d->TimeUnit = s.time;
    d->ProportionUnit = s.proportion;
    d->Space = s.space;
    d->Decimals = s.decimals;
    d->FirstFrameIndex = s.firstFrame;
    d->Flags = s.separate ? 2u : 0u;
    unitcvBuildFormats(d);
    if (s.language && KxClassFind(uint32_t(s.language))) d->CommandLanguage = uint32_t(s.language);
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr)
        unitcvApply(created, d, item, true);
    if (d->CommandLanguage && !d->LanguageObject && KxClassFind(d->CommandLanguage))
        d->LanguageObject = KxObjectCreate(d->CommandLanguage, KxTAG_END);
    return reinterpret_cast<intptr_t>(created);
}

int64_t unitcvSetGet(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    KxUnitConversionData* d = unitcvDataOf(obj);
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        if (method == KxRM_SET) {
            if (!unitcvApply(obj, d, item, false) && KxInheritTag(cl, obj, method, item))
                result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        void* out = reinterpret_cast<void*>(item->value);
        if (item->tag == KxSLCTBLA_Manager) {
            *static_cast<void**>(out) = d->Manager;
        } else if (item->tag == KxUNITCONVA_CommandLanguage) {
            *static_cast<int32_t*>(out) = int32_t(d->CommandLanguage);
        } else if (item->tag == KxUNITCONVA_SeparateVectorFields) {
            *static_cast<int32_t*>(out) = (d->Flags & 2u) ? 1 : 0;
        } else if (int32_t* field = unitcvField(d, item->tag)) {
            *static_cast<int32_t*>(out) = *field;
        } else if (KxInheritTag(cl, obj, method, item)) {
            result = reinterpret_cast<intptr_t>(item);
        }
    }
    return result;
}

int64_t unitcvClassAttrs(KxClass* cl, void* obj, uint32_t method, KxMsgArgs args) {
    int64_t result = 0;
    auto* cursor = static_cast<KxTagItem*>(args);
    while (KxTagItem* item = cursor ? KxTagNext(&cursor) : nullptr) {
        const UnitcvAttr* a = unitcvAttrOf(item->tag, true);
        if (!a) {
            KxTagItem single[] = {*item, {KxTAG_END, 0, 0}};
            if (KxInheritA3(cl, obj, method, 0, 0, single)) result = reinterpret_cast<intptr_t>(item);
            continue;
        }
        if (method == KxRM_SETCLATTR)
            unitcvClassSettings.*(a->setting) = int32_t(item->value);
        else if (item->value)
            *reinterpret_cast<int32_t*>(item->value) = unitcvClassSettings.*(a->setting);
    }
    return result;
}

int64_t unitcvFixed(KxUnitConversionData* d, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    auto* tags = static_cast<KxTagItem*>(args);
    auto kind = int32_t(p1);
    auto unit = int32_t(KxTagVal(tags, KxUNITCONVA_Unit, 0));
    switch (method) {
    case KxUNITCONVM_FLOATTOSTRINGFIXEDUNIT:
        return unitcvFloatToString(d, kind, unit, reinterpret_cast<const double*>(p2),
                                   reinterpret_cast<char*>(KxTagVal(tags, KxUNITCONVA_String, 0)));
    case KxUNITCONVM_STRINGTOFLOATFIXEDUNIT:
        return unitcvStringToFloat(d, kind, unit, reinterpret_cast<const char*>(p2),
                                   reinterpret_cast<double*>(KxTagVal(tags, KxUNITCONVA_Float, 0)));
    case KxUNITCONVM_INTTOSTRINGFIXEDUNIT:
        return unitcvIntToString(kind, unit, p2, reinterpret_cast<char*>(KxTagVal(tags, KxUNITCONVA_String, 0)));
    default:
        return unitcvStringToInt(d, kind, unit, reinterpret_cast<const char*>(p2),
                                 reinterpret_cast<int32_t*>(KxTagVal(tags, KxUNITCONVA_Int, 0)));
    }
}

void unitcvSwapSpace(const KxUnitConversionData* d, KxVECTOR* v, bool toAbs) {
    if (!v || d->Space != 1) return;
    double y = v->y, z = v->z;
    v->y = toAbs ? z : -z;
    v->z = toAbs ? -y : y;
}

int64_t unitcvMessage(void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    KxUnitConversionData* d = unitcvDataOf(obj);
    auto kind = int32_t(p1);
    switch (method) {
    case KxUNITCONVM_STRINGTOVECTOR:
        return unitcvStringToVector(d, kind, reinterpret_cast<const char*>(p2), static_cast<KxVECTOR*>(args));
    case KxUNITCONVM_STRINGTOFLOAT:
        return unitcvStringToFloat(d, kind, unitcvCurrentUnit(d, kind), reinterpret_cast<const char*>(p2),
                                   static_cast<double*>(args));
    case KxUNITCONVM_VECTORTOSTRING:
        return unitcvVectorToString(d, kind, reinterpret_cast<const KxVECTOR*>(p2), static_cast<char*>(args));
    case KxUNITCONVM_FLOATTOSTRING:
        return unitcvFloatToString(d, kind, unitcvCurrentUnit(d, kind), reinterpret_cast<const double*>(p2),
                                   static_cast<char*>(args));
    case KxUNITCONVM_INTTOSTRING:
        return unitcvIntToString(kind, unitcvCurrentUnit(d, kind), p2, static_cast<char*>(args));
    case KxUNITCONVM_STRINGTOINT:
        return unitcvStringToInt(d, kind, unitcvCurrentUnit(d, kind), reinterpret_cast<const char*>(p2),
                                 static_cast<int32_t*>(args));
    case KxUNITCONVM_FLOATTOSTRINGFIXEDUNIT:
    case KxUNITCONVM_STRINGTOFLOATFIXEDUNIT:
    case KxUNITCONVM_INTTOSTRINGFIXEDUNIT:
    case KxUNITCONVM_STRINGTOINTFIXEDUNIT: return unitcvFixed(d, method, p1, p2, args);
    case KxUNITCONVM_RADIANSTODEGREES:
    case KxUNITCONVM_DEGREESTORADIANS: {
        if (!p1 || !args) return 0;
        double v = *reinterpret_cast<const double*>(p1);
        *static_cast<double*>(args) = method == KxUNITCONVM_RADIANSTODEGREES ? v / unitcvDegree : v * unitcvDegree;
        return 1;
    }
    case KxUNITCONVM_RGBCOLORTOSTRING:
    case KxUNITCONVM_RGBACOLORTOSTRING: {
        if (!p2 || !args) return 0;
        bool rgba = method == KxUNITCONVM_RGBACOLORTOSTRING;
        unitcvPrint(static_cast<char*>(args), rgba ? d->RGBAFormat : d->RGBFormat, reinterpret_cast<const double*>(p2),
                    rgba ? 4 : 3);
        return 1;
    }
    case KxUNITCONVM_CURRENTTOABSSPACE: unitcvSwapSpace(d, static_cast<KxVECTOR*>(args), true); return 1;
    case KxUNITCONVM_ABSTOCURRENTSPACE: unitcvSwapSpace(d, static_cast<KxVECTOR*>(args), false); return 1;
    case KxUNITCONVM_UNITSTRING: return unitcvUnitString(d, kind, p2, static_cast<char*>(args));
    case KxUNITCONVM_SCROLLVALUE: return unitcvScrollValue(p1, p2, args);
    case KxUNITCONVM_SCROLLVECTOR: return unitcvScrollVector(obj, p1, p2, args);
    default: return unitcvTime(method, p1, p2, args);
    }
}

int64_t unitcvDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    switch (method) {
    case KxRM_CREATE: return unitcvCreate(cl, obj, p1, p2, args);
    case KxRM_SETCLATTR:
    case KxRM_GETCLATTR: return unitcvClassAttrs(cl, obj, method, args);
    case KxRCM_CLASSFREE:
        if (obj == cl) {
            KxAppCloseLocale(nullptr, unitcvTexts, 1);
            unitcvClass = nullptr;
            unitcvClassSettings = UnitcvSettings();
        }
        return KxInheritA3(cl, obj, method, p1, p2, args);
    default: break;
    }
    if (obj == cl) return KxInheritA3(cl, obj, method, p1, p2, args);
    if (method >= KxUNITCONVM_STRINGTOVECTOR && method <= KxUNITCONVM_SCROLLVECTOR)
        return unitcvMessage(obj, method, p1, p2, args);
    switch (method) {
    case KxRM_DELETE: {
        KxUnitConversionData* d = unitcvDataOf(obj);
        if (d->LanguageObject) KxObjectDelete(d->LanguageObject);
        d->LanguageObject = nullptr;
        return KxInheritA3(cl, obj, method, p1, p2, args);
    }
    case KxRM_SET:
    case KxRM_GET: return unitcvSetGet(cl, obj, method, args);
    case KxSLCTBLM_SELECT:
        if (args)
            unitcvDataOf(obj)->Flags |= 1u;
        else
            unitcvDataOf(obj)->Flags &= ~1u;
        return 1;
    case KxSLCTBLM_ISSELECTED: return unitcvDataOf(obj)->Flags & 1u;
    default: return KxInheritA3(cl, obj, method, p1, p2, args);
    }
}
} // namespace

KX_API int32_t KxRegisterUnitConversionClass(KxApp* app) {
    if (unitcvClass && KxClassFind(KxCLID_UNITCONVERSION) == unitcvClass) return 1;
    if (!KxRegisterModelClass(app)) return 0;
    KxStringEntry* texts = KxAppOpenLocale(app, "kxcode", "kxunitcv", unitcvTexts, 1);
    const char* display = texts && texts[0].text ? texts[0].text : unitcvTexts[0].key;
    unitcvClassSettings = UnitcvSettings();
    KxClass* cl = KxClassCreate(KxCLID_MODEL, KxCLID_UNITCONVERSION, unitcvDispatcher,
                                int32_t(sizeof(KxUnitConversionData)), KxRCA_Name, "kxunitcv", KxRCA_Vendor, "Quendrel",
                                KxRCA_Catalog, "kxcode", KxRCA_DisplayName, display, KxRCA_Settings, unitcvSettingTable,
                                KxRCA_Generation, 1, KxTAG_END);
    if (!cl || cl->hdr.dispatcher != unitcvDispatcher) {
        KxAppCloseLocale(app, unitcvTexts, 1);
        return 0;
    }
    unitcvClass = cl;
    return 1;
}
