// libFuzzer target: the ".kxi" reader (kxrawfil). A file that opens gives consistent channels whose rows
// all read; written back through the writer, it reads back with the same channels and bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzcommon.h"
#include "kx/kxdtfile.h"
#include "kx/kxrawfil.h"

namespace {
constexpr int64_t kxiFuzzMaxBytes = 1 << 22;

struct KxiFuzzChannel {
    uint32_t classId;
    std::string name;
    int32_t type, sub, norm, isSigned;
    std::vector<std::vector<uint8_t>> rows;
};

// Reads every channel's rows; false when the image is too large to walk.
bool kxiFuzzRead(void* f, std::vector<KxiFuzzChannel>* out) {
    int32_t count = 0, w = 0, h = 0;
    KxGetAttrs(f, KxCHSETA_Count, &count, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    KX_FUZZ_CHECK(count >= 0 && w >= 0 && h >= 0);
    if (h > 4096 || count > 4096) return false;
    std::vector<uint32_t> ids(size_t(count) + 1);
    std::vector<int32_t> numbers(size_t(count) + 1);
    std::vector<char*> names(size_t(count) + 1);
    KxGetAttrs(f, KxCHSETA_ClassIds, ids.data(), KxCHSETA_Numbers, numbers.data(), KxCHSETA_Names, names.data(),
               KxTAG_END);
    KX_FUZZ_CHECK(KxSendMsgA3(f, KxDTYPEM_BEGIN, 0, 0, nullptr) != 0);
    int64_t total = 0;
    for (int32_t i = 0; i < count; i++) {
        KX_FUZZ_CHECK(numbers[size_t(i)] == i && names[size_t(i)]);
        KX_FUZZ_CHECK(KxSendMsgA3(f, KxCHSETM_SELECTCHANNEL, i, 0, KxArgWord(ids[size_t(i)])) == 1);
        KxiFuzzChannel c{ids[size_t(i)], names[size_t(i)], 0, 0, 0, 0, {}};
        KxGetAttrs(f, KxDTYPEA_ChannelType, &c.type, KxDTYPEA_SubCount, &c.sub, KxDTYPEA_NormValue, &c.norm,
                   KxDTYPEA_Signed, &c.isSigned, KxTAG_END);
        KX_FUZZ_CHECK(c.type >= 1 && c.type <= 4 && c.sub >= 1);
        int64_t rowBytes = int64_t(w) * c.sub * KxSizeofType(uint32_t(c.type));
        total += rowBytes * h;
        if (total > kxiFuzzMaxBytes) return false;
        for (int32_t y = h - 1; y >= 0; y--) {
            std::vector<uint8_t> row(size_t(rowBytes) + 1);
            KX_FUZZ_CHECK(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, y, 0, row.data()) == 1);
            row.pop_back();
            c.rows.insert(c.rows.begin(), row);
        }
        KX_FUZZ_CHECK(KxSendMsgA3(f, KxDTYPEM_GETROWRAW, h, 0, nullptr) == 0);
        out->push_back(c);
    }
    KxSendMsgA3(f, KxDTYPEM_END, 0, 0, nullptr);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (kxFuzzInit()) return 1;
    return KxRegisterRawFileClass(kxFuzzApp) == 1 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = kxFuzzPath("kxi");
    if (!kxFuzzWrite(name, data, size)) return 0;
    int32_t error = 0;
    void* f = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, name.c_str(), KxRA_Error, &error, KxTAG_END);
    if (!f) {
        KX_FUZZ_CHECK(error != 0);
        return 0;
    }
    int32_t w = 0, h = 0;
    KxGetAttrs(f, KxDTYPEA_Width, &w, KxDTYPEA_Height, &h, KxTAG_END);
    std::vector<KxiFuzzChannel> channels;
    bool small = kxiFuzzRead(f, &channels);
    KxObjectDelete(f);
    if (!small) return 0;
    // Round trip through the writer.
    std::string copy = kxFuzzPath("kxi-copy");
    void* out = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, copy.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, w,
                               KxDTYPEA_Height, h, KxTAG_END);
    KX_FUZZ_CHECK(out != nullptr);
    for (size_t i = 0; i < channels.size(); i++) {
        const auto& c = channels[i];
        KX_FUZZ_CHECK(KxSendMsg3(out, KxCHSETM_ADDCHANNEL, int32_t(i), c.classId, KxDTYPEA_ChannelType, c.type, KxDTYPEA_SubCount,
                                 c.sub, KxDTYPEA_NormValue, c.norm, KxDTYPEA_Signed, c.isSigned, KxCHSETA_Name,
                                 c.name.c_str(), KxTAG_END) == 1);
    }
    KX_FUZZ_CHECK(KxSendMsgA3(out, KxDTYPEM_BEGIN, 0, 0, nullptr) != 0);
    for (size_t i = 0; i < channels.size(); i++) {
        const auto& c = channels[i];
        KX_FUZZ_CHECK(KxSendMsgA3(out, KxCHSETM_SELECTCHANNEL, int32_t(i), 0, KxArgWord(c.classId)) == 1);
        for (int32_t y = 0; y < h; y++)
            KX_FUZZ_CHECK(KxSendMsgA3(out, KxDTYPEM_SETROWRAW, y, 0, const_cast<uint8_t*>(c.rows[size_t(y)].data())) == 1);
    }
    KxSendMsgA3(out, KxDTYPEM_END, 0, 0, nullptr);
    KxObjectDelete(out);
    void* back = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, copy.c_str(), KxTAG_END);
    KX_FUZZ_CHECK(back != nullptr);
    std::vector<KxiFuzzChannel> again;
    KX_FUZZ_CHECK(kxiFuzzRead(back, &again));
    KxObjectDelete(back);
    KX_FUZZ_CHECK(again.size() == channels.size());
    for (size_t i = 0; i < again.size(); i++) {
        const auto& a = channels[i];
        const auto& b = again[i];
        KX_FUZZ_CHECK(a.name == b.name && a.classId == b.classId && a.type == b.type && a.sub == b.sub &&
                      a.norm == b.norm && a.isSigned == b.isSigned && a.rows == b.rows);
    }
    remove(copy.c_str());
    return 0;
}
