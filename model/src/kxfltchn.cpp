// kxfltchn: the user float channel (class KxCLID_USERFLOATCHANNEL), declared to the renderer as a
// channel of class KxCLID_FLOATCHANNEL.
#include "kx/kxfrioids.h"
#include "kx/kxusrchnids.h"
#include "kxusrchnint.h"

namespace {
KxStringEntry fltchnTexts[] = {
    {"DefaultName", const_cast<char*>("Float Channel"), 0},
    {"ClassName", const_cast<char*>("Float Channel"), 0},
};
KxIconData fltchnIconData = {"kxcode/clfltchn", nullptr};
void* fltchnIcon = nullptr;
int32_t fltchnCounter = 0;

int64_t fltchnDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxUsrChnLeaf fltchnLeaf = {KxCLID_USERFLOATCHANNEL,
                                 "kxfltchn",
                                 0x46,
                                 int32_t(KxCLID_FLOATCHANNEL),
                                 0,
                                 fltchnTexts,
                                 {"Float Channel", "Float Channel"},
                                 &fltchnIconData,
                                 &fltchnIcon,
                                 &fltchnCounter,
                                 fltchnDispatcher};

int64_t fltchnDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return kxUsrChnLeafDispatch(fltchnLeaf, cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterUserFloatChannelClass(KxApp* app) {
    return kxUsrChnLeafRegister(fltchnLeaf, app);
}
