// libFuzzer target: raw image socket rows (kxrawsoc) read from a stream. The first input bytes choose the
// width and the channels; the rest is the stream. Every row read, written back by a writer, gives exactly
// the stream bytes that were consumed.
#include <cstring>
#include <vector>

#include "fuzzcommon.h"
#include "kx/kxdtfile.h"
#include "kx/kxfile.h"
#include "kx/kxiff.h"
#include "kx/kxrawsoc.h"

namespace {
struct RawsocFuzzChannel {
    int32_t type, sub;
};

std::vector<uint8_t> rawsocFuzzFile(const std::string& name) {
    std::vector<uint8_t> bytes;
    FILE* in = fopen(name.c_str(), "rb");
    if (!in) return bytes;
    int c;
    while ((c = fgetc(in)) != EOF)
        bytes.push_back(uint8_t(c));
    fclose(in);
    return bytes;
}

void* rawsocFuzzStream(const std::string& name, const char* mode) {
    void* s = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, name.c_str(), KxFIA_Mode, mode, KxTAG_END);
    if (s) KxSendMsgA3(s, KxRM_REF, 0, 0, nullptr);
    return s;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (kxFuzzInit()) return 1;
    return KxRegisterRawSocketDatatypeClass(kxFuzzApp) == 1 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int32_t width = data[0] % 64;
    int32_t count = 1 + data[1] % 4;
    if (size < size_t(2 + count)) return 0;
    std::vector<RawsocFuzzChannel> channels;
    for (int32_t i = 0; i < count; i++)
        channels.push_back({1 + data[2 + i] % 4, 1 + (data[2 + i] >> 2) % 4});
    size_t head = size_t(2 + count);
    std::string name = kxFuzzPath("rawsoc");
    if (!kxFuzzWrite(name, data + head, size - head)) return 0;
    void* in = rawsocFuzzStream(name, "rb");
    if (!in) return 0;
    void* reader = KxObjectCreate(KxCLID_RAWSOCKETDATATYPE, KxDTFA_File, in, KxDTFA_Mode, 0, KxDTYPEA_Width, width,
                                  KxDTYPEA_Height, 64, KxTAG_END);
    KX_FUZZ_CHECK(reader != nullptr);
    for (int32_t i = 0; i < count; i++)
        KX_FUZZ_CHECK(KxSendMsg3(reader, KxCHSETM_ADDCHANNEL, i, 100 + i, KxDTYPEA_ChannelType, channels[size_t(i)].type,
                                 KxDTYPEA_SubCount, channels[size_t(i)].sub, KxTAG_END) == 1);
    KxSendMsgA3(reader, KxDTYPEM_BEGIN, 0, 0, nullptr);
    // Rows in channel order until the stream runs out; a row that fails is not kept.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> rows;
    for (int32_t y = 0; y < 64; y++) {
        bool more = true;
        for (int32_t i = 0; i < count && more; i++) {
            size_t bytes = size_t(width) * channels[size_t(i)].sub * KxSizeofType(uint32_t(channels[size_t(i)].type));
            std::vector<uint8_t> row(bytes + 1, 0);
            KxSendMsgA3(reader, KxCHSETM_SELECTCHANNEL, i, 0, KxArgWord(100 + i));
            more = KxSendMsgA3(reader, KxDTYPEM_GETROWRAW, y, 0, row.data()) != 0;
            row.pop_back();
            if (more && bytes) rows.emplace_back(i, row);
            if (!more) {
                int32_t e = 0;
                KxGetAttrs(reader, KxRA_Error, &e, KxTAG_END);
                KX_FUZZ_CHECK(e != 0);
            }
        }
        if (!more || width == 0) break;
    }
    KxSendMsgA3(reader, KxDTYPEM_END, 0, 0, nullptr);
    KxObjectDelete(reader);
    KxSendMsgA3(in, KxRM_UNREF, 0, 0, nullptr);
    // The writer gives back the bytes consumed.
    std::string copy = kxFuzzPath("rawsoc-copy");
    void* out = rawsocFuzzStream(copy, "wb");
    KX_FUZZ_CHECK(out != nullptr);
    void* writer = KxObjectCreate(KxCLID_RAWSOCKETDATATYPE, KxDTFA_File, out, KxDTFA_Mode, 1, KxDTYPEA_Width, width,
                                  KxDTYPEA_Height, 64, KxTAG_END);
    for (int32_t i = 0; i < count; i++)
        KxSendMsg3(writer, KxCHSETM_ADDCHANNEL, i, 100 + i, KxDTYPEA_ChannelType, channels[size_t(i)].type,
                   KxDTYPEA_SubCount, channels[size_t(i)].sub, KxTAG_END);
    KxSendMsgA3(writer, KxDTYPEM_BEGIN, 0, 0, nullptr);
    size_t written = 0;
    for (auto& r : rows) {
        KxSendMsgA3(writer, KxCHSETM_SELECTCHANNEL, r.first, 0, KxArgWord(100 + r.first));
        KX_FUZZ_CHECK(KxSendMsgA3(writer, KxDTYPEM_SETROWRAW, 0, 0, r.second.data()) != 0);
        written += r.second.size();
    }
    KxSendMsgA3(writer, KxDTYPEM_END, 0, 0, nullptr);
    KxObjectDelete(writer);
    KxSendMsgA3(out, KxRM_UNREF, 0, 0, nullptr);
    std::vector<uint8_t> back = rawsocFuzzFile(copy);
    KX_FUZZ_CHECK(back.size() == written && written <= size - head);
    KX_FUZZ_CHECK(memcmp(back.data(), data + head, written) == 0);
    remove(copy.c_str());
    return 0;
}
