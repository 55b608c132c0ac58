// kxcolchn: the user color channel (class KxCLID_USERCOLORCHANNEL), declared to the renderer as a
// channel of class KxCLID_COLORCHANNEL.
#include "kx/kxfrioids.h"
#include "kx/kxusrchnids.h"
#include "kxusrchnint.h"

namespace {
KxStringEntry colchnTexts[] = {
    {"DefaultName", const_cast<char*>("Color Channel"), 0},
    {"ClassName", const_cast<char*>("User Color Channel"), 0},
};
KxIconData colchnIconData = {"kxcode/clcolchn", nullptr};
void* colchnIcon = nullptr;
int32_t colchnCounter = 0;

int64_t colchnDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxUsrChnLeaf colchnLeaf = {KxCLID_USERCOLORCHANNEL,
                                 "kxcolchn",
                                 0x43,
                                 int32_t(KxCLID_COLORCHANNEL),
                                 0,
                                 colchnTexts,
                                 {"Color Channel", "User Color Channel"},
                                 &colchnIconData,
                                 &colchnIcon,
                                 &colchnCounter,
                                 colchnDispatcher};

int64_t colchnDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return kxUsrChnLeafDispatch(colchnLeaf, cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterUserColorChannelClass(KxApp* app) {
    return kxUsrChnLeafRegister(colchnLeaf, app);
}
