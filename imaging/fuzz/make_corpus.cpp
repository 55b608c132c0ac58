// Writes the seed corpora of the kxdtype fuzz targets with the library's own writers
// (target kxdtype_fuzz_corpus; argument: the corpus folder).
#include <cstdio>
#include <string>
#include <vector>

#include "kx/kxapp.h"
#include "kx/kxbmp.h"
#include "kx/kxdtfile.h"
#include "kx/kxfile.h"
#include "kx/kxoops.h"
#include "kx/kxrawfil.h"
#include "kx/kxrawsoc.h"

namespace {
void writeKxi(const std::string& name, int32_t w, int32_t h, bool named) {
    void* f = KxObjectCreate(KxCLID_RAWFILE, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, w,
                             KxDTYPEA_Height, h, KxTAG_END);
    const int32_t types[3] = {KxTID_BYTE, KxTID_FLOAT, KxTID_INT};
    const int32_t subs[3] = {3, 1, 1};
    const char* names[3] = {"colour", "depth", "id"};
    for (int c = 0; c < 3; c++)
        KxSendMsg3(f, KxCHSETM_ADDCHANNEL, c, 100 + c, KxDTYPEA_ChannelType, types[c], KxDTYPEA_SubCount, subs[c],
                   KxCHSETA_Name, named ? names[c] : "", KxTAG_END);
    KxSendMsgA3(f, KxDTYPEM_BEGIN, 0, 0, nullptr);
    for (int c = 0; c < 3; c++) {
        KxSendMsgA3(f, KxCHSETM_SELECTCHANNEL, c, 0, KxArgWord(100 + c));
        for (int y = 0; y < h; y++) {
            std::vector<double> row(size_t(w) * 3, 0.25 * y + 0.01 * c);
            KxSendMsgA3(f, KxDTYPEM_SETROWFLOAT, y, subs[c], row.data());
        }
    }
    KxSendMsgA3(f, KxDTYPEM_END, 0, 0, nullptr);
    KxObjectDelete(f);
}

void writeBmp(const std::string& name, int32_t w, int32_t h) {
    void* f = KxObjectCreate(KxCLID_BMP, KxDTFA_FileName, name.c_str(), KxDTFA_Mode, 1, KxDTYPEA_Width, w,
                             KxDTYPEA_Height, h, KxTAG_END);
    KxSendMsgA3(f, KxDTYPEM_BEGIN, 0, 0, nullptr);
    for (int y = 0; y < h; y++) {
        std::vector<uint8_t> row(size_t(w) * 3);
        for (size_t i = 0; i < row.size(); i++)
            row[i] = uint8_t(i * 11 + y * 7);
        KxSendMsgA3(f, KxDTYPEM_SETROWBYTE, y, 3, row.data());
    }
    KxSendMsgA3(f, KxDTYPEM_END, 0, 0, nullptr);
    KxObjectDelete(f);
}

// The target's head (width, channel count, one byte per channel) followed by rows a writer made.
void writeRawsoc(const std::string& name, uint8_t width, const std::vector<uint8_t>& kinds) {
    std::string rows = name + ".rows";
    void* s = KxObjectCreate(KxCLID_FILE, KxFIA_FileName, rows.c_str(), KxFIA_Mode, "wb", KxTAG_END);
    KxSendMsgA3(s, KxRM_REF, 0, 0, nullptr);
    void* w = KxObjectCreate(KxCLID_RAWSOCKETDATATYPE, KxDTFA_File, s, KxDTFA_Mode, 1, KxDTYPEA_Width, int32_t(width),
                             KxDTYPEA_Height, 2, KxTAG_END);
    for (size_t i = 0; i < kinds.size(); i++)
        KxSendMsg3(w, KxCHSETM_ADDCHANNEL, int32_t(i), uint32_t(100 + i), KxDTYPEA_ChannelType, 1 + kinds[i] % 4,
                   KxDTYPEA_SubCount, 1 + (kinds[i] >> 2) % 4, KxTAG_END);
    KxSendMsgA3(w, KxDTYPEM_BEGIN, 0, 0, nullptr);
    for (int y = 0; y < 2; y++)
        for (size_t i = 0; i < kinds.size(); i++) {
            std::vector<double> row(size_t(width) * 4, 0.1 * double(y + i));
            KxSendMsgA3(w, KxCHSETM_SELECTCHANNEL, int32_t(i), 0, KxArgWord(100 + i));
            KxSendMsgA3(w, KxDTYPEM_SETROWFLOAT, y, 1 + (kinds[i] >> 2) % 4, row.data());
        }
    KxSendMsgA3(w, KxDTYPEM_END, 0, 0, nullptr);
    KxObjectDelete(w);
    KxSendMsgA3(s, KxRM_UNREF, 0, 0, nullptr);
    FILE* in = fopen(rows.c_str(), "rb");
    FILE* out = fopen(name.c_str(), "wb");
    fputc(width, out);
    fputc(int(kinds.size()) - 1, out);
    for (uint8_t k : kinds)
        fputc(k, out);
    int c;
    while ((c = fgetc(in)) != EOF)
        fputc(c, out);
    fclose(in);
    fclose(out);
    remove(rows.c_str());
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string dir = argv[1];
    KxApp* app = KxAppCreate(nullptr, nullptr, KxAPPTAG_ErrorDialog, 0, KxTAG_END);
    if (!KxRegisterRawFileClass(app) || !KxRegisterBmpClass(app) || !KxRegisterRawSocketDatatypeClass(app)) return 1;
    writeKxi(dir + "/kxi/three-channels.kxi", 4, 2, true);
    writeKxi(dir + "/kxi/unnamed.kxi", 2, 3, false);
    writeBmp(dir + "/bmp/rgb-3x2.bmp", 3, 2);
    writeBmp(dir + "/bmp/rgb-1x1.bmp", 1, 1);
    writeRawsoc(dir + "/rawsoc/four-channels", 3, {0, 1, 6, 11});
    writeRawsoc(dir + "/rawsoc/bytes", 5, {3});
    KxAppDelete(app);
    return 0;
}
