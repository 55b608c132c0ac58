// The kxcode library's module handle and built-in pictures: one placeholder picture of the class
// icon size for every icon name of the library.
#include "kxcodeicons.h"

#include <cstdint>
#include <dlfcn.h>
#include <mutex>

#include "kx/kxapp.h"

namespace {
constexpr int32_t codeIconSide = 16;

// A framed square: dark frame, light inside, blue, green, red, alpha per pixel.
struct CodePicture {
    uint8_t pixels[codeIconSide * codeIconSide * 4];
    CodePicture() {
        for (int32_t y = 0; y < codeIconSide; y++)
            for (int32_t x = 0; x < codeIconSide; x++) {
                uint8_t* p = pixels + 4 * (y * codeIconSide + x);
                bool frame = x == 0 || y == 0 || x == codeIconSide - 1 || y == codeIconSide - 1;
                p[0] = frame ? 0x40 : 0xE0;
                p[1] = frame ? 0x40 : 0xD0;
                p[2] = frame ? 0x40 : 0xC0;
                p[3] = 0xFF;
            }
    }
};
const CodePicture codePicture;

#define KX_CODE_ICON(name)                                                                                   \
    { name, codeIconSide, codeIconSide, codePicture.pixels }
const KxIconResource codeIcons[] = {
    KX_CODE_ICON("kxcode/broken"),   KX_CODE_ICON("kxcode/clchoreography"), KX_CODE_ICON("kxcode/clenvelo"),
    KX_CODE_ICON("kxcode/clcombef"), KX_CODE_ICON("kxcode/cldofmd"), KX_CODE_ICON("kxcode/clmatefm"),
    KX_CODE_ICON("kxcode/clfilren"), KX_CODE_ICON("kxcode/clgrid"),         KX_CODE_ICON("kxcode/climflmd"),
    KX_CODE_ICON("kxcode/cllensf"),  KX_CODE_ICON("kxcode/cllvlmat"),
    KX_CODE_ICON("kxcode/clmat"),    KX_CODE_ICON("kxcode/clmatbas"),       KX_CODE_ICON("kxcode/clmatprp"),
    KX_CODE_ICON("kxcode/clmpcall"), KX_CODE_ICON("kxcode/clmpcnst"),       KX_CODE_ICON("kxcode/clmpcomm"),
    KX_CODE_ICON("kxcode/clmpcopy"), KX_CODE_ICON("kxcode/clmpder"),        KX_CODE_ICON("kxcode/clmpelse"),
    KX_CODE_ICON("kxcode/clmpif"),   KX_CODE_ICON("kxcode/clmpleve"),       KX_CODE_ICON("kxcode/clmpoper"),
    KX_CODE_ICON("kxcode/clmpphas"), KX_CODE_ICON("kxcode/clmppl"),         KX_CODE_ICON("kxcode/clmpproc"),
    KX_CODE_ICON("kxcode/clmpvar"),  KX_CODE_ICON("kxcode/clpartem"),
    KX_CODE_ICON("kxcode/clrspec"),        KX_CODE_ICON("kxcode/cluimage"),
    KX_CODE_ICON("kxcode/error"),    KX_CODE_ICON("kxcode/info"),           KX_CODE_ICON("kxcode/offline"),
    KX_CODE_ICON("kxcode/online"),   KX_CODE_ICON("kxcode/ttlevel"),        KX_CODE_ICON("kxcode/warning"),
};
#undef KX_CODE_ICON

void* codeModuleBase = nullptr;
std::once_flag codeModuleOnce;
} // namespace

void** kxCodeModule() {
    std::call_once(codeModuleOnce, [] {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&kxCodeModule), &info) || !info.dli_fbase) return;
        codeModuleBase = info.dli_fbase;
        KxIconAddResources(codeModuleBase, codeIcons, int32_t(sizeof codeIcons / sizeof codeIcons[0]));
    });
    return &codeModuleBase;
}
