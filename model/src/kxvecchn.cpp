// kxvecchn: the user vector channel, declared to the renderer as a
// channel of class KxCLID_VECTORCHANNEL.
#include "kx/kxfrioids.h"
#include "kx/kxusrchnids.h"
#include "kxusrchnint.h"

namespace {
KxStringEntry vecchnTexts[] = {
    {"DefaultName", const_cast<char*>("Vector Channel"), 0},
    {"ClassName", const_cast<char*>("User Vector Channel"), 0},
};
KxIconData vecchnIconData = {"kxcode/clvecchn", nullptr};
void* vecchnIcon = nullptr;
int32_t vecchnCounter = 0;

int64_t vecchnDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args);

const KxUsrChnLeaf vecchnLeaf = {KxCLID_USERVECTORCHANNEL,
                                 "kxvecchn",
                                 0x56,
                                 int32_t(KxCLID_VECTORCHANNEL),
                                 3,
                                 vecchnTexts,
                                 {"Vector Channel", "User Vector Channel"},
                                 &vecchnIconData,
                                 &vecchnIcon,
                                 &vecchnCounter,
                                 vecchnDispatcher};

int64_t vecchnDispatcher(KxClass* cl, void* obj, uint32_t method, int64_t p1, int64_t p2, KxMsgArgs args) {
    return kxUsrChnLeafDispatch(vecchnLeaf, cl, obj, method, p1, p2, args);
}
} // namespace

KX_API int32_t KxRegisterUserVectorChannelClass(KxApp* app) {
    return kxUsrChnLeafRegister(vecchnLeaf, app);
}
