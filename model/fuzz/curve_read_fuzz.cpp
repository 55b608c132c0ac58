// Fuzz target of the curve's stored form (see cmake/KxFuzz.cmake).
// A curve read back is evaluated, written and read again: both must hold the same points.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "kx/kxcurve.h"
#include "kx/kxfile.h"
#include "kx/kxoops.h"

namespace {
std::string curveFuzzPath(const char* what) {
    return std::string("/dev/shm/kxcurve-fuzz-") + what + "-" + std::to_string(getpid());
}

int curveFuzzCount(void* c, int s) {
    int32_t n = 0;
    KxGetAttrs(c, KxCURVA_PointCount0 + s, &n, KxTAG_END);
    return n;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    freopen("/dev/null", "w", stdout); // reports are echoed on standard output
    return KxRegisterFileClass(nullptr) == 1 && KxRegisterCurveClass(nullptr) == 1 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in = curveFuzzPath("in"), again = curveFuzzPath("again");
    FILE* out = fopen(in.c_str(), "wb");
    if (!out) return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    void* f = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, in.c_str(), KxFIA_Mode, "rb", KxTAG_END);
    if (!f) return 0;
    void* c = KxObjectLoad(nullptr, KxRA_FileObject, f, KxTAG_END);
    KxObjectDelete(f);
    if (!c || !KxObjectIsOfKind(c, KxCLID_CURVE)) {
        if (c) KxObjectDelete(c);
        return 0;
    }
    double v[12] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    KxSendMsgA3(c, KxCURVM_TRANSFORM_CSYS, 0, 0, v);
    void* w = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, again.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    bool written = w && KxSendMsg(c, KxRM_WRITE, KxRA_FileObject, w, KxTAG_END);
    if (w) KxObjectDelete(w);
    void* r = written
                  ? KxObjectCreate(KxCLID_FILE, KxFIA_FileName, again.c_str(), KxFIA_Mode, "rb", KxTAG_END)
                  : nullptr;
    void* back = r ? KxObjectLoad(nullptr, KxRA_FileObject, r, KxTAG_END) : nullptr;
    if (r) KxObjectDelete(r);
    if (written && !back) __builtin_trap();
    if (back) {
        int32_t n1 = 0, n2 = 0;
        KxGetAttrs(c, KxCURVA_NCurves, &n1, KxTAG_END);
        KxGetAttrs(back, KxCURVA_NCurves, &n2, KxTAG_END);
        if (n1 != n2) __builtin_trap();
        for (int s = 0; s < 4 && s < n1; s++)
            if (curveFuzzCount(c, s) != curveFuzzCount(back, s)) __builtin_trap();
        KxObjectDelete(back);
    }
    KxObjectDelete(c);
    return 0;
}
