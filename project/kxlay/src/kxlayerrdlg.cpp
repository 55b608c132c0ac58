// The project's error box: without a window system it goes to the application's error handler and
// never waits for an answer, so batch runs go on.
#include "kx/kxapp.h"
#include "kxlayint.h"

namespace {
constexpr uint32_t errdlgGadgetClass = 21;   // KxCLID_GADGET: its text 6 titles error boxes
constexpr int32_t errdlgKernelErrorText = 7; // the kernel's "Error"
} // namespace

KX_API const char* KxErrorDialogTitle(void) {
    if (KxClassFind(errdlgGadgetClass))
        if (auto* t = reinterpret_cast<const char*>(
                KxSendClassMsgA3(errdlgGadgetClass, KxRCM_GETSTR, 0, 0, KxArgWord(6))))
            return t;
    const char* t = KxAppStr(errdlgKernelErrorText);
    return t ? t : "Error";
}

KX_API int32_t KxErrorDialog(const char* title, const char* text) {
    KxErrPos("kxlayer", __LINE__);
    Kx_Error("%s: %s", title ? title : KxErrorDialogTitle(), text ? text : "");
    return 1;
}
