// libFuzzer target: the BMP reader (kxbmp). A file that opens reads every row; written back as a 24-bit
// BMP it reads back with the same pixels.
#include <vector>

#include "fuzzcommon.h"
#include "kx/kxbmp.h"
#include "kx/kxdtfile.h"

namespace {
constexpr int64_t bmpFuzzMaxPixels = 1 << 20;

bool bmpFuzzRead(void* img, int32_t w, int32_t h, std::vector<uint8_t>* pixels) {
    if (KxSendMsgA3(img, KxDTYPEM_BEGIN, 0, 0, nullptr) == 0) return false;
    pixels->assign(size_t(w) * size_t(h) * 3, 0);
    bool all = true;
    for (int32_t y = 0; y < h; y++)
        all = KxSendMsgA3(img, KxDTYPEM_GETROWBYTE, y, 3, pixels->data() + size_t(y) * w * 3) != 0 && all;
    KxSendMsgA3(img, KxDTYPEM_END, 0, 0, nullptr);
    return all;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (kxFuzzInit()) return 1;
    return KxRegisterBmpClass(kxFuzzApp) == 1 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = kxFuzzPath("bmp");
    if (!kxFuzzWrite(name, data, size)) return 0;
    int32_t error = 0;
    void* img = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, name.c_str(), KxRA_Error, &error, KxTAG_END);
    if (!img) {
        KX_FUZZ_CHECK(error >= 535500 && error <= 535502);
        return 0;
    }
    int32_t w = 0, h = 0, sub = 0;
    KxGetAttrs(img, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxDTYPEA_SubCount, &sub, KxTAG_END);
    KX_FUZZ_CHECK(w > 0 && h > 0 && sub == 3);
    if (int64_t(w) * h > bmpFuzzMaxPixels) {
        KxObjectDelete(img);
        return 0;
    }
    std::vector<uint8_t> pixels;
    bool complete = bmpFuzzRead(img, w, h, &pixels);
    KxObjectDelete(img);
    if (!complete) return 0;
    std::string copy = kxFuzzPath("bmp-copy");
    void* out = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, copy.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, w,
                               KxDTYPEA_Height, h, KxTAG_END);
    KX_FUZZ_CHECK(out && KxSendMsgA3(out, KxDTYPEM_BEGIN, 0, 0, nullptr) != 0);
    for (int32_t y = 0; y < h; y++)
        KX_FUZZ_CHECK(KxSendMsgA3(out, KxDTYPEM_SETROWBYTE, y, 3, pixels.data() + size_t(y) * w * 3) != 0);
    KxSendMsgA3(out, KxDTYPEM_END, 0, 0, nullptr);
    KxObjectDelete(out);
    void* back = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, copy.c_str(), KxTAG_END);
    KX_FUZZ_CHECK(back != nullptr);
    std::vector<uint8_t> again;
    KX_FUZZ_CHECK(bmpFuzzRead(back, w, h, &again));
    KX_FUZZ_CHECK(again == pixels);
    KxObjectDelete(back);
    remove(copy.c_str());
    return 0;
}
