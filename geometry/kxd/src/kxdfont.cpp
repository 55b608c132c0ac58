// Stroke font: polylines for the printable ASCII characters, walked stroke by stroke.
#include "kxdint.h"

namespace {

// One entry per character from ' ' to '~': strokes separated by blanks, each stroke a run of
// digit pairs (grid x 0..6, grid y 0..9, baseline at y 2, capitals up to y 9).
const char* const kGlyphs[95] = {
    "",                                 // ' '
    "3935 3332",                        // !
    "2937 4947",                        // "
    "2822 4842 0666 0464",              // #
    "685919080716566563521203 3931",    // $
    "0269 0809191808 5253636252",       // %
    "621718293948470403123265",         // &
    "3937",                             // '
    "49272442",                         // (
    "29474422",                         // )
    "3438 1557 1755",                   // *
    "3337 1555",                        // +
    "333221",                           // ,
    "1555",                             // -
    "3332",                             // .
    "0269",                             // /
    "221318294958534222",               // 0
    "173932 1252",                      // 1
    "08195968660262",                   // 2
    "08195968675626 566563521203",      // 3
    "52590464",                         // 4
    "690906566563521203",               // 5
    "685919080312526365561605",         // 6
    "096922",                           // 7
    "16070819596867561605031252636556", // 8
    "675616070819596863521203",         // 9
    "3736 3332",                        // :
    "3736 333221",                      // ;
    "581552",                           // <
    "1454 1656",                        // =
    "185512",                           // >
    "08195968673534 3332",              // ?
    "545636252433536468591908031252",   // @
    "023962 1555",                      // A
    "02094958574606 4665635202",        // B
    "6859190803125263",                 // C
    "02094967644202",                   // D
    "69090262 0646",                    // E
    "690902 0646",                      // F
    "68591908031252636535",             // G
    "0209 6962 0666",                   // H
    "1959 3932 1252",                   // I
    "696352120304",                     // J
    "0209 6904 2662",                   // K
    "090262",                           // L
    "0209356962",                       // M
    "02096269",                         // N
    "120308195968635212",               // O
    "02095968675606",                   // P
    "120308195968635212 4462",          // Q
    "02095968675606 3662",              // R
    "685919080716566563521203",         // S
    "0969 3932",                        // T
    "090312526369",                     // U
    "093269",                           // V
    "0912365269",                       // W
    "0962 0269",                        // X
    "0936 6936 3632",                   // Y
    "09696202",                         // Z
    "49292242",                         // [
    "0962",                             // backslash
    "29494422",                         // ]
    "173957",                           // ^
    "0161",                             // _
    "2938",                             // `
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr, // a-i: capitals
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr, // j-r
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,          // s-z
    "49383625343342", // {
    "3931",           // |
    "29383645343322", // }
    "16274556",       // ~
};

constexpr int kMaxStroke = 32;

const char* Glyph(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c < 32 || c > 126) return "";
    return kGlyphs[c - 32];
}

} // namespace

KX_API int32_t KxEnumStringCurves(const char* string, KxStrokeCallback callback, void* context) {
    if (!string || !callback) KXD_FAIL(0, "KxEnumStringCurves: missing string or callback");
    double pts[kMaxStroke * 2];
    for (int64_t index = 0; string[index]; index++) {
        const char* g = Glyph(static_cast<unsigned char>(string[index]));
        while (*g) {
            int n = 0;
            while (g[0] >= '0' && g[0] <= '9' && g[1] >= '0' && g[1] <= '9' && n < kMaxStroke) {
                pts[2 * n] = 0.2 + 0.1 * (g[0] - '0');
                pts[2 * n + 1] = (g[1] - '0' - 2) / 7.0;
                n++;
                g += 2;
            }
            if (n > 0 && !callback(pts, n, double(index), context)) return 0;
            while (*g == ' ')
                g++;
            if (n == 0 && *g) g++; // skip a stray character
        }
    }
    return 1;
}
