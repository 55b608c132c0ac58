// Colour conversions between red-green-blue and hue-saturation-lightness; colours in files.
#include "kx/kxcolor.h"
#include "kx/kxoops.h"

namespace {

constexpr double kTurn = 6.2831853072;      // hue 1
constexpr double kThird = 2.0943951024;     // hue 1/3
constexpr double kTwoThirds = 4.1887902048; // hue 2/3
constexpr double kSixth = 1.0471975512;     // hue 1/6
constexpr double kHalf = 3.1415926536;      // hue 1/2
constexpr double kFiveSixths = 5.235987756; // hue 5/6

int32_t ReadDoubles(double* const* values, int count, void* file) {
    for (int i = 0; i < count; i++)
        if (!KxSendMsgA3(file, KxFM_READFLOAT, 0, 0, values[i])) return 0;
    return 1;
}

int32_t WriteDoubles(const double* const* values, int count, void* file) {
    for (int i = 0; i < count; i++)
        if (!KxSendMsgA3(file, KxFM_WRITEFLOAT, 0, 0, const_cast<double*>(values[i]))) return 0;
    return 1;
}

} // namespace

// ---- conversions ----

KX_API void KxHslToRgb(double* rgb, const double* hsl) {
    double a = hsl[0] * kTurn;
    double r, g, b;
    if (a >= 0.0 && a < kThird) {
        r = 2.0 * (kThird - a) / kThird;
        g = 2.0 * a / kThird;
        b = 0.0;
    } else if (a >= kThird && a < kTwoThirds) {
        r = 0.0;
        g = 2.0 * (kTwoThirds - a) / kThird;
        b = 2.0 * (a - kThird) / kThird;
    } else { // also a negative hue
        r = 2.0 * (a - kTwoThirds) / kThird;
        g = 0.0;
        b = 2.0 * (kTurn - a) / kThird;
    }
    // Only an upper clamp: a hue outside 0 .. 1 may give negative channels.
    double c[3] = {r > 1.0 ? 1.0 : r, g > 1.0 ? 1.0 : g, b > 1.0 ? 1.0 : b};
    double sat = hsl[1], light = hsl[2];
    for (int i = 0; i < 3; i++)
        rgb[i] = (1.0 - sat + sat * c[i]) * light;
}

KX_API int32_t KxRgbToHsl(double* hsl, const double* rgb) {
    double light = rgb[0];
    if (rgb[1] > light) light = rgb[1];
    if (rgb[2] > light) light = rgb[2];
    hsl[2] = light;
    if (light <= 1e-6) { // black
        hsl[0] = 0.0;
        hsl[1] = 1.0;
        return 0;
    }
    double r = rgb[0] / light, g = rgb[1] / light, b = rgb[2] / light;
    double f = r;
    if (g < f) f = g;
    if (b < f) f = b;
    double sat = 1.0 - f;
    hsl[1] = sat;
    if (f >= 0.999999) { // grey
        hsl[0] = 0.0;
        return 0;
    }
    double R = (r - f) / sat, G = (g - f) / sat, B = (b - f) / sat;
    double m = G < R ? G : R;
    double hue;
    if (B < m) // blue least: red to green
        hue = G > R ? ((1.0 - R) * kSixth + kSixth) / kTurn : (kSixth - (1.0 - G) * kSixth) / kTurn;
    else if (!(R > G)) // red least: green to blue
        hue = B > G ? ((1.0 - G) * kSixth + kHalf) / kTurn : (kHalf - (1.0 - B) * kSixth) / kTurn;
    else // green least: blue to red
        hue = R > B ? ((1.0 - B) * kSixth + kFiveSixths) / kTurn : (kFiveSixths - (1.0 - R) * kSixth) / kTurn;
    hsl[0] = hue;
    return 1;
}

// ---- colours in files ----

KX_API int32_t KxColor3Read(KxFLOATCOLOR3* color, void* file) {
    double* c[] = {&color->r, &color->g, &color->b};
    return ReadDoubles(c, 3, file);
}

KX_API int32_t KxColor3Write(const KxFLOATCOLOR3* color, void* file) {
    const double* c[] = {&color->r, &color->g, &color->b};
    return WriteDoubles(c, 3, file);
}

KX_API int32_t KxColorRead(KxFLOATCOLOR* color, void* file) {
    double* c[] = {&color->r, &color->g, &color->b, &color->a};
    return ReadDoubles(c, 4, file);
}

KX_API int32_t KxColorWrite(const KxFLOATCOLOR* color, void* file) {
    const double* c[] = {&color->r, &color->g, &color->b, &color->a};
    return WriteDoubles(c, 4, file);
}
